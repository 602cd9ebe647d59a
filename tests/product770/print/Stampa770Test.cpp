// Printing the 770 on both engines, with the shipped definitions and forms: the ST
// pages filled by coordinates from the section tables, the tax-code summary, and the
// selection window.

#include "database/DefinizioniSupport.h"
#include "frame/LibGlobals.h"
#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "mainwindow/LibBatchForm.h"
#include "platform/IniFile.h"
#include "platform/ShellOpen.h"
#include "product770/Prg770.h"
#include "product770/print/Stampa770.h"
#include "product770/telematic/Telematico770.h"
#include "support/FotoFinestra.h"
#include "support/PdfLettura.h"
#include "support/TestSupport.h"
#include "telematic/CreaTelematico.h"
#include "telematic/LibPdf.h"
#include "telematic/LibPdfTelematico.h"

#include <QApplication>
#include <QDate>
#include <algorithm>
#include <array>
#include <tuple>
#include <vector>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Two declarants and an extinct subject. The last code starts with a zero and is compared as text
// on the page, so a print that treated it as a number would fail.
const QString CF = QStringLiteral("RSSMRA80A01H501U");
const QString CF2 = QStringLiteral("VRDLGU75B02F205A");
const QString ESTINTO = QStringLiteral("01234567890");

// Runs the prints against a real database loaded from the shipped definitions. SetUp leaves two
// declarants without section rows; a test inserts its own rows, prints, and reads the words of the
// PDF back with their positions.
class Stampa770 : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        // An ASSERT that fails inside the base SetUp only returns from that function, so the
        // outcome has to be checked here before going on.
        if (HasFatalFailure())
            return;
        // Saved after the base has done its part and restored before the base TearDown, so the
        // base finds the configuration it left.
        salvato = PrgConf;
        const QDir dati(QStringLiteral(DZ_DATA_DIR));
        // The files must be in the import folder before avvio is called, as the start reads the
        // definitions from there.
        for (const QString& n : dati.entryList({QStringLiteral("*.res"), QStringLiteral("*.inf"), QStringLiteral("*.msk"),
                                                QStringLiteral("*.pdf"), QStringLiteral("*.ini"), QStringLiteral("*.dpd"),
                                                QStringLiteral("*.def")},
                                               QDir::Files))
            ASSERT_TRUE(QFile::copy(dati.filePath(n), importa + n)) << n.toStdString();
        ASSERT_TRUE(avvio(QStringLiteral("qrt-2025.INF"))) << messaggi().join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(QDir(cartella.path()).mkpath(QStringLiteral("configs")));
        // These paths end with a slash because file names are appended to them directly.
        PrgConf.Dirs.Configs.Configs = cartella.path() + QStringLiteral("/configs/");
        PrgConf.Dirs.Documenti = cartella.path() + QStringLiteral("/Documenti/");
        ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.Documenti));
        PrgConf.SelDich.IdRes = 3;
        PrgConf.GestioneVerificata = true;
        PrgConf.AppInfo.Sigla = QStringLiteral("QRT");
        PrgConf.AppInfo.RootBase = QStringLiteral("Telvacor/");
        PrgConf.CurrDich.CodFiscReale = CF;
        PrgConf.CurrDich.CodFiscEsteso = CF;
        ResetPipelinePdf();
        // No viewer is started by the tests. Those that need to know what was opened replace this
        // function with one that records the path.
        precedente = SetShellOpener([](const QUrl&) { return true; });
        // The section rows inserted later refer to these two declarants through key1.
        for (const auto& [cf, cognome] : {std::pair{CF, QStringLiteral("ROSSI")}, std::pair{CF2, QStringLiteral("VERDI")}})
            esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_fr (key1, cognome) values (?, ?)"), {cf, cognome}));
    }
    void TearDown() override
    {
        // The order is the reverse of SetUp: the print state and the opener first, then the
        // configuration, and the database last.
        ResetPipelinePdf();
        SetShellOpener(precedente);
        PrgConf = salvato;
        DefinizioniTest::TearDown();
    }

    void rigaST(const QString& cf, int key2, const char* sezione, const QString& estinto, const QString& codice,
                double operate, double versate)
    {
        esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_st (key1, key2, stscelta, stxxx000, stxxx001a, "
                                             "stxxx001b, stxxx002, stxxx007, stxxx011) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                              {cf, key2, QLatin1String(sezione), estinto, QStringLiteral("03"), QStringLiteral("2024"),
                               operate, versate, codice}));
    }

    TPrgConf salvato;
    ShellOpener precedente;
};
// TEST_P bodies run only once the suite is instantiated; this line does it for the database
// engines.
DZ_DB_TEST_SUITE(Stampa770);

