#pragma once
// The rules of section SV (payments of the municipal surtax): its code lists, the tax
// codes it admits and the warning on a filled row without tax code.

#include <QStringList>

const QStringList& TributiSV();
QStringList NoteSV();

int RegoleQuadroSV(unsigned Msg, int wParam, int lParam);
