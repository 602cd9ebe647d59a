// Waiting for another session's locks, transactions that survive a failed
// statement, a connection that comes back.

#include "database/DbFixture.h"
#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "frame/LibMessaggi.h"

#include <QTimer>

// Two sessions work on the same row from a single thread. The second one, altro, keeps a
// transaction open, and its commit is queued in the Qt event loop; it runs when the wait window of
// db lets events through. Each test then checks how many windows were shown, what they said and
// the final balance of account A, which starts at 1.
class Blocchi : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (HasFatalFailure())
            return;
        esegui(QStringLiteral("create table conti (key1 varchar(5) default '', saldo decimal(15,5) default 0)"));
        esegui(QStringLiteral("insert into conti (key1, saldo) values ('A', 1)"));
        // Opened after the table and its row are in place, so both sessions see them from the
        // start.
        altro = nuovaSessione();
    }
    void TearDown() override
    {
        ResetLocks();
        DbTest::TearDown();
    }

    // The other session changes the row and keeps its transaction open.
    void altroTieneIlBlocco()
    {
        // Once this transaction is committed the balance is 2, so a later "saldo + 10" gives 12;
        // starting from the old value it would give 11.
        altro->IniziaTransazione();
        esegui(*altro, QStringLiteral("update conti set saldo = 2 where key1 = 'A'"));
    }

    // Ends the other session's transaction while this one waits in the wait window.
    void altroConfermaDurante()
    {
        // A timer of zero does not fire here but at the next pass of the event loop, which comes
        // only when the blocked statement opens its window. Called directly, the commit would free
        // the row at once and there would be nothing to wait for.
        QTimer::singleShot(0, [this]() {
            // An exception must not escape into the Qt event loop, so it becomes a test failure
            // here.
            try {
                altro->ConfermaTransazione();
            } catch (...) {
                ADD_FAILURE() << "commit of the other session failed";
            }
        });
    }

    double saldo() { return valore(QStringLiteral("select saldo from conti where key1 = 'A'")).toDouble(); }

    TUniDB* altro = nullptr;
};
// GoogleTest joins the instantiation and the TEST_P bodies at start-up, so it can stand before
// them.
DZ_DB_TEST_SUITE(Blocchi);

TEST_P(Blocchi, IstruzioneAttendeERiesce)
{
    altroTieneIlBlocco();
    altroConfermaDurante();
    ASSERT_TRUE(db->EseguiSQL(QStringLiteral("update conti set saldo = saldo + 10 where key1 = 'A'"), QStringLiteral("test"), true));
    ASSERT_EQ(ui->count("retry"), 1);
    const QString testo = ui->last("retry")->text;
    EXPECT_TRUE(testo.contains(QStringLiteral("Timeout della richiesta di blocco: Transazione in corso da un'altra applicazione")));
    EXPECT_TRUE(testo.contains(QStringLiteral("Numero transazioni in corso: 0")));
    EXPECT_EQ(erroriMostrati(), 0);
    EXPECT_DOUBLE_EQ(saldo(), 12);
}

TEST_P(Blocchi, AttesaAncheDentroLaPropriaTransazione)
{
    altroTieneIlBlocco();
    // Must be queued before the transaction below starts, because on SQLite that call is already
    // the one that waits.
    altroConfermaDurante();
    // SQLite waits for the write lock when the transaction starts, PostgreSQL at the row
    db->IniziaTransazione();
    ASSERT_TRUE(db->EseguiSQL(QStringLiteral("update conti set saldo = saldo + 10 where key1 = 'A'"), QStringLiteral("test"), true));
    EXPECT_TRUE(db->InTransazione());
    db->ConfermaTransazione();
    EXPECT_EQ(ui->count("retry"), 1);
    EXPECT_DOUBLE_EQ(saldo(), 12);
}

