/*
 * Checks the helpers that deal with the machine: version comparison, the Java folder, names for
 * event and input codes, generated ids, drives, the program registered for a file type and the
 * installation of "Desktop Telematico". The simple functions are called directly. Those that ask
 * or tell the operator something run in a fixture with a temporary folder and a scripted
 * interface, whose answers must be queued before the call that uses them. Tests that change
 * environment variables save them first and put them back at the end.
 */
#include "frame/LibGlobals.h"
#include "frame/LibHandleEvent.h"
#include "frame/LibSistema.h"
#include "platform/IniFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The result is 0 when the first version is lower, 1 when they are equal and 2 when it is higher.
// Thus 37.2 against 37.10 gives 0, because 2 is less than 10 as a number although it would sort
// after it as text.
TEST(ConfrontaVersioni, ComparesTheFirstThreeNumbers)
{
    struct Caso {
        const char* a;
        const char* b;
        int atteso;
    };
    const Caso casi[] = {
        {"2.1", "2.1.0.5", 1},             // missing parts are 0, the fourth is ignored
        {"10.0", "9.9", 2},                // numbers, not text
        {"9.9", "10.0", 0},
        {"37.1.0.454", "37.1.0.460", 1},   // builds differ only in the fourth part
        {"37.2.0.1", "37.10.0.1", 0},
        {"38.0.0.0", "37.99.99.99", 2},
        {"1.2.3", "1.2.4", 0},
        {" 1 . 2 . 3 ", "1.2.3", 1},       // parts are trimmed
        {"x.1", "0.1", 1},                 // not a number counts as 0
        {"", "0.0.0.0", 1},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(ConfrontaVersioni(c.a, c.b), c.atteso) << c.a << " / " << c.b;
}

TEST(GetPathJava, FindsTheRuntimeOfThisMachine)
{
    const QByteArray salvato = qgetenv("JAVA_HOME");
    // Without JAVA_HOME the search has to use the PATH. The test therefore needs a Java runtime on
    // the machine and stops at the assert if there is none.
    qunsetenv("JAVA_HOME");
    const QString cartella = GetPathJava();
    ASSERT_FALSE(cartella.isEmpty());
    EXPECT_TRUE(cartella.endsWith('/'));
    EXPECT_TRUE(QFileInfo(cartella + "java").isExecutable());

    // JAVA_HOME wins over the PATH; one without "java" is passed over.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("jdk/bin"));
    const QString java = dir.filePath("jdk/bin/java");
    {
        // The block closes the file before the search, so that its content and its executable
        // permission are in place on disk.
        QFile f(java);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    qputenv("JAVA_HOME", dir.filePath("jdk").toUtf8());
    EXPECT_EQ(GetPathJava(), dir.filePath("jdk/bin/"));
    // This folder exists but has no bin/java, so the answer goes back to the one found at the
    // beginning.
    qputenv("JAVA_HOME", dir.path().toUtf8());
    EXPECT_EQ(GetPathJava(), cartella);

    // A null value means the variable was not set, which differs from set but empty; restoring it
    // as empty would change the environment of later tests.
    if (salvato.isNull())
        qunsetenv("JAVA_HOME");
    else
        qputenv("JAVA_HOME", salvato);
}

TEST(NomiPerRapporti, EventAndInputTypeNames)
{
    EXPECT_EQ(GetNomeMsg(MSG_INIT_APP), "MSG_INIT_APP");
    EXPECT_EQ(GetNomeMsg(MSG_ON_MENU), "MSG_ON_MENU");
    EXPECT_EQ(GetNomeMsg(MSG_FINE_IMPORTA_DA_TELEMATICO), "MSG_FINE_IMPORTA_DA_TELEMATICO");
    // The two codes without an entry, and one nobody uses.
    EXPECT_EQ(GetNomeMsg(MSG_INIT_APP_BEFORE_READ_INF), "6");
    EXPECT_EQ(GetNomeMsg(MSG_RUN_EXPO), "200");
    // Codes without a name come back as decimal digits. 4000000000 is above 2147483647, the
    // largest signed 32-bit number, so it also shows that event codes are treated as unsigned;
    // input types are signed, as -3 shows below.
    EXPECT_EQ(GetNomeMsg(4000000000u), "4000000000");

    EXPECT_EQ(GetNomeTipoInput(0), "TIPO_INPUT_NONE");
    EXPECT_EQ(GetNomeTipoInput(26), "TIPO_INPUT_STRINGA_NUMERICA_DECIMAL");
    EXPECT_EQ(GetNomeTipoInput(121), "TIPO_INPUT_CODICEFISCALE_ANAGRAFICA_UNICA");
    EXPECT_EQ(GetNomeTipoInput(122), "TIPO_INPUT_CODICEATTIVITA2025");
    EXPECT_EQ(GetNomeTipoInput(17), "17");
    EXPECT_EQ(GetNomeTipoInput(-3), "-3");
}

TEST(GeneraId, SevenDigitsFromZeroToEight)
{
    const QRegularExpression terreno("^TE[0-8]{7}$");
    const QRegularExpression fabbricato("^FB[0-8]{7}$");
    QString tutte;
    // 2000 ids give 14000 digits, enough that a digit missing by chance is practically impossible
    // if they are evenly drawn.
    for (int i = 0; i < 2000; ++i) {
        const QString t = GeneraIdTerreno();
        EXPECT_TRUE(terreno.match(t).hasMatch()) << t.toStdString();
        EXPECT_TRUE(fabbricato.match(GeneraIdFabbricato()).hasMatch());
        tutte += t.mid(2);
    }
    // Every digit from 0 to 8 turns up; 9 never does.
    for (char c = '0'; c <= '8'; ++c)
        EXPECT_TRUE(tutte.contains(QLatin1Char(c))) << c;
}

TEST(Dischi, LocalAndNetwork)
{
    EXPECT_TRUE(IsDiscoLocale(QDir::tempPath()));
    EXPECT_FALSE(IsDiscoDiRete(QDir::tempPath()));
    // An empty path counts as not local instead of falling back to the current folder.
    EXPECT_FALSE(IsDiscoLocale(QString()));
    EXPECT_TRUE(GetListaDrive().isEmpty());
}

// Gives each test clean globals, a temporary folder and an interface that records windows and
// replies from queues.
class Ambiente : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFrameGlobals();
        InterfacciaAttiva = true;
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { ResetFrameGlobals(); }

    // An installation of "Desktop Telematico" with the given log lines.
    QString installa(const QStringList& righeLog)
    {
        const QString base = dir.filePath("dt/");
        QDir().mkpath(base + "DesktopTelematico/Logs");
        QFile exe(base + "DesktopTelematico/DesktopTelematico.exe");
        // Only the presence of the executable matters, so it stays empty.
        EXPECT_TRUE(exe.open(QIODevice::WriteOnly));
        QFile log(base + "DesktopTelematico/Logs/rcp.log");
        EXPECT_TRUE(log.open(QIODevice::WriteOnly));
        for (const QString& r : righeLog)
            log.write(r.toUtf8() + "\n");
        // Both files are closed when the function returns, so the log is complete by the time a
        // caller reads it.
        return base;
    }

    testsupport::ScriptedUi ui;
    QTemporaryDir dir;
};

TEST_F(Ambiente, DrivesOfThisComputerAreRecorded)
{
    PrgConf.Dirs.Configs.Configs = dir.path() + "/";
    PrgConf.AppInfo.NomeComputer = "PC1";
    PrgConf.AppInfo.UserName = "mario";
    {
        IniFile ini(dir.filePath("InfoSetupZR.txt"));
        ini.writeString("Globale", "DriveUnivoco", "Z");
        ASSERT_TRUE(ini.save());
    }
    // Must add to the existing file: the value written above under "Globale" has to survive, while
    // the new one goes into a section named computer*user.
    ScriviInfoXSetupZR();
    const IniFile ini(dir.filePath("InfoSetupZR.txt"));
    EXPECT_EQ(ini.readString("Globale", "DriveUnivoco"), "Z");
    EXPECT_TRUE(ini.valueExists("PC1*mario", "DriveAssegnati"));
    EXPECT_EQ(ui->shown.size(), 0u);
}

TEST_F(Ambiente, NetworkDrivesAreNotAvailable)
{
    // The failure is reported twice over, with false to the caller and one message to the
    // operator.
    EXPECT_FALSE(MapNetworkDrive("//server/dati", "Z:\\"));
    ASSERT_EQ(ui->count("message"), 1);
    EXPECT_TRUE(ui->last("message")->text.contains("Drive: Z:"));
}

TEST_F(Ambiente, InstallationFolderIsAskedOnceAndRemembered)
{
    const QString base = installa({});
    // Wrong folder: the operator is told and nothing is remembered.
    ui->fileAnswers.push_back(dir.path());
    EXPECT_TRUE(GetPathInstallazioneDesktopTelematico().isEmpty());
    ASSERT_EQ(ui->count("message"), 1);
    EXPECT_TRUE(ui->last("message")->text.endsWith("DesktopTelematico.exe non trovato"));
    EXPECT_TRUE(PrgConf.Impostazioni.SuDisco.PathDesktopTelematico.isEmpty());

    // Given without its final slash; the function adds it, both in the result and in the
    // remembered setting.
    ui->fileAnswers.push_back(base.chopped(1));
    EXPECT_EQ(GetPathInstallazioneDesktopTelematico(), base);
    EXPECT_EQ(PrgConf.Impostazioni.SuDisco.PathDesktopTelematico, base);
    // The count includes the refused attempt: as nothing was remembered then, the question came up
    // a second time.
    EXPECT_EQ(ui->count("file"), 2);
    EXPECT_TRUE(ui->last("file")->title.contains("\"Desktop Telematico\""));
    // Remembered: no question the next time.
    EXPECT_EQ(GetPathInstallazioneDesktopTelematico(), base);
    EXPECT_EQ(ui->count("file"), 2);
}

TEST_F(Ambiente, UserAndFolderFromTheLogTheLaterLineWins)
{
    QDir().mkpath(dir.filePath("Db Uno"));
    QDir().mkpath(dir.filePath("db-due"));
    // MARIO appears twice and only the later folder counts. "Db Uno" contains a space, so the
    // folder must be read as the rest of the line and not as its next word.
    PrgConf.Impostazioni.SuDisco.PathDesktopTelematico = installa({
        "2025-01-10 10:00:00 INFO DesktopDB - user: MARIO " + dir.filePath("vecchia"),
        "2025-01-10 10:00:01 INFO DesktopDB - user: MARIO " + dir.filePath("Db Uno"),
        "riga qualsiasi",
        "2025-01-11 09:00:00 INFO DesktopDB - user: Anna " + dir.filePath("db-due"),
    });
    // The answer has to match an offered entry, "user - folder", from which the function takes the
    // two parts again.
    ui->inputAnswers.push_back("MARIO - " + dir.filePath("Db Uno"));
    QString utente, cartella;
    ASSERT_TRUE(GetPathDaDesktopTelematico(utente, cartella));
    EXPECT_EQ(utente, "MARIO");
    EXPECT_EQ(cartella, dir.filePath("Db Uno") + "/");
    const auto* in = ui->last("input");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->text, "Selezionare utente e percorso \"Desktop Telematico\"");
    EXPECT_EQ(in->kind, MSG_KIND_CONFERMA);

    // An empty optional stands for a cancelled question. Both outputs still hold the earlier
    // values here and must come back empty.
    ui->inputAnswers.push_back(std::nullopt);
    EXPECT_FALSE(GetPathDaDesktopTelematico(utente, cartella));
    EXPECT_TRUE(utente.isEmpty() && cartella.isEmpty());
}

