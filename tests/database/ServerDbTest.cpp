// Connections, column defaults, database files and native backups on both engines.

#include "database/DbFixture.h"
#include "database/schema/LibBackupDB.h"
#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "database/schema/LibSchemaTabelle.h"
#include "database/engine/UniConnection.h"
#include "frame/LibGlobals.h"

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <barrier>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// Column list for the test tables, one column for each of five field types. The tests rely on two
// facts about it: key1 holds at most 16 characters, and nascita, the date, is the one column that
// gets no default, so a table made from the list carries 4 defaults.
TListaCampiDef ListaProva()
{
    return {{QStringLiteral("key1"), tcText, 16},
            {QStringLiteral("key2"), tcInteger, 0},
            {QStringLiteral("importo"), tcFloat, 0},
            {QStringLiteral("note"), tcMemo, 0},
            {QStringLiteral("nascita"), tcDate, 0}};
}

// Strips the directory from the running program's path, because the list of connected users gives
// a program by its bare file name.
QString NomeEseguibile()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

} // namespace

// Points the global UniDB at the fixture's connection for the length of a test. BackupDatabase and
// RestoreDatabase take no connection argument, so a test that plays another workstation has to
// swap that pointer and put it back before the session behind it is destroyed.
class ServerDb : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, not this one, so the
        // failure has to be looked for before db is used.
        if (HasFatalFailure())
            return;
        UniDB = db.get();
        PrgConf.NomeFileLogEccezioni = cartella.path() + QStringLiteral("/ErrorLog_QRT_2025.txt");
    }
    void TearDown() override
    {
        // Locks are reset first, while the connection is still there. UniDB borrows the pointer
        // that db holds, so it is cleared before the base class takes the fixture down.
        ResetLocks();
        UniDB = nullptr;
        PrgConf.NomeFileLogEccezioni.clear();
        DbTest::TearDown();
    }
    int vincoli(const QString& tabella)
    {
        // Starts at -1 so that a call that fails without setting n cannot pass for a table with no
        // defaults. EXPECT is used because ASSERT cannot stand in a function that returns a value.
        int n = -1;
        EXPECT_TRUE(db->GetNumeroVincoliTabella(tabella, n));
        return n;
    }
    QStringList testi()
    {
        QStringList out;
        for (const auto& s : ui->shown)
            out << s.text;
        return out;
    }
};

TEST_P(ServerDb, UtentiConnessiContanoOgniProgrammaSulDatabase)
{
    // the lock list's own session (PostgreSQL) is no user of the database
    ASSERT_TRUE(InitLocksConBackend(CreaLockBackend(db->ParametriServer(), nomeDb),
                                    {"anna", "PC1", "QRT", "Dazaderuvuved 770 - 2025", "2025"}));
    ASSERT_TRUE(StartLock(QStringLiteral("PROVA"), ltKey, QString(), false));
    EXPECT_EQ(db->GetNumeroUtentiConnessi(QString()), 1);

    TUniDB* altra = nuovaSessione();
    EXPECT_EQ(db->GetNumeroUtentiConnessi(QString()), 2);
    // The filter compares the file name alone and ignores case: an invented directory and capital
    // letters still match both sessions, while another program's name matches none.
    EXPECT_EQ(db->GetNumeroUtentiConnessi(QStringLiteral("/opt/qualunque/") + NomeEseguibile().toUpper()), 2);
    EXPECT_EQ(db->GetNumeroUtentiConnessi(QStringLiteral("C:\\Programmi\\altro.exe")), 0);

    const TListaUtentiConnessi lista = db->GetListaUtentiConnessi();
    ASSERT_EQ(lista.size(), 2);
    for (const TUtenteConnesso& u : lista) {
        EXPECT_EQ(u.ProgramName, NomeEseguibile());
        EXPECT_FALSE(u.HostProcess.isEmpty());
    }

    // a session that leaves the database is no longer counted; the server ends its
    // backend a moment after the client has gone
    chiudiSessione(altra);
    int utenti = 0;
    // The condition does the work: it counts again, stores the result in utenti and ends the loop
    // at 1 or after 10 seconds. If the first reading is still 2, the loop sleeps 50 ms and asks
    // again. The count comes before the time check, so utenti holds the last reading when the loop
    // ends.
    for (QDeadlineTimer limite(10000);
         (utenti = db->GetNumeroUtentiConnessi(QString())) != 1 && !limite.hasExpired();)
        QThread::msleep(50);
    EXPECT_EQ(utenti, 1);
    ASSERT_TRUE(db->DisconnettiDatabase());
    EXPECT_EQ(db->GetNumeroUtentiConnessi(QString()), 0);
    EXPECT_TRUE(db->GetListaUtentiConnessi().isEmpty());
    ASSERT_TRUE(db->ConnettiDatabase(nomeDb));
}

