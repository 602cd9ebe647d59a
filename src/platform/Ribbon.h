#pragma once
// Our own ribbon, which Qt does not have: a row of tabs, each holding groups, each
// group showing one toolbar of the bar manager. Toolbars hold links to items; an
// item is a QAction whose data is its command id (0: no command), so one item can
// appear in several places and every place follows its text, state and visibility.
// Items are large or small buttons and drop-down sub-items that hold links of their own.

#include <QAction>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class QMenu;
class QLabel;
class QToolButton;
class QStackedWidget;
class QTabBar;
class QHBoxLayout;

class TBarManager;
class TBarItem;
class TBarItemLink;
class TBar;

// When an item shows: always, never, or only while the bars are customised.
enum TBarItemVisible { ivNever, ivInCustomizing, ivAlways };
enum TBarPaintStyle { psStandard, psCaptionGlyph };
enum TGlyphLayout { glLeft, glRight, glTop, glBottom };
// The ribbon's colour accent.
enum TRibbonColorSchemeAccent { rcsaYellow, rcsaBlue, rcsaGreen, rcsaOrange, rcsaPurple };

// An ordered list of item links: the content of a toolbar, a sub-item or a popup menu.
class TBarLinkList {
public:
    virtual ~TBarLinkList();
    const QList<TBarItemLink*>& links() const { return m_links; }
    TBarItemLink* addLink(TBarItem* item, bool beginGroup);
    // Removes one link (the item stays).
    void removeLink(TBarItemLink* link);
    void clearLinks();
    // The owner of the links (the toolbar, sub-item or menu itself).
    virtual QObject* linkOwner() = 0;
    // Called after every change of the list or of a linked item.
    virtual void linksChanged() = 0;

private:
    QList<TBarItemLink*> m_links;
};

class TBarItemLink : public QObject {
    Q_OBJECT
public:
    TBarItemLink(TBarLinkList* list, TBarItem* item, bool beginGroup);
    ~TBarItemLink() override;
    TBarItem* item() const { return m_item; }
    // The item shown by this link; the old item stays in the manager.
    void setItem(TBarItem* item);
    bool beginGroup() const { return m_beginGroup; }
    void setBeginGroup(bool value);
    TBarLinkList* list() const { return m_list; }

private:
    TBarLinkList* m_list;
    QPointer<TBarItem> m_item;
    bool m_beginGroup;
};

class TBarItem : public QAction {
    Q_OBJECT
public:
    explicit TBarItem(TBarManager* manager);
    ~TBarItem() override;

    TBarManager* manager() const { return m_manager; }
    int tag() const { return data().toInt(); }
    void setTag(int tag)
    {
        setData(tag);
        refreshIcon();
    }
    TBarItemVisible visibility() const { return m_visibility; }
    void setVisibility(TBarItemVisible v);
    int imageIndex() const { return m_imageIndex; }
    void setImageIndex(int index);
    // A free text the item carries (video items keep their link there).
    QString description() const { return m_description; }
    void setDescription(const QString& d) { m_description = d; }
    void setHint(const QString& hint);
    // Links showing this item anywhere.
    QList<TBarItemLink*> itemLinks() const { return m_links; }
    void refreshIcon();

private:
    friend class TBarManager;
    friend class TBarItemLink;
    TBarManager* m_manager;
    QList<TBarItemLink*> m_links;
    TBarItemVisible m_visibility = ivAlways;
    int m_imageIndex = -1;
    QString m_description;
};

class TBarButton : public TBarItem {
    Q_OBJECT
public:
    explicit TBarButton(TBarManager* manager);
    bool isLarge() const { return m_large; }
    void setLarge(bool large);
    int largeImageIndex() const { return m_largeImageIndex; }
    void setLargeImageIndex(int index);
    bool largeImageGrayScale() const { return m_grayScale; }
    void setLargeImageGrayScale(bool on) { m_grayScale = on; }
    TGlyphLayout glyphLayout() const { return m_glyphLayout; }
    void setGlyphLayout(TGlyphLayout g);
    TBarPaintStyle paintStyle() const { return m_paintStyle; }
    void setPaintStyle(TBarPaintStyle p);

private:
    bool m_large = false;
    int m_largeImageIndex = -1;
    bool m_grayScale = true;
    TGlyphLayout m_glyphLayout = glLeft;
    TBarPaintStyle m_paintStyle = psStandard;
};

// A drop-down: its links open as a menu.
class TBarSubItem : public TBarItem, public TBarLinkList {
    Q_OBJECT
public:
    explicit TBarSubItem(TBarManager* manager);
    ~TBarSubItem() override;
    QObject* linkOwner() override { return this; }
    void linksChanged() override;
    QMenu* popup() const { return m_menu; }

private:
    QMenu* m_menu;
};

// A toolbar of the bar manager; in the ribbon it fills one group.
class TBar : public QObject, public TBarLinkList {
    Q_OBJECT
public:
    explicit TBar(TBarManager* manager);
    ~TBar() override;
    TBarManager* manager() const { return m_manager; }
    QString caption() const { return m_caption; }
    void setCaption(const QString& c);
    bool isVisible() const { return m_visible; }
    void setVisible(bool v);
    bool hiddenFromCustomizing() const { return m_hidden; }
    void setHiddenFromCustomizing(bool h) { m_hidden = h; }
    QObject* linkOwner() override { return this; }
    void linksChanged() override;

signals:
    void changed();

private:
    friend class TBarManager;
    TBarManager* m_manager;
    QString m_caption;
    bool m_visible = true;
    bool m_hidden = false;
};

