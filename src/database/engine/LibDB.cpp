/*
 * Drives database work on PostgreSQL or SQLite through one session object that connects, switches,
 * creates and drops databases, runs statements and hands out datasets. ConnettiServer has to
 * succeed first: it fills the parameters from which later connections are built, and changing
 * database replaces the connection instead of altering it. Datasets are listed with the table lock
 * taken for them, so closing one through ChiudiDataSet also gives the lock back. Failures are
 * generally logged and turned into false or a null pointer, but a lost session is rethrown by the
 * statement and dataset-opening routines. Start-up functions probe a server, build the session
 * object and compare versions.
 */
#include "database/engine/LibDB.h"

#include "database/locks/AttesaBlocchi.h"
#include "database/engine/DBError.h"
#include "database/locks/LockTabelleHook.h"
#include "database/engine/NomeSQL.h"
#include "database/engine/PresenzeSQLite.h"
#include "database/engine/SqlTesto.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"

#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>
#include <sqlite3.h>

// ResetUniDB deletes the object this points to, so it must come from new.
// VerificaVersioneSQLServer answers false while it is null.
TUniDB* UniDB = nullptr;
// Null while no monitor exists, so tracing code tests it before each use. InitDBMonitor creates
// the object and FreeDBMonitor deletes it.
TDBMonitor* DBMonitor = nullptr;

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// An exception_ptr cannot be inspected directly, so the exception is rethrown here and sorted by
// the handler it reaches. The pointer must not be null, which is why callers pass
// current_exception() from inside a catch block.
bool SessionePersa(std::exception_ptr errore)
{
    try {
        std::rethrow_exception(errore);
    } catch (const ESessionePersa&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The result is meant for logs and cannot serve as SQL: a quote inside a string is not doubled. A
// null or invalid value gives NULL without quotes, which keeps it apart from the string 'NULL'.
QString descriviParametro(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::QString)
        return QLatin1Char('\'') + v.toString() + QLatin1Char('\'');
    return TestoValoreCampo(v, ftUnknown);
}

} // namespace

// Puts the bound values after the statement instead of into its placeholders. For example "update
// t set a = ? where b = ?" with the values "x" and null becomes "update t set a = ? where b = ?
// ['x', NULL]".
QString TIstruzioneSQL::Descrizione() const
{
    if (Parametri.isEmpty())
        return Testo;
    QStringList v;
    for (const QVariant& p : Parametri)
        v << descriviParametro(p);
    return Testo + QStringLiteral(" [") + v.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// ---------------------------------------------------------------- trace monitor

TDBMonitor::TDBMonitor() = default;

TDBMonitor::~TDBMonitor()
{
    m_abilita = false;
}

void TDBMonitor::SetAbilita(bool v)
{
    m_abilita = v;
}

// The two destinations get different text: Destinazione receives the bare statement, the file
// receives it under a line with date and time. Nothing is sent to either while the monitor is
// disabled.
void TDBMonitor::Registra(const QString& testo)
{
    if (!m_abilita)
        return;
    const QString blocco = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss.zzz")) + kCRLF + testo + kCRLF;
    if (Destinazione)
        Destinazione(testo);
    // The file is opened and closed for each entry, so an entry is written out by the time the
    // call returns. If it cannot be opened the entry is skipped silently and the statement being
    // traced carries on.
    if (!NomeFile.isEmpty()) {
        QFile f(NomeFile);
        if (f.open(QIODevice::Append | QIODevice::Text)) {
            QTextStream out(&f);
            out.setEncoding(QStringConverter::Utf8);
            out << blocco << kCRLF;
        }
    }
}

// Any earlier monitor is deleted first, so a Destinazione set on it is lost and has to be assigned
// again after this call.
bool InitDBMonitor()
{
    try {
        FreeDBMonitor();
        DBMonitor = new TDBMonitor();
        // The folder is joined to the file name as it stands, so Configs has to end with its own
        // separator.
        if (!PrgConf.Dirs.Configs.Configs.isEmpty())
            DBMonitor->NomeFile = PrgConf.Dirs.Configs.Configs + QStringLiteral("SQLMonitor.txt");
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("InitDBMonitor"));
        return false;
    }
}

// Resetting the pointer after the delete keeps the null tests elsewhere valid and makes a second
// call harmless.
void FreeDBMonitor()
{
    try {
        if (DBMonitor) {
            DBMonitor->SetAbilita(false);
            delete DBMonitor;
            DBMonitor = nullptr;
        }
    } catch (...) {
        LogEccezione(QStringLiteral("FreeDBMonitor"));
    }
}

void AbilitaDBMonitor(bool abilita)
{
    if (!DBMonitor)
        return;
    try {
        DBMonitor->SetAbilita(abilita);
    } catch (...) {
        LogEccezione(QStringLiteral("SetDBMonitor"));
    }
}

// ---------------------------------------------------------------- retry

void ReExecuteDataSetOnError(TDBComponent* componente)
{
    // A null component is accepted and ignored. The others are told apart by their runtime type,
    // and each kind has its own way of being run.
    if (!componente)
        return;
    if (auto* ds = dynamic_cast<TCustomUniDataSet*>(componente)) {
        // Active is read inside the lambda, so if the helper runs it more than once, each run
        // chooses again between refreshing an open dataset and opening a closed one.
        EseguiConAttesaBlocchi(ds->Connection().get(), [&]() {
            if (ds->Active())
                ds->Refresh();
            else
                ds->Open();
        });
        return;
    }
    if (auto* cmd = dynamic_cast<TUniSQL*>(componente)) {
        cmd->Execute(); // every statement waits out locks on its own
        return;
    }
    if (auto* script = dynamic_cast<TUniScript*>(componente)) {
        script->Execute();
        return;
    }
    // Any other component is a mistake of the caller and raises an exception naming its class,
    // rather than passing as work done.
    GeneraEccezioneRighe({QStringLiteral("DataSet non valido: ") + componente->ClassName()},
                         QStringLiteral("ReExecuteDataSetOnError"));
}

// ---------------------------------------------------------------- object

TUniDB::TUniDB() = default;

