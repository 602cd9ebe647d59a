/*
 * Checks that workbooks are read, written and refused correctly. Helpers build input files piece
 * by piece, as ".xlsx" archives through libzip or as the raw bytes of an ".xls", so the reader
 * meets layouts that a plain save and load would not show it. Other tests save through Workbook or
 * XlsxWriter and load the result into a new Workbook. Tests of a failing load first put "x" in A1
 * and expect it there afterwards, so a load may replace the old content only once it has
 * succeeded. The ".xls" tests share a fixture that sets the reader program for the whole process.
 */
#include "platform/Workbook.h"
#include "platform/XlsxWriter.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QVariant>
#include <QtEndian>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <vector>

namespace {

// One member of a zip file, whole; empty when it cannot be read.
QByteArray MembroZip(const QString& nomeFile, const char* membro)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(nomeFile).constData(), ZIP_RDONLY, &err);
    if (!z)
        return {};
    QByteArray r;
    zip_stat_t st;
    // The directory's uncompressed size is needed first, to make the buffer large enough for one
    // read.
    if (zip_stat(z, membro, 0, &st) == 0) {
        if (zip_file_t* f = zip_fopen(z, membro, 0)) {
            r.resize(qsizetype(st.size));
            // A short read, or the -1 of a failed one, empties the result, so a caller does not
            // get part of a member.
            if (zip_fread(f, r.data(), st.size) != zip_int64_t(st.size))
                r.clear();
            zip_fclose(f);
        }
    }
    zip_close(z);
    return r;
}

