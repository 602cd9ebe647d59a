// Workstations starting together on a new database: each creates the shared objects
// it needs when they are missing (lock list, tables, text types, the case-insensitive
// text extension), and none may fail because another one made them a moment before.

#include "database/DbFixture.h"
#include "database/locks/LibLockBackend.h"
#include "database/engine/UniConnection.h"

#include <atomic>
#include <chrono>
#include <barrier>
#include <mutex>
#include <thread>

namespace {

constexpr int kPostazioni = 8;

} // namespace

class CreazioneConcorrente : public DbTest {
protected:
    TParametriServer parametri() const
    {
        TParametriServer p;
        EXPECT_TRUE(InterpretaServer(server(), utente(), QString(), authentication(), p));
        return p;
    }

    // Each workstation gets ready on its own thread (prepara), then all of them run
    // passo at the same moment. The errors they met.
    template <typename T>
    QStringList insieme(const std::function<std::unique_ptr<T>()>& prepara, const std::function<void(T&)>& passo)
    {
        QStringList errori;
        std::mutex m;
        std::barrier via(kPostazioni);
        std::vector<std::thread> fili;
        for (int i = 0; i < kPostazioni; ++i) {
            fili.emplace_back([&] {
                std::unique_ptr<T> postazione;
                try {
                    postazione = prepara();
                } catch (const Exception& e) {
                    const std::lock_guard<std::mutex> g(m);
                    errori << e.message();
                }
                via.arrive_and_wait();
                if (!postazione)
                    return;
                try {
                    passo(*postazione);
                } catch (const Exception& e) {
                    const std::lock_guard<std::mutex> g(m);
                    errori << e.message();
                }
            });
        }
        for (auto& f : fili)
            f.join();
        return errori;
    }

    std::function<std::unique_ptr<TUniConnection>()> sessione(const QString& database)
    {
        const TParametriServer p = parametri();
        return [p, database] {
            auto c = std::make_unique<TUniConnection>(p, database);
            // waiting for one another is not what is tried here: a busy machine may be slow
            c->SetLockTimeoutMs(30000);
            c->Apri();
            return c;
        };
    }
};
DZ_DB_TEST_SUITE(CreazioneConcorrente);

TEST_P(CreazioneConcorrente, TabelleETipiDiTestoCreatiInsieme)
{
    for (int giro = 0; giro < 6; ++giro) {
        const QString tabella = QStringLiteral("comune_%1").arg(giro);
        // a text length no table used yet: its type is made at the same moment too
        const QString sql = QStringLiteral("create table if not exists %1 (valore text, nome varchar(%2))")
                                .arg(tabella)
                                .arg(300 + giro);
        const QStringList errori = insieme<TUniConnection>(sessione(nomeDb), [&](TUniConnection& c) { c.Esegui(sql); });
        EXPECT_TRUE(errori.isEmpty()) << tabella.toStdString() << ": " << errori.join(QStringLiteral(" / ")).toStdString();
        EXPECT_TRUE(db->EsisteTabella(tabella, false)) << tabella.toStdString();
    }
    // inside a transaction of its own, each workstation waits for the one creating
    for (int giro = 0; giro < 3; ++giro) {
        const QString tabella = QStringLiteral("in_transazione_%1").arg(giro);
        const QStringList errori = insieme<TUniConnection>(sessione(nomeDb), [&](TUniConnection& c) {
            c.IniziaTransazione();
            c.Esegui(QStringLiteral("create table if not exists ") + tabella + QStringLiteral(" (valore text)"));
            c.Esegui(QStringLiteral("insert into ") + tabella + QStringLiteral(" (valore) values ('x')"));
            c.Conferma();
        });
        EXPECT_TRUE(errori.isEmpty()) << tabella.toStdString() << ": " << errori.join(QStringLiteral(" / ")).toStdString();
        EXPECT_EQ(valore(QStringLiteral("select count(*) from ") + tabella).toInt(), kPostazioni);
    }
}

TEST_P(CreazioneConcorrente, ListaDeiBlocchiCreataInsieme)
{
    if (!postgres())
        GTEST_SKIP() << "SQLite keeps the lock list in a file beside the database";
    const TParametriServer p = parametri();
    for (int giro = 0; giro < 4; ++giro) {
        const QString tabella = QStringLiteral("locks_prova_%1").arg(giro);
        const QStringList errori = insieme<TLockBackend>(
            [&] {
                auto b = CreaLockBackendPostgres(p, nomeDb, QStringLiteral("##sem_prova"), tabella);
                b->ApriTabellaLocks();
                return b;
            },
            [](TLockBackend& b) { b.CreaTabellaLocks(); });
        EXPECT_TRUE(errori.isEmpty()) << tabella.toStdString() << ": " << errori.join(QStringLiteral(" / ")).toStdString();
        EXPECT_TRUE(db->EsisteTabella(tabella, false)) << tabella.toStdString();
    }
}

