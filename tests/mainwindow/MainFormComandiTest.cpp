// The main window's own commands, driven as the operator and the other layers drive
// them, offscreen: ribbon clicks, command ids, window messages, hidden keys, the
// installed programs, the screenshot key, its size and place, the notes window.

#include "frame/LibApplication.h"
#include "frame/LibComandiFrame.h"
#include "frame/LibConfig.h"
#include "frame/LibGlobals.h"
#include "frame/LibHandleEvent.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"
#include "frame/LibRibbon.h"
#include "mainwindow/LibMainForm.h"
#include "mainwindow/LibMenuComune.h"
#include "support/FotoFinestra.h"
#include "support/TestSupport.h"
#include "platform/UiService.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QTimer>
#include <QTreeView>
#include <QImage>
#include <QRegularExpression>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QFile>
#include <QLibraryInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Drives the main window on a freshly reset configuration, with its paths set inside a temporary
// folder. SetUp resets the process-wide globals and hooks, sets the paths, creates the window and
// only then attaches a recorder to its event channel. A test acts on the window through a click, a
// key, a command id or a message, then reads what reached the recorder, what was handed to the
// shell-open hook and what the scripted UI showed. Tests replace single handlers or hooks for
// their own needs. TearDown frees the window before the hooks and globals it was built on are
// reset.
class MainFormComandi : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Stands in for the operator: messages pile up in shown, and a dialog is answered by a
    // function queued beforehand in dialogScripts. With no script queued, a dialog comes back as
    // cancelled, which the notes test relies on.
    testsupport::ScriptedUi ui;
    // Message, w and l of the events that reached the recorder, in order of arrival. Tests clear
    // it between steps when they need to count from zero.
    std::vector<std::tuple<unsigned, int, int>> eventi;
    // Paths and addresses handed to the shell-open hook. Nothing is launched, so this list is the
    // only trace of an opening.
    QStringList aperti;

    void SetUp() override
    {
        ResetFrameGlobals();
        ResetFrameHooks();
        InterfacciaAttiva = true;
        // The installed-programs tests use this code in their menu file: the entry QRT is the
        // running program because it matches this value.
        PrgConf.AppInfo.Sigla = QStringLiteral("QRT");
        // The folder settings end with a slash because file names are appended to them directly,
        // as the screenshot test does with the documents folder.
        PrgConf.Dirs.Configs.Configs = dir.path() + QStringLiteral("/Configs/");
        PrgConf.Dirs.Temp = dir.path() + QStringLiteral("/Temp/");
        PrgConf.Dirs.Documenti = dir.path() + QStringLiteral("/Documenti/");
        PrgConf.FileSemaforo.NomeFile = dir.path() + QStringLiteral("/semaforo");
        QDir().mkpath(PrgConf.Dirs.Configs.Configs);
        QDir().mkpath(PrgConf.Dirs.Temp);
        QDir().mkpath(PrgConf.Dirs.Documenti);
        // Answers true, so the caller goes on as if the document or page had opened.
        FrameHooks().RunShellOpen = [this](const QString& p) {
            aperti << p;
            return true;
        };
        CreateMainForm();
        // Attached after creation, so events raised while the window is being built are not
        // recorded. A test that frees the window and creates another one loses this recorder with
        // the old window.
        MainForm->HandleEvent = [this](unsigned m, int w, int l, THandleEventParams&) {
            eventi.emplace_back(m, w, l);
            // An arbitrary answer, different from the -1 given after an exception, so a test can
            // tell that the handler's own result came back.
            return 7;
        };
    }
    void TearDown() override
    {
        // The window goes first, while the recorder's target, the hooks and the paths are all
        // still there for whatever it does on its way out.
        FreeMainForm();
        ResetFrameHooks();
        ResetFrameGlobals();
    }
    TBarItem* item(int id) { return GetBarItemByTag(MainForm->BarManagerMainForm, id); }
    // Picks the w values of one message, in order, and ignores the other messages. With
    // (MSG_ON_MENU, 9300, 4) recorded, comandi(MSG_ON_MENU) gives {9300}. For menu events w is the
    // command id.
    std::vector<int> comandi(unsigned msg) const
    {
        std::vector<int> r;
        for (const auto& [m, w, l] : eventi)
            if (m == msg)
                r.push_back(w);
        return r;
    }
};

// Covers both ends of the channel: the arguments arrive unchanged and the answer returns, then a
// throwing handler is contained, reported to the operator and turned into -1.
TEST_F(MainFormComandi, EveryEventPassesTheChannelAndAnExceptionAnswersMinusOne)
{
    THandleEventParams p;
    // The last argument is l, placed after the parameter block: the recorder sees it as the third
    // element of its tuple.
    EXPECT_EQ(MainForm->DoHandleEvent(MSG_ON_MENU, 9300, p, 4), 7);
    ASSERT_EQ(eventi.size(), 1u);
    EXPECT_EQ(eventi[0], std::make_tuple(MSG_ON_MENU, 9300, 4));

    // Replaces the recorder for the rest of the test. The exception must not leave DoHandleEvent,
    // or the test itself would end here.
    MainForm->HandleEvent = [](unsigned, int, int, THandleEventParams&) -> int { throw std::runtime_error("guasto"); };
    EXPECT_EQ(MainForm->DoHandleEvent(MSG_ON_MENU, 9300, p, 4), -1);
    ASSERT_FALSE(ui->shown.empty());
    const QString report = ui->shown.back().text;
    EXPECT_TRUE(report.contains(QLatin1String("DoHandleEvent (TMainForm)"))) << report.toStdString();
    // The report names the message by its number: MSG_ON_MENU appears as 80. The two arguments
    // follow with the values passed in above.
    for (const char* riga : {"Msg: 80", "WParam: 9300", "LParam: 4"})
        EXPECT_TRUE(report.contains(QLatin1String(riga))) << riga;
}

