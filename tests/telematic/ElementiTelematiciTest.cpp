// Element lines of the detail records: each value formatted by its type, long values
// split into pieces, and the record buffer's fields. Print mode needs no database.

#include "frame/LibGlobals.h"
#include "platform/Exceptions.h"
#include "support/TestSupport.h"
#include "telematic/CreaTelematico.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A 16-character code. It fills positions 2-17 of the record in StampaLasciaSoloLeTracce and also
// goes into the names of the trace files.
const QString CF = QStringLiteral("RSSMRA80A01H501U");

// Base fixture of the element tests. It points the global PrgConf at a temporary directory and at
// CF, so the writer under test puts its work files where leggi and righeElementi can read them
// back.
class ElementiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so nothing is written under an
        // invalid directory path.
        ASSERT_TRUE(cartella.isValid());
        // The closing slash is part of the value: file names are appended straight to Dirs.Temp,
        // as with FIL.TEL in StampaLasciaSoloLeTracce.
        PrgConf.Dirs.Temp = cartella.path() + QLatin1Char('/');
        PrgConf.CurrDich.CodFiscReale = CF;
        PrgConf.CurrDich.CodFiscEsteso = CF;
    }
    // PrgConf is global and outlives the fixture. Without this reset a later test would find the
    // path of a directory that cartella has already deleted.
    void TearDown() override
    {
        PrgConf.Dirs.Temp.clear();
        PrgConf.CurrDich.CodFiscReale.clear();
        PrgConf.CurrDich.CodFiscEsteso.clear();
    }
    // A file that cannot be opened reads as empty, so a missing file and an empty one look the
    // same to the callers.
    static QByteArray leggi(const QString& nome)
    {
        QFile f(nome);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Reads the element file back as lines without their CR LF. Latin-1 is enough for the accented
    // letters used here, since À has the same byte in Windows-1252. Call it after the writer has
    // closed the file, through ScrivoGenerico or by its destruction.
    QStringList righeElementi() const
    {
        QString testo = QString::fromLatin1(leggi(NomeFileElementi()));
        QStringList righe = testo.split(QStringLiteral("\r\n"));
        // The split leaves an empty piece after the last CR LF: "a\r\nb\r\n" gives "a", "b" and
        // "". Dropping it also turns an empty file into an empty list rather than a list with one
        // empty line.
        if (!righe.isEmpty() && righe.last().isEmpty())
            righe.removeLast();
        return righe;
    }

    // Collects the messages shown while a test runs; CampiDelRecord reads the latest one from
    // shown.
    testsupport::ScriptedUi ui;
    // Deletes the directory when the fixture is destroyed, after TearDown, so every test starts
    // without files from the one before.
    QTemporaryDir cartella;
};

} // namespace

