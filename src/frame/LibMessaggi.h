#pragma once
// Messages, questions, input boxes, the long-message window, the exception handlers
// every catch block calls, the exception report and the program's logs, and the waits
// for files held by other programs.
//
// Every message goes through the UI service (platform/UiService.h): Qt dialogs at the
// screen, scripted answers in tests, default answers and a log line in the unattended
// batch export. Before the program's own windows exist (InterfacciaAttiva not yet
// set) and once closing has begun (ChiusuraInCorso) the plain system box is used.

#include "platform/Exceptions.h"
#include "platform/UiService.h"

#include <QDateTime>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <exception>

class QFont;
class QFontMetrics;
class QPainter;

// Button kinds of question and input boxes, and the result code each returns.
enum : int {
    BTN_SI = 0, BTN_NO = 1, BTN_OK = 2, BTN_ANNULLA = 3, BTN_ABORT = 4, BTN_RIPROVA = 5, BTN_IGNORA = 6,
    BTN_TUTTI = 7, BTN_NO_A_TUTTI = 8, BTN_SI_A_TUTTI = 9
};
enum : int {
    MR_NONE = 0, MR_OK = 1, MR_CANCEL = 2, MR_ABORT = 3, MR_RETRY = 4, MR_IGNORE = 5, MR_YES = 6, MR_NO = 7,
    MR_ALL = 12, MR_NOTOALL = 13, MR_YESTOALL = 14
};

// Input types of the input box.
enum : int {
    INPUT_EDIT = 0, INPUT_MEMO = 1, INPUT_LISTA_MODIFICABILE = 2, INPUT_LISTA_FISSA = 3, INPUT_DATA = 4,
    INPUT_PERSONALIZZATO = 5, INPUT_NESSUNO = 6, INPUT_ORA = 7, INPUT_PASSWORD = 8
};

// Caption and result code of a button kind.
UiButton BottoneMessaggio(int kind, bool inputBox = false);

// ---- messages and questions

// The lines joined with CR LF; an empty title is the program's title, or its file name
// early in the start-up. "Dettaglio" shows the lines again in the long-message window.
// Returns the state of the check box (false without one).
bool ViewMessaggio(const QStringList& righe, const QString& titolo = QString(), int tipo = MSG_KIND_INFORMAZIONE,
                   bool dettaglio = false, const QString& footer = QString(), const QString& checkBox = QString());
bool ViewMessaggioTesto(const QString& testo, const QString& titolo = QString(), int tipo = MSG_KIND_INFORMAZIONE,
                        bool dettaglio = false, const QString& footer = QString(),
                        const QString& checkBox = QString());

// The result code of the pressed button (MR_*); 0 when the box closed otherwise. The
// first button of the default kind is the default; captions replace the first buttons'.
int ViewQueryMessaggio(const QString& testo, const QString& titolo, int tipo, const QList<int>& bottoni,
                       int bottoneDefault, const QStringList& captions = QStringList(),
                       const QString& footer = QString());
int ViewQueryMessaggioSemplice(const QString& testo, const QString& titolo, int tipo, const QList<int>& bottoni,
                               int bottoneDefault, const QString& footer = QString());
int ViewQueryMessaggioRighe(const QStringList& righe, const QString& titolo, int tipo, const QList<int>& bottoni,
                            int bottoneDefault, const QStringList& captions = QStringList(),
                            const QString& footer = QString());
int ViewQueryMessaggioRigheSemplice(const QStringList& righe, const QString& titolo, int tipo,
                                    const QList<int>& bottoni, int bottoneDefault,
                                    const QString& footer = QString());

// valore receives the typed text when a button was pressed; 0 and valore unchanged otherwise.
int ViewInputMessaggio(const QString& testo, const QString& titolo, QString& valore, int tipoInput,
                       const QStringList& elementi, int tipo, const QList<int>& bottoni, int bottoneDefault,
                       const QStringList& captions = QStringList(), const QString& footer = QString());
// The small input dialog ("OK", "Annulla", at most 255 characters); true on "OK".
bool InputStringa(const QString& caption, const QString& prompt, QString& valore);

// The long-message window (MsgMemoForm.cpp): the lines, a header, optionally in a
// fixed-pitch font; it prints, saves and turns the text into a PDF.
void ViewMsgMemoForm(const QStringList& righe, const QString& header, bool courierNew = false);
// Nothing for a missing list.
void ViewMsgMemoFormByList(const QStringList* righe, const QString& header, bool courierNew = false);

// ---- raising the program's own errors

[[noreturn]] void GeneraEccezione(const QString& messaggio, const QString& routine = QString());
[[noreturn]] void GeneraEccezioneRighe(const QStringList& righe, const QString& routine = QString());
// An operating-system error (EOSError); codice 0 means the last error of the system (errno).
[[noreturn]] void GeneraEccezioneSistema(int codice, const QString& testo, const QString& routine = QString());
[[noreturn]] void GeneraEccezioneSistemaRighe(int codice, const QStringList& righe,
                                              const QString& routine = QString());