// The box of a field on the first page of a template's map.
QRectF BoxModello(const char* modello, const QString& campo)
{
    IniFile ini;
    // A file that cannot be opened gives no bytes, hence no sections, and the lookup below ends in
    // an empty rectangle instead of a crash.
    ini.loadFromBytes([modello] {
        QFile f(QStringLiteral(DZ_DATA_DIR "/") + QLatin1String(modello) + QStringLiteral(".ini"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }());
    // Only the first section is read, so this serves fields of a form's first page; value(0) gives
    // an empty name when the map has no section.
    const QStringList p = ini.readString(ini.sections().value(0), campo).split(QLatin1Char(';'));
    // An unknown field reads as an empty string, which splits into a single piece; the check keeps
    // the four accesses below within the list.
    if (p.size() < 4)
        return QRectF();
    return QRectF(p[0].toDouble(), p[1].toDouble(), p[2].toDouble(), p[3].toDouble());
}

// The box of a numbered field of the ST page.
QRectF BoxST(const QString& campo)
{
    return BoxModello("qrt-2025-ST", campo);
}

// Asks for the same page, counted from 1, the same whole word, and a centre within the box widened
// by 4 units. A text that is part of a longer word does not match.
bool InBox(const std::vector<testsupport::ParolaPdf>& parole, int pagina, const QString& testo, const QString& campo)
{
    const QRectF r = BoxST(campo).adjusted(-4, -4, 4, 4);
    for (const auto& w : parole)
        if (w.pagina == pagina && w.testo == testo && r.contains(w.box.center()))
            return true;
    return false;
}

} // namespace

// 14 section I rows and 3 section II rows of the declarant, one row of an extinct
// subject, one record of rows 26-37 and one of rows 38-49.
TEST_P(Stampa770, PagineSTPerCoordinate)
{
    // A page holds twelve rows of section I, so the fourteenth must open a second page. The
    // amounts differ by row, which lets a value on the page identify its row.
    for (int i = 1; i <= 14; ++i)
        rigaST(CF, i, "1", QString(), QStringLiteral("1001"), 100 + i, 100 + i);
    for (int i = 1; i <= 3; ++i)
        rigaST(CF, 20 + i, "2", QString(), QStringLiteral("3802"), 200 + i, 200 + i);
    // The row and the entry in the table of extinct subjects carry the same code; the subject is
    // expected on a page of its own.
    rigaST(CF, 30, "1", ESTINTO, QStringLiteral("1040"), 900, 900);
    esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_estinti (key1, key2, cfestinto) values (?, ?, ?)"),
                          {CF, 1, ESTINTO}));
    // In this table the columns carry the row in their name: st030011 is column 11 of row 30, so a
    // single record holds many rows of the page.
    esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_st3 (key1, key2, stxxx000, st030011, st030002) "
                                         "values (?, ?, ?, ?, ?)"),
                          {CF, 1, QString(), QStringLiteral("1712"), 55.5}));
    esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_st2 (key1, key2, stxxx000, st049011, st049004) "
                                         "values (?, ?, ?, ?, ?)"),
                          {CF, 1, QString(), QStringLiteral("1713"), 66}));

    // Makes a complete print and returns the path of its PDF. The page counter is set back to zero
    // because the pages take their number from it, and the test prints twice.
    auto stampa = [&] {
        QString file;
        FastInizializzaPdf(PrgConf.AppInfo.Sigla, CF, QStringLiteral("2025"), false, false, file);
        ContatorePagine = 0;
        StampaModuloST();
        FastGeneraMostraPdf(file, QString());
        return file;
    };
    const QString file = stampa();
    // Two pages for the fourteen rows of the declarant and one for the extinct subject. The other
    // records fit on the first page and add none.
    EXPECT_EQ(ContatorePagine, 3);
    ASSERT_EQ(testsupport::NumeroPaginePdf(file), 3);
    const auto parole = testsupport::ParolePdf(file);
    for (int p = 1; p <= 3; ++p) {
        const QString numero = QStringLiteral("0%1").arg(p);
        // Box 150 holds the page number, padded as 01, 02, 03, and box 295 the declarant's code,
        // also on the page of the extinct subject.
        EXPECT_TRUE(InBox(parole, p, numero, QStringLiteral("150"))) << p;
        EXPECT_TRUE(InBox(parole, p, CF, QStringLiteral("295"))) << p;
    }
    // section I: row 1 of page 1, row 2 of page 2 (the 14th); section II row 3 of page 1
    EXPECT_TRUE(InBox(parole, 1, QStringLiteral("101,00"), QStringLiteral("7")));
    EXPECT_TRUE(InBox(parole, 2, QStringLiteral("114,00"), QString::number(12 + 7)));
    // Section II starts at 151; its third row lies two rows of twelve further on, at 175, and the
    // amount withheld is 175 + 2 = 177.
    EXPECT_TRUE(InBox(parole, 1, QStringLiteral("203,00"), QString::number(24 + 151 + 2)));
    EXPECT_TRUE(InBox(parole, 1, QStringLiteral("3802"), QString::number(24 + 151 + 8)));
    // rows 30 and 49 of the page's records
    EXPECT_TRUE(InBox(parole, 1, QStringLiteral("1712"), QString::number(30 + 302 + 8)));
    // Rows 27 to 37 take ten numbers each from 302, so row 30 starts at 302 + 30 = 332 and its
    // amount is in box 334.
    EXPECT_TRUE(InBox(parole, 1, QStringLiteral("55,50"), QString::number(30 + 302 + 2)));
    // Rows 39 to 49 take twelve numbers each from 419. Row 49 starts at 419 + 120 = 539 and its
    // fourth column is box 543.
    EXPECT_TRUE(InBox(parole, 1, QStringLiteral("66,00"), QString::number(120 + 419 + 4)));
    // the extinct subject's page continues the numbering and names its subject
    EXPECT_TRUE(InBox(parole, 3, QStringLiteral("900,00"), QStringLiteral("7")));
    // The page keeps the declarant in box 295, checked above, and adds the extinct subject's code
    // in box 3.
    EXPECT_TRUE(InBox(parole, 3, ESTINTO, QStringLiteral("3")));

    // a copy for the documentation's picture, when asked for
    if (const QString copia = qEnvironmentVariable("DZ_COPIA_PAGINE_ST"); !copia.isEmpty() && !postgres())
        QFile::copy(file, copia);
    const QStringList pagine = testsupport::TestoPagine(file);
    for (const QString& p : pagine)
        EXPECT_TRUE(p.contains(QStringLiteral("Dichiarazione non verificata"))) << "an unverified declaration";

    // An X in key20 marks the declaration as verified. The same data printed again must then lose
    // the note that was on every page before.
    esegui(TIstruzioneSQL(QStringLiteral("update tbl_2025_fr set key20 = ? where key1 = ?"), {QStringLiteral("X"), CF}));
    const QString verificata = stampa();
    EXPECT_FALSE(testsupport::TestoPdf(verificata).contains(QStringLiteral("Dichiarazione non verificata")));
    EXPECT_EQ(erroriMostrati(), 0);
}

