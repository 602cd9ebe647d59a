/*
 * Answers the section's mask events: a recalculation fills the row taxes and the summary, entering
 * a field locks it or offers a rate, and leaving field 139 or 140 checks the fiscal code typed
 * there.
 */
#include "product770/sections/Regole770SP.h"

#include "frame/LibHandleEvent.h"
#include "masks/LibMaskApi.h"
#include "product770/sections/Quadri770.h"
#include "product770/sections/Regole770Comuni.h"
#include "masks/LibCodiceFiscale.h"

void CalcoloQuadroSP()
{
    CalcolaRigheImposta(105, 106, 107, 4, 5);
    ScriviCentesimi(126, Centesimi(124) - Centesimi(125));
    ScriviCentesimi(130, Centesimi(127) + Centesimi(128) - Centesimi(129));
    // Must come last, since it reads 126 and 130 just written: 100 and 30 give 70.
    ScriviCentesimi(131, Centesimi(126) - Centesimi(130));
}

int RegoleQuadroSP(unsigned Msg, int wParam, int)
{
    if (Msg == MSG_CALCOLO) {
        CalcoloQuadroSP();
        return 0;
    }
    const int modo = ModoCampo(Msg);
    if (modo == mcEntrata) {
        if (wParam == 126 || wParam == 130 || wParam == 131 || wParam == 133)
            return 1;
        if (InSerie(wParam, 106, 4, 5))
            RiempiLista(wParam, ListaCodici({QStringLiteral("27,00")}));
    } else if (modo == mcUscita && (wParam == 139 || wParam == 140))
        ControllaCodiceFiscale(GetAsStringByIdMask(wParam, false));
    return 0;
}