TEST_F(Ambiente, ListOfferedFromTheLog)
{
    QDir().mkpath(dir.filePath("a"));
    QDir().mkpath(dir.filePath("b"));
    const QString log = installa({
        "x DesktopDB - user: U1 " + dir.filePath("a"),
        "x DesktopDB - user: U2 " + dir.filePath("b"),
        "x DesktopDB - user: U1 " + dir.filePath("b"),
        "x DesktopDB - user: U3 " + dir.filePath("non-esiste"),
    }) + "DesktopTelematico/Logs/rcp.log";
    // U1 moves from a to b and takes the position of its last line, after U2. U3 is left out
    // because its folder does not exist.
    EXPECT_EQ(VociDesktopTelematico(log),
              QStringList({"U2 - " + dir.filePath("b"), "U1 - " + dir.filePath("b")}));
}

TEST_F(Ambiente, MissingLogIsSaid)
{
    PrgConf.Impostazioni.SuDisco.PathDesktopTelematico = installa({});
    // The installation is remembered and intact except for the log, so the one message concerns
    // the log and no folder is asked for.
    QFile::remove(PrgConf.Impostazioni.SuDisco.PathDesktopTelematico + "DesktopTelematico/Logs/rcp.log");
    QString utente, cartella;
    EXPECT_FALSE(GetPathDaDesktopTelematico(utente, cartella));
    ASSERT_EQ(ui->count("message"), 1);
    EXPECT_TRUE(ui->last("message")->text.startsWith("File non trovato\r\n"));
}

} // namespace

