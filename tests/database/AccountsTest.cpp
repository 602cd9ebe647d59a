/*
 * Tests user accounts on three levels: the checks on typed input, which need no database, the
 * functions that keep accounts in tbl_accounts, and the login, account and manager windows. The
 * fixture points the global UniDB at the test database, so the functions under test find it
 * without being handed it. A window test first queues a script in ui->dialogScripts and then opens
 * the window; the script plays the user and returns the dialog's result. What was shown is
 * recorded in ui->shown, and the tests read it back in order to check messages and window titles.
 */
#include "StampaQString.h"
#include "database/DbFixture.h"
#include "database/engine/LibDBApi.h"
#include "database/windows/LibSecurityAccountForm.h"
#include "database/engine/LibSecurityGlobals.h"
#include "database/windows/LibSecurityLoginForm.h"
#include "database/windows/LibSecurityManagerForm.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibIniUtils.h"
#include "frame/LibMessaggi.h"
#include "frame/LibUtils.h"
#include "platform/Cp1252.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Fixture for the tests that need a database or windows. It lends the test database to the
// program's globals for the length of one test.
class Accounts : public DbTest {
protected:
    void SetUp() override
    {
        // Globals are reset before the base class sets up and again at the end, so settings such
        // as the account name proposed at login do not pass from one test to the next.
        ResetFrameGlobals();
        DbTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // tested here before db is used.
        if (HasFatalFailure())
            return;
        // UniDB only borrows the connection; db keeps owning it.
        UniDB = db.get();
        InterfacciaAttiva = true;
    }
    void TearDown() override
    {
        // Cleared before the base class tears down, so the global never points at a database that
        // is already gone.
        UniDB = nullptr;
        ResetFrameGlobals();
        DbTest::TearDown();
    }

    // Builds a record ready for SalvaAccount: password expiry disabled, printing allowed, no
    // account expiry unless given. It skips ControllaInputAccount, which is where passwords are
    // upper-cased, so callers pass them in capitals already.
    static TAccountData account(const QString& nome, int tipo, const QString& psw,
                                const QString& scadenza = QString())
    {
        TAccountData d;
        d.NomeAccount = nome;
        d.Tipo = tipo;
        d.Password = psw;
        d.DataScadenzaAccount = scadenza;
        d.DisabilitaScadenzaPassword = 1;
        d.DirittiDiStampa = 1;
        d.Descrizione = QStringLiteral("Descrizione di ") + nome;
        return d;
    }
    // Returns the texts of plain messages in the order shown; questions and input requests are
    // recorded under other kinds and stay out.
    QStringList messaggi()
    {
        QStringList r;
        for (const auto& s : ui->shown)
            if (s.what == QStringLiteral("message"))
                r << s.text;
        return r;
    }
    // Returns the window titles in the order of opening, which lets a test prove that a login came
    // first or that a window did not open.
    QStringList dialoghi()
    {
        QStringList r;
        for (const auto& s : ui->shown)
            if (s.what == QStringLiteral("dialog"))
                r << s.title;
        return r;
    }
};

// Gives a script its typed window. A different window throws, because a function that returns a
// reference cannot use ASSERT, and going on would work on the wrong form.
template <class T> T& Form(QDialog& d)
{
    auto* f = dynamic_cast<T*>(&d);
    if (!f)
        throw std::runtime_error("finestra inattesa: " + d.windowTitle().toStdString());
    return *f;
}

// Characters typed one by one, as at the keyboard.
void digita(QWidget* w, const QString& testo)
{
    // The events carry only the character's text, with key code 0. Going through key events
    // matters: setText would bypass the filtering that the date boxes apply to typed characters.
    for (const QChar c : testo) {
        QKeyEvent premuto(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &premuto);
    }
}

// The event goes straight to the widget, so it arrives even when the window does not have the
// keyboard focus.
void premiInvio(QWidget* w)
{
    QKeyEvent premuto(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w, &premuto);
}

// ---------------------------------------------------------------- the checks of "OK" (no database)

