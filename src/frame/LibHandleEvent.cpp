#include "frame/LibHandleEvent.h"

#include "frame/LibComandiFrame.h"
#include "frame/LibMessaggi.h"

TParametriHandleEvent ParametriHandleEvent;
THandleEventCallBack HandleEventApplicazione;

namespace {
THandleEventCallBack& handlerProdotto()
{
    static THandleEventCallBack handler;
    return handler;
}

const TNomeMsg NOMI_MSG[] = {
    {1, "MSG_INIT_APP"},
    {2, "MSG_RUN_APP"},
    {3, "MSG_DONE_APP"},
    {4, "MSG_INIT_APP_BEFORE_BDE_START"},
    {5, "MSG_INIT_VIEW_LISTA_NOME_CAMPI"},
    {10, "MSG_INIT_PRG"},
    {11, "MSG_RUN_PRG"},
    {12, "MSG_DONE_PRG"},
    {13, "MSG_BEFORE_RUN_PRG"},
    {14, "MSG_ON_TIMER"},
    {20, "MSG_INIT_PRG_DATABASE"},
    {50, "MSG_INIT_SQ_FORM"},
    {51, "MSG_FREE_SQ_FORM"},
    {52, "MSG_OPEN_SQ_FORM"},
    {53, "MSG_CLOSE_SQ_FORM"},
    {54, "MSG_INIT_MASK_FORM"},
    {55, "MSG_FREE_MASK_FORM"},
    {56, "MSG_AFTER_INIT_MASK_FORM"},
    {60, "MSG_ON_ENTER"},
    {61, "MSG_ON_EXIT"},
    {62, "MSG_ON_KEY_DOWN"},
    {63, "MSG_ON_CLICK_EDIT_BUTTON"},
    {64, "MSG_ON_CLICK"},
    {65, "MSG_ON_EXIT_EDIT_EXTERNAL"},
    {66, "MSG_ON_ENTER_EDIT_EXTERNAL"},
    {67, "MSG_ON_KEY_PRESS"},
    {69, "MSG_ON_CLOSEUP"},
    {70, "MSG_ON_NEW_DICH"},
    {71, "MSG_ON_SAVE_DB_INIT_TRANSACTION"},
    {72, "MSG_ON_SAVE_DB"},
    {73, "MSG_ON_DELETE_DB"},
    {75, "MSG_ON_SAVE_DB_RICALCOLO"},
    {76, "MSG_ON_AFTER_SAVE_DB"},
    {77, "MSG_ON_AFTER_SAVE_DB_RICALCOLO"},
    {78, "MSG_ON_AFTER_DELETE_DB"},
    {79, "MSG_ON_QUADRO_VUOTO"},
    {80, "MSG_ON_MENU"},
    {90, "MSG_SETUP_CAMPI"},
    {91, "MSG_DORIPRESA"},
    {92, "MSG_CALCOLO"},
    {93, "MSG_REFRESH_SQ"},
    {94, "MSG_OPEN_MASKFORM"},
    {95, "MSG_MODIFICA_AU"},
    {96, "MSG_BEFORE_CONVALIDA_DICHIARANTE"},
    {97, "MSG_AFTER_CONVALIDA_DICHIARANTE"},
    {98, "MSG_IF_ESEGUI_RICALCOLO"},
    {99, "MSG_AFTER_FREE_MASKFORM"},
    {100, "MSG_BEFORE_CONVALIDA_GRUPPO"},
    {101, "MSG_AFTER_CONVALIDA_GRUPPO"},
    {130, "MSG_DICHIARAZIONE_VERIFICATA"},
    {150, "MSG_BEFORE_CREATE_FILE_DBF"},
    {151, "MSG_AFTER_CREATE_FILE_DBF"},
    {152, "MSG_BEFORE_RESTRUCTURE_FILE_DBF"},
    {153, "MSG_AFTER_RESTRUCTURE_FILE_DBF"},
    {154, "MSG_BEFORE_CHECK_FILE_DBF"},
    {155, "MSG_AFTER_CHECK_FILE_DBF"},
    {156, "MSG_BEFORE_DUPLICA_ELEMENTO"},
    {157, "MSG_AFTER_DUPLICA_ELEMENTO"},
    {158, "MSG_STATO_QUADRI"},
    {160, "MSG_COMANDO_NASCOSTO"},
    {170, "MSG_DISTURBA"},
    {179, "MSG_INIZIO_IMPORTA_DA_TELEMATICO"},
    {180, "MSG_IMPORTA_DA_TELEMATICO"},
    {181, "MSG_FINE_IMPORTA_DA_TELEMATICO"},
};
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
                              {QStringLiteral("Msg: ") + QString::number(Msg),
                               QStringLiteral("WParam: ") + QString::number(wParam),
                               QStringLiteral("LParam: ") + QString::number(lParam)});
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
    if (!HandleEventApplicazione)
        return 0;
    THandleEventParams params;
    return HandleEventApplicazione(Msg, wParam, lParam, params);
}

const TNomeMsg* TabellaNomiMsg(int& quanti)
{
    quanti = int(std::size(NOMI_MSG));
    return NOMI_MSG;
}

QString GetNomeMsg(unsigned Msg)
{
    for (const TNomeMsg& n : NOMI_MSG) {
        if (n.codice == Msg)
            return QString::fromLatin1(n.nome);
    }
    return QString::number(Msg);
}

void ResetHandleEvent()
{
    ParametriHandleEvent = TParametriHandleEvent{};
    HandleEventApplicazione = nullptr;
    handlerProdotto() = nullptr;
}
