// A program of the suite started by another one gets the caller's window with
// "/RUNHANDLE=" and, once its own window shows, has that window iconified: on a real X
// server with a window manager (tools/xvfb-esegui), where the window manager answers
// for the window's state (WM_STATE). A window that is gone is only noted in the log.

#include "frame/FrameTestSupport.h"
#include "frame/LibConfig.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"
#include "mainwindow/LibMainForm.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// ICCCM WM_STATE values.
constexpr quint32 kNormalState = 1;
constexpr quint32 kIconicState = 3;

xcb_connection_t* connessione()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atomoWmState()
{
    static const char nome[] = "WM_STATE";
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(connessione(), xcb_intern_atom(connessione(), 0, std::strlen(nome), nome), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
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
    // Returns once the window manager has put the window in that state.
    void Attendi(quint32 atteso)
    {
        while (statoWm(m_finestra, m_wmState) != atteso)
            m_ciclo.exec();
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
    attesa.Attendi(kNormalState);

    avvia(id);
    attesa.Attendi(kIconicState);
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

} // namespace
