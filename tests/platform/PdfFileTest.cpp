// The PDF object of the printed forms, checked on the files it writes: a template
// loaded, drawn on and saved; form fields renamed; files merged; documents started empty.

#include "platform/PdfFile.h"
#include "support/PdfLettura.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The tests rely on what this template holds: two pages of 595 by 842 points, the words MODELLO
// PROVA PAGINA UNO on the first, and two form fields, Firma and Nota.
QString modello()
{
    return testsupport::FixturesDir() + QStringLiteral("/pdf/modello-prova.pdf");
}

} // namespace

TEST(PdfFile, TestoSovrappostoAlModelloNellaPosizioneData)
{
    QTemporaryDir dir;
    TPdfFile pdf;
    const int id = pdf.CaricaDaFile(modello());
    ASSERT_GT(id, 0) << pdf.Errore().toStdString();
    EXPECT_EQ(pdf.NumeroPagine(), 2);
    EXPECT_DOUBLE_EQ(pdf.LarghezzaPagina(), 595);
    EXPECT_DOUBLE_EQ(pdf.AltezzaPagina(), 842);

    // From here y is measured downwards from the top edge, the same way the word boxes are read
    // back below.
    pdf.ImpostaOrigine(TPdfFile::ORIGINE_ALTO_SINISTRA);
    ASSERT_TRUE(pdf.SelezionaFont(pdf.AggiungiFontStandard(TPdfFile::FONT_COURIER_BOLD)));
    pdf.ImpostaDimensioneTesto(10);
    // Page 2 is drawn before page 1, so text must follow the selected page and not the order of
    // the calls.
    ASSERT_TRUE(pdf.SelezionaPagina(2));
    pdf.DisegnaBoxTesto(100, 200, 200, 12, QStringLiteral("SECONDA"));
    // With right alignment the text ends at the box's far edge: 100 + 200 = 300, the value
    // expected for DESTRA.
    pdf.ImpostaAllineamento(TPdfFile::ALLINEA_DESTRA);
    pdf.DisegnaBoxTesto(100, 300, 200, 12, QStringLiteral("DESTRA"));
    ASSERT_TRUE(pdf.SelezionaPagina(1));
    // Now y counts upwards from the bottom edge: 100 here is 842 - 100 = 742 from the top when the
    // word is read back.
    pdf.ImpostaOrigine(TPdfFile::ORIGINE_BASSO_SINISTRA);
    pdf.DisegnaTesto(60, 100, QStringLiteral("BASSO"));

    const QString uscita = dir.filePath(QStringLiteral("uscita.pdf"));
    ASSERT_TRUE(pdf.SalvaSuFile(uscita)) << pdf.Errore().toStdString();
    // a second save writes the same pages again, not the overlay twice
    ASSERT_TRUE(pdf.SalvaSuFile(uscita)) << pdf.Errore().toStdString();
    ASSERT_TRUE(testsupport::PdfValido(uscita));

    const QStringList pagine = testsupport::TestoPagine(uscita);
    ASSERT_EQ(pagine.size(), 2);
    EXPECT_TRUE(pagine[0].contains(QStringLiteral("MODELLO PROVA PAGINA UNO")));
    EXPECT_TRUE(pagine[0].contains(QStringLiteral("BASSO")));
    EXPECT_FALSE(pagine[0].contains(QStringLiteral("SECONDA")));
    EXPECT_TRUE(pagine[1].contains(QStringLiteral("SECONDA")));
    EXPECT_EQ(pagine[1].count(QStringLiteral("SECONDA")), 1);

    const auto parole = testsupport::ParolePdf(uscita);
    const auto seconda = testsupport::CercaParola(parole, QStringLiteral("SECONDA"));
    EXPECT_EQ(seconda.pagina, 2);
    EXPECT_NEAR(seconda.box.left(), 100, 1.5);
    EXPECT_NEAR(seconda.box.top(), 200, 3);
    const auto destra = testsupport::CercaParola(parole, QStringLiteral("DESTRA"));
    EXPECT_NEAR(destra.box.right(), 300, 1.5);
    const auto basso = testsupport::CercaParola(parole, QStringLiteral("BASSO"));
    // the word's box reaches below the baseline by the font's descent
    EXPECT_GT(basso.box.bottom(), 842 - 100);
    EXPECT_LT(basso.box.bottom(), 842 - 100 + 4) << "baseline 100 points above the bottom edge";
}

