/*
 * Builds the "Manutenzione tabelle" window, where the operator lists the tables of the current
 * database and runs commands on the selected one or on the whole database. BuildModificaTabelle
 * fills the list through TabellaNelFiltro, and the handlers then take their target from the
 * current row, so that row's name is the state the table commands share. A click reaches its
 * handler inside Guarded, and the handler asks what it needs, calls the database layer, reports
 * the outcome and refreshes one row or the whole list. The free query and the deletion of a table
 * also depend on m_amministratore, which stays empty until an administrator logs in. Imports and
 * exports with a choice of rows pass through in-memory tables that the handlers must release on
 * each way out.
 */
#include "mainwindow/LibListEditDBGridForm.h"

#include "database/schema/LibAggiornaTabelle.h"
#include "database/schema/LibBackupDB.h"
#include "database/schema/LibBackupGiornaliero.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/LibDBKey.h"
#include "database/windows/LibEditDBGridForm.h"
#include "database/definitions/LibFileTabelle.h"
#include "database/definitions/LibResUtils.h"
#include "database/schema/LibSchemaTabelle.h"
#include "database/schema/LibStrutturaTabella.h"
#include "database/schema/LibDBF.h"
#include "database/schema/LibImportaTabella.h"
#include "database/engine/NomeSQL.h"
#include "database/windows/LibSelectForm.h"
#include "frame/LibWaitForm.h"
#include "database/engine/LibSecurityGlobals.h"
#include "database/windows/LibSecurityLoginForm.h"
#include "database/windows/LibServerInfoForm.h"
#include "frame/LibFormati.h"
#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"
#include "frame/LibProcessi.h"
#include "mainwindow/LibCodFiscForms.h"
#include "mainwindow/LibElementiForm.h"
#include "masks/LibDBGridForm.h"
#include "platform/EventGuard.h"
#include "platform/UiService.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The text the year filter looks for, anywhere in a table's name: "redditi2025" passes and
// "redditi2024" does not.
const QString ANNO_APPLICAZIONE = QStringLiteral("2025");

// Column positions in TreeListTabelle. They must follow the order of the header labels set in the
// constructor; the text under COL_TABELLA is also read back as the name of the table to act on, so
// it has to stay the exact name.
enum : int { COL_TABELLA = 0, COL_DATA_CREAZIONE = 1, COL_DATA_MODIFICA = 2, COL_NUMERO_RECORD = 3 };

// One text for the label, the tooltips of the disabled buttons and the message of a refused
// command, so the reason reads the same wherever the operator meets it.
const QString MOTIVO_RISERVATO = QStringLiteral(
    "Riservato agli account amministratore: la query libera e l'eliminazione di una tabella si abilitano con "
    "\"Accesso amministratore\".");

// Puts the fixed heading, an empty line and the command's name first, then appends the caller's
// details as they come, one to a line. Callers reach it after the work is done, so a failed
// command must return before this call.
void OperazioneCompletata(const QString& Comando, const QStringList& Dettagli = {})
{
    QStringList righe{QStringLiteral("Operazione completata"), QString(), QStringLiteral("Comando: ") + Comando};
    righe << Dettagli;
    ViewMessaggio(righe, QString(), MSG_KIND_INFORMAZIONE);
}

// BTN_NO is the preselected answer and MR_YES the one result that counts as consent, so closing
// the question in another way declines. The commands that destroy data rely on this.
bool Conferma(const QStringList& righe)
{
    // button kinds in, result code out
    return ViewQueryMessaggioRighe(righe, QString(), MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, BTN_NO) == MR_YES;
}

// Statements that give rows run as a query; any other as a statement.
bool DaRisultato(const QString& SQL)
{
    // Takes the first word and lowers it, so the comparison below ignores case. SectionSkipEmpty
    // passes over leading spaces and line breaks: "  SELECT * from t" gives "select" and runs as a
    // query, while "update t set a = 1" gives "update" and runs as a statement.
    const QString primo =
        SQL.section(QRegularExpression(QStringLiteral("\\s+")), 0, 0, QString::SectionSkipEmpty).toLower();
    return primo == QLatin1String("select") || primo == QLatin1String("with") || primo == QLatin1String("values") ||
           primo == QLatin1String("explain") || primo == QLatin1String("pragma") || primo == QLatin1String("show");
}

} // namespace

// The tests add up: a name must pass the chosen filter and then contain the text. With FILTRO_ANNO
// and the text "ana", "ana2025" passes, "ana2024" falls at the year and "iva2025" at the text. A
// filter value other than the two tested here excludes nothing by itself.
bool TabellaNelFiltro(const QString& NomeTabella, int Filtro, const QStringList& TabelleProgramma, const QString& Testo)
{
    // Case is ignored because the database and the program's list may write the same name
    // differently. An empty TabelleProgramma lets no table through under this filter.
    if (Filtro == FILTRO_PROGRAMMA && !TabelleProgramma.contains(NomeTabella, Qt::CaseInsensitive))
        return false;
    // Needs no list: the year has to be part of the name itself.
    if (Filtro == FILTRO_ANNO && !NomeTabella.contains(ANNO_APPLICAZIONE))
        return false;
    // An empty text accepts the name. Unlike the comparison with the program's list, this one is
    // case-sensitive, so "Ana" does not find "ana2025".
    return Testo.isEmpty() || NomeTabella.contains(Testo, Qt::CaseSensitive);
}