// Datasets work on the connection, so those still listed are closed and deleted before it is shut.
// Pointers a caller still holds from EseguiQuery or ApriTabella dangle afterwards.
TUniDB::~TUniDB()
{
    SvuotaListaItem();
    DisconnettiServer();
}

QString TUniDB::Database() const
{
    if (!m_connessione)
        return QString();
    return m_connessione->Database();
}

// The value is stored even with no connection open, because nuovaConnessione applies it to each
// connection it builds. An open connection is changed at once.
void TUniDB::SetLockTimeoutMs(int ms)
{
    m_lockTimeoutMs = ms;
    if (m_connessione && m_connessione->Aperta())
        m_connessione->SetLockTimeoutMs(ms);
}

// The debug output and the monitor are independent: either one, both or neither may receive the
// text.
void TUniDB::tracciaIstruzione(const QString& testo)
{
    if (m_sqlDebug)
        qDebug().noquote() << "SQL:" << testo;
    if (DBMonitor)
        DBMonitor->Registra(testo);
}

// Returns an opened connection built from m_parametri, which ConnettiServer must have filled. An
// empty name asks for a connection to the server without choosing a database. The callbacks are
// attached before Apri so that they are already in place while it opens. They hold a plain pointer
// to this object, so the connection must not be used once the object is gone.
std::shared_ptr<TUniConnection> TUniDB::nuovaConnessione(const QString& database)
{
    auto c = std::make_shared<TUniConnection>(m_parametri, database);
    c->SetLockTimeoutMs(m_lockTimeoutMs);
    c->Traccia = [this](const QString& t) { tracciaIstruzione(t); };
    // Evaluated when asked, not when the connection is made, so switching the monitor on or off
    // takes effect without reconnecting.
    c->TracciaAttiva = [this]() { return m_sqlDebug || (DBMonitor && DBMonitor->Abilita()); };
    c->SuConnessionePersa = [this](const QString& componente, const QString& causa) {
        return ConnectionLost(componente, causa);
    };
    c->SuPermessoNegato = [this] { m_permessoNegato = true; };
    c->Apri();
    return c;
}

// Any earlier session is closed first, so a failed attempt leaves the object disconnected, not on
// the old server. The parameters must be stored before nuovaConnessione reads them, and m_connesso
// becomes true only once the connection has opened.
bool TUniDB::ConnettiServer(const QString& AServer, const QString& AUtente, const QString& APassword,
                            const QString& AAuthentication)
{
    DisconnettiServer();
    m_permessoNegato = false;
    try {
        QString errore;
        TParametriServer p;
        if (!InterpretaServer(AServer, AUtente, APassword, AAuthentication, p, &errore))
            throw EDatabaseError(errore, TTipoErroreDB::Connessione);
        m_parametri = p;
        m_nomeProvider = p.Motore == TMotoreDB::PostgreSQL ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite");
        // With SQLite the server is a folder, which is created on first use. mkpath also succeeds
        // when the folder already exists.
        if (p.Motore == TMotoreDB::SQLite && !QDir().mkpath(p.Cartella))
            throw EDatabaseError(QStringLiteral("Impossibile creare la cartella dei database: ") + p.Cartella,
                                 TTipoErroreDB::Connessione);
        m_connessione = nuovaConnessione(QString());
        m_server = p.Descrizione();
        m_utente = p.Utente;
        m_password = p.Password;
        // A caller that gives no authentication is recorded under the same default that
        // TestoAuthentication uses.
        m_authentication = AAuthentication.isEmpty() ? QStringLiteral("auWindows") : AAuthentication;
        m_connesso = true;
        m_spid = GetSPID();
        return true;
    } catch (...) {
        // The failure may come at any step, so whatever was already set up is undone here before
        // the error is reported.
        DisconnettiServer();
        LogEccezioneParametri(QStringLiteral("ConnettiAlServer"),
                              {QStringLiteral("Nome server: ") + m_server, QStringLiteral("Nome utente: ") + m_utente,
                               QStringLiteral("Nome provider: ") + m_nomeProvider});
        return false;
    }
}

// May be called in any state, connected, half connected or already closed, as ConnettiServer and
// the destructor do. The presence object is dropped before the connection it was created for.
// Listed datasets are not touched here.
void TUniDB::DisconnettiServer()
{
    m_presenza.reset();
    if (m_connessione) {
        m_connessione->Chiudi();
        m_connessione.reset();
    }
    m_connesso = false;
    m_spid = 0;
}

// The new connection is opened before the old one is closed, so if the database cannot be opened
// an exception leaves the session where it was. Only after that do the presence object and the old
// connection go.
bool TUniDB::ConnettiDatabase(const QString& NomeDatabase)
{
    try {
        if (!m_connesso)
            throw EDatabaseError(QStringLiteral("Connessione al server non attiva"), TTipoErroreDB::Connessione);
        auto c = nuovaConnessione(NomeDatabase);
        m_presenza.reset();
        m_connessione->Chiudi();
        m_connessione = c;
        // The presence object is tied to a database file, so it can be built only after the new
        // connection is in place to supply the path. PostgreSQL has none.
        if (m_parametri.Motore == TMotoreDB::SQLite)
            m_presenza = std::make_unique<TPresenzaSQLite>(m_connessione->FileDatabase());
        // A new connection is a new session, so the identifier read for the previous one no longer
        // applies.
        m_spid = GetSPID();
        m_connessione->SpazzaTabelleGlobali();
        ImpostaPropietaFileDatabase(NomeDatabase);
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("ConnettiDatabase"), QStringLiteral("Nome database: ") + NomeDatabase);
        return false;
    }
}

// Goes back to the state ConnettiServer leaves: connected to the server with no database chosen.
// m_connesso stays true, and as in ConnettiDatabase the replacement is opened before the current
// connection is closed.
bool TUniDB::DisconnettiDatabase()
{
    try {
        if (!m_connesso)
            throw EDatabaseError(QStringLiteral("Connessione al server non attiva"), TTipoErroreDB::Connessione);
        auto c = nuovaConnessione(QString());
        m_presenza.reset();
        m_connessione->Chiudi();
        m_connessione = c;
        m_spid = GetSPID();
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("DisconnettiDatabase"));
        return false;
    }
}

