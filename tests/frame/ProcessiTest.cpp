// Launchers, process look-ups by name, the program's own windows and the internet test.

#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "frame/LibProcessi.h"
#include "platform/ProcessList.h"
#include "platform/ShellOpen.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Gives each test its own temporary folder with a freshly named copy of sleep in it. The tests
// start that copy through the launchers and then look it up by name or path, so a count such as 1
// or 2 is exact even while other test programs start sleepers of their own.
class Processi : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFrameGlobals();
        InterfacciaAttiva = true;
        // A copy of sleep under a name no other test uses, so that counts by name are ours.
        nome = testsupport::UniqueName(QStringLiteral("dzsleep"));
        programma = tmp.filePath(nome);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
        // program.
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), programma));
        // The execute bit is set explicitly, so that starting the program does not depend on the
        // permissions the copy took over.
        QFile::setPermissions(programma, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Runs after a failed assertion too, so a sleeper still running at that point is ended here
    // and does not outlive its test. Only processes named exactly nome are ended.
    void TearDown() override
    {
        for (const ProcessInfo& p : RunningProcesses())
            if (p.name == nome)
                EndProcess(p.pid);
        ResetFrameGlobals();
    }

    // Compares the name exactly and returns the first match in list order, or 0 when there is
    // none. With two copies running it gives one of them, whichever is listed first.
    qint64 pidOf(const QString& name)
    {
        for (const ProcessInfo& p : RunningProcesses())
            if (p.name == name)
                return p.pid;
        return 0;
    }

    // The folder is removed by this member's destructor, which runs after TearDown has ended the
    // programs started from it.
    QTemporaryDir tmp;
    QString nome;
    QString programma;
};

TEST_F(Processi, RunPrgTimeOutLeavesALateProgramRunningAndCountsIt)
{
    testsupport::ScriptedUi ui;
    // The starting point for the counts below: nothing with this name runs yet.
    EXPECT_FALSE(ProcessoAttivo(nome));
    EXPECT_EQ(GetNumeroProcessi(nome), 0);

    // The program sleeps for 30 seconds and the wait of 200 runs out long before that. The
    // launcher then returns false and reports the timeout, but leaves the program alone.
    EXPECT_FALSE(RunPrgTimeOut(programma, QStringLiteral("30"), 200, SW_HIDE));
    // Has to be fatal, because the message fetched next is dereferenced without a null check.
    ASSERT_EQ(ui->count(QStringLiteral("message")), 1);
    const auto* m = ui->last(QStringLiteral("message"));
    EXPECT_EQ(m->kind, MSG_KIND_ERRORE);
    EXPECT_EQ(m->text, QStringLiteral("Impossibile creare il processo\r\nApplicazione: ") + programma
                           + QStringLiteral("\r\nErrore: WAIT_TIMEOUT"));

    // Still running, seen by name (case-insensitive, with or without ".exe"), by path and by count.
    EXPECT_TRUE(ProcessoAttivo(nome));
    EXPECT_TRUE(ProcessoAttivo(nome.toUpper() + QStringLiteral(".EXE")));
    EXPECT_TRUE(ProcessoAttivo(programma));
    // When a folder is given it has to match as well: the same file name under another folder is
    // not found. TerminaProcesso further down differs, as it accepts the name behind any path.
    EXPECT_FALSE(ProcessoAttivo(QStringLiteral("/altrove/") + nome));
    EXPECT_EQ(GetNumeroProcessi(programma), 1);
    // A limit of 0 also gives false with the program left running, so this adds a second sleeper
    // and the count goes from 1 to 2.
    ASSERT_FALSE(RunPrgTimeOut(programma, QStringLiteral("30"), 0, SW_HIDE));
    EXPECT_EQ(GetNumeroProcessi(nome), 2);
    // Takes the first of the two sleepers in the list. The wait further down relies on
    // TerminaProcesso picking that same one.
    const qint64 pid = pidOf(nome);
    QString utente, dominio;
    EXPECT_TRUE(GetUtenteProcesso(pid, utente, dominio));
    // A child process runs under the account of its parent, so the owner must be the user running
    // the tests.
    EXPECT_EQ(utente, CurrentUserName());

    // Ending them one by one.
    EXPECT_TRUE(TerminaProcesso(QStringLiteral("/qualunque/percorso/") + nome));
    // Waits for the end before counting, since a process that was told to end can stay in the list
    // for a moment. Waiting on the other sleeper would not return Ended until its 30 seconds were
    // over.
    EXPECT_EQ(WaitForProcess(pid, -1), ProcessWait::Ended);
    EXPECT_EQ(GetNumeroProcessi(nome), 1);
    EXPECT_TRUE(TerminaProcesso(nome));
    EXPECT_TRUE(TerminaProcesso(nome)); // none left: true
    EXPECT_FALSE(ProcessoAttivo(nome));
}

