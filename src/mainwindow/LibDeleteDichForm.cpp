/*
 * Lists the codes held in one database table with a check box each, and deletes the ticked ones
 * one by one. The base dialog owns the whole flow: the first show queues BuildForm, ticks update
 * the count and the button, Elimina asks, runs the loop and calls BuildForm again. The two derived
 * dialogs supply the SELECT, the question texts and the deletion of a single code. Since the loop
 * processes events while it runs, the dialog's flags decide whether a click starts a run or asks
 * to stop the current one, and silence the list's change signal during bulk updates.
 */
#include "mainwindow/LibDeleteDichForm.h"

#include "database/engine/LibDBApi.h"
#include "database/engine/LibTransazione.h"
#include "database/engine/LibDBKey.h"
#include "database/engine/LibRecordDichiarante.h"
#include "database/definitions/LibResUtils.h"
#include "database/schema/LibStatoQuadri.h"
#include "frame/LibForms.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "platform/EventGuard.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Column 0 holds the check box. Elimina reads the code back from this column and passes it to
// EliminaCodice, so its text must stay exactly the key that was read.
constexpr int COLONNA_CODICE = 1;
// The panel and the bar move on rows 50, 100, 150 and so on. A list of 49 rows is built without
// any progress step.
constexpr int PASSO_AVANZAMENTO = 50;
// The verified declarations the question lists one by one; more are counted.
constexpr int MAX_VERIFICATE_ELENCATE = 20;
// Where the command that removes a code from every table is.
const QString DOVE_ELIMINA_CODICE_FISCALE =
    QStringLiteral("(Archivi > Manutenzione > Archivi > Manutenzione tabelle, gruppo \"Codice fiscale\").");

// Push buttons in a QDialog are auto-default unless told otherwise, so Enter could press one of
// them. Turning that off keeps Enter from starting a deletion.
QPushButton* bottone(QWidget* padre, const QString& testo, const QString& nome)
{
    auto* b = new QPushButton(testo, padre);
    b->setObjectName(nome);
    b->setAutoDefault(false);
    return b;
}

QLabel* pannello(QWidget* padre, const QString& testo, const QString& nome, int larghezza)
{
    auto* l = new QLabel(testo, padre);
    l->setObjectName(nome);
    l->setFrameShape(QFrame::StyledPanel);
    l->setMinimumWidth(larghezza);
    return l;
}

} // namespace

// Builds the widgets but reads no data: IstruzioneElenco is pure virtual here and cannot be
// reached in the derived class while the base constructor is still running. The list is filled
// later by BuildForm.
TDeleteElencoForm::TDeleteElencoForm(const QString& etichetta, const QStringList& colonne, QWidget* parent)
    : QDialog(parent)
{
    setMinimumSize(600, 400);
    setSizeGripEnabled(true);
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

    LabelCaption = new QLabel(etichetta, this);
    LabelCaption->setObjectName(QStringLiteral("LabelCaption"));
    cxTreeList1 = new QTreeWidget(this);
    cxTreeList1->setObjectName(QStringLiteral("cxTreeList1"));
    cxTreeList1->setRootIsDecorated(false);
    // One column more than the caller's captions, for the "Elimina" check box in front: three
    // captions make four columns.
    cxTreeList1->setColumnCount(int(colonne.size()) + 1);
    cxTreeList1->setHeaderLabels(QStringList{QStringLiteral("Elimina")} + colonne);
    cxTreeList1->header()->resizeSection(0, 60);
    SpuntaSuTuttaLaCella(cxTreeList1, 0);
    cxTreeList1->header()->resizeSection(COLONNA_CODICE, 180);
    IntestazioniIntere(cxTreeList1->header());

    PanelTotale = pannello(this, QStringLiteral("Totale:"), QStringLiteral("PanelTotale"), 100);
    PanelSelezionati = pannello(this, QStringLiteral("Selezionati:"), QStringLiteral("PanelSelezionati"), 100);
    PanelCF = pannello(this, QStringLiteral("CF:"), QStringLiteral("PanelCF"), 220);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    PanelCF->hide();
    ProgressBar->hide();

    auto* barre = new QHBoxLayout;
    barre->addWidget(selezione);
    barre->addWidget(azioni);
    barre->addStretch();
    auto* stato = new QHBoxLayout;
    stato->addWidget(PanelTotale);
    stato->addWidget(PanelSelezionati);
    stato->addWidget(PanelCF);
    stato->addWidget(ProgressBar, 1);
    auto* principale = new QVBoxLayout(this);
    principale->addLayout(barre);
    principale->addWidget(LabelCaption);
    principale->addWidget(cxTreeList1, 1);
    principale->addLayout(stato);

    // Nothing is ticked yet. AggiornaSelezione enables the button once the count is above zero.
    ButtonElimina->setEnabled(false);
    connect(ButtonSelTutti, &QPushButton::clicked, this, [this] { SelezionaTutti(true); });
    connect(ButtonDeselTutti, &QPushButton::clicked, this, [this] { SelezionaTutti(false); });
    connect(ButtonElimina, &QPushButton::clicked, this, [this] { Guarded(QStringLiteral("Elimina"), [this] { Elimina(); }); });
    // itemChanged also fires for text changes and for check states set by code. The column test
    // and m_aggiornando leave just the operator's own ticks; otherwise ticking 1000 rows at once
    // would recount the 1000 rows 1000 times.
    connect(cxTreeList1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int colonna) {
        if (colonna == 0 && !m_aggiornando)
            AggiornaSelezione();
    });
    PosizionaForm(this, false, false);
}

