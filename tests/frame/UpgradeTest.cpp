// The program's own update: description, question, download, installer after exit.

#include "AvvioTest.h"
#include "TestHttpServer.h"
#include "frame/LibInternet.h"
#include "frame/LibMessaggi.h"
#include "frame/LibProcessi.h"
#include "frame/LibUpgrade.h"
#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFile>

namespace {

// Runs the update check against a local server and a scripted interface. A test describes an offer
// with offri, calls CheckUpgrade, lets an open download window finish with attendiChiusura, then
// judges the result from the messages shown, the files under the temporary folder and
// PrgConf.LastCommandBeforeExit, which holds the command to run after exit.
class Upgrade : public ::testing::Test {
protected:
    // The globals are reset before PrgConf is filled, so the paths and addresses set here survive.
    // Build 2025.1.0.9 plays the installed version against which the offers are compared.
    void SetUp() override
    {
        ResetFrameGlobals();
        ResetFrameHooks();
        InterfacciaAttiva = true;
        ASSERT_TRUE(dir.isValid());
        // The closing slash matters: destinazione() appends the file name directly to this string.
        PrgConf.Dirs.Aggiornamenti = dir.path() + QStringLiteral("/Aggiornamenti/");
        QDir().mkpath(PrgConf.Dirs.Aggiornamenti);
        PrgConf.UpgradeInfo.Build = QStringLiteral("2025.1.0.9");
        PrgConf.UpgradeInfo.UrlFileIni = server.url(QStringLiteral("/qrt.ini"));
        PrgConf.AppInfo.Titolo = QStringLiteral("Dazaderuvuved 770 - 2025");
    }
    // A test's main window is a local of its body and is already destroyed when this runs, so the
    // global pointer is cleared before the resets can meet it.
    void TearDown() override
    {
        FinestraPrincipale = nullptr;
        ResetFrameHooks();
        ResetFrameGlobals();
    }
    // The description offers the version; the server holds an installer that carries it.
    void offri(const QString& versione, const QString& url = QStringLiteral("/setup.bin"),
               const QString& nomeFile = QStringLiteral("setup-770.bin"))
    {
        const QString ini = QStringLiteral("[Globale]\r\nVersione=%1\r\nMessaggio=Nuova versione del programma\r\n"
                                           "FileName=%3\r\nUrl1=%2\r\n")
                                .arg(versione, server.url(url).mid(7), nomeFile); // without "http://": it is put back
        server.imposta("/qrt.ini", {200, ini.toUtf8(), true});
        installatore = installatoreDi(versione);
        // The right installer is put at /setup.bin whatever address the description gives. A test
        // that wants another file there must call imposta after offri, or this line overwrites it.
        server.imposta("/setup.bin", {200, installatore, true});
    }
    // Builds a script whose second line is the version marker followed by the version, closed by
    // the newline of the first repeated piece. The 2000 repetitions of 15 bytes add 30000 bytes,
    // so the file is not trivially small.
    static QByteArray installatoreDi(const QString& versione)
    {
        return QByteArray("#!/bin/sh\n# " MARCA_VERSIONE_FILE) + versione.toLatin1()
               + QByteArray("\necho installa\n").repeated(2000);
    }
    // Keeps only the entries of kind "message", in the order shown; questions sit in the same list
    // under another kind. The list grows over the whole test, so a test with several cases clears
    // ui->shown before each one.
    QStringList messaggi()
    {
        QStringList r;
        for (const auto& s : ui->shown)
            if (s.what == QLatin1String("message"))
                r << s.text;
        return r;
    }
    QString destinazione() const { return PrgConf.Dirs.Aggiornamenti + QStringLiteral("setup-770.bin"); }
    // The download window lives by its events: run them until it has closed.
    void attendiChiusura()
    {
        // Reaching the limit ends the wait without failing the test, so a caller that depends on
        // the closing must check AggiornFormAttivo() afterwards. With no window open the loop ends
        // at once, which lets the splash cases call this too.
        const QDeadlineTimer limite(240000);
        while (AggiornFormAttivo() && !limite.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // Objects released with deleteLater may outlive processEvents when no event loop is
        // running, so their deletion is forced here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The bytes offered by the last call of offri, compared with the file found on disk. Replacing
    // /setup.bin on the server does not change them.
    QByteArray installatore;
    testsupport::ScriptedUi ui;
    TestHttpServer server;
    QTemporaryDir dir;
};

} // namespace

TEST(ConfrontoVersioni, PartsCompareAsNumbers)
{
    const struct {
        const char* a;
        const char* b;
        int atteso;
    } casi[] = {{"2025.1.0.10", "2025.1.0.9", 1}, {"2025.1.0.9", "2025.1.0.9", 0}, {"1.2", "1.2.0.0", 0},
                {"1.0.0.0", "2.0.0.0", -1},       {"x.1.0.0", "0.1.0.0", 0},       {" 3 .0.0.0", "3.0.0.0", 0}};
    for (const auto& c : casi)
        EXPECT_EQ(ConfrontaVersioneBuild(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.atteso) << c.a << " " << c.b;
}

// Unlike the program's version, the table version is compared as plain text: "10" is not newer
// than "9" because '1' sorts before '9', and for the same reason "9" is newer than "10".
TEST_F(Upgrade, TableVersionsCompareAsText)
{
    PrgConf.UpgradeInfo.UrlFileTab = QStringLiteral("http://127.0.0.1/tab.ini");
    QString installata;
    // The hook captures the variable by reference, so each later assignment changes the installed
    // version seen by the next check.
    FrameHooks().VersioneFileTabella = [&](const QString&) { return installata; };
    const auto descrizione = [](const char* v) {
        return QStringLiteral("[Globale]\r\nVersione=%1\r\nFileNameCheckVersion=qrt-2025.INF\r\n").arg(QString::fromUtf8(v));
    };
    IniFile ini;
    installata = QStringLiteral("9");
    EXPECT_FALSE(CheckAggiornamentoTabelle(ini, descrizione("10")));
    installata = QStringLiteral("10");
    EXPECT_TRUE(CheckAggiornamentoTabelle(ini, descrizione("9")));
    // An empty installed version sorts before any text, so even "1" counts as newer.
    installata.clear();
    EXPECT_TRUE(CheckAggiornamentoTabelle(ini, descrizione("1")));
    // The installed version is still empty here, so the refusal comes from the missing
    // FileNameCheckVersion and not from the comparison.
    EXPECT_FALSE(CheckAggiornamentoTabelle(ini, QStringLiteral("[Globale]\r\nVersione=2\r\n")));
    // Without a table address the answer is no, even for a description that would otherwise pass.
    PrgConf.UpgradeInfo.UrlFileTab.clear();
    EXPECT_FALSE(CheckAggiornamentoTabelle(ini, descrizione("2")));
}

// The offered version equals the installed one: two messages must come in this order, with nothing
// downloaded and nothing left to run.
TEST_F(Upgrade, NothingNewerIsSaidTwice)
{
    offri(QStringLiteral("2025.1.0.9"));
    CheckUpgrade();
    EXPECT_EQ(messaggi(), (QStringList{QStringLiteral("Nessun aggiornamento del programma disponibile"),
                                       QStringLiteral("In questo momento non sono disponibili aggiornamenti.")}));
    EXPECT_TRUE(PrgConf.LastCommandBeforeExit.isEmpty());
    EXPECT_FALSE(QFile::exists(destinazione()));

    // A description removed from the server: one line in the log, no window.
    PrgConf.UpgradeInfo.UrlFileIni = server.url(QStringLiteral("/manca.ini"));
    // The two messages of the first check would make the emptiness test below fail.
    ui->shown.clear();
    CheckUpgrade();
    EXPECT_TRUE(ui->shown.empty());
    // The log is not cleared between the checks, so a size of one also proves that the first check
    // logged nothing. It is an ASSERT because the next line reads element 0.
    ASSERT_EQ(ui->logLines.size(), 1);
    EXPECT_TRUE(ui->logLines[0].startsWith(QStringLiteral("Impossibile raggiungere il sito per effettuare l'aggiornamento.")));
}

TEST_F(Upgrade, DuringStartUpTheInstallerIsDownloadedThroughTheSplash)
{
    offri(QStringLiteral("2025.1.0.10"));
    // One refusal is queued and the first check uses it up; the second finds no scripted answer
    // and takes the default.
    ui->questionAnswers.push_back(MR_NO);
    CheckUpgrade();
    EXPECT_FALSE(QFile::exists(destinazione()));

    CheckUpgrade(); // "Si" is the default answer
    QFile f(destinazione());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << messaggi().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(f.readAll(), installatore);
    // The file is launched by its path alone after exit, so its owner needs the execute
    // permission.
    EXPECT_TRUE(f.permissions() & QFileDevice::ExeOwner);
    EXPECT_EQ(PrgConf.LastCommandBeforeExit, destinazione());
    const auto* domanda = ui->last(QStringLiteral("question"));
    ASSERT_NE(domanda, nullptr);
    EXPECT_TRUE(domanda->text.contains(QStringLiteral("Versione: 2025.1.0.10")));
    EXPECT_TRUE(messaggi().last().contains(QStringLiteral("Download del file: setup-770.bin completato.")));
}

// With a main window set, CheckUpgrade returns while the download is still going on in its own
// window; the file and the exit command can be checked only after the window has closed.
TEST_F(Upgrade, DownloadWindowLeavesTheInstallerOrNothing)
{
    avvio::FinestraProva principale;
    FinestraPrincipale = &principale;

    offri(QStringLiteral("2025.2.0.0"));
    CheckUpgrade();
    ASSERT_NE(AggiornFormAttivo(), nullptr);
    attendiChiusura();
    ASSERT_EQ(AggiornFormAttivo(), nullptr);
    QFile f(destinazione());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), installatore);
    EXPECT_EQ(PrgConf.LastCommandBeforeExit, destinazione());
    EXPECT_TRUE(messaggi().last().contains(QStringLiteral("Download del file terminato.")));
    f.close();