TEST_F(MainFormComandi, RibbonClickSendsTheItemsCommandAndNothingForIdZero)
{
    const TBarRef tab = AddRibbonTab(QStringLiteral("Archivi"), true);
    const TBarRef bar = AddRibbonGroup(tab, QStringLiteral("Prova"), true);
    auto* senza = AddBarButton(bar, QStringLiteral("Senza comando"), 0, -1, true, false, false).as<TBarItem>();
    auto* con = AddBarButton(bar, QStringLiteral("Con comando"), 9300, -1, true, false, false).as<TBarItem>();
    // The window is not shown in this test, so the section panel stays hidden. With a tab other
    // than "Compilazione" active, neither condition for validating the declarant holds.
    MainForm->RibbonMainForm->setActiveTab(tab.as<TRibbonTab>());
    int convalide = 0;
    // Refuses and counts. If validation ran for the other tab, the command would be held back and
    // the counter would betray the call.
    MainForm->ConvalidaComando = [&](bool, bool) {
        ++convalide;
        return false;
    };
    senza->trigger();
    EXPECT_TRUE(eventi.empty());
    con->trigger();
    EXPECT_EQ(comandi(MSG_ON_MENU), std::vector<int>{9300}) << "another tab, panel hidden: no validation";
    EXPECT_EQ(convalide, 0);

    // On "Compilazione" the declarant must pass first.
    eventi.clear();
    // Only the active tab changes; the button and its id stay the same. The refusal now stops
    // command 9300, and one call is counted.
    MainForm->RibbonMainForm->setActiveTab(GetRibbonTab(QStringLiteral("Compilazione")));
    con->trigger();
    EXPECT_TRUE(eventi.empty());
    EXPECT_EQ(convalide, 1);
    MainForm->ConvalidaComando = [](bool, bool) { return true; };
    con->trigger();
    EXPECT_EQ(comandi(MSG_ON_MENU), std::vector<int>{9300});
}

TEST_F(MainFormComandi, StateCommandsForwardOnlyWhenTheyHaveSomethingToSay)
{
    for (const int id : {MENU_AGGIORNA_STATI, MENU_RIMUOVI_DA_RIVEDERE}) {
        SCOPED_TRACE(id);
        eventi.clear();
        // No current declarant in either half of the test, so the difference between the two
        // outcomes comes from the validation alone.
        PrgConf.CurrDich.CodFiscEsteso.clear();
        // validation failed: focus back to the box, and the product still hears of it
        MainForm->ConvalidaComando = [](bool silenzioso, bool) { return !silenzioso; };
        // The validator above refuses only when asked silently and the next one accepts both ways.
        // That the command goes through here and not there shows that the silent answer decides.
        MainForm->EseguiComando(id);
        EXPECT_EQ(comandi(MSG_ON_MENU), std::vector<int>{id});
        // validation passed but nobody is current: nothing to tell
        eventi.clear();
        MainForm->ConvalidaComando = [](bool, bool) { return true; };
        MainForm->EseguiComando(id);
        EXPECT_TRUE(eventi.empty());
    }
    // the expand button flips between its two faces
    ASSERT_EQ(MainForm->ButtonEspandiLista->text(), QStringLiteral("Comprimi lista"));
    // The label names the next action, so it changes at each click, while the command id stays the
    // same for both faces. Two clicks therefore leave two equal events and the starting label.
    MainForm->ButtonEspandiLista->trigger();
    EXPECT_EQ(MainForm->ButtonEspandiLista->text(), QStringLiteral("Espandi lista"));
    MainForm->ButtonEspandiLista->trigger();
    EXPECT_EQ(MainForm->ButtonEspandiLista->text(), QStringLiteral("Comprimi lista"));
    EXPECT_EQ(comandi(MSG_ON_MENU), (std::vector<int>{MENU_ESPANDI_LISTA, MENU_ESPANDI_LISTA}))
        << "the button's own click only, not the ribbon's too";
}

TEST_F(MainFormComandi, VerifiedDeclarationLocksTheRegistryButtons)
{
    const std::vector<int> ids{MENU_AU_DICHIARANTE, MENU_AU_ALTRI_DATI_DICHIARANTE, MENU_AU_GRUPPO,
                               MENU_AU_ALTRI_DATI_GRUPPO};
    MainForm->MessaggioFinestra(WM_USER_BASE + 103, 3, 4); // registry changed: passed on as 95
    THandleEventParams p;
    // The w value carries the state: 1 locks the four registry buttons, 0 frees them. The window
    // acts on the event itself and still passes it on, as the last check shows.
    MainForm->DoHandleEvent(MSG_DICHIARAZIONE_VERIFICATA, 1, p, 0);
    for (int id : ids)
        EXPECT_FALSE(item(id)->isEnabled()) << id;
    MainForm->DoHandleEvent(MSG_DICHIARAZIONE_VERIFICATA, 0, p, 0);
    for (int id : ids)
        EXPECT_TRUE(item(id)->isEnabled()) << id;
    // The w value 3 of the window message arrives as the w of the product's event. Locking and
    // unlocking afterwards adds no further registry event.
    EXPECT_EQ(comandi(MSG_MODIFICA_AU), std::vector<int>{3});
    EXPECT_EQ(comandi(MSG_DICHIARAZIONE_VERIFICATA), (std::vector<int>{1, 0}));
}

TEST_F(MainFormComandi, SectionStatesReachTheProductOnlyWithThePanelShownAndADeclarant)
{
    // The declarant is set first so that the hidden panel is the only reason left for the first
    // message to go nowhere. Each later step changes one condition.
    PrgConf.CurrDich.CodFiscEsteso = QStringLiteral("RSSMRA80A01H501U");
    InviaMessaggioMainForm(WM_STATO_QUADRI, MENU_STATO_QUADRI, 0);
    EXPECT_TRUE(eventi.empty()) << "panel hidden";
    MainForm->show();
    MainForm->ApriStatoQuadri();
    ASSERT_TRUE(MainForm->PanelSQVisibile());
    InviaMessaggioMainForm(WM_STATO_QUADRI, MENU_STATO_QUADRI, 0);
    EXPECT_EQ(comandi(MSG_STATO_QUADRI), std::vector<int>{MENU_STATO_QUADRI});
    PrgConf.CurrDich.CodFiscEsteso.clear();
    InviaMessaggioMainForm(WM_STATO_QUADRI, MENU_STATO_QUADRI, 0);
    // The events are not cleared after the accepted message, so a count still at 1 means that the
    // last message was dropped.
    EXPECT_EQ(comandi(MSG_STATO_QUADRI).size(), 1u) << "no declarant";
}

