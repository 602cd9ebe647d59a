#pragma once
// The exception family of the program. Every raised error carries a class name
// (printed in exception reports as "Tipo eccezione"), a message and a code.

#include <QString>
#include <QByteArray>
#include <QStringList>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(QString message, int errorCode = 0);
    ~Exception() override;
    const char* what() const noexcept override;
    const QString& message() const { return m_message; }
    int errorCode() const { return m_errorCode; }
    virtual QString className() const { return QStringLiteral("Exception"); }

    // What the exception report prints for this error: the code under "ErrorCode: "
    // (0 unless a class says otherwise: the database layer gives the server's code)
    // and the hint lines under "Suggerimento:".
    virtual int reportCode() const { return 0; }
    virtual QStringList reportHints() const { return {}; }
    // Extra report lines about the failing engine (open tables, sub-errors); may
    // raise, which the report notes. Empty for most errors.
    virtual bool hasEngineDetail() const { return false; }
    virtual QStringList engineDetail() const { return {}; }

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
    QStringList reportHints() const override;
};

// A text that does not read as the number or date asked for.
class EConvertError : public Exception {
public:
    using Exception::Exception;
    QString className() const override { return QStringLiteral("EConvertError"); }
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
