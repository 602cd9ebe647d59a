// Control-module updates: the agency's line syntax, versions, local names, and an
// update served by an HTTP server on loopback, on both engines, including downloads
// that fail half-way or bring an error page; the row's progress and a stop; the window
// with its detail panels (saved as a picture with DZ_FOTO_CARTELLA).

#include "GiroTelematicoSupport.h"

#include "database/engine/LibDBApi.h"
#include "frame/LibGlobals.h"
#include "frame/LibInternet.h"
#include "frame/LibMessaggi.h"
#include "telematic/AggiornamentoControlli.h"
#include "telematic/ControlloTelematico.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

namespace {

// Serves fixed bodies by path; "tronca" announces the whole body and closes after ten bytes.
class ServerProva : public QTcpServer {
public:
    // Connects the signals before listening. The server lives on the test's own thread, so it
    // answers only while that thread processes events, as the code under test must do while it
    // waits for a download.
    ServerProva()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] { rispondi(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        // No port is given, so the system picks a free one and test processes side by side do not
        // collide; url() reads it back from serverPort().
        listen(QHostAddress::LocalHost);
    }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:") + QString::number(serverPort()) + path;
    }
    QHash<QString, QByteArray> corpi;
    QStringList tronca;
    // Every path asked for, the ones answered with 404 included, in order of arrival: an empty
    // list proves that no request reached the server.
    QStringList richieste;

private:
    // Answers one request per connection, since the reply closes it. A request may come in several
    // pieces: they are gathered per socket until the blank line that ends the headers.
    void rispondi(QTcpSocket* s)
    {
        m_ricevuto[s] += s->readAll();
        if (!m_ricevuto[s].contains("\r\n\r\n"))
            return;
        // Takes the path out of the request line: "GET /ae/indice.json HTTP/1.1" splits at the
        // spaces and field 1 is "/ae/indice.json". take() also drops the gathered bytes, and
        // value() gives an empty text instead of failing on a malformed line.
        const QList<QByteArray> prima = m_ricevuto.take(s).split('\n').value(0).trimmed().split(' ');
        const QString path = QString::fromLatin1(prima.value(1));
        richieste << path;
        if (!corpi.contains(path)) {
            s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            s->disconnectFromHost();
            return;
        }
        const QByteArray corpo = corpi.value(path);
        // Content-Length is the size of the whole body even for a path in tronca: the ten bytes
        // sent below then fall short of it, which is how a client can tell a cut download.
        s->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\nContent-Length: "
                 + QByteArray::number(corpo.size()) + "\r\n\r\n");
        s->write(tronca.contains(path) ? corpo.left(10) : corpo);
        s->disconnectFromHost();
    }
    QHash<QTcpSocket*, QByteArray> m_ricevuto;
};

