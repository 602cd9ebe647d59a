/*
 * Runs a callback over the keys ticked in a grid. ExecuteBatchFormParams fills the form's fields
 * and shows it, or runs it without a window for the unattended export. AvvioForm reads the lowest
 * and highest key, and CreateBatchQuery copies the rows between them into a virtual table with a
 * tick column, shown through TDataSetModel and the sorting TBatchProxy. BtnElaboraClick lists the
 * ticked rows, locks each key if asked and calls back, with PrgConf.CurrDich set to the current
 * key and restored at the end. Pressed again during a run, the same button pauses it and can stop
 * it through m_interrompi.
 */
#include "mainwindow/LibBatchForm.h"

#include "database/engine/DataSetModel.h"
#include "database/engine/LibDBApi.h"
#include "database/locks/LibLockUtils.h"
#include "database/definitions/LibResUtils.h"
#include "database/schema/LibSchemaTabelle.h"
#include "frame/LibEsportaXLS.h"
#include "frame/LibForms.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "masks/LibDBGridForm.h"
#include "platform/EventGuard.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

// The field added to the virtual table for the ticks; RigheSelezionateBatch finds it by this name
// in the data set handed to the callback.
const QString kCampoSelezione = QStringLiteral("camposelezione");
// Limits both the table columns shown and the captions taken from the caller; the tick column is
// shown wherever it falls.
constexpr int MAX_COLONNE = 8;
// The time that must pass between two refreshes of the window during a run, so at most about 25 a
// second.
constexpr qint64 kAggiornaOgniMs = 40;

// Without autoDefault off, QDialog would let the Enter key press one of these buttons.
QPushButton* bottone(QWidget* padre, const QString& testo, const QString& nome)
{
    auto* b = new QPushButton(testo, padre);
    b->setObjectName(nome);
    b->setAutoDefault(false);
    return b;
}

// The groups lay their controls on a grid of two rows: the bar keeps to an office's
// screen with every caption whole.
QGroupBox* gruppo(QWidget* padre, const QString& testo, const QString& nome)
{
    auto* g = new QGroupBox(testo, padre);
    g->setObjectName(nome);
    new QGridLayout(g);
    return g;
}

// The cast relies on gruppo having given the box its QGridLayout; a box made another way must not
// be passed here.
QGridLayout* griglia(QGroupBox* g)
{
    return static_cast<QGridLayout*>(g->layout());
}

// Only the first letter stays upper case: "CODICE FISCALE" becomes "Codice fiscale".
QString primaMaiuscola(const QString& t)
{
    return t.isEmpty() ? t : t.left(1).toUpper() + t.mid(1).toLower();
}

// The work of the callback lived in the database's session, lost meanwhile and told
// (TUniConnection::LegaSessione).
bool SessionePersa()
{
    return UniDB && UniDB->Connessione() && UniDB->Connessione()->SessioneLegataPersa();
}

} // namespace

// ---------------------------------------------------------------- proxy

QVariant TBatchProxy::data(const QModelIndex& index, int role) const
{
    // The tick column is drawn as a check box alone: its display text is empty, so no "true" or
    // "false" stands beside the box. The boolean itself stays readable through EditRole, which is
    // also the role the proxy sorts by.
    if (index.column() == ColonnaSelezione) {
        const bool v = QSortFilterProxyModel::data(index, Qt::EditRole).toBool();
        if (role == Qt::CheckStateRole)
            return v ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::DisplayRole)
            return QString();
        if (role == Qt::EditRole)
            return v;
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return QVariant();
    }
    return QSortFilterProxyModel::data(index, role);
}

// Accepts the tick column alone and turns either role into a boolean stored through EditRole.
// SelezioneBloccata is not tested here but in flags, which a view consults before it lets the user
// change a cell.
bool TBatchProxy::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (index.column() != ColonnaSelezione || (role != Qt::CheckStateRole && role != Qt::EditRole))
        return false;
    const bool v = role == Qt::CheckStateRole ? value.toInt() == Qt::Checked : value.toBool();
    return QSortFilterProxyModel::setData(index, v, Qt::EditRole);
}

Qt::ItemFlags TBatchProxy::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // while a run goes the operator's clicks leave the selection as it is
    if (index.column() == ColonnaSelezione && !SelezioneBloccata)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

// Didascalie is keyed by the model's column number. The sort proxy reorders rows, not columns, and
// moving a header section changes only its place on the screen, so the same number serves
// throughout.
QVariant TBatchProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && Didascalie.contains(section))
        return Didascalie.value(section);
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return QSortFilterProxyModel::headerData(section, orientation, role);
}

// ---------------------------------------------------------------- window

