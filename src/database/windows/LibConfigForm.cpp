/*
 * Shows the program's settings in a tabbed window, writes them back to the shared PrgConf, and
 * runs backups, restores and connection changes from it. OpenConfigForm builds the form, whose
 * constructor only creates the controls; Avvia then loads them from PrgConf and MostraAmbito shows
 * the tabs of one scope at a time. SalvaEdEsci reads every page, visible or not, into PrgConf
 * before calling SalvaImpostazioni. A restore goes through RestoreDatabaseDaFile, which puts its
 * checks and questions before the call that replaces the data. InstallaConfigForm makes the window
 * reachable by setting a frame hook.
 */
#include "database/windows/LibConfigForm.h"

#include "database/schema/LibBackupDB.h"
#include "database/schema/LibBackupGiornaliero.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/LibImpostazioniDB.h"
#include "database/windows/LibLoginSqlForm.h"
#include "frame/LibConfig.h"
#include "frame/LibForms.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"
#include "frame/LibSistema.h"
#include "frame/LibUpgrade.h"
#include "frame/LibUtils.h"
#include "frame/LibWaitForm.h"
#include "platform/EventGuard.h"
#include "platform/UiService.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Shared by the restore and by the change of connection parameters, the two operations here that
// end by asking for a restart.
const QString kRiavvio = QStringLiteral("Per rendere effettive le impostazioni, è necessario uscire e rientrare nel programma");

// Any result other than MR_YES counts as a no, so a caller goes on only after an explicit yes.
bool ChiediSiNo(const QStringList& righe)
{
    return ViewQueryMessaggioRigheSemplice(righe, QString(), MSG_KIND_ATTENZIONE, {BTN_SI, BTN_NO}, BTN_SI) == MR_YES;
}

// A slot's work: exceptions stay out of the event loop.
template <typename F>
void Collega(QAbstractButton* b, const char* routine, F f)
{
    // The button is also the context object, so the connection ends with it. The lambda keeps the
    // bare pointer in routine, which must therefore outlive the button: pass a string literal, as
    // the calls in CreaControlli do. Radio buttons fit too, since the parameter is
    // QAbstractButton.
    QObject::connect(b, &QAbstractButton::clicked, b, [routine, f] { Guarded(QString::fromLatin1(routine), f); });
}

// The page owns the check box through Qt's parent link, so the returned pointer is for access and
// must not be deleted.
QCheckBox* NuovaCheck(QWidget* pagina, QVBoxLayout* l, const QString& caption)
{
    auto* c = new QCheckBox(caption, pagina);
    l->addWidget(c);
    return c;
}

// The range also limits values set by code: setValue moves a number outside it to the nearer
// bound. The caller has to place the spin box in a layout itself.
QSpinBox* NuovoSpin(QWidget* parent, int min, int max)
{
    auto* s = new QSpinBox(parent);
    s->setRange(min, max);
    return s;
}

// The whole code must match, in either case: "f24" passes, "F24X" does not. It decides only
// whether MostraAmbito shows the F24 tab; the page's controls are created, loaded and saved in any
// program.
bool IsF24()
{
    return PrgConf.AppInfo.Sigla.compare(QLatin1String("F24"), Qt::CaseInsensitive) == 0;
}

} // namespace

// Gives the bold line above the tabs. With the title "F24" and the user "utente1", the application
// and user scope ends in "(F24 * utente1)".
QString HeaderAmbitoConfig(TAmbitoImpostazione Ambito)
{
    const TPrgConfAppInfo& a = PrgConf.AppInfo;
    switch (Ambito) {
    case aiGlobale:
        return QStringLiteral("Impostazioni valide per tutte le applicazioni e per tutti gli utenti");
    case aiUtente:
        return QStringLiteral("Impostazioni valide per l'utente (") + a.UserName + QLatin1Char(')');
    case aiApplicazione:
        return QStringLiteral("Impostazioni valide per l'applicazione (") + a.Titolo + QLatin1Char(')');
    case aiApplicazioneUtente:
        return QStringLiteral("Impostazioni valide per l'applicazione e l'utente (") + a.Titolo + QStringLiteral(" * ")
            + a.UserName + QLatin1Char(')');
    }
    // Reached only by a value outside the four cases, which gets an empty header. A new scope
    // needs its own case here and in MostraAmbito.
    return QString();
}

// Looks at the file name alone, not at its folder, and ignores case. With the database "Rivoroz",
// "/backup/RIVOROZ_1.bak" becomes "rivoroz_1.bak" and passes if Istanza is empty, because every
// string contains the empty one; with Istanza "srv1" it is refused. An empty database name is
// refused explicitly, since otherwise it would match any file for the same reason.
bool NomeFileBackupValido(const QString& File, const QString& Database, const QString& Istanza)
{
    const QString nome = QFileInfo(File).fileName().toLower();
    return !Database.isEmpty() && nome.contains(Database.toLower()) && nome.contains(Istanza.toLower());
}

// Replaces a stored limit date only when IsDataValida refuses it, counting from today: with 30
// days, on 1 March the date becomes 31 March. The change is made in PrgConf in memory; nothing is
// saved here.
void CorreggiDataDaConsiderare()
{
    TPrgConfImpostazioniF24& f24 = PrgConf.Impostazioni.Applicazione.F24;
    if (!IsDataValida(f24.DataDaConsiderare))
        f24.DataDaConsiderare = DateToStr(QDate::currentDate().addDays(f24.GiorniDaConsiderare));
}

