/*
 * Drives the program's message, question and input boxes, its error helpers and its forced stop
 * through a scripted user interface. Answers are queued in ui before a call (messageAnswers,
 * questionAnswers, inputAnswers, dialogScripts), and what was shown is read back afterwards with
 * count and last. The flags InterfacciaAttiva, ChiusuraInCorso and CicloPrincipaleInCorso put the
 * program in the phase a test needs, because the same call may show a system box, show a program
 * window or throw depending on them.
 */
#include "FrameTestSupport.h"

#include "frame/LibMessaggi.h"
#include "frame/MsgMemoForm.h"
#include "platform/EventGuard.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using Messaggi = FrameTest;

TEST_F(Messaggi, MessageBoxUsesTheProgramsWindowsOnlyWhileTheyExist)
{
    // Early start-up: plain system box; an empty title falls back to the program file.
    PrgConf.AppInfo.Titolo.clear();
    // The result is false here although a check-box caption is passed; the lines arrive in the box
    // joined by CR LF.
    EXPECT_FALSE(ViewMessaggio({QStringLiteral("riga 1"), QStringLiteral("riga 2")}, QString(), MSG_KIND_ERRORE,
                               false, QString(), QStringLiteral("Non mostrare più")));
    ASSERT_EQ(ui->count("system"), 1);
    EXPECT_EQ(ui->last("system")->title, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    EXPECT_EQ(ui->last("system")->text, QStringLiteral("riga 1\r\nriga 2"));
    EXPECT_EQ(ui->last("system")->kind, MSG_KIND_ERRORE);

    // Running: the program's message, answering the check box.
    PrgConf.AppInfo.Titolo = QStringLiteral("Titolo");
    InterfacciaAttiva = true;
    // The first value is the check box, which becomes the function's result; the second, used
    // further down, asks for the detail window.
    ui->messageAnswers.push_back(UiMessageResult{true, false});
    EXPECT_TRUE(ViewMessaggioTesto(QStringLiteral("testo"), QString(), MSG_KIND_ATTENZIONE, false, QStringLiteral("piede"),
                                   QStringLiteral("Non mostrare più")));
    ASSERT_EQ(ui->count("message"), 1);
    EXPECT_EQ(ui->last("message")->title, QStringLiteral("Titolo"));
    EXPECT_EQ(ui->last("message")->footer, QStringLiteral("piede"));

    // "Dettaglio": the lines again in the long-message window, headed by the kind.
    QString header, memo;
    // The detail request makes the call open a second window, so both a message answer and a
    // dialog script must be queued before it.
    ui->messageAnswers.push_back(UiMessageResult{false, true});
    ui->dialogScripts.push_back([&](QDialog& d) {
        header = d.findChild<QLabel*>(QStringLiteral("LabelHeader"))->text();
        memo = d.findChild<QPlainTextEdit*>(QStringLiteral("cxMemo1"))->toPlainText();
        return int(QDialog::Accepted);
    });
    ViewMessaggio({QStringLiteral("a"), QStringLiteral("b")}, QString(), MSG_KIND_ATTENZIONE, true);
    EXPECT_EQ(header, QStringLiteral("Attenzione"));
    // A QPlainTextEdit gives its text back with bare line feeds, hence "a\nb" and not the CR LF
    // seen in the system box.
    EXPECT_EQ(memo, QStringLiteral("a\nb"));

    // Closing: the system box again.
    ChiusuraInCorso = true;
    // InterfacciaAttiva is still true at this point, so the closing flag has to win over it. The
    // count of 2 is the start-up box plus this one.
    ViewMessaggioTesto(QStringLiteral("fine"));
    EXPECT_EQ(ui->count("system"), 2);
}

TEST_F(Messaggi, QuestionBoxButtonsDefaultsAndCaptions)
{
    ui->questionAnswers.push_back(MR_NO);
    // Three buttons get four captions, and the extra one is dropped. BTN_NO appears twice, at
    // positions 1 and 2, and the default goes to the first.
    EXPECT_EQ(ViewQueryMessaggio(QStringLiteral("Continuare?"), QString(), MSG_KIND_CONFERMA,
                                 {BTN_SI, BTN_NO, BTN_NO}, BTN_NO,
                                 {QStringLiteral("Sì, procedi"), QStringLiteral("No"), QStringLiteral("Mai"),
                                  QStringLiteral("in più")}),
              MR_NO);
    const auto* q = ui->last("question");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->title, PrgConf.AppInfo.Titolo);
    EXPECT_EQ(q->defaultIndex, 1); // the first button of the default kind
    EXPECT_EQ(q->buttons, (QStringList{QStringLiteral("Sì, procedi"), QStringLiteral("No"), QStringLiteral("Mai")}));

    // Every kind with its caption and code; the default answer of the script is the default button.
    const QList<int> tutti{BTN_SI, BTN_NO, BTN_OK, BTN_ANNULLA, BTN_ABORT, BTN_RIPROVA, BTN_IGNORA, BTN_TUTTI,
                           BTN_NO_A_TUTTI, BTN_SI_A_TUTTI};
    // Runs parallel to the list above: BTN_SI at position 0 must return 6, BTN_ANNULLA at position
    // 3 must return 2. A kind added to one list needs its code at the same position in the other.
    const QList<int> codici{6, 7, 1, 2, 3, 4, 5, 12, 13, 14};
    for (int i = 0; i < tutti.size(); ++i)
        EXPECT_EQ(ViewQueryMessaggioRigheSemplice({QStringLiteral("x")}, QStringLiteral("t"), 0, tutti, tutti[i]),
                  codici[i]);
    // With no captions passed, the built-in ones are used, accelerator marks included.
    EXPECT_EQ(ui->last("question")->buttons,
              (QStringList{"&Si", "&No", "&Ok", "&Annulla", "A&bort", "&Riprova", "&Ignora", "&Tutti", "No a tutti",
                           "Si a tutti"}));
    EXPECT_EQ(ui->last("question")->text, QStringLiteral("x"));
}