// A page of ST with every row and column at its longest: amounts of ten digits of units,
// dates, codes; every character inside its box (smaller where it must), none lost.
TEST_P(Stampa770, PaginaSTConValoriLunghiDentroIBox)
{
    const double importo = 1234567890.12;
    const QDate data(2024, 12, 31);
    // Twelve rows for each of the two sections fill one page exactly; a thirteenth row in either
    // would start a second one.
    for (int i = 1; i <= 24; ++i)
        esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_st (key1, key2, stscelta, stxxx000, stxxx001, stxxx001a, "
                                             "stxxx001b, stxxx002, stxxx006, stxxx007, stxxx008, stxxx009, stxxx010, "
                                             "stxxx011, stxxx012, stxxx014, stxxx015, stxxx016) "
                                             "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                              {CF, i, QLatin1String(i <= 12 ? "1" : "2"), QString(), QStringLiteral("99"),
                               QStringLiteral("12"), QStringLiteral("2024"), importo, importo, importo, importo,
                               QStringLiteral("X"), QStringLiteral("Z"), QStringLiteral("1001"), QStringLiteral("X"), data,
                               QStringLiteral("99"), importo}));
    // rows 27-37 and 39-49, every column of every row
    for (const auto& [tabella, prima, colonne] :
         {std::tuple{"tbl_2025_st3", 27, std::vector<const char*>{"002", "006", "007", "008"}},
          std::tuple{"tbl_2025_st2", 39, std::vector<const char*>{"002", "003", "004", "006", "007", "008"}}}) {
        // Names and values grow side by side, and must stay in the same order, because the values
        // are bound to the placeholders by position.
        QStringList nomi{QStringLiteral("key1"), QStringLiteral("key2")};
        QVariantList valori{CF, 1};
        // Eleven rows from the first: 27 to 37 in one table and 39 to 49 in the other.
        for (int r = prima; r < prima + 11; ++r) {
            // Gives the prefix of the row's columns: for row 27 it is "st027", and with "001a" it
            // becomes st027001a.
            const QString p = QStringLiteral("st0%1").arg(r);
            nomi << p + QStringLiteral("001a") << p + QStringLiteral("001b") << p + QStringLiteral("009")
                 << p + QStringLiteral("010") << p + QStringLiteral("011") << p + QStringLiteral("014");
            valori << QStringLiteral("12") << QStringLiteral("2024") << QStringLiteral("X") << QStringLiteral("Z")
                   << QStringLiteral("1001") << data;
            // The amounts are what differs between the two tables, four columns in a row against
            // six.
            for (const char* c : colonne) {
                nomi << p + QLatin1String(c);
                valori << importo;
            }
        }
        // Table and column names cannot be bound, so they are composed in the text, with one
        // placeholder for each name: 2 + 11 * 10 = 112 in the first table, 2 + 11 * 12 = 134 in
        // the second.
        esegui(TIstruzioneSQL(QStringLiteral("insert into %1 (%2) values (%3)")
                                  .arg(QLatin1String(tabella), nomi.join(QLatin1Char(',')),
                                       QStringList(nomi.size(), QStringLiteral("?")).join(QLatin1Char(','))),
                              valori));
    }
    QString file;
    FastInizializzaPdf(PrgConf.AppInfo.Sigla, CF, QStringLiteral("2025"), false, false, file);
    ContatorePagine = 0;
    StampaModuloST();
    FastGeneraMostraPdf(file, QString());
    ASSERT_EQ(testsupport::NumeroPaginePdf(file), 1);

    IniFile ini;
    ini.loadFromBytes([] {
        QFile f(QStringLiteral(DZ_DATA_DIR "/qrt-2025-ST.ini"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }());
    std::vector<std::pair<QString, QRectF>> riquadri;
    for (const QString& k : ini.sectionKeys(ini.sections().value(0)))
        riquadri.push_back({k, BoxST(k)});
    int importi = 0, date = 0;
    for (const auto& w : testsupport::ParolePdf(file)) {
        const auto dentro = std::find_if(riquadri.begin(), riquadri.end(),
                                         [&](const auto& r) { return r.second.contains(w.box.center()); });
        // The counts are taken before the box is considered and need the exact text, so an amount
        // cut short or broken in two words is missed by the count and fails the test at the end.
        if (w.testo == QLatin1String("1234567890,12"))
            ++importi;
        if (w.testo == QLatin1String("2024"))
            ++date;
        // Words centred in no box are the form's own text, and there is no limit to hold them to.
        if (dentro == riquadri.end())
            continue;
        // The word's whole rectangle must lie in the box, with one unit of tolerance on each side,
        // not merely its centre.
        EXPECT_TRUE(dentro->second.adjusted(-1, -1, 1, 1).contains(w.box))
            << "box " << dentro->first.toStdString() << ": '" << w.testo.toStdString() << "' runs out of it";
    }
    // every amount whole: six a row of sections I and II, four and six a row of III and IV
    EXPECT_EQ(importi, 24 * 5 + 11 * 4 + 11 * 6);
    // the year of every date and of every period
    EXPECT_EQ(date, 2 * (24 + 22));
}

TEST_P(Stampa770, RiepilogoPerCodiceTributo)
{
    // as an office runs it, with the decimal comma in the C library
    const testsupport::LocaleItaliano italiano;
    // The locale must be installed: without it the run would not exercise the decimal comma, so
    // the test stops here.
    ASSERT_TRUE(italiano.Attivo()) << "it_IT.UTF-8 non generato (tools/install-deps)";
    // Code 1001 is placed in both sections of the ST table and again in the table of rows 26 to
    // 37, so its figures come from more than one place. The third row has an amount and no code.
    rigaST(CF, 1, "1", QString(), QStringLiteral("1001"), 100, 100);
    rigaST(CF, 2, "2", QString(), QStringLiteral("1001"), 50.5, 40);
    rigaST(CF, 3, "1", QString(), QString(), 10, 0);
    // Row 30 has a code and both amounts, while row 31 has an amount of 99 and no code: one record
    // holds a complete row and an incomplete one.
    esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_st3 (key1, key2, st030011, st030002, st030007, "
                                         "st031002) values (?, ?, ?, ?, ?, ?)"),
                          {CF, 1, QStringLiteral("1001"), 20, 20, 99}));
    // Here more is paid than withheld, 350 against 300, so the difference is positive.
    esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_st2 (key1, key2, st040011, st040002, st040007) "
                                         "values (?, ?, ?, ?, ?)"),
                          {CF, 1, QStringLiteral("1040"), 300, 350}));
    esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_sv (key1, key2, svxxx011, svxxx002, svxxx007) "
                                         "values (?, ?, ?, ?, ?)"),
                          {CF, 1, QStringLiteral("1050"), 1234567.89, 0}));
    esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_sv (key1, key2, svxxx011, svxxx002, svxxx007) "
                                         "values (?, ?, ?, ?, ?)"),
                          {CF, 2, QString(), 5, 5}));
    rigaST(CF2, 1, "1", QString(), QStringLiteral("1012"), 1, 1);

    QStringList righe;
    // The same list goes through both calls and is compared only after the second.
    ASSERT_TRUE(RigheRiepilogoCodiciTributo(CF, CF, righe));
    ASSERT_TRUE(RigheRiepilogoCodiciTributo(CF2, CF2, righe));
    QFile golden(testsupport::FixturesDir() + QStringLiteral("/stampa770/listatributi.txt"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    // The expected text has lines ending in carriage return and newline, the last one included,
    // hence the ending added after the join.
    EXPECT_EQ(righe.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), QString::fromLatin1(golden.readAll()));

    // as the command runs it: both declarants ticked in the batch window, the PDF kept
    // with the documents and opened
    QStringList aperti;
    // The recorder refers to a local variable; TearDown puts the former opener back, so it is not
    // called after the test has ended.
    SetShellOpener([&aperti](const QUrl& u) {
        aperti << u.toLocalFile();
        return true;
    });
    // The window is modal and would hold the test, so the script that operates it has to be queued
    // before the command runs.
    ui->dialogScripts.push_back([](QDialog& d) {
        auto* b = dynamic_cast<TBatchForm*>(&d);
        EXPECT_NE(b, nullptr) << d.windowTitle().toStdString();
        // If another window came up, it is rejected so that the command can return. The cast to
        // int gives the two returns of the lambda the same type.
        if (!b)
            return int(QDialog::Rejected);
        d.show();
        QApplication::processEvents();
        // Ticks both declarants and starts the processing with the window's own buttons, so the
        // path tested is the one behind the clicks.
        b->ButtonSelTutti->click();
        b->ButtonElabora->click();
        QApplication::processEvents();
        return d.result();
    });
    // each declarant is locked while it is read, as on a workstation
    ASSERT_TRUE(InitLocksConBackend(CreaLockBackend(db->ParametriServer(), nomeDb),
                                    {"anna", "PC1", "QRT", "Dazaderuvuved 770 - 2025", "2025"}));
    RiepilogoCodiciTributo();
    // The locks are released right after the command, so that the tests that follow start without
    // this backend.
    ResetLocks();
    // The script leaves the queue when its window opens; one still there means that the window was
    // not shown.
    EXPECT_TRUE(ui->dialogScripts.empty()) << "the batch window opened";
    const QString pdf = PrgConf.Dirs.Documenti + QStringLiteral("listatributi.PDF");
    // The whole list is compared, so a second file opened, or one opened from another folder,
    // fails as well.
    ASSERT_EQ(aperti, QStringList{pdf}) << messaggi().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(QFile::exists(PrgConf.Dirs.Configs.Configs + QStringLiteral("listatributi.PDF")));
    const QString testo = testsupport::TestoPdf(pdf);
    EXPECT_TRUE(testo.contains(QStringLiteral("Cognome/Denominazione.: VERDI"))) << testo.toStdString();
    // The difference is paid minus withheld: 0 less 1.234.567,89 prints with a minus sign.
    EXPECT_TRUE(testo.contains(QStringLiteral("-1.234.567,89")));
    EXPECT_TRUE(testo.contains(QStringLiteral("300,00")));
}

