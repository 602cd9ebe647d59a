/*
 * Dialogs that rename, duplicate or delete a tax code across the database tables, or search the
 * tables for a code or a free text. A common base window supplies the input area, the action
 * buttons, the log and two status panels; the derived constructors fill them, so the base
 * constructor must have created the layouts first. A write takes the trimmed input through checks
 * and a confirmation, then calls a database routine that reports back table by table, and the
 * outcome ends in the log and a closing message. Searches take the same path without the
 * confirmation. The functions at the end open one dialog at a time and stop its exceptions from
 * spreading, silent aborts excepted.
 */
#include "mainwindow/LibCodFiscForms.h"

#include "database/definitions/LibResUtils.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/LibDBKey.h"
#include "database/schema/LibCodiceFiscaleTabelle.h"
#include "frame/LibFormati.h"
#include "frame/LibForms.h"
#include "frame/LibMessaggi.h"
#include "masks/LibCodiceFiscale.h"
#include "masks/LibCreaCodFisc.h"
#include "masks/LibDBGridForm.h"
#include "platform/EventGuard.h"
#include "platform/UiService.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Only MR_YES counts as consent; any other result is a refusal, and the callers then return before
// anything is logged or written.
bool Conferma(const QStringList& righe)
{
    return ViewQueryMessaggioRigheSemplice(righe, QString(), MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, BTN_SI) == MR_YES;
}

void Informa(const QStringList& righe)
{
    ViewMessaggio(righe, QString(), MSG_KIND_INFORMAZIONE);
}

// Name of the table that feeds the picker and the info label. It can be empty, and both users test
// for that before they build a statement from it.
QString registro()
{
    return GetNomeTabella(0, meNessuno);
}

// The lines a finished write leaves in the log, and its closing message.
void EsitoInMemo(TCodFiscForm& f, const TEsitoCodiceFiscale& esito, const QString& nuovo)
{
    // Tested first because a code found in the way outranks the other outcomes: the tables holding
    // it are listed, one message closes the matter, and neither the table counts nor Motivo are
    // reported.
    if (!esito.GiaPresente.isEmpty()) {
        for (const TTabellaConteggio& t : esito.GiaPresente)
            f.Memo(QStringLiteral("Codice fiscale già presente nella tabella: ") + t.Tabella);
        const QString riga =
            QStringLiteral("Codice fiscale: ") + nuovo + QStringLiteral(" già presente in una o più tabella");
        f.Memo(riga);
        Informa({QStringLiteral("Impossibile completare l'operazione"), riga});
        return;
    }
    // Written before success is tested, so after a failure the log still shows the tables the
    // result lists with their row counts, followed by the error lines.
    for (const TTabellaConteggio& t : esito.Tabelle)
        f.Memo(QStringLiteral("Tabella: ") + t.Tabella + QStringLiteral(" elaborata (") + IntToStr(t.Righe)
               + QStringLiteral(")"));
    if (esito.Eseguito) {
        f.Memo(QStringLiteral("Operazione completata"));
        Informa({QStringLiteral("Operazione completata con successo")});
        return;
    }
    // The failing table is named only when the result carries one; a failure not tied to a table
    // leaves just the reason.
    if (!esito.TabellaErrore.isEmpty())
        f.Memo(QStringLiteral("Tabella: ") + esito.TabellaErrore + QStringLiteral(" errore"));
    f.Memo(esito.Motivo);
    ViewMessaggio({QStringLiteral("Impossibile completare l'operazione"), esito.Motivo}, QString(), MSG_KIND_ERRORE);
}

} // namespace

// ---------------------------------------------------------------- the common window

