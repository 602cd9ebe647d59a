/*
 * Checks the helpers for dates, numbers, character sets, text, lists, variants and hexadecimal
 * data, mostly through tables of input and expected output. The tests share no state and can run
 * in any order. Expected texts follow Italian habits: day first in dates, a comma for decimals and
 * dots between thousands. Unusable input mostly gives an empty text or the caller's default, while
 * a few helpers throw instead.
 */
#include "frame/LibUtils.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <random>

namespace {
// Decodes the literals as UTF-8, so accented letters and the euro sign in the tables become single
// characters.
QString s(const char* t)
{
    return QString::fromUtf8(t);
}
} // namespace

TEST(Utils, DateHelpers)
{
    // Separators are dropped and the remaining digits counted. Six digits carry a two-digit year,
    // where 25 becomes 2025 but 26 becomes 1926; five digits carry a one-digit year, so 01024 ends
    // in 2004. Four or seven digits form no date and come back as bare digits, which is why 1/2/99
    // gives 1299.
    const struct {
        const char* in;
        const char* out;
    } normalizza[] = {
        {"1/2/99", "1299"},          {"010299", "01/02/1999"},     {"010224", "01/02/2024"},
        {"01024", "01/02/2004"},     {"01022024", "01/02/2024"},   {"010225", "01/02/2025"},
        {"010226", "01/02/1926"},    {" 01.02.2024 ", "01/02/2024"}, {"", ""},
        {"1234567", "1234567"},      {"abc", ""},
    };
    for (const auto& c : normalizza)
        EXPECT_EQ(NormalizzaData(s(c.in)), s(c.out)) << c.in;

    EXPECT_TRUE(IsDataValida(s("29/02/2024")));
    EXPECT_FALSE(IsDataValida(s("29/02/2025")));
    EXPECT_FALSE(IsDataValida(QString()));
    EXPECT_FALSE(IsDataValida(s("31/13/2024")));

    EXPECT_EQ(DataToAAAAMMGG(s(" 01/02/2024 ")), s("20240201"));
    EXPECT_EQ(DataToAAAAMMGG(s("1/2/2024")), s("20240201")); // not "242012"
    EXPECT_EQ(DataToAAAAMMGG(s("")), s(""));
    EXPECT_EQ(AAAAMMGGToData(s("20240201")), s("01/02/2024"));
    // Blanks alone count as no date, not as a malformed one.
    EXPECT_EQ(AAAAMMGGToData(s("   ")), s(""));
    EXPECT_EQ(AAAAMMGGToData(DataToAAAAMMGG(s("31/12/2025"))), s("31/12/2025"));

    EXPECT_EQ(SvuotaSeZero(s("0")), s(""));
    EXPECT_EQ(SvuotaSeZero(s("0,00")), s(""));
    // Text that is not a number counts as zero and is emptied too.
    EXPECT_EQ(SvuotaSeZero(s("abc")), s(""));
    EXPECT_EQ(SvuotaSeZero(s("12,5")), s("12,5"));
}

TEST(Utils, NumbersAndSizes)
{
    // Only the whole part is grouped, up to twelve digits: with thirteen the text stays as it is.
    // Dots already present are not doubled, and letters and blanks are dropped, so "EUR 1000,00"
    // gives "1.000,00".
    const struct {
        const char* in;
        const char* out;
    } numeri[] = {
        {"-1234567,5", "-1.234.567,5"}, {"+1234", "+1.234"},        {",5", ",5"},
        {"123", "123"},                 {"1234567890123", "1234567890123"},
        {"123456789012", "123.456.789.012"}, {"1234", "1.234"},     {"123456", "123.456"},
        {"1234567", "1.234.567"},       {"", ""},                   {"1.234,50", "1.234,50"},
        {"EUR 1000,00", "1.000,00"},
    };
    for (const auto& c : numeri)
        EXPECT_EQ(FormattaNumero(s(c.in)), s(c.out)) << c.in;

    // A KB is 1024 bytes, but each larger unit is 1000 of the one before: 2500000 / 1024000 is
    // 2,44 MB, and 4294967295 / 1024000000 is 4,19 GB. A unit starts just above its limit, so 1024
    // is still in bytes and 1025 is 1 KB. Zero leaves the number blank.
    const struct {
        quint32 byte;
        const char* out;
    } dimensioni[] = {
        {0, " bytes"},      {1024, "1024 bytes"}, {1025, "1 KB"},           {1536, "1,5 KB"},
        {1024000, "1000 KB"}, {1024001, "1 MB"},  {2500000, "2,44 MB"},     {4294967295u, "4,19 GB"},
    };
    for (const auto& c : dimensioni)
        EXPECT_EQ(FormattaDimensione(c.byte), s(c.out)) << c.byte;

    EXPECT_EQ(BoolToSiNo(true), s("Si"));
    EXPECT_EQ(BoolToSiNo(false), s("No"));
}

