#pragma once
// The event protocol between the frame and the product: the handler type, the
// global handler through which framework units send application events, the event
// in progress (printed in exception reports) and the event codes.

#include <QString>
#include <functional>

// No fields: every sender passes an empty one.
struct THandleEventParams {
};

using THandleEventCallBack = std::function<int(unsigned Msg, int wParam, int lParam, THandleEventParams& Params)>;

struct TParametriHandleEvent {
    unsigned Msg = 0;
    int WParam = 0;
    int LParam = 0;
    bool InCorso = false;
};

// The event being passed to the product (written only by DispatchHandleEvent).
extern TParametriHandleEvent ParametriHandleEvent;
// Through it framework units send application events; RunFramework stores
// DispatchHandleEvent in it.
extern THandleEventCallBack HandleEventApplicazione;

// The product's handler, kept from RunFramework on (one per process).
void SetHandlerProdotto(THandleEventCallBack handler);
const THandleEventCallBack& HandlerProdotto();

// Records the event in ParametriHandleEvent, calls the product's handler and clears
// InCorso also when the handler throws; the exception reaches the sender.
int DispatchHandleEvent(unsigned Msg, int wParam, int lParam, THandleEventParams& Params);

// The main window's handler: performs the frame's own menu commands, then forwards
// every event to the product. An exception is reported here and answers 0.
int AppHandleEvent(unsigned Msg, int wParam, int lParam, THandleEventParams& Params);

// AppHandleEvent with an empty parameter record.
int InviaHandleEvent(unsigned Msg, int wParam = 0, int lParam = 0);

// Sends an application event through HandleEventApplicazione with an empty
// parameter record; 0 when no handler is installed.
int SendHandleEventApplicazione(unsigned Msg, int wParam = 0, int lParam = 0);

// Puts the event globals back to their load-time state (tests).
void ResetHandleEvent();

// The frame's menu commands (MSG_ON_MENU with the id in wParam).
inline constexpr int MENU_IMPOSTAZIONI = 50004;
inline constexpr int MENU_RICERCA_AGGIORNAMENTI = 50007;
inline constexpr int MENU_CARTELLA_AGGIORNAMENTI = 50009;
inline constexpr int MENU_RESPONSABILITA = 50012;
inline constexpr int MENU_SUGGERIMENTI = 50015;
inline constexpr int MENU_PDF_INTEGRAZIONE = 50200;
inline constexpr int MENU_PDF_BROCHURE = 50201;
inline constexpr int MENU_PDF_SOSTITUTIVA = 50202;
inline constexpr int MENU_TEMA = 50300;
inline constexpr int MENU_TEMA_BASE = 50301;
inline constexpr int MENU_VIDEO_BASE = 50400;
inline constexpr int MENU_VIDEO_ULTIMO = 50450;

