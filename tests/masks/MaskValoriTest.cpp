/*
 * Checks the functions that turn a value into the text of a mask field and back, with the input
 * type number choosing the format. TestoDaStringa, TestoDaFloat and TestoDaIntero write the shown
 * text, and the LeggiAs functions read it as a string, a double or an int. TestoInModifica gives
 * the plainer text used while editing, and IsNumeroDigitatoValido judges what an operator typed.
 * The remaining tests cover the control class, width, range and default list that follow from a
 * type. Amounts use the comma for decimals and the point for thousands throughout, and the tests
 * share nothing but the row type CasoScrittura.
 */
#include "masks/LibMaskValori.h"

#include "StampaQString.h"

#include <gtest/gtest.h>

namespace {

// One row of a writing table: the text goes to TestoDaStringa with the type and shortView, and
// must come out as atteso. Both texts are decoded as UTF-8.
struct CasoScrittura {
    int tipo;
    const char* testo;
    int shortView;
    const char* atteso;
};

} // namespace

// The type decides how "1234,567" loses its decimals: the plain amount rounds to cents (1.234,57),
// the _ARR type rounds to whole units but still shows cents (1.235,00), and the _NO_DEC type cuts
// them off (1.234).
TEST(MaskValori, AmountTextWrittenAsAStringPerInputType)
{
    // Rows with shortView 1 expect neither thousands points nor decimals, as in "1235". A half
    // rounds up, "2,5" to "3,00". TIPO_INPUT_DECIMAL_0_100 pads "12" to "12,00" but leaves
    // 1234,567 alone, so writing does not enforce the range.
    const CasoScrittura casi[] = {
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, "1234,567", 0, "1.234,57"},
        {TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR, "-1234567,5", 0, "-1.234.567,50"},
        {TIPO_INPUT_DOUBLE_0_MAX_ARR, "1234,567", 0, "1.235,00"},
        {TIPO_INPUT_DOUBLE_MIN_MAX_ARR, "1234,567", 1, "1235"},
        {TIPO_INPUT_DOUBLE_MIN_MAX_ARR, "2,5", 0, "3,00"},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR_NO_DEC, "1234,567", 0, "1.234"},
        {TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR_NO_DEC, "123456,9", 1, "123456"},
        {TIPO_INPUT_STRINGA_NUMERICA_DECIMAL, "1234,567", 0, "1.234,567"},
        {TIPO_INPUT_DECIMAL_0_100, "1234,567", 0, "1234,567"},
        {TIPO_INPUT_DECIMAL_0_100, "12", 0, "12,00"},
        // The point is never a decimal separator.
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, "12.5", 0, "125,00"},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, "1.234,5 EUR", 0, "1.234,50"},
        {TIPO_INPUT_INT_0_MAX, "12a3", 0, "123"},
        {TIPO_INPUT_INT_MIN_MAX, "-45", 0, "-45"},
        {TIPO_INPUT_N_DECIMALI, "abc", 0, "abc"},
    };
    // EXPECT_EQ lets the remaining rows run after a mismatch, and the message gives the type and
    // text needed to find the row.
    for (const CasoScrittura& c : casi)
        EXPECT_EQ(TestoDaStringa(c.tipo, QString::fromUtf8(c.testo), c.shortView), QString::fromUtf8(c.atteso))
            << "tipo " << c.tipo << " testo " << c.testo;
}

