#pragma once
// The client of the outside prepaid-credit service that looks up a taxpayer's
// cadastral properties: SOAP 1.1 over HTTP, every request through the program's
// network gate (platform/Rete.h). The service's address is the office's, in the
// settings file ("IndirizzoServizioImmobili" of section "Globale"): while it is
// empty the client has no proxy and every call answers false or the empty text.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TWaitForm;

// The bounds every new proxy starts with: nothing received for TimeOutMs, or more than
// DimensioneMassima bytes, gives a call up. Tests make them small.
struct TLimitiPrepagato {
    int TimeOutMs = 120000;
    qint64 DimensioneMassima = 32LL << 20;
};
TLimitiPrepagato& LimitiPrepagato();

// The operations of the service the program calls, as one SOAP endpoint.
class PrepagatoSoap {
public:
    PrepagatoSoap(const QString& Indirizzo, const QString& Namespace);
    // Each raises (the reason in Italian) on a transport failure, a time-out, an
    // answer over the size bound, a SOAP fault or an answer without its result.
    bool checkConnection();
    bool checkVersion(const QString& clientVersion);
    QString getTimeStamp();
    QString RintraccioImmobiliTrevul(const QString& auth, const QString& timeStamp, const QString& software,
                                     const QString& CodiceFiscale, const QString& xml);
    QString RintraccioImmobili(const QString& auth, const QString& timeStamp, const QString& software,
                               const QString& CodiceCliente, const QString& xml);

    const QString& Indirizzo() const { return m_indirizzo; }
    const QString& Namespace() const { return m_namespace; }

    // Bounds of one call: nothing received for TimeOutMs, or more than
    // DimensioneMassima bytes, gives the call up.
    int TimeOutMs = LimitiPrepagato().TimeOutMs;
    qint64 DimensioneMassima = LimitiPrepagato().DimensioneMassima;
    // Progress of the transfer (bytes so far, total; total 0 when unknown).
    std::function<void(qint64, qint64)> Inviati;
    std::function<void(qint64, qint64)> Ricevuti;

private:
    QString chiama(const QString& operazione, const QList<QPair<QString, QString>>& parametri);
    QString m_indirizzo;
    QString m_namespace;
};

// The address the office set in the settings file; empty when none.
QString IndirizzoServizioImmobili();

// The namespace of the service's messages: "http://", the address's host and "/WSPrepagato".
QString NamespacePrepagato(const QString& Indirizzo);

// Null when the address is empty or not a web address.
std::unique_ptr<PrepagatoSoap> GetPrepagatoSoap(const QString& Indirizzo);

// The message of an error code of the service; the code text itself when unknown.
QString GetMsgCodiceErrorePrepagato(const QString& CodiceErrore);

class TWebServiceElencoImmobili {
public:
    explicit TWebServiceElencoImmobili(TWaitForm* WaitForm);
    // The address given instead of the settings' (tests, other callers).
    TWebServiceElencoImmobili(TWaitForm* WaitForm, const QString& Indirizzo);
    virtual ~TWebServiceElencoImmobili();

    void PostingDataEvent(qint64 Sent, qint64 Total);
    void ReceivingDataEvent(qint64 Read, qint64 Total);

    static QString GetAuthentication(const QString& Key, const QString& TimeStamp, const QString& CodPrg,
                                     const QString& CodCliente, const QString& CodFisc);
    bool CheckConnection();
    bool CheckVersion(const QString& Version);
    QString GetTimeStamp();
    static QString GetMsgCodiceErrore(const QString& CodiceErrore) { return GetMsgCodiceErrorePrepagato(CodiceErrore); }
    bool RintraccioImmobiliVerrant(const QString& CodCliente, const QString& CodFisc, const QString& NomeFileXml);
    bool RintraccioImmobiliTrevul(const QString& CodCliente, const QString& CodFisc, const QString& NomeFileXml);

    // The request document of a lookup (the codice fiscale escaped).
    static QString XmlRichiesta(const QString& CodFisc);

    PrepagatoSoap* Prepagato() const { return FPrepagato.get(); }

private:
    bool rintraccio(bool trevul, const QString& CodCliente, const QString& CodFisc, const QString& NomeFileXml);

    std::unique_ptr<PrepagatoSoap> FPrepagato;
    TWaitForm* FWaitForm = nullptr;
};
