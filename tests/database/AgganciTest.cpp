// The table locks asked of the lock manager, and the statement trace.

#include "database/DbFixture.h"
#include "frame/LibGlobals.h"
#include "database/locks/LockTabelleHook.h"

namespace {

// Records what the database object asks; refuses the tables in rifiuta.
class LockRegistrati : public TLockTabelleHook {
public:
    // The request is recorded before the answer is chosen, so a refused table leaves its start
    // entry as well. For nome quadro and info Lettura the entry reads "start quadro [Lettura]".
    bool StartLockTabella(const QString& nome, const QString& info, bool) override
    {
        eventi << QStringLiteral("start ") + nome + QStringLiteral(" [") + info + QLatin1Char(']');
        return !rifiuta.contains(nome);
    }
    bool EndLockTabella(const QString& nome) override
    {
        eventi << QStringLiteral("end ") + nome;
        return true;
    }
    QStringList eventi;
    QStringList rifiuta;
};

} // namespace

// Fixture that puts a recording hook in the place of the installed one for the length of a test.
// The quadro table is created before the hook goes in, so its creation never shows among the
// recorded events.
class Agganci : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (HasFatalFailure())
            return;
        esegui(QStringLiteral("create table quadro (key1 varchar(16) default '', valore decimal(15,5) default 0)"));
        // The plain pointer has to be taken before the move, which leaves h empty. From then on
        // the tests read and steer the recorder through lock, while the installed hook is owned
        // elsewhere.
        auto h = std::make_unique<LockRegistrati>();
        lock = h.get();
        precedente = SetLockTabelleHook(std::move(h));
    }
    void TearDown() override
    {
        // Takes the recorder out and hands back the hook that was there before SetUp. From here on
        // lock must not be used.
        SetLockTabelleHook(std::move(precedente));
        ResetUniDB();
        DbTest::TearDown();
    }
    LockRegistrati* lock = nullptr;
    std::unique_ptr<TLockTabelleHook> precedente;
};
DZ_DB_TEST_SUITE(Agganci);

TEST_P(Agganci, TabelleBloccatePerLaDurata)
{
    // The second argument names the tables to lock, and the third becomes the text between the
    // brackets. One start and one end are expected, so the lock lasts just for the statement.
    ASSERT_TRUE(db->EseguiSQL(QStringLiteral("insert into quadro (key1) values ('A')"), {QStringLiteral("quadro")},
                              QStringLiteral("Inserimento"), QStringLiteral("test"), true));
    EXPECT_EQ(lock->eventi, (QStringList{QStringLiteral("start quadro [Inserimento]"), QStringLiteral("end quadro")}));

    // a refused lock: the statement does not run, and the caller hears it
    lock->eventi.clear();
    lock->rifiuta << QStringLiteral("quadro");
    EXPECT_FALSE(db->EseguiSQL(QStringLiteral("delete from quadro"), {QStringLiteral("quadro")}, QString(),
                               QStringLiteral("test"), true));
    // The row inserted above is still there, which shows that the delete never reached the table.
    EXPECT_EQ(valore(QStringLiteral("select count(*) from quadro")).toInt(), 1);
    // Counted before the two refused openings below, so the single error shown belongs to the
    // refused delete.
    EXPECT_EQ(erroriMostrati(), 1);
    EXPECT_EQ(db->EseguiQuery(QStringLiteral("select * from quadro"), true, QString(), true), nullptr);
    EXPECT_EQ(db->ApriTabella(QStringLiteral("quadro"), QString(), true, false, true, true), nullptr);
    // An opening refused by the lock must not leave an entry behind in the list of open data sets.
    EXPECT_TRUE(db->ListaElementi().empty());
}

