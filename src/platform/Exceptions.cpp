#include "platform/Exceptions.h"

Exception::Exception(QString message, int errorCode)
    : m_message(std::move(message)), m_errorCode(errorCode), m_what(m_message.toUtf8())
{
}

Exception::~Exception() = default;

const char* Exception::what() const noexcept
{
    return m_what.constData();
}