TEST(Utils, CharacterClassesAndSets)
{
    EXPECT_TRUE(IsLettera(u'_'));
    EXPECT_FALSE(IsLettera(u'5'));
    EXPECT_FALSE(IsLettera(QChar(0xE8))); // è is not an identifier letter
    EXPECT_TRUE(IsCifra(u'0'));
    EXPECT_TRUE(IsCarattereIdentificatore(u'9'));
    EXPECT_FALSE(IsNumerico(QString()));
    EXPECT_TRUE(IsNumerico(s("0123")));
    EXPECT_FALSE(IsNumerico(s("12a")));
    // Empty text passes here though IsNumerico refuses it, and signs are accepted in any position.
    EXPECT_TRUE(IsNumericoConSegno(QString()));
    EXPECT_TRUE(IsNumericoConSegno(s("-12+")));
    EXPECT_FALSE(IsNumericoConSegno(s("1,2")));
    EXPECT_TRUE(IsIdentificatore(s("key_1")));
    EXPECT_FALSE(IsIdentificatore(s("key 1")));
    EXPECT_FALSE(IsIdentificatore(QString()));

    const TSetCaratteri vocali("aeiouè");
    EXPECT_EQ(ContaCaratteri(s("perché è così"), vocali), 3); // e, è, o
    // Positions count from 1, so that 0 can mean not found.
    EXPECT_EQ(PosCaratteri(vocali, s("xyzab")), 4);
    EXPECT_EQ(PosCaratteri(vocali, s("xyz")), 0);
    EXPECT_EQ(EliminaCaratteri(s("1.234,50"), TSetCaratteri(".")), s("1234,50"));
    EXPECT_EQ(MantieniCaratteri(s("a1-b2€3"), SET_CIFRE), s("123"));
    // A character above 255 never belongs to a set, even one built from it.
    EXPECT_EQ(ContaCaratteri(s("€€"), TSetCaratteri("€")), 0);
    // Both ends belong to the interval, and the order in which a set is written does not matter.
    EXPECT_EQ(TSetCaratteri::Intervallo(u'a', u'c'), TSetCaratteri("cba"));
}

TEST(Utils, Editing)
{
    // Padding only lengthens: a text already longer than the width is returned whole, never cut.
    EXPECT_EQ(PadSinistra(s("12345"), 3, u'0'), s("12345"));
    EXPECT_EQ(PadSinistra(s("7"), 3, u'0'), s("007"));
    EXPECT_EQ(PadDestra(s("ab"), 4, u'*'), s("ab**"));
    EXPECT_EQ(PadDestra(s("abcde"), 4, u'*'), s("abcde"));
    EXPECT_EQ(EliminaCaratteriIniziali(s("000120"), u'0'), s("120"));
    EXPECT_EQ(SostituisciCarattere(s("a/b/c"), u'/', u'\\'), s("a\\b\\c"));

    // When the new text does not contain the old one, a replacement can form a new match with what
    // follows: "aaaa" becomes "aaa", then "aa", then "a". With "ab" to "ba", "aab" becomes "aba"
    // and then "baa", so the search has to step back after each replacement. An empty old text
    // changes nothing.
    const struct {
        const char* vecchio;
        const char* nuovo;
        const char* testo;
        const char* out;
    } sostituzioni[] = {
        {"aa", "a", "aaaa", "a"},                   // replacements joined with the rest count too
        {"2024", "2025", "qrt-2024.INF", "qrt-2025.INF"},
        {"\r\n", "$", "a\r\nb\r\n", "a$b$"},
        {"$", "\r\n", "a$b$", "a\r\nb\r\n"},
        {"", "x", "abc", "abc"},
        {"ab", "ba", "aab", "baa"},
        // The new text contains the old one: each occurrence replaced once, no endless loop.
        {"a", "aa", "banana", "baanaanaa"},
        {"x", "<x>", "x-x", "<x>-<x>"},
    };
    for (const auto& c : sostituzioni)
        EXPECT_EQ(SostituisciTesto(s(c.vecchio), s(c.nuovo), s(c.testo)), s(c.out)) << c.vecchio << c.testo;

    // Many occurrences stay fast: the search never restarts from the top.
    const QString lungo = QString(s("riga\r\n")).repeated(200000);
    // Each line shrinks from six characters to five, as the two of the line end become one.
    EXPECT_EQ(SostituisciTesto(s("\r\n"), s("$"), lungo).size(), 200000 * 5);

    // The explicit length keeps the bytes after the zero in the array, so it is the function that
    // stops at the zero.
    const QByteArray b("AB\0CD", 5);
    EXPECT_EQ(ArrayToString(b), s("AB"));
    // The second argument is the index of the last byte to take, not a count: 1 gives two
    // characters. In a two-byte array index 2 is already outside, and throws.
    EXPECT_EQ(ArrayToString(QByteArray("ABCD"), 1), s("AB"));
    EXPECT_EQ(ArrayToString(QByteArray("\xE8", 1)), QString(QChar(0xE8)));
    EXPECT_THROW(ArrayToString(QByteArray("AB"), 2), Exception);
}