TDeleteElencoForm::~TDeleteElencoForm() = default;

// The zero timer lets the show event finish before the query starts, so the window is on screen
// while the list fills. m_avviato keeps a later show from reading the table again.
void TDeleteElencoForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!m_avviato) {
        m_avviato = true;
        QTimer::singleShot(0, this, [this] { Guarded(QStringLiteral("BuildForm"), [this] { BuildForm(); }); });
    }
}

// Escape and the window's close button both arrive here. During a run the call goes to Elimina,
// which then just asks whether to stop; the window stays open, and if the operator stops, Elimina
// closes it when its loop has ended.
void TDeleteElencoForm::reject()
{
    if (m_inEsecuzione) {
        Guarded(QStringLiteral("Elimina"), [this] { Elimina(); });
        return;
    }
    QDialog::reject();
}

// Runs after the first show and again at the end of each deletion run, so what the operator sees
// is read from the table and not patched row by row. The ticks are lost with the old rows.
void TDeleteElencoForm::BuildForm()
{
    m_avviato = true;
    // Declared outside the try so that the catch block can close a query that failed half way.
    TUniQuery* q = nullptr;
    Ui().processEvents();
    ProgressBar->setValue(0);
    PanelCF->clear();
    PanelCF->show();
    ProgressBar->show();
    ImpostaCursore();
    // Each new row already belongs to the list when its check state is set, which emits
    // itemChanged. The flag stays up for the whole fill.
    m_aggiornando = true;
    cxTreeList1->setUpdatesEnabled(false);
    cxTreeList1->clear();
    PanelTotale->setText(QStringLiteral("Totale:"));
    try {
        q = EseguiQuery(IstruzioneElenco());
        if (q) {
            const int righe = q->RecordCount();
            int n = 0;
            for (q->First(); !q->Eof(); q->Next()) {
                ++n;
                const QString codice = q->Fields(0).AsString();
                auto* item = new QTreeWidgetItem(cxTreeList1);
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(0, Qt::Unchecked);
                item->setText(COLONNA_CODICE, codice);
                // Field c goes to column c + 1: field 1 to column 2, field 2 to column 3. When the
                // statement has just two fields the loop ends after the first, and further fields
                // beyond the third are ignored.
                for (int c = 1; c < q->FieldCount() && c < 3; ++c)
                    item->setText(c + 1, q->Fields(c).AsString());
                if (n % PASSO_AVANZAMENTO == 0) {
                    const QString testo = QStringLiteral("Codice fiscale: ") + codice;
                    const int percentuale = CalcolaPercentuale(righe, n);
                    PanelCF->setText(testo);
                    ProgressBar->setValue(percentuale);
                    emit avanzamentoCostruzione(testo, percentuale);
                }
            }
            // Written after the last row has been read, so an interrupted read leaves the bare
            // "Totale:" without a number.
            PanelTotale->setText(QStringLiteral("Totale: ") + IntToStr(righe));
            ChiudiDataSet(q);
        }
    } catch (...) {
        if (q)
            ChiudiDataSet(q);
        LogEccezioneParametri(QStringLiteral("BuildForm"), {QStringLiteral("SQL: ") + IstruzioneElenco()});
    }
    cxTreeList1->setUpdatesEnabled(true);
    m_aggiornando = false;
    RipristinaCursore();
    // One recount makes up for those silenced above. The new rows are unticked, so it shows 0 and
    // disables "Elimina", unless a run is still marked as active.
    AggiornaSelezione();
    PanelCF->hide();
    ProgressBar->hide();
}

