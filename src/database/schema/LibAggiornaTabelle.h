#pragma once
// Data tables delivered in the import folder (one XML file per table) replace their
// tables at start-up and from the maintenance window; the single registry is filled
// from the old archive while it is empty; and the upkeep that runs over every table:
// missing indexes made, indexes rebuilt, column defaults added where a table has none.
//
// A table about to be replaced or rewritten is copied first ("imp_" / "_bck_" + a
// 17-digit stamp); the copy is dropped when the work ends well and stays for manual
// recovery when it does not.

#include "database/engine/VirtualTable.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The stamp of the last file applied to a table is kept under this prefix + the table
// name in the trace table.
inline constexpr const char* PREFISSO_STAMP_IMPORTA_DATI = "ImportaDati_";
inline constexpr const char* LOCK_AGGIORNA_TABELLE = "Lock_Aggiorna_Tabelle_Da_Importa_Dati";
inline constexpr const char* FILE_ANAGRAFICA_DBF = "au-2008.dbf";

// The tables of the current database that hold the office's data: the program's
// working tables (the lock list of the shared server, "#" tables) left out; nothing
// when the list cannot be read.
std::optional<QStringList> TabelleDelDatabase();

void AggiornaTabelleDaImportaDati();
// Replaces the table's rows with the data set's (or makes the table from it). True
// when the new rows are in and the stamp recorded, or the stamp was already applied;
// false otherwise, with the table as it was.
bool AggiornaTabella(const QString& NomeTabella, TDataSet* DataSet, const QString& Stamp,
                     const TProgressCallBack& ProgressCallBack);
bool AggiornaAnagraficaUnicaDaDBF();

bool VerificaIndici();
bool RebuildIndici();
void VerificaVincoliTabelle();
bool RistrutturaVincoliTabella(const QString& NomeTabella);

int ImportaDatiProgressCallBack(const QString& Descr, int Position, int Max);
int VincoliProgressCallBack(const QString& Descr, int Position, int Max);
