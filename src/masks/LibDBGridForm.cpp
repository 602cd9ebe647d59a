/*
 * Shows the rows of a TDataSet as a modal pick list, with search, state filters and export, and
 * lets the user choose one. CreateDBGridForm builds and fills the dialog; the ViewDBGridForm
 * functions run it on the caller's data set, the ViewDBGridFormBySQL ones on a query they run,
 * read the chosen value from and close. The choice travels as the data set's current row: grid and
 * data set follow each other, and the field is read once the dialog has been accepted. Search and
 * state boxes write the data set's single Filter, so Imposta saves it before anything changes and
 * RipristinaFiltro puts it back before the dialog closes. The find-next dialog, the export options
 * dialog and the hooks that give the masks their lists complete the unit.
 */
#include "masks/LibDBGridForm.h"

#include "database/engine/DataSetModel.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/LibDBKey.h"
#include "database/definitions/LibResUtils.h"
#include "database/schema/LibSchemaTabelle.h"
#include "frame/LibEsportaXLS.h"
#include "frame/LibForms.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "frame/LibProcessi.h"
#include "frame/LibUtils.h"
#include "frame/LibWaitForm.h"
#include "masks/LibMaskLookup.h"
#include "platform/EventGuard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Holds the hook that NuovaAnagraficaUnica runs and SetApriAnagraficaUnicaNuova replaces. A
// function-local static is built on first use, so the hook can be set even while other static
// objects are being initialised.
TApriAnagraficaUnicaNuova& apriAnagraficaUnica()
{
    static TApriAnagraficaUnicaNuova f;
    return f;
}

// The columns fit the grid's width up to this many.
constexpr int MAX_COLONNE_ADATTATE = 13;
// Display width of a column, in characters, unless the caller gives one.
constexpr int LARGHEZZA_CARATTERI = 20;
// This width is in pixels, unlike the one above: CreateDBGridForm uses it after the multiplication
// by the character width.
constexpr int LARGHEZZA_FLAG = 30;

// Creates a button owned by its parent; the caller still has to place it in a layout.
QPushButton* bottone(QWidget* padre, const QString& testo, const QString& nome)
{
    auto* b = new QPushButton(testo, padre);
    b->setObjectName(nome);
    // Dialog buttons are auto-default in Qt, and Enter in a line edit would press one of them.
    // Turned off, so that Enter in the search box does not close the list.
    b->setAutoDefault(false);
    return b;
}

// Creates a titled box that already has its horizontal layout; callers add widgets through
// layout(), and the cast to QHBoxLayout in the constructor relies on this type.
QGroupBox* barra(QWidget* padre, const QString& testo, const QString& nome)
{
    auto* g = new QGroupBox(testo, padre);
    g->setObjectName(nome);
    new QHBoxLayout(g);
    return g;
}

} // namespace

// A state column is one of the six letters, in either case, followed by two underscores: "R__" and
// "r__" qualify, "X__" and "R_" do not. CheckBoxFlag must know the same letters, or a column would
// be shown without its check box.
bool IsColonnaFlagStato(const QString& nomeCampo)
{
    return nomeCampo.size() == 3 && QStringLiteral("CEGRSV").contains(nomeCampo.at(0).toUpper())
           && nomeCampo.mid(1) == QLatin1String("__");
}

// Turns a field name or description into a column caption: "key1" gives "Codice", "COD_FISCALE"
// gives "Cod fiscale", "DATA NASCITA" gives "Data nascita". Empty text stays empty.
QString DidascaliaColonna(const QString& testo)
{
    QString t = testo;
    if (t.compare(QLatin1String("key1"), Qt::CaseInsensitive) == 0)
        t = QStringLiteral("Codice");
    else if (t.compare(QLatin1String("key2"), Qt::CaseInsensitive) == 0)
        t = QStringLiteral("Elemento");
    // the lookup tables' columns cut to ten letters by the archives they came from
    else if (t.compare(QLatin1String("descrizion"), Qt::CaseInsensitive) == 0
             || t.compare(QLatin1String("descr"), Qt::CaseInsensitive) == 0)
        t = QStringLiteral("Descrizione");
    if (t.isEmpty())
        return t;
    // a description written in words keeps its capitals ("Protocollo Entratel")
    if (t.contains(QLatin1Char(' ')) && t != t.toLower() && t != t.toUpper())
        return t;
    // Underscores become spaces only here, after the test for words, so "Cod_Fiscale" does not
    // count as written in words and comes out as "Cod fiscale".
    t = t.left(1).toUpper() + t.mid(1).toLower();
    t.replace(QLatin1Char('_'), QLatin1Char(' '));
    return t;
}

// ---------------------------------------------------------------- proxy

void TGrigliaProxy::ImpostaDidascalia(int colonna, const QString& testo)
{
    // The caption is kept in the proxy and the data set's fields stay untouched; the signal makes
    // a header already on screen repaint.
    m_didascalie[colonna] = testo;
    emit headerDataChanged(Qt::Horizontal, colonna, colonna);
}

// Emits no change signal, so the centring has to be set before the grid is painted, as
// CreateDBGridForm does.
void TGrigliaProxy::ImpostaCentrata(int colonna, bool centrata)
{
    if (centrata)
        m_centrate.insert(colonna);
    else
        m_centrate.remove(colonna);
}

// Tells which way a column already runs by comparing each row with the one before it, in the order
// of the source model and not of the proxy's own sort. Values 1, 1, 2, 3 give ascending with 2
// changes; 1, 3, 2 give no order. The number of changes lets FrecciaOrdineRighe rank columns that
// all happen to be in order.
std::optional<TGrigliaProxy::TOrdineColonna> TGrigliaProxy::OrdineRighe(int colonna) const
{
    const QAbstractItemModel* m = sourceModel();
    if (!m)
        return std::nullopt;
    int crescenti = 0;
    int decrescenti = 0;
    // Once a rise and a fall have both been seen the column has no order, so the scan of a long
    // list stops there.
    for (int r = 1; r < m->rowCount() && (crescenti == 0 || decrescenti == 0); ++r) {
        const QModelIndex prima = m->index(r - 1, colonna);
        const QModelIndex dopo = m->index(r, colonna);
        if (lessThan(prima, dopo))
            ++crescenti;
        else if (lessThan(dopo, prima))
            ++decrescenti;
    }
    // The two tests agree when nothing changes (equal values, or fewer than two rows) and when the
    // column both rises and falls; neither case is an order.
    if ((crescenti == 0) == (decrescenti == 0))
        return std::nullopt;
    return crescenti > 0 ? TOrdineColonna{Qt::AscendingOrder, crescenti} : TOrdineColonna{Qt::DescendingOrder, decrescenti};
}

// Serves the captions set by ImpostaDidascalia; a column without one falls back to the source
// model's header.
QVariant TGrigliaProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole && m_didascalie.contains(section))
            return m_didascalie.value(section);
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
    }
    return QSortFilterProxyModel::headerData(section, orientation, role);
}

QVariant TGrigliaProxy::data(const QModelIndex& index, int role) const
{
    if (role == Qt::TextAlignmentRole && m_centrate.contains(index.column()))
        return int(Qt::AlignCenter);
    // The tooltip gives back the text that the grid elides. Texts up to 20 characters, the default
    // column width, get none: an empty QVariant means no tooltip.
    if (role == Qt::ToolTipRole) {
        const QString testo = QSortFilterProxyModel::data(index, Qt::DisplayRole).toString();
        return testo.size() > 20 ? QVariant(testo) : QVariant();
    }
    return QSortFilterProxyModel::data(index, role);
}

// ---------------------------------------------------------------- grid dialog

