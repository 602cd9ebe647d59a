/*
 * Gathers free functions that the program's windows share: finding and placing forms, status-bar
 * text, input draining, cursor, stopwatch, colour parsing, replaced texts, file pickers and named
 * locks. They reach the main window and the lock manager through pointers installed from outside
 * and not owned here, and they check for null before use. Those pointers, the cursor flag, the
 * stopwatch start and the translator are file-level state with no locking of their own. Placement
 * works in steps: a wanted size is built up, positioned against the main window, then fitted to
 * the screen. The pickers log exceptions and answer with an empty string.
 */
#include "frame/LibForms.h"

#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "frame/LibRegistro.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTranslator>
#include <QLayout>
#include <QToolButton>
#include <QWidget>
#include <array>

// ---------------------------------------------------------------- main window

TMainFormFrame::~TMainFormFrame() = default;

namespace {
// Borrowed pointer: nothing here deletes it, so whoever installed it must remove it before
// destroying the object.
TMainFormFrame* g_mainForm = nullptr;
}

TMainFormFrame* SetMainFormFrame(TMainFormFrame* mainForm)
{
    TMainFormFrame* prev = g_mainForm;
    g_mainForm = mainForm;
    return prev;
}

TMainFormFrame* MainFormFrame()
{
    return g_mainForm;
}

// ---------------------------------------------------------------- forms and screen

namespace {
// Tells real forms from the other top-level widgets Qt lists, such as open menus and tooltips,
// which would otherwise match a search for an unnamed form.
bool eForm(const QWidget* w)
{
    if (!w->isWindow())
        return false;
    const Qt::WindowType t = w->windowType();
    return t != Qt::Popup && t != Qt::ToolTip && t != Qt::Desktop;
}
} // namespace

QWidget* GetFormByName(const QString& nome)
{
    const QWidgetList forms = QApplication::topLevelWidgets();
    if (nome.isEmpty()) {
        for (QWidget* w : forms)
            if (eForm(w) && w->objectName().isEmpty())
                return w;
        // No unnamed form is open, so the window with the focus stands in; this is null when none
        // of the application's windows is active.
        return QApplication::activeWindow();
    }
    // Both sides are upper-cased, so "frmMain" finds "FRMMAIN".
    const QString cercato = nome.toUpper();
    for (QWidget* w : forms)
        if (eForm(w) && w->objectName().toUpper() == cercato)
            return w;
    return nullptr;
}

bool EsisteForm(const QWidget* form)
{
    if (!form)
        return false;
    // Only addresses are compared, so a pointer to an already destroyed form can be passed. A
    // child widget is not in this list and gives false.
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w == form)
            return true;
    return false;
}

namespace {

const QString CHIAVE_DIMENSIONI_FINESTRE = QStringLiteral("Software\\Dazaderuvuved\\Finestre");

// The size the operator last gave a window of that name; invalid when none.
QSize dimensioneRicordata(const QString& nome)
{
    if (nome.isEmpty() || PrgConf.Dirs.Configs.Configs.isEmpty())
        return {};
    // The stored form is "WIDTHxHEIGHT" in pixels, for example "800x600", the same text that
    // TMemoriaDimensione writes. A missing entry reads as an empty string and fails the number
    // checks below.
    const QStringList parti =
        ReadRegString(HKEY_CURRENT_USER, CHIAVE_DIMENSIONI_FINESTRE, nome, {}).split(QLatin1Char('x'));
    bool okL = false, okA = false;
    // value() gives an empty string for an absent part, so a text without "x" makes okA false
    // instead of reading past the list.
    const QSize d(parti.value(0).toInt(&okL), parti.value(1).toInt(&okA));
    // Exactly two positive numbers are accepted: "800x600" gives 800 by 600, while "800", "800x0"
    // and "800x600x1" all give the invalid size.
    return okL && okA && parti.size() == 2 && d.width() > 0 && d.height() > 0 ? d : QSize();
}

// Keeps the window's size when it closes, for the next time.
class TMemoriaDimensione : public QObject {
public:
    // The watched window is also the parent, so the filter is destroyed together with it.
    explicit TMemoriaDimensione(QWidget* finestra) : QObject(finestra) { finestra->installEventFilter(this); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* w = qobject_cast<QWidget*>(o);
        // On Hide the widget still has its last size. A maximized or minimized window is skipped
        // so that the normal size stored earlier stays in place, and an unnamed one has no key to
        // be stored under.
        if (w && e->type() == QEvent::Hide && !w->objectName().isEmpty() && !PrgConf.Dirs.Configs.Configs.isEmpty()
            && !w->isMaximized() && !w->isMinimized())
            WriteRegString(HKEY_CURRENT_USER, CHIAVE_DIMENSIONI_FINESTRE, w->objectName(),
                           QStringLiteral("%1x%2").arg(w->width()).arg(w->height()));
        // The event is only observed; returning true would keep it from the window.
        return false;
    }
};

} // namespace

