#pragma once
// Writing ".xlsx" workbooks: numbers stay numbers, dates are dates shown as
// "dd/mm/yyyy", text stays text (a tax code of digits is not turned into a number).

#include <QString>
#include <QVariant>
#include <memory>

// The look of a cell: bold, horizontal alignment and a solid fill (0xRRGGBB; negative
// for none).
struct XlsxStile {
    enum Allineamento { Generale, Sinistra, Destra, Centro };
    bool grassetto = false;
    Allineamento allineamento = Generale;
    int sfondo = -1;
};

class XlsxWriter {
public:
    XlsxWriter();
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    // Starts a workbook that close() writes to the file; false with errorText() on failure.
    bool open(const QString& fileName);
    // Adds a sheet and makes it the one written to.
    bool addSheet(const QString& name);
    // Rows and columns count from 0.
    bool write(int row, int col, const QVariant& value, bool bold = false);
    // Text with its look; an empty text still takes the fill.
    bool writeText(int row, int col, const QString& text, const XlsxStile& stile);
    void setColumnWidth(int col, double width);
    // Writes the file; false with errorText() when it could not be written.
    bool close();

    const QString& errorText() const { return m_error; }

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    QString m_error;
};