// Ctrl+Shift+F11 in the declarant box asks for a number and sends it as the w of
// MSG_COMANDO_NASCOSTO. Cancelling, text that is no number and zero all end without an event.
TEST_F(MainFormComandi, HiddenCommandSendsOnlyANumberOtherThanZero)
{
    MainForm->show();
    struct Caso {
        std::optional<QString> risposta; // nullopt: cancelled
        std::vector<int> inviati;
    };
    // "42" arrives as the number 42. "abc" gives no usable number and ends like "0", so nothing is
    // sent for either.
    const Caso casi[] = {{QStringLiteral("42"), {42}}, {QStringLiteral("abc"), {}}, {QStringLiteral("0"), {}},
                         {std::nullopt, {}}};
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.risposta.value_or(QStringLiteral("<annullato>")).toStdString());
        eventi.clear();
        QString domanda;
        // Queued before the key press, because the dialog opens and closes inside keyClick. The
        // captured references to the case and to the prompt text are still alive at that point.
        ui->dialogScripts.push_back([&](QDialog& d) {
            domanda = d.findChild<QLabel*>(QStringLiteral("Prompt"))->text();
            if (!c.risposta)
                return int(QDialog::Rejected);
            d.findChild<QLineEdit*>(QStringLiteral("Edit"))->setText(*c.risposta);
            return int(QDialog::Accepted);
        });
        QTest::keyClick(MainForm->EditDichiarante, Qt::Key_F11, Qt::ControlModifier | Qt::ShiftModifier);
        // Shows that the dialog did open, also in the three cases that send nothing; without this
        // a dead shortcut would pass them.
        EXPECT_EQ(domanda, QStringLiteral("Inserire codice comando"));
        EXPECT_EQ(comandi(MSG_COMANDO_NASCOSTO), c.inviati);
    }
}

TEST_F(MainFormComandi, InstalledProgramsFromTheSuitesMenuFile)
{
    const QString app = dir.path() + QStringLiteral("/app/");
    QDir().mkpath(app);
    // An empty file is enough to count as an installed program. No file is created for "mancante",
    // which gives the disabled entry further down.
    QFile exe(app + QStringLiteral("altro"));
    ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    exe.close();
    exe.setPermissions(exe.permissions() | QFileDevice::ExeOwner);
    PrgConf.Dirs.App = app;
    PrgConf.Apps.FileNameMenu = dir.path() + QStringLiteral("/menu.ini");
    QFile menu(PrgConf.Apps.FileNameMenu);
    ASSERT_TRUE(menu.open(QIODevice::WriteOnly));
    // A section with a star lists codes under the keys 1, 2, 3 and so on, and each code names a
    // section with description and program file. Here 2=ALT leads to [ALT] and so to the file
    // "altro". The empty key 4 ends the list, so XXX is not read, and [Altro] has no star, so ZZZ
    // makes no group.
    menu.write("[1*Dichiarativi]\n1=QRT\n2=ALT\n3=MNC\n4=\n5=XXX\n"
               "[QRT]\nDescr=Modello 770\nExeName=dazaderuvuved770\n"
               "[ALT]\nDescr=Altro programma\nExeName=altro\n"
               "[MNC]\nDescr=Mancante\nExeName=mancante\n[Altro]\n1=ZZZ\n");
    menu.close();

    const QList<TGruppoProgrammi> gruppi = LeggiMenuProgrammi(PrgConf.Apps.FileNameMenu, app);
    ASSERT_EQ(gruppi.size(), 1) << "only the sections with a star";
    EXPECT_EQ(gruppi[0].Caption, QStringLiteral("Dichiarativi"));
    ASSERT_EQ(gruppi[0].Programmi.size(), 3) << "read up to the first empty key";
    EXPECT_EQ(gruppi[0].Programmi[1].Eseguibile, app + QStringLiteral("altro"));

    MainForm->AggiornaProceduteInstallate();
    MainForm->AggiornaProceduteInstallate(); // each drop-down rebuilds, never adds
    QList<TBarItem*> voci;
    for (const TBarItemLink* l : MainForm->GalleryProgrammiInstallati->links())
        voci << l->item();
    // One heading for the group plus its three programs. A second rebuild that added to the first
    // would give eight.
    ASSERT_EQ(voci.size(), 4);
    EXPECT_EQ(voci[0]->text(), QStringLiteral("Dichiarativi"));
    EXPECT_TRUE(voci[1]->isChecked()) << "the running program";
    EXPECT_TRUE(voci[1]->isEnabled()) << "installed where it runs, though not in the list's folder";
    EXPECT_TRUE(voci[2]->isEnabled());
    EXPECT_FALSE(voci[3]->isEnabled()) << "no program file";

    // the running program's own item does nothing; a missing program says so
    voci[1]->trigger();
    EXPECT_TRUE(ui->shown.empty());
    EXPECT_TRUE(voci[1]->isChecked());
    // Called directly because the entry is disabled, and triggering a disabled action does
    // nothing. This reaches the message about the missing file.
    MainForm->RunProceduraInstallata(voci[3]);
    ASSERT_EQ(ui->shown.size(), 1u);
    EXPECT_TRUE(ui->shown[0].text.startsWith(QLatin1String("Applicazione non trovata")));
    EXPECT_TRUE(ui->shown[0].text.contains(app + QStringLiteral("mancante")));
    // Starting programs is the window's own business: neither the running program's entry nor the
    // missing one sends a command to the product.
    EXPECT_TRUE(eventi.empty());
}

