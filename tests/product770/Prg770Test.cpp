#include "frame/LibApplication.h"
#include "frame/LibConfig.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibRibbon.h"
#include "mainwindow/LibMainForm.h"
#include "mainwindow/LibMenuComune.h"
#include "product770/Prg770.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class Prg770Test : public ::testing::Test {
protected:
    QTemporaryDir dir;
    testsupport::ScriptedUi ui;

    void SetUp() override { ResetFrameGlobals(); }
    void TearDown() override
    {
        FreeMainForm();
        ResetComandiComuni();
        ResetFrameHooks();
        ResetFrameGlobals();
    }
};

} // namespace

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
    ASSERT_EQ(schede.size(), 1u);
    EXPECT_EQ(schede[0].caption, QStringLiteral("Home"));
    ASSERT_EQ(schede[0].gruppi.size(), 2);
    EXPECT_EQ(schede[0].gruppi[0].voci[0].caption, QStringLiteral("Novità"));
    EXPECT_EQ(schede[0].gruppi[1].voci[1].id, MENU_PRG_MODELLI_MINISTERIALI);
}

TEST_F(Prg770Test, AnswersZeroToEveryEvent)
{
    THandleEventParams p;
    for (unsigned m : {MSG_RUN_APP, MSG_INIT_PRG_DATABASE, MSG_BEFORE_RUN_PRG, MSG_INIT_SQ_FORM, MSG_RUN_PRG,
                       MSG_ON_MENU, MSG_OPEN_MASKFORM, MSG_DONE_PRG, MSG_FREE_SQ_FORM, MSG_DONE_APP, 999u})
        EXPECT_EQ(PrgHandleEvent(m, 614, 0, p), 0) << m;
}

TEST_F(Prg770Test, CommonTabsFollowHomeAndMenuCommandsReachThem)
{
    THandleEventParams p;
    PrgHandleEvent(MSG_INIT_APP, 0, 0, p);
    CreateMainForm();
    PrgHandleEvent(MSG_INIT_PRG, 0, 0, p);
    QStringList schede;
    for (const TRibbonTab* t : MainForm->RibbonMainForm->tabs())
        schede << t->caption();
    EXPECT_EQ(schede, (QStringList{"Compilazione", "Home", "Stampe", "Telematico", "Archivi"}));
    // the telematic tools installed their windows
    TBarItem* visualizzatore = GetBarItemByTag(MainForm->BarManagerMainForm, MENU_VISUALIZZATORE_TELEMATICO);
    ASSERT_NE(visualizzatore, nullptr);
    EXPECT_TRUE(visualizzatore->isEnabled());

    QStringList aperti;
    FrameHooks().RunShellOpen = [&aperti](const QString& percorso) {
        aperti << percorso;
        return true;
    };
    PrgConf.Dirs.Documenti = dir.path() + QStringLiteral("/Documenti/");
    EXPECT_EQ(PrgHandleEvent(MSG_ON_MENU, MENU_CARTELLA_DOCUMENTI, 0, p), 0);
    EXPECT_EQ(aperti, QStringList{PrgConf.Dirs.Documenti});
}
