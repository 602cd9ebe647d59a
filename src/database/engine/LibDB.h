#pragma once
// The one object between the program and its database: the connection (SQLite file
// or PostgreSQL server), every statement, script, query and table, the data sets it
// hands out (registered until ChiudiDataSet), the wait on other sessions' locks, the
// table check, the start-up routines and the statement trace.

#include "database/engine/DataSet.h"
#include "database/engine/Dialect.h"
#include "database/engine/ListaCampi.h"
#include "database/engine/UniConnection.h"
#include "database/engine/UniDataSet.h"
#include "database/engine/VirtualTable.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class IniFile;
class TPresenzaSQLite;
struct TDBParams;

enum TStatoTransazione : int { stNessunaTransazione = 0, stInizioTransazione = 1, stTransazioneCompletata = 2 };
enum TTipoItem : int { tiQuery = 0, tiTabella = 1, tiTabellaVirtuale = 2 };

// One connection to the current database.
struct TUtenteConnesso {
    QString HostName;
    QString ProgramName;
    QString HostProcess;
    QString LoginName;
};
using TListaUtentiConnessi = QVector<TUtenteConnesso>;

enum TGrowthType : int { gtInMB = 0, gtInPerc = 1 };

// A statement with its bound values ("?" in the text, values in order).
struct TIstruzioneSQL {
    TIstruzioneSQL() = default;
    TIstruzioneSQL(const QString& testo) : Testo(testo) {}
    TIstruzioneSQL(const char* testo) : Testo(QString::fromUtf8(testo)) {}
    TIstruzioneSQL(const QString& testo, const QVariantList& parametri) : Testo(testo), Parametri(parametri) {}
    QString Testo;
    QVariantList Parametri;
    // The text with its values, for reports and the trace.
    QString Descrizione() const;
};

// One registered data set.
class TElemento {
public:
    TDataSet* DataSet = nullptr;
    TTipoItem Tipo = tiQuery;
    bool LockAbilitato = false; // a table lock was taken for it and is released when it closes
    QString NomeLock;           // the table locked
};

// The statement trace: when on, every statement sent to any engine is written to
// its file (one block per statement, with the time) and handed to Destinazione.
class TDBMonitor {
public:
    TDBMonitor();
    ~TDBMonitor();
    bool Abilita() const { return m_abilita; }
    void SetAbilita(bool v);
    QString NomeFile; // empty: no file
    std::function<void(const QString&)> Destinazione;
    void Registra(const QString& testo);

private:
    bool m_abilita = false;
};

extern TDBMonitor* DBMonitor;
bool InitDBMonitor();
void FreeDBMonitor();
void AbilitaDBMonitor(bool abilita);

// What a compaction did: the tables compacted and those left as they were, each with
// its reason ("tabella: motivo"), the server's own ones counted.
struct TEsitoCompattazione {
    int Compattate = 0;
    QStringList NonCompattate;
    int TabelleSistemaEscluse = 0;
};

class TUniDB {
public:
    TUniDB();
    ~TUniDB();
    TUniDB(const TUniDB&) = delete;
    TUniDB& operator=(const TUniDB&) = delete;

    // Properties.
    QString NomeProvider() const { return m_nomeProvider; } // "SQLite" or "PostgreSQL" once connected
    std::shared_ptr<TUniConnection> Connessione() const { return m_connessione; }
    bool Connesso() const { return m_connesso; }
    QString Server() const { return m_server; }
    QString Utente() const { return m_utente; }
    QString Password() const { return m_password; }
    QString Authentication() const { return m_authentication; }
    qint64 SPID() const { return m_spid; }
    QString Database() const; // the current database; empty with none
    TStatoTransazione StatoTransazione() const { return m_statoTransazione; }
    void SetStatoTransazione(TStatoTransazione s) { m_statoTransazione = s; }
    bool SQLDebug() const { return m_sqlDebug; }
    void SetSQLDebug(bool v) { m_sqlDebug = v; }
    TMotoreDB Motore() const { return m_parametri.Motore; }
    const TParametriServer& ParametriServer() const { return m_parametri; }
    // How long a statement waits for another session's lock before the wait window.
    int LockTimeoutMs() const { return m_lockTimeoutMs; }
    void SetLockTimeoutMs(int ms);

