/*
 * Gives each test a fresh database on the engine named by its parameter, and short ways to open
 * sessions, run statements and read single values. SetUp opens db on a new database whose name
 * stays in nomeDb; nuovaSessione adds connections to that same database, owned by sessioni.
 * TearDown closes these connections before it drops the PostgreSQL database, unless a server
 * started for the test alone goes away with it.
 */
#include "database/DbFixture.h"

#include "database/engine/UniConnection.h"
#include "frame/LibGlobals.h"

// gtest puts this text into the test's name, so it must differ for each parameter and hold only
// letters, digits and underscores.
std::string NomeMotore(const ::testing::TestParamInfo<TMotoreDB>& info)
{
    return info.param == TMotoreDB::PostgreSQL ? "PostgreSQL" : "SQLite";
}

QString DbTest::server() const
{
    // For SQLite the "server" is the test's temporary folder; for PostgreSQL it is host and port,
    // so host h and port 5433 give "h:5433".
    if (!postgres())
        return QStringLiteral("sqlite:") + cartella.path();
    const testsupport::PgServer pg = testsupport::TestPgServer();
    return pg.host + QLatin1Char(':') + QString::number(pg.port);
}

QString DbTest::utente() const
{
    return postgres() ? testsupport::TestPgServer().user : QString();
}

void DbTest::SetUp()
{
    // A failed ASSERT or FAIL leaves only this function. An override goes on unless it checks
    // HasFatalFailure, and gtest still calls TearDown, which therefore copes with an empty nomeDb
    // and a db never made.
    ASSERT_TRUE(cartella.isValid());
    InterfacciaAttiva = true;
    if (postgres() && !testsupport::TestPgServer().available())
        FAIL() << "PostgreSQL di prova non disponibile: avviare i test con tools/test (DZ_PG_PORT non impostata)";
    if (postgres() && serverProprio()) {
        m_serverProprio = std::make_unique<testsupport::ServerPostgresProprio>();
        ASSERT_TRUE(m_serverProprio->Avviato()) << "server PostgreSQL proprio del test non avviato";
    }
    // PostgreSQL folds unquoted identifiers to lower case, so a lower-case name is the same with
    // or without quotes.
    nomeDb = testsupport::UniqueName(QStringLiteral("dzt")).toLower();
    db = std::make_unique<TUniDB>();
    ASSERT_TRUE(db->ConnettiServer(server(), utente(), QString(), authentication()))
        << "connessione al server " << server().toStdString();
    ASSERT_TRUE(db->CreaDatabase(nomeDb));
    ASSERT_TRUE(db->ConnettiDatabase(nomeDb));
    // short waits keep the lock tests quick; the retry logic is the same
    db->SetLockTimeoutMs(200);
}

void DbTest::TearDown()
{
    InterfacciaAttiva = false;
    // Sessions close first, because PostgreSQL refuses to drop a database that others are still
    // connected to.
    sessioni.clear();
    db.reset();
    // a server of the test's own goes with its databases
    if (m_serverProprio) {
        m_serverProprio.reset();
        return;
    }
    if (!nomeDb.isEmpty() && postgres() && testsupport::TestPgServer().available()) {
        // A new connection to the server alone does the drop, since a session cannot drop the
        // database it is in. SQLite needs none: QTemporaryDir removes the folder with its files.
        TUniDB manutenzione;
        if (manutenzione.ConnettiServer(server(), utente(), QString(), authentication()))
            manutenzione.EliminaDatabase(nomeDb);
    }
}

TUniDB* DbTest::nuovaSessione()
{
    auto s = std::make_unique<TUniDB>();
    // EXPECT, because ASSERT cannot be used in a function that returns a value: the pointer comes
    // back even when connecting failed, with the failure recorded.
    EXPECT_TRUE(s->ConnettiServer(server(), utente(), QString(), authentication()));
    EXPECT_TRUE(s->ConnettiDatabase(nomeDb));
    s->SetLockTimeoutMs(200);
    sessioni.push_back(std::move(s));
    // The pointer stays good while sessioni grows, as only the unique_ptrs move; it ends with
    // chiudiSessione or TearDown.
    return sessioni.back().get();
}

void DbTest::chiudiSessione(TUniDB* sessione)
{
    for (auto it = sessioni.begin(); it != sessioni.end(); ++it) {
        if (it->get() == sessione) {
            // Erasing destroys the session and invalidates the iterator, so the loop must end
            // here. A pointer not in the list changes nothing.
            sessioni.erase(it);
            return;
        }
    }
}

void DbTest::esegui(TUniDB& d, const TIstruzioneSQL& sql)
{
    ASSERT_TRUE(d.EseguiSQL(sql, QStringLiteral("test"), true)) << sql.Descrizione().toStdString();
}

QVariant DbTest::valore(TUniDB& d, const TIstruzioneSQL& sql)
{
    TUniQuery* q = d.EseguiQuery(sql, false, QString(), true);
    if (!q) {
        ADD_FAILURE() << "query fallita: " << sql.Descrizione().toStdString();
        return QVariant();
    }
    // A query without rows gives an invalid QVariant and no failure, so toInt() reads 0 from it.
    // The value is taken before the data set is closed.
    const QVariant v = q->RecordCount() > 0 ? q->Fields(0).Value() : QVariant();
    d.ChiudiDataSet(q);
    return v;
}

int DbTest::erroriMostrati()
{
    int n = 0;
    // Nothing is removed from the list, so the count covers the whole test so far, not just the
    // time since the last call.
    for (const auto& s : ui->shown)
        if ((s.what == QLatin1String("message") || s.what == QLatin1String("system")) && s.kind == MSG_KIND_ERRORE)
            ++n;
    return n;
}

bool TerminaSessioneLock(const TParametriServer& Amministratore, const QString& Database, const QString& Segno)
{
    TUniConnection c(Amministratore, Database);
    c.Apri();
    // pg_locks shows a 64-bit advisory key in two halves, with objsubid 1: classid holds the high
    // 32 bits, objid the low ones. Key 4294967298 is classid 1 and objid 2. The 30000 is the wait
    // in milliseconds for the backend to be gone, so true means it has really ended.
    return c
        .Valore(QStringLiteral("select pg_terminate_backend(pid, 30000) from pg_locks where locktype = 'advisory' "
                               "and objsubid = 1 and ((classid::bigint << 32) | objid::bigint) = ?"),
                {Segno.toLongLong()})
        .toBool();
}
