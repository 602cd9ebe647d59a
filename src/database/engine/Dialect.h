#pragma once
// The only place that knows how the two engines differ: statement text (temporary
// tables, TOP, column types, a few functions), row ids, errors, catalogue queries.
// Everything above it writes one kind of SQL.

#include "database/engine/DBError.h"
#include "database/engine/FieldDef.h"
#include "database/engine/ListaCampi.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <optional>
#include <QStringList>
#include <QVariant>
#include <memory>

class QSqlError;
class QSqlQuery;
class TUniConnection;

enum class TMotoreDB { SQLite, PostgreSQL };
struct TParametriServer;

// The application name of the program's helper sessions (the lock list's), which the
// connected-users list leaves out.
inline constexpr const char* NOME_SESSIONE_AUSILIARIA = "dz_locks";

// One program session on a database, as the connected-users list shows it.
struct TConnessioneDB {
    QString HostName;
    QString ProgramName;
    QString HostProcess;
    QString LoginName;
};

// The database of the program's own in which a server keeps the restores (PostgreSQL):
// left out of the databases the office works in.
inline constexpr const char* DATABASE_STORICO_RESTORE = "dz_storico_restore";

// One restore the program ran, as a server keeps it (Tipo: its one-letter code).
// The change log of the declarations' tables (TDialect::SQLCreaRegistroModifiche).
inline constexpr const char* TABELLA_MODIFICHE = "dz_modifiche";
// SQLite: the log's generation, which each reading's mark starts anew.
inline constexpr const char* TABELLA_GENERAZIONE_MODIFICHE = "dz_modifiche_generazione";
// Earlier versions' thresholds of the log's pruning (PostgreSQL), put away by the update.
inline constexpr const char* TABELLA_SOGLIE_MODIFICHE = "dz_modifiche_soglie";

struct TRestoreRegistrato {
    QDateTime Data;
    QString Database;
    QString Tipo;
    QString Utente;
    QString Computer;
    QString File;
};

// A column and the default it is to carry (an SQL literal; empty: none).
struct TColonnaDefault {
    TCampoDef Campo;
    QString Default;
};

// A table a compaction leaves as it is, and why (in the operator's words).
struct TTabellaNonCompattata {
    QString Tabella;
    QString Motivo;
};

// How the open database is compacted: the statements (each with the table it compacts,
// empty for the whole database) and what the session may not compact.
struct TPianoCompattazione {
    QList<QPair<QString, QString>> Istruzioni;
    // The program's tables left out, by name.
    QList<TTabellaNonCompattata> Escluse;
    // The server's own tables left out, counted.
    int TabelleSistemaEscluse = 0;
};

class TDialect {
public:
    virtual ~TDialect();

    virtual TMotoreDB Motore() const = 0;
    virtual QString NomeMotore() const = 0; // "SQLite", "PostgreSQL"
    virtual QString NomeDriver() const = 0; // the Qt Sql driver

    // The engine's row id in a select list and as a bound value in a condition.
    virtual QString EspressioneRowId() const = 0;
    virtual QString SegnapostoRowId() const = 0;
    // A condition that holds while the column still has the value read: its bound
    // values are appended to parametri.
    virtual QString CondizioneValoreLetto(const QString& colonna, TFieldType tipo, const QVariant& valore,
                                          QVariantList& parametri) const = 0;

    // A name between double quotes.
    static QString QuotaNome(const QString& nome);
    // What a "#name" / "##name" of the statement text becomes.
    QString NomeTemporanea(const QString& nome) const;

    // The statement as the engine must receive it. Domains lists the text lengths whose
    // column types must exist before the statement runs (PostgreSQL).
    struct TRiscrittura {
        QString sql;
        QSet<int> lunghezzeTesto;
    };
    TRiscrittura Riscrivi(const QString& sql) const;

    // Column types of the statement text of create / alter table.
    virtual QString TipoTesto(int lunghezza, const QString& colonna) const = 0;
    virtual QString TipoMemo() const = 0;
    virtual QString TipoDataOra() const = 0;
    virtual QString TipoBooleano() const = 0;
    virtual QString TipoBinario() const = 0;
    virtual QString FunzioneDataOra() const = 0;

