#pragma once
// The link over a local socket, in place of the window messages the companion program
// exchanges on Windows. Each message is a frame: its length (4 bytes, little-endian,
// type and payload counted), a type byte and the payload:
//   'R' request      program -> companion: the 12-byte header, then TSyncroIn
//   'D' delivery     companion -> program: the delivery result (int32)
//   'M' answer ready companion -> program: wParam, lParam (int32 each), then TSyncroOut
// The companion is started as a program given with its arguments, and is reached on
// the named local server it opens.

#include "transfer/companion/LibSyncro.h"

#include <QByteArray>
#include <QStringList>
#include <optional>

class QLocalSocket;
class QProcess;

class TLinkSyncroLocale : public TLinkSyncro {
public:
    TLinkSyncroLocale(const QString& Programma, const QStringList& Argomenti, const QString& NomeServer);
    ~TLinkSyncroLocale() override;

    bool Avvia(bool Nascosto) override;
    bool Invia(TSyncroHeader& Header, const TSyncroIn& In) override;
    bool LeggiRisposta(TSyncroOut& Out) override;
    bool Attivo() const override;
    QString NomeEseguibile() const override;
    int IdChiamante() const override;

    // How long a start and a delivery are waited for.
    int AttesaMs = 10000;

private:
    bool connetti(int attesaMs);
    // Reads the frames that arrived; the delivery results are kept for Invia.
    void leggiFrame();

    QString m_programma;
    QStringList m_argomenti;
    QString m_nomeServer;
    QProcess* m_processo = nullptr;
    QLocalSocket* m_socket = nullptr;
    QByteArray m_buffer;
    std::optional<qint32> m_consegna;
    std::optional<TSyncroOut> m_risposta;
};
