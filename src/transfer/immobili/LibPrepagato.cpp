/*
 * Looks up a taxpayer's cadastral properties over SOAP and leaves the inner XML document of the
 * answer in a file the caller names. A lookup first fetches a time stamp from the service, digests
 * it with a key and the request's codes, then posts the request and unwraps the answer in two
 * stages, envelope first and property document second. The proxy class does the transport and
 * raises on failure. The client class owns the proxy, turns those exceptions into log entries plus
 * false or empty results, and relays transfer progress to the wait form.
 */
#include "transfer/immobili/LibPrepagato.h"

#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibIniUtils.h"
#include "frame/LibInternet.h"
#include "frame/LibMessaggi.h"
#include "frame/LibWaitForm.h"
#include "platform/IniFile.h"
#include "platform/Rete.h"
#include "transfer/LibSyncroXml.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDomElement>
#include <QEventLoop>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamWriter>

#include <charconv>

namespace {

// The trevul flag of rintraccio picks this key or the next one. The key only enters the digest and
// is not a parameter of the request.
const QString KEY_TREVUL = QStringLiteral("%P2h83Lq6m++vZe1R;;");
const QString KEY_VERRANT = QStringLiteral("Tx8$uRvQe--n3");
const QString SOAP_ENV = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");

// The messages are UTF-8 literals, so they are decoded with fromUtf8 when looked up.
struct TCodiceErrore {
    int codice;
    const char* messaggio;
};

// In the service's order: the first entry with a code gives its message.
constexpr TCodiceErrore CODICI_ERRORE[] = {
    {0, "Ok"},
    {1000, "errore generico"},
    {1050, "Server in manutenzione"},
    {1051, "Fuori orario consentito"},
    {1100, "Timeout"},
    {1300, "parametri incompleti o errati"},
    {2000, "accesso non autorizzato"},
    {2300, "utente non registrato"},
    {2600, "utente non profilato"},
    {2900, "password errata"},
    {2100, "Software non autorizzato ad utilizzare il WebService"},
    {3000, "tipo richiesta errato"},
    {3300, "tipo richiesta non gestito"},
    {3600, "dati richiesta non sufficienti"},
    {3900, "salvataggio richiesta non riuscito"},
    {5000, "visura catastale in attesa di evasione (riprovare successivamente)"},
    {5300, "visura catastale sospesa"},
    {5600, "visura catastale non evadibile"},
    {4900, "risultato ricerca nullo"},
    {6000, "file della visura catastale non disponibili (riprovare successivamente)"},
    {4000, "conto prepagato non attivato"},
    {4300, "conto prepagato non abilitato"},
    {4600, "conto prepagato con credito non sufficiente per effettuare la richiesta"},
    {4700, "Importo non addebitato sul conto prepagato"},
    {7000, "Id richiesta non valido"},
    {7100, "Richiesta inesistente"},
    {7200, "Richiesta inoltrata"},
    {7300, "Richiesta da scaricare"},
    {7400, "Richiesta differita"},
    {7500, "Richiesta annullata"},
    {7600, "Richiesta non reinviabile"},
    {7700, "Richiesta non valida. Natura giuridica non valida."},
    {8000, "Utente non abilitato al servizio"},
    {8100, "Invio busta non consentito"},
    {12000, "Generico"},
    {12005, "Codice fiscale errato"},
};

// A whole number as the service writes it; -1 for anything else.
int codiceIntero(const QString& testo)
{
    // from_chars takes no plus sign and no leading blanks, hence the trim: " 5000 " gives 5000,
    // while "+5", "12a", an empty text or a number too big for int give -1. An empty code can
    // therefore not pass for 0, the success code.
    const QByteArray b = testo.trimmed().toLatin1();
    int v = 0;
    const auto [p, ec] = std::from_chars(b.constData(), b.constData() + b.size(), v);
    if (b.isEmpty() || ec != std::errc() || p != b.constData() + b.size())
        return -1;
    return v;
}

// The document as UTF-8 bytes, its declaration saying so: the text is already
// decoded, and an encoding the service declared no longer describes it.
QByteArray xmlInUtf8(const QString& testo)
{
    // Blanks before the declaration are matched and replaced with it, because XML allows a
    // declaration only at the very start of a document.
    static const QRegularExpression dichiarazione(QStringLiteral(R"(^\s*<\?xml[^>]*\?>)"));
    QString t = testo;
    const QRegularExpressionMatch m = dichiarazione.match(t);
    if (m.hasMatch())
        t.replace(m.capturedStart(), m.capturedLength(), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // A text without a declaration goes out as it is, since XML without one is read as UTF-8.
    return t.toUtf8();
}

void erroreRintraccio(const QStringList& righe)
{
    ViewMessaggio(QStringList{QStringLiteral("Funzione: RintraccioImmobili")} + righe, QString(), MSG_KIND_ERRORE);
}

} // namespace

// ---------------------------------------------------------------- the SOAP proxy

TLimitiPrepagato& LimitiPrepagato()
{
    // Proxies copy these values when they are constructed, so a change reaches only those created
    // afterwards.
    static TLimitiPrepagato limiti;
    return limiti;
}

// The address is taken as given; GetPrepagatoSoap is where it is checked.
PrepagatoSoap::PrepagatoSoap(const QString& Indirizzo, const QString& Namespace)
    : m_indirizzo(Indirizzo), m_namespace(Namespace)
{
}

// Makes one blocking call: builds the envelope, posts it, collects the answer under the silence
// and size bounds, then tests for a broken-off transfer, a SOAP fault, an HTTP error, a network
// error and a malformed answer, in that order. Returns the text of the operation's result element,
// which may be empty.
QString PrepagatoSoap::chiama(const QString& operazione, const QList<QPair<QString, QString>>& parametri)
{
    QByteArray corpo;
    {
        // The inner block ends the writer before corpo is posted.
        QXmlStreamWriter w(&corpo);
        w.writeStartDocument();
        w.writeNamespace(SOAP_ENV, QStringLiteral("soap"));
        w.writeStartElement(SOAP_ENV, QStringLiteral("Envelope"));
        w.writeStartElement(SOAP_ENV, QStringLiteral("Body"));
        // Body's start tag is still open here, so the default namespace is declared on Body. The
        // operation and its parameters then come out without a prefix, while Body itself keeps the
        // soap one.
        w.writeDefaultNamespace(m_namespace);
        w.writeStartElement(m_namespace, operazione);
        // The parameters keep the order of the list. Their text is escaped, so the xml parameter
        // of a lookup travels as plain text inside the envelope and not as child elements.
        for (const auto& [nome, valore] : parametri)
            w.writeTextElement(m_namespace, nome, valore);
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndDocument();
    }

    QNetworkRequest req{QUrl(m_indirizzo)};
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml; charset=utf-8"));
    // SOAP 1.1 names the operation in this header as a quoted URI: the namespace, a slash and the
    // operation, so a connection check ends in "/WSPrepagato/checkConnection".
    req.setRawHeader("SOAPAction",
                     (QStringLiteral("\"") + m_namespace + QLatin1Char('/') + operazione + QStringLiteral("\"")).toUtf8());
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Zero turns Qt's own transfer timeout off; the silenzio timer below does that work and
    // supplies its own message.
    req.setTransferTimeout(0);

    TGestoreRete rete;
    // Declared after rete, so the reply is destroyed before it.
    std::unique_ptr<QNetworkReply> reply(rete.post(req, corpo));
    // Qt holds at most 1 MiB unread, so a large answer arrives in pieces and the size bound is
    // checked while it is still coming in.
    reply->setReadBufferSize(1 << 20);
    QByteArray risposta;
    // Empty as long as the call is still wanted. Once set, it stops the reading loops and becomes
    // the text of the exception.
    QString motivo;
    QTimer silenzio;
    silenzio.setSingleShot(true);
    // Only the first reason is kept, since aborting can itself set off further signals. The abort
    // finishes the reply, which lets the waiting loop below end.
    const auto interrompi = [&](const QString& m) {
        if (motivo.isEmpty())
            motivo = m;
        silenzio.stop();
        reply->abort();
    };
    const auto troppo = [&] {
        interrompi(QStringLiteral("La risposta del servizio supera la dimensione massima ammessa (%1)")
                       .arg(TestoDimensioneLimite(DimensioneMassima)));
    };
    QObject::connect(&silenzio, &QTimer::timeout, reply.get(), [&] {
        // Rounds up to whole seconds and shows at least 1: 120000 ms gives 120, 1500 ms gives 2,
        // 50 ms gives 1.
        interrompi(QStringLiteral("Nessuna risposta dal servizio entro %1 secondi").arg(qMax(1, (TimeOutMs + 999) / 1000)));
    });
    // An announced length over the bound ends the call before the body is read. An answer that
    // announces none is caught by the count of bytes received.
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&] {
        const QVariant l = reply->header(QNetworkRequest::ContentLengthHeader);
        if (l.isValid() && l.toLongLong() > DimensioneMassima)
            troppo();
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
        // troppo sets motivo, which also ends this loop. With reads of at most 1 MiB, risposta
        // exceeds the bound by no more than one such piece.
        while (motivo.isEmpty() && reply->bytesAvailable() > 0) {
            risposta += reply->read(1 << 20);
            if (risposta.size() > DimensioneMassima)
                troppo();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::uploadProgress, reply.get(), [&](qint64 n, qint64 tot) {
        // Each sign of progress restarts the timer, so TimeOutMs limits the silence and not the
        // length of the whole call. A long transfer that keeps moving is not cut off.
        silenzio.start(TimeOutMs);
        if (Inviati)
            Inviati(n, qMax<qint64>(tot, 0));
    });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), [&](qint64 n, qint64 tot) {
        silenzio.start(TimeOutMs);
        // Qt reports -1 for an unknown total; the callback gets 0 instead.
        if (Ricevuti)
            Ricevuti(n, qMax<qint64>(tot, 0));
    });
    // Started before any event is handled, so a connection that never opens is also subject to the
    // limit.
    silenzio.start(TimeOutMs);
    // Not a nested event loop: once the application has been asked to quit, one
    // returns at once and the call would end with no answer and no error.
    while (!reply->isFinished())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    silenzio.stop();
    // Bytes may still be waiting in the reply when it finishes. This takes them without events,
    // stopping once the bound is passed, and the next test then reports the excess.
    if (motivo.isEmpty())
        while (reply->bytesAvailable() > 0 && risposta.size() <= DimensioneMassima)
            risposta += reply->read(1 << 20);
    if (motivo.isEmpty() && risposta.size() > DimensioneMassima)
        troppo();
    if (!motivo.isEmpty())
        GeneraEccezione(motivo + QStringLiteral("\r\nIndirizzo: ") + m_indirizzo);

    // A SOAP fault comes with status 500: its text says more than the status.
    QDomDocument doc;
    // The verdict is kept and not acted on yet: an HTTP or network error explains an unreadable
    // body better than a complaint about its format.
    const bool leggibile = !risposta.isEmpty() && doc.setContent(risposta);
    const QDomNode body = leggibile ? XMLSelectNode(doc.documentElement(), QStringLiteral("Body")) : QDomNode();
    const QDomNode fault = XMLSelectNode(body, QStringLiteral("Fault"));
    if (!fault.isNull())
        GeneraEccezione(QStringLiteral("Errore del servizio: ") + XMLGetNodeValue(fault, QStringLiteral("faultstring")));
    // Without any HTTP answer the attribute is missing and the status is 0, so the case falls
    // through to the network error below.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400)
        GeneraEccezione(QStringLiteral("Il servizio ha risposto con un errore: HTTP %1").arg(status)
                        + QStringLiteral("\r\nIndirizzo: ") + m_indirizzo);
    // Must come after the status test, because Qt also reports HTTP statuses of 400 and above as
    // reply errors and the status message would never be shown.
    if (reply->error() != QNetworkReply::NoError)
        GeneraEccezione(QStringLiteral("Servizio non raggiungibile: ") + reply->errorString()
                        + QStringLiteral("\r\nIndirizzo: ") + m_indirizzo);
    if (!leggibile || body.isNull())
        GeneraEccezione(QStringLiteral("Risposta del servizio non valida (") + operazione + QStringLiteral(")"));
    // The star accepts a wrapper element of any name, so only the result's name counts:
    // getTimeStamp looks for "getTimeStampResult".
    const QDomNode esito = XMLSelectNode(body, QStringLiteral("*/") + operazione + QStringLiteral("Result"));
    if (esito.isNull())
        GeneraEccezione(QStringLiteral("Risposta del servizio senza risultato (") + operazione + QStringLiteral(")"));
    return XMLGetNodeValue(esito, QStringLiteral("."));
}