QByteArray Leggi(const QString& nome)
{
    QFile f(nome);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class AggiornamentoControlli : public GiroTelematicoTest {
protected:
    void SetUp() override
    {
        GiroTelematicoTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // looked for here before its results are used.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(server.isListening());
        PrgConf.UpgradeInfo.UrlFileIni = server.url(QStringLiteral("/aggiornamenti/versione.ini"));
        pubblica(QStringLiteral("10"), QStringLiteral("/jar/ctrl770v10.jar"));
    }
    // The management file, the controls file and the index publishing one version.
    void pubblica(const QString& versione, const QString& pathJar)
    {
        // Start of the chain the update follows: this file links to the two lists, and its
        // exclusion section takes out F24A0, so of the two controls in controlli.json just 77025
        // is left.
        server.corpi[QStringLiteral("/uptxt/GestioneControlliTelematici.txt")] =
            ("[Globale]\r\nLinkControlli=" + server.url(QStringLiteral("/ae/controlli.json")) + "\r\nLinkIndice="
             + server.url(QStringLiteral("/ae/indice.json")) + "\r\n[ControlliDaEscludere]\r\nF24A0=1\r\n")
                .toUtf8();
        server.corpi[QStringLiteral("/ae/controlli.json")] =
            ("{\"CodiceFornitura\":\"77025\",\"Descrizione\":\"Modello 770/2025\",\"Link\":\"" + server.url(pathJar)
             + "\",\"MainControllo\":\"prova.controllo.Controllo770\",\"MainDiagnostico\":\"prova.controllo.Visualizza770\"}\r\n"
               "{\"CodiceFornitura\":\"F24A0\",\"Descrizione\":\"F24\",\"Link\":\""
             + server.url(QStringLiteral("/jar/f24.jar")) + "\"}\r\n")
                .toUtf8();
        // The index carries the version that decides an update, and dates written day first, here
        // without leading zeros and with a dot in the time.
        server.corpi[QStringLiteral("/ae/indice.json")] =
            ("{\"CodiceFornitura\":\"77025\",\"DataPubblicazione\":\"3/2/2025\",\"OraPubblicazione\":\"10.30\",\"Link\":\""
             + server.url(pathJar) + "\",\"Versione\":\"" + versione + "\",\"DataVersione\":\"01/02/2025\"}\r\n")
                .toUtf8();
        // The same compiled archive whatever the version: only its published name changes.
        // Publishing again also replaces a body that a test has spoilt.
        server.corpi[pathJar] = Leggi(ModuloProvaCompilato() + QStringLiteral("ctrl770.jar"));
    }
    // Reads one column of the 77025 row straight from the database, not through the object under
    // test. The name goes into the SQL text as it is, so pass column names written in the test.
    QString colonna(const char* nome)
    {
        return valore(TIstruzioneSQL(QStringLiteral("select ") + QString::fromLatin1(nome)
                                         + QStringLiteral(" from tel_controlli where key1 = '77025'"),
                                     {}))
            .toString();
    }
    QString fornituraProva()
    {
        const QString path = PrgConf.Dirs.TelematiciTemp + QStringLiteral("0102_0001_770.tel");
        // QFile::copy() does not overwrite, and one test asks for this file more than once.
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(testsupport::FixturesDir() + QStringLiteral("/telematico/fornitura-prova.tel"), path));
        return path;
    }
    ServerProva server;
};
DZ_DB_TEST_SUITE(AggiornamentoControlli);

} // namespace

