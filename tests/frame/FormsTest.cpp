/*
 * Exercises the helpers that deal with windows and the desktop: cursor, elapsed time, colours,
 * button texts, locks, window placement, status bar, pickers, queued input and screen capture.
 * Fakes take the place of the main window and the lock manager; each goes in through a setter that
 * returns the previous one, which the test puts back. Much of this state belongs to the whole
 * process, so the tests undo what they set. Expected positions are worked out from the fake main
 * window's fixed sizes.
 */
#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "platform/Exceptions.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QDialog>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(Cursore, NestedCallsRestoreTheOuterCursorOnce)
{
    // The override cursor belongs to the whole application; one left by an earlier test would make
    // the null checks below meaningless.
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ImpostaCursore(Qt::WaitCursor);
    // The second request does not change the shape: the outer wait cursor stays, and a single
    // restore ends both.
    ImpostaCursore(Qt::BusyCursor);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    RipristinaCursore();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Someone else's cursor is not taken away by a second restore.
    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    // The cross cursor was set directly through Qt, so the helper has nothing of its own to undo.
    RipristinaCursore();
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    // Takes the cross cursor away, so that the next test starts without one.
    QGuiApplication::restoreOverrideCursor();
}

TEST(Cronometro, MinutesSecondsMilliseconds)
{
    EXPECT_EQ(FormatoTempoTrascorso(61500), "01:01.500");
    EXPECT_EQ(FormatoTempoTrascorso(3600000 + 120000), "02:00.000"); // hours are dropped
    EXPECT_EQ(FormatoTempoTrascorso(0), "00:00.000");
    EXPECT_EQ(FormatoTempoTrascorso(59999), "00:59.999");
    // How long the reading takes depends on the machine, so only the minutes are compared.
    AvviaCronometro();
    EXPECT_TRUE(TempoTrascorso().startsWith("00:"));
}

TEST(RecordDichiarante, RealCode)
{
    // The key may carry a suffix after an underscore. The cut is at the first one, so A_B_C gives
    // A and a key that begins with an underscore gives nothing.
    EXPECT_EQ(GetCodFiscReale("RSSMRA80A01H501U_2"), "RSSMRA80A01H501U");
    EXPECT_EQ(GetCodFiscReale("RSSMRA80A01H501U"), "RSSMRA80A01H501U");
    EXPECT_EQ(GetCodFiscReale("_X"), "");
    EXPECT_EQ(GetCodFiscReale("A_B_C"), "A");
}

TEST(Manuali, InstructionFileNames)
{
    ResetFrameGlobals();
    // The folder carries its own trailing slash, because the file name is simply appended to it.
    // Some numbers have no manual and give an empty name, while 5 gives the folder itself.
    PrgConf.Dirs.PdfManuali = "/opt/qrt/PdfManuali/";
    EXPECT_EQ(GetNomeFileIstruzioni(0), "");
    EXPECT_EQ(GetNomeFileIstruzioni(5), "/opt/qrt/PdfManuali/");
    EXPECT_EQ(GetNomeFileIstruzioni(7), "/opt/qrt/PdfManuali/qrt-2025-istr.pdf");
    EXPECT_EQ(GetNomeFileIstruzioni(35), "");
    EXPECT_EQ(GetNomeFileModello(0), "");
    // PrgConf outlives the test, so the folder set above is cleared again.
    ResetFrameGlobals();
}

