// A program of the suite started by another one gets the caller's window with
// "/RUNHANDLE=" and, once its own window shows, has that window iconified: on a real X
// server with a window manager (tools/xvfb-esegui), where the window manager answers
// for the window's state (WM_STATE). A window that is gone is only noted in the log.
// An installed program that runs already has its window brought back to the front.

#include "Attesa.h"
#include "frame/FrameTestSupport.h"
#include "frame/LibConfig.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"
#include "frame/LibRibbon.h"
#include "mainwindow/LibMainForm.h"
#include "platform/FinestraEsterna.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using attesa::Atteso;

// ICCCM WM_STATE values.
constexpr quint32 kNormalState = 1;
constexpr quint32 kIconicState = 3;

xcb_connection_t* connessione()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atomo(const char* nome)
{
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        connessione(), xcb_intern_atom(connessione(), 0, uint16_t(std::strlen(nome)), nome), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

xcb_atom_t atomoWmState()
{
    return atomo("WM_STATE");
}

// The window the window manager made active (_NET_ACTIVE_WINDOW of the first screen's root).
xcb_window_t finestraAttiva()
{
    const xcb_window_t radice = xcb_setup_roots_iterator(xcb_get_setup(connessione())).data->root;
    const xcb_atom_t attiva = atomo("_NET_ACTIVE_WINDOW");
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        connessione(), xcb_get_property(connessione(), 0, radice, attiva, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t f = XCB_WINDOW_NONE;
    if (r && xcb_get_property_value_length(r) >= 4)
        std::memcpy(&f, xcb_get_property_value(r), 4);
    std::free(r);
    return f;
}

const char* nomeStato(quint32 stato)
{
    return stato == kNormalState ? "Normal" : stato == kIconicState ? "Iconic" : "Withdrawn";
}

// The window's WM_STATE as the window manager set it; 0 (withdrawn) when it set none.
quint32 statoWm(xcb_window_t finestra, xcb_atom_t wmState)
{
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        connessione(), xcb_get_property(connessione(), 0, finestra, wmState, wmState, 0, 2), nullptr);
    quint32 stato = 0;
    if (r && xcb_get_property_value_length(r) >= 4)
        std::memcpy(&stato, xcb_get_property_value(r), 4);
    std::free(r);
    return stato;
}

// Wakes a loop at every change of one window's WM_STATE (Qt's windows listen to their
// property changes).
class TAttesaWmState : public QAbstractNativeEventFilter {
public:
    TAttesaWmState(xcb_window_t finestra, xcb_atom_t wmState) : m_finestra(finestra), m_wmState(wmState)
    {
        qApp->installNativeEventFilter(this);
    }
    ~TAttesaWmState() override { qApp->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray& tipo, void* messaggio, qintptr*) override
    {
        if (tipo != "xcb_generic_event_t")
            return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(messaggio);
        if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
            if (p->window == m_finestra && p->atom == m_wmState)
                m_ciclo.quit();
        }
        return false;
    }
    // Once the window manager has put the window in that state; a failure naming the state
    // awaited and the one found when the deadline passes first.
    ::testing::AssertionResult Attendi(quint32 atteso)
    {
        const QDeadlineTimer scadenza(attesa::kScadenzaMs);
        QTimer sveglia;
        sveglia.setSingleShot(true);
        QObject::connect(&sveglia, &QTimer::timeout, &m_ciclo, &QEventLoop::quit);
        quint32 stato = 0;
        while ((stato = statoWm(m_finestra, m_wmState)) != atteso) {
            if (scadenza.hasExpired())
                return ::testing::AssertionFailure()
                       << "awaited for " << attesa::kScadenzaMs / 1000 << " s, never came: the window manager putting "
                       << "window 0x" << std::hex << m_finestra << std::dec << " in WM_STATE " << nomeStato(atteso)
                       << " (it is " << nomeStato(stato) << ")";
            sveglia.start(int(qMax<qint64>(1, scadenza.remainingTime())));
            m_ciclo.exec();
        }
        return ::testing::AssertionSuccess();
    }

private:
    xcb_window_t m_finestra;
    xcb_atom_t m_wmState;
    QEventLoop m_ciclo;
};

