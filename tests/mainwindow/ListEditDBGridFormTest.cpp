// "Manutenzione tabelle" on both engines over the test definitions: the filtered table
// list, the administrators' gate on the free statement and the drop of a table, and
// each command reaching its window.

#include "database/DbfScrittura.h"
#include "database/DefinizioniSupport.h"
#include "database/definitions/LibFileTabelle.h"
#include "database/schema/LibBackupDB.h"
#include "database/definitions/LibResUtils.h"
#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "database/schema/LibSchemaTabelle.h"
#include "database/schema/LibStrutturaTabella.h"
#include "database/schema/LibXMLTabelle.h"
#include "database/windows/LibSelectForm.h"
#include "platform/Workbook.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/LibSecurityGlobals.h"
#include "database/engine/UniConnection.h"
#include "database/windows/LibSecurityLoginForm.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "mainwindow/LibListEditDBGridForm.h"
#include "mainwindow/SelezioneRighe.h"
#include "masks/LibDBGridForm.h"
#include "platform/UiService.h"
#include "support/FotoFinestra.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <unistd.h>
#include <QTreeWidget>

namespace {

// The comparison with the program's list ignores case, so "au_2025" is found under "AU_2025",
// while the text must occur exactly as typed. The year is not among the arguments: with the year
// filter the 2025 name passes and the 2024 one does not. "au_2025" with the text "tbl" shows that
// text and filter must both hold.
TEST(TabellaNelFiltro, ProgramListIgnoresCaseTextDoesNot)
{
    const QStringList programma{"AU_2025", "prova_fronte"};
    // Each case is one call of the function: table, filter, typed text and the answer expected.
    // The program's list stays the same for all of them.
    struct Caso {
        const char* tabella;
        int filtro;
        const char* testo;
        bool atteso;
    };
    const Caso casi[] = {
        {"au_2025", FILTRO_PROGRAMMA, "", true},
        {"zz_estranea", FILTRO_PROGRAMMA, "", false},
        {"zz_estranea", FILTRO_TUTTE, "", true},
        {"zz_tbl_2025", FILTRO_ANNO, "tbl", true},
        {"zz_tbl_2024", FILTRO_ANNO, "tbl", false},
        {"au_2025", FILTRO_ANNO, "tbl", false},
        {"zz_TBL_2025", FILTRO_ANNO, "tbl", false}, // the text as typed
        {"prova_fronte", FILTRO_PROGRAMMA, "fronte", true},
    };
    // The three values streamed after the check name the failing case, which the line number alone
    // would not, since every case goes through the same line.
    for (const Caso& c : casi)
        EXPECT_EQ(TabellaNelFiltro(c.tabella, c.filtro, programma, c.testo), c.atteso)
            << c.tabella << " " << c.filtro << " " << c.testo;
}

// Names come from column 0 of the top-level items, in the order shown, so a test that compares the
// whole list also checks that nothing else is in it.
QStringList elenco(const TListEditDBGridForm& f)
{
    QStringList r;
    for (int i = 0; i < f.TreeListTabelle->topLevelItemCount(); ++i)
        r << f.TreeListTabelle->topLevelItem(i)->text(0);
    return r;
}

// Shared ground of the window tests: a started program, two tables outside its definitions and two
// rows in au_2025. Many checks rest on these exact numbers (row count "2", keys K1 and K2), so a
// row added here changes the results expected further down.
class ListEditDBGridFormTest : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        // An ASSERT that fails in the base SetUp returns only from that function. Without this
        // check the lines below would go on with a fixture that is not ready.
        if (HasFatalFailure())
            return;
        consegna(QStringLiteral("definizioni"));
        ASSERT_TRUE(avvio()) << messaggi().join('\n').toStdString();
        // PrgConf is global and outlives the test, so what is set here is put back to a default
        // value in TearDown.
        PrgConf.SelDich.IdRes = 3;
        PrgConf.SelDich.LabelCaption = QStringLiteral("Dichiarante");
        // A table that is in none of the program's definitions: it must be missing from the
        // default list and appear with FILTRO_TUTTE. It is also the one the tests may drop.
        esegui(TIstruzioneSQL("create table zz_estranea (key1 varchar(10))"));
        // Same prefix as zz_estranea but with the year in its name, so that the text "zz" together
        // with the year filter leaves this one alone.
        esegui(TIstruzioneSQL("create table zz_tbl_2025 (key1 varchar(10))"));
        esegui(
            TIstruzioneSQL("insert into au_2025 (key1, cogn_rag_s, nome) values (?, ?, ?)", {"K1", "ROSSI", "MARIO"}));
        esegui(
            TIstruzioneSQL("insert into au_2025 (key1, cogn_rag_s, nome) values (?, ?, ?)", {"K2", "VERDI", "ANNA"}));
        // Reads away what the start-up said. The tests compare messaggi() with exact lists, and a
        // message left over from here would be taken for one of theirs.
        messaggi();
    }
    void TearDown() override
    {
        PrgConf.SelDich = TPrgConfSelDich();
        DefinizioniTest::TearDown();
    }
    // An account ready to be saved. An administrator gets no expiry date, any other kind one far
    // in the future, so that a login is decided by the kind of account and not by a date. The
    // password is the one login() types.
    static TAccountData account(const QString& nome, int tipo)
    {
        TAccountData d;
        d.NomeAccount = nome;
        d.Tipo = tipo;
        d.Password = QStringLiteral("SEGRETO");
        d.DataScadenzaAccount = tipo == ACCOUNT_AMMINISTRATORE ? QString() : QStringLiteral("31/12/2999");
        d.DisabilitaScadenzaPassword = 1;
        return d;
    }
    // The login window answered with that account.
    void login(const QString& nome)
    {
        // The script is queued before the click that opens the window, and runs when the dialog is
        // executed. It drives the real fields and the real OK button, so the window's own check of
        // name and password decides the result returned.
        ui->dialogScripts.push_back([nome](QDialog& d) {
            auto* f = dynamic_cast<TAccountLoginForm*>(&d);
            // A dialog of another kind is turned down instead of being driven through a null
            // pointer; the checks after the click then fail.
            if (!f)
                return int(QDialog::Rejected);
            f->show();
            f->EditNomeAccount->setEditText(nome);
            f->EditPassword->setText(QStringLiteral("SEGRETO"));
            f->ButtonOk->click();
            return f->result();
        });
    }
    // On PostgreSQL VACUUM FULL keeps rows whose delete a snapshot of the database may
    // still need: one held by another session of the database (the server's own analyze
    // of another table, say), or one that counts a transaction of any database still
    // running from before the delete (another test's, on a shared server).
    void nessunaIstantaneaPiuVecchia()
    {
        if (!postgres())
            return;
        // Asking for the current transaction id assigns a new one, and as this runs after the
        // delete it is higher than the delete's. It becomes the mark that older transactions are
        // measured against.
        const QString dopoLaCancellazione = valore(TIstruzioneSQL("select pg_current_xact_id()::text")).toString();
        // Two counts in one number, 0 meaning that nothing is in the way: other sessions of this
        // database holding a snapshot or a transaction id, plus 1 while the oldest running
        // transaction is not past the mark. With the mark at 900, a snapshot xmin of 900 or less
        // gives 1, and 901 gives 0.
        const TIstruzioneSQL attese(
            "select (select count(*) from pg_stat_activity where datname = current_database() "
            "and pid <> pg_backend_pid() and (backend_xmin is not null or backend_xid is not null)) "
            "+ case when pg_snapshot_xmin(pg_current_snapshot()) <= cast(cast(? as text) as xid8) then 1 else 0 end",
            {dopoLaCancellazione});
        // The query is repeated until it gives 0, for two minutes at most. QTest::qWaitFor keeps
        // handling events meanwhile, and a wait that runs out is reported as its own failure
        // instead of as a compaction that freed too little.
        ASSERT_TRUE(QTest::qWaitFor([&] { return valore(attese).toInt() == 0; }, 120000))
            << "a snapshot older than the delete is still held";
    }
    // Titles of the dialogs recorded in ui->shown, in the order they opened. Messages, questions
    // and file pickers are kept in the same record and passed over here. Tests clear the record
    // before a click when they want only that click's windows.
    QStringList dialoghi()
    {
        QStringList r;
        for (const auto& s : ui->shown)
            if (s.what == QStringLiteral("dialog"))
                r << s.title;
        return r;
    }
    // BuildModificaTabelle fills the list; a table created later through SQL needs another call,
    // or a refresh, before it can be selected.
    void apri(TListEditDBGridForm& f)
    {
        f.show();
        QApplication::processEvents();
        f.BuildModificaTabelle();
    }
};
// The TEST_P bodies below are run once for each engine; where the two differ, a body asks
// postgres().
DZ_DB_TEST_SUITE(ListEditDBGridFormTest);

// Follows the list through the three things that shape it: the filter buttons, the typed text and
// the box that shows the row counts.
TEST_P(ListEditDBGridFormTest, ListFollowsFilterTextAndRowCount)
{
    TListEditDBGridForm f;
    apri(f);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Manutenzione tabelle"));
    QStringList tabelle = elenco(f);
    // Compared without regard to case, because the check is about the table being listed and not
    // about how its name is spelt.
    EXPECT_TRUE(tabelle.contains(QStringLiteral("au_2025"), Qt::CaseInsensitive));
    EXPECT_FALSE(tabelle.contains(QStringLiteral("zz_estranea"))) << "not among the program's definitions";
    // The total in the status bar is compared with the lines really shown, so it has to follow the
    // filter and not the number of tables in the database.
    EXPECT_EQ(f.StatusPanel0->text(), QStringLiteral("Totale tabelle: ") + QString::number(tabelle.size()));
    EXPECT_TRUE(f.TreeListTabelle->isColumnHidden(3));

    f.RadioGroupFiltro->button(FILTRO_TUTTE)->click();
    EXPECT_TRUE(elenco(f).contains(QStringLiteral("zz_estranea")));

    f.EditTesto->setText(QStringLiteral("zz"));
    // The click comes after the text, so the list it builds has to obey both: zz_estranea has the
    // text but no year, au_2025 the year but not the text, and zz_tbl_2025 alone has the two.
    f.RadioGroupFiltro->button(FILTRO_ANNO)->click();
    EXPECT_EQ(elenco(f), QStringList{QStringLiteral("zz_tbl_2025")});

    f.EditTesto->setText(QStringLiteral("au_"));
    f.CheckBoxNumeroRecord->setChecked(true);
    // The year filter is still on, so it is the text "au_" that removes zz_tbl_2025 here.
    EXPECT_FALSE(elenco(f).contains(QStringLiteral("zz_tbl_2025")));
    EXPECT_FALSE(f.TreeListTabelle->isColumnHidden(3));
    ASSERT_TRUE(f.SelezionaTabella(QStringLiteral("au_2025")));
    // Column 3 holds the row count as text; "2" is the fixture's K1 and K2.
    EXPECT_EQ(f.TreeListTabelle->currentItem()->text(3), QStringLiteral("2"));
}