TDBGridForm::TDBGridForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DBGridForm"));
    setMinimumSize(520, 300);
    setSizeGripEnabled(true);

    // The four bars are always created; CreateDBGridForm and viewGrigliaQuery then decide which of
    // them stay visible.
    BarAnagUnica = barra(this, QStringLiteral("Anagrafica unica"), QStringLiteral("BarAnagUnica"));
    ButtonNuovaAU = bottone(BarAnagUnica, QStringLiteral("Nuova"), QStringLiteral("ButtonNuovaAU"));
    BarAnagUnica->layout()->addWidget(ButtonNuovaAU);

    BarRicerca = barra(this, QStringLiteral("Ricerca"), QStringLiteral("BarRicerca"));
    EditColonna = new QComboBox(BarRicerca);
    EditColonna->setObjectName(QStringLiteral("EditColonna"));
    EditColonna->setEditable(false);
    EditColonna->setMinimumContentsLength(14);
    EditTesto = new QLineEdit(BarRicerca);
    EditTesto->setObjectName(QStringLiteral("EditTesto"));
    ButtonCerca = bottone(BarRicerca, QStringLiteral("Cerca"), QStringLiteral("ButtonCerca"));
    auto* lr = static_cast<QHBoxLayout*>(BarRicerca->layout());
    lr->addWidget(new QLabel(QStringLiteral("Colonna"), BarRicerca));
    lr->addWidget(EditColonna);
    lr->addWidget(new QLabel(QStringLiteral("Testo"), BarRicerca));
    lr->addWidget(EditTesto);
    lr->addWidget(ButtonCerca);

    BarEsporta = barra(this, QStringLiteral("Esporta"), QStringLiteral("BarEsporta"));
    ButtonEsportaExcel = bottone(BarEsporta, QStringLiteral("Excel"), QStringLiteral("EsportaExcel"));
    ButtonEsportaInXML = bottone(BarEsporta, QStringLiteral("XML"), QStringLiteral("EsportaInXML"));
    BarEsporta->layout()->addWidget(ButtonEsportaExcel);
    BarEsporta->layout()->addWidget(ButtonEsportaInXML);

    BarFiltro = barra(this, QStringLiteral("Filtro"), QStringLiteral("BarFiltro"));
    // Builds one state box, hidden until CreateDBGridForm meets the column it filters on. Every
    // toggle rebuilds the whole filter from all the boxes, so the order of clicks does not matter.
    auto casella = [this](const QString& testo, const QString& nome) {
        auto* c = new QCheckBox(testo, BarFiltro);
        c->setObjectName(nome);
        c->hide();
        BarFiltro->layout()->addWidget(c);
        connect(c, &QCheckBox::toggled, this, [this] { Guarded(QStringLiteral("ElaboraFiltro"), [this] { ElaboraFiltro(); }); });
        return c;
    };
    CheckBoxR = casella(QStringLiteral("[R] Da rivedere"), QStringLiteral("CheckBoxR"));
    CheckBoxC = casella(QStringLiteral("[C] Da ricalcolare"), QStringLiteral("CheckBoxC"));
    CheckBoxV = casella(QStringLiteral("[V] Verificata"), QStringLiteral("CheckBoxV"));
    CheckBoxS = casella(QStringLiteral("[S] Stampato"), QStringLiteral("CheckBoxS"));
    CheckBoxG = casella(QStringLiteral("[G] Generato"), QStringLiteral("CheckBoxG"));
    CheckBoxE = casella(QStringLiteral("[E] Protocollo Entratel"), QStringLiteral("CheckBoxE"));

    LabelHeader = new QLabel(this);
    LabelHeader->setObjectName(QStringLiteral("LabelHeader"));
    QFont grassetto = LabelHeader->font();
    grassetto.setBold(true);
    LabelHeader->setFont(grassetto);
    LabelSubHeader = new QLabel(this);
    LabelSubHeader->setObjectName(QStringLiteral("LabelSubHeader"));

    TableView = new QTableView(this);
    TableView->setObjectName(QStringLiteral("TableView"));
    TableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    TableView->setSelectionMode(QAbstractItemView::SingleSelection);
    // From here on a change of the header's sort arrow also sorts the model, whether it comes from
    // a click or from FrecciaOrdineRighe.
    TableView->setSortingEnabled(true);
    TableView->horizontalHeader()->setSortIndicatorShown(true);
    // one line a row: a long description is cut with "..." and read whole in its tooltip,
    // so that a list of codes stays a list
    TableView->setWordWrap(false);
    TableView->setTextElideMode(Qt::ElideRight);
    TableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // All rows share this fixed height, and CreateDBGridForm multiplies it by the number of rows
    // to size the window.
    TableView->verticalHeader()->setDefaultSectionSize(TableView->fontMetrics().height() + 8);
    // The filter lets Enter on a row accept the dialog; see eventFilter.
    TableView->installEventFilter(this);

    // Shown by AggiornaTotale when a search or filter leaves no rows; it starts hidden because the
    // list does not open on an empty data set.
    LabelVuoto = new QLabel(QStringLiteral("Nessun dato da visualizzare"), this);
    LabelVuoto->setObjectName(QStringLiteral("LabelVuoto"));
    LabelVuoto->setAlignment(Qt::AlignCenter);
    LabelVuoto->hide();
    // One step of the navigator; the hint serves both as tooltip and as object name of its button.
    struct Passo {
        const char* testo;
        const char* hint;
        int mossa; // rows to move; large values go to either end
    };
    auto* navigatore = new QHBoxLayout;
    for (const Passo& p : {Passo{"|<", "Primo", -1000000}, Passo{"<<", "Pagina precedente", -10},
                           Passo{"<", "Precedente", -1}, Passo{">", "Successivo", 1},
                           Passo{">>", "Pagina successiva", 10}, Passo{">|", "Ultimo", 1000000}}) {
        auto* b = bottone(this, QString::fromLatin1(p.testo), QString::fromLatin1(p.hint));
        b->setToolTip(QString::fromUtf8(p.hint));
        // Without focus of its own, a navigator button leaves the keyboard in the grid or the
        // search box.
        b->setFocusPolicy(Qt::NoFocus);
        navigatore->addWidget(b);
        Navigatore << b;
        const int mossa = p.mossa;
        connect(b, &QPushButton::clicked, this, [this, mossa] {
            if (!m_proxy || m_proxy->rowCount() == 0)
                return;
            // The target is clamped to the rows that exist. With 25 rows and row 3 current, "<<"
            // gives -7 and so row 0, ">|" gives 1000003 and so row 24. With no current row the
            // count starts from 0.
            const int riga = qBound(0, qMax(0, TableView->currentIndex().row()) + mossa, m_proxy->rowCount() - 1);
            // Only the grid's current cell is set here; the data set is moved by the
            // currentRowChanged connection made in Imposta.
            TableView->setCurrentIndex(m_proxy->index(riga, qMax(0, TableView->currentIndex().column())));
        });
    }
    navigatore->addStretch();

    LabelHint = new QLabel(
        QStringLiteral(" Fare click sul titolo della colonna per ordinare i dati in modo crescente/descrescente"), this);
    LabelHint->setObjectName(QStringLiteral("LabelHint"));
    LabelElementi = new QLabel(this);
    LabelElementi->setObjectName(QStringLiteral("LabelElementi"));
    ButtonOk = bottone(this, QStringLiteral("OK"), QStringLiteral("ButtonOk"));
    ButtonAnnulla = bottone(this, QStringLiteral("Annulla"), QStringLiteral("ButtonAnnulla"));

    auto* barre = new QHBoxLayout;
    for (QGroupBox* g : {BarAnagUnica, BarRicerca, BarEsporta, BarFiltro})
        barre->addWidget(g);
    barre->addStretch();
    auto* fondo = new QHBoxLayout;
    fondo->addWidget(LabelHint);
    fondo->addStretch();
    fondo->addWidget(LabelElementi);
    fondo->addWidget(ButtonOk);
    fondo->addWidget(ButtonAnnulla);
    auto* principale = new QVBoxLayout(this);
    principale->addLayout(barre);
    principale->addWidget(LabelHeader);
    principale->addWidget(LabelSubHeader);
    principale->addWidget(TableView, 1);
    principale->addWidget(LabelVuoto);
    principale->addLayout(navigatore);
    principale->addLayout(fondo);

    // OK only accepts: the chosen row is already the data set's current one, so there is nothing
    // to copy out of the grid.
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    // textEdited fires for typing only, not for setText or clear. The rewrite in capitals below
    // therefore does not call this handler again, and code that empties the box does not start a
    // search.
    connect(EditTesto, &QLineEdit::textEdited, this, [this](const QString& t) {
        // typing goes in capitals
        if (t != t.toUpper()) {
            // setText sends the cursor to the end, which would break typing in the middle of a
            // word, so its position is put back.
            const int pos = EditTesto->cursorPosition();
            EditTesto->setText(t.toUpper());
            EditTesto->setCursorPosition(pos);
        }
        Guarded(QStringLiteral("ElaboraRicerca"), [this] { ElaboraRicerca(); });
    });
    // activated is emitted only when the user picks an entry, so filling the combo box and setting
    // its index from code start no search.
    connect(EditColonna, qOverload<int>(&QComboBox::activated), this,
            [this](int) { Guarded(QStringLiteral("ElaboraRicerca"), [this] { ElaboraRicerca(); }); });
    connect(ButtonCerca, &QPushButton::clicked, this, [this] { Guarded(QStringLiteral("Cerca"), [this] { Cerca(); }); });
    connect(ButtonEsportaExcel, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("EsportaExcel"), [this] { EsportaExcel(); }); });
    connect(ButtonEsportaInXML, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("EsportaInXML"), [this] { EsportaInXML(); }); });
    connect(ButtonNuovaAU, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("ButtonNuovaAUClick"), [this] { NuovaAU(); }); });
    connect(TableView, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        if (i.isValid())
            accept();
    });
}