    // Connection.
    bool ConnettiServer(const QString& AServer, const QString& AUtente, const QString& APassword,
                        const QString& AAuthentication);
    void DisconnettiServer();
    bool ConnettiDatabase(const QString& NomeDatabase);
    bool DisconnettiDatabase();
    // Databases of the server (SQLite: files of the data folder).
    bool EsisteDatabase(const QString& NomeDatabase);
    bool CreaDatabase(const QString& NomeDatabase);
    bool EliminaDatabase(const QString& NomeDatabase);

    // Asked when the server cannot be reached during an operation: true to reconnect and retry.
    bool ConnectionLost(const QString& componente, const QString& causa);
    // The engine refused this object's login (SQLite: the system user) a right since it
    // connected to the server: a database it may not open or make, a statement.
    bool PermessoNegato() const { return m_permessoNegato; }

    // Statements. The lock list names tables locked for the statement's duration.
    bool EseguiSQL(const TIstruzioneSQL& SQL, const QStringList& NomeTabelleLock, int& RowsAffected,
                   const QString& InfoLock, const QString& NomeFunzione, bool ViewError);
    bool EseguiSQL(const TIstruzioneSQL& SQL, int& RowsAffected, const QString& NomeFunzione, bool ViewError);
    bool EseguiSQL(const TIstruzioneSQL& SQL, const QStringList& NomeTabelleLock, const QString& InfoLock,
                   const QString& NomeFunzione, bool ViewError);
    bool EseguiSQL(const TIstruzioneSQL& SQL, const QString& NomeFunzione, bool ViewError);
    bool EseguiScript(const QString& Script, int& RowsAffected, bool Preconnetti, const QString& NomeFunzione);
    bool EseguiScript(const QString& Script, bool Preconnetti, const QString& NomeFunzione);
    TUniQuery* EseguiQuery(const TIstruzioneSQL& SQL, bool AbilitaLock, const QString& InfoLock, bool ViewError);
    TUniTable* ApriTabella(const QString& NomeTabella, const QString& InfoLock, bool Apri, bool AbortLockOp,
                           bool AbilitaLock, bool CheckExists);
    void ChiudiDataSet(TUniQuery*& query);
    void ChiudiDataSet(TUniTable*& tabella);
    void ChiudiDataSet(TVirtualTable*& tabella);
    // Appends every row of a data set to a table (columns matched by name), all or none.
    bool LoadFromDataSet(const QString& NomeTabellaDest, TDataSet* DataSet);

    // Transactions of the connection (the procedural layer keeps the state).
    bool InTransazione() const;
    void IniziaTransazione(); // raises; waits out another session's write lock
    void ConfermaTransazione();
    void AnnullaTransazione();

    // Tables and data sets.
    bool EsisteTabella(const QString& NomeTabella, bool ShowError);
    static bool IsTabellaTempLocale(const QString& NomeTabella);
    static bool IsTabellaTempGlobale(const QString& NomeTabella);
    static bool IsTabellaTemporanea(const QString& NomeTabella);
    static QString GetNomeTabellaFromQuery(const QString& SQL);
    static QString GetNomeTabellaFromDataSet(const TDataSet* DataSet);
    static QString GetSQLFromDataSet(const TDataSet* DataSet);
    qint64 GetSPID();
    QString VersioneClient() const;
    QString VersioneServer();

    // Column lists and column types.
    static TTipoCampo ParadoxToTipoCampo(const QString& TipoCampo);
    static void AggiungiCampoListaCampi(TListaCampiDef& ListaCampi, const QString& Nome, TTipoCampo Tipo, int Size);
    static TListaCampiDef CreaListaCampi(const QVector<TCampoDef>& CampiDef);
    // From a ".res" definition held in memory (its first section is "globale").
    TListaCampiDef GetListaCampiTabella(const IniFile* FileRes);
    // From the loaded definition of a table id.
    TListaCampiDef GetListaCampiTabella(int IdRes);
    TListaCampiDef GetListaCampiTabella(TDataSet* DataSet);
    TListaCampiDef GetListaCampiTabella(const QString& NomeTabella);
    // "(" CR LF + one line per column + ")": the column part of a create table, in the
    // connected engine's words (the server-neutral words without a connection).
    QString ListaCampiToSQL(const TListaCampiDef& ListaCampi);
    // New rows of in-memory tables: decimals 0, texts empty, the rest NULL; every
    // field writable; the table's progress callback told every 50 rows.
    static void HandleOnNewRecord(TDataSet& DataSet);

