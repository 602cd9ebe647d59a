// Splash, wait, progress and log windows: the events the scripted service records,
// and the real windows of the Qt service offscreen.

#include "frame/LibApplication.h"
#include "frame/LibGlobals.h"
#include "frame/LibLogForm.h"
#include "frame/LibProgressForm.h"
#include "frame/LibSemInUseForm.h"
#include "frame/LibSplashForm.h"
#include "frame/LibWaitForm.h"
#include "platform/Exceptions.h"
#include "platform/UiQtWindows.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Installs the real Qt service for the length of a scope. The service it replaces is owned by this
// object meanwhile and goes back in the destructor, so a test that ends early restores it as well.
class QtUi {
public:
    QtUi() : m_previous(SetUiService(CreateQtUiService())) {}
    ~QtUi() { SetUiService(std::move(m_previous)); }

private:
    std::unique_ptr<UiService> m_previous;
};

// Finds a window by its object name among the visible ones only. A null result therefore means
// closed or hidden, not necessarily destroyed.
QWidget* topLevel(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            return w;
    return nullptr;
}

// Passes a null window on as a null result, so a lookup can be nested directly in topLevel.
template <class T>
T* child(QWidget* w, const char* name)
{
    return w ? w->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

class ProgressForms : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first because the values below would otherwise be reset again. The window titles
        // and the version line checked in the tests are built from them.
        ResetFrameGlobals();
        PrgConf.AppInfo.Titolo = QStringLiteral("Dazaderuvuved 770 - 2025");
        PrgConf.AppInfo.Build = QStringLiteral("25.0.0.1");
        PrgConf.AppInfo.UltimaModifica = QStringLiteral("01/03/2025");
        InterfacciaAttiva = true;
    }
    // The splash is shared state behind free functions and not an object of the test, so it is
    // closed here in case a test stopped halfway. Closing it when none is open does no harm.
    void TearDown() override
    {
        FreeSplashForm();
        ResetFrameGlobals();
    }
};

TEST_F(ProgressForms, SplashOpensOnceAndIgnoresCallsWhenClosed)
{
    testsupport::ScriptedUi ui;
    SetProgressSplashForm(QStringLiteral("niente"), 1, 2); // no window: nothing
    EXPECT_FALSE(SplashFormVisibile());
    CreateSplashForm();
    CreateSplashForm();
    EXPECT_TRUE(SplashFormVisibile());
    // Two calls but one opening event: the second call finds the splash already open.
    EXPECT_EQ(ui->progressEvents.filter(QStringLiteral("open splash")).size(), 1);
    // The title text itself starts with a blank, hence the two blanks after the word title. The
    // subtitle starts with four in the same way.
    EXPECT_TRUE(ui->progressEvents.contains(QStringLiteral("line title  Dazaderuvuved 770 - 2025")));
    EXPECT_TRUE(ui->progressEvents.contains(QStringLiteral("line subtitle     Versione: 25.0.0.1 del 01/03/2025")));
    // Drops the opening events, so that the exact list below covers only the calls made from here
    // on.
    ui->progressEvents.clear();
    SetProgressSplashForm(QStringLiteral("Lettura impostazioni"), 30, 100);
    SetDescrSplashForm(QStringLiteral("d"));
    SetFooterSplashForm(QStringLiteral("f"));
    FreeSplashForm();
    EXPECT_FALSE(SplashFormVisibile());
    // Comes after the close, so it must leave no trace: the expected list ends with the close
    // event.
    SetDescrSplashForm(QStringLiteral("dopo"));
    EXPECT_EQ(ui->progressEvents,
              (QStringList{"caption Lettura impostazioni", "pos 30", "max 100", "line descr d", "line footer f",
                           "close"}));
}