// Last chance to put the filter back when the dialog is destroyed without passing through done(),
// for example when CreateDBGridForm fails halfway. The model is a child and is deleted later, by
// the base class, so it is detached from the data set first. The data set must outlive the form.
TDBGridForm::~TDBGridForm()
{
    Guarded(QStringLiteral("FormClose"), [this] { RipristinaFiltro(); });
    if (m_modello)
        m_modello->SetDataSet(nullptr);
}

// Binds the form to its data set. Call it once, before any method that needs the model or the
// proxy, with a non-null data set; CreateDBGridForm checks that beforehand.
void TDBGridForm::Imposta(TDataSet* dataSet)
{
    m_dataSet = dataSet;
    // The caller's filter is saved before anything here can change it; RipristinaFiltro writes
    // these three values back.
    m_filter = dataSet->Filter();
    m_filtered = dataSet->Filtered();
    m_filterOptions = dataSet->FilterOptions();
    m_modello = new TDataSetModel(dataSet, this);
    m_proxy = new TGrigliaProxy(this);
    m_proxy->setSourceModel(m_modello);
    // Sorting compares the model's EditRole values and not the text displayed in the cells.
    m_proxy->setSortRole(Qt::EditRole);
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_proxy->setDynamicSortFilter(true);
    // setModel gives the view a new selection model, so the connection to currentRowChanged has to
    // come after it.
    TableView->setModel(m_proxy);
    // the data set follows the grid and the grid the data set
    connect(TableView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& corrente) {
                // The index is invalid when the grid has no current row, and the data set then
                // stays where it is. Otherwise the proxy row is mapped back, since sorting makes
                // it differ from the data set's row.
                if (corrente.isValid())
                    m_modello->VaiARiga(m_proxy->mapToSource(corrente).row());
            });
    // The opposite direction: when the data set moves, for example during a find, the grid selects
    // that row and keeps the current column. Comparing the rows first stops the two handlers from
    // calling each other in a loop.
    connect(m_modello, &TDataSetModel::rigaCorrenteCambiata, this, [this](int riga) {
        const QModelIndex i = m_proxy->mapFromSource(m_modello->index(riga, 0));
        if (i.isValid() && TableView->currentIndex().row() != i.row())
            TableView->setCurrentIndex(i.siblingAtColumn(qMax(0, TableView->currentIndex().column())));
    });
    // A model reset clears the view's current cell, so the count is refreshed and the data set's
    // row is selected again.
    connect(m_proxy, &QAbstractItemModel::modelReset, this, [this] {
        AggiornaTotale();
        SeguiDataSet();
    });
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, [this] { AggiornaTotale(); });
    connect(m_proxy, &QAbstractItemModel::rowsRemoved, this, [this] { AggiornaTotale(); });
}

void TDBGridForm::FrecciaOrdineRighe()
{
    // the column the rows follow with most changes of value (the one they were sorted by,
    // not one they follow by chance, as a mark of a few rows), ascending before
    // descending, then the leftmost; a list in no column's order shows no arrow
    QHeaderView* h = TableView->horizontalHeader();
    // Stays -1 when no visible column is in order; setSortIndicator then takes the arrow away.
    int colonna = -1;
    TGrigliaProxy::TOrdineColonna scelto;
    // Walks the columns in their order on screen. A later one has to be strictly better to win,
    // which is what makes the leftmost win a tie.
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        if (TableView->isColumnHidden(c))
            continue;
        const std::optional<TGrigliaProxy::TOrdineColonna> o = m_proxy->OrdineRighe(c);
        // For example, 12 descending changes beat 3 ascending ones, while 5 ascending beat 5
        // descending.
        if (o && (colonna < 0 || o->Cambi > scelto.Cambi
                  || (o->Cambi == scelto.Cambi && o->Ordine == Qt::AscendingOrder && scelto.Ordine != Qt::AscendingOrder))) {
            colonna = c;
            scelto = *o;
        }
    }
    // the grid sorts by the arrow: the rows are in that order already, and the sort keeps
    // equal ones as they came
    h->setSortIndicator(colonna, scelto.Ordine);
}

// Selects in the grid the row on which the data set stands, keeping the current column. Nothing
// happens on a closed or empty data set, or when the proxy does not show that row.
void TDBGridForm::SeguiDataSet()
{
    if (!m_dataSet || !m_dataSet->Active() || m_dataSet->IsEmpty())
        return;
    const int colonna = qMax(0, TableView->currentIndex().column());
    const QModelIndex i = m_proxy->mapFromSource(m_modello->index(m_dataSet->RigaCorrente(), 0));
    if (i.isValid())
        TableView->setCurrentIndex(i.siblingAtColumn(colonna));
}

// Gives an empty name when the form has no model yet or the column has no field.
QString TDBGridForm::NomeCampoColonna(int colonna) const
{
    TField* f = m_modello ? m_modello->CampoColonna(colonna) : nullptr;
    return f ? f->FieldName() : QString();
}