TBatchForm::TBatchForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BatchForm"));
    setMinimumSize(640, 400);
    setSizeGripEnabled(true);

    BarSelezione = gruppo(this, QStringLiteral("Selezione"), QStringLiteral("BarSelezione"));
    ButtonSelTutti = bottone(BarSelezione, QStringLiteral("Seleziona tutti"), QStringLiteral("ButtonSelTutti"));
    ButtonDeselTutti = bottone(BarSelezione, QStringLiteral("Deseleziona tutti"), QStringLiteral("ButtonDeselTutti"));
    griglia(BarSelezione)->addWidget(ButtonSelTutti, 0, 0);
    griglia(BarSelezione)->addWidget(ButtonDeselTutti, 1, 0);

    BarImpLimiti = gruppo(this, QStringLiteral("Imposta limiti"), QStringLiteral("BarImpLimiti"));
    EditStart = new QLineEdit(BarImpLimiti);
    EditStart->setObjectName(QStringLiteral("EditStart"));
    EditEnd = new QLineEdit(BarImpLimiti);
    EditEnd->setObjectName(QStringLiteral("EditEnd"));
    ButtonEditStart = bottone(BarImpLimiti, QStringLiteral("..."), QStringLiteral("ButtonEditStart"));
    ButtonEditEnd = bottone(BarImpLimiti, QStringLiteral("..."), QStringLiteral("ButtonEditEnd"));
    ButtonEditStart->setToolTip(QStringLiteral("Anagrafica"));
    ButtonEditEnd->setToolTip(QStringLiteral("Anagrafica"));
    ButtonReimpLimiti = bottone(BarImpLimiti, QStringLiteral("Reimposta limiti"), QStringLiteral("ButtonReimpLimiti"));
    QGridLayout* ll = griglia(BarImpLimiti);
    // a bound shows whole: an extended codice fiscale
    const int larghezzaCodice = EditStart->fontMetrics().horizontalAdvance(QString(20, QLatin1Char('N'))) + 12;
    for (QLineEdit* e : {EditStart, EditEnd})
        e->setMinimumWidth(larghezzaCodice);
    for (QPushButton* b : {ButtonEditStart, ButtonEditEnd})
        b->setMaximumWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    ll->addWidget(new QLabel(QStringLiteral("Da:"), BarImpLimiti), 0, 0);
    ll->addWidget(EditStart, 0, 1);
    ll->addWidget(ButtonEditStart, 0, 2);
    ll->addWidget(ButtonReimpLimiti, 0, 3);
    ll->addWidget(new QLabel(QStringLiteral("A:"), BarImpLimiti), 1, 0);
    ll->addWidget(EditEnd, 1, 1);
    ll->addWidget(ButtonEditEnd, 1, 2);
    ll->addWidget(new QLabel(QStringLiteral("F8 - Lista"), BarImpLimiti), 1, 3);

    BarEsporta = gruppo(this, QStringLiteral("Esporta"), QStringLiteral("BarEsporta"));
    EsportaExcel = bottone(BarEsporta, QStringLiteral("Excel"), QStringLiteral("EsportaExcel"));
    griglia(BarEsporta)->addWidget(EsportaExcel, 0, 0);

    BarComando = gruppo(this, QStringLiteral("Azioni"), QStringLiteral("BarComando"));
    ButtonElabora = bottone(BarComando, QStringLiteral("Elabora"), QStringLiteral("ButtonElabora"));
    griglia(BarComando)->addWidget(ButtonElabora, 0, 0);

    BarOpzioni = gruppo(this, QStringLiteral("Opzioni"), QStringLiteral("BarOpzioni"));
    CheckBoxMain = new QCheckBox(QStringLiteral("Testo da assegnare"), BarOpzioni);
    CheckBoxMain->setObjectName(QStringLiteral("CheckBoxMain"));
    CheckBoxDocumentale = new QCheckBox(QStringLiteral("Archiviazione documentale"), BarOpzioni);
    CheckBoxDocumentale->setObjectName(QStringLiteral("CheckBoxDocumentale"));
    CheckBoxEntratel = new QCheckBox(QStringLiteral("Stampa protocollo Entratel"), BarOpzioni);
    CheckBoxEntratel->setObjectName(QStringLiteral("CheckBoxEntratel"));
    CheckBoxDefinitiva = new QCheckBox(QStringLiteral("Definitiva"), BarOpzioni);
    CheckBoxDefinitiva->setObjectName(QStringLiteral("CheckBoxDefinitiva"));
    CheckBoxDefinitiva->setChecked(true);
    griglia(BarOpzioni)->addWidget(CheckBoxMain, 0, 0);
    griglia(BarOpzioni)->addWidget(CheckBoxDocumentale, 1, 0);
    griglia(BarOpzioni)->addWidget(CheckBoxEntratel, 0, 1);
    griglia(BarOpzioni)->addWidget(CheckBoxDefinitiva, 1, 1);

    Grid = new QTableView(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSortingEnabled(true);
    Grid->setWordWrap(true);
    Grid->setTextElideMode(Qt::ElideRight);
    Grid->horizontalHeader()->setSectionsMovable(false);
    // rows of one height: sizing each to its text lays out every row of a long list
    // at each reset
    Grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Grid->verticalHeader()->setDefaultSectionSize(Grid->fontMetrics().height() + 8);

    StatusTesto = new QLabel(this);
    StatusTesto->setObjectName(QStringLiteral("StatusTesto"));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("cxProgressBar1"));
    ProgressBar->hide();

    auto* barre = new QHBoxLayout;
    for (QGroupBox* g : {BarSelezione, BarImpLimiti, BarEsporta, BarComando, BarOpzioni})
        barre->addWidget(g);
    barre->addStretch();
    auto* stato = new QHBoxLayout;
    stato->addWidget(StatusTesto, 1);
    stato->addWidget(ProgressBar, 1);
    auto* principale = new QVBoxLayout(this);
    principale->addLayout(barre);
    principale->addWidget(Grid, 1);
    principale->addLayout(stato);

    // The keys that move between the two bounds and the grid are handled in eventFilter.
    for (QLineEdit* e : {EditStart, EditEnd})
        e->installEventFilter(this);
    // textEdited reports typing only, not setText. So the upper-casing below does not call this
    // handler again, and bounds set by the program do not count as modified.
    connect(EditStart, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_editStartModified = true;
        if (t != t.toUpper())
            EditStart->setText(t.toUpper());
    });
    connect(EditEnd, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_editEndModified = true;
        if (t != t.toUpper())
            EditEnd->setText(t.toUpper());
    });
    // Leaving a bound that was typed in reads the range again with every row ticked. This is held
    // back during a run, whose list holds row numbers of the table now in the grid.
    connect(EditStart, &QLineEdit::editingFinished, this, [this] {
        if (m_editStartModified && !m_inEsecuzione)
            Guarded(QStringLiteral("EditStartExit"), [this] { CreateBatchQuery(true); });
    });
    connect(EditEnd, &QLineEdit::editingFinished, this, [this] {
        if (m_editEndModified && !m_inEsecuzione)
            Guarded(QStringLiteral("EditEndExit"), [this] { CreateBatchQuery(true); });
    });
    connect(ButtonEditStart, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("EditStartButtonClick"), [this] { EditStartButtonClick(); }); });
    connect(ButtonEditEnd, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("EditEndButtonClick"), [this] { EditEndButtonClick(); }); });
    connect(ButtonReimpLimiti, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("AssegnaMinMax"), [this] { AssegnaMinMax(); }); });
    connect(ButtonSelTutti, &QPushButton::clicked, this, [this] { SelDeselTutti(true); });
    connect(ButtonDeselTutti, &QPushButton::clicked, this, [this] { SelDeselTutti(false); });
    connect(ButtonElabora, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("BtnElaboraClick"), [this] { BtnElaboraClick(); }); });
    connect(EsportaExcel, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("EsportaGriglia"), [this] { EsportaGriglia(); }); });
    // These two boxes write straight into the shared configuration, so a change is there for
    // whoever reads it next; Mostra writes their opening state.
    connect(CheckBoxEntratel, &QCheckBox::toggled, this,
            [](bool v) { PrgConf.ProtocolloEntratel.StampaProtocollo = v; });
    connect(CheckBoxDefinitiva, &QCheckBox::toggled, this, [](bool v) { PrgConf.Definitiva.Valore = v; });

    PosizionaForm(this, false, false);
}

