#pragma once
// Locks between the workstations that share one database: the lock list says which
// program instance holds which declarant key, which table (or named operation) and
// whether one holds the whole database; a semaphore serialises every change of the
// list. A refused lock waits in the lock window, a release that cannot be written
// in the unlock window; both retry on a timer until they succeed or the operator
// gives up.
//
// Entry format of the list (INI text, one section per lock, in order of creation):
//   [KEY_<identifier>] | [TBL_<table>] | [FULL_LOCK]
//   NomeUtente=, Computer=, Sigla=, Applicazione=, Anno=, Info=   (Shared=1 for a shared key)
//   Sessione=   the session that wrote it: an entry whose session is gone is purged
//   Vita=       the mark of that session's life every login can test (PostgreSQL);
//               an entry that has it is judged by it alone, one without it (an older
//               program's) by its session
//   Istanza=    the running program that wrote it (absent in entries of older programs)
//   Inizio=     when it was taken (UTC, ISO 8601; absent in entries of older programs)
//   Scrittura=1 while its holder keeps the database's writes to itself (the final
//               step of a table import), so that a session kept waiting can name it
//   Scaduta=    when a reader first found the entry's mark dead (UTC, ISO 8601): the
//               entry stays in the list, free to be taken, until another holder is granted
//               it (or the full lock), so that its holder, if its program lives on, finds
//               it there again; gone, the lock was another's meanwhile
// A holder is NomeUtente, Computer, Sigla and Istanza: two programs of one user on
// one computer, or the same program started twice, are two holders. A program's own
// entries are never purged as dead: when its lock session is opened again (a server
// restarted, a session ended) it writes them anew under the new session before it
// reads or changes the list, and those that are no longer there (another holder took
// them meanwhile, whether or not it let them go since) are lost.

#include "database/locks/LibLockBackend.h"
#include "platform/IniFile.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class EDatabaseError;
class TLockBackend;

enum TLockType : quint8 { ltKey = 0, ltTabella = 1, ltShareKey = 2, ltFull = 3 };

// Result codes of the start methods.
enum : int {
    LOCK_CONCESSO = 0,
    LOCK_IN_USO = 1,      // held by another holder
    LOCK_FULL = 2,        // a full lock prevents it (a full lock exists, for a full lock)
    LOCK_ALTRI_LOCK = 3,  // a full lock asked while other locks exist
    LOCK_ERRORE = -1      // semaphore not obtained, list not readable or writable, error
};

// Who asks for a lock.
struct TIdentitaLock {
    QString NomeUtente;
    QString Computer;
    QString Sigla;
    QString Applicazione;
    QString Anno;
    // Tells apart the programs one user runs on one computer; empty in the identity
    // of an entry written without it.
    QString Istanza = {};
};
// The running program's identity (PrgConf.AppInfo, the year of the return and this
// process's instance).
TIdentitaLock IdentitaLockCorrente();
// This process among the programs running on its computer: its id and the moment it
// asked first (a process id is given again once its program is gone).
QString IstanzaProcessoLock();

// ---- the list as data (no database)

// "KEY_" + id for a key or shared key, "TBL_" + name for a table, "FULL_LOCK".
QString SezioneLock(TLockType tipo, const QString& identificativo);
// A table name cut to its file-name part; every identifier upper case.
QString NormalizzaIdentificativoLock(TLockType tipo, const QString& identificativo);
// True when the section's NomeUtente, Computer, Sigla and Istanza are those of io.
bool VoceLockPropria(const IniFile& elenco, const QString& sezione, const TIdentitaLock& io);
// The decision on a request: LOCK_CONCESSO, LOCK_IN_USO, LOCK_FULL or LOCK_ALTRI_LOCK.
int VerificaLock(const IniFile& elenco, TLockType tipo, const QString& identificativo, const TIdentitaLock& io);
// Writes the grant into the section (created or overwritten; other keys stay). The mark
// and the time go where given.
void ScriviVoceLock(IniFile& elenco, TLockType tipo, const QString& identificativo, const QString& info,
                    const TIdentitaLock& io, const QString& sessione, const QString& segno = QString(),
                    const QDateTime& inizio = QDateTime());