// Works on a rectangle whose corner is the frame's corner and whose size is the content's, which
// is how Qt's move() and resize() treat a window. The size is cut first, because the position
// limits depend on the final width and height.
QRect DentroLoSchermo(const QRect& finestra, const QRect& area, const QSize& cornice)
{
    if (!area.isValid())
        return finestra;
    QRect r(finestra.topLeft(), finestra.size().boundedTo(area.size() - cornice));
    // QRect::right() is left + width - 1, hence the + 1. With an area 1920 wide from 0 and a frame
    // taking 16, destra is 1904; a window 800 wide at x 1500 is moved to 1904 - 800 = 1104.
    const int destra = area.right() + 1 - cornice.width();
    const int basso = area.bottom() + 1 - cornice.height();
    // The left and top limits are applied last, so they win and the title bar corner stays inside
    // the area.
    r.moveLeft(qMax(area.left(), qMin(r.left(), destra - r.width())));
    r.moveTop(qMax(area.top(), qMin(r.top(), basso - r.height())));
    return r;
}

void IntestazioniIntere(QHeaderView* header)
{
    if (!header)
        return;
    // Columns are only widened, so a width already larger than the caption needs is kept.
    for (int c = 0; c < header->count(); ++c)
        if (!header->isSectionHidden(c) && header->sectionResizeMode(c) == QHeaderView::Interactive
            && header->sectionSize(c) < header->sectionSizeHint(c))
            header->resizeSection(c, header->sectionSizeHint(c));
}

namespace {

// Replaces the stock handling, which reacts only to clicks inside the drawn box, with one that
// takes the whole cell. The tick changes on button release or on a key, never on the press.
class TDelegatoSpunta : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Column this delegate currently serves, -1 before the first assignment; SpuntaSuTuttaLaCella
    // needs it to detach the old column.
    int Colonna = -1;

protected:
    bool editorEvent(QEvent* e, QAbstractItemModel* modello, const QStyleOptionViewItem& opzione,
                     const QModelIndex& indice) override
    {
        // Cells that are disabled or have no check box keep the standard behaviour, so a column
        // may mix both kinds.
        const Qt::ItemFlags f = modello->flags(indice);
        if (!(f & Qt::ItemIsUserCheckable) || !(f & Qt::ItemIsEnabled))
            return QStyledItemDelegate::editorEvent(e, modello, opzione, indice);
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            // the press selects the row as in every other cell
            return false;
        // A double click arrives as press, release, double click, release. Both releases toggle,
        // so an unticked cell is ticked and then unticked. Reporting the left double click as
        // handled keeps the view from opening an editor on it.
        case QEvent::MouseButtonDblClick:
            // the second click of a double click ticks again on its release
            return static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton;
        case QEvent::MouseButtonRelease: {
            const auto* m = static_cast<QMouseEvent*>(e);
            // Moving the pointer out of the cell before letting go cancels the click.
            if (m->button() != Qt::LeftButton || !opzione.rect.contains(m->position().toPoint()))
                return false;
            return inverti(modello, indice);
        }
        case QEvent::KeyPress: {
            const int tasto = static_cast<QKeyEvent*>(e)->key();
            return (tasto == Qt::Key_Space || tasto == Qt::Key_Select) && inverti(modello, indice);
        }
        default:
            return false;
        }
    }

