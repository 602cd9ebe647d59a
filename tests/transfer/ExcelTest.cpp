// The spreadsheet wrapper: 1-based cells exchanged as text, neutral answers and an
// exception report instead of errors.

#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "platform/Workbook.h"
#include "support/TestSupport.h"
#include "transfer/LibExcel.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checks TFileXLS by writing workbooks into a temporary folder, opening them again and comparing
// what the typed readers return. The fixture owns that folder and a scripted UI that records each
// message, so a test can check both the answer a call gives and whether anything was reported.
// Messages are consumed through a cursor: asking for them marks them as seen, which lets a test
// separate silent calls from reported ones. The flag raised in SetUp is global and is lowered
// again in TearDown, so it does not leak into later tests.
class Excel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        InterfacciaAttiva = true;
    }
    void TearDown() override { InterfacciaAttiva = false; }

    QString file(const QString& nome) const { return dir.filePath(nome); }
    // Texts of the messages shown since the last call.
    QStringList messaggi()
    {
        // The recorded list itself is not cleared, so a test that needs the same messages twice
        // must keep the returned list.
        QStringList r;
        for (; letti < ui->shown.size(); ++letti)
            r << ui->shown[letti].text;
        return r;
    }
    // A workbook with numbers and texts as a spreadsheet program stores them.
    QString cartellaConNumeri()
    {
        // Workbook counts sheet, row and column from 0, while TFileXLS counts from 1: the 42
        // stored at (0, 1, 1) is read back as row 2, column 2, or "B2".
        Workbook wb;
        const auto testo = [](const QString& t) { return WorkbookCell{WorkbookCell::Text, t, 0, {}}; };
        const auto numero = [](double n) { return WorkbookCell{WorkbookCell::Number, {}, n, {}}; };
        wb.setCell(0, 0, 0, testo(QStringLiteral("  ROSSI MARIO  ")));
        wb.setCell(0, 1, 0, testo(QStringLiteral("12a")));
        wb.setCell(0, 1, 1, numero(42));
        wb.setCell(0, 2, 0, testo(QStringLiteral("1,5")));
        wb.setCell(0, 2, 1, numero(-1234.25));
        wb.setCell(0, 3, 0, testo(QStringLiteral("2024-12-31 00:00:00")));
        // A date held as a day serial: 45657 is 31/12/2024, the same day as the text in the cell
        // to its left.
        wb.setCell(0, 3, 1, numero(45657));
        wb.setCell(0, 3, 2, testo(QStringLiteral("2024/13/45")));
        wb.setCell(0, 3, 3, testo(QStringLiteral("05/03/2024")));
        // The formula is stored without its equals sign and with its result beside it: B2 holds
        // 42, and 42 / 14 = 3.
        wb.setCell(0, 4, 0, WorkbookCell{WorkbookCell::Number, {}, 3, QStringLiteral("SUM(B2:B2)/14")});
        const QString nome = file(QStringLiteral("numeri.xlsx"));
        // EXPECT, because ASSERT returns without a value and would not compile in a function that
        // returns a QString.
        EXPECT_TRUE(wb.save(nome));
        return nome;
    }

    testsupport::ScriptedUi ui;
    QTemporaryDir dir;
    size_t letti = 0;
};

} // namespace

TEST_F(Excel, NewWorkbookIsWrittenAndReadBack)
{
    const QString nome = file(QStringLiteral("Esporta.xls"));
    {
        // The file does not exist yet, so the wrapper starts a workbook with one empty sheet. The
        // inner scope destroys it before the file is reopened, so the later reads come from disk.
        TFileXLS xls(nome);
        ASSERT_TRUE(xls.HaWorkbook());
        EXPECT_EQ(xls.SheetCount(), 1);
        EXPECT_EQ(xls.RowCount(), 0);
        EXPECT_EQ(xls.ColCount(), 0);
        xls.WriteText(1, 1, QStringLiteral("key1"));
        xls.WriteText(2, 1, QStringLiteral("00123456789"));
        // Column 2 stays empty in this row; the column count of 3 checked after reopening follows
        // the furthest used column, not the number of filled cells.
        xls.WriteText(2, 3, QStringLiteral("Città"));
        ASSERT_TRUE(xls.AddSheet());
        xls.SetActiveSheet(2);
        xls.WriteText(QStringLiteral("c4"), QStringLiteral("secondo"));
        EXPECT_TRUE(xls.Save(nome));
    }
    TFileXLS xls(nome);
    ASSERT_EQ(xls.SheetCount(), 2);
    // Sheet 2 was active when the file was saved, yet a reopened workbook starts on sheet 1.
    EXPECT_EQ(xls.ActiveSheet(), 1);
    EXPECT_EQ(xls.RowCount(), 2);
    EXPECT_EQ(xls.ColCount(), 3);
    EXPECT_EQ(xls.ReadText(2, 1), "00123456789") << "a code of digits stays text";
    EXPECT_EQ(xls.ReadText(QStringLiteral("C2")), "Città");
    EXPECT_EQ(xls.ReadText(5, 5), "");
    xls.SetActiveSheet(2);
    EXPECT_EQ(xls.ReadText(4, 3), "secondo");
    EXPECT_EQ(xls.GetSheetName(2), xls.ActiveSheetName());
    EXPECT_TRUE(xls.SheetExists(xls.GetSheetName(1).toUpper()));
    xls.SetActiveSheetName(xls.GetSheetName(1));
    EXPECT_EQ(xls.ActiveSheet(), 1);
    EXPECT_TRUE(messaggi().isEmpty());
}