// Sends the whole table through one writer and compares the resulting file line by line. A value
// left out adds no line, so the expected list grows only for the rows that have an element part.
TEST_F(ElementiTest, ValoriFormattatiPerTipo)
{
    struct Caso {
        const char* tipo;
        QString valore;
        QString atteso; // the line's element part; empty: no element
    };
    const QString cod = QStringLiteral("AB001001");
    // Right-aligns the value in its 16 characters after the code: "1235" gets 12 blanks in front,
    // which makes 24 characters with the 8 of cod.
    auto destra = [&](const QString& v) { return cod + QString(16 - v.size(), QLatin1Char(' ')) + v; };
    // The type decides rounding, alignment and whether a zero is written: "0" disappears as NU but
    // stays as FZ, and becomes "0000" as O. Blanks around the type are ignored, and an unknown or
    // empty type is treated as text, in capitals from the left.
    const Caso casi[] = {
        {"NU", QStringLiteral("1234,56"), destra(QStringLiteral("1235"))},
        {"NP", QStringLiteral("-7,9"), destra(QStringLiteral("-8"))},
        {"NU", QStringLiteral("0"), QString()},
        {"NU", QStringLiteral("0,000"), QString()},
        {"NU", QString(), QString()},
        {"FZ", QStringLiteral("0"), destra(QStringLiteral("0"))},
        {"O", QStringLiteral("0"), destra(QStringLiteral("0000"))},
        {"O", QStringLiteral("15,20"), destra(QStringLiteral("15"))},
        {"CB", QStringLiteral("0"), QString()},
        {"CB", QStringLiteral("X"), destra(QStringLiteral("1"))},
        {"D", QStringLiteral("31/12/2024"), destra(QStringLiteral("31122024"))},
        {"DT", QStringLiteral("01/02/2025"), destra(QStringLiteral("01022025"))},
        {"D4", QStringLiteral("31/12/2024"), destra(QStringLiteral("3112"))},
        {"D6", QStringLiteral("31/12/2024"), destra(QStringLiteral("122024"))},
        {"VP", QStringLiteral("12,5"), destra(QStringLiteral("12,50"))},
        {"VN", QStringLiteral("12.50"), destra(QStringLiteral("12,50"))},
        {"NV", QStringLiteral("12"), destra(QStringLiteral("12,00"))},
        {"QU", QStringLiteral("3"), destra(QStringLiteral("3,00"))},
        {"Q", QStringLiteral("3"), cod + QStringLiteral("3,00")},
        {"$", QStringLiteral("12.500"), destra(QStringLiteral("12,5"))},
        {"PC", QStringLiteral("12.000"), destra(QStringLiteral("12"))},
        {"$", QStringLiteral("7,25"), destra(QStringLiteral("7,25"))},
        {"P", QStringLiteral("02/1234567"), cod + QStringLiteral("02")},
        {"L", QStringLiteral("02/123-45 67"), cod + QStringLiteral("1234567")},
        {"N5", QStringLiteral("42"), destra(QStringLiteral("00042"))},
        {"N", QStringLiteral("0042"), destra(QStringLiteral("0042"))},
        {"ZZ", QStringLiteral("abc"), cod + QStringLiteral("ABC")},
        {"", QStringLiteral("abc"), cod + QStringLiteral("ABC")},
        {" NU ", QStringLiteral("5"), destra(QStringLiteral("5"))},
    };
    QStringList attese;
    TCreaTelematico w(QString(), QString(), true, STAMPA);
    w.PuliscoFileTemporaneo();
    for (const Caso& c : casi) {
        w.Scrividettaglio(QStringLiteral("1"), cod, c.valore, QString::fromLatin1(c.tipo), false);
        if (!c.atteso.isEmpty())
            attese << QStringLiteral("1|") + c.atteso + QLatin1Char('|');
    }
    // With the last argument true the value is written as a continuation: "+" in front, no
    // padding, and no formatting by type. That is why "piece" stays in small letters and is not
    // refused as an NU number.
    w.Scrividettaglio(QStringLiteral("1"), cod, QStringLiteral("piece"), QStringLiteral("NU"), true);
    attese << QStringLiteral("1|") + cod + QStringLiteral("+piece|");
    w.Tipo_Record = QStringLiteral("D");
    w.ScrivoGenerico(); // closes the element file
    const QStringList righe = righeElementi();
    // Fatal on purpose: the loop uses the positions of righe to index attese and would run past
    // its end if the file had more lines than expected.
    ASSERT_EQ(righe.size(), attese.size());
    for (qsizetype i = 0; i < righe.size(); ++i)
        EXPECT_EQ(righe[i], attese[i]) << "row " << i;
    w.Dealloca(false);

    // The same writer goes on working after Dealloca(false). The 5 written next must vanish with
    // the second PuliscoFileTemporaneo, before anything is packed.
    w.PuliscoFileTemporaneo();
    w.Scrividettaglio(QStringLiteral("1"), cod, QStringLiteral("5"), QStringLiteral("NU"), false);
    w.PuliscoFileTemporaneo();
    w.Tipo_Record = QStringLiteral("D");
    w.ScrivoGenerico();
    EXPECT_TRUE(righeElementi().isEmpty()) << "PuliscoFileTemporaneo empties the file";
    w.Scrividettaglio(QStringLiteral("1"), cod, QStringLiteral("7"), QStringLiteral("NU"), false);
    w.Scrividettaglio(QStringLiteral("1"), cod, QStringLiteral("8"), QStringLiteral("NU"), false);
    w.ScrivoGenerico();
    // ScrivoGenerico closes the element file but leaves its lines readable; it is the next element
    // that starts it afresh. So 7 and 8, already packed, are gone and 9 stands alone.
    w.Scrividettaglio(QStringLiteral("1"), cod, QStringLiteral("9"), QStringLiteral("NU"), false);
    w.ScrivoGenerico();
    EXPECT_EQ(righeElementi(), QStringList{QStringLiteral("1|") + destra(QStringLiteral("9")) + QLatin1Char('|')})
        << "after the packing the next element starts a new file";
}