private:
    // Writes the opposite state through the model and returns its answer, so a model that refuses
    // the change makes the event count as not handled.
    static bool inverti(QAbstractItemModel* modello, const QModelIndex& indice)
    {
        // Anything other than fully checked counts as unticked, so a partially checked cell
        // becomes checked.
        const bool spuntata = indice.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        return modello->setData(indice, int(spuntata ? Qt::Unchecked : Qt::Checked), Qt::CheckStateRole);
    }
};

} // namespace

void SpuntaSuTuttaLaCella(QAbstractItemView* vista, int colonna)
{
    if (!vista || colonna < 0)
        return;
    // one delegate a view, on the column it serves now (found by name: without a meta
    // object of its own, a look-up by type would find the view's default delegate)
    const QString nome = QStringLiteral("DelegatoSpunta");
    // The name finds the child and the dynamic_cast confirms its type, so an unrelated child with
    // the same name gives null and a new delegate is created.
    auto* delegato = dynamic_cast<TDelegatoSpunta*>(vista->findChild<QObject*>(nome, Qt::FindDirectChildrenOnly));
    if (!delegato) {
        // The view is made the parent because setItemDelegateForColumn does not take ownership of
        // the delegate.
        delegato = new TDelegatoSpunta(vista);
        delegato->setObjectName(nome);
    } else if (delegato->Colonna >= 0)
        vista->setItemDelegateForColumn(delegato->Colonna, nullptr);
    delegato->Colonna = colonna;
    vista->setItemDelegateForColumn(colonna, delegato);
}

// Child widgets are only stretched inside the main window and return early. For real windows the
// order matters: starting size, remembered size, content minimum, stretching, position, and last
// the fit to the screen, which may override the earlier choices.
void PosizionaForm(QWidget* form, bool adattaAltezza, bool adattaLarghezza)
{
    if (!form)
        return;
    TMainFormFrame* main = MainFormFrame();
    QWidget* mw = main ? main->Finestra() : nullptr;
    // before the main window exists the platform places its windows
    if (!mw)
        return;
    if (!form->isWindow()) {
        // a child of the main window fills the room below the ribbon
        QRect g = form->geometry();
        if (adattaLarghezza) {
            // A margin of 30 is left on both sides: in a main window 1200 wide the child starts at
            // 30 and is 1140 wide.
            g.moveLeft(30);
            g.setWidth(mw->width() - 60);
        }
        if (adattaAltezza) {
            g.moveTop(5);
            g.setHeight(mw->height() - main->AltezzaRibbon() - main->AltezzaStatusBar()
                        - (main->StatusBarVisibile() ? 35 : 30));
        }
        form->setGeometry(g);
        return;
    }
    // The main window's screen comes first, so that with several monitors the form opens on the
    // one the operator is using.
    const QScreen* schermo = mw->screen() ? mw->screen() : form->screen();
    if (!schermo)
        schermo = QGuiApplication::primaryScreen();
    const QRect area = schermo ? schermo->availableGeometry() : QRect();
    // the frame the window manager adds, as it shows on the main window
    const QSize cornice = mw->isVisible() ? mw->frameGeometry().size() - mw->geometry().size() : QSize(0, 0);

    // A window opens at least as large as its content, or as it was last left.
    QSize dimensione = form->testAttribute(Qt::WA_Resized) ? form->size() : QSize();
    const QSize ricordata = dimensioneRicordata(form->objectName());
    if (ricordata.isValid())
        dimensione = ricordata;
    // Applied after the remembered size, so a stored 400x300 with a hint of 640x350 opens at
    // 640x350 and content that has grown since is not cut off.
    dimensione = dimensione.expandedTo(form->sizeHint()).expandedTo(form->minimumSize());
    // The main window's content area in screen coordinates, the same system as the available area
    // and move().
    const QRect principale(mw->mapToGlobal(QPoint(0, 0)), mw->size());
    const int sottoRibbon = main->AltezzaRibbon() + 5;
    if (adattaLarghezza)
        dimensione.setWidth(qMax(dimensione.width(), principale.width() - 60));
    // Example: height 900, ribbon 150 and a visible status bar of 25 give 900 - 155 - 25 - 25 =
    // 695. The window then starts at 155 and ends 25 above the status bar. Taller content wins
    // over this figure.
    if (adattaAltezza)
        dimensione.setHeight(qMax(dimensione.height(), principale.height() - sottoRibbon
                                                           - (main->StatusBarVisibile() ? main->AltezzaStatusBar() : 0)
                                                           - 25));
    // Centred on both axes first; each stretched direction then replaces its own coordinate with
    // the fixed margin.
    QPoint posizione = principale.center() - QPoint(dimensione.width() / 2, dimensione.height() / 2);
    if (adattaLarghezza)
        posizione.setX(principale.left() + 30);
    if (adattaAltezza)
        posizione.setY(principale.top() + sottoRibbon);
    const QRect g = DentroLoSchermo(QRect(posizione, dimensione), area, cornice);
    form->resize(g.size());
    form->move(g.topLeft());
    if (!form->findChild<TMemoriaDimensione*>(QString(), Qt::FindDirectChildrenOnly))
        new TMemoriaDimensione(form);
}