TEST(ControlliAccount, OkRefusesWhatIsMissingOrWrong)
{
    // A fixed day is handed to the checks, so the expiry cases do not age with the calendar.
    const QDate oggi(2025, 6, 10);
    // Valid input from which each case departs. The confirmation differs from the password only in
    // case, which must be accepted, and the password expiry is 11/06/2025, the day after oggi and
    // thus the earliest date allowed.
    TInputAccount buono;
    buono.Nome = QStringLiteral("mario");
    buono.Tipo = ACCOUNT_UTENTE_STANDARD;
    buono.Password = QStringLiteral("segreto");
    buono.ConfermaPassword = QStringLiteral("SEGRETO");
    buono.ScadenzaPassword = QStringLiteral("11/06/2025");
    buono.ScadenzaAccount = QStringLiteral("31/12/2025");
    // One deviation from buono, with the message lines it must cause and the field that must be
    // reported as wrong.
    struct Caso {
        std::function<void(TInputAccount&)> cambia;
        QStringList messaggio;
        TCampoAccount campo;
    };
    // The second line shared by both length messages; a message is compared as a list of lines.
    const QStringList minimo{QStringLiteral("Minimo 6 caratteri")};
    // Several cases also fix the order of the checks. A cleared password is reported as missing,
    // not as different from its confirmation, and a confirmation of "12345" as too short, not as
    // different. "łódź123" has seven characters, so length lets it through and only the characters
    // outside code page 1252 stop it. 31/02/2026 lies after oggi but does not exist, so it gets
    // the plain message without "Scade oggi" or "Già scaduta".
    const std::vector<Caso> casi{
        {[](TInputAccount& i) { i.Nome = QStringLiteral("  "); }, {QStringLiteral("Nome account non inserito")}, caNome},
        {[](TInputAccount& i) { i.Password.clear(); }, {QStringLiteral("Password non inserita")}, caPassword},
        {[](TInputAccount& i) { i.ConfermaPassword.clear(); }, {QStringLiteral("Conferma password non inserita")},
         caConferma},
        {[](TInputAccount& i) { i.Password = i.ConfermaPassword = QStringLiteral("12345"); },
         QStringList{QStringLiteral("Lunghezza password non valida.")} + minimo, caPassword},
        {[](TInputAccount& i) { i.ConfermaPassword = QStringLiteral("12345"); },
         QStringList{QStringLiteral("Lunghezza conferma password non valida.")} + minimo, caConferma},
        {[](TInputAccount& i) { i.ConfermaPassword = QStringLiteral("segreta"); }, {QStringLiteral("Password differenti")},
         caPassword},
        {[](TInputAccount& i) { i.Password = i.ConfermaPassword = QStringLiteral("łódź123"); },
         {QStringLiteral("La password contiene caratteri non ammessi.")}, caPassword},
        {[](TInputAccount& i) { i.ScadenzaPassword.clear(); }, {QStringLiteral("Data scadenza password non assegnata")},
         caScadenzaPassword},
        {[](TInputAccount& i) { i.ScadenzaPassword = QStringLiteral("10/06/2025"); },
         {QStringLiteral("Data scadenza password non valida (Scade oggi)")}, caScadenzaPassword},
        {[](TInputAccount& i) { i.ScadenzaPassword = QStringLiteral("09/06/2025"); },
         {QStringLiteral("Data scadenza password non valida (Già scaduta)")}, caScadenzaPassword},
        {[](TInputAccount& i) { i.ScadenzaPassword = QStringLiteral("31/02/2026"); },
         {QStringLiteral("Data scadenza password non valida")}, caScadenzaPassword},
        {[](TInputAccount& i) { i.ScadenzaAccount = QStringLiteral("99/99/2025"); },
         {QStringLiteral("Data scadenza account non valida")}, caScadenzaAccount},
    };
    for (size_t n = 0; n < casi.size(); ++n) {
        // A new copy for each case keeps the changes from adding up; otherwise an earlier mistake
        // would hide the one being tested.
        TInputAccount in = buono;
        casi[n].cambia(in);
        const TEsitoAccount e = ControllaInputAccount(in, oggi);
        EXPECT_FALSE(e.Ok) << n;
        EXPECT_EQ(e.Messaggio, casi[n].messaggio) << n;
        EXPECT_EQ(e.Campo, casi[n].campo) << n;
    }

    const TEsitoAccount e = ControllaInputAccount(buono, oggi);
    ASSERT_TRUE(e.Ok);
    EXPECT_EQ(e.Dati.Password, QStringLiteral("SEGRETO")); // kept upper-cased
    EXPECT_EQ(e.Dati.DataScadenzaPassword, QStringLiteral("11/06/2025"));
    EXPECT_EQ(e.Dati.DisabilitaScadenzaPassword, 0);
    EXPECT_EQ(e.Dati.DataScadenzaAccount, QStringLiteral("31/12/2025"));
    EXPECT_EQ(e.Dati.DirittiDiStampa, 0);

    // Exactly six characters pass; with the expiry disabled no date is asked for.
    TInputAccount sei = buono;
    // Six is the lower limit, as "12345" above was refused. The expiry date is emptied too, to
    // show that the disabling flag lifts the requirement.
    sei.Password = sei.ConfermaPassword = QStringLiteral("abcdef");
    sei.ScadenzaPassword.clear();
    sei.DisabilitaScadenzaPassword = true;
    const TEsitoAccount e6 = ControllaInputAccount(sei, oggi);
    ASSERT_TRUE(e6.Ok);
    EXPECT_EQ(e6.Dati.DisabilitaScadenzaPassword, 1);
    EXPECT_TRUE(e6.Dati.DataScadenzaPassword.isEmpty());

    // An administrator always prints and never expires, whatever the boxes showed.
    TInputAccount admin = buono;
    admin.Tipo = ACCOUNT_AMMINISTRATORE;
    admin.DirittiDiStampa = false;
    const TEsitoAccount ea = ControllaInputAccount(admin, oggi);
    ASSERT_TRUE(ea.Ok);
    EXPECT_EQ(ea.Dati.DirittiDiStampa, 1);
    // The input still carried 31/12/2025 from buono, so the date was dropped for the kind of
    // account and not because it was missing.
    EXPECT_TRUE(ea.Dati.DataScadenzaAccount.isEmpty());
}