TEST_F(Processi, RunPrgTimeOutIsTrueWhenTheProgramEnds)
{
    testsupport::ScriptedUi ui;
    // The limit is far above the 0.05 seconds the program needs, so a loaded machine does not turn
    // this into a timeout. The next call shows that -1 waits for the end as well.
    EXPECT_TRUE(RunPrgTimeOut(programma, QStringLiteral("0.05"), 60000, SW_HIDE));
    EXPECT_TRUE(RunPrgTimeOut(programma, QStringLiteral("0.05"), -1, SW_HIDE));
    EXPECT_EQ(ui->count(QStringLiteral("message")), 0);

    // A program that cannot be started also gives false, but with a different first line from the
    // timeout message. Only the start of the text is compared, which leaves the wording after
    // "Errore: " open.
    EXPECT_FALSE(RunPrgTimeOut(tmp.filePath(QStringLiteral("manca")), QString(), 1000, SW_HIDE));
    ASSERT_EQ(ui->count(QStringLiteral("message")), 1);
    EXPECT_TRUE(ui->last(QStringLiteral("message"))->text.startsWith(
        QStringLiteral("Impossibile eseguire il programma\r\nApplicazione: ") + tmp.filePath(QStringLiteral("manca"))
        + QStringLiteral("\r\nErrore: ")));
}

TEST_F(Processi, TheProgramItselfIsCountedAndNeverEnded)
{
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // At least 1 and not exactly 1, because other copies of this test binary may be running at the
    // same time.
    EXPECT_GE(GetNumeroProcessi(self), 1);
    EXPECT_TRUE(ProcessoAttivo(self));
    // Ending the program's own exe is not tried here: other copies of this test
    // binary run in parallel, and the first of them in the list would be ended.
    EXPECT_TRUE(TerminaProcesso(QStringLiteral("QWM.EXE")));
}

