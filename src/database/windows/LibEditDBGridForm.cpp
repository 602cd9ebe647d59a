/*
 * Lets the operator browse and edit one table in a dialog that shows its rows in a grid and the
 * current row, field by field, in a side panel. ViewEditDBGridForm opens the table, labels its
 * fields, runs the dialog and unlocks the table at the end. Grid and panel work on the same data
 * set, so a value typed in either lands in the row being edited and is written at the next Post.
 * The operation buttons run through azione, which hands exceptions to AppException and then brings
 * the buttons in line with the data set's state. The table outlives the dialog, so the dialog has
 * to detach itself before the table is unlocked.
 */
#include "database/windows/LibEditDBGridForm.h"

#include "database/engine/DataSetModel.h"
#include "database/engine/LibDBApi.h"
#include "database/definitions/LibResUtils.h"
#include "frame/LibFormati.h"
#include "frame/LibForms.h"
#include "frame/LibMessaggi.h"
#include "platform/UiService.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>

namespace {

constexpr int LARGHEZZA_MINIMA = 786;
constexpr int CARATTERI_COLONNA = 20;
constexpr int COLONNE_ADATTATE = 6; // fewer columns than this fill the grid's width

TExecuteFindDBForm& hookCerca()
{
    // A local static is built at the first call, so the hook can be set even while other static
    // objects are still being initialised.
    static TExecuteFindDBForm hook;
    return hook;
}

// A row refused before it was written: its message was already shown.
class ERigaRifiutata : public std::exception {};

// True for a changed row as well as for one being added; a null data set counts as not being
// edited, so callers need no check of their own.
bool inModifica(const TDataSet* ds)
{
    return ds && (ds->State() == dsEdit || ds->State() == dsInsert);
}

// Every letter typed from "a" to "z" becomes upper case (accented letters stay).
class TMaiuscoleValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Changes the text in place and accepts whatever results, so no key is refused. "perù1"
    // becomes "PERù1": p, e and r lie between a and z, while ù and 1 fall outside that range and
    // stay.
    State validate(QString& input, int&) const override
    {
        for (QChar& c : input)
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                c = c.toUpper();
        return Acceptable;
    }
};

class TMaiuscoleDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // Every field gets a plain line edit whatever its type, and values travel as text both
        // ways. done() finds the open editors by looking for QLineEdit children, so another kind
        // of widget here would be missed there.
        auto* e = new QLineEdit(parent);
        e->setFrame(false);
        e->setValidator(new TMaiuscoleValidator(e));
        return e;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* e = qobject_cast<QLineEdit*>(editor))
            e->setText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* e = qobject_cast<QLineEdit*>(editor))
            model->setData(index, e->text(), Qt::EditRole);
    }
};

} // namespace

// Replaces the hook set before. With an empty hook ButtonCercaClick does nothing.
void SetExecuteFindDBFormHook(TExecuteFindDBForm hook)
{
    hookCerca() = std::move(hook);
}

// The grid: read-only while the data set browses; in edit state the current row takes
// the typed values into the row being edited, written only by "Salva" (or by moving on).
class TEditGridModel : public TDataSetModel {
public:
    using TDataSetModel::TDataSetModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        // The editor's text comes from the row of the index, not from the current row, and the
        // field is found through CampoColonna because a column number need not be the field's
        // index. Other roles are left to the base model.
        if (role == Qt::EditRole) {
            TField* f = CampoColonna(index.column());
            return f ? QVariant(TestoValoreCampo(DataSet()->ValoreInRiga(index.row(), f->Index()), f->DataType()))
                     : QVariant();
        }
        return TDataSetModel::data(index, role);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        TField* campo = CampoColonna(index.column());
        // Only the current row can be typed into, and only in dsEdit. During dsInsert the grid
        // stays read-only and the new row is filled in through the panel, whose flags accept both
        // states.
        if (campo && !campo->ReadOnly() && DataSet()->State() == dsEdit && index.row() == DataSet()->RigaCorrente())
            f |= Qt::ItemIsEditable;
        return f;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        TField* f = CampoColonna(index.column());
        // SetAsString takes no row: it writes into the row the data set is editing. Testing the
        // flags again ensures that the index belongs to that same row.
        if (!f || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
            return false;
        try {
            f->SetAsString(value.toString());
        } catch (...) {
            // A value the field refuses is logged and ends here, so the exception does not travel
            // through the delegate and the view into Qt's event loop. The edit itself stays open.
            LogEccezioneParametri(QStringLiteral("TEditGridModel.setData"), {QStringLiteral("Nome campo: ") + f->FieldName()});
            return false;
        }
        emit dataChanged(index, index);
        return true;
    }
};

