/*
 * Gives cell-level access to a workbook through rows, columns and sheets counted from 1, which are
 * turned into the 0-based indexes of Workbook at each call. Reads go through leggiTesto, which
 * checks the limits and gets trimmed text from testoCella; the typed readers then convert that
 * text. Errors raised on the way are caught in the public methods, logged with their parameters
 * and answered with a default or empty result. FXlsFile is null after a failed load, so each
 * method that uses the workbook tests it first. Cell reads and writes act on the sheet held in
 * FActiveSheet.
 */
#include "transfer/LibExcel.h"

#include "frame/LibFormati.h"
#include "frame/LibMessaggi.h"
#include "platform/Workbook.h"

#include <QFileInfo>
#include <cmath>

namespace {

QStringList righeRigaColonna(int Row, int Col)
{
    return {QStringLiteral("Row: ") + IntToStr(Row), QStringLiteral("Col: ") + IntToStr(Col)};
}

QStringList righeCella(const QString& Cell)
{
    return {QStringLiteral("Cell: ") + Cell};
}

// Whole numbers are written without decimals, so 12.0 becomes "12" and ReadInteger can convert it,
// while 12.5 goes to FloatToStr. Below 1e15 a double holds every integer exactly and the cast to
// qint64 cannot overflow. An empty cell gives an empty string.
QString testoCella(const WorkbookCell& c)
{
    switch (c.type) {
    case WorkbookCell::Text:
    case WorkbookCell::Error:
        return c.text;
    case WorkbookCell::Number:
        if (std::abs(c.number) < 1e15 && c.number == std::floor(c.number))
            return IntToStr(qint64(c.number));
        return FloatToStr(c.number);
    case WorkbookCell::Boolean:
        return c.number != 0 ? QStringLiteral("1") : QStringLiteral("0");
    case WorkbookCell::Empty:
        break;
    }
    return QString();
}

} // namespace

// An empty name or a missing file leaves the new, empty workbook in place, ready to be filled and
// saved. A file that exists but cannot be loaded drops the workbook instead, which later calls see
// as a null FXlsFile.
TFileXLS::TFileXLS(const QString& NomeFile) : FXlsFile(std::make_unique<Workbook>())
{
    if (NomeFile.isEmpty() || !QFileInfo(NomeFile).isFile())
        return;
    try {
        if (!FXlsFile->load(NomeFile))
            GeneraEccezione(FXlsFile->errorText(), QStringLiteral("Create (XLS)"));
    } catch (...) {
        FXlsFile.reset();
        LogEccezioneParametri(QStringLiteral("Create (XLS)"), {QStringLiteral("Nome file: ") + NomeFile});
    }
}

TFileXLS::~TFileXLS() = default;

bool TFileXLS::Save(const QString& NomeFile)
{
    if (!FXlsFile)
        return false;
    try {
        if (!FXlsFile->save(NomeFile))
            GeneraEccezione(FXlsFile->errorText(), QStringLiteral("Save (XLS)"));
        return true;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("Save (XLS)"), {QStringLiteral("Nome file: ") + NomeFile});
        return false;
    }
}

// An empty Value stores an Empty cell rather than a Text cell with no characters. The limits are
// not tested here: a position that setCell refuses is raised as an error and logged.
void TFileXLS::WriteText(int Row, int Col, const QString& Value)
{
    if (!FXlsFile)
        return;
    try {
        WorkbookCell c;
        c.type = Value.isEmpty() ? WorkbookCell::Empty : WorkbookCell::Text;
        c.text = Value;
        if (!FXlsFile->setCell(FActiveSheet, Row - 1, Col - 1, c))
            GeneraEccezione(FXlsFile->errorText(), QStringLiteral("WriteText (XLS)"));
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("WriteText (XLS)"), righeRigaColonna(Row, Col));
    }
}

void TFileXLS::WriteText(const QString& Cell, const QString& Value)
{
    int r = 0;
    int c = 0;
    // The workbook is tested first, so without one the reference is not parsed and CellToRowCol
    // shows no message. The other overloads that take a cell name keep the same order.
    if (!FXlsFile || !CellToRowCol(Cell, r, c))
        return;
    try {
        WorkbookCell cella;
        cella.type = Value.isEmpty() ? WorkbookCell::Empty : WorkbookCell::Text;
        cella.text = Value;
        if (!FXlsFile->setCell(FActiveSheet, r - 1, c - 1, cella))
            GeneraEccezione(FXlsFile->errorText(), QStringLiteral("WriteText (XLS)"));
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("WriteText (XLS)"), righeCella(Cell));
    }
}