// Drops the column defaults, puts them back and checks after both steps what an insert naming only
// key1 leaves in the other columns. SQLite has no statement that alters a column's default, so the
// rows, the index, the comparison that ignores case and the length limit are checked as well.
TEST_P(ServerDb, VincoliTolteERimesseSenzaPerdereRigheNeIndice)
{
    ASSERT_TRUE(CreaTabella(QStringLiteral("vincoli"), ListaProva()));
    ASSERT_TRUE(CreaIndice(QStringLiteral("vincoli")));
    esegui(TIstruzioneSQL("insert into vincoli (key1, key2, importo, note, nascita) values (?, ?, ?, ?, ?)",
                          {"RSSMRA80A01H501U", 1, 12.5, "nota", QDate(1980, 1, 1)}));
    // every column but the date one carries its default
    EXPECT_EQ(vincoli(QStringLiteral("vincoli")), 4);

    ASSERT_TRUE(db->EliminaVincoliTabella(QStringLiteral("vincoli")));
    EXPECT_EQ(vincoli(QStringLiteral("vincoli")), 0);
    EXPECT_FALSE(db->EliminaVincoliTabella(QStringLiteral("vincoli"))) << "no default left to drop";
    esegui(TIstruzioneSQL("insert into vincoli (key1) values (?)", {"SENZA"}));
    EXPECT_FALSE(valore(TIstruzioneSQL("select importo from vincoli where key1 = ?", {"SENZA"})).isValid());

    // The call is given only the table name, so the defaults have to be worked out from the column
    // types: the count returns to 4, with 0 for importo and empty text for note.
    ASSERT_TRUE(db->CreaVincoliTabella(QStringLiteral("vincoli")));
    EXPECT_EQ(vincoli(QStringLiteral("vincoli")), 4);
    esegui(TIstruzioneSQL("insert into vincoli (key1) values (?)", {"CON"}));
    EXPECT_EQ(valore(TIstruzioneSQL("select importo from vincoli where key1 = ?", {"CON"})).toDouble(), 0.0);
    EXPECT_EQ(valore(TIstruzioneSQL("select note from vincoli where key1 = ?", {"CON"})).toString(), QString());
    EXPECT_FALSE(valore(TIstruzioneSQL("select nascita from vincoli where key1 = ?", {"CON"})).isValid());

    EXPECT_EQ(valore("select count(*) from vincoli").toInt(), 3);
    EXPECT_EQ(valore(TIstruzioneSQL("select note from vincoli where key1 = ?", {"rssmra80a01h501u"})).toString(),
              QStringLiteral("nota"))
        << "text still compares ignoring case";
    EXPECT_TRUE(EsisteIndice(QStringLiteral("vincoli")));
    // a text longer than its column is still refused
    EXPECT_FALSE(db->EseguiSQL(TIstruzioneSQL("insert into vincoli (key1) values (?)", {QString(17, QLatin1Char('X'))}),
                               QStringLiteral("test"), false));
}

