// The printed forms committed in data/: current with their generator, templates, box
// maps and field maps in agreement, and a section printed from the writer's traces with
// each value found in the box its map gives.

#include "ModuliStampa.h"
#include "frame/LibGlobals.h"
#include "platform/Cp1252.h"
#include "platform/IniFile.h"
#include "platform/ShellOpen.h"
#include "support/PdfLettura.h"
#include "support/TestSupport.h"
#include "telematic/CreaTelematico.h"
#include "telematic/LibPdf.h"
#include "telematic/LibPdfTelematico.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <tuple>

namespace {

// The path comes from a compile-time macro and is joined by the callers with a '/', so it is used
// as a directory without a trailing slash.
QString DatiDir()
{
    return QStringLiteral(DZ_DATA_DIR);
}

// A file of data/ by name, without regard to case, as the file store finds it.
QString FileDati(const QString& nome)
{
    // Returns the first name that matches, spelled as it is on disk and with its full path, so
    // callers can ask for "QRT-2025-SH.ini" whatever the case of the committed name.
    for (const QString& n : QDir(DatiDir()).entryList(QDir::Files))
        if (n.compare(nome, Qt::CaseInsensitive) == 0)
            return DatiDir() + QLatin1Char('/') + n;
    // No match gives an empty string; Leggi then fails to open it and returns no bytes, which is
    // what the ASSERTs on empty content catch.
    return QString();
}

// A file that cannot be opened and a file of zero bytes look the same here, both an empty array,
// so a caller that needs the file has to check for empty content itself.
QByteArray Leggi(const QString& nome)
{
    QFile f(nome);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The generated files, by name.
QStringList Generati()
{
    // The temporary directory is deleted when the function returns: only the names stay usable,
    // and the tests read the contents from data/.
    QTemporaryDir d;
    QString errore;
    return moduli::Genera(DatiDir(), d.path(), &errore);
}

} // namespace

TEST(ModuliStampa, FileInDataAggiornatiColGeneratore)
{
    // The generator writes to a scratch directory, so the committed files are compared and not
    // overwritten by the test.
    QTemporaryDir d;
    ASSERT_TRUE(d.isValid());
    QString errore;
    const QStringList scritti = moduli::Genera(DatiDir(), d.path(), &errore);
    ASSERT_FALSE(scritti.isEmpty()) << errore.toStdString();
    for (const QString& nome : scritti) {
        // The fresh copy must have content before the comparison; otherwise an empty output would
        // equal a committed file that is absent, since Leggi returns no bytes for both.
        const QByteArray atteso = Leggi(d.filePath(nome));
        ASSERT_FALSE(atteso.isEmpty()) << nome.toStdString();
        // The comparison is wrapped in EXPECT_TRUE so that a failure prints the short message and
        // not two whole files of bytes. It is not fatal, so the remaining names are still
        // compared.
        EXPECT_TRUE(Leggi(DatiDir() + QLatin1Char('/') + nome) == atteso)
            << nome.toStdString() << " is not current: run dz-genera-moduli data";
    }
}

TEST(ModuliStampa, MappeDeiCampiEMappeDeiBoxConcordano)
{
    // Two sets are built for a form, the keys of its box map and the boxes its field map fills,
    // then compared in both directions: a field without a box fails inside the loop, a box without
    // a field at the end.
    for (const QString& nome : Generati()) {
        if (!nome.endsWith(QLatin1String(".DPD")))
            continue;
        // Drops the four characters of ".DPD": "QRT-2025-SF.DPD" becomes "QRT-2025-SF", the stem
        // shared with the box map.
        const QString base = nome.left(nome.size() - 4);
        IniFile box;
        // Looked up without regard to case, because the box map may be spelled differently from
        // the generated name.
        const QString fileBox = FileDati(base + QStringLiteral(".ini"));
        ASSERT_FALSE(fileBox.isEmpty()) << base.toStdString();
        box.loadFromBytes(Leggi(fileBox));
        // The sections of the box map are the pages of the form. Their keys are merged, because a
        // field map names a box without naming its page.
        std::set<QString> chiavi;
        for (const QString& s : box.sections())
            for (const QString& k : box.sectionKeys(s))
                chiavi.insert(k);
        // The bytes are decoded as code page 1252 before parsing; the parser is given text, not
        // bytes.
        const auto campi = LeggiMappaCampiPdf(Cp1252::decode(Leggi(DatiDir() + QLatin1Char('/') + nome)));
        ASSERT_FALSE(campi.empty()) << nome.toStdString();
        std::set<QString> mappati;
        for (const TFilpdf& c : campi) {
            EXPECT_TRUE(chiavi.count(c.NomeCampoPdf)) << nome.toStdString() << " " << c.Nome.toStdString();
            mappati.insert(c.NomeCampoPdf);
            // Type 8 is a month and year period that fills two boxes. The second name must go into
            // mappati too, or the final comparison would report the year's box as one without a
            // source.
            if (c.TipoCampo == 8) {
                // a period's year has a box of its own
                EXPECT_TRUE(chiavi.count(c.Confronto.NomeCampoPdf[1])) << nome.toStdString() << " " << c.Nome.toStdString();
                mappati.insert(c.Confronto.NomeCampoPdf[1]);
            }
            // Record type 0 marks an element of a section. Its name is two letters, three digits
            // of row and three of column, as in SF004002, which makes eight characters.
            if (c.TipoRecord == 0) {
                EXPECT_EQ(c.Nome.size(), 8) << "an element code: " << c.Nome.toStdString();
            }
        }
        // The loop has already shown that the mapped names exist; equality adds the other half,
        // that no box of the form is left without a field to fill it.
        EXPECT_EQ(mappati, chiavi) << nome.toStdString() << ": every box has a source";
    }
}

// A codice fiscale or a VAT number is a code, never a number: printed as a number, a
// company's code would lose its leading zero.
TEST(ModuliStampa, CodiciFiscaliStampatiComeTesto)
{
    // Counts the fields really examined. Without it a change of the names would leave the loop
    // with nothing to check and the test would still pass.
    int codici = 0;
    for (const QString& nome : Generati()) {
        if (!nome.endsWith(QLatin1String(".DPD")))
            continue;
        for (const TFilpdf& c : LeggiMappaCampiPdf(Cp1252::decode(Leggi(DatiDir() + QLatin1Char('/') + nome)))) {
            // Fields are picked by the prefix of their name alone, so a code whose field is named
            // otherwise is not covered here.
            if (!c.Nome.startsWith(QLatin1String("CF")))
                continue;
            ++codici;
            // Type 0 is the one written as an amount in the tests below; type 1 falls in their
            // default branch, written as plain text, which keeps a leading zero.
            EXPECT_EQ(c.TipoCampo, 1) << nome.toStdString() << " " << c.Nome.toStdString();
        }
    }
    EXPECT_GE(codici, 5);
}

// Every element the writer can put in a supply has a box on its section's form: the codes
// of the element maps, the registry blocks the writers add, the SV rows; and every field of
// record B has one on the frontispiece.
TEST(ModuliStampa, OgniElementoDelFileHaUnBox)
{
    // Reads one field map and returns two views of it: the names of its fields, and the start
    // positions of those that come from record B (record type 1). The section checks use the
    // first, the frontispiece check the second.
    auto campiDi = [](const QString& mappa) {
        std::set<QString> codici;
        std::set<int> posizioni;
        for (const TFilpdf& c : LeggiMappaCampiPdf(Cp1252::decode(Leggi(FileDati(mappa + QStringLiteral(".DPD")))))) {
            codici.insert(c.Nome);
            if (c.TipoRecord == 1)
                posizioni.insert(c.PosStart);
        }
        return std::pair{codici, posizioni};
    };
    // Builds an element code from its parts, with row and column padded to three digits: section
    // SF, row 4, column 2 gives "SF004002".
    auto codice = [](const QString& sezione, int riga, int colonna) {
        return sezione + QStringLiteral("%1%2").arg(riga, 3, 10, QLatin1Char('0')).arg(colonna, 3, 10, QLatin1Char('0'));
    };
    // Pairs a section with the name of its definition file. The mixed case of the names does not
    // matter, since FileDati ignores it.
    const std::pair<const char*, const char*> sezioni[] = {
        {"SF", "qrt-2025-SF"}, {"SG", "qrt-2025-SG"}, {"SH", "QRT-2025-SH"}, {"SI", "QRT-2025-SI"}, {"SK", "QRT-2025-SK"},
        {"SL", "QRT-2025-SL"}, {"SM", "QRT-2025-SM"}, {"SO", "QRT-2025-SO"}, {"SP", "QRT-2025-SP"}, {"SQ", "QRT-2025-SQ"},
        {"SX", "QRT-2025-SX"}, {"DI", "QRT-2025-DI"}, {"SY", "QRT-2025-SY"}, {"SS", "QRT-2025-SS"}};
    // the registry blocks: section, row, first and last column written
    const std::tuple<const char*, int, int, int> blocchi[] = {
        {"SF", 3, 3, 5},   {"SF", 4, 1, 12},  {"SF", 4, 21, 31}, {"SF", 5, 1, 12},  {"SF", 5, 21, 31}, {"SF", 6, 1, 12},
        {"SF", 6, 21, 31}, {"SF", 7, 1, 12},  {"SF", 7, 21, 31}, {"SF", 8, 1, 12},  {"SF", 8, 21, 31}, {"SG", 2, 1, 10},
        {"SG", 10, 1, 10}, {"SH", 2, 3, 5},   {"SI", 2, 3, 5},   {"SK", 3, 3, 7},   {"SK", 4, 3, 5},   {"SK", 5, 1, 12},
        {"SK", 5, 13, 23}, {"SK", 7, 13, 23}, {"SL", 3, 3, 5},   {"SL", 4, 1, 12},  {"SL", 12, 1, 12}, {"SM", 2, 3, 5},
        {"SO", 2, 4, 5},   {"SO", 3, 1, 12},  {"SO", 3, 22, 32}, {"SO", 6, 22, 32}, {"SP", 20, 2, 5},  {"SP", 21, 2, 12},
        {"SQ", 2, 3, 5},   {"SY", 1, 1, 2}};
    for (const auto& [sezione, mappa] : sezioni) {
        const QString s = QLatin1String(sezione);
        const QString dpd = QStringLiteral("QRT-2025-") + s;
        const auto [codici, posizioni] = campiDi(dpd);
        // The definition is a text file with one element per line, and the code is in the first
        // eight characters; the rest of the line is not used here.
        const QByteArray def = Leggi(FileDati(QLatin1String(mappa) + QStringLiteral(".DEF")));
        ASSERT_FALSE(def.isEmpty()) << mappa;
        for (const QByteArray& riga : def.split('\n')) {
            const QString c = QString::fromLatin1(riga.left(8));
            // Splitting on the newline leaves an empty piece after the last one, and a line may
            // hold just a carriage return; neither is an element.
            if (riga.trimmed().isEmpty())
                continue;
            EXPECT_TRUE(codici.count(c)) << dpd.toStdString() << ": no box for " << c.toStdString();
        }
        // The table is scanned whole for the current section, so its rows can be in any order. SX,
        // DI and SS have no row in it and are checked through their definition alone.
        for (const auto& [bs, riga, da, a] : blocchi) {
            if (s != QLatin1String(bs))
                continue;
            // Both ends are included: {"SF", 3, 3, 5} asks for SF003003, SF003004 and SF003005.
            for (int col = da; col <= a; ++col) {
                EXPECT_TRUE(codici.count(codice(s, riga, col)))
                    << dpd.toStdString() << ": no box for " << codice(s, riga, col).toStdString();
            }
        }
    }
    {
        // SV stands apart because its form is called SV2 while its codes still begin with SV.
        const auto [codici, posizioni] = campiDi(QStringLiteral("QRT-2025-SV2"));
        for (int col : {1, 2})
            EXPECT_TRUE(codici.count(codice(QStringLiteral("SV"), 1, col)));
        // Twelve rows of eleven columns, 132 codes; the columns missing from the list are not
        // demanded of the form.
        for (int riga = 2; riga <= 13; ++riga) {
            for (int col : {1, 2, 6, 7, 8, 9, 10, 11, 14, 15, 16}) {
                EXPECT_TRUE(codici.count(codice(QStringLiteral("SV"), riga, col)))
                    << codice(QStringLiteral("SV"), riga, col).toStdString();
            }
        }
    }
    // record B: every field of the layout but the record's own frame (type, code, module,
    // producer, forcing flag)
    const int campiB[] = {91,   114,  115,  116,  140,  160,  220,  260,  262,  270,  276,  278,  279,  285,  385,
                          476,  479,  503,  504,  506,  507,  797,  813,  815,  894,  918,  938,  939,  947,  987,
                          989,  992,  1016, 1040, 1075, 1087, 1095, 1130, 1131, 1132, 1133, 1134, 1135, 1136, 1137,
                          1138, 1139, 1140, 1141, 1142, 1143, 1144, 1145, 1146, 1147, 1148, 1149, 1150, 1151, 1152,
                          1168, 1169, 1170, 1171, 1172, 1173, 1174, 1190, 1191, 1192, 1193, 1194, 1195, 1196, 1197,
                          1198, 1199, 1215, 1216, 1217, 1233, 1234, 1235, 1251, 1252, 1253, 1269, 1270, 1271, 1287,
                          1288, 1289, 1497, 1713, 1714, 1715, 1736, 1737, 1745, 1746, 1762, 1773, 1789};
    // Fields of record B are matched by the exact position at which they start. A field that
    // merely covers a position in the middle does not satisfy the check.
    const auto [codiciB, posizioniB] = campiDi(QStringLiteral("QRT-2025-fro"));
    for (int p : campiB)
        EXPECT_TRUE(posizioniB.count(p)) << "record B position " << p << " has no box on the frontispiece";
}

TEST(ModuliStampa, CampiNumeratiDellaPaginaST)
{
    // The ST page is filled by number and not through a field map, so this test holds the
    // numbering on which the coordinates of the printing code rest.
    IniFile box;
    box.loadFromBytes(Leggi(DatiDir() + QStringLiteral("/qrt-2025-ST.ini")));
    ASSERT_EQ(box.sections().size(), 1);
    const QString s = box.sections().first();
    const QStringList chiavi = box.sectionKeys(s);
    // every number from 1 to the last of section IV once, then column 12 of sections I
    // and II (twelve rows each), no other box
    std::set<int> numeri;
    // A key that is not a number converts to 0 and would become the smallest element, which the
    // check for 1 below then refuses.
    for (const QString& k : chiavi)
        numeri.insert(k.toInt());
    // Two keys that read as the same number would collapse into one element of the set and make it
    // smaller than the list.
    EXPECT_EQ(numeri.size(), size_t(chiavi.size())) << "no field twice";
    EXPECT_EQ(*numeri.begin(), 1);
    // 418, then eleven rows of twelve for the last section (419 to 550), then the 24 boxes of
    // column 12: the highest number is 574.
    EXPECT_EQ(*numeri.rbegin(), 418 + 11 * 12 + 24);
    // With lowest 1, highest 574 and 574 distinct values, there is no room for a gap: the numbers
    // are exactly 1 to 574.
    EXPECT_EQ(numeri.size(), size_t(418 + 11 * 12 + 24));
    // section II rows advance by their twelve columns: row 12 ends at 294, on the row's own line
    auto y = [&](int n) { return box.readString(s, QString::number(n)).section(QLatin1Char(';'), 1, 1).toInt(); };
    // 151 and 162 are the first and last of the twelve boxes of row 1 in section II, so they share
    // a line.
    EXPECT_EQ(y(151), y(162));
    // Row 12 starts at 151 + 11 * 12 = 283 and ends at 294. Row 11 starts at 271, and the vertical
    // coordinate grows from one row to the next.
    EXPECT_EQ(y(283), y(294));
    EXPECT_GT(y(283), y(271));
    EXPECT_LT(y(294), y(297));
    // column 12 on its row, between columns 11 and 14
    auto x = [&](int n) { return box.readString(s, QString::number(n)).section(QLatin1Char(';'), 0, 0).toInt(); };
    for (const auto& [tesoreria, undici, quattordici] : {std::tuple{551, 13, 14}, std::tuple{574, 291, 292}}) {
        EXPECT_EQ(y(tesoreria), y(undici));
        EXPECT_GT(x(tesoreria), x(undici));
        EXPECT_LT(x(tesoreria), x(quattordici));
    }
}

namespace {

// Prepares the global state that a print reads, without a database: the temporary and
// configuration folders, the program's identity, the declarant's code. A test then writes traces
// with TCreaTelematico and prints them into a PDF that it reads back.
class StampaSezione : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // PrgConf is global, so the copy is taken before the first change and put back in
        // TearDown; otherwise later tests would run with folders that no longer exist.
        salvato = PrgConf;
        InterfacciaAttiva = true;
        // Called before and after a test, so that a print left half done by one does not continue
        // in another.
        ResetPipelinePdf();
        for (const char* c : {"temp", "configs"})
            ASSERT_TRUE(QDir(dir.path()).mkpath(QLatin1String(c)));
        // The trailing slash is required: file names are appended to this string directly.
        PrgConf.Dirs.Temp = dir.filePath(QStringLiteral("temp")) + QLatin1Char('/');
        PrgConf.Dirs.Configs.Configs = dir.filePath(QStringLiteral("configs")) + QLatin1Char('/');
        PrgConf.AppInfo.RootBase = QStringLiteral("Telvacor/");
        PrgConf.AppInfo.Sigla = QStringLiteral("QRT");
        // Turns on the distinction between verified and unverified declarations; the note that the
        // tests look for on the pages depends on it.
        PrgConf.GestioneVerificata = true;
        PrgConf.CurrDich.CodFiscReale = CF;
        PrgConf.CurrDich.CodFiscEsteso = CF;
        ContatorePagine = 0;
        // The replacement reports success and opens nothing, so no viewer starts when the PDF is
        // shown. The former opener is kept to be restored.
        precedente = SetShellOpener([](const QUrl&) { return true; });
    }
    void TearDown() override
    {
        ResetPipelinePdf();
        SetShellOpener(precedente);
        PrgConf = salvato;
        InterfacciaAttiva = false;
    }

