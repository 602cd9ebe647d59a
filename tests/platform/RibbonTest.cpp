// The ribbon widget offscreen: tabs of groups of toolbars whose links show items.

#include "platform/Ribbon.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QTabBar>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Lists the items whose buttons show below w, at any depth. isVisibleTo asks whether a button
// would show if w did, so the answer does not depend on w itself being on the screen. Buttons
// without a default action are left out.
QList<QAction*> shownActions(QWidget* w)
{
    QList<QAction*> list;
    for (QToolButton* b : w->findChildren<QToolButton*>())
        if (b->isVisibleTo(w) && b->defaultAction())
            list << b->defaultAction();
    return list;
}

// Separators become "-", so texts, order and group breaks can be compared as one list without
// opening the menu.
QStringList menuTexts(QMenu* m)
{
    QStringList t;
    for (QAction* a : m->actions())
        t << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return t;
}

TEST(Ribbon, TabsGroupsAndButtonsFollowTheirItems)
{
    QMainWindow form;
    auto* manager = new TBarManager(&form);
    // The window is the parent of the manager and the ribbon, so both are deleted with it at the
    // end of the test.
    auto* ribbon = new TRibbon(manager, &form);
    form.setMenuWidget(ribbon);
    form.show();

    TRibbonTab* home = ribbon->addTab(QStringLiteral("Home"));
    TRibbonTab* tools = ribbon->addTab(QStringLiteral("Strumenti"));
    EXPECT_EQ(ribbon->tabBar()->count(), 2);
    tools->setTabVisible(false);
    EXPECT_FALSE(ribbon->tabBar()->isTabVisible(1));
    // A hidden tab keeps its place in the tab bar: its new caption must still arrive at index 1.
    tools->setCaption(QStringLiteral("STRUMENTI"));
    EXPECT_EQ(ribbon->tabBar()->tabText(1), QStringLiteral("STRUMENTI"));

    TRibbonGroup* group = home->addGroup(QStringLiteral("Documentazione"));
    TBar* bar = manager->addBar();
    group->setToolBar(bar);
    EXPECT_EQ(group->toolBar(), bar);

    TBarButton* novita = manager->addButton();
    novita->setText(QStringLiteral("Novità"));
    novita->setTag(201);
    novita->setLarge(true);
    TBarButton* piccolo = manager->addButton();
    piccolo->setText(QStringLiteral("Piccolo"));
    piccolo->setTag(202);
    bar->addLink(novita, false);
    // True starts a new group before this link. The break is no button with an item, so the list
    // below still has two entries.
    bar->addLink(piccolo, true);
    EXPECT_EQ(shownActions(group), (QList<QAction*>{novita, piccolo}));

    // The same item in another bar: both follow it.
    TBar* other = manager->addBar();
    home->addGroup(QStringLiteral("Altro"))->setToolBar(other);
    other->addLink(novita, false);
    // Visibility is set on the item, not on its links. The link stays in the bar, so ivAlways
    // brings the button back without adding it again.
    novita->setVisibility(ivNever);
    EXPECT_FALSE(novita->isVisible());
    EXPECT_EQ(shownActions(group), (QList<QAction*>{piccolo}));
    novita->setVisibility(ivAlways);
    EXPECT_EQ(shownActions(group).size(), 2);

    // Clicks report the item.
    QList<int> clicked;
    manager->onClick = [&](TBarItem* i) { clicked << i->tag(); };
    // The button is found by an object name ending in the item's tag, 201, and the click arrives
    // at the manager's single handler.
    group->findChild<QToolButton*>(QStringLiteral("Button201"))->click();
    EXPECT_EQ(clicked, QList<int>{201});

    // An item that goes leaves every bar that showed it.
    delete novita;
    // The first bar held two links and keeps the one to piccolo; the second held only novita and
    // ends up empty.
    EXPECT_EQ(bar->links().size(), 1);
    EXPECT_TRUE(other->links().isEmpty());
    EXPECT_EQ(manager->items(), (QList<TBarItem*>{piccolo}));

    // A hidden toolbar hides its group.
    bar->setVisible(false);
    EXPECT_TRUE(group->isHidden());
}

