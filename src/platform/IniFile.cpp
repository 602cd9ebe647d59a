/*
 * Keeps an INI file in memory as an ordered list of sections, each with its ordered entries, and
 * reads and writes it in cp1252 or in UTF-8 with a byte order mark. Loading goes from bytes to
 * text to sections, and saving goes back the same way in the encoding found at loading. Names are
 * compared without regard to case but keep their first spelling. m_index maps each folded section
 * name to its position in m_sections, so whatever adds, removes or clears sections must keep the
 * two in step. Changes stay in memory until save or saveAs is called.
 */
#include "platform/IniFile.h"

#include "platform/Cp1252.h"
#include "platform/IniNomi.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
const QByteArray kUtf8Bom("\xEF\xBB\xBF", 3);

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Two names are one exactly when sameName says so: both fold each code point alone.
QString foldedName(const QString& name)
{
    // A name already in lower-case ASCII is its own folded form and is returned without building a
    // new string.
    bool already = true;
    for (const QChar c : name)
        if (c.unicode() >= 0x80 || (c.unicode() >= 'A' && c.unicode() <= 'Z')) {
            already = false;
            break;
        }
    if (already)
        return name;
    QString out;
    out.reserve(name.size());
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = name.at(i);
        // A surrogate pair is one code point and must be folded as a whole; a lone surrogate goes
        // through the branch below.
        if (c.isHighSurrogate() && i + 1 < n && name.at(i + 1).isLowSurrogate()) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(c, name.at(i + 1)));
            out += QString::fromUcs4(&folded, 1);
            ++i;
        } else {
            out += c.toCaseFolded();
        }
    }
    return out;
}
} // namespace

// The result of load is not kept: a caller that must tell an unreadable file from an empty one
// calls load itself.
IniFile::IniFile(const QString& fileName)
{
    load(fileName);
}

// A missing file counts as success and leaves no sections. False means that the file exists but
// could not be opened; the old contents are gone by then and the new name is set.
bool IniFile::load(const QString& fileName)
{
    m_fileName = fileName;
    m_sections.clear();
    m_index.clear();
    QFile f(fileName);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    loadFromBytes(f.readAll());
    return true;
}

void IniFile::loadFromBytes(const QByteArray& bytes)
{
    // The mark alone decides the encoding; UTF-8 without it is read as cp1252. It is cut off here
    // and toBytes puts it back.
    if (bytes.startsWith(kUtf8Bom)) {
        m_encoding = Encoding::Utf8Bom;
        loadFromText(QString::fromUtf8(bytes.mid(3)));
    } else {
        m_encoding = Encoding::Cp1252;
        loadFromText(Cp1252::decode(bytes));
    }
}

QString IniNomeConfronto(const QString& nome)
{
    return foldedName(nome);
}

// Finds headers by the same rule as loadFromText but lists repeated names each time they occur, in
// the order of the text.
QStringList IniSezioniDelTesto(const QString& testo)
{
    QStringList out;
    const QStringView all(testo);
    const qsizetype n = all.size();
    for (qsizetype start = 0; start <= n;) {
        qsizetype end = all.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = n;
        const QStringView line = all.mid(start, end - start).trimmed();
        start = end + 1;
        if (line.size() >= 2 && line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')))
            out << line.mid(1, line.size() - 2).trimmed().toString();
    }
    return out;
}

void IniFile::loadFromText(const QString& text)
{
    m_sections.clear();
    m_index.clear();
    Section* current = nullptr;
    // line by line through views of the text: only names and values become strings
    const QStringView all(text);
    const qsizetype n = all.size();
    // With no newline left, end becomes n and start n + 1, which ends the loop: "a\nb" gives lines
    // at 0 and 2, then stops at 4. Trimming also removes the carriage return of CRLF files.
    for (qsizetype start = 0; start <= n;) {
        qsizetype end = all.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = n;
        const QStringView line = all.mid(start, end - start).trimmed();
        start = end + 1;
        // Blank lines and comment lines are not stored, so toText does not write them back.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed().toString();
            // A repeated header continues the first section of that name: [A] x=1 followed by [a]
            // y=2 gives one section A with both keys. Taking current afresh at each header also
            // means that it is not used after an append has changed the list.
            current = findSection(name);
            if (!current)
                current = &appendSection(name);
            continue;
        }
        if (!current)
            continue; // text before the first section belongs to no section
        // Only the first equals sign splits: "url=a=b" gives the key "url" and the value "a=b". A
        // line without one is kept whole as a key with hasValue false, so that toText writes it
        // back without the sign.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            current->entries.push_back(Entry{line.toString(), QString(), false});
        else
            current->entries.push_back(
                Entry{line.left(eq).trimmed().toString(), line.mid(eq + 1).trimmed().toString(), true});
    }
}

QString IniFile::toText() const
{
    QString out;
    for (const Section& s : m_sections) {
        // A blank line goes between sections, not before the first.
        if (!out.isEmpty())
            out += QStringLiteral("\r\n");
        out += QLatin1Char('[') + s.name + QStringLiteral("]\r\n");
        for (const Entry& e : s.entries) {
            out += e.key;
            if (e.hasValue)
                out += QLatin1Char('=') + e.value;
            out += QStringLiteral("\r\n");
        }
    }
    return out;
}