// Needs a non-null FXlsFile, which the callers test beforehand. Raises outside 1..MAX_ROWS and
// 1..MAX_COLS, before the 0-based indexes are computed, so it must be called inside a try block as
// the public readers do.
QString TFileXLS::leggiTesto(int Row, int Col)
{
    if (Row < 1 || Col < 1 || Row > Workbook::MAX_ROWS || Col > Workbook::MAX_COLS)
        GeneraEccezione(QStringLiteral("Cella fuori dai limiti del foglio: riga %1, colonna %2").arg(Row).arg(Col),
                        QStringLiteral("ReadText (XLS)"));
    return testoCella(FXlsFile->cell(FActiveSheet, Row - 1, Col - 1)).trimmed();
}

QString TFileXLS::ReadText(int Row, int Col)
{
    if (!FXlsFile)
        return QString();
    try {
        return leggiTesto(Row, Col);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ReadText (XLS)"), righeRigaColonna(Row, Col));
        return QString();
    }
}

QString TFileXLS::ReadText(const QString& Cell)
{
    int r = 0;
    int c = 0;
    if (!FXlsFile || !CellToRowCol(Cell, r, c))
        return QString();
    try {
        return leggiTesto(r, c);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ReadText (XLS)"), righeCella(Cell));
        return QString();
    }
}

// Default stands for three cases: no workbook, text that StrToIntDef cannot convert, and a
// position outside the sheet. Only the last is logged here.
int TFileXLS::ReadInteger(int Row, int Col, int Default)
{
    if (!FXlsFile)
        return Default;
    try {
        return StrToIntDef(leggiTesto(Row, Col), Default);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ReadInteger (XLS)"), righeRigaColonna(Row, Col));
        return Default;
    }
}

int TFileXLS::ReadInteger(const QString& Cell, int Default)
{
    int r = 0;
    int c = 0;
    if (!FXlsFile || !CellToRowCol(Cell, r, c))
        return Default;
    try {
        return StrToIntDef(leggiTesto(r, c), Default);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ReadInteger (XLS)"), righeCella(Cell));
        return Default;
    }
}

// A numeric cell passes through text: testoCella formats it and StrToFloatDef parses it back, so
// the two must agree on the decimal separator.
double TFileXLS::ReadFloat(int Row, int Col, double Default)
{
    if (!FXlsFile)
        return Default;
    try {
        return StrToFloatDef(leggiTesto(Row, Col), Default);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ReadFloat (XLS)"), righeRigaColonna(Row, Col));
        return Default;
    }
}

double TFileXLS::ReadFloat(const QString& Cell, double Default)
{
    int r = 0;
    int c = 0;
    if (!FXlsFile || !CellToRowCol(Cell, r, c))
        return Default;
    try {
        return StrToFloatDef(leggiTesto(r, c), Default);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ReadFloat (XLS)"), righeCella(Cell));
        return Default;
    }
}

// Accepts a date written as text or a serial number and raises on anything else; only an empty
// cell gives Default here. Text dates come back as written apart from the separators and the
// year-first order, while serials are formatted by DateToStr.
QString TFileXLS::leggiData(int Row, int Col, const QString& Default)
{
    QString testo = leggiTesto(Row, Col);
    if (testo.isEmpty())
        return Default;
    // Cuts a time of day off: "2024-03-05 10:30" becomes "2024-03-05".
    const qsizetype blank = testo.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        testo = testo.left(blank);
    if (testo.contains(QLatin1Char('/')) || testo.contains(QLatin1Char('-'))) {
        testo.replace(QLatin1Char('-'), QLatin1Char('/'));
        // A slash at index 4 means the year comes first. The fixed positions need two-digit months
        // and days: "2024/03/05" gives "05" from 8, "03" from 5 and "2024" from the left, hence
        // "05/03/2024".
        if (testo.indexOf(QLatin1Char('/')) == 4)
            testo = testo.mid(8, 2) + QLatin1Char('/') + testo.mid(5, 2) + QLatin1Char('/') + testo.left(4);
        QDate d;
        if (!TryStrToDate(testo, d))
            GeneraEccezione(QStringLiteral("Data non valida: ") + testo, QStringLiteral("ReadDate (XLS)"));
        return testo;
    }
    double seriale = 0;
    // Text that is not a number yields an invalid QDate, so both it and a serial without a date
    // end in the same error below.
    const QDate d = TryStrToFloat(testo, seriale) ? WorkbookSerialToDate(seriale) : QDate();
    if (!d.isValid())
        GeneraEccezione(QStringLiteral("Data non valida: ") + testo, QStringLiteral("ReadDate (XLS)"));
    return DateToStr(d);
}

QString TFileXLS::ReadDate(int Row, int Col, const QString& Default)
{
    if (!FXlsFile)
        return Default;
    try {
        return leggiData(Row, Col, Default);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ReadDate (XLS)"), righeRigaColonna(Row, Col));
        return Default;
    }
}

QString TFileXLS::ReadDate(const QString& Cell, const QString& Default)
{
    int r = 0;
    int c = 0;
    if (!FXlsFile || !CellToRowCol(Cell, r, c))
        return Default;
    try {
        return leggiData(r, c, Default);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ReadDate (XLS)"), righeCella(Cell));
        return Default;
    }
}

