// The common tabs "Stampe", "Telematico" and "Archivi" of the main window's ribbon, and
// every command of their dispatcher: it opens its window, or it is disabled and says why.

#include "database/DefinizioniSupport.h"
#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "frame/LibGlobals.h"
#include "frame/LibHandleEvent.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"
#include "frame/LibRibbon.h"
#include "mainwindow/LibMainForm.h"
#include "mainwindow/LibMenuComune.h"
#include "masks/LibDBGridForm.h"

#include <QApplication>
#include <QMap>
#include <QTableView>
#include <QToolButton>

namespace {

// Compares the ribbon tabs built by the CreaMenu functions, and the commands behind them, with
// written-out lists of captions and ids. The first fixture builds the main window without opening
// a database and looks at order, size, tooltips and enabled state. The second works on the test
// definitions in a real database and sends every id of ComandiMenuComune through EseguiMenuComune.
// Both rest on shared global state (PrgConf, MainForm, the frame hooks, the installed commands),
// so it is set before the window exists and put back after each test. Dialogs are answered by the
// scripted ui, whose record of what was shown is what the second fixture's tests read.
struct Voce {
    QString caption;
    int id;
    // QList's own comparison needs this, so one EXPECT_EQ checks captions, ids and their order
    // together.
    bool operator==(const Voce& o) const { return caption == o.caption && id == o.id; }
};

// GoogleTest finds this through the namespace of Voce, so it has to stay beside the struct;
// without it a failed comparison would print raw bytes instead of caption and id.
void PrintTo(const Voce& v, std::ostream* os)
{
    *os << v.caption.toStdString() << " " << v.id;
}

// Reads one level only: a sub-menu counts as a single entry with its own id, and its commands are
// read by passing the result of tendina here. The list must not be null.
QList<Voce> voci(const TBarLinkList* lista)
{
    QList<Voce> r;
    for (const TBarItemLink* l : lista->links())
        r << Voce{l->item()->text(), l->item()->tag()};
    return r;
}

QStringList gruppi(const TRibbonTab* tab)
{
    QStringList r;
    for (const TRibbonGroup* g : tab->groups())
        r << g->caption();
    return r;
}

// Takes the first group whose caption matches exactly, accents and blanks included; nullptr when
// the tab has no such group.
const TBarLinkList* barra(const TRibbonTab* tab, const QString& caption)
{
    for (const TRibbonGroup* g : tab->groups())
        if (g->caption() == caption)
            return g->toolBar();
    return nullptr;
}

// Gives the first sub-menu among the links, or nullptr when the bar holds plain items only. A
// second sub-menu on the same bar would not be seen.
const TBarSubItem* tendina(const TBarLinkList* lista)
{
    for (const TBarItemLink* l : lista->links())
        if (auto* s = qobject_cast<TBarSubItem*>(l->item()))
            return s;
    return nullptr;
}

// False means either a large button or no button with that id, so a negative check says something
// about size only where the item's presence is checked elsewhere, as the caption lists do.
bool piccolo(int id)
{
    auto* b = qobject_cast<TBarButton*>(GetBarItemByTag(MainForm->BarManagerMainForm, id));
    return b && !b->isLarge();
}

class MenuComuneRibbon : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The resets come first so that nothing left by an earlier test reaches this one; after
        // the assignments they would wipe the values set below.
        ResetFrameGlobals();
        ResetFrameHooks();
        ResetComandiComuni();
        PrgConf.AppInfo.Sigla = QStringLiteral("QRT");
        // A non-empty code here is what makes the "Telematico Professional" bar appear; one test
        // clears it to see the bar go.
        PrgConf.AppInfo.SiglaTel = QStringLiteral("77025");
        // A value other than 0 brings the receipts button 9715; with 0 the same bar holds just its
        // sub-menu.
        PrgConf.AppInfo.ResRicevute = 202;
        PrgConf.SelDich.LabelCaption = QStringLiteral("Dichiarante");
        CreateMainForm();
    }
    void TearDown() override
    {
        // The window goes before the commands, hooks and globals it was built on, the reverse of
        // the set-up.
        FreeMainForm();
        ResetComandiComuni();
        ResetFrameHooks();
        ResetFrameGlobals();
    }
    // The order of the calls is the order of the new tabs, and the last one leaves the "Archivi"
    // tab current for whatever is added next.
    void crea()
    {
        CreaMenuStampe();
        CreaMenuTelematico();
        CreaMenuArchivi();
    }
    // As a fixture member it is built before SetUp and destroyed after TearDown, so it outlives
    // the main window.
    testsupport::ScriptedUi ui;
};

