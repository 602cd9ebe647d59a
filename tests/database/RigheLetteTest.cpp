// Rows read front to back into the data sets' own compact rows: values of every kind
// come back as written, a statement failing halfway through its rows leaves the
// session usable, and the session is free again as soon as a data set is open.

#include "database/engine/DBError.h"
#include "database/DbFixture.h"
#include "database/engine/UniConnection.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <cstring>

// Fixture with two tables: valori, empty, with one column for each kind of value, and numeri, with
// the whole numbers from 1 to 100. Counts and sums in the tests start from those 100 rows and
// their total of 5050, so a change to the filling loop changes the expected numbers throughout.
class RigheLette : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (HasFatalFailure())
            return;
        esegui(QStringLiteral("create table valori (key1 varchar(16), nota varchar(200), memo text, importo decimal(15,5), "
                              "giorno date, quando datetime, attivo bit, dati varbinary(max))"));
        esegui(QStringLiteral("create table numeri (key2 int)"));
        std::vector<QVariantList> righe;
        for (int i = 1; i <= 100; ++i)
            righe.push_back({i});
        db->Connessione()->EseguiLotto(QStringLiteral("insert into numeri values (?)"), righe);
    }

    TUniTable* apri(TUniDB& sessione, const QString& tabella)
    {
        // The check is not fatal because the function returns a value, so a null pointer can reach
        // the caller; the tests assert on the result before using it.
        TUniTable* t = sessione.ApriTabella(tabella, QString(), true, false, true, true);
        EXPECT_NE(t, nullptr);
        return t;
    }
};
DZ_DB_TEST_SUITE(RigheLette);

