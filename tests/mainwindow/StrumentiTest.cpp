// The main window's ribbon: the frame's tab "Strumenti" and the choice of a skin
// from its menu "Tema", driven like the operator does, offscreen.

#include "frame/LibComandiFrame.h"
#include "frame/LibGlobals.h"
#include "frame/LibHandleEvent.h"
#include "frame/LibHooks.h"
#include "frame/LibRibbon.h"
#include "frame/LibServiziFrame.h"
#include "frame/LibSkin.h"
#include "mainwindow/LibMainForm.h"
#include "support/TestSupport.h"

#include <QMenu>
#include <QStatusBar>
#include <QTabBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Caption and tag of one ribbon entry, so that a whole toolbar or menu can be checked with a
// single list comparison. QList compares element by element through this operator, so a wrong
// order fails just like a wrong caption.
struct Voce {
    QString caption;
    int id;
    bool operator==(const Voce& o) const { return caption == o.caption && id == o.id; }
};

// GoogleTest finds this through the namespace of Voce and uses it for each list element, so a
// failed comparison shows captions and ids instead of raw bytes.
void PrintTo(const Voce& v, std::ostream* os)
{
    *os << v.caption.toStdString() << " " << v.id;
}

// Follows the links in their stored order and keeps it in the result. Both the list and the item
// behind each link are dereferenced unchecked, so neither may be null.
QList<Voce> voci(const TBarLinkList* lista)
{
    QList<Voce> r;
    for (const TBarItemLink* l : lista->links())
        r << Voce{l->item()->text(), l->item()->tag()};
    return r;
}

// GoogleTest builds a new fixture for each test, but the window, the hooks and PrgConf are global.
// They are therefore reset on both sides of a test, so that a skin or a disabled update can't leak
// into the next one.
class Strumenti : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFrameGlobals();
        ResetFrameHooks();
        InterfacciaAttiva = true;
        InstallaServiziFrame();
        InstallaMainForm();
        // Set after the services are installed, so that this recorder is the save hook in force
        // during the test. It captures the fixture and must not be called once the fixture is
        // gone.
        FrameHooks().SalvaImpostazioni = [this] {
            salvate << PrgConf.Impostazioni.Utente.CurrentSkin;
            return true;
        };
    }
    void TearDown() override
    {
        // The window goes first, while the hooks and globals it was running with are still in
        // place.
        FreeMainForm();
        ResetFrameHooks();
        ResetFrameGlobals();
    }

    // The run's steps: the main window, the user's skin, then the tab.
    void avvia(int skin)
    {
        CreateMainForm();
        MainForm->HandleEvent = AppHandleEvent;
        PrgConf.Impostazioni.Utente.CurrentSkin = skin;
        // The skin is set before the menu exists, so CreaMenuStrumenti has to mark the current
        // entry by itself; the first test checks this with skin 2.
        SetSkinGlb(PrgConf.Impostazioni.Utente.CurrentSkin);
        CreaMenuStrumenti();
        MainForm->show();
    }

    // One entry for each call of the save hook, holding the skin that was current at that moment.
    QList<int> salvate;
};

