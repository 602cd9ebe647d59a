// Printed forms built from a template and its box map, read back from the produced
// files: where the values land, which pages make the output, the stamps, the list of
// outputs and the document-archive copy.

#include "frame/LibGlobals.h"
#include "frame/LibRegistro.h"
#include "platform/Exceptions.h"
#include "platform/ShellOpen.h"
#include "support/PdfLettura.h"
#include "support/TestSupport.h"
#include "telematic/LibPdf.h"
#include "telematic/LibPrnPdf.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Prints a two-page template through the pipeline and reads words, positions, form fields and page
// counts back from the result. An output is started with FastInizializzaPdf, which supplies its
// path; pages are then opened, written and closed, and FastGeneraMostraPdf joins them into the
// file. InitPdfTotale and DonePdfTotale wrap several outputs into one list. The pipeline keeps its
// state between calls, so the fixture resets it before and after a test and points the global
// folders at a temporary directory.
const QString CF = QStringLiteral("RSSMRA80A01H501U");

// The template of the fixtures with a box map of two pages; the second section's name
// says "page one" on purpose: only the order counts.
const char* MAPPA =
    "[Pagina uno]\r\n"
    "Nome=100;200;200;12;\r\n"
    "Comune=100;250;200;12;\r\n"
    "Importo=300;300;100;12;\r\n"
    "Rovescio=300;420;-200;-12;\r\n"
    "Stretto=300;600;80;12;\r\n"
    "Largo=300;700;80;12;\r\n"
    "[Pagina uno anche questa]\r\n"
    "Comune=100,5;150;200;12;\r\n"
    "Codice=50;500;300;0;\r\n";

