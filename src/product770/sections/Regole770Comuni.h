#pragma once
// What the section rules share: value lists, amounts written rounded to the cent, rates
// chosen from a list written with a decimal point.

#include <QList>
#include <QPair>
#include <QString>

using TVoceLista = QPair<QString, QString>;
using TLista = QList<TVoceLista>;

// Codes without descriptions.
TLista ListaCodici(const QStringList& Codici);
// Replaces the field's value list.
void RiempiLista(int IdMask, const TLista& Lista);
// The field's value as a number (0 when empty).
double Valore(int IdMask);
// Writes an amount rounded to the cent, half away from zero.
void ScriviImporto(int IdMask, double Importo);
// The value rounded to the cent, half away from zero.
double AlCentesimo(double Importo);
// The field's amount in cents, for sums: binary fractions summed may fall short of a
// half cent that a rate then rounds the wrong way. What is no number counts 0.
qint64 Centesimi(int IdMask);
// Writes an amount given in cents.
void ScriviCentesimi(int IdMask, qint64 Centesimi);
// An amount in cents as a number, for a product with a rate.
double ImportoDaCentesimi(qint64 Centesimi);
// A rate written with a decimal point ("12.5", as the lists offer it) read as 12,5: an
// Italian reading would take the point for a thousands separator.
void NormalizzaAliquota(int IdMask);
// Rows of consecutive fields `Passo` apart: tax := amount × rate / 100, written only when
// the rate is at least AliquotaMinima.
void CalcolaRigheImposta(int Importo, int Aliquota, int Imposta, int Passo, int Righe, double AliquotaMinima = -1e300);
// Whether the field is one of `Righe` fields `Passo` apart from Primo.
bool InSerie(int IdMask, int Primo, int Passo, int Righe);
