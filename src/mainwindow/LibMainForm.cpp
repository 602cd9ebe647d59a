/*
 * Builds the program's main window: ribbon, header label, section panel, side strip of advanced
 * commands and status bar, stacked in the constructor and registered with the frame through
 * SetMainFormBars. The constructor also hands out callbacks that capture the window, for database
 * messages, lock release and lost locks, and the destructor takes them back. Three global pointers
 * lead to the window; CreateMainForm sets them after construction, and both FreeMainForm and the
 * destructor clear them. InstallaMainForm connects the create and free functions to the frame's
 * hooks, so it has to run before the frame calls them.
 */
#include "mainwindow/LibMainForm.h"

#include "database/engine/LibDBApi.h"
#include "database/locks/LibLockUtils.h"
#include "database/schema/LibStatoQuadri.h"
#include "database/engine/VirtualTable.h"
#include "frame/LibGlobals.h"
#include "frame/LibRibbon.h"
#include "mainwindow/LibListEditDBGridForm.h"
#include "masks/LibMaskForm.h"
#include "platform/EventGuard.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QToolBar>
#include <QVBoxLayout>

TMainForm* MainForm = nullptr;

namespace {
// Asking PannelloStatusBar for the last index, 2, is enough to create panels 0, 1 and 2.
const int NUMERO_PANNELLI_STATUS_BAR = 3;
} // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    ImpostaTemaIcone();

    BarManagerMainForm = new TBarManager(this);
    BarManagerMainForm->setObjectName(QStringLiteral("BarManagerMainForm"));
    SkinControllerGlbMainForm = new QObject(this);
    SkinControllerGlbMainForm->setObjectName(QStringLiteral("SkinControllerGlbMainForm"));

    auto* centrale = new QWidget(this);
    auto* layout = new QVBoxLayout(centrale);
    layout->setContentsMargins(0, 0, 0, 0);

    RibbonMainForm = new TRibbon(BarManagerMainForm, centrale);
    RibbonMainForm->setObjectName(QStringLiteral("RibbonMainForm"));
    layout->addWidget(RibbonMainForm);

    LabelHeader = new QLabel(centrale);
    LabelHeader->setObjectName(QStringLiteral("LabelHeader"));
    layout->addWidget(LabelHeader);

    // Has to come before the next line, which puts PanelSQ in the layout with stretch 1 so that it
    // takes the spare height while shown.
    CreaPanelSQ(centrale);
    layout->addWidget(PanelSQ, 1);
    // with the panel hidden the free room stays below, never going to the ribbon
    layout->addStretch();
    setCentralWidget(centrale);

    BarAvanzate = BarManagerMainForm->addBar();
    BarAvanzate->setObjectName(QStringLiteral("BarAvanzate"));
    BarAvanzate->setCaption(QStringLiteral("Avanzate"));
    m_strisciaAvanzate = new QToolBar(QStringLiteral("Avanzate"), this);
    m_strisciaAvanzate->setObjectName(QStringLiteral("StripAvanzate"));
    auto* vistaAvanzate = new TBarView(BarAvanzate, m_strisciaAvanzate);
    vistaAvanzate->setVerticale(true);
    m_strisciaAvanzate->addWidget(vistaAvanzate);
    addToolBar(Qt::LeftToolBarArea, m_strisciaAvanzate);
    connect(BarAvanzate, &TBar::changed, this, [this] { AggiornaStrisciaAvanzate(); });
    // Sets the starting state by hand; later changes to the bar arrive through the connection
    // above.
    AggiornaStrisciaAvanzate();

    StatusBarMain = statusBar();
    StatusBarMain->setObjectName(QStringLiteral("StatusBarMain"));
    // Panel 0 and 1: the current declarant; panel 2: work in progress.
    PannelloStatusBar(NUMERO_PANNELLI_STATUS_BAR - 1);

    // Application context makes the key work in the program's other windows too. It stays off
    // until SetPrintScreenAttivo enables it.
    JvApplicationHotKey1 = new QShortcut(QKeySequence(Qt::Key_Print), this);
    JvApplicationHotKey1->setContext(Qt::ApplicationShortcut);
    JvApplicationHotKey1->setEnabled(false);

    SetMainFormBars({this, BarManagerMainForm, RibbonMainForm, StatusBarMain, BarAvanzate});
    CreaComandi();
    ImpostaGeometria();

    // the database layer tells the window when the section states change
    InviaMessaggioMainForm = [this](unsigned Msg, int wParam, int lParam) { MessaggioRicevuto(Msg, wParam, lParam); };
    // a restore or an import of the whole database takes it for itself: the declarant
    // open here lets it go, and is opened again after
    SetLiberaLockPropri([this](bool Libera) {
        Guarded(QStringLiteral("LiberaDichiarante"), [&] { LiberaDichiarante(Libera); });
    });
    m_ascoltoLockPersi = AggiungiAscoltoLockPersi([this](const QList<TLockPerso>& persi) {
        QStringList chiavi;
        // Other lock types are dropped: losing an ltKey "A", an ltShareKey "B" and a lock of
        // another type passes on A and B. The list can therefore be empty when DichiarantePerso is
        // called.
        for (const TLockPerso& p : persi)
            if (p.Tipo == ltKey || p.Tipo == ltShareKey)
                chiavi << p.Identificativo;
        Guarded(QStringLiteral("DichiarantePerso"), [&] { DichiarantePerso(chiavi); });
    });
    installEventFilter(this);
}

