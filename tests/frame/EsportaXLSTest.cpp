/*
 * Writes item models to .xlsx files and reads them back cell by cell to check values, types and
 * styles. A fixture supplies a five-column, three-row model whose values are easy to spoil on the
 * way. EsportaModelloInXLSX is called on a model and a path, while EsprtaInXLS starts from a view
 * and goes through the file dialog, the progress window and the question about opening the result.
 * The scripted UI answers those dialogs, so answers must be queued before the export call. Cells
 * are keyed {row, column} with the headers in row 0, so model row r is found at sheet row r + 1.
 */
#include "XlsxLettura.h"
#include "frame/LibEsportaXLS.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QFile>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

class EsportaXLS : public ::testing::Test {
protected:
    // The flag is set after the reset so that the reset cannot undo it. A failed ASSERT here makes
    // googletest skip the test body, so no test runs without a usable folder.
    void SetUp() override
    {
        ResetFrameGlobals();
        InterfacciaAttiva = true;
        ASSERT_TRUE(dir.isValid());
        modello.setHorizontalHeaderLabels({"Codice fiscale", "Cognome", "Importo", "Nascita", "Figli"});
        aggiungi({"01234567890", "Società Rossi & C.", 1234.5, QDate(1980, 2, 29), 3});
        aggiungi({"RSSMRA80A01H501U", "D'Amico \"X\"", -0.01, QDate(2024, 12, 31), 0});
        // The empty string and the null QVariant must leave no cell, while the zero beside them is
        // a real value.
        aggiungi({"BNCLRA70C41F205Z", "", 0, QVariant(), 1});
    }
    void TearDown() override { ResetFrameGlobals(); }

    // Stores each value as a QVariant under EditRole instead of building the item from text, so
    // numbers and dates reach the exporter with their own type. The model takes ownership of the
    // items through appendRow.
    void aggiungi(const QVariantList& valori)
    {
        QList<QStandardItem*> riga;
        for (const QVariant& v : valori) {
            auto* item = new QStandardItem;
            item->setData(v, Qt::EditRole);
            riga << item;
        }
        modello.appendRow(riga);
    }

    testsupport::ScriptedUi ui;
    QTemporaryDir dir;
    QStandardItemModel modello;
};

TEST_F(EsportaXLS, GridReadsBackWithTheSameCells)
{
    const QString file = dir.filePath("griglia.xlsx");
    EsportaModelloInXLSX(modello, file);
    const auto celle = LeggiFoglioXlsx(file);
    ASSERT_FALSE(celle.isEmpty());
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(celle.value({0, c}).valore, modello.headerData(c, Qt::Horizontal).toString());
    // Text stays text, even when made of digits.
    EXPECT_EQ(celle.value({1, 0}).tipo, "s");
    // Written as a number, this code would lose its leading zero.
    EXPECT_EQ(celle.value({1, 0}).valore, "01234567890");
    EXPECT_EQ(celle.value({1, 1}).valore, "Società Rossi & C.");
    EXPECT_EQ(celle.value({2, 1}).valore, "D'Amico \"X\"");
    // Numbers stay numbers.
    EXPECT_EQ(celle.value({1, 2}).tipo, "n");
    EXPECT_DOUBLE_EQ(celle.value({1, 2}).valore.toDouble(), 1234.5);
    EXPECT_DOUBLE_EQ(celle.value({2, 2}).valore.toDouble(), -0.01);
    EXPECT_DOUBLE_EQ(celle.value({1, 4}).valore.toDouble(), 3);
    // Dates are day numbers shown as "dd/mm/yyyy" (1 = 1900-01-01, with the 1900 leap day).
    const CellaXlsx data = celle.value({1, 3});
    EXPECT_EQ(data.tipo, "n");
    // Counting from 1899-12-30 already includes the fictitious 29 February 1900, so it is right
    // for dates from March 1900 on. 29 February 1980 becomes day 29280.
    EXPECT_EQ(data.valore.toInt(), QDate(1899, 12, 30).daysTo(QDate(1980, 2, 29)));
    EXPECT_EQ(FormatoStileXlsx(file, data.stile), "dd/mm/yyyy");
    // Empty values leave empty cells.
    EXPECT_FALSE(celle.contains({3, 1}));
    EXPECT_FALSE(celle.contains({3, 3}));
    // Three data rows fill sheet rows 1 to 3, so row 4 must not exist.
    EXPECT_FALSE(celle.contains({4, 0}));
}

