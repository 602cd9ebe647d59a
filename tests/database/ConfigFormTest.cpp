// The settings window on real widgets over a real settings table, on both engines.

#include "database/DbFixture.h"
#include "database/schema/LibBackupDB.h"
#include "database/schema/LibBackupGiornaliero.h"
#include "database/engine/LibDBApi.h"
#include "database/windows/LibConfigForm.h"
#include "database/schema/LibDbSchema.h"
#include "database/engine/LibImpostazioniDB.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>

namespace {

// Drives the settings window through its widgets and checks what reaches the global PrgConf, the
// settings table, the backup folder and the messages shown. The form takes no session or settings
// as arguments, so SetUp hands them over through the globals UniDB and PrgConf before a test
// builds it. Answers to dialogs are queued in ui before the click that needs them, and what was
// shown is read back from ui afterwards. The ConfigFormRegole tests at the end run without the
// fixture.
class ConfigForm : public DbTest {
protected:
    void SetUp() override
    {
        ResetFrameGlobals();
        DbTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the setup would go on with a session that may not exist.
        if (HasFatalFailure())
            return;
        UniDB = db.get();
        PrgConf.AppInfo.Sigla = "QRT";
        PrgConf.AppInfo.UserName = "mario";
        PrgConf.AppInfo.NomeComputer = "PC1";
        PrgConf.AppInfo.Titolo = "Dazaderuvuved 770 - 2025";
        PrgConf.Dirs.App = cartella.path() + QStringLiteral("/app/");
        PrgConf.NomeFileLogEccezioni = cartella.path() + QStringLiteral("/ErrorLog_QRT_2025.txt");
        ASSERT_TRUE(CreaTabellaImpostazioni());
        ASSERT_TRUE(CaricaImpostazioni());
        // Set after loading, so a value read from the table cannot override it.
        PrgConf.Impostazioni.Globale.BackupDiTuttiIDatabase = false;
    }
    void TearDown() override
    {
        // Cleared before the base teardown, so the global is not left pointing to a session that
        // may be gone.
        UniDB = nullptr;
        ResetFrameGlobals();
        DbTest::TearDown();
    }
    // Gives an empty string when nothing of that kind was recorded, so a missing message shows up
    // as a failed comparison and not as a null dereference.
    QString testoUltimo(const QString& cosa)
    {
        const auto* s = ui->last(cosa);
        return s ? s->text : QString();
    }
};

TEST_P(ConfigForm, PaginaDiAperturaEAmbiti)
{
    // Pairs a requested page with the tab expected in front. Page 1 opens the backup tab and page
    // 0 the general one; 7 has to fall back to the general one.
    struct {
        int pagina;
        QWidget* TConfigForm::*attesa;
    } casi[] = {{1, &TConfigForm::TabSheetBackup}, {0, &TConfigForm::TabSheetGenerale}, {7, &TConfigForm::TabSheetGenerale}};
    for (const auto& c : casi) {
        // The checks sit in a script that runs while the dialog is open. If the dialog never
        // opened they would be skipped without a failure, so the flag proves that the script ran.
        bool visto = false;
        ui->dialogScripts.push_back([&](QDialog& d) {
            auto& form = static_cast<TConfigForm&>(d);
            visto = true;
            EXPECT_EQ(form.PageControlImpostazioni->currentWidget(), form.*(c.attesa)) << c.pagina;
            EXPECT_EQ(form.PagineVisibili(), QStringList({"Generale", "Backup/Restore", "Connessione database"}));
            EXPECT_TRUE(form.ButtonGenerale->isChecked());
            return int(QDialog::Rejected);
        });
        OpenConfigForm(c.pagina);
        EXPECT_TRUE(visto);
    }

    TConfigForm form;
    form.Avvia();
    EXPECT_EQ(form.LabelHeader->text(), "Impostazioni valide per tutte le applicazioni e per tutti gli utenti");
    EXPECT_TRUE(form.RadioButtonBackupPredefinito->text().startsWith("Solo database predefinito (" + nomeDb + " - "));
    EXPECT_EQ(form.LabelDatabase->text(), "Nome database: " + nomeDb);
    form.ButtonUtente->click();
    EXPECT_EQ(form.PagineVisibili(), QStringList{"Utente"});
    EXPECT_EQ(form.LabelHeader->text(), "Impostazioni valide per l'utente (mario)");
    EXPECT_FALSE(form.ButtonGenerale->isChecked());
    form.ButtonUtenteApplicazione->click();
    EXPECT_EQ(form.PagineVisibili(), QStringList{"Applicazione - Utente"});
    EXPECT_EQ(form.LabelHeader->text(),
              "Impostazioni valide per l'applicazione e l'utente (Dazaderuvuved 770 - 2025 * mario)");
    form.ButtonApplicazione->click();
    EXPECT_EQ(form.PagineVisibili(), QStringList{"Applicazione"}) << "no F24 page outside F24";
    // The form is already open when Sigla changes, so the page list must be worked out again at
    // the click; the lower-case spelling is accepted too.
    PrgConf.AppInfo.Sigla = "f24";
    form.ButtonApplicazione->click();
    EXPECT_EQ(form.PagineVisibili(), QStringList({"Applicazione", "F24"}));
    EXPECT_EQ(form.PageControlImpostazioni->currentWidget(), form.TabSheetF24);
    EXPECT_EQ(ui->count("message") + ui->count("question"), 0);
}

TEST_P(ConfigForm, SalvaEdEsciScriveOgniAmbito)
{
    // Put in place before Avvia, which checks the date: the text is no date, so today plus
    // GiorniDaConsiderare, here 10 days, is expected instead.
    PrgConf.Impostazioni.Applicazione.F24.DataDaConsiderare = "non una data";
    PrgConf.Impostazioni.Applicazione.F24.GiorniDaConsiderare = 10;
    PrgConf.Impostazioni.SuDisco.EseguiBackup = true;
    TConfigForm form;
    form.Avvia();
    // an invalid date is replaced at once
    EXPECT_EQ(PrgConf.Impostazioni.Applicazione.F24.DataDaConsiderare, DateToStr(QDate::currentDate().addDays(10)));
    EXPECT_FALSE(form.CheckBoxEseguiBackup->isEnabled());
    EXPECT_TRUE(form.EditGiorniBackup->isEnabled());
    EXPECT_FALSE(form.EditGiorniBackupSupp[2]->isEnabled());

    form.CheckBoxControlloTelematico->setChecked(false);
    form.CheckBoxDisabilitaSegnalazione->setChecked(true);
    form.EditGiorniBackup->setValue(30);
    form.CheckBoxBackupUscita->setChecked(true);
    form.RadioButtonBackupTutti->setChecked(true);
    // The path has two spaces at each end: saving must store /mnt/copia and write the trimmed text
    // back into the box.
    form.EdiPathBackupSupp[2]->setText("  /mnt/copia  ");
    // A click and not setChecked, because in Qt a click also emits clicked(), which setChecked
    // does not; the days of this extra copy are disabled until then.
    form.CheckBoxBackupSupp[2]->click();
    EXPECT_TRUE(form.EditGiorniBackupSupp[2]->isEnabled());
    form.EditGiorniBackupSupp[2]->setValue(3);
    form.CheckBoxBoldInput->setChecked(true);
    form.TestoEMail->setPlainText("Buongiorno,\nin allegato.");
    form.CheckBoxChiediConfermaExitMaskForm->setChecked(true);
    form.ButtonPercorsoPathTelematici->click();
    form.CheckBoxF24AbilitaLog->setChecked(true);
    form.EditF24DataDaConsiderare->setDate(QDate(2026, 1, 31));
    form.ButtonEsci->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.EdiPathBackupSupp[2]->text(), "/mnt/copia") << "the box shows the trimmed text";

