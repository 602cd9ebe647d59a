// Databases, tables and the server on both engines.

#include "database/DbFixture.h"
#include "database/locks/LockTabelleHook.h"

// Adds nothing to DbTest; the name of its own is what lets these tests form a parameterised suite,
// run on each engine.
class Catalogo : public DbTest {};
DZ_DB_TEST_SUITE(Catalogo);

TEST_P(Catalogo, DatabaseCreaElencaElimina)
{
    // Built from the current database's name, so the two are sure to differ.
    const QString altro = nomeDb + QStringLiteral("_cat");
    ASSERT_TRUE(db->CreaDatabase(altro));
    auto elenco = db->GetListaDatabase();
    ASSERT_TRUE(elenco.has_value());
    EXPECT_TRUE(elenco->contains(nomeDb));
    EXPECT_TRUE(elenco->contains(altro));
    EXPECT_FALSE(elenco->contains(QStringLiteral("postgres")));
    EXPECT_FALSE(elenco->contains(QStringLiteral("template1")));
    // The collation is asked for once in lower case and once in mixed case: its name is matched
    // without regard to letters.
    EXPECT_TRUE(db->CheckDatabaseCollate(nomeDb, QStringLiteral("latin1_general_ci_as")));
    EXPECT_TRUE(db->CheckDatabaseCollate(altro, QStringLiteral("Latin1_General_CI_AS")));
    EXPECT_TRUE(db->ChangeDatabaseCollate(altro, QStringLiteral("Latin1_General_CI_AS")));
    EXPECT_FALSE(db->CheckDatabaseCollate(altro + QStringLiteral("_manca"), QString()));
    EXPECT_TRUE(db->ModificaLinguaDatabase());

    // tables of another database, without leaving the current one
    {
        // The block ends this second connection before altro is dropped further down. PostgreSQL
        // refuses to drop a database that still has sessions open.
        TUniDB s;
        ASSERT_TRUE(s.ConnettiServer(server(), utente(), QString(), authentication()));
        ASSERT_TRUE(s.ConnettiDatabase(altro));
        // zeta is created before alfa, so the expected order alfa, zeta shows that the list is
        // sorted and does not follow creation.
        ASSERT_TRUE(s.EseguiSQL(QStringLiteral("create table zeta (a int)"), QString(), true));
        ASSERT_TRUE(s.EseguiSQL(QStringLiteral("create table alfa (a int)"), QString(), true));
    }
    const auto tabelle = db->GetListaTabelle(altro, true);
    ASSERT_TRUE(tabelle.has_value());
    EXPECT_EQ(*tabelle, (QStringList{QStringLiteral("alfa"), QStringLiteral("zeta")}));
    // Listing the tables of altro must leave the connection on its own database, or every later
    // statement would run in the wrong place.
    EXPECT_EQ(db->Database(), nomeDb);
    EXPECT_TRUE(db->EliminaDatabase(altro));
    EXPECT_FALSE(db->GetListaDatabase()->contains(altro));
}

TEST_P(Catalogo, TabelleElencaRinominaContaSvuota)
{
    esegui(QStringLiteral("create table beta (key1 varchar(5), valore decimal(15,5) default 0, nota text)"));
    esegui(QStringLiteral("create table alfa (a int)"));
    // A name with # marks a temporary table, which has to stay out of the list read next.
    esegui(QStringLiteral("create table #temporanea (a int)"));
    auto tabelle = db->GetListaTabelle(QString(), true);
    ASSERT_TRUE(tabelle.has_value());
    EXPECT_EQ(*tabelle, (QStringList{QStringLiteral("alfa"), QStringLiteral("beta")}));
    EXPECT_EQ(db->GetNumeroCampi(QStringLiteral("beta")), 3);
    // A missing table counts as zero fields and is not reported as an error value.
    EXPECT_EQ(db->GetNumeroCampi(QStringLiteral("manca")), 0);

    ASSERT_TRUE(db->RinominaTabella(QStringLiteral("beta"), QStringLiteral("gamma")));
    EXPECT_FALSE(db->EsisteTabella(QStringLiteral("beta"), false));
    EXPECT_TRUE(db->EsisteTabella(QStringLiteral("gamma"), false));
    EXPECT_FALSE(db->RinominaTabella(QStringLiteral("manca"), QStringLiteral("altra")));

    EXPECT_FALSE(db->SvuotaDatabase(nomeDb + QStringLiteral("_altro"))) << "only the current database is emptied";
    // Both tables, alfa and the renamed gamma, are still there, so the refusal above came before
    // anything was dropped.
    EXPECT_EQ(db->GetListaTabelle(QString(), false)->size(), 2);
    // The upper-case name is accepted as the current database, so the guard on the name ignores
    // case.
    EXPECT_TRUE(db->SvuotaDatabase(nomeDb.toUpper()));
    EXPECT_TRUE(db->GetListaTabelle(QString(), false)->isEmpty());
}