// False means either that the database is absent or that the look-up failed, the second case being
// logged. The name is normalized first, so the answer is for the same name that CreaDatabase and
// EliminaDatabase would use.
bool TUniDB::EsisteDatabase(const QString& NomeDatabase)
{
    const QString nome = NormalizzaNomeDatabase(NomeDatabase);
    try {
        if (!m_connesso)
            throw EDatabaseError(QStringLiteral("Connessione al server non attiva"), TTipoErroreDB::Connessione);
        // An SQLite database is a file in the server folder: the normalized name "archivio" is
        // looked for as "archivio.db". The empty name is refused first, as it would otherwise test
        // for a file called ".db".
        if (m_parametri.Motore == TMotoreDB::SQLite)
            return !nome.isEmpty() && QFileInfo::exists(m_parametri.Cartella + nome + QStringLiteral(".db"));
        return m_connessione->Valore(QStringLiteral("select count(*) from pg_database where datname = ?"), {nome}).toInt() > 0;
    } catch (...) {
        LogEccezione(QStringLiteral("EsisteDatabase"), QStringLiteral("Nome database: ") + nome);
        return false;
    }
}

// An existing database counts as success, so callers can ask for it at each start without testing
// first.
bool TUniDB::CreaDatabase(const QString& NomeDatabase)
{
    const QString nome = NormalizzaNomeDatabase(NomeDatabase);
    if (nome.isEmpty()) {
        ViewMessaggioTesto(QStringLiteral("Nome database non assegnato"));
        return false;
    }
    // Declared outside the try so that the handler can report the statement. It stays empty when
    // the failure comes before the text is built, and with SQLite, which needs no such statement.
    QString sql;
    try {
        if (!m_connesso)
            throw EDatabaseError(QStringLiteral("Connessione al server non attiva"), TTipoErroreDB::Connessione);
        if (EsisteDatabase(nome))
            return true;
        if (m_parametri.Motore == TMotoreDB::PostgreSQL) {
            // A database name cannot be bound as a parameter in this statement, hence the quoting.
            // PostgreSQL accepts an encoding different from that of its default template only when
            // copying template0.
            sql = QStringLiteral("create database ") + TDialect::QuotaNome(nome) + QStringLiteral(" encoding 'UTF8' template template0");
            // workstations starting together on a new database: one creates it, the
            // others wait for it however long the copy takes, and find it there
            m_connessione->ConBloccoCreazione(QStringLiteral("database ") + nome, [&] {
                // The earlier test was made without the lock, so another workstation may have
                // created the database since. Without this second look the create would fail on a
                // name already taken.
                if (m_connessione->Valore(QStringLiteral("select count(*) from pg_database where datname = ?"), {nome})
                        .toInt()
                    == 0)
                    m_connessione->Esegui(sql);
            });
        }
        // a first session makes the file (SQLite) and the case-insensitive text type (PostgreSQL)
        TUniConnection nuova(m_parametri, nome);
        // This connection is built directly, not through nuovaConnessione, so it has no tracing
        // and does not ask the operator to retry. Only a refused permission is passed on.
        nuova.SuPermessoNegato = [this] { m_permessoNegato = true; };
        nuova.Apri(true);
        nuova.Chiudi();
        return true;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("CreaDatabase"), {QStringLiteral("SQL: ") + sql, QStringLiteral("Nome database: ") + nome});
        return false;
    }
}

// Returns false without a message when not connected. The database in use is refused, so the
// caller has to move to another one or call DisconnettiDatabase first.
bool TUniDB::EliminaDatabase(const QString& NomeDatabase)
{
    const QString nome = NormalizzaNomeDatabase(NomeDatabase);
    if (!m_connesso)
        return false;
    try {
        if (nome == Database())
            throw EDatabaseError(QStringLiteral("Impossibile eliminare il database in uso: ") + nome, TTipoErroreDB::Uso);
        if (m_parametri.Motore == TMotoreDB::SQLite) {
            const QString file = m_parametri.Cartella + nome + QStringLiteral(".db");
            // SQLite keeps these side files next to the database in WAL mode. They are often
            // absent, so the result of removing them is not checked.
            for (const QString& f : {file + QStringLiteral("-wal"), file + QStringLiteral("-shm")})
                QFile::remove(f);
            // A file that is not there counts as deleted; an error is raised only when it exists
            // and cannot be removed.
            if (QFileInfo::exists(file) && !QFile::remove(file))
                throw EDatabaseError(QStringLiteral("Impossibile eliminare il file del database: ") + file);
            return true;
        }
        // PostgreSQL refuses to drop a database inside a transaction block, so no transaction may
        // be open on this connection.
        m_connessione->Esegui(QStringLiteral("drop database ") + TDialect::QuotaNome(nome));
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("EliminaDatabase"), QStringLiteral("Database: ") + nome);
        return false;
    }
}

// Handed to each connection of the session as its lost-connection callback. True asks for another
// try, and any answer other than yes gives up.
bool TUniDB::ConnectionLost(const QString& componente, const QString& causa)
{
    const int r = ViewQueryMessaggioRighe(
        {QStringLiteral("Impossibile connettersi al server."), QString(), QStringLiteral("Nome server: ") + m_server,
         QStringLiteral("Nome database: ") + Database(), QStringLiteral("Nome componente: ") + componente,
         QStringLiteral("Tipo operazione: ") + causa},
        QString(), MSG_KIND_ERRORE, {BTN_SI, BTN_NO}, BTN_SI, {QStringLiteral("Riprova"), QStringLiteral("Annulla")});
    return r == MR_YES;
}

// ---------------------------------------------------------------- statements