class RunHandleXvfb : public FrameTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "this test runs on a real X server: start it through tools/xvfb-esegui";
        FrameTest::SetUp();
        ResetFrameHooks();
        InterfacciaAttiva = true;
    }
    void TearDown() override
    {
        FreeMainForm();
        ResetFrameHooks();
        FrameTest::TearDown();
    }

    // The program started with the caller's window on its command line, up to its window's
    // deferred start.
    void avvia(quint64 chiamante)
    {
        SetParametriCommandLine({QStringLiteral("/RUNHANDLE=") + QString::number(chiamante)});
        LeggiCommandLine();
        ASSERT_EQ(PrgConf.CommandLine.RunHandle, chiamante);
        CreateMainForm();
        MainForm->HandleEvent = [](unsigned, int, int, THandleEventParams&) { return 0; };
        MainForm->show();
        QCoreApplication::sendPostedEvents(MainForm, TEventoFinestra::Tipo());
    }

    // the log is cp1252, Latin-1 for these lines
    static QString log() { return QString::fromLatin1(leggi(GetNomeFileLog())); }

    // The suite's menu file, its programs all the helper's executable, and the main window
    // shown and active with the gallery filled from it.
    void mostraConMenu(const QByteArray& sezioni)
    {
        const QFileInfo exe(QStringLiteral(DZ_FINESTRA_HELPER));
        PrgConf.Dirs.App = exe.absolutePath();
        PrgConf.FileSemaforo.NomeFile = path(QStringLiteral("semaforo"));
        PrgConf.Apps.FileNameMenu = path(QStringLiteral("menu.ini"));
        QFile menu(PrgConf.Apps.FileNameMenu);
        ASSERT_TRUE(menu.open(QIODevice::WriteOnly));
        // the suite's menu file is cp1252, as the suite writes it
        menu.write(QByteArray(sezioni).replace("<exe>", exe.fileName().toUtf8()));
        menu.close();

        CreateMainForm();
        MainForm->HandleEvent = [](unsigned, int, int, THandleEventParams&) { return 0; };
        MainForm->show();
        const auto idPrincipale = xcb_window_t(MainForm->winId());
        ASSERT_TRUE(Atteso([&] { return finestraAttiva() == idPrincipale; }, "the main window active"));
        MainForm->AggiornaProceduteInstallate();
    }

    static TBarItem* voce(const QString& codice)
    {
        for (const TBarItemLink* l : MainForm->GalleryProgrammiInstallati->links())
            if (l->item() && l->item()->property("Codice").toString() == codice)
                return l->item();
        return nullptr;
    }
};

TEST_F(RunHandleXvfb, TheCallersWindowEndsIconified)
{
    QWidget chiamante;
    chiamante.setWindowTitle(QStringLiteral("Programma chiamante"));
    chiamante.resize(320, 200);
    const xcb_atom_t wmState = atomoWmState();
    ASSERT_NE(wmState, xcb_atom_t(XCB_ATOM_NONE));
    const auto id = xcb_window_t(chiamante.winId());
    TAttesaWmState attesa(id, wmState);
    chiamante.show();
    ASSERT_TRUE(attesa.Attendi(kNormalState));

    avvia(id);
    ASSERT_TRUE(attesa.Attendi(kIconicState));
    EXPECT_EQ(statoWm(id, wmState), kIconicState);
    EXPECT_EQ(statoWm(xcb_window_t(MainForm->winId()), wmState), kNormalState) << "this program's own stays up";
    EXPECT_TRUE(ui->shown.empty()) << "the operator is asked nothing";
    EXPECT_FALSE(log().contains(QStringLiteral("/RUNHANDLE="))) << log().toStdString();
}

TEST_F(RunHandleXvfb, AWindowThatIsGoneIsOnlyNotedInTheLog)
{
    quint64 id = 0;
    {
        QWidget andato;
        andato.show();
        id = andato.winId();
    }
    avvia(id);
    EXPECT_TRUE(ui->shown.empty());
    EXPECT_TRUE(MainForm->isVisible());
    const QString righe = log();
    EXPECT_TRUE(righe.contains(QStringLiteral("/RUNHANDLE=") + QString::number(id)
                               + QStringLiteral(": la finestra del programma chiamante non è stata ridotta a icona")))
        << righe.toStdString();
    EXPECT_TRUE(righe.contains(QStringLiteral("Nessuna finestra con id 0x") + QString::number(id, 16)))
        << righe.toStdString();
}

