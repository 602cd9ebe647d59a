// The ribbon helpers and the skins, on a main window offscreen.

#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibRibbon.h"
#include "frame/LibSkin.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QMainWindow>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QProxyStyle>
#include <QStandardItemModel>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Builds a real main window with ribbon, side bar and status bar, then publishes it through
// SetMainFormBars, because helpers such as AddRibbonTab can be called without naming a form. Every
// test gets its own manager, so the same command ids can be used again from one test to the next.
class RibbonSkin : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFrameGlobals();
        InterfacciaAttiva = true;
        form = new QMainWindow;
        manager = new TBarManager(form);
        ribbon = new TRibbon(manager, form);
        form->setMenuWidget(ribbon);
        avanzate = manager->addBar();
        auto* strip = new QToolBar(QStringLiteral("Avanzate"), form);
        strip->addWidget(new TBarView(avanzate, strip));
        form->addToolBar(Qt::LeftToolBarArea, strip);
        form->setStatusBar(new QStatusBar(form));
        // Comes after every part exists: the helpers work on the pointers handed over here.
        SetMainFormBars({form, manager, ribbon, form->statusBar(), avanzate});
        form->show();
    }
    // The bars are withdrawn before the form is deleted, so that no helper is left with pointers
    // to dead widgets. The hooks go too, since a test may install one that captures its own local
    // variables by reference.
    void TearDown() override
    {
        SetMainFormBars({});
        ResetFrameHooks();
        delete form;
        ResetFrameGlobals();
    }

    // Created with new in SetUp; TearDown deletes only the form, and the manager and the ribbon
    // were built on it.
    QMainWindow* form = nullptr;
    TBarManager* manager = nullptr;
    TRibbon* ribbon = nullptr;
    TBar* avanzate = nullptr;
};

