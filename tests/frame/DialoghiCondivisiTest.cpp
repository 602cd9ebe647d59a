/*
 * Drives three modal windows through the functions that open them: the input of a new codice
 * fiscale, the disclaimer and the notes editor. Each test queues a script in ui->dialogScripts;
 * when the function opens its window the script receives it, works the widgets and returns the
 * dialog's result. Messages and questions are recorded in ui->shown, and answers to questions come
 * from ui->questionAnswers. The scripts run inside the call under test, so scripts, answers and
 * hooks must be in place before the step that needs them. What is checked afterwards is the
 * returned data or the bytes of the file.
 */
#include "FrameTestSupport.h"

#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"
#include "frame/LibNuovoCodiceForm.h"
#include "frame/LibResponsabilitaForm.h"
#include "frame/LibSuggForm.h"
#include "platform/Cp1252.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace {

// Starts each test with an active interface and with no hooks left from another one. The hooks are
// reset again at the end because the lambdas installed by the tests capture locals or the fixture
// itself, which are about to go.
class DialoghiCondivisi : public FrameTest {
protected:
    void SetUp() override
    {
        // The base goes first, so that its own preparation cannot undo the two settings that
        // follow.
        FrameTest::SetUp();
        InterfacciaAttiva = true;
        ResetFrameHooks();
    }
    void TearDown() override
    {
        ResetFrameHooks();
        FrameTest::TearDown();
    }
    // Returns the texts of messages and questions in the order recorded, leaving out the other
    // kinds, such as the "dialog" entries.
    QStringList messaggi()
    {
        QStringList r;
        for (const auto& s : ui->shown)
            if (s.what == QStringLiteral("message") || s.what == QStringLiteral("question"))
                r << s.text;
        return r;
    }
};

// Gives a script the concrete form behind the QDialog it receives. A window of another type throws
// instead of yielding a null pointer, so a script cannot go on with the wrong form. The reference
// is valid only as long as the dialog is.
template <class T> T& Form(QDialog& d)
{
    auto* f = dynamic_cast<T*>(&d);
    if (!f)
        throw std::runtime_error("finestra inattesa");
    return *f;
}

} // namespace

// ---------------------------------------------------------------- new codice fiscale

TEST_F(DialoghiCondivisi, NewCodeWithoutCheckTakesAnyTextEvenEmpty)
{
    for (const QString& testo : {QString(), QStringLiteral("QUALSIASI COSA")}) {
        bool controllato = false;
        // This hook would refuse whatever it is given, so a confirmed dialog shows that the check
        // was skipped and not that it passed.
        FrameHooks().ControllaCodiceFiscale = [&](const QString&, bool) {
            controllato = true;
            return false;
        };
        TInfoCodiceFiscale info;
        info.CodiceFiscale = QStringLiteral("VECCHIO");
        info.Cognome = QStringLiteral("ROSSI");
        ui->dialogScripts.push_back([&](QDialog& d) {
            auto& f = Form<TNuovoCodiceForm>(d);
            f.show();
            EXPECT_EQ(f.windowTitle(), QStringLiteral("Inserimento nuovo codice fiscale"));
            EXPECT_EQ(f.EditCodiceFiscale->text(), QStringLiteral("VECCHIO"));
            EXPECT_EQ(f.EditCodiceFiscale->maxLength(), 20);
            f.EditCodiceFiscale->setText(testo);
            f.ButtonConferma->click();
            // Read after the click, which has already closed the form and set its result.
            return f.result();
        });
        EXPECT_TRUE(InputNuovoCodice(info, false));
        EXPECT_EQ(info.CodiceFiscale, testo);
        EXPECT_TRUE(info.Cognome.isEmpty()); // the caller's data were cleared
        EXPECT_FALSE(controllato);
    }
}