// Despite the name, true means "stop the restore", not just "others are connected". It returns
// false when there is at most one connection or when the user accepts the others. With this
// program and one on another computer listed, a yes gives false and the restore goes on, a no
// gives true.
bool AltreConnessioniEsistenti()
{
    try {
        const TListaUtentiConnessi lista = GetListaUtentiConnessi();
        // A single entry is taken to be this program's own connection, so there is nobody to warn
        // about.
        if (lista.size() <= 1)
            return false;
        QString testo = QStringLiteral("Nome computer * Applicazione\n");
        for (const TUtenteConnesso& u : lista) {
            // Leaves this program out of the list shown to the user. Both computer and executable
            // must match, so another program on the same computer is still listed.
            if (u.HostName.compare(PrgConf.AppInfo.NomeComputer, Qt::CaseInsensitive) == 0
                && u.ProgramName.compare(PrgConf.AppInfo.ExeName, Qt::CaseInsensitive) == 0)
                continue;
            testo += u.HostName + QStringLiteral(" * ") + u.ProgramName + QLatin1Char('\n');
        }
        // The answer is inverted: a yes to "proceed anyway" must come back as false, the value
        // that lets RestoreDatabaseDaFile continue.
        return !ChiediSiNo({QStringLiteral("Attenzione: sono presenti altre connessioni attive al database: ") + GetNomeServer(),
                            QString(), testo, QStringLiteral("Procedere comunque con il ripristino del database?")});
    } catch (...) {
        LogEccezione(QStringLiteral("AltreConnessioniEsistenti"));
        // If the connections can't be read, the restore is stopped rather than run without knowing
        // who else is using the database.
        return true;
    }
}

namespace {

// Has two outcomes only: whatever isn't PostgreSQL is called SQLite. A third engine would need its
// own branch, or the messages of the restore would give it the wrong name.
QString NomeMotore(TMotoreDB Motore)
{
    return Motore == TMotoreDB::PostgreSQL ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite (database locale)");
}

} // namespace

// Replaces the data of the database in use with a backup file. The steps run from harmless to
// final: engine of the file, file name, confirmation, optional backup, other connections, restore.
// Each refusal returns false before any data is replaced. An exception from the restore is passed
// on to the caller, which for the window's button is the guard set up by Collega.
bool RestoreDatabaseDaFile(const QString& File)
{
    const QString database = GetNomeDatabase();
    // a backup is read back only by the engine that wrote it
    if (UniDB) {
        const TMotoreDB inUso = UniDB->Motore();
        // An empty optional means that the file isn't recognised as a backup of any engine. It is
        // tested before being read, and it also selects the message: "backup of another engine" or
        // "not a backup at all".
        const std::optional<TMotoreDB> tipo = TDialect::MotoreDelBackup(File);
        if (!tipo || *tipo != inUso) {
            ViewMessaggio({tipo ? QStringLiteral("Il file scelto è il backup di un database ") + NomeMotore(*tipo)
                                      + QLatin1Char(':')
                                : QStringLiteral("Il file scelto non è un backup di un database:"),
                           File, QString(),
                           QStringLiteral("Il database in uso è ") + NomeMotore(inUso)
                               + QStringLiteral(": scegliere un suo backup, nella cartella:"),
                           GetDirectoryBackup()},
                          QString(), MSG_KIND_ATTENZIONE);
            return false;
        }
    }
    // The backups carry the server's own instance name (empty on a default instance),
    // so that is the name a file of ours holds.
    if (!NomeFileBackupValido(File, database, GetIstanzaBackup())) {
        // The message gives the database name and the file, so that the user can see why the two
        // don't go together.
        ViewMessaggio({QStringLiteral("Nome file di backup non valido."), QStringLiteral("Nome database: ") + database,
                       QStringLiteral("Nome file di backup: ") + File},
                      QString(), MSG_KIND_INFORMAZIONE);
        return false;
    }
    if (!ChiediSiNo({QStringLiteral("Attenzione tutti i dati contenuti nel database(") + database + QLatin1Char(')'),
                     QStringLiteral("verranno sostituiti con i dati presenti nel file di backup (") + File + QLatin1Char(')'),
                     QStringLiteral("Procedere con il ripristino del database?")}))
        return false;
    // Answering no to the extra backup skips it and goes on. Answering yes makes it a condition:
    // if the backup doesn't succeed, the restore is given up, so the current data isn't replaced
    // without the copy the user asked for.
    if (ChiediSiNo({QStringLiteral("Effettuare un backup del database(") + database + QStringLiteral(") prima di procedere?")})
        && !EseguiBackupGiornaliero(mbSuRichiesta))
        return false;
    // True covers both a refusal by the user and a failure to read the connections. This comes
    // after the optional backup, so the list is read close to the restore itself.
    if (AltreConnessioniEsistenti())
        return false;
    // Created after the last question, so the wait window is up only while the restore runs. It is
    // held by a plain pointer, hence the catch below: without it an exception would leave the
    // window on screen.
    TWaitForm* attesa = CreateWaitForm(QString());
    bool ok = false;
    try {
        SetTextWaitForm(attesa, 1, QStringLiteral("Restore del database: ") + database);
        SetTextWaitForm(attesa, 2, QStringLiteral("Nome file di backup: ") + File);
        ok = RestoreDatabase(database, File);
    } catch (...) {
        FreeWaitForm(attesa);
        throw;
    }
    // Closed before the result is shown, so the message doesn't appear together with the wait
    // window.
    FreeWaitForm(attesa);
    if (ok)
        ViewMessaggio({QStringLiteral("Restore del database(") + database + QStringLiteral(") effettuato."), kRiavvio},
                      QString(), MSG_KIND_INFORMAZIONE);
    // When RestoreDatabase returns false no message is shown here; the caller gets only the
    // result.
    return ok;
}

