// The in-memory table: cursor, filters, locate, editing; values as the program shows them.

#include "database/engine/DBError.h"
#include "database/engine/DataSetModel.h"
#include "database/engine/VirtualTable.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

// codice, cognome, importo, data: five rows
void riempi(TVirtualTable& t)
{
    t.AddField(QStringLiteral("codice"), ftString, 16);
    t.AddField(QStringLiteral("cognome"), ftString, 40);
    t.AddField(QStringLiteral("importo"), ftFMTBcd, 5, 15);
    t.AddField(QStringLiteral("data"), ftDate);
    t.Open();
    // The rows are picked for the edge cases of the tests: Rossi and rossini share a beginning
    // only when case is ignored, A2 has a zero amount, B1 a negative amount and no date, and B2 a
    // quote in the name. Changing a value here changes the expected lists further down.
    const struct {
        const char* codice;
        const char* cognome;
        double importo;
        QDate data;
    } righe[] = {
        {"A1", "Rossi", 10.5, QDate(2024, 1, 31)},  {"A2", "rossini", 0, QDate(2024, 2, 1)},
        {"B1", "Bianchi", -3.25, QDate()},          {"B2", "D'Amico", 1234567.89, QDate(2023, 12, 1)},
        {"C1", "Verdi", 100, QDate(2024, 6, 30)},
    };
    for (const auto& r : righe) {
        t.Append();
        t.FieldByName(QStringLiteral("codice")).SetAsString(QString::fromLatin1(r.codice));
        t.FieldByName(QStringLiteral("cognome")).SetAsString(QString::fromLatin1(r.cognome));
        t.FieldByName(QStringLiteral("importo")).SetAsFloat(r.importo);
        // The invalid QDate() of B1 is stored as NULL, which the date tests and the "is null"
        // filter rely on.
        t.FieldByName(QStringLiteral("data")).SetAsDate(r.data);
        t.Post();
    }
}

// Collects the codes of the rows the current filter lets through, in table order. It moves the
// cursor and leaves it on the last visible row, so a test that needs a position must set it again
// afterwards.
QStringList codici(TDataSet& t)
{
    QStringList out;
    for (t.First(); !t.Eof(); t.Next())
        out << t.FieldByName(QStringLiteral("codice")).AsString();
    return out;
}

} // namespace

TEST(VirtualTable, CursoreNeiDueSensi)
{
    TVirtualTable t;
    riempi(t);
    EXPECT_EQ(t.RecordCount(), 5);
    t.First();
    EXPECT_TRUE(t.Bof());
    EXPECT_FALSE(t.Eof());
    EXPECT_EQ(t.RecNo(), 1);
    // Prior on the first row cannot move: the number stays 1 and Bof stays true.
    t.Prior();
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(t.RecNo(), 1);
    t.Last();
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.FieldByName(QStringLiteral("codice")).AsString(), QStringLiteral("C1"));
    // Next past the end leaves the cursor on row 5, so the fields can still be read while Eof is
    // true.
    t.Next();
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.RecNo(), 5);
    QStringList indietro;
    // Bof must turn true only when a Prior finds no row to go to, not on arriving at the first
    // one; otherwise this loop would stop before adding A1.
    for (t.Last(); !t.Bof(); t.Prior())
        indietro << t.FieldByName(QStringLiteral("codice")).AsString();
    EXPECT_EQ(indietro, (QStringList{QStringLiteral("C1"), QStringLiteral("B2"), QStringLiteral("B1"), QStringLiteral("A2"),
                                     QStringLiteral("A1")}));
    t.SetRecNo(3);
    const TBookmark segno = t.GetBookmark();
    // MoveBy returns the rows really crossed: from row 3 of 5 a move of 10 stops after 2. The
    // bookmark then brings the cursor back to B1.
    EXPECT_EQ(t.MoveBy(10), 2);
    EXPECT_TRUE(t.GotoBookmark(segno));
    EXPECT_EQ(t.FieldByName(QStringLiteral("codice")).AsString(), QStringLiteral("B1"));
}