// Each helper returns a TBarRef that serves as the parent of the next call. as<T>() gives null
// when the reference holds something else, hence the asserts before the pointers are used.
TEST_F(RibbonSkin, TabGroupButtonChain)
{
    const TBarRef tab = AddRibbonTab(QStringLiteral("Home"), true);
    ASSERT_NE(tab.as<TRibbonTab>(), nullptr);
    EXPECT_EQ(GetRibbon(form), ribbon);
    EXPECT_EQ(GetRibbon(nullptr), nullptr);
    // The same caption in another letter case is the same tab, renamed as written.
    const TBarRef again = AddRibbonTab(QStringLiteral("HOME"), false);
    EXPECT_EQ(again.component(), tab.component());
    EXPECT_EQ(ribbon->tabs().size(), 1);
    EXPECT_EQ(ribbon->tabBar()->tabText(0), QStringLiteral("HOME"));
    // The false passed with the second call hid the tab, although it already existed: a repeated
    // call updates both caption and visibility.
    EXPECT_FALSE(ribbon->tabBar()->isTabVisible(0));
    EXPECT_EQ(GetRibbonTab(QStringLiteral("home")), tab.as<TRibbonTab>());
    EXPECT_EQ(GetRibbonTab(QStringLiteral("Altro")), nullptr);
    // Brings back the caption "Home" and makes the tab visible again before the groups are filled.
    AddRibbonTab(QStringLiteral("Home"), true);

    const TBarRef group = AddRibbonGroup(tab, QStringLiteral("Documentazione"), true);
    auto* bar = group.as<TBar>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->hiddenFromCustomizing());
    EXPECT_EQ(tab.as<TRibbonTab>()->groups().constFirst()->caption(), QStringLiteral("Documentazione"));

    // After the image index come three flags: enabled, small, and "same group as the one before".
    // The last two read the other way round from the getters: false, false here gives isLarge()
    // true and beginGroup() true, while the true that ends the next call gives beginGroup() false.
    const TBarRef novita = AddBarButton(group, QStringLiteral("Novità"), 201, 5, true, false, false, glTop,
                                        QStringLiteral("Le novità dell'anno"));
    const TBarRef senzaImmagine = AddBarButton(group, QStringLiteral("Istruzioni"), 200, -1, false, false, true);
    const TBarRef senzaCaption = AddBarButton(group, QString(), 204, 3, true, true, false);
    auto* b1 = novita.as<TBarButton>();
    auto* b2 = senzaImmagine.as<TBarButton>();
    auto* b3 = senzaCaption.as<TBarButton>();
    ASSERT_TRUE(b1 && b2 && b3);
    EXPECT_TRUE(b1->isLarge());
    // A large button keeps its picture in largeImageIndex; the small one below has its own in
    // imageIndex.
    EXPECT_EQ(b1->largeImageIndex(), 5);
    EXPECT_FALSE(b1->largeImageGrayScale());
    EXPECT_EQ(b1->glyphLayout(), glTop);
    // Caption and image together give psCaptionGlyph. With either one missing, as in b2 (image -1)
    // and b3 (empty caption), the style stays psStandard.
    EXPECT_EQ(b1->paintStyle(), psCaptionGlyph);
    EXPECT_EQ(b1->toolTip(), QStringLiteral("Le novità dell'anno"));
    EXPECT_EQ(b2->paintStyle(), psStandard);
    EXPECT_FALSE(b2->isEnabled());
    EXPECT_FALSE(b3->isLarge());
    EXPECT_EQ(b3->imageIndex(), 3);
    EXPECT_EQ(b3->paintStyle(), psStandard);
    ASSERT_EQ(bar->links().size(), 3);
    EXPECT_TRUE(bar->links()[0]->beginGroup());
    EXPECT_FALSE(bar->links()[1]->beginGroup()); // same group
    EXPECT_TRUE(bar->links()[2]->beginGroup());
    // The buttons are on screen in the group.
    auto* shown = tab.as<TRibbonTab>()->groups().constFirst()->findChild<QToolButton*>(QStringLiteral("Button201"));
    ASSERT_NE(shown, nullptr);
    // The tool button is found by the name "Button" plus the command id, and it shows the bar item
    // itself as its action, so changes to the item reach the screen.
    EXPECT_EQ(shown->defaultAction(), b1);

    // A drop-down, its buttons (small, whatever is asked) and a button put on an item link.
    const TBarRef sub = AddBarSubItem(group, QStringLiteral("Altro"), 300, 7, true, false, QStringLiteral("menu"));
    auto* s = sub.as<TBarSubItem>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->imageIndex(), 7);
    EXPECT_EQ(s->tag(), 300);
    const TBarRef voce = AddBarButton(sub, QStringLiteral("Voce"), 301, 1, true, false, true);
    // The small flag was false, yet the button is not large: inside a drop-down the request is
    // overruled.
    EXPECT_FALSE(voce.as<TBarButton>()->isLarge());
    EXPECT_EQ(s->popup()->actions(), QList<QAction*>{voce.as<QAction>()});
    // A link as parent means replacement: the link keeps its place in the bar and receives the new
    // item. Its group flag follows the new call, so link 1, which did not begin a group before,
    // does now.
    const TBarRef sostituto =
        AddBarButton(TBarRef(bar->links()[1]), QStringLiteral("Sostituto"), 202, -1, true, false, false);
    EXPECT_EQ(bar->links()[1]->item(), sostituto.as<TBarItem>());
    EXPECT_TRUE(bar->links()[1]->beginGroup());

    // Lookups by command id.
    EXPECT_EQ(GetBarItemByTag(manager, 201), b1);
    EXPECT_EQ(GetDataBarItem(b1), 201);
    // A null item gives 0, so 0 cannot serve as a real command id for callers that test the
    // result.
    EXPECT_EQ(GetDataBarItem(nullptr), 0);
    EXPECT_EQ(GetBarItemByTag(manager, 999), nullptr);
    EXPECT_EQ(GetBarItemByTag(nullptr, 201), nullptr);
    // Command ids are not forced to be unique. The second 201 is accepted, and lookups go on
    // finding the earlier button.
    AddBarButton(group, QStringLiteral("Doppio"), 201, -1, true, false, false);
    EXPECT_EQ(GetBarItemByTag(manager, 201), b1); // the first in item order
}

