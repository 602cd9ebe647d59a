/*
 * Runs the custom print wizard in three steps: choosing declarants, sections and fields, choosing
 * the layout, then showing the grid and exporting it. The ticks of sections and fields live in
 * m_quadri and the tree items mirror them, while the declarants' ticks live in the table itself.
 * Code that changes tree items holds m_aggiornando so that the change handlers stay quiet. Moving
 * to the last page builds m_griglia from the selection, and both export buttons write that grid.
 * ElaborazioneInCorso blocks navigation during the build, and AbortElaborazione carries a cancel
 * into it. A second dialog picks format and file name.
 */
#include "telematic/LibStampePersForm.h"

#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "platform/EventGuard.h"
#include "platform/UiService.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Indexes into JvWizard1, which follow the order in which the constructor adds the pages. Moving
// or adding a page means changing these and the titles below together.
constexpr int PAGINA_DICHIARANTI = 0;
constexpr int PAGINA_ESPORTA = 2;

// Indexed by the current page number in AggiornaPagina, so there has to be one title for each
// page, in the same order.
const char* const TITOLI_PAGINE[] = {"Selezione dichiaranti, quadri e campi", "Formato stampa", "Esporta"};

// Auto-default is switched off because a QDialog otherwise lets Enter press one of its buttons. In
// the wizard Enter therefore triggers none of them unless one is made default explicitly.
QPushButton* pulsante(const QString& testo, const QString& nome, QWidget* parent)
{
    auto* b = new QPushButton(testo, parent);
    b->setObjectName(nome);
    b->setAutoDefault(false);
    return b;
}

// A list with a check column and its two select buttons under it.
QWidget* pannelloLista(const QString& titolo, QWidget* lista, QPushButton*& sel, QPushButton*& desel,
                       const QString& nomeSel, const QString& nomeDesel, QWidget* parent)
{
    auto* box = new QGroupBox(titolo, parent);
    auto* v = new QVBoxLayout(box);
    // Adding the list to the layout also makes the box its parent, although the caller created it
    // with the page as parent.
    v->addWidget(lista, 1);
    auto* h = new QHBoxLayout;
    // The two buttons are handed back through the reference parameters; the caller connects them,
    // nothing is wired here.
    sel = pulsante(QStringLiteral("Seleziona tutti"), nomeSel, box);
    desel = pulsante(QStringLiteral("Deseleziona tutti"), nomeDesel, box);
    h->addWidget(sel);
    h->addWidget(desel);
    h->addStretch(1);
    v->addLayout(h);
    return box;
}

QTreeWidget* albero(const QString& nome, const QString& colonna, QWidget* parent)
{
    auto* t = new QTreeWidget(parent);
    t->setObjectName(nome);
    t->setColumnCount(1);
    t->setHeaderLabels({colonna});
    t->setRootIsDecorated(false);
    t->setUniformRowHeights(true);
    SpuntaSuTuttaLaCella(t, 0);
    return t;
}

