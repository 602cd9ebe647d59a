/*
 * Shows two modal windows over one base dialog: one writes the chosen declarants to XML in a
 * folder, the other reads them back into the database. The base holds the ticked list, the folder
 * choice and the run state, while each derived window fills the list and does the work. The list
 * is loaded after the window first appears, the ticked codes are collected when the action button
 * is pressed, and the progress callbacks keep the window responsive during the run. While a run is
 * on, the same button asks to interrupt it: m_inEsecuzione tells the two uses apart, and
 * m_interrompi carries the request to the running loop.
 */
#include "mainwindow/LibEsportaDichForm.h"

#include "database/definitions/LibResUtils.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/LibDBKey.h"
#include "database/engine/LibDescrizioni.h"
#include "database/schema/LibEsportaDichiarantiXML.h"
#include "frame/LibEsportaXLS.h"
#include "frame/LibFormati.h"
#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibImpostazioni.h"
#include "frame/LibIniUtils.h"
#include "frame/LibMessaggi.h"
#include "masks/LibCodiceFiscale.h"
#include "platform/EventGuard.h"
#include "platform/UiService.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Both derived windows must keep the tick in column 0 and the code in column 1 of their headers,
// because the base class reads ticks and codes through these two indexes.
constexpr int COL_SPUNTA = 0;
constexpr int COL_CODICE = 1;

QLabel* pannello(const QString& testo, int larghezza)
{
    auto* l = new QLabel(testo);
    l->setFrameShape(QFrame::StyledPanel);
    l->setMinimumWidth(larghezza);
    return l;
}

// Auto-default is switched off because in a QDialog the Enter key would otherwise press one of
// these buttons, possibly starting a run.
QPushButton* bottone(const QString& testo)
{
    auto* b = new QPushButton(testo);
    b->setAutoDefault(false);
    return b;
}

void Informa(const QString& testo)
{
    ViewMessaggio({testo}, QString(), MSG_KIND_INFORMAZIONE);
}

// Brings a folder to one form: trimmed, forward slashes, one slash added at the end if none is
// there. On Windows "C:\dati" becomes "C:/dati/". An empty folder stays empty instead of becoming
// "/", so CartellaValida can still tell that none was assigned.
QString conBarra(QString cartella)
{
    cartella = QDir::fromNativeSeparators(cartella.trimmed());
    if (!cartella.isEmpty() && !cartella.endsWith(QLatin1Char('/')))
        cartella += QLatin1Char('/');
    return cartella;
}

} // namespace

// ---------------------------------------------------------------- common