    // read back from the table
    PrgConf.Impostazioni = TPrgConfImpostazioni();
    ASSERT_TRUE(CaricaImpostazioni());
    const TPrgConfImpostazioni& imp = PrgConf.Impostazioni;
    EXPECT_FALSE(imp.Globale.ControlloTelematico);
    EXPECT_TRUE(imp.Globale.DisabilitaSchedaAC);
    EXPECT_EQ(imp.Globale.GiorniBackup, 30);
    EXPECT_TRUE(imp.Globale.BackupUscita);
    EXPECT_TRUE(imp.Globale.BackupDiTuttiIDatabase);
    EXPECT_EQ(imp.Globale.PathBackupSupp[2], "/mnt/copia");
    EXPECT_TRUE(imp.Globale.AbilitaGiorniBackupSupp[2]);
    EXPECT_EQ(imp.Globale.GiorniBackupSupp[2], 3);
    EXPECT_TRUE(imp.Utente.BoldInput);
    EXPECT_EQ(imp.Utente.TestoEMail, "Buongiorno,\nin allegato.");
    EXPECT_TRUE(imp.ApplicazioneUtente.ChiediConfermaExitMaskForm);
    EXPECT_TRUE(imp.Applicazione.F24.AbilitaLog);
    // The date is kept as text, day first: QDate(2026, 1, 31) comes back as 31/01/2026.
    EXPECT_EQ(imp.Applicazione.F24.DataDaConsiderare, "31/01/2026");
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST_P(ConfigForm, ChiusaSenzaSalvareTieneSoloLeScelteImmediate)
{
    PrgConf.Impostazioni.Applicazione.F24.ConsideraGiorni = true;
    const int giorni = PrgConf.Impostazioni.Globale.GiorniBackup;
    {
        TConfigForm form;
        form.Avvia();
        EXPECT_TRUE(form.SpinEditF24GiorniDaConsiderare->isEnabled());
        // Choosing the date takes effect at once: it swaps which of the two fields is enabled and
        // writes ConsideraGiorni into PrgConf without waiting for the save.
        form.RadioButtonDataDaConsiderare->click();
        EXPECT_FALSE(form.SpinEditF24GiorniDaConsiderare->isEnabled());
        EXPECT_TRUE(form.EditF24DataDaConsiderare->isEnabled());
        // The other kind of setting: this value stays in the widget until the save, so reject()
        // must leave PrgConf with the old number of days.
        form.EditGiorniBackup->setValue(giorni + 5);
        form.reject();
    }
    EXPECT_FALSE(PrgConf.Impostazioni.Applicazione.F24.ConsideraGiorni);
    EXPECT_EQ(PrgConf.Impostazioni.Globale.GiorniBackup, giorni);
}

TEST_P(ConfigForm, SenzaTabellaImpostazioniNonSalva)
{
    // SetUp has already loaded the settings, so the form can still start from memory; the missing
    // table is met at the save.
    esegui("drop table tbl_impostazioni_2025");
    TConfigForm form;
    form.Avvia();
    form.CheckBoxBoldInput->setChecked(!PrgConf.Impostazioni.Utente.BoldInput);
    // Taken after the checkbox changes and before the click, so the last check compares PrgConf on
    // either side of the failed save.
    const bool prima = PrgConf.Impostazioni.Utente.BoldInput;
    form.ButtonEsci->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(testoUltimo("message"), "File tabella: tbl_impostazioni_2025 non trovato");
    EXPECT_EQ(PrgConf.Impostazioni.Utente.BoldInput, prima);
}

TEST_P(ConfigForm, BackupOraERestore)
{
    esegui("create table dati (valore varchar(10))");
    // The value marks the state of the database: PRIMA is in the backup and DOPO is written after
    // it, so reading it back tells whether a restore took place.
    esegui("insert into dati (valore) values ('PRIMA')");
    TConfigForm form;
    form.Avvia();
    const QString supp = cartella.path() + QStringLiteral("/copia/");
    // The extra folder is made before the backup, and its path ends with a slash because the file
    // name is appended to it directly below.
    ASSERT_TRUE(QDir().mkpath(supp));
    form.EdiPathBackupSupp[1]->setText(supp);
    form.ButtonBackupOra->click();
    EXPECT_EQ(testoUltimo("message"), "Backup eseguito nella cartella:\r\n" + GetDirectoryBackup());
    EXPECT_EQ(PrgConf.Impostazioni.Globale.PathBackupSupp[1], supp) << "in PrgConf at once";
    const QStringList fatti = QDir(GetDirectoryBackup()).entryList({"*.bak"});
    ASSERT_EQ(fatti.size(), 1);
    const QString file = GetDirectoryBackup() + fatti.first();
    EXPECT_TRUE(QFileInfo::exists(supp + fatti.first()));

    esegui("update dati set valore = 'DOPO'");
    // a file of another database is refused
    const QString estraneo = cartella.filePath("backup__altro_20250101.bak");
    // A copy of a good backup under the name of a database called altro: the content is the same,
    // so the refusal has to rest on the name.
    ASSERT_TRUE(QFile::copy(file, estraneo));
    ui->fileAnswers.push_back(estraneo);
    form.ButtonRestoreBackup->click();
    ASSERT_NE(ui->last("file"), nullptr);
    EXPECT_EQ(ui->last("file")->text, GetDirectoryBackup()) << "the picker opens at the program's backups";
    EXPECT_TRUE(testoUltimo("message").startsWith("Nome file di backup non valido."));
    // the operator says no to the replacement: nothing happens
    ui->questionAnswers = {MR_NO};
    EXPECT_FALSE(RestoreDatabaseDaFile(file));
    EXPECT_EQ(valore("select valore from dati").toString(), "DOPO");

    // The yes lets the replacement go ahead; the no is ready for a further question.
    ui->questionAnswers = {MR_YES, MR_NO};
    ui->fileAnswers.push_back(file);
    form.ButtonRestoreBackup->click();
    EXPECT_EQ(valore(*UniDB, "select valore from dati").toString(), "PRIMA");
    EXPECT_TRUE(testoUltimo("message").startsWith("Restore del database(" + nomeDb + ") effettuato."));
    EXPECT_EQ(erroriMostrati(), 0);
}


// Each engine keeps its backups in a folder of its own and names them apart; the
// restore picker opens there, and a file of the other engine (or no backup at all),
// even under a name of ours, is refused with a word on what it is: nothing replaced.
TEST_P(ConfigForm, RestoreTakesOnlyTheBackupsOfTheEngineInUse)
{
    esegui("create table dati (valore varchar(10))");
    esegui("insert into dati (valore) values ('PRIMA')");
    TConfigForm form;
    form.Avvia();
    const QString cartellaBackup = GetDirectoryBackup();
    EXPECT_TRUE(cartellaBackup.endsWith(postgres() ? "/Backup PostgreSQL/" : "/Backup/")) << cartellaBackup.toStdString();
    form.ButtonBackupOra->click();
    const QStringList fatti = QDir(cartellaBackup).entryList({"*.bak"});
    ASSERT_EQ(fatti.size(), 1);
    EXPECT_TRUE(fatti.first().startsWith(postgres() ? "backup_pg_" + nomeDb + "_" : "backup__" + nomeDb + "_"))
        << fatti.first().toStdString();
    esegui("update dati set valore = 'DOPO'");

    // the other engine's backup of a database of the same name, and a file that is none
    const QString altroMotore = cartella.filePath("altro/backup_" + GetIstanzaBackup() + "_" + nomeDb + "_20250101.bak");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(altroMotore).path()));
    if (postgres()) {
        const QString nomeConnessione = QStringLiteral("dz_altro_motore");
        {
            // The block ends the life of this handle before removeDatabase: Qt warns that the
            // connection is still in use when a handle to it remains.
            QSqlDatabase sqlite = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nomeConnessione);
            sqlite.setDatabaseName(altroMotore);
            ASSERT_TRUE(sqlite.open());
            // SQLite writes nothing to a new file until something is stored, so without a table
            // the file would have no header to recognise.
            QSqlQuery(sqlite).exec(QStringLiteral("create table dati (valore varchar(10))"));
            sqlite.close();
        }
        QSqlDatabase::removeDatabase(nomeConnessione);
    } else {
        // On SQLite the foreign backup is written by hand, and its opening PGDMP signature is what
        // marks it as a PostgreSQL dump. The file object closes at the end of the block, before
        // the program reads it.
        QFile f(altroMotore);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("PGDMP\x01\x0e\x00\x04\x08\x01\x01\x01") + QByteArray(200, '\0'));
    }
    const QString nessuno = cartella.filePath("altro/backup_" + GetIstanzaBackup() + "_" + nomeDb + "_20250102.bak");
    {
        QFile f(nessuno);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("non sono un backup");
    }
    // These answers would let a restore go ahead. If a wrong file got past the check, the yes
    // would allow the replacement, and the checks on the question count and on DOPO would fail.
    ui->questionAnswers = {MR_YES, MR_NO, MR_YES, MR_NO};
    ui->fileAnswers.push_back(altroMotore);
    form.ButtonRestoreBackup->click();
    const auto* scelta = ui->last("file");
    ASSERT_NE(scelta, nullptr);
    EXPECT_EQ(scelta->text, cartellaBackup) << "the picker opens at this engine's backups";
    EXPECT_EQ(scelta->title, postgres() ? "Selezione file di backup PostgreSQL" : "Selezione file di backup SQLite");
    EXPECT_EQ(testoUltimo("message"),
              (postgres() ? QStringLiteral("Il file scelto è il backup di un database SQLite (database locale):\r\n")
                          : QStringLiteral("Il file scelto è il backup di un database PostgreSQL:\r\n"))
                  + altroMotore + QStringLiteral("\r\n\r\nIl database in uso è ")
                  + (postgres() ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite (database locale)"))
                  + QStringLiteral(": scegliere un suo backup, nella cartella:\r\n") + cartellaBackup);
    ui->fileAnswers.push_back(nessuno);
    form.ButtonRestoreBackup->click();
    EXPECT_TRUE(testoUltimo("message").startsWith("Il file scelto non è un backup di un database:"))
        << testoUltimo("message").toStdString();
    EXPECT_EQ(ui->count("question"), 0) << "nothing is asked of a file that cannot be restored";
    EXPECT_EQ(valore("select valore from dati").toString(), "DOPO") << "the database untouched";
    EXPECT_EQ(erroriMostrati(), 0);
}

