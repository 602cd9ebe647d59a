/*
 * Drives the window that LoginSQLServer opens to choose a server and login, and checks what
 * reaches the caller's TDBParams. Each window test queues a script in ui->dialogScripts before
 * calling LoginSQLServer; the script receives the open dialog, operates its widgets and returns
 * the dialog's result. Messages and questions are recorded in ui->shown and answered from
 * ui->questionAnswers, so answers too must be queued before the call. Expectations branch on
 * postgres(), because a server asks for a login and the embedded database does not. The fixture
 * resets the shared frame globals and hooks around each test, and a separate plain test covers the
 * instance filter.
 */
#include "StampaQString.h"
#include "database/DbFixture.h"
#include "database/windows/LibLoginSqlForm.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibImpostazioni.h"
#include "frame/LibMessaggi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The match ignores case and accepts the name both after a backslash and alone, while "REVUL"
// shows that a partial match is not enough. Three of the five names pass, in their original order
// and spelling; with the flag false the list comes back untouched.
TEST(FiltroIstanze, OnlyTrevulInstancesUnlessAllAreAsked)
{
    const QStringList nomi{QStringLiteral("UFFICIO\\SQLEXPRESS"), QStringLiteral("UFFICIO\\trevul"),
                           QStringLiteral("SRV\\TREVUL"), QStringLiteral("REVUL"), QStringLiteral("trevul")};
    EXPECT_EQ(FiltraIstanze(nomi, true),
              QStringList({QStringLiteral("UFFICIO\\trevul"), QStringLiteral("SRV\\TREVUL"), QStringLiteral("trevul")}));
    EXPECT_EQ(FiltraIstanze(nomi, false), nomi);
}

class LoginSql : public DbTest {
protected:
    void SetUp() override
    {
        // Globals and hooks are shared by the whole process, so they are reset before the base
        // fixture starts as well as after each test; a hook left by one test would otherwise
        // answer in the next.
        ResetFrameGlobals();
        ResetFrameHooks();
        DbTest::SetUp();
        // A fatal assertion inside DbTest::SetUp ends that function alone, so the failure has to
        // be tested here before going on with a database that may not be there.
        if (HasFatalFailure())
            return;
        InterfacciaAttiva = true;
        SetPasswordPredefinitaDB(QString());
        // The program's database is this test's own: the server "already holds it".
        params.Database = nomeDb;
    }
    void TearDown() override
    {
        ResetFrameHooks();
        ResetFrameGlobals();
        DbTest::TearDown();
    }
    // Throws instead of returning null, so a script that meets a different dialog stops with a
    // message rather than dereferencing a null pointer. The reference is borrowed: the dialog
    // stays with whoever opened it.
    static TLoginSQLForm& Form(QDialog& d)
    {
        auto* f = dynamic_cast<TLoginSQLForm*>(&d);
        if (!f)
            throw std::runtime_error("finestra inattesa");
        return *f;
    }
    // The server and login of the test's engine typed into the window.
    void compila(TLoginSQLForm& f, const QString& nomeServer)
    {
        f.EditServer->setEditText(nomeServer);
        // Ticked before the login is filled in: while the box is clear the window shows the
        // built-in login greyed, and ticking it replaces the contents of the fields, which would
        // overwrite a user name set earlier.
        f.CheckBoxModificaLogin->setChecked(true);
        // Index 1 is the login with user and password; index 0 is the system's login, which
        // disables both fields.
        f.EditAutent->setCurrentIndex(1);
        f.EditUsername->setText(postgres() ? utente() : QStringLiteral("nessuno"));
        f.EditPassword->setText(QStringLiteral("qualsiasi"));
        f.CheckBoxSavePassword->setChecked(true);
    }
    // Questions are gathered together with messages, in the order shown, so comparing the whole
    // list also proves that no unexpected question appeared.
    QStringList messaggi()
    {
        QStringList r;
        for (const auto& s : ui->shown)
            if (s.what == QStringLiteral("message") || s.what == QStringLiteral("question"))
                r << s.text;
        return r;
    }
    TDBParams params;
};

