// Custom prints: stored values shown by input type, and the ticks of sections and fields.

#include "telematic/LibStampePers.h"

#include <gtest/gtest.h>

// Checks two rules behind the custom prints: how a stored text is shown and aligned according to
// its input type, and how the ticks of a section and its fields depend on each other. The first
// test runs a table of cases through FormattaStringa, which returns the text and sets the
// alignment through its last argument. The second works on a section built in memory, with no
// database.
TEST(StampePers, FormattaPerTipoInput)
{
    struct Caso {
        int tipo;
        const char* valore;
        const char* atteso;
        TAlignment allineamento;
    };
    // The last cases pin the rounding. "2,675" must give "2,68", although the nearest binary
    // double lies just below the half. "2,495" gives "2,00" as a whole amount, where rounding
    // first to 2,50 would lead to 3. Type 24 drops the decimals without rounding.
    const Caso casi[] = {
        {2, "1234,567", "1.234,57", taRightJustify},
        {3, "-0,005", "-0,01", taRightJustify},
        {4, "1234,567", "1.235,00", taRightJustify},
        {2, "", "", taRightJustify}, // an empty amount is not shown as zero
        {6, "12,5%", "12,50%", taRightJustify},
        {7, "01032024", "01/03/2024", taRightJustify},
        {11, "31022024", "31022024", taRightJustify}, // no such day: kept as stored
        {9, "+12a", "12", taRightJustify},
        {10, "abc", "0", taRightJustify},
        {12, "X", "Si", taCenter},
        {12, "x", "No", taCenter},
        {15, "m07", "7", taRightJustify},
        {24, "1234567,89", "1.234.567", taRightJustify},
        {26, "1234,5", "1.234,5", taRightJustify},
        {60, "Nota libera", "Nota libera", taLeftJustify},
        {1, "00123", "00123", taRightJustify}, // an integer text goes right
        {1, "-1", "-1", taLeftJustify},
        // amounts rounded once on their digits, every cent kept
        {2, "2,675", "2,68", taRightJustify},
        {2, "1,005", "1,01", taRightJustify},
        {4, "2,495", "2,00", taRightJustify},
        {5, "-2,5", "-3,00", taRightJustify},
        {2, "12345678901234,56", "12345678901234,56", taRightJustify},
        {3, "-99999999999999,99", "-99999999999999,99", taRightJustify},
        {24, "1234567890123456,9", "1234567890123456", taRightJustify},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(std::to_string(c.tipo) + " " + c.valore);
        // Starts from a value that the right- and left-aligned cases do not expect, so those pass
        // only if the function really sets it.
        TAlignment a = taCenter;
        EXPECT_EQ(FormattaStringa(c.tipo, QString::fromUtf8(c.valore), a), QString::fromUtf8(c.atteso));
        EXPECT_EQ(a, c.allineamento);
    }
}

TEST(StampePers, SpuntaQuadroECampi)
{
    TQuadro q;
    TCampo& a = q.AggiungiCampo(QStringLiteral("campo1"), QStringLiteral("Primo"));
    TCampo& b = q.AggiungiCampo(QStringLiteral("campo2"), QStringLiteral("Secondo"));
    // The field points back to the section that owns it. Both references are used after the second
    // field is added, so adding must not move the first.
    EXPECT_EQ(a.Quadro, &q);
    EXPECT_FALSE(CheckedQuadroExists(q));
    q.ImpostaChecked(true);
    EXPECT_TRUE(a.Checked && b.Checked);
    a.Checked = false;
    EXPECT_TRUE(q.Checked()) << "one field still ticked";
    b.Checked = false;
    EXPECT_FALSE(q.Checked());
}