    // Databases, tables and the server.
    bool FilterSQL(TDataSet* DataSet, const QString& Filter);
    // Drops every table of the current database (only when it is the one named).
    bool SvuotaDatabase(const QString& NomeDatabase);
    // The system's collation is case-insensitive text: checked and made so per engine.
    bool CheckDatabaseCollate(const QString& NomeDatabase, const QString& Collate);
    bool ChangeDatabaseCollate(const QString& NomeDatabase, const QString& Collate);
    bool ModificaLinguaDatabase();
    // nullopt when not connected or on failure (reported).
    std::optional<QStringList> GetListaDatabase();
    // Invalid when not connected or not recorded by the engine.
    QDateTime DataCreazioneDatabase(const QString& NomeDatabase);
    std::optional<QStringList> GetListaTabelle(const QString& NomeDatabase, bool Sorted);
    // When the current database's tables were made and last changed in structure, by
    // lower-case name: what the program's statements recorded; empty without it.
    QHash<QString, TDateTabella> GetDateTabelle();
    bool RinominaTabella(const QString& NomeTabellaOld, const QString& NomeTabellaNew);
    int GetNumeroCampi(TDataSet* DataSet);
    int GetNumeroCampi(const QString& NomeTabella);
    QDateTime GetDataOraServer();
    QString GetNomeIstanza();
    std::optional<QStringList> GetServerProperty();
    QString GetSQLVersion();
    // Compacts what the session may; Esito (when given) names what was left out and why.
    bool CompattaDatabase(TEsitoCompattazione* Esito = nullptr);

    // Connections, column defaults and database files. Every one answers false, 0 or
    // an empty result when not connected, and reports its own failures.
    //
    // Connections to the current database of the program's instances, this one
    // included; ExeName (its file-name part, ignoring case) keeps only that program's.
    int GetNumeroUtentiConnessi(const QString& ExeName);
    TListaUtentiConnessi GetListaUtentiConnessi();
    // Columns of the table that carry a default.
    bool GetNumeroVincoliTabella(const QString& NomeTabella, int& NumeroVincoli);
    bool EliminaVincoliTabella(const QString& NomeTabella);
    // Texts and memos get '', numbers 0, dates nothing; another column type: a message, false.
    bool CreaVincoliTabella(const QString& NomeTabella);
    // Free megabytes where the databases lie (the drive letter means nothing here);
    // -1 when the engine cannot see its disks.
    bool GetDiskFree(const QString& Drive, int& Valore);
    // The data file is named as the database, the log as the database + "_log";
    // megabytes; 0 for another name. The engines set no maximum: unlimited reads negative.
    double GetSizeDatabaseFile(const QString& NomeDatabase, const QString& NomeFile);
    // Bytes the database takes on disk, its own log included, once the log was written
    // back into the database where the engine allows (what was written lies in the
    // log until then); -1 when it cannot be told.
    qint64 GetDimensioneDatabase(const QString& NomeDatabase);
    double GetMaxSizeDatabaseFile(const QString& NomeDatabase, const QString& NomeFile);
    // The engines grow their files by themselves: no fixed growth (in MB, 0), and a
    // change of it changes nothing.
    bool GetGrowthDatabaseFile(const QString& NomeDatabase, const QString& NomeFile, TGrowthType& GrowthType,
                               int& Valore);
    bool ChangeGrowthDatabaseFile(const QString& NomeDatabase, const QString& NomeFile, int Valore,
                                  TGrowthType GrowthType);
    // A log larger than 120 MB is given back to the system.
    void ImpostaPropietaFileDatabase(const QString& NomeDatabase);
    void ImpostaPropietaFileDatabaseTempDB();