bool TUniDB::EseguiSQL(const TIstruzioneSQL& SQL, const QStringList& NomeTabelleLock, int& RowsAffected,
                       const QString& InfoLock, const QString& NomeFunzione, bool ViewError)
{
    // Without a server connection nothing runs and nothing is logged: false is the only sign the
    // caller gets, whatever ViewError says.
    if (!m_connesso)
        return false;
    bool ok = false;
    bool bloccate = false;
    // refused its locks as the work may take none: that loss is told already
    bool fermato = false;
    std::exception_ptr abbandono;
    try {
        if (!NomeTabelleLock.isEmpty()) {
            // a statement whose tables another workstation keeps locked does not run
            if (!LockTabelleHook().StartLockTabelle(NomeTabelleLock, InfoLock, false)) {
                fermato = LockTabelleHook().LavoroFermato();
                throw EDatabaseError(QStringLiteral("Tabelle bloccate da un altro utente: ")
                                         + NomeTabelleLock.join(QStringLiteral(", ")),
                                     TTipoErroreDB::LockTimeout);
            }
            bloccate = true;
        }
        TUniSQL cmd(m_connessione);
        cmd.SQL = SQL.Testo;
        cmd.Params = SQL.Parametri;
        ReExecuteDataSetOnError(&cmd);
        // Written only after success, so on failure the caller's variable keeps the value it had.
        RowsAffected = cmd.RowsAffected;
        ok = true;
    } catch (...) {
        // the work whose session was lost is stopped by whoever bound it
        if (SessionePersa(std::current_exception()))
            abbandono = std::current_exception();
        else if (ViewError && !fermato)
            LogEccezioneParametri(QStringLiteral("EseguiSQL"),
                                  {QStringLiteral("SQL: ") + SQL.Descrizione(),
                                   QStringLiteral("Nome tabelle di lock: ") + NomeTabelleLock.join(kCRLF),
                                   QStringLiteral("Info lock: ") + InfoLock, QStringLiteral("Nome funzione: ") + NomeFunzione});
    }
    if (bloccate || !NomeTabelleLock.isEmpty())
        LockTabelleHook().EndLockTabelle(NomeTabelleLock);
    // The lost session is passed on only now, so that the release of the table locks above is not
    // skipped. Other errors have already been turned into a false result.
    if (abbandono)
        std::rethrow_exception(abbandono);
    return ok;
}

// The empty list means that no table lock is asked for or released.
bool TUniDB::EseguiSQL(const TIstruzioneSQL& SQL, int& RowsAffected, const QString& NomeFunzione, bool ViewError)
{
    return EseguiSQL(SQL, QStringList(), RowsAffected, QString(), NomeFunzione, ViewError);
}

bool TUniDB::EseguiSQL(const TIstruzioneSQL& SQL, const QStringList& NomeTabelleLock, const QString& InfoLock,
                       const QString& NomeFunzione, bool ViewError)
{
    int righe = 0;
    return EseguiSQL(SQL, NomeTabelleLock, righe, InfoLock, NomeFunzione, ViewError);
}

bool TUniDB::EseguiSQL(const TIstruzioneSQL& SQL, const QString& NomeFunzione, bool ViewError)
{
    int righe = 0;
    return EseguiSQL(SQL, QStringList(), righe, QString(), NomeFunzione, ViewError);
}

// Takes no table locks of its own. An ordinary error is logged with the whole script and gives
// false, while a lost session goes up to the caller. RowsAffected is set only on success.
bool TUniDB::EseguiScript(const QString& Script, int& RowsAffected, bool Preconnetti, const QString& NomeFunzione)
{
    Q_UNUSED(Preconnetti);
    Q_UNUSED(NomeFunzione);
    try {
        if (!m_connessione)
            throw EDatabaseError(QStringLiteral("Connessione al server non attiva"), TTipoErroreDB::Connessione);
        TUniScript script(m_connessione);
        script.SQL = Script;
        ReExecuteDataSetOnError(&script);
        RowsAffected = script.RowsAffected;
        return true;
    } catch (...) {
        if (SessionePersa(std::current_exception()))
            throw;
        LogEccezioneParametri(QStringLiteral("EseguiScriptSQL"), {QStringLiteral("Script: ") + Script});
        return false;
    }
}

bool TUniDB::EseguiScript(const QString& Script, bool Preconnetti, const QString& NomeFunzione)
{
    int righe = 0;
    return EseguiScript(Script, righe, Preconnetti, NomeFunzione);
}

// The dataset returned belongs to the caller, who must close it with ChiudiDataSet: that also
// releases the table lock, which is held as long as the dataset is open. Null means not connected,
// lock refused or statement failed, and a lost session is rethrown.
TUniQuery* TUniDB::EseguiQuery(const TIstruzioneSQL& SQL, bool AbilitaLock, const QString& InfoLock, bool ViewError)
{
    if (!m_connesso)
        return nullptr;
    // a statement on a temporary table is never locked
    if (IsTabellaTemporanea(SQL.Testo))
        AbilitaLock = false;
    QString nomeLock;
    if (AbilitaLock) {
        // The table to lock is worked out from the statement. When no name can be found the query
        // still runs, without a lock.
        nomeLock = GetNomeTabellaFromQuery(SQL.Testo);
        if (!nomeLock.isEmpty() && !LockTabelleHook().StartLockTabella(nomeLock, InfoLock, false))
            return nullptr;
    }
    // Records whether a lock is really held, which is what the list entry and the cleanup below
    // need to know, not whether one was asked for.
    const bool bloccata = AbilitaLock && !nomeLock.isEmpty();
    auto* q = new TUniQuery(m_connessione);
    q->SQL = SQL.Testo;
    q->Params = SQL.Parametri;
    AggiungiElemento(q, bloccata, nomeLock);
    try {
        ReExecuteDataSetOnError(q);
        return q;
    } catch (...) {
        if (ViewError)
            LogEccezioneParametri(QStringLiteral("EseguiQuery"), {QStringLiteral("SQL: ") + SQL.Descrizione()});
        // The entry goes before the object, so the list does not keep a pointer to a deleted
        // dataset, and the lock is released last. Only then is a lost session rethrown, with
        // nothing left behind.
        RimuoviElemento(q);
        delete q;
        if (bloccata)
            LockTabelleHook().EndLockTabella(nomeLock);
        if (SessionePersa(std::current_exception()))
            throw;
        return nullptr;
    }
}