// Covers a column type that has no default to assign. Counting still works and gives 0, but
// creating the defaults is refused with a message.
TEST_P(ServerDb, VincoliDiTabellaConTipoSconosciutoRifiutati)
{
    esegui("create table strana (key1 varchar(16), dati " + QString(postgres() ? "bytea" : "blob") + ")");
    int n = -1;
    ASSERT_TRUE(db->GetNumeroVincoliTabella(QStringLiteral("strana"), n));
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(db->CreaVincoliTabella(QStringLiteral("strana")));
    ASSERT_NE(ui->last("message"), nullptr);
    EXPECT_TRUE(ui->last("message")->text.contains(QStringLiteral("Tipo campo non trovato")));
    // A missing table makes the call fail, which tells it from a table with no defaults, where the
    // call succeeds with 0.
    EXPECT_FALSE(db->GetNumeroVincoliTabella(QStringLiteral("non_esiste"), n));
}

TEST_P(ServerDb, FileDelDatabase)
{
    // Two file names are known for a database: its own, in either case, and its own followed by
    // _log. For any other name the size is 0 and the growth query returns false.
    EXPECT_GT(db->GetSizeDatabaseFile(nomeDb, nomeDb.toUpper()), 0.0);
    EXPECT_GE(db->GetSizeDatabaseFile(nomeDb, nomeDb + QStringLiteral("_log")), 0.0);
    EXPECT_EQ(db->GetSizeDatabaseFile(nomeDb, QStringLiteral("altro")), 0.0);
    EXPECT_LT(db->GetMaxSizeDatabaseFile(nomeDb, nomeDb), 0.0) << "no maximum reads as negative";

    TGrowthType tipo = gtInPerc;
    int crescita = -1;
    EXPECT_TRUE(db->GetGrowthDatabaseFile(nomeDb, nomeDb + QStringLiteral("_log"), tipo, crescita));
    EXPECT_FALSE(db->GetGrowthDatabaseFile(nomeDb, QStringLiteral("altro"), tipo, crescita));
    db->ImpostaPropietaFileDatabase(nomeDb);

    int libero = 0;
    // The call succeeds on both engines and the value tells them apart: -1 stands for unknown free
    // space, which is not the same as 0, a full disk.
    ASSERT_TRUE(db->GetDiskFree(QStringLiteral("C:"), libero));
    if (postgres())
        EXPECT_EQ(libero, -1) << "the server's disks are not visible";
    else
        EXPECT_GT(libero, 0);

    // An object that was never connected must answer with 0, false or an empty string instead of
    // failing for want of a connection.
    TUniDB scollegato;
    EXPECT_EQ(scollegato.GetSizeDatabaseFile(nomeDb, nomeDb), 0.0);
    EXPECT_FALSE(scollegato.GetDiskFree(QStringLiteral("C"), libero));
    EXPECT_EQ(scollegato.GetNumeroUtentiConnessi(QString()), 0);
    EXPECT_TRUE(scollegato.GetDirectoryBackup().isEmpty());
}