TEST(Colori, NamesAndHexValues)
{
    // Colours are integers with blue in the high byte and red in the low one: red is 0x0000FF and
    // 0x00E0FFFF becomes red FF, green FF, blue E0. An empty or unknown name gives -1, which turns
    // into an invalid QColor, while malformed hexadecimal throws. Names ignore case.
    EXPECT_EQ(GetColoreDaStringa(""), -1);
    EXPECT_EQ(GetColoreDaStringa("clNonEsiste"), -1);
    EXPECT_EQ(GetColoreDaStringa("clRed"), 0x0000FF);
    EXPECT_EQ(GetColoreDaStringa("CLNAVY"), 0x800000);
    EXPECT_EQ(GetColoreDaStringa("$00E0FFFF"), 0x00E0FFFF);
    // System colours are marked by FF in the top byte and carry an index in the low one. They have
    // no fixed value: clWindow is looked up in the application's palette when converted.
    EXPECT_EQ(GetColoreDaStringa("clBtnFace"), int(0xFF00000F));
    EXPECT_THROW(GetColoreDaStringa("$ZZ"), Exception);
    EXPECT_EQ(ColoreQt(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(ColoreQt(0x00E0FFFF), QColor(0xFF, 0xFF, 0xE0));
    EXPECT_FALSE(ColoreQt(-1).isValid());
    EXPECT_EQ(ColoreQt(GetColoreDaStringa("clWindow")), QApplication::palette().color(QPalette::Base));
}

TEST(TestiPiattaforma, ReplacedEverywhere)
{
    // The replacement is keyed on the source text alone: the two lookups below use different
    // contexts, neither of which is named here. A text that was not registered comes back as it
    // is.
    SostituisciResourceString("&Yes", "&Si");
    SostituisciResourceString("Cancel", "Annulla");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Si");
    EXPECT_EQ(QCoreApplication::translate("QDialogButtonBox", "Cancel"), "Annulla");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&No"), "&No");
}

// Writes down each call as text and refuses locks by default. The refusal shows that the installed
// manager was asked, since without one the answer is a grant.
class FakeLocks : public TLockOperazioni {
public:
    QStringList chiamate;
    bool risposta = false;
    bool StartLock(const QString& nome, const QString& info, bool attendi) override
    {
        // The two texts fill the first two places and the flag the third, where true is written as
        // 1.
        chiamate << QStringLiteral("start %1 %2 %3").arg(nome, info).arg(attendi);
        return risposta;
    }
    bool EndLock(const QString& nome) override
    {
        chiamate << "end " + nome;
        return true;
    }
};

TEST(LockOperazioni, GrantedUntilTheLockManagerIsInstalled)
{
    EXPECT_TRUE(StartLockOperazione("Lock_Backup", "Backup in corso", false));
    EXPECT_TRUE(EndLockOperazione("Lock_Backup"));
    FakeLocks locks;
    TLockOperazioni* prima = SetLockOperazioni(&locks);
    EXPECT_FALSE(StartLockOperazione("Lock_Backup", "Backup in corso", true));
    EXPECT_TRUE(EndLockOperazione("Lock_Backup"));
    EXPECT_EQ(locks.chiamate, QStringList({"start Lock_Backup Backup in corso 1", "end Lock_Backup"}));
    // The fake lives on this test's stack, so it must be replaced before it is destroyed or later
    // lock calls would use a dead object.
    SetLockOperazioni(prima);
}

// A main window as the frame sees it: a real widget with a status bar of panels.
class FakeMainForm : public TMainFormFrame {
public:
    QWidget finestra;
    // Three empty panels, so the valid indexes are 0 to 2.
    QList<TPannelloStatusBar> pannelli{{}, {}, {}};
    bool statusVisibile = true;
    // Counts the redraw requests; zero shows that a call was ignored.
    int ridisegni = 0;
    QWidget* Finestra() override { return &finestra; }
    // This height and the status bar's 22 go into the sums of the placement tests; changing either
    // one moves the expected rectangles.
    int AltezzaRibbon() override { return 120; }
    bool StatusBarVisibile() override { return statusVisibile; }
    int AltezzaStatusBar() override { return 22; }
    int NumeroPannelli() override { return int(pannelli.size()); }
    // Returns a copy, so a change reaches the list only through ImpostaPannello.
    TPannelloStatusBar Pannello(int i) override { return pannelli[i]; }
    void ImpostaPannello(int i, const TPannelloStatusBar& p) override { pannelli[i] = p; }
    QFont FontStatusBar() override { return finestra.font(); }
    void RidisegnaStatusBar() override { ++ridisegni; }
    QString TestoHeader() override { return "Dichiarante: ROSSI MARIO"; }
};

// Installs a fresh fake main window for each test and puts the previous one back in TearDown,
// which runs before the members are destroyed, so the frame is not left pointing at a dead window.
class FormsConMain : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lookup by name finds the main window through this object name.
        main.finestra.setObjectName("MainForm");
        // inside the offscreen platform's 800x600 screen
        main.finestra.setGeometry(0, 0, 760, 560);
        prima = SetMainFormFrame(&main);
    }
    void TearDown() override { SetMainFormFrame(prima); }
    FakeMainForm main;
    TMainFormFrame* prima = nullptr;
};

