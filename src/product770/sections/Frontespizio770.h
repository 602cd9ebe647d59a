#pragma once
// The frontispiece of the 770 (table id 3, also the list of declarants): its opener,
// its mask handler, and two small lookups other sections use.

#include "frame/LibHandleEvent.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Opens the frontispiece mask for the current declarant (or a new one).
bool ApriFrontespizio();

// Answers 1 to entering a read-only field, 2 to a save that must not happen, else 0.
int GestioneFrontespizio(unsigned Msg, int wParam, int lParam, THandleEventParams& Params);

// Whether the code is a row of the F24 tax-code table. Without the F24 module's
// definitions there is nothing to check against and every code passes.
bool EsisteCodiceTributoF24(const QString& CodiceTributo);

// Whether the text equals one of the items (case counts).
bool CodiceInElenco(const QString& Codice, const QStringList& Elenco);

// The value list a coded field of the frontispiece offers (value, description); empty
// for a field without one.
QList<QPair<QString, QString>> ValoriFrontespizio(int IdMask);

// The frontispiece's section boxes, the column each one is stored in and the section
// tables it reflects.
struct TCaselleQuadro {
    int IdMask;
    QList<int> IdRes;
    QString Colonna;
};
const QList<TCaselleQuadro>& CaselleQuadriFrontespizio();

// The section boxes of a declaration (its stored key) as its sections' rows give them,
// column name to ticked, in the order of CaselleQuadriFrontespizio; nullopt when a table
// cannot be counted. Presenza, when given, answers for a table whether the declaration
// has rows there (nullopt: it cannot tell, the rows are counted); NomeTabella, when
// given, gives the tables' names (for many declarations, looked up once).
std::optional<QList<QPair<QString, bool>>>
QuadriCompilati770(const QString& Key,
                   const std::function<std::optional<bool>(const QString& Tabella)>& Presenza = {},
                   const std::function<QString(int IdRes)>& NomeTabella = {});
// Brings the section boxes of the declaration's frontispiece row in step with its
// sections' rows (a declaration without a frontispiece row is left alone); false when
// they could not be counted or stored.
bool AggiornaQuadriCompilati770(const QString& Key);

// The information text of the "flag di conferma" field.
QString InfoFlagConferma();