TEST_F(DialoghiCondivisi, NewCodeWithCheckStaysOpenUntilTheCodePasses)
{
    QStringList controllati;
    // Two codes are tried that differ in their last letter: the one ending in X is refused, the
    // one ending in U accepted.
    FrameHooks().ControllaCodiceFiscale = [&](const QString& codice, bool silenzioso) {
        EXPECT_FALSE(silenzioso); // the check shows its own messages
        controllati << codice;
        return codice == QStringLiteral("RSSMRA80A01H501U");
    };
    TInfoCodiceFiscale info;
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = Form<TNuovoCodiceForm>(d);
        f.show();
        // An empty code is no new code: the general check would let it pass.
        f.ButtonConferma->click();
        EXPECT_TRUE(f.isVisible());
        f.EditCodiceFiscale->setText(QStringLiteral("RSSMRA80A01H501X"));
        f.ButtonConferma->click();
        EXPECT_TRUE(f.isVisible());
        f.EditCodiceFiscale->setText(QStringLiteral("RSSMRA80A01H501U"));
        f.ButtonConferma->click();
        EXPECT_FALSE(f.isVisible());
        return f.result();
    });
    EXPECT_TRUE(InputNuovoCodice(info, true));
    EXPECT_EQ(info.CodiceFiscale, QStringLiteral("RSSMRA80A01H501U"));
    // The empty code is not in the list: the form stopped it before the hook and gave the one
    // message checked below. The refused code adds no message because this hook shows none.
    EXPECT_EQ(controllati, QStringList({QStringLiteral("RSSMRA80A01H501X"), QStringLiteral("RSSMRA80A01H501U")}));
    EXPECT_EQ(messaggi(), QStringList{QStringLiteral("Codice fiscale non inserito")});
}

TEST_F(DialoghiCondivisi, NewCodeBuiltWithTheDialogBringsItsPersonalData)
{
    // Plays the window that builds a code from personal data. It fills the structure and returns
    // true, and what it wrote must reach the caller once the form is confirmed.
    FrameHooks().CreaCodFiscForm = [](TInfoCodiceFiscale& info) {
        EXPECT_TRUE(info.CodiceFiscale.isEmpty()); // the dialog starts from cleared data
        info.CodiceFiscale = QStringLiteral("RSSMRA80A01H501U");
        info.Cognome = QStringLiteral("ROSSI");
        info.Nome = QStringLiteral("MARIO");
        info.CodiceCatastale = QStringLiteral("H501");
        return true;
    };
    TInfoCodiceFiscale info;
    info.CodiceFiscale = QStringLiteral("x");
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = Form<TNuovoCodiceForm>(d);
        f.show();
        f.ButtonCreaCF->click();
        EXPECT_EQ(f.EditCodiceFiscale->text(), QStringLiteral("RSSMRA80A01H501U"));
        f.ButtonConferma->click();
        return f.result();
    });
    // Fatal, because the fields checked below have a meaning only after a confirmed dialog.
    ASSERT_TRUE(InputNuovoCodice(info, false));
    EXPECT_EQ(info.CodiceFiscale, QStringLiteral("RSSMRA80A01H501U"));
    EXPECT_EQ(info.Cognome, QStringLiteral("ROSSI"));
    EXPECT_EQ(info.CodiceCatastale, QStringLiteral("H501"));
}

TEST_F(DialoghiCondivisi, NewCodeCancelledLeavesTheDataCleared)
{
    // Changes the structure and then reports a cancellation, to prove that half-entered data are
    // dropped.
    FrameHooks().CreaCodFiscForm = [](TInfoCodiceFiscale& info) {
        info.Cognome = QStringLiteral("ROSSI");
        return false; // the operator closed "Crea codice fiscale"
    };
    TInfoCodiceFiscale info;
    info.CodiceFiscale = QStringLiteral("RSSMRA80A01H501U");
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = Form<TNuovoCodiceForm>(d);
        f.show();
        f.ButtonCreaCF->click();
        // The code already in the field stays when the building window is cancelled.
        EXPECT_EQ(f.EditCodiceFiscale->text(), QStringLiteral("RSSMRA80A01H501U"));
        f.EditCodiceFiscale->setText(QStringLiteral("ALTRO"));
        f.ButtonAnnulla->click();
        return f.result();
    });
    EXPECT_FALSE(InputNuovoCodice(info, false));
    // Neither the old code nor "ALTRO" comes back: a cancelled input leaves the structure empty,
    // so a caller that still needs the old code must keep a copy.
    EXPECT_TRUE(info.CodiceFiscale.isEmpty());
    EXPECT_TRUE(info.Cognome.isEmpty());
}

