/*
 * Takes the program from its command line to its exit code. RunFramework prepares the Qt
 * application, the service that shows messages and the product's event handler, then calls
 * InitApplication, RunApplication if that succeeded, and DoneApplication in either case. The steps
 * share the global PrgConf and reach the database and the main window through FrameHooks, whose
 * entries may be unset; the product is asked at fixed points through events, and at many of them
 * an answer of -1 stops the run. The order of the start-up steps matters, since later ones use the
 * paths, settings and connection that earlier ones set up.
 */
#include "frame/LibApplication.h"

#include "frame/LibComandiFrame.h"
#include "frame/LibConfig.h"
#include "frame/LibContenitore.h"
#include "frame/LibGlobals.h"
#include "frame/LibForms.h"
#include "frame/LibFormati.h"
#include "frame/LibHooks.h"
#include "frame/LibIniUtils.h"
#include "frame/LibImpostazioni.h"
#include "frame/LibIstanza.h"
#include "frame/LibMessaggi.h"
#include "frame/LibProcessi.h"
#include "frame/LibSistema.h"
#include "frame/LibSplashForm.h"
#include "platform/EventGuard.h"
#include "platform/IniFile.h"
#include "platform/UiHeadless.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QIcon>
#include <QPointer>
#include <QTranslator>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// Platform texts in English and the Italian that replaces them.
const QHash<QString, QString>& tabellaTraduzioni()
{
    // The keys are compared exactly, with case and ampersands: "Today" gives "Oggi" but "today"
    // gives "oggi", and "Delete" and "&Delete" need an entry each. The table is built at the first
    // call and then shared.
    static const QHash<QString, QString> t = {
        // message dialogs
        {QStringLiteral("Warning"), QStringLiteral("Attenzione")},
        {QStringLiteral("Error"), QStringLiteral("Errore")},
        {QStringLiteral("Information"), QStringLiteral("Informazione")},
        {QStringLiteral("Confirm"), QStringLiteral("Conferma")},
        {QStringLiteral("&Yes"), QStringLiteral("&Si")},
        {QStringLiteral("&No"), QStringLiteral("&No")},
        {QStringLiteral("OK"), QStringLiteral("OK")},
        {QStringLiteral("Cancel"), QStringLiteral("Annulla")},
        {QStringLiteral("No help available"), QStringLiteral("Nessun help disponibile")},
        {QStringLiteral("Help"), QStringLiteral("Help")},
        {QStringLiteral("&Abort"), QStringLiteral("&Abbandona")},
        {QStringLiteral("&Retry"), QStringLiteral("&Riprova")},
        {QStringLiteral("&Ignore"), QStringLiteral("&Ignora")},
        {QStringLiteral("&All"), QStringLiteral("&Tutti")},
        {QStringLiteral("N&o to All"), QStringLiteral("N&o a Tutti")},
        {QStringLiteral("Yes to &All"), QStringLiteral("Si a &Tutti")},
        // date editor and edit menu
        {QStringLiteral("Today"), QStringLiteral("Oggi")},
        {QStringLiteral("Clear"), QStringLiteral("Annulla")},
        {QStringLiteral("Invalid Date"), QStringLiteral("Data non valida")},
        {QStringLiteral("Cu&t"), QStringLiteral("Taglia")},
        {QStringLiteral("&Copy"), QStringLiteral("Copia")},
        {QStringLiteral("&Paste"), QStringLiteral("Incolla")},
        {QStringLiteral("&Delete"), QStringLiteral("Cancella")},
        {QStringLiteral("&Load..."), QStringLiteral("Carica...")},
        {QStringLiteral("Save &As..."), QStringLiteral("Salva con nome...")},
        // date words
        {QStringLiteral("today"), QStringLiteral("oggi")},
        {QStringLiteral("yesterday"), QStringLiteral("ieri")},
        {QStringLiteral("tomorrow"), QStringLiteral("domani")},
        {QStringLiteral("Sunday"), QStringLiteral("domenica")},
        {QStringLiteral("Monday"), QStringLiteral("lunedi")},
        {QStringLiteral("Tuesday"), QStringLiteral("martedi")},
        {QStringLiteral("Wednesday"), QStringLiteral("mercoledi")},
        {QStringLiteral("Thursday"), QStringLiteral("giovedi")},
        {QStringLiteral("Friday"), QStringLiteral("venerdi")},
        {QStringLiteral("Saturday"), QStringLiteral("sabato")},
        {QStringLiteral("first"), QStringLiteral("primo")},
        {QStringLiteral("second"), QStringLiteral("secondo")},
        {QStringLiteral("third"), QStringLiteral("terzo")},
        {QStringLiteral("fourth"), QStringLiteral("quarto")},
        {QStringLiteral("fifth"), QStringLiteral("quinto")},
        {QStringLiteral("sixth"), QStringLiteral("sesto")},
        {QStringLiteral("seventh"), QStringLiteral("settimo")},
        // grids
        {QStringLiteral("Drag a column header here to group by that column"),
         QStringLiteral("Trascina in quest'area il titolo della colonna per raggruppare i dati")},
        {QStringLiteral("Delete record?"), QStringLiteral("Cancellare il record?")},
        {QStringLiteral("Delete all selected records?"), QStringLiteral("Cancellare tutti i records selezionati?")},
        {QStringLiteral("<No data to display>"), QStringLiteral("<Nessun dato disponibile>")},
        {QStringLiteral("Click here to add a new row"), QStringLiteral("Clicca qui per aggiungere una nuova riga")},
        {QStringLiteral("<Filter is Empty>"), QStringLiteral("<Filtro vuoto>")},
        {QStringLiteral("Click here to show/hide/move columns"),
         QStringLiteral("Clicca qui per selezionare le colonne da rendere visibili")},
        {QStringLiteral("Click here to define a filter"), QStringLiteral("Clicca qui per definire un filtro")},
        // file pickers: Qt's Italian set lacks the file types' names
        {QStringLiteral("Folder"), QStringLiteral("Cartella")},
        {QStringLiteral("%1 File"), QStringLiteral("File %1")},
        {QStringLiteral("Drive"), QStringLiteral("Unità")},
        {QStringLiteral("Shortcut"), QStringLiteral("Collegamento")},
        // record navigator
        {QStringLiteral("Do you want to delete the current record?"), QStringLiteral("Cancellare il record selezionato?")},
        {QStringLiteral("First"), QStringLiteral("Primo")},
        {QStringLiteral("Prior"), QStringLiteral("Precedente")},
        {QStringLiteral("Next"), QStringLiteral("Successivo")},
        {QStringLiteral("Last"), QStringLiteral("Ultimo")},
        {QStringLiteral("Insert"), QStringLiteral("Aggiungi")},
        {QStringLiteral("Delete"), QStringLiteral("Cancella")},
        {QStringLiteral("Edit"), QStringLiteral("Modifica")},
        {QStringLiteral("Post"), QStringLiteral("Salva")},
        {QStringLiteral("Refresh"), QStringLiteral("Aggiorna")},
        // filter lists
        {QStringLiteral("blank"), QStringLiteral("Vuoto")},
        {QStringLiteral("(All)"), QStringLiteral("(Tutti)")},
        {QStringLiteral("(Blanks)"), QStringLiteral("(Vuoti)")},
        {QStringLiteral("(NonBlanks)"), QStringLiteral("(Non Vuoti)")},
    };
    return t;
}