    virtual QString SQLInizioTransazione() const = 0;
    // A transaction whose statements all read one state of the data, while other sessions
    // go on writing (no write lock is taken for it).
    virtual QString SQLInizioLetturaCoerente() const = 0;
    // The change log: every write of a table given to SQLNotaModifiche notes there the key1
    // of each row it touched (old and new), whoever writes (other programs, other logins
    // and imports too), whatever right the writer has on the log; a row without a key1 is
    // not noted, and a table emptied at once (PostgreSQL's truncate) notes every key (a
    // NULL key1). SQLCreaRegistroModifiche makes it when missing (each statement may be run
    // again), after AggiornaRegistroModifiche has put away an earlier layout of it (it gives
    // the tables watched then, to be watched again); SQLTabelleNotate lists, lower case, the
    // tables whose writes are noted.
    virtual QStringList SQLCreaRegistroModifiche() const = 0;
    virtual QStringList AggiornaRegistroModifiche(TUniConnection& c) const = 0;
    virtual QString SQLTabelleNotate() const = 0;
    virtual QStringList SQLNotaModifiche(const QString& tabella) const = 0;
    // What no running or future reading can ask for any more; may be empty.
    virtual QStringList SQLPotaRegistroModifiche() const = 0;
    // The log's own columns (lower case): a log without one of them is made again.
    virtual QStringList ColonneRegistroModifiche() const = 0;
    // Tables of the log's own beside it, which it is not whole without.
    virtual QStringList AltreTabelleRegistroModifiche() const { return {}; }
    // Every key the table holds noted as written (a table about to be dropped or renamed
    // away: its rows go without a write of theirs).
    virtual QStringList SQLNotaOgniChiave(const QString& tabella) const = 0;
    // The tables (lower case) with a key1 column: those whose writes the log can note.
    virtual QString SQLTabelleConChiave() const = 0;
    // Inside a consistent reading: a mark of the log as that reading sees it, with what the
    // log is and what the watched tables given and their triggers are then (its values:
    // ValoriMarcaModifiche). Then the turn's question, one statement that any session of the
    // database may run given the mark (its values: ValoriModificheDopo): the keys noted by
    // transactions that reading does not see, committed by now (column 0, NULL for every
    // key; column 1 = 0), and one row with column 1 = 1 when the log or those tables are no
    // longer what the mark saw (the log made again or emptied, a table made again or renamed,
    // a trigger dropped, disabled or made again; SQLite: any change of the schema), so that
    // what the log says since cannot be trusted.
    virtual QString SQLMarcaModifiche() const = 0;
    virtual QVariantList ValoriMarcaModifiche(const QStringList& tabelle) const = 0;
    virtual QString SQLModificheDopo() const = 0;
    virtual QVariantList ValoriModificheDopo(const QString& marca, const QStringList& tabelle) const = 0;
    // Before the consistent reading whose mark is taken: SQLRegistraLettura keeps what the
    // reading may ask for from any pruning until SQLLiberaLettura (bound to the one value
    // the first gives); outside a transaction, SQLAvanzaModifiche tells the writes from
    // then on from those before. Each may be empty.
    virtual QString SQLRegistraLettura() const = 0;
    virtual QString SQLLiberaLettura() const = 0;
    virtual QString SQLAvanzaModifiche() const = 0;
    // Inside a transaction: keeps every other session from writing the table until it
    // ends (readers go on); empty where the transaction's write lock does it already.
    virtual QString SQLEsclusivaScrittura(const QString& tabella) const = 0;

    virtual TTipoErroreDB ClassificaErrore(const QSqlError& e) const = 0;
    static int CodiceNumerico(const QString& codice);
    // The operator's words for a right the engine refused (TTipoErroreDB::Permesso): who
    // lacks which right on what, and what must be granted, the engine's own text last.
    // testo is the engine's, sql the statement (empty when opening).
    virtual QString MessaggioPermesso(const TUniConnection& c, const QString& testo, const QString& sql) const = 0;
    // A table this session has just made (its name in the catalogue): left so that
    // every login of the office may use it. May raise; the table stays made.
    virtual void AffidaTabellaCreata(TUniConnection&, const QString& /*tabella*/) const {}