TEST_F(RibbonSkin, InvalidMarkerRunsThroughTheChain)
{
    // Counted before the refused calls and compared after them, to show that a failing helper
    // leaves no half-made item or bar in the manager.
    const int componentsBefore = int(manager->items().size() + manager->bars().size());
    // Parents that cannot take the item answer -1, and -1 passes on.
    EXPECT_TRUE(AddRibbonGroup(TBarRef::Invalid(), QStringLiteral("G"), true) == -1);
    // An empty reference (0) and the invalid marker (-1) are different values, but both are
    // refused as parents.
    EXPECT_TRUE(AddRibbonGroup(TBarRef(), QStringLiteral("G"), true) == -1);
    // The type of the parent matters as well: a bar is a valid component but not a tab, so it
    // cannot hold a group.
    EXPECT_TRUE(AddRibbonGroup(TBarRef(avanzate), QStringLiteral("G"), true) == -1);
    EXPECT_TRUE(AddBarButton(TBarRef::Invalid(), QStringLiteral("B"), 1, -1, true, false, false) == -1);
    EXPECT_TRUE(AddBarButton(TBarRef(form), QStringLiteral("B"), 1, -1, true, false, false) == -1);
    EXPECT_TRUE(AddBarSubItem(TBarRef(), QStringLiteral("S"), 1, -1, true, false) == -1);
    EXPECT_EQ(int(manager->items().size() + manager->bars().size()), componentsBefore);

    // A chain built without a main window does nothing and raises nothing.
    SetMainFormBars({});
    const TBarRef tab = AddRibbonTab(QStringLiteral("Strumenti"), true);
    EXPECT_TRUE(tab == -1);
    const TBarRef group = AddRibbonGroup(tab, QStringLiteral("Impostazioni"), true);
    EXPECT_TRUE(group == -1);
    EXPECT_TRUE(AddBarButton(group, QStringLiteral("Modifica"), 50004, -1, true, false, false) == -1);
    // With an empty parent this helper falls back on the published side bar; none is published
    // now, so it also answers -1.
    EXPECT_TRUE(AddBarButtonAvanzate(TBarRef(), QStringLiteral("x"), 1, QString(), -1, false, true, true) == -1);
    EXPECT_EQ(GetRibbonTab(QStringLiteral("Strumenti")), nullptr);
    EXPECT_EQ(int(manager->items().size() + manager->bars().size()), componentsBefore);

    // A form without a ribbon answers -1 as well.
    QWidget plain;
    TBarManager other(&plain);
    // The manager is passed explicitly here, so the failure comes from its form having no ribbon
    // and not from the missing main window.
    EXPECT_TRUE(AddRibbonTab(QStringLiteral("Home"), true, &other) == -1);
    // A reference to a real widget must not compare equal to the marker, or a good parent would be
    // taken for a failed one.
    EXPECT_FALSE(TBarRef(&plain) == -1);
    EXPECT_TRUE(TBarRef() == 0);
}

