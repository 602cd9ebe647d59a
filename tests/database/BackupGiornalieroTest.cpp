// The daily, exit and on-demand backups of the instance's databases on both engines.

#include "database/DbFixture.h"
#include "database/schema/LibBackupDB.h"
#include "database/schema/LibBackupGiornaliero.h"
#include "database/engine/LibDBApi.h"
#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibIniUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Files of a folder whose names match the pattern.
QStringList FileBak(const QString& cartella)
{
    // Gives bare file names sorted by name, without the folder. A folder that does not exist gives
    // an empty list too, so an empty result says only that no .bak file is there.
    return QDir(cartella).entryList({QStringLiteral("*.bak")}, QDir::Files, QDir::Name);
}

// Makes a one-byte file that looks giorniFa days old, the age being its modification time; 0
// leaves it at now. A file already there is truncated, and the parent folder must exist.
bool ScriviVecchio(const QString& file, int giorniFa)
{
    QFile f(file);
    // The byte has to reach the file before the time is set: one still in the buffer would be
    // written on close and bring the modification time back to now.
    if (!f.open(QIODevice::WriteOnly) || f.write("x") != 1 || !f.flush())
        return false;
    return f.setFileTime(QDateTime::currentDateTime().addDays(-giorniFa), QFileDevice::FileModificationTime);
}

// Stands in for the lock operations: it refuses each lock asked for and records the calls in
// order, so a test can check both the request and that no release follows.
class LockRifiutato : public TLockOperazioni {
public:
    QStringList chiamate;
    bool StartLock(const QString& nome, const QString& info, bool attendi) override
    {
        chiamate << QStringLiteral("start %1 %2 %3").arg(nome, info).arg(attendi);
        return false;
    }
    bool EndLock(const QString& nome) override
    {
        chiamate << QStringLiteral("end ") + nome;
        return true;
    }
};

} // namespace

// Runs the backups against the test database with known settings. The tests change the global
// PrgConf, so what they touch is saved in SetUp and put back or cleared in TearDown.
class BackupGiornaliero : public DbTest {
protected:
    void SetUp() override
    {
        // Saved before the base SetUp, which may fail: TearDown puts these values back in any
        // case.
        salvate = PrgConf.Impostazioni;
        app = PrgConf.Dirs.App;
        DbTest::SetUp();
        if (HasFatalFailure())
            return;
        // A borrowed pointer: db keeps the ownership, so TearDown only clears it, and does so
        // before the base class takes its own things down.
        UniDB = db.get();
        PrgConf.NomeFileLogEccezioni = cartella.path() + QStringLiteral("/ErrorLog_QRT_2025.txt");
        // the program's folder of this workstation holds the server's backups on PostgreSQL
        PrgConf.Dirs.App = cartella.path() + QStringLiteral("/app/");
        TPrgConfImpostazioni& imp = PrgConf.Impostazioni;
        imp.SuDisco.EseguiBackup = true;
        imp.Globale.BackupUscita = true;
        // the test server holds the other tests' databases: only ours is backed up
        imp.Globale.BackupDiTuttiIDatabase = false;
        imp.Globale.GiorniBackup = 15;
        for (int n = 1; n <= 4; ++n) {
            // The slots are counted from 1 to 4. All start empty, so a test copies only to the
            // folders it sets itself.
            imp.Globale.PathBackupSupp[n].clear();
            imp.Globale.AbilitaGiorniBackupSupp[n] = false;
            imp.Globale.GiorniBackupSupp[n] = 15;
        }
        // Asked after Dirs.App is set, since the folder can depend on it. The tests append file
        // names straight to the result, so it must end with a separator.
        principale = GetDirectoryBackup();
        ASSERT_FALSE(principale.isEmpty());
    }
    void TearDown() override
    {
        UniDB = nullptr;
        PrgConf.NomeFileLogEccezioni.clear();
        PrgConf.Impostazioni = salvate;
        PrgConf.Dirs.App = app;
        DbTest::TearDown();
    }
    // Creates a further folder and puts it in slot n, 1 to 4. The setting gets spaces on both
    // sides while the caller gets the plain path, so the copies are found only if the backup trims
    // what was typed.
    QString supplementare(int n)
    {
        const QString dir = cartella.path() + QStringLiteral("/supp%1/").arg(n);
        EXPECT_TRUE(QDir().mkpath(dir));
        PrgConf.Impostazioni.Globale.PathBackupSupp[n] = QStringLiteral("  ") + dir + QStringLiteral("  ");
        return dir;
    }
    QString fileDelGiorno()
    {
        // The date comes from GetDataOraServer, not from the local clock, and is read at each
        // call: a test that needs the same name twice keeps the result.
        return NomeFileBackupGiornaliero(principale, GetIstanzaBackup(), nomeDb,
                                         StampBackup(GetDataOraServer(), mbGiornaliero));
    }

    TPrgConfImpostazioni salvate;
    QString app;
    QString principale;
};