// The process's formats: "/" dates "dd/mm/yyyy", decimal comma, thousands dot.
void ImpostaFormati()
{
    // This changes what a default-constructed QLocale means from here on, so it has to run before
    // anything formats or reads dates and numbers.
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
}

// Waits while letting window messages (not the operator's input) run.
void Attendi(int ms)
{
    // The deadline is looked at between slices of 20 ms, so the wait may run a little over. A
    // value of 0 returns at once, while -1 is Qt's "forever" and would never return.
    const QDeadlineTimer scadenza(ms);
    while (!scadenza.hasExpired()) {
        Ui().processEvents(true);
        QThread::msleep(20);
    }
}

// A step whose hook is not installed counts as done, which lets the framework start without the
// layer that would supply it. Only an installed step that answers false stops the caller.
bool Esegui(const std::function<bool()>& passo)
{
    return !passo || passo();
}

// Runs after the product has answered MSG_INIT_APP. The first missing value raises an exception,
// which InitApplication logs and turns into a failed start.
void CheckIdentita()
{
    const TPrgConfAppInfo& a = PrgConf.AppInfo;
    if (a.RootBase.isEmpty())
        GeneraEccezione(QStringLiteral("RootBase non assegnato"));
    if (a.RootApp.isEmpty())
        GeneraEccezione(QStringLiteral("RootApp non assegnato"));
    if (a.Sigla.isEmpty())
        GeneraEccezione(QStringLiteral("Sigla non assegnata"));
    if (a.Titolo.isEmpty())
        GeneraEccezione(QStringLiteral("Titolo non assegnato"));
    if (PrgConf.NomeFileRes.isEmpty())
        GeneraEccezione(QStringLiteral("Nome file res non assegnato"));
    if (PrgConf.NomeFileSQ.isEmpty())
        GeneraEccezione(QStringLiteral("Nome file sq non assegnato"));
    // The length must be exactly three characters; the emptiness check above only serves to give a
    // clearer message.
    if (a.Sigla.size() != 3)
        GeneraEccezione(QStringLiteral("Lunghezza sigla <> 3"));
}

// Called by RunApplication after the product's initialisation events, which are its chance to fill
// these settings. As in CheckIdentita, the first gap raises an exception and ends the run.
void CheckSelezioneDichiarante()
{
    const TPrgConfSelDich& d = PrgConf.SelDich;
    const TPrgConfSelGruppo& g = PrgConf.SelGruppo;
    if (d.LabelCaption.isEmpty())
        GeneraEccezione(QStringLiteral("PrgConf.SelDich.LabelCaption: non assegnato"));
    if (d.IdRes == 0)
        GeneraEccezione(QStringLiteral("PrgConf.SelDich.IdRes: non assegnato"));
    // The group settings are required only when the group selector is visible; a product without
    // groups may leave them empty.
    if (g.Visibile) {
        if (g.LabelCaption.isEmpty())
            GeneraEccezione(QStringLiteral("PrgConf.SelGruppo.LabelCaption: non assegnato"));
        if (g.NomeCampoLinkFRD.isEmpty())
            GeneraEccezione(QStringLiteral("PrgConf.SelGruppo.NomeCampoLinkFRD: non assegnato"));
        if (g.IdRes == 0)
            GeneraEccezione(QStringLiteral("PrgConf.SelGruppo.IdRes: non assegnato"));
    }
    if (d.View.ListaNomeCampi.isEmpty())
        GeneraEccezione(QStringLiteral("PrgConf.SelDich.View.ListaNomeCampi: non assegnato"));
    if (d.View.NomeCampoIndice.isEmpty())
        GeneraEccezione(QStringLiteral("PrgConf.SelDich.View.NomeCampoIndice: non assegnato"));
    if (d.FiltroCF == tlNone)
        GeneraEccezione(QStringLiteral("PrgConf.SelDich.FiltroCF: non assegnato"));
    if (d.View.Filtro == 0)
        GeneraEccezione(QStringLiteral("PrgConf.SelDich.View.Filtro: non assegnato"));
}

// Set when a second start handed over to the running copy: its work is done.
bool PassataAllaCopiaAttiva = false;

// A second start for the same user: the running copy came to the front, or whoever
// started this one (the operator, the batch export's caller) learns why it ends.
void SegnalaIstanzaAttiva(bool batch)
{
    const QString utente = PrgConf.AppInfo.UserName.isEmpty() ? QString()
                                                               : QStringLiteral(" per l'utente ") + PrgConf.AppInfo.UserName;
    // A process number that is not positive means that it is unknown, and the message then leaves
    // it out.
    const qint64 pid = PidIstanzaAttiva();
    const QString processo = pid > 0 ? QStringLiteral(" (processo %1)").arg(pid) : QString();
    QStringList righe;
    if (batch)
        righe = {QStringLiteral("Esportazione non eseguita: il programma è già in esecuzione") + utente + processo
                     + QLatin1Char('.'),
                 QStringLiteral("Chiudere il programma e ripetere l'esportazione.")};
    else if (IstanzaInPrimoPiano())
        righe = {QStringLiteral("Il programma è già in esecuzione") + utente + processo
                 + QStringLiteral(": la sua finestra è stata portata in primo piano.")};
    else
        righe = {QStringLiteral("Il programma è già in esecuzione") + utente + processo
                     + QStringLiteral(", ma la sua finestra non risponde."),
                 QStringLiteral("Chiuderlo prima di avviarlo di nuovo.")};
    // the folders' names only, for the log: nothing is made or emptied
    ImpostaDirectory();
    // The log is written only if its folder is already there, since this start must not create
    // folders beside the running copy.
    if (QFileInfo(PrgConf.Dirs.Configs.Configs).isDir())
        ScriviLog(righe);
    // Only an interactive start whose running copy came to the front counts as done, and
    // RunFramework then returns 0. A refused batch export leaves the flag false, so its caller
    // gets an error code.
    PassataAllaCopiaAttiva = !batch && IstanzaInPrimoPiano();
    // After a handover the operator already has the other window in front, so a line on stderr is
    // enough; otherwise the message is shown.
    if (PassataAllaCopiaAttiva)
        std::fprintf(stderr, "%s\n", qPrintable(righe.join(QLatin1Char(' '))));
    else
        ViewMessaggio(righe, QString(), MSG_KIND_ATTENZIONE);
}

