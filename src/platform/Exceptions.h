#pragma once
// The exception family of the program. Every raised error carries a class name
// (printed in exception reports as "Tipo eccezione"), a message and a code.

#include <QString>
#include <QByteArray>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(QString message, int errorCode = 0);
    ~Exception() override;
    const char* what() const noexcept override;
    const QString& message() const { return m_message; }
    int errorCode() const { return m_errorCode; }
    virtual QString className() const { return QStringLiteral("Exception"); }

private:
    QString m_message;
    int m_errorCode;
    QByteArray m_what;
};

// An operating-system call failed (file, folder, process).
class EOSError : public Exception {
public:
    using Exception::Exception;
    QString className() const override { return QStringLiteral("EOSError"); }
};

// A file could not be created or opened for writing.
class EFCreateError : public Exception {
public:
    using Exception::Exception;
    QString className() const override { return QStringLiteral("EFCreateError"); }
};

// Text that cannot be written in the files' code page.
class EEncodingError : public Exception {
public:
    using Exception::Exception;
    QString className() const override { return QStringLiteral("EEncodingError"); }
};

// The silent abort of a forced stop: every handler lets it pass without a word.
class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
    QString className() const override { return QStringLiteral("EAbort"); }
};