bool PrepagatoSoap::checkConnection()
{
    const QString r = chiama(QStringLiteral("checkConnection"), {}).trimmed();
    // An XML boolean may be written as a word or a digit. Anything else raises, so a garbled
    // answer is not confused with a plain "no".
    if (r != QLatin1String("true") && r != QLatin1String("false") && r != QLatin1String("1") && r != QLatin1String("0"))
        GeneraEccezione(QStringLiteral("Risposta del servizio non valida (checkConnection): ") + r);
    return r == QLatin1String("true") || r == QLatin1String("1");
}

bool PrepagatoSoap::checkVersion(const QString& clientVersion)
{
    // Read by the same rule as checkConnection: four accepted spellings, an exception for the
    // rest.
    const QString r = chiama(QStringLiteral("checkVersion"), {{QStringLiteral("clientVersion"), clientVersion}}).trimmed();
    if (r != QLatin1String("true") && r != QLatin1String("false") && r != QLatin1String("1") && r != QLatin1String("0"))
        GeneraEccezione(QStringLiteral("Risposta del servizio non valida (checkVersion): ") + r);
    return r == QLatin1String("true") || r == QLatin1String("1");
}

QString PrepagatoSoap::getTimeStamp()
{
    // Returned untrimmed: the same text goes into the digest and back to the service.
    return chiama(QStringLiteral("getTimeStamp"), {});
}

