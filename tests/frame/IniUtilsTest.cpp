/*
 * Exercises the INI helpers, the whole-file helpers and the semaphore that programs share around
 * their configuration files. Competition between programs is real: a helper executable is started
 * to hold the semaphore or to fight for it while this process calls the functions under test.
 * PrgConf carries the file names and the semaphore handle, and the scripted UI decides when a wait
 * gives up and counts what was shown. The remaining tests cover file dates, the table of
 * applications, the file that lists them, and string scrambling.
 */
#include "frame/LibGlobals.h"
#include "frame/LibIniUtils.h"
#include "platform/Cp1252.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace {

class IniUtils : public ::testing::Test {
protected:
    void SetUp() override
    {
        // InterfacciaAttiva is not switched on here, so an error is shown through the system box
        // and counted as "system".
        ResetFrameGlobals();
        ASSERT_TRUE(tmp.isValid());
        // Ends with a slash because the tests append file names to it directly.
        dir = tmp.path() + QStringLiteral("/");
        PrgConf.FileSemaforo.NomeFile = dir + QStringLiteral("semaforo.txt");
        PrgConf.Impostazioni.NomeFileSuDisco = dir + QStringLiteral("Impostazioni_2025.txt");
        PrgConf.AppOptions.FileName = dir + QStringLiteral("app.txt");
        PrgConf.UserOptions.FileName = dir + QStringLiteral("utente-2025.txt");
        PrgConf.Apps.FileName = dir + QStringLiteral("Apps-2025.txt");
    }
    void TearDown() override
    {
        // Lets go of the semaphore if a failed test left it held, so the next test starts free.
        EndSemaforo();
        // Ends the helpers also when a test stopped early at an ASSERT. The wait makes sure that a
        // process is gone, and its lock with it, before the object is deleted.
        for (QProcess* p : children) {
            p->kill();
            p->waitForFinished();
            delete p;
        }
        ResetFrameGlobals();
    }

    // The fixture owns the process: it enters children before the start, so TearDown deletes it
    // even if starting fails. Callers must not delete it.
    QProcess* startHelper(const QStringList& args)
    {
        auto* p = new QProcess;
        children.push_back(p);
        p->start(QStringLiteral(DZ_SEMAFORO_HELPER), args);
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }

    // A second program that holds the semaphore until it is killed.
    QProcess* startHolder()
    {
        // The helper creates this file once it has the semaphore. Waiting for it matters because a
        // started process does not yet hold anything, and the unique name keeps an earlier marker
        // from being mistaken for this one.
        const QString marker = dir + testsupport::UniqueName(QStringLiteral("held"));
        QProcess* p = startHelper({QStringLiteral("hold"), PrgConf.FileSemaforo.NomeFile, marker});
        while (!QFile::exists(marker) && p->state() == QProcess::Running)
            QThread::msleep(10);
        EXPECT_TRUE(QFile::exists(marker)) << "the helper did not take the semaphore";
        return p;
    }

    // Replaces the whole file and writes without text conversion, so line ends arrive on disk
    // exactly as given.
    static void writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QTemporaryDir tmp;
    QString dir;
    std::vector<QProcess*> children;
    testsupport::ScriptedUi ui;
};

TEST_F(IniUtils, ProcessesTakingTheSemaphoreAtOnceTakeTurns)
{
    const QString log = dir + QStringLiteral("turni.log");
    // All four are started before the first wait, so that they compete instead of running one
    // after the other.
    std::vector<QProcess*> ps;
    for (int i = 0; i < 4; ++i)
        ps.push_back(startHelper({QStringLiteral("critical"), PrgConf.FileSemaforo.NomeFile, log,
                                  QStringLiteral("150")}));
    for (QProcess* p : ps) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0);
    }
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    // Each of the four programs logs two lines, a B on entering and an E on leaving.
    ASSERT_EQ(lines.size(), 8);
    for (int i = 0; i < lines.size(); i += 2) {
        EXPECT_TRUE(lines[i].startsWith("B ")) << lines[i].constData();
        // A B line must be followed at once by the E line of the same program. Two programs inside
        // together would leave two B lines in a row.
        EXPECT_EQ(lines[i + 1], "E " + lines[i].mid(2)) << "another program entered while one held it";
    }
}