TEST(VirtualTable, TestiNumeriEDate)
{
    TVirtualTable t;
    riempi(t);
    ASSERT_TRUE(t.Locate(QStringLiteral("codice"), QStringLiteral("B2")));
    // As text an amount takes a decimal comma and no thousands separator, while AsInteger rounds
    // instead of cutting: 1234567.89 gives 1234568.
    EXPECT_EQ(t.FieldByName(QStringLiteral("importo")).AsString(), QStringLiteral("1234567,89"));
    EXPECT_EQ(t.FieldByName(QStringLiteral("data")).AsString(), QStringLiteral("01/12/2023"));
    EXPECT_EQ(t.FieldByName(QStringLiteral("importo")).AsInteger(), 1234568);
    ASSERT_TRUE(t.Locate(QStringLiteral("codice"), QStringLiteral("B1")));
    EXPECT_EQ(t.FieldByName(QStringLiteral("importo")).AsString(), QStringLiteral("-3,25"));
    EXPECT_TRUE(t.FieldByName(QStringLiteral("data")).IsNull());
    EXPECT_EQ(t.FieldByName(QStringLiteral("data")).AsString(), QString());
    t.Edit();
    // On the way in the dot is read as a thousands separator, so "1.234,5" becomes 1234.5.
    t.FieldByName(QStringLiteral("importo")).SetAsString(QStringLiteral("1.234,5"));
    t.FieldByName(QStringLiteral("data")).SetAsString(QStringLiteral("29/02/2024"));
    // 2024 is a leap year, so 29 February was accepted and 31 February is refused. A refused text
    // leaves the field as it was, and the row can still be posted with 29/02/2024 and 1234.5.
    EXPECT_THROW(t.FieldByName(QStringLiteral("data")).SetAsString(QStringLiteral("31/02/2024")), EDatabaseError);
    EXPECT_THROW(t.FieldByName(QStringLiteral("importo")).SetAsString(QStringLiteral("dodici")), EDatabaseError);
    t.FieldByName(QStringLiteral("cognome")).SetAsString(QString());
    t.Post();
    EXPECT_DOUBLE_EQ(t.FieldByName(QStringLiteral("importo")).AsFloat(), 1234.5);
    EXPECT_EQ(t.FieldByName(QStringLiteral("data")).AsDate(), QDate(2024, 2, 29));
    EXPECT_FALSE(t.FieldByName(QStringLiteral("cognome")).IsNull()) << "an empty text is not NULL";
    t.Edit();
    // An empty text means NULL for a number, unlike the text column above, where it stays an empty
    // text.
    t.FieldByName(QStringLiteral("importo")).SetAsString(QString());
    t.Post();
    EXPECT_TRUE(t.FieldByName(QStringLiteral("importo")).IsNull());
}

TEST(VirtualTable, LocateSuPiuCampiIgnorandoLeMaiuscole)
{
    TVirtualTable t;
    riempi(t);
    // Starting from the last row shows that Locate searches the whole table and not just the rows
    // after the cursor, since A2 lies before C1.
    t.Last();
    // The names split at the semicolon are paired by position with the values of the list, and
    // both must match: rossini and 0 give A2.
    EXPECT_TRUE(t.Locate(QStringLiteral("cognome;importo"), QVariantList{QStringLiteral("ROSSINI"), 0}, loCaseInsensitive));
    EXPECT_EQ(t.FieldByName(QStringLiteral("codice")).AsString(), QStringLiteral("A2"));
    EXPECT_FALSE(t.Locate(QStringLiteral("cognome"), QStringLiteral("ROSSINI")));
    EXPECT_EQ(t.FieldByName(QStringLiteral("codice")).AsString(), QStringLiteral("A2")) << "a failed locate stays put";
    // Both A1 and A2 begin with "ross" when case is ignored; the first in table order wins.
    EXPECT_TRUE(t.Locate(QStringLiteral("cognome"), QStringLiteral("ross"), loCaseInsensitive | loPartialKey));
    EXPECT_EQ(t.FieldByName(QStringLiteral("codice")).AsString(), QStringLiteral("A1"));
    // A text sought in a number or date column is converted as the program writes it, so "10,5"
    // finds 10.5 and "30/06/2024" finds the date.
    EXPECT_TRUE(t.Locate(QStringLiteral("importo"), QStringLiteral("10,5")));
    EXPECT_EQ(t.FieldByName(QStringLiteral("codice")).AsString(), QStringLiteral("A1"));
    EXPECT_TRUE(t.Locate(QStringLiteral("data"), QStringLiteral("30/06/2024")));
    EXPECT_EQ(t.FieldByName(QStringLiteral("codice")).AsString(), QStringLiteral("C1"));
    // A null QVariant looks for a NULL, which only B1 has in this column.
    EXPECT_TRUE(t.Locate(QStringLiteral("data"), QVariant()));
    EXPECT_EQ(t.FieldByName(QStringLiteral("codice")).AsString(), QStringLiteral("B1"));
    // An unknown column is an error, not a search without result.
    EXPECT_THROW(t.Locate(QStringLiteral("manca"), 1), EDatabaseError);
}