TDichiarantiXMLForm::TDichiarantiXMLForm(const QString& titolo, const QString& intestazione,
                                         const QStringList& colonne, const QString& azione, QWidget* parent)
    : QDialog(parent)
{
    // Builds what both windows share. The action button is not connected here: each derived
    // constructor connects it to its own run and inserts its extra boxes into m_barra and m_stato
    // by position, so the order of the widgets added here matters to them.
    setWindowTitle(titolo);
    setMinimumSize(720, 460);
    setSizeGripEnabled(true);
    auto* principale = new QVBoxLayout(this);
    m_barra = new QHBoxLayout;
    auto* selezione = new QGroupBox(QStringLiteral("Selezione"));
    auto* ls = new QHBoxLayout(selezione);
    ButtonSelTutti = bottone(QStringLiteral("Seleziona tutti"));
    ButtonDeselTutti = bottone(QStringLiteral("Deseleziona tutti"));
    ls->addWidget(ButtonSelTutti);
    ls->addWidget(ButtonDeselTutti);
    m_barra->addWidget(selezione);
    auto* impostazioni = new QGroupBox(QStringLiteral("Impostazioni"));
    auto* li = new QHBoxLayout(impostazioni);
    ButtonPercorso = bottone(QStringLiteral("Seleziona percorso"));
    li->addWidget(ButtonPercorso);
    m_barra->addWidget(impostazioni);
    auto* azioni = new QGroupBox(QStringLiteral("Azioni"));
    auto* la = new QHBoxLayout(azioni);
    ButtonAzione = bottone(azione);
    // Starts disabled because nothing is ticked yet; AggiornaSelezione enables it with the first
    // tick.
    ButtonAzione->setEnabled(false);
    la->addWidget(ButtonAzione);
    m_barra->addWidget(azioni);
    m_barra->addStretch(1);
    principale->addLayout(m_barra);

    LabelPercorso = new QLabel(QStringLiteral("Percorso: ") + PrgConf.Dirs.ImpExpDich);
    principale->addWidget(LabelPercorso);
    principale->addWidget(new QLabel(intestazione));
    cxTreeList1 = new QTreeWidget;
    cxTreeList1->setObjectName(QStringLiteral("cxTreeList1"));
    cxTreeList1->setRootIsDecorated(false);
    cxTreeList1->setHeaderLabels(colonne);
    cxTreeList1->header()->resizeSection(COL_SPUNTA, 70);
    SpuntaSuTuttaLaCella(cxTreeList1, COL_SPUNTA);
    cxTreeList1->header()->resizeSection(COL_CODICE, 170);
    IntestazioniIntere(cxTreeList1->header());
    principale->addWidget(cxTreeList1, 1);

    auto* stato = m_stato = new QHBoxLayout;
    PanelTotale = pannello(QStringLiteral("Totale:"), 100);
    PanelSelezionati = pannello(QStringLiteral("Selezionati:"), 100);
    PanelTabella = pannello(QString(), 300);
    ProgressBar = new QProgressBar;
    ProgressBar->hide();
    stato->addWidget(PanelTotale);
    stato->addWidget(PanelSelezionati);
    stato->addWidget(PanelTabella, 1);
    stato->addWidget(ProgressBar);
    principale->addLayout(stato);

    connect(ButtonSelTutti, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("ButtonSelTuttiClick"), [this] { SelezionaTutti(true); }); });
    connect(ButtonDeselTutti, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("ButtonDeselTuttiClick"), [this] { SelezionaTutti(false); }); });
    connect(ButtonPercorso, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("ButtonPercorsoClick"), [this] { SelezionaPercorso(); }); });
    // Reacts to the tick column alone, since a change in another column cannot alter the
    // selection.
    connect(cxTreeList1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int colonna) {
        if (colonna == COL_SPUNTA)
            AggiornaSelezione();
    });
}

void TDichiarantiXMLForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_avviato)
        return;
    // Set before the load is queued, so hiding and showing the window again does not reload the
    // list and lose the ticks.
    m_avviato = true;
    // The zero timer lets the window appear before the load, which may take time or open messages.
    // With this as context, the call is dropped if the form is destroyed first.
    QTimer::singleShot(0, this, [this] { Guarded(QStringLiteral("LoadDichiaranti"), [this] { LoadDichiaranti(); }); });
}

void TDichiarantiXMLForm::SelezionaTutti(bool seleziona)
{
    // Without the blocker every changed row would fire itemChanged, and each signal would rescan
    // the whole list: 1000 rows would cost about a million checks. One explicit update at the end
    // replaces them.
    const QSignalBlocker b(cxTreeList1);
    for (int i = 0; i < cxTreeList1->topLevelItemCount(); ++i)
        cxTreeList1->topLevelItem(i)->setCheckState(COL_SPUNTA, seleziona ? Qt::Checked : Qt::Unchecked);
    AggiornaSelezione();
}

// Ticks the first row whose code matches, ignoring case, and returns false when the code is not
// listed. Signals stay active here, so the counter and the action button follow through
// itemChanged.
bool TDichiarantiXMLForm::Spunta(const QString& codice)
{
    for (int i = 0; i < cxTreeList1->topLevelItemCount(); ++i)
        if (cxTreeList1->topLevelItem(i)->text(COL_CODICE).compare(codice, Qt::CaseInsensitive) == 0) {
            cxTreeList1->topLevelItem(i)->setCheckState(COL_SPUNTA, Qt::Checked);
            return true;
        }
    return false;
}