// The record panel: one row per field of the current row (or of the row being added).
class TPannelloRecordModel : public QAbstractTableModel, private TDataSetObserver {
public:
    explicit TPannelloRecordModel(QObject* parent) : QAbstractTableModel(parent) {}
    ~TPannelloRecordModel() override { Imposta(nullptr); }

    // Moves the panel to another data set, or to none with nullptr. The old one is left before the
    // new one is joined, so handing over the same data set again does not register the observer
    // twice. The reset around it makes the view read the row count anew.
    void Imposta(TDataSet* ds)
    {
        beginResetModel();
        if (m_ds)
            m_ds->RimuoviOsservatore(this);
        m_ds = ds;
        if (m_ds)
            m_ds->AggiungiOsservatore(this);
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() || !m_ds ? 0 : m_ds->FieldCount();
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!m_ds || !index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        // An empty table has no current row to read, except while its first row is being added:
        // then the values typed so far must show although IsEmpty may still be true.
        if (!m_ds->Active() || (m_ds->IsEmpty() && m_ds->State() != dsInsert))
            return QString();
        try {
            return m_ds->Fields(index.row()).AsString();
        } catch (...) {
            return QString();
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (role != Qt::DisplayRole || !m_ds)
            return {};
        if (o == Qt::Vertical)
            return section < m_ds->FieldCount() ? QVariant(m_ds->Fields(section).DisplayLabel()) : QVariant();
        return QStringLiteral("Valore");
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        if (m_ds && index.isValid() && inModifica(m_ds) && !m_ds->Fields(index.row()).ReadOnly())
            f |= Qt::ItemIsEditable;
        return f;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!m_ds || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
            return false;
        TField& f = m_ds->Fields(index.row());
        try {
            f.SetAsString(value.toString());
        } catch (...) {
            LogEccezioneParametri(QStringLiteral("TPannelloRecordModel.setData"),
                                  {QStringLiteral("Nome campo: ") + f.FieldName()});
            return false;
        }
        emit dataChanged(index, index);
        return true;
    }

private:
    // Any change redraws the whole column, whatever its kind, since a move to another record
    // changes all values at once. With 5 fields, rows 0 to 4 are announced; with none, the data
    // signal is skipped and qMax keeps the header range at 0 to 0 instead of ending at -1.
    void DataSetCambiato(TDataSet&, TCambioDataSet, int) override
    {
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
        emit headerDataChanged(Qt::Vertical, 0, qMax(0, rowCount() - 1));
    }

    TDataSet* m_ds = nullptr;
};


TEditDbGridForm::TEditDbGridForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EditDbGridForm"));
    resize(1000, 650);
    auto* layout = new QVBoxLayout(this);
    auto* barre = new QHBoxLayout;
    layout->addLayout(barre);
    auto gruppo = [&](const QString& nome, const QString& caption) {
        auto* g = new QGroupBox(caption, this);
        g->setObjectName(nome);
        barre->addWidget(g);
        return new QHBoxLayout(g);
    };
    auto bottone = [&](QHBoxLayout* l, const QString& nome, const QString& testo, QStyle::StandardPixmap icona,
                       bool grande = false) {
        auto* b = new QToolButton(this);
        b->setObjectName(nome);
        b->setText(testo);
        b->setIcon(style()->standardIcon(icona));
        b->setIconSize(grande ? QSize(32, 32) : QSize(16, 16));
        b->setToolButtonStyle(grande ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        l->addWidget(b);
        return b;
    };
    QHBoxLayout* nav = gruppo(QStringLiteral("BarNavigazione"), QStringLiteral("Navigazione"));
    ButtonPrimo = bottone(nav, QStringLiteral("ButtonPrimo"), QStringLiteral("Primo"), QStyle::SP_MediaSkipBackward);
    ButtonPrecedente = bottone(nav, QStringLiteral("ButtonPrecedente"), QStringLiteral("Precedente"),
                               QStyle::SP_MediaSeekBackward);
    ButtonSuccessivo = bottone(nav, QStringLiteral("ButtonSuccessivo"), QStringLiteral("Successivo"),
                               QStyle::SP_MediaSeekForward);
    ButtonUltimo = bottone(nav, QStringLiteral("ButtonUltimo"), QStringLiteral("Ultimo"), QStyle::SP_MediaSkipForward);
    QHBoxLayout* op = gruppo(QStringLiteral("BarOperazioni"), QStringLiteral("Operazioni"));
    ButtonAggiungi = bottone(op, QStringLiteral("ButtonAggiungi"), QStringLiteral("Aggiungi"), QStyle::SP_FileIcon);
    ButtonRimuovi = bottone(op, QStringLiteral("ButtonRimuovi"), QStringLiteral("Rimuovi"), QStyle::SP_TrashIcon);
    ButtonModifica = bottone(op, QStringLiteral("ButtonModifica"), QStringLiteral("Modifica"),
                             QStyle::SP_FileDialogDetailedView);
    ButtonSalva = bottone(op, QStringLiteral("ButtonSalva"), QStringLiteral("Salva"), QStyle::SP_DialogSaveButton);
    ButtonAnnulla = bottone(op, QStringLiteral("ButtonAnnulla"), QStringLiteral("Annulla"), QStyle::SP_DialogCancelButton);
    ButtonAggiorna = bottone(op, QStringLiteral("ButtonAggiorna"), QStringLiteral("Aggiorna"), QStyle::SP_BrowserReload);
    QHBoxLayout* ric = gruppo(QStringLiteral("BarRicerca"), QStringLiteral("Ricerca"));
    ButtonCerca = bottone(ric, QStringLiteral("ButtonCerca"), QStringLiteral("Cerca"),
                          QStyle::SP_FileDialogContentsView, true);
    QHBoxLayout* opz = gruppo(QStringLiteral("BarOpzioni"), QStringLiteral("Opzioni"));
    CheckCelleAutodimensionate = new QCheckBox(QStringLiteral("Celle autodimensionate"), this);
    CheckCelleAutodimensionate->setObjectName(QStringLiteral("CheckCelleAutodimensionate"));
    opz->addWidget(CheckCelleAutodimensionate);
    QHBoxLayout* cmd = gruppo(QStringLiteral("BarComando"), QStringLiteral("Comando"));
    ButtonOK = bottone(cmd, QStringLiteral("ButtonOK"), QStringLiteral("OK"), QStyle::SP_DialogOkButton, true);
    ButtonChiudi = bottone(cmd, QStringLiteral("ButtonChiudi"), QStringLiteral("Chiudi"), QStyle::SP_DialogCloseButton,
                           true);
    barre->addStretch();

    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    // The splitter numbers its children in the order they are created, so the panel is widget 0
    // and the grid widget 1. The stretch factors below and the hiding in ImpostaFiltroEditDbGrid
    // rely on this order.
    PannelloRecord = new QTableView(Splitter);
    PannelloRecord->setObjectName(QStringLiteral("PannelloRecord"));
    PannelloRecord->horizontalHeader()->setStretchLastSection(true);
    // The triggers ask for an editor on nearly every action, but one opens only where the model's
    // flags say editable. Whether typing is possible is therefore decided by the data set's state,
    // not by the view.
    PannelloRecord->setEditTriggers(QAbstractItemView::AllEditTriggers);
    PannelloRecord->setItemDelegate(new TMaiuscoleDelegate(PannelloRecord));
    m_modelloPannello = new TPannelloRecordModel(this);
    PannelloRecord->setModel(m_modelloPannello);
    Grid = new QTableView(Splitter);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    Grid->setItemDelegate(new TMaiuscoleDelegate(Grid));
    // Starts without a data set; CollegaTabella supplies it, and until then the grid has nothing
    // to show.
    m_modelloGriglia = new TEditGridModel(nullptr, this);
    Grid->setModel(m_modelloGriglia);
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 3);
    layout->addWidget(Splitter, 1);
    StatusBar = new QLabel(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(StatusBar);

    // Binds a button to a method through azione, so an exception from the data set never leaves
    // the slot and the buttons are brought up to date after each click.
    auto collega = [this](QToolButton* b, const QString& routine, void (TEditDbGridForm::*f)()) {
        connect(b, &QToolButton::clicked, this, [this, routine, f] { azione(routine, [this, f] { (this->*f)(); }); });
    };
    collega(ButtonPrimo, QStringLiteral("Primo"), &TEditDbGridForm::Primo);
    collega(ButtonPrecedente, QStringLiteral("Precedente"), &TEditDbGridForm::Precedente);
    collega(ButtonSuccessivo, QStringLiteral("Successivo"), &TEditDbGridForm::Successivo);
    collega(ButtonUltimo, QStringLiteral("Ultimo"), &TEditDbGridForm::Ultimo);
    collega(ButtonAggiungi, QStringLiteral("Aggiungi"), &TEditDbGridForm::Aggiungi);
    collega(ButtonRimuovi, QStringLiteral("Rimuovi"), &TEditDbGridForm::Rimuovi);
    collega(ButtonModifica, QStringLiteral("Modifica"), &TEditDbGridForm::Modifica);
    collega(ButtonSalva, QStringLiteral("Salva"), &TEditDbGridForm::Salva);
    collega(ButtonAnnulla, QStringLiteral("Annulla"), &TEditDbGridForm::Annulla);
    collega(ButtonAggiorna, QStringLiteral("Aggiorna"), &TEditDbGridForm::Aggiorna);
    collega(ButtonCerca, QStringLiteral("ButtonCercaClick"), &TEditDbGridForm::ButtonCercaClick);
    // OK and Chiudi both end in done(), which does its own error handling, so neither needs
    // azione.
    connect(ButtonOK, &QToolButton::clicked, this, &QDialog::accept);
    connect(ButtonChiudi, &QToolButton::clicked, this, &QDialog::reject);
    connect(CheckCelleAutodimensionate, &QCheckBox::toggled, this, [this](bool v) {
        azione(QStringLiteral("cxBarEditItem1PropertiesChange"), [this, v] { ImpostaCelleAutodimensionate(v); });
    });
    // Data set to grid: the current cell follows the record and keeps its column, or takes column
    // 0 when there was none. If the data set goes to row 5 while the grid is at row 2, column 3,
    // cell (5, 3) becomes current. The row comparison stops the two connections from answering
    // each other without end.
    connect(m_modelloGriglia, &TDataSetModel::rigaCorrenteCambiata, this, [this](int riga) {
        if (riga >= 0 && Grid->currentIndex().row() != riga)
            Grid->setCurrentIndex(m_modelloGriglia->index(riga, qMax(0, Grid->currentIndex().column())));
    });
    connect(m_modelloGriglia, &QAbstractItemModel::modelReset, this, [this] { AggiornaStatusBar(); });
    connect(m_modelloGriglia, &QAbstractItemModel::dataChanged, this, [this] { AggiornaStatusBar(); });
    // Grid to data set: choosing a row moves the record. The selection model exists only once
    // setModel has run, so this connection must come after it and would be lost if the grid were
    // given another model. Going through azione matters because leaving an edited row can write
    // it, and that can fail.
    connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& corrente) {
                azione(QStringLiteral("GridCurrentRowChanged"), [this, corrente] {
                    if (corrente.isValid())
                        m_modelloGriglia->VaiARiga(corrente.row());
                });
            });
}