// The texts a key is hashed by answer as Locate does, value by value.
TEST(VirtualTable, LeChiaviDelLocateRispondonoComeIlLocate)
{
    // The text cases fix the limits of ignoring case: È and è are equal, but ß is not SS, so keys
    // made with QString::toUpper, which turns ß into SS, would find too much. A NULL row is found
    // by both an empty text and a NULL, while an empty row is not found by a NULL. Leading spaces
    // count.
    const struct {
        TFieldType tipo;
        QVariant valore; // the row's
        // For numbers, 42.0000000001 must still find 42 while 42.5 must not, and -0.0 must find 0.
        // A key built from the plain digits of the double would tell these equal values apart.
        QVariant cercato;
        TLocateOptions opzioni;
        // The one answer that both Locate and the comparison of keys have to give.
        bool trovato;
    } casi[] = {
        {ftString, QStringLiteral("Rossi"), QStringLiteral("ROSSI"), loCaseInsensitive, true},
        {ftString, QStringLiteral("Rossi"), QStringLiteral("ROSSI"), 0, false},
        {ftString, QStringLiteral("Straße"), QStringLiteral("STRASSE"), loCaseInsensitive, false},
        {ftString, QStringLiteral("Èlite"), QStringLiteral("èLITE"), loCaseInsensitive, true},
        {ftString, QVariant(), QStringLiteral(""), loCaseInsensitive, true},
        {ftString, QVariant(), QVariant(), loCaseInsensitive, true},
        {ftString, QStringLiteral(""), QVariant(), loCaseInsensitive, false},
        {ftString, QStringLiteral(" A"), QStringLiteral("A"), loCaseInsensitive, false},
        {ftFMTBcd, 42, QStringLiteral("42"), loCaseInsensitive, true},
        {ftFMTBcd, 42, 42.0000000001, 0, true},
        {ftFMTBcd, 42, 42.5, 0, false},
        {ftFMTBcd, 0, -0.0, 0, true},
        {ftFMTBcd, 42, QStringLiteral("abc"), 0, false},
        {ftFMTBcd, 42, QVariant(), 0, false},
        {ftFMTBcd, QVariant(), QVariant(), 0, true},
        {ftInteger, 7, QStringLiteral("7"), 0, true},
        {ftDate, QDate(2024, 6, 30), QStringLiteral("30/06/2024"), 0, true},
        {ftDate, QDate(2024, 6, 30), QDate(2024, 6, 30), 0, true},
        {ftDate, QDate(2024, 6, 30), QStringLiteral("01/07/2024"), 0, false},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.valore.toString().toStdString() + " / " + c.cercato.toString().toStdString());
        TVirtualTable t;
        t.AddField(QStringLiteral("campo"), c.tipo, c.tipo == ftString ? 20 : 15, c.tipo == ftFMTBcd ? 5 : 0);
        t.Open();
        t.Append();
        t.FieldByName(QStringLiteral("campo")).SetValue(c.valore);
        t.Post();
        const TField& campo = t.FieldByName(QStringLiteral("campo"));
        EXPECT_EQ(t.Locate(QStringLiteral("campo"), c.cercato, c.opzioni), c.trovato);
        // The sought value gives at most one key, and having none counts as not found, so it is
        // tested before being dereferenced. The row's value gives a set of keys, because one value
        // can answer to more than one search, as NULL does to "" and to NULL.
        const auto chiave = TDataSet::ChiaveCercataLocate(c.cercato, campo.Def(), c.opzioni);
        EXPECT_EQ(chiave && TDataSet::ChiaviValoreLocate(campo.Value(), campo.Def(), c.opzioni).contains(*chiave), c.trovato);
    }
}