// Returns the ticked codes in list order, which is also the order in which the import handles
// them.
QStringList TDichiarantiXMLForm::Selezionati() const
{
    QStringList out;
    for (int i = 0; i < cxTreeList1->topLevelItemCount(); ++i)
        if (cxTreeList1->topLevelItem(i)->checkState(COL_SPUNTA) == Qt::Checked)
            out << cxTreeList1->topLevelItem(i)->text(COL_CODICE);
    return out;
}

void TDichiarantiXMLForm::AggiornaSelezione()
{
    const int n = int(Selezionati().size());
    PanelSelezionati->setText(QStringLiteral("Selezionati: ") + IntToStr(n));
    // During a run the button reads "Interrompi" and must stay usable whatever the ticks say, so
    // its state is left alone until InEsecuzione(false) calls this method again.
    if (!m_inEsecuzione)
        ButtonAzione->setEnabled(n > 0);
}

void TDichiarantiXMLForm::SelezionaPercorso()
{
    // An empty result leaves the folder as it was.
    const QString scelta = GetSelDirectory(PrgConf.Dirs.ImpExpDich, TitoloPercorso());
    if (scelta.isEmpty())
        return;
    const QString cartella = conBarra(scelta);
    if (!QFileInfo(cartella).isDir()) {
        ViewMessaggio({QStringLiteral("Percorso non trovato"), cartella}, QString(), MSG_KIND_ERRORE);
        return;
    }
    PrgConf.Dirs.ImpExpDich = cartella;
    LabelPercorso->setText(QStringLiteral("Percorso: ") + cartella);
    // The import list comes from the files in the folder, so a new folder means a new list. The
    // export list comes from the database and keeps its ticks.
    if (qobject_cast<TImportDichForm*>(this))
        LoadDichiaranti();
}

// Returns the folder ready for use, or an empty string after having already told the user why, so
// callers just return on empty. The normalised form is written back to PrgConf.
QString TDichiarantiXMLForm::CartellaValida()
{
    const QString cartella = conBarra(PrgConf.Dirs.ImpExpDich);
    if (cartella.isEmpty()) {
        Informa(QStringLiteral("Percorso non assegnato"));
        return QString();
    }
    if (!QFileInfo(cartella).isDir()) {
        ViewMessaggio({QStringLiteral("Percorso non trovato"), cartella}, QString(), MSG_KIND_ERRORE);
        return QString();
    }
    PrgConf.Dirs.ImpExpDich = cartella;
    return cartella;
}

// Switches the window between idle and running. Derived windows with further controls, such as the
// import check boxes, must enable and disable those themselves.
void TDichiarantiXMLForm::InEsecuzione(bool si)
{
    m_inEsecuzione = si;
    // The idle caption comes from the "testo" property set by each derived constructor; without
    // that property the button would be left blank after a run.
    ButtonAzione->setText(si ? QStringLiteral("Interrompi") : ButtonAzione->property("testo").toString());
    ButtonSelTutti->setEnabled(!si);
    ButtonDeselTutti->setEnabled(!si);
    ButtonPercorso->setEnabled(!si);
    ProgressBar->setVisible(si);
    if (si) {
        ProgressBar->setValue(0);
        PanelTabella->clear();
    } else {
        // Works because m_inEsecuzione is already false at this point; the button is then enabled
        // or disabled according to the ticks.
        AggiornaSelezione();
    }
    Ui().processEvents(false);
}

// The result says whether a run was in progress, not what the user answered: it is true even after
// "No". Callers return on true, so a second press of the action button never starts a nested run.
// A "Yes" just sets m_interrompi, which the run reads at its next check.
bool TDichiarantiXMLForm::ChiediInterruzione()
{
    if (!m_inEsecuzione)
        return false;
    if (ViewQueryMessaggioRigheSemplice({QStringLiteral("Interrompere l'operazione in corso?")}, QString(),
                                        MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, BTN_NO)
        == MR_YES)
        m_interrompi = true;
    return true;
}

