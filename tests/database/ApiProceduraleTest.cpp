// The procedural interface on both engines: builders against real tables, nested
// transaction brackets, emptying tables, closing data sets.

#include "database/DbFixture.h"
#include "database/engine/LibDBApi.h"
#include "frame/LibMessaggi.h"

// Checks the free functions that work on the global UniDB, which SetUp points at the fixture's own
// database without giving up ownership. Conditions made by the SQL builders are run through conta
// against a real table, so what counts is the rows they match and not their text. The transaction
// tests open and close nested brackets, reading the table back afterwards and, in one case, from a
// second session that sees only committed rows. Results are often checked through db, which is the
// same object as UniDB.
class ApiProcedurale : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (HasFatalFailure())
            return;
        UniDB = db.get();
        // The defaults let the tests insert rows naming only the columns they care about; nascita
        // has none and stays null when left out.
        ASSERT_TRUE(EseguiSQL("create table quadro (key1 varchar(20) default '', key2 decimal(6,0) default 0, "
                              "cognome varchar(40) default '', nascita date)"));
    }
    void TearDown() override
    {
        // Cleared before the base class runs, so that the global never points at a database object
        // already released.
        UniDB = nullptr;
        DbTest::TearDown();
    }
    // Counts the rows of quadro that satisfy a condition. The pieces are joined as statements, not
    // as text, so the condition's parameters travel with it. A query that fails is reported with
    // its condition and gives -1, a value no real count can have.
    int conta(const TIstruzioneSQL& condizione)
    {
        TUniQuery* q = EseguiQuery(TIstruzioneSQL(QStringLiteral("select count(*) ")) + SQLFrom(QStringLiteral("quadro")) + SQLWhere(condizione));
        if (!q) {
            ADD_FAILURE() << condizione.Descrizione().toStdString();
            return -1;
        }
        const int n = q->Fields(0).AsInteger();
        ChiudiDataSet(q);
        return n;
    }
};
DZ_DB_TEST_SUITE(ApiProcedurale);

TEST_P(ApiProcedurale, ApostrofoEVirgoletteInOgniCostruttore)
{
    // Holds both kinds of quote at once, so a builder that pasted the value into the text would
    // break on one or the other.
    const QString valore = QStringLiteral("D'AMICO \"X\"");
    ASSERT_TRUE(EseguiSQL(TIstruzioneSQL(QStringLiteral("insert into quadro (key1, key2, cognome, nascita) values (?, ?, ?, ?)"),
                                         {QStringLiteral("CF1"), 3, valore, QDate(1980, 1, 31)})));
    EXPECT_EQ(conta(SQLCondizioneTesto(QStringLiteral("cognome"), opUguale, valore)), 1);
    EXPECT_EQ(conta(SQLCondizioneTesto(QStringLiteral("cognome"), opUguale, QStringLiteral("d'amico \"x\""))), 1)
        << "text compares ignoring case";
    // The four searches use different parts of the same value: D'AM at its start, "X inside it, X"
    // at its end, and then the whole of it. Each pattern but the last contains just one kind of
    // quote.
    EXPECT_EQ(conta(SQLCondizioneLike(QStringLiteral("cognome"), lkIniziaCon, QStringLiteral("D'AM"))), 1);
    EXPECT_EQ(conta(SQLCondizioneLike(QStringLiteral("cognome"), lkContiene, QStringLiteral("\"X"))), 1);
    EXPECT_EQ(conta(SQLCondizioneLike(QStringLiteral("cognome"), lkFinisceCon, QStringLiteral("X\""))), 1);
    EXPECT_EQ(conta(SQLCondizioneLike(QStringLiteral("cognome"), lkUguale, valore)), 1);
    // The date is given as day/month/year text and must match the stored 1980-01-31. Being equal
    // to it, the row is counted with the "or equal" operator and left out by the strict one on the
    // next line.
    EXPECT_EQ(conta(SQLCondizioneData(QStringLiteral("nascita"), opMaggioreUguale, QStringLiteral("31/01/1980"))), 1);
    EXPECT_EQ(conta(SQLCondizioneData(QStringLiteral("nascita"), opMaggiore, QStringLiteral("31/01/1980"))), 0);
    // SQLAnd is appended to a first condition, and the parameters keep the order of the text: 3
    // for key2, then cf1 for key1.
    EXPECT_EQ(conta(SQLCondizioneNumero(QStringLiteral("key2"), opUguale, 3)
                    + SQLAnd(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, QStringLiteral("cf1")))),
              1);

    // written back through an update built the same way, then read back unchanged
    const QString nuovo = valore + QStringLiteral(" 12,5");
    // The placeholder in the set part comes first, so nuovo precedes the CF1 brought in by
    // SQLWhere. The added comma in 12,5 must be stored as plain text.
    ASSERT_TRUE(EseguiSQL(TIstruzioneSQL(QStringLiteral("update quadro set cognome = ? "), {nuovo})
                          + SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, QStringLiteral("CF1")))));
    TUniQuery* q = EseguiQuery(SQLSelect({QStringLiteral("cognome")}) + SQLFrom(QStringLiteral("quadro")));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->Fields(0).AsString(), nuovo);
    ChiudiDataSet(q);

    // constant text written in the code keeps the old quoting: its values between double quotes
    ASSERT_TRUE(EseguiSQL("update quadro set key1 = \"CF'2\" where key2 = 3"));
    // The apostrophe inside the double quotes was written once and is stored once.
    EXPECT_EQ(conta(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, QStringLiteral("CF'2"))), 1);
}