TEST_F(ProgressForms, SplashWindowShowsWhatStartUpDrives)
{
    QtUi qt;
    CreateSplashForm();
    QWidget* w = topLevel(UI_SPLASH_FORM);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(child<QLabel>(w, "LabelPrg")->text(), QStringLiteral(" Dazaderuvuved 770 - 2025"));
    EXPECT_EQ(child<QLabel>(w, "LabelBuild")->text(), QStringLiteral("    Versione: 25.0.0.1 del 01/03/2025"));
    EXPECT_EQ(child<QLabel>(w, "LabelCaption")->text(), QString());

    // Start-up gives the position before the maximum.
    const struct {
        const char* caption;
        int position;
    } steps[] = {{"Lettura file di configurazione", 20}, {"Connessione al server", 45}, {"Avvio completato", 100}};
    // QProgressBar ignores a value outside its range, so a position applied while the maximum is
    // still too low would be lost. Checking both after each step, up to 100 of 100, shows that the
    // order does no damage.
    for (const auto& s : steps) {
        SetProgressSplashForm(QString::fromLatin1(s.caption), s.position, 100);
        EXPECT_EQ(child<QLabel>(w, "LabelCaption")->text(), QString::fromLatin1(s.caption));
        EXPECT_EQ(child<QProgressBar>(w, "ProgressBar")->maximum(), 100);
        EXPECT_EQ(child<QProgressBar>(w, "ProgressBar")->value(), s.position);
    }
    SetDescrSplashForm(QStringLiteral("Caricamento file res: a.res 1 di 3"));
    SetFooterSplashForm(QStringLiteral("Connesso al database: Rivoroz"));
    EXPECT_EQ(child<QLabel>(w, "LabelDescr")->text(), QStringLiteral("Caricamento file res: a.res 1 di 3"));
    EXPECT_EQ(child<QLabel>(w, "LabelFooter")->text(), QStringLiteral("Connesso al database: Rivoroz"));
    FreeSplashForm();
    EXPECT_EQ(topLevel(UI_SPLASH_FORM), nullptr);

    // The start-up's own steps: every caption at its percentage of 100.
    PrgConf.ShowSplashForm = true;
    MostraSplash();
    // Looked up again, because the earlier pointer belongs to the splash that has been closed.
    w = topLevel(UI_SPLASH_FORM);
    ASSERT_NE(w, nullptr);
    ImpostaSplash(QStringLiteral("Caricamento opzioni in corso..."), 20);
    EXPECT_EQ(child<QLabel>(w, "LabelCaption")->text(), QStringLiteral("Caricamento opzioni in corso..."));
    EXPECT_EQ(child<QProgressBar>(w, "ProgressBar")->value(), 20);
    EXPECT_EQ(child<QProgressBar>(w, "ProgressBar")->maximum(), 100);
    ChiudiSplash();
    EXPECT_FALSE(SplashFormVisibile());
    EXPECT_EQ(topLevel(UI_SPLASH_FORM), nullptr);
}

TEST_F(ProgressForms, WaitWindowRowsAndPlacement)
{
    QtUi qt;
    TWaitForm* f = CreateWaitForm(QStringLiteral("Backup in corso"));
    ASSERT_NE(f, nullptr);
    QWidget* w = topLevel(UI_WAIT_FORM);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Dazaderuvuved 770 - 2025"));
    auto* rows = child<QListWidget>(w, "ListaRighe");
    // The window has nine rows from the start, and the opening text takes the first of them.
    ASSERT_EQ(rows->count(), 9);
    EXPECT_EQ(rows->item(0)->text(), QStringLiteral("Backup in corso"));
    // Rows are numbered from 1 here but from 0 in the list widget. Numbers 0 and 10 fall outside 1
    // to 9 and are ignored, while 9 lands in item 8, the last one.
    SetTextWaitForm(f, 0, QStringLiteral("zero"));
    SetTextWaitForm(f, 10, QStringLiteral("dieci"));
    SetTextWaitForm(f, 9, QStringLiteral("nove"));
    QStringList texts;
    for (int i = 0; i < rows->count(); ++i)
        texts << rows->item(i)->text();
    EXPECT_EQ(texts, (QStringList{"Backup in corso", "", "", "", "", "", "", "", "nove"}));
    // The wait cursor lasts as long as the window: it is set here and gone after FreeWaitForm.
    EXPECT_TRUE(QApplication::overrideCursor() != nullptr);
    w->close(); // the operator cannot close it
    EXPECT_TRUE(w->isVisible());
    FreeWaitForm(f);
    // FreeWaitForm also clears the caller's pointer, which makes a second call on it harmless.
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    FreeWaitForm(f); // null: nothing

    // Left given, Top -1: the window keeps its own vertical position.
    TWaitForm* centred = CreateWaitForm(QStringLiteral("x"));
    // Measured on a window without a given place, and that window is freed before the next one
    // opens, so that the lookup by name cannot return the wrong one.
    const int ownTop = topLevel(UI_WAIT_FORM)->y();
    FreeWaitForm(centred);
    TWaitForm* placed = CreateWaitForm(QStringLiteral("x"), 7, -1);
    EXPECT_EQ(topLevel(UI_WAIT_FORM)->x(), 7);
    EXPECT_EQ(topLevel(UI_WAIT_FORM)->y(), ownTop);
    FreeWaitForm(placed);
}

