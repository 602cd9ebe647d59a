// The table definitions shipped in data/: the product's ".INF", one ".res" per table
// and the built-in ".res" files. They are read with the INI engine, checked the way
// the definition loader checks them, and held against the columns the program reads
// (record B, element writers, section masks, totals, imports).

#include "platform/Cp1252.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

const QString kInf = QStringLiteral("qrt-2025.INF");

// The ids the definition loader adds itself; the ".INF" must not name them.
const std::vector<std::pair<int, QString>> kBuiltIns = {
    {0, "au-2025.res"},        {500, "au-2025-altro.res"},   {99, "au-2025.res"},
    {98, "au-2025-altro.res"}, {201, "tel-fornitori-v12.res"}, {2, "f24-banca-v12.res"},
    {494, "immagini.res"},     {495, "trace.res"},           {497, "2025-distinte.res"},
    {498, "appunti.res"},      {496, "tel-2025-registro.res"}, {493, "tel-controlli.res"}};

// A TipoInput outside this set is reported by Problems, for example 17, 21 or 64, but a column
// with no TipoInput key at all is accepted.
const std::set<int> kInputTypes = {0,  1,  2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,
                                   14, 15, 16,  19,  20,  23,  24,  25,  26,  50,  60,  65,  66,  100,
                                   101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114,
                                   115, 116, 117, 118, 119, 120, 121, 122};

// DZ_DATA_DIR has to be defined by the build as a string literal, because QStringLiteral cannot
// take a run-time value.
QString DataDir()
{
    return QStringLiteral(DZ_DATA_DIR);
}

// Stored definition files are found without regard to case, as the file store does.
QString FindDataFile(const QString& name)
{
    // Listing the folder and comparing names makes the lookup behave the same on case-sensitive
    // file systems. The first match wins, so two names differing only in case would hide one file;
    // the last test in this file rules that out.
    const QStringList entries = QDir(DataDir()).entryList(QDir::Files);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return DataDir() + QLatin1Char('/') + e;
    // An unknown name gives a null string. Passed on to ReadBytes it cannot be opened, so a
    // missing file ends up as empty bytes and is reported later instead of stopping the run here.
    return {};
}

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened and a file of zero length look the same to the callers, which
    // test the result for emptiness.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// One parsed ".res" together with its raw bytes. The bytes are kept because line ends, encoding
// and repeated section headers can no longer be seen once the INI engine has read the text.
struct Definition {
    QString file;
    QByteArray bytes;
    IniFile ini;
    QStringList columns; // the sections after "globale", in file order

    // Positions count from 1, so 0 is free to mean "no such column" and the result can be used as
    // a truth value. The first section after "globale" gives 1.
    int position(const QString& column) const
    {
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i].compare(column, Qt::CaseInsensitive) == 0)
                return i + 1;
        return 0;
    }
    // The inverse of position(). A position outside 1 to the column count gives a null string, so
    // comparisons with a name simply fail and nothing is read past the list.
    QString columnAt(int pos) const { return pos >= 1 && pos <= columns.size() ? columns[pos - 1] : QString(); }
    QString key(const QString& column, const char* k) const { return ini.readString(column, QLatin1String(k)); }
    // A missing key reads as -1, which keeps it apart from a stored 0. The checks on LenCampo,
    // Posizione and IdMask depend on that difference.
    int intKey(const QString& column, const char* k) const { return ini.readInteger(column, QLatin1String(k), -1); }
    QString tipo(const QString& column) const { return key(column, "TipoCampo"); }
    int mask(const QString& column) const { return intKey(column, "IdMask"); }
    // Returns the first column in file order with this mask id. Problems refuses repeated ids
    // above 0, so for those the answer is unique in a well-formed file. Asking for -1 would match
    // a column without IdMask, hence Check calls it for ids from 0 up.
    QString columnOfMask(int m) const
    {
        for (const QString& c : columns)
            if (mask(c) == m)
                return c;
        return {};
    }
    QString table() const { return ini.readString("globale", "FileDBF"); }
};

Definition Load(const QString& fileName)
{
    // A missing file yields a Definition with no bytes and no columns, not an error; Problems then
    // says so, and Check answers "missing" for its columns.
    Definition d;
    d.file = fileName;
    d.bytes = ReadBytes(FindDataFile(fileName));
    d.ini.loadFromBytes(d.bytes);
    d.columns = d.ini.sections();
    // The first section is dropped whatever it is called; Problems verifies separately that it is
    // "globale". The guard matters because removeFirst must not be called on an empty list.
    if (!d.columns.isEmpty())
        d.columns.removeFirst();
    return d;
}

const Definition& Def(const QString& fileName)
{
    // Files are parsed once per process and shared by the tests. A std::map keeps its elements in
    // place when others are added, so references handed out earlier stay valid.
    static std::map<QString, Definition> cache;
    // The lower-case key lets two spellings of one file name share an entry, in line with the
    // case-blind lookup in FindDataFile.
    const QString k = fileName.toLower();
    auto it = cache.find(k);
    if (it == cache.end())
        it = cache.emplace(k, Load(fileName)).first;
    return it->second;
}

// Table id -> ".res" of the product's ".INF".
std::map<int, QString> ProductDefinitions()
{
    std::map<int, QString> ids;
    IniFile inf;
    inf.loadFromBytes(ReadBytes(FindDataFile(kInf)));
    for (const QString& s : inf.sections()) {
        // Sections of the ".INF" whose name is not an integer are not tables and are passed over.
        // The map also puts the ids in ascending order, whatever their order in the file.
        bool ok = false;
        const int id = s.toInt(&ok);
        if (ok)
            ids[id] = inf.readString(s, "FileRes");
    }
    return ids;
}

// Section headers as they stand in the file: the INI engine merges repeated ones.
QStringList RawSections(const QByteArray& bytes)
{
    QStringList out;
    for (const QString& raw : Cp1252::decode(bytes).split(QLatin1Char('\n'))) {
        // Splitting at LF leaves the CR at the end of each line; without trimming it, "[key1]\r"
        // would not end with a bracket and the header would be missed.
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')))
            out << line.mid(1, line.size() - 2).trimmed();
    }
    return out;
}

