/*
 * Offers the codes and rates of a section with four rows and has their withholding worked out on
 * the calculation event. A rate field is handled twice, with its list filled on entry and its text
 * normalised on exit.
 */
#include "product770/sections/Regole770SL.h"

#include "frame/LibHandleEvent.h"
#include "masks/LibMaskApi.h"
#include "product770/sections/Quadri770.h"
#include "product770/sections/Regole770Comuni.h"

namespace {

const TLista& listaCompilatore()
{
    static const TLista l{
        {QStringLiteral("A"), QStringLiteral("il quadro è compilato dal soggetto intermediario individuato dalla normativa quale sostituto d’imposta in relazione ai proventi corrisposti.")},
        {QStringLiteral("B"), QStringLiteral("il quadro è compilato dalla società fiduciaria o da altro soggetto di cui all’art. 21, comma 2 del D.Lgs. n. 58 del 1998 che, per effetto di mandato fiduciario o analogo contratto, opera in nome proprio e per conto del beneficiario effettivo dei proventi. In tal caso la fiduciaria o altro soggetto dovrà indicare i dati del beneficiario effettivo e dei relativi proventi.")},
    };
    return l;
}

} // namespace

void CalcoloQuadroSL()
{
    // Amount 110, rate 111 and withholding 112, repeated every five fields for four rows. The rate
    // fields are therefore 111, 116, 121 and 126, and RegoleQuadroSL must test the same series on
    // entry and on exit.
    CalcolaRigheImposta(110, 111, 112, 5, 4);
}

int RegoleQuadroSL(unsigned Msg, int wParam, int)
{
    if (Msg == MSG_CALCOLO)
        CalcoloQuadroSL();
    else if (const int modo = ModoCampo(Msg); modo == mcEntrata) {
        if (wParam == 104)
            RiempiLista(wParam, listaCompilatore());
        else if (InSerie(wParam, 111, 5, 4))
            RiempiLista(wParam, ListaCodici({QStringLiteral("12.5"), QStringLiteral("20"), QStringLiteral("26")}));
    } else if (modo == mcUscita && InSerie(wParam, 111, 5, 4))
        NormalizzaAliquota(wParam);
    return 0;
}