// InitApplication calls this once per start: before the table updates for an existing database, at
// the end for one just created. The reminder about extra backup paths comes first, then the backup
// itself.
void BackupDiAvvio()
{
    ImpostaSplash(QStringLiteral("Backup database in corso..."), 75);
    SuggerisciPercorsiBackup();
    if (FrameHooks().EseguiBackupGiornaliero)
        FrameHooks().EseguiBackupGiornaliero(0);
}

// Fills PrgConf.DBParams.Server only when exactly one server name ends in the expected suffix,
// whatever its case: "pc1\trevul" alone is taken. With no match, or two or more, the server stays
// empty and CheckConnessioneAlServer goes on with the local database.
void CercaServerSQL()
{
    ImpostaSplash(QStringLiteral("Attendere: ricerca server disponibili in corso..."), 0);
    if (!FrameHooks().CercaServerSQL)
        return;
    QStringList trovati;
    for (const QString& s : FrameHooks().CercaServerSQL()) {
        if (s.toUpper().endsWith(QLatin1String("TREVUL")))
            trovati << s;
    }
    if (trovati.size() == 1)
        PrgConf.DBParams.Server = trovati.front();
}

// A run of the program can be told to close its window after a while and to say
// that it got there: how tools and tests see a real start without a person.
void ProgrammaChiusuraAutomatica()
{
    // An unset or non-numeric variable leaves ok false and nothing is scheduled. A value of 0 is
    // valid and closes the window as soon as the message loop runs.
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("DZ_CHIUDI_DOPO_MS", &ok);
    if (!ok || !FinestraPrincipale)
        return;
    std::fprintf(stdout, "Finestra principale: %s\n", qPrintable(FinestraPrincipale->Widget()->windowTitle()));
    std::fflush(stdout);
    // The window is the timer's context object, so the timer dies with it and the function is not
    // called on a destroyed widget.
    QTimer::singleShot(ms, FinestraPrincipale->Widget(), [] {
        if (!FinestraPrincipale)
            return;
        QWidget* w = FinestraPrincipale->Widget();
        // DZ_FOTO_FINESTRA=<file.png>: the window as the display shows it, taken just before closing
        const QString foto = qEnvironmentVariable("DZ_FOTO_FINESTRA");
        if (!foto.isEmpty()) {
            QPixmap immagine;
            // Only on xcb is the picture copied from the screen; on other platforms, or if that
            // copy comes back empty, the widget is asked to draw itself.
            if (QScreen* s = w->screen(); s && QGuiApplication::platformName() == QLatin1String("xcb"))
                immagine = s->grabWindow(w->winId());
            if (immagine.isNull())
                immagine = w->grab();
            std::fprintf(stdout, "Immagine: %s %s\n", qPrintable(foto), immagine.save(foto) ? "salvata" : "NON salvata");
            std::fflush(stdout);
        }
        w->close();
    });
}

// Runs Qt's message loop until the main window closes or something else ends it. If the
// application is already marked as terminated the loop is not entered, and RunApplication goes
// straight on to saving and closing.
void EseguiCicloMessaggi()
{
    if (ApplicazioneTerminata)
        return;
    // The callback turns the closing of the window into the end of the loop. It is removed
    // afterwards, so that a close during shutdown does not call exit again.
    if (FinestraPrincipale)
        FinestraPrincipale->OnChiusa = [] { QCoreApplication::exit(0); };
    ProgrammaChiusuraAutomatica();
    CicloPrincipaleInCorso = true;
    QApplication::exec();
    // Qt queues a quit of its own when the main window was the last one open; delivered
    // later by whatever processes events, it would close the windows of shutdown and end
    // every dialog after it before it is answered.
    QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
    CicloPrincipaleInCorso = false;
    if (FinestraPrincipale)
        FinestraPrincipale->OnChiusa = nullptr;
}

bool IsSchermoVirtuale()
{
    const QString p = QGuiApplication::platformName();
    return p == QLatin1String("offscreen") || p == QLatin1String("minimal");
}

} // namespace

// ---------------------------------------------------------------- entry

