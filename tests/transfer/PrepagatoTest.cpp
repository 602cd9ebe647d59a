// The client of the property-lookup service against a stand-in service on loopback:
// authentication, the error-code table, the connection, version and time-stamp
// calls, and every outcome of a lookup.

#include "ServizioImmobiliFinto.h"

#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "support/TestSupport.h"
#include "transfer/LibSyncroXml.h"
#include "transfer/immobili/LibPrepagato.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Shared sample codice fiscale: it is the subject of most lookups, the last piece of the
// authentication input and part of the output file name.
const QString CF = QStringLiteral("RSSMRA80A01H501U");
using Modo = ServizioImmobiliFinto::Modo;

class Prepagato : public ::testing::Test {
protected:
    // The reset has to come first, since it would undo the settings that follow. The application
    // id 42 comes back later as the "software" parameter and inside the authentication string. The
    // 500 ms limit keeps the slow-answer cases short.
    void SetUp() override
    {
        ResetFrameGlobals();
        InterfacciaAttiva = true;
        PrgConf.AppInfo.IdApplicazioneCaf = 42;
        client.Prepagato()->TimeOutMs = 500;
    }
    void TearDown() override { ResetFrameGlobals(); }

    // Texts of the messages shown since the last call.
    QStringList messaggi()
    {
        // The counter is a member and moves past what it returns, so a second call in a row gives
        // an empty list. Tests use this both to read messages and to discard them before the next
        // step.
        QStringList r;
        for (; letti < ui->shown.size(); ++letti)
            r << ui->shown[letti].text;
        return r;
    }
    QByteArray contenuto() const
    {
        QFile f(file);
        // The marker text keeps a file that cannot be opened distinct from one that is merely
        // empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<nessun file>");
    }
    // Sets the outer answer of the Trevul lookup: error code, message and, through the pointer,
    // the inner document. A null pointer leaves the inner document out altogether, which differs
    // from passing an empty one.
    void esito(const QString& codice, const QString& messaggio, const QString* interno)
    {
        servizio.rispondi(QStringLiteral("RintraccioImmobiliTrevul"), ServizioImmobiliFinto::esterno(codice, messaggio, interno));
    }

    // Declaration order matters from here on: the file path is built from the temporary folder and
    // the client from the service's address, so both sources must be constructed first.
    // Destruction runs backwards, so the client goes before the service it talks to.
    testsupport::ScriptedUi ui;
    ServizioImmobiliFinto servizio;
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("ri_") + CF + QStringLiteral(".xml"));
    TWebServiceElencoImmobili client{nullptr, servizio.url()};
    // Index of the first message not yet returned by messaggi().
    size_t letti = 0;
};

} // namespace

TEST(PrepagatoCodici, MessaggiEAutenticazione)
{
    struct Caso {
        const char* codice;
        const char* atteso;
    };
    // Beyond the known codes, the table fixes the fallbacks: an unknown code such as 9999 or abc
    // comes back unchanged, an empty one stays empty, and blanks around a code are ignored, so "
    // 4600 " still finds its text.
    for (const Caso& c : {Caso{"0", "Ok"}, Caso{"12005", "Codice fiscale errato"}, Caso{"2100", "Software non autorizzato ad utilizzare il WebService"},
                          Caso{"7700", "Richiesta non valida. Natura giuridica non valida."}, Caso{"9999", "9999"},
                          Caso{"", ""}, Caso{"abc", "abc"}, Caso{" 4600 ", "conto prepagato con credito non sufficiente per effettuare la richiesta"}})
        EXPECT_EQ(TWebServiceElencoImmobili::GetMsgCodiceErrore(QString::fromLatin1(c.codice)), QString::fromUtf8(c.atteso))
            << c.codice;

    // Arguments are key, time stamp, program id, customer code and codice fiscale, in that order.
    // The result must be 32 lowercase hexadecimal digits.
    const QString a = TWebServiceElencoImmobili::GetAuthentication(QStringLiteral("K"), QStringLiteral("T"),
                                                                   QStringLiteral("42"), QString(), CF);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(a).hasMatch()) << a.toStdString();
    // The pieces are joined without separators: K, T, 42, nothing and the code give the same input
    // as K, T and "42" already joined to the code. Adding a separator would change every digest.
    EXPECT_EQ(a, TWebServiceElencoImmobili::GetAuthentication(QStringLiteral("K"), QStringLiteral("T"), QStringLiteral("42") + CF,
                                                              QString(), QString()))
        << "an empty customer code adds nothing between the program and the codice fiscale";
    // MD5 of "abc", as the service computes it
    EXPECT_EQ(TWebServiceElencoImmobili::GetAuthentication(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), {}, {}),
              "900150983cd24fb0d6963f7d28e17f72");
}

