#pragma once
// Helpers over the ribbon: find a ribbon, a tab or an item by its command id; add
// tabs, groups, buttons and drop-downs; enable, show or hide items; the main
// window's status bar. The adding routines answer the invalid marker (-1) when they
// cannot add, and accept it (or nil) as parent answering -1 again, so that a chain
// tab -> group -> button built on a missing ribbon does nothing and raises nothing.

#include "platform/Ribbon.h"

#include <QPointer>
#include <QString>

// What an adding routine answers: a ribbon component, nil, or the invalid marker.
class TBarRef {
public:
    TBarRef() = default;
    TBarRef(QObject* component) : m_component(component) {}
    static TBarRef Invalid()
    {
        TBarRef r;
        r.m_invalid = true;
        return r;
    }
    bool isInvalid() const { return m_invalid; }
    bool isNil() const { return !m_invalid && !m_component; }
    QObject* component() const { return m_invalid ? nullptr : m_component.data(); }
    template <class T>
    T* as() const
    {
        return qobject_cast<T*>(component());
    }
    // r == -1: the invalid marker; r == 0: nil.
    friend bool operator==(const TBarRef& r, int v) { return v == -1 ? r.m_invalid : (v == 0 && r.isNil()); }

private:
    QPointer<QObject> m_component;
    bool m_invalid = false;
};

// The main window's parts the helpers default to; the main window registers them
// when it is created and they clear themselves when it goes.
struct TMainFormBars {
    QPointer<QWidget> Form;
    QPointer<TBarManager> BarManager;
    QPointer<TRibbon> Ribbon;
    QPointer<QWidget> StatusBar;
    QPointer<TBar> BarAvanzate;
};
void SetMainFormBars(const TMainFormBars& bars);
const TMainFormBars& MainFormBars();

// ---- finding
// The first ribbon among the component's children; nil for nil.
TRibbon* GetRibbon(QObject* Component);
// BarManager nil: the main window's. Caption compared without regard to case.
TRibbonTab* GetRibbonTab(const QString& Caption, TBarManager* BarManager = nullptr);
// The first item, in item order, whose command id is Tag; nil for a nil manager.
TBarItem* GetBarItemByTag(TBarManager* BarManager, int Tag);
int GetDataBarItem(TBarItem* Item);

// ---- one item; both answer the previous state, false when there is no such item
bool SetEnabledBarItemByTag(TBarManager* BarManager, int Tag, bool Enabled);
// The previous state is whether the item was always visible.
bool SetVisibleBarItemByTag(TBarManager* BarManager, int Tag, bool Visible);

// ---- adding
// An existing tab with that caption (any letter case) is reused and takes the caption as written.
TBarRef AddRibbonTab(const QString& Caption, bool Visible, TBarManager* BarManager = nullptr);
// A group in the tab and the toolbar that fills it; answers the toolbar.
TBarRef AddRibbonGroup(const TBarRef& Tab, const QString& Caption, bool Visible);
// Parent: a toolbar (a link is appended), an item link (the button becomes its item),
// a drop-down (a link is appended; the button is small) or a popup menu. SameGroup:
// no new group starts before the button.
TBarRef AddBarButton(const TBarRef& Parent, const QString& Caption, int Tag, int ImageIndex, bool Enabled,
                     bool Small, bool SameGroup, TGlyphLayout GlyphLayout = glLeft, const QString& Hint = QString());
TBarRef AddBarSubItem(const TBarRef& Parent, const QString& Caption, int Tag, int ImageIndex, bool Enabled,
                      bool SameGroup, const QString& Hint = QString());
// As above with the main window's toolbar "Avanzate" when Parent is nil.
TBarRef AddBarButtonAvanzate(const TBarRef& Parent, const QString& Caption, int Tag, const QString& Hint,
                             int ImageIndex, bool SameGroup, bool Enabled, bool Small,
                             TGlyphLayout GlyphLayout = glLeft);
// The drop-down never starts a new group.
TBarRef AddBarSubItemAvanzate(const TBarRef& Parent, const QString& Caption, int Tag, const QString& Hint,
                              int ImageIndex, bool Enabled);

// ---- other
// Frees the items of the menu's links, then empties it.
void SvuotaPopupMenu(TBarPopupMenu* Menu);
void SetVisibleStatusBar(bool Visible);