TCodFiscForm::TCodFiscForm(const QString& titolo, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(titolo);
    auto* principale = new QVBoxLayout(this);
    auto* barra = new QHBoxLayout;
    auto* selezione = new QGroupBox(QStringLiteral("Selezione"));
    // Kept as a member, like m_azioni below, because editCodice and azione append to these layouts
    // later, from the derived constructors.
    m_selezione = new QVBoxLayout(selezione);
    barra->addWidget(selezione, 1);
    auto* azioni = new QGroupBox(QStringLiteral("Azione"));
    m_azioni = new QHBoxLayout(azioni);
    barra->addWidget(azioni);
    principale->addLayout(barra);
    LabelInfoDich = new QLabel;
    principale->addWidget(LabelInfoDich);
    MemoResult = new QPlainTextEdit;
    MemoResult->setObjectName(QStringLiteral("MemoResult"));
    MemoResult->setReadOnly(true);
    MemoResult->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Stretch 1 gives the log the spare height when the window grows; the rows above and below
    // keep their natural size.
    principale->addWidget(MemoResult, 1);
    auto* stato = new QHBoxLayout;
    StatusPanel0 = new QLabel;
    StatusPanel1 = new QLabel;
    StatusPanel1->setFixedWidth(200);
    stato->addWidget(StatusPanel0, 1);
    stato->addWidget(StatusPanel1);
    principale->addLayout(stato);
    resize(720, 480);
}

// Appends one line and scrolls to the bottom, so the newest line stays in view during a long run
// even if the operator had scrolled up.
void TCodFiscForm::Memo(const QString& riga)
{
    MemoResult->appendPlainText(riga);
    MemoResult->verticalScrollBar()->setValue(MemoResult->verticalScrollBar()->maximum());
}

void TCodFiscForm::PulisciMemo()
{
    MemoResult->clear();
}

// Adds a labelled code field to the selection box and returns it. The "..." button is made only
// when the caller passes a place to store it; without one, the hint is not used. The caller
// connects the button itself.
QLineEdit* TCodFiscForm::editCodice(const QString& etichetta, const QString& hint, QToolButton** bottone)
{
    auto* riga = new QHBoxLayout;
    auto* l = new QLabel(etichetta);
    l->setMinimumWidth(170);
    riga->addWidget(l);
    auto* e = new QLineEdit;
    e->setMaxLength(20);
    // codes are kept in upper case as they are typed
    connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
        // setText moves the cursor to the end, so the position is saved and put back; otherwise a
        // letter typed in the middle of a code would throw the cursor to its end. The handler does
        // not call itself again, since textEdited is emitted for user edits and not for setText.
        const int pos = e->cursorPosition();
        e->setText(t.toUpper());
        e->setCursorPosition(pos);
    });
    riga->addWidget(e, 1);
    if (bottone) {
        auto* b = new QToolButton;
        b->setText(QStringLiteral("..."));
        b->setToolTip(hint);
        riga->addWidget(b);
        *bottone = b;
    }
    m_selezione->addLayout(riga);
    return e;
}

// Adds an action button that runs a member function of the window. The caption also makes the
// routine name given to Guarded: "Rinomina" becomes "ButtonRinominaClick", so changing a caption
// changes that name too.
QPushButton* TCodFiscForm::azione(const QString& testo, const QString& hint, void (TCodFiscForm::*metodo)())
{
    auto* b = new QPushButton(testo);
    b->setToolTip(hint);
    m_azioni->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, testo, metodo] {
        Guarded(QStringLiteral("Button") + testo + QStringLiteral("Click"), [this, metodo] { (this->*metodo)(); });
    });
    return b;
}

// Called from inside the database routines, which hold the thread while they work. The repaint and
// the event processing let the panels change during the run; without them the text would appear
// only after the routine had returned.
void TCodFiscForm::avanzamento(const QString& sinistra, const QString& destra)
{
    StatusPanel0->setText(sinistra);
    StatusPanel1->setText(destra);
    StatusPanel0->repaint();
    Ui().processEvents(true);
}

// Empties both panels once a routine has returned, so that the last table's progress does not stay
// on screen behind the closing message.
void TCodFiscForm::fineGiro()
{
    StatusPanel0->clear();
    StatusPanel1->clear();
}

