/*
 * Two modal dialogs for tables whose rows are numbered elements of a code, with key1 the code and
 * key2 the number. The first renumbers the elements for each ticked pair of declarant and table.
 * The second takes one code, shows the tables that hold rows for it, and deletes the ticked
 * elements of the current table, renumbering the rest in the same transaction. Both get their
 * tables from ElencoQuadriAdElementi. In both, the button that starts a run also asks to stop it,
 * which works because the loops process events between steps.
 */
#include "mainwindow/LibElementiForm.h"

#include "database/engine/LibDBApi.h"
#include "database/engine/LibTransazione.h"
#include "database/engine/LibDBKey.h"
#include "database/definitions/LibResUtils.h"
#include "frame/LibForms.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "masks/LibDBGridForm.h"
#include "platform/EventGuard.h"

#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Column 0 is the check box. Elabora reads the code and the table name back from these cells, so
// the order of the columns set in the constructor and these two numbers must agree.
constexpr int COLONNA_CODICE = 1;
constexpr int COLONNA_TABELLA = 2;

// Auto-default is off so that Enter does not press a button: in the deletion window Enter in the
// code field must load the lists and nothing else.
QPushButton* bottone(QWidget* padre, const QString& testo, const QString& nome)
{
    auto* b = new QPushButton(testo, padre);
    b->setObjectName(nome);
    b->setAutoDefault(false);
    return b;
}

QLabel* pannello(QWidget* padre, const QString& nome, int larghezza)
{
    auto* l = new QLabel(padre);
    l->setObjectName(nome);
    l->setFrameShape(QFrame::StyledPanel);
    l->setMinimumWidth(larghezza);
    return l;
}

QTreeWidget* lista(QWidget* padre, const QString& nome, const QStringList& colonne)
{
    auto* t = new QTreeWidget(padre);
    t->setObjectName(nome);
    t->setRootIsDecorated(false);
    t->setColumnCount(int(colonne.size()));
    t->setHeaderLabels(colonne);
    SpuntaSuTuttaLaCella(t, 0);
    return t;
}

// Puts an empty text in front for the check column, so testi[0] lands in column 1: two texts fill
// columns 1 and 2. The row belongs to the list before its check state is set, which emits
// itemChanged; a caller with a handler on that signal must silence it first.
QTreeWidgetItem* rigaSpuntabile(QTreeWidget* t, const QStringList& testi)
{
    auto* item = new QTreeWidgetItem(t, QStringList{QString()} + testi);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    return item;
}

// Every column but the last as wide as its longest text (a section's title whole); the
// list scrolls sideways when they are more than its room.
void ColonneIntere(QTreeWidget* t)
{
    t->header()->setStretchLastSection(true);
    // The condition leaves out the last column, which stretches over the remaining room; a list
    // with one column is not touched.
    for (int c = 0; c + 1 < t->columnCount(); ++c) {
        // The fitted width is used only when it is larger than the present one. A column set to
        // 300 whose texts need 180 goes back to 300; one whose texts need 420 stays at 420.
        const int prima = t->header()->sectionSize(c);
        t->resizeColumnToContents(c);
        if (t->header()->sectionSize(c) < prima)
            t->header()->resizeSection(c, prima);
    }
    IntestazioniIntere(t->header());
}

// Emits itemChanged for each row whose state changes. The deletion window therefore wraps this
// call in m_aggiornando; the check window shows no count and calls it directly.
void spuntaTutti(QTreeWidget* t, bool spunta)
{
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        t->topLevelItem(i)->setCheckState(0, spunta ? Qt::Checked : Qt::Unchecked);
}

bool spuntata(const QTreeWidgetItem* item)
{
    return item->checkState(0) == Qt::Checked;
}

// The pause question of every interruptible run: true when the operator stops.
bool chiediInterruzione()
{
    return ViewQueryMessaggio(QStringLiteral("Ripredere l'esecuzione?"), QString(), MSG_KIND_ATTENZIONE,
                              {BTN_OK, BTN_ANNULLA}, BTN_OK, {QStringLiteral("Riprendi"), QStringLiteral("Fine")})
        == MR_CANCEL;
}

// The stamp of the last change (yyyymmddhhmm) as the operator reads it.
QString testoUltimaModifica(const QString& stamp)
{
    // Text that does not fit the format, an empty stamp included, is returned trimmed and
    // otherwise as stored, so an odd value is still visible to the operator.
    const QDateTime d = QDateTime::fromString(stamp.trimmed(), QStringLiteral("yyyyMMddHHmm"));
    return d.isValid() ? DateTimeToStr(d) : stamp.trimmed();
}

// Raises an exception instead of returning an empty name, so its callers never build a SELECT
// without a table.
QString tabellaDichiaranti()
{
    const QString tabella = GetNomeTabella(PrgConf.SelDich.IdRes, meMessaggio);
    if (tabella.isEmpty())
        GeneraEccezione(QStringLiteral("Tabella dei dichiaranti non definita"), QStringLiteral("Elenco dichiaranti"));
    return tabella;
}