// When the section's lock was taken; invalid for an entry that does not say.
QDateTime InizioVoceLock(const IniFile& elenco, const QString& sezione);
// Marks the section as one whose holder keeps the database's writes now, or takes the mark away.
void SegnaVoceScrittura(IniFile& elenco, const QString& sezione, bool inCorso);
// The entries so marked, as a wait names them: "<Info> (utente: <NomeUtente>, computer: <Computer>)".
QStringList VociScrittura(const IniFile& elenco);
// The entries of io, as a refused full lock names them: "Identificativo <id> (<Info>)",
// "Tabella <name> (<Info>)", "Full lock (<Info>)".
QStringList VociLockProprie(const IniFile& elenco, const TIdentitaLock& io);
// What the lock window shows for a refusal with that result: a header and its rows.
QStringList RigheLockRifiutato(const IniFile& elenco, TLockType tipo, const QString& item, int risultato,
                               const QString& nomeSemaforo);

// A lock this program held and found taken by another holder when it wrote its entries
// anew under a new lock session: it holds it no longer.
struct TLockPerso {
    TLockType Tipo = ltKey;
    QString Identificativo;
    // who holds it now: "<NomeUtente> / <Computer>"; empty when nobody does
    QString Titolare;
};
// The operator's words for lost locks.
QStringList RigheLockPersi(const QList<TLockPerso>& persi);
// One lost lock as those words name it: " - Identificativo X, ora in uso da: bruno / PC2".
QString RigaLockPerso(const TLockPerso& perso);

// ---- the lock manager

class TLocks {
public:
    TLocks(std::unique_ptr<TLockBackend> backend, TIdentitaLock identita = IdentitaLockCorrente());
    ~TLocks();
    TLocks(const TLocks&) = delete;
    TLocks& operator=(const TLocks&) = delete;

    // TimeOut: milliseconds allowed for obtaining the semaphore.
    int StartLockKey(const QString& Key, const QString& Info, int TimeOut);
    int StartLockShareKey(const QString& ShareKey, const QString& Info, int TimeOut);
    int StartLockTabella(const QString& NomeTabella, const QString& Info, int TimeOut);
    int StartLockFull(const QString& Info, int TimeOut);
    bool EndLockKey(const QString& Key, int TimeOut);
    bool EndLockShareKey(const QString& ShareKey, int TimeOut);
    bool EndLockTabella(const QString& NomeTabella, int TimeOut);
    bool EndLockFull(int TimeOut);
    // Releases Vecchia and takes Nuova in one change of the list (a run going from one key
    // to the next). LOCK_ERRORE: the list was not changed, Vecchia is still held;
    // otherwise Vecchia is released and the result is Nuova's.
    // Prossima: the key the run goes to after Nuova. Where the engine allows it, its grant
    // is sent with Vecchia's release while the run works on Nuova (both held meanwhile),
    // and the pass to it only takes that grant's answer. A grant nobody passes to is let
    // go at the next use of the list.
    int PassaLockKey(const QString& Vecchia, const QString& Nuova, const QString& Info, int TimeOut,
                     const QString& Prossima = QString());
    // Removes every entry of this holder.
    bool RimuoviUser(int TimeOut);
    bool RimuoviUserLocks();

    // Makes sure the locks this program holds are held in its current lock session: one
    // statement on that session (PostgreSQL) while it lives; a session found lost is
    // opened again and the list used (the entries written back, the releases not written
    // yet written, the locks lost told). False when the list could not be used.
    bool ConfermaLockPropri(int TimeOut);
    // This program holds the lock (taken and not released, nor lost).
    bool Tiene(TLockType tipo, const QString& identificativo) const;
    // The loss of a lock this program held, until it takes it again or releases it
    // (sections of keys and shared keys are one); nullptr when it was not lost.
    const TLockPerso* LockPerso(TLockType tipo, const QString& identificativo) const;
    // The locks lost whose notice has not reached the operator yet: the caller tells them
    // in its own message, the listeners still hear of them.
    QList<TLockPerso> PrendiAvvisoPersi();

    // Work that opens and closes its tables many times in one transaction (a take-over)
    // keeps each table's lock from its first opening to TermineTabelleTrattenute: the
    // openings after the first and the closings cost no use of the list, whose row on
    // PostgreSQL grows a version at each change while a transaction stays open. Such work
    // confirms its locks (ConfermaLockPropri) before it commits. Nested: the outermost
    // end lets the tables go.
    void InizioTabelleTrattenute();
    bool TermineTabelleTrattenute(int TimeOut);
    // The tables kept so (as given to StartLockTabella).
    QStringList TabelleTrattenute() const;

