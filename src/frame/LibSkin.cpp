/*
 * Keeps the table of skins and their colours and applies the chosen one to the running program.
 * SetSkinGlb is the centre: it records the index and name in PrgConf, sets the application's style
 * and palette, then passes the main window and its MDI children to SetSkinForm, and last marks the
 * menu item. SetSkinForm takes no skin argument but reads the current one from PrgConf, so the
 * settings must be up to date before it runs. An event filter on the application gives later
 * windows the same treatment when they first show.
 */
#include "frame/LibSkin.h"

#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"
#include "frame/LibRibbon.h"
#include "platform/EventGuard.h"

#include <QApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionHeader>
#include <QTimer>

namespace {

// Indice is the value kept in the user's settings and added to MENU_TEMA_BASE for the command id,
// so an existing entry must keep its number. Nome must match a nome in kColori, because
// PaletteSkin finds the colours by that text and not by position.
const QList<TSkinInfo> kSkin = {
    {0, "Blu", "Blue"},
    {1, "Nero", "Black"},
    {2, "Argento", "Silver"},
    {3, "Caramel", "Caramel"},
    {4, "Imaginary", "IMaginary"},
    {5, "Lilian", "Lilian"},
    {6, "Money Twins", "MoneyTwins"},
    {7, "Office 2007 Nero", "Office2007Black"},
    {8, "Office 2007 Blu", "Office2007Blue"},
    {9, "Office 2007 Argento", "Office2007Silver"},
    {10, "Office 2007 Green", "Office2007Green"},
    {11, "Office 2007 Pink", "Office2007Pink"},
    {12, "Coffee", "Coffee"},
    {13, "Glass Oceans", "GlassOceans"},
    {14, "Liquid Sky", "LiquidSky"},
    {15, "London Liquid Sky", "LondonLiquidSky"},
    {16, "Mac", "McSkin"},
    {17, "Stardust", "Stardust"},
    {25, "Office 2010 Nero", "Office2010Black"},
    {26, "Office 2010 Blu", "Office2010Blue"},
    {27, "Office 2010 Argento", "Office2010Silver"},
    {28, "Express style", "DevExpressStyle"},
    {29, "VS 2010", "VS2010"},
    {30, "Office 2013 Grigio scuro", "Office2013DarkGray"},
    {31, "Office 2013 Grigio chiaro", "Office2013LightGray"},
    {32, "Office 2013 Bianco", "Office2013White"},
};

// The colours of a skin: window, controls, the highlight, and whether the frame is dark.
struct Colori {
    const char* nome;
    QRgb finestra;
    QRgb bottone;
    QRgb evidenza;
    // When true, PaletteSkin gives the frame light text and an off-white Base; the text inside
    // entry fields stays dark in both cases.
    bool scuro;
};

// A skin whose name has no row here still works, but gets the style's standard palette from
// PaletteSkin.
const Colori kColori[] = {
    {"Blue", 0xDDE8F5, 0xD5E3F5, 0x3D6FB6, false},
    {"Black", 0x3B3B3B, 0x4A4A4A, 0x6A8CC7, true},
    {"Silver", 0xE9ECF0, 0xE1E5EA, 0x7A8CA6, false},
    {"Caramel", 0xF2E6D0, 0xE8D7B4, 0xB0793A, false},
    {"IMaginary", 0xF0F0F8, 0xE6E6F2, 0x8A6FB0, false},
    {"Lilian", 0xF1E8F3, 0xE8DCEC, 0xA35EA8, false},
    {"MoneyTwins", 0xDCE6F4, 0xCCDAEE, 0x4F7BBF, false},
    {"Office2007Black", 0x4F4F4F, 0x5E5E5E, 0xE8A33C, true},
    {"Office2007Blue", 0xD5E4F2, 0xC4D8EE, 0x2E5E9E, false},
    {"Office2007Silver", 0xE8EAEE, 0xDADDE3, 0x6E7F96, false},
    {"Office2007Green", 0xDDEBD9, 0xCCE0C6, 0x4C8A3E, false},
    {"Office2007Pink", 0xF6DDE8, 0xEFCADB, 0xC2457C, false},
    {"Coffee", 0xE6DCCD, 0xD9CBB5, 0x7B5C3E, false},
    {"GlassOceans", 0xD7ECF2, 0xC3E1EA, 0x1F7A99, false},
    {"LiquidSky", 0xD8EBFA, 0xC2DFF6, 0x2C86D1, false},
    {"LondonLiquidSky", 0xDCE7F0, 0xC9D9E6, 0x3C6E96, false},
    {"McSkin", 0xECECEC, 0xE0E0E0, 0x3875D7, false},
    {"Stardust", 0xE5E7E1, 0xD6D9CF, 0x8E9A5B, false},
    {"Office2010Black", 0x444444, 0x555555, 0xF0C060, true},
    {"Office2010Blue", 0xCFDDEE, 0xBFD2E8, 0x3A6EA5, false},
    {"Office2010Silver", 0xE9EDF1, 0xDCE2E8, 0x6F87A1, false},
    {"DevExpressStyle", 0xF0F0F0, 0xE4E4E4, 0x5A7EBD, false},
    {"VS2010", 0x293955, 0x3B4F81, 0xFFE8A6, true},
    {"Office2013DarkGray", 0xC6C6C6, 0xD4D4D4, 0x2B579A, false},
    {"Office2013LightGray", 0xF3F3F3, 0xE8E8E8, 0x2B579A, false},
    {"Office2013White", 0xFFFFFF, 0xF3F3F3, 0x2B579A, false},
};

// Puts a form's painting back on when the work on it is over, also after a failure.
class BloccoAggiornamento {
public:
    // Remembers whether painting was on before switching it off. A lock nested in another one
    // therefore finds it off and leaves it off, and the outer lock turns it on again. A null
    // widget makes the whole object do nothing.
    explicit BloccoAggiornamento(QWidget* w) : m_w(w), m_era(w && w->updatesEnabled())
    {
        if (m_w)
            m_w->setUpdatesEnabled(false);
    }
    ~BloccoAggiornamento()
    {
        if (m_w && m_era)
            m_w->setUpdatesEnabled(true);
    }

private:
    // A QPointer becomes null if the widget is destroyed while the lock exists, so the destructor
    // does not touch a dead form.
    QPointer<QWidget> m_w;
    bool m_era;
};

// Gives the text that SetSkinForm writes into the "glowStyle" property. The switch has no default,
// so a compiler can warn when a new TTMSStyle value lacks a case; a value outside the enum gives
// an empty string.
QString nomeStileGlow(TTMSStyle s)
{
    switch (s) {
    case tsOffice2010Blue: return QStringLiteral("tsOffice2010Blue");
    case tsOffice2010Black: return QStringLiteral("tsOffice2010Black");
    case tsOffice2010Silver: return QStringLiteral("tsOffice2010Silver");
    case tsOffice2007Silver: return QStringLiteral("tsOffice2007Silver");
    case tsOffice2013Gray: return QStringLiteral("tsOffice2013Gray");
    case tsOffice2013LightGray: return QStringLiteral("tsOffice2013LightGray");
    case tsOffice2013White: return QStringLiteral("tsOffice2013White");
    }
    return QString();
}

// Forms shown later take the skin as they first appear, as the main window's skin
// controller does for every form it sees.
class ControlloreSkin : public QObject {
public:
    // Installed on the application object, so it sees the events of the program's widgets. It
    // returns false in every case, which lets the event go on to its receiver.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show && o->isWidgetType()) {
            auto* w = static_cast<QWidget*>(o);
            if (w->isWindow() && !w->property("dzSkinApplicata").toBool()) {
                // The mark is set before the work is queued, so a window that is hidden and shown
                // again is not queued twice.
                w->setProperty("dzSkinApplicata", true);
                QPointer<QWidget> form(w);
                // A delay of zero runs the work from the event loop, after the current show has
                // been handled. With w as context the timer is dropped if the window dies first.
                QTimer::singleShot(0, w, [form] {
                    Guarded(QStringLiteral("SetSkinForm"), [form] { SetSkinForm(form, false); });
                });
            }
        }
        return false;
    }
};

