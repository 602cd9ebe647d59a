/*
 * Offers three rates on entry to a rate field and has the tax worked out for 22 rows of four
 * fields, with amount 108, rate 109 and tax 110 in the first.
 */
#include "product770/sections/Regole770SM.h"

#include "frame/LibHandleEvent.h"
#include "masks/LibMaskApi.h"
#include "product770/sections/Quadri770.h"
#include "product770/sections/Regole770Comuni.h"

void CalcoloQuadroSM()
{
    CalcolaRigheImposta(108, 109, 110, 4, 22);
}

int RegoleQuadroSM(unsigned Msg, int wParam, int)
{
    if (Msg == MSG_CALCOLO)
        CalcoloQuadroSM();
    else if (ModoCampo(Msg) == mcEntrata && InSerie(wParam, 109, 4, 22))
        RiempiLista(wParam, ListaCodici({QStringLiteral("12,50"), QStringLiteral("20,00"), QStringLiteral("26,00")}));
    return 0;
}