// Amounts are rounded once, on the digits as written, and keep every cent however
// large: a double would hold 1e13 and above only to a tenth of a cent or worse.
TEST(MaskValori, AmountsRoundOnceAndKeepEveryCent)
{
    // "2,495" in the whole-unit type shows why one rounding matters: going through cents first
    // would give 2,50 and then 3, while the digits as written give 2. Halves move away from zero,
    // so "-1,005" becomes "-1,01". The rows with fourteen or more integer digits expect no
    // thousands points, and "0,004" rounds to zero, which is shown as an empty field.
    const CasoScrittura casi[] = {
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, "2,675", 0, "2,68"},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, "1,005", 0, "1,01"},
        {TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR, "-1,005", 0, "-1,01"},
        {TIPO_INPUT_DOUBLE_0_MAX_ARR, "2,495", 0, "2,00"},
        {TIPO_INPUT_DOUBLE_MIN_MAX_ARR, "-2,495", 0, "-2,00"},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, "12345678901234,56", 0, "12345678901234,56"},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, "99999999999999,99", 0, "99999999999999,99"},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, "10000000000000,01", 0, "10000000000000,01"},
        {TIPO_INPUT_DOUBLE_0_MAX_ARR, "99999999999999,49", 0, "99999999999999,00"},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR_NO_DEC, "1234567890123456,9", 0, "1234567890123456"},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, "0,004", 0, ""},
    };
    for (const CasoScrittura& c : casi)
        EXPECT_EQ(TestoDaStringa(c.tipo, QString::fromUtf8(c.testo), c.shortView), QString::fromUtf8(c.atteso))
            << "tipo " << c.tipo << " testo " << c.testo;
    // The double nearest 2.675 lies slightly below it, so rounding its binary value would give
    // 2,67. The expected 2,68 requires going back to the short decimal form before rounding; 1.005
    // below is the same case.
    EXPECT_EQ(TestoDaFloat(TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, 2.675, 0), QStringLiteral("2,68"));
    EXPECT_EQ(TestoDaFloat(TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, 1.005, 0), QStringLiteral("1,01"));
    // Same rule as for text: straight to whole units, without stopping at 2,50.
    EXPECT_EQ(TestoDaFloat(TIPO_INPUT_DOUBLE_0_MAX_ARR, 2.495, 0), QStringLiteral("2,00"));
    // Near 1.2e13 neighbouring doubles are about 0.002 apart, so the cents can still be recovered
    // from the sixteen significant digits.
    EXPECT_EQ(TestoDaFloat(TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, 12345678901234.56, 0), QStringLiteral("12345678901234,56"));
}

// Zero and no amount look the same in these fields: both give an empty text, so a reader cannot
// tell them apart afterwards.
TEST(MaskValori, ZeroOrEmptyLeavesEveryAmountFieldEmpty)
{
    // The types are given by number. "abc" holds no digits and counts as zero here, unlike
    // TIPO_INPUT_N_DECIMALI, which the first table expects to keep it.
    for (int tipo : {2, 3, 4, 5, 6, 9, 10, 24, 25, 26}) {
        for (const char* t : {"0", "0,00", "", "-0", "abc"}) {
            // The written text is what the readers get below, so each pass checks the whole way
            // from input to stored value.
            const QString testo = TestoDaStringa(tipo, QString::fromUtf8(t), 0);
            EXPECT_EQ(testo, QString()) << "tipo " << tipo << " testo " << t;
            EXPECT_EQ(LeggiAsString(tipo, testo), QString());
            EXPECT_EQ(LeggiAsFloat(tipo, testo), 0.0);
            EXPECT_EQ(LeggiAsInteger(tipo, testo), 0);
        }
        // A zero that arrives as a number must end up empty too, not as "0,00".
        EXPECT_EQ(TestoDaFloat(tipo, 0, 0), QString()) << tipo;
    }
}

