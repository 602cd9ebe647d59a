#pragma once
// The frame's own menu commands and the ribbon items that carry them: the tab
// "Strumenti" and the video menu.

#include "frame/LibHooks.h"

#include <QMap>

// Performs the frame's command id (MSG_ON_MENU); other ids do nothing.
void EseguiComandoFrame(int id, int lParam);

// The tab "Strumenti" as the frame wants it.
TSchedaRibbon MenuStrumenti();
// Hands the tab "Strumenti" to the ribbon and marks the current skin.
void CreaMenuStrumenti();

// The update web server: scheme, host and port of the configured update address;
// empty when none is configured or updates are off.
QString UrlServerAggiornamenti();
// Address of the video list of the running product on that server; empty without one.
QString UrlListaVideo();
// The group "Formazione" of the tab "Home" built from the video list (INI text).
TSchedaRibbon MenuVideo(const QString& listaVideo);
// Hands the menu of the video list to the ribbon and keeps its links.
void ImpostaMenuVideo(const QString& listaVideo);
// Asks for the video list without waiting for it and sets its menu when it arrives;
// nothing without an update server. A failure is one line in the status bar and the log.
void AddMenuVideo();
// Opens the link of a video item; nothing for an unknown id.
void ApriVideo(int id);
// Links of the video items built by AddMenuVideo, by command id.
const QMap<int, QString>& LinkVideo();

// Opens a document or a folder with the desktop's program; false when it could not.
bool ApriConShell(const QString& percorso);
// A web address as configured ("www.example.it") opened in the browser: one without a
// scheme is taken as https, never as a file. False when it could not (said why).
bool ApriIndirizzoWeb(const QString& indirizzo);
// The address with its scheme: "https://" added when it has none.
QString IndirizzoWebCompleto(const QString& indirizzo);
// Opens a document of the folder; a document that is not there is said to be missing,
// with the folder it belongs in.
bool ApriDocumento(const QString& Cartella, const QString& NomeFile);

void ResetComandiFrame();