// Names looked up once serve every data set of the same columns; a data set opened again
// with its columns in another order, or another one made where the first was, has its
// names looked up afresh.
TEST(VirtualTable, CampiPerNomeSeguonoLeColonne)
{
    // Rebuilds the columns and adds one row, pairing values with columns by position. The table
    // must be closed on entry, since columns cannot be added to an open one. After the Post the
    // cursor is on the new row, which the checks then read.
    auto apri = [](TVirtualTable& t, const QStringList& colonne, const QStringList& valori) {
        t.ClearFields();
        for (const QString& c : colonne)
            t.AddField(c, ftString, 20);
        t.Open();
        t.Append();
        for (qsizetype i = 0; i < colonne.size(); ++i)
            t.Fields(int(i)).SetAsString(valori[i]);
        t.Post();
    };
    const QString codice = QStringLiteral("codice"), cognome = QStringLiteral("cognome"), nome = QStringLiteral("nome");
    // One object serves the three tables on purpose, so that what it remembers of one could
    // wrongly be used for another.
    TCampiPerNome campi;
    TVirtualTable a;
    apri(a, {codice, cognome}, {QStringLiteral("A1"), QStringLiteral("ROSSI")});
    ASSERT_NE(campi.Campo(a, cognome), nullptr);
    EXPECT_EQ(campi.Campo(a, cognome)->AsString(), QStringLiteral("ROSSI"));
    EXPECT_EQ(campi.Campo(a, QStringLiteral("COGNOME")), &a.Fields(1)) << "without regard to case, as FindField";
    EXPECT_EQ(campi.Campo(a, nome), nullptr);

    // Column positions may be shared between a and b, but the field returned must belong to the
    // table passed in; hence the comparison of addresses.
    TVirtualTable b;
    apri(b, {codice, cognome}, {QStringLiteral("B1"), QStringLiteral("BIANCHI")});
    EXPECT_EQ(campi.Campo(b, cognome), &b.Fields(1)) << "the same columns: the other data set's own field";

    a.Close();
    // cognome moves from position 1 to position 0. A remembered position would now return the
    // field of codice, "A2", instead of "VERDI".
    apri(a, {cognome, codice, nome}, {QStringLiteral("VERDI"), QStringLiteral("A2"), QStringLiteral("LUIGI")});
    ASSERT_NE(campi.Campo(a, cognome), nullptr);
    EXPECT_EQ(campi.Campo(a, cognome)->AsString(), QStringLiteral("VERDI")) << "opened again with other columns";
    EXPECT_EQ(campi.Campo(a, codice)->AsString(), QStringLiteral("A2"));
    ASSERT_NE(campi.Campo(a, nome), nullptr);
    EXPECT_EQ(campi.Campo(a, nome)->AsString(), QStringLiteral("LUIGI"));
    EXPECT_EQ(campi.Campo(b, nome), nullptr) << "back to the first columns";

    // a data set made where another was, with other columns
    std::optional<TVirtualTable> c;
    c.emplace();
    apri(*c, {codice, nome, cognome}, {QStringLiteral("C1"), QStringLiteral("ANNA"), QStringLiteral("NERI")});
    EXPECT_EQ(campi.Campo(*c, cognome)->AsString(), QStringLiteral("NERI"));
    const TDataSet* prima = &*c;
    c.reset();
    c.emplace();
    ASSERT_EQ(&*c, prima);
    // cognome was at position 2 of three columns and is now at 0 of two, so a stale position would
    // fall past the end.
    apri(*c, {cognome, nome}, {QStringLiteral("GIALLI"), QStringLiteral("ADA")});
    ASSERT_NE(campi.Campo(*c, cognome), nullptr);
    EXPECT_EQ(campi.Campo(*c, cognome)->AsString(), QStringLiteral("GIALLI"));
    EXPECT_EQ(campi.Campo(*c, codice), nullptr);
}