// ---------------------------------------------------------------- disclaimer

TEST_F(DialoghiCondivisi, DisclaimerChoiceDecidesTheResult)
{
    struct Caso {
        bool accetta;
        bool atteso;
    };
    for (const Caso c : {Caso{true, true}, Caso{false, false}}) {
        ui->dialogScripts.push_back([&](QDialog& d) {
            auto& f = Form<TResponsabilitaForm>(d);
            f.show();
            EXPECT_EQ(f.windowTitle(), QStringLiteral("Responsabilità"));
            // The double spaces belong to the expected text; tidying them here would break the
            // comparison.
            EXPECT_TRUE(f.LabelTesto->text().startsWith(QStringLiteral("Ogni  cura  è stata  posta nello  sviluppo")));
            EXPECT_TRUE(f.RadioButtonAccetto->isVisible());
            EXPECT_TRUE(f.RadioButtonNonAccetto->isVisible());
            (c.accetta ? f.RadioButtonAccetto : f.RadioButtonNonAccetto)->click();
            // No confirm button is pressed: the click on the radio button alone settles the
            // result.
            return f.result();
        });
        EXPECT_EQ(CreaResponsabilitaForm(true), c.atteso);
    }
}

TEST_F(DialoghiCondivisi, DisclaimerOfTheFrameCommandOffersNoChoice)
{
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = Form<TResponsabilitaForm>(d);
        f.show();
        EXPECT_FALSE(f.RadioButtonAccetto->isVisible());
        EXPECT_FALSE(f.RadioButtonNonAccetto->isVisible());
        EXPECT_TRUE(f.ButtonChiudi->isVisible());
        f.ButtonChiudi->click();
        return f.result();
    });
    // With no way to accept, the result is false. The count below shows that the window did open,
    // which false alone would not tell.
    EXPECT_FALSE(CreaResponsabilitaForm(false));
    EXPECT_EQ(ui->count(QStringLiteral("dialog")), 1);
}

// ---------------------------------------------------------------- notes window

class Suggerimenti : public DialoghiCondivisi {
protected:
    void SetUp() override
    {
        // Must come first: it resets the hooks and would wipe out the RunShellOpen set below.
        DialoghiCondivisi::SetUp();
        PrgConf.Suggerimenti.FileName = PrgConf.Dirs.Configs.Configs + QStringLiteral("Sugg-2025.txt");
        PrgConf.Support.URLTicket = QStringLiteral("https://assistenza.example/ticket");
        // Notes what would be opened instead of starting a program. It captures this, and the base
        // TearDown removes it while the fixture still exists.
        FrameHooks().RunShellOpen = [this](const QString& p) {
            aperti << p;
            return true;
        };
    }
    // Writes raw bytes, so that the test decides code page and line ends. The ASSERT leaves just
    // this helper when the file cannot be opened, not the test that called it.
    void scriviNote(const QByteArray& byte)
    {
        QFile f(PrgConf.Suggerimenti.FileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(byte);
    }
    // Everything passed to RunShellOpen, in the order of the calls.
    QStringList aperti;
};

TEST_F(Suggerimenti, OpensWithTheFileAndSavesTheChangedText)
{
    scriviNote(Cp1252::encode(QStringLiteral("Prima nota\r\nSeconda: è così\r\n")));
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = Form<TSuggForm>(d);
        f.show();
        EXPECT_EQ(SuggForm(), &f);
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Suggerimenti"));
        // On disk lines end in CR LF, in the editor in a plain LF, and the last line break is not
        // shown as an empty line. Saving puts it back, hence the final CR LF in the bytes checked
        // below.
        EXPECT_EQ(f.Memo->toPlainText(), QStringLiteral("Prima nota\nSeconda: è così"));
        EXPECT_FALSE(f.Modificato);
        EXPECT_TRUE(f.StatusBar->text().isEmpty());
        // The euro sign exists in cp1252, so this text can be saved.
        f.Memo->appendPlainText(QStringLiteral("Terza € fine"));
        EXPECT_TRUE(f.Modificato);
        EXPECT_EQ(f.StatusBar->text(), QStringLiteral("Modificato"));
        f.ButtonSalva->click();
        EXPECT_FALSE(f.Modificato);
        EXPECT_TRUE(f.StatusBar->text().isEmpty());
        f.reject();
        return f.result();
    });
    OpenSuggForm();
    EXPECT_EQ(SuggForm(), nullptr);
    EXPECT_EQ(leggi(PrgConf.Suggerimenti.FileName),
              Cp1252::encode(QStringLiteral("Prima nota\r\nSeconda: è così\r\nTerza € fine\r\n")));
    EXPECT_EQ(ui->count(QStringLiteral("question")), 0); // saved: nothing to ask on closing
}