// Set only while the matching window is open. They point at dialogs on the stack of the entry
// points below and own nothing.
TCtrlElemForm* FormControllo = nullptr;
TDeleteElemForm* FormCancella = nullptr;

} // namespace

QList<TQuadroElementi> ElencoQuadriAdElementi()
{
    QList<TQuadroElementi> r;
    // Without the definitions there is nothing to enumerate, and the callers get an empty list.
    if (!ResInfoList)
        return r;
    // Ids 0 to 2 are not examined. The result keeps the order of the ids, which becomes the order
    // of the rows in both windows.
    for (int id = 3; id < int(ResInfoList->size()); ++id) {
        if (!IsQuadroAdElementi(id))
            continue;
        // A section without a table name is left out, so each entry returned can be used in a
        // query.
        const QString tabella = GetNomeTabella(id, meNessuno);
        if (tabella.isEmpty())
            continue;
        r.push_back({id, ReadStringRes(id, QStringLiteral("globale"), QStringLiteral("Titolo"), QString()), tabella});
    }
    return r;
}

// ---------------------------------------------------------------- element check

TCtrlElemForm::TCtrlElemForm(QWidget* parent) : QDialog(parent)
{
    // Builds the widgets only. Both lists are filled by BuildListView after the window has been
    // shown.
    setObjectName(QStringLiteral("CtrlElemForm"));
    setWindowTitle(QStringLiteral("Controllo elementi"));
    setMinimumSize(700, 500);
    setSizeGripEnabled(true);

    auto* dich = new QGroupBox(QStringLiteral("Dichiaranti"), this);
    ButtonSelDich = bottone(dich, QStringLiteral("Seleziona tutti"), QStringLiteral("ButtonSelDich"));
    ButtonDeselDich = bottone(dich, QStringLiteral("Deseleziona tutti"), QStringLiteral("ButtonDeselDich"));
    auto* ld = new QHBoxLayout(dich);
    ld->addWidget(ButtonSelDich);
    ld->addWidget(ButtonDeselDich);
    auto* elem = new QGroupBox(QStringLiteral("Elementi"), this);
    ButtonSelElem = bottone(elem, QStringLiteral("Seleziona tutti"), QStringLiteral("ButtonSelElem"));
    ButtonDeselElem = bottone(elem, QStringLiteral("Deseleziona tutti"), QStringLiteral("ButtonDeselElem"));
    auto* le = new QHBoxLayout(elem);
    le->addWidget(ButtonSelElem);
    le->addWidget(ButtonDeselElem);
    auto* azioni = new QGroupBox(QStringLiteral("Azioni"), this);
    ButtonElabora = bottone(azioni, QStringLiteral("Elabora"), QStringLiteral("ButtonElabora"));
    auto* la = new QHBoxLayout(azioni);
    la->addWidget(ButtonElabora);

    // The captions follow the same configuration as the fields selected in BuildListView: with a
    // first-name field there are four columns, without it three. Changing one side alone would put
    // the names under the wrong captions.
    QStringList colonneDich{QStringLiteral("Controlla"), PrgConf.SelDich.LabelCaption};
    if (!PrgConf.CurrDich.NomeCampoNome.isEmpty())
        colonneDich << QStringLiteral("Cognome/Denominazione") << QStringLiteral("Nome");
    else
        colonneDich << QStringLiteral("Denominazione");
    TreeListDich = lista(this, QStringLiteral("TreeListDich"), colonneDich);
    TreeListDich->header()->resizeSection(COLONNA_CODICE, 180);
    TreeListElem = lista(this, QStringLiteral("TreeListElem"),
                         {QStringLiteral("Controlla"), QStringLiteral("Descrizione quadro"), QStringLiteral("Nome tabella")});
    TreeListElem->header()->resizeSection(COLONNA_CODICE, 300);
    LabelDich = new QLabel(this);
    LabelDich->setObjectName(QStringLiteral("LabelDich"));
    LabelElem = new QLabel(this);
    LabelElem->setObjectName(QStringLiteral("LabelElem"));

    PanelCF = pannello(this, QStringLiteral("PanelCF"), 220);
    PanelTabella = pannello(this, QStringLiteral("PanelTabella"), 300);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    PanelCF->hide();
    PanelTabella->hide();
    ProgressBar->hide();

    auto* barre = new QHBoxLayout;
    barre->addWidget(dich);
    barre->addWidget(elem);
    barre->addWidget(azioni);
    barre->addStretch();
    auto* liste = new QHBoxLayout;
    auto* colDich = new QVBoxLayout;
    colDich->addWidget(LabelDich);
    colDich->addWidget(TreeListDich, 1);
    auto* colElem = new QVBoxLayout;
    colElem->addWidget(LabelElem);
    colElem->addWidget(TreeListElem, 1);
    liste->addLayout(colDich, 1);
    liste->addLayout(colElem, 1);
    auto* stato = new QHBoxLayout;
    stato->addWidget(PanelCF);
    stato->addWidget(PanelTabella, 1);
    stato->addWidget(ProgressBar, 1);
    auto* principale = new QVBoxLayout(this);
    principale->addLayout(barre);
    principale->addLayout(liste, 1);
    principale->addLayout(stato);

    connect(ButtonSelDich, &QPushButton::clicked, this, [this] { spuntaTutti(TreeListDich, true); });
    connect(ButtonDeselDich, &QPushButton::clicked, this, [this] { spuntaTutti(TreeListDich, false); });
    connect(ButtonSelElem, &QPushButton::clicked, this, [this] { spuntaTutti(TreeListElem, true); });
    connect(ButtonDeselElem, &QPushButton::clicked, this, [this] { spuntaTutti(TreeListElem, false); });
    connect(ButtonElabora, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("Elabora"), [this] { Elabora(); }); });
    PosizionaForm(this, false, false);
}