Qt::Alignment allineamento(TAlignment a)
{
    switch (a) {
    case taRightJustify:
        return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case taLeftJustify:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

} // namespace

// Builds the three pages and the button bar, then connects the signals. No data is read here; that
// waits until the window is shown.
TStampePersForm::TStampePersForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("StampePersForm"));
    setWindowTitle(QStringLiteral("Stampe personalizzate"));
    setModal(true);
    resize(980, 640);

    auto* principale = new QVBoxLayout(this);
    LabelTitoloPagina = new QLabel(this);
    QFont carattere = LabelTitoloPagina->font();
    carattere.setBold(true);
    carattere.setPointSizeF(carattere.pointSizeF() * 1.25);
    LabelTitoloPagina->setFont(carattere);
    principale->addWidget(LabelTitoloPagina);

    JvWizard1 = new QStackedWidget(this);
    JvWizard1->setObjectName(QStringLiteral("JvWizard1"));
    principale->addWidget(JvWizard1, 1);

    // page 1: declarants, sections, fields
    auto* p1 = new QWidget(JvWizard1);
    p1->setObjectName(QStringLiteral("JvWizardInteriorPage1"));
    auto* l1 = new QHBoxLayout(p1);
    l1->setContentsMargins(0, 0, 0, 0);
    BandedTableView = new QTableWidget(p1);
    BandedTableView->setObjectName(QStringLiteral("BandedTableView"));
    BandedTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    BandedTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    BandedTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    BandedTableView->verticalHeader()->hide();
    BandedTableView->verticalHeader()->setDefaultSectionSize(BandedTableView->fontMetrics().height() + 8);
    BandedTableView->horizontalHeader()->setSectionsMovable(false);
    BandedTableView->horizontalHeader()->setStretchLastSection(true);
    // Just the tick column for now. MakeColumns sets the real columns once the declarants have
    // been read.
    BandedTableView->setColumnCount(1);
    SpuntaSuTuttaLaCella(BandedTableView, 0);
    BandedTableView->setHorizontalHeaderLabels({QStringLiteral("Selezione")});
    auto* dich = new QWidget(p1);
    auto* vd = new QVBoxLayout(dich);
    vd->setContentsMargins(0, 0, 0, 0);
    QWidget* boxDich = pannelloLista(QStringLiteral("Dichiaranti"), BandedTableView, ButtonSelDich, ButtonDeselDich,
                                     QStringLiteral("ButtonSelDich"), QStringLiteral("ButtonDeselDich"), dich);
    auto* nota = new QLabel(QStringLiteral("NB: I quadri non compilati non verranno stampati"), boxDich);
    nota->setObjectName(QStringLiteral("LabelNota"));
    // The note goes into the layout made by pannelloLista, so it ends up under the select buttons
    // inside the same box.
    boxDich->layout()->addWidget(nota);
    vd->addWidget(boxDich, 1);
    l1->addWidget(dich, 5);
    cxTreeListQuadri = albero(QStringLiteral("cxTreeListQuadri"), QStringLiteral("Quadro"), p1);
    l1->addWidget(pannelloLista(QStringLiteral("Quadri disponibili"), cxTreeListQuadri, ButtonSelQuadro,
                                ButtonDeselQuadro, QStringLiteral("ButtonSelQuadro"),
                                QStringLiteral("ButtonDeselQuadro"), p1),
                  3);
    cxTreeListCampi = albero(QStringLiteral("cxTreeListCampi"), QStringLiteral("Campo"), p1);
    l1->addWidget(pannelloLista(QStringLiteral("Campi disponibili"), cxTreeListCampi, ButtonSelCampo,
                                ButtonDeselCampo, QStringLiteral("ButtonSelCampo"), QStringLiteral("ButtonDeselCampo"),
                                p1),
                  4);
    JvWizard1->addWidget(p1);

    // page 2: the layout
    auto* p2 = new QWidget(JvWizard1);
    p2->setObjectName(QStringLiteral("JvWizardInteriorPage2"));
    auto* l2 = new QVBoxLayout(p2);
    RadioGroupFormato = new QGroupBox(QStringLiteral("Formato esportazione"), p2);
    RadioGroupFormato->setObjectName(QStringLiteral("RadioGroupFormato"));
    auto* lr = new QVBoxLayout(RadioGroupFormato);
    RadioVerticale = new QRadioButton(QStringLiteral("Verticale"), RadioGroupFormato);
    RadioOrizzontale = new QRadioButton(QStringLiteral("Orizzontale"), RadioGroupFormato);
    auto* gruppo = new QButtonGroup(RadioGroupFormato);
    gruppo->addButton(RadioVerticale, 0);
    gruppo->addButton(RadioOrizzontale, 1);
    // Vertical is the starting choice. Only the state of RadioOrizzontale is read later, so one of
    // the two must always be on.
    RadioVerticale->setChecked(true);
    lr->addWidget(RadioVerticale);
    lr->addWidget(new QLabel(QStringLiteral("    una riga per ogni campo: dichiarante, quadro, campo e valore"),
                             RadioGroupFormato));
    lr->addWidget(RadioOrizzontale);
    lr->addWidget(new QLabel(QStringLiteral("    una colonna per ogni campo: una riga per ogni quadro compilato"),
                             RadioGroupFormato));
    l2->addWidget(RadioGroupFormato);
    l2->addStretch(1);
    JvWizard1->addWidget(p2);

    // page 3: the grid and its exports
    auto* p3 = new QWidget(JvWizard1);
    p3->setObjectName(QStringLiteral("JvWizardInteriorPage3"));
    auto* l3 = new QVBoxLayout(p3);
    l3->setContentsMargins(0, 0, 0, 0);
    AdvStringGridEsporta = new QTableWidget(p3);
    AdvStringGridEsporta->setObjectName(QStringLiteral("AdvStringGridEsporta"));
    AdvStringGridEsporta->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AdvStringGridEsporta->setAlternatingRowColors(true);
    AdvStringGridEsporta->verticalHeader()->hide();
    AdvStringGridEsporta->verticalHeader()->setDefaultSectionSize(AdvStringGridEsporta->fontMetrics().height() + 6);
    l3->addWidget(AdvStringGridEsporta, 1);
    JvWizard1->addWidget(p3);

    // the wizard's buttons; the export ones only on the last page
    auto* barra = new QHBoxLayout;
    ButtonEsporta = pulsante(QStringLiteral("Personalizzata"), QStringLiteral("ButtonEsporta"), this);
    ButtonExcel = pulsante(QStringLiteral("Excel"), QStringLiteral("ButtonExcel"), this);
    ButtonIndietro = pulsante(QStringLiteral("< Indietro"), QStringLiteral("ButtonIndietro"), this);
    ButtonAvanti = pulsante(QStringLiteral("Avanti >"), QStringLiteral("ButtonAvanti"), this);
    ButtonFine = pulsante(QStringLiteral("&Fine"), QStringLiteral("ButtonFine"), this);
    ButtonAnnulla = pulsante(QStringLiteral("Annulla"), QStringLiteral("ButtonAnnulla"), this);
    barra->addWidget(ButtonEsporta);
    barra->addWidget(ButtonExcel);
    barra->addStretch(1);
    for (QPushButton* b : {ButtonIndietro, ButtonAvanti, ButtonFine, ButtonAnnulla})
        barra->addWidget(b);
    principale->addLayout(barra);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    principale->addWidget(StatusBar);

    // Turns a member function into a slot that runs through Guarded under the given name. The name
    // and the function are captured by value, since the lambda outlives this constructor.
    auto guard = [this](const char* nome, auto f) {
        return [this, nome, f] { Guarded(QString::fromLatin1(nome), [this, f] { (this->*f)(); }); };
    };
    connect(ButtonAvanti, &QPushButton::clicked, this,
            guard("JvWizard1SelectNextPage", &TStampePersForm::JvWizard1SelectNextPage));
    connect(ButtonIndietro, &QPushButton::clicked, this,
            guard("JvWizard1SelectPriorPage", &TStampePersForm::JvWizard1SelectPriorPage));
    connect(ButtonFine, &QPushButton::clicked, this, &QDialog::accept);
    // Goes through the overridden reject, which also stops a grid that is being built.
    connect(ButtonAnnulla, &QPushButton::clicked, this, &TStampePersForm::reject);
    connect(ButtonEsporta, &QPushButton::clicked, this, guard("ButtonEsportaClick", &TStampePersForm::ButtonEsportaClick));
    connect(ButtonExcel, &QPushButton::clicked, this, guard("ButtonExcelClick", &TStampePersForm::ButtonExcelClick));
    const std::pair<QPushButton*, std::function<void()>> selezioni[] = {
        {ButtonSelDich, [this] { SelDeselDich(true); }},     {ButtonDeselDich, [this] { SelDeselDich(false); }},
        {ButtonSelQuadro, [this] { SelDeselQuadri(true); }}, {ButtonDeselQuadro, [this] { SelDeselQuadri(false); }},
        {ButtonSelCampo, [this] { SelDeselCampi(true); }},   {ButtonDeselCampo, [this] { SelDeselCampi(false); }},
    };
    for (const auto& s : selezioni) {
        QPushButton* b = s.first;
        // Copied out of the table because the array is local to the constructor, while the
        // connected lambda runs later.
        const std::function<void()> f = s.second;
        connect(b, &QPushButton::clicked, this, [b, f] { Guarded(b->objectName() + QStringLiteral("Click"), f); });
    }
    // Moving to another section refills the field list, whether the move comes from the operator
    // or from setCurrentItem.
    connect(cxTreeListQuadri, &QTreeWidget::currentItemChanged, this,
            [this] { Guarded(QStringLiteral("cxTreeListQuadriFocusedNodeChanged"), [this] { ViewCampi(); }); });
    // itemChanged also fires when code changes an item, so QuadroCambiato has to tell the two
    // apart by m_aggiornando. The same holds for the field list below.
    connect(cxTreeListQuadri, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        Guarded(QStringLiteral("cxTreeListQuadriEditValueChanged"), [this, item] { QuadroCambiato(item); });
    });
    connect(cxTreeListCampi, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        Guarded(QStringLiteral("cxTreeListCampiEditValueChanged"), [this, item] { CampoCambiato(item); });
    });

    PosizionaForm(this, true, true);
    // Has to come last: it reads the current page and touches the title and buttons created above.
    AggiornaPagina();
}