// Takes a backup, swaps the row for another and restores, so PRIMA can come back only from the
// file. The fixture's own connection is in the database being replaced, which is why the test also
// checks that it ends up there again.
TEST_P(ServerDb, BackupERestoreDelDatabaseInUso)
{
    ASSERT_TRUE(CreaTabella(QStringLiteral("dati"), ListaProva()));
    esegui(TIstruzioneSQL("insert into dati (key1, key2) values (?, ?)", {"PRIMA", 1}));
    const QString cartellaBackup = db->GetDirectoryBackup();
    ASSERT_FALSE(cartellaBackup.isEmpty());
    EXPECT_TRUE(cartellaBackup.endsWith(QLatin1Char('/')));
    const QString file = cartellaBackup + nomeDb + QStringLiteral(".bak");
    ASSERT_TRUE(BackupDatabase(nomeDb, file, QStringLiteral("Backup"), QStringLiteral("Prova"), true));
    EXPECT_TRUE(EsisteFileBackup(file));
    // a second backup under the same name replaces the first
    ASSERT_TRUE(BackupDatabase(nomeDb, file, QStringLiteral("Backup"), QStringLiteral("Prova"), false));

    esegui("delete from dati");
    esegui(TIstruzioneSQL("insert into dati (key1, key2) values (?, ?)", {"DOPO", 2}));
    // The name is passed in capitals on purpose: the restore must find the database all the same,
    // and Database() must still give its usual spelling.
    ASSERT_TRUE(RestoreDatabase(nomeDb.toUpper(), file));
    EXPECT_EQ(db->Database(), nomeDb) << "the connection is back in the database";
    EXPECT_EQ(valore("select key1 from dati").toString(), QStringLiteral("PRIMA"));
    EXPECT_EQ(valore("select count(*) from dati").toInt(), 1);
    EXPECT_EQ(erroriMostrati(), 0);
    // the restore is in the record every workstation reads (the database it replaced holds none)
    QVector<TVoceRestore> nostri;
    for (const TVoceRestore& v : StoricoRestoreRegistrati())
        if (v.Database == nomeDb)
            nostri << v;
    ASSERT_EQ(nostri.size(), 1);
    EXPECT_EQ(nostri[0].Tipo, TTipoRestore::Database);
    EXPECT_EQ(nostri[0].File, file);
    EXPECT_LE(nostri[0].Data.secsTo(QDateTime::currentDateTime()), 120);
}

TEST_P(ServerDb, RestoreNonRiuscitoLasciaIlDatabaseComEra)
{
    ASSERT_TRUE(CreaTabella(QStringLiteral("dati"), ListaProva()));
    esegui(TIstruzioneSQL("insert into dati (key1, key2) values (?, ?)", {"ATTUALE", 1}));
    const QString buono = db->GetDirectoryBackup() + QStringLiteral("buono.bak");
    ASSERT_TRUE(BackupDatabase(nomeDb, buono, QStringLiteral("b"), QStringLiteral("d"), true));
    // The backup holds ATTUALE and the live row now says CAMBIATO, so reading CAMBIATO after a
    // refusal shows that nothing was brought in from the file.
    esegui("update dati set key1 = 'CAMBIATO'");

    const QString rotto = cartella.filePath(QStringLiteral("rotto.bak"));
    QFile f(rotto);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(8192, 'x'));
    f.close();
    struct {
        const char* caso;
        QString file;
        bool altraSessione;
    } casi[] = {{"a file that is no backup", rotto, false},
                {"a missing file", cartella.filePath(QStringLiteral("manca.bak")), false},
                {"a database another program is using", buono, true}};
    for (const auto& c : casi) {
        // The second session is opened for the third case alone. The backup file there is a good
        // one, so the refusal has to come from the database being in use.
        TUniDB* altra = c.altraSessione ? nuovaSessione() : nullptr;
        EXPECT_FALSE(RestoreDatabase(nomeDb, c.file)) << c.caso;
        EXPECT_EQ(db->Database(), nomeDb) << c.caso;
        EXPECT_EQ(valore("select key1 from dati").toString(), QStringLiteral("CAMBIATO")) << c.caso;
        if (altra)
            chiudiSessione(altra);
    }
    EXPECT_FALSE(ApplicazioneTerminata);
    for (const TVoceRestore& v : StoricoRestore(db->GetDirectoryBackup()))
        EXPECT_NE(v.Database, nomeDb) << "a restore that failed is not recorded";
    const std::optional<QStringList> databases = db->GetListaDatabase();
    ASSERT_TRUE(databases);
    // Looks for a database whose name starts with nomeDb without being equal to it, as a copy set
    // aside during a restore might be: with a nomeDb of prova, prova_old would be reported and
    // prova itself would pass.
    for (const QString& d : *databases)
        EXPECT_FALSE(d.startsWith(nomeDb) && d != nomeDb) << "a database left aside: " << d.toStdString();
}