int RunFramework(THandleEventCallBack handler, int argc, char** argv)
{
    // Without a product handler there is nothing to run; this counts as success.
    if (!handler)
        return 0;

    QStringList parametri;
    // The program's own name in argv[0] is skipped. The copy is taken before the Qt application
    // exists, because Qt removes the options it recognises from argv, and because the batch test
    // below may still change the platform.
    for (int i = 1; i < argc; ++i)
        parametri << QString::fromLocal8Bit(argv[i]);
    SetParametriCommandLine(parametri);
    const bool batch = RichiestaEsportazioneBatch(parametri);

    // The batch export shows nothing: it needs no display.
    if (batch && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // An application that already exists, as in a test, is used as it is and not destroyed here.
    // One created here is declared before the other local objects and therefore outlives them.
    std::unique_ptr<GuardedApplication> applicazione;
    if (!QCoreApplication::instance())
        applicazione = std::make_unique<GuardedApplication>(argc, argv);
    // the desktop pairs the windows with the program's entry and shows its icon
    QGuiApplication::setDesktopFileName(QStringLiteral("dazaderuvuved770"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/dazaderuvuved770.png")));

    // The program's own face, unless someone (a test) has already chosen one. Nobody
    // can answer a dialog in the batch export or on a screen that is not there.
    std::unique_ptr<UiService> uiPrecedente;
    // Only the default unattended service is replaced; the same flag decides at the end whether
    // the previous service is put back.
    const bool uiNostra = dynamic_cast<UnattendedUiService*>(&Ui()) != nullptr;
    if (uiNostra) {
        // Nobody answers either while a tool takes the window's picture (DZ_FOTO_FINESTRA).
        if (batch || IsSchermoVirtuale() || !qEnvironmentVariableIsEmpty("DZ_FOTO_FINESTRA"))
            uiPrecedente = SetUiService(std::make_unique<UnattendedUiService>([](const QString& riga) {
                std::fprintf(stderr, "%s\n", qPrintable(riga));
            }));
        else
            uiPrecedente = SetUiService(CreateQtUiService());
    }
    // LogEccezione receives only the routine's name, so the stored exception is thrown again to
    // make it the current one while it is logged.
    GuardReporter reporterPrecedente =
        SetGuardReporter([](const QString& routine, std::exception_ptr errore) {
            try {
                std::rethrow_exception(errore);
            } catch (...) {
                LogEccezione(routine);
            }
        });

    // The handler is moved away here, so the parameter must not be used below this line. Both
    // assignments come before InitApplication, which sends the first event.
    SetHandlerProdotto(std::move(handler));
    HandleEventApplicazione = DispatchHandleEvent;

    bool completo = false;
    // RunApplication needs a complete start, while DoneApplication runs in any case and so has to
    // cope with a start that stopped halfway.
    if (InitApplication())
        completo = RunApplication();
    DoneApplication();

    // Started last, when the connection, the locks and the temporary folder have been through
    // DoneApplication.
    if (!PrgConf.LastCommandBeforeExit.isEmpty())
        RunPrg(PrgConf.LastCommandBeforeExit, QString(), SW_HIDE);

    SetGuardReporter(std::move(reporterPrecedente));
    if (uiNostra)
        SetUiService(std::move(uiPrecedente));
    // The flag is global, so it is read and then reset for a possible further call in the same
    // process. The result is 0 for a completed run or a handover to the running copy, 1 otherwise;
    // the answer of DoneApplication does not count.
    const bool passata = PassataAllaCopiaAttiva;
    PassataAllaCopiaAttiva = false;
    return completo || passata ? 0 : 1;
}

// ---------------------------------------------------------------- start-up

bool InitApplication()
{
    TFrameHooks& h = FrameHooks();
    // Leaving early undoes nothing but the splash: what has been opened so far is released by
    // DoneApplication, which RunFramework calls next.
    const auto stop = [] {
        ChiudiSplash();
        return false;
    };
    try {
        ClearPrgConf();
        std::srand(unsigned(std::time(nullptr)));
        ImpostaFormati();
        if (h.AttivaDBMonitor)
            h.AttivaDBMonitor();
        CheckDPISchermo();
        CheckFontInstallati();
        if (!CreaContenitore())
            return stop();
        TraduciRisorse();
        InterfacciaAttiva = true;

        // The defaults are set before the product is asked, so that its answer to MSG_INIT_APP can
        // replace them.
        ImpostaDatiAziendaPredefiniti();
        LeggiInfoSistema();
        ImpostaIndirizziPredefiniti();

        if (SendHandleEventApplicazione(MSG_INIT_APP) == -1)
            return stop();

        // Both lookups start from Sigla, so they must follow the event in which the product can
        // set it.
        PrgConf.AppInfo.IdApplicazione = GetIdApplicazioneDaSigla(PrgConf.AppInfo.Sigla);
        PrgConf.AppInfo.IdApplicazioneCaf = GetIdApplicazioneCafDaSigla(PrgConf.AppInfo.Sigla);

        CaricaConfigurazione();
        if (!CheckRootBase())
            return stop();
        PrgConf.AppInfo.RootInst = GetRootInst();
        const bool batch = RichiestaEsportazioneBatch(ParametriCommandLine());
        // This comes before the folders are created, so a second start ends without disturbing
        // those of the running copy.
        if (CheckIstanzaAttiva(!batch)) {
            SegnalaIstanzaAttiva(batch);
            return stop();
        }
        CheckIdentita();

        // The folder names come first, then the folders themselves, then the names of the files.
        ImpostaDirectory();
        CreaDirectoryApplicazione();
        ImpostaNomiFile();
        SetImpostaCartelleImpostazioni(ImpostaDirectoryTelematici, ImpostaDirectoryDocumenti);

        MostraSplash();
        ImpostaSplash(QStringLiteral("Check sistema operativo in corso..."), 0);
        if (!CheckSistemaOperativo())
            return stop();
        ImpostaSplash(QStringLiteral("Attendere chiusura applicazione QWM"), 5);
        ChiudiDesktopControl();
        CheckRisoluzioneSchermo();

        ImpostaSplash(QStringLiteral("Caricamento opzioni in corso..."), 20);
        // The connection parameters must be loaded before the server check, which connects with
        // them and may correct them.
        if (!CaricaImpostazioniDaDisco() || !CaricaParametriDatabase(PrgConf.DBParams))
            return stop();

        ImpostaSplash(QStringLiteral("Check connessione al server in corso..."), 30);
        if (!CheckConnessioneAlServer())
            return stop();

        bool databaseNuovo = false;
        if (!ConnessioneAlDatabase(databaseNuovo))
            return stop();

        // The table is created, then loaded, and only then saved: saving first would overwrite the
        // stored settings with the ones in memory. The chain stops at the first step that fails.
        if (!Esegui(h.CreaTabellaImpostazioni) || !Esegui(h.CaricaImpostazioni) || !Esegui(h.SalvaImpostazioni)
            || !SalvaImpostazioniSuDisco())
            return stop();

        // An existing database is backed up before the steps below create or update its tables, so
        // that the copy holds the state before this start.
        if (!databaseNuovo)
            BackupDiAvvio();

        ImpostaSplash(QStringLiteral("Creazione tabella versione applicazione in corso..."), 78);
        if (!Esegui(h.CreaTabellaVersioneApplicazione) || !Esegui(h.VerificaVersioneApplicazione))
            return stop();

        ImpostaSplash(QStringLiteral("Creazione tabelle di sistema in corso..."), 80);
        if (!Esegui(h.AggiornaTabelleDiSistema))
            return stop();

        ImpostaSplash(QStringLiteral("Lettura file inf: ") + PrgConf.NomeFileRes, 85);
        // The product may still act before the resource file is read; an answer of -1 stops the
        // start here, while the answer to the later field-list event is ignored.
        if (SendHandleEventApplicazione(MSG_INIT_APP_BEFORE_READ_INF) == -1)
            return stop();
        if (h.CreaResInfoList && !h.CreaResInfoList(PrgConf.NomeFileRes))
            return stop();

        SendHandleEventApplicazione(MSG_INIT_VIEW_LISTA_NOME_CAMPI);

        ImpostaSplash(QStringLiteral("Creazione tabelle speciali in corso..."), 90);
        if (!Esegui(h.CreaTabelleDiServizio))
            return stop();
        // Hooks called like this one, without looking at an answer, cannot stop the start.
        if (h.CreaTabellaInfoPC)
            h.CreaTabellaInfoPC();

        if (SendHandleEventApplicazione(MSG_INIT_APP_BEFORE_BDE_START) == -1)
            return stop();

        ImpostaSplash(QStringLiteral("Creazione tabelle di partenza in corso..."), 95);
        if (!Esegui(h.CreaTabelleDiPartenza))
            return stop();

        ImpostaSplash(QStringLiteral("Verifica tabelle da importare in corso....."), 96);
        if (h.AggiornaAnagraficaUnicaDaDBF)
            h.AggiornaAnagraficaUnicaDaDBF();
        ImpostaSplash(QStringLiteral("Verifica tabelle da importare in corso....."), 98);
        if (h.AggiornaTabelleDaImportaDati)
            h.AggiornaTabelleDaImportaDati();
        if (h.AggiornaTabellaLookupAnagraficaUnica)
            h.AggiornaTabellaLookupAnagraficaUnica();

        ImpostaSplash(QStringLiteral("Aggiorna tabelle da internet..."), 100);
        AggiornaFileMenuApp();

        // A database created in this run had nothing to back up earlier; by now its tables have
        // been made.
        if (databaseNuovo)
            BackupDiAvvio();

        AggiornaInfoPC();

        ChiudiSplash();
        Ui().processEvents(false);
        return true;
    } catch (...) {
        // An exception from any step ends here, also those raised by CheckIdentita: the splash is
        // closed first, then the error is logged and the start counts as failed.
        ChiudiSplash();
        LogEccezione(QStringLiteral("InitApplication"));
        return false;
    }
}

// ---------------------------------------------------------------- run

bool RunApplication()
{
    TFrameHooks& h = FrameHooks();
    try {
        if (SendHandleEventApplicazione(MSG_RUN_APP) == -1)
            return false;

        // The window comes from a hook and may be missing, which is why each use of
        // FinestraPrincipale below is tested.
        if (h.CreateMainForm)
            h.CreateMainForm();
        if (h.SetSkinGlb)
            h.SetSkinGlb(PrgConf.Impostazioni.Utente.CurrentSkin);

        if (SendHandleEventApplicazione(MSG_INIT_PRG) == -1)
            return false;
        if (SendHandleEventApplicazione(MSG_INIT_PRG_DATABASE) == -1)
            return false;
        // Only now has the product been through both initialisation events, so a value still
        // missing here is an error of its set-up.
        CheckSelezioneDichiarante();

        // The window gets its event handler only after the product is initialised and the
        // selection settings are checked.
        if (FinestraPrincipale)
            FinestraPrincipale->SetHandleEvent(AppHandleEvent);

        ImpostaApplicazione();
        AggiornaInfoApplicazioni();
        CreaMenuStrumenti();
        AddMenuVideo();

        // The batch export works without showing anything.
        if (FinestraPrincipale && !RichiestaEsportazioneBatch(ParametriCommandLine()))
            FinestraPrincipale->MostraInPrimoPiano();

        // PrgConf.CommandLine is used only from here on. That is why the test just above asks the
        // raw parameters about the batch export.
        LeggiCommandLine();

        if (!PrgConf.CommandLine.ExpoZR) {
            // A value already present wins; the last one used only fills an empty selector, and
            // the same holds for the group below. The batch export skips this, so it never works
            // on a remembered value by accident.
            if (PrgConf.SelDich.EditTextValue.isEmpty()) {
                PrgConf.SelDich.EditTextValue = PrgConf.Impostazioni.ApplicazioneUtente.UltimoCF;
                if (FinestraPrincipale)
                    FinestraPrincipale->SetEditDichiarante(PrgConf.SelDich.EditTextValue);
            }
            if (PrgConf.SelGruppo.EditTextValue.isEmpty()) {
                PrgConf.SelGruppo.EditTextValue = PrgConf.Impostazioni.ApplicazioneUtente.UltimoGruppo;
                if (FinestraPrincipale)
                    FinestraPrincipale->SetEditGruppo(PrgConf.SelGruppo.EditTextValue);
            }
        }

        // Of these three events only the first can refuse the run; the answers to the other two
        // are not looked at.
        if (InviaHandleEvent(MSG_BEFORE_RUN_PRG) == -1)
            return false;
        InviaHandleEvent(MSG_INIT_SQ_FORM);
        InviaHandleEvent(MSG_RUN_PRG);

        if (PrgConf.SelDich.DisabilitaListaCampi && FinestraPrincipale)
            FinestraPrincipale->NascondiButtonSelezionaDichiarante();

        // a batch export the product answers as failed ends the process with an error code
        bool esportazioneRiuscita = true;
        if (PrgConf.CommandLine.ExpoZR) {
            // Success here is exactly 0, stricter than for the other events, where only -1
            // refuses: an answer of 1 makes the export fail.
            esportazioneRiuscita = InviaHandleEvent(MSG_RUN_EXPO) == 0;
        } else {
            if (h.CheckAggiornamentoControlliTelematici)
                h.CheckAggiornamentoControlliTelematici();
            // The declarant given on the command line is opened before the message loop starts, so
            // the operator finds it already selected.
            ApriDichiaranteDaCommandLine();
            EseguiCicloMessaggi();
        }

        // Settings are saved after an interactive run and after a batch export, even a failed one,
        // but not when an event refused the run above. ChiusuraInCorso is raised only afterwards,
        // just before the product is told that the run is over.
        if (h.SalvaImpostazioni)
            h.SalvaImpostazioni();
        SalvaImpostazioniSuDisco();
        ChiusuraInCorso = true;
        InviaHandleEvent(MSG_DONE_PRG);
        return esportazioneRiuscita;
    } catch (...) {
        LogEccezione(QStringLiteral("RunApplication"));
        return false;
    }
}

// ---------------------------------------------------------------- shutdown

bool DoneApplication()
{
    // Called after every start, complete or not, so each resource is released only if its hook
    // exists. An exception skips the remaining steps of the block, but not the release of locks
    // and instance at the end.
    TFrameHooks& h = FrameHooks();
    bool completo = false;
    try {
        EndSemaforo();
        // The backup must come first, while the connection and the main window still exist. It is
        // skipped when the application is marked as terminated.
        if (!ApplicazioneTerminata)
            EseguiBackupUscita();
        // RunApplication sets this at its normal end; it is repeated here for runs that stopped
        // earlier.
        ChiusuraInCorso = true;
        InviaHandleEvent(MSG_FREE_SQ_FORM);
        InviaHandleEvent(MSG_DONE_APP);
        ChiudiSplash();
        if (h.FreeResInfoList)
            h.FreeResInfoList();
        if (!ApplicazioneTerminata && h.FreeMainForm)
            h.FreeMainForm();
        // The locks go before the connection is closed, because their list is kept in the
        // database.
        if (h.DoneLocks)
            h.DoneLocks();
        if (h.ChiudiConnessioneSQLServer)
            h.ChiudiConnessioneSQLServer();
        if (h.FreeDBMonitor)
            h.FreeDBMonitor();
        InterfacciaAttiva = false;
        if (!ApplicazioneTerminata)
            FreeContenitore();
        const QString& temp = PrgConf.Dirs.Temp;
        // The length test keeps an empty or very short path, such as "/" or "C:", from being
        // deleted with everything below it.
        if (temp.size() >= 3 && QFileInfo::exists(temp)) {
            QDir(temp).removeRecursively(); // whatever the run left there, sub-folders too
            QDir padre(temp);
            if (padre.cdUp())
                QDir().rmdir(padre.path()); // the program's folder, when no other copy has one there
        }
        completo = true;
    } catch (...) {
        LogEccezione(QStringLiteral("DoneApplication"));
    }
    // Whatever happened above, this user's locks go.
    if (h.DoneLocks)
        h.DoneLocks();
    // The instance is given up last, so that a new start is not admitted while this one is still
    // removing its folder and its locks. Since the lock hook may have run twice by now, it must
    // accept a second call.
    RilasciaIstanza();
    return completo;
}

// ---------------------------------------------------------------- platform texts

QString TraduciTestoPiattaforma(const QString& inglese)
{
    // A text that is not in the table gives an empty string, not the English one, so the caller
    // has to fall back on its own text.
    return tabellaTraduzioni().value(inglese);
}

void TraduciRisorse()
{
    // Qt's own Italian texts are loaded first, then the entries of the table are registered one by
    // one. A failed load is not an error: the table still applies.
    CaricaTraduzioniQt();
    const QHash<QString, QString>& t = tabellaTraduzioni();
    for (auto i = t.cbegin(); i != t.cend(); ++i)
        SostituisciResourceString(i.key(), i.value());
}

bool CaricaTraduzioniQt(const QString& cartella)
{
    // The translator is a child of the application and is deleted with it; the QPointer then
    // becomes null, so a later call under a new application does not delete it twice.
    static QPointer<QTranslator> caricato;
    if (!QCoreApplication::instance())
        return false;
    // An empty argument means the translations folder of the Qt installation.
    const QString dove = cartella.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : cartella;
    auto* t = new QTranslator(QCoreApplication::instance());
    // Qt looks for qtbase_it_IT and falls back to shorter names such as qtbase_it. The new set is
    // loaded before the old one is deleted, so a failure leaves the texts in use untouched.
    if (!t->load(QLocale(QLocale::Italian, QLocale::Italy), QStringLiteral("qtbase"), QStringLiteral("_"), dove)) {
        delete t;
        return false;
    }
    // one set of Qt's texts at a time
    delete caricato;
    QCoreApplication::installTranslator(t);
    caricato = t;
    return true;
}

// ---------------------------------------------------------------- main window set-up

void ImpostaApplicazione()
{
    const QString& titolo = PrgConf.AppInfo.Titolo;
    if (FinestraPrincipale) {
        FinestraPrincipale->SetCaption(titolo);
        FinestraPrincipale->SetPrintScreenAttivo(PrgConf.Impostazioni.Utente.PrintScreen);
    }
    SetProgramTitle(titolo);

    // Without a configuration file name nothing is recorded; the titles above have been set all
    // the same.
    if (PrgConf.AppOptions.FileName.isEmpty())
        return;
    const QString globale = QStringLiteral("Globale");
    // The date of the first start is written once, when the entry is still empty, whereas the
    // version below is rewritten at every start.
    if (LeggiFileConfigurazione(FILE_CONF_APPLICAZIONE, globale, QStringLiteral("FirstTime")).isEmpty())
        ScriviFileConfigurazione(FILE_CONF_APPLICAZIONE, globale, QStringLiteral("FirstTime"),
                                 DateToStr(QDate::currentDate()));
    ScriviFileConfigurazione(FILE_CONF_APPLICAZIONE, globale, QStringLiteral("Versione"), PrgConf.AppInfo.Build);
    const QString& url = PrgConf.UpgradeInfo.UrlFileIni;
    // The search runs on a lower-case copy but the cut is made in the original, which keeps its
    // capitals: "x/Set12.ini" gives position 2 and stores "Set12.ini". Without a match the entry
    // is left as it was.
    const int p = int(url.toLower().indexOf(QLatin1String("set")));
    if (p >= 0)
        ScriviFileConfigurazione(FILE_CONF_APPLICAZIONE, globale, QStringLiteral("News"), url.mid(p));
}

void AggiornaFileMenuApp()
{
    const QString& nomeFile = PrgConf.Apps.FileNameMenu;
    // If the semaphore is refused the method leaves without ending it. Once it is obtained, every
    // path goes through EndSemaforo at the bottom, a logged exception included.
    if (nomeFile.isEmpty() || !StartSemaforo(QStringLiteral("Lettura file: ") + nomeFile))
        return;
    try {
        std::unique_ptr<IniFile> menu = OpenMemIniFile(nomeFile);
        if (menu) {
            const QString globale = QStringLiteral("$Globale");
            QDate registrata;
            QDate programma;
            // The menu counts as current only if both dates can be read and the recorded one is
            // not older than the program's. Equal dates leave the file alone; 10/03 against 12/03
            // of the same year, or an unreadable date, has it rewritten.
            const bool aggiornato =
                TryStrToDate(menu->readString(globale, QStringLiteral("DataUltModExe")), registrata)
                && TryStrToDate(PrgConf.AppInfo.UltimaModifica, programma) && registrata >= programma;
            if (!aggiornato) {
                // Everything is cleared so that no entry of an application since removed survives.
                // The writes stay in memory until UpdateMemIniFile puts them on disk.
                menu->clear();
                menu->writeString(globale, QStringLiteral("DataUltModExe"), PrgConf.AppInfo.UltimaModifica);
                menu->writeString(globale, QStringLiteral("ExeName"), PrgConf.AppInfo.ExeName);
                // One category holding the whole suite.
                const QString categoria = QStringLiteral("*Dichiarazioni");
                // Applications are numbered from 1. The category maps each number to a Sigla, and
                // the loop below uses that Sigla as the section holding the title and the program
                // name.
                for (int riga = 1; riga <= NUM_APPLICAZIONI; ++riga)
                    menu->writeString(categoria, IntToStr(riga), GetApplicazione(riga).Sigla);
                for (int riga = 1; riga <= NUM_APPLICAZIONI; ++riga) {
                    const TInfoApplicazione& a = GetApplicazione(riga);
                    menu->writeString(a.Sigla, QStringLiteral("Descr"), a.Titolo);
                    menu->writeString(a.Sigla, QStringLiteral("ExeName"), a.NomeProgramma);
                }
                // The exception is caught just below: a menu that cannot be written is logged and
                // does not stop the start.
                if (!UpdateMemIniFile(menu.get()))
                    throw EFCreateError(QStringLiteral("Impossibile scrivere il file: ") + nomeFile);
            }
        }
    } catch (...) {
        LogEccezione(QStringLiteral("AggiornaFileMenuApp"));
    }
    EndSemaforo();
}

// ---------------------------------------------------------------- start-up checks

int GetPuntiFontApplicazione(int dpi)
{
    // Qt gives a point size of -1 for a font set in pixels; the size is then converted with 72
    // points per inch, so 12 pixels at 96 DPI are 12 * 72 / 96 = 9 points. Without a usable DPI
    // the result is 0, which MessaggioDPI does not complain about.
    const QFont f = QGuiApplication::font();
    if (f.pointSizeF() > 0)
        return qRound(f.pointSizeF());
    return dpi > 0 ? qRound(f.pixelSize() * 72.0 / dpi) : 0;
}

QStringList MessaggioDPI(int dpi, int puntiFont)
{
    // Without a screen there is nothing to advise about.
    if (dpi <= 0)
        return {};
    // The DPI is judged first and only one advice is given: at 120 DPI the font is not mentioned,
    // because its apparent size may change with the scale. At 96 DPI, 9 points pass and 10 bring
    // the second message.
    if (dpi != 96)
        return {QStringLiteral("Per una corretta visualizzazione degli elementi si devono modificare"),
                QStringLiteral("le impostazioni DPI(punti per pollice) dello schermo"),
                QStringLiteral("Impostazioni del desktop - Schermo: ridimensionamento \"100%\" (DPI = 96)"),
                QStringLiteral("Verificare anche le variabili d'ambiente QT_FONT_DPI e QT_SCALE_FACTOR")};
    if (puntiFont > 9)
        return {QStringLiteral("Per una corretta visualizzazione si devono modificare"),
                QStringLiteral("le dimensioni del testo sullo schermo"),
                QStringLiteral("Impostazioni del desktop - Caratteri: dimensione del testo normale"),
                QStringLiteral("(fattore di scala del testo 100%)")};
    return {};
}

void CheckDPISchermo()
{
    // The value is also kept in PrgConf for later use. The check only advises and never stops the
    // start.
    PrgConf.DPI = GetDPISchermo();
    const QStringList righe = MessaggioDPI(PrgConf.DPI, GetPuntiFontApplicazione(PrgConf.DPI));
    if (!righe.isEmpty())
        ViewMessaggio(righe, QString(), MSG_KIND_INFORMAZIONE);
}

QStringList FontRichiesti()
{
    return {QStringLiteral("Liberation Sans"), QStringLiteral("Liberation Mono")};
}

QStringList FontMancanti(const QStringList& famiglieInstallate)
{
    QStringList mancanti;
    for (const QString& f : FontRichiesti()) {
        // Case is ignored but the whole family name must match, so "Liberation Sans Narrow" does
        // not stand in for "Liberation Sans".
        if (!famiglieInstallate.contains(f, Qt::CaseInsensitive))
            mancanti << f;
    }
    return mancanti;
}

void CheckFontInstallati()
{
    // Each missing font gets its own message, and the start goes on without it.
    for (const QString& f : FontMancanti(QFontDatabase::families()))
        ViewMessaggio({QStringLiteral("Font non trovato: ") + f}, QString(), MSG_KIND_INFORMAZIONE);
}

bool CheckSistemaOperativo()
{
    const int v = PrgConf.AppInfo.WinWinVer;
    // Only versions from wvWin95 to wvWinNT4, both included, are refused; values outside that
    // range pass, and DisableCheckOldOS turns the check off altogether.
    if (PrgConf.DisableCheckOldOS || v < wvWin95 || v > wvWinNT4)
        return true;
    ViewMessaggio({QStringLiteral("Attenzione:"),
                   QStringLiteral("da marzo 2005 Microsoft non fornisce più supporto e assistenza per"),
                   QStringLiteral("il sistema operativo installato sul suo PC."), QString(),
                   QStringLiteral("L'adeguamento tecnologico dei nostri prodotti non ci permette "),
                   QStringLiteral("di garantirne il corretto funzionamento."), QString(),
                   QStringLiteral("Pertanto i programmi  rilasciati dopo 01/01/2007 non sono più compatibili"),
                   QStringLiteral("su: ") + PrgConf.AppInfo.WinWinVerStr,
                   QStringLiteral("Si prega di contattare il Servizio Clienti per maggiori informazioni")},
                  QString(), MSG_KIND_ATTENZIONE);
    return false;
}

void ChiudiDesktopControl()
{
    const QString nome = QStringLiteral("QWM.EXE");
    if (!ProcessoAttivo(nome))
        return;
    // Up to five attempts are made with a second's wait after each failure, so a process that will
    // not end delays the start by about five seconds. The start then continues anyway, as nothing
    // is reported back.
    for (int tentativo = 0; tentativo < 5; ++tentativo) {
        if (TerminaProcesso(nome))
            return;
        Attendi(1000);
    }
}

bool RisoluzioneInsufficiente(const QSize& schermo)
{
    // The two limits are not alike: a width of exactly 1024 is enough, a height of exactly 600 is
    // not. So 1024x600 is insufficient, while 1024x768 and 1280x720 pass.
    return schermo.width() < 1024 || schermo.height() <= 600;
}

// The answer is true on every path: a small screen brings a warning and does not stop the start.
bool CheckRisoluzioneSchermo()
{
    // A virtual screen has no operator to warn.
    if (IsSchermoVirtuale())
        return true;
    const QScreen* schermo = QGuiApplication::primaryScreen();
    if (schermo && RisoluzioneInsufficiente(schermo->geometry().size()))
        ViewMessaggio({QStringLiteral("Questo programma è stato sviluppato per schermi con risoluzione minima di 1024x768."),
                       QString(),
                       QStringLiteral("Con l'attuale risoluzione, il programma potrerebbe non visualizzare completamente "
                                      "tutte le informazioni.")},
                      QString(), MSG_KIND_ATTENZIONE);
    return true;
}

bool CheckConnessioneAlServer()
{
    TFrameHooks& h = FrameHooks();
    TDBParams& db = PrgConf.DBParams;
    try {
        // Without the database layer there is no server to look for.
        if (!h.VerificaConnessioneSQLServer)
            return true;
        // Remembered before the search, which may fill the server in. Further down the parameters
        // are saved only if the server was found by that search, not on every start.
        const bool serverVuoto = db.Server.isEmpty();
        if (serverVuoto)
            CercaServerSQL();
        // An empty server is the embedded database: it is checked as a server is, and
        // when it cannot be used either, the operator chooses in the login window.
        const QString nomeServer = db.Server.isEmpty() ? QStringLiteral("locale") : db.Server;
        ImpostaSplash(QStringLiteral("Attendere: tentativo di connessione al server ") + nomeServer
                          + QStringLiteral(" in corso..."),
                      0);
        // A check that succeeds ends the method here; the login window below is the fallback for a
        // server that cannot be used.
        if (h.VerificaConnessioneSQLServer(db)) {
            ImpostaSplash(QStringLiteral("Connessione al server: ") + nomeServer + QStringLiteral(" verificata"), 100);
            SetFooterSplashForm(QStringLiteral("Connesso al database: ") + db.Database);
            if (serverVuoto && !db.Server.isEmpty())
                SalvaParametriDatabase(db);
            return true;
        }
        ImpostaSplash(QStringLiteral("Connessione al server ") + nomeServer + QStringLiteral(" fallita"), 0);
        SetFooterSplashForm(QString());
        // The login window works directly on PrgConf.DBParams, and the server may have changed
        // when it returns, so the final message builds the name again instead of using nomeServer.
        if (!h.LoginSQLServer || !h.LoginSQLServer(db))
            return false;
        SalvaParametriDatabase(db);
        ImpostaSplash(QStringLiteral("Connessione al server: ") + (db.Server.isEmpty() ? QStringLiteral("locale") : db.Server)
                          + QStringLiteral(" verificata"),
                      100);
        SetFooterSplashForm(QStringLiteral("Connesso al database: ") + db.Database);
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("CheckConnessioneAlServer"));
        return false;
    }
}

namespace {

// One full attempt, from the server connection to the lock list, stopping at the first step that
// fails. ConnessioneAlDatabase repeats it from the beginning after a new login.
bool passiConnessione(bool& databaseNuovo)
{
    TFrameHooks& h = FrameHooks();
    ImpostaSplash(QStringLiteral("Connessione al server ") + PrgConf.DBParams.Server + QStringLiteral(" in corso..."),
                  40);
    if (!Esegui(h.CreaConnessioneSQLServer) || !Esegui(h.VerificaVersioneSQLServer))
        return false;

    const QString& database = PrgConf.DBParams.Database;
    ImpostaSplash(QStringLiteral("Verifica database: ") + database, 60);
    // Existence must be asked before CreaDatabase, which would make the answer yes in every case.
    // The creation hook is called for an existing database too, and without an existence hook the
    // database counts as not new.
    databaseNuovo = h.EsisteDatabase && !h.EsisteDatabase(database);
    if (h.CreaDatabase && !h.CreaDatabase(database))
        return false;

    ImpostaSplash(QStringLiteral("Connessione al database: ") + database, 70);
    if (h.ConnettiDatabase && !h.ConnettiDatabase(database))
        return false;

    // the lock list lives beside the application's database: it needs it connected
    ImpostaSplash(QStringLiteral("Creazione tabella locks"), 75);
    return !h.InitLocks || h.InitLocks(database);
}

} // namespace

bool ConnessioneAlDatabase(bool& databaseNuovo)
{
    TFrameHooks& h = FrameHooks();
    TDBParams& db = PrgConf.DBParams;
    bool loginScelto = false;
    // Every turn is a complete attempt with the current parameters. The loop ends with success,
    // with a failure that another login cannot mend, or when the operator gives up the login
    // window.
    while (!passiConnessione(databaseNuovo)) {
        // Only a refused right is mended by another login: the operator, told which
        // right, may type one that has it.
        if (!h.LoginSenzaDiritti || !h.LoginSQLServer || !h.LoginSenzaDiritti())
            return false;
        // the next login starts on a connection and a lock list of its own
        if (h.DoneLocks)
            h.DoneLocks();
        if (h.ChiudiConnessioneSQLServer)
            h.ChiudiConnessioneSQLServer();
        // The operator edits a copy, so cancelling leaves PrgConf.DBParams as it was.
        TDBParams scelti = db;
        if (!h.LoginSQLServer(scelti))
            return false;
        db = scelti;
        loginScelto = true;
    }
    // a login refused in between is never stored: the next start would be refused again
    if (loginScelto)
        SalvaParametriDatabase(db);
    return true;
}

void SuggerisciPercorsiBackup()
{
    TPrgConfImpostazioni& imp = PrgConf.Impostazioni;
    if (!imp.ApplicazioneUtente.RicordaInfoBackup)
        return;
    // The supplementary paths are numbered 1 to 4, and element 0 is not looked at. A single filled
    // one is enough to switch the reminder off for good.
    for (int i = 1; i <= 4; ++i) {
        if (!imp.Globale.PathBackupSupp[size_t(i)].isEmpty()) {
            imp.ApplicazioneUtente.RicordaInfoBackup = false;
            return;
        }
    }
    // A reminder at every start would stand in the way of the day's work: once a day for
    // the office, kept in the database for every workstation and in the installation's
    // file for a database this installation has just moved to.
    const QDate oggi = QDate::currentDate();
    if (imp.Globale.DataInfoBackup == oggi || imp.SuDisco.DataInfoBackup == oggi)
        return;
    // Both dates are set before the message appears, and the save further down stores them
    // together with the operator's choice.
    imp.Globale.DataInfoBackup = oggi;
    imp.SuDisco.DataInfoBackup = oggi;
    const QString cartellaBackup = FrameHooks().GetDirectoryBackup ? FrameHooks().GetDirectoryBackup() : QString();
    const bool nonRicordare =
        ViewMessaggio({QStringLiteral("Per una migliore pianificazione dei backup"),
                       QStringLiteral("si consiglia di inserire dei percorsi supplementari di backup."), QString(),
                       QStringLiteral("Per inserirli posizionarsi sulla voce di menu:"),
                       QStringLiteral("\"Strumenti -> Modifica\", scheda \"Backup/Restore\""), QString(),
                       QStringLiteral("Suggerimento: inserirli su dischi diversi da quello della cartella attuale: ")
                           + cartellaBackup,
                       QString()},
                      QString(), MSG_KIND_ATTENZIONE, false, QString(), QStringLiteral("Non ricordarmelo più"));
    // ViewMessaggio answers whether the box "Non ricordarmelo più" was ticked; this setting is the
    // user's own, while the date above holds for the whole office.
    if (nonRicordare)
        imp.ApplicazioneUtente.RicordaInfoBackup = false;
    // kept at once: a run that ends badly must not bring the reminder back today
    if (FrameHooks().SalvaImpostazioni)
        FrameHooks().SalvaImpostazioni();
    if (!imp.NomeFileSuDisco.isEmpty())
        SalvaImpostazioniSuDisco();
}

// ---------------------------------------------------------------- run and shutdown steps

void ApriDichiaranteDaCommandLine()
{
    // The declarant is opened only if the command line asked for it and a value is present, which
    // may also be the last one used, filled in by RunApplication.
    if (!FinestraPrincipale || !PrgConf.CommandLine.StartConBarraCF || PrgConf.SelDich.EditTextValue.isEmpty())
        return;
    FinestraPrincipale->SetEditDichiarante(PrgConf.SelDich.EditTextValue);
    FinestraPrincipale->SelezionaDichiarante();
}

void EseguiBackupUscita()
{
    TFrameHooks& h = FrameHooks();
    if (!PrgConf.Impostazioni.Globale.BackupUscita || !h.IsDBAssegnato || !h.IsDBAssegnato())
        return;
    // The exit backup runs only if exactly one user is connected, the one leaving now; with two
    // the later one makes it. Without the hook that counts users there is no backup.
    if (!h.GetNumeroUtentiConnessi || h.GetNumeroUtentiConnessi() != 1)
        return;
    if (h.EseguiBackupGiornaliero)
        h.EseguiBackupGiornaliero(2);
}

// ---------------------------------------------------------------- splash

void MostraSplash()
{
    if (!PrgConf.ShowSplashForm)
        return;
    for (const QString& p : ParametriCommandLine()) {
        // The text is searched anywhere in a parameter and in any case, so "/nosplash" works as
        // well. No window is created then, although the later steps go on reporting their
        // progress.
        if (p.toUpper().contains(QLatin1String("/NOSPLASH")))
            return;
    }
    CreateSplashForm();
}

void ImpostaSplash(const QString& caption, int posizione)
{
    // The scale is fixed at 100, so the positions passed by the start-up steps are percentages.
    SetProgressSplashForm(caption, posizione, 100);
}

void ChiudiSplash()
{
    FreeSplashForm();
}

void ResetApplicazione()
{
    // Only the splash window goes; settings and connection stay as they are.
    FreeSplashForm();
}