// Finds a field's column in the model, ignoring case, and gives -1 when there is none. The result
// is a logical column: go through the header's visualIndex to get its place on screen.
int TDBGridForm::ColonnaCampo(const QString& nomeCampo) const
{
    for (int c = 0; m_modello && c < m_modello->columnCount(); ++c)
        if (NomeCampoColonna(c).compare(nomeCampo, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

// Reads the caption through the proxy, so it is the text the user sees and the one listed in
// EditColonna.
QString TDBGridForm::DidascaliaColonnaGriglia(int colonna) const
{
    return m_proxy ? m_proxy->headerData(colonna, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
}

// Counts the proxy's rows, that is those left after filtering, and shows the "no data" label when
// there are none.
void TDBGridForm::AggiornaTotale()
{
    const int righe = m_proxy ? m_proxy->rowCount() : 0;
    LabelElementi->setText(QStringLiteral(" Totale elementi: ") + IntToStr(righe));
    LabelVuoto->setVisible(righe == 0);
}

// Maps a state letter, in either case, to its box; null for any other letter, so callers test the
// result.
QCheckBox* TDBGridForm::CheckBoxFlag(QChar lettera) const
{
    switch (lettera.toUpper().unicode()) {
    case 'R': return CheckBoxR;
    case 'C': return CheckBoxC;
    case 'V': return CheckBoxV;
    case 'S': return CheckBoxS;
    case 'G': return CheckBoxG;
    case 'E': return CheckBoxE;
    default: return nullptr;
    }
}

// Puts the data set on the row to preselect. A blank field or value, or an unknown field, leaves
// the row as it is. Exceptions are logged and go no further: a failed preselection must not keep
// the list from opening.
void TDBGridForm::LocateValue(const QString& CampoChiave, const QString& ValoreChiave)
{
    try {
        const QString campo = CampoChiave.trimmed();
        QString valore = ValoreChiave.trimmed();
        if (campo.isEmpty() || valore.isEmpty() || !m_dataSet)
            return;
        TField* f = m_dataSet->FindField(campo);
        if (!f)
            return;
        // A value longer than the field could not equal anything stored in it, so it is cut to the
        // field's size: with size 5, "ABCDEFG" is looked up as "ABCDE".
        if (f->DataType() == ftString && f->Size() > 0)
            valore = valore.left(f->Size());
        m_dataSet->Locate(f->FieldName(), valore, loCaseInsensitive);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("LocateValue"),
                              {QStringLiteral("KeyField: ") + CampoChiave, QStringLiteral("KeyValue: ") + ValoreChiave});
    }
}

// Filters the data set on the rows whose chosen column starts with the text: field CODICE and text
// "RO" give CODICE like 'RO%'. An empty text removes the filter. ElaboraFiltro writes the same
// Filter property, so the last of the two to run replaces the other's condition.
void TDBGridForm::ElaboraRicerca()
{
    if (!m_dataSet)
        return;
    // The combo box holds captions only, so the field is found by comparing them with those of the
    // visible columns; the first match in field order is taken.
    const QString colonna = EditColonna->currentText();
    const QString testo = EditTesto->text();
    QString campo;
    for (int c = 0; c < m_modello->columnCount(); ++c)
        if (!TableView->isColumnHidden(c) && DidascaliaColonnaGriglia(c).compare(colonna, Qt::CaseInsensitive) == 0) {
            campo = NomeCampoColonna(c);
            break;
        }
    // Tells RipristinaFiltro that there is something to put back; set before the data set is
    // touched, so that it holds even if the change fails.
    m_filtroCambiato = true;
    if (!colonna.isEmpty() && !testo.isEmpty() && !campo.isEmpty()) {
        QString valore = testo;
        // A quote inside the text would end the literal, so it is doubled: D'ANGELO becomes
        // 'D''ANGELO%'.
        valore.replace(QLatin1Char('\''), QStringLiteral("''"));
        m_dataSet->SetFilter(campo + QStringLiteral(" like '") + valore + QStringLiteral("%'"));
        m_dataSet->SetFiltered(true);
    } else {
        // The filter is switched off before its text is emptied, so the text changes while no
        // filter is active.
        m_dataSet->SetFiltered(false);
        m_dataSet->SetFilter(QString());
    }
    AggiornaTotale();
}

// Filters on the checked states, joined with "or": a row stays if it carries at least one of the
// marks. With R and S checked the filter is S__ = 'X' or R__ = 'X', in the order of the letters in
// the loop. No box checked removes the filter.
void TDBGridForm::ElaboraFiltro()
{
    if (!m_dataSet)
        return;
    // Declared outside the try, so that the handler can log the text that failed.
    QString filtro;
    try {
        QStringList clausole;
        for (QChar lettera : QStringLiteral("GSVRCE")) {
            QCheckBox* c = CheckBoxFlag(lettera);
            // m_campiFlag holds just the state columns present in this list, under their capital
            // letter, so the filter cannot name a field that is not shown.
            if (c && c->isChecked() && m_campiFlag.contains(lettera))
                clausole << m_campiFlag.value(lettera) + QStringLiteral(" = 'X'");
        }
        filtro = clausole.join(QStringLiteral(" or "));
        m_filtroCambiato = true;
        if (!filtro.isEmpty()) {
            // This filter replaces the text search, so the box is emptied to match; clear() does
            // not emit textEdited and so starts no search.
            EditTesto->clear();
            m_dataSet->SetFilter(filtro);
            m_dataSet->SetFiltered(true);
        } else {
            m_dataSet->SetFiltered(false);
            m_dataSet->SetFilter(QString());
        }
        AggiornaTotale();
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ElaboraFiltro"), {QStringLiteral("Filtro = ") + filtro});
    }
}

// Opens the find dialog on the column of the current cell, or on the first visible one in field
// order when no cell is current. With no visible column it does nothing.
void TDBGridForm::Cerca()
{
    int colonna = TableView->currentIndex().column();
    if (colonna < 0) {
        for (int c = 0; c < m_proxy->columnCount(); ++c)
            if (!TableView->isColumnHidden(c)) {
                colonna = TableView->horizontalHeader()->logicalIndex(TableView->horizontalHeader()->visualIndex(c));
                break;
            }
    }
    if (colonna < 0)
        return;
    // The find moves the data set itself; the grid follows through rigaCorrenteCambiata.
    ExecuteFindDBForm(m_dataSet, NomeCampoColonna(colonna), DidascaliaColonnaGriglia(colonna));
}

void TDBGridForm::EsportaExcel()
{
    // Excel export works from the grid widget, whereas the XML export below reads the data set.
    EsprtaInXLS(TableView, QStringLiteral("esporta.xls"), true);
}

// Asks for a file name, writes the data set to it as XML and offers to open the result. Cancelling
// the file dialog ends it without a message; exceptions are logged with the file name and leave
// the list open.
void TDBGridForm::EsportaInXML()
{
    QString nome;
    try {
        UiFileRequest r;
        r.kind = UiFileDialog::Save;
        r.directory = PrgConf.Dirs.Documenti;
        // The folder and the name are simply joined, so Dirs.Documenti has to end with a
        // separator.
        r.fileName = r.directory + QStringLiteral("Esporta.xml");
        r.defaultSuffix = QStringLiteral("xml");
        r.filter = FiltroQt(QStringLiteral("File formato XML (*.xml)|*.xml"));
        nome = Ui().chooseFile(r);
        if (nome.isEmpty())
            return;
        // An existing file is removed before the export starts; one that cannot be removed is
        // reported through GeneraEccezione.
        if (QFile::exists(nome) && !QFile::remove(nome))
            GeneraEccezione(QStringLiteral("Impossibile sostituire il file: ") + nome);
        bool fatto = false;
        {
            TWaitForm* attesa = CreateWaitForm(QStringLiteral("Esportazione dati in formato XML in corso..."));
            SetTextWaitForm(attesa, 2, QStringLiteral("Nome file XML: ") + nome);
            // The wait window is freed on both paths, and before the question below, so that it
            // does not stay on screen behind a message or after an error.
            try {
                fatto = TabellaToXML(m_dataSet, nome, true);
            } catch (...) {
                FreeWaitForm(attesa);
                throw;
            }
            FreeWaitForm(attesa);
        }
        if (!fatto)
            return;
        if (ViewQueryMessaggioSemplice(QStringLiteral("Vuoi aprire il file: ") + nome, QString(),
                                       MSG_KIND_INFORMAZIONE, {BTN_SI, BTN_NO}, BTN_SI)
            == MR_YES)
            RunShellOpen(nome);
    } catch (...) {
        LogEccezione(QStringLiteral("EsportaInXML"), QStringLiteral("Nome file: ") + nome);
    }
}

// Runs the mask for a new subject. A code closes the list as accepted, and viewGrigliaQuery
// prefers it to the current row; an empty result leaves the list open.
void TDBGridForm::NuovaAU()
{
    m_nuovoCodiceFiscale = NuovaAnagraficaUnica();
    if (!m_nuovoCodiceFiscale.isEmpty())
        accept();
}

// Gives the data set back with the filter it came with. Called by done() and again by the
// destructor, it works only once, and it leaves a closed data set alone.
void TDBGridForm::RipristinaFiltro()
{
    if (m_ripristinato || !m_dataSet || !m_dataSet->Active())
        return;
    // Set before the work, so that a failure in done() is not tried again by the destructor.
    m_ripristinato = true;
    if (!m_filtroCambiato)
        return;
    // the caller finds its data set with its own filter, on the chosen row
    const TBookmark b = m_dataSet->IsEmpty() ? 0 : m_dataSet->GetBookmark();
    // The filter is switched off first and the saved state is set last, so text and options change
    // while no filter is active.
    m_dataSet->SetFiltered(false);
    m_dataSet->SetFilter(m_filter);
    m_dataSet->SetFilterOptions(m_filterOptions);
    m_dataSet->SetFiltered(m_filtered);
    // b is 0 when the filter left no rows. Changing the filter can move the current row, so the
    // chosen one is found again by its bookmark, provided that is still valid.
    if (b && m_dataSet->BookmarkValid(b))
        m_dataSet->GotoBookmark(b);
}

// accept() and reject() both end here. The filter is put back before the dialog closes, so the
// caller finds the data set ready when exec returns. An error is only logged, otherwise the window
// could not be closed.
void TDBGridForm::done(int r)
{
    try {
        RipristinaFiltro();
    } catch (...) {
        LogEccezione(QStringLiteral("FormClose"));
    }
    QDialog::done(r);
}

// A zero timer runs when control returns to the event loop, after the show event has been handled;
// raising and focusing before that could be undone by the showing itself.
void TDBGridForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // the deferred start: to the front, the grid ready to take keys
    QTimer::singleShot(0, this, [this] {
        raise();
        activateWindow();
        EditTesto->setFocus();
    });
}

// Makes Enter on a row equal to OK. Returning true keeps the key from the table; with no current
// row the key takes its normal way.
bool TDBGridForm::eventFilter(QObject* o, QEvent* e)
{
    if (o == TableView && e->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(e)->key();
        if ((k == Qt::Key_Return || k == Qt::Key_Enter) && TableView->currentIndex().isValid()) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// Runs the registered mask and returns the code it leaves in PrgConf.LastCodFiscMaskForm, or an
// empty string if it leaves none or no hook is set. PrgConf.CurrDich is global state that the mask
// may change, so it is saved, reset to a default value for the mask, and restored both on return
// and on an exception.
QString NuovaAnagraficaUnica()
{
    const TPrgConfCurrDich salvato = PrgConf.CurrDich;
    PrgConf.CurrDich = TPrgConfCurrDich();
    // a code left by an earlier mask must not pass for the new subject's
    PrgConf.LastCodFiscMaskForm.clear();
    try {
        if (apriAnagraficaUnica())
            apriAnagraficaUnica()();
    } catch (...) {
        PrgConf.CurrDich = salvato;
        throw;
    }
    PrgConf.CurrDich = salvato;
    return PrgConf.LastCodFiscMaskForm;
}

// Installs the hook and returns the previous one, so that a caller can put it back later. An empty
// function disables the mask, since the hook is tested before each run.
TApriAnagraficaUnicaNuova SetApriAnagraficaUnicaNuova(TApriAnagraficaUnicaNuova apri)
{
    TApriAnagraficaUnicaNuova prima = std::move(apriAnagraficaUnica());
    apriAnagraficaUnica() = std::move(apri);
    return prima;
}

// Builds the whole dialog without running it. The caller owns the result and must delete it before
// the data set goes away. It returns null for a null or closed data set, for an empty one (after
// telling the user) and after a logged exception. The data set is left on the row to preselect,
// and its filter options stay changed until the dialog closes.
TDBGridForm* CreateDBGridForm(TDataSet* DataSet, const QStringList& NomiCampi, const QString& SottoTitolo,
                              const QString& Intestazione, bool Esporta, const QString& CampoGruppo,
                              const QString& MessaggioVuoto, int IdRes, const QString& ValoreChiave,
                              const QString& CampoChiave, const QString& Titolo, const QList<int>& Larghezze,
                              const QStringList& Didascalie)
{
    if (!DataSet || !DataSet->Active())
        return nullptr;
    if (DataSet->IsEmpty()) {
        ViewMessaggioTesto(MessaggioVuoto.isEmpty() ? QStringLiteral("Tabella vuota") : MessaggioVuoto, QString(),
                           MSG_KIND_INFORMAZIONE);
        return nullptr;
    }
    TDBGridForm* form = nullptr;
    try {
        form = new TDBGridForm;
        // Has to come first: it creates the model and the proxy that every step below uses.
        form->Imposta(DataSet);
        form->BarAnagUnica->hide();
        // Hidden here and shown again further down as soon as a state column turns up.
        form->BarFiltro->hide();
        form->LabelSubHeader->setText(SottoTitolo);
        form->LabelSubHeader->setVisible(!SottoTitolo.isEmpty());
        form->LabelHeader->setText(Intestazione);
        form->LabelHeader->setVisible(!Intestazione.isEmpty());
        if (!Esporta) {
            form->ButtonEsportaExcel->hide();
            form->BarEsporta->hide();
        }

        // the columns: every field, or the named ones that exist, in their order
        QList<int> colonne;
        if (NomiCampi.isEmpty()) {
            for (int c = 0; c < form->m_modello->columnCount(); ++c)
                colonne << c;
        } else {
            // Unknown names are skipped and repeated ones count once, ignoring case: {"Codice",
            // "XYZ", "codice"} gives a single column if XYZ is not a field. The positions in
            // colonne may thus differ from those in NomiCampi.
            for (const QString& n : NomiCampi) {
                const int c = form->ColonnaCampo(n.trimmed());
                if (c >= 0 && !colonne.contains(c))
                    colonne << c;
            }
        }
        QHeaderView* header = form->TableView->horizontalHeader();
        for (int c = 0; c < form->m_modello->columnCount(); ++c)
            form->TableView->setColumnHidden(c, !colonne.contains(c));
        // Puts the chosen columns first, in the order asked. Fields A, B, C with names C, A become
        // C, A and the hidden B. Each move shifts the sections after position i, so visualIndex is
        // read again every time; the places before i are already final.
        for (int i = 0; i < colonne.size(); ++i)
            header->moveSection(header->visualIndex(colonne[i]), i);

        const int larghezzaM = QFontMetrics(form->TableView->font()).horizontalAdvance(QLatin1Char('M'));
        const int larghezzaCarattere = QFontMetrics(form->TableView->font()).averageCharWidth();
        // Captions are paired with names only if the two lists have the same length; with names
        // given and a different number of captions, the captions are ignored.
        const bool didascalieNomi = !NomiCampi.isEmpty() && Didascalie.size() == NomiCampi.size();
        int larghezzaColonne = 0;
        int principale = -1;
        int larghezzaPrincipale = 0;
        for (int i = 0; i < colonne.size(); ++i) {
            const int c = colonne[i];
            const QString campo = form->NomeCampoColonna(c);
            // The caption is chosen in steps, each overriding the one before: the field name, the
            // resource text if IdRes is not -1, then a non-empty caption from the caller.
            QString didascalia = campo;
            if (IdRes != -1)
                didascalia = ReadStringRes(IdRes, campo, QStringLiteral("Descrizione"), campo);
            // Matched by name, because a skipped name would shift every later position. Without
            // names all the fields are shown, and position i in the captions is the field itself.
            if (didascalieNomi) {
                for (int k = 0; k < NomiCampi.size(); ++k)
                    if (NomiCampi.at(k).trimmed().compare(campo, Qt::CaseInsensitive) == 0 && !Didascalie.at(k).isEmpty())
                        didascalia = Didascalie.at(k);
            } else if (NomiCampi.isEmpty() && i < Didascalie.size() && !Didascalie.at(i).isEmpty()) {
                didascalia = Didascalie.at(i);
            }
            // Widths go by position among the columns shown. A missing or non-positive one means
            // 20 characters: with an average character of 7 pixels the column starts at 140.
            int larghezza = (i < Larghezze.size() && Larghezze.at(i) > 0 ? Larghezze.at(i) : LARGHEZZA_CARATTERI)
                            * larghezzaCarattere;
            // A state column ignores the caption and width worked out above: it shows its letter
            // only, narrow and centred. It is also recorded in m_campiFlag, which makes its box
            // usable in ElaboraFiltro.
            if (IsColonnaFlagStato(campo)) {
                const QChar lettera = campo.at(0).toUpper();
                form->m_campiFlag.insert(lettera, campo);
                form->BarFiltro->show();
                if (QCheckBox* box = form->CheckBoxFlag(lettera))
                    box->show();
                didascalia = QString(lettera);
                larghezza = LARGHEZZA_FLAG;
                form->m_proxy->ImpostaCentrata(c, true);
            }
            didascalia = DidascaliaColonna(didascalia);
            form->m_proxy->ImpostaDidascalia(c, didascalia);
            // a column is never narrower than its caption
            larghezza = std::max({larghezza, larghezzaM, header->sectionSizeHint(c)});
            header->resizeSection(c, larghezza);
            larghezzaColonne += larghezza;
            // the column that takes the room left: the one holding the longest texts
            const TField* f = DataSet->FindField(campo);
            // Capacity in characters, the larger of the field's size and the width given. A text
            // field of size 60 shown at 20 counts 60 and beats a field of size 0, which counts
            // about 20. The qMax around the divisor avoids a division by zero.
            const int capienza = qMax(f ? f->Size() : 0, larghezza / qMax(1, larghezzaCarattere));
            // The strict comparison keeps the earlier column on a tie, and state columns never
            // take part.
            if (!IsColonnaFlagStato(campo) && capienza > larghezzaPrincipale) {
                principale = c;
                larghezzaPrincipale = capienza;
            }
            form->EditColonna->addItem(didascalia);
        }
        // the widest text column takes the room left, the others keep what they need:
        // the state marks stay narrow and every caption whole
        header->setSectionResizeMode(QHeaderView::Interactive);
        // With 14 columns or more nothing is stretched: each keeps its width and the grid scrolls
        // sideways.
        if (colonne.size() <= MAX_COLONNE_ADATTATE && principale >= 0)
            header->setSectionResizeMode(principale, QHeaderView::Stretch);

        // the program's name is on every window already (the application's display name)
        QStringList caption;
        // The title joins the caller's text and the table's title, without repeating it when they
        // are equal; with neither it is "Elenco".
        if (!Titolo.isEmpty())
            caption << Titolo;
        if (IdRes != -1) {
            const QString titoloTabella = ReadStringRes(IdRes, QStringLiteral("globale"), QStringLiteral("Titolo"), QString());
            if (!titoloTabella.isEmpty() && !caption.contains(titoloTabella))
                caption << titoloTabella;
        }
        if (caption.isEmpty())
            caption << QStringLiteral("Elenco");
        form->setWindowTitle(caption.join(QStringLiteral(" - ")));

        // grouping: the rows of a group together, the group's column first
        const int colonnaGruppo = CampoGruppo.isEmpty() ? -1 : form->ColonnaCampo(CampoGruppo);
        // Sorting on the group's column sets the arrow too, so FrecciaOrdineRighe is needed only
        // without grouping. A group column that is not among those shown is ignored.
        if (colonnaGruppo >= 0 && colonne.contains(colonnaGruppo)) {
            header->moveSection(header->visualIndex(colonnaGruppo), 0);
            form->TableView->sortByColumn(colonnaGruppo, Qt::AscendingOrder);
        } else {
            form->FrecciaOrdineRighe();
        }

        if (DataSet->Filtered()) {
            // the text search would replace the caller's filter
            form->BarRicerca->hide();
        } else {
            // The search box types in capitals, so the comparison has to ignore case or it would
            // miss data in small letters. This changes the caller's options even if no search is
            // made, hence the mark that makes RipristinaFiltro restore them.
            DataSet->SetFilterOptions(DataSet->FilterOptions() | foCaseInsensitive);
            form->m_filtroCambiato = true;
        }
        form->EditTesto->clear();
        if (form->EditColonna->count() > 0)
            form->EditColonna->setCurrentIndex(0);

        // The order matters: the first row is the default, LocateValue moves from it if there is a
        // key to find, and only then does the grid take over the data set's row.
        DataSet->First();
        form->LocateValue(CampoChiave, ValoreChiave);
        form->SeguiDataSet();
        form->AggiornaTotale();
        // room for every column and a page of rows; the screen bounds it when placed
        const int righe = qBound(8, form->m_modello->rowCount(), 20);
        const int altezzaRiga = form->TableView->verticalHeader()->defaultSectionSize();
        const QSize tabella(larghezzaColonne + form->TableView->verticalHeader()->sizeHint().width() + 40,
                            righe * altezzaRiga + header->sizeHint().height() + 10);
        // Adds to the dialog's natural size only what the table needs beyond its own size hint,
        // each direction by itself. If the hint is 256 x 192 and the need 600 x 150, the dialog
        // grows by 344 x 0; expandedTo keeps a surplus from shrinking it.
        form->resize(form->sizeHint() + (tabella - form->TableView->sizeHint()).expandedTo(QSize(0, 0)));
        PosizionaForm(form, false, false);
        return form;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("CreateDBGridForm"), {QStringLiteral("IdRes: ") + IntToStr(IdRes),
                                                                   QStringLiteral("Titolo: ") + Titolo});
        // The destructor puts back the caller's filter if it was already changed; deleting null,
        // when the constructor itself failed, does nothing.
        delete form;
        return nullptr;
    }
}

// Runs the list on a data set the caller keeps open. True means the user accepted, and the data
// set then stands on the chosen row; false covers cancelling, an empty or closed data set and a
// logged error.
bool ViewDBGridForm(TDataSet* DataSet, const QStringList& NomiCampi, const QString& SottoTitolo,
                    const QString& Intestazione, bool Esporta, const QString& CampoGruppo,
                    const QString& MessaggioVuoto, int IdRes, const QString& ValoreChiave, const QString& CampoChiave,
                    const QString& Titolo, const QList<int>& Larghezze, const QStringList& Didascalie)
{
    try {
        std::unique_ptr<TDBGridForm> form(CreateDBGridForm(DataSet, NomiCampi, SottoTitolo, Intestazione, Esporta,
                                                           CampoGruppo, MessaggioVuoto, IdRes, ValoreChiave,
                                                           CampoChiave, Titolo, Larghezze, Didascalie));
        if (!form)
            return false;
        return Ui().exec(*form) == QDialog::Accepted;
    } catch (...) {
        LogEccezione(QStringLiteral("ViewDBGridForm"));
        return false;
    }
}

// Variant for callers with captions but no widths; the empty list gives every ordinary column the
// default width.
bool ViewDBGridForm(TDataSet* DataSet, const QStringList& NomiCampi, const QString& SottoTitolo,
                    const QString& Intestazione, bool Esporta, const QString& CampoGruppo,
                    const QString& MessaggioVuoto, int IdRes, const QString& ValoreChiave, const QString& CampoChiave,
                    const QString& Titolo, const QStringList& Didascalie)
{
    return ViewDBGridForm(DataSet, NomiCampi, SottoTitolo, Intestazione, Esporta, CampoGruppo, MessaggioVuoto, IdRes,
                          ValoreChiave, CampoChiave, Titolo, QList<int>(), Didascalie);
}

namespace {

// The pick list over a select the caller has run; the query is closed here.
bool viewGrigliaQuery(const std::function<TUniQuery*()>& esegui, const QStringList& NomiCampi,
                      const QString& SottoTitolo, const QString& Intestazione, bool Esporta, const QString& CampoGruppo,
                      const QString& MessaggioVuoto, QVariant& Valore, const QString& CampoValore, int IdRes,
                      const QString& ValoreChiave, const QString& CampoChiave, const QString& Titolo,
                      const QList<int>& Larghezze, const QStringList& Didascalie)
{
    // Kept outside the try so that the query is closed after a choice, a cancel or an exception
    // alike.
    TUniQuery* query = nullptr;
    bool risultato = false;
    try {
        // Evaluated before the form is built, because the new dialog bears the same object name.
        // When a list is already open, a second one therefore does not offer to create a subject.
        const bool conAnagUnica = IdRes == 0 && !GetFormByName(QStringLiteral("DBGridForm"));
        // Cleared at the start, so that a cancelled list does not leave the caller's old value
        // looking like a choice.
        Valore = QVariant();
        query = esegui();
        if (!query)
            return false;
        // The form lives inside the try block and is destroyed before the query is closed below,
        // since its destructor still uses the data set.
        std::unique_ptr<TDBGridForm> form(CreateDBGridForm(query, NomiCampi, SottoTitolo, Intestazione, Esporta,
                                                           CampoGruppo, MessaggioVuoto, IdRes, ValoreChiave,
                                                           CampoChiave, Titolo, Larghezze, Didascalie));
        if (form) {
            form->BarAnagUnica->setVisible(conAnagUnica);
            if (Ui().exec(*form) == QDialog::Accepted) {
                // A newly created subject comes before the selected row. Otherwise the value is
                // read from the query, still on the row chosen in the grid. Without CampoValore
                // the result can be true with a null Valore.
                if (conAnagUnica && !form->NuovoCodiceFiscale().isEmpty())
                    Valore = form->NuovoCodiceFiscale();
                if ((Valore.isNull() || Valore.toString().isEmpty()) && !CampoValore.isEmpty())
                    Valore = GetValoreCampo(query, CampoValore, QVariant(), true, varVariant);
                risultato = true;
            }
        }
    } catch (...) {
        LogEccezione(QStringLiteral("ViewDBGridFormBySQL"));
        risultato = false;
    }
    if (query)
        ChiudiDataSet(query);
    return risultato;
}

} // namespace

// The select is passed as a function and run inside viewGrigliaQuery, so an error in the SQL is
// logged there like any other and gives false. Valore comes back null unless the user accepts.
bool ViewDBGridFormBySQL(const QString& SQL, const QStringList& NomiCampi, const QString& SottoTitolo,
                         const QString& Intestazione, bool Esporta, const QString& CampoGruppo,
                         const QString& MessaggioVuoto, QVariant& Valore, const QString& CampoValore, int IdRes,
                         const QString& ValoreChiave, const QString& CampoChiave, const QString& Titolo,
                         const QList<int>& Larghezze, const QStringList& Didascalie)
{
    return viewGrigliaQuery([&] { return EseguiQuery(SQL); }, NomiCampi, SottoTitolo, Intestazione, Esporta,
                            CampoGruppo, MessaggioVuoto, Valore, CampoValore, IdRes, ValoreChiave, CampoChiave, Titolo,
                            Larghezze, Didascalie);
}

// Same list with captions and no widths.
bool ViewDBGridFormBySQL(const QString& SQL, const QStringList& NomiCampi, const QString& SottoTitolo,
                         const QString& Intestazione, bool Esporta, const QString& CampoGruppo,
                         const QString& MessaggioVuoto, QVariant& Valore, const QString& CampoValore, int IdRes,
                         const QString& ValoreChiave, const QString& CampoChiave, const QString& Titolo,
                         const QStringList& Didascalie)
{
    return ViewDBGridFormBySQL(SQL, NomiCampi, SottoTitolo, Intestazione, Esporta, CampoGruppo, MessaggioVuoto, Valore,
                               CampoValore, IdRes, ValoreChiave, CampoChiave, Titolo, QList<int>(), Didascalie);
}

// Same as the text version for a TIstruzioneSQL; only the EseguiQuery overload differs.
bool ViewDBGridFormBySQL(const TIstruzioneSQL& SQL, const QStringList& NomiCampi, const QString& SottoTitolo,
                         const QString& Intestazione, bool Esporta, const QString& CampoGruppo,
                         const QString& MessaggioVuoto, QVariant& Valore, const QString& CampoValore, int IdRes,
                         const QString& ValoreChiave, const QString& CampoChiave, const QString& Titolo,
                         const QList<int>& Larghezze, const QStringList& Didascalie)
{
    return viewGrigliaQuery([&] { return EseguiQuery(SQL); }, NomiCampi, SottoTitolo, Intestazione, Esporta,
                            CampoGruppo, MessaggioVuoto, Valore, CampoValore, IdRes, ValoreChiave, CampoChiave, Titolo,
                            Larghezze, Didascalie);
}

// The TIstruzioneSQL list with captions and no widths.
bool ViewDBGridFormBySQL(const TIstruzioneSQL& SQL, const QStringList& NomiCampi, const QString& SottoTitolo,
                         const QString& Intestazione, bool Esporta, const QString& CampoGruppo,
                         const QString& MessaggioVuoto, QVariant& Valore, const QString& CampoValore, int IdRes,
                         const QString& ValoreChiave, const QString& CampoChiave, const QString& Titolo,
                         const QStringList& Didascalie)
{
    return ViewDBGridFormBySQL(SQL, NomiCampi, SottoTitolo, Intestazione, Esporta, CampoGruppo, MessaggioVuoto, Valore,
                               CampoValore, IdRes, ValoreChiave, CampoChiave, Titolo, QList<int>(), Didascalie);
}

// ---------------------------------------------------------------- find next

TFindDBForm::TFindDBForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FindDBForm"));
    setWindowTitle(QStringLiteral("Trova"));

    GroupBoxTesto = new QGroupBox(this);
    GroupBoxTesto->setObjectName(QStringLiteral("GroupBoxTesto"));
    EditFind = new QLineEdit(GroupBoxTesto);
    EditFind->setObjectName(QStringLiteral("EditFind"));
    // Lets Enter in the text box start the search; see eventFilter.
    EditFind->installEventFilter(this);
    auto* lt = new QHBoxLayout(GroupBoxTesto);
    lt->addWidget(new QLabel(QStringLiteral("Testo"), GroupBoxTesto));
    lt->addWidget(EditFind);

    auto* criterio = new QGroupBox(QStringLiteral("Criterio di ricerca"), this);
    criterio->setObjectName(QStringLiteral("cxRadioGroup1"));
    // Radio buttons exclude each other within one parent, so the criterion and the direction need
    // separate boxes to be chosen independently.
    RadioUguale = new QRadioButton(QStringLiteral("&Uguale"), criterio);
    RadioContiene = new QRadioButton(QStringLiteral("&Contiene"), criterio);
    RadioIniziaPer = new QRadioButton(QStringLiteral("&Inizia per"), criterio);
    RadioFiniscePer = new QRadioButton(QStringLiteral("&Finisce per"), criterio);
    RadioContiene->setChecked(true);
    auto* lc = new QVBoxLayout(criterio);
    for (QRadioButton* r : {RadioUguale, RadioContiene, RadioIniziaPer, RadioFiniscePer})
        lc->addWidget(r);

    auto* direzione = new QGroupBox(QStringLiteral("Direzione"), this);
    direzione->setObjectName(QStringLiteral("cxRadioGroup2"));
    RadioSu = new QRadioButton(QStringLiteral("&Su"), direzione);
    RadioGiu = new QRadioButton(QStringLiteral("&Giù"), direzione);
    RadioGiu->setChecked(true);
    auto* ld = new QVBoxLayout(direzione);
    ld->addWidget(RadioSu);
    ld->addWidget(RadioGiu);

    ButtonTrova = bottone(this, QStringLiteral("Trova successivo"), QStringLiteral("ButtonTrova"));
    ButtonAnnulla = bottone(this, QStringLiteral("Annulla"), QStringLiteral("ButtonAnnulla"));

    auto* opzioni = new QHBoxLayout;
    opzioni->addWidget(criterio);
    opzioni->addWidget(direzione);
    auto* bottoni = new QHBoxLayout;
    bottoni->addStretch();
    bottoni->addWidget(ButtonTrova);
    bottoni->addWidget(ButtonAnnulla);
    auto* principale = new QVBoxLayout(this);
    principale->addWidget(GroupBoxTesto);
    principale->addLayout(opzioni);
    principale->addLayout(bottoni);

    connect(ButtonTrova, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("ButtonTrovaClick"), [this] { TrovaSuccessivo(); }); });
    connect(ButtonAnnulla, &QPushButton::clicked, this, &QDialog::reject);
}