TEST(PrepagatoIndirizzo, SenzaIndirizzoNessunaChiamata)
{
    testsupport::ScriptedUi ui;
    ResetFrameGlobals();
    InterfacciaAttiva = true;
    // Null, blank, not a URL, and a URL whose scheme is not accepted: each must leave the client
    // without a service object. The calls then return false or an empty string instead of using
    // the null pointer, and they show no message.
    for (const QString& indirizzo : {QString(), QStringLiteral("   "), QStringLiteral("non un indirizzo"),
                                     QStringLiteral("ftp://127.0.0.1/x")}) {
        TWebServiceElencoImmobili client(nullptr, indirizzo);
        EXPECT_EQ(client.Prepagato(), nullptr) << indirizzo.toStdString();
        EXPECT_FALSE(client.CheckConnection());
        EXPECT_FALSE(client.CheckVersion(QStringLiteral("1.0.0.0")));
        EXPECT_TRUE(client.GetTimeStamp().isEmpty());
        EXPECT_FALSE(client.RintraccioImmobiliTrevul(QString(), CF, QStringLiteral("/tmp/mai.xml")));
    }
    EXPECT_TRUE(ui->shown.empty());
    ResetFrameGlobals();
}

TEST_F(Prepagato, ControlliDiConnessioneVersioneEOra)
{
    EXPECT_TRUE(client.CheckConnection());
    EXPECT_TRUE(client.CheckVersion(QStringLiteral("1.0.0.0")));
    EXPECT_EQ(servizio.parametro(QStringLiteral("checkVersion"), QStringLiteral("clientVersion")), "1.0.0.0");
    EXPECT_EQ(client.GetTimeStamp(), "20250305102030");
    // The quotation marks belong to the header value itself, and the action is the service's
    // namespace followed by the operation name.
    EXPECT_EQ(servizio.server.richieste().last().headers.value("soapaction"),
              "\"http://127.0.0.1/WSPrepagato/getTimeStamp\"");
    EXPECT_TRUE(messaggi().isEmpty());

    servizio.rispondi(QStringLiteral("checkVersion"), QStringLiteral("false"));
    EXPECT_FALSE(client.CheckVersion(QStringLiteral("1.0.0.0")));
    EXPECT_TRUE(messaggi().isEmpty()) << "a service that answers no says nothing more";

    struct Caso {
        Modo modo;
        const char* motivo;
    };
    // Each mode pairs one kind of failure with the reason the user must read. The three calls
    // share the same handling, so all of them are set to fail alike.
    for (const Caso& c : {Caso{Modo::Fault, "Errore del servizio: guasto interno"}, Caso{Modo::Malformata, "Risposta del servizio non valida"},
                          Caso{Modo::Lenta, "Nessuna risposta dal servizio entro"}, Caso{Modo::Http500, "Il servizio ha risposto con un errore: HTTP 500"},
                          Caso{Modo::Enorme, "supera la dimensione massima ammessa"}}) {
        // 256 * 1024 is 262144 bytes, a limit low enough for the oversized answer to exceed it.
        // Only that case depends on it.
        client.Prepagato()->DimensioneMassima = 256 * 1024;
        servizio.rispondi(QStringLiteral("checkConnection"), c.modo, QStringLiteral("guasto interno"));
        servizio.rispondi(QStringLiteral("checkVersion"), c.modo, QStringLiteral("guasto interno"));
        servizio.rispondi(QStringLiteral("getTimeStamp"), c.modo, QStringLiteral("guasto interno"));
        EXPECT_FALSE(client.CheckConnection());
        EXPECT_FALSE(client.CheckVersion(QStringLiteral("1.0.0.0")));
        EXPECT_TRUE(client.GetTimeStamp().isEmpty());
        const QStringList m = messaggi();
        // One message per failed call, in call order: connection, version, time stamp. The check
        // is an ASSERT because the lines below index the list.
        ASSERT_EQ(m.size(), 3) << c.motivo;
        for (const QString& riga : {QStringLiteral("CheckConnection"), QStringLiteral("Connessione assente"),
                                    QStringLiteral("Errore durante la connessione al WebService."), QString::fromUtf8(c.motivo)})
            EXPECT_TRUE(m[0].contains(riga)) << m[0].toStdString();
        for (const QString& riga : {QStringLiteral("CheckVersion"), QStringLiteral("Versione errata"),
                                    QStringLiteral("Version: 1.0.0.0")})
            EXPECT_TRUE(m[1].contains(riga)) << m[1].toStdString();
        EXPECT_TRUE(m[2].contains(QStringLiteral("Errore durante l'ottenimento del time-stamp."))) << m[2].toStdString();
    }
}