TEST_P(ApiProcedurale, TransazioniAnnidateConsolidateUnaVolta)
{
    TUniDB* altro = nuovaSessione();
    // Reads through the second session, so rows written but not yet committed by the first are not
    // counted.
    auto visibili = [&]() { return valore(*altro, QStringLiteral("select count(*) from quadro")).toInt(); };

    ASSERT_TRUE(InizioTransazione());
    EXPECT_EQ(UniDB->StatoTransazione(), stInizioTransazione);
    ASSERT_TRUE(EseguiSQL("insert into quadro (key1) values (\"A\")"));
    ASSERT_TRUE(InizioTransazione());
    ASSERT_TRUE(EseguiSQL("insert into quadro (key1) values (\"B\")"));
    EXPECT_TRUE(ConsolidaTransazione());
    // The inner bracket has already consolidated, so a second call is refused instead of being
    // taken for the outer one.
    EXPECT_FALSE(ConsolidaTransazione()) << "a bracket consolidates once";
    EXPECT_TRUE(FineTransazione());
    EXPECT_TRUE(db->InTransazione()) << "the inner bracket did not commit the outer one";
    // A and B are both written by now, and the inner bracket has been consolidated and closed, but
    // nothing is committed until the outermost one consolidates.
    EXPECT_EQ(visibili(), 0);
    ASSERT_TRUE(EseguiSQL("insert into quadro (key1) values (\"C\")"));
    EXPECT_TRUE(ConsolidaTransazione());
    // Consolidating does not close the bracket: the state stays at completed until FineTransazione
    // returns it to none.
    EXPECT_EQ(UniDB->StatoTransazione(), stTransazioneCompletata);
    // A, B and C become visible together, with a single commit.
    EXPECT_EQ(visibili(), 3);
    EXPECT_TRUE(FineTransazione());
    EXPECT_EQ(UniDB->StatoTransazione(), stNessunaTransazione);
    EXPECT_FALSE(ConsolidaTransazione()) << "no transaction open";
    // Ending with no bracket open is not an error, unlike consolidating.
    EXPECT_TRUE(FineTransazione());
}

TEST_P(ApiProcedurale, FallimentoInternoAnnullaTutto)
{
    ASSERT_TRUE(InizioTransazione());
    ASSERT_TRUE(EseguiSQL("insert into quadro (key1) values (\"A\")"));
    {
        // an inner bracket whose work failed ends without consolidating
        ASSERT_TRUE(InizioTransazione());
        ASSERT_TRUE(EseguiSQL("insert into quadro (key1) values (\"B\")"));
        EXPECT_FALSE(EseguiSQL("insert into manca (x) values (1)", {}, {}, false));
        // True here means that the bracket was closed, not that its work was kept.
        EXPECT_TRUE(FineTransazione());
    }
    // Statements still run after the inner failure; it is the outer consolidation that is refused.
    ASSERT_TRUE(EseguiSQL("insert into quadro (key1) values (\"C\")"));
    EXPECT_FALSE(ConsolidaTransazione()) << "nothing is committed after an inner failure";
    EXPECT_TRUE(FineTransazione());
    EXPECT_FALSE(db->InTransazione());
    // The rows of the outer bracket, A and C, are gone together with B.
    EXPECT_EQ(valore(QStringLiteral("select count(*) from quadro")).toInt(), 0);

    // a plain bracket that fails rolls back too
    ASSERT_TRUE(InizioTransazione());
    ASSERT_TRUE(EseguiSQL("insert into quadro (key1) values (\"D\")"));
    // Ending without consolidating is what rolls back, even when every statement succeeded.
    EXPECT_TRUE(FineTransazione());
    EXPECT_EQ(valore(QStringLiteral("select count(*) from quadro")).toInt(), 0);
}

