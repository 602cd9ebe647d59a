#pragma once
// The routines that fill the configuration record at start-up: system facts,
// supplier texts, the ".cfg" file beside the program, the data folders, the file
// names and the command line; and the moves of the telematic and documents folders.

#include <QString>
#include <QStringList>

// ---- where the process finds itself (tests point these elsewhere)

// Full name of the program file.
QString NomeFileProgramma();
void SetNomeFileProgramma(const QString& nomeFile); // empty: the real one
// The user's private temporary folder (mode 0700, owned by the user), with a
// trailing "/"; empty when no private folder can be made.
QString CartellaTempUtente();
void SetCartellaTempUtente(const QString& cartella);
// The user's private folder for run-time files (the running-copy lock).
QString CartellaRuntimeUtente();
void SetCartellaRuntimeUtente(const QString& cartella);
// The program's parameters (without the program's name).
QStringList ParametriCommandLine();
void SetParametriCommandLine(const QStringList& parametri);
void ResetPercorsiSistema();

// ---- start-up routines

void LeggiInfoSistema();
void ImpostaDatiAziendaPredefiniti();
// The program ships no address of any service: an office names its update server in
// the ".cfg" file ("Upgrade", "Url"), and without one the program stays off the network.
void ImpostaIndirizziPredefiniti();
// Reads the ".cfg" file beside the program when it exists; raises on an unusable base folder.
void CaricaConfigurazione();
// The folders between the root and the base folder in the program's path; raises
// when the base folder is not in it.
QString GetRootInst();
// The program must lie in <base>/<application folder>/; shows the error and
// answers false otherwise.
bool CheckRootBase();
void ImpostaDirectory();
// Creates the data folders and renews the temporary folder; the temporary folders of
// copies that no longer run go, those of running copies stay.
void CreaDirectoryApplicazione();
// Removes the temporary folders, beside this copy's, of copies that no longer run.
void EliminaDirectoryTempTerminate();
// The temporary folder of this copy (PrgConf.Dirs.Temp), made again when something
// removed it meanwhile (a cleaner of the system's temporary folder, the operator).
QString GetDirectoryTemp();
void ImpostaNomiFile();

// The command-line switches. maxLenDichiarante bounds "/CF=" and "/PI=" (0: no bound).
// A bad value is refused with a message naming the switch.
void LeggiCommandLine(const QStringList& parametri, int maxLenDichiarante);
// The program's own parameters, bounded by the main window's declarant box.
void LeggiCommandLine();
// True when the parameters ask for the batch export (known before any window exists).
bool RichiestaEsportazioneBatch(const QStringList& parametri);

// ---- telematic and documents folders

QString GetDirectoryTelematiciPredefinita();
void ReimpostaDirectoryTelematici();
// An empty folder resets to the default; a folder that cannot be created leaves
// the default in use and says so.
void ImpostaDirectoryTelematici(const QString& cartella);

QString GetDirectoryDocumentiPredefinita();
void ReimpostaDirectoryDocumenti();
void ImpostaDirectoryDocumenti(const QString& cartella);

// A folder name in the record's form: "/" separators and a trailing "/".
QString NormalizzaCartella(const QString& cartella);
