// Writes the engine refuses only as it keeps them (a full disk, a page limit, a
// deferred constraint): every write path raises and the data stay as they were.

#include "database/DbFixture.h"
#include "database/DiscoPienoSQLite.h"
#include "database/engine/UniConnection.h"

#include <functional>

namespace {

// Each refusal is made in its own way: DiscoPieno by discopieno::Riempi(true), LimitePagine by
// capping max_page_count at the present page count, VincoloDifferito by pointing a child at parent
// 99, which is not in padri, or by deleting a parent still in use.
enum class Rifiuto { DiscoPieno, LimitePagine, VincoloDifferito };

} // namespace

// Starts from one parent (1, 'uno') and one child ('A', 1, 'prima'); padre() and nota() choose the
// values a write carries, and stato() takes the snapshot compared before and after.
class ScritturaRifiutata : public DbTest {
protected:
    void SetUp() override
    {
        // Comes ahead of DbTest::SetUp, so it is in place before the base class prepares the
        // database.
        discopieno::Installa();
        DbTest::SetUp();
        // A fatal failure in the base SetUp ends that function alone; without this check the lines
        // below would go on with a database that may not be there.
        if (HasFatalFailure())
            return;
        esegui(QStringLiteral("create table padri (id integer primary key, nome varchar(40))"));
        esegui(QStringLiteral("create table figli (key1 varchar(16), padre integer references padri (id) "
                              "deferrable initially deferred, nota text)"));
        esegui(QStringLiteral("insert into padri (id, nome) values (1, 'uno')"));
        esegui(QStringLiteral("insert into figli (key1, padre, nota) values ('A', 1, 'prima')"));
        if (!postgres())
            db->Connessione()->Esegui(QStringLiteral("pragma foreign_keys = on"));
    }
    void TearDown() override
    {
        // A test that ends early may leave the disk full; it is freed first so that the base class
        // cleans up under normal conditions.
        discopieno::Riempi(false);
        DbTest::TearDown();
    }

    // What each path writes: a value the refusal concerns.
    int padre(Rifiuto r) const { return r == Rifiuto::VincoloDifferito ? 99 : 1; }
    // A page limit refuses only growth, so its text must need new pages: 200000 one-byte
    // characters take about 49 pages of 4096 bytes. The other refusals do not depend on size, and
    // the short text is enough.
    QString nota(Rifiuto r) const
    {
        // more than the pages left
        return r == Rifiuto::LimitePagine ? QString(200000, QLatin1Char('x')) : QStringLiteral("dopo");
    }

    // One line for each child in key order, then the count of parents: after SetUp it gives
    // "A/1/prima" and "padri: 1". The count is what shows a parent wrongly deleted, since the
    // "delete" path works on padri for the deferred constraint.
    QStringList stato()
    {
        QStringList out;
        TUniQuery* q = db->EseguiQuery(QStringLiteral("select key1, padre, nota from figli order by key1"), false,
                                       QString(), true);
        for (q->First(); !q->Eof(); q->Next())
            out << q->Fields(0).AsString() + QLatin1Char('/') + q->Fields(1).AsString() + QLatin1Char('/')
                       + q->Fields(2).AsString();
        db->ChiudiDataSet(q);
        out << QStringLiteral("padri: ") + valore(QStringLiteral("select count(*) from padri")).toString();
        return out;
    }
};
DZ_DB_TEST_SUITE(ScritturaRifiutata);