// The two-page print is shared by several tests, which vary the settings around it; the scripted
// interface records the messages, progress texts and dialogs it causes.
class PdfPipeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Copied before the first change, so that TearDown can put the global configuration back
        // whole.
        salvato = PrgConf;
        InterfacciaAttiva = true;
        // Clears pages or lists that an earlier test may have left in the pipeline.
        ResetPipelinePdf();
        for (const char* c : {"temp", "documenti", "archivio", "configs"})
            ASSERT_TRUE(QDir(dir.path()).mkpath(QLatin1String(c)));
        // The folder values end with a slash because file names are appended to them directly,
        // here and in the expected paths below.
        PrgConf.Dirs.Temp = dir.filePath(QStringLiteral("temp")) + QLatin1Char('/');
        PrgConf.Dirs.Documenti = dir.filePath(QStringLiteral("documenti")) + QLatin1Char('/');
        PrgConf.Dirs.Documentale.Documentale = dir.filePath(QStringLiteral("archivio")) + QLatin1Char('/');
        PrgConf.Dirs.Configs.Configs = dir.filePath(QStringLiteral("configs")) + QLatin1Char('/');
        // With this base folder word the footer passed by the caller is printed; the watermark
        // test changes it to get the installer's data instead.
        PrgConf.AppInfo.RootBase = QStringLiteral("Telvacor/");
        PrgConf.AppInfo.Titolo = QStringLiteral("Dazaderuvuved 770 - 2025");
        PrgConf.AppInfo.Sigla = QStringLiteral("QRT");
        // While this is off, an unverified declaration is not marked; the watermark test turns it
        // on.
        PrgConf.GestioneVerificata = false;
        PrgConf.Impostazioni.Globale.StampaDataSuPdf = false;
        PrgConf.ProtocolloEntratel.StampaProtocollo = false;
        PrgConf.CommandLine.ShowBoxPDF = false;
        ASSERT_TRUE(QFile::copy(testsupport::FixturesDir() + QStringLiteral("/pdf/modello-prova.pdf"),
                                PrgConf.Dirs.Temp + QStringLiteral("modello-prova.pdf")));
        // The map has the template's base name and lies next to it; the calls name only the PDF.
        scrivi(PrgConf.Dirs.Temp + QStringLiteral("modello-prova.ini"), MAPPA);
        precedente = SetShellOpener([this](const QUrl& url) {
            aperti << url.toLocalFile();
            return true;
        });
    }

    void TearDown() override
    {
        // The pipeline is cleared while the test's folders are still configured; the saved
        // configuration comes back after that.
        ResetPipelinePdf();
        SetShellOpener(precedente);
        PrgConf = salvato;
        InterfacciaAttiva = false;
    }

    // ASSERT_TRUE is allowed here because the function returns nothing. A failure leaves this
    // helper only, and the calling test goes on.
    static void scrivi(const QString& nome, const QByteArray& testo)
    {
        QFile f(nome);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(testo);
    }

    // One output of the template's two pages, both filled.
    QString stampaDuePagine(const QString& nomeC = QStringLiteral("2025"), bool verificata = true)
    {
        QString file;
        FastInizializzaPdf(PrgConf.AppInfo.Sigla, CF, nomeC, false, true, file);
        // The number 1 becomes the suffix of the form fields, so Firma turns into Firma__1.
        fastInitpagepdf(QStringLiteral("modello-prova.pdf"), QStringLiteral("PIEDE DI PROVA"), 1, verificata);
        FastScrivodatopdf(QStringLiteral("Nome"), QStringLiteral("ROSSI"), false, 0, 10, false, 0);
        FastScrivodatopdf(QStringLiteral("Comune"), QStringLiteral("ROMA"), false, 0, 10, false, 0);
        // Right aligned: the box starts at 300 and is 100 wide, so with the margin of 2 points the
        // text must end at 398.
        FastScrivodatopdf(QStringLiteral("Importo"), QStringLiteral("1.234,50"), false, 2, 10, false, 0);
        FastScrivodatopdf(QStringLiteral("Rovescio"), QStringLiteral("SINISTRA"), false, 0, 10, false, 0);
        // The box of Codice has height 0 and the requested size is 8, yet the letter-spaced text
        // is expected at size 12.
        FastScrivodatopdf(QStringLiteral("Codice"), QStringLiteral("XY"), true, 0, 8, false, 0);
        // Neither section of the map has this field: the value must be dropped without an error
        // and without reaching the page.
        FastScrivodatopdf(QStringLiteral("Assente"), QStringLiteral("NIENTE"), false, 0, 10, false, 0);
        // The number names the page's own file in the temporary folder, here 1.PDF.
        FastDonePagePdf(file, 1, false);
        // The descriptor passed here comes back in the list file's line and in the archive's
        // index.
        FastGeneraMostraPdf(file, CF + QStringLiteral("|ROSSI|MARIO|"));
        return file;
    }

    int errori()
    {
        int n = 0;
        // Counts only messages of kind 1, the kind under which the pipeline's errors are looked
        // for; other messages and dialogs do not add to it.
        for (const auto& s : ui->shown)
            n += s.kind == 1 ? 1 : 0;
        return n;
    }

    testsupport::ScriptedUi ui;
    QTemporaryDir dir;
    TPrgConf salvato;
    ShellOpener precedente;
    QStringList aperti;
    // The list window, when opened, records its list file and closes.
    QStringList listeMostrate;
    void registraFinestraLista()
    {
        // One queued script serves one dialog, so this is called again for a further window. It
        // has to be queued before the call that opens the window.
        ui->dialogScripts.push_back([this](QDialog& d) {
            // The pointer form of the cast gives null for any other dialog, which then closes
            // without being recorded and shows up as a missing entry.
            if (auto* f = dynamic_cast<TPrnPDFForm*>(&d))
                listeMostrate << f->FileInfo;
            return int(QDialog::Rejected);
        });
    }
};

} // namespace