TEST_F(MenuComuneRibbon, TabsCarryTheirBarsAndItemsInOrder)
{
    crea();
    QStringList schede;
    for (const TRibbonTab* t : MainForm->RibbonMainForm->tabs())
        schede << t->caption();
    // "Compilazione" is there without a call in crea: it comes with the main window, and the built
    // tabs follow it.
    EXPECT_EQ(schede, (QStringList{"Compilazione", "Stampe", "Telematico", "Archivi"}));

    const TRibbonTab* stampe = GetRibbonTab(QStringLiteral("Stampe"));
    ASSERT_NE(stampe, nullptr);
    EXPECT_EQ(gruppi(stampe), QStringList{"Documenti"});
    EXPECT_EQ(voci(barra(stampe, "Documenti")), (QList<Voce>{{"Apri cartella", 19907}}));

    const TRibbonTab* tel = GetRibbonTab(QStringLiteral("Telematico"));
    ASSERT_NE(tel, nullptr);
    EXPECT_EQ(gruppi(tel), (QStringList{"File telematici", "Intermediario", "Altre funzionalità",
                                        "Telematico Professional", "Telematici"}))
        << "no sender program installed: no bar for it";
    EXPECT_EQ(voci(barra(tel, "File telematici")),
              (QList<Voce>{{"FILE controllati", 9706}, {"file NON controllati", 9707}}));
    EXPECT_EQ(voci(barra(tel, "Intermediario")), (QList<Voce>{{"Attiva", 9701}, {"Informazioni", 9700}, {"Registro", 9702}}));
    EXPECT_EQ(voci(barra(tel, "Altre funzionalità")),
              (QList<Voce>{{"Lettera Impegno", 9710}, {"Firma dichiarazione", 9709}}));
    const TBarLinkList* professional = barra(tel, "Telematico Professional");
    // Stops here on a null bar, because the next lines read through the pointer.
    ASSERT_NE(professional, nullptr);
    // The sub-menu shows up as one entry with id 0; its three commands are compared separately
    // below.
    EXPECT_EQ(voci(professional), (QList<Voce>{{"Acquisisci ricevute", 9715}, {"File telematici", 0}}));
    EXPECT_EQ(voci(tendina(professional)), (QList<Voce>{{"Visualizzatore", 9703}, {"Stampa file", 9711},
                                                        {"Unione files telematici", 9878}}));
    EXPECT_EQ(voci(barra(tel, "Telematici")), (QList<Voce>{{"Aggiorna Controlli", 9740}, {"Desktop telematico", 9745}}));

    const TRibbonTab* archivi = GetRibbonTab(QStringLiteral("Archivi"));
    ASSERT_NE(archivi, nullptr);
    EXPECT_EQ(gruppi(archivi), (QStringList{"Anagrafica unica", "Società", "Dichiarante", "Operazioni su archivi",
                                            "Manutenzione", "Stampe personalizzate"}));
    EXPECT_EQ(voci(barra(archivi, "Anagrafica unica")),
              (QList<Voce>{{"Inserimento Modifica", 9300}, {"Elimina", 9304}, {"Altri dati", 9301}}));
    EXPECT_EQ(voci(barra(archivi, "Società")), (QList<Voce>{{"Info", 9302}}));
    // trailing blanks kept as the captions have them
    EXPECT_EQ(voci(barra(archivi, "Dichiarante")), (QList<Voce>{{"Rinomina", 9205}, {"Elimina ", 9303}}));
    EXPECT_EQ(voci(barra(archivi, "Operazioni su archivi")),
              (QList<Voce>{{"Esportazione ", 9406}, {"Importazione ", 9407}, {"Importazione da file esterno ", 9600},
                           {"Porting", 50104}}));
    const TBarLinkList* manutenzione = barra(archivi, "Manutenzione");
    ASSERT_NE(manutenzione, nullptr);
    // Checked before use, since both the sub-menu's caption and its entries are read from it.
    ASSERT_NE(tendina(manutenzione), nullptr);
    EXPECT_EQ(tendina(manutenzione)->text(), QStringLiteral("Archivi"));
    EXPECT_EQ(voci(tendina(manutenzione)), (QList<Voce>{{"Controllo elementi", 9204},
                                                         {"Manutenzione tabelle", MENU_MANUTENZIONE_TABELLE},
                                                         {"Selezione database", 9206},
                                                         {"Ricostruzione stati", MENU_RICOSTRUISCI_STATI}}));
    EXPECT_EQ(voci(barra(archivi, "Stampe personalizzate")), (QList<Voce>{{"Generazione", 19906}}));

    // the builders leave the last tab and bar for the product's own additions
    EXPECT_EQ(TabCorrente.as<TRibbonTab>(), archivi);
    // The current bar must be the one of the last group, "Stampe personalizzate", so that a
    // product's extra items land after the common ones.
    EXPECT_EQ(BarCorrente.as<TBar>(), archivi->groups().last()->toolBar());

    for (int id : {9706, 9707, 9703, 9711, 9878, 9740, 9745, 9406, 9407, 9204})
        EXPECT_TRUE(piccolo(id)) << id;
    for (int id : {19907, 9701, 9700, 9702, 9710, 9709, 9715, 9300, 9304, 9301, 9205, 9303, 19906})
        EXPECT_FALSE(piccolo(id)) << id;
    EXPECT_EQ(GetBarItemByTag(MainForm->BarManagerMainForm, 9701)->toolTip().isEmpty(), false);
    // the two items captioned "Elimina" say which archive each one empties
    EXPECT_EQ(GetBarItemByTag(MainForm->BarManagerMainForm, 9304)->toolTip(),
              QStringLiteral("Elimina schede dell'anagrafica unica (dichiaranti e quadri restano)"));
    EXPECT_EQ(GetBarItemByTag(MainForm->BarManagerMainForm, 9303)->toolTip(),
              QStringLiteral("Elimina dichiaranti (il solo frontespizio: anagrafica e quadri restano)"));
}

