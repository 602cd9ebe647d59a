/*
 * Presents the telematic register as an editable tree, one top-level item per stored row. The
 * first show queues Carica, which fills the tree and keeps the same rows in m_caricate as the
 * reference for a later save. Edits go through a column delegate that picks the editor and checks
 * dates before they reach the cells; Righe turns the cells back into records. Code that acts on
 * the cells after an edit first calls ConcludiModifica, so that an open editor is taken into
 * account. The export to the outside program depends on two hooks read when the window is built.
 */
#include "telematic/LibRegTelForm.h"

#include "frame/LibEsportaXLS.h"
#include "frame/LibFormati.h"
#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "platform/EventGuard.h"
#include "platform/UiService.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

// Both hooks are empty until something is installed in them. The window looks at them once, in its
// constructor, so they have to be set before it is created, and the second must stay set while the
// window is open.
std::function<QString()> GetPathCarnelisHook;
std::function<bool(const QString& NomeFile)> EsportaFileInCarnelisHook;

// The date check in the delegate and the text of its message both take the limit from here, so
// they cannot disagree.
QDate DataMinimaRegistro()
{
    return QDate(2025, 1, 1);
}

namespace {

// Editors by column: a fixed list for the control state, an open list for the outcome,
// dates no earlier than the first day of the year, free text for the protocol; the
// other columns are read-only.
class TDelegatoRegistro : public QStyledItemDelegate {
public:
    // The list is held by pointer, not copied, so it must live as long as editors can be opened.
    // The form passes its own member.
    TDelegatoRegistro(const QStringList* stati, QObject* parent) : QStyledItemDelegate(parent), m_stati(stati) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The column alone decides the editor; the numbers are the logical ones of the Colonna
        // enum, which do not change when the header moves a section.
        switch (index.column()) {
        case TRegTelForm::colStatoControllo: {
            auto* c = new QComboBox(parent);
            c->addItems(*m_stati);
            return c;
        }
        case TRegTelForm::colEsito: {
            auto* c = new QComboBox(parent);
            // Being editable, this box also takes an outcome that is not among the two suggested
            // texts.
            c->setEditable(true);
            c->addItems({QString::fromLatin1(ESITO_FILE_ACCOLTO), QString::fromLatin1(ESITO_FILE_RESPINTO)});
            return c;
        }
        case TRegTelForm::colDataInvio:
        case TRegTelForm::colDataRicevuta:
        case TRegTelForm::colProtocollo: return QStyledItemDelegate::createEditor(parent, option, index);
        // Without an editor the view starts no edit. This is what keeps the remaining columns
        // read-only, since the editable flag set in Carica belongs to the whole row.
        default: return nullptr;
        }
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // Combo boxes are filled by their text, so the entry equal to the cell is the one
        // selected; line edits are left to the base class.
        if (auto* c = qobject_cast<QComboBox*>(editor)) {
            c->setCurrentText(index.data().toString());
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        Guarded(QStringLiteral("RegistroTelematico"), [&] {
            if (auto* c = qobject_cast<QComboBox*>(editor)) {
                model->setData(index, c->currentText());
                return;
            }
            auto* e = qobject_cast<QLineEdit*>(editor);
            if (!e)
                return;
            QString testo = e->text().trimmed();
            if (index.column() == TRegTelForm::colDataInvio || index.column() == TRegTelForm::colDataRicevuta) {
                // An empty date skips the checks and is written as it is, which lets the operator
                // clear a date entered before.
                if (!testo.isEmpty()) {
                    QDate data;
                    if (!TryStrToDate(testo, data)) {
                        ViewMessaggioTesto(QStringLiteral("Data non valida: ") + testo, QString(), MSG_KIND_ATTENZIONE);
                        // Leaving before setData keeps the cell's earlier value.
                        return;
                    }
                    // The limit itself is accepted: 1 January 2025 passes, 31 December 2024 is
                    // refused.
                    if (data < DataMinimaRegistro()) {
                        ViewMessaggioTesto(QStringLiteral("La data deve essere uguale o successiva al ")
                                               + DateToStr(DataMinimaRegistro()),
                                           QString(), MSG_KIND_ATTENZIONE);
                        return;
                    }
                    // The cell receives the date rewritten by DateToStr, so accepted dates share
                    // one format however they were typed.
                    testo = DateToStr(data);
                }
            }
            model->setData(index, testo);
        });
    }

private:
    const QStringList* m_stati;
};

} // namespace