// The strip's commands act on the current declarant, which only the "Compilazione" tab
// has: elsewhere the strip would take the other tabs' room for nothing. An empty strip
// would only be a bare handle at the window's edge.
void TMainForm::AggiornaStrisciaAvanzate()
{
    if (!m_strisciaAvanzate)
        return;
    // One visible item is enough to keep the strip; a link without an item counts as not visible.
    bool visibile = false;
    for (const TBarItemLink* l : BarAvanzate->links())
        visibile = visibile || (l->item() && l->item()->isVisible());
    const TRibbonTab* attiva = RibbonMainForm ? RibbonMainForm->activeTab() : nullptr;
    // With no active tab, or no ribbon, the items alone decide.
    m_strisciaAvanzate->setVisible(visibile && (!attiva || attiva == RibbonTabStatoQuadri));
}

// The window stops filtering its own events first, so that none reaches the filter while its data
// is being torn down.
TMainForm::~TMainForm()
{
    removeEventFilter(this);
    Guarded(QStringLiteral("FormDestroy"), [this] {
        DoneDichiarantiRecenti();
        if (FQLookupDich)
            ChiudiDataSet(FQLookupDich);
    });
    delete VirtualTableDich;
    VirtualTableDich = nullptr;
    // These callbacks capture this window, so they must go before it does; a later database
    // message or lost lock would otherwise call into freed memory.
    InviaMessaggioMainForm = nullptr;
    SetLiberaLockPropri(nullptr);
    RimuoviAscoltoLockPersi(m_ascoltoLockPersi);
    // Each global is cleared just when it still points here, so a window that has taken over the
    // role keeps it.
    if (FinestraPrincipale == this)
        FinestraPrincipale = nullptr;
    if (MainForm == this)
        MainForm = nullptr;
    if (MainFormFrame() == this)
        SetMainFormFrame(nullptr);
}

// Zero or a negative length means no limit: -5 is stored as 0 and the edit gets 32767, the
// QLineEdit default, while 16 is used as it is. A shorter limit also cuts text already in the
// edit.
void TMainForm::SetMaxLengthDichiarante(int lunghezza)
{
    m_maxLengthDichiarante = lunghezza > 0 ? lunghezza : 0;
    EditDichiarante->setMaxLength(m_maxLengthDichiarante > 0 ? m_maxLengthDichiarante : 32767);
}

void TMainForm::SetCaption(const QString& caption)
{
    setWindowTitle(caption);
}

int TMainForm::MaxLengthDichiarante() const
{
    return m_maxLengthDichiarante;
}

void TMainForm::SetEditDichiarante(const QString& valore)
{
    EditDichiarante->setText(valore);
}

void TMainForm::SetEditGruppo(const QString& valore)
{
    EditGruppo->setText(valore);
}

void TMainForm::NascondiButtonSelezionaDichiarante()
{
    ButtonSelezionaDichiarante->hide();
}