TStampePersForm::~TStampePersForm() = default;

// A dialog can be shown more than once, and m_caricato keeps a later show from loading again and
// wiping the operator's ticks.
void TStampePersForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_caricato)
        return;
    m_caricato = true;
    // loaded once the window is on screen, so that the wait is seen in it
    QTimer::singleShot(0, this, [this] { Guarded(QStringLiteral("LoadDichiaranti"), [this] { LoadDichiaranti(); }); });
}

// Also reached by Escape and by the window's close button, so all of these ways of leaving raise
// the flag that ViewEsporta polls between declarants.
void TStampePersForm::reject()
{
    AbortElaborazione = true;
    QDialog::reject();
}

void TStampePersForm::Stato(const QString& testo)
{
    StatusBar->showMessage(testo);
}

// Reads the declarants, then the sections, and puts the cursor on the first of each. It sets
// m_caricato itself too, so a call made before the window is shown prevents a second load.
void TStampePersForm::LoadDichiaranti()
{
    m_caricato = true;
    Stato(QStringLiteral("Attendere caricamento dati in corso..."));
    // Lets the waiting message be painted before updates are switched off and the load blocks the
    // window.
    Ui().processEvents(true);
    setUpdatesEnabled(false);
    const bool letti = LoadDichiarantiStampePers(m_dichiaranti);
    // Done even when the read failed, so the table always matches m_dichiaranti. The sections are
    // loaded only after a good read.
    MakeColumns();
    if (letti) {
        LoadQuadri();
        if (BandedTableView->rowCount() > 0)
            BandedTableView->setCurrentCell(0, 0);
        // Making the first section current fires currentItemChanged, and that is what fills the
        // field list through ViewCampi.
        if (cxTreeListQuadri->topLevelItemCount() > 0)
            cxTreeListQuadri->setCurrentItem(cxTreeListQuadri->topLevelItem(0));
    }
    setUpdatesEnabled(true);
    Stato(QString());
}