// Lets the operator pick a code from a list, starting from the text now in the field. Without a
// table, a choice or a value the field keeps its content.
void TCodFiscForm::scegliCodice(QLineEdit* edit)
{
    const QString tabella = registro();
    if (tabella.isEmpty())
        return;
    QVariant valore;
    // The order matters twice: these names are both the selected fields and the grid's columns,
    // and the captions at the end of the call follow the same order, key1 under "Codice fiscale"
    // and part_iva under "P.iva". A field added here needs its caption at the same place.
    const QStringList campi{QStringLiteral("key1"), QStringLiteral("part_iva"), QStringLiteral("cogn_rag_s"),
                            QStringLiteral("nome")};
    const bool scelto = ViewDBGridFormBySQL(
        SQLSelect(campi) + SQLFrom(tabella), campi, QString(), QStringLiteral("Anagrafica unica"), false, QString(),
        QStringLiteral("Nessuna anagrafica trovata"), valore, QStringLiteral("key1"), -1, edit->text().trimmed(),
        QStringLiteral("key1"), QStringLiteral("Elenco anagrafiche"),
        {QStringLiteral("Codice fiscale"), QStringLiteral("P.iva"), QStringLiteral("Cognome/denominazione"),
         QStringLiteral("Nome")});
    if (!scelto || valore.toString().isEmpty())
        return;
    edit->setText(valore.toString());
    // Called by hand because setText does not emit editingFinished, the signal that otherwise
    // refreshes the label.
    AggiornaLabelInfoDich(edit->text());
}

// Shows who a code belongs to. The label is cleared before anything else, so an empty code, a
// missing table, a failed query or an unknown code leaves it blank instead of showing the previous
// holder.
void TCodFiscForm::AggiornaLabelInfoDich(const QString& codice)
{
    LabelInfoDich->clear();
    const QString tabella = registro();
    if (tabella.isEmpty() || codice.trimmed().isEmpty())
        return;
    TUniQuery* q = EseguiQuery(SQLSelect({QStringLiteral("part_iva"), QStringLiteral("cogn_rag_s"),
                                          QStringLiteral("nome")})
                                   + SQLFrom(tabella)
                                   + SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, codice.trimmed())),
                               false, QString(), false);
    if (!q)
        return;
    QStringList parti;
    // Reads the first row only. The three fields are joined with blanks in the order selected:
    // values A, B and C give "A B C".
    if (!q->IsEmpty())
        for (int i = 0; i < q->FieldCount(); ++i)
            parti << q->Fields(i).AsString();
    // The texts are already copied into parti, so the data set can be closed here, before the
    // early return below; this way both outcomes release it.
    ChiudiDataSet(q);
    if (parti.isEmpty())
        return;
    LabelInfoDich->setText(parti.join(QLatin1Char(' ')));
}

// ---------------------------------------------------------------- rename

TRenameDichForm::TRenameDichForm(QWidget* parent) : TCodFiscForm(QStringLiteral("Sostituzione dichiarante"), parent)
{
    setObjectName(QStringLiteral("RenameDichForm"));
    EditOldCodFisc = editCodice(QStringLiteral("Vecchio codice fiscale:"), QStringLiteral("Elenco angrafiche"),
                                &ButtonOldCodFisc);
    EditNewCodFisc = editCodice(QStringLiteral("Nuovo codice fiscale:"), QStringLiteral("Crea nuovo codice fiscale"),
                                &ButtonNewCodFisc);
    // The cast turns a pointer to a derived member into one to a base member, the type azione
    // takes. It holds because the button calls it on this same window, which really is a
    // TRenameDichForm; a method of another class cast this way would be undefined behaviour.
    ButtonRinomina = azione(QStringLiteral("Rinomina"), QStringLiteral("Sostituisce il codice fiscale in tutte le tabelle"),
                            static_cast<void (TCodFiscForm::*)()>(&TRenameDichForm::Rinomina));
    connect(ButtonOldCodFisc, &QToolButton::clicked, this,
            [this] { Guarded(QStringLiteral("EditOldCodFiscButtonClick"), [this] { scegliCodice(EditOldCodFisc); }); });
    connect(ButtonNewCodFisc, &QToolButton::clicked, this, [this] {
        Guarded(QStringLiteral("EditNewCodFiscButtonClick"), [this] {
            QString codice;
            GetCodiceFiscaleDaForm(codice);
            // An empty code means the creation window gave nothing, and what was already typed is
            // kept.
            if (!codice.isEmpty())
                EditNewCodFisc->setText(codice);
        });
    });
    // Fires on Enter or when the field loses focus, so the lookup runs once per finished entry and
    // not at each key.
    connect(EditOldCodFisc, &QLineEdit::editingFinished, this, [this] {
        Guarded(QStringLiteral("EditOldCodFiscExit"), [this] { AggiornaLabelInfoDich(EditOldCodFisc->text()); });
    });
}

