// The ribbon widget offscreen: tabs of groups of toolbars whose links show items.

#include "platform/Ribbon.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QTabBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

QList<QAction*> shownActions(QWidget* w)
{
    QList<QAction*> list;
    for (QToolButton* b : w->findChildren<QToolButton*>())
        if (b->isVisibleTo(w) && b->defaultAction())
            list << b->defaultAction();
    return list;
}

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
    auto* ribbon = new TRibbon(manager, &form);
    form.setMenuWidget(ribbon);
    form.show();

    TRibbonTab* home = ribbon->addTab(QStringLiteral("Home"));
    TRibbonTab* tools = ribbon->addTab(QStringLiteral("Strumenti"));
    EXPECT_EQ(ribbon->tabBar()->count(), 2);
    tools->setTabVisible(false);
    EXPECT_FALSE(ribbon->tabBar()->isTabVisible(1));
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
    bar->addLink(piccolo, true);
    EXPECT_EQ(shownActions(group), (QList<QAction*>{novita, piccolo}));

    // The same item in another bar: both follow it.
    TBar* other = manager->addBar();
    home->addGroup(QStringLiteral("Altro"))->setToolBar(other);
    other->addLink(novita, false);
    novita->setVisibility(ivNever);
    EXPECT_FALSE(novita->isVisible());
    EXPECT_EQ(shownActions(group), (QList<QAction*>{piccolo}));
    novita->setVisibility(ivAlways);
    EXPECT_EQ(shownActions(group).size(), 2);

    // Clicks report the item.
    QList<int> clicked;
    manager->onClick = [&](TBarItem* i) { clicked << i->tag(); };
    group->findChild<QToolButton*>(QStringLiteral("Button201"))->click();
    EXPECT_EQ(clicked, QList<int>{201});

    // An item that goes leaves every bar that showed it.
    delete novita;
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
    EXPECT_EQ(menuTexts(tema->popup()), (QStringList{"Blu", "-", "Nero"}));
    EXPECT_EQ(tema->menu(), tema->popup());

    // Between beginUpdate and endUpdate the menu is rebuilt once, at the end.
    manager->beginUpdate();
    TBarButton* argento = manager->addButton();
    argento->setText(QStringLiteral("Argento"));
    tema->addLink(argento, false);
    EXPECT_EQ(menuTexts(tema->popup()).size(), 3);
    manager->endUpdate();
    EXPECT_EQ(menuTexts(tema->popup()), (QStringList{"Blu", "-", "Nero", "Argento"}));

    // A link can take another item.
    TBarButton* grigio = manager->addButton();
    grigio->setText(QStringLiteral("Grigio"));
    tema->links().constFirst()->setItem(grigio);
    EXPECT_EQ(menuTexts(tema->popup()), (QStringList{"Grigio", "-", "Nero", "Argento"}));
    EXPECT_EQ(grigio->itemLinks().size(), 1);
    EXPECT_TRUE(blu->itemLinks().isEmpty());

    TBarPopupMenu popup(manager);
    popup.addLink(blu, false);
    EXPECT_EQ(menuTexts(popup.menu()), QStringList{"Blu"});
    delete blu;
    EXPECT_TRUE(popup.links().isEmpty());
    EXPECT_TRUE(popup.menu()->actions().isEmpty());
}

} // namespace