// Moves the data set to the next row that matches, downwards or upwards from the current one, and
// returns whether there is one. The dialog stays open, so pressing again goes on from the match.
// Without a match the data set returns to its starting row and a message says the search is over.
bool TFindDBForm::TrovaSuccessivo()
{
    if (!DataSet || !DataSet->Active() || DataSet->IsEmpty())
        return false;
    TField* f = DataSet->FindField(FieldName);
    if (!f)
        return false;
    // Text and field are both compared in capitals, so case does not count. An empty text matches
    // every row, except with "Uguale", where it finds the rows whose field is empty.
    const QString testo = EditFind->text().toUpper();
    const bool giu = RadioGiu->isChecked();
    auto corrisponde = [&](const QString& v) {
        if (RadioUguale->isChecked())
            return v == testo;
        if (RadioIniziaPer->isChecked())
            return v.startsWith(testo);
        if (RadioFiniscePer->isChecked())
            return v.endsWith(testo);
        return v.contains(testo);
    };
    // Every exit below has to reach EnableControls again, which is why the exception path calls it
    // before rethrowing.
    DataSet->DisableControls();
    const TBookmark partenza = DataSet->GetBookmark();
    bool trovato = false;
    try {
        // the first search from the top looks at the first row too, later ones go past the match
        bool esamina = m_primaRicerca && giu && DataSet->RecNo() == 1;
        // Cleared even if nothing is found. With a match on row 1, the first press stops there and
        // the second starts looking from row 2.
        m_primaRicerca = false;
        while (true) {
            if (esamina && corrisponde(f->AsString().toUpper())) {
                trovato = true;
                break;
            }
            esamina = true;
            // Moves first and examines on the next turn. From row 3 of 5 going down, rows 4 and 5
            // are tried and the next move ends the loop. This relies on Eof and Bof turning true
            // only when a move goes past the last or first row; otherwise the end rows would be
            // skipped.
            if (giu) {
                DataSet->Next();
                if (DataSet->Eof())
                    break;
            } else {
                DataSet->Prior();
                if (DataSet->Bof())
                    break;
            }
        }
        if (!trovato)
            DataSet->GotoBookmark(partenza);
    } catch (...) {
        DataSet->EnableControls();
        throw;
    }
    DataSet->EnableControls();
    // Shown after the controls are enabled again, so the grid is up to date behind the message.
    if (!trovato)
        ViewMessaggioTesto(QStringLiteral("Ricerca terminata"), QString(), MSG_KIND_INFORMAZIONE);
    return trovato;
}

