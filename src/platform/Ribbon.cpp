#include "platform/Ribbon.h"

#include "platform/EventGuard.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

// ---------------------------------------------------------------- link lists

TBarLinkList::~TBarLinkList()
{
    const QList<TBarItemLink*> links = m_links;
    m_links.clear();
    qDeleteAll(links);
}

TBarItemLink* TBarLinkList::addLink(TBarItem* item, bool beginGroup)
{
    auto* link = new TBarItemLink(this, item, beginGroup);
    m_links << link;
    linksChanged();
    return link;
}

void TBarLinkList::removeLink(TBarItemLink* link)
{
    if (!m_links.removeOne(link))
        return;
    delete link;
    linksChanged();
}

void TBarLinkList::clearLinks()
{
    const QList<TBarItemLink*> links = m_links;
    m_links.clear();
    qDeleteAll(links);
    linksChanged();
}

TBarItemLink::TBarItemLink(TBarLinkList* list, TBarItem* item, bool beginGroup)
    : QObject(list->linkOwner()), m_list(list), m_item(item), m_beginGroup(beginGroup)
{
    if (item)
        item->m_links << this;
}

TBarItemLink::~TBarItemLink()
{
    if (m_item)
        m_item->m_links.removeOne(this);
}

void TBarItemLink::setItem(TBarItem* item)
{
    if (m_item)
        m_item->m_links.removeOne(this);
    m_item = item;
    if (item)
        item->m_links << this;
    m_list->linksChanged();
}

void TBarItemLink::setBeginGroup(bool value)
{
    m_beginGroup = value;
    m_list->linksChanged();
}

// ---------------------------------------------------------------- items

TBarItem::TBarItem(TBarManager* manager) : QAction(manager), m_manager(manager)
{
    setData(0);
    connect(this, &QAction::triggered, this, [this] {
        Guarded(QStringLiteral("TBarManager"), [this] {
            if (!m_manager)
                return;
            emit m_manager->itemClicked(this);
            if (m_manager->onClick)
                m_manager->onClick(this);
        });
    });
}

TBarItem::~TBarItem()
{
    // An item that goes takes its links with it.
    const QList<TBarItemLink*> links = m_links;
    for (TBarItemLink* l : links)
        l->list()->removeLink(l);
    if (m_manager)
        m_manager->itemDestroyed(this);
}

void TBarItem::setVisibility(TBarItemVisible v)
{
    m_visibility = v;
    setVisible(v == ivAlways);
}

void TBarItem::setImageIndex(int index)
{
    m_imageIndex = index;
    refreshIcon();
}

void TBarItem::setHint(const QString& hint)
{
    setToolTip(hint);
    setStatusTip(hint);
}

void TBarItem::refreshIcon()
{
    if (!m_manager)
        return;
    const auto* b = qobject_cast<const TBarButton*>(this);
    QIcon icona = b && b->isLarge() ? m_manager->image(b->largeImageIndex(), true) : m_manager->image(m_imageIndex, false);
    if (icona.isNull() && m_manager->iconaPredefinita)
        icona = m_manager->iconaPredefinita(this);
    setIcon(icona);
}

TBarButton::TBarButton(TBarManager* manager) : TBarItem(manager)
{
}

void TBarButton::setLarge(bool large)
{
    m_large = large;
    refreshIcon();
}

void TBarButton::setLargeImageIndex(int index)
{
    m_largeImageIndex = index;
    refreshIcon();
}

void TBarButton::setGlyphLayout(TGlyphLayout g)
{
    m_glyphLayout = g;
    emit changed();
}

void TBarButton::setPaintStyle(TBarPaintStyle p)
{
    m_paintStyle = p;
    emit changed();
}

TBarSubItem::TBarSubItem(TBarManager* manager) : TBarItem(manager), m_menu(new QMenu)
{
    setMenu(m_menu);
}

TBarSubItem::~TBarSubItem()
{
    setMenu(static_cast<QMenu*>(nullptr));
    delete m_menu;
}