TEST(PdfValori, NumeriDelBox)
{
    // A number counts only once its semicolon has been met, which is why a missing last one costs
    // the height. The comma is the decimal mark: 35,5 reads as 35.5.
    struct Caso {
        const char* valore;
        double x, y, w, h;
    } casi[] = {
        {"35,5;120;180;12;", 35.5, 120, 180, 12},
        {"10;20;100;", 10, 20, 100, 0},          // three numbers: no height
        {"a;20;x;5;resto", 0, 20, 0, 5},         // unreadable numbers count as 0
        {"1;2;3;4;5;6;", 1, 2, 3, 4},            // a longer value keeps its first four
        {"1;2;3;4", 1, 2, 3, 0},                 // text after the last ";" is not read
        {"", 0, 0, 0, 0},
        {"-10;20,25;-30;-12;", -10, 20.25, -30, -12},
    };
    for (const Caso& c : casi) {
        const TBoxPdf b = LeggiBoxPdf(QString::fromUtf8(c.valore));
        EXPECT_DOUBLE_EQ(b.x, c.x) << c.valore;
        EXPECT_DOUBLE_EQ(b.y, c.y) << c.valore;
        EXPECT_DOUBLE_EQ(b.w, c.w) << c.valore;
        EXPECT_DOUBLE_EQ(b.h, c.h) << c.valore;
    }
}

TEST(PdfValori, ImportiDateESpaziatura)
{
    // Amounts get at least two decimals, and a third is kept, not rounded: 12,345 stays as it is.
    // Zero and empty text give an empty result. With the comma dropped and a spacing of 1, 1234.5
    // becomes 1234,50, then 123450, then a blank after each digit.
    struct Importo {
        const char* testo;
        int spaziatura;
        bool senzaVirgola;
        const char* atteso;
    } importi[] = {
        {"1234.5", 1, true, "1 2 3 4 5 0 "},
        {"0", 0, false, ""},
        {"0,00", 1, false, ""},
        {"", 0, false, ""},
        {"12", 0, false, "12,00"},
        {"12,5", 0, false, "12,50"},
        {"12,345", 0, false, "12,345"},
        {"-7", 0, false, "-7,00"},
    };
    for (const Importo& i : importi) {
        // Starts with old text, so that a result left unwritten for zero or empty input would be
        // noticed.
        QString r = QStringLiteral("vecchio");
        FormattaImportoPdf(QString::fromUtf8(i.testo), i.spaziatura, i.senzaVirgola, r);
        EXPECT_EQ(r, QString::fromUtf8(i.atteso)) << i.testo;
    }
    QString r;
    EXPECT_THROW(FormattaImportoPdf(QStringLiteral("dodici"), 0, false, r), EConvertError);

    FormattaDataPdf(QStringLiteral("31/12/2024"), 0, r);
    EXPECT_EQ(r, QStringLiteral("31 12 2024"));
    // The slashes turn into blanks first and are spaced like the digits: the separating blank, its
    // own added blank and the one after the digit before it make three in a row.
    FormattaDataPdf(QStringLiteral("31/12/2024"), 1, r);
    EXPECT_EQ(r, QStringLiteral("3 1   1 2   2 0 2 4 "));
    // A year of two digits is not accepted and empties the result, which still held the previous
    // date.
    FormattaDataPdf(QStringLiteral("31/12/24"), 0, r);
    EXPECT_EQ(r, QString());

    // formatted in place: the same string given as input and output
    QString stesso = QStringLiteral("1234,5");
    // Clearing the output before the input has been read would lose the amount here, since both
    // are one string.
    FormattaImportoPdf(stesso, 0, false, stesso);
    EXPECT_EQ(stesso, QStringLiteral("1234,50"));
    stesso = QStringLiteral("31/12/2024");
    FormattaDataPdf(stesso, 0, stesso);
    EXPECT_EQ(stesso, QStringLiteral("31 12 2024"));

    EXPECT_EQ(SpaziaTesto(0, QStringLiteral("AB")), QStringLiteral("AB"));
    // The blanks follow every character, the last one included, so the result ends in a blank.
    EXPECT_EQ(SpaziaTesto(1, QStringLiteral("AB")), QStringLiteral("A B "));
    EXPECT_EQ(SpaziaTesto(2, QStringLiteral("A")), QStringLiteral("A  "));

    // Division rounded up: 24 by 12 is exactly 2, while 25 needs a third part. A divisor of 0
    // answers 0 instead of dividing.
    EXPECT_EQ(ArrotondaPerEccesso(24, 12), 2);
    EXPECT_EQ(ArrotondaPerEccesso(25, 12), 3);
    EXPECT_EQ(ArrotondaPerEccesso(0, 12), 0);
    EXPECT_EQ(ArrotondaPerEccesso(5, 0), 0);
}