// Lets the user edit the connection parameters and stores them for the next start.
void ModificaParametriConnessione()
{
    // A copy, so that cancelling, or a failed save, leaves the values in PrgConf as they were.
    TDBParams params = PrgConf.DBParams;
    // An installed LoginSQLServer hook takes the place of the built-in login window. Both receive
    // the copy and fill it in, and a false result means that nothing was confirmed.
    const bool confermato = FrameHooks().LoginSQLServer ? FrameHooks().LoginSQLServer(params) : LoginSQLServer(params);
    if (!confermato)
        return;
    // takes effect at the next start: the connection in use stays as it is
    if (SalvaParametriDatabase(params))
        ViewMessaggio({kRiavvio}, QString(), MSG_KIND_INFORMAZIONE);
}

// ---------------------------------------------------------------- window

TConfigForm::TConfigForm(QWidget* parent)
    : QDialog(parent)
{
    // Only the controls are created here; they hold no settings yet. Avvia must run before the
    // window is shown, otherwise saving would write the controls' initial values over the real
    // settings.
    setWindowTitle(QStringLiteral("Impostazioni"));
    CreaControlli();
}

// Creates every page for every scope once, then connects the handlers. The pages stay alive while
// hidden, so what the user typed in one scope survives a switch to another and is still there when
// SalvaEdEsci reads it.
void TConfigForm::CreaControlli()
{
    auto* principale = new QVBoxLayout(this);

    // the ribbon: the scope buttons and the exit
    auto* ribbon = new QHBoxLayout;
    auto* selezione = new QGroupBox(QStringLiteral("Selezione"), this);
    auto* ls = new QHBoxLayout(selezione);
    // The buttons are checkable but not exclusive: a click toggles just the one clicked, even back
    // to unchecked. MostraAmbito, which runs on each click, clears all four and checks the right
    // one.
    auto scopeButton = [&](const QString& caption) {
        auto* b = new QPushButton(caption, selezione);
        b->setCheckable(true);
        b->setMinimumHeight(48);
        ls->addWidget(b);
        return b;
    };
    ButtonGenerale = scopeButton(QStringLiteral("Generale"));
    ButtonUtente = scopeButton(QStringLiteral("Utente"));
    ButtonApplicazione = scopeButton(QStringLiteral("Applicazione"));
    ButtonUtenteApplicazione = scopeButton(QStringLiteral("Applicazione utente"));
    auto* azioni = new QGroupBox(QStringLiteral("Azioni"), this);
    auto* la = new QHBoxLayout(azioni);
    ButtonEsci = new QPushButton(QStringLiteral("Salva ed esci"), azioni);
    ButtonEsci->setMinimumHeight(48);
    la->addWidget(ButtonEsci);
    ribbon->addWidget(selezione);
    ribbon->addWidget(azioni);
    ribbon->addStretch();
    principale->addLayout(ribbon);

    LabelHeader = new QLabel(this);
    QFont f = LabelHeader->font();
    f.setBold(true);
    LabelHeader->setFont(f);
    principale->addWidget(LabelHeader);
    PageControlImpostazioni = new QTabWidget(this);
    principale->addWidget(PageControlImpostazioni, 1);

    // Generale
    TabSheetGenerale = new QWidget;
    {
        auto* l = new QVBoxLayout(TabSheetGenerale);
        CheckBoxControlloTelematico = NuovaCheck(TabSheetGenerale, l, QStringLiteral("Controllo telematico"));
        CheckBoxViewFlagDisabilitaControlli
            = NuovaCheck(TabSheetGenerale, l, QStringLiteral("Visualizza flag \"Disabilita controlli\""));
        CheckBoxDisabilitaControlloLimiti = NuovaCheck(TabSheetGenerale, l, QStringLiteral("Disabilita controllo limiti"));
        CheckBoxDatasuModelli
            = NuovaCheck(TabSheetGenerale, l, QStringLiteral("Stampa data/ora sui modelli (in basso a sinistra)"));
        CheckBoxDisabilitaSegnalazione
            = NuovaCheck(TabSheetGenerale, l, QStringLiteral("Disabilita segnalazione scheda anagrafica mancante"));
        CheckBoxCheckUpgradeOnStart
            = NuovaCheck(TabSheetGenerale, l, QStringLiteral("Controllo automatico ultimo aggiornamento"));
        // Disabled updates give an empty address, and so the same "not configured" text as an
        // address that is really empty. The label is composed once, when the window is created.
        const QString indirizzo = PrgConf.UpgradeInfo.Disabled ? QString()
                                                               : CompletaUrlAggiornamenti(PrgConf.UpgradeInfo.UrlFileIni);
        LabelIndirizzoAggiornamenti = new QLabel(
            indirizzo.isEmpty()
                ? QStringLiteral("Aggiornamenti non configurati (nessun indirizzo \"Url\" nella sezione \"Upgrade\" del "
                                 "file .cfg)")
                : QStringLiteral("Indirizzo aggiornamenti: ") + indirizzo + QStringLiteral("\nGli indirizzi senza "
                                                                                     "protocollo usano: ")
                      + SchemaAggiornamenti() + QStringLiteral("://"),
            TabSheetGenerale);
        LabelIndirizzoAggiornamenti->setObjectName(QStringLiteral("LabelIndirizzoAggiornamenti"));
        LabelIndirizzoAggiornamenti->setWordWrap(true);
        l->addWidget(LabelIndirizzoAggiornamenti);
        l->addStretch();
    }
    PageControlImpostazioni->addTab(TabSheetGenerale, QStringLiteral("Generale"));

    // Backup/Restore
    TabSheetBackup = new QWidget;
    {
        auto* l = new QVBoxLayout(TabSheetBackup);
        CheckBoxEseguiBackup = NuovaCheck(TabSheetBackup, l, QStringLiteral("Backup giornaliero automatico"));
        // shown only: the switch belongs to the installation's settings file
        CheckBoxEseguiBackup->setEnabled(false);
        auto* giorni = new QHBoxLayout;
        LabelGiorniBackup = new QLabel(QStringLiteral("Mantieni set di backup per:"), TabSheetBackup);
        // A stored value below 7 or above 60 is moved into the range on loading, and saving then
        // writes the adjusted one: a stored 3 is shown as 7 and goes back as 7.
        EditGiorniBackup = NuovoSpin(TabSheetBackup, 7, 60);
        LabelGiorni = new QLabel(QStringLiteral("giorni"), TabSheetBackup);
        giorni->addWidget(LabelGiorniBackup);
        giorni->addWidget(EditGiorniBackup);
        giorni->addWidget(LabelGiorni);
        giorni->addStretch();
        l->addLayout(giorni);
        CheckBoxBackupUscita
            = NuovaCheck(TabSheetBackup, l, QStringLiteral("Esegui backup all'uscita dell'ultimo utente connesso"));
        // The two radio buttons exclude each other because they share the page as parent. Moving
        // one into another container would let both be checked.
        RadioButtonBackupTutti
            = new QRadioButton(QStringLiteral("Effettua il backup di tutti i database presenti nell'istanza"), TabSheetBackup);
        RadioButtonBackupPredefinito = new QRadioButton(QStringLiteral("Solo database predefinito"), TabSheetBackup);
        l->addWidget(RadioButtonBackupTutti);
        l->addWidget(RadioButtonBackupPredefinito);
        LabelPathBackup = new QLabel(TabSheetBackup);
        l->addWidget(LabelPathBackup);
        auto* gruppo = new QGroupBox(QStringLiteral("Percorsi supplementari di backup (es. /media/backup)"), TabSheetBackup);
        auto* g = new QGridLayout(gruppo);
        // The extra paths are numbered from 1 to 4, here as in PrgConf, and n is also the grid
        // row. Every loop over these controls must keep the same bounds.
        for (int n = 1; n <= 4; ++n) {
            g->addWidget(new QLabel(QStringLiteral("Percorso %1:").arg(n), gruppo), n, 0);
            EdiPathBackupSupp[n] = new QLineEdit(gruppo);
            g->addWidget(EdiPathBackupSupp[n], n, 1);
            CheckBoxBackupSupp[n] = new QCheckBox(QStringLiteral("Mantieni set di backup per:"), gruppo);
            g->addWidget(CheckBoxBackupSupp[n], n, 2);
            EditGiorniBackupSupp[n] = NuovoSpin(gruppo, 1, 60);
            g->addWidget(EditGiorniBackupSupp[n], n, 3);
            g->addWidget(new QLabel(QStringLiteral("giorni"), gruppo), n, 4);
        }
        l->addWidget(gruppo);
        auto* bottoni = new QHBoxLayout;
        ButtonBackupOra = new QPushButton(QStringLiteral("Esegui backup ora"), TabSheetBackup);
        ButtonRestoreBackup = new QPushButton(QStringLiteral("Restore database"), TabSheetBackup);
        bottoni->addWidget(ButtonBackupOra);
        bottoni->addWidget(ButtonRestoreBackup);
        bottoni->addStretch();
        l->addLayout(bottoni);
        l->addStretch();
    }
    PageControlImpostazioni->addTab(TabSheetBackup, QStringLiteral("Backup/Restore"));

    // Connessione database
    TabSheetConnDatabase = new QWidget;
    {
        auto* l = new QVBoxLayout(TabSheetConnDatabase);
        l->addWidget(new QLabel(QStringLiteral("Informazioni sulla connessione attualmente in uso"), TabSheetConnDatabase));
        LabelServer = new QLabel(TabSheetConnDatabase);
        LabelDatabase = new QLabel(TabSheetConnDatabase);
        ButtonLoginSQL
            = new QPushButton(QStringLiteral("Modifica parametri di connessione al database"), TabSheetConnDatabase);
        l->addWidget(LabelServer);
        l->addWidget(LabelDatabase);
        l->addWidget(ButtonLoginSQL);
        l->addStretch();
    }
    PageControlImpostazioni->addTab(TabSheetConnDatabase, QStringLiteral("Connessione database"));

    // Utente
    TabSheetUtente = new QWidget;
    {
        auto* l = new QVBoxLayout(TabSheetUtente);
        CheckBoxPrintScreen = NuovaCheck(TabSheetUtente, l, QStringLiteral("Print Screen interno"));
        CheckBoxBoldInput = NuovaCheck(TabSheetUtente, l, QStringLiteral("Font bold su input"));
        CheckBoxVisualizzaNews = NuovaCheck(TabSheetUtente, l, QStringLiteral("Visualizza News"));
        l->addWidget(new QLabel(QStringLiteral("Testo messaggio predefinito EMail:"), TabSheetUtente));
        TestoEMail = new QPlainTextEdit(TabSheetUtente);
        l->addWidget(TestoEMail);
    }
    PageControlImpostazioni->addTab(TabSheetUtente, QStringLiteral("Utente"));

    // Applicazione (no options of its own) and F24
    TabSheetApplicazione = new QWidget;
    // An empty page, but MostraAmbito needs it: outside F24 it is the only tab of the application
    // scope.
    PageControlImpostazioni->addTab(TabSheetApplicazione, QStringLiteral("Applicazione"));
    TabSheetF24 = new QWidget;
    {
        auto* l = new QVBoxLayout(TabSheetF24);
        CheckBoxF24AbilitaLog = NuovaCheck(TabSheetF24, l, QStringLiteral("Abilita log di generazione F24"));
        CheckBoxF24DisabilitaINPS
            = NuovaCheck(TabSheetF24, l, QStringLiteral("Disabilita compensazione crediti sezione 2 (INPS)"));
        auto* limiti = new QGridLayout;
        // The radio buttons have no caption of their own. The text is in a separate label, so
        // AbilitaLimiteF24 can grey out the unused line while its radio button stays clickable for
        // switching back.
        RadioButtonGiorniDaConsiderare = new QRadioButton(TabSheetF24);
        LabelGiorniDaConsiderare = new QLabel(
            QStringLiteral("Giorni da considerare come limite massimo nella generazione delle deleghe:"), TabSheetF24);
        SpinEditF24GiorniDaConsiderare = NuovoSpin(TabSheetF24, 1, 365);
        RadioButtonDataDaConsiderare = new QRadioButton(TabSheetF24);
        LabelDataDaConsiderare = new QLabel(
            QStringLiteral("Data da considerare come limite massimo nella generazione delle deleghe:"), TabSheetF24);
        EditF24DataDaConsiderare = new QDateEdit(TabSheetF24);
        EditF24DataDaConsiderare->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        EditF24DataDaConsiderare->setCalendarPopup(true);
        limiti->addWidget(RadioButtonGiorniDaConsiderare, 0, 0);
        limiti->addWidget(LabelGiorniDaConsiderare, 0, 1);
        limiti->addWidget(SpinEditF24GiorniDaConsiderare, 0, 2);
        limiti->addWidget(RadioButtonDataDaConsiderare, 1, 0);
        limiti->addWidget(LabelDataDaConsiderare, 1, 1);
        limiti->addWidget(EditF24DataDaConsiderare, 1, 2);
        l->addLayout(limiti);
        CheckBoxF24GenerazioneAutomatizzataMassiva = NuovaCheck(
            TabSheetF24, l,
            QStringLiteral("Generazione delle compensazioni completamente automatizzate (senza intervento dell'utente) - Menu massiva"));
        CheckBoxF24GenerazioneAutomatizzataSQ = NuovaCheck(
            TabSheetF24, l,
            QStringLiteral("Generazione delle compensazioni completamente automatizzate (senza intervento dell'utente) - Menu compilazione"));
        CheckBoxF24DisabilitaAutoCompensazione = NuovaCheck(
            TabSheetF24, l,
            QStringLiteral("Disabilita auto-compensazione (compensazione del debito in presenza di rateazione e/o maggiorazione)"));
        l->addStretch();
    }
    PageControlImpostazioni->addTab(TabSheetF24, QStringLiteral("F24"));

    // Applicazione - Utente
    TabSheetUtenteApplicazione = new QWidget;
    {
        auto* l = new QVBoxLayout(TabSheetUtenteApplicazione);
        CheckBoxChiediConfermaExitMaskForm
            = NuovaCheck(TabSheetUtenteApplicazione, l, QStringLiteral("Chiedi conferma all'uscita del quadro"));
        // Builds one folder line and hands the three controls back through the reference
        // parameters, which are the form's own members. They must be filled in before the handlers
        // below are connected.
        auto riga = [&](const QString& etichetta, QLineEdit*& edit, QPushButton*& modifica, QPushButton*& originale) {
            l->addWidget(new QLabel(etichetta, TabSheetUtenteApplicazione));
            auto* h = new QHBoxLayout;
            edit = new QLineEdit(TabSheetUtenteApplicazione);
            // The path can't be typed: it changes through the folder picker or through the button
            // that puts back the default.
            edit->setReadOnly(true);
            modifica = new QPushButton(QStringLiteral("Modifica"), TabSheetUtenteApplicazione);
            originale = new QPushButton(QStringLiteral("Percorso originale"), TabSheetUtenteApplicazione);
            h->addWidget(edit, 1);
            h->addWidget(modifica);
            h->addWidget(originale);
            l->addLayout(h);
        };
        riga(QStringLiteral("Percorso stampe:"), EditPathDocumenti, ButtonModificaPathDocumenti,
             ButtonPercorsoPathDocumenti);
        riga(QStringLiteral("Percorso telematici:"), EditPathTelematici, ButtonModificaPathTelematici,
             ButtonPercorsoPathTelematici);
        l->addStretch();
    }
    PageControlImpostazioni->addTab(TabSheetUtenteApplicazione, QStringLiteral("Applicazione - Utente"));

    // handlers
    Collega(ButtonGenerale, "ButtonGeneraleClick", [this] { MostraAmbito(aiGlobale); });
    Collega(ButtonUtente, "ButtonUtenteClick", [this] { MostraAmbito(aiUtente); });
    Collega(ButtonApplicazione, "ButtonApplicazioneClick", [this] { MostraAmbito(aiApplicazione); });
    Collega(ButtonUtenteApplicazione, "ButtonUtenteApplicazioneClick", [this] { MostraAmbito(aiApplicazioneUtente); });
    Collega(ButtonEsci, "ButtonEsciClick", [this] { SalvaEdEsci(); });
    Collega(ButtonBackupOra, "ButtonBackupOraClick", [this] { BackupOra(); });
    Collega(ButtonRestoreBackup, "ButtonRestoreBackupClick", [this] { RestoreBackup(); });
    Collega(ButtonLoginSQL, "ButtonLoginSQLClick", [] { ModificaParametriConnessione(); });
    Collega(ButtonModificaPathDocumenti, "ButtonModificaPathDocumentiClick",
            [this] { ModificaCartella(EditPathDocumenti, PrgConf.Dirs.Documenti); });
    Collega(ButtonModificaPathTelematici, "ButtonModificaPathTelematiciClick",
            [this] { ModificaCartella(EditPathTelematici, PrgConf.Dirs.Telematici); });
    // Puts the default folder in the edit only. It is applied when SalvaEdEsci runs, like a folder
    // chosen with the picker.
    Collega(ButtonPercorsoPathDocumenti, "ButtonPercorsoPathDocumentiClick",
            [this] { EditPathDocumenti->setText(GetDirectoryDocumentiPredefinita()); });
    Collega(ButtonPercorsoPathTelematici, "ButtonPercorsoPathTelematiciClick",
            [this] { EditPathTelematici->setText(GetDirectoryTelematiciPredefinita()); });
    // The check box is disabled for the user, so this fires when CaricaControlli changes its state
    // from code.
    connect(CheckBoxEseguiBackup, &QCheckBox::toggled, this, [this] { AbilitaBackupGiornaliero(); });
    for (int n = 1; n <= 4; ++n) {
        // A pointer local to the iteration, so each check box is tied to the spin box of its own
        // row.
        QSpinBox* spin = EditGiorniBackupSupp[n];
        connect(CheckBoxBackupSupp[n], &QCheckBox::toggled, spin, &QWidget::setEnabled);
    }
    // Reacts to clicked, which setChecked doesn't emit, so loading the controls never writes to
    // PrgConf from here. The choice is stored at the click itself; that is why SalvaEdEsci has no
    // line for ConsideraGiorni.
    Collega(RadioButtonGiorniDaConsiderare, "RadioButtonGiorniDaConsiderareClick", [this] {
        PrgConf.Impostazioni.Applicazione.F24.ConsideraGiorni = true;
        AbilitaLimiteF24();
    });
    Collega(RadioButtonDataDaConsiderare, "RadioButtonDataDaConsiderareClick", [this] {
        PrgConf.Impostazioni.Applicazione.F24.ConsideraGiorni = false;
        AbilitaLimiteF24();
    });
}

