#pragma once
// The program's registry keys, kept in an INI file: a key path such as
// "Software\Vendor\Program" is a group, its values are the keys of that group.
// Key paths and value names compare without regard to case, as in the registry,
// and keep the spelling they were first written with.

#include <QString>
#include <QStringList>
#include <optional>

class RegistryStore {
public:
    enum class Kind { String, DWord };
    struct Value {
        Kind kind = Kind::String;
        QString text;      // String values
        quint32 dword = 0; // DWord values
    };

    explicit RegistryStore(QString fileName);

    const QString& fileName() const { return m_fileName; }

    // The value, or nothing when the key or the value is missing.
    std::optional<Value> read(const QString& keyPath, const QString& valueName) const;
    bool keyExists(const QString& keyPath) const;
    QStringList valueNames(const QString& keyPath) const;

    // False when the store cannot be written (the value is then not kept).
    bool writeString(const QString& keyPath, const QString& valueName, const QString& value);
    bool writeDWord(const QString& keyPath, const QString& valueName, quint32 value);
    bool deleteValue(const QString& keyPath, const QString& valueName);

    // The last write's failure, for messages: empty after a good write.
    const QString& lastError() const { return m_lastError; }

private:
    bool write(const QString& keyPath, const QString& valueName, const QString& stored);

    QString m_fileName;
    QString m_lastError;
};