// Walks the gate in order: closed at the start, no administrator existing, a standard account
// refused, an administrator let in. Only then do the free statement and the drop run. Each stage
// relies on the one before, so the accounts must not be saved earlier.
TEST_P(ListEditDBGridFormTest, FreeStatementAndDropWaitForAnAdministrator)
{
    TListEditDBGridForm f;
    apri(f);
    EXPECT_FALSE(f.EditQuery->isEnabled());
    EXPECT_FALSE(f.ButtonEseguiQuery->isEnabled());
    EXPECT_FALSE(f.ButtonEliminaTabella->isEnabled());
    EXPECT_TRUE(f.LabelAmministratore->text().startsWith(QStringLiteral("Riservato agli account amministratore")));
    EXPECT_EQ(f.ButtonEseguiQuery->toolTip(), f.LabelAmministratore->text());

    // A call that goes round the disabled box still runs nothing.
    f.EditQuery->setPlainText(QStringLiteral("delete from au_2025"));
    // The slot is called directly because a click on a disabled button does nothing and would
    // prove only the button's state. The row count still at 2 shows that the check is made in the
    // command too.
    f.ButtonEseguiQueryClick();
    EXPECT_EQ(valore(TIstruzioneSQL("select count(*) from au_2025")).toInt(), 2);
    EXPECT_EQ(messaggi(), QStringList{f.LabelAmministratore->text()});

    // No administrator account yet: the window says how to get one.
    f.ButtonAccessoAmministratore->click();
    EXPECT_EQ(messaggi().value(0),
              QStringLiteral("Non esiste alcun account amministratore.\r\nCrearne uno in Gestione accounts per "
                             "abilitare la query libera e l'eliminazione delle tabelle."));

    ASSERT_TRUE(SalvaAccount(account(QStringLiteral("capo"), ACCOUNT_AMMINISTRATORE)));
    ASSERT_TRUE(SalvaAccount(account(QStringLiteral("mario"), ACCOUNT_UTENTE_STANDARD)));
    // Name and password are right here, so the refusal that follows comes from the kind of account
    // and not from a failed login.
    login(QStringLiteral("mario"));
    f.ButtonAccessoAmministratore->click();
    EXPECT_EQ(messaggi(),
              QStringList{QStringLiteral(
                  "Per eseguire query libere ed eliminare tabelle è necessario avere i diritti di amministratore")});
    EXPECT_FALSE(f.ButtonEseguiQuery->isEnabled());

    login(QStringLiteral("capo"));
    f.ButtonAccessoAmministratore->click();
    // The window keeps the name of the account that opened the gate, and the label that gave the
    // reason for the block now shows that name.
    EXPECT_EQ(f.AccountAmministratore(), QStringLiteral("capo"));
    EXPECT_TRUE(f.EditQuery->isEnabled());
    EXPECT_TRUE(f.ButtonEseguiQuery->isEnabled());
    EXPECT_TRUE(f.ButtonEliminaTabella->isEnabled());
    EXPECT_EQ(f.LabelAmministratore->text(), QStringLiteral("Amministratore: capo"));

    // A statement runs as written, quotes and all.
    f.EditQuery->setPlainText(QStringLiteral("update au_2025 set nome = 'L''ALTRO' where key1 = 'K1'"));
    // The two quotes inside the SQL literal are one apostrophe to the engine. Reading back L'ALTRO
    // shows that the text was neither escaped again nor altered on its way.
    f.ButtonEseguiQuery->click();
    EXPECT_EQ(valore(TIstruzioneSQL("select nome from au_2025 where key1 = 'K1'")).toString(),
              QStringLiteral("L'ALTRO"));
    EXPECT_EQ(messaggi(), QStringList{QStringLiteral("Operazione completata\r\n\r\nComando: Esegui query")});

    // A query shows its rows.
    int righe = -1;
    ui->dialogScripts.push_back([&righe](QDialog& d) {
        if (auto* g = dynamic_cast<TDBGridForm*>(&d))
            righe = g->TableView->model()->rowCount();
        return int(QDialog::Rejected);
    });
    // The blanks around the statement are part of the test: it must still be recognised as a query
    // and open the grid, not be run as a command.
    f.EditQuery->setPlainText(QStringLiteral("  select key1, nome from au_2025 order by key1  "));
    f.ButtonEseguiQuery->click();
    EXPECT_EQ(righe, 2);
    ASSERT_FALSE(dialoghi().isEmpty());
    EXPECT_TRUE(dialoghi().last().contains(QStringLiteral("Esegui query")));

    // A wrong statement is reported as an error, and nothing else happens.
    const int errori = erroriMostrati();
    f.EditQuery->setPlainText(QStringLiteral("select * from tabella_che_non_esiste"));
    f.ButtonEseguiQuery->click();
    EXPECT_EQ(erroriMostrati(), errori + 1);

    // The drop, confirmed.
    f.RadioGroupFiltro->button(FILTRO_TUTTE)->click();
    ASSERT_TRUE(f.SelezionaTabella(QStringLiteral("zz_estranea")));
    messaggi();
    // Answers are queued before the click, because the question is asked and answered while the
    // click is still being handled.
    ui->questionAnswers.push_back(MR_YES);
    f.ButtonEliminaTabella->click();
    // Both sides are checked: the table is gone from the database, and the list has been refreshed
    // without its line.
    EXPECT_FALSE(EsisteTabella(QStringLiteral("zz_estranea"), false));
    EXPECT_FALSE(elenco(f).contains(QStringLiteral("zz_estranea")));
    EXPECT_EQ(messaggi(), QStringList{QStringLiteral(
                              "Operazione completata\r\n\r\nComando: Elimina tabella\r\nNome tabella: zz_estranea")});
}

// Goes through the buttons one by one. For those that open a window the title is enough; backup,
// restore, import and emptying are followed as far as the folder they ask for or the rows they
// change.
TEST_P(ListEditDBGridFormTest, EachCommandReachesItsWindow)
{
    TListEditDBGridForm f;
    apri(f);
    ASSERT_TRUE(f.SelezionaTabella(QStringLiteral("au_2025")));
    struct Caso {
        QToolButton* pulsante;
        QString finestra; // title of the window it opens, or the kind of picker
    };
    const QList<Caso> casi{
        {f.ButtonModificaTabella, QStringLiteral("au_2025")},
        {f.ButtonSQLServerInfo, QStringLiteral("Informazioni sul server del database")},
        {f.ButtonCtrlElementi, QStringLiteral("Controllo elementi")},
        {f.ButtonEliminaElementi, QStringLiteral("Cancella elementi")},
        {f.ButtonEliminaCodFisc, QStringLiteral("Elimina codice fiscale")},
        {f.ButtonRenameCodFisc, QStringLiteral("Sostituzione dichiarante")},
        {f.ButtonCloneCodFisc, QStringLiteral("Duplica dichiarante")},
        {f.ButtonCercaTesto, QStringLiteral("Cerca testo")},
    };
    for (const Caso& c : casi) {
        // Clearing the record before each click lets the check ask for exactly one dialog with
        // that title: a second window, or one left from the button before, would make the lists
        // differ.
        ui->shown.clear();
        c.pulsante->click();
        EXPECT_EQ(dialoghi(), QStringList{c.finestra}) << c.pulsante->text().toStdString();
    }

    ui->shown.clear();
    f.ButtonVisualizzaTabella->click();
    ASSERT_EQ(dialoghi().size(), 1);
    // Only part of the title is compared, as the table's name is what matters here.
    EXPECT_TRUE(dialoghi().first().contains(QStringLiteral("au_2025")));

    // The XML set is written into the folder picked.
    QTemporaryDir set;
    ui->shown.clear();
    ui->fileAnswers.push_back(set.path());
    f.ButtonBackupInXML->click();
    EXPECT_EQ(ui->count(QStringLiteral("file")), 1);
    // The set has a file for this table whose name ends in "@au_2025.xml"; the part before the "@"
    // is left open by the pattern.
    EXPECT_FALSE(QDir(set.path()).entryList({QStringLiteral("*@au_2025.xml")}, QDir::Files).isEmpty());
    // Restore and import begin by asking for their folder (cancelled here).
    for (QToolButton* b : {f.ButtonRestoreInXML, f.ButtonImportaDatabase}) {
        ui->shown.clear();
        b->click();
        EXPECT_EQ(ui->count(QStringLiteral("file")), 1) << b->text().toStdString();
    }

    // Emptying asks first, then reports and refreshes the row count.
    f.CheckBoxNumeroRecord->setChecked(true);
    ASSERT_TRUE(f.SelezionaTabella(QStringLiteral("au_2025")));
    messaggi();
    // "No" comes first, while there are rows to lose: the count must still be 2. The same click
    // with "Yes" then empties the table, which shows that the answer alone made the difference.
    ui->questionAnswers.push_back(MR_NO);
    f.ButtonSvuotaTabella->click();
    EXPECT_EQ(valore(TIstruzioneSQL("select count(*) from au_2025")).toInt(), 2);
    ui->questionAnswers.push_back(MR_YES);
    f.ButtonSvuotaTabella->click();
    EXPECT_EQ(valore(TIstruzioneSQL("select count(*) from au_2025")).toInt(), 0);
    // The current item is read again after the command: the same table must still be selected,
    // with its count brought up to date.
    EXPECT_EQ(f.TreeListTabelle->currentItem()->text(3), QStringLiteral("0"));
    EXPECT_EQ(messaggi().last(),
              QStringLiteral("Operazione completata\r\n\r\nComando: Svuota tabella\r\nNome tabella: au_2025"));

    // Without a selected table the table commands say so.
    f.TreeListTabelle->setCurrentItem(nullptr);
    f.ButtonRicreaIndice->click();
    EXPECT_EQ(messaggi().last(), QStringLiteral("Nessuna tabella selezionata"));
    EXPECT_EQ(erroriMostrati(), 0);
}