TCtrlElemForm::~TCtrlElemForm() = default;

// The read is queued with a zero timer so that the window appears first. m_avviato limits it to
// the first show.
void TCtrlElemForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!m_avviato) {
        m_avviato = true;
        QTimer::singleShot(0, this, [this] { Guarded(QStringLiteral("BuildListView"), [this] { BuildListView(); }); });
    }
}

// During a run, closing the window becomes the question whether to stop. Elabora does not close
// the dialog afterwards, so the operator has to close it again once the run has ended.
void TCtrlElemForm::reject()
{
    if (m_inEsecuzione) {
        Guarded(QStringLiteral("Elabora"), [this] { Elabora(); });
        return;
    }
    QDialog::reject();
}

void TCtrlElemForm::BuildListView()
{
    // Also set here, so that a direct call made before the first show is not followed by a second
    // build.
    m_avviato = true;
    Ui().processEvents();
    TreeListDich->setUpdatesEnabled(false);
    TreeListElem->setUpdatesEnabled(false);
    TreeListDich->clear();
    TreeListElem->clear();
    // The tables come from the definitions and not from the query below, so this list is complete
    // even when reading the declarants fails.
    const QList<TQuadroElementi> quadri = ElencoQuadriAdElementi();
    for (const TQuadroElementi& q : quadri)
        rigaSpuntabile(TreeListElem, {q.Titolo, q.NomeTabella});
    ProgressBar->setValue(0);
    PanelCF->clear();
    PanelTabella->clear();
    PanelCF->show();
    PanelTabella->hide();
    ProgressBar->show();
    ImpostaCursore();
    TUniQuery* q = nullptr;
    int righe = 0;
    try {
        QStringList colonne{QStringLiteral("key1")};
        // Unconfigured name fields are left out of the SELECT, since an empty column name would
        // break the statement. key1 stays first because the rows are filled by position.
        for (const QString& c : {PrgConf.CurrDich.NomeCampoCognome, PrgConf.CurrDich.NomeCampoNome})
            if (!c.isEmpty())
                colonne << c;
        q = EseguiQuery((SQLSelect(colonne) + SQLFrom(tabellaDichiaranti()) + SQLOrderBy({QStringLiteral("key1")}, true))
                            .Testo);
        if (q) {
            righe = q->RecordCount();
            int n = 0;
            for (q->First(); !q->Eof(); q->Next()) {
                ++n;
                QStringList testi;
                // Field c ends up in column c + 1, as rigaSpuntabile adds the check column.
                // testi.first() below is therefore the code.
                for (int c = 0; c < q->FieldCount(); ++c)
                    testi << q->Fields(c).AsString();
                rigaSpuntabile(TreeListDich, testi);
                PanelCF->setText(QStringLiteral("Codice fiscale: ") + testi.first());
                ProgressBar->setValue(CalcolaPercentuale(righe, n));
            }
            ChiudiDataSet(q);
            // Tells the catch block that there is no open query left to close.
            q = nullptr;
        }
    } catch (...) {
        if (q)
            ChiudiDataSet(q);
        LogEccezione(QStringLiteral("BuildListView"));
    }
    // righe stays 0 when the query gives no data set or fails before the count, and the caption
    // then reads (0).
    LabelDich->setText(QStringLiteral(" Elenco dichiaranti (") + IntToStr(righe) + QStringLiteral(")"));
    LabelElem->setText(QStringLiteral(" Lista elementi (") + IntToStr(quadri.size()) + QStringLiteral(")"));
    // The widths depend on the texts, so they are set after the fill, and before updates are
    // turned on again so that the columns are not seen moving.
    ColonneIntere(TreeListDich);
    ColonneIntere(TreeListElem);
    TreeListDich->setUpdatesEnabled(true);
    TreeListElem->setUpdatesEnabled(true);
    RipristinaCursore();
    PanelCF->hide();
    PanelTabella->hide();
    ProgressBar->hide();
}

