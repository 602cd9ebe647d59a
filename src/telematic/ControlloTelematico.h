#pragma once
// The tax agency's control module run on a telematic file, its verdict read from the
// readable report, and the hand-off of a file that passed: filed in the telematic
// folder as checked, then given to "Desktop Telematico" or to the outside sender.

#include <QString>
#include <QStringList>

// The common support archive every control module runs with; never deleted.
inline constexpr const char* ARCHIVIO_SUPPORTO_CONTROLLI = "SuppTelem.jar";
inline constexpr int ID_RES_CONTROLLI_TELEMATICI = 493;

struct TProgrammaControllo {
    QString NomeJar; // one archive, or two separated by ";"
    QString ClasseControllo;
    QString ClasseVisualizza;
};

// True when the control-module table has exactly one row for the supply code.
bool LetturaProgrammaControllo(const QString& CodiceFornitura, TProgrammaControllo& Programma);

// "ESEGUI.BAT" in the folder with the two command lines (kept as a record of the run).
void ScriviEseguiBat(const QString& Cartella, const QString& Riga1, const QString& Riga2);

// The two command lines of a control: the check and the readable report. The class
// path is the support archive and the module's archives, joined by ":".
QString RigaComandoControllo(const TProgrammaControllo& Programma, const QString& FileTelematico,
                             const QString& Base);
QString RigaComandoVisualizza(const TProgrammaControllo& Programma, const QString& Base);

// 1 the file passed (or controls are switched off), 0 the control found errors (or the
// file is too short to hold a declaration), -1 the control did not run.
int EseguiControlloTelematico(const QString& FileTelematico, const QString& CodiceFornitura);

// Verdicts read from a readable report: 1 passed, 0 errors.
int EsitoControlloTelematico(const QString& FileReport);
int EsitoControlloTelematicoF24(const QString& FileReport);
// The verdict, then the report as "Controlli.PDF" in the temporary folder, opened.
int VerificaEsitoControllo(const QString& FileReport, const QString& CodiceFornitura);

// Files a checked file in the telematic folder as "CONTROLLATO" and offers the hand-off.
void PreparaInvioFileTelematico(const QString& FileTelematico);
// Copies the checked file in the agency's format (".dcm") into the "Desktop Telematico"
// folder of documents to send and starts it. False when nothing was handed over.
bool InviaTramiteDesktopTelematico(const QString& FileTelematico);
bool InviaTramiteCarnelis(const QString& FileTelematico);