TEST_P(RigheLette, ValoriDiOgniTipoRilettiComeScritti)
{
    // 70000 characters is more than a 16-bit length can express (65535), so a row format that
    // stored lengths in two bytes would cut this memo short.
    const QString lungo = QString(70000, QLatin1Char('m'));
    // The length is given because the data begins with a zero byte: without it the array would be
    // taken as a C string and end up empty. The eight bytes are 0, 1, 255, 0 and the four letters.
    const QByteArray binario("\0\1\xff\0coda", 8);
    // The column quando is left out on purpose: no row sets it, and the reading loop checks that
    // it comes back null in every row.
    struct Riga {
        QVariant key1, nota, memo, importo, giorno, attivo, dati;
    };
    // The first row has ordinary and long values, the second the awkward ones (a character outside
    // the basic Unicode plane, which takes two UTF-16 units, an empty memo, a negative amount, a
    // date in 1900), and the third has nothing but its key.
    const Riga righe[] = {
        {QStringLiteral("A"), QStringLiteral("Perché così"), lungo, 1234.56789, QDate(2024, 2, 29), true, binario},
        {QStringLiteral("B"), QStringLiteral("10 \u20ac e \U0001F600"), QStringLiteral(""), -0.5, QDate(1900, 1, 1), false,
         QByteArray("x")},
        {QStringLiteral("C"), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
    };
    TUniTable* t = apri(*db, QStringLiteral("valori"));
    ASSERT_NE(t, nullptr);
    for (const Riga& r : righe) {
        t->Append();
        t->FieldByName(QStringLiteral("key1")).SetValue(r.key1);
        t->FieldByName(QStringLiteral("nota")).SetValue(r.nota);
        t->FieldByName(QStringLiteral("memo")).SetValue(r.memo);
        t->FieldByName(QStringLiteral("importo")).SetValue(r.importo);
        t->FieldByName(QStringLiteral("giorno")).SetValue(r.giorno);
        t->FieldByName(QStringLiteral("attivo")).SetValue(r.attivo);
        t->FieldByName(QStringLiteral("dati")).SetValue(r.dati);
        t->Post();
    }
    db->ChiudiDataSet(t);

    // read back by another session, which meets the text columns' kinds for the first time
    TUniDB* altra = nuovaSessione();
    ASSERT_NE(altra, nullptr);
    t = apri(*altra, QStringLiteral("valori"));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->RecordCount(), 3);
    EXPECT_EQ(t->FieldByName(QStringLiteral("key1")).DataType(), ftString);
    EXPECT_EQ(t->FieldByName(QStringLiteral("key1")).Size(), 16);
    EXPECT_EQ(t->FieldByName(QStringLiteral("nota")).Size(), 200);
    EXPECT_EQ(t->FieldByName(QStringLiteral("memo")).DataType(), ftMemo);
    // The index moves together with the data set, so the comparison relies on the rows coming back
    // as A, B, C, the order in which they were appended.
    int i = 0;
    for (t->First(); !t->Eof(); t->Next(), ++i) {
        const Riga& r = righe[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(t->FieldByName(QStringLiteral("key1")).AsString(), r.key1.toString());
        EXPECT_EQ(t->FieldByName(QStringLiteral("nota")).IsNull(), r.nota.isNull());
        EXPECT_EQ(t->FieldByName(QStringLiteral("nota")).AsString(), r.nota.toString());
        EXPECT_EQ(t->FieldByName(QStringLiteral("memo")).AsString(), r.memo.toString());
        // Nullness is checked apart from the value: in row C the expected side is an empty
        // QVariant, which converts to 0.0, so the comparison of numbers alone could not tell a
        // null from a real zero. The same holds for false in attivo.
        EXPECT_EQ(t->FieldByName(QStringLiteral("importo")).IsNull(), r.importo.isNull());
        EXPECT_DOUBLE_EQ(t->FieldByName(QStringLiteral("importo")).AsFloat(), r.importo.toDouble());
        EXPECT_EQ(t->FieldByName(QStringLiteral("giorno")).AsDate(), r.giorno.toDate());
        EXPECT_EQ(t->FieldByName(QStringLiteral("attivo")).IsNull(), r.attivo.isNull());
        EXPECT_EQ(t->FieldByName(QStringLiteral("attivo")).AsBoolean(), r.attivo.toBool());
        EXPECT_EQ(t->FieldByName(QStringLiteral("dati")).Value().toByteArray(), r.dati.toByteArray());
        EXPECT_TRUE(t->FieldByName(QStringLiteral("quando")).IsNull());
    }
    // a value emptied and written back, then the rows read again
    ASSERT_TRUE(t->Locate(QStringLiteral("key1"), QStringLiteral("A")));
    t->Edit();
    t->FieldByName(QStringLiteral("nota")).Clear();
    // A single zero byte is a value of length 1 and must not be confused with an empty or null
    // one.
    t->FieldByName(QStringLiteral("dati")).SetValue(QByteArray("\0", 1));
    t->Post();
    // Reads the rows from the database again, so the checks below see what was stored and not what
    // the edit left in memory. The memo, which the edit did not touch, must still have its full
    // length.
    t->Refresh();
    ASSERT_TRUE(t->Locate(QStringLiteral("key1"), QStringLiteral("A")));
    EXPECT_TRUE(t->FieldByName(QStringLiteral("nota")).IsNull());
    EXPECT_EQ(t->FieldByName(QStringLiteral("memo")).AsString().size(), lungo.size());
    EXPECT_EQ(t->FieldByName(QStringLiteral("dati")).Value().toByteArray(), QByteArray("\0", 1));
    altra->ChiudiDataSet(t);
}

// Every cell of every kind of column comes into the rows as the driver's value made
// fit for the field, as a plain query reads it: the rows of a statement, a data set's
// rows, and on SQLite cells stored with another kind than their column's.
TEST_P(RigheLette, CelleDiOgniTipoComeIlDriverLeDa)
{
    esegui(QStringLiteral("create table tutti (k int, testo varchar(20), memo text, piccolo smallint, intero int, "
                          "grande bigint, importo decimal(15,5), reale float, giorno date, quando datetime, "
                          "attivo bit, dati varbinary(max))"));
    const QString inserisci = QStringLiteral("insert into tutti values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Values chosen for what a conversion could lose: 1 << 40 does not fit in 32 bits, 0.1 + 0.2
    // differs from 0.3 only in its last bits, the binary one starts with a zero byte, and the
    // empty text in the second row must stay distinct from the null in the third.
    const QVariantList righe[] = {
        {1, QStringLiteral("ROSSI"), QStringLiteral("Perché \u20ac"), 7, -70000, qlonglong(1) << 40, 1234.5, 0.1 + 0.2,
         QDate(2024, 2, 29), QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)), true, QByteArray("\0x\1", 3)},
        {2, QStringLiteral(""), QString(160, QLatin1Char('m')), 0, 0, qlonglong(-1), -0.01, 1e300, QDate(1900, 1, 1),
         QVariant(), false, QByteArray("y")},
        {3, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
         QVariant(), QVariant()},
    };
    for (const QVariantList& r : righe)
        esegui(TIstruzioneSQL(inserisci, r));
    // SQLite treats a column's type as a preference: '12' in the smallint column becomes a number,
    // while 'abc' in the int column remains text. PostgreSQL refuses such values, so these rows
    // exist on SQLite only.
    if (!postgres()) {
        // what another program may leave in a file: cells of another kind than the column's
        esegui(QStringLiteral("insert into tutti values (4, 123, 4.5, '12', 'abc', 2.5, '7', 'x', '31/12/2024', "
                              "'2024-01-02', 'true', 'testo')"));
        esegui(QStringLiteral("insert into tutti values (5, x'41', 7, 3.7, '', null, 8, 9, '2024-02-30', 5, 2, x'')"));
        esegui(QStringLiteral("insert into tutti values (6, '', '', '', '', '', '', '', '', '', '', '')"));
    }
    // The order by k fixes the row order for the two readings of this statement, which are then
    // compared position by position with the data set.
    const QString sql = QStringLiteral("select * from tutti order by k");
    // the plain driver's rows, made fit by the same rule
    const TRisultatoQuery letto = db->Connessione()->Interroga(sql);
    // The block ends the plain query before the data set is opened on the same connection. Its
    // cells pass through ValoreDaMotore with the fields reported by Interroga, so both sides are
    // converted for the same field types.
    std::vector<QVector<QVariant>> attese;
    {
        QSqlQuery q(db->Connessione()->Db());
        ASSERT_TRUE(q.exec(sql));
        while (q.next()) {
            QVector<QVariant> r;
            for (int i = 0; i < q.record().count(); ++i)
                r << TUniConnection::ValoreDaMotore(q.value(i), letto.Campi[i]);
            attese.push_back(r);
        }
    }
    TUniTable* t = apri(*db, QStringLiteral("tutti"));
    ASSERT_NE(t, nullptr);
    // Fatal checks, because the loops below index all three sets of rows with the same row and
    // column numbers.
    ASSERT_EQ(letto.Righe.size(), attese.size());
    ASSERT_EQ(size_t(t->RecordCount()), attese.size());
    ASSERT_EQ(t->FieldCount(), letto.Campi.size());
    // Stricter than comparing two QVariants: validity, type and nullness must agree first. Qt
    // considers a null QString equal to an empty one, and likewise for QByteArray, so their
    // isNull() is compared as well.
    auto uguali = [](const QVariant& a, const QVariant& b) {
        if (a.isValid() != b.isValid() || a.typeId() != b.typeId() || a.isNull() != b.isNull())
            return false;
        if (a.typeId() == QMetaType::QString)
            return a.toString().isNull() == b.toString().isNull() && a.toString() == b.toString();
        if (a.typeId() == QMetaType::QByteArray)
            return a.toByteArray().isNull() == b.toByteArray().isNull() && a.toByteArray() == b.toByteArray();
        if (a.typeId() == QMetaType::Double) {
            const double x = a.toDouble();
            const double y = b.toDouble();
            // Compares the bits of the two numbers, so a difference in the last digit, or between
            // 0.0 and -0.0, counts as a difference.
            return std::memcmp(&x, &y, sizeof(double)) == 0;
        }
        return a == b;
    };
    for (size_t r = 0; r < attese.size(); ++r) {
        for (int c = 0; c < letto.Campi.size(); ++c) {
            SCOPED_TRACE(QStringLiteral("riga %1, %2").arg(r).arg(letto.Campi[c].Name).toStdString());
            const QVariant& atteso = attese[r][c];
            EXPECT_TRUE(uguali(letto.Righe[r][c], atteso)) << letto.Righe[r][c].toString().toStdString() << " / "
                                                             << atteso.toString().toStdString();
            const QVariant nelDataSet = t->ValoreInRiga(int(r), c);
            EXPECT_TRUE(uguali(nelDataSet, atteso)) << nelDataSet.toString().toStdString() << " / "
                                                    << atteso.toString().toStdString();
        }
    }
    db->ChiudiDataSet(t);
}