// Called with true and then false around each run, which also keeps setting and restoring the
// cursor in pairs. ButtonElabora is not among the buttons disabled, because it is the one that
// stops the run.
void TCtrlElemForm::ImpostaInEsecuzione(bool inEsecuzione)
{
    m_inEsecuzione = inEsecuzione;
    ButtonElabora->setText(inEsecuzione ? QStringLiteral("Interrompi") : QStringLiteral("Elabora"));
    for (QPushButton* b : {ButtonSelDich, ButtonDeselDich, ButtonSelElem, ButtonDeselElem})
        b->setEnabled(!inEsecuzione);
    PanelCF->setVisible(inEsecuzione);
    PanelTabella->setVisible(inEsecuzione);
    ProgressBar->setVisible(inEsecuzione);
    if (inEsecuzione) {
        PanelCF->clear();
        PanelTabella->clear();
        ProgressBar->setValue(0);
        ImpostaCursore();
    } else {
        RipristinaCursore();
    }
}

// The first click starts the run. A click during the run comes in through the loop's processEvents
// as a nested call: it asks, may raise m_interrompi, and returns to the loop, which tests the flag
// before each declarant and each table.
void TCtrlElemForm::Elabora()
{
    if (m_inEsecuzione) {
        if (chiediInterruzione())
            m_interrompi = true;
        return;
    }
    const auto spuntati = [](const QTreeWidget* lista) {
        int n = 0;
        for (int i = 0; i < lista->topLevelItemCount(); ++i)
            n += spuntata(lista->topLevelItem(i)) ? 1 : 0;
        return n;
    };
    // The work is the product of the two lists: 3 declarants and 4 tables make 12 renumberings.
    // With either list unticked there would be none, so the operator is told instead.
    if (spuntati(TreeListDich) == 0 || spuntati(TreeListElem) == 0) {
        ViewMessaggioTesto(QStringLiteral("Nessun dichiarante o quadro spuntato: spuntare quelli da controllare."),
                           QStringLiteral("Controllo elementi"), MSG_KIND_ATTENZIONE);
        return;
    }
    if (TreeListDich->topLevelItemCount() > 0)
        TreeListDich->setCurrentItem(TreeListDich->topLevelItem(0));
    // Comes before processEvents, so that a second click met there asks to stop and does not start
    // a nested run.
    ImpostaInEsecuzione(true);
    int controllati = 0;
    Ui().processEvents();
    // Declared outside the try so that the log can name the code being processed when an exception
    // ended the loop.
    QString codice;
    QStringList nonRiusciti;
    try {
        const int totale = TreeListDich->topLevelItemCount();
        for (int i = 0; i < totale && !m_interrompi; ++i) {
            QTreeWidgetItem* dich = TreeListDich->topLevelItem(i);
            // The current row moves over unticked declarants too, so the list scrolls along with
            // the walk.
            TreeListDich->setCurrentItem(dich);
            TreeListDich->scrollToItem(dich);
            if (!spuntata(dich))
                continue;
            codice = dich->text(COLONNA_CODICE);
            // Counted when its tables are about to be walked, so a declarant on which the run was
            // stopped is included in the final number.
            ++controllati;
            PanelCF->setText(QStringLiteral("Codice fiscale: ") + codice);
            // The percentage is over all the rows, ticked or not: the ticked row at index 49 of
            // 200 reports 50 of 200.
            ProgressBar->setValue(CalcolaPercentuale(totale, i + 1));
            Ui().processEvents();
            // A stop is also honoured between two tables. The declarant in progress may then have
            // its first tables renumbered and the others as they were.
            for (int j = 0; j < TreeListElem->topLevelItemCount() && !m_interrompi; ++j) {
                const QTreeWidgetItem* quadro = TreeListElem->topLevelItem(j);
                if (!spuntata(quadro))
                    continue;
                const QString tabella = quadro->text(COLONNA_TABELLA);
                PanelTabella->setText(QStringLiteral("Nome tabella: ") + tabella);
                // a renumbering that did not go through leaves the rows as they were: name it
                if (!RicompattaElementi(tabella, codice))
                    nonRiusciti << codice + QStringLiteral(" - ") + tabella;
                Ui().processEvents();
            }
        }
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("Elabora"), {QStringLiteral("CodFisc: ") + codice});
    }
    ImpostaInEsecuzione(false);
    // The flag is copied for the messages and cleared, otherwise the next run would stop before
    // its first declarant.
    const bool interrotto = m_interrompi;
    m_interrompi = false;
    if (!nonRiusciti.isEmpty())
        ViewMessaggio(QStringList{interrotto ? QStringLiteral("Operazione interrotta")
                                             : QStringLiteral("Operazione terminata con errori"),
                                  QStringLiteral("Elementi non ricompattati (codice fiscale - tabella):")}
                          + nonRiusciti,
                      QString(), MSG_KIND_ATTENZIONE);
    else
        ViewMessaggio({interrotto ? QStringLiteral("Operazione interrotta") : QStringLiteral("Operazione completata"),
                       QStringLiteral("Elementi controllati e rinumerati per ") + IntToStr(controllati)
                           + (controllati == 1 ? QStringLiteral(" dichiarante.") : QStringLiteral(" dichiaranti."))},
                      QStringLiteral("Controllo elementi"), MSG_KIND_INFORMAZIONE);
}

// ---------------------------------------------------------------- element deletion

