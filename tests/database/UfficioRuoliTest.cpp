// An office whose workstations log in to one PostgreSQL server with logins of their
// own, members of the office's role that owns the database: what the program makes
// (tables at start-up, restores, compaction, "##" tables, the record of the restores)
// stays every member's, and a login lacking a right is told at once who lacks which
// right on what and what to grant: never kept waiting as for a lock. On SQLite a file
// the system user may not write is no busy one either.

#include "database/DefinizioniSupport.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/LibRecordDichiarante.h"
#include "database/engine/RegistroModifiche.h"
#include "database/engine/UniConnection.h"
#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "database/schema/LibBackupDB.h"
#include "database/schema/LibSchemaTabelle.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "support/AltroProgramma.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

struct TPulizia {
    std::function<void()> f;
    ~TPulizia() { f(); }
};

} // namespace

class UfficioRuoli : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        if (HasFatalFailure())
            return;
        consegna(QStringLiteral("definizioni"));
        ufficio = QStringLiteral("dz_uf_") + nomeDb;
        anna = QStringLiteral("dz_ua_") + nomeDb;
        bruno = QStringLiteral("dz_ub_") + nomeDb;
        estraneo = QStringLiteral("dz_ux_") + nomeDb;
        carla = QStringLiteral("dz_uc_") + nomeDb;
        suo = nomeDb + QStringLiteral("_uf");
        if (postgres()) {
            // the record of the restores is there already: no login of this test makes it
            // (a role owning a database could not be dropped)
            ASSERT_TRUE(RegistraRestore(TTipoRestore::Database, nomeDb, QStringLiteral("pronto.bak")));
        }
    }
    void TearDown() override
    {
        ResetLocks();
        UniDB = db.get();
        postazioni.clear();
        if (postgres() && testsupport::TestPgServer().available()) {
            TUniConnection m(db->ParametriServer(), QString());
            m.Apri();
            m.Esegui(QStringLiteral("drop database if exists ") + TDialect::QuotaNome(suo)
                     + QStringLiteral(" with (force)"));
            TUniConnection storico(db->ParametriServer(), QString::fromLatin1(DATABASE_STORICO_RESTORE));
            storico.Apri();
            storico.Esegui(QStringLiteral("delete from dz_storico_restore where nome_database in (?, ?)"),
                           {nomeDb, suo});
            m.Esegui(QStringLiteral("drop role if exists %1, %2, %3, %4, %5").arg(anna, bruno, estraneo, carla, ufficio));
        }
        DefinizioniTest::TearDown();
    }

    // The office's role, owner of the database, and its two logins, members of it: with
    // the role as their own (the recommended setting) or not.
    void creaRuoli(bool ruoloPredefinito)
    {
        esegui(TIstruzioneSQL(QStringLiteral("create role %1 nologin createdb nosuperuser").arg(ufficio)));
        for (const QString& login : {anna, bruno}) {
            esegui(TIstruzioneSQL(
                QStringLiteral("create role %1 login createdb nosuperuser in role %2").arg(login, ufficio)));
            if (ruoloPredefinito)
                esegui(TIstruzioneSQL(QStringLiteral("alter role %1 set role to %2").arg(login, ufficio)));
        }
        esegui(TIstruzioneSQL(QStringLiteral("create role %1 login createdb nosuperuser").arg(estraneo)));
    }

    // A workstation started by a login: connected to the office's database (made when
    // missing), the lock list started, the tables of the start-up made or checked; the
    // program's globals are this workstation's. False where a step failed.
    bool avvia(const QString& login)
    {
        ResetLocks();
        auto p = std::make_unique<TUniDB>();
        UniDB = p.get();
        TUniDB* d = p.get();
        postazioni.push_back(std::move(p));
        if (!d->ConnettiServer(server(), login, QString(), authentication()))
            return false;
        if (!d->EsisteDatabase(suo) && !d->CreaDatabase(suo))
            return false;
        if (!d->ConnettiDatabase(suo))
            return false;
        d->SetLockTimeoutMs(200);
        return InitLocksConBackend(CreaLockBackend(d->ParametriServer(), suo),
                                   {login, QStringLiteral("PC-") + login, QStringLiteral("QRT"),
                                    QStringLiteral("Dazaderuvuved 770 - 2025"), QStringLiteral("2025")})
               && avvio();
    }
    // The workstation of that login goes on working (its lock list started again).
    void riprendi(TUniDB* postazione, const QString& login)
    {
        ResetLocks();
        UniDB = postazione;
        ASSERT_TRUE(InitLocksConBackend(CreaLockBackend(postazione->ParametriServer(), suo),
                                        {login, QStringLiteral("PC-") + login, QStringLiteral("QRT"),
                                         QStringLiteral("Dazaderuvuved 770 - 2025"), QStringLiteral("2025")}));
    }
    // The declarant saved by the workstation in use.
    void salvaDichiarante(const QString& codice, const QString& denominazione)
    {
        EXPECT_TRUE(UniDB->EseguiSQL(
            TIstruzioneSQL("insert into prova_fronte (key1, denominaz) values (?, ?)", {codice, denominazione}),
            {QStringLiteral("prova_fronte")}, QString(), QString(), true));
    }
    QStringList dichiaranti()
    {
        QStringList out;
        TUniQuery* q = UniDB->EseguiQuery(TIstruzioneSQL("select key1, denominaz from prova_fronte order by key1"),
                                          false, QString(), true);
        if (!q)
            return out;
        for (q->First(); !q->Eof(); q->Next())
            out << q->Fields(0).AsString() + QLatin1Char('|') + q->Fields(1).AsString();
        UniDB->ChiudiDataSet(q);
        return out;
    }
    // The office's database as the server's superuser sees it: the tables, sequences
    // and views of the schema that are not the office role's.
    QStringList nonDellUfficio()
    {
        TUniConnection c(db->ParametriServer(), suo);
        c.Apri();
        QStringList out;
        for (const auto& r :
             c.Interroga(QStringLiteral("select c.relname::text || ' (' || pg_get_userbyid(c.relowner) || ')' "
                                        "from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                                        "where n.nspname = 'public' and c.relkind in ('r', 'S', 'v', 'm') "
                                        "and pg_get_userbyid(c.relowner) <> ? order by 1"),
                         {ufficio})
                 .Righe)
            out << r.value(0).toString();
        const QString proprietario = c.Valore(QStringLiteral("select pg_get_userbyid(datdba)::text from pg_database "
                                                             "where datname = current_database()"))
                                         .toString();
        if (proprietario != ufficio)
            out << QStringLiteral("database (") + proprietario + QLatin1Char(')');
        return out;
    }
    QStringList erroriDalUltimo()
    {
        QStringList out;
        for (const QString& m : messaggi())
            out << m;
        return out;
    }

    // Both logins start and work on the one database; one restores it from XML, the
    // other goes on; the other compacts it and restores it from a native backup, the
    // first goes on; "##" tables pass between them; both read the record of restores.
    void dueLoginDellUfficio(bool ruoloPredefinito)
    {
        creaRuoli(ruoloPredefinito);
        if (!ruoloPredefinito) {
            // the office's administrator gives the database to the office's role
            TUniDB amministratore;
            ASSERT_TRUE(amministratore.ConnettiServer(server(), anna, QString(), authentication()));
            ASSERT_TRUE(amministratore.CreaDatabase(suo));
            esegui(TIstruzioneSQL(QStringLiteral("alter database %1 owner to %2").arg(suo, ufficio)));
        }
        ui->retryGiveUpAfter = 3;
        ASSERT_TRUE(avvia(anna)) << messaggi().join(QStringLiteral("\n")).toStdString();
        TUniDB* primo = UniDB;
        salvaDichiarante(QStringLiteral("RSSMRA80A01H501U"), QStringLiteral("Rossi"));
        ASSERT_TRUE(avvia(bruno)) << messaggi().join(QStringLiteral("\n")).toStdString();
        TUniDB* secondo = UniDB;
        salvaDichiarante(QStringLiteral("BNCLRA70C41F205Z"), QStringLiteral("Bianchi"));
        EXPECT_EQ(dichiaranti(), QStringList({"BNCLRA70C41F205Z|Bianchi", "RSSMRA80A01H501U|Rossi"}));
        EXPECT_EQ(nonDellUfficio(), QStringList()) << "what the start-up made is the office's";

        // a "##" table of one login, written and dropped by the other
        EXPECT_TRUE(secondo->EseguiSQL(QStringLiteral("create table ##dz_scambio (key1 varchar(16))"), QStringList(),
                                       QString(), QString(), true));
        riprendi(primo, anna);
        EXPECT_TRUE(primo->EseguiSQL(QStringLiteral("insert into ##dz_scambio (key1) values ('X')"), QStringList(),
                                     QString(), QString(), true));
        EXPECT_TRUE(
            primo->EseguiSQL(QStringLiteral("drop table ##dz_scambio"), QStringList(), QString(), QString(), true));

        // the first restores from XML: the tables are made again
        const QString set = cartella.path() + QStringLiteral("/Set/");
        ASSERT_TRUE(QDir().mkpath(set));
        ui->fileAnswers.push_back(set);
        BackupDatabaseInXML();
        salvaDichiarante(QStringLiteral("VRDGPP80A01F205X"), QStringLiteral("Verdi"));
        ui->fileAnswers.push_back(set);
        RestoreDatabaseInXML();
        const QStringList dopoXml = messaggi();
        ASSERT_FALSE(dopoXml.isEmpty());
        EXPECT_TRUE(dopoXml.last().startsWith(QStringLiteral("Restore del database ") + suo
                                              + QStringLiteral(" in formato XML completato")))
            << dopoXml.join(QStringLiteral("\n")).toStdString();
        EXPECT_EQ(nonDellUfficio(), QStringList()) << "what the XML restore made is the office's";

        // the other reads and writes after it, compacts the database and restores it
        riprendi(secondo, bruno);
        EXPECT_EQ(dichiaranti(), QStringList({"BNCLRA70C41F205Z|Bianchi", "RSSMRA80A01H501U|Rossi"}));
        EXPECT_TRUE(secondo->EseguiSQL(TIstruzioneSQL("update prova_fronte set denominaz = ? where key1 = ?",
                                                      {"Bianchi Laura", "BNCLRA70C41F205Z"}),
                                       {QStringLiteral("prova_fronte")}, QString(), QString(), true));
        TEsitoCompattazione compattazione;
        EXPECT_TRUE(CompattaDatabase(&compattazione));
        EXPECT_EQ(compattazione.NonCompattate, QStringList()) << "every table of the office compacted";
        EXPECT_GT(compattazione.Compattate, 0);
        const QString backup = GetDirectoryBackup() + suo + QStringLiteral(".bak");
        ASSERT_TRUE(BackupDatabase(suo, backup, QStringLiteral("b"), QStringLiteral("d"), true));
        salvaDichiarante(QStringLiteral("VRDGPP80A01F205X"), QStringLiteral("Verdi"));
        // the first leaves the database for the restore
        ASSERT_TRUE(primo->DisconnettiDatabase());
        ASSERT_TRUE(RestoreDatabase(suo, backup)) << messaggi().join(QStringLiteral("\n")).toStdString();
        EXPECT_EQ(nonDellUfficio(), QStringList()) << "the restored database stays the office's";

        // the first goes on in the restored database
        ASSERT_TRUE(primo->ConnettiDatabase(suo));
        riprendi(primo, anna);
        EXPECT_EQ(dichiaranti(), QStringList({"BNCLRA70C41F205Z|Bianchi Laura", "RSSMRA80A01H501U|Rossi"}));
        salvaDichiarante(QStringLiteral("VRDGPP80A01F205X"), QStringLiteral("Verdi"));
        ASSERT_TRUE(avvia(anna)) << "a new start after the restore: "
                                 << messaggi().join(QStringLiteral("\n")).toStdString();
        EXPECT_EQ(dichiaranti().size(), 3);

        // both restores are in the record every login reads
        QStringList registrati;
        for (const TVoceRestore& v : StoricoRestoreRegistrati())
            if (v.Database == suo)
                registrati << DescrizioneTipoRestore(v.Tipo);
        // (the two may fall within the same second of the record: no order between them)
        registrati.sort();
        EXPECT_EQ(registrati, QStringList({"Database", "XML"}));
        EXPECT_EQ(erroriMostrati(), 0) << messaggi().join(QStringLiteral("\n")).toStdString();
        EXPECT_EQ(ui->count(QStringLiteral("retry")), 0);
    }

    // A workstation of that login holding a lock in a process of its own (see LockHelper),
    // until uccidi ends it as a crash does; null when it did not take the lock.
    std::unique_ptr<QProcess> detentore(const QString& login, const QStringList& argomenti)
    {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral(DZ_LOCK_HELPER), QStringList{server(), login, suo, login,
                                                             QStringLiteral("PC-") + login, QStringLiteral("QRT")}
                                                     + argomenti);
        if (!p->waitForStarted(30000))
            return nullptr;
        while (!p->canReadLine() && p->state() == QProcess::Running)
            p->waitForReadyRead(30000);
        if (p->readLine().trimmed() != "pronto") {
            p->waitForFinished(30000);
            ADD_FAILURE() << "the holder did not take its lock (exit " << p->exitCode() << ")";
            return nullptr;
        }
        return p;
    }
    static void uccidi(QProcess& p)
    {
        if (p.state() == QProcess::NotRunning || p.processId() <= 0)
            return;
        ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
        EXPECT_TRUE(p.waitForFinished(30000));
    }

    std::vector<std::unique_ptr<TUniDB>> postazioni;
    QString ufficio;
    QString anna;
    QString bruno;
    QString estraneo;
    QString carla;
    QString suo;
};

