/*
 * Lists the lands or buildings that other elements continue, shows the continuations of the
 * focused one, and hands back the key2 of the chosen row. The opening function fills the form's
 * public fields and runs the window; the first show event then defers LoadTreeListMaster, which
 * reads those fields. Moving to a row in the upper grid moves QMaster as well, and
 * AggiornaTreeListDetail queries the continuations from QMaster's current record. CurrTableView
 * remembers the grid last used, from which the confirm button takes its row. A query must be
 * detached from its model before it is closed.
 */
#include "transfer/immobili/LibDBGridVariazImmobiliForm.h"

#include "database/definitions/LibResUtils.h"
#include "database/engine/DataSetModel.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/NomeSQL.h"
#include "frame/LibEsportaXLS.h"
#include "frame/LibFormati.h"
#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "platform/EventGuard.h"
#include "platform/UiService.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Up to 13 columns share the grid's width; with 14 the header turns to columns the operator can
// resize.
constexpr int MAX_COLONNE_ADATTATE = 13;
constexpr int LARGHEZZA_COLONNA = 20; // characters

// The column list of the definition, each name checked before it enters a statement.
QStringList campiLista(const QString& lista)
{
    QStringList r;
    for (const QString& c : lista.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString nome = c.trimmed();
        // SkipEmptyParts drops an empty piece but keeps one made of blanks: "key1, ,key2" gives
        // two names.
        if (nome.isEmpty())
            continue;
        // Column names cannot be bound as parameters; they are joined into the text of the
        // statement, so the check has to come first.
        VerificaNomeSQL(nome, QStringLiteral("elenco colonne della definizione"));
        r << nome;
    }
    return r;
}

// Only the whole texts key1 and key2 are replaced, in upper or lower case. The rest is put in
// sentence case: "RENDITA TOTALE" becomes "Rendita totale", and an empty text stays empty.
QString didascalia(const QString& testo)
{
    QString t = testo;
    if (t.compare(QLatin1String("key1"), Qt::CaseInsensitive) == 0)
        t = QStringLiteral("Codice");
    else if (t.compare(QLatin1String("key2"), Qt::CaseInsensitive) == 0)
        t = QStringLiteral("Elemento");
    return t.left(1).toUpper() + t.mid(1).toLower();
}

QTableView* nuovaGriglia(QWidget* parent)
{
    auto* v = new QTableView(parent);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    v->verticalHeader()->setVisible(true);
    return v;
}

} // namespace

TElencoVariazioniImmobiliForm::TElencoVariazioniImmobiliForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Elenco immobili con continuazione"));
    resize(1046, 616);
    auto* layout = new QVBoxLayout(this);
    Splitter = new QSplitter(Qt::Vertical, this);
    auto* alto = new QWidget(Splitter);
    auto* layoutAlto = new QVBoxLayout(alto);
    layoutAlto->setContentsMargins(0, 0, 0, 0);
    LabelMaster = new QLabel(QStringLiteral(" Elenco immobili con continuazione"), alto);
    TableViewMaster = nuovaGriglia(alto);
    layoutAlto->addWidget(LabelMaster);
    layoutAlto->addWidget(TableViewMaster);
    auto* basso = new QWidget(Splitter);
    auto* layoutBasso = new QVBoxLayout(basso);
    layoutBasso->setContentsMargins(0, 0, 0, 0);
    LabelDetail = new QLabel(QStringLiteral(" Elenco continuazioni"), basso);
    TableViewDetail = nuovaGriglia(basso);
    layoutBasso->addWidget(LabelDetail);
    layoutBasso->addWidget(TableViewDetail);
    Splitter->addWidget(alto);
    Splitter->addWidget(basso);
    Splitter->setSizes({616 - 239, 239});
    layout->addWidget(Splitter, 1);

    auto* pannello = new QHBoxLayout;
    ButtonEsportaInExcel = new QPushButton(QStringLiteral("Esporta in Excel"), this);
    ButtonConferma = new QPushButton(QStringLiteral("Conferma"), this);
    ButtonAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
    pannello->addWidget(ButtonEsportaInExcel);
    pannello->addStretch(1);
    pannello->addWidget(ButtonConferma);
    pannello->addWidget(ButtonAnnulla);
    layout->addLayout(pannello);

    m_modelloMaster = new TDataSetModel(nullptr, this);
    m_modelloDetail = new TDataSetModel(nullptr, this);
    TableViewMaster->setModel(m_modelloMaster);
    TableViewDetail->setModel(m_modelloDetail);
    CurrTableView = TableViewMaster;

    connect(ButtonConferma, &QPushButton::clicked, this, [this] { Guarded(QStringLiteral("ButtonConfermaClick"), [this] { ButtonConfermaClick(); }); });
    connect(ButtonAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonEsportaInExcel, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("ButtonEsportaInExcelClick"), [this] { ButtonEsportaInExcelClick(); }); });
    // setModel gives the view a new selection model, so these connections have to come after it.
    connect(TableViewMaster->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& corrente) {
                Guarded(QStringLiteral("TableViewMasterFocusedRecordChanged"), [&] {
                    CurrTableView = TableViewMaster;
                    // AggiornaTreeListDetail reads the id from the current record of QMaster, so
                    // the dataset has to follow the view first.
                    if (corrente.isValid())
                        m_modelloMaster->VaiARiga(corrente.row());
                    // While the upper list loads, QMaster is being replaced, so row changes must
                    // not start a detail query from it.
                    if (!LoadTreeListMasterInProgress)
                        AggiornaTreeListDetail();
                });
            });
    connect(TableViewDetail->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& corrente) {
                CurrTableView = TableViewDetail;
                if (corrente.isValid())
                    m_modelloDetail->VaiARiga(corrente.row());
            });
    // Clicking the row that is already current changes no row, so the press itself also marks its
    // grid as the one in use.
    connect(TableViewMaster, &QTableView::pressed, this, [this] { CurrTableView = TableViewMaster; });
    connect(TableViewDetail, &QTableView::pressed, this, [this] { CurrTableView = TableViewDetail; });
    connect(TableViewMaster, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { scelta(TableViewMaster, i.row()); });
    connect(TableViewDetail, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { scelta(TableViewDetail, i.row()); });

    PosizionaForm(this, true, true);
}

