// Values read and written by key, rows deleted, copied and renumbered, on both engines.

#include "database/DbFixture.h"
#include "database/DefinizioniSupport.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/LibDBKey.h"
#include "frame/LibMessaggi.h"

namespace {

// Runs functions that read, write, delete, copy and renumber rows by key against a small table
// created for each test, then compares return values, shown messages and the rows left behind.
// Those functions take no connection argument: they reach the database through the global UniDB,
// which the fixture points at its own connection before a test body runs and clears afterwards.
// Table contents are checked with a separate query on that same connection, so a write is judged
// by what the server holds and not by its return value alone. Messages add up during a test, so
// later checks compare with a count taken earlier or look at the last one. The closing suite uses
// a different fixture, whose table name comes from loaded definitions.
const QString CF = QStringLiteral("RSSMRA80A01H501U");
// Sorts before CF, because B comes before R. The expected lists below rely on this: rows come back
// ordered by key1, so those of CF2 stand first.
const QString CF2 = QStringLiteral("BNCLGU75B02F205X");

// Fixture with two rows for CF (elements 1 and 2) and one for CF2. Between them they cover a null
// text, a zero amount, a null date and a null note, which the tests use to tell null, empty and
// zero apart.
class DBKey : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // A fatal assertion inside the base SetUp ends only that function, so control comes back
        // here. Without this check the code would go on to use a connection that may not have been
        // set up.
        if (HasFatalFailure())
            return;
        // UniDB borrows the pointer; db stays the owner.
        UniDB = db.get();
        esegui(QStringLiteral("create table quadro (key1 varchar(16), key2 integer, testo varchar(40), "
                              "importo decimal(15,2), nascita date, nota varchar(20))"));
        // Makes the server refuse a second row with the same key1 and key2. The interrupted copy
        // needs this refusal to fail halfway, and renumbering has to work around it.
        esegui(QStringLiteral("create unique index quadro_chiave on quadro (key1, key2)"));
        riga(CF, 1, QStringLiteral("primo"), 12.5, QDate(1980, 1, 1), QVariant());
        // A null testo beside an importo of 0: reads must give the default for the first and the
        // real 0 for the second.
        riga(CF, 2, QVariant(), 0, QVariant(), QStringLiteral("nota"));
        riga(CF2, 1, QStringLiteral("altro"), 3, QVariant(), QVariant());
    }

    void TearDown() override
    {
        // Cleared before the base teardown, so the global does not outlive the connection it
        // borrows.
        UniDB = nullptr;
        DbTest::TearDown();
    }

    // Inserts one row with bound parameters. An empty QVariant is stored as null, and texts need
    // no quoting.
    void riga(const QString& key1, int key2, const QVariant& testo, const QVariant& importo, const QVariant& nascita,
              const QVariant& nota)
    {
        esegui(TIstruzioneSQL(QStringLiteral("insert into quadro (key1, key2, testo, importo, nascita, nota) "
                                             "values (?, ?, ?, ?, ?, ?)"),
                              {key1, key2, testo, importo, nascita, nota}));
    }

    // key1:key2:testo of the rows, in key order.
    QStringList righe(const QString& tabella = QStringLiteral("quadro"))
    {
        // A null testo adds nothing after the last colon, so element 2 of CF reads as its key,
        // then ":2:". The order of key2 follows its column type: numeric in quadro, textual where
        // the column is a varchar.
        QStringList out;
        TUniQuery* q = db->EseguiQuery(QStringLiteral("select key1, key2, testo from ") + tabella
                                           + QStringLiteral(" order by key1, key2"),
                                       false, QString(), true);
        // A failed query returns a one-line marker instead of an empty list, so it cannot pass for
        // an empty table and shows up readably in a failed comparison.
        if (!q)
            return {QStringLiteral("query fallita")};
        for (q->First(); !q->Eof(); q->Next())
            out << q->Fields(0).AsString() + QLatin1Char(':') + q->Fields(1).AsString() + QLatin1Char(':')
                       + q->Fields(2).AsString();
        db->ChiudiDataSet(q);
        return out;
    }

    // Counts the messages shown since the test began; reading the count does not reset it.
    int messaggi() { return ui->count(QStringLiteral("message")); }
    const ScriptedUiService::Shown* ultimo() { return ui->last(QStringLiteral("message")); }
};
DZ_DB_TEST_SUITE(DBKey);

} // namespace

// ---------------------------------------------------------------- reads