// A program of the suite that runs already is not started again; where its window cannot
// be brought to the front (no X11 session here) the operator is told and the log says why.
TEST_F(MainFormComandi, AnInstalledProgramThatRunsIsNotStartedAgainAndTheOperatorIsTold)
{
    QProcess altro;
    altro.start(QStringLiteral(DZ_FINESTRA_HELPER), {QStringLiteral("Paghe e stipendi 2025")});
    // The helper prints its window id once it is up, so a readable line means the process really
    // runs before the entry is triggered. The text after the check is printed only on failure.
    ASSERT_TRUE(QTest::qWaitFor([&] { return altro.canReadLine(); }, 60000))
        << "the other program printing its window id: " << altro.readAllStandardError().toStdString();
    const QFileInfo exe(QStringLiteral(DZ_FINESTRA_HELPER));
    // Folder and file name are taken from the helper's own path, so the menu entry resolves to the
    // very executable that is already running.
    PrgConf.Dirs.App = exe.absolutePath();
    PrgConf.Apps.FileNameMenu = dir.path() + QStringLiteral("/menu.ini");
    QFile menu(PrgConf.Apps.FileNameMenu);
    ASSERT_TRUE(menu.open(QIODevice::WriteOnly));
    menu.write("[1*Programmi]\n1=PGH\n[PGH]\nDescr=Paghe e stipendi\nExeName=" + exe.fileName().toUtf8() + "\n");
    menu.close();
    MainForm->AggiornaProceduteInstallate();
    TBarItem* paghe = nullptr;
    // Finds the entry by its code and not by its position, since the links also hold the group's
    // heading.
    for (const TBarItemLink* l : MainForm->GalleryProgrammiInstallati->links())
        if (l->item() && l->item()->property("Codice").toString() == QLatin1String("PGH"))
            paghe = l->item();
    ASSERT_NE(paghe, nullptr);
    ASSERT_TRUE(paghe->isEnabled());

    paghe->trigger();
    // Closing its input lets the helper end by itself; waiting for that keeps the process from
    // outliving the test.
    altro.closeWriteChannel();
    EXPECT_TRUE(altro.waitForFinished(60000));
    ASSERT_EQ(ui->shown.size(), 1u);
    EXPECT_EQ(ui->shown[0].text, QStringLiteral("Il programma \"Paghe e stipendi\" è già in esecuzione, ma non è "
                                                 "stato possibile portarne la finestra in primo piano."));
    QFile log(GetNomeFileLog());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << GetNomeFileLog().toStdString();
    // The log is read as Latin-1, one byte for each character, so the accented words in the
    // expected lines match only if it was written that way.
    const QString righe = QString::fromLatin1(log.readAll());
    EXPECT_TRUE(righe.contains(QStringLiteral("RunProceduraInstallata: la finestra di \"Paghe e stipendi\" (")
                               + exe.absoluteFilePath() + QStringLiteral(") non è stata portata in primo piano")))
        << righe.toStdString();
    EXPECT_TRUE(righe.contains(QStringLiteral("Sessione grafica non X11 (offscreen)"))) << righe.toStdString();
    EXPECT_TRUE(eventi.empty());
}