// Another program of the suite already running, with its window (dz_finestra_helper): its
// window id as it printed it, or 0.
class TAltroProgramma {
public:
    explicit TAltroProgramma(const QString& titolo)
    {
        m_processo.start(QStringLiteral(DZ_FINESTRA_HELPER), {titolo});
    }
    ~TAltroProgramma() { Chiudi(); }
    // its input closed, it ends by itself
    void Chiudi()
    {
        if (m_processo.state() == QProcess::NotRunning)
            return;
        m_processo.closeWriteChannel();
        if (!m_processo.waitForFinished(attesa::kScadenzaMs)) {
            m_processo.kill();
            m_processo.waitForFinished();
        }
    }
    ::testing::AssertionResult Finestra(xcb_window_t& id)
    {
        ::testing::AssertionResult r =
            Atteso([this] { return m_processo.canReadLine(); }, "the other program printing its window id");
        if (!r)
            return r << " (" << m_processo.readAllStandardError().toStdString() << ")";
        id = xcb_window_t(m_processo.readLine().trimmed().toULongLong());
        return id != 0 ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "no window id printed";
    }

private:
    QProcess m_processo;
};

// "Programmi installati": a program that runs already is not started again; its window,
// titled with the item's description, comes back from its icon to the front.
TEST_F(RunHandleXvfb, AnInstalledProgramThatRunsHasItsWindowBroughtToTheFront)
{
    const QString descrizione = QStringLiteral("Paghe e stipendi");
    TAltroProgramma altro(descrizione + QStringLiteral(" - 2025 - Studio Bianchi"));
    xcb_window_t id = 0;
    ASSERT_TRUE(altro.Finestra(id));
    const xcb_atom_t wmState = atomoWmState();
    ASSERT_TRUE(Atteso([&] { return statoWm(id, wmState) == kNormalState; }, "the other program's window shown (Normal)"));
    QString motivo;
    ASSERT_TRUE(MinimizzaFinestraEsterna(id, &motivo)) << motivo.toStdString();
    ASSERT_TRUE(Atteso([&] { return statoWm(id, wmState) == kIconicState; }, "the other program's window iconified"));

    // the suite's menu: that program, and one of the same file whose window no title names
    ASSERT_NO_FATAL_FAILURE(mostraConMenu("[1*Programmi]\n1=QRT\n2=PGH\n3=CNT\n[QRT]\nDescr=Modello 770\n"
                                          "ExeName=dazaderuvuved770\n[PGH]\nDescr="
                                          + descrizione.toUtf8()
                                          + "\nExeName=<exe>\n[CNT]\nDescr=Contabilit\xe0 ordinaria\nExeName=<exe>\n"));
    TBarItem* paghe = voce(QStringLiteral("PGH"));
    ASSERT_NE(paghe, nullptr);
    ASSERT_TRUE(paghe->isEnabled());

    paghe->trigger();
    EXPECT_TRUE(Atteso([&] { return statoWm(id, wmState) == kNormalState; }, "the other program's window back (Normal)"));
    EXPECT_TRUE(Atteso([&] { return finestraAttiva() == id; }, "the other program's window active"));
    EXPECT_TRUE(ui->shown.empty()) << ui->shown.front().text.toStdString();
    EXPECT_FALSE(log().contains(QStringLiteral("RunProceduraInstallata"))) << log().toStdString();

    // no window holds the description: the operator is told, the log says why
    TBarItem* contabilita = voce(QStringLiteral("CNT"));
    ASSERT_NE(contabilita, nullptr);
    contabilita->trigger();
    ASSERT_EQ(ui->shown.size(), 1u);
    EXPECT_EQ(ui->shown[0].text, QStringLiteral("Il programma \"Contabilità ordinaria\" è già in esecuzione, ma non è "
                                                 "stato possibile portarne la finestra in primo piano."));
    const QString righe = log();
    EXPECT_TRUE(righe.contains(QStringLiteral("RunProceduraInstallata: la finestra di \"Contabilità ordinaria\"")))
        << righe.toStdString();
    EXPECT_TRUE(righe.contains(QStringLiteral("Nessuna finestra intitolata \"Contabilità ordinaria\"")))
        << righe.toStdString();
    EXPECT_EQ(finestraAttiva(), id) << "nothing else was brought forward";
    EXPECT_EQ(statoWm(id, wmState), kNormalState);
}