TEST_F(PdfPipeline, ValoriNeiBoxDelleLoroPagine)
{
    const QString file = stampaDuePagine();
    EXPECT_EQ(file, PrgConf.Dirs.Temp + CF + QStringLiteral("-QRT-2025.PDF"));
    ASSERT_TRUE(QFile::exists(file));
    ASSERT_TRUE(testsupport::PdfValido(file));
    EXPECT_EQ(errori(), 0);
    EXPECT_EQ(aperti, QStringList{file}) << "outside a batch the output is opened";

    const QStringList pagine = testsupport::TestoPagine(file);
    ASSERT_EQ(pagine.size(), 2);
    EXPECT_TRUE(pagine[0].contains(QStringLiteral("ROSSI")));
    EXPECT_FALSE(pagine[1].contains(QStringLiteral("ROSSI")));
    EXPECT_FALSE(pagine[0].contains(QStringLiteral("NIENTE")));
    EXPECT_FALSE(pagine[0].contains(QStringLiteral("Dichiarazione non verificata")));

    const auto parole = testsupport::ParolePdf(file);
    // Searches by page as well as by text, because ROMA is printed on both. A missing word adds a
    // failure and returns an empty entry, so the remaining positions are still checked.
    auto su = [&](int pagina, const QString& testo) {
        for (const auto& p : parole)
            if (p.pagina == pagina && p.testo == testo)
                return p;
        ADD_FAILURE() << testo.toStdString() << " not on page " << pagina;
        return testsupport::ParolaPdf{};
    };
    // left alignment: 2 points in from the box
    EXPECT_NEAR(su(1, QStringLiteral("ROSSI")).box.left(), 102, 1.5);
    // Vertical positions are measured downwards from the top of the page, and the text hangs from
    // the box's upper edge.
    EXPECT_NEAR(su(1, QStringLiteral("ROSSI")).box.top(), 200, 3);
    // the same field in both sections, on both pages
    EXPECT_NEAR(su(1, QStringLiteral("ROMA")).box.top(), 250, 3);
    // The second section puts this box at 100,5, so the margin of 2 points gives 102.5 and shows
    // that the decimal part survives.
    EXPECT_NEAR(su(2, QStringLiteral("ROMA")).box.left(), 102.5, 1.5);
    EXPECT_NEAR(su(2, QStringLiteral("ROMA")).box.top(), 150, 3);
    // right alignment: the right edge 2 points short of the box's
    EXPECT_NEAR(su(1, QStringLiteral("1.234,50")).box.right(), 398, 1.5);
    // negative width and height: the box runs from x 100 to 300 and from y 408 to 420
    EXPECT_NEAR(su(1, QStringLiteral("SINISTRA")).box.left(), 102, 1.5);
    EXPECT_NEAR(su(1, QStringLiteral("SINISTRA")).box.top(), 408, 3);
    // letter-spaced value on a box of no height: raised to the text height, size 12
    const auto x = su(2, QStringLiteral("X"));
    EXPECT_NEAR(x.box.left(), 52, 1.5);
    EXPECT_GT(x.box.height(), 9) << "spaced values are written at size 12";
    // The blank after each letter makes X and Y two separate words for the reader.
    EXPECT_EQ(su(2, QStringLiteral("Y")).pagina, 2);

    QStringList campi = testsupport::CampiModuloPdf(file);
    // Sorted because the order in which the fields are read back does not matter.
    campi.sort();
    EXPECT_EQ(campi, (QStringList{"Firma__1", "Nota__1"}));

    // progress texts
    const QString eventi = ui->progressEvents.join(QLatin1Char('\n'));
    EXPECT_TRUE(eventi.contains(QStringLiteral("Generazione: ") + CF + QStringLiteral("-QRT-2025.PDF")));
    EXPECT_TRUE(eventi.contains(QStringLiteral("Salvataggio della pagina: 1")));
    EXPECT_TRUE(eventi.contains(QStringLiteral("Salvataggio del PDF finale su disco")));
    // The progress display must be closed last, after the final file has been saved.
    EXPECT_TRUE(ui->progressEvents.endsWith(QStringLiteral("close")));
}