// The running method is still on the call stack and uses this form, so even after a "Yes" the
// window stays open; it has to be closed again once the run has ended.
void TDichiarantiXMLForm::reject()
{
    // closing asks as "Interrompi" does; the run ends before the window goes
    if (ChiediInterruzione())
        return;
    QDialog::reject();
}

// Stores who ran the operation and where, as Sigla_UserName_NomeComputer, under a key made of the
// given prefix and the current date and time.
void TDichiarantiXMLForm::Traccia(const QString& chiave)
{
    SalvaDescrizione(chiave + GetStringaDataOra(false, QDateTime::currentDateTime()),
                     PrgConf.AppInfo.Sigla + QLatin1Char('_') + PrgConf.AppInfo.UserName + QLatin1Char('_')
                         + PrgConf.AppInfo.NomeComputer);
}

// ---------------------------------------------------------------- export

TEsportaDichForm::TEsportaDichForm(QWidget* parent)
    : TDichiarantiXMLForm(QStringLiteral("Esportazione dichiaranti"), QStringLiteral("Elenco anagrafiche"),
                          {QStringLiteral("Esporta"), QStringLiteral("Codice fiscale"),
                           QStringLiteral("Cognome/Denominazione"), QStringLiteral("Nome")},
                          QStringLiteral("Esporta"), parent)
{
    setObjectName(QStringLiteral("EsportaDichForm"));
    ButtonAzione->setProperty("testo", QStringLiteral("Esporta"));
    connect(ButtonAzione, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("ButtonEsportaClick"), [this] { Esporta(); }); });
}

// Lists the declarants of the selected table that also have a row in table 0. Those without one
// are left out of the list and reported together at the end, so they cannot be ticked.
void TEsportaDichForm::LoadDichiaranti()
{
    const QSignalBlocker b(cxTreeList1);
    cxTreeList1->clear();
    const QString tabella = GetNomeTabella(PrgConf.SelDich.IdRes, meMessaggio);
    const QString registro = GetNomeTabella(0, meMessaggio);
    if (tabella.isEmpty() || registro.isEmpty())
        return;
    // The surname is always field 1, and the rows are sorted by it. The name field exists only for
    // some declarant types, so field 2 is read below only when campi has three entries.
    QStringList campi{QStringLiteral("key1"), PrgConf.CurrDich.NomeCampoCognome};
    if (!PrgConf.CurrDich.NomeCampoNome.isEmpty())
        campi << PrgConf.CurrDich.NomeCampoNome;
    QSet<QString> inRegistro;
    if (TUniQuery* q = EseguiQuery(SQLSelect({QStringLiteral("key1")}) + SQLFrom(registro))) {
        // Keys are held in upper case, and the lookup below converts too, so a difference in case
        // does not exclude a declarant.
        for (q->First(); !q->Eof(); q->Next())
            inRegistro.insert(q->Fields(0).AsString().toUpper());
        ChiudiDataSet(q);
    }
    QStringList esclusi;
    TUniQuery* q = EseguiQuery(SQLSelect(campi) + SQLFrom(tabella) + SQLOrderBy({campi.at(1)}, true));
    if (!q)
        return;
    ProgressBar->setVisible(true);
    // With an empty result RecordCount() - 1 would be -1; qMax keeps the maximum at 0.
    ProgressBar->setMaximum(qMax(0, q->RecordCount() - 1));
    int n = 0;
    for (q->First(); !q->Eof(); q->Next()) {
        ++n;
        const QString codice = q->Fields(0).AsString();
        const QString cognome = q->Fields(1).AsString();
        const QString nome = campi.size() > 2 ? q->Fields(2).AsString() : QString();
        // Repainting at every row would slow the load, so progress is shown every 50 rows: 120
        // rows give two updates, at 50 and 100.
        if (n % 50 == 0) {
            PanelTabella->setText(QStringLiteral("Codice fiscale: ") + codice);
            ProgressBar->setValue(n);
            Ui().processEvents(true);
        }
        if (inRegistro.contains(codice.toUpper())) {
            auto* riga = new QTreeWidgetItem(cxTreeList1, {QString(), codice, cognome, nome});
            riga->setCheckState(COL_SPUNTA, Qt::Unchecked);
        } else {
            // Codes are padded to 18 characters to line up the names: a 16-character code gets two
            // spaces, while a longer one is not cut.
            esclusi << codice.leftJustified(18, QLatin1Char(' ')) + QStringLiteral(" (") + cognome
                           + (nome.isEmpty() ? QString() : QStringLiteral(" ") + nome) + QStringLiteral(")");
        }
    }
    ChiudiDataSet(q);
    ProgressBar->setVisible(false);
    PanelTabella->clear();
    PanelTotale->setText(QStringLiteral("Totale: ") + IntToStr(cxTreeList1->topLevelItemCount()));
    // The blocker has held back itemChanged since the list was cleared, so the counter and button
    // are brought up to date here.
    AggiornaSelezione();
    if (!esclusi.isEmpty()) {
        // The blank line is prepended first and the heading second, which gives heading, blank
        // line, then the codes.
        esclusi.prepend(QString());
        esclusi.prepend(QStringLiteral(
            "I seguenti codici fiscali non saranno elaborati in quanto non presenti in ANAGRAFICA UNICA"));
        ViewMsgMemoFormByList(&esclusi, QStringLiteral("Attenzione"));
    }
}

