/*
 * Runs the loading and saving of the yearly settings file and of the database login against real
 * INI files in a temporary folder. The fixture points the global PrgConf at that folder; a test
 * seeds a file with scrivi, calls a load or save function, then looks at PrgConf, at a TDBParams
 * or at the file reread by leggi. The functions take their file names and the semaphore from
 * PrgConf, so it is reset before and after each test. The scripted UI records the messages and
 * retries that come up on the way.
 */
#include "frame/LibGlobals.h"
#include "frame/LibImpostazioni.h"
#include "platform/IniFile.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

class ImpostazioniFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFrameGlobals();
        // With the interface active, errors arrive at the scripted UI as "message", the kind that
        // InvalidStoredPasswordIsReported counts.
        InterfacciaAttiva = true;
        ASSERT_TRUE(dir.isValid());
        PrgConf.Impostazioni.NomeFileSuDisco = dir.filePath("Impostazioni_2025.txt");
        PrgConf.Impostazioni.NomeFileSuDiscoAnnoPrecedente = dir.filePath("Impostazioni_2024.txt");
        PrgConf.FileSemaforo.NomeFile = dir.filePath("semaforo.txt");
        // The default password is handed over scrambled, while loading gives it back in plain
        // form, as the first test checks.
        SetPasswordPredefinitaDB(CriptaPassword("Predefinita#1"));
    }
    void TearDown() override
    {
        SetPasswordPredefinitaDB(QString());
        ResetFrameGlobals();
    }

    // Goes through IniFile, so the file has the form the program itself would save. A failed
    // ASSERT here leaves this helper but not the calling test, which then carries on without its
    // file.
    void scrivi(const QString& nome, const QString& testo)
    {
        IniFile ini;
        ini.loadFromText(testo);
        ASSERT_TRUE(ini.saveAs(dir.filePath(nome)));
    }
    // Builds a new IniFile on each call, so a test sees what is on disk at that moment and not
    // what PrgConf holds.
    IniFile leggi(const QString& nome) { return IniFile(dir.filePath(nome)); }

    testsupport::ScriptedUi ui;
    QTemporaryDir dir;
};

TEST_F(ImpostazioniFile, NoFileGivesTheDefaultsAndTheBuiltInLogin)
{
    ASSERT_TRUE(CaricaImpostazioniDaDisco());
    EXPECT_TRUE(PrgConf.Impostazioni.SuDisco.EseguiBackup);
    EXPECT_TRUE(PrgConf.Impostazioni.SuDisco.PathDesktopTelematico.isEmpty());
    // Loading with no file is a success and must not create one as a side effect.
    EXPECT_FALSE(QFile::exists(PrgConf.Impostazioni.NomeFileSuDisco));

    TDBParams p;
    ASSERT_TRUE(CaricaParametriDatabase(p));
    EXPECT_EQ(p.Istanza, "TREVUL");
    EXPECT_EQ(p.Database, "Rivoroz");
    EXPECT_EQ(p.Username, "postgres");
    EXPECT_EQ(p.Password, "Predefinita#1");
    EXPECT_EQ(p.Authentication, auServer);
    EXPECT_FALSE(p.LoginModificato);
    EXPECT_FALSE(p.SalvaPassword);
    EXPECT_TRUE(p.Server.isEmpty());
    EXPECT_EQ(ui->shown.size(), 0u);

    // An instance already chosen is kept; the database is always the program's.
    p.Istanza = "ALTRA";
    p.Database = "Altro";
    ASSERT_TRUE(CaricaParametriDatabase(p));
    EXPECT_EQ(p.Istanza, "ALTRA");
    EXPECT_EQ(p.Database, "Rivoroz");
}