// The model lets go of the table before the table is released. As a child of the form the model is
// destroyed only later, and until then it must not point to a table that is gone.
TBatchForm::~TBatchForm()
{
    if (m_modello)
        m_modello->SetDataSet(nullptr);
    if (m_tv)
        UnlockTabella(m_tv);
}

// The table named by the caller or, without one, the declarants' table of the current selection.
// Whether m_nomeTabella is empty also decides the columns read, the captions and whether the names
// in CurrDich are filled.
QString TBatchForm::TabellaLetta() const
{
    return m_nomeTabella.isEmpty() ? GetNomeTabella(PrgConf.SelDich.IdRes, meNessuno) : m_nomeTabella;
}

// Must follow the setting of m_tipoCampoInteger, which decides whether the bounds accept digits
// only or unaccented letters and digits. Both masks also accept an empty bound.
void TBatchForm::Mostra()
{
    const QString maschera = m_tipoCampoInteger ? QStringLiteral("[0-9]*") : QStringLiteral("[a-zA-Z0-9]*");
    for (QLineEdit* e : {EditStart, EditEnd}) {
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(maschera), e));
        e->clear();
    }
    // toggled comes only when a box changes, so the states the boxes open with have to be written
    // here.
    PrgConf.ProtocolloEntratel.StampaProtocollo = CheckBoxEntratel->isChecked();
    PrgConf.Definitiva.Valore = CheckBoxDefinitiva->isChecked();
}

// The reading starts from a zero timer, once the show event is over, and m_avviato keeps a later
// showing from starting it again.
void TBatchForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!m_avviato)
        QTimer::singleShot(0, this, [this] { Guarded(QStringLiteral("AvvioForm"), [this] { AvvioForm(); }); });
}

// Reached from the timer of showEvent or directly from ExecuteBatchFormParams; the flag makes the
// second call do nothing.
void TBatchForm::AvvioForm()
{
    if (m_avviato)
        return;
    m_avviato = true;
    // the unattended export has every row ticked from the start
    AssegnaMinMax(PrgConf.CommandLine.ExpoZR);
    if (PrgConf.CommandLine.ExpoZR) {
        for (QGroupBox* g : {BarSelezione, BarImpLimiti, BarEsporta, BarComando, BarOpzioni})
            g->setEnabled(false);
        // BtnElaboraClick can return without closing the dialog, for example when no key was
        // worked. With nobody there to try again, such an end is turned into Rejected.
        BtnElaboraClick();
        if (result() != QDialog::Accepted)
            done(QDialog::Rejected);
    }
}

// Numeric keys are passed as numbers because text would order them wrongly: "10" comes before "9".
// A numeric bound that is empty or unreadable gives a null value, which the comparison in
// PrendiLimite reads as 0.
QVariant TBatchForm::ValoreLimite(const QString& testo) const
{
    if (!m_tipoCampoInteger)
        return testo;
    bool ok = false;
    const qlonglong n = testo.trimmed().toLongLong(&ok);
    return ok ? QVariant(n) : QVariant();
}

// Builds the select for the rows between the bounds and appends one value to parametri for each
// "?", in the same order. Only the names enter the text, after the check below; the bounds travel
// as parameters.
QString TBatchForm::IstruzioneRange(bool conInizio, bool conFine, QVariantList& parametri) const
{
    const QString tabella = TabellaLetta();
    if (tabella.isEmpty())
        GeneraEccezione(QStringLiteral("Tabella dei dichiaranti non definita"), QStringLiteral("CreateBatchQuery"));
    // names become text; only plain names are accepted
    (void)SQLFrom(tabella);
    (void)SQLSelect({m_nomeCampo});
    QString sql;
    // The first column must be the key: the rest of the form reads it as field 0. A table named by
    // the caller is read whole, so its own first column takes that part.
    if (!m_nomeTabella.isEmpty()) {
        sql = QStringLiteral("select * from ") + tabella;
    } else {
        // key1 comes first, and the others follow only if they are set and not yet listed. With
        // m_nomeCampo "KEY1" the comparison without case finds key1 already there and adds
        // nothing.
        QStringList colonne{QStringLiteral("key1")};
        for (const QString& c : {m_nomeCampo, PrgConf.CurrDich.NomeCampoCognome, PrgConf.CurrDich.NomeCampoNome})
            if (!c.isEmpty() && !colonne.contains(c, Qt::CaseInsensitive))
                colonne << c;
        sql = SQLSelect(colonne).Testo + QStringLiteral("from ") + tabella;
    }
    // With field key1 and both bounds the text ends in " where (key1 >= ?) and (key1 <= ?) order
    // by 1", and parametri receives the start and then the end. With neither bound there is no
    // where clause.
    QStringList condizioni;
    if (conInizio) {
        condizioni << QStringLiteral("(") + m_nomeCampo + QStringLiteral(" >= ?)");
        parametri << ValoreLimite(EditStart->text());
    }
    if (conFine) {
        condizioni << QStringLiteral("(") + m_nomeCampo + QStringLiteral(" <= ?)");
        parametri << ValoreLimite(EditEnd->text());
    }
    if (!condizioni.isEmpty())
        sql += QStringLiteral(" where ") + condizioni.join(QStringLiteral(" and "));
    // by the first column, the key the grid is sorted by: the order a server returns rows
    // in is none (PostgreSQL's moves a row it updated to the end)
    return sql + QStringLiteral(" order by 1");
}

// Sets the bounds to the lowest and highest key of the table and reads that whole range. An empty
// table gives null for both, which leaves the bounds empty. Without a table name no query is made
// and the routine raises.
void TBatchForm::AssegnaMinMax(bool selezionaTutti)
{
    const QString tabella = TabellaLetta();
    (void)SQLSelect({m_nomeCampo});
    TUniQuery* q = tabella.isEmpty() ? nullptr
                                     : EseguiQuery(TIstruzioneSQL(QStringLiteral("select min(") + m_nomeCampo
                                                                  + QStringLiteral("), max(") + m_nomeCampo
                                                                  + QStringLiteral(") from ") + tabella));
    if (!q)
        GeneraEccezione(QStringLiteral("AssegnaMinMax"));
    auto testo = [this](const TField& f) {
        if (f.IsNull())
            return QString();
        return m_tipoCampoInteger ? IntToStr(f.AsLargeInt()) : f.AsString();
    };
    const QString minimo = q->RecordCount() > 0 ? testo(q->Fields(0)) : QString();
    const QString massimo = q->RecordCount() > 0 ? testo(q->Fields(1)) : QString();
    ChiudiDataSet(q);
    EditStart->setText(minimo);
    EditEnd->setText(massimo);
    CreateBatchQuery(selezionaTutti);
    // The bounds now come from the table, so leaving a field that nobody has typed in does not
    // read the rows again.
    m_editStartModified = false;
    m_editEndModified = false;
}