namespace {

// What one value of a type writes: the value part of each element line (a
// continuation with its "+"), nothing when it is left out, {"!"} when it is refused.
struct CasoElemento {
    const char* tipo;
    QString valore;
    QStringList atteso;
};

// Its length matters to scrivi, which cuts the code off the front of each line by size.
const QString COD = QStringLiteral("AB001001");

// Pads a value on the left to the full width of an element value: "42" gets 14 blanks. Unlike the
// lambda in ValoriFormattatiPerTipo it does not add the code, because scrivi has already removed
// it.
QString Destra(const QString& v)
{
    return QString(LUNGHEZZA_VALORE_ELEMENTO - v.size(), QLatin1Char(' ')) + v;
}

// A writer in print mode with empty file names. The using declaration makes ScriviPezziValore
// callable from the tests, which can then check one value without going through Scrividettaglio.
class ScrittoreElementi : public TCreaTelematico {
public:
    ScrittoreElementi() : TCreaTelematico(QString(), QString(), true, STAMPA) {}
    using TCreaTelematico::ScriviPezziValore;
};

} // namespace

// Fixture for tables of single values. Here each value gets its own writer and a clean element
// file, so a refused value cannot disturb the rows after it.
class ElementiPerTipo : public ElementiTest {
protected:
    // Writes one value and returns the value part of the lines it produced. The inner block
    // matters: no ScrivoGenerico closes the file here, so w must be destroyed before righeElementi
    // reads it.
    QStringList scrivi(const char* tipo, const QString& valore)
    {
        {
            ScrittoreElementi w;
            // All the values of a table share one directory and one file name. Without this, a
            // value that writes nothing could be credited with the lines of the value before it.
            w.PuliscoFileTemporaneo();
            try {
                w.ScriviPezziValore(QStringLiteral("1"), COD, valore, QString::fromLatin1(tipo));
            } catch (const EConvertError&) {
                // Only a conversion error counts as a refusal; another exception would leave
                // scrivi and fail the test. The element file is not read in this case.
                return {QStringLiteral("!")};
            }
        }
        QStringList valori;
        for (const QString& r : righeElementi()) {
            // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that
            // returns void.
            EXPECT_TRUE(r.startsWith(QStringLiteral("1|") + COD) && r.endsWith(QLatin1Char('|'))) << r.toStdString();
            // Drops the "1|" and the code in front and the "|" at the end: "1|AB001001+IVA
            // AGRICOLA|" becomes "+IVA AGRICOLA". Padding blanks are kept, so alignment is
            // compared as well.
            valori << r.mid(2 + COD.size()).chopped(1);
        }
        return valori;
    }
    // The checks are not fatal, so one run reports every wrong row of the table, named by its type
    // and value.
    void verifica(const std::vector<CasoElemento>& casi)
    {
        for (const CasoElemento& c : casi)
            EXPECT_EQ(scrivi(c.tipo, c.valore), c.atteso) << c.tipo << " '" << c.valore.toStdString() << "'";
    }
};

// Text is trimmed before it is split, so "rossi" with 30 blanks after it stays one piece. The
// first piece holds 16 characters and a continuation 15 after its "+": "SOCIETÀ COOPERAT", then
// "+IVA AGRICOLA". A text made only of zeros, such as "0,00", counts as empty.
TEST_F(ElementiPerTipo, TestoInMaiuscoloASinistraEVuotoTralasciato)
{
    verifica({
        {"AN", QStringLiteral("rossi mario"), {QStringLiteral("ROSSI MARIO")}},
        {"CF", QStringLiteral("rssmra80a01h501u"), {QStringLiteral("RSSMRA80A01H501U")}},
        {"PR", QStringLiteral(" mi "), {QStringLiteral("MI")}},
        {"A", QStringLiteral("bnclgu70b02f205f"), {QStringLiteral("BNCLGU70B02F205F")}},
        {"", QStringLiteral("società"), {QStringLiteral("SOCIETÀ")}},
        {"AN", QStringLiteral("società cooperativa agricola"),
         {QStringLiteral("SOCIETÀ COOPERAT"), QStringLiteral("+IVA AGRICOLA")}},
        {"AN", QStringLiteral("rossi") + QString(30, QLatin1Char(' ')), {QStringLiteral("ROSSI")}},
        {"AN", QString(40, QLatin1Char(' ')), {}},
        {"AN", QStringLiteral("   "), {}},
        {"PR", QString(), {}},
        {"AN", QStringLiteral("0"), {}},
        {"AN", QStringLiteral("00"), {}},
        {"AN", QStringLiteral("0,00"), {}},
    });
}