int TDeleteElencoForm::Selezionati() const
{
    int n = 0;
    for (int i = 0; i < cxTreeList1->topLevelItemCount(); ++i)
        n += cxTreeList1->topLevelItem(i)->checkState(0) == Qt::Checked ? 1 : 0;
    return n;
}

// During a run the button reads "Interrompi" and must stay usable even if failed codes are
// unticked and the count drops to zero, so its state is left alone then.
void TDeleteElencoForm::AggiornaSelezione()
{
    const int n = Selezionati();
    if (!m_inEsecuzione)
        ButtonElimina->setEnabled(n > 0);
    PanelSelezionati->setText(QStringLiteral("Selezionati: ") + IntToStr(n));
}

// The flag turns one recount per row into a single recount at the end.
void TDeleteElencoForm::SelezionaTutti(bool seleziona)
{
    m_aggiornando = true;
    for (int i = 0; i < cxTreeList1->topLevelItemCount(); ++i)
        cxTreeList1->topLevelItem(i)->setCheckState(0, seleziona ? Qt::Checked : Qt::Unchecked);
    m_aggiornando = false;
    AggiornaSelezione();
}

// Switches the window between idle and running. The calls must come in pairs, true then false,
// because the wait cursor is set by one and restored by the other.
void TDeleteElencoForm::ImpostaInEsecuzione(bool inEsecuzione)
{
    m_inEsecuzione = inEsecuzione;
    ButtonElimina->setText(inEsecuzione ? QStringLiteral("Interrompi") : QStringLiteral("Elimina"));
    ButtonSelTutti->setEnabled(!inEsecuzione);
    ButtonDeselTutti->setEnabled(!inEsecuzione);
    // Enabled in both directions: while running it is the way to stop. After a run the caller must
    // follow with AggiornaSelezione, which disables it again when nothing is ticked.
    ButtonElimina->setEnabled(true);
    if (inEsecuzione) {
        PanelCF->clear();
        PanelCF->show();
        ProgressBar->setValue(0);
        ProgressBar->show();
        ImpostaCursore();
    } else {
        ProgressBar->hide();
        RipristinaCursore();
    }
}