QString PrepagatoSoap::RintraccioImmobiliTrevul(const QString& auth, const QString& timeStamp, const QString& software,
                                                const QString& CodiceFiscale, const QString& xml)
{
    return chiama(QStringLiteral("RintraccioImmobiliTrevul"),
                  {{QStringLiteral("auth"), auth},
                   {QStringLiteral("timeStamp"), timeStamp},
                   {QStringLiteral("software"), software},
                   {QStringLiteral("CodiceFiscale"), CodiceFiscale},
                   {QStringLiteral("xml"), xml}});
}

// Differs from the Trevul operation in its name and in its fourth element, CodiceCliente here and
// CodiceFiscale there.
QString PrepagatoSoap::RintraccioImmobili(const QString& auth, const QString& timeStamp, const QString& software,
                                          const QString& CodiceCliente, const QString& xml)
{
    return chiama(QStringLiteral("RintraccioImmobili"),
                  {{QStringLiteral("auth"), auth},
                   {QStringLiteral("timeStamp"), timeStamp},
                   {QStringLiteral("software"), software},
                   {QStringLiteral("CodiceCliente"), CodiceCliente},
                   {QStringLiteral("xml"), xml}});
}

QString IndirizzoServizioImmobili()
{
    // No settings file gives an empty address, from which GetPrepagatoSoap makes no proxy.
    const QString nome = PrgConf.Impostazioni.NomeFileSuDisco;
    if (nome.isEmpty() || !QFile::exists(nome))
        return QString();
    // read at each call: the office may set it while the program runs
    return IniFile(nome).readString(QStringLiteral("Globale"), QStringLiteral("IndirizzoServizioImmobili")).trimmed();
}