// Checks the two codes, asks, then replaces the old code with the new one in the tables. Each
// failed field check tells the operator, puts the focus on the field to correct and returns with
// nothing changed.
void TRenameDichForm::Rinomina()
{
    const QString vecchio = EditOldCodFisc->text().trimmed();
    const QString nuovo = EditNewCodFisc->text().trimmed();
    if (vecchio.isEmpty()) {
        Informa({QStringLiteral("Campo vecchio codice fiscale non assegnato")});
        EditOldCodFisc->setFocus();
        return;
    }
    if (nuovo.isEmpty()) {
        Informa({QStringLiteral("Campo nuovo codice fiscale non assegnato")});
        EditNewCodFisc->setFocus();
        return;
    }
    // Case is ignored because the upper-casing works only on typed text; a code set by the picker
    // or the creation window arrives as it is. "abc" and "ABC" therefore count as the same code
    // and are turned down.
    if (vecchio.compare(nuovo, Qt::CaseInsensitive) == 0) {
        Informa({QStringLiteral("Campo nuovo codice fiscale e vecchio codice fiscale non possono coincidere")});
        EditNewCodFisc->setFocus();
        return;
    }
    // Only the new code is checked here, so an old code that would not pass can still be replaced
    // by a proper one.
    if (!ControllaCodiceFiscale(nuovo))
        return;
    if (!Conferma({QStringLiteral("Procedere con la sostituzione del codice fiscale?")}))
        return;
    // The log is not emptied between runs; the two blank lines set this operation apart from the
    // one before.
    Memo(QString());
    Memo(QString());
    Memo(QStringLiteral("Sostituzione codice fiscale"));
    Memo(QString());
    Memo(QStringLiteral("Vecchio codice fiscale: ") + vecchio);
    Memo(QStringLiteral("Nuovo codice fiscale: ") + nuovo);
    Memo(QString());
    // Lets the window draw the heading lines just logged before the long write begins.
    Ui().processEvents(true);
    // The routine reports the table's name, its position and the total; for the third of twelve
    // the left panel shows the name and the right one "3 di 12".
    const TEsitoCodiceFiscale esito = RinominaCodiceFiscale(vecchio, nuovo, [this](const QString& t, int i, int n) {
        avanzamento(QStringLiteral("Elaborazione tabella: ") + t, IntToStr(i) + QStringLiteral(" di ") + IntToStr(n));
    });
    fineGiro();
    // The new code is passed on, since that is the one a refusal reports as already present.
    EsitoInMemo(*this, esito, nuovo);
}

// ---------------------------------------------------------------- clone

TCloneDichForm::TCloneDichForm(QWidget* parent) : TCodFiscForm(QStringLiteral("Duplica dichiarante"), parent)
{
    setObjectName(QStringLiteral("CloneDichForm"));
    EditSourceCodFisc = editCodice(QStringLiteral("Codice fiscale orgine:"), QStringLiteral("Elenco angrafiche"),
                                   &ButtonSourceCodFisc);
    EditDestCodFisc = editCodice(QStringLiteral("Codice fiscale destinazione:"),
                                 QStringLiteral("Crea nuovo codice fiscale"), &ButtonDestCodFisc);
    ButtonDuplica = azione(QStringLiteral("Duplica"), QStringLiteral("Copia le righe del codice fiscale in tutte le tabelle"),
                           static_cast<void (TCodFiscForm::*)()>(&TCloneDichForm::Duplica));
    connect(ButtonSourceCodFisc, &QToolButton::clicked, this, [this] {
        Guarded(QStringLiteral("EditSourceCodFiscButtonClick"), [this] { scegliCodice(EditSourceCodFisc); });
    });
    connect(ButtonDestCodFisc, &QToolButton::clicked, this, [this] {
        Guarded(QStringLiteral("EditDestCodFiscButtonClick"), [this] {
            QString codice;
            GetCodiceFiscaleDaForm(codice);
            if (!codice.isEmpty())
                EditDestCodFisc->setText(codice);
        });
    });
    connect(EditSourceCodFisc, &QLineEdit::editingFinished, this, [this] {
        Guarded(QStringLiteral("EditSourceCodFiscExit"), [this] { AggiornaLabelInfoDich(EditSourceCodFisc->text()); });
    });
}

