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
#include "database/engine/LibSecurityGlobals.h"
#include "database/windows/LibSecurityLoginForm.h"
#include "database/windows/LibServerInfoForm.h"
#include "frame/LibFormati.h"
#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"
#include "mainwindow/LibDeleteDichForm.h"
#include "mainwindow/LibElementiForm.h"
#include "masks/LibDBGridForm.h"
#include "platform/EventGuard.h"
#include "platform/ShellOpen.h"
#include "platform/UiService.h"

#include <QButtonGroup>
#include <QCheckBox>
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
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString ANNO_APPLICAZIONE = QStringLiteral("2025");

enum : int { COL_TABELLA = 0, COL_NUMERO_RECORD = 1 };

const QString MOTIVO_RISERVATO = QStringLiteral(
    "Riservato agli account amministratore: la query libera e l'eliminazione di una tabella si abilitano con "
    "\"Accesso amministratore\".");

void OperazioneCompletata(const QString& Comando, const QStringList& Dettagli = {})
{
    QStringList righe{QStringLiteral("Operazione completata"), QString(), QStringLiteral("Comando: ") + Comando};
    righe << Dettagli;
    ViewMessaggio(righe, QString(), MSG_KIND_INFORMAZIONE);
}

bool Conferma(const QStringList& righe)
{
    // button kinds in, result code out
    return ViewQueryMessaggioRighe(righe, QString(), MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, BTN_NO) == MR_YES;
}

// Statements that give rows run as a query; any other as a statement.
bool DaRisultato(const QString& SQL)
{
    const QString primo =
        SQL.section(QRegularExpression(QStringLiteral("\\s+")), 0, 0, QString::SectionSkipEmpty).toLower();
    return primo == QLatin1String("select") || primo == QLatin1String("with") || primo == QLatin1String("values") ||
           primo == QLatin1String("explain") || primo == QLatin1String("pragma") || primo == QLatin1String("show");
}

} // namespace