TEST_F(MainFormComandi, ScreenshotKeyWritesAPdfOnlyWhenTheSettingAllowsIt)
{
    QStringList convertiti;
    // Replaces the picture-to-PDF conversion: notes the picture's path and writes a minimal file,
    // so the steps after the conversion find a PDF to open.
    SetImmagineInPdf([&](const QString& immagine, const QString& pdf) {
        convertiti << immagine;
        QFile f(pdf);
        return f.open(QIODevice::WriteOnly) && f.write("%PDF-1.4\n") > 0;
    });
    MainForm->show();
    PrgConf.Impostazioni.Utente.PrintScreen = false;
    MainForm->PrintScreen();
    // With the setting off not even the intermediate picture is written, so the temporary folder
    // must be empty and not just free of PDFs.
    EXPECT_TRUE(QDir(PrgConf.Dirs.Temp).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(aperti.isEmpty());

    PrgConf.Impostazioni.Utente.PrintScreen = true;
    MainForm->PrintScreen();
    // The converter is shared by the process and refers to a local list, so it is removed before a
    // failing check could leave the test early.
    SetImmagineInPdf(nullptr);
    ASSERT_EQ(convertiti.size(), 1);
    // The picture goes to the temporary folder under a name of fourteen digits, and the PDF takes
    // the same base name in the documents folder: 12345678901234.bmp becomes 12345678901234.pdf
    // there.
    const QFileInfo bmp(convertiti[0]);
    EXPECT_EQ(bmp.path() + QLatin1Char('/'), PrgConf.Dirs.Temp);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{14}\\.bmp$")).match(bmp.fileName()).hasMatch())
        << bmp.fileName().toStdString();
    // The picture is still on disk after the conversion and can be read as an image.
    EXPECT_FALSE(QImage(bmp.filePath()).isNull());
    // the PDF is kept with the documents
    EXPECT_EQ(aperti, QStringList{PrgConf.Dirs.Documenti + bmp.completeBaseName() + QStringLiteral(".pdf")});
}

TEST_F(MainFormComandi, SizeFitsTheScreenAndIsRememberedForTheNextWindow)
{
    const QRect area = MainForm->screen()->availableGeometry();
    // Checked before the window is shown, so it covers the geometry chosen at creation, when no
    // earlier size has been stored.
    EXPECT_TRUE(area.contains(MainForm->geometry())) << "first start inside the screen";
    MainForm->show();
    MainForm->resize(720, 510);
    MainForm->move(area.topLeft() + QPoint(13, 17));
    MainForm->close();
    // The first window is gone before the second is created, so the size must have travelled
    // through what was saved. Only the size is compared, not the place.
    FreeMainForm();
    CreateMainForm();
    EXPECT_EQ(MainForm->size(), QSize(720, 510));
}

TEST_F(MainFormComandi, NotesWindowEditsTheText)
{
    // Runs inside ApriAppunti while the window is open. It checks the text passed in, changes it
    // and accepts, and the new text must come back through r.
    ui->dialogScripts.push_back([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Appunti"));
        auto* memo = d.findChild<QPlainTextEdit*>(QStringLiteral("MemoDich"));
        EXPECT_EQ(memo->toPlainText(), QStringLiteral("prima"));
        testsupport::SalvaFotoFinestra(d, QStringLiteral("appunti.png"));
        memo->setPlainText(QStringLiteral("dopo"));
        return int(QDialog::Accepted);
    });
    QString r;
    EXPECT_TRUE(ApriAppunti(QStringLiteral("prima"), r));
    EXPECT_EQ(r, QStringLiteral("dopo"));
    // Emptied so that the next check can tell an untouched result from one that still holds
    // "dopo". The only script is used up, so the second window is cancelled.
    r.clear();
    EXPECT_FALSE(ApriAppunti(QStringLiteral("prima"), r)) << "cancelled";
    EXPECT_TRUE(r.isEmpty());
}

TEST_F(MainFormComandi, ItalianQtTextsAndThemeIconsWhenInstalled)
{
    EXPECT_FALSE(CaricaTraduzioniQt(dir.path())) << "nothing to load in an empty folder";
    const QString qm = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_it.qm");
    // Translations depend on the Qt installation, so this part runs only where the Italian file
    // exists.
    if (QFile::exists(qm)) {
        EXPECT_TRUE(CaricaTraduzioniQt());
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annulla"));
    }

    // hicolor is the common fallback theme and cannot be counted on to hold the icons wanted here.
    // The skip marks the whole test as skipped, although the translation checks above have already
    // run.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        GTEST_SKIP() << "no icon theme installed";
    EXPECT_FALSE(MainForm->ButtonStatoCompilazione->icon().isNull());
    EXPECT_FALSE(IconaComando(MENU_CARTELLA_DOCUMENTI, QString()).isNull());
}

// Qt's file picker speaks the program's language: folder types and dates in Italian
// whatever the process's locale.
TEST_F(MainFormComandi, FilePickerShowsItalianTypesAndDates)
{
    TraduciRisorse();
    // Keeps the default locale as it was; it is shared by the whole process and is put back after
    // the dialog closes.
    const QLocale prima;
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sotto")));
    // The scripted service would answer in place of a real dialog, so Qt's own takes over for this
    // call. The scripted one is kept here and handed back afterwards, since ui is tied to it.
    std::unique_ptr<UiService> scriptata = SetUiService(CreateQtUiService());
    QString tipo, data;
    // chooseFile blocks until the dialog closes. The zero timer is set beforehand and fires in the
    // dialog's own event loop, where it can read the list and then end the dialog.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        auto* vista = dlg->findChild<QTreeView*>(QStringLiteral("treeView"));
        if (vista) {
            // Qt's file model reads folders in the background, so the list may still be empty when
            // the dialog appears. The wait keeps events running until the first row arrives.
            if (!QTest::qWaitFor([&] { return vista->model()->rowCount(vista->rootIndex()) > 0; }, 30000))
                ADD_FAILURE() << "the folder's list never filled";
            for (int r = 0; r < vista->model()->rowCount(vista->rootIndex()); ++r) {
                const QModelIndex nome = vista->model()->index(r, 0, vista->rootIndex());
                if (nome.data().toString() == QStringLiteral("sotto")) {
                    // In Qt's file model column 2 is the type and column 3 the date of last
                    // change, on the same row as the name in column 0.
                    tipo = nome.siblingAtColumn(2).data().toString();
                    data = nome.siblingAtColumn(3).data().toString();
                }
            }
        }
        // Ends the dialog whether or not the folder was found; otherwise chooseFile would not
        // return.
        dlg->reject();
    });
    UiFileRequest r;
    r.kind = UiFileDialog::Open;
    r.caption = QStringLiteral("Scelta");
    r.directory = dir.path();
    Ui().chooseFile(r);
    SetUiService(std::move(scriptata));
    QLocale::setDefault(prima);
    EXPECT_EQ(tipo, QStringLiteral("Cartella"));
    // The folder was created moments ago, so its date is today. Only the start is compared because
    // the cell also carries the time.
    const QString oggi = QLocale(QLocale::Italian, QLocale::Italy).toString(QDate::currentDate(), QLocale::ShortFormat);
    EXPECT_TRUE(data.startsWith(oggi)) << data.toStdString() << " / " << oggi.toStdString();
}

