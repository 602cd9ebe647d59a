#include "frame/LibHandleEvent.h"

TParametriHandleEvent ParametriHandleEvent;
THandleEventCallBack HandleEventApplicazione;

int SendHandleEventApplicazione(unsigned Msg, int wParam, int lParam)
{
    if (!HandleEventApplicazione)
        return 0;
    THandleEventParams params;
    return HandleEventApplicazione(Msg, wParam, lParam, params);
}