TEST_F(Processi, RunPrgAndRunPrgWaitMessages)
{
    testsupport::ScriptedUi ui;
    // Program and arguments travel in one string here, with quotes holding the shell command
    // together. With true as the last argument the exit code 3 comes back; with false the same
    // command gives 0.
    EXPECT_EQ(RunPrgWait(QStringLiteral("/bin/sh -c \"exit 3\""), SW_HIDE, true), 3u);
    EXPECT_EQ(RunPrgWait(QStringLiteral("/bin/sh -c \"exit 3\""), SW_HIDE, false), 0u);
    EXPECT_EQ(ui->count(QStringLiteral("message")), 0);

    // A failed start returns 0 too, the same value as a program that ended with 0, so only the
    // message tells the two apart.
    EXPECT_EQ(RunPrgWait(tmp.filePath(QStringLiteral("manca")) + QStringLiteral(" -x"), SW_HIDE, true), 0u);
    ASSERT_EQ(ui->count(QStringLiteral("message")), 1);
    EXPECT_EQ(ui->last(QStringLiteral("message"))->kind, MSG_KIND_ERRORE);
    EXPECT_TRUE(ui->last(QStringLiteral("message"))->text.startsWith(QStringLiteral("Impossibile eseguire il programma")));

    // Pairs each program with the last line its message must have. A missing file in an existing
    // folder, a missing folder and an existing folder given as the program each read differently;
    // a bare name found nowhere reads like the missing file.
    const struct {
        QString programma;
        QString riga;
    } casi[] = {
        {tmp.filePath(QStringLiteral("manca")), QStringLiteral("Programma non trovato")},
        {tmp.filePath(QStringLiteral("cartella/manca")), QStringLiteral("Directory non trovata")},
        {tmp.path(), QStringLiteral("Formato file .EXE non valido")},
        {QStringLiteral("programma-che-non-esiste-da-nessuna-parte"), QStringLiteral("Programma non trovato")},
    };
    for (const auto& c : casi) {
        EXPECT_FALSE(RunPrg(c.programma, QStringLiteral("/A"), SW_SHOWNORMAL));
        // Each case has its own path in the expected text, so a message left from the previous
        // case cannot satisfy the check.
        const auto* m = ui->last(QStringLiteral("message"));
        ASSERT_NE(m, nullptr);
        // RunPrg reports a failed start as information, while RunPrgWait above reports it as an
        // error.
        EXPECT_EQ(m->kind, MSG_KIND_INFORMAZIONE);
        EXPECT_EQ(m->text, QStringLiteral("RunPrg\r\nFile: ") + c.programma + QStringLiteral(" /A\r\n") + c.riga);
    }
    // A program path with blanks is taken whole.
    const QString conSpazi = tmp.filePath(QStringLiteral("con spazi"));
    ASSERT_TRUE(QFile::copy(programma, conSpazi));
    // This copy has another name, so TearDown does not look for it. It is started with 0 as its
    // argument and therefore ends by itself at once.
    QFile::setPermissions(conSpazi, QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_TRUE(RunPrg(conSpazi, QStringLiteral("0"), SW_HIDE));
}

TEST_F(Processi, ShellOpenAndPrint)
{
    testsupport::ScriptedUi ui;
    // Collects what reaches the opener, so the test can check the addresses without any desktop
    // program being started.
    QList<QUrl> aperti;
    // The answer the replaced opener gives. The lambda reads it by reference, so changing it later
    // switches the opener from success to failure.
    bool risposta = true;
    const ShellOpener previous = SetShellOpener([&](const QUrl& u) {
        aperti << u;
        return risposta;
    });
    // The file is empty but must exist: the cases below that use it have to fail because of the
    // opener or the operation, not because the file is missing.
    const QString pdf = tmp.filePath(QStringLiteral("Manuale.pdf"));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    EXPECT_TRUE(RunShellOpen(pdf));
    EXPECT_TRUE(RunShellOpen(QStringLiteral("https://www.example.com/video")));
    ASSERT_EQ(aperti.size(), 2);
    // A local path reaches the opener as a file URL, while a web address arrives unchanged.
    EXPECT_EQ(aperti[0], QUrl::fromLocalFile(pdf));
    EXPECT_EQ(aperti[1], QUrl(QStringLiteral("https://www.example.com/video")));

    // A failure reads plainly: the file and why; the launcher's words go to the log.
    PrgConf.Dirs.Configs.Configs = tmp.path() + QLatin1Char('/');
    PrgConf.AppInfo.Sigla = QStringLiteral("QRT");
    risposta = false;
    // With false as the second argument the failure is only returned and no message is shown. The
    // cases below pass true and expect one.
    EXPECT_FALSE(RunShellExecute(pdf, false, QStringLiteral("open"), QString(), QString(), SW_SHOWNORMAL));
    EXPECT_EQ(ui->count(QStringLiteral("message")), 0);
    // The existing document fails once through the opener's refusal and once through an operation
    // that is not available. The two missing paths differ in whether their folder exists, and each
    // gets its own reason.
    const struct {
        QString file;
        const char* operazione;
        const char* motivo;
    } casi[] = {
        {pdf, "open", "Nessun programma del desktop è associato a questo tipo di file o indirizzo"},
        {tmp.filePath(QStringLiteral("manca.doc")), "open", "Il file non esiste"},
        {tmp.filePath(QStringLiteral("manca/manca.doc")), "open", "La cartella del file non esiste"},
        {pdf, "runas", "L'operazione \"runas\" non è disponibile su questo sistema"},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.motivo);
        // Counting from here proves that each failure shows exactly one message.
        const int prima = ui->count(QStringLiteral("message"));
        EXPECT_FALSE(RunShellExecute(c.file, true, QString::fromLatin1(c.operazione), QStringLiteral("/p"),
                                     tmp.path()));
        ASSERT_EQ(ui->count(QStringLiteral("message")), prima + 1);
        EXPECT_EQ(ui->last(QStringLiteral("message"))->kind, MSG_KIND_ERRORE);
        // The reasons contain accented letters and are read as UTF-8; the operation names are
        // plain ASCII, so Latin-1 is enough for them.
        EXPECT_EQ(ui->last(QStringLiteral("message"))->text,
                  QStringLiteral("Impossibile aprire: ") + c.file + QStringLiteral("\r\n") + QString::fromUtf8(c.motivo));
    }
    QFile log(GetNomeFileLog());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << GetNomeFileLog().toStdString();
    // The words searched for are plain ASCII, so the encoding of the accented text in the log does
    // not matter to the check.
    const QString scritto = QString::fromLatin1(log.readAll());
    for (const char* tecnico : {"RunShellExecute open: ", "RunShellExecute runas: ", "Parametri: /p", "File non trovato",
                                "Percorso non trovato"})
        EXPECT_TRUE(scritto.contains(QString::fromLatin1(tecnico))) << tecnico;

    // An executable opened through the shell runs; waited for, it ends first.
    EXPECT_TRUE(RunShellExecuteWait(nullptr, programma, QStringLiteral("0.05"), SW_SHOWNORMAL));
    // The opener still answers false at this point, so the success above did not come from it.
    EXPECT_FALSE(ProcessoAttivo(nome));
    SetShellOpener(previous);
}

