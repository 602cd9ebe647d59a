#pragma once
// One session with one database of one engine: runs statements with bound values,
// fetches every row of a query, keeps the transaction and the engine's row ids.
// The database object (LibDB.h) owns one; data sets keep it alive while they live.

#include "database/engine/DBError.h"
#include "database/engine/Dialect.h"
#include "database/engine/FieldDef.h"
#include "database/engine/UsiPreparata.h"
#include "database/engine/ValoriRiga.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

// Where the databases are: the server text of the login settings read as
//   ""                  SQLite, one file per database in the default data folder
//   "sqlite:<folder>"   SQLite in that folder (a folder starting with "/" works too)
//   "host", "host:port", "pg:host:port", "postgresql://host:port"   PostgreSQL
struct TParametriServer {
    TMotoreDB Motore = TMotoreDB::SQLite;
    QString Cartella;       // SQLite: folder of the database files, ending with "/"
    QString Host;           // PostgreSQL
    int Porta = 5432;
    QString Utente;
    QString Password;
    QString Descrizione() const; // how the server is shown: the folder or host:port
};

// The default folder of the SQLite databases (the application's "Dati" folder).
QString CartellaDatabaseSQLitePredefinita();

// Reads a server text; false (with the reason in Italian) when it cannot be used.
bool InterpretaServer(const QString& server, const QString& utente, const QString& password,
                      const QString& autenticazione, TParametriServer& out, QString* errore = nullptr);

// The name of a database as the engine keeps it (lower case, no blanks at the ends).
QString NormalizzaNomeDatabase(const QString& nome);

struct TRisultatoQuery {
    TFieldDefs Campi;
    std::vector<QVector<QVariant>> Righe;
};

// Where the rows of a query go as they are read, one at a time (the data sets keep
// them their own way, without a second copy of the whole result).
class TRaccoltaRighe {
public:
    virtual ~TRaccoltaRighe();
    // The columns: set before the first row; the kinds the driver could not tell are
    // completed after the last one, and Rivedi then goes over the rows again.
    TFieldDefs Campi;
    // By column, set by a reader that knows it: every value of a column of unknown kind
    // was kept as a text. Such a column found to be a text needs no second pass.
    QVector<bool> SoloTesto;
    // Drops what was collected (the statement runs again).
    virtual void Ricomincia() = 0;
    // One row, each value as the data sets keep it for its field (as the engine gave
    // it for a field of unknown kind). The values may be taken away.
    virtual void Riga(QVector<QVariant>& valori) = 0;
    // Every row again, in order: f receives the values of the given columns and may
    // change them.
    virtual void Rivedi(const QVector<int>& colonne, const std::function<void(QVector<QVariant>&)>& f) = 0;

    // Rows built straight from the engine's cells, without variants. A reader asks
    // RowIdInTesta once Campi is set: true when the first column is the rows' row id
    // rather than a field, and then starts each row with Inizia(columns - 1, true).
    // It puts each cell with the builder's call for the field's kind (Variante of
    // ValoreDaMotore's value for the kinds without one) and hands the row, not yet
    // finished, to RigaCompatta, which finishes and keeps it. By default the row goes
    // to Riga as variants, the row id first when it leads the row.
    virtual bool RowIdInTesta() const { return false; }
    virtual void RigaCompatta(TCostruttoreRiga& riga);
};

// What a statement of schema does to a table, for the dates of the tables.
struct TTabellaDDL {
    enum Tipo { Nessuna, Creata, Modificata, Rinominata, Eliminata };
    Tipo Azione = Nessuna;
    QString Tabella;   // lower case
    QString NuovoNome; // Rinominata
    bool SeManca = false; // "create table if not exists"
};
// Tables only: temporary tables and anything else give Nessuna.
TTabellaDDL AnalizzaDDLTabella(const QString& sql);

// When a table was made and its structure last changed (an index made or dropped, a
// column added, a rename), as 14-digit stamps; empty when not known.
struct TDateTabella {
    QString Creata;
    QString Modificata;
};

class TLetturaPostgres;
struct pg_conn;
struct sqlite3;
struct sqlite3_stmt;

// How long a workstation waits for another one creating a shared object.
inline constexpr int ATTESA_CREAZIONE_MS = 300000;
// The advisory lock's two keys for the creation of an object ("database x", a table...).
QVariantList ChiaveBloccoCreazione(const QString& oggetto);

class TUniConnection {
public:
    // database empty: no database of ours (SQLite: a private in-memory one; PostgreSQL:
    // the maintenance database "postgres").
    TUniConnection(const TParametriServer& server, const QString& database);
    ~TUniConnection();
    TUniConnection(const TUniConnection&) = delete;
    TUniConnection& operator=(const TUniConnection&) = delete;