TEST_F(MenuComuneRibbon, PrintsTabBuiltTwiceKeepsOneDocumentsBar)
{
    CreaMenuStampe();
    // The second call must find both the tab and its bar; adding again would give two "Documenti"
    // groups or "Apri cartella" twice.
    CreaMenuStampe();
    const TRibbonTab* stampe = GetRibbonTab(QStringLiteral("Stampe"));
    ASSERT_NE(stampe, nullptr);
    EXPECT_EQ(gruppi(stampe), QStringList{"Documenti"});
    EXPECT_EQ(voci(barra(stampe, "Documenti")), (QList<Voce>{{"Apri cartella", 19907}}));
}

TEST_F(MenuComuneRibbon, BarsThatDependOnTheProgramAndTheMachine)
{
    // Both settings must change before crea, because the bars are decided while the tabs are being
    // built.
    PrgConf.AppInfo.ResRicevute = 0;
    // A path returned by this function stands for an installed sender program: its bar then
    // appears between "Telematico Professional" and "Telematici".
    InstallaGetPathCarnelis([] { return QStringLiteral("/opt/carnelis/"); });
    crea();
    const TRibbonTab* tel = GetRibbonTab(QStringLiteral("Telematico"));
    ASSERT_NE(tel, nullptr);
    EXPECT_EQ(gruppi(tel), (QStringList{"File telematici", "Intermediario", "Altre funzionalità",
                                        "Telematico Professional", "Carnelis", "Telematici"}));
    EXPECT_EQ(voci(barra(tel, "Carnelis")), (QList<Voce>{{"Avvia Carnelis", 9730}, {"Preleva Ricevute", 9728}}));
    EXPECT_EQ(voci(barra(tel, "Telematico Professional")), (QList<Voce>{{"File telematici", 0}}))
        << "no receipts table: no receipts button";
    EXPECT_TRUE(piccolo(9730));

    // a second build finds the existing tab instead of adding another
    const int schede = int(MainForm->RibbonMainForm->tabs().size());
    CreaMenuStampe();
    EXPECT_EQ(int(MainForm->RibbonMainForm->tabs().size()), schede);
    // Finding an existing tab also makes it the current one, even though "Archivi" was built after
    // it.
    EXPECT_EQ(TabCorrente.as<TRibbonTab>(), GetRibbonTab(QStringLiteral("Stampe")));
}