// Mode 0 nothing; 1 an error message naming the routine; 2 and above raise.
void SegnalaErrore(int modo, const QStringList& righe, const QString& routine);

// The message of the exception being handled (call inside a catch block).
QString GetMessaggioEccezione();
// The class name printed as "Tipo eccezione" for an exception.
QString GetClasseEccezione(std::exception_ptr e);

// ---- exception handlers (call inside a catch block)

// Shows the error ("Errore", with "Più informazioni" and "Dettaglio") and appends the
// report to the exception log. The silent abort of a forced stop passes without a word.
// Before the program's windows exist and while it closes: a plain box, no report.
void LogEccezione(const QString& routine, const QString& testo = QString());
void LogEccezioneParametri(const QString& routine, const QStringList& parametri);

// Makes the guard around every slot, timer and event (platform/EventGuard.h) report
// through LogEccezione, under the routine name the guard was given. Start-up calls it.
void ImpostaSegnalazioneEccezioniEventi();

// Builds the report of the exception being handled, shows it on request and appends it
// to PrgConf.NomeFileLogEccezioni (skipped when that is empty).
void DettaglioEccezione(bool mostra, const QString& routine, const QStringList& parametri,
                        const QStringList& suggerimenti, int codiceErrore);

// The facts of the running system the report prints.
struct TAmbienteReport {
    QDateTime Ora;
    QString NomeProdotto;        // the operating system
    QString ServicePack;         // here: the kernel's version
    QString PercorsoApplicazione; // the program file, lower case
};
TAmbienteReport AmbienteReportCorrente();
// The report lines of an exception (the exception being handled when e is null).
QStringList RigheDettaglioEccezione(std::exception_ptr e, const QString& routine, const QStringList& parametri,
                                    const QStringList& suggerimenti, int codiceErrore,
                                    const TAmbienteReport& ambiente);

// The framework's library version printed in reports.
inline constexpr const char* VERSIONE_LIB_FRAMEWORK = "04.12.2023";

// Forced stop: asks (or says "Applicazione terminata"), tells the application to
// quit and raises the silent abort; nothing when already stopped, or when the operator
// answers "No".
void TerminaApplicazione(bool chiedi = false, const QString& domanda = QString());

// ---- logs (configuration folder; Windows-1252, CR LF; several processes append at once)

// "Log_" + application code + "_2025.txt" and "LogSrv.txt" in the configuration
// folder; empty while that folder is unknown.
QString GetNomeFileLog();
QString GetNomeFileLogServer();
// One entry of the general log and of the server log: each line stamped with date and
// time. Nothing while the folder is unknown; a log that cannot be written only warns.
void ScriviLog(const QStringList& righe);
void ScriviLogServer(const QStringList& righe);
// The lines as the logs hold them, each after the date and time of now.
QStringList RigheLogTimbrate(const QStringList& righe);
// Appends the lines (each ended by CR LF) to the file as one piece, under an exclusive
// lock that every writer of the program takes, so concurrent reports never mix.
// Raises EFCreateError when the file cannot be opened or written.
void AccodaRigheFile(const QString& nomeFile, const QStringList& righe);

// ---- files held by other programs

// True when another open of the file holds it exclusively (an advisory lock: the
// program's writers take one while they write); false for a missing file.
bool IsFileInUse(const QString& nomeFile);
// While the file is in use asks "Riprova"/"Annulla"; true when the operator gave up
// with the file still in use. soloNome shows only the file's name.
bool CheckFileInUse(const QString& nomeFile, const QStringList& righeExtra = QStringList(),
                    bool soloNome = false);
// The same through the waiting window that retries every second.
bool CheckFileInUseWF(const QString& nomeFile, const QStringList& righeExtra = QStringList());
// True when the file is gone; a file in use is waited for, then deleted with up to
// timeout/50 attempts 50 ms apart.
bool EliminaFileConAttesa(const QString& nomeFile, int timeoutMs);

// ---- small helpers

// value * 100 / total rounded, halves to even; 0 when either is 0.
int CalcolaPercentuale(int totale, int valore);
// True for table id 0 and for 100 and above (sections outside the declaration's sequence).
bool IsQuadroFuoriSQ(int idRes);

// The average character width (the 52 letters A-Z a-z) and the height of a font; dialogs
// built at run time are sized in quarters of that width and eighths of that height.
void CalcolaLarghezzaMediaCaratteri(const QFontMetrics& metriche, QSize& dimensione);
void CalcolaLarghezzaMediaCaratteri(const QFont& font, QSize& dimensione);
void CalcolaLarghezzaMediaCaratteri(const QPainter& painter, QSize& dimensione);
