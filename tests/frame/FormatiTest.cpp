/*
 * Checks the conversions between numbers, dates and text, where the written form has a decimal
 * comma, a dot between thousands and the day before the month. Most tests hold a table of inputs
 * with the expected text or value and run it through one loop that prints the failing case.
 * Writing is checked first, then reading, then both together, by reading back what was written.
 * The tests on numbers under the Italian locale hold a locale object for their whole length, since
 * the result must not depend on it.
 */
#include "frame/LibFormati.h"
#include "platform/Exceptions.h"
#include "support/TestSupport.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

// The general form keeps 15 significant digits and drops trailing zeros, so 100/3 has two digits
// before the comma and 13 after it. The table also fixes where the exponent starts:
// 123456789012345 has 15 digits and is written out, 1e15 needs 16 and becomes 1E15; at the small
// end 0,0001 is written out and 0,000015 is not.
TEST(Formati, FloatToStrGeneralFormat)
{
    const struct {
        double v;
        const char* atteso;
    } casi[] = {
        {1.5, "1,5"},
        {0.1 + 0.2, "0,3"}, // 15 significant digits hide the binary noise
        {-1234567.25, "-1234567,25"},
        {100, "100"},
        {0, "0"},
        {1.0 / 3.0, "0,333333333333333"},
        {100.0 / 3.0, "33,3333333333333"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {0.0001, "0,0001"},
        {0.000015, "1,5E-5"},
    };
    for (const auto& c : casi)
        EXPECT_EQ(FloatToStr(c.v), QString::fromUtf8(c.atteso)) << c.v;
}

// In a pattern the dot is the decimal mark and the comma asks for grouping, while the output uses
// them the other way round. A 0 forces a digit and a # shows one only when it is needed, so 0
// under #.## leaves no digits at all. Integer digits beyond the pattern are kept. Semicolons split
// the positive, negative and zero forms, and the negative form brings its own sign: -3.5 gives
// (3,50). An empty pattern falls back to the general form.
TEST(Formati, FormatFloatPatterns)
{
    const struct {
        const char* formato;
        double v;
        const char* atteso;
    } casi[] = {
        {"#,##0.00", 1234.5, "1.234,50"},
        {"#,##0.00", -1234567.891, "-1.234.567,89"},
        {"#,##0.00", 0, "0,00"},
        {"0.00", 0.125, "0,13"},  // an exact half goes away from zero
        {"0.00", -0.001, "0,00"}, // no "-0,00"
        {"0.00", 9.999, "10,00"},
        {"0", 0.5, "1"},
        {"#.##", 0, ""},
        {"#.##", 1.0009765625, "1"},
        {"#.## KB", 1.5, "1,5 KB"},
        {"#.## bytes", 0, " bytes"},
        {"000", 7, "007"},
        {"0.000", 1234.5678, "1234,568"},
        {"\"EUR \"#,##0.00", 1000, "EUR 1.000,00"},
        {"0.00;(0.00);zero", -3.5, "(3,50)"},
        {"0.00;(0.00);zero", 0, "zero"},
        {"0.00E+00", 12345, "1,23E+04"},
        {"", 1.5, "1,5"},
    };
    for (const auto& c : casi)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.formato), c.v), QString::fromUtf8(c.atteso))
            << c.formato << " " << c.v;
    // The fixed form never groups thousands here, even with ten digits, and with zero decimals the
    // comma goes too.
    EXPECT_EQ(FloatToStrFixed(12.5, 2), QStringLiteral("12,50"));
    EXPECT_EQ(FloatToStrFixed(-9999999999.0, 2), QStringLiteral("-9999999999,00"));
    EXPECT_EQ(FloatToStrFixed(3.7, 0), QStringLiteral("4"));
}