// The new table is built completely before the old one is let go, so a query that fails leaves the
// grid on the rows it had. Errors are logged here and not passed on: callers continue whether or
// not the rows were replaced.
void TBatchForm::CreateBatchQuery(bool selezionaTutti)
{
    TUniQuery* q = nullptr;
    try {
        QVariantList parametri;
        const QString sql = IstruzioneRange(true, true, parametri);
        q = EseguiQuery(TIstruzioneSQL(sql, parametri));
        if (!q)
            return;
        TVirtualTable* nuova = CreaTabellaVirtuale();
        if (!nuova) {
            ChiudiDataSet(q);
            return;
        }
        // the query's rows become the table's, with the ticks filled once
        nuova->PrendiDati(*q);
        ChiudiDataSet(q);
        // The tick column is added while the table is closed; opening it again brings the field
        // in, with selezionaTutti as the starting value of each row.
        nuova->Close();
        nuova->AggiungiCampo(kCampoSelezione, ftBoolean, selezionaTutti);
        nuova->Open();
        for (int i = 0; i < nuova->FieldCount(); ++i)
            nuova->Fields(i).SetReadOnly(false);

        // The order matters: the model drops the old table, then the table is released, and only
        // then does m_tv take the new one. The model would otherwise refer to rows already freed.
        if (m_modello)
            m_modello->SetDataSet(nullptr);
        if (m_tv)
            UnlockTabella(m_tv);
        m_tv = nuova;
        const bool primaVolta = !m_modello;
        // Model and proxy are made once and kept; a new range changes only the data set behind
        // them, so the sorting the operator chose stays.
        if (!m_modello) {
            m_modello = new TDataSetModel(nullptr, this);
            m_modello->SetEditabile(true);
            m_proxy = new TBatchProxy(this);
            m_proxy->setSourceModel(m_modello);
            // Sorting goes by the stored values: numbers sort as numbers, and the tick column,
            // whose display text is empty, can be sorted too.
            m_proxy->setSortRole(Qt::EditRole);
            m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
            Grid->setModel(m_proxy);
        }
        m_modello->SetDataSet(m_tv);
        CreaColonne();
        // the heading shows the key ascending from the start, and the rows follow it; a
        // heading the operator clicks later stays for the next range
        if (primaVolta)
            Grid->sortByColumn(0, Qt::AscendingOrder);
        if (m_proxy->rowCount() > 0)
            Grid->setCurrentIndex(m_proxy->index(0, 0));
    } catch (...) {
        if (q)
            ChiudiDataSet(q);
        LogEccezione(QStringLiteral("CreateBatchQuery"));
    }
}

// Runs after each change of data set, because the tick column's number and the captions depend on
// the table's fields. It sets which columns are shown, their captions and widths, and puts the
// ticks first on the screen.
void TBatchForm::CreaColonne()
{
    QHeaderView* header = Grid->horizontalHeader();
    const int selezione = m_tv->FieldByName(kCampoSelezione).Index();
    // The proxy has to know this column before the view asks it for data: with an outdated number
    // another field would be drawn as a check box.
    m_proxy->ColonnaSelezione = selezione;
    SpuntaSuTuttaLaCella(Grid, selezione);
    m_proxy->Didascalie.clear();
    const int larghezzaM = QFontMetrics(Grid->font()).horizontalAdvance(QLatin1Char('M'));
    const bool conNome = !PrgConf.CurrDich.NomeCampoNome.isEmpty();
    for (int c = 0; c < m_modello->columnCount(); ++c) {
        const bool visibile = c == selezione || c < MAX_COLONNE;
        Grid->setColumnHidden(c, !visibile);
        if (!visibile || c == selezione)
            continue;
        TField* f = m_modello->CampoColonna(c);
        const QString nome = f->FieldName();
        QString didascalia;
        int larghezza;
        if (!m_nomeTabella.isEmpty()) {
            // For a named table the caller's captions go by column position, and an empty one
            // falls back to the table's definition.
            didascalia = c < m_nomeColonna.size() && !m_nomeColonna.at(c).isEmpty() ? m_nomeColonna.at(c)
                                                                                      : DescrizioneColonna(nome);
            // The longer of caption and field size counts: a caption of 6 characters, a field of
            // size 16 and an "M" 10 pixels wide give 16 * 10 + 50 = 210. The key and name columns
            // below replace this with fixed widths.
            larghezza = int(qMax<qsizetype>(didascalia.size(), f->Size())) * larghezzaM + 50;
            if (nome.compare(QLatin1String("key1"), Qt::CaseInsensitive) == 0)
                larghezza = 180;
            else if (nome.compare(QLatin1String("key3"), Qt::CaseInsensitive) == 0)
                larghezza = 50;
            else if (!PrgConf.CurrDich.NomeCampoCognome.isEmpty()
                     && nome.compare(PrgConf.CurrDich.NomeCampoCognome, Qt::CaseInsensitive) == 0)
                larghezza = conNome ? 200 : 350;
            else if (conNome && nome.compare(PrgConf.CurrDich.NomeCampoNome, Qt::CaseInsensitive) == 0)
                larghezza = 200;
        } else {
            // key1, the key column, surname and first name of the declarants table
            const int idRes = PrgConf.SelDich.IdRes;
            const QString descrizione = ReadStringRes(idRes, nome, QStringLiteral("Descrizione"), nome);
            int indiceDidascalia = -1;
            larghezza = 150;
            // Here the caller's captions go by role and not by position: 0 for the key column, 1
            // for the surname, 2 for the first name. Column 0 is key1 and takes no caption for the
            // key role, even when it is the key column itself.
            if (nome.compare(m_nomeCampo, Qt::CaseInsensitive) == 0 && c > 0) {
                indiceDidascalia = 0;
                larghezza = 100;
            } else if (nome.compare(PrgConf.CurrDich.NomeCampoCognome, Qt::CaseInsensitive) == 0) {
                indiceDidascalia = 1;
                larghezza = 80;
            } else if (conNome && nome.compare(PrgConf.CurrDich.NomeCampoNome, Qt::CaseInsensitive) == 0) {
                indiceDidascalia = 2;
            }
            didascalia = indiceDidascalia >= 0 && indiceDidascalia < m_nomeColonna.size()
                                 && !m_nomeColonna.at(indiceDidascalia).isEmpty()
                             ? m_nomeColonna.at(indiceDidascalia)
                             : descrizione;
        }
        // A caption that is still the bare column name gets a readable word instead.
        if (didascalia.compare(QLatin1String("key1"), Qt::CaseInsensitive) == 0)
            didascalia = QStringLiteral("Codice");
        else if (didascalia.compare(QLatin1String("key2"), Qt::CaseInsensitive) == 0)
            didascalia = QStringLiteral("Elemento");
        m_proxy->Didascalie.insert(c, primaMaiuscola(didascalia));
        // the caption is read whole
        larghezza = qMax(larghezza, header->fontMetrics().horizontalAdvance(primaMaiuscola(didascalia)) + 30);
        header->resizeSection(c, larghezza);
    }
    // Moving the section changes only its visual place: its logical number, and with it
    // ColonnaSelezione, stays the same.
    m_proxy->Didascalie.insert(selezione, QStringLiteral("Selezione"));
    // the selection column first
    header->moveSection(header->visualIndex(selezione), 0);
    header->resizeSection(selezione, 100);
    header->setStretchLastSection(true);
    // The captions live in the proxy's map, whose changes the view does not notice, so the header
    // is told to read them again.
    emit m_proxy->headerDataChanged(Qt::Horizontal, 0, qMax(0, m_proxy->columnCount() - 1));
}