TEST_P(RigheLette, ErroreAMetaDelleRigheLasciaLaSessioneUsabile)
{
    // the fiftieth row fails, after the first rows have come
    const QString guasta = postgres() ? QStringLiteral("select key2, 10 / (key2 - 50) from numeri order by key2")
                                      : QStringLiteral("select key2, case when key2 = 50 then abs(-9223372036854775807 - 1) "
                                                       "else key2 end from numeri order by key2");
    TUniConnection& c = *db->Connessione();
    try {
        c.Interroga(guasta);
        // Reached only if no exception came; without this line a statement that wrongly succeeded
        // would pass unnoticed. EXPECT_THROW is not used here because the kind and the text of the
        // error are examined too.
        ADD_FAILURE() << "nessun errore";
    } catch (const EDatabaseError& e) {
        // the engine's own words, as for a statement that fails before its first row
        EXPECT_EQ(e.kind(), TTipoErroreDB::Generico);
        EXPECT_TRUE(e.message().contains(postgres() ? QStringLiteral("division by zero") : QStringLiteral("integer overflow")))
            << e.message().toStdString();
    }
    // Run on the same connection straight after the failure: a statement left half read would show
    // up here.
    EXPECT_EQ(c.Valore(QStringLiteral("select count(*) from numeri")).toInt(), 100);
    // the same with bound values, and inside a transaction, which keeps what it wrote
    EXPECT_THROW(c.Interroga(guasta + QStringLiteral(" limit ?"), {1000}), EDatabaseError);
    db->IniziaTransazione();
    esegui(QStringLiteral("insert into numeri values (101)"));
    // PostgreSQL normally refuses every further statement in a transaction after an error, so the
    // count that follows succeeds only if the failed query was kept from spoiling the transaction.
    // It finds 100 and the new 101, hence 2.
    EXPECT_THROW(c.Interroga(guasta), EDatabaseError);
    EXPECT_EQ(c.Valore(QStringLiteral("select count(*) from numeri where key2 > ?"), {99}).toInt(), 2);
    db->ConfermaTransazione();
    EXPECT_EQ(valore(QStringLiteral("select max(key2) from numeri")).toInt(), 101);
}