TEST_P(Agganci, DataSetTengonoIlBloccoFinoAllaChiusura)
{
    // With no text passed to ApriTabella, the lock description is built from this global tax code.
    // It is shared state, so the test clears it again once the data sets are closed.
    PrgConf.CurrDich.CodFiscEsteso = QStringLiteral("RSSMRA80A01H501U");
    TUniTable* t = db->ApriTabella(QStringLiteral("quadro"), QString(), true, false, true, true);
    ASSERT_NE(t, nullptr);
    TUniQuery* q = db->EseguiQuery(QStringLiteral("select * from quadro where key1 = 'x'"), true, QStringLiteral("Lettura"), true);
    ASSERT_NE(q, nullptr);
    // Two data sets on the same table ask for two locks: requests are not merged by table name. No
    // end entry may appear while both are open.
    EXPECT_EQ(lock->eventi, (QStringList{QStringLiteral("start quadro [Codice fiscale: RSSMRA80A01H501U]"),
                                         QStringLiteral("start quadro [Lettura]")}));
    EXPECT_TRUE(db->ListaElementi()[0].LockAbilitato);
    db->ChiudiDataSet(q);
    db->ChiudiDataSet(t);
    // mid(2) skips the two start entries, leaving one release for each closed data set. Both read
    // the same, so this does not tell which one was released first.
    EXPECT_EQ(lock->eventi.mid(2), (QStringList{QStringLiteral("end quadro"), QStringLiteral("end quadro")}));
    PrgConf.CurrDich.CodFiscEsteso.clear();

    // temporary tables and reads without lock ask nothing
    lock->eventi.clear();
    esegui(QStringLiteral("create table #t (a int)"));
    // The second argument asks for the lock, yet a table whose name starts with # gets none. The
    // next query reads quadro, an ordinary table, with that argument false.
    TUniQuery* tmp = db->EseguiQuery(QStringLiteral("select * from #t"), true, QString(), true);
    ASSERT_NE(tmp, nullptr);
    db->ChiudiDataSet(tmp);
    TUniQuery* libera = db->EseguiQuery(QStringLiteral("select * from quadro"), false, QString(), true);
    db->ChiudiDataSet(libera);
    EXPECT_TRUE(lock->eventi.isEmpty());
}

TEST_P(Agganci, MonitorDelleIstruzioni)
{
    ASSERT_TRUE(InitDBMonitor());
    QStringList registrate;
    // The lambda holds registrate by reference, so the monitor must not outlive the list;
    // FreeDBMonitor is called before the test body ends.
    DBMonitor->Destinazione = [&](const QString& t) { registrate << t; };
    DBMonitor->NomeFile = cartella.filePath(QStringLiteral("SQLMonitor.txt"));
    // Run with the monitor created but not yet enabled: creating it alone records nothing.
    esegui(QStringLiteral("insert into quadro (key1) values ('spento')"));
    EXPECT_TRUE(registrate.isEmpty());
    AbilitaDBMonitor(true);
    esegui(TIstruzioneSQL(QStringLiteral("insert into quadro (key1, valore) values (?, ?)"), {QStringLiteral("D'X"), 2.5}));
    AbilitaDBMonitor(false);
    esegui(QStringLiteral("delete from quadro"));
    // Of the three statements only the one run between the two AbilitaDBMonitor calls is recorded.
    ASSERT_EQ(registrate.size(), 1);
    EXPECT_TRUE(registrate[0].startsWith(QStringLiteral("insert into quadro (key1, valore) values (?, ?)")));
    // Parameter values follow the statement text, written as literals: D'X becomes 'D''X' with its
    // apostrophe doubled, and 2.5 keeps the decimal point.
    EXPECT_TRUE(registrate[0].contains(QStringLiteral("'D''X', 2.5")));
    // The file receives the trace too, even though Destinazione is set.
    QFile f(DBMonitor->NomeFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(QStringLiteral("insert into quadro")));
    FreeDBMonitor();
    EXPECT_EQ(DBMonitor, nullptr);
    AbilitaDBMonitor(true); // no monitor: nothing happens
}