TEST_P(DBKey, LetturaPerChiaveValoriPredefinitiETipi)
{
    // One read from a row of CF, with chiave2 choosing the element. It is a QVariant so that a
    // case can pass the number as text. Where a wrong fallback could go unnoticed, predefinito
    // differs from atteso: importo of element 2 is 0 with a default of -1, so getting 0 proves
    // that the field was read.
    struct Caso {
        const char* descrizione;
        QString campo;
        QVariant chiave2;
        QVariant predefinito;
        quint16 tipo;
        QVariant atteso;
    };
    // The amount 12.5 is read three ways: as the double 12.5, as the text "12,5" without the
    // second decimal of the column, and as the integer 13. The half goes up here; rounding to the
    // nearest even number would give 12.
    const std::vector<Caso> casi = {
        {"testo", QStringLiteral("testo"), 1, QStringLiteral("-"), varString, QStringLiteral("primo")},
        {"testo nullo: il predefinito", QStringLiteral("testo"), 2, QStringLiteral("-"), varString,
         QStringLiteral("-")},
        {"campo nullo: il predefinito", QStringLiteral("nota"), 1, QStringLiteral("-"), varVariant,
         QStringLiteral("-")},
        {"zero non è vuoto", QStringLiteral("importo"), 2, -1.0, varDouble, 0.0},
        {"decimale come double", QStringLiteral("importo"), 1, 0.0, varDouble, 12.5},
        {"decimale come testo con la virgola", QStringLiteral("importo"), 1, QString(), varString,
         QStringLiteral("12,5")},
        {"decimale come intero arrotondato", QStringLiteral("importo"), 1, 0, varInteger, 13},
        {"data come testo", QStringLiteral("nascita"), 1, QString(), varVariant, QStringLiteral("01/01/1980")},
        {"data come testo anche per 256", QStringLiteral("nascita"), 1, QString(), varString,
         QStringLiteral("01/01/1980")},
        {"data nulla", QStringLiteral("nascita"), 2, QStringLiteral("nessuna"), varString, QStringLiteral("nessuna")},
        {"numero di elemento scritto come testo", QStringLiteral("testo"), QStringLiteral("1"), QString(), varString,
         QStringLiteral("primo")},
    };
    for (const Caso& c : casi) {
        const QVariant v = SQLGetValoreCampo(QStringLiteral("quadro"), {QStringLiteral("key1"), QStringLiteral("key2")},
                                             {CF, c.chiave2}, c.campo, c.predefinito, true, c.tipo);
        // A non-fatal check, so one wrong case does not hide the others. The description and the
        // value actually read identify the case in the output.
        EXPECT_EQ(v, c.atteso) << c.descrizione << ": " << v.toString().toStdString();
    }
    // The flag passed as true asks for a message when the row is missing. These rows exist, so
    // even the null fields that fell back to the default are silent.
    EXPECT_EQ(messaggi(), 0);
    // the one-key form reads the first row the server returns, silently
    EXPECT_TRUE(SQLGetValoreCampo(QStringLiteral("quadro"), QStringLiteral("key1"), CF, QStringLiteral("key2"), 0,
                                  true, varInteger)
                    .toInt()
                > 0);
    EXPECT_EQ(messaggi(), 0);
}

// Goes through the ways a read can fail. The default comes back in each of them; what differs is
// whether something is shown, and of which kind.
TEST_P(DBKey, LetturaPerChiaveErroriEMessaggi)
{
    // an empty key runs nothing and says nothing
    EXPECT_EQ(SQLGetValoreCampo(QStringLiteral("quadro"), QStringLiteral("key1"), QString(), QStringLiteral("testo"),
                                QStringLiteral("d"), true, varString),
              QStringLiteral("d"));
    EXPECT_EQ(messaggi(), 0);

    // The key has a value but matches no row. With the flag false this is silent, and the next
    // call repeats it with the flag true to get one warning.
    EXPECT_EQ(SQLGetValoreCampo(QStringLiteral("quadro"), QStringLiteral("key1"), QStringLiteral("NESSUNO"),
                                QStringLiteral("testo"), QStringLiteral("d"), false, varString),
              QStringLiteral("d"));
    EXPECT_EQ(messaggi(), 0);
    EXPECT_EQ(SQLGetValoreCampo(QStringLiteral("quadro"), QStringLiteral("key1"), QStringLiteral("NESSUNO"),
                                QStringLiteral("testo"), QStringLiteral("d"), true, varString),
              QStringLiteral("d"));
    // Fatal on purpose: the lines below dereference the last message, so the test must stop if
    // none was shown.
    ASSERT_EQ(messaggi(), 1);
    EXPECT_EQ(ultimo()->kind, MSG_KIND_ATTENZIONE);
    EXPECT_EQ(ultimo()->text, QStringLiteral("Funzione: SQLGetValoreCampo\r\nRecord non trovato\r\nTabella: quadro\r\n"
                                             "Nome campo chiave: key1\r\nValore campo chiave: NESSUNO\r\n"
                                             "Nome campo: testo"));

    // A malformed call, here without key names, is reported as an error even with the flag false.
    // The flag silences a missing row, not a wrong use of the function.
    EXPECT_EQ(SQLGetValoreCampo(QStringLiteral("quadro"), QStringList(), QVariantList(), QStringLiteral("testo"), 7,
                                false, varVariant),
              7);
    EXPECT_EQ(ultimo()->kind, MSG_KIND_ERRORE);
    EXPECT_TRUE(ultimo()->text.startsWith(QStringLiteral("Funzione: SQLGetValoreCampo\r\nNome campo chiave non assegnato")));
    // Two key names with one value: the lengths must match before a query makes sense.
    EXPECT_EQ(SQLGetValoreCampo(QStringLiteral("quadro"), {QStringLiteral("key1"), QStringLiteral("key2")}, {CF}, 
                                QStringLiteral("testo"), 7, false, varVariant),
              7);
    EXPECT_TRUE(ultimo()->text.startsWith(QStringLiteral("Funzione: SQLGetValoreCampo\r\nSize nome campi <> Valori")));

    // a value that is no number: the exception report, the default
    const int errori = erroriMostrati();
    // The one row of CF2 holds "altro", which cannot become an integer. The failure goes to the
    // error report, counted apart from the plain messages, and the caller still gets -1.
    EXPECT_EQ(SQLGetValoreCampo(QStringLiteral("quadro"), QStringLiteral("key1"), CF2, QStringLiteral("testo"), -1,
                                false, varInteger),
              -1);
    EXPECT_EQ(erroriMostrati(), errori + 1);
}

// The form with key lists differs from the single-key form on empty text: the latter gives up and
// returns the default, while this one takes the empty text as a value to look for and finds the
// row stored with it.
TEST_P(DBKey, ChiaviMultipleCercanoIlTestoVuoto)
{
    riga(QString(), 9, QStringLiteral("senza codice"), 0, QVariant(), QVariant());
    EXPECT_EQ(SQLGetValoreCampo(QStringLiteral("quadro"), {QStringLiteral("key1"), QStringLiteral("key2")},
                                {QString(), 9}, QStringLiteral("testo"), QString(), true, varString),
              QStringLiteral("senza codice"));
}