// Page boxes with decimals, read under the office's locale (where the C library takes
// "595.5" for 595): the page keeps its size and the text its place.
TEST(PdfFile, PaginaConDecimaliLettaComeScritta)
{
    // Declared first and kept to the end, so that loading, drawing and saving all happen while it
    // is alive.
    const testsupport::LocaleItaliano italiano;
    // Without the locale the test would pass without trying the decimal comma, so its absence
    // counts as a failure.
    ASSERT_TRUE(italiano.Attivo()) << "it_IT.UTF-8 non generato (tools/install-deps)";
    QTemporaryDir dir;
    const QString nomeModello = dir.filePath(QStringLiteral("decimali.pdf"));
    {
        // The PDF is complete only when the painter and the writer are gone, hence the block. The
        // painter is declared second and so is destroyed first, as it must be while its device
        // still exists.
        QPdfWriter w(nomeModello);
        w.setPageLayout(QPageLayout(QPageSize(QSizeF(595, 842), QPageSize::Point), QPageLayout::Portrait,
                                    QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        QPainter p(&w);
        p.drawText(QPointF(100, 100), QStringLiteral("MODELLO"));
    }
    {
        // Qt writes whole points: the box gets its decimals here, padded so that no offset moves
        QFile f(nomeModello);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray pdf = f.readAll();
        const QByteArray intero = "/MediaBox [0 0 595.000000 842.000000]";
        // The replacement does nothing when the text is not found, and the page would keep its
        // whole-point size, so the exact spelling is asserted first.
        ASSERT_TRUE(pdf.contains(intero));
        // The new box takes 27 characters of the original 37; ten spaces, which PDF ignores here,
        // fill the rest.
        pdf.replace(intero, QByteArray("/MediaBox [0 0 595.5 841.5]").leftJustified(intero.size(), ' '));
        // Reading left the position at the end of the file; without the seek the changed copy
        // would be appended.
        ASSERT_TRUE(f.seek(0));
        ASSERT_EQ(f.write(pdf), pdf.size());
    }
    TPdfFile pdf;
    ASSERT_GT(pdf.CaricaDaFile(nomeModello), 0) << pdf.Errore().toStdString();
    EXPECT_DOUBLE_EQ(pdf.LarghezzaPagina(), 595.5);
    EXPECT_DOUBLE_EQ(pdf.AltezzaPagina(), 841.5);
    pdf.ImpostaOrigine(TPdfFile::ORIGINE_ALTO_SINISTRA);
    ASSERT_TRUE(pdf.SelezionaFont(pdf.AggiungiFontStandard(TPdfFile::FONT_COURIER_BOLD)));
    pdf.ImpostaDimensioneTesto(10);
    pdf.ImpostaAllineamento(TPdfFile::ALLINEA_DESTRA);
    // The box ends exactly at the page's right edge: 295.5 + 300 = 595.5.
    pdf.DisegnaBoxTesto(295.5, 700, 300, 12, QStringLiteral("BORDO"));
    const QString uscita = dir.filePath(QStringLiteral("uscita.pdf"));
    ASSERT_TRUE(pdf.SalvaSuFile(uscita)) << pdf.Errore().toStdString();
    const auto bordo = testsupport::CercaParola(testsupport::ParolePdf(uscita), QStringLiteral("BORDO"));
    EXPECT_NEAR(bordo.box.right(), 595.5, 1.5);
    EXPECT_NEAR(bordo.box.top(), 700, 3);
}

TEST(PdfFile, TitoliDeiCampiRinominatiNelFileSalvato)
{
    QTemporaryDir dir;
    TPdfFile pdf;
    ASSERT_GT(pdf.CaricaDaFile(modello()), 0);
    ASSERT_EQ(pdf.NumeroCampiModulo(), 2);
    QStringList titoli;
    // Fields are numbered from 1. Each title is noted before it is changed, so titoli holds the
    // original names.
    for (int i = 1; i <= pdf.NumeroCampiModulo(); ++i) {
        titoli << pdf.TitoloCampo(i);
        EXPECT_TRUE(pdf.ImpostaTitoloCampo(i, pdf.TitoloCampo(i) + QStringLiteral("__3")));
    }
    // Sorted so that the test does not depend on the order in which the fields are listed.
    titoli.sort();
    EXPECT_EQ(titoli, (QStringList{"Firma", "Nota"}));
    // The template has two fields, so 3 is the first number out of range.
    EXPECT_FALSE(pdf.ImpostaTitoloCampo(3, QStringLiteral("x")));
    const QString uscita = dir.filePath(QStringLiteral("campi.pdf"));
    ASSERT_TRUE(pdf.SalvaSuFile(uscita)) << pdf.Errore().toStdString();
    QStringList campi = testsupport::CampiModuloPdf(uscita);
    campi.sort();
    EXPECT_EQ(campi, (QStringList{"Firma__3", "Nota__3"}));
}

TEST(PdfFile, UnioneInOrdineConICampiDiOgniFile)
{
    QTemporaryDir dir;
    QStringList file;
    // Each copy gets its own suffix because fields with the same full name count as one field in a
    // PDF; unchanged, the two Firma fields would clash in the merged file.
    for (int copia = 1; copia <= 2; ++copia) {
        TPdfFile pdf;
        ASSERT_GT(pdf.CaricaDaFile(modello()), 0);
        for (int i = 1; i <= pdf.NumeroCampiModulo(); ++i)
            pdf.ImpostaTitoloCampo(i, pdf.TitoloCampo(i) + QStringLiteral("__") + QString::number(copia));
        pdf.ImpostaOrigine(TPdfFile::ORIGINE_ALTO_SINISTRA);
        // No page has been selected, so the text goes on the first one, which is current after
        // loading.
        pdf.DisegnaTesto(50, 400, QStringLiteral("COPIA%1").arg(copia));
        file << dir.filePath(QStringLiteral("%1.PDF").arg(copia));
        ASSERT_TRUE(pdf.SalvaSuFile(file.last()));
    }
    const QString unione = dir.filePath(QStringLiteral("unione.pdf"));
    TPdfFile lista;
    // Lists are kept by name; this one is emptied first so that the count below covers only the
    // files added here.
    lista.SvuotaListaFile(QStringLiteral("fastpdf"));
    for (const QString& f : file)
        lista.AggiungiAListaFile(QStringLiteral("fastpdf"), f);
    EXPECT_EQ(lista.ContaListaFile(QStringLiteral("fastpdf")), 2);
    ASSERT_TRUE(lista.UnisciListaFile(QStringLiteral("fastpdf"), unione)) << lista.Errore().toStdString();
    ASSERT_TRUE(testsupport::PdfValido(unione));
    const QStringList pagine = testsupport::TestoPagine(unione);
    // Two files of two pages each: the second copy begins at index 2, which is where COPIA2 is
    // looked for.
    ASSERT_EQ(pagine.size(), 4);
    EXPECT_TRUE(pagine[0].contains(QStringLiteral("COPIA1")));
    EXPECT_TRUE(pagine[2].contains(QStringLiteral("COPIA2")));
    QStringList campi = testsupport::CampiModuloPdf(unione);
    campi.sort();
    EXPECT_EQ(campi, (QStringList{"Firma__1", "Firma__2", "Nota__1", "Nota__2"}));

    QString errore;
    // Both an empty list and a missing input are refused; the error text is checked after the
    // second call only.
    EXPECT_FALSE(TPdfFile::UnisciFile({}, unione, &errore));
    EXPECT_FALSE(TPdfFile::UnisciFile({dir.filePath(QStringLiteral("manca.pdf"))}, unione, &errore));
    EXPECT_FALSE(errore.isEmpty());
}

TEST(PdfFile, FileIllegibileRifiutato)
{
    QTemporaryDir dir;
    const QString falso = dir.filePath(QStringLiteral("falso.pdf"));
    QFile f(falso);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("non un pdf");
    // f stays in scope to the end of the test, so it is closed by hand to get the bytes on disk
    // before the PDF object reads them.
    f.close();
    TPdfFile pdf;
    // Zero means failure; a loaded document has an id above zero.
    EXPECT_EQ(pdf.CaricaDaFile(falso), 0);
    EXPECT_FALSE(pdf.Errore().isEmpty());
    EXPECT_EQ(pdf.CaricaDaFile(dir.filePath(QStringLiteral("assente.pdf"))), 0);
    // Neither failed load may leave a half-open document behind, and with none there is nothing to
    // save.
    EXPECT_EQ(pdf.NumeroDocumenti(), 0);
    EXPECT_FALSE(pdf.SalvaSuFile(dir.filePath(QStringLiteral("x.pdf"))));
}

TEST(PdfFile, DocumentoNuovoConPagineTestoACapoEImmagine)
{
    QTemporaryDir dir;
    TPdfFile pdf;
    pdf.NuovoDocumento();
    pdf.ImpostaOrigine(TPdfFile::ORIGINE_ALTO_SINISTRA);
    pdf.SelezionaFont(pdf.AggiungiFontStandard(TPdfFile::FONT_COURIER));
    pdf.ImpostaDimensioneTesto(10);
    const QString lungo = QStringLiteral("parola ").repeated(40).trimmed();
    // Courier characters are 0.6 of the font size wide, so 6 points here, and 200 points hold 33
    // of them. Four words with their spaces take 27, five would take 34, so the 40 words need
    // about ten lines.
    EXPECT_GT(pdf.AltezzaTestoACapo(200, lungo), 3 * pdf.AltezzaTesto());
    // Text that fits is exactly one line high, with no extra spacing added.
    EXPECT_DOUBLE_EQ(pdf.AltezzaTestoACapo(200, QStringLiteral("breve")), pdf.AltezzaTesto());
    pdf.DisegnaTestoACapo(20, 40, 200, lungo);
    // A new document already has its first page, so the page added is number 2. It also becomes
    // the current one, as the position of VERTICALE confirms below.
    EXPECT_EQ(pdf.NuovaPagina(), 2);
    pdf.DisegnaTestoRuotato(100, 500, 90, QStringLiteral("VERTICALE"));

    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QString png = dir.filePath(QStringLiteral("img.png"));
    ASSERT_TRUE(img.save(png));
    ASSERT_GT(pdf.AggiungiImmagine(png), 0);
    EXPECT_EQ(pdf.LarghezzaImmagine(), 40);
    // A missing image also gives 0, so the result must be checked before it is used as an id.
    EXPECT_EQ(pdf.AggiungiImmagine(dir.filePath(QStringLiteral("manca.png"))), 0);

    const QString uscita = dir.filePath(QStringLiteral("nuovo.pdf"));
    ASSERT_TRUE(pdf.SalvaSuFile(uscita)) << pdf.Errore().toStdString();
    EXPECT_EQ(testsupport::NumeroPaginePdf(uscita), 2);
    const auto parole = testsupport::ParolePdf(uscita);
    int suPagina1 = 0;
    double ultimaRiga = 0;
    for (const auto& p : parole) {
        if (p.pagina == 1 && p.testo == QStringLiteral("parola")) {
            ++suPagina1;
            // The column runs from 20 to 20 + 200 = 220; one point is allowed for rounding.
            EXPECT_LE(p.box.right(), 221);
            ultimaRiga = std::max(ultimaRiga, p.box.top());
        }
    }
    EXPECT_EQ(suPagina1, 40) << "no word lost by the wrapping";
    // The text starts at 40, so a last line beyond 60 shows that the words really moved down the
    // page and were not printed over each other.
    EXPECT_GT(ultimaRiga, 60);
    EXPECT_EQ(testsupport::CercaParola(parole, QStringLiteral("VERTICALE")).pagina, 2);
}

TEST(PdfFile, TestoAContornoDisegnatoAllaSuaGrandezza)
{
    // outlined text has no text layer: its size is checked on the rendered page
    QTemporaryDir dir;
    TPdfFile pdf;
    pdf.NuovoDocumento();
    pdf.ImpostaOrigine(TPdfFile::ORIGINE_ALTO_SINISTRA);
    pdf.SelezionaFont(pdf.AggiungiFontStandard(TPdfFile::FONT_COURIER_BOLD));
    pdf.ImpostaDimensioneTesto(45);
    pdf.ImpostaModoTesto(TPdfFile::TESTO_CONTORNO);
    pdf.ImpostaColoreTesto(1, 0, 0);
    pdf.DisegnaTesto(40, 400, QStringLiteral("CONTORNO"));
    const QString uscita = dir.filePath(QStringLiteral("contorno.pdf"));
    ASSERT_TRUE(pdf.SalvaSuFile(uscita));
    // 72 dpi: one pixel per point
    testsupport::EseguiStrumento(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"),
                                                             QStringLiteral("-png"), QStringLiteral("-singlefile"),
                                                             uscita, dir.filePath(QStringLiteral("pagina"))});
    // The -singlefile option keeps pdftoppm from adding a page number to the name. If the tool did
    // not run, the image is null and the next assertion stops the test.
    const QImage img(dir.filePath(QStringLiteral("pagina.png")));
    ASSERT_FALSE(img.isNull());
    QRect rosso;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Edge pixels are blends of red and white. Their green and blue fall below 120 only
            // when a little over half the pixel is covered, which keeps faint fringes from
            // widening the rectangle.
            if (c.red() > 150 && c.green() < 120 && c.blue() < 120)
                rosso = rosso.united(QRect(x, y, 1, 1));
        }
    // eight Courier characters at 45 points are 216 points wide
    EXPECT_NEAR(rosso.width(), 216, 20);
    // The text starts at x 40; the margin covers the blank space at the side of the first letter
    // and the thickness of the outline.
    EXPECT_NEAR(rosso.left(), 40, 6);
    EXPECT_GT(rosso.height(), 25);
    // Capitals stand on the baseline, so red far below 400 would mean that the text was placed or
    // scaled wrongly.
    EXPECT_LE(rosso.bottom(), 412) << "the baseline at 400";
}