TEST(VirtualTable, Filtri)
{
    TVirtualTable t;
    riempi(t);
    // With "=" a trailing asterisk matches a beginning, unless foNoPartialCompare makes it an
    // ordinary character. In "like" the underscore stands for exactly one character, so '_1' takes
    // A1, B1 and C1. A quote inside a text is doubled.
    const struct {
        const char* filtro;
        TFilterOptions opzioni;
        const char* attesi;
    } casi[] = {
        {"cognome like 'ROSS%'", foCaseInsensitive, "A1,A2"},
        {"cognome like 'ROSS%'", 0, ""},
        {"cognome = 'ross*'", foCaseInsensitive, "A1,A2"},
        {"cognome = 'ross*'", foCaseInsensitive | foNoPartialCompare, ""},
        {"importo > 0 and importo < 1000", 0, "A1,C1"},
        {"importo >= 0 or codice = 'B1'", 0, "A1,A2,B1,B2,C1"},
        {"not (codice in ('A1', 'B2'))", 0, "A2,B1,C1"},
        {"data is null", 0, "B1"},
        {"data is not null and data < '01/02/2024'", 0, "A1,B2"},
        {"cognome = 'D''Amico'", 0, "B2"},
        {"[codice] like '_1'", 0, "A1,B1,C1"},
    };
    for (const auto& c : casi) {
        // From the second case on, the filter changes while Filtered is already true, so the view
        // must follow a new filter without being switched off and on.
        t.SetFilterOptions(c.opzioni);
        t.SetFilter(QString::fromLatin1(c.filtro));
        t.SetFiltered(true);
        const QString attesi = QString::fromLatin1(c.attesi);
        // Splitting an empty text would give a list with one empty item, so the case without rows
        // is handled apart.
        EXPECT_EQ(codici(t), attesi.isEmpty() ? QStringList() : attesi.split(QLatin1Char(','))) << c.filtro;
        EXPECT_EQ(t.RecordCount(), attesi.isEmpty() ? 0 : int(attesi.split(QLatin1Char(',')).size())) << c.filtro;
    }
    t.SetFiltered(false);
    EXPECT_EQ(t.RecordCount(), 5);
    // The expression is checked when it is set: an unknown column or a missing operand throws even
    // with filtering off.
    EXPECT_THROW(t.SetFilter(QStringLiteral("manca = 1")), EDatabaseError);
    EXPECT_THROW(t.SetFilter(QStringLiteral("codice = ")), EDatabaseError);

    // a callback filter
    t.SetFilter(QString());
    // The callback passes A2 with 0 and B1 with -3.25. Raising the first of them to 5 below leaves
    // only B1 in view.
    t.OnFilterRecord = [](TDataSet& ds) { return ds.FieldByName(QStringLiteral("importo")).AsFloat() < 1; };
    t.SetFiltered(true);
    EXPECT_EQ(codici(t), (QStringList{QStringLiteral("A2"), QStringLiteral("B1")}));
    // a posted row that leaves the filter leaves the view
    t.First();
    t.Edit();
    t.FieldByName(QStringLiteral("importo")).SetAsFloat(5);
    t.Post();
    EXPECT_EQ(codici(t), QStringList{QStringLiteral("B1")});
}