TEST_P(LoginSql, LoginFieldsFollowTheCheckBoxes)
{
    params.Server = QStringLiteral("vecchio");
    // A copy by value, compared after the cancelled dialog to show that nothing done in the window
    // reached params.
    const TDBParams prima = params;
    // One of the two names passes the TREVUL filter, so the drop-down must count 1 with the box
    // ticked and 2 with it cleared.
    FrameHooks().CercaServerSQL = [] {
        return QStringList{QStringLiteral("UFFICIO\\SQLEXPRESS"), QStringLiteral("UFFICIO\\TREVUL")};
    };
    ui->dialogScripts.push_back([](QDialog& d) {
        auto& f = Form(d);
        f.show();
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Selezione del server"));
        EXPECT_EQ(f.EditServer->currentText(), QStringLiteral("vecchio"));
        EXPECT_TRUE(f.CheckBoxIstanzeTrevul->isChecked());
        EXPECT_EQ(f.CheckBoxIstanzeTrevul->text(), QStringLiteral("Visualizza solo istanze: TREVUL"));
        // The list is asked for each time it drops down, filtered as the box says.
        f.EditServer->showPopup();
        EXPECT_EQ(f.EditServer->count(), 1);
        EXPECT_EQ(f.EditServer->itemText(0), QStringLiteral("UFFICIO\\TREVUL"));
        f.EditServer->hidePopup();
        f.CheckBoxIstanzeTrevul->setChecked(false);
        EXPECT_EQ(f.CheckBoxIstanzeTrevul->text(), QStringLiteral("Visualizza tutte le istanze"));
        f.EditServer->showPopup();
        EXPECT_EQ(f.EditServer->count(), 2);
        f.EditServer->hidePopup();
        // Refilling the list twice must not disturb the edit text, even though "vecchio" is in
        // neither list.
        EXPECT_EQ(f.EditServer->currentText(), QStringLiteral("vecchio"));
        // Never changed: the built-in login, greyed.
        EXPECT_FALSE(f.CheckBoxModificaLogin->isChecked());
        EXPECT_EQ(f.EditAutent->currentText(), QStringLiteral("Autenticazione con utente e password"));
        EXPECT_EQ(f.EditUsername->text(), QStringLiteral("postgres"));
        // The element type is spelled out because the widgets are of different classes, and a bare
        // braced list could not deduce a common pointer type.
        for (QWidget* w : std::initializer_list<QWidget*>{f.EditAutent, f.EditUsername, f.EditPassword,
                                                          f.CheckBoxSavePassword})
            EXPECT_FALSE(w->isEnabled());
        // Changing it when no login was ever set starts from the login shown.
        f.CheckBoxModificaLogin->setChecked(true);
        EXPECT_EQ(f.EditAutent->currentIndex(), 1);
        EXPECT_EQ(f.EditUsername->text(), QStringLiteral("postgres"));
        EXPECT_TRUE(f.EditAutent->isEnabled());
        EXPECT_TRUE(f.EditUsername->isEnabled());
        // What was typed survives a switch of the kind of login; the system's login
        // takes neither user nor password.
        f.EditUsername->setText(QStringLiteral("mario"));
        f.EditPassword->setText(QStringLiteral("segreto"));
        f.EditAutent->setCurrentIndex(0);
        EXPECT_FALSE(f.EditUsername->isEnabled());
        EXPECT_FALSE(f.EditPassword->isEnabled());
        f.EditAutent->setCurrentIndex(1);
        EXPECT_EQ(f.EditUsername->text(), QStringLiteral("mario"));
        EXPECT_EQ(f.EditPassword->text(), QStringLiteral("segreto"));
        EXPECT_TRUE(f.EditPassword->isEnabled());
        // Cleared and ticked again: the built-in login, then what was typed.
        f.CheckBoxModificaLogin->setChecked(false);
        EXPECT_EQ(f.EditUsername->text(), QStringLiteral("postgres"));
        EXPECT_FALSE(f.EditUsername->isEnabled());
        f.CheckBoxModificaLogin->setChecked(true);
        EXPECT_EQ(f.EditUsername->text(), QStringLiteral("mario"));
        EXPECT_EQ(f.EditPassword->text(), QStringLiteral("segreto"));
        // Switching to the system's login must grey the fields again even after the box was
        // cleared and ticked. The window is then cancelled with these edits pending.
        f.EditAutent->setCurrentIndex(0);
        EXPECT_FALSE(f.EditUsername->isEnabled());
        f.ButtonAnnulla->click();
        return f.result();
    });
    EXPECT_FALSE(LoginSQLServer(params));
    EXPECT_EQ(params.Server, prima.Server);
    EXPECT_EQ(params.LoginModificato, prima.LoginModificato);
}