// A column without a caption from the caller is named as its table's definition
// describes it: the table's own; for a work table ("#...") the declarants' table, then
// the first definition that has the column (the section it was copied from); the bare
// column name only when none knows it.
QString TBatchForm::DescrizioneColonna(const QString& nome) const
{
    // the keys have their own short captions
    if (nome.compare(QLatin1String("key1"), Qt::CaseInsensitive) == 0
        || nome.compare(QLatin1String("key2"), Qt::CaseInsensitive) == 0)
        return nome;
    // The ids are tried in the order they are added and the first non-empty description wins. For
    // a work table the full list follows the declarants' table, so a definition may be asked twice
    // with no effect on the result.
    QList<int> tabelle;
    const bool lavoro = m_nomeTabella.startsWith(QLatin1Char('#'));
    if (!lavoro)
        tabelle << GetIdResDaNomeTabella(m_nomeTabella);
    tabelle << PrgConf.SelDich.IdRes;
    if (lavoro && ResInfoList)
        for (int id = 0; id < int(ResInfoList->size()); ++id)
            tabelle << id;
    for (int id : tabelle) {
        if (id < 0 || !EsisteResInfo(id))
            continue;
        const QString d = ReadStringRes(id, nome, QStringLiteral("Descrizione"), QString()).trimmed();
        if (!d.isEmpty())
            return d;
    }
    return nome;
}

// A sorted grid shows the rows in another order than the table holds them, so the grid row is
// mapped back first. With three rows sorted downwards, grid row 0 is table row 2.
QString TBatchForm::ChiaveRiga(int rigaGriglia) const
{
    if (!m_proxy)
        return QString();
    const int riga = m_proxy->mapToSource(m_proxy->index(rigaGriglia, 0)).row();
    return TestoValoreCampo(m_tv->ValoreInRiga(riga, 0), m_tv->Fields(0).DataType());
}

// Takes the ticked rows in the order the grid shows them, but notes each by its row in the table,
// which later sorting does not change. Keys A, B, C sorted downwards with A and C ticked give {2,
// "C"} and then {0, "A"}.
QVector<TBatchForm::TRigaElaborata> TBatchForm::RigheDaElaborare() const
{
    QVector<TRigaElaborata> elenco;
    const int selezione = m_tv->FieldByName(kCampoSelezione).Index();
    const TFieldType tipoChiave = m_tv->Fields(0).DataType();
    for (int r = 0; r < m_proxy->rowCount(); ++r) {
        const int riga = m_proxy->mapToSource(m_proxy->index(r, 0)).row();
        if (m_tv->ValoreInRiga(riga, selezione).toBool())
            elenco.append({riga, TestoValoreCampo(m_tv->ValoreInRiga(riga, 0), tipoChiave)});
    }
    return elenco;
}

// Takes a row number of the table, finds where the grid shows it now and keeps the current column,
// so the grid does not jump sideways while a run goes on.
void TBatchForm::mostraRiga(int rigaDati)
{
    const QModelIndex cella = m_proxy->mapFromSource(m_modello->index(rigaDati, 0));
    if (cella.isValid())
        Grid->setCurrentIndex(m_proxy->index(cella.row(), qMax(0, Grid->currentIndex().column())));
}

bool TBatchForm::RigaSelezionata(int rigaGriglia) const
{
    return m_proxy && m_proxy->data(m_proxy->index(rigaGriglia, m_proxy->ColonnaSelezione), Qt::EditRole).toBool();
}

void TBatchForm::SelezionaRiga(int rigaGriglia, bool seleziona)
{
    if (m_proxy)
        m_proxy->setData(m_proxy->index(rigaGriglia, m_proxy->ColonnaSelezione), seleziona, Qt::EditRole);
}

// The ticks are written in one call for the whole column instead of row by row through the proxy.
void TBatchForm::SelDeselTutti(bool seleziona)
{
    if (!m_tv || !m_tv->Active())
        return;
    try {
        // the grid is read again once: its current row is put back
        const QModelIndex corrente = Grid->currentIndex();
        m_tv->AssegnaColonna(kCampoSelezione, seleziona);
        if (corrente.isValid() && corrente.row() < m_proxy->rowCount())
            Grid->setCurrentIndex(m_proxy->index(corrente.row(), corrente.column()));
    } catch (...) {
        LogEccezione(QStringLiteral("SelDeselTutti"));
    }
}

// The options are read from the boxes at each key, so a change made during a run holds from the
// next key on. The callback with parameters is preferred when both are set. An exception is logged
// with its key and becomes -1, the value that stops the run.
int TBatchForm::ChiamaCallback(const QString& key)
{
    try {
        m_params.Key = key;
        m_params.Checked = CheckBoxMain->isChecked();
        m_params.DocuWare = CheckBoxDocumentale->isChecked();
        if (m_batchEventParams)
            return m_batchEventParams(m_params);
        return m_batchEvent(key, m_params.Checked, m_params.DocuWare);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("CallBatchEvent"), {QStringLiteral("Key: ") + key});
        return -1;
    }
}

