// The small PDF routines: merging files, text listings with page footers, reports
// with page numbers, an image as a page.

#include "frame/LibGlobals.h"
#include "platform/ShellOpen.h"
#include "support/PdfLettura.h"
#include "support/TestSupport.h"
#include "telematic/LibPdf.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the stand-alone PDF routines on small files made inside a temporary folder and reads the
// results back as text, page counts or the output of command-line PDF tools. The fixture replaces
// the shell opener with one that notes each path in aperti, so a test can tell whether a routine
// showed its PDF. Messages to the operator end up in ui instead of on screen. The opener captures
// the fixture itself, so TearDown must put the old one back before the object goes.
class PdfUtilita : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        InterfacciaAttiva = true;
        precedente = SetShellOpener([this](const QUrl& url) {
            aperti << url.toLocalFile();
            return true;
        });
    }
    void TearDown() override
    {
        SetShellOpener(precedente);
        InterfacciaAttiva = false;
    }

    QString file(const QString& nome) const { return dir.filePath(nome); }

    // A one-page PDF with the word on it.
    QString pagina(const QString& nome, const QString& parola)
    {
        // EXPECT is used here because ASSERT cannot leave a function that returns a value. With
        // the origin at the top left, 50, 50 lies near the upper corner.
        ZiROVIradeDIZ pdf;
        pdf.NuovoDocumento();
        pdf.ImpostaOrigine(TPdfFile::ORIGINE_ALTO_SINISTRA);
        pdf.DisegnaTesto(50, 50, parola);
        EXPECT_TRUE(pdf.SalvaSuFile(file(nome)));
        return file(nome);
    }

    testsupport::ScriptedUi ui;
    QTemporaryDir dir;
    ShellOpener precedente;
    QStringList aperti;
};

} // namespace

TEST_F(PdfUtilita, UnisciPDF)
{
    const QString a = pagina(QStringLiteral("a.pdf"), QStringLiteral("PRIMA"));
    const QString b = pagina(QStringLiteral("b.pdf"), QStringLiteral("SECONDA"));
    const QString target = file(QStringLiteral("unione.pdf"));

    // An empty list is refused before any target is created.
    EXPECT_FALSE(UnisciPDF({}, target, false));
    EXPECT_FALSE(QFile::exists(target));

    // Given as b, a so that the pages must follow the list, not the file names.
    ASSERT_TRUE(UnisciPDF({b, a}, target, false));
    const QStringList pagine = testsupport::TestoPagine(target);
    ASSERT_EQ(pagine.size(), 2);
    EXPECT_TRUE(pagine[0].contains(QStringLiteral("SECONDA")));
    EXPECT_TRUE(pagine[1].contains(QStringLiteral("PRIMA")));

    // one file is copied over an existing target; the sources go when asked
    ASSERT_TRUE(UnisciPDF({a}, target, true));
    // The target had two pages from the merge above; one page now proves it was replaced, not
    // extended.
    EXPECT_EQ(testsupport::NumeroPaginePdf(target), 1);
    EXPECT_TRUE(testsupport::TestoPdf(target).contains(QStringLiteral("PRIMA")));
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_TRUE(QFile::exists(b));

    // a source that is no PDF: the operator is told, false
    EXPECT_FALSE(UnisciPDF({b, file(QStringLiteral("assente.pdf"))}, target, true));
    ASSERT_NE(ui->last(QStringLiteral("message")), nullptr);
    // Only the fixed beginning is compared, since the reason after "Errore: " is not pinned.
    EXPECT_TRUE(ui->last(QStringLiteral("message"))->text.startsWith(
        QStringLiteral("UnisciPDF\r\nNome file: ") + target + QStringLiteral("\r\nErrore: ")));
    EXPECT_TRUE(QFile::exists(b)) << "nothing deleted after a failure";
}