// Definition files are cp1252 text with CR LF line ends, as the INI engine writes them.
QStringList TextProblems(const QByteArray& bytes)
{
    QStringList p;
    // This needs its own test: EF BB BF are also three valid cp1252 characters, so the round trip
    // below would let them pass.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        p << "UTF-8 byte-order mark";
    // Decoding and encoding again must give back the same bytes; a byte with no faithful cp1252
    // mapping shows up as a difference.
    if (Cp1252::encode(Cp1252::decode(bytes)) != bytes)
        p << "not cp1252 text";
    for (int i = 0; i < bytes.size(); ++i) {
        // The two tests cover both halves of a line end: an LF needs a CR before it, and a CR
        // needs an LF after it. A CR as the very last byte is reported too. Each offence is listed
        // with its byte offset.
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            p << QStringLiteral("bare LF at byte %1").arg(i);
        if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))
            p << QStringLiteral("bare CR at byte %1").arg(i);
    }
    if (!bytes.endsWith("\r\n"))
        p << "last line without CR LF";
    return p;
}

// Every rule the definition loader applies to one ".res", plus what the tables need
// to be created and indexed (key1 first, a table name the servers accept).
QStringList Problems(int id, const Definition& d)
{
    // Problems are gathered instead of stopping at the first, so that one run shows everything
    // wrong with a file. An empty list means the definition passed.
    QStringList p;
    // Without content the remaining rules would all fail for the same cause, so this one message
    // stands in for them.
    if (d.bytes.isEmpty())
        return {"file missing or empty"};
    p << TextProblems(d.bytes);

    // Duplicates have to be sought in the raw headers, since d.columns comes from the INI engine
    // after merging. Names are compared in lower case, so "Key1" and "key1" count as the same
    // section.
    const QStringList raw = RawSections(d.bytes);
    std::set<QString> seen;
    for (const QString& s : raw)
        if (!seen.insert(s.toLower()).second)
            p << "duplicate section " + s;
    // The comparison is exact, so "Globale" is refused here even though column lookups ignore
    // case.
    if (raw.isEmpty() || raw.first() != "globale")
        p << "first section is not [globale]";
    // One section is "globale", so a second is needed for the table to have at least one column.
    if (raw.size() < 2)
        p << "fewer than two sections";

    const QString table = d.table();
    // Lower-case letters, digits and underscores, not starting with a digit. An empty or missing
    // FileDBF fails the same pattern, so it needs no check of its own.
    static const QRegularExpression tableName("^[a-z_][a-z0-9_]*$");
    if (!tableName.match(table).hasMatch())
        p << "table name " + table;
    // The longest accepted table name has 28 characters.
    if (table.size() >= 29)
        p << "table name too long " + table;
    // FileMSK is optional. Once the key is present it must name a file in the data folder, so an
    // empty value is a problem as well.
    if (d.ini.valueExists("globale", "FileMSK")
        && FindDataFile(d.ini.readString("globale", "FileMSK")).isEmpty())
        p << "FileMSK names a mask file that is not shipped";
    if (d.ini.readString("globale", "Titolo").isEmpty())
        p << "no Titolo";

    // The four service columns are demanded by id, not by file: au-2025.res is held to this as
    // table 99 but not as table 0. Tables above 99, such as 202 or 493 to 500, are exempt, while
    // the key1 rule that follows applies to all ids.
    if (id >= 1 && id <= 99)
        for (const char* c : {"key1", "newstatus", "ultmoddate", "username"})
            if (!d.position(c))
                p << QStringLiteral("missing %1").arg(c);
    if (d.columnAt(1) != "key1")
        p << "key1 is not the first column";
    // An empty TipoCampo covers both a missing column and one without a type.
    if (id == 3)
        for (const char* c : {"statosq", "relazsq"})
            if (d.tipo(c).isEmpty())
                p << QStringLiteral("frontispiece without %1").arg(c);

    // Unlike a table name, a column name may start with a digit. Capitals are refused, although
    // lookups would find them.
    static const QRegularExpression columnName("^[a-z0-9_]+$");
    // Mask ids must be unique within one file; the set starts anew for each definition, so
    // different tables may use the same ids.
    std::set<int> masks;
    for (int i = 0; i < d.columns.size(); ++i) {
        const QString& c = d.columns[i];
        const QString at = QStringLiteral("[%1] ").arg(c);
        if (!columnName.match(c).hasMatch())
            p << at + "invalid characters";
        // These names satisfy the character pattern, so they have to be refused one by one.
        if (c == "at" || c == "is" || c == "check")
            p << at + "SQL word";
        // The mere presence of the key is a problem, whatever its value.
        if (d.ini.valueExists(c, "Indicizzato"))
            p << at + "Indicizzato";
        // The stored Posizione must agree with the section order: the third section after
        // "globale" needs Posizione=3. A missing key reads as -1 and fails. Other checks count
        // sections to find a position, so they rely on this agreement.
        if (d.intKey(c, "Posizione") != i + 1)
            p << at + "Posizione " + d.key(c, "Posizione");
        const QString t = d.tipo(c);
        // The length test is needed because contains() looks for a substring: an empty type or
        // "AN" would otherwise be found in the list.
        if (t.size() != 1 || !QStringLiteral("ANS$DME").contains(t))
            p << at + "TipoCampo " + t;
        const int len = d.intKey(c, "LenCampo");
        // Text needs a length of at least 1. A memo may state 0 but must have the key, since a
        // missing one reads as -1. The other types have no length rule here.
        if (t == "A" && len < 1)
            p << at + "LenCampo";
        if (t == "M" && len < 0)
            p << at + "LenCampo";
        if (d.ini.valueExists(c, "TipoInput") && !kInputTypes.count(d.intKey(c, "TipoInput")))
            p << at + "TipoInput " + d.key(c, "TipoInput");
        // A column without IdMask counts as 0, meaning it is on no mask; reading it through mask()
        // would give -1 and be reported as a bad id. Only ids above 0 enter the uniqueness set, so
        // 0 may occur many times.
        const int m = d.ini.valueExists(c, "IdMask") ? d.mask(c) : 0;
        if (m < 0)
            p << at + "IdMask";
        if (m > 0 && !masks.insert(m).second)
            p << at + QStringLiteral("IdMask %1 repeated").arg(m);
    }
    return p;
}