// The callbacks hold this, and both models point at the table, which is still in use after the
// dialog has gone. They are cleared here, while the child models still exist, so the table cannot
// call into a destroyed dialog.
TEditDbGridForm::~TEditDbGridForm()
{
    m_modelloPannello->Imposta(nullptr);
    m_modelloGriglia->SetDataSet(nullptr);
    if (Tabella) {
        Tabella->BeforePost = nullptr;
        Tabella->OnFilterRecord = nullptr;
    }
}

// Runs one action and catches whatever it throws. The state is refreshed on failure too, because
// AppException may have cancelled the edit and the buttons must show that.
void TEditDbGridForm::azione(const QString& routine, const std::function<void()>& f)
{
    try {
        f();
    } catch (...) {
        AppException(std::current_exception());
    }
    Q_UNUSED(routine);
    aggiornaStato();
}

// Rethrows the stored exception to sort it by type. A refused row is cancelled without a second
// message, a duplicate key is explained and cancelled, and any other error is only logged, which
// leaves the edit open for another try.
void TEditDbGridForm::AppException(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const ERigaRifiutata&) {
        if (Tabella)
            Tabella->Cancel();
    } catch (const EDatabaseError& errore) {
        // The unique index of the table refused the row: said plainly, the edit dropped.
        if (errore.kind() == TTipoErroreDB::ChiaveDuplicata && Tabella && Tabella->FieldCount() > 0) {
            // The value is read before Cancel, which drops what was typed and would leave another
            // value in the message.
            const QString valore = Tabella->Fields(0).AsString();
            ViewMessaggioTesto(QStringLiteral("L'identificativo [") + valore + QStringLiteral("] esiste già"),
                               QStringLiteral("Errore"), MSG_KIND_ERRORE);
            Tabella->Cancel();
        } else {
            LogEccezioneParametri(QStringLiteral("AppException"),
                                  {QStringLiteral("Tabella: ") + (Tabella ? Tabella->TableName : QString())});
        }
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("AppException"),
                              {QStringLiteral("Tabella: ") + (Tabella ? Tabella->TableName : QString())});
    }
}

