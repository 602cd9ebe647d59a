#pragma once
// Who is connected to a SQLite database: the file has no server to ask, so every
// program that connects leaves a small file in a folder beside the database and holds
// an exclusive lock on it while connected. The system drops the lock when a program
// dies, so a file nobody locks is a leftover and is swept when the list is read.

#include "database/engine/Dialect.h"

#include <QList>
#include <QString>
#include <memory>

class TLockFile;

class TPresenzaSQLite {
public:
    // Writes this program's file for the database; nothing is raised (a folder that
    // cannot be written leaves the program unlisted).
    explicit TPresenzaSQLite(const QString& fileDatabase);
    ~TPresenzaSQLite();
    TPresenzaSQLite(const TPresenzaSQLite&) = delete;
    TPresenzaSQLite& operator=(const TPresenzaSQLite&) = delete;

private:
    std::unique_ptr<TLockFile> m_lock;
    QString m_file;
};

// The folder beside the database.
QString CartellaPresenzeSQLite(const QString& fileDatabase);
// The programs connected now, oldest first.
QList<TConnessioneDB> PresenzeSQLite(const QString& fileDatabase);
// The executable's file name, as the connections name their program.
QString NomeProgrammaConnessione();
