#include "database/engine/UniConnection.h"

#include "database/engine/LetturaPostgres.h"
#include "database/engine/NomeSQL.h"
#include "database/engine/PresenzeSQLite.h"
#include "database/engine/RegistroModifiche.h"
#include "database/engine/SqlTesto.h"
#include "frame/LibGlobals.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cmath>
#include <optional>
#include <utility>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace {

// The rows of a query kept whole, as most callers want them.
class TRaccoltaVettore : public TRaccoltaRighe {
public:
    explicit TRaccoltaVettore(TRisultatoQuery& r) : m_r(r) {}
    void Ricomincia() override
    {
        Campi.clear();
        m_r.Righe.clear();
    }
    void Riga(QVector<QVariant>& valori) override { m_r.Righe.push_back(std::move(valori)); }
    void Rivedi(const QVector<int>& colonne, const std::function<void(QVector<QVariant>&)>& f) override
    {
        QVector<QVariant> v(colonne.size());
        for (auto& riga : m_r.Righe) {
            for (int k = 0; k < colonne.size(); ++k)
                v[k] = riga[colonne[k]];
            f(v);
            for (int k = 0; k < colonne.size(); ++k)
                riga[colonne[k]] = v[k];
        }
    }

private:
    TRisultatoQuery& m_r;
};

QString testoVuoto()
{
    return QStringLiteral("");
}

QString cartellaConBarra(QString c)
{
    c = QDir::fromNativeSeparators(c.trimmed());
    if (!c.isEmpty() && !c.endsWith(QLatin1Char('/')))
        c += QLatin1Char('/');
    return c;
}

QString descriviValore(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::QString)
        return QLatin1Char('\'') + v.toString().replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
    return v.toString();
}

// "yyyy-MM-dd", as the engines give dates back: read without the general parser,
// which costs more than the rest of a row.
QDate dataIso(const QString& s)
{
    if (s.size() < 10 || s[4] != QLatin1Char('-') || s[7] != QLatin1Char('-'))
        return {};
    int cifre[8];
    const int posizioni[8] = {0, 1, 2, 3, 5, 6, 8, 9};
    for (int i = 0; i < 8; ++i) {
        const char16_t c = s[posizioni[i]].unicode();
        if (c < u'0' || c > u'9')
            return {};
        cifre[i] = c - u'0';
    }
    return QDate(cifre[0] * 1000 + cifre[1] * 100 + cifre[2] * 10 + cifre[3], cifre[4] * 10 + cifre[5],
                 cifre[6] * 10 + cifre[7]);
}

QDate dataDaTesto(const QString& s)
{
    if (s.size() == 10) {
        const QDate iso = dataIso(s);
        if (iso.isValid())
            return iso;
    }
    QDate d = QDate::fromString(s.left(10), Qt::ISODate);
    if (!d.isValid())
        d = QDate::fromString(s.left(10), QStringLiteral("dd/MM/yyyy"));
    return d;
}

QDateTime dataOraDaTesto(QString s)
{
    s = s.trimmed();
    s.replace(QLatin1Char(' '), QLatin1Char('T'));
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(s, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = dataDaTesto(s);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

// The object a "create ... if not exists" makes of those every workstation shares
// (tables, extensions, indexes, sequences, schemas), in lower case; empty for any
// other statement.
QString oggettoCreatoSeManca(const QString& sql)
{
    // "create [unique|unlogged] <kind> if not exists <name>": seven words at most
    const QVector<TTokenSQL> t = PrimiTokenSignificativi(sql, 7);
    int i = 1;
    if (t.isEmpty() || !t[0].parola("create"))
        return {};
    if (i < t.size() && (t[i].parola("unique") || t[i].parola("unlogged")))
        ++i;
    if (i >= t.size()
        || !(t[i].parola("table") || t[i].parola("extension") || t[i].parola("index") || t[i].parola("sequence")
             || t[i].parola("schema")))
        return {};
    ++i;
    if (i + 3 >= t.size() || !t[i].parola("if") || !t[i + 1].parola("not") || !t[i + 2].parola("exists"))
        return {};
    return NomeDaToken(t[i + 3]).toLower();
}

QString tabellaCreata(const QString& sqlMotore);

// Another session created the object between the check and the creation.
bool creazioneDuplicata(const EDatabaseError& e)
{
    return e.codiceMotore() == QLatin1String("23505") || e.codiceMotore() == QLatin1String("42P07")
        || e.codiceMotore() == QLatin1String("42710");
}

// Whether the columns a statement returns depend on the tables' layout: a "*" in
// it (a count(*) aside). Only such a statement, prepared before another session
// changed a table, comes back with more or fewer columns than it was prepared with;
// any other SQLite prepares again by itself with the same columns.
bool colonneDalLayout(const QString& sql)
{
    if (!sql.contains(QLatin1Char('*')))
        return false;
    const QVector<TTokenSQL> t = TokenizzaSQL(sql);
    for (int i = 0; i < t.size(); ++i) {
        if (!t[i].simbolo("*"))
            continue;
        const bool tra = i > 0 && i + 1 < t.size() && t[i - 1].simbolo("(") && t[i + 1].simbolo(")");
        if (!tra)
            return true;
    }
    return false;
}

} // namespace

QVariantList ChiaveBloccoCreazione(const QString& oggetto)
{
    // a key space of its own: two 32-bit keys never meet the named locks' 64-bit ones
    const QByteArray h = QCryptographicHash::hash(oggetto.toUtf8(), QCryptographicHash::Sha1);
    qint32 k = 0;
    for (int i = 0; i < 4; ++i)
        k = qint32((quint32(k) << 8) | quint8(h.at(i)));
    return {qint32(0x647a6372), k};
}

QString TParametriServer::Descrizione() const
{
    if (Motore == TMotoreDB::SQLite)
        return Cartella;
    return Host + QLatin1Char(':') + QString::number(Porta);
}

QString CartellaDatabaseSQLitePredefinita()
{
    if (!PrgConf.Dirs.App.isEmpty())
        return cartellaConBarra(PrgConf.Dirs.App) + QStringLiteral("Dati/");
    return cartellaConBarra(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)) + QStringLiteral("Dati/");
}

bool InterpretaServer(const QString& server, const QString& utente, const QString& password,
                      const QString& autenticazione, TParametriServer& out, QString* errore)
{
    out = TParametriServer();
    QString s = server.trimmed();
    auto fallisci = [&](const QString& motivo) {
        if (errore)
            *errore = motivo;
        return false;
    };
    if (s.isEmpty() || s.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive) || s.startsWith(QLatin1Char('/'))) {
        out.Motore = TMotoreDB::SQLite;
        QString cartella = s.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive) ? s.mid(7) : s;
        if (cartella.isEmpty())
            cartella = CartellaDatabaseSQLitePredefinita();
        out.Cartella = cartellaConBarra(cartella);
        return true;
    }
    out.Motore = TMotoreDB::PostgreSQL;
    if (s.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) || s.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive)) {
        const QUrl url(s);
        out.Host = url.host();
        out.Porta = url.port(5432);
        if (!url.userName().isEmpty() && utente.isEmpty())
            out.Utente = url.userName();
    } else {
        if (s.startsWith(QLatin1String("pg:"), Qt::CaseInsensitive))
            s = s.mid(3);
        const int due = int(s.lastIndexOf(QLatin1Char(':')));
        if (due > 0) {
            bool ok = false;
            out.Porta = s.mid(due + 1).toInt(&ok);
            if (!ok || out.Porta <= 0 || out.Porta > 65535)
                return fallisci(QStringLiteral("Porta del server non valida: ") + s.mid(due + 1));
            out.Host = s.left(due);
        } else {
            out.Host = s;
        }
    }
    if (out.Host.isEmpty())
        return fallisci(QStringLiteral("Nome del server non valido: ") + server);
    if (autenticazione.compare(QLatin1String("auServer"), Qt::CaseInsensitive) == 0) {
        if (!utente.isEmpty())
            out.Utente = utente;
        out.Password = password;
    } else if (out.Utente.isEmpty()) {
        // the operating-system account, as Windows authentication did
        out.Utente = utente.isEmpty() ? qEnvironmentVariable("USER") : utente;
    }
    return true;
}

QString NormalizzaNomeDatabase(const QString& nome)
{
    return nome.trimmed().toLower();
}

// ---------------------------------------------------------------- connection

TUniConnection::TUniConnection(const TParametriServer& server, const QString& database)
    : m_dialetto(TDialect::Crea(server.Motore)), m_server(server), m_database(NormalizzaNomeDatabase(database))
{
    static std::atomic<int> contatore{0};
    m_nomeConnessione = QStringLiteral("dz_connessione_%1").arg(++contatore);
    if (server.Motore == TMotoreDB::PostgreSQL)
        m_lettura = std::make_unique<TLetturaPostgres>();
}

TUniConnection::~TUniConnection()
{
    Chiudi();
}

QString TUniConnection::FileDatabase() const
{
    if (m_database.isEmpty())
        return QString();
    return m_server.Cartella + m_database + QStringLiteral(".db");
}

QSqlDatabase TUniConnection::Db() const
{
    return QSqlDatabase::database(m_nomeConnessione, false);
}

bool TUniConnection::Aperta() const
{
    return QSqlDatabase::contains(m_nomeConnessione) && Db().isOpen();
}

namespace {

// Once, before SQLite opens its first file in the process (later it is refused, and
// nothing changes). What a statement or a savepoint inside a transaction may have to
// undo (a copy of each page it changes) stays in memory up to 16 MB: spilled to a
// temporary file from 64 KB on, as by default, a long import wrote it page by page.
void configuraSQLite()
{
    static const bool configurato = sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, 16 * 1024 * 1024) == SQLITE_OK;
    Q_UNUSED(configurato);
}

// A machine that vanishes (a power cut, a cable pulled) says nothing: its sessions, and
// the locks they hold, would stay on the server until TCP gives them up, over two hours
// with the systems' defaults. Both ends probe a connection silent for a minute and give
// it up when nothing answers for 110 s, nor acknowledges what was sent; a live machine's
// kernel answers the probes whatever its program is doing. The server's side is asked
// for in the startup packet, so it holds from the first statement on and through a
// "reset all".
constexpr int KEEPALIVE_SILENZIO_S = 60;
constexpr int KEEPALIVE_INTERVALLO_S = 10;
constexpr int KEEPALIVE_SONDE = 5;
constexpr int SCADENZA_SENZA_RISPOSTA_MS = 110000;