// The checks run from the name to the existence to the lock, so a table that is missing is not
// locked. With Apri false the table comes back closed, but already listed and locked. In both
// cases ChiudiDataSet must end it.
TUniTable* TUniDB::ApriTabella(const QString& NomeTabella, const QString& InfoLock, bool Apri, bool AbortLockOp,
                               bool AbilitaLock, bool CheckExists)
{
    if (!m_connesso)
        return nullptr;
    if (NomeTabella.trimmed().isEmpty()) {
        ViewMessaggioTesto(QStringLiteral("Nome tabella non specificata"), QString(), MSG_KIND_ERRORE);
        return nullptr;
    }
    // With true as second argument EsisteTabella tells the operator itself that the table is
    // missing, so no message is needed here.
    if (CheckExists && !EsisteTabella(NomeTabella, true))
        return nullptr;
    if (IsTabellaTemporanea(NomeTabella))
        AbilitaLock = false;
    if (AbilitaLock) {
        // When the caller gives no text for the lock, the current CodFiscEsteso is used if there
        // is one.
        QString info = InfoLock;
        if (info.isEmpty() && !PrgConf.CurrDich.CodFiscEsteso.isEmpty())
            info = QStringLiteral("Codice fiscale: ") + PrgConf.CurrDich.CodFiscEsteso;
        if (!LockTabelleHook().StartLockTabella(NomeTabella, info, AbortLockOp))
            return nullptr;
    }
    auto* t = new TUniTable(m_connessione);
    t->TableName = NomeTabella;
    // From here AbilitaLock means that the lock is held: temporary tables have switched it off and
    // a refusal has already returned.
    AggiungiElemento(t, AbilitaLock, NomeTabella);
    try {
        if (Apri)
            ReExecuteDataSetOnError(t);
        return t;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ApriTabella"), {QStringLiteral("NomeTabella: ") + NomeTabella});
        RimuoviElemento(t);
        delete t;
        if (AbilitaLock)
            LockTabelleHook().EndLockTabella(NomeTabella);
        if (SessionePersa(std::current_exception()))
            throw;
        return nullptr;
    }
}

// Shared end of the ChiudiDataSet overloads. A dataset that is not listed is still closed and
// deleted, just with no lock to release. Without a server connection nothing happens and the
// caller's pointer stays as it was.
template <class T> void TUniDB::chiudiElemento(T*& dataSet, const QString& routine, const QStringList& righe)
{
    if (!m_connesso || !dataSet)
        return;
    // The lock data is copied out now because RimuoviElemento erases the vector entry that e
    // points to, and e must not be read after that.
    const TElemento* e = TrovaElemento(dataSet);
    const bool bloccato = e && e->LockAbilitato;
    const QString nomeLock = e ? e->NomeLock : QString();
    RimuoviElemento(dataSet);
    try {
        // An error while closing is logged but does not stop the rest, so the object is still
        // deleted and its lock still released.
        dataSet->Close();
    } catch (...) {
        LogEccezioneParametri(routine, righe);
    }
    delete dataSet;
    // The parameter is a reference to the caller's own pointer, so this clears it there and a
    // second ChiudiDataSet on it does nothing.
    dataSet = nullptr;
    if (bloccato)
        LockTabelleHook().EndLockTabella(nomeLock);
}

void TUniDB::ChiudiDataSet(TUniQuery*& query)
{
    chiudiElemento(query, QStringLiteral("ChiudiDataSet"), {});
}

void TUniDB::ChiudiDataSet(TUniTable*& tabella)
{
    // The name is taken before the null test in chiudiElemento, so a null pointer has to be
    // handled here as well.
    const QString nome = tabella ? tabella->TableName : QString();
    chiudiElemento(tabella, QStringLiteral("ChiudiDataSet"), {QStringLiteral("Nome tabella: ") + nome});
}

void TUniDB::ChiudiDataSet(TVirtualTable*& tabella)
{
    chiudiElemento(tabella, QStringLiteral("ChiudiDataSet"), {QStringLiteral("Nome tabella: Tabella Virtuale")});
}

// Copies rows into a table under its lock, matching columns by name and ignoring those found on
// one side only. With a table of id, nome, note and a dataset of id, nome, extra, only id and nome
// are written. The result is false on any failure, with the rows rolled back if the transaction
// was started here.
bool TUniDB::LoadFromDataSet(const QString& NomeTabellaDest, TDataSet* DataSet)
{
    if (!m_connesso || !DataSet)
        return false;
    bool bloccata = false;
    bool transazionePropria = false;
    try {
        if (!LockTabelleHook().StartLockTabella(NomeTabellaDest, QString(), false))
            throw EDatabaseError(QStringLiteral("Tabella bloccata da un altro utente: ") + NomeTabellaDest,
                                 TTipoErroreDB::LockTimeout);
        bloccata = true;
        TUniConnection& c = *m_connessione;
        QStringList colonne;
        QVector<int> campi;
        // colonne and campi grow together: entry n of one names the destination column, entry n of
        // the other the dataset field that feeds it. The value order below relies on this.
        for (const TFieldDef& d : c.ColonneTabella(NomeTabellaDest)) {
            if (TField* f = DataSet->FindField(d.Name)) {
                colonne << TDialect::QuotaNome(d.Name);
                campi << f->Index();
            }
        }
        if (colonne.isEmpty())
            throw EDatabaseError(QStringLiteral("Nessuna colonna in comune con la tabella ") + NomeTabellaDest);
        // A name with "#" is a temporary table and is translated by NomeTabellaSQL. An ordinary
        // one is lowered and quoted, so CLIENTI is addressed as clienti.
        const QString destinazione = NomeTabellaDest.contains(QLatin1Char('#')) ? NomeTabellaSQL(NomeTabellaDest)
                                                                                 : TDialect::QuotaNome(NomeTabellaDest.toLower());
        // All rows are gathered in memory before the transaction begins, so reading the dataset
        // does not lengthen the time it stays open. The memory needed grows with the size of the
        // dataset.
        std::vector<QVariantList> righe;
        righe.reserve(size_t(DataSet->RecordCount()));
        for (int r = 0; r < DataSet->RecordCount(); ++r) {
            QVariantList valori;
            for (int i : campi)
                valori << DataSet->ValoreInRiga(r, i);
            righe.push_back(valori);
        }
        // all the rows or none
        if (!c.InTransazione()) {
            IniziaTransazione();
            // Set only after the start has succeeded, so the handler rolls back only what this
            // call began. A transaction already open belongs to the caller, who decides whether to
            // confirm it.
            transazionePropria = true;
        }
        EseguiConAttesaBlocchi(&c, [&]() { c.InserisciRighe(destinazione, colonne, righe); });
        if (transazionePropria) {
            ConfermaTransazione();
            // Cleared as soon as the commit is done, so an error in the steps after it does not
            // attempt a rollback.
            transazionePropria = false;
        }
        LockTabelleHook().EndLockTabella(NomeTabellaDest);
        return true;
    } catch (...) {
        if (transazionePropria) {
            // The rollback comes before the table lock is released. Its own failure is swallowed
            // so that the error which caused it is the one reported.
            try {
                AnnullaTransazione();
            } catch (...) {
            }
        }
        if (bloccata)
            LockTabelleHook().EndLockTabella(NomeTabellaDest);
        // The lock was refused because the work is already stopped, a loss the operator has been
        // told about, so a second message is avoided.
        if (!bloccata && LockTabelleHook().LavoroFermato())
            return false;
        LogEccezioneParametri(QStringLiteral("LoadFromDataSet"),
                              {QStringLiteral("Nome tabella src: ") + GetNomeTabellaFromDataSet(DataSet),
                               QStringLiteral("Nome tabella dest: ") + NomeTabellaDest,
                               QStringLiteral("SQL: ") + GetSQLFromDataSet(DataSet)});
        return false;
    }
}