void SetTextStatusBar(int indice, const QString& testo, int larghezza, int indiceImmagine)
{
    try {
        TMainFormFrame* main = MainFormFrame();
        if (!main || indice < 0 || indice >= main->NumeroPannelli())
            return;
        // Pannello returns a copy, so changes take effect only once ImpostaPannello hands it back.
        TPannelloStatusBar p = main->Pannello(indice);
        // An empty text ignores the width and image arguments; the panel keeps its former image
        // index while hidden.
        if (testo.isEmpty()) {
            p.Testo.clear();
            p.Larghezza = 0;
            p.Visibile = false;
            main->ImpostaPannello(indice, p);
            main->RidisegnaStatusBar();
            return;
        }
        p.Visibile = true;
        p.IndiceImmagine = indiceImmagine;
        p.Testo = testo;
        // The width is measured with the status bar's own font: a text of 60 pixels gives 65, or
        // 83 with an image, which adds 18.
        if (larghezza == 0) {
            const QFontMetrics fm(main->FontStatusBar());
            larghezza = fm.horizontalAdvance(testo) + (indiceImmagine != -1 ? 18 : 0) + 5;
        }
        p.Larghezza = larghezza;
        main->ImpostaPannello(indice, p);
        main->RidisegnaStatusBar();
    } catch (...) {
        LogEccezione(QStringLiteral("SetTextStatusBar"));
    }
}

namespace {
// Swallows one kind of input, keyboard when m_tastiera is true and mouse otherwise, and lets every
// other event through.
class FiltroInput : public QObject {
public:
    explicit FiltroInput(bool tastiera) : m_tastiera(tastiera) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            return m_tastiera;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            return !m_tastiera;
        default:
            return false;
        }
    }

private:
    bool m_tastiera;
};

// Runs the event loop once with the filter on the application object, which sees events before
// their receivers do. Paints, timers and the other kind of input are still delivered, so callers
// must expect other handlers to run during this call.
void svuotaCoda(bool tastiera)
{
    if (!QCoreApplication::instance())
        return;
    FiltroInput filtro(tastiera);
    QCoreApplication::instance()->installEventFilter(&filtro);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // The filter lives on the stack, so it is detached before this function returns.
    QCoreApplication::instance()->removeEventFilter(&filtro);
}
} // namespace

void SvuotaCodaTastiera()
{
    svuotaCoda(true);
}

void SvuotaCodaMouse()
{
    svuotaCoda(false);
}