    void Apri(bool creaSeManca = false); // raises EDatabaseError; SQLite may create the file
    void Chiudi();
    bool Aperta() const;

    const TDialect& Dialetto() const { return *m_dialetto; }
    TMotoreDB Motore() const { return m_dialetto->Motore(); }
    const TParametriServer& Server() const { return m_server; }
    const QString& Database() const { return m_database; }
    QString FileDatabase() const; // SQLite: the file of the database
    QSqlDatabase Db() const;

    // One statement; the number of rows it touched. Raises EDatabaseError.
    int Esegui(const QString& sql, const QVariantList& parametri = {});
    // A statement that returns rows (also INSERT ... RETURNING); every row is read.
    TRisultatoQuery Interroga(const QString& sql, const QVariantList& parametri = {});
    // The same, each row handed over as it is read (front to back, nothing kept by the driver).
    void Interroga(const QString& sql, const QVariantList& parametri, TRaccoltaRighe& out);
    // One statement run once per set of values, prepared once (bulk loads); the rows
    // touched in all. Inside a transaction a failure undoes the whole lot and the
    // transaction goes on.
    int EseguiLotto(const QString& sql, const std::vector<QVariantList>& righe);
    // Rows into a table (bulk loads): the table and its columns as statement text
    // names them, one value per column in each row. All the rows or none, inside a
    // transaction or not (a transaction goes on after a failure); the rows written.
    // PostgreSQL takes them through COPY, SQLite through statements of many rows.
    int InserisciRighe(const QString& tabella, const QStringList& colonne, const std::vector<QVariantList>& righe);
    // A statement that writes rows and returns the columns it names (INSERT / UPDATE
    // ... RETURNING): the first row returned into riga, sized by the caller to those
    // columns, the values as the engine gives them; false when it returned none.
    bool EseguiRiga(const QString& sql, const QVariantList& parametri, QVector<QVariant>& riga);
    // EseguiRiga in two steps, the caller working meanwhile (a PostgreSQL session outside
    // any transaction, the statement one that needs nothing but itself): InviaRiga sends
    // it, false when it cannot be sent so (nothing sent, nothing raised); RiceviRiga waits
    // for its answer and gives it as EseguiRiga would, raising as it does. Nothing else
    // may run on the connection between the two.
    bool InviaRiga(const QString& sql, const QVariantList& parametri);
    bool RiceviRiga(QVector<QVariant>& riga);
    bool RigaInviata() const { return m_rigaInviata; }
    // The first column of the first row; an invalid variant when there is none.
    QVariant Valore(const QString& sql, const QVariantList& parametri = {});

    void IniziaTransazione();
    // A transaction in which every read sees one state of the data, other sessions writing
    // on (TDialect::SQLInizioLetturaCoerente); Conferma or Annulla end it.
    void IniziaLetturaCoerente();
    void Conferma();
    void Annulla();
    bool InTransazione() const { return m_inTransazione; }

    int LockTimeoutMs() const { return m_lockTimeoutMs; }
    void SetLockTimeoutMs(int ms);

    // A long write (an import) has the session keep many more of the file's pages in
    // its cache while at least one asks for it (TCacheAmpia); a reconnection keeps it.
    // Every other work has the engine's own cache. SQLite only.
    void CacheAmpia(bool attiva);
    bool CacheAmpiaAttiva() const { return m_cacheAmpia > 0; }

    // Runs crea holding the lock on an object's creation (PostgreSQL: a session's
    // advisory lock), so that workstations making the same object together wait for
    // the first one and find it made. Another's creation may outlast the lock
    // time-out on a busy server: the wait goes on, up to ATTESA_CREAZIONE_MS.
    void ConBloccoCreazione(const QString& oggetto, const std::function<void()>& crea);

    // "##" tables whose owner session is gone (a program that crashed) are dropped.
    void SpazzaTabelleGlobali();
    // The dates of the tables made or changed by the program's statements, by lower-case name.
    QHash<QString, TDateTabella> DateTabelle();

    // Columns of a table from the catalogue (cached until the next schema change).
    TFieldDefs ColonneTabella(const QString& tabella);
    // The columns that tell the table's rows apart (its primary key or a unique
    // index; cached the same way); empty when there are none.
    QStringList ChiaveTabella(const QString& tabella);
    void SvuotaCacheCatalogo()
    {
        m_cacheColonne.clear();
        m_cacheChiavi.clear();
        m_cacheTipi.clear();
        ++m_generazioneCatalogo;
    }
    // Changes each time the catalogue read is forgotten: what was worked out from it is stale.
    quint64 GenerazioneCatalogo() const { return m_generazioneCatalogo; }