// Halves are decided on the number as written, in one step, whatever its binary
// approximation: 2,675 is stored as 2,67499..., 1,005 as 1,00499...
TEST(Formati, FormatFloatRoundsHalvesOfTheDecimalValueAwayFromZero)
{
    // Rounding first to 15 digits and then to the pattern would go wrong: 2.4949999999999997 would
    // become 2,495 and then 2,50, where the answer is 2,49. With an exponent the rule applies to
    // the mantissa, so 1,005E-10 gives 1,01E-10. A carry may reach the integer part, as 0,995
    // does.
    const struct {
        const char* formato;
        double v;
        const char* atteso;
    } casi[] = {
        {"0.00", 2.675, "2,68"},
        {"0.00", 1.005, "1,01"},
        {"0.00", 1.115, "1,12"},
        {"0.00", 8.345, "8,35"},
        {"0.00", -2.675, "-2,68"},
        {"0.00", 0.995, "1,00"},
        {"0.00", 0.9949999999999999, "0,99"}, // the double just below 0,995: no second rounding
        {"0.00", 2.4949999999999997, "2,49"},
        {"#,##0.00", 1234567.005, "1.234.567,01"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0", 2.4999999999999996, "2"},
        {"0.0", 0.05, "0,1"},
        {"0.00E+00", 2.675, "2,68E+00"},
        {"0.00E+00", 1.005e-10, "1,01E-10"},
    };
    for (const auto& c : casi)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.formato), c.v), QString::fromUtf8(c.atteso))
            << c.formato << " " << c.v;
    // The fixed form follows the same rule for halves as the patterns.
    EXPECT_EQ(FloatToStrFixed(1.005, 2), QStringLiteral("1,01"));
}

// Blanks around the number are skipped and the comma is the one decimal mark: a dot is refused
// even between thousands. At least one digit is needed, on either side of the comma, so ",5" and
// "5," read but "," does not. The whole text must be used up, which refuses "12abc" and an
// exponent without digits.
TEST(Formati, TextToNumbers)
{
    const struct {
        const char* testo;
        bool ok;
        double v;
    } casi[] = {
        {"12,5", true, 12.5},   {" -3,25 ", true, -3.25}, {",5", true, 0.5},  {"5,", true, 5},
        {"+7", true, 7},        {"1,5E3", true, 1500},    {"12.5", false, 0}, {"1.000,5", false, 0},
        {"", false, 0},         {"-", false, 0},          {",", false, 0},    {"1,2,3", false, 0},
        {"12abc", false, 0},    {"1E", false, 0},
    };
    for (const auto& c : casi) {
        // Starts from a value that no case expects, so that a call that reports success without
        // writing v is caught.
        double v = -99;
        EXPECT_EQ(TryStrToFloat(QString::fromUtf8(c.testo), v), c.ok) << c.testo;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.v) << c.testo;
        }
    }
    // The same bad input has three outcomes: false from the Try form, the given default from the
    // Def form, an exception from the plain one.
    EXPECT_DOUBLE_EQ(StrToFloatDef(QStringLiteral("x"), 4.5), 4.5);
    EXPECT_THROW(StrToFloat(QStringLiteral("12.5")), EConvertError);

    int i = 0;
    EXPECT_TRUE(TryStrToInt(QStringLiteral(" -42 "), i));
    EXPECT_EQ(i, -42);
    EXPECT_TRUE(TryStrToInt(QStringLiteral("-2147483648"), i));
    EXPECT_EQ(i, std::numeric_limits<int>::min());
    // One above the largest int: refused, not wrapped round to the smallest one, which reads
    // correctly just above.
    EXPECT_FALSE(TryStrToInt(QStringLiteral("2147483648"), i));
    EXPECT_FALSE(TryStrToInt(QStringLiteral("1,0"), i));
    EXPECT_FALSE(TryStrToInt(QString(), i));
    EXPECT_EQ(StrToIntDef(QStringLiteral("abc"), 7), 7);
    EXPECT_THROW(StrToInt(QStringLiteral("abc")), EConvertError);
}

