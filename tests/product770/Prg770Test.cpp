/*
 * Drives the 770 product's event handler, PrgHandleEvent, and checks what it leaves behind:
 * identity and declarant settings in PrgConf, ribbon tabs and "Avanzate" items, menu commands,
 * document opening and the register of masks. Some tests send single events to a bare frame, while
 * the others build the main window first, mostly through avvia(). Configuration, hooks, installed
 * commands and the main form are global, so the fixture resets them between tests. Whatever the
 * program would show the operator is recorded by a scripted UI, which the tests read back as text.
 */
#include "frame/LibApplication.h"
#include "frame/LibConfig.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibRibbon.h"
#include "mainwindow/LibMainForm.h"
#include "mainwindow/LibMenuComune.h"
#include "product770/Prg770.h"
#include "product770/sections/Quadri770.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class Prg770Test : public ::testing::Test {
protected:
    QTemporaryDir dir;
    testsupport::ScriptedUi ui;

    // Only the globals are reset here; hooks and commands start clean because the previous test's
    // TearDown dropped them.
    void SetUp() override { ResetFrameGlobals(); }

    // The main window with the product's ribbon and "Avanzate" items.
    void avvia()
    {
        // The order matters: MSG_INIT_PRG hands its ribbon tab to the frame, so the main window
        // has to exist by then.
        THandleEventParams p;
        PrgHandleEvent(MSG_INIT_APP, 0, 0, p);
        CreateMainForm();
        PrgHandleEvent(MSG_INIT_PRG, 0, 0, p);
        PrgHandleEvent(MSG_INIT_SQ_FORM, 0, 0, p);
    }
    // A command's id doubles as its item's tag. Tests check the result for null before using it,
    // so a missing item fails the test instead of crashing it.
    TBarItem* voce(int id) { return GetBarItemByTag(MainForm->BarManagerMainForm, id); }
    // The tab and group captions of an item's toolbar, "tab/group".
    QString posizione(int id)
    {
        // The first match wins, and groups without a toolbar are skipped. An item that exists but
        // sits in no ribbon group gives an empty string, which differs from every "tab/group"
        // expected.
        for (const TRibbonTab* t : MainForm->RibbonMainForm->tabs())
            for (const TRibbonGroup* g : t->groups())
                if (g->toolBar())
                    for (const TBarItemLink* l : g->toolBar()->links())
                        if (l->item() && l->item()->tag() == id)
                            return t->caption() + QLatin1Char('/') + g->caption();
        return QString();
    }
    int menu(int id)
    {
        // Sends the command by id without going through the bar item, so it also reaches commands
        // whose item is disabled.
        THandleEventParams p;
        return PrgHandleEvent(MSG_ON_MENU, id, 0, p);
    }
    QStringList messaggi()
    {
        // Takes the text of every recorded entry, whatever its kind, and then empties the record.
        // Each call therefore returns only what appeared since the one before, and an empty list
        // means that nothing was shown in between.
        QStringList r;
        for (const auto& s : ui->shown)
            r << s.text;
        ui->shown.clear();
        return r;
    }
    void TearDown() override
    {
        // The form goes first, while the commands, hooks and globals it was built with are still
        // there. This also runs after tests that never created a form.
        FreeMainForm();
        ResetComandiComuni();
        ResetComandiPrg();
        ResetFrameHooks();
        ResetFrameGlobals();
    }
};

} // namespace

// Sends MSG_INIT_APP alone: the identity has to be complete before any window or database exists.
TEST_F(Prg770Test, IdentityAtInitApp)
{
    THandleEventParams p;
    EXPECT_EQ(PrgHandleEvent(MSG_INIT_APP, 0, 0, p), 0);
    EXPECT_EQ(PrgConf.AppInfo.Sigla, QStringLiteral("QRT"));
    EXPECT_EQ(PrgConf.AppInfo.Titolo, QStringLiteral("Dazaderuvuved 770 - 2025"));
    EXPECT_EQ(PrgConf.AppInfo.SiglaTel, QStringLiteral("77025"));
    EXPECT_EQ(PrgConf.NomeFileSQ, QStringLiteral("QRT-2025-SQ.MSK"));
    EXPECT_EQ(PrgConf.NomeFileRes, QStringLiteral("qrt-2025.INF"));
    EXPECT_EQ(PrgConf.AppInfo.ResRicevute, 202);
    EXPECT_TRUE(PrgConf.GestioneVerificata);
    EXPECT_EQ(PrgConf.SelDich.FiltroCF, tlAll);
    EXPECT_TRUE(PrgConf.UpgradeInfo.UrlFileIni.isEmpty()); // only a ".cfg" names an update server
    // The main window is reachable from the frame from now on.
    EXPECT_TRUE(bool(FrameHooks().CreateMainForm));
    EXPECT_TRUE(bool(FrameHooks().FreeMainForm));
}