// Creates the widgets, places them and connects them, without reading the database: the list waits
// for the first showEvent. Widgets are created without a parent and become children of the window
// when their layouts are attached to it, so a widget left out of the layouts would have no owner.
TListEditDBGridForm::TListEditDBGridForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ListEditDBGridForm"));
    setWindowTitle(QStringLiteral("Manutenzione tabelle"));
    auto* principale = new QVBoxLayout(this);
    auto* corpo = new QHBoxLayout;
    principale->addLayout(corpo, 1);

    // ---- list and its filter
    auto* sinistra = new QVBoxLayout;
    auto* filtro = new QGroupBox(QStringLiteral("Filtro tabelle"));
    auto* lFiltro = new QGridLayout(filtro);
    RadioGroupFiltro = new QButtonGroup(this);
    const QStringList voci{QStringLiteral("Tutte"), QStringLiteral("Programma corrente"),
                           QStringLiteral("Anno applicazione")};
    // The index becomes the button's id, which BuildModificaTabelle reads with checkedId() and
    // hands to TabellaNelFiltro. The order of the captions must therefore follow the values of the
    // FILTRO_ constants.
    for (int i = 0; i < voci.size(); ++i) {
        auto* r = new QRadioButton(voci[i]);
        RadioGroupFiltro->addButton(r, i);
        lFiltro->addWidget(r, 0, i);
    }
    // The window opens on the tables of the program. The choice is made before the first load,
    // which reads it.
    RadioGroupFiltro->button(FILTRO_PROGRAMMA)->setChecked(true);
    lFiltro->addWidget(new QLabel(QStringLiteral("Testo")), 1, 0);
    EditTesto = new QLineEdit;
    lFiltro->addWidget(EditTesto, 1, 1);
    CheckBoxNumeroRecord = new QCheckBox(QStringLiteral("Numero record"));
    lFiltro->addWidget(CheckBoxNumeroRecord, 1, 2);
    sinistra->addWidget(filtro);
    TreeListTabelle = new QTreeWidget;
    TreeListTabelle->setRootIsDecorated(false);
    TreeListTabelle->setHeaderLabels({QStringLiteral("Tabella"), QStringLiteral("Data creazione"),
                                      QStringLiteral("Data modifica"), QStringLiteral("Numero record")});
    // The spare width goes to the table's name rather than to the last column; the dates and the
    // count take just the room their contents need.
    TreeListTabelle->header()->setStretchLastSection(false);
    TreeListTabelle->header()->setSectionResizeMode(COL_TABELLA, QHeaderView::Stretch);
    for (int c : {COL_DATA_CREAZIONE, COL_DATA_MODIFICA, COL_NUMERO_RECORD})
        TreeListTabelle->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    // Hidden at the start to match the unticked box. BuildModificaTabelle shows or hides it at
    // each load, and asks for the counts only when it is shown.
    TreeListTabelle->setColumnHidden(COL_NUMERO_RECORD, true);
    // The commands read the table's name from the cell, so a cell edited in place would send them
    // to another table.
    TreeListTabelle->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeListTabelle->setToolTip(QStringLiteral("Tabelle disponibili: doppio clic per vederne le righe"));
    sinistra->addWidget(TreeListTabelle, 1);
    corpo->addLayout(sinistra, 1);

    // ---- commands
    auto* comandi = new QVBoxLayout;
    // Opens a titled box in the commands' column and returns its grid, ready for aggiungi. The
    // boxes stand in the order of these calls.
    auto gruppo = [comandi](const QString& titolo) {
        auto* g = new QGroupBox(titolo);
        auto* l = new QGridLayout(g);
        l->setSpacing(2);
        comandi->addWidget(g);
        return l;
    };
    // The place comes from the number of widgets already in the grid, three to a row: the first
    // goes to row 0, column 0, and the fifth (n = 4) to row 1, column 1. The order of the calls is
    // the order on screen, and a button inserted in the middle moves those after it.
    auto aggiungi = [](QGridLayout* l, QWidget* w) {
        const int n = l->count();
        l->addWidget(w, n / 3, n % 3);
    };
    using F = TListEditDBGridForm;
    QGridLayout* gTabella = gruppo(QStringLiteral("Tabella"));
    // The same pattern serves the buttons that follow: pulsante creates the button and connects
    // it, the assignment keeps it in its member, and aggiungi places it. The text in the middle is
    // the routine name passed to Guarded.
    aggiungi(gTabella,
             ButtonAggiornaTabella = pulsante(QStringLiteral("Aggiorna"), QStringLiteral("ButtonAggiornaTabellaClick"),
                                              &F::ButtonAggiornaTabellaClick));
    aggiungi(gTabella, ButtonVisualizzaTabella =
                           pulsante(QStringLiteral("Visualizza"), QStringLiteral("ButtonVisualizzaTabellaClick"),
                                    &F::ButtonVisualizzaTabellaClick));
    aggiungi(gTabella,
             ButtonModificaTabella = pulsante(QStringLiteral("Modifica"), QStringLiteral("ButtonModificaTabellaClick"),
                                              &F::ButtonModificaTabellaClick));
    aggiungi(gTabella,
             ButtonSvuotaTabella = pulsante(QStringLiteral("Svuota"), QStringLiteral("ButtonSvuotaTabellaClick"),
                                            &F::ButtonSvuotaTabellaClick));
    aggiungi(gTabella,
             ButtonEliminaTabella = pulsante(QStringLiteral("Elimina"), QStringLiteral("ButtonEliminaTabellaClick"),
                                             &F::ButtonEliminaTabellaClick));
    aggiungi(gTabella,
             ButtonRicreaIndice = pulsante(QStringLiteral("Ricrea indice"), QStringLiteral("ButtonRicreaIndiceClick"),
                                           &F::ButtonRicreaIndiceClick));
    aggiungi(gTabella,
             ButtonRebuildIndice = pulsante(QStringLiteral("Rebuild indice"),
                                            QStringLiteral("ButtonRebuildIndiceClick"), &F::ButtonRebuildIndiceClick));

    QGridLayout* gAltro = gruppo(QStringLiteral("Tabella - Altro"));
    aggiungi(gAltro, ButtonExpXML = pulsante(QStringLiteral("Esporta in XML"), QStringLiteral("ButtonExpXMLClick"),
                                             &F::ButtonExpXMLClick));
    aggiungi(gAltro, ButtonImpXML = pulsante(QStringLiteral("Importa da XML"), QStringLiteral("ButtonImpXMLClick"),
                                             &F::ButtonImpXMLClick));
    aggiungi(gAltro, ButtonCreaTabellaDaXML = pulsante(QStringLiteral("Crea nuova tabella da XML"),
                                                       QStringLiteral("ButtonCreaTabellaDaXMLClick"),
                                                       &F::ButtonCreaTabellaDaXMLClick));
    aggiungi(gAltro, ButtonStrutturaTabella = pulsante(QStringLiteral("Visualizza struttura tabella"),
                                                       QStringLiteral("ButtonStrutturaTabellaClick"),
                                                       &F::ButtonStrutturaTabellaClick));
    aggiungi(gAltro, ButtonEsportaStrutturaTabellaXLS = pulsante(QStringLiteral("Esporta struttura tabella in excel"),
                                                                 QStringLiteral("ButtonEsportaStrutturaTabellaXLSClick"),
                                                                 &F::ButtonEsportaStrutturaTabellaXLSClick));
    aggiungi(gAltro, ButtonEsportaStrutturaTabellaXLSDati =
                         pulsante(QStringLiteral("Esporta struttura tabella in excel con dati"),
                                  QStringLiteral("ButtonEsportaStrutturaTabellaXLSClick"),
                                  &F::ButtonEsportaStrutturaTabellaXLSDatiClick));
    aggiungi(gAltro, ButtonEsportaStrutturaTabellaXML = pulsante(QStringLiteral("Esporta struttura tabella in xml"),
                                                                 QStringLiteral("ButtonEsportaStrutturaTabellaXMLClick"),
                                                                 &F::ButtonEsportaStrutturaTabellaXMLClick));
    aggiungi(gAltro, ButtonApriDBF = pulsante(QStringLiteral("Visualizza DBF"), QStringLiteral("ButtonApriDBFClick"),
                                              &F::ButtonApriDBFClick));
    aggiungi(gAltro, ButtonImportaDBF = pulsante(QStringLiteral("Importa da DBF"), QStringLiteral("ButtonImportaDBFClick"),
                                                 &F::ButtonImportaDBFClick));
    aggiungi(gAltro, ButtonCreaTabellaDaRes = pulsante(QStringLiteral("Crea tabella da file res"),
                                                       QStringLiteral("ButtonCreaTabellaDaResClick"),
                                                       &F::ButtonCreaTabellaDaResClick));

    QGridLayout* gCodFisc = gruppo(QStringLiteral("Codice fiscale"));
    aggiungi(gCodFisc, ButtonEliminaCodFisc = pulsante(QStringLiteral("Elimina codice fiscale"),
                                                       QStringLiteral("ButtonEliminaCodFiscClick"),
                                                       &F::ButtonEliminaCodFiscClick));
    aggiungi(gCodFisc, ButtonRenameCodFisc = pulsante(QStringLiteral("Rinomina"), QStringLiteral("ButtonRenameCodFiscClick"),
                                                      &F::ButtonRenameCodFiscClick));
    aggiungi(gCodFisc, ButtonCloneCodFisc = pulsante(QStringLiteral("Duplica"), QStringLiteral("ButtonCloneCodFiscClick"),
                                                     &F::ButtonCloneCodFiscClick));
    aggiungi(gCodFisc, ButtonCercaTesto = pulsante(QStringLiteral("Cerca testo"), QStringLiteral("ButtonCercaTestoClick"),
                                                   &F::ButtonCercaTestoClick));

    QGridLayout* gBackup = gruppo(QStringLiteral("Backup"));
    aggiungi(gBackup, ButtonEseguiBackup = pulsante(QStringLiteral("Esegui"), QStringLiteral("ButtonEseguiBackupClick"),
                                                    &F::ButtonEseguiBackupClick));
    aggiungi(gBackup,
             ButtonBackupInXML = pulsante(QStringLiteral("Backup database In XML"),
                                          QStringLiteral("ButtonBackupInXMLClick"), &F::ButtonBackupInXMLClick));
    aggiungi(gBackup,
             ButtonRestoreInXML = pulsante(QStringLiteral("Restore database da XML"),
                                           QStringLiteral("ButtonRestoreInXMLClick"), &F::ButtonRestoreInXMLClick));
    aggiungi(gBackup, ButtonImportaDatabase =
                          pulsante(QStringLiteral("Importa database da XML"),
                                   QStringLiteral("ButtonImportaDatabaseClick"), &F::ButtonImportaDatabaseClick));
    aggiungi(gBackup, ButtonHistoryBackup = pulsante(QStringLiteral("History Backup"),
                                                     QStringLiteral("ButtonHistoryBackupClick"),
                                                     &F::ButtonHistoryBackupClick));
    aggiungi(gBackup, ButtonHistoryRestore = pulsante(QStringLiteral("History Restore"),
                                                      QStringLiteral("ButtonHistoryRestoreClick"),
                                                      &F::ButtonHistoryRestoreClick));

    QGridLayout* gVarie = gruppo(QStringLiteral("Varie"));
    aggiungi(gVarie,
             ButtonCtrlElementi = pulsante(QStringLiteral("Controllo elementi"),
                                           QStringLiteral("ButtonCtrlElementiClick"), &F::ButtonCtrlElementiClick));
    aggiungi(gVarie, ButtonEliminaElementi =
                         pulsante(QStringLiteral("Elimina elementi"), QStringLiteral("ButtonEliminaElementiClick"),
                                  &F::ButtonEliminaElementiClick));
    aggiungi(gVarie, ButtonVerificaVincoli =
                         pulsante(QStringLiteral("Verifica vincoli"), QStringLiteral("ButtonVerificaVincoliClick"),
                                  &F::ButtonVerificaVincoliClick));
    aggiungi(gVarie, ButtonVerificaIndici =
                         pulsante(QStringLiteral("Verifica indici"), QStringLiteral("ButtonVerificaIndiciClick"),
                                  &F::ButtonVerificaIndiciClick));
    aggiungi(gVarie,
             ButtonRebuildIndici = pulsante(QStringLiteral("Rebuild indici"),
                                            QStringLiteral("ButtonRebuildIndiciClick"), &F::ButtonRebuildIndiciClick));
    aggiungi(gVarie, ButtonCompattaDatabase =
                         pulsante(QStringLiteral("Compatta database"), QStringLiteral("ButtonCompattaDatabaseClick"),
                                  &F::ButtonCompattaDatabaseClick));
    aggiungi(gVarie, ButtonAggiornaDaImportaDati = pulsante(QStringLiteral("Aggiorna da Importa Dati"),
                                                            QStringLiteral("ButtonAggiornaDaImportaDatiClick"),
                                                            &F::ButtonAggiornaDaImportaDatiClick));
    aggiungi(gVarie,
             ButtonSQLServerInfo = pulsante(QStringLiteral("Informazioni server"),
                                            QStringLiteral("ButtonSQLServerInfoClick"), &F::ButtonSQLServerInfoClick));
    aggiungi(gVarie, ButtonLogErrori = pulsante(QStringLiteral("Log errori"), QStringLiteral("ButtonLogErroriClick"),
                                                &F::ButtonLogErroriClick));
    aggiungi(gVarie, ButtonPortingDaXLS = pulsante(QStringLiteral("Porting da XLS"),
                                                   QStringLiteral("ButtonPortingDaXLSClick"), &F::ButtonPortingDaXLSClick));
    aggiungi(gVarie, ButtonElencoResUtilizzate = pulsante(QStringLiteral("Elenco res utilizzate dall'applicazione"),
                                                          QStringLiteral("ButtonElencoResUtilizzateClick"),
                                                          &F::ButtonElencoResUtilizzateClick));
    // Not a button but placed in the grid like one. Its tick is set by BuildModificaTabelle from
    // the state of the connection, so no starting value is given here.
    CheckBoxSQLDebug = new QCheckBox(QStringLiteral("SQL Debug"));
    CheckBoxSQLDebug->setToolTip(QStringLiteral("Traccia le istruzioni SQL inviate al database"));
    aggiungi(gVarie, CheckBoxSQLDebug);
    comandi->addStretch();
    // Attaching the column to the window's layout is also what gives its group boxes their parent.
    corpo->addLayout(comandi);

    // ---- administrators
    auto* gAmm = new QGroupBox(QStringLiteral("Query libera (solo amministratori)"));
    auto* lAmm = new QVBoxLayout(gAmm);
    auto* rigaAmm = new QHBoxLayout;
    LabelAmministratore = new QLabel;
    LabelAmministratore->setWordWrap(true);
    rigaAmm->addWidget(LabelAmministratore, 1);
    ButtonAccessoAmministratore =
        pulsante(QStringLiteral("Accesso amministratore"), QStringLiteral("ButtonAccessoAmministratoreClick"),
                 &F::ButtonAccessoAmministratoreClick);
    rigaAmm->addWidget(ButtonAccessoAmministratore);
    lAmm->addLayout(rigaAmm);
    auto* rigaQuery = new QHBoxLayout;
    EditQuery = new QPlainTextEdit;
    // Keeps the query box low, so the height of the left side stays with the list of tables.
    EditQuery->setMaximumHeight(80);
    EditQuery->setPlaceholderText(QStringLiteral("Istruzione SQL da eseguire sul database corrente"));
    rigaQuery->addWidget(EditQuery, 1);
    ButtonEseguiQuery =
        pulsante(QStringLiteral("Esegui query"), QStringLiteral("ButtonEseguiQueryClick"), &F::ButtonEseguiQueryClick);
    rigaQuery->addWidget(ButtonEseguiQuery);
    lAmm->addLayout(rigaQuery);
    // under the list: the commands' column keeps the window's whole height
    sinistra->addWidget(gAmm);

    // ---- status bar
    auto* stato = new QHBoxLayout;
    StatusPanel0 = new QLabel;
    StatusPanel0->setFixedWidth(200);
    StatusPanel1 = new QLabel;
    StatusPanel2 = new QLabel;
    stato->addWidget(StatusPanel0);
    stato->addWidget(StatusPanel1, 1);
    stato->addWidget(StatusPanel2);
    auto* chiudi = new QPushButton(QStringLiteral("Chiudi"));
    // Closing goes through reject(), the same way out as the Esc key in a dialog.
    connect(chiudi, &QPushButton::clicked, this, &QDialog::reject);
    stato->addWidget(chiudi);
    principale->addLayout(stato);

    // ---- events
    connect(TreeListTabelle, &QTreeWidget::itemDoubleClicked, this,
            [this] { Guarded(QStringLiteral("TreeListTabelleDblClick"), [this] { ButtonVisualizzaTabellaClick(); }); });
    // idClicked answers the operator's click and not setChecked, so choosing the initial filter in
    // code does not start a load.
    connect(RadioGroupFiltro, &QButtonGroup::idClicked, this,
            [this] { Guarded(QStringLiteral("RadioGroupFiltroClick"), [this] { BuildModificaTabelle(); }); });
    // A full reload is needed, not just a visible column: the counts are read while the list is
    // built and are absent when the box was unticked.
    connect(CheckBoxNumeroRecord, &QCheckBox::toggled, this,
            [this] { Guarded(QStringLiteral("CheckBoxNumeroRecordClick"), [this] { BuildModificaTabelle(); }); });
    // editingFinished comes with Enter or when the field loses the focus, not at each key. A
    // reload reads the table list and the dates again, so it would be too heavy to repeat while
    // the operator types.
    connect(EditTesto, &QLineEdit::editingFinished, this,
            [this] { Guarded(QStringLiteral("EditTestoExit"), [this] { BuildModificaTabelle(); }); });
    // toggled also comes when BuildModificaTabelle aligns the tick with the connection; the value
    // written back is then the one just read. UniDB may be null when there is no connection, and
    // the change is then ignored.
    connect(CheckBoxSQLDebug, &QCheckBox::toggled, this, [](bool attivo) {
        Guarded(QStringLiteral("CheckBoxSQLDebugPropertiesChange"), [attivo] {
            if (UniDB)
                UniDB->SetSQLDebug(attivo);
        });
    });

    // Comes after the buttons, the query box and the label exist, because it touches them all. It
    // gives the window its starting state, with the administrators' commands disabled.
    aggiornaDiritti();
    resize(1240, 660);
}