QString OpzioniVitaConnessione()
{
    const QString cliente = QStringLiteral("keepalives=1;keepalives_idle=%1;keepalives_interval=%2;"
                                           "keepalives_count=%3;tcp_user_timeout=%4")
                                .arg(KEEPALIVE_SILENZIO_S)
                                .arg(KEEPALIVE_INTERVALLO_S)
                                .arg(KEEPALIVE_SONDE)
                                .arg(SCADENZA_SENZA_RISPOSTA_MS);
    const QString server = QStringLiteral("options='-c tcp_keepalives_idle=%1 -c tcp_keepalives_interval=%2 "
                                          "-c tcp_keepalives_count=%3 -c tcp_user_timeout=%4'")
                               .arg(KEEPALIVE_SILENZIO_S)
                               .arg(KEEPALIVE_INTERVALLO_S)
                               .arg(KEEPALIVE_SONDE)
                               .arg(SCADENZA_SENZA_RISPOSTA_MS);
    return cliente + QLatin1Char(';') + server;
}

} // namespace

void TUniConnection::Apri(bool creaSeManca)
{
    Chiudi();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(m_dialetto->NomeDriver(), m_nomeConnessione);
        if (!db.isValid())
            throw EDatabaseError(QStringLiteral("Driver del database non disponibile: ") + m_dialetto->NomeDriver(),
                                 TTipoErroreDB::Connessione);
        if (Motore() == TMotoreDB::SQLite) {
            if (m_database.isEmpty()) {
                db.setDatabaseName(QStringLiteral(":memory:"));
            } else {
                if (!creaSeManca && !QFileInfo::exists(FileDatabase()))
                    throw EDatabaseError(QStringLiteral("Database non trovato: ") + m_database + QStringLiteral("\r\nFile: ")
                                             + FileDatabase(),
                                         TTipoErroreDB::Connessione);
                db.setDatabaseName(FileDatabase());
            }
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(qMax(0, m_lockTimeoutMs)));
        } else {
            db.setHostName(m_server.Host);
            db.setPort(m_server.Porta);
            db.setUserName(m_server.Utente);
            db.setPassword(m_server.Password);
            db.setDatabaseName(m_database.isEmpty() ? QStringLiteral("postgres") : m_database);
            // the program's file name tells its sessions apart in the connected-users list
            QString programma = NomeProgrammaConnessione();
            for (QChar& ch : programma)
                if (!(ch.isLetterOrNumber() || ch == QLatin1Char('_') || ch == QLatin1Char('.') || ch == QLatin1Char('-')))
                    ch = QLatin1Char('_');
            db.setConnectOptions(QStringLiteral("connect_timeout=60;application_name=") + programma.left(63)
                                 + QLatin1Char(';') + OpzioniVitaConnessione());
        }
        if (Motore() == TMotoreDB::SQLite)
            configuraSQLite();
        if (!db.open()) {
            const QSqlError e = db.lastError();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_nomeConnessione);
            // a login refused the database is told so, not that the server cannot be reached
            if (m_dialetto->ClassificaErrore(e) == TTipoErroreDB::Permesso) {
                if (SuPermessoNegato)
                    SuPermessoNegato();
                throw EDatabaseError(m_dialetto->MessaggioPermesso(*this, e.text().trimmed(), QString()),
                                     TTipoErroreDB::Permesso, TDialect::CodiceNumerico(e.nativeErrorCode()),
                                     e.nativeErrorCode());
            }
            throw EDatabaseError(QStringLiteral("Impossibile connettersi al database: ") + e.text().trimmed(),
                                 TTipoErroreDB::Connessione, TDialect::CodiceNumerico(e.nativeErrorCode()),
                                 e.nativeErrorCode());
        }
        if (Motore() == TMotoreDB::SQLite) {
            const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
            if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
                m_sqlite = *static_cast<sqlite3* const*>(h.constData());
        }
    }
    m_inTransazione = false;
    m_tipiTestoCreati.clear();
    SvuotaCacheCatalogo();
    m_registroGlobaliPronto = false;
    m_registroDatePronto = false;
    try {
        m_dialetto->PreparaSessione(*this);
    } catch (...) {
        Chiudi();
        throw;
    }
    m_inUso = true;
}

void TUniConnection::Chiudi()
{
    m_inUso = false;
    m_rigaInviata = false;
    m_sqlInviata.clear();
    m_preparate.clear();
    // SQLite closes only a handle whose statements are all finalized
    m_istruzioniSQLite.clear();
    m_sqlite = nullptr;
    if (m_lettura)
        m_lettura->Chiusa();
    m_versioneSchemaQuery.reset();
    m_versioneSchema = -1;
    m_savepointAperto = false;
    if (!QSqlDatabase::contains(m_nomeConnessione))
        return;
    {
        QSqlDatabase db = Db();
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_nomeConnessione);
    m_inTransazione = false;
}

void TUniConnection::riconnetti()
{
    try {
        Apri();
    } catch (...) {
        // still the program's connection: the next statement tries again
        m_inUso = true;
        throw;
    }
}

void TUniConnection::LegaSessione(std::function<void(const EDatabaseError&)> Persa)
{
    m_legami.push_back(std::move(Persa));
}

void TUniConnection::SlegaSessione()
{
    if (!m_legami.empty())
        m_legami.pop_back();
    if (m_legami.empty())
        m_legataPersa = false;
}

void TUniConnection::verificaLegame() const
{
    if (m_legataPersa)
        throw ESessionePersa();
}

void TUniConnection::perditaLegata(const EDatabaseError& e)
{
    // a transaction cut off with the connection is gone on the server
    m_inTransazione = false;
    if (!m_legataPersa) {
        m_legataPersa = true;
        if (m_legami.back())
            m_legami.back()(e);
    }
    throw ESessionePersa();
}

TLegameSessione::TLegameSessione(std::shared_ptr<TUniConnection> connessione,
                                 std::function<void(const EDatabaseError&)> Persa)
    : m_connessione(std::move(connessione))
{
    if (m_connessione)
        m_connessione->LegaSessione(std::move(Persa));
}

TLegameSessione::~TLegameSessione()
{
    if (m_connessione)
        m_connessione->SlegaSessione();
}

void TUniConnection::SetLockTimeoutMs(int ms)
{
    m_lockTimeoutMs = ms;
    if (Aperta())
        m_dialetto->ImpostaLockTimeout(*this, ms);
}

void TUniConnection::CacheAmpia(bool attiva)
{
    const bool prima = m_cacheAmpia > 0;
    m_cacheAmpia = qMax(0, m_cacheAmpia + (attiva ? 1 : -1));
    if ((m_cacheAmpia > 0) != prima && Aperta())
        m_dialetto->ImpostaCacheAmpia(*this, m_cacheAmpia > 0);
}

TCacheAmpia::TCacheAmpia(std::shared_ptr<TUniConnection> connessione) : m_connessione(std::move(connessione))
{
    if (!m_connessione)
        return;
    try {
        m_connessione->CacheAmpia(true);
    } catch (const EDatabaseError&) {
    }
}

TCacheAmpia::~TCacheAmpia()
{
    if (!m_connessione)
        return;
    try {
        m_connessione->CacheAmpia(false);
    } catch (const EDatabaseError&) {
    }
}

