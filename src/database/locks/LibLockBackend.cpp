#include "database/locks/LibLockBackend.h"

#include "database/engine/DBError.h"
#include "database/engine/UniConnection.h"
#include "platform/Exceptions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSet>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TLockBackend::~TLockBackend() = default;

namespace {

struct TDomande {
    int Id = 0;
    TFornitoreDomanda Fornitore;
    std::optional<TRispostaPassaggio> Risposta;
};

TDomande& domande()
{
    static TDomande d;
    return d;
}

} // namespace

int ImpostaFornitoreDomanda(TFornitoreDomanda fornitore)
{
    TDomande& d = domande();
    d.Fornitore = std::move(fornitore);
    d.Risposta.reset();
    return ++d.Id;
}

void RimuoviFornitoreDomanda(int id)
{
    TDomande& d = domande();
    if (d.Id != id)
        return;
    d.Fornitore = nullptr;
    d.Risposta.reset();
}

std::optional<TDomandaPassaggio> DomandaPerPassaggio(const QString& chiave)
{
    TDomande& d = domande();
    d.Risposta.reset();
    return d.Fornitore ? d.Fornitore(chiave) : std::nullopt;
}

void ConsegnaRispostaPassaggio(TRispostaPassaggio risposta)
{
    domande().Risposta = std::move(risposta);
}

std::optional<TRispostaPassaggio> PrendiRispostaPassaggio()
{
    return std::exchange(domande().Risposta, std::nullopt);
}

// ---------------------------------------------------------------- named lock on a file

TLockFile::TLockFile(QString nomeFile) : m_nomeFile(std::move(nomeFile)) {}

TLockFile::~TLockFile()
{
    Rilascia();
}