TEST_F(MenuComuneRibbon, WithoutTelematicCodeNoProfessionalBar)
{
    // Cleared before the build: the whole bar is then left out, so the receipts item does not
    // exist at all rather than being disabled.
    PrgConf.AppInfo.SiglaTel.clear();
    crea();
    const TRibbonTab* tel = GetRibbonTab(QStringLiteral("Telematico"));
    ASSERT_NE(tel, nullptr);
    EXPECT_EQ(gruppi(tel), (QStringList{"File telematici", "Intermediario", "Altre funzionalità", "Telematici"}));
    EXPECT_EQ(GetBarItemByTag(MainForm->BarManagerMainForm, MENU_ACQUISISCI_RICEVUTE), nullptr);
}

TEST_F(MenuComuneRibbon, AnEntryInstalledLaterEnablesItsItem)
{
    crea();
    TBarItem* tabelle = GetBarItemByTag(MainForm->BarManagerMainForm, MENU_MANUTENZIONE_TABELLE);
    ASSERT_NE(tabelle, nullptr);
    // Nothing has been installed for this command yet, so the item is disabled and its tooltip
    // carries the same reason the dispatcher would give.
    EXPECT_FALSE(tabelle->isEnabled());
    EXPECT_EQ(tabelle->toolTip(), MotivoComandoNonDisponibile(MENU_MANUTENZIONE_TABELLE));
    EXPECT_TRUE(tabelle->toolTip().contains(QLatin1String("manutenzione tabelle")));

    // the product passes the menu commands on, as the program's handler does
    MainForm->HandleEvent = [](unsigned Msg, int wParam, int, THandleEventParams&) {
        if (Msg == MSG_ON_MENU)
            EseguiMenuComune(wParam);
        return 0;
    };
    // the item is clicked on its own tab, which puts the selection panel away
    MainForm->RibbonMainForm->setActiveTab(GetRibbonTab(QStringLiteral("Archivi"), MainForm->BarManagerMainForm));
    int aperture = 0;
    tabelle->trigger();
    EXPECT_EQ(aperture, 0) << "a disabled item does not run";
    // Installing updates the item already on the ribbon, with no rebuild. The function refers to
    // the local counter, and is taken out again further down before the counter goes out of scope.
    InstallaComandoComune(MENU_MANUTENZIONE_TABELLE, [&] { ++aperture; });
    EXPECT_TRUE(tabelle->isEnabled());
    EXPECT_FALSE(tabelle->toolTip().contains(QLatin1String("non ancora disponibile")));
    tabelle->trigger();
    EXPECT_EQ(aperture, 1);

    // A null function uninstalls the command, and the item goes back to disabled.
    InstallaComandoComune(MENU_MANUTENZIONE_TABELLE, nullptr);
    EXPECT_FALSE(tabelle->isEnabled());
    // the commands' own hints stay while the command can run
    EXPECT_EQ(GetBarItemByTag(MainForm->BarManagerMainForm, 9700)->isEnabled(), false);
    // An empty function is enough to count as available: the reason in the tooltip gives way to
    // the command's own hint.
    InstallaComandoComune(9700, [] {});
    EXPECT_EQ(GetBarItemByTag(MainForm->BarManagerMainForm, 9700)->toolTip(),
              QStringLiteral("Inserire i dati dell'intermediario"));
}

// ---------------------------------------------------------------- every command

const QString kA = QStringLiteral("AAAAAA00A00A000A");
// The codes sort A before B, while dichiaranti gives B the earlier name (ALFA against ZETA), so
// sorting by name and sorting by code give opposite results.
const QString kB = QStringLiteral("BBBBBB00B00B000B");