TEST_F(MainFormComandi, MissingDocumentSaysWhereItBelongs)
{
    // The folder is passed without a closing slash, yet the message shows it with one. Nothing may
    // be opened while the file is missing.
    EXPECT_FALSE(ApriDocumento(dir.path(), QStringLiteral("qrt-2025-istr.pdf")));
    ASSERT_EQ(ui->shown.size(), 1u);
    EXPECT_TRUE(ui->shown[0].text.contains(QStringLiteral("\"qrt-2025-istr.pdf\" non è installato")));
    EXPECT_TRUE(ui->shown[0].text.contains(dir.path() + QLatin1Char('/')));
    EXPECT_TRUE(aperti.isEmpty());
    QFile f(dir.path() + QStringLiteral("/qrt-2025-istr.pdf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The same call now succeeds because the file exists, empty as it is, and its full path goes
    // to the shell.
    EXPECT_TRUE(ApriDocumento(dir.path(), QStringLiteral("qrt-2025-istr.pdf")));
    EXPECT_EQ(aperti, QStringList{dir.path() + QStringLiteral("/qrt-2025-istr.pdf")});
}

TEST_F(MainFormComandi, WebSiteButtonOpensTheAddressInTheBrowserNeverAsAFile)
{
    struct Caso {
        const char* configurato;
        const char* aperto; // nullptr: nothing opens, a message says why
    };
    const Caso casi[] = {
        {"www.telvacor.example", "https://www.telvacor.example"},
        {"  www.telvacor.example/assistenza  ", "https://www.telvacor.example/assistenza"},
        {"http://www.telvacor.example", "http://www.telvacor.example"},
        {"HTTPS://telvacor.example/", "HTTPS://telvacor.example/"},
        {"", nullptr},
        {"   ", nullptr},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.configurato);
        aperti.clear();
        // Cleared for each case, because the blank ones expect exactly one message and the others
        // none.
        ui->shown.clear();
        PrgConf.Copyright.Sito = QString::fromLatin1(c.configurato);
        MainForm->ButtonQATSito->trigger();
        if (c.aperto) {
            EXPECT_EQ(aperti, QStringList{QString::fromLatin1(c.aperto)});
            EXPECT_TRUE(ui->shown.empty());
        } else {
            EXPECT_TRUE(aperti.isEmpty());
            ASSERT_EQ(ui->shown.size(), 1u);
            EXPECT_EQ(ui->shown[0].text, QStringLiteral("L'indirizzo del sito internet non è configurato."));
        }
    }
    EXPECT_TRUE(eventi.empty()) << "the button has its own handler: nothing reaches the product";
}

TEST_F(MainFormComandi, AssistanceButtonOpensTheMakersPageByItsCommandId)
{
    PrgConf.Copyright.AssistenzaOnline = QStringLiteral("www.telvacor.example/assistenza-remota");
    MainForm->ButtonQATAssistenzaOnline->trigger();
    EXPECT_EQ(aperti, QStringList{QStringLiteral("https://www.telvacor.example/assistenza-remota")});
    // Opening the page does not replace the command: the id still goes on to the product, and a
    // single time although both the button and the ribbon could send it.
    EXPECT_EQ(comandi(MSG_ON_MENU), std::vector<int>{MENU_ASSISTENZA_ONLINE}) << "once, as its id";
    aperti.clear();
    PrgConf.Copyright.AssistenzaOnline.clear();
    // Takes the way by command id instead of the button, with no address set: a message appears
    // and no page opens.
    MainForm->EseguiComando(MENU_ASSISTENZA_ONLINE);
    EXPECT_TRUE(aperti.isEmpty());
    ASSERT_FALSE(ui->shown.empty());
    EXPECT_EQ(ui->shown.back().text, QStringLiteral("L'indirizzo dell'assistenza online non è configurato."));
}

// The bar "Rintraccio immobili" shows what the product's section ids allow; its
// buttons send their command ids once, and the commands reach the property lookup
// through the hooks with the declarant's codes.
TEST_F(MainFormComandi, PropertyLookupBarFollowsTheProductsSections)
{
    struct Caso {
        TPrgConfIdResImmobili id;
        bool barra, terreni, fabbricati;
    };
    // Both -1 and 0 count as no section. With {20, -1} the bar appears with the land buttons
    // alone; with {-1, 21} it shows those for buildings. The last case leaves {20, 21} in the
    // configuration, and the add commands below depend on it.
    for (const Caso& c : {Caso{{-1, -1}, false, false, false}, Caso{{0, 0}, false, false, false},
                          Caso{{20, -1}, true, true, false}, Caso{{-1, 21}, true, false, true},
                          Caso{{20, 21}, true, true, true}}) {
        // Packs both ids into one number for the failure text: 20 and 21 print as 2021, 20 and -1
        // as 1999.
        SCOPED_TRACE(c.id.IdResTerreni * 100 + c.id.IdResFabbricati);
        PrgConf.RintraccioImmobili = c.id;
        MainForm->ImpostaBarRintraccioImmobili();
        EXPECT_EQ(MainForm->BarRintraccioImmobili->isVisible(), c.barra);
        // This button serves both kinds, so its own visibility stays on in every case; with no
        // section it disappears together with the bar.
        EXPECT_EQ(MainForm->ButtonNuovaRichiestaRintraccio->visibility() == ivAlways, true);
        for (TBarButton* b : {MainForm->ButtonElencoRintraccioTerreni, MainForm->ButtonAggiungiRintraccioTerreni})
            EXPECT_EQ(b->visibility() == ivAlways, c.terreni) << b->text().toStdString();
        for (TBarButton* b : {MainForm->ButtonElencoRintraccioFabbricati, MainForm->ButtonAggiungiRintraccioFabbricati})
            EXPECT_EQ(b->visibility() == ivAlways, c.fabbricati) << b->text().toStdString();
    }

    QStringList chiamate;
    // The three hooks write their calls into one list, so the test checks the order of the calls
    // as well as their arguments.
    FrameHooks().AggiornaElencoImmobili = [&](const QString& cf) {
        chiamate << QStringLiteral("richiesta ") + cf;
        return true;
    };
    FrameHooks().MostraElencoImmobili = [&](const QString& cf, bool terreni) {
        chiamate << QStringLiteral("elenco ") + cf + (terreni ? QStringLiteral(" terreni") : QStringLiteral(" fabbricati"));
    };
    FrameHooks().AggiungiElementiDaImmobili = [&](const QString& cf, int elemento, int idRes, bool terreni, bool&) {
        chiamate << QStringLiteral("aggiungi %1 %2 %3 %4").arg(cf).arg(elemento).arg(idRes).arg(terreni);
        return true;
    };
    // The codes are filled in by the validator, so the hooks can receive them only if validation
    // runs before the lookup. The real and the extended code differ on purpose, to show which one
    // each command uses.
    MainForm->ConvalidaComando = [](bool silenzioso, bool) {
        EXPECT_FALSE(silenzioso) << "the operator hears why the declarant does not pass";
        PrgConf.CurrDich.CodFiscReale = QStringLiteral("RSSMRA80A01H501U");
        PrgConf.CurrDich.CodFiscEsteso = QStringLiteral("RSSMRA80A01H501U_01");
        return true;
    };
    for (TBarButton* b : {MainForm->ButtonNuovaRichiestaRintraccio, MainForm->ButtonElencoRintraccioTerreni,
                          MainForm->ButtonElencoRintraccioFabbricati, MainForm->ButtonAggiungiRintraccioTerreni,
                          MainForm->ButtonAggiungiRintraccioFabbricati})
        b->trigger();
    // In "aggiungi RSSMRA80A01H501U_01 0 20 1" the parts are the extended code, element 0, the
    // land section's id and true for land. For buildings the id is 21 and the flag prints as 0.
    // Requests and lists carry the real code, without "_01".
    EXPECT_EQ(chiamate, (QStringList{"richiesta RSSMRA80A01H501U", "elenco RSSMRA80A01H501U terreni",
                                     "elenco RSSMRA80A01H501U fabbricati", "aggiungi RSSMRA80A01H501U_01 0 20 1",
                                     "aggiungi RSSMRA80A01H501U_01 0 21 0"}))
        << "the list is the person's, the elements the declaration's";
    EXPECT_EQ(comandi(MSG_ON_MENU),
              (std::vector<int>{MENU_RINTRACCIO_NUOVA_RICHIESTA, MENU_RINTRACCIO_ELENCO_TERRENI,
                                MENU_RINTRACCIO_ELENCO_FABBRICATI, MENU_RINTRACCIO_AGGIUNGI_TERRENI,
                                MENU_RINTRACCIO_AGGIUNGI_FABBRICATI}));
}

} // namespace

