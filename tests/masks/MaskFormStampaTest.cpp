// The mask window's documents and information: the quadro printed to a real PDF and
// read back, the instructions and model opened at the section's page (or said to be
// missing), the field help stored in the ".hfc", the field information window, the
// developer information and the test fill.

#include "MaskFormFixture.h"

#include "database/definitions/LibFileTabelle.h"
#include "database/schema/LibStatoQuadri.h"
#include "frame/LibGlobals.h"
#include "masks/LibInfoMaskForm.h"
#include "masks/LibMaskDocumenti.h"
#include "masks/LibMaskForm.h"
#include "platform/IniFile.h"
#include "platform/ShellOpen.h"
#include "support/PdfLettura.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>

using namespace testmaschere;

namespace {

// Key of the declarant row the fixture inserts, and the start of each printed file's name.
const QString CF = QStringLiteral("RSSMRA80A01H501U");
// These ids choose the quadro that apri opens: QA has three pages with one field each, and QB is
// an element quadro with one row per element.
constexpr int ID_QA = 4;
constexpr int ID_QB = 5;

// Events are processed so that the window has handled the field entry before a key is sent. tasto
// sends its key to whatever holds the focus, so this call decides which field a shortcut acts on.
void fuoco(TMaskForm& f, int idMask)
{
    campo(f, idMask)->InputControl()->setFocus();
    processa();
}

// Runs the external pdftotext, which writes to standard output because of the final "-". If the
// tool is missing the result is empty, and the checks on expected words fail.
QString testoPdf(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// qpdf prints just the page count. No output converts to 0, so a missing tool shows up as too few
// pages.
int paginePdf(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), file});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().toInt();
}

// Three pages, one field each: the first with its instructions at page 5 and its
// model, the second with instructions at page 0, the third with none.
const char* MSK_QA = "[Pagina 1]\r\nTitolo=Dati del quadro\r\nFilePDF=Istruzioni/istr-qa.pdf\r\nPaginaPDF=5\r\n"
                     "FilePDFModello=modello-qa.pdf\r\nPaginaPDFModello=3\r\n###\r\nDescrizione:\r\n"
                     "[Pagina 2]\r\nTitolo=Importi\r\nFilePDF=Istruzioni/istr-qa.pdf\r\nPaginaPDF=0\r\n###\r\nImporto:\r\n"
                     "[Pagina 3]\r\nTitolo=Numeri\r\n###\r\nNumero:\r\n";

} // namespace

// Opens a quadro as the program does and records what leaves the window: files handed to the shell
// opener go into aperti, events sent to the program's handler into ricevuti. A test passes apri a
// script that acts as the operator, then checks these lists, the messages and the files written.
class MaskDocumenti : public MaskFormFixture {
protected:
    // Runs inside the base SetUp, before start-up loads the import folder, so these files are
    // taken in together with the common fixtures.
    void consegnaAltro() override
    {
        // Both files are dated a day back, older than anything a test writes itself.
        const QDateTime ieri = QDateTime::currentDateTime().addDays(-1);
        consegnaFile(QStringLiteral("maschere-qa.msk"), MSK_QA, ieri);
        // "$" marks a line break in stored help. There is no section for qa001001, so the field
        // with IdMask 101 starts without help, while the other two sections show whether saving
        // one field keeps the rest.
        consegnaFile(QStringLiteral("maschere-qa.hfc"),
                     "[qa001002]\r\nTitolo=Importo\r\nTesto=Riga uno$Riga due\r\n"
                     "[qa001003]\r\nTitolo=Numero\r\nTesto=Da non perdere\r\n",
                     ieri);
    }
    void SetUp() override
    {
        MaskFormFixture::SetUp();
        if (HasFatalFailure())
            return;
        PrgConf.SelDich.LabelCaption = QStringLiteral("Dichiarante");
        PrgConf.AppInfo.Titolo = QStringLiteral("Prova 770");
        PrgConf.CurrDich.CodFiscEsteso = CF;
        // Each folder lies under the test's temporary one. Only Documenti is created here:
        // PdfManuali stays absent, which the instructions test relies on for its first step.
        PrgConf.Dirs.Base = cartella.path() + QStringLiteral("/Base/");
        PrgConf.Dirs.PdfManuali = cartella.path() + QStringLiteral("/PdfManuali/");
        PrgConf.Dirs.Help = cartella.path() + QStringLiteral("/Help/");
        PrgConf.Dirs.Documenti = cartella.path() + QStringLiteral("/Documenti/");
        QDir().mkpath(PrgConf.Dirs.Documenti);
        esegui(TIstruzioneSQL(QStringLiteral("insert into maschere_fronte (key1, cognome) values (?, ?)"),
                              {CF, QStringLiteral("ROSSI")}));
        // Replaces the opening of files by the system, so no real program starts. Answering true
        // tells the caller that the file was opened, and the former opener is kept for TearDown.
        precedente = SetShellOpener([this](const QUrl& u) {
            aperti << u.toLocalFile();
            return true;
        });
        messaggi();
    }