TElencoVariazioniImmobiliForm::~TElencoVariazioniImmobiliForm()
{
    // The models are children of the dialog and outlive this body, so they let go of the datasets
    // before these are closed.
    m_modelloMaster->SetDataSet(nullptr);
    m_modelloDetail->SetDataSet(nullptr);
    ChiudiDataSet(QMaster);
    ChiudiDataSet(QDetail);
}

bool TElencoVariazioniImmobiliForm::terreni() const
{
    return IdRes == PrgConf.ElencoVariazioniImmobili.IdResTerreni;
}

void TElencoVariazioniImmobiliForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CurrTableView = TableViewMaster;
    if (m_avviato)
        return;
    m_avviato = true;
    // loaded once the window stands, as its own deferred start
    QTimer::singleShot(0, this, [this] {
        Guarded(QStringLiteral("WndProc"), [this] {
            // Lets the window paint before the queries run; user input is held back meanwhile, so
            // no click is handled on the still empty grids during this call.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            raise();
            activateWindow();
            LoadTreeListMaster();
        });
    });
}

void TElencoVariazioniImmobiliForm::impostaColonne(QTableView* vista, TUniQuery* query)
{
    for (int i = 0; i < query->FieldCount(); ++i) {
        TField& f = query->Fields(i);
        QString testo = f.FieldName();
        // With IdRes -1 no definition is asked and the field's own name makes the caption.
        if (IdRes != -1)
            testo = ReadStringRes(IdRes, f.FieldName(), QStringLiteral("Descrizione"), f.FieldName());
        f.SetDisplayLabel(didascalia(testo));
    }
    QHeaderView* h = vista->horizontalHeader();
    h->setDefaultAlignment(Qt::AlignCenter);
    if (query->FieldCount() <= MAX_COLONNE_ADATTATE)
        h->setSectionResizeMode(QHeaderView::Stretch);
    else {
        h->setSectionResizeMode(QHeaderView::Interactive);
        const int larghezza = vista->fontMetrics().averageCharWidth() * LARGHEZZA_COLONNA;
        for (int i = 0; i < query->FieldCount(); ++i)
            vista->setColumnWidth(i, larghezza);
    }
}

