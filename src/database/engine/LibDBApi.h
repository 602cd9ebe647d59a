#pragma once
// The procedural database interface nearly all code calls: statements, queries and
// tables on the one database object UniDB, the SQL builders, the transaction
// brackets and the forwarders to the object.
//
// Statement text: a constant statement written in the code as a literal (const char*)
// may still write its constant texts between double quotes: PreparaSQL doubles
// apostrophes and turns double quotes into apostrophes before it runs. Text built at
// run time (a QString) runs as it stands, so that nothing joined into it can turn into
// a string's end, and a name the dialect quoted stays a name. Values never enter the
// text: the builders return text with "?" and the values to bind (TIstruzioneSQL),
// and neither the text nor the values of those are rewritten.

#include "database/engine/LibDB.h"

#include <QDateTime>
#include <QStringList>
#include <optional>

// ---- executors and tables

bool EseguiSQL(const QString& SQL, const QStringList& NomeTabelleLock = {}, const QString& InfoLock = {},
               bool ViewError = true);
bool EseguiSQL(const char* SQL, const QStringList& NomeTabelleLock = {}, const QString& InfoLock = {},
               bool ViewError = true);
bool EseguiSQL(const TIstruzioneSQL& SQL, const QStringList& NomeTabelleLock = {}, const QString& InfoLock = {},
               bool ViewError = true);
TUniQuery* EseguiQuery(const QString& SQL, bool AbilitaLock = false, const QString& InfoLock = {}, bool ViewError = true);
TUniQuery* EseguiQuery(const char* SQL, bool AbilitaLock = false, const QString& InfoLock = {}, bool ViewError = true);
TUniQuery* EseguiQuery(const TIstruzioneSQL& SQL, bool AbilitaLock = false, const QString& InfoLock = {},
                       bool ViewError = true);
TUniTable* ApriTabella(const QString& NomeTabella, const QString& InfoLock, bool Apri, bool AbortLockOp, bool AbilitaLock,
                       bool CheckExists);
void ChiudiDataSet(TUniQuery*& query);

// Closes a table from ApriTabella or an in-memory table (the variable becomes null);
// any other data set is left open with the message "Errore UnlockTabella: Oggetto
// sconosciuto (...)".
bool UnlockTabellaDataSet(TDataSet* dataSet);
template <class T> void UnlockTabella(T*& dataSet)
{
    if (UnlockTabellaDataSet(dataSet))
        dataSet = nullptr;
}

// Deletes rows from the end until at most MaxRecords remain.
bool SvuotaTabella(TDataSet* DataSet, int MaxRecords);
bool SvuotaTabella(const QString& NomeTabella, int MaxRecords);

QString RaddoppiaApici(const QString& testo);
QString PreparaSQL(const QString& SQL);

// ---- builders: text with "?" and its values; the trailing blank is part of each piece

enum TOperatoreSQL : int { opUguale = 0, opDiverso, opMinore, opMaggiore, opMinoreUguale, opMaggioreUguale };
enum TTipoLike : int { lkIniziaCon = 0, lkContiene, lkUguale, lkFinisceCon };

QString TestoOperatoreSQL(TOperatoreSQL op);
// Joins two pieces: texts one after the other, values in the same order.
TIstruzioneSQL operator+(const TIstruzioneSQL& a, const TIstruzioneSQL& b);

// Names (columns, tables) are written into the text as they are: they must pass
// IsNomeSQL (NomeSQL.h; a table may be temporary); anything else raises.
TIstruzioneSQL SQLSelect(const QStringList& NomiCampi);
TIstruzioneSQL SQLFrom(const QString& NomeTabella);
TIstruzioneSQL SQLWhere(const TIstruzioneSQL& Condizione);
TIstruzioneSQL SQLOrderBy(const QStringList& NomiCampi, bool Ascendente);
TIstruzioneSQL SQLAnd(const TIstruzioneSQL& Condizione);
TIstruzioneSQL SQLOr(const TIstruzioneSQL& Condizione);
TIstruzioneSQL SQLCondizioneNumero(const QString& NomeCampo, TOperatoreSQL Operatore, qint32 Valore);
TIstruzioneSQL SQLCondizioneTesto(const QString& NomeCampo, TOperatoreSQL Operatore, const QString& Valore);
// Data "dd/mm/yyyy"; raises on a text that is no date.
TIstruzioneSQL SQLCondizioneData(const QString& NomeCampo, TOperatoreSQL Operatore, const QString& Data);
TIstruzioneSQL SQLCondizioneLike(const QString& NomeCampo, TTipoLike Tipo, const QString& Valore);
// The field equal to one of the texts (at least one), each a value of its own.
TIstruzioneSQL SQLCondizioneTestoIn(const QString& NomeCampo, const QStringList& Valori);

// ---- transactions
// Callers bracket their work: InizioTransazione; the statements; ConsolidaTransazione
// when all succeeded; FineTransazione always, last. Brackets nest: only the outermost
// ConsolidaTransazione commits, and an inner bracket that ends unconsolidated makes
// the whole transaction roll back at the outermost FineTransazione.
bool InizioTransazione();
bool ConsolidaTransazione();
// The same for a caller that tells the operator itself: a commit the database refuses
// raises its error (a full disk, a lost connection) and shows nothing.
bool ConsolidaTransazioneORilancia();
bool FineTransazione();

// ---- other routines
bool IsDBAssegnato();
bool ConfrontaListaCampi(const TListaCampiDef& ListaCampi1, const TListaCampiDef& ListaCampi2);
bool CompattaDatabase(TEsitoCompattazione* Esito = nullptr);
void MostraPercentualeSplash(const QString& testo, int posizione, int totale);

// Installs the database steps of start-up and shutdown into the frame's hooks
// (connection, version check, database check, creation and connection, shutdown).
void InstallaServiziDatabase();

// ---- forwarders to UniDB
bool EsisteDatabase(const QString& NomeDatabase);
bool CreaDatabase(const QString& NomeDatabase);
bool ConnettiDatabase(const QString& NomeDatabase);
bool EliminaDatabase(const QString& NomeDatabase);
bool DisconnettiDatabase();
QString GetNomeDatabase();
QString GetNomeServer();
QString GetAuthentication();
QString GetUtente();
QString GetPassword();
QDateTime GetDataOraServer();
QString GetNomeIstanza();
std::optional<QStringList> GetListaDatabase();
std::optional<QStringList> GetListaTabelle(const QString& NomeDatabase, bool Sorted);
QHash<QString, TDateTabella> GetDateTabelle();
bool EsisteTabella(const QString& NomeTabella, bool ShowError);
// Before a table is searched by some hundred keys a statement (SQLCondizioneTestoIn),
// the engine is given what it needs to use the table's index for it; nothing is said
// when it cannot be done, the search is then only slower.
void PreparaRicercaPerChiavi(const QString& NomeTabella);
QString GetNomeTabellaFromDataSet(const TDataSet* DataSet);
TTipoCampo ParadoxToTipoCampo(const QString& TipoCampo);
TListaCampiDef CreaListaCampi(const QVector<TCampoDef>& CampiDef);
TListaCampiDef GetListaCampiTabella(const IniFile* FileRes);
TListaCampiDef GetListaCampiTabella(const QString& NomeTabella);