TEST(DefinitionFiles, InfNamesEveryTableOfTheProductAndNoBuiltIn)
{
    const QByteArray infBytes = ReadBytes(FindDataFile(kInf));
    ASSERT_FALSE(infBytes.isEmpty()) << "data/" << kInf.toStdString();
    EXPECT_TRUE(TextProblems(infBytes).isEmpty()) << TextProblems(infBytes).join("; ").toStdString();

    const auto ids = ProductDefinitions();
    // With 50 to 59 added below, the product has 21 table ids. Adding a table to the ".INF" means
    // adding its id here, because the sets are compared for equality and an extra id fails just
    // like a missing one.
    std::set<int> expected = {3, 63, 64, 65, 66, 67, 68, 82, 83, 84, 202};
    for (int id = 50; id <= 59; ++id)
        expected.insert(id);
    std::set<int> got;
    for (const auto& [id, file] : ids) {
        got.insert(id);
        EXPECT_FALSE(file.isEmpty()) << id;
        EXPECT_FALSE(FindDataFile(file).isEmpty()) << id << " " << file.toStdString();
        EXPECT_LE(file.size(), 50) << file.toStdString();
        EXPECT_LE(id, 1000);
    }
    EXPECT_EQ(got, expected);
    // The built-in ids must be absent from the ".INF", yet their files must still be shipped.
    for (const auto& [id, file] : kBuiltIns) {
        EXPECT_EQ(ids.count(id), 0u) << "built-in id " << id << " in the .INF";
        EXPECT_FALSE(FindDataFile(file).isEmpty()) << file.toStdString();
    }
}

TEST(DefinitionFiles, EveryDefinitionIsWellFormed)
{
    // Product and built-in definitions are checked together, so that a table name used by both
    // groups is noticed.
    std::map<int, QString> all = ProductDefinitions();
    for (const auto& [id, file] : kBuiltIns)
        all[id] = file;
    // Two ids may share one ".res", as 0 and 99 do with au-2025.res, so a table name seen twice is
    // an error only when it comes from a different file. Such a shared file is still checked under
    // each id, because some rules depend on the id.
    std::map<QString, QString> tableOwner; // table name -> ".res"
    for (const auto& [id, file] : all) {
        const Definition& d = Def(file);
        const QStringList problems = Problems(id, d);
        EXPECT_TRUE(problems.isEmpty()) << file.toStdString() << " (id " << id << "): "
                                        << problems.join("; ").toStdString();
        // emplace leaves an existing entry alone, so the iterator points at the first file that
        // claimed the table name and the message can name both.
        const auto [it, fresh] = tableOwner.emplace(d.table(), file.toLower());
        EXPECT_TRUE(fresh || it->second == file.toLower())
            << "table " << d.table().toStdString() << " in " << file.toStdString() << " and " << it->second.toStdString();
    }
}

TEST(DefinitionFiles, ElementSectionsHaveKey2SecondWithTheSelectionBox)
{
    for (const auto& [id, file] : ProductDefinitions()) {
        const Definition& d = Def(file);
        // The frontispiece has no key2 in second place; there the box with mask id 15 belongs to
        // key1. In the element sections it belongs to key2.
        if (id == 3) {
            EXPECT_NE(d.columnAt(2), "key2");
            EXPECT_EQ(d.mask("key1"), 15);
            continue;
        }
        // Table 202 is in the ".INF" but is not held to the key2 layout.
        if (id == 202)
            continue;
        EXPECT_EQ(d.columnAt(2), "key2") << file.toStdString();
        EXPECT_EQ(d.tipo("key2"), "S") << file.toStdString();
        EXPECT_EQ(d.mask("key2"), 15) << file.toStdString();
    }
}

// What a column must be for the part of the program that reads it.
enum Kind : char {
    // No demand on type or input; the column must still exist and satisfy any name, position, mask
    // id or length given.
    kAny = 0,
    kText = 'A',    // text column
    kNum = 'N',     // numeric column (N, S, $ or E)
    kDate = 'D',    // date column
    kList = 'L',    // a field whose value list the section fills: a list input type
    kCheck = 'C',   // check box holding "X": one character, input type 12
    kCf = 'F',      // codice fiscale: text of at least 16 characters
    kIntRange = 'Y' // field given an integer range: input type 9 or 10
};

// One demand on a column. Whatever is left at its default is not tested. The first of name,
// position and mask id that is given finds the column, and the others become checks on it: an
// empty name with position 13 and mask 113 takes the 13th column and then requires its mask id to
// be 113.
struct Expect {
    QString file;
    QString name; // empty: any column at pos
    int pos = 0;  // 0: any position
    int mask = -1;
    Kind kind = kAny;
    int minLen = 0;
};

// Returns the first mismatch as text, or an empty string when the column meets the demand.
QString Check(const Expect& e)
{
    const Definition& d = Def(e.file);
    QString col = e.name;
    // The order of these two lookups matters. Position is tried before mask id, so when both are
    // given a column that moved is reported with the wrong mask id instead of being found again
    // through its mask.
    if (col.isEmpty() && e.pos)
        col = d.columnAt(e.pos);
    if (col.isEmpty() && e.mask >= 0)
        col = d.columnOfMask(e.mask);
    // An unknown name, a position past the end, an unused mask id and a missing file all end here,
    // before any key of the column is read.
    if (col.isEmpty() || !d.position(col))
        return "missing";
    if (e.pos && d.position(col) != e.pos)
        return QStringLiteral("at position %1").arg(d.position(col));
    if (e.mask >= 0 && d.mask(col) != e.mask)
        return QStringLiteral("%1 has mask id %2").arg(col).arg(d.mask(col));
    const QString t = d.tipo(col);
    // Both values fall back to -1 when the key is missing, which none of the kinds that test them
    // accepts.
    const int input = d.intKey(col, "TipoInput");
    const int len = d.intKey(col, "LenCampo");
    switch (e.kind) {
    case kText:
        if (t != "A")
            return col + " is " + t;
        break;
    case kNum:
        if (!QStringLiteral("NS$E").contains(t))
            return col + " is " + t;
        break;
    case kDate:
        if (t != "D")
            return col + " is " + t;
        break;
    case kList:
        // These four input types are the ones that count as a field with a value list.
        if (input != 13 && input != 14 && input != 15 && input != 23)
            return QStringLiteral("%1 input type %2").arg(col).arg(input);
        break;
    case kCheck:
        // All three properties are required together; a one-character text column with another
        // input type is not accepted as a check box.
        if (t != "A" || len != 1 || input != 12)
            return col + " is no check box";
        break;
    case kCf:
        if (t != "A" || len < 16)
            return col + " is no codice fiscale";
        break;
    case kIntRange:
        if (input != 9 && input != 10)
            return QStringLiteral("%1 input type %2").arg(col).arg(input);
        break;
    case kAny:
        break;
    }
    // The length is tested after the kind and independently of it; 0 means no demand.
    if (e.minLen && len < e.minLen)
        return QStringLiteral("%1 length %2").arg(col).arg(len);
    return {};
}

// Builds an element's column name from a section prefix and the row and column, each padded to
// three digits: Rc("sf", 4, 13) gives "sf004013" and Rc("sq", 3, 1, "a") gives "sq003001a".
QString Rc(const char* sec, int row, int col, const char* suffix = "")
{
    return QStringLiteral("%1%2%3%4")
        .arg(QLatin1String(sec))
        .arg(row, 3, 10, QLatin1Char('0'))
        .arg(col, 3, 10, QLatin1Char('0'))
        .arg(QLatin1String(suffix));
}