    void TearDown() override
    {
        // Restored before the fixture goes away, because the installed opener captures this
        // object.
        SetShellOpener(precedente);
        MaskFormFixture::TearDown();
    }

    // Opens the window for a table id, runs the script on it and closes it with Esci. The result
    // is that of CreateMaskForm, which returns only after the dialog has ended, so by then the
    // script has run in full.
    bool apri(int idRes, const std::function<void(TMaskForm&)>& script)
    {
        // Queued before the window opens, since the scripted interface takes it when the dialog is
        // to be shown.
        ui->dialogScripts.push_back(sullaMaschera(script, [](TMaskForm& f) {
            f.Esci(0);
            processa();
        }));
        return CreateMaskForm(idRes, {}, QStringLiteral("25.1"),
                              [this](unsigned m, int w, int, THandleEventParams&) {
                                  // Only the message and its first value are kept. Returning 0
                                  // leaves the event without a special answer.
                                  ricevuti.push_back({m, w});
                                  return 0;
                              },
                              {}, 7, true, false, false, QString(), false, 0);
    }

    // Local paths in the order they were opened. Tests clear the list between steps to count from
    // zero.
    QStringList aperti;
    ShellOpener precedente;
    std::vector<std::pair<unsigned, int>> ricevuti;
};

// The same fixture under another name, so that the help test can run on its own choice of database
// engines.
class MaskHelp : public MaskDocumenti {};

// The document tests run on SQLite alone, while MaskHelp takes the engines that DZ_DB_TEST_SUITE
// provides.
INSTANTIATE_TEST_SUITE_P(Motori, MaskDocumenti, ::testing::Values(TMotoreDB::SQLite), NomeMotore);
DZ_DB_TEST_SUITE(MaskHelp);

// A print the operator asks for stays in the documents folder (the temporary one goes
// with the program), under the code and the quadro, an earlier print kept.
TEST_P(MaskDocumenti, PrintWritesTheFilledQuadroToANewPdfInTheDocumentsFolder)
{
    ASSERT_TRUE(apri(ID_QA, [&](TMaskForm& f) {
        campo(f, 101)->SetAsString(QStringLiteral("DIVIDENDI ESTERI"));
        campo(f, 103)->SetAsString(QStringLiteral("7"));
        fuoco(f, 101);
        // Printing twice in one window shows that the second print finds the first file's name
        // taken and adds " (2)" instead of overwriting it.
        tasto(f, Qt::Key_F4);
        tasto(f, Qt::Key_F4);
    }));
    ASSERT_EQ(aperti.size(), 2) << "each print opens its file";
    EXPECT_EQ(aperti, (QStringList{PrgConf.Dirs.Documenti + CF + QStringLiteral(" Quadro QA.pdf"),
                                   PrgConf.Dirs.Documenti + CF + QStringLiteral(" Quadro QA (2).pdf")}))
        << "a new name on every print";
    for (const QString& file : aperti)
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    const QString testo = testoPdf(aperti[0]);
    // The sample covers the title, a page heading, a caption, a typed value, a heading from the
    // third page and the footer. "1 di 1" also proves that the three mask pages fit on one sheet.
    for (const char* atteso : {"Quadro: Quadro QA", "Dati del quadro", "Descrizione", "DIVIDENDI ESTERI", "Numeri",
                               "Programma: Prova 770", "1 di 1"})
        EXPECT_TRUE(testo.contains(QString::fromUtf8(atteso))) << atteso << "\n" << testo.toStdString();
    EXPECT_EQ(ui->count(QStringLiteral("message")), 0);

    // an element quadro names its element in the title
    esegui(TIstruzioneSQL(QStringLiteral("insert into maschere_qb (key1, key2, qb001001) values (?, 1, 'PRIMO'), (?, 2, 'SECONDO')"),
                          {CF, CF}));
    // Element 2 selects the row with key2 = 2, hence "SECONDO" in the text and "Elemento 2" in
    // both title and file name.
    PrgConf.CurrDich.Elemento = 2;
    // Drops the two earlier prints, so that the size of 1 below counts this print alone.
    aperti.clear();
    ASSERT_TRUE(apri(ID_QB, [&](TMaskForm& f) { tasto(f, Qt::Key_F4); }));
    ASSERT_EQ(aperti.size(), 1);
    EXPECT_EQ(QFileInfo(aperti[0]).fileName(), CF + QStringLiteral(" Quadro QB Elemento 2.pdf"));
    const QString elemento = testoPdf(aperti[0]);
    EXPECT_TRUE(elemento.contains(QStringLiteral("Quadro: Quadro QB (Elemento 2)"))) << elemento.toStdString();
    EXPECT_TRUE(elemento.contains(QStringLiteral("SECONDO")));
}

