// The compact row the data sets keep: every value comes back as the variant it was
// given, of the same kind, whatever its size.

#include "database/engine/ValoriRiga.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Repeats one character n times, so a case can sit exactly on either side of a length limit.
QString testoLungo(int n, QChar c)
{
    return QString(n, c);
}

// Each value read back equal to the one given and of the same kind, NULL-ness included.
void verificaUguali(const QVariant& letto, const QVariant& dato, const std::string& caso)
{
    // ASSERT_EQ leaves only this helper, not the calling test: after a mismatch here the loop in
    // the caller goes on with its next case.
    ASSERT_EQ(letto.isValid(), dato.isValid()) << caso;
    // Both variants are invalid at this point, so there is no type or content left to compare.
    if (!dato.isValid())
        return;
    // The type is compared by itself because QVariant equality converts between numeric types: an
    // int 5 equals a qlonglong 5, and line-by-line equality alone would let a changed kind
    // through.
    EXPECT_EQ(letto.typeId(), dato.typeId()) << caso;
    EXPECT_EQ(letto.isNull(), dato.isNull()) << caso;
    // Text and bytes need their own null check. A null QString equals an empty one, and in Qt 6
    // QVariant::isNull() does not look inside the value it holds, so neither the check above nor
    // plain equality tells "testo nullo" from "testo vuoto".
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

// A value and the label printed when its check fails; the label should stay unique so that a
// failure points to one case.
struct Caso {
    const char* nome;
    QVariant valore;
};

// The values shared by the tests that read back, copy and extend rows. A value added here is
// picked up by all of them, since they take their sizes from the list.
std::vector<Caso> casi()
{
    // The length is passed because the bytes begin with a zero: built from the pointer alone, the
    // array would stop there and be empty.
    QByteArray binario("\0\1\2\xff\0fine", 8);
    // Many entries come as neighbours around a size limit. 2147483648 is the first value past a
    // signed 32-bit integer, while -2147483648 still fits; 8388607 is the largest in three signed
    // bytes and -8388609 is one below the smallest; -129 is one below a signed byte. Julian day 1
    // << 24 is the first to need a fourth byte, and 255 is the largest length one byte can count.
    // Keep both sides of a pair when changing one.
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
        {"longlong -8", QVariant(qlonglong(-8))},
        {"longlong -9", QVariant(qlonglong(-9))},
        {"longlong 55", QVariant(qlonglong(55))},
        {"longlong 56", QVariant(qlonglong(56))},
        {"longlong -129", QVariant(qlonglong(-129))},
        {"longlong 8388607", QVariant(qlonglong(8388607))},
        {"longlong -8388609", QVariant(qlonglong(-8388609))},
        {"longlong minimo", QVariant(std::numeric_limits<qlonglong>::min())},
        {"uint", QVariant(uint(4000000000u))},
        {"double", QVariant(1234.56789)},
        {"double meno zero", QVariant(-0.0)},
        {"double centesimi", QVariant(-1234.56)},
        {"double mezzo", QVariant(1.5)},
        {"double non centesimi", QVariant(0.1 + 0.2)},
        {"double grande", QVariant(1e300)},
        {"double al limite dei centesimi", QVariant(19999999.99)},
        {"double infinito", QVariant(std::numeric_limits<double>::infinity())},
        {"double nan", QVariant(std::nan(""))},
        {"float", QVariant(1.5f)},
        {"data", QVariant(QDate(2024, 2, 29))},
        {"data lontana", QVariant(QDate(-4000, 1, 1))},
        {"data del giorno zero", QVariant(QDate::fromJulianDay(0))},
        {"data oltre tre byte", QVariant(QDate::fromJulianDay(1 << 24))},
        {"data non valida", QVariant(QDate())},
        {"data e ora", QVariant(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 6)))},
        {"ora", QVariant(QTime(23, 59, 58))},
        {"testo nullo", QVariant(QString())},
        {"testo vuoto", QVariant(QStringLiteral(""))},
        {"testo", QVariant(QStringLiteral("ROSSI MARIO"))},
        {"testo latino", QVariant(QStringLiteral("Perché è così"))},
        {"testo con euro", QVariant(QStringLiteral("10 \u20ac"))},
        {"testo oltre il piano base", QVariant(QStringLiteral("a\U0001F600b"))},
        {"cifre", QVariant(QStringLiteral("202501010000"))},
        {"cifre dispari con zeri", QVariant(QStringLiteral("00907"))},
        {"tre cifre", QVariant(QStringLiteral("123"))},
        {"cifre e lettere", QVariant(QStringLiteral("1234A"))},
        {"cifre di 255", QVariant(testoLungo(255, QLatin1Char('9')))},
        {"cifre di 256", QVariant(testoLungo(256, QLatin1Char('0')))},
        {"testo di 127", QVariant(testoLungo(127, QLatin1Char('z')))},
        {"testo di 128", QVariant(testoLungo(128, QLatin1Char('z')))},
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