TEST(Ribbon, DropDownsAndDeferredUpdates)
{
    QWidget form;
    auto* manager = new TBarManager(&form);
    TBarSubItem* tema = manager->addSubItem();
    tema->setText(QStringLiteral("Tema"));
    TBarButton* blu = manager->addButton();
    blu->setText(QStringLiteral("Blu"));
    TBarButton* nero = manager->addButton();
    nero->setText(QStringLiteral("Nero"));
    tema->addLink(blu, false);
    tema->addLink(nero, true);
    // The true given with nero's link becomes the separator in front of it.
    EXPECT_EQ(menuTexts(tema->popup()), (QStringList{"Blu", "-", "Nero"}));
    EXPECT_EQ(tema->menu(), tema->popup());

    // Between beginUpdate and endUpdate the menu is rebuilt once, at the end.
    manager->beginUpdate();
    TBarButton* argento = manager->addButton();
    argento->setText(QStringLiteral("Argento"));
    tema->addLink(argento, false);
    // The new link already exists, but the menu still has its three old entries until endUpdate.
    EXPECT_EQ(menuTexts(tema->popup()).size(), 3);
    manager->endUpdate();
    EXPECT_EQ(menuTexts(tema->popup()), (QStringList{"Blu", "-", "Nero", "Argento"}));

    // A link can take another item.
    TBarButton* grigio = manager->addButton();
    grigio->setText(QStringLiteral("Grigio"));
    // The link keeps its first place and changes only its item. Both sides must agree afterwards:
    // grigio lists the link and blu no longer does.
    tema->links().constFirst()->setItem(grigio);
    EXPECT_EQ(menuTexts(tema->popup()), (QStringList{"Grigio", "-", "Nero", "Argento"}));
    EXPECT_EQ(grigio->itemLinks().size(), 1);
    EXPECT_TRUE(blu->itemLinks().isEmpty());

    // Declared after the form, so it is destroyed first, while the manager still exists.
    TBarPopupMenu popup(manager);
    popup.addLink(blu, false);
    EXPECT_EQ(menuTexts(popup.menu()), QStringList{"Blu"});
    // The drop-down gave up blu above, so this popup holds its last link, and both its links and
    // its built menu must lose it.
    delete blu;
    EXPECT_TRUE(popup.links().isEmpty());
    EXPECT_TRUE(popup.menu()->actions().isEmpty());
}

// A tab with more groups than the window is wide scrolls sideways: the window's
// minimum width stays small and the ribbon's height is the same on every tab.
TEST(Ribbon, WideTabScrollsAndEveryTabHasTheSameHeight)
{
    QMainWindow form;
    auto* manager = new TBarManager(&form);
    auto* ribbon = new TRibbon(manager, &form);
    form.setMenuWidget(ribbon);
    form.setCentralWidget(new QWidget);
    TRibbonTab* stretta = ribbon->addTab(QStringLiteral("Compilazione"));
    TRibbonTab* larga = ribbon->addTab(QStringLiteral("Telematico"));
    TBar* piccoli = manager->addBar();
    stretta->addGroup(QStringLiteral("Dichiarante"))->setToolBar(piccoli);
    for (int i = 0; i < 2; ++i) {
        TBarButton* b = manager->addButton();
        b->setText(QStringLiteral("Voce %1").arg(i));
        piccoli->addLink(b, false);
    }
    // Twelve groups of four large buttons stand against one group of two small ones, so the two
    // tabs ask for very different widths.
    for (int g = 0; g < 12; ++g) {
        TBar* bar = manager->addBar();
        larga->addGroup(QStringLiteral("Gruppo numero %1").arg(g))->setToolBar(bar);
        for (int i = 0; i < 4; ++i) {
            TBarButton* b = manager->addButton();
            b->setText(QStringLiteral("Comando lungo %1").arg(i));
            b->setLarge(true);
            bar->addLink(b, i == 0);
        }
    }
    form.resize(800, 500);
    form.show();
    QApplication::processEvents();
    ASSERT_GT(larga->sizeHint().width(), 1280) << "the case needs a tab wider than the screen";
    EXPECT_LE(form.minimumSizeHint().width(), 800);

    int altezza = -1;
    // The narrow tab comes round twice, so a height that grew on the wide tab and stayed there is
    // caught. The -1 means not measured yet: the first pass sets the height the others must match.
    for (TRibbonTab* t : {stretta, larga, stretta}) {
        ribbon->setActiveTab(t);
        // The layout settles while events are handled, so the height is read only after this.
        QApplication::processEvents();
        if (altezza < 0)
            altezza = ribbon->height();
        EXPECT_EQ(ribbon->height(), altezza) << t->caption().toStdString();
        EXPECT_LT(ribbon->height(), 250) << "the ribbon never takes the window's room";
    }
    // the last group can be brought into view
    auto* scorrimento = qobject_cast<QAbstractScrollArea*>(larga->parentWidget()->parentWidget());
    ASSERT_NE(scorrimento, nullptr);
    // A maximum above zero means that part of the tab lies outside the viewport and can be
    // scrolled to.
    EXPECT_GT(scorrimento->horizontalScrollBar()->maximum(), 0);
}