TEST_F(Strumenti, TabCarriesItsItemsInTheirOrder)
{
    PrgConf.UpgradeInfo.UrlFileIni = QStringLiteral("http://aggiornamenti.invalid/uptxt/set-qrt-2025.txt");
    avvia(2);
    TRibbonTab* tab = GetRibbonTab(QStringLiteral("Strumenti"));
    ASSERT_NE(tab, nullptr);
    // The ampersand that Qt uses as a mnemonic marker is removed before comparing.
    EXPECT_EQ(MainForm->RibbonMainForm->tabBar()->tabText(MainForm->RibbonMainForm->tabs().indexOf(tab)).remove('&'),
              QStringLiteral("Strumenti"));
    ASSERT_EQ(tab->groups().size(), 3);
    EXPECT_EQ(tab->groups()[0]->caption(), QStringLiteral("Impostazioni"));
    EXPECT_EQ(tab->groups()[1]->caption(), QStringLiteral("Aggiornamenti"));
    EXPECT_EQ(tab->groups()[2]->caption(), QStringLiteral("Aspetto"));
    EXPECT_EQ(voci(tab->groups()[0]->toolBar()), (QList<Voce>{{"Modifica", 50004}}));
    EXPECT_TRUE(qobject_cast<TBarButton*>(GetBarItemByTag(MainForm->BarManagerMainForm, 50004))->isLarge());
    EXPECT_EQ(voci(tab->groups()[1]->toolBar()), (QList<Voce>{{"Ricerca", 50007}, {"Apri cartella", 50009}}));
    EXPECT_EQ(voci(tab->groups()[2]->toolBar()), (QList<Voce>{{"Tema", 50300}}));

    auto* tema = qobject_cast<TBarSubItem*>(GetBarItemByTag(MainForm->BarManagerMainForm, MENU_TEMA));
    ASSERT_NE(tema, nullptr);
    // The order is that of the menu, not of the ids: 50326 follows 50318, and 50329 and 50330
    // close the list after the 2013 skins.
    const QList<Voce> attese = {
        {"Blu", 50301}, {"Nero", 50302}, {"Argento", 50303}, {"Caramel", 50304}, {"Imaginary", 50305},
        {"Lilian", 50306}, {"Money Twins", 50307}, {"Office 2007 Nero", 50308}, {"Office 2007 Blu", 50309},
        {"Office 2007 Argento", 50310}, {"Office 2007 Green", 50311}, {"Office 2007 Pink", 50312},
        {"Coffee", 50313}, {"Glass Oceans", 50314}, {"Liquid Sky", 50315}, {"London Liquid Sky", 50316},
        {"Mac", 50317}, {"Stardust", 50318}, {"Office 2010 Nero", 50326}, {"Office 2010 Blu", 50327},
        {"Office 2010 Argento", 50328}, {"Office 2013 Grigio scuro", 50331}, {"Office 2013 Grigio chiaro", 50332},
        {"Office 2013 Bianco", 50333}, {"Express style", 50329}, {"VS 2010", 50330}};
    EXPECT_EQ(voci(tema), attese);
    // As many actions as links, so the popup holds nothing besides the skins.
    EXPECT_EQ(tema->popup()->actions().size(), 26);
    // The skin read at start-up is marked once the menu exists.
    EXPECT_TRUE(GetBarItemByTag(MainForm->BarManagerMainForm, 50303)->isChecked());

    // The buttons are on screen once their tab is in front, and their clicks reach the
    // frame as commands.
    MainForm->RibbonMainForm->setActiveTab(tab);
    // The tool button is found by its object name, "Button" followed by the item's tag.
    auto* modifica = MainForm->findChild<QToolButton*>(QStringLiteral("Button50004"));
    ASSERT_NE(modifica, nullptr);
    EXPECT_TRUE(modifica->isVisible());
}

TEST_F(Strumenti, WithoutUpdatesTheGroupIsLeftOut)
{
    PrgConf.UpgradeInfo.UrlFileIni = QStringLiteral("http://aggiornamenti.invalid/uptxt/set-qrt-2025.txt");
    // The address is the same as in the first test, so this flag alone accounts for the missing
    // group. "Aspetto" moves up from index 2 to 1.
    PrgConf.UpgradeInfo.Disabled = true;
    avvia(0);
    TRibbonTab* tab = GetRibbonTab(QStringLiteral("Strumenti"));
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(tab->groups().size(), 2);
    EXPECT_EQ(tab->groups()[1]->caption(), QStringLiteral("Aspetto"));
}