// To be called once FComando is set and before the window is shown. The values are loaded first
// because the focus below depends on which controls they enable.
void TConfigForm::Avvia()
{
    CaricaControlli();
    MostraAmbito(aiGlobale);
    // Command 1 opens the window on the backup page, whose tab has just been made visible by the
    // global scope. The focus goes to the days of the first extra path only if that box is
    // enabled, since a disabled one can't take it.
    if (FComando == 1) {
        PageControlImpostazioni->setCurrentWidget(TabSheetBackup);
        if (EditGiorniBackupSupp[1]->isEnabled())
            EditGiorniBackupSupp[1]->setFocus();
    }
}

// Copies PrgConf into the controls; SalvaEdEsci is its mirror image. A new option needs a line in
// both, or it would be shown and not saved, or overwritten with the control's initial value.
void TConfigForm::CaricaControlli()
{
    // Must come before the date is read below, so that an invalid stored date has already been
    // replaced by one computed from the number of days.
    CorreggiDataDaConsiderare();
    const TPrgConfImpostazioni& imp = PrgConf.Impostazioni;
    const TPrgConfImpostazioniGlobale& glb = imp.Globale;
    CheckBoxControlloTelematico->setChecked(glb.ControlloTelematico);
    CheckBoxViewFlagDisabilitaControlli->setChecked(imp.VisualizzaFlagDisabilitaControlli);
    CheckBoxDisabilitaControlloLimiti->setChecked(imp.DisabilitaControlloLimiti);
    CheckBoxDatasuModelli->setChecked(glb.StampaDataSuPdf);
    CheckBoxDisabilitaSegnalazione->setChecked(glb.DisabilitaSchedaAC);
    CheckBoxCheckUpgradeOnStart->setChecked(glb.CheckUpgradeOnStart);

    CheckBoxEseguiBackup->setChecked(imp.SuDisco.EseguiBackup);
    EditGiorniBackup->setValue(glb.GiorniBackup);
    CheckBoxBackupUscita->setChecked(glb.BackupUscita);
    (glb.BackupDiTuttiIDatabase ? RadioButtonBackupTutti : RadioButtonBackupPredefinito)->setChecked(true);
    RadioButtonBackupPredefinito->setText(QStringLiteral("Solo database predefinito (") + GetNomeDatabase()
                                          + QStringLiteral(" - ") + DATABASE_BILANCIO + QLatin1Char(')'));
    LabelPathBackup->setText(QStringLiteral("Percorso di backup predefinito : ") + GetDirectoryBackup());
    for (int n = 1; n <= 4; ++n) {
        EdiPathBackupSupp[n]->setText(glb.PathBackupSupp[n]);
        CheckBoxBackupSupp[n]->setChecked(glb.AbilitaGiorniBackupSupp[n]);
        EditGiorniBackupSupp[n]->setValue(glb.GiorniBackupSupp[n]);
        // Set explicitly because toggled is emitted only on a change: a check box that starts
        // unchecked and is loaded as unchecked sends no signal, and its spin box would stay
        // enabled.
        EditGiorniBackupSupp[n]->setEnabled(glb.AbilitaGiorniBackupSupp[n]);
    }
    // Called directly for the same reason: loading "off" into a box that is already off wouldn't
    // trigger the connected handler.
    AbilitaBackupGiornaliero();

    LabelServer->setText(QStringLiteral("Nome server: ") + GetNomeServer());
    LabelDatabase->setText(QStringLiteral("Nome database: ") + GetNomeDatabase());

    CheckBoxPrintScreen->setChecked(imp.Utente.PrintScreen);
    CheckBoxBoldInput->setChecked(imp.Utente.BoldInput);
    CheckBoxVisualizzaNews->setChecked(imp.Utente.VisualizzaNews);
    TestoEMail->setPlainText(imp.Utente.TestoEMail);

    CheckBoxChiediConfermaExitMaskForm->setChecked(imp.ApplicazioneUtente.ChiediConfermaExitMaskForm);
    // The folders come from PrgConf.Dirs, not from the settings structure, and are written back
    // through the two ImpostaDirectory functions.
    EditPathDocumenti->setText(PrgConf.Dirs.Documenti);
    EditPathTelematici->setText(PrgConf.Dirs.Telematici);

    const TPrgConfImpostazioniF24& f24 = imp.Applicazione.F24;
    CheckBoxF24AbilitaLog->setChecked(f24.AbilitaLog);
    CheckBoxF24DisabilitaINPS->setChecked(f24.DisabilitaINPS);
    SpinEditF24GiorniDaConsiderare->setValue(f24.GiorniDaConsiderare);
    // If the text can't be converted, the date control keeps the value it had.
    QDate data;
    if (TryStrToDate(f24.DataDaConsiderare, data))
        EditF24DataDaConsiderare->setDate(data);
    (f24.ConsideraGiorni ? RadioButtonGiorniDaConsiderare : RadioButtonDataDaConsiderare)->setChecked(true);
    // The radio buttons were set from code, which doesn't run their click handlers, so the two
    // lines are enabled or greyed here.
    AbilitaLimiteF24();
    CheckBoxF24GenerazioneAutomatizzataMassiva->setChecked(f24.GenerazioneAutomatizzataMassiva);
    CheckBoxF24GenerazioneAutomatizzataSQ->setChecked(f24.GenerazioneAutomatizzataSQ);
    CheckBoxF24DisabilitaAutoCompensazione->setChecked(f24.DisabilitaAutoCompensazione);
}

