#pragma once
// TFileXLS: the program's one class for spreadsheet files. Rows, columns and sheets
// count from 1, cells are exchanged as text, and a failure is reported (exception
// report under the operation's name) and answered with a neutral value instead of
// raising. New files are written as ".xlsx" whatever their extension.

#include <QString>
#include <memory>

class Workbook;

class TFileXLS {
public:
    // Opens the file when it exists, else starts a workbook with one sheet. A file that
    // exists but cannot be read leaves the object without a workbook (reported), so that
    // a later Save cannot overwrite it with an empty one.
    explicit TFileXLS(const QString& NomeFile);
    ~TFileXLS();
    TFileXLS(const TFileXLS&) = delete;
    TFileXLS& operator=(const TFileXLS&) = delete;

    bool HaWorkbook() const { return FXlsFile != nullptr; }

    bool Save(const QString& NomeFile);

    void WriteText(int Row, int Col, const QString& Value);
    void WriteText(const QString& Cell, const QString& Value);
    QString ReadText(int Row, int Col);
    QString ReadText(const QString& Cell);
    int ReadInteger(int Row, int Col, int Default);
    int ReadInteger(const QString& Cell, int Default);
    double ReadFloat(int Row, int Col, double Default);
    double ReadFloat(const QString& Cell, double Default);
    QString ReadDate(int Row, int Col, const QString& Default);
    QString ReadDate(const QString& Cell, const QString& Default);
    QString ReadFormula(int Row, int Col);

    QString GetSheetName(int SheetIndex);
    bool SheetExists(const QString& Name);
    bool AddSheet();

    int ActiveSheet() const;
    void SetActiveSheet(int Value);
    QString ActiveSheetName() const;
    void SetActiveSheetName(const QString& Name);
    int SheetCount() const;
    int RowCount() const;
    int ColCount() const;

    // A cell name ("B12": one letter, then the row) as row and column; false (with the
    // message to the operator) when it is not one.
    static bool CellToRowCol(const QString& Cell, int& Row, int& Col);

private:
    QString leggiTesto(int Row, int Col);
    QString leggiData(int Row, int Col, const QString& Default);

    std::unique_ptr<Workbook> FXlsFile;
    int FActiveSheet = 0; // from 0
};