TEST_F(Strumenti, ChoosingASkinInTheMenuChecksItAndSavesIt)
{
    QList<int> eventiProdotto;
    // Keeps menu commands only, as other messages pass through the same handler.
    HandleEventApplicazione = [&](unsigned Msg, int wParam, int, THandleEventParams&) {
        if (Msg == MSG_ON_MENU)
            eventiProdotto << wParam;
        return 0;
    };
    avvia(2);
    // Drops whatever start-up may have saved, so that the list below counts only the operator's
    // choice.
    salvate.clear();
    auto* tema = qobject_cast<TBarSubItem*>(GetBarItemByTag(MainForm->BarManagerMainForm, MENU_TEMA));
    ASSERT_NE(tema, nullptr);
    QAction* mac = nullptr;
    for (QAction* a : tema->popup()->actions())
        if (a->text() == QLatin1String("Mac"))
            mac = a;
    ASSERT_NE(mac, nullptr);
    // chosen on its own tab, which puts the selection panel away
    MainForm->RibbonMainForm->setActiveTab(GetRibbonTab(QStringLiteral("Strumenti"), MainForm->BarManagerMainForm));
    mac->trigger();

    // The skin number is the tag's distance from the first entry: 50317 - 50301 = 16. Likewise
    // skin 2 of the start is tag 50303.
    EXPECT_EQ(PrgConf.Impostazioni.Utente.CurrentSkin, 16);
    EXPECT_EQ(PrgConf.Impostazioni.Utente.CurrentSkinName, QStringLiteral("McSkin"));
    // A single save, and made after the setting was updated, since the hook reads CurrentSkin when
    // it is called.
    EXPECT_EQ(salvate, QList<int>{16});
    EXPECT_TRUE(mac->isChecked());
    EXPECT_EQ(qobject_cast<TBarItem*>(mac)->imageIndex(), IMMAGINE_SKIN_CORRENTE);
    // Choosing one skin takes the mark off the previous one.
    EXPECT_FALSE(GetBarItemByTag(MainForm->BarManagerMainForm, 50303)->isChecked());
    EXPECT_EQ(MainForm->RibbonMainForm->colorSchemeName(), QStringLiteral("McSkin"));
    // The command still reaches the product.
    EXPECT_EQ(eventiProdotto, QList<int>{50317});
    // The handler refers to a local list of this test, so it must be removed before the list goes
    // out of scope.
    HandleEventApplicazione = nullptr;
}

TEST_F(Strumenti, ProductTabsAndTheAvanzateBar)
{
    avvia(0);
    TSchedaRibbon home;
    home.caption = QStringLiteral("Home");
    TVoceRibbon novita;
    novita.caption = QStringLiteral("Novità");
    novita.id = 201;
    home.gruppi << TGruppoRibbon{QStringLiteral("Documentazione"), {novita}};
    FrameHooks().AggiungiSchedaRibbon(home);
    // Found although the tab was added as "Home": the lookup ignores case.
    ASSERT_NE(GetRibbonTab(QStringLiteral("home")), nullptr);
    EXPECT_NE(GetBarItemByTag(MainForm->BarManagerMainForm, 201), nullptr);

    // A video list adds its group to "Home" only.
    TSchedaRibbon video = MenuVideo(QStringLiteral("[1]\r\ncaption=Primo\r\ndescrizione=d\r\nlink=http://v/1\r\n"));
    FrameHooks().AggiungiSchedaRibbon(video);
    // Section [1] of the list gives the offset from MENU_VIDEO_BASE, and the item carries its link
    // in the description.
    TBarItem* primo = GetBarItemByTag(MainForm->BarManagerMainForm, MENU_VIDEO_BASE + 1);
    ASSERT_NE(primo, nullptr);
    EXPECT_EQ(primo->description(), QStringLiteral("http://v/1"));
    EXPECT_EQ(GetRibbonTab(QStringLiteral("Home"))->groups().last()->caption(), QStringLiteral("Formazione"));

    const TBarRef b = AddBarButtonAvanzate(TBarRef(), QStringLiteral("Ricalcola"), 9001, QString(), -1, false,
                                           true, false);
    // The returned reference and the first link of the bar must lead to the same item object.
    EXPECT_EQ(MainForm->BarAvanzate->links().constFirst()->item(), b.as<TBarItem>());

    SetVisibleStatusBar(false);
    // isVisible is also false under a hidden parent; the check means something because avvia has
    // already shown the window.
    EXPECT_FALSE(MainForm->StatusBarMain->isVisible());
}

} // namespace