    // Every statement text as sent, with its values (the trace monitor).
    std::function<void(const QString&)> Traccia;
    // Asked before a trace line is made: false spares formatting the values nobody
    // reads. Unset: every line goes to Traccia.
    std::function<bool()> TracciaAttiva;
    // Asked when the server cannot be reached during an operation: true reconnects
    // and repeats it (outside a transaction), false lets the error through.
    std::function<bool(const QString& componente, const QString& causa)> SuConnessionePersa;
    // Told when the engine refuses this session a right, before the error is raised.
    std::function<void()> SuPermessoNegato;

    // Work that lives in this very session (a session table it fills) binds it while it
    // lasts (TLegameSessione): a lost connection is not opened again under it, which would
    // leave the work going on in a session without its tables. The loss is told once,
    // through Persa of the innermost binding, and then that statement and every later one
    // end as a silent abort (ESessionePersa) until the last binding is let go; a statement after
    // that meets the lost connection as any does.
    void LegaSessione(std::function<void(const EDatabaseError&)> Persa);
    void SlegaSessione();
    // The bound session was lost (and told).
    bool SessioneLegataPersa() const { return m_legataPersa; }
    // Opened and not closed since (Chiudi): a session lost meanwhile, even one that could
    // not be opened again yet, is tried again by the next statement, which asks to
    // reconnect; only a connection closed on purpose refuses statements.
    bool InUso() const { return m_inUso; }

    // Values as the engine must receive them, and back as the data sets keep them.
    static QVariant ValorePerMotore(const QVariant& v, TMotoreDB motore);
    static QVariant ValoreDaMotore(const QVariant& v, const TFieldDef& campo);

    // Statements prepared and kept on this session (tests and benchmarks).
    int IstruzioniPreparate() const;

    // PostgreSQL: rows read straight from libpq; false reads them through the Qt
    // driver (tests and benchmarks compare the two).
    bool LetturaDiretta = true;

private:
    enum class Modo { Esegui, Interroga, Riga };
    // What a statement text becomes for the engine, worked out once per text.
    struct TAnalisi {
        TDialect::TRiscrittura riscrittura;
        QString creato; // the shared object a "create ... if not exists" makes
        QString tabellaCreata; // the table a "create table" makes, but a temporary one
        QString tabellaFatta;  // the same, or the name a table is renamed to
        QString tabellaTolta;  // the table a "drop table" drops or a rename takes away
        bool ddl = false;
    };
    const TAnalisi& analisi(const QString& sql);
    // The statement prepared once on this session, found by its final text.
    std::shared_ptr<QSqlQuery> preparata(const QString& sql);
    void dimenticaPreparate();
    // The session's libpq connection (PostgreSQL, open); nullptr otherwise.
    pg_conn* connessionePostgres() const;
    void verificaSchemaSQLite();
    // Whether the statement's columns follow a table's layout ("*"), worked out once per text.
    bool dalLayout(const QString& sql);
    // The columns of a statement that ran (SQLite), described once per text.
    const TFieldDefs& descrizioneSQLite(const QString& sql, sqlite3_stmt* st, QSqlQuery& q);
    void iniziaTransazione(const QString& sql);
    // Inside a transaction on PostgreSQL: the point a failed statement goes back to.
    void segnaSavepoint();
    // SQLite: whether the engine still holds a transaction open.
    bool transazioneSQLiteAperta() const;
    void tornaAlSavepoint();
    int eseguiUno(const QString& sql, const QVariantList& parametri, Modo modo, TRaccoltaRighe* out);
    int eseguiDiretto(const QString& sql, const QVariantList& parametri, Modo modo, TRaccoltaRighe* out);
    // Each statement run once per set of values, all under one point of undo inside a
    // transaction; intero: outside one too (SQLite).
    int eseguiLotti(const std::vector<std::pair<QString, const std::vector<QVariantList>*>>& parti, bool intero);
    // The values bound on SQLite's own statement as the driver binds them, and the
    // statement stepped once: SQLITE_ROW or SQLITE_DONE, any other end raised.
    int passoSQLite(sqlite3_stmt* st, const QVariantList& parametri, const QString& sql);
    // One lot's sets of values on SQLite's own statement: the rows touched.
    int eseguiLottoSQLite(sqlite3_stmt* st, const std::vector<QVariantList>& righe, const QString& sql);
    int inserisciRighe(const QString& tabella, const QStringList& colonne, const std::vector<QVariantList>& righe);
    // The rows of a statement the driver has run, stepped here (SQLite).
    void leggiSQLite(sqlite3_stmt* st, TRaccoltaRighe& out);
    // A query run on SQLite's own statement, kept per text when it has values to
    // bind: false when the text is not one statement the engine can prepare alone
    // (the driver then runs it and says why).
    bool interrogaSQLite(const QString& sql, const QVariantList& parametri, TRaccoltaRighe& out, int& toccate);
    // A statement that writes, stepped to its end; raises what the engine refused.
    void finisciSQLite(sqlite3_stmt* st);
    [[noreturn]] void lanciaErroreSQLite(sqlite3_stmt* st, int rc);
    // A "create ... if not exists" of an object the workstations share (PostgreSQL).
    int creaSeManca(const QString& sql, const QVariantList& parametri, Modo modo, TRaccoltaRighe* out,
                    const QString& oggetto);
    // The kinds of the columns the driver could not tell, and their values made fit.
    void completaCampi(TRaccoltaRighe& out);
    [[noreturn]] void lanciaErrore(const QSqlError& e, const QString& sql);
    // The connection known gone, whatever the failed statement's error said.
    bool connessioneCaduta() const;
    void riconnetti();
    // Under a binding: a statement after the loss runs no more.
    void verificaLegame() const;
    // A lost connection met under a binding: told once, a silent abort from then on.
    [[noreturn]] void perditaLegata(const EDatabaseError& e);
    void traccia(const QString& sql, const QVariantList& parametri);
    // A table just made, left usable by every login of the office (TDialect::AffidaTabellaCreata).
    void affidaTabella(const QString& tabella);
    void registraTabellaGlobale(const QString& sql);
    void registraDateTabella(const QString& sql);