DZ_DB_TEST_SUITE(UfficioRuoli);

TEST_P(UfficioRuoli, DueLoginColRuoloDellUfficioComePropio)
{
    if (!postgres())
        GTEST_SKIP() << "SQLite has no logins";
    dueLoginDellUfficio(true);
}

// Logins that did not take the office's role as their own: what they make is given to
// the role that owns the database.
TEST_P(UfficioRuoli, DueLoginMembriDelRuoloSenzaAverloComePropio)
{
    if (!postgres())
        GTEST_SKIP() << "SQLite has no logins";
    dueLoginDellUfficio(false);
}

// A login that is no member of the office's role, on a server that answers in English
// or in Italian: the start stops at the lock list with one message that names the
// login, the right, the table and the grant; no wait window opens, at the start or at
// the end. Its statements are refused the same way.
TEST_P(UfficioRuoli, UnLoginSenzaDirittiLoSaSubitoSenzaAttese)
{
    if (!postgres())
        GTEST_SKIP() << "SQLite has no logins";
    creaRuoli(true);
    ASSERT_TRUE(avvia(anna)) << messaggi().join(QStringLiteral("\n")).toStdString();
    salvaDichiarante(QStringLiteral("RSSMRA80A01H501U"), QStringLiteral("Rossi"));
    ResetLocks();
    messaggi();
    const QString grant =
        QStringLiteral("GRANT \"%1\" TO \"%2\"; ALTER ROLE \"%2\" SET role TO \"%1\";").arg(ufficio, estraneo);
    const struct {
        const char* lingua;
        const char* server;
    } casi[] = {{"C", "permission denied for table "}, {"it_IT.UTF-8", "permesso negato per la tabella "}};
    for (const auto& c : casi) {
        SCOPED_TRACE(c.lingua);
        esegui(TIstruzioneSQL(
            QStringLiteral("alter role %1 set lc_messages = '%2'").arg(estraneo, QLatin1String(c.lingua))));
        ui->retryGiveUpAfter = 3;
        const size_t prima = ui->shown.size();
        EXPECT_FALSE(avvia(estraneo));
        const QStringList detti = messaggi();
        ASSERT_EQ(detti.size(), 1) << detti.join(QStringLiteral("\n")).toStdString();
        EXPECT_TRUE(detti[0].startsWith(QStringLiteral("Permesso negato dal server PostgreSQL: l'utente \"") + estraneo
                                        + QStringLiteral("\" non ha il diritto SELECT sulla tabella locks_") + suo
                                        + QStringLiteral(" del database \"") + suo + QStringLiteral("\".")))
            << detti[0].toStdString();
        EXPECT_TRUE(detti[0].contains(QStringLiteral("Il proprietario del database (ruolo \"") + ufficio
                                      + QStringLiteral("\") deve rendere \"") + estraneo
                                      + QStringLiteral("\" membro del ruolo dell'ufficio: ") + grant))
            << detti[0].toStdString();
        EXPECT_TRUE(detti[0].contains(QStringLiteral("Messaggio del server: ")));
        EXPECT_TRUE(detti[0].contains(QLatin1String(c.server) + QStringLiteral("locks_") + suo))
            << detti[0].toStdString();
        DoneLocks();
        EXPECT_TRUE(messaggi().isEmpty()) << "told once";
        for (size_t i = prima; i < ui->shown.size(); ++i)
            EXPECT_NE(ui->shown[i].what, QStringLiteral("retry")) << ui->shown[i].text.toStdString();

        // a statement of its own: the same words, at once
        EXPECT_FALSE(UniDB->EseguiSQL(
            TIstruzioneSQL("insert into prova_fronte (key1, denominaz) values (?, ?)", {"BNCLRA70C41F205Z", "Bianchi"}),
            {QStringLiteral("prova_fronte")}, QString(), QString(), true));
        EXPECT_EQ(UniDB->EseguiQuery(TIstruzioneSQL("select key1 from prova_fronte"), false, QString(), true), nullptr);
        const QStringList rifiuti = messaggi();
        ASSERT_EQ(rifiuti.size(), 2) << rifiuti.join(QStringLiteral("\n")).toStdString();
        EXPECT_TRUE(rifiuti[0].startsWith(QStringLiteral("Permesso negato dal server PostgreSQL: l'utente \"")
                                          + estraneo
                                          + QStringLiteral("\" non ha il diritto INSERT sulla tabella prova_fronte")))
            << rifiuti[0].toStdString();
        EXPECT_TRUE(rifiuti[1].contains(QStringLiteral("non ha il diritto SELECT sulla tabella prova_fronte")))
            << rifiuti[1].toStdString();
        EXPECT_TRUE(rifiuti[1].contains(grant));
        EXPECT_EQ(ui->count(QStringLiteral("retry")), 0);
    }

    // once a member of the office's role, it starts and reads what the other saved
    esegui(TIstruzioneSQL(QStringLiteral("grant %1 to %2").arg(ufficio, estraneo)));
    esegui(TIstruzioneSQL(QStringLiteral("alter role %1 set role to %2").arg(estraneo, ufficio)));
    ASSERT_TRUE(avvia(estraneo)) << messaggi().join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(dichiaranti(), QStringList{QStringLiteral("RSSMRA80A01H501U|Rossi")});
}

