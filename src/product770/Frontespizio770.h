#pragma once
// The frontispiece of the 770 (table id 3, also the list of declarants): its opener,
// its mask handler, and two small lookups other sections use.

#include "frame/LibHandleEvent.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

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

// The frontispiece's section boxes and the section tables each one reflects.
struct TCaselleQuadro {
    int IdMask;
    QList<int> IdRes;
};
const QList<TCaselleQuadro>& CaselleQuadriFrontespizio();

// The information text of the "flag di conferma" field.
QString InfoFlagConferma();