namespace {

// While the application menu is open (a nested loop), f acts on it as the operator would.
void NelMenuAperto(std::function<void(QMenu*)> f)
{
    // Must be called before the action that opens the menu: the timer fires in the menu's own
    // loop, after this function has returned, which is why f is moved into the lambda. A failed
    // ASSERT leaves only the lambda, not the calling test.
    QTimer::singleShot(0, MainForm, [f = std::move(f)] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "the application menu is open";
        EXPECT_EQ(menu->objectName(), QStringLiteral("MenuApplicazione"));
        f(menu);
    });
}

} // namespace

// The application button at the left of the tabs opens the menu holding the exit: by
// its command id, by the button and the menu's item, and by the keyboard (Alt+F, E) the
// window closes as from its frame, whatever the declarant box holds.
TEST_F(MainFormComandi, ExitClosesTheWindowByItsIdTheApplicationMenuAndTheKeyboard)
{
    TRibbon* ribbon = MainForm->RibbonMainForm;
    QToolButton* pulsante = ribbon->applicationButton();
    ASSERT_EQ(ribbon->applicationMenu(), MainForm->MenuApplicazione);
    ASSERT_EQ(MainForm->MenuApplicazione->links().size(), 1);
    // Held for the whole test: closing the window does not destroy it, so the entry and the button
    // stay valid through the three rounds.
    TBarItem* esci = MainForm->MenuApplicazione->links()[0]->item();
    EXPECT_EQ(esci, MainForm->ButtonAppBarExit);
    // Looking up the command id gives the same object as the menu's entry, so the id and the menu
    // share one item.
    EXPECT_EQ(item(MENU_ESCI), esci);
    EXPECT_EQ(esci->text(), QStringLiteral("&Esci"));
    EXPECT_EQ(pulsante->text(), QStringLiteral("&File")) << "Alt+F, no tab taking its letter";
    if (!QIcon::themeName().isEmpty() && QIcon::themeName() != QLatin1String("hicolor")) {
        EXPECT_FALSE(esci->icon().isNull());
    }

    int chiusure = 0;
    MainForm->OnChiusa = [&chiusure] { ++chiusure; };
    // a declarant that does not pass never keeps the program open
    MainForm->ConvalidaComando = [](bool, bool) { return false; };
    // One way of leaving the program, with the text left in the declarant box meanwhile. The text
    // varies so that the value kept at closing can be told apart in each round.
    struct Via {
        const char* nome;
        QString codice; // in the declarant box
        std::function<void()> esegui;
    };
    // the keys first: offscreen, a popup once shown keeps the application's active window,
    // which the window's shortcuts need
    const Via vie[] = {
        {"Alt+F, then E", QStringLiteral("BNCLCU75"),
         [] {
             // The function for the open menu is queued first, since the Alt+F press on the next
             // line does not return until the menu closes.
             NelMenuAperto([](QMenu* menu) { QTest::keyClick(menu, Qt::Key_E); });
             QTest::keyClick(MainForm->EditDichiarante, Qt::Key_F, Qt::AltModifier);
         }},
        {"its command id", QStringLiteral("RSSMRA80A01H501U"), [] { MainForm->EseguiComando(MENU_ESCI); }},
        {"the button and the menu's item", QStringLiteral("NON VALIDO"),
         [&] {
             NelMenuAperto([esci](QMenu* menu) {
                 // Clicks the middle of the rectangle the menu gives to the exit entry, so the
                 // click goes through the menu as a real one would.
                 QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(esci).center());
             });
             QTest::mouseClick(pulsante, Qt::LeftButton);
         }},
    };
    for (const Via& v : vie) {
        SCOPED_TRACE(v.nome);
        MainForm->show();
        MainForm->activateWindow();
        // The previous round closed the window. It has to be active again before the keys are
        // sent, as shortcuts work only in the active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm, 30000));
        MainForm->RibbonMainForm->setActiveTab(MainForm->RibbonTabStatoQuadri);
        // With the panel open and a validator that refuses, an ordinary command could be held
        // back. This is the hardest setting for the exit, which must go through all the same.
        MainForm->ApriStatoQuadri();
        ASSERT_TRUE(MainForm->PanelSQVisibile());
        MainForm->EditDichiarante->setText(v.codice);
        MainForm->EditDichiarante->setFocus();
        // the button sits before the tabs, on their row
        EXPECT_TRUE(pulsante->isVisible());
        EXPECT_LE(pulsante->geometry().right(), ribbon->tabBar()->geometry().left());
        const QRect schede = ribbon->tabBar()->geometry();
        EXPECT_TRUE(pulsante->geometry().center().y() >= schede.top() && pulsante->geometry().center().y() <= schede.bottom());
        // Drops whatever the preparation above produced, so the checks below count only what the
        // exit itself does.
        eventi.clear();
        chiusure = 0;

        v.esegui();
        // The closing is delivered through an event posted to the window. Sending just that type
        // to just that window completes it without running the rest of the event loop.
        QCoreApplication::sendPostedEvents(MainForm, TEventoFinestra::Tipo());
        EXPECT_FALSE(MainForm->isVisible());
        EXPECT_EQ(chiusure, 1);
        EXPECT_EQ(comandi(MSG_ON_MENU), std::vector<int>{MENU_ESCI}) << "once, as its id, on to the product";
        EXPECT_FALSE(MainForm->PanelSQVisibile());
        // The text is kept exactly as typed, "NON VALIDO" included: closing does not filter it
        // through the validation.
        EXPECT_EQ(PrgConf.Impostazioni.ApplicazioneUtente.UltimoCF, v.codice) << "kept for the next start, as on any close";
        EXPECT_TRUE(ui->shown.empty());
    }
}