// Application events.
inline constexpr unsigned MSG_INIT_APP = 1;
inline constexpr unsigned MSG_RUN_APP = 2;
inline constexpr unsigned MSG_DONE_APP = 3;
inline constexpr unsigned MSG_INIT_APP_BEFORE_BDE_START = 4;
inline constexpr unsigned MSG_INIT_VIEW_LISTA_NOME_CAMPI = 5;
inline constexpr unsigned MSG_INIT_APP_BEFORE_READ_INF = 6;
inline constexpr unsigned MSG_INIT_PRG = 10;
inline constexpr unsigned MSG_RUN_PRG = 11;
inline constexpr unsigned MSG_DONE_PRG = 12;
inline constexpr unsigned MSG_BEFORE_RUN_PRG = 13;
inline constexpr unsigned MSG_ON_TIMER = 14;
inline constexpr unsigned MSG_INIT_PRG_DATABASE = 20;
inline constexpr unsigned MSG_INIT_SQ_FORM = 50;
inline constexpr unsigned MSG_FREE_SQ_FORM = 51;
inline constexpr unsigned MSG_OPEN_SQ_FORM = 52;
inline constexpr unsigned MSG_CLOSE_SQ_FORM = 53;
inline constexpr unsigned MSG_ON_NEW_DICH = 70;
inline constexpr unsigned MSG_ON_MENU = 80;
inline constexpr unsigned MSG_REFRESH_SQ = 93;
inline constexpr unsigned MSG_OPEN_MASKFORM = 94;
inline constexpr unsigned MSG_MODIFICA_AU = 95;
inline constexpr unsigned MSG_BEFORE_CONVALIDA_DICHIARANTE = 96;
inline constexpr unsigned MSG_AFTER_CONVALIDA_DICHIARANTE = 97;
inline constexpr unsigned MSG_AFTER_FREE_MASKFORM = 99;
inline constexpr unsigned MSG_BEFORE_CONVALIDA_GRUPPO = 100;
inline constexpr unsigned MSG_AFTER_CONVALIDA_GRUPPO = 101;
inline constexpr unsigned MSG_DICHIARAZIONE_VERIFICATA = 130;
inline constexpr unsigned MSG_BEFORE_CREATE_FILE_DBF = 150;
inline constexpr unsigned MSG_AFTER_CREATE_FILE_DBF = 151;
inline constexpr unsigned MSG_BEFORE_RESTRUCTURE_FILE_DBF = 152;
inline constexpr unsigned MSG_AFTER_RESTRUCTURE_FILE_DBF = 153;
inline constexpr unsigned MSG_BEFORE_CHECK_FILE_DBF = 154;
inline constexpr unsigned MSG_AFTER_CHECK_FILE_DBF = 155;
inline constexpr unsigned MSG_STATO_QUADRI = 158;
inline constexpr unsigned MSG_COMANDO_NASCOSTO = 160;
inline constexpr unsigned MSG_DISTURBA = 170;
inline constexpr unsigned MSG_INIZIO_IMPORTA_DA_TELEMATICO = 179;
inline constexpr unsigned MSG_IMPORTA_DA_TELEMATICO = 180;
inline constexpr unsigned MSG_FINE_IMPORTA_DA_TELEMATICO = 181;
inline constexpr unsigned MSG_RUN_EXPO = 200;

// Mask events: sent by a mask form to its section handler only.
inline constexpr unsigned MSG_INIT_MASK_FORM = 54;
inline constexpr unsigned MSG_FREE_MASK_FORM = 55;
inline constexpr unsigned MSG_AFTER_INIT_MASK_FORM = 56;
inline constexpr unsigned MSG_ON_ENTER = 60;
inline constexpr unsigned MSG_ON_EXIT = 61;
inline constexpr unsigned MSG_ON_KEY_DOWN = 62;
inline constexpr unsigned MSG_ON_CLICK_EDIT_BUTTON = 63;
inline constexpr unsigned MSG_ON_CLICK = 64;
inline constexpr unsigned MSG_ON_EXIT_EDIT_EXTERNAL = 65;
inline constexpr unsigned MSG_ON_ENTER_EDIT_EXTERNAL = 66;
inline constexpr unsigned MSG_ON_KEY_PRESS = 67;
inline constexpr unsigned MSG_ON_CLOSEUP = 69;
inline constexpr unsigned MSG_ON_SAVE_DB_INIT_TRANSACTION = 71;
inline constexpr unsigned MSG_ON_SAVE_DB = 72;
inline constexpr unsigned MSG_ON_DELETE_DB = 73;
inline constexpr unsigned MSG_ON_SAVE_DB_RICALCOLO = 75;
inline constexpr unsigned MSG_ON_AFTER_SAVE_DB = 76;
inline constexpr unsigned MSG_ON_AFTER_SAVE_DB_RICALCOLO = 77;
inline constexpr unsigned MSG_ON_AFTER_DELETE_DB = 78;
inline constexpr unsigned MSG_ON_QUADRO_VUOTO = 79;
inline constexpr unsigned MSG_SETUP_CAMPI = 90;
inline constexpr unsigned MSG_DORIPRESA = 91;
inline constexpr unsigned MSG_CALCOLO = 92;
inline constexpr unsigned MSG_IF_ESEGUI_RICALCOLO = 98;
inline constexpr unsigned MSG_BEFORE_DUPLICA_ELEMENTO = 156;
inline constexpr unsigned MSG_AFTER_DUPLICA_ELEMENTO = 157;
