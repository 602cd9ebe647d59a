// The list window of the produced PDFs, driven offscreen: the list file, the counters
// and buttons, the merged file, printing through the spooler and the e-mail, with
// stand-in "lp" and "xdg-email" programs that record how they were called.

#include "PostaFinta.h"

#include "frame/LibGlobals.h"
#include "platform/ShellOpen.h"
#include "support/PdfLettura.h"
#include "support/TestSupport.h"
#include "telematic/LibPdf.h"
#include "telematic/LibPrnPdf.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Drives the PDF list window and its mail functions offscreen, with real PDF files and fake system
// programs. SetUp puts a private bin folder first on PATH, so the lp or xdg-email placed there by
// a test is the one that runs; paths given to the shell opener are noted in aperti and operator
// messages in ui. A window test makes its files with pdf, writes the list with lista, loads it
// with finestra, then works the controls and checks labels, logs and messages. PATH, the opener
// and PrgConf belong to the whole process, so TearDown restores all three.
class PrnPdf : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        salvato = PrgConf;
        InterfacciaAttiva = true;
        PrgConf.Dirs.Temp = dir.filePath(QStringLiteral("temp")) + QLatin1Char('/');
        PrgConf.AppInfo.Titolo = QStringLiteral("Dazaderuvuved 770 - 2025");
        // The user's own mail text is emptied so that a body holds only what the test puts in it.
        PrgConf.Impostazioni.Utente.TestoEMail.clear();
        ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.Temp));
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("bin"))));
        // Saved before the change below, since TearDown restores this value as it was.
        path = qgetenv("PATH");
        // the stand-ins come first; the system's tools stay reachable after them
        qputenv("PATH", QFile::encodeName(dir.filePath(QStringLiteral("bin"))) + ":" + path);
        precedente = SetShellOpener([this](const QUrl& url) {
            aperti << url.toLocalFile();
            return true;
        });
    }
    void TearDown() override
    {
        qputenv("PATH", path);
        SetShellOpener(precedente);
        PrgConf = salvato;
        InterfacciaAttiva = false;
    }

    // A program of the stand-in folder that appends each argument as a line to its log.
    QString finto(const QString& nome)
    {
        // The log does not exist until the program is first called.
        const QString registro = dir.filePath(nome + QStringLiteral(".log"));
        QFile f(dir.filePath(QStringLiteral("bin/")) + nome);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // Each call ends with a "---" line, on which the tests split the log. An argument with
        // line breaks of its own, such as a mail body, spreads over several lines, so arguments
        // are searched for and not counted.
        f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\necho --- >> '%1'\n")
                    .arg(registro)
                    .toUtf8());
        // Closed before anyone runs it, so that the complete script is on disk; without the
        // execute permission set next it could not be started.
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return registro;
    }

    // A missing file gives an empty text, the same as a program that was never called.
    static QString leggi(const QString& nome)
    {
        QFile f(nome);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // A PDF of that many pages, each page naming the file and its number.
    QString pdf(const QString& nome, int pagine)
    {
        ZiROVIradeDIZ d;
        d.NuovoDocumento();
        d.ImpostaOrigine(TPdfFile::ORIGINE_ALTO_SINISTRA);
        for (int p = 1; p <= pagine; ++p) {
            // A new document already has its first page, so a page is added only from the second
            // on. pdf("ALFA", 2) carries ALFAP1 and ALFAP2.
            if (p > 1)
                d.NuovaPagina();
            d.DisegnaTesto(50, 50, nome + QStringLiteral("P%1").arg(p));
        }
        const QString file = dir.filePath(nome + QStringLiteral(".pdf"));
        EXPECT_TRUE(d.SalvaSuFile(file));
        return file;
    }

    // One row per line: code, surname, first name and path, divided by bars. No rows give an empty
    // file. The name is fixed, so a second call replaces the list, which a window already loaded
    // no longer needs.
    QString lista(const QStringList& righe)
    {
        const QString file = dir.filePath(QStringLiteral("lista.txt"));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        for (const QString& r : righe)
            f.write((r + QStringLiteral("\r\n")).toUtf8());
        return file;
    }

    // FileInfo has to be set before the load. The load is called directly, so the rows are there
    // on return without waiting for the event loop. The window belongs to the test and is
    // destroyed before TearDown runs.
    std::unique_ptr<TPrnPDFForm> finestra(const QString& fileLista)
    {
        auto f = std::make_unique<TPrnPDFForm>();
        f->FileInfo = fileLista;
        f->show();
        f->CaricaListaFile();
        return f;
    }

    testsupport::ScriptedUi ui;
    QTemporaryDir dir;
    TPrgConf salvato;
    QByteArray path;
    ShellOpener precedente;
    QStringList aperti;
};

} // namespace