DZ_DB_TEST_SUITE(ConfigForm);

// The "Generale" page says which update address is used and which scheme an address
// without one takes: the configured one, https when none is configured.
TEST(ConfigFormRegole, IndirizzoAggiornamentiESchema)
{
    ResetFrameGlobals();
    const struct {
        const char* configurato;
        bool disabilitato;
        const char* atteso;
    } casi[] = {
        {"http://agg.example/uptxt/set-qrt.txt", false,
         "Indirizzo aggiornamenti: http://agg.example/uptxt/set-qrt.txt\nGli indirizzi senza protocollo usano: http://"},
        {"agg.example/uptxt/set-qrt.txt", false,
         "Indirizzo aggiornamenti: https://agg.example/uptxt/set-qrt.txt\nGli indirizzi senza protocollo usano: https://"},
        {"", true, "Aggiornamenti non configurati (nessun indirizzo \"Url\" nella sezione \"Upgrade\" del file .cfg)"},
    };
    for (const auto& c : casi) {
        PrgConf.UpgradeInfo.UrlFileIni = QString::fromUtf8(c.configurato);
        PrgConf.UpgradeInfo.Disabled = c.disabilitato;
        // Avvia is not called, so the label has to be filled by the constructor, and PrgConf must
        // be set before the form is built.
        TConfigForm form;
        ASSERT_NE(form.LabelIndirizzoAggiornamenti, nullptr);
        EXPECT_EQ(form.LabelIndirizzoAggiornamenti->text(), QString::fromUtf8(c.atteso));
        EXPECT_EQ(form.LabelIndirizzoAggiornamenti->parentWidget(), form.TabSheetGenerale);
    }
    ResetFrameGlobals();
}

TEST(ConfigFormRegole, NomeFileBackupValido)
{
    // Instance and database name are compared without regard to case, so trevul accepts TREVUL,
    // and an empty instance accepts the double underscore. The third case fails for the lacking
    // instance, the fourth for the database Altro. In the last, rivoroz appears in the folder
    // alone, which does not count.
    struct {
        const char* file;
        const char* istanza;
        bool valido;
    } casi[] = {
        {"/b/backup_TREVUL_Rivoroz_20250101.bak", "trevul", true},
        {"/b/BACKUP__RIVOROZ_20250101.BAK", "", true},
        {"/b/backup__Rivoroz_20250101.bak", "TREVUL", false},
        {"/b/backup_TREVUL_Altro_20250101.bak", "TREVUL", false},
        {"/rivoroz/backup_TREVUL_x.bak", "TREVUL", false},
    };
    for (const auto& c : casi)
        EXPECT_EQ(NomeFileBackupValido(c.file, "Rivoroz", c.istanza), c.valido) << c.file;
}

} // namespace