// Both setters return the state found before the call, not whether the call succeeded. False can
// therefore mean "was off" or "no such item", and a caller cannot tell the two apart from the
// result alone.
TEST_F(RibbonSkin, EnableShowHideByCommandId)
{
    const TBarRef group = AddRibbonGroup(AddRibbonTab(QStringLiteral("Home"), true), QStringLiteral("G"), true);
    auto* item = AddBarButton(group, QStringLiteral("Verificata"), 50061, -1, true, false, false).as<TBarItem>();
    EXPECT_TRUE(SetEnabledBarItemByTag(manager, 50061, false));
    EXPECT_FALSE(item->isEnabled());
    // Returns false because the item was disabled a moment ago; the next line shows that it has
    // been enabled all the same.
    EXPECT_FALSE(SetEnabledBarItemByTag(manager, 50061, true));
    EXPECT_TRUE(item->isEnabled());
    EXPECT_FALSE(SetEnabledBarItemByTag(manager, 1, true)); // no such item
    EXPECT_FALSE(SetEnabledBarItemByTag(nullptr, 50061, true));

    EXPECT_TRUE(SetVisibleBarItemByTag(manager, 50061, false));
    EXPECT_EQ(item->visibility(), ivNever);
    // findChild also finds hidden widgets, so a null here would mean that the button is gone and
    // not just invisible.
    auto* button = form->findChild<QToolButton*>(QStringLiteral("Button50061"));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isVisible());
    EXPECT_FALSE(SetVisibleBarItemByTag(manager, 50061, true));
    // Looked up again by name instead of through the earlier pointer, so the check does not depend
    // on the ribbon keeping the same widget.
    EXPECT_TRUE(form->findChild<QToolButton*>(QStringLiteral("Button50061"))->isVisible());
    // Shown only while customising counts as "not always": false, and the new state is set.
    item->setVisibility(ivInCustomizing);
    EXPECT_FALSE(SetVisibleBarItemByTag(manager, 50061, true));
    EXPECT_EQ(item->visibility(), ivAlways);
    EXPECT_FALSE(SetVisibleBarItemByTag(manager, 7, true));
}

TEST_F(RibbonSkin, AvanzatePopupAndStatusBar)
{
    // An empty parent sends the button to the published side bar; a drop-down passed as parent, as
    // further down, receives it instead.
    const TBarRef b = AddBarButtonAvanzate(TBarRef(), QStringLiteral("Ricalcola"), 700, QStringLiteral("hint"), -1,
                                           false, true, true);
    ASSERT_NE(b.as<TBarButton>(), nullptr);
    const TBarRef s = AddBarSubItemAvanzate(TBarRef(), QStringLiteral("Altro"), 701, QString(), -1, true);
    ASSERT_EQ(avanzate->links().size(), 2);
    EXPECT_EQ(avanzate->links()[0]->item(), b.as<TBarItem>());
    EXPECT_TRUE(avanzate->links()[0]->beginGroup());
    EXPECT_FALSE(avanzate->links()[1]->beginGroup()); // the drop-down never starts a group
    EXPECT_TRUE(AddBarButtonAvanzate(s, QStringLiteral("Dentro"), 702, QString(), -1, false, true, false).as<TBarButton>());
    EXPECT_EQ(s.as<TBarSubItem>()->links().size(), 1);

    TBarPopupMenu popup(manager);
    AddBarButton(TBarRef(&popup), QStringLiteral("Sezione A"), 1, -1, true, false, false);
    AddBarButton(TBarRef(&popup), QStringLiteral("Sezione B"), 2, -1, true, false, false);
    // Taken after both buttons were added: the drop to items - 2 proves that emptying the menu
    // removes the items from the manager and not only their links. Left behind, they would still
    // be found by command id.
    const int items = int(manager->items().size());
    SvuotaPopupMenu(&popup);
    EXPECT_TRUE(popup.links().isEmpty());
    EXPECT_TRUE(popup.menu()->actions().isEmpty());
    EXPECT_EQ(int(manager->items().size()), items - 2);
    // Null is accepted and does nothing.
    SvuotaPopupMenu(nullptr);

    SetVisibleStatusBar(false);
    EXPECT_FALSE(form->statusBar()->isVisible());
    SetVisibleStatusBar(true);
    EXPECT_TRUE(form->statusBar()->isVisible());
}

