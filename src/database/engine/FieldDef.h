#pragma once
// The kinds of field a data set holds and the description of one field.

#include <QString>
#include <QVector>

enum TFieldType : int {
    ftUnknown = 0,
    ftString,   // text with a maximum length (Size)
    ftMemo,     // text without length
    ftSmallint,
    ftInteger,
    ftLargeint,
    ftBoolean,
    ftFloat,    // binary floating point
    ftBCD,      // exact decimal (Precision digits, Size decimals)
    ftFMTBcd,   // wide exact decimal (15 digits or more)
    ftDate,
    ftTime,
    ftDateTime,
    ftBlob
};

// The name of a field kind as reports show it ("String", "BCD", ...).
QString NomeTipoCampoDati(TFieldType tipo);

bool IsTipoNumerico(TFieldType tipo);
bool IsTipoTesto(TFieldType tipo);

struct TFieldDef {
    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;      // length of a text, decimals of an exact decimal
    int Precision = 0; // digits of an exact decimal
    bool Required = false;
    QString TableName; // the table the column comes from, when known
    // Where the engine says a column of a kind the driver could not tell comes from
    // (PostgreSQL: its table and column); 0 when it does not say.
    qint64 OrigineMotore = 0;
};

using TFieldDefs = QVector<TFieldDef>;

// Reads a declared column type ("varchar(16)", "decimal(15,5)", "date", ...).
TFieldDef TipoDaDichiarazione(const QString& nome, const QString& tipoDichiarato);