// Rebuilds the declarants' table from m_dichiaranti. Column 0 holds the ticks, so data column c
// sits in table column c + 1; everything that reads the table back has to add that one. Ticks set
// earlier are lost.
void TStampePersForm::MakeColumns()
{
    QTableWidget* t = BandedTableView;
    t->clear();
    t->setRowCount(0);
    t->setColumnCount(1 + int(m_dichiaranti.Campi.size()));
    t->setHorizontalHeaderLabels(QStringList{QStringLiteral("Selezione")} + m_dichiaranti.Didascalie);
    // the caption of the ticks' column is read whole
    t->setColumnWidth(0, std::max(60, t->horizontalHeader()->sectionSizeHint(0)));
    // The column whose code identifies the declarant gets 200, the others 100.
    for (int c = 0; c < m_dichiaranti.Campi.size(); ++c)
        t->setColumnWidth(c + 1, c == m_dichiaranti.ColonnaKey1 ? 200 : 100);
    IntestazioniIntere(t->horizontalHeader());
    // The null test covers columns that were given no caption, which have no header item.
    for (int c = 0; c < t->columnCount(); ++c)
        if (QTableWidgetItem* h = t->horizontalHeaderItem(c))
            h->setTextAlignment(Qt::AlignCenter);
    t->setRowCount(int(m_dichiaranti.Righe.size()));
    for (int r = 0; r < int(m_dichiaranti.Righe.size()); ++r) {
        auto* sel = new QTableWidgetItem;
        // No editable flag: the cell can be ticked and selected but not typed into. The data cells
        // below lack the tick flag as well.
        sel->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        sel->setCheckState(Qt::Unchecked);
        t->setItem(r, 0, sel);
        const QStringList& riga = m_dichiaranti.Righe[size_t(r)];
        for (int c = 0; c < riga.size(); ++c) {
            auto* item = new QTableWidgetItem(riga[c]);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            t->setItem(r, c + 1, item);
        }
    }
}

// Reads the sections and lists them unticked. The flag is needed because setting up an item fires
// itemChanged: QuadroCambiato would run before the index is stored, read the missing value as 0
// and act on the first section.
void TStampePersForm::LoadQuadri()
{
    m_quadri = LoadQuadriStampePers();
    m_aggiornando = true;
    cxTreeListQuadri->clear();
    for (size_t i = 0; i < m_quadri.size(); ++i) {
        auto* item = new QTreeWidgetItem(cxTreeListQuadri, {m_quadri[i]->DescrQuadro});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        // The position in m_quadri is the link from an item back to its section, so m_quadri must
        // not be reordered while the tree is filled.
        item->setData(0, Qt::UserRole, int(i));
    }
    m_aggiornando = false;
}

// Gives the section under the cursor, which is not necessarily a ticked one. The result is null
// when there is no current item or its index is out of range; the pointer belongs to m_quadri and
// must not be deleted.
TQuadro* TStampePersForm::QuadroCorrente() const
{
    const QTreeWidgetItem* item = cxTreeListQuadri->currentItem();
    if (!item)
        return nullptr;
    const int i = item->data(0, Qt::UserRole).toInt();
    return i >= 0 && i < int(m_quadri.size()) ? m_quadri[size_t(i)].get() : nullptr;
}

// Rebuilds the field list from the current section, so it always shows what m_quadri holds.
// Without a current section it just empties the list. The flag is released at the end, so a caller
// that still needs it has to set it again.
void TStampePersForm::ViewCampi()
{
    m_aggiornando = true;
    cxTreeListCampi->clear();
    if (const TQuadro* q = QuadroCorrente()) {
        for (int i = 0; i < q->ListaCampi.size(); ++i) {
            auto* item = new QTreeWidgetItem(cxTreeListCampi, {q->ListaCampi[i]->DescrCampo});
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(0, q->ListaCampi[i]->Checked ? Qt::Checked : Qt::Unchecked);
            // Position in ListaCampi, read back by CampoCambiato to find the field.
            item->setData(0, Qt::UserRole, i);
            item->setToolTip(0, q->ListaCampi[i]->NomeCampo);
        }
    }
    m_aggiornando = false;
}

// Runs when the operator ticks or clears a section. The change goes to all its fields in m_quadri
// first; the field list is redrawn afterwards, and only if it shows this very section.
void TStampePersForm::QuadroCambiato(QTreeWidgetItem* item)
{
    if (m_aggiornando || !item)
        return;
    const int i = item->data(0, Qt::UserRole).toInt();
    if (i < 0 || i >= int(m_quadri.size()))
        return;
    m_quadri[size_t(i)]->ImpostaChecked(item->checkState(0) == Qt::Checked);
    if (item == cxTreeListQuadri->currentItem())
        ViewCampi();
}