TEST_F(PdfUtilita, FileDiTestoInPdfConPiePagina)
{
    const QString testo = file(QStringLiteral("elenco.txt"));
    {
        QFile f(testo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 1; i <= 150; ++i)
            f.write(QStringLiteral("Riga numero %1 dell'elenco\r\n").arg(i, 3, 10, QLatin1Char('0')).toLatin1());
    }
    const QString pdf = file(QStringLiteral("elenco.pdf"));
    // With these flags the PDF is opened and gets footers; the second call below, with the flags
    // reversed, does neither.
    ConvertTextFileToPDF(testo, pdf, 9, true, true, false);
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(aperti, QStringList{pdf});
    const QStringList pagine = testsupport::TestoPagine(pdf);
    // Two pages at least, otherwise the footer numbering would not be tested.
    ASSERT_GE(pagine.size(), 2);
    QString tutto = pagine.join(QLatin1Char('\n'));
    for (int i = 1; i <= 150; ++i)
        EXPECT_TRUE(tutto.contains(QStringLiteral("Riga numero %1").arg(i, 3, 10, QLatin1Char('0')))) << i;
    // Pages count from 1 in the footer. The date is matched by its shape, so the test holds on any
    // day.
    for (int n = 0; n < pagine.size(); ++n)
        EXPECT_TRUE(pagine[n].contains(QRegularExpression(QStringLiteral("Pagina: %1\\s+del: \\d\\d/").arg(n + 1))))
            << n;

    // wrapped lines keep every word; no footer asked, none drawn
    {
        QFile f(testo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A single line of 360 characters, too long for the page width.
        f.write(QStringLiteral("lunga ").repeated(60).toLatin1() + "\r\n");
    }
    // Emptied so that the check below concerns the second conversion alone.
    aperti.clear();
    ConvertTextFileToPDF(testo, pdf, 11, false, false, true);
    EXPECT_TRUE(aperti.isEmpty());
    const QString riletto = testsupport::TestoPdf(pdf);
    // Counting words leaves the break positions free and still catches a word lost or doubled at a
    // break.
    EXPECT_EQ(riletto.count(QStringLiteral("lunga")), 60);
    EXPECT_FALSE(riletto.contains(QStringLiteral("Pagina:")));

    // A missing source is reported with its full path.
    ConvertTextFileToPDF(file(QStringLiteral("manca.txt")), pdf, 9, true, true, false);
    ASSERT_NE(ui->last(QStringLiteral("message")), nullptr);
    EXPECT_EQ(ui->last(QStringLiteral("message"))->text, QStringLiteral("File non trovato: ") +
                                                             file(QStringLiteral("manca.txt")));
}

TEST_F(PdfUtilita, ReportConNumeriDiPagina)
{
    QStringList righe;
    // Enough rows for a second page, which the numbering check needs.
    for (int i = 1; i <= 120; ++i)
        righe << QStringLiteral("Tabella %1 trasferita").arg(i);
    const QString pdf = file(QStringLiteral("report.pdf"));
    CreaFileDiReport(righe, pdf);
    const QStringList pagine = testsupport::TestoPagine(pdf);
    ASSERT_GE(pagine.size(), 2);
    for (int n = 0; n < pagine.size(); ++n) {
        // Every page carries the total too, so the printed count must agree with the real one.
        EXPECT_TRUE(pagine[n].contains(QStringLiteral("Pagina %1 di %2").arg(n + 1).arg(pagine.size())));
        EXPECT_TRUE(pagine[n].contains(QStringLiteral("Stampato il: ")));
    }
    // The last row has to be on the last page, which rules out an empty page at the end.
    EXPECT_TRUE(pagine.last().contains(QStringLiteral("Tabella 120 trasferita")));
}

TEST_F(PdfUtilita, ImmagineComePagina)
{
    QImage img(300, 200, QImage::Format_RGB32);
    img.fill(Qt::blue);
    const QString png = file(QStringLiteral("scansione.png"));
    ASSERT_TRUE(img.save(png));
    const QString pdf = file(QStringLiteral("scansione.pdf"));
    ASSERT_TRUE(ZEVOImageToPDF(png, pdf));
    const QByteArray info = testsupport::EseguiStrumento(QStringLiteral("pdfinfo"), {pdf});
    // The page takes the size of the picture, one point per pixel: 300 by 200.
    EXPECT_TRUE(info.contains("300 x 200 pts")) << info.constData();
    EXPECT_TRUE(testsupport::EseguiStrumento(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                    .contains("image")) << "the picture is on the page";
    EXPECT_FALSE(ZEVOImageToPDF(file(QStringLiteral("manca.png")), file(QStringLiteral("x.pdf"))));
}