// ---------------------------------------------------------------- the table

TEST_P(Accounts, AccountsAreSavedReadRenamedAndRemoved)
{
    EXPECT_EQ(GetNumeroAmministratori(), 0); // creates the table
    ASSERT_TRUE(EsisteTabella(QStringLiteral("tbl_accounts"), false));
    TAccountData mario = account(QStringLiteral("mario"), ACCOUNT_UTENTE_STANDARD, QStringLiteral("SEGRETO"),
                                 QStringLiteral("31/12/2025"));
    // These fields are set to the opposite of what account() gives, so a column that is lost or
    // left at a usual value shows up when the row is read back.
    mario.DisabilitaScadenzaPassword = 0;
    mario.DataScadenzaPassword = QStringLiteral("01/09/2025");
    mario.DirittiDiStampa = 0;
    ASSERT_TRUE(SalvaAccount(mario));
    ASSERT_TRUE(SalvaAccount(account(QStringLiteral("Admin"), ACCOUNT_AMMINISTRATORE, QStringLiteral("PASSWORD"))));

    // The password is never in clear in the table.
    const QString psw = valore(TIstruzioneSQL("select psw from tbl_accounts where key1 = ?", {"mario"})).toString();
    // Both checks are needed: an empty column would pass this one, and any leftover text would
    // pass the next.
    EXPECT_FALSE(psw.contains(QStringLiteral("SEGRETO"), Qt::CaseInsensitive));
    EXPECT_FALSE(psw.isEmpty());

    TAccountData letto;
    ASSERT_TRUE(LeggiAccount(QStringLiteral("MARIO"), letto)); // names ignore case
    EXPECT_EQ(letto.NomeAccount, QStringLiteral("mario"));
    EXPECT_EQ(letto.Tipo, ACCOUNT_UTENTE_STANDARD);
    EXPECT_EQ(letto.DataScadenzaAccount, QStringLiteral("31/12/2025"));
    EXPECT_EQ(letto.DataScadenzaPassword, QStringLiteral("01/09/2025"));
    EXPECT_EQ(letto.DisabilitaScadenzaPassword, 0);
    EXPECT_EQ(letto.DirittiDiStampa, 0);
    EXPECT_EQ(letto.Password, QStringLiteral("SEGRETO"));
    EXPECT_EQ(letto.Descrizione, QStringLiteral("Descrizione di mario"));
    EXPECT_EQ(GetPasswordAccount(QStringLiteral("mario")), QStringLiteral("SEGRETO"));
    EXPECT_EQ(GetNumeroAmministratori(), 1);
    EXPECT_EQ(GetTipoAccount(QStringLiteral("admin")), ACCOUNT_AMMINISTRATORE);
    EXPECT_EQ(GetTipoAccount(QStringLiteral("mario")), ACCOUNT_UTENTE_STANDARD);
    // An unknown name gives -1, so callers can tell it from either kind of account.
    EXPECT_EQ(GetTipoAccount(QStringLiteral("nessuno")), -1);
    EXPECT_FALSE(LeggiAccount(QStringLiteral("nessuno"), letto));
    // letto still held mario from the read above. A failed read must empty it, or a caller could
    // go on with the data of another account.
    EXPECT_TRUE(letto.NomeAccount.isEmpty());

    // Saving again changes the row of the same name, whatever its case.
    mario.NomeAccount = QStringLiteral("MARIO");
    mario.Descrizione = QStringLiteral("Cambiata");
    ASSERT_TRUE(SalvaAccount(mario));
    // Still two rows, mario and Admin: saving under "MARIO" updated the existing row instead of
    // adding a third.
    EXPECT_EQ(valore(TIstruzioneSQL("select count(*) from tbl_accounts")).toInt(), 2);
    ASSERT_TRUE(LeggiAccount(QStringLiteral("mario"), letto));
    EXPECT_EQ(letto.Descrizione, QStringLiteral("Cambiata"));

    // The old name is looked up without regard to case, and the password must still be readable
    // under the new name. Renaming an account that does not exist reports failure.
    ASSERT_TRUE(RinominaAccount(QStringLiteral("Mario"), QStringLiteral("luigi")));
    EXPECT_FALSE(EsisteAccount(QStringLiteral("mario")));
    EXPECT_TRUE(EsisteAccount(QStringLiteral("LUIGI")));
    EXPECT_EQ(GetPasswordAccount(QStringLiteral("luigi")), QStringLiteral("SEGRETO"));
    EXPECT_FALSE(RinominaAccount(QStringLiteral("nessuno"), QStringLiteral("altro")));

    auto lista = GetListaAccounts();
    ASSERT_TRUE(lista.has_value());
    // The order of the list is not under test, so it is sorted before the comparison.
    lista->sort(Qt::CaseInsensitive);
    EXPECT_EQ(*lista, QStringList({QStringLiteral("Admin"), QStringLiteral("luigi")}));

    ASSERT_TRUE(CancellaAccount(QStringLiteral("LUIGI")));
    EXPECT_EQ(GetListaAccounts().value_or(QStringList()), QStringList{QStringLiteral("Admin")});
}