TEST_P(Blocchi, DatiScrittiDalDataSetAttendono)
{
    TUniTable* t = db->ApriTabella(QStringLiteral("conti"), QString(), true, false, false, true);
    ASSERT_NE(t, nullptr);
    // Editing starts before the other session takes its locks, so Post is the step that has to
    // wait.
    t->Edit();
    t->FieldByName(QStringLiteral("key1")).SetAsString(QStringLiteral("Z"));
    altro->IniziaTransazione();
    esegui(*altro, QStringLiteral("insert into conti (key1) values ('B')")); // SQLite: the write lock
    // On PostgreSQL an insert does not lock the existing row A, so the row is locked explicitly;
    // otherwise Post would go through without waiting.
    if (postgres())
        esegui(*altro, QStringLiteral("select * from conti where key1 = 'A' for update"));
    // the other transaction only read the row: nothing changed under our feet
    altroConfermaDurante();
    t->Post();
    db->ChiudiDataSet(t);
    EXPECT_EQ(ui->count("retry"), 1);
    // "Z" was written and "z" is looked up, so the match must hold whatever the case.
    EXPECT_EQ(valore(QStringLiteral("select count(*) from conti where key1 = 'z'")).toInt(), 1);
}

TEST_P(Blocchi, LaFinestraDiceChiTieneIlDatabase)
{
    // this workstation, and anna's import whose lock entry says it keeps the database
    ASSERT_TRUE(InitLocksConBackend(CreaLockBackend(db->ParametriServer(), nomeDb),
                                    {"bruno", "PC2", "QRT", "Dazaderuvuved 770 - 2025", "2025"}));
    // A separate object with a backend of its own plays the second workstation, while bruno's
    // session is the program's global one.
    TLocks anna(CreaLockBackend(db->ParametriServer(), nomeDb), {"anna", "PC1", "QRT", "Dazaderuvuved 770 - 2025", "2025"});
    ASSERT_TRUE(anna.ApriTabellaLocks());
    ASSERT_EQ(anna.StartLockTabella(QStringLiteral("ZZ_IMPORTA"), QStringLiteral("Importazione tabella da xml"), 1000),
              LOCK_CONCESSO);
    EXPECT_FALSE(SegnaScritturaDatabase(QStringLiteral("zz_importa"), ltTabella, true)) << "not bruno's entry";
    // This mark, not the lock alone, adds the line "Database occupato da" to the wait window.
    ASSERT_TRUE(anna.SegnaScrittura(ltTabella, QStringLiteral("ZZ_IMPORTA"), true, 1000));
    altroTieneIlBlocco();
    altroConfermaDurante();
    ASSERT_TRUE(db->EseguiSQL(QStringLiteral("update conti set saldo = saldo + 10 where key1 = 'A'"), QStringLiteral("test"), true));
    ASSERT_EQ(ui->count("retry"), 1);
    EXPECT_EQ(ui->last("retry")->text,
              QStringLiteral("Timeout della richiesta di blocco: Transazione in corso da un'altra applicazione\r\n"
                             "Numero transazioni in corso: 0\r\n"
                             "Database occupato da: Importazione tabella da xml (utente: anna, computer: PC1)"));

    // her writes done, a wait names no one
    ASSERT_TRUE(anna.SegnaScrittura(ltTabella, QStringLiteral("ZZ_IMPORTA"), false, 1000));
    altroTieneIlBlocco();
    altroConfermaDurante();
    ASSERT_TRUE(db->EseguiSQL(QStringLiteral("update conti set saldo = saldo + 10 where key1 = 'A'"), QStringLiteral("test"), true));
    // The count covers the whole test: one window from the first wait and one from this.
    ASSERT_EQ(ui->count("retry"), 2);
    EXPECT_FALSE(ui->last("retry")->text.contains(QStringLiteral("Database occupato")));
}