// Halves round away from zero: 2,5 gives 3 and -2,5 gives -3. A dot is the decimal sign when it
// stands alone ("12.5" gives 13) but groups thousands when a comma follows ("1.234,5" gives 1235).
// For NU the zero test applies to the rounded number, so 0,4 writes nothing. O and FZ do write a
// zero, yet an empty FZ is still left out.
TEST_F(ElementiPerTipo, InteriArrotondatiAllUnita)
{
    verifica({
        {"NU", QStringLiteral("1234,56"), {Destra(QStringLiteral("1235"))}},
        {"NU", QStringLiteral("1234,49"), {Destra(QStringLiteral("1234"))}},
        {"NU", QStringLiteral("2,5"), {Destra(QStringLiteral("3"))}},
        {"NU", QStringLiteral("-2,5"), {Destra(QStringLiteral("-3"))}},
        {"NU", QStringLiteral("12.5"), {Destra(QStringLiteral("13"))}},
        {"NU", QStringLiteral("1.234,5"), {Destra(QStringLiteral("1235"))}},
        {"NU", QStringLiteral(" 42 "), {Destra(QStringLiteral("42"))}},
        {"NU", QStringLiteral("99999999999999,5"), {Destra(QStringLiteral("100000000000000"))}},
        {"NP", QStringLiteral("7,5"), {Destra(QStringLiteral("8"))}},
        {"NU", QStringLiteral("0,00"), {}},
        {"NU", QStringLiteral("00"), {}},
        {"NU", QStringLiteral("0,4"), {}},
        {"NU", QStringLiteral("  "), {}},
        {"NU", QStringLiteral("abc"), {QStringLiteral("!")}},
        {"O", QStringLiteral("0"), {Destra(QStringLiteral("0000"))}},
        {"O", QStringLiteral("0,00"), {Destra(QStringLiteral("0000"))}},
        {"O", QStringLiteral("15,5"), {Destra(QStringLiteral("16"))}},
        {"FZ", QStringLiteral("0"), {Destra(QStringLiteral("0"))}},
        {"FZ", QStringLiteral("00"), {Destra(QStringLiteral("0"))}},
        {"FZ", QString(), {}},
    });
}

// Amounts round half away from zero on their decimal digits: -3,005 gives -3,01, although the
// nearest binary double lies slightly nearer to zero and would round to -3,00. 9999999999999,99
// fills the 16 characters exactly. 0,004 rounds to zero and is left out. Q differs from QU only in
// being written from the left.
TEST_F(ElementiPerTipo, ImportiConDueDecimali)
{
    verifica({
        {"VP", QStringLiteral("12,5"), {Destra(QStringLiteral("12,50"))}},
        {"VP", QStringLiteral("12.5"), {Destra(QStringLiteral("12,50"))}},
        {"VP", QStringLiteral("12.50"), {Destra(QStringLiteral("12,50"))}},
        {"VP", QStringLiteral("1.234,565"), {Destra(QStringLiteral("1234,57"))}},
        {"VP", QStringLiteral("9999999999999,99"), {Destra(QStringLiteral("9999999999999,99"))}},
        {"NV", QStringLiteral("12"), {Destra(QStringLiteral("12,00"))}},
        {"VN", QStringLiteral("-3,005"), {Destra(QStringLiteral("-3,01"))}},
        {"QU", QStringLiteral("3"), {Destra(QStringLiteral("3,00"))}},
        {"Q", QStringLiteral("3"), {QStringLiteral("3,00")}},
        {"VP", QStringLiteral("0,00"), {}},
        {"VP", QStringLiteral("0,004"), {}},
        {"VP", QStringLiteral("12,5a"), {QStringLiteral("!")}},
    });
}