TEST(ListaPdf, RigheDelFileDiLista)
{
    QTemporaryDir dir;
    const QString nome = dir.filePath(QStringLiteral("l.txt"));
    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Four cases in order: a path containing a bar, an empty first name, a missing path, and a
    // good row that must not be reached.
    f.write("AAA|Rossi|Mario|/tmp/a|b.pdf\r\nBBB|Srl Beta||/tmp/b.pdf\r\nCCC|Senza|Percorso|\r\nDDD|x|y|/tmp/d.pdf\r\n");
    f.close();
    std::vector<TRigaListaPdf> righe;
    EXPECT_FALSE(LeggiListaPdf(nome, righe)) << "a line without a path stops the reading";
    // The rows before the bad one are kept although the result is false.
    ASSERT_EQ(righe.size(), 2u);
    EXPECT_EQ(righe[0].File, QStringLiteral("/tmp/a|b.pdf")) << "the path is everything after the third bar";
    EXPECT_EQ(righe[1].Cognome, QStringLiteral("Srl Beta"));
    EXPECT_EQ(righe[1].Nome, QString());

    righe.clear();
    EXPECT_FALSE(LeggiListaPdf(dir.filePath(QStringLiteral("assente.txt")), righe));

    // Day, month, year, then the time: 14 March 2025 at 10:30:45 gives 14032025_103045. Only the
    // file name is compared, because the folder depends on the configuration.
    EXPECT_EQ(QFileInfo(NomeFilePDFUnico(QDateTime(QDate(2025, 3, 14), QTime(10, 30, 45)))).fileName(),
              QStringLiteral("FilePDFUnico_14032025_103045.pdf"));
}

TEST_F(PrnPdf, ContatoriEPulsanti)
{
    const QString a = pdf(QStringLiteral("ALFA"), 1);
    const QString b = pdf(QStringLiteral("BETA"), 1);
    auto f = finestra(lista({QStringLiteral("AAA|Rossi|Mario|") + a, QStringLiteral("BBB|Beta Srl||") + b}));
    ASSERT_EQ(f->cxTreeList1->topLevelItemCount(), 2);
    // Column 0 holds the tick and column 2 the surname, the second field of the row.
    EXPECT_EQ(f->cxTreeList1->topLevelItem(0)->text(2), QStringLiteral("Rossi"));
    EXPECT_EQ(f->Pannello[0]->text(), QStringLiteral("Totale: 2"));
    // All rows are ticked on loading, so both counters start equal.
    EXPECT_EQ(f->Pannello[1]->text(), QStringLiteral("Selezionati: 2"));
    EXPECT_TRUE(f->ButtonStampa->isEnabled());
    EXPECT_TRUE(f->ButtonViewPDF->isEnabled());
    EXPECT_TRUE(f->CheckBoxMerge->isChecked());
    EXPECT_FALSE(f->CheckBoxSelStampante->isChecked());

    // Printing needs at least one ticked row, viewing needs the focused row to be ticked; clearing
    // everything switches both off.
    f->ButtonDeselTutti->click();
    EXPECT_EQ(f->Pannello[1]->text(), QStringLiteral("Selezionati: 0"));
    EXPECT_FALSE(f->ButtonStampa->isEnabled());
    EXPECT_FALSE(f->ButtonViewPDF->isEnabled()) << "the focused row is no longer checked";

    // Ticked through the item and not through a button: the counter and the print button must
    // follow this change as well.
    f->cxTreeList1->topLevelItem(1)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(f->Pannello[1]->text(), QStringLiteral("Selezionati: 1"));
    EXPECT_TRUE(f->ButtonStampa->isEnabled());

    f->ButtonSelTutti->click();
    // Focus goes to the second row so that the file opened can be told from the first, which a
    // fixed choice would give.
    f->cxTreeList1->setCurrentItem(f->cxTreeList1->topLevelItem(1));
    f->ButtonViewPDF->click();
    f->ButtonApriCartella->click();
    // The view button opens the focused row's file, the folder button the folder that holds it, in
    // the order of the clicks.
    EXPECT_EQ(aperti, (QStringList{b, dir.path()}));

    // Without merging there is no single file to look at, so its button goes off.
    f->CheckBoxMerge->setChecked(false);
    EXPECT_FALSE(f->ButtonViewPDFUnico->isEnabled());
}

