#pragma once
// Reads back the cells of an ".xlsx" sheet: what a spreadsheet program would show
// as the cell's stored value (shared and inline strings, numbers, booleans).

#include <QMap>
#include <QPair>
#include <QString>

struct CellaXlsx {
    QString tipo; // "s" text, "n" number, "b" boolean
    QString valore;
    int stile = 0;
};

// (row, column) from 0 -> cell; empty when the file cannot be read.
QMap<QPair<int, int>, CellaXlsx> LeggiFoglioXlsx(const QString& nomeFile, int foglio = 1);
// The number format code of a cell style ("dd/mm/yyyy"), empty for the general one.
QString FormatoStileXlsx(const QString& nomeFile, int stile);

// How a cell style looks: bold font, horizontal alignment ("left", "right", "center";
// empty for the general one) and the solid fill's colour ("FFC5D9F1"; empty for none).
struct AspettoXlsx {
    bool grassetto = false;
    QString allineamento;
    QString sfondo;
};
AspettoXlsx AspettoStileXlsx(const QString& nomeFile, int stile);