TEST_P(Accounts, EveryScrambledPasswordSurvivesTheDatabase)
{
    // The scrambler can give a zero byte, and bytes the code page has no character for:
    // the kept form must carry them all.
    QString conZero;
    // Looks for a password whose scrambled form holds a zero byte by trying PSW000000, PSW000001
    // and so on, and stops at the first hit. Searching keeps the test from depending on one
    // hard-coded value.
    for (int i = 0; i < 100000 && conZero.isEmpty(); ++i) {
        const QString prova = QStringLiteral("PSW%1").arg(i, 6, 10, QLatin1Char('0'));
        if (CriptaBytes(Cp1252::encode(prova), CHIAVE_CRIPTA).contains('\0'))
            conZero = prova;
    }
    // Without such a password the test would pass without having tried the zero byte, so it stops
    // here.
    ASSERT_FALSE(conZero.isEmpty());
    // The second password uses accented letters, the euro sign and symbols that exist in code page
    // 1252. All three are in capitals already, so they must come back exactly as saved.
    const QStringList password{conZero, QStringLiteral("ÀÈÌÒÙ€§°Ç1"), QStringLiteral("ABCDEFGHIJKLMNOP")};
    for (int i = 0; i < password.size(); ++i) {
        const QString nome = QStringLiteral("utente%1").arg(i);
        ASSERT_TRUE(SalvaAccount(account(nome, ACCOUNT_AMMINISTRATORE, password.at(i)))) << i;
        EXPECT_EQ(GetPasswordAccount(nome), password.at(i)) << i;
    }
}

TEST_P(Accounts, ATableOfOtherColumnsIsMadeAfresh)
{
    // A table with the right name but too few columns. Finding the name alone is not enough: the
    // columns have to be compared as well.
    esegui(TIstruzioneSQL("create table tbl_accounts (key1 varchar(20), psw varchar(30))"));
    esegui(TIstruzioneSQL("insert into tbl_accounts (key1, psw) values ('vecchio', 'x')"));
    ASSERT_TRUE(CreaTabellaAccounts());
    // The old row is gone: a table that does not match is replaced, and its contents are not
    // carried over.
    EXPECT_EQ(valore(TIstruzioneSQL("select count(*) from tbl_accounts")).toInt(), 0);
    ASSERT_TRUE(SalvaAccount(account(QStringLiteral("nuovo"), ACCOUNT_AMMINISTRATORE, QStringLiteral("PASSWORD"))));
    // The table as it is now is kept.
    EXPECT_TRUE(CreaTabellaAccounts());
    // The second call found matching columns and had to leave the rows alone. Replacing the table
    // each time would wipe the accounts.
    EXPECT_TRUE(EsisteAccount(QStringLiteral("nuovo")));
}