// Covers the number routes in both directions: doubles and ints written as text, then shown text
// read back in its three forms.
TEST(MaskValori, NumbersWrittenAndReadBack)
{
    EXPECT_EQ(TestoDaFloat(TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR, -5, 0), QStringLiteral("-5,00"));
    EXPECT_TRUE(IsTestoNegativo(TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR, QStringLiteral("-5,00")));
    EXPECT_FALSE(IsTestoNegativo(TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR, QStringLiteral("5,00")));
    // The sign counts only where the type is numeric; a text field holding "-5" is not a negative
    // amount.
    EXPECT_FALSE(IsTestoNegativo(TIPO_INPUT_STRINGA, QStringLiteral("-5")));
    EXPECT_EQ(TestoDaFloat(TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, 1234567.891, 0), QStringLiteral("1.234.567,89"));
    // At most six decimals are kept, the last one rounded: 0.1234567 becomes 0,123457.
    EXPECT_EQ(TestoDaFloat(TIPO_INPUT_STRINGA_NUMERICA_DECIMAL, 0.1234567, 0), QStringLiteral("0,123457"));
    // A small value must be written out in digits; a general number format could turn it into
    // 2e-05.
    EXPECT_EQ(TestoDaFloat(TIPO_INPUT_STRINGA_NUMERICA_DECIMAL, 0.00002, 0), QStringLiteral("0,00002"));
    // Integer types cut toward zero: -7.9 gives -7, not -8.
    EXPECT_EQ(TestoDaFloat(TIPO_INPUT_INT_MIN_MAX, -7.9, 0), QStringLiteral("-7"));
    // An int takes on the format of its field, so an amount type adds the thousands point and the
    // two decimals.
    EXPECT_EQ(TestoDaIntero(TIPO_INPUT_DOUBLE_0_MAX_ARR, 1500, 0), QStringLiteral("1.500,00"));
    // This type keeps the decimals the value has and adds no padding zero.
    EXPECT_EQ(TestoDaFloat(TIPO_INPUT_N_DECIMALI, 2.5, 0), QStringLiteral("2,5"));

    // Reading an amount as an integer drops the cents without rounding, so 1.234,99 gives 1234.
    EXPECT_EQ(LeggiAsInteger(TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, QStringLiteral("1.234,99")), 1234);
    // The comparison is exact, so the reader must return the very double that the literal 1234.99
    // denotes.
    EXPECT_EQ(LeggiAsFloat(TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, QStringLiteral("1.234,99")), 1234.99);
    // The string form loses the thousands points but keeps the decimal comma.
    EXPECT_EQ(LeggiAsString(TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, QStringLiteral("1.234,99")), QStringLiteral("1234,99"));
    EXPECT_EQ(LeggiAsString(TIPO_INPUT_DECIMAL_0_100, QStringLiteral("12,5%")), QStringLiteral("12,5"));
    EXPECT_EQ(LeggiAsFloat(TIPO_INPUT_DECIMAL_0_100, QStringLiteral("12,5%")), 12.5);
    // In a text field "12,5" is not a whole number and reads as 0 rather than being cut to 12,
    // while the float reader below still gets 12.5.
    EXPECT_EQ(LeggiAsInteger(TIPO_INPUT_STRINGA, QStringLiteral("12,5")), 0);
    EXPECT_EQ(LeggiAsFloat(TIPO_INPUT_STRINGA, QStringLiteral("12,5")), 12.5);
    // A field of type none reads as empty whatever text it is given.
    EXPECT_EQ(LeggiAsString(TIPO_INPUT_NONE, QStringLiteral("x")), QString());

    // While editing, the plain number.
    EXPECT_EQ(TestoInModifica(TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, QStringLiteral("1.234,50")), QStringLiteral("1234,5"));
    // An empty field stays empty when editing starts, and a lone "0" is cleared as well.
    EXPECT_EQ(TestoInModifica(TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, QString()), QString());
    EXPECT_EQ(TestoInModifica(TIPO_INPUT_INT_0_MAX, QStringLiteral("0")), QString());
}

// Months are written with two digits. Writing does not check the upper limit, so "13" passes
// through; the limit of 12 comes from RangeDefault.
TEST(MaskValori, MonthsCheckBoxesAndCodes)
{
    EXPECT_EQ(TestoDaStringa(TIPO_INPUT_MESI, QStringLiteral("0"), 0), QString());
    EXPECT_EQ(TestoDaStringa(TIPO_INPUT_MESI, QStringLiteral("7"), 0), QStringLiteral("07"));
    EXPECT_EQ(TestoDaStringa(TIPO_INPUT_MESI, QStringLiteral("13"), 0), QStringLiteral("13"));
    EXPECT_EQ(TestoDaStringa(TIPO_INPUT_MESI, QStringLiteral("ab"), 0), QString());
    // The fraction is cut before padding: 3.7 becomes 3 and then "03".
    EXPECT_EQ(TestoDaFloat(TIPO_INPUT_MESI, 3.7, 0), QStringLiteral("03"));
    // The reader pads as well, so an unpadded "7" still yields the two-digit code.
    EXPECT_EQ(LeggiAsString(TIPO_INPUT_MESI, QStringLiteral("7")), QStringLiteral("07"));
    EXPECT_EQ(LeggiAsString(TIPO_INPUT_MESI, QStringLiteral("0")), QString());

    // Only the capital X ticks the box when written as text; a lower-case one leaves it empty.
    EXPECT_EQ(TestoDaStringa(TIPO_INPUT_CHECKBOX, QStringLiteral("X"), 0), QStringLiteral("X"));
    EXPECT_EQ(TestoDaStringa(TIPO_INPUT_CHECKBOX, QStringLiteral("x"), 0), QString());
    // A number other than 1 can tick the box too, yet reading a ticked box gives 1, so the
    // original 2 is not kept.
    EXPECT_EQ(TestoDaIntero(TIPO_INPUT_CHECKBOX, 2, 0), QStringLiteral("X"));
    EXPECT_EQ(LeggiAsInteger(TIPO_INPUT_CHECKBOX, QStringLiteral("X")), 1);

    // This type keeps just the digits, dropping the country letters, the blank and the hyphen;
    // leading zeros survive because the result is text.
    EXPECT_EQ(TestoDaStringa(TIPO_INPUT_PARTITAIVA_ANAGRAFICA_UNICA, QStringLiteral("IT 0123-456"), 0),
              QStringLiteral("0123456"));
    EXPECT_EQ(TestoDaStringa(TIPO_INPUT_CODICI_ANAGRAFICA_UNICA, QStringLiteral("RSSMRA"), 0), QStringLiteral("RSSMRA"));
    EXPECT_EQ(TestoDaIntero(TIPO_INPUT_STRINGA, 42, 0), QStringLiteral("42"));
}