TDeleteElemForm::TDeleteElemForm(QWidget* parent) : QDialog(parent)
{
    // This window opens empty and reads nothing by itself: the lists fill when a code is confirmed
    // with Enter or chosen through "Elenco".
    setObjectName(QStringLiteral("DeleteElemForm"));
    setWindowTitle(QStringLiteral("Cancella elementi"));
    setMinimumSize(700, 500);
    setSizeGripEnabled(true);

    auto* dich = new QGroupBox(QStringLiteral("Dichiarante"), this);
    auto* etichettaCF = new QLabel(QStringLiteral("Codice fiscale"), dich);
    EditCF = new QLineEdit(dich);
    EditCF->setObjectName(QStringLiteral("EditCF"));
    etichettaCF->setBuddy(EditCF);
    ButtonElenco = bottone(dich, QStringLiteral("Elenco"), QStringLiteral("ButtonElenco"));
    auto* ld = new QHBoxLayout(dich);
    ld->addWidget(etichettaCF);
    ld->addWidget(EditCF);
    ld->addWidget(ButtonElenco);
    auto* selezione = new QGroupBox(QStringLiteral("Selezione"), this);
    ButtonSelTutti = bottone(selezione, QStringLiteral("Seleziona tutti"), QStringLiteral("ButtonSelTutti"));
    ButtonDeselTutti = bottone(selezione, QStringLiteral("Deseleziona tutti"), QStringLiteral("ButtonDeselTutti"));
    auto* ls = new QHBoxLayout(selezione);
    ls->addWidget(ButtonSelTutti);
    ls->addWidget(ButtonDeselTutti);
    auto* azioni = new QGroupBox(QStringLiteral("Azioni"), this);
    ButtonElimina = bottone(azioni, QStringLiteral("Elimina"), QStringLiteral("ButtonElimina"));
    auto* la = new QHBoxLayout(azioni);
    la->addWidget(ButtonElimina);

    auto* labelQuadri = new QLabel(QStringLiteral("Lista quadri"), this);
    // This list has no check column, unlike the other lists here: the title is column 0 and the
    // table name column 1, which is where QuadroCorrenteCambiato reads it.
    cxTreeListQuadri = lista(this, QStringLiteral("cxTreeListQuadri"),
                             {QStringLiteral("Descrizione quadro"), QStringLiteral("Nome file"),
                              QStringLiteral("Data ultima modifica")});
    cxTreeListQuadri->header()->resizeSection(0, 300);
    auto* labelElem = new QLabel(QStringLiteral("Lista elementi"), this);
    cxTreeListElem = lista(this, QStringLiteral("cxTreeListElem"),
                           {QStringLiteral("Elimina"), QStringLiteral("Elemento"), QStringLiteral("Ultima modifica"),
                            QStringLiteral("Modificato da:")});
    // Several rows can be highlighted, but highlighting does not count as choosing: Selezionati
    // and Elimina look at the check boxes alone.
    cxTreeListElem->setSelectionMode(QAbstractItemView::ExtendedSelection);

    PanelStato = pannello(this, QStringLiteral("PanelStato"), 500);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->hide();

    auto* barre = new QHBoxLayout;
    barre->addWidget(dich);
    barre->addWidget(selezione);
    barre->addWidget(azioni);
    barre->addStretch();
    auto* liste = new QHBoxLayout;
    auto* colQuadri = new QVBoxLayout;
    colQuadri->addWidget(labelQuadri);
    colQuadri->addWidget(cxTreeListQuadri, 1);
    auto* colElem = new QVBoxLayout;
    colElem->addWidget(labelElem);
    colElem->addWidget(cxTreeListElem, 1);
    liste->addLayout(colQuadri, 3);
    liste->addLayout(colElem, 2);
    auto* stato = new QHBoxLayout;
    stato->addWidget(PanelStato);
    stato->addWidget(ProgressBar, 1);
    auto* principale = new QVBoxLayout(this);
    principale->addLayout(barre);
    principale->addLayout(liste, 1);
    principale->addLayout(stato);

    ButtonElimina->setEnabled(false);
    // The lists follow the code only on Enter. While the operator is typing they still belong to
    // the code loaded before.
    connect(EditCF, &QLineEdit::returnPressed, this,
            [this] { Guarded(QStringLiteral("BuildListQuadri"), [this] { BuildListQuadri(); }); });
    connect(ButtonElenco, &QPushButton::clicked, this, [this] { Guarded(QStringLiteral("Elenco"), [this] { Elenco(); }); });
    connect(ButtonSelTutti, &QPushButton::clicked, this, [this] { SelezionaTutti(true); });
    connect(ButtonDeselTutti, &QPushButton::clicked, this, [this] { SelezionaTutti(false); });
    connect(ButtonElimina, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("Elimina"), [this] { Elimina(); }); });
    // Moving to another table rebuilds the elements. The first table is loaded through this signal
    // as well, when BuildListQuadri makes it current.
    connect(cxTreeListQuadri, &QTreeWidget::currentItemChanged, this,
            [this] { Guarded(QStringLiteral("BuildListElem"), [this] { QuadroCorrenteCambiato(); }); });
    connect(cxTreeListElem, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int colonna) {
        if (colonna == 0 && !m_aggiornando)
            AggiornaSelezione();
    });
    PosizionaForm(this, false, false);
}