// SetSkinGlb calls this on each change of skin, but the filter is installed once. Without an
// application object nothing is created, and a later call tries again. The application owns the
// filter as its parent.
void installaControllore()
{
    static ControlloreSkin* controllore = nullptr;
    if (controllore || !qApp)
        return;
    controllore = new ControlloreSkin;
    controllore->setParent(qApp);
    qApp->installEventFilter(controllore);
}

// Fusion draws an ascending sort as an arrow pointing down; the office's grids have always
// shown ascending as an arrow pointing up, and an operator reads the order from it.
class TStileProgramma : public QProxyStyle {
public:
    // The proxy takes ownership of the Fusion style created here.
    TStileProgramma() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w) const override
    {
        if (pe == PE_IndicatorHeaderArrow)
            if (const auto* h = qstyleoption_cast<const QStyleOptionHeader*>(opt)) {
                // The option arrives const, so the arrow is swapped in a copy. A header without a
                // sort direction matches neither branch and is drawn as it came.
                QStyleOptionHeader girata(*h);
                if (h->sortIndicator == QStyleOptionHeader::SortUp)
                    girata.sortIndicator = QStyleOptionHeader::SortDown;
                else if (h->sortIndicator == QStyleOptionHeader::SortDown)
                    girata.sortIndicator = QStyleOptionHeader::SortUp;
                QProxyStyle::drawPrimitive(pe, &girata, p, w);
                return;
            }
        QProxyStyle::drawPrimitive(pe, opt, p, w);
    }
};