TEST_F(Prg770Test, DeclarantSelectionAndRibbonAtInitPrg)
{
    std::vector<TSchedaRibbon> schede;
    // A recorder takes the place of the frame's hook, so the tab's description can be checked
    // without a main window. It refers to a local vector and is good for this test only; TearDown
    // removes it.
    FrameHooks().AggiungiSchedaRibbon = [&schede](const TSchedaRibbon& s) { schede.push_back(s); };
    THandleEventParams p;
    EXPECT_EQ(PrgHandleEvent(MSG_INIT_PRG, 0, 0, p), 0);
    EXPECT_EQ(PrgConf.SelDich.LabelCaption, QStringLiteral("Dichiarante"));
    EXPECT_EQ(PrgConf.SelDich.IdRes, 3);
    EXPECT_EQ(PrgConf.SelDich.View.ListaNomeCampi, QStringLiteral("cognome,nome,key1"));
    EXPECT_EQ(PrgConf.SelDich.View.NomeCampoIndice, QStringLiteral("key1"));
    for (TFiltroVista e : {fvStatoSQ, fvRelazSQ, fvKey20, fvKey98, fvKey97, fvKey99})
        EXPECT_TRUE(PrgConf.SelDich.View.hasFiltro(e));
    EXPECT_EQ(PrgConf.CurrDich.NomeCampoCognome, QStringLiteral("cognome"));
    EXPECT_EQ(PrgConf.CurrDich.NomeCampoNome, QStringLiteral("nome"));
    // Stops the test on a wrong size, because the lines below index into the list.
    ASSERT_EQ(schede.size(), 1u);
    EXPECT_EQ(schede[0].caption, QStringLiteral("Home"));
    ASSERT_EQ(schede[0].gruppi.size(), 2);
    EXPECT_EQ(schede[0].gruppi[0].voci[0].caption, QStringLiteral("Novità"));
    EXPECT_EQ(schede[0].gruppi[1].voci[1].id, MENU_PRG_MODELLI_MINISTERIALI);
}

TEST_F(Prg770Test, AnswersZeroToEveryEvent)
{
    THandleEventParams p;
    // No start-up event comes first, and 999 stands for an event the handler does not know.
    // MSG_RUN_EXPO is left out on purpose of the list's rule: it answers 1 when nothing was
    // exported.
    for (unsigned m : {MSG_RUN_APP, MSG_INIT_PRG_DATABASE, MSG_BEFORE_RUN_PRG, MSG_INIT_SQ_FORM, MSG_RUN_PRG,
                       MSG_ON_MENU, MSG_OPEN_MASKFORM, MSG_DONE_PRG, MSG_FREE_SQ_FORM, MSG_DONE_APP, 999u})
        EXPECT_EQ(PrgHandleEvent(m, 614, 0, p), 0) << m;
}

TEST_F(Prg770Test, CommonTabsFollowHomeAndMenuCommandsReachThem)
{
    // The same start as avvia() but without MSG_INIT_SQ_FORM, so the tabs and the common commands
    // must not depend on that event.
    THandleEventParams p;
    PrgHandleEvent(MSG_INIT_APP, 0, 0, p);
    CreateMainForm();
    PrgHandleEvent(MSG_INIT_PRG, 0, 0, p);
    QStringList schede;
    for (const TRibbonTab* t : MainForm->RibbonMainForm->tabs())
        schede << t->caption();
    // MSG_INIT_PRG hands over one tab, "Home"; it has to land second, right after "Compilazione".
    EXPECT_EQ(schede, (QStringList{"Compilazione", "Home", "Stampe", "Telematico", "Archivi"}));
    // the telematic tools installed their windows
    TBarItem* visualizzatore = GetBarItemByTag(MainForm->BarManagerMainForm, MENU_VISUALIZZATORE_TELEMATICO);
    ASSERT_NE(visualizzatore, nullptr);
    EXPECT_TRUE(visualizzatore->isEnabled());

    QStringList aperti;
    // Records the path instead of opening it on the desktop; answering true reports the opening as
    // successful.
    FrameHooks().RunShellOpen = [&aperti](const QString& percorso) {
        aperti << percorso;
        return true;
    };
    PrgConf.Dirs.Documenti = dir.path() + QStringLiteral("/Documenti/");
    EXPECT_EQ(PrgHandleEvent(MSG_ON_MENU, MENU_CARTELLA_DOCUMENTI, 0, p), 0);
    EXPECT_EQ(aperti, QStringList{PrgConf.Dirs.Documenti});
}

