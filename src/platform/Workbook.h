#pragma once
// A spreadsheet workbook held in memory: read from ".xlsx" (libzip + XML) or ".xls"
// (FreeXL), changed cell by cell, written as ".xlsx" (libxlsxwriter). Every sheet of
// the file is kept, so a workbook read and saved again loses none of its cells'
// values; styles and layout are not kept.
//
// FreeXL is not trusted with the program's memory: an ".xls" is read by a separate,
// short-lived reader process (XLS_READER_NAME beside the program) that hands the
// cells back as text; its crash, hang or garbled answer is an unreadable file.
//
// Rows, columns and sheets count from 0. Failures answer false with errorText().

#include <QDate>
#include <cstdio>
#include <QMap>
#include <QString>
#include <QVector>

struct WorkbookCell {
    enum Type { Empty, Text, Number, Boolean, Error };
    Type type = Empty;
    QString text;       // Text and Error cells (Error: "#DIV/0!" ...)
    double number = 0;  // Number cells; Boolean cells 0 or 1
    QString formula;    // the formula behind the value, without "="; empty for a constant
};

class Workbook {
public:
    // A new workbook with one empty sheet.
    Workbook();

    // Replaces the workbook with the file's ("xlsx" or "xls", told by the content).
    bool load(const QString& fileName);
    bool save(const QString& fileName);
    const QString& errorText() const { return m_error; }

    int sheetCount() const { return int(m_sheets.size()); }
    QString sheetName(int sheet) const;
    // -1 when there is none (names compared without regard to case).
    int sheetIndex(const QString& name) const;
    // Appends a sheet named "Foglio" + its number (the first free one); its index.
    int addSheet();

    // Highest used row / column + 1 of a sheet; 0 for an empty or missing sheet.
    int rowCount(int sheet) const;
    int colCount(int sheet) const;

    // An Empty cell outside the sheets or where nothing is stored.
    WorkbookCell cell(int sheet, int row, int col) const;
    // False for a position outside the sheets or beyond the format's limits.
    bool setCell(int sheet, int row, int col, const WorkbookCell& value);

    // The format's limits.
    static constexpr int MAX_ROWS = 1048576;
    static constexpr int MAX_COLS = 16384;

    // The ".xls" reader: by default XLS_READER_NAME in the running program's folder.
    // An empty program restores the default.
    static constexpr const char* XLS_READER_NAME = "dazaderuvuved770-xls";
    static constexpr int XLS_READER_TIMEOUT_MS = 60000;
    static void setXlsReader(const QString& program, int timeoutMs = XLS_READER_TIMEOUT_MS);

private:
    struct Sheet {
        QString name;
        QMap<quint64, WorkbookCell> cells; // row << 16 | col
    };
    static quint64 key(int row, int col) { return (quint64(row) << 16) | quint64(col); }
    bool loadXlsx(const QString& fileName);
    bool loadXls(const QString& fileName);
    bool fail(const QString& text);

    QVector<Sheet> m_sheets;
    QString m_error;
};

// The reader process's side: reads the ".xls" with FreeXL and writes its sheets and
// cells to out; the process's exit code (0 once the whole answer is written).
int WorkbookWriteXlsCells(const QString& fileName, std::FILE* out);

// The date of a spreadsheet serial number (1 = 1 January 1900, counting 1900 as a leap
// year as spreadsheets do); invalid below 1.
QDate WorkbookSerialToDate(double serial);
