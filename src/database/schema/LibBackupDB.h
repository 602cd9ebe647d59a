#pragma once
// Backups of the current database: the engine's own backups (procedural forms of the
// database object's methods) and XML sets, one file per table named
// database + "@" + 14-digit stamp + "@" + table + ".xml", written into a folder the
// operator picks and read back as a full restore or merged into the tables.
//
// The XML restore and import run under the full lock and inside one transaction up to
// the commit: a failure on the way leaves every table as it was.

#include "database/engine/LibDB.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

// ---- procedural forms on UniDB (false, 0 or empty without a connection)
QString GetDirectoryBackup();
QString GetIstanzaBackup();
bool EsisteFileBackup(const QString& NomeFile);
bool DeleteFileBackup(const QString& PathBackup, const QString& DataStart);
bool BackupDatabase(const QString& NomeDatabase, const QString& BackupFile, const QString& Nome,
                    const QString& Descrizione, bool Verifica);
bool RestoreDatabase(const QString& NomeDatabase, const QString& BackupFile);
int GetNumeroUtentiConnessi(const QString& ExeName);
TListaUtentiConnessi GetListaUtentiConnessi();
double GetSizeDatabaseFile(const QString& NomeDatabase, const QString& NomeFile);
qint64 GetDimensioneDatabase(const QString& NomeDatabase);

// ---- restores the program ran: a restore replaces the database, so the record cannot
// live in it. It is kept where every workstation of the office reads it: on the server
// where it keeps one (PostgreSQL), else in the backup folder (SQLite: the databases are
// files of that installation).

enum class TTipoRestore { Database, XML, ImportazioneXML };
struct TVoceRestore {
    QDateTime Data;
    QString Database;
    TTipoRestore Tipo = TTipoRestore::Database;
    QString Utente;   // the account in use, else the system's user
    QString Computer;
    QString File;     // the backup file, or the folder of the XML set
};
// "Database", "XML", "Importazione XML".
QString DescrizioneTipoRestore(TTipoRestore Tipo);
// Whether the restore put the database's rows in place of those it had.
bool RestoreSostituisce(TTipoRestore Tipo);
// The record's file in that folder.
QString FileStoricoRestore(const QString& Cartella);
// Records one restore (this workstation's account and computer, now): on the server,
// or in the backup folder where the server keeps no record. Where the server refused
// it, the line goes to the backup folder and the operator is told why and where (the
// log too); false when it could not be written anywhere (said the same way).
bool RegistraRestore(TTipoRestore Tipo, const QString& NomeDatabase, const QString& File);
// The restores of a backup folder's record, newest first; lines that are not one are
// passed over.
QVector<TVoceRestore> StoricoRestore(const QString& Cartella);
// Every restore recorded for the connected server, newest first: the server's record
// with the lines of this workstation's backup folder (those written there before the
// server kept them, or while it refused its record).
QVector<TVoceRestore> StoricoRestoreRegistrati();
// Where the record is kept, as the history names it: "Server: host:port" or "Cartella: <folder>".
QString DoveStoricoRestore();

// ---- XML sets
void BackupDatabaseInXML();
void RestoreDatabaseInXML();
void ImportaDatabaseInXML();
int XMLProgressCallBack(const QString& Descr, int Position, int Max);

// The name of a set's file, and its parts read back (false for a name that is not
// one: no "@", or no 14-digit stamp followed by "@").
QString NomeFileSetXML(const QString& Database, const QString& Stamp, const QString& Tabella);
bool LeggiNomeFileSetXML(const QString& NomeFile, QString& Database, QString& Stamp, QString& Tabella);
// The tables an XML set holds: every table of the database whose columns are all of
// the table files' kinds, the program's own working tables (the lock list, "#"
// tables) left out. A restore replaces these and leaves every other table alone (the
// definition-file tables hold binary texts, which only the native backup carries).
QStringList TabelleSetXML();
bool TabellaRappresentabileXML(const QString& NomeTabella);