void TUniConnection::traccia(const QString& sql, const QVariantList& parametri)
{
    if (!Traccia || (TracciaAttiva && !TracciaAttiva()))
        return;
    QString riga = sql;
    if (!parametri.isEmpty()) {
        QStringList v;
        for (const QVariant& p : parametri)
            v << descriviValore(p);
        riga += QStringLiteral("\r\n  -- [") + v.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    Traccia(riga);
}

bool TUniConnection::connessioneCaduta() const
{
    // libpq marks the connection bad once it has met the loss, whoever ran the statement
    // (the Qt driver then no longer calls itself open)
    if (Motore() != TMotoreDB::PostgreSQL || !QSqlDatabase::contains(m_nomeConnessione))
        return false;
    const QSqlDatabase db = Db();
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    if (!h.isValid() || (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
        return false;
    PGconn* conn = *static_cast<PGconn* const*>(h.constData());
    return !conn || PQstatus(conn) == CONNECTION_BAD;
}

void TUniConnection::lanciaErrore(const QSqlError& e, const QString& sql)
{
    TTipoErroreDB tipo = m_dialetto->ClassificaErrore(e);
    // the Qt driver tells a connection cut without a word from the server as a statement
    // that failed with no code of the engine's: the connection's state says what it was
    if (tipo == TTipoErroreDB::Generico && e.nativeErrorCode().isEmpty() && connessioneCaduta())
        tipo = TTipoErroreDB::Connessione;
    QString testo = e.databaseText().trimmed();
    if (testo.isEmpty())
        testo = e.text().trimmed();
    if (tipo == TTipoErroreDB::DiscoPieno) {
        const QString dove = Motore() == TMotoreDB::SQLite ? FileDatabase() : m_server.Descrizione();
        testo = QStringLiteral("Disco pieno: non c'è più spazio sul disco per il database \"%1\" (%2): %3")
                    .arg(m_database, dove, testo);
    }
    if (tipo == TTipoErroreDB::Permesso) {
        testo = m_dialetto->MessaggioPermesso(*this, testo, sql);
        if (SuPermessoNegato)
            SuPermessoNegato();
    }
    throw EDatabaseError(testo, tipo, TDialect::CodiceNumerico(e.nativeErrorCode()), e.nativeErrorCode());
}

QVariant TUniConnection::ValorePerMotore(const QVariant& v, TMotoreDB motore)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (v.typeId()) {
    case QMetaType::QString: {
        const QString s = v.toString();
        return s.isNull() ? QVariant(testoVuoto()) : v;
    }
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz") : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::Bool: return motore == TMotoreDB::SQLite ? QVariant(v.toBool() ? 1 : 0) : v;
    default: return v;
    }
}

QVariant TUniConnection::ValoreDaMotore(const QVariant& v, const TFieldDef& campo)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (campo.DataType) {
    case ftString:
    case ftMemo: {
        // the common case, every text of every row: the value as it came
        if (v.typeId() == QMetaType::QString && !static_cast<const QString*>(v.constData())->isNull())
            return v;
        const QString s = v.toString();
        return s.isNull() ? testoVuoto() : s;
    }
    case ftSmallint:
    case ftInteger:
    case ftLargeint: {
        if (v.typeId() == QMetaType::LongLong)
            return v;
        bool ok = false;
        qlonglong n = v.toLongLong(&ok);
        if (!ok) {
            const double d = v.toDouble(&ok);
            if (!ok)
                return QVariant();
            n = qlonglong(std::llround(d));
        }
        return n;
    }
    case ftFloat:
    case ftBCD:
    case ftFMTBcd: {
        if (v.typeId() == QMetaType::Double)
            return v;
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? QVariant(d) : QVariant();
    }
    case ftDate: {
        if (v.typeId() == QMetaType::QDate)
            return v;
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().date();
        const QDate d = dataDaTesto(v.toString());
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case ftDateTime: {
        if (v.typeId() == QMetaType::QDateTime)
            return v;
        if (v.typeId() == QMetaType::QDate)
            return QDateTime(v.toDate(), QTime(0, 0));
        const QDateTime dt = dataOraDaTesto(v.toString());
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    case ftTime: {
        if (v.typeId() == QMetaType::QTime)
            return v;
        const QTime t = QTime::fromString(v.toString(), Qt::ISODate);
        return t.isValid() ? QVariant(t) : QVariant();
    }
    case ftBoolean: {
        if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString().toLower();
            return s == QLatin1String("t") || s == QLatin1String("true") || s == QLatin1String("1");
        }
        return v.toBool();
    }
    case ftBlob: return v.toByteArray();
    case ftUnknown: break;
    }
    if (v.typeId() == QMetaType::QString && v.toString().isNull())
        return testoVuoto();
    return v;
}

namespace {

// The SQLite statement under a query the driver has run; nullptr on PostgreSQL.
sqlite3_stmt* istruzioneSQLite(const QSqlQuery& q)
{
    const QVariant h = q.result() ? q.result()->handle() : QVariant();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt* const*>(h.constData());
}

} // namespace

int TUniConnection::eseguiDiretto(const QString& sql, const QVariantList& parametri, Modo modo, TRaccoltaRighe* out)
{
    if (modo == Modo::Interroga && out && m_sqlite) {
        int toccate = 0;
        if (interrogaSQLite(sql, parametri, *out, toccate))
            return toccate;
    }
    QSqlDatabase db = Db();
    if (!db.isOpen())
        throw EDatabaseError(QStringLiteral("Connessione al database non attiva"), TTipoErroreDB::Connessione);
    std::optional<QSqlQuery> diretta;
    std::shared_ptr<QSqlQuery> tenuta;
    QSqlQuery* pq = nullptr;
    bool ok;
    if (Motore() == TMotoreDB::SQLite && dalLayout(sql))
        verificaSchemaSQLite();
    if (modo == Modo::Interroga && out && m_lettura && LetturaDiretta) {
        PGconn* conn = connessionePostgres();
        if (m_lettura->Adatta(conn, sql, int(parametri.size()))) {
            QVariantList valori;
            valori.reserve(parametri.size());
            for (const QVariant& p : parametri)
                valori << ValorePerMotore(p, Motore());
            int righe = 0;
            QSqlError e;
            // the whole rows most callers keep are variants already: no compact row between
            const bool compatte = !dynamic_cast<TRaccoltaVettore*>(out);
            if (!m_lettura->Leggi(conn, sql, valori, m_cacheTipi, *out, compatte, righe, e))
                lanciaErrore(e, sql);
            return righe;
        }
    }
    if (modo == Modo::Riga && out && m_lettura && LetturaDiretta) {
        // a write that gives its row back, without the driver's statement text built
        // from the values and its variants between
        PGconn* conn = connessionePostgres();
        if (m_lettura->Adatta(conn, sql, int(parametri.size()))) {
            QVariantList valori;
            valori.reserve(parametri.size());
            for (const QVariant& p : parametri)
                valori << ValorePerMotore(p, Motore());
            QVector<QVariant> riga(out->Campi.size());
            bool trovata = false;
            int righe = 0;
            QSqlError e;
            if (!m_lettura->Scrivi(conn, sql, valori, riga, trovata, righe, e))
                lanciaErrore(e, sql);
            if (trovata)
                out->Riga(riga);
            return righe;
        }
    }
    // Rows are read once, front to back: PostgreSQL then hands them over one at a
    // time instead of keeping the whole result beside ours. The session stays busy
    // until the last row, so nothing else runs on it meanwhile (the kinds the driver
    // cannot tell are completed afterwards). A statement run for its count keeps the
    // whole result, which is where PostgreSQL's driver finds the count.
    const bool avanti = Motore() == TMotoreDB::SQLite || modo == Modo::Interroga;
    if (parametri.isEmpty()) {
        diretta.emplace(db);
        pq = &*diretta;
        pq->setForwardOnly(avanti);
        ok = pq->exec(sql);
    } else {
        tenuta = preparata(sql);
        pq = tenuta.get();
        pq->setForwardOnly(avanti);
        for (int i = 0; i < parametri.size(); ++i)
            pq->bindValue(i, ValorePerMotore(parametri[i], Motore()));
        ok = pq->exec();
    }
    QSqlQuery& q = *pq;
    // a kept statement lets go of its rows (and SQLite of its read lock) however it ends
    struct TFine {
        QSqlQuery& q;
        ~TFine() { q.finish(); }
    } fine{q};
    if (!ok)
        lanciaErrore(q.lastError(), sql);
    const int n = q.numRowsAffected();
    if (modo == Modo::Riga && out) {
        // the columns the caller named, taken as they come: nothing to describe
        QVector<QVariant> riga(out->Campi.size());
        const bool trovata = q.next();
        if (trovata) {
            for (int i = 0; i < riga.size(); ++i)
                riga[i] = q.value(i);
        }
        if (q.lastError().isValid())
            lanciaErrore(q.lastError(), sql);
        if (sqlite3_stmt* st = istruzioneSQLite(q))
            finisciSQLite(st);
        // the row counts only once the write is kept
        if (trovata)
            out->Riga(riga);
        return n;
    }
    if (modo == Modo::Esegui) {
        if (sqlite3_stmt* st = istruzioneSQLite(q))
            finisciSQLite(st);
    }
    if (modo == Modo::Interroga && out) {
        if (sqlite3_stmt* st = istruzioneSQLite(q)) {
            out->Campi = descrizioneSQLite(sql, st, q);
            leggiSQLite(st, *out);
            return n;
        }
        out->Campi = m_dialetto->DescriviCampi(q);
        const TFieldDefs& campi = out->Campi;
        const int colonne = int(campi.size());
        QVector<QVariant> riga(colonne);
        while (q.next()) {
            if (riga.size() != colonne)
                riga.resize(colonne);
            for (int i = 0; i < colonne; ++i)
                riga[i] = ValoreDaMotore(q.value(i), campi[i]);
            out->Riga(riga);
        }
        if (q.lastError().isValid())
            lanciaErrore(q.lastError(), sql);
    }
    return n;
}

namespace {

// The value the driver makes of a cell, as ValoreDaMotore receives it.
QVariant valoreSQLite(sqlite3_stmt* st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(st, i));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i)));
    case SQLITE_NULL: return QVariant(QMetaType::fromType<QString>());
    default: {
        const auto* t = static_cast<const QChar*>(sqlite3_column_text16(st, i));
        return QVariant(QString(t, sqlite3_column_bytes16(st, i) / qsizetype(sizeof(QChar))));
    }
    }
}

// One cell into the row, as ValoreDaMotore makes the driver's value for the field:
// the usual pairs of kind and storage straight, any other through it.
void cellaSQLite(TCostruttoreRiga& b, sqlite3_stmt* st, int i, const TFieldDef& campo)
{
    const int tipo = sqlite3_column_type(st, i);
    if (tipo == SQLITE_NULL) {
        b.Nullo();
        return;
    }
    switch (campo.DataType) {
    case ftString:
    case ftMemo:
    case ftUnknown:
        if (tipo == SQLITE_TEXT) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            b.Testo(t, sqlite3_column_bytes(st, i));
            return;
        }
        if (tipo == SQLITE_INTEGER) {
            if (campo.DataType == ftUnknown) {
                b.Intero(sqlite3_column_int64(st, i));
            } else {
                char testo[24];
                const int n = std::snprintf(testo, sizeof(testo), "%lld", static_cast<long long>(sqlite3_column_int64(st, i)));
                b.Testo(testo, n);
            }
            return;
        }
        if (tipo == SQLITE_FLOAT && campo.DataType == ftUnknown) {
            b.Reale(sqlite3_column_double(st, i));
            return;
        }
        break;
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
        if (tipo == SQLITE_INTEGER) {
            b.Intero(sqlite3_column_int64(st, i));
            return;
        }
        break;
    case ftFloat:
    case ftBCD:
    case ftFMTBcd:
        if (tipo == SQLITE_FLOAT) {
            b.Reale(sqlite3_column_double(st, i));
            return;
        }
        if (tipo == SQLITE_INTEGER) {
            b.Reale(double(qlonglong(sqlite3_column_int64(st, i))));
            return;
        }
        break;
    case ftDate:
        if (tipo == SQLITE_TEXT && sqlite3_column_bytes(st, i) == 10) {
            QDate d;
            if (DataIsoDaTesto(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), 10, d)) {
                b.Data(d);
                return;
            }
        }
        break;
    case ftBoolean:
        if (tipo == SQLITE_INTEGER) {
            b.Booleano(sqlite3_column_int64(st, i) != 0);
            return;
        }
        break;
    case ftBlob:
        // an empty blob comes from the driver as a null array
        if (tipo == SQLITE_BLOB && sqlite3_column_bytes(st, i) > 0) {
            b.Byte(static_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
            return;
        }
        break;
    default: break;
    }
    b.Variante(TUniConnection::ValoreDaMotore(valoreSQLite(st, i), campo));
}

} // namespace

void TUniConnection::leggiSQLite(sqlite3_stmt* st, TRaccoltaRighe& out)
{
    // The driver has stepped to the first row already (and made variants of it, once);
    // the rows from there on are read here, each cell straight into the row.
    const TFieldDefs& campi = out.Campi;
    const int colonne = int(campi.size());
    const bool rowId = colonne > 0 && out.RowIdInTesta();
    TCostruttoreRiga b;
    int rc = sqlite3_data_count(st) > 0 ? SQLITE_ROW : SQLITE_DONE;
    while (rc == SQLITE_ROW) {
        b.Inizia(colonne - (rowId ? 1 : 0), rowId);
        for (int i = 0; i < colonne; ++i)
            cellaSQLite(b, st, i, campi[i]);
        out.RigaCompatta(b);
        rc = sqlite3_step(st);
    }
    if (rc != SQLITE_DONE)
        lanciaErroreSQLite(st, rc);
}