bool TabellaNelFiltro(const QString& NomeTabella, int Filtro, const QStringList& TabelleProgramma, const QString& Testo)
{
    if (Filtro == FILTRO_PROGRAMMA && !TabelleProgramma.contains(NomeTabella, Qt::CaseInsensitive))
        return false;
    if (Filtro == FILTRO_ANNO && !NomeTabella.contains(ANNO_APPLICAZIONE))
        return false;
    return Testo.isEmpty() || NomeTabella.contains(Testo, Qt::CaseSensitive);
}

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
    for (int i = 0; i < voci.size(); ++i) {
        auto* r = new QRadioButton(voci[i]);
        RadioGroupFiltro->addButton(r, i);
        lFiltro->addWidget(r, 0, i);
    }
    RadioGroupFiltro->button(FILTRO_PROGRAMMA)->setChecked(true);
    lFiltro->addWidget(new QLabel(QStringLiteral("Testo")), 1, 0);
    EditTesto = new QLineEdit;
    lFiltro->addWidget(EditTesto, 1, 1);
    CheckBoxNumeroRecord = new QCheckBox(QStringLiteral("Numero record"));
    lFiltro->addWidget(CheckBoxNumeroRecord, 1, 2);
    sinistra->addWidget(filtro);
    TreeListTabelle = new QTreeWidget;
    TreeListTabelle->setRootIsDecorated(false);
    TreeListTabelle->setHeaderLabels({QStringLiteral("Tabella"), QStringLiteral("Numero record")});
    TreeListTabelle->header()->setSectionResizeMode(COL_TABELLA, QHeaderView::Stretch);
    TreeListTabelle->setColumnHidden(COL_NUMERO_RECORD, true);
    TreeListTabelle->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeListTabelle->setToolTip(QStringLiteral("Tabelle disponibili: doppio clic per vederne le righe"));
    sinistra->addWidget(TreeListTabelle, 1);
    corpo->addLayout(sinistra, 1);

    // ---- commands
    auto* comandi = new QVBoxLayout;
    auto gruppo = [comandi](const QString& titolo) {
        auto* g = new QGroupBox(titolo);
        auto* l = new QGridLayout(g);
        l->setSpacing(2);
        comandi->addWidget(g);
        return l;
    };
    auto aggiungi = [](QGridLayout* l, QWidget* w) {
        const int n = l->count();
        l->addWidget(w, n / 2, n % 2);
    };
    using F = TListEditDBGridForm;
    QGridLayout* gTabella = gruppo(QStringLiteral("Tabella"));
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
             ButtonRebuildIndice = pulsante(QStringLiteral("Ricostruisci indice"),
                                            QStringLiteral("ButtonRebuildIndiceClick"), &F::ButtonRebuildIndiceClick));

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

    QGridLayout* gVarie = gruppo(QStringLiteral("Varie"));
    aggiungi(gVarie,
             ButtonCtrlElementi = pulsante(QStringLiteral("Controllo elementi"),
                                           QStringLiteral("ButtonCtrlElementiClick"), &F::ButtonCtrlElementiClick));
    aggiungi(gVarie, ButtonEliminaElementi =
                         pulsante(QStringLiteral("Elimina elementi"), QStringLiteral("ButtonEliminaElementiClick"),
                                  &F::ButtonEliminaElementiClick));
    aggiungi(gVarie, ButtonEliminaCodFisc =
                         pulsante(QStringLiteral("Elimina codice fiscale"), QStringLiteral("ButtonEliminaCodFiscClick"),
                                  &F::ButtonEliminaCodFiscClick));
    aggiungi(gVarie, ButtonVerificaVincoli =
                         pulsante(QStringLiteral("Verifica vincoli"), QStringLiteral("ButtonVerificaVincoliClick"),
                                  &F::ButtonVerificaVincoliClick));
    aggiungi(gVarie, ButtonVerificaIndici =
                         pulsante(QStringLiteral("Verifica indici"), QStringLiteral("ButtonVerificaIndiciClick"),
                                  &F::ButtonVerificaIndiciClick));
    aggiungi(gVarie,
             ButtonRebuildIndici = pulsante(QStringLiteral("Ricostruisci indici"),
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
    CheckBoxSQLDebug = new QCheckBox(QStringLiteral("Traccia istruzioni SQL"));
    aggiungi(gVarie, CheckBoxSQLDebug);
    comandi->addStretch();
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
    EditQuery->setMaximumHeight(80);
    EditQuery->setPlaceholderText(QStringLiteral("Istruzione SQL da eseguire sul database corrente"));
    rigaQuery->addWidget(EditQuery, 1);
    ButtonEseguiQuery =
        pulsante(QStringLiteral("Esegui query"), QStringLiteral("ButtonEseguiQueryClick"), &F::ButtonEseguiQueryClick);
    rigaQuery->addWidget(ButtonEseguiQuery);
    lAmm->addLayout(rigaQuery);
    principale->addWidget(gAmm);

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
    connect(chiudi, &QPushButton::clicked, this, &QDialog::reject);
    stato->addWidget(chiudi);
    principale->addLayout(stato);

    // ---- events
    connect(TreeListTabelle, &QTreeWidget::itemDoubleClicked, this,
            [this] { Guarded(QStringLiteral("TreeListTabelleDblClick"), [this] { ButtonVisualizzaTabellaClick(); }); });
    connect(RadioGroupFiltro, &QButtonGroup::idClicked, this,
            [this] { Guarded(QStringLiteral("RadioGroupFiltroClick"), [this] { BuildModificaTabelle(); }); });
    connect(CheckBoxNumeroRecord, &QCheckBox::toggled, this,
            [this] { Guarded(QStringLiteral("CheckBoxNumeroRecordClick"), [this] { BuildModificaTabelle(); }); });
    connect(EditTesto, &QLineEdit::editingFinished, this,
            [this] { Guarded(QStringLiteral("EditTestoExit"), [this] { BuildModificaTabelle(); }); });
    connect(CheckBoxSQLDebug, &QCheckBox::toggled, this, [](bool attivo) {
        Guarded(QStringLiteral("CheckBoxSQLDebugPropertiesChange"), [attivo] {
            if (UniDB)
                UniDB->SetSQLDebug(attivo);
        });
    });

    aggiornaDiritti();
    resize(1000, 640);
}

QToolButton* TListEditDBGridForm::pulsante(const QString& testo, const QString& routine,
                                           void (TListEditDBGridForm::*azione)())
{
    auto* b = new QToolButton;
    b->setText(testo);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(b, &QToolButton::clicked, this,
            [this, routine, azione] { Guarded(routine, [this, azione] { (this->*azione)(); }); });
    return b;
}

void TListEditDBGridForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_avviato)
        return;
    m_avviato = true;
    // The list loads once the window is on screen.
    QTimer::singleShot(0, this,
                       [this] { Guarded(QStringLiteral("BuildModificaTabelle"), [this] { BuildModificaTabelle(); }); });
}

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