// The operator's locale writes "1,5" through the C library: numbers written for
// files and records must not change with it.
TEST(Formati, NumbersIgnoreTheProcessLocale)
{
    const testsupport::LocaleItaliano italiano;
    // Without the locale installed the checks below would pass and prove nothing, so its absence
    // stops the test.
    ASSERT_TRUE(italiano.Attivo()) << "it_IT.UTF-8 non generato (tools/install-deps)";
    EXPECT_EQ(FloatToStr(1500), QStringLiteral("1500"));
    EXPECT_EQ(FloatToStr(1.5), QStringLiteral("1,5"));
    EXPECT_EQ(FloatToStr(0.000015), QStringLiteral("1,5E-5"));
    EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.00"), 1500), QStringLiteral("1.500,00"));
    EXPECT_EQ(FloatToStrFixed(500, 2), QStringLiteral("500,00"));
    double v = 0;
    EXPECT_TRUE(TryStrToFloat(QStringLiteral("1500,25"), v));
    EXPECT_DOUBLE_EQ(v, 1500.25);
}

// Every number the program writes reads back: as the same text, and as the same value
// to the 15 digits written (next to the largest double, exactly).
TEST(Formati, WrittenNumbersReadBack)
{
    const testsupport::LocaleItaliano italiano;
    const double max = std::numeric_limits<double>::max();
    // The smallest normal double, a positive number; the most negative one is -max.
    const double min = std::numeric_limits<double>::min();
    const double denormale = std::numeric_limits<double>::denorm_min();
    // The largest double needs 17 digits: cut to 15 it would be 1,79769313486232E308, which is
    // above the maximum and could not be read back. Negative zero is written without its sign.
    const struct {
        double v;
        const char* atteso; // nullptr: any text that reads back
    } casi[] = {
        {max, "1,7976931348623157E308"},
        {-max, "-1,7976931348623157E308"},
        {std::nextafter(max, 0.0), nullptr},
        {min, "2,2250738585072E-308"},
        {-min, "-2,2250738585072E-308"},
        {denormale, "4,94065645841247E-324"},
        {denormale * 3, nullptr},
        {1e-310, "9,99999999999997E-311"}, // a denormal holds fewer digits
        {0.0, "0"},
        {-0.0, "0"},
        {1e15, "1E15"},
        {1e16, "1E16"},
        {999999999999999.0, "999999999999999"},
        {0.1, "0,1"},
        {1.0 / 3.0, "0,333333333333333"},
        {-1234567.25, "-1234567,25"},
        {1e300, "1E300"},
        {1.5e-5, "1,5E-5"},
    };
    for (const auto& c : casi) {
        const QString testo = FloatToStr(c.v);
        if (c.atteso) {
            EXPECT_EQ(testo, QString::fromUtf8(c.atteso)) << c.v;
        }
        double letto = -1;
        ASSERT_TRUE(TryStrToFloat(testo, letto)) << testo.toStdString();
        // Writing the value read must give the same text, so repeated saving and loading does not
        // drift.
        EXPECT_EQ(FloatToStr(letto), testo);
        // Rounding to 15 digits moves a value by at most 5 parts in 1e15, well within the 1e-14
        // allowed. Below the smallest normal double the spacing is constant and a relative limit
        // would shrink to nothing, so four steps of that spacing are allowed instead.
        const double tolleranza = std::fabs(c.v) >= min ? std::fabs(c.v) * 1e-14 : denormale * 4;
        EXPECT_LE(std::fabs(letto - c.v), tolleranza) << testo.toStdString();
        if (c.v == max || c.v == -max) {
            EXPECT_EQ(letto, c.v);
        }
        // fixed notation too, however long
        const QString fisso = FloatToStrFixed(c.v, 2);
        // The largest double has 309 digits before the comma here. The value is not compared,
        // because two decimals turn the tiny cases into zero.
        EXPECT_TRUE(TryStrToFloat(fisso, letto)) << fisso.toStdString();
    }
    // Not numbers: written by name, refused when read, so that no amount becomes one.
    for (double v : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
        double letto = 0;
        EXPECT_FALSE(TryStrToFloat(FloatToStr(v), letto)) << FloatToStr(v).toStdString();
    }
    EXPECT_EQ(FloatToStr(std::numeric_limits<double>::infinity()), QStringLiteral("INF"));
    EXPECT_EQ(FloatToStr(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("NAN"));
    double letto = 0;
    EXPECT_FALSE(TryStrToFloat(QStringLiteral("1,8E308"), letto)); // beyond the largest double
}

TEST(Formati, DatesAndTimes)
{
    EXPECT_EQ(DateToStr(QDate(2024, 2, 1)), QStringLiteral("01/02/2024"));
    // An invalid date is written as empty text, not as an error.
    EXPECT_EQ(DateToStr(QDate()), QString());
    EXPECT_EQ(TimeToStr(QTime(9, 5, 7)), QStringLiteral("09:05:07"));
    EXPECT_EQ(DateTimeToStr(QDateTime(QDate(2025, 3, 4), QTime(13, 0, 9))), QStringLiteral("04/03/2025 13:00:09"));
    // Midnight drops the time part; reading a date alone gives midnight back, so the two agree.
    EXPECT_EQ(DateTimeToStr(QDateTime(QDate(2025, 3, 4), QTime(0, 0))), QStringLiteral("04/03/2025"));
    // Seconds are cut, not rounded: 07:08:59 stays 0708.
    EXPECT_EQ(DataOraToAAAAMMGGHHMM(QDateTime(QDate(2025, 3, 4), QTime(7, 8, 59))), QStringLiteral("202503040708"));

    // The case "1/2" has no year and takes the current one, so the expected date is built from
    // today's year.
    const int anno = QDate::currentDate().year();
    const struct {
        const char* testo;
        QDate atteso; // invalid: does not read
    } casi[] = {
        {"01/02/2024", QDate(2024, 2, 1)},
        {" 1/2/2024 ", QDate(2024, 2, 1)},
        {"29/02/2024", QDate(2024, 2, 29)},
        {"29/02/2023", QDate()},
        {"31/04/2024", QDate()},
        {"1/2", QDate(anno, 2, 1)},
        {"01-02-2024", QDate()},
        {"01/02/2024/1", QDate()},
        {"aa/02/2024", QDate()},
        {"", QDate()},
        {"00/01/2024", QDate()},
    };
    for (const auto& c : casi) {
        QDate d;
        EXPECT_EQ(TryStrToDate(QString::fromUtf8(c.testo), d), c.atteso.isValid()) << c.testo;
        if (c.atteso.isValid()) {
            EXPECT_EQ(d, c.atteso) << c.testo;
        }
    }
    // Two-digit years: from 50 years back to 49 ahead.
    QDate d;
    // In 2025 this writes 75 and expects 1975, and the line for 49 years ahead writes 74 and
    // expects 2074. The padding to two digits matters when the remainder is below ten.
    ASSERT_TRUE(TryStrToDate(QStringLiteral("1/1/%1").arg((anno - 50) % 100, 2, 10, QLatin1Char('0')), d));
    EXPECT_EQ(d.year(), anno - 50);
    ASSERT_TRUE(TryStrToDate(QStringLiteral("1/1/%1").arg((anno + 49) % 100, 2, 10, QLatin1Char('0')), d));
    EXPECT_EQ(d.year(), anno + 49);
    EXPECT_THROW(StrToDate(QStringLiteral("32/01/2024")), EConvertError);

    QDateTime dt;
    EXPECT_TRUE(TryStrToDateTime(QStringLiteral("04/03/2025 13:00:09"), dt));
    EXPECT_EQ(dt, QDateTime(QDate(2025, 3, 4), QTime(13, 0, 9)));
    EXPECT_TRUE(TryStrToDateTime(QStringLiteral("04/03/2025"), dt));
    EXPECT_EQ(dt.time(), QTime(0, 0));
    // A bad time spoils the whole text; it is not read as the date at midnight.
    EXPECT_FALSE(TryStrToDateTime(QStringLiteral("04/03/2025 25:00"), dt));
}