// Enter does the same as the button and goes no further, so the dialog does not handle the key as
// well.
bool TFindDBForm::eventFilter(QObject* o, QEvent* e)
{
    if (o == EditFind && e->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(e)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            Guarded(QStringLiteral("ButtonTrovaClick"), [this] { TrovaSuccessivo(); });
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// Runs the find dialog on one field. It starts from the first row, so the search covers the whole
// list wherever the user was. After closing, the data set stays on the last match, or on the first
// row if there was none.
void ExecuteFindDBForm(TDataSet* DataSet, const QString& NomeCampo, const QString& Didascalia)
{
    if (!DataSet || !DataSet->Active())
        return;
    try {
        DataSet->First();
        TFindDBForm form;
        // Both fields must be set before exec: without a data set or a known field TrovaSuccessivo
        // returns false and shows no message.
        form.DataSet = DataSet;
        form.FieldName = NomeCampo;
        form.GroupBoxTesto->setTitle(QStringLiteral("Ricerca testo sul campo: ") + Didascalia);
        Ui().exec(form);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ExecuteFindDBForm"), {QStringLiteral("Campo: ") + NomeCampo});
    }
}

// ---------------------------------------------------------------- export options

TGridExportForm::TGridExportForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("GridExportForm"));
    setWindowTitle(QStringLiteral("Esporta elenco"));
    auto* esporta = new QGroupBox(QStringLiteral("Esporta"), this);
    esporta->setObjectName(QStringLiteral("cxRadioGroup1"));
    RadioTutto = new QRadioButton(QStringLiteral("Tutto"), esporta);
    RadioSelezionato = new QRadioButton(QStringLiteral("Solo quello selezionato"), esporta);
    // This default and the one for expanding match the values ExecuteGridExportForm sets before it
    // shows the dialog.
    RadioTutto->setChecked(true);
    auto* le = new QVBoxLayout(esporta);
    le->addWidget(RadioTutto);
    le->addWidget(RadioSelezionato);
    auto* espandi = new QGroupBox(QStringLiteral("Espandi tutto"), this);
    espandi->setObjectName(QStringLiteral("cxRadioGroup2"));
    RadioEspandiSi = new QRadioButton(QStringLiteral("Si"), espandi);
    RadioEspandiNo = new QRadioButton(QStringLiteral("No"), espandi);
    RadioEspandiSi->setChecked(true);
    auto* lx = new QVBoxLayout(espandi);
    lx->addWidget(RadioEspandiSi);
    lx->addWidget(RadioEspandiNo);
    ButtonOk = bottone(this, QStringLiteral("Continua"), QStringLiteral("ButtonOk"));
    ButtonAnnulla = bottone(this, QStringLiteral("Annulla"), QStringLiteral("ButtonAnnulla"));
    auto* bottoni = new QHBoxLayout;
    bottoni->addStretch();
    bottoni->addWidget(ButtonOk);
    bottoni->addWidget(ButtonAnnulla);
    auto* principale = new QVBoxLayout(this);
    principale->addWidget(esporta);
    principale->addWidget(espandi);
    principale->addLayout(bottoni);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonAnnulla, &QPushButton::clicked, this, &QDialog::reject);
}