TRegTelForm::TRegTelForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RegTelForm"));
    setWindowTitle(QStringLiteral("Registro telematico"));
    m_statiControllo = {QString::fromLatin1(STATO_CONTROLLATO), QString::fromLatin1(STATO_PRESENZA_ERRORI),
                        QString::fromLatin1(STATO_DA_CONTROLLARE)};
    // The order of the tests matters: calling an empty std::function throws, so the hook is
    // checked before it is called. Both hooks and a non-empty folder are needed for the export to
    // be offered.
    m_carnelis = GetPathCarnelisHook && !GetPathCarnelisHook().isEmpty() && EsportaFileInCarnelisHook;
    if (m_carnelis)
        m_statiControllo << QString::fromLatin1(STATO_ESPORTATO_CARNELIS);

    auto* layout = new QVBoxLayout(this);
    auto* barre = new QHBoxLayout;
    BarSelezione = new QGroupBox(QStringLiteral("Selezione"), this);
    auto* lSel = new QHBoxLayout(BarSelezione);
    ButtonSelTutti = new QPushButton(QStringLiteral("Seleziona tutti"), BarSelezione);
    ButtonDeselTutti = new QPushButton(QStringLiteral("Deseleziona tutti"), BarSelezione);
    lSel->addWidget(ButtonSelTutti);
    lSel->addWidget(ButtonDeselTutti);
    auto* barAzioni = new QGroupBox(QStringLiteral("Azioni"), this);
    auto* lAz = new QHBoxLayout(barAzioni);
    ButtonSalva = new QPushButton(QStringLiteral("Salva modifiche"), barAzioni);
    ButtonEsporta = new QPushButton(QStringLiteral("Esporta  tutto"), barAzioni);
    ButtonEsportaCarnelis = new QPushButton(QStringLiteral("Esporta in Carnelis"), barAzioni);
    lAz->addWidget(ButtonSalva);
    lAz->addWidget(ButtonEsporta);
    lAz->addWidget(ButtonEsportaCarnelis);
    barre->addWidget(BarSelezione);
    barre->addWidget(barAzioni);
    barre->addStretch();
    layout->addLayout(barre);

    TreeListReg = new QTreeWidget(this);
    TreeListReg->setObjectName(QStringLiteral("TreeListReg"));
    TreeListReg->setRootIsDecorated(false);
    TreeListReg->setColumnCount(NUM_COLONNE);
    SpuntaSuTuttaLaCella(TreeListReg, colSelezione);
    TreeListReg->setHeaderLabels({QStringLiteral("Selezione"), QStringLiteral("Nome file telematico"),
                                  QStringLiteral("Intermediario"), QStringLiteral("Data creazione"),
                                  QStringLiteral("Stato controllo"), QStringLiteral("Data invio"),
                                  QStringLiteral("Data produzione ricevuta"), QStringLiteral("Key1"),
                                  QStringLiteral("Key2"), QStringLiteral("Protocollo invio"),
                                  QStringLiteral("Esito dell'invio")});
    // The keys are hidden but stay in the row, because Righe reads them back from these cells when
    // the register is saved.
    TreeListReg->setColumnHidden(colKey1, true);
    TreeListReg->setColumnHidden(colKey2, true);
    // the protocol is shown last, after the outcome
    TreeListReg->header()->moveSection(TreeListReg->header()->visualIndex(colProtocollo), NUM_COLONNE - 1);
    IntestazioniIntere(TreeListReg->header());
    // The delegate reads the list through the pointer each time an editor opens, and the tree owns
    // the delegate as its parent.
    TreeListReg->setItemDelegate(new TDelegatoRegistro(&m_statiControllo, TreeListReg));
    TreeListReg->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                                 | QAbstractItemView::EditKeyPressed);
    layout->addWidget(TreeListReg, 1);

    auto* stato = new QStatusBar(this);
    TestoStato = new QLabel(QStringLiteral("Totale:"), stato);
    TestoStato->setMinimumWidth(400);
    cxProgressBar1 = new QProgressBar(stato);
    cxProgressBar1->setRange(0, 100);
    stato->addWidget(TestoStato);
    stato->addWidget(cxProgressBar1, 1);
    cxProgressBar1->hide();
    layout->addWidget(stato);

    // The ticks serve only the export to the outside program, so without it the tick column and
    // the selection buttons disappear together with the export button. With it the button starts
    // disabled, as no row is ticked yet.
    if (m_carnelis) {
        ButtonEsportaCarnelis->setEnabled(false);
    } else {
        ButtonEsportaCarnelis->setEnabled(false);
        ButtonEsportaCarnelis->hide();
        TreeListReg->setColumnHidden(colSelezione, true);
        BarSelezione->hide();
    }

    connect(ButtonSelTutti, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("RegistroTelematico"), [this] { SelezionaTutti(true); }); });
    connect(ButtonDeselTutti, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("RegistroTelematico"), [this] { SelezionaTutti(false); }); });
    connect(ButtonSalva, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("RegistroTelematico"), [this] { Salva(); }); });
    connect(ButtonEsporta, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("RegistroTelematico"), [this] { EsportaTutto(); }); });
    connect(ButtonEsportaCarnelis, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("RegistroTelematico"), [this] { EsportaInCarnelis(); }); });
    // The signal comes for a change in any cell, and only a tick can alter the state of the export
    // button.
    connect(TreeListReg, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int colonna) {
        if (colonna == colSelezione)
            AggiornaBottoneCarnelis();
    });
    resize(1000, 500);
}