// Reads every case twice: first as a field of one wide row, where neighbours of all sizes come
// before it, then as the only field of its row.
TEST(ValoriRiga, OgniValoreTornaComeDato)
{
    const std::vector<Caso> c = casi();
    QVector<QVariant> valori;
    for (const Caso& x : c)
        valori << x.valore;
    // Larger than 32 bits, so a row id cut to an int would show.
    const QVariant rowId(qlonglong(123456789012LL));
    const TValoriRiga riga(valori, rowId);
    // A wrong size ends the test here, before the loop reads field by field.
    ASSERT_EQ(riga.size(), int(c.size()));
    for (int i = 0; i < int(c.size()); ++i)
        verificaUguali(riga.value(i), c[size_t(i)].valore, c[size_t(i)].nome);
    verificaUguali(riga.rowId(), rowId, "row id");
    // An index just before the first field or just past the last must give an invalid variant.
    EXPECT_FALSE(riga.value(-1).isValid());
    EXPECT_FALSE(riga.value(int(c.size())).isValid());

    // each alone too: the place of a value in a small and in a large block
    for (const Caso& x : c) {
        // Uses the pointer and count constructor, and a text row id where the wide row had an
        // integer one: the row id keeps its own type too.
        const TValoriRiga sola(&x.valore, 1, QVariant(QStringLiteral("(0,7)")));
        verificaUguali(sola.value(0), x.valore, x.nome);
        verificaUguali(sola.rowId(), QVariant(QStringLiteral("(0,7)")), x.nome);
    }
}

// Copies must own what they hold, a move must leave its source empty, and assigning a row to
// itself must change nothing.
TEST(ValoriRiga, CopieIndipendentiESpostamenti)
{
    const std::vector<Caso> c = casi();
    QVector<QVariant> valori;
    for (const Caso& x : c)
        valori << x.valore;
    // Held by pointer so that it can be destroyed before its copies are read.
    auto originale = std::make_unique<TValoriRiga>(valori, QVariant(7));
    TValoriRiga copia(*originale);
    // Declared first and assigned afterwards, so that the assignment operator runs and not the
    // copy constructor.
    TValoriRiga assegnata;
    assegnata = *originale;
    // From here on, a copy still leaning on the original's memory would be reading freed storage.
    originale.reset();
    for (int i = 0; i < int(c.size()); ++i) {
        verificaUguali(copia.value(i), c[size_t(i)].valore, c[size_t(i)].nome);
        verificaUguali(assegnata.value(i), c[size_t(i)].valore, c[size_t(i)].nome);
    }
    TValoriRiga spostata(std::move(copia));
    // The moved-from row is read on purpose: the class is expected to leave it as an empty row,
    // with size 0 and no row id.
    EXPECT_EQ(copia.size(), 0);
    EXPECT_FALSE(copia.rowId().isValid());
    EXPECT_EQ(spostata.size(), int(c.size()));
    EXPECT_EQ(spostata.rowId(), QVariant(7));
    // The reference allows a self-assignment without writing the same name on both sides, which
    // some compilers warn about. An operator that released its block before copying would lose the
    // values here.
    const TValoriRiga& stessa = assegnata;
    assegnata = stessa;
    for (int i = 0; i < int(c.size()); ++i)
        verificaUguali(assegnata.value(i), c[size_t(i)].valore, c[size_t(i)].nome);
}

TEST(ValoriRiga, RidimensionareTieneValoriERowId)
{
    TValoriRiga riga(QVector<QVariant>{QStringLiteral("a"), 2, QVariant(QDate(2020, 1, 1))}, QVariant(QStringLiteral("(3,4)")));
    // Growing from 3 to 5 keeps the first three fields, adds invalid ones at the end and leaves
    // the row id alone.
    riga.resize(5);
    EXPECT_EQ(riga.size(), 5);
    EXPECT_EQ(riga.value(0), QVariant(QStringLiteral("a")));
    EXPECT_EQ(riga.value(2), QVariant(QDate(2020, 1, 1)));
    EXPECT_FALSE(riga.value(3).isValid());
    EXPECT_FALSE(riga.value(4).isValid());
    EXPECT_EQ(riga.rowId(), QVariant(QStringLiteral("(3,4)")));
    // Shrinking drops fields from the end. valori() returns the fields only, so the row id is
    // checked separately.
    riga.resize(1);
    EXPECT_EQ(riga.valori(), QVector<QVariant>{QVariant(QStringLiteral("a"))});
    EXPECT_EQ(riga.rowId(), QVariant(QStringLiteral("(3,4)")));
    // A default row has no fields and no row id, yet it can be resized like any other.
    TValoriRiga vuota;
    EXPECT_EQ(vuota.size(), 0);
    vuota.resize(2);
    EXPECT_EQ(vuota.size(), 2);
    EXPECT_FALSE(vuota.value(1).isValid());
}