// A table another login made for itself, in a database of the office's role: the member
// is told that the table is another role's, and what its owner must do.
// Another login of the office sees a session of anna's without its start: her lock is
// still hers while her session lives, and bruno's lock list never takes it out.
TEST_P(UfficioRuoli, IlLockDiUnAltroLoginDellUfficioResta)
{
    if (!postgres())
        GTEST_SKIP() << "SQLite has no logins";
    creaRuoli(true);
    ASSERT_TRUE(avvia(anna)) << messaggi().join(QStringLiteral("\n")).toStdString();
    ASSERT_TRUE(StartLock(QStringLiteral("RSSMRA80A01H501U"), ltKey, QStringLiteral("Quadro ST"), true));
    TUniDB postazione;
    ASSERT_TRUE(postazione.ConnettiServer(server(), bruno, QString(), authentication()));
    ASSERT_TRUE(postazione.ConnettiDatabase(suo));
    TLocks suoi(CreaLockBackend(postazione.ParametriServer(), suo),
                {bruno, QStringLiteral("PC-bruno"), QStringLiteral("QRT"), QStringLiteral("Dazaderuvuved 770 - 2025"),
                 QStringLiteral("2025")});
    ASSERT_TRUE(suoi.ApriTabellaLocks());
    EXPECT_EQ(suoi.StartLockKey(QStringLiteral("RSSMRA80A01H501U"), QStringLiteral("Quadro ST"), 1000), LOCK_IN_USO)
        << suoi.ErroreDefinitivo().toStdString();
    EXPECT_EQ(suoi.StartLockKey(QStringLiteral("BNCLRA70C41F205Z"), QStringLiteral("Quadro ST"), 1000), LOCK_CONCESSO);
    IniFile elenco;
    ASSERT_TRUE(suoi.LeggiElenco(elenco, 1000));
    EXPECT_EQ(elenco.readString(QStringLiteral("KEY_RSSMRA80A01H501U"), QStringLiteral("NomeUtente")), anna);
    EXPECT_EQ(elenco.readString(QStringLiteral("KEY_BNCLRA70C41F205Z"), QStringLiteral("NomeUtente")), bruno);
    EXPECT_TRUE(suoi.RimuoviUser(1000));
}