TEST_P(Blocchi, OperatoreRinuncia)
{
    altroTieneIlBlocco();
    // No commit is queued, so the lock would stay for good and the wait can end only by giving up.
    ui->retryGiveUpAfter = 2;
    EXPECT_FALSE(db->EseguiSQL(QStringLiteral("update conti set saldo = 50 where key1 = 'A'"), QStringLiteral("test"), true));
    EXPECT_EQ(ui->count("retry"), 1);
    EXPECT_EQ(erroriMostrati(), 1);
    // The balance can be read as 1 only after this rollback has undone the other session's 2; the
    // 50 of the abandoned statement must not appear.
    altro->AnnullaTransazione();
    EXPECT_DOUBLE_EQ(saldo(), 1) << "the statement given up did nothing";
}

TEST_P(Blocchi, IstruzioneFallitaNonRovinaLaTransazione)
{
    // PostgreSQL refuses every further statement in a transaction after an error unless it goes
    // back to a savepoint. The inserts that follow the two failures show that the transaction is
    // still usable.
    db->IniziaTransazione();
    esegui(QStringLiteral("insert into conti (key1, saldo) values ('B', 2)"));
    EXPECT_FALSE(db->EseguiSQL(QStringLiteral("insert into manca (x) values (1)"), QStringLiteral("test"), false));
    // The text has 12 characters for a column of 5. SQLite does not enforce the declared length by
    // itself, yet the failure is expected on both engines.
    EXPECT_FALSE(db->EseguiSQL(QStringLiteral("insert into conti (key1) values ('troppo lungo')"), QStringLiteral("test"), false));
    esegui(QStringLiteral("insert into conti (key1, saldo) values ('C', 3)"));
    // a data set posts inside the same transaction
    TUniTable* t = db->ApriTabella(QStringLiteral("conti"), QString(), true, false, false, true);
    ASSERT_NE(t, nullptr);
    t->Append();
    t->FieldByName(QStringLiteral("key1")).SetAsString(QStringLiteral("D"));
    t->Post();
    db->ChiudiDataSet(t);
    EXPECT_TRUE(db->InTransazione());
    db->ConfermaTransazione();
    // A from SetUp plus B, C and D; the two failed inserts add nothing.
    EXPECT_EQ(valore(QStringLiteral("select count(*) from conti")).toInt(), 4);

    // and a transaction given up leaves nothing behind
    db->IniziaTransazione();
    esegui(QStringLiteral("insert into conti (key1) values ('E')"));
    db->AnnullaTransazione();
    EXPECT_FALSE(db->InTransazione());
    EXPECT_EQ(valore(QStringLiteral("select count(*) from conti")).toInt(), 4);
}

TEST_P(Blocchi, ConnessionePersaERipresa)
{
    if (!postgres())
        GTEST_SKIP() << "a SQLite file has no connection to lose";
    // The other session ends the server process of this one, so db learns of the loss only at its
    // next statement.
    esegui(*altro, TIstruzioneSQL(QStringLiteral("select pg_terminate_backend(?)"), {db->SPID()}));
    ui->questionAnswers.push_back(MR_YES); // "Riprova"
    EXPECT_TRUE(db->EseguiSQL(QStringLiteral("update conti set saldo = 5"), QStringLiteral("test"), true));
    const auto* d = ui->last("question");
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->text.startsWith(QStringLiteral("Impossibile connettersi al server.")));
    EXPECT_TRUE(d->text.contains(QStringLiteral("Tipo operazione: Execute")));
    EXPECT_EQ(d->buttons, (QStringList{QStringLiteral("Riprova"), QStringLiteral("Annulla")}));
    EXPECT_DOUBLE_EQ(saldo(), 5);

    // After the reconnection this session has a new server process, so its id must be read again.
    esegui(*altro, TIstruzioneSQL(QStringLiteral("select pg_terminate_backend(?)"), {db->GetSPID()}));
    ui->questionAnswers.push_back(MR_NO); // "Annulla"
    EXPECT_FALSE(db->EseguiSQL(QStringLiteral("update conti set saldo = 6"), QStringLiteral("test"), true));
    // The count covers the whole test, so the loss recovered with "Riprova" showed no error; only
    // the one given up did.
    EXPECT_EQ(erroriMostrati(), 1);
}
