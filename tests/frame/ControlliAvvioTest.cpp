/*
 * Exercises the checks and housekeeping done around program start and exit, from screen, fonts and
 * system version to the database server, the backup reminder and two INI files. The first four
 * tests call functions with plain arguments. The TEST_F ones prepare the shared PrgConf, replace
 * FrameHooks() entries with lambdas and read from ui->shown what the user would have seen. Those
 * lambdas often capture locals by reference, so they are valid only while their test runs. Several
 * tests move one configuration through successive states, so the order of their steps matters.
 */
#include "AvvioTest.h"

#include "frame/LibIniUtils.h"
#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QFile>

namespace avvio {

TEST(ControlliAvvio, ScreenDensityAndTextSizeAdvice)
{
    struct Caso {
        int dpi, punti;
        const char* primaRiga; // nullptr: no advice
    };
    // Resolution and text size are told apart by the first line. At 120 dpi with 9 points, and at
    // 144 with 12, it includes "degli elementi", so the dpi wording wins when both are raised; 96
    // dpi with 12 points gives the shorter sentence. With -1 dpi even 20 points give no advice.
    const Caso casi[] = {
        {96, 9, nullptr},
        {-1, 20, nullptr}, // no screen, nobody to advise
        {120, 9, "Per una corretta visualizzazione degli elementi si devono modificare"},
        {96, 12, "Per una corretta visualizzazione si devono modificare"},
        {144, 12, "Per una corretta visualizzazione degli elementi si devono modificare"},
    };
    for (const Caso& c : casi) {
        const QStringList righe = MessaggioDPI(c.dpi, c.punti);
        if (!c.primaRiga) {
            EXPECT_TRUE(righe.isEmpty()) << c.dpi << " " << c.punti;
            continue;
        }
        // A fatal check, because righe[0] below would read outside an empty list.
        ASSERT_EQ(righe.size(), 4) << c.dpi << " " << c.punti;
        EXPECT_EQ(righe[0], QLatin1String(c.primaRiga));
    }
}

TEST(ControlliAvvio, FontsTheProgramDrawsWith)
{
    EXPECT_EQ(FontRichiesti(), (QStringList{QStringLiteral("Liberation Sans"), QStringLiteral("Liberation Mono")}));
    // Installed names are compared without regard to case, since font lists may spell the same
    // family differently.
    EXPECT_TRUE(FontMancanti({QStringLiteral("liberation sans"), QStringLiteral("LIBERATION MONO")}).isEmpty());
    // What is missing comes back in the spelling of FontRichiesti().
    EXPECT_EQ(FontMancanti({QStringLiteral("Liberation Sans")}), QStringList{QStringLiteral("Liberation Mono")});
}

TEST(ControlliAvvio, ScreenResolution)
{
    // Either dimension alone can fail: 600 is too low however wide the screen, 1023 too narrow
    // however high. The limits differ in kind: a width of exactly 1024 is enough, a height of
    // exactly 600 is not, and 601 is.
    EXPECT_TRUE(RisoluzioneInsufficiente(QSize(1280, 600)));
    EXPECT_TRUE(RisoluzioneInsufficiente(QSize(1023, 768)));
    EXPECT_FALSE(RisoluzioneInsufficiente(QSize(1024, 601)));
}

TEST(ControlliAvvio, PlatformTextsInItalian)
{
    // The ampersand marks the shortcut letter in Qt texts, so the translation has to carry one of
    // its own.
    EXPECT_EQ(TraduciTestoPiattaforma(QStringLiteral("&Yes")), QStringLiteral("&Si"));
    EXPECT_EQ(TraduciTestoPiattaforma(QStringLiteral("N&o to All")), QStringLiteral("N&o a Tutti"));
    EXPECT_EQ(TraduciTestoPiattaforma(QStringLiteral("(NonBlanks)")), QStringLiteral("(Non Vuoti)"));
    // A text with no translation gives an empty string, not the source text back.
    EXPECT_TRUE(TraduciTestoPiattaforma(QStringLiteral("bom")).isEmpty());
    // Must come before the lookups below: QCoreApplication::translate otherwise returns the
    // English source text.
    TraduciRisorse();
    // The dialogs' own buttons now speak Italian.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annulla"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Si"));
}

TEST_F(AvvioTest, OldSystemCheck)
{
    struct Caso {
        TWindowsVersion versione;
        bool disabilitato;
        bool passa;
    };
    // NT4 appears twice: it passes with the check disabled and is refused with it enabled. The
    // refused row must stay last, because the message examined after the loop is the one it leaves
    // in ui->shown.
    const Caso casi[] = {{wvUnknown, false, true}, {wvWin95, false, false}, {wvWinNT4, true, true},
                         {wvWin2000, false, true}, {wvWinNT4, false, false}};
    InterfacciaAttiva = true;
    for (const Caso& c : casi) {
        // Emptied on each pass, so that the check below speaks of this row alone.
        ui->shown.clear();
        PrgConf.AppInfo.WinWinVer = c.versione;
        PrgConf.AppInfo.WinWinVerStr = QStringLiteral("Windows NT 4");
        PrgConf.DisableCheckOldOS = c.disabilitato;
        EXPECT_EQ(CheckSistemaOperativo(), c.passa) << int(c.versione);
        // A system that passes is passed silently; a refusal must say something.
        EXPECT_EQ(ui->shown.empty(), c.passa);
    }
    ASSERT_EQ(ui->shown.size(), 1u);
    const QStringList righe = ui->shown.back().text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(righe.size(), 10);
    EXPECT_EQ(righe[8], QStringLiteral("su: Windows NT 4"));
    EXPECT_EQ(ui->shown.back().kind, MSG_KIND_ATTENZIONE);
}

TEST_F(AvvioTest, ServerCheckWithTheDatabaseLayer)
{
    InterfacciaAttiva = true;
    QDir().mkpath(app + QStringLiteral("Configs"));
    PrgConf.Impostazioni.NomeFileSuDisco = app + QStringLiteral("Configs/Impostazioni_2025.txt");
    PrgConf.Dirs.App = app;
    PrgConf.FileSemaforo.NomeFile = app + QStringLiteral("semaforo.txt");
    QStringList provati;
    int login = 0;
    // Records each server tried and accepts a single one, so the list shows both how many attempts
    // were made and in which order.
    FrameHooks().VerificaConnessioneSQLServer = [&provati](const TDBParams& p) {
        provati << p.Server;
        return p.Server == QLatin1String("PC1\\TREVUL");
    };
    // Plays the login window: it changes the parameters through the reference and returns true, as
    // if the operator had confirmed.
    FrameHooks().LoginSQLServer = [&login](TDBParams& p) {
        ++login;
        p.Server = QStringLiteral("SCELTO");
        return true;
    };

    // Exactly one announced instance ending in TREVUL: tried and, working, stored.
    FrameHooks().CercaServerSQL = [] { return QStringList{QStringLiteral("PC1\\TREVUL"), QStringLiteral("PC2\\ALTRO")}; };
    EXPECT_TRUE(CheckConnessioneAlServer());
    EXPECT_EQ(provati, QStringList{QStringLiteral("PC1\\TREVUL")});
    EXPECT_EQ(login, 0);
    // A new IniFile reads the name back from disk, which shows it was stored and not just kept in
    // memory.
    EXPECT_EQ(IniFile(PrgConf.Impostazioni.NomeFileSuDisco).readString(QStringLiteral("Database"), QStringLiteral("Server")),
              QStringLiteral("PC1\\TREVUL"));

    // Two of them: the empty server (the embedded database) is tried; it fails here,
    // so the login window decides.
    PrgConf.DBParams.Server.clear();
    provati.clear();
    // The lower-case "trevul" counts as a match too. That makes two candidates, so neither is
    // picked.
    FrameHooks().CercaServerSQL = [] { return QStringList{QStringLiteral("A\\trevul"), QStringLiteral("B\\TREVUL")}; };
    EXPECT_TRUE(CheckConnessioneAlServer());
    // A list holding one empty string, not an empty list: there was exactly one attempt, with no
    // server name.
    EXPECT_EQ(provati, QStringList{QString()});
    EXPECT_EQ(login, 1);
    EXPECT_EQ(PrgConf.DBParams.Server, QStringLiteral("SCELTO"));

    // A server that does not answer, and a login window closed: start-up stops.
    PrgConf.DBParams.Server = QStringLiteral("SPENTO");
    // The verification hook set at the top is still in place and answers false for "SPENTO", so
    // the outcome rests on this login alone.
    FrameHooks().LoginSQLServer = [](TDBParams&) { return false; };
    EXPECT_FALSE(CheckConnessioneAlServer());

    // Without the database layer there is nothing to check.
    FrameHooks().VerificaConnessioneSQLServer = nullptr;
    EXPECT_TRUE(CheckConnessioneAlServer());
}

TEST_F(AvvioTest, BackupReminder)
{
    InterfacciaAttiva = true;
    FrameHooks().GetDirectoryBackup = [] { return QStringLiteral("/var/backup/"); };
    int salvate = 0;
    // Counts the saves and, as the counter is raised before the comparison, reports success each
    // time.
    FrameHooks().SalvaImpostazioni = [&salvate] { return ++salvate > 0; };
    TPrgConfImpostazioni& imp = PrgConf.Impostazioni;
    // The day of the last reminder is kept in two places; an invalid date in both means it has not
    // been shown yet.
    imp.Globale.DataInfoBackup = QDate();
    imp.SuDisco.DataInfoBackup = QDate();

    imp.ApplicazioneUtente.RicordaInfoBackup = false;
    SuggerisciPercorsiBackup();
    EXPECT_TRUE(ui->shown.empty());

    // A supplementary folder already set: the reminder goes away silently.
    imp.ApplicazioneUtente.RicordaInfoBackup = true;
    // One filled slot is enough, even at index 3 with the first ones left alone.
    imp.Globale.PathBackupSupp[3] = QStringLiteral("/mnt/usb/");
    SuggerisciPercorsiBackup();
    EXPECT_TRUE(ui->shown.empty());
    EXPECT_FALSE(imp.ApplicazioneUtente.RicordaInfoBackup);

    // Both the folder and the flag must be put back, since the silent step above switched the
    // reminder off.
    imp.Globale.PathBackupSupp[3].clear();
    imp.ApplicazioneUtente.RicordaInfoBackup = true;
    SuggerisciPercorsiBackup();
    ASSERT_EQ(ui->shown.size(), 1u);
    const QStringList righe = ui->shown.back().text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(righe.size(), 8);
    EXPECT_EQ(righe[4], QStringLiteral("\"Strumenti -> Modifica\", scheda \"Backup/Restore\""));
    EXPECT_EQ(righe[6], QStringLiteral("Suggerimento: inserirli su dischi diversi da quello della cartella attuale: /var/backup/"));
    EXPECT_TRUE(imp.ApplicazioneUtente.RicordaInfoBackup); // the box was not ticked
    EXPECT_EQ(imp.Globale.DataInfoBackup, QDate::currentDate()) << "for the office";
    EXPECT_EQ(imp.SuDisco.DataInfoBackup, QDate::currentDate()) << "for the installation";
    EXPECT_EQ(salvate, 1) << "the day is kept at once";

    // once a day at most: a second start the same day goes straight on, also on a
    // database that has no day yet (the office moved to another one)
    SuggerisciPercorsiBackup();
    EXPECT_EQ(ui->shown.size(), 1u);
    // Either day being today is enough to stay quiet. Here the office has none but the
    // installation still holds today; the next step turns the two round.
    imp.Globale.DataInfoBackup = QDate();
    SuggerisciPercorsiBackup();
    EXPECT_EQ(ui->shown.size(), 1u);
    // another workstation of the office, whose installation has no day yet
    imp.Globale.DataInfoBackup = QDate::currentDate();
    imp.SuDisco.DataInfoBackup = QDate();
    SuggerisciPercorsiBackup();
    EXPECT_EQ(ui->shown.size(), 1u);

    // Both days go back to yesterday, because one left at today would suppress the message.
    imp.Globale.DataInfoBackup = QDate::currentDate().addDays(-1);
    imp.SuDisco.DataInfoBackup = QDate::currentDate().addDays(-1);
    // The first field is the ticked box, which makes the call clear RicordaInfoBackup.
    ui->messageAnswers.push_back(UiMessageResult{true, false});
    SuggerisciPercorsiBackup();
    EXPECT_EQ(ui->shown.size(), 2u);
    EXPECT_FALSE(imp.ApplicazioneUtente.RicordaInfoBackup);
    imp.Globale.DataInfoBackup = QDate();
    imp.SuDisco.DataInfoBackup = QDate();
}

TEST_F(AvvioTest, ExitBackupOnlyForTheLastConnection)
{
    QList<int> modi;
    int utenti = 1;
    FrameHooks().EseguiBackupGiornaliero = [&modi](int modo) {
        modi << modo;
        return true;
    };
    // Reads utenti by reference, so the assignments below change what the hook answers.
    FrameHooks().GetNumeroUtentiConnessi = [&utenti] { return utenti; };
    FrameHooks().IsDBAssegnato = [] { return true; };

    // Four calls, of which the third alone meets all the conditions: switch on, one user, database
    // assigned. The others lack one each, so the list must end up with a single entry.
    EseguiBackupUscita(); // switch off
    PrgConf.Impostazioni.Globale.BackupUscita = true;
    utenti = 2;
    EseguiBackupUscita();
    utenti = 1;
    EseguiBackupUscita();
    FrameHooks().IsDBAssegnato = [] { return false; };
    EseguiBackupUscita();
    EXPECT_EQ(modi, QList<int>{2});
}

TEST_F(AvvioTest, SuiteMenuFileIsRewrittenOnlyForANewerProgram)
{
    PrgConf.Dirs.App = app;
    PrgConf.FileSemaforo.NomeFile = app + QStringLiteral("semaforo.txt");
    PrgConf.Apps.FileNameMenu = app + QStringLiteral("MenuApps-2025.txt");
    PrgConf.AppInfo.ExeName = QStringLiteral("dazaderuvuved770");
    PrgConf.AppInfo.UltimaModifica = QStringLiteral("10/03/2025");
    QDir().mkpath(app);
    {
        // The file on disk starts with a date earlier than the program's 10/03/2025, which is what
        // triggers the rewrite.
        IniFile vecchio;
        vecchio.writeString(QStringLiteral("$Globale"), QStringLiteral("DataUltModExe"), QStringLiteral("01/02/2025"));
        vecchio.writeString(QStringLiteral("Altro"), QStringLiteral("x"), QStringLiteral("y"));
        ASSERT_TRUE(vecchio.saveAs(PrgConf.Apps.FileNameMenu));
    }
    AggiornaFileMenuApp();
    IniFile menu(PrgConf.Apps.FileNameMenu);
    EXPECT_EQ(menu.readString(QStringLiteral("$Globale"), QStringLiteral("DataUltModExe")), QStringLiteral("10/03/2025"));
    EXPECT_EQ(menu.readString(QStringLiteral("$Globale"), QStringLiteral("ExeName")), QStringLiteral("dazaderuvuved770"));
    // The old content is replaced, not merged: a section unknown to the program disappears.
    EXPECT_FALSE(menu.sectionExists(QStringLiteral("Altro")));
    EXPECT_EQ(menu.readString(QStringLiteral("QRT"), QStringLiteral("ExeName")), QStringLiteral("KQRT_2025"));
    EXPECT_EQ(menu.readString(QStringLiteral("*Dichiarazioni"), QStringLiteral("11")), QStringLiteral("QRT"));
    // The semaphore was released.
    EXPECT_TRUE(CreaFileSemaforo());
    // Given back at once, so that the second update below does not find it taken.
    LiberaFileSemaforo();

    // A file as new as the program stays as it is.
    {
        // The file now bears the program's own date. The added section is a marker: a rewrite
        // would remove it, as it removed "Altro".
        IniFile f(PrgConf.Apps.FileNameMenu);
        f.writeString(QStringLiteral("Mio"), QStringLiteral("k"), QStringLiteral("v"));
        ASSERT_TRUE(f.save());
    }
    AggiornaFileMenuApp();
    EXPECT_TRUE(IniFile(PrgConf.Apps.FileNameMenu).sectionExists(QStringLiteral("Mio")));
}

TEST_F(AvvioTest, ApplicationOptionFile)
{
    PrgConf.Dirs.App = app;
    PrgConf.FileSemaforo.NomeFile = app + QStringLiteral("semaforo.txt");
    PrgConf.AppOptions.FileName = app + QStringLiteral("opzioni.txt");
    PrgConf.AppInfo.Titolo = QStringLiteral("Dazaderuvuved 770 - 2025");
    PrgConf.AppInfo.Build = QStringLiteral("25.0.0.1");
    PrgConf.UpgradeInfo.UrlFileIni = QStringLiteral("http://server/uptxt/Set-qrt-2025.txt");
    QDir().mkpath(app);
    {
        // Holds just the first-use date, a value that must survive the update.
        IniFile f;
        f.writeString(QStringLiteral("Globale"), QStringLiteral("FirstTime"), QStringLiteral("01/01/2025"));
        ASSERT_TRUE(f.saveAs(PrgConf.AppOptions.FileName));
    }
    ImpostaApplicazione();
    const IniFile opzioni(PrgConf.AppOptions.FileName);
    EXPECT_EQ(opzioni.readString(QStringLiteral("Globale"), QStringLiteral("FirstTime")), QStringLiteral("01/01/2025"));
    // Missing from the file until now: the call adds it from AppInfo.Build and leaves the existing
    // key alone.
    EXPECT_EQ(opzioni.readString(QStringLiteral("Globale"), QStringLiteral("Versione")), QStringLiteral("25.0.0.1"));
    // Just the part of UrlFileIni after the last slash is stored.
    EXPECT_EQ(opzioni.readString(QStringLiteral("Globale"), QStringLiteral("News")), QStringLiteral("Set-qrt-2025.txt"));
}

} // namespace avvio