TEST(RigheControlli, LetturaDelleRigheDellAgenzia)
{
    TRecordControllo c;
    // The key in lower case is read like the others, and the bare address that follows Link,
    // without key or quotes, becomes the second archive.
    ASSERT_TRUE(LeggiRecordControllo(
        QStringLiteral("{\"codicefornitura\":\"77025\", \"Descrizione\":\"Modello 770\", \"Link\":\"https://ae.example/a/ctrl.jar\","
                       "https://ae.example/b/supp2.jar, \"MainControllo\":\"x.Controllo\"}"),
        c));
    EXPECT_EQ(c.CodiceFornitura, QStringLiteral("77025"));
    EXPECT_EQ(c.Link1, QStringLiteral("https://ae.example/a/ctrl.jar"));
    EXPECT_EQ(c.Link2, QStringLiteral("https://ae.example/b/supp2.jar"));
    EXPECT_EQ(c.NomeFileJar2, QStringLiteral("supp2.jar"));
    EXPECT_EQ(c.MainControllo, QStringLiteral("x.Controllo"));
    EXPECT_FALSE(LeggiRecordControllo(QStringLiteral("{\"CodiceFornitura\":\"77025\",\"Link\":\"http://x/a.jar\"}"), c));

    TRecordIndice i;
    ASSERT_TRUE(LeggiRecordIndice(QStringLiteral("{\"CodiceFornitura\":\"77025\",\"DataPubblicazione\":\"3/2/2025\","
                                                 "\"OraPubblicazione\":\"10.30\",\"Link\":\"http://x/a.jar\"}"),
                                  i));
    EXPECT_EQ(i.DataPubblicazione, QStringLiteral("20250203"));
    EXPECT_EQ(i.OraPubblicazione, QStringLiteral("1030"));

    // Spaces round the braces are allowed, but one line without them refuses the whole file, as
    // when an HTML page comes in its place.
    EXPECT_TRUE(VerificaRigheFile({QStringLiteral("{a}"), QStringLiteral(" {b} ")}));
    EXPECT_FALSE(VerificaRigheFile({QStringLiteral("{a}"), QStringLiteral("<html>")}));

    // Versions compare as numbers, part by part: as texts "10" would come before "9" and "1.10"
    // before "1.9". A missing part counts as zero, so "2.0" equals "2".
    EXPECT_GT(ConfrontaVersioneControllo(QStringLiteral("10"), QStringLiteral("9")), 0);
    EXPECT_GT(ConfrontaVersioneControllo(QStringLiteral("1.10"), QStringLiteral("1.9")), 0);
    EXPECT_EQ(ConfrontaVersioneControllo(QStringLiteral("2.0"), QStringLiteral("2")), 0);
    EXPECT_LT(ConfrontaVersioneControllo(QStringLiteral("9"), QStringLiteral("10")), 0);

    // The result names a file on disk, so it must not lead out of its folder. Query and fragment
    // go; %2F is decoded before the last part is taken, so "..%2F..%2Fetc%2Fpasswd" gives
    // "passwd"; a leading dot is dropped; spaces and ";" turn into "_". An address ending in "/"
    // gives an empty name.
    const struct {
        const char* url;
        const char* nome;
    } nomi[] = {
        {"https://ae.example/a/ctrl770.jar", "ctrl770.jar"},
        {"https://ae.example/a/ctrl770.jar?x=1#y", "ctrl770.jar"},
        {"https://ae.example/a/..%2F..%2Fetc%2Fpasswd", "passwd"},
        {"https://ae.example/a/.nascosto.jar", "nascosto.jar"},
        {"https://ae.example/a/nome con spazi;rm.jar", "nome_con_spazi_rm.jar"},
        {"https://ae.example/", ""},
    };
    for (const auto& n : nomi)
        EXPECT_EQ(NomeFileLocaleDaUrl(QString::fromUtf8(n.url)), QString::fromUtf8(n.nome)) << n.url;
}