TEST_P(ApiProcedurale, SvuotaTabellaEUnlock)
{
    // A missing table counts as already empty and gives true, while a negative number of rows to
    // keep is refused.
    EXPECT_TRUE(SvuotaTabella(QStringLiteral("manca"), 0));
    EXPECT_FALSE(SvuotaTabella(QStringLiteral("quadro"), -1));
    std::vector<QVariantList> righe;
    for (int i = 0; i < 130; ++i)
        righe.push_back({QStringLiteral("K%1").arg(i, 3, 10, QLatin1Char('0')), i});
    db->IniziaTransazione();
    db->Connessione()->EseguiLotto(QStringLiteral("insert into quadro (key1, key2) values (?, ?)"), righe);
    db->ConfermaTransazione();
    // The second argument is how many rows remain, not how many go: of 130 rows, the 30 from K100
    // to K129 are removed.
    ASSERT_TRUE(SvuotaTabella(QStringLiteral("quadro"), 100));
    EXPECT_EQ(valore(QStringLiteral("select count(*) from quadro")).toInt(), 100);
    EXPECT_EQ(valore(QStringLiteral("select max(key1) from quadro")).toString(), QStringLiteral("K099"))
        << "the last rows of the table's key order go";
    // Emptying must close any data set it opened along the way.
    EXPECT_TRUE(db->ListaElementi().empty());
    ASSERT_TRUE(SvuotaTabella(QStringLiteral("quadro"), 0));
    EXPECT_EQ(valore(QStringLiteral("select count(*) from quadro")).toInt(), 0);

    TUniQuery* q = EseguiQuery("select * from quadro");
    ASSERT_NE(q, nullptr);
    UnlockTabella(q);
    EXPECT_NE(q, nullptr) << "a query is not closed by UnlockTabella";
    ASSERT_NE(ui->last("message"), nullptr);
    EXPECT_EQ(ui->last("message")->text, QStringLiteral("Errore UnlockTabella: Oggetto sconosciuto (TUniQuery)"));
    EXPECT_TRUE(q->Active());
    // UnlockTabella left the query open, so it still has to be closed here for the list at the end
    // to be empty.
    ChiudiDataSet(q);
    TUniTable* t = ApriTabella(QStringLiteral("quadro"), QString(), true, false, true, true);
    UnlockTabella(t);
    // For a table the call closes the data set and also sets the caller's pointer to null, so it
    // cannot be used again by mistake.
    EXPECT_EQ(t, nullptr);
    EXPECT_TRUE(db->ListaElementi().empty());
}

TEST_P(ApiProcedurale, Inoltri)
{
    EXPECT_TRUE(IsDBAssegnato());
    EXPECT_EQ(GetNomeDatabase(), nomeDb);
    EXPECT_TRUE(EsisteDatabase(nomeDb));
    EXPECT_TRUE(EsisteTabella(QStringLiteral("quadro"), false));
    EXPECT_EQ(GetNomeServer(), db->Server());
    // Checked separately, because two empty names would pass the comparison above.
    EXPECT_FALSE(GetNomeServer().isEmpty());
    const auto tabelle = GetListaTabelle(QString(), true);
    ASSERT_TRUE(tabelle.has_value());
    EXPECT_TRUE(tabelle->contains(QStringLiteral("quadro")));
    EXPECT_TRUE(CompattaDatabase());
    ASSERT_TRUE(InizioTransazione());
    // Compacting succeeded just before, so it is the open bracket that makes it refuse.
    EXPECT_FALSE(CompattaDatabase());
    EXPECT_TRUE(FineTransazione());
    // With no database assigned, the functions answer false and do not fail. The table list comes
    // back without a value, which differs from a database that has no tables.
    UniDB = nullptr;
    EXPECT_FALSE(IsDBAssegnato());
    EXPECT_FALSE(EsisteTabella(QStringLiteral("quadro"), false));
    EXPECT_FALSE(GetListaTabelle(QString(), true).has_value());
    EXPECT_FALSE(InizioTransazione());
    UniDB = db.get();
}