TEST_F(Messaggi, InputBoxAndInputStringa)
{
    QString valore = QStringLiteral("vecchio");
    ui->inputAnswers.push_back(QStringLiteral("nuovo"));
    EXPECT_EQ(ViewInputMessaggio(QStringLiteral("Valore"), QString(), valore, INPUT_LISTA_FISSA,
                                 {QStringLiteral("a"), QStringLiteral("b")}, MSG_KIND_CONFERMA, {BTN_OK, BTN_ANNULLA},
                                 BTN_OK),
              MR_OK);
    EXPECT_EQ(valore, QStringLiteral("nuovo"));
    EXPECT_EQ(ui->last("input")->buttons.first(), QStringLiteral("&OK"));
    // An empty optional plays the operator who cancels: the result is MR_NONE and valore keeps the
    // text of the previous call.
    ui->inputAnswers.push_back(std::nullopt);
    EXPECT_EQ(ViewInputMessaggio(QStringLiteral("Valore"), QString(), valore, 0, {}, 0, {BTN_OK, BTN_ANNULLA}, BTN_OK),
              MR_NONE);
    EXPECT_EQ(valore, QStringLiteral("nuovo"));

    // The small dialog, driven as an operator would.
    QSize unita;
    int larghezzaEdit = 0;
    int larghezzaDialog = 0;
    int maxLen = 0;
    QString selezionato;
    // The script runs while the dialog is open, so sizes and selection are copied into locals here
    // and compared after it has closed.
    ui->dialogScripts.push_back([&](QDialog& d) {
        // Measured with the dialog's own font, since the expected sizes below scale with it.
        CalcolaLarghezzaMediaCaratteri(d.fontMetrics(), unita);
        auto* edit = d.findChild<QLineEdit*>(QStringLiteral("Edit"));
        larghezzaEdit = edit->width();
        larghezzaDialog = d.width();
        maxLen = edit->maxLength();
        selezionato = edit->selectedText();
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Nuovo nome"));
        EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("Prompt"))->text(), QStringLiteral("Nome del gruppo:"));
        EXPECT_EQ(d.palette().color(QPalette::Window), QColor(236, 233, 216));
        edit->setText(QStringLiteral("Gruppo B"));
        d.findChild<QPushButton*>(QStringLiteral("OK"))->click();
        // The click has already set the dialog's result, so the script hands that back instead of
        // choosing one.
        return d.result();
    });
    QString nome = QStringLiteral("Gruppo A");
    EXPECT_TRUE(InputStringa(QStringLiteral("Nuovo nome"), QStringLiteral("Nome del gruppo:"), nome));
    EXPECT_EQ(nome, QStringLiteral("Gruppo B"));
    // The old name comes up fully selected, so typing replaces it.
    EXPECT_EQ(selezionato, QStringLiteral("Gruppo A"));
    EXPECT_EQ(maxLen, 255);
    // Horizontal dialog units are quarters of the average character width: with a width of 8 the
    // edit is 164 * 8 / 4 = 328 pixels and the dialog 180 * 8 / 4 = 360.
    EXPECT_EQ(larghezzaEdit, 164 * unita.width() / 4);
    EXPECT_EQ(larghezzaDialog, 180 * unita.width() / 4);

    ui->dialogScripts.push_back([](QDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("Edit"))->setText(QStringLiteral("scartato"));
        d.findChild<QPushButton*>(QStringLiteral("Annulla"))->click();
        return d.result();
    });
    // Text typed before "Annulla" must not reach the caller's variable.
    EXPECT_FALSE(InputStringa(QStringLiteral("c"), QStringLiteral("p"), nome));
    EXPECT_EQ(nome, QStringLiteral("Gruppo B"));
}

