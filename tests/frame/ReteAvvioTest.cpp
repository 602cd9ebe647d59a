// What the program asks of the network by itself: nothing without a configured update
// server; with one, the video list without holding up the start, and a failure that
// is one line in the log, never a window.

#include "TestHttpServer.h"
#include "frame/LibComandiFrame.h"
#include "frame/LibConfig.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibUpgrade.h"
#include "platform/Rete.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

class ReteAvvio : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFrameGlobals();
        ResetFrameHooks();
        ResetComandiFrame();
        InterfacciaAttiva = true;
        PrgConf.AppInfo.Sigla = QStringLiteral("QRT");
        PrgConf.UpgradeInfo.Build = QStringLiteral("2025.1.0.9");
        FrameHooks().AggiungiSchedaRibbon = [this](const TSchedaRibbon& s) { schede.push_back(s); };
        // Every address asked for is seen here; only loopback goes through.
        precedente = SetControlloIndirizzo([this](const QUrl& url) {
            chiesti << url.toString();
            return IndirizzoLoopback(url);
        });
    }
    void TearDown() override
    {
        SetControlloIndirizzo(precedente);
        ResetComandiFrame();
        ResetFrameHooks();
        ResetFrameGlobals();
    }
    // Lets the replies arrive until the condition holds or a few seconds pass.
    template <typename F>
    static void attendi(F fatto, int ms = 10000)
    {
        const QDeadlineTimer limite(ms);
        while (!fatto() && !limite.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    static QString portaChiusa()
    {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost);
        return QStringLiteral("http://127.0.0.1:%1").arg(s.serverPort());
    }

    testsupport::ScriptedUi ui;
    TestHttpServer server;
    TControlloIndirizzo precedente;
    QStringList chiesti;
    std::vector<TSchedaRibbon> schede;
};

TEST_F(ReteAvvio, WithoutAConfiguredServerNothingIsAsked)
{
    ImpostaIndirizziPredefiniti();
    EXPECT_TRUE(PrgConf.UpgradeInfo.UrlFileIni.isEmpty());
    EXPECT_TRUE(PrgConf.UpgradeInfo.UrlFileTab.isEmpty());
    EXPECT_TRUE(PrgConf.Web.UrlNews.isEmpty());
    EXPECT_TRUE(PrgConf.Support.URLTicket.isEmpty());
    EXPECT_TRUE(UrlListaVideo().isEmpty());
    AddMenuVideo();
    CheckUpgrade();
    attendi([] { return false; }, 300);
    EXPECT_TRUE(chiesti.isEmpty()) << chiesti.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(ui->shown.empty());
    EXPECT_TRUE(schede.empty());
}

TEST_F(ReteAvvio, TheVideoListArrivesAfterTheStartHasGoneOn)
{
    server.imposta("/dwl/video/QRT_video_2025.txt",
                   {200, "[v0]\r\ncaption=Primo\r\ndescrizione=Come fare\r\nlink=https://video/0\r\n", true});
    PrgConf.UpgradeInfo.UrlFileIni = server.url(QStringLiteral("/uptxt/set-qrt-2025.txt"));
    EXPECT_EQ(UrlListaVideo(), server.url(QStringLiteral("/dwl/video/QRT_video_2025.txt")));

    AddMenuVideo();
    EXPECT_TRUE(schede.empty()); // the call did not wait for the answer
    attendi([this] { return !schede.empty(); });
    ASSERT_EQ(schede.size(), 1u);
    EXPECT_EQ(LinkVideo().value(50401), QStringLiteral("https://video/0"));
    EXPECT_EQ(chiesti, QStringList{server.url(QStringLiteral("/dwl/video/QRT_video_2025.txt"))});
    EXPECT_TRUE(ui->shown.empty());
}

TEST_F(ReteAvvio, AServerThatDoesNotAnswerIsOneQuietLineEach)
{
    PrgConf.UpgradeInfo.UrlFileIni = portaChiusa() + QStringLiteral("/uptxt/set-qrt-2025.txt");
    AddMenuVideo();
    attendi([this] { return !ui->logLines.isEmpty(); });
    ASSERT_EQ(ui->logLines.size(), 1);
    EXPECT_TRUE(ui->logLines[0].startsWith(QStringLiteral("Elenco dei video non disponibile"))) << ui->logLines[0].toStdString();

    // "Ricerca" against the same server: no window, one line.
    CheckUpgrade();
    ASSERT_EQ(ui->logLines.size(), 2);
    EXPECT_TRUE(ui->logLines[1].startsWith(QStringLiteral("Impossibile raggiungere il sito per effettuare l'aggiornamento.")))
        << ui->logLines[1].toStdString();
    EXPECT_TRUE(ui->shown.empty());
    EXPECT_TRUE(schede.empty());
}

} // namespace