// Goes through ViewModificaTabelle instead of building the window in the test, to cover the path
// that creates, fills and shows it. The script runs while the dialog is open, the only time its
// list can be read from here.
TEST_P(ListEditDBGridFormTest, EntryShowsTheWindowAndLoadsTheList)
{
    // -1 would mean that the script never reached the window and 0 that the list was empty; the
    // check for more than 0 catches both.
    int tabelle = -1;
    ui->dialogScripts.push_back([&tabelle](QDialog& d) {
        auto* f = dynamic_cast<TListEditDBGridForm*>(&d);
        if (!f)
            return int(QDialog::Rejected);
        f->show();
        QApplication::processEvents();
        tabelle = f->TreeListTabelle->topLevelItemCount();
        return int(QDialog::Rejected);
    });
    ViewModificaTabelle();
    EXPECT_EQ(dialoghi(), QStringList{QStringLiteral("Manutenzione tabelle")});
    EXPECT_GT(tabelle, 0);
}

// An operator at the real question boxes: presses "Si" or Escape on a question and
// "OK" on a message, and notes what each showed.
class Operatore {
public:
    // The answer to every question this operator meets; it has to be set before the click that
    // asks.
    bool premiSi = false;
    QStringList domande;  // text [buttons]
    QStringList messaggi; // the messages' texts
    QStringList guasti;   // a question Escape could not close

    // A real message box blocks the click that opened it, but its own event loop still runs
    // timers. The timer looks every 20 ms for a box to answer, so the object must exist before the
    // click. The timer is a member, so it ends together with the object its lambda points to.
    Operatore()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { guarda(); });
        m_timer.start();
    }

private:
    // One look at the screen. A box without a "Si" button is a message: its text is noted and its
    // first button pressed. A question is noted once, however many ticks it stays open, then
    // answered according to premiSi.
    void guarda()
    {
        // The box may not be there yet, or not be visible yet; the next tick looks again.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        QStringList bottoni;
        for (QAbstractButton* b : box->buttons())
            bottoni << b->text();
        if (!bottoni.contains(QStringLiteral("Si"))) {
            // For a message the informative text is what is kept, while for a question it is the
            // main text.
            messaggi << box->informativeText();
            box->buttons().constFirst()->click();
            return;
        }
        // A question still open is answered again at each tick. The first tick notes it and sets
        // the count to 0, the next ten bring it to 10 and try again, and the twelfth finds 11 and
        // gives up. Without this limit a box that ignores the key would hang the test.
        if (box == m_ultima && ++m_volte > 10) {
            // Escape did nothing: say so and close it, so that the test goes on
            guasti << box->text();
            // Closes the box from code, so that the blocked click returns and the failure can be
            // reported through guasti.
            box->done(0);
            return;
        }
        if (box != m_ultima) {
            m_ultima = box;
            m_volte = 0;
            // Text and buttons go into one string, for example "... [Si|No]", so the test can
            // check the wording and the choice offered together.
            domande << box->text() + QStringLiteral(" [") + bottoni.join(QLatin1Char('|')) + QLatin1Char(']');
        }
        if (premiSi) {
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QStringLiteral("Si"))
                    b->click();
        } else {
            // A real key press on the box, since what is tested is that the box itself reacts to
            // Escape; closing it from code would always work.
            QTest::keyClick(box, Qt::Key_Escape);
        }
    }
    QTimer m_timer;
    // QPointer becomes null when its box is destroyed, so a new box created at the same address is
    // not taken for the old one and gets its own entry and count.
    QPointer<QMessageBox> m_ultima;
    int m_volte = 0;
};

// Emptying, dropping a table and compacting the database ask through the real question
// box: "Si" carries the command out, Escape gives it up.
TEST_P(ListEditDBGridFormTest, MaintenanceQuestionsCanBeConfirmedAndEscapeCancels)
{
    // The drop needs an administrator. The account is saved and its name given to the window
    // directly, as the login has its own test above.
    ASSERT_TRUE(SalvaAccount(account(QStringLiteral("capo"), ACCOUNT_AMMINISTRATORE)));
    TListEditDBGridForm f;
    apri(f);
    f.ImpostaAccountAmministratore(QStringLiteral("capo"));
    f.RadioGroupFiltro->button(FILTRO_TUTTE)->click();
    // One command to try. eseguito tells from the database whether the command did its work; it is
    // empty for the compaction, which is judged by its completion message alone.
    struct Caso {
        QToolButton* pulsante;
        QString tabella; // the table selected, if any
        QString domanda;
        std::function<bool()> eseguito;
        QString completato;
    };
    const QList<Caso> casi{
        {f.ButtonSvuotaTabella, QStringLiteral("au_2025"), QStringLiteral("verrà svuotata"),
         [this] { return valore(TIstruzioneSQL("select count(*) from au_2025")).toInt() == 0; },
         QStringLiteral("Comando: Svuota tabella")},
        {f.ButtonEliminaTabella, QStringLiteral("zz_estranea"), QStringLiteral("verrà cancellata"),
         [] { return !EsisteTabella(QStringLiteral("zz_estranea"), false); }, QStringLiteral("Comando: Elimina tabella")},
        {f.ButtonCompattaDatabase, QString(), QStringLiteral("compressione del database"), nullptr,
         QStringLiteral("Comando: Compressione del database")},
    };
    // From here on questions open real boxes. SetUiService hands back the service that was in
    // place, and this variable keeps it alive until it is put back at the end.
    std::unique_ptr<UiService> scriptata = SetUiService(CreateQtUiService());
    for (const Caso& c : casi) {
        const std::string nome = c.pulsante->text().toStdString();
        // Escape is tried before "Si", because the confirmed pass empties or drops the table and
        // would leave nothing for a cancelled pass to preserve.
        for (const bool si : {false, true}) {
            if (!c.tabella.isEmpty()) {
                ASSERT_TRUE(f.SelezionaTabella(c.tabella)) << nome;
            }
            // A new operator for each pass, so that its lists hold only what this click showed,
            // and its timer stops at the end of the pass.
            Operatore operatore;
            operatore.premiSi = si;
            c.pulsante->click();
            // Exactly one question: with none the command would have run unasked, and with two the
            // first answer would not have settled it.
            ASSERT_EQ(operatore.domande.size(), 1) << nome;
            EXPECT_TRUE(operatore.domande[0].contains(c.domanda)) << operatore.domande[0].toStdString();
            EXPECT_TRUE(operatore.domande[0].endsWith(QStringLiteral("[Si|No]"))) << operatore.domande[0].toStdString();
            EXPECT_EQ(operatore.guasti, QStringList()) << nome << ": Escape does not close the question";
            const bool completato = operatore.messaggi.join(QLatin1Char('\n')).contains(c.completato);
            // The completion message must appear if and only if "Si" was pressed; after Escape the
            // same text would be a false report.
            EXPECT_EQ(completato, si) << nome << (si ? " confirmed" : " cancelled");
            if (c.eseguito) {
                EXPECT_EQ(c.eseguito(), si) << nome << (si ? " confirmed" : " cancelled");
            }
        }
    }
    // The scripted service goes back before the fixture is taken down, so that what runs
    // afterwards finds the one it started with.
    SetUiService(std::move(scriptata));
}


// ---------------------------------------------------------------- a table's rows and structure

TTabellaXML leggiXML(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        // ASSERT cannot be used in a function that returns a value. The failure is recorded here
        // and the empty table returned lets the caller's own checks go on.
        ADD_FAILURE() << "file mancante: " << file.toStdString();
        return {};
    }
    return BytesToTabellaXML(f.readAll());
}

// Checks the fixed widths of the structure listing, the SQL name of some types, and the rule that
// key columns lead the chosen ones.
TEST(StrutturaTabella, LinesTypesAndKeysFirst)
{
    const TListaCampiDef campi{{"key1", tcText, 16}, {"key2", tcInteger, 0}, {"importo", tcFloat, 0},
                               {"data", tcDate, 0}, {"nota", tcMemo, 0}, {"x", tcUnknown, 0}};
    const QStringList righe = RigheStrutturaTabella(campi);
    // Two lines of heading and one for each of the six fields, so that field n stands at index n +
    // 1.
    ASSERT_EQ(righe.size(), 8);
    EXPECT_EQ(righe[0], QStringLiteral("Indice  Nome                          Tipo                Size    "));
    EXPECT_EQ(righe[2], QStringLiteral("1       key1                          varchar                   16"));
    EXPECT_EQ(righe[7].mid(38, 20).trimmed(), QStringLiteral("Unknown"));
    EXPECT_EQ(TipoSQLStruttura(tcText, 16), QStringLiteral("varchar(16)"));
    EXPECT_EQ(TipoSQLStruttura(tcPercent, 0), QStringLiteral("decimal(6,3)"));
    EXPECT_EQ(TipoSQLStruttura(tcUnknown, 0), QStringLiteral("Tipo campo non trovato?"));
    // key1 and key2 are put in front even when they were not chosen. In the next line key2 was
    // chosen and still appears once. In the last one the fields have no keys, and nothing is
    // added.
    EXPECT_EQ(CampiStrutturaConChiavi({"importo"}, campi), (QStringList{"key1", "key2", "importo"}));
    EXPECT_EQ(CampiStrutturaConChiavi({"key2", "importo"}, campi), (QStringList{"key1", "key2", "importo"}));
    EXPECT_EQ(CampiStrutturaConChiavi({"a"}, {{"a", tcText, 5}}), QStringList{"a"});
}

TEST(StoricoBackup, NamesDatesAndSizesOfTheBackupFiles)
{
    QTemporaryDir d;
    // Writes a file of the given size. Only name and length matter: the contents are not a backup.
    const auto scrivi = [&d](const QString& nome, int byte) {
        QFile f(d.path() + "/" + nome);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(byte, 'x'));
    };
    // Eight digits are a date without a time, read as midnight; fourteen carry the time as well.
    // The database name has an underscore of its own, so the name cannot simply be cut at the
    // first one after the prefix.
    scrivi("backup_local_dzt_ab_20250102.bak", 10);
    scrivi("backup_local_dzt_ab_20250103141516.bak", 2048);
    scrivi("altro.txt", 1);
    const QVector<TVoceBackup> v = StoricoBackup(d.path(), "local");
    // Two of the three files count: altro.txt does not follow the naming and is passed over
    // without an error.
    ASSERT_EQ(v.size(), 2);
    // The later date comes first. Both files were written a moment ago, so the order and the dates
    // come from their names.
    EXPECT_EQ(v[0].Database, QStringLiteral("dzt_ab"));
    EXPECT_EQ(v[0].Data, QDateTime(QDate(2025, 1, 3), QTime(14, 15, 16)));
    EXPECT_EQ(v[0].Dimensione, 2048);
    EXPECT_EQ(v[1].Data, QDateTime(QDate(2025, 1, 2), QTime(0, 0)));
}