TEST_P(Accounts, OnlyStandardUsersExpire)
{
    const QDate oggi(2025, 6, 10);
    ASSERT_TRUE(SalvaAccount(account("admin", ACCOUNT_AMMINISTRATORE, "PASSWORD")));
    ASSERT_TRUE(SalvaAccount(account("vuota", ACCOUNT_UTENTE_STANDARD, "PASSWORD")));
    ASSERT_TRUE(SalvaAccount(account("ieri", ACCOUNT_UTENTE_STANDARD, "PASSWORD", "09/06/2025")));
    ASSERT_TRUE(SalvaAccount(account("oggi", ACCOUNT_UTENTE_STANDARD, "PASSWORD", "10/06/2025")));
    ASSERT_TRUE(SalvaAccount(account("domani", ACCOUNT_UTENTE_STANDARD, "PASSWORD", "11/06/2025")));
    // The input checks empty an administrator's expiry, so a past date is written directly into
    // the row. It proves that the kind of account decides before the date does.
    esegui(TIstruzioneSQL("update tbl_accounts set scadenzaaccount = ? where key1 = 'admin'", {QDate(2020, 1, 1)}));
    // The expiry day itself already counts as expired: with oggi at 10/06/2025, "oggi" is out and
    // "domani" still valid. A standard user without a date is expired too, so a missing date does
    // not mean unlimited use. Unknown and empty names are not expired; the login reports those
    // with messages of their own.
    const std::vector<std::pair<QString, bool>> casi{{"admin", false}, {"vuota", true},   {"ieri", true},
                                                     {"oggi", true},   {"domani", false}, {"nessuno", false},
                                                     {"", false}};
    for (const auto& [nome, scaduto] : casi)
        EXPECT_EQ(AccountScaduto(nome, oggi), scaduto) << nome.toStdString();
}

// ---------------------------------------------------------------- windows

TEST_P(Accounts, ManagerOpensAtOnceUntilThereIsAnAdministrator)
{
    // No administrator yet: the manager itself; its first account is made there.
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& m = Form<TAccountsManagerForm>(d);
        m.show();
        EXPECT_EQ(m.LabelHeader->text(), QStringLiteral(" Elenco accounts (0)"));
        // Queued from inside the manager's script, because the account window opens only when
        // ButtonAggiungi is clicked further down. It must be in the queue before that click.
        ui->dialogScripts.push_back([](QDialog& a) {
            auto& f = Form<TAccountForm>(a);
            f.show();
            EXPECT_EQ(f.windowTitle(), QStringLiteral("Inserimento nuovo utente"));
            // The first account is proposed as an administrator, and the next checks follow from
            // that kind: no account expiry to fill in, and the print right ticked and locked.
            EXPECT_EQ(f.EditTipoAccount->currentText(), QStringLiteral("Amministratore"));
            EXPECT_FALSE(f.EditAccountScadeIl->isEnabled());
            EXPECT_TRUE(f.EditDirittiStampa->isChecked());
            EXPECT_FALSE(f.EditDirittiStampa->isEnabled());
            // Ninety days from now is proposed as the password expiry.
            EXPECT_EQ(f.EditScadenzaPassword->text(), DateToStr(QDate::currentDate().addDays(90)));
            f.EditNomeAccount->setText(QStringLiteral("capo"));
            f.EditPsw->setText(QStringLiteral("segreto"));
            f.EditPswConferma->setText(QStringLiteral("segreto"));
            f.EditDescrizione->setText(QStringLiteral("Titolare"));
            f.ButtonOK->click();
            return f.result();
        });
        m.ButtonAggiungi->click();
        EXPECT_EQ(m.LabelHeader->text(), QStringLiteral(" Elenco accounts (1)"));
        const QTreeWidgetItem* riga = m.TreeListAccount->currentItem();
        EXPECT_NE(riga, nullptr);
        // A plain if stands in for ASSERT_NE, which returns without a value and so cannot be used
        // in a script that returns an int.
        if (riga) {
            EXPECT_EQ(riga->text(0), QStringLiteral("capo"));
            EXPECT_EQ(riga->text(1), QStringLiteral("Amministratore"));
            EXPECT_EQ(riga->text(2), QStringLiteral("Titolare"));
            EXPECT_EQ(riga->text(3), QStringLiteral("Nessuna scadenza"));
            EXPECT_EQ(riga->text(4), DateToStr(QDate::currentDate().addDays(90)));
            EXPECT_EQ(riga->text(5), QStringLiteral("Si"));
        }
        return int(QDialog::Rejected);
    });
    OpenAccountsManagerForm(0);
    // The manager comes first and no login precedes it: with no administrator saved, nobody could
    // pass one.
    EXPECT_EQ(dialoghi(), QStringList({QStringLiteral("Accounts Manager"), QStringLiteral("Account")}));
    EXPECT_EQ(GetPasswordAccount(QStringLiteral("capo")), QStringLiteral("SEGRETO"));

    // Now an administrator's login comes first; a cancelled login opens nothing.
    ui->shown.clear();
    OpenAccountsManagerForm(0);
    // No script is queued this time, so the login ends without an account and the manager must not
    // follow it.
    EXPECT_EQ(dialoghi(), QStringList{QStringLiteral("Account login")});
}