// The menu "Tema" as the frame's "Strumenti" tab builds it.
TBarSubItem* menuTema()
{
    // Needs the published main window: without it the chain yields -1 and the function returns
    // null. GetSkin is dereferenced unchecked in the loop, which holds as long as ComandiMenuTema
    // lists only commands that have a skin. The index is the command minus MENU_TEMA_BASE, so
    // 50317 stands for skin 16.
    const TBarRef group =
        AddRibbonGroup(AddRibbonTab(QStringLiteral("Strumenti"), true), QStringLiteral("Aspetto"), true);
    const TBarRef tema = AddBarSubItem(group, QStringLiteral("Tema"), MENU_TEMA, -1, true, false);
    for (int comando : ComandiMenuTema())
        AddBarButton(tema, QString::fromLatin1(GetSkin(comando - MENU_TEMA_BASE)->Caption), comando, -1, true, true,
                     true);
    return tema.as<TBarSubItem>();
}

TEST_F(RibbonSkin, SkinTableAndMenuOrder)
{
    // The indexes reach 32 but only 26 have a skin, so the size of the list is not an upper limit
    // for an index.
    EXPECT_EQ(ElencoSkin().size(), 26);
    const QList<int> ordine = ComandiMenuTema();
    ASSERT_EQ(ordine.size(), 26);
    EXPECT_EQ(ordine.mid(0, 3), (QList<int>{50301, 50302, 50303}));
    // The menu does not follow the numbers: 50331 to 50333 come before 50329 and 50330. Code that
    // needs a skin must use the command, never the position in the menu.
    EXPECT_EQ(ordine.mid(18), (QList<int>{50326, 50327, 50328, 50331, 50332, 50333, 50329, 50330}));
    // Nome identifies the skin in the settings and for PaletteSkin, Caption is what the menu
    // shows; here they differ.
    EXPECT_EQ(GetSkin(16)->Nome, QStringLiteral("McSkin"));
    EXPECT_EQ(GetSkin(16)->Caption, QStringLiteral("Mac"));
    // A gap in the numbering: index 20 answers null, and the tests below use it as the index
    // without a skin.
    EXPECT_EQ(GetSkin(20), nullptr);

    const struct {
        int indice;
        TTMSStyle stile;
    } glow[] = {{0, tsOffice2010Blue}, {8, tsOffice2010Blue}, {26, tsOffice2010Blue}, {7, tsOffice2010Black},
                {25, tsOffice2010Black}, {9, tsOffice2007Silver}, {30, tsOffice2013Gray},
                {31, tsOffice2013LightGray}, {32, tsOffice2013White}, {1, tsOffice2010Silver},
                {20, tsOffice2010Silver}};
    // The style is defined for indexes without a skin as well: 20 gives tsOffice2010Silver, just
    // as 1 does.
    for (const auto& g : glow)
        EXPECT_EQ(GetGlowButtonStyle(g.indice), g.stile) << g.indice;

    const struct {
        int id;
        TRibbonColorSchemeAccent accento;
    } accenti[] = {{3, rcsaGreen}, {4, rcsaGreen}, {6, rcsaGreen}, {11, rcsaGreen}, {13, rcsaGreen},
                   {14, rcsaGreen}, {18, rcsaGreen}, {22, rcsaGreen}, {25, rcsaGreen}, {5, rcsaOrange},
                   {19, rcsaOrange}, {23, rcsaOrange}, {0, rcsaBlue}, {12, rcsaBlue}, {26, rcsaBlue},
                   {40, rcsaBlue}};
    // The key is the application's id, not the skin's index. Ids outside the green and orange
    // groups, such as 0 or 40, get blue.
    for (const auto& a : accenti)
        EXPECT_EQ(GetRibbonColorSchemeAccent(a.id), a.accento) << a.id;

    // Every skin has its own palette; an unknown name gives the style's own.
    QSet<QRgb> finestre;
    for (const TSkinInfo& s : ElencoSkin())
        finestre.insert(PaletteSkin(QString::fromLatin1(s.Nome)).color(QPalette::Window).rgb());
    // The set drops equal colours, so 26 entries mean that no two skins share a window colour.
    EXPECT_EQ(finestre.size(), 26);
}