TEST_F(PrnPdf, ListaVuotaERigaSenzaPercorso)
{
    // An empty list is valid: zero rows, zero counters and nothing to print.
    auto vuota = finestra(lista({}));
    EXPECT_EQ(vuota->cxTreeList1->topLevelItemCount(), 0);
    EXPECT_EQ(vuota->Pannello[0]->text(), QStringLiteral("Totale: 0"));
    EXPECT_EQ(vuota->Pannello[1]->text(), QStringLiteral("Selezionati: 0"));
    EXPECT_FALSE(vuota->ButtonStampa->isEnabled());

    const QString a = pdf(QStringLiteral("ALFA"), 1);
    // The good row comes first, so the test sees both the row that stays and the message about the
    // bad one.
    auto rotta = finestra(lista({QStringLiteral("AAA|Rossi|Mario|") + a, QStringLiteral("BBB|x|y|")}));
    EXPECT_EQ(rotta->cxTreeList1->topLevelItemCount(), 1) << "the rows read so far stay";
    ASSERT_NE(ui->last(QStringLiteral("message")), nullptr);
    EXPECT_TRUE(ui->last(QStringLiteral("message"))->text.startsWith(QStringLiteral("Formato del file non valido")));

    // A list that does not exist gives false and a message with its path.
    EXPECT_FALSE(OpenPrnPDF(dir.filePath(QStringLiteral("manca.txt"))));
    EXPECT_EQ(ui->last(QStringLiteral("message"))->text,
              QStringLiteral("File non trovato: ") + dir.filePath(QStringLiteral("manca.txt")));
}

