/*
 * Lets the user tick rows of a dataset in a grid and returns them as a virtual table with an added
 * boolean column, CAMPO_SELEZIONE. ViewSelectForm sets the form's fields and runs it; the first
 * show calls LoadDataSet, which builds VT, adds the flag column, applies the preselection and
 * attaches the model. TSelectModel keeps no rows of its own: it reads and writes VT directly, so
 * code that changes VT behind its back must tell it. The form owns VT until ConsegnaVT hands it to
 * the caller, and the model has to be detached before VT is released.
 */
#include "database/windows/LibSelectForm.h"

#include "database/engine/LibDBApi.h"
#include "database/schema/LibSchemaTabelle.h"
#include "frame/LibForms.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The limit on data columns when ShowAllFields is off; the check box column is not counted.
constexpr int MAX_COLONNE = 10;
constexpr int LARGHEZZA_COLONNA = 120;
constexpr int LARGHEZZA_SELEZIONE = 80;
} // namespace

// The grid's model: the check box of "camposelezione" first, then the chosen fields, over
// the rows VT shows.
class TSelectModel : public QAbstractTableModel {
public:
    // The form is the QObject parent, so Qt deletes the model together with it.
    TSelectModel(TSelectForm* form) : QAbstractTableModel(form), m_form(form) {}

    // Attaches a table, or detaches it when vt is null, which leaves zero rows and columns. campi
    // and caption run in parallel: entry k of one belongs to entry k of the other. The flag column
    // must already exist in vt, because its index is looked up here and kept for data and setData.
    // The reset makes the grid drop all it knew of the previous table.
    void Imposta(TVirtualTable* vt, QVector<int> campi, QStringList caption, QString captionSelezione)
    {
        beginResetModel();
        m_vt = vt;
        m_campi = std::move(campi);
        m_caption = std::move(caption);
        m_captionSelezione = std::move(captionSelezione);
        m_selezione = vt ? vt->FieldByName(QString::fromLatin1(CAMPO_SELEZIONE)).Index() : -1;
        endResetModel();
    }
    // Needed when filtering changes which rows exist; dataChanged only covers changed values in
    // rows that stay.
    void Ricarica()
    {
        beginResetModel();
        endResetModel();
    }
    void RigheCambiate()
    {
        // Only the check boxes have changed, so column 0 is enough. An empty table has no valid
        // last row to name, hence the test.
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // A valid parent would ask for children, which a flat table does not have. A closed table
        // counts as empty.
        return parent.isValid() || !m_vt || !m_vt->Active() ? 0 : m_vt->RecordCount();
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // The extra column is the check box: three chosen fields give four columns.
        return parent.isValid() || !m_vt ? 0 : int(m_campi.size()) + 1;
    }
    QVariant data(const QModelIndex& i, int role) const override
    {
        if (!i.isValid() || !m_vt)
            return {};
        // Column 0 gives a check state and no text. For the others the check box shifts the
        // position by one: grid column 3 shows m_campi[2].
        if (i.column() == 0) {
            if (role == Qt::CheckStateRole)
                return m_vt->ValoreInRiga(i.row(), m_selezione).toBool() ? Qt::Checked : Qt::Unchecked;
            if (role == Qt::TextAlignmentRole)
                return int(Qt::AlignCenter);
            return {};
        }
        if (role != Qt::DisplayRole)
            return {};
        const int campo = m_campi.at(i.column() - 1);
        return TestoValoreCampo(m_vt->ValoreInRiga(i.row(), campo), m_vt->Fields(campo).DataType());
    }
    // Called by the grid when a box is ticked. It writes through VT's cursor, so the clicked row
    // becomes VT's current record.
    bool setData(const QModelIndex& i, const QVariant& valore, int role) override
    {
        if (!i.isValid() || i.column() != 0 || role != Qt::CheckStateRole || !m_vt)
            return false;
        // Model rows count from 0 and records from 1, so row 0 is record 1.
        m_vt->SetRecNo(i.row() + 1);
        m_vt->Edit();
        m_vt->Fields(m_selezione).SetAsBoolean(valore.toInt() == Qt::Checked);
        m_vt->Post();
        // The view repaints the cell on this signal, and the counters in the status bar follow at
        // once.
        emit dataChanged(i, i);
        m_form->AggiornaStatusBar();
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& i) const override
    {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // Without this flag the grid would draw the box but ignore clicks on it.
        if (i.column() == 0)
            f |= Qt::ItemIsUserCheckable;
        return f;
    }
    QVariant headerData(int sezione, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal)
            return QAbstractTableModel::headerData(sezione, o, role);
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        if (role != Qt::DisplayRole)
            return {};
        // value() returns an empty string for a caption that does not exist, where at() would
        // require a valid index.
        return sezione == 0 ? m_captionSelezione : m_caption.value(sezione - 1);
    }

