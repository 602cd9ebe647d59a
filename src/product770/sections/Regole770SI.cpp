/*
 * Fills the code lists of a section's rows on field entry and, on the calculation event, has
 * CalcolaRigheImposta work out the withholding from amount 108 and rate 109 into 111, for ten rows
 * five fields apart. The two lists are built once and shared by the rows that use them.
 */
#include "product770/sections/Regole770SI.h"

#include "frame/LibHandleEvent.h"
#include "masks/LibMaskApi.h"
#include "product770/sections/Quadri770.h"
#include "product770/sections/Regole770Comuni.h"

namespace {

const TLista& listaTitolo()
{
    static const TLista l{
        {QStringLiteral("A"), QStringLiteral("se la ritenuta è stata applicata a titolo d’acconto")},
        {QStringLiteral("I"), QStringLiteral("se la ritenuta è stata applicata a titolo d’imposta")},
    };
    return l;
}

const TLista& listaNatura()
{
    static const TLista l{
        {QStringLiteral("1"), QStringLiteral("Utili da partecipazione e di interessi riqualificati utili ai sensi dell’art. 98 del TUIR")},
        {QStringLiteral("2"), QStringLiteral("Proventi derivanti da titoli o strumenti finanziari equiparati di cui all'art. 44, c.2, lett. a), del TUIR")},
        {QStringLiteral("3"), QStringLiteral("Utili da contratti di associazione in partecipazione e cointeressenza di cui all'art. 44, c.1, lett. f), del TUIR sempreché non dedotti dall'associante in base alle norme del TUIR vigenti anteriormente alla riforma dell'imposizione sul reddito delle società di cui al D.Lgs. n. 344 del 2003")},
    };
    return l;
}

} // namespace

void CalcoloQuadroSI()
{
    // below 10 per cento the withholding is the operator's
    CalcolaRigheImposta(108, 109, 111, 5, 10, 10);
}

int RegoleQuadroSI(unsigned Msg, int wParam, int)
{
    if (Msg == MSG_CALCOLO)
        CalcoloQuadroSI();
    else if (ModoCampo(Msg) == mcEntrata) {
        // The first test covers 110 to 130, the first five rows; 150 and 155 are the same column
        // in rows nine and ten. The nature code, two fields further on, is offered in all ten rows
        // and also at 159.
        if (InSerie(wParam, 110, 5, 5) || wParam == 150 || wParam == 155)
            RiempiLista(wParam, listaTitolo());
        else if (InSerie(wParam, 112, 5, 10) || wParam == 159)
            RiempiLista(wParam, listaNatura());
    }
    return 0;
}