TDeleteElemForm::~TDeleteElemForm() = default;

// During a run this asks whether to stop and leaves the window open. If the operator stops,
// Elimina closes the window itself after its final message.
void TDeleteElemForm::reject()
{
    if (m_inEsecuzione) {
        Guarded(QStringLiteral("Elimina"), [this] { Elimina(); });
        return;
    }
    QDialog::reject();
}

void TDeleteElemForm::BuildListQuadri()
{
    // the code stays as typed: the lists compare it to the stored key as it stands
    const QString codice = EditCF->text().trimmed();
    m_aggiornando = true;
    cxTreeListElem->clear();
    m_aggiornando = false;
    {
        // Clearing the list drops its current row, and the signal for that would run
        // QuadroCorrenteCambiato in the middle of this reset.
        const QSignalBlocker blocco(cxTreeListQuadri);
        cxTreeListQuadri->clear();
    }
    m_currNomeTabella.clear();
    // Remembers the code the lists were built for. BuildListElem and Elimina use this copy and not
    // the edit, so a code typed over without Enter cannot become the target of a deletion.
    m_codiceElenco = codice;
    AggiornaSelezione();
    // An empty code just leaves both lists cleared and "Elimina" disabled.
    if (codice.isEmpty())
        return;
    ImpostaCursore();
    try {
        for (const TQuadroElementi& q : ElencoQuadriAdElementi()) {
            // The same condition serves the count and the latest change. Tables without a row for
            // the code are skipped, so each table listed had at least one element when it was
            // read.
            const TIstruzioneSQL condizione(QStringLiteral("key1 = ?"), {codice});
            if (SQLGetCount(q.NomeTabella, QStringLiteral("key1"), condizione, 0).toInt() == 0)
                continue;
            // a table has no file date of its own: the latest change of the code's rows
            const QString ultima = SQLGetMax(q.NomeTabella, QStringLiteral("ultmoddate"), condizione, QString()).toString();
            // The row is made without a parent and added with the list's signals held, so no
            // element list is built while the tables are still being examined. Once added, the row
            // belongs to the list.
            auto* item = new QTreeWidgetItem(QStringList{q.Titolo, q.NomeTabella, testoUltimaModifica(ultima)});
            const QSignalBlocker blocco(cxTreeListQuadri);
            cxTreeListQuadri->addTopLevelItem(item);
        }
    } catch (...) {
        // Tables found before the failure stay listed, but none is made current here, so the
        // element list remains empty.
        RipristinaCursore();
        LogEccezione(QStringLiteral("BuildListQuadri"));
        return;
    }
    RipristinaCursore();
    ColonneIntere(cxTreeListQuadri);
    // Done outside any signal blocker on purpose: the change of current row is what loads the
    // elements of the first table.
    if (cxTreeListQuadri->topLevelItemCount() > 0)
        cxTreeListQuadri->setCurrentItem(cxTreeListQuadri->topLevelItem(0));
}

// With no current row the table name becomes empty, and BuildListElem then clears the elements
// without running a query.
void TDeleteElemForm::QuadroCorrenteCambiato()
{
    const QTreeWidgetItem* item = cxTreeListQuadri->currentItem();
    m_currNomeTabella = item ? item->text(1) : QString();
    BuildListElem();
}

void TDeleteElemForm::BuildListElem()
{
    m_aggiornando = true;
    cxTreeListElem->clear();
    m_aggiornando = false;
    if (!m_currNomeTabella.isEmpty()) {
        TUniQuery* q = nullptr;
        try {
            // A table name cannot be a bound parameter, so it is joined to the text; it comes from
            // the definitions through the list of tables. The code is bound.
            q = EseguiQuery(TIstruzioneSQL(QStringLiteral("select key1, key2, ultmoddate, username from ")
                                               + m_currNomeTabella + QStringLiteral(" where key1 = ? order by key2 asc"),
                                           {m_codiceElenco}));
            if (q) {
                m_aggiornando = true;
                // Fields 1 to 3 fill columns 1 to 3, after the check box. Column 1 is thus key2,
                // the number Elimina uses to find the row; key1 is the same in all the rows and is
                // not shown.
                for (q->First(); !q->Eof(); q->Next())
                    rigaSpuntabile(cxTreeListElem,
                                   {q->Fields(1).AsString(), testoUltimaModifica(q->Fields(2).AsString()),
                                    q->Fields(3).AsString()});
                m_aggiornando = false;
                ChiudiDataSet(q);
            }
        } catch (...) {
            // Lowered on failure too, otherwise the operator's later ticks would no longer update
            // the count and the button.
            m_aggiornando = false;
            if (q)
                ChiudiDataSet(q);
            LogEccezioneParametri(QStringLiteral("BuildListElem"), {QStringLiteral("Nome tabella: ") + m_currNomeTabella});
        }
    }
    AggiornaSelezione();
}

