#pragma once
// The 770 product's application handler, handed to the frame by the program's entry.

#include "frame/LibHandleEvent.h"

// Answers 0 to every event: the product never stops the start-up or the run.
int PrgHandleEvent(unsigned Msg, int wParam, int lParam, THandleEventParams& Params);

// Installs into the frame what the layers above it provide (main window, ...).
void InstallaServiziPrg();

// The product's identity (at MSG_INIT_APP) and declarant selection (at MSG_INIT_PRG).
void ImpostaIdentitaPrg();
void ImpostaSelezioneDichiarantePrg();
// The product's ribbon items.
void CreaMenuPrg();

// The product's commands (ribbon item ids).
inline constexpr int MENU_PRG_ISTRUZIONI = 200;
inline constexpr int MENU_PRG_NOVITA = 201;
inline constexpr int MENU_PRG_MODELLI_MINISTERIALI = 204;
