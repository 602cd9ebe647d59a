/*
 * Builds the database layer's exception and the Italian texts shown to the operator for a row
 * changed by someone else and for a file the system user may not write.
 */
#include "database/engine/DBError.h"

#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

EDatabaseError::EDatabaseError(const QString& message, TTipoErroreDB tipo, int errorCode,
                               const QString& codiceMotore)
    : Exception(message, errorCode), m_tipo(tipo), m_codiceMotore(codiceMotore)
{
}

QString MessaggioRecordCambiato(const QString& nomeTabella)
{
    return QStringLiteral("Il record è stato modificato o cancellato da un altro utente.\r\n"
                          "Le modifiche non sono state salvate: rileggere i dati e ripetere l'operazione.\r\n"
                          "Nome tabella: ")
        + nomeTabella;
}

void GeneraErroreRecordCambiato(const QString& nomeTabella)
{
    throw EDatabaseError(MessaggioRecordCambiato(nomeTabella), TTipoErroreDB::RecordCambiato);
}

QString UtenteSistema()
{
    // the effective user: the one the system checks the rights of
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    // Reached when the effective user id has no entry in the user database; the result is empty if
    // USER is not set either.
    return qEnvironmentVariable("USER");
}

QString MessaggioPermessoFile(const QString& file, const QString& cosa, const QString& motivo)
{
    const QString cartella = QFileInfo(file).absolutePath();
    // The five texts go in with a single arg call, so a "%1" inside a file name or the engine's
    // words stays as it is and is not replaced in turn.
    return QStringLiteral("Permesso negato: l'utente \"%1\" del sistema non ha il diritto di scrittura %2 "
                          "(file \"%3\").\r\n"
                          "Chi amministra il computer deve dare a ogni utente dell'ufficio il diritto di lettura e "
                          "scrittura sulla cartella \"%4\" e sui file che contiene.\r\n%5")
        .arg(UtenteSistema(), cosa, file, cartella, motivo);
}