void TBarSubItem::linksChanged()
{
    if (manager() && manager()->updating()) {
        manager()->notifyChanged(this);
        return;
    }
    m_menu->clear();
    bool first = true;
    for (TBarItemLink* l : links()) {
        if (!l->item())
            continue;
        if (l->beginGroup() && !first)
            m_menu->addSeparator();
        m_menu->addAction(l->item());
        first = false;
    }
}

// ---------------------------------------------------------------- bars

TBar::TBar(TBarManager* manager) : QObject(manager), m_manager(manager)
{
}

TBar::~TBar()
{
    if (m_manager)
        m_manager->barDestroyed(this);
}

void TBar::setCaption(const QString& c)
{
    m_caption = c;
    emit changed();
}

void TBar::setVisible(bool v)
{
    m_visible = v;
    emit changed();
}

void TBar::linksChanged()
{
    if (m_manager && m_manager->updating()) {
        m_manager->notifyChanged(this);
        return;
    }
    emit changed();
}

TBarPopupMenu::TBarPopupMenu(TBarManager* manager) : QObject(manager), m_manager(manager), m_menu(new QMenu)
{
}

TBarPopupMenu::~TBarPopupMenu()
{
    delete m_menu;
}

void TBarPopupMenu::linksChanged()
{
    m_menu->clear();
    bool first = true;
    for (TBarItemLink* l : links()) {
        if (!l->item())
            continue;
        if (l->beginGroup() && !first)
            m_menu->addSeparator();
        m_menu->addAction(l->item());
        first = false;
    }
}

// ---------------------------------------------------------------- manager

TBarManager::TBarManager(QWidget* form) : QObject(form), m_form(form)
{
}

TBarManager::~TBarManager()
{
    // Children go with the QObject; they must not call back into a half-gone manager.
    for (TBarItem* i : m_items)
        i->m_manager = nullptr;
    for (TBar* b : m_bars)
        b->m_manager = nullptr;
    m_items.clear();
    m_bars.clear();
}

TBarButton* TBarManager::addButton()
{
    auto* b = new TBarButton(this);
    m_items << b;
    return b;
}

TBarSubItem* TBarManager::addSubItem()
{
    auto* s = new TBarSubItem(this);
    m_items << s;
    return s;
}

TBar* TBarManager::addBar()
{
    auto* b = new TBar(this);
    m_bars << b;
    return b;
}

void TBarManager::beginUpdate()
{
    ++m_lock;
}

void TBarManager::endUpdate()
{
    if (m_lock == 0 || --m_lock > 0)
        return;
    const QList<QPointer<QObject>> pending = m_pending;
    m_pending.clear();
    for (const QPointer<QObject>& o : pending) {
        if (!o)
            continue;
        if (auto* b = qobject_cast<TBar*>(o.data()))
            b->linksChanged();
        else if (auto* s = qobject_cast<TBarSubItem*>(o.data()))
            s->linksChanged();
    }
    emit updateEnded();
}

void TBarManager::setImages(const QList<QIcon>& small, const QList<QIcon>& large)
{
    m_small = small;
    m_large = large;
    for (TBarItem* i : m_items)
        i->refreshIcon();
}

QIcon TBarManager::image(int index, bool large) const
{
    const QList<QIcon>& list = large && !m_large.isEmpty() ? m_large : m_small;
    return index >= 0 && index < list.size() ? list[index] : QIcon();
}

void TBarManager::itemDestroyed(TBarItem* item)
{
    m_items.removeOne(item);
}

void TBarManager::barDestroyed(TBar* bar)
{
    m_bars.removeOne(bar);
}

void TBarManager::notifyChanged(TBarLinkList* list)
{
    QObject* o = list->linkOwner();
    for (const QPointer<QObject>& p : m_pending)
        if (p == o)
            return;
    m_pending << QPointer<QObject>(o);
}

// ---------------------------------------------------------------- bar view