TEST_F(Prepagato, RintraccioRiuscitoLasciaIlDocumentoInternoInUtf8)
{
    // An inner document with result code 0 inside an outer answer with code 0: a lookup succeeds
    // only when both levels report success.
    const QString interno = DocumentoRibes(QStringLiteral("<ESITO codice=\"0\">ok</ESITO>"), ImmobiliDiProva());
    esito(QStringLiteral("0"), QString(), &interno);
    // A file from an earlier lookup is already in place, so success also means that its content
    // has been replaced.
    QFile vecchio(file);
    ASSERT_TRUE(vecchio.open(QIODevice::WriteOnly));
    vecchio.write("vecchio");
    vecchio.close();

    // Not a real codice fiscale: the markup characters and the quote show that the client escapes
    // the value rather than pasting it into the request.
    const QString cf = QStringLiteral("A<B&C\"D");
    ASSERT_TRUE(client.RintraccioImmobiliTrevul(QString(), cf, file)) << messaggi().join('\n').toStdString();
    EXPECT_TRUE(messaggi().isEmpty());
    // The time stamp must be fetched first, because the lookup sends it and also hashes it into
    // the authentication value.
    EXPECT_EQ(servizio.operazioni(), (QStringList{"getTimeStamp", "RintraccioImmobiliTrevul"}));

    // what the service received
    const auto par = [&](const char* nome) {
        return servizio.parametro(QStringLiteral("RintraccioImmobiliTrevul"), QString::fromLatin1(nome));
    };
    EXPECT_EQ(par("timeStamp"), "20250305102030");
    EXPECT_EQ(par("software"), "42");
    EXPECT_EQ(par("CodiceFiscale"), "") << "the operation's fourth parameter carries the customer code";
    // The digest is computed over the raw code, with its < and & as typed; escaping applies only
    // to the XML request. Hashing the escaped form would give a different value.
    EXPECT_EQ(par("auth"), TWebServiceElencoImmobili::GetAuthentication(QStringLiteral("%P2h83Lq6m++vZe1R;;"),
                                                                        QStringLiteral("20250305102030"),
                                                                        QStringLiteral("42"), QString(), cf));
    const QDomDocument richiesta = XMLLoadData(par("xml"));
    ASSERT_FALSE(richiesta.isNull()) << "the codice fiscale is escaped: the request stays well formed";
    // Parsing the request back must give the original characters, which shows that the value was
    // escaped exactly once.
    EXPECT_EQ(XMLGetNodeValue(richiesta.documentElement(), QStringLiteral("CodiceFiscale")), cf);
    EXPECT_EQ(XMLGetNodeValue(richiesta.documentElement(), QStringLiteral("Tipo")), "RintraccioImmobiliConElenco");
    EXPECT_TRUE(par("xml").remove(QLatin1Char('\r')).startsWith(QStringLiteral("<?xml version=\"1.0\"?>\n<XmlRintraccioImmobili>\n <CodiceFiscale>")))
        << "the lines as the service expects them (CR LF travels as LF in XML text)";

    // the inner document, accents intact, readable as it is
    const QByteArray b = contenuto();
    // The comparison is on bytes: Ì must be stored as the UTF-8 pair C3 8C. A file written in a
    // single-byte encoding would fail here even if it looked right in some viewers.
    EXPECT_TRUE(b.contains(QStringLiteral("FORLÌ-CESENA").toUtf8())) << b.left(300).toStdString();
    EXPECT_TRUE(b.contains(QStringLiteral("Località Pièvequinta").toUtf8()));
    // Reading the saved file with the program's own loader shows that its encoding declaration, if
    // present, agrees with its bytes. The later check for no messages covers this read too.
    const QDomDocument letto = XMLLoadDocument(file);
    EXPECT_EQ(XMLGetNodeValue(letto.documentElement(), QStringLiteral("WSRBS/TRANSAZIONE/RISPOSTA/Prodotto/Soggetti/*/elenco-comuni/*/DescCom")),
              QStringLiteral("FORLÌ"));
    EXPECT_TRUE(messaggi().isEmpty());

    // the other operation differs only in its key, name and fourth parameter
    servizio.rispondi(QStringLiteral("RintraccioImmobili"), ServizioImmobiliFinto::esterno(QStringLiteral("0"), {}, &interno));
    // Here the customer code is not empty, so it must appear both as its own parameter and in the
    // digest, between the program id and the codice fiscale.
    ASSERT_TRUE(client.RintraccioImmobiliVerrant(QStringLiteral("C1"), CF, file));
    EXPECT_EQ(servizio.parametro(QStringLiteral("RintraccioImmobili"), QStringLiteral("CodiceCliente")), "C1");
    EXPECT_EQ(servizio.parametro(QStringLiteral("RintraccioImmobili"), QStringLiteral("auth")),
              TWebServiceElencoImmobili::GetAuthentication(QStringLiteral("Tx8$uRvQe--n3"), QStringLiteral("20250305102030"),
                                                           QStringLiteral("42"), QStringLiteral("C1"), CF));
}