TEST_F(FormsConMain, StatusBarPanels)
{
    SetTextStatusBar(3, "oltre"); // index equal to the number of panels: nothing
    EXPECT_EQ(main.ridisegni, 0);

    // With a width of 0 the panel is measured: the text's advance in the status bar's font plus 23
    // pixels. A width above 0, as in the next call, is taken as it is, and the image index is -1
    // when none is given.
    SetTextStatusBar(1, "Utente: mario", 0, 4);
    const QFontMetrics fm(main.finestra.font());
    EXPECT_EQ(main.pannelli[1].Testo, "Utente: mario");
    EXPECT_EQ(main.pannelli[1].Larghezza, fm.horizontalAdvance("Utente: mario") + 18 + 5);
    EXPECT_EQ(main.pannelli[1].IndiceImmagine, 4);
    EXPECT_TRUE(main.pannelli[1].Visibile);

    SetTextStatusBar(2, "Anno 2025", 150);
    EXPECT_EQ(main.pannelli[2].Larghezza, 150);
    EXPECT_EQ(main.pannelli[2].IndiceImmagine, -1);

    // Empty text hides the panel and takes its width away, instead of leaving a blank one.
    SetTextStatusBar(1, "");
    EXPECT_TRUE(main.pannelli[1].Testo.isEmpty());
    EXPECT_EQ(main.pannelli[1].Larghezza, 0);
    EXPECT_FALSE(main.pannelli[1].Visibile);
}

TEST_F(FormsConMain, FormsFoundAndPlaced)
{
    QWidget elenco;
    elenco.setObjectName("ElencoForm");
    // A window without a name, present so that the lookups have to pass over it.
    QWidget senzaNome;
    EXPECT_EQ(GetFormByName("elencoform"), &elenco);
    EXPECT_EQ(GetFormByName("MAINFORM"), &main.finestra);
    EXPECT_EQ(GetFormByName("NessunaForm"), nullptr);
    EXPECT_TRUE(EsisteForm(&elenco));
    EXPECT_FALSE(EsisteForm(nullptr));
    // A child widget exists but is not a window of its own, so it does not count as a form.
    QWidget* figlio = new QWidget(&elenco);
    EXPECT_FALSE(EsisteForm(figlio));
    {
        QWidget temporanea;
        EXPECT_TRUE(EsisteForm(&temporanea));
        // Nothing leaks when the child's address is overwritten: elenco owns the child and deletes
        // it.
        figlio = &temporanea;
    }
    EXPECT_FALSE(EsisteForm(figlio)); // the pointer is only compared

    PosizionaForm(&elenco, true, true);
    const QPoint o = main.finestra.mapToGlobal(QPoint(0, 0));
    // The top is 120 for the ribbon plus 5. The height is 560 less ribbon, status bar and 30,
    // which makes 388; with the status bar hidden it is 410.
    EXPECT_EQ(elenco.geometry(), QRect(o.x() + 30, o.y() + 125, 700, 560 - 120 - 22 - 30));
    main.statusVisibile = false;
    PosizionaForm(&elenco, true, false);
    EXPECT_EQ(elenco.geometry().height(), 560 - 120 - 30);

    // A child of the main window.
    QWidget interna(&main.finestra);
    // A child is placed in the main window's own coordinates and its top is 5, not 125, yet the
    // ribbon is still taken off the height.
    PosizionaForm(&interna, true, true);
    EXPECT_EQ(interna.geometry(), QRect(30, 5, 700, 560 - 120 - 22 - 30));
}

