// The program's own update: description, question, download, installer after exit.

#include "AvvioTest.h"
#include "TestHttpServer.h"
#include "frame/LibMessaggi.h"
#include "frame/LibUpgrade.h"
#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

namespace {

class Upgrade : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFrameGlobals();
        ResetFrameHooks();
        InterfacciaAttiva = true;
        ASSERT_TRUE(dir.isValid());
        PrgConf.Dirs.Aggiornamenti = dir.path() + QStringLiteral("/Aggiornamenti/");
        QDir().mkpath(PrgConf.Dirs.Aggiornamenti);
        PrgConf.UpgradeInfo.Build = QStringLiteral("2025.1.0.9");
        PrgConf.UpgradeInfo.UrlFileIni = server.url(QStringLiteral("/qrt.ini"));
        PrgConf.AppInfo.Titolo = QStringLiteral("Dazaderuvuved 770 - 2025");
        server.imposta("/setup.bin", {200, installatore, true});
    }
    void TearDown() override
    {
        FinestraPrincipale = nullptr;
        ResetFrameHooks();
        ResetFrameGlobals();
    }
    void offri(const QString& versione, const QString& url = QStringLiteral("/setup.bin"))
    {
        const QString ini = QStringLiteral("[Globale]\r\nVersione=%1\r\nMessaggio=Nuova versione del programma\r\n"
                                           "FileName=setup-770.bin\r\nUrl1=%2\r\n")
                                .arg(versione, server.url(url).mid(7)); // without "http://": it is put back
        server.imposta("/qrt.ini", {200, ini.toUtf8(), true});
    }
    QStringList messaggi()
    {
        QStringList r;
        for (const auto& s : ui->shown)
            if (s.what == QLatin1String("message"))
                r << s.text;
        return r;
    }
    QString destinazione() const { return PrgConf.Dirs.Aggiornamenti + QStringLiteral("setup-770.bin"); }
    // The download window lives by its events: run them until it has closed.
    void attendiChiusura()
    {
        const QDeadlineTimer limite(30000);
        while (AggiornFormAttivo() && !limite.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    const QByteArray installatore = QByteArray("#!/bin/sh\necho installa\n").repeated(2000);
    testsupport::ScriptedUi ui;
    TestHttpServer server;
    QTemporaryDir dir;
};

} // namespace

TEST(ConfrontoVersioni, PartsCompareAsNumbers)
{
    const struct {
        const char* a;
        const char* b;
        int atteso;
    } casi[] = {{"2025.1.0.10", "2025.1.0.9", 1}, {"2025.1.0.9", "2025.1.0.9", 0}, {"1.2", "1.2.0.0", 0},
                {"1.0.0.0", "2.0.0.0", -1},       {"x.1.0.0", "0.1.0.0", 0},       {" 3 .0.0.0", "3.0.0.0", 0}};
    for (const auto& c : casi)
        EXPECT_EQ(ConfrontaVersioneBuild(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.atteso) << c.a << " " << c.b;
}

TEST_F(Upgrade, TableVersionsCompareAsText)
{
    PrgConf.UpgradeInfo.UrlFileTab = QStringLiteral("http://127.0.0.1/tab.ini");
    QString installata;
    FrameHooks().VersioneFileTabella = [&](const QString&) { return installata; };
    const auto descrizione = [](const char* v) {
        return QStringLiteral("[Globale]\r\nVersione=%1\r\nFileNameCheckVersion=qrt-2025.INF\r\n").arg(QString::fromUtf8(v));
    };
    IniFile ini;
    installata = QStringLiteral("9");
    EXPECT_FALSE(CheckAggiornamentoTabelle(ini, descrizione("10")));
    installata = QStringLiteral("10");
    EXPECT_TRUE(CheckAggiornamentoTabelle(ini, descrizione("9")));
    installata.clear();
    EXPECT_TRUE(CheckAggiornamentoTabelle(ini, descrizione("1")));
    EXPECT_FALSE(CheckAggiornamentoTabelle(ini, QStringLiteral("[Globale]\r\nVersione=2\r\n")));
    PrgConf.UpgradeInfo.UrlFileTab.clear();
    EXPECT_FALSE(CheckAggiornamentoTabelle(ini, descrizione("2")));
}

TEST_F(Upgrade, NothingNewerIsSaidTwice)
{
    offri(QStringLiteral("2025.1.0.9"));
    CheckUpgrade();
    EXPECT_EQ(messaggi(), (QStringList{QStringLiteral("Nessun aggiornamento del programma disponibile"),
                                       QStringLiteral("In questo momento non sono disponibili aggiornamenti.")}));
    EXPECT_TRUE(PrgConf.LastCommandBeforeExit.isEmpty());
    EXPECT_FALSE(QFile::exists(destinazione()));

    // A description removed from the server: one line in the log, no window.
    PrgConf.UpgradeInfo.UrlFileIni = server.url(QStringLiteral("/manca.ini"));
    ui->shown.clear();
    CheckUpgrade();
    EXPECT_TRUE(ui->shown.empty());
    ASSERT_EQ(ui->logLines.size(), 1);
    EXPECT_TRUE(ui->logLines[0].startsWith(QStringLiteral("Impossibile raggiungere il sito per effettuare l'aggiornamento.")));
}

TEST_F(Upgrade, DuringStartUpTheInstallerIsDownloadedThroughTheSplash)
{
    offri(QStringLiteral("2025.1.0.10"));
    ui->questionAnswers.push_back(MR_NO);
    CheckUpgrade();
    EXPECT_FALSE(QFile::exists(destinazione()));

    CheckUpgrade(); // "Si" is the default answer
    QFile f(destinazione());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << messaggi().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(f.readAll(), installatore);
    EXPECT_TRUE(f.permissions() & QFileDevice::ExeOwner);
    EXPECT_EQ(PrgConf.LastCommandBeforeExit, destinazione());
    const auto* domanda = ui->last(QStringLiteral("question"));
    ASSERT_NE(domanda, nullptr);
    EXPECT_TRUE(domanda->text.contains(QStringLiteral("Versione: 2025.1.0.10")));
    EXPECT_TRUE(messaggi().last().contains(QStringLiteral("Download del file: setup-770.bin completato.")));
}

TEST_F(Upgrade, DownloadWindowLeavesTheInstallerOrNothing)
{
    avvio::FinestraProva principale;
    FinestraPrincipale = &principale;

    offri(QStringLiteral("2025.2.0.0"));
    CheckUpgrade();
    ASSERT_NE(AggiornFormAttivo(), nullptr);
    attendiChiusura();
    ASSERT_EQ(AggiornFormAttivo(), nullptr);
    QFile f(destinazione());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), installatore);
    EXPECT_EQ(PrgConf.LastCommandBeforeExit, destinazione());
    EXPECT_TRUE(messaggi().last().contains(QStringLiteral("Download del file terminato.")));
    f.close();

    // A missing installer: the message, no partial file, nothing to run after exit.
    PrgConf.LastCommandBeforeExit.clear();
    QFile::remove(destinazione());
    offri(QStringLiteral("2025.2.0.0"), QStringLiteral("/manca.bin"));
    CheckUpgrade();
    attendiChiusura();
    EXPECT_EQ(messaggi().last(), QStringLiteral("Impossibile trovare al sito."));
    EXPECT_FALSE(QFile::exists(destinazione()));
    EXPECT_TRUE(PrgConf.LastCommandBeforeExit.isEmpty());
}