// The days to keep and the backup on exit follow the daily backup switch. The choice of databases
// and the extra paths stay editable, since BackupOra uses them even when the daily backup is off.
void TConfigForm::AbilitaBackupGiornaliero()
{
    const bool attivo = CheckBoxEseguiBackup->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(EditGiorniBackup), static_cast<QWidget*>(LabelGiorniBackup),
                       static_cast<QWidget*>(LabelGiorni), static_cast<QWidget*>(CheckBoxBackupUscita)})
        w->setEnabled(attivo);
}

// Exactly one of the two limits, days or date, is editable at a time. The disabled one keeps its
// value, and saving stores both.
void TConfigForm::AbilitaLimiteF24()
{
    const bool giorni = RadioButtonGiorniDaConsiderare->isChecked();
    LabelGiorniDaConsiderare->setEnabled(giorni);
    SpinEditF24GiorniDaConsiderare->setEnabled(giorni);
    LabelDataDaConsiderare->setEnabled(!giorni);
    EditF24DataDaConsiderare->setEnabled(!giorni);
}

// Shows the tabs of one scope by hiding all of them and revealing the ones chosen, then selects
// the page to start from. Nothing is loaded or saved, so changes made in the other scopes remain
// in their controls.
void TConfigForm::MostraAmbito(TAmbitoImpostazione Ambito)
{
    // Painting is suspended while the tabs change, so the intermediate states don't flicker; it
    // must be turned on again at the end or the window would stop repainting.
    setUpdatesEnabled(false);
    QTabWidget* pc = PageControlImpostazioni;
    for (int i = 0; i < pc->count(); ++i)
        pc->setTabVisible(i, false);
    for (QPushButton* b : {ButtonGenerale, ButtonUtente, ButtonApplicazione, ButtonUtenteApplicazione})
        b->setChecked(false);
    LabelHeader->setText(HeaderAmbitoConfig(Ambito));
    QList<QWidget*> pagine;
    QWidget* attiva = nullptr;
    switch (Ambito) {
    case aiGlobale:
        ButtonGenerale->setChecked(true);
        pagine = {TabSheetGenerale, TabSheetBackup, TabSheetConnDatabase};
        break;
    case aiUtente:
        ButtonUtente->setChecked(true);
        pagine = {TabSheetUtente};
        break;
    case aiApplicazione:
        ButtonApplicazione->setChecked(true);
        pagine = {TabSheetApplicazione};
        // In the F24 program the scope has two tabs, and the second is selected because the first
        // is empty.
        if (IsF24()) {
            pagine << TabSheetF24;
            attiva = TabSheetF24;
        }
        break;
    case aiApplicazioneUtente:
        ButtonUtenteApplicazione->setChecked(true);
        pagine = {TabSheetUtenteApplicazione};
        break;
    }
    for (QWidget* p : pagine)
        pc->setTabVisible(pc->indexOf(p), true);
    // first() needs a list that isn't empty, and each case above provides at least one page. A
    // scope added without pages would break here.
    pc->setCurrentWidget(attiva ? attiva : pagine.first());
    m_ambito = Ambito;
    setUpdatesEnabled(true);
}