void TEsportaDichForm::Esporta()
{
    // Must come first: during a run this same click means "Interrompi", and going on would start a
    // second export inside the first.
    if (ChiediInterruzione())
        return;
    const QStringList codici = Selezionati();
    if (codici.isEmpty()) {
        Informa(QStringLiteral("Nessun dichiarante selezionato"));
        return;
    }
    const QString cartella = CartellaValida();
    if (cartella.isEmpty())
        return;
    // Clears any earlier request, which would otherwise stop the new run at its first progress
    // call.
    m_interrompi = false;
    InEsecuzione(true);
    TEsitoEsportazione esito;
    try {
        // The callback shows the progress and lets pending clicks through, which is how
        // "Interrompi" can be pressed at all. Returning false asks the export to stop.
        esito = EsportaDichiarantiXML(codici, cartella, [this](const QString& testo, int pos, int massimo) {
            PanelTabella->setText(testo);
            ProgressBar->setMaximum(massimo);
            ProgressBar->setValue(pos);
            Ui().processEvents(false);
            return !m_interrompi;
        });
    } catch (...) {
        // The window has to leave the running state before the exception goes on; otherwise the
        // button would stay on "Interrompi" and reject would refuse to close.
        InEsecuzione(false);
        throw;
    }
    InEsecuzione(false);
    m_interrompi = false;
    SalvaImpostazioniSuDisco();
    Traccia(QStringLiteral("EsportaDich_"));
    // Three outcomes are told apart: completed, stopped by the user, and failed, the last with the
    // reason given in Motivo.
    if (esito.Eseguita)
        Informa(QStringLiteral("Operazione completata"));
    else if (esito.Interrotta)
        Informa(QStringLiteral("Operazione interrotta: l'esportazione precedente è rimasta com'era"));
    else
        ViewMessaggio({QStringLiteral("Esportazione non eseguita: l'esportazione precedente è rimasta com'era"),
                       esito.Motivo},
                      QString(), MSG_KIND_ERRORE);
}

// ---------------------------------------------------------------- import