TEST_F(Excel, TypedReadersConvertTheCellText)
{
    TFileXLS xls(cartellaConNumeri());
    EXPECT_EQ(xls.ReadText(1, 1), "ROSSI MARIO");
    // "12a" begins with digits but is not a whole number, so the default comes back instead of 12.
    EXPECT_EQ(xls.ReadInteger(2, 1, 5), 5);
    EXPECT_EQ(xls.ReadInteger(QStringLiteral("B2"), 5), 42);
    EXPECT_DOUBLE_EQ(xls.ReadFloat(3, 1, 0), 1.5);
    EXPECT_EQ(xls.ReadText(3, 2), "-1234,25") << "numbers read with the decimal comma";
    EXPECT_DOUBLE_EQ(xls.ReadFloat(QStringLiteral("B3"), 0), -1234.25);
    EXPECT_DOUBLE_EQ(xls.ReadFloat(1, 1, 7.5), 7.5);

    struct Caso {
        int riga, colonna;
        QString atteso;
    };
    // Text with a time, a day serial and text already in day/month/year order all come out as
    // dd/mm/yyyy. The unused cell (9, 9) gives the default without a report.
    for (const Caso& c : {Caso{4, 1, QStringLiteral("31/12/2024")}, Caso{4, 2, QStringLiteral("31/12/2024")},
                          Caso{4, 4, QStringLiteral("05/03/2024")}, Caso{9, 9, QStringLiteral("vuota")}})
        EXPECT_EQ(xls.ReadDate(c.riga, c.colonna, QStringLiteral("vuota")), c.atteso) << c.riga << "," << c.colonna;
    EXPECT_TRUE(messaggi().isEmpty());

    // Month 13 makes this text an impossible date: the default is returned as for an empty cell,
    // but here one report names the function and the row.
    EXPECT_EQ(xls.ReadDate(4, 3, QStringLiteral("01/01/2000")), "01/01/2000") << "no such date";
    const QStringList m = messaggi();
    ASSERT_EQ(m.size(), 1);
    EXPECT_TRUE(m[0].contains(QStringLiteral("ReadDate (XLS)"))) << m[0].toStdString();
    EXPECT_TRUE(m[0].contains(QStringLiteral("Row: 4"))) << m[0].toStdString();

    EXPECT_EQ(xls.ReadFormula(5, 1), "=SUM(B2:B2)/14");
    EXPECT_EQ(xls.ReadText(5, 1), "3") << "a formula cell reads as its value";
    EXPECT_EQ(xls.ReadFormula(1, 1), "");
}