// "Programmi installati" needs no declarant: clicked while the declarant box is empty and
// has the focus, its list drops down and nobody reads "Dichiarante non selezionato". A
// click on the ribbon leaves the focus in the box: the box is not left for the ribbon.
TEST_F(MainFormComandi, InstalledProgramsDropDownWithNoDeclarantAndTheBoxKeepsTheFocus)
{
    PrgConf.Apps.FileNameMenu = dir.path() + QStringLiteral("/menu.ini");
    QFile menu(PrgConf.Apps.FileNameMenu);
    ASSERT_TRUE(menu.open(QIODevice::WriteOnly));
    menu.write("[1*Programmi]\n1=QRT\n2=PGH\n[QRT]\nDescr=Modello 770\nExeName=dazaderuvuved770\n"
               "[PGH]\nDescr=Paghe e stipendi\nExeName=paghe\n");
    menu.close();
    MainForm->show();
    MainForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm, 30000));
    MainForm->RibbonMainForm->setActiveTab(MainForm->RibbonTabStatoQuadri);
    MainForm->ApriStatoQuadri();
    ASSERT_TRUE(MainForm->PanelSQVisibile());
    MainForm->EditDichiarante->clear();
    MainForm->EditDichiarante->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), MainForm->EditDichiarante);
    QToolButton* galleria = nullptr;
    QToolButton* informazioni = nullptr;
    // The ribbon's tool buttons are found by the action they show, since the mouse click needs the
    // widget and not the command item.
    for (QToolButton* b : MainForm->RibbonMainForm->findChildren<QToolButton*>()) {
        if (b->defaultAction() == MainForm->GalleryProgrammiInstallati)
            galleria = b;
        else if (b->defaultAction() == MainForm->ButtonGuida)
            informazioni = b;
    }
    ASSERT_TRUE(galleria && informazioni);
    ASSERT_TRUE(galleria->isVisible());

    QStringList voci;
    // Runs while the list is open: copies the texts, then closes it so that the blocked mouse
    // click can return. If no menu opens, voci stays empty and the comparison below fails.
    QTimer::singleShot(0, MainForm, [&voci] {
        auto* aperto = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!aperto)
            return;
        for (const QAction* a : aperto->actions())
            voci << a->text();
        aperto->close();
    });
    QTest::mouseClick(galleria, Qt::LeftButton);
    // what leaving the box would run comes after the click
    QCoreApplication::processEvents();
    // The heading comes first, then each program as code, dash and description: the section [PGH]
    // with "Paghe e stipendi" gives "PGH - Paghe e stipendi".
    EXPECT_EQ(voci, (QStringList{QStringLiteral("Programmi"), QStringLiteral("QRT - Modello 770"),
                                 QStringLiteral("PGH - Paghe e stipendi")}));
    EXPECT_TRUE(ui->shown.empty()) << ui->shown.front().text.toStdString();
    // offscreen, the closed list leaves no window active: the window's own focus is the box
    EXPECT_EQ(MainForm->focusWidget(), MainForm->EditDichiarante);

    // a button of the ribbon, and its empty room, take the focus from nothing either
    QTest::mouseClick(informazioni, Qt::LeftButton);
    QCoreApplication::processEvents();
    // This single message is the answer of the button itself; a complaint about the empty
    // declarant box would make it two.
    ASSERT_EQ(ui->shown.size(), 1u);
    EXPECT_TRUE(ui->shown[0].text.startsWith(QStringLiteral("Versione programma: "))) << ui->shown[0].text.toStdString();
    QWidget* pagina = informazioni->parentWidget();
    // Two pixels in from the bottom right corner of the page, on its empty room and not on a
    // button. The message count therefore has to stay at 1.
    QTest::mouseClick(pagina, Qt::LeftButton, {}, QPoint(pagina->width() - 2, pagina->height() - 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(ui->shown.size(), 1u);
    EXPECT_EQ(MainForm->focusWidget(), MainForm->EditDichiarante);
    EXPECT_TRUE(eventi.empty());
}

// The program started by another of the suite ("/RUNHANDLE="): outside an X11 session
// (offscreen here, Wayland alike) no other program's window can be reached; nothing
// happens, the operator is told nothing, the log says why. Without the switch the log
// stays silent.
TEST_F(MainFormComandi, CallersWindowOutsideX11IsOnlyNotedInTheLog)
{
    // A file that cannot be opened reads as empty text, so a log that was not created and an empty
    // one both count as silent.
    const auto log = [] {
        QFile f(GetNomeFileLog());
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    };
    struct Caso {
        QStringList parametri;
        QString riga;
    };
    const Caso casi[] = {
        {{}, QString()},
        {{QStringLiteral("/RUNHANDLE=4660")},
         QStringLiteral("/RUNHANDLE=4660: la finestra del programma chiamante non è stata ridotta a icona")},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.parametri.join(' ').toStdString());
        // The window made by SetUp was built without these parameters. It is freed, the log
        // removed and the parameters set before the next one is created, so what the log holds
        // afterwards belongs to this case.
        FreeMainForm();
        QFile::remove(GetNomeFileLog());
        SetParametriCommandLine(c.parametri);
        CreateMainForm();
        LeggiCommandLine();
        MainForm->show();
        // Delivers the window's own posted events at once, so that work put off until after
        // showing is done before the checks.
        QCoreApplication::sendPostedEvents(MainForm, TEventoFinestra::Tipo());
        EXPECT_TRUE(ui->shown.empty());
        EXPECT_TRUE(MainForm->isVisible());
        const QString righe = log();
        // Without the switch the log must hold nothing at all, so the checks on its lines apply
        // only to the other case.
        if (c.riga.isEmpty()) {
            EXPECT_TRUE(righe.isEmpty()) << righe.toStdString();
            continue;
        }
        EXPECT_TRUE(righe.contains(c.riga)) << righe.toStdString();
        EXPECT_TRUE(righe.contains(QStringLiteral("Sessione grafica non X11 (offscreen)"))) << righe.toStdString();
    }
}