bool TLockFile::Prova()
{
    if (m_fd >= 0)
        return true;
    m_errore = 0;
    const QByteArray nome = QFile::encodeName(m_nomeFile);
    int fd = ::open(nome.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        m_errore = errno;
        // another system user's file: the lock needs no right to write it
        if (ErrorePermesso(m_errore))
            fd = ::open(nome.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        m_errore = 0;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

bool ErrorePermesso(int errore)
{
    return errore == EACCES || errore == EPERM || errore == EROFS;
}

void TLockFile::Rilascia()
{
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

namespace {

QString nomeSicuro(const QString& nome)
{
    QString out;
    for (const QChar c : nome) {
        if (c == QLatin1Char('#'))
            continue;
        out += (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-')) ? c.toLower()
                                                                                         : QChar(QLatin1Char('_'));
    }
    return out;
}

} // namespace

QString NomeFileLockNominato(const QString& fileDatabase, const QString& nome)
{
    return fileDatabase + QLatin1Char('-') + nomeSicuro(nome) + QStringLiteral(".lck");
}

// ---------------------------------------------------------------- process sessions

namespace {

// State and start time (clock ticks since boot) of a process; false when it is gone.
bool statoProcesso(qint64 pid, QChar& stato, QString& avvio)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QString testo = QString::fromLatin1(f.readAll());
    // the command name is between parentheses and may hold anything
    const qsizetype chiusa = testo.lastIndexOf(QLatin1Char(')'));
    if (chiusa < 0)
        return false;
    const QStringList campi = testo.mid(chiusa + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // fields from the state on: state is field 3, start time field 22
    if (campi.size() < 20)
        return false;
    stato = campi.at(0).isEmpty() ? QChar() : campi.at(0).at(0);
    avvio = campi.at(19);
    return true;
}

} // namespace

QString SessioneProcessoCorrente()
{
    const qint64 pid = ::getpid();
    QChar stato;
    QString avvio;
    statoProcesso(pid, stato, avvio);
    return QStringLiteral("%1:%2@%3").arg(pid).arg(avvio, QSysInfo::machineHostName());
}

bool SessioneProcessoViva(const QString& sessione)
{
    const qsizetype chiocciola = sessione.indexOf(QLatin1Char('@'));
    if (chiocciola < 0)
        return true;
    if (sessione.mid(chiocciola + 1) != QSysInfo::machineHostName())
        return true; // another host's process cannot be seen from here
    const QStringList parti = sessione.left(chiocciola).split(QLatin1Char(':'));
    bool ok = false;
    const qint64 pid = parti.value(0).toLongLong(&ok);
    if (!ok || pid <= 0)
        return true;
    QChar stato;
    QString avvio;
    if (!statoProcesso(pid, stato, avvio))
        return false;
    if (stato == QLatin1Char('Z') || stato == QLatin1Char('X'))
        return false; // dead, only not yet reaped
    // a pid taken again by another process
    return parti.size() < 2 || parti.at(1).isEmpty() || parti.at(1) == avvio;
}

// ---------------------------------------------------------------- SQLite: files

namespace {

class TLockBackendFile : public TLockBackend {
public:
    TLockBackendFile(const QString& fileDatabase, const QString& nomeSemaforo, const QString& nomeTabellaLocks)
        : m_nomeSemaforo(nomeSemaforo), m_nomeTabella(nomeTabellaLocks),
          m_semaforo(NomeFileLockNominato(fileDatabase, nomeSemaforo)),
          m_fileLista(fileDatabase + QLatin1Char('-') + nomeSicuro(nomeTabellaLocks))
    {
    }

    QString NomeSemaforo() const override { return m_nomeSemaforo; }
    QString NomeTabellaLocks() const override { return m_nomeTabella; }

    void CreaTabellaLocks() override
    {
        const QString cartella = QFileInfo(m_fileLista).absolutePath();
        if (!QDir().mkpath(cartella))
            throw EOSError(QStringLiteral("Cartella non accessibile: ") + cartella);
    }

    void ApriTabellaLocks() override
    {
        const QFileInfo dir(QFileInfo(m_fileLista).absolutePath());
        if (!dir.isDir() || !dir.isWritable())
            throw EOSError(QStringLiteral("Cartella non accessibile: ") + dir.absoluteFilePath());
        m_aperta = true;
    }

    void ChiudiTabellaLocks() override { m_aperta = false; }
    bool Aperta() const override { return m_aperta; }

    bool ProvaSemaforo() override
    {
        if (m_semaforo.Prova())
            return true;
        if (ErrorePermesso(m_semaforo.ErroreApertura()))
            throw erroreDiPermesso(m_semaforo.NomeFile(),
                                   QStringLiteral("sul semaforo della lista dei lock ") + m_nomeTabella,
                                   m_semaforo.ErroreApertura());
        return false;
    }
    bool RilasciaSemaforo() override
    {
        m_semaforo.Rilascia();
        return true;
    }

    QString LeggiTesto() override
    {
        QFile f(m_fileLista);
        if (!f.exists())
            return QString();
        if (!f.open(QIODevice::ReadOnly) && f.error() == QFileDevice::PermissionsError)
            throw erroreDiPermesso(m_fileLista, QStringLiteral("sulla lista dei lock ") + m_nomeTabella, EACCES);
        if (!f.isOpen())
            throw EOSError(QStringLiteral("Lettura non riuscita: ") + m_fileLista + QStringLiteral(" (")
                           + f.errorString() + QLatin1Char(')'));
        QByteArray dati = f.readAll();
        // what follows the end mark is what is left of a longer list
        const qsizetype fine = dati.indexOf('\0');
        if (fine >= 0)
            dati.truncate(fine);
        return QString::fromUtf8(dati);
    }

    void ScriviTesto(const QString& testo) override
    {
        // The list is written over the old one and ended by a mark, then cut to its
        // length: a process stopped in between leaves a list that still reads right.
        // Nothing is forced to the disk: the list matters only to running processes,
        // and it is written on every lock and release.
        const QByteArray dati = testo.toUtf8() + '\0';
        const int fd = ::open(QFile::encodeName(m_fileLista).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        bool ok = fd >= 0;
        qsizetype scritti = 0;
        while (ok && scritti < dati.size()) {
            const ssize_t n = ::pwrite(fd, dati.constData() + scritti, size_t(dati.size() - scritti), off_t(scritti));
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            scritti += ok ? qsizetype(n) : 0;
        }
        ok = ok && ::ftruncate(fd, off_t(dati.size())) == 0;
        const int errore = errno;
        if (fd >= 0)
            ::close(fd);
        if (!ok && ErrorePermesso(errore))
            throw erroreDiPermesso(m_fileLista, QStringLiteral("sulla lista dei lock ") + m_nomeTabella, errore);
        if (!ok)
            throw EOSError(QStringLiteral("Scrittura non riuscita: ") + m_fileLista + QStringLiteral(" (")
                           + QString::fromLocal8Bit(std::strerror(errore)) + QLatin1Char(')'));
    }

    void Ricrea() override
    {
        if (QFile::exists(m_fileLista) && !QFile::remove(m_fileLista))
            throw EOSError(QStringLiteral("Eliminazione non riuscita: ") + m_fileLista);
    }

    QString Sessione() override
    {
        if (m_sessione.isEmpty())
            m_sessione = SessioneProcessoCorrente();
        return m_sessione;
    }

    bool SessioneViva(const QString& sessione) override { return SessioneProcessoViva(sessione); }

private:
    // A file of the list this system user may not write: waiting never grants it.
    static EDatabaseError erroreDiPermesso(const QString& file, const QString& cosa, int errore)
    {
        return EDatabaseError(MessaggioPermessoFile(file, cosa,
                                                    QStringLiteral("Messaggio del sistema: ")
                                                        + QString::fromLocal8Bit(std::strerror(errore))),
                              TTipoErroreDB::Permesso);
    }

    QString m_nomeSemaforo;
    QString m_nomeTabella;
    TLockFile m_semaforo;
    QString m_fileLista;
    QString m_sessione;
    bool m_aperta = false;
};

} // namespace

std::unique_ptr<TLockBackend> CreaLockBackendFile(const QString& fileDatabase, const QString& nomeSemaforo,
                                                  const QString& nomeTabellaLocks)
{
    return std::make_unique<TLockBackendFile>(fileDatabase, nomeSemaforo, nomeTabellaLocks);
}

// ---------------------------------------------------------------- PostgreSQL: a session of its own

namespace {

// The session-level advisory locks of the database taken with one bigint key, whoever
// holds them: pg_locks shows them to every login, whatever its rights and role.
const QString kSegniDelDatabase =
    QStringLiteral("locktype = 'advisory' and objsubid = 1 and granted and "
                   "database = (select oid from pg_database where datname = current_database())");

// This session as the entries name it; null where the login may not see its start.
const QString kSessioneCorrente =
    QStringLiteral("(select 'pg:' || pid || ':' || (extract(epoch from backend_start) * 1000000::numeric)::bigint "
                   "from pg_stat_activity where pid = pg_backend_pid())");

// The advisory lock's key: the first eight bytes of the name's SHA-1, the same in
// every process.
qint64 chiaveLockNominato(const QString& nome)
{
    const QByteArray h = QCryptographicHash::hash(nome.toUtf8(), QCryptographicHash::Sha1);
    qint64 k = 0;
    for (int i = 0; i < 8; ++i)
        k = (k << 8) | qint64(quint8(h.at(i)));
    return k;
}

// How long a pass's statement waits for the semaphore another session holds.
constexpr int kAttesaSemaforoScambioMs = 1000;

class TLockBackendPostgres : public TLockBackend {
public:
    TLockBackendPostgres(const TParametriServer& server, const QString& database, const QString& nomeSemaforo,
                         const QString& nomeTabellaLocks)
        : m_server(server), m_database(database), m_nomeSemaforo(nomeSemaforo), m_nomeTabella(nomeTabellaLocks),
          m_tabella(TDialect::QuotaNome(nomeTabellaLocks)), m_chiaveSemaforo(chiaveLockNominato(nomeSemaforo))
    {
    }

    QString NomeSemaforo() const override { return m_nomeSemaforo; }
    QString NomeTabellaLocks() const override { return m_nomeTabella; }

    void CreaTabellaLocks() override
    {
        attendiScambio();
        // made by the first workstation: the others need no right to make tables
        TUniConnection& c = connessione();
        if (c.Valore(QStringLiteral("select to_regclass(?) is null"), {m_tabella}).toBool())
            c.Esegui(QStringLiteral("create table if not exists ") + m_tabella + QStringLiteral(" (valore text)"));
    }

    void ApriTabellaLocks() override
    {
        attendiScambio();
        connessione();
        m_aperta = true;
    }

    void ChiudiTabellaLocks() override
    {
        attendiScambio();
        m_aperta = false;
        chiudi();
    }

    bool Aperta() const override { return m_aperta; }

    bool ProvaSemaforo() override { return prendiSemaforo(0); }
    std::optional<bool> AttendiSemaforo(int attesaMs) override { return prendiSemaforo(attesaMs); }

    bool RilasciaSemaforo() override
    {
        attendiScambio();
        dimenticaLettura();
        if (!m_semaforo)
            return true;
        try {
            connessione().Valore(QStringLiteral("select pg_advisory_unlock(?)"), {m_chiaveSemaforo});
        } catch (...) {
            // the session's end drops its advisory locks
            chiudi();
        }
        m_semaforo = false;
        return true;
    }

    QString LeggiTesto() override
    {
        attendiScambio();
        if (m_letto) {
            const QString t = *m_letto;
            m_letto.reset();
            return t;
        }
        m_scritto.reset();
        return connessione().Valore(QStringLiteral("select valore from ") + m_tabella).toString();
    }

    void ScriviTesto(const QString& testo) override
    {
        attendiScambio();
        m_scritto.reset();
        TUniConnection& c = connessione();
        if (m_semaforo) {
            // The semaphore goes in the same statement, before the commit: whoever takes it
            // next reads the list "for update", so waits for this commit and reads what it
            // wrote. A list with no row yet keeps the semaphore until its row is in. The
            // row's xmin, which every later change of it moves, guards the next pass.
            QVector<QVariant> r(3);
            c.EseguiRiga(QStringLiteral("with u as (update ") + m_tabella
                             + QStringLiteral(" set valore = ? returning xmin::text as x, ctid::text as t) select (select x "
                                              "from u), case when exists (select 1 from u) then pg_advisory_unlock(?) "
                                              "else false end, (select t from u)"),
                         {testo, m_chiaveSemaforo}, r);
            if (r.size() > 2 && r.at(1).toBool()) {
                m_semaforo = false;
                dimenticaLettura();
                m_scritto = TScritto{r.at(0).toString(), r.at(2).toString(), testo};
                return;
            }
        } else if (c.Esegui(QStringLiteral("update ") + m_tabella + QStringLiteral(" set valore = ?"), {testo}) != 0) {
            return;
        }
        c.Esegui(QStringLiteral("insert into ") + m_tabella + QStringLiteral(" (valore) values (?)"), {testo});
    }

    void Ricrea() override
    {
        attendiScambio();
        dimenticaLettura();
        m_scritto.reset();
        connessione().Esegui(QStringLiteral("drop table if exists ") + m_tabella);
        connessione().SvuotaCacheCatalogo();
        CreaTabellaLocks();
    }

    QString Sessione() override
    {
        attendiScambio();
        TUniConnection& c = connessione();
        if (!m_sessione)
            m_sessione = c.Valore(QStringLiteral("select ") + kSessioneCorrente).toString();
        return *m_sessione;
    }

    QString Segno() override
    {
        attendiScambio();
        connessione();
        return m_segno ? QString::number(*m_segno) : QString();
    }

    bool SegnoVivo(const QString& segno) override
    {
        attendiScambio();
        bool ok = false;
        const qint64 chiave = segno.toLongLong(&ok);
        if (!ok || chiave <= 0)
            return true;
        if (m_segno && *m_segno == chiave)
            return true;
        if (m_segniVivi)
            return m_segniVivi->contains(chiave);
        try {
            return connessione()
                       .Valore(QStringLiteral("select count(*) from pg_locks where ") + kSegniDelDatabase
                                   + QStringLiteral(" and ((classid::bigint << 32) | objid::bigint) = ?"),
                               {chiave})
                       .toLongLong()
                   > 0;
        } catch (...) {
            return true;
        }
    }

    bool SessioneViva(const QString& sessione) override
    {
        attendiScambio();
        const QStringList parti = sessione.split(QLatin1Char(':'));
        if (parti.size() != 3 || parti.at(0) != QLatin1String("pg"))
            return true;
        bool okPid = false;
        bool okAvvio = false;
        const qint64 pid = parti.at(1).toLongLong(&okPid);
        const qint64 avvio = parti.at(2).toLongLong(&okAvvio);
        if (!okPid || !okAvvio)
            return true;
        if (m_vive) {
            const auto it = m_vive->constFind(pid);
            return it != m_vive->constEnd() && (it.value().isEmpty() || it.value() == parti.at(2));
        }
        try {
            // another login's session shows its pid but not its start: alive while the pid is
            return connessione()
                       .Valore(QStringLiteral("select count(*) from pg_stat_activity where pid = ? and "
                                              "(backend_start is null or "
                                              "(extract(epoch from backend_start) * 1000000::numeric)::bigint = ?)"),
                               {pid, avvio})
                       .toLongLong()
                   > 0;
        } catch (...) {
            return true;
        }
    }

    bool VerificaSessione() override
    {
        attendiScambio();
        if (!m_connessione || !m_connessione->Aperta())
            return false;
        try {
            m_connessione->Valore(QStringLiteral("select 1"));
            return true;
        } catch (...) {
            chiudi();
            return false;
        }
    }

    TUniConnection* ConnessioneLista() override { return &connessione(); }

    std::optional<QString> ListaScritta() override
    {
        attendiScambio();
        if (!m_scritto || !m_connessione || !m_connessione->Aperta())
            return std::nullopt;
        return m_scritto->testo;
    }

    // The semaphore is taken inside the statement, so no change made under it (read in
    // one statement, written in the next) is ever run between; the row's xmin says nobody
    // changed the list since this session wrote it (a key taken and let go meanwhile moved
    // it twice). The semaphore goes once the row is written, before the commit, as
    // ScriviTesto does. The row is reached by its ctid: while any session of the server
    // holds an older snapshot, every version the passes wrote stays, and a scan would read
    // them all at each pass. A pass refused reads the newest row instead ("for update",
    // under the semaphore), and the next pass goes from it: another workstation's change
    // costs one more statement, not the semaphore's road.
    // The question runs only once the grant is written, in the statement's snapshot, and
    // sees every write of the key's holders: a holder commits its writes before it lets the
    // key go, its release was committed before this session's last write or read of the
    // list (the key free there), and that before this statement began (the row unchanged
    // since).
    bool ScambiaTesto(const QString& testo, const TDomandaPassaggio* domanda,
                      std::vector<QVector<QVariant>>* risposta) override
    {
        attendiScambio();
        QString sql;
        QVariantList valori;
        if (!preparaScambio(testo, domanda, sql, valori))
            return false;
        m_scritto.reset();
        QVector<QVariant> r(7);
        try {
            m_connessione->EseguiRiga(sql, valori, r);
        } catch (...) {
            erroreScambio();
            return false;
        }
        return esitoScambio(r, testo, domanda != nullptr, risposta);
    }

    // The pass's write goes while the program works on: its statement needs nothing of the
    // program but its values, and its answer is read once the program asks for it.
    bool InviaScambio(const QString& testo, const TDomandaPassaggio* domanda) override
    {
        attendiScambio();
        m_ricevuto.reset();
        QString sql;
        QVariantList valori;
        if (!preparaScambio(testo, domanda, sql, valori))
            return false;
        // nothing sent: the list as this session wrote it still stands
        if (!m_connessione->InviaRiga(sql, valori))
            return false;
        m_scritto.reset();
        m_inviato = TInviato{testo, domanda != nullptr};
        return true;
    }

    bool RicaviScambio(std::vector<QVector<QVariant>>* risposta) override
    {
        attendiScambio();
        std::optional<TRicevuto> ricevuto = std::exchange(m_ricevuto, std::nullopt);
        if (!ricevuto)
            return false;
        if (risposta)
            *risposta = std::move(ricevuto->risposta);
        return ricevuto->scritto;
    }

private:
    struct TInviato {
        QString testo;
        bool domanda = false;
    };
    struct TRicevuto {
        bool scritto = false;
        std::vector<QVector<QVariant>> risposta;
    };

    // The semaphore tried, or waited for up to attesaMs, and the list read with it.
    bool prendiSemaforo(int attesaMs)
    {
        attendiScambio();
        if (m_semaforo)
            return true;
        m_scritto.reset();
        // a session that broke is opened again at once; a server that takes no new
        // session is not reachable
        for (int tentativo = 0;; ++tentativo) {
            try {
                m_semaforo = prendiELeggi(attesaMs);
                return m_semaforo;
            } catch (const EDatabaseError& e) {
                chiudi();
                // a login refused the database waits for nothing
                if (e.kind() == TTipoErroreDB::Permesso)
                    throw;
                if (e.kind() != TTipoErroreDB::Connessione)
                    return false;
                if (tentativo > 0)
                    throw EDatabaseError(QStringLiteral("Server non raggiungibile: ") + m_server.Descrizione()
                                             + QStringLiteral("\r\n") + e.message(),
                                         TTipoErroreDB::Connessione);
            } catch (...) {
                chiudi();
                return false;
            }
        }
    }

    // The statement of a pass from the list this session last wrote; false when there is
    // none to pass from (nothing to send then).
    bool preparaScambio(const QString& testo, const TDomandaPassaggio* domanda, QString& sql, QVariantList& valori)
    {
        if (!m_scritto || m_semaforo || !m_connessione || !m_connessione->Aperta())
            return false;
        valori = QVariantList{m_chiaveSemaforo, testo, m_scritto->riga, m_scritto->xmin};
        QString sqlDomanda = QStringLiteral("null::text");
        if (domanda) {
            sqlDomanda = QStringLiteral("case when v.x is not null then (select coalesce(json_agg(json_build_array(r.k, "
                                        "r.c)), '[]')::text from (")
                         + domanda->Sql + QStringLiteral(") r(k, c)) end");
            valori << domanda->Valori;
        }
        valori << m_chiaveSemaforo;
        // the semaphore is waited for, briefly: another workstation holds it for one change of
        // the list, and a pass sent ahead that gave up on it would keep the key before listed
        // until the program's next use of the list
        sql = QStringLiteral("with w as materialized (select pg_catalog.set_config('lock_timeout', '%1ms', true)), "
                             "s as materialized (select true as preso from w, lateral (select pg_advisory_lock(?)) a), "
                             "u as (update ")
                  .arg(kAttesaSemaforoScambioMs)
              + m_tabella
              + QStringLiteral(" set valore = ? where ctid = ?::tid and xmin::text = ? and (select preso from s) "
                               "returning xmin::text as x, ctid::text as t), "
                               "l as materialized (select valore, xmin::text as x, ctid::text as t from ")
              + m_tabella
              + QStringLiteral(" where (select preso from s) and not exists (select from u) limit 1 for update), "
                               "v as materialized (select (select preso from s) as preso, (select x from u) as x, "
                               "(select t from u) as t, (select valore from l) as lv, (select x from l) as lx, "
                               "(select t from l) as lt) "
                               "select v.x, ")
              + sqlDomanda
              + QStringLiteral(", case when v.preso then pg_advisory_unlock(?) else false end, v.t, v.lv, v.lx, v.lt "
                               "from v");
        return true;
    }

    // A pass's statement failed: a lost session is closed; a semaphore the statement may
    // have taken goes (a session lock stays after a failed statement).
    void erroreScambio()
    {
        try {
            throw;
        } catch (const EDatabaseError& e) {
            if (e.kind() == TTipoErroreDB::Connessione) {
                chiudi();
                return;
            }
            lasciaSemaforoPreso();
        } catch (...) {
            lasciaSemaforoPreso();
        }
    }

    bool esitoScambio(const QVector<QVariant>& r, const QString& testo, bool domanda,
                      std::vector<QVector<QVariant>>* risposta)
    {
        if (r.isEmpty() || r.at(0).isNull() || r.at(0).toString().isEmpty()) {
            // changed since: the list as it stands now, read under the semaphore, is the one
            // the next pass goes from
            if (r.size() > 6 && !r.at(5).isNull() && !r.at(5).toString().isEmpty())
                m_scritto = TScritto{r.at(5).toString(), r.at(6).toString(), r.at(4).toString()};
            return false;
        }
        m_scritto = TScritto{r.at(0).toString(), r.at(3).toString(), testo};
        if (domanda && risposta) {
            risposta->clear();
            for (const QJsonValue riga : QJsonDocument::fromJson(r.value(1).toString().toUtf8()).array()) {
                const QJsonArray a = riga.toArray();
                risposta->push_back(QVector<QVariant>{a.at(0).isNull() ? QVariant() : QVariant(a.at(0).toString()),
                                                      QVariant(a.at(1).toInt())});
            }
        }
        return true;
    }

    // A pass sent is answered before the session does anything else; its answer waits for
    // RicaviScambio.
    void attendiScambio()
    {
        if (!m_inviato)
            return;
        const TInviato inviato = std::move(*m_inviato);
        m_inviato.reset();
        TRicevuto ricevuto;
        QVector<QVariant> r(7);
        bool risposto = false;
        try {
            if (m_connessione && m_connessione->RigaInviata()) {
                m_connessione->RiceviRiga(r);
                risposto = true;
            }
        } catch (...) {
            erroreScambio();
        }
        if (risposto)
            ricevuto.scritto = esitoScambio(r, inviato.testo, inviato.domanda, &ricevuto.risposta);
        m_ricevuto = std::move(ricevuto);
    }

    TUniConnection& connessione()
    {
        attendiScambio();
        if (!m_connessione || !m_connessione->Aperta()) {
            m_connessione.reset();
            m_sessione.reset();
            m_segno.reset();
            m_scritto.reset();
            m_semaforo = false;
            auto c = std::make_unique<TUniConnection>(m_server, m_database);
            c->Apri();
            // a helper session: not one of the program's users of the database. The list's
            // commits wait for no disk flush: its entries belong to live sessions, and a
            // server that crashes before the flush ends them all. Its statements are planned
            // once: a batch's pass from key to key, planned again at each declarant (the
            // server's choice on a larger archive), cost twice what it runs for. The
            // session's mark is taken with it; a key another session holds is drawn again.
            qint64 chiave = nuovoSegno();
            QVector<QVariant> r(5);
            c->EseguiRiga(QStringLiteral("select set_config('application_name', ?, false), "
                                         "set_config('synchronous_commit', 'off', false), "
                                         "set_config('plan_cache_mode', 'force_generic_plan', false), "
                                         "pg_try_advisory_lock(?), ")
                              + kSessioneCorrente,
                          {QString::fromLatin1(NOME_SESSIONE_AUSILIARIA), chiave}, r);
            m_sessione = r.at(4).toString();
            bool preso = r.at(3).toBool();
            for (int tentativo = 0; !preso && tentativo < 8; ++tentativo) {
                chiave = nuovoSegno();
                preso = c->Valore(QStringLiteral("select pg_try_advisory_lock(?)"), {chiave}).toBool();
            }
            if (preso)
                m_segno = chiave;
            m_connessione = std::move(c);
        }
        return *m_connessione;
    }

    // The semaphore, the list and the sessions of the database alive, in one round trip.
    // The list is read "for update": it waits for a writer that let the semaphore go
    // before its commit and reads the newest list whatever the statement's snapshot. A list
    // that cannot be read so (no table yet) is read apart, where its error is handled.
    bool prendiELeggi(int attesaMs)
    {
        dimenticaLettura();
        TUniConnection& c = connessione();
        QVector<QVariant> r(4);
        // waited for: taken before anything is read
        const QString prendi = attesaMs > 0
                                   ? QStringLiteral("with w as materialized (select pg_catalog.set_config('lock_timeout', "
                                                    "'%1ms', true)), s as materialized (select true as preso from w, "
                                                    "lateral (select pg_advisory_lock(?)) a) select s.preso, ")
                                         .arg(attesaMs)
                                   : QStringLiteral("select pg_try_advisory_lock(?), ");
        try {
            c.EseguiRiga(prendi + QStringLiteral("(select valore from ") + m_tabella
                             + QStringLiteral(" limit 1 for update), (select string_agg(pid || ':' || "
                                              "coalesce(((extract(epoch from backend_start) * 1000000::numeric)::bigint)::text, ''), "
                                              "',') from pg_stat_activity where datname = current_database()), "
                                              "(select string_agg(((classid::bigint << 32) | objid::bigint)::text, ',') "
                                              "from pg_locks where ")
                             + kSegniDelDatabase + (attesaMs > 0 ? QStringLiteral(") from s") : QStringLiteral(")")),
                         {m_chiaveSemaforo}, r);
        } catch (const EDatabaseError& e) {
            if (e.kind() == TTipoErroreDB::Connessione)
                throw;
            // the time ran out, perhaps at the list's row once the semaphore was taken
            if (e.kind() == TTipoErroreDB::LockTimeout) {
                lasciaSemaforoPreso();
                return false;
            }
            // (a login that may only read the list cannot read it "for update") a session
            // lock stays after a failed statement: one the statement may have taken goes
            // before the semaphore is asked alone
            c.Valore(QStringLiteral("select pg_advisory_unlock(?)"), {m_chiaveSemaforo});
            return c.Valore(QStringLiteral("select pg_try_advisory_lock(?)"), {m_chiaveSemaforo}).toBool();
        }
        if (!r.at(0).toBool())
            return false;
        m_letto = r.at(1).toString();
        QHash<qint64, QString> vive;
        for (const QString& s : r.at(2).toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const qsizetype i = s.indexOf(QLatin1Char(':'));
            vive.insert(s.left(i).toLongLong(), s.mid(i + 1));
        }
        m_vive = std::move(vive);
        QSet<qint64> segni;
        for (const QString& s : r.at(3).toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
            segni.insert(s.toLongLong());
        m_segniVivi = std::move(segni);
        return true;
    }

    // A session lock stays after a failed statement: one the statement may have taken goes.
    void lasciaSemaforoPreso()
    {
        try {
            m_connessione->Valore(QStringLiteral("select pg_advisory_unlock(?)"), {m_chiaveSemaforo});
        } catch (...) {
            chiudi();
        }
    }

    // A key no other session is likely to hold, never the semaphore's.
    qint64 nuovoSegno() const
    {
        for (;;) {
            const qint64 k = qint64(QRandomGenerator::system()->generate64() >> 2);
            if (k != 0 && k != m_chiaveSemaforo)
                return k;
        }
    }

    void dimenticaLettura()
    {
        m_letto.reset();
        m_vive.reset();
        m_segniVivi.reset();
    }

    void chiudi()
    {
        // a pass sent whose answer the session took with it: not written as far as this
        // program knows (the session's entries end with it anyway)
        if (m_inviato) {
            m_inviato.reset();
            m_ricevuto = TRicevuto{};
        }
        dimenticaLettura();
        m_scritto.reset();
        if (m_connessione)
            m_connessione->Chiudi();
        m_connessione.reset();
        m_sessione.reset();
        m_segno.reset();
        m_semaforo = false;
    }

    TParametriServer m_server;
    QString m_database;
    QString m_nomeSemaforo;
    QString m_nomeTabella;
    QString m_tabella;
    qint64 m_chiaveSemaforo;
    std::unique_ptr<TUniConnection> m_connessione;
    // empty where the login may not see its own session's start
    std::optional<QString> m_sessione;
    bool m_semaforo = false;
    bool m_aperta = false;
    // what taking the semaphore read, for as long as it is held
    std::optional<QString> m_letto;
    std::optional<QHash<qint64, QString>> m_vive;
    std::optional<QSet<qint64>> m_segniVivi;
    // this session's mark (the key of the advisory lock it holds for its life)
    std::optional<qint64> m_segno;
    // the list's row as this session last wrote it, while that write was its last use of
    // the list
    struct TScritto {
        QString xmin;
        QString riga; // its ctid
        QString testo;
    };
    std::optional<TScritto> m_scritto;
    // a pass sent and not answered yet; the answer of one, until RicaviScambio takes it
    std::optional<TInviato> m_inviato;
    std::optional<TRicevuto> m_ricevuto;
};

} // namespace

std::unique_ptr<TLockBackend> CreaLockBackendPostgres(const TParametriServer& server, const QString& nomeDatabase,
                                                      const QString& nomeSemaforo, const QString& nomeTabellaLocks)
{
    return std::make_unique<TLockBackendPostgres>(server, NormalizzaNomeDatabase(nomeDatabase), nomeSemaforo,
                                                  nomeTabellaLocks);
}

std::unique_ptr<TLockBackend> CreaLockBackend(const TParametriServer& server, const QString& nomeDatabase)
{
    const QString d = NormalizzaNomeDatabase(nomeDatabase);
    const QString semaforo = QStringLiteral("##sem_") + d;
    const QString lista = QStringLiteral("locks_") + d;
    if (server.Motore == TMotoreDB::PostgreSQL)
        return CreaLockBackendPostgres(server, d, semaforo, lista);
    return CreaLockBackendFile(TUniConnection(server, d).FileDatabase(), semaforo, lista);
}