TEST_F(ImpostazioniFile, LastYearsFileIsCarriedOverOnce)
{
    // Both kinds of quote are in the password to show that they pass through the scrambling and
    // the INI value unchanged.
    const QString password = CriptaPassword("Segreta'\"1");
    scrivi("Impostazioni_2024.txt", "[Configurazione]\r\nEseguiBackup=0\r\nPathDesktopTelematico=/opt/dt/\r\n"
                                    "[Database]\r\nServer=srv01\r\nLoginModificato=1\r\nAuthentication=auServer\r\n"
                                    "Username=mario\r\nSalvaPassword=1\r\nPassword="
                                        + password + "\r\n");
    ASSERT_TRUE(CaricaImpostazioniDaDisco());
    EXPECT_FALSE(PrgConf.Impostazioni.SuDisco.EseguiBackup);
    EXPECT_EQ(PrgConf.Impostazioni.SuDisco.PathDesktopTelematico, "/opt/dt/");

    const IniFile nuovo = leggi("Impostazioni_2025.txt");
    // Last year's section Configurazione becomes Globale in the new file, while Database keeps its
    // name.
    EXPECT_EQ(nuovo.sections(), QStringList({"Globale", "Database"}));
    EXPECT_EQ(nuovo.readString("Globale", "EseguiBackup"), "0");
    EXPECT_EQ(nuovo.readString("Database", "Password"), password); // still scrambled
    EXPECT_EQ(nuovo.sectionKeys("Database"),
              QStringList({"Server", "LoginModificato", "Authentication", "Username", "SalvaPassword", "Password"}));

    TDBParams p;
    ASSERT_TRUE(CaricaParametriDatabase(p));
    EXPECT_EQ(p.Server, "srv01");
    EXPECT_TRUE(p.LoginModificato);
    EXPECT_EQ(p.Username, "mario");
    EXPECT_EQ(p.Password, "Segreta'\"1");

    // Once the 2025 file exists last year's is not read again.
    scrivi("Impostazioni_2024.txt", "[Configurazione]\r\nPathDesktopTelematico=/altro/\r\n");
    // The 2024 file now holds /altro/, so a second carry-over would show up as a changed path.
    ASSERT_TRUE(CaricaImpostazioniDaDisco());
    EXPECT_EQ(PrgConf.Impostazioni.SuDisco.PathDesktopTelematico, "/opt/dt/");
}

TEST_F(ImpostazioniFile, SwitchesAreSavedWithoutTouchingTheDatabaseSection)
{
    // The file starts with no Globale section, so the save has to add one beside the existing
    // login.
    scrivi("Impostazioni_2025.txt", "[Database]\r\nServer=srv01\r\nLoginModificato=0\r\n");
    PrgConf.Impostazioni.SuDisco.EseguiBackup = false;
    PrgConf.Impostazioni.SuDisco.PathDesktopTelematico = "/opt/dt/";
    ASSERT_TRUE(SalvaImpostazioniSuDisco());
    // Clears the copy in memory, so the path checked below has to come from the file.
    PrgConf.Impostazioni.SuDisco = {};
    ASSERT_TRUE(CaricaImpostazioniDaDisco());
    EXPECT_FALSE(PrgConf.Impostazioni.SuDisco.EseguiBackup);
    EXPECT_EQ(PrgConf.Impostazioni.SuDisco.PathDesktopTelematico, "/opt/dt/");
    EXPECT_EQ(leggi("Impostazioni_2025.txt").readString("Database", "Server"), "srv01");
}

TEST_F(ImpostazioniFile, WhatTheLoginWritesDependsOnItsKind)
{
    struct Caso {
        bool modificato;
        int autenticazione;
        bool salva;
        QStringList chiavi;
    };
    // The key lists are exact and in file order. An unmodified login stores just the server and
    // the flag, Windows authentication adds its kind, and a password is written only for a
    // modified server login with SalvaPassword set.
    const Caso casi[] = {
        {false, auServer, true, {"Server", "LoginModificato"}},
        {true, auWindows, true, {"Server", "LoginModificato", "Authentication"}},
        {true, auServer, false, {"Server", "LoginModificato", "Authentication", "Username", "SalvaPassword"}},
        {true, auServer, true,
         {"Server", "LoginModificato", "Authentication", "Username", "SalvaPassword", "Password"}},
    };
    for (const Caso& c : casi) {
        TDBParams p;
        p.Server = "srv02";
        // The instance is set but appears in none of the expected key lists: it is not stored.
        p.Istanza = "NONSCRITTA";
        p.LoginModificato = c.modificato;
        p.Authentication = c.autenticazione;
        p.Username = "anna";
        p.Password = "pässwörd€";
        p.SalvaPassword = c.salva;
        ASSERT_TRUE(SalvaParametriDatabase(p));
        const IniFile ini = leggi("Impostazioni_2025.txt");
        EXPECT_EQ(ini.sectionKeys("Database"), c.chiavi);

        TDBParams l;
        ASSERT_TRUE(CaricaParametriDatabase(l));
        EXPECT_EQ(l.Server, "srv02");
        EXPECT_EQ(l.LoginModificato, c.modificato);
        // With an unmodified login no Authentication key is written, so loading falls back to
        // auServer.
        EXPECT_EQ(l.Authentication, c.modificato ? c.autenticazione : int(auServer));
        // Without SalvaPassword there is no Password key, and the password loads as empty instead
        // of as the built-in one.
        if (c.modificato && c.autenticazione == auServer) {
            EXPECT_EQ(l.Password, c.salva ? "pässwörd€" : "");
        }
        // The name "anna" was not stored, so the built-in user comes back.
        if (!c.modificato) {
            EXPECT_EQ(l.Username, "postgres");
        }
    }
    EXPECT_EQ(ui->shown.size(), 0u);
}