// Stores the tick of one field and then updates the box of its section. The field list always
// belongs to the current section, so the item's index is looked up there.
void TStampePersForm::CampoCambiato(QTreeWidgetItem* item)
{
    TQuadro* q = QuadroCorrente();
    if (m_aggiornando || !item || !q)
        return;
    const int i = item->data(0, Qt::UserRole).toInt();
    if (i < 0 || i >= q->ListaCampi.size())
        return;
    q->ListaCampi[i]->Checked = item->checkState(0) == Qt::Checked;
    // the section follows its fields without touching the other fields
    m_aggiornando = true;
    // Setting the box fires itemChanged. Without the flag QuadroCambiato would pass the section's
    // new state on to all its fields, so ticking one field of ten would tick the other nine too.
    // The current item can't be null here, because q was found through it.
    cxTreeListQuadri->currentItem()->setCheckState(0, CheckedQuadroExists(*q) ? Qt::Checked : Qt::Unchecked);
    m_aggiornando = false;
}

// The table has no change handler and its items are the only place where these ticks are kept, so
// no flag and no second update are needed.
void TStampePersForm::SelDeselDich(bool Seleziona)
{
    for (int r = 0; r < BandedTableView->rowCount(); ++r)
        if (QTableWidgetItem* item = BandedTableView->item(r, 0))
            item->setCheckState(Seleziona ? Qt::Checked : Qt::Unchecked);
}

// The tree and m_quadri are changed separately here, because the flag silences the handler that
// normally carries a tick from one to the other.
void TStampePersForm::SelDeselQuadri(bool Seleziona)
{
    m_aggiornando = true;
    for (int i = 0; i < cxTreeListQuadri->topLevelItemCount(); ++i)
        cxTreeListQuadri->topLevelItem(i)->setCheckState(0, Seleziona ? Qt::Checked : Qt::Unchecked);
    for (const auto& q : m_quadri)
        q->ImpostaChecked(Seleziona);
    m_aggiornando = false;
    // Called once after all sections are changed, instead of once for each; it sets and releases
    // the flag by itself.
    ViewCampi();
}

// Works on the current section only and does nothing when there is none. The fields change in
// m_quadri first, then the section's box and the list are brought in line.
void TStampePersForm::SelDeselCampi(bool Seleziona)
{
    TQuadro* q = QuadroCorrente();
    if (!q)
        return;
    q->ImpostaChecked(Seleziona);
    m_aggiornando = true;
    cxTreeListQuadri->currentItem()->setCheckState(0, CheckedQuadroExists(*q) ? Qt::Checked : Qt::Unchecked);
    m_aggiornando = false;
    ViewCampi();
}

// Returns the codes of the ticked rows in the order of the table, not in the order of ticking.
// With ColonnaKey1 at 2 the code is read from table column 3, because of the tick column in front.
// The text comes from the cell as displayed.
QStringList TStampePersForm::DichiarantiSelezionati() const
{
    QStringList r;
    const int colonna = m_dichiaranti.ColonnaKey1 + 1;
    for (int i = 0; i < BandedTableView->rowCount(); ++i) {
        const QTableWidgetItem* sel = BandedTableView->item(i, 0);
        const QTableWidgetItem* codice = BandedTableView->item(i, colonna);
        if (sel && codice && sel->checkState() == Qt::Checked)
            r << codice->text();
    }
    return r;
}

// Has to be called after every page change and whenever ElaborazioneInCorso changes, since nothing
// else updates the buttons. The cancel button is left out on purpose of the rules below: it must
// stay usable while the grid is built.
void TStampePersForm::AggiornaPagina()
{
    const int pagina = JvWizard1->currentIndex();
    LabelTitoloPagina->setText(QString::fromUtf8(TITOLI_PAGINE[pagina]));
    ButtonIndietro->setEnabled(pagina > PAGINA_DICHIARANTI && !ElaborazioneInCorso);
    ButtonAvanti->setEnabled(pagina < PAGINA_ESPORTA && !ElaborazioneInCorso);
    ButtonFine->setEnabled(pagina == PAGINA_ESPORTA && !ElaborazioneInCorso);
    const bool esporta = pagina == PAGINA_ESPORTA;
    ButtonEsporta->setVisible(esporta);
    ButtonExcel->setVisible(esporta);
    ButtonEsporta->setEnabled(!ElaborazioneInCorso);
    ButtonExcel->setEnabled(!ElaborazioneInCorso);
}