void TElencoVariazioniImmobiliForm::LoadTreeListMaster()
{
    LoadTreeListMasterInProgress = true;
    TableViewMaster->setUpdatesEnabled(false);
    // Every way out of the load has to run this, or the upper grid stays unpainted and row changes
    // no longer refresh the lower one.
    const auto fine = [this] {
        TableViewMaster->setUpdatesEnabled(true);
        LoadTreeListMasterInProgress = false;
    };
    try {
        const bool land = IdRes == PrgConf.ElencoVariazioniImmobili.IdResTerreni;
        const bool building = IdRes == PrgConf.ElencoVariazioniImmobili.IdResFabbricati;
        if (!land && !building) {
            fine();
            ViewMessaggio({QStringLiteral("IdRes Fabbricati o Terreni non trovata: ") + IntToStr(IdRes)});
            reject();
            return;
        }
        const QString tabella = NomeTabellaSQL(NomeTabella);
        const QStringList campi = campiLista(ListaNomeCampi);
        QStringList conAlias;
        for (const QString& c : campi)
            conAlias << QStringLiteral("A.") + c;
        const QString id = land ? QStringLiteral("idterreno") : QStringLiteral("idfabbrica");
        // an element that nobody continues, and that itself continues nothing, has no place here
        const TIstruzioneSQL sql(QStringLiteral("select ") + conAlias.join(QStringLiteral(", ")) + QStringLiteral(" from ")
                                     + tabella + QStringLiteral(" A where A.key1 = ? and coalesce(A.idcontinua, '') = ''"
                                                                " and (select count(*) from ")
                                     + tabella + QStringLiteral(" B where B.key1 = A.key1 and B.idcontinua = A.") + id
                                     + QStringLiteral(") > 0 order by A.key2"),
                                 {CodFisc});
        // The model still points at the old query and must leave it before it is closed.
        m_modelloMaster->SetDataSet(nullptr);
        ChiudiDataSet(QMaster);
        QMaster = EseguiQuery(sql, false, QString(), true);
        if (!QMaster) {
            fine();
            return;
        }
        if (QMaster->RecordCount() == 0) {
            fine();
            ViewMessaggio({QStringLiteral("Tabella vuota")});
            reject();
            return;
        }
        impostaColonne(TableViewMaster, QMaster);
        m_modelloMaster->SetDataSet(QMaster);
        setWindowTitle(PrgConf.AppInfo.Titolo + QStringLiteral(" - ")
                       + (land ? QStringLiteral("Elenco terreni con continuazioni ")
                               : QStringLiteral("Elenco fabbricati con continuazioni "))
                       + CodFisc);
        // Loading ends before the row is set, so that the grid is repainted and the row change is
        // followed as a normal one.
        fine();
        QMaster->First();
        // Goes to the element the caller named; for this the id column has to be among
        // ListaNomeCampi, or LocateValue returns without moving.
        LocateValue(id, IdImmobile);
        // RecNo counts from 1 and the model's rows from 0: record 3 is row 2. qMax turns a RecNo
        // of 0 or less into the first row.
        TableViewMaster->setCurrentIndex(m_modelloMaster->index(qMax(0, QMaster->RecNo() - 1), 0));
        AggiornaTreeListDetail();
    } catch (...) {
        fine();
        LogEccezione(QStringLiteral("AggiornaTreeListMaster"));
    }
}

void TElencoVariazioniImmobiliForm::AggiornaTreeListDetail()
{
    TableViewDetail->setUpdatesEnabled(false);
    try {
        m_modelloDetail->SetDataSet(nullptr);
        ChiudiDataSet(QDetail);
        const QString colonnaId = terreni() ? QStringLiteral("idterreno") : QStringLiteral("idfabbrica");
        // No record, or a column list without the id column, gives a null field, an empty id and
        // so an empty lower grid.
        TField* campoId = QMaster && !QMaster->IsEmpty() ? QMaster->FindField(colonnaId) : nullptr;
        const QString id = campoId ? campoId->AsString().trimmed() : QString();
        // An empty id must not reach the query: it would match the elements whose idcontinua is
        // empty, those that continue nothing.
        if (!id.isEmpty()) {
            const QStringList campi = campiLista(ListaNomeCampiDetail);
            const TIstruzioneSQL sql(QStringLiteral("select ") + campi.join(QStringLiteral(", ")) + QStringLiteral(" from ")
                                         + NomeTabellaSQL(NomeTabella)
                                         + QStringLiteral(" where key1 = ? and idcontinua = ? order by key2"),
                                     {CodFisc, id});
            QDetail = EseguiQuery(sql, false, QString(), true);
            if (QDetail) {
                impostaColonne(TableViewDetail, QDetail);
                m_modelloDetail->SetDataSet(QDetail);
                QDetail->First();
            }
        }
    } catch (...) {
        LogEccezione(QStringLiteral("AggiornaTreeListDetail"));
    }
    // Stands after the catch, so the grid is painted again after a failure too.
    TableViewDetail->setUpdatesEnabled(true);
}

