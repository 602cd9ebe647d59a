// Connecting to the server and to a database, the version check, databases.

#include "database/DbFixture.h"
#include "database/engine/UniConnection.h"
#include "database/locks/LibLockBackend.h"
#include "frame/LibGlobals.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

// Checks how sessions are opened, switched, refused and closed on both engines, and what they ask
// of the server or of SQLite while open. The basic tests use the fixture's session db; those that
// need a failing, extra or global session build their own, so db stays usable. Refused calls
// return false or null, and several tests then read ui for the message that explains why. The
// version rules at the end need no database: they are fed plain strings.
class Connessione : public DbTest {};
DZ_DB_TEST_SUITE(Connessione);

TEST_P(Connessione, ServerDatabaseESessione)
{
    EXPECT_TRUE(db->Connesso());
    EXPECT_EQ(db->Database(), nomeDb);
    EXPECT_EQ(db->NomeProvider(), postgres() ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"));
    EXPECT_GT(db->GetSPID(), 0);
    EXPECT_TRUE(db->EsisteDatabase(nomeDb));
    EXPECT_TRUE(db->EsisteDatabase(nomeDb.toUpper())); // names ignore case, as the server did
    EXPECT_FALSE(db->EsisteDatabase(nomeDb + QStringLiteral("_x")));

    // a second database, created once: creating it again is a no-op
    const QString altro = nomeDb + QStringLiteral("_b");
    EXPECT_TRUE(db->CreaDatabase(altro));
    EXPECT_TRUE(db->CreaDatabase(altro));
    EXPECT_TRUE(db->EsisteDatabase(altro));
    // Leaving the database keeps the server session: the name becomes empty and ConnettiDatabase
    // can be called on the same object.
    EXPECT_TRUE(db->DisconnettiDatabase());
    EXPECT_TRUE(db->Database().isEmpty());
    EXPECT_TRUE(db->ConnettiDatabase(altro));
    EXPECT_EQ(db->Database(), altro);
    EXPECT_FALSE(db->EliminaDatabase(altro)) << "the database in use stays";
    // Going back to nomeDb has to come before the deletion, because the database in use is
    // refused; it also leaves the session where the test found it.
    EXPECT_TRUE(db->ConnettiDatabase(nomeDb));
    EXPECT_TRUE(db->EliminaDatabase(altro));
    EXPECT_FALSE(db->EsisteDatabase(altro));
}

TEST_P(Connessione, NomeDatabaseVuotoEDatabaseMancante)
{
    EXPECT_FALSE(db->CreaDatabase(QStringLiteral("   ")));
    ASSERT_NE(ui->last("message"), nullptr);
    EXPECT_EQ(ui->last("message")->text, QStringLiteral("Nome database non assegnato"));

    EXPECT_FALSE(db->ConnettiDatabase(QStringLiteral("manca_") + nomeDb));
    ASSERT_NE(ui->last("message"), nullptr);
    EXPECT_TRUE(ui->last("message")->text.contains(QStringLiteral("ConnettiDatabase")));
    EXPECT_EQ(db->Database(), nomeDb) << "a failed switch keeps the current database";
}

TEST_P(Connessione, ServerIrraggiungibile)
{
    TUniDB altro;
    // Addresses that fail without a network: port 1 on the local machine normally has no listener,
    // and directories cannot be made under /proc.
    const QString server = postgres() ? QStringLiteral("127.0.0.1:1") : QStringLiteral("sqlite:/proc/non/si/puo");
    EXPECT_FALSE(altro.ConnettiServer(server, utente(), QString(), authentication()));
    EXPECT_FALSE(altro.Connesso());
    ASSERT_NE(ui->last("message"), nullptr);
    EXPECT_TRUE(ui->last("message")->text.contains(QStringLiteral("ConnettiAlServer")));
    EXPECT_FALSE(altro.EseguiSQL(QStringLiteral("select 1"), QString(), true));
}

TEST_P(Connessione, CreaConnessioneEVersione)
{
    TDBParams p;
    p.Server = server();
    p.Username = utente();
    p.Authentication = postgres() ? 1 : 0;
    EXPECT_TRUE(VerificaConnessioneSQLServer(p));
    // The result goes into the global because VerificaVersioneSQLServer takes no argument and
    // depends on the session found there.
    UniDB = CreaConnessioneSQLServer(p);
    ASSERT_NE(UniDB, nullptr);
    EXPECT_TRUE(UniDB->Connesso());
    EXPECT_TRUE(VerificaVersioneSQLServer());
    EXPECT_EQ(ui->count("message"), 0);
    // The pointer comes back null, so the version check that follows must cope with having no
    // session and return false.
    ChiudiConnessioneSQLServer(UniDB);
    EXPECT_EQ(UniDB, nullptr);
    EXPECT_FALSE(VerificaVersioneSQLServer());

    TDBParams sbagliato = p;
    sbagliato.Server = postgres() ? QStringLiteral("127.0.0.1:1") : QStringLiteral("sqlite:/proc/non/si/puo");
    EXPECT_FALSE(VerificaConnessioneSQLServer(sbagliato));
    EXPECT_EQ(CreaConnessioneSQLServer(sbagliato), nullptr);
}

// A session keeps the page cache SQLite ships with: a walk of a large table fills the
// cache with every page it reads. The large one is for a long write that asks for it,
// while the last request lives (nested requests, a reconnection in between), then the
// session's own again. PostgreSQL keeps no cache per session: a request changes nothing.
TEST_P(Connessione, CacheAmpiaSoloPerLeScrittureLunghe)
{
    TUniDB* altra = nuovaSessione();
    ASSERT_NE(altra, nullptr);
    const std::shared_ptr<TUniConnection> c = altra->Connessione();
    if (postgres()) {
        {
            TCacheAmpia ampia(c);
            EXPECT_TRUE(c->CacheAmpiaAttiva());
            c->IniziaTransazione();
            EXPECT_EQ(c->Valore(QStringLiteral("select 1")).toInt(), 1);
            c->Conferma();
        }
        EXPECT_FALSE(c->CacheAmpiaAttiva());
        EXPECT_EQ(c->Valore(QStringLiteral("select 1")).toInt(), 1);
        return;
    }
    const auto cache = [&c] { return c->Valore(QStringLiteral("pragma cache_size")).toLongLong(); };
    // The expected size is measured on a bare SQLite connection, not written as a number, because
    // a build of the library may set a default of its own.
    qint64 comeDistribuita = 0;
    {
        // The handle and the query live in this block so that both are gone before removeDatabase,
        // which Qt wants called with no handle left.
        QSqlDatabase s = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cache_come_distribuita"));
        s.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(s.open());
        QSqlQuery q(s);
        ASSERT_TRUE(q.exec(QStringLiteral("pragma cache_size")) && q.next());
        comeDistribuita = q.value(0).toLongLong();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("cache_come_distribuita"));
    EXPECT_EQ(cache(), comeDistribuita) << "a session opened as SQLite ships";
    {
        TCacheAmpia ampia(c);
        // A negative cache_size is a size in KiB and a positive one a number of pages: -32768 asks
        // for 32768 KiB, or 32 MiB, whatever the page size.
        EXPECT_EQ(cache(), -32768);
        {
            // The inner request ends first; if its end restored the size at once, the outer long
            // write would go on with the small cache.
            TCacheAmpia ancora(c);
            EXPECT_EQ(cache(), -32768);
        }
        EXPECT_EQ(cache(), -32768) << "the first request still holds";
        // cache_size belongs to one connection and is lost when it closes, so reopening has to
        // apply the large size again while a request lives.
        c->Chiudi();
        c->Apri();
        EXPECT_EQ(cache(), -32768) << "a reconnection keeps it";
    }
    EXPECT_FALSE(c->CacheAmpiaAttiva());
    EXPECT_EQ(cache(), comeDistribuita);
}

// A workstation that vanishes (a power cut, a cable pulled) answers nothing: each of the
// program's sessions, the main one and the lock list's, has the server give it up within
// two minutes of silence (probes after a time idle, then a few more; data never
// acknowledged), and the workstation's own end does the same with the server.
TEST_P(Connessione, OgniSessioneCedeEntroDueMinutiDiSilenzio)
{
    if (!postgres())
        GTEST_SKIP() << "a SQLite file has no connection";
    const std::unique_ptr<TLockBackend> lista = CreaLockBackend(db->ParametriServer(), nomeDb);
    const std::pair<const char*, TUniConnection*> sessioni[] = {{"principale", db->Connessione().get()},
                                                                {"lista dei lock", lista->ConnessioneLista()}};
    for (const auto& [nome, c] : sessioni) {
        SCOPED_TRACE(nome);
        ASSERT_NE(c, nullptr);
        // the server's end, as the session reads its settings (seconds, and milliseconds)
        QHash<QString, int> server;
        for (const auto& riga : c->Interroga(QStringLiteral(
                                              "select name::text, setting::int from pg_settings where name in "
                                              "('tcp_keepalives_idle', 'tcp_keepalives_interval', "
                                              "'tcp_keepalives_count', 'tcp_user_timeout')"))
                                    .Righe)
            server.insert(riga.value(0).toString(), riga.value(1).toInt());
        // A missing setting reads as 0 from the hash, and 0 is also how PostgreSQL selects the
        // system default, so an upper limit alone would let both pass.
        EXPECT_GT(server.value("tcp_keepalives_idle"), 0);
        EXPECT_GT(server.value("tcp_keepalives_interval"), 0);
        EXPECT_GT(server.value("tcp_keepalives_count"), 0);
        // The longest silence is the idle time plus one interval per unanswered probe. With 60 s
        // idle, 10 s between probes and 6 probes it would be 60 + 10 * 6 = 120 s, just within the
        // limit.
        EXPECT_LE(server.value("tcp_keepalives_idle")
                      + server.value("tcp_keepalives_interval") * server.value("tcp_keepalives_count"),
                  120);
        EXPECT_GT(server.value("tcp_user_timeout"), 0);
        EXPECT_LE(server.value("tcp_user_timeout"), 120000);

        // the workstation's end: the options of its socket
        const QVariant h = c->Db().driver()->handle();
        ASSERT_TRUE(h.isValid());
        // The driver's handle is a QVariant that holds a PGconn pointer, so constData() is the
        // address of that pointer and one more dereference gives the connection.
        const int fd = PQsocket(*static_cast<PGconn* const*>(h.constData()));
        ASSERT_GE(fd, 0);
        const auto opzione = [fd](int livello, int nomeOpzione) {
            int v = -1;
            socklen_t n = sizeof v;
            EXPECT_EQ(getsockopt(fd, livello, nomeOpzione, &v, &n), 0);
            return v;
        };
        EXPECT_EQ(opzione(SOL_SOCKET, SO_KEEPALIVE), 1);
        EXPECT_GT(opzione(IPPROTO_TCP, TCP_KEEPIDLE), 0);
        EXPECT_GT(opzione(IPPROTO_TCP, TCP_KEEPINTVL), 0);
        EXPECT_GT(opzione(IPPROTO_TCP, TCP_KEEPCNT), 0);
        EXPECT_LE(opzione(IPPROTO_TCP, TCP_KEEPIDLE)
                      + opzione(IPPROTO_TCP, TCP_KEEPINTVL) * opzione(IPPROTO_TCP, TCP_KEEPCNT),
                  120);
        EXPECT_GT(opzione(IPPROTO_TCP, TCP_USER_TIMEOUT), 0);
        EXPECT_LE(opzione(IPPROTO_TCP, TCP_USER_TIMEOUT), 120000);
    }
}

TEST(VersioniDB, Regole)
{
    testsupport::ScriptedUi ui;
    // A version is refused when missing, malformed or too old. For SQLite 3.35.0 passes and 3.34.1
    // does not, so the second number counts; text after the server's number, as in the 15.18 case,
    // does no harm. For PostgreSQL the driver is judged as well: 6.3.0 is refused with a message
    // about the driver, not the server.
    struct Caso {
        TMotoreDB motore;
        const char* client;
        const char* server;
        bool ok;
        const char* messaggio; // start of the first line shown
    };
    const Caso casi[] = {
        {TMotoreDB::SQLite, "3.40.1", "3.40.1", true, ""},
        {TMotoreDB::SQLite, "3.35.0", "3.35.0", true, ""},
        {TMotoreDB::SQLite, "3.34.1", "3.34.1", false, "Versione libreria SQLite non valida: 3.34.1"},
        {TMotoreDB::SQLite, "", "3.40.1", false, "Versione libreria SQLite non trovata"},
        {TMotoreDB::SQLite, "3", "3.40.1", false, "Versione libreria SQLite non corretta: 3"},
        {TMotoreDB::PostgreSQL, "6.4.2", "15.18 (Debian 15.18-0+deb12u1)", true, ""},
        {TMotoreDB::PostgreSQL, "6.4.2", "16.1", true, ""},
        {TMotoreDB::PostgreSQL, "6.4.2", "14.9", false, "Versione/istanza server PostgreSQL non valida: 14.9"},
        {TMotoreDB::PostgreSQL, "6.4.2", "", false, "Versione server PostgreSQL non trovata"},
        {TMotoreDB::PostgreSQL, "6.4.2", "x.1", false, "Versione server PostgreSQL non corretta: x.1"},
        {TMotoreDB::PostgreSQL, "6.3.0", "15.1", false, "Versione driver PostgreSQL non valida: 6.3.0"},
    };
    for (const Caso& c : casi) {
        // Emptied for each case, so messages left by an earlier one cannot satisfy or spoil the
        // checks below.
        ui->shown.clear();
        TVersioniDB v;
        v.Motore = c.motore;
        v.Client = QString::fromLatin1(c.client);
        v.Server = QString::fromLatin1(c.server);
        EXPECT_EQ(VerificaVersioniDB(v), c.ok) << c.client << " / " << c.server;
        if (c.ok) {
            EXPECT_TRUE(ui->shown.empty());
        } else {
            ASSERT_FALSE(ui->shown.empty()) << c.client << " / " << c.server;
            EXPECT_TRUE(ui->shown.back().text.startsWith(QString::fromLatin1(c.messaggio)))
                << ui->shown.back().text.toStdString();
            EXPECT_EQ(ui->shown.back().kind, MSG_KIND_INFORMAZIONE);
        }
    }
}