TEST_P(MaskDocumenti, PrintIntoAFolderThatCannotBeWrittenSaysWhereAndWhy)
{
    // the documents folder under a file: it can be neither created nor written
    const QString bloccante = cartella.path() + QStringLiteral("/non-una-cartella");
    QFile f(bloccante);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    PrgConf.Dirs.Documenti = bloccante + QStringLiteral("/Temp/");
    // A failed print is reported inside the window and does not end it, so apri still answers
    // true. Nothing reaches the opener, because no file came out.
    ASSERT_TRUE(apri(ID_QA, [&](TMaskForm& m) { tasto(m, Qt::Key_F4); }));
    EXPECT_TRUE(aperti.isEmpty());
    ASSERT_EQ(ui->count(QStringLiteral("message")), 1);
    const auto* m = ui->last(QStringLiteral("message"));
    EXPECT_EQ(m->kind, MSG_KIND_ERRORE);
    // Only the beginning is fixed, up to the folder. The file name and the reason follow it.
    EXPECT_TRUE(m->text.startsWith(QStringLiteral("Impossibile creare il file di stampa:\r\n") + bloccante
                                   + QStringLiteral("/Temp/")))
        << m->text.toStdString();
    EXPECT_FALSE(m->text.contains(QStringLiteral("ExportComponentToPDF"))) << "a reason, not a routine";
    EXPECT_FALSE(m->text.contains(QStringLiteral("Eccezione")));
}

TEST(ExportComponentToPDF, PagesAreCutBetweenControlsWithTitleHeaderAndFooter)
{
    QTemporaryDir dir;
    QWidget w;
    // Row i starts at i * 24 and is 22 high, which leaves 2 pixels between rows for a cut. Row 120
    // ends at 2902, inside the height of 121 * 24 = 2904.
    w.resize(900, 121 * 24);
    for (int i = 1; i <= 120; ++i) {
        auto* l = new QLabel(QStringLiteral("Riga %1 del quadro").arg(i), &w);
        l->setGeometry(10, i * 24, 400, 22);
    }
    // The widget is shown and its events processed before the export, so that the labels are
    // visible and laid out when they are drawn.
    w.show();
    processa();
    TExportPDFOptions o;
    o.Component = &w;
    o.NomeFilePDF = dir.filePath(QStringLiteral("prova.pdf"));
    o.Title = QStringLiteral("Titolo documento");
    o.TextReportTitle = QStringLiteral("Quadro: prova");
    o.TextReportFooterTitle = QStringLiteral("Nota finale");
    o.TextHeaderLeft = QStringLiteral("Intestazione");
    o.TextFooterLeft = QStringLiteral("Programma: prova");
    ASSERT_TRUE(ExportComponentToPDF(o));
    const int pagine = paginePdf(o.NomeFilePDF);
    // With three pages there is a first, a middle and a last one, so the header, footer and title
    // checks cover each kind. The test stops here if the count could not be read.
    ASSERT_GE(pagine, 3);
    const QString testo = testoPdf(o.NomeFilePDF);
    // The words after the number keep "Riga 1" from matching "Riga 11". A row lost at a cut would
    // count 0 and one drawn on both sides of it 2.
    for (int i = 1; i <= 120; ++i)
        EXPECT_EQ(testo.count(QStringLiteral("Riga %1 del quadro").arg(i)), 1) << "row " << i << " whole, once";
    EXPECT_EQ(testo.count(QStringLiteral("Quadro: prova")), 1) << "the title on the first page only";
    EXPECT_EQ(testo.count(QStringLiteral("Intestazione")), pagine);
    EXPECT_EQ(testo.count(QStringLiteral("Programma: prova")), pagine);
    // Both markers are filled by the same arg, so with three pages the text sought is "3 di 3",
    // found only on the last page.
    EXPECT_TRUE(testo.contains(QStringLiteral("%1 di %1").arg(pagine)));
    // The last occurrences are compared, so the closing note must come after the final row and not
    // merely somewhere in the file.
    EXPECT_GT(testo.lastIndexOf(QStringLiteral("Nota finale")), testo.lastIndexOf(QStringLiteral("Riga 120 del")));

    // With no component the export answers false and leaves no file behind.
    o.Component = nullptr;
    o.NomeFilePDF = dir.filePath(QStringLiteral("niente.pdf"));
    EXPECT_FALSE(ExportComponentToPDF(o));
    EXPECT_FALSE(QFile::exists(o.NomeFilePDF));
}