TEST_P(AggiornamentoControlli, NuovaVersioneInstallataLaVecchiaResisteAiDownloadFalliti)
{
    // Version 9 is the state that each failed pass below must find again: the archive, the
    // database row and a control that runs.
    installaModuloProva(QStringLiteral("ctrl770v9.jar"));
    const QString cartella = PrgConf.Dirs.ControlliTelematici;

    // a download cut half-way, then one that brings an error page: the old module stays
    for (const char* guasto : {"tronca", "pagina"}) {
        SCOPED_TRACE(guasto);
        if (QByteArray(guasto) == "tronca")
            server.tronca = {QStringLiteral("/jar/ctrl770v10.jar")};
        else {
            // Without this the page would be cut to ten bytes too, and the pass would test the
            // length again rather than the content.
            server.tronca.clear();
            server.corpi[QStringLiteral("/jar/ctrl770v10.jar")] = "<html>non trovato</html>";
        }
        TAggiornamentoControlli a;
        ASSERT_TRUE(a.LoadInfo());
        ASSERT_EQ(a.Voci.size(), 1) << "the excluded supply code is not listed";
        EXPECT_TRUE(a.Voci[0].DaAggiornare) << "version 10 is newer than 9";
        QStringList chiesti;
        a.AggiornaControlliTelematici([&chiesti](const QString& url) {
            chiesti << url;
            return true;
        });
        EXPECT_TRUE(a.Voci[0].Stato.startsWith(QStringLiteral("Download non disponibile: riprovare più tardi ctrl770v10.jar")))
            << a.Voci[0].Stato.toStdString();
        // A failed download changes neither disk nor database: no v10 archive, no *.scarico file
        // left behind, and the row still names the version 9 archive.
        EXPECT_TRUE(QFile::exists(cartella + QStringLiteral("ctrl770v9.jar")));
        EXPECT_FALSE(QFile::exists(cartella + QStringLiteral("ctrl770v10.jar")));
        EXPECT_EQ(QDir(cartella).entryList({QStringLiteral("*.scarico")}, QDir::Files), QStringList());
        EXPECT_EQ(colonna("nomejar"), QStringLiteral("ctrl770v9.jar"));
        EXPECT_EQ(colonna("versione"), QStringLiteral("9"));
        EXPECT_EQ(EseguiControlloTelematico(fornituraProva(), QStringLiteral("77025")), 1) << "the old module still runs";
    }

    // the whole archive arrives: it replaces the old one, the support archive stays
    pubblica(QStringLiteral("10"), QStringLiteral("/jar/ctrl770v10.jar"));
    // pubblica() has put the real archive back in place of the error page, and tronca was emptied
    // in the second pass, so this download is whole.
    TAggiornamentoControlli a;
    ASSERT_TRUE(a.LoadInfo());
    ASSERT_TRUE(a.AggiornaControlliTelematici());
    EXPECT_EQ(a.Voci[0].Stato, QStringLiteral("Download completato ctrl770v10.jar"));
    EXPECT_FALSE(QFile::exists(cartella + QStringLiteral("ctrl770v9.jar")));
    EXPECT_TRUE(QFile::exists(cartella + QStringLiteral("ctrl770v10.jar")));
    EXPECT_TRUE(QFile::exists(cartella + QStringLiteral("SuppTelem.jar")));
    EXPECT_EQ(colonna("nomejar"), QStringLiteral("ctrl770v10.jar"));
    EXPECT_EQ(colonna("versione"), QStringLiteral("10"));
    // Date and time of publication joined: "3/2/2025" and "10.30" give 202502031030.
    EXPECT_EQ(colonna("datapubblica"), QStringLiteral("202502031030"));
    EXPECT_EQ(colonna("dataversione"), QStringLiteral("20250201"));
    ASSERT_TRUE(a.LoadInfo());
    EXPECT_FALSE(a.Voci[0].DaAggiornare) << "up to date, sizes included";
    EXPECT_EQ(EseguiControlloTelematico(fornituraProva(), QStringLiteral("77025")), 1);

    // downloading them all again never deletes the support archive
    a.ResetControlliTelematici();
    EXPECT_TRUE(QFile::exists(cartella + QStringLiteral("SuppTelem.jar")));
    EXPECT_FALSE(QFile::exists(cartella + QStringLiteral("ctrl770v10.jar")));
    // After the reset the row is due again although the published version has not changed.
    ASSERT_TRUE(a.LoadInfo());
    EXPECT_TRUE(a.Voci[0].DaAggiornare);
}

// The agency's list of controls is read within its bound: a longer one is refused with
// the reason, nothing of it kept.
TEST_P(AggiornamentoControlli, ElencoControlliOltreIlLimiteRifiutato)
{
    // The limits outlive the test. The destructor puts them back even when an ASSERT leaves early,
    // so later tests do not inherit the 4 KB.
    struct Ripristina {
        ~Ripristina() { ResetLimitiRete(); }
    } ripristina;
    LimitiRete().ElencoControlli = 4096;
    // 8192 spaces push the body past the 4096 byte limit whatever the list's own length, and leave
    // its records as they were, so size alone is the reason for the refusal.
    server.corpi[QStringLiteral("/ae/controlli.json")] += QByteArray(8192, ' ');
    TAggiornamentoControlli a;
    EXPECT_FALSE(a.LoadInfo());
    EXPECT_TRUE(a.RigheControlli.isEmpty());
    const QStringList visti = messaggi();
    ASSERT_FALSE(visti.isEmpty());
    EXPECT_TRUE(visti.last().contains(QStringLiteral("la risposta supera la dimensione massima ammessa (4 KB)")))
        << visti.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(QDir(PrgConf.Dirs.ControlliTelematici).entryList({QStringLiteral("controlli*")}, QDir::Files),
              QStringList());
}