void applicaSkinApplicazione(const QString& nome)
{
    if (nome.isEmpty())
        return;
    // The style is replaced only the first time; later skins change just the palette. The style
    // goes first because a change of style can reset the application's palette.
    if (!dynamic_cast<TStileProgramma*>(QApplication::style()))
        QApplication::setStyle(new TStileProgramma);
    QApplication::setPalette(PaletteSkin(nome));
}

} // namespace

const QList<TSkinInfo>& ElencoSkin()
{
    return kSkin;
}

// Indexes below 28 follow the table's order, and those from 28 on are listed by hand. A new skin
// numbered 28 or higher therefore appears in the menu only when it is added to that list too.
QList<int> ComandiMenuTema()
{
    QList<int> comandi;
    for (const TSkinInfo& s : kSkin)
        if (s.Indice < 28)
            comandi << MENU_TEMA_BASE + s.Indice;
    // The three 2013 skins come before "Express style" and "VS 2010".
    comandi << MENU_TEMA_BASE + 30 << MENU_TEMA_BASE + 31 << MENU_TEMA_BASE + 32 << MENU_TEMA_BASE + 28
            << MENU_TEMA_BASE + 29;
    return comandi;
}

// The pointer leads into the static table: callers must not delete it, and it stays valid while
// the program runs.
const TSkinInfo* GetSkin(int Indice)
{
    for (const TSkinInfo& s : kSkin)
        if (s.Indice == Indice)
            return &s;
    return nullptr;
}