TEST_P(Accounts, ManagerRefusesALoginWithoutAdministratorRights)
{
    // An administrator has to exist, or the manager would open without asking for a login. mario
    // expires only in 2999, so the refusal can come only from his missing rights.
    ASSERT_TRUE(SalvaAccount(account("capo", ACCOUNT_AMMINISTRATORE, "SEGRETO")));
    ASSERT_TRUE(SalvaAccount(account("mario", ACCOUNT_UTENTE_STANDARD, "PASSWORD", "31/12/2999")));
    PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount = QStringLiteral("mario");
    ui->dialogScripts.push_back([](QDialog& d) {
        auto& f = Form<TAccountLoginForm>(d);
        f.show();
        EXPECT_EQ(f.EditNomeAccount->currentText(), QStringLiteral("mario"));
        EXPECT_FALSE(f.ButtonGestioneAccounts->isVisible());
        // Both accounts are offered, standard users included; the rights are examined after the
        // login and not by shortening the list.
        EXPECT_EQ(f.EditNomeAccount->count(), 2);
        f.EditPassword->setText(QStringLiteral("password"));
        // Enter in the password box confirms the login, and the lower-case password is accepted
        // against the stored capitals.
        premiInvio(f.EditPassword);
        return f.result();
    });
    OpenAccountsManagerForm(0);
    // The login itself succeeded, yet the manager's title is absent: the rights were checked
    // before its window was opened.
    EXPECT_EQ(dialoghi(), QStringList{QStringLiteral("Account login")});
    EXPECT_EQ(messaggi(), QStringList{QStringLiteral(
                              "Per accedere alla gestione account è necessario avere i diritti di amministratore")});
}

TEST_P(Accounts, LoginChecksNameExpiryAndPassword)
{
    ASSERT_TRUE(SalvaAccount(account("capo", ACCOUNT_AMMINISTRATORE, "SEGRETO")));
    // Expiring today means already expired. The record is saved directly, without the input
    // checks.
    ASSERT_TRUE(SalvaAccount(account("scaduto", ACCOUNT_UTENTE_STANDARD, "PASSWORD", DateToStr(QDate::currentDate()))));
    QString scelto = QStringLiteral("x");
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = Form<TAccountLoginForm>(d);
        f.show();
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Account login"));
        EXPECT_TRUE(f.ButtonGestioneAccounts->isVisible());
        // Naming an expired account switches the password box off at once, and clearing the name
        // switches it back on. OK is still clickable in between and must explain the refusal.
        f.EditNomeAccount->setEditText(QStringLiteral("scaduto"));
        EXPECT_FALSE(f.EditPassword->isEnabled());
        f.ButtonOk->click();
        f.EditNomeAccount->setEditText(QString());
        EXPECT_TRUE(f.EditPassword->isEnabled());
        f.ButtonOk->click();
        f.EditNomeAccount->setEditText(QStringLiteral("ignoto"));
        f.ButtonOk->click();
        f.EditNomeAccount->setEditText(QStringLiteral("capo"));
        // Enter in the name box only moves on to the password: it neither confirms nor adds a
        // message to the list checked at the end.
        premiInvio(f.EditNomeAccount);
        // A widget has the focus only while its window is active, which a test run cannot count
        // on; the check therefore applies just when the window is active.
        EXPECT_TRUE(f.EditPassword->hasFocus() || !f.isActiveWindow());
        f.EditPassword->setText(QStringLiteral("sbagliata"));
        f.ButtonOk->click();
        // A wrong password leaves the window open for another try.
        EXPECT_TRUE(f.isVisible());
        // Typed in lower case when saved, accepted in any case.
        f.EditPassword->setText(QStringLiteral("SeGrEtO"));
        f.ButtonOk->click();
        return f.result();
    });
    AccountLoginForm(QString(), true, scelto);
    EXPECT_EQ(scelto, QStringLiteral("capo"));
    // One message for each of the four refused clicks, in order. The expired account is reported
    // without any password having been typed.
    EXPECT_EQ(messaggi(), QStringList({QStringLiteral("Account scaduto"), QStringLiteral("Nome account non assegnato"),
                                       QStringLiteral("Nome account non trovato"), QStringLiteral("Password non valida")}));
}

TEST_P(Accounts, AnUnreadablePasswordLetsNobodyIn)
{
    ASSERT_TRUE(SalvaAccount(account("capo", ACCOUNT_AMMINISTRATORE, "SEGRETO")));
    // An emptied column stands for a password that can no longer be read back.
    esegui(TIstruzioneSQL("update tbl_accounts set psw = ''"));
    QString scelto;
    ui->dialogScripts.push_back([](QDialog& d) {
        auto& f = Form<TAccountLoginForm>(d);
        f.show();
        // The most dangerous input here: an empty entry equals the empty stored text, so a bare
        // comparison would let the user in.
        f.EditPassword->clear();
        f.ButtonOk->click();
        EXPECT_TRUE(f.isVisible());
        return f.result();
    });
    AccountLoginForm(QStringLiteral("capo"), false, scelto);
    // The window was still open when the script ended, so no account may be handed back.
    EXPECT_TRUE(scelto.isEmpty());
    EXPECT_EQ(messaggi(), QStringList{QStringLiteral("Password non valida")});
}