// Crosses the refusals with the write paths; a case passes when the path throws EDatabaseError and
// stato() still equals the snapshot taken at the start.
TEST_P(ScritturaRifiutata, OgniViaDiScritturaSollevaEINonPerdeNulla)
{
    // A path must let the refusal out of scrivi, after closing its data set or transaction,
    // because the next case uses the same connection.
    struct Via {
        const char* nome;
        std::function<void(Rifiuto)> scrivi;
        bool conPagine; // grows the database: a page limit refuses it
    };
    // EXPECT_NE and not ASSERT_NE: the latter returns without a value, which a lambda returning a
    // pointer does not allow.
    const auto apri = [&](const char* tabella) {
        TUniTable* tab = db->ApriTabella(QString::fromLatin1(tabella), QString(), true, false, true, true);
        EXPECT_NE(tab, nullptr);
        return tab;
    };
    const std::vector<Via> vie = {
        {"post",
         [&](Rifiuto r) {
             TUniTable* tab = apri("figli");
             tab->Edit();
             tab->FieldByName(QStringLiteral("padre")).SetAsInteger(padre(r));
             tab->FieldByName(QStringLiteral("nota")).SetAsString(nota(r));
             try {
                 tab->Post();
             } catch (...) {
                 // A refused Post leaves the data set in edit state, so the change is dropped
                 // before closing; the rethrow then lets the loop see the refusal.
                 tab->Cancel();
                 db->ChiudiDataSet(tab);
                 throw;
             }
             db->ChiudiDataSet(tab);
         },
         true},
        {"insert",
         [&](Rifiuto r) {
             TUniTable* tab = apri("figli");
             tab->Append();
             tab->FieldByName(QStringLiteral("key1")).SetAsString(QStringLiteral("B"));
             tab->FieldByName(QStringLiteral("padre")).SetAsInteger(padre(r));
             tab->FieldByName(QStringLiteral("nota")).SetAsString(nota(r));
             try {
                 tab->Post();
             } catch (...) {
                 tab->Cancel();
                 db->ChiudiDataSet(tab);
                 throw;
             }
             db->ChiudiDataSet(tab);
         },
         true},
        {"delete",
         [&](Rifiuto r) {
             // a parent the child still points at
             TUniTable* tab = apri(r == Rifiuto::VincoloDifferito ? "padri" : "figli");
             // No Cancel in this handler: a delete has no pending edit to drop.
             try {
                 tab->Delete();
             } catch (...) {
                 db->ChiudiDataSet(tab);
                 throw;
             }
             db->ChiudiDataSet(tab);
         },
         false},
        {"lotto",
         [&](Rifiuto r) {
             // outside a transaction each row is kept on its own: one row
             db->Connessione()->EseguiLotto(QStringLiteral("insert into figli (key1, padre, nota) values (?, ?, ?)"),
                                              {{QStringLiteral("D"), padre(r), nota(r)}});
         },
         true},
        {"lotto in transazione",
         [&](Rifiuto r) {
             TUniConnection& c = *db->Connessione();
             c.IniziaTransazione();
             try {
                 // Row C is good and row D carries the refusal, so a C found afterwards would show
                 // a transaction kept in part.
                 c.EseguiLotto(QStringLiteral("insert into figli (key1, padre, nota) values (?, ?, ?)"),
                               {{QStringLiteral("C"), 1, QStringLiteral("c")},
                                {QStringLiteral("D"), padre(r), nota(r)}});
                 // With the deferred constraint both rows are accepted above and the refusal comes
                 // at this commit, which is why it stands inside the try.
                 c.Conferma();
             } catch (...) {
                 // SQLite may already have rolled back by itself on a full disk, so Annulla is
                 // called only while a transaction is still open.
                 if (c.InTransazione())
                     c.Annulla();
                 throw;
             }
         },
         true},
        {"caricamento",
         [&](Rifiuto r) {
             // No transaction is opened here, yet the good row E must vanish along with the
             // refused D: the load is expected to keep all its rows or none.
             db->Connessione()->InserisciRighe(QStringLiteral("figli"),
                                               {QStringLiteral("key1"), QStringLiteral("padre"), QStringLiteral("nota")},
                                               {{QStringLiteral("E"), 1, QStringLiteral("e")},
                                                {QStringLiteral("D"), padre(r), nota(r)}});
         },
         true},
        {"caricamento in transazione",
         [&](Rifiuto r) {
             TUniConnection& c = *db->Connessione();
             c.IniziaTransazione();
             try {
                 c.InserisciRighe(QStringLiteral("figli"),
                                  {QStringLiteral("key1"), QStringLiteral("padre"), QStringLiteral("nota")},
                                  {{QStringLiteral("C"), 1, QStringLiteral("c")}, {QStringLiteral("D"), padre(r), nota(r)}});
                 c.Conferma();
             } catch (...) {
                 if (c.InTransazione())
                     c.Annulla();
                 throw;
             }
         },
         true},
    };
    // The deferred constraint is tried on both engines; the full disk and the page limit are
    // SQLite's alone.
    std::vector<Rifiuto> rifiuti{Rifiuto::VincoloDifferito};
    if (!postgres())
        rifiuti.insert(rifiuti.end(), {Rifiuto::DiscoPieno, Rifiuto::LimitePagine});
    // Taken once for the whole loop, so a row left behind by one case also fails the cases after
    // it.
    const QStringList prima = stato();
    for (Rifiuto r : rifiuti) {
        for (const Via& via : vie) {
            if (r == Rifiuto::LimitePagine && !via.conPagine)
                continue;
            const std::string caso = std::string(via.nome) + " / "
                                     + (r == Rifiuto::DiscoPieno     ? "disco pieno"
                                        : r == Rifiuto::LimitePagine ? "limite di pagine"
                                                                     : "vincolo differito");
            TUniConnection& c = *db->Connessione();
            // The limit is read afresh for this case and set to the pages in use now, so the next
            // page the write asks for is refused.
            if (r == Rifiuto::LimitePagine)
                c.Esegui(QStringLiteral("pragma max_page_count = ")
                         + c.Valore(QStringLiteral("pragma page_count")).toString());
            discopieno::Riempi(r == Rifiuto::DiscoPieno);
            bool sollevato = false;
            try {
                via.scrivi(r);
            } catch (const EDatabaseError& e) {
                sollevato = true;
                // SQLite reports a full disk and a reached page limit with the same code, so both
                // must arrive as DiscoPieno with the same message. For the constraint it is enough
                // that an EDatabaseError is raised.
                if (r != Rifiuto::VincoloDifferito) {
                    EXPECT_EQ(e.kind(), TTipoErroreDB::DiscoPieno) << caso << ": " << e.message().toStdString();
                    EXPECT_TRUE(e.message().startsWith(QStringLiteral("Disco pieno: non c'è più spazio sul disco per il database \"")
                                                 + nomeDb + "\""))
                        << caso << ": " << e.message().toStdString();
                }
            }
            discopieno::Riempi(false);
            // Raised again before stato() and the next case, which may need room to grow.
            if (r == Rifiuto::LimitePagine)
                c.Esegui(QStringLiteral("pragma max_page_count = 1000000"));
            EXPECT_TRUE(sollevato) << caso;
            EXPECT_EQ(stato(), prima) << caso;
        }
    }
    // the session goes on: the same write, allowed, is kept
    discopieno::Riempi(false);
    // vie[0] is "post", so that path must stay first in the list. The disk is free here:
    // DiscoPieno merely selects the ordinary values, parent 1 and "dopo".
    vie[0].scrivi(Rifiuto::DiscoPieno);
    EXPECT_EQ(stato().value(0), QStringLiteral("A/1/dopo"));
}