TEST(Utils, HttpPutInFrontOnlyWithoutAScheme)
{
    const struct {
        const char* in;
        const char* out;
    } casi[] = {
        {"https://x.it/a", "https://x.it/a"}, // not "http://https://x.it/a"
        {"HTTPS://X.IT", "HTTPS://X.IT"},
        {"HTTP://X.IT", "HTTP://X.IT"},
        {"http://x.it", "http://x.it"},
        {"ftp://x.it", "ftp://x.it"},
        {"www.x.it/uptxt/set-qrt.txt", "http://www.x.it/uptxt/set-qrt.txt"},
        {" x.it ", "http://x.it"},
        {"x.it/?r=http://y", "http://x.it/?r=http://y"},
        {"", ""},
    };
    for (const auto& c : casi)
        EXPECT_EQ(CompletaUrlHttp(s(c.in)), s(c.out)) << c.in;
}

TEST(Utils, Lists)
{
    // The list's size on entry decides how many pieces are wanted: missing ones become empty,
    // extra ones are dropped, and old contents are overwritten. Each piece loses the blanks around
    // it.
    QStringList e(3);
    DividiStringa(s("a , b"), e, u',');
    EXPECT_EQ(e, (QStringList{s("a"), s("b"), s("")}));
    QStringList quattro(4, s("vecchio"));
    DividiStringa(s("1.2.3.4.5"), quattro, u'.');
    EXPECT_EQ(quattro, (QStringList{s("1"), s("2"), s("3"), s("4")}));
    QStringList uno(1);
    DividiStringa(s(""), uno, u';');
    EXPECT_EQ(uno, QStringList{s("")});

    EXPECT_EQ(UnisciStringhe({s("a"), s("b"), s("c")}, s(",")), s("a,b,c"));
    EXPECT_EQ(UnisciStringhe({}, s(",")), s(""));
    EXPECT_EQ(UnisciInteri({1, -2, 30}, s(";")), s("1;-2;30"));
    // An invalid variant becomes an empty piece but keeps its separator, so the positions of the
    // others do not shift.
    EXPECT_EQ(UnisciVarianti({QVariant(1.5), QVariant(s("x")), QVariant(), QVariant(QDate(2025, 1, 2))}, s("|")),
              s("1,5|x||02/01/2025"));

    // The first match wins and case is ignored: "ABC" at index 1 is returned before the exact
    // "abc" at index 2.
    EXPECT_EQ(CercaStringa(s("abc"), {s("X"), s("ABC"), s("abc")}), 1);
    EXPECT_EQ(CercaStringa(s("àbc"), {s("ÀBC")}), -1); // only ASCII letters ignore case
    EXPECT_EQ(CercaStringaInArray(s("zz"), {s("a")}), -1);
    EXPECT_TRUE(IsArrayVuoto({}));
    EXPECT_TRUE(IsArrayVuoto({s(""), s("")}));
    QStringList piena{s("a"), s("")};
    EXPECT_FALSE(IsArrayVuoto(piena));
    // Emptying blanks the elements but keeps their number.
    SvuotaArray(piena);
    EXPECT_EQ(piena, (QStringList{s(""), s("")}));
}

