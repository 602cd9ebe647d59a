/*
 * Helpers with which the section rules fill value lists, compute amounts and recognise fields in a
 * series. Amounts pass through whole cents and rates through six decimals before they go back to
 * the mask. The row calculation is built on Valore and ScriviImporto.
 */
#include "product770/sections/Regole770Comuni.h"

#include "frame/LibCentesimi.h"
#include "masks/LibMaskApi.h"

#include <QRegularExpression>

TLista ListaCodici(const QStringList& Codici)
{
    TLista l;
    for (const QString& c : Codici)
        l.append({c, QString()});
    return l;
}

void RiempiLista(int IdMask, const TLista& Lista)
{
    ClearItemsComboBoxByIdMask(IdMask, true);
    for (const TVoceLista& v : Lista)
        AddItemComboBoxByIdMask(IdMask, v.first, v.second, true);
}

double Valore(int IdMask)
{
    return GetAsFloatByIdMask(IdMask, false);
}

double AlCentesimo(double Importo)
{
    qint64 centesimi = 0;
    // An amount the conversion refuses comes back unrounded, and ScriviImporto writes it as it is.
    if (!centesimi::DaDouble(Importo, 2, centesimi))
        return Importo;
    return centesimi::ADouble(centesimi, 2);
}

void ScriviImporto(int IdMask, double Importo)
{
    SetAsFloatByIdMask(IdMask, AlCentesimo(Importo), false);
}

qint64 Centesimi(int IdMask)
{
    qint64 c = 0;
    return centesimi::DaDouble(Valore(IdMask), 2, c) ? c : 0;
}

void ScriviCentesimi(int IdMask, qint64 Centesimi)
{
    SetAsFloatByIdMask(IdMask, centesimi::ADouble(Centesimi, 2), false);
}

double ImportoDaCentesimi(qint64 Centesimi)
{
    return centesimi::ADouble(Centesimi, 2);
}

void NormalizzaAliquota(int IdMask)
{
    // Only digits, one point and digits match: "12.5" is rewritten, "12,5" and "1.234,5" stay as
    // typed.
    static const QRegularExpression punto(QStringLiteral("^\\s*\\d+\\.\\d+\\s*$"));
    const QString testo = GetAsStringByIdMask(IdMask, false);
    if (!punto.match(testo).hasMatch())
        return;
    qint64 scalato = 0;
    if (centesimi::DaTesto(testo, 6, scalato))
        SetAsFloatByIdMask(IdMask, centesimi::ADouble(scalato, 6), false);
}

void CalcolaRigheImposta(int Importo, int Aliquota, int Imposta, int Passo, int Righe, double AliquotaMinima)
{
    for (int i = 0; i < Righe; ++i) {
        const double aliquota = Valore(Aliquota + Passo * i);
        if (aliquota >= AliquotaMinima)
            ScriviImporto(Imposta + Passo * i, Valore(Importo + Passo * i) * aliquota / 100);
    }
}

bool InSerie(int IdMask, int Primo, int Passo, int Righe)
{
    // With Primo 110, Passo 10 and Righe 5, field 150 belongs; 160 fails the upper bound and 115
    // the remainder.
    return IdMask >= Primo && IdMask < Primo + Passo * Righe && (IdMask - Primo) % Passo == 0;
}