// Creates a text button whose click runs the given member function inside Guarded, under the
// routine's name. Taking a member pointer spares a separate connection for each handler. The
// button is returned without a parent: the caller must put it into a layout, which gives it an
// owner.
QToolButton* TListEditDBGridForm::pulsante(const QString& testo, const QString& routine,
                                           void (TListEditDBGridForm::*azione)())
{
    auto* b = new QToolButton;
    b->setText(testo);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Lets the buttons of one grid column grow to the same width, while their height stays that of
    // the text.
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // routine and azione are captured by value because the click comes long after this method has
    // returned.
    connect(b, &QToolButton::clicked, this,
            [this, routine, azione] { Guarded(routine, [this, azione] { (this->*azione)(); }); });
    return b;
}

// Starts the first load, and only that one: a window hidden and shown again keeps its list, and
// the operator reloads it with "Aggiorna".
void TListEditDBGridForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_avviato)
        return;
    // Set before the load is queued, so a second show event that arrives before the timer fires
    // does not queue another.
    m_avviato = true;
    // The list loads once the window is on screen.
    QTimer::singleShot(0, this,
                       [this] { Guarded(QStringLiteral("BuildModificaTabelle"), [this] { BuildModificaTabelle(); }); });
}

// Brings the controls in line with m_amministratore, where a name that is not empty stands for the
// rights. It must run after each change of that member. Enabling the controls is a help for the
// operator; the handlers of the two reserved commands test the member again.
void TListEditDBGridForm::aggiornaDiritti()
{
    const bool amministratore = !m_amministratore.isEmpty();
    EditQuery->setEnabled(amministratore);
    ButtonEseguiQuery->setEnabled(amministratore);
    ButtonEliminaTabella->setEnabled(amministratore);
    if (amministratore) {
        LabelAmministratore->setText(QStringLiteral("Amministratore: ") + m_amministratore);
        ButtonEliminaTabella->setToolTip(QString());
        ButtonEseguiQuery->setToolTip(QString());
    } else {
        LabelAmministratore->setText(MOTIVO_RISERVATO);
        ButtonEliminaTabella->setToolTip(MOTIVO_RISERVATO);
        ButtonEseguiQuery->setToolTip(MOTIVO_RISERVATO);
    }
}

// The single place where the rights are given or taken away. The name is stored only if
// GetTipoAccount says it belongs to an administrator; an ordinary account or an empty text leaves
// the member empty and withdraws rights held before. " admin " is looked up and stored as "admin".
void TListEditDBGridForm::ImpostaAccountAmministratore(const QString& NomeAccount)
{
    const QString nome = NomeAccount.trimmed();
    // The empty test stands first so that the account's type is not looked up for an empty name.
    m_amministratore = !nome.isEmpty() && GetTipoAccount(nome) == ACCOUNT_AMMINISTRATORE ? nome : QString();
    aggiornaDiritti();
}