// One amount format in the summary, whole amounts as the others, each figure under its
// heading's end.
TEST(RiepilogoTributi, OgniImportoNelloStessoFormato)
{
    struct Caso {
        // Amounts are whole numbers of cents: 100000 is 1.000,00. The third expected text is
        // versate less operate: 23456 - 100000 = -76544, printed as -765,44.
        qint64 operate, versate;
        const char* attesi[3];
    };
    const Caso casi[] = {
        {100000, 23456, {"1.000,00", "234,56", "-765,44"}},
        {0, 5, {"0,00", "0,05", "0,05"}},
        {99999999999, 0, {"999.999.999,99", "0,00", "-999.999.999,99"}},
    };
    const QString intestazione =
        QStringLiteral("Codice Tributo  Tot.Elementi      Rit. Operate         Rit. versate           Differenza");
    for (const Caso& c : casi) {
        const QString riga = RigaTotaleTributo(QStringLiteral("1001"), 12, c.operate, c.versate);
        SCOPED_TRACE(riga.toStdString());
        // The line opens with 28 characters: the code aligned left in 14, then the number of
        // elements aligned right in 14.
        int fine = 28;
        EXPECT_EQ(riga.left(fine), QStringLiteral("1001").leftJustified(14) + QStringLiteral("12").rightJustified(14));
        for (int k = 0; k < 3; ++k) {
            const QString atteso = QString::fromLatin1(c.attesi[k]);
            // The three amounts are aligned right and end at columns 46, 67 and 88. "1.000,00" has
            // eight characters, so it occupies positions 38 to 45 counted from 0.
            const int finale = k == 0 ? 46 : (k == 1 ? 67 : 88);
            EXPECT_EQ(riga.mid(finale - int(atteso.size()), int(atteso.size())), atteso) << k;
            // A blank before the number shows that it begins there: without this, a longer figure
            // that ended with the expected digits would pass.
            EXPECT_EQ(riga.at(finale - int(atteso.size()) - 1), QLatin1Char(' ')) << k;
            EXPECT_FALSE(intestazione.mid(finale - 1, 1).trimmed().isEmpty()) << "a heading ends there";
            fine = finale;
        }
        // After the last pass fine is 88, so nothing may follow the difference.
        EXPECT_EQ(riga.size(), fine);
    }
}

