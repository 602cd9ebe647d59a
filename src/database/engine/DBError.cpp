#include "database/engine/DBError.h"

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