QString NamespacePrepagato(const QString& Indirizzo)
{
    // Only the host is taken from the address. Its port and path are dropped and the scheme stays
    // "http" even for an https address, since a namespace is an identifier to be matched and not a
    // place to connect to.
    return QStringLiteral("http://") + QUrl(Indirizzo).host() + QStringLiteral("/WSPrepagato");
}

std::unique_ptr<PrepagatoSoap> GetPrepagatoSoap(const QString& Indirizzo)
{
    // QUrl lowercases the scheme, so an address typed with "HTTPS" passes the comparison below. A
    // host typed without a scheme is refused.
    const QUrl url(Indirizzo.trimmed());
    if (Indirizzo.trimmed().isEmpty() || !url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return nullptr;
    return std::make_unique<PrepagatoSoap>(url.toString(), NamespacePrepagato(url.toString()));
}

QString GetMsgCodiceErrorePrepagato(const QString& CodiceErrore)
{
    // Compared as numbers, so blanks around the code do not matter: " 2900 " gives "password
    // errata". A text that is not a number becomes -1, which no entry has, and comes back
    // unchanged.
    const int codice = codiceIntero(CodiceErrore);
    for (const TCodiceErrore& c : CODICI_ERRORE)
        if (c.codice == codice)
            return QString::fromUtf8(c.messaggio);
    return CodiceErrore;
}

// ---------------------------------------------------------------- the client

TWebServiceElencoImmobili::TWebServiceElencoImmobili(TWaitForm* WaitForm)
    : TWebServiceElencoImmobili(WaitForm, IndirizzoServizioImmobili())
{
}

// The wait form is only borrowed and must outlive the calls made here, because progress is written
// to it during them.
TWebServiceElencoImmobili::TWebServiceElencoImmobili(TWaitForm* WaitForm, const QString& Indirizzo)
    : FPrepagato(GetPrepagatoSoap(Indirizzo)), FWaitForm(WaitForm)
{
    // Null when the address is unusable; each public call tests for that again. The callbacks may
    // capture this because the proxy belongs to this object, which can be neither copied nor
    // moved.
    if (FPrepagato) {
        FPrepagato->Inviati = [this](qint64 n, qint64 tot) { PostingDataEvent(n, tot); };
        FPrepagato->Ricevuti = [this](qint64 n, qint64 tot) { ReceivingDataEvent(n, tot); };
    }
}

TWebServiceElencoImmobili::~TWebServiceElencoImmobili() = default;

void TWebServiceElencoImmobili::PostingDataEvent(qint64 Sent, qint64 Total)
{
    // Runs while chiama is waiting, from within its event processing. An unknown total shows as
    // "di 0 byte".
    SetTextWaitForm(FWaitForm, 7, QStringLiteral("Inviati: %1 di %2 byte").arg(Sent).arg(Total));
}

void TWebServiceElencoImmobili::ReceivingDataEvent(qint64 Read, qint64 Total)
{
    SetTextWaitForm(FWaitForm, 7, QStringLiteral("Ricevuti: %1 di %2 byte").arg(Read).arg(Total));
}

// Joins the five texts with no separator, so their order is part of the agreement with the
// service. Gives the MD5 digest as 32 lowercase hexadecimal digits.
QString TWebServiceElencoImmobili::GetAuthentication(const QString& Key, const QString& TimeStamp,
                                                     const QString& CodPrg, const QString& CodCliente,
                                                     const QString& CodFisc)
{
    // the service digests 7-bit bytes: anything else would have been '?' there
    QByteArray testo = (Key + TimeStamp + CodPrg + CodCliente + CodFisc).toLatin1();
    // toLatin1 already puts '?' for characters beyond Latin-1. This loop does the same for the
    // accented ones it keeps, so "è" (0xE8) is digested as '?'.
    for (char& c : testo)
        if (static_cast<unsigned char>(c) > 0x7F)
            c = '?';
    return QString::fromLatin1(QCryptographicHash::hash(testo, QCryptographicHash::Md5).toHex()).toLower();
}

// False stands for three cases: no proxy, a "no" from the service, or a failed call. Only the last
// is logged.
bool TWebServiceElencoImmobili::CheckConnection()
{
    if (!FPrepagato)
        return false;
    try {
        return FPrepagato->checkConnection();
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("CheckConnection"),
                              {QStringLiteral("Connessione assente"),
                               QStringLiteral("Errore durante la connessione al WebService.")});
        return false;
    }
}

