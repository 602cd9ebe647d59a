/*
 * Turns a declared SQL column type into a field description and answers simple questions about
 * field kinds. TipoDaDichiarazione splits the declaration into a base name and up to two
 * arguments, then walks a chain of tests on the base name where the first match wins, so the order
 * of the tests matters. The other functions are plain lookups on TFieldType, and none of them
 * keeps data between calls.
 */
#include "database/engine/FieldDef.h"

#include <QRegularExpression>

QString NomeTipoCampoDati(TFieldType tipo)
{
    switch (tipo) {
    case ftUnknown: return QStringLiteral("Unknown");
    case ftString: return QStringLiteral("String");
    case ftMemo: return QStringLiteral("Memo");
    case ftSmallint: return QStringLiteral("Smallint");
    case ftInteger: return QStringLiteral("Integer");
    case ftLargeint: return QStringLiteral("Largeint");
    case ftBoolean: return QStringLiteral("Boolean");
    case ftFloat: return QStringLiteral("Float");
    case ftBCD: return QStringLiteral("BCD");
    case ftFMTBcd: return QStringLiteral("FMTBcd");
    case ftDate: return QStringLiteral("Date");
    case ftTime: return QStringLiteral("Time");
    case ftDateTime: return QStringLiteral("DateTime");
    case ftBlob: return QStringLiteral("Blob");
    }
    return QStringLiteral("Unknown");
}

bool IsTipoNumerico(TFieldType tipo)
{
    switch (tipo) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
    case ftFloat:
    case ftBCD:
    case ftFMTBcd: return true;
    default: return false;
    }
}

bool IsTipoTesto(TFieldType tipo)
{
    return tipo == ftString || tipo == ftMemo;
}

TFieldDef TipoDaDichiarazione(const QString& nome, const QString& tipoDichiarato)
{
    TFieldDef d;
    d.Name = nome;
    const QString t = tipoDichiarato.trimmed().toLower();
    // The pattern knows lower case alone, hence toLower above. Words of the base are parted by
    // single spaces, then come one or two arguments: "decimal(15,5)" gives "decimal", 15 and 5. It
    // is not anchored at its end, so anything after the arguments is ignored. Without a match the
    // whole text is the base and both arguments are empty.
    static const QRegularExpression re(
        QStringLiteral("^([a-z_][a-z_0-9]*(?: [a-z_][a-z_0-9]*)*)\\s*(?:\\(\\s*(\\d+|max)\\s*(?:,\\s*(\\d+)\\s*)?\\))?"));
    const QRegularExpressionMatch m = re.match(t);
    const QString base = m.hasMatch() ? m.captured(1).trimmed() : t;
    const QString a1 = m.captured(2);
    const QString a2 = m.captured(3);
    if (base.contains(QLatin1String("char")) || base == QLatin1String("dz_testo") || base == QLatin1String("string")) {
        // No length, or "max", means a text without limit: "varchar(16)" is an ftString of 16,
        // while "varchar" and "varchar(max)" are ftMemo.
        if (!a1.isEmpty() && a1 != QLatin1String("max")) {
            d.DataType = ftString;
            d.Size = a1.toInt();
        } else {
            d.DataType = ftMemo;
        }
    } else if (base.startsWith(QLatin1String("dz_testo_"))) {
        d.DataType = ftString;
        // The length is part of the name, after the nine characters of the prefix: "dz_testo_16"
        // gives 16. A rest that is not a number gives 0.
        d.Size = base.mid(9).toInt();
    } else if (base == QLatin1String("text") || base == QLatin1String("ntext") || base == QLatin1String("clob")
               || base == QLatin1String("citext")) {
        d.DataType = ftMemo;
    } else if (base == QLatin1String("decimal") || base == QLatin1String("numeric")) {
        if (a1.isEmpty()) {
            d.DataType = ftFloat;
        } else {
            d.Precision = a1.toInt();
            d.Size = a2.isEmpty() ? 0 : a2.toInt();
            // "decimal(15,5)" reaches the wide kind with 5 decimals; "decimal(14)" stays ftBCD
            // with none. CampoPostgres draws the line at the same 15 digits.
            d.DataType = d.Precision >= 15 ? ftFMTBcd : ftBCD;
        }
    } else if (base == QLatin1String("smallint") || base == QLatin1String("int2") || base == QLatin1String("tinyint")) {
        d.DataType = ftSmallint;
    } else if (base == QLatin1String("int") || base == QLatin1String("integer") || base == QLatin1String("int4")) {
        d.DataType = ftInteger;
    } else if (base == QLatin1String("bigint") || base == QLatin1String("int8")) {
        d.DataType = ftLargeint;
    } else if (base == QLatin1String("real") || base == QLatin1String("float") || base.startsWith(QLatin1String("double"))
               || base == QLatin1String("float4") || base == QLatin1String("float8")) {
        d.DataType = ftFloat;
    } else if (base == QLatin1String("date")) {
        d.DataType = ftDate;
    } else if (base == QLatin1String("datetime") || base.startsWith(QLatin1String("timestamp"))
               || base == QLatin1String("smalldatetime")) {
        // This branch has to stay ahead of the "time" prefix below, which would take "timestamp"
        // as well.
        d.DataType = ftDateTime;
    } else if (base.startsWith(QLatin1String("time"))) {
        d.DataType = ftTime;
    } else if (base == QLatin1String("bool") || base == QLatin1String("boolean") || base == QLatin1String("bit")) {
        d.DataType = ftBoolean;
    } else if (base == QLatin1String("blob") || base == QLatin1String("bytea") || base.contains(QLatin1String("binary"))
               || base == QLatin1String("image")) {
        d.DataType = ftBlob;
    }
    // A declaration that no branch knows is not an error: the field comes back as ftUnknown with
    // size 0.
    return d;
}