// Lets the operator pick a declarant from a grid over their table, then loads the lists for the
// chosen code as Enter would.
void TDeleteElemForm::Elenco()
{
    const QString lista = PrgConf.SelDich.View.ListaNomeCampi;
    // the column list is read from the definition: its names pass the builders' check
    TIstruzioneSQL istruzione = SQLSelect({}) + SQLFrom(tabellaDichiaranti());
    // The first name in the list becomes the sort column: "key1, nome" sorts by key1. With no
    // comma no sort is added.
    if (lista.contains(QLatin1Char(',')))
        istruzione = istruzione + SQLOrderBy({lista.section(QLatin1Char(','), 0, 0).trimmed()}, true);
    const QString sql = istruzione.Testo;
    QVariant valore;
    if (!ViewDBGridFormBySQL(sql, lista.split(QLatin1Char(','), Qt::SkipEmptyParts), QString(), QString(), false,
                             QString(), QStringLiteral("Nessuna anagrafica trovata"), valore, QStringLiteral("key1"),
                             PrgConf.SelDich.IdRes, EditCF->text().trimmed(), QStringLiteral("key1"),
                             PrgConf.SelDich.LabelCaption))
        return;
    // A blank value, like a false result from the grid, keeps the present code and its lists.
    if (valore.toString().trimmed().isEmpty())
        return;
    // Setting the text from code does not emit returnPressed, so the lists have to be rebuilt
    // explicitly.
    EditCF->setText(valore.toString().trimmed());
    BuildListQuadri();
}

int TDeleteElemForm::Selezionati() const
{
    int n = 0;
    for (int i = 0; i < cxTreeListElem->topLevelItemCount(); ++i)
        n += spuntata(cxTreeListElem->topLevelItem(i)) ? 1 : 0;
    return n;
}

// While a run is active the button reads "Interrompi", so it must not be disabled when the count
// falls to zero.
void TDeleteElemForm::AggiornaSelezione()
{
    const int n = Selezionati();
    if (!m_inEsecuzione)
        ButtonElimina->setEnabled(n > 0);
    PanelStato->setText(QStringLiteral("Selezionati: ") + IntToStr(n));
}

// One recount at the end replaces one for each row changed.
void TDeleteElemForm::SelezionaTutti(bool seleziona)
{
    m_aggiornando = true;
    spuntaTutti(cxTreeListElem, seleziona);
    m_aggiornando = false;
    AggiornaSelezione();
}

void TDeleteElemForm::ImpostaInEsecuzione(bool inEsecuzione)
{
    m_inEsecuzione = inEsecuzione;
    ButtonElimina->setText(inEsecuzione ? QStringLiteral("Interrompi") : QStringLiteral("Elimina"));
    // "Elenco", the code edit and the list of tables are all blocked during a run: using any of
    // them could rebuild the element list while Elimina is walking its rows and holding pointers
    // to them.
    for (QPushButton* b : {ButtonSelTutti, ButtonDeselTutti, ButtonElenco})
        b->setEnabled(!inEsecuzione);
    EditCF->setEnabled(!inEsecuzione);
    cxTreeListQuadri->setEnabled(!inEsecuzione);
    // Needed to stop a run. After a run BuildListElem recounts the ticks of the new rows and
    // disables the button.
    ButtonElimina->setEnabled(true);
    ProgressBar->setVisible(inEsecuzione);
    if (inEsecuzione) {
        PanelStato->clear();
        ProgressBar->setValue(0);
        ImpostaCursore();
    } else {
        RipristinaCursore();
    }
}