// The whole print of one declaration: the writer's traces (written here by the base
// writer in print mode, as the 770 writer leaves them) and the ST rows of the database.
TEST_P(Stampa770, UnPdfPerDichiarazioneConTuttiIQuadri)
{
    // Paid is zero, so 10,00 can come from the amount withheld; it is counted below and must be
    // there once.
    rigaST(CF, 1, "1", QString(), QStringLiteral("1001"), 10, 0);
    // Stands in for the program's writer: the print calls Dichiarazione to have the traces
    // written, then builds the pages from them. Apri just answers yes.
    TScrittoreTracce770 scrittore;
    scrittore.Apri = [](const QString&) { return true; };
    scrittore.Dichiarazione = [](const QString&, bool) {
        TCreaTelematico w(QString(), QString(), true, STAMPA);
        w.ScrivoRecordB();
        // Record B is filled by position and length: the declarant's code in 16 characters from
        // position 2, the surname in 24 from 116. Both must be in place before ScrivoRecordHd.
        w.ScrivoBufferA(2, 16, CF);
        w.ScrivoBufferA(116, 24, QStringLiteral("ROSSI"));
        w.ScrivoRecordHd();
        // Groups by record type; an element is module, code and value. SF is given only module 1
        // and SQ only module 3, to see that modules without data leave no page.
        const std::pair<const char*, std::vector<std::tuple<const char*, const char*, const char*>>> gruppi[] = {
            {"E", {{"1", "SF001001", "PRIMOSF"}, {"3", "SQ001001", "TERZOSQ"}}},
            {"D", {{"1", "SV002011", "SECONDOSV"}, {"1", "SX001001", "PRIMOSX"}}},
            {"I", {{"1", "SY002001", "PRIMOSY"}}},
            {"J", {{"1", "SS001001", "PRIMOSS"}}},
        };
        for (const auto& [tipo, elementi] : gruppi) {
            w.PuliscoFileTemporaneo();
            for (const auto& [modulo, codice, valore] : elementi)
                w.ScrividettaglioSTR(QLatin1String(modulo), QLatin1String(codice), QLatin1String(valore));
            // The details written since the last PuliscoFileTemporaneo go out under this type, so
            // it changes once per group, after the details.
            w.Tipo_Record = QLatin1String(tipo);
            w.ScrivoGenerico();
        }
        w.Dealloca(false);
    };
    ImpostaScrittoreTracce770(scrittore);
    std::array<bool, 17> tutti;
    tutti.fill(true);
    // The print reads the sections to include from this global string, so it must be set before
    // the print is called.
    StringaSelezione = StringaSelezioneDa(tutti);
    GeneraStampa7702025(CF, false, false);
    GeneraStampa7702025(CF, false, false); // a second print does not add up the traces
    // An empty writer replaces the test's own, so that a later print does not call these
    // functions.
    ImpostaScrittoreTracce770({});

    const QString file = temp + CF + QStringLiteral("-QRT-2025.PDF");
    ASSERT_TRUE(QFile::exists(file));
    // Counts the pages of a form as the sections of its box map. It uses EXPECT because a fatal
    // assertion cannot be used in a function that returns a value.
    auto pagineModello = [](const char* nome) {
        IniFile ini;
        QFile f(QStringLiteral(DZ_DATA_DIR "/") + QLatin1String(nome) + QStringLiteral(".ini"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << nome;
        ini.loadFromBytes(f.readAll());
        return int(ini.sections().size());
    };
    // the modules without data (SG to SP, SF 2 and 3, SQ 1 and 2, DI) leave no page
    const int attese = pagineModello("qrt-2025-fro") + pagineModello("QRT-2025-SF") + pagineModello("QRT-2025-SQ") + 1 +
                       pagineModello("QRT-2025-SV2") + pagineModello("QRT-2025-SX") + pagineModello("QRT-2025-SY") +
                       pagineModello("QRT-2025-SS");
    EXPECT_EQ(testsupport::NumeroPaginePdf(file), attese);
    const QString testo = testsupport::TestoPdf(file);
    // A count of exactly one covers two errors: a value that is not printed, and one printed twice
    // because the second print added to the traces of the first.
    for (const char* v : {"ROSSI", "PRIMOSF", "TERZOSQ", "SECONDOSV", "PRIMOSX", "PRIMOSY", "PRIMOSS", "10,00"})
        EXPECT_EQ(testo.count(QLatin1String(v)), 1) << v;
    for (const QString& p : testsupport::TestoPagine(file))
        EXPECT_TRUE(p.contains(QStringLiteral("Dichiarazione non verificata")));
    EXPECT_EQ(erroriMostrati(), 0);
}

// "Stampa modelli" as the operator presses it, with the 770 writer the program installs:
// the declaration's records become its pages and the PDF, kept with the documents, opens.
TEST_P(Stampa770, StampaModelliConLoScrittoreDelProgrammaApreIlPdf)
{
    esegui(TIstruzioneSQL(QStringLiteral("insert into au_2025 (key1, cogn_rag_s, nome, sesso) values (?, ?, ?, ?)"),
                          {CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO"), QStringLiteral("M")}));
    esegui(TIstruzioneSQL(QStringLiteral("update tbl_2025_fr set tipoinvio = ? where key1 = ?"), {QStringLiteral("1"), CF}));
    // The same amount is withheld and paid, so the text check on 456,78 does not tell the two
    // boxes apart.
    rigaST(CF, 1, "1", QString(), QStringLiteral("1001"), 456.78, 456.78);
    esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_sv (key1, key2, svxxx001a, svxxx001b, svxxx002, svxxx007, "
                                         "svxxx011) values (?, 1, ?, ?, ?, ?, ?)"),
                          {CF, QStringLiteral("06"), QStringLiteral("2024"), 77.5, 77.5, QStringLiteral("3848")}));
    QStringList aperti;
    SetShellOpener([&aperti](const QUrl& u) {
        aperti << u.toLocalFile();
        return true;
    });
    // Installs the writer the program uses, so here the records come from the database and not
    // from values written by the test.
    InstallaScrittoreStampa770();

    // "Stampa modelli" of the sections panel: the window, three sections ticked
    ui->dialogScripts.push_back([](QDialog& d) {
        // Any other window is rejected, so that the command ends and the test reports it instead
        // of waiting.
        auto* form = dynamic_cast<TFormSelezioneModelli*>(&d);
        EXPECT_NE(form, nullptr) << d.windowTitle().toStdString();
        if (!form)
            return int(QDialog::Rejected);
        // The check boxes are in the order of this list, so a section's place in the list is the
        // index of its box. The names must be spelled as in the list, or the index would be out of
        // range.
        const QStringList caselle = SezioniSelezionabili770();
        for (const char* c : {"Frontespizio", "ST", "SV"})
            form->Caselle[size_t(caselle.indexOf(QLatin1String(c)))]->setChecked(true);
        // Printing does not close the window; the exit button does, and the result is read after
        // it.
        form->BtnStampa->click();
        form->BtnEsci->click();
        return d.result();
    });
    SelezioneModelli(false);
    // Takes the program's writer away again, so the tests that follow start without one.
    ImpostaScrittoreTracce770({});
    EXPECT_TRUE(ui->dialogScripts.empty()) << "the selection window opened";

    // kept with the documents: the temporary folder goes with the program
    const QString file = PrgConf.Dirs.Documenti + CF + QStringLiteral("-QRT-2025.PDF");
    // One file only is opened, and it is the copy in the documents folder.
    ASSERT_EQ(aperti, QStringList{file}) << messaggi().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(TelematicoCorrente, nullptr) << "the print's writer is released";
    const QString testo = testsupport::TestoPdf(file);
    for (const char* v : {"ROSSI", "MARIO", "456,78", "77,50", "3848", "1001"})
        EXPECT_TRUE(testo.contains(QLatin1String(v))) << v;
    // "Quadri compilati" on the frontispiece: the sections the declaration holds, though
    // its frontispiece was never saved after them
    const auto parole = testsupport::ParolePdf(file);
    // The box of a section on the frontispiece is called QUADRO followed by its letters, as in
    // QUADROST. It counts as ticked when an X on page 1 has its centre in that box, with 2 units
    // of margin.
    auto barrato = [&parole](const char* quadro) {
        const QRectF r = BoxModello("qrt-2025-fro", QStringLiteral("QUADRO") + QLatin1String(quadro)).adjusted(-2, -2, 2, 2);
        for (const auto& w : parole)
            if (w.pagina == 1 && w.testo == QStringLiteral("X") && r.contains(w.box.center()))
                return true;
        return false;
    };
    EXPECT_TRUE(barrato("ST"));
    EXPECT_TRUE(barrato("SV"));
    // the module number of the SV page is written in digits, as the ST page's
    const QStringList pagine = testsupport::TestoPagine(file);
    // The page is found through its printed title and not by a fixed number, since it depends on
    // how many pages come before it. Zero means not found.
    int paginaSV = 0;
    for (int i = 0; i < pagine.size() && paginaSV == 0; ++i)
        if (pagine[i].contains(QStringLiteral("QUADRO SV")))
            paginaSV = i + 1;
    ASSERT_GT(paginaSV, 0);
    const QRectF mod = BoxModello("QRT-2025-SV2", QStringLiteral("NMOD")).adjusted(-4, -4, 4, 4);
    // Collects whatever is printed in the module box, so the comparison fails on a wrong number,
    // on a missing one and on a second word beside it.
    QStringList numero;
    for (const auto& w : parole)
        if (w.pagina == paginaSV && mod.contains(w.box.center()))
            numero << w.testo;
    EXPECT_EQ(numero, QStringList{QStringLiteral("01")});
    // The first character here is the capital letter O, not a zero.
    EXPECT_FALSE(pagine[paginaSV - 1].contains(QStringLiteral("O1")));
    // Sections without data must stay without an X; this shows that the boxes are not simply
    // ticked for the whole form.
    for (const char* vuoto : {"SF", "SX", "SY", "DI"})
        EXPECT_FALSE(barrato(vuoto)) << vuoto;
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST(SelezioneModelli, StringaNellOrdineDiStampaEStampaRifiutataSenzaQuadri)
{
    // The braces set the 17 ticks to false, and no tick gives an empty string.
    std::array<bool, 17> spunte{};
    EXPECT_EQ(StringaSelezioneDa(spunte), QString());
    const QStringList caselle = SezioniSelezionabili770();
    // Ticked in scattered order on purpose. The result follows the print order, with the
    // frontispiece shortened to FR and a # after each code, the last included.
    for (const char* c : {"DI", "SV", "Frontespizio", "SX", "ST", "SS"})
        spunte[size_t(caselle.indexOf(QLatin1String(c)))] = true;
    EXPECT_EQ(StringaSelezioneDa(spunte), QStringLiteral("FR#ST#SV#SX#SS#DI#"));

    testsupport::ScriptedUi ui;
    TFormSelezioneModelli form;
    // The handlers are called directly, without showing the window: the first ticks the whole set,
    // the second clears it, the third prints.
    form.Button1Click();
    for (QCheckBox* c : form.Caselle)
        EXPECT_TRUE(c->isChecked());
    form.Button2Click();
    // A marker value: finding it unchanged after the third handler shows that the refused print
    // did not touch the selection.
    StringaSelezione = QStringLiteral("prima");
    form.Button3Click();
    EXPECT_EQ(StringaSelezione, QStringLiteral("prima")) << "nothing ticked: no print";
    // Exactly one message is shown; the check is fatal because the next line reads the first
    // element.
    ASSERT_EQ(ui->shown.size(), 1u);
    EXPECT_TRUE(ui->shown[0].text.contains(QStringLiteral("Selezionare almeno un quadro")));
}

TEST(SelezioneModelli, FinestraLeggibile)
{
    testsupport::ScriptedUi ui;
    TFormSelezioneModelli form;
    const QStringList caselle = SezioniSelezionabili770();
    for (const char* c : {"Frontespizio", "ST", "SV"})
        form.Caselle[size_t(caselle.indexOf(QLatin1String(c)))]->setChecked(true);
    // The window has to be shown and its events processed before measuring, as the layout gives
    // the captions their final size only then.
    form.show();
    QApplication::processEvents();
    // The list holds the captions that do not fit their control; an empty one means that the
    // window can be read in full.
    EXPECT_EQ(testsupport::DidascalieTagliate(form), QStringList());
    testsupport::SalvaFotoFinestra(form, QStringLiteral("selezione-modelli.png"));
}
