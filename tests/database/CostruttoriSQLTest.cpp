// The SQL builders: text with "?" and the values to bind; the old quoting of constant text.

#include "database/engine/LibDBApi.h"

#include <gtest/gtest.h>

// Checks that the SQL builders return text with a ? in place of each value and the values beside
// it, in the order of the marks. Non-empty pieces end with a space, so + can join them into a
// statement without adding separators. Table and column names go into the text itself, and the
// ones tried here that are not plain names raise EDatabaseError. The other tests cover the
// rewriting of quotes in constant text and the comparison of field lists; none needs a database.
TEST(CostruttoriSQL, TestiEValori)
{
    // The wildcard goes into the bound value and not into the text: ROSS becomes ROSS% for a
    // prefix, OS becomes %OS% and SI becomes %SI for a suffix. The date 01/02/2024 is read day
    // first and bound as 1 February. In the last case CF is bound for key1 and then 0 for key2.
    const struct {
        TIstruzioneSQL pezzo;
        const char* testo;
        QVariantList valori;
    } casi[] = {
        {SQLSelect({}), "select * ", {}},
        {SQLSelect({QStringLiteral("key1"), QStringLiteral("cognome")}), "select key1,cognome ", {}},
        {SQLFrom(QStringLiteral("quadro_a")), "from quadro_a ", {}},
        {SQLOrderBy({}, true), "", {}},
        {SQLOrderBy({QStringLiteral("key1"), QStringLiteral("key2")}, true), "order by key1,key2 asc ", {}},
        {SQLOrderBy({QStringLiteral("key2")}, false), "order by key2 desc ", {}},
        {SQLAnd(TIstruzioneSQL()), "and ", {}},
        {SQLOr(TIstruzioneSQL()), "or ", {}},
        {SQLCondizioneNumero(QStringLiteral("key2"), opMaggiore, 0), "( key2 > ? ) ", {0}},
        {SQLCondizioneNumero(QStringLiteral("key2"), opMinoreUguale, -7), "( key2 <= ? ) ", {-7}},
        {SQLCondizioneTesto(QStringLiteral("cognome"), opUguale, QStringLiteral("D'AMICO \"X\"")), "( cognome = ? ) ",
         {QStringLiteral("D'AMICO \"X\"")}},
        {SQLCondizioneTesto(QStringLiteral("cognome"), opDiverso, QString()), "( cognome <> ? ) ", {QStringLiteral("")}},
        {SQLCondizioneData(QStringLiteral("datanascita"), opMaggioreUguale, QStringLiteral("01/02/2024")),
         "( datanascita >= ? ) ", {QDate(2024, 2, 1)}},
        {SQLCondizioneLike(QStringLiteral("cognome"), lkIniziaCon, QStringLiteral("ROSS")), "( cognome LIKE  ? ) ",
         {QStringLiteral("ROSS%")}},
        {SQLCondizioneLike(QStringLiteral("cognome"), lkContiene, QStringLiteral("OS")), "( cognome LIKE  ? ) ",
         {QStringLiteral("%OS%")}},
        {SQLCondizioneLike(QStringLiteral("cognome"), lkUguale, QStringLiteral("ROSSI")), "( cognome LIKE  ? ) ",
         {QStringLiteral("ROSSI")}},
        {SQLCondizioneLike(QStringLiteral("cognome"), lkFinisceCon, QStringLiteral("SI")), "( cognome LIKE  ? ) ",
         {QStringLiteral("%SI")}},
        {SQLSelect({}) + SQLFrom(QStringLiteral("t"))
             + SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, QStringLiteral("CF"))
                        + SQLAnd(SQLCondizioneNumero(QStringLiteral("key2"), opMaggiore, 0)))
             + SQLOrderBy({QStringLiteral("key2")}, true),
         "select * from t where ( key1 = ? ) and ( ( key2 > ? ) )  order by key2 asc ", {QStringLiteral("CF"), 0}},
    };
    for (const auto& c : casi) {
        EXPECT_EQ(c.pezzo.Testo, QString::fromLatin1(c.testo));
        EXPECT_EQ(c.pezzo.Parametri, c.valori) << c.testo;
    }
    // values never become names
    EXPECT_THROW(SQLCondizioneTesto(QStringLiteral("a = 'x' or 1=1 --"), opUguale, QString()), EDatabaseError);
    EXPECT_THROW(SQLFrom(QStringLiteral("t; drop table u")), EDatabaseError);
    // 31 February has the right form but does not exist, so it is refused and not bound as some
    // other date.
    EXPECT_THROW(SQLCondizioneData(QStringLiteral("d"), opUguale, QStringLiteral("31/02/2024")), EDatabaseError);
    EXPECT_EQ(TestoOperatoreSQL(opMaggioreUguale), QStringLiteral(">="));
}

TEST(CostruttoriSQL, PreparaSQL)
{
    EXPECT_EQ(RaddoppiaApici(QStringLiteral("D'AMICO")), QStringLiteral("D''AMICO"));
    // Double quotes mark a text constant: they turn into single quotes, and the apostrophe inside
    // is doubled so that it does not end the constant early.
    EXPECT_EQ(PreparaSQL(QStringLiteral("update t set cognome = \"D'AMICO\" where key1 = \"X\"")),
              QStringLiteral("update t set cognome = 'D''AMICO' where key1 = 'X'"));
    EXPECT_EQ(PreparaSQL(QStringLiteral("select 1")), QStringLiteral("select 1"));
}

TEST(CostruttoriSQL, ConfrontaListaCampi)
{
    // Field names are compared without regard to case, while length and type must match: 16
    // against 20 differs, and so does tcText against tcMemo.
    const TListaCampiDef a{{QStringLiteral("codice"), tcText, 16}};
    EXPECT_TRUE(ConfrontaListaCampi(a, {{QStringLiteral("CODICE"), tcText, 16}}));
    EXPECT_FALSE(ConfrontaListaCampi(a, {{QStringLiteral("codice"), tcText, 20}}));
    EXPECT_FALSE(ConfrontaListaCampi(a, {{QStringLiteral("codice"), tcMemo, 16}}));
    EXPECT_FALSE(ConfrontaListaCampi(a, {}));
    EXPECT_TRUE(ConfrontaListaCampi({}, {}));
}