TEST(VirtualTable, ModificaAggiuntaCancellazione)
{
    TVirtualTable t;
    riempi(t);
    int nuovi = 0;
    // Runs when a row is begun, before the caller fills it in, so it can set starting values that
    // the caller may still replace.
    t.OnNewRecord = [&](TDataSet& ds) {
        ++nuovi;
        ds.FieldByName(QStringLiteral("importo")).SetAsFloat(0);
        ds.FieldByName(QStringLiteral("cognome")).SetAsString(QString());
    };
    t.SetRecNo(2);
    // Insert places the row before the current one: from row 2, A1b ends up between A1 and A2.
    t.Insert();
    EXPECT_EQ(t.State(), dsInsert);
    t.FieldByName(QStringLiteral("codice")).SetAsString(QStringLiteral("A1b"));
    t.Post();
    EXPECT_EQ(nuovi, 1);
    EXPECT_EQ(codici(t), (QStringList{QStringLiteral("A1"), QStringLiteral("A1b"), QStringLiteral("A2"), QStringLiteral("B1"),
                                      QStringLiteral("B2"), QStringLiteral("C1")}));
    t.Append();
    t.FieldByName(QStringLiteral("codice")).SetAsString(QStringLiteral("X"));
    // Cancelling an appended row removes it altogether, so the count stays at 6.
    t.Cancel();
    EXPECT_EQ(t.RecordCount(), 6);
    // moving on posts the row being edited
    t.First();
    t.Edit();
    t.FieldByName(QStringLiteral("cognome")).SetAsString(QStringLiteral("Rossi Bis"));
    t.Next();
    EXPECT_EQ(t.State(), dsBrowse);
    t.First();
    EXPECT_EQ(t.FieldByName(QStringLiteral("cognome")).AsString(), QStringLiteral("Rossi Bis"));
    // After a Delete the cursor goes to the row that followed, A1b; when the last row is deleted,
    // as below, it steps back to B2. Two deletions bring 6 rows down to 4.
    t.Delete();
    EXPECT_EQ(t.FieldByName(QStringLiteral("codice")).AsString(), QStringLiteral("A1b"));
    t.Last();
    t.Delete();
    EXPECT_EQ(t.FieldByName(QStringLiteral("codice")).AsString(), QStringLiteral("B2"));
    EXPECT_EQ(t.RecordCount(), 4);
    EXPECT_THROW(t.FieldByName(QStringLiteral("codice")).SetAsString(QStringLiteral("no")), EDatabaseError)
        << "a field is assigned only in edit";
    t.FieldByName(QStringLiteral("codice")).SetReadOnly(true);
    // Being in edit is not enough: a read-only field still refuses the value.
    t.Edit();
    EXPECT_THROW(t.FieldByName(QStringLiteral("codice")).SetAsString(QStringLiteral("no")), EDatabaseError);
    t.Cancel();
    t.EmptyTable();
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_TRUE(t.Eof() && t.Bof());
    EXPECT_THROW(t.Delete(), EDatabaseError);
    // Edit on an empty table appends
    t.Edit();
    EXPECT_EQ(t.State(), dsInsert);
    t.Cancel();
}

TEST(VirtualTable, RigheConservateAllaChiusuraECampoAggiunto)
{
    TVirtualTable t;
    riempi(t);
    // Closing keeps the rows, and only a closed table accepts a new column. The rows already
    // present get NULL in it.
    t.Close();
    t.AddField(QStringLiteral("nuovo"), ftInteger);
    t.Open();
    EXPECT_EQ(t.RecordCount(), 5);
    EXPECT_EQ(t.FieldCount(), 5);
    EXPECT_TRUE(t.FieldByName(QStringLiteral("nuovo")).IsNull());
    EXPECT_THROW(t.AddField(QStringLiteral("altro"), ftInteger), EDatabaseError);

    TVirtualTable copia;
    t.SetFilter(QStringLiteral("codice like 'B%'"));
    t.SetFiltered(true);
    // Assign copies only the rows that pass the source's filter, here B1 and B2, together with the
    // column types. The copy is left open on its first row, Bianchi.
    copia.Assign(t);
    EXPECT_EQ(copia.RecordCount(), 2);
    EXPECT_EQ(copia.FieldByName(QStringLiteral("cognome")).AsString(), QStringLiteral("Bianchi"));
    EXPECT_EQ(copia.FieldByName(QStringLiteral("importo")).DataType(), ftFMTBcd);
}