TEST_F(PdfPipeline, NomeDellUscitaECartella)
{
    QString file;
    // The slashes of a date cannot stand in a file name and are dropped: 01/02/2025 becomes
    // 01022025.
    FastInizializzaPdf(QStringLiteral("QRT"), CF, QStringLiteral("01/02/2025"), false, false, file);
    EXPECT_EQ(file, PrgConf.Dirs.Temp + CF + QStringLiteral("-QRT-01022025.PDF"));
    FastGeneraMostraPdf(QString(), QString());

    // The fourth argument, true here, sends the output to the documents folder instead of the
    // temporary one.
    FastInizializzaPdf(QStringLiteral("APPLICAZIONE"), CF, QStringLiteral("NOME-MOLTO-LUNGO-DELLA-STAMPA"), true,
                       false, file);
    // The name is cut at 35 characters before the extension: 16 of the code and 14 of the
    // application word with its two dashes leave five, NOME and a dash.
    const QString nome = (CF + QStringLiteral("-APPLICAZIONE-NOME-MOLTO-LUNGO")).left(35) + QStringLiteral(".PDF");
    EXPECT_EQ(file, PrgConf.Dirs.Documenti + nome);

    // An empty name takes its dash away with it.
    FastInizializzaPdf(QStringLiteral("QRT"), CF, QString(), false, false, file);
    EXPECT_EQ(file, PrgConf.Dirs.Temp + CF + QStringLiteral("-QRT.PDF"));
}

TEST_F(PdfPipeline, UnaPaginaCopiataNessunaPaginaNessunFile)
{
    QString file;
    FastInizializzaPdf(QStringLiteral("QRT"), CF, QStringLiteral("2025"), false, false, file);
    // The field suffix follows this number and not the page's position: a single page opened with
    // 2 yields Firma__2.
    fastInitpagepdf(QStringLiteral("modello-prova.pdf"), QString(), 2, true);
    FastScrivodatopdf(QStringLiteral("Nome"), QStringLiteral("UNICA"), false, 0, 10, false, 0);
    FastDonePagePdf(file, 7, false);
    // Looked for before the output is generated, while the page's own file must be there.
    EXPECT_TRUE(QFile::exists(PrgConf.Dirs.Temp + QStringLiteral("7.PDF")));
    FastGeneraMostraPdf(file, QString());
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_TRUE(testsupport::TestoPdf(file).contains(QStringLiteral("UNICA")));
    QStringList campi = testsupport::CampiModuloPdf(file);
    campi.sort();
    EXPECT_EQ(campi, (QStringList{"Firma__2", "Nota__2"}));

    // a page kept out of the list leaves the output without pages: no file, and the
    // operator is told
    aperti.clear();
    FastInizializzaPdf(QStringLiteral("QRT"), CF, QStringLiteral("vuota"), false, false, file);
    fastInitpagepdf(QStringLiteral("modello-prova.pdf"), QString(), 1, true);
    FastDonePagePdf(file, 1, true);
    FastGeneraMostraPdf(file, QString());
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(aperti.isEmpty());
    // Checked fatally, since the next line follows the pointer.
    ASSERT_NE(ui->last(QStringLiteral("message")), nullptr);
    EXPECT_EQ(ui->last(QStringLiteral("message"))->text, QStringLiteral("File non trovato : ") + file);
}