private:
    TSelectForm* m_form;
    // Not owned: the form detaches it through Imposta before the table is released or handed over.
    TVirtualTable* m_vt = nullptr;
    QVector<int> m_campi;
    QStringList m_caption;
    QString m_captionSelezione;
    int m_selezione = -1;
};

TSelectForm::TSelectForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectForm"));
    resize(900, 600);
    auto* layout = new QVBoxLayout(this);
    auto* barre = new QHBoxLayout;
    layout->addLayout(barre);
    // Returns the layout inside the new group box, not the box, since that is what the buttons and
    // search fields are added to.
    auto gruppo = [&](const QString& nome, const QString& caption) {
        auto* g = new QGroupBox(caption, this);
        g->setObjectName(nome);
        barre->addWidget(g);
        return new QHBoxLayout(g);
    };
    auto bottone = [&](QHBoxLayout* l, const QString& nome, const QString& testo, QStyle::StandardPixmap icona) {
        auto* b = new QToolButton(this);
        b->setObjectName(nome);
        b->setText(testo);
        b->setIcon(style()->standardIcon(icona));
        b->setIconSize(QSize(32, 32));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        l->addWidget(b);
        return b;
    };
    QHBoxLayout* elementi = gruppo(QStringLiteral("BarElementi"), QStringLiteral("Elementi"));
    ButtonSelezionaTutti = bottone(elementi, QStringLiteral("ButtonSelezionaTutti"), QStringLiteral("Seleziona tutti"),
                                   QStyle::SP_DialogYesButton);
    ButtonDeselezionaTutti = bottone(elementi, QStringLiteral("ButtonDeselezionaTutti"),
                                     QStringLiteral("Deseleziona tutti"), QStyle::SP_DialogNoButton);
    QHBoxLayout* comando = gruppo(QStringLiteral("BarComando"), QStringLiteral("Comando"));
    ButtonConferma = bottone(comando, QStringLiteral("ButtonConferma"), QStringLiteral("Conferma"),
                             QStyle::SP_DialogApplyButton);
    ButtonAnnulla = bottone(comando, QStringLiteral("ButtonAnnulla"), QStringLiteral("Annulla"),
                            QStyle::SP_DialogCancelButton);
    QHBoxLayout* ricerca = gruppo(QStringLiteral("BarRicerca"), QStringLiteral("Ricerca"));
    ricerca->addWidget(new QLabel(QStringLiteral("Colonna"), this));
    EditColonna = new QComboBox(this);
    EditColonna->setObjectName(QStringLiteral("EditColonna"));
    EditColonna->setMinimumWidth(140);
    ricerca->addWidget(EditColonna);
    ricerca->addWidget(new QLabel(QStringLiteral("Testo"), this));
    EditTesto = new QLineEdit(this);
    EditTesto->setObjectName(QStringLiteral("EditTesto"));
    EditTesto->setMinimumWidth(160);
    ricerca->addWidget(EditTesto);
    barre->addStretch();

    GroupHeader = new QGroupBox(this);
    GroupHeader->setObjectName(QStringLiteral("GroupHeader"));
    auto* header = new QVBoxLayout(GroupHeader);
    LabelHeader = new QLabel(GroupHeader);
    LabelHeader->setObjectName(QStringLiteral("LabelHeader"));
    QFont f = LabelHeader->font();
    f.setBold(true);
    LabelHeader->setFont(f);
    LabelSubHeader = new QLabel(GroupHeader);
    LabelSubHeader->setObjectName(QStringLiteral("LabelSubHeader"));
    header->addWidget(LabelHeader);
    header->addWidget(LabelSubHeader);
    layout->addWidget(GroupHeader);

    Grid = new QTableView(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // This stops cell editors only; ticking still works because Qt sends a check box click
    // straight to setData.
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_modello = new TSelectModel(this);
    Grid->setModel(m_modello);
    SpuntaSuTuttaLaCella(Grid, 0);
    layout->addWidget(Grid, 1);
    // A child of the viewport, so it lies over the empty grid. No layout manages it, which is why
    // it is placed and sized by hand.
    LabelNessunDato = new QLabel(QStringLiteral("Nessun dato da visualizzare"), Grid->viewport());
    LabelNessunDato->setObjectName(QStringLiteral("LabelNessunDato"));
    LabelNessunDato->move(10, 10);
    LabelNessunDato->adjustSize();

    auto* stato = new QHBoxLayout;
    // The reference to the pointer makes the loop store each new label in StatusBar itself.
    for (QLabel*& pannello : StatusBar) {
        pannello = new QLabel(this);
        pannello->setFrameShape(QFrame::StyledPanel);
        stato->addWidget(pannello, 1);
    }
    StatusBar[0]->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar[1]->setObjectName(QStringLiteral("StatusBar2"));
    StatusBar[2]->setObjectName(QStringLiteral("StatusBar3"));
    layout->addLayout(stato);

    // Wraps an action so that its exceptions are logged under the routine's name and do not reach
    // Qt. Both are copied into the returned lambda, which outlives the constructor.
    auto guardato = [](const QString& routine, auto azione) {
        return [routine, azione] {
            try {
                azione();
            } catch (...) {
                LogEccezione(routine);
            }
        };
    };
    connect(ButtonSelezionaTutti, &QToolButton::clicked, this,
            guardato(QStringLiteral("SelDeselTutti"), [this] { SelDeselTutti(true); }));
    connect(ButtonDeselezionaTutti, &QToolButton::clicked, this,
            guardato(QStringLiteral("SelDeselTutti"), [this] { SelDeselTutti(false); }));
    connect(ButtonConferma, &QToolButton::clicked, this, &QDialog::accept);
    connect(ButtonAnnulla, &QToolButton::clicked, this, &QDialog::reject);
    // Typing and changing the column both run the whole search again, so the filter matches the
    // two boxes.
    connect(EditTesto, &QLineEdit::textChanged, this, [this] { ElaboraRicerca(); });
    connect(EditColonna, &QComboBox::currentIndexChanged, this, [this] { ElaboraRicerca(); });
}

