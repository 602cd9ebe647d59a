#pragma once
// The declaration status columns on the database: the declarant's "statosq" and
// "relazsq" on the declarants' table (table id 3), the verified mark ("key20" to
// "key22") and the rows' own "newstatus". The letters and their rules are in
// LibStatoQuadriRegole.h. Rows are found by key1 = the codice fiscale.

#include "database/schema/LibStatoQuadriRegole.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class TProgressForm;

inline constexpr int ID_RES_FRONTESPIZIO = 3;

// The private window message that tells the main window the section states changed.
inline constexpr unsigned WM_USER_BASE = 0x0400;
inline constexpr unsigned WM_STATO_QUADRI = WM_USER_BASE + 123;
inline constexpr int MENU_STATO_QUADRI = 50058;
// The database's rows were put back from a backup (a restore or an XML import): what the
// main window keeps of them (declarants, names, the section tree) is to be read again.
inline constexpr unsigned WM_DATI_RIPRISTINATI = WM_USER_BASE + 124;

// How a message reaches the main window: the window installs it when it is created and
// removes it when it is freed; the call returns once the window has handled the message.
// Not installed: there is no main window, and nothing is sent.
using TMessaggioMainForm = std::function<void(unsigned Msg, int wParam, int lParam)>;
extern TMessaggioMainForm InviaMessaggioMainForm;

// The texts as stored, read as the rules say (empty: every section "V"); empty text
// when they cannot be read.
QString ReadStatusSQ(const QString& CodFisc, const QString& NomeFileInf = QString());
QString ReadRelazioniQuadri(const QString& CodFisc);
// Also stamp ultmoddate and username. A declarant without a row gets none.
bool WriteStatusSQ(const QString& CodFisc, const QString& StatusSQ);
bool WriteRelazioniQuadri(const QString& CodFisc, const QString& Relazioni);

// "R", "C" or "V" for one section of one declarant.
QChar GetStatusCompilazione(int IdRes, const QString& CodFisc);
// Recomputes one section's letter (id 0: every section from 3 to 99), writes both
// strings and tells the main window.
bool UpdateStatusSQ(int IdRes, const QString& CodFisc);
// After a save: the sections listed positive are to be recalculated, those listed
// negative no longer.
bool ImpostaQuadriDaRicalcolare(const QString& CodFisc, const QList<int>& IdRes);
bool EsistonoQuadriDaRicalcolare(const QString& CodFisc);
// Removes the review flag from the rows of every section (one from each row).
void RimuoviFlagDaRivedere(const QString& CodFisc);
bool RimuoviFlagDaRivedereQuadro(const QString& CodFisc, int IdRes, TProgressForm* Progress);

// The rows a code holds in the sections (every table of ids 3 to 99 but the declarants'
// own and the registry's), by section title; nothing when it holds none.
struct TRigheQuadro {
    int IdRes = 0;
    QString Titolo;
    int Righe = 0;
};
QList<TRigheQuadro> RigheQuadriDelCodice(const QString& CodFisc);
// The words that tell the operator of those rows and of the command that removes them.
QStringList DescriviRigheQuadri(const QList<TRigheQuadro>& Righe);

// The column of the verified mark, and whether a value of it marks the declaration as
// verified (read-only to every command that changes sections).
inline constexpr const char* COLONNA_VERIFICATA = "key20";
bool IsValoreVerificata(const QVariant& Valore);
bool IsDichiarazioneVerificata(const QString& CodFisc);
// Those of the codes whose declaration is verified, in the order given; none when the
// declarants' table has no verified mark.
QStringList DichiarazioniVerificate(const QStringList& Codici);
bool GetDichiarazioneVerificata(const QString& CodFisc, bool& Verificata, QString& Data, QString& Utente);
bool SetDichiarazioneVerificata(const QString& CodFisc, bool Verificata, bool ScriviDataUtente);