TEST_F(Prepagato, OgniCodiceDiErroreDelServizio)
{
    const QString interno = DocumentoRibes();
    // Besides the service's numeric codes, the list holds 9999 and abc, which have no text of
    // their own, and a null string standing for an answer with no code element.
    const QStringList codici{"1000", "1050", "1051", "1100", "1300", "2000", "2300", "2600", "2900", "2100", "3000",
                             "3300", "3600", "3900", "5000", "5300", "5600", "4900", "6000", "4000", "4300", "4600",
                             "4700", "7000", "7100", "7200", "7300", "7400", "7500", "7600", "7700", "8000", "8100",
                             "12000", "12005", "9999", "abc", QString()};
    for (const QString& codice : codici) {
        // The null entry is first set like the others and then overwritten by the next statement
        // with a document that has neither code nor message. The inner document accompanies the
        // other codes, yet the message must come from the outer code and text.
        esito(codice.isNull() ? QString() : codice, QStringLiteral("spiegazione è qui"), codice.isNull() ? nullptr : &interno);
        if (codice.isNull())
            servizio.rispondi(QStringLiteral("RintraccioImmobiliTrevul"), QStringLiteral("<Risposta><Altro/></Risposta>"));
        EXPECT_FALSE(client.RintraccioImmobiliTrevul(QString(), CF, file)) << codice.toStdString();
        const QStringList m = messaggi();
        ASSERT_EQ(m.size(), 1) << codice.toStdString();
        // The message names RintraccioImmobili although the operation called is the Trevul one.
        // With no code, both the code and the message parts are empty, but the labels remain and
        // the error is still shown.
        const QString attesa = QStringLiteral("Funzione: RintraccioImmobili\r\n\r\nCodice errore: ")
                               + TWebServiceElencoImmobili::GetMsgCodiceErrore(codice) + QStringLiteral("\r\n\r\nMessaggio: ")
                               + (codice.isNull() ? QString() : QStringLiteral("spiegazione è qui"));
        EXPECT_EQ(m[0], attesa) << codice.toStdString();
        EXPECT_EQ(ui->shown.back().kind, MSG_KIND_ERRORE);
    }
}