// As with CheckConnection, false does not tell a refused version from a failed call; the log entry
// for the latter includes the version asked about.
bool TWebServiceElencoImmobili::CheckVersion(const QString& Version)
{
    if (!FPrepagato)
        return false;
    try {
        return FPrepagato->checkVersion(Version);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("CheckVersion"),
                              {QStringLiteral("Versione errata"),
                               QStringLiteral("Errore: si dispone di una versione non aggiornata."),
                               QStringLiteral("Controllare se disponibile un nuovo aggiornamento del software."),
                               QStringLiteral("Version: ") + Version});
        return false;
    }
}

// An empty text means no proxy, a failed call or an empty answer, and rintraccio gives up on it.
QString TWebServiceElencoImmobili::GetTimeStamp()
{
    if (!FPrepagato)
        return QString();
    try {
        return FPrepagato->getTimeStamp();
    } catch (...) {
        LogEccezione(QStringLiteral("GetTimeStamp"), QStringLiteral("Errore durante l'ottenimento del time-stamp."));
        return QString();
    }
}

QString TWebServiceElencoImmobili::XmlRichiesta(const QString& CodFisc)
{
    // The code is escaped here as element text of this document. The whole document is escaped
    // once more when chiama writes it as a parameter, and the two layers are undone separately at
    // the other end.
    return QStringList{QStringLiteral("<?xml version=\"1.0\"?>"), QStringLiteral("<XmlRintraccioImmobili>"),
                       QStringLiteral(" <CodiceFiscale>") + CodFisc.toHtmlEscaped() + QStringLiteral("</CodiceFiscale>"),
                       QStringLiteral(" <Riferimento></Riferimento>"),
                       QStringLiteral(" <Tipo>RintraccioImmobiliConElenco</Tipo>"),
                       QStringLiteral("</XmlRintraccioImmobili>")}
        .join(QStringLiteral("\r\n"));
}