// A workstation killed while it holds a declarant, the full lock, the supply register's
// lock or the start's table lock, in every way an office's logins are set: whoever reads
// the list next, whatever its login, finds the holder dead and is granted what it held
// (the start runs). The office's logins working as the office's role cannot see even
// their own sessions' start: what tells is the mark every entry carries.
TEST_P(UfficioRuoli, IlLockDiUnaPostazioneUccisaVaAChiLeggeDopo)
{
    if (!postgres())
        GTEST_SKIP() << "SQLite's process sessions are tested with the lock list";
    creaRuoli(true);
    // the owner logs in as itself; members that did not take the office's role as their own
    esegui(TIstruzioneSQL(QStringLiteral("alter role %1 login").arg(ufficio)));
    esegui(TIstruzioneSQL(QStringLiteral("grant %1 to %2").arg(ufficio, estraneo)));
    esegui(TIstruzioneSQL(QStringLiteral("create role %1 login nosuperuser in role %2").arg(carla, ufficio)));
    ASSERT_TRUE(avvia(anna)) << messaggi().join(QStringLiteral("\n")).toStdString();
    const QString superutente = utente();
    const struct {
        const char* descrizione;
        QString tiene;
        QString legge;
    } logins[] = {
        {"l'ufficio del README: il ruolo dell'ufficio come proprio", anna, bruno},
        {"membri senza il ruolo come proprio", estraneo, carla},
        {"il proprietario da due postazioni", ufficio, ufficio},
        {"un superutente legge", anna, superutente},
        {"un superutente tiene", superutente, bruno},
    };
    const struct {
        const char* descrizione;
        QStringList argomenti;
        TLockType tipo;
        QString id;
    } tenuti[] = {
        {"dichiarante", {QStringLiteral("key"), QStringLiteral("RSSMRA80A01H501U")}, ltKey,
         QStringLiteral("RSSMRA80A01H501U")},
        {"full lock", {QStringLiteral("full")}, ltFull, QString()},
        {"registro dei file telematici", {QStringLiteral("tabella"), QStringLiteral("TEL_2025_REGISTRO")}, ltTabella,
         QStringLiteral("tel_2025_registro")},
        {"avvio", {QStringLiteral("tabella"), QStringLiteral("LOCK_AGGIORNA_FILE_TABELLA")}, ltTabella,
         QStringLiteral("Lock_Aggiorna_File_Tabella")},
    };
    // the server may take a moment to end a killed program's session: the window waits, as
    // an operator would, within a deadline
    ui->retryRealTime = true;
    ui->retryGiveUpAfter = 60;
    for (const auto& l : logins) {
        SCOPED_TRACE(l.descrizione);
        ASSERT_TRUE(avvia(l.legge)) << messaggi().join(QStringLiteral("\n")).toStdString();
        for (const auto& t : tenuti) {
            SCOPED_TRACE(t.descrizione);
            auto p = detentore(l.tiene, t.argomenti);
            if (!p)
                continue;
            EXPECT_NE(Locks->StartLockTipo(t.tipo, NormalizzaIdentificativoLock(t.tipo, t.id), QString(), 1000),
                      LOCK_CONCESSO)
                << "held by the program about to be killed";
            uccidi(*p);
            ui->questionAnswers = {MR_YES};
            if (t.id.startsWith(QStringLiteral("Lock_"))) {
                EXPECT_TRUE(avvia(l.legge)) << messaggi().join(QStringLiteral("\n")).toStdString();
            } else {
                EXPECT_TRUE(StartLock(t.id, t.tipo, QStringLiteral("dopo"), true));
                EXPECT_TRUE(EndLock(t.id, t.tipo));
            }
        }
    }
    IniFile elenco;
    ASSERT_TRUE(Locks->LeggiElenco(elenco, 1000));
    EXPECT_EQ(elenco.sections(), QStringList()) << elenco.toText().toStdString();
    EXPECT_EQ(erroriMostrati(), 0) << messaggi().join(QStringLiteral("\n")).toStdString();
}