// Copies the rows of one code under another, with the same sequence of checks, confirmation, log
// and outcome as the rename. The source rows are meant to stay, so the two codes must differ here
// as well.
void TCloneDichForm::Duplica()
{
    const QString origine = EditSourceCodFisc->text().trimmed();
    const QString destinazione = EditDestCodFisc->text().trimmed();
    if (origine.isEmpty()) {
        Informa({QStringLiteral("Campo origine codice fiscale non assegnato")});
        EditSourceCodFisc->setFocus();
        return;
    }
    if (destinazione.isEmpty()) {
        Informa({QStringLiteral("Campo destinazione codice fiscale non assegnato")});
        EditDestCodFisc->setFocus();
        return;
    }
    // As in the rename, case is ignored because codes set by the buttons do not go through the
    // upper-casing.
    if (origine.compare(destinazione, Qt::CaseInsensitive) == 0) {
        Informa({QStringLiteral("Campo origine codice fiscale e destinazione codice fiscale non possono coincidere")});
        EditDestCodFisc->setFocus();
        return;
    }
    // The check covers the destination alone: the source is only looked up, and it may be an old
    // code that would not pass.
    if (!ControllaCodiceFiscale(destinazione))
        return;
    if (!Conferma({QStringLiteral("Procedere con la duplica del codice fiscale?")}))
        return;
    Memo(QString());
    Memo(QString());
    Memo(QStringLiteral("Duplica codice fiscale"));
    Memo(QString());
    Memo(QStringLiteral("Codice fiscale origine: ") + origine);
    Memo(QStringLiteral("Codice fiscale destinazione: ") + destinazione);
    Memo(QString());
    Ui().processEvents(true);
    const TEsitoCodiceFiscale esito =
        DuplicaCodiceFiscale(origine, destinazione, [this](const QString& t, int i, int n) {
            // Progress goes wholly to the left panel, as "(3 di 12) in corso..." after the table
            // name; the empty second text keeps the right panel blank.
            avanzamento(QStringLiteral("Elaborazione tabella: ") + t + QStringLiteral(" (") + IntToStr(i)
                            + QStringLiteral(" di ") + IntToStr(n) + QStringLiteral(") in corso..."),
                        QString());
        });
    fineGiro();
    EsitoInMemo(*this, esito, destinazione);
}

// ---------------------------------------------------------------- delete

TDeleteCodFiscForm::TDeleteCodFiscForm(QWidget* parent) : TCodFiscForm(QStringLiteral("Elimina codice fiscale"), parent)
{
    setObjectName(QStringLiteral("DeleteCodFiscForm"));
    EditCodiceFiscale =
        editCodice(QStringLiteral("Codice fiscale"), QStringLiteral("Lista codici fiscali"), &ButtonCodiceFiscale);
    ButtonCerca = azione(QStringLiteral("Cerca"), QStringLiteral("Cerca codici fiscali in tutte le tabelle"),
                         static_cast<void (TCodFiscForm::*)()>(&TDeleteCodFiscForm::Cerca));
    // PulisciMemo belongs to the base window, so its pointer already has the type azione takes and
    // needs no cast.
    ButtonPulisci = azione(QStringLiteral("Pulisci"), QString(), &TCodFiscForm::PulisciMemo);
    ButtonElimina = azione(QStringLiteral("Elimina"), QStringLiteral("Elimina records con key1=codice fiscale"),
                           static_cast<void (TCodFiscForm::*)()>(&TDeleteCodFiscForm::Elimina));
    connect(ButtonCodiceFiscale, &QToolButton::clicked, this, [this] {
        Guarded(QStringLiteral("EditCodiceFiscaleButtonClick"), [this] { scegliCodice(EditCodiceFiscale); });
    });
    connect(EditCodiceFiscale, &QLineEdit::editingFinished, this, [this] {
        Guarded(QStringLiteral("EditCodiceFiscaleExit"), [this] { AggiornaLabelInfoDich(EditCodiceFiscale->text()); });
    });
}

