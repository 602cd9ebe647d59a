// Start-up's server check with the database layer's own hooks: a configured server
// that does not answer opens the server selection window, and the server chosen
// there (or the embedded database) carries start-up on, on both engines.

#include "database/DbFixture.h"
#include "database/engine/LibDbAvvio.h"
#include "database/windows/LibLoginSqlForm.h"
#include "frame/LibApplication.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibImpostazioni.h"
#include "frame/LibMessaggi.h"
#include "platform/IniFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>

namespace {

class AvvioServer : public DbTest {
protected:
    void SetUp() override
    {
        ResetFrameGlobals();
        ResetFrameHooks();
        DbTest::SetUp();
        if (HasFatalFailure())
            return;
        InterfacciaAttiva = true;
        SetPasswordPredefinitaDB(QString());
        app = cartella.path() + QStringLiteral("/app/");
        ASSERT_TRUE(QDir().mkpath(app));
        PrgConf.Dirs.App = app;
        PrgConf.Impostazioni.NomeFileSuDisco = app + QStringLiteral("Impostazioni_2025.txt");
        PrgConf.FileSemaforo.NomeFile = app + QStringLiteral("semaforo.txt");
        InstallaConnessioneDatabase();
        InstallaLoginSQLServer();

        // A loopback port nobody listens on.
        QTcpServer libera;
        ASSERT_TRUE(libera.listen(QHostAddress::LocalHost));
        spento = QStringLiteral("127.0.0.1:%1").arg(libera.serverPort());
        libera.close();
        PrgConf.DBParams.Server = spento;
        PrgConf.DBParams.Database = nomeDb;
    }
    void TearDown() override
    {
        if (UniDB)
            ChiudiConnessioneSQLServer(UniDB);
        ResetFrameHooks();
        ResetFrameGlobals();
        DbTest::TearDown();
    }
    QString serverSalvato() const
    {
        return IniFile(PrgConf.Impostazioni.NomeFileSuDisco).readString(QStringLiteral("Database"), QStringLiteral("Server"));
    }

    QString app;
    QString spento;
};

TEST_P(AvvioServer, AnUnreachableServerOffersTheSelectionWindowAndTheChoiceCarriesOn)
{
    // PostgreSQL: the working test server; SQLite: the embedded database (no name).
    const QString scelto = postgres() ? server() : QString();
    ui->questionAnswers.push_back(MR_YES); // the chosen server may already hold the database
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto* f = dynamic_cast<TLoginSQLForm*>(&d);
        if (!f)
            return 0;
        f->show();
        EXPECT_EQ(f->EditServer->currentText(), spento);
        f->EditServer->setEditText(scelto);
        if (postgres()) {
            f->CheckBoxModificaLogin->setChecked(true);
            f->EditAutent->setCurrentIndex(1);
            f->EditUsername->setText(utente());
            f->EditPassword->setText(QStringLiteral("qualsiasi"));
        }
        f->ButtonConnetti->click();
        return f->result();
    });

    ASSERT_TRUE(CheckConnessioneAlServer());
    ASSERT_EQ(ui->count(QStringLiteral("dialog")), 1);
    EXPECT_EQ(ui->last(QStringLiteral("dialog"))->title, QStringLiteral("Selezione del server"));
    EXPECT_EQ(PrgConf.DBParams.Server, scelto);
    EXPECT_EQ(serverSalvato(), scelto); // the next start goes straight there

    // Start-up's next steps work on the chosen server.
    TFrameHooks& h = FrameHooks();
    ASSERT_TRUE(h.CreaConnessioneSQLServer());
    ASSERT_NE(UniDB, nullptr);
    EXPECT_EQ(UniDB->Motore(), GetParam());
    ASSERT_TRUE(h.CreaDatabase(nomeDb));
    EXPECT_TRUE(h.ConnettiDatabase(nomeDb));
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST_P(AvvioServer, ClosingTheWindowStopsStartUpAndKeepsTheSettings)
{
    ASSERT_TRUE(SalvaParametriDatabase(PrgConf.DBParams));
    EXPECT_FALSE(CheckConnessioneAlServer()); // no script: the window is closed
    EXPECT_EQ(ui->count(QStringLiteral("dialog")), 1);
    EXPECT_EQ(PrgConf.DBParams.Server, spento);
    EXPECT_EQ(serverSalvato(), spento);
}

TEST_P(AvvioServer, AWorkingServerOpensNoWindow)
{
    PrgConf.DBParams.Server = postgres() ? server() : QString();
    if (postgres()) {
        PrgConf.DBParams.LoginModificato = true;
        PrgConf.DBParams.Authentication = auServer;
        PrgConf.DBParams.Username = utente();
    }
    EXPECT_TRUE(CheckConnessioneAlServer());
    EXPECT_EQ(ui->count(QStringLiteral("dialog")), 0);
    EXPECT_FALSE(QFileInfo::exists(PrgConf.Impostazioni.NomeFileSuDisco)); // nothing to store
}

} // namespace

DZ_DB_TEST_SUITE(AvvioServer);
