/*
 * Drives whole runs of RunFramework, from start-up through the event loop to shutdown, and checks
 * the order of the events sent to the product's handler, the exit code, the messages, the folders
 * and the main window. A test sets the hooks it needs and prepares a Registratore, which records
 * events and can answer -1 or throw at a chosen one; it then runs through Esegui, or calls
 * RunFramework with a wrapped handler. The window does not outlive the run, so its final state is
 * read from finestraLiberata.
 */
#include "AvvioTest.h"

#include "frame/LibContenitore.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QIcon>
#include <QFileInfo>

namespace avvio {
namespace {

using Eventi = std::vector<unsigned>;

// The events of start-up, in order. This list and the two further down have to be defined above
// CASI, which copies their content while it is initialised: within one source file that happens
// from top to bottom.
const Eventi AVVIO = {MSG_INIT_APP, MSG_INIT_APP_BEFORE_READ_INF, MSG_INIT_VIEW_LISTA_NOME_CAMPI,
                      MSG_INIT_APP_BEFORE_BDE_START};

Eventi Concatena(std::initializer_list<Eventi> parti)
{
    Eventi e;
    for (const Eventi& p : parti)
        e.insert(e.end(), p.begin(), p.end());
    return e;
}

struct CasoSequenza {
    const char* nome;
    unsigned meno1;   // the event answered -1 (0: none)
    unsigned lancia;  // the event whose handling throws (0: none)
    bool batch;
    Eventi attesi;
    int codice;       // RunFramework's result
    const char* routineErrore; // where the exception is reported, if any
};

// Ends each expected list, even after a stop or an exception at the very first event: shutdown has
// to reach the handler however the run ended.
const Eventi CHIUSURA = {MSG_FREE_SQ_FORM, MSG_DONE_APP};
const Eventi RUN_INIZIO = {MSG_RUN_APP, MSG_INIT_PRG, MSG_INIT_PRG_DATABASE, MSG_BEFORE_RUN_PRG, MSG_INIT_SQ_FORM,
                          MSG_RUN_PRG};

// A stop cuts the list right after the event that answered -1 and goes on to CHIUSURA with result
// 1. For stop_10 that is the four events of AVVIO, MSG_RUN_APP, MSG_INIT_PRG and the two of
// CHIUSURA, eight in all. The batch case differs from the normal one by MSG_RUN_EXPO in place of
// the loop. In the lancia rows the reporting routine decides: InitApplication and RunApplication
// end the run with 1, AppHandleEvent lets it go on to 0.
const CasoSequenza CASI[] = {
    {"normale", 0, 0, false, Concatena({AVVIO, RUN_INIZIO, {EVENTO_CICLO, MSG_DONE_PRG}, CHIUSURA}), 0, nullptr},
    {"batch", 0, 0, true, Concatena({AVVIO, RUN_INIZIO, {MSG_RUN_EXPO, MSG_DONE_PRG}, CHIUSURA}), 0, nullptr},
    {"stop_1", MSG_INIT_APP, 0, false, Concatena({{MSG_INIT_APP}, CHIUSURA}), 1, nullptr},
    {"stop_6", MSG_INIT_APP_BEFORE_READ_INF, 0, false,
     Concatena({{MSG_INIT_APP, MSG_INIT_APP_BEFORE_READ_INF}, CHIUSURA}), 1, nullptr},
    {"stop_4", MSG_INIT_APP_BEFORE_BDE_START, 0, false, Concatena({AVVIO, CHIUSURA}), 1, nullptr},
    {"stop_2", MSG_RUN_APP, 0, false, Concatena({AVVIO, {MSG_RUN_APP}, CHIUSURA}), 1, nullptr},
    {"stop_10", MSG_INIT_PRG, 0, false, Concatena({AVVIO, {MSG_RUN_APP, MSG_INIT_PRG}, CHIUSURA}), 1, nullptr},
    {"stop_20", MSG_INIT_PRG_DATABASE, 0, false,
     Concatena({AVVIO, {MSG_RUN_APP, MSG_INIT_PRG, MSG_INIT_PRG_DATABASE}, CHIUSURA}), 1, nullptr},
    {"stop_13", MSG_BEFORE_RUN_PRG, 0, false,
     Concatena({AVVIO, {MSG_RUN_APP, MSG_INIT_PRG, MSG_INIT_PRG_DATABASE, MSG_BEFORE_RUN_PRG}, CHIUSURA}), 1, nullptr},
    {"lancia_1", 0, MSG_INIT_APP, false, Concatena({{MSG_INIT_APP}, CHIUSURA}), 1, "InitApplication"},
    {"lancia_4", 0, MSG_INIT_APP_BEFORE_BDE_START, false, Concatena({AVVIO, CHIUSURA}), 1, "InitApplication"},
    {"lancia_10", 0, MSG_INIT_PRG, false, Concatena({AVVIO, {MSG_RUN_APP, MSG_INIT_PRG}, CHIUSURA}), 1,
     "RunApplication"},
    // Events sent through the main window's handler: reported there, the run goes on.
    {"lancia_13", 0, MSG_BEFORE_RUN_PRG, false,
     Concatena({AVVIO, RUN_INIZIO, {EVENTO_CICLO, MSG_DONE_PRG}, CHIUSURA}), 0, "AppHandleEvent"},
    {"lancia_3", 0, MSG_DONE_APP, false, Concatena({AVVIO, RUN_INIZIO, {EVENTO_CICLO, MSG_DONE_PRG}, CHIUSURA}), 0,
     "AppHandleEvent"},
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// CasoSequenza. Without it a failure would print the raw bytes of the struct in place of the case
// name.
void PrintTo(const CasoSequenza& c, std::ostream* os)
{
    *os << c.nome;
}

class SequenzaEventi : public AvvioTest, public ::testing::WithParamInterface<CasoSequenza> {
};

} // namespace

TEST_P(SequenzaEventi, EventiInOrdine)
{
    const CasoSequenza& c = GetParam();
    InstallaFinestra();
    Registratore r;
    if (c.meno1)
        r.risposte[c.meno1] = -1;
    r.lancia = c.lancia;
    const int codice = Esegui(r, c.batch ? QStringList{QStringLiteral("/EXPOZR=true")} : QStringList{});
    EXPECT_EQ(r.eventi, c.attesi);
    EXPECT_EQ(codice, c.codice);

    const QStringList messaggi = Messaggi();
    if (c.routineErrore) {
        ASSERT_EQ(ui->shown.size(), 1u) << messaggi.join(QStringLiteral("\n")).toStdString();
        // While closing, the plain box tells rather than alarms.
        EXPECT_EQ(ui->shown.back().kind, c.lancia == MSG_DONE_APP ? MSG_KIND_INFORMAZIONE : MSG_KIND_ERRORE);
        EXPECT_TRUE(messaggi.last().contains(QLatin1String(c.routineErrore)));
        EXPECT_TRUE(messaggi.last().contains(QLatin1String("Guasto del prodotto")));
    } else {
        EXPECT_TRUE(ui->shown.empty()) << messaggi.join(QStringLiteral("\n")).toStdString();
    }
    // Shutdown always ran to its end.
    EXPECT_EQ(FinestraPrincipale, nullptr);
    EXPECT_EQ(Contenitore, nullptr);
    EXPECT_FALSE(InterfacciaAttiva);
    EXPECT_FALSE(ParametriHandleEvent.InCorso);
}

// The last argument builds the test name from nome, as in
// RunFramework/SequenzaEventi.EventiInOrdine/stop_10. Each nome must therefore be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(RunFramework, SequenzaEventi, ::testing::ValuesIn(CASI),
                         [](const ::testing::TestParamInfo<CasoSequenza>& caso) { return std::string(caso.param.nome); });

// Without a handler the run ends with 0 before the window is made, the splash opens or shutdown
// starts, so no later step has to cope with an empty handler.
TEST_F(AvvioTest, NilHandlerRunsNothing)
{
    bool creata = false;
    FrameHooks().CreateMainForm = [&creata] { creata = true; };
    EXPECT_EQ(RunFramework(nullptr, 0, nullptr), 0);
    EXPECT_FALSE(creata);
    EXPECT_TRUE(ui->progressEvents.isEmpty());
    EXPECT_FALSE(ChiusuraInCorso); // DoneApplication did not run
}

TEST_F(AvvioTest, StopAtInitAppTouchesNoFolder)
{
    // A leftover temporary folder of this application must survive a stop this early.
    const QString temp = dir.path() + QStringLiteral("/tmp/QRT2025/");
    QDir().mkpath(temp);
    QFile f(temp + QStringLiteral("resto.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    Registratore r;
    r.risposte[MSG_INIT_APP] = -1;
    Esegui(r);
    EXPECT_FALSE(QFileInfo::exists(app + QStringLiteral("Configs")));
    EXPECT_TRUE(QFileInfo::exists(temp + QStringLiteral("resto.txt")));
    EXPECT_TRUE(PrgConf.NomeFileEsterni.isEmpty()); // the ".cfg" file was not even looked for
}

TEST_F(AvvioTest, NormalRunBuildsFoldersAndRemovesTemporaryFolderAtExit)
{
    InstallaFinestra();
    Registratore r;
    // What start-up finds in its temporary folder (left by an ended copy with the same
    // process id) is gone once the run is under way.
    const QString temp =
        dir.path() + QStringLiteral("/tmp/QRT2025/") + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('/');
    QDir().mkpath(temp);
    QDir().mkpath(temp + QStringLiteral("cartella"));
    // A hidden file inside a subfolder: the clean-up has to go down the tree and take in hidden
    // entries, or the folder would survive.
    QFile vecchio(temp + QStringLiteral("cartella/.vecchio.tmp"));
    ASSERT_TRUE(vecchio.open(QIODevice::WriteOnly));
    vecchio.close();
    bool vecchioSparito = false;
    bool tempCreato = false;
    // This hook serves as a probe in the middle of the run. Afterwards the folder is gone in any
    // case, so only here can the test tell that the old content was removed and the folder itself
    // exists. Returning true lets start-up go on.
    FrameHooks().CreaTabellaImpostazioni = [&] {
        vecchioSparito = !QFileInfo::exists(temp + QStringLiteral("cartella"));
        tempCreato = QFileInfo(temp).isDir();
        return true;
    };
    EXPECT_EQ(Esegui(r), 0);
    EXPECT_TRUE(vecchioSparito);
    EXPECT_TRUE(tempCreato);
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/tmp/QRT2025"))) << "no other copy had one there";
    for (const char* c : {"Dati", "Configs/QRT", "ImportaDati", "Telematici/Dazaderuvuved 770 - 2025/Telematici Non controllati",
                          "Documentale/EDoc/Telematici/Ricevute", "ControlliTelematici", "ISA", "Porting"})
        EXPECT_TRUE(QFileInfo(app + QLatin1String(c)).isDir()) << c;
    EXPECT_FALSE(QFileInfo::exists(app + QStringLiteral("PdfManuali")));
    EXPECT_TRUE(ChiusuraInCorso);
}

TEST_F(AvvioTest, WrongSiglaLengthStopsStartUpWithItsMessage)
{
    Registratore r;
    // Four letters where three are required. The length is checked after MSG_INIT_APP and before
    // the next event, as the list at the end shows.
    r.sigla = QStringLiteral("QRTX");
    EXPECT_EQ(Esegui(r), 1);
    ASSERT_EQ(ui->count(QStringLiteral("message")), 1);
    EXPECT_TRUE(ui->last(QStringLiteral("message"))->text.contains(QLatin1String("Lunghezza sigla <> 3")));
    EXPECT_TRUE(ui->last(QStringLiteral("message"))->text.contains(QLatin1String("InitApplication")));
    EXPECT_EQ(r.eventi, (std::vector<unsigned>{MSG_INIT_APP, MSG_FREE_SQ_FORM, MSG_DONE_APP}));
}

TEST_F(AvvioTest, MissingSelectionSettingStopsTheRun)
{
    InstallaFinestra();
    Registratore r;
    // The recorder's handler is wrapped, not replaced, so its answers still count. It runs first
    // and the setting is cleared after it, so nothing it does at this event can fill the field
    // again.
    auto base = r.handler();
    THandleEventCallBack h = [&](unsigned m, int w, int l, THandleEventParams& p) {
        const int res = base(m, w, l, p);
        if (m == MSG_INIT_PRG_DATABASE)
            PrgConf.SelDich.View.NomeCampoIndice.clear();
        return res;
    };
    std::vector<QByteArray> byte{QByteArray("x")};
    char* argv[] = {byte[0].data(), nullptr};
    EXPECT_EQ(RunFramework(h, 1, argv), 1);
    ASSERT_EQ(ui->count(QStringLiteral("message")), 1);
    EXPECT_TRUE(ui->last(QStringLiteral("message"))->text.contains(
        QLatin1String("PrgConf.SelDich.View.NomeCampoIndice: non assegnato")));
}

TEST_F(AvvioTest, ProgramOutsideItsBaseFolderStops)
{
    SetNomeFileProgramma(dir.path() + QStringLiteral("/altrove/dazaderuvuved770"));
    Registratore r;
    EXPECT_EQ(Esegui(r), 1);
    ASSERT_EQ(ui->count(QStringLiteral("message")), 1);
    EXPECT_TRUE(ui->last(QStringLiteral("message"))->text.startsWith(QLatin1String("[RootBase] non valida: ")));
    EXPECT_EQ(ui->last(QStringLiteral("message"))->kind, MSG_KIND_ERRORE);
}

TEST_F(AvvioTest, SplashShowsTheStepsUnlessNoSplash)
{
    Registratore r;
    // Stopping at MSG_RUN_APP lets start-up finish with all its splash steps, yet ends the run
    // before the main window is needed; hence no InstallaFinestra.
    r.risposte[MSG_RUN_APP] = -1;
    Esegui(r);
    const QStringList& p = ui->progressEvents;
    ASSERT_FALSE(p.isEmpty());
    EXPECT_TRUE(p.front().startsWith(QStringLiteral("open splash")));
    EXPECT_TRUE(p.contains(QStringLiteral("line title  Dazaderuvuved 770 - 2025")));
    EXPECT_TRUE(p.contains(QStringLiteral("caption Check sistema operativo in corso...")));
    EXPECT_TRUE(p.contains(QStringLiteral("caption Lettura file inf: qrt-2025.INF")));
    EXPECT_TRUE(p.indexOf(QStringLiteral("caption Caricamento opzioni in corso..."))
                < p.indexOf(QStringLiteral("caption Creazione tabelle di sistema in corso...")));
    EXPECT_EQ(p.back(), QStringLiteral("close"));

    // A second run in the same test needs the fixture's starting state again, so the globals are
    // reset and SetUp is called by hand. The recorded steps are cleared as well, or those of the
    // first run would fail the last check.
    ResetFrameGlobals();
    SetUp();
    ui->progressEvents.clear();
    Registratore r2;
    r2.risposte[MSG_RUN_APP] = -1;
    // The switch is recognised in the middle of an argument and in lower case.
    Esegui(r2, {QStringLiteral("prima/nosplash")});
    EXPECT_TRUE(ui->progressEvents.isEmpty());
}

TEST_F(AvvioTest, CommandLineDeclarantIsOpenedBeforeTheLoop)
{
    InstallaFinestra();
    // The argument carries 19 characters after the equals sign; cut to 16 and put in capitals,
    // rssmra80a01h501uxyz becomes RSSMRA80A01H501U.
    maxLengthFinestra = 16;
    Registratore r;
    int selezioniAlCiclo = -1;
    QString dichiaranteAlCiclo;
    // The hook itself runs too early to see the selection. It queues a zero timer, which fires
    // once the loop runs, and reads the window then.
    FrameHooks().CheckAggiornamentoControlliTelematici = [&] {
        // Just before the declarant is opened and the loop starts.
        QTimer::singleShot(0, Finestra(), [&] {
            selezioniAlCiclo = Finestra()->selezioni;
            dichiaranteAlCiclo = Finestra()->dichiarante;
        });
    };
    EXPECT_EQ(Esegui(r, {QStringLiteral("/cf=rssmra80a01h501uxyz")}), 0);
    EXPECT_EQ(selezioniAlCiclo, 1);
    EXPECT_EQ(dichiaranteAlCiclo, QStringLiteral("RSSMRA80A01H501U"));
    EXPECT_TRUE(PrgConf.CommandLine.StartConBarraCF);
}

TEST_F(AvvioTest, MainWindowGetsTitleHandlerAndLastDeclarant)
{
    InstallaFinestra();
    FrameHooks().CaricaImpostazioni = [] {
        PrgConf.Impostazioni.ApplicazioneUtente.UltimoCF = QStringLiteral("BNCLRA70B41F205X");
        PrgConf.Impostazioni.ApplicazioneUtente.UltimoGruppo = QStringLiteral("G1");
        PrgConf.Impostazioni.Utente.PrintScreen = true;
        return true;
    };
    bool handlerDellaFinestra = false;
    Registratore r;
    auto base = r.handler();
    THandleEventCallBack h = [&](unsigned m, int w, int l, THandleEventParams& p) {
        // The window is gone by the time RunFramework returns, so whether it has a handler is read
        // here, while it is alive.
        if (m == MSG_RUN_PRG)
            handlerDellaFinestra = bool(Finestra()->handleEvent);
        return base(m, w, l, p);
    };
    QByteArray a0("x");
    char* argv[] = {a0.data(), nullptr};
    EXPECT_EQ(RunFramework(h, 1, argv), 0);
    EXPECT_TRUE(finestraLiberata.liberata);
    EXPECT_EQ(finestraLiberata.titolo, QStringLiteral("Dazaderuvuved 770 - 2025"));
    EXPECT_TRUE(finestraLiberata.mostrata);
    EXPECT_TRUE(finestraLiberata.printScreen);
    EXPECT_EQ(finestraLiberata.dichiarante, QStringLiteral("BNCLRA70B41F205X"));
    EXPECT_EQ(finestraLiberata.gruppo, QStringLiteral("G1"));
    EXPECT_EQ(finestraLiberata.selezioni, 0); // no "/CF=": the last declarant is not opened by itself
    EXPECT_TRUE(handlerDellaFinestra);
    // the desktop shows the program's own icon and pairs its windows with its entry
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("dazaderuvuved770"));
    EXPECT_FALSE(QApplication::windowIcon().pixmap(64, 64).isNull());
    EXPECT_TRUE(QApplication::windowIcon().availableSizes().contains(QSize(64, 64)));
}

// The answer a dialog gets a moment after it shows, once a window of progress has
// repainted before it: 0 when the dialog returned without waiting.
int RispostaDopoUnAvanzamento()
{
    // Lets pending events through first, as the repaint of a progress window would, so that a quit
    // left over from the loop gets its chance to act before the dialog opens.
    QCoreApplication::processEvents();
    QDialog d;
    // The timer can fire only inside exec, which then returns 7, a value that cannot be mistaken
    // for Accepted (1) or Rejected (0).
    QTimer::singleShot(0, &d, [&d] { d.done(7); });
    return d.exec();
}

// Closing the main window ends the loop, and Qt queues its own quit for the last window
// closed beside it: none of it may outlive the loop, or whatever shutdown and the process
// show next (a backup's progress, then its outcome) returns unseen.
TEST_F(AvvioTest, TheClosedMainWindowLeavesNoQuitBehind)
{
    InstallaFinestra();
    Registratore r;
    auto base = r.handler();
    int allaChiusura = -1;
    THandleEventCallBack h = [&](unsigned m, int w, int l, THandleEventParams& p) {
        const int esito = base(m, w, l, p);
        // MSG_DONE_PRG is the first event after the loop, so a leftover quit would hit a dialog
        // shown here. The second probe, after RunFramework has returned, covers what may still be
        // queued once shutdown is over.
        if (m == MSG_DONE_PRG)
            allaChiusura = RispostaDopoUnAvanzamento();
        return esito;
    };
    QByteArray a0("x");
    char* argv[] = {a0.data(), nullptr};
    EXPECT_EQ(RunFramework(h, 1, argv), 0);
    EXPECT_EQ(r.eventi, Concatena({AVVIO, RUN_INIZIO, {EVENTO_CICLO, MSG_DONE_PRG}, CHIUSURA}));
    EXPECT_EQ(allaChiusura, 7) << "shutdown's dialog";
    EXPECT_EQ(RispostaDopoUnAvanzamento(), 7) << "a dialog after the run";
}

TEST_F(AvvioTest, BatchExportShowsNoWindow)
{
    InstallaFinestra();
    int salvataggi = 0;
    FrameHooks().SalvaImpostazioni = [&salvataggi] {
        ++salvataggi;
        return true;
    };
    Registratore r;
    EXPECT_EQ(Esegui(r, {QStringLiteral("/EXPOZR=TRUE")}), 0);
    EXPECT_FALSE(finestraLiberata.mostrata);
    EXPECT_TRUE(finestraLiberata.dichiarante.isEmpty());
    EXPECT_TRUE(PrgConf.CommandLine.ExpoZR);
    EXPECT_EQ(salvataggi, 2); // at start-up and after the export, as after a loop
}

TEST_F(AvvioTest, StopAtBeforeRunPrgSavesNoSettings)
{
    InstallaFinestra();
    int salvataggi = 0;
    FrameHooks().SalvaImpostazioni = [&salvataggi] {
        ++salvataggi;
        return true;
    };
    Registratore r;
    // The main window is already shown when this event is sent, but the stop comes before the run
    // proper, so the save that follows a loop or an export is skipped.
    r.risposte[MSG_BEFORE_RUN_PRG] = -1;
    Esegui(r);
    EXPECT_EQ(salvataggi, 1); // only the one of start-up
    EXPECT_TRUE(finestraLiberata.mostrata);
}

TEST_F(AvvioTest, DisabledDeclarantListHidesItsButton)
{
    InstallaFinestra();
    Registratore r;
    auto base = r.handler();
    THandleEventCallBack h = [&](unsigned m, int w, int l, THandleEventParams& p) {
        // The flag is set during MSG_INIT_PRG, so the framework has to read it after that event
        // and not before.
        if (m == MSG_INIT_PRG)
            PrgConf.SelDich.DisabilitaListaCampi = true;
        return base(m, w, l, p);
    };
    QByteArray a0("x");
    char* argv[] = {a0.data(), nullptr};
    RunFramework(h, 1, argv);
    EXPECT_TRUE(finestraLiberata.pulsanteNascosto);
}

TEST_F(AvvioTest, LockListStartsOnceTheDatabaseIsConnected)
{
    InstallaFinestra();
    // Each hook notes its name and returns true so that the run goes on. Comparing the whole list
    // proves the order and also that each step ran exactly once.
    QStringList passi;
    FrameHooks().CreaDatabase = [&](const QString&) {
        passi << QStringLiteral("crea");
        return true;
    };
    FrameHooks().ConnettiDatabase = [&](const QString&) {
        passi << QStringLiteral("connetti");
        return true;
    };
    FrameHooks().InitLocks = [&](const QString&) {
        passi << QStringLiteral("locks");
        return true;
    };
    Registratore r;
    QByteArray a0("x");
    char* argv[] = {a0.data(), nullptr};
    EXPECT_EQ(RunFramework(r.handler(), 1, argv), 0);
    EXPECT_EQ(passi, (QStringList{QStringLiteral("crea"), QStringLiteral("connetti"), QStringLiteral("locks")}));
}

} // namespace avvio