TImportDichForm::TImportDichForm(QWidget* parent)
    : TDichiarantiXMLForm(QStringLiteral("Importazione"), QStringLiteral("Elenco dichiaranti"),
                          {QStringLiteral("Seleziona"), QStringLiteral("Codice fiscale"),
                           QStringLiteral("Cognome / Denominazione"), QStringLiteral("Nome"),
                           QStringLiteral("Già presente")},
                          QStringLiteral("Importa"), parent)
{
    // Adds the import options, the Excel button and the code panel to the shared layout.
    setObjectName(QStringLiteral("ImportDichForm"));
    setMinimumWidth(1080);
    ButtonAzione->setProperty("testo", QStringLiteral("Importa"));
    auto* archivi = new QGroupBox(QStringLiteral("Archivi"));
    auto* la = new QVBoxLayout(archivi);
    CheckBoxModCF = new QCheckBox(QStringLiteral("Modifica codice fiscale"));
    CheckBoxEraseDich = new QCheckBox(QStringLiteral("Elimina quadri prima dell'importazione"));
    CheckBoxEraseDich->setChecked(true);
    la->addWidget(CheckBoxModCF);
    la->addWidget(CheckBoxEraseDich);
    // The positions depend on the order of insertion. The bar holds selection, settings, actions
    // and stretch at 0 to 3; inserting at 1 moves the actions to 3 and the stretch to 4, so the
    // later insertion at 4 lands between those two.
    m_barra->insertWidget(1, archivi);
    auto* esporta = new QGroupBox(QStringLiteral("Esporta elenco"));
    auto* le = new QHBoxLayout(esporta);
    ButtonExcel = bottone(QStringLiteral("Excel"));
    le->addWidget(ButtonExcel);
    m_barra->insertWidget(4, esporta);
    PanelCF = pannello(QStringLiteral("CF:"), 220);
    m_stato->insertWidget(2, PanelCF);
    connect(ButtonAzione, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("ButtonImportaClick"), [this] { ImportaDichiaranti(); }); });
    connect(ButtonExcel, &QPushButton::clicked, this, [this] {
        Guarded(QStringLiteral("ButtonExcelClick"), [this] { EsprtaInXLS(cxTreeList1, QStringLiteral("esporta.xlsx"), true); });
    });
}

// Fills the list from the files in the import folder. The database serves just to fill the "Già
// presente" column: if table 0 cannot be read, every row says "No" and the list still loads.
void TImportDichForm::LoadDichiaranti()
{
    const QSignalBlocker b(cxTreeList1);
    cxTreeList1->clear();
    PanelTotale->setText(QStringLiteral("Totale:"));
    if (PrgConf.Dirs.ImpExpDich.isEmpty())
        return;
    QString file;
    bool trovato = false;
    const QVector<TDichiaranteFile> elenco = DichiarantiInCartella(PrgConf.Dirs.ImpExpDich, file, trovato);
    if (!trovato) {
        Informa(QStringLiteral("File non trovato: ") + file);
        // The list is already empty here, so this brings the count to zero and disables the import
        // button.
        AggiornaSelezione();
        return;
    }
    QSet<QString> inRegistro;
    const QString registro = GetNomeTabella(0, meMessaggio);
    if (!registro.isEmpty())
        if (TUniQuery* q = EseguiQuery(SQLSelect({QStringLiteral("key1")}) + SQLFrom(registro))) {
            for (q->First(); !q->Eof(); q->Next())
                inRegistro.insert(q->Fields(0).AsString().toUpper());
            ChiudiDataSet(q);
        }
    for (const TDichiaranteFile& d : elenco) {
        auto* riga = new QTreeWidgetItem(cxTreeList1, {QString(), d.Codice, d.Cognome, d.Nome,
                                                       inRegistro.contains(d.Codice.toUpper()) ? QStringLiteral("Si")
                                                                                               : QStringLiteral("No")});
        riga->setCheckState(COL_SPUNTA, Qt::Unchecked);
    }
    PanelTotale->setText(QStringLiteral("Totale: ") + IntToStr(int(elenco.size())));
    AggiornaSelezione();
}