TEST_F(IniUtils, HeldSemaphoreMakesSharedReadsWaitAndGiveUpToTheDefault)
{
    writeFile(PrgConf.Impostazioni.NomeFileSuDisco, "[Database]\r\nServer=uno\r\n");
    writeFile(PrgConf.UserOptions.FileName, "[Utente]\r\nSkin=Blu\r\n");
    startHolder();
    // A single attempt: it fails straight away and asks nothing, which is why the retry count is
    // still 0 below.
    EXPECT_FALSE(CreaFileSemaforo());

    // The private user file never waits.
    EXPECT_EQ(LeggiFileConfigurazione(FILE_CONF_UTENTE, "Utente", "Skin"), "Blu");
    EXPECT_EQ(ui->count("retry"), 0);

    ui->retryGiveUpAfter = 3;
    EXPECT_EQ(LeggiFileConfigurazione(FILE_CONF_IMPOSTAZIONI, "Database", "Server", "predefinito"), "predefinito");
    // The count is per wait, not per attempt: three tries make one entry.
    ASSERT_EQ(ui->count("retry"), 1);
    EXPECT_TRUE(ui->last("retry")->text.contains("Lettura file di configurazione"));

    // A refused write writes nothing.
    ScriviFileConfigurazione(FILE_CONF_IMPOSTAZIONI, "Database", "Server", "due");
    // IniFile reads the file without taking the semaphore, so the content can be checked while the
    // helper still holds it.
    EXPECT_EQ(IniFile(PrgConf.Impostazioni.NomeFileSuDisco).readString("Database", "Server"), "uno");
    EXPECT_EQ(PrgConf.FileSemaforo.HandleFile, -1);
}

TEST_F(IniUtils, WaitEndsAsSoonAsTheHolderLetsGo)
{
    writeFile(PrgConf.AppOptions.FileName, "[Globale]\r\nVersione=7\r\n");
    QProcess* holder = startHolder();
    // The holder goes away after the first refused attempt.
    QTimer::singleShot(0, [&] {
        // A zero timer fires only when events are processed, which first happens during the wait
        // below. The first attempt is therefore still refused, and the kill comes after it.
        holder->kill();
        holder->waitForFinished();
    });
    // High enough that giving up cannot be what ends the wait; only the freed semaphore should.
    ui->retryGiveUpAfter = 1000;
    EXPECT_EQ(LeggiFileConfigurazione(FILE_CONF_APPLICAZIONE, "Globale", "Versione"), "7");
    EXPECT_EQ(ui->count("retry"), 1);
    EXPECT_EQ(PrgConf.FileSemaforo.HandleFile, -1);
}

TEST_F(IniUtils, KilledHolderDoesNotBlockTheOthers)
{
    QProcess* holder = startHolder();
    EXPECT_FALSE(CreaFileSemaforo());
    ::kill(pid_t(holder->processId()), SIGKILL);
    ASSERT_TRUE(holder->waitForFinished());
    // The system drops a file lock when its process dies, even by SIGKILL, so the semaphore file
    // left on disk blocks nobody.
    EXPECT_TRUE(StartSemaforo("Aggiornamento file di configurazione"));
    EXPECT_EQ(ui->count("retry"), 0);
    EXPECT_GE(PrgConf.FileSemaforo.HandleFile, 0);
    EndSemaforo();
    EXPECT_EQ(PrgConf.FileSemaforo.HandleFile, -1);
}