TEST(StoricoRestore, RecordedRestoresNewestFirstOddLinesPassedOver)
{
    QTemporaryDir d;
    QFile f(FileStoricoRestore(d.path()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One line for each restore, with tabs between moment, database, kind, user, computer and
    // source. "rotta" has too few fields and "Z" is no known kind, so three of the five lines
    // remain. They are not in date order in the file, which makes the sorting visible.
    f.write("20250102030405\tdzt_a\tD\tcapo\tPC1\t/bak/backup_dzt_a.bak\r\n"
            "rotta\r\n"
            "20250301000000\tdzt_a\tI\tanna\tPC2\t/xml/set\r\n"
            "20250401000000\tdzt_a\tZ\tanna\tPC2\t/xml/set\r\n"
            "20250201101010\tdzt_b\tX\tmario\tPC3\t/xml/altro\r\n");
    // Closed before it is read: until then the text may still be in this QFile's buffer and not on
    // disk.
    f.close();
    const QVector<TVoceRestore> v = StoricoRestore(d.path());
    ASSERT_EQ(v.size(), 3);
    EXPECT_EQ(v[0].Tipo, TTipoRestore::ImportazioneXML);
    EXPECT_EQ(v[1].Database, QStringLiteral("dzt_b"));
    EXPECT_EQ(v[2].Data, QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)));
    EXPECT_EQ(v[2].Utente, QStringLiteral("capo"));
    EXPECT_EQ(v[2].Computer, QStringLiteral("PC1"));
    EXPECT_EQ(v[2].File, QStringLiteral("/bak/backup_dzt_a.bak"));
    // An import adds to what is there, while a restore from XML replaces it.
    EXPECT_FALSE(RestoreSostituisce(TTipoRestore::ImportazioneXML));
    EXPECT_TRUE(RestoreSostituisce(TTipoRestore::XML));
    // A folder that does not exist gives an empty history, not an error.
    EXPECT_TRUE(StoricoRestore(d.path() + "/manca").isEmpty());
}

// A round trip: the table goes out to a file, is changed, and comes back from it. The file written
// in one step is the input of the next, so the order of the blocks matters.
TEST_P(ListEditDBGridFormTest, TableToXMLAndBack)
{
    TListEditDBGridForm f;
    apri(f);
    f.RadioGroupFiltro->button(FILTRO_TUTTE)->click();
    QTemporaryDir dir;
    const QString file = dir.path() + "/au_2025.xml";

    // every row, then only the chosen one
    ASSERT_TRUE(f.SelezionaTabella("au_2025"));
    ui->fileAnswers.push_back(dir.path());
    // "Yes" exports every row without opening the grid; "No", a few lines below, opens it so that
    // the rows can be picked.
    ui->questionAnswers.push_back(MR_YES);
    f.ButtonExpXML->click();
    EXPECT_EQ(leggiXML(file).Righe.size(), 2u);
    EXPECT_TRUE(messaggi().last().contains("Comando: Esportazione tabella in formato XML"));
    ui->fileAnswers.push_back(dir.path());
    ui->questionAnswers.push_back(MR_NO);
    // scegli answers the pick grid by marking the rows for which the function returns true; here
    // K2 alone.
    ui->dialogScripts.push_back(scegli([](TDataSet& ds) { return ds.FieldByName("key1").AsString() == "K2"; }));
    f.ButtonExpXML->click();
    TTabellaXML una = leggiXML(file);
    ASSERT_EQ(una.Righe.size(), 1u);
    EXPECT_EQ(una.Righe[0].at(0).toString(), QStringLiteral("K2"));
    EXPECT_EQ(una.Colonne.size(), leggiXML(file).Colonne.size());

    // the whole table again, then changed at home: "Si" puts the file's rows back over it
    ui->fileAnswers.push_back(dir.path());
    ui->questionAnswers.push_back(MR_YES);
    // Needed because the export before this one left a file with K2 alone; the import that follows
    // has to find both rows.
    f.ButtonExpXML->click();
    // One row changed and one deleted, so the import must do two things: put back a value and
    // bring back a missing row.
    esegui(TIstruzioneSQL("update au_2025 set cogn_rag_s = ? where key1 = ?", {"CAMBIATO", "K1"}));
    esegui(TIstruzioneSQL("delete from au_2025 where key1 = ?", {"K2"}));
    ui->fileAnswers.push_back(file);
    ui->questionAnswers.push_back(MR_YES);
    ui->dialogScripts.push_back(scegli([](TDataSet&) { return true; }));
    f.ButtonImpXML->click();
    EXPECT_EQ(valore(TIstruzioneSQL("select count(*) from au_2025")).toInt(), 2);
    EXPECT_EQ(valore(TIstruzioneSQL("select cogn_rag_s from au_2025 where key1 = ?", {"K1"})).toString(), "ROSSI");
    EXPECT_TRUE(messaggi().last().endsWith("Record importati: 2")) << messaggi().join('|').toStdString();
    // "No" appends them into another table of the same columns
    esegui(TIstruzioneSQL("create table zz_copia (key1 varchar(16), cogn_rag_s varchar(60))"));
    // The table was created behind the window's back, so the list is rebuilt before it can be
    // selected.
    f.BuildModificaTabelle();
    ASSERT_TRUE(f.SelezionaTabella("zz_copia"));
    ui->fileAnswers.push_back(file);
    ui->questionAnswers.push_back(MR_NO);
    ui->dialogScripts.push_back(scegli([](TDataSet& ds) { return ds.FieldByName("key1").AsString() == "K1"; }));
    f.ButtonImpXML->click();
    EXPECT_EQ(valore(TIstruzioneSQL("select cogn_rag_s from zz_copia")).toString(), "ROSSI");

    // a new table named as the file; not twice, and not under a name SQL cannot carry
    ASSERT_TRUE(QFile::copy(file, dir.path() + "/zz_nuova.xml"));
    // The new table takes its name from the file: "zz_nuova.xml" gives zz_nuova. The file is a
    // copy of the one exported above, hence the two rows.
    ui->fileAnswers.push_back(dir.path() + "/zz_nuova.xml");
    f.ButtonCreaTabellaDaXML->click();
    EXPECT_EQ(valore(TIstruzioneSQL("select count(*) from zz_nuova")).toInt(), 2);
    // After the creation the list has been refreshed and the new table is the selected one.
    EXPECT_EQ(f.TabellaSelezionata(), QStringLiteral("zz_nuova"));
    ui->fileAnswers.push_back(dir.path() + "/zz_nuova.xml");
    f.ButtonCreaTabellaDaXML->click();
    EXPECT_TRUE(messaggi().last().contains("Tabella già esistente"));
    // The name holds a blank and a semicolon followed by an SQL word. It has to be refused with a
    // message before it becomes part of a statement.
    ASSERT_TRUE(QFile::copy(file, dir.path() + "/zz nuova; drop.xml"));
    ui->fileAnswers.push_back(dir.path() + "/zz nuova; drop.xml");
    f.ButtonCreaTabellaDaXML->click();
    EXPECT_TRUE(messaggi().last().startsWith("Impossibile creare una nuova tabella."));

    // the structure alone: the columns and no rows
    ASSERT_TRUE(f.SelezionaTabella("au_2025"));
    ui->fileAnswers.push_back(dir.path());
    // Written under the same file name as the exports above. No rows in it now means that the
    // earlier contents were replaced.
    f.ButtonEsportaStrutturaTabellaXML->click();
    const TTabellaXML struttura = leggiXML(file);
    EXPECT_TRUE(struttura.Righe.empty());
    EXPECT_EQ(struttura.Colonne.size(), colonne("au_2025").size());
}