// Runs before Qt deletes the child objects, so the model still exists when liberaVT detaches it.
TSelectForm::~TSelectForm()
{
    liberaVT();
}

// Detaches the model first, since the grid would otherwise read a table that is gone. VT is
// deleted here only when UnlockTabellaDataSet returns false, and then set to null so that a second
// call does nothing.
void TSelectForm::liberaVT()
{
    if (VT) {
        m_modello->Imposta(nullptr, {}, {}, {});
        if (!UnlockTabellaDataSet(VT))
            delete VT;
        VT = nullptr;
    }
}

// Passes ownership to the caller. With VT set to null the destructor no longer releases the table,
// and the detached model no longer points to it.
TVirtualTable* TSelectForm::ConsegnaVT()
{
    TVirtualTable* vt = VT;
    m_modello->Imposta(nullptr, {}, {}, {});
    VT = nullptr;
    return vt;
}

void TSelectForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_caricato) {
        // Loading waits for the first show because ViewSelectForm fills DataSet, ColumnText and
        // the other inputs after the constructor; later shows keep the ticks.
        m_caricato = true;
        LoadDataSet();
    }
}

QStringList TSelectForm::CaptionColonne() const
{
    return m_caption;
}

void TSelectForm::LoadDataSet()
{
    try {
        Ui().processEvents(false);
        Grid->setUpdatesEnabled(false);
        // Releases a table from an earlier load, so the method can run again.
        liberaVT();
        VT = CreaTabellaVirtuale(DataSet, false);
        if (!VT)
            GeneraEccezione(QStringLiteral("Impossibile creare la tabella di selezione"));
        // Counted before the flag column is added, so that column is not taken for a data column.
        const int numeroCampi = VT->FieldCount();
        // With 25 fields, 10 are shown, or all 25 when ShowAllFields is set; with 7 fields, 7 are
        // shown either way.
        const int colonne = !ShowAllFields && numeroCampi > MAX_COLONNE ? MAX_COLONNE : numeroCampi;
        QVector<int> campi;
        m_campi.clear();
        m_caption.clear();
        for (int i = 0; i < colonne; ++i) {
            TField& campo = VT->Fields(i);
            // ColumnText may be shorter than the columns: two texts for five fields rename the
            // first two, and the others keep their own label.
            if (i < ColumnText.size())
                campo.SetDisplayLabel(ColumnText.at(i));
            campo.SetDisplayLabel(campo.DisplayLabel().replace(QLatin1Char('_'), QLatin1Char(' ')));
            // campi, m_campi and m_caption grow together, giving index, field name and caption for
            // the same column. ElaboraRicerca relies on this to get from a caption back to its
            // field.
            campi << i;
            m_campi << campo.FieldName();
            m_caption << campo.DisplayLabel();
        }
        // The flag column, unticked on every row.
        VT->Close();
        VT->AddField(QString::fromLatin1(CAMPO_SELEZIONE), ftBoolean);
        VT->Open();
        // Looked up only now, because the field comes into being with the closing and reopening
        // above.
        TField& selezione = VT->FieldByName(QString::fromLatin1(CAMPO_SELEZIONE));
        selezione.SetReadOnly(false);
        VT->DisableControls();
        // Writes false into every row, so that no flag is left unset.
        for (VT->First(); !VT->Eof(); VT->Next()) {
            VT->Edit();
            selezione.SetAsBoolean(false);
            VT->Post();
        }
        VT->EnableControls();
        // Applied before the model is attached, so the grid shows the preset ticks from its first
        // paint.
        ElaboraPreselezione();

        m_modello->Imposta(VT, campi, m_caption,
                           SelectionCaption.isEmpty() ? QStringLiteral("Selezione") : SelectionCaption);
        // Widths can only be given after Imposta: until then the model has no columns.
        Grid->setColumnWidth(0, LARGHEZZA_SELEZIONE);
        for (int c = 1; c <= int(campi.size()); ++c)
            Grid->setColumnWidth(c, LARGHEZZA_COLONNA);
        // Stretch lets Qt share out the grid's width and overrides the fixed widths above, which
        // therefore matter only when all fields are shown.
        if (!ShowAllFields)
            Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        if (VT->RecordCount() > 0) {
            VT->First();
            Grid->setCurrentIndex(m_modello->index(0, 0));
        }
        // Comes after the first row is made current, so that row remains the choice when nothing
        // is found.
        LocateValue(LocateKeyField, LocateKeyValue);

        // Filling the boxes would otherwise start ElaboraRicerca, whose first step clears the
        // ticks that the preselection has just set.
        EditColonna->blockSignals(true);
        EditTesto->blockSignals(true);
        EditColonna->clear();
        EditColonna->addItems(m_caption);
        EditColonna->setCurrentIndex(m_caption.isEmpty() ? -1 : 0);
        EditTesto->clear();
        EditColonna->blockSignals(false);
        EditTesto->blockSignals(false);
        Grid->setUpdatesEnabled(true);
        AggiornaStatusBar();
    } catch (...) {
        // Painting has to come back after a failure too, or the grid would stay frozen.
        Grid->setUpdatesEnabled(true);
        LogEccezione(QStringLiteral("LoadDataSet"));
    }
}