    // The start or release method of a kind.
    int StartLockTipo(TLockType tipo, const QString& identificativo, const QString& info, int TimeOut);
    bool EndLockTipo(TLockType tipo, const QString& identificativo, int TimeOut);

    bool Active() const { return m_active; }
    void SetActive(bool Value) { m_active = Value; }

    bool CreaTabellaLocks();
    bool ApriTabellaLocks();
    bool ChiudiTabellaLocks();

    // This holder's entry of a lock it holds marked as keeping the database's writes,
    // or the mark taken away; false when the entry is not there or the list cannot be
    // written.
    bool SegnaScrittura(TLockType tipo, const QString& identificativo, bool inCorso, int TimeOut);

    // The list as it stands (read under the semaphore); false when it cannot be read.
    bool LeggiElenco(IniFile& elenco, int TimeOut);
    // Why the last request got LOCK_ERRORE when waiting cannot help: the server could
    // not be reached (the server named, TTipoErroreDB::Connessione), or a right is
    // refused on the list or its semaphore (who lacks which, TTipoErroreDB::Permesso);
    // empty otherwise.
    const QString& ErroreDefinitivo() const { return m_erroreDefinitivo; }
    bool ErroreDiPermesso() const { return m_erroreDiPermesso; }
    // Whether the operator has been told of that error already: told once while it
    // stays the same.
    bool ErroreDefinitivoMostrato() const { return m_erroreMostrato == m_erroreDefinitivo; }
    void SetErroreDefinitivoMostrato() { m_erroreMostrato = m_erroreDefinitivo; }
    // While set, a server the list cannot reach is not told by the lock manager: the work
    // under way tells it in its own words (a supply's one message of a lost connection). A
    // right refused is told as always.
    void SetConnessioneDettaAltrove(bool Valore) { m_connessioneDettaAltrove = Valore; }
    bool ConnessioneDettaAltrove() const { return m_connessioneDettaAltrove; }
    // The list is open for reads and writes.
    bool Aperta() const;

    const TIdentitaLock& Identita() const { return m_identita; }
    TLockBackend& Backend() const { return *m_backend; }
    QString NomeTabellaSemaforo() const;
    QString NomeTabellaLocks() const;

private:
    bool AcquisisciSemaforo(int TimeOut);
    bool RilasciaSemaforo(int TimeOut);
    bool LeggiTabellaLocks();
    bool ScriviTabellaLocks();
    bool recupera(const QString& routine);
    // Keeps an error no wait mends (a server out of reach, a right refused); false when
    // the error is of another kind.
    bool erroreDefinitivo(const EDatabaseError& e);
    // Inside a handler: a right refused on the list is kept and told to the operator
    // (true); any other error is left to the caller (false).
    bool permessoNegato(const QString& routine);
    bool eliminaVociScadute();
    // This program's held entries written anew when the lock session is not the one
    // they were written under; true when the list changed.
    bool riprendiVociProprie();
    // The releases not written yet, made in the list; true when the list changed.
    bool scriviRilasci();
    // The list as it is written: the entries and the traces that still stand.
    QString testoDaScrivere() const;
    QString sessioneCorrente();
    // The locks lost in the last change, told (see AggiungiAscoltoLockPersi).
    void avvisaPersi();
    void tieni(TLockType tipo, const QString& identificativo, const QString& info, const QDateTime& inizio);
    // Runs one change of the list under the semaphore; LOCK_ERRORE on failure.
    int sottoSemaforo(int TimeOut, const QString& routine, const QStringList& parametri,
                      const std::function<int(bool& scrivi)>& cambio);
    // The pass made in one statement from the list this program last wrote, where the
    // engine allows it and the grant needs nobody judged alive (Vecchia empty: a key taken;
    // Nuova empty: the keys let go written); false: not made, nothing changed, the
    // semaphore's road decides.
    bool passaSuListaScritta(const QString& Vecchia, const QString& Nuova, const QString& Info, QDateTime& inizio);
    bool togliRilasci(IniFile& lista, QStringList& tolti) const;
    // The grant of Prossima sent ahead beside Tenuta, the releases not written yet written
    // with it, on the list this program last wrote; nothing when the pass would need more.
    void prenota(const QString& Tenuta, const QString& Prossima, const QString& Info);
    // The grant sent ahead taken: true when it is Nuova's and was written (Nuova held then).
    bool prendiPrenotazione(const QString& Nuova, QDateTime& inizio);
    // The grant sent ahead, whatever its key, answered before the list is used otherwise.
    void chiudiPrenotazione();
    int startLock(TLockType tipo, const QString& identificativo, const QString& info, int TimeOut,
                  const QString& routine, const QString& parametro);
    bool endLock(TLockType tipo, const QString& identificativo, int TimeOut, const QString& routine,
                 const QString& parametro);