// Zeros at the end of the decimals are dropped, and the separator too when nothing remains after
// it. The dot is read as a decimal sign even before three digits, so "12.000" is 12 and not twelve
// thousand.
TEST_F(ElementiPerTipo, PercentualiSenzaZeriInCoda)
{
    verifica({
        {"$", QStringLiteral("12.500"), {Destra(QStringLiteral("12,5"))}},
        {"PC", QStringLiteral("12.000"), {Destra(QStringLiteral("12"))}},
        {"$", QStringLiteral("7,25"), {Destra(QStringLiteral("7,25"))}},
        {"PC", QStringLiteral("12,500"), {Destra(QStringLiteral("12,5"))}},
        {"PC", QStringLiteral("0,00"), {}},
        {"PC", QStringLiteral("abc"), {QStringLiteral("!")}},
    });
}

// Day and month are padded to two digits before parts are taken: 1/2/2025 gives 0102 as D4 and
// 022025 as D6. DA also accepts a bare year. A date of zeros counts as empty, while a two-digit
// year or dashes are refused rather than interpreted.
TEST_F(ElementiPerTipo, DateInCifreConGiornoEMeseSuDue)
{
    verifica({
        {"D", QStringLiteral("31/12/2024"), {Destra(QStringLiteral("31122024"))}},
        {"DT", QStringLiteral("1/2/2025"), {Destra(QStringLiteral("01022025"))}},
        {"DT", QStringLiteral("01022025"), {Destra(QStringLiteral("01022025"))}},
        {"DA", QStringLiteral("1/2/2025"), {Destra(QStringLiteral("01022025"))}},
        {"DA", QStringLiteral("2025"), {Destra(QStringLiteral("2025"))}},
        {"D4", QStringLiteral("1/2/2025"), {Destra(QStringLiteral("0102"))}},
        {"D6", QStringLiteral("1/2/2025"), {Destra(QStringLiteral("022025"))}},
        {"DT", QStringLiteral("00/00/0000"), {}},
        {"DT", QStringLiteral("0"), {}},
        {"DT", QStringLiteral(" "), {}},
        {"DT", QStringLiteral("1/2/25"), {QStringLiteral("!")}},
        {"DA", QStringLiteral("1-2-2025"), {QStringLiteral("!")}},
    });
}

// A ticked box writes 1 and an unticked one writes no element at all, not a 0. The words for no
// must be recognised as such, otherwise "False" or "no" would tick the box just for not being
// empty.
TEST_F(ElementiPerTipo, CaselleSpuntateSoloPerUnSi)
{
    verifica({
        {"CB", QStringLiteral("X"), {Destra(QStringLiteral("1"))}},
        {"CB", QStringLiteral("1"), {Destra(QStringLiteral("1"))}},
        {"CB", QStringLiteral("S"), {Destra(QStringLiteral("1"))}},
        {"CB", QStringLiteral("True"), {Destra(QStringLiteral("1"))}},
        {"CB", QStringLiteral("0"), {}},
        {"CB", QStringLiteral("00"), {}},
        {"CB", QStringLiteral("False"), {}},
        {"CB", QStringLiteral("N"), {}},
        {"CB", QStringLiteral("no"), {}},
        {"CB", QStringLiteral(" "), {}},
        {"CB", QString(), {}},
    });
}

// The number after N is the width. Shorter values are padded with zeros, and surplus leading zeros
// are dropped ("0000042" gives 00042 as N5). Too many significant digits are refused instead of
// cut, since a cut would yield a different number. Plain N has no width and keeps the digits as
// given.
TEST_F(ElementiPerTipo, CifreNonOltreQuelleDelTipo)
{
    verifica({
        {"N1", QStringLiteral("1"), {Destra(QStringLiteral("1"))}},
        {"N1", QStringLiteral("01"), {Destra(QStringLiteral("1"))}},
        {"N1", QStringLiteral("12"), {QStringLiteral("!")}},
        {"N1", QStringLiteral("0"), {}},
        {"N2", QStringLiteral("a1"), {QStringLiteral("!")}},
        {"N3", QStringLiteral("32"), {Destra(QStringLiteral("032"))}},
        {"N5", QStringLiteral("42"), {Destra(QStringLiteral("00042"))}},
        {"N5", QStringLiteral("0000042"), {Destra(QStringLiteral("00042"))}},
        {"N5", QStringLiteral("123456"), {QStringLiteral("!")}},
        {"N6", QStringLiteral("122024"), {Destra(QStringLiteral("122024"))}},
        {"N11", QStringLiteral("12345678901"), {Destra(QStringLiteral("12345678901"))}},
        {"N11", QStringLiteral("123456789012"), {QStringLiteral("!")}},
        {"N4", QStringLiteral("2025"), {Destra(QStringLiteral("2025"))}},
        {"N4", QStringLiteral("12345"), {QStringLiteral("!")}},
        {"N", QStringLiteral("0042"), {Destra(QStringLiteral("0042"))}},
        {"N", QStringLiteral("00"), {}},
    });
}