void CatturaSchermo(QImage* immagine)
{
    if (!immagine)
        return;
    QScreen* schermo = QGuiApplication::primaryScreen();
    // The image is cleared, so the caller does not mistake old content for a fresh capture.
    if (!schermo) {
        *immagine = QImage();
        return;
    }
    const QSize dim = schermo->size();
    QImage img = schermo->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB888);
    // On a scaled display the grab comes in physical pixels, for example 3840x2160 for a screen of
    // logical size 1920x1080; it is brought back to the logical size.
    if (img.size() != dim)
        img = img.scaled(dim);
    *immagine = img;
}

namespace {
// True while an override cursor set here is active. Qt stacks override cursors and wants one
// restore for each, so this flag keeps at most one entry from these functions on that stack.
bool g_cursoreSalvato = false;
QDateTime g_inizioCronometro;
} // namespace

void ImpostaCursore(Qt::CursorShape cursore)
{
    // A nested call with a different shape is ignored too; the first shape stays.
    if (g_cursoreSalvato)
        return;
    QGuiApplication::setOverrideCursor(QCursor(cursore));
    g_cursoreSalvato = true;
}

void RipristinaCursore()
{
    if (!g_cursoreSalvato)
        return;
    QGuiApplication::restoreOverrideCursor();
    g_cursoreSalvato = false;
}

void AvviaCronometro()
{
    g_inizioCronometro = QDateTime::currentDateTime();
}

QString FormatoTempoTrascorso(qint64 millisecondi)
{
    // The stopwatch reads the wall clock, which can be set back while it runs; a negative span is
    // shown as zero.
    const qint64 ms = qMax<qint64>(0, millisecondi);
    // 3725045 ms gives minutes 62 % 60 = 2, seconds 3725 % 60 = 5 and 45 ms: "02:05.045".
    return QStringLiteral("%1:%2.%3")
        .arg((ms / 60000) % 60, 2, 10, QLatin1Char('0'))
        .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QString TempoTrascorso()
{
    // The start time is invalid until AvviaCronometro has run, and the result is then "00:00.000".
    if (!g_inizioCronometro.isValid())
        return FormatoTempoTrascorso(0);
    return FormatoTempoTrascorso(g_inizioCronometro.msecsTo(QDateTime::currentDateTime()));
}

// ---------------------------------------------------------------- colours

namespace {
// System colours carry the high byte 0xFF and the index of the system colour.
constexpr int SYS = int(0xFF000000u);

// Values hold blue, green and red from high to low byte, the reverse of the usual RGB notation:
// clRed is 0x0000FF.
struct NomeColore {
    const char* nome;
    int valore;
};

// The array size must follow the number of entries: a count that is too large would leave entries
// with a null name for the lookup. Several names may share one value, as clGray and clDkGray do.
const std::array<NomeColore, 52> COLORI{{
    {"clBlack", 0x000000},       {"clMaroon", 0x000080},     {"clGreen", 0x008000},
    {"clOlive", 0x008080},       {"clNavy", 0x800000},       {"clPurple", 0x800080},
    {"clTeal", 0x808000},        {"clGray", 0x808080},       {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},         {"clLime", 0x00FF00},       {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},        {"clFuchsia", 0xFF00FF},    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},       {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},       {"clMedGray", 0xA4A0A0},    {"clLtGray", 0xC0C0C0},
    {"clDkGray", 0x808080},      {"clNone", 0x1FFFFFFF},     {"clDefault", 0x20000000},
    {"clScrollBar", SYS | 0},    {"clBackground", SYS | 1},  {"clActiveCaption", SYS | 2},
    {"clInactiveCaption", SYS | 3}, {"clMenu", SYS | 4},     {"clWindow", SYS | 5},
    {"clWindowFrame", SYS | 6},  {"clMenuText", SYS | 7},    {"clWindowText", SYS | 8},
    {"clCaptionText", SYS | 9},  {"clActiveBorder", SYS | 10}, {"clInactiveBorder", SYS | 11},
    {"clAppWorkSpace", SYS | 12}, {"clHighlight", SYS | 13}, {"clHighlightText", SYS | 14},
    {"clBtnFace", SYS | 15},     {"clBtnShadow", SYS | 16},  {"clGrayText", SYS | 17},
    {"clBtnText", SYS | 18},     {"clInactiveCaptionText", SYS | 19}, {"clBtnHighlight", SYS | 20},
    {"cl3DDkShadow", SYS | 21},  {"cl3DLight", SYS | 22},    {"clInfoText", SYS | 23},
    {"clInfoBk", SYS | 24},      {"clHotLight", SYS | 26},   {"clMenuHighlight", SYS | 29},
    {"clMenuBar", SYS | 30},
}};
} // namespace