// Runs before each Post. A table without a key1 field passes; otherwise a key of blanks only
// counts as empty, so "   " is trimmed to "" and refused. The throw keeps Post from writing the
// row, and AppException then cancels the edit.
void TEditDbGridForm::controllaChiave(TDataSet& ds)
{
    TField* chiave = ds.FindField(QStringLiteral("key1"));
    if (chiave && chiave->AsString().trimmed().isEmpty()) {
        ViewMessaggioTesto(QStringLiteral("Campo [") + chiave->DisplayLabel() + QStringLiteral("] non assegnato"),
                           QString(), MSG_KIND_INFORMAZIONE);
        throw ERigaRifiutata();
    }
}

// Attaches the open table, which must not be null, to both models and installs the key check.
// Controls and repainting are held back meanwhile, so the views are not redrawn for half-finished
// steps.
void TEditDbGridForm::CollegaTabella(TUniTable* tabella)
{
    Tabella = tabella;
    Grid->setUpdatesEnabled(false);
    tabella->DisableControls();
    m_modelloGriglia->SetDataSet(tabella);
    m_modelloPannello->Imposta(tabella);
    tabella->BeforePost = [this](TDataSet& ds) { controllaChiave(ds); };
    QHeaderView* header = Grid->horizontalHeader();
    // Columns start 20 average characters wide: at 7 pixels each that is 140. The loop needs the
    // columns SetDataSet has just provided. With 5 columns or fewer Stretch then overrides these
    // widths; from 6 on they hold and can be dragged.
    const int larghezza = CARATTERI_COLONNA * QFontMetrics(Grid->font()).averageCharWidth();
    for (int c = 0; c < m_modelloGriglia->columnCount(); ++c)
        header->resizeSection(c, larghezza);
    header->setSectionResizeMode(m_modelloGriglia->columnCount() < COLONNE_ADATTATE ? QHeaderView::Stretch
                                                                                     : QHeaderView::Interactive);
    tabella->EnableControls();
    Grid->setUpdatesEnabled(true);
    if (tabella->RecordCount() > 0)
        Grid->setCurrentIndex(m_modelloGriglia->index(tabella->RigaCorrente(), 0));
    aggiornaStato();
}