    // Native backups: a file written by the engine (SQLite: a compacted copy of the
    // database file; PostgreSQL: a pg_dump archive), read back by RestoreDatabase.
    // The folder of the backups ("/" at the end); made when missing. Each engine has
    // its own: a backup of one engine is of no use to the other.
    QString GetDirectoryBackup();
    // The instance's part of a backup's name: the server's instance with what a file
    // name cannot hold replaced, "pg" in front on PostgreSQL, so that the two engines'
    // backups of a database never take each other's name in a shared folder.
    QString GetIstanzaBackup();
    bool EsisteFileBackup(const QString& NomeFile);
    // Deletes the ".bak" files of the folder last written before DataStart ("yyyy/mm/dd").
    bool DeleteFileBackup(const QString& PathBackup, const QString& DataStart);
    bool BackupDatabase(const QString& NomeDatabase, const QString& BackupFile, const QString& Nome,
                        const QString& Descrizione, bool Verifica);
    // The database replaced by the backup, whole or not at all; the connection goes
    // back into the database it was in.
    bool RestoreDatabase(const QString& NomeDatabase, const QString& BackupFile);
    // At start-up, before the database is looked for: what a restore or a backup
    // killed midway left is finished or undone (a database left under another name
    // takes its own back), and the operator told what was done. Temporary backup
    // files still being written (changed in the last minutes) are another
    // workstation's and stay.
    void RecuperaOperazioniInterrotte(const QString& NomeDatabase);

    // The procedural transaction brackets (InizioTransazione ...): how deep they are
    // nested, which levels were consolidated, whether an inner one failed.
    struct TLivelliTransazione {
        int Profondita = 0;
        std::vector<bool> Consolidato;
        bool DaAnnullare = false;
    };
    TLivelliTransazione& LivelliTransazione() { return m_livelli; }

    // The registered data sets.
    const std::vector<TElemento>& ListaElementi() const { return m_elementi; }
    void AggiungiElemento(TDataSet* DataSet, bool LockAbilitato, const QString& NomeLock = QString());
    TElemento* TrovaElemento(const TDataSet* DataSet);
    int IndiceElemento(const TDataSet* DataSet) const;
    void RimuoviElemento(const TDataSet* DataSet);
    void SvuotaListaItem();

private:
    std::shared_ptr<TUniConnection> nuovaConnessione(const QString& database);
    void tracciaIstruzione(const QString& testo);
    template <class T> void chiudiElemento(T*& dataSet, const QString& routine, const QStringList& righe);

    QString m_nomeProvider;
    TParametriServer m_parametri;
    std::shared_ptr<TUniConnection> m_connessione;
    TStatoTransazione m_statoTransazione = stNessunaTransazione;
    QString m_server;
    QString m_utente;
    QString m_password;
    QString m_authentication;
    qint64 m_spid = 0;
    bool m_connesso = false;
    bool m_permessoNegato = false;
    bool m_sqlDebug = false;
    int m_lockTimeoutMs = 1000;
    std::vector<TElemento> m_elementi;
    TLivelliTransazione m_livelli;
    std::unique_ptr<TPresenzaSQLite> m_presenza; // SQLite: this program listed as connected
};

// The one database object of the process (nullptr before CreaConnessioneSQLServer).
extern TUniDB* UniDB;
// Frees UniDB and DBMonitor (tests).
void ResetUniDB();

// Opens a query or table, executes a command or script; a lock time-out of another
// session is waited out in the wait window. Raises everything else.
void ReExecuteDataSetOnError(TDBComponent* componente);

// The authentication text of the login settings' code (1: "auServer", else "auWindows").
QString TestoAuthentication(int codice);

bool VerificaConnessioneSQLServer(const TDBParams& DBParams);
// The instance's part of a backup's name (TUniDB::GetIstanzaBackup).
QString IstanzaNelNomeBackup(TMotoreDB Motore, const QString& Istanza);
TUniDB* CreaConnessioneSQLServer(const TDBParams& DBParams);
bool VerificaVersioneSQLServer();
void ChiudiConnessioneSQLServer(TUniDB*& DB);

// The version rules behind VerificaVersioneSQLServer (shows its messages).
struct TVersioniDB {
    TMotoreDB Motore = TMotoreDB::SQLite;
    QString Client; // the client library
    QString Server; // the server
};
bool VerificaVersioniDB(const TVersioniDB& v);