// Names one missing thing at a time, the declarants before the sections. With no sections loaded
// at all, none_of is true and the second message appears.
bool TStampePersForm::SelezioneCompleta()
{
    // as the batch window's "Elabora": nothing chosen is said, never a grid of headers only
    QString manca;
    if (DichiarantiSelezionati().isEmpty())
        manca = QStringLiteral("Nessun dichiarante selezionato");
    else if (std::none_of(m_quadri.begin(), m_quadri.end(), [](const auto& q) { return CheckedQuadroExists(*q); }))
        manca = QStringLiteral("Nessun quadro selezionato");
    if (manca.isEmpty())
        return true;
    ViewMessaggioTesto(manca, QString(), MSG_KIND_INFORMAZIONE);
    return false;
}

void TStampePersForm::JvWizard1SelectNextPage()
{
    const int pagina = JvWizard1->currentIndex();
    // Checked here as well as through the disabled buttons, because events are processed while the
    // grid is built and the handler could be entered again.
    if (pagina >= PAGINA_ESPORTA || ElaborazioneInCorso)
        return;
    // Tested on every step forward, so the last page is never reached without a declarant and a
    // section.
    if (!SelezioneCompleta())
        return;
    // The page is changed before the grid is built, so the operator sees the progress on the page
    // where the result will appear. Going back and forward again builds the grid anew from the
    // current ticks.
    JvWizard1->setCurrentIndex(pagina + 1);
    AggiornaPagina();
    if (pagina + 1 == PAGINA_ESPORTA)
        ViewEsporta(RadioOrizzontale->isChecked());
}

void TStampePersForm::JvWizard1SelectPriorPage()
{
    const int pagina = JvWizard1->currentIndex();
    if (pagina <= PAGINA_DICHIARANTI || ElaborazioneInCorso)
        return;
    JvWizard1->setCurrentIndex(pagina - 1);
    AggiornaPagina();
}

// Builds m_griglia in the chosen layout and shows it. The order matters: the flags are set and the
// buttons updated before the build starts, and the old table is emptied so that it isn't taken for
// the new result.
void TStampePersForm::ViewEsporta(bool Orizzontale)
{
    // Borrowed pointers that hold as long as m_quadri is not reloaded. All sections are passed,
    // ticked or not.
    std::vector<const TQuadro*> quadri;
    for (const auto& q : m_quadri)
        quadri.push_back(q.get());
    // Cleared for each build; a cancel left from an earlier one would otherwise stop this one at
    // its first check.
    AbortElaborazione = false;
    ElaborazioneInCorso = true;
    AggiornaPagina();
    AdvStringGridEsporta->clear();
    AdvStringGridEsporta->setRowCount(0);
    const QString tipo = Orizzontale ? QStringLiteral("orizzontale") : QStringLiteral("verticale");
    auto interrompi = [this] {
        // "Annulla" is read between two declarants
        Ui().processEvents();
        // By now a click on the cancel button has been handled, and reject has raised the flag
        // that is returned here.
        return AbortElaborazione;
    };
    auto avanzamento = [this, &tipo](int n, int totale, const QString& codice) {
        Stato(QStringLiteral("Attendere creazione griglia ") + tipo + QStringLiteral(" in corso... ") +
              QString::number(n) + QStringLiteral(" di ") + QString::number(totale) + QStringLiteral(" (") + codice +
              QLatin1Char(')'));
    };
    // The catch puts the buttons and the status bar back, then passes the exception on. Without it
    // ElaborazioneInCorso would stay set and block the wizard's navigation. m_griglia keeps its
    // earlier content in that case, since the assignment never happens.
    try {
        const QStringList dichiaranti = DichiarantiSelezionati();
        m_griglia = Orizzontale ? ViewEsportaHorz(dichiaranti, quadri, interrompi, avanzamento)
                                : ViewEsportaVert(dichiaranti, quadri, interrompi, avanzamento);
    } catch (...) {
        ElaborazioneInCorso = false;
        AggiornaPagina();
        Stato(QString());
        throw;
    }
    // Cleared before AggiornaPagina, which would otherwise leave the buttons disabled.
    ElaborazioneInCorso = false;
    MostraGriglia(Orizzontale);
    AggiornaPagina();
    Stato(QString());
}

