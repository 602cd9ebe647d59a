#pragma once
// Starting programs and documents, finding and ending processes, the program's
// own windows, version numbers, the default printer and the internet test.
// Launchers show their Italian message and answer false (or 0); they never raise.

#include <QString>
#include <array>

class QWidget;

// Window-show values as callers pass them; this system has no use for them beyond hidden/shown.
enum : int {
    SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3, SW_SHOWNOACTIVATE = 4, SW_SHOW = 5,
    SW_MINIMIZE = 6, SW_SHOWMINNOACTIVE = 7, SW_SHOWNA = 8, SW_RESTORE = 9, SW_SHOWDEFAULT = 10
};

// Major, minor, release, build.
using TBuildWord = std::array<quint16, 4>;

// Starts "program parameters" without waiting.
bool RunPrg(const QString& Programma, const QString& Parametri, int ShowCmd = SW_SHOWNORMAL);
// Starts the command line; with Attendi waits without limit and answers the exit code.
// 0 when not waiting, and on failure after the message.
quint32 RunPrgWait(const QString& RigaComando, int ShowCmd, bool Attendi);
// Starts the program in its own folder and waits up to TimeOut ms (-1: no limit).
// False on a time-out (the program is left running) and on failure, after the message.
bool RunPrgTimeOut(const QString& Programma, const QString& Parametri, int TimeOut, int ShowCmd = SW_SHOWNORMAL);

// Operazione: "open" (also "", "explore", "edit") with the desktop's program or, for an
// executable, the program itself; "print" through the print spooler (lp).
bool RunShellExecute(const QString& File, bool MostraErrore, const QString& Operazione,
                     const QString& Parametri = QString(), const QString& Cartella = QString(),
                     int ShowCmd = SW_SHOWNORMAL);
bool RunShellOpen(const QString& File, const QString& Parametri = QString(), const QString& Cartella = QString());
bool RunShellPrint(const QString& File);
bool RunShellOpenShowCmd(const QString& File, int ShowCmd);
// An executable is run and waited for; a document is handed to its program.
bool RunShellExecuteWait(QWidget* Owner, const QString& File, const QString& Parametri, int ShowCmd);

// Exe names compare without regard to case; a ".exe" ending of the given name is optional.
bool ProcessoAttivo(const QString& NomeExe);
bool TerminaProcesso(const QString& NomeExe);
// Processes of that exe run by the current user, this program included.
int GetNumeroProcessi(const QString& NomeExe);
bool GetUtenteProcesso(qint64 IdProcesso, QString& Utente, QString& Dominio);
bool IsUtenteAmministratore();

// Windows of this program only: other programs' windows are out of reach here.
QWidget* CercaFinestra(const QString& ParteCaption, int Tentativi, const QString& ClasseFinestra = QString());
QWidget* CercaFinestraDaProcesso(const QString& NomeExe);
QString GetExeFinestra(QWidget* Finestra);
QString GetClasseFinestra(QWidget* Finestra);
void PortaInPrimoPiano(QWidget* Finestra);
void CentraFinestra(QWidget* Finestra);

// A file other than this program carries its version as this text followed by the four
// numbers ("DZ-VERSIONE-FILE=2025.1.0.10"), anywhere in its bytes: the version resource
// of this system.
#define MARCA_VERSIONE_FILE "DZ-VERSIONE-FILE="
// The four numbers after the marker; empty when the file carries none.
QString VersioneMarcata(const QString& NomeFile);
// "major.minor.release.build": this program's own version, or another file's marker.
QString GetInfoBuild(const QString& NomeFile);
bool GetInfoBuild(const QString& NomeFile, TBuildWord& Versione);

// True when the address answers at all; false for an empty address.
bool CheckConnessioneInternet(const QString& Url = QString());
QString GetStampantePredefinita(const QString& Default = QString());