TEST_F(IniUtils, ConfigurationValuesAreWrittenAndReadBack)
{
    ScriviFileConfigurazione(FILE_CONF_APPLICAZIONE, "Globale", "FirstTime", "01/02/2025");
    ScriviFileConfigurazione(FILE_CONF_APPLICAZIONE, "Globale", "Versione", "1.2");
    ScriviFileConfigurazione(FILE_CONF_UTENTE, "Utente", "Skin", "Città");
    // Sections and keys are found whatever their case; the file keeps the spelling of the first
    // write.
    EXPECT_EQ(LeggiFileConfigurazione(FILE_CONF_APPLICAZIONE, "globale", "firsttime"), "01/02/2025");
    EXPECT_EQ(LeggiFileConfigurazione(FILE_CONF_APPLICAZIONE, "Globale", "Manca", "def"), "def");
    EXPECT_EQ(LeggiFileConfigurazione(FILE_CONF_UTENTE, "Utente", "Skin"), "Città");
    QFile f(PrgConf.AppOptions.FileName);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The first write creates both the file and its section, and the second adds its key after the
    // existing one.
    EXPECT_EQ(f.readAll(), QByteArray("[Globale]\r\nFirstTime=01/02/2025\r\nVersione=1.2\r\n"));
    EXPECT_EQ(PrgConf.FileSemaforo.HandleFile, -1);
    EXPECT_EQ(ui->count("retry"), 0);
}

TEST_F(IniUtils, IniInMemoryRoundTrips)
{
    std::unique_ptr<IniFile> ini = StringToMemIniFile("[A]\nx=1\n[B]\r\ny=2");
    ASSERT_TRUE(ini);
    // Mixed line ends become CRLF, and a blank line separates the sections but does not follow the
    // last one.
    EXPECT_EQ(MemIniFileToString(ini.get()), "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    EXPECT_EQ(MemIniFileToString(nullptr), "");
    // A null object counts as nothing to save, which is a success.
    EXPECT_TRUE(UpdateMemIniFile(nullptr));

    // A missing file gives an empty object, not null. It still knows its name, so the update below
    // can create the file.
    std::unique_ptr<IniFile> missing = OpenMemIniFile(dir + "nuovo.ini");
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->isEmpty());
    missing->writeString("S", "k", "v");
    EXPECT_TRUE(UpdateMemIniFile(missing.get()));
    EXPECT_EQ(OpenMemIniFile(dir + "nuovo.ini")->readString("s", "K"), "v");

    // The new text replaces the whole content: section S is gone, not merged.
    SetMemIniFile(*missing, "[Z]\nq=9");
    EXPECT_EQ(missing->sections(), QStringList{"Z"});
}

TEST_F(IniUtils, WholeFilesAreBytesExactly)
{
    // Every byte value twice, including zero, CR and LF, so a text conversion or a stop at zero
    // would change the result.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    all += all;
    const QString name = dir + "tutti.bin";
    EXPECT_TRUE(AnsiStringToFile(name, all));
    QByteArray back("da cancellare");
    FileToAnsiString(name, back);
    EXPECT_EQ(back, all);
    // Writing fewer bytes over a longer file must also shorten it, or the old tail would follow
    // "corto".
    EXPECT_TRUE(AnsiStringToFile(name, "corto"));
    FileToAnsiString(name, back);
    EXPECT_EQ(back, "corto");

    // A failed read empties the buffer, so the caller cannot take the previous content for that of
    // the missing file.
    FileToAnsiString(dir + "manca.bin", back);
    EXPECT_TRUE(back.isEmpty());
    EXPECT_EQ(ui->count("message"), 0); // before InterfacciaAttiva: the system box
    EXPECT_EQ(ui->count("system"), 1);
    EXPECT_TRUE(ui->last("system")->text.contains("NomeFile: " + dir + "manca.bin"));
    // Missing folders are not created; the write fails.
    EXPECT_FALSE(AnsiStringToFile(dir + "non/esiste/x.bin", "x"));
}