    // Field descriptions of an executed query (before its rows are read; nothing
    // else may run on the session meanwhile). Fields the driver cannot tell stay
    // ftUnknown, with OrigineMotore set where the engine tells where they come from.
    virtual TFieldDefs DescriviCampi(QSqlQuery& q) const = 0;
    // The kinds of the fields from their OrigineMotore: of the one asked and of the
    // other columns of its table, by OrigineMotore; missing when they cannot be told.
    virtual QHash<qint64, TFieldDef> TipiDaMotore(TUniConnection&, qint64) const { return {}; }
    // Columns of a table from the catalogue; empty when the table does not exist.
    virtual TFieldDefs ColonneTabella(TUniConnection& c, const QString& tabella) const = 0;
    // The columns of the table's primary key, else of its narrowest unique index on
    // whole columns without a condition; empty when no key tells its rows apart.
    virtual QStringList ChiaveTabella(TUniConnection& c, const QString& tabella) const = 0;
    virtual bool EsisteTabella(TUniConnection& c, const QString& tabella) const = 0;
    virtual QStringList ListaTabelle(TUniConnection& c) const = 0;
    // For each table (its name in lower case), a text that changes whenever that table or
    // one of its columns changes, by any session: what was checked against a table's
    // layout under one value holds while it stays, whatever happens to other tables.
    virtual QHash<QString, QString> ImprontaTabelle(TUniConnection& c) const = 0;

    // Settings of a session right after it opened (time-outs, extensions).
    virtual void PreparaSessione(TUniConnection& c) const = 0;
    virtual void ImpostaLockTimeout(TUniConnection& c, int ms) const = 0;
    // The session's page cache for a long write (TUniConnection::CacheAmpia), or back to
    // what the session had before; nothing where the engine keeps no cache per session.
    virtual void ImpostaCacheAmpia(TUniConnection&, bool) const {}
    // Makes sure the text-column types of the given lengths exist.
    virtual void CreaTipiTesto(TUniConnection& c, const QSet<int>& lunghezze) const;

    virtual QString VersioneServer(TUniConnection& c) const = 0;
    // The server's own description of itself ("PostgreSQL 15.18 on ...").
    virtual QString VersioneCompleta(TUniConnection& c) const = 0;
    virtual QDateTime DataOraServer(TUniConnection& c) const = 0;
    // Empty for the default instance.
    virtual QString NomeIstanza(TUniConnection& c) const = 0;
    // Name and value of the server's properties (product, version, platform, ...).
    virtual QList<QPair<QString, QString>> ProprietaServer(TUniConnection& c) const = 0;
    // The databases of the server, without the engine's own.
    virtual QStringList ListaDatabase(TUniConnection& c) const = 0;
    // When a database was created; invalid where the engine does not record it (PostgreSQL).
    virtual QDateTime DataCreazioneDatabase(TUniConnection&, const QString&) const { return {}; }
    // A table about to be searched by some hundred keys a statement: the engine is given
    // what it needs to look them up in the table's index (PostgreSQL: the statistics of the
    // key column of a table never analysed since it was filled, without which the planner
    // takes such a search for most of the table and reads it whole). Nothing by default.
    virtual void PreparaRicercaPerChiavi(TUniConnection&, const QString&) const {}
    // Text of this database compares ignoring case (SQLite: always; PostgreSQL: citext).
    virtual bool TestoSenzaMaiuscole(TUniConnection& c) const = 0;
    virtual void PreparaTestoSenzaMaiuscole(TUniConnection& c) const = 0;
    // This session as it is written beside what it owns ("##" tables), and whether a
    // session so written still lives (true when it cannot be told).
    virtual QString SessioneCorrente(TUniConnection& c) const = 0;
    virtual bool SessioneViva(TUniConnection& c, const QString& sessione) const = 0;
    // Gives back the space of deleted rows: by default one statement for the whole file.
    virtual TPianoCompattazione PianoCompattazione(TUniConnection&) const
    {
        return {{{QString(), QStringLiteral("vacuum")}}, {}, 0};
    }
    virtual qint64 IdSessione(TUniConnection& c) const = 0;

