/*
 * Checks how monetary amounts are rounded, shown and read, using the comma as decimal separator
 * and the dot for thousands. Each test stands alone, comparing fixed inputs with the expected
 * number or text. For reading, the outcome flag is checked together with the output value.
 */
#include "masks/LibImporti.h"

#include "StampaQString.h"

#include <gtest/gtest.h>

TEST(Importi, ArrotondaValore)
{
    struct Caso {
        int modo;
        double valore;
        double atteso;
    };
    // Halves move away from zero, so 2.5 gives 3 and -2.5 gives -3. Mode 1 keeps two decimals and
    // 2.675 must give 2.68, although its nearest double lies slightly below the half.
    const Caso casi[] = {
        {1, 2.675, 2.68},  {1, -2.675, -2.68}, {1, 2.674, 2.67},   {1, 2.6749, 2.67}, {1, 1.005, 1.01},
        {1, 0.005, 0.01},  {1, 0.0049, 0.0},   {1, 12.0, 12.0},    {1, 0.0, 0.0},      {1, 1234567.895, 1234567.9},
        {1, -0.001, 0.0},  {2, 2.675, 2.68},   {0, 2.495, 2.0},    {0, 2.494, 2.0},    {0, 2.5, 3.0},
        {0, -2.5, -3.0},   {0, 2.49, 2.0},     {0, 1234.5, 1235.0}, {0, 0.4, 0.0},
        // one rounding only: neither to cents first nor through a shorter printed text
        {0, 2.4951, 2.0},  {0, -2.495, -2.0},  {0, 0.495, 0.0},    {1, 0.9949999999999999, 0.99},
        {1, 2.4949999999999997, 2.49},         {1, 8.345, 8.35},   {1, 1.115, 1.12},
    };
    for (const Caso& c : casi)
        EXPECT_DOUBLE_EQ(ArrotondaValore(c.modo, c.valore), c.atteso) << c.modo << " " << c.valore;
}

TEST(Importi, CompletaDecimali)
{
    EXPECT_EQ(CompletaDecimali(QStringLiteral("12")), QStringLiteral("12,00"));
    EXPECT_EQ(CompletaDecimali(QStringLiteral("12,5")), QStringLiteral("12,50"));
    // Two decimals are a minimum: a longer fraction is neither cut nor rounded.
    EXPECT_EQ(CompletaDecimali(QStringLiteral("12,345")), QStringLiteral("12,345"));
    EXPECT_EQ(CompletaDecimali(QStringLiteral("12,34")), QStringLiteral("12,34"));
    EXPECT_EQ(CompletaDecimali(QStringLiteral("-1.234")), QStringLiteral("-1.234,00"));
}

TEST(Importi, LeggiImporto)
{
    struct Caso {
        const char* testo;
        bool ok;
        double valore;
    };
    const Caso casi[] = {
        {"1234,56", true, 1234.56}, {"1.234,56", true, 1234.56}, {"-1.234.567,5", true, -1234567.5},
        {",5", true, 0.5},          {"+7", true, 7},             {" 12 ", true, 12},
        {"0", true, 0},             {"", false, 0},              {"abc", false, 0},
        {"1.5", false, 0},          {"1,2,3", false, 0},         {"12.34,5", false, 0},
        {"-", false, 0},            {",", false, 0},
    };
    for (const Caso& c : casi) {
        // The -99 shows that a refused text leaves the output untouched. "1.5" is refused because
        // a dot must be followed by a group of three digits.
        double v = -99;
        EXPECT_EQ(importi::LeggiImporto(QString::fromLatin1(c.testo), v), c.ok) << c.testo;
        EXPECT_DOUBLE_EQ(v, c.ok ? c.valore : -99) << c.testo;
    }
}