// A context menu made of item links.
class TBarPopupMenu : public QObject, public TBarLinkList {
    Q_OBJECT
public:
    explicit TBarPopupMenu(TBarManager* manager);
    ~TBarPopupMenu() override;
    TBarManager* manager() const { return m_manager; }
    QObject* linkOwner() override { return this; }
    void linksChanged() override;
    QMenu* menu() const { return m_menu; }

private:
    TBarManager* m_manager;
    QMenu* m_menu;
};

// Owner of every item and toolbar of a form. Items are kept in creation order.
class TBarManager : public QObject {
    Q_OBJECT
public:
    // form: the form whose ribbon the manager serves.
    explicit TBarManager(QWidget* form);
    ~TBarManager() override;

    QWidget* form() const { return m_form; }
    const QList<TBarItem*>& items() const { return m_items; }
    const QList<TBar*>& bars() const { return m_bars; }

    TBarButton* addButton();
    TBarSubItem* addSubItem();
    TBar* addBar();

    // Changes between the two redraw once, at the end.
    void beginUpdate();
    void endUpdate();
    bool updating() const { return m_lock > 0; }

    // Images by index (-1: none): small and large.
    void setImages(const QList<QIcon>& small, const QList<QIcon>& large = {});
    QIcon image(int index, bool large = false) const;

    // Clicks on any item with a command.
    std::function<void(TBarItem*)> onClick;
    // The icon of an item whose image index gives none (by its command id or caption).
    std::function<QIcon(const TBarItem*)> iconaPredefinita;

    // A list changed while updating: it redraws at endUpdate.
    void notifyChanged(TBarLinkList* list);

signals:
    void itemClicked(TBarItem* item);
    void updateEnded();

private:
    friend class TBarItem;
    friend class TBar;
    void itemDestroyed(TBarItem* item);
    void barDestroyed(TBar* bar);

    QWidget* m_form;
    QList<TBarItem*> m_items;
    QList<TBar*> m_bars;
    QList<QIcon> m_small;
    QList<QIcon> m_large;
    int m_lock = 0;
    QList<QPointer<QObject>> m_pending;
};

// Draws a toolbar's links: large buttons side by side, small ones stacked three to a
// column, a separator where a link begins a group.
class TBarView : public QWidget {
    Q_OBJECT
public:
    TBarView(TBar* bar, QWidget* parent = nullptr);
    TBar* bar() const { return m_bar; }
    void rebuild();
    // Top to bottom, for a strip at the window's side.
    void setVerticale(bool verticale);

private:
    QPointer<TBar> m_bar;
    QHBoxLayout* m_layout;
    bool m_verticale = false;
    QList<QWidget*> m_widgets;
};

class TRibbon;
class TRibbonTab;

class TRibbonGroup : public QWidget {
    Q_OBJECT
public:
    TRibbonGroup(TRibbonTab* tab, const QString& caption);
    TRibbonTab* tab() const { return m_tab; }
    QString caption() const;
    void setCaption(const QString& caption);
    TBar* toolBar() const { return m_view ? m_view->bar() : nullptr; }
    void setToolBar(TBar* bar);
    // The line before the group goes and comes with it.
    void setVisible(bool visible) override;

private:
    friend class TRibbonTab;
    QPointer<QWidget> m_separatore;
    TRibbonTab* m_tab;
    QLabel* m_caption;
    TBarView* m_view = nullptr;
};

class TRibbonTab : public QWidget {
    Q_OBJECT
public:
    TRibbonTab(TRibbon* ribbon, const QString& caption);
    TRibbon* ribbon() const { return m_ribbon; }
    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);
    bool isTabVisible() const { return m_visible; }
    void setTabVisible(bool visible);
    const QList<TRibbonGroup*>& groups() const { return m_groups; }
    TRibbonGroup* addGroup(const QString& caption);

private:
    TRibbon* m_ribbon;
    QString m_caption;
    bool m_visible = true;
    QHBoxLayout* m_layout;
    QList<TRibbonGroup*> m_groups;
};

class TRibbon : public QWidget {
    Q_OBJECT
public:
    TRibbon(TBarManager* manager, QWidget* parent);
    TBarManager* barManager() const { return m_manager; }
    const QList<TRibbonTab*>& tabs() const { return m_tabs; }
    TRibbonTab* addTab(const QString& caption);
    TRibbonTab* activeTab() const;
    void setActiveTab(TRibbonTab* tab);
    // The tab bar's row of captions, in tab order (hidden tabs included), each with its
    // Alt-letter mnemonic ("&").
    QTabBar* tabBar() const { return m_tabBar; }
    // The application button, at the left of the tabs: it opens the application menu
    // (the program's own commands, exit among them). Shown once a menu is given; its
    // caption takes an Alt-letter mnemonic of its own before the tabs choose theirs.
    QToolButton* applicationButton() const { return m_appButton; }
    TBarPopupMenu* applicationMenu() const { return m_appMenu; }
    void setApplicationMenu(TBarPopupMenu* menu, const QString& caption);

    TRibbonColorSchemeAccent colorSchemeAccent() const { return m_accent; }
    void setColorSchemeAccent(TRibbonColorSchemeAccent a);
    QString colorSchemeName() const { return m_schemeName; }
    void setColorSchemeName(const QString& name) { m_schemeName = name; }

private:
    friend class TRibbonTab;
    void tabChanged(TRibbonTab* tab);
    void aggiornaMnemonici();
    void applyAccent();

    TBarManager* m_manager;
    QToolButton* m_appButton;
    QPointer<TBarPopupMenu> m_appMenu;
    QString m_appCaption;
    QTabBar* m_tabBar;
    QStackedWidget* m_pages;
    QList<TRibbonTab*> m_tabs;
    TRibbonColorSchemeAccent m_accent = rcsaBlue;
    QString m_schemeName;
};