// Flags are matched by position, the first to the first record and so on. Three flags for five
// records set the first three and leave the others unticked; surplus flags are ignored. An error
// is logged here, and loading goes on without the full preselection.
void TSelectForm::ElaboraPreselezione()
{
    try {
        if (!VT || Preselected.isEmpty())
            return;
        const int n = std::min(int(Preselected.size()), VT->RecordCount());
        TField& selezione = VT->FieldByName(QString::fromLatin1(CAMPO_SELEZIONE));
        VT->First();
        for (int i = 0; i < n && !VT->Eof(); ++i, VT->Next()) {
            VT->Edit();
            selezione.SetAsBoolean(Preselected.at(i));
            VT->Post();
        }
        VT->First();
    } catch (...) {
        LogEccezione(QStringLiteral("ElaboraPreselezione"));
    }
}

// Counts by reading rows by number, so VT's current record does not move. Twelve rows with five
// ticked give 12, 5 and 7. Without an open table the counts are zero and the "Nessun dato" label
// appears.
void TSelectForm::AggiornaStatusBar()
{
    try {
        int totale = 0;
        int selezionati = 0;
        if (VT && VT->Active()) {
            const int campo = VT->FieldByName(QString::fromLatin1(CAMPO_SELEZIONE)).Index();
            totale = VT->RecordCount();
            for (int r = 0; r < totale; ++r)
                if (VT->ValoreInRiga(r, campo).toBool())
                    ++selezionati;
        }
        StatusBar[0]->setText(QStringLiteral("Totale: ") + IntToStr(totale));
        StatusBar[1]->setText(QStringLiteral("Selezionati: ") + IntToStr(selezionati));
        StatusBar[2]->setText(QStringLiteral("Non selezionati: ") + IntToStr(totale - selezionati));
        LabelNessunDato->setVisible(totale == 0);
    } catch (...) {
        LogEccezione(QStringLiteral("AggiornaStatusBar"));
    }
}