TEST_F(FormsConMain, WindowsShowTheirContentCentredAndInsideTheScreen)
{
    const QRect schermo = QGuiApplication::primaryScreen()->availableGeometry();
    // A list that has never been sized opens at its content's size, centred on the
    // main window (not at 640x480 in the corner).
    QDialog lista;
    auto* l = new QVBoxLayout(&lista);
    auto* contenuto = new QWidget;
    contenuto->setMinimumSize(500, 300);
    l->addWidget(contenuto);
    PosizionaForm(&lista, false, false);
    EXPECT_GE(lista.width(), 500);
    EXPECT_GE(lista.height(), 300);
    // Centres of whole-pixel rectangles are rounded, so one pixel of difference is accepted.
    EXPECT_LE(qAbs(lista.geometry().center().x() - main.finestra.geometry().center().x()), 1);
    EXPECT_LE(qAbs(lista.geometry().center().y() - main.finestra.geometry().center().y()), 1);

    // Content taller than the room below the ribbon: the window grows and moves up,
    // never past the screen.
    QDialog maschera;
    maschera.resize(700, 700);
    PosizionaForm(&maschera, true, false);
    EXPECT_TRUE(schermo.contains(maschera.geometry())) << maschera.geometry().height();
    // 700 is more than the 600 of the test screen, so the height is cut to the screen; on a taller
    // screen the 700 would stay.
    EXPECT_EQ(maschera.height(), qMin(700, schermo.height()));

    // The size the operator gives a window is kept, under its name, for the next time.
    QTemporaryDir configs;
    // Points the configuration folder at a scratch one for this part; the old value goes back
    // further down, because PrgConf outlives the test.
    const QString cartellaPrima = PrgConf.Dirs.Configs.Configs;
    PrgConf.Dirs.Configs.Configs = configs.path() + QLatin1Char('/');
    {
        QDialog elenco;
        elenco.setObjectName(QStringLiteral("ElencoProva"));
        PosizionaForm(&elenco, false, false);
        elenco.show();
        elenco.resize(610, 410);
        elenco.hide();
    }
    // A different object with the same name. The first dialog is already destroyed, so the size
    // can come only from what was kept under that name.
    QDialog ancora;
    ancora.setObjectName(QStringLiteral("ElencoProva"));
    PosizionaForm(&ancora, false, false);
    EXPECT_EQ(ancora.size(), QSize(610, 410));
    PrgConf.Dirs.Configs.Configs = cartellaPrima;

    struct Caso {
        QRect finestra;
        QRect atteso;
    };
    const QRect area(0, 0, 1280, 720);
    // The margin of 10 by 30 comes off the area, which leaves 1270 by 690. The second window is
    // cut to that and moved to the origin. The third keeps its size and moves back until it fits:
    // 1270 - 400 = 870 and 690 - 300 = 390.
    const Caso casi[] = {
        {{100, 100, 400, 300}, {100, 100, 400, 300}},   // inside: untouched
        {{-200, 50, 1676, 700}, {0, 0, 1270, 690}},     // wider than the screen and off it
        {{1200, 650, 400, 300}, {870, 390, 400, 300}},  // past the bottom right corner
        {{-50, -30, 400, 300}, {0, 0, 400, 300}},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(DentroLoSchermo(c.finestra, area, QSize(10, 30)), c.atteso) << c.finestra.x();
}

TEST(FormsSenzaMain, NothingWithoutAMainWindow)
{
    // With no main window installed, placing a form and writing to the status bar do nothing, and
    // neither may fail.
    TMainFormFrame* prima = SetMainFormFrame(nullptr);
    QWidget w;
    w.setGeometry(10, 10, 100, 100);
    PosizionaForm(&w, true, true);
    EXPECT_EQ(w.geometry(), QRect(10, 10, 100, 100));
    SetTextStatusBar(0, "x");
    SetMainFormFrame(prima);
}

// The scripted UI answers the file dialogs from fileAnswers, one answer for each dialog; a dialog
// that finds none left counts as cancelled.
class Selezioni : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    testsupport::ScriptedUi ui;
    QTemporaryDir dir;
};