TEST_P(RigheLette, SessioneLiberaConUnDataSetAperto)
{
    TUniTable* numeri = apri(*db, QStringLiteral("numeri"));
    ASSERT_NE(numeri, nullptr);
    // Runs while numeri is still open on the same session, which works only if opening that data
    // set left no statement pending on the connection.
    TUniQuery* somma = db->EseguiQuery(QStringLiteral("select count(*) as n, sum(key2) as s from numeri"), false, QString(), true);
    ASSERT_NE(somma, nullptr);
    EXPECT_EQ(somma->FieldByName(QStringLiteral("n")).AsInteger(), 100);
    EXPECT_EQ(somma->FieldByName(QStringLiteral("s")).AsInteger(), 5050);
    // both open: the first is written back and read again
    ASSERT_TRUE(numeri->Locate(QStringLiteral("key2"), 42));
    numeri->Edit();
    numeri->FieldByName(QStringLiteral("key2")).SetAsInteger(4200);
    numeri->Post();
    numeri->Refresh();
    EXPECT_EQ(numeri->RecordCount(), 100);
    EXPECT_TRUE(numeri->Locate(QStringLiteral("key2"), 4200));
    // The query's row is a copy taken when it was run, so the sum changes only once it is read
    // again: 5050 - 42 + 4200 = 9208.
    somma->Refresh();
    EXPECT_EQ(somma->FieldByName(QStringLiteral("s")).AsInteger(), 5050 - 42 + 4200);
    db->ChiudiDataSet(somma);
    db->ChiudiDataSet(numeri);
}