// Has two roles, chosen by m_inEsecuzione. Idle, it starts a run; running, it is a nested call
// made from the loop's processEvents, which asks and at most raises m_interrompi. The outer call
// is suspended while the question is open and reads the flag before the next row.
void TDeleteElencoForm::Elimina()
{
    if (m_inEsecuzione) {
        // "Fine" is the caption given to the cancel button, so MR_CANCEL means stop and other
        // answers resume the run.
        if (ViewQueryMessaggio(QStringLiteral("Ripredere l'esecuzione?"), QString(), MSG_KIND_ATTENZIONE,
                               {BTN_OK, BTN_ANNULLA}, BTN_OK, {QStringLiteral("Riprendi"), QStringLiteral("Fine")})
            == MR_CANCEL)
            m_interrompi = true;
        return;
    }
    const int totale = Selezionati();
    if (totale == 0) {
        ViewMessaggioTesto(QStringLiteral("Nessun dichiarante selezionato!"), QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    QStringList spuntati;
    for (int i = 0; i < cxTreeList1->topLevelItemCount(); ++i)
        if (cxTreeList1->topLevelItem(i)->checkState(0) == Qt::Checked)
            spuntati << cxTreeList1->topLevelItem(i)->text(COLONNA_CODICE);
    // The question is made of the fixed opening, the derived class's object, its warnings about
    // the ticked codes and its notes. Any answer but MR_YES returns before anything has been
    // touched.
    if (ViewQueryMessaggioRighe(QStringList{QStringLiteral("ATTENZIONE: Si vuole procedere con la cancellazione dei"),
                                            OggettoDomanda()}
                                    + AvvisiDomanda(spuntati) + NoteDomanda(),
                                QString(), MSG_KIND_ATTENZIONE, {BTN_SI, BTN_NO}, BTN_NO)
        != MR_YES)
        return;

    // Must come before processEvents: a second click delivered there then finds the run marked as
    // active and asks to stop, instead of starting another run inside this one.
    ImpostaInEsecuzione(true);
    cxTreeList1->setFocus();
    Ui().processEvents();
    QStringList nonCancellati;
    try {
        int posizione = 0;
        for (int i = 0; i < cxTreeList1->topLevelItemCount() && !m_interrompi; ++i) {
            QTreeWidgetItem* item = cxTreeList1->topLevelItem(i);
            if (item->checkState(0) != Qt::Checked)
                continue;
            // Counts the ticked rows, to match totale: with 4 ticked among 500, the second one
            // reports 2 of 4, wherever it stands in the list.
            ++posizione;
            const QString codice = item->text(COLONNA_CODICE);
            cxTreeList1->setCurrentItem(item);
            PanelCF->setText(QStringLiteral("Codice fiscale: ") + codice);
            ProgressBar->setValue(CalcolaPercentuale(totale, posizione));
            // Lets the window repaint and delivers a click on "Interrompi". A stop chosen here
            // takes effect before the next row; the code just announced is still deleted.
            Ui().processEvents();
            // each code's deletion stands or falls whole
            bool ok = false;
            // One transaction per code: those already committed stay deleted when a later one
            // fails. A transaction that does not start leaves ok false, so the code is reported
            // like any other failure.
            TTransazione transazione;
            if (transazione.Inizia()) {
                ok = EliminaCodice(codice) && transazione.Consolida();
                transazione.Fine();
            }
            if (!ok) {
                m_aggiornando = true;
                item->setCheckState(0, Qt::Unchecked);
                m_aggiornando = false;
                nonCancellati << codice;
            }
        }
    } catch (...) {
        LogEccezione(QStringLiteral("Elimina"));
    }
    // Done while the run is still marked as active, because BuildForm processes events too and a
    // click there must not start a second run.
    BuildForm();
    ImpostaInEsecuzione(false);
    AggiornaSelezione();
    // Kept in a local and cleared at once: a flag left up would end the next run before its first
    // row.
    const bool interrotto = m_interrompi;
    m_interrompi = false;
    if (interrotto)
        setResult(QDialog::Rejected);
    if (!nonCancellati.isEmpty()) {
        // a code left in place is not an operation completed
        ViewMessaggio(QStringList{interrotto ? QStringLiteral("Operazione interrotta")
                                             : QStringLiteral("Operazione terminata con errori"),
                                  QStringLiteral("Codici non cancellati:")}
                          + nonCancellati,
                      QString(), MSG_KIND_ATTENZIONE);
    } else {
        ViewMessaggioTesto(interrotto ? QStringLiteral("Operazione interrotta") : QStringLiteral("Operazione completata"),
                           QString(), MSG_KIND_INFORMAZIONE);
    }
    // Only a stopped run closes the window. After a normal end it stays open on the rebuilt list.
    if (interrotto)
        done(QDialog::Rejected);
}

// ---------------------------------------------------------------- declarants

TDeleteDichForm::TDeleteDichForm(QWidget* parent)
    : TDeleteElencoForm(QStringLiteral(" Elenco dichiaranti"),
                        PrgConf.CurrDich.NomeCampoNome.isEmpty()
                            ? QStringList{PrgConf.SelDich.LabelCaption, QStringLiteral("Denominazione")}
                            : QStringList{PrgConf.SelDich.LabelCaption, QStringLiteral("Cognome/Denominazione"),
                                          QStringLiteral("Nome")},
                        parent)
{
    setObjectName(QStringLiteral("DeleteDichForm"));
    setWindowTitle(QStringLiteral("Cancellazione ") + PrgConf.SelDich.LabelCaption);
}

// BuildForm places the fields by position, so the key comes first and the name fields follow. With
// both names configured there are three fields, with the surname alone two, in step with the
// captions chosen in the constructor.
QString TDeleteDichForm::IstruzioneElenco() const
{
    QStringList colonne{QStringLiteral("key1")};
    for (const QString& c : {PrgConf.CurrDich.NomeCampoCognome, PrgConf.CurrDich.NomeCampoNome})
        if (!c.isEmpty())
            colonne << c;
    const QString tabella = GetNomeTabella(PrgConf.SelDich.IdRes, meMessaggio);
    if (tabella.isEmpty())
        GeneraEccezione(QStringLiteral("Tabella dei dichiaranti non definita"), QStringLiteral("BuildForm"));
    return (SQLSelect(colonne) + SQLFrom(tabella)).Testo;
}

QStringList TDeleteDichForm::NoteDomanda() const
{
    return {QString(), QStringLiteral("Viene eliminato il solo frontespizio: le righe dei quadri restano nell'archivio"),
            QStringLiteral("e tornano se lo stesso codice viene creato di nuovo."),
            QStringLiteral("Per eliminare anche i quadri usare \"Elimina codice fiscale\""),
            DOVE_ELIMINA_CODICE_FISCALE};
}

QStringList TDeleteDichForm::AvvisiDomanda(const QStringList& codici) const
{
    // a verified declaration is read-only to the section commands: its deletion is
    // never a surprise
    const QStringList verificate = DichiarazioniVerificate(codici);
    if (verificate.isEmpty())
        return {};
    QStringList righe{QString(),
                      verificate.size() == 1
                          ? QStringLiteral("Tra i dichiaranti selezionati 1 ha la dichiarazione verificata:")
                          : QStringLiteral("Tra i dichiaranti selezionati ") + IntToStr(verificate.size())
                                + QStringLiteral(" hanno la dichiarazione verificata:")};
    // At most 20 lines are used, the closing count included. 20 verified codes are all listed;
    // with 21, 19 are listed and the last line says "altre 2", so it never stands for a single
    // code.
    const int mostrati = verificate.size() > MAX_VERIFICATE_ELENCATE ? MAX_VERIFICATE_ELENCATE - 1
                                                                     : int(verificate.size());
    for (int i = 0; i < mostrati; ++i)
        righe << QStringLiteral(" - ") + verificate[i];
    if (mostrati < verificate.size())
        righe << QStringLiteral(" ... e altre ") + IntToStr(verificate.size() - mostrati);
    righe << (verificate.size() == 1 ? QStringLiteral("Anche il suo frontespizio viene eliminato.")
                                     : QStringLiteral("Anche il loro frontespizio viene eliminato."));
    return righe;
}

// A false result makes Elimina leave the transaction uncommitted and add the code to those not
// deleted.
bool TDeleteDichForm::EliminaCodice(const QString& codice)
{
    return EliminaDichiarante(codice);
}

// ---------------------------------------------------------------- single registry

TDeleteAnagUnicaForm::TDeleteAnagUnicaForm(QWidget* parent)
    : TDeleteElencoForm(QStringLiteral(" Elenco anagrafica unica"),
                        {QStringLiteral("Codice fiscale"), QStringLiteral("Cognome/Denominazione"), QStringLiteral("Nome")},
                        parent)
{
    setObjectName(QStringLiteral("DeleteAnagUnicaForm"));
    setWindowTitle(QStringLiteral("Cancellazione anagrafica unica"));
}

QString TDeleteAnagUnicaForm::IstruzioneElenco() const
{
    const QString tabella = GetNomeTabella(0, meMessaggio);
    if (tabella.isEmpty())
        GeneraEccezione(QStringLiteral("Tabella dell'anagrafica unica non definita"), QStringLiteral("BuildForm"));
    return (SQLSelect({QStringLiteral("key1"), QStringLiteral("cogn_rag_s"), QStringLiteral("nome")}) + SQLFrom(tabella)
            + SQLOrderBy({QStringLiteral("key1")}, true))
        .Testo;
}

QStringList TDeleteAnagUnicaForm::NoteDomanda() const
{
    return {QString(),
            QStringLiteral("Viene eliminata la sola scheda dell'anagrafica unica: il frontespizio del dichiarante,"),
            QStringLiteral("gli \"Altri dati\" e le righe dei quadri restano nell'archivio."),
            QStringLiteral("Per eliminare il codice fiscale da tutte le tabelle usare \"Elimina codice fiscale\""),
            DOVE_ELIMINA_CODICE_FISCALE};
}

// Uses the same table id and key column as IstruzioneElenco, so the code shown in the row is the
// one matched. The two must be changed together.
bool TDeleteAnagUnicaForm::EliminaCodice(const QString& codice)
{
    return EliminaRecordsDaIdRes(0, QStringLiteral("key1"), codice);
}

// The dialog lives on the stack for the length of the modal run. An exception is logged here and
// does not reach the caller.
void CreateDeleteDichForm()
{
    try {
        TDeleteDichForm form;
        Ui().exec(form);
    } catch (...) {
        LogEccezione(QStringLiteral("CreateDeleteDichForm"));
    }
}

void CreateDeleteAnagUnicaForm()
{
    try {
        TDeleteAnagUnicaForm form;
        Ui().exec(form);
    } catch (...) {
        LogEccezione(QStringLiteral("CreateDeleteAnagUnicaForm"));
    }
}