void TListEditDBGridForm::ImpostaAccountAmministratore(const QString& NomeAccount)
{
    const QString nome = NomeAccount.trimmed();
    m_amministratore = !nome.isEmpty() && GetTipoAccount(nome) == ACCOUNT_AMMINISTRATORE ? nome : QString();
    aggiornaDiritti();
}

void TListEditDBGridForm::ButtonAccessoAmministratoreClick()
{
    if (GetNumeroAmministratori() <= 0) {
        ViewMessaggio({QStringLiteral("Non esiste alcun account amministratore."),
                       QStringLiteral("Crearne uno in Gestione accounts per abilitare la query libera e "
                                      "l'eliminazione delle tabelle.")},
                      QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    QString nome;
    AccountLoginForm(PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount, false, nome);
    if (nome.isEmpty())
        return;
    if (GetTipoAccount(nome) != ACCOUNT_AMMINISTRATORE) {
        ViewMessaggio({QStringLiteral("Per eseguire query libere ed eliminare tabelle è necessario avere i diritti di "
                                      "amministratore")},
                      QString(), MSG_KIND_INFORMAZIONE);
        ImpostaAccountAmministratore(QString());
        return;
    }
    ImpostaAccountAmministratore(nome);
}

void TListEditDBGridForm::BuildModificaTabelle()
{
    StatusPanel0->setText(QStringLiteral("Caricamento tabelle in corso..."));
    StatusPanel1->clear();
    StatusPanel2->clear();
    Ui().processEvents(true);
    if (UniDB)
        CheckBoxSQLDebug->setChecked(UniDB->SQLDebug());
    const bool conNumero = CheckBoxNumeroRecord->isChecked();
    TreeListTabelle->setColumnHidden(COL_NUMERO_RECORD, !conNumero);
    TreeListTabelle->setUpdatesEnabled(false);
    TreeListTabelle->clear();
    QString ultima;
    try {
        const int filtro = RadioGroupFiltro->checkedId();
        QStringList programma;
        if (filtro == FILTRO_PROGRAMMA)
            programma = GetListaTabelleRes(true).value_or(QStringList());
        const QStringList tabelle = GetListaTabelle(GetNomeDatabase(), true).value_or(QStringList());
        const QString testo = EditTesto->text();
        int n = 0;
        for (const QString& nome : tabelle) {
            ++n;
            ultima = nome;
            if (nome.isEmpty())
                break;
            if (!TabellaNelFiltro(nome, filtro, programma, testo))
                continue;
            if (n % 50 == 0) {
                StatusPanel1->setText(QStringLiteral("Tabella: ") + nome);
                StatusPanel2->setText(IntToStr(n) + QStringLiteral(" di ") + IntToStr(tabelle.size()));
                Ui().processEvents(true);
            }
            auto* nodo = new QTreeWidgetItem(TreeListTabelle, QStringList{nome});
            if (conNumero)
                nodo->setText(COL_NUMERO_RECORD, IntToStr(GetNumeroRecord(nome)));
        }
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("BuildModificaTabelle"), {QStringLiteral("Nome tabella: ") + ultima});
    }
    TreeListTabelle->setUpdatesEnabled(true);
    StatusPanel0->setText(QStringLiteral("Totale tabelle: ") + IntToStr(TreeListTabelle->topLevelItemCount()));
    StatusPanel1->clear();
    StatusPanel2->clear();
    TreeListTabelle->setFocus();
    if (TreeListTabelle->topLevelItemCount() > 0)
        TreeListTabelle->setCurrentItem(TreeListTabelle->topLevelItem(0));
}

void TListEditDBGridForm::AggiornaNodoTabella(QTreeWidgetItem* Nodo)
{
    if (Nodo)
        Nodo->setText(COL_NUMERO_RECORD, IntToStr(GetNumeroRecord(Nodo->text(COL_TABELLA))));
}

QString TListEditDBGridForm::TabellaSelezionata() const
{
    const QTreeWidgetItem* n = TreeListTabelle->currentItem();
    return n ? n->text(COL_TABELLA) : QString();
}

bool TListEditDBGridForm::SelezionaTabella(const QString& NomeTabella)
{
    for (int i = 0; i < TreeListTabelle->topLevelItemCount(); ++i)
        if (TreeListTabelle->topLevelItem(i)->text(COL_TABELLA).compare(NomeTabella, Qt::CaseInsensitive) == 0) {
            TreeListTabelle->setCurrentItem(TreeListTabelle->topLevelItem(i));
            return true;
        }
    return false;
}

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

void TListEditDBGridForm::ButtonVisualizzaTabellaClick()
{
    QTreeWidgetItem* n = nodoSelezionato();
    if (!n)
        return;
    const QString tabella = n->text(COL_TABELLA);
    TUniQuery* q = EseguiQuery(TIstruzioneSQL(QStringLiteral("select * ")) + SQLFrom(tabella));
    if (!q)
        return;
    try {
        ViewDBGridForm(q, {}, QString(), QString(), true, QString(), QStringLiteral("La tabella è vuota"), -1,
                       QString(), QString(), tabella);
    } catch (...) {
        ChiudiDataSet(q);
        throw;
    }
    ChiudiDataSet(q);
}

void TListEditDBGridForm::ButtonModificaTabellaClick()
{
    QTreeWidgetItem* n = nodoSelezionato();
    if (!n)
        return;
    const QString tabella = n->text(COL_TABELLA);
    ViewEditDBGridForm(tabella, {}, -1, tabella, false);
    AggiornaNodoTabella(n);
}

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

void TListEditDBGridForm::ButtonEliminaTabellaClick()
{
    if (m_amministratore.isEmpty()) {
        ViewMessaggio({MOTIVO_RISERVATO}, QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    QTreeWidgetItem* n = nodoSelezionato();
    if (!n)
        return;
    const QString tabella = n->text(COL_TABELLA);
    if (!Conferma({QStringLiteral("Attenzione: la tabella ") + tabella + QStringLiteral(" verrà cancellata"),
                   QStringLiteral("Procedere con l'operazione?")}))
        return;
    if (!EliminaTabella(tabella))
        return;
    OperazioneCompletata(QStringLiteral("Elimina tabella"), {QStringLiteral("Nome tabella: ") + tabella});
    delete n;
}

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
        OperazioneCompletata(QStringLiteral("Ricostruisci indice"),
                             {QStringLiteral("Nome tabella: ") + n->text(COL_TABELLA)});
}

void TListEditDBGridForm::ButtonEseguiBackupClick()
{
    if (EseguiBackupGiornaliero(1))
        ViewMessaggio({QStringLiteral("Backup eseguito nella cartella:"), GetDirectoryBackup()}, QString(),
                      MSG_KIND_INFORMAZIONE);
}

void TListEditDBGridForm::ButtonBackupInXMLClick()
{
    BackupDatabaseInXML();
}

void TListEditDBGridForm::ButtonRestoreInXMLClick()
{
    RestoreDatabaseInXML();
    BuildModificaTabelle();
}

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
    CreateDeleteDichForm();
}

void TListEditDBGridForm::ButtonVerificaVincoliClick()
{
    VerificaVincoliTabelle();
    OperazioneCompletata(QStringLiteral("Verifica vincoli"));
}

void TListEditDBGridForm::ButtonVerificaIndiciClick()
{
    if (VerificaIndici())
        OperazioneCompletata(QStringLiteral("Verifica indici"));
}

void TListEditDBGridForm::ButtonRebuildIndiciClick()
{
    if (RebuildIndici())
        OperazioneCompletata(QStringLiteral("Ricostruisci indici"));
    BuildModificaTabelle();
}

void TListEditDBGridForm::ButtonLogErroriClick()
{
    const QString file = PrgConf.NomeFileLogEccezioni;
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        ViewMessaggio({QStringLiteral("Il log degli errori non esiste ancora:"), file}, QString(),
                      MSG_KIND_INFORMAZIONE);
        return;
    }
    if (!ShellOpenUrl(QUrl::fromLocalFile(file)))
        ViewMessaggio({QStringLiteral("Impossibile aprire il file:"), file}, QString(), MSG_KIND_ERRORE);
}