// Gives the rights for this window through a login. An abandoned login leaves the rights as they
// were, while a login with an ordinary account takes them away, so the label does not go on
// showing an administrator who is no longer the one at work.
void TListEditDBGridForm::ButtonAccessoAmministratoreClick()
{
    // With no administrator account no login could succeed in giving the rights, so the operator
    // is told where to create one instead of being asked for a password.
    if (GetNumeroAmministratori() <= 0) {
        ViewMessaggio({QStringLiteral("Non esiste alcun account amministratore."),
                       QStringLiteral("Crearne uno in Gestione accounts per abilitare la query libera e "
                                      "l'eliminazione delle tabelle.")},
                      QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    // Filled by the login form. If it is still empty afterwards nobody was identified, and the
    // method ends without touching the rights.
    QString nome;
    AccountLoginForm(PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount, false, nome);
    if (nome.isEmpty())
        return;
    if (GetTipoAccount(nome) != ACCOUNT_AMMINISTRATORE) {
        ViewMessaggio({QStringLiteral("Per eseguire query libere ed eliminare tabelle è necessario avere i diritti di "
                                      "amministratore")},
                      QString(), MSG_KIND_INFORMAZIONE);
        // The empty name withdraws the rights of an administrator who had logged in earlier.
        ImpostaAccountAmministratore(QString());
        return;
    }
    ImpostaAccountAmministratore(nome);
}

// Empties the list and fills it again with the tables that pass the filter, their dates and, on
// request, their counts. An exception is logged and not passed on, so the list may stop halfway
// but the window remains usable. The rows are destroyed and created anew: a QTreeWidgetItem
// pointer taken before this call is no longer valid after it, and the selection goes back to the
// first row.
void TListEditDBGridForm::BuildModificaTabelle()
{
    StatusPanel0->setText(QStringLiteral("Caricamento tabelle in corso..."));
    StatusPanel1->clear();
    StatusPanel2->clear();
    // Lets the "in corso" text appear before the reading starts, which keeps the thread busy.
    Ui().processEvents(true);
    // The state belongs to the connection, not to the window, so the tick is read again at each
    // load.
    if (UniDB)
        CheckBoxSQLDebug->setChecked(UniDB->SQLDebug());
    const bool conNumero = CheckBoxNumeroRecord->isChecked();
    TreeListTabelle->setColumnHidden(COL_NUMERO_RECORD, !conNumero);
    // The tree is not repainted at each added row. The matching call with true stands after the
    // catch, so that it runs also when the load fails; without it the list would stay frozen.
    TreeListTabelle->setUpdatesEnabled(false);
    TreeListTabelle->clear();
    // Declared outside the try so that the catch can say which table was being handled.
    QString ultima;
    try {
        const int filtro = RadioGroupFiltro->checkedId();
        QStringList programma;
        // Read only when the filter needs it. If the list cannot be had, value_or makes it empty,
        // and the program filter then shows no table.
        if (filtro == FILTRO_PROGRAMMA)
            programma = GetListaTabelleRes(true).value_or(QStringList());
        // A list that cannot be read counts as empty: the loop does nothing and the status bar
        // ends on "Totale tabelle: 0".
        const QStringList tabelle = GetListaTabelle(GetNomeDatabase(), true).value_or(QStringList());
        // The dates of the tables are read once here and looked up by name in the loop, which
        // avoids a reading for each row.
        const TDateElencoTabelle date = LeggiDateTabelle();
        const QString testo = EditTesto->text();
        int n = 0;
        for (const QString& nome : tabelle) {
            // Counts the names examined, before the filter, so that it can be set against
            // tabelle.size() in the progress text.
            ++n;
            ultima = nome;
            // An empty name ends the whole loop, it is not skipped like a name the filter refuses.
            if (nome.isEmpty())
                break;
            if (!TabellaNelFiltro(nome, filtro, programma, testo))
                continue;
            // Progress is shown at one name in fifty, to keep the repainting cheap, and only if
            // that name also passed the filter. With 340 tables the hundredth name gives "100 di
            // 340", whatever the number of rows added so far.
            if (n % 50 == 0) {
                StatusPanel1->setText(QStringLiteral("Tabella: ") + nome);
                StatusPanel2->setText(IntToStr(n) + QStringLiteral(" di ") + IntToStr(tabelle.size()));
                Ui().processEvents(true);
            }
            // Creating the item with the tree as its parent appends it as a row and makes the tree
            // its owner.
            auto* nodo = new QTreeWidgetItem(TreeListTabelle, QStringList{nome});
            const TDateTabella d = date.Di(nome);
            nodo->setText(COL_DATA_CREAZIONE, TestoDataTabella(d.Creata));
            nodo->setText(COL_DATA_MODIFICA, TestoDataTabella(d.Modificata));
            // One count for each table shown, the slow part of the load, and for this reason tied
            // to the check box.
            if (conNumero)
                nodo->setText(COL_NUMERO_RECORD, IntToStr(GetNumeroRecord(nome)));
        }
    } catch (...) {
        // The rows added before the failure stay in the list; the log records the table at which
        // it stopped.
        LogEccezioneParametri(QStringLiteral("BuildModificaTabelle"), {QStringLiteral("Nome tabella: ") + ultima});
    }
    TreeListTabelle->setUpdatesEnabled(true);
    // Counts the rows shown, that is the tables left after the filter, not those of the database.
    StatusPanel0->setText(QStringLiteral("Totale tabelle: ") + IntToStr(TreeListTabelle->topLevelItemCount()));
    StatusPanel1->clear();
    StatusPanel2->clear();
    TreeListTabelle->setFocus();
    // Makes the first row current, so the table commands have a target right after a load. A
    // caller that wants another table calls SelezionaTabella afterwards.
    if (TreeListTabelle->topLevelItemCount() > 0)
        TreeListTabelle->setCurrentItem(TreeListTabelle->topLevelItem(0));
}

// Reads again the dates and the count of one row after a command that changed the table, without
// rebuilding the list and losing the operator's place. The count is written even while its column
// is hidden. A null node is ignored.
void TListEditDBGridForm::AggiornaNodoTabella(QTreeWidgetItem* Nodo)
{
    if (!Nodo)
        return;
    const QString nome = Nodo->text(COL_TABELLA);
    const TDateTabella d = LeggiDateTabelle().Di(nome);
    Nodo->setText(COL_DATA_CREAZIONE, TestoDataTabella(d.Creata));
    Nodo->setText(COL_DATA_MODIFICA, TestoDataTabella(d.Modificata));
    Nodo->setText(COL_NUMERO_RECORD, IntToStr(GetNumeroRecord(nome)));
}

// Gives the name in the current row, or an empty text when there is none, without a message. The
// commands use nodoSelezionato instead, which tells the operator.
QString TListEditDBGridForm::TabellaSelezionata() const
{
    const QTreeWidgetItem* n = TreeListTabelle->currentItem();
    return n ? n->text(COL_TABELLA) : QString();
}

// Makes the row of the given table current, ignoring case. It searches the rows on screen, not the
// database: a table that exists but is left out by the filter gives false, and the selection stays
// where it was.
bool TListEditDBGridForm::SelezionaTabella(const QString& NomeTabella)
{
    for (int i = 0; i < TreeListTabelle->topLevelItemCount(); ++i)
        if (TreeListTabelle->topLevelItem(i)->text(COL_TABELLA).compare(NomeTabella, Qt::CaseInsensitive) == 0) {
            TreeListTabelle->setCurrentItem(TreeListTabelle->topLevelItem(i));
            return true;
        }
    return false;
}

// Returns the current row, or null after telling the operator, so callers can simply return.
// Importa changes only the wording, to speak of a destination table. The row belongs to the tree
// and must not be used after BuildModificaTabelle, which destroys it.
QTreeWidgetItem* TListEditDBGridForm::nodoSelezionato(bool Importa)
{
    QTreeWidgetItem* n = TreeListTabelle->currentItem();
    if (!n)
        ViewMessaggio({Importa ? QStringLiteral("Nessuna tabella di destinazione selezionata")
                               : QStringLiteral("Nessuna tabella selezionata")},
                      QString(), MSG_KIND_INFORMAZIONE);
    return n;
}

void TListEditDBGridForm::ButtonAggiornaTabellaClick()
{
    BuildModificaTabelle();
}

// Opens the rows of the selected table in the grid window. It also answers a double click on the
// list. The query is closed on both ways out, when the window returns and when it throws.
void TListEditDBGridForm::ButtonVisualizzaTabellaClick()
{
    QTreeWidgetItem* n = nodoSelezionato();
    if (!n)
        return;
    const QString tabella = n->text(COL_TABELLA);
    // The name is put into the statement by SQLFrom, not joined to the text by hand.
    TUniQuery* q = EseguiQuery(TIstruzioneSQL(QStringLiteral("select * ")) + SQLFrom(tabella));
    if (!q)
        return;
    try {
        // the captions of the columns from the table's definition, where it has one
        ViewDBGridForm(q, {}, QString(), QString(), true, QString(), QStringLiteral("La tabella è vuota"),
                       GetIdResDaNomeTabella(tabella), QString(), QString(), tabella);
    } catch (...) {
        // Closes the query before the exception goes on to Guarded; the call below serves the
        // normal way out.
        ChiudiDataSet(q);
        throw;
    }
    ChiudiDataSet(q);
}

// Opens the table for editing. Rows may be added, changed or removed there, so the dates and the
// count in the list are read again once it returns.
void TListEditDBGridForm::ButtonModificaTabellaClick()
{
    QTreeWidgetItem* n = nodoSelezionato();
    if (!n)
        return;
    const QString tabella = n->text(COL_TABELLA);
    ViewEditDBGridForm(tabella, {}, -1, tabella, false);
    AggiornaNodoTabella(n);
}

// Empties the table but keeps it, so its row stays in the list and is only refreshed. When
// SvuotaTabella gives false the method ends with no completion message and the row untouched.
void TListEditDBGridForm::ButtonSvuotaTabellaClick()
{
    QTreeWidgetItem* n = nodoSelezionato();
    if (!n)
        return;
    const QString tabella = n->text(COL_TABELLA);
    if (!Conferma({QStringLiteral("Attenzione: la tabella ") + tabella + QStringLiteral(" verrà svuotata"),
                   QStringLiteral("Procedere con l'operazione?")}))
        return;
    if (!SvuotaTabella(tabella, 0))
        return;
    OperazioneCompletata(QStringLiteral("Svuota tabella"), {QStringLiteral("Nome tabella: ") + tabella});
    AggiornaNodoTabella(n);
}

// The one command on a single table that asks for administrator rights. After the deletion it
// removes the row from the list instead of loading everything again.
void TListEditDBGridForm::ButtonEliminaTabellaClick()
{
    // The button is disabled without the rights, but the rule must not hang on the state of a
    // button: this test refuses a call that arrives by another way.
    if (m_amministratore.isEmpty()) {
        ViewMessaggio({MOTIVO_RISERVATO}, QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    QTreeWidgetItem* n = nodoSelezionato();
    if (!n)
        return;
    // The name is copied out of the row now, since the row itself is deleted at the end.
    const QString tabella = n->text(COL_TABELLA);
    if (!Conferma({QStringLiteral("Attenzione: la tabella ") + tabella + QStringLiteral(" verrà cancellata"),
                   QStringLiteral("Procedere con l'operazione?")}))
        return;
    if (!EliminaTabella(tabella))
        return;
    OperazioneCompletata(QStringLiteral("Elimina tabella"), {QStringLiteral("Nome tabella: ") + tabella});
    // Deleting the item also takes it out of the tree, and the other rows stay as they are. It
    // comes last, after the table is gone, so a deletion that failed leaves the row in place.
    delete n;
}

// Runs CreaIndice on the selected table, while the next handler runs RebuildIndice. The && stops
// at a missing selection, which nodoSelezionato has already reported, and the completion message
// needs a true result.
void TListEditDBGridForm::ButtonRicreaIndiceClick()
{
    QTreeWidgetItem* n = nodoSelezionato();
    if (n && CreaIndice(n->text(COL_TABELLA)))
        OperazioneCompletata(QStringLiteral("Ricrea indice"),
                             {QStringLiteral("Nome tabella: ") + n->text(COL_TABELLA)});
}

void TListEditDBGridForm::ButtonRebuildIndiceClick()
{
    QTreeWidgetItem* n = nodoSelezionato();
    if (n && RebuildIndice(n->text(COL_TABELLA)))
        OperazioneCompletata(QStringLiteral("Rebuild indice"),
                             {QStringLiteral("Nome tabella: ") + n->text(COL_TABELLA)});
}

// The message, with the folder, appears only for a true result; this handler adds nothing when the
// backup fails.
void TListEditDBGridForm::ButtonEseguiBackupClick()
{
    if (EseguiBackupGiornaliero(1))
        ViewMessaggio({QStringLiteral("Backup eseguito con successo"), QStringLiteral("Cartella: ") + GetDirectoryBackup()},
                      QString(), MSG_KIND_INFORMAZIONE);
}

void TListEditDBGridForm::ButtonBackupInXMLClick()
{
    BackupDatabaseInXML();
}

// A restore can change which tables exist, so the list is loaded again, and with it the row
// pointers change. This happens whatever the operator did in the restore, as no result is read
// here.
void TListEditDBGridForm::ButtonRestoreInXMLClick()
{
    RestoreDatabaseInXML();
    BuildModificaTabelle();
}

// Reloads the list for the same reason as the restore: the import can bring in tables that were
// not there.
void TListEditDBGridForm::ButtonImportaDatabaseClick()
{
    ImportaDatabaseInXML();
    BuildModificaTabelle();
}

void TListEditDBGridForm::ButtonCtrlElementiClick()
{
    ControlloElementi(false);
}

void TListEditDBGridForm::ButtonEliminaElementiClick()
{
    CancellaElementi();
}

void TListEditDBGridForm::ButtonEliminaCodFiscClick()
{
    DeleteCodFiscForm();
}

void TListEditDBGridForm::ButtonRenameCodFiscClick()
{
    RenameDichForm();
}

void TListEditDBGridForm::ButtonCloneCodFiscClick()
{
    CloneDichForm();
}

void TListEditDBGridForm::ButtonCercaTestoClick()
{
    ApriCercaTestoForm();
}

void TListEditDBGridForm::ButtonVerificaVincoliClick()
{
    VerificaVincoliTabelle();
    OperazioneCompletata(QStringLiteral("Verifica vincoli"));
}

// The completion message depends on the result, so a check that gives false ends here without one.
void TListEditDBGridForm::ButtonVerificaIndiciClick()
{
    if (VerificaIndici())
        OperazioneCompletata(QStringLiteral("Verifica indici"));
}

// The list is loaded again whether or not the rebuild succeeded.
void TListEditDBGridForm::ButtonRebuildIndiciClick()
{
    if (RebuildIndici())
        OperazioneCompletata(QStringLiteral("Rebuild indici"));
    BuildModificaTabelle();
}

void TListEditDBGridForm::ButtonLogErroriClick()
{
    const QString file = PrgConf.NomeFileLogEccezioni;
    // The log is missing until something is written to it, which is a normal state: the operator
    // is informed, not shown an error.
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        ViewMessaggio({QStringLiteral("Il log degli errori non esiste ancora:"), file}, QString(),
                      MSG_KIND_INFORMAZIONE);
        return;
    }
    RunShellOpen(file);
}

// Shows the present size, asks for consent, compacts, rebuilds the indexes and reports the size
// before and after. If CompattaDatabase gives false it stops there, with neither rebuild nor
// report.
void TListEditDBGridForm::ButtonCompattaDatabaseClick()
{
    const QString database = GetNomeDatabase();
    // the sizes in MB with two decimals, as the program shows amounts
    const auto megabyte = [](qint64 byte) {
        // A negative size means it could not be read, and is said in words. Otherwise 1572864
        // bytes divided by 1024 * 1024 make 1.5, shown with two decimals followed by " MB".
        return byte < 0 ? QStringLiteral("non disponibile")
                        : FormatFloat(QStringLiteral("#,##0.00"), double(byte) / (1024.0 * 1024.0)) + QStringLiteral(" MB");
    };
    // Measured before the question, which shows it, and kept for the report, since it can no
    // longer be had once the database is compacted.
    const qint64 prima = GetDimensioneDatabase(database);
    if (!Conferma(
            {QStringLiteral("Attenzione: Procedere con la compressione del database ") + database + QStringLiteral("?"),
             QString(), QStringLiteral("Dimensioni attuali: ") + megabyte(prima)}))
        return;
    TEsitoCompattazione esito;
    {
        // The wait indicator lives as long as this inner block. It is therefore gone before the
        // final message opens, and also when the failed compaction returns early.
        auto attesa = Ui().beginProgress(
            UiProgressKind::Wait, QStringLiteral("Compressione database ") + database + QStringLiteral(" in corso..."),
            0, false);
        if (!CompattaDatabase(&esito))
            return;
        // Runs under the same wait indicator and before the second measure, so the size reported
        // as "dopo" includes the effect of the rebuild.
        RebuildIndici();
    }
    const qint64 dopo = GetDimensioneDatabase(database);
    QStringList righe{QStringLiteral("Operazione completata"), QString(),
                      QStringLiteral("Comando: Compressione del database"), QStringLiteral("Nome database: ") + database,
                      QString(), QStringLiteral("Dimensioni prima della compressione: ") + megabyte(prima),
                      QStringLiteral("Dimensioni dopo la compressione: ") + megabyte(dopo)};
    // what the server did not let this user compact is said, never passed over
    if (!esito.NonCompattate.isEmpty() || esito.TabelleSistemaEscluse > 0) {
        // Reached when at least one table or one system table was left out. The program's tables
        // are named one by one, the server's are given only as a number.
        righe << QString() << QStringLiteral("Non compattate:");
        for (const QString& t : esito.NonCompattate)
            righe << QStringLiteral(" - tabella ") + t;
        if (esito.TabelleSistemaEscluse > 0)
            righe << QStringLiteral(" - ") + IntToStr(esito.TabelleSistemaEscluse)
                         + QStringLiteral(" tabelle di sistema del server: le compatta solo il suo amministratore");
    }
    ViewMessaggio(righe, QString(), MSG_KIND_INFORMAZIONE);
}

// Runs the text of the box for an administrator. DaRisultato chooses the way by the first word: a
// statement ends with a completion message, a query opens its rows in the grid window.
void TListEditDBGridForm::ButtonEseguiQueryClick()
{
    // The box is disabled for others; the check stands also for a call that skips it.
    if (m_amministratore.isEmpty()) {
        ViewMessaggio({MOTIVO_RISERVATO}, QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    // A box that holds only spaces or line breaks counts as empty, and the command does nothing.
    const QString sql = EditQuery->toPlainText().trimmed();
    if (sql.isEmpty())
        return;
    // An administrator's own statement: it runs as written, through the layer's
    // executors, which report a failure.
    if (!DaRisultato(sql)) {
        if (EseguiSQL(TIstruzioneSQL(sql)))
            OperazioneCompletata(QStringLiteral("Esegui query"));
        return;
    }
    TUniQuery* q = EseguiQuery(TIstruzioneSQL(sql));
    if (!q)
        return;
    try {
        // The same window as for a table, but with -1 where ButtonVisualizzaTabellaClick passes
        // the id of the definition: a free query belongs to no single table from which to take the
        // captions.
        ViewDBGridForm(q, {}, QString(), QString(), true, QString(), QStringLiteral("Nessun record trovato"), -1,
                       QString(), QString(), QStringLiteral("Esegui query"));
    } catch (...) {
        // The query is closed before the exception goes on, as in ButtonVisualizzaTabellaClick.
        ChiudiDataSet(q);
        throw;
    }
    ChiudiDataSet(q);
}

void TListEditDBGridForm::ButtonSQLServerInfoClick()
{
    ViewServerInfoForm();
}

// Updates the system tables first and then the tables fed by the data import, and reports once at
// the end. The list is not reloaded here.
void TListEditDBGridForm::ButtonAggiornaDaImportaDatiClick()
{
    AggiornaTabelleDiSistema();
    AggiornaTabelleDaImportaDati();
    ViewMessaggio({QStringLiteral("Operazione completata")}, QString(), MSG_KIND_INFORMAZIONE);
}

// ---------------------------------------------------------------- a table's rows and structure

namespace {

// The rows the operator ticked in the selection window's table, one after the other.
template <class F> void perOgniScelta(TVirtualTable& vt, F&& azione)
{
    // Removes a filter left on the table, so the walk meets also the ticked rows which that filter
    // would hide.
    vt.SetFiltered(false);
    // Without the tick field the table holds no choice to read, and each row counts as chosen.
    TField* flag = vt.FindField(QString::fromLatin1(CAMPO_SELEZIONE));
    // Moves the table's own cursor, so azione finds the ticked row as the current record. An
    // azione that returns false ends the walk early.
    for (vt.First(); !vt.Eof(); vt.Next())
        if (!flag || flag->AsBoolean())
            if (!azione())
                break;
}

void Errore(const QStringList& righe)
{
    ViewMessaggio(righe, QString(), MSG_KIND_ERRORE);
}

// The rows the operator ticked in the selection window's table.
std::function<bool(TDataSet&)> sceltaSelezione(TVirtualTable& vt)
{
    TField* flag = vt.FindField(QString::fromLatin1(CAMPO_SELEZIONE));
    // The field is looked up once and read at each call. It gives the tick of vt's current record,
    // whatever data set is passed in, so the import must walk that same table. The function holds
    // a pointer into vt and must not be used after the table is released.
    return [flag](TDataSet&) { return !flag || flag->AsBoolean(); };
}

// An import that wrote nothing: why, and that the table is as it was.
void ImportazioneNonEseguita(const TEsitoImportaTabella& esito, const QStringList& dettagli)
{
    // The operator's own choice to stop is given as information; the other outcomes fall through
    // to an error, with the import's text added when there is one.
    if (esito.Stato == TStatoImportaTabella::Rinuncia) {
        ViewMessaggio(QStringList{QStringLiteral("Importazione annullata: nessun record importato, la tabella è rimasta "
                                                 "com'era.")}
                          + dettagli,
                      QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    QStringList righe{QStringLiteral("Importazione non riuscita: nessun record importato, la tabella è rimasta com'era.")};
    righe << dettagli;
    if (!esito.Errore.isEmpty())
        righe << QString() << esito.Errore;
    Errore(righe);
}

} // namespace

// Asks for the folder of an export. An empty result means the operator gave up or the folder does
// not exist, and in the second case it has already been reported, so callers just return.
QString TListEditDBGridForm::cartellaEsportazione()
{
    const QString cartella = GetSelDirectory(PrgConf.OldDirs.Dati, QStringLiteral("Selezione percorso di esportazione"));
    if (cartella.isEmpty())
        return QString();
    if (!QFileInfo(cartella).isDir()) {
        Errore({QStringLiteral("Percorso non trovato"), cartella});
        return QString();
    }
    // The result ends with "/" in either case, so callers can append the file name directly:
    // "/dati" and "/dati/" both give "/dati/".
    return cartella.endsWith(QLatin1Char('/')) ? cartella : cartella + QLatin1Char('/');
}

// Exports the selected table as it is, or only the rows the operator ticks. Both ways set ok and
// share the report at the end, while giving up at one of the questions leaves without a message.
void TListEditDBGridForm::ButtonExpXMLClick()
{
    const QString cartella = cartellaEsportazione();
    if (cartella.isEmpty())
        return;
    QTreeWidgetItem* n = nodoSelezionato();
    if (!n)
        return;
    const QString tabella = n->text(COL_TABELLA);
    // Named after the table: "ordini" in "/dati/" becomes "/dati/ordini.xml".
    const QString file = cartella + tabella + QStringLiteral(".xml");
    // The standard buttons carry other captions here: MR_YES means all the records and MR_NO a
    // choice of them. Another result is a renunciation and ends in the last branch.
    const int modo = ViewQueryMessaggio(QStringLiteral("Seleziona la modalità di esportazione"), QString(),
                                        MSG_KIND_CONFERMA, {BTN_SI, BTN_NO, BTN_ANNULLA}, BTN_SI,
                                        {QStringLiteral("Tutti i records"), QStringLiteral("Seleziona i records"),
                                         QStringLiteral("Annulla")});
    // Stays false if the in-memory copy cannot be created, so that case too ends in the error
    // message.
    bool ok = false;
    if (modo == MR_YES) {
        TWaitForm* attesa = CreateWaitForm(QStringLiteral("Esportazione tabella in formato xml"));
        SetTextWaitForm(attesa, 2, QStringLiteral("Nome tabella: ") + tabella);
        SetTextWaitForm(attesa, 3, QStringLiteral("Destinazione: ") + file);
        // The whole table is exported by name, with no in-memory copy of its rows.
        ok = TabellaToXML(tabella, file, true);
        FreeWaitForm(attesa);
    } else if (modo == MR_NO) {
        TUniQuery* q = EseguiQuery(TIstruzioneSQL(QStringLiteral(" select * ")) + SQLFrom(tabella));
        if (!q)
            return;
        TVirtualTable* scelte = ViewSelectForm(QStringLiteral("Nome tabella: ") + tabella, QString(), QString(), {}, q,
                                               {}, true);
        // The selection window has returned a table of its own, so the query can be closed at
        // once, also when the operator chose nothing and scelte is null.
        ChiudiDataSet(q);
        if (!scelte)
            return;
        // A second in-memory table, created from the database table's name, receives the ticked
        // rows. The file is then written from it and not from the selection table, which can carry
        // the tick field as well.
        TVirtualTable* copia = CreaTabellaVirtuale(tabella, true);
        try {
            TWaitForm* attesa = CreateWaitForm(QStringLiteral("Esportazione tabella in formato xml in corso..."));
            SetTextWaitForm(attesa, 2, QStringLiteral("Nome tabella: ") + tabella);
            SetTextWaitForm(attesa, 3, QStringLiteral("Destinazione: ") + file);
            if (copia) {
                // The ticked rows are copied one at a time: a new record, its values from the
                // current record of scelte, then Post to keep it. Returning true carries on to the
                // next row.
                perOgniScelta(*scelte, [&] {
                    copia->Append();
                    CopiaValoriRecord(scelte, copia, false);
                    copia->Post();
                    return true;
                });
                ok = TabellaToXML(copia, file, true);
            }
            FreeWaitForm(attesa);
        } catch (...) {
            // Both in-memory tables are released before the exception goes on; the same two calls
            // below serve the normal way out.
            UnlockTabella(copia);
            UnlockTabella(scelte);
            throw;
        }
        UnlockTabella(copia);
        UnlockTabella(scelte);
    } else {
        return;
    }
    if (!ok) {
        Errore({QStringLiteral("Esportazione tabella in formato XML non riuscita"),
                QStringLiteral("Nome tabella: ") + tabella, QStringLiteral("Destinazione: ") + file});
        return;
    }
    OperazioneCompletata(QStringLiteral("Esportazione tabella in formato XML"),
                         {QStringLiteral("Nome tabella: ") + tabella, QStringLiteral("Destinazione: ") + file});
}

// Brings rows of an XML file into the selected table. The file is loaded into memory, the operator
// ticks the rows, and ImportaRigheTabella writes them, guided by the options: the mode, which rows
// to take, how to show progress and what to do with a refused row. The row of the list is
// refreshed only after an import that was consolidated.
void TListEditDBGridForm::ButtonImpXMLClick()
{
    QTreeWidgetItem* n = nodoSelezionato(true);
    if (!n)
        return;
    const QString tabella = n->text(COL_TABELLA);
    const QString file = GetSelFileFilter(QStringLiteral("XML files (*.XML)|*.XML"), QStringLiteral("Selezione file XML"),
                                          PrgConf.OldDirs.Dati);
    if (file.isEmpty())
        return;
    // "Sì" replaces the records already present and "No" adds to them, so neither answer means
    // giving up. For this reason there is a third button, and it is the preselected one.
    const int modo = ViewQueryMessaggioRighe(
        {QStringLiteral("Premendo \"Si\" i records già presenti nella tabella di destinazione verranno sostituiti dai "
                        "records presenti in XML."),
         QString(), QStringLiteral("Premendo \"No\" tutti i records presenti in XML,"),
         QStringLiteral("verranno accodati alla tabella di destinazione."), QString(),
         QStringLiteral("Procedere con l'operazione?")},
        QString(), MSG_KIND_CONFERMA, {BTN_SI, BTN_NO, BTN_ANNULLA}, BTN_ANNULLA);
    if (modo != MR_YES && modo != MR_NO)
        return;
    const bool sostituisci = modo == MR_YES;
    TWaitForm* attesa = CreateWaitForm(QStringLiteral("Importazione tabella in formato xml"));
    SetTextWaitForm(attesa, 2, QStringLiteral("Nome file xml: ") + file);
    SetTextWaitForm(attesa, 3, QStringLiteral("Caricamento file xml in corso..."));
    // Null when the file could not be loaded: the wait window is closed and the method ends
    // without a message of its own.
    TVirtualTable* letta = XMLToTabellaVirtuale(file);
    if (!letta) {
        FreeWaitForm(attesa);
        return;
    }
    TVirtualTable* scelte = ViewSelectForm(QStringLiteral("Nome tabella: ") + file, QString(), QString(), {}, letta, {}, true);
    // What follows works on scelte, so the loaded table is released here, before the test, and no
    // later exit has to think of it.
    UnlockTabella(letta);
    if (!scelte) {
        FreeWaitForm(attesa);
        return;
    }
    SetTextWaitForm(attesa, 3, QStringLiteral("Importazione in corso..."));
    const QStringList dettagli{QStringLiteral("Nome tabella: ") + tabella, QStringLiteral("Nome file xml: ") + file};
    TImportaTabella opzioni;
    // The two modes come from the answer above. The DBF import sets no mode and keeps the default
    // of the options.
    opzioni.Modo = sostituisci ? TModoImportaTabella::Sostituisci : TModoImportaTabella::Accoda;
    opzioni.InfoLock = QStringLiteral("Importazione tabella da xml");
    opzioni.Routine = QStringLiteral("ImportaXML");
    opzioni.Parametri = {QStringLiteral("Aggiungi record"), QStringLiteral("Nome file xml: ") + file};
    opzioni.Scelta = sceltaSelezione(*scelte);
    // Called during the import with the rows done and the total. It writes to the wait window,
    // which must therefore not be freed before ImportaRigheTabella returns.
    opzioni.Avanzamento = [attesa](int fatti, int totale) {
        SetTextWaitForm(attesa, 3, QStringLiteral("Elemento: ") + IntToStr(fatti) + QStringLiteral(" di ") + IntToStr(totale));
    };
    // Logs the refused row, then asks whether to abandon the import. True means carry on: "Sì" to
    // the question gives MR_YES and so false, and "Sì" is the preselected answer. The options are
    // captured by reference, which holds because they live until this method ends.
    opzioni.RigaRifiutata = [&opzioni] {
        LogEccezioneParametri(opzioni.Routine, opzioni.Parametri);
        return ViewQueryMessaggioRigheSemplice({QStringLiteral("Annullare l'operazione di importazione?")}, QString(),
                                               MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, BTN_SI)
               != MR_YES;
    };
    TEsitoImportaTabella esito;
    try {
        esito = ImportaRigheTabella(*scelte, tabella, opzioni);
    } catch (...) {
        // The selection table and the wait window are both released before the exception goes on.
        UnlockTabella(scelte);
        FreeWaitForm(attesa);
        throw;
    }
    UnlockTabella(scelte);
    if (esito.Stato == TStatoImportaTabella::Consolidata)
        SetTextWaitForm(attesa, 3, QStringLiteral("Elemento: ") + IntToStr(esito.Importati) + QStringLiteral(" di ")
                                       + IntToStr(esito.Totale));
    FreeWaitForm(attesa);
    // Ends with no further message; the outcomes in which the import started but wrote nothing are
    // explained below.
    if (esito.Stato == TStatoImportaTabella::NonAperta)
        return;
    if (esito.Stato != TStatoImportaTabella::Consolidata) {
        ImportazioneNonEseguita(esito, dettagli);
        return;
    }
    // The count of rows left out joins those without a key and those refused: 3 and 2 give "Record
    // non importati: 5". The line is missing when the sum is zero.
    QStringList righe = dettagli;
    righe << QStringLiteral("Record importati: ") + IntToStr(esito.Importati);
    if (esito.SenzaChiave + esito.Rifiutati > 0)
        righe << QStringLiteral("Record non importati: ") + IntToStr(esito.SenzaChiave + esito.Rifiutati);
    OperazioneCompletata(QStringLiteral("Importazione tabella in formato xml"), righe);
    AggiornaNodoTabella(n);
}

// Creates a new table from an XML file and names it after the file. The checks on the name and on
// an existing table come before the wait window opens, so a refusal has nothing to undo.
void TListEditDBGridForm::ButtonCreaTabellaDaXMLClick()
{
    const QString file = GetSelFileFilter(QStringLiteral("XML files (*.XML)|*.XML"), QStringLiteral("Selezione file XML"),
                                          PrgConf.OldDirs.Dati);
    if (file.isEmpty())
        return;
    // completeBaseName drops only the last extension: "ordini.xml" gives "ordini", while "a.b.xml"
    // gives "a.b".
    const QString nome = QFileInfo(file).completeBaseName();
    // The name comes from a file and will become part of SQL statements, so it must be a plain
    // name; the message says why it was refused.
    if (!IsNomeSQL(nome)) {
        Errore({QStringLiteral("Impossibile creare una nuova tabella."),
                MessaggioNomeSQLNonValido(nome, QStringLiteral("file ") + file)});
        return;
    }
    // This command does not touch a table that is already there. To add rows to one, the operator
    // uses the import from XML.
    if (EsisteTabella(nome, false)) {
        ViewMessaggio({QStringLiteral("Impossibile creare una nuova tabella."), QStringLiteral("Tabella già esistente"),
                       QStringLiteral("Nome tabella: ") + nome, QStringLiteral("Nome file xml: ") + file},
                      QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    TWaitForm* attesa = CreateWaitForm(QStringLiteral("Crea nuova tabella da file in formato xml"));
    SetTextWaitForm(attesa, 2, QStringLiteral("Nome file xml: ") + file);
    // Both this text and the next are set before the work starts, because XMLToTabella loads the
    // file and copies the data in one call.
    SetTextWaitForm(attesa, 3, QStringLiteral("Caricamento file xml in corso..."));
    SetTextWaitForm(attesa, 4, QStringLiteral("Copia dati in corso..."));
    const bool creata = XMLToTabella(file, nome);
    if (creata) {
        SetTextWaitForm(attesa, 5, QStringLiteral("Creazione indice in corso..."));
        CreaIndice(nome);
        SetTextWaitForm(attesa, 6, QStringLiteral("Operazione completata"));
    }
    FreeWaitForm(attesa);
    if (!creata)
        return;
    ViewMessaggio({QStringLiteral("Operazione completata"), QString(),
                   QStringLiteral("Comando: Importazione nuova tabella in formato xml."), QString(),
                   QStringLiteral("Nome tabella: ") + nome, QStringLiteral("Nome file xml: ") + file},
                  QString(), MSG_KIND_INFORMAZIONE);
    // The reload must come before the selection, as it rebuilds the rows and makes the first one
    // current. If the active filter leaves the new table out, the first row remains selected.
    BuildModificaTabelle();
    SelezionaTabella(nome);
}

// Creates an empty table from one of the definitions in tbl_file_res. The chosen definition gives
// both the table's name, from "FileDBF" in the section "globale", and the list of its fields.
void TListEditDBGridForm::ButtonCreaTabellaDaResClick()
{
    QVariant scelto;
    // Shows the keys for the choice and puts the chosen one in scelto. It gives false when nothing
    // was chosen, and the command then ends quietly.
    if (!ViewDBGridFormBySQL(QStringLiteral("select key1 from tbl_file_res order by key1"), {QStringLiteral("key1")},
                             QString(), QString(), false, QString(), QStringLiteral("Nessun file res presente"), scelto,
                             QStringLiteral("key1"), -1, QString(), QString(), QStringLiteral("Selezione file res"),
                             {QStringLiteral("File res")}))
        return;
    const QString file = scelto.toString().trimmed();
    if (file.isEmpty())
        return;
    const std::unique_ptr<IniFile> res = FileTabellaToMemIni(file);
    // A definition that could not be read gives an empty name, which goes through the same check
    // as a wrong one. The name is lowered, so "ORDINI" creates "ordini".
    const QString nome = res ? res->readString(QStringLiteral("globale"), QStringLiteral("FileDBF")).toLower() : QString();
    // the name comes from a file: it must be a plain name before it reaches a statement
    if (!IsNomeSQL(nome)) {
        Errore({QStringLiteral("Impossibile creare la tabella."), MessaggioNomeSQLNonValido(nome, QStringLiteral("file ") + file)});
        return;
    }
    if (EsisteTabella(nome, false)) {
        ViewMessaggio({QStringLiteral("Impossibile creare la tabella."), QStringLiteral("Tabella già esistente"),
                       QStringLiteral("Nome tabella: ") + nome, QStringLiteral("Nome file res: ") + file},
                      QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    // The index is tried only when the table was created. A failure of either step ends in the
    // same error, without the completion message and the reload.
    if (!CreaTabella(nome, GetListaCampiTabella(res.get())) || !CreaIndice(nome)) {
        Errore({QStringLiteral("CreaTabellaDaFileRes"), QStringLiteral("Nome tabella: ") + nome,
                QStringLiteral("Nome file res: ") + file});
        return;
    }
    ViewMessaggio({QStringLiteral("Comando: Crea tabella da file res"), QStringLiteral("Nome tabella: ") + nome}, QString(),
                  MSG_KIND_INFORMAZIONE);
    BuildModificaTabelle();
    SelezionaTabella(nome);
}

// Shows the fields as the program reads them from the table itself, by its name, not from a
// definition file.
void TListEditDBGridForm::ButtonStrutturaTabellaClick()
{
    QTreeWidgetItem* n = nodoSelezionato();
    if (!n)
        return;
    ViewMsgMemoForm(RigheStrutturaTabella(GetListaCampiTabella(n->text(COL_TABELLA))), QStringLiteral("Struttura tabella"),
                    true);
}

// This command and the next share esportaStrutturaXLS; the argument says whether the rows go into
// the workbook with the structure.
void TListEditDBGridForm::ButtonEsportaStrutturaTabellaXLSClick()
{
    esportaStrutturaXLS(false);
}

void TListEditDBGridForm::ButtonEsportaStrutturaTabellaXLSDatiClick()
{
    esportaStrutturaXLS(true);
}

// Lets the operator tick the fields to export, then asks for the folder, writes the workbook and
// offers to open it. The fields are put into a small in-memory table because the selection window
// works on a data set.
void TListEditDBGridForm::esportaStrutturaXLS(bool ConDati)
{
    QTreeWidgetItem* n = nodoSelezionato();
    if (!n)
        return;
    const QString tabella = n->text(COL_TABELLA);
    const TListaCampiDef lista = GetListaCampiTabella(tabella);
    if (lista.isEmpty())
        return;
    TVirtualTable* colonne = CreaTabellaVirtuale();
    if (!colonne)
        return;
    QStringList scelti;
    try {
        // The two columns are added while the table is closed, and it is opened again before the
        // rows are appended.
        colonne->Close();
        colonne->AddField(QStringLiteral("nome_campo"), ftString, 30);
        colonne->AddField(QStringLiteral("tipo_campo"), ftString, 30);
        colonne->Open();
        for (const TCampoDef& c : lista) {
            colonne->Append();
            colonne->FieldByName(QStringLiteral("nome_campo")).SetAsString(c.Nome);
            colonne->FieldByName(QStringLiteral("tipo_campo")).SetAsString(TipoSQLStruttura(c.Tipo, c.Size));
            colonne->Post();
        }
        TVirtualTable* scelte = ViewSelectForm(QStringLiteral("Nome tabella: ") + tabella, QString(), QString(),
                                               {QStringLiteral("Nome campo"), QStringLiteral("Tipo campo")}, colonne, {},
                                               false);
        // The choice is now in scelte, so the list of fields is released before testing whether
        // the operator gave up.
        UnlockTabella(colonne);
        if (!scelte)
            return;
        // Only the names are needed from here on, so they are gathered into a plain list and the
        // table is released.
        perOgniScelta(*scelte, [&] {
            scelti << scelte->FieldByName(QStringLiteral("nome_campo")).AsString();
            return true;
        });
        UnlockTabella(scelte);
    } catch (...) {
        UnlockTabella(colonne);
        throw;
    }
    // The ticked names are completed against the full list of fields, and the export receives
    // campi, not the bare choice.
    const QStringList campi = CampiStrutturaConChiavi(scelti, lista);
    const QString cartella = cartellaEsportazione();
    if (cartella.isEmpty())
        return;
    const QString file = cartella + tabella + QStringLiteral(".xlsx");
    TWaitForm* attesa = CreateWaitForm(QStringLiteral("Esportazione dati in formato Microsoft Excel in corso..."));
    SetTextWaitForm(attesa, 2, QStringLiteral("Nome tabella: ") + tabella);
    SetTextWaitForm(attesa, 3, QStringLiteral("Nome file XLS: ") + file);
    QString errore;
    // On failure errore carries the reason, which is shown below. The callback uses the wait
    // window, freed only once the export has returned.
    const bool ok = EsportaStrutturaTabella(tabella, file, ConDati, campi, errore, [attesa](int fatti, int totale) {
        SetTextWaitForm(attesa, 4, QStringLiteral("Elemento: ") + IntToStr(fatti) + QStringLiteral(" di ") + IntToStr(totale));
    });
    FreeWaitForm(attesa);
    if (!ok) {
        Errore({QStringLiteral("Esportazione struttura tabella non riuscita"), errore});
        return;
    }
    if (ViewQueryMessaggioRigheSemplice({QStringLiteral("Aprire il file: ") + file + QStringLiteral("?")}, QString(),
                                        MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, BTN_SI)
        != MR_NO)
        RunShellOpen(file);
}

// Writes only the structure. The path is built as in ButtonExpXMLClick, so for the same folder and
// table both commands point to the same file name.
void TListEditDBGridForm::ButtonEsportaStrutturaTabellaXMLClick()
{
    const QString cartella = cartellaEsportazione();
    if (cartella.isEmpty())
        return;
    QTreeWidgetItem* n = nodoSelezionato();
    if (!n)
        return;
    const QString tabella = n->text(COL_TABELLA);
    const QString file = cartella + tabella + QStringLiteral(".xml");
    TWaitForm* attesa = CreateWaitForm(QStringLiteral("Esportazione struttura tabella in formato xml in corso..."));
    SetTextWaitForm(attesa, 2, QStringLiteral("Nome tabella: ") + tabella);
    SetTextWaitForm(attesa, 3, QStringLiteral("Destinazione: ") + file);
    const bool ok = EsportaStrutturaTabellaXML(tabella, file);
    FreeWaitForm(attesa);
    if (!ok) {
        Errore({QStringLiteral("Esportazione struttura tabella in formato XML non riuscita"),
                QStringLiteral("Nome tabella: ") + tabella, QStringLiteral("Destinazione: ") + file});
        return;
    }
    OperazioneCompletata(QStringLiteral("Esportazione struttura tabella in formato XML"),
                         {QStringLiteral("Nome tabella: ") + tabella, QStringLiteral("Destinazione: ") + file});
}

// Adds the ticked rows of a DBF file to the selected table. It works like the import from XML, but
// without a choice of mode, since rows already present are not replaced, and with its progress in
// the status bar instead of a wait window.
void TListEditDBGridForm::ButtonImportaDBFClick()
{
    QTreeWidgetItem* n = nodoSelezionato(true);
    if (!n)
        return;
    const QString tabella = n->text(COL_TABELLA);
    // Told before the file is chosen, as there is no question on the mode that would explain it.
    ViewMessaggio({QStringLiteral("I records già presenti nella tabella di destinazione non verranno sostituiti")},
                  QString(), MSG_KIND_INFORMAZIONE);
    const QString file = GetSelFileFilter(QStringLiteral("DBF files (*.DBF)|*.DBF"), QStringLiteral("Selezione file DBF"),
                                          PrgConf.OldDirs.Dati);
    if (file.isEmpty())
        return;
    StatusPanel1->clear();
    StatusPanel2->clear();
    TVirtualTable* dbf = ApriTabellaDBF(file);
    if (!dbf)
        return;
    TVirtualTable* scelte = ViewSelectForm(QStringLiteral("Nome tabella: ") + file, QString(), QString(), {}, dbf, {}, true);
    UnlockTabella(dbf);
    if (!scelte)
        return;
    // Asked after the rows are ticked, when source and destination are both known. A refusal still
    // has to release the table of the choice.
    if (!Conferma({QStringLiteral("Attenzione: i codici selezionati dalla tabella ") + file,
                   QStringLiteral("verranno importati nella tabella ") + tabella,
                   QStringLiteral("Procedere con l'operazione?")})) {
        UnlockTabella(scelte);
        return;
    }
    TImportaTabella opzioni;
    opzioni.InfoLock = QStringLiteral("Importazione tabella da DBF");
    opzioni.Routine = QStringLiteral("ImportaDBF");
    opzioni.Parametri = {QStringLiteral("Aggiungi record"), QStringLiteral("Nome file DBF: ") + file};
    opzioni.Scelta = sceltaSelezione(*scelte);
    // The names are captured by reference, which holds because the import runs entirely within
    // this method. Processing the events lets the labels repaint while the import keeps the thread
    // busy.
    opzioni.Avanzamento = [this, &file, &tabella](int fatti, int totale) {
        StatusPanel1->setText(QStringLiteral("Importazione tabella da: ") + file + QStringLiteral(" a ") + tabella);
        StatusPanel2->setText(IntToStr(fatti) + QStringLiteral(" di ") + IntToStr(totale));
        Ui().processEvents(true);
    };
    TEsitoImportaTabella esito;
    try {
        esito = ImportaRigheTabella(*scelte, tabella, opzioni);
    } catch (...) {
        // Besides releasing the table, this way out clears the status bar, which would otherwise
        // go on showing an import in progress.
        UnlockTabella(scelte);
        StatusPanel1->clear();
        StatusPanel2->clear();
        throw;
    }
    UnlockTabella(scelte);
    StatusPanel1->clear();
    StatusPanel2->clear();
    if (esito.Stato == TStatoImportaTabella::NonAperta)
        return;
    if (esito.Stato != TStatoImportaTabella::Consolidata) {
        ImportazioneNonEseguita(esito, {QStringLiteral("Nome tabella: ") + tabella, QStringLiteral("Nome file DBF: ") + file});
        return;
    }
    QStringList righe{QStringLiteral("Operazione di importazione completata"),
                      QStringLiteral("Record importati: ") + IntToStr(esito.Importati)};
    if (esito.Rifiutati > 0)
        righe << QStringLiteral("Record non importati (rifiutati dalla tabella): ") + IntToStr(esito.Rifiutati);
    ViewMessaggio(righe, QString(), MSG_KIND_INFORMAZIONE);
    // Reached only after a consolidated import, the case in which the count and the dates may have
    // changed.
    AggiornaNodoTabella(n);
}

namespace {
// One column of a history window: the name, type and length of the field in the in-memory table,
// and the caption shown above it. The position in the list ties the column to the value at the
// same place in each row.
struct TColonnaStorico {
    QString Nome;
    TFieldType Tipo;
    int Lunghezza;
    QString Intestazione;
};

// A history shown read-only, one row a line, under where it is kept ("Cartella: ...").
void MostraStorico(const QString& titolo, const QString& dove, const QString& vuoto,
                   const QList<TColonnaStorico>& colonne, const QList<QVariantList>& righe)
{
    // The histories are lists in memory, while the grid window shows a data set, so they are
    // poured into a temporary table.
    TVirtualTable* vt = CreaTabellaVirtuale();
    if (!vt)
        return;
    try {
        vt->Close();
        QStringList intestazioni;
        // Fields and captions are gathered in the same pass, so they keep the same order.
        for (const TColonnaStorico& c : colonne) {
            vt->AddField(c.Nome, c.Tipo, c.Lunghezza);
            intestazioni << c.Intestazione;
        }
        vt->Open();
        for (const QVariantList& riga : righe) {
            vt->Append();
            // Values are matched to columns by position. QList::value gives an empty QVariant for
            // a row that is too short, instead of reading past its end.
            for (qsizetype i = 0; i < colonne.size(); ++i)
                vt->FieldByName(colonne[i].Nome).SetValue(riga.value(i));
            vt->Post();
        }
        // After the appends the table stands on the last record; the window should open on the
        // first.
        vt->First();
        ViewDBGridForm(vt, {}, QString(), dove, true, QString(), vuoto, -1,
                       QString(), QString(), titolo, intestazioni);
    } catch (...) {
        UnlockTabella(vt);
        throw;
    }
    UnlockTabella(vt);
}
} // namespace

// Lists the backups that StoricoBackup finds in the backup folder for this instance. An empty
// history is told in a message that names the folder, rather than with an empty grid.
void TListEditDBGridForm::ButtonHistoryBackupClick()
{
    const QString cartella = GetDirectoryBackup();
    const QVector<TVoceBackup> voci = StoricoBackup(cartella, GetIstanzaBackup());
    if (voci.isEmpty()) {
        ViewMessaggio({QStringLiteral("Nessun backup presente nella cartella:"), cartella},
                      QStringLiteral("History Backup"), MSG_KIND_INFORMAZIONE);
        return;
    }
    QList<QVariantList> righe;
    // The size is rounded up to whole KB, so a small file does not show as 0: 1 byte gives (1 +
    // 1023) / 1024 = 1, 2048 bytes give 2 and 2049 give 3. The date is turned into text of 19
    // characters, the length of its column.
    for (const TVoceBackup& v : voci)
        righe << QVariantList{v.Data.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")), v.Database,
                              QFileInfo(v.File).fileName(), qlonglong((v.Dimensione + 1023) / 1024)};
    // The columns stand in the order of the values above; a value added there needs its column at
    // the same place here.
    MostraStorico(QStringLiteral("History Backup"), QStringLiteral("Cartella: ") + cartella, QStringLiteral("Nessun backup"),
                  {{QStringLiteral("data"), ftString, 19, QStringLiteral("Data")},
                   {QStringLiteral("database"), ftString, 128, QStringLiteral("Database")},
                   {QStringLiteral("file"), ftString, 255, QStringLiteral("File")},
                   {QStringLiteral("dimensione_kb"), ftLargeint, 0, QStringLiteral("Dimensione (KB)")}},
                  righe);
}

// Shows the restores that were recorded, with dove telling where the record is kept, both above
// the grid and in the message for an empty history.
void TListEditDBGridForm::ButtonHistoryRestoreClick()
{
    const QString dove = DoveStoricoRestore();
    const QVector<TVoceRestore> voci = StoricoRestoreRegistrati();
    if (voci.isEmpty()) {
        ViewMessaggio({QStringLiteral("Nessun restore registrato."), dove}, QStringLiteral("History Restore"),
                      MSG_KIND_INFORMAZIONE);
        return;
    }
    QList<QVariantList> righe;
    // Seven values for the seven columns below, in the same order. The type and the replacement
    // are turned into words, so the grid shows no internal codes.
    for (const TVoceRestore& v : voci)
        righe << QVariantList{v.Data.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
                              v.Database,
                              v.Utente,
                              v.Computer,
                              DescrizioneTipoRestore(v.Tipo),
                              RestoreSostituisce(v.Tipo) ? QStringLiteral("Sì") : QStringLiteral("No"),
                              v.File};
    MostraStorico(QStringLiteral("History Restore"), dove, QStringLiteral("Nessun restore"),
                  {{QStringLiteral("data"), ftString, 19, QStringLiteral("Data")},
                   {QStringLiteral("database"), ftString, 128, QStringLiteral("Database")},
                   {QStringLiteral("utente"), ftString, 128, QStringLiteral("Utente")},
                   {QStringLiteral("computer"), ftString, 128, QStringLiteral("Computer")},
                   {QStringLiteral("tipo"), ftString, 30, QStringLiteral("Tipo restore")},
                   {QStringLiteral("sostituito"), ftString, 2, QStringLiteral("Database sostituito")},
                   {QStringLiteral("file"), ftString, 255, QStringLiteral("File")}},
                  righe);
}

// Shows the rows of a DBF file on disk without importing them. The file is read into an in-memory
// table, which is released on both ways out.
void TListEditDBGridForm::ButtonApriDBFClick()
{
    const QString file = GetSelFileFilter(QStringLiteral("DBF files (*.DBF)|*.DBF"), QStringLiteral("Selezione file DBF"),
                                          PrgConf.OldDirs.Dati);
    if (file.isEmpty())
        return;
    // Checked first so that a missing file gets its own message, distinct from that of a file
    // which cannot be read.
    if (TrovaFileDBF(file).isEmpty()) {
        ViewMessaggio({QStringLiteral("File non trovato:"), file}, QString(), MSG_KIND_ERRORE);
        return;
    }
    TVirtualTable* dbf = ApriTabellaDBF(file); // a file it cannot read is reported there
    if (!dbf)
        return;
    try {
        dbf->First();
        ViewDBGridForm(dbf, {}, QString(), QString(), true, QString(), QStringLiteral("Il file non contiene record"), -1,
                       QString(), QString(), QFileInfo(file).fileName());
    } catch (...) {
        UnlockTabella(dbf);
        throw;
    }
    UnlockTabella(dbf);
}

// Shows a ready-made list of lines in the text window; it does not depend on the selected table.
void TListEditDBGridForm::ButtonElencoResUtilizzateClick()
{
    ViewMsgMemoForm(RigheElencoResUtilizzate(), QStringLiteral("Elenco res utilizzate"), true);
}

// The way into the window from the rest of the program. The form lives on the stack for as long as
// the modal run lasts. An exception from building or running it is logged here and does not reach
// the caller.
void ViewModificaTabelle()
{
    try {
        TListEditDBGridForm form;
        PosizionaForm(&form, true, true);
        Ui().exec(form);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ViewModificaTabelle"), {});
    }
}

// The import itself is supplied by the program through a hook, as not every program that uses this
// window has one.
void TListEditDBGridForm::ButtonPortingDaXLSClick()
{
    const QString cartella = GetSelDirectory(PrgConf.Dirs.Porting, QStringLiteral("Selezione percorso file XLS"));
    if (cartella.isEmpty())
        return;
    // The hook must be tested before the call, since it may not be set; the operator is then told
    // that this program does not offer the import.
    if (!FrameHooks().ImportazioneDaTelematico) {
        ViewMessaggio({QStringLiteral("L'importazione da file XLS non è disponibile in questo programma.")}, QString(),
                      MSG_KIND_INFORMAZIONE);
        return;
    }
    FrameHooks().ImportazioneDaTelematico(cartella);
    // The import may have created or filled tables, so the whole list is loaded again.
    BuildModificaTabelle();
}