TEST(Utils, Variants)
{
    EXPECT_EQ(VariantToStr(QVariant(1.5)), s("1,5"));
    EXPECT_EQ(VariantToStr(QVariant(-1234567.25)), s("-1234567,25"));
    EXPECT_EQ(VariantToStr(QVariant(42)), s("42"));
    EXPECT_EQ(VariantToStr(QVariant(qint64(1) << 40)), s("1099511627776"));
    EXPECT_EQ(VariantToStr(QVariant(QDate(2024, 2, 1))), s("01/02/2024"));
    EXPECT_EQ(VariantToStr(QVariant(QDateTime(QDate(2024, 2, 1), QTime(10, 0)))), s("01/02/2024 10:00:00"));
    EXPECT_EQ(VariantToStr(QVariant()), s(""));
    EXPECT_EQ(VariantToStr(QVariant(QMetaType(QMetaType::Double))), s("")); // a database NULL
    EXPECT_EQ(VariantToStr(QVariant(QByteArray("perch\xE9"))), s("perché"));
    // A type with no text form gives the default passed by the caller.
    EXPECT_EQ(VariantToStr(QVariant::fromValue(QPoint(1, 2)), s("def")), s("def"));

    // Fractions are rounded to the nearest integer, with exact halves going to the even one: 2,5
    // gives 2 and 3,5 gives 4. Values beyond 32 bits, such as 2 to the 33rd, give the default
    // instead of being cut.
    const struct {
        QVariant v;
        int atteso;
    } interi[] = {
        {QVariant(), 0},                           // no value at all
        {QVariant(QMetaType(QMetaType::Int)), -1}, // null: the default
        {QVariant(s("12")), 12},
        {QVariant(s(" 12 ")), 12},
        {QVariant(s("2,5")), 2}, // halves to even
        {QVariant(s("3,5")), 4},
        {QVariant(s("abc")), -1},
        {QVariant(2.5), 2},
        {QVariant(-7.6), -8},
        {QVariant(qint64(1) << 33), -1},
        {QVariant(1e20), -1},
        {QVariant(true), 1},
        {QVariant(qint64(-5)), -5},
    };
    // The default is -1, so the table can tell it from the 0 returned for an invalid variant.
    for (const auto& c : interi)
        EXPECT_EQ(VariantToInt(c.v, -1), c.atteso) << c.v.toString().toStdString();
}

TEST(Utils, HexText)
{
    EXPECT_EQ(StringToHex(QByteArray("\x00\x7F\xAB\xFF", 4)), s("007FABFF"));
    EXPECT_EQ(StringToHex(QByteArray()), s(""));
    // An odd last digit makes a byte of its own: "414" is read as 41 and then 4.
    EXPECT_EQ(HexToBytes(s("414")), QByteArray("\x41\x04", 2));
    // Bytes are read as Windows-1252, where 80 is the euro sign; in Latin-1 it would be a control
    // character.
    EXPECT_EQ(HexToString(s("80e9")), s("€é"));
    EXPECT_EQ(HexToString(s("")), s(""));
    EXPECT_THROW(HexToString(s("4G")), EConvertError);
    EXPECT_THROW(HexToString(s("4 ")), EConvertError);
}

TEST(Utils, ScramblerRoundTripsOverRandomBytesAndKeys)
{
    // The fixed seed gives the same data at every run, so a failure can be repeated.
    std::mt19937 rng(20250101);
    for (int giro = 0; giro < 500; ++giro) {
        // Lengths go from 0 to 63, so empty input is covered as well.
        QByteArray dati(int(rng() % 64), '\0');
        for (char& c : dati)
            c = char(rng() & 0xFF);
        const quint32 chiave = rng();
        const QByteArray cifrati = CriptaBytes(dati, chiave);
        ASSERT_EQ(cifrati.size(), dati.size());
        ASSERT_EQ(DecriptaBytes(cifrati, chiave), dati);
        ASSERT_EQ(CriptaBytes(dati, chiave), cifrati); // the same input gives the same output
        // Only the key's low 16 bits matter; and the stored hexadecimal form round-trips.
        ASSERT_EQ(CriptaBytes(dati, (chiave & 0xFFFFu) | 0xABCD0000u), cifrati);
        ASSERT_EQ(DecriptaBytes(HexToBytes(StringToHex(cifrati)), chiave), dati);
    }
    // A known vector: the register starts at the key and only its second byte masks.
    EXPECT_EQ(CriptaBytes(QByteArray("\x00", 1), 0x1234), QByteArray("\x12", 1));
    EXPECT_NE(CriptaBytes(QByteArray("password"), 98573), QByteArray("password"));
}