// "Salva password" as the operator uses it: the login ticked for change (never changed
// before, or stored without its password), the password typed, and the first click on the
// box ticks it; Connetti keeps the password. A second click clears it again.
TEST_P(LoginSql, SavePasswordIsTickedByTheFirstClickAfterThePasswordIsTyped)
{
    struct Caso {
        const char* nome;
        bool loginModificato;
        // Number of clicks on the save box: one leaves it ticked, two leave it cleared.
        int clic;
    };
    for (const Caso& c : {Caso{"login never changed", false, 1}, Caso{"login stored without its password", true, 1},
                          Caso{"ticked and cleared", false, 2}}) {
        SCOPED_TRACE(c.nome);
        ui->shown.clear();
        // Each case works on a fresh copy, because an accepted dialog writes into its argument and
        // would change the starting point of the next case.
        TDBParams p = params;
        p.LoginModificato = c.loginModificato;
        p.Authentication = auServer;
        p.Username = postgres() ? utente() : QStringLiteral("nessuno");
        p.SalvaPassword = false;
        // Filled by the script through a reference capture, as are c and p. This holds because
        // LoginSQLServer runs the script within the same pass of the loop, while these locals
        // still exist.
        std::vector<bool> dopoOgniClic;
        ui->dialogScripts.push_back([&](QDialog& d) {
            auto& f = Form(d);
            f.show();
            f.activateWindow();
            // hasFocus() is true only in the active window, so the checks and simulated input
            // below wait for activation, up to 30 seconds on a slow display.
            EXPECT_TRUE(QTest::qWaitForWindowActive(&f, 30000));
            f.EditServer->setEditText(server());
            // The case with a stored login may open with the box already ticked, and a click would
            // then clear it. The click aims at the left end because the default target is the
            // centre of the widget, away from the box itself.
            if (!f.CheckBoxModificaLogin->isChecked())
                QTest::mouseClick(f.CheckBoxModificaLogin, Qt::LeftButton, {},
                                  QPoint(8, f.CheckBoxModificaLogin->height() / 2));
            EXPECT_TRUE(f.CheckBoxModificaLogin->isChecked());
            EXPECT_TRUE(f.CheckBoxSavePassword->isEnabled());
            EXPECT_FALSE(f.CheckBoxSavePassword->isChecked()) << "nothing ticked for the operator";
            f.EditUsername->setText(p.Username);
            QTest::mouseClick(f.EditPassword, Qt::LeftButton);
            EXPECT_TRUE(f.EditPassword->hasFocus());
            f.EditPassword->clear();
            QTest::keyClicks(f.EditPassword, QStringLiteral("segreto"));
            // on the box itself, at the left of the row (the rest of the row takes no click)
            const QPoint casella(8, f.CheckBoxSavePassword->height() / 2);
            // The state is recorded after every click, not just at the end: two clicks must give
            // true, then false, which tells a working toggle from a first click that did nothing.
            for (int i = 0; i < c.clic; ++i) {
                QTest::mouseClick(f.CheckBoxSavePassword, Qt::LeftButton, {}, casella);
                dopoOgniClic.push_back(f.CheckBoxSavePassword->isChecked());
            }
            f.ButtonConnetti->click();
            return f.result();
        });
        ui->questionAnswers = {MR_YES}; // the server holds the database already
        ASSERT_TRUE(LoginSQLServer(p));
        EXPECT_EQ(dopoOgniClic, (c.clic == 1 ? std::vector<bool>{true} : std::vector<bool>{true, false}));
        // The flag follows the final state of the box, while the typed password is returned in p
        // in either case, since the current connection still needs it.
        EXPECT_EQ(p.SalvaPassword, c.clic == 1);
        EXPECT_EQ(p.Password, QStringLiteral("segreto"));
        // a password not kept is said so, on a server that asks for it
        EXPECT_EQ(ui->count(QStringLiteral("message")), postgres() && c.clic == 2 ? 1 : 0);
    }
}

TEST_P(LoginSql, MissingLoginFieldsAreAskedForOnAServerOnly)
{
    // With a database name the server does not hold, no adoption question is raised, so the
    // message list compared at the end contains the field prompts alone.
    params.Database = QStringLiteral("nonesiste_") + nomeDb;
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = Form(d);
        f.show();
        compila(f, server());
        f.EditUsername->clear();
        if (!postgres()) {
            // The embedded database has no login to ask for.
            f.EditPassword->clear();
            f.ButtonConnetti->click();
            return f.result();
        }
        // The first click finds the user name empty; the second finds it filled and the password
        // empty. That yields exactly two messages in this order, and the window stays open after
        // both.
        f.ButtonConnetti->click();
        f.EditUsername->setText(utente());
        f.EditPassword->clear();
        f.ButtonConnetti->click();
        EXPECT_TRUE(f.isVisible());
        f.ButtonAnnulla->click();
        return f.result();
    });
    // The embedded engine connects with both fields empty and returns true; the server path ends
    // with Annulla and returns false.
    EXPECT_EQ(LoginSQLServer(params), !postgres());
    EXPECT_EQ(messaggi(), postgres() ? QStringList({QStringLiteral("Nome utente non inserito"),
                                                    QStringLiteral("Password non inserita")})
                                     : QStringList());
}

