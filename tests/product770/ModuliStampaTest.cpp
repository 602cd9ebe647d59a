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
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>
#include <tuple>

namespace {

QString DatiDir()
{
    return QStringLiteral(DZ_DATA_DIR);
}

// A file of data/ by name, without regard to case, as the file store finds it.
QString FileDati(const QString& nome)
{
    for (const QString& n : QDir(DatiDir()).entryList(QDir::Files))
        if (n.compare(nome, Qt::CaseInsensitive) == 0)
            return DatiDir() + QLatin1Char('/') + n;
    // An empty name means that no file matches; the caller asserts on it before reading.
    return QString();
}

// An unreadable file and an empty one give the same result, so callers that compare contents must
// first check that what they expect is not empty.
QByteArray Leggi(const QString& nome)
{
    QFile f(nome);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The generated files, by name.
QStringList Generati()
{
    // The directory and the files in it are deleted on return and only the names survive. The
    // tests that use them read the committed files of the same name in data/.
    QTemporaryDir d;
    QString errore;
    return moduli::Genera(DatiDir(), d.path(), &errore);
}

} // namespace

// Generates all the forms again into a temporary directory and compares them byte for byte with
// the committed ones.
TEST(ModuliStampa, FileInDataAggiornatiColGeneratore)
{
    QTemporaryDir d;
    ASSERT_TRUE(d.isValid());
    QString errore;
    const QStringList scritti = moduli::Genera(DatiDir(), d.path(), &errore);
    ASSERT_FALSE(scritti.isEmpty()) << errore.toStdString();
    for (const QString& nome : scritti) {
        const QByteArray atteso = Leggi(d.filePath(nome));
        // Without this check a generated file that could not be read would equal a committed one
        // that is missing, both being empty.
        ASSERT_FALSE(atteso.isEmpty()) << nome.toStdString();
        EXPECT_TRUE(Leggi(DatiDir() + QLatin1Char('/') + nome) == atteso)
            << nome.toStdString() << " is not current: run dz-genera-moduli data";
    }
}

// For each field map the box keys of all its pages are gathered into one set, then compared with
// the set of keys the fields point to. The two must be equal: no field without a box and no box
// without a field.
TEST(ModuliStampa, MappeDeiCampiEMappeDeiBoxConcordano)
{
    for (const QString& nome : Generati()) {
        if (!nome.endsWith(QLatin1String(".DPD")))
            continue;
        // Drops the four characters of ".DPD": the box map has the same base name with ".ini",
        // looked up without regard to case.
        const QString base = nome.left(nome.size() - 4);
        IniFile box;
        const QString fileBox = FileDati(base + QStringLiteral(".ini"));
        ASSERT_FALSE(fileBox.isEmpty()) << base.toStdString();
        box.loadFromBytes(Leggi(fileBox));
        std::set<QString> chiavi;
        for (const QString& s : box.sections())
            for (const QString& k : box.sectionKeys(s))
                chiavi.insert(k);
        const auto campi = LeggiMappaCampiPdf(Cp1252::decode(Leggi(DatiDir() + QLatin1Char('/') + nome)));
        ASSERT_FALSE(campi.empty()) << nome.toStdString();
        std::set<QString> mappati;
        for (const TFilpdf& c : campi) {
            // The comparison of the sets below would catch this too, but here the failure names
            // the field at fault.
            EXPECT_TRUE(chiavi.count(c.NomeCampoPdf)) << nome.toStdString() << " " << c.Nome.toStdString();
            mappati.insert(c.NomeCampoPdf);
            // Names of record type 0 are codes such as SF004002, eight characters long; the other
            // record types carry names of other lengths, which are not checked.
            if (c.TipoRecord == 0) {
                EXPECT_EQ(c.Nome.size(), 8) << "an element code: " << c.Nome.toStdString();
            }
        }
        EXPECT_EQ(mappati, chiavi) << nome.toStdString() << ": every box has a source";
    }
}

// A codice fiscale or a VAT number is a code, never a number: printed as a number, a
// company's code would lose its leading zero.
TEST(ModuliStampa, CodiciFiscaliStampatiComeTesto)
{
    int codici = 0;
    for (const QString& nome : Generati()) {
        if (!nome.endsWith(QLatin1String(".DPD")))
            continue;
        for (const TFilpdf& c : LeggiMappaCampiPdf(Cp1252::decode(Leggi(DatiDir() + QLatin1Char('/') + nome)))) {
            if (!c.Nome.startsWith(QLatin1String("CF")))
                continue;
            ++codici;
            // Type 1 is printed as text, while type 0 is the numeric one.
            EXPECT_EQ(c.TipoCampo, 1) << nome.toStdString() << " " << c.Nome.toStdString();
        }
    }
    // Guards against a loop that matches nothing, for instance after a change of the names, and so
    // would pass without checking a field.
    EXPECT_GE(codici, 5);
}

// The box keys of this page are plain numbers. Their count, lowest and highest value are checked
// first, then the position of a few boxes that would move if a row were numbered wrongly.
TEST(ModuliStampa, CampiNumeratiDellaPaginaST)
{
    IniFile box;
    box.loadFromBytes(Leggi(DatiDir() + QStringLiteral("/qrt-2025-ST.ini")));
    ASSERT_EQ(box.sections().size(), 1);
    const QString s = box.sections().first();
    const QStringList chiavi = box.sectionKeys(s);
    // every number from 1 to the last of section IV once, then column 12 of sections I
    // and II (twelve rows each), no other box
    std::set<int> numeri;
    // A key that is not a number becomes 0, which the check on the lowest number then refuses.
    for (const QString& k : chiavi)
        numeri.insert(k.toInt());
    EXPECT_EQ(numeri.size(), size_t(chiavi.size())) << "no field twice";
    EXPECT_EQ(*numeri.begin(), 1);
    // 418 + 132 + 24 = 574. The last 24 are column 12: 551 to 562 for the rows of section I, 563
    // to 574 for those of section II. With 1 the lowest, 574 the highest and 574 different
    // numbers, there can be no gap.
    EXPECT_EQ(*numeri.rbegin(), 418 + 11 * 12 + 24);
    EXPECT_EQ(numeri.size(), size_t(418 + 11 * 12 + 24));
    // section II rows advance by their twelve columns: row 12 ends at 294, on the row's own line
    auto y = [&](int n) { return box.readString(s, QString::number(n)).section(QLatin1Char(';'), 1, 1).toInt(); };
    // Row 1 of section II runs from 151 to 162. Row 12 starts eleven rows of twelve later, at 151
    // + 132 = 283, and ends at 294; 271 is the start of row 11.
    EXPECT_EQ(y(151), y(162));
    EXPECT_EQ(y(283), y(294));
    EXPECT_GT(y(283), y(271));
    EXPECT_LT(y(294), y(297));
    // column 12 on its row, between columns 11 and 14
    auto x = [&](int n) { return box.readString(s, QString::number(n)).section(QLatin1Char(';'), 0, 0).toInt(); };
    // The first and the last of the added boxes: 551 belongs to row 1 of section I, beside boxes
    // 13 and 14, and 574 to row 12 of section II, beside 291 and 292.
    for (const auto& [tesoreria, undici, quattordici] : {std::tuple{551, 13, 14}, std::tuple{574, 291, 292}}) {
        EXPECT_EQ(y(tesoreria), y(undici));
        EXPECT_GT(x(tesoreria), x(undici));
        EXPECT_LT(x(tesoreria), x(quattordici));
    }
}

namespace {

// Points the program's global configuration at a temporary directory for one test and puts it back
// afterwards. The printing code works on these globals, so whatever a test changes in PrgConf must
// be covered by the saved copy.
class StampaSezione : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Must come before the first assignment to PrgConf, or TearDown would restore the test's
        // own values.
        salvato = PrgConf;
        InterfacciaAttiva = true;
        ResetPipelinePdf();
        for (const char* c : {"temp", "configs"})
            ASSERT_TRUE(QDir(dir.path()).mkpath(QLatin1String(c)));
        PrgConf.Dirs.Temp = dir.filePath(QStringLiteral("temp")) + QLatin1Char('/');
        PrgConf.Dirs.Configs.Configs = dir.filePath(QStringLiteral("configs")) + QLatin1Char('/');
        PrgConf.AppInfo.RootBase = QStringLiteral("Telvacor/");
        PrgConf.AppInfo.Sigla = QStringLiteral("QRT");
        PrgConf.GestioneVerificata = true;
        PrgConf.CurrDich.CodFiscReale = CF;
        PrgConf.CurrDich.CodFiscEsteso = CF;
        // A global counter: the test expects an exact value, so pages counted earlier in the same
        // process must not add to it.
        ContatorePagine = 0;
        // The replacement opens nothing and reports success, so showing the finished PDF starts no
        // viewer on the machine running the tests.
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
    // The print looks for the form's three files in the temporary directory, so they are put there
    // before anything is written or printed.
    for (const char* f : {"QRT-2025-SF.DPD", "QRT-2025-SF.PDF", "QRT-2025-SF.ini"})
        ASSERT_TRUE(QFile::copy(DatiDir() + QLatin1Char('/') + QLatin1String(f), PrgConf.Dirs.Temp + QLatin1String(f)));
    const auto campi = LeggiMappaCampiPdf(Cp1252::decode(Leggi(DatiDir() + QStringLiteral("/QRT-2025-SF.DPD"))));
    std::vector<std::pair<QString, QString>> attesi; // box key, printed text
    {
        TCreaTelematico w(QString(), QString(), true, STAMPA);
        w.PuliscoFileTemporaneo();
        int n = 0;
        for (const TFilpdf& c : campi) {
            if (c.TipoRecord != 0)
                continue;
            // Counts only the fields written, which gives each its own text: the third is "3,25"
            // if a number and "T3" if a text. A value printed in another field's box is thus
            // noticed, except for the crosses and for days that repeat after eighteen fields.
            ++n;
            switch (c.TipoCampo) {
            case 0:
                w.Scrividettaglio(QStringLiteral("1"), c.Nome, QStringLiteral("%1,25").arg(n), QStringLiteral("VP"), false);
                attesi.push_back({c.NomeCampoPdf, QStringLiteral("%1,25").arg(n)});
                break;
            case 5:
                w.Scrividettaglio(QStringLiteral("1"), c.Nome, QStringLiteral("%1/03/2024").arg(10 + n % 18),
                                  QStringLiteral("D"), false);
                // The whole date is written but only the day is looked for in the box. The day
                // stays between 10 and 27, so it has two digits and exists in March: field 5
                // writes 15/03/2024 and expects "15".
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
        // Module 2 gets a single value, enough for its pages to be printed; module 3 gets none and
        // must be left out.
        w.ScrividettaglioSTR(QStringLiteral("2"), QStringLiteral("SF004002"), QStringLiteral("SECONDO"));
        w.Tipo_Record = QStringLiteral("E");
        w.ScrivoGenerico();
        w.Dealloca(false);
    }
    // Keeps the loop over the expected values from passing on an almost empty field map.
    ASSERT_GT(attesi.size(), 40u);

    QString file;
    // The name is empty here and is handed on through the three printing steps, which must keep
    // this order: start the file, add the modules, finish and show it.
    FastInizializzaPdf(PrgConf.AppInfo.Sigla, CF, QStringLiteral("2025"), false, false, file);
    for (int m = 1; m <= 3; ++m)
        GeneraPdfDaTelematico(CF, QStringLiteral("QRT-2025-SF"), QStringLiteral("QRT-2025-SF"), file, QString(), m);
    FastGeneraMostraPdf(file, QString());
    // The counter goes by module and not by sheet: it must be 2, while the file holds two full
    // sets of the form's pages.
    EXPECT_EQ(ContatorePagine, 2) << "module 3 has no data";
    ASSERT_TRUE(testsupport::PdfValido(file));

    IniFile box;
    box.loadFromBytes(Leggi(DatiDir() + QStringLiteral("/QRT-2025-SF.ini")));
    const QStringList sezioni = box.sections();
    const int pagineModello = int(sezioni.size());
    EXPECT_EQ(testsupport::NumeroPaginePdf(file), 2 * pagineModello);
    const auto parole = testsupport::ParolePdf(file);
    for (const auto& [chiave, testo] : attesi) {
        // Pages count from 1, so 0 means the key has not been found yet. Module 1 is printed
        // first, so the position of a section in the box map is also the page number in the file.
        int pagina = 0;
        QRectF r;
        for (int i = 0; i < sezioni.size() && pagina == 0; ++i) {
            const QString v = box.readString(sezioni[i], chiave);
            if (v.isEmpty())
                continue;
            const QStringList p = v.split(QLatin1Char(';'));
            pagina = i + 1;
            // A box is stored as left, top, width and height, separated by semicolons.
            r = QRectF(p[0].toDouble(), p[1].toDouble(), p[2].toDouble(), p[3].toDouble());
        }
        ASSERT_GT(pagina, 0) << chiave.toStdString();
        bool trovato = false;
        for (const auto& w : parole)
            if (w.pagina == pagina && w.testo == testo && r.adjusted(-4, -4, 4, 4).contains(w.box.center()))
                trovato = true;
        EXPECT_TRUE(trovato) << chiave.toStdString() << " " << testo.toStdString();
    }
    const QStringList pagine = testsupport::TestoPagine(file);
    // This list counts from 0, so the index equal to the number of form pages is the first page of
    // module 2. If that page is missing, value() gives an empty text and the check fails without a
    // crash.
    EXPECT_TRUE(pagine.value(pagineModello).contains(QStringLiteral("SECONDO")));
    EXPECT_TRUE(pagine.value(pagineModello).contains(QStringLiteral("O2")));
    // the unverified declaration's note line on every page (the large writing is outlined)
    for (const QString& p : pagine)
        EXPECT_TRUE(p.contains(QStringLiteral("Dichiarazione non verificata")));
}