// The rows in view are not numbered as in the whole table: A1, A2, B2 and C1 are rows 1, 2, 4 and
// 5. Once A2 goes, the remaining ones are 1, 3 and 4, so a view not brought up to date would show
// or delete the wrong rows.
TEST(VirtualTable, CancellareSottoUnFiltroLasciaLaVistaAllineata)
{
    TVirtualTable t;
    riempi(t);
    t.SetFilter(QStringLiteral("importo >= 0"));
    t.SetFiltered(true);
    ASSERT_EQ(codici(t), (QStringList{"A1", "A2", "B2", "C1"}));
    t.First();
    t.Next();
    t.Delete(); // A2: the next visible row takes its place
    EXPECT_EQ(t.FieldByName(QStringLiteral("codice")).AsString(), QStringLiteral("B2"));
    EXPECT_EQ(t.FieldByName(QStringLiteral("importo")).AsFloat(), 1234567.89);
    t.Last();
    t.Delete(); // C1: the cursor stays on the last row
    EXPECT_EQ(t.FieldByName(QStringLiteral("codice")).AsString(), QStringLiteral("B2"));
    EXPECT_EQ(codici(t), (QStringList{"A1", "B2"}));
    // B1 was hidden during both deletions and must come back untouched.
    t.SetFiltered(false);
    EXPECT_EQ(codici(t), (QStringList{"A1", "B1", "B2"}));
    // emptied from the end, as the procedural API does
    while (t.RecordCount() > 0) {
        t.Last();
        t.Delete();
    }
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_TRUE(t.Eof());
}