// The builder's calls read back as the data sets keep each kind.
TEST(ValoriRiga, IlCostruttoreDaCelleDaIValoriDelTipo)
{
    // Testo takes UTF-8 and a length in bytes, not characters: "Così" is 4 characters but 5 bytes.
    // Both arrays are declared outside the table because the lambdas capture them by reference and
    // run later.
    const QByteArray utf8 = QStringLiteral("Perché \u20ac").toUtf8();
    const QByteArray latino = QStringLiteral("Così").toUtf8();
    struct Cella {
        const char* nome;
        // Writes exactly one field. Being a function, the same cell can be replayed alone, in a
        // wide row, and with or without a row id ahead of it.
        std::function<void(TCostruttoreRiga&)> metti;
        // What must come back, which is not always the type written: Intero gives a qlonglong even
        // for 3, and an invalid date given to Data gives an invalid variant, whereas a QDate()
        // passed as a variant in casi() stays a QDate.
        QVariant atteso;
    };
    const std::vector<Cella> celle{
        {"null", [](TCostruttoreRiga& b) { b.Nullo(); }, QVariant()},
        {"vero", [](TCostruttoreRiga& b) { b.Booleano(true); }, QVariant(true)},
        {"falso", [](TCostruttoreRiga& b) { b.Booleano(false); }, QVariant(false)},
        {"intero piccolo", [](TCostruttoreRiga& b) { b.Intero(3); }, QVariant(qlonglong(3))},
        {"intero", [](TCostruttoreRiga& b) { b.Intero(-70000); }, QVariant(qlonglong(-70000))},
        {"intero grande", [](TCostruttoreRiga& b) { b.Intero(qint64(1) << 50); }, QVariant(qlonglong(1) << 50)},
        {"reale", [](TCostruttoreRiga& b) { b.Reale(1234.5); }, QVariant(1234.5)},
        {"reale qualsiasi", [](TCostruttoreRiga& b) { b.Reale(1.0 / 3.0); }, QVariant(1.0 / 3.0)},
        {"data", [](TCostruttoreRiga& b) { b.Data(QDate(2025, 12, 31)); }, QVariant(QDate(2025, 12, 31))},
        {"data non valida", [](TCostruttoreRiga& b) { b.Data(QDate()); }, QVariant()},
        {"testo", [](TCostruttoreRiga& b) { b.Testo("ROSSI", 5); }, QVariant(QStringLiteral("ROSSI"))},
        {"cifre", [](TCostruttoreRiga& b) { b.Testo("0012345", 7); }, QVariant(QStringLiteral("0012345"))},
        {"testo vuoto", [](TCostruttoreRiga& b) { b.Testo("", 0); }, QVariant(QStringLiteral(""))},
        {"testo latino", [&](TCostruttoreRiga& b) { b.Testo(latino.constData(), latino.size()); },
         QVariant(QStringLiteral("Così"))},
        {"testo unicode", [&](TCostruttoreRiga& b) { b.Testo(utf8.constData(), utf8.size()); },
         QVariant(QStringLiteral("Perché \u20ac"))},
        {"byte", [](TCostruttoreRiga& b) { b.Byte("\0x\1", 3); }, QVariant(QByteArray("\0x\1", 3))},
        {"byte vuoti", [](TCostruttoreRiga& b) { b.Byte("", 0); }, QVariant(QByteArray(""))},
        {"variante", [](TCostruttoreRiga& b) { b.Variante(QVariant(QTime(1, 2, 3))); }, QVariant(QTime(1, 2, 3))},
    };
    // One builder serves every row of the test, so anything left over from a previous row after
    // Inizia would show in the next.
    TCostruttoreRiga b;
    TArchivioRighe archivio;
    // every cell alone, with the row id first and last; then all in one wide row
    for (const Cella& c : celle) {
        // With true, the first cell written is the row id and is not counted in the 1: 99 becomes
        // rowId() and the cell under test becomes value(0).
        b.Inizia(1, true);
        b.Intero(99);
        c.metti(b);
        const TValoriRiga r = b.Fine();
        verificaUguali(r.value(0), c.atteso, c.nome);
        verificaUguali(r.rowId(), QVariant(qlonglong(99)), c.nome);
        // Without the flag every cell is a field, and the row id is handed over when the row is
        // closed.
        b.Inizia(1);
        c.metti(b);
        const TValoriRiga a = archivio.Conserva(b, QVariant(QStringLiteral("(0,1)")));
        verificaUguali(a.value(0), c.atteso, c.nome);
        verificaUguali(a.rowId(), QVariant(QStringLiteral("(0,1)")), c.nome);
    }
    for (const bool conRowId : {false, true}) {
        // The 18 cells written 4 times make 72 fields. Since 18 is not a multiple of 16, fields
        // 16, 32, 48 and 64 fall on different cells: 16, 14, 12 and 10.
        const int giri = 4; // beyond the places of every 16th field
        b.Inizia(int(celle.size()) * giri, conRowId);
        // The row id has to be written before the fields, because the builder takes the first cell
        // for it.
        if (conRowId)
            b.Testo("(7,8)", 5);
        for (int g = 0; g < giri; ++g)
            for (const Cella& c : celle)
                c.metti(b);
        // The two passes also differ in how they close the row: one keeps it in the store with the
        // row id already written, the other makes it with Fine and passes the row id there.
        const TValoriRiga r = conRowId ? archivio.Conserva(b) : b.Fine(QVariant(qlonglong(5)));
        ASSERT_EQ(r.size(), int(celle.size()) * giri);
        for (int i = 0; i < r.size(); ++i)
            verificaUguali(r.value(i), celle[size_t(i) % celle.size()].atteso, celle[size_t(i) % celle.size()].nome);
        EXPECT_EQ(r.rowId(), conRowId ? QVariant(QStringLiteral("(7,8)")) : QVariant(qlonglong(5)));
        // Reading all fields at once must agree with reading them one by one, and the row id must
        // not slip in among them.
        const QVector<QVariant> tutti = r.valori();
        for (int i = 0; i < r.size(); ++i)
            verificaUguali(tutti[i], celle[size_t(i) % celle.size()].atteso, "valori");
    }
    // fields not given are NULL
    b.Inizia(3);
    // Only one of the three declared fields is written; the size stays 3.
    b.Intero(1);
    const TValoriRiga corta = b.Fine();
    EXPECT_EQ(corta.size(), 3);
    EXPECT_FALSE(corta.value(2).isValid());
}