// Each folder is pruned by its own limit. The main one keeps 15 days, so the file of 20 goes and
// that of 10 stays; the first further folder keeps 5, so 10 goes and 3 stays.
TEST_P(BackupGiornaliero, UnaVoltaAlGiornoNeiPercorsiEPuliziaPerCartella)
{
    const QString supp1 = supplementare(1);
    const QString supp2 = supplementare(2);
    TPrgConfImpostazioniGlobale& glb = PrgConf.Impostazioni.Globale;
    glb.AbilitaGiorniBackupSupp[1] = true;
    glb.GiorniBackupSupp[1] = 5;
    // With the switch off the number of days must not count: the file of 100 days stays although
    // the limit says 1.
    glb.AbilitaGiorniBackupSupp[2] = false;
    glb.GiorniBackupSupp[2] = 1;
    struct {
        QString file;
        int giorniFa;
        bool resta;
    } vecchi[] = {{principale + "vecchio.bak", 20, false}, {principale + "recente.bak", 10, true},
                  {supp1 + "vecchio.bak", 10, false},      {supp1 + "recente.bak", 3, true},
                  {supp2 + "vecchissimo.bak", 100, true}};
    for (const auto& v : vecchi)
        ASSERT_TRUE(ScriviVecchio(v.file, v.giorniFa)) << v.file.toStdString();

    ASSERT_TRUE(EseguiBackupGiornaliero(mbGiornaliero));
    const QString file = fileDelGiorno();
    ASSERT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
    const QString nome = QFileInfo(file).fileName();
    EXPECT_TRUE(nome.startsWith(QStringLiteral("backup_") + GetIstanzaBackup() + QLatin1Char('_') + nomeDb + QLatin1Char('_')));
    EXPECT_TRUE(QFileInfo(supp1 + nome).isFile());
    EXPECT_TRUE(QFileInfo(supp2 + nome).isFile());
    for (const auto& v : vecchi)
        EXPECT_EQ(QFileInfo::exists(v.file), v.resta) << v.file.toStdString();

    // the second start of the day finds the file and backs nothing up, and still prunes
    const QDateTime scritto = QFileInfo(file).lastModified();
    // At 30 days it is past the main folder's limit of 15, and it is written after the first run,
    // so only the second run can remove it.
    ASSERT_TRUE(ScriviVecchio(principale + "altro.bak", 30));
    EXPECT_TRUE(EseguiBackupGiornaliero(mbGiornaliero));
    EXPECT_EQ(QFileInfo(file).lastModified(), scritto);
    EXPECT_FALSE(QFileInfo::exists(principale + "altro.bak"));
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST_P(BackupGiornaliero, ModiEOpzioni)
{
    TPrgConfImpostazioni& imp = PrgConf.Impostazioni;
    // the exit backup needs both switches; the daily one its own
    imp.Globale.BackupUscita = false;
    EXPECT_FALSE(EseguiBackupGiornaliero(mbUscita));
    // The two switches are now the other way round, so each of them is shown to stop the exit
    // backup by itself.
    imp.SuDisco.EseguiBackup = false;
    imp.Globale.BackupUscita = true;
    EXPECT_FALSE(EseguiBackupGiornaliero(mbUscita));
    EXPECT_FALSE(EseguiBackupGiornaliero(mbGiornaliero));
    EXPECT_TRUE(FileBak(principale).isEmpty());

    // on demand runs whatever the switches, a new file at each second
    ASSERT_TRUE(EseguiBackupGiornaliero(mbSuRichiesta));
    ASSERT_TRUE(EseguiBackupGiornaliero(mbSuRichiesta)) << "the same second writes the same file again";
    const QStringList scritti = FileBak(principale);
    // Two runs within one second share a name and leave one file, otherwise there are two: the
    // count cannot be exact.
    ASSERT_GE(scritti.size(), 1);
    for (const QString& f : scritti)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^backup_.*_") + nomeDb + QStringLiteral("_\\d{14}\\.bak$"))
                        .match(f)
                        .hasMatch())
            << f.toStdString();

    // the exit backup writes the day's file, again when the daily one is there
    imp.SuDisco.EseguiBackup = true;
    ASSERT_TRUE(EseguiBackupGiornaliero(mbGiornaliero));
    const QString giorno = fileDelGiorno();
    // The day's file is cut to a single byte, so its size tells afterwards whether the exit backup
    // wrote it again or took it as already done.
    ASSERT_TRUE(ScriviVecchio(giorno, 1));
    ASSERT_TRUE(EseguiBackupGiornaliero(mbUscita));
    EXPECT_GT(QFileInfo(giorno).size(), 1) << "a real backup replaced the file";
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST_P(BackupGiornaliero, CopiaSupplementareFallitaNonContaMainPrincipaleSi)
{
    // a further folder under a plain file cannot take the copy
    const QString bloccato = cartella.filePath(QStringLiteral("unfile"));
    ASSERT_TRUE(ScriviVecchio(bloccato, 0));
    PrgConf.Impostazioni.Globale.PathBackupSupp[3] = bloccato + QStringLiteral("/sotto");
    EXPECT_TRUE(EseguiBackupGiornaliero(mbSuRichiesta));

    // a folder in the place of the day's file makes the main backup fail: no pruning
    PrgConf.Impostazioni.Globale.PathBackupSupp[3].clear();
    // At 40 days this file would go in a run that succeeds; finding it afterwards shows that a
    // failed main backup leaves the old ones alone.
    ASSERT_TRUE(ScriviVecchio(principale + "vecchio.bak", 40));
    ASSERT_TRUE(QDir().mkpath(fileDelGiorno()));
    EXPECT_FALSE(EseguiBackupGiornaliero(mbGiornaliero));
    EXPECT_TRUE(QFileInfo::exists(principale + "vecchio.bak"));
}

TEST_P(BackupGiornaliero, LockOccupatoNonFaNulla)
{
    LockRifiutato locks;
    TLockOperazioni* prima = SetLockOperazioni(&locks);
    PrgConf.AppInfo.UserName = QStringLiteral("Mario");
    const bool esito = EseguiBackupGiornaliero(mbSuRichiesta);
    SetLockOperazioni(prima);
    EXPECT_FALSE(esito);
    EXPECT_TRUE(FileBak(principale).isEmpty());
    // a lock this workstation did not get is not released
    EXPECT_EQ(locks.chiamate, QStringList{QStringLiteral("start Lock_Backup Backup in corso da Mario 1")});
}

TEST_P(BackupGiornaliero, SenzaConnessioneNonFaNulla)
{
    UniDB = nullptr;
    for (int modo : {mbGiornaliero, mbSuRichiesta, mbUscita})
        EXPECT_FALSE(EseguiBackupGiornaliero(modo)) << modo;
}

DZ_DB_TEST_SUITE(BackupGiornaliero);

TEST(BackupGiornalieroRegole, DatabaseDaSalvare)
{
    // "zxAnagrafica" in the list is what marks the other suite: with it the names starting with zx
    // are dropped in any case, while "Zeta" stays. The second list lacks it, so "ZXaltro" is kept.
    const QStringList conArchivio{"Rivoroz", "zxAnagrafica", "ZXaltro", "Zeta", "RivorozBilancio", "Ufficio"};
    const QStringList senzaArchivio{"Rivoroz", "ZXaltro", "Ufficio", "rivorozbilancio"};
    struct {
        const char* caso;
        QStringList lista;
        bool tutti;
        QString connesso;
        QStringList attesi;
    } casi[] = {
        {"the other suite's databases left out", conArchivio, true, "Rivoroz",
         {"Rivoroz", "Zeta", "RivorozBilancio", "Ufficio"}},
        {"their prefix alone is not the suite", senzaArchivio, true, "Rivoroz", senzaArchivio},
        {"default only: connected and balance sheet", conArchivio, false, "rivoroz", {"Rivoroz", "RivorozBilancio"}},
        {"default only, no balance sheet", {"Ufficio", "Rivoroz"}, false, "RIVOROZ", {"Rivoroz"}},
        {"an empty list", {}, true, "Rivoroz", {}},
    };
    for (const auto& c : casi)
        EXPECT_EQ(DatabaseDaSalvare(c.lista, c.tutti, c.connesso), c.attesi) << c.caso;
}

TEST(BackupGiornalieroRegole, NomiEDate)
{
    // The single digits check the zero padding, and the milliseconds must not show in the stamp.
    const QDateTime t(QDate(2025, 3, 9), QTime(8, 5, 7, 123));
    EXPECT_EQ(StampBackup(t, mbGiornaliero), "20250309");
    EXPECT_EQ(StampBackup(t, mbUscita), "20250309");
    EXPECT_EQ(StampBackup(t, mbSuRichiesta), "20250309080507");
    // the folder keeps its case
    EXPECT_EQ(NomeFileBackupGiornaliero("/Dati/Backup", "", "Rivoroz", "20250309"),
              "/Dati/Backup/backup__Rivoroz_20250309.bak");
    EXPECT_EQ(NomeFileBackupGiornaliero("/Dati/Backup/", "main", "r", "1"), "/Dati/Backup/backup_main_r_1.bak");
    // the engines' backups never share a name; a Debian cluster's "15/main" makes no folder
    EXPECT_EQ(IstanzaNelNomeBackup(TMotoreDB::SQLite, ""), "");
    EXPECT_EQ(IstanzaNelNomeBackup(TMotoreDB::PostgreSQL, ""), "pg");
    EXPECT_EQ(IstanzaNelNomeBackup(TMotoreDB::PostgreSQL, "15/main"), "pg-15-main");
    EXPECT_EQ(IstanzaNelNomeBackup(TMotoreDB::PostgreSQL, "uff\\sql:1"), "pg-uff-sql-1");
    // Fifteen days back from 9 March: nine reach 28 February, six more the 22nd. The next case
    // crosses into a leap year's February, which ends on the 29th.
    EXPECT_EQ(DataLimiteBackup(t, 15), "2025/02/22");
    EXPECT_EQ(DataLimiteBackup(QDateTime(QDate(2024, 3, 1), QTime(0, 0)), 1), "2024/02/29");
}