TEST_F(Messaggi, AverageCharacterWidthOfTheFiftyTwoLetters)
{
    QFont f(QStringLiteral("Liberation Mono"));
    f.setPixelSize(20);
    // Starts from values the font is not expected to produce, so a member left unwritten shows up
    // in the comparisons.
    QSize s(99, 99);
    CalcolaLarghezzaMediaCaratteri(f, s);
    const QFontMetrics fm(f);
    EXPECT_EQ(s.width(), fm.horizontalAdvance(QStringLiteral("M"))); // a fixed-pitch font: every letter alike
    EXPECT_EQ(s.height(), fm.height());
}

TEST_F(Messaggi, RaisingTheProgramsOwnErrors)
{
    try {
        GeneraEccezione(QStringLiteral("File mancante"), QStringLiteral("CaricaConfigurazione"));
        // Reached only if the call returned instead of throwing.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Eccezione generata dalla funzione: CaricaConfigurazione\r\nFile mancante"));
        EXPECT_EQ(e.className(), QStringLiteral("Exception"));
    }
    try {
        GeneraEccezioneRighe({QStringLiteral("a"), QStringLiteral("b")});
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("a\r\nb"));
    }
    try {
        GeneraEccezioneSistema(2, QStringLiteral("Apertura"), QStringLiteral("ApriFile"));
        FAIL();
    } catch (const EOSError& e) {
        EXPECT_EQ(e.errorCode(), 2);
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("System Error.  Code: 2.\r\n")));
        // The function name comes before the description, and the message ends with a line break.
        EXPECT_TRUE(e.message().endsWith(
            QStringLiteral(" Eccezione generata dalla funzione: ApriFile\r\n Apertura\r\n")));
    }
    // Cleared so that an error number left by an earlier system call cannot play a part in the
    // call with code 0.
    errno = 0;
    try {
        GeneraEccezioneSistema(0, QString());
        FAIL();
    } catch (const EOSError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("A call to an OS function failed"));
    }

    // The first argument selects the reaction: 0 shows nothing, 1 shows an error message headed by
    // the routine's name, 2 throws an Exception.
    SegnalaErrore(0, {QStringLiteral("niente")}, QStringLiteral("R"));
    EXPECT_TRUE(ui->shown.empty());
    InterfacciaAttiva = true;
    SegnalaErrore(1, {QStringLiteral("l1"), QStringLiteral("l2")}, QStringLiteral("Routine"));
    ASSERT_EQ(ui->count("message"), 1);
    EXPECT_EQ(ui->last("message")->text, QStringLiteral("Nome funzione : Routine\r\nl1\r\nl2"));
    EXPECT_EQ(ui->last("message")->kind, MSG_KIND_ERRORE);
    EXPECT_THROW(SegnalaErrore(2, {QStringLiteral("x")}, QStringLiteral("R")), Exception);

    try {
        // An exception from outside the program's own classes must still yield its text and its
        // class name.
        throw std::runtime_error("boom");
    } catch (...) {
        EXPECT_EQ(GetMessaggioEccezione(), QStringLiteral("boom"));
        EXPECT_EQ(GetClasseEccezione(std::current_exception()), QStringLiteral("std::runtime_error"));
    }
    // Outside a catch block no exception is current, so the text is empty.
    EXPECT_EQ(GetMessaggioEccezione(), QString());
}

