#pragma once
// The in-memory INI file every INI-shaped file of the program goes through
// (".cfg", settings, ".inf", ".res", option files, lists): sections and keys keep
// their order, names compare without regard to case, lines end in CR LF and the
// text is Windows-1252 unless the file starts with a UTF-8 byte-order mark.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

class IniFile {
public:
    enum class Encoding { Cp1252, Utf8Bom };

    IniFile() = default;
    // Loads the file when it exists; a missing file gives an empty INI.
    explicit IniFile(const QString& fileName);

    // False when the file exists but cannot be read (the content is then empty).
    bool load(const QString& fileName);
    void loadFromBytes(const QByteArray& bytes);
    void loadFromText(const QString& text);
    QByteArray toBytes() const; // raises EEncodingError for text the code page cannot hold
    QString toText() const;

    // Writes the file back (UpdateFile); false when it cannot be written.
    bool save() const;
    bool saveAs(const QString& fileName);

    const QString& fileName() const { return m_fileName; }
    void setFileName(const QString& fileName) { m_fileName = fileName; }
    Encoding encoding() const { return m_encoding; }
    void setEncoding(Encoding e) { m_encoding = e; }

    QString readString(const QString& section, const QString& key, const QString& def = QString()) const;
    int readInteger(const QString& section, const QString& key, int def = 0) const;
    // "1"/"0" as written by writeBool; "True"/"False" are read too.
    bool readBool(const QString& section, const QString& key, bool def = false) const;

    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);

    QStringList sections() const;
    QStringList sectionKeys(const QString& section) const;   // ReadSection
    QStringList sectionValues(const QString& section) const; // ReadSectionValues: "key=value"
    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    void eraseSection(const QString& section);
    void deleteKey(const QString& section, const QString& key);
    void addSection(const QString& section);
    void clear();
    bool isEmpty() const { return m_sections.empty(); }

private:
    struct Entry {
        QString key;
        QString value;
        bool hasValue = true; // a line without "=" is kept as it stands
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };

    const Section* findSection(const QString& name) const;
    Section* findSection(const QString& name);
    Section& sectionForWrite(const QString& name);
    Section& appendSection(const QString& name);
    void rebuildIndex();
    static const Entry* findEntry(const Section& s, const QString& key);

    QString m_fileName;
    Encoding m_encoding = Encoding::Cp1252;
    std::vector<Section> m_sections;
    // Definition files hold hundreds of sections, each read many times: a name's
    // position by its case-folded spelling spares a scan of them all per look-up.
    QHash<QString, int> m_index;
};
