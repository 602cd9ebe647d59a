/*
 * Checks amounts held as a qint64 scaled by a number of decimals: 1234,56 with two decimals is
 * 123456. Texts and doubles are converted into that form, printed back and added up. The
 * conversions and the sum return false when they have no result to give.
 */
#include "frame/LibCentesimi.h"

#include <gtest/gtest.h>

#include <limits>

TEST(Centesimi, TestoScalatoConUnSoloArrotondamento)
{
    // Ties go away from zero, and the sign does not change that: 1.234,565 gives 123457 and
    // -1.234,565 gives -123457. A repeated point groups thousands, so 1.234.567 is a whole number.
    const struct {
        const char* testo;
        int decimali;
        bool ok;
        qint64 valore;
    } casi[] = {
        {"1234,56", 2, true, 123456},
        {"1.234,565", 2, true, 123457},
        {"-1.234,565", 2, true, -123457},
        {"2,495", 0, true, 2},   // not 3 by way of 2,50
        {"2,5", 0, true, 3},
        {"-2,5", 0, true, -3},
        {"12.5", 2, true, 1250}, // a point alone is the decimal separator
        {"1.234.567", 2, true, 123456700},
        {" +7 ", 2, true, 700},
        {",5", 2, true, 50},
        {"5,", 2, true, 500},
        {"0,004", 2, true, 0},
        {"-0,004", 2, true, 0},
        {"99999999999999,995", 2, true, 10000000000000000},  // 1e14 euros, to the cent
        {"12345678901234567,89", 2, false, 0},               // beyond 18 digits
        {"1,2,3", 2, false, 0},
        {"12a", 2, false, 0},
        {"", 2, false, 0},
        {"-", 2, false, 0},
        {",", 2, false, 0},
    };
    for (const auto& c : casi) {
        // No row expects -99, so a success that leaves the variable unwritten fails the
        // comparison.
        qint64 v = -99;
        EXPECT_EQ(centesimi::DaTesto(QString::fromLatin1(c.testo), c.decimali, v), c.ok) << c.testo;
        if (c.ok) {
            EXPECT_EQ(v, c.valore) << c.testo;
        }
    }
    qint64 v = 0;
    // Rounding would give 123457, so this input tells the two modes apart.
    ASSERT_TRUE(centesimi::DaTesto(QStringLiteral("1234,569"), 2, v, true));
    EXPECT_EQ(v, 123456) << "tronca drops the digits past the decimals";
}

TEST(Centesimi, DoubleDallaSuaFormaDecimalePiuBreve)
{
    // The double nearest to 2.675 lies just below it, yet 268 is expected: the tie is judged on
    // the shortest digits that read back as the same double.
    const struct {
        double numero;
        int decimali;
        qint64 valore;
    } casi[] = {
        {2.675, 2, 268}, {1.005, 2, 101},  {-1.005, 2, -101}, {0.995, 2, 100}, {0.9949999999999999, 2, 99},
        {2.495, 0, 2},   {2.5, 0, 3},      {0.0, 2, 0},       {-0.0, 2, 0},    {12345678901234.56, 2, 1234567890123456},
        {1e16, 0, 10000000000000000},
    };
    for (const auto& c : casi) {
        qint64 v = -99;
        EXPECT_TRUE(centesimi::DaDouble(c.numero, c.decimali, v)) << c.numero;
        EXPECT_EQ(v, c.valore) << c.numero;
    }
    qint64 v = 0;
    // With two decimals this would need 1e19, past the qint64 limit of about 9.22e18.
    EXPECT_FALSE(centesimi::DaDouble(1e17, 2, v));
    EXPECT_FALSE(centesimi::DaDouble(std::numeric_limits<double>::quiet_NaN(), 2, v));
    EXPECT_FALSE(centesimi::DaDouble(-std::numeric_limits<double>::infinity(), 2, v));
}

TEST(Centesimi, TestoESomme)
{
    EXPECT_EQ(centesimi::Testo(123456, 2), QStringLiteral("1234,56"));
    EXPECT_EQ(centesimi::Testo(-5, 2), QStringLiteral("-0,05"));
    EXPECT_EQ(centesimi::Testo(0, 2), QStringLiteral("0,00"));
    EXPECT_EQ(centesimi::Testo(42, 0), QStringLiteral("42"));
    EXPECT_EQ(centesimi::Testo(1000000000000001, 2), QStringLiteral("10000000000000,01"));
    // The lowest qint64 has no positive counterpart, so its sign cannot simply be flipped before
    // printing.
    EXPECT_EQ(centesimi::Testo(std::numeric_limits<qint64>::min(), 2), QStringLiteral("-92233720368547758,08"));

    // Cents stay exact where a double sum loses them.
    qint64 somma = 0;
    // The same variable is operand and result.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(centesimi::Somma(somma, 1000000000000001, somma));
    EXPECT_EQ(centesimi::Testo(somma, 2), QStringLiteral("100000000000000,10"));
    qint64 r = 0;
    EXPECT_FALSE(centesimi::Somma(std::numeric_limits<qint64>::max(), 1, r));
    EXPECT_FALSE(centesimi::Somma(std::numeric_limits<qint64>::min(), -1, r));
}