bool TWebServiceElencoImmobili::RintraccioImmobiliTrevul(const QString& CodCliente, const QString& CodFisc,
                                                         const QString& NomeFileXml)
{
    return rintraccio(true, CodCliente, CodFisc, NomeFileXml);
}

bool TWebServiceElencoImmobili::RintraccioImmobiliVerrant(const QString& CodCliente, const QString& CodFisc,
                                                          const QString& NomeFileXml)
{
    return rintraccio(false, CodCliente, CodFisc, NomeFileXml);
}

// Does both kinds of lookup; the flag selects the key and the operation. On true the file holds
// the inner property document. On false it may be missing or hold a refused answer, so callers
// must go by the result and not by the file's existence.
bool TWebServiceElencoImmobili::rintraccio(bool trevul, const QString& CodCliente, const QString& CodFisc,
                                           const QString& NomeFileXml)
{
    if (!FPrepagato)
        return false;
    try {
        // An answer left from an earlier lookup must not be taken for this one's. If it cannot be
        // deleted, the exception is caught below and the lookup ends in false before anything is
        // sent.
        if (QFile::exists(NomeFileXml) && !QFile::remove(NomeFileXml))
            GeneraEccezione(QStringLiteral("Impossibile eliminare il file: ") + NomeFileXml);
        const QString software = IntToStr(PrgConf.AppInfo.IdApplicazioneCaf);
        // Has to come before the digest, which includes it. A failure was already logged by
        // GetTimeStamp, so nothing is added here.
        const QString timeStamp = GetTimeStamp();
        if (timeStamp.isEmpty())
            return false;
        // The time stamp, software id and customer code digested here must be the very texts sent
        // below, and the codice fiscale the one put in the request document, or the digest would
        // not match the request.
        const QString auth =
            GetAuthentication(trevul ? KEY_TREVUL : KEY_VERRANT, timeStamp, software, CodCliente, CodFisc);
        const QString xml = XmlRichiesta(CodFisc);
        const QString risposta = trevul ? FPrepagato->RintraccioImmobiliTrevul(auth, timeStamp, software, CodCliente, xml)
                                        : FPrepagato->RintraccioImmobili(auth, timeStamp, software, CodCliente, xml);
        // An empty answer ends in false with no message or log entry.
        if (risposta.isEmpty())
            return false;

        // A document with a root that has something under it, or nothing.
        const auto carica = [&](const QString& testo) -> QDomElement {
            // Written first and parsed back from disk, so the file the caller receives is the one
            // that was checked.
            if (!AnsiStringToFile(NomeFileXml, xmlInUtf8(testo)))
                return QDomElement();
            const QDomDocument doc = XMLLoadDocument(NomeFileXml);
            const QDomElement radice = doc.documentElement();
            if (radice.isNull() || !radice.hasChildNodes())
                return QDomElement();
            return radice;
        };

        const QDomElement esterno = carica(risposta);
        if (esterno.isNull())
            return false;
        const QString codice = XMLGetNodeValue(esterno, QStringLiteral("Result/Code"));
        // A code that is not a number becomes -1 and counts as an error, with its own text shown
        // in place of a message.
        if (codiceIntero(codice) != 0) {
            const QString messaggio = XMLGetNodeValue(esterno, QStringLiteral("Result/Message"));
            erroreRintraccio({QString(), QStringLiteral("Codice errore: ") + GetMsgCodiceErrore(codice), QString(),
                              QStringLiteral("Messaggio: ") + messaggio});
            return false;
        }
        const QDomNode ribes = XMLSelectNode(esterno, QStringLiteral("Dati/XmlRibes"));
        if (ribes.isNull()) {
            erroreRintraccio({QStringLiteral("Percorso non trovato: Dati/XmlRibes")});
            return false;
        }
        // The element's text is itself a complete XML document, carried inside the envelope as a
        // string.
        const QString interno = XMLGetNodeValue(esterno, QStringLiteral("Dati/XmlRibes"));
        // The envelope is cleared away before the inner document is written under the same name.
        QFile::remove(NomeFileXml);
        const QDomElement radice = carica(interno);
        if (radice.isNull())
            return false;
        // The second verdict: the envelope's code 0 covers only the exchange, and the lookup
        // itself can still have failed. The path starts below the inner document's root.
        const QDomNode esito = XMLSelectNode(radice, QStringLiteral("WSRBS/TRANSAZIONE/ESITO"));
        if (esito.isNull()) {
            erroreRintraccio({QStringLiteral("Percorso non trovato: WSRBS/TRANSAZIONE/ESITO")});
            return false;
        }
        const QString codiceEsito = XMLGetNodeAttributeValue(esito, QStringLiteral("codice"));
        if (codiceIntero(codiceEsito) == 0)
            return true;
        // This code is shown as received, without going through CODICI_ERRORE; the explanation is
        // ESITO's own text.
        erroreRintraccio({QString(), QStringLiteral("Codice errore: ") + codiceEsito, QString(),
                          QStringLiteral("Messaggio: ") + XMLGetNodeValue(esito, QStringLiteral("."))});
        return false;
    } catch (...) {
        // Exceptions from the proxy and from the deletion above stop here, so a caller sees only
        // false.
        LogEccezione(QStringLiteral("RintraccioImmobili"));
        return false;
    }
}