    const QString CF = QStringLiteral("RSSMRA80A01H501U");
    testsupport::ScriptedUi ui;
    QTemporaryDir dir;
    TPrgConf salvato;
    ShellOpener precedente;
};

} // namespace

// Every element of SF written by the real writer for module 1 (a value of its own for
// each code) and one for module 2; modules 1 to 3 asked for.
TEST_F(StampaSezione, OgniValoreNelBoxDellaSuaMappa)
{
    // The print is given only names, so the field map, the template and the box map are put in the
    // temporary folder first.
    for (const char* f : {"QRT-2025-SF.DPD", "QRT-2025-SF.PDF", "QRT-2025-SF.ini"})
        ASSERT_TRUE(QFile::copy(DatiDir() + QLatin1Char('/') + QLatin1String(f), PrgConf.Dirs.Temp + QLatin1String(f)));
    const auto campi = LeggiMappaCampiPdf(Cp1252::decode(Leggi(DatiDir() + QStringLiteral("/QRT-2025-SF.DPD"))));
    std::vector<std::pair<QString, QString>> attesi; // box key, printed text
    {
        // The writer lives in a block of its own and is released before the printing starts, when
        // its traces are complete.
        TCreaTelematico w(QString(), QString(), true, STAMPA);
        w.PuliscoFileTemporaneo();
        int n = 0;
        for (const TFilpdf& c : campi) {
            if (c.TipoRecord != 0)
                continue;
            // Counts only the section elements, after the skip, and serves as the seed of the
            // values. Amounts and texts are therefore unique, and a value printed in the wrong box
            // cannot pass for another.
            ++n;
            switch (c.TipoCampo) {
            case 0:
                w.Scrividettaglio(QStringLiteral("1"), c.Nome, QStringLiteral("%1,25").arg(n), QStringLiteral("VP"), false);
                attesi.push_back({c.NomeCampoPdf, QStringLiteral("%1,25").arg(n)});
                break;
            case 5:
                // The day stays between 10 and 27, so it has two digits and exists in March: n =
                // 20 gives 10 + 2, that is 12/03/2024. Days repeat after 18 fields, but the search
                // is limited to the field's own box.
                w.Scrividettaglio(QStringLiteral("1"), c.Nome, QStringLiteral("%1/03/2024").arg(10 + n % 18),
                                  QStringLiteral("D"), false);
                // Only the day is expected, as a word of its own, in the box named by the field.
                attesi.push_back({c.NomeCampoPdf, QString::number(10 + n % 18)});
                break;
            case 4:
                w.Scrividettaglio(QStringLiteral("1"), c.Nome, QStringLiteral("X"), QStringLiteral("CB"), false);
                attesi.push_back({c.NomeCampoPdf, QStringLiteral("X")});
                break;
            default:
                w.ScrividettaglioSTR(QStringLiteral("1"), c.Nome, QStringLiteral("T%1").arg(n));
                attesi.push_back({c.NomeCampoPdf, QStringLiteral("T%1").arg(n)});
                break;
            }
        }
        // A single value is enough to make module 2 exist; module 3 is left without any, to see
        // that it is skipped.
        w.ScrividettaglioSTR(QStringLiteral("2"), QStringLiteral("SF004002"), QStringLiteral("SECONDO"));
        // The record type must be set before ScrivoGenerico, which writes the details collected so
        // far under it.
        w.Tipo_Record = QStringLiteral("E");
        w.ScrivoGenerico();
        w.Dealloca(false);
    }
    // Keeps the test from passing on a map that has lost most of its fields.
    ASSERT_GT(attesi.size(), 40u);

    QString file;
    FastInizializzaPdf(PrgConf.AppInfo.Sigla, CF, QStringLiteral("2025"), false, false, file);
    for (int m = 1; m <= 3; ++m)
        GeneraPdfDaTelematico(CF, QStringLiteral("QRT-2025-SF"), QStringLiteral("QRT-2025-SF"), file, QString(), m);
    FastGeneraMostraPdf(file, QString());
    // The counter goes up by one for a printed module, not for a sheet; the sheets are checked
    // below as two modules times the pages of the form.
    EXPECT_EQ(ContatorePagine, 2) << "module 3 has no data";
    ASSERT_TRUE(testsupport::PdfValido(file));

    IniFile box;
    box.loadFromBytes(Leggi(DatiDir() + QStringLiteral("/QRT-2025-SF.ini")));
    const QStringList sezioni = box.sections();
    const int pagineModello = int(sezioni.size());
    EXPECT_EQ(testsupport::NumeroPaginePdf(file), 2 * pagineModello);
    const auto parole = testsupport::ParolePdf(file);
    for (const auto& [chiave, testo] : attesi) {
        int pagina = 0;
        QRectF r;
        // Looks for the page whose section holds the key. Module 1 is printed first, so the
        // section's place in the map is also the page's place in the PDF, counted from 1.
        for (int i = 0; i < sezioni.size() && pagina == 0; ++i) {
            const QString v = box.readString(sezioni[i], chiave);
            if (v.isEmpty())
                continue;
            const QStringList p = v.split(QLatin1Char(';'));
            pagina = i + 1;
            // A box is written as four numbers separated by semicolons: left, top, width and
            // height, in the units of the words read back.
            r = QRectF(p[0].toDouble(), p[1].toDouble(), p[2].toDouble(), p[3].toDouble());
        }
        ASSERT_GT(pagina, 0) << chiave.toStdString();
        bool trovato = false;
        // A word counts when page and text are the same and its centre falls in the box widened by
        // 4 units on each side, a margin for small shifts of the text.
        for (const auto& w : parole)
            if (w.pagina == pagina && w.testo == testo && r.adjusted(-4, -4, 4, 4).contains(w.box.center()))
                trovato = true;
        EXPECT_TRUE(trovato) << chiave.toStdString() << " " << testo.toStdString();
    }
    const QStringList pagine = testsupport::TestoPagine(file);
    // The list is counted from 0, so the index equal to the pages of the form is the first page of
    // the second module.
    EXPECT_TRUE(pagine.value(pagineModello).contains(QStringLiteral("SECONDO")));
    // the second module numbers itself in digits
    EXPECT_TRUE(pagine.value(pagineModello).contains(QStringLiteral("02")));
    // Here the first character is the capital letter O, which looks like a zero on paper but is a
    // different text.
    EXPECT_FALSE(pagine.value(pagineModello).contains(QStringLiteral("O2")));
    // the unverified declaration's note line on every page (the large writing is outlined)
    for (const QString& p : pagine)
        EXPECT_TRUE(p.contains(QStringLiteral("Dichiarazione non verificata")));
}