TEST_F(Messaggi, ForcedStop)
{
    InterfacciaAttiva = true;
    // Answering no to the confirmation cancels the stop, and the call returns normally.
    ui->questionAnswers.push_back(MR_NO);
    TerminaApplicazione(true, QStringLiteral("Chiudere il programma?"));
    EXPECT_FALSE(ApplicazioneTerminata);
    EXPECT_EQ(ui->last("question")->text, QStringLiteral("Chiudere il programma?"));
    EXPECT_EQ(ui->last("question")->buttons, (QStringList{QStringLiteral("&Si"), QStringLiteral("&No")}));

    // Without a question the stop is carried out at once; outside the main loop it leaves by
    // throwing EAbort.
    EXPECT_THROW(TerminaApplicazione(), EAbort);
    EXPECT_TRUE(ApplicazioneTerminata);
    EXPECT_EQ(ui->last("message")->text, QStringLiteral("Applicazione terminata"));
    EXPECT_EQ(ui->last("message")->kind, MSG_KIND_INFORMAZIONE);

    // A second call does nothing; the abort passes through every handler without a word.
    const size_t mostrati = ui->shown.size();
    // Must return without throwing, because ApplicazioneTerminata is already set; an exception
    // here would fail the test.
    TerminaApplicazione();
    try {
        throw EAbort();
    } catch (...) {
        LogEccezione(QStringLiteral("Qualsiasi"), QStringLiteral("x"));
    }
    EXPECT_EQ(ui->shown.size(), mostrati);
    EXPECT_FALSE(QFile::exists(PrgConf.NomeFileLogEccezioni));

    // Stopped outside the main loop, nothing is left pending: a later modal loop still waits.
    QEventLoop attesa;
    bool eseguito = false;
    // The timer can fire only if the loop really runs. With an exit still pending, exec would
    // return first and eseguito would stay false.
    QTimer::singleShot(0, &attesa, [&] {
        eseguito = true;
        attesa.quit();
    });
    attesa.exec();
    EXPECT_TRUE(eseguito) << "an event loop after the forced stop returned at once";
}

TEST_F(Messaggi, ForcedStopInTheMainLoopEndsIt)
{
    InterfacciaAttiva = true;
    // Guarded catches the EAbort of the stop, so that it does not travel through Qt's event
    // dispatch. The timer is queued now and fires once exec has started.
    QTimer::singleShot(0, [] { Guarded(QStringLiteral("prova"), [] { TerminaApplicazione(); }); });
    // Set by hand because exec is called directly; it tells the stop that there is a main loop to
    // end.
    CicloPrincipaleInCorso = true;
    QCoreApplication::exec(); // returns only through the stop's exit
    CicloPrincipaleInCorso = false;
    EXPECT_TRUE(ApplicazioneTerminata);
}

TEST_F(Messaggi, SmallHelpers)
{
    // Halves round to the even neighbour: 1 of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives
    // 38, 1 of 200 is 0.5 and gives 0. A total of zero gives 0 instead of dividing, and values
    // above the total go past 100.
    const struct {
        int totale, valore, atteso;
    } percentuali[] = {{8, 1, 12}, {8, 3, 38}, {0, 5, 0}, {5, 0, 0}, {3, 1, 33}, {200, 1, 0}, {8, 4, 50}, {4, 8, 200}};
    for (const auto& c : percentuali)
        EXPECT_EQ(CalcolaPercentuale(c.totale, c.valore), c.atteso) << c.totale << "/" << c.valore;

    // The edges of the range: 1 and 99 are inside, 0 and 100 are outside, while -1 is not counted
    // as outside.
    const struct {
        int id;
        bool fuori;
    } quadri[] = {{0, true}, {1, false}, {99, false}, {100, true}, {500, true}, {-1, false}};
    for (const auto& c : quadri)
        EXPECT_EQ(IsQuadroFuoriSQ(c.id), c.fuori) << c.id;
}

TEST_F(Messaggi, GuardedSlotsReportThroughTheExceptionHandler)
{
    InterfacciaAttiva = true;
    ImpostaSegnalazioneEccezioniEventi();
    EXPECT_FALSE(Guarded(QStringLiteral("TimerAggiorna"), [] { GeneraEccezione(QStringLiteral("rotto")); }));
    EXPECT_FALSE(Guarded(QStringLiteral("Chiusura"), [] { throw EAbort(); })); // silent
    // The reporter is global state, so it is removed before the assertions, which could leave the
    // test early.
    SetGuardReporter({});
    // One message for two failures: the EAbort of the second slot added none.
    ASSERT_EQ(ui->count("message"), 1);
    EXPECT_TRUE(ui->last("message")->expanded.contains(QStringLiteral("\r\nTimerAggiorna\r\n")));
    EXPECT_TRUE(leggi(PrgConf.NomeFileLogEccezioni).contains("Eccezione catturata dalla funzione: TimerAggiorna\r\n"));
}