// The suite's descriptions hold one another ("Dazaderuvuved RED" in "Dazaderuvuved
// Redditi PF"): each item brings its own program's window forward, not the first listed
// whose title holds its description; a title in another case gives way to one in the same.
TEST_F(RunHandleXvfb, AmongTitlesThatHoldOneAnotherEachItemBringsItsOwnWindow)
{
    const xcb_atom_t wmState = atomoWmState();
    // listed by the window manager in the order they appear: the longer title first
    const auto mostrata = [&](TAltroProgramma& p, xcb_window_t& id) -> ::testing::AssertionResult {
        ::testing::AssertionResult r = p.Finestra(id);
        if (!r)
            return r;
        return Atteso([&] { return statoWm(id, wmState) == kNormalState; }, "the other program's window shown (Normal)");
    };
    TAltroProgramma redditi(QStringLiteral("Dazaderuvuved Redditi PF - 2025"));
    xcb_window_t idRedditi = 0;
    ASSERT_TRUE(mostrata(redditi, idRedditi));
    TAltroProgramma minuscolo(QStringLiteral("dazaderuvuved red"));
    xcb_window_t idMinuscolo = 0;
    ASSERT_TRUE(mostrata(minuscolo, idMinuscolo));
    TAltroProgramma red(QStringLiteral("Dazaderuvuved RED - 2025 [ Database selezionato: studio ]"));
    xcb_window_t idRed = 0;
    ASSERT_TRUE(mostrata(red, idRed));

    ASSERT_NO_FATAL_FAILURE(mostraConMenu("[1*Dichiarativi]\n1=RPF\n2=RED\n3=CU\n"
                                          "[RPF]\nDescr=Dazaderuvuved Redditi PF\nExeName=<exe>\n"
                                          "[RED]\nDescr=Dazaderuvuved RED\nExeName=<exe>\n"
                                          "[CU]\nDescr=Dazaderuvuved CU\nExeName=<exe>\n"));
    TBarItem* voceRed = voce(QStringLiteral("RED"));
    TBarItem* voceRedditi = voce(QStringLiteral("RPF"));
    TBarItem* voceCu = voce(QStringLiteral("CU"));
    ASSERT_TRUE(voceRed && voceRedditi && voceCu);

    voceRed->trigger();
    EXPECT_TRUE(Atteso([&] { return finestraAttiva() == idRed; }, "the RED window active"))
        << "active: 0x" << std::hex << finestraAttiva() << ", RED 0x" << idRed << ", Redditi PF 0x" << idRedditi
        << ", lower-case 0x" << idMinuscolo;
    voceRedditi->trigger();
    EXPECT_TRUE(Atteso([&] { return finestraAttiva() == idRedditi; }, "the Redditi PF window active"));
    EXPECT_TRUE(ui->shown.empty()) << ui->shown.front().text.toStdString();

    // the lower-case title is the description's whole: it comes when no other names it better
    red.Chiudi();
    ASSERT_TRUE(Atteso([&] { return statoWm(idRed, wmState) == 0; }, "the RED window gone"));
    voceRed->trigger();
    EXPECT_TRUE(Atteso([&] { return finestraAttiva() == idMinuscolo; }, "the lower-case RED window active"));

    // no title names "Dazaderuvuved CU": the existing message, nothing else brought forward
    voceCu->trigger();
    ASSERT_EQ(ui->shown.size(), 1u);
    EXPECT_EQ(ui->shown[0].text, QStringLiteral("Il programma \"Dazaderuvuved CU\" è già in esecuzione, ma non è "
                                                 "stato possibile portarne la finestra in primo piano."));
    EXPECT_EQ(finestraAttiva(), idMinuscolo);
}

} // namespace