TEST_F(ProgressForms, WaitWindowIsNotShownWhileClosing)
{
    testsupport::ScriptedUi ui;
    ChiusuraInCorso = true;
    TWaitForm* f = CreateWaitForm(QStringLiteral("x"));
    // The caller still gets a usable object during closing, so the usual calls need no special
    // case; they simply leave no event behind.
    ASSERT_NE(f, nullptr);
    SetTextWaitForm(f, 1, QStringLiteral("y"));
    FreeWaitForm(f);
    EXPECT_TRUE(ui->progressEvents.isEmpty());
}

TEST_F(ProgressForms, ProgressWindowLinesAndBar)
{
    QtUi qt;
    TProgressForm* f = CreateProgressForm(QStringLiteral("Importazione dati"));
    ASSERT_NE(f, nullptr);
    QWidget* w = topLevel(UI_PROGRESS_FORM);
    ASSERT_NE(w, nullptr);
    auto* bar = child<QProgressBar>(w, "ProgressBar");
    EXPECT_EQ(child<QLabel>(w, "LabelHeader")->text(), QStringLiteral("Importazione dati"));
    EXPECT_EQ(bar->maximum(), 100);
    SetCaptionProgressForm(f, QStringLiteral("Importazione"));
    SetTitoloProgressForm(f, QStringLiteral("Tabella 3"));
    SetDescrProgressForm(f, QStringLiteral("Righe"), 40);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Importazione"));
    EXPECT_EQ(child<QLabel>(w, "LabelTitolo")->text(), QStringLiteral("Tabella 3"));
    EXPECT_EQ(child<QLabel>(w, "LabelDescr")->text(), QStringLiteral("Righe"));
    EXPECT_EQ(bar->value(), 40);
    // -1 changes the text and leaves the bar at 40. The call with 0 below does move the bar, so 0
    // cannot be used to mean no change.
    SetFooterProgressForm(f, QStringLiteral("solo testo"), -1);
    EXPECT_EQ(child<QLabel>(w, "LabelFooter")->text(), QStringLiteral("solo testo"));
    EXPECT_EQ(bar->value(), 40);
    SetFooterProgressForm(f, QStringLiteral("vuota"), 0);
    EXPECT_EQ(bar->value(), 0);
    FreeProgressForm(f);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(topLevel(UI_PROGRESS_FORM), nullptr);
    SetTitoloProgressForm(f, QStringLiteral("null accepted"));

    // An empty heading is replaced by a standard text.
    TProgressForm* plain = CreateProgressForm(QString());
    EXPECT_EQ(child<QLabel>(topLevel(UI_PROGRESS_FORM), "LabelHeader")->text(),
              QStringLiteral("Attendere completamento operazioni"));
    FreeProgressForm(plain);
}