TEST_F(ImpostazioniFile, EveryPasswordSurvivesItsScrambledForm)
{
    // Scrambled bytes fall on every value, also on those the code page leaves undefined.
    for (int i = 0; i < 300; ++i) {
        // Lengths run from 1 to 17. For i = 2 the indices are 2, 5 and 8, giving 9, a double quote
        // and §. The literal has 11 characters plus its terminator, so modulo 12 stays inside the
        // array, and index 11 (i = 5, j = 0) puts a zero character in the password.
        QString pw;
        for (int j = 0; j <= i % 17; ++j)
            pw += QChar(u"aZ9 '\"è€§_-"[(i * 7 + j * 3) % 12]);
        const QString hex = CriptaPassword(pw);
        EXPECT_EQ(hex, hex.toUpper());
        // Two hexadecimal digits per character, since each character used here takes one byte.
        EXPECT_EQ(hex.size(), pw.size() * 2);
        EXPECT_EQ(DecriptaPassword(hex), pw);
    }
}

TEST_F(ImpostazioniFile, InvalidStoredPasswordIsReported)
{
    // These switches are the ones under which a password is stored, so the value is really read;
    // ZZ is not hexadecimal and cannot be unscrambled.
    scrivi("Impostazioni_2025.txt", "[Database]\r\nLoginModificato=1\r\nAuthentication=auServer\r\n"
                                    "SalvaPassword=1\r\nPassword=ZZ\r\n");
    TDBParams p;
    EXPECT_FALSE(CaricaParametriDatabase(p));
    ASSERT_EQ(ui->count("message"), 1);
    EXPECT_TRUE(ui->last("message")->text.contains("CaricaParametriDatabase"));
    EXPECT_TRUE(ui->last("message")->text.contains("Nome file: " + PrgConf.Impostazioni.NomeFileSuDisco));
}

TEST_F(ImpostazioniFile, SemaphoreHeldElsewhereLeavesTheFileAlone)
{
    scrivi("Impostazioni_2025.txt", "[Globale]\r\nEseguiBackup=1\r\n");
    // An flock lock belongs to the open file description, so this descriptor blocks a second open
    // of the same file even within one process.
    const int fd = ::open(QFile::encodeName(PrgConf.FileSemaforo.NomeFile).constData(), O_RDWR | O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ui->retryGiveUpAfter = 2;

    PrgConf.Impostazioni.SuDisco.EseguiBackup = false;
    EXPECT_FALSE(SalvaImpostazioniSuDisco());
    EXPECT_FALSE(SalvaParametriDatabase(TDBParams{}));
    TDBParams p;
    EXPECT_FALSE(CaricaParametriDatabase(p));
    EXPECT_FALSE(CaricaImpostazioniDaDisco());
    // One entry for each of the four refused calls, two saves and two loads, although each wait
    // gives up only after 2 tries.
    EXPECT_EQ(ui->count("retry"), 4);
    EXPECT_TRUE(ui->last("retry")->text.contains("Lettura file: " + PrgConf.Impostazioni.NomeFileSuDisco));
    EXPECT_EQ(leggi("Impostazioni_2025.txt").toText(), "[Globale]\r\nEseguiBackup=1\r\n");
    ::close(fd);

    // Released: the next attempt works and the semaphore is let go again.
    EXPECT_TRUE(SalvaImpostazioniSuDisco());
    // A handle of -1 means that the semaphore is not held.
    EXPECT_EQ(PrgConf.FileSemaforo.HandleFile, -1);
}

TEST(InfoPC, NothingIsRecorded)
{
    EXPECT_FALSE(AggiornaInfoPC());
}

} // namespace