namespace {

// A long caption under a large icon goes on two lines, broken at the blank nearest its
// middle: a tab's commands then keep to the window's width.
QString dueRighe(const QString& testo)
{
    if (testo.size() <= 14 || testo.contains(QLatin1Char('\n')))
        return testo;
    const qsizetype meta = testo.size() / 2;
    qsizetype migliore = -1;
    for (qsizetype i = 0; i < testo.size(); ++i)
        if (testo.at(i) == QLatin1Char(' ') && (migliore < 0 || qAbs(i - meta) < qAbs(migliore - meta)))
            migliore = i;
    if (migliore <= 0)
        return testo;
    return testo.left(migliore) + QLatin1Char('\n') + testo.mid(migliore + 1);
}

// verticale: a strip at the window's side, whose buttons read across with a small icon.
QToolButton* makeButton(TBarItem* item, bool large, QWidget* parent, bool verticale = false)
{
    auto* tb = new QToolButton(parent);
    tb->setDefaultAction(item);
    tb->setAutoRaise(true);
    // the image may come after the button: its style follows it, like the caption
    const auto aspetto = [tb, item, large, verticale] {
        const bool hasIcon = !item->icon().isNull();
        const auto* button = qobject_cast<TBarButton*>(item);
        const bool glyphOnly = button && button->paintStyle() == psStandard && hasIcon && item->text().isEmpty();
        if (!hasIcon)
            tb->setToolButtonStyle(Qt::ToolButtonTextOnly);
        else if (glyphOnly)
            tb->setToolButtonStyle(Qt::ToolButtonIconOnly);
        else if (large && !verticale)
            tb->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        else
            tb->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        if (tb->toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
            tb->setText(dueRighe(item->iconText()));
        tb->setVisible(item->isVisible());
    };
    aspetto();
    if (verticale) {
        tb->setIconSize(QSize(16, 16));
        tb->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else if (large) {
        tb->setIconSize(QSize(32, 32));
        tb->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    } else {
        tb->setIconSize(QSize(16, 16));
    }
    if (qobject_cast<TBarSubItem*>(item))
        tb->setPopupMode(QToolButton::InstantPopup);
    tb->setObjectName(QStringLiteral("Button%1").arg(item->tag()));
    // Text, state and image follow the action by themselves (the button has taken the
    // change when the signal comes); visibility, style and the two lines do not.
    QObject::connect(item, &QAction::changed, tb, aspetto);
    return tb;
}

QFrame* makeSeparator(QWidget* parent, bool orizzontale = false)
{
    auto* f = new QFrame(parent);
    f->setFrameShape(orizzontale ? QFrame::HLine : QFrame::VLine);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

} // namespace

TBarView::TBarView(TBar* bar, QWidget* parent) : QWidget(parent), m_bar(bar)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->setSpacing(2);
    if (bar)
        connect(bar, &TBar::changed, this, &TBarView::rebuild);
    rebuild();
}

void TBarView::setVerticale(bool verticale)
{
    m_verticale = verticale;
    m_layout->setDirection(verticale ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    rebuild();
}

void TBarView::rebuild()
{
    // The old buttons may be the ones whose click got us here: they go later.
    for (QWidget* w : m_widgets) {
        m_layout->removeWidget(w);
        w->hide();
        QList<QWidget*> parts = w->findChildren<QWidget*>();
        parts << w;
        for (QWidget* c : parts) {
            c->setObjectName(QString());
            if (auto* tb = qobject_cast<QToolButton*>(c); tb && tb->defaultAction())
                QObject::disconnect(tb->defaultAction(), nullptr, tb, nullptr);
        }
        w->deleteLater();
    }
    m_widgets.clear();
    // the stretch that keeps a vertical strip's buttons at the top goes back at the end
    for (int i = m_layout->count() - 1; i >= 0; --i)
        if (m_layout->itemAt(i)->spacerItem())
            delete m_layout->takeAt(i);
    if (!m_bar)
        return;
    setVisible(m_bar->isVisible());
    QWidget* column = nullptr;
    QVBoxLayout* columnLayout = nullptr;
    bool first = true;
    for (TBarItemLink* l : m_bar->links()) {
        TBarItem* item = l->item();
        if (!item)
            continue;
        if (l->beginGroup() && !first) {
            QFrame* sep = makeSeparator(this, m_verticale);
            m_layout->addWidget(sep);
            sep->show();
            m_widgets << sep;
            column = nullptr;
        }
        first = false;
        const auto* b = qobject_cast<TBarButton*>(item);
        const bool large = !b || b->isLarge();
        if (large) {
            QToolButton* tb = makeButton(item, true, this, m_verticale);
            m_layout->addWidget(tb);
            m_widgets << tb;
            column = nullptr;
            continue;
        }
        if (!column || columnLayout->count() >= 3) {
            column = new QWidget(this);
            columnLayout = new QVBoxLayout(column);
            columnLayout->setContentsMargins(0, 0, 0, 0);
            columnLayout->setSpacing(0);
            m_layout->addWidget(column);
            column->show();
            m_widgets << column;
        }
        QToolButton* tb = makeButton(item, false, column);
        columnLayout->addWidget(tb);
    }
    if (m_verticale)
        m_layout->addStretch(1);
}

// ---------------------------------------------------------------- ribbon

TRibbonGroup::TRibbonGroup(TRibbonTab* tab, const QString& caption) : QWidget(tab), m_tab(tab)
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    v->setSpacing(0);
    m_caption = new QLabel(caption, this);
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setObjectName(QStringLiteral("GroupCaption"));
    v->addStretch();
    v->addWidget(m_caption);
}

QString TRibbonGroup::caption() const
{
    return m_caption->text();
}

void TRibbonGroup::setCaption(const QString& caption)
{
    m_caption->setText(caption);
}

void TRibbonGroup::setToolBar(TBar* bar)
{
    delete m_view;
    m_view = new TBarView(bar, this);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_view, 1);
    if (bar) {
        bar->setCaption(caption());
        connect(bar, &TBar::changed, this, [this, bar] { setVisible(bar->isVisible()); });
        setVisible(bar->isVisible());
    }
}

void TRibbonGroup::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    if (m_separatore)
        m_separatore->setVisible(visible);
}