void TListEditDBGridForm::ButtonCompattaDatabaseClick()
{
    const QString database = GetNomeDatabase();
    const double prima = GetSizeDatabaseFile(database, database);
    if (!Conferma(
            {QStringLiteral("Attenzione: Procedere con la compressione del database ") + database + QStringLiteral("?"),
             QString(), QStringLiteral("Dimensioni attuali: ") + FloatToStr(prima) + QStringLiteral(" MB")}))
        return;
    {
        auto attesa = Ui().beginProgress(
            UiProgressKind::Wait, QStringLiteral("Compressione database ") + database + QStringLiteral(" in corso..."),
            0, false);
        if (!CompattaDatabase())
            return;
        RebuildIndici();
    }
    const double dopo = GetSizeDatabaseFile(database, database);
    ViewMessaggio({QStringLiteral("Operazione completata"), QString(),
                   QStringLiteral("Comando: Compressione del database"), QStringLiteral("Nome database: ") + database,
                   QString(),
                   QStringLiteral("Dimensioni prima della compressione: ") + FloatToStr(prima) + QStringLiteral(" MB"),
                   QStringLiteral("Dimensioni dopo la compressione: ") + FloatToStr(dopo) + QStringLiteral(" MB")},
                  QString(), MSG_KIND_INFORMAZIONE);
}