    std::unique_ptr<TLockBackend> m_backend;
    TIdentitaLock m_identita;
    IniFile m_fileLocks;
    // What this instance holds: each section (upper case), how it was taken and how many
    // times it was taken and not released yet.
    struct TVoceTenuta {
        TLockType Tipo = ltKey;
        QString Identificativo;
        QString Info;
        QDateTime Inizio;
        int Conta = 0;
    };
    QHash<QString, TVoceTenuta> m_tenuti;
    // the lock session (and its mark) the held entries were last written under
    QString m_sessioneVoci;
    QString m_sessioneLetta;
    // lost in the change under way, told once the semaphore is let go
    QList<TLockPerso> m_persi;
    // lost and neither taken again nor released since (section upper case)
    QHash<QString, TLockPerso> m_persiTenuti;
    // notices of losses on their way to the operator
    struct TAvvisoPersi;
    QList<std::shared_ptr<TAvvisoPersi>> m_avvisi;
    // releases that could not be written: each section (upper case) and its kind; never
    // held again, written at the next use of the list
    QHash<QString, TLockType> m_rilasci;
    // every entry of this holder to remove (a RimuoviUser not written)
    bool m_rimuoviTutto = false;
    // a grant sent ahead (prenota) and not taken yet: the key, the list its write makes,
    // the releases it writes, the question asked with it
    struct TPrenotazione {
        QString Chiave;
        QString Info;
        QDateTime Inizio;
        IniFile Lista;
        QStringList Rilasci;
        std::optional<TDomandaPassaggio> Domanda;
    };
    std::optional<TPrenotazione> m_prenotazione;
    // InizioTabelleTrattenute's depth, and the tables whose last closing it keeps held
    // (section upper case, the table as named)
    int m_trattieni = 0;
    QHash<QString, QString> m_trattenute;
    // entries of holders whose session is gone, out of the decisions, kept in the list
    IniFile m_tracce;
    bool m_active = true;
    QString m_erroreDefinitivo;
    bool m_erroreDiPermesso = false;
    QString m_erroreMostrato;
    // the list's session lost under the change in hand (its error)
    QString m_listaPersa;
    bool m_connessioneDettaAltrove = false;
};

// The one lock manager (nullptr before InitLocks and after DoneLocks).
extern TLocks* Locks;

// Starts the lock manager of the database: its list, its semaphore, this program's
// entries of an earlier run removed, the table and operation locks of the rest of the
// program routed to it. Needs the database object connected to its server.
bool InitLocks(const QString& nomeDatabase);
bool InitLocks(const QString& nomeDatabase);
// Starts it over a given backend (tests and tools); the hooks are installed the same.
bool InitLocksConBackend(std::unique_ptr<TLockBackend> backend, const TIdentitaLock& identita);
void DoneLocks();
// Hands InitLocks and DoneLocks to the frame's start-up and shutdown.
void InstallaLocks();
// Frees the lock manager without touching the list (tests).
void ResetLocks();

// True when the lock is held on return; a refusal waits in the lock window.
bool StartLock(const QString& Identificativo, TLockType Tipo, const QString& Info, bool AbortLockOp);
bool EndLock(const QString& Identificativo, TLockType Tipo);
// The same on a given lock manager (a second workstation in tests).
bool StartLock(TLocks* locks, const QString& Identificativo, TLockType Tipo, const QString& Info,
               bool AbortLockOp);
bool EndLock(TLocks* locks, const QString& Identificativo, TLockType Tipo);
// EndLock of Vecchia and StartLock of Nuova (keys), in one change of the list when it can.
bool PassaLock(const QString& Vecchia, const QString& Nuova, const QString& Info, bool AbortLockOp,
               const QString& Prossima = QString());
// The release without its window and without telling a failure: for work stopped by a
// loss already told to the operator. An entry left behind dies with its session.
bool EndLockSenzaAvviso(const QString& Identificativo, TLockType Tipo);
bool RimuoviUserLocks(TLocks* locks);

