#pragma once
// Messages, questions, input boxes and the exception handlers every catch block calls.

#include "platform/Exceptions.h"
#include "platform/UiService.h"

#include <QList>
#include <QString>
#include <QStringList>

// Button kinds of question and input boxes, and the result code each returns.
enum : int {
    BTN_SI = 0, BTN_NO = 1, BTN_OK = 2, BTN_ANNULLA = 3, BTN_ABORT = 4, BTN_RIPROVA = 5, BTN_IGNORA = 6,
    BTN_TUTTI = 7, BTN_NO_A_TUTTI = 8, BTN_SI_A_TUTTI = 9
};
enum : int {
    MR_NONE = 0, MR_OK = 1, MR_CANCEL = 2, MR_ABORT = 3, MR_RETRY = 4, MR_IGNORE = 5, MR_YES = 6, MR_NO = 7,
    MR_ALL = 12, MR_NOTOALL = 13, MR_YESTOALL = 14
};

// Caption and result code of a button kind.
UiButton BottoneMessaggio(int kind, bool inputBox = false);

bool ViewMessaggio(const QStringList& righe, const QString& titolo = QString(), int tipo = MSG_KIND_INFORMAZIONE,
                   bool dettaglio = false, const QString& footer = QString(), const QString& checkBox = QString());
bool ViewMessaggioTesto(const QString& testo, const QString& titolo = QString(), int tipo = MSG_KIND_INFORMAZIONE,
                        bool dettaglio = false, const QString& footer = QString(),
                        const QString& checkBox = QString());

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

int ViewInputMessaggio(const QString& testo, const QString& titolo, QString& valore, int tipoInput,
                       const QStringList& elementi, int tipo, const QList<int>& bottoni, int bottoneDefault,
                       const QStringList& captions = QStringList(), const QString& footer = QString());
bool InputStringa(const QString& caption, const QString& prompt, QString& valore);

// Raising the program's own errors.
[[noreturn]] void GeneraEccezione(const QString& messaggio, const QString& routine = QString());
[[noreturn]] void GeneraEccezioneRighe(const QStringList& righe, const QString& routine = QString());
[[noreturn]] void GeneraEccezioneSistema(int codice, const QString& testo, const QString& routine = QString());

// The message of the exception being handled (call inside a catch block).
QString GetMessaggioEccezione();

// Called inside a catch block: shows the error and appends the exception report.
void LogEccezione(const QString& routine, const QString& testo = QString());
void LogEccezioneParametri(const QString& routine, const QStringList& parametri);

// Builds the report, shows it on request and appends it to the exception log.
void DettaglioEccezione(bool mostra, const QString& routine, const QStringList& parametri,
                        const QStringList& suggerimenti, int codiceErrore);