// Shows m_griglia in the table. Row 0 of the grid becomes the header, so 11 grid rows give 10
// table rows and grid row r lands in table row r - 1. The table must be empty beforehand, as
// ViewEsporta leaves it, because blank cells are skipped and would keep an old item.
void TStampePersForm::MostraGriglia(bool Orizzontale)
{
    QTableWidget* t = AdvStringGridEsporta;
    t->setUpdatesEnabled(false);
    int colonne = 0;
    for (const auto& r : m_griglia)
        colonne = std::max(colonne, int(r.size()));
    t->setColumnCount(colonne);
    t->setRowCount(m_griglia.empty() ? 0 : int(m_griglia.size()) - 1);
    QStringList intestazioni;
    if (!m_griglia.empty())
        for (const auto& c : m_griglia.front())
            intestazioni << c.Testo;
    // Columns beyond the first row's cells get a blank title; without one Qt would show their
    // number.
    while (intestazioni.size() < colonne)
        intestazioni << QString();
    t->setHorizontalHeaderLabels(intestazioni);
    QFont grassetto = t->font();
    grassetto.setBold(true);
    for (int r = 1; r < int(m_griglia.size()); ++r)
        for (int c = 0; c < int(m_griglia[size_t(r)].size()); ++c) {
            const TCellaStampePers& v = m_griglia[size_t(r)][size_t(c)];
            if (v.Testo.isEmpty())
                continue;
            auto* item = new QTableWidgetItem(v.Testo);
            item->setTextAlignment(allineamento(v.Allineamento));
            if (v.Grassetto)
                item->setFont(grassetto);
            t->setItem(r - 1, c, item);
        }
    // the given widths at least; wider where a title or a description needs it
    const int verticali[] = {130, 100, 270, 100};
    for (int c = 0; c < colonne; ++c) {
        t->resizeColumnToContents(c);
        const int minima = Orizzontale ? (c < 2 ? verticali[c] : 100) : (c < 4 ? verticali[c] : 100);
        // The content width plus 8 is kept between the minimum and 360. For the third column of
        // the vertical layout, with a minimum of 270, a content of 200 gives 270 and one of 500
        // gives 360. The inner max keeps the bounds in order should a minimum ever exceed 360.
        t->setColumnWidth(c, std::clamp(t->columnWidth(c) + 8, minima, std::max(minima, 360)));
    }
    t->setUpdatesEnabled(true);
}

// Exports the grid to Excel with a progress window that the operator can cancel. The callback is
// handed to EsportaStampePersExcel and holds references to local variables, so it must not be kept
// after the call.
void TStampePersForm::ButtonExcelClick()
{
    std::unique_ptr<UiProgress> progresso =
        Ui().beginProgress(UiProgressKind::Progress, QStringLiteral("Esportazione in corso..."),
                           int(m_griglia.size()), true);
    auto avanza = [this, &progresso](int fatte, int totale) {
        const QString testo = QStringLiteral("Esportazione in corso... ") + QString::number(fatte) +
                              QStringLiteral(" di ") + QString::number(totale);
        Stato(testo);
        progresso->setText(testo);
        progresso->setPosition(fatte);
        // Events are processed so that a click on cancel is noticed before the answer is given;
        // false asks the export to stop.
        Ui().processEvents();
        return !progresso->cancelled();
    };
    const QString file = EsportaStampePersExcel(m_griglia, avanza);
    // Closes the progress window before the final status text. An empty file name means there is
    // no document to announce, so the status bar is cleared.
    progresso.reset();
    Stato(file.isEmpty() ? QString() : QStringLiteral("Apertura documento Excel in corso..."));
}

// The dialog is handed the grid already on screen, so nothing is read or built again for the
// export.
void TStampePersForm::ButtonEsportaClick()
{
    Stato(QStringLiteral("Esportazione personalizzata"));
    TEsportazionePersForm dialogo(m_griglia, this);
    Ui().exec(dialogo);
    Stato(QString());
}

// True only when the wizard was closed with its finish button. The form lives for this one call,
// so ticks and grid are not carried over to the next opening.
bool OpenStampePersForm()
{
    TStampePersForm form(MainFormFrame() ? MainFormFrame()->Finestra() : nullptr);
    return Ui().exec(form) == QDialog::Accepted;
}

// ---------------------------------------------------------------- "Personalizzata"