// Rows read, then moved about, filtered, edited, deleted and appended: the rows kept
// together as read and those written since stay in step with their bookmarks.
TEST_P(RigheLette, RigheLetteSiModificanoFiltranoECancellano)
{
    TUniTable* t = apri(*db, QStringLiteral("numeri"));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->RecordCount(), 100);
    // The reference is taken once and used to the end: the field gives the value of whatever row
    // is current, through moves, filters and rereads.
    TField& key2 = t->FieldByName(QStringLiteral("key2"));
    ASSERT_TRUE(t->Locate(QStringLiteral("key2"), 42));
    // One bookmark is taken on a row still as it was read and the other, b80, after its row has
    // been rewritten, so both kinds of row are covered by the jumps below.
    const TBookmark b42 = t->GetBookmark();
    ASSERT_TRUE(t->Locate(QStringLiteral("key2"), 80));
    t->Edit();
    key2.SetAsInteger(8000);
    t->Post();
    const TBookmark b80 = t->GetBookmark();

    t->SetFilter(QStringLiteral("key2 > 50"));
    t->SetFiltered(true);
    // The rows from 51 to 100 pass; the one that held 80 now holds 8000 and still does, so there
    // are 50. The bookmark on 42 is not valid while the filter hides its row, but it works again
    // once the filter is off.
    EXPECT_EQ(t->RecordCount(), 50);
    EXPECT_FALSE(t->BookmarkValid(b42));
    ASSERT_TRUE(t->GotoBookmark(b80));
    EXPECT_EQ(key2.AsInteger(), 8000);
    t->First();
    t->Delete(); // 51
    // After a deletion the cursor stands on the row that followed, here 52 after 51 and further
    // down 43 after 42.
    EXPECT_EQ(key2.AsInteger(), 52);
    t->SetFiltered(false);
    EXPECT_EQ(t->RecordCount(), 99);
    ASSERT_TRUE(t->GotoBookmark(b42));
    EXPECT_EQ(key2.AsInteger(), 42);
    t->Delete();
    EXPECT_EQ(key2.AsInteger(), 43);
    t->Append();
    key2.SetAsInteger(101);
    t->Post();
    // 100 rows less the two deleted plus the one appended. The new row is also the current one and
    // the last, so its number is the same 99.
    EXPECT_EQ(t->RecordCount(), 99);
    EXPECT_EQ(t->RecNo(), 99);
    ASSERT_TRUE(t->GotoBookmark(b80));
    EXPECT_EQ(key2.AsInteger(), 8000);

    qint64 somma = 0;
    for (t->First(); !t->Eof(); t->Next())
        somma += key2.AsInteger();
    // The total of 1 to 100, without the two deleted rows, with 80 replaced by 8000 and 101 added:
    // 12978. The same sum after Refresh() shows that the table holds what the data set showed.
    EXPECT_EQ(somma, 5050 - 42 - 51 - 80 + 8000 + 101);
    t->Refresh();
    qint64 riletta = 0;
    for (t->First(); !t->Eof(); t->Next())
        riletta += key2.AsInteger();
    EXPECT_EQ(riletta, somma);

    // the current row and most of the others gone meanwhile: read again, the cursor
    // stays within the rows there are
    t->Last();
    // Deletes directly on the connection, so the data set does not know of it until it is
    // refreshed. Its cursor was on the last of 99 rows; with only 1 to 10 left it must settle on
    // the last one there is, 10.
    db->Connessione()->Esegui(QStringLiteral("delete from numeri where key2 > 10"));
    t->Refresh();
    EXPECT_EQ(t->RecordCount(), 10);
    EXPECT_EQ(key2.AsInteger(), 10);
    t->Last();
    db->Connessione()->Esegui(QStringLiteral("delete from numeri"));
    // With no rows at all there is nothing for the cursor to stand on: the count is 0 and Eof() is
    // true.
    t->Refresh();
    EXPECT_EQ(t->RecordCount(), 0);
    EXPECT_TRUE(t->Eof());
    db->ChiudiDataSet(t);
}