// Builds the palette from the first row with this name, ignoring case. The two-colour constructor
// derives the remaining shades from the button and window colours, and the calls after it override
// the roles that must stay readable.
QPalette PaletteSkin(const QString& NomeSkin)
{
    for (const Colori& c : kColori) {
        if (NomeSkin.compare(QLatin1String(c.nome), Qt::CaseInsensitive) != 0)
            continue;
        const QColor finestra(c.finestra);
        const QColor bottone(c.bottone);
        QPalette p(bottone, finestra);
        const QColor testoCornice = c.scuro ? QColor(0xF0F0F0) : QColor(0x1E1E1E);
        p.setColor(QPalette::WindowText, testoCornice);
        p.setColor(QPalette::ButtonText, testoCornice);
        p.setColor(QPalette::Base, c.scuro ? QColor(0xFAFAFA) : QColor(Qt::white));
        p.setColor(QPalette::AlternateBase, finestra.lighter(108));
        p.setColor(QPalette::Text, QColor(0x1E1E1E));
        p.setColor(QPalette::Highlight, QColor(c.evidenza));
        // Chooses the text by the brightness of the highlight. VS2010 has 0xFFE8A6, whose
        // lightness is (255 + 166) / 2 = 210, so its text is black; Blue has 0x3D6FB6, (182 + 61)
        // / 2 = 121, so its text is white.
        p.setColor(QPalette::HighlightedText, QColor(c.evidenza).lightness() > 160 ? Qt::black : Qt::white);
        p.setColor(QPalette::ToolTipBase, QColor(0xFFFFE1));
        p.setColor(QPalette::ToolTipText, Qt::black);
        p.setColor(QPalette::Disabled, QPalette::WindowText, testoCornice.lightness() > 128 ? QColor(0x9A9A9A) : QColor(0x8A8A8A));
        p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x8A8A8A));
        p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x8A8A8A));
        return p;
    }
    return QApplication::style() ? QApplication::style()->standardPalette() : QPalette();
}

// Several skins share one button style: 0, 8 and 26 all give tsOffice2010Blue. An index not
// listed, with or without a skin, falls back to tsOffice2010Silver.
TTMSStyle GetGlowButtonStyle(int Index)
{
    switch (Index) {
    case 0:
    case 8:
    case 26: return tsOffice2010Blue;
    case 7:
    case 25: return tsOffice2010Black;
    case 9: return tsOffice2007Silver;
    case 30: return tsOffice2013Gray;
    case 31: return tsOffice2013LightGray;
    case 32: return tsOffice2013White;
    default: return tsOffice2010Silver;
    }
}

// The accent depends on the application's id and not on the skin, so it stays the same when the
// user changes skin. Ids not listed get blue.
TRibbonColorSchemeAccent GetRibbonColorSchemeAccent(int IdApplicazione)
{
    switch (IdApplicazione) {
    case 3:
    case 4:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 13:
    case 14:
    case 18:
    case 22:
    case 25: return rcsaGreen;
    case 5:
    case 19:
    case 23: return rcsaOrange;
    default: return rcsaBlue;
    }
}

// An MDI form is not a window in Qt's sense, because it sits inside a QMdiSubWindow; the second
// test recognises it by that parent. Null and objects that are not widgets give false.
bool IsApplicationComponent(QObject* Component)
{
    auto* w = qobject_cast<QWidget*>(Component);
    if (!w)
        return false;
    return w->isWindow() || qobject_cast<QMdiSubWindow*>(w->parentWidget()) != nullptr;
}

void SetSkinRibbon(QWidget* Form)
{
    if (TRibbon* r = GetRibbon(Form)) {
        r->setColorSchemeName(PrgConf.Impostazioni.Utente.CurrentSkinName);
        r->setProperty("ribbonStyle", QStringLiteral("rs2010"));
    }
}