TEST_P(CreazioneConcorrente, TestoSenzaMaiuscolePreparatoInsieme)
{
    if (!postgres())
        GTEST_SKIP() << "SQLite compares text ignoring case without an extension";
    const TParametriServer p = parametri();
    TUniConnection manutenzione(p, QString());
    manutenzione.Apri();
    for (int giro = 0; giro < 3; ++giro) {
        // a database as a first start finds it: without the extension
        const QString nuovo = nomeDb + QStringLiteral("_n%1").arg(giro);
        manutenzione.Esegui(QStringLiteral("create database ") + TDialect::QuotaNome(nuovo)
                            + QStringLiteral(" encoding 'UTF8' template template0"));
        const QStringList errori = insieme<TUniConnection>(
            [&] { return std::make_unique<TUniConnection>(p, nuovo); }, [](TUniConnection& c) { c.Apri(); });
        EXPECT_TRUE(errori.isEmpty()) << nuovo.toStdString() << ": " << errori.join(QStringLiteral(" / ")).toStdString();
        {
            TUniConnection c(p, nuovo);
            c.Apri();
            EXPECT_TRUE(c.Dialetto().TestoSenzaMaiuscole(c));
        }
        manutenzione.Esegui(QStringLiteral("drop database ") + TDialect::QuotaNome(nuovo));
    }
}

TEST_P(CreazioneConcorrente, DatabaseCreatoInsieme)
{
    for (int giro = 0; giro < 3; ++giro) {
        const QString nuovo = nomeDb + QStringLiteral("_d%1").arg(giro);
        const QStringList errori = insieme<TUniDB>(
            [&] {
                auto d = std::make_unique<TUniDB>();
                if (!d->ConnettiServer(server(), utente(), QString(), authentication()))
                    throw EDatabaseError(QStringLiteral("connessione al server non riuscita"));
                // every wait outlasts the lock time-out, as on a loaded server
                d->SetLockTimeoutMs(1);
                return d;
            },
            [&](TUniDB& d) {
                if (!d.CreaDatabase(nuovo))
                    throw EDatabaseError(QStringLiteral("CreaDatabase non riuscito"));
            });
        EXPECT_TRUE(errori.isEmpty()) << nuovo.toStdString() << ": " << errori.join(QStringLiteral(" / ")).toStdString();
        EXPECT_TRUE(db->EsisteDatabase(nuovo)) << nuovo.toStdString();
        if (postgres()) {
            EXPECT_TRUE(db->EliminaDatabase(nuovo));
        }
    }
}

// A workstation finds another one creating the database and waits past its own lock
// time-out, as long as the creation lasts; then it finds the database there.
TEST_P(CreazioneConcorrente, AttesaOltreIlTimeoutDelBlocco)
{
    if (!postgres())
        GTEST_SKIP() << "SQLite makes the file at once";
    const QString nuovo = nomeDb + QStringLiteral("_attesa");
    // this session plays the one creating it
    TUniConnection creatore(parametri(), QString());
    creatore.Apri();
    const QVariantList chiave = ChiaveBloccoCreazione(QStringLiteral("database ") + nuovo);
    creatore.Esegui(QStringLiteral("select pg_advisory_lock(?, ?)"), chiave);

    std::atomic<int> esito{-1};
    std::thread postazione([&] {
        TUniDB d;
        if (!d.ConnettiServer(server(), utente(), QString(), authentication())) {
            esito = 0;
            return;
        }
        d.SetLockTimeoutMs(20);
        esito = d.CreaDatabase(nuovo) ? 1 : 0;
    });
    // the other workstation waits on the lock, gives up at its time-out and waits again
    TUniConnection osserva(parametri(), QString());
    osserva.Apri();
    QSet<QString> attese;
    // a slow server may take long to show a wait, but one that never comes fails here
    const auto scadenza = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (attese.size() < 3 && esito == -1 && std::chrono::steady_clock::now() < scadenza) {
        const QVariant inizio = osserva.Valore(
            QStringLiteral("select a.query_start::text from pg_locks l join pg_stat_activity a on a.pid = l.pid "
                           "where l.locktype = 'advisory' and not l.granted and l.classid::bigint = ? and l.objid::bigint = ?"),
            {chiave.at(0).toLongLong() & 0xffffffffLL, chiave.at(1).toLongLong() & 0xffffffffLL});
        if (inizio.isValid())
            attese.insert(inizio.toString());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (esito != -1 || attese.size() < 3) {
        const bool finita = esito != -1;
        creatore.Esegui(QStringLiteral("select pg_advisory_unlock(?, ?)"), chiave);
        postazione.join();
        db->EliminaDatabase(nuovo);
        if (finita)
            FAIL() << "it did not wait for the creation";
        FAIL() << "awaited in 90 s: 3 waits of the other workstation on the creation lock, each after its "
                  "time-out; seen: "
               << attese.size();
    }
    creatore.Esegui(QStringLiteral("create database ") + TDialect::QuotaNome(nuovo)
                    + QStringLiteral(" encoding 'UTF8' template template0"));
    creatore.Esegui(QStringLiteral("select pg_advisory_unlock(?, ?)"), chiave);
    postazione.join();
    QStringList detti;
    for (const auto& m : ui->shown)
        detti << m.text;
    EXPECT_EQ(esito, 1) << detti.join(QStringLiteral(" / ")).toStdString();
    EXPECT_TRUE(db->EsisteDatabase(nuovo));
    EXPECT_TRUE(db->EliminaDatabase(nuovo));
}