TEST_F(Prg770Test, RibbonCarriesTheProductCommandsInTheirTabs)
{
    avvia();
    struct Caso {
        int id;
        const char* caption;
        const char* dove;
    };
    for (const Caso& c : {Caso{MENU_PRG_NOVITA, "Novità", "Home/Documentazione"},
                          Caso{MENU_PRG_ISTRUZIONI, "Istruzioni ministeriali", "Home/Istruzioni Modelli"},
                          Caso{MENU_PRG_MODELLI_MINISTERIALI, "Modelli ministeriali", "Home/Istruzioni Modelli"},
                          Caso{MENU_PRG_MODELLI, "Modelli Rivoroz", "Stampe/Modelli"},
                          Caso{MENU_PRG_RIEPILOGO_TRIBUTI, "Riepilogo per codici tributo", "Stampe/Modelli"},
                          Caso{MENU_PRG_IMPORTA_TELEMATICO, "Importazione da file telematico", "Telematico/Telematico"},
                          Caso{MENU_PRG_GENERAZIONE, "Generazione", "Telematico/Telematico"}}) {
        TBarItem* item = voce(c.id);
        ASSERT_NE(item, nullptr) << c.id;
        // Captions such as "Novità" hold an accent, so the literals are decoded as UTF-8 before
        // comparing.
        EXPECT_EQ(item->text(), QString::fromUtf8(c.caption)) << c.id;
        EXPECT_EQ(posizione(c.id), QString::fromUtf8(c.dove)) << c.id;
    }
    QStringList schede;
    for (const TRibbonTab* t : MainForm->RibbonMainForm->tabs())
        schede << t->caption();
    EXPECT_EQ(schede, (QStringList{"Compilazione", "Home", "Stampe", "Telematico", "Archivi"}));

    // the "Avanzate" bar, in order, the F24 take-overs in their drop-down
    QStringList avanzate;
    for (const TBarItemLink* l : MainForm->BarAvanzate->links())
        avanzate << l->item()->text();
    EXPECT_EQ(avanzate, (QStringList{"Cancella ST", "Cancella SV", "Riprese da altri moduli", "Stampa modelli",
                                     "Controllo Entratel"}));
    // The last item, "Controllo Entratel", starts a new group on the bar.
    EXPECT_TRUE(MainForm->BarAvanzate->links().last()->beginGroup());
    // Link 2 is the third entry of the list just compared. The cast gives null if that entry is a
    // plain item and not a drop-down.
    auto* riprese = qobject_cast<TBarSubItem*>(MainForm->BarAvanzate->links()[2]->item());
    ASSERT_NE(riprese, nullptr);
    ASSERT_EQ(riprese->links().size(), 2);
    // The blank at the end belongs to the expected caption.
    EXPECT_EQ(riprese->links()[0]->item()->text(), QStringLiteral("Quadro ST da F24 "));
    EXPECT_EQ(riprese->links()[1]->item()->tag(), MENU_PRG_SV_DA_F24);
}