// Both results are set to true at once and keep that value on a cancel, so the caller must look at
// the return value to tell a cancel from an accepted default.
bool ExecuteGridExportForm(bool& EspandiTutto, bool& EsportaTutto)
{
    EspandiTutto = true;
    EsportaTutto = true;
    TGridExportForm form;
    if (Ui().exec(form) != QDialog::Accepted)
        return false;
    EsportaTutto = form.RadioTutto->isChecked();
    EspandiTutto = form.RadioEspandiSi->isChecked();
    return true;
}

// ---------------------------------------------------------------- the masks' lists

void InstallaGriglieMaschere()
{
    // Gives the masks their code list without a direct dependency on this unit. The key column
    // serves twice, to find the preselected code and to read the chosen one. For Anagrafica, IdRes
    // 0 makes viewGrigliaQuery offer the creation of a new subject, whose code can then be the
    // result.
    SetViewElencoCodici([](const TIstruzioneSQL& SQL, const QString& ColonnaChiave, const QString& Preselezione,
                           bool Anagrafica, QString& Scelto) {
        QVariant valore;
        // On a cancel or an error Scelto is left as the caller had it.
        if (!ViewDBGridFormBySQL(SQL, {}, QString(), QString(), false, QString(), QString(), valore, ColonnaChiave,
                                 Anagrafica ? 0 : -1, Preselezione, ColonnaChiave, QString()))
            return false;
        Scelto = VariantToStr(valore);
        return true;
    });
    // The same for a data set the mask already has open; it is neither run nor closed here.
    SetViewTabellaDataSet([](TDataSet* DataSet, const QString& ColonnaChiave, const QString& Preselezione,
                             QString& Scelto) {
        if (!ViewDBGridForm(DataSet, {}, QString(), QString(), false, QString(), QString(), -1, Preselezione,
                            ColonnaChiave, QString()))
            return false;
        // The list is gone by now, but the data set still stands on the accepted row, so the code
        // is read from there; an unknown key column gives an empty string.
        const TField* f = DataSet->FindField(ColonnaChiave);
        Scelto = f ? f->AsString() : QString();
        return true;
    });
}