// Dates are written day first with slashes. Two-digit years fall in either century, 24 giving 2024
// and 80 giving 1980, and a day that does not exist, such as 31 February, gives an empty text.
TEST(MaskValori, DatesWrittenReadAndEmptied)
{
    const struct {
        const char* testo;
        const char* atteso;
    } casi[] = {
        {"01022024", "01/02/2024"},
        {"010224", "01/02/2024"},
        {"010280", "01/02/1980"},
        {"01/02/2024", "01/02/2024"},
        // Typed with its separators, a date is taken as it reads.
        {"1/2/2024", "01/02/2024"},
        {"31022024", ""},
        {"abc", ""},
        {"", ""},
    };
    for (const auto& c : casi) {
        // Writer and reader must agree on the same raw text, so a date read before it has been
        // reformatted still comes out in full form.
        EXPECT_EQ(TestoDaStringa(TIPO_INPUT_DATA, QString::fromUtf8(c.testo), 0), QString::fromUtf8(c.atteso)) << c.testo;
        EXPECT_EQ(LeggiAsString(TIPO_INPUT_DATA, QString::fromUtf8(c.testo)), QString::fromUtf8(c.atteso)) << c.testo;
    }
    EXPECT_EQ(LeggiAsFloat(TIPO_INPUT_DATA, QString()), 0.0);
    // Zero means no date; it is not turned into the day the count starts from.
    EXPECT_EQ(TestoDaFloat(TIPO_INPUT_DATA, 0, 0), QString());
    // An int is not taken as a day count: 45000 would be a date in 2023 if passed as a double, but
    // here it leaves the field empty.
    EXPECT_EQ(TestoDaIntero(TIPO_INPUT_DATA, 45000, 0), QString());
    const double v = LeggiAsFloat(TIPO_INPUT_DATA, QStringLiteral("01/01/2000"));
    // As a double a date is a count of days from 30/12/1899, which puts 1 January 2000 at 36526.
    EXPECT_EQ(v, 36526.0);
    EXPECT_EQ(TestoDaFloat(TIPO_INPUT_DATA_AAAA_MM_GG, v, 0), QStringLiteral("01/01/2000"));
    // Dates have no integer form; code that needs the day count must read the float.
    EXPECT_EQ(LeggiAsInteger(TIPO_INPUT_DATA, QStringLiteral("01/01/2000")), 0);
}