// Shows only the rows whose field equals the value exactly, case and blanks included: "ROSSI"
// keeps neither "Rossi" nor "ROSSI ". The field name is trimmed, the value is not. An earlier
// filter is removed first, so an unknown field ends with no filter at all.
void TEditDbGridForm::ImpostaFiltroEditDbGrid(const QString& NomeCampo, const QString& Valore)
{
    if (!Tabella)
        return;
    Tabella->SetFiltered(false);
    Tabella->OnFilterRecord = nullptr;
    m_campoFiltro = -1;
    TField* campo = Tabella->FindField(NomeCampo.trimmed());
    // A field with no column of the grid leaves every row shown, and the panel with them.
    if (!campo)
        return;
    // Both members are set before SetFiltered, since the filter callback reads them each time it
    // is called.
    m_campoFiltro = campo->Index();
    m_valoreFiltro = Valore;
    // The value is compared as text, never written into a filter expression.
    Tabella->OnFilterRecord = [this](TDataSet& ds) { return ds.Fields(m_campoFiltro).AsString() == m_valoreFiltro; };
    Tabella->SetFiltered(true);
    Splitter->widget(0)->hide();
    if (Tabella->RecordCount() > 0)
        Grid->setCurrentIndex(m_modelloGriglia->index(0, 0));
}

