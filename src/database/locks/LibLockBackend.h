#pragma once
// Where the lock list and the semaphore that guards it live, engine by engine.
// The list is one INI text shared by every workstation of a database; the semaphore
// is a named lock that one session at a time holds, and that the engine drops by
// itself when the session dies. Each entry of the list records the session that
// wrote it, so that an entry whose session is gone (a workstation that crashed) can
// be recognised and purged.
//
//   SQLite      named lock: an exclusive flock on a file beside the database file;
//               list: a file beside the database ("<file>-locks_<db>"), written whole;
//               session: process id, its start time and the host.
//   PostgreSQL  named lock: pg_try_advisory_lock on the name's hash, held by a
//               session of its own; list: a table of the application database,
//               reached through that session so that every change is committed at
//               once, whatever transaction the program has open;
//               session: the backend's pid and start time (pg_stat_activity), which
//               a login working as a role of its own cannot see even of itself;
//               mark: a session-level advisory lock on a random key, held by that
//               session for its whole life, which pg_locks shows to every login.

#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct TParametriServer;
class TUniConnection;

// A question a run's work asks at a declarant's turn (the change log's, given the block's
// mark), carried by the run's lock pass to that declarant: asked in the pass's own
// statement once the key is granted, where the engine makes the pass so (PostgreSQL).
struct TDomandaPassaggio {
    QString Chiave; // the declarant as the work names it
    QString Marca;  // what the answer holds for
    QString Sql;    // as the program's own session would run it
    QVariantList Valori;
};
struct TRispostaPassaggio {
    QString Chiave;
    QString Marca;
    std::vector<QVector<QVariant>> Righe;
};
// The work that asks (one at a time): given the key a pass goes to, its question or none.
using TFornitoreDomanda = std::function<std::optional<TDomandaPassaggio>(const QString& chiave)>;
int ImpostaFornitoreDomanda(TFornitoreDomanda fornitore);
void RimuoviFornitoreDomanda(int id);
std::optional<TDomandaPassaggio> DomandaPerPassaggio(const QString& chiave);
// The answer of the last pass, until the next pass or the work takes it (once).
void ConsegnaRispostaPassaggio(TRispostaPassaggio risposta);
std::optional<TRispostaPassaggio> PrendiRispostaPassaggio();

class TLockBackend {
public:
    virtual ~TLockBackend();

    // Names shown in the windows.
    virtual QString NomeSemaforo() const = 0;
    virtual QString NomeTabellaLocks() const = 0;

    // The list's storage exists (created when missing); raises on errors.
    virtual void CreaTabellaLocks() = 0;
    // Ready for reads and writes; raises on errors.
    virtual void ApriTabellaLocks() = 0;
    virtual void ChiudiTabellaLocks() = 0;
    virtual bool Aperta() const = 0;

    // One attempt each; the release is true when the semaphore is no longer held.
    // Neither raises, except the attempt when the server cannot be reached at all
    // (EDatabaseError of kind Connessione, naming the server) or a right is refused
    // (kind Permesso, naming who lacks which): waiting for the semaphore would not
    // help then.
    virtual bool ProvaSemaforo() = 0;
    virtual bool RilasciaSemaforo() = 0;
    // ProvaSemaforo waiting up to attesaMs in the engine, taken the moment its holder lets
    // it go (PostgreSQL); nothing where the engine cannot wait so and the caller waits.
    // Raises as ProvaSemaforo does.
    virtual std::optional<bool> AttendiSemaforo(int attesaMs)
    {
        Q_UNUSED(attesaMs);
        return std::nullopt;
    }

    // The list's text (empty for no list). Both raise on errors: a right refused as
    // EDatabaseError of kind Permesso, which no new list mends.
    virtual QString LeggiTesto() = 0;
    virtual void ScriviTesto(const QString& testo) = 0;
    // Throws the list away and starts an empty one (an unreadable list).
    virtual void Ricrea() = 0;

    // This session as it is written into the entries.
    virtual QString Sessione() = 0;
    // The session the list is reached through is still the one it was and answers (one
    // statement, PostgreSQL); false when it is gone (it is closed then) or was never
    // opened. A process's own session always is.
    virtual bool VerificaSessione() { return true; }
    // False only when the session is surely gone; true when it lives or cannot be told.
    virtual bool SessioneViva(const QString& sessione) = 0;