void TMainForm::SelezionaDichiarante()
{
    // The zero timer puts the opening off until control returns to the event loop; with this as
    // its context, it is dropped if the window is destroyed first.
    ApriStatoQuadri();
    // started by "/CF=": the declarant given is opened, as if the operator had confirmed it
    // (a section asked with "/QUADRO=" validates it on its own way)
    QTimer::singleShot(0, this, [this] {
        if (PrgConf.CommandLine.ApriQuadro == 0 && PrgConf.CurrDich.CodFiscEsteso.isEmpty()
            && !EditDichiarante->text().trimmed().isEmpty())
            Guarded(QStringLiteral("SelezionaDichiarante"), [this] {
                // A successful validation alone does not move the focus: a declarant must also
                // have become the current one.
                if (ConvalidaDichiarante(false, true) && !PrgConf.CurrDich.CodFiscEsteso.isEmpty())
                    TreeListQuadri->setFocus();
            });
    });
}

void TMainForm::SetPrintScreenAttivo(bool attivo)
{
    JvApplicationHotKey1->setEnabled(attivo);
}

void TMainForm::MostraInPrimoPiano()
{
    // show() would leave a minimized window minimized, hence showNormal().
    if (isMinimized())
        showNormal();
    else
        show();
    repaint();
    raise();
    activateWindow();
    setFocus();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    Guarded(QStringLiteral("FormClose"), [this] { NascondiPanelSQ(); });
    // The geometry is saved before the base class decides, so even if the close is refused;
    // OnChiusa runs only for an accepted close.
    SalvaGeometria();
    QMainWindow::closeEvent(event);
    if (event->isAccepted() && OnChiusa)
        OnChiusa();
}

int TMainForm::AltezzaRibbon()
{
    return RibbonMainForm->height();
}

bool TMainForm::StatusBarVisibile()
{
    // isVisible() is also false while the main window itself is hidden, whatever the bar's own
    // setting.
    return StatusBarMain->isVisible();
}

int TMainForm::AltezzaStatusBar()
{
    return StatusBarMain->height();
}

int TMainForm::NumeroPannelli()
{
    return int(m_pannelli.size());
}

// Creates the missing panels up to the index: with three present, asking for 4 adds 3 and 4. Texts
// and image indexes grow together, which lets both lists share one index; -1 is the starting image
// index. The index must not be negative.
QLabel* TMainForm::PannelloStatusBar(int indice)
{
    while (m_pannelli.size() <= indice) {
        auto* l = new QLabel(StatusBarMain);
        StatusBarMain->addWidget(l);
        m_pannelli << l;
        m_immaginiPannelli << -1;
    }
    return m_pannelli[indice];
}

// Unlike PannelloStatusBar, it creates nothing: an index out of range gives a default value.
// isHidden() reports the panel's own state, even when the whole window is not shown.
TPannelloStatusBar TMainForm::Pannello(int indice)
{
    if (indice < 0 || indice >= m_pannelli.size())
        return {};
    const QLabel* l = m_pannelli[indice];
    return {l->text(), l->width(), !l->isHidden(), m_immaginiPannelli[indice]};
}

void TMainForm::ImpostaPannello(int indice, const TPannelloStatusBar& pannello)
{
    if (indice < 0)
        return;
    QLabel* l = PannelloStatusBar(indice);
    l->setText(pannello.Testo);
    // A width of zero or less keeps the width the panel already has.
    if (pannello.Larghezza > 0)
        l->setFixedWidth(pannello.Larghezza);
    l->setVisible(pannello.Visibile);
    m_immaginiPannelli[indice] = pannello.IndiceImmagine;
}

QFont TMainForm::FontStatusBar()
{
    return StatusBarMain->font();
}

void TMainForm::RidisegnaStatusBar()
{
    // repaint() draws at once, without waiting for the event loop, so a text set during long work
    // is seen.
    StatusBarMain->repaint();
}

QString TMainForm::TestoHeader()
{
    return LabelHeader->text();
}

void CreateMainForm()
{
    MainForm = new TMainForm();
    FinestraPrincipale = MainForm;
    SetMainFormFrame(MainForm);
}

void FreeMainForm()
{
    // The frame lets go of the window before it is deleted. With no window, the delete does
    // nothing.
    if (MainFormFrame() == MainForm)
        SetMainFormFrame(nullptr);
    delete MainForm;
    MainForm = nullptr;
    FinestraPrincipale = nullptr;
}

void InstallaMainForm()
{
    FrameHooks().CreateMainForm = CreateMainForm;
    FrameHooks().FreeMainForm = FreeMainForm;
    SetApriManutenzioneTabelle([] { ViewModificaTabelle(); });
}