// The rows earlier versions kept in the maintenance database are made and dropped there,
// where every test's history listing reads: on a server of the test's own.
class ServerDbProprio : public ServerDb {
protected:
    bool serverProprio() const override { return true; }
};

// The record of the restores, in a database of the program's own on the server: a login
// that may not create databases cannot make it (and reading it makes nothing); the
// office's roles that may, no superusers, make it at the same moment and all of them
// write it; then every login writes and reads it. The rows earlier versions kept in the
// maintenance database are still read.
TEST_P(ServerDbProprio, StoricoDeiRestoreDiUnUfficioSenzaSuperuser)
{
    if (!postgres())
        GTEST_SKIP() << "SQLite keeps the record in the databases' folder";
    // a record of this test's own: the program's is every test's on this server
    const QString storico = nomeDb + QStringLiteral("_storico");
    // Roles belong to the whole server and not to one database, so their names carry nomeDb to
    // keep them apart from those of other tests.
    const QString senza = QStringLiteral("dz_rs_") + nomeDb;
    const QString primo = QStringLiteral("dz_ra_") + nomeDb;
    const QString secondo = QStringLiteral("dz_rb_") + nomeDb;
    // A do block runs as one statement, so the table and its grant are made together or not at
    // all. The grant to public lets roles without special rights read and insert here.
    const QString creaVecchia = QStringLiteral(
        "do $$ begin create table public.dz_storico_restore (data timestamp(0) not null, nome_database text not null, "
        "tipo text not null, utente text not null, computer text not null, file text not null); "
        "grant select, insert on public.dz_storico_restore to public; end $$");
    TUniConnection manutenzione(db->ParametriServer(), QString());
    manutenzione.Apri();
    bool vecchiaCreata = false;
    // The destructor runs the cleanup however the test is left, including the early return of a
    // failed ASSERT. The lambda captures by reference, so it sees the final value of
    // vecchiaCreata, and it is declared after manutenzione, so that connection still exists when
    // it runs.
    struct TPulizia {
        std::function<void()> f;
        ~TPulizia() { f(); }
    } pulizia{[&] {
        // Passes when the database is dropped and also when it was never made. It comes before the
        // drop of the roles because PostgreSQL refuses to drop a role that still owns a database.
        EXPECT_TRUE(db->EliminaDatabase(storico) || !db->EsisteDatabase(storico));
        manutenzione.Esegui(QStringLiteral("delete from public.dz_storico_restore where nome_database = ?"), {nomeDb});
        if (vecchiaCreata)
            manutenzione.Esegui(QStringLiteral("do $$ begin drop table public.dz_storico_restore; end $$"));
        esegui(TIstruzioneSQL(QStringLiteral("drop role if exists %1, %2, %3").arg(senza, primo, secondo)));
    }};
    esegui(TIstruzioneSQL(QStringLiteral("create role %1 login nocreatedb nosuperuser").arg(senza)));
    for (const QString& r : {primo, secondo})
        esegui(TIstruzioneSQL(QStringLiteral("create role %1 login createdb nosuperuser").arg(r)));
    // a row an earlier version kept where the superuser's sessions made the table
    vecchiaCreata = manutenzione.Valore(QStringLiteral("select to_regclass('public.dz_storico_restore') is null")).toBool();
    if (vecchiaCreata)
        manutenzione.Esegui(creaVecchia);
    manutenzione.Esegui(QStringLiteral("insert into public.dz_storico_restore (data, nome_database, tipo, utente, "
                                       "computer, file) values (?, ?, ?, ?, ?, ?)"),
                        {QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)), nomeDb, QStringLiteral("X"),
                         QStringLiteral("vecchio"), QStringLiteral("PC-0"), QStringLiteral("set")});

    const auto parametri = [this](const QString& ruolo) {
        TParametriServer p = db->ParametriServer();
        p.Utente = ruolo;
        return p;
    };
    const auto voce = [this](const QString& chi, int sec) {
        return TRestoreRegistrato{QDateTime(QDate(2025, 3, 1), QTime(10, 0, sec)), nomeDb, QStringLiteral("D"), chi,
                                  QStringLiteral("PC"), QStringLiteral("f.bak")};
    };
    // Opens a connection for this one record, so the threads below do not share a session. A
    // refusal leaves here as an exception.
    const auto registra = [&](const QString& ruolo, const TRestoreRegistrato& r) {
        TUniConnection c(parametri(ruolo), QString());
        c.Apri();
        c.Dialetto().RegistraRestore(c, r, storico);
    };
    const auto letti = [&](const QString& ruolo) {
        TUniConnection c(parametri(ruolo), QString());
        c.Apri();
        QStringList out;
        // The list is kept in a named variable because a range-for directly over value() of a
        // temporary would, before C++23, walk a list already destroyed.
        const QList<TRestoreRegistrato> registrati = c.Dialetto().RestoreRegistrati(c, storico).value();
        for (const TRestoreRegistrato& r : registrati)
            if (r.Database == nomeDb)
                out << r.Utente + QLatin1Char(' ') + r.Data.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        return out;
    };
    // The old row as letti formats it: the date 2024, 5, 6 and the time 7, 8, 9 become 06/05/2024
    // 07:08:09 after the user name.
    const QString riga0 = QStringLiteral("vecchio 06/05/2024 07:08:09");

    try {
        registra(senza, voce(senza, 0));
        ADD_FAILURE() << "recorded with no database to hold it";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Il database ") + storico
                                         + QStringLiteral(" dello storico dei restore non c'è ancora sul server e "
                                                          "l'utente ")
                                         + senza + QStringLiteral(" non può crearlo")))
            << e.message().toStdString();
    }
    EXPECT_EQ(letti(senza), QStringList{riga0});
    EXPECT_FALSE(db->EsisteDatabase(storico)) << "reading the record makes nothing";

    // workstations of the two roles record together: one makes the database, all write
    constexpr int kPostazioni = 8;
    QStringList errori;
    std::mutex m;
    // Holds the threads until all eight have arrived, so that their attempts to create the
    // database are likely to overlap.
    std::barrier via(kPostazioni);
    std::vector<std::thread> fili;
    for (int i = 0; i < kPostazioni; ++i) {
        fili.emplace_back([&, i] {
            // Even numbers record as primo and odd ones as secondo, with seconds 1 to 8: thread 0
            // writes primo at 10:00:01, thread 7 secondo at 10:00:08.
            const QString ruolo = i % 2 ? secondo : primo;
            via.arrive_and_wait();
            try {
                registra(ruolo, voce(ruolo, i + 1));
            } catch (const Exception& e) {
                // An exception must not leave the thread function, as that would end the whole
                // program, so its text is kept under the mutex and checked after the joins.
                const std::lock_guard<std::mutex> g(m);
                errori << e.message();
            }
        });
    }
    for (auto& f : fili)
        f.join();
    EXPECT_TRUE(errori.isEmpty()) << errori.join(QStringLiteral(" / ")).toStdString();

    // now the login that could not make it writes there too, and every login reads it all
    registra(senza, voce(senza, 59));
    // The expected order is newest first: second 59, then 8 down to 1, then the row of 2024, ten
    // in all.
    QStringList attese{senza + QStringLiteral(" 01/03/2025 10:00:59")};
    for (int i = kPostazioni; i >= 1; --i)
        attese << ((i - 1) % 2 ? secondo : primo) + QStringLiteral(" 01/03/2025 10:00:%1").arg(i, 2, 10, QLatin1Char('0'));
    attese << riga0;
    for (const QString& ruolo : {senza, primo, secondo})
        EXPECT_EQ(letti(ruolo), attese) << ruolo.toStdString();
}

