/*
 * Finds, builds and changes the tabs, bars, buttons and menus of a ribbon. The main form's bars
 * are registered once through SetMainFormBars and serve as the fallback when a tab call gets no
 * manager or an "Avanzate" call gets no parent. Building runs from tab to group to item, each step
 * taking the TBarRef returned by the one before and answering TBarRef::Invalid() when it finds no
 * place to add to. Existing items are reached later by their tag.
 */
#include "frame/LibRibbon.h"

namespace {

// The single shared instance, built on the first call, so its use does not depend on the order of
// static initialisation.
TMainFormBars& registered()
{
    static TMainFormBars bars;
    return bars;
}

// The manager behind a parent of the adding routines.
TBarManager* managerOf(QObject* o)
{
    if (auto* b = qobject_cast<TBar*>(o))
        return b->manager();
    if (auto* s = qobject_cast<TBarSubItem*>(o))
        return s->manager();
    if (auto* m = qobject_cast<TBarPopupMenu*>(o))
        return m->manager();
    // A link is resolved through the owner of its list, for example from a link in a submenu to
    // the TBarSubItem and then to its manager.
    if (auto* l = qobject_cast<TBarItemLink*>(o))
        return managerOf(l->list()->linkOwner());
    return nullptr;
}

} // namespace

void SetMainFormBars(const TMainFormBars& bars)
{
    registered() = bars;
}

const TMainFormBars& MainFormBars()
{
    return registered();
}

TRibbon* GetRibbon(QObject* Component)
{
    return Component ? Component->findChild<TRibbon*>() : nullptr;
}

TRibbonTab* GetRibbonTab(const QString& Caption, TBarManager* BarManager)
{
    if (!BarManager)
        BarManager = MainFormBars().BarManager;
    if (!BarManager)
        return nullptr;
    TRibbon* ribbon = GetRibbon(BarManager->form());
    if (!ribbon)
        return nullptr;
    for (TRibbonTab* t : ribbon->tabs())
        if (t->caption().compare(Caption, Qt::CaseInsensitive) == 0)
            return t;
    return nullptr;
}

TBarItem* GetBarItemByTag(TBarManager* BarManager, int Tag)
{
    if (!BarManager)
        return nullptr;
    // Tags are not checked for duplicates: the first item with the tag wins and later ones are not
    // reached.
    for (TBarItem* i : BarManager->items())
        if (i->tag() == Tag)
            return i;
    return nullptr;
}

int GetDataBarItem(TBarItem* Item)
{
    // A null item gives 0, the same answer as an item whose tag is 0.
    return Item ? Item->tag() : 0;
}

bool SetEnabledBarItemByTag(TBarManager* BarManager, int Tag, bool Enabled)
{
    TBarItem* item = GetBarItemByTag(BarManager, Tag);
    if (!item)
        return false;
    // The former state is returned so a caller can restore it: disabling an enabled item gives
    // true, to be passed back later. False can also mean that no item has the tag.
    const bool before = item->isEnabled();
    // BarManager cannot be null here, because the lookup finds an item only when it has a manager.
    TBarManager* m = item->manager() ? item->manager() : BarManager;
    m->beginUpdate();
    item->setEnabled(Enabled);
    m->endUpdate();
    return before;
}

bool SetVisibleBarItemByTag(TBarManager* BarManager, int Tag, bool Visible)
{
    TBarItem* item = GetBarItemByTag(BarManager, Tag);
    if (!item)
        return false;
    // Visibility other than ivAlways is reported as hidden.
    const bool before = item->visibility() == ivAlways;
    TBarManager* m = item->manager() ? item->manager() : BarManager;
    m->beginUpdate();
    item->setVisibility(Visible ? ivAlways : ivNever);
    m->endUpdate();
    return before;
}

TBarRef AddRibbonTab(const QString& Caption, bool Visible, TBarManager* BarManager)
{
    if (!BarManager)
        BarManager = MainFormBars().BarManager;
    if (!BarManager)
        return TBarRef::Invalid();
    TRibbon* ribbon = GetRibbon(BarManager->form());
    if (!ribbon)
        return TBarRef::Invalid();
    // A tab is reused when its caption matches apart from case: asking for "STAMPA" when "Stampa"
    // exists renames that tab and adds none.
    TRibbonTab* tab = GetRibbonTab(Caption, BarManager);
    if (!tab)
        tab = ribbon->addTab(Caption);
    tab->setCaption(Caption);
    tab->setTabVisible(Visible);
    return tab;
}

TBarRef AddRibbonGroup(const TBarRef& Tab, const QString& Caption, bool Visible)
{
    auto* tab = Tab.as<TRibbonTab>();
    if (!tab || !tab->ribbon()->barManager())
        return TBarRef::Invalid();
    // Groups, unlike tabs, are not looked up first, so a repeated caption gives a second group.
    TRibbonGroup* group = tab->addGroup(Caption);
    TBar* bar = tab->ribbon()->barManager()->addBar();
    group->setToolBar(bar);
    group->setCaption(Caption);
    bar->setCaption(Caption);
    bar->setVisible(Visible);
    bar->setHiddenFromCustomizing(true);
    // The bar is returned rather than the group, because managerOf and link accept a TBar as
    // parent but not a group.
    return bar;
}