// ---------------------------------------------------------------- transactions

bool TUniDB::InTransazione() const
{
    return m_connessione && m_connessione->InTransazione();
}

// Unlike the statement routines this one throws on failure, also when there is no connection, so
// callers need a try around it.
void TUniDB::IniziaTransazione()
{
    if (!m_connessione)
        throw EDatabaseError(QStringLiteral("Connessione al server non attiva"), TTipoErroreDB::Connessione);
    TUniConnection* c = m_connessione.get();
    EseguiConAttesaBlocchi(c, [c]() { c->IniziaTransazione(); });
}

void TUniDB::ConfermaTransazione()
{
    if (!m_connessione)
        throw EDatabaseError(QStringLiteral("Connessione al server non attiva"), TTipoErroreDB::Connessione);
    TUniConnection* c = m_connessione.get();
    EseguiConAttesaBlocchi(c, [c]() { c->Conferma(); });
}

// With no connection there is nothing left to roll back, so this returns quietly where starting
// and confirming would throw.
void TUniDB::AnnullaTransazione()
{
    if (m_connessione)
        m_connessione->Annulla();
}

// ---------------------------------------------------------------- tables

bool TUniDB::EsisteTabella(const QString& NomeTabella, bool ShowError)
{
    // False can mean not connected, table absent or look-up abandoned. ShowError affects only the
    // message for an absent table, not those for a failed look-up.
    if (!m_connesso)
        return false;
    // a failing look-up is asked again until it works or the operator gives up
    for (int tentativo = 1;; ++tentativo) {
        // Any answer, yes or no, leaves the loop at once; only an exception leads on to the
        // question and another round.
        try {
            const bool esiste = m_connessione->Dialetto().EsisteTabella(*m_connessione, NomeTabella);
            if (!esiste && ShowError)
                ViewMessaggio({QStringLiteral("Tabella non trovata o non correttamente installata"),
                               QStringLiteral("Nome tabella: ") + NomeTabella},
                              QString(), MSG_KIND_ERRORE);
            return esiste;
        } catch (...) {
            LogEccezioneParametri(QStringLiteral("EseguiQuery"), {QStringLiteral("SQL: EsisteTabella ") + NomeTabella});
        }
        const int r = ViewQueryMessaggio(QStringLiteral("Impossibile completare l'operazione."), QString(), MSG_KIND_ERRORE,
                                         {BTN_SI, BTN_NO}, BTN_SI, {QStringLiteral("Riprova"), QStringLiteral("Annulla")});
        if (r != MR_YES) {
            // "Annulla": the operator may end the program here; otherwise the look-up runs again
            TerminaApplicazione(true, QStringLiteral("Chiudere l'applicazione?"));
        }
        // without a person to answer, a few attempts and then no
        if (!Ui().interactive() && tentativo >= 3)
            return false;
    }
}

// "#tmp" is local and "##tmp" is global. Every global name also contains a single "#", so the
// second test is needed to keep the two apart.
bool TUniDB::IsTabellaTempLocale(const QString& NomeTabella)
{
    return NomeTabella.contains(QLatin1Char('#')) && !NomeTabella.contains(QLatin1String("##"));
}

bool TUniDB::IsTabellaTempGlobale(const QString& NomeTabella)
{
    return NomeTabella.contains(QLatin1String("##"));
}

bool TUniDB::IsTabellaTemporanea(const QString& NomeTabella)
{
    // The mark is searched for anywhere in the text, so a whole statement can be passed instead of
    // a name, as EseguiQuery does.
    return NomeTabella.contains(QLatin1Char('#'));
}

QString TUniDB::GetNomeTabellaFromQuery(const QString& SQL)
{
    return NomeTabellaDaSQL(SQL);
}

// Gives a name suited to messages. A null dataset fails all the casts and yields an empty string,
// so error handlers can call it without testing first.
QString TUniDB::GetNomeTabellaFromDataSet(const TDataSet* DataSet)
{
    if (auto* t = dynamic_cast<const TUniTable*>(DataSet))
        return t->TableName;
    if (auto* q = dynamic_cast<const TUniQuery*>(DataSet))
        return GetNomeTabellaFromQuery(q->SQL);
    if (dynamic_cast<const TVirtualTable*>(DataSet))
        return QStringLiteral("Tabella virtuale");
    return QString();
}

// For a table the text is put together only for display, and nothing is executed. A query gives
// its own SQL without the parameter values.
QString TUniDB::GetSQLFromDataSet(const TDataSet* DataSet)
{
    if (auto* t = dynamic_cast<const TUniTable*>(DataSet))
        return QStringLiteral("select * from ") + t->TableName;
    if (auto* q = dynamic_cast<const TUniQuery*>(DataSet))
        return q->SQL;
    if (dynamic_cast<const TVirtualTable*>(DataSet))
        return QStringLiteral("Tabella virtuale");
    return QString();
}