TEST_F(PdfPipeline, PiuUsciteInUnaListaSenzaAprirle)
{
    registraFinestraLista();
    // From here to DonePdfTotale the outputs add a line to a common list instead of being opened
    // one by one.
    InitPdfTotale();
    const QString prima = stampaDuePagine(QStringLiteral("A"));
    const QString seconda = stampaDuePagine(QStringLiteral("B"));
    EXPECT_TRUE(aperti.isEmpty()) << "a batch opens no output";
    DonePdfTotale(true);
    ASSERT_EQ(listeMostrate.size(), 1);
    const QString lista = listeMostrate.first();
    EXPECT_EQ(lista, UltimoFileListaPdf());
    // The list's name is exactly seventeen digits and the extension.
    EXPECT_TRUE(QFileInfo(lista).fileName().contains(QRegularExpression(QStringLiteral("^\\d{17}\\.txt$"))));
    QFile f(lista);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Lines stand in printing order; the descriptor already ends with a bar, so the path follows
    // it directly.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), CF + QStringLiteral("|ROSSI|MARIO|") + prima + QStringLiteral("\r\n") +
                                                  CF + QStringLiteral("|ROSSI|MARIO|") + seconda +
                                                  QStringLiteral("\r\n"));

    // an empty list is saved but not shown; without a list nothing happens
    registraFinestraLista();
    InitPdfTotale();
    DonePdfTotale(true);
    // The second script is still waiting in the queue, so an opened window would have raised this
    // count to 2.
    EXPECT_EQ(listeMostrate.size(), 1);
    // The batch was closed by the call before, which makes this the case without a list.
    DonePdfTotale(true);
    EXPECT_EQ(listeMostrate.size(), 1);
}

TEST_F(PdfPipeline, CopiaNellArchivioDocumentaleUnaRigaPerFile)
{
    // without the archive's registry key no copy is made
    stampaDuePagine();
    EXPECT_FALSE(QFile::exists(PrgConf.Dirs.Documentale.Documentale + CF + QStringLiteral("-QRT-2025.PDF")));

    // Written only after the first print, so that one test shows the output with and without the
    // key.
    ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\DOCUNET\\DocuWare"),
                               QStringLiteral("Versione"), QStringLiteral("1")));
    // The same output is printed twice on purpose: the second run must replace the copy and find
    // its index line already present.
    stampaDuePagine();
    stampaDuePagine();
    const QString copia = PrgConf.Dirs.Documentale.Documentale + CF + QStringLiteral("-QRT-2025.PDF");
    ASSERT_TRUE(QFile::exists(copia));
    // Two pages and not four: the second copy does not add to the first.
    EXPECT_EQ(testsupport::NumeroPaginePdf(copia), 2);
    QFile indice(PrgConf.Dirs.Documentale.Documentale + QStringLiteral("DocuWare.txt"));
    ASSERT_TRUE(indice.open(QIODevice::ReadOnly));
    // Read whole, so a repeated heading or a second line for the same file would fail. Surname and
    // name come from the descriptor passed at the end of the print.
    EXPECT_EQ(QString::fromLatin1(indice.readAll()),
              QStringLiteral("Anno|CodiceFiscale|Cognome|Nome|Modello|NomefilePDF\r\n"
                             "2025|RSSMRA80A01H501U|ROSSI|MARIO|Dazaderuvuved 770 - 2025|RSSMRA80A01H501U-QRT-2025.PDF\r\n"));
}