void TElencoVariazioniImmobiliForm::LocateValue(const QString& KeyField, const QString& KeyValue)
{
    const QString campo = KeyField.trimmed();
    QString valore = KeyValue.trimmed();
    if (campo.isEmpty() || valore.isEmpty() || !QMaster)
        return;
    try {
        TField* f = QMaster->FindField(campo);
        if (!f)
            return;
        // the width the engine gives, or the definition's where it gives none
        const int larghezza = f->Size() > 0 ? f->Size() : ReadIntegerRes(IdRes, campo, QStringLiteral("LenCampo"), 0);
        // A value longer than the column could not match, so it is cut: with width 10, a value of
        // 12 characters keeps its first 10. A width of 0 from both sources leaves it whole.
        if (larghezza > 0 && valore.size() > larghezza)
            valore = valore.left(larghezza);
        QMaster->Locate(campo, valore, loCaseInsensitive);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("LocateValue"),
                              {QStringLiteral("KeyField: ") + campo, QStringLiteral("KeyValue: ") + valore});
    }
}

void TElencoVariazioniImmobiliForm::scelta(QTableView* vista, int riga)
{
    Guarded(QStringLiteral("CellDblClick"), [&] {
        TDataSetModel* modello = vista == TableViewMaster ? m_modelloMaster : m_modelloDetail;
        TDataSet* ds = modello->DataSet();
        if (!ds || riga < 0)
            return;
        // The double-clicked row counts, not the one the dataset is on, so the dataset is moved
        // before key2 is read.
        modello->VaiARiga(riga);
        TField* k = ds->FindField(QStringLiteral("key2"));
        Key2Result = k ? k->AsInteger() : 0;
        accept();
    });
}

void TElencoVariazioniImmobiliForm::ButtonConfermaClick()
{
    // Anything but the lower grid means the upper one. The dataset is already on the chosen row,
    // since the row handlers move it along with the view.
    TDataSetModel* modello = CurrTableView == TableViewDetail ? m_modelloDetail : m_modelloMaster;
    TDataSet* ds = modello->DataSet();
    TField* k = ds && !ds->IsEmpty() ? ds->FindField(QStringLiteral("key2")) : nullptr;
    // With no record, or no key2 column in the list, the result is 0 and the window still closes
    // as accepted.
    Key2Result = k ? k->AsInteger() : 0;
    accept();
}

void TElencoVariazioniImmobiliForm::ButtonEsportaInExcelClick()
{
    EsprtaInXLS(TableViewMaster, QStringLiteral("Elenco immobili con continuazione.xls"));
    EsprtaInXLS(TableViewDetail, QStringLiteral("Elenco continuazioni.xls"));
}

bool OpenElencoVariazioniImmobiliForm(const QString& CodFisc, const QString& IdImmobile, const QString& NomeTabella,
                                      int IdRes, int& Key2)
{
    try {
        TElencoVariazioniImmobiliForm form(QApplication::activeWindow());
        // These fields have to be set before exec, as the load started by the first show reads
        // them.
        form.CodFisc = CodFisc;
        form.IdImmobile = IdImmobile;
        form.NomeTabella = NomeTabella;
        form.IdRes = IdRes;
        form.ListaNomeCampi = ReadStringRes(IdRes, QString::fromLatin1(SEZIONE_GLOBALE), QStringLiteral("ViewListaNomeCampi"), QString());
        form.ListaNomeCampiDetail = ReadStringRes(IdRes, QString::fromLatin1(SEZIONE_GLOBALE), QStringLiteral("ViewListaDetail"), QString());
        // Without ViewListaNomeCampi the list comes from GetListaNomeCampiRes; the lower grid's
        // list falls back on whatever the upper one ended with, so the order of the two tests
        // matters. Both lists need key2 for the choice, and the upper one the id column as well.
        if (form.ListaNomeCampi.trimmed().isEmpty())
            form.ListaNomeCampi = GetListaNomeCampiRes(IdRes, 0);
        if (form.ListaNomeCampiDetail.trimmed().isEmpty())
            form.ListaNomeCampiDetail = form.ListaNomeCampi;
        if (Ui().exec(form) != QDialog::Accepted)
            return false;
        Key2 = form.Key2Result;
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("OpenElencoVariazioniImmobiliForm"));
        return false;
    }
}