TEST_P(Accounts, ChangingAnAccountKeepsItsNameAndSwitchesTheKind)
{
    TAccountData mario = account("mario", ACCOUNT_UTENTE_STANDARD, "PASSWORD", "31/12/2030");
    // Differs from the right an administrator gets, so the script can see whether switching the
    // kind back restores the loaded value.
    mario.DirittiDiStampa = 0;
    ASSERT_TRUE(SalvaAccount(mario));
    QString nuovo;
    ui->dialogScripts.push_back([](QDialog& d) {
        auto& f = Form<TAccountForm>(d);
        f.show();
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Modifica account - mario"));
        // The name is fixed in this window; renaming goes through the manager.
        EXPECT_FALSE(f.EditNomeAccount->isEnabled());
        EXPECT_TRUE(f.Variazione);
        EXPECT_EQ(f.EditAccountScadeIl->text(), QStringLiteral("31/12/2030"));
        // The stored password is loaded into the boxes, so OK works without typing it again.
        EXPECT_EQ(f.EditPsw->text(), QStringLiteral("PASSWORD"));
        EXPECT_EQ(f.EditPsw->echoMode(), QLineEdit::Password);
        f.EditShowPassword->setChecked(true);
        // The first check looked at the password box and this one looks at the confirmation: a
        // single tick box governs both.
        EXPECT_EQ(f.EditPswConferma->echoMode(), QLineEdit::Normal);
        EXPECT_TRUE(f.EditDisabilitaScadenzaPassword->isChecked());
        EXPECT_FALSE(f.EditScadenzaPassword->isEnabled());
        EXPECT_FALSE(f.EditDirittiStampa->isChecked());
        EXPECT_TRUE(f.EditDirittiStampa->isEnabled());
        // Only digits and "/" go into the date boxes.
        f.EditAccountScadeIl->clear();
        // The letters a and x are dropped while typing, so "3a1/12/20x31" leaves 31/12/2031.
        digita(f.EditAccountScadeIl, QStringLiteral("3a1/12/20x31"));
        EXPECT_EQ(f.EditAccountScadeIl->text(), QStringLiteral("31/12/2031"));
        // Administrator: no expiry, print right on; back to standard: the right loaded.
        f.EditTipoAccount->setCurrentIndex(0);
        EXPECT_FALSE(f.EditAccountScadeIl->isEnabled());
        EXPECT_TRUE(f.EditDirittiStampa->isChecked());
        f.EditTipoAccount->setCurrentIndex(1);
        EXPECT_FALSE(f.EditDirittiStampa->isChecked());
        // The saved account had no password expiry, so enabling it fills the empty box with a date
        // ninety days ahead.
        f.EditDisabilitaScadenzaPassword->setChecked(false);
        EXPECT_EQ(f.EditScadenzaPassword->text(), DateToStr(QDate::currentDate().addDays(90)));
        // Index 0 is the administrator and index 1 the standard user. Ending on 0 makes the save
        // cover a change of kind while an account expiry is still typed in the box.
        f.EditTipoAccount->setCurrentIndex(0);
        f.ButtonOK->click();
        return f.result();
    });
    ASSERT_TRUE(OpenAccountForm(QStringLiteral("mario"), nuovo));
    EXPECT_EQ(nuovo, QStringLiteral("mario"));
    TAccountData letto;
    ASSERT_TRUE(LeggiAccount(QStringLiteral("mario"), letto));
    EXPECT_EQ(letto.Tipo, ACCOUNT_AMMINISTRATORE);
    // The 31/12/2031 typed in the window is not saved, because administrators have no account
    // expiry.
    EXPECT_TRUE(letto.DataScadenzaAccount.isEmpty());
    EXPECT_EQ(letto.DirittiDiStampa, 1);
    EXPECT_EQ(letto.DisabilitaScadenzaPassword, 0);
    EXPECT_EQ(letto.DataScadenzaPassword, DateToStr(QDate::currentDate().addDays(90)));
    EXPECT_TRUE(messaggi().isEmpty());
}

