#pragma once
// Reads dBase archives of the suite's older programs into in-memory tables: the
// old single registry at start-up and ".dbf" files opened from table maintenance.
// The reader is our own (platform/DbfFile.h): there is no engine to install,
// configure or share with other programs, so the session routines only keep the
// session's name for the reports.

#include "database/engine/ListaCampi.h"

#include <QString>
#include <QStringList>

class TDbfFile;
class TVirtualTable;

// The ".dbf" file of that name (its extension replaced); nullptr when the file does
// not exist. The caller closes the table with UnlockTabella.
TVirtualTable* ApriTabellaDBF(const QString& NomeFile);
// The ".dbf" file of that name as it is spelled on disk (old archives come from
// Windows, where case does not count); empty when there is none.
QString TrovaFileDBF(const QString& NomeFile);

// Runs "select * from "<file>"" (the file name with or without double quotes) and
// gives its rows as an in-memory table; nullptr on failure, reported. Rows whose
// first field is empty are left out.
TVirtualTable* QueryDBF(const QString& SQL);

bool InitBDE();
bool InitBDERiprova();
void DoneBDE();
// The session's name while a read is running ("<Sigla>_<process id>"), empty otherwise.
QString NomeSessioneBDE();
// Lines describing the reader, as the version check of the session asks.
bool BDEGetSysVersion(QStringList* Righe = nullptr);

// The columns of the file's fields. A field of a type without a column (anything
// but character, date, memo, logical, numeric and float) is refused with a message.
bool GetFieldDescListDBF(const TDbfFile& Tabella, TListaCampiDef& ListaCampi);