TEST_F(RibbonSkin, ChoosingASkinChecksItsItemAndSavesIt)
{
    int salvataggi = 0;
    int skinSalvata = -1;
    // Reads the setting at the moment of saving, which proves that the new index is already in
    // PrgConf when the hook runs. Saving first would store the previous skin.
    FrameHooks().SalvaImpostazioni = [&] {
        ++salvataggi;
        skinSalvata = PrgConf.Impostazioni.Utente.CurrentSkin;
        return true;
    };
    // Application 19 belongs to the orange accents; it is set before any skin is applied so that
    // the ribbon can pick it up.
    PrgConf.AppInfo.IdApplicazione = 19;
    TBarSubItem* tema = menuTema();
    ASSERT_NE(tema, nullptr);
    QStringList captions;
    for (QAction* a : tema->popup()->actions())
        captions << a->text();
    EXPECT_EQ(captions.mid(21), (QStringList{"Office 2013 Grigio scuro", "Office 2013 Grigio chiaro",
                                             "Office 2013 Bianco", "Express style", "VS 2010"}));

    // The operator picks "Mac" in the menu: the frame turns the command into its skin.
    manager->onClick = [](TBarItem* i) {
        // Lets through only the commands of the theme entries, up to base + 32, the highest skin
        // index. Any other item would be turned into a meaningless index.
        if (i->tag() > MENU_TEMA && i->tag() <= MENU_TEMA_BASE + 32)
            SetSkinGlb(i->tag() - MENU_TEMA_BASE);
    };
    QAction* mac = nullptr;
    for (QAction* a : tema->popup()->actions())
        if (a->text() == QLatin1String("Mac"))
            mac = a;
    ASSERT_NE(mac, nullptr);
    // Goes the whole way of a real click: action, manager's onClick, SetSkinGlb, settings, hook,
    // menu mark.
    mac->trigger();
    EXPECT_EQ(PrgConf.Impostazioni.Utente.CurrentSkin, 16);
    EXPECT_EQ(PrgConf.Impostazioni.Utente.CurrentSkinName, QStringLiteral("McSkin"));
    EXPECT_EQ(salvataggi, 1);
    EXPECT_EQ(skinSalvata, 16);
    auto* item = GetBarItemByTag(manager, 50317);
    EXPECT_TRUE(item->isChecked());
    EXPECT_EQ(item->imageIndex(), IMMAGINE_SKIN_CORRENTE);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), PaletteSkin(QStringLiteral("McSkin")).color(QPalette::Window));
    const auto* stile = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_NE(stile, nullptr);
    // The skin's style is a proxy over Fusion, so the look does not depend on the desktop's own
    // style.
    EXPECT_EQ(stile->baseStyle()->name().toLower(), QStringLiteral("fusion"));
    EXPECT_EQ(ribbon->colorSchemeName(), QStringLiteral("McSkin"));
    EXPECT_EQ(ribbon->colorSchemeAccent(), rcsaOrange); // the application's accent, whatever the skin

    // Another skin moves the mark.
    SetSkinGlb(1);
    EXPECT_FALSE(item->isChecked());
    // Losing the mark means losing both the check and the image; -1 is "no image".
    EXPECT_EQ(item->imageIndex(), -1);
    EXPECT_TRUE(GetBarItemByTag(manager, 50302)->isChecked());

    // An index without a skin keeps the name, is saved as it is and marks nothing.
    SetSkinGlb(20);
    EXPECT_EQ(PrgConf.Impostazioni.Utente.CurrentSkin, 20);
    // "Black" is the name left by skin 1, so after this call index and name no longer describe the
    // same skin.
    EXPECT_EQ(PrgConf.Impostazioni.Utente.CurrentSkinName, QStringLiteral("Black"));
    EXPECT_EQ(skinSalvata, 20);
    for (QAction* a : tema->popup()->actions())
        EXPECT_FALSE(a->isChecked()) << a->text().toStdString();

    // The same skin again (as the start applies the stored one) has nothing new to store.
    EXPECT_EQ(salvataggi, 3);
    SetSkinGlb(20);
    // Three saves so far, for 16, 1 and 20. Repeating 20 adds none, and going back to 16 makes the
    // fourth.
    EXPECT_EQ(salvataggi, 3);
    SetSkinGlb(16);
    EXPECT_EQ(salvataggi, 4);
}

