/*
 * Offers the rates for a section's rows and works out the tax of each row from its amount and
 * rate. RegoleQuadroSH either runs the whole calculation or, on entry to a field, fills its list
 * or shows a notice; listaAliquote decides by field id, and an empty list means the field gets
 * none.
 */
#include "product770/sections/Regole770SH.h"

#include "frame/LibHandleEvent.h"
#include "masks/LibMaskApi.h"
#include "product770/sections/Quadri770.h"
#include "product770/sections/Regole770Comuni.h"

namespace {

TLista listaAliquote(int id)
{
    if (id == 110 || id == 113)
        return ListaCodici({QStringLiteral("12,50"), QStringLiteral("20,00"), QStringLiteral("27,00")});
    // Rate fields are three apart: 110 and 113, then these six from 116 to 131, then 134 and 137,
    // which makes the ten rows that CalcoloQuadroSH hands to CalcolaRigheImposta.
    if (InSerie(id, 116, 3, 6))
        return ListaCodici({QStringLiteral("6,25"), QStringLiteral("12,50"), QStringLiteral("20,00"),
                            QStringLiteral("26,00"), QStringLiteral("27,00")});
    if (id == 134 || id == 137)
        return ListaCodici(
            {QStringLiteral("10,00"), QStringLiteral("20,00"), QStringLiteral("25,00"), QStringLiteral("26,00")});
    if (InSerie(id, 144, 3, 3))
        return ListaCodici({QStringLiteral("10,00"), QStringLiteral("20,00"), QStringLiteral("25,00")});
    return {};
}

} // namespace

void CalcoloQuadroSH()
{
    CalcolaRigheImposta(109, 110, 111, 3, 10);
    ScriviImporto(140, Valore(139) * 0.125);
    ScriviImporto(142, Valore(141) * 0.2);
    // Six rows laid out as amount, rate, tax: for 145 the amount is 143 and the rate 144, so 1000
    // at 20 gives 200.
    for (int imposta = 145; imposta <= 160; imposta += 3)
        ScriviImporto(imposta, Valore(imposta - 2) * Valore(imposta - 1) / 100);
}

int RegoleQuadroSH(unsigned Msg, int wParam, int)
{
    if (Msg == MSG_CALCOLO)
        CalcoloQuadroSH();
    else if (ModoCampo(Msg) == mcEntrata) {
        if (wParam == 139)
            DisplayInfoMask(
                true,
                QStringLiteral(
                    "ATTENZIONE Qualora i redditi di capitale siano stati assoggettati ad una ritenuta inferiore a quelle sopra indicate, non deve essere compilato il presente quadro, bensi il Quadro SF ai fini della comunicazione dall'art.10, commma 2, del D.Lgs.n.461/1997"));
        else if (const TLista l = listaAliquote(wParam); !l.isEmpty())
            RiempiLista(wParam, l);
    }
    return 0;
}