TEST_F(PrnPdf, FileUnicoConLeCopieInOrdine)
{
    const QString a = pdf(QStringLiteral("ALFA"), 3);
    const QString b = pdf(QStringLiteral("BETA"), 2);
    const QString c = pdf(QStringLiteral("GAMMA"), 1);
    // The rows are deliberately not in alphabetical order, and the middle one is unticked next, so
    // the result shows both the list order and the skipping.
    auto f = finestra(lista({QStringLiteral("A|a||") + a, QStringLiteral("C|c||") + c, QStringLiteral("B|b||") + b}));
    f->cxTreeList1->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    f->cxSpinEdit1->setValue(3);
    const QString unito = f->CreaPDFUnico();
    ASSERT_FALSE(unito.isEmpty());
    EXPECT_TRUE(QFileInfo(unito).fileName().startsWith(QStringLiteral("FilePDFUnico_")));
    const QStringList pagine = testsupport::TestoPagine(unito);
    // Three copies of 3 + 2 pages make 15.
    ASSERT_EQ(pagine.size(), 15);
    QStringList sequenza;
    for (const QString& p : pagine)
        sequenza << p.trimmed();
    QStringList attesa;
    // Copies are grouped by document: all three of ALFA come before the first of BETA, each with
    // its pages in order.
    for (int copia = 0; copia < 3; ++copia)
        attesa << "ALFAP1" << "ALFAP2" << "ALFAP3";
    for (int copia = 0; copia < 3; ++copia)
        attesa << "BETAP1" << "BETAP2";
    EXPECT_EQ(sequenza, attesa);
    EXPECT_TRUE(QFile::exists(a)) << "the listed files stay";

    // Building the merged file must leave the ticks as the operator set them.
    EXPECT_EQ(f->cxTreeList1->topLevelItem(1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(testsupport::NumeroPaginePdf(unito), 15);
    f->VisualizzaPDFUnico();
    // Exactly one file is opened, and it has the copies in it as well.
    ASSERT_EQ(aperti.size(), 1);
    EXPECT_EQ(testsupport::NumeroPaginePdf(aperti.first()), 15);
}

TEST_F(PrnPdf, PaginaBiancaPerIlFronteRetro)
{
    const QString dispari = pdf(QStringLiteral("DISPARI"), 3);
    const QString pari = pdf(QStringLiteral("PARI"), 2);
    // For two-sided printing an odd count is rounded up, 3 to 4, so the next document starts on a
    // new sheet.
    ASSERT_TRUE(AggiungiPaginaVuotaFronteRetro(dispari));
    EXPECT_EQ(testsupport::NumeroPaginePdf(dispari), 4);
    // The old last page is still third, so the blank one was added after it.
    EXPECT_TRUE(testsupport::TestoPagine(dispari)[2].contains(QStringLiteral("DISPARIP3")));
    ASSERT_TRUE(AggiungiPaginaVuotaFronteRetro(pari));
    // An even count needs nothing: the call succeeds and the file keeps its 2 pages.
    EXPECT_EQ(testsupport::NumeroPaginePdf(pari), 2);
    EXPECT_FALSE(AggiungiPaginaVuotaFronteRetro(dir.filePath(QStringLiteral("manca.pdf"))));
}

TEST_F(PrnPdf, StampaDeiFileSingoliPerCopia)
{
    const QString registro = finto(QStringLiteral("lp"));
    const QString a = pdf(QStringLiteral("ALFA"), 1);
    const QString b = pdf(QStringLiteral("BETA"), 1);
    const QString c = pdf(QStringLiteral("GAMMA"), 1);
    auto f = finestra(lista({QStringLiteral("A|a||") + a, QStringLiteral("B|b||") + b, QStringLiteral("C|c||") + c}));
    f->cxTreeList1->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    f->CheckBoxMerge->setChecked(false);
    f->cxSpinEdit1->setValue(2);
    f->ButtonStampa->click();
    const QStringList chiamate = leggi(registro).split(QStringLiteral("---\n"), Qt::SkipEmptyParts);
    // Two ticked files by two copies make four calls, one for each copy; BETA is unticked and adds
    // none.
    ASSERT_EQ(chiamate.size(), 4);
    // Both copies of a file go out before the next file starts.
    EXPECT_TRUE(chiamate[0].contains(a));
    EXPECT_TRUE(chiamate[1].contains(a));
    EXPECT_TRUE(chiamate[2].contains(c));
    EXPECT_TRUE(chiamate[3].contains(c));
    // This label must be hidden once the print is over.
    EXPECT_FALSE(f->Pannello[2]->isVisibleTo(f.get()));
    // The printer's name depends on the machine, so only the text before it is compared.
    EXPECT_TRUE(f->LabelHeader->text().startsWith(QStringLiteral("Lista File PDF (Stampante predefinita: ")));

    // merged: one print of one file
    QFile::remove(registro);
    f->CheckBoxMerge->setChecked(true);
    f->ButtonStampa->click();
    const QStringList unica = leggi(registro).split(QStringLiteral("---\n"), Qt::SkipEmptyParts);
    // The copies box still says 2, but the spooler is called once: the copies are inside the
    // merged file.
    ASSERT_EQ(unica.size(), 1);
    EXPECT_TRUE(unica[0].contains(QStringLiteral("FilePDFUnico_")));
}

TEST_F(PrnPdf, EmailConAllegato)
{
    const QString registro = finto(QStringLiteral("xdg-email"));
    const QString a = pdf(QStringLiteral("ALFA"), 1);
    // With no subject given, one is made from the attachment's name, "Invio: ALFA.pdf".
    ASSERT_TRUE(MakeEmail(QString(), QString(), a, {}));
    const QStringList argomenti = leggi(registro).split(QLatin1Char('\n'));
    const int oggetto = int(argomenti.indexOf(QStringLiteral("--subject")));
    ASSERT_GE(oggetto, 0);
    // An option and its value are separate arguments, so the value is the line after the option.
    EXPECT_EQ(argomenti.value(oggetto + 1), QStringLiteral("Invio: ALFA.pdf"));
    const int allegato = int(argomenti.indexOf(QStringLiteral("--attach")));
    ASSERT_GE(allegato, 0);
    EXPECT_EQ(argomenti.value(allegato + 1), a);
    EXPECT_EQ(argomenti.value(argomenti.size() - 2), QStringLiteral("---")) << "no recipient";

    QFile::remove(registro);
    // The address is passed on without its outer blanks and in small letters.
    ASSERT_TRUE(MakeEmail(QStringLiteral(" Studio@Esempio.IT "), QStringLiteral("Oggetto"), QString(), {}));
    const QStringList secondo = leggi(registro).split(QLatin1Char('\n'));
    EXPECT_TRUE(secondo.contains(QStringLiteral("studio@esempio.it")));
    EXPECT_TRUE(secondo.contains(QStringLiteral("Oggetto")));
    // With no file to send the option is left out altogether, not passed with an empty value.
    EXPECT_FALSE(secondo.contains(QStringLiteral("--attach")));

    PrgConf.Impostazioni.Utente.TestoEMail = QStringLiteral("Cordialmente lo studio");
    // The order is fixed: the caller's lines, the user's own text, the sentence with document and
    // program title, the greeting, each set off by a blank line, and the notice at the end. These
    // first nine lines are compared whole, the notice by its beginning.
    const QStringList corpo = CorpoEmail(a, {QStringLiteral("Riga mia")});
    EXPECT_EQ(corpo.mid(0, 9),
              (QStringList{QString(), QStringLiteral("Riga mia"), QString(), QStringLiteral("Cordialmente lo studio"),
                           QString(),
                           QStringLiteral("Invio del documento: ALFA.pdf relativo a: Dazaderuvuved 770 - 2025"),
                           QString(), QStringLiteral("Distinti Saluti"), QString()}));
    EXPECT_TRUE(corpo.last().startsWith(QStringLiteral("Le informazioni contenute")));
}

TEST_F(PrnPdf, EmailSenzaClientDiPosta)
{
    qputenv("PATH", QFile::encodeName(dir.filePath(QStringLiteral("bin"))));
    EXPECT_FALSE(MakeEmail(QStringLiteral("a@b.it"), QString(), QString(), {}));
    ASSERT_NE(ui->last(QStringLiteral("message")), nullptr);
    // No attachment was given, so the message stops here; with one, the next test expects the
    // document's path after it.
    EXPECT_EQ(ui->last(QStringLiteral("message"))->text,
              QStringLiteral("Impossibile creare email\r\nNessun client di posta predefinito trovato"));
}

// The desktop's tools failing as on an office computer without a mail program or a
// printer: the operator reads what did not happen and where the file is, in a few lines;
// the tools' own words go to the log.
TEST_F(PrnPdf, PostaEStampaCheNonPartonoLoDiconoInParole)
{
    // Writes a program that prints the same error 30 times and ends with the given code. The
    // length matters: if the tool's output reached the operator, the message would be far longer
    // than expected. A second call with the same name replaces the program.
    const auto fallisce = [this](const QString& nome, const QByteArray& errore, int codice) {
        QFile f(dir.filePath(QStringLiteral("bin/")) + nome);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        for (int i = 0; i < 30; ++i)
            f.write("echo '" + errore + "' >&2\n");
        f.write("exit " + QByteArray::number(codice) + "\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    const QString a = pdf(QStringLiteral("ALFA"), 1);
    struct Caso {
        int codice;
        const char* riga;
    };
    // The exit code alone chooses the sentence, since the error text is the same in all three
    // cases.
    for (const Caso& c : {Caso{3, "Nessun client di posta predefinito trovato"},
                          Caso{2, "Il documento da allegare non è stato trovato."},
                          Caso{4, "Il programma di posta non ha preparato il messaggio."}}) {
        fallisce(QStringLiteral("xdg-email"), "xdg-email: no method available for opening 'mailto:?body=...'", c.codice);
        // Emptied on each turn, so the message found below belongs to this exit code and not to
        // the previous one.
        ui->shown.clear();
        EXPECT_FALSE(MakeEmail(QStringLiteral("a@b.it"), QString(), a, {}));
        ASSERT_NE(ui->last(QStringLiteral("message")), nullptr);
        // Three parts: the heading, the sentence for the code, and after a blank line the place of
        // the document. The sentence is read as UTF-8 because one of them has an accented letter.
        EXPECT_EQ(ui->last(QStringLiteral("message"))->text,
                  QStringLiteral("Impossibile creare email\r\n") + QString::fromUtf8(c.riga)
                      + QStringLiteral("\r\n\r\nIl documento da inviare si trova in:\r\n") + a);
    }

    fallisce(QStringLiteral("lp"), "lp: Error - No default destination.", 1);
    auto f = finestra(lista({QStringLiteral("AAA|Rossi|Mario|") + a}));
    // Without merging, the file named in the message is the listed one itself.
    f->CheckBoxMerge->setChecked(false);
    ui->shown.clear();
    f->ButtonStampa->click();
    // One failed print gives one message.
    ASSERT_EQ(ui->count(QStringLiteral("message")), 1);
    const QString testo = ui->last(QStringLiteral("message"))->text;
    EXPECT_EQ(ui->last(QStringLiteral("message"))->title, QStringLiteral("Stampa"));
    EXPECT_TRUE(testo.startsWith(QStringLiteral("Stampa non eseguita.\r\n"))) << testo.toStdString();
    EXPECT_TRUE(testo.endsWith(QStringLiteral("\r\n\r\nIl file da stampare:\r\n") + a)) << testo.toStdString();
    // Four line breaks: after the heading, after the reason, after the blank line and after the
    // caption that precedes the path.
    EXPECT_EQ(testo.count(QStringLiteral("\r\n")), 4) << "five lines";
    // Neither the tool's own words nor internal function names may reach the operator.
    for (const char* tecnico : {"lp:", "Funzione", "RunShellExecute", "destination"})
        EXPECT_FALSE(testo.contains(QString::fromLatin1(tecnico))) << tecnico;
}

TEST_F(PrnPdf, FinestraApertaSulFileDiLista)
{
    const QString a = pdf(QStringLiteral("ALFA"), 1);
    const QString fileLista = lista({QStringLiteral("AAA|Rossi|Mario|") + a});
    // The starting values of these variables are all wrong ones, so the checks at the end fail if
    // the script below is never run.
    int righe = -1;
    QString titolo;
    bool stampaPrima = true;
    // The script acts in place of the operator while OpenPrnPDF has its window up, and its return
    // value is the dialog's result. The cast by reference throws if another kind of dialog
    // appears.
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = dynamic_cast<TPrnPDFForm&>(d);
        stampaPrima = f.ButtonStampa->isEnabled();
        titolo = f.windowTitle();
        f.show();
        // the list is read after the window is on screen
        QCoreApplication::processEvents();
        righe = f.cxTreeList1->topLevelItemCount();
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(OpenPrnPDF(fileLista));
    EXPECT_FALSE(stampaPrima) << "nothing to print before the list is read";
    EXPECT_EQ(titolo, QStringLiteral("Stampa dei file PDF")) << "the window's own name";
    EXPECT_EQ(righe, 1);
}

// The merged file of a print lies with the prints, under the documents folder: a print
// that does not start names the file where it stays.
TEST_F(PrnPdf, FileUnicoTraIDocumenti)
{
    PrgConf.Dirs.Documenti = dir.filePath(QStringLiteral("Documenti")) + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.Documenti));
    QFile lp(dir.filePath(QStringLiteral("bin/lp")));
    ASSERT_TRUE(lp.open(QIODevice::WriteOnly));
    // The print has to fail here, because it is the failure message that names the merged file.
    lp.write("#!/bin/sh\necho 'lp: Error - No default destination.' >&2\nexit 1\n");
    lp.close();
    lp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString a = pdf(QStringLiteral("ALFA"), 1);
    const QString b = pdf(QStringLiteral("BETA"), 2);
    auto f = finestra(lista({QStringLiteral("A|a||") + a, QStringLiteral("B|b||") + b}));
    ASSERT_TRUE(f->CheckBoxMerge->isChecked());
    ui->shown.clear();
    f->ButtonStampa->click();
    // The name contains the time of the print, so the file is looked up by its beginning.
    const QStringList uniti = QDir(PrgConf.Dirs.Documenti).entryList({QStringLiteral("FilePDFUnico_*.pdf")}, QDir::Files);
    ASSERT_EQ(uniti.size(), 1);
    const QString unito = PrgConf.Dirs.Documenti + uniti.first();
    // One copy of each file: 1 + 2 pages.
    EXPECT_EQ(testsupport::NumeroPaginePdf(unito), 3);
    // The temporary folder must not hold a second copy.
    EXPECT_TRUE(QDir(PrgConf.Dirs.Temp).entryList({QStringLiteral("FilePDFUnico_*")}, QDir::Files).isEmpty());
    ASSERT_EQ(ui->count(QStringLiteral("message")), 1);
    const QString testo = ui->last(QStringLiteral("message"))->text;
    EXPECT_TRUE(testo.endsWith(QStringLiteral("\r\n\r\nIl file da stampare:\r\n") + unito)) << testo.toStdString();
}

// "Crea E-Mail" follows the focused row, not the ticks of the others: the focused row
// left out has nothing to mail even with every other row ticked; ticked, its file alone
// goes.
TEST_F(PrnPdf, EmailDellaSolaRigaConIlFuoco)
{
    // This object puts its own folder in front of the fixture's and takes it off PATH again at the
    // end of the test, before TearDown.
    postafinta::TPostaFinta posta(dir.path());
    const QString a = pdf(QStringLiteral("ALFA"), 1);
    const QString b = pdf(QStringLiteral("BETA"), 1);
    const QString c = pdf(QStringLiteral("GAMMA"), 1);
    auto f = finestra(lista({QStringLiteral("A|a||") + a, QStringLiteral("B|b||") + b, QStringLiteral("C|c||") + c}));
    f->ButtonSelTutti->click();
    f->cxTreeList1->setCurrentItem(f->cxTreeList1->topLevelItem(1));
    // The focused row is the only one without a tick, so a button that went by the number of
    // ticked rows would stay on.
    f->cxTreeList1->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(f->ButtonCreaEMail->isEnabled());
    // Qt ignores a click on a disabled button, so no call may be recorded.
    f->ButtonCreaEMail->click();
    EXPECT_TRUE(posta.Messaggi().empty());

    f->cxTreeList1->topLevelItem(1)->setCheckState(0, Qt::Checked);
    ASSERT_TRUE(f->ButtonCreaEMail->isEnabled());
    f->ButtonCreaEMail->click();
    // Messaggi also deletes its log, so this reading holds only the call made after the tick came
    // back.
    const std::vector<postafinta::TMessaggio> inviati = posta.Messaggi();
    ASSERT_EQ(inviati.size(), 1u);
    EXPECT_EQ(inviati[0].Allegati, QStringList{b});
    EXPECT_TRUE(inviati[0].Destinatari.isEmpty()) << "no registry here: no address";
    EXPECT_EQ(inviati[0].Oggetto, QStringLiteral("Invio: BETA.pdf"));
    EXPECT_TRUE(inviati[0].Corpo.contains(
        QStringLiteral("Invio del documento: BETA.pdf relativo a: Dazaderuvuved 770 - 2025")));
    // All arguments are searched together, so another row's file would be noticed in the subject
    // or body as well as among the attachments.
    EXPECT_FALSE(inviati[0].Argomenti.join(QLatin1Char('\n')).contains(QStringLiteral("ALFA")));
    EXPECT_FALSE(inviati[0].Argomenti.join(QLatin1Char('\n')).contains(QStringLiteral("GAMMA")));

    // nothing ticked: nothing to send
    f->ButtonDeselTutti->click();
    EXPECT_FALSE(f->ButtonCreaEMail->isEnabled());
}