TEST_P(UfficioRuoli, UnaTabellaDiUnAltroLoginNelDatabaseDellUfficio)
{
    if (!postgres())
        GTEST_SKIP() << "SQLite has no logins";
    creaRuoli(true);
    ASSERT_TRUE(avvia(anna)) << messaggi().join(QStringLiteral("\n")).toStdString();
    // made by another login for itself, as earlier versions left their tables
    {
        TUniConnection c(db->ParametriServer(), suo);
        c.Apri();
        c.Esegui(QStringLiteral("grant create on schema public to ") + estraneo);
    }
    TUniDB vecchio;
    ASSERT_TRUE(vecchio.ConnettiServer(server(), estraneo, QString(), authentication()));
    ASSERT_TRUE(vecchio.ConnettiDatabase(suo));
    ASSERT_TRUE(vecchio.EseguiSQL(QStringLiteral("create table vecchia (key1 varchar(16))"), QStringList(), QString(),
                                  QString(), true));
    riprendi(UniDB, anna);
    messaggi();
    EXPECT_EQ(UniDB->EseguiQuery(TIstruzioneSQL("select key1 from vecchia"), false, QString(), true), nullptr);
    const QStringList detti = messaggi();
    ASSERT_EQ(detti.size(), 1);
    EXPECT_TRUE(detti[0].contains(QStringLiteral("(che lavora come ruolo \"") + ufficio
                                  + QStringLiteral("\") non ha il diritto SELECT sulla tabella vecchia")))
        << detti[0].toStdString();
    EXPECT_TRUE(
        detti[0].contains(QStringLiteral("La tabella vecchia non è del ruolo \"") + ufficio
                          + QStringLiteral("\" che possiede il database: chi ne è proprietario (o un superutente) "
                                           "deve darne la proprietà al ruolo dell'ufficio: ALTER TABLE vecchia "
                                           "OWNER TO \"")
                          + ufficio + QStringLiteral("\";")))
        << detti[0].toStdString();

    // its backup reads every table: the same words from the server's client program
    EXPECT_FALSE(BackupDatabase(suo, GetDirectoryBackup() + suo + QStringLiteral(".bak"), QStringLiteral("b"),
                                QStringLiteral("d"), false));
    const QStringList backup = messaggi();
    ASSERT_EQ(backup.size(), 1);
    EXPECT_TRUE(backup[0].contains(QStringLiteral("non ha il diritto SELECT sulla tabella vecchia del database \"") + suo))
        << backup[0].toStdString();
    EXPECT_TRUE(backup[0].contains(QStringLiteral("ALTER TABLE vecchia OWNER TO \"") + ufficio)) << backup[0].toStdString();
    EXPECT_EQ(ui->count(QStringLiteral("retry")), 0);
}

