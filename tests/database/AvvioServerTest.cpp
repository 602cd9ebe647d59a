// Start-up's server check with the database layer's own hooks: a configured server
// that does not answer opens the server selection window, and the server chosen
// there (or the embedded database) carries start-up on, on both engines.

#include "database/DbFixture.h"
#include "database/engine/LibDbAvvio.h"
#include "database/engine/UniConnection.h"
#include "database/locks/LibLockUtils.h"
#include "database/windows/LibConfigForm.h"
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
#include <QTabWidget>
#include <QTcpServer>

#include <algorithm>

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


// "Strumenti > Impostazioni > Connessione database": what "Connetti" tried is what the
// settings file keeps and what the next start connects with. Ticking "Modifica
// parametri di accesso" keeps the login shown, switching the kind of login keeps what
// was typed, and the system's login tries the system's account, not the user typed.
TEST_P(AvvioServer, WhatConnettiTriedIsWhatTheNextStartUses)
{
    const QByteArray utenteSistema = qgetenv("USER");
    struct RipristinaUtente {
        QByteArray valore;
        ~RipristinaUtente() { qputenv("USER", valore); }
    } ripristina{utenteSistema};
    PrgConf.DBParams = TDBParams();
    PrgConf.DBParams.Database = nomeDb;
    ASSERT_TRUE(SalvaParametriDatabase(PrgConf.DBParams));
    const auto caricati = [] {
        TDBParams p;
        EXPECT_TRUE(CaricaParametriDatabase(p));
        p.Database = PrgConf.DBParams.Database;
        return p;
    };
    const auto impostazioni = [] { return IniFile(PrgConf.Impostazioni.NomeFileSuDisco); };
    // the settings window's button, and the server window it opens
    const auto connessione = [&](const std::function<void(TLoginSQLForm&)>& script) {
        ui->dialogScripts.push_back([script](QDialog& d) {
            auto* f = dynamic_cast<TLoginSQLForm*>(&d);
            EXPECT_NE(f, nullptr) << d.windowTitle().toStdString();
            if (!f)
                return int(QDialog::Rejected);
            f->show();
            script(*f);
            if (f->isVisible())
                f->ButtonAnnulla->click();
            return f->result();
        });
        TConfigForm impostazioniForm;
        impostazioniForm.PageControlImpostazioni->setCurrentWidget(impostazioniForm.TabSheetConnDatabase);
        impostazioniForm.ButtonLoginSQL->click();
        EXPECT_TRUE(ui->dialogScripts.empty()) << "the server window opened";
    };

    if (!postgres()) {
        // the embedded database: no login to keep
        PrgConf.DBParams.Server = spento;
        connessione([](TLoginSQLForm& f) {
            f.EditServer->setEditText(QString());
            f.ButtonConnetti->click();
        });
        EXPECT_TRUE(impostazioni().readString(QStringLiteral("Database"), QStringLiteral("Server")).isEmpty());
        PrgConf.DBParams = caricati();
        EXPECT_TRUE(CheckConnessioneAlServer());
        EXPECT_EQ(ui->count(QStringLiteral("dialog")), 1) << "the next start opens no window";
        return;
    }

    // the server's own login: the box ticked keeps "postgres", the password typed
    // survives a switch of the kind of login and back
    ui->questionAnswers = {MR_YES, MR_YES}; // the server holds the database already
    connessione([&](TLoginSQLForm& f) {
        f.EditServer->setEditText(server());
        f.CheckBoxModificaLogin->click();
        EXPECT_EQ(f.EditAutent->currentIndex(), 1) << "the login shown stays";
        EXPECT_EQ(f.EditUsername->text(), QStringLiteral("postgres"));
        EXPECT_TRUE(f.EditUsername->isEnabled());
        EXPECT_FALSE(f.CheckBoxSavePassword->isChecked()) << "the operator's own to tick";
        f.EditUsername->setText(utente());
        f.EditPassword->setText(QStringLiteral("segreto"));
        f.CheckBoxSavePassword->click();
        f.EditAutent->setCurrentIndex(0);
        EXPECT_FALSE(f.EditUsername->isEnabled()) << "the system's login takes no user";
        EXPECT_FALSE(f.EditPassword->isEnabled());
        f.EditAutent->setCurrentIndex(1);
        EXPECT_EQ(f.EditUsername->text(), utente()) << "switching back keeps what was typed";
        EXPECT_EQ(f.EditPassword->text(), QStringLiteral("segreto"));
        f.ButtonConnetti->click();
        EXPECT_FALSE(f.isVisible()) << "connected";
    });
    IniFile ini = impostazioni();
    EXPECT_EQ(ini.readString(QStringLiteral("Database"), QStringLiteral("Server")), server());
    EXPECT_EQ(ini.readString(QStringLiteral("Database"), QStringLiteral("Authentication")), QStringLiteral("auServer"));
    EXPECT_EQ(ini.readString(QStringLiteral("Database"), QStringLiteral("Username")), utente());
    TDBParams p = caricati();
    EXPECT_EQ(p.Authentication, int(auServer));
    EXPECT_EQ(p.Username, utente());
    EXPECT_EQ(p.Password, QStringLiteral("segreto"));
    PrgConf.DBParams = p;
    ui->shown.clear();
    EXPECT_TRUE(CheckConnessioneAlServer());
    EXPECT_EQ(ui->count(QStringLiteral("dialog")), 0) << "the next start connects as tried";

    // the system's login of an account the server does not know: refused at once, and
    // nothing stored (a user typed before plays no part)
    qputenv("USER", "dz_nessuno_sconosciuto");
    connessione([&](TLoginSQLForm& f) {
        EXPECT_TRUE(f.CheckBoxModificaLogin->isChecked());
        EXPECT_EQ(f.EditUsername->text(), utente()) << "the stored login is shown";
        f.EditAutent->setCurrentIndex(0);
        f.ButtonConnetti->click();
        EXPECT_TRUE(f.isVisible()) << "not connected: the window stays";
    });
    EXPECT_EQ(impostazioni().readString(QStringLiteral("Database"), QStringLiteral("Authentication")),
              QStringLiteral("auServer"));
    // an account the server knows: stored as the system's login, which the next start uses
    qputenv("USER", utente().toUtf8());
    ui->questionAnswers = {MR_YES};
    connessione([&](TLoginSQLForm& f) {
        f.EditAutent->setCurrentIndex(0);
        f.ButtonConnetti->click();
        EXPECT_FALSE(f.isVisible());
    });
    EXPECT_EQ(impostazioni().readString(QStringLiteral("Database"), QStringLiteral("Authentication")),
              QStringLiteral("auWindows"));
    p = caricati();
    EXPECT_EQ(p.Authentication, int(auWindows));
    PrgConf.DBParams = p;
    ui->shown.clear();
    EXPECT_TRUE(CheckConnessioneAlServer());
    EXPECT_EQ(ui->count(QStringLiteral("dialog")), 0) << "the next start connects as tried";
}