void TEditDbGridForm::AggiornaStatusBar()
{
    StatusBar->setText(QStringLiteral(" Totale elementi: ") + IntToStr(Tabella ? Tabella->RecordCount() : 0));
}

// Salva and Annulla work only during an edit or insert, Modifica only outside one and with at
// least one row, Rimuovi whenever there are rows. On an empty table being browsed all four are
// off; Aggiungi then turns on the first two.
void TEditDbGridForm::aggiornaStato()
{
    AggiornaStatusBar();
    const bool modifica = inModifica(Tabella);
    ButtonSalva->setEnabled(modifica);
    ButtonAnnulla->setEnabled(modifica);
    ButtonModifica->setEnabled(!modifica && Tabella && Tabella->RecordCount() > 0);
    ButtonRimuovi->setEnabled(Tabella && Tabella->RecordCount() > 0);
    // Views follow the state: read-only while browsing.
    Grid->viewport()->update();
    PannelloRecord->viewport()->update();
    // Makes the panel's view lay itself out again after the state has changed.
    emit m_modelloPannello->layoutChanged();
}

void TEditDbGridForm::Primo()
{
    if (Tabella)
        Tabella->First();
}

void TEditDbGridForm::Precedente()
{
    if (Tabella)
        Tabella->Prior();
}

void TEditDbGridForm::Successivo()
{
    if (Tabella)
        Tabella->Next();
}

void TEditDbGridForm::Ultimo()
{
    if (Tabella)
        Tabella->Last();
}

void TEditDbGridForm::Aggiungi()
{
    if (!Tabella)
        return;
    // Append comes first because the panel's cells are editable only once the data set is in
    // insert state. Moving to the first cell can then open its editor at once, as a change of the
    // current cell is among the panel's edit triggers.
    Tabella->Append();
    PannelloRecord->setCurrentIndex(m_modelloPannello->index(0, 0));
}

void TEditDbGridForm::Rimuovi()
{
    if (!Tabella || Tabella->IsEmpty())
        return;
    // Only MR_YES deletes; any other result of the question leaves the row alone.
    if (ViewQueryMessaggio(QStringLiteral("Eliminare la riga selezionata?"), QStringLiteral("Conferma"),
                           MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, BTN_NO)
        != MR_YES)
        return;
    Tabella->Delete();
}

void TEditDbGridForm::Modifica()
{
    if (Tabella && !Tabella->IsEmpty())
        Tabella->Edit();
}

// Post calls controllaChiave first. A refusal or a database error leaves this method as an
// exception, and azione passes it on to AppException.
void TEditDbGridForm::Salva()
{
    if (Tabella)
        Tabella->Post();
}

void TEditDbGridForm::Annulla()
{
    if (Tabella)
        Tabella->Cancel();
}

void TEditDbGridForm::Aggiorna()
{
    if (!Tabella)
        return;
    Tabella->Refresh();
}

void TEditDbGridForm::ButtonCercaClick()
{
    if (!Tabella || !hookCerca())
        return;
    // The search works on the column of the current cell, or on the first column when no cell is
    // current.
    TField* campo = m_modelloGriglia->CampoColonna(qMax(0, Grid->currentIndex().column()));
    if (campo)
        hookCerca()(Tabella, campo->FieldName(), campo->DisplayLabel());
}