// A component wider than the page is shrunk to it: the labels of panels nested in it,
// on the first page and on the next ones, are drawn where the text says, not clipped
// away nor covered by their neighbours; a heading longer than the page goes on a
// second line.
TEST(ExportComponentToPDF, LabelsOfNestedPanelsStayVisibleWhenTheComponentIsShrunk)
{
    QTemporaryDir dir;
    QWidget w;
    // Four groups of 420 at steps of 430: the last one starts at 1294 and ends at 1714, inside the
    // height of 1720.
    w.resize(1000, 4 * 430);
    QStringList etichette;
    for (int g = 0; g < 4; ++g) {
        auto* gruppo = new QFrame(&w);
        gruppo->setGeometry(4, 4 + g * 430, 990, 420);
        auto* pannello = new QFrame(gruppo);
        pannello->setGeometry(0, 22, 990, 398);
        // The panel paints its own background, so if it were drawn in the wrong place it would
        // cover the text of its neighbours, which a transparent panel would not reveal.
        pannello->setAutoFillBackground(true);
        for (int r = 0; r < 16; ++r) {
            const QString testo = QStringLiteral("Gruppo%1 riga%2 Codice fiscale").arg(g + 1).arg(r + 1);
            auto* l = new QLabel(testo, pannello);
            // The left edge cycles through 8, 48 and 88, so labels do not line up in a single
            // column. The last row starts at 4 + 15 * 24 = 364 and ends at 382, within the panel's
            // 398.
            l->setGeometry(8 + (r % 3) * 40, 4 + r * 24, l->sizeHint().width(), 18);
            auto* e = new QLineEdit(pannello);
            // The field starts 6 pixels after its label, so a label scaled differently from the
            // field would run under it.
            e->setGeometry(l->x() + l->width() + 6, l->y() - 2, 300, 22);
            etichette << testo;
        }
    }
    w.show();
    processa();
    TExportPDFOptions o;
    o.Component = &w;
    o.NomeFilePDF = dir.filePath(QStringLiteral("nidificato.pdf"));
    o.TextReportTitle = QStringLiteral("Quadro: Quadro SY - Somme liquidate a seguito di pignoramento, indennità di "
                                       "esproprio, percipienti esteri (Elemento 12)");
    ASSERT_TRUE(ExportComponentToPDF(o));
    ASSERT_GE(testsupport::NumeroPaginePdf(o.NomeFilePDF), 2);
    const std::vector<testsupport::ParolaPdf> parole = testsupport::ParolePdf(o.NomeFilePDF);
    // Text extraction also returns words that something else is painted over, so finding a word
    // does not prove that it can be seen. Visibility is therefore checked separately for each
    // word's box.
    const testsupport::InchiostroPdf inchiostro(o.NomeFilePDF);
    ASSERT_TRUE(inchiostro.Valido());
    // A list with repetitions, not a set: "Codice" is in it once for each of the 64 labels, and
    // each word found in the PDF uses up one entry.
    QStringList scritte = etichette.join(QLatin1Char(' ')).split(QLatin1Char(' '));
    scritte << o.TextReportTitle.split(QLatin1Char(' '));
    for (const testsupport::ParolaPdf& p : parole) {
        // "fi" comes back as its ligature
        const qsizetype i = scritte.indexOf(p.testo.normalized(QString::NormalizationForm_KC));
        // Words the test did not write, such as page numbers, are passed over.
        if (i < 0)
            continue;
        scritte.removeAt(i);
        EXPECT_TRUE(inchiostro.Visibile(p)) << "\"" << p.testo.toStdString() << "\" on page " << p.pagina << " at "
                                            << p.box.x() << "," << p.box.y() << " is not visible";
    }
    // Whatever is left was expected but never found, for instance a heading word cut off at the
    // page's edge.
    EXPECT_TRUE(scritte.isEmpty()) << "not in the text: " << scritte.join(QLatin1Char('|')).toStdString();
}