// Loads the files into session tables, imports the ticked declarants one at a time, then the
// registry table. The first error or an interruption ends the loop, and the declarants imported
// before it are counted in importati.
void TImportDichForm::ImportaDichiaranti()
{
    if (ChiediInterruzione())
        return;
    const QStringList codici = Selezionati();
    if (codici.isEmpty()) {
        Informa(QStringLiteral("Nessun dichiarante selezionato"));
        return;
    }
    const QString cartella = CartellaValida();
    if (cartella.isEmpty())
        return;
    const QString registro = GetNomeTabella(0, meMessaggio);
    if (registro.isEmpty())
        return;
    m_interrompi = false;
    // The erase option is read again for each declarant, so a change halfway through would treat
    // declarants of the same run differently.
    CheckBoxModCF->setEnabled(false);
    CheckBoxEraseDich->setEnabled(false);
    InEsecuzione(true);
    QString errore;
    int importati = 0;
    {
        // The inner block limits the life of this object, so that it is destroyed before the list
        // is reloaded and the outcome is shown.
        TTabelleImportate tabelle;
        PanelCF->setText(QStringLiteral("Caricamento file xml in corso..."));
        const bool caricate = tabelle.Carica(cartella, [this](const QString& testo, int, int) {
            PanelTabella->setText(testo);
            Ui().processEvents(false);
            return !m_interrompi;
        });
        if (!caricate)
            errore = tabelle.Motivo;
        bool sostituisciTutti = false;
        // The bar counts from 0 to the last index: three codes give a range of 0 to 2. A single
        // code gives 0 to 0, which Qt draws as a busy indicator.
        ProgressBar->setMaximum(qMax(0, int(codici.size()) - 1));
        // Each pass needs loaded tables, no interruption and an empty errore. If the second of
        // three codes fails, importati stays at 1 and the third is not tried.
        for (int i = 0; caricate && i < codici.size() && !m_interrompi && errore.isEmpty(); ++i) {
            const QString origine = codici.at(i);
            QString destinazione = origine;
            bool salta = false;
            if (CheckBoxModCF->isChecked()) {
                // Asks until a code is accepted or the user cancels. Since destinazione changes
                // only on acceptance, every new attempt offers the original code again. Cancelling
                // skips this declarant, not the whole run.
                for (;;) {
                    QString risposta = destinazione;
                    if (!InputStringa(QStringLiteral("Rinomina codice fiscale"), QStringLiteral("Nuovo codice fiscale"),
                                      risposta)) {
                        Informa(QStringLiteral("Attenzione questo dichiarante non verrà elaborato"));
                        salta = true;
                        break;
                    }
                    // Normalised before the checks, so " abc " is tested and used as "ABC", and an
                    // answer of spaces counts as empty.
                    risposta = risposta.trimmed().toUpper();
                    if (risposta.isEmpty()) {
                        Informa(QStringLiteral("Attenzione codice fiscale non assegnato"));
                        continue;
                    }
                    if (ControllaCodiceFiscale(risposta)) {
                        destinazione = risposta;
                        break;
                    }
                }
            }
            if (salta)
                continue;
            PanelCF->setText(QStringLiteral("Codice fiscale: ") + destinazione);
            // The check is on the destination code: if A is renamed to B, what matters is whether
            // B is already there. The "Già presente" column cannot answer this, as it refers to
            // the codes in the file. After "Sostituisci tutti" the query is skipped too.
            if (!sostituisciTutti
                && SQLGetCount(registro, QStringLiteral("key1"), SQLCondizioneTesto(QStringLiteral("key1"), opUguale,
                                                                                     destinazione),
                               0)
                           .toInt()
                       > 0) {
                // "Sostituisci" covers this declarant, "Sostituisci tutti" this one and all that
                // follow, and "Interrompi" ends the run. Any other answer, "No" included, passes
                // to the next declarant.
                const int r = ViewQueryMessaggioRighe(
                    {QStringLiteral("Il codice ") + destinazione
                         + QStringLiteral(" è già presente all'interno dell'anagrafica unica"),
                     QStringLiteral("Sostituirlo prima di procedere?")},
                    QString(), MSG_KIND_INFORMAZIONE, {BTN_SI, BTN_TUTTI, BTN_NO, BTN_ABORT}, BTN_NO,
                    {QStringLiteral("&Sostituisci"), QStringLiteral("Sostituisci &tutti"), QStringLiteral("&No"),
                     QStringLiteral("&Interrompi")});
                if (r == MR_ALL)
                    sostituisciTutti = true;
                else if (r == MR_ABORT)
                    m_interrompi = true;
                else if (r != MR_YES)
                    continue;
            }
            // The loop condition is tested only before the next pass, so without this exit an
            // "Interrompi" given above would still import the current declarant.
            if (m_interrompi)
                break;
            PanelTabella->setText(QStringLiteral("Tabella: ") + destinazione);
            // Adding the prefix also guarantees that errore is not empty after a failure, and that
            // is what stops the loop.
            if (!tabelle.ImportaDichiarante(origine, destinazione, CheckBoxEraseDich->isChecked(), errore))
                errore = QStringLiteral("Dichiarante ") + origine + QStringLiteral(": ") + errore;
            else
                ++importati;
            ProgressBar->setValue(i);
            Ui().processEvents(false);
        }
        // The registry table comes last, and only if no error or interruption occurred. Declarants
        // skipped by the user do not prevent it.
        if (caricate && errore.isEmpty() && !m_interrompi) {
            PanelCF->setText(QStringLiteral("Importazione tabella : ") + registro);
            if (!tabelle.ImportaAnagrafica(errore))
                errore = QStringLiteral("Anagrafica unica: ") + errore;
        }
        PanelCF->clear();
    } // the session tables are dropped here, on every path
    CheckBoxModCF->setEnabled(true);
    CheckBoxEraseDich->setEnabled(true);
    InEsecuzione(false);
    // The flag is copied before it is reset, because the closing message is chosen after the list
    // has been reloaded.
    const bool interrotta = m_interrompi;
    m_interrompi = false;
    SalvaImpostazioniSuDisco();
    Traccia(QStringLiteral("ImportaDich_"));
    // Rebuilds the list so that "Già presente" shows the state after the import; the ticks are
    // lost in doing so.
    LoadDichiaranti();
    // An error takes precedence over an interruption, and the message includes how many declarants
    // were imported before it.
    if (!errore.isEmpty())
        ViewMessaggio({QStringLiteral("Importazione non completata: i dichiaranti già importati restano, quello in "
                                      "errore è rimasto com'era"),
                       errore, QStringLiteral("Dichiaranti importati: ") + IntToStr(importati)},
                      QString(), MSG_KIND_ERRORE);
    else
        Informa(interrotta ? QStringLiteral("Operazione interrotta") : QStringLiteral("Operazione completata"));
}

// ---------------------------------------------------------------- entries

bool Esportazione()
{
    // The form lives on the stack for the whole modal session. True means the window opened and
    // closed without an exception, even if nothing was exported.
    try {
        TEsportaDichForm form;
        PosizionaForm(&form, false, false);
        Ui().exec(form);
        return true;
    } catch (...) {
        // A silent abort is passed on to the caller; other exceptions are logged and become a
        // false result.
        if (IsSilentAbort(std::current_exception()))
            throw;
        LogEccezioneParametri(QStringLiteral("Esportazione"), {});
        return false;
    }
}

bool Importazione()
{
    // Follows the same contract as Esportazione: true does not mean that something was imported,
    // and failures during a run are shown by the form itself.
    try {
        TImportDichForm form;
        PosizionaForm(&form, false, false);
        Ui().exec(form);
        return true;
    } catch (...) {
        if (IsSilentAbort(std::current_exception()))
            throw;
        LogEccezioneParametri(QStringLiteral("Importazione"), {});
        return false;
    }
}