TEST_P(ListEditDBGridFormTest, StructureViewAndWorkbook)
{
    // a wide table: at most 254 columns reach the workbook
    QStringList defs;
    // 300 columns is above the limit, so the cut must be seen to happen.
    for (int i = 1; i <= 300; ++i)
        defs << QStringLiteral("c%1 varchar(5)").arg(i);
    esegui(TIstruzioneSQL("create table zz_larga (" + defs.join(", ") + ")"));
    esegui(TIstruzioneSQL("create table zz_dati (key1 varchar(16), key2 decimal(6,0), nome varchar(30), importo decimal(15,5))"));
    esegui(TIstruzioneSQL("insert into zz_dati (key1, key2, nome, importo) values (?, ?, ?, ?)", {"K1", 1, "ANNA", 12.5}));
    TListEditDBGridForm f;
    apri(f);
    f.RadioGroupFiltro->button(FILTRO_TUTTE)->click();

    ASSERT_TRUE(f.SelezionaTabella("zz_dati"));
    // The structure is shown through the log window, whose lines the scripted service records with
    // the title in square brackets in front.
    f.ButtonStrutturaTabella->click();
    ASSERT_FALSE(ui->logLines.isEmpty());
    EXPECT_TRUE(ui->logLines.last().startsWith("[Struttura tabella] Indice  Nome")) << ui->logLines.last().toStdString();
    // The line expected for the third field, built with the listing's widths: index in 8, name in
    // 30, type in 20, and size on the right in 8.
    const QString riga = QString("3").leftJustified(8) + QString("nome").leftJustified(30)
                         + QString("varchar").leftJustified(20) + QString("30").rightJustified(8);
    EXPECT_TRUE(ui->logLines.last().contains(riga)) << ui->logLines.last().toStdString();

    QTemporaryDir dir;
    // with data, "nome" then "importo" chosen: the keys come first, values under their names
    ui->dialogScripts.push_back(scegli([](TDataSet& ds) {
        const QString n = ds.FieldByName("nome_campo").AsString();
        return n == "importo" || n == "nome";
    }));
    ui->fileAnswers.push_back(dir.path());
    ui->questionAnswers.push_back(MR_NO); // do not open it
    f.ButtonEsportaStrutturaTabellaXLSDati->click();
    Workbook wb;
    ASSERT_TRUE(wb.load(dir.path() + "/zz_dati.xlsx")) << wb.errorText().toStdString();
    // Two keys added and two columns picked. Row 0 of the sheet has the names, row 1 the SQL types
    // and row 2 the first row of data.
    EXPECT_EQ(wb.colCount(0), 4);
    QStringList nomi, tipi, valori;
    for (int c = 0; c < 4; ++c) {
        nomi << wb.cell(0, 0, c).text;
        tipi << wb.cell(0, 1, c).text;
        valori << wb.cell(0, 2, c).text;
    }
    EXPECT_EQ(nomi, (QStringList{"key1", "key2", "nome", "importo"}));
    EXPECT_EQ(tipi.at(0), QStringLiteral("varchar(16)"));
    EXPECT_EQ(valori.at(0), QStringLiteral("K1"));
    EXPECT_EQ(valori.at(2), QStringLiteral("ANNA"));
    // The text has a decimal comma. Only its beginning is compared, since the column has five
    // decimals and zeros may follow the 5.
    EXPECT_TRUE(valori.at(3).startsWith(QStringLiteral("12,5"))) << valori.at(3).toStdString();
    EXPECT_TRUE(ui->last("question")->text.startsWith("Aprire il file: "));

    ASSERT_TRUE(f.SelezionaTabella("zz_larga"));
    ui->dialogScripts.push_back(scegli([](TDataSet&) { return true; }));
    ui->fileAnswers.push_back(dir.path());
    ui->questionAnswers.push_back(MR_NO);
    f.ButtonEsportaStrutturaTabellaXLS->click();
    ASSERT_TRUE(wb.load(dir.path() + "/zz_larga.xlsx")) << wb.errorText().toStdString();
    // Every column was picked, so the limit and not the choice decides how many are written.
    EXPECT_EQ(wb.colCount(0), MAX_COLONNE_STRUTTURA);
    // Names and types only. This is the button without data, so there is no third row.
    EXPECT_EQ(wb.rowCount(0), 2) << "the structure alone";
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST_P(ListEditDBGridFormTest, DbfRowsImportedAndBackupsListed)
{
    QTemporaryDir dir;
    const QString dbf = dir.path() + "/VECCHI.DBF";
    {
        QFile f(dbf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each field has name, type, length and decimals, and each row a flag for "deleted" before
        // its values. The names are in capitals, while the table's columns are written in lower
        // case elsewhere; the import has to match them all the same.
        f.write(TabellaDbf({{"KEY1", 'C', 16, 0}, {"COGN_RAG_S", 'C', 60, 0}, {"NOME", 'C', 30, 0}},
                           {{false, {"D1", "DBF UNO", "A"}}, {false, {"D2", "DBF DUE", "B"}}, {false, {"D3", "DBF TRE", "C"}}}));
    }
    TListEditDBGridForm f;
    apri(f);
    ASSERT_TRUE(f.SelezionaTabella("au_2025"));
    ui->fileAnswers.push_back(dbf);
    // Two of the three rows are picked. Added to the fixture's two they make the four counted
    // below, so the import keeps the rows already there.
    ui->dialogScripts.push_back(scegli([](TDataSet& ds) { return ds.FieldByName("KEY1").AsString() != "D2"; }));
    ui->questionAnswers.push_back(MR_YES);
    f.ButtonImportaDBFClick();
    EXPECT_EQ(valore(TIstruzioneSQL("select count(*) from au_2025")).toInt(), 4);
    EXPECT_EQ(valore(TIstruzioneSQL("select cogn_rag_s from au_2025 where key1 = ?", {"D3"})).toString(), "DBF TRE");
    EXPECT_TRUE(messaggi().last().startsWith("Operazione di importazione completata\r\nRecord importati: 2"));

    // the backup folder's files, newest first, in a grid window
    const QString cartella = GetDirectoryBackup();
    ASSERT_FALSE(cartella.isEmpty());
    // The same pattern as in the history test above: instance, database and a fourteen-digit
    // moment. The instance is asked of the program, as it differs between engines.
    const QString backup = cartella + "backup_" + GetIstanzaBackup() + "_" + nomeDb + "_20250105101112.bak";
    {
        QFile b(backup);
        ASSERT_TRUE(b.open(QIODevice::WriteOnly));
        b.write("x");
    }
    QStringList righe;
    // Notes database (column 1) and date (column 0) of each row, joined by "|", while the grid is
    // open. The check then finds 20250105101112 as 05/01/2025 10:11:12.
    ui->dialogScripts.push_back([&righe](QDialog& d) {
        d.show();
        QApplication::processEvents();
        if (auto* v = d.findChild<QTableView*>())
            for (int r = 0; r < v->model()->rowCount(); ++r)
                righe << v->model()->index(r, 1).data().toString() + "|" + v->model()->index(r, 0).data().toString();
        return int(QDialog::Rejected);
    });
    f.ButtonHistoryBackup->click();
    EXPECT_TRUE(dialoghi().contains("History Backup")) << dialoghi().join(',').toStdString();
    EXPECT_TRUE(righe.contains(nomeDb + "|05/01/2025 10:11:12")) << righe.join(',').toStdString();
    // This file is in the program's backup folder and not in the temporary one, so it is removed
    // by hand.
    QFile::remove(backup);
    EXPECT_EQ(erroriMostrati(), 0);
}

} // namespace

// Creates a table from a definition stored in the database: first a good one, then the same again,
// and last one whose table name is really a piece of SQL.
TEST_P(ListEditDBGridFormTest, TableMadeFromAStoredResFile)
{
    // The definition names its table ZZ_Prova, while the statements below use zz_prova: the table
    // must be reachable under the lower-case name.
    const QByteArray res = "[globale]\r\nFileDBF=ZZ_Prova\r\n\r\n[key1]\r\nPosizione=1\r\nTipoCampo=A\r\nLenCampo=16\r\n\r\n"
                           "[importo]\r\nPosizione=2\r\nTipoCampo=N\r\n\r\n";
    ASSERT_TRUE(AggiornaFileTabella("tbl_file_res", "zz-prova.res", res, "29991231000000"));
    // Here FileDBF would end one statement and begin a drop of au_2025 if it were pasted into the
    // SQL. That the table still exists at the end is the proof that it was not.
    ASSERT_TRUE(AggiornaFileTabella("tbl_file_res", "zz-nome.res",
                                    "[globale]\r\nFileDBF=zz x; drop table au_2025\r\n\r\n[key1]\r\nPosizione=1\r\n"
                                    "TipoCampo=A\r\nLenCampo=16\r\n",
                                    "29991231000000"));
    TListEditDBGridForm f;
    apri(f);
    // the stored ".res" names in the pick list, one chosen with OK
    auto prendi = [](const char* nome) {
        return [nome](QDialog& d) {
            auto* g = dynamic_cast<TDBGridForm*>(&d);
            // EXPECT and not ASSERT, since the lambda returns a value; the null case is therefore
            // handled on its own in the next line.
            EXPECT_NE(g, nullptr);
            if (!g)
                return int(QDialog::Rejected);
            EXPECT_EQ(g->windowTitle(), QStringLiteral("Selezione file res"));
            EXPECT_TRUE(g->DataSet()->Locate("key1", QString::fromLatin1(nome)));
            g->ButtonOk->click();
            return d.result();
        };
    };
    ui->dialogScripts.push_back(prendi("zz-prova.res"));
    f.ButtonCreaTabellaDaRes->click();
    EXPECT_TRUE(messaggi().join('|').contains("Comando: Crea tabella da file res")) << messaggi().join('|').toStdString();
    // Filling both columns shows that the table has the fields of the definition, with importo
    // able to hold decimals.
    esegui(TIstruzioneSQL("insert into zz_prova (key1, importo) values (?, ?)", {"K1", 12.5}));
    EXPECT_EQ(valore(TIstruzioneSQL("select importo from zz_prova")).toDouble(), 12.5);

    // again: the table is there, nothing is touched
    ui->dialogScripts.push_back(prendi("zz-prova.res"));
    f.ButtonCreaTabellaDaRes->click();
    EXPECT_TRUE(messaggi().join('|').contains("Tabella già esistente"));
    // The row inserted above is still there, so the second attempt neither emptied nor made the
    // table again.
    EXPECT_EQ(valore(TIstruzioneSQL("select count(*) from zz_prova")).toInt(), 1);

    // a name that is not a plain name never reaches a statement
    ui->dialogScripts.push_back(prendi("zz-nome.res"));
    f.ButtonCreaTabellaDaRes->click();
    EXPECT_TRUE(EsisteTabella("au_2025", false));
    EXPECT_TRUE(messaggi().join('|').contains("Impossibile creare la tabella.")) << messaggi().join('|').toStdString();
}

namespace {

// "12,34 MB" as MB, -1 when the text is not written as the program writes sizes.
double megabyte(const QString& riga, const QString& prefisso)
{
    // Thousands in groups of three with a point, exactly two decimals after a comma, then " MB"
    // and nothing else. "1234,56 MB" or "1,5 MB" do not match, so the way the size is written is
    // tested along with the number.
    static const QRegularExpression forma(QStringLiteral("^(\\d{1,3}(?:\\.\\d{3})*,\\d{2}) MB$"));
    const QRegularExpressionMatch m = forma.match(riga.mid(prefisso.size()));
    if (!riga.startsWith(prefisso) || !m.hasMatch())
        return -1;
    return m.captured(1).remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

} // namespace

// "Compatta database" counts what the engine still keeps in its log, and shows the
// sizes with two decimals: rows written just before (in the log, on SQLite) count, and
// rows deleted give their room back.
TEST_P(ListEditDBGridFormTest, CompactionCountsTheLogAndShowsSizesAsTheProgramDoes)
{
    // A table made to be filled and emptied, so that the room to give back is of known size and
    // the program's own tables are not involved.
    esegui(TIstruzioneSQL("create table zz_pieno (testo varchar(1000))"));
    // the server's own cleaning would give the deleted space back before the compaction does
    if (postgres())
        esegui(TIstruzioneSQL("alter table zz_pieno set (autovacuum_enabled = false)"));
    esegui(TIstruzioneSQL("insert into zz_pieno (testo) values (?)", {QString(1000, QLatin1Char('x'))}));
    // Each insert doubles the table: one row becomes 2048 after eleven turns.
    for (int i = 0; i < 11; ++i) // 2048 rows of 1000 characters: 2 MB
        esegui(TIstruzioneSQL("insert into zz_pieno (testo) select testo from zz_pieno"));
    ASSERT_EQ(valore(TIstruzioneSQL("select count(*) from zz_pieno")).toInt(), 2048);
    esegui(TIstruzioneSQL("delete from zz_pieno"));
    // Has to come after the delete and before the compaction: a snapshot still open would make the
    // server keep the deleted rows, and the size would not go down.
    nessunaIstantaneaPiuVecchia();
    TListEditDBGridForm f;
    apri(f);
    messaggi();
    ui->questionAnswers.push_back(MR_YES);
    f.ButtonCompattaDatabase->click();
    const auto* domanda = ui->last(QStringLiteral("question"));
    ASSERT_NE(domanda, nullptr);
    const QStringList righeDomanda = domanda->text.split(QStringLiteral("\r\n"));
    // The current size is the last line of the question, read before anything has been compacted.
    const double attuali = megabyte(righeDomanda.last(), QStringLiteral("Dimensioni attuali: "));
    EXPECT_GE(attuali, 2.0) << domanda->text.toStdString();
    const QStringList visti = messaggi();
    ASSERT_FALSE(visti.isEmpty());
    const QStringList esito = visti.last().split(QStringLiteral("\r\n"));
    // The result is read by line number: 5 is the size before and 6 the size after, so at least
    // seven lines must be there.
    ASSERT_GE(esito.size(), 7) << visti.last().toStdString();
    const double prima = megabyte(esito[5], QStringLiteral("Dimensioni prima della compressione: "));
    const double dopo = megabyte(esito[6], QStringLiteral("Dimensioni dopo la compressione: "));
    // Exact equality holds for these doubles because both come from texts with two decimals. The
    // question and the result must show the same figure.
    EXPECT_EQ(prima, attuali);
    EXPECT_GE(dopo, 0.0) << esito[6].toStdString();
    // The deleted rows took about 2 MB; asking for 1.5 leaves room for what the engine itself
    // writes meanwhile.
    EXPECT_LE(dopo, prima - 1.5) << "the deleted rows' room given back: " << visti.last().toStdString();
    EXPECT_EQ(valore(TIstruzioneSQL("select count(*) from au_2025")).toInt(), 2) << "the data stays";
}

namespace {

// What the process writes to its standard error meanwhile (libpq prints the server's
// warnings there).
class CatturaStderr {
public:
    // Descriptor 2 is pointed at a temporary file. This catches what a C library writes, which a
    // change of a C++ stream would miss. What was already buffered is flushed first, so that it
    // goes to the real error output.
    CatturaStderr()
    {
        std::fflush(stderr);
        m_file.open();
        m_salvato = ::dup(2);
        ::dup2(m_file.handle(), 2);
    }
    // Puts the descriptor back even when testo() was never called, as when a test leaves early.
    ~CatturaStderr() { ripristina(); }
    // Ends the capture and returns what was written. The file and descriptor 2 shared one
    // position, which is at the end after the writing, hence the seek before reading.
    QString testo()
    {
        ripristina();
        m_file.seek(0);
        return QString::fromLocal8Bit(m_file.readAll());
    }

private:
    void ripristina()
    {
        // -1 means already restored. testo() and the destructor both come here, and the second
        // call must not close the descriptor again.
        if (m_salvato < 0)
            return;
        // Flushed while descriptor 2 is still the file, or the last lines would come out on the
        // real error output and be missing from the capture.
        std::fflush(stderr);
        ::dup2(m_salvato, 2);
        ::close(m_salvato);
        m_salvato = -1;
    }
    QTemporaryFile m_file;
    int m_salvato = -1;
};

} // namespace

// An office's role, neither superuser nor owner of the database, that owns the program's
// tables: "Compatta database" compacts those, names the table of another role and the
// server's own tables it left and why, and the server has nothing to warn about. On
// SQLite the whole file is compacted and nothing is left out.
TEST_P(ListEditDBGridFormTest, CompactionByAnOfficeRoleSaysWhatItLeftAndWhy)
{
    // Declared before ripristino and so destroyed after it: UniDB goes back to the fixture's
    // session first, and never points to a session already gone.
    std::unique_ptr<TUniDB> ufficio;
    const QString ruolo = QStringLiteral("dz_ufficio_") + nomeDb;
    // Puts the global session back on every way out, including an ASSERT that fails halfway.
    struct Ripristino {
        TUniDB* db;
        ~Ripristino() { UniDB = db; }
    } ripristino{UniDB};
    if (postgres()) {
        // Roles belong to the whole server and not to one database, so the name of this test's
        // database is added to keep it apart from other tests' roles.
        esegui(TIstruzioneSQL(QStringLiteral("create role %1 login nosuperuser").arg(ruolo)));
        // the program's tables are the office's; zz_estranea stays the administrator's
        QStringList tabelle;
        TUniQuery* q = db->EseguiQuery(TIstruzioneSQL("select tablename::text from pg_tables where schemaname = "
                                                      "current_schema() and tablename <> 'zz_estranea'"),
                                       false, {}, true);
        ASSERT_NE(q, nullptr);
        // The names are collected and the query closed before the owners are changed, so no cursor
        // is open on the catalogue while its tables are altered.
        for (q->First(); !q->Eof(); q->Next())
            tabelle << q->Fields(0).AsString();
        db->ChiudiDataSet(q);
        for (const QString& t : tabelle)
            esegui(TIstruzioneSQL(QStringLiteral("alter table \"%1\" owner to %2").arg(t, ruolo)));
        esegui(TIstruzioneSQL(QStringLiteral("grant select on zz_estranea to %1").arg(ruolo)));
        // Without this right the role could not create zz_pieno in the schema.
        esegui(TIstruzioneSQL(QStringLiteral("grant create on schema public to %1").arg(ruolo)));
        ufficio = std::make_unique<TUniDB>();
        ASSERT_TRUE(ufficio->ConnettiServer(server(), ruolo, QString(), authentication()));
        ASSERT_TRUE(ufficio->ConnettiDatabase(nomeDb));
        // The window under test works through UniDB, so from here its commands run with the office
        // role's rights.
        UniDB = ufficio.get();
    }
    // Runs on the current UniDB. On PostgreSQL zz_pieno therefore belongs to the office role, and
    // is among the tables it may compact.
    auto eseguiUfficio = [](const TIstruzioneSQL& sql) {
        ASSERT_TRUE(UniDB->EseguiSQL(sql, QStringLiteral("test"), true)) << sql.Descrizione().toStdString();
    };
    eseguiUfficio(TIstruzioneSQL("create table zz_pieno (testo varchar(1000))"));
    // the server's own cleaning would give the deleted space back before the compaction does
    if (postgres())
        eseguiUfficio(TIstruzioneSQL("alter table zz_pieno set (autovacuum_enabled = false)"));
    eseguiUfficio(TIstruzioneSQL("insert into zz_pieno (testo) values (?)", {QString(1000, QLatin1Char('x'))}));
    for (int i = 0; i < 11; ++i) // 2 MB
        eseguiUfficio(TIstruzioneSQL("insert into zz_pieno (testo) select testo from zz_pieno"));
    eseguiUfficio(TIstruzioneSQL("delete from zz_pieno"));
    nessunaIstantaneaPiuVecchia();

    QStringList esito;
    QString avvisi;
    {
        TListEditDBGridForm f;
        apri(f);
        messaggi();
        ui->questionAnswers.push_back(MR_YES);
        // The capture covers the click alone, so that warnings from the preparation are not
        // counted against the compaction.
        CatturaStderr stderrServer;
        f.ButtonCompattaDatabase->click();
        avvisi = stderrServer.testo();
        const QStringList visti = messaggi();
        ASSERT_FALSE(visti.isEmpty());
        esito = visti.last().split(QStringLiteral("\r\n"));
    }
    ASSERT_GE(esito.size(), 7) << esito.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(esito[0], QStringLiteral("Operazione completata"));
    const double prima = megabyte(esito[5], QStringLiteral("Dimensioni prima della compressione: "));
    const double dopo = megabyte(esito[6], QStringLiteral("Dimensioni dopo la compressione: "));
    EXPECT_LE(dopo, prima - 1.5) << "the role's own table compacted: " << esito.join(QLatin1Char('\n')).toStdString();
    // PostgreSQL warns when a role runs vacuum on a table it may not touch. Silence here shows
    // that such tables were left out beforehand and not tried and refused.
    EXPECT_FALSE(avvisi.contains(QStringLiteral("vacuum"), Qt::CaseInsensitive)) << avvisi.toStdString();
    if (postgres()) {
        // After the seven lines of the usual result come a blank one, the heading, the table left
        // out and the count of system tables: eleven in all.
        ASSERT_GE(esito.size(), 11) << esito.join(QLatin1Char('\n')).toStdString();
        // zz_estranea was not handed over, so it keeps the owner it was created with, which is
        // expected to be the role postgres.
        EXPECT_EQ(esito.mid(7, 3), (QStringList{QString(), QStringLiteral("Non compattate:"),
                                                QStringLiteral(" - tabella zz_estranea: di proprietà del ruolo postgres")}));
        // The number of system tables depends on the server, so any number is accepted and only
        // the wording is fixed.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^ - \\d+ tabelle di sistema del server: le compatta solo il suo "
                                                      "amministratore$"))
                        .match(esito.value(10))
                        .hasMatch())
            << esito.value(10).toStdString();
    } else {
        EXPECT_EQ(esito.size(), 7) << "nothing left out: " << esito.join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_EQ(valore(TIstruzioneSQL("select count(*) from au_2025")).toInt(), 2) << "the data stays";

    if (postgres()) {
        // The role's session ends first and UniDB returns to the fixture's, so that the clean-up
        // runs with the administrator's rights.
        ufficio.reset();
        UniDB = db.get();
        // The order counts: reassigning moves the tables to the administrator, dropping what is
        // owned then removes only the grants left, and the role can go at last. Dropping first
        // would delete the tables, and the server refuses to drop a role that something still
        // depends on.
        esegui(TIstruzioneSQL(QStringLiteral("reassign owned by %1 to current_user").arg(ruolo)));
        esegui(TIstruzioneSQL(QStringLiteral("drop owned by %1").arg(ruolo)));
        esegui(TIstruzioneSQL(QStringLiteral("drop role %1").arg(ruolo)));
    }
}