    std::unique_ptr<TDialect> m_dialetto;
    TParametriServer m_server;
    QString m_database;
    QString m_nomeConnessione;
    bool m_inTransazione = false;
    int m_lockTimeoutMs = 1000;
    int m_cacheAmpia = 0;
    QSet<int> m_tipiTestoCreati;
    bool m_registroGlobaliPronto = false;
    bool m_registroDatePronto = false;
    QHash<QString, TFieldDefs> m_cacheColonne;
    QHash<QString, QStringList> m_cacheChiavi;
    QHash<qint64, TFieldDef> m_cacheTipi; // by OrigineMotore
    quint64 m_generazioneCatalogo = 0;
    QHash<QString, TAnalisi> m_analisi;
    struct TDescrizione {
        QByteArray impronta; // what the engine said of the columns
        TFieldDefs campi;
    };
    QHash<QString, TDescrizione> m_descrizioni;
    QHash<QString, bool> m_dalLayout;
    struct TTenuta {
        std::shared_ptr<QSqlQuery> query;
        TUsiPreparata usi;
    };
    QHash<QString, TTenuta> m_preparate;
    bool m_savepointAperto = false;
    std::shared_ptr<QSqlQuery> m_versioneSchemaQuery;
    // SQLite: the session's handle while open, and the queries kept on it, with
    // their columns as described after the engine last prepared them
    struct TIstruzioneSQLite;
    sqlite3* m_sqlite = nullptr;
    QHash<QString, std::shared_ptr<TIstruzioneSQLite>> m_istruzioniSQLite;
    std::unique_ptr<TLetturaPostgres> m_lettura;
    bool m_rigaInviata = false;
    QString m_sqlInviata;
    qint64 m_versioneSchema = -1;
    std::vector<std::function<void(const EDatabaseError&)>> m_legami;
    bool m_legataPersa = false;
    bool m_inUso = false;
};

// A statement of work whose bound session was lost (told already): silent as any abort,
// and let through by the layer's calls that otherwise answer a failure with false.
class ESessionePersa : public EAbort {
public:
    QString className() const override { return QStringLiteral("ESessionePersa"); }
};

// A binding of the connection's session for as long as the object lives
// (TUniConnection::LegaSessione).
class TLegameSessione {
public:
    TLegameSessione(std::shared_ptr<TUniConnection> connessione, std::function<void(const EDatabaseError&)> Persa);
    ~TLegameSessione();
    TLegameSessione(const TLegameSessione&) = delete;
    TLegameSessione& operator=(const TLegameSessione&) = delete;

private:
    std::shared_ptr<TUniConnection> m_connessione;
};

// The session's large page cache for as long as it lives (TUniConnection::CacheAmpia).
// A setting that cannot be made leaves the work as it is, only slower.
class TCacheAmpia {
public:
    explicit TCacheAmpia(std::shared_ptr<TUniConnection> connessione);
    ~TCacheAmpia();
    TCacheAmpia(const TCacheAmpia&) = delete;
    TCacheAmpia& operator=(const TCacheAmpia&) = delete;

private:
    std::shared_ptr<TUniConnection> m_connessione;
};