// Deletes the ticked elements of the current table and renumbers the rest. Called again during the
// run, it just asks and may raise m_interrompi. Stopping is not undoing: the loop ends, but the
// renumbering and the commit still take place for the elements deleted so far.
void TDeleteElemForm::Elimina()
{
    if (m_inEsecuzione) {
        if (chiediInterruzione())
            m_interrompi = true;
        return;
    }
    if (m_currNomeTabella.isEmpty() || m_codiceElenco.isEmpty())
        return;
    const int totale = Selezionati();
    if (totale == 0) {
        ViewMessaggioTesto(QStringLiteral("Nessun elemento selezionato!"), QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    // Local copies keep the deletions, the renumbering and the final message on the same table and
    // code, though events are processed in between.
    const QString tabella = m_currNomeTabella;
    const QString codice = m_codiceElenco;
    ImpostaInEsecuzione(true);
    cxTreeListElem->setFocus();
    Ui().processEvents();
    QStringList nonEliminati;
    // Stays false if the transaction does not start, if the renumbering fails or if the commit
    // fails. All three end in the same message that nothing was deleted.
    bool confermato = false;
    // the deletions and the renumbering stand or fall together: the declarant's
    // elements are never left with gaps nor half deleted
    TTransazione transazione;
    if (transazione.Inizia()) {
        try {
            int posizione = 0;
            for (int i = 0; i < cxTreeListElem->topLevelItemCount() && !m_interrompi; ++i) {
                QTreeWidgetItem* item = cxTreeListElem->topLevelItem(i);
                if (!spuntata(item))
                    continue;
                ++posizione;
                const QString numero = item->text(1);
                cxTreeListElem->setCurrentItem(item);
                PanelStato->setText(QStringLiteral("Elemento n: ") + numero);
                ProgressBar->setValue(CalcolaPercentuale(totale, posizione));
                // Delivers a click on "Interrompi". The element just announced is still deleted:
                // with 5 ticked and a stop given at the third, three are deleted.
                Ui().processEvents();
                // A text that is not a number sends no DELETE at all, because the && ends there;
                // the row is reported as not deleted.
                int elemento = 0;
                const bool ok = TryStrToInt(numero, elemento)
                    && EseguiSQL(TIstruzioneSQL(QStringLiteral("delete from ") + tabella
                                                    + QStringLiteral(" where key1 = ? and key2 = ?"),
                                                {codice, elemento}),
                                 {tabella}, QString(), true);
                // A failed element is unticked and noted, and the loop goes on. It does not
                // prevent the others from being committed.
                if (!ok) {
                    m_aggiornando = true;
                    item->setCheckState(0, Qt::Unchecked);
                    m_aggiornando = false;
                    nonEliminati << numero;
                }
            }
            // Renumbering has to wait for the end of the loop, because the rows are found by the
            // numbers on screen. With 2 and 4 ticked out of 5, renumbering right after deleting 2
            // would turn the old 5 into 4, and the second deletion would hit the wrong element.
            PanelStato->setText(QStringLiteral("Ricompatta elementi"));
            Ui().processEvents();
            // The commit is attempted only if the renumbering succeeded, so gaps are never made
            // permanent.
            confermato = RicompattaElementi(tabella, codice) && transazione.Consolida();
        } catch (...) {
            // The transaction is ended before BuildListElem reads the table again, so the list
            // shows the rows as they stand afterwards. This path restores the window and clears
            // the stop flag itself because it returns early.
            transazione.Fine();
            ImpostaInEsecuzione(false);
            m_interrompi = false;
            LogEccezione(QStringLiteral("Elimina"));
            BuildListElem();
            return;
        }
        transazione.Fine();
    }
    ImpostaInEsecuzione(false);
    const bool interrotto = m_interrompi;
    m_interrompi = false;
    // Tested first: the list of elements not deleted only has a meaning when the others were
    // really committed.
    if (!confermato) {
        // nothing was deleted: say so rather than "completed"
        ViewMessaggio({QStringLiteral("Operazione non riuscita: nessun elemento eliminato"),
                       QStringLiteral("Nome tabella: ") + tabella, QStringLiteral("Codice fiscale: ") + codice},
                      QString(), MSG_KIND_ERRORE);
    } else if (!nonEliminati.isEmpty()) {
        ViewMessaggio(QStringList{interrotto ? QStringLiteral("Operazione interrotta")
                                             : QStringLiteral("Operazione terminata con errori"),
                                  QStringLiteral("Elementi non eliminati:")}
                          + nonEliminati,
                      QString(), MSG_KIND_ATTENZIONE);
    } else {
        ViewMessaggioTesto(interrotto ? QStringLiteral("Operazione interrotta") : QStringLiteral("Operazione completata"),
                           QString(), MSG_KIND_INFORMAZIONE);
    }
    // The renumbering has changed key2, so the numbers on screen are out of date. A new deletion
    // based on them would reach other elements.
    BuildListElem();
    // A stopped run closes the window; otherwise it stays open on the new list.
    if (interrotto)
        done(QDialog::Rejected);
}

// ---------------------------------------------------------------- entry points

void ControlloElementi(bool ChiediPrima)
{
    // Shows the notice first when asked to, and goes on only with MR_OK. Exceptions are logged
    // here and do not reach the caller.
    try {
        if (ChiediPrima
            && ViewQueryMessaggio(QStringLiteral("Operazione da effettuare solo su precisa indicazione del servizio clienti."),
                                  QStringLiteral("Controllo elementi"), MSG_KIND_INFORMAZIONE, {BTN_OK, BTN_ANNULLA},
                                  BTN_ANNULLA)
                != MR_OK)
            return;
        // The modal run has its own event loop, so this function can be called again while the
        // window is open. The second call returns without opening another.
        if (FormControllo)
            return;
        TCtrlElemForm form;
        FormControllo = &form;
        // Clears the pointer on any way out, an exception included. Being declared after form it
        // is destroyed before it, so the pointer never refers to a dialog already gone.
        struct Pulizia {
            ~Pulizia() { FormControllo = nullptr; }
        } pulizia;
        Ui().exec(form);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ControlloElementi"), {});
    }
}

// Opens the deletion window with the same protection as ControlloElementi: one window at a time,
// and a pointer cleared before the dialog is destroyed.
void CancellaElementi()
{
    try {
        if (FormCancella)
            return;
        TDeleteElemForm form;
        FormCancella = &form;
        struct Pulizia {
            ~Pulizia() { FormCancella = nullptr; }
        } pulizia;
        Ui().exec(form);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("CancellaElementi"), {});
    }
}