TEST_P(Catalogo, RinominaAttendeIBlocchiDelleTabelle)
{
    // Stands in for the real table locks: it grants each request and writes down the order in
    // which locks are taken and released.
    struct Registro : TLockTabelleHook {
        QStringList eventi;
        bool StartLockTabella(const QString& n, const QString& info, bool) override
        {
            eventi << n + QLatin1Char(' ') + info;
            return true;
        }
        bool EndLockTabella(const QString& n) override
        {
            eventi << QStringLiteral("fine ") + n;
            return true;
        }
    };
    auto h = std::make_unique<Registro>();
    // Ownership of the hook moves away on the next line, so this plain pointer is the way left to
    // read the events. It is valid only while the hook stays installed.
    Registro* r = h.get();
    auto prima = SetLockTabelleHook(std::move(h));
    esegui(QStringLiteral("create table vecchia (a int)"));
    EXPECT_TRUE(db->RinominaTabella(QStringLiteral("vecchia"), QStringLiteral("nuova")));
    // A rename locks both names, nuova before vecchia, and releases them in the opposite order.
    // The text passed with each lock names the whole operation, old name to new.
    EXPECT_EQ(r->eventi, (QStringList{QStringLiteral("nuova Rinomina tabella: vecchia -> nuova"),
                                      QStringLiteral("vecchia Rinomina tabella: vecchia -> nuova"),
                                      QStringLiteral("fine vecchia"), QStringLiteral("fine nuova")}));
    // Putting the former hook back replaces Registro, so r must not be used after this call.
    SetLockTabelleHook(std::move(prima));
}