// Starts a run and, while one is going, receives the same button's click as a request to pause.
// That second call arrives inside the first, through the processEvents of the loop, so
// m_inEsecuzione must be set before events are processed.
void TBatchForm::BtnElaboraClick()
{
    if (m_inEsecuzione) {
        // the operator's pause: the run waits on the question
        if (ViewQueryMessaggio(QStringLiteral("Ripredere l'esecuzione?"), QString(), MSG_KIND_ATTENZIONE,
                               {BTN_OK, BTN_ANNULLA}, BTN_OK, {QStringLiteral("Riprendi"), QStringLiteral("Fine")})
            == MR_CANCEL) {
            // Only leaves a note: the run below is still on the stack and reads it before taking
            // its next key. The key in hand is finished first.
            m_interrompi = true;
            setResult(QDialog::Rejected);
        }
        return;
    }
    if (!m_tv || m_tv->FieldCount() == 0)
        return;

    m_inEsecuzione = true;
    m_proxy->SelezioneBloccata = true;
    ButtonElabora->setText(QStringLiteral("Interrompi"));
    ProgressBar->setValue(0);
    ProgressBar->show();
    ImpostaCursore();
    // The loop overwrites the current declarant at each key. The copy is put back after the try
    // block, which swallows exceptions, so a failed run restores it too.
    const TPrgConfCurrDich salvato = PrgConf.CurrDich;
    Grid->setFocus();
    // The callback sees the grid's own table, positioned on the row of its key.
    m_params.DataSet = m_tv;
    int raggiunti = 0;
    int spuntate = 0;
    bool interrotto = false;
    QStringList nonElaborati; // keys whose lock was not granted
    bool sessionePersa = false; // the callback stopped the run as the database's session was lost
    QElapsedTimer mostrato;
    int ultima = -1; // the data set's row of the last key taken
    QString tenuta;  // the key whose lock the run still holds
    try {
        // the run is the grid as it stands now: a heading clicked while the run goes
        // sorts the grid, neither the run's order nor what it runs
        const QVector<TRigaElaborata> elenco = RigheDaElaborare();
        spuntate = int(elenco.size());
        // A QProgressBar whose minimum and maximum are both 0 shows an endless busy bar; 1 avoids
        // that when nothing is ticked.
        ProgressBar->setMaximum(qMax(1, spuntate));
        // The caller gets the whole list once, before the first key, and is not called for an
        // empty one.
        if (m_chiaviElaborazione && !elenco.isEmpty()) {
            QStringList chiavi;
            chiavi.reserve(elenco.size());
            for (const TRigaElaborata& e : elenco)
                chiavi << e.Chiave;
            m_chiaviElaborazione(chiavi);
        }
        for (int passo = 0; passo < spuntate; ++passo) {
            if (m_interrompi) {
                interrotto = true;
                break;
            }
            const int rigaDati = elenco[passo].Riga;
            const QString& key = elenco[passo].Chiave;
            ultima = rigaDati;
            // Record numbers start at 1 and the list's rows at 0, so row 0 is record 1.
            m_tv->SetRecNo(rigaDati + 1);
            PrgConf.CurrDich.CodFiscEsteso = key;
            PrgConf.CurrDich.CodFiscReale = m_key1IsCodFisc ? GetCodFiscReale(key) : key;
            // Surname and first name are read only from the declarants' table; with a table named
            // by the caller CurrDich keeps the names it had before the run. A field that is not
            // set or not found gives empty text.
            if (m_nomeTabella.isEmpty()) {
                const TField* cognome = PrgConf.CurrDich.NomeCampoCognome.isEmpty()
                                            ? nullptr
                                            : m_tv->FindField(PrgConf.CurrDich.NomeCampoCognome);
                const TField* nome =
                    PrgConf.CurrDich.NomeCampoNome.isEmpty() ? nullptr : m_tv->FindField(PrgConf.CurrDich.NomeCampoNome);
                PrgConf.CurrDich.Cognome = cognome ? cognome->AsString() : QString();
                PrgConf.CurrDich.Nome = nome ? nome->AsString() : QString();
            }
            // the window follows the run a few times a second: laying it out for each
            // of many quick keys would cost more than the keys themselves
            if (!mostrato.isValid() || mostrato.hasExpired(kAggiornaOgniMs)) {
                mostraRiga(rigaDati);
                StatusTesto->setText(QStringLiteral("Codice: ") + key);
                ProgressBar->setValue(passo + 1);
                // Here the operator's clicks are handled, the pause included. A stop chosen now
                // still lets this key be worked, because m_interrompi is read at the top of the
                // loop.
                Ui().processEvents();
                // Restarted after the events are done, so time spent in them, such as an open
                // pause question, does not count towards the next refresh. The first key is shown
                // at once because the timer has not been started yet.
                mostrato.start();
            }

            int esito = 0;
            if (m_enableLock) {
                // the previous key's lock goes with this key's taking: one change of the
                // lock list a key instead of two, and the next key's asked for while this
                // one is worked on
                const QString precedente = std::exchange(tenuta, QString());
                // With keys A, B, C: A is taken by StartLock, B by PassaLock from A with C
                // announced, C by PassaLock from B with nothing announced, and EndLock after the
                // loop releases C. If B is refused, tenuta is already empty, so C is taken by
                // StartLock again.
                const QString prossima = passo + 1 < spuntate ? elenco[passo + 1].Chiave : QString();
                if (!(precedente.isEmpty() ? StartLock(key, ltKey, m_titolo, true)
                                           : PassaLock(precedente, key, m_titolo, true, prossima))) {
                    // a lock list out of reach (told by the lock manager) holds no key of
                    // another user: the run cannot go on
                    if (Locks && !Locks->ErroreDefinitivo().isEmpty()) {
                        interrotto = true;
                        break;
                    }
                    // A key in use elsewhere is noted and passed over; the run goes on, but
                    // raggiunti does not count it.
                    nonElaborati << key;
                    continue;
                }
                esito = ChiamaCallback(key);
                // The session is questioned only after -1: any other result means that the
                // callback let the run go on.
                sessionePersa = esito == -1 && SessionePersa();
                // told already: the key's release, when the server is out of reach too, is not told again
                if (sessionePersa)
                    EndLockSenzaAvviso(key, ltKey);
                else
                    tenuta = key;
            } else {
                esito = ChiamaCallback(key);
                sessionePersa = esito == -1 && SessionePersa();
            }
            if (esito == -1) {
                interrotto = true;
                break;
            }
            // Counts the keys whose callback returned something other than -1; the key that stops
            // the run is left out.
            ++raggiunti;
        }
    } catch (...) {
        interrotto = true;
        // the run's list handed to the caller may meet the lost session first (told by it)
        sessionePersa = SessionePersa();
        if (!sessionePersa)
            LogEccezione(QStringLiteral("BtnElaboraClick"));
    }
    // Releases the last key still held, however the loop ended: at its end, by a stop or by an
    // exception. After a lost session tenuta is empty, as that key was released on the spot.
    if (!tenuta.isEmpty())
        EndLock(tenuta, ltKey);
    // Refreshes are spaced out in time, so the grid may lag behind; this puts it on the last key
    // taken.
    if (ultima >= 0)
        mostraRiga(ultima);
    PrgConf.CurrDich = salvato;
    ProgressBar->hide();
    StatusTesto->clear();
    ButtonElabora->setText(QStringLiteral("Elabora"));
    RipristinaCursore();
    m_inEsecuzione = false;
    m_proxy->SelezioneBloccata = false;

    if (!nonElaborati.isEmpty()) {
        // a run that passed over keys did not go through: the caller must not take it as whole
        ViewMessaggio(QStringList{QStringLiteral("Identificativi non elaborati perché in uso da un altro utente:")}
                          + nonElaborati,
                      QString(), MSG_KIND_ATTENZIONE);
        interrotto = true;
    }
    // A stop chosen by the operator closes the window at once, without the message about no key
    // having been worked.
    if (m_interrompi) {
        done(QDialog::Rejected);
        return;
    }
    // a run the lost session, or a lock list out of reach, stopped was told so: nothing is
    // left to do in the window
    if (raggiunti == 0 && !sessionePersa && !(Locks && !Locks->ErroreDefinitivo().isEmpty())) {
        // with nothing ticked the operator learns how rows are chosen
        ViewMessaggio(spuntate == 0 ? QStringList{QStringLiteral("Nessun identificativo elaborato: nessuna riga spuntata."),
                                                  QStringLiteral("Spuntare le righe da elaborare nella colonna "
                                                                 "\"Selezione\" (o premere \"Seleziona tutti\"), "
                                                                 "poi \"Elabora\".")}
                                    : QStringList{QStringLiteral("Nessun identificativo elaborato")},
                      QString(), MSG_KIND_INFORMAZIONE);
        // The window stays open so the operator can tick rows and try again; in the unattended
        // export AvvioForm closes it.
        return;
    }
    // Ten ticked rows whose fourth callback returns -1 leave raggiunti at 3 and end in Rejected.
    // Accepted needs each ticked key locked, where locks are asked for, and worked without a stop.
    done(interrotto ? QDialog::Rejected : QDialog::Accepted);
}