// The grid window's rows, as text joined by "|", and its title.
std::function<int(QDialog&)> leggiGriglia(QString& titolo, QStringList& righe, bool* modificabile = nullptr)
{
    return [&titolo, &righe, modificabile](QDialog& d) {
        d.show();
        QApplication::processEvents();
        titolo = d.windowTitle();
        if (auto* v = d.findChild<QTableView*>()) {
            for (int r = 0; r < v->model()->rowCount(); ++r) {
                QStringList celle;
                for (int c = 0; c < v->model()->columnCount(); ++c)
                    celle << v->model()->index(r, c).data().toString().trimmed();
                righe << celle.join('|');
            }
            // Filled in only when the caller asks for it. A view with no edit triggers cannot be
            // edited by the user.
            if (modificabile)
                *modificabile = v->editTriggers() != QAbstractItemView::NoEditTriggers;
        }
        return int(QDialog::Rejected);
    };
}

// A restore replaces the database the whole office uses, so every workstation lists
// it: a second installation, with its own folder and its own session, lists the native
// restore the first one ran. PostgreSQL keeps the record on the server, for a superuser
// login as for an office's roles that may create databases and are no superusers (each
// restores a database of its own, the second one into the record the first one may
// have made); SQLite's databases are files of one folder, whose backup folder keeps it.
TEST_P(ListEditDBGridFormTest, RestoreHistoryIsListedByEveryInstallation)
{
    // Session and program folder are global, so both are put back however the test ends. The
    // folder is saved when the object is built, before the loop changes it.
    struct TRipristina {
        TUniDB* db;
        QString app = PrgConf.Dirs.App;
        ~TRipristina()
        {
            UniDB = db;
            PrgConf.Dirs.App = app;
        }
    } ripristina{db.get()};
    // the roles first: on a new server they are the ones to make the record's database
    const bool casiRuoli[] = {true, false};
    for (const bool ruoli : casiRuoli) {
        if (ruoli && !postgres())
            continue;
        // Adds the case to every failure message below, since both go through the same lines.
        SCOPED_TRACE(ruoli ? "office roles with CREATEDB" : "the fixture's login");
        QTemporaryDir prima;
        QTemporaryDir seconda;
        // the office's roles and their databases, gone at the end whatever happened
        const QString ruolo1 = QStringLiteral("dz_ra_") + nomeDb;
        const QString ruolo2 = QStringLiteral("dz_rb_") + nomeDb;
        // Owns the sessions of the office's roles; UniDB holds only a plain pointer to one of
        // them.
        std::vector<std::unique_ptr<TUniDB>> postazioni;
        // Runs when the turn of the loop ends, after a failed ASSERT too. It is declared after the
        // variables its lambda refers to, so it is destroyed before them and finds them still
        // valid.
        struct TPulizia {
            std::function<void()> f;
            ~TPulizia() { f(); }
        } pulizia{[&] {
            // UniDB leaves the role's session before that is destroyed. The sessions then go
            // before their databases, as PostgreSQL does not drop a database somebody is connected
            // to.
            UniDB = db.get();
            postazioni.clear();
            if (!postgres())
                return;
            QStringList databases{nomeDb};
            if (ruoli)
                databases << nomeDb + QStringLiteral("_a") << nomeDb + QStringLiteral("_b");
            // The fixture's own database is first in the list and is skipped here; its rows in the
            // record are still deleted below.
            for (const QString& d : databases.mid(1))
                EXPECT_TRUE(db->EliminaDatabase(d)) << d.toStdString();
            if (!db->EsisteDatabase(QString::fromLatin1(DATABASE_STORICO_RESTORE)))
                return;
            // the record is every test's on this server: only ours leave it
            TUniConnection storico(db->ParametriServer(), QString::fromLatin1(DATABASE_STORICO_RESTORE));
            storico.Apri();
            for (const QString& d : databases)
                storico.Esegui(QStringLiteral("delete from dz_storico_restore where nome_database = ?"), {d});
            if (ruoli) {
                const QString nomi = ruolo1 + QStringLiteral(", ") + ruolo2;
                // The first role may have created the record and so own it. Reassigning keeps it
                // for the others who use it, and frees the roles so that they can be dropped.
                storico.Esegui(QStringLiteral("reassign owned by %1 to current_user").arg(nomi));
                storico.Esegui(QStringLiteral("drop owned by %1").arg(nomi));
                storico.Chiudi();
                esegui(TIstruzioneSQL(QStringLiteral("drop role %1").arg(nomi)));
            }
        }};
        // a workstation of an office's role, on a database of its own
        const auto postazione = [&](const QString& ruolo, const QString& database) {
            auto s = std::make_unique<TUniDB>();
            EXPECT_TRUE(s->ConnettiServer(server(), ruolo, QString(), authentication()));
            EXPECT_TRUE(s->CreaDatabase(database));
            EXPECT_TRUE(s->ConnettiDatabase(database)) << database.toStdString();
            postazioni.push_back(std::move(s));
            return postazioni.back().get();
        };
        if (ruoli)
            for (const QString& r : {ruolo1, ruolo2})
                esegui(TIstruzioneSQL(QStringLiteral("create role %1 login createdb nosuperuser").arg(r)));
        const QString db1 = ruoli ? nomeDb + QStringLiteral("_a") : nomeDb;
        const QString db2 = nomeDb + QStringLiteral("_b");
        // Backup and restore of the same database with the session and folder in force at the
        // call, so the same code serves both workstations. The path returned is what the history
        // must show as the source.
        const auto restore = [](const QString& database) {
            const QString backup = GetDirectoryBackup() + database + QStringLiteral(".bak");
            EXPECT_TRUE(BackupDatabase(database, backup, QStringLiteral("b"), QStringLiteral("d"), false));
            EXPECT_TRUE(RestoreDatabase(database, backup));
            return backup;
        };

        PrgConf.Dirs.App = prima.path() + QLatin1Char('/');
        PrgConf.AppInfo.NomeComputer = QStringLiteral("PC-1");
        PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount = QStringLiteral("capo");
        UniDB = ruoli ? postazione(ruolo1, db1) : db.get();
        const QString backup = restore(db1);
        // The checks inside the lambdas do not stop the test by themselves; this line does, since
        // the history means nothing if the restore failed.
        ASSERT_FALSE(HasFailure()) << messaggi().join('\n').toStdString();
        // Taken while the first installation is current, because the backup folder may change with
        // the program's folder in the next lines.
        const QString fileDellaPrima = FileStoricoRestore(GetDirectoryBackup());

        PrgConf.Dirs.App = seconda.path() + QLatin1Char('/');
        PrgConf.AppInfo.NomeComputer = QStringLiteral("PC-2");
        PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount = QStringLiteral("anna");
        // Without roles the second workstation is another session on the same database. It makes
        // no restore, so a single row is expected.
        UniDB = ruoli ? postazione(ruolo2, db2) : nuovaSessione();
        const QString backup2 = ruoli ? restore(db2) : QString();
        ASSERT_FALSE(HasFailure()) << messaggi().join('\n').toStdString();
        // PostgreSQL: each installation has its own backup folder; SQLite: the databases' own
        EXPECT_EQ(GetDirectoryBackup() == QFileInfo(backup).path() + QLatin1Char('/'), !postgres());
        TListEditDBGridForm f;
        apri(f);
        QString titolo;
        QStringList righe;
        QStringList etichette;
        const auto griglia = leggiGriglia(titolo, righe);
        // Collects the window's labels and then lets the ordinary reader do the rest, because both
        // can be read only while the dialog is open.
        ui->dialogScripts.push_back([&](QDialog& d) {
            for (const QLabel* l : d.findChildren<QLabel*>())
                etichette << l->text();
            return griglia(d);
        });
        f.ButtonHistoryRestore->click();
        ASSERT_EQ(titolo, QStringLiteral("History Restore")) << messaggi().join('\n').toStdString();
        QStringList nostre;
        // Column 0 is the date and column 1 the database. Rows of other databases are passed over,
        // as the record on a server is shared, and the date is cut off because it has its own
        // check.
        for (const QString& r : righe) {
            const QString d = r.section('|', 1, 1);
            if (d == db1 || (ruoli && d == db2))
                nostre << r.section('|', 1);
        }
        QStringList attese{db1 + QStringLiteral("|capo|PC-1|Database|Sì|") + backup};
        if (ruoli)
            attese << db2 + QStringLiteral("|anna|PC-2|Database|Sì|") + backup2;
        // Sorted to match the expected list, where the database ending in "_a" stands before the
        // one in "_b".
        nostre.sort();
        EXPECT_EQ(nostre, attese) << righe.join('\n').toStdString();
        const QString oggi = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
        for (const QString& r : righe)
            EXPECT_TRUE(r.section('|', 1, 1) != db1 || r.startsWith(oggi)) << r.toStdString();
        // The window says where the list comes from: the server for PostgreSQL, the shared backup
        // folder for SQLite.
        const QString dove = postgres() ? QStringLiteral("Server: ") + db->ParametriServer().Descrizione()
                                        : QStringLiteral("Cartella: ") + QFileInfo(fileDellaPrima).path() + QLatin1Char('/');
        EXPECT_TRUE(etichette.contains(dove)) << etichette.join('\n').toStdString();
        // on the server nothing of it is left in either workstation's folder
        EXPECT_EQ(QFile::exists(fileDellaPrima), !postgres());
        EXPECT_FALSE(postgres() && QFile::exists(FileStoricoRestore(GetDirectoryBackup())));
        // the record's database is none of the office's
        const std::optional<QStringList> elenco = GetListaDatabase();
        ASSERT_TRUE(elenco.has_value());
        // The record's database sits on the same server as the others and would otherwise be
        // offered to the user among them.
        EXPECT_FALSE(elenco->contains(QString::fromLatin1(DATABASE_STORICO_RESTORE), Qt::CaseInsensitive));
        EXPECT_EQ(erroriMostrati(), 0);
        for (const auto& m : ui->shown)
            EXPECT_FALSE(m.text.contains(QStringLiteral("non è stato registrato"))) << m.text.toStdString();
    }
}