// A server that will not keep the record (here a login whose sessions in the record's
// database may only read): the restore is done, its line goes to this workstation's
// backup folder, and the operator is told why and where; the history lists it.
TEST_P(ServerDb, RestoreNonRegistratoSulServerDiceDoveEAndato)
{
    if (!postgres())
        GTEST_SKIP() << "SQLite keeps the record in the databases' folder";
    const QString ruolo = QStringLiteral("dz_rr_") + nomeDb;
    const QString suo = nomeDb + QStringLiteral("_r");
    QTemporaryDir installazione;
    std::unique_ptr<TUniDB> postazione;
    struct TPulizia {
        std::function<void()> f;
        ~TPulizia() { f(); }
    } pulizia{[&, app = PrgConf.Dirs.App] {
        // UniDB goes back to db before postazione is destroyed, or it would point at a deleted
        // object. app was copied when the cleanup was set up, before the test changes Dirs.App.
        UniDB = db.get();
        PrgConf.Dirs.App = app;
        // Ends the role's session first, because PostgreSQL will not drop a database that has
        // other sessions in it.
        postazione.reset();
        EXPECT_TRUE(db->EliminaDatabase(suo) || !db->EsisteDatabase(suo));
        // This record is shared with other tests, so the rows for the two names are deleted and
        // the database itself stays.
        if (db->EsisteDatabase(QString::fromLatin1(DATABASE_STORICO_RESTORE))) {
            TUniConnection storico(db->ParametriServer(), QString::fromLatin1(DATABASE_STORICO_RESTORE));
            storico.Apri();
            storico.Esegui(QStringLiteral("delete from dz_storico_restore where nome_database in (?, ?)"), {nomeDb, suo});
        }
        esegui(TIstruzioneSQL(QStringLiteral("drop role if exists %1").arg(ruolo)));
    }};
    // the record's database is there: this login makes it when it is missing
    ASSERT_TRUE(RegistraRestore(TTipoRestore::Database, nomeDb, QStringLiteral("pronto.bak")));
    esegui(TIstruzioneSQL(QStringLiteral("create role %1 login createdb nosuperuser").arg(ruolo)));
    // The setting holds for this role in this one database, so it can still create and restore a
    // database of its own. It needs the record's database to exist, hence the restore recorded
    // above, and it takes effect for sessions opened later.
    esegui(TIstruzioneSQL(QStringLiteral("alter role %1 in database %2 set default_transaction_read_only = on")
                              .arg(ruolo, QString::fromLatin1(DATABASE_STORICO_RESTORE))));
    postazione = std::make_unique<TUniDB>();
    ASSERT_TRUE(postazione->ConnettiServer(server(), ruolo, QString(), authentication()));
    ASSERT_TRUE(postazione->CreaDatabase(suo));
    ASSERT_TRUE(postazione->ConnettiDatabase(suo));
    // From here the free functions act as the second workstation, with its session in UniDB and an
    // installation folder of its own. Its restore history has to start empty, as the count of 1 at
    // the end requires.
    UniDB = postazione.get();
    PrgConf.Dirs.App = installazione.path() + QLatin1Char('/');
    const QString backup = GetDirectoryBackup() + suo + QStringLiteral(".bak");
    ASSERT_TRUE(BackupDatabase(suo, backup, QStringLiteral("b"), QStringLiteral("d"), false));
    const size_t prima = ui->shown.size();
    ASSERT_TRUE(RestoreDatabase(suo, backup)) << testi().join('\n').toStdString();

    const QString file = FileStoricoRestore(GetDirectoryBackup());
    ASSERT_EQ(ui->shown.size(), prima + 1) << testi().join('\n').toStdString();
    const auto& avviso = ui->shown.back();
    EXPECT_EQ(avviso.kind, MSG_KIND_ATTENZIONE);
    // The first line names the database and the server, the last names the file, and the server's
    // own reason stands in between.
    const QStringList righe = avviso.text.split(QStringLiteral("\r\n"));
    ASSERT_GE(righe.size(), 4) << avviso.text.toStdString();
    EXPECT_EQ(righe.first(), QStringLiteral("Il restore del database ") + suo
                                 + QStringLiteral(" non è stato registrato sul server ")
                                 + db->ParametriServer().Descrizione() + QLatin1Char(':'));
    EXPECT_TRUE(avviso.text.contains(QStringLiteral("read-only"))) << "the server's reason: " << avviso.text.toStdString();
    EXPECT_EQ(righe.last(), QStringLiteral("È stato registrato su questa postazione, nel file ") + file
                                + QStringLiteral(": lo elenca \"History Restore\" di questa postazione, non quello "
                                                 "delle altre."));
    QStringList nostri;
    for (const TVoceRestore& v : StoricoRestoreRegistrati())
        if (v.Database == suo)
            nostri << v.File;
    EXPECT_EQ(nostri, QStringList{backup}) << "listed from this workstation's folder";
    EXPECT_EQ(StoricoRestore(GetDirectoryBackup()).size(), 1);
    EXPECT_EQ(erroriMostrati(), 0);
}