TEST_F(IniUtils, FileListIgnoresCaseAndFolders)
{
    writeFile(dir + "b.res", "");
    writeFile(dir + "A.RES", "");
    writeFile(dir + "c.inf", "");
    QDir(dir).mkdir("d.res");
    // The lower-case pattern also finds A.RES, the folder d.res is left out, and the names come
    // back with their path.
    EXPECT_EQ(GetListaFile(dir + "*.res"), (QStringList{dir + "A.RES", dir + "b.res"}));
    EXPECT_TRUE(GetListaFile(dir + "*.msk").isEmpty());
}

TEST_F(IniUtils, StampsAndFileDates)
{
    const QDateTime t(QDate(987, 3, 4), QTime(5, 6, 7, 8));
    // The year is padded to four digits, so 987 becomes 0987 and the stamp has 14 digits. With
    // true, the milliseconds follow as three more, 008.
    EXPECT_EQ(GetStringaDataOra(false, t), "09870304050607");
    EXPECT_EQ(GetStringaDataOra(true, t), "09870304050607008");

    const QString name = dir + "data.txt";
    writeFile(name, "x");
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // No milliseconds here, so the exact comparison does not depend on how finely the file system
    // keeps times.
    const QDateTime quando(QDate(2024, 12, 31), QTime(23, 59, 58));
    ASSERT_TRUE(f.setFileTime(quando, QFileDevice::FileModificationTime));
    f.close();
    EXPECT_EQ(GetStringaDataOra(false, GetDataUltimaModifica(name)), "20241231235958");
    EXPECT_EQ(GetDataFile(name), quando);
    EXPECT_FALSE(GetDataFile(dir + "manca").isValid());
    EXPECT_FALSE(GetDataUltimaModifica(dir + "manca").isValid());
}

TEST(Applicazioni, ThisProgramsRowAndUnknownCodes)
{
    EXPECT_EQ(GetIndiceApplicazione("qrt"), 11);
    EXPECT_EQ(GetIdApplicazioneDaSigla("QRT"), 11);
    EXPECT_EQ(GetIdApplicazioneCafDaSigla("Qrt"), 3310);
    EXPECT_EQ(GetApplicazione(11).Titolo, "Dazaderuvuved 770");
    EXPECT_EQ(GetApplicazione(11).NomeProgramma, "KQRT_2025");
    // Rows are numbered from 1, which leaves 0 free to mean an unknown code.
    EXPECT_EQ(GetIdApplicazioneDaSigla("ZZZ"), 0);
    EXPECT_EQ(GetIdApplicazioneCafDaSigla(""), 0);
    for (int i = 1; i <= NUM_APPLICAZIONI; ++i) {
        // Id and position must agree on every row, and finding each row again by its code shows
        // that no two rows share one.
        EXPECT_EQ(GetApplicazione(i).Id, i);
        EXPECT_EQ(GetIndiceApplicazione(GetApplicazione(i).Sigla), i);
    }
}

