/*
 * Carries events from the frame to the product's single handler. AppHandleEvent performs menu
 * commands and then calls HandleEventApplicazione; once RunFramework has stored
 * DispatchHandleEvent there, the event is recorded and handed to the product. Exceptions pass
 * through DispatchHandleEvent and stop in AppHandleEvent, while SendHandleEventApplicazione lets
 * them reach its caller.
 */
#include "frame/LibHandleEvent.h"

#include "frame/LibComandiFrame.h"
#include "frame/LibFormati.h"
#include "frame/LibMessaggi.h"

TParametriHandleEvent ParametriHandleEvent;
THandleEventCallBack HandleEventApplicazione;

namespace {
THandleEventCallBack& handlerProdotto()
{
    // A function-local static is built on first use, so it is ready even when another unit calls
    // in during static initialisation.
    static THandleEventCallBack handler;
    return handler;
}

} // namespace

void SetHandlerProdotto(THandleEventCallBack handler)
{
    handlerProdotto() = std::move(handler);
}

const THandleEventCallBack& HandlerProdotto()
{
    return handlerProdotto();
}

int DispatchHandleEvent(unsigned Msg, int wParam, int lParam, THandleEventParams& Params)
{
    ParametriHandleEvent.Msg = Msg;
    ParametriHandleEvent.WParam = wParam;
    ParametriHandleEvent.LParam = lParam;
    ParametriHandleEvent.InCorso = true;
    // The destructor runs on return and on a throw alike; Msg, WParam and LParam keep their values
    // afterwards.
    struct FineEvento {
        ~FineEvento() { ParametriHandleEvent.InCorso = false; }
    } fine;
    const THandleEventCallBack& handler = handlerProdotto();
    return handler ? handler(Msg, wParam, lParam, Params) : 0;
}

int AppHandleEvent(unsigned Msg, int wParam, int lParam, THandleEventParams& Params)
{
    try {
        if (Msg == MSG_ON_MENU)
            EseguiComandoFrame(wParam, lParam);
        return HandleEventApplicazione ? HandleEventApplicazione(Msg, wParam, lParam, Params) : 0;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("AppHandleEvent"),
                              {QStringLiteral("Msg: ") + IntToStr(Msg),
                               QStringLiteral("WParam: ") + IntToStr(wParam),
                               QStringLiteral("LParam: ") + IntToStr(lParam)});
        return 0;
    }
}

int InviaHandleEvent(unsigned Msg, int wParam, int lParam)
{
    THandleEventParams params;
    return AppHandleEvent(Msg, wParam, lParam, params);
}

int SendHandleEventApplicazione(unsigned Msg, int wParam, int lParam)
{
    // Calling an empty std::function would throw std::bad_function_call, hence the test.
    if (!HandleEventApplicazione)
        return 0;
    THandleEventParams params;
    return HandleEventApplicazione(Msg, wParam, lParam, params);
}

void ResetHandleEvent()
{
    ParametriHandleEvent = TParametriHandleEvent{};
    HandleEventApplicazione = nullptr;
    handlerProdotto() = nullptr;
}