namespace {

// Links the new item where the parent says; false for a parent that takes no items.
bool link(QObject* parent, TBarItem* item, bool beginGroup)
{
    // A link is no container: its present item is replaced in place, while the other parents get
    // an additional link.
    if (auto* l = qobject_cast<TBarItemLink*>(parent)) {
        l->setItem(item);
        l->setBeginGroup(beginGroup);
        return true;
    }
    if (auto* b = qobject_cast<TBar*>(parent)) {
        b->addLink(item, beginGroup);
        return true;
    }
    if (auto* s = qobject_cast<TBarSubItem*>(parent)) {
        s->addLink(item, beginGroup);
        return true;
    }
    if (auto* m = qobject_cast<TBarPopupMenu*>(parent)) {
        m->addLink(item, beginGroup);
        return true;
    }
    return false;
}

bool inMenu(QObject* parent)
{
    // For a link, what counts is the menu or bar that holds it.
    if (auto* l = qobject_cast<TBarItemLink*>(parent))
        parent = l->list()->linkOwner();
    return qobject_cast<TBarSubItem*>(parent) || qobject_cast<TBarPopupMenu*>(parent);
}

} // namespace

TBarRef AddBarButton(const TBarRef& Parent, const QString& Caption, int Tag, int ImageIndex, bool Enabled,
                     bool Small, bool SameGroup, TGlyphLayout GlyphLayout, const QString& Hint)
{
    QObject* parent = Parent.component();
    TBarManager* manager = managerOf(parent);
    // Checked before anything is created, so a refused parent leaves no unlinked button in the
    // manager.
    if (!manager)
        return TBarRef::Invalid();
    TBarButton* b = manager->addButton();
    // Menu entries are small whatever Small says, and GlyphLayout is then ignored. The index goes
    // to the small or the large image property, not to both.
    if (Small || inMenu(parent)) {
        b->setLarge(false);
        b->setImageIndex(ImageIndex);
    } else {
        b->setLarge(true);
        b->setLargeImageIndex(ImageIndex);
        b->setLargeImageGrayScale(false);
        b->setGlyphLayout(GlyphLayout);
    }
    // A caption with image 3 gets psCaptionGlyph; the same caption with -1, meaning no image, gets
    // psStandard.
    b->setPaintStyle(!Caption.isEmpty() && ImageIndex != -1 ? psCaptionGlyph : psStandard);
    b->setText(Caption);
    b->setEnabled(Enabled);
    b->setTag(Tag);
    if (!Hint.isEmpty())
        b->setHint(Hint);
    // The result can be ignored: link accepts the same four parent types as managerOf, which has
    // already recognised this one.
    link(parent, b, !SameGroup);
    return b;
}

TBarRef AddBarSubItem(const TBarRef& Parent, const QString& Caption, int Tag, int ImageIndex, bool Enabled,
                      bool SameGroup, const QString& Hint)
{
    QObject* parent = Parent.component();
    TBarManager* manager = managerOf(parent);
    if (!manager)
        return TBarRef::Invalid();
    TBarSubItem* s = manager->addSubItem();
    s->setText(Caption);
    s->setEnabled(Enabled);
    s->setImageIndex(ImageIndex);
    s->setTag(Tag);
    if (!Hint.isEmpty())
        s->setHint(Hint);
    link(parent, s, !SameGroup);
    return s;
}

TBarRef AddBarButtonAvanzate(const TBarRef& Parent, const QString& Caption, int Tag, const QString& Hint,
                             int ImageIndex, bool SameGroup, bool Enabled, bool Small, TGlyphLayout GlyphLayout)
{
    const TBarRef parent = Parent.isNil() ? TBarRef(MainFormBars().BarAvanzate.data()) : Parent;
    return AddBarButton(parent, Caption, Tag, ImageIndex, Enabled, Small, SameGroup, GlyphLayout, Hint);
}

TBarRef AddBarSubItemAvanzate(const TBarRef& Parent, const QString& Caption, int Tag, const QString& Hint,
                              int ImageIndex, bool Enabled)
{
    const TBarRef parent = Parent.isNil() ? TBarRef(MainFormBars().BarAvanzate.data()) : Parent;
    // The fixed true is SameGroup, so a submenu added this way does not begin a new group.
    return AddBarSubItem(parent, Caption, Tag, ImageIndex, Enabled, true, Hint);
}

void SvuotaPopupMenu(TBarPopupMenu* Menu)
{
    if (!Menu)
        return;
    // The first link is fetched anew each round, since deleting an item can remove several links
    // and would upset an iterator. The items themselves are destroyed, so they also vanish from
    // other bars or menus that link to them.
    while (!Menu->links().isEmpty()) {
        TBarItemLink* first = Menu->links().constFirst();
        if (TBarItem* item = first->item())
            delete item; // its links go with it
        else
            Menu->removeLink(first);
    }
    Menu->clearLinks();
}

void SetVisibleStatusBar(bool Visible)
{
    QWidget* bar = MainFormBars().StatusBar;
    if (!bar)
        return;
    bar->setVisible(Visible);
    // Paints at once instead of waiting for the event loop, so the bar also appears while a long
    // operation is running.
    bar->repaint();
}
