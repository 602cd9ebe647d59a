/*
 * Checks how the program's options are loaded from and saved to a yearly table, and how the build
 * that last ran is recorded and compared. The functions under test take no arguments: they find
 * the database through UniDB and the application, user and build through PrgConf.AppInfo, so the
 * fixture fills both before they are called and clears them afterwards. Tests change PrgConf or
 * write raw rows, call load, save or the version check, then compare the globals and the tables.
 * Options live in four scopes, told apart by key1 together with the applicazione and utente
 * columns.
 */
#include "database/DbFixture.h"
#include "database/schema/LibDbSchema.h"
#include "database/engine/LibImpostazioniDB.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"

#include <QDate>

namespace {

// The helpers read and write the option tables with plain SQL, so what a test expects doesn't
// depend on the load and save code it is testing.
class ImpostazioniDB : public DbTest {
protected:
    void SetUp() override
    {
        // The globals outlive a test, so options set by an earlier one would otherwise pass for
        // loaded values here.
        ResetFrameGlobals();
        DbTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function; without this check
        // the code below would go on with no usable database.
        if (HasFatalFailure())
            return;
        // UniDB only borrows the pointer; the fixture's db stays the owner. It must be set before
        // the two tables are created below.
        UniDB = db.get();
        PrgConf.AppInfo.Sigla = "QRT";
        PrgConf.AppInfo.UserName = "mario";
        PrgConf.AppInfo.NomeComputer = "PC1";
        PrgConf.AppInfo.Titolo = "Dazaderuvuved 770 - 2025";
        PrgConf.AppInfo.Build = "37.1.0.454";
        ASSERT_TRUE(CreaTabellaImpostazioni());
        ASSERT_TRUE(CreaTabellaVersioneApplicazione());
    }
    void TearDown() override
    {
        // Cleared before the base class tears down, so the global never points at a database that
        // is already gone.
        UniDB = nullptr;
        ResetFrameGlobals();
        DbTest::TearDown();
    }