TEST_F(PdfPipeline, FiligranaPiePaginaEBoxVisibili)
{
    // The mark needs both this setting and a page opened as not verified, which the false in the
    // print below provides.
    PrgConf.GestioneVerificata = true;
    PrgConf.Impostazioni.Globale.StampaDataSuPdf = true;
    PrgConf.CommandLine.ShowBoxPDF = true;
    const QString file = stampaDuePagine(QStringLiteral("2025"), false);
    // The stamps are looked for page by page, since text found once in the whole file would not
    // prove that both pages carry them.
    const QStringList pagine = testsupport::TestoPagine(file);
    ASSERT_EQ(pagine.size(), 2);
    for (const QString& p : pagine) {
        EXPECT_TRUE(p.contains(QStringLiteral(
            "NOTA: Per eliminare la dicitura \"Dichiarazione non verificata\" barrare il flag \"dichiarazione "
            "verificata\"")));
        EXPECT_TRUE(p.contains(QStringLiteral("data/ora di stampa: ")));
    }
    const auto parole = testsupport::ParolePdf(file);
    EXPECT_NEAR(testsupport::CercaParola(parole, QStringLiteral("data/ora")).box.left(), 13, 1.5);
    EXPECT_EQ(testsupport::CercaParola(parole, QStringLiteral("PIEDE")).pagina, 1) << "footer on the page";

    // another base folder word: the installer's own data replace the footer
    PrgConf.AppInfo.RootBase = QStringLiteral("AltraBase/");
    PrgConf.Copyright.Azienda = QStringLiteral("STUDIOBETA");
    PrgConf.Copyright.Indirizzo = QStringLiteral("VIA");
    PrgConf.Copyright.Citta = QStringLiteral("BARI");
    // Printed as verified this time: the note must be gone although the setting that enables it is
    // still on.
    const QString altro = stampaDuePagine(QStringLiteral("X"), true);
    const QString testo = testsupport::TestoPdf(altro);
    EXPECT_TRUE(testo.contains(QStringLiteral("STUDIOBETA")));
    EXPECT_FALSE(testo.contains(QStringLiteral("PIEDE")));
    EXPECT_FALSE(testo.contains(QStringLiteral("NOTA: Per eliminare")));
}

TEST_F(PdfPipeline, ModelloIllegibileSegnalatoELaStampaProsegue)
{
    scrivi(PrgConf.Dirs.Temp + QStringLiteral("rotto.pdf"), "non un pdf");
    QString file;
    FastInizializzaPdf(QStringLiteral("QRT"), CF, QStringLiteral("2025"), false, false, file);
    // The unreadable template must not end the print: the calls for its page are made as usual,
    // and the output goes on with the next one.
    fastInitpagepdf(QStringLiteral("rotto.pdf"), QString(), 1, true);
    FastScrivodatopdf(QStringLiteral("Nome"), QStringLiteral("PERSO"), false, 0, 10, false, 0);
    FastDonePagePdf(file, 1, false);
    fastInitpagepdf(QStringLiteral("modello-prova.pdf"), QString(), 1, true);
    FastScrivodatopdf(QStringLiteral("Nome"), QStringLiteral("BUONA"), false, 0, 10, false, 0);
    FastDonePagePdf(file, 2, false);
    FastGeneraMostraPdf(file, QString());

    // Hides the fixture's counter of the same name: here the texts and their order matter, not how
    // many there are.
    QStringList errori;
    for (const auto& s : ui->shown)
        if (s.kind == 1)
            errori << s.text;
    ASSERT_FALSE(errori.isEmpty());
    // The read error has to come first, since later errors may only follow from it.
    EXPECT_EQ(errori.first(), QStringLiteral("Errore nella lettura del PDF:") + PrgConf.Dirs.Temp +
                                  QStringLiteral("rotto.pdf"));
    EXPECT_TRUE(errori.contains(QStringLiteral("Errore nella select del PDF")));
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_TRUE(testsupport::TestoPdf(file).contains(QStringLiteral("BUONA")));
    // Both pages come from the good template, which has two; the unreadable one adds none.
    EXPECT_EQ(testsupport::NumeroPaginePdf(file), 2);
}

TEST_F(PdfPipeline, UscitaVuotaRimastaDaUnaCorsaPrecedenteSostituita)
{
    // An output of zero length under the very name the print will use; it must not be taken for a
    // PDF with pages of its own.
    scrivi(PrgConf.Dirs.Temp + CF + QStringLiteral("-QRT-2025.PDF"), "");
    const QString file = stampaDuePagine();
    EXPECT_EQ(testsupport::NumeroPaginePdf(file), 2);
    EXPECT_TRUE(ui->progressEvents.endsWith(QStringLiteral("close")));
}