// P takes what precedes the separator and L the digits after it. A part that turns out empty
// writes no element: a number without a separator has no P, and "02/" has no L.
TEST_F(ElementiPerTipo, TelefonoSenzaParteVuota)
{
    verifica({
        {"P", QStringLiteral("02/1234567"), {QStringLiteral("02")}},
        {"L", QStringLiteral("02/123-45 67"), {QStringLiteral("1234567")}},
        {"P", QStringLiteral("3331234567"), {}},
        {"L", QStringLiteral("02/"), {}},
    });
}

// The 40 characters split into 16, 15 and 9, because the "+" of a continuation takes one of its 16
// places. The code is repeated on every piece. The "0" sent for XX001002 counts as empty and
// leaves no line between the two texts.
TEST_F(ElementiTest, TestoLungoInPezzi)
{
    TCreaTelematico w(QString(), QString(), true, STAMPA);
    w.PuliscoFileTemporaneo();
    const QString testo = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd"); // 40
    w.ScrividettaglioSTR(QStringLiteral("2"), QStringLiteral("XX001001"), testo);
    w.ScrividettaglioSTR(QStringLiteral("2"), QStringLiteral("XX001002"), QStringLiteral("0"));
    w.ScrividettaglioSTR(QStringLiteral("2"), QStringLiteral("XX001003"), QStringLiteral("breve"));
    w.Tipo_Record = QStringLiteral("E");
    w.ScrivoGenerico();
    EXPECT_EQ(righeElementi(), QStringList({QStringLiteral("2|XX001001ABCDEFGHIJKLMNOP|"),
                                            QStringLiteral("2|XX001001+QRSTUVWXYZ01234|"),
                                            QStringLiteral("2|XX001001+56789ABCD|"),
                                            QStringLiteral("2|XX001003BREVE|")}));
    w.Dealloca(false);
}

// Runs a print from start to end and then looks at what is left on disk: a trace of the B record
// and the element lines in the D trace, but no result file.
TEST_F(ElementiTest, StampaLasciaSoloLeTracce)
{
    const QString risultato = cartella.filePath(QStringLiteral("risultato.tel"));
    TCreaTelematico w(risultato, QString(), true, STAMPA);
    // Gives the D trace an earlier line, so the final comparison can tell appending from
    // overwriting.
    QFile vecchia(NomeFileTraccia(CF, QStringLiteral("D")));
    ASSERT_TRUE(vecchia.open(QIODevice::WriteOnly));
    vecchia.write("precedente\r\n");
    vecchia.close();

    w.ScrivoRecordB();
    // Positions count from 1, so CF takes 2-17, right after the record letter. It must be in the
    // buffer before ScrivoRecordHd for the B trace to open with "B" and the code.
    w.ScrivoBufferA(2, 16, CF);
    w.ScrivoRecordHd();
    w.PuliscoFileTemporaneo();
    w.Scrividettaglio(QStringLiteral("1"), QStringLiteral("D1001001"), QStringLiteral("10"), QStringLiteral("NU"), false);
    w.Scrividettaglio(QStringLiteral("2"), QStringLiteral("D1001001"), QStringLiteral("20"), QStringLiteral("NU"), false);
    // Names the record type the elements belong to; here it sends their lines to the D trace.
    w.Tipo_Record = QStringLiteral("D");
    w.ScrivoGenerico();
    EXPECT_TRUE(w.Dealloca(true));

    EXPECT_FALSE(QFile::exists(risultato)) << "print mode writes no result file";
    // QFile::size gives 0 for a missing file as well, so this holds whether FIL.TEL is empty or
    // was not created.
    EXPECT_EQ(QFile(PrgConf.Dirs.Temp + QStringLiteral("FIL.TEL")).size(), 0) << "and no record";
    const QByteArray b = leggi(NomeFileTraccia(CF, QStringLiteral("B")));
    ASSERT_EQ(b.size(), LUNGHEZZA_RECORD_TELEMATICO);
    EXPECT_EQ(b.left(17), "B" + CF.toLatin1());
    EXPECT_EQ(leggi(NomeFileTraccia(CF, QStringLiteral("D"))),
              QByteArray("precedente\r\n1|D1001001              10|\r\n2|D1001001              20|\r\n"))
        << "element lines appended unchanged";
}