TEST_P(Catalogo, Server)
{
    const QDateTime ora = db->GetDataOraServer();
    ASSERT_TRUE(ora.isValid());
    // The limit is 3600 seconds, so a server answering in UTC would fail wherever local time is an
    // hour or more away from it.
    EXPECT_LT(qAbs(ora.secsTo(QDateTime::currentDateTime())), 3600) << "the server's local time";
    EXPECT_TRUE(db->GetNomeIstanza().isEmpty());
    const auto proprieta = db->GetServerProperty();
    ASSERT_TRUE(proprieta.has_value());
    // An assertion and not an expectation, since the at() calls below need the entries to exist.
    ASSERT_GE(proprieta->size(), 4);
    EXPECT_EQ(proprieta->at(0), QStringLiteral("ProductName"));
    EXPECT_EQ(proprieta->at(1), postgres() ? QStringLiteral("ProductName=PostgreSQL") : QStringLiteral("ProductName=SQLite"));
    EXPECT_TRUE(db->GetSQLVersion().startsWith(postgres() ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite")));

    // Never connected to a server: each call must still return, with its own form of "nothing": an
    // invalid date, an empty optional, false or zero.
    TUniDB spento;
    EXPECT_FALSE(spento.GetDataOraServer().isValid());
    EXPECT_FALSE(spento.GetListaDatabase().has_value());
    EXPECT_FALSE(spento.GetListaTabelle(QString(), true).has_value());
    EXPECT_FALSE(spento.RinominaTabella(QStringLiteral("a"), QStringLiteral("b")));
    EXPECT_EQ(spento.GetNumeroCampi(QStringLiteral("a")), 0);
}

TEST_P(Catalogo, FiltroSulServer)
{
    esegui(QStringLiteral("create table righe (key1 varchar(5), n int)"));
    for (int i = 1; i <= 5; ++i)
        esegui(TIstruzioneSQL(QStringLiteral("insert into righe values (?, ?)"), {QStringLiteral("K%1").arg(i), i}));
    TUniTable* t = db->ApriTabella(QStringLiteral("righe"), QString(), false, false, false, true);
    ASSERT_NE(t, nullptr);
    // The filter is set while the table is still closed, so it already holds at Open(): of n = 1
    // to 5 only 4 and 5 remain.
    EXPECT_TRUE(db->FilterSQL(t, QStringLiteral("n > 3")));
    t->Open();
    EXPECT_EQ(t->RecordCount(), 2);
    // The edit goes through the filtered table to the row under the cursor. K4 must change from 4
    // to 10 for the counts of the query below to come out.
    t->Edit();
    t->FieldByName(QStringLiteral("n")).SetAsInteger(10);
    t->Post();
    db->ChiudiDataSet(t);

    // With K4 now at 10, "n < 5" finds 3, 2 and 1.
    TUniQuery* q = db->EseguiQuery(QStringLiteral("select * from righe where n < 5 order by n desc"), false, QString(), true);
    ASSERT_NE(q, nullptr);
    // This query is already open and has its own where and order by. The filter must add to them
    // and takes effect with Refresh(): 3 and 2 remain, with 3 still first.
    EXPECT_TRUE(db->FilterSQL(q, QStringLiteral("n >= 2")));
    q->Refresh();
    EXPECT_EQ(q->RecordCount(), 2);
    EXPECT_EQ(q->FieldByName(QStringLiteral("n")).AsInteger(), 3);
    db->ChiudiDataSet(q);

    // A virtual table cannot be filtered by the server, so the call returns false and tells the
    // user. A null data set returns false too.
    TVirtualTable vt;
    EXPECT_FALSE(db->FilterSQL(&vt, QStringLiteral("n > 1")));
    ASSERT_NE(ui->last("message"), nullptr);
    EXPECT_TRUE(ui->last("message")->text.contains(QStringLiteral("Funzione non disponibile in \"Tabella virtuale\"")));
    EXPECT_FALSE(db->FilterSQL(nullptr, QString()));
}

// Runs without a database, because AnalizzaDDLTabella works on the text of the statement alone.
TEST(DateTabelle, WhatEachSchemaStatementDoesToATable)
{
    struct Caso {
        const char* sql;
        TTabellaDDL::Tipo azione;
        const char* tabella;
        const char* nuovo;
    };
    // Table names come out in lower case, without quotes, brackets or the dbo prefix. Temporary
    // tables, views and dz_date_tabelle itself give Nessuna. So does a drop index without "on", as
    // its text does not say which table it belongs to.
    const Caso casi[] = {
        {"create table zz (a int)", TTabellaDDL::Creata, "zz", ""},
        {"CREATE TABLE IF NOT EXISTS \"Zz\" (a int)", TTabellaDDL::Creata, "zz", ""},
        {"create table dbo.zz (a int)", TTabellaDDL::Creata, "zz", ""},
        {"create table #tmp (a int)", TTabellaDDL::Nessuna, "", ""},
        {"create table ##glob (a int)", TTabellaDDL::Nessuna, "", ""},
        {"create temp table zz (a int)", TTabellaDDL::Nessuna, "", ""},
        {"create unique clustered index zz_idx on dbo.zz (a)", TTabellaDDL::Modificata, "zz", ""},
        {"create index zz_idx on [ZZ] (a)", TTabellaDDL::Modificata, "zz", ""},
        {"create index i on #tmp (a)", TTabellaDDL::Nessuna, "", ""},
        {"alter table zz add b int", TTabellaDDL::Modificata, "zz", ""},
        {"alter table zz_new rename to zz", TTabellaDDL::Rinominata, "zz_new", "zz"},
        {"drop table if exists zz", TTabellaDDL::Eliminata, "zz", ""},
        {"drop index zz_idx on zz", TTabellaDDL::Modificata, "zz", ""},
        {"drop index zz_idx", TTabellaDDL::Nessuna, "", ""},
        {"create view v as select 1", TTabellaDDL::Nessuna, "", ""},
        {"create table dz_date_tabelle (nome varchar(128))", TTabellaDDL::Nessuna, "", ""},
    };
    for (const Caso& c : casi) {
        const TTabellaDDL d = AnalizzaDDLTabella(QString::fromLatin1(c.sql));
        EXPECT_EQ(d.Azione, c.azione) << c.sql;
        // For Nessuna the names carry no meaning, so they are not compared.
        if (c.azione != TTabellaDDL::Nessuna) {
            EXPECT_EQ(d.Tabella, QString::fromLatin1(c.tabella)) << c.sql;
            EXPECT_EQ(d.NuovoNome, QString::fromLatin1(c.nuovo)) << c.sql;
        }
    }
    // SeManca marks a creation that may turn out to do nothing, which the action alone cannot
    // tell.
    EXPECT_TRUE(AnalizzaDDLTabella(QStringLiteral("create table if not exists zz (a int)")).SeManca);
}

// The engines keep no dates of a table: the schema statements the program runs record
// them, as the table list of the maintenance window shows them.
TEST_P(Catalogo, DateDelleTabelleTenuteDalleIstruzioniDelloSchema)
{
    // value() gives an empty entry for a table without dates, which is what the check on the old
    // name after the rename relies on.
    const auto date = [this](const char* t) { return db->GetDateTabelle().value(QString::fromLatin1(t)); };
    // Dates are 14-digit texts from year down to second, so comparing them as strings orders them
    // in time. Writing one from 2020 lets any new stamp show as greater without waiting for the
    // clock.
    const QString vecchia = QStringLiteral("20200102030405");
    esegui(QStringLiteral("create table zz_date (key1 varchar(5))"));
    TDateTabella d = date("zz_date");
    EXPECT_EQ(d.Creata.size(), 14);
    EXPECT_EQ(d.Modificata, d.Creata);
    // The table that holds the dates lives in the same database but is kept out of the list.
    EXPECT_FALSE(db->GetListaTabelle(QString(), false)->contains(QStringLiteral("dz_date_tabelle")));

    // rows written are no change of structure; a column, an index, a rename are
    esegui(TIstruzioneSQL(QStringLiteral("update dz_date_tabelle set creata = ?, modificata = ?"), {vecchia, vecchia}));
    esegui(QStringLiteral("insert into zz_date (key1) values ('A')"));
    EXPECT_EQ(date("zz_date").Modificata, vecchia);
    esegui(QStringLiteral("alter table zz_date add nota varchar(10)"));
    d = date("zz_date");
    EXPECT_EQ(d.Creata, vecchia);
    EXPECT_GT(d.Modificata, vecchia);
    // The change date is set back again, so that the index has to move it by itself and cannot
    // pass on the stamp left by the new column.
    esegui(TIstruzioneSQL(QStringLiteral("update dz_date_tabelle set modificata = ?"), {vecchia}));
    esegui(QStringLiteral("create index zz_date_idx on zz_date (key1)"));
    EXPECT_GT(date("zz_date").Modificata, vecchia);
    ASSERT_TRUE(db->RinominaTabella(QStringLiteral("zz_date"), QStringLiteral("zz_altra")));
    // The dates follow the table to its new name: the old name keeps nothing and the creation date
    // is carried over.
    EXPECT_TRUE(date("zz_date").Creata.isEmpty());
    EXPECT_EQ(date("zz_altra").Creata, vecchia);
    // "if not exists" over a table that is there made nothing
    esegui(QStringLiteral("create table if not exists zz_altra (key1 varchar(5))"));
    // A fresh creation date here would mean that the statement was recorded without checking
    // whether it had created anything.
    EXPECT_EQ(date("zz_altra").Creata, vecchia);

    // a creation undone with its transaction leaves no date
    TUniConnection& c = *db->Connessione();
    // The date has to be written inside the caller's transaction, so that Annulla() takes it back
    // together with the table.
    c.IniziaTransazione();
    c.Esegui(QStringLiteral("create table zz_annullata (a int)"));
    c.Annulla();
    EXPECT_FALSE(db->GetDateTabelle().contains(QStringLiteral("zz_annullata")));
    esegui(QStringLiteral("drop table zz_altra"));
    EXPECT_FALSE(db->GetDateTabelle().contains(QStringLiteral("zz_altra")));
}