TEST(VirtualTable, CampoAggiuntoConUnValoreEColonnaAssegnataATutteLeRighe)
{
    struct Caso {
        const char* nome;
        bool conFiltro;  // importo >= 0: B1 not visible
        bool conHook;    // BeforePost set: each row is posted
    };
    for (const Caso& c : {Caso{"semplice", false, false}, Caso{"filtro", true, false}, Caso{"hook", false, true},
                          Caso{"filtro e hook", true, true}}) {
        TVirtualTable t;
        riempi(t);
        t.Close();
        // The value is converted to the type of the column and given to the rows already stored,
        // so "si" reads as true in all five.
        t.AggiungiCampo(QStringLiteral("scelto"), ftBoolean, QStringLiteral("si"));
        // A value that cannot be converted refuses the whole column, and so does a name already
        // taken. The count of 5 below is the four original columns plus scelto.
        EXPECT_THROW(t.AggiungiCampo(QStringLiteral("numero"), ftInteger, QStringLiteral("dodici")), EDatabaseError)
            << c.nome;
        EXPECT_THROW(t.AggiungiCampo(QStringLiteral("scelto"), ftBoolean, false), EDatabaseError) << c.nome;
        t.Open();
        ASSERT_EQ(t.FieldCount(), 5) << c.nome << ": a field refused is not kept";
        for (t.First(); !t.Eof(); t.Next())
            EXPECT_TRUE(t.FieldByName(QStringLiteral("scelto")).AsBoolean()) << c.nome;
        if (c.conFiltro) {
            t.SetFilter(QStringLiteral("importo >= 0"));
            t.SetFiltered(true);
        }
        int posti = 0;
        if (c.conHook)
            t.BeforePost = [&](TDataSet&) { ++posti; };
        // The model is attached before the assignment so that its signals show how the change is
        // announced to a grid.
        TDataSetModel modello(&t);
        int letture = 0;
        int righeCambiate = 0;
        QObject::connect(&modello, &QAbstractItemModel::modelReset, [&] { ++letture; });
        QObject::connect(&modello, &QAbstractItemModel::dataChanged, [&] { ++righeCambiate; });
        ASSERT_TRUE(t.Locate(QStringLiteral("codice"), QStringLiteral("B2")));
        // The column name is matched without regard to case. The cursor was put on B2 first
        // because it has to be there again afterwards.
        t.AssegnaColonna(QStringLiteral("SCELTO"), false);
        EXPECT_EQ(t.FieldByName(QStringLiteral("codice")).AsString(), QStringLiteral("B2")) << c.nome;
        // One reset for the whole column, whatever the number of rows, and no dataChanged row by
        // row.
        EXPECT_EQ(letture, 1) << c.nome;
        EXPECT_EQ(righeCambiate, 0) << c.nome;
        // With the hook set, BeforePost runs once for each visible row: 5 without the filter, 4
        // with it.
        EXPECT_EQ(posti, c.conHook ? t.RecordCount() : 0) << c.nome;
        t.SetFiltered(false);
        QStringList scelti;
        for (t.First(); !t.Eof(); t.Next())
            if (t.FieldByName(QStringLiteral("scelto")).AsBoolean())
                scelti << t.FieldByName(QStringLiteral("codice")).AsString();
        // Under the filter B1 was out of view, so it alone keeps the initial true.
        EXPECT_EQ(scelti, c.conFiltro ? QStringList{"B1"} : QStringList()) << c.nome << ": only the visible rows";
        EXPECT_EQ(t.FieldByName(QStringLiteral("cognome")).AsString(), QStringLiteral("Verdi")) << c.nome;
    }

    // a row leaving the filter it no longer meets, as after a Post
    TVirtualTable t;
    riempi(t);
    t.Close();
    t.AggiungiCampo(QStringLiteral("scelto"), ftBoolean, false);
    t.Open();
    t.OnFilterRecord = [](TDataSet& ds) { return !ds.FieldByName(QStringLiteral("scelto")).AsBoolean(); };
    t.SetFiltered(true);
    // Here the assignment itself makes each row fail the filter. The rows must all be reached even
    // so, without skipping those that follow one that has just left the view.
    t.AssegnaColonna(QStringLiteral("scelto"), true);
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_TRUE(t.Eof() && t.Bof());
    t.SetFiltered(false);
    EXPECT_EQ(t.RecordCount(), 5);

    // refused as the edit of a row would be, and nothing changed
    t.FieldByName(QStringLiteral("scelto")).SetReadOnly(true);
    EXPECT_THROW(t.AssegnaColonna(QStringLiteral("scelto"), false), EDatabaseError);
    t.FieldByName(QStringLiteral("scelto")).SetReadOnly(false);
    t.SetReadOnly(true);
    EXPECT_THROW(t.AssegnaColonna(QStringLiteral("scelto"), false), EDatabaseError);
    t.SetReadOnly(false);
    EXPECT_THROW(t.AssegnaColonna(QStringLiteral("manca"), false), EDatabaseError);
    EXPECT_THROW(t.AssegnaColonna(QStringLiteral("importo"), QStringLiteral("dodici")), EDatabaseError);
    // The refused calls tried to write false; finding true in every row shows that none was
    // changed halfway.
    for (t.First(); !t.Eof(); t.Next())
        EXPECT_TRUE(t.FieldByName(QStringLiteral("scelto")).AsBoolean());
    // a row being edited is posted first
    t.First();
    t.Edit();
    t.FieldByName(QStringLiteral("cognome")).SetAsString(QStringLiteral("Rossi Bis"));
    // The assignment closes the pending edit with a post, not a cancel: the new name is kept, the
    // state is back to browse and the cursor is still on the same row.
    t.AssegnaColonna(QStringLiteral("scelto"), false);
    EXPECT_EQ(t.State(), dsBrowse);
    EXPECT_EQ(t.FieldByName(QStringLiteral("cognome")).AsString(), QStringLiteral("Rossi Bis"));
    EXPECT_FALSE(t.FieldByName(QStringLiteral("scelto")).AsBoolean());
}