TEST_P(ListEditDBGridFormTest, TableListShowsWhenEachTableWasMadeAndChanged)
{
    TListEditDBGridForm f;
    apri(f);
    // the office's 1280x720 screen holds the window, its frame and the task bar
    EXPECT_LE(f.minimumSizeHint().width(), 1260);
    EXPECT_LE(f.minimumSizeHint().height(), 660);
    // The list of cut captions must be empty; its contents are printed so that a failure names the
    // labels that do not fit.
    EXPECT_TRUE(testsupport::DidascalieTagliate(f).isEmpty()) << testsupport::DidascalieTagliate(f).join(',').toStdString();
    testsupport::SalvaFotoFinestra(f, QStringLiteral("manutenzione-tabelle-date.png"));
    f.RadioGroupFiltro->button(FILTRO_TUTTE)->click();
    EXPECT_EQ(f.TreeListTabelle->headerItem()->text(1), QStringLiteral("Data creazione"));
    EXPECT_EQ(f.TreeListTabelle->headerItem()->text(2), QStringLiteral("Data modifica"));
    // The dates are kept in a table of the same database, and it stays out of the list even when
    // every table is asked for.
    EXPECT_FALSE(elenco(f).contains(QStringLiteral("dz_date_tabelle")));
    const QString oggi = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    ASSERT_TRUE(f.SelezionaTabella(QStringLiteral("zz_estranea")));
    EXPECT_TRUE(f.TreeListTabelle->currentItem()->text(1).startsWith(oggi)) << "made by the fixture";

    // dates kept from an earlier day; a column added since changes the second only,
    // and a command that works on the table refreshes its line
    esegui(TIstruzioneSQL("update dz_date_tabelle set creata = ?, modificata = ? where nome = ?",
                          {"20240102030405", "20240102030405", "zz_estranea"}));
    f.ButtonAggiornaTabella->click();
    ASSERT_TRUE(f.SelezionaTabella(QStringLiteral("zz_estranea")));
    EXPECT_EQ(f.TreeListTabelle->currentItem()->text(1), QStringLiteral("02/01/2024 03:04:05"));
    EXPECT_EQ(f.TreeListTabelle->currentItem()->text(2), QStringLiteral("02/01/2024 03:04:05"));
    // The row makes the emptying below do something, and the new column changes the structure
    // without the window knowing.
    esegui(TIstruzioneSQL("insert into zz_estranea (key1) values ('A')"));
    esegui(TIstruzioneSQL("alter table zz_estranea add nota varchar(10)"));
    ui->questionAnswers.push_back(MR_YES);
    f.ButtonSvuotaTabella->click();
    // Read after the click: an item taken before it might not survive the refresh.
    QTreeWidgetItem* n = f.TreeListTabelle->currentItem();
    EXPECT_EQ(n->text(1), QStringLiteral("02/01/2024 03:04:05"));
    EXPECT_TRUE(n->text(2).startsWith(oggi)) << n->text(2).toStdString();
    EXPECT_EQ(n->text(3), QStringLiteral("0")) << "the count too, while its column is hidden";

    // a table of the definitions made before its dates were kept: the stored date of
    // the definition it follows
    esegui(TIstruzioneSQL("delete from dz_date_tabelle where nome = ?", {"au_2025"}));
    // Goes from table to definition file the way the program does, then reads the stamp kept with
    // that file: 14 digits, as checked below.
    const QString res = GetNomeFileRes(GetIdResDaNomeTabella(QStringLiteral("au_2025")), meNessuno);
    const QString stampa =
        valore(TIstruzioneSQL("select ultmod from tbl_file_res where key1 = ?", {QFileInfo(res).fileName()})).toString();
    ASSERT_EQ(stampa.size(), 14) << res.toStdString();
    f.ButtonAggiornaTabella->click();
    ASSERT_TRUE(f.SelezionaTabella(QStringLiteral("au_2025")));
    // The creation date cannot be known and stays empty; it is not filled with the definition's
    // date, which stands in the second column alone.
    EXPECT_TRUE(f.TreeListTabelle->currentItem()->text(1).isEmpty());
    EXPECT_EQ(f.TreeListTabelle->currentItem()->text(2), TestoDataTabella(stampa));
    EXPECT_EQ(erroriMostrati(), 0);
}