// Errors are logged and give 0, the same value as no connection, so an identifier that cannot be
// read does not make connecting fail.
qint64 TUniDB::GetSPID()
{
    try {
        if (!m_connessione)
            return 0;
        return m_connessione->Dialetto().IdSessione(*m_connessione);
    } catch (...) {
        LogEccezione(QStringLiteral("GetSPID"));
        return 0;
    }
}

// The PostgreSQL driver is part of Qt, so its version is taken to be that of the Qt library in use
// at run time. For SQLite it is the version of the linked library.
QString TUniDB::VersioneClient() const
{
    if (m_parametri.Motore == TMotoreDB::SQLite)
        return QString::fromLatin1(sqlite3_libversion());
    return QString::fromLatin1(qVersion());
}

// Errors are not caught here, unlike in GetSPID, so the caller must be ready for an exception.
QString TUniDB::VersioneServer()
{
    if (!m_connessione)
        return QString();
    return m_connessione->Dialetto().VersioneServer(*m_connessione);
}

// ---------------------------------------------------------------- element list

void TUniDB::AggiungiElemento(TDataSet* DataSet, bool LockAbilitato, const QString& NomeLock)
{
    // The kind is found from the object's real type, and a dataset of any other kind is not listed
    // at all. Callers have already taken the lock: this only records it so that it can be released
    // later.
    TElemento e;
    e.DataSet = DataSet;
    if (dynamic_cast<TUniTable*>(DataSet))
        e.Tipo = tiTabella;
    else if (dynamic_cast<TUniQuery*>(DataSet))
        e.Tipo = tiQuery;
    else if (dynamic_cast<TVirtualTable*>(DataSet))
        e.Tipo = tiTabellaVirtuale;
    else
        return;
    // A virtual table never carries a lock, whatever the caller passed, and the name is kept only
    // when there is a lock to release.
    e.LockAbilitato = e.Tipo != tiTabellaVirtuale && LockAbilitato;
    e.NomeLock = e.LockAbilitato ? NomeLock : QString();
    m_elementi.push_back(e);
}

// The pointer leads into the vector, so it is valid only until an element is added or removed.
// Null means that the dataset is not listed.
TElemento* TUniDB::TrovaElemento(const TDataSet* DataSet)
{
    const int i = IndiceElemento(DataSet);
    return i < 0 ? nullptr : &m_elementi[size_t(i)];
}

int TUniDB::IndiceElemento(const TDataSet* DataSet) const
{
    for (int i = 0; i < int(m_elementi.size()); ++i)
        if (m_elementi[size_t(i)].DataSet == DataSet)
            return i;
    return -1;
}

// Only the entry goes: deleting the dataset and releasing its lock remain with the caller. A
// dataset that is not listed is ignored.
void TUniDB::RimuoviElemento(const TDataSet* DataSet)
{
    const int i = IndiceElemento(DataSet);
    if (i >= 0)
        m_elementi.erase(m_elementi.begin() + i);
}

// Called by the destructor for the datasets nobody closed. It shows the operator what was left
// open, then closes and deletes each one and releases its lock.
void TUniDB::SvuotaListaItem()
{
    if (m_elementi.empty())
        return;
    try {
        QStringList righe{QStringLiteral("Lista Items non vuota! Num. Items = %1").arg(m_elementi.size())};
        for (const TElemento& e : m_elementi) {
            switch (e.Tipo) {
            // The static casts rely on Tipo having been set from a dynamic cast in
            // AggiungiElemento. The texts must be collected now, while the datasets still exist.
            case tiQuery: righe << QStringLiteral("Query: ") + static_cast<TUniQuery*>(e.DataSet)->SQL; break;
            case tiTabella: righe << QStringLiteral("Tabella: ") + static_cast<TUniTable*>(e.DataSet)->TableName; break;
            case tiTabellaVirtuale: righe << QStringLiteral("Tabella virtuale: "); break;
            }
        }
        ViewMessaggio(righe);
        // closed here whatever the connection's state, so the list always empties
        while (!m_elementi.empty()) {
            // The entry is copied and erased before anything is closed, so each pass shortens the
            // list and a dataset that fails to close cannot keep the loop going.
            const TElemento e = m_elementi.front();
            m_elementi.erase(m_elementi.begin());
            try {
                e.DataSet->Close();
            } catch (...) {
            }
            delete e.DataSet;
            if (e.LockAbilitato)
                LockTabelleHook().EndLockTabella(e.NomeLock);
        }
    } catch (...) {
        LogEccezione(QStringLiteral("SvuotaListaItem"));
    }
}

// ---------------------------------------------------------------- start-up routines

void ResetUniDB()
{
    // The monitor is freed last, so statements traced while the session closes can still reach it.
    delete UniDB;
    UniDB = nullptr;
    FreeDBMonitor();
}

// Every code other than 1, unknown ones included, falls back to auWindows.
QString TestoAuthentication(int codice)
{
    return codice == 1 ? QStringLiteral("auServer") : QStringLiteral("auWindows");
}

namespace {

// The wait cursor while a connection is tried (only where there is a screen).
class TCursoreSQL {
public:
    // The cast gives null when there is no application object or only a console one, and in those
    // cases the cursor must not be touched.
    TCursoreSQL() : m_attivo(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (m_attivo)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // Qt stacks override cursors, so each one set needs exactly one restore. Doing it in the
    // destructor covers early returns and exceptions, and m_attivo keeps the two calls paired.
    ~TCursoreSQL()
    {
        if (m_attivo)
            QGuiApplication::restoreOverrideCursor();
    }

private:
    bool m_attivo;
};

} // namespace

// Tries the given parameters on a connection of its own, leaving UniDB as it is. For SQLite it is
// enough that the folder exists or can be created, which means that the check may create it.
bool VerificaConnessioneSQLServer(const TDBParams& DBParams)
{
    try {
        TCursoreSQL cursore;
        TParametriServer p;
        if (!InterpretaServer(DBParams.Server, DBParams.Username, DBParams.Password,
                              TestoAuthentication(DBParams.Authentication), p))
            return false;
        if (p.Motore == TMotoreDB::SQLite)
            return QDir().mkpath(p.Cartella);
        // No callbacks are attached, so a failed attempt does not bring up the retry question of
        // ConnectionLost.
        TUniConnection prova(p, QString());
        try {
            prova.Apri();
        } catch (const EDatabaseError&) {
            // A database error here is simply the answer "no" and is not logged; errors of other
            // types go on to the outer handler, which logs them.
            return false;
        }
        prova.Chiudi();
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("VerificaConnessioneSQLServer"));
        return false;
    }
}