int GetColoreDaStringa(const QString& testo)
{
    const QString t = testo.trimmed();
    if (t.isEmpty())
        return -1;
    if (t.startsWith(QLatin1Char('$'))) {
        bool ok = false;
        // Parsed as unsigned because system colours such as "$FF00000F" exceed the range of a
        // signed int; the cast then gives the same value as SYS | 15. A lone "$" has no digits and
        // raises.
        const uint v = t.mid(1).toUInt(&ok, 16);
        if (!ok)
            GeneraEccezione(QStringLiteral("'%1' non è un valore di colore valido").arg(t));
        return int(v);
    }
    for (const NomeColore& c : COLORI)
        if (t.compare(QLatin1String(c.nome), Qt::CaseInsensitive) == 0)
            return c.valore;
    // A plain decimal number is accepted last, so "255" means the same as clRed.
    bool ok = false;
    const int v = t.toInt(&ok);
    return ok ? v : -1;
}

QColor ColoreQt(int colore)
{
    // Must come before the system colour test: -1 has the high byte 0xFF as well and would be
    // taken for a system colour.
    if (colore == -1 || colore == 0x1FFFFFFF || colore == 0x20000000)
        return QColor();
    if ((uint(colore) & 0xFF000000u) == 0xFF000000u) {
        const QPalette pal = QApplication::palette();
        switch (colore & 0xFF) {
        case 5: return pal.color(QPalette::Base);
        case 8: return pal.color(QPalette::Text);
        case 13: return pal.color(QPalette::Highlight);
        case 14: return pal.color(QPalette::HighlightedText);
        case 15: return pal.color(QPalette::Button);
        case 16: return pal.color(QPalette::Mid);
        case 17: return pal.color(QPalette::Disabled, QPalette::Text);
        case 18: return pal.color(QPalette::ButtonText);
        case 20: return pal.color(QPalette::Light);
        case 21: return pal.color(QPalette::Shadow);
        case 22: return pal.color(QPalette::Midlight);
        case 23: return pal.color(QPalette::ToolTipText);
        case 24: return pal.color(QPalette::ToolTipBase);
        default: return pal.color(QPalette::Window);
        }
    }
    // Red sits in the low byte: clSkyBlue, 0xF0CAA6, becomes red 166, green 202, blue 240.
    const uint v = uint(colore);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// ---------------------------------------------------------------- built-in texts

namespace {
// Answers every translation request whose source text has a replacement.
class TraduttoreTesti : public QTranslator {
public:
    QHash<QString, QString> testi;
    // The base class judges by loaded translation data, of which there is none; without this
    // override Qt would treat the translator as empty and not announce the language change.
    bool isEmpty() const override { return testi.isEmpty(); }
    QString translate(const char*, const char* sourceText, const char*, int) const override
    {
        // The context is ignored, so a replacement holds wherever the source text occurs. An
        // unknown text gives a null string, which makes Qt go on to the next translator.
        return testi.value(QString::fromUtf8(sourceText));
    }
};

TraduttoreTesti* g_traduttore = nullptr;
} // namespace

void SostituisciResourceString(const QString& testoPiattaforma, const QString& nuovoTesto)
{
    if (!QCoreApplication::instance() || testoPiattaforma.isEmpty())
        return;
    if (!g_traduttore) {
        g_traduttore = new TraduttoreTesti;
        g_traduttore->setParent(QCoreApplication::instance());
        // The application owns the translator and deletes it at its end; clearing the pointer
        // prevents later use of a dead object and lets a new application start afresh.
        QObject::connect(g_traduttore, &QObject::destroyed, [] { g_traduttore = nullptr; });
    }
    // Removing and installing again puts this translator first in Qt's search order and sends the
    // language change event that lets open widgets refresh their texts. A second call for the same
    // source text replaces the first.
    QCoreApplication::removeTranslator(g_traduttore);
    g_traduttore->testi.insert(testoPiattaforma, nuovoTesto);
    QCoreApplication::installTranslator(g_traduttore);
}

// ---------------------------------------------------------------- pickers

namespace {
// Looks for "/" only, so callers convert native separators beforehand. An empty path stays empty
// instead of turning into the root folder.
QString conSeparatore(const QString& cartella)
{
    if (cartella.isEmpty() || cartella.endsWith(QLatin1Char('/')))
        return cartella;
    return cartella + QLatin1Char('/');
}
} // namespace

QString GetSelDirectory(const QString& cartellaIniziale, const QString& titolo)
{
    try {
        UiFileRequest r;
        r.kind = UiFileDialog::Folder;
        r.caption = titolo.isEmpty() ? QStringLiteral("Directory corrente") : titolo;
        r.directory = QDir(cartellaIniziale).exists() ? cartellaIniziale : QDir::homePath();
        const QString scelta = Ui().chooseFile(r).trimmed();
        // A typed name can be something other than an existing folder, so the answer is checked on
        // disk before it is used.
        if (scelta.isEmpty() || !QFileInfo(scelta).isDir())
            return QString();
        return conSeparatore(QDir::fromNativeSeparators(scelta));
    } catch (...) {
        LogEccezione(QStringLiteral("GetSelDirectory"));
        return QString();
    }
}

QString GetSelFile(const QString& titolo)
{
    try {
        UiFileRequest r;
        r.kind = UiFileDialog::Open;
        r.caption = titolo.isEmpty() ? QStringLiteral("Nome file corrente") : titolo;
        r.directory = QDir::homePath();
        const QString scelta = Ui().chooseFile(r).trimmed();
        // Folders and missing files are treated like a cancelled choice.
        if (scelta.isEmpty() || !QFileInfo(scelta).isFile())
            return QString();
        return QDir::fromNativeSeparators(scelta);
    } catch (...) {
        LogEccezione(QStringLiteral("GetSelFile"));
        return QString();
    }
}

// Turns "Testo|*.txt;*.csv|Tutti (*.*)|*.*" into "Testo (*.txt *.csv);;Tutti (*.*)". Qt separates
// masks with spaces and entries with two semicolons.
QString FiltroQt(const QString& filtro)
{
    const QStringList parti = filtro.split(QLatin1Char('|'));
    QStringList voci;
    // Steps by pairs; a last description without a mask is dropped.
    for (qsizetype i = 0; i + 1 < parti.size(); i += 2) {
        QString maschera = parti[i + 1];
        maschera.replace(QLatin1Char(';'), QLatin1Char(' '));
        const QString descr = parti[i];
        // "Testo (*.txt)" already names its masks.
        voci << (descr.contains(QLatin1Char('(')) ? descr : descr + QStringLiteral(" (") + maschera + QLatin1Char(')'));
    }
    return voci.join(QStringLiteral(";;"));
}

QStringList NessunFileScelto(const QString& Nome, const QString& Quale)
{
    const QString nome = Nome.trimmed();
    const QString riga = Quale.isEmpty() ? QStringLiteral("Nessun file scelto") : QStringLiteral("Nessun file scelto ") + Quale;
    if (nome.isEmpty())
        return {riga};
    // A trailing separator is enough to report a folder, even one that does not exist; other names
    // are looked up on disk.
    if (nome.endsWith(QLatin1Char('/')) || nome.endsWith(QLatin1Char('\\')) || QFileInfo(nome).isDir())
        return {riga, QStringLiteral("Il nome indicato è una cartella: ") + nome};
    return {};
}

QString GetSelFileFilter(const QString& filtro, const QString& titolo, const QString& cartellaIniziale)
{
    try {
        UiFileRequest r;
        r.kind = UiFileDialog::Open;
        r.caption = titolo;
        // Title and start folder go to the dialog as given, with no default in their place.
        r.directory = cartellaIniziale;
        r.filter = FiltroQt(filtro);
        const QString scelta = Ui().chooseFile(r).trimmed();
        if (scelta.isEmpty() || !QFileInfo(scelta).isFile())
            return QString();
        return QDir::fromNativeSeparators(scelta);
    } catch (...) {
        LogEccezione(QStringLiteral("GetSelFileFilter"));
        return QString();
    }
}

// ---------------------------------------------------------------- manuals

namespace {
// The instructions of the suite's returns: entries 0 and 5 are empty, this
// program's is entry 7; the others follow one pattern of names.
QString manualeIstruzioni(int indice)
{
    if (indice == 0 || indice == 5)
        return QString();
    if (indice == 7)
        return QStringLiteral("qrt-2025-istr.pdf");
    // Two digits padded with zero: index 3 gives "istr-03-2025.pdf".
    return QStringLiteral("istr-%1-2025.pdf").arg(indice, 2, 10, QLatin1Char('0'));
}
} // namespace

QString GetNomeFileIstruzioni(int indice)
{
    // Valid indices run from 1 to NUMERO_MANUALI_ISTRUZIONI - 1, that is 34.
    if (indice <= 0 || indice >= NUMERO_MANUALI_ISTRUZIONI)
        return QString();
    // Nothing is put between the two parts, so PdfManuali has to end with a separator.
    return PrgConf.Dirs.PdfManuali + manualeIstruzioni(indice);
}

QString GetNomeFileModello(int)
{
    return QString();
}

// ---------------------------------------------------------------- operation locks

TLockOperazioni::~TLockOperazioni() = default;

namespace {
// Borrowed like g_mainForm: the installer keeps ownership and must remove it before destroying it.
TLockOperazioni* g_lockOperazioni = nullptr;
}

TLockOperazioni* SetLockOperazioni(TLockOperazioni* locks)
{
    TLockOperazioni* prev = g_lockOperazioni;
    g_lockOperazioni = locks;
    return prev;
}

bool StartLockOperazione(const QString& nomeLock, const QString& info, bool attendi)
{
    // With a manager installed its answer is passed on unchanged, so the caller must test the
    // result before starting the operation.
    return g_lockOperazioni ? g_lockOperazioni->StartLock(nomeLock, info, attendi) : true;
}

bool EndLockOperazione(const QString& nomeLock)
{
    return g_lockOperazioni ? g_lockOperazioni->EndLock(nomeLock) : true;
}

// ---------------------------------------------------------------- declarant records

QString GetCodFiscReale(const QString& codice)
{
    // Cuts at the first underscore: "ABC_1_2" gives "ABC", and a code without one is returned
    // whole.
    const qsizetype p = codice.indexOf(QLatin1Char('_'));
    return p < 0 ? codice : codice.left(p);
}

// The bar must not be null: its style supplies the icon and it becomes the button's parent, so the
// button is destroyed with it.
QToolButton* CreaPulsanteBarra(QWidget* barra, const QString& nome, const QString& testo,
                               QStyle::StandardPixmap icona)
{
    auto* b = new QToolButton(barra);
    b->setObjectName(nome);
    b->setText(testo);
    b->setIcon(barra->style()->standardIcon(icona));
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    // On a bar without a layout the button is still created as a child, and placing it is left to
    // the caller.
    if (barra->layout())
        barra->layout()->addWidget(b);
    return b;
}
