#pragma once
// The link with the companion program "RuvaruRU": the request and answer records, the
// commands it understands, the checks of its delivery results and answers, and the
// link object that starts it and carries the records.
//
// The companion is a Windows program: the link installed by default says plainly
// that it is not installed. Another link (a local socket, LibSyncroLocale.h) is put in
// its place with ImpostaLinkSyncro.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

inline constexpr const char* NOME_PROGRAMMA_COMPAGNO = "RuvaruRU";

// Command codes.
enum : int {
    SYNCRO_ELENCO_OPERAZIONI = 10100,
    SYNCRO_APRI_FORM_ANAGRAFICA = 10400,
    SYNCRO_APRI_FORM_CREDENZIALI = 10700,
    SYNCRO_APRI_FORM_IMPORTAZIONE_DA_TELEMATICO = 11000,
};

struct TSyncroComando {
    int Codice = 0;
    const char* Nome = "";
    int Versione = 0;
};
// The command of that code; null for an unknown one.
const TSyncroComando* SyncroComando(int Codice);

// The request.
struct TSyncroIn {
    qint32 Comando = 0;
    qint32 Versione = 0;
    qint32 Valore = 0;
    QString ValoreStr;
};

// The answer: Esito 0 = done.
struct TSyncroOut {
    qint32 Esito = 0;
    qint32 Valore = 0;
    QString ValoreStr;
    qint32 IsFile = 0;
};

// The 12-byte header of a request: 1, 1, the caller id (16 bits), the handle of the
// window that waits for the answer, and the delivery result the link fills in.
struct TSyncroHeader {
    quint8 Byte0 = 0;
    quint8 Byte1 = 0;
    quint16 IdChiamante = 0;
    quint32 Handle = 0;
    qint32 Risultato = 0;

    static constexpr int DIMENSIONE = 12;
    QByteArray Bytes() const;                          // little-endian
    static TSyncroHeader DaBytes(const QByteArray& b); // zeroed when short
};
// A caller id beyond 16 bits is written as 0.
TSyncroHeader CreaSyncroHeader(int IdChiamante, quint32 Handle);

// The records as they travel (little-endian integers, texts as UTF-8 with their length).
QByteArray SerializzaSyncroIn(const TSyncroIn& In);
bool DeserializzaSyncroIn(const QByteArray& Dati, TSyncroIn& In);
QByteArray SerializzaSyncroOut(const TSyncroOut& Out);
bool DeserializzaSyncroOut(const QByteArray& Dati, TSyncroOut& Out);

// Delivery result codes (header) and answer codes (Esito) as the operator reads them.
QString MessaggioRisultatoSyncro(int Codice);
QString MessaggioEsitoSyncro(int Codice);

// True for 0; otherwise the message ("Informazione") and false.
bool ControllaRisultatoSyncro(int Codice, const QString& Funzione);
bool ControllaEsitoSyncro(const TSyncroOut& Answer, const QString& Funzione);

// The one link of the process.
class TLinkSyncro {
public:
    virtual ~TLinkSyncro();
    // The companion runs afterwards; false when it cannot be made to run.
    virtual bool Avvia(bool Nascosto) = 0;
    // The request was handed over; Header.Risultato then holds the delivery result.
    virtual bool Invia(TSyncroHeader& Header, const TSyncroIn& In) = 0;
    // The answer to the last request was read.
    virtual bool LeggiRisposta(TSyncroOut& Out) = 0;
    // The companion's process runs.
    virtual bool Attivo() const = 0;
    virtual QString NomeEseguibile() const = 0;
    virtual int IdChiamante() const = 0;

    // Told when the companion says that the answer is ready (wParam: a delivery result
    // code), in place of the registered window message.
    std::function<void(int wParam, int lParam)> OnRisposta;
};

// Where the companion cannot run: every start and request says so and fails.
class TLinkSyncroNonInstallato : public TLinkSyncro {
public:
    bool Avvia(bool Nascosto) override;
    bool Invia(TSyncroHeader& Header, const TSyncroIn& In) override;
    bool LeggiRisposta(TSyncroOut& Out) override;
    bool Attivo() const override { return false; }
    QString NomeEseguibile() const override;
    int IdChiamante() const override { return 0; }
};
// The lines said when the companion is not installed.
QStringList MessaggioCompagnoNonInstallato();

// Never null: the not-installed link until another is set.
TLinkSyncro& LinkSyncro();
// Installs a link (null: the not-installed one again).
void ImpostaLinkSyncro(std::unique_ptr<TLinkSyncro> Link);