TEST_F(Prg770Test, CommandsWithoutTheirEntryAreDisabledWithTheReasonUntilInstalled)
{
    avvia();
    // An empty reason means the command is available. The item must agree both ways: enabled
    // exactly when there is no reason, with the reason as its status tip.
    for (int id : ComandiMenuPrg()) {
        TBarItem* item = voce(id);
        ASSERT_NE(item, nullptr) << id;
        const QString motivo = MotivoComandoPrgNonDisponibile(id);
        EXPECT_EQ(item->isEnabled(), motivo.isEmpty()) << id;
        EXPECT_EQ(item->statusTip(), motivo) << id;
    }
    // every command has its entry once the program is installed; one without it is
    // disabled, with the reason
    TBarItem* importa = voce(MENU_PRG_IMPORTA_TELEMATICO);
    EXPECT_TRUE(importa->isEnabled());
    // Installing a null entry takes the command away. The item already on the ribbon has to change
    // at once, so the same pointer is checked before and after.
    InstallaComandoPrg(MENU_PRG_IMPORTA_TELEMATICO, nullptr);
    EXPECT_FALSE(importa->isEnabled());
    EXPECT_TRUE(importa->toolTip().startsWith(
        QStringLiteral("Funzione non ancora disponibile in questa versione del programma: ")));
    // clicking by id says why instead of doing nothing
    menu(MENU_PRG_IMPORTA_TELEMATICO);
    EXPECT_EQ(messaggi(), QStringList{importa->toolTip()});

    int eseguito = 0;
    // Putting an entry back must enable the item and clear the reason; the click then runs it
    // exactly once and shows no message.
    InstallaComandoPrg(MENU_PRG_IMPORTA_TELEMATICO, [&eseguito] { ++eseguito; });
    EXPECT_TRUE(importa->isEnabled());
    EXPECT_TRUE(importa->statusTip().isEmpty());
    menu(MENU_PRG_IMPORTA_TELEMATICO);
    EXPECT_EQ(eseguito, 1);
    EXPECT_TRUE(messaggi().isEmpty());

    // the file's commands are installed by the program itself
    EXPECT_TRUE(voce(MENU_PRG_GENERAZIONE)->isEnabled());
    EXPECT_TRUE(voce(MENU_PRG_CONTROLLO_ENTRATEL)->isEnabled());
    EXPECT_TRUE(voce(MENU_PRG_ST_DA_F24)->isEnabled());
    EXPECT_TRUE(voce(MENU_PRG_SV_DA_F24)->isEnabled());

    // an unattended export that wrote nothing answers a failure, so the run ends with an error
    THandleEventParams p;
    EXPECT_EQ(PrgHandleEvent(MSG_RUN_EXPO, 0, 0, p), 1);
}

TEST_F(Prg770Test, EveryCommandRunsOrIsRefusedWithoutADeclarant)
{
    avvia();
    PrgConf.Dirs.PdfManuali = dir.path() + QStringLiteral("/Manuali/");
    QStringList aperti;
    FrameHooks().RunShellOpen = [&aperti](const QString& percorso) {
        aperti << percorso;
        return true;
    };
    // every entry installed: what is left is the declarant rule
    QList<int> eseguiti;
    // The id is captured by value, so each entry records its own command when it runs.
    for (int id : ComandiMenuPrg())
        InstallaComandoPrg(id, [&eseguiti, id] { eseguiti << id; });
    // The order counts: the first run follows ComandiMenuPrg() and its result is compared with
    // this list element by element.
    const QList<int> senzaDichiarante{MENU_PRG_IMPORTA_TELEMATICO, MENU_PRG_MODELLI, MENU_PRG_GENERAZIONE,
                                      MENU_PRG_RIEPILOGO_TRIBUTI};
    const QList<int> conDichiarante{MENU_PRG_ST_DA_F24, MENU_PRG_SV_DA_F24, MENU_PRG_CONTROLLO_ENTRATEL,
                                    MENU_PRG_STAMPA_MODELLI};
    PrgConf.CurrDich = TPrgConfCurrDich();
    // A refused command still answers 0, so only the list of executed entries tells a refusal from
    // a run.
    for (int id : ComandiMenuPrg())
        EXPECT_EQ(menu(id), 0) << id;
    EXPECT_EQ(eseguiti, senzaDichiarante) << "entries that need a declarant stay still without one";
    // "Cancella ST/SV" without a declarant: no query, no window
    EXPECT_EQ(ui->count(QStringLiteral("dialog")), 0);

    eseguiti.clear();
    PrgConf.CurrDich.CodFiscReale = QStringLiteral("RSSMRA80A01H501U");
    PrgConf.CurrDich.CodFiscEsteso = QStringLiteral("RSSMRA80A01H501U");
    // This time the test sets the order of the clicks, so the two lists joined are also the
    // expected result.
    for (int id : senzaDichiarante + conDichiarante)
        menu(id);
    EXPECT_EQ(eseguiti, senzaDichiarante + conDichiarante);
}