// Type numbers map to a control class, and class and length then give the width. Several distant
// numbers share a class, so a new type has to be placed by hand.
TEST(MaskValori, ControlClassesAndWidths)
{
    EXPECT_EQ(ClasseControllo(1), TClasseControllo::TextEdit);
    EXPECT_EQ(ClasseControllo(104), TClasseControllo::TextEdit);
    EXPECT_EQ(ClasseControllo(9), TClasseControllo::CurrencyEdit);
    EXPECT_EQ(ClasseControllo(26), TClasseControllo::CurrencyEdit);
    EXPECT_EQ(ClasseControllo(50), TClasseControllo::PopupEdit);
    EXPECT_EQ(ClasseControllo(23), TClasseControllo::PopupEdit);
    EXPECT_EQ(ClasseControllo(12), TClasseControllo::CheckBox);
    EXPECT_EQ(ClasseControllo(60), TClasseControllo::Memo);
    EXPECT_EQ(ClasseControllo(66), TClasseControllo::Button);
    // An unknown number gives an empty optional rather than a default class.
    for (int sconosciuto : {17, 18, 21, 22, 99, 123, -1})
        EXPECT_FALSE(ClasseControllo(sconosciuto).has_value()) << sconosciuto;
    // The second function throws for an unknown type; ADD_FAILURE is reached if it does not. The
    // message is searched, not compared whole, so text may surround it, but it must name the type.
    try {
        ClasseControlloOErrore(17);
        ADD_FAILURE() << "nessun errore";
    } catch (const std::exception& e) {
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf(QStringLiteral("Tipo input non trovato:17")), -1) << e.what();
    }

    // 118 equals 16 * 7 + 6, and the memo's 286 below equals 40 * 7 + 6, which matches its last
    // argument and not the length of 100.
    EXPECT_EQ(LarghezzaControllo(TClasseControllo::TextEdit, 16, 5), 118);
    EXPECT_EQ(LarghezzaControllo(TClasseControllo::PopupEdit, LunghezzaMassima(TIPO_INPUT_MESI, 10), 5), 42);
    EXPECT_EQ(LarghezzaControllo(TClasseControllo::CurrencyEdit, 2, 5), 24);
    EXPECT_EQ(LarghezzaControllo(TClasseControllo::Memo, 100, 40), 286);
    // A check box has no width derived from its length, so callers must handle the empty optional.
    EXPECT_FALSE(LarghezzaControllo(TClasseControllo::CheckBox, 1, 5).has_value());
    // fields without a usable length still get a width that fits a page
    struct {
        char tipo;
        // Lengths 0 and 32767 both count as not usable: an 'N' field gets 14 from either and an
        // 'A' field gets 60, while a real length of 16 is kept.
        int input, maxLength, attesi;
    } casi[] = {{'A', 1, 16, 16}, {'N', 2, 32767, 14}, {'N', 2, 0, 14}, {'D', TIPO_INPUT_DATA, 32767, 10},
                {'S', 8, 32767, 6}, {'E', 2, 32767, 12}, {'A', 1, 32767, 60}, {'M', 60, 0, 14}};
    for (const auto& c : casi)
        EXPECT_EQ(CaratteriVisibili(QLatin1Char(c.tipo), c.input, c.maxLength), c.attesi) << c.tipo << c.maxLength;
    // The type can override the column length: one character here despite 20, and ten for a date
    // whose column holds 8. A combo box keeps the length it is given.
    EXPECT_EQ(LunghezzaMassima(TIPO_INPUT_S_N, 20), 1);
    EXPECT_EQ(LunghezzaMassima(TIPO_INPUT_DATA_AAAA_MM_GG, 8), 10);
    EXPECT_EQ(LunghezzaMassima(TIPO_INPUT_COMBOBOX, 4), 4);
}