struct TUniConnection::TIstruzioneSQLite {
    explicit TIstruzioneSQLite(sqlite3_stmt* s) : st(s) {}
    ~TIstruzioneSQLite() { sqlite3_finalize(st); }
    TIstruzioneSQLite(const TIstruzioneSQLite&) = delete;
    TIstruzioneSQLite& operator=(const TIstruzioneSQLite&) = delete;
    sqlite3_stmt* st;
    TFieldDefs campi;
    // the times the engine had prepared it again when campi was described; -1: never
    int preparazioni = -1;
};

namespace {

// The columns of a statement as the driver describes them: its names (without
// double quotes), the declared types, the tables of the plain columns.
TFieldDefs descriviSQLite(sqlite3_stmt* st)
{
    TFieldDefs out;
    const int colonne = sqlite3_column_count(st);
    out.reserve(colonne);
    for (int i = 0; i < colonne; ++i) {
        const QString nome = QString::fromUtf8(sqlite3_column_name(st, i)).remove(QLatin1Char('"'));
        const char* decl = sqlite3_column_decltype(st, i);
        TFieldDef d;
        if (decl)
            d = TipoDaDichiarazione(nome, QString::fromUtf8(decl));
        d.Name = nome;
        const char* tab = sqlite3_column_table_name(st, i);
        if (tab && decl)
            d.TableName = QString::fromUtf8(tab);
        out.push_back(d);
    }
    return out;
}

// A value bound as the driver binds it.
int legaSQLite(sqlite3_stmt* st, int i, const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return sqlite3_bind_null(st, i);
    switch (v.typeId()) {
    case QMetaType::QByteArray: {
        const auto* b = static_cast<const QByteArray*>(v.constData());
        if (b->isNull())
            return sqlite3_bind_null(st, i);
        return sqlite3_bind_blob(st, i, b->constData(), int(b->size()), SQLITE_TRANSIENT);
    }
    case QMetaType::Int:
    case QMetaType::Bool: return sqlite3_bind_int(st, i, v.toInt());
    case QMetaType::Double: return sqlite3_bind_double(st, i, v.toDouble());
    case QMetaType::UInt:
    case QMetaType::LongLong: return sqlite3_bind_int64(st, i, v.toLongLong());
    case QMetaType::QDateTime: {
        const QString t = v.toDateTime().toString(Qt::ISODateWithMs);
        return sqlite3_bind_text16(st, i, t.utf16(), int(t.size() * sizeof(QChar)), SQLITE_TRANSIENT);
    }
    case QMetaType::QTime: {
        const QString t = v.toTime().toString(QStringLiteral("hh:mm:ss.zzz"));
        return sqlite3_bind_text16(st, i, t.utf16(), int(t.size() * sizeof(QChar)), SQLITE_TRANSIENT);
    }
    case QMetaType::QString: {
        const auto* t = static_cast<const QString*>(v.constData());
        // a null text (an invalid date made text), as a null byte array, is NULL to the driver
        if (t->isNull())
            return sqlite3_bind_null(st, i);
        return sqlite3_bind_text16(st, i, t->utf16(), int(t->size() * sizeof(QChar)), SQLITE_TRANSIENT);
    }
    default: {
        const QString t = v.toString();
        return sqlite3_bind_text16(st, i, t.utf16(), int(t.size() * sizeof(QChar)), SQLITE_TRANSIENT);
    }
    }
}

bool soloSpazi(const QChar* p, const QChar* fine)
{
    return std::all_of(p, fine, [](QChar c) { return c.isSpace() || c == QLatin1Char(';'); });
}

} // namespace

bool TUniConnection::interrogaSQLite(const QString& sql, const QVariantList& parametri, TRaccoltaRighe& out,
                                     int& toccate)
{
    // The driver describes every column again at every run, and converts each cell of
    // the first row twice: the engine's statement, kept, says the same once.
    std::shared_ptr<TIstruzioneSQLite> is;
    const auto trovata = m_istruzioniSQLite.constFind(sql);
    if (trovata != m_istruzioniSQLite.constEnd()) {
        is = *trovata;
    } else {
        // texts without values are often built with them inside: not kept
        const bool tenere = !parametri.isEmpty();
        sqlite3_stmt* st = nullptr;
        const void* coda = nullptr;
        const int rc = sqlite3_prepare16_v3(m_sqlite, sql.utf16(), int(sql.size() * sizeof(QChar)),
                                            tenere ? SQLITE_PREPARE_PERSISTENT : 0, &st, &coda);
        if (rc != SQLITE_OK || !st) {
            sqlite3_finalize(st);
            return false;
        }
        const QChar* resto = static_cast<const QChar*>(coda);
        if (resto && resto < sql.constData() + sql.size() && !soloSpazi(resto, sql.constData() + sql.size())) {
            sqlite3_finalize(st);
            return false;
        }
        is = std::make_shared<TIstruzioneSQLite>(st);
        if (tenere) {
            if (m_istruzioniSQLite.size() >= 128)
                m_istruzioniSQLite.clear();
            m_istruzioniSQLite.insert(sql, is);
        }
    }
    sqlite3_stmt* st = is->st;
    // the statement lets go of its rows (and of the read lock) however it ends; one
    // that failed is prepared afresh next time
    struct TFine {
        TUniConnection& c;
        const QString& sql;
        const std::shared_ptr<TIstruzioneSQLite>& is;
        bool riuscita = false;
        ~TFine()
        {
            sqlite3_reset(is->st);
            sqlite3_clear_bindings(is->st);
            if (!riuscita) {
                const auto it = c.m_istruzioniSQLite.constFind(sql);
                if (it != c.m_istruzioniSQLite.constEnd() && *it == is)
                    c.m_istruzioniSQLite.erase(it);
            }
        }
    } fine{*this, sql, is};
    passoSQLite(st, parametri, sql);
    // described again only when the engine prepared it again (a table changed)
    const int preparazioni = sqlite3_stmt_status(st, SQLITE_STMTSTATUS_REPREPARE, 0);
    if (is->preparazioni != preparazioni) {
        is->campi = descriviSQLite(st);
        is->preparazioni = preparazioni;
    }
    out.Campi = is->campi;
    leggiSQLite(st, out);
    toccate = sqlite3_stmt_readonly(st) ? 0 : sqlite3_changes(m_sqlite);
    fine.riuscita = true;
    return true;
}

int TUniConnection::passoSQLite(sqlite3_stmt* st, const QVariantList& parametri, const QString& sql)
{
    if (sqlite3_bind_parameter_count(st) != parametri.size())
        lanciaErrore(QSqlError(QStringLiteral("Parameter count mismatch"), QString(), QSqlError::StatementError), sql);
    for (int i = 0; i < parametri.size(); ++i) {
        const int rc = legaSQLite(st, i + 1, ValorePerMotore(parametri[i], TMotoreDB::SQLite));
        if (rc != SQLITE_OK)
            lanciaErroreSQLite(st, rc);
    }
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        lanciaErroreSQLite(st, rc);
    return rc;
}

void TUniConnection::finisciSQLite(sqlite3_stmt* st)
{
    // SQLite keeps what a statement wrote (outside a transaction: commits it) only
    // when the statement is finished; one that returned rows is not, and letting it go
    // would drop the refusal (a full disk) unseen. Stepped to its end here. A finished
    // statement is left alone: one more step would run it again.
    if (sqlite3_stmt_readonly(st))
        return;
    while (sqlite3_stmt_busy(st)) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE)
            return;
        if (rc != SQLITE_ROW)
            lanciaErroreSQLite(st, rc);
    }
}

void TUniConnection::lanciaErroreSQLite(sqlite3_stmt* st, int rc)
{
    // as the driver reports a failed step
    if (rc == SQLITE_ERROR)
        rc = sqlite3_reset(st);
    const auto* testo = static_cast<const QChar*>(sqlite3_errmsg16(sqlite3_db_handle(st)));
    lanciaErrore(QSqlError(QStringLiteral("Unable to fetch row"), QString(testo), QSqlError::ConnectionError,
                           QString::number(rc)),
                 QString());
}

const TUniConnection::TAnalisi& TUniConnection::analisi(const QString& sql)
{
    auto it = m_analisi.constFind(sql);
    if (it != m_analisi.constEnd())
        return *it;
    // statements built with values in their text would fill it without end
    if (m_analisi.size() >= 512)
        m_analisi.clear();
    TAnalisi a;
    a.riscrittura = m_dialetto->Riscrivi(sql);
    a.creato = Motore() == TMotoreDB::PostgreSQL ? oggettoCreatoSeManca(a.riscrittura.sql) : QString();
    a.ddl = IsDDL(a.riscrittura.sql);
    if (a.ddl) {
        a.tabellaCreata = tabellaCreata(a.riscrittura.sql);
        const TTabellaDDL d = AnalizzaDDLTabella(a.riscrittura.sql);
        a.tabellaFatta = d.Azione == TTabellaDDL::Rinominata ? d.NuovoNome : a.tabellaCreata;
        if (d.Azione == TTabellaDDL::Rinominata || d.Azione == TTabellaDDL::Eliminata)
            a.tabellaTolta = d.Tabella;
    }
    return *m_analisi.insert(sql, a);
}

std::shared_ptr<QSqlQuery> TUniConnection::preparata(const QString& sql)
{
    TUsiPreparata usi;
    if (auto it = m_preparate.find(sql); it != m_preparate.end()) {
        if (Motore() != TMotoreDB::PostgreSQL || !it->usi.Rifai())
            return it->query;
        // let go on the server (by the driver) once no one holds it
        usi = it->usi;
        m_preparate.erase(it);
    }
    if (m_preparate.size() >= 128)
        dimenticaPreparate();
    auto q = std::make_shared<QSqlQuery>(Db());
    // PostgreSQL counts the rows touched only on a whole result: the queries that
    // read rows turn it row by row before they run
    q->setForwardOnly(Motore() == TMotoreDB::SQLite);
    if (!q->prepare(sql))
        lanciaErrore(q->lastError(), sql);
    m_preparate.insert(sql, {q, usi});
    return q;
}

