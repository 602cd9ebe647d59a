/*
 * Keeps registry-style keys and typed values in an INI file through QSettings. Each operation
 * opens the file anew, walks group by group to the key and matches names without regard to case,
 * so an existing spelling is reused. The two public writers only build the stored text; one
 * private method creates the folder and the groups and saves. Reading turns a marker at the start
 * of the text back into the value's kind.
 */
#include "platform/RegistryStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

namespace {

const QString kDWordPrefix = QStringLiteral("dword:");
const QString kStringPrefix = QStringLiteral("sz:");

// QSettings takes "/" and "\" as group separators: a name holding them, and the
// registry's unnamed default value, are escaped so that every name round-trips.
QString escapeName(const QString& name)
{
    // A bare "@" can only be the unnamed value, since a real "@" in a name becomes "%40".
    if (name.isEmpty())
        return QStringLiteral("@");
    QString out;
    for (QChar c : name) {
        switch (c.unicode()) {
        // The escape sign is escaped too, or a name spelled "a%2Fb" would read back as "a/b"; it
        // is stored as "a%252Fb".
        case '%': out += QStringLiteral("%25"); break;
        case '/': out += QStringLiteral("%2F"); break;
        case '\\': out += QStringLiteral("%5C"); break;
        case '@': out += QStringLiteral("%40"); break;
        default: out += c;
        }
    }
    return out;
}

QStringList segments(const QString& keyPath)
{
    QStringList parts;
    // Doubled or trailing backslashes add no level: "A\\B\" gives A and B.
    for (const QString& p : keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts))
        if (!p.trimmed().isEmpty())
            parts << escapeName(p);
    return parts;
}

QString findNoCase(const QStringList& names, const QString& wanted)
{
    for (const QString& n : names)
        if (n.compare(wanted, Qt::CaseInsensitive) == 0)
            return n;
    // Escaped names are never empty, so an empty result can only mean that nothing matched.
    return QString();
}

// Enters the groups of the key path as they are spelled in the file; false when a
// group is missing and create is false.
bool enterKey(QSettings& s, const QString& keyPath, bool create)
{
    const QStringList parts = segments(keyPath);
    // An empty path would otherwise leave the caller at the root of the file.
    if (parts.isEmpty())
        return false;
    for (const QString& part : parts) {
        // childGroups lists only the level just entered, so each lookup must follow the previous
        // beginGroup. Entering a new group writes nothing until a value is set in it.
        const QString existing = findNoCase(s.childGroups(), part);
        if (existing.isEmpty() && !create)
            return false;
        s.beginGroup(existing.isEmpty() ? part : existing);
    }
    return true;
}

} // namespace

RegistryStore::RegistryStore(QString fileName) : m_fileName(std::move(fileName))
{
}

std::optional<RegistryStore::Value> RegistryStore::read(const QString& keyPath, const QString& valueName) const
{
    if (!QFileInfo::exists(m_fileName))
        return std::nullopt;
    QSettings s(m_fileName, QSettings::IniFormat);
    if (!enterKey(s, keyPath, false))
        return std::nullopt;
    const QString key = findNoCase(s.childKeys(), escapeName(valueName));
    if (key.isEmpty())
        return std::nullopt;
    const QString stored = s.value(key).toString();
    Value v;
    if (stored.startsWith(kDWordPrefix)) {
        v.kind = Kind::DWord;
        // The digits are hexadecimal: "dword:0000001f" gives 31, and text that does not parse
        // gives 0.
        v.dword = stored.mid(kDWordPrefix.size()).toUInt(nullptr, 16);
    } else if (stored.startsWith(kStringPrefix)) {
        v.text = stored.mid(kStringPrefix.size());
    } else {
        v.text = stored;
    }
    return v;
}

bool RegistryStore::keyExists(const QString& keyPath) const
{
    if (!QFileInfo::exists(m_fileName))
        return false;
    QSettings s(m_fileName, QSettings::IniFormat);
    // The INI file has no empty groups: a key exists only while it holds a value or a subkey, and
    // goes with its last one.
    return enterKey(s, keyPath, false);
}

QStringList RegistryStore::valueNames(const QString& keyPath) const
{
    QStringList names;
    if (!QFileInfo::exists(m_fileName))
        return names;
    QSettings s(m_fileName, QSettings::IniFormat);
    if (!enterKey(s, keyPath, false))
        return names;
    // Reverses escapeName; the "@" test must come before decoding, which would turn "%40" into the
    // same text.
    for (const QString& k : s.childKeys())
        names << (k == QLatin1String("@") ? QString() : QUrl::fromPercentEncoding(k.toUtf8()));
    return names;
}

bool RegistryStore::writeString(const QString& keyPath, const QString& valueName, const QString& value)
{
    // A text that looks like a typed value keeps its own marker.
    const bool marked = value.startsWith(kDWordPrefix) || value.startsWith(kStringPrefix);
    // The text "dword:1" is stored as "sz:dword:1"; read strips the first marker only and returns
    // it as a string.
    return write(keyPath, valueName, marked ? kStringPrefix + value : value);
}

bool RegistryStore::writeDWord(const QString& keyPath, const QString& valueName, quint32 value)
{
    return write(keyPath, valueName, kDWordPrefix + QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')));
}

bool RegistryStore::write(const QString& keyPath, const QString& valueName, const QString& stored)
{
    m_lastError.clear();
    // With at least one segment, enterKey cannot fail when creating, which is why its result is
    // ignored further down.
    if (segments(keyPath).isEmpty()) {
        m_lastError = QStringLiteral("Chiave del registro non valida: ") + keyPath;
        return false;
    }
    const QFileInfo fi(m_fileName);
    if (!QDir().mkpath(fi.absolutePath())) {
        m_lastError = QStringLiteral("Impossibile creare la cartella del registro: ") + fi.absolutePath();
        return false;
    }
    QSettings s(m_fileName, QSettings::IniFormat);
    if (!s.isWritable()) {
        m_lastError = QStringLiteral("Il registro non è scrivibile: ") + m_fileName;
        return false;
    }
    enterKey(s, keyPath, true);
    const QString name = escapeName(valueName);
    const QString existing = findNoCase(s.childKeys(), name);
    // Writing "PATH" over an existing "Path" changes that value and keeps its spelling, instead of
    // adding a second one.
    s.setValue(existing.isEmpty() ? name : existing, stored);
    while (!s.group().isEmpty())
        s.endGroup();
    // setValue changes only memory; errors in writing the file show in the status after this call.
    s.sync();
    if (s.status() != QSettings::NoError) {
        m_lastError = QStringLiteral("Impossibile scrivere il registro: ") + m_fileName;
        return false;
    }
    return true;
}

bool RegistryStore::deleteValue(const QString& keyPath, const QString& valueName)
{
    m_lastError.clear();
    // A missing file, key or value counts as deleted, and the file is not created for it.
    if (!QFileInfo::exists(m_fileName))
        return true;
    QSettings s(m_fileName, QSettings::IniFormat);
    if (!enterKey(s, keyPath, false))
        return true;
    const QString existing = findNoCase(s.childKeys(), escapeName(valueName));
    if (!existing.isEmpty())
        s.remove(existing);
    while (!s.group().isEmpty())
        s.endGroup();
    s.sync();
    return s.status() == QSettings::NoError;
}