// Counts the rows under a code in the tables and changes nothing. The heading is logged before the
// empty check, so a search without a code leaves its trace in the log too.
void TDeleteCodFiscForm::Cerca()
{
    const QString codice = EditCodiceFiscale->text().trimmed();
    Memo(QString());
    Memo(QStringLiteral("Verifica esistenza del codice fiscale: ") + codice);
    if (codice.isEmpty()) {
        Memo(QStringLiteral("Codice fiscale non assegnato"));
        Informa({QStringLiteral("Codice fiscale non assegnato")});
        EditCodiceFiscale->setFocus();
        return;
    }
    // Set ahead of the call so that a text is in place until the first progress report replaces
    // it.
    StatusPanel0->setText(QStringLiteral("Attendere: verifica esistenza codice fiscale"));
    const auto trovati = CercaCodFiscKey1(codice, [this](const QString& t, int i, int n) {
        avanzamento(QStringLiteral("Attendere: ricerca in corso... ") + IntToStr(i) + QStringLiteral(" di ")
                        + IntToStr(n) + QStringLiteral(" tabella: ") + t,
                    QString());
    });
    fineGiro();
    // No result at all differs from an empty one: here the table list could not be read, so
    // nothing can be said about the code, while an empty list below means the search ran and found
    // nothing.
    if (!trovati) {
        Informa({QStringLiteral("Impossibile leggere l'elenco delle tabelle")});
        return;
    }
    for (const TTabellaConteggio& t : *trovati)
        Memo(QStringLiteral("Tabella: ") + t.Tabella + QStringLiteral(" (") + IntToStr(t.Righe) + QStringLiteral(")"));
    if (!trovati->isEmpty()) {
        Informa({QStringLiteral("Codice fiscale: ") + codice + QStringLiteral(" presente in una o più tabella")});
    } else {
        Memo(QStringLiteral("Codice fiscale: ") + codice + QStringLiteral(" non trovato"));
        Informa({QStringLiteral("Codice fiscale: non trovato")});
    }
}

// Deletes the rows of a code after a confirmation. It does not depend on an earlier search, and
// the code's form is not checked here, so a malformed code can be removed as well.
void TDeleteCodFiscForm::Elimina()
{
    const QString codice = EditCodiceFiscale->text().trimmed();
    if (codice.isEmpty()) {
        Informa({QStringLiteral("Codice fiscale non assegnato")});
        EditCodiceFiscale->setFocus();
        return;
    }
    if (!Conferma({QStringLiteral("Il codice fiscale selezionato verrà eliminato"),
                   QStringLiteral("Procedere con l'operazione?")}))
        return;
    Memo(QString());
    Memo(QString());
    Memo(QStringLiteral("Elimina codice fiscale"));
    Memo(QString());
    Memo(QStringLiteral("Codice fiscale da eliminare: ") + codice);
    Memo(QString());
    Ui().processEvents(true);
    const TEsitoCodiceFiscale esito = EliminaCodiceFiscale(codice, [this](const QString& t, int i, int n) {
        avanzamento(QStringLiteral("Elaborazione tabella: ") + t + QStringLiteral(" (") + IntToStr(i)
                        + QStringLiteral(" di ") + IntToStr(n) + QStringLiteral(") in corso..."),
                    QString());
    });
    fineGiro();
    // The code serves only the already-present branch of the report; the other branches take their
    // text from the result.
    EsitoInMemo(*this, esito, codice);
}

// ---------------------------------------------------------------- text search

