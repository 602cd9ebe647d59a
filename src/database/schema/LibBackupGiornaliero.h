#pragma once
// The backups of the instance's databases: into the server's backup folder and a
// copy into each of up to four further folders, one file per database. Start-up
// runs the daily backup, shutdown the backup at the last user's exit, and the
// settings and maintenance windows a backup on demand. Workstations take turns on
// the operation lock "Lock_Backup".

#include <QDateTime>
#include <QString>
#include <QStringList>

enum TModoBackup : int {
    mbGiornaliero = 0, // at start-up: once a day, old sets pruned
    mbSuRichiesta = 1, // on demand: a new file each time
    mbUscita = 2       // at the last user's exit: the day's file written again
};

// The balance-sheet program's database, kept with the connected one by a backup of
// the default database only.
inline const QString DATABASE_BILANCIO = QStringLiteral("RivorozBilancio");
// The other suite's registry archive: when the server has it, every database whose
// name begins with its first two letters belongs to that suite and is not ours to back up.
inline const QString DATABASE_ARCHIVIO_ANAGRAFICO = QStringLiteral("ZxAnagrafica");

// Whether the mode runs with the options in PrgConf.
bool BackupDaEseguire(int Modo);
// yyyymmdd for the daily and exit backups (one file a day), yyyymmddhhnnss on demand.
QString StampBackup(const QDateTime& DataOra, int Modo);
// folder + "backup_" + instance + "_" + database + "_" + stamp + ".bak"; the folder
// gets its trailing separator when it lacks one.
QString NomeFileBackupGiornaliero(const QString& Cartella, const QString& Istanza, const QString& Database,
                                  const QString& Stamp);
// The databases of the server's list to back up, in the list's order.
QStringList DatabaseDaSalvare(const QStringList& Lista, bool Tutti, const QString& DatabaseConnesso);
// "yyyy/mm/dd" of DataOra less Giorni days: sets last written before it are pruned.
QString DataLimiteBackup(const QDateTime& DataOra, int Giorni);

// True when every main backup it attempted succeeded; false when it did nothing or a
// main backup failed. Copies into the further folders do not count.
bool EseguiBackupGiornaliero(int Modo);