    // The program's sessions on the connection's database (the program's helper
    // sessions, such as the lock list's, left out), in the order they began.
    virtual QList<TConnessioneDB> ConnessioniDatabase(TUniConnection& c) const = 0;

    // Columns of the table that carry a default value.
    virtual int NumeroDefault(TUniConnection& c, const QString& tabella) const = 0;
    // Gives the listed columns their defaults (Rimuovi: takes every default of them
    // away instead); all or nothing. The list holds every column of the table, in order.
    virtual void ImpostaDefault(TUniConnection& c, const QString& tabella, const QVector<TColonnaDefault>& colonne,
                                bool rimuovi) const = 0;

    // Bytes of the database's data, and of its own log (0: the engine keeps none per
    // database); -1 when the database is not there.
    virtual qint64 DimensioneDati(TUniConnection& c, const QString& database) const = 0;
    virtual qint64 DimensioneLog(TUniConnection& c, const QString& database) const = 0;
    // Gives the log's space back (nothing where the engine keeps none per database).
    virtual void RiduciLog(TUniConnection& c, const QString& database) const = 0;
    // Free bytes where the databases lie; -1 when the engine cannot tell.
    virtual qint64 SpazioLibero(TUniConnection& c) const = 0;

    // The engine's own backup of a whole database into a file (replaced when there),
    // its check, and the database replaced by a backup: the new database is made
    // aside and takes the old one's place only once whole, so a failure leaves the
    // old one as it was. The database must not be the connection's. All raise.
    virtual void BackupNativo(TUniConnection& c, const QString& database, const QString& file) const = 0;
    virtual void VerificaBackupNativo(TUniConnection& c, const QString& file) const = 0;
    virtual void RestoreNativo(TUniConnection& c, const QString& database, const QString& file) const = 0;
    // What a restore stopped midway (the program killed) left of the database: a
    // swap of names finished or undone, copies of no use dropped. The lines say what
    // was done, for the log and the operator; none when nothing was left. Raises.
    virtual QStringList RecuperaRipristinoInterrotto(TUniConnection& c, const QString& database) const = 0;
    // The restores the program ran, kept on the server where every workstation reads
    // them and no restore replaces them, newest first. PostgreSQL: a table of the
    // database named (DATABASE_STORICO_RESTORE), made by the first login that records
    // a restore, superuser or a role that may create databases, and written and read
    // by every login; the reading adds the rows earlier versions kept in the
    // maintenance database. False / none where the engine keeps no such record:
    // SQLite's databases are files of one folder, which keeps its own. Both raise.
    virtual bool RegistraRestore(TUniConnection&, const TRestoreRegistrato&, const QString& /*database*/) const
    {
        return false;
    }
    virtual std::optional<QList<TRestoreRegistrato>> RestoreRegistrati(TUniConnection&, const QString& /*database*/) const
    {
        return std::nullopt;
    }
    // A backup is written to its file's name + ".dztmp" and renamed when whole: the
    // files that name and the engine's companions of it leave behind.
    static QStringList FileProvvisoriBackup(const QString& provvisorio);
    static bool IsFileProvvisorioBackup(const QString& nomeFile);
    // The engine whose native backup the file is, read from its first bytes; none for
    // a file of neither kind (or one that cannot be read).
    static std::optional<TMotoreDB> MotoreDelBackup(const QString& file);
    // A backup's failure as raised: a full disk where the file goes named first.
    static EDatabaseError ErroreBackup(const EDatabaseError& e, const QString& file);

    // The engine's counterpart of one of the server facts the information window
    // lists; empty when the engine has none (the window then shows an empty list).
    enum class TInfoServer {
        Versione, Sessioni, Connessioni, SistemaOperativo, Servizi,
        FileDatabases, Databases, Utenti, DataOra, TipiDati
    };
    virtual QString SQLInfoServer(TInfoServer info) const = 0;

    static std::unique_ptr<TDialect> Crea(TMotoreDB motore);
};
