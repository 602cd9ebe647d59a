#pragma once
// The program's entry and skeleton: start-up, run and shutdown around the product's
// handler, with the events the product hears at each step.

#include "frame/LibHandleEvent.h"

#include <QSize>
#include <QString>
#include <QStringList>

// The only entry of the program: start-up, the run (message loop or batch export)
// and shutdown. Returns 0 after a complete run, 1 when start-up or the run stopped.
// An application object that already exists (tests) is used as it is.
int RunFramework(THandleEventCallBack handler, int argc, char** argv);

// True when start-up completed.
bool InitApplication();
// True when the run ended normally (loop left or batch export done, settings saved,
// MSG_DONE_PRG sent).
bool RunApplication();
// True when every shutdown step ran.
bool DoneApplication();

// Italian texts for the platform's own English ones (buttons, menus, editors).
void TraduciRisorse();
// Loads Qt's own Italian texts (standard dialogs) from the folder, by default Qt's
// translations folder, in place of those loaded before; true when they are in use.
// TraduciRisorse calls it before putting the program's own replacements in front.
bool CaricaTraduzioniQt(const QString& cartella = QString());
// The Italian text of a platform text; empty when it has none.
QString TraduciTestoPiattaforma(const QString& inglese);

// Main window caption, print-screen key and the application option file.
void ImpostaApplicazione();
// Rewrites the suite's menu file when the program file is newer than it.
void AggiornaFileMenuApp();

// ---- start-up checks
// Size in points of the font of the program's windows at the given density.
int GetPuntiFontApplicazione(int dpi);
// The advice about screen density or text size for these values; empty when none is due.
QStringList MessaggioDPI(int dpi, int puntiFont);
void CheckDPISchermo();
// The fonts the program draws with.
QStringList FontRichiesti();
// Those of them missing from the installed families.
QStringList FontMancanti(const QStringList& famiglieInstallate);
void CheckFontInstallati();
bool CheckSistemaOperativo();
void ChiudiDesktopControl();
bool RisoluzioneInsufficiente(const QSize& schermo);
bool CheckRisoluzioneSchermo();
bool CheckConnessioneAlServer();
// The connection to the server, the program's database (made when missing: databaseNuovo)
// and the lock list beside it. A login the server refuses a right gets the server
// window, where the operator may type another; the one that then works is stored.
bool ConnessioneAlDatabase(bool& databaseNuovo);
void SuggerisciPercorsiBackup();

// ---- run and shutdown steps
void ApriDichiaranteDaCommandLine();
void EseguiBackupUscita();

// The splash window of start-up (shown unless "/NOSPLASH" is given).
void MostraSplash();
void ImpostaSplash(const QString& caption, int posizione);
void ChiudiSplash();

// Puts the lifecycle's own state back to its load-time state (tests).
void ResetApplicazione();
