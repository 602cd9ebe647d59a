/*
 * Gives a client canned SOAP replies over HTTP and lets a test look at what the client sent. A
 * test sets the reply of each operation with rispondi, points the client at url(), and afterwards
 * reads the calls back through operazioni and parametro. For each request the server's handler
 * takes the operation from the header, looks it up in risposte and turns the stored mode into an
 * HTTP reply. The free functions at the end build sample documents, which esterno can wrap into
 * the outer answer of a lookup.
 */
#pragma once
// A stand-in for the property-lookup service on loopback: the test HTTP server
// answering SOAP 1.1 by the operation the SOAPAction header names. Each operation
// answers its result text, a fault, a malformed body, silence or an endless body.

#include "frame/TestHttpServer.h"

#include <QDomDocument>
#include <QHash>
#include <QString>

class ServizioImmobiliFinto {
public:
    // Only Risultato and Fault use the stored text; the other modes ignore it. Malformata answers
    // with status 200, so the client has to notice the broken XML itself, while Http500 fails at
    // the HTTP level with an empty body.
    enum class Modo { Risultato, Fault, Malformata, Lenta, Enorme, Http500 };
    struct Risposta {
        Modo modo = Modo::Risultato;
        QString testo; // the result text, or the fault text
    };

    ServizioImmobiliFinto()
    {
        // These three operations have a good answer from the start, so a test sets only the
        // replies it cares about; a later rispondi for the same name replaces the entry.
        rispondi(QStringLiteral("checkConnection"), QStringLiteral("true"));
        rispondi(QStringLiteral("checkVersion"), QStringLiteral("true"));
        rispondi(QStringLiteral("getTimeStamp"), QStringLiteral("20250305102030"));
        // The handler keeps the address of this object, so the object must stay where it is while
        // the server can still receive requests.
        server.risponditore = [this](const TestHttpServer::Richiesta& r) { return risposta(r); };
    }

    QString url() const { return server.url(QStringLiteral("/WebService/Prepagato.asmx")); }
    void rispondi(const QString& operazione, const QString& testo) { risposte[operazione] = {Modo::Risultato, testo}; }
    void rispondi(const QString& operazione, Modo modo, const QString& testo = QString())
    {
        risposte[operazione] = {modo, testo};
    }

    // The operations called, in order.
    QStringList operazioni() const
    {
        QStringList r;
        for (const auto& req : server.richieste())
            r << operazione(req);
        return r;
    }
    // A parameter of the last call of the operation, as the service read it.
    QString parametro(const QString& op, const QString& nome) const
    {
        // Searches from the newest request backwards, so only the last call counts. The index is
        // signed, which lets the loop end at -1, also when there was no request at all.
        for (qsizetype i = server.richieste().size() - 1; i >= 0; --i) {
            const auto& req = server.richieste()[i];
            if (operazione(req) != op)
                continue;
            QDomDocument d;
            if (!d.setContent(req.body))
                return QStringLiteral("<corpo non valido>");
            // An element that is present but empty gives an empty string, while a missing one
            // gives "<manca>"; together with the other two markers, a failed comparison tells
            // which case occurred.
            const QDomNodeList l = d.elementsByTagName(nome);
            return l.isEmpty() ? QStringLiteral("<manca>") : l.at(0).toElement().text();
        }
        return QStringLiteral("<non chiamata>");
    }

    // The outer answer of a lookup: its code and message, and the inner document as
    // escaped text (or none).
    static QString esterno(const QString& codice, const QString& messaggio, const QString* interno)
    {
        QString r = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-16\"?><Risposta>");
        // A null code leaves out the whole Result element, whereas an empty but not null one keeps
        // it with an empty Code.
        if (!codice.isNull())
            r += QStringLiteral("<Result><Code>") + codice + QStringLiteral("</Code><Message>") + messaggio.toHtmlEscaped()
                 + QStringLiteral("</Message></Result>");
        // The inner document is escaped here and the whole answer once more in risposta, so its
        // "<" travels as "&amp;lt;". Each of the client's two parsings removes one layer. A null
        // pointer leaves out Dati, a pointer to an empty string keeps it.
        if (interno)
            r += QStringLiteral("<Dati><XmlRibes>") + interno->toHtmlEscaped() + QStringLiteral("</XmlRibes></Dati>");
        return r + QStringLiteral("</Risposta>");
    }

    TestHttpServer server;
    QHash<QString, Risposta> risposte;

private:
    static QString operazione(const TestHttpServer::Richiesta& r)
    {
        QString a = QString::fromUtf8(r.headers.value("soapaction"));
        a.remove(QLatin1Char('"'));
        // Keeps what follows the last slash, so a quoted action ending in "/checkVersion" gives
        // checkVersion. Without a slash lastIndexOf returns -1 and the whole text is kept.
        return a.mid(a.lastIndexOf(QLatin1Char('/')) + 1);
    }

    TestHttpServer::Risposta risposta(const TestHttpServer::Richiesta& req)
    {
        const QString op = operazione(req);
        // An operation that was never set up answers with status 500 and no body, so an unexpected
        // call shows up as a failure rather than as an empty result.
        const Risposta r = risposte.value(op, Risposta{Modo::Http500, QString()});
        using F = TestHttpServer::Flusso;
        switch (r.modo) {
        case Modo::Risultato: {
            // The operation name fills four places and the escaped result one. The two-argument
            // arg() replaces them in a single pass, so a "%1" inside the result text stays as it
            // is.
            const QString corpo =
                QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                               "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><%1Response "
                               "xmlns=\"http://127.0.0.1/WSPrepagato\"><%1Result>%2</%1Result></%1Response></soap:Body>"
                               "</soap:Envelope>")
                    .arg(op, r.testo.toHtmlEscaped());
            return {200, corpo.toUtf8()};
        }
        // SOAP 1.1 sends a fault over HTTP with status 500, so the client must read the body of a
        // failed reply to find the text.
        case Modo::Fault:
            return {500,
                    QStringLiteral("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                                   "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>%1</faultstring>"
                                   "</soap:Fault></soap:Body></soap:Envelope>")
                        .arg(r.testo)
                        .toUtf8()};
        case Modo::Malformata: return {200, "<soap:Envelope><soap:Body><rotto"};
        // The reply never completes, so only a time limit in the client ends the call.
        case Modo::Lenta: return {200, QByteArray(), false, F::Fermo};
        // Keeps sending 64 KiB blocks, so only a size or time limit in the client ends the
        // reading.
        case Modo::Enorme: return {200, QByteArray(64 * 1024, 'x'), false, F::Infinito};
        case Modo::Http500: return {500, QByteArray()};
        }
        // Reached only with a value outside the enumeration; it gives every path a return value.
        return {500, QByteArray()};
    }
};