// Returns the titles of the visible tabs in tab order, so the result follows the last scope shown
// by MostraAmbito.
QStringList TConfigForm::PagineVisibili() const
{
    QStringList out;
    for (int i = 0; i < PageControlImpostazioni->count(); ++i)
        if (PageControlImpostazioni->isTabVisible(i))
            out << PageControlImpostazioni->tabText(i);
    return out;
}

// Shared by saving and by the immediate backup. The texts are copied as they stand; when saving,
// they have already been trimmed.
void TConfigForm::CopiaPercorsiSupplementari()
{
    TPrgConfImpostazioniGlobale& glb = PrgConf.Impostazioni.Globale;
    for (int n = 1; n <= 4; ++n) {
        glb.PathBackupSupp[n] = EdiPathBackupSupp[n]->text();
        glb.AbilitaGiorniBackupSupp[n] = CheckBoxBackupSupp[n]->isChecked();
        glb.GiorniBackupSupp[n] = EditGiorniBackupSupp[n]->value();
    }
}

// Stores all the pages and closes the window. The values go to PrgConf first, since
// SalvaImpostazioni receives no arguments.
void TConfigForm::SalvaEdEsci()
{
    // Without the settings table there is nowhere to save: the user is told, the window closes,
    // and PrgConf isn't updated from the controls.
    if (!EsisteTabella(QString::fromLatin1(TABELLA_IMPOSTAZIONI), false)) {
        ViewMessaggio({QStringLiteral("File tabella: ") + QString::fromLatin1(TABELLA_IMPOSTAZIONI)
                       + QStringLiteral(" non trovato")},
                      QString(), MSG_KIND_INFORMAZIONE);
        accept();
        return;
    }
    // Trimmed in the controls themselves, so that both the directory calls and
    // CopiaPercorsiSupplementari read the cleaned text.
    for (QLineEdit* e : {EdiPathBackupSupp[1], EdiPathBackupSupp[2], EdiPathBackupSupp[3], EdiPathBackupSupp[4],
                         EditPathDocumenti, EditPathTelematici})
        e->setText(e->text().trimmed());
    ImpostaDirectoryTelematici(EditPathTelematici->text());
    ImpostaDirectoryDocumenti(EditPathDocumenti->text());

    TPrgConfImpostazioni& imp = PrgConf.Impostazioni;
    TPrgConfImpostazioniGlobale& glb = imp.Globale;
    glb.ControlloTelematico = CheckBoxControlloTelematico->isChecked();
    imp.VisualizzaFlagDisabilitaControlli = CheckBoxViewFlagDisabilitaControlli->isChecked();
    imp.DisabilitaControlloLimiti = CheckBoxDisabilitaControlloLimiti->isChecked();
    glb.StampaDataSuPdf = CheckBoxDatasuModelli->isChecked();
    glb.DisabilitaSchedaAC = CheckBoxDisabilitaSegnalazione->isChecked();
    glb.CheckUpgradeOnStart = CheckBoxCheckUpgradeOnStart->isChecked();
    // The user can't change this check box, so the value written back is the one that was loaded.
    imp.SuDisco.EseguiBackup = CheckBoxEseguiBackup->isChecked();
    glb.GiorniBackup = EditGiorniBackup->value();
    glb.BackupUscita = CheckBoxBackupUscita->isChecked();
    glb.BackupDiTuttiIDatabase = RadioButtonBackupTutti->isChecked();
    CopiaPercorsiSupplementari();

    imp.Utente.PrintScreen = CheckBoxPrintScreen->isChecked();
    imp.Utente.BoldInput = CheckBoxBoldInput->isChecked();
    imp.Utente.VisualizzaNews = CheckBoxVisualizzaNews->isChecked();
    imp.Utente.TestoEMail = TestoEMail->toPlainText();
    imp.ApplicazioneUtente.ChiediConfermaExitMaskForm = CheckBoxChiediConfermaExitMaskForm->isChecked();

    TPrgConfImpostazioniF24& f24 = imp.Applicazione.F24;
    f24.AbilitaLog = CheckBoxF24AbilitaLog->isChecked();
    f24.DisabilitaINPS = CheckBoxF24DisabilitaINPS->isChecked();
    f24.GiorniDaConsiderare = SpinEditF24GiorniDaConsiderare->value();
    f24.DataDaConsiderare = DateToStr(EditF24DataDaConsiderare->date());
    f24.GenerazioneAutomatizzataMassiva = CheckBoxF24GenerazioneAutomatizzataMassiva->isChecked();
    f24.GenerazioneAutomatizzataSQ = CheckBoxF24GenerazioneAutomatizzataSQ->isChecked();
    f24.DisabilitaAutoCompensazione = CheckBoxF24DisabilitaAutoCompensazione->isChecked();

    // Applies the Print Screen option to the running program at once. The main window may be
    // missing, hence the test.
    if (FinestraPrincipale)
        FinestraPrincipale->SetPrintScreenAttivo(imp.Utente.PrintScreen);
    SalvaImpostazioni();
    accept();
}

