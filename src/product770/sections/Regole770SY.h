#pragma once
// The rules of section SY: code lists only (exceptional events, income types, sex, the
// recipients' causal codes) and four amounts limited by the amount before them.

#include <QList>
#include <QPair>
#include <QString>

// The list a field of the SY mask offers; empty for a field without one.
QList<QPair<QString, QString>> ValoriQuadroSY(int IdMask);

int RegoleQuadroSY(unsigned Msg, int wParam, int lParam);