// The desktop's opener may say it cannot open a document at once or only after the wait,
// as the machine's load decides: "Stampa modelli", "Riepilogo", "Stampa file" and "Sito
// internet" show the same plain message either way, and log the opener's own words.
TEST_F(Processi, AnOpenerFailureReadsTheSameAtOnceAndAfterTheWait)
{
    testsupport::ScriptedUi ui;
    PrgConf.Dirs.Configs.Configs = tmp.path() + QLatin1Char('/');
    PrgConf.AppInfo.Sigla = QStringLiteral("QRT");
    const QString pdf = tmp.filePath(QStringLiteral("Modelli.pdf"));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString opener = tmp.filePath(QStringLiteral("xdg-open"));
    // Writes a small shell script that stands in for the desktop's opener: an optional delay, one
    // line on the error stream, then exit code 3. The file is truncated because each round writes
    // it again.
    const auto scriviOpener = [&](const QByteArray& prima) {
        QFile o(opener);
        ASSERT_TRUE(o.open(QIODevice::WriteOnly | QIODevice::Truncate));
        o.write("#!/bin/sh\n" + prima + "\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
        // Closing flushes the text and has to come before the script is run, since Linux refuses
        // to execute a file that is still open for writing.
        o.close();
        o.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    // SetProgrammaApertura installs the script and hands back the program used before, which the
    // destructor restores on every way out of the test, a failed ASSERT included.
    struct Ripristina {
        QString prima;
        ~Ripristina() { SetProgrammaApertura(prima); }
    } ripristina{SetProgrammaApertura(opener, 300)};
    for (const QString& documento : {pdf, QStringLiteral("https://www.telvacor.example/")}) {
        SCOPED_TRACE(documento.toStdString());
        QStringList visti;
        QList<int> tipi;
        // The empty entry lets the script fail at once, within a wait of 60000. With "sleep 1" the
        // script is still asleep when the wait of 300 ends, so its failure is seen only later.
        for (const QByteArray& attesa : {QByteArray(), QByteArray("sleep 1")}) {
            SCOPED_TRACE(attesa.isEmpty() ? "at once" : "after the wait");
            scriviOpener(attesa);
            // "at once" within a wait that a loaded machine meets too
            SetProgrammaApertura(opener, attesa.isEmpty() ? 60000 : 300);
            const int messaggi = ui->count(QStringLiteral("message"));
            const bool aperto = RunShellOpen(documento);
            // True here means only that the opener had not failed by the end of the wait. The
            // failure of the slow script then arrives as a message after the call has returned.
            EXPECT_EQ(aperto, !attesa.isEmpty()) << "after the wait the opener is still running";
            const QDeadlineTimer scadenza(10000);
            // Processing events lets the late failure be delivered. The loop is not entered when
            // the message is already there, and the 10 second deadline leaves ample room for a
            // script that sleeps for 1.
            while (ui->count(QStringLiteral("message")) == messaggi && !scadenza.hasExpired()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                QThread::msleep(10);
            }
            ASSERT_EQ(ui->count(QStringLiteral("message")), messaggi + 1);
            visti << ui->last(QStringLiteral("message"))->text;
            tipi << ui->last(QStringLiteral("message"))->kind;
        }
        ASSERT_EQ(visti.size(), 2);
        EXPECT_EQ(visti[0], QStringLiteral("Impossibile aprire: ") + documento
                                + QStringLiteral("\r\nNessun programma del desktop è associato a questo tipo di file o "
                                                 "indirizzo"));
        EXPECT_EQ(visti[1], visti[0]) << "the same whatever the timing";
        EXPECT_EQ(tipi, (QList<int>{MSG_KIND_ERRORE, MSG_KIND_ERRORE}));
    }
    QFile log(GetNomeFileLog());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << GetNomeFileLog().toStdString();
    const QString scritto = QString::fromUtf8(log.readAll());
    // Two documents with two timings each make 4 runs of the script, and each leaves its own words
    // in the log once.
    EXPECT_EQ(scritto.count(QStringLiteral("xdg-open: no method available")), 4) << scritto.toStdString();
}

TEST_F(Processi, OwnWindowsAreFoundByCaptionAndClass)
{
    QWidget w;
    w.setWindowTitle(QStringLiteral("Elenco dichiaranti - 770"));
    w.resize(300, 200);
    w.show();
    // Part of the caption is enough, as the full title is "Elenco dichiaranti - 770".
    EXPECT_EQ(CercaFinestra(QStringLiteral("dichiaranti"), 1), &w);
    // The class name matches whatever its case, unlike the caption in the next check.
    EXPECT_EQ(CercaFinestra(QStringLiteral("dichiaranti"), 2, QStringLiteral("qwidget")), &w);
    EXPECT_EQ(CercaFinestra(QStringLiteral("Dichiaranti"), 2), nullptr); // case-sensitive
    EXPECT_EQ(CercaFinestra(QStringLiteral("dichiaranti"), 1, QStringLiteral("QDialog")), nullptr);
    // The same caption is found with 1 as the second argument, but with 0 nothing is found.
    EXPECT_EQ(CercaFinestra(QStringLiteral("dichiaranti"), 0), nullptr);
    EXPECT_EQ(GetClasseFinestra(&w), QStringLiteral("QWidget"));
    EXPECT_EQ(GetExeFinestra(&w), QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    EXPECT_EQ(GetExeFinestra(nullptr), QString());
    // Asks only for some window of this program, not for w in particular.
    EXPECT_NE(CercaFinestraDaProcesso(QCoreApplication::applicationFilePath()), nullptr);
    EXPECT_EQ(CercaFinestraDaProcesso(QStringLiteral("Sendovix.exe")), nullptr);

    CentraFinestra(&w);
    const QRect m = QGuiApplication::primaryScreen()->geometry();
    // Horizontally the free space is split in half, vertically a third of it goes above the
    // window. On an 800 by 600 screen starting at 0,0 a frame of 300 by 200 would stand at x = 250
    // and y = 400 / 3 = 133.
    EXPECT_EQ(w.x(), m.left() + (m.width() - w.frameGeometry().width()) / 2);
    EXPECT_EQ(w.y(), m.top() + (m.height() - w.frameGeometry().height()) / 3);
}

TEST_F(Processi, VersionOfTheProgramItself)
{
    // The version belongs to the whole application object, so it is kept here and put back at the
    // end for the tests that follow.
    const QString before = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("25.0.1"));
    // A version with three parts is filled up with a zero to four.
    EXPECT_EQ(GetInfoBuild(QCoreApplication::applicationFilePath()), QStringLiteral("25.0.1.0"));
    TBuildWord v{};
    EXPECT_TRUE(GetInfoBuild(QCoreApplication::applicationFilePath(), v));
    EXPECT_EQ(v, (TBuildWord{25, 0, 1, 0}));
    // An existing program for which no version is found gives an empty string, just like the
    // missing file below.
    EXPECT_EQ(GetInfoBuild(programma), QString());
    EXPECT_EQ(GetInfoBuild(tmp.filePath(QStringLiteral("manca.exe"))), QString());
    QCoreApplication::setApplicationVersion(before);
}

// A one-shot HTTP server on loopback.
class MiniServer : public QTcpServer {
public:
    MiniServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so they are taken until
            // nextPendingConnection returns null.
            while (QTcpSocket* s = nextPendingConnection()) {
                // The socket is the context object of the connection, so the handler goes away
                // together with it.
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    richieste << QString::fromLatin1(s->readAll());
                    s->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                    // Closes only after the pending answer has been written, so the client still
                    // receives it.
                    s->disconnectFromHost();
                });
            }
        });
        // No port is given, so the system picks a free one and parallel test runs do not collide.
        // The test reads it back with serverPort.
        listen(QHostAddress::LocalHost);
    }
    // Holds one entry for each read, in order of arrival.
    QStringList richieste;
};

TEST_F(Processi, InternetTestAgainstALoopbackServer)
{
    // The server lives in the test's own thread, so it can answer only while
    // CheckConnessioneInternet lets events run during its wait.
    MiniServer server;
    ASSERT_TRUE(server.isListening());
    const QString host = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
    // Any answer of the server means the connection works; the scheme is added when missing.
    EXPECT_TRUE(CheckConnessioneInternet(host + QStringLiteral("/dwl/video/QRT_video_2025.txt")));
    // The scheme is accepted in capitals too.
    EXPECT_TRUE(CheckConnessioneInternet(QStringLiteral("HTTP://") + host));
    ASSERT_EQ(server.richieste.size(), 2);
    EXPECT_TRUE(server.richieste[0].startsWith(QStringLiteral("GET /dwl/video/QRT_video_2025.txt")));
    EXPECT_TRUE(server.richieste[0].contains(QStringLiteral("InetURL:/1.0")));

    // Read before closing, because serverPort returns 0 once the server no longer listens.
    const quint16 port = server.serverPort();
    server.close();
    EXPECT_FALSE(CheckConnessioneInternet(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
}

} // namespace