TRegTelForm::~TRegTelForm() = default;

void TRegTelForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window can be shown more than once; the flag limits the automatic load to the first time,
    // so a later show does not replace the rows in the list.
    if (m_avviata)
        return;
    m_avviata = true;
    // The zero timer lets the show event finish and runs the load from the event loop. With the
    // form as context, the call is dropped if the form is destroyed first.
    QTimer::singleShot(0, this, [this] { Guarded(QStringLiteral("LoadRegistroTelematico"), [this] { Carica(); }); });
}

void TRegTelForm::Carica()
{
    ImpostaCursore();
    // Each setText and setCheckState below would emit itemChanged, and each tick change would scan
    // the rows again. The block lasts until the method returns.
    const QSignalBlocker blocco(TreeListReg);
    TreeListReg->clear();
    m_caricate.clear();
    cxProgressBar1->setValue(0);
    cxProgressBar1->show();
    TestoStato->setText(QStringLiteral("Tabella: ") + NomeTabellaRegistroTelematici());
    const auto righe = CaricaRegistroTelematici([this](int fatti, int totale, const QString& nome) {
        TestoStato->setText(QStringLiteral("Nome file telematico: ") + nome);
        // The callback delivers done and then total, while CalcolaPercentuale takes the total
        // first.
        cxProgressBar1->setValue(CalcolaPercentuale(totale, fatti));
    });
    // When the register cannot be read, the tree and m_caricate both stay empty and the total
    // shown is 0.
    if (righe) {
        // This copy is what Salva passes along with the edited rows, so it must hold the values as
        // loaded and not follow the edits.
        m_caricate = *righe;
        for (const TRigaRegistro& r : *righe) {
            auto* item = new QTreeWidgetItem(TreeListReg);
            item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
            item->setCheckState(colSelezione, Qt::Unchecked);
            item->setText(colNomeFile, r.NomeFile);
            item->setText(colIntermediario, r.Intermediario);
            item->setText(colDataCreazione, r.DataCreazione);
            item->setText(colStatoControllo, r.StatoControllo);
            item->setText(colDataInvio, r.DataInvio);
            item->setText(colDataRicevuta, r.DataRicevuta);
            item->setText(colKey1, r.Key1);
            item->setText(colKey2, IntToStr(r.Key2));
            item->setText(colProtocollo, r.Protocollo);
            item->setText(colEsito, r.Esito);
        }
    }
    TestoStato->setText(QStringLiteral("Totale: ") + IntToStr(TreeListReg->topLevelItemCount()));
    cxProgressBar1->hide();
    RipristinaCursore();
    // Signals are still blocked here, so the button has to be refreshed by hand; with the new rows
    // unticked it goes off.
    AggiornaBottoneCarnelis();
}

// The reverse of Carica: both must use the same columns for the same fields. A field added to one
// and not to the other would be lost on saving. The tick is not part of the record.
QVector<TRigaRegistro> TRegTelForm::Righe() const
{
    QVector<TRigaRegistro> righe;
    for (int i = 0; i < TreeListReg->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = TreeListReg->topLevelItem(i);
        TRigaRegistro r;
        r.NomeFile = item->text(colNomeFile);
        r.Intermediario = item->text(colIntermediario);
        r.DataCreazione = item->text(colDataCreazione);
        r.StatoControllo = item->text(colStatoControllo);
        r.DataInvio = item->text(colDataInvio);
        r.DataRicevuta = item->text(colDataRicevuta);
        r.Key1 = item->text(colKey1);
        // The key was written as text by Carica; text that does not read as an integer gives 0.
        r.Key2 = StrToIntDef(item->text(colKey2), 0);
        r.Protocollo = item->text(colProtocollo);
        r.Esito = item->text(colEsito);
        righe.append(r);
    }
    return righe;
}