TEST(ExportComponentToPDF, CutsAvoidControlsUnlessOneIsTallerThanAPage)
{
    // totale is the height to divide, prima the room on the first page, pagina the room on later
    // ones. controlli holds the top and bottom of each control, and attesi the height at which
    // each page starts.
    struct Caso {
        int totale, prima, pagina;
        QList<QPair<int, int>> controlli;
        QList<int> attesi;
    };
    // With 100, 40, 50 and a control from 35 to 45, the cut at 40 would split it and moves up to
    // 35; the next falls at 35 + 50 = 85. In the last case the cut at 30 moves up to 10, but the
    // control is then taller than the page, so the next cuts fall inside it at 40 and 70. A cut
    // that would reach the total height is not made.
    const Caso casi[] = {
        {100, 50, 50, {}, {0, 50}},
        {50, 100, 100, {}, {0}},
        {100, 40, 50, {{35, 45}}, {0, 35, 85}},
        {100, 40, 50, {{30, 45}, {44, 60}}, {0, 30, 80}},
        {100, 30, 30, {{10, 80}}, {0, 10, 40, 70}},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(TagliPagine(c.totale, c.prima, c.pagina, c.controlli), c.attesi) << c.totale << " " << c.prima;
}

TEST_P(MaskDocumenti, InstructionsOpenAtTheSectionPageOrSayTheyAreNotInstalled)
{
    // a viewer registered for PDF files that writes down how it was started
    QTemporaryDir xdg;
    // A private set of configuration and data folders, so that the lookup of the PDF viewer finds
    // the one made here and not what the machine has installed.
    QDir(xdg.path()).mkpath(QStringLiteral("config"));
    QDir(xdg.path()).mkpath(QStringLiteral("data/applications"));
    QDir(xdg.path()).mkpath(QStringLiteral("bin"));
    // The script writes its arguments here, one per line. It is named okular because the viewer's
    // name decides how the page is passed, in this case as "-p" and the number.
    const QString registro = xdg.filePath(QStringLiteral("okular.log"));
    {
        QFile s(xdg.filePath(QStringLiteral("bin/okular")));
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        // the whole list at once, under its name only when written
        s.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(registro).toUtf8());
        s.close();
        // A script needs the execute permission to be started, and it was closed first because a
        // file still open for writing cannot be run.
        s.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // This list names the default entry for PDF files, and the desktop entry below points it
        // to the script. Both files are written out when the block ends and their QFile objects
        // are destroyed.
        QFile m(xdg.filePath(QStringLiteral("config/mimeapps.list")));
        ASSERT_TRUE(m.open(QIODevice::WriteOnly));
        m.write("[Default Applications]\napplication/pdf=finto-okular.desktop\n");
        QFile d(xdg.filePath(QStringLiteral("data/applications/finto-okular.desktop")));
        ASSERT_TRUE(d.open(QIODevice::WriteOnly));
        d.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Finto\nExec=%1 %f\nMimeType=application/pdf;\n")
                    .arg(xdg.filePath(QStringLiteral("bin/okular")))
                    .toUtf8());
    }
    // XDG_DATA_DIRS is about to name this folder alone. The link keeps the system's MIME database
    // reachable, without which the lookup could not tell that a ".pdf" file is application/pdf.
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/share/mime"), xdg.filePath(QStringLiteral("data/mime"))));
    const QList<QByteArray> nomi{"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"};
    QList<QByteArray> salvati;
    // qgetenv gives a null array for a variable that is not set, which differs from one set to
    // nothing. The restore at the end depends on that difference.
    for (const QByteArray& n : nomi)
        salvati << qgetenv(n.constData());
    qputenv("XDG_CONFIG_HOME", xdg.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", xdg.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_DATA_DIRS", xdg.filePath(QStringLiteral("data")).toUtf8());
    // Waits for the viewer's list, reads it and deletes it. The deletion makes the next call wait
    // for a new start instead of reading the previous arguments again.
    const auto avviato = [&] {
        QFile f(registro);
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.exists(); }, 30000)) << "the viewer started";
        QStringList righe;
        if (f.open(QIODevice::ReadOnly))
            righe = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        f.close();
        f.remove();
        return righe;
    };
    const QString manuali = PrgConf.Dirs.PdfManuali;

    ASSERT_TRUE(apri(ID_QA, [&](TMaskForm& f) {
        // nothing installed: said plainly, with the folder
        fuoco(f, 101);
        tasto(f, Qt::Key_F1);
        const auto* m = ui->last(QStringLiteral("message"));
        // A fatal assertion inside the script leaves only the script, and the window is still
        // closed afterwards.
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->text.contains(QStringLiteral("\"istr-qa.pdf\" non è installato"))) << m->text.toStdString();
        EXPECT_TRUE(m->text.contains(QDir::toNativeSeparators(QFileInfo(manuali + "x").absolutePath())));
        EXPECT_TRUE(aperti.isEmpty());

        QDir().mkpath(manuali);
        // The section's instructions, the section's model and the quadro's own instructions, one
        // for each of the cases below.
        for (const char* n : {"istr-qa.pdf", "modello-qa.pdf", "qrt-2025-istr.pdf"}) {
            QFile p(manuali + QString::fromLatin1(n));
            ASSERT_TRUE(p.open(QIODevice::WriteOnly));
            // A header is enough, because neither the script nor the replaced opener reads the
            // file.
            p.write("%PDF-1.4\n");
        }
        const QString istr = QFileInfo(manuali + "istr-qa.pdf").absoluteFilePath();
        // page 5 of the section's instructions, in the registered viewer
        tasto(f, Qt::Key_F1);
        // The list comes from the viewer started directly, with page 5 from PaginaPDF in the mask
        // text. The shell opener is not used for this.
        EXPECT_EQ(avviato(), (QStringList{QStringLiteral("-p"), QStringLiteral("5"), istr}));
        // page 0: opened plainly
        fuoco(f, 102);
        tasto(f, Qt::Key_F1);
        // The first entry in aperti: page 0 means that no page is given, so the file goes through
        // the ordinary opener.
        EXPECT_EQ(aperti, QStringList{istr});
        // a section without instructions: the quadro's own, plainly
        fuoco(f, 103);
        tasto(f, Qt::Key_F1);
        // The second entry. value gives an empty string if nothing was opened, so the check fails
        // instead of reading past the end.
        EXPECT_EQ(aperti.value(1), QFileInfo(manuali + "qrt-2025-istr.pdf").absoluteFilePath());
        // the section's model button: the model at its own page
        ASSERT_NE(f.Sezioni[0]->BottoneIstruzioni(), nullptr);
        f.Sezioni[0]->BottoneIstruzioni()->click();
        processa();
        EXPECT_EQ(avviato(), (QStringList{QStringLiteral("-p"), QStringLiteral("3"),
                                          QFileInfo(manuali + "modello-qa.pdf").absoluteFilePath()}));
        // no viewer registered: the file still opens
        QFile::remove(xdg.filePath(QStringLiteral("config/mimeapps.list")));
        QFile::remove(xdg.filePath(QStringLiteral("data/applications/finto-okular.desktop")));
        aperti.clear();
        fuoco(f, 101);
        tasto(f, Qt::Key_F1);
        EXPECT_EQ(aperti, QStringList{istr});
    }));
    for (int i = 0; i < nomi.size(); ++i) {
        // A variable that did not exist is removed again. Setting it to an empty text would leave
        // the later tests a different environment.
        if (salvati[i].isNull())
            qunsetenv(nomi[i].constData());
        else
            qputenv(nomi[i].constData(), salvati[i]);
    }
}