TEST_P(AggiornamentoControlli, ControlloAllAvvio)
{
    installaModuloProva(QStringLiteral("ctrl770v10.jar"));
    // Makes the row match what SetUp() published, version and both dates, so that the check finds
    // nothing newer.
    esegui(TIstruzioneSQL(QStringLiteral("update tel_controlli set versione = '10', datapubblica = '202502031030', "
                                         "dataversione = '20250201'"),
                          {}));
    // up to date: no question
    CheckAggiornamentoControlliTelematici();
    EXPECT_EQ(ui->count(QStringLiteral("question")), 0);
    // Shows that the check did read the index: without this, zero questions could also mean that
    // it never ran.
    EXPECT_TRUE(server.richieste.contains(QStringLiteral("/ae/indice.json")));

    // a newer version offers the update; No leaves everything as it was
    pubblica(QStringLiteral("11"), QStringLiteral("/jar/ctrl770v11.jar"));
    // The answer is queued before the call that asks the question, since nothing can step in while
    // it runs.
    ui->questionAnswers.push_back(MR_NO);
    CheckAggiornamentoControlliTelematici();
    ASSERT_NE(ui->last(QStringLiteral("question")), nullptr);
    EXPECT_TRUE(ui->last(QStringLiteral("question"))->text.startsWith(QStringLiteral("Attenzione: controlli telematici da aggiornare.")));
    EXPECT_EQ(ui->count(QStringLiteral("dialog")), 0);

    // without a telematic supply code nothing is asked of the server
    server.richieste.clear();
    PrgConf.AppInfo.SiglaTel.clear();
    CheckAggiornamentoControlliTelematici();
    EXPECT_TRUE(server.richieste.isEmpty());
}

TEST(DettaglioControlli, DateEOreDelDettaglio)
{
    for (const auto& [data, video] : {std::pair{"20250203", "03/02/2025"}, std::pair{"", ""}})
        EXPECT_EQ(DataControlloVideo(QString::fromLatin1(data)), QString::fromLatin1(video)) << data;
    // Four digits are hours and minutes, six have the seconds too; a text of another length, like
    // "9", is shown as it is.
    for (const auto& [ora, video] : {std::pair{"1030", "10:30"}, std::pair{"103015", "10:30:15"}, std::pair{"9", "9"},
                                     std::pair{"", ""}})
        EXPECT_EQ(OraControlloVideo(QString::fromLatin1(ora)), QString::fromLatin1(video)) << ora;
}

