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

// How well a window's title names a program by its description, the suite's descriptions
// holding one another ("... RED" in "... Redditi PF"): 0 not at all; otherwise the title is
// the description or begins with it and a separator (" - ", " [", blanks to the end), the
// same case ranking above another case, the whole title above a beginning.
int CorrispondenzaTitolo(const QString& Titolo, const QString& Descrizione);

// Asks the window manager to bring to the front, out of its icon if it is one, the top-level
// window whose title names Descrizione best (CorrispondenzaTitolo; the first listed among
// equals), among those the window manager lists (the root window's _NET_CLIENT_LIST; the
// title is _NET_WM_NAME, else WM_NAME); this program's own windows are passed over. The
// request is EWMH's _NET_ACTIVE_WINDOW, sent to the root window on the operator's behalf.
// False, with the reason, when nothing was asked: an empty description, no such window, a
// window manager that lists none, a session that is not X11.
bool AttivaFinestraEsterna(const QString& Descrizione, QString* Motivo = nullptr);