TEST_F(IniUtils, ApplicationsFileKeepsFirstRunAndReplacesTheRest)
{
    // The first section belongs to another program and must stay. In this program's own section
    // FirstRun is to be kept, Sigla replaced and the old key Vecchia dropped.
    writeFile(PrgConf.Apps.FileName, "[Altro programma]\r\nSigla=F24\r\n\r\n"
                                     "[Dazaderuvuved 770]\r\nFirstRun=01/01/2020\r\nVecchia=1\r\nSigla=XX\r\n");
    PrgConf.AppInfo.Titolo = "Dazaderuvuved 770";
    PrgConf.AppInfo.Sigla = "QRT";
    PrgConf.AppInfo.UserName = "mario";
    PrgConf.AppInfo.Build = "1.0.0.5";
    PrgConf.AppInfo.ExeName = "/opt/x/dazaderuvuved770";
    PrgConf.NomeFileSQ = "/dati/QRT-2025-SQ.MSK";
    PrgConf.NomeFileRes = "/dati/qrt-2025.INF";
    PrgConf.SelDich.IdRes = 3;
    PrgConf.GestioneVerificata = true;
    // Supplies the name for the resource chosen in SelDich, so IdRes 3 ends up as "frontespizio"
    // under FileFrd.
    NomeTabellaPerInfoApplicazioni = [](int id) { return id == 3 ? QString("frontespizio") : QString(); };
    EXPECT_TRUE(AggiornaInfoApplicazioni());
    NomeTabellaPerInfoApplicazioni = nullptr;

    const IniFile ini(PrgConf.Apps.FileName);
    EXPECT_EQ(ini.readString("Altro programma", "Sigla"), "F24");
    // The exact list shows that Vecchia is gone and that FirstRun has its place among the
    // rewritten keys.
    EXPECT_EQ(ini.sectionKeys("Dazaderuvuved 770"),
              (QStringList{"Version", "FirstRun", "LastRun", "Sigla", "FileSQ", "FileRes", "FileFrd", "LastUserName",
                           "LibVer", "ExeBuild", "ExeName", "Chiusura", "Gruppo"}));
    const QString s = "Dazaderuvuved 770";
    EXPECT_EQ(ini.readString(s, "FirstRun"), "01/01/2020");
    EXPECT_EQ(ini.readString(s, "Sigla"), "QRT");
    // Only the file name is stored, without the folder; ExeName is treated the same way.
    EXPECT_EQ(ini.readString(s, "FileSQ"), "QRT-2025-SQ.MSK");
    EXPECT_EQ(ini.readString(s, "FileFrd"), "frontespizio");
    EXPECT_EQ(ini.readString(s, "LibVer"), "04.12.2023");
    EXPECT_EQ(ini.readString(s, "ExeName"), "dazaderuvuved770");
    EXPECT_EQ(ini.readString(s, "Chiusura"), "1");
    EXPECT_EQ(ini.readString(s, "Gruppo"), "0");
    EXPECT_TRUE(QDateTime::fromString(ini.readString(s, "LastRun").left(10), "dd/MM/yyyy").isValid());
    EXPECT_EQ(PrgConf.FileSemaforo.HandleFile, -1);
}

TEST_F(IniUtils, FirstRunIsWrittenOnTheFirstRunOnly)
{
    PrgConf.AppInfo.Titolo = "Dazaderuvuved F24";
    PrgConf.AppInfo.Sigla = "f24";
    // No applications file exists yet, so this run has to create it and fill in FirstRun itself.
    EXPECT_TRUE(AggiornaInfoApplicazioni());
    const QString first = IniFile(PrgConf.Apps.FileName).readString("Dazaderuvuved F24", "FirstRun");
    EXPECT_FALSE(first.isEmpty());
    // This key is written for the code f24; the exact list for QRT above does not contain it.
    EXPECT_TRUE(IniFile(PrgConf.Apps.FileName).valueExists("Dazaderuvuved F24", "FileDelegaF24"));
}

} // namespace

TEST(CriptaStringa, RoundTripsEveryCharacterOfTheCodePage)
{
    // Bytes 1 to 255 are decoded to characters, so those the code page leaves undefined are tried
    // as well; zero is left out.
    QByteArray all;
    for (int b = 1; b < 256; ++b)
        all.append(char(b));
    const QString testo = Cp1252::decode(all) + QStringLiteral("D'AMICO \"X\" città €");
    const QString cifrato = CriptaStringa(testo);
    EXPECT_NE(cifrato, testo);
    // One character in gives one character out, so the scrambled text needs no more room than the
    // plain one.
    EXPECT_EQ(cifrato.size(), testo.size());
    EXPECT_EQ(DecriptaStringa(cifrato), testo);
    // The same text gives the same result each time, so scrambled values can be compared with each
    // other.
    EXPECT_EQ(CriptaStringa(testo), cifrato);
    EXPECT_EQ(CriptaStringa(QString()), QString());
}