void TUniConnection::dimenticaPreparate()
{
    m_preparate.clear();
    m_istruzioniSQLite.clear();
    if (m_lettura)
        m_lettura->Dimentica(connessionePostgres());
}

int TUniConnection::IstruzioniPreparate() const
{
    return int(m_preparate.size() + m_istruzioniSQLite.size()) + (m_lettura ? m_lettura->Preparate() : 0);
}

PGconn* TUniConnection::connessionePostgres() const
{
    const QSqlDatabase db = Db();
    const QVariant h = db.isOpen() && db.driver() ? db.driver()->handle() : QVariant();
    if (!h.isValid() || (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(h.constData());
}

bool TUniConnection::dalLayout(const QString& sql)
{
    auto it = m_dalLayout.constFind(sql);
    if (it != m_dalLayout.constEnd())
        return *it;
    if (m_dalLayout.size() >= 512)
        m_dalLayout.clear();
    return *m_dalLayout.insert(sql, colonneDalLayout(sql));
}

const TFieldDefs& TUniConnection::descrizioneSQLite(const QString& sql, sqlite3_stmt* st, QSqlQuery& q)
{
    // The columns are described once per statement text: again only when what the
    // engine says of them (names, declared types, tables) is no longer what it said.
    const int colonne = sqlite3_column_count(st);
    QByteArray impronta;
    impronta.reserve(colonne * 32);
    for (int i = 0; i < colonne; ++i) {
        for (const char* p : {sqlite3_column_name(st, i), sqlite3_column_decltype(st, i), sqlite3_column_table_name(st, i)}) {
            impronta += p ? p : "\x01";
            impronta += '\0';
        }
    }
    auto it = m_descrizioni.find(sql);
    if (it != m_descrizioni.end() && it->impronta == impronta)
        return it->campi;
    if (m_descrizioni.size() >= 512)
        m_descrizioni.clear();
    return m_descrizioni.insert(sql, TDescrizione{impronta, m_dialetto->DescriviCampi(q)})->campi;
}

void TUniConnection::verificaSchemaSQLite()
{
    // A session reads the tables' layout again only when a statement finds it changed
    // as it runs, after the driver has sized the row from the old layout: a column
    // another session added read back empty (or wrote past the row). Before a
    // statement whose columns follow the layout, this one reads the catalogue, so that
    // the layout is current before it is prepared; the statements kept from an older
    // layout go.
    static const QString kVersione = QStringLiteral(
        "select v.schema_version, m.r from pragma_schema_version v "
        "left join (select rowid as r from sqlite_master limit 1) m");
    if (!m_versioneSchemaQuery) {
        m_versioneSchemaQuery = std::make_shared<QSqlQuery>(Db());
        m_versioneSchemaQuery->setForwardOnly(true);
        if (!m_versioneSchemaQuery->prepare(kVersione))
            lanciaErrore(m_versioneSchemaQuery->lastError(), kVersione);
    }
    QSqlQuery& q = *m_versioneSchemaQuery;
    if (!q.exec() || !q.next()) {
        const QSqlError e = q.lastError();
        q.finish();
        lanciaErrore(e, kVersione);
    }
    const qint64 versione = q.value(0).toLongLong();
    q.finish();
    if (versione != m_versioneSchema) {
        dimenticaPreparate();
        m_versioneSchema = versione;
    }
}

void TUniConnection::segnaSavepoint()
{
    // the previous statement's point is released and the new one set in one trip
    eseguiDiretto(m_savepointAperto ? QStringLiteral("release savepoint dz_istruzione; savepoint dz_istruzione")
                                    : QStringLiteral("savepoint dz_istruzione"),
                  {}, Modo::Esegui, nullptr);
    m_savepointAperto = true;
}

void TUniConnection::tornaAlSavepoint()
{
    try {
        eseguiDiretto(QStringLiteral("rollback to savepoint dz_istruzione"), {}, Modo::Esegui, nullptr);
    } catch (const EDatabaseError&) {
    }
}

int TUniConnection::eseguiUno(const QString& sql, const QVariantList& parametri, Modo modo, TRaccoltaRighe* out)
{
    verificaLegame();
    // a copy: the statements this one sets off fill the same cache
    const TAnalisi a = analisi(sql);
    const TDialect::TRiscrittura& r = a.riscrittura;
    if (!r.lunghezzeTesto.isEmpty()) {
        QSet<int> mancanti = r.lunghezzeTesto;
        mancanti.subtract(m_tipiTestoCreati);
        if (!mancanti.isEmpty()) {
            m_dialetto->CreaTipiTesto(*this, mancanti);
            if (!m_inTransazione)
                m_tipiTestoCreati.unite(mancanti);
        }
    }
    // the rows of a watched table about to go are noted, as the writes they no longer get
    NotaTabellaTolta(*this, a.tabellaTolta);
    traccia(r.sql, parametri);
    const QString creato = a.creato;
    const bool ddl = a.ddl;
    bool creazioneRipetuta = false;
    bool preparataRifatta = false;
    int ripetizioni = 0;
    for (;;) {
        const bool savepoint = Motore() == TMotoreDB::PostgreSQL && m_inTransazione;
        try {
            if (savepoint)
                segnaSavepoint();
            if (out) {
                out->Ricomincia();
                out->SoloTesto.clear();
            }
            if (ddl)
                dimenticaPreparate();
            const int n = creato.isEmpty() ? eseguiDiretto(r.sql, parametri, modo, out)
                                            : creaSeManca(r.sql, parametri, modo, out, creato);
            if (ddl) {
                SvuotaCacheCatalogo();
                registraTabellaGlobale(sql);
                registraDateTabella(sql);
                affidaTabella(a.tabellaCreata);
                // a watched table made again keeps its log, in the same transaction
                NotaTabellaRifatta(*this, a.tabellaFatta);
            }
            return n;
        } catch (const EDatabaseError& e) {
            if (e.kind() == TTipoErroreDB::Connessione) {
                if (!m_legami.empty())
                    perditaLegata(e);
                // a transaction cut off with the connection is gone on the server
                const bool eraInTransazione = m_inTransazione;
                m_inTransazione = false;
                if (!eraInTransazione && ++ripetizioni <= 3 && SuConnessionePersa
                    && SuConnessionePersa(QStringLiteral("TUniConnection"),
                                          modo == Modo::Esegui ? QStringLiteral("Execute") : QStringLiteral("Open"))) {
                    riconnetti();
                    continue;
                }
                throw;
            }
            if (savepoint)
                tornaAlSavepoint();
            // SQLite undoes the whole transaction itself on some failures (a full disk):
            // what follows is no longer in it, and no commit may pretend it is
            if (m_inTransazione && Motore() == TMotoreDB::SQLite && !transazioneSQLiteAperta()) {
                m_inTransazione = false;
                m_savepointAperto = false;
                SvuotaCacheCatalogo();
                m_tipiTestoCreati.clear();
            }
            // a statement kept from before another session changed the table's columns
            if (e.codiceMotore() == QLatin1String("0A000") && IstruzioniPreparate() > 0 && !preparataRifatta
                && (savepoint || !m_inTransazione)) {
                dimenticaPreparate();
                preparataRifatta = true;
                continue;
            }
            // made meanwhile by a session that did not wait for the lock: there now
            if (!creato.isEmpty() && creazioneDuplicata(e) && !creazioneRipetuta) {
                creazioneRipetuta = true;
                continue;
            }
            throw;
        }
    }
}

int TUniConnection::creaSeManca(const QString& sql, const QVariantList& parametri, Modo modo, TRaccoltaRighe* out,
                                const QString& oggetto)
{
    // Two workstations starting together both find the object missing, and the
    // second fails on the catalogue's unique index. The lock on the object's name,
    // held until the creation is committed, makes the others wait and find it there.
    const QString blocca = QStringLiteral("select pg_advisory_xact_lock(?, ?)");
    if (m_inTransazione) {
        eseguiDiretto(blocca, ChiaveBloccoCreazione(oggetto), Modo::Esegui, nullptr);
        return eseguiDiretto(sql, parametri, modo, out);
    }
    // On a busy server the other's creation may outlast the lock time-out: wait again.
    QElapsedTimer attesa;
    attesa.start();
    for (;;) {
        eseguiDiretto(QStringLiteral("begin"), {}, Modo::Esegui, nullptr);
        try {
            eseguiDiretto(blocca, ChiaveBloccoCreazione(oggetto), Modo::Esegui, nullptr);
            const int n = eseguiDiretto(sql, parametri, modo, out);
            eseguiDiretto(QStringLiteral("commit"), {}, Modo::Esegui, nullptr);
            return n;
        } catch (const EDatabaseError& e) {
            try {
                eseguiDiretto(QStringLiteral("rollback"), {}, Modo::Esegui, nullptr);
            } catch (const EDatabaseError&) {
            }
            if (e.kind() == TTipoErroreDB::LockTimeout && attesa.elapsed() < ATTESA_CREAZIONE_MS)
                continue;
            throw;
        } catch (...) {
            try {
                eseguiDiretto(QStringLiteral("rollback"), {}, Modo::Esegui, nullptr);
            } catch (const EDatabaseError&) {
            }
            throw;
        }
    }
}

void TUniConnection::ConBloccoCreazione(const QString& oggetto, const std::function<void()>& crea)
{
    if (Motore() != TMotoreDB::PostgreSQL) {
        crea();
        return;
    }
    const QVariantList chiave = ChiaveBloccoCreazione(oggetto);
    QElapsedTimer attesa;
    attesa.start();
    for (;;) {
        try {
            eseguiDiretto(QStringLiteral("select pg_advisory_lock(?, ?)"), chiave, Modo::Esegui, nullptr);
            break;
        } catch (const EDatabaseError& e) {
            if (e.kind() != TTipoErroreDB::LockTimeout || attesa.elapsed() >= ATTESA_CREAZIONE_MS)
                throw;
        }
    }
    const auto libera = [&] {
        try {
            eseguiDiretto(QStringLiteral("select pg_advisory_unlock(?, ?)"), chiave, Modo::Esegui, nullptr);
        } catch (const EDatabaseError&) {
            // the session's end drops it
        }
    };
    try {
        crea();
    } catch (...) {
        libera();
        throw;
    }
    libera();
}

void TUniConnection::affidaTabella(const QString& tabella)
{
    if (tabella.isEmpty())
        return;
    try {
        m_dialetto->AffidaTabellaCreata(*this, tabella);
    } catch (const EDatabaseError&) {
        // the table is made all the same; another login may be refused it, and is told why
    }
}

namespace {

const QString kRegistroGlobali = QStringLiteral("dz_tabelle_globali");

// "create table ##x" / "drop table [if exists] ##x": the action and the name.
bool istruzioneGlobale(const QString& sql, QString& azione, QString& nome)
{
    // "drop table if exists ##x": five words at most
    const QVector<TTokenSQL> t = PrimiTokenSignificativi(sql, 5);
    if (t.size() < 3 || !(t[0].parola("create") || t[0].parola("drop")) || !t[1].parola("table"))
        return false;
    int i = 2;
    if (t[0].parola("drop") && i + 1 < t.size() && t[i].parola("if") && t[i + 1].parola("exists"))
        i += 2;
    if (i >= t.size() || t[i].tipo != TTokenSQL::Temporanea || !t[i].testo.startsWith(QLatin1String("##")))
        return false;
    azione = t[0].testo.toLower();
    nome = t[i].testo.toLower();
    return true;
}

} // namespace

void TUniConnection::registraTabellaGlobale(const QString& sql)
{
    QString azione;
    QString nome;
    if (!istruzioneGlobale(sql, azione, nome))
        return;
    // who owns a "##" table: a program that crashed leaves it, the next start sweeps it
    try {
        if (azione == QLatin1String("create")) {
            if (!m_registroGlobaliPronto) {
                Esegui(QStringLiteral("create table if not exists ") + kRegistroGlobali
                       + QStringLiteral(" (nome varchar(128), sessione varchar(128))"));
                m_registroGlobaliPronto = true;
            }
            Esegui(QStringLiteral("delete from ") + kRegistroGlobali + QStringLiteral(" where nome = ?"), {nome});
            Esegui(QStringLiteral("insert into ") + kRegistroGlobali + QStringLiteral(" (nome, sessione) values (?, ?)"),
                   {nome, m_dialetto->SessioneCorrente(*this)});
        } else if (m_dialetto->EsisteTabella(*this, kRegistroGlobali)) {
            Esegui(QStringLiteral("delete from ") + kRegistroGlobali + QStringLiteral(" where nome = ?"), {nome});
        }
    } catch (const EDatabaseError&) {
        // the table itself is there: only its sweeping is lost
    }
}

namespace {

const QString kRegistroDate = QStringLiteral("dz_date_tabelle");

bool tokenNome(const TTokenSQL& t)
{
    return t.tipo == TTokenSQL::Parola || t.tipo == TTokenSQL::IdentQuotato || t.tipo == TTokenSQL::Parentesi
           || t.tipo == TTokenSQL::Temporanea;
}

// The table name starting at token i ("t", "dbo.t", "\"t\""), lower case; i moves past it.
// Empty for a temporary table or no name at all.
QString leggiNomeTabella(const QVector<TTokenSQL>& t, int& i)
{
    if (i >= t.size() || !tokenNome(t[i]))
        return {};
    QString nome = NomeDaToken(t[i]);
    bool temporanea = t[i].tipo == TTokenSQL::Temporanea;
    ++i;
    while (i + 1 < t.size() && t[i].simbolo(".") && tokenNome(t[i + 1])) {
        nome = NomeDaToken(t[i + 1]);
        temporanea = t[i + 1].tipo == TTokenSQL::Temporanea;
        i += 2;
    }
    return temporanea ? QString() : nome.toLower();
}

} // namespace

namespace {

TTabellaDDL analizzaDDL(const QString& sql)
{
    TTabellaDDL r;
    const QVector<TTokenSQL> t = PrimiTokenSignificativi(sql, 24);
    if (t.size() < 3)
        return r;
    int i = 1;
    if (t[0].parola("create")) {
        if (t[i].parola("temp") || t[i].parola("temporary"))
            return r;
        if (t[i].parola("table")) {
            ++i;
            if (i + 2 < t.size() && t[i].parola("if") && t[i + 1].parola("not") && t[i + 2].parola("exists")) {
                i += 3;
                r.SeManca = true;
            }
            r.Tabella = leggiNomeTabella(t, i);
            r.Azione = TTabellaDDL::Creata;
        } else {
            // create [unique] [clustered|nonclustered] index <name> on <table>
            while (i < t.size() && (t[i].parola("unique") || t[i].parola("clustered") || t[i].parola("nonclustered")))
                ++i;
            if (i >= t.size() || !t[i].parola("index"))
                return r;
            while (i < t.size() && !t[i].parola("on"))
                ++i;
            ++i;
            r.Tabella = leggiNomeTabella(t, i);
            r.Azione = TTabellaDDL::Modificata;
        }
    } else if (t[0].parola("alter") && t[1].parola("table")) {
        i = 2;
        r.Tabella = leggiNomeTabella(t, i);
        r.Azione = TTabellaDDL::Modificata;
        if (i + 1 < t.size() && t[i].parola("rename") && t[i + 1].parola("to")) {
            i += 2;
            r.NuovoNome = leggiNomeTabella(t, i);
            r.Azione = r.NuovoNome.isEmpty() ? TTabellaDDL::Nessuna : TTabellaDDL::Rinominata;
        }
    } else if (t[0].parola("drop")) {
        if (t[1].parola("table")) {
            i = 2;
            if (i + 1 < t.size() && t[i].parola("if") && t[i + 1].parola("exists"))
                i += 2;
            r.Tabella = leggiNomeTabella(t, i);
            r.Azione = TTabellaDDL::Eliminata;
        } else if (t[1].parola("index")) {
            // "drop index I on T": the table is named only that way
            while (i < t.size() && !t[i].parola("on"))
                ++i;
            ++i;
            r.Tabella = leggiNomeTabella(t, i);
            r.Azione = TTabellaDDL::Modificata;
        }
    }
    if (r.Tabella.isEmpty())
        r.Azione = TTabellaDDL::Nessuna;
    return r;
}

// The table an engine's "create table" makes (a "##" table too), lower case; empty for
// a temporary table or any other statement.
QString tabellaCreata(const QString& sqlMotore)
{
    const TTabellaDDL d = analizzaDDL(sqlMotore);
    return d.Azione == TTabellaDDL::Creata ? d.Tabella : QString();
}

} // namespace

TTabellaDDL AnalizzaDDLTabella(const QString& sql)
{
    TTabellaDDL r = analizzaDDL(sql);
    if (r.Tabella == kRegistroDate)
        r.Azione = TTabellaDDL::Nessuna;
    return r;
}

void TUniConnection::registraDateTabella(const QString& sql)
{
    const TTabellaDDL d = AnalizzaDDLTabella(sql);
    if (d.Azione == TTabellaDDL::Nessuna)
        return;
    // when each table was made and its structure last changed: the engines keep no such
    // dates, so the statements that do it leave them here
    const QString ora = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    try {
        if (!m_registroDatePronto) {
            Esegui(QStringLiteral("create table if not exists ") + kRegistroDate
                   + QStringLiteral(" (nome varchar(128), creata varchar(14), modificata varchar(14))"));
            // a transaction may still undo the table
            m_registroDatePronto = !m_inTransazione;
        }
        const QString elimina = QStringLiteral("delete from ") + kRegistroDate + QStringLiteral(" where nome = ?");
        const QString inserisci =
            QStringLiteral("insert into ") + kRegistroDate + QStringLiteral(" (nome, creata, modificata) values (?, ?, ?)");
        switch (d.Azione) {
        case TTabellaDDL::Creata:
            // "if not exists" over a table already there made nothing
            if (d.SeManca
                && Valore(QStringLiteral("select count(*) from ") + kRegistroDate + QStringLiteral(" where nome = ?"),
                          {d.Tabella})
                           .toInt()
                       > 0)
                break;
            Esegui(elimina, {d.Tabella});
            Esegui(inserisci, {d.Tabella, ora, ora});
            break;
        case TTabellaDDL::Modificata:
            if (Esegui(QStringLiteral("update ") + kRegistroDate + QStringLiteral(" set modificata = ? where nome = ?"),
                       {ora, d.Tabella})
                == 0)
                Esegui(inserisci, {d.Tabella, QString(), ora});
            break;
        case TTabellaDDL::Rinominata:
            Esegui(elimina, {d.NuovoNome});
            if (Esegui(QStringLiteral("update ") + kRegistroDate
                           + QStringLiteral(" set nome = ?, modificata = ? where nome = ?"),
                       {d.NuovoNome, ora, d.Tabella})
                == 0)
                Esegui(inserisci, {d.NuovoNome, QString(), ora});
            break;
        case TTabellaDDL::Eliminata: Esegui(elimina, {d.Tabella}); break;
        case TTabellaDDL::Nessuna: break;
        }
    } catch (const EDatabaseError&) {
        // the statement itself went through: only its dates are lost
    }
}

QHash<QString, TDateTabella> TUniConnection::DateTabelle()
{
    QHash<QString, TDateTabella> out;
    if (!m_dialetto->EsisteTabella(*this, kRegistroDate))
        return out;
    const TRisultatoQuery r = Interroga(QStringLiteral("select nome, creata, modificata from ") + kRegistroDate);
    for (const auto& riga : r.Righe)
        out.insert(riga.value(0).toString().toLower(), TDateTabella{riga.value(1).toString(), riga.value(2).toString()});
    return out;
}

void TUniConnection::SpazzaTabelleGlobali()
{
    try {
        if (!m_dialetto->EsisteTabella(*this, kRegistroGlobali))
            return;
        const TRisultatoQuery r = Interroga(QStringLiteral("select nome, sessione from ") + kRegistroGlobali);
        for (const auto& riga : r.Righe) {
            const QString nome = riga.value(0).toString();
            // a row is data, not the program's statement: a name that is no "##" table is only forgotten
            if (!nome.startsWith(QLatin1String("##")) || !IsNomeSQL(nome, true)) {
                try {
                    Esegui(QStringLiteral("delete from ") + kRegistroGlobali + QStringLiteral(" where nome = ?"), {nome});
                } catch (const EDatabaseError&) {
                }
                continue;
            }
            if (m_dialetto->SessioneViva(*this, riga.value(1).toString()))
                continue;
            try {
                Esegui(QStringLiteral("drop table if exists ") + nome);
                Esegui(QStringLiteral("delete from ") + kRegistroGlobali + QStringLiteral(" where nome = ?"), {nome});
            } catch (const EDatabaseError&) {
                // another workstation swept it first
            }
        }
    } catch (const EDatabaseError&) {
    }
}

namespace {

// A log being made again after a statement met it missing: its own statements are not repeated.
bool RegistroInRifacimento = false;

// scrivi, run once more after the change log was made again when the log missing or
// damaged refused it: a write never fails because of the log. Only a statement that
// undoes itself whole on a failure, and whose transaction outlived it, is repeated.
template <class F>
auto conRegistroModifiche(TUniConnection& c, const QString& sql, bool ripetibile, F&& scrivi)
{
    const bool inTransazione = c.InTransazione();
    try {
        return scrivi();
    } catch (const EDatabaseError& e) {
        if (!ripetibile || RegistroInRifacimento || c.InTransazione() != inTransazione
            || !ErroreDelRegistroModifiche(e, sql))
            throw;
        const std::exception_ptr errore = std::current_exception();
        RegistroInRifacimento = true;
        bool rifatto = false;
        try {
            rifatto = RifaiRegistroModifiche(c);
        } catch (const EDatabaseError&) {
        }
        RegistroInRifacimento = false;
        // a log found whole: the refusal was not its layout's
        if (!rifatto)
            std::rethrow_exception(errore);
    }
    return scrivi();
}

} // namespace

int TUniConnection::Esegui(const QString& sql, const QVariantList& parametri)
{
    return conRegistroModifiche(*this, sql, true, [&] { return eseguiUno(sql, parametri, Modo::Esegui, nullptr); });
}

TRaccoltaRighe::~TRaccoltaRighe() = default;

void TRaccoltaRighe::RigaCompatta(TCostruttoreRiga& riga)
{
    const TValoriRiga r = riga.Fine();
    QVector<QVariant> valori = r.valori();
    if (RowIdInTesta())
        valori.prepend(r.rowId());
    Riga(valori);
}

TRisultatoQuery TUniConnection::Interroga(const QString& sql, const QVariantList& parametri)
{
    TRisultatoQuery r;
    TRaccoltaVettore raccolta(r);
    Interroga(sql, parametri, raccolta);
    r.Campi = std::move(raccolta.Campi);
    return r;
}

void TUniConnection::Interroga(const QString& sql, const QVariantList& parametri, TRaccoltaRighe& out)
{
    conRegistroModifiche(*this, sql, true, [&] { return eseguiUno(sql, parametri, Modo::Interroga, &out); });
    completaCampi(out);
}

void TUniConnection::completaCampi(TRaccoltaRighe& out)
{
    QVector<int> ignote;
    for (int i = 0; i < out.Campi.size(); ++i)
        if (out.Campi[i].DataType == ftUnknown)
            ignote << i;
    if (ignote.isEmpty())
        return;
    // columns the driver could not describe: the engine's type, the catalogue, else
    // the values themselves
    QVector<int> daiValori;
    for (int i : ignote) {
        TFieldDef& d = out.Campi[i];
        if (d.OrigineMotore) {
            auto it = m_cacheTipi.constFind(d.OrigineMotore);
            if (it == m_cacheTipi.constEnd()) {
                const QHash<qint64, TFieldDef> tipi = m_dialetto->TipiDaMotore(*this, d.OrigineMotore);
                for (auto t = tipi.constBegin(); t != tipi.constEnd(); ++t)
                    m_cacheTipi.insert(t.key(), t.value());
                // asked once: an origin the engine cannot tell stays unknown
                it = m_cacheTipi.constFind(d.OrigineMotore);
                if (it == m_cacheTipi.constEnd())
                    it = m_cacheTipi.insert(d.OrigineMotore, TFieldDef());
            }
            d.DataType = it->DataType;
            d.Size = it->Size;
            d.Precision = it->Precision;
        }
        if (d.DataType == ftUnknown && !d.TableName.isEmpty()) {
            for (const TFieldDef& c : ColonneTabella(d.TableName)) {
                if (c.Name.compare(d.Name, Qt::CaseInsensitive) == 0) {
                    d.DataType = c.DataType;
                    d.Size = c.Size;
                    d.Precision = c.Precision;
                    break;
                }
            }
        }
        if (d.DataType == ftUnknown)
            daiValori << i;
    }
    if (!daiValori.isEmpty()) {
        QVector<int> lunghezze(daiValori.size(), 0);
        out.Rivedi(daiValori, [&](QVector<QVariant>& riga) {
            for (int k = 0; k < daiValori.size(); ++k) {
                const QVariant& v = riga[k];
                if (!v.isValid())
                    continue;
                TFieldDef& d = out.Campi[daiValori[k]];
                switch (v.typeId()) {
                case QMetaType::Int:
                case QMetaType::LongLong:
                case QMetaType::UInt:
                case QMetaType::ULongLong:
                    if (d.DataType == ftUnknown)
                        d.DataType = ftLargeint;
                    break;
                case QMetaType::Double:
                    if (d.DataType != ftString)
                        d.DataType = ftFloat;
                    break;
                case QMetaType::QDate: d.DataType = ftDate; break;
                case QMetaType::QDateTime: d.DataType = ftDateTime; break;
                case QMetaType::Bool: d.DataType = ftBoolean; break;
                case QMetaType::QByteArray: d.DataType = ftBlob; break;
                default:
                    d.DataType = ftString;
                    lunghezze[k] = qMax(lunghezze[k], int(v.toString().size()));
                    break;
                }
            }
        });
        for (int k = 0; k < daiValori.size(); ++k) {
            TFieldDef& d = out.Campi[daiValori[k]];
            if (d.DataType == ftUnknown)
                d.DataType = ftString;
            if (d.DataType == ftString)
                d.Size = qMax(1, lunghezze[k]);
        }
    }
    // a text kept as a text is already what a text field keeps: every row of a large
    // table would otherwise be read and compared once more
    const bool testi = out.SoloTesto.size() == out.Campi.size();
    ignote.removeIf([&](int i) {
        const TFieldType t = out.Campi[i].DataType;
        return testi && out.SoloTesto[i] && (t == ftString || t == ftMemo);
    });
    if (ignote.isEmpty())
        return;
    out.Rivedi(ignote, [&](QVector<QVariant>& riga) {
        for (int k = 0; k < ignote.size(); ++k)
            riga[k] = ValoreDaMotore(riga[k], out.Campi[ignote[k]]);
    });
}

int TUniConnection::EseguiLotto(const QString& sql, const std::vector<QVariantList>& righe)
{
    // outside a transaction the rows before a failed one stay written
    return conRegistroModifiche(*this, sql, m_inTransazione, [&] { return eseguiLotti({{sql, &righe}}, false); });
}

int TUniConnection::eseguiLotti(const std::vector<std::pair<QString, const std::vector<QVariantList>*>>& parti,
                                bool intero)
{
    std::vector<std::pair<QString, const std::vector<QVariantList>*>> testi;
    for (const auto& [sql, righe] : parti)
        if (!righe->empty())
            testi.emplace_back(analisi(sql).riscrittura.sql, righe);
    if (testi.empty())
        return 0;
    verificaLegame();
    traccia(testi.front().first, testi.front().second->front());
    const bool savepoint = Motore() == TMotoreDB::PostgreSQL && m_inTransazione;
    // SQLite would keep the rows before a failed one in the caller's transaction: a
    // point of the lot's own undoes it whole there too (and outside one, where it
    // takes no lock before the first write, as a transaction of its own would)
    const bool puntoLotto = Motore() == TMotoreDB::SQLite && (m_inTransazione || intero);
    bool puntoAperto = false;
    int totale = 0;
    try {
        if (!Db().isOpen())
            throw EDatabaseError(QStringLiteral("Connessione al database non attiva"), TTipoErroreDB::Connessione);
        if (savepoint)
            segnaSavepoint();
        if (puntoLotto) {
            eseguiDiretto(QStringLiteral("savepoint dz_lotto"), {}, Modo::Esegui, nullptr);
            puntoAperto = true;
        }
        for (const auto& [sql, righe] : testi) {
            if (Motore() == TMotoreDB::SQLite && dalLayout(sql))
                verificaSchemaSQLite();
            std::shared_ptr<QSqlQuery> tenuta = preparata(sql);
            if (sqlite3_stmt* st = Motore() == TMotoreDB::SQLite ? istruzioneSQLite(*tenuta) : nullptr) {
                totale += eseguiLottoSQLite(st, *righe, sql);
                continue;
            }
            // each row a use of the kept statement, which a long lot prepares again
            for (bool prima = true; const QVariantList& valori : *righe) {
                if (!std::exchange(prima, false))
                    tenuta = preparata(sql);
                QSqlQuery& q = *tenuta;
                for (int i = 0; i < valori.size(); ++i)
                    q.bindValue(i, ValorePerMotore(valori[i], Motore()));
                if (!q.exec()) {
                    const QSqlError e = q.lastError();
                    q.finish();
                    lanciaErrore(e, sql);
                }
                totale += qMax(0, q.numRowsAffected());
            }
            tenuta->finish();
        }
        if (puntoAperto)
            eseguiDiretto(QStringLiteral("release savepoint dz_lotto"), {}, Modo::Esegui, nullptr);
    } catch (const EDatabaseError& e) {
        if (savepoint && e.kind() != TTipoErroreDB::Connessione)
            tornaAlSavepoint();
        if (puntoAperto && e.kind() != TTipoErroreDB::Connessione) {
            try {
                eseguiDiretto(QStringLiteral("rollback to savepoint dz_lotto"), {}, Modo::Esegui, nullptr);
                eseguiDiretto(QStringLiteral("release savepoint dz_lotto"), {}, Modo::Esegui, nullptr);
            } catch (const EDatabaseError&) {
            }
        }
        if (e.kind() == TTipoErroreDB::Connessione) {
            m_inTransazione = false;
            if (!m_legami.empty())
                perditaLegata(e);
        }
        throw;
    }
    return totale;
}

int TUniConnection::eseguiLottoSQLite(sqlite3_stmt* st, const std::vector<QVariantList>& righe, const QString& sql)
{
    // The values go straight onto the engine's statement: the driver would copy each
    // one and look its placeholder up by a name made for it, most of a lot's time.
    struct TFine {
        sqlite3_stmt* st;
        ~TFine()
        {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        }
    } fine{st};
    int totale = 0;
    for (const QVariantList& valori : righe) {
        passoSQLite(st, valori, sql);
        totale += sqlite3_changes(sqlite3_db_handle(st));
        sqlite3_reset(st);
    }
    return totale;
}

int TUniConnection::InserisciRighe(const QString& tabella, const QStringList& colonne,
                                   const std::vector<QVariantList>& righe)
{
    return conRegistroModifiche(*this, QStringLiteral("insert into ") + tabella, true,
                                [&] { return inserisciRighe(tabella, colonne, righe); });
}

int TUniConnection::inserisciRighe(const QString& tabella, const QStringList& colonne,
                                   const std::vector<QVariantList>& righe)
{
    if (righe.empty())
        return 0;
    for (const QVariantList& r : righe)
        if (r.size() != colonne.size() || colonne.isEmpty())
            throw EDatabaseError(QStringLiteral("Righe da inserire in %1: %2 valori per %3 colonne")
                                     .arg(tabella)
                                     .arg(r.size())
                                     .arg(colonne.size()),
                                 TTipoErroreDB::Uso);
    const QString destinazione = tabella + QStringLiteral(" (") + colonne.join(QStringLiteral(", ")) + QLatin1Char(')');
    verificaLegame();
    if (Motore() == TMotoreDB::PostgreSQL && LetturaDiretta) {
        PGconn* conn = connessionePostgres();
        if (conn && PQtransactionStatus(conn) != PQTRANS_ACTIVE && !PQisBusy(conn)) {
            const QString sql = analisi(QStringLiteral("copy ") + destinazione + QStringLiteral(" from stdin")).riscrittura.sql;
            traccia(sql, righe.front());
            // COPY is whole by itself; in the caller's transaction its failure undoes
            // only itself
            const bool savepoint = m_inTransazione;
            if (savepoint)
                segnaSavepoint();
            int scritte = 0;
            QSqlError e;
            if (!CopiaPostgres(conn, sql.toUtf8(), righe, scritte, e)) {
                const bool persa = PQstatus(conn) == CONNECTION_BAD;
                if (savepoint && !persa)
                    tornaAlSavepoint();
                if (persa)
                    m_inTransazione = false;
                try {
                    lanciaErrore(e, sql);
                } catch (const EDatabaseError& x) {
                    if (x.kind() == TTipoErroreDB::Connessione && !m_legami.empty())
                        perditaLegata(x);
                    throw;
                }
            }
            return scritte;
        }
    }
    // Many rows a statement, prepared once: within the engines' limit of values a
    // statement, and short of where a longer text costs more than it saves.
    const qsizetype perIstruzione = qBound(qsizetype(1), qsizetype(800) / colonne.size(), qsizetype(200));
    auto istruzione = [&](qsizetype n) {
        QString riga = QStringLiteral("(?");
        for (qsizetype c = 1; c < colonne.size(); ++c)
            riga += QStringLiteral(", ?");
        riga += QLatin1Char(')');
        QString testo = QStringLiteral("insert into ") + destinazione + QStringLiteral(" values ") + riga;
        for (qsizetype i = 1; i < n; ++i)
            testo += QStringLiteral(", ") + riga;
        return testo;
    };
    auto unisci = [&](size_t da, size_t a) {
        QVariantList v;
        v.reserve(qsizetype(a - da) * colonne.size());
        for (size_t i = da; i < a; ++i)
            v += righe[i];
        return v;
    };
    const size_t interi = righe.size() / size_t(perIstruzione) * size_t(perIstruzione);
    std::vector<QVariantList> blocchi, resto;
    for (size_t da = 0; da < interi; da += size_t(perIstruzione))
        blocchi.push_back(unisci(da, da + size_t(perIstruzione)));
    if (interi < righe.size())
        resto.push_back(unisci(interi, righe.size()));
    // PostgreSQL commits each statement outside a transaction
    const bool propria = !m_inTransazione && Motore() == TMotoreDB::PostgreSQL;
    if (propria)
        IniziaTransazione();
    try {
        const int n = eseguiLotti({{istruzione(perIstruzione), &blocchi},
                                   {istruzione(qsizetype(righe.size() - interi)), &resto}},
                                  true);
        if (propria)
            Conferma();
        return n;
    } catch (...) {
        if (propria) {
            try {
                Annulla();
            } catch (...) {
            }
        }
        throw;
    }
}

namespace {

// The one row a write returns.
class TRaccoltaRigaScritta : public TRaccoltaRighe {
public:
    explicit TRaccoltaRigaScritta(QVector<QVariant>& riga) : m_riga(riga) { Campi.resize(riga.size()); }
    bool trovata = false;
    void Ricomincia() override { trovata = false; }
    void Riga(QVector<QVariant>& valori) override
    {
        m_riga.swap(valori);
        trovata = true;
    }
    void Rivedi(const QVector<int>&, const std::function<void(QVector<QVariant>&)>&) override {}

private:
    QVector<QVariant>& m_riga;
};

} // namespace

bool TUniConnection::EseguiRiga(const QString& sql, const QVariantList& parametri, QVector<QVariant>& riga)
{
    TRaccoltaRigaScritta raccolta(riga);
    conRegistroModifiche(*this, sql, true, [&] { return eseguiUno(sql, parametri, Modo::Riga, &raccolta); });
    return raccolta.trovata;
}

bool TUniConnection::InviaRiga(const QString& sql, const QVariantList& parametri)
{
    if (m_rigaInviata || m_inTransazione || m_legataPersa || !m_lettura || !LetturaDiretta
        || Motore() != TMotoreDB::PostgreSQL || !Db().isOpen())
        return false;
    const TAnalisi a = analisi(sql);
    if (a.ddl || !a.creato.isEmpty() || !a.riscrittura.lunghezzeTesto.isEmpty() || !a.tabellaTolta.isEmpty())
        return false;
    PGconn* conn = connessionePostgres();
    if (!m_lettura->Adatta(conn, a.riscrittura.sql, int(parametri.size())))
        return false;
    QVariantList valori;
    valori.reserve(parametri.size());
    for (const QVariant& p : parametri)
        valori << ValorePerMotore(p, Motore());
    traccia(a.riscrittura.sql, parametri);
    QSqlError e;
    if (!m_lettura->Invia(conn, a.riscrittura.sql, valori, e))
        return false;
    m_rigaInviata = true;
    m_sqlInviata = a.riscrittura.sql;
    return true;
}

bool TUniConnection::RiceviRiga(QVector<QVariant>& riga)
{
    if (!m_rigaInviata)
        throw EDatabaseError(QStringLiteral("Nessuna istruzione inviata sulla connessione"), TTipoErroreDB::Uso);
    m_rigaInviata = false;
    bool trovata = false;
    int righe = 0;
    QSqlError e;
    if (!m_lettura->Ricevi(connessionePostgres(), riga, trovata, righe, e))
        lanciaErrore(e, std::exchange(m_sqlInviata, QString()));
    m_sqlInviata.clear();
    return trovata;
}

QVariant TUniConnection::Valore(const QString& sql, const QVariantList& parametri)
{
    const TRisultatoQuery r = Interroga(sql, parametri);
    if (r.Righe.empty() || r.Righe.front().isEmpty())
        return QVariant();
    return r.Righe.front().front();
}

TFieldDefs TUniConnection::ColonneTabella(const QString& tabella)
{
    const QString chiave = tabella.toLower();
    auto it = m_cacheColonne.constFind(chiave);
    if (it != m_cacheColonne.constEnd())
        return *it;
    const TFieldDefs c = m_dialetto->ColonneTabella(*this, tabella);
    if (!c.isEmpty())
        m_cacheColonne.insert(chiave, c);
    return c;
}

QStringList TUniConnection::ChiaveTabella(const QString& tabella)
{
    const QString chiave = tabella.toLower();
    auto it = m_cacheChiavi.constFind(chiave);
    if (it != m_cacheChiavi.constEnd())
        return *it;
    const QStringList k = m_dialetto->ChiaveTabella(*this, tabella);
    m_cacheChiavi.insert(chiave, k);
    return k;
}

void TUniConnection::iniziaTransazione(const QString& sql)
{
    if (m_inTransazione)
        throw EDatabaseError(QStringLiteral("Una transazione è già aperta sulla connessione"), TTipoErroreDB::Uso);
    Esegui(sql);
    m_inTransazione = true;
    m_savepointAperto = false;
}

void TUniConnection::IniziaTransazione()
{
    iniziaTransazione(m_dialetto->SQLInizioTransazione());
}

void TUniConnection::IniziaLetturaCoerente()
{
    iniziaTransazione(m_dialetto->SQLInizioLetturaCoerente());
}

void TUniConnection::Conferma()
{
    if (!m_inTransazione)
        throw EDatabaseError(QStringLiteral("Nessuna transazione aperta sulla connessione"), TTipoErroreDB::Uso);
    verificaLegame();
    traccia(QStringLiteral("commit"), {});
    m_savepointAperto = false;
    try {
        eseguiDiretto(QStringLiteral("commit"), {}, Modo::Esegui, nullptr);
    } catch (const EDatabaseError& e) {
        // PostgreSQL ends a transaction whose commit failed; SQLite may keep it open
        m_inTransazione = Motore() == TMotoreDB::SQLite && transazioneSQLiteAperta();
        if (e.kind() == TTipoErroreDB::Connessione && !m_legami.empty())
            perditaLegata(e);
        throw;
    } catch (...) {
        m_inTransazione = Motore() == TMotoreDB::SQLite && transazioneSQLiteAperta();
        throw;
    }
    m_inTransazione = false;
}

bool TUniConnection::transazioneSQLiteAperta() const
{
    const QVariant h = Db().driver() ? Db().driver()->handle() : QVariant();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return m_inTransazione; // nothing better to go by
    sqlite3* s = *static_cast<sqlite3* const*>(h.constData());
    return s && sqlite3_get_autocommit(s) == 0;
}

void TUniConnection::Annulla()
{
    if (!m_inTransazione)
        return;
    m_inTransazione = false;
    m_savepointAperto = false;
    // what the transaction created or dropped is undone: the catalogue learnt meanwhile
    // and the text types made for it are no longer true
    SvuotaCacheCatalogo();
    m_tipiTestoCreati.clear();
    // SQLite undoes the whole transaction itself on some failures (a full disk)
    if (Motore() == TMotoreDB::SQLite && !transazioneSQLiteAperta())
        return;
    // a bound session already lost has nothing left to undo
    if (m_legataPersa)
        return;
    traccia(QStringLiteral("rollback"), {});
    eseguiDiretto(QStringLiteral("rollback"), {}, Modo::Esegui, nullptr);
}