TEST_F(EsportaXLS, SelectedRowsAndVisibleColumnsThroughTheDialogs)
{
    QTableView griglia;
    griglia.setModel(&modello);
    // Hiding column 2 moves "Nascita" from column 3 to column 2 of the sheet.
    griglia.setColumnHidden(2, true);
    griglia.setSelectionBehavior(QAbstractItemView::SelectRows);
    griglia.setSelectionMode(QAbstractItemView::MultiSelection);
    // Selected bottom row first, yet the sheet must follow the model order: row 0 lands on sheet
    // row 1 and row 2 on sheet row 2. MultiSelection lets the second call add to the first.
    griglia.selectRow(2);
    griglia.selectRow(0);
    PrgConf.Dirs.Documenti = dir.path() + "/";
    const QString file = dir.filePath("scelto.xlsx");
    {
        // The chosen name already holds something that is not a sheet; the export has to replace
        // it for the cells below to be readable.
        QFile vecchio(file);
        ASSERT_TRUE(vecchio.open(QIODevice::WriteOnly));
        vecchio.write("non un foglio");
    }
    ui->fileAnswers.push_back(file);
    ui->questionAnswers.push_back(MR_NO);

    EsprtaInXLS(&griglia, QString(), false);

    const auto* scelta = ui->last("file");
    ASSERT_NE(scelta, nullptr);
    EXPECT_EQ(scelta->text, dir.path() + "/");
    const auto* domanda = ui->last("question");
    ASSERT_NE(domanda, nullptr);
    EXPECT_EQ(domanda->text, "Vuoi aprire il file: " + file);
    EXPECT_EQ(domanda->buttons, QStringList({"&Si", "&No"}));
    EXPECT_EQ(ui->count("message"), 0);
    EXPECT_TRUE(ui->progressEvents.contains("open wait Esportazione dati in formato Microsoft Excel in corso..."));
    EXPECT_TRUE(ui->progressEvents.contains("row 3 Nome file XLS: " + file));
    EXPECT_EQ(ui->progressEvents.last(), "close");

    const auto celle = LeggiFoglioXlsx(file);
    EXPECT_EQ(celle.value({0, 2}).valore, "Nascita"); // the hidden column is left out
    EXPECT_EQ(celle.value({1, 0}).valore, "01234567890");
    EXPECT_EQ(celle.value({2, 0}).valore, "BNCLRA70C41F205Z");
    EXPECT_FALSE(celle.contains({3, 0}));
}

TEST_F(EsportaXLS, CancelledDialogWritesNothing)
{
    QTableView griglia;
    griglia.setModel(&modello);
    // No file answer is queued, so the dialog counts as cancelled. The export must stop there,
    // before the progress window opens.
    EsprtaInXLS(&griglia, "x.xlsx", true);
    EXPECT_EQ(ui->count("file"), 1);
    EXPECT_EQ(ui->count("question"), 0);
    EXPECT_TRUE(ui->progressEvents.isEmpty());
}

TEST_F(EsportaXLS, TreeChildrenFollowTheirParent)
{
    QStandardItemModel albero;
    albero.setHorizontalHeaderLabels({"Voce"});
    auto* a = new QStandardItem("A");
    a->appendRow(new QStandardItem("A1"));
    a->appendRow(new QStandardItem("A2"));
    albero.appendRow(a);
    albero.appendRow(new QStandardItem("B"));
    const QString file = dir.filePath("albero.xlsx");
    EsportaModelloInXLSX(albero, file);
    const auto celle = LeggiFoglioXlsx(file);
    QStringList colonna;
    // Starts at 1 to skip the header. The order is depth first: each parent, then its children,
    // then the next sibling.
    for (int r = 1; r <= 4; ++r)
        colonna << celle.value({r, 0}).valore;
    EXPECT_EQ(colonna, QStringList({"A", "A1", "A2", "B"}));
}

TEST_F(EsportaXLS, UnwritableFileIsReported)
{
    QTableView griglia;
    griglia.setModel(&modello);
    // The parent folders do not exist, so the file cannot be created. The progress window must
    // still be closed, and nobody may be asked to open a file that was not written.
    ui->fileAnswers.push_back(dir.filePath("manca/cartella/x.xlsx"));
    EsprtaInXLS(&griglia);
    ASSERT_EQ(ui->count("message"), 1);
    EXPECT_TRUE(ui->last("message")->text.contains("EsprtaInXLS"));
    EXPECT_EQ(ui->count("question"), 0);
    EXPECT_EQ(ui->progressEvents.last(), "close");
}

} // namespace
