// Statements kept prepared on a session: prepared once per text, read again as the
// table is after a change of its columns (by this session or another), and a failed
// statement inside a transaction undoing only itself.

#include "database/engine/DBError.h"
#include "database/DbFixture.h"
#include "database/engine/UniConnection.h"

class IstruzioniPreparate : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (HasFatalFailure())
            return;
        esegui(QStringLiteral("create table prove (k int, a varchar(10))"));
        esegui(QStringLiteral("insert into prove (k, a) values (1, 'uno')"));
        esegui(QStringLiteral("insert into prove (k, a) values (2, 'due')"));
        c = db->Connessione().get();
    }
    TUniConnection* c = nullptr;
};
DZ_DB_TEST_SUITE(IstruzioniPreparate);

TEST_P(IstruzioniPreparate, UnaPreparazionePerTestoELeColonneDiOggi)
{
    const QString sql = QStringLiteral("select * from prove where k = ?");
    ASSERT_EQ(c->Interroga(sql, {1}).Righe.size(), 1u);
    const int preparate = c->IstruzioniPreparate();
    for (int i = 0; i < 10; ++i) {
        const TRisultatoQuery r = c->Interroga(sql, {1 + i % 2});
        ASSERT_EQ(r.Righe.size(), 1u);
        EXPECT_EQ(r.Righe[0][1].toString(), i % 2 ? QStringLiteral("due") : QStringLiteral("uno"));
    }
    EXPECT_EQ(c->IstruzioniPreparate(), preparate);

    // another workstation adds a column: the kept statement reads it
    TUniDB* altro = nuovaSessione();
    esegui(*altro, QStringLiteral("alter table prove add b varchar(5)"));
    esegui(*altro, QStringLiteral("update prove set b = 'bi' where k = 2"));
    TRisultatoQuery r = c->Interroga(sql, {2});
    ASSERT_EQ(r.Campi.size(), 3);
    ASSERT_EQ(r.Righe.size(), 1u);
    EXPECT_EQ(r.Righe[0][2].toString(), QStringLiteral("bi"));

    // and so does a change made by this session, inside a transaction too
    c->IniziaTransazione();
    c->Esegui(QStringLiteral("alter table prove add d int"));
    c->Esegui(QStringLiteral("update prove set d = ?"), {7});
    r = c->Interroga(sql, {2});
    c->Conferma();
    ASSERT_EQ(r.Campi.size(), 4);
    EXPECT_EQ(r.Righe[0][3].toInt(), 7);

    // a kept statement holds no lock: another session may drop the table
    c->Interroga(sql, {1});
    esegui(*altro, QStringLiteral("drop table prove"));
    EXPECT_THROW(c->Interroga(sql, {1}), EDatabaseError);
}

TEST_P(IstruzioniPreparate, ColonneAggiunteDaUnAltraSessioneSiLeggonoSubito)
{
    TUniDB* altro = nuovaSessione();
    const struct {
        const char* sql;
        QVariantList valori;
        int colonne; // after the change
        const char* terza;
    } casi[] = {
        {"select * from prove where k = 2", {}, 4, "v"},
        {"select * from prove where k = ?", {2}, 4, "v"},
        {"select prove.* from prove where k = ?", {2}, 4, "v"},
        // columns named: they stay as they were
        {"select k, a, k * 10 from prove where k = ?", {2}, 3, "20"},
        {"update prove set a = a where k = ? returning k, a, (select count(*) from prove)", {2}, 3, "2"},
    };
    for (const auto& caso : casi) {
        const QString sql = QString::fromUtf8(caso.sql);
        const int prima = int(c->Interroga(sql, caso.valori).Campi.size()); // the layout as it was
        // two columns at once: a row sized from the old layout was two values short
        esegui(*altro, QStringLiteral("alter table prove add n0 varchar(5)"));
        esegui(*altro, QStringLiteral("alter table prove add n1 int"));
        esegui(*altro, QStringLiteral("update prove set n0 = 'v', n1 = k * 10"));
        const TRisultatoQuery r = c->Interroga(sql, caso.valori);
        ASSERT_EQ(r.Campi.size(), caso.colonne) << caso.sql;
        ASSERT_EQ(r.Righe.size(), 1u) << caso.sql;
        EXPECT_EQ(prima, caso.colonne == 4 ? 2 : 3) << caso.sql;
        EXPECT_EQ(r.Righe[0][1].toString(), QStringLiteral("due")) << caso.sql;
        EXPECT_EQ(r.Righe[0][2].toString(), QString::fromUtf8(caso.terza)) << caso.sql;
        if (caso.colonne == 4) {
            EXPECT_EQ(r.Righe[0][3].toInt(), 20) << caso.sql;
        }
        esegui(*altro, QStringLiteral("alter table prove drop column n0"));
        esegui(*altro, QStringLiteral("alter table prove drop column n1"));
    }
}

TEST_P(IstruzioniPreparate, UnErroreInTransazioneAnnullaSoloSeStesso)
{
    const QString inserisci = QStringLiteral("insert into prove (k, a) values (?, ?)");
    c->IniziaTransazione();
    c->Esegui(inserisci, {3, QStringLiteral("tre")});
    c->Esegui(QStringLiteral("update prove set a = ? where k = ?"), {QStringLiteral("UNO"), 1});
    EXPECT_THROW(c->Esegui(inserisci, {4, QStringLiteral("troppo lungo per dieci")}), EDatabaseError);
    EXPECT_THROW(c->Esegui(QStringLiteral("insert into manca (k) values (?)"), {5}), EDatabaseError);
    c->Esegui(inserisci, {6, QStringLiteral("sei")});
    c->EseguiLotto(inserisci, {{7, QStringLiteral("sette")}, {8, QStringLiteral("otto")}});
    EXPECT_THROW(c->EseguiLotto(inserisci, {{9, QStringLiteral("nove")}, {10, QStringLiteral("troppo lungo per dieci")}}),
                 EDatabaseError);
    c->Esegui(inserisci, {11, QStringLiteral("undici")});
    c->Conferma();
    const TRisultatoQuery r = c->Interroga(QStringLiteral("select k, a from prove order by k"));
    QStringList righe;
    for (const auto& riga : r.Righe)
        righe << riga[0].toString() + QLatin1Char('=') + riga[1].toString();
    // a failed lot is undone whole, and the transaction goes on
    EXPECT_EQ(righe.join(QLatin1Char(' ')), QStringLiteral("1=UNO 2=due 3=tre 6=sei 7=sette 8=otto 11=undici"));
}