// An ".xlsx" as another program writes it: inline strings, a shared string in rich-text
// runs with a phonetic guide, cells without a reference, a formula with its value.
bool ScriviXlsxEsterno(const QString& nome)
{
    int err = 0;
    const QByteArray n = QFile::encodeName(nome);
    zip_t* z = zip_open(n.constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return false;
    auto aggiungi = [z](const char* membro, const char* testo) {
        // The 0 leaves the text with the caller. libzip reads it only in zip_close, which suits
        // string literals, as they live for the whole program.
        zip_source_t* s = zip_source_buffer(z, testo, strlen(testo), 0);
        return s && zip_file_add(z, membro, s, ZIP_FL_OVERWRITE) >= 0;
    };
    // The relationships stand in the opposite order to the sheets, and one target is absolute
    // while the other is relative to xl. A reader must go from the sheet to its id to its target:
    // Dati, rId7, worksheets/a.xml. In a.xml the cells after B2 carry no reference and so are C2
    // and D2, and the row after row 2 has no number and so is row 3.
    const bool ok =
        aggiungi("xl/workbook.xml",
                 R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                 R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)"
                 R"(<sheet name="Dati" sheetId="1" r:id="rId7"/><sheet name="Vuoto" sheetId="2" r:id="rId8"/></sheets></workbook>)")
        && aggiungi("xl/_rels/workbook.xml.rels",
                    R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                    R"(<Relationship Id="rId8" Target="/xl/worksheets/b.xml"/><Relationship Id="rId7" Target="worksheets/a.xml"/></Relationships>)")
        && aggiungi("xl/sharedStrings.xml",
                    R"(<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                    R"(<si><r><t>Ros</t></r><r><t xml:space="preserve">si </t></r><rPh><t>ロッシ</t></rPh></si></sst>)")
        && aggiungi("xl/worksheets/a.xml",
                    R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
                    R"(<row r="2"><c r="B2" t="inlineStr"><is><t>città</t></is></c><c t="s"><v>0</v></c><c><v>12.5</v></c></row>)"
                    R"(<row><c r="A3" t="b"><v>1</v></c><c r="D3"><f>SUM(D2:D2)</f><v>12.5</v></c><c r="E3" t="str"><f>"x"&amp;"y"</f><v>xy</v></c></row>)"
                    R"(</sheetData></worksheet>)")
        && aggiungi("xl/worksheets/b.xml",
                    R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData/></worksheet>)");
    if (!ok) {
        // Drops the archive without writing. Nothing reaches the disk before zip_close, so the
        // result of that call decides whether the file was written.
        zip_discard(z);
        return false;
    }
    return zip_close(z) == 0;
}

// Appends the value low byte first whatever the machine's own order, as the zip and ".xls"
// structures need.
void u16(QByteArray& b, quint16 v)
{
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}
void u32(QByteArray& b, quint32 v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}
// A record is its type, the length of its data and the data. The length has 16 bits, so dati must
// stay under 65536 bytes.
void record(QByteArray& b, quint16 tipo, const QByteArray& dati)
{
    u16(b, tipo);
    u16(b, quint16(dati.size()));
    b.append(dati);
}

// A workbook of one sheet "Dati" whose sheet data is given.
bool ScriviXlsxFoglio(const QString& nome, const QByteArray& righe)
{
    int err = 0;
    const QByteArray n = QFile::encodeName(nome);
    // ZIP_TRUNCATE discards an archive already at this path, so a test can write the same file
    // name again in a loop.
    zip_t* z = zip_open(n.constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return false;
    std::vector<QByteArray> testi; // libzip reads the buffers when the archive closes
    auto aggiungi = [z, &testi](const char* membro, const QByteArray& testo) {
        // Keeps the bytes alive after the caller's temporary is gone. When the vector grows, the
        // QByteArray objects move but their character data stays where it is, so pointers already
        // given to libzip stay valid.
        testi.push_back(testo);
        zip_source_t* s = zip_source_buffer(z, testi.back().constData(), zip_uint64_t(testi.back().size()), 0);
        return s && zip_file_add(z, membro, s, ZIP_FL_OVERWRITE) >= 0;
    };
    // The rows go in unescaped between the sheetData tags, so the caller gives finished XML,
    // including cells outside a row where a test wants them.
    const bool ok =
        aggiungi("xl/workbook.xml",
                 R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                 R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)"
                 R"(<sheet name="Dati" sheetId="1" r:id="rId1"/></sheets></workbook>)")
        && aggiungi("xl/_rels/workbook.xml.rels",
                    R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                    R"(<Relationship Id="rId1" Target="worksheets/a.xml"/></Relationships>)")
        && aggiungi("xl/worksheets/a.xml",
                    R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                    "<sheetData>" + righe
                        + "</sheetData></worksheet>");
    if (!ok) {
        zip_discard(z);
        return false;
    }
    return zip_close(z) == 0;
}

// pos counts from the start of b, and the whole number must lie inside it; le32 below needs the
// same of its four bytes.
quint16 le16(const QByteArray& b, qsizetype pos)
{
    return qFromLittleEndian<quint16>(b.constData() + pos);
}
quint32 le32(const QByteArray& b, qsizetype pos)
{
    return qFromLittleEndian<quint32>(b.constData() + pos);
}

// Makes the archive's directory declare another uncompressed size for one member, as
// a crafted file does; beyond 32 bits the size goes into a zip64 extra field.
bool DichiaraDimensione(const QString& nome, const QByteArray& membro, quint64 dimensione)
{
    // Only the directory at the end of the archive is rewritten. The member's own header and its
    // compressed data stay as they were, so the declared size no longer fits the data.
    QFile f(nome);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray zip = f.readAll();
    f.close();
    // The end record closes the archive, so it is looked for from the back. Its last field, at
    // offset 20, is the length of an archive comment; archives with a comment are turned down.
    const qsizetype fine = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (fine < 0 || le16(zip, fine + 20) != 0)
        return false;
    const quint32 inizioCartella = le32(zip, fine + 16);
    QByteArray cartella;
    bool trovato = false;
    for (qsizetype p = inizioCartella; p < fine;) {
        // Each directory entry begins with this signature. Another value means the walk is out of
        // step with the entries.
        if (le32(zip, p) != 0x02014b50)
            return false;
        // An entry is 46 fixed bytes, then name, extra field and comment, whose lengths stand at
        // offsets 28, 30 and 32. For "xl/workbook.xml", 15 characters, without the other two, that
        // makes 61 bytes.
        const qsizetype lunghezza = 46 + le16(zip, p + 28) + le16(zip, p + 30) + le16(zip, p + 32);
        QByteArray voce = zip.mid(p, lunghezza);
        if (zip.mid(p + 46, le16(zip, p + 28)) == membro) {
            trovato = true;
            // The comparison is strict because the all-ones value is itself the mark that sends a
            // reader to the zip64 field.
            if (dimensione < 0xFFFFFFFFu) {
                qToLittleEndian(quint32(dimensione), voce.data() + 24);
            } else {
                qToLittleEndian(quint32(0xFFFFFFFFu), voce.data() + 24);
                QByteArray extra;
                // The extra field is an id of 1, a data length of 8 and the 64-bit size, 12 bytes
                // in all.
                u16(extra, 0x0001);
                u16(extra, 8);
                char v[8];
                qToLittleEndian(dimensione, v);
                extra.append(v, 8);
                // Goes behind any extra fields already there and before the comment. The extra
                // length at offset 30 then has to grow by the same 12 bytes, or the next entry
                // would be looked for in the wrong place.
                voce.insert(46 + le16(zip, p + 28) + le16(zip, p + 30), extra);
                qToLittleEndian(quint16(le16(zip, p + 30) + extra.size()), voce.data() + 30);
            }
        }
        cartella += voce;
        p += lunghezza;
    }
    QByteArray fondo = zip.mid(fine);
    // The directory may have grown, so its size in the end record is set again. Its start stays
    // valid, since nothing before it changes.
    qToLittleEndian(quint32(cartella.size()), fondo.data() + 12);
    // The file is opened for writing only once the member has been found; otherwise it stays
    // untouched.
    if (!trovato || !f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(zip.left(inizioCartella) + cartella + fondo);
    return true;
}

// The smallest ".xls" an old spreadsheet program would write: a compound file holding
// the "Workbook" stream, with a sheet "Dati" whose A1 is the shared string testo
// (single-byte characters) and B2 the number 45657.
QByteArray XlsMinimo(const QByteArray& testo = "Rossi")
{
    // Opens each of the two parts of the stream, first the workbook's globals and then the sheet's
    // cells; only the type differs.
    const auto bof = [](quint16 tipo) {
        QByteArray d;
        u16(d, 0x0600);
        u16(d, tipo);
        u16(d, 0x0DBB);
        u16(d, 0x07CC);
        u32(d, 0);
        u32(d, 6);
        return d;
    };
    QByteArray globali;
    record(globali, 0x0809, bof(0x0005));
    QByteArray codepage;
    u16(codepage, 1252);
    record(globali, 0x0042, codepage);
    // The two cells below refer to format 15, the last of these sixteen.
    for (int i = 0; i < 16; ++i)
        record(globali, 0x00E0, QByteArray(20, '\0')); // cell formats, all "General"
    // The sheet's record starts with the stream position of its cells, known only when the globals
    // are complete. This remembers the place, 4 bytes past the record's type and length, and the
    // zero written there for now is replaced below.
    const qsizetype posFoglio = globali.size() + 4;
    QByteArray foglio;
    u32(foglio, 0);
    u16(foglio, 0);
    foglio.append(char(4)).append('\0').append("Dati");
    record(globali, 0x0085, foglio);
    QByteArray sst;
    u32(sst, 1);
    u32(sst, 1);
    // The length counts characters, which equals the number of bytes because each character is
    // stored in one.
    u16(sst, quint16(testo.size()));
    sst.append('\0').append(testo);
    record(globali, 0x00FC, sst);
    record(globali, 0x000A, {});
    // The cells follow the globals directly in the stream, so the size of the globals is the
    // position of the sheet.
    qToLittleEndian(quint32(globali.size()), globali.data() + posFoglio);

    QByteArray celle;
    record(celle, 0x0809, bof(0x0010));
    // The used area as first and one-past-last row, then column: 0 to 2 both ways covers A1 to B2.
    QByteArray dimensioni;
    u32(dimensioni, 0);
    u32(dimensioni, 2);
    u16(dimensioni, 0);
    u16(dimensioni, 2);
    u16(dimensioni, 0);
    record(celle, 0x0200, dimensioni);
    // Row 0, column 0, format 15 and string 0: A1 shows the first entry of the shared strings.
    QByteArray etichetta;
    u16(etichetta, 0);
    u16(etichetta, 0);
    u16(etichetta, 15);
    u32(etichetta, 0);
    record(celle, 0x00FD, etichetta);
    QByteArray numero;
    // Row and column count from zero, so 1 and 1 is B2.
    u16(numero, 1);
    u16(numero, 1);
    u16(numero, 15);
    const double valore = 45657;
    char byte[8];
    std::memcpy(byte, &valore, 8);
    numero.append(byte, 8);
    record(celle, 0x0203, numero);
    record(celle, 0x000A, {});

    // the stream fills 8 sectors of 512 bytes (at the mini-stream cutoff: no mini FAT)
    QByteArray stream = globali + celle;
    // The padding cannot be negative: globals and cells together must fit in 4096 bytes, which
    // limits how long testo may be.
    stream.append(QByteArray(4096 - stream.size(), '\0'));
    QByteArray h("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    h.append(QByteArray(16, '\0'));
    // The 9 gives the sector size as a power of two, 512 bytes, which the FAT, the directory and
    // the stream below all keep to.
    for (quint16 v : {quint16(0x003E), quint16(0x0003), quint16(0xFFFE), quint16(9), quint16(6)})
        u16(h, v);
    h.append(QByteArray(6, '\0'));
    for (quint32 v : {0u, 1u, 1u, 0u, 4096u, 0xFFFFFFFEu, 0u, 0xFFFFFFFEu, 0u, 0u})
        u32(h, v);
    // The last of the ten values above is the first of 109 places for FAT sector numbers and names
    // sector 0; the other 108 are marked unused. The header thus comes to 8 + 16 + 10 + 6 + 40 +
    // 432 = 512 bytes, and sector 0 follows directly.
    for (int i = 1; i < 109; ++i)
        u32(h, 0xFFFFFFFF);
    QByteArray fat;
    u32(fat, 0xFFFFFFFD); // the FAT itself
    u32(fat, 0xFFFFFFFE); // the directory
    // Chains the stream's sectors: 2 points to 3 and so on up to 8, which points to 9. The end
    // mark after the loop belongs to 9, so the chain has eight sectors, or 4096 bytes.
    for (quint32 settore = 2; settore < 9; ++settore)
        u32(fat, settore + 1);
    u32(fat, 0xFFFFFFFE);
    while (fat.size() < 512)
        u32(fat, 0xFFFFFFFF);
    // Builds a 128-byte directory entry: 64 bytes of UTF-16 name, then 64 of fields. The name
    // length is in bytes and includes the closing zero, so "Workbook" gives 2 * (8 + 1) = 18; an
    // unused entry has 0.
    const auto voce = [](const QString& nome, char tipo, quint32 figlio, quint32 inizio, quint32 dimensione) {
        QByteArray e(64, '\0');
        for (int i = 0; i < nome.size(); ++i)
            qToLittleEndian(quint16(nome[i].unicode()), e.data() + 2 * i);
        u16(e, quint16(nome.isEmpty() ? 0 : 2 * (nome.size() + 1)));
        e.append(tipo).append(char(1));
        u32(e, 0xFFFFFFFF);
        u32(e, 0xFFFFFFFF);
        u32(e, figlio);
        e.append(QByteArray(36, '\0'));
        u32(e, inizio);
        u32(e, dimensione);
        u32(e, 0);
        return e;
    };
    // The root's child is entry 1, the Workbook stream, starting at sector 2 with 4096 bytes. Two
    // unused entries fill the directory's 512-byte sector.
    const QByteArray cartella = voce(QStringLiteral("Root Entry"), 5, 1, 0xFFFFFFFE, 0)
                                + voce(QStringLiteral("Workbook"), 2, 0xFFFFFFFF, 2, 4096)
                                + voce(QString(), 0, 0xFFFFFFFF, 0, 0) + voce(QString(), 0, 0xFFFFFFFF, 0, 0);
    // The order must match the sector numbers used above: FAT in 0, directory in 1, stream from 2
    // to 9.
    return h + fat + cartella + stream;
}

} // namespace

TEST(Workbook, ReadsAnotherProgramsXlsx)
{
    QTemporaryDir dir;
    const QString nome = dir.filePath(QStringLiteral("esterno.xlsx"));
    ASSERT_TRUE(ScriviXlsxEsterno(nome));
    Workbook wb;
    ASSERT_TRUE(wb.load(nome)) << wb.errorText().toStdString();
    ASSERT_EQ(wb.sheetCount(), 2);
    EXPECT_EQ(wb.sheetName(0), "Dati");
    EXPECT_EQ(wb.sheetIndex(QStringLiteral("vuoto")), 1);
    // Counts reach to the last used position: row 3 gives 3 although row 1 is empty, and E3 gives
    // 5 columns.
    EXPECT_EQ(wb.rowCount(0), 3);
    EXPECT_EQ(wb.colCount(0), 5);
    EXPECT_EQ(wb.rowCount(1), 0);

    EXPECT_EQ(wb.cell(0, 1, 1).text, QStringLiteral("città"));
    EXPECT_EQ(wb.cell(0, 1, 2).text, "Rossi ") << "runs joined, phonetic guide left out, blanks kept";
    EXPECT_EQ(wb.cell(0, 1, 3).type, WorkbookCell::Number) << "a cell without reference follows the one before";
    EXPECT_DOUBLE_EQ(wb.cell(0, 1, 3).number, 12.5);
    EXPECT_EQ(wb.cell(0, 2, 0).type, WorkbookCell::Boolean) << "a row without number follows the one before";
    EXPECT_EQ(wb.cell(0, 2, 3).formula, "SUM(D2:D2)");
    EXPECT_DOUBLE_EQ(wb.cell(0, 2, 3).number, 12.5);
    EXPECT_EQ(wb.cell(0, 2, 4).text, "xy");
    EXPECT_EQ(wb.cell(0, 0, 0).type, WorkbookCell::Empty);
}

TEST(Workbook, SavedAndReadBackKeepsEverySheetAndValue)
{
    QTemporaryDir dir;
    const QString nome = dir.filePath(QStringLiteral("giro.xlsx"));
    Workbook wb;
    ASSERT_EQ(wb.sheetCount(), 1);
    const int secondo = wb.addSheet();
    EXPECT_EQ(wb.sheetName(secondo), "Foglio2");
    // The leading zeros show whether text stays text instead of turning into the number 123; the
    // other characters test the encoding.
    WorkbookCell testo{WorkbookCell::Text, QStringLiteral("00123 «€»"), 0, {}};
    WorkbookCell numero{WorkbookCell::Number, {}, -1234.25, {}};
    // A boolean keeps its value in the number field, 1 for true.
    WorkbookCell vero{WorkbookCell::Boolean, {}, 1, {}};
    // A formula cell carries its last result too, here 3, and its type is that of the result.
    WorkbookCell formula{WorkbookCell::Number, {}, 3, QStringLiteral("1+2")};
    ASSERT_TRUE(wb.setCell(0, 0, 0, testo));
    ASSERT_TRUE(wb.setCell(0, 9, 2, numero));
    ASSERT_TRUE(wb.setCell(secondo, 0, 1, vero));
    ASSERT_TRUE(wb.setCell(secondo, 1, 1, formula));
    EXPECT_FALSE(wb.setCell(2, 0, 0, testo)) << "no third sheet";
    // Rows count from zero, so MAX_ROWS is the first index outside the sheet.
    EXPECT_FALSE(wb.setCell(0, Workbook::MAX_ROWS, 0, testo));
    ASSERT_TRUE(wb.save(nome)) << wb.errorText().toStdString();

    Workbook letto;
    ASSERT_TRUE(letto.load(nome)) << letto.errorText().toStdString();
    ASSERT_EQ(letto.sheetCount(), 2);
    EXPECT_EQ(letto.cell(0, 0, 0).text, testo.text);
    EXPECT_DOUBLE_EQ(letto.cell(0, 9, 2).number, -1234.25);
    // The farthest cell was set at row 9, column 2, so the counts are 10 and 3.
    EXPECT_EQ(letto.rowCount(0), 10);
    EXPECT_EQ(letto.colCount(0), 3);
    EXPECT_EQ(letto.cell(1, 0, 1).type, WorkbookCell::Boolean);
    EXPECT_EQ(letto.cell(1, 1, 1).formula, "1+2");
}

// The office's locale prints "0,7" through the C library: a workbook's numbers, column
// widths and page margins must still read "0.7", or the file is no workbook.
TEST(Workbook, NumbersWidthsAndMarginsIgnoreTheProcessLocale)
{
    const testsupport::LocaleItaliano italiano;
    // Without the Italian locale the numbers would have points anyway and the test would prove
    // nothing, so it stops here.
    ASSERT_TRUE(italiano.Attivo()) << "it_IT.UTF-8 non generato (tools/install-deps)";
    QTemporaryDir dir;
    const QString scritto = dir.filePath(QStringLiteral("scrittore.xlsx"));
    // Both ways of producing a file are tried, the writer here and Workbook::save below, and the
    // same checks then run on each.
    XlsxWriter w;
    ASSERT_TRUE(w.open(scritto));
    ASSERT_TRUE(w.write(0, 0, QVariant(1.5)));
    w.setColumnWidth(0, 12.5);
    ASSERT_TRUE(w.close());
    const QString salvato = dir.filePath(QStringLiteral("cartella.xlsx"));
    Workbook wb;
    ASSERT_TRUE(wb.setCell(0, 0, 0, WorkbookCell{WorkbookCell::Number, {}, 1.5, {}}));
    ASSERT_TRUE(wb.save(salvato));

    // Finds a decimal comma between digits anywhere in the sheet's XML, including attributes not
    // checked by name.
    const QRegularExpression virgola(QStringLiteral("[0-9],[0-9]"));
    for (const QString& nome : {scritto, salvato}) {
        SCOPED_TRACE(nome.toStdString());
        const QByteArray foglio = MembroZip(nome, "xl/worksheets/sheet1.xml");
        ASSERT_FALSE(foglio.isEmpty());
        EXPECT_TRUE(foglio.contains("<v>1.5</v>")) << foglio.constData();
        EXPECT_TRUE(foglio.contains("left=\"0.7\"")) << foglio.constData();
        EXPECT_FALSE(virgola.match(QString::fromUtf8(foglio)).hasMatch()) << foglio.constData();
        Workbook letto;
        ASSERT_TRUE(letto.load(nome)) << letto.errorText().toStdString();
        EXPECT_DOUBLE_EQ(letto.cell(0, 0, 0).number, 1.5);
    }
    // The stored width is somewhat larger than the 12.5 asked for, so only its whole part and the
    // decimal point are compared.
    EXPECT_TRUE(MembroZip(scritto, "xl/worksheets/sheet1.xml").contains("width=\"13.")) << "12,5 characters";
}

TEST(Workbook, FilesThatAreNoWorkbookAreRefusedAndTheWorkbookKept)
{
    QTemporaryDir dir;
    const QString testo = dir.filePath(QStringLiteral("note.xls"));
    QFile f(testo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("key1=RSSMRA\r\n");
    f.close();
    Workbook wb;
    ASSERT_TRUE(wb.setCell(0, 0, 0, WorkbookCell{WorkbookCell::Text, QStringLiteral("x"), 0, {}}));
    // One file exists but holds plain text under an ".xls" name, the other does not exist; both
    // must fail in the same way.
    for (const QString& nome : {testo, dir.filePath(QStringLiteral("manca.xlsx"))}) {
        EXPECT_FALSE(wb.load(nome)) << nome.toStdString();
        EXPECT_FALSE(wb.errorText().isEmpty());
        EXPECT_EQ(wb.cell(0, 0, 0).text, "x") << "a failed load leaves the workbook as it was";
    }
    // The folder "manca" does not exist, and save must report that it failed.
    EXPECT_FALSE(wb.save(dir.filePath(QStringLiteral("manca/dentro.xlsx"))));
}

TEST(Workbook, SerialNumbersAreSpreadsheetDates)
{
    EXPECT_EQ(WorkbookSerialToDate(45657), QDate(2024, 12, 31));
    EXPECT_EQ(WorkbookSerialToDate(45657.75), QDate(2024, 12, 31)) << "the time part is dropped";
    // Serial 1 is 1 January 1900. March 1 comes 59 days later but has serial 61, not 60, because
    // spreadsheets count a 29 February 1900 that never was; the conversion has to allow for it.
    EXPECT_EQ(WorkbookSerialToDate(1), QDate(1900, 1, 1));
    EXPECT_EQ(WorkbookSerialToDate(61), QDate(1900, 3, 1));
    EXPECT_FALSE(WorkbookSerialToDate(0).isValid());

    // a date written by the program's own writer reads back as its serial number
    QTemporaryDir dir;
    const QString nome = dir.filePath(QStringLiteral("data.xlsx"));
    XlsxWriter w;
    ASSERT_TRUE(w.open(nome));
    ASSERT_TRUE(w.write(0, 0, QDate(2024, 12, 31)));
    ASSERT_TRUE(w.close());
    Workbook wb;
    ASSERT_TRUE(wb.load(nome));
    EXPECT_EQ(WorkbookSerialToDate(wb.cell(0, 0, 0).number), QDate(2024, 12, 31));
}

// ".xls" files go through a reader process: the real one, or one that misbehaves.
class WorkbookXls : public ::testing::Test {
protected:
    // The reader's path is static and so shared by every Workbook in the process. It is set before
    // each test of this fixture and replaced after it, so tests outside do not inherit it.
    void SetUp() override { Workbook::setXlsReader(QStringLiteral(DZ_LETTORE_XLS)); }
    void TearDown() override { Workbook::setXlsReader(QString()); }

    // Leaving the function closes the file, so its bytes are written before the caller loads it.
    // The open is checked with EXPECT because a gtest ASSERT cannot be used in a function that
    // returns a value.
    QString scrivi(const QString& nome, const QByteArray& contenuto)
    {
        const QString percorso = dir.filePath(nome);
        QFile f(percorso);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contenuto);
        return percorso;
    }

    // gtest makes a new fixture object for each test, so every test has a folder of its own.
    QTemporaryDir dir;
};

TEST_F(WorkbookXls, ReadsOldXlsWorkbooks)
{
    const QString nome = scrivi(QStringLiteral("vecchio.xls"), XlsMinimo());
    Workbook wb;
    ASSERT_TRUE(wb.load(nome)) << wb.errorText().toStdString();
    ASSERT_EQ(wb.sheetCount(), 1);
    EXPECT_EQ(wb.sheetName(0), "Dati");
    EXPECT_EQ(wb.cell(0, 0, 0).text, "Rossi");
    EXPECT_EQ(wb.cell(0, 1, 1).type, WorkbookCell::Number);
    EXPECT_DOUBLE_EQ(wb.cell(0, 1, 1).number, 45657);
    EXPECT_EQ(wb.cell(0, 1, 0).type, WorkbookCell::Empty);
    EXPECT_EQ(wb.rowCount(0), 2);
    EXPECT_EQ(wb.colCount(0), 2);

    // saved again it becomes an ".xlsx" with the same cells
    const QString nuovo = dir.filePath(QStringLiteral("nuovo.xlsx"));
    ASSERT_TRUE(wb.save(nuovo));
    Workbook letto;
    ASSERT_TRUE(letto.load(nuovo));
    EXPECT_EQ(letto.sheetName(0), "Dati");
    EXPECT_EQ(letto.cell(0, 0, 0).text, "Rossi");

    // what separates the reader's answer travels inside a text unharmed
    const QString strano = scrivi(QStringLiteral("strano.xls"), XlsMinimo("a\\n\tb\nc\r\\"));
    ASSERT_TRUE(wb.load(strano)) << wb.errorText().toStdString();
    EXPECT_EQ(wb.cell(0, 0, 0).text, QStringLiteral("a\\n\tb\nc\r\\"));
}

TEST_F(WorkbookXls, AFailingReaderIsAnUnreadableFileAndTheWorkbookStays)
{
    // Begins with the first four bytes of the real signature used in XlsMinimo, but no compound
    // file follows.
    const QString nonXls = scrivi(QStringLiteral("rotto.xls"), QByteArray("\xD0\xCF\x11\xE0 non proprio un foglio"));
    Workbook wb;
    ASSERT_TRUE(wb.setCell(0, 0, 0, WorkbookCell{WorkbookCell::Text, QStringLiteral("x"), 0, {}}));
    EXPECT_FALSE(wb.load(nonXls));
    EXPECT_EQ(wb.errorText(), QStringLiteral("Il file non è una cartella di lavoro leggibile: ") + nonXls)
        << "the real reader refuses the file and says why";

    Workbook::setXlsReader(QStringLiteral(DZ_LETTORE_XLS_FINTO), 3000);
    // The word goes into the file's name and behind the four signature bytes. Each case must end
    // in the same message, and since one Workbook serves them all, damage done by one case would
    // also show in the next.
    for (const char* modo : {"crash", "attesa", "fiume", "uscita3", "troncato", "rotto", "escape", "oltre", "orfana",
                             "dopo", "vuota"}) {
        SCOPED_TRACE(modo);
        const QString nome = scrivi(QStringLiteral("%1.xls").arg(QLatin1String(modo)),
                                    QByteArray("\xD0\xCF\x11\xE0") + modo);
        EXPECT_FALSE(wb.load(nome));
        EXPECT_EQ(wb.errorText(), nome + QStringLiteral(": file non leggibile"));
        EXPECT_EQ(wb.sheetCount(), 1);
        EXPECT_EQ(wb.cell(0, 0, 0).text, "x");
    }

    // No program exists at this path. The message is the one for a misbehaving reader, not the
    // real reader's refusal of the same file above.
    Workbook::setXlsReader(dir.filePath(QStringLiteral("nessuno")));
    EXPECT_FALSE(wb.load(nonXls));
    EXPECT_EQ(wb.errorText(), nonXls + QStringLiteral(": file non leggibile")) << "no reader, no reading";
    EXPECT_EQ(wb.cell(0, 0, 0).text, "x");
}

TEST(Workbook, AMemberDeclaringMoreThanItsDataCouldHoldIsRefused)
{
    QTemporaryDir dir;
    const QString nome = dir.filePath(QStringLiteral("gonfiato.xlsx"));
    ASSERT_TRUE(ScriviXlsxFoglio(nome, R"(<row r="1"><c r="A1"><v>5</v></c></row>)"));
    {
        // The unaltered file must load first, so the refusals below can only come from the
        // declared size.
        Workbook wb;
        ASSERT_TRUE(wb.load(nome)) << wb.errorText().toStdString();
        EXPECT_DOUBLE_EQ(wb.cell(0, 0, 0).number, 5);
    }
    // The sizes are 200 MiB, then 3355443200 bytes, which is past a signed 32-bit number but still
    // fits an unsigned one, and 2 to the power 60, which needs the zip64 field.
    for (const quint64 dimensione : {quint64(200) << 20, quint64(0xC8000000u), quint64(1) << 60}) {
        SCOPED_TRACE(dimensione);
        ASSERT_TRUE(ScriviXlsxFoglio(nome, R"(<row r="1"><c r="A1"><v>5</v></c></row>)"));
        ASSERT_TRUE(DichiaraDimensione(nome, "xl/worksheets/a.xml", dimensione));
        Workbook wb;
        ASSERT_TRUE(wb.setCell(0, 0, 0, WorkbookCell{WorkbookCell::Text, QStringLiteral("x"), 0, {}}));
        // Starts as true so that a load that throws, and so assigns nothing, also fails the check
        // after it.
        bool letto = true;
        EXPECT_NO_THROW(letto = wb.load(nome));
        EXPECT_FALSE(letto);
        EXPECT_TRUE(wb.errorText().startsWith(QStringLiteral("Il file non è una cartella di lavoro leggibile")))
            << wb.errorText().toStdString();
        EXPECT_EQ(wb.cell(0, 0, 0).text, "x");
    }
}

TEST(Workbook, CellsBeyondTheFormatsLimitsAreRefused)
{
    QTemporaryDir dir;
    const QString nome = dir.filePath(QStringLiteral("limiti.xlsx"));
    // The last cell allowed: X, F and D count 24, 6 and 4, so the column is 24 * 676 + 6 * 26 + 4
    // = 16384, index 16383.
    ASSERT_TRUE(ScriviXlsxFoglio(nome, R"(<row r="1048576"><c r="XFD1048576"><v>7</v></c></row>)"));
    Workbook ultimo;
    ASSERT_TRUE(ultimo.load(nome)) << ultimo.errorText().toStdString();
    EXPECT_DOUBLE_EQ(ultimo.cell(0, Workbook::MAX_ROWS - 1, Workbook::MAX_COLS - 1).number, 7);
    EXPECT_EQ(ultimo.rowCount(0), Workbook::MAX_ROWS);
    EXPECT_EQ(ultimo.colCount(0), Workbook::MAX_COLS);

    // Some cases lie one step outside, such as column XFE or row 1048577. Others have numbers or
    // letters too long for a 32-bit or even a 64-bit count, which must not wrap round to a valid
    // position. The rest go wrong through counting on: a row after row 1048576 or a cell after
    // XFD1 without a position of its own, or a cell outside any row.
    const char* const righe[] = {
        R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)",
        R"(<row r="1"><c r="A1048577"><v>1</v></c></row>)",
        R"(<row r="1"><c r="A99999999999"><v>1</v></c></row>)",
        R"(<row r="1"><c r="ZZZZZZZZZZZZZZZZ1"><v>1</v></c></row>)",
        R"(<row r="1"><c r="A-1"><v>1</v></c></row>)",
        R"(<row r="1048577"><c><v>1</v></c></row>)",
        R"(<row r="1048576"><c r="A1048576"/></row><row><c><v>1</v></c></row>)",
        R"(<row r="0"><c><v>1</v></c></row>)",
        R"(<row r="99999999999"><c><v>1</v></c></row>)",
        R"(<c><v>1</v></c>)",
        R"(<row r="1"><c r="XFD1"/><c><v>1</v></c></row>)",
    };
    for (const char* r : righe) {
        SCOPED_TRACE(r);
        ASSERT_TRUE(ScriviXlsxFoglio(nome, r));
        Workbook wb;
        // A new Workbook for each case, so a wrongly accepted file cannot affect the cases after
        // it.
        ASSERT_TRUE(wb.setCell(0, 0, 0, WorkbookCell{WorkbookCell::Text, QStringLiteral("x"), 0, {}}));
        EXPECT_FALSE(wb.load(nome));
        EXPECT_FALSE(wb.errorText().isEmpty());
        EXPECT_EQ(wb.cell(0, 0, 0).text, "x");
    }
}