    // The list as this session last wrote it under the semaphore, or read it there when a
    // pass was refused, while that was the session's last use of the list (PostgreSQL);
    // nothing where the engine keeps none.
    virtual std::optional<QString> ListaScritta() { return std::nullopt; }
    // Writes the list in one statement, only where nobody changed it since the text
    // ListaScritta gave was written or read (the semaphore waited for briefly, the row
    // untouched): true when written, with the question's rows, asked in the same statement,
    // in risposta. False otherwise, the list as it was, which ListaScritta then gives as it
    // stands; a lost session is closed. Never raises.
    virtual bool ScambiaTesto(const QString& testo, const TDomandaPassaggio* domanda,
                              std::vector<QVector<QVariant>>* risposta)
    {
        Q_UNUSED(testo);
        Q_UNUSED(domanda);
        Q_UNUSED(risposta);
        return false;
    }

    // ScambiaTesto in two steps, the program working meanwhile (PostgreSQL): InviaScambio
    // sends the write, false when it cannot be sent so (nothing sent); RicaviScambio waits
    // for it and answers as ScambiaTesto would (false for one never sent). Any other use of
    // the list's session waits for the write first, whose answer stays for RicaviScambio.
    virtual bool InviaScambio(const QString& testo, const TDomandaPassaggio* domanda)
    {
        Q_UNUSED(testo);
        Q_UNUSED(domanda);
        return false;
    }
    virtual bool RicaviScambio(std::vector<QVector<QVariant>>* risposta)
    {
        Q_UNUSED(risposta);
        return false;
    }

    // The session the list is reached through (PostgreSQL: opened when missing, raises as
    // the attempts do); nullptr where the list is a file.
    virtual TUniConnection* ConnessioneLista() { return nullptr; }

    // The mark of this session's life written into the entries beside the session: one
    // that any session of the database can test whatever its login and role, and that
    // ends with the session. Empty where the engine needs none (the session says it).
    virtual QString Segno() { return QString(); }
    // False only when the session that held the mark is surely gone.
    virtual bool SegnoVivo(const QString& segno)
    {
        Q_UNUSED(segno);
        return true;
    }
};

// The backend of a database of the server: the semaphore "##sem_" + name and the list
// "locks_" + name (the name lower case).
std::unique_ptr<TLockBackend> CreaLockBackend(const TParametriServer& server, const QString& nomeDatabase);

// SQLite: everything beside the database file.
std::unique_ptr<TLockBackend> CreaLockBackendFile(const QString& fileDatabase, const QString& nomeSemaforo,
                                                  const QString& nomeTabellaLocks);

// PostgreSQL: a session of its own on the database.
std::unique_ptr<TLockBackend> CreaLockBackendPostgres(const TParametriServer& server, const QString& nomeDatabase,
                                                      const QString& nomeSemaforo, const QString& nomeTabellaLocks);

// The file an exclusive named lock of a SQLite database is taken on.
QString NomeFileLockNominato(const QString& fileDatabase, const QString& nome);

// A named lock on a file: flock, dropped by the system when the process ends.
// The descriptor is not inherited by child processes.
class TLockFile {
public:
    explicit TLockFile(QString nomeFile);
    ~TLockFile();
    TLockFile(const TLockFile&) = delete;
    TLockFile& operator=(const TLockFile&) = delete;

    // One attempt, never waits; true when held (also when already held). Another
    // system user's file is locked without the right to write it.
    bool Prova();
    void Rilascia();
    bool Tenuto() const { return m_fd >= 0; }
    const QString& NomeFile() const { return m_nomeFile; }
    // Why the last attempt could not open the file (errno); 0 when it was held by
    // another or taken.
    int ErroreApertura() const { return m_errore; }

private:
    QString m_nomeFile;
    int m_fd = -1;
    int m_errore = 0;
};

// An errno that says a right is missing (no wait gives it).
bool ErrorePermesso(int errore);

// The session text of this process on this host ("pid:start@host").
QString SessioneProcessoCorrente();
// False when the text names a process of this host that is gone (or is another
// process that took its pid); true otherwise.
bool SessioneProcessoViva(const QString& sessione);
