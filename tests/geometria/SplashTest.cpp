// The start-up splash on an office's screen: a real X server (Xvfb, 1280x720) with a
// window manager, started by tools/xvfb-esegui. The splash stays above every window;
// one that waits for the operator while it is up ("Selezione del server", shown when the
// configured server does not answer) must not lie under it, and the splash comes back
// once that window is closed.

#include "Attesa.h"
#include "database/windows/LibLoginSqlForm.h"
#include "frame/LibGlobals.h"
#include "frame/LibSplashForm.h"
#include "platform/UiQtWindows.h"
#include "platform/UiService.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using attesa::Atteso;
using attesa::EstensioniCornice;

QWidget* splashVisibile()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(UI_SPLASH_FORM) && w->isVisible())
            return w;
    return nullptr;
}

TEST(SplashXvfb, TheServerWindowIsNeverUnderTheSplash)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
        << "this test runs on a real X server: start it through tools/xvfb-esegui";
    std::unique_ptr<UiService> precedente = SetUiService(CreateQtUiService());
    PrgConf.AppInfo.Titolo = QStringLiteral("Dazaderuvuved 770 - 2025");
    CreateSplashForm();
    SetProgressSplashForm(QStringLiteral("Connessione al server 127.0.0.1:1 fallita"), 0, 0);
    QPointer<QWidget> splash = splashVisibile();
    ASSERT_NE(splash, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(splash, 10000));

    bool visto = false;
    QTimer attesa;
    attesa.setInterval(100);
    QObject::connect(&attesa, &QTimer::timeout, [&] {
        auto* finestra = qobject_cast<TLoginSQLForm*>(QApplication::activeModalWidget());
        if (!finestra || !QTest::qWaitForWindowExposed(finestra, 10000))
            return;
        attesa.stop();
        visto = true;
        // the splash steps aside once the window is up, the window manager's frame placed
        // (its extents as the manager set them: Qt's own frame geometry can miss them)
        QMargins cornice;
        const ::testing::AssertionResult libera = Atteso(
            [&] {
                QWidget* sopra = splashVisibile();
                return !(cornice = EstensioniCornice(*finestra)).isNull()
                       && (!sopra || !sopra->frameGeometry().intersects(finestra->geometry().marginsAdded(cornice)));
            },
            "the server window framed and no splash over it");
        QWidget* sopra = splashVisibile();
        EXPECT_TRUE(libera) << (sopra ? "the splash at " + std::to_string(sopra->frameGeometry().x()) + ","
                                            + std::to_string(sopra->frameGeometry().y())
                                      : std::string("no splash"))
                            << ", the server window at " << finestra->geometry().marginsAdded(cornice).x() << ","
                            << finestra->geometry().marginsAdded(cornice).y();
        // the operator can work in it: the server box takes what is typed
        finestra->activateWindow();
        EXPECT_TRUE(Atteso([finestra] { return finestra->isActiveWindow(); }, "the server window taking the keys"));
        EXPECT_TRUE(finestra->EditServer->isVisible());
        finestra->reject();
    });
    attesa.start();
    TDBParams parametri;
    parametri.Server = QStringLiteral("127.0.0.1:1");
    EXPECT_FALSE(LoginSQLServer(parametri));
    attesa.stop();
    EXPECT_TRUE(visto) << "the server window opened";
    EXPECT_NE(splashVisibile(), nullptr) << "the splash comes back once the window is closed";
    FreeSplashForm();
    SetUiService(std::move(precedente));
}

} // namespace