// The inner document of a lookup: a root whose child WSRBS holds the transaction,
// one subject and its properties (given as elements of "elenco-immobili").
inline QString DocumentoRibes(const QString& esito = QStringLiteral("<ESITO codice=\"0\">Elaborazione completata</ESITO>"),
                              const QString& immobili = QString(), bool conSoggetto = true)
{
    // The properties go in as raw XML, without escaping, so the caller must pass well-formed
    // elements.
    const QString soggetto =
        QStringLiteral(
            "<Soggetto PFPG=\"F\" dati-aggiornati-al=\"2025-02-28T00:00:00\"><CF>RSSMRA80A01H501U</CF><denominazione/>"
            "<sede/><Cognome>ROSSI</Cognome><Nome>MARIO</Nome><LuogoNascita>ROMA</LuogoNascita><elenco-comuni>"
            "<comune codcom=\"D704\" codcons=\"FO\" codcons-dh=\"FO1\" pr-cons=\"FC\"><DescCom>FORLÌ</DescCom>"
            "<SiglaProv>FC</SiglaProv><DescProv>FORLÌ-CESENA</DescProv><elenco-immobili>")
        + immobili + QStringLiteral("</elenco-immobili></comune></elenco-comuni></Soggetto>");
    // The outcome is raw XML too. NroRigheTot is fixed at 4, the number of properties in
    // ImmobiliDiProva, whatever the caller passes; without a subject the Soggetti element stays
    // but is empty.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<RIBES><WSRBS>"
                          "<TRANSAZIONE data=\"2025-03-05T10:20:30.123\">")
           + esito
           + QStringLiteral("<TICKETID>T-1</TICKETID><RECACCOUNT><CODICE qta=\"3\">RB01</CODICE></RECACCOUNT><RISPOSTA>"
                            "<Paginazione><NroPag>1</NroPag><PagCorrente>1</PagCorrente><NroRigheTot>4</NroRigheTot>"
                            "</Paginazione><Prodotto cd=\"RIC\" fmt=\"XML\"><Soggetti>")
           + (conSoggetto ? soggetto : QString())
           + QStringLiteral("</Soggetti></Prodotto></RISPOSTA></TRANSAZIONE></WSRBS></RIBES>");
}

// Two land parcels (tipo-catasto "T" and "t"), a building and a property of no kind.
inline QString ImmobiliDiProva()
{
    // The first parcel has its attributes filled in, the second has hardly any and lacks Sub,
    // Classe and Consistenza, and the building has a single income in place of two. The first
    // parcel's area agrees with its parts: 1 hectare, 20 are and 5 centiare make 1 + 0.20 + 0.0005
    // = 1.2005.
    return QStringLiteral(
        "<immobile tipo-catasto=\"T\"><Titolarita>Proprieta' per 1/2</Titolarita>"
        "<Ubicazione sezione=\"A\">Località Pièvequinta</Ubicazione><Foglio sez-urbana=\"\">12</Foglio>"
        "<Mappale>345</Mappale><Sub/><Partita>777</Partita>"
        "<Categoria codice=\"SEM\" descrizione=\"Seminativo\" zona=\"\">SEMINATIVO</Categoria><Classe>2</Classe>"
        "<Consistenza ha=\"1\" are=\"20\" ca=\"5\" um=\"\" valore=\"\">1.2005</Consistenza>"
        "<RenditaAgraria divisa=\"EUR\" nota1=\"\">10.50</RenditaAgraria>"
        "<RenditaDominicale divisa=\"EUR\" nota1=\"n\">20.75</RenditaDominicale></immobile>"
        "<immobile tipo-catasto=\"t\"><Titolarita>Proprieta' per 1000/1000</Titolarita><Ubicazione/>"
        "<Foglio>13</Foglio><Mappale>1</Mappale><Partita>778</Partita><Categoria>BOSCO</Categoria>"
        "<RenditaAgraria>1.00</RenditaAgraria><RenditaDominicale>2.00</RenditaDominicale></immobile>"
        "<immobile tipo-catasto=\"F\"><Titolarita>Proprieta' per 1/3</Titolarita>"
        "<Ubicazione sezione=\"\">Via Ca' Ossi 3</Ubicazione><Foglio>8</Foglio><Mappale>90</Mappale><Sub>4</Sub>"
        "<Categoria codice=\"A02\" descrizione=\"Abitazione\">A/2</Categoria><Classe>1</Classe>"
        "<RenditaCatastale divisa=\"EUR\" nota1=\"\">1234.56</RenditaCatastale></immobile>"
        "<immobile><Foglio>99</Foglio></immobile>");
}