class MenuComuneComandi : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        // A fatal failure in the base set-up returns only from that function, so it has to be
        // checked here before going on without a usable database.
        if (HasFatalFailure())
            return;
        // The definitions have to be delivered before avvio, which starts the program on them.
        consegna(QStringLiteral("definizioni"));
        ASSERT_TRUE(avvio()) << messaggi().join('\n').toStdString();
        ResetComandiComuni();
        PrgConf.AppInfo.SiglaTel = QStringLiteral("77025");
        PrgConf.AppInfo.ResRicevute = 202;
        // Table 3 of the test definitions holds the declarants; its name column is set below, with
        // no separate first-name column.
        PrgConf.SelDich.IdRes = 3;
        PrgConf.SelDich.LabelCaption = QStringLiteral("Dichiarante");
        PrgConf.CurrDich.NomeCampoCognome = QStringLiteral("denominaz");
        PrgConf.CurrDich.NomeCampoNome.clear();
        PrgConf.Dirs.Help = QStringLiteral("/opt/prova/Help/");
        PrgConf.Dirs.Telematici = QStringLiteral("/opt/prova/Telematici/");
        PrgConf.Dirs.TelematiciTemp = QStringLiteral("/opt/prova/TelematiciTemp/");
        PrgConf.Dirs.Documenti = QStringLiteral("/opt/prova/Documenti/");
        // The identity under which this program takes its locks on the test database.
        const TIdentitaLock io{"anna", "PC1", "QRT", "Dazaderuvuved 770 - 2025", "2025"};
        ASSERT_TRUE(InitLocksConBackend(CreaLockBackend(db->ParametriServer(), nomeDb), io));
        // Paths are recorded instead of being opened on the desktop; true tells the caller that
        // the opening worked.
        FrameHooks().RunShellOpen = [this](const QString& p) {
            aperti << p;
            return true;
        };
        CreateMainForm();
    }
    void TearDown() override
    {
        FreeMainForm();
        ResetComandiComuni();
        // These hooks hold references to the fixture and to a test's local variables, so they are
        // dropped before either is gone.
        FrameHooks().RunShellOpen = nullptr;
        FrameHooks().ApriFormAscii = nullptr;
        // The locks were opened on the base fixture's database, so they end before the base
        // tear-down.
        ResetLocks();
        PrgConf.SelDich = TPrgConfSelDich();
        PrgConf.CurrDich = TPrgConfCurrDich();
        DefinizioniTest::TearDown();
    }
    void dichiaranti()
    {
        // B goes in first, so the order of insertion matches the order by name but not the order
        // by code.
        esegui(TIstruzioneSQL("insert into prova_fronte (key1, denominaz) values (?, ?)", {kB, "ALFA"}));
        esegui(TIstruzioneSQL("insert into prova_fronte (key1, denominaz) values (?, ?)", {kA, "ZETA"}));
    }
    // The titles of the windows shown since the index.
    QStringList finestre(size_t da)
    {
        QStringList r;
        // Messages, questions and file choices are recorded in the same list, so only entries
        // marked "dialog" count as windows.
        for (size_t i = da; i < ui->shown.size(); ++i)
            if (ui->shown[i].what == QLatin1String("dialog"))
                r << ui->shown[i].title;
        return r;
    }
    // Filled by the shell hook and emptied before each command, so it holds the paths of one
    // command at a time.
    QStringList aperti;
};
DZ_DB_TEST_SUITE(MenuComuneComandi);