// Checks the fields of the record buffer by writing them and reading them back. Positions are
// 1-based as in the record layout, while BufRec is indexed from 0, hence mid(1894) for position
// 1895.
TEST_F(ElementiTest, CampiDelRecord)
{
    TCreaTelematico w(QString(), QString(), true, STAMPA);
    EXPECT_EQ(w.BufRec.size(), LUNGHEZZA_RECORD_TELEMATICO);
    EXPECT_EQ(w.BufRec.right(3), QByteArray("A\r\n"));
    EXPECT_EQ(w.BufRec.left(1897), QByteArray(1897, ' '));

    // A field of 10 from position 1895 would reach 1904, so only six characters fit. They
    // overwrite the closing "A\r\n", which is why PulisciBuffer follows before the next checks.
    w.ScrivoBufferA(1895, 10, QStringLiteral("0123456789"));
    EXPECT_EQ(w.BufRec.mid(1894), QByteArray("012345")) << "only up to position 1900";
    w.PulisciBuffer();

    w.ScrivoBufferA(10, 5, QStringLiteral("abcdefgh"));
    w.ScrivoBufferA(20, 5, QString());
    // Twelve positions from 9: one blank, the field cut to "abcde" in 10-14, then six blanks. The
    // last of these is position 20, left blank by the empty value. Case is kept, unlike in the
    // element texts.
    EXPECT_EQ(w.LeggoAlfa(9, 12), QStringLiteral(" abcde      "));
    // Numeric fields are padded with zeros on the left, and an empty value becomes all zeros
    // instead of blanks. A value that is too long keeps its first digits: "1234567" in five places
    // gives 12345.
    w.ScrivoBufferN(30, 5, QStringLiteral("42"));
    w.ScrivoBufferN(40, 5, QString());
    w.ScrivoBufferN(50, 5, QStringLiteral("1234567"));
    EXPECT_EQ(w.LeggoAlfa(30, 5), QStringLiteral("00042"));
    EXPECT_EQ(w.LeggoAlfa(40, 5), QStringLiteral("00000"));
    EXPECT_EQ(w.LeggoAlfa(50, 5), QStringLiteral("12345"));
    EXPECT_EQ(w.LeggoNum(30, 5), 42);
    EXPECT_EQ(w.LeggoNum(60, 5), 0) << "blanks read as 0";
    // A box in the buffer has a fixed place, so an unticked one is written as 0 instead of being
    // left out as in the element lines.
    w.ScrivoBufferC(70, QStringLiteral("X"));
    w.ScrivoBufferC(71, QString());
    EXPECT_EQ(w.LeggoAlfa(70, 2), QStringLiteral("10"));

    // Windows-1252, one byte per character
    w.ScrivoBufferA(80, 3, QStringLiteral("é€’"));
    // The bytes 0x80 and 0x92 are control codes in Latin-1, so this fails if either the writing or
    // the reading uses Latin-1 instead of Windows-1252.
    EXPECT_EQ(w.BufRec.mid(79, 3), QByteArray("\xe9\x80\x92"));
    EXPECT_EQ(w.LeggoAlfa(80, 3), QStringLiteral("é€’"));
    const QByteArray prima = w.BufRec;
    EXPECT_THROW(w.ScrivoBufferA(90, 3, QStringLiteral("a\u0101b")), EEncodingError)
        << "a character outside the code page is refused, not garbled";

    // An alphanumeric field takes any text, so the error appears only on reading it as a number:
    // LeggoNum returns the leading 12 and reports the whole field in a message.
    w.ScrivoBufferA(100, 4, QStringLiteral("12A4"));
    EXPECT_EQ(w.LeggoNum(100, 4), 12) << "what could be read";
    // Fatal because back() on an empty list is undefined.
    ASSERT_FALSE(ui->shown.empty());
    EXPECT_TRUE(ui->shown.back().text.contains(QStringLiteral("Errore di decodifica telematico!!: (12A4)")));
    w.Dealloca(false);
}