TRibbonTab::TRibbonTab(TRibbon* ribbon, const QString& caption) : QWidget(ribbon), m_ribbon(ribbon), m_caption(caption)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->setSpacing(4);
    m_layout->addStretch();
}

void TRibbonTab::setCaption(const QString& caption)
{
    m_caption = caption;
    m_ribbon->tabChanged(this);
}

void TRibbonTab::setTabVisible(bool visible)
{
    m_visible = visible;
    m_ribbon->tabChanged(this);
}

TRibbonGroup* TRibbonTab::addGroup(const QString& caption)
{
    auto* g = new TRibbonGroup(this, caption);
    // Groups line up from the left; the stretch stays last.
    if (!m_groups.isEmpty()) {
        auto* sep = new QFrame(this);
        sep->setFrameShape(QFrame::VLine);
        sep->setFrameShadow(QFrame::Sunken);
        m_layout->insertWidget(m_layout->count() - 1, sep);
        g->m_separatore = sep;
    }
    m_layout->insertWidget(m_layout->count() - 1, g);
    m_groups << g;
    return g;
}

namespace {

// A tab wider than the window scrolls sideways instead of widening the window; room
// for the scroll bar is always kept, so the ribbon's height never changes with it.
class TRibbonScorrimento : public QScrollArea {
public:
    explicit TRibbonScorrimento(QWidget* parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // a click on a button (which takes no focus) would hand the focus to the nearest
        // parent that takes it, this area: the field the operator works in would be left
        // and its exit checks run before the command
        setFocusPolicy(Qt::NoFocus);
        // a click of an arrow brings the next (or the previous) group to the left edge
        connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this](int azione) {
            if (azione == QAbstractSlider::SliderSingleStepAdd || azione == QAbstractSlider::SliderSingleStepSub)
                ScorriDiUnGruppo(azione == QAbstractSlider::SliderSingleStepAdd);
        });
    }
    QSize sizeHint() const override
    {
        // The room a group needs (a large button, or a column of three small ones, and
        // its caption) whatever the tab holds: a tab never shown yet counts its
        // buttons as hidden.
        QToolButton grande;
        grande.setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        grande.setIconSize(QSize(32, 32));
        grande.setIcon(QIcon(QPixmap(32, 32)));
        grande.setText(QStringLiteral("Ag\nAg"));
        QToolButton piccolo;
        piccolo.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        piccolo.setIconSize(QSize(16, 16));
        piccolo.setText(QStringLiteral("Ag"));
        const int margini = 3 * (2 + 2); // the tab's, the group's and the toolbar's
        int altezza = qMax(grande.sizeHint().height(), 3 * piccolo.sizeHint().height()) + fontMetrics().height()
                      + margini;
        const QSize contenuto = widget() ? widget()->sizeHint() : QSize();
        altezza = qMax(altezza, contenuto.height());
        return {contenuto.width(), altezza + horizontalScrollBar()->sizeHint().height()};
    }
    QSize minimumSizeHint() const override { return {100, sizeHint().height()}; }

    void ScorriDiUnGruppo(bool avanti)
    {
        auto* tab = qobject_cast<TRibbonTab*>(widget());
        QScrollBar* barra = horizontalScrollBar();
        if (!tab)
            return;
        // the action has not moved the value yet: it is where the click found it
        const int attuale = barra->value();
        int destinazione = avanti ? barra->maximum() : barra->minimum();
        bool primo = true;
        for (const TRibbonGroup* g : tab->groups()) {
            if (!g->isVisibleTo(tab))
                continue;
            // the first group starts the tab, its margin included
            const int x = primo ? 0 : g->x();
            primo = false;
            if (avanti && x > attuale) {
                destinazione = x;
                break;
            }
            if (!avanti && x < attuale)
                destinazione = x;
        }
        barra->setSliderPosition(qBound(barra->minimum(), destinazione, barra->maximum()));
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // buttons added or hidden later change what the ribbon needs
        if (o == widget() && e->type() == QEvent::LayoutRequest) {
            updateGeometry();
            // a hidden page does not tell the pages' layout by itself
            if (parentWidget() && parentWidget()->layout())
                parentWidget()->layout()->invalidate();
        }
        return QScrollArea::eventFilter(o, e);
    }
};

} // namespace