TEST_F(Suggerimenti, ClosingAsksOnlyAfterAChange)
{
    // One row for each way of closing. Cancel keeps the window open and the file as it was, No
    // closes and drops the text, Yes saves and closes. With -1 nothing is typed and no answer is
    // queued, so no question may appear.
    struct Caso {
        int risposta;       // answer to "Salvare i cambiamenti correnti?"; -1 no change made
        bool chiusa;
        QByteArray fileDopo;
    };
    const QByteArray prima = Cp1252::encode(QStringLiteral("Nota\r\n"));
    const QByteArray dopo = Cp1252::encode(QStringLiteral("Nota\r\nAggiunta\r\n"));
    for (const Caso& c : {Caso{-1, true, prima}, Caso{MR_CANCEL, false, prima}, Caso{MR_NO, true, prima},
                          Caso{MR_YES, true, dopo}}) {
        // Each pass starts from the same bytes and an empty record, so the counts below refer to
        // one closing.
        scriviNote(prima);
        ui->shown.clear();
        if (c.risposta >= 0)
            ui->questionAnswers.push_back(c.risposta);
        ui->dialogScripts.push_back([&](QDialog& d) {
            auto& f = Form<TSuggForm>(d);
            f.show();
            if (c.risposta >= 0)
                f.Memo->appendPlainText(QStringLiteral("Aggiunta"));
            f.close();
            EXPECT_EQ(f.isVisible(), !c.chiusa) << c.risposta;
            return f.result();
        });
        OpenSuggForm();
        EXPECT_EQ(ui->count(QStringLiteral("question")), c.risposta >= 0 ? 1 : 0);
        if (c.risposta >= 0) {
            const auto* q = ui->last(QStringLiteral("question"));
            EXPECT_EQ(q->text, QStringLiteral("Salvare i cambiamenti correnti?"));
            EXPECT_EQ(q->title, QStringLiteral("Suggerimenti"));
            EXPECT_EQ(q->kind, MSG_KIND_INFORMAZIONE);
            EXPECT_EQ(q->buttons.size(), 3);
            EXPECT_EQ(q->defaultIndex, 0);
        }
        EXPECT_EQ(leggi(PrgConf.Suggerimenti.FileName), c.fileDopo) << c.risposta;
    }
}