// A login outside the office's role, with rights on a declarations' table and none on the
// change log (another program's), writes that table with plain SQL once the office made the
// log: every write goes through, rows without a key and a table emptied at once included,
// and the office's reading sees each key written.
TEST_P(UfficioRuoli, UnLoginFuoriDalRuoloScriveLeTabelleEIlRegistroLoNota)
{
    if (!postgres())
        GTEST_SKIP() << "SQLite has no logins";
    creaRuoli(true);
    ASSERT_TRUE(avvia(anna)) << messaggi().join(QStringLiteral("\n")).toStdString();
    TUniConnection& suaConnessione = *UniDB->Connessione();
    PreparaRegistroModifiche(suaConnessione, {QStringLiteral("prova_fronte")});
    {
        TUniConnection c(db->ParametriServer(), suo);
        c.Apri();
        c.Esegui(QStringLiteral("grant select, insert, update, delete, truncate on prova_fronte to ") + estraneo);
        // what the office's start made is the office's, the log's functions too
        EXPECT_EQ(c.Interroga(QStringLiteral("select proname::text from pg_proc where proname like 'dz\\_%' and "
                                             "pg_get_userbyid(proowner) <> ? order by 1"),
                              {ufficio})
                      .Righe.size(),
                  0u);
    }
    TUniDB altroProgramma;
    ASSERT_TRUE(altroProgramma.ConnettiServer(server(), estraneo, QString(), authentication()));
    ASSERT_TRUE(altroProgramma.ConnettiDatabase(suo));
    TUniConnection scrittore(altroProgramma.ParametriServer(), suo);
    scrittore.Apri();
    TLettoreModifiche lettore;
    const struct {
        const char* istruzione;
        QStringList scritte;
    } casi[] = {
        {"insert into prova_fronte (key1, denominaz) values ('RSSMRA80A01H501U', 'Rossi')", {"RSSMRA80A01H501U"}},
        {"update prova_fronte set denominaz = 'Rossi Mario' where key1 = 'RSSMRA80A01H501U'", {"RSSMRA80A01H501U"}},
        {"insert into prova_fronte (key1, denominaz) values (null, 'senza codice')", {}},
        {"update prova_fronte set key1 = 'BNCLRA70C41F205Z' where key1 is null", {"BNCLRA70C41F205Z"}},
        {"delete from prova_fronte where key1 = 'RSSMRA80A01H501U'", {"RSSMRA80A01H501U"}},
        {"truncate prova_fronte", {QString::fromLatin1(CHIAVE_TUTTE_MODIFICATE)}},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.istruzione);
        lettore.PrimaDellaMarca(suaConnessione);
        suaConnessione.IniziaLetturaCoerente();
        const QString marca = MarcaModifiche(suaConnessione);
        suaConnessione.Conferma();
        lettore.DopoLaMarca(suaConnessione);
        EXPECT_NO_THROW(scrittore.Esegui(QString::fromLatin1(caso.istruzione)));
        QStringList scritte = ModificheDopo(suaConnessione, marca).Chiavi;
        scritte.removeDuplicates();
        EXPECT_EQ(scritte, caso.scritte);
    }
    lettore.Fine(suaConnessione);
    EXPECT_EQ(erroriMostrati(), 0) << messaggi().join(QStringLiteral("\n")).toStdString();
}

// A right refused to a statement a trigger runs (here another program's trigger, on a table
// the login may write, into one it may not) is named as the server refused it: the insert
// of the trigger's statement, not the update that fired it.
TEST_P(UfficioRuoli, IlDirittoNegatoDentroUnTriggerEQuelloCheIlServerHaNegato)
{
    if (!postgres())
        GTEST_SKIP() << "SQLite has no logins";
    creaRuoli(true);
    ASSERT_TRUE(avvia(anna)) << messaggi().join(QStringLiteral("\n")).toStdString();
    salvaDichiarante(QStringLiteral("RSSMRA80A01H501U"), QStringLiteral("Rossi"));
    {
        TUniConnection c(db->ParametriServer(), suo);
        c.Apri();
        c.Esegui(QStringLiteral("create table eco_fronte (key1 text)"));
        c.Esegui(QStringLiteral("create function eco() returns trigger language plpgsql as $f$ begin insert into "
                                "eco_fronte values (new.key1); return null; end $f$"));
        c.Esegui(QStringLiteral("create trigger eco after update on prova_fronte for each row execute function eco()"));
        c.Esegui(QStringLiteral("grant select, update on prova_fronte to ") + estraneo);
    }
    TUniDB altroProgramma;
    ASSERT_TRUE(altroProgramma.ConnettiServer(server(), estraneo, QString(), authentication()));
    ASSERT_TRUE(altroProgramma.ConnettiDatabase(suo));
    for (const char* lingua : {"C", "it_IT.UTF-8"}) {
        SCOPED_TRACE(lingua);
        esegui(TIstruzioneSQL(QStringLiteral("alter role %1 set lc_messages = '%2'").arg(estraneo, QLatin1String(lingua))));
        ASSERT_TRUE(altroProgramma.DisconnettiDatabase());
        ASSERT_TRUE(altroProgramma.ConnettiDatabase(suo));
        messaggi();
        EXPECT_FALSE(altroProgramma.EseguiSQL(TIstruzioneSQL("update prova_fronte set denominaz = ? where key1 = ?",
                                                             {"Rossi Mario", "RSSMRA80A01H501U"}),
                                              {QStringLiteral("prova_fronte")}, QString(), QString(), true));
        const QStringList detti = messaggi();
        ASSERT_EQ(detti.size(), 1) << detti.join(QStringLiteral("\n")).toStdString();
        EXPECT_TRUE(detti[0].contains(QStringLiteral("non ha il diritto INSERT sulla tabella eco_fronte")))
            << detti[0].toStdString();
    }
}