TEST(CreaTelematicoTesto, Aiutanti)
{
    // A value with a comma is returned as it is, thousands dot included. A lone dot becomes a
    // comma and the final zeros go, while a whole number gains ",00"; the empty string therefore
    // gives ",00".
    const std::pair<const char*, const char*> quote[] = {
        {"12,5", "12,5"}, {"1.234,5", "1.234,5"}, {"12.50", "12,5"}, {"12", "12,00"}, {"", ",00"}};
    for (const auto& [da, a] : quote)
        EXPECT_EQ(TCreaTelematico::CheckQuota(QString::fromLatin1(da)), QString::fromLatin1(a)) << da;
    // Zeros are removed only after a decimal dot: "100.00" becomes 100, but "100" keeps its own
    // zeros.
    const std::pair<const char*, const char*> decimali[] = {
        {"12.500", "12,5"}, {"12.000", "12"}, {"100", "100"}, {"100.00", "100"}, {"0.250", "0,25"}};
    for (const auto& [da, a] : decimali)
        EXPECT_EQ(TCreaTelematico::CheckDec(QString::fromLatin1(da)), QString::fromLatin1(a)) << da;

    struct Tel {
        const char* numero;
        const char* prefisso;
        const char* resto;
    };
    // The split falls at "/" or "-". A blank does not split, so "+39 02" has no prefix and its
    // digits all go to the rest, where signs and blanks are dropped.
    const Tel telefoni[] = {{"02/1234567", "02", "1234567"}, {"0521-12 34", "0521", "1234"},
                            {"3331234567", "", "3331234567"}, {"+39 02", "", "3902"}, {"", "", ""}};
    for (const Tel& t : telefoni) {
        QString p, n;
        TCreaTelematico::Telefono(QString::fromLatin1(t.numero), p, n);
        EXPECT_EQ(p, QString::fromLatin1(t.prefisso)) << t.numero;
        EXPECT_EQ(n, QString::fromLatin1(t.resto)) << t.numero;
        // TrattaNumeroTelefono must agree with Telefono: P returns the prefix and L the rest.
        EXPECT_EQ(TCreaTelematico::TrattaNumeroTelefono(QString::fromLatin1(t.numero), QStringLiteral("P")), p);
        EXPECT_EQ(TCreaTelematico::TrattaNumeroTelefono(QString::fromLatin1(t.numero), QStringLiteral("L")), n);
    }

    // The second argument is a minimum width, so callers with a fixed field must check the length
    // themselves.
    EXPECT_EQ(TCreaTelematico::AddZeri(42, 5), QStringLiteral("00042"));
    EXPECT_EQ(TCreaTelematico::AddZeri(123456, 3), QStringLiteral("123456")) << "never cut";
    EXPECT_EQ(TCreaTelematico::TrasformoData(QStringLiteral("01/02/2025")), QStringLiteral("01022025"));
}

TEST_F(ElementiTest, SceltaDeiQuadriERigaDellaMappa)
{
    TCreaTelematico w(QString(), QString(), true, STAMPA);
    // With StringaElaborazione still empty no selection is in force and any section is processed.
    // Once it is set, a section must appear in it together with its closing "#".
    EXPECT_TRUE(w.ElaboroQuadro(QStringLiteral("SF#")));
    w.StringaElaborazione = QStringLiteral("FR#SF#");
    EXPECT_TRUE(w.ElaboroQuadro(QStringLiteral("SF#")));
    w.StringaElaborazione = QStringLiteral("FR#SG#");
    EXPECT_FALSE(w.ElaboroQuadro(QStringLiteral("SF#")));

    // Each call takes the text up to the next "|" and removes it from Riga, so the order of the
    // calls is the order of the fields. When nothing is left the result is empty.
    w.Riga = QStringLiteral("AB001001|3|NU|");
    EXPECT_EQ(w.TrattaLinea(), QStringLiteral("AB001001"));
    EXPECT_EQ(w.TrattaLinea(), QStringLiteral("3"));
    EXPECT_EQ(w.TrattaLinea(), QStringLiteral("NU"));
    EXPECT_EQ(w.TrattaLinea(), QString());
    // Without a "|" nothing is taken and Riga stays as it was, so the last field of a map line
    // needs its own closing "|" to be read.
    w.Riga = QStringLiteral("senza");
    EXPECT_EQ(w.TrattaLinea(), QString());
    EXPECT_EQ(w.Riga, QStringLiteral("senza"));
    w.Dealloca(false);
}
