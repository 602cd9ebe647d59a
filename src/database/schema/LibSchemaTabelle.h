#pragma once
// Schema and bulk-data operations of the database object: the one index every table
// carries (table name + "_idx"), dropping tables, testing columns, creating tables from
// a column list, a data set, another table or a table definition, the "#" and "##"
// temporary tables, in-memory tables, row copies, and the XML file of a table.
//
// They work on the global UniDB. Every routine answers false, nullptr, tcUnknown or an
// empty result when it is not connected, and reports its own failures
// (LogEccezioneParametri); none raises to its caller. The index and the table made from
// a definition are in LibDbSchema.h (CreaNomeIndice, CreaIndiceDaIdRes,
// CreaIndiceTabella, CreaTabellaDaIdRes); the routines below, under the names their
// callers know, use those.

#include "database/engine/LibDB.h"
#include "database/schema/LibDbSchema.h"
#include "database/engine/ListaCampi.h"

#include <QString>
#include <QStringList>
#include <optional>

// The modes of a copy into a table; only batAppend and batCopy are accepted.
enum TBatchMode : int { batAppend = 0, batUpdate = 1, batAppendUpdate = 2, batDelete = 3, batCopy = 4 };

// ---- indexes

// The table has at least one index.
bool EsisteIndice(const QString& NomeTabella);
// The index a stored ".res" file asks for (as CreaIndiceDaIdRes does for a loaded
// definition); true without doing anything when its table is missing.
bool CreaIndiceDaFileRes(const QString& NomeFileRes);
// The index of any table (CreaIndiceTabella).
bool CreaIndice(const QString& NomeTabella);
// Drops the table's own index (table + "_idx"); true when there is none.
bool EliminaIndice(const QString& NomeTabella);
bool RebuildIndice(const QString& NomeTabella);

// ---- tables and columns

// True when the table no longer exists (also when it never did).
bool EliminaTabella(const QString& NomeTabella);
// Every name is a field of the data set / an entry of the list / a column of the table.
bool EsisteCampo(TDataSet* DataSet, const QStringList& NomeCampo);
bool EsisteCampo(const TListaCampiDef& ListaCampi, const QStringList& NomeCampo);
bool EsisteCampo(const QString& NomeTabella, const QStringList& NomeCampo);
// The column names in column order; nothing when the table cannot be read.
std::optional<QStringList> GetListaNomeCampi(const QString& NomeTabella);
TTipoCampo GetTipoCampo(const TListaCampiDef& ListaCampi, const QString& NomeCampo);
TTipoCampo GetTipoCampo(const QString& NomeTabella, const QString& NomeCampo);

// ---- creating tables (no rows)

bool CreaTabella(const QString& NomeTabella, const TListaCampiDef& ListaCampi);
bool CreaTabella(const QString& NomeTabella, TDataSet* DataSet);
bool CreaTabella(const QString& NomeTabellaDest, const QString& NomeTabellaSrc);
// The declaration table of a definition (CreaTabellaDaIdRes); PathAlternativa only
// appears in failure reports.
bool CreaTabella(int IdRes, const QString& PathAlternativa, const QString& NomeAlternativo,
                 bool GeneraMessaggio, bool GeneraIndice);

// ---- copying rows

// Every row of the source appended to the destination, fields matched by name. Stops at
// the first row the destination refuses (the rows posted before it stay).
bool CopiaDataSet(TDataSet* DataSetSrc, TDataSet* DataSetDest, const TProgressCallBack& ProgressCallBack = {});
bool ImportaTabella(const QString& NomeTabellaDest, TDataSet* DataSetSrc,
                    const TProgressCallBack& ProgressCallBack = {});
bool ImportaTabella(const QString& NomeTabellaDest, const QString& NomeTabellaSrc,
                    const TProgressCallBack& ProgressCallBack = {});
// "insert into Dest select * from Src", Dest made with Src's columns when missing.
bool CopiaTabella(const QString& NomeTabellaSource, const QString& NomeTabellaDest);
// batAppend: the rows added (Dest made from the data set's columns when missing);
// batCopy: Dest replaced by a table of the data set's columns and rows.
bool CopiaTabella(TDataSet* DataSetSrc, const QString& NomeTabellaDest, TBatchMode Mode);

// ---- temporary tables ("#name" of the session, "##name" shared)

bool CreaTabellaTemp(const QString& NomeTabellaTemp, const TListaCampiDef& ListaCampi);
bool CreaTabellaTemp(TDataSet* DataSet, const QString& NomeTabellaTemp, TBatchMode Mode, bool SoloStruttura);
bool CreaTabellaTemp(const QString& NomeTabellaSource, const QString& NomeTabellaTemp, bool SoloStruttura);

// ---- in-memory tables (registered with the database object until ChiudiDataSet)

TVirtualTable* CreaTabellaVirtuale();
TVirtualTable* CreaTabellaVirtuale(const TListaCampiDef& ListaCampi);
TVirtualTable* CreaTabellaVirtuale(TDataSet* DataSet, bool SoloStruttura);
TVirtualTable* CreaTabellaVirtuale(const QString& NomeTabellaSource, bool SoloStruttura);
TVirtualTable* CreaTabellaVirtuale(int IdRes, bool SoloStruttura);
TVirtualTable* CreaTabellaVirtualeDaSQL(const TIstruzioneSQL& SQL);
bool AggiungiCampoTabellaVirtuale(TDataSet* DataSet, const QString& NomeCampo, TTipoCampo TipoCampo, int Len);

// The field TabellaToXML writes for a column type (in-memory tables: CampoDatiDaTipoCampo).
TFieldDef CampoTabellaXML(const QString& Nome, TTipoCampo Tipo, int Size);
// The column type of a field read back from an XML file; tcUnknown for a kind the
// table files do not use.
TTipoCampo TipoCampoDaCampoXML(const TFieldDef& Campo);

// ---- XML files of tables

// Without EliminaSeEsiste an existing file is never overwritten (false).
bool TabellaToXML(TDataSet* DataSet, const QString& NomeFileXML, bool EliminaSeEsiste);
bool TabellaToXML(const QString& NomeTabella, const QString& NomeFileXML, bool EliminaSeEsiste);
TVirtualTable* XMLToTabellaVirtuale(const QString& NomeFileXML, const TProgressCallBack& ProgressCallBack = {});
// Refuses a table that already exists; a table it made and could not fill is dropped.
bool XMLToTabella(const QString& NomeFileXML, const QString& NomeTabella,
                  const TProgressCallBack& ProgressCallBack = {});