// A full disk met while SQLite spills pages in the middle of a transaction makes SQLite
// undo the whole transaction itself: the connection says it holds none, so that no
// later statement is taken for part of it and no commit reports it kept.
TEST_P(ScritturaRifiutata, UnaTransazioneAnnullataDaSQLiteNonContinua)
{
    if (postgres())
        GTEST_SKIP() << "a full disk is made under SQLite's files only";
    const QStringList prima = stato();
    TUniConnection& c = *db->Connessione();
    // With a cache of two pages SQLite must write changed pages out before the commit, so the full
    // disk is met during an insert and not at the end.
    c.Esegui(QStringLiteral("pragma cache_size = 2"));
    c.IniziaTransazione();
    const auto riga = [&c](int i) {
        c.Esegui(QStringLiteral("insert into figli (key1, padre, nota) values (?, 1, ?)"),
                 {QStringLiteral("R%1").arg(i), QString(3000, QLatin1Char('x'))});
    };
    // These twenty rows go in while there is room, so the rollback has accepted work to undo.
    for (int i = 0; i < 20; ++i)
        riga(i);
    discopieno::Riempi(true);
    bool sollevato = false;
    try {
        // Far more rows than the cache holds; the first one refused leaves the loop.
        for (int i = 20; i < 200; ++i)
            riga(i);
    } catch (const EDatabaseError& e) {
        sollevato = true;
        EXPECT_EQ(e.kind(), TTipoErroreDB::DiscoPieno) << e.message().toStdString();
    }
    discopieno::Riempi(false);
    EXPECT_TRUE(sollevato);
    // The test has not called Annulla: the connection must have noticed the rollback made by
    // SQLite.
    EXPECT_FALSE(c.InTransazione());
    EXPECT_EQ(stato(), prima);
    // A negative size counts KiB, not pages: this puts back SQLite's usual 2000 KiB.
    c.Esegui(QStringLiteral("pragma cache_size = -2000"));
}