    // Last year's table, as last year's program made it.
    void creaTabella(const QString& nome)
    {
        // A table name can't be a bound parameter, so it is joined into the text; row values in
        // riga are bound instead.
        esegui(TIstruzioneSQL("create table " + nome
                              + " (key1 varchar(20), key2 smallint, applicazione varchar(20), utente varchar(30), "
                                "identificativo varchar(80), valore text, info varchar(50), reserved varchar(50))"));
    }
    // Leaves info and reserved null. key2 holds the year and is given apart from the table name,
    // so a test can put a row of one year into another year's table.
    void riga(const QString& tabella, const QString& key1, int key2, const QString& app, const QString& utente,
              const QString& id, const QString& valore)
    {
        esegui(TIstruzioneSQL("insert into " + tabella
                                  + " (key1, key2, applicazione, utente, identificativo, valore) values (?, ?, ?, ?, ?, ?)",
                              {key1, key2, app, utente, id, valore}));
    }
    // Counts in the 2025 table only, whatever other tables a test has filled. The condition is
    // pasted into the SQL and may hold placeholders for parametri.
    int righe(const QString& condizione = "1 = 1", const QVariantList& parametri = {})
    {
        return valore(TIstruzioneSQL("select count(*) from tbl_impostazioni_2025 where " + condizione, parametri))
            .toInt();
    }
    // Doesn't filter by user or application, so it suits options that have a single row in their
    // scope.
    QString valoreDi(const QString& key1, const QString& id)
    {
        return valore(TIstruzioneSQL("select valore from tbl_impostazioni_2025 where key1 = ? and identificativo = ?",
                                     {key1, id}))
            .toString();
    }
};

TEST_P(ImpostazioniDB, EmptyDatabaseGetsEveryOptionWithItsDefault)
{
    ASSERT_TRUE(CaricaImpostazioni());
    EXPECT_EQ(PrgConf.Impostazioni.Globale.GiorniBackup, 15);
    EXPECT_TRUE(PrgConf.Impostazioni.Utente.PrintScreen);
    EXPECT_EQ(PrgConf.Impostazioni.Applicazione.F24.GiorniDaConsiderare, 365);
    ASSERT_TRUE(SalvaImpostazioni());
    // The four scopes counted below add up to this: 20 + 7 + 8 + 7 = 42. The list of recent
    // documents is empty and adds no row.
    EXPECT_EQ(righe(), 42);
    EXPECT_EQ(righe("key2 = 2025"), 42);
    EXPECT_EQ(righe("key1 = 'globale' and applicazione = '' and utente = ''"), 20);
    EXPECT_EQ(righe("key1 = 'utente' and applicazione = '' and utente = 'mario'"), 7);
    EXPECT_EQ(righe("key1 = 'applicazione' and applicazione = 'QRT' and utente = ''"), 8);
    EXPECT_EQ(righe("key1 = 'applicazione_utente' and applicazione = 'QRT' and utente = 'mario'"), 7);
    EXPECT_EQ(valoreDi("globale", "CheckUpgradeOnStart"), "True");
    EXPECT_EQ(valoreDi("globale", "GiorniBackup"), "15");
    // Held in memory as a number of days, 365, but stored as the date that many days from today,
    // so the expected text is worked out at run time.
    EXPECT_EQ(valoreDi("applicazione", "F24_DataDaConsiderare"), DateToStr(QDate::currentDate().addDays(365)));
    EXPECT_EQ(erroriMostrati(), 0);

    // Saving again rewrites the same rows.
    ASSERT_TRUE(SalvaImpostazioni());
    EXPECT_EQ(righe(), 42);
}

TEST_P(ImpostazioniDB, OptionsComeBackPerUserAndApplication)
{
    ASSERT_TRUE(CaricaImpostazioni());
    PrgConf.Impostazioni.Globale.GiorniBackup = 20;
    PrgConf.Impostazioni.Utente.CurrentSkin = 5;
    PrgConf.Impostazioni.Utente.TestoEMail = "Gentile cliente, l'allegato \"770\"";
    PrgConf.Impostazioni.ApplicazioneUtente.UltimoCF = "RSSMRA80A01H501U";
    // Each entry of the list is stored as a row of its own, so these three add 3 to the 42.
    PrgConf.Impostazioni.ApplicazioneUtente.DocumentiRecenti = {"A*B*C*D", "E*F*G*H", "I*L*M*N"};
    ASSERT_TRUE(SalvaImpostazioni());

    // Another user of the same office: the office's options, his own defaults.
    PrgConf.Impostazioni = {};
    // The options were just reset to their defaults, so whatever is found after the load came from
    // the table.
    PrgConf.AppInfo.UserName = "anna";
    ASSERT_TRUE(CaricaImpostazioni());
    EXPECT_EQ(PrgConf.Impostazioni.Globale.GiorniBackup, 20);
    EXPECT_EQ(PrgConf.Impostazioni.Utente.CurrentSkin, 0);
    EXPECT_TRUE(PrgConf.Impostazioni.ApplicazioneUtente.UltimoCF.isEmpty());
    ASSERT_TRUE(SalvaImpostazioni());
    // mario has his 42 rows and 3 recent documents. anna adds only the two per-user scopes, 7 + 7
    // = 14; the 20 global and 8 application rows are shared. Total 59.
    EXPECT_EQ(righe(), 42 + 3 + 14);

    // The first user again, his name written in another case.
    PrgConf.Impostazioni = {};
    PrgConf.AppInfo.UserName = "MARIO";
    ASSERT_TRUE(CaricaImpostazioni());
    EXPECT_EQ(PrgConf.Impostazioni.Utente.CurrentSkin, 5);
    EXPECT_EQ(PrgConf.Impostazioni.Utente.TestoEMail, "Gentile cliente, l'allegato \"770\"");
    EXPECT_EQ(PrgConf.Impostazioni.ApplicazioneUtente.UltimoCF, "RSSMRA80A01H501U");
    EXPECT_EQ(PrgConf.Impostazioni.ApplicazioneUtente.DocumentiRecenti, QStringList({"A*B*C*D", "E*F*G*H", "I*L*M*N"}));

    // A shorter list leaves no rows behind.
    PrgConf.Impostazioni.ApplicazioneUtente.DocumentiRecenti = {"X*Y*Z*W"};
    ASSERT_TRUE(SalvaImpostazioni());
    EXPECT_EQ(righe("identificativo like 'DocumentiRecenti%' and utente = 'mario'"), 1);
    // 57 rows also show that saving as MARIO replaced mario's rows; a match that minded case would
    // have added a second set.
    EXPECT_EQ(righe(), 42 + 1 + 14);
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST_P(ImpostazioniDB, LastYearsTableIsCarriedOverOnce)
{
    // This year's table exists from SetUp but is empty, which is the condition for copying last
    // year's rows.
    creaTabella("tbl_impostazioni_2024");
    const QString t = "tbl_impostazioni_2024";
    riga(t, "globale", 2024, "", "", "GiorniBackup", "3");
    riga(t, "globale", 2024, "", "", "GiorniBackup2", "3");
    riga(t, "utente", 2024, "", "mario", "RicordaPathBackupSupplementare", "False");
    riga(t, "utente", 2024, "", "mario", "Skin", "9");
    riga(t, "utente", 2024, "", "mario", "TestoEMail", "vecchio testo");
    riga(t, "applicazione_utente", 2024, "QRT", "mario", "RicordaInfoBackup", "False");
    riga(t, "applicazione_utente", 2024, "QRT", "mario", "UltimoCF", "BNCLRA70C41F205Z");
    // Another application's row is copied like the others, but must not be picked up as the
    // UltimoCF of QRT.
    riga(t, "applicazione_utente", 2024, "XYZ", "mario", "UltimoCF", "di un'altra applicazione");

    ASSERT_TRUE(CaricaImpostazioni());
    // Eight rows went in and TestoEMail is left out, so seven arrive, their key2 moved from 2024
    // to 2025.
    EXPECT_EQ(righe("key2 = 2025"), 7); // the copied rows, without the dropped option
    EXPECT_EQ(righe("identificativo = 'TestoEMail'"), 0);
    // The stored 3 is raised to 7, the minimum for this option. The supplementary value on the
    // next line has no such minimum and keeps its 3.
    EXPECT_EQ(PrgConf.Impostazioni.Globale.GiorniBackup, 7);
    EXPECT_EQ(PrgConf.Impostazioni.Globale.GiorniBackupSupp[2], 3);
    EXPECT_EQ(PrgConf.Impostazioni.Utente.CurrentSkin, 9);
    // Stored as False last year, yet true after the carry-over: the two Ricorda options don't keep
    // last year's answer.
    EXPECT_TRUE(PrgConf.Impostazioni.Utente.RicordaPathBackupSupplementare);
    EXPECT_TRUE(PrgConf.Impostazioni.ApplicazioneUtente.RicordaInfoBackup);
    EXPECT_EQ(PrgConf.Impostazioni.ApplicazioneUtente.UltimoCF, "BNCLRA70C41F205Z");

    // Once this year's table has rows last year's is not read again.
    riga(t, "utente", 2024, "", "mario", "BoldInput", "True");
    ASSERT_TRUE(CaricaImpostazioni());
    // BoldInput was added to the 2024 table after the copy, so finding it true would mean that
    // table had been read a second time.
    EXPECT_FALSE(PrgConf.Impostazioni.Utente.BoldInput);
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST_P(ImpostazioniDB, BadValuesInTheTableAreClampedOrDefaulted)
{
    const QString t = QString::fromLatin1(TABELLA_IMPOSTAZIONI);
    // Below the minimum, so it loads as 7 and not as the default of 15 that an absent row gives.
    riga(t, "globale", 2025, "", "", "GiorniBackup", "-4");
    // Neither this text nor the empty one below is a boolean, so both options fall back to their
    // default, true.
    riga(t, "globale", 2025, "", "", "ControlloTelematico", "boh");
    riga(t, "globale", 2025, "", "", "DataSuPdf", "");
    riga(t, "utente", 2025, "", "mario", "Skin", "tre");
    // Sits in this year's table with last year's key2: loading has to select on the year column
    // too, not rely on the table name.
    riga(t, "globale", 2024, "", "", "BackupUscita", "True"); // not this year's
    ASSERT_TRUE(CaricaImpostazioni());
    EXPECT_EQ(PrgConf.Impostazioni.Globale.GiorniBackup, 7);
    EXPECT_TRUE(PrgConf.Impostazioni.Globale.ControlloTelematico);
    EXPECT_TRUE(PrgConf.Impostazioni.Globale.StampaDataSuPdf);
    EXPECT_EQ(PrgConf.Impostazioni.Utente.CurrentSkin, 0);
    EXPECT_FALSE(PrgConf.Impostazioni.Globale.BackupUscita);
    ASSERT_TRUE(SalvaImpostazioni());
    // Saving writes the corrected values back, so the bad text is gone from the table after one
    // load and save.
    EXPECT_EQ(valoreDi("globale", "GiorniBackup"), "7");
    EXPECT_EQ(valoreDi("globale", "ControlloTelematico"), "True");
}

TEST_P(ImpostazioniDB, MissingTableStopsTheStart)
{
    esegui("drop table tbl_impostazioni_2025");
    // A missing table is reported through the return value, for load and save alike, and not by an
    // exception reaching the caller.
    EXPECT_FALSE(CaricaImpostazioni());
    EXPECT_FALSE(SalvaImpostazioni());
}

TEST_P(ImpostazioniDB, HooksAreInstalled)
{
    InstallaImpostazioni();
    // A reference to the global hooks, so the calls below go through the functions just installed,
    // as the frame would make them.
    const TFrameHooks& h = FrameHooks();
    EXPECT_TRUE(h.CaricaImpostazioni && h.SalvaImpostazioni && h.VerificaVersioneApplicazione);
    ASSERT_TRUE(h.CaricaImpostazioni());
    ASSERT_TRUE(h.SalvaImpostazioni());
    EXPECT_EQ(righe(), 42);
    // The hooks are global too; left installed, they would still be there for the next test.
    ResetFrameHooks();
}

// ---------------------------------------------------------------- application version

TEST_P(ImpostazioniDB, BuildIsRecordedAndAnOlderOneRefused)
{
    // The table is empty, so this first check accepts the build and inserts its row.
    ASSERT_TRUE(VerificaVersioneApplicazione());
    EXPECT_EQ(valore("select build from tbl_app_version where key1 = 'QRT' and anno = '2025'").toString(),
              "37.1.0.454");
    EXPECT_EQ(valore("select computer from tbl_app_version").toString(), "PC1");

    // Same build in its first three numbers: nothing changes.
    esegui(TIstruzioneSQL("update tbl_app_version set firstrun = ?", {QDate(2025, 3, 1)}));
    PrgConf.AppInfo.Build = "37.1.0.460";
    // 454 and 460 differ only in the fourth number, which isn't compared: the build passes and the
    // stored row keeps 454.
    ASSERT_TRUE(VerificaVersioneApplicazione());
    EXPECT_EQ(valore("select build from tbl_app_version").toString(), "37.1.0.454");

    // Newer: recorded.
    PrgConf.AppInfo.Build = "37.10.0.1";
    PrgConf.AppInfo.UserName = "anna";
    ASSERT_TRUE(VerificaVersioneApplicazione());
    EXPECT_EQ(valore("select build from tbl_app_version").toString(), "37.10.0.1");
    EXPECT_EQ(valore("select username from tbl_app_version").toString(), "anna");
    // The newer build overwrites the application's row instead of adding one.
    EXPECT_EQ(valore("select count(*) from tbl_app_version").toInt(), 1);
    // Sets a fixed first-run date, so the "Installata il" line of the message below can be
    // compared with a known text.
    esegui(TIstruzioneSQL("update tbl_app_version set firstrun = ?", {QDate(2025, 3, 1)}));

    // Older: refused, told, and the update offered.
    QList<bool> controlli;
    // The lambda holds a reference to the local list, so the hook is reset as soon as the call is
    // over.
    FrameHooks().CheckUpgrade = [&](bool manuale) { controlli << manuale; };
    // Compared as numbers, 2 is less than 10, so 37.2 is older than 37.10; compared as text it
    // would pass for newer.
    PrgConf.AppInfo.Build = "37.2.0.1";
    EXPECT_FALSE(VerificaVersioneApplicazione());
    ResetFrameHooks();
    EXPECT_EQ(controlli, QList<bool>({true}));
    const auto* m = ui->last("message");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->kind, MSG_KIND_INFORMAZIONE);
    EXPECT_EQ(m->title, "Dazaderuvuved 770 - 2025");
    const QStringList righeMsg = m->text.split("\r\n");
    ASSERT_EQ(righeMsg.size(), 11);
    EXPECT_EQ(righeMsg[3], "Versione corrente: 37.2.0.1");
    EXPECT_EQ(righeMsg[4], "Ultima versione installata: 37.10.0.1");
    EXPECT_EQ(righeMsg[6], "Installata il: 01/03/2025");
    EXPECT_EQ(righeMsg[7], "Nome utente: anna");
    // A refused start must leave the record alone, or the older build would be accepted next time.
    EXPECT_EQ(valore("select build from tbl_app_version").toString(), "37.10.0.1");

    // A stored build of the ".0.0" kind gets the short message.
    esegui("update tbl_app_version set build = '38.0.0.0'");
    // Still refused, since 38 is above 37. The hooks were reset above, so the refusal doesn't
    // depend on the test's CheckUpgrade.
    EXPECT_FALSE(VerificaVersioneApplicazione());
    EXPECT_EQ(ui->last("message")->text.split("\r\n").size(), 4);
}

TEST_P(ImpostazioniDB, TheF24ApplicationHasNoYear)
{
    PrgConf.AppInfo.Sigla = "F24";
    ASSERT_TRUE(VerificaVersioneApplicazione());
    // The row is stored with an empty anno where QRT has 2025.
    EXPECT_EQ(valore("select count(*) from tbl_app_version where key1 = 'F24' and anno = ''").toInt(), 1);
    // The second run must find that row by its empty year; otherwise it would insert another and
    // the count would be 2.
    ASSERT_TRUE(VerificaVersioneApplicazione());
    EXPECT_EQ(valore("select count(*) from tbl_app_version").toInt(), 1);
}

DZ_DB_TEST_SUITE(ImpostazioniDB);

} // namespace