// The result has a leading "=", so a stored "A1+B1" is returned as "=A1+B1"; a cell without a
// formula gives an empty string, not "=".
QString TFileXLS::ReadFormula(int Row, int Col)
{
    if (!FXlsFile)
        return QString();
    try {
        leggiTesto(Row, Col); // the limits
        const QString f = FXlsFile->cell(FActiveSheet, Row - 1, Col - 1).formula;
        return f.isEmpty() ? QString() : QStringLiteral("=") + f;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ReadFormula (XLS)"), righeRigaColonna(Row, Col));
        return QString();
    }
}

QString TFileXLS::GetSheetName(int SheetIndex)
{
    if (!FXlsFile)
        return QString();
    try {
        if (SheetIndex < 1 || SheetIndex > FXlsFile->sheetCount())
            GeneraEccezione(QStringLiteral("Foglio inesistente: ") + IntToStr(SheetIndex), QStringLiteral("GetSheetName (XLS)"));
        return FXlsFile->sheetName(SheetIndex - 1);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("GetSheetName (XLS)"), {QStringLiteral("Sheet: ") + IntToStr(SheetIndex)});
        return QString();
    }
}

bool TFileXLS::SheetExists(const QString& Name)
{
    return FXlsFile && FXlsFile->sheetIndex(Name) >= 0;
}

// FActiveSheet is not moved to the new sheet: reads and writes stay on the earlier one until
// SetActiveSheet or SetActiveSheetName is called.
bool TFileXLS::AddSheet()
{
    if (!FXlsFile)
        return false;
    try {
        FXlsFile->addSheet();
        return true;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("AddSheet (XLS)"), {});
        return false;
    }
}

// Returns 0 without a workbook, a value no sheet can have because numbering starts at 1.
int TFileXLS::ActiveSheet() const
{
    return FXlsFile ? FActiveSheet + 1 : 0;
}

// A number outside 1..SheetCount is logged and the active sheet stays as it was, so later writes
// go to the previous sheet.
void TFileXLS::SetActiveSheet(int Value)
{
    if (!FXlsFile)
        return;
    try {
        if (Value < 1 || Value > FXlsFile->sheetCount())
            GeneraEccezione(QStringLiteral("Foglio inesistente: ") + IntToStr(Value), QStringLiteral("SetActiveSheet (XLS)"));
        FActiveSheet = Value - 1;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("SetActiveSheet (XLS)"), {QStringLiteral("Valore: ") + IntToStr(Value)});
    }
}

QString TFileXLS::ActiveSheetName() const
{
    return FXlsFile ? FXlsFile->sheetName(FActiveSheet) : QString();
}

void TFileXLS::SetActiveSheetName(const QString& Name)
{
    if (!FXlsFile)
        return;
    try {
        const int i = FXlsFile->sheetIndex(Name);
        // Tested before the assignment so that FActiveSheet never takes the negative index of an
        // unknown name.
        if (i < 0)
            GeneraEccezione(QStringLiteral("Foglio inesistente: ") + Name, QStringLiteral("SetActiveSheetName (XLS)"));
        FActiveSheet = i;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("SetActiveSheetName (XLS)"), {QStringLiteral("Nome: ") + Name});
    }
}

int TFileXLS::SheetCount() const
{
    return FXlsFile ? FXlsFile->sheetCount() : 0;
}

int TFileXLS::RowCount() const
{
    return FXlsFile ? FXlsFile->rowCount(FActiveSheet) : 0;
}

int TFileXLS::ColCount() const
{
    return FXlsFile ? FXlsFile->colCount(FActiveSheet) : 0;
}

// Reads one column character followed by the row, ignoring case: "b12" becomes "B12", Col is 66 -
// 64 = 2 and Row is 12. In "AB12" the row part would be "B12", which is not a number, so the name
// is refused. A refusal shows a message and sets both outputs to 0. The upper limits are left to
// the later cell access.
bool TFileXLS::CellToRowCol(const QString& Cell, int& Row, int& Col)
{
    const QString nome = Cell.toUpper();
    Row = 0;
    Col = 0;
    if (nome.size() >= 2) {
        const QChar prima = nome.at(0);
        if ((prima >= QLatin1Char('A') && prima <= QLatin1Char('Z')) || prima == QLatin1Char('_')) {
            // "A" has code 65 and so gives column 1, "Z" gives 26, and "_" with code 95 gives 31.
            Col = prima.unicode() - 64;
            Row = StrToIntDef(nome.mid(1), 0);
        }
    }
    if (Row >= 1 && Col >= 1)
        return true;
    ViewMessaggio({QStringLiteral("Funzione: CellToRowCol"), QStringLiteral("Parametro non valido"),
                   QStringLiteral("Cell: ") + Cell},
                  QString(), MSG_KIND_INFORMAZIONE);
    Row = 0;
    Col = 0;
    return false;
}