    // A missing installer: the message, no partial file, nothing to run after exit.
    PrgConf.LastCommandBeforeExit.clear();
    // The good installer of the first part would otherwise still be there and break the check that
    // no file remains.
    QFile::remove(destinazione());
    offri(QStringLiteral("2025.2.0.0"), QStringLiteral("/manca.bin"));
    CheckUpgrade();
    attendiChiusura();
    EXPECT_EQ(messaggi().last(), QStringLiteral("Impossibile trovare al sito."));
    EXPECT_FALSE(QFile::exists(destinazione()));
    EXPECT_TRUE(PrgConf.LastCommandBeforeExit.isEmpty());
}

// The description's "FileName" names a file in the updates folder and nothing else: a
// path that leaves it is refused before anything is asked, downloaded or armed.
TEST_F(Upgrade, FileNameOutsideTheUpdatesFolderIsRefused)
{
    // Lists every file below the temporary folder, hidden ones included, and not just the updates
    // folder: a name such as ../fuori.sh would land one level up and still be found.
    const auto fileNellaProva = [&] {
        QStringList r;
        for (QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            r << it.next();
        return r;
    };
    // Parent steps, an absolute path, a subfolder, bare dots, backslashes, a drive prefix, an
    // empty name and a control character must all be refused, on whatever system the test runs.
    const char* nomi[] = {"../../x", "../fuori.sh", "/tmp/dz-upgrade-x", "sotto/x", "..", ".", "x\\..\\y",
                          "c:x", "", "a\tb"};
    avvio::FinestraProva principale;
    // The first round has no main window and goes through the splash, the second through the
    // download window.
    for (bool finestra : {false, true}) {
        FinestraPrincipale = finestra ? &principale : nullptr;
        for (const char* nome : nomi) {
            SCOPED_TRACE(std::string(nome) + (finestra ? " (window)" : " (splash)"));
            ui->shown.clear();
            offri(QStringLiteral("2025.2.0.0"), QStringLiteral("/setup.bin"), QString::fromUtf8(nome));
            CheckUpgrade();
            attendiChiusura();
            EXPECT_EQ(ui->count("question"), 0) << "nothing is offered";
            ASSERT_FALSE(messaggi().isEmpty());
            EXPECT_TRUE(messaggi().last().startsWith(QStringLiteral("Nome del file di aggiornamento non valido")));
            EXPECT_TRUE(PrgConf.LastCommandBeforeExit.isEmpty());
            EXPECT_TRUE(fileNellaProva().isEmpty()) << fileNellaProva().join(QLatin1Char(' ')).toStdString();
        }
    }
    // An absolute name would fall outside the temporary folder, where the scan above cannot see
    // it.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/dz-upgrade-x")));

    // the splash download checks the name it is given as well
    IniFile ini;
    ini.loadFromText(QStringLiteral("[Globale]\r\nVersione=2025.2.0.0\r\nFileName=../../x\r\nUrl1=%1\r\n")
                         .arg(server.url(QStringLiteral("/setup.bin"))));
    // The last refusal in the loop starts with the same words, so without clearing it the check
    // below could pass on the old message.
    ui->shown.clear();
    ScaricaAggiornamentoSenzaForm(ini);
    EXPECT_TRUE(messaggi().last().startsWith(QStringLiteral("Nome del file di aggiornamento non valido")));
    EXPECT_TRUE(fileNellaProva().isEmpty());
    EXPECT_TRUE(PrgConf.LastCommandBeforeExit.isEmpty());
}

// Only an installer that carries the offered version is left to run after exit: any
// other file is deleted and the operator told, on both roads.
TEST_F(Upgrade, DownloadedFileWithoutTheOfferedVersionIsNotRun)
{
    avvio::FinestraProva principale;
    // The first file has no version marker at all; the second is a well formed installer that
    // carries another version, so finding the marker is not enough.
    const QByteArray estranei[] = {QByteArray("#!/bin/sh\nrm -rf ~\n"), installatoreDi(QStringLiteral("2024.9.0.0"))};
    for (bool finestra : {false, true}) {
        FinestraPrincipale = finestra ? &principale : nullptr;
        for (const QByteArray& estraneo : estranei) {
            SCOPED_TRACE(finestra ? "window" : "splash");
            ui->shown.clear();
            offri(QStringLiteral("2025.2.0.0"));
            // Must follow offri, which has just put the matching installer at this path.
            server.imposta("/setup.bin", {200, estraneo, true});
            CheckUpgrade();
            attendiChiusura();
            ASSERT_FALSE(messaggi().isEmpty());
            EXPECT_TRUE(messaggi().last().startsWith(
                QStringLiteral("Il file scaricato non riporta la versione offerta: non verrà avviato.")))
                << messaggi().last().toStdString();
            EXPECT_TRUE(messaggi().last().contains(QStringLiteral("Versione offerta: 2025.2.0.0")));
            EXPECT_FALSE(QFile::exists(destinazione()));
            EXPECT_TRUE(PrgConf.LastCommandBeforeExit.isEmpty());
        }
    }
    // A file that cannot be read gives an empty version, which no offered version equals.
    EXPECT_EQ(GetInfoBuild(QStringLiteral("/nessun/file")), QString());
}

// An address without a scheme takes the one of the configured description address, or https when
// that has none either. An address with its own scheme stays as written, capitals included, even
// if it differs from the configured one.
TEST_F(Upgrade, AddressWithoutSchemeTakesTheConfiguredOne)
{
    const struct {
        const char* configurato;
        const char* url;
        const char* atteso;
    } casi[] = {
        {"https://agg.example/uptxt/set-qrt.txt", "agg.example/dwl/setup.bin", "https://agg.example/dwl/setup.bin"},
        {"http://127.0.0.1:8080/uptxt/set-qrt.txt", "127.0.0.1:8080/setup.bin", "http://127.0.0.1:8080/setup.bin"},
        {"agg.example/uptxt/set-qrt.txt", "agg.example/dwl/setup.bin", "https://agg.example/dwl/setup.bin"},
        {"agg.example/uptxt/set-qrt.txt", "agg.example/uptxt/set-qrt.txt", "https://agg.example/uptxt/set-qrt.txt"},
        {"https://agg.example/x", "http://altro.example/setup.bin", "http://altro.example/setup.bin"},
        {"http://agg.example/x", "HTTPS://altro.example/setup.bin", "HTTPS://altro.example/setup.bin"},
    };
    for (const auto& c : casi) {
        PrgConf.UpgradeInfo.UrlFileIni = QString::fromUtf8(c.configurato);
        // Both functions must agree on every row, the description's own address included.
        EXPECT_EQ(UrlDownload(QString::fromUtf8(c.url)), QString::fromUtf8(c.atteso)) << c.configurato << " " << c.url;
        EXPECT_EQ(CompletaUrlAggiornamenti(QString::fromUtf8(c.url)), QString::fromUtf8(c.atteso));
    }
}

// An installer that never ends, or stops coming, is given up with the reason; nothing
// is left in the updates folder and nothing runs after exit.
TEST_F(Upgrade, DownloadWindowGivesUpEndlessAndStalledInstallers)
{
    avvio::FinestraProva principale;
    FinestraPrincipale = &principale;
    // The limit is in bytes and appears as 256 KB in the message. Sixteen bodies of 16384 bytes
    // fill it exactly, so an endless sender is bound to pass it.
    LimitiRete().File = 256 * 1024;
    using F = TestHttpServer::Flusso;
    // An endless file ends on its size alone: a loaded machine may pause the sender
    // longer than a short stall window, so that window is out of its way.
    const struct {
        TestHttpServer::Risposta risposta;
        // One hour is far beyond the 240 seconds of attendiChiusura, so a stall can never be what
        // ends the endless cases. The 400 ms of the last case are reported as 1 second, since the
        // message speaks in whole seconds.
        int attesaMs;
        const char* motivo;
    } casi[] = {
        {{200, QByteArray(16384, 'x'), false, F::Infinito}, 3600000,
         "il file supera la dimensione massima ammessa (256 KB)"},
        {{200, QByteArray(16384, 'x'), false, F::Infinito, 3LL << 30}, 3600000,
         "il file supera la dimensione massima ammessa (256 KB)"},
        {{200, QByteArray(1000, 'x'), false, F::Fermo}, 400, "nessun dato ricevuto dal sito per 1 secondi"},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.motivo);
        LimitiRete().AttesaMs = c.attesaMs;
        ui->shown.clear();
        offri(QStringLiteral("2025.2.0.0"));
        server.imposta("/setup.bin", c.risposta);
        CheckUpgrade();
        attendiChiusura();
        // The wait may have run out with the window still open; going on would then check a
        // download still in progress.
        ASSERT_EQ(AggiornFormAttivo(), nullptr);
        ASSERT_FALSE(messaggi().isEmpty());
        EXPECT_EQ(messaggi().last(), QStringLiteral("Download interrotto: ") + QString::fromUtf8(c.motivo));
        // Hidden files are listed too, so a partial download left under any name in this folder is
        // noticed.
        EXPECT_TRUE(QDir(PrgConf.Dirs.Aggiornamenti).entryList(QDir::Files | QDir::Hidden).isEmpty());
        EXPECT_TRUE(PrgConf.LastCommandBeforeExit.isEmpty());
    }
}