// Collects the demands as a flat list, grouped by section. A column may appear more than once,
// each entry adding a condition, and the order affects nothing but the order of the messages. When
// a table's layout changes, the matching entry here has to change with it.
std::vector<Expect> ColumnsReadByTheProgram()
{
    std::vector<Expect> x;
    // Four shorthands for the ways a column is addressed: by name, by position, by mask id, or by
    // name together with mask id and, when not 0, position. They append to x by reference.
    auto name = [&](const char* f, const QString& n, Kind k = kAny, int minLen = 0) { x.push_back({f, n, 0, -1, k, minLen}); };
    auto at = [&](const char* f, int pos, Kind k, int minLen = 0) { x.push_back({f, QString(), pos, -1, k, minLen}); };
    auto mask = [&](const char* f, int m, Kind k = kAny) { x.push_back({f, QString(), 0, m, k, 0}); };
    auto full = [&](const char* f, const QString& n, int pos, int m, Kind k) { x.push_back({f, n, pos, m, k, 0}); };

    // Frontispiece: record B by name and by position, the mask handler, status and verification columns.
    const char* fr = "qrt-2025-fr.res";
    full(fr, "key1", 1, 15, kText);
    for (const char* c : {"protseparata", "eventi", "tipoinvio", "noprospetti", "sepcf1", "sepcf2"})
        name(fr, c, kText);
    for (const char* c : {"correttiva", "integrativ", "casipart", "dipendente", "autonomo", "capitali", "locbrevi",
                          "altrerit", "sepsost1", "sepdip1", "sepaut1", "sepcap1", "seplocbrevi1", "sepaltrerit1",
                          "sepsost2", "sepdip2", "sepaut2", "sepcap2", "seplocbrevi2", "sepaltrerit2", "incarsepar"})
        name(fr, c, kCheck);
    // This column is already listed as text above; the second entry adds the minimum length of 23.
    name(fr, "protseparata", kText, 23);
    at(fr, 10, kText);
    at(fr, 11, kText);
    at(fr, 12, kText, 11);
    x.push_back({fr, QString(), 13, 113, kCf, 0});
    at(fr, 14, kText, 2);
    at(fr, 15, kDate);
    at(fr, 16, kDate);
    at(fr, 17, kText, 11);
    // On this stretch the mask id is the position plus 100, so columns 18 to 33 carry mask ids 118
    // to 133. Inserting a column before them breaks both numbers at once.
    for (int pos = 18; pos <= 33; ++pos)
        x.push_back({fr, QString(), pos, 100 + pos, kCheck, 0}); // sections filled: SF .. SQ, SS, DI, ST, SV, SX, SY
    for (int pos : {56, 58, 59, 62, 65, 68, 71, 74, 77, 79, 83})
        at(fr, pos, kCheck);
    at(fr, 57, kText, 2);
    for (int pos : {61, 64, 67, 70, 73, 75, 80, 82})
        at(fr, pos, kCf);
    at(fr, 78, kDate);
    at(fr, 81, kText, 11);
    full(fr, "key3", 0, 100, kIntRange);
    full(fr, "cognome", 0, 103, kText);
    full(fr, "nome", 0, 104, kText);
    for (int m : {105, 106, 158})
        mask(fr, m, kCheck);
    for (int m : {108, 110, 111, 134, 148, 160, 163, 166, 169, 172, 176})
        mask(fr, m, kList);
    // These ids, 160 to 172 in steps of three, are already required to be lists; this entry also
    // pins them to positions 60 to 72.
    for (int pos : {60, 63, 66, 69, 72})
        x.push_back({fr, QString(), pos, 100 + pos, kList, 0});
    mask(fr, 175, kCf);
    // No kind is given, so it is enough that some column carries this mask id.
    mask(fr, 184);
    // Positions 75 and 78 and mask id 175 were checked above without a name. These entries tie
    // them to key4 and key5, so swapping two columns of the same kind is noticed.
    full(fr, "key4", 75, 175, kCf);  // intermediary of the engagement
    full(fr, "key5", 78, 178, kDate); // engagement date
    full(fr, "key6", 76, 176, kList);
    full(fr, "key16", 56, 156, kCheck);
    full(fr, "key17", 79, 179, kCheck);
    for (const char* c : {"key20", "key21", "key22", "key97", "key98", "key99"})
        name(fr, c, kText);
    name(fr, "key99", kText, 49);
    name(fr, "statosq", kText, 100);
    name(fr, "relazsq", kText, 100);

    // Extinct subjects: the lookups copy the third column.
    full("qrt-2025-estinti.res", "cfestinto", 3, 101, kCf);

    // The extinct subject's field and the filter of the SS totals.
    const std::vector<std::pair<const char*, const char*>> sections = {
        {"qrt-2025-sf.res", "sf"}, {"qrt-2025-sg.res", "sg"}, {"qrt-2025-sh.res", "sh"}, {"qrt-2025-si.res", "si"},
        {"qrt-2025-sk.res", "sk"}, {"qrt-2025-sl.res", "sl"}, {"qrt-2025-sm.res", "sm"}, {"qrt-2025-so.res", "so"},
        {"qrt-2025-sp.res", "sp"}, {"qrt-2025-sq.res", "sq"}, {"qrt-2025-ss.res", "ss"}};
    // The same element, row 1 column 1, heads these tables: "sf001001", "sg001001" and so on, in
    // third position with mask id 103. SY is checked apart because its column has a different
    // name.
    for (const auto& [f, s] : sections)
        full(f, Rc(s, 1, 1), 3, 103, kCf);
    full("qrt-2025-sy.res", "au000000", 3, 103, kCf);
    full("qrt-2025-sy.res", "eventi", 4, 104, kList);

    // SF: registry anchors, the mask's five rows, the SS totals.
    const char* sf = "qrt-2025-sf.res";
    mask(sf, 104, kList);
    name(sf, "sf003003", kCf);
    // Rows 4 to 8 take ten mask ids each. For row 4, g is 110: column 13 is a list with id 109 and
    // columns 14 to 18 are numbers with ids 110 to 114. Row 8 ends at 154.
    for (int i = 0; i < 5; ++i) {
        const int r = 4 + i, g = 110 + 10 * i;
        name(sf, Rc("sf", r, 1), kCf);
        name(sf, Rc("sf", r, 21), kCf);
        full(sf, Rc("sf", r, 13), 0, g - 1, kList);
        full(sf, Rc("sf", r, 14), 0, g, kNum);
        full(sf, Rc("sf", r, 15), 0, g + 1, kNum);
        full(sf, Rc("sf", r, 16), 0, g + 2, kNum);
        full(sf, Rc("sf", r, 17), 0, g + 3, kNum);
        full(sf, Rc("sf", r, 18), 0, g + 4, kNum);
    }

    // SG.
    const char* sg = "qrt-2025-sg.res";
    // Nine rows, 2 to 10, six mask ids apart: the lists are 105 and 108 for row 2, and 153 and 156
    // for row 10.
    for (int k = 0; k < 9; ++k) {
        name(sg, Rc("sg", 2 + k, 1), kCf);
        mask(sg, 105 + 6 * k, kList);
        mask(sg, 108 + 6 * k, kList);
        name(sg, Rc("sg", 2 + k, 15), kNum);
    }
    // Each block is a list followed by three numbers, so 158 goes with 159 to 161. Together with
    // the single ids below, the blocks cover 158 to 187 without a gap.
    for (int b : {158, 162, 166, 174, 178, 182}) {
        mask(sg, b, kList);
        for (int m = b + 1; m <= b + 3; ++m)
            mask(sg, m, kNum);
    }
    mask(sg, 170, kDate);
    for (int m : {171, 172, 173, 186, 187})
        mask(sg, m, kNum);
    for (int r : {11, 12, 13, 15, 16, 17})
        name(sg, Rc("sg", r, 4), kNum);
    full(sg, "sg023002", 0, 187, kNum);

    // SH.
    const char* sh = "qrt-2025-sh.res";
    name(sh, "sh002003", kCf);
    // Ten groups of number, list, number: ids 109 to 111 for the first, 136 to 138 for the last.
    // The loop below carries on from 139.
    for (int i = 0; i < 10; ++i) {
        mask(sh, 109 + 3 * i, kNum);
        mask(sh, 110 + 3 * i, kList);
        mask(sh, 111 + 3 * i, kNum);
    }
    for (int m = 139; m <= 160; ++m)
        mask(sh, m, (m == 144 || m == 147 || m == 150) ? kList : kNum);
    for (int r = 3; r <= 21; ++r)
        name(sh, Rc("sh", r, 3), kNum);

    // SI.
    const char* si = "qrt-2025-si.res";
    name(si, "si002003", kCf);
    // Groups of five ids for rows 4 to 13. For row 4 the numbers are 108, 109 and 111 and the list
    // is 112; column 4 is the one holding 111.
    for (int i = 0; i < 10; ++i) {
        mask(si, 108 + 5 * i, kNum);
        mask(si, 109 + 5 * i, kNum);
        mask(si, 111 + 5 * i, kNum);
        mask(si, 112 + 5 * i, kList);
        full(si, Rc("si", 4 + i, 4), 0, 111 + 5 * i, kNum);
    }
    // Apart from 159, these are the third id of a group of five. The groups of rows 9 to 11, which
    // would give 135, 140 and 145, are not required to be lists.
    for (int m : {110, 115, 120, 125, 130, 150, 155, 159})
        mask(si, m, kList);

    // SK: three blocks 29 mask ids apart.
    const char* sk = "qrt-2025-sk.res";
    mask(sk, 104, kList);
    name(sk, "sk003001", kCf);
    name(sk, "sk004003", kCf);
    for (int b = 0; b < 3; ++b) {
        // Rows 5, 6 and 7 use offsets 0, 29 and 58, so the check box 137 of the first block is 166
        // in the second and 195 in the third.
        const int o = 29 * b, r = 5 + b;
        name(sk, Rc("sk", r, 1), kCf);
        name(sk, Rc("sk", r, 13), kCf);
        for (int m : {112, 113, 114})
            mask(sk, m + o, kList);
        for (int m : {116, 117, 118, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136})
            mask(sk, m + o, kNum);
        mask(sk, 137 + o, kCheck);
        full(sk, Rc("sk", r, 45), 0, 133 + o, kNum);
        full(sk, Rc("sk", r, 46), 0, 134 + o, kNum);
    }

    // SL.
    const char* sl = "qrt-2025-sl.res";
    mask(sl, 104, kList);
    name(sl, "sl003003", kCf);
    // Rows 4 to 7, five ids apart: 110 to 112 for row 4 and 125 to 127 for row 7, the third id
    // belonging to column 16.
    for (int i = 0; i < 4; ++i) {
        mask(sl, 110 + 5 * i, kNum);
        mask(sl, 111 + 5 * i, kList);
        full(sl, Rc("sl", 4 + i, 16), 0, 112 + 5 * i, kNum);
    }
    for (int r = 4; r <= 12; ++r)
        name(sl, Rc("sl", r, 1), kCf);
    for (int r = 8; r <= 12; ++r)
        name(sl, Rc("sl", r, 19), kNum);

    // SM: 22 rows, the last tax 194.
    const char* sm = "qrt-2025-sm.res";
    name(sm, "sm002003", kCf);
    for (int i = 0; i < 22; ++i) {
        mask(sm, 108 + 4 * i, kNum);
        mask(sm, 109 + 4 * i, kList);
        full(sm, Rc("sm", 3 + i, 4), 0, 110 + 4 * i, kNum);
    }

    // SO.
    const char* so = "qrt-2025-so.res";
    name(so, "so002003", kCf);
    // Rows 3 to 6, twelve ids apart; the last row uses 144 to 149. The id 113 + 12k needs only to
    // exist, whatever its kind.
    for (int k = 0; k < 4; ++k) {
        name(so, Rc("so", 3 + k, 1), kCf);
        name(so, Rc("so", 3 + k, 22), kCf);
        mask(so, 108 + 12 * k, kList);
        mask(so, 109 + 12 * k, kList);
        mask(so, 110 + 12 * k, kText);
        mask(so, 111 + 12 * k, kIntRange);
        mask(so, 113 + 12 * k);
    }
    // Two blocks of the same shape, 13 ids apart: 156 to 166 and 169 to 179.
    for (int o : {0, 13}) {
        for (int m : {156, 157, 159, 160, 161, 162, 163, 164, 165})
            mask(so, m + o, kNum);
        mask(so, 158 + o, kList);
        mask(so, 166 + o, kCheck);
    }
    // Six groups of three lists, 14 ids apart, running from 181 to 264.
    for (int k = 0; k < 6; ++k)
        for (int m : {181, 187, 194})
            mask(so, m + 14 * k, kList);

    // SP.
    const char* sp = "qrt-2025-sp.res";
    // Rows 2 to 6 use four ids each, of which the first three are checked: 105 to 107, then up to
    // 121 to 123.
    for (int i = 0; i < 5; ++i) {
        mask(sp, 105 + 4 * i, kNum);
        mask(sp, 106 + 4 * i, kList);
        full(sp, Rc("sp", 2 + i, 4), 0, 107 + 4 * i, kNum);
    }
    for (int m = 124; m <= 131; ++m)
        mask(sp, m, kNum);
    mask(sp, 133);
    full(sp, "sp020001", 0, 139, kCf);
    full(sp, "sp021001", 0, 140, kCf);

    // SQ: the codice fiscale of row 2 in column 7, each row's period in columns 8 + 9(r-3) and 9 + 9(r-3).
    const char* sq = "qrt-2025-sq.res";
    mask(sq, 104, kList);
    x.push_back({sq, "sq002003", 7, -1, kCf, 0});
    // Ten rows, 3 to 12, with nine columns and nine mask ids each. Row 3 has its period in columns
    // 8 and 9, the latter with id 110; row 12 has it in columns 89 and 90, with id 191.
    for (int j = 0; j < 10; ++j) {
        const int r = 3 + j;
        x.push_back({sq, Rc("sq", r, 1, "a"), 8 + 9 * j, -1, kText, 0});
        x.push_back({sq, Rc("sq", r, 1, "b"), 9 + 9 * j, 110 + 9 * j, kList, 0});
        mask(sq, 111 + 9 * j, kNum);
        mask(sq, 112 + 9 * j, kList);
        mask(sq, 114 + 9 * j, kText);
        mask(sq, 115 + 9 * j, kList);
        mask(sq, 116 + 9 * j, kDate);
    }
    // Twelve runs of seven numbers, ten ids apart: 199 to 205 up to 309 to 315. The three ids
    // between two runs are not checked.
    for (int k = 0; k <= 11; ++k)
        for (int m = 199 + 10 * k; m <= 205 + 10 * k; ++m)
            mask(sq, m, kNum);

    // ST and SV rows: writer, import, F24 take-over, print, tax-code summary and delete command.
    for (const auto& [f, p] : {std::pair<const char*, const char*>{"qrt-2025-st.res", "stxxx"}, {"qrt-2025-sv.res", "svxxx"}}) {
        for (const char* c : {"000", "001", "001a", "001b", "010", "011", "015"})
            name(f, QLatin1String(p) + c, kText);
        for (const char* c : {"002", "006", "007", "008", "016"})
            name(f, QLatin1String(p) + c, kNum);
        name(f, QLatin1String(p) + "009", kCheck);
        name(f, QLatin1String(p) + "014", kDate);
        name(f, QLatin1String(p) + "000", kCf);
    }
    const char* st = "qrt-2025-st.res";
    // The mask ids of ST and SV cannot share a loop: ST has stscelta at 103, so its stxxx000 is at
    // 104 while svxxx000 is at 103, and the distance between the two grows further down.
    full(st, "stscelta", 0, 103, kList);
    full(st, "stxxx000", 0, 104, kCf);
    mask(st, 105, kList);
    full(st, "stxxx001a", 0, 106, kText);
    full(st, "stxxx001b", 0, 107, kList);
    for (int m : {108, 110, 111})
        mask(st, m, kNum);
    full(st, "stxxx010", 0, 113, kText);
    full(st, "stxxx011", 0, 114, kText);
    mask(st, 115);
    full(st, "stxxx014", 0, 116, kDate);
    full(st, "stxxx015", 0, 117, kList);
    const char* sv = "qrt-2025-sv.res";
    full(sv, "svxxx000", 0, 103, kCf);
    full(sv, "svxxx001", 0, 104, kList);
    full(sv, "svxxx001a", 0, 105, kText);
    full(sv, "svxxx001b", 0, 106, kList);
    full(sv, "svxxx007", 0, 109, kNum);
    full(sv, "svxxx008", 0, 110, kNum);
    mask(sv, 107);
    mask(sv, 108);
    mask(sv, 111);
    full(sv, "svxxx010", 0, 112, kText);
    full(sv, "svxxx011", 0, 113, kText);
    full(sv, "svxxx014", 0, 114, kDate);
    full(sv, "svxxx015", 0, 115, kList);

    // ST rows 26-37 (10 columns a row) and 38-49 (12 columns a row, 14 mask ids).
    const char* st3 = "qrt-2025-st3.res";
    full(st3, "stxxx000", 3, 103, kCf);
    name(st3, "st026001", kText);
    name(st3, "st026002", kText);
    x.push_back({st3, "st026003", 6, -1, kCf, 0});
    // Rows 27 to 37. Columns and mask ids both advance by ten, so the "a" column's id is its
    // position plus 100: 7 and 107 for row 27, 107 and 207 for row 37.
    for (int k = 0; k <= 10; ++k) {
        const int r = 27 + k, b = 107 + 10 * k;
        x.push_back({st3, Rc("st", r, 1, "a"), 7 + 10 * k, b, kList, 0});
        x.push_back({st3, Rc("st", r, 1, "b"), 8 + 10 * k, b + 1, kList, 0});
        for (int c : {2, 6, 7, 8})
            name(st3, Rc("st", r, c), kNum);
        full(st3, Rc("st", r, 7), 0, b + 4, kNum);
        name(st3, Rc("st", r, 9), kCheck);
        full(st3, Rc("st", r, 10), 0, b + 7, kText);
        full(st3, Rc("st", r, 11), 0, b + 8, kText);
        full(st3, Rc("st", r, 14), 0, b + 9, kDate);
    }
    const char* st2 = "qrt-2025-st2.res";
    full(st2, "stxxx000", 3, 103, kCf);
    name(st2, "st038001", kText);
    name(st2, "st038002", kText);
    x.push_back({st2, "st038003", 6, -1, kCf, 0});
    // Rows 39 to 49. Positions advance by 12 but mask ids by 14, so one cannot be worked out from
    // the other: row 39 starts at position 7 with id 107, row 40 at position 19 with id 121.
    for (int k = 0; k <= 10; ++k) {
        const int r = 39 + k, b = 107 + 14 * k;
        x.push_back({st2, Rc("st", r, 1, "a"), 7 + 12 * k, b, kList, 0});
        x.push_back({st2, Rc("st", r, 1, "b"), 8 + 12 * k, b + 1, kList, 0});
        for (int c : {2, 3, 4, 6, 8})
            name(st2, Rc("st", r, c), kNum);
        full(st2, Rc("st", r, 7), 0, b + 7, kNum);
        name(st2, Rc("st", r, 9), kCheck);
        full(st2, Rc("st", r, 10), 0, b + 10, kText);
        full(st2, Rc("st", r, 11), 0, b + 11, kText);
        full(st2, Rc("st", r, 14), 0, b + 13, kDate);
    }

    // SX: the import's 94 elements, one field each, mask ids 103 to 196 in order.
    const char* sx = "qrt-2025-sx.res";
    // Rows and their columns are spelled out because they have gaps: row 37 has no column 5, and
    // row 47 has columns 1, 4 and 5.
    const std::vector<std::pair<int, std::vector<int>>> sxRows = {
        {1, {1, 2, 3, 4, 5, 6, 7, 8}}, {2, {1, 2}}, {3, {1, 2, 3, 4}}, {4, {1, 2, 3, 4, 5, 6}}, {31, {1, 2, 3}},
        {32, {1, 2}}, {33, {1, 2}}, {34, {1, 2}}, {37, {1, 2, 3, 4, 6}}, {40, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {41, {1, 2, 3, 4, 5, 6, 7, 8}}, {42, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, {44, {1, 2, 3, 4, 5, 6, 7}},
        {46, {1, 2, 3, 4, 5, 6, 7, 8}}, {47, {1, 4, 5}}, {48, {1, 2, 3, 4, 5, 6, 7}}, {49, {1, 2, 3, 4, 5, 6, 7}}};
    // The id runs on through the whole table, one step per column, so the order of sxRows matters:
    // row 1 takes 103 to 110 and row 2 starts at 111. A column added in the middle shifts all the
    // ids after it.
    int m = 103;
    for (const auto& [r, cols] : sxRows)
        for (int c : cols) {
            // Columns are numeric unless a case below says otherwise. The text columns 2 and 4 of
            // row 48 have to be tested before the general case for that row, or they would pass
            // with any type.
            Kind k = kNum;
            if (r == 31)
                k = kCheck;
            else if ((r == 46 && (c == 4 || c == 6)) || (r == 48 && (c == 2 || c == 4)))
                k = kText;
            else if (r == 48)
                k = kAny; // codes with a value list, read as digits by the import
            full(sx, Rc("sx", r, c), 0, m++, k);
        }
    // These ids fall in row 48, which starts at 183: they are its columns 1, 2, 3 and 5.
    for (int lm : {183, 184, 185, 187})
        mask(sx, lm, kList);

    // SS: each total lands in a numeric field.
    const char* ss = "qrt-2025-ss.res";
    // Ids 110 and 125 are left out of the numeric run and not checked at all.
    for (int sm2 = 104; sm2 <= 128; ++sm2)
        if (sm2 != 110 && sm2 != 125)
            mask(ss, sm2, kNum);
    for (int r = 4; r <= 8; ++r) {
        name(sf, Rc("sf", r, 17), kNum);
        name(sf, Rc("sf", r, 18), kNum);
    }
    for (int r = 4; r <= 13; ++r)
        name(si, Rc("si", r, 4), kNum);
    for (int r = 3; r <= 24; ++r)
        name(sm, Rc("sm", r, 4), kNum);

    // DI: code and amount columns that the SX totals read, with the mask's list fields.
    const char* di = "qrt-2025-di.res";
    // Twenty rows, four ids apart: the two lists are 104 and 105 for row 1, and 180 and 181 for
    // row 20.
    for (int r = 1; r <= 20; ++r) {
        full(di, Rc("di", r, 2), 0, 104 + 4 * (r - 1), kList);
        mask(di, 105 + 4 * (r - 1), kList);
        name(di, Rc("di", r, 5), kNum);
    }

    // SY: the import's map and the mask's lists and limits.
    const char* sy = "qrt-2025-sy.res";
    for (int r = 2; r <= 6; ++r)
        for (int c = 1; c <= 11; ++c)
            name(sy, Rc("sy", r, c), kText);
    // Five groups 11 ids apart, with a list at each second id: 107, 109, 111, 113 and 115 in the
    // first group, 151 to 159 in the last.
    for (int g = 0; g < 5; ++g)
        for (int k = 0; k < 5; ++k)
            mask(sy, 107 + 11 * g + 2 * k, kList);
    for (int r = 7; r <= 10; ++r) {
        name(sy, Rc("sy", r, 1), kText);
        name(sy, Rc("sy", r, 2), kNum);
        name(sy, Rc("sy", r, 3), kText);
    }
    name(sy, "sy011001", kText);
    name(sy, "sy011002", kNum);
    for (int r = 12; r <= 15; ++r) {
        name(sy, Rc("sy", r, 1), kText);
        name(sy, Rc("sy", r, 2), kNum);
        name(sy, Rc("sy", r, 3), kNum);
    }
    for (int lm : {161, 162, 164, 165, 167, 168, 170, 171})
        mask(sy, lm, kNum);
    // Rows 16 to 20 have 15 columns and 15 mask ids each, so the lists at 174 and 180 for row 16
    // become 234 and 240 for row 20.
    for (int r = 16; r <= 20; ++r) {
        for (int c : {1, 2, 3, 5, 6, 7, 8, 9})
            name(sy, Rc("sy", r, c), kText);
        name(sy, Rc("sy", r, 4), kDate);
        for (int c = 10; c <= 15; ++c)
            name(sy, Rc("sy", r, c), kNum);
        mask(sy, 174 + 15 * (r - 16), kList);
        mask(sy, 180 + 15 * (r - 16), kList);
    }

    // Processed receipts.
    name("tel-2025-ricevute.res", "key1", kText);
    name("tel-2025-ricevute.res", "key2", kText);

    // Single registry (ids 0 and 99): the registry record, the registry masks, the take-overs.
    const char* au = "au-2025.res";
    full(au, "key1", 1, 15, kCf);
    for (const char* c : {"part_iva", "cogn_rag_s", "nome", "luogonasci", "prov_nasci", "sesso", "telefono", "fax",
                          "cellulare", "email", "codcom", "cap_r", "comune_r", "prov_r", "ind_r", "tipo_r", "indirizz_r",
                          "n_civico_r", "frazione_r", "codcom_df", "cap_la", "comune_la", "prov_la", "ind_la", "tipo_la",
                          "indiriz_la", "n_civic_la", "frazion_la", "cap_sl", "comune_sl", "prov_sl", "ind_sl", "cap_df",
                          "comune_df", "prov_df", "ind_df", "cfrapprleg", "cf_estero", "cod_estero", "st_estero",
                          "contea", "res_estera", "ind_estera"})
        name(au, c);
    name(au, "datanascit", kDate);
    name(au, "email", kText, 100);
    // These pairs fix which column sits behind which mask id, without a demand on type; the list
    // fields among them, sesso, tipo_r and tipo_la, are checked by id just after.
    for (const auto& [c, mk] : std::vector<std::pair<const char*, int>>{
             {"part_iva", 101}, {"cogn_rag_s", 102}, {"nome", 103}, {"datanascit", 104}, {"luogonasci", 105},
             {"prov_nasci", 106}, {"sesso", 107}, {"codcom", 111}, {"codcom_df", 142}, {"cap_r", 112},
             {"comune_r", 113}, {"prov_r", 114}, {"ind_r", 115}, {"cap_la", 118}, {"comune_la", 119},
             {"prov_la", 120}, {"ind_la", 121}, {"cap_sl", 122}, {"comune_sl", 123}, {"prov_sl", 124},
             {"ind_sl", 125}, {"cap_df", 126}, {"comune_df", 127}, {"prov_df", 128}, {"ind_df", 129},
             {"tipo_r", 217}, {"indirizz_r", 218}, {"n_civico_r", 219}, {"tipo_la", 221}, {"indiriz_la", 222},
             {"n_civic_la", 223}, {"cod_estero", 151}, {"st_estero", 152}})
        full(au, c, 0, mk, kAny);
    for (int lm : {107, 217, 221})
        mask(au, lm, kList);
    for (int m2 : {153, 154, 155})
        mask(au, m2);

    // Further registry data (ids 500 and 98).
    const char* aa = "au-2025-altro.res";
    full(aa, "key1", 1, 15, kCf);
    for (const char* c : {"cod_region", "cod_att_", "cod_quadro", "studi", "parametri", "inapplicab", "cod_nat_gi",
                          "liquidaz", "c_separata", "matr_inps", "sede_inps", "codcom3112", "com0101ac",
                          "codcomfus2017", "codcomfusac"})
        name(aa, c);
    full(aa, "cod_region", 0, 130, kText);
    full(aa, "cod_att_", 0, 131, kText);
    full(aa, "cod_quadro", 0, 132, kList);
    full(aa, "liquidaz", 0, 139, kList);
    full(aa, "codcom3112", 0, 316, kText);
    full(aa, "com0101ac", 0, 318, kText);
    for (int m2 : {140, 320})
        mask(aa, m2);
    mask(aa, 317, kNum);
    mask(aa, 319, kNum);

    // Intermediaries: header record A and the intermediary mask.
    const char* tf = "tel-fornitori-v12.res";
    full(tf, "key1", 1, 15, kCf);
    for (const char* c : {"cognome", "nome", "sesso", "comunenasc", "provincian", "comune", "prov", "indirizzo", "cap",
                          "comunel", "provl", "indirizzol", "capl", "comunecaf", "provcaf", "indirizzoc", "capcaf",
                          "tipo_utent", "spazio_ute"})
        name(tf, c, kText);
    name(tf, "datadinasc", kDate);
    name(tf, "spazio_ute", kText, 100);
    // Three address groups, each with postcode, town and province on consecutive ids: 107 to 109,
    // 111 to 113 and 117 to 119.
    for (const auto& [c, mk] : std::vector<std::pair<const char*, int>>{
             {"cap", 107}, {"comune", 108}, {"prov", 109}, {"capl", 111}, {"comunel", 112}, {"provl", 113},
             {"capcaf", 117}, {"comunecaf", 118}, {"provcaf", 119}})
        full(tf, c, 0, mk, kText);
    full(tf, "tipo_utent", 0, 115, kList);

    // Trace, notes, register and control modules.
    name("trace.res", "descriz");
    name("appunti.res", "descriz");
    const char* rg = "tel-2025-registro.res";
    name(rg, "key1", kText);
    // Built by hand because it joins a name with a position but no mask id, which none of the
    // shorthands above offers.
    x.push_back({rg, "key2", 2, -1, kNum, 0});
    for (const char* c : {"nomefile", "dtcreazion", "stcontroll", "dtinvio", "dtricevuta", "stato"})
        name(rg, c, kText);
    name(rg, "intermed", kCf);
    name(rg, "protocollo", kText, 17);
    name(rg, "stcontroll", kText, 21);
    for (const char* c : {"key1", "descrizione", "nomejar", "classecontrollo", "classevisualizza", "datapubblica",
                          "versione", "dataversione"})
        name("tel-controlli.res", c, kText);
    return x;
}

TEST(DefinitionFiles, ColumnsTheProgramReadsAreWhereItReadsThem)
{
    const std::vector<Expect> expected = ColumnsReadByTheProgram();
    // An empty list would let the loop below pass without having checked anything.
    ASSERT_FALSE(expected.empty());
    // EXPECT lets the loop go on after a failure, so one run lists all the misplaced columns, each
    // with the name, position and mask id that were asked for.
    for (const Expect& e : expected) {
        const QString problem = Check(e);
        EXPECT_TRUE(problem.isEmpty()) << e.file.toStdString() << " " << e.name.toStdString() << " pos " << e.pos
                                       << " mask " << e.mask << ": " << problem.toStdString();
    }
}

TEST(DefinitionFiles, ModuleHeadersAndProgressiveHaveTheirWidths)
{
    // Module headers written with one-character and code formats must hold short codes.
    EXPECT_LE(Def("qrt-2025-st.res").intKey("stxxx001", "LenCampo"), 2);
    EXPECT_LE(Def("qrt-2025-sv.res").intKey("svxxx001", "LenCampo"), 2);
    // These two widths must match exactly, whereas the codes above have just an upper limit of two
    // characters.
    EXPECT_EQ(Def("qrt-2025-st.res").intKey("stxxx001a", "LenCampo"), 2);
    EXPECT_EQ(Def("qrt-2025-st.res").intKey("stxxx001b", "LenCampo"), 4);
    // The progressive number is a number, so that its highest value is the numeric one.
    EXPECT_EQ(Def("qrt-2025-fr.res").tipo("key3"), "S");
}

} // namespace

// The file tables look names up without regard to case: two shipped files whose names
// differ only in case would hand one of them out for the other (the sections panel
// "QRT-2025-SQ.MSK" against the SQ section's mask).
TEST(DefinitionFiles, NoTwoShippedFilesDifferOnlyInCase)
{
    // Maps each lower-case name to the first spelling met. A second file with the same lower-case
    // name is not inserted, and the message shows both spellings.
    std::map<QString, QString> visti;
    for (const QString& nome : QDir(DataDir()).entryList(QDir::Files)) {
        const auto [it, nuovo] = visti.emplace(nome.toLower(), nome);
        EXPECT_TRUE(nuovo) << nome.toStdString() << " / " << it->second.toStdString();
    }
}