TEST_P(MenuComuneComandi, EveryCommandOpensItsWindowOrIsDisabledWithAReason)
{
    // The declarant list shows nothing on an empty table, so rows are needed before any list
    // command can be seen to open.
    dichiaranti();
    // Commands 9009 and 9350 open these two tables for maintenance, so they are created here
    // first.
    for (const QString& t : {TABELLA_ADDIZIONALI_2013, TABELLA_ADDIZIONALI_2014})
        esegui(TIstruzioneSQL(QStringLiteral("create table ") + t
                              + QStringLiteral(" (key1 varchar(10) not null unique, descriz varchar(40))")));

    // the layers above and the windows still to come, as the program installs them
    QList<int> entrate;
    // Installed before the tabs are built, so these commands count as available from the start.
    // Each function captures its id by value, and the recorded id proves that the right one ran.
    for (int id : {MENU_REGISTRO_TELEMATICO, MENU_MANUTENZIONE_TABELLE, MENU_INFO_SOCIETA})
        InstallaComandoComune(id, [&entrate, id] { entrate << id; });
    int ascii = 0;
    FrameHooks().ApriFormAscii = [&ascii] { ++ascii; };

    CreaMenuStampe();
    CreaMenuTelematico();
    CreaMenuArchivi();

    // What each command that can run in this build shows.
    const QMap<int, QString> finestra{
        {9009, "Manutenzione della tabella: tbgen_2014_addizionali2013"},
        {9350, "Manutenzione della tabella: tbgen_2014_addizionali2014"},
        {9100, "Anagrafiche inserite"},
        {9102, "Anagrafiche inserite"},
        {9204, "Controllo elementi"},
        {9206, "Selezione database"},
        {9303, "Cancellazione Dichiarante"},
        {9304, "Cancellazione anagrafica unica"},
        {9205, "Sostituzione dichiarante"},
        {9406, "Esportazione dichiaranti"},
        {9407, "Importazione"},
    };
    // Each path is a folder from SetUp, alone or with a file name appended: "/opt/prova/Help/"
    // plus "Supporto Clienti.pdf" for 9504. The folders carry their final slash.
    const QMap<int, QString> percorso{
        {9503, "/opt/prova/Help/Note sul funzionamento in rete.pdf"},
        {9504, "/opt/prova/Help/Supporto Clienti.pdf"},
        {9505, "/opt/prova/Help/Note sul Sistema Operativo.pdf"},
        {9706, "/opt/prova/Telematici/"},
        {9707, "/opt/prova/TelematiciTemp/"},
        {19907, "/opt/prova/Documenti/"},
    };
    // Must list the same ids as the loop that installs them above.
    const QList<int> installati{MENU_REGISTRO_TELEMATICO, MENU_MANUTENZIONE_TABELLE, MENU_INFO_SOCIETA};

    int disabilitati = 0;
    for (int id : ComandiMenuComune()) {
        SCOPED_TRACE(id);
        // Marks where this command's entries begin in the record, which keeps growing through the
        // loop.
        const size_t prima = ui->shown.size();
        aperti.clear();
        entrate.clear();
        ascii = 0;
        TBarItem* item = GetBarItemByTag(MainForm->BarManagerMainForm, id);
        // An empty reason means that the command can run; this splits the loop into its two
        // halves.
        const QString motivo = MotivoComandoNonDisponibile(id);
        if (!motivo.isEmpty()) {
            ++disabilitati;
            // Without this check, a command expected to open something could turn disabled and
            // still pass through this branch.
            EXPECT_FALSE(finestra.contains(id) || percorso.contains(id) || installati.contains(id) || id == 9600
                         || id == 9745);
            // A command may be known to the dispatcher without having an item on the ribbon; then
            // only running it by id is checked.
            if (item) {
                EXPECT_FALSE(item->isEnabled());
                EXPECT_EQ(item->toolTip(), motivo);
            }
            // run by id it says why, and does nothing else
            EseguiMenuComune(id);
            // Exactly one new entry, and a fatal check, because the lines below read the last one.
            ASSERT_EQ(ui->shown.size(), prima + 1);
            EXPECT_EQ(ui->shown.back().what, QStringLiteral("message"));
            EXPECT_EQ(ui->shown.back().text, motivo);
            continue;
        }
        if (item) {
            EXPECT_TRUE(item->isEnabled());
        }
        // This command asks a question before its window opens; the answer is queued beforehand so
        // that it goes on.
        if (id == 9204)
            ui->questionAnswers.push_back(MR_OK);
        EseguiMenuComune(id);
        if (finestra.contains(id)) {
            const QStringList titoli = finestre(prima);
            // One window and no more: zero would mean a silent command, two a window opened twice.
            ASSERT_EQ(titoli.size(), 1) << messaggi().join('\n').toStdString();
            EXPECT_TRUE(titoli[0].contains(finestra[id])) << titoli[0].toStdString();
        } else if (percorso.contains(id)) {
            EXPECT_EQ(aperti, QStringList{percorso[id]});
        } else if (installati.contains(id)) {
            EXPECT_EQ(entrate, QList<int>{id});
        } else if (id == 9600) {
            // The external import reaches its window through a frame hook, so a call counter
            // stands in for the window.
            EXPECT_EQ(ascii, 1);
        } else if (id == 9745) {
            // the agency's program is looked for where the operator says
            const auto* f = ui->last(QStringLiteral("file"));
            // The file choice is recorded as "file", not as a window, so it is looked up by that
            // kind.
            ASSERT_NE(f, nullptr);
            EXPECT_TRUE(f->title.contains(QLatin1String("Desktop Telematico"))) << f->title.toStdString();
        } else if (id == MENU_ANAGRAFICA_UNICA || id == MENU_ANAGRAFICA_ALTRI_DATI || id == MENU_RICOSTRUISCI_STATI) {
            // the registry's masks (the test definitions have none: their windows are
            // checked on the shipped data by the program's own commands test) and the
            // rebuild: never silent
            EXPECT_GT(ui->shown.size(), prima);
        } else {
            // Reached by a command that can run but has no expectation above: adding one to the
            // program means adding its expected effect here too.
            ADD_FAILURE() << "runs, but the test does not know what it opens";
        }
    }
    // Makes sure the branch for disabled commands was really exercised.
    EXPECT_GT(disabilitati, 0);

    // ids of the telematic range with no command, and ids outside the table, do nothing
    const size_t prima = ui->shown.size();
    // Unlike a disabled command, an unknown id gives no message at all.
    for (int id : {9704, 9705, 9708, 9713, 9714, 0, -1, 50004, 614})
        EseguiMenuComune(id);
    EXPECT_EQ(ui->shown.size(), prima);
}