// Rows kept in a store: many in few pieces; a copy outlives the store, variants included.
TEST(ValoriRiga, LArchivioTieneLeRigheEUnaCopiaSopravvive)
{
    // Held by pointer so that the store can be destroyed while a copied row is still alive.
    auto archivio = std::make_unique<TArchivioRighe>();
    TCostruttoreRiga b;
    std::vector<TValoriRiga> righe;
    for (int i = 0; i < 50000; ++i) {
        // Each row is the row id and three fields, written in that order. The last field is a date
        // and time variant in every 1000th row, otherwise a text whose length runs from 0 to 299.
        b.Inizia(3, true);
        b.Intero(i);
        b.Testo(QStringLiteral("RIGA %1").arg(i));
        b.Reale(i * 0.25);
        if (i % 1000 == 0)
            b.Variante(QVariant(QDateTime(QDate(2025, 1, 1), QTime(1, 0))));
        else
            b.Testo(std::string(size_t(i % 300), 'k').c_str(), i % 300);
        righe.push_back(archivio->Conserva(b));
    }
    // The limit is 200 a row, 10,000,000 in total. The last text alone averages about 149
    // characters and "RIGA n" takes up to 10, so little is left for anything else a row needs.
    EXPECT_LT(archivio->Occupati(), size_t(50000) * 200);
    // Rows 0 and 1000 hold the variant, 1 and 999 are their plain neighbours, and 49999 is the
    // last one stored.
    for (int i : {0, 1, 999, 1000, 49999}) {
        EXPECT_EQ(righe[size_t(i)].rowId(), QVariant(qlonglong(i)));
        EXPECT_EQ(righe[size_t(i)].value(0), QVariant(QStringLiteral("RIGA %1").arg(i)));
        EXPECT_EQ(righe[size_t(i)].value(1), QVariant(i * 0.25));
    }
    // Row 1000 is chosen because its last field is a variant, the kind of value that a copy of the
    // bytes alone might not keep alive.
    const TValoriRiga copia = righe[1000];
    // Rows and store are both gone before the copy is read, so it can depend on neither.
    righe.clear();
    archivio.reset();
    EXPECT_EQ(copia.value(0), QVariant(QStringLiteral("RIGA 1000")));
    EXPECT_EQ(copia.value(2), QVariant(QDateTime(QDate(2025, 1, 1), QTime(1, 0))));
}

