#pragma once
// The column vocabulary of every table the program makes: eight column types, each
// with its letter in the ".res" definitions, its column type and default, and the
// field kind it reads back as; a column list describes one table.

#include "database/engine/FieldDef.h"

#include <QString>
#include <QVector>
#include <functional>

class IniFile;

enum TTipoCampo : int {
    tcUnknown = 0, // "?"
    tcText,        // "A"  varchar(Size) default ''
    tcFloat,       // "N"  decimal(15,5) default 0
    tcInteger,     // "S"  decimal(6,0) default 0
    tcPercent,     // "$"  decimal(6,3) default 0
    tcDate,        // "D"  date
    tcMemo,        // "M"  text default ''
    tcExtended     // "E"  decimal(20,6) default 0
};

struct TCampoDef {
    QString Nome;
    TTipoCampo Tipo = tcUnknown;
    int Size = 0; // length of a tcText column; from a data set the field's size (text length, decimals)
};

using TListaCampiDef = QVector<TCampoDef>;

// The letter of a type ("A", ...; "?" for tcUnknown) and its name in reports ("Text", ...).
QChar LetteraTipoCampo(TTipoCampo tipo);
QString NomeTipoCampo(TTipoCampo tipo);
// The type whose letter is exactly the character (case counts); tcUnknown otherwise.
TTipoCampo TipoCampoDaLettera(QChar lettera);
// The column type and default as statements write it, before the engine's own
// spelling ("varchar(16) default ''"); empty for tcUnknown.
QString TipoSQLCampo(TTipoCampo tipo, int size);
// The type a field of a data set reads back as; false for a field kind outside the
// table (an exact decimal of another scale is tcUnknown, and true).
bool TipoCampoDaCampoDati(const TFieldDef& campo, TTipoCampo& tipo);
// The field of an in-memory table that holds a column of that type.
TFieldDef CampoDatiDaTipoCampo(const TCampoDef& campo);

// Where GetListaCampiTabella(IdRes) finds the ".res" definition of a table id; when
// none is installed, the loaded definitions (GetResInfo). nullptr: there is none,
// and the finder has said so.
using TTrovaDefinizioneRes = std::function<const IniFile*(int IdRes)>;
void SetTrovaDefinizioneRes(TTrovaDefinizioneRes trova);
const TTrovaDefinizioneRes& TrovaDefinizioneRes();
