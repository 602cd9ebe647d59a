/*
 * Translates a column type between its forms: the letter of the definitions, the report name, the
 * SQL type and the field description of a data set. The mappings are separate switches that must
 * agree: the decimals in TipoSQLCampo are the scales that TipoCampoDaCampoDati recognises and
 * CampoDatiDaTipoCampo writes. The last functions hold one finder of table definitions shared by
 * the whole program.
 */
#include "database/engine/ListaCampi.h"

QChar LetteraTipoCampo(TTipoCampo tipo)
{
    switch (tipo) {
    case tcText: return u'A';
    case tcFloat: return u'N';
    case tcInteger: return u'S';
    case tcPercent: return u'$';
    case tcDate: return u'D';
    case tcMemo: return u'M';
    case tcExtended: return u'E';
    case tcUnknown: break;
    }
    return u'?';
}

QString NomeTipoCampo(TTipoCampo tipo)
{
    switch (tipo) {
    case tcText: return QStringLiteral("Text");
    case tcFloat: return QStringLiteral("Float");
    case tcInteger: return QStringLiteral("Integer");
    case tcPercent: return QStringLiteral("Percent");
    case tcDate: return QStringLiteral("Date");
    case tcMemo: return QStringLiteral("Memo");
    case tcExtended: return QStringLiteral("Extended");
    case tcUnknown: break;
    }
    return QStringLiteral("Unknown");
}

// Searches through LetteraTipoCampo, so the letters are written in one place only. A new type must
// also join this list, or its letter reads back as tcUnknown.
TTipoCampo TipoCampoDaLettera(QChar lettera)
{
    for (TTipoCampo t : {tcText, tcFloat, tcInteger, tcPercent, tcDate, tcMemo, tcExtended})
        if (LetteraTipoCampo(t) == lettera)
            return t;
    return tcUnknown;
}

// The size is used by text columns alone. The decimal forms give digits and scale: decimal(6,3)
// holds up to 999.999. Callers must expect the empty text of tcUnknown.
QString TipoSQLCampo(TTipoCampo tipo, int size)
{
    switch (tipo) {
    case tcText: return QStringLiteral("varchar(%1) default ''").arg(size);
    case tcFloat: return QStringLiteral("decimal(15,5) default 0");
    case tcInteger: return QStringLiteral("decimal(6,0) default 0");
    case tcPercent: return QStringLiteral("decimal(6,3) default 0");
    case tcDate: return QStringLiteral("date");
    case tcMemo: return QStringLiteral("text default ''");
    case tcExtended: return QStringLiteral("decimal(20,6) default 0");
    case tcUnknown: break;
    }
    return QString();
}

bool TipoCampoDaCampoDati(const TFieldDef& campo, TTipoCampo& tipo)
{
    tipo = tcUnknown;
    switch (campo.DataType) {
    case ftString: tipo = tcText; return true;
    case ftMemo: tipo = tcMemo; return true;
    case ftDate: tipo = tcDate; return true;
    case ftBCD:
    // For exact decimals Size is the scale, and the precision is not looked at: scale 3 gives
    // tcPercent, scale 2 leaves tcUnknown and still returns true.
    case ftFMTBcd:
        // the scale tells the type; any other scale has none
        switch (campo.Size) {
        case 5: tipo = tcFloat; break;
        case 0: tipo = tcInteger; break;
        case 3: tipo = tcPercent; break;
        case 6: tipo = tcExtended; break;
        default: break;
        }
        return true;
    default: return false;
    }
}

// For decimals Size is the number of decimals, not a length: tcFloat, with precision 15 and scale
// 5, leaves ten digits before the point. The campo.Size of the caller matters only for text.
TFieldDef CampoDatiDaTipoCampo(const TCampoDef& campo)
{
    TFieldDef d;
    d.Name = campo.Nome;
    switch (campo.Tipo) {
    case tcText:
        d.DataType = ftString;
        d.Size = campo.Size;
        break;
    case tcFloat:
        d.DataType = ftFMTBcd;
        d.Size = 5;
        d.Precision = 15;
        break;
    case tcInteger:
        d.DataType = ftBCD;
        d.Size = 0;
        d.Precision = 6;
        break;
    case tcPercent:
        d.DataType = ftBCD;
        d.Size = 3;
        d.Precision = 6;
        break;
    case tcDate: d.DataType = ftDate; break;
    case tcMemo: d.DataType = ftMemo; break;
    case tcExtended:
        d.DataType = ftFMTBcd;
        d.Size = 6;
        d.Precision = 20;
        break;
    case tcUnknown: d.DataType = ftUnknown; break;
    }
    return d;
}

namespace {
// Built on first use, so a finder can be installed even while other static objects are being
// initialised.
TTrovaDefinizioneRes& trovaDefinizione()
{
    static TTrovaDefinizioneRes t;
    return t;
}
} // namespace

void SetTrovaDefinizioneRes(TTrovaDefinizioneRes trova)
{
    trovaDefinizione() = std::move(trova);
}

// Returns the shared object itself, so a reference kept by a caller sees a finder installed later.
const TTrovaDefinizioneRes& TrovaDefinizioneRes()
{
    return trovaDefinizione();
}