namespace {

// The longest text a column of a section holds (LenCampo of its definition), by code.
std::map<QString, int> LunghezzeTesti()
{
    std::map<QString, int> l;
    // Name filters ignore case by default in QDir, so files spelled QRT-2025 are read as well.
    for (const QString& n : QDir(DatiDir()).entryList({QStringLiteral("qrt-2025-*.res")}, QDir::Files)) {
        QString colonna;
        // A small reader that goes line by line: a header in brackets sets the current column, and
        // a later LenCampo line is filed under it. The number is what follows the nine characters
        // of "LenCampo=".
        for (const QByteArray& r : Leggi(DatiDir() + QLatin1Char('/') + n).split('\n')) {
            const QString riga = QString::fromLatin1(r).trimmed();
            // The code is put in upper case to match the names in the field maps: "[sf004002]" is
            // stored as SF004002.
            if (riga.startsWith(QLatin1Char('[')))
                colonna = riga.mid(1, riga.size() - 2).toUpper();
            else if (riga.startsWith(QLatin1String("LenCampo=")))
                l[colonna] = riga.mid(9).toInt();
        }
    }
    return l;
}

} // namespace

// Every field of every form filled with the longest value it can get: every character
// printed lies inside its box (a text is made smaller, never cut nor wrapped out of it).
TEST_F(StampaSezione, OgniCampoAllaMassimaLunghezzaDentroIlSuoBox)
{
    const std::map<QString, int> lunghezze = LunghezzeTesti();
    struct Modello {
        QString nome;    // the field map
        QString modello; // the template, as the file store spells it
        int pagine = 0;
    };
    std::vector<Modello> modelli;
    {
        // One writer produces the traces of the whole set of forms: first record B, filled
        // straight by position, then the section elements, one record type at a time.
        TCreaTelematico w(QString(), QString(), true, STAMPA);
        w.ScrivoRecordB();
        // Elements are set aside by record type, because ScrivoGenerico writes one type at a time
        // while a type may gather elements of several forms.
        std::map<QString, std::vector<TFilpdf>> perTipo;
        for (const QString& nome : Generati()) {
            if (!nome.endsWith(QLatin1String(".DPD")))
                continue;
            const QString base = nome.left(nome.size() - 4);
            // The first name is bare and the other two already carry a path, hence the test on the
            // slash. The copies keep the spelling found on disk.
            for (const QString& f : {nome, FileDati(base + QStringLiteral(".PDF")), FileDati(base + QStringLiteral(".ini"))})
                ASSERT_TRUE(QFile::copy(f.contains(QLatin1Char('/')) ? f : DatiDir() + QLatin1Char('/') + f,
                                        PrgConf.Dirs.Temp + QFileInfo(f).fileName()));
            IniFile box;
            box.loadFromBytes(Leggi(FileDati(base + QStringLiteral(".ini"))));
            modelli.push_back({base, QFileInfo(FileDati(base + QStringLiteral(".PDF"))).completeBaseName(),
                               int(box.sections().size())});
            for (const TFilpdf& c : LeggiMappaCampiPdf(Cp1252::decode(Leggi(DatiDir() + QLatin1Char('/') + nome)))) {
                if (c.TipoRecord == 1) {
                    // record B: digits for numbers, letters as wide as they come for texts
                    const QString v = c.TipoCampo == 0 ? QString(c.PosLen, QLatin1Char('9'))
                                      : c.TipoCampo == 5 ? QStringLiteral("31122024")
                                      : c.TipoCampo == 4 ? QStringLiteral("1")
                                                         : QString(c.PosLen, QLatin1Char('W'));
                    // The value fills the whole length of the field, so a text of 24 positions is
                    // tried with 24 letters W.
                    w.ScrivoBufferA(c.PosStart, c.PosLen, v);
                } else if (c.TipoRecord == 0) {
                    perTipo[c.PosTipo].push_back(c);
                }
            }
        }
        // Written after the loop, so the declarant's code stands in positions 2 to 17 even if a
        // mapped field has put its filler there; the print below asks for this code.
        w.ScrivoBufferA(2, 16, CF);
        // Comes after the last ScrivoBufferA, when the fields of record B are in place.
        w.ScrivoRecordHd();
        for (const auto& [tipo, campi] : perTipo) {
            // Starts the group afresh, so that the details of one record type are not carried into
            // the next.
            w.PuliscoFileTemporaneo();
            for (const TFilpdf& c : campi) {
                switch (c.TipoCampo) {
                case 0:
                    w.Scrividettaglio(QStringLiteral("1"), c.Nome, QStringLiteral("9999999999999,99"), QStringLiteral("VP"), false);
                    break;
                case 5:
                    w.Scrividettaglio(QStringLiteral("1"), c.Nome, QStringLiteral("31/12/2024"), QStringLiteral("D"), false);
                    break;
                case 8:
                    // Month and year travel as one value, 122024, which the print divides between
                    // the two boxes of the period.
                    w.Scrividettaglio(QStringLiteral("1"), c.Nome, QStringLiteral("122024"), QStringLiteral("N"), false);
                    break;
                case 4:
                    w.Scrividettaglio(QStringLiteral("1"), c.Nome, QStringLiteral("X"), QStringLiteral("CB"), false);
                    break;
                default: {
                    const auto l = lunghezze.find(c.Nome);
                    // A column with LenCampo=30 gets thirty letters W; one without a usable length
                    // gets sixty.
                    w.ScrividettaglioSTR(QStringLiteral("1"), c.Nome,
                                         QString(l != lunghezze.end() && l->second > 0 ? l->second : 60, QLatin1Char('W')));
                    break;
                }
                }
            }
            w.Tipo_Record = tipo;
            w.ScrivoGenerico();
        }
        w.Dealloca(false);
    }
    QString file;
    FastInizializzaPdf(PrgConf.AppInfo.Sigla, CF, QStringLiteral("2025"), false, false, file);
    // The order of this loop fixes the order of the forms in the PDF, and the reading below goes
    // through the same list in the same order.
    for (const Modello& m : modelli)
        GeneraPdfDaTelematico(CF, m.nome, m.modello, file, QString(), 1);
    FastGeneraMostraPdf(file, QString());
    int totale = 0;
    for (const Modello& m : modelli)
        totale += m.pagine;
    // Fatal on purpose: the walk below counts pages one after the other, and a single missing page
    // would compare the following ones with the wrong boxes.
    ASSERT_EQ(testsupport::NumeroPaginePdf(file), totale) << "every page of every form has values";

    const auto parole = testsupport::ParolePdf(file);
    // Runs on through the forms without restarting, while i restarts at the first section of each
    // form.
    int pagina = 0;
    for (const Modello& m : modelli) {
        IniFile box;
        box.loadFromBytes(Leggi(FileDati(m.nome + QStringLiteral(".ini"))));
        const QStringList sezioni = box.sections();
        for (int i = 0; i < m.pagine; ++i) {
            ++pagina;
            std::vector<std::pair<QString, QRectF>> riquadri;
            for (const QString& k : box.sectionKeys(sezioni[i])) {
                const QStringList p = box.readString(sezioni[i], k).split(QLatin1Char(';'));
                riquadri.push_back({k, QRectF(p[0].toDouble(), p[1].toDouble(), p[2].toDouble(), p[3].toDouble())});
            }
            for (const auto& w : parole) {
                if (w.pagina != pagina)
                    continue;
                // the values typed: runs of W and of 9, dates of 2024
                const bool valore = w.testo.contains(QLatin1Char('W')) || w.testo.contains(QLatin1String("99"))
                                    || w.testo == QLatin1String("2024");
                // A word belongs to the box that contains its centre, so a text that sticks out at
                // one end is still assigned to its own box and then found too wide.
                const auto dentro = std::find_if(riquadri.begin(), riquadri.end(),
                                                 [&](const auto& r) { return r.second.contains(w.box.center()); });
                // Words outside the boxes are normally the form's own printed text and are passed
                // over; only one that looks like a typed value is an error there.
                if (dentro == riquadri.end()) {
                    EXPECT_FALSE(valore) << m.nome.toStdString() << " page " << i + 1 << ": '" << w.testo.toStdString()
                                         << "' outside every box";
                    continue;
                }
                // The whole rectangle of the word must fit, with one unit of tolerance on each
                // side. It holds for any word centred in a box, typed or part of the form.
                EXPECT_TRUE(dentro->second.adjusted(-1, -1, 1, 1).contains(w.box))
                    << m.nome.toStdString() << " page " << i + 1 << " box " << dentro->first.toStdString() << ": '"
                    << w.testo.toStdString() << "' runs out of it";
            }
        }
    }
}