// Rows grow to fit their wrapped text when on; when off, wrapping stops and the operator can drag
// the row heights.
void TEditDbGridForm::ImpostaCelleAutodimensionate(bool attive)
{
    const auto modo = attive ? QHeaderView::ResizeToContents : QHeaderView::Interactive;
    Grid->setWordWrap(attive);
    PannelloRecord->setWordWrap(attive);
    Grid->verticalHeader()->setSectionResizeMode(modo);
    PannelloRecord->verticalHeader()->setSectionResizeMode(modo);
}

void TEditDbGridForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Grid->setFocus();
    // The box is created unticked, so ticking it at the first show fires toggled and applies the
    // automatic row heights. On a later show a box still ticked sends no signal.
    CheckCelleAutodimensionate->setChecked(true);
}

void TEditDbGridForm::done(int r)
{
    // A row still being edited is written first; a refused one keeps the window open.
    if (inModifica(Tabella)) {
        try {
            // A cell editor still open hands its text over first.
            for (QTableView* vista : {Grid, PannelloRecord})
                for (QLineEdit* editor : vista->viewport()->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly))
                    emit vista->itemDelegate()->commitData(editor);
            Tabella->Post();
        } catch (...) {
            AppException(std::current_exception());
            aggiornaStato();
            // Returning without QDialog::done keeps the dialog open. After a refused or duplicate
            // row the edit has been cancelled, so the next attempt to close goes through; after
            // another error the row is still being edited and is posted again.
            return;
        }
    }
    QDialog::done(r);
}

// Returns true only when the dialog ends with OK. False covers a missing table, a failed opening,
// an exception and Chiudi, and does not mean that nothing was written: Salva writes at once, and
// closing posts a row still being edited.
bool ViewEditDBGridForm(const QString& NomeTabella, const QStringList& Captions, int IdRes, const QString& Caption,
                        bool CheckExists, const QString& NomeCampoFiltro, const QString& ValoreFiltro)
{
    TUniTable* tabella = nullptr;
    bool risultato = false;
    try {
        if (!EsisteTabella(NomeTabella, false)) {
            ViewMessaggio({QStringLiteral("Tabella non trovata"), NomeTabella}, QString(), MSG_KIND_INFORMAZIONE);
            return false;
        }
        tabella = ApriTabella(NomeTabella, QStringLiteral("Tabella in fase di modifica"), true, false, true, CheckExists);
        if (!tabella)
            return false;
        for (int i = 0; i < tabella->FieldCount(); ++i) {
            TField& campo = tabella->Fields(i);
            if (IdRes != -1)
                campo.SetDisplayLabel(ReadStringRes(IdRes, campo.FieldName(), QStringLiteral("Descrizione"),
                                                    campo.FieldName()));
            // Captions go by position and win over the resource texts. With two captions and four
            // fields, fields 0 and 1 take the captions, while 2 and 3 keep the resource text, or
            // their present label when IdRes is -1.
            if (i < Captions.size())
                campo.SetDisplayLabel(Captions.at(i));
        }
        {
            // The inner block destroys the dialog before UnlockTabella runs, so its destructor
            // still finds the table. An exception gives the same order, because the block is
            // unwound before the catch is entered.
            TEditDbGridForm form;
            form.setWindowTitle(Caption.isEmpty() ? QStringLiteral("Manutenzione della tabella: ") + NomeTabella : Caption);
            form.CollegaTabella(tabella);
            if (!NomeCampoFiltro.isEmpty() && !ValoreFiltro.isEmpty())
                form.ImpostaFiltroEditDbGrid(NomeCampoFiltro, ValoreFiltro);
            form.AggiornaStatusBar();
            PosizionaForm(&form, false, false);
            // A dialog 700 pixels wide grows to 786 and is centred again. The resize must come
            // before the move, which takes half of the new size from the centre of the screen.
            if (form.width() < LARGHEZZA_MINIMA) {
                form.resize(LARGHEZZA_MINIMA, form.height());
                if (QScreen* schermo = QGuiApplication::primaryScreen())
                    form.move(schermo->availableGeometry().center() - form.rect().center());
            }
            risultato = Ui().exec(form) == QDialog::Accepted;
        }
        UnlockTabella(tabella);
        return risultato;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ViewEditDBGridForm"), {QStringLiteral("Tabella: ") + NomeTabella});
        if (tabella)
            UnlockTabella(tabella);
        return false;
    }
}
