/*
 * Builds the base exception and the hints reported when a file cannot be created.
 */
#include "platform/Exceptions.h"

// The text is kept a second time in UTF-8 so that what() can return a pointer that stays valid as
// long as the exception. m_what reads m_message, which must be declared before it.
Exception::Exception(QString message, int errorCode)
    : m_message(std::move(message)), m_errorCode(errorCode), m_what(m_message.toUtf8())
{
}

Exception::~Exception() = default;

const char* Exception::what() const noexcept
{
    return m_what.constData();
}

QStringList EFCreateError::reportHints() const
{
    return {QStringLiteral("Questo errore si verifica per i seguenti motivi"), QStringLiteral("Nome file non valido"),
            QStringLiteral("Attributo del file impostato a sola lettura"),
            QStringLiteral("Verificare i diritti di lettura/scrittura del Server di rete"),
            QStringLiteral("Antivirus che interferisce con gli attributi del file (Provare a disabilitare l'antivirus)")};
}