TEST_F(ProgressForms, LogWindowRunsTheWorkAndClosesWhenAsked)
{
    QtUi qt;
    bool ran = false;
    bool meterHidden = false, meterShown = false;
    QString logText;
    // The work runs inside this call, which returns after the window has closed. That is why the
    // lambda may capture locals by reference and why the results are checked only afterwards.
    CreateLogForm(
        [&](TLogForm& f) {
            ran = true;
            QWidget* w = topLevel(UI_LOG_FORM);
            ASSERT_NE(w, nullptr);
            f.StatusLabel1(QStringLiteral("Tabella"));
            // A value of 1 makes the bar visible and 0 hides it again.
            f.StatusMeter1(1);
            meterShown = child<QProgressBar>(w, "ProgressBar1")->isVisible();
            f.StatusMeter1(0);
            meterHidden = !child<QProgressBar>(w, "ProgressBar1")->isVisible();
            f.AddText(QStringLiteral("prima riga"));
            f.AddText(QStringLiteral("seconda riga"));
            // Read while the work still runs, since the window is gone afterwards. Going through
            // the property avoids depending on the class of the text widget.
            logText = w->findChild<QWidget*>(QStringLiteral("MemoLog"))->property("plainText").toString();
            EXPECT_EQ(child<QLabel>(w, "Label1")->text(), QStringLiteral("Tabella"));
        },
        true);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(meterShown);
    EXPECT_TRUE(meterHidden);
    EXPECT_EQ(logText, QStringLiteral("prima riga\nseconda riga"));
    EXPECT_EQ(topLevel(UI_LOG_FORM), nullptr);
}

TEST_F(ProgressForms, LogWindowStaysOpenAfterAFailingWork)
{
    {
        testsupport::ScriptedUi ui;
        // The exception does not leave CreateLogForm: it becomes a message, and the log stays open
        // although closing was requested with true, so the text written before the failure can
        // still be read.
        CreateLogForm([](TLogForm& f) {
            f.AddText(QStringLiteral("inizio"));
            throw Exception(QStringLiteral("guasto"));
        }, true);
        EXPECT_EQ(ui->progressEvents.last(), QStringLiteral("log stays open"));
        ASSERT_NE(ui->last(QStringLiteral("message")), nullptr);
        EXPECT_TRUE(ui->last(QStringLiteral("message"))->text.contains(QStringLiteral("LogFormCallBack")));
    }
    // The real window without AutoClose stays until the operator closes it.
    QtUi qt;
    bool workDone = false;
    bool closedAfterWork = false;
    // The call below blocks until the window is closed, so a timer plays the operator. It fires
    // from the event loop that runs inside that call.
    QTimer operatorHand;
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
        if (QWidget* w = topLevel(UI_LOG_FORM)) {
            // Each tick that finds the window overwrites the flag, so the last one counts, the one
            // whose close was accepted. It must have seen the work done.
            closedAfterWork = workDone;
            w->close(); // refused while the work runs
        }
    });
    operatorHand.start(5);
    CreateLogForm([&](TLogForm& f) {
        f.AddText(QStringLiteral("lavoro"));
        workDone = true;
    }, false);
    EXPECT_TRUE(closedAfterWork);
}

TEST_F(ProgressForms, SemaphoreWaitCountsAttempts)
{
    testsupport::ScriptedUi ui;
    int attempts = 0;
    // The attempt is repeated until it succeeds: the counter reaches 3 on the third call, which
    // ends the wait with true.
    EXPECT_TRUE(SemInUseWF(QStringLiteral("Semaforo occupato"), 1, [&] { return ++attempts == 3; }));
    EXPECT_EQ(attempts, 3);
    ASSERT_NE(ui->last(QStringLiteral("retry")), nullptr);
    // The text is shown with a line break before and after it.
    EXPECT_EQ(ui->last(QStringLiteral("retry"))->text, QStringLiteral("\r\nSemaforo occupato\r\n"));

    // The next attempt always fails, so the wait can end only because the scripted service gives
    // up after 2, and the result is then false.
    ui->retryGiveUpAfter = 2;
    EXPECT_FALSE(SemInUseWF(QStringLiteral("x"), 1, [] { return false; }));
}

} // namespace