// Sets the flag on the rows that VT currently shows and returns to the record that was current.
// The rows are walked with VT's own cursor, hence the bookmark.
void TSelectForm::SelDeselTutti(bool Valore)
{
    try {
        if (!VT || !VT->Active())
            return;
        // 0 stands for no bookmark, as in an empty table, and the return below is then skipped.
        const TBookmark corrente = VT->RecordCount() > 0 ? VT->GetBookmark() : 0;
        TField& selezione = VT->FieldByName(QString::fromLatin1(CAMPO_SELEZIONE));
        VT->DisableControls();
        for (VT->First(); !VT->Eof(); VT->Next()) {
            // Rows that already have the value are passed over, which saves an Edit and a Post for
            // each.
            if (selezione.AsBoolean() == Valore)
                continue;
            VT->Edit();
            selezione.SetAsBoolean(Valore);
            VT->Post();
        }
        if (corrente && VT->BookmarkValid(corrente))
            VT->GotoBookmark(corrente);
        VT->EnableControls();
        // The flags were written directly into VT, not through setData, so the model has to
        // announce the change itself.
        m_modello->RigheCambiate();
        AggiornaStatusBar();
    } catch (...) {
        // Pairs with DisableControls when the loop is interrupted; otherwise the table would keep
        // its controls switched off.
        if (VT)
            VT->EnableControls();
        LogEccezione(QStringLiteral("SelDeselTutti"));
    }
}

// qobject_cast gives null for a null pointer or another kind of widget, and the result is then an
// empty string.
QString TSelectForm::GetEditText(QWidget* Item) const
{
    if (auto* combo = qobject_cast<QComboBox*>(Item))
        return combo->currentText();
    if (auto* edit = qobject_cast<QLineEdit*>(Item))
        return edit->text();
    return QString();
}