// An office's server: its database belongs to the office's role, one login is a
// member of that role and another is not.
class AvvioLoginSenzaDiritti : public AvvioServer {
protected:
    void SetUp() override
    {
        AvvioServer::SetUp();
        if (HasFatalFailure() || !postgres())
            return;
        InstallaLocks();
        ufficio = QStringLiteral("dz_uf_") + nomeDb;
        membro = QStringLiteral("dz_um_") + nomeDb;
        estraneo = QStringLiteral("dz_ux_") + nomeDb;
        nuovo = nomeDb + QStringLiteral("_n");
        parametri = db->ParametriServer();
        esegui(TIstruzioneSQL(QStringLiteral("create role %1 nologin createdb nosuperuser").arg(ufficio)));
        esegui(TIstruzioneSQL(QStringLiteral("create role %1 login nosuperuser in role %2").arg(membro, ufficio)));
        esegui(TIstruzioneSQL(QStringLiteral("alter role %1 set role to %2").arg(membro, ufficio)));
        esegui(TIstruzioneSQL(QStringLiteral("create role %1 login nosuperuser").arg(estraneo)));
        esegui(TIstruzioneSQL(QStringLiteral("alter database %1 owner to %2").arg(nomeDb, ufficio)));
    }
    void TearDown() override
    {
        ResetLocks();
        AvvioServer::TearDown();
        if (ufficio.isEmpty() || !testsupport::TestPgServer().available())
            return;
        TUniConnection m(parametri, QString());
        m.Apri();
        for (const QString& d : {nomeDb, nuovo})
            m.Esegui(QStringLiteral("drop database if exists ") + TDialect::QuotaNome(d)
                     + QStringLiteral(" with (force)"));
        m.Esegui(QStringLiteral("drop role if exists %1, %2, %3").arg(membro, estraneo, ufficio));
    }
    TDBParams login(const QString& utente) const
    {
        TDBParams p;
        p.Server = server();
        p.Database = nomeDb;
        p.LoginModificato = true;
        p.Authentication = auServer;
        p.Username = utente;
        p.Password = QStringLiteral("qualsiasi");
        p.SalvaPassword = true;
        return p;
    }
    // What start-up opened is closed, as at the end of a run.
    static void chiudi()
    {
        DoneLocks();
        ChiudiConnessioneSQLServer(UniDB);
    }

    TParametriServer parametri;
    QString ufficio;
    QString membro;
    QString estraneo;
    QString nuovo; // a database the office has not made yet
};