TEST_F(Prepagato, RisposteIncompleteONegative)
{
    struct Caso {
        const char* nome;
        QString risposta; // the outer document as the service answers it
        QString messaggio; // empty: none
    };
    // Wraps an inner document in an outer answer with code 0, so that the failure can only come
    // from the inner level.
    const auto con = [](const QString& interno) { return ServizioImmobiliFinto::esterno(QStringLiteral("0"), {}, &interno); };
    const QString senzaEsito = QStringLiteral("<RIBES><WSRBS><TRANSAZIONE/></WSRBS></RIBES>");
    // At the inner level the expected message shows the code as the bare number 5000, whereas
    // outer codes go through the text table.
    const QString rifiutata = DocumentoRibes(QStringLiteral("<ESITO codice=\"5000\">in attesa</ESITO>"));
    const QString senzaCodice = DocumentoRibes(QStringLiteral("<ESITO>senza codice</ESITO>"));
    const QString dh = QStringLiteral("Funzione: RintraccioImmobili\r\n\r\n");
    // A missing path is reported with a single line break after the function name, a refused
    // result with a blank line. An empty root at either level fails silently, unlike a root
    // holding an unrelated element, which the previous test expects to be reported with an empty
    // code.
    for (const Caso& c : {
             Caso{"senza XmlRibes", ServizioImmobiliFinto::esterno(QStringLiteral("0"), {}, nullptr),
                  QStringLiteral("Funzione: RintraccioImmobili\r\nPercorso non trovato: Dati/XmlRibes")},
             Caso{"senza ESITO", con(senzaEsito),
                  QStringLiteral("Funzione: RintraccioImmobili\r\nPercorso non trovato: WSRBS/TRANSAZIONE/ESITO")},
             Caso{"esito negativo", con(rifiutata), dh + QStringLiteral("Codice errore: 5000\r\n\r\nMessaggio: in attesa")},
             Caso{"esito senza codice", con(senzaCodice), dh + QStringLiteral("Codice errore: \r\n\r\nMessaggio: senza codice")},
             Caso{"radice esterna vuota", QStringLiteral("<Risposta/>"), QString()},
             Caso{"radice interna vuota", con(QStringLiteral("<RIBES/>")), QString()},
             Caso{"risposta vuota", QString(), QString()},
         }) {
        servizio.rispondi(QStringLiteral("RintraccioImmobiliTrevul"), c.risposta);
        EXPECT_FALSE(client.RintraccioImmobiliTrevul(QString(), CF, file)) << c.nome;
        const QStringList m = messaggi();
        // Comparing whole lists checks the exact text and also that no second message follows.
        EXPECT_EQ(m, c.messaggio.isEmpty() ? QStringList() : QStringList{c.messaggio}) << c.nome;
    }

    // a time stamp the service does not give: nothing asked, nothing said
    servizio.rispondi(QStringLiteral("getTimeStamp"), QString());
    const qsizetype prima = servizio.operazioni().size();
    EXPECT_FALSE(client.RintraccioImmobiliTrevul(QString(), CF, file));
    EXPECT_EQ(servizio.operazioni().mid(prima), QStringList{"getTimeStamp"});
    EXPECT_TRUE(messaggi().isEmpty());
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(Prepagato, GuastiDiTrasportoNonLascianoNulla)
{
    client.Prepagato()->DimensioneMassima = 256 * 1024;
    struct Caso {
        Modo modo;
        const char* motivo;
    };
    // The 500 ms limit is reported as 1 second, and the 262144-byte limit as 256 KB. The fault
    // case must pass on the service's own text.
    for (const Caso& c : {Caso{Modo::Malformata, "Risposta del servizio non valida"},
                          Caso{Modo::Lenta, "Nessuna risposta dal servizio entro 1 secondi"},
                          Caso{Modo::Enorme, "La risposta del servizio supera la dimensione massima ammessa (256 KB)"},
                          Caso{Modo::Fault, "Errore del servizio: credito esaurito"}}) {
        // Written again on each round because the failed lookup before it has removed the file.
        // Without it, the absence check below would prove nothing.
        QFile vecchio(file);
        ASSERT_TRUE(vecchio.open(QIODevice::WriteOnly));
        vecchio.write("vecchio");
        vecchio.close();
        servizio.rispondi(QStringLiteral("RintraccioImmobiliTrevul"), c.modo, QStringLiteral("credito esaurito"));
        EXPECT_FALSE(client.RintraccioImmobiliTrevul(QString(), CF, file)) << c.motivo;
        EXPECT_FALSE(QFile::exists(file)) << c.motivo << ": nothing of an earlier lookup or of this one stays";
        const QStringList m = messaggi();
        ASSERT_EQ(m.size(), 1) << c.motivo;
        EXPECT_TRUE(m[0].contains(QStringLiteral("RintraccioImmobili"))) << m[0].toStdString();
        EXPECT_TRUE(m[0].contains(QString::fromUtf8(c.motivo))) << m[0].toStdString();
    }

    // an answer that is not a document: the reader says so
    servizio.rispondi(QStringLiteral("RintraccioImmobiliTrevul"), QStringLiteral("<Risposta><Result>"));
    // Here the call itself succeeds and only the returned text is broken XML, so the message comes
    // from the document reader and not from the transport.
    EXPECT_FALSE(client.RintraccioImmobiliTrevul(QString(), CF, file));
    const QStringList m = messaggi();
    ASSERT_EQ(m.size(), 1);
    EXPECT_TRUE(m[0].contains(QStringLiteral("XMLLoadDocument"))) << m[0].toStdString();
}