// sulPosto is the expected return value. When it is false the row must be exactly as before,
// leaving the caller free to replace the value some other way.
TEST(ValoriRiga, SostituzioneSulPostoSoloQuandoIByteCiStanno)
{
    struct Sostituzione {
        const char* nome;
        int campo;
        QVariant nuovo;
        bool sulPosto;
    };
    const QVariant elenco(QVariantList{1});
    // The fields are 0 "ROSSI", 1 false, 2 the int 7 and 3 a list. "BIANC" has the 5 characters of
    // "ROSSI" and fits, "ROSSINI" has 7 and does not. A qlonglong 5 is refused over an int
    // although the number is small. Field 4 is past the end and must simply be refused. Inside
    // this test the array hides the function casi().
    const Sostituzione casi[] = {
        {"flag per flag", 1, QVariant(true), true},
        {"null per flag", 1, QVariant(), true},
        {"int per int", 2, QVariant(-9), true},
        {"longlong piccolo per int", 2, QVariant(qlonglong(5)), false},
        {"longlong di otto byte per int", 2, QVariant(qlonglong(1) << 40), false},
        {"testo piu' lungo", 0, QVariant(QStringLiteral("ROSSINI")), false},
        {"testo della stessa lunghezza", 0, QVariant(QStringLiteral("BIANC")), true},
        {"una variante a se' al posto di un flag", 1, elenco, false},
        {"al posto di una variante a se'", 3, QVariant(false), false},
        {"fuori dalla riga", 4, QVariant(false), false},
    };
    for (const Sostituzione& c : casi) {
        // The row is built afresh for each case, so one replacement cannot affect the next.
        const QVector<QVariant> prima{QStringLiteral("ROSSI"), false, 7, elenco};
        TValoriRiga riga(prima, QVariant(qlonglong(99)));
        EXPECT_EQ(riga.sostituisciSulPosto(c.campo, c.nuovo), c.sulPosto) << c.nome;
        QVector<QVariant> attesi = prima;
        // The expected values change only on success, which also keeps index 4 from being used on
        // a list of four.
        if (c.sulPosto)
            attesi[c.campo] = c.nuovo;
        for (int i = 0; i < prima.size(); ++i)
            verificaUguali(riga.value(i), attesi[i], c.nome);
        EXPECT_EQ(riga.rowId(), QVariant(qlonglong(99))) << c.nome;
        // a copy made afterwards owns its values as before
        const TValoriRiga copia(riga);
        // Field 3 is the list in every case, since the one attempt to replace it is refused.
        verificaUguali(copia.value(3), elenco, c.nome);
    }
}

TEST(ValoriRiga, UnCampoAggiuntoInFondoTieneGliAltriEIlRowId)
{
    const QVariant elenco(QVariantList{2, QStringLiteral("b")});
    // A flag, a NULL, a text longer than one byte can count and a list: each is appended after
    // every value of casi(), so the existing fields are kept whatever their size or the
    // newcomer's.
    const QVariant aggiunti[] = {QVariant(true), QVariant(), QVariant(testoLungo(300, QLatin1Char('z'))), elenco};
    for (const Caso& x : casi()) {
        for (const QVariant& nuovo : aggiunti) {
            const QVector<QVariant> prima{x.valore, QStringLiteral("ROSSI")};
            auto riga = std::make_unique<TValoriRiga>(prima, QVariant(QStringLiteral("(0,7)")));
            riga->aggiungi(nuovo);
            // Copied after the append, so the copy must take over the extended row, the new field
            // included.
            TValoriRiga copia(*riga);
            riga.reset(); // the copy owns its values
            ASSERT_EQ(copia.size(), 3) << x.nome;
            verificaUguali(copia.value(0), x.valore, x.nome);
            verificaUguali(copia.value(1), prima[1], x.nome);
            verificaUguali(copia.value(2), nuovo, x.nome);
            verificaUguali(copia.rowId(), QVariant(QStringLiteral("(0,7)")), x.nome);
        }
    }
    // Appending to a default row gives a single field and does not invent a row id.
    TValoriRiga vuota;
    vuota.aggiungi(7);
    EXPECT_EQ(vuota.valori(), QVector<QVariant>{QVariant(7)});
    EXPECT_FALSE(vuota.rowId().isValid());
}