TEST_P(MenuComuneComandi, DeclarantListOrderedAsAskedAndNothingWhenEmpty)
{
    ElencoDichiaranti(1);
    EXPECT_EQ(ui->shown.size(), 0u) << "an empty table shows nothing";

    QStringList codici, intestazioni;
    // Queues a reader for the next window and clears the previous results. It must be called
    // before each ElencoDichiaranti, and the window must open while these local variables still
    // exist.
    const auto leggi = [&] {
        codici.clear();
        intestazioni.clear();
        ui->dialogScripts.push_back([&](QDialog& d) {
            auto* f = dynamic_cast<TDBGridForm*>(&d);
            // EXPECT and an explicit return are used because the script has to return a value,
            // which the fatal ASSERT macros do not allow.
            EXPECT_NE(f, nullptr);
            if (!f)
                return int(QDialog::Rejected);
            QAbstractItemModel* m = f->TableView->model();
            // Column 0 of the grid holds the code, and the row order is the order being tested.
            for (int r = 0; r < m->rowCount(); ++r)
                codici << m->index(r, 0).data().toString();
            // Hidden columns are skipped, so the captions are those the operator sees.
            for (int c = 0; c < m->columnCount(); ++c)
                if (!f->TableView->isColumnHidden(c))
                    intestazioni << m->headerData(c, Qt::Horizontal).toString();
            return int(QDialog::Accepted);
        });
    };
    dichiaranti();
    // 1 asks for the order by name and gives B, A; 3 asks for the order by code and gives A, B.
    for (int ordine : {1, 3}) {
        SCOPED_TRACE(ordine);
        leggi();
        ElencoDichiaranti(ordine);
        // as the grid writes every caption
        EXPECT_EQ(intestazioni, (QStringList{"Cod.fiscale", "Cognome/denominazione"}));
        // by surname ALFA (B) before ZETA (A); by code A before B
        EXPECT_EQ(codici, ordine == 1 ? (QStringList{kB, kA}) : (QStringList{kA, kB}));
    }

    // with a first-name column the two captions still reach the grid
    esegui(TIstruzioneSQL("insert into au_2025 (key1, cogn_rag_s, nome) values (?, ?, ?)", {kA, "ROSSI", "MARIO"}));
    // With 0 the list reads the registry table instead of the declarants: of the two codes only A
    // was inserted there, so one row is expected.
    PrgConf.SelDich.IdRes = 0;
    PrgConf.CurrDich.NomeCampoCognome = QStringLiteral("cogn_rag_s");
    // Naming a first-name column adds a third visible column, "Nome", after the other two.
    PrgConf.CurrDich.NomeCampoNome = QStringLiteral("nome");
    leggi();
    ElencoDichiaranti(1);
    EXPECT_EQ(intestazioni, (QStringList{"Cod.fiscale", "Cognome/denominazione", "Nome"}));
    EXPECT_EQ(codici, QStringList{kA});
}

} // namespace