TEsportazionePersForm::TEsportazionePersForm(const TGrigliaStampePers& Griglia, QWidget* parent)
    : QDialog(parent), m_griglia(Griglia)
{
    setObjectName(QStringLiteral("EsportazionePersForm"));
    setWindowTitle(QStringLiteral("Esportazione personalizzata"));
    setModal(true);
    auto* v = new QVBoxLayout(this);
    auto* formati = new QGroupBox(QStringLiteral("Formato"), this);
    auto* vf = new QVBoxLayout(formati);
    ListaFormati = new QListWidget(formati);
    ListaFormati->setObjectName(QStringLiteral("ListaFormati"));
    // Rows are added in the order of FormatiStampePers, and Formato relies on that to turn a row
    // number into a format.
    for (const auto& f : FormatiStampePers())
        ListaFormati->addItem(f.Descrizione + QStringLiteral(" (*.") + f.Estensione + QLatin1Char(')'));
    // Sized to show all formats without scrolling. The height of row 0 is known only once the list
    // is filled, so this has to follow the loop.
    ListaFormati->setFixedHeight(ListaFormati->sizeHintForRow(0) * int(FormatiStampePers().size()) +
                                 2 * ListaFormati->frameWidth() + 4);
    vf->addWidget(ListaFormati);
    v->addWidget(formati);

    auto* file = new QGroupBox(QStringLiteral("Nome file"), this);
    auto* hf = new QHBoxLayout(file);
    EditNomeFile = new QLineEdit(file);
    EditNomeFile->setObjectName(QStringLiteral("EditNomeFile"));
    EditNomeFile->setMinimumWidth(380);
    ButtonSfoglia = pulsante(QStringLiteral("..."), QStringLiteral("ButtonSfoglia"), file);
    hf->addWidget(EditNomeFile, 1);
    hf->addWidget(ButtonSfoglia);
    v->addWidget(file);

    CheckApri = new QCheckBox(QStringLiteral("Apri il file al termine dell'esportazione"), this);
    CheckApri->setObjectName(QStringLiteral("CheckApri"));
    CheckApri->setChecked(true);
    v->addWidget(CheckApri);

    auto* barra = new QHBoxLayout;
    ButtonEsegui = pulsante(QStringLiteral("Esporta"), QStringLiteral("ButtonEsegui"), this);
    // The one default button of this dialog, so Enter starts the export.
    ButtonEsegui->setDefault(true);
    ButtonAnnulla = pulsante(QStringLiteral("Annulla"), QStringLiteral("ButtonAnnulla"), this);
    barra->addStretch(1);
    barra->addWidget(ButtonEsegui);
    barra->addWidget(ButtonAnnulla);
    v->addLayout(barra);

    // The folder is joined as it stands, with no separator added, so it is expected to end with
    // one.
    EditNomeFile->setText(PrgConf.Dirs.Documenti + QStringLiteral("nome file.") +
                          InfoFormatoStampePers(fsExcel).Estensione);
    // Selected before the signal is connected, so the extension is not applied during setup. Row 0
    // has to be the Excel format, to match the extension of the name just set.
    ListaFormati->setCurrentRow(0);
    connect(ListaFormati, &QListWidget::currentRowChanged, this, [this] { ApplicaEstensione(); });
    connect(ButtonSfoglia, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("ButtonSfogliaClick"), [this] { ButtonSfogliaClick(); }); });
    connect(ButtonEsegui, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("ButtonEseguiClick"), [this] { ButtonEseguiClick(); }); });
    connect(ButtonAnnulla, &QPushButton::clicked, this, &QDialog::reject);
}

// Falls back to Excel when no row is selected.
TFormatoStampePers TEsportazionePersForm::Formato() const
{
    const int riga = ListaFormati->currentRow();
    return riga >= 0 && riga < int(FormatiStampePers().size()) ? FormatiStampePers()[size_t(riga)].Formato : fsExcel;
}

// Selects the format from code. A format not in the list leaves the row as it is.
// ApplicaEstensione is called explicitly because the list sends no signal when the row was already
// the current one; running it twice changes nothing more.
void TEsportazionePersForm::ImpostaFormato(TFormatoStampePers Formato)
{
    for (size_t i = 0; i < FormatiStampePers().size(); ++i)
        if (FormatiStampePers()[i].Formato == Formato)
            ListaFormati->setCurrentRow(int(i));
    ApplicaEstensione();
}

void TEsportazionePersForm::ApplicaEstensione()
{
    // the name follows the format: its extension is replaced
    const QString nome = EditNomeFile->text().trimmed();
    const QString suffisso = QFileInfo(nome).suffix();
    // The extra 1 is the dot. Only the last extension goes: with PDF chosen, elenco.v2.xlsx
    // becomes elenco.v2.pdf, while a plain elenco just gets .pdf added.
    const QString base = suffisso.isEmpty() ? nome : nome.left(nome.size() - suffisso.size() - 1);
    EditNomeFile->setText(base + QLatin1Char('.') + InfoFormatoStampePers(Formato()).Estensione);
}

// Offers the current name and the chosen format's filter in a save dialog. A cancelled dialog
// returns an empty name and leaves the field untouched; the selected format doesn't change with
// the name picked.
void TEsportazionePersForm::ButtonSfogliaClick()
{
    const TInfoFormatoStampePers& f = InfoFormatoStampePers(Formato());
    UiFileRequest r;
    r.kind = UiFileDialog::Save;
    r.caption = QStringLiteral("Esportazione personalizzata");
    r.directory = PrgConf.Dirs.Documenti;
    r.fileName = EditNomeFile->text();
    r.defaultSuffix = f.Estensione;
    r.filter = f.Descrizione + QStringLiteral(" (*.") + f.Estensione + QLatin1Char(')');
    const QString nome = Ui().chooseFile(r);
    if (!nome.isEmpty())
        EditNomeFile->setText(nome);
}

// The content follows the format selected in the list, whatever extension was typed in the name.
void TEsportazionePersForm::ButtonEseguiClick()
{
    const QString nome = EditNomeFile->text().trimmed();
    // The second test catches a path that ends with a separator, which names a folder and no file.
    if (nome.isEmpty() || QFileInfo(nome).fileName().isEmpty()) {
        ViewMessaggio({QStringLiteral("Indicare il nome del file da creare")}, QString(), MSG_KIND_ATTENZIONE);
        return;
    }
    // The dialog closes only when the file was written. After a failure, already reported by the
    // export, it stays open for another name or format.
    if (EsportaStampePersPersonalizzata(m_griglia, Formato(), nome, CheckApri->isChecked()))
        accept();
}