TEST_P(AggiornamentoControlli, ProgressoPerRigaEInterruzione)
{
    installaModuloProva(QStringLiteral("ctrl770v9.jar"));
    const QString cartella = PrgConf.Dirs.ControlliTelematici;
    // an archive large enough to arrive in many pieces
    QByteArray grande = Leggi(ModuloProvaCompilato() + QStringLiteral("ctrl770.jar"));
    grande += QByteArray(600 * 1024, '\0');
    server.corpi[QStringLiteral("/jar/ctrl770v10.jar")] = grande;

    // the operator stops the update as soon as the first percentage shows
    {
        TAggiornamentoControlli a;
        ASSERT_TRUE(a.LoadInfo());
        // VoceCambiata is called from inside the download with the index of the row that changed,
        // so setting StopRichiesto here stops it while bytes are still on their way.
        a.VoceCambiata = [&a](int k) {
            if (a.Voci[k].Stato.contains(QLatin1Char('%')))
                a.StopRichiesto = true;
        };
        EXPECT_FALSE(a.AggiornaControlliTelematici());
        EXPECT_EQ(a.Voci[0].Stato, QStringLiteral("Download file: \"ctrl770v10.jar\" Interrotto"));
        // The row stays due and both flags are lowered again, so no trace of the stop is left to
        // cut short a later update.
        EXPECT_TRUE(a.Voci[0].DaAggiornare);
        EXPECT_FALSE(a.InCorso);
        EXPECT_FALSE(a.StopRichiesto);
        EXPECT_TRUE(QFile::exists(cartella + QStringLiteral("ctrl770v9.jar")));
        EXPECT_EQ(QDir(cartella).entryList({QStringLiteral("*.scarico")}, QDir::Files), QStringList());
        EXPECT_EQ(colonna("versione"), QStringLiteral("9"));
    }

    // left to run: the row shows every new percentage with the sizes, then the result
    TAggiornamentoControlli a;
    ASSERT_TRUE(a.LoadInfo());
    QStringList stati;
    QList<int> righe;
    int eventi = 0;
    a.VoceCambiata = [&](int k) { stati << a.Voci[k].Stato; };
    a.VoceCorrente = [&](int k) { righe << k; };
    a.ElaboraEventi = [&eventi] { ++eventi; };
    ASSERT_TRUE(a.AggiornaControlliTelematici());
    EXPECT_TRUE(righe.contains(0));
    EXPECT_GE(eventi, 2) << "once per row, and while a long download runs";
    ASSERT_GE(stati.size(), 4) << stati.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(stati.last(), QStringLiteral("Download completato ctrl770v10.jar"));
    // Picks out the progress texts and captures their percentage; other states, like the final
    // one, do not match and are skipped below. The amount received may still be in bytes at the
    // start, while the total is in KB.
    const QRegularExpression forma(
        QStringLiteral("^Download file: \"ctrl770v10\\.jar\" (\\d+)% - Dimensione: (\\S+ KB) - Ricevuti: (\\S+ (KB|bytes))$"));
    // Starts below zero so that a first 0% also counts as growth.
    int precedente = -1;
    int mostrate = 0;
    for (const QString& s : stati) {
        const QRegularExpressionMatch m = forma.match(s);
        if (!m.hasMatch())
            continue;
        ++mostrate;
        const int p = m.captured(1).toInt();
        EXPECT_GT(p, precedente) << "a percentage is shown only when it grows: " << s.toStdString();
        precedente = p;
    }
    // Needed because the loop above would pass on a list without a single percentage.
    EXPECT_GT(mostrate, 2);
    EXPECT_EQ(precedente, 100);
    EXPECT_EQ(colonna("versione"), QStringLiteral("10"));
}