TEST_F(RibbonSkin, StoredIndexWithoutASkinLeavesThePlainLook)
{
    PrgConf.Impostazioni.Utente.CurrentSkin = 20;
    // The requested index equals the stored one and has no skin, so the name stays empty.
    SetSkinGlb(PrgConf.Impostazioni.Utente.CurrentSkin);
    EXPECT_EQ(PrgConf.Impostazioni.Utente.CurrentSkinName, QString());
    TBarSubItem* tema = menuTema();
    // The menu was built after the skin had been set, so the marks have to be brought up to date
    // by hand.
    CheckSkinMenuItem();
    for (QAction* a : tema->popup()->actions())
        EXPECT_FALSE(a->isChecked());

    // Forms shown later take the skin when they appear.
    QWidget later;
    QPushButton* glow = new QPushButton(&later);
    glow->setProperty("glowButton", true);
    // Written straight into the settings, without SetSkinGlb: the window must read the current
    // index when it is shown, and 31 corresponds to tsOffice2013LightGray.
    PrgConf.Impostazioni.Utente.CurrentSkin = 31;
    later.show();
    QApplication::processEvents();
    EXPECT_EQ(glow->property("glowStyle").toString(), QStringLiteral("tsOffice2013LightGray"));
}

// A grid's heading sorted ascending shows an arrow pointing up, descending one pointing
// down, whatever skin is chosen.
TEST_F(RibbonSkin, ASortedHeadingPointsUpWhenAscending)
{
    SetSkinGlb(16);
    QStandardItemModel modello(0, 1);
    // An empty label, because the letters of a caption would be counted as dark pixels along with
    // the arrow.
    modello.setHorizontalHeaderLabels({QString()});
    QHeaderView intestazione(Qt::Horizontal);
    intestazione.setModel(&modello);
    intestazione.setSortIndicatorShown(true);
    intestazione.resize(160, 28);
    // the arrow's width row by row: narrow at its tip
    const auto punta = [&](Qt::SortOrder ordine) {
        intestazione.setSortIndicator(0, ordine);
        const QImage img = intestazione.grab().toImage();
        // The centre of the heading serves as the background colour; the arrow must not cover that
        // point for the measure to hold.
        const QRgb fondo = img.pixel(img.width() / 2, img.height() / 2);
        QVector<int> larghezze;
        for (int y = 0; y < img.height(); ++y) {
            int scuri = 0;
            for (int x = 0; x < img.width(); ++x)
                scuri += qGray(img.pixel(x, y)) + 60 < qGray(fondo) ? 1 : 0;
            // Keeps only the rows that can belong to the arrow. In an image 160 pixels wide, a row
            // with 40 or more dark pixels is dropped, which excludes a border line running across
            // the heading.
            if (scuri > 0 && scuri < img.width() / 4)
                larghezze << scuri;
        }
        // Rows are read from the top: widths 1, 3, 5 give 1 (tip up), 5, 3, 1 give -1 (tip down).
        // Fewer than two usable rows give 0, which fails both checks instead of passing for a
        // direction.
        return larghezze.size() < 2 ? 0 : (larghezze.first() < larghezze.last() ? 1 : -1);
    };
    EXPECT_EQ(punta(Qt::AscendingOrder), 1) << "up";
    EXPECT_EQ(punta(Qt::DescendingOrder), -1) << "down";
}

} // namespace