void TListEditDBGridForm::ButtonEseguiQueryClick()
{
    // The box is disabled for others; the check stands also for a call that skips it.
    if (m_amministratore.isEmpty()) {
        ViewMessaggio({MOTIVO_RISERVATO}, QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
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
        ViewDBGridForm(q, {}, QString(), QString(), true, QString(), QStringLiteral("Nessun record trovato"), -1,
                       QString(), QString(), QStringLiteral("Esegui query"));
    } catch (...) {
        ChiudiDataSet(q);
        throw;
    }
    ChiudiDataSet(q);
}

void TListEditDBGridForm::ButtonSQLServerInfoClick()
{
    ViewServerInfoForm();
}

void TListEditDBGridForm::ButtonAggiornaDaImportaDatiClick()
{
    AggiornaTabelleDiSistema();
    AggiornaTabelleDaImportaDati();
    ViewMessaggio({QStringLiteral("Operazione completata")}, QString(), MSG_KIND_INFORMAZIONE);
}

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

void TListEditDBGridForm::ButtonPortingDaXLSClick()
{
    const QString cartella = GetSelDirectory(PrgConf.Dirs.Porting, QStringLiteral("Selezione percorso file XLS"));
    if (cartella.isEmpty())
        return;
    if (!FrameHooks().ImportazioneDaTelematico) {
        ViewMessaggio({QStringLiteral("L'importazione da file XLS non è disponibile in questo programma.")}, QString(),
                      MSG_KIND_INFORMAZIONE);
        return;
    }
    FrameHooks().ImportazioneDaTelematico(cartella);
    BuildModificaTabelle();
}