// Filters the rows by the text in the chosen column; an empty text or an unknown column shows all
// of them again.
void TSelectForm::ElaboraRicerca()
{
    try {
        if (!VT || !VT->Active())
            return;
        // Every change of the search clears the choices first.
        SelDeselTutti(false);
        // The ticks were cleared while the old filter was still in force, which covers every row
        // that could have been ticked. Ticked rows are therefore always among those shown;
        // clearing after the new filter would miss the ones it hides.
        const QString testo = GetEditText(EditTesto);
        const QString colonna = GetEditText(EditColonna);
        QString campo;
        // Turns the caption back into a field name. If two columns share a caption, the first one
        // is searched.
        for (int i = 0; i < m_caption.size(); ++i)
            if (m_caption.at(i).compare(colonna, Qt::CaseInsensitive) == 0) {
                campo = m_campi.at(i);
                break;
            }
        if (!testo.isEmpty() && !campo.isEmpty()) {
            // The rows whose value begins with the text, ignoring case; the text is
            // compared as it is, never read as a pattern or an expression.
            VT->OnFilterRecord = [campo, testo](TDataSet& ds) {
                // campo and testo are captured by value, so the filter does not depend on the form
                // and still works in a table handed to the caller. Searching "ro" keeps "Roma" and
                // drops "Euro".
                return ds.FieldByName(campo).AsString().startsWith(testo, Qt::CaseInsensitive);
            };
            VT->SetFilterOptions(foCaseInsensitive);
            // Already filtered, the table has to apply the new condition again; otherwise
            // switching the filter on does it.
            if (VT->Filtered())
                VT->ApplicaFiltro();
            else
                VT->SetFiltered(true);
        } else {
            // The filter is switched off before its function is taken away, so it is never active
            // without one.
            VT->SetFiltered(false);
            VT->OnFilterRecord = nullptr;
        }
        m_modello->Ricarica();
        // The reset has lost the grid's current row, so it is set again from VT's record, less one
        // because records count from 1.
        if (VT->RecordCount() > 0)
            Grid->setCurrentIndex(m_modello->index(VT->RecNo() - 1, 0));
        AggiornaStatusBar();
    } catch (...) {
    }
}

// Moves the grid to the row where KeyField holds KeyValue. With an empty name or value, an unknown
// field or no match, the current row stays.
void TSelectForm::LocateValue(const QString& KeyField, const QString& KeyValue)
{
    const QString campoNome = KeyField.trimmed();
    QString valore = KeyValue.trimmed();
    try {
        if (campoNome.isEmpty() || valore.isEmpty() || !VT)
            return;
        TField* campo = VT->FindField(campoNome);
        if (!campo)
            return;
        // A text field cannot hold more than its size, so a longer value would never match: with
        // size 5, "ABCDEFG" is searched as "ABCDE".
        if (IsTipoTesto(campo->DataType()) && campo->Size() > 0 && valore.size() > campo->Size())
            valore.truncate(campo->Size());
        if (VT->Locate(campo->FieldName(), valore, loCaseInsensitive))
            Grid->setCurrentIndex(m_modello->index(VT->RecNo() - 1, 0));
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("LocateValue"),
                              {QStringLiteral("KeyField: ") + campoNome, QStringLiteral("KeyValue: ") + valore});
    }
}

// Returns the table with its flag column, which then belongs to the caller, or null after a
// cancel, an exception or a failed load.
TVirtualTable* ViewSelectForm(const QString& Caption, const QString& Header, const QString& SelectionCaption,
                              const QStringList& ColumnText, TDataSet* DataSet, const QList<bool>& Preselected,
                              bool ShowAllFields, const QString& SubHeader, const QString& LocateKeyField,
                              const QString& LocateKeyValue)
{
    try {
        TSelectForm form;
        PosizionaForm(&form, true, true);
        // These fields have to be set before exec, because the first show reads them in
        // LoadDataSet.
        form.ShowAllFields = ShowAllFields;
        form.SelectionCaption = SelectionCaption;
        // a window without a caption is named by its heading
        form.setWindowTitle(!Caption.isEmpty()  ? Caption
                            : !Header.isEmpty() ? Header
                                                : PrgConf.AppInfo.Titolo);
        // The heading box is hidden only when both texts are empty, so that it takes no room.
        const bool header = !Header.isEmpty() || !SubHeader.isEmpty();
        form.GroupHeader->setVisible(header);
        form.LabelHeader->setText(Header);
        form.LabelSubHeader->setText(SubHeader);
        form.ColumnText = ColumnText;
        form.DataSet = DataSet;
        form.Preselected = Preselected;
        form.LocateKeyField = LocateKeyField;
        form.LocateKeyValue = LocateKeyValue;
        // LoadDataSet logs its own errors, so the window can open without a table; "Conferma" then
        // has nothing to return.
        if (Ui().exec(form) != QDialog::Accepted || !form.VT)
            return nullptr;
        // The handover must happen here, before form goes out of scope and its destructor releases
        // what it still owns.
        return form.ConsegnaVT();
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ViewSelectForm"), {});
        return nullptr;
    }
}