// Text typed in an open editor is not yet in the cell, so a caller that reads the cells straight
// away would miss it. The posted text still passes the delegate's checks: a refused date leaves
// the earlier value to be read.
void TRegTelForm::ConcludiModifica()
{
    // moving the current cell posts an edit in progress
    const QModelIndex corrente = TreeListReg->currentIndex();
    TreeListReg->setFocus();
    TreeListReg->setCurrentIndex(QModelIndex());
    // The cursor goes back to the cell where the operator was.
    TreeListReg->setCurrentIndex(corrente);
}

// The scan stops at the first ticked row, since one is enough to enable the button.
void TRegTelForm::AggiornaBottoneCarnelis()
{
    bool qualcuno = false;
    for (int i = 0; i < TreeListReg->topLevelItemCount() && !qualcuno; ++i)
        qualcuno = TreeListReg->topLevelItem(i)->checkState(colSelezione) == Qt::Checked;
    ButtonEsportaCarnelis->setEnabled(m_carnelis && qualcuno);
}

void TRegTelForm::SelezionaTutti(bool seleziona)
{
    ConcludiModifica();
    {
        // With signals on, every changed tick would start a scan of the list; blocked, one refresh
        // at the end does the work.
        const QSignalBlocker blocco(TreeListReg);
        for (int i = 0; i < TreeListReg->topLevelItemCount(); ++i)
            TreeListReg->topLevelItem(i)->setCheckState(colSelezione, seleziona ? Qt::Checked : Qt::Unchecked);
    }
    TreeListReg->viewport()->update();
    AggiornaBottoneCarnelis();
}

void TRegTelForm::Salva()
{
    ConcludiModifica();
    if (TreeListReg->topLevelItemCount() == 0) {
        ViewMessaggioTesto(QStringLiteral("Nessun dato da salvare"), QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    ImpostaCursore();
    cxProgressBar1->setValue(0);
    cxProgressBar1->show();
    // Taken once, after the pending edit is closed, so that the rows sent to the store are the
    // same ones remembered below.
    const QVector<TRigaRegistro> righe = Righe();
    const int salvate = SalvaRegistroTelematici(righe, m_caricate, [this](int fatti, int totale, const QString& nome) {
        TestoStato->setText(QStringLiteral("Nome file telematico: ") + nome);
        cxProgressBar1->setValue(CalcolaPercentuale(totale, fatti));
    });
    // The bar and the cursor are restored before the result is tested, so a failed save does not
    // leave them in the working state.
    cxProgressBar1->hide();
    RipristinaCursore();
    TestoStato->setText(QStringLiteral("Totale: ") + IntToStr(TreeListReg->topLevelItemCount()));
    // A negative count means failure: m_caricate keeps the old values, so the next attempt still
    // sees the edits as differences. Zero goes on to the completion message.
    if (salvate < 0)
        return;
    // what is saved now is what a next save compares against
    m_caricate = righe;
    ViewMessaggioTesto(QStringLiteral("Operazione completata"), QString(), MSG_KIND_INFORMAZIONE);
}

void TRegTelForm::EsportaTutto()
{
    if (TreeListReg->topLevelItemCount() == 0) {
        ViewMessaggioTesto(QStringLiteral("Nessun dato da esportare"), QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    EsprtaInXLS(TreeListReg, QString(), true);
}

void TRegTelForm::EsportaInCarnelis()
{
    if (!m_carnelis)
        return;
    ConcludiModifica();
    for (int i = 0; i < TreeListReg->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = TreeListReg->topLevelItem(i);
        if (item->checkState(colSelezione) != Qt::Checked)
            continue;
        // Folder and name are joined with no separator between them, so the configured folder must
        // end with one.
        const QString nome = PrgConf.Dirs.Telematici + item->text(colNomeFile);
        // A file that is not on disk is reported by name, and the loop goes on with the next
        // ticked row.
        if (QFileInfo(nome).isFile())
            EsportaFileInCarnelisHook(nome);
        else
            ViewMessaggio({QStringLiteral("Errore file non trovato"), QStringLiteral("Nome file: ") + nome}, QString(),
                          MSG_KIND_INFORMAZIONE);
    }
    if (TreeListReg->topLevelItemCount() > 0) {
        ViewMessaggioTesto(QStringLiteral("Operazione completata"), QString(), MSG_KIND_INFORMAZIONE);
        // Reading the register again shows the states as the store has them after the hand-over
        // and clears the ticks.
        Carica();
    }
}

bool RegistroTelematico()
{
    bool mostrata = false;
    try {
        TRegTelForm form;
        PosizionaForm(&form, true, true);
        // Set after the window is built and placed but before it runs: an exception during
        // construction gives false, one that comes out of the modal loop still gives true.
        mostrata = true;
        Ui().exec(form);
    } catch (...) {
        LogEccezione(QStringLiteral("RegistroTelematico"));
    }
    return mostrata;
}