TEST_P(Accounts, ANewAccountMayNotTakeAnExistingName)
{
    ASSERT_TRUE(SalvaAccount(account("mario", ACCOUNT_UTENTE_STANDARD, "PASSWORD", "31/12/2030")));
    // Starts with a text so that the later check proves that a cancelled window empties it.
    QString nuovo = QStringLiteral("x");
    ui->dialogScripts.push_back([](QDialog& d) {
        auto& f = Form<TAccountForm>(d);
        f.show();
        // Differs from the existing name only in case, which already counts as taken.
        f.EditNomeAccount->setText(QStringLiteral("MARIO"));
        f.EditPsw->setText(QStringLiteral("altrapsw"));
        f.EditPswConferma->setText(QStringLiteral("altrapsw"));
        f.ButtonOK->click();
        // The refusal keeps the window open with its input, so the script has to leave through
        // Cancel.
        EXPECT_TRUE(f.isVisible());
        f.ButtonCancel->click();
        return f.result();
    });
    EXPECT_FALSE(OpenAccountForm(QString(), nuovo));
    EXPECT_TRUE(nuovo.isEmpty());
    EXPECT_EQ(messaggi(), QStringList{QStringLiteral("Impossibile completare l'operazione.\r\n"
                                                     "Esiste già un account con questo nome")});
    // SalvaAccount overwrites a row of the same name, so without the check on new accounts mario's
    // password would now be "ALTRAPSW".
    EXPECT_EQ(GetPasswordAccount(QStringLiteral("mario")), QStringLiteral("PASSWORD"));
}

TEST_P(Accounts, ManagerRenamesAndRemoves)
{
    ASSERT_TRUE(SalvaAccount(account("mario", ACCOUNT_UTENTE_STANDARD, "PASSWORD", "31/12/2030")));
    ASSERT_TRUE(SalvaAccount(account("luigi", ACCOUNT_UTENTE_STANDARD, "PASSWORD", "31/12/2030")));
    // Built directly and not through OpenAccountsManagerForm, so no administrator login is needed
    // and no script has to be queued.
    TAccountsManagerForm m;
    m.show();
    ASSERT_EQ(m.TreeListAccount->topLevelItemCount(), 2);
    // Refills the list and selects the named row; the name is matched without regard to case.
    m.AggiornaTreeListAccount(QStringLiteral("MARIO"));
    ASSERT_EQ(m.NomeSelezionato(), QStringLiteral("mario"));

    // Same name in another case, an existing name, a cancelled input, a blank one, one
    // longer than the name column: nothing changes.
    ui->inputAnswers = {QStringLiteral("Mario"), QStringLiteral("luigi"), std::nullopt, QStringLiteral("  "),
                        QStringLiteral("nome_di_ventuno_lettx")};
    // Each click uses up one answer. Five answers give only four messages, since the cancelled
    // input passes in silence. The last name has 21 characters, one more than the 20 allowed.
    for (int i = 0; i < 5; ++i)
        m.ButtonRinomina->click();
    EXPECT_EQ(messaggi(), QStringList({QStringLiteral("Nuovo nome account non valido"),
                                       QStringLiteral("Impossibile completare l'operazione.\r\n"
                                                      "Esiste già un account con questo nome"),
                                       QStringLiteral("Nuovo nome account non valido"),
                                       QStringLiteral("Nuovo nome account non valido\r\nMassimo 20 caratteri")}));
    const auto* input = ui->last(QStringLiteral("input"));
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->text, QStringLiteral("Rinomina account da \"mario\" a"));
    EXPECT_EQ(input->kind, MSG_KIND_CONFERMA);
    EXPECT_TRUE(EsisteAccount(QStringLiteral("mario")));

    ui->inputAnswers = {QStringLiteral("anna")};
    m.ButtonRinomina->click();
    EXPECT_FALSE(EsisteAccount(QStringLiteral("mario")));
    // After the rename the selection follows the row to its new name, so the next command acts on
    // the same account.
    EXPECT_EQ(m.NomeSelezionato(), QStringLiteral("anna"));

    // Removing asks first; only "Conferma" removes.
    ui->questionAnswers = {0, MR_CANCEL, MR_OK};
    // The first two clicks receive the answers 0 and MR_CANCEL, neither of which may remove
    // anything; only the third gets MR_OK.
    m.ButtonElimina->click();
    m.ButtonElimina->click();
    EXPECT_TRUE(EsisteAccount(QStringLiteral("anna")));
    m.ButtonElimina->click();
    EXPECT_FALSE(EsisteAccount(QStringLiteral("anna")));
    const auto* q = ui->last(QStringLiteral("question"));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->text, QStringLiteral("Procedere con la rimozione dell'account: anna?"));
    EXPECT_EQ(q->buttons, QStringList({QStringLiteral("Conferma"), QStringLiteral("Annulla")}));
    // Only luigi remains, and the count in the header has to follow the list.
    EXPECT_EQ(m.TreeListAccount->topLevelItemCount(), 1);
    EXPECT_EQ(m.LabelHeader->text(), QStringLiteral(" Elenco accounts (1)"));
}

} // namespace

// Tests written with TEST_P run only once their suite is instantiated; ControlliAccount is a plain
// TEST and does not depend on this line.
DZ_DB_TEST_SUITE(Accounts);