// The caller owns the object returned and ends it with ChiudiConnessioneSQLServer. On failure the
// unique_ptr deletes the unfinished object and the result is null, the reason having been logged
// by ConnettiServer.
TUniDB* CreaConnessioneSQLServer(const TDBParams& DBParams)
{
    try {
        TCursoreSQL cursore;
        auto db = std::make_unique<TUniDB>();
        if (!db->ConnettiServer(DBParams.Server, DBParams.Username, DBParams.Password,
                                TestoAuthentication(DBParams.Authentication)))
            return nullptr;
        return db.release();
    } catch (...) {
        LogEccezione(QStringLiteral("CreaConnessioneSQLServer"));
        return nullptr;
    }
}

// A null pointer is accepted, and the caller's variable is cleared so that it cannot be used after
// the delete.
void ChiudiConnessioneSQLServer(TUniDB*& DB)
{
    delete DB;
    DB = nullptr;
}

namespace {

// Keeps "no major part" apart from "major part not a number", and marks an unreadable minor so
// that it is not mistaken for 0.
struct TVersione {
    bool valida = false;  // a major part was found
    bool numerica = false;
    int maggiore = 0;
    int minore = -1;      // -1: none or not a number
};

TVersione leggiVersione(const QString& testo)
{
    TVersione v;
    // Only the first word counts: "15.4 (build)" is read as 15 and 4, and "3.45.1" as 3 and 45.
    // "15" alone has no dot and stays invalid, while "x.1" is valid but not numeric.
    const QString t = testo.trimmed().section(QLatin1Char(' '), 0, 0);
    const int punto = int(t.indexOf(QLatin1Char('.')));
    const QString maggiore = punto < 0 ? QString() : t.left(punto);
    if (maggiore.isEmpty())
        return v;
    v.valida = true;
    v.maggiore = maggiore.toInt(&v.numerica);
    bool ok = false;
    const int minore = t.section(QLatin1Char('.'), 1, 1).toInt(&ok);
    v.minore = ok ? minore : -1;
    return v;
}

} // namespace

// Checks the client first, then the server, and stops at the first problem, so the operator sees
// one message at a time. It works only on the values passed in and needs no connection.
bool VerificaVersioniDB(const TVersioniDB& v)
{
    const bool sqlite = v.Motore == TMotoreDB::SQLite;
    const QString client = sqlite ? QStringLiteral("libreria SQLite") : QStringLiteral("driver PostgreSQL");
    const QString server = sqlite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
    // SQLite from 3.35 returns the rows it writes; the driver comes with Qt 6.4;
    // the office server is PostgreSQL 15
    const int clientMaggiore = sqlite ? 3 : 6;
    const int clientMinore = sqlite ? 35 : 4;
    const int serverMaggiore = sqlite ? 3 : 15;
    const int serverMinore = sqlite ? 35 : 0;
    const QString installaClient = sqlite ? QStringLiteral("Installare SQLite 3.35 o superiore")
                                          : QStringLiteral("Installare le librerie Qt 6.4 o superiore");
    const QString installaServer = sqlite ? QStringLiteral("Installare SQLite 3.35 o superiore")
                                          : QStringLiteral("Installare/selezionare un server PostgreSQL 15 o superiore");
    // Always returns false, so each check can show its message and leave in one statement.
    auto info = [](const QStringList& righe) {
        ViewMessaggio(righe, QString(), MSG_KIND_INFORMAZIONE);
        return false;
    };
    if (v.Client.trimmed().isEmpty())
        return info({QStringLiteral("Versione %1 non trovata").arg(client)});
    const TVersione c = leggiVersione(v.Client);
    if (!c.valida || !c.numerica)
        return info({QStringLiteral("Versione %1 non corretta: ").arg(client) + v.Client});
    // For SQLite, 3.34 is refused because the major is equal and 34 is below 35, while 3.45 and
    // 4.0 pass. A minor that could not be read is -1 and is let through, since only the major is
    // known.
    if (c.maggiore < clientMaggiore || (c.maggiore == clientMaggiore && c.minore >= 0 && c.minore < clientMinore))
        return info({QStringLiteral("Versione %1 non valida: ").arg(client) + v.Client, QString(), installaClient});
    if (v.Server.trimmed().isEmpty())
        return info({QStringLiteral("Versione server %1 non trovata").arg(server)});
    const TVersione s = leggiVersione(v.Server);
    if (!s.valida || !s.numerica)
        return info({QStringLiteral("Versione server %1 non corretta: ").arg(server) + v.Server});
    // For PostgreSQL the minimum minor is 0, so the major alone decides: 14.9 is refused and 15.0
    // passes.
    if (s.maggiore < serverMaggiore || (s.maggiore == serverMaggiore && s.minore >= 0 && s.minore < serverMinore))
        return info({QStringLiteral("Versione/istanza server %1 non valida: ").arg(server) + v.Server, QString(),
                     installaServer});
    return true;
}

// Needs the global UniDB to be set and connected. Without the object the answer is false with no
// message.
bool VerificaVersioneSQLServer()
{
    if (!UniDB)
        return false;
    // Asking the server for its version may throw, and in that case the error is logged and counts
    // as a failed check.
    try {
        TVersioniDB v;
        v.Motore = UniDB->Motore();
        v.Client = UniDB->VersioneClient();
        v.Server = UniDB->VersioneServer();
        return VerificaVersioniDB(v);
    } catch (...) {
        LogEccezione(QStringLiteral("VerificaVersioneSQLServer"));
        return false;
    }
}