// Exceptions are logged here and go no further, so one form that fails does not stop SetSkinGlb
// from reaching the next ones.
void SetSkinForm(QWidget* Form, bool BloccaAggiornamento)
{
    if (!Form || !IsApplicationComponent(Form))
        return;
    try {
        // The lock gets null when the caller asks for none, as SetSkinGlb does while it holds its
        // own lock on the main window.
        BloccoAggiornamento blocco(BloccaAggiornamento ? Form : nullptr);
        SetSkinRibbon(Form);
        const QString nome = PrgConf.Impostazioni.Utente.CurrentSkinName;
        // Forms that set a palette of their own follow the skin like the others.
        if (!nome.isEmpty() && Form->testAttribute(Qt::WA_SetPalette))
            Form->setPalette(PaletteSkin(nome));
        const QString glow = nomeStileGlow(GetGlowButtonStyle(PrgConf.Impostazioni.Utente.CurrentSkin));
        // Buttons opt in through the dynamic property "glowButton"; a widget without it reads as
        // false and is left alone.
        for (QWidget* w : Form->findChildren<QWidget*>())
            if (w->property("glowButton").toBool())
                w->setProperty("glowStyle", glow);
    } catch (...) {
        LogEccezione(QStringLiteral("SetSkinForm"));
    }
}

// Takes the image and the check off each item of the theme menu, so CheckSkinMenuItem need not
// know which one was marked before.
void ClearSkinMenuImages()
{
    auto* tema = qobject_cast<TBarSubItem*>(GetBarItemByTag(MainFormBars().BarManager, MENU_TEMA));
    if (!tema)
        return;
    for (TBarItemLink* l : tema->links()) {
        if (TBarItem* i = l->item()) {
            i->setImageIndex(-1);
            i->setChecked(false);
            i->setCheckable(false);
        }
    }
}

void SetCheckImageBarItemByTag(int Tag)
{
    if (TBarItem* i = GetBarItemByTag(MainFormBars().BarManager, Tag)) {
        i->setImageIndex(IMMAGINE_SKIN_CORRENTE);
        i->setCheckable(true);
        i->setChecked(true);
    }
}

// Clears the whole menu before marking one item, so two skins are not shown as current together.
// An index without a skin leaves the menu unmarked.
void CheckSkinMenuItem()
{
    if (!qobject_cast<TBarSubItem*>(GetBarItemByTag(MainFormBars().BarManager, MENU_TEMA)))
        return;
    ClearSkinMenuImages();
    if (GetSkin(PrgConf.Impostazioni.Utente.CurrentSkin))
        SetCheckImageBarItemByTag(MENU_TEMA_BASE + PrgConf.Impostazioni.Utente.CurrentSkin);
}

void SetSkinGlb(int Index)
{
    try {
        const int indicePrima = PrgConf.Impostazioni.Utente.CurrentSkin;
        // Set before any form is touched, since SetSkinForm and CheckSkinMenuItem read the index
        // from here. The old value is kept to decide about saving at the end.
        PrgConf.Impostazioni.Utente.CurrentSkin = Index;
        QWidget* main = MainFormBars().Form;
        BloccoAggiornamento blocco(main);
        if (TRibbon* r = MainFormBars().Ribbon)
            r->setColorSchemeAccent(GetRibbonColorSchemeAccent(PrgConf.AppInfo.IdApplicazione));
        // An index without a skin, such as 20, keeps the previous name and application palette.
        if (const TSkinInfo* s = GetSkin(Index)) {
            PrgConf.Impostazioni.Utente.CurrentSkinName = QString::fromLatin1(s->Nome);
            applicaSkinApplicazione(PrgConf.Impostazioni.Utente.CurrentSkinName);
        }
        installaControllore();
        // The main window can still be missing; the application's palette is set all the same. An
        // empty subwindow gives a null widget, which SetSkinForm ignores.
        if (main) {
            SetSkinForm(main, false);
            for (QMdiArea* area : main->findChildren<QMdiArea*>())
                for (QMdiSubWindow* sub : area->subWindowList())
                    SetSkinForm(sub->widget(), false);
        }
        // Only the index is stored, and the start applies the stored one again:
        // nothing new to store then.
        if (Index != indicePrima && FrameHooks().SalvaImpostazioni)
            FrameHooks().SalvaImpostazioni();
        CheckSkinMenuItem();
    } catch (...) {
        LogEccezione(QStringLiteral("SetSkinGlb"));
    }
}