TEST_F(Prg770Test, DocumentsOpenFromTheManualsFolderOrSayWhereToPutThem)
{
    avvia();
    PrgConf.Dirs.PdfManuali = dir.path() + QStringLiteral("/Manuali/");
    QStringList aperti;
    FrameHooks().RunShellOpen = [&aperti](const QString& percorso) {
        aperti << percorso;
        return true;
    };
    const QList<QPair<int, QString>> documenti{{MENU_PRG_ISTRUZIONI, "qrt-2025-istr.pdf"},
                                               {MENU_PRG_NOVITA, "qv-qrt-2025.pdf"},
                                               {MENU_PRG_MODELLI_MINISTERIALI, "qrt-2025-mod.pdf"}};
    // First pass, with the folder not yet created: each command gives exactly one message, naming
    // its file and the folder. Reading the messages inside the loop keeps each document's apart.
    for (const auto& d : documenti) {
        menu(d.first);
        const QStringList visti = messaggi();
        ASSERT_EQ(visti.size(), 1) << d.first;
        EXPECT_TRUE(visti[0].contains(d.second)) << visti[0].toStdString();
        EXPECT_TRUE(visti[0].contains(QStringLiteral("Manuali"))) << "names the folder: " << visti[0].toStdString();
    }
    EXPECT_TRUE(aperti.isEmpty());

    QDir().mkpath(PrgConf.Dirs.PdfManuali);
    for (const auto& d : documenti) {
        // Opening for writing is enough to create the file; it stays empty, since only its
        // presence matters here.
        QFile f(PrgConf.Dirs.PdfManuali + d.second);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    PrgConf.CurrDich = TPrgConfCurrDich(); // documents need no declarant
    for (const auto& d : documenti)
        menu(d.first);
    EXPECT_TRUE(messaggi().isEmpty());
    EXPECT_EQ(aperti, (QStringList{PrgConf.Dirs.PdfManuali + "qrt-2025-istr.pdf",
                                   PrgConf.Dirs.PdfManuali + "qv-qrt-2025.pdf",
                                   PrgConf.Dirs.PdfManuali + "qrt-2025-mod.pdf"}));
}

TEST_F(Prg770Test, UnknownMaskCodesOpenNothing)
{
    THandleEventParams p;
    for (int codice : {614, 610, 617, 0, 12345}) {
        // 82 is the table the register pairs with code 611; a known table must not open a mask
        // when the code is unknown.
        EXPECT_EQ(PrgHandleEvent(MSG_OPEN_MASKFORM, codice, 82, p), 0) << codice;
        // The event answers 0 either way; the false returned here is what shows that no mask
        // matched.
        EXPECT_FALSE(ApriMaskFormPrg(codice)) << codice;
    }
    EXPECT_EQ(ui->count(QStringLiteral("dialog")), 0);
    EXPECT_TRUE(messaggi().isEmpty());
    // the register: every section's code, table and version
    QStringList registro;
    // Each entry becomes "code:table:version", for example "611:82:25.2.27". The list comparison
    // fixes the order too, which is not numeric: 6111 and 6110 follow 611.
    for (const TQuadro770& q : RegistroQuadri770())
        registro << QStringLiteral("%1:%2:%3").arg(q.CodiceMaschera).arg(q.IdRes).arg(q.Versione);
    EXPECT_EQ(registro, (QStringList{"100:3:25.2.3",    "600:50:24.2.26",  "601:51:24.2.26",  "602:52:19.1.22",
                                     "603:53:23.2.3",   "604:54:24.2.26",  "605:55:24.2.26",  "606:56:24.2.26",
                                     "607:57:24.2.26",  "608:58:16.1.27",  "609:59:24.2.26",  "611:82:25.2.27",
                                     "6111:65:25.2.27", "6110:64:25.2.27", "612:84:24.2.27",  "613:63:7.5.31",
                                     "615:66:24.2.26",  "616:68:24.2.27",  "6113:83:24.2.27", "6151:67:25.2.27"}));
}