TEST_F(Suggerimenti, TextOutsideTheCodePageIsNotLostOnSaving)
{
    scriviNote("Nota\r\n");
    ui->questionAnswers.push_back(MR_YES); // "Si" on closing: the save fails, the window stays
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = Form<TSuggForm>(d);
        f.show();
        // The "à" is in cp1252, while "Ł" and "ź" are not; these two make the save fail.
        f.Memo->appendPlainText(QStringLiteral("Città di Łódź"));
        f.ButtonSalva->click();
        EXPECT_TRUE(f.Modificato);
        f.close();
        EXPECT_TRUE(f.isVisible());
        EXPECT_TRUE(f.Memo->toPlainText().endsWith(QStringLiteral("Łódź")));
        // With characters that can all be encoded the save succeeds, so the close that follows has
        // nothing to ask and needs no further answer.
        f.Memo->setPlainText(QStringLiteral("Città di Lodz"));
        f.ButtonSalva->click();
        f.close();
        return f.result();
    });
    OpenSuggForm();
    EXPECT_EQ(leggi(PrgConf.Suggerimenti.FileName), Cp1252::encode(QStringLiteral("Città di Lodz\r\n")));
    // One message for each failed save: the button and the "Si" on closing.
    ASSERT_GE(ui->count(QStringLiteral("message")), 2);
    EXPECT_TRUE(ui->last(QStringLiteral("message"))->text.contains(QStringLiteral("caratteri non ammessi")));
}

TEST_F(Suggerimenti, PdfIsWrittenBesideTheNotesAndOpened)
{
    const QString pdf = PrgConf.Dirs.Configs.Configs + QStringLiteral("Sugg-2025.pdf");
    scriviNote("vecchio");
    // A file of that name already exists and is not a PDF, so the test passes only if it is
    // replaced.
    QFile vecchio(pdf);
    ASSERT_TRUE(vecchio.open(QIODevice::WriteOnly));
    vecchio.write("non un pdf");
    vecchio.close();
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = Form<TSuggForm>(d);
        f.show();
        f.Memo->setPlainText(QStringLiteral("Ricordarsi del quadro ST\nSeconda riga"));
        f.ButtonPDF->click();
        EXPECT_FALSE(f.Modificato); // the text was saved first
        f.ButtonAssistenza->click();
        f.close();
        return f.result();
    });
    OpenSuggForm();
    // The PDF is opened first, then the support page: one call for each button, in the order of
    // the clicks.
    EXPECT_EQ(aperti, QStringList({pdf, QStringLiteral("https://assistenza.example/ticket")}));
    const QString t = TestoPdf(pdf);
    EXPECT_TRUE(t.contains(QStringLiteral("Ricordarsi del quadro ST"))) << t.toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("Seconda riga"))) << t.toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("Pagina 1 di 1"))) << t.toStdString();
    // The old note is gone, and the last line has gained the line break it lacked in the editor.
    EXPECT_EQ(leggi(PrgConf.Suggerimenti.FileName), QByteArray("Ricordarsi del quadro ST\r\nSeconda riga\r\n"));
}

TEST_F(Suggerimenti, PrintingGoesToThePrinterChosen)
{
    const QString uscita = path(QStringLiteral("stampa.pdf"));
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = Form<TSuggForm>(d);
        f.show();
        f.Memo->setPlainText(QStringLiteral("Da stampare\nAncora"));
        // The printer dialog cancelled: nothing printed, the text saved all the same.
        ui->dialogScripts.push_back([](QDialog& p) {
            EXPECT_NE(dynamic_cast<QPrintDialog*>(&p), nullptr);
            return int(QDialog::Rejected);
        });
        // The click opens the print dialog inside the script already running, so the nested script
        // had to be queued just before it.
        f.ButtonStampa->click();
        EXPECT_FALSE(f.Modificato);
        EXPECT_FALSE(QFile::exists(uscita));
        ui->dialogScripts.push_back([&](QDialog& p) {
            auto& dialogo = Form<QPrintDialog>(p);
            // Redirects the chosen printer to a PDF file, whose text can be read back after the
            // window is closed.
            dialogo.printer()->setOutputFormat(QPrinter::PdfFormat);
            dialogo.printer()->setOutputFileName(uscita);
            return int(QDialog::Accepted);
        });
        f.ButtonStampa->click();
        f.close();
        return f.result();
    });
    OpenSuggForm();
    const QString t = TestoPdf(uscita);
    EXPECT_TRUE(t.contains(QStringLiteral("Da stampare"))) << t.toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("Ancora"))) << t.toStdString();
}