// Escape during a run must not close the window under the loop, so it asks the same pause question
// as the button.
void TBatchForm::reject()
{
    if (m_inEsecuzione) {
        Guarded(QStringLiteral("BtnElaboraClick"), [this] { BtnElaboraClick(); });
        return;
    }
    QDialog::reject();
}

// Exports the whole grid or only the ticked rows, as the operator chooses; cancelling the choice
// exports nothing.
void TBatchForm::EsportaGriglia()
{
    if (!m_proxy)
        return;
    bool espandiTutto = true;
    bool esportaTutto = true;
    if (!ExecuteGridExportForm(espandiTutto, esportaTutto))
        return;
    int selezionati = 0;
    if (!esportaTutto) {
        // The export takes the selected rows, so the ticks are copied into a selection. That needs
        // a mode allowing several rows, and single selection is restored at the end.
        Grid->setSelectionMode(QAbstractItemView::MultiSelection);
        Grid->clearSelection();
        for (int r = 0; r < m_proxy->rowCount(); ++r)
            if (RigaSelezionata(r)) {
                Grid->selectionModel()->select(m_proxy->index(r, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
                ++selezionati;
            }
    }
    if (esportaTutto || selezionati > 0)
        EsprtaInXLS(Grid, QStringLiteral("Esporta.xls"), esportaTutto);
    else
        ViewMessaggioTesto(QStringLiteral("Nessun elemento selezionato"), QString(), MSG_KIND_INFORMAZIONE);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
}

void TBatchForm::EditStartButtonClick()
{
    PrendiLimite(true);
}

void TBatchForm::EditEndButtonClick()
{
    PrendiLimite(false);
}

// Serves both bounds: puts them in order, lists the rows to choose from and takes the chosen key,
// pulling the other bound along when the two would cross.
void TBatchForm::PrendiLimite(bool inizio)
{
    const QString routine = inizio ? QStringLiteral("EditStartButtonClick") : QStringLiteral("EditEndButtonClick");
    TUniQuery* q = nullptr;
    try {
        // Numeric keys are compared as numbers: 9 is below 10, while as text "10" would come
        // first.
        auto minore = [this](const QString& a, const QString& b) {
            if (m_tipoCampoInteger)
                return ValoreLimite(a).toLongLong() < ValoreLimite(b).toLongLong();
            return a < b;
        };
        // The bound being chosen wins: opening the start list with 500 to 300 makes the end 500 as
        // well, and opening the end list brings the start down to 300.
        if (inizio && minore(EditEnd->text(), EditStart->text()))
            EditEnd->setText(EditStart->text());
        if (!inizio && minore(EditEnd->text(), EditStart->text()))
            EditStart->setText(EditEnd->text());
        QVariantList parametri;
        // The start list stops at the end bound if there is one. The end list has no upper limit,
        // so a key beyond the present end can be chosen.
        const QString sql = inizio ? IstruzioneRange(true, !EditEnd->text().isEmpty(), parametri)
                                   : IstruzioneRange(true, false, parametri);
        q = EseguiQuery(TIstruzioneSQL(sql, parametri));
        if (!q)
            return;
        const int idRes = m_nomeTabella.isEmpty() ? PrgConf.SelDich.IdRes : GetIdResDaNomeTabella(m_nomeTabella);
        const QString corrente = inizio ? EditStart->text() : EditEnd->text();
        const QString nomeChiave = q->FieldCount() > 0 ? q->Fields(0).FieldName() : QString();
        if (ViewDBGridForm(q, {}, {}, {}, false, {}, {}, idRes, corrente, nomeChiave,
                           inizio ? QStringLiteral("Selezione:") : QStringLiteral("Selezione"))) {
            // The choice is read from the query's current record, first field, so it must happen
            // before the query is closed.
            const QString scelto =
                m_tipoCampoInteger ? IntToStr(q->Fields(0).AsLargeInt()) : q->Fields(0).AsString();
            if (inizio) {
                EditStart->setText(scelto);
                if (minore(EditEnd->text(), scelto))
                    EditEnd->setText(scelto);
            } else {
                // With bounds 100 and 200, an end of 50 also brings the start down to 50, so the
                // range keeps at least the chosen key.
                EditEnd->setText(scelto);
                if (minore(scelto, EditStart->text()))
                    EditStart->setText(scelto);
            }
            // The rows are read again with all of them ticked, and the flag is cleared so that
            // leaving the field does not read them a second time.
            CreateBatchQuery(true);
            (inizio ? m_editStartModified : m_editEndModified) = false;
        }
        ChiudiDataSet(q);
    } catch (...) {
        if (q)
            ChiudiDataSet(q);
        LogEccezione(routine);
    }
}

// Enter and Down go from start to end and from end to the grid; Up goes from end to start and from
// start to the grid. The keys are consumed here, so Enter does not reach the dialog, and the
// change of focus ends the editing of the field. F8 clicks the bound's own button and so takes its
// guarded path.
bool TBatchForm::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && (o == EditStart || o == EditEnd)) {
        const int k = static_cast<QKeyEvent*>(e)->key();
        const bool inizio = o == EditStart;
        if (k == Qt::Key_F8) {
            (inizio ? ButtonEditStart : ButtonEditEnd)->click();
            return true;
        }
        if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Down) {
            (inizio ? static_cast<QWidget*>(EditEnd) : static_cast<QWidget*>(Grid))->setFocus();
            return true;
        }
        if (k == Qt::Key_Up) {
            (inizio ? static_cast<QWidget*>(Grid) : static_cast<QWidget*>(EditStart))->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// Counts the ticks over all records of the data set, whatever order the grid shows. Without a data
// set, or in one without the tick column, the answer is 0.
int RigheSelezionateBatch(const TParamsEventBatchForm& Params)
{
    const TDataSet* righe = Params.DataSet;
    const TField* selezione = righe ? righe->FindField(kCampoSelezione) : nullptr;
    if (!selezione)
        return 0;
    int n = 0;
    for (int r = 0; r < righe->RecordCount(); ++r)
        n += righe->ValoreInRiga(r, selezione->Index()).toBool() ? 1 : 0;
    return n;
}

// At least one of the two callbacks is required. True means that the run ended in Accepted; a
// closed window, a stopped run, keys in use elsewhere and an exception all give false.
bool ExecuteBatchFormParams(const TBatchEventCallBack& BatchEvent, const TBatchEventParamsCallBack& BatchEventParams,
                            const TArrayOfPointer& Data, bool EnableLock, bool MostraDefinitiva, bool MostraEntratel,
                            const QString& CaptionMain, const QString& Titolo, bool TipoCampoInteger,
                            const QString& NomeCampo, const QString& NomeTabella, const QStringList& NomiColonne,
                            bool Key1IsCodFisc, const TBatchChiaviCallBack& ChiaviElaborazione)
{
    if (!BatchEvent && !BatchEventParams) {
        ViewMessaggio({QStringLiteral("BatchEventCallBack = nil"), QStringLiteral("BatchEventParamsCallBack = nil")},
                      QString(), MSG_KIND_ERRORE);
        return false;
    }
    try {
        TBatchForm form;
        form.m_params.Data = Data;
        form.m_titolo = Titolo;
        form.setWindowTitle(Titolo);
        form.CheckBoxMain->setText(CaptionMain);
        form.CheckBoxMain->setVisible(!CaptionMain.isEmpty());
        // Looks for "rch" so that "Archivia" and "archivia" both match. Such a caption ticks the
        // main box from the start and also shows the box for document filing.
        const bool archivia = CaptionMain.contains(QLatin1String("rch"));
        form.CheckBoxMain->setChecked(archivia);
        form.CheckBoxDocumentale->setVisible(!CaptionMain.isEmpty() && archivia);
        form.CheckBoxDefinitiva->setVisible(MostraDefinitiva);
        form.CheckBoxEntratel->setVisible(MostraEntratel);
        form.m_batchEvent = BatchEvent;
        form.m_batchEventParams = BatchEventParams;
        form.m_chiaviElaborazione = ChiaviElaborazione;
        form.m_nomeTabella = NomeTabella;
        form.m_nomeCampo = NomeCampo;
        form.m_enableLock = EnableLock;
        form.m_key1IsCodFisc = Key1IsCodFisc;
        form.m_tipoCampoInteger = TipoCampoInteger;
        form.m_nomeColonna = NomiColonne.mid(0, MAX_COLONNE);
        // isHidden is asked instead of isVisible: the form is not on the screen yet, and until
        // then isVisible is false for each of its controls.
        const bool opzioni = !form.CheckBoxMain->isHidden() || !form.CheckBoxDocumentale->isHidden()
                             || !form.CheckBoxDefinitiva->isHidden() || !form.CheckBoxEntratel->isHidden();
        form.BarOpzioni->setVisible(opzioni);
        // Comes after the fields above, since the masks of the bounds depend on the type of the
        // key.
        form.Mostra();
        if (PrgConf.CommandLine.ExpoZR) {
            // the unattended export runs without a window
            form.AvvioForm();
            // The run is over when AvvioForm returns, and done has left its outcome in result,
            // though exec was not called.
            return form.result() == QDialog::Accepted;
        }
        return Ui().exec(form) == QDialog::Accepted;
    } catch (...) {
        LogEccezione(QStringLiteral("ExecuteBatchFormParams"));
        return false;
    }
}

bool ExecuteBatchForm(const TBatchEventCallBack& BatchEvent, bool Key1IsCodFisc, const QStringList& NomiColonne,
                      bool EnableLock, bool MostraDefinitiva, bool MostraEntratel, const QString& CaptionMain,
                      const QString& Titolo, bool TipoCampoInteger, const QString& NomeCampo,
                      const QString& NomeTabella, const TBatchChiaviCallBack& ChiaviElaborazione)
{
    // The plain callback goes in first place and the one with parameters is null, so
    // ChiamaCallback takes the form with key and two flags.
    return ExecuteBatchFormParams(BatchEvent, nullptr, {}, EnableLock, MostraDefinitiva, MostraEntratel, CaptionMain,
                                  Titolo, TipoCampoInteger, NomeCampo, NomeTabella, NomiColonne, Key1IsCodFisc,
                                  ChiaviElaborazione);
}
