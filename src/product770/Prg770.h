#pragma once
// The 770 product's application handler, handed to the frame by the program's entry,
// and the product's commands.

#include "frame/LibHandleEvent.h"

#include <QList>
#include <QString>
#include <functional>

// Answers 0 to every event: the product never stops the start-up or the run.
int PrgHandleEvent(unsigned Msg, int wParam, int lParam, THandleEventParams& Params);

// Installs into the frame what the layers above it provide (main window, ...).
void InstallaServiziPrg();
// The 770 writer in print mode behind "Stampa modelli" and "Modelli" (part of
// InstallaServiziPrg).
void InstallaScrittoreStampa770();

// The product's identity (at MSG_INIT_APP) and declarant selection (at MSG_INIT_PRG).
void ImpostaIdentitaPrg();
void ImpostaSelezioneDichiarantePrg();
// The product's ribbon, with the common tabs in between (at MSG_INIT_PRG).
void CreaMenuPrg();
// The product's items of the main window's "Avanzate" bar (at MSG_INIT_SQ_FORM).
void CreaMenuSQPrg();

// Runs one product command; an id outside the product's table does nothing.
void EseguiMenuPrg(int Comando);

// ---- the product's commands (ribbon item ids)
inline constexpr int MENU_PRG_CANCELLA_ST = 112;
inline constexpr int MENU_PRG_CANCELLA_SV = 114;
inline constexpr int MENU_PRG_ST_DA_F24 = 116;
inline constexpr int MENU_PRG_SV_DA_F24 = 118;
inline constexpr int MENU_PRG_IMPORTA_TELEMATICO = 126;
inline constexpr int MENU_PRG_ISTRUZIONI = 200;
inline constexpr int MENU_PRG_NOVITA = 201;
inline constexpr int MENU_PRG_MODELLI = 203;
inline constexpr int MENU_PRG_MODELLI_MINISTERIALI = 204;
inline constexpr int MENU_PRG_GENERAZIONE = 209;
inline constexpr int MENU_PRG_RIEPILOGO_TRIBUTI = 214;
inline constexpr int MENU_PRG_CONTROLLO_ENTRATEL = 1305;
inline constexpr int MENU_PRG_STAMPA_MODELLI = 2031;
// Not a ribbon item: the entry of the unattended export (MSG_RUN_EXPO), installed by id
// like the commands.
inline constexpr int COMANDO_PRG_ESPORTAZIONE = 90200;

// ---- entries of the commands served by other units of the product
using TComandoPrg = std::function<void()>;
// Installs (or, with an empty entry, removes) the entry of a command and refreshes the
// ribbon item's state.
void InstallaComandoPrg(int Comando, TComandoPrg Entry);
// Removes every installed entry (tests).
void ResetComandiPrg();
// Every command id EseguiMenuPrg serves, in table order.
QList<int> ComandiMenuPrg();
// Why the command cannot run in this build; empty when it can.
QString MotivoComandoPrgNonDisponibile(int Comando);
// Enables the product's items whose command can run and disables the others, with the
// reason as their hint.
void AggiornaStatoMenuPrg();

// Deletes ST (82) or SV (83) rows of the current declarant chosen in the batch window,
// then renumbers the rest and recomputes the section's state.
void CancellaPercipiente(int IdRes);
// Forgets the declarant code the delete command keeps between its steps.
void ResetCancellaPercipiente();