// Alt and a letter brings a tab forward: each visible tab has its own letter, none the
// application button's.
TEST(Ribbon, TabsHaveTheirOwnMnemonics)
{
    QMainWindow form;
    auto* manager = new TBarManager(&form);
    auto* ribbon = new TRibbon(manager, &form);
    form.setMenuWidget(ribbon);
    // Several captions share a first letter, such as Stampe and Strumenti, and Fatture begins like
    // the File button, so some tabs must take a later letter.
    const QStringList captions{"Compilazione", "Stampe", "Fatture", "Telematico", "Strumenti", "Collegamenti", "Aiuto"};
    for (const QString& c : captions)
        ribbon->addTab(c);
    // the application button chooses first, even when given after the tabs
    EXPECT_FALSE(ribbon->applicationButton()->isVisibleTo(&form)) << "no menu, no button";
    auto* menu = new TBarPopupMenu(manager);
    ribbon->setApplicationMenu(menu, QStringLiteral("File"));
    EXPECT_TRUE(ribbon->applicationButton()->isVisibleTo(&form));
    EXPECT_EQ(ribbon->applicationButton()->text(), QStringLiteral("&File"));
    EXPECT_EQ(ribbon->applicationButton()->menu(), menu->menu());
    // Starts with the application button's letter, so a tab that takes f fails like one that
    // repeats another tab's letter.
    QSet<QChar> lettere{QLatin1Char('f')};
    // Added last, this tab has index 7, just past the loop below, and must get no letter because
    // it is hidden.
    ribbon->addTab(QStringLiteral("Nascosta"))->setTabVisible(false);
    for (int i = 0; i < captions.size(); ++i) {
        const QString testo = ribbon->tabBar()->tabText(i);
        const qsizetype e = testo.indexOf('&');
        ASSERT_GE(e, 0) << testo.toStdString();
        EXPECT_EQ(QString(testo).remove('&'), captions[i]);
        // Compared in lower case, since a shortcut letter counts as the same in either case.
        EXPECT_FALSE(lettere.contains(testo.at(e + 1).toLower())) << testo.toStdString();
        lettere.insert(testo.at(e + 1).toLower());
    }
    EXPECT_EQ(ribbon->tabBar()->tabText(captions.size()), QStringLiteral("Nascosta"));
    EXPECT_EQ(ribbon->tabs()[0]->caption(), QStringLiteral("Compilazione")) << "look-ups keep the plain caption";

    form.show();
    form.activateWindow();
    // Shortcuts reach only an active window, so the key press has to wait for activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form, 30000));
    const QString telematico = ribbon->tabBar()->tabText(3);
    // The letter is read from the tab's text, since which one Telematico gets depends on those
    // taken before it.
    const QChar lettera = telematico.at(telematico.indexOf('&') + 1);
    // Qt's key codes for A to Z equal the upper-case character codes, hence toUpper before the
    // cast.
    QTest::keyClick(&form, Qt::Key(lettera.toUpper().unicode()), Qt::AltModifier);
    EXPECT_EQ(ribbon->activeTab(), ribbon->tabs()[3]);
}

} // namespace