TEST_F(Excel, CellNames)
{
    int r = 0;
    int c = 0;
    // The letter gives the column and the digits the row, in either letter case: "b3" is row 3,
    // column 2.
    EXPECT_TRUE(TFileXLS::CellToRowCol(QStringLiteral("b3"), r, c));
    EXPECT_EQ(r, 3);
    EXPECT_EQ(c, 2);
    EXPECT_TRUE(TFileXLS::CellToRowCol(QStringLiteral("Z120"), r, c));
    EXPECT_EQ(c, 26);
    EXPECT_TRUE(messaggi().isEmpty());
    // Refused in turn: two column letters, no row, row 0, digits before the letter, and an empty
    // name. Columns past Z are therefore reachable by number but not by name.
    for (const QString& sbagliata : {QStringLiteral("AB3"), QStringLiteral("A"), QStringLiteral("A0"), QStringLiteral("3B"),
                                     QString()}) {
        EXPECT_FALSE(TFileXLS::CellToRowCol(sbagliata, r, c)) << sbagliata.toStdString();
        EXPECT_EQ(messaggi(), QStringList{QStringLiteral("Funzione: CellToRowCol\r\nParametro non valido\r\nCell: ") + sbagliata});
    }
    TFileXLS xls(QString{});
    xls.WriteText(QStringLiteral("AB3"), QStringLiteral("x"));
    EXPECT_EQ(xls.RowCount(), 0) << "a bad cell name writes nothing";
    EXPECT_EQ(xls.ReadInteger(QStringLiteral("A"), 9), 9);
}

TEST_F(Excel, FailuresAreReportedAndAnsweredNeutrally)
{
    // An empty file name also gives a usable workbook with one sheet, so sheets 2 and 3 are out of
    // range below.
    TFileXLS xls(QString{});
    xls.SetActiveSheet(3);
    EXPECT_EQ(xls.ActiveSheet(), 1);
    xls.SetActiveSheetName(QStringLiteral("Nessuno"));
    EXPECT_EQ(xls.ReadText(0, 1), "");
    xls.WriteText(1, 0, QStringLiteral("x"));
    EXPECT_EQ(xls.GetSheetName(2), "");
    // The folder "manca" was not created, so the file cannot be written there.
    EXPECT_FALSE(xls.Save(file(QStringLiteral("manca/dentro.xlsx"))));
    const QStringList m = messaggi();
    // Both lists follow the order of the failing calls above, so entry i of each belongs to
    // message i; a call added there needs an entry in both.
    const QStringList attesi = {QStringLiteral("SetActiveSheet (XLS)"), QStringLiteral("SetActiveSheetName (XLS)"),
                                QStringLiteral("ReadText (XLS)"), QStringLiteral("WriteText (XLS)"),
                                QStringLiteral("GetSheetName (XLS)"), QStringLiteral("Save (XLS)")};
    const QStringList righe = {QStringLiteral("Valore: 3"), QStringLiteral("Nome: Nessuno"), QStringLiteral("Row: 0"),
                               QStringLiteral("Col: 0"), QStringLiteral("Sheet: 2"), QStringLiteral("Nome file: ")};
    // Must stop the test on a mismatch, since the loop uses the message index on both lists.
    ASSERT_EQ(m.size(), attesi.size()) << m.join(QStringLiteral("\n---\n")).toStdString();
    for (int i = 0; i < m.size(); ++i) {
        EXPECT_TRUE(m[i].contains(attesi[i])) << m[i].toStdString();
        EXPECT_TRUE(m[i].contains(righe[i])) << m[i].toStdString();
    }
    for (const auto& s : ui->shown)
        EXPECT_EQ(s.kind, MSG_KIND_ERRORE);
}

TEST_F(Excel, UnreadableFileIsNeverOverwritten)
{
    const QString nome = file(QStringLiteral("dati.xls"));
    const QByteArray contenuto("\xD0\xCF\x11\xE0 non proprio un foglio", 28);
    {
        // The block closes the file, so its bytes are on disk before the wrapper tries to read it.
        QFile f(nome);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contenuto);
    }
    TFileXLS xls(nome);
    // A failed load does not throw out of the constructor; callers have to ask HaWorkbook.
    EXPECT_FALSE(xls.HaWorkbook());
    const QStringList m = messaggi();
    ASSERT_EQ(m.size(), 1);
    EXPECT_TRUE(m[0].contains(QStringLiteral("Create (XLS)")));
    EXPECT_TRUE(m[0].contains(QStringLiteral("Nome file: ") + nome));

    xls.WriteText(1, 1, QStringLiteral("x"));
    // Saving to the very path that failed to load is refused, otherwise an empty workbook could
    // replace the user's data.
    EXPECT_FALSE(xls.Save(nome));
    EXPECT_EQ(xls.SheetCount(), 0);
    EXPECT_EQ(xls.ReadText(1, 1), "");
    EXPECT_EQ(xls.ReadInteger(1, 1, 4), 4);
    EXPECT_TRUE(messaggi().isEmpty()) << "without a workbook nothing more is said";
    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Comparing the bytes on disk proves the file was left alone, which the false result of Save
    // alone would not.
    EXPECT_EQ(f.readAll(), contenuto);
}