TEST_F(Selezioni, FolderPicker)
{
    ui->fileAnswers.push_back(dir.path());
    // The chosen folder comes back with a trailing slash added, ready for a file name.
    EXPECT_EQ(GetSelDirectory(dir.path(), "Cartella backup"), dir.path() + "/");
    EXPECT_EQ(ui->last("file")->title, "Cartella backup");
    // Confirmed on a folder that no longer exists.
    ui->fileAnswers.push_back(dir.filePath("sparita"));
    EXPECT_EQ(GetSelDirectory(dir.path(), "Cartella"), "");
    // Cancelled.
    EXPECT_EQ(GetSelDirectory(dir.path(), "Cartella"), "");
}

TEST_F(Selezioni, FilePickers)
{
    // The file has to exist, if only empty, because a chosen name that is not on disk is answered
    // with empty text.
    QFile f(dir.filePath("dati.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ui->fileAnswers.push_back(f.fileName());
    EXPECT_EQ(GetSelFile("File"), f.fileName());
    ui->fileAnswers.push_back(dir.filePath("manca.txt"));
    EXPECT_EQ(GetSelFileFilter("File di testo (*.txt)|*.txt|Tutti|*.*", "Apri", dir.path()), "");
    // The input alternates label and mask. Qt wants the mask in parentheses after the label,
    // blanks between masks and two semicolons between entries. The first label already shows its
    // mask, so it is not added twice.
    EXPECT_EQ(FiltroQt("File di testo (*.txt)|*.txt|Tutti|*.*;*"), "File di testo (*.txt);;Tutti (*.* *)");
}

} // namespace

namespace {

// Counts the key presses and clicks that are really delivered, which tells a dropped event from a
// handled one.
class ContaTasti : public QWidget {
public:
    int tasti = 0;
    int clic = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++tasti; }
    void mousePressEvent(QMouseEvent*) override { ++clic; }
};

TEST(Code, PendingInputIsDropped)
{
    ContaTasti w;
    w.show();
    // Posted, not sent, so the event waits in the queue; Qt takes ownership of it and deletes it.
    const auto tasto = [&] { QCoreApplication::postEvent(&w, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a")); };
    const auto clic = [&] {
        QCoreApplication::postEvent(&w, new QMouseEvent(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1),
                                                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    };
    tasto();
    clic();
    // Emptying the keyboard queue discards the key but still delivers the click. The mouse version
    // below does the opposite, and since the counters add up the click count stays at 1.
    SvuotaCodaTastiera();
    EXPECT_EQ(w.tasti, 0);
    EXPECT_EQ(w.clic, 1);
    tasto();
    clic();
    SvuotaCodaMouse();
    EXPECT_EQ(w.tasti, 1);
    EXPECT_EQ(w.clic, 1);
}

TEST(Schermo, CaptureHasTheScreensSize)
{
    // A null image must be accepted without a crash; there is no result to check.
    CatturaSchermo(nullptr);
    QImage img;
    CatturaSchermo(&img);
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    EXPECT_EQ(img.size(), QGuiApplication::primaryScreen()->size());
    EXPECT_EQ(img.format(), QImage::Format_RGB888);
}

} // namespace