// SQLite: a database the system user may not write (here the engine told so by the
// session) is no busy one: the statement is refused at once, naming the system user,
// the file and what to grant.
TEST_P(UfficioRuoli, UnDatabaseSQLiteInSolaLetturaNonEUnaAttesa)
{
    if (postgres())
        GTEST_SKIP() << "a file of the workstation";
    ASSERT_TRUE(avvio()) << messaggi().join(QStringLiteral("\n")).toStdString();
    esegui("pragma query_only = 1");
    ui->retryGiveUpAfter = 3;
    messaggi();
    EXPECT_FALSE(db->EseguiSQL(
        TIstruzioneSQL("insert into prova_fronte (key1, denominaz) values (?, ?)", {"RSSMRA80A01H501U", "Rossi"}),
        {QStringLiteral("prova_fronte")}, QString(), QString(), true));
    const QStringList detti = messaggi();
    ASSERT_EQ(detti.size(), 1);
    const QString file = db->Connessione()->FileDatabase();
    EXPECT_TRUE(detti[0].startsWith(QStringLiteral("Permesso negato: l'utente \"") + UtenteSistema()
                                    + QStringLiteral("\" del sistema non ha il diritto di scrittura sul database \"")
                                    + nomeDb + QStringLiteral("\" (file \"") + file + QStringLiteral("\").")))
        << detti[0].toStdString();
    EXPECT_TRUE(detti[0].contains(QStringLiteral("sulla cartella \"") + cartella.path() + QLatin1Char('"')));
    EXPECT_TRUE(detti[0].contains(QStringLiteral("Messaggio di SQLite: attempt to write a readonly database")));
    EXPECT_EQ(ui->count(QStringLiteral("retry")), 0);
}