// A login that is no member of the office's role is told which right it lacks and what
// to grant, then gets "Selezione del server" on its own login: the member's login typed
// there starts the database (made when missing) and its lock list and is what the next
// start uses; "Annulla" stops start-up with the settings as they were.
TEST_P(AvvioLoginSenzaDiritti, ALoginWithoutRightsMayTypeAMembersLogin)
{
    if (!postgres())
        GTEST_SKIP() << "SQLite has no logins";
    // the office works already: its lock list is there, the office's
    PrgConf.DBParams = login(membro);
    bool databaseNuovo = true;
    ASSERT_TRUE(ConnessioneAlDatabase(databaseNuovo)) << ui->last(QStringLiteral("message"))->text.toStdString();
    EXPECT_FALSE(databaseNuovo);
    chiudi();
    EXPECT_EQ(ui->count(QStringLiteral("dialog")), 0);

    const struct {
        const char* caso;
        QString database;
        bool annulla;
        QString consiglio; // what the refusal tells to do
    } casi[] = {
        {"la lista dei lock, Annulla", nomeDb, true, QStringLiteral("GRANT \"%1\" TO \"%2\";").arg(ufficio, estraneo)},
        {"la lista dei lock", nomeDb, false, QStringLiteral("GRANT \"%1\" TO \"%2\";").arg(ufficio, estraneo)},
        {"un database da creare", nuovo, false, QStringLiteral("ALTER ROLE \"%1\" CREATEDB;").arg(estraneo)},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.caso);
        PrgConf.DBParams = login(estraneo);
        PrgConf.DBParams.Database = c.database;
        ASSERT_TRUE(SalvaParametriDatabase(PrgConf.DBParams));
        ui->shown.clear();
        ui->questionAnswers = {MR_YES}; // the server holds the database already
        ui->dialogScripts.push_back([&](QDialog& d) {
            auto* f = dynamic_cast<TLoginSQLForm*>(&d);
            if (!f)
                return int(QDialog::Rejected);
            f->show();
            EXPECT_EQ(f->EditServer->currentText(), server());
            EXPECT_TRUE(f->CheckBoxModificaLogin->isChecked());
            EXPECT_EQ(f->EditUsername->text(), estraneo) << "the refused login is shown";
            if (c.annulla) {
                f->ButtonAnnulla->click();
            } else {
                f->EditUsername->setText(membro);
                f->EditPassword->setText(QStringLiteral("qualsiasi"));
                f->ButtonConnetti->click();
            }
            return f->result();
        });

        EXPECT_EQ(ConnessioneAlDatabase(databaseNuovo), !c.annulla);
        EXPECT_TRUE(ui->dialogScripts.empty());
        EXPECT_EQ(ui->count(QStringLiteral("dialog")), 1);
        // told first, then the window
        const auto detto = std::find_if(ui->shown.begin(), ui->shown.end(), [](const auto& s) {
            return s.what == QLatin1String("message") && s.kind == MSG_KIND_ERRORE;
        });
        ASSERT_NE(detto, ui->shown.end());
        EXPECT_TRUE(detto->text.startsWith(QStringLiteral("Permesso negato dal server PostgreSQL: l'utente \"")
                                           + estraneo + QLatin1Char('"')))
            << detto->text.toStdString();
        EXPECT_TRUE(detto->text.contains(c.consiglio)) << detto->text.toStdString();
        const auto finestra = std::find_if(ui->shown.begin(), ui->shown.end(),
                                           [](const auto& s) { return s.what == QLatin1String("dialog"); });
        EXPECT_LT(detto - ui->shown.begin(), finestra - ui->shown.begin());
        EXPECT_EQ(finestra->title, QStringLiteral("Selezione del server"));
        EXPECT_EQ(erroriMostrati(), 1) << "the refusal, told once";

        EXPECT_EQ(serverSalvato(), server());
        TDBParams salvati;
        ASSERT_TRUE(CaricaParametriDatabase(salvati));
        EXPECT_EQ(salvati.Username, c.annulla ? estraneo : membro);
        if (c.annulla) {
            EXPECT_EQ(UniDB, nullptr) << "the refused login's connection is closed";
            EXPECT_EQ(Locks, nullptr);
            continue;
        }
        EXPECT_EQ(databaseNuovo, c.database == nuovo);
        ASSERT_NE(UniDB, nullptr);
        EXPECT_EQ(UniDB->Utente(), membro);
        EXPECT_EQ(UniDB->Database(), c.database);
        ASSERT_NE(Locks, nullptr);
        EXPECT_TRUE(Locks->Aperta());
        EXPECT_EQ(Locks->StartLockKey(QStringLiteral("RSSMRA80A01H501U"), QStringLiteral("Frontespizio"), 1000),
                  LOCK_CONCESSO);
        chiudi();
    }
}

} // namespace

DZ_DB_TEST_SUITE(AvvioServer);
DZ_DB_TEST_SUITE(AvvioLoginSenzaDiritti);