TEST_P(MaskHelp, FieldHelpIsStoredInTheHfcKeepingTheOtherFields)
{
    ASSERT_TRUE(apri(ID_QA, [&](TMaskForm& f) {
        EXPECT_EQ(campo(f, 102)->HelpText, QStringLiteral("Riga uno\nRiga due")) << "read from the stored file";
        // empty title and text: nothing changes
        ui->dialogScripts.push_back([](QDialog& d) {
            auto* h = dynamic_cast<TCreaHelpForm*>(&d);
            EXPECT_NE(h, nullptr);
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Crea help campo"));
            h->ButtonSalva->click();
            return d.result();
        });
        fuoco(f, 101);
        tasto(f, Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier);
        // Saving empty texts for a field without help is not a change, so no file is written.
        EXPECT_FALSE(QFile::exists(PrgConf.Dirs.Help + "maschere-qa.hfc"));
        // a text of two lines and no title
        ui->dialogScripts.push_back([](QDialog& d) {
            auto* h = dynamic_cast<TCreaHelpForm*>(&d);
            h->EditHelpText->setPlainText(QStringLiteral("Prima riga\nSeconda riga"));
            h->ButtonSalva->click();
            return d.result();
        });
        tasto(f, Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier);
        // The open field shows the new help at once, without the window being opened again.
        EXPECT_EQ(campo(f, 101)->HelpText, QStringLiteral("Prima riga\nSeconda riga"));
        // "Esci" leaves the texts as they are
        ui->dialogScripts.push_back([](QDialog& d) {
            auto* h = dynamic_cast<TCreaHelpForm*>(&d);
            EXPECT_EQ(h->EditHelpText->toPlainText(), QStringLiteral("Prima riga\nSeconda riga"));
            h->EditHelpCaption->setText(QStringLiteral("Non salvato"));
            h->ButtonEsci->click();
            return d.result();
        });
        tasto(f, Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier);
        // The caption typed before "Esci" is dropped, so the field's own stays empty.
        EXPECT_TRUE(campo(f, 101)->HelpCaption.isEmpty());
    }));
    // Read from the database once the window is closed, so this is what was stored and not what
    // the form holds in memory.
    std::unique_ptr<IniFile> hfc = FileTabellaToMemIni(QStringLiteral("maschere-qa.hfc"));
    ASSERT_TRUE(hfc);
    // The empty title is written as a key with no value. Reading alone could not show this, as a
    // missing key would also give an empty string.
    EXPECT_TRUE(hfc->valueExists(QStringLiteral("qa001001"), QStringLiteral("Titolo")));
    EXPECT_EQ(hfc->readString(QStringLiteral("qa001001"), QStringLiteral("Titolo")), QString());
    // The line break typed in the dialog is stored as "$", the reverse of what reading does.
    EXPECT_EQ(hfc->readString(QStringLiteral("qa001001"), QStringLiteral("Testo")), QStringLiteral("Prima riga$Seconda riga"));
    EXPECT_EQ(hfc->readString(QStringLiteral("qa001003"), QStringLiteral("Testo")), QStringLiteral("Da non perdere"))
        << "the other fields' help stays";
    EXPECT_EQ(hfc->readString(QStringLiteral("qa001002"), QStringLiteral("Testo")), QStringLiteral("Riga uno$Riga due"));
    EXPECT_TRUE(QDir(importa).entryList({QStringLiteral("*.hfc")}, QDir::Files).isEmpty()) << "the copy is gone";
    // the next opening shows the new help
    ASSERT_TRUE(apri(ID_QA, [&](TMaskForm& f) {
        EXPECT_EQ(campo(f, 101)->HelpText, QStringLiteral("Prima riga\nSeconda riga"));
    }));
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST_P(MaskDocumenti, FieldInformationWindowShowsTheDefinitionsAndFocusesTheChosenField)
{
    ASSERT_TRUE(apri(ID_QA, [&](TMaskForm& f) {
        // Field 101 is required and has a border colour of its own, so it is noted before the
        // window paints it red. Fields 102 and 103 have none, which shows as an invalid colour.
        const QColor bordo101 = campo(f, 101)->ColoreBordo();
        ui->dialogScripts.push_back([&](QDialog& d) {
            auto* i = dynamic_cast<TInfoMaskForm*>(&d);
            EXPECT_NE(i, nullptr);
            if (!i)
                return int(QDialog::Rejected);
            d.show();
            processa();
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Informazioni MaskForm"));
            EXPECT_EQ(i->LabelIdRes->text(), QStringLiteral("IdRes: 4"));
            EXPECT_EQ(i->LabelNomeFileRes->text(), QStringLiteral("Nome file res: maschere-qa.res"));
            EXPECT_EQ(i->LabelNomeTabella->text(), QStringLiteral("Nome tabella: maschere_qa"));
            // One row per field in mask order, hidden key included: row 0 is key1, row 1 is 101
            // and row 2 is 102.
            EXPECT_EQ(i->TreeListInfo->topLevelItemCount(), f.MaskObjList.size());
            const auto riga = [&](int n) {
                QStringList r;
                for (int c = 0; c < 8; ++c)
                    r << i->TreeListInfo->topLevelItem(n)->text(c);
                return r;
            };
            EXPECT_EQ(riga(0), (QStringList{"1", "0", "A", "16", "key1", "NONE", "varchar(16)", "Nascosto"}));
            // The columns are position, IdMask, database type, length, name, input type, SQL type
            // and state. The state joins visibility and the required mark.
            EXPECT_EQ(riga(1), (QStringList{"2", "101", "A", "30", "qa001001", "STRINGA", "varchar(30)",
                                            "Visibile-Obbligatorio"}));
            EXPECT_EQ(riga(2).mid(5), (QStringList{"DOUBLE_0_MAX_NO_ARR", "decimal(15,5)", "Visibile"}));
            // the focused field's row, its border red, its page's data in the memo
            EXPECT_EQ(i->TreeListInfo->currentItem()->text(1), QStringLiteral("102"));
            EXPECT_EQ(campo(f, 102)->ColoreBordo(), QColor(255, 0, 0));
            const QString memo = i->MemoInfo->toPlainText();
            EXPECT_TRUE(memo.contains(QStringLiteral("Link anagr. unica: False")));
            EXPECT_TRUE(memo.contains(QStringLiteral("Nome file pdf: ") + PrgConf.Dirs.Base + "Istruzioni/istr-qa.pdf"));
            EXPECT_TRUE(memo.contains(QStringLiteral("Pagina pdf: 0"))) << memo.toStdString();
            // another row: the previous field gets its border back
            i->TreeListInfo->setCurrentItem(i->TreeListInfo->topLevelItem(1));
            EXPECT_FALSE(campo(f, 102)->ColoreBordo().isValid());
            EXPECT_EQ(campo(f, 101)->ColoreBordo(), QColor(255, 0, 0));
            // Emitted by hand in place of a mouse double click. It chooses field 101 and closes
            // the window, and so decides where the focus goes.
            emit i->TreeListInfo->itemDoubleClicked(i->TreeListInfo->topLevelItem(1), 0);
            return d.result();
        });
        // The focus has to be set first, because the window opens on the row of the focused field.
        fuoco(f, 102);
        tasto(f, Qt::Key_F3, Qt::ControlModifier);
        EXPECT_EQ(f.focusWidget(), campo(f, 101)->InputControl()) << "the chosen field takes the focus";
        EXPECT_EQ(campo(f, 101)->ColoreBordo(), bordo101) << "the required field's border is back";
        // closed without a choice: the focus stays where it was
        ui->dialogScripts.push_back([](QDialog& d) {
            d.show();
            processa();
            d.reject();
            return d.result();
        });
        fuoco(f, 103);
        tasto(f, Qt::Key_F3, Qt::ControlModifier);
        EXPECT_EQ(f.focusWidget(), campo(f, 103)->InputControl());
        // Closing without a choice must also take away the red border, here back to no colour at
        // all.
        EXPECT_FALSE(campo(f, 103)->ColoreBordo().isValid());
    }));
}

TEST_P(MaskDocumenti, DeveloperInformationFollowsTheFocusedFieldWhileSwitchedOn)
{
    ASSERT_TRUE(apri(ID_QA, [&](TMaskForm& f) {
        const auto righe = [&] {
            QStringList r;
            for (int i = 0; i < f.TreeListInfo->topLevelItemCount(); ++i)
                r << f.TreeListInfo->topLevelItem(i)->text(0);
            return r;
        };
        fuoco(f, 102);
        // The same key switches the information on and, when pressed again below, off.
        tasto(f, Qt::Key_F2, Qt::ControlModifier);
        QStringList r = righe();
        ASSERT_FALSE(r.isEmpty());
        // key1 has position 1 and 101 has position 2, so field 102 comes third.
        EXPECT_EQ(r.first(), QStringLiteral("Posizione = 3"));
        for (const char* atteso : {"IdMask = 102", "Tipo campo DB = N", "Tipo input = 2 : DOUBLE_0_MAX_NO_ARR",
                                   "Link anagr. unica: False", "IdRes = 4", "Tipo campo SQL: decimal(15,5)",
                                   "Nome file: maschere_qa"})
            EXPECT_TRUE(r.contains(QString::fromUtf8(atteso))) << atteso;
        // Switching on also copies the name of the focused field to the clipboard.
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("qa001002"));
        fuoco(f, 103);
        EXPECT_EQ(righe().value(1), QStringLiteral("IdMask = 103")) << "each field entry refills the list";
        tasto(f, Qt::Key_F2, Qt::ControlModifier);
        EXPECT_TRUE(righe().isEmpty()) << "switched off, the list is emptied";
    }));
}

