#include "platform/Workbook.h"
#include "platform/XlsxWriter.h"

#include <QFile>
#include <QtEndian>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>

namespace {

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
        zip_source_t* s = zip_source_buffer(z, testo, strlen(testo), 0);
        return s && zip_file_add(z, membro, s, ZIP_FL_OVERWRITE) >= 0;
    };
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
        zip_discard(z);
        return false;
    }
    return zip_close(z) == 0;
}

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
void record(QByteArray& b, quint16 tipo, const QByteArray& dati)
{
    u16(b, tipo);
    u16(b, quint16(dati.size()));
    b.append(dati);
}

// The smallest ".xls" an old spreadsheet program would write: a compound file holding
// the "Workbook" stream, with a sheet "Dati" whose A1 is the shared string "Rossi" and
// B2 the number 45657.
QByteArray XlsMinimo()
{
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
    for (int i = 0; i < 16; ++i)
        record(globali, 0x00E0, QByteArray(20, '\0')); // cell formats, all "General"
    const qsizetype posFoglio = globali.size() + 4;
    QByteArray foglio;
    u32(foglio, 0);
    u16(foglio, 0);
    foglio.append(char(4)).append('\0').append("Dati");
    record(globali, 0x0085, foglio);
    QByteArray sst;
    u32(sst, 1);
    u32(sst, 1);
    u16(sst, 5);
    sst.append('\0').append("Rossi");
    record(globali, 0x00FC, sst);
    record(globali, 0x000A, {});
    qToLittleEndian(quint32(globali.size()), globali.data() + posFoglio);

    QByteArray celle;
    record(celle, 0x0809, bof(0x0010));
    QByteArray dimensioni;
    u32(dimensioni, 0);
    u32(dimensioni, 2);
    u16(dimensioni, 0);
    u16(dimensioni, 2);
    u16(dimensioni, 0);
    record(celle, 0x0200, dimensioni);
    QByteArray testo;
    u16(testo, 0);
    u16(testo, 0);
    u16(testo, 15);
    u32(testo, 0);
    record(celle, 0x00FD, testo);
    QByteArray numero;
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
    stream.append(QByteArray(4096 - stream.size(), '\0'));
    QByteArray h("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    h.append(QByteArray(16, '\0'));
    for (quint16 v : {quint16(0x003E), quint16(0x0003), quint16(0xFFFE), quint16(9), quint16(6)})
        u16(h, v);
    h.append(QByteArray(6, '\0'));
    for (quint32 v : {0u, 1u, 1u, 0u, 4096u, 0xFFFFFFFEu, 0u, 0xFFFFFFFEu, 0u, 0u})
        u32(h, v);
    for (int i = 1; i < 109; ++i)
        u32(h, 0xFFFFFFFF);
    QByteArray fat;
    u32(fat, 0xFFFFFFFD); // the FAT itself
    u32(fat, 0xFFFFFFFE); // the directory
    for (quint32 settore = 2; settore < 9; ++settore)
        u32(fat, settore + 1);
    u32(fat, 0xFFFFFFFE);
    while (fat.size() < 512)
        u32(fat, 0xFFFFFFFF);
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
    const QByteArray cartella = voce(QStringLiteral("Root Entry"), 5, 1, 0xFFFFFFFE, 0)
                                + voce(QStringLiteral("Workbook"), 2, 0xFFFFFFFF, 2, 4096)
                                + voce(QString(), 0, 0xFFFFFFFF, 0, 0) + voce(QString(), 0, 0xFFFFFFFF, 0, 0);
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
    WorkbookCell testo{WorkbookCell::Text, QStringLiteral("00123 «€»"), 0, {}};
    WorkbookCell numero{WorkbookCell::Number, {}, -1234.25, {}};
    WorkbookCell vero{WorkbookCell::Boolean, {}, 1, {}};
    WorkbookCell formula{WorkbookCell::Number, {}, 3, QStringLiteral("1+2")};
    ASSERT_TRUE(wb.setCell(0, 0, 0, testo));
    ASSERT_TRUE(wb.setCell(0, 9, 2, numero));
    ASSERT_TRUE(wb.setCell(secondo, 0, 1, vero));
    ASSERT_TRUE(wb.setCell(secondo, 1, 1, formula));
    EXPECT_FALSE(wb.setCell(2, 0, 0, testo)) << "no third sheet";
    EXPECT_FALSE(wb.setCell(0, Workbook::MAX_ROWS, 0, testo));
    ASSERT_TRUE(wb.save(nome)) << wb.errorText().toStdString();

    Workbook letto;
    ASSERT_TRUE(letto.load(nome)) << letto.errorText().toStdString();
    ASSERT_EQ(letto.sheetCount(), 2);
    EXPECT_EQ(letto.cell(0, 0, 0).text, testo.text);
    EXPECT_DOUBLE_EQ(letto.cell(0, 9, 2).number, -1234.25);
    EXPECT_EQ(letto.rowCount(0), 10);
    EXPECT_EQ(letto.colCount(0), 3);
    EXPECT_EQ(letto.cell(1, 0, 1).type, WorkbookCell::Boolean);
    EXPECT_EQ(letto.cell(1, 1, 1).formula, "1+2");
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
    for (const QString& nome : {testo, dir.filePath(QStringLiteral("manca.xlsx"))}) {
        EXPECT_FALSE(wb.load(nome)) << nome.toStdString();
        EXPECT_FALSE(wb.errorText().isEmpty());
        EXPECT_EQ(wb.cell(0, 0, 0).text, "x") << "a failed load leaves the workbook as it was";
    }
    EXPECT_FALSE(wb.save(dir.filePath(QStringLiteral("manca/dentro.xlsx"))));
}

TEST(Workbook, SerialNumbersAreSpreadsheetDates)
{
    EXPECT_EQ(WorkbookSerialToDate(45657), QDate(2024, 12, 31));
    EXPECT_EQ(WorkbookSerialToDate(45657.75), QDate(2024, 12, 31)) << "the time part is dropped";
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

TEST(Workbook, ReadsOldXlsWorkbooks)
{
    QTemporaryDir dir;
    const QString nome = dir.filePath(QStringLiteral("vecchio.xls"));
    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(XlsMinimo());
    f.close();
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
}