// Three separate things in one window: an XML restore and its line in the history, the read-only
// view of a DBF file, and the list of definitions in use, with the manual backup at the end.
TEST_P(ListEditDBGridFormTest, RestoreHistoryDbfViewAndDefinitionsInUse)
{
    // the XML restore runs under the whole database's lock
    ASSERT_TRUE(InitLocksConBackend(CreaLockBackend(db->ParametriServer(), nomeDb),
                                    {"anna", "PC1", "QRT", "Dazaderuvuved 770 - 2025", "2025"}));
    // Releases the lock system at the end, after a failed ASSERT as well. It is declared before
    // the window and so runs after the window is gone.
    struct TFineLocks {
        ~TFineLocks() { ResetLocks(); }
    } fineLocks;
    TListEditDBGridForm f;
    apri(f);
    // User and computer are what the history has to show for the restore, so they are set before
    // it is made.
    PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount = QStringLiteral("capo");
    PrgConf.AppInfo.NomeComputer = QStringLiteral("PC-UFFICIO");
    // Keeps the rows of this test's database, as a server's history may hold those of other tests.
    const auto nostre = [this](const QStringList& righe) {
        QStringList r;
        for (const QString& x : righe)
            if (x.section('|', 1, 1) == nomeDb)
                r << x;
        return r;
    };

    // "History Restore": none yet, then the XML restore made through the window's buttons
    QString titolo;
    QStringList righe;
    ui->dialogScripts.push_back(leggiGriglia(titolo, righe));
    f.ButtonHistoryRestore->click();
    // A script still queued means that no dialog opened. It is removed, or the next window would
    // get it instead of its own.
    if (!ui->dialogScripts.empty()) {
        // no restore recorded in the folder at all: no grid
        ui->dialogScripts.clear();
        EXPECT_TRUE(messaggi().last().startsWith(QStringLiteral("Nessun restore registrato.")));
    }
    EXPECT_TRUE(nostre(righe).isEmpty());
    QTemporaryDir set;
    ui->fileAnswers.push_back(set.path());
    f.ButtonBackupInXML->click();
    // A change made after the backup: finding MARIO again afterwards can come only from the
    // restore.
    esegui(TIstruzioneSQL("update au_2025 set nome = ? where key1 = ?", {"CAMBIATO", "K1"}));
    ui->fileAnswers.push_back(set.path());
    ui->questionAnswers.push_back(MR_YES);
    f.ButtonRestoreInXML->click();
    ASSERT_EQ(valore(TIstruzioneSQL("select nome from au_2025 where key1 = ?", {"K1"})).toString(), "MARIO")
        << messaggi().join('\n').toStdString();
    titolo.clear();
    // The reader appends, so what the first opening left is thrown away.
    righe.clear();
    ui->dialogScripts.push_back(leggiGriglia(titolo, righe));
    f.ButtonHistoryRestore->click();
    EXPECT_EQ(titolo, QStringLiteral("History Restore"));
    const QStringList restore = nostre(righe);
    ASSERT_EQ(restore.size(), 1) << righe.join('\n').toStdString();
    const QStringList c = restore[0].split('|');
    EXPECT_TRUE(c[0].startsWith(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")))) << c[0].toStdString();
    // Date, database, user, computer, kind, a yes or no, and source: seven cells, the middle ones
    // compared together.
    ASSERT_EQ(c.size(), 7) << restore[0].toStdString();
    EXPECT_EQ(c.mid(2, 4), (QStringList{"capo", "PC-UFFICIO", "XML", "Sì"}));
    // Compared as folders and not as text, so a slash at the end makes no difference.
    EXPECT_TRUE(QDir(c[6]) == QDir(set.path())) << c[6].toStdString();

    // "Visualizza DBF": the file's rows, read-only, under its name
    QTemporaryDir dir;
    const QString dbf = dir.path() + "/VECCHI.DBF";
    {
        QFile file(dbf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // D2 carries the "deleted" flag: dBase leaves such a row in the file, and the view must
        // not show it.
        file.write(TabellaDbf({{"KEY1", 'C', 16, 0}, {"NOME", 'C', 30, 0}},
                              {{false, {"D1", "UNO"}}, {true, {"D2", "CANCELLATO"}}, {false, {"D3", "TRE"}}}));
    }
    titolo.clear();
    righe.clear();
    // Starts as true so that only the script, having found a view that cannot be edited, turns it
    // to false.
    bool modificabile = true;
    ui->fileAnswers.push_back(dbf);
    ui->dialogScripts.push_back(leggiGriglia(titolo, righe, &modificabile));
    f.ButtonApriDBF->click();
    EXPECT_EQ(titolo, QStringLiteral("VECCHI.DBF"));
    EXPECT_EQ(righe, (QStringList{"D1|UNO", "D3|TRE"}));
    EXPECT_FALSE(modificabile);
    EXPECT_EQ(ui->last("file")->title, QStringLiteral("Selezione file DBF"));
    // a file that is no dBase table is reported, and no grid opens
    {
        QFile rotto(dir.path() + "/ROTTO.DBF");
        ASSERT_TRUE(rotto.open(QIODevice::WriteOnly));
        rotto.write("non sono una tabella");
    }
    // The record and the mark of what has been read from it are reset together, so that the count
    // of errors below is this click's alone.
    ui->shown.clear();
    messaggiLetti = 0;
    ui->fileAnswers.push_back(dir.path() + "/ROTTO.DBF");
    f.ButtonApriDBF->click();
    EXPECT_EQ(erroriMostrati(), 1);
    EXPECT_TRUE(dialoghi().isEmpty());
    // Reset again, because the error just expected must not spoil the check for no errors at the
    // end.
    ui->shown.clear();
    messaggiLetti = 0;

    // "Elenco res utilizzate dall'applicazione"
    f.ButtonElencoResUtilizzate->click();
    ASSERT_FALSE(ui->logLines.isEmpty());
    const QString elencoRes = ui->logLines.last();
    EXPECT_TRUE(elencoRes.startsWith(QStringLiteral("[Elenco res utilizzate] Nome file inf: "))) << elencoRes.toStdString();
    const QString intestazione = QStringLiteral("Id  Nome res                      Nome tabella                  Nome msk");
    EXPECT_TRUE(elencoRes.contains(intestazione)) << elencoRes.toStdString();
    const int id = GetIdResDaNomeTabella(QStringLiteral("au_2025"));
    // The line for one known definition, padded to the widths of the heading: 4 for the id, then
    // 30 for each name. The file name is asked of the program and not written here.
    const QString riga = QString::number(id).leftJustified(4)
                         + QFileInfo(GetNomeFileRes(id, meNessuno)).fileName().leftJustified(30)
                         + QStringLiteral("au_2025").leftJustified(30);
    EXPECT_TRUE(elencoRes.contains(riga)) << riga.toStdString() << "\n" << elencoRes.toStdString();

    // the manual backup says so in its own words
    messaggi();
    f.ButtonEseguiBackup->click();
    EXPECT_TRUE(messaggi().join('\n').contains(QStringLiteral("Backup eseguito con successo")));
    // These two belong to the global configuration and the fixture's TearDown does not reset them,
    // so the test does it itself.
    PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount.clear();
    PrgConf.AppInfo.NomeComputer.clear();
    EXPECT_EQ(erroriMostrati(), 0);
}