// In cp1252 a character outside the code page makes encode raise EEncodingError, which passes
// through save to the caller.
QByteArray IniFile::toBytes() const
{
    if (m_encoding == Encoding::Utf8Bom)
        return kUtf8Bom + toText().toUtf8();
    return Cp1252::encode(toText());
}

bool IniFile::save() const
{
    if (m_fileName.isEmpty())
        return false;
    // Converted before the file is opened, so text that cannot be encoded leaves the file on disk
    // untouched.
    const QByteArray bytes = toBytes();
    // Written whole or not at all: a crash never leaves half a configuration file.
    QSaveFile f(m_fileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Returning without commit drops the temporary file and keeps the old one.
    if (f.write(bytes) != bytes.size())
        return false;
    return f.commit();
}

// The new name stays in force even if the save fails.
bool IniFile::saveAs(const QString& fileName)
{
    m_fileName = fileName;
    return save();
}

const IniFile::Section* IniFile::findSection(const QString& name) const
{
    const auto i = m_index.constFind(foldedName(name));
    return i == m_index.cend() ? nullptr : &m_sections[size_t(*i)];
}

IniFile::Section* IniFile::findSection(const QString& name)
{
    const auto i = m_index.constFind(foldedName(name));
    return i == m_index.cend() ? nullptr : &m_sections[size_t(*i)];
}

IniFile::Section& IniFile::appendSection(const QString& name)
{
    // The size before the push is the position that the new section will take. Callers look the
    // name up first, so one folded name has one section.
    m_index.insert(foldedName(name), int(m_sections.size()));
    m_sections.push_back(Section{name, {}});
    return m_sections.back();
}

// Needed after an erase, because later sections move down: with the second of three removed,
// position 2 becomes 1.
void IniFile::rebuildIndex()
{
    m_index.clear();
    for (size_t i = 0; i < m_sections.size(); ++i)
        m_index.insert(foldedName(m_sections[i].name), int(i));
}

IniFile::Section& IniFile::sectionForWrite(const QString& name)
{
    if (Section* s = findSection(name))
        return *s;
    return appendSection(name);
}

// The first match wins. Loading keeps repeated keys, but reading, writing and deleting each deal
// with the first one only.
const IniFile::Entry* IniFile::findEntry(const Section& s, const QString& key)
{
    for (const Entry& e : s.entries)
        if (sameName(e.key, key))
            return &e;
    return nullptr;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    const Section* s = findSection(section);
    if (!s)
        return def;
    const Entry* e = findEntry(*s, key);
    // A key without an equals sign reads as the default, while "key=" reads as an empty string.
    if (!e || !e->hasValue)
        return def;
    return e->value;
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const
{
    QString v = readString(section, key).trimmed();
    if (v.isEmpty())
        return def;
    bool ok = false;
    int result = 0;
    // "$1F" and "0x1F" both give 31. A number that does not fit an int fails the conversion and
    // gives the default, as does other text.
    if (v.startsWith(QLatin1Char('$')))
        result = v.mid(1).toInt(&ok, 16);
    else if (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        result = v.mid(2).toInt(&ok, 16);
    else
        result = v.toInt(&ok, 10);
    return ok ? result : def;
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const
{
    const QString v = readString(section, key).trimmed();
    if (v.isEmpty())
        return def;
    if (v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    // Any number but 0 is true, so "2" reads as true; a word other than true or false gives the
    // default.
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n != 0 : def;
}

// Creates the section and the key if they are missing. An existing key keeps its place and
// spelling, and an entry without a value gains one.
void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    Section& s = sectionForWrite(section);
    for (Entry& e : s.entries) {
        if (sameName(e.key, key)) {
            e.value = value;
            e.hasValue = true;
            return;
        }
    }
    s.entries.push_back(Entry{key, value, true});
}

void IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    // Written as a digit, which readBool takes through its numeric branch.
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const Section& s : m_sections)
        out << s.name;
    return out;
}

QStringList IniFile::sectionKeys(const QString& section) const
{
    QStringList out;
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            out << e.key;
    return out;
}

QStringList IniFile::sectionValues(const QString& section) const
{
    QStringList out;
    // Entries come back as the file would show them, "key=value" or the bare key; an unknown
    // section gives an empty list.
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            out << (e.hasValue ? e.key + QLatin1Char('=') + e.value : e.key);
    return out;
}

bool IniFile::sectionExists(const QString& section) const
{
    return findSection(section) != nullptr;
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    const Section* s = findSection(section);
    // True also for an entry without an equals sign, for which readString still returns the
    // default.
    return s && findEntry(*s, key);
}

void IniFile::eraseSection(const QString& section)
{
    for (auto it = m_sections.begin(); it != m_sections.end(); ++it) {
        if (sameName(it->name, section)) {
            m_sections.erase(it);
            // The erase invalidates the iterator and shifts the positions, so the index is rebuilt
            // and the loop left at once.
            rebuildIndex();
            return;
        }
    }
}

void IniFile::deleteKey(const QString& section, const QString& key)
{
    Section* s = findSection(section);
    if (!s)
        return;
    for (auto it = s->entries.begin(); it != s->entries.end(); ++it) {
        if (sameName(it->key, key)) {
            s->entries.erase(it);
            return;
        }
    }
}

void IniFile::addSection(const QString& section)
{
    // An existing section is left as it is; otherwise an empty one is added at the end.
    sectionForWrite(section);
}

// The file name and the encoding stay, so a save after this writes an empty file in the same
// place.
void IniFile::clear()
{
    m_sections.clear();
    m_index.clear();
}