TRibbon::TRibbon(TBarManager* manager, QWidget* parent) : QWidget(parent), m_manager(manager)
{
    setObjectName(QStringLiteral("Ribbon"));
    // The ribbon keeps its own height: the room below it belongs to the window's work.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* riga = new QHBoxLayout;
    riga->setContentsMargins(0, 0, 0, 0);
    riga->setSpacing(2);
    m_appButton = new QToolButton(this);
    m_appButton->setObjectName(QStringLiteral("ApplicationButton"));
    m_appButton->setPopupMode(QToolButton::InstantPopup);
    m_appButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // as tall as the tabs beside it
    m_appButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_appButton->hide();
    m_tabBar = new QTabBar(this);
    m_tabBar->setDocumentMode(true);
    m_tabBar->setExpanding(false);
    m_tabBar->setDrawBase(true);
    riga->addWidget(m_appButton);
    riga->addWidget(m_tabBar, 1);
    m_pages = new QStackedWidget(this);
    v->addLayout(riga);
    v->addWidget(m_pages);
    connect(m_tabBar, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
    applyAccent();
}

TRibbonTab* TRibbon::addTab(const QString& caption)
{
    auto* tab = new TRibbonTab(this, caption);
    m_tabs << tab;
    auto* scorrimento = new TRibbonScorrimento(m_pages);
    scorrimento->setWidget(tab);
    m_pages->addWidget(scorrimento);
    m_tabBar->addTab(caption);
    aggiornaMnemonici();
    return tab;
}

void TRibbon::setApplicationMenu(TBarPopupMenu* menu, const QString& caption)
{
    m_appMenu = menu;
    m_appCaption = caption;
    m_appButton->setMenu(menu ? menu->menu() : nullptr);
    m_appButton->setVisible(menu != nullptr);
    applyAccent();
    aggiornaMnemonici();
}

namespace {

// The caption with "&" before its first letter not yet taken; a caption that names its
// own keeps it.
QString conMnemonico(const QString& caption, QSet<QChar>& usate)
{
    QString testo = caption;
    if (testo.contains(QLatin1Char('&')))
        return testo;
    for (qsizetype k = 0; k < testo.size(); ++k) {
        const QChar c = testo.at(k).toLower();
        if (c.isLetter() && !usate.contains(c)) {
            usate.insert(c);
            testo.insert(k, QLatin1Char('&'));
            break;
        }
    }
    return testo;
}

} // namespace

void TRibbon::aggiornaMnemonici()
{
    // Alt and a letter opens the application menu or brings a tab forward: the button
    // chooses first, then each visible tab gets the first letter of its caption that no
    // one before it took; a caption that names its own keeps it.
    QSet<QChar> usate;
    QStringList propri{m_appMenu ? m_appCaption : QString()};
    for (const TRibbonTab* t : std::as_const(m_tabs))
        propri << t->caption();
    for (const QString& c : std::as_const(propri)) {
        const qsizetype e = c.indexOf(QLatin1Char('&'));
        if (e >= 0 && e + 1 < c.size())
            usate.insert(c.at(e + 1).toLower());
    }
    if (m_appMenu)
        m_appButton->setText(conMnemonico(m_appCaption, usate));
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabBar->setTabText(i, m_tabs[i]->isTabVisible() ? conMnemonico(m_tabs[i]->caption(), usate)
                                                          : m_tabs[i]->caption());
}

TRibbonTab* TRibbon::activeTab() const
{
    const int i = m_tabBar->currentIndex();
    return i >= 0 && i < m_tabs.size() ? m_tabs[i] : nullptr;
}

void TRibbon::setActiveTab(TRibbonTab* tab)
{
    const int i = m_tabs.indexOf(tab);
    if (i >= 0)
        m_tabBar->setCurrentIndex(i);
}

void TRibbon::tabChanged(TRibbonTab* tab)
{
    const int i = m_tabs.indexOf(tab);
    if (i < 0)
        return;
    m_tabBar->setTabVisible(i, tab->isTabVisible());
    aggiornaMnemonici();
}

void TRibbon::setColorSchemeAccent(TRibbonColorSchemeAccent a)
{
    m_accent = a;
    applyAccent();
}

void TRibbon::applyAccent()
{
    QColor c;
    switch (m_accent) {
    case rcsaYellow: c = QColor(0xE8, 0xB9, 0x2C); break;
    case rcsaBlue: c = QColor(0x2B, 0x57, 0x9A); break;
    case rcsaGreen: c = QColor(0x21, 0x73, 0x46); break;
    case rcsaOrange: c = QColor(0xD2, 0x47, 0x26); break;
    case rcsaPurple: c = QColor(0x80, 0x39, 0x7B); break;
    }
    QPalette p = m_tabBar->palette();
    p.setColor(QPalette::Highlight, c);
    m_tabBar->setPalette(p);
    m_tabBar->setProperty("accent", c.name());
    // the button wears the accent, so that it reads as the program's own and not as a tab
    m_appButton->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; color: white; border: none; padding: 3px 14px; font-weight: bold; }"
                       "QToolButton:hover, QToolButton:pressed, QToolButton:focus { background: %2; }"
                       "QToolButton::menu-indicator { image: none; width: 0px; }")
            .arg(c.name(), c.darker(125).name()));
}
