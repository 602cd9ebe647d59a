#pragma once
// Another program's top-level window, named by the id the window system gives it: a
// program of the suite passes its own main window's id to the program it starts.

#include <QString>
#include <QtGlobal>

// Asks the window manager to iconify that window, as a window manager expects any
// client to ask (X11: the message WM_CHANGE_STATE with IconicState, sent to the root
// window). False, with the reason, when nothing was asked: an id that names no window,
// a session that is not X11 (Wayland, offscreen).
bool MinimizzaFinestraEsterna(quint64 IdFinestra, QString* Motivo = nullptr);
