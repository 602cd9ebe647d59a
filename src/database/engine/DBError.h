#pragma once
// Errors of the database layer. The engine's own code travels in errorCode()
// (SQLite's result code, or the PostgreSQL SQLSTATE read as base-36), its text in
// the message; kind() says what the layer made of it.

#include "platform/Exceptions.h"

#include <QString>

class QSqlError;

enum class TTipoErroreDB {
    Generico,        // any other failure of a statement
    LockTimeout,     // waited for a lock another session holds: retried
    ChiaveDuplicata, // unique index refused the row
    RecordCambiato,  // the row was changed or deleted by another user since it was read
    Connessione,     // the connection to the server is gone
    DiscoPieno,      // the engine found no room on the disk of the database
    Permesso,        // the login or the system user lacks a right: final, never waited on
    Uso              // the layer was used wrongly (no connection, read-only data set, ...)
};

class EDatabaseError : public Exception {
public:
    EDatabaseError(const QString& message, TTipoErroreDB tipo = TTipoErroreDB::Generico, int errorCode = 0,
                   const QString& codiceMotore = QString());
    QString className() const override { return QStringLiteral("EDatabaseError"); }
    TTipoErroreDB kind() const { return m_tipo; }
    // The engine's code as it gave it ("5", "23505", ...); empty for errors of the layer.
    const QString& codiceMotore() const { return m_codiceMotore; }

private:
    TTipoErroreDB m_tipo;
    QString m_codiceMotore;
};

// The Italian text of a row that changed under the operator's feet.
QString MessaggioRecordCambiato(const QString& nomeTabella);

// Raises the "changed by another user" error for a table.
[[noreturn]] void GeneraErroreRecordCambiato(const QString& nomeTabella);

// The system user this program runs as: SQLite's files and the files beside them are
// read and written with its rights.
QString UtenteSistema();

// A file the system user may not write (a SQLite database, the lock files beside it):
// who lacks the right on which file, what must be granted; cosa says what the file is
// ("sul database \"x\""), motivo is the engine's or the system's own words.
QString MessaggioPermessoFile(const QString& file, const QString& cosa, const QString& motivo);