// SQLite's lock files beside the database, made by another system user of the office:
// a workstation that may read but not write them takes the semaphore all the same
// (no endless wait for it), is told at once that it may not write the list, and the
// list keeps the other's lock (it is not started again empty).
TEST_P(UfficioRuoli, LaListaDeiLockDiUnAltroUtenteDelSistema)
{
    if (postgres())
        GTEST_SKIP() << "files of the workstation";
    const bool root = ::geteuid() == 0;
    if (root && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "setpriv is needed to act as another system user";
    auto lista = CreaLockBackend(db->ParametriServer(), nomeDb);
    TLocks mie(std::move(lista), {"anna", "PC1", "QRT", "Dazaderuvuved 770 - 2025", "2025"});
    ASSERT_TRUE(mie.CreaTabellaLocks());
    ASSERT_TRUE(mie.ApriTabellaLocks());
    ASSERT_EQ(mie.StartLockKey(QStringLiteral("X"), QStringLiteral("Quadro ST"), 1000), LOCK_CONCESSO);
    // the folder is the office's, its files this user's only
    ASSERT_TRUE(QFile::setPermissions(cartella.path(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                          | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));
    const QString fileDb = cartella.path() + QLatin1Char('/') + nomeDb + QStringLiteral(".db");
    const QString fileLista = fileDb + QStringLiteral("-locks_") + nomeDb;
    for (const QString& f :
         QDir(cartella.path())
             .entryList({nomeDb + QStringLiteral(".db-sem_*"), nomeDb + QStringLiteral(".db-locks_*")}, QDir::Files))
        ASSERT_TRUE(QFile::setPermissions(
            cartella.filePath(f),
            root ? (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther)
                 : (QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther)));
    QStringList argomenti{server(),
                          QString(),
                          nomeDb,
                          QStringLiteral("bruno"),
                          QStringLiteral("PC2"),
                          QStringLiteral("QRT"),
                          QStringLiteral("prova"),
                          QStringLiteral("Y")};
    QString programma = QStringLiteral(DZ_LOCK_HELPER);
    if (root) {
        argomenti.prepend(programma);
        argomenti = QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                QStringLiteral("--clear-groups")}
                    + argomenti;
        programma = QStringLiteral("setpriv");
    }
    QProcess altro;
    altro.start(programma, argomenti);
    ASSERT_TRUE(altro.waitForFinished(60000));
    const QStringList righe = QString::fromUtf8(altro.readAllStandardOutput()).split(QLatin1Char('\n'));
    ASSERT_EQ(altro.exitCode(), 0) << altro.readAllStandardError().toStdString();
    ASSERT_GE(righe.size(), 2);
    EXPECT_EQ(righe[0], QString::number(LOCK_ERRORE));
    const QString detto = righe.mid(1).join(QLatin1Char('\n'));
    EXPECT_TRUE(detto.startsWith(
        QStringLiteral("Permesso negato: l'utente \"") + (root ? QStringLiteral("nobody") : UtenteSistema())
        + QStringLiteral("\" del sistema non ha il diritto di scrittura sulla lista dei lock locks_") + nomeDb
        + QStringLiteral(" (file \"") + fileLista + QStringLiteral("\").")))
        << detto.toStdString();
    IniFile elenco;
    ASSERT_TRUE(mie.LeggiElenco(elenco, 1000));
    EXPECT_EQ(elenco.sections(), QStringList{QStringLiteral("KEY_X")}) << "the other's lock is kept";
}

// The change log of an office whose workstations log in as members of its role: made by
// the first start, the office's; another login's reading only checks it and sees what
// another program writes; a trigger dropped by hand is mended by the next member's
// reading; a login outside the office, that may read the tables but not mend the log,
// reads each declarant alone, says so once, and never stops.
TEST_P(UfficioRuoli, IlRegistroDelleModificheEDellUfficio)
{
    if (!postgres())
        GTEST_SKIP() << "SQLite has no logins";
    const QStringList tabelle{QStringLiteral("prova_fronte"), QStringLiteral("prova_quadro_el")};
    ImpostaTabelleRegistroModifiche([tabelle] { return tabelle; });
    PrgConf.Dirs.Configs.Configs = cartella.path() + QLatin1Char('/');
    const TPulizia pulizia{[] {
        ImpostaTabelleRegistroModifiche({});
        PrgConf.Dirs.Configs.Configs.clear();
    }};
    creaRuoli(true);
    ASSERT_TRUE(avvia(anna)) << messaggi().join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(nonDellUfficio(), QStringList()) << "the log is the office's";
    EXPECT_TRUE(StatoRegistroModifiche(*UniDB->Connessione(), tabelle).Integro());
    QStringList chiavi;
    for (int i = 0; i < 4; ++i) {
        chiavi << QStringLiteral("CF%1").arg(i, 2, 10, QLatin1Char('0'));
        EXPECT_TRUE(UniDB->EseguiSQL(TIstruzioneSQL("insert into prova_quadro_el (key1, key2, qa001001) values (?, ?, ?)",
                                                    {chiavi.last(), 1, 1.0}),
                                     {QStringLiteral("prova_quadro_el")}, QString(), QString(), true));
    }
    testsupport::AltroProgramma altro(*UniDB->Connessione());
    const auto importo = [](TLetturaAnticipata& l, const QString& cf) {
        l.InizioTurno(cf);
        TRigheDichiarante r;
        EXPECT_TRUE(l.Righe(QStringLiteral("prova_quadro_el"), cf, r));
        l.FineTurno();
        return std::pair{r.Valore(0, QStringLiteral("qa001001")), l.Blocco().size()};
    };
    const auto scrivi = [&](const QString& cf, double v) {
        altro.Esegui(QStringLiteral("update prova_quadro_el set qa001001 = ? where key1 = ?"), {v, cf});
    };
    const QString senzaRegistro = QStringLiteral("Registro delle modifiche non disponibile");
    const auto detto = [&] {
        QFile f(GetNomeFileLog());
        return f.open(QIODevice::ReadOnly) ? int(QString::fromLatin1(f.readAll()).count(senzaRegistro)) : 0;
    };

    ASSERT_TRUE(avvia(bruno)) << messaggi().join(QStringLiteral("\n")).toStdString();
    {
        TLetturaAnticipata l(chiavi, tabelle);
        EXPECT_EQ(importo(l, chiavi[0]), std::pair(QStringLiteral("1"), qsizetype(4)));
        scrivi(chiavi[2], 999);
        EXPECT_EQ(importo(l, chiavi[2]).first, QStringLiteral("999"));
    }
    altro.Esegui(QStringLiteral("drop trigger dz_modifiche_u on prova_quadro_el"));
    {
        TLetturaAnticipata l(chiavi, tabelle);
        EXPECT_TRUE(StatoRegistroModifiche(*UniDB->Connessione(), tabelle).Integro()) << "mended by a member";
    }
    EXPECT_EQ(nonDellUfficio(), QStringList());
    EXPECT_EQ(detto(), 0);

    altro.Esegui(QStringLiteral("grant select on all tables in schema public to ") + estraneo);
    altro.Esegui(QStringLiteral("drop trigger dz_modifiche_u on prova_quadro_el"));
    TUniDB fuori;
    ASSERT_TRUE(fuori.ConnettiServer(server(), estraneo, QString(), authentication()));
    ASSERT_TRUE(fuori.ConnettiDatabase(suo));
    TUniDB* ufficioDb = UniDB;
    UniDB = &fuori;
    {
        std::optional<TLetturaAnticipata> l;
        EXPECT_NO_THROW(l.emplace(chiavi, tabelle));
        ASSERT_TRUE(l);
        EXPECT_EQ(importo(*l, chiavi[0]), std::pair(QStringLiteral("1"), qsizetype(1))) << "read alone";
        scrivi(chiavi[1], 7);
        EXPECT_EQ(importo(*l, chiavi[1]), std::pair(QStringLiteral("7"), qsizetype(1)));
        EXPECT_EQ(importo(*l, chiavi[2]).first, QStringLiteral("999"));
    }
    UniDB = ufficioDb;
    EXPECT_EQ(detto(), 1) << "said once";
    EXPECT_EQ(erroriMostrati(), 0) << messaggi().join(QStringLiteral("\n")).toStdString();
}