TEST_P(LoginSql, TestConnectionChangesNothing)
{
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = Form(d);
        f.show();
        compila(f, server());
        f.ButtonTest->click();
        EXPECT_TRUE(f.isVisible());
        // The form's own DBParams must stay empty too, which shows that a successful test does not
        // store the server typed in the window.
        EXPECT_TRUE(f.DBParams.Server.isEmpty());
        f.ButtonAnnulla->click();
        return f.result();
    });
    EXPECT_FALSE(LoginSQLServer(params));
    // The server does hold the database here, yet the list has a single entry: testing the
    // connection does not raise the adoption question.
    EXPECT_EQ(messaggi(), QStringList{QStringLiteral("Test di connessione al server: ") + server()
                                      + QStringLiteral(" avvenuta con successo")});
    EXPECT_TRUE(params.Server.isEmpty());
}

TEST_P(LoginSql, AServerHoldingTheDatabaseIsAdoptedOnlyWhenConfirmed)
{
    // Answers are taken in order, one per click on Connetti: the first refuses and leaves the
    // window open, the second accepts and closes it.
    ui->questionAnswers = {MR_NO, MR_YES};
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = Form(d);
        f.show();
        // Blanks around the name check two things at once: the connection works despite them, and
        // params.Server later equals the bare name.
        compila(f, QStringLiteral("  ") + server() + QStringLiteral(" "));
        f.ButtonConnetti->click(); // "No": the window stays, nothing changes
        EXPECT_TRUE(f.isVisible());
        EXPECT_TRUE(f.DBParams.Server.isEmpty());
        f.ButtonConnetti->click();
        return f.result();
    });
    ASSERT_TRUE(LoginSQLServer(params));
    ASSERT_EQ(ui->count(QStringLiteral("question")), 2);
    const auto* q = ui->last(QStringLiteral("question"));
    EXPECT_EQ(q->text, QStringLiteral("Attenzione: Si sta impostando una nuova \"Istanza/Server\"\r\n"
                                      "questo comporterà un cambiamento della base dati\r\n"
                                      "di tutti i programmi associati a questa installazione.\r\n\r\n"
                                      "Continuare con l'operazione"));
    EXPECT_EQ(q->defaultIndex, 1);
    EXPECT_EQ(params.Server, server()); // stored trimmed
    EXPECT_TRUE(params.LoginModificato);
    EXPECT_EQ(params.Authentication, int(auServer));
    EXPECT_EQ(params.Password, QStringLiteral("qualsiasi"));
    EXPECT_TRUE(params.SalvaPassword);
    EXPECT_EQ(params.Database, nomeDb);
}

TEST_P(LoginSql, AServerWithoutTheDatabaseIsAdoptedAtOnce)
{
    params.Database = QStringLiteral("nonesiste_") + nomeDb;
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = Form(d);
        f.show();
        compila(f, server());
        f.ButtonConnetti->click();
        return f.result();
    });
    ASSERT_TRUE(LoginSQLServer(params));
    // The question depends on the database being found: the same steps raise it when the server
    // already holds the name, and none here.
    EXPECT_EQ(ui->count(QStringLiteral("question")), 0);
    EXPECT_EQ(params.Server, server());
}

TEST_P(LoginSql, AnUnreachableServerKeepsTheWindowOpen)
{
    // Both targets are chosen to fail on any ordinary machine: a local port where no server is
    // expected, and a path under /proc, where SQLite cannot create a file.
    const QString irraggiungibile = postgres() ? QStringLiteral("127.0.0.1:1") : QStringLiteral("sqlite:/proc/nonqui");
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = Form(d);
        f.show();
        compila(f, irraggiungibile);
        f.ButtonConnetti->click();
        EXPECT_TRUE(f.isVisible());
        f.ButtonAnnulla->click();
        return f.result();
    });
    EXPECT_FALSE(LoginSQLServer(params));
    ASSERT_EQ(ui->count(QStringLiteral("message")), 1);
    const auto* m = ui->last(QStringLiteral("message"));
    EXPECT_EQ(m->kind, MSG_KIND_ERRORE);
    // Compared by its beginning only, because the text after the heading comes from the engine and
    // differs between them.
    EXPECT_TRUE(m->text.startsWith(QStringLiteral("Impossibile connettersi al server: ") + irraggiungibile
                                   + QStringLiteral("\r\n\r\nUlteriori informazioni:")))
        << m->text.toStdString();
}

} // namespace

DZ_DB_TEST_SUITE(LoginSql);