// Ranges start from defaults by type; ApplicaStringRange narrows them from configured texts and
// LeggiStringRange turns them back into text.
TEST(MaskValori, RangesByTypeAndFromText)
{
    EXPECT_EQ(RangeDefault(TIPO_INPUT_DOUBLE_0_MAX_NO_ARR).MinFloat, 0.0);
    EXPECT_EQ(RangeDefault(TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR).MinFloat, MIN_FLOAT_VALUE);
    EXPECT_EQ(RangeDefault(TIPO_INPUT_DECIMAL_0_100).MaxFloat, 100.0);
    EXPECT_EQ(RangeDefault(TIPO_INPUT_INT_0_MAX).MinInt, 0);
    EXPECT_EQ(RangeDefault(TIPO_INPUT_MESI).MaxInt, 12);
    // Date limits sit in the float members as day counts, hence the conversion before comparing.
    EXPECT_EQ(ValoreToData(RangeDefault(TIPO_INPUT_DATA).MinFloat), QDate(1900, 1, 1));
    EXPECT_EQ(ValoreToData(RangeDefault(TIPO_INPUT_DATA_DAY).MaxFloat), QDate(2099, 12, 31));
    // A type without limits of its own still gets wide numeric bounds instead of zeros.
    const TRangeCampo stringa = RangeDefault(TIPO_INPUT_STRINGA);
    EXPECT_EQ(stringa.MinInt, -99999);
    EXPECT_EQ(stringa.MaxFloat, 9999999999.0);

    TRangeCampo r = RangeDefault(TIPO_INPUT_DOUBLE_0_MAX_NO_ARR);
    // For amounts each bound is judged alone: "10,5" is taken, while "niente" is not a number and
    // leaves the default maximum.
    ApplicaStringRange(TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, QStringLiteral("10,5"), QStringLiteral("niente"), r);
    EXPECT_EQ(r.MinFloat, 10.5);
    EXPECT_EQ(r.MaxFloat, MAX_FLOAT_VALUE);
    QString mi, ma;
    LeggiStringRange(TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, r, mi, ma);
    EXPECT_EQ(mi, QStringLiteral("10,5"));
    EXPECT_EQ(ma, QStringLiteral("9999999999"));

    r = RangeDefault(TIPO_INPUT_DATA);
    // Date bounds are taken as a pair, unlike the numeric ones, as the next call shows with
    // 32/12/2024.
    ApplicaStringRange(TIPO_INPUT_DATA, QStringLiteral("01/01/2024"), QStringLiteral("31/12/2024"), r);
    EXPECT_EQ(ValoreToData(r.MinFloat), QDate(2024, 1, 1));
    EXPECT_EQ(ValoreToData(r.MaxFloat), QDate(2024, 12, 31));
    // One date not valid: both bounds stay.
    ApplicaStringRange(TIPO_INPUT_DATA, QStringLiteral("01/01/2020"), QStringLiteral("32/12/2024"), r);
    EXPECT_EQ(ValoreToData(r.MinFloat), QDate(2024, 1, 1));
    // For dates the texts come back empty. mi and ma still hold the amounts from the earlier call,
    // so this also proves that they are cleared.
    LeggiStringRange(TIPO_INPUT_DATA, r, mi, ma);
    EXPECT_TRUE(mi.isEmpty() && ma.isEmpty());

    r = RangeDefault(TIPO_INPUT_INT_MIN_MAX);
    // Integer types use the int members, again bound by bound: "x" leaves the minimum at -99999
    // while 50 replaces the maximum.
    ApplicaStringRange(TIPO_INPUT_INT_MIN_MAX, QStringLiteral("x"), QStringLiteral("50"), r);
    EXPECT_EQ(r.MinInt, -99999);
    EXPECT_EQ(r.MaxInt, 50);
    // Other types ignore the texts.
    r = RangeDefault(TIPO_INPUT_STRINGA);
    ApplicaStringRange(TIPO_INPUT_STRINGA, QStringLiteral("1"), QStringLiteral("2"), r);
    EXPECT_EQ(r.MinInt, -99999);

    QStringList v, d;
    // Values and descriptions are parallel lists: "M" goes with "Maschile".
    ListaDefault(TIPO_INPUT_M_F, v, d);
    EXPECT_EQ(v, (QStringList{QStringLiteral("M"), QStringLiteral("F")}));
    EXPECT_EQ(d, (QStringList{QStringLiteral("Maschile"), QStringLiteral("Femminile")}));
    // The same lists are passed again, so a size of 12 also shows that the previous two entries
    // were replaced, not added to.
    ListaDefault(TIPO_INPUT_MESI, v, d);
    EXPECT_EQ(v.size(), 12);
    EXPECT_EQ(v.first(), QStringLiteral("01"));
    EXPECT_EQ(d.last(), QString());
}