namespace {

// The desktop's registration of a program for a file type, in a private XDG tree.
TEST(ProgrammaAssociato, ProgramWithoutItsArguments)
{
    // Holds both halves of a registration: the default for text/plain in config, and the program
    // it names in data/applications.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("config") && QDir(dir.path()).mkpath("data/applications"));
    {
        QFile m(dir.filePath("config/mimeapps.list"));
        ASSERT_TRUE(m.open(QIODevice::WriteOnly));
        m.write("[Default Applications]\ntext/plain=prova-dz.desktop\n");
        QFile d(dir.filePath("data/applications/prova-dz.desktop"));
        ASSERT_TRUE(d.open(QIODevice::WriteOnly));
        d.write("[Desktop Entry]\nType=Application\nName=Prova\nExec=\"/bin/cat\" --numera %f\nMimeType=text/plain;\n");
    }
    const QList<QByteArray> nomi{"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"};
    QList<QByteArray> salvati;
    for (const QByteArray& n : nomi)
        salvati << qgetenv(n.constData());
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
    // Points to the same private folder, otherwise programs installed on the machine could answer
    // in place of the test's own.
    qputenv("XDG_DATA_DIRS", dir.filePath("data").toUtf8());
    // The system's file types, without the system's programs.
    ASSERT_TRUE(QFile::link("/usr/share/mime", dir.filePath("data/mime")));

    // The Exec line has quotes, an option and the %f placeholder; only the bare program path may
    // remain.
    EXPECT_EQ(GetProgrammaAssociato("/tmp/note.txt"), "/bin/cat");
    EXPECT_EQ(GetProgrammaAssociato("/tmp/archivio.sconosciuto"), "");

    for (int i = 0; i < nomi.size(); ++i) {
        // Variables that were not set before are removed again, not left empty.
        if (salvati[i].isNull())
            qunsetenv(nomi[i].constData());
        else
            qputenv(nomi[i].constData(), salvati[i]);
    }
}

} // namespace