TCercaTestoForm::TCercaTestoForm(QWidget* parent) : TCodFiscForm(QStringLiteral("Cerca testo"), parent)
{
    setObjectName(QStringLiteral("CercaTestoForm"));
    auto* riga = new QHBoxLayout;
    RadioGroupLike = new QButtonGroup(this);
    const QStringList voci{QStringLiteral("Inizia per"), QStringLiteral("Finisce per"), QStringLiteral("Contiene")};
    for (int i = 0; i < voci.size(); ++i) {
        auto* r = new QRadioButton(voci[i]);
        // The button's id is its place in the list, 0 to 2, and Cerca hands that id to the search
        // as the match type. The order of voci must therefore agree with the rt constants;
        // reordering the captions alone would make a button run another kind of search.
        RadioGroupLike->addButton(r, i);
        riga->addWidget(r);
    }
    // Looks the button up by id, so rtContiene must be one of the ids given above; for an unknown
    // id button() returns null.
    RadioGroupLike->button(rtContiene)->setChecked(true);
    riga->addStretch(1);
    m_selezione->addLayout(riga);
    auto* testo = new QHBoxLayout;
    testo->addWidget(new QLabel(QStringLiteral("Testo")));
    EditTesto = new QLineEdit;
    testo->addWidget(EditTesto, 1);
    m_selezione->addLayout(testo);
    ButtonCerca = azione(QStringLiteral("Cerca"), QStringLiteral("Cerca il testo in tutte le tabelle"),
                         static_cast<void (TCodFiscForm::*)()>(&TCercaTestoForm::Cerca));
    ButtonPulisci = azione(QStringLiteral("Pulisci"), QString(), &TCodFiscForm::PulisciMemo);
    // This window handles free text and not a code, so the holder's label made by the base has
    // nothing to show.
    LabelInfoDich->hide();
}

// Searches the tables for a text, matched as the chosen radio button says. Unlike the codes, the
// text is not trimmed: blanks typed before or after it are part of what is searched.
void TCercaTestoForm::Cerca()
{
    const QString testo = EditTesto->text();
    Memo(QString());
    Memo(QStringLiteral("Verifica esistenza testo: ") + testo);
    StatusPanel0->setText(QStringLiteral("Attendere: ricerca testo in corso..."));
    const auto trovati = CercaTesto(testo, RadioGroupLike->checkedId(), [this](const QString& t, int i, int n) {
        avanzamento(QStringLiteral("Attendere: ricerca in corso... ") + IntToStr(i) + QStringLiteral(" di ")
                        + IntToStr(n) + QStringLiteral(" tabella: ") + t,
                    QString());
    });
    fineGiro();
    // As in the code search, a missing result means the tables could not be listed, and it must
    // not be reported as "non trovato".
    if (!trovati) {
        Informa({QStringLiteral("Impossibile leggere l'elenco delle tabelle")});
        return;
    }
    for (const TTabellaConteggio& t : *trovati)
        Memo(QStringLiteral("Tabella: ") + t.Tabella + QStringLiteral(" (") + IntToStr(t.Righe) + QStringLiteral(")"));
    if (!trovati->isEmpty()) {
        Informa({QStringLiteral("Testo: <") + testo + QStringLiteral("> presente in una o più tabella")});
    } else {
        Memo(QStringLiteral("Testo: <") + testo + QStringLiteral("> non trovato"));
        Informa({QStringLiteral("Testo: non trovato")});
    }
}

// ---------------------------------------------------------------- entries

namespace {

// Builds the window on the stack, places it and runs it modally, so it is destroyed when the
// operator closes it or when an exception leaves the block. F needs a constructor callable without
// arguments.
template <class F> void mostra(const QString& routine)
{
    try {
        F form;
        PosizionaForm(&form, false, false);
        Ui().exec(form);
    } catch (...) {
        // A silent abort goes on to the caller, rethrown as the original exception. Anything else
        // is logged under the routine's name and ends here, so the caller of the entry function
        // carries on.
        if (IsSilentAbort(std::current_exception()))
            throw;
        LogEccezione(routine);
    }
}

} // namespace

// Like the entries below, returns only after the window has closed, and passes its own name for
// the log.
void RenameDichForm()
{
    mostra<TRenameDichForm>(QStringLiteral("RenameDichForm"));
}

void CloneDichForm()
{
    mostra<TCloneDichForm>(QStringLiteral("CloneDichForm"));
}

void DeleteCodFiscForm()
{
    mostra<TDeleteCodFiscForm>(QStringLiteral("DeleteCodFiscForm"));
}

void ApriCercaTestoForm()
{
    mostra<TCercaTestoForm>(QStringLiteral("ApriCercaTestoForm"));
}