// What an operator types in a number field is either read as it stands or refused: an
// accepted text reads to the number it shows, and nothing else is taken for one.
TEST(MaskValori, TypedNumberIsReadAsItStandsOrRefused)
{
    // Marks a refused row; no accepted value in the table comes near it, so an exact comparison is
    // enough.
    constexpr double RIFIUTATO = -1e300;
    const struct {
        int tipo;
        const char* testo;
        double letto; // RIFIUTATO: the text is refused
    } casi[] = {
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, "1.234,56", 1234.56},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, "12,50", 12.5},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, "100", 100},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, " 1.234.567 ", 1234567},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, ",5", 0.5},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, "5,", 5},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, "", 0},
        {TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR, "-1.000,5", -1000.5},
        {TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR, "+7", 7},
        {TIPO_INPUT_N_DECIMALI, "0,123456", 0.123456},
        {TIPO_INPUT_STRINGA_NUMERICA_DECIMAL, "1.234,567", 1234.567},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR_NO_DEC, "1.234", 1234},
        {TIPO_INPUT_DECIMAL_0_100, "12,5", 12.5},
        {TIPO_INPUT_DECIMAL_0_100, "12,5%", 12.5},
        {TIPO_INPUT_INT_0_MAX, "2024", 2024},
        {TIPO_INPUT_INT_MIN_MAX, "-45", -45},
        // letters, as typed (capitals) or not
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, "12A,50", RIFIUTATO},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, "12a,50", RIFIUTATO},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, "1O0", RIFIUTATO},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, "1E5", RIFIUTATO},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, "100 EUR", RIFIUTATO},
        {TIPO_INPUT_N_DECIMALI, "0,1X", RIFIUTATO},
        {TIPO_INPUT_DECIMAL_0_100, "1O%", RIFIUTATO},
        {TIPO_INPUT_INT_0_MAX, "2O24", RIFIUTATO},
        // a point that is not a thousands point, two commas, a sign out of place, a blank
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, "12.50", RIFIUTATO},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, "1.23,4", RIFIUTATO},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, "1,234,56", RIFIUTATO},
        {TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR, "12-", RIFIUTATO},
        {TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR, "--1", RIFIUTATO},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, "1 000", RIFIUTATO},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, ",", RIFIUTATO},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, "-", RIFIUTATO},
        {TIPO_INPUT_DECIMAL_0_100, "1.000", RIFIUTATO},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR_NO_DEC, "12,50", RIFIUTATO},
        {TIPO_INPUT_INT_0_MAX, "1.000", RIFIUTATO},
        {TIPO_INPUT_INT_0_MAX, "12,5", RIFIUTATO},
    };
    for (const auto& c : casi) {
        const QString testo = QString::fromUtf8(c.testo);
        // This check is stricter than TestoDaStringa, which reads "12.5" as 125,00 and "12a3" as
        // 123. Typed text must pass here first, or a slip would silently become another amount.
        EXPECT_EQ(IsNumeroDigitatoValido(c.tipo, testo), c.letto != RIFIUTATO) << "tipo " << c.tipo << " " << c.testo;
        if (c.letto == RIFIUTATO)
            continue;
        // The types split by reader. The int conversion is exact because the integer rows hold
        // whole numbers; the others allow for the last bits of a double.
        if (IsTipoIntero(c.tipo))
            EXPECT_EQ(LeggiAsInteger(c.tipo, testo), int(c.letto)) << c.testo;
        else
            EXPECT_DOUBLE_EQ(LeggiAsFloat(c.tipo, testo), c.letto) << "tipo " << c.tipo << " " << c.testo;
    }
    // months, codes, dates and texts keep their own checks
    for (int tipo : {TIPO_INPUT_STRINGA, TIPO_INPUT_MESI, TIPO_INPUT_DATA, TIPO_INPUT_STRINGA_NUMERICA, TIPO_INPUT_COMBOBOX,
                     TIPO_INPUT_CODICETRIBUTO, TIPO_INPUT_GG_MM})
        EXPECT_TRUE(IsNumeroDigitatoValido(tipo, QStringLiteral("1O0"))) << tipo;

    // The amount message explains the comma and the integer one does not, so the wording has to
    // follow the type.
    EXPECT_EQ(MessaggioNumeroNonValido(TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, QStringLiteral("Interessi")),
              QStringLiteral("Importo non valido in \"Interessi\": scrivere solo cifre, con la virgola per i decimali "
                             "(es. 1.234,56)."));
    EXPECT_EQ(MessaggioNumeroNonValido(TIPO_INPUT_INT_0_MAX, QStringLiteral("Anno")),
              QStringLiteral("Numero non valido in \"Anno\": scrivere solo cifre (es. 12)."));
}