TEST_P(DBKey, LetturaDiPiuCampi)
{
    // The list is both input and output: its length must match the field names on entry, and its
    // values are replaced. The placeholders make the later clearing visible, since they would
    // survive a call that left the list alone.
    QVariantList valori{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")};
    const QStringList campi{QStringLiteral("testo"), QStringLiteral("importo"), QStringLiteral("mancante")};
    // empty key and lists of different lengths: false with the array untouched
    EXPECT_FALSE(GetValoreCampi(QStringLiteral("quadro"), QStringLiteral("key1"), QString(), campi, valori, true));
    EXPECT_EQ(messaggi(), 0);
    QVariantList corti{1};
    EXPECT_FALSE(GetValoreCampi(QStringLiteral("quadro"), QStringLiteral("key1"), CF, campi, corti, true));
    // The single value is still there, so the refused call wrote nothing into the list.
    EXPECT_EQ(corti, QVariantList{1});
    EXPECT_TRUE(ultimo()->text.startsWith(QStringLiteral("Funzione: GetValoreCampi\r\nSize campi <> valori")));

    // no row: false, every value cleared
    EXPECT_FALSE(GetValoreCampi(QStringLiteral("quadro"), QStringLiteral("key1"), QStringLiteral("NESSUNO"), campi,
                                valori, true));
    // Once the lookup has run without finding a row, the old values are gone. A caller that
    // ignores the false result gets nulls, not leftovers from an earlier record.
    EXPECT_EQ(valori, (QVariantList{QVariant(), QVariant(), QVariant()}));
    EXPECT_EQ(ultimo()->kind, MSG_KIND_ATTENZIONE);
    EXPECT_TRUE(ultimo()->text.startsWith(
        QStringLiteral("Funzione: GetValoreCampi\r\nDato inesistente in tabella: quadro\r\nNome tabella: quadro")));

    // found: a missing field leaves empty text and says so
    const int prima = messaggi();
    ASSERT_TRUE(SQLGetValoreCampi(QStringLiteral("quadro"), {QStringLiteral("key1"), QStringLiteral("key2")}, {CF, 1},
                                  campi, valori, true));
    // The call succeeds although one of the three fields does not exist. Values keep the position
    // of their names, so the unknown field fills slot 2 and does not shift the others.
    EXPECT_EQ(valori.at(0), QStringLiteral("primo"));
    EXPECT_EQ(valori.at(1).toDouble(), 12.5);
    EXPECT_EQ(valori.at(2), QString(QStringLiteral("")));
    EXPECT_EQ(messaggi(), prima + 1);
    EXPECT_EQ(ultimo()->kind, MSG_KIND_INFORMAZIONE);
    EXPECT_EQ(ultimo()->text,
              QStringLiteral("Nome campo non trovato\r\nNome campo: mancante\r\nNome tabella: quadro"));

    // One key name with two values is refused, as in the single-field read.
    EXPECT_FALSE(SQLGetValoreCampi(QStringLiteral("quadro"), {QStringLiteral("key1")}, {CF, 1}, campi, valori, true));
    EXPECT_TRUE(ultimo()->text.startsWith(
        QStringLiteral("Funzione: SQLGetValoreCampi\r\nSize nome campo chiave <> Valore campo chiave")));
}

TEST_P(DBKey, ConteggiEMassimi)
{
    esegui(QStringLiteral("create table vuota (key1 varchar(16), key2 integer)"));
    EXPECT_EQ(GetNumeroRecord(QStringLiteral("quadro")), 3);
    // An empty table and a missing connection both give 0 here, so the result alone does not tell
    // them apart.
    EXPECT_EQ(GetNumeroRecord(QStringLiteral("vuota")), 0);
    // non-null values only
    EXPECT_EQ(SQLGetCount(QStringLiteral("quadro"), QStringLiteral("testo"), QString(), -1).toInt(), 2);
    // The condition travels with its own bound value, so the key is not pasted into the SQL text.
    // CF has elements 1 and 2, hence 2.
    EXPECT_EQ(SQLGetCount(QStringLiteral("quadro"), QStringLiteral("key2"),
                          TIstruzioneSQL(QStringLiteral("key1 = ?"), {CF}), -1)
                  .toInt(),
              2);
    // Counting over no rows is a real answer, 0, so the default of -1 is not used.
    EXPECT_EQ(SQLGetCount(QStringLiteral("vuota"), QStringLiteral("key1"), QString(), -1).toInt(), 0);
    EXPECT_EQ(SQLGetMax(QStringLiteral("quadro"), QStringLiteral("key2"), TIstruzioneSQL(QStringLiteral("key1 = ?"), {CF}),
                        0)
                  .toInt(),
              2);
    // In SQL the maximum over no rows is null, so here the default does come back, both for an
    // empty table and, below, for a condition that matches nothing.
    EXPECT_EQ(SQLGetMax(QStringLiteral("vuota"), QStringLiteral("key2"), QString(), -1), -1);
    EXPECT_EQ(SQLGetMax(QStringLiteral("quadro"), QStringLiteral("key2"),
                        TIstruzioneSQL(QStringLiteral("key1 = ?"), {QStringLiteral("NESSUNO")}), -1),
              -1);
    EXPECT_EQ(messaggi(), 0);
}

TEST_P(DBKey, LetturaDalDataSet)
{
    // Descending on key1, so the records are CF element 1, CF element 2, then CF2 element 1. The
    // record numbers below refer to this order.
    TUniQuery* q = db->EseguiQuery(QStringLiteral("select key1, key2, testo from quadro order by key1 desc, key2"),
                                   false, QString(), true);
    ASSERT_NE(q, nullptr);
    q->Last();
    // Record number 0 means the current record: the cursor was just moved to the last one and
    // stays on record 3.
    EXPECT_EQ(GetValoreCampo(q, 0, QStringLiteral("key1"), QString(), true, varString), CF2);
    EXPECT_EQ(q->RecNo(), 3);
    // A positive number moves the cursor to that record and leaves it there. The same read
    // repeated with the cursor already in place must give the same value.
    EXPECT_EQ(GetValoreCampo(q, 2, QStringLiteral("key2"), 0, true, varInteger), 2);
    EXPECT_EQ(GetValoreCampo(q, 2, QStringLiteral("key2"), 0, true, varInteger), 2);
    EXPECT_EQ(q->RecNo(), 2);
    // beyond the last: the last record
    EXPECT_EQ(GetValoreCampo(q, 99, 1, QString(), true, varString), CF2);
    // Field numbers start at 1, so 3 is testo. The query selects three columns, which is why
    // asking for number 4 below gives the default and a message.
    EXPECT_EQ(GetValoreCampo(q, 1, 3, QString(), true, varString), QStringLiteral("primo"));
    EXPECT_EQ(messaggi(), 0);
    EXPECT_EQ(GetValoreCampo(q, 1, 4, QStringLiteral("d"), true, varString), QStringLiteral("d"));
    EXPECT_EQ(ultimo()->text, QStringLiteral("Numero campo non trovato\r\nNumero campo: 4\r\nNome tabella: quadro"));
    // located ignoring case; nothing found: the default without a word
    EXPECT_EQ(GetValoreCampo(q, QStringLiteral("key1;key2"), QVariantList{CF.toLower(), 2}, QStringLiteral("key2"), 0,
                             true, varInteger),
              2);
    const int prima = messaggi();
    // Unlike a read by table name, a failed search in an open data set stays silent even with the
    // flag true.
    EXPECT_EQ(GetValoreCampo(q, QStringLiteral("key1"), QStringLiteral("NESSUNO"), QStringLiteral("testo"),
                             QStringLiteral("d"), true, varString),
              QStringLiteral("d"));
    EXPECT_EQ(messaggi(), prima);
    db->ChiudiDataSet(q);
}

// With a connection that was not opened, the functions called here fall back to their default,
// false or 0 and show nothing, even where the flag asks for messages.
TEST_P(DBKey, SenzaConnessioneSoloPredefiniti)
{
    TUniDB scollegato;
    // Points the global at a local object. It must be set back before the test body ends, or it
    // would refer to a destroyed connection.
    UniDB = &scollegato;
    QVariantList valori{1};
    EXPECT_EQ(SQLGetValoreCampo(QStringLiteral("quadro"), QStringLiteral("key1"), CF, QStringLiteral("testo"),
                                QStringLiteral("d"), true, varString),
              QStringLiteral("d"));
    EXPECT_FALSE(GetValoreCampi(QStringLiteral("quadro"), QStringLiteral("key1"), CF, {QStringLiteral("testo")}, valori,
                                true));
    EXPECT_EQ(GetNumeroRecord(QStringLiteral("quadro")), 0);
    // The count returns the caller's default of -1, so here a missing connection can be told from
    // an empty table, which gives 0.
    EXPECT_EQ(SQLGetCount(QStringLiteral("quadro"), QStringLiteral("key1"), QString(), -1), -1);
    EXPECT_FALSE(EliminaRecords(QStringLiteral("quadro"), QStringLiteral("key1"), CF));
    EXPECT_FALSE(RicompattaElementi(QStringLiteral("quadro"), CF));
    EXPECT_EQ(messaggi(), 0);
    UniDB = db.get();
}

// ---------------------------------------------------------------- writes

TEST_P(DBKey, EliminazioniPerChiave)
{
    // a null or empty value never deletes
    EXPECT_FALSE(EliminaRecords(QStringLiteral("quadro"), QStringLiteral("key1"), QVariant()));
    EXPECT_FALSE(EliminaRecords(QStringLiteral("quadro"), QStringLiteral("key1"), QString()));
    EXPECT_EQ(righe().size(), 3);
    // Deletes on one column whatever the other key holds: a key2 of 2 would remove that element
    // for every declarant. Here one row has it.
    EXPECT_TRUE(EliminaRecords(QStringLiteral("quadro"), QStringLiteral("key2"), 2));
    EXPECT_EQ(righe(), (QStringList{CF2 + ":1:altro", CF + ":1:primo"}));

    riga(CF, 5, QStringLiteral("quinto"), 0, QVariant(), QVariant());
    // In this function a null value is a condition of its own and matches rows whose nota is null,
    // whereas EliminaRecords refuses it. The remaining rows, CF 1 and 5 and CF2 1, have no note,
    // so the table ends up empty.
    EXPECT_TRUE(DeleteRecords(QStringLiteral("quadro"), {QStringLiteral("nota")}, {QVariant()}, QStringLiteral("AND")));
    EXPECT_TRUE(righe().isEmpty());

    riga(CF, 1, QStringLiteral("a"), 0, QVariant(), QStringLiteral("x"));
    riga(CF, 2, QStringLiteral("b"), 0, QVariant(), QStringLiteral("y"));
    riga(CF2, 1, QStringLiteral("c"), 0, QVariant(), QStringLiteral("x"));
    // With "and" both conditions must hold. Two rows have the note x and two belong to CF, but
    // just CF element 1 has both, so the other two stay.
    EXPECT_TRUE(DeleteRecords(QStringLiteral("quadro"), {QStringLiteral("key1"), QStringLiteral("nota")},
                              {CF, QStringLiteral("x")}, QStringLiteral("and")));
    EXPECT_EQ(righe(), (QStringList{CF2 + ":1:c", CF + ":2:b"}));
    // With "or" one condition is enough: CF element 2 goes for its number, CF2 element 1 for its
    // note. The operator is accepted in any of the casings used here.
    EXPECT_TRUE(DeleteRecords(QStringLiteral("quadro"), {QStringLiteral("key2"), QStringLiteral("nota")},
                              {2, QStringLiteral("x")}, QStringLiteral("Or")));
    EXPECT_TRUE(righe().isEmpty());

    // The operator is checked even with a single condition, where there is nothing to join.
    EXPECT_FALSE(DeleteRecords(QStringLiteral("quadro"), {QStringLiteral("key1")}, {CF}, QStringLiteral("xor")));
    EXPECT_EQ(ultimo()->kind, MSG_KIND_ERRORE);
    EXPECT_TRUE(ultimo()->text.startsWith(
        QStringLiteral("Funzione: DeleteRecords\r\nOperatore non valido\r\nValori ammessi: \"or\", \"and\"\r\n")));
    EXPECT_FALSE(DeleteRecords(QStringLiteral("quadro"), {QStringLiteral("key1")}, {}, QStringLiteral("and")));
    EXPECT_TRUE(ultimo()->text.startsWith(
        QStringLiteral("Funzione: DeleteRecords\r\nNumero nome campi <>  valore campi: DeleteRecords")));
}

TEST_P(DBKey, ScrittureConValoriLegati)
{
    // quotes of every kind and fractions reach the server intact
    const QString cognome = QStringLiteral("D'AMICO \"detto\" O''Neil");
    EXPECT_TRUE(InsertValoreCampo(QStringLiteral("quadro"),
                                  {QStringLiteral("key1"), QStringLiteral("key2"), QStringLiteral("testo"),
                                   QStringLiteral("importo")},
                                  {QStringLiteral("X"), 1, cognome, 12.5}));
    EXPECT_EQ(SQLGetValoreCampo(QStringLiteral("quadro"), QStringLiteral("key1"), QStringLiteral("X"),
                                QStringLiteral("testo"), QString(), true, varString),
              cognome);
    EXPECT_TRUE(UpdateValoreCampo(QStringLiteral("quadro"), QStringLiteral("key1"), QStringLiteral("X"),
                                  {QStringLiteral("importo"), QStringLiteral("nota")}, {1234.75, QStringLiteral("o'k")}));
    // 1234.75 has an exact binary form, so comparing doubles for equality is sound.
    EXPECT_EQ(SQLGetValoreCampo(QStringLiteral("quadro"), QStringLiteral("key1"), QStringLiteral("X"),
                                QStringLiteral("importo"), 0.0, true, varDouble),
              1234.75);
    EXPECT_EQ(SQLGetValoreCampo(QStringLiteral("quadro"), QStringLiteral("key1"), QStringLiteral("X"),
                                QStringLiteral("nota"), QString(), true, varString),
              QStringLiteral("o'k"));
    // a key that is a condition in disguise finds nothing
    EXPECT_TRUE(UpdateValoreCampo(QStringLiteral("quadro"), QStringLiteral("key1"), QStringLiteral("X' or '1'='1"),
                                  {QStringLiteral("testo")}, {QStringLiteral("rotto")}));
    // The update above returned true although it matched no row: success means the statement ran,
    // not that something changed. No text became "rotto".
    EXPECT_EQ(righe(), (QStringList{CF2 + ":1:altro", CF + ":1:primo", CF + ":2:", "X:1:" + cognome}));

    // Without field names there is nothing to set, so the call is refused before any SQL could be
    // built.
    EXPECT_FALSE(UpdateValoreCampo(QStringLiteral("quadro"), QStringLiteral("key1"), QStringLiteral("X"), {}, {}));
    EXPECT_TRUE(ultimo()->text.startsWith(QStringLiteral("Funzione: UpdateValoreCampo\r\nNomeCampo non assegnato")));
    EXPECT_FALSE(InsertValoreCampo(QStringLiteral("quadro"), {QStringLiteral("key1")}, {1, 2}));
    EXPECT_TRUE(ultimo()->text.startsWith(QStringLiteral("Funzione: InsertValoreCampo\r\nSize NomeCampi <> Valori")));
}

TEST_P(DBKey, ScritturaDellaRigaPerChiave)
{
    const QStringList chiavi{QStringLiteral("key1"), QStringLiteral("key2")};
    // mode 0 on a missing key, mode 1 on an existing one: true, nothing changes
    EXPECT_TRUE(SetValoreCampo(QStringLiteral("quadro"), chiavi, {CF, 7}, {QStringLiteral("testo")},
                               {QStringLiteral("nuovo")}, MODO_AGGIORNA, true));
    // The row exists, so insert mode leaves "primo" in place. Callers cannot tell from the true
    // result whether a row was written; the list below shows it.
    EXPECT_TRUE(SetValoreCampo(QStringLiteral("quadro"), chiavi, {CF, 1}, {QStringLiteral("testo")},
                               {QStringLiteral("nuovo")}, MODO_INSERISCI, true));
    EXPECT_EQ(righe(), (QStringList{CF2 + ":1:altro", CF + ":1:primo", CF + ":2:"}));

    // No row has element 7, so one is inserted. The values arrive as text, as a form would hold
    // them: "7" for an integer column, nothing for the amount, and day/month/year for the date.
    EXPECT_TRUE(SetValoreCampo(QStringLiteral("quadro"), chiavi, {CF, QStringLiteral("7")},
                               {QStringLiteral("testo"), QStringLiteral("importo"), QStringLiteral("nascita")},
                               {QStringLiteral("settimo"), QString(), QStringLiteral("31/12/2024")},
                               MODO_AGGIORNA_O_INSERISCI, true));
    // The lower-case key still finds the row, and the stored key keeps its upper case. The mode is
    // neither 0 nor 1, and the existing row is updated.
    EXPECT_TRUE(SetValoreCampo(QStringLiteral("quadro"), chiavi, {CF.toLower(), 1}, {QStringLiteral("testo")},
                               {QStringLiteral("primo bis")}, 9, true));
    EXPECT_EQ(righe(), (QStringList{CF2 + ":1:altro", CF + ":1:primo bis", CF + ":2:", CF + ":7:settimo"}));
    // an empty decimal is written as 0, a date from its text
    EXPECT_EQ(SQLGetValoreCampo(QStringLiteral("quadro"), chiavi, {CF, 7}, QStringLiteral("importo"), -1.0, true,
                                varDouble),
              0.0);
    EXPECT_EQ(SQLGetValoreCampo(QStringLiteral("quadro"), chiavi, {CF, 7}, QStringLiteral("nascita"), QString(), true,
                                varString),
              QStringLiteral("31/12/2024"));

    // a field the table lacks: false, nothing written
    EXPECT_FALSE(SetValoreCampo(QStringLiteral("quadro"), chiavi, {CF, 8},
                                {QStringLiteral("testo"), QStringLiteral("mancante")}, {QStringLiteral("x"), 1},
                                MODO_AGGIORNA_O_INSERISCI, true));
    // The count is still four, so element 8 was not inserted with just the field that exists: one
    // unknown name stops the whole write.
    EXPECT_EQ(righe().size(), 4);
    // The message lists the requested names one per line, the valid ones included, so testo
    // appears beside the missing field.
    EXPECT_EQ(ultimo()->text,
              QStringLiteral("Funzione: SetValoreCampo\r\nNome campo non trovato\r\nDataset: quadro\r\n"
                             "Nome campo: testo\r\nmancante"));

    EXPECT_FALSE(SetValoreCampo(QStringLiteral("quadro"), {QStringLiteral("key1"), QString()}, {CF, 1},
                                {QStringLiteral("testo")}, {QStringLiteral("x")}, MODO_AGGIORNA, true));
    EXPECT_TRUE(ultimo()->text.startsWith(
        QStringLiteral("Funzione: SetValoreCampo\r\nNome tabella: quadro\r\nNome campo chiave non assegnato")));
}

// Contrast with the form that takes a table name: given an open data set, an unknown field does
// not stop the write. The call returns true, and CF2 element 2 is inserted with its testo.
TEST_P(DBKey, ScritturaNelDataSet)
{
    TUniTable* t = db->ApriTabella(QStringLiteral("quadro"), QString(), true, false, true, true);
    ASSERT_NE(t, nullptr);
    // the data-set form posts the row with the fields it has
    EXPECT_TRUE(SetValoreCampo(t, {QStringLiteral("key1"), QStringLiteral("key2")}, {CF2, 2},
                               {QStringLiteral("testo"), QStringLiteral("mancante")}, {QStringLiteral("secondo"), 1},
                               MODO_AGGIORNA_O_INSERISCI, false));
    db->ChiudiDataSet(t);
    EXPECT_EQ(righe(), (QStringList{CF2 + ":1:altro", CF2 + ":2:secondo", CF + ":1:primo", CF + ":2:"}));
}

// Copies the rows of one declarant to a new key1, leaving the other fields as they are. The source
// holds all three rows, so the function itself has to pick those of CF, and it does so ignoring
// case.
TEST_P(DBKey, CopiaDeiRecordDiUnDichiarante)
{
    TUniQuery* sorgente = db->EseguiQuery(QStringLiteral("select * from quadro order by key1, key2"), false, QString(), true);
    TUniTable* dest = db->ApriTabella(QStringLiteral("quadro"), QString(), true, false, true, true);
    ASSERT_TRUE(sorgente && dest);
    // The two cursors start at opposite ends, so the position checks after the copy would notice
    // either one being left where the loop stopped.
    sorgente->Last();
    dest->First();
    QList<int> posizioni;
    EXPECT_TRUE(CopiaRecords(CF.toLower(), sorgente, QStringLiteral("NUOVO"), dest,
                             [&](const QString&, int pos, int max) {
                                 // Called for each source record, the skipped one of CF2 included,
                                 // with its position and the total of 3. Returning 0 lets the copy
                                 // go on.
                                 posizioni << pos;
                                 EXPECT_EQ(max, 3);
                                 return 0;
                             }));
    EXPECT_EQ(posizioni, (QList<int>{1, 2, 3}));
    // the other declarant's row is skipped; both data sets stay where they were
    EXPECT_EQ(sorgente->RecNo(), 3);
    EXPECT_EQ(dest->RecNo(), 1);
    db->ChiudiDataSet(sorgente);
    db->ChiudiDataSet(dest);
    EXPECT_EQ(righe(), (QStringList{CF2 + ":1:altro", "NUOVO:1:primo", "NUOVO:2:", CF + ":1:primo", CF + ":2:"}));
    // The list above shows just the keys and testo; this checks that a column outside it, the
    // date, was copied too.
    EXPECT_EQ(SQLGetValoreCampo(QStringLiteral("quadro"), {QStringLiteral("key1"), QStringLiteral("key2")},
                                {QStringLiteral("NUOVO"), 1}, QStringLiteral("nascita"), QString(), true, varString),
              QStringLiteral("01/01/1980"));
}

TEST_P(DBKey, UnaCopiaInterrottaNonLasciaMezzoDichiarante)
{
    // the destination already has element 2: the second row cannot be written
    riga(QStringLiteral("NUOVO"), 2, QStringLiteral("preesistente"), 0, QVariant(), QVariant());
    // The order matters: element 1 is copied before element 2 meets the row already there. If the
    // refusal came first, there would be nothing to undo and the test would prove nothing.
    TUniQuery* sorgente = db->EseguiQuery(TIstruzioneSQL(QStringLiteral("select * from quadro where key1 = ? order by key2"), {CF}),
                                          false, QString(), true);
    TUniTable* dest = db->ApriTabella(QStringLiteral("quadro"), QString(), true, false, true, true);
    ASSERT_TRUE(sorgente && dest);
    const int errori = erroriMostrati();
    EXPECT_FALSE(CopiaRecords(CF, sorgente, QStringLiteral("NUOVO"), dest));
    EXPECT_EQ(erroriMostrati(), errori + 1);
    db->ChiudiDataSet(sorgente);
    db->ChiudiDataSet(dest);
    // No "NUOVO" element 1: the row accepted before the failure was taken back, and the row that
    // was there already is untouched.
    EXPECT_EQ(righe(), (QStringList{CF2 + ":1:altro", "NUOVO:2:preesistente", CF + ":1:primo", CF + ":2:"}));
}

TEST_P(DBKey, CopiaDiUnRecord)
{
    // The source holds one row, CF element 1. The key values passed to CopiaRecord choose the
    // destination row, and may differ from the keys in the source.
    TUniQuery* sorgente = db->EseguiQuery(TIstruzioneSQL(QStringLiteral("select * from quadro where key1 = ? and key2 = 1"), {CF}),
                                          false, QString(), true);
    TUniTable* dest = db->ApriTabella(QStringLiteral("quadro"), QString(), true, false, true, true);
    ASSERT_TRUE(sorgente && dest);
    const QStringList chiavi{QStringLiteral("key1"), QStringLiteral("key2")};
    // keys are copied like any other field: the new row takes the source's
    EXPECT_TRUE(CopiaRecord(sorgente, chiavi, {CF, 1}, dest, MODO_INSERISCI));
    // Element 3 does not exist in the destination, so update mode has nothing to change. Like the
    // insert on an existing row above, it returns true and the table still has three rows.
    EXPECT_TRUE(CopiaRecord(sorgente, chiavi, {CF, 3}, dest, MODO_AGGIORNA));
    EXPECT_EQ(righe().size(), 3);
    // The destination is closed and reopened around the direct update, so that it is loaded with
    // "cambiato". The source stays open and still holds "primo", the value the next copy must
    // bring back.
    db->ChiudiDataSet(dest);
    esegui(TIstruzioneSQL(QStringLiteral("update quadro set testo = 'cambiato' where key1 = ? and key2 = 1"), {CF}));
    dest = db->ApriTabella(QStringLiteral("quadro"), QString(), true, false, true, true);
    // an existing row is brought in line with the source
    EXPECT_TRUE(CopiaRecord(sorgente, chiavi, {CF, 1}, dest, MODO_AGGIORNA_O_INSERISCI));
    db->ChiudiDataSet(dest);
    EXPECT_EQ(righe(), (QStringList{CF2 + ":1:altro", CF + ":1:primo", CF + ":2:"}));

    EXPECT_FALSE(CopiaRecord(sorgente, chiavi, {CF, QString()}, dest, MODO_AGGIORNA_O_INSERISCI));
    EXPECT_TRUE(ultimo()->text.startsWith(QStringLiteral("Funzione: CopiaRecord\r\nValore campo chiave non assegnato")));
    db->ChiudiDataSet(sorgente);
}

// ---------------------------------------------------------------- renumbering

TEST_P(DBKey, RicompattaElementi)
{
    // Leaves CF without rows and CF2 with element 1 alone, the two cases in which there is nothing
    // to renumber.
    esegui(TIstruzioneSQL(QStringLiteral("delete from quadro where key1 = ?"), {CF}));
    // already 1..n, or no rows at all: true, nothing written
    EXPECT_TRUE(RicompattaElementi(QStringLiteral("quadro"), CF2));
    EXPECT_TRUE(RicompattaElementi(QStringLiteral("quadro"), CF));

    // Numbers with gaps, and texts in a different order from the numbers. An empty order column
    // means the order of key2, so 2, 5, 9 become 1, 2, 3 with the texts b, c, a.
    riga(CF, 2, QStringLiteral("b"), 0, QVariant(), QVariant());
    riga(CF, 5, QStringLiteral("c"), 0, QVariant(), QVariant());
    riga(CF, 9, QStringLiteral("a"), 0, QVariant(), QVariant());
    EXPECT_TRUE(RicompattaElementi(QStringLiteral("quadro"), CF, QString(), QString()));
    EXPECT_EQ(righe(), (QStringList{CF2 + ":1:altro", CF + ":1:b", CF + ":2:c", CF + ":3:a"}));

    // in another column's order, both ways; the unique key never sees a number twice
    EXPECT_TRUE(RicompattaElementi(QStringLiteral("quadro"), CF, QStringLiteral("testo"), QStringLiteral("asc")));
    EXPECT_EQ(righe(), (QStringList{CF2 + ":1:altro", CF + ":1:a", CF + ":2:b", CF + ":3:c"}));
    EXPECT_TRUE(RicompattaElementi(QStringLiteral("quadro"), CF, QStringLiteral("testo"), QStringLiteral("DESC")));
    // From a, b, c to c, b, a: elements 1 and 3 trade places. Updating them directly one at a time
    // would give two rows the same number and break the unique index.
    EXPECT_EQ(righe(), (QStringList{CF2 + ":1:altro", CF + ":1:c", CF + ":2:b", CF + ":3:a"}));

    // The direction must be asc or desc, in either case. Other text is refused with an error.
    EXPECT_FALSE(RicompattaElementi(QStringLiteral("quadro"), CF, QStringLiteral("testo"), QStringLiteral("asc; drop")));
    EXPECT_EQ(ultimo()->kind, MSG_KIND_ERRORE);
}

// Here key2 is text, so it can hold something that is no number. By testo the rows are '1', 'x',
// '7': the first is in place, then 'x' is met before any misplaced number, and the call returns
// true without writing, so even '7' in third place stays.
TEST_P(DBKey, NumeriNonInteriPrimaDelPrimoFuoriPosto)
{
    esegui(QStringLiteral("create table testuale (key1 varchar(16), key2 varchar(5), testo varchar(10))"));
    esegui(TIstruzioneSQL(QStringLiteral("insert into testuale values (?, '1', 'a'), (?, 'x', 'b'), (?, '7', 'c')"),
                          {CF, CF, CF}));
    EXPECT_TRUE(RicompattaElementi(QStringLiteral("testuale"), CF, QStringLiteral("testo")));
    EXPECT_EQ(righe(QStringLiteral("testuale")), (QStringList{CF + ":1:a", CF + ":7:c", CF + ":x:b"}));
    // after the first misplaced one it is simply renumbered
    esegui(QStringLiteral("update testuale set key2 = '4' where testo = 'a'"));
    // Now the first row holds '4' where 1 is expected. That settles that renumbering is needed, so
    // 'x' is no longer examined as a number and simply becomes 2.
    EXPECT_TRUE(RicompattaElementi(QStringLiteral("testuale"), CF, QStringLiteral("testo")));
    EXPECT_EQ(righe(QStringLiteral("testuale")), (QStringList{CF + ":1:a", CF + ":2:b", CF + ":3:c"}));
}

TEST_P(DBKey, UnaRinumerazioneInterrottaLasciaLeRigheComeErano)
{
    // the second row cannot leave its declarant: the server refuses it halfway
    esegui(QStringLiteral("create table elementi (key1 varchar(16), key2 integer, testo varchar(10), "
                          "check (testo <> 'blocca' or key1 = 'RSSMRA80A01H501U'))"));
    // Element 3 comes first and can be moved; element 5 holds the text the check ties to its key1,
    // so the failure arrives with work already done. The row of CF2 must stay out of it.
    esegui(TIstruzioneSQL(QStringLiteral("insert into elementi values (?, 3, 'a'), (?, 5, 'blocca'), (?, 8, 'c'), "
                                         "(?, 4, 'd')"),
                          {CF, CF, CF, CF2}));
    const QStringList prima = righe(QStringLiteral("elementi"));
    const int errori = erroriMostrati();
    EXPECT_FALSE(RicompattaElementi(QStringLiteral("elementi"), CF));
    // Greater than, not plus one: the test requires that the failure be reported, not how many
    // times.
    EXPECT_GT(erroriMostrati(), errori);
    EXPECT_EQ(righe(QStringLiteral("elementi")), prima);
    // The function opened a transaction of its own, so it must also close it on failure; left
    // open, it would swallow the caller's next writes.
    EXPECT_FALSE(db->InTransazione());

    // inside the caller's bracket it joins it and leaves the end to the caller
    esegui(QStringLiteral("update elementi set testo = 'b' where testo = 'blocca'"));
    ASSERT_TRUE(InizioTransazione());
    EXPECT_TRUE(RicompattaElementi(QStringLiteral("elementi"), CF));
    // Still open after a successful renumbering: the function found a transaction running and did
    // not end it.
    EXPECT_TRUE(db->InTransazione());
    EXPECT_TRUE(FineTransazione());
    EXPECT_FALSE(db->InTransazione());
    // Called without arguments, FineTransazione undoes the work: the numbers are 3, 5, 8 again.
    // This also shows that the renumbering had not been committed on its own.
    EXPECT_EQ(righe(QStringLiteral("elementi")), (QStringList{CF2 + ":4:d", CF + ":3:a", CF + ":5:b", CF + ":8:c"}));
    // The same call without an outer transaction commits by itself, and the new numbers stay.
    EXPECT_TRUE(RicompattaElementi(QStringLiteral("elementi"), CF));
    EXPECT_EQ(righe(QStringLiteral("elementi")), (QStringList{CF2 + ":4:d", CF + ":1:a", CF + ":2:b", CF + ":3:c"}));
}

// ---------------------------------------------------------------- deletes by table id

class DBKeyIdRes : public DefinizioniTest {};
DZ_DB_TEST_SUITE(DBKeyIdRes);

// The table is given by a numeric id, which the function turns into a name through the
// definitions. These must be delivered and loaded first, hence the two opening steps.
TEST_P(DBKeyIdRes, EliminaRecordsDallaTabellaDellId)
{
    consegna(QStringLiteral("definizioni"));
    ASSERT_TRUE(avvio());
    const QString tabella = GetNomeTabella(12, meNessuno);
    // The name is joined into the SQL text below, so an empty one has to stop the test here.
    ASSERT_FALSE(tabella.isEmpty());
    esegui(TIstruzioneSQL(QStringLiteral("insert into ") + tabella + QStringLiteral(" (key1, key2) values (?, 1), (?, 2), (?, 1)"),
                          {CF, CF, CF2}));
    // In this fixture messaggi returns a list. The result is dropped on purpose, to discard what
    // startup may have shown before the checks below.
    messaggi();
    EXPECT_TRUE(EliminaRecordsDaIdRes(12, QStringLiteral("key1"), CF));
    EXPECT_EQ(valore(QStringLiteral("select count(*) from ") + tabella).toInt(), 1);
    EXPECT_TRUE(messaggi().isEmpty());
    // an id without a table: its message, nothing deleted
    EXPECT_FALSE(EliminaRecordsDaIdRes(50, QStringLiteral("key1"), CF2));
    EXPECT_EQ(messaggi().size(), 1);
    // The key passed would match the one row left, so its survival shows that the unknown id
    // stopped the delete.
    EXPECT_EQ(valore(QStringLiteral("select count(*) from ") + tabella).toInt(), 1);
}