TEST_P(AggiornamentoControlli, FinestraConDettaglioLocaleEDisponibile)
{
    installaModuloProva(QStringLiteral("ctrl770v9.jar"));
    // Reads the seven boxes of one panel, found by object name. The order of the names fixes the
    // positions used at the end: 3 is the archive, 4 the publication date, 5 the version. A
    // missing panel gives an empty list and a missing box an empty text, so the test fails without
    // crashing.
    auto testi = [](QDialog& d, const char* pannello) {
        QStringList r;
        auto* g = d.findChild<QGroupBox*>(QString::fromLatin1(pannello));
        EXPECT_NE(g, nullptr) << pannello;
        if (!g)
            return r;
        for (const char* c : {"Descrizione:", "Classe di controllo:", "Classe:", "Nome file Jar:", "Data pubb.:",
                              "Versione:", "Data ver."}) {
            auto* e = g->findChild<QLineEdit*>(QString::fromLatin1(c));
            EXPECT_TRUE(e && e->isReadOnly()) << c;
            r << (e ? e->text() : QString());
        }
        return r;
    };
    QStringList locale, disponibile, localeDopo, riga, rigaDopo;
    QString stato;
    bool apertaDurante = false;
    // The script plays the operator inside the dialog, and its return value stands for the
    // dialog's result. It uses EXPECT because the bare return of an ASSERT does not fit a lambda
    // that returns int.
    ui->dialogScripts.push_back([&](QDialog& d) {
        d.show();
        auto* lista = d.findChild<QTreeWidget*>(QStringLiteral("Elenco controlli telematici"));
        EXPECT_NE(lista, nullptr);
        if (!lista)
            return int(QDialog::Rejected);
        // The list may fill after the window shows, so events are run until a row appears, for at
        // most 20 seconds.
        EXPECT_TRUE(QTest::qWaitFor([lista] { return lista->topLevelItemCount() > 0; }, 20000));
        if (lista->topLevelItemCount() == 0)
            return int(QDialog::Rejected);
        for (int c = 0; c < 4; ++c)
            riga << lista->topLevelItem(0)->text(c);
        locale = testi(d, "Locale");
        disponibile = testi(d, "Dsiponibile");
        if (auto* s = d.findChild<QLabel*>(QStringLiteral("Stato")))
            stato = s->text();
        for (const char* barra : {"Aggiornamenti", "Altro"})
            EXPECT_NE(d.findChild<QGroupBox*>(QString::fromLatin1(barra)), nullptr) << barra;
        FotoFinestra(d, "aggiornamento-controlli.png");
        // closing while the update runs is refused: the update still writes to the window
        QTimer::singleShot(0, &d, [&d, &apertaDurante] {
            d.reject();
            apertaDurante = d.isVisible();
        });
        // click() returns only when the update is over. The timer queued above fires in between,
        // when the update lets events through, so its reject() falls in the middle of the work.
        d.findChild<QPushButton*>(QStringLiteral("Aggiorna"))->click();
        for (int c = 0; c < 4; ++c)
            rigaDopo << lista->topLevelItem(0)->text(c);
        localeDopo = testi(d, "Locale");
        EXPECT_EQ(d.findChild<QPushButton*>(QStringLiteral("Aggiorna"))->text(), QStringLiteral("Aggiorna"));
        return int(QDialog::Accepted);
    });
    OpenAggiornamentoControlliTelematiciForm();
    ASSERT_EQ(ui->count(QStringLiteral("dialog")), 1) << messaggi().join(QLatin1Char('\n')).toStdString();
    // Code, description, due or not, state: after the update the "Si" of the third column is gone
    // and the fourth holds the result.
    EXPECT_EQ(riga, (QStringList{QStringLiteral("77025"), QStringLiteral("Modello 770/2025"), QStringLiteral("Si"), QString()}));
    EXPECT_EQ(stato, QStringLiteral("Totale controlli: 1"));
    // The local panel shows what the test module was installed with, the other one what pubblica()
    // served: "20250203" and "1030" appear as "03/02/2025 10:30".
    EXPECT_EQ(locale, (QStringList{QStringLiteral("Modello 770/2025"), QStringLiteral("prova.controllo.Controllo770"),
                                   QStringLiteral("prova.controllo.Visualizza770"), QStringLiteral("ctrl770v9.jar"),
                                   QStringLiteral("15/01/2025 09:00"), QStringLiteral("9"), QStringLiteral("15/01/2025")}));
    EXPECT_EQ(disponibile, (QStringList{QStringLiteral("Modello 770/2025"), QStringLiteral("prova.controllo.Controllo770"),
                                        QStringLiteral("prova.controllo.Visualizza770"), QStringLiteral("ctrl770v10.jar"),
                                        QStringLiteral("03/02/2025 10:30"), QStringLiteral("10"), QStringLiteral("01/02/2025")}));
    EXPECT_EQ(rigaDopo, (QStringList{QStringLiteral("77025"), QStringLiteral("Modello 770/2025"), QString(),
                                     QStringLiteral("Download completato ctrl770v10.jar")}));
    EXPECT_EQ(localeDopo.value(3), QStringLiteral("ctrl770v10.jar"));
    EXPECT_EQ(localeDopo.value(4), QStringLiteral("03/02/2025 10:30"));
    EXPECT_EQ(localeDopo.value(5), QStringLiteral("10"));
    // The window was still visible after reject(), and the operator was told why by the message
    // looked for next.
    EXPECT_TRUE(apertaDurante);
    EXPECT_TRUE(std::any_of(ui->shown.begin(), ui->shown.end(), [](const auto& s) {
        return s.text == QLatin1String("Attendere completamento operazioni");
    }));
    ASSERT_NE(ui->last(QStringLiteral("message")), nullptr);
    EXPECT_EQ(ui->last(QStringLiteral("message"))->text, QStringLiteral("Aggiornamento controlli telematici completato"));
}
