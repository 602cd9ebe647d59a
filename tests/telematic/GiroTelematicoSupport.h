#pragma once
// The round trip of a telematic file on both engines: the program's register, control
// module and receipt tables, declarants with the telematic columns, the telematic
// folders, a "Desktop Telematico" installation in a folder of the test, and the
// stand-in control module (Java sources in the fixtures) compiled once per run.

#include "database/DefinizioniSupport.h"
#include "frame/LibGlobals.h"
#include "platform/ShellOpen.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// With DZ_FOTO_CARTELLA set, saves the window there under the name (the pictures of
// the documentation, taken under a real X server); otherwise does nothing.
void FotoFinestra(QWidget& Finestra, const char* Nome);

class GiroTelematicoTest : public DefinizioniTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The folder holding "SuppTelem.jar" and "ctrl770.jar", compiled from the fixtures.
    static QString ModuloProvaCompilato();
    // Copies the stand-in module's archives (the module's under NomeJar) into the
    // control-modules folder and records it in the control-module table.
    void installaModuloProva(const QString& nomeJar = QStringLiteral("ctrl770.jar"));

    void dichiarante(const QString& cf, const QString& intermediario = QString(), const QString& dataImpegno = QString(),
                     const QString& tipoImpegno = QString());
    QString campoDichiarante(const QString& cf, const QString& colonna);
    // Columns of the register row with that file name (exactly).
    QStringList rigaRegistro(const QString& nomeFile);
    QString cartellaDesktop() const { return base + QStringLiteral("dt-utente/"); }
    // Answers the "Desktop Telematico" user question once.
    void rispostaUtenteDesktop();

    struct TDichiarazioneRicevuta {
        QString cf;
        char esito = 'R';
        QByteArray progressivo = "000001";
        QByteArray numero = "123456";
    };
    static QByteArray Ricevuta(char esitoFile, const QByteArray& codice, const QByteArray& dataInvio,
                               const QByteArray& oraInvio, const QByteArray& nomeFile,
                               const QList<TDichiarazioneRicevuta>& dichiarazioni);
    static void scriviFile(const QString& nome, const QByteArray& dati);

    QString base; // ends in "/"
    QStringList aperti; // documents handed to the desktop
    ShellOpener openerPrecedente;
    TPrgConf salvato;
};