// A missing database name and a missing file name are refused with messages of their own, and the
// refused call must leave no file behind.
TEST_P(ServerDb, BackupSenzaArgomentiNonScriveNulla)
{
    EXPECT_FALSE(BackupDatabase(QString(), cartella.filePath("x.bak"), QStringLiteral("n"), QStringLiteral("d"), false));
    EXPECT_TRUE(testi().last().contains(QStringLiteral("Funzione BackupDatabase: Nome database non assegnato")));
    EXPECT_FALSE(BackupDatabase(nomeDb, QString(), QStringLiteral("n"), QStringLiteral("d"), false));
    EXPECT_TRUE(testi().last().contains(QStringLiteral("Funzione BackupDatabase: Backup file non assegnato")));
    EXPECT_FALSE(QFileInfo::exists(cartella.filePath("x.bak")));
}

TEST_P(ServerDb, PuliziaDeiBackupVecchi)
{
    const QString dir = cartella.filePath(QStringLiteral("pulizia")) + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(dir));
    // Two times one minute apart mark the limit: 2024/03/01 23:59 is before the given day and
    // goes, 2024/03/02 00:00 belongs to it and stays.
    const QDateTime vecchio(QDate(2024, 3, 1), QTime(23, 59));
    const QDateTime recente(QDate(2024, 3, 2), QTime(0, 0));
    struct {
        const char* nome;
        QDateTime quando;
        bool resta;
    } files[] = {{"vecchio.bak", vecchio, false}, {"VECCHIO2.BAK", vecchio, false}, {"recente.bak", recente, true},
                 {"vecchio.txt", vecchio, true}};
    for (const auto& f : files) {
        QFile file(dir + QString::fromLatin1(f.nome));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        // The byte is flushed before the time is set, because writing it out on close would move
        // the modification time to now.
        ASSERT_TRUE(file.flush());
        ASSERT_TRUE(file.setFileTime(f.quando, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(DeleteFileBackup(dir, QStringLiteral("2024/03/02")));
    for (const auto& f : files)
        EXPECT_EQ(QFileInfo::exists(dir + QString::fromLatin1(f.nome)), f.resta) << f.nome;
    EXPECT_FALSE(DeleteFileBackup(dir, QStringLiteral("02/03/2024"))) << "a date not written yyyy/mm/dd";
}

// Parameterised tests run only once their suite is instantiated. The derived fixture is a suite of
// its own, so it needs its own line.
DZ_DB_TEST_SUITE(ServerDb);
DZ_DB_TEST_SUITE(ServerDbProprio);