// Runs a backup with the choices now on screen. EseguiBackupGiornaliero receives only the mode, so
// the choice of databases and the extra paths are put in PrgConf before the call. They aren't
// saved permanently here; that is left to SalvaEdEsci.
void TConfigForm::BackupOra()
{
    PrgConf.Impostazioni.Globale.BackupDiTuttiIDatabase = RadioButtonBackupTutti->isChecked();
    CopiaPercorsiSupplementari();
    if (EseguiBackupGiornaliero(mbSuRichiesta))
        ViewMessaggio({QStringLiteral("Backup eseguito nella cartella:"), GetDirectoryBackup()}, QString(),
                      MSG_KIND_INFORMAZIONE);
}

void TConfigForm::RestoreBackup()
{
    // the picker opens where the program keeps the backups of the engine in use
    const QString file = GetSelFileFilter(
        QStringLiteral("File di backup (*.bak)|*.bak|Tutti i file|*"),
        QStringLiteral("Selezione file di backup ")
            + (UniDB && UniDB->Motore() == TMotoreDB::PostgreSQL ? QStringLiteral("PostgreSQL")
                                                                 : QStringLiteral("SQLite")),
        GetDirectoryBackup());
    // An empty name means that no file was chosen, and nothing happens. Any other goes through all
    // the checks of RestoreDatabaseDaFile, needed because the picker also offers "all files".
    if (!file.isEmpty())
        RestoreDatabaseDaFile(file);
}

// Changes the text of the edit only, so the new folder takes effect when the window is saved. An
// empty result from the picker leaves the edit as it is.
void TConfigForm::ModificaCartella(QLineEdit* Edit, const QString& Attuale)
{
    const QString scelta = GetSelDirectory(Attuale, QStringLiteral("Selezione directory"));
    if (!scelta.isEmpty() && scelta.compare(Attuale, Qt::CaseInsensitive) != 0)
        Edit->setText(scelta);
}

// Opens the window and waits until it is closed. Pagina 1 leads to the backup page, other values
// to the first global page. Exceptions are logged and go no further, so a caller can't tell a
// failure from a normal close.
void OpenConfigForm(int Pagina)
{
    try {
        TConfigForm form(FinestraPrincipale ? FinestraPrincipale->Widget() : nullptr);
        // Must be set before Avvia, which reads it to choose the page.
        form.FComando = Pagina;
        form.Avvia();
        Ui().exec(form);
    } catch (...) {
        LogEccezione(QStringLiteral("OpenConfigForm"));
    }
}

// To be called at startup, before anything opens the settings through the hook.
void InstallaConfigForm()
{
    FrameHooks().OpenConfigForm = OpenConfigForm;
}
