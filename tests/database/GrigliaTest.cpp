// A grid over the data-set model, offscreen: what it shows and what it writes back.

#include "database/engine/DataSetModel.h"
#include "database/DbFixture.h"

#include <QHeaderView>
#include <QTableView>

// Adds nothing to DbTest; the subclass gives the parameterized suite a name of its own.
class Griglia : public DbTest {};
DZ_DB_TEST_SUITE(Griglia);

TEST_P(Griglia, MostraEScrive)
{
    esegui(QStringLiteral("create table righe (key1 varchar(16) default '', importo decimal(15,5) default 0, data date)"));
    // B goes in before A, while the checks below want A in row 0, so rows must come out ordered by
    // key and not as inserted.
    esegui(TIstruzioneSQL(QStringLiteral("insert into righe values (?, ?, ?)"), {QStringLiteral("B"), 1234.5, QDate(2024, 3, 1)}));
    esegui(TIstruzioneSQL(QStringLiteral("insert into righe values (?, ?, ?)"), {QStringLiteral("A"), -0.25, QVariant()}));
    TUniTable* t = db->ApriTabella(QStringLiteral("righe"), QString(), true, false, false, true);
    ASSERT_NE(t, nullptr);
    // Only key1 gets a label, so the header checks cover both cases: the label where there is one,
    // the field name for importo.
    t->FieldByName(QStringLiteral("key1")).SetDisplayLabel(QStringLiteral("Codice"));

    TDataSetModel modello(t);
    QTableView vista;
    vista.setModel(&modello);
    vista.resize(400, 200);
    vista.show();
    // Lets the view handle its pending show and layout events, so a real view is attached and
    // active during the checks.
    QApplication::processEvents();

    ASSERT_EQ(modello.rowCount(), 2);
    ASSERT_EQ(modello.columnCount(), 3);
    EXPECT_EQ(modello.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Codice"));
    EXPECT_EQ(modello.headerData(1, Qt::Horizontal).toString(), QStringLiteral("importo"));
    EXPECT_EQ(modello.index(0, 0).data().toString(), QStringLiteral("A"));
    // Decimal comma, no thousands separator and no padding to the column's five decimals: 1234.5
    // reads "1234,5".
    EXPECT_EQ(modello.index(0, 1).data().toString(), QStringLiteral("-0,25"));
    EXPECT_EQ(modello.index(1, 1).data().toString(), QStringLiteral("1234,5"));
    EXPECT_EQ(modello.index(1, 2).data().toString(), QStringLiteral("01/03/2024"));
    EXPECT_EQ(modello.index(0, 2).data().toString(), QString());
    // Masked, so a vertical alignment flag in the same value doesn't matter.
    EXPECT_EQ(modello.index(1, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, int(Qt::AlignRight));
    EXPECT_FALSE(modello.flags(modello.index(0, 1)) & Qt::ItemIsEditable) << "grids only show unless told";

    // editing through the grid's model posts to the table
    modello.SetEditabile(true);
    EXPECT_TRUE(modello.flags(modello.index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(modello.setData(modello.index(0, 1), QStringLiteral("7,75")));
    EXPECT_EQ(modello.index(0, 1).data().toString(), QStringLiteral("7,75"));
    // Read back with a separate query, which shows that the edit reached the database and not just
    // the row buffer.
    EXPECT_DOUBLE_EQ(valore(QStringLiteral("select importo from righe where key1 = 'A'")).toDouble(), 7.75);
    // a bad value is refused and reported, the row stays as it was
    EXPECT_FALSE(modello.setData(modello.index(0, 2), QStringLiteral("31/02/2024")));
    EXPECT_EQ(erroriMostrati(), 1);
    // The refused edit must not leave the row open in edit state.
    EXPECT_EQ(t->State(), dsBrowse);

    // the grid follows the data set: filter, new rows, the current row
    t->SetFilter(QStringLiteral("importo > 100"));
    // A is now 7.75, so only B with 1234.5 passes the filter.
    t->SetFiltered(true);
    EXPECT_EQ(modello.rowCount(), 1);
    EXPECT_EQ(vista.model()->index(0, 0).data().toString(), QStringLiteral("B"));
    t->SetFiltered(false);
    t->Append();
    t->FieldByName(QStringLiteral("key1")).SetAsString(QStringLiteral("C"));
    t->Post();
    EXPECT_EQ(modello.rowCount(), 3);
    int rigaSegnalata = -1;
    QObject::connect(&modello, &TDataSetModel::rigaCorrenteCambiata, [&](int r) { rigaSegnalata = r; });
    t->First();
    EXPECT_EQ(rigaSegnalata, 0);
    modello.VaiARiga(2);
    // Model rows count from 0 and RecNo from 1, so row 2 is record 3.
    EXPECT_EQ(t->RecNo(), 3);
    vista.hide();
    // Closed while the model is still attached, because the model itself has to notice; it is
    // detached only afterwards.
    db->ChiudiDataSet(t);
    EXPECT_EQ(modello.rowCount(), 0) << "a closed data set shows no rows";
    modello.SetDataSet(nullptr);
}