TEST_P(MaskDocumenti, TestFillWritesEveryFieldWithoutEventsAndMarksTheQuadroChanged)
{
    ASSERT_TRUE(apri(ID_QA, [&](TMaskForm& f) {
        fuoco(f, 101);
        // Dropped here so that only events raised during the fill are looked at, not those from
        // opening the window or entering the field.
        ricevuti.clear();
        tasto(f, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        // key1 uses up 2: the text field gets 3, the amount 4, the number 5
        EXPECT_EQ(campo(f, 101)->AsString(), QStringLiteral("3") + QString(28, QLatin1Char('-')) + QLatin1Char('*'));
        EXPECT_DOUBLE_EQ(campo(f, 102)->AsFloat(), 4.0);
        EXPECT_EQ(campo(f, 103)->AsInteger(), 5);
        EXPECT_TRUE(f.CalcoloManuale());
        EXPECT_TRUE(f.QuadroModificato());
        // Other messages are allowed. Only calculation and field exit must not be raised by the
        // fill.
        for (const auto& [m, w] : ricevuti)
            EXPECT_TRUE(m != MSG_CALCOLO && m != MSG_ON_EXIT) << m << " " << w;
    }));
}

TEST(RiempimentoTest, ValuesFollowTheCounterAndTheInputType)
{
    // Passed in rather than read from the clock, so the expected dates are fixed.
    const QDate oggi(2026, 3, 9);
    // a number first; type 0 uses up a number; codes use up none
    const QList<std::optional<QString>> v =
        ValoriRiempimentoTest({{9, 0}, {0, 0}, {1, 6}, {100, 0}, {101, 0}, {121, 0}, {12, 0}, {7, 0}, {11, 0}, {60, 0}},
                              oggi);
    const QList<std::optional<QString>> attesi{QStringLiteral("2"), std::nullopt, QStringLiteral("4----*"),
                                               QStringLiteral("TSTPRV75B14D612Q"), QStringLiteral("04719286531"),
                                               QStringLiteral("TSTPRV75B14D612Q"), QStringLiteral("X"),
                                               QStringLiteral("09/03/2026"), QStringLiteral("09/03/2026"),
                                               QStringLiteral("8")};
    EXPECT_EQ(v, attesi);
    // Ten fields of type 0 use up 2 to 11, so the text field gets 12. The second digit takes the
    // place of a dash, and "12---*" still has 6 characters.
    QList<TCampoRiempimento> campi(10, TCampoRiempimento{0, 0});
    campi << TCampoRiempimento{1, 6};
    EXPECT_EQ(ValoriRiempimentoTest(campi, oggi).last(), std::optional<QString>(QStringLiteral("12---*")));
}

TEST(PdfAPagina, ViewerOptionsByProgram)
{
    // The option depends on the program's name, whatever its folder: okular takes "-p", evince
    // "--page-index" and Acrobat "/A" with "page=".
    EXPECT_EQ(ArgomentiPdfAPagina("/usr/bin/okular", "/m/a.pdf", 4), (QStringList{"-p", "4", "/m/a.pdf"}));
    EXPECT_EQ(ArgomentiPdfAPagina("/usr/bin/evince", "/m/a.pdf", 4), (QStringList{"--page-index=4", "/m/a.pdf"}));
    EXPECT_EQ(ArgomentiPdfAPagina("C:/Programmi/AcroRd32.exe", "/m/a.pdf", 4),
              (QStringList{"/A", "page=4", "/m/a.pdf"}));
    // A browser gets one argument, a file address with the page after "#". The blank in the path
    // has to become "%20" there.
    EXPECT_EQ(ArgomentiPdfAPagina("/usr/bin/firefox", "/m/a b.pdf", 2), QStringList{"file:///m/a%20b.pdf#page=2"});
    // A program with no known page option gives an empty list, without even the file, so a caller
    // can tell that it must open the file another way.
    EXPECT_TRUE(ArgomentiPdfAPagina("/usr/bin/gimp", "/m/a.pdf", 4).isEmpty());
}