// Before work that writes on them (a section or card opened for editing, a save, a
// command): the locks of these identifiers (a key and a shared key are one) are held in
// this program's current lock session (TLocks::ConfermaLockPropri). False when one of
// them was lost, or the list could not be used; with Righe the caller tells why in its one
// message (the notice of the losses becomes its own), without them the losses are told as
// always and a list out of reach once. True while Locks is missing or inactive.
bool ConfermaLockPropri(const QStringList& Identificativi, TLockType Tipo, QStringList* Righe = nullptr);
// The same from what the last use of the list found, with no statement: for a write that
// follows its own use of the list (a save's table lock).
bool ControllaLockPropri(const QStringList& Identificativi, TLockType Tipo, QStringList* Righe = nullptr);

// The tables' locks of a piece of work kept from their first opening to its end
// (TLocks::InizioTabelleTrattenute); nothing while Locks is missing or inactive.
class TTabelleTrattenute {
public:
    TTabelleTrattenute();
    ~TTabelleTrattenute();
    TTabelleTrattenute(const TTabelleTrattenute&) = delete;
    TTabelleTrattenute& operator=(const TTabelleTrattenute&) = delete;
    // Before the work commits: the tables it kept are held in the current lock session.
    bool Conferma(QStringList* Righe) const;

private:
    TLocks* m_locks = nullptr;
};

void SetLocksActive(bool Value);

// A full lock (a restore, an import of the whole database) never waits for the program's
// own entries: they would never go while it waits. What the program holds and can let go
// (the declarant open in the main window) is let go first, through this callback with
// Libera true, and taken again with Libera false once that full lock is released or was
// not obtained. Entries that stay are told to the operator at once and the full lock is
// refused. Installed by the main window; empty: nothing is let go.
using TLiberaLockPropri = std::function<void(bool Libera)>;
void SetLiberaLockPropri(TLiberaLockPropri Libera);

// Lost locks (see TLockPerso) are told to the operator and then to every listener, which
// handles what it has open on them as after a refused lock; both come from the event
// loop, never from inside the lock operation that found them. Answers the listener's id.
using TAscoltoLockPersi = std::function<void(const QList<TLockPerso>& persi)>;
int AggiungiAscoltoLockPersi(TAscoltoLockPersi ascolto);
void RimuoviAscoltoLockPersi(int id);

// An operation about to keep the database's writes to itself for more than a moment
// marks the lock it holds (its table's, its named operation's), and takes the mark
// away when its writes end, so that a session kept waiting can say who it waits for.
// True when Locks is missing or inactive.
bool SegnaScritturaDatabase(const QString& Identificativo, TLockType Tipo, bool InCorso);
// Who keeps the database's writes to itself, as the wait names them; empty when no one
// says so (or the list cannot be read).
QStringList TitolariScritturaDatabase();

// The database object's table locks: always granted while Locks is missing or inactive.
bool StartLockTabellaDB(const QString& NomeTabella, const QString& Info, bool AbortLockOp);
bool EndLockTabellaDB(const QString& NomeTabella);
bool StartLockTabelleDB(const QStringList& NomiTabelle, const QString& Info, bool AbortLockOp);
bool EndLockTabelleDB(const QStringList& NomiTabelle);

// ---- the retry windows

// What a lock or unlock window is waiting for; the callback fills Righe on refusal.
struct TLockFormDati {
    QString Item;
    QString Info;
    TLockType LockType = ltKey;
    int Count = 0;       // attempts so far
    QStringList Righe;   // the list shown under the header
    TLocks* Locks = nullptr;
    // A right refused on the list: the callback ends the wait, which fails.
    bool Rifiutato = false;
};
// True when the wanted state was reached.
using TCallBackLock = std::function<bool(TLockFormDati& form)>;

// True when the callback succeeded; false when the operator gave up (or no callback).
bool ExecuteLockForm(TLocks* locks, const QString& Item, const QString& Info, TLockType LockType, int Intervallo,
                     bool AbortLockOp, const TCallBackLock& CallBack);
bool ExecuteUnlockForm(TLocks* locks, const QString& Item, const QString& Info, const QString& Dettagli,
                       int Intervallo, bool AbortVisible, const TCallBackLock& CallBack, TLockType LockType);
// The lock window's attempt: one try of the kind's start method; on refusal the
// window's list says who holds what.
bool StartLockCallBack(TLockFormDati& form);
bool EndLockCallBack(TLockFormDati& form);

// Waits while another program holds the file: false when it became free, true when
// the operator gave up. Interval in seconds (1 when not above 0).
bool FileInUseWF(const QString& NomeFile, int IntervalloSecondi, const QStringList& Righe = QStringList());