TEST_F(PdfPipeline, PaginaNonSalvataNonPrendeIlPostoDiUnaVecchia)
{
    // a page file of an earlier output that cannot be replaced
    ASSERT_TRUE(QDir(PrgConf.Dirs.Temp).mkdir(QStringLiteral("1.PDF")));
    // Opened as a batch so that the list can show whether the lost output was recorded.
    InitPdfTotale();
    QString file;
    FastInizializzaPdf(QStringLiteral("QRT"), CF, QStringLiteral("2025"), false, false, file);
    fastInitpagepdf(QStringLiteral("modello-prova.pdf"), QString(), 1, true);
    FastScrivodatopdf(QStringLiteral("Nome"), QStringLiteral("ROSSI"), false, 0, 10, false, 0);
    // Page number 1 means the file 1.PDF, and the directory of that name keeps it from being
    // written.
    FastDonePagePdf(file, 1, false);
    FastGeneraMostraPdf(file, CF + QStringLiteral("|ROSSI|MARIO|"));
    ASSERT_NE(ui->last(QStringLiteral("message")), nullptr);
    EXPECT_EQ(ui->last(QStringLiteral("message"))->text,
              QStringLiteral("Errore nel salvataggio del PDF-base\r\n") + PrgConf.Dirs.Temp + QStringLiteral("1.PDF"));
    EXPECT_FALSE(QFile::exists(file));
    // Queued only to catch a window that should not open; if DonePdfTotale showed the list, its
    // file would be recorded.
    registraFinestraLista();
    DonePdfTotale(true);
    EXPECT_TRUE(listeMostrate.isEmpty()) << "no line for an output that was not written";
}

TEST_F(PdfPipeline, TestoAdattatoAlBoxOppureACapo)
{
    QString file;
    FastInizializzaPdf(QStringLiteral("QRT"), CF, QStringLiteral("2025"), false, false, file);
    fastInitpagepdf(QStringLiteral("modello-prova.pdf"), QString(), 1, true);
    // The sixth argument, true here and false for the next field, asks for the text to be fitted
    // into the box. Both boxes are 80 wide and too narrow for this text at size 10.
    FastScrivodatopdf(QStringLiteral("Stretto"), QStringLiteral("AAAA BBBB CCCC DDDD"), false, 0, 10, true, 0);
    FastScrivodatopdf(QStringLiteral("Largo"), QStringLiteral("EEEE FFFF GGGG HHHH"), false, 0, 10, false, 0);
    FastDonePagePdf(file, 1, false);
    FastGeneraMostraPdf(file, QString());
    const auto parole = testsupport::ParolePdf(file);
    // fitted: one line inside the box
    for (const char* p : {"AAAA", "BBBB", "CCCC", "DDDD"}) {
        const auto w = testsupport::CercaParola(parole, QString::fromLatin1(p));
        // The box starts at 300 and the margin moves the text to 302, less one point of tolerance.
        EXPECT_GE(w.box.left(), 301) << p;
        EXPECT_LE(w.box.right(), 382.5) << p; // the box moved 2 points right by the left alignment
        EXPECT_NEAR(w.box.top(), 600, 3) << p;
    }
    // not fitted: wrapped inside the box's width, on more lines
    const auto primo = testsupport::CercaParola(parole, QStringLiteral("EEEE"));
    const auto ultimo = testsupport::CercaParola(parole, QStringLiteral("HHHH"));
    // The box ends at 380; the shift of 2 points and half a point of tolerance give 382.5.
    EXPECT_LE(ultimo.box.right(), 382.5);
    // Five points down is more than words on one line could differ, so the last word must stand on
    // a later line.
    EXPECT_GT(ultimo.box.top(), primo.box.top() + 5);
}
