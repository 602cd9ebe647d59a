// The compact row the data sets keep: every value comes back as the variant it was
// given, of the same kind, whatever its size.

#include "database/ValoriRiga.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

QString testoLungo(int n, QChar c)
{
    return QString(n, c);
}

// Each value read back equal to the one given and of the same kind, NULL-ness included.
void verificaUguali(const QVariant& letto, const QVariant& dato, const std::string& caso)
{
    ASSERT_EQ(letto.isValid(), dato.isValid()) << caso;
    if (!dato.isValid())
        return;
    EXPECT_EQ(letto.typeId(), dato.typeId()) << caso;
    EXPECT_EQ(letto.isNull(), dato.isNull()) << caso;
    if (dato.typeId() == QMetaType::QString) {
        EXPECT_EQ(letto.toString().isNull(), dato.toString().isNull()) << caso;
        EXPECT_EQ(letto.toString(), dato.toString()) << caso;
    } else if (dato.typeId() == QMetaType::QByteArray) {
        EXPECT_EQ(letto.toByteArray().isNull(), dato.toByteArray().isNull()) << caso;
        EXPECT_EQ(letto.toByteArray(), dato.toByteArray()) << caso;
    } else if (dato.typeId() == QMetaType::Double && std::isnan(dato.toDouble())) {
        EXPECT_TRUE(std::isnan(letto.toDouble())) << caso;
    } else {
        EXPECT_EQ(letto, dato) << caso;
    }
}

struct Caso {
    const char* nome;
    QVariant valore;
};

std::vector<Caso> casi()
{
    QByteArray binario("\0\1\2\xff\0fine", 8);
    return {
        {"null", QVariant()},
        {"null di un tipo", QVariant(QMetaType::fromType<QString>())},
        {"falso", QVariant(false)},
        {"vero", QVariant(true)},
        {"int", QVariant(-7)},
        {"int minimo", QVariant(std::numeric_limits<int>::min())},
        {"longlong piccolo", QVariant(qlonglong(42))},
        {"longlong negativo", QVariant(qlonglong(-2147483648LL))},
        {"longlong grande", QVariant(qlonglong(1) << 40)},
        {"longlong oltre int32", QVariant(qlonglong(2147483648LL))},
        {"uint", QVariant(uint(4000000000u))},
        {"double", QVariant(1234.56789)},
        {"double meno zero", QVariant(-0.0)},
        {"double nan", QVariant(std::nan(""))},
        {"float", QVariant(1.5f)},
        {"data", QVariant(QDate(2024, 2, 29))},
        {"data lontana", QVariant(QDate(-4000, 1, 1))},
        {"data non valida", QVariant(QDate())},
        {"data e ora", QVariant(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 6)))},
        {"ora", QVariant(QTime(23, 59, 58))},
        {"testo nullo", QVariant(QString())},
        {"testo vuoto", QVariant(QStringLiteral(""))},
        {"testo", QVariant(QStringLiteral("ROSSI MARIO"))},
        {"testo latino", QVariant(QStringLiteral("Perché è così"))},
        {"testo con euro", QVariant(QStringLiteral("10 \u20ac"))},
        {"testo oltre il piano base", QVariant(QStringLiteral("a\U0001F600b"))},
        // alone with its row id: the last block of one-byte places, the first of two
        {"testo di 236", QVariant(testoLungo(236, QLatin1Char('x')))},
        {"testo di 237", QVariant(testoLungo(237, QLatin1Char('x')))},
        {"testo di 254", QVariant(testoLungo(254, QLatin1Char('x')))},
        {"testo di 255", QVariant(testoLungo(255, QLatin1Char('x')))},
        {"testo di 70000", QVariant(testoLungo(70000, QLatin1Char('y')))},
        {"testo unicode di 40000", QVariant(testoLungo(40000, QChar(0x20ac)))},
        {"byte nulli", QVariant(QByteArray())},
        {"byte vuoti", QVariant(QByteArray(""))},
        {"byte", QVariant(binario)},
        {"elenco", QVariant(QVariantList{1, QStringLiteral("a")})},
    };
}

} // namespace

TEST(ValoriRiga, OgniValoreTornaComeDato)
{
    const std::vector<Caso> c = casi();
    QVector<QVariant> valori;
    for (const Caso& x : c)
        valori << x.valore;
    const QVariant rowId(qlonglong(123456789012LL));
    const TValoriRiga riga(valori, rowId);
    ASSERT_EQ(riga.size(), int(c.size()));
    for (int i = 0; i < int(c.size()); ++i)
        verificaUguali(riga.value(i), c[size_t(i)].valore, c[size_t(i)].nome);
    verificaUguali(riga.rowId(), rowId, "row id");
    EXPECT_FALSE(riga.value(-1).isValid());
    EXPECT_FALSE(riga.value(int(c.size())).isValid());

    // each alone too: the place of a value in a small and in a large block
    for (const Caso& x : c) {
        const TValoriRiga sola(&x.valore, 1, QVariant(QStringLiteral("(0,7)")));
        verificaUguali(sola.value(0), x.valore, x.nome);
        verificaUguali(sola.rowId(), QVariant(QStringLiteral("(0,7)")), x.nome);
    }
}

TEST(ValoriRiga, CopieIndipendentiESpostamenti)
{
    const std::vector<Caso> c = casi();
    QVector<QVariant> valori;
    for (const Caso& x : c)
        valori << x.valore;
    auto originale = std::make_unique<TValoriRiga>(valori, QVariant(7));
    TValoriRiga copia(*originale);
    TValoriRiga assegnata;
    assegnata = *originale;
    originale.reset();
    for (int i = 0; i < int(c.size()); ++i) {
        verificaUguali(copia.value(i), c[size_t(i)].valore, c[size_t(i)].nome);
        verificaUguali(assegnata.value(i), c[size_t(i)].valore, c[size_t(i)].nome);
    }
    TValoriRiga spostata(std::move(copia));
    EXPECT_EQ(copia.size(), 0);
    EXPECT_FALSE(copia.rowId().isValid());
    EXPECT_EQ(spostata.size(), int(c.size()));
    EXPECT_EQ(spostata.rowId(), QVariant(7));
    const TValoriRiga& stessa = assegnata;
    assegnata = stessa;
    for (int i = 0; i < int(c.size()); ++i)
        verificaUguali(assegnata.value(i), c[size_t(i)].valore, c[size_t(i)].nome);
}

TEST(ValoriRiga, RidimensionareTieneValoriERowId)
{
    TValoriRiga riga(QVector<QVariant>{QStringLiteral("a"), 2, QVariant(QDate(2020, 1, 1))}, QVariant(QStringLiteral("(3,4)")));
    riga.resize(5);
    EXPECT_EQ(riga.size(), 5);
    EXPECT_EQ(riga.value(0), QVariant(QStringLiteral("a")));
    EXPECT_EQ(riga.value(2), QVariant(QDate(2020, 1, 1)));
    EXPECT_FALSE(riga.value(3).isValid());
    EXPECT_FALSE(riga.value(4).isValid());
    EXPECT_EQ(riga.rowId(), QVariant(QStringLiteral("(3,4)")));
    riga.resize(1);
    EXPECT_EQ(riga.valori(), QVector<QVariant>{QVariant(QStringLiteral("a"))});
    EXPECT_EQ(riga.rowId(), QVariant(QStringLiteral("(3,4)")));
    TValoriRiga vuota;
    EXPECT_EQ(vuota.size(), 0);
    vuota.resize(2);
    EXPECT_EQ(vuota.size(), 2);
    EXPECT_FALSE(vuota.value(1).isValid());
}
