// Databases, tables and the server on both engines.

#include "database/DbFixture.h"
#include "database/locks/LockTabelleHook.h"

class Catalogo : public DbTest {};
DZ_DB_TEST_SUITE(Catalogo);

TEST_P(Catalogo, DatabaseCreaElencaElimina)
{
    const QString altro = nomeDb + QStringLiteral("_cat");
    ASSERT_TRUE(db->CreaDatabase(altro));
    auto elenco = db->GetListaDatabase();
    ASSERT_TRUE(elenco.has_value());
    EXPECT_TRUE(elenco->contains(nomeDb));
    EXPECT_TRUE(elenco->contains(altro));
    EXPECT_FALSE(elenco->contains(QStringLiteral("postgres")));
    EXPECT_FALSE(elenco->contains(QStringLiteral("template1")));
    EXPECT_TRUE(db->CheckDatabaseCollate(nomeDb, QStringLiteral("latin1_general_ci_as")));
    EXPECT_TRUE(db->CheckDatabaseCollate(altro, QStringLiteral("Latin1_General_CI_AS")));
    EXPECT_TRUE(db->ChangeDatabaseCollate(altro, QStringLiteral("Latin1_General_CI_AS")));
    EXPECT_FALSE(db->CheckDatabaseCollate(altro + QStringLiteral("_manca"), QString()));
    EXPECT_TRUE(db->ModificaLinguaDatabase());

    // tables of another database, without leaving the current one
    {
        TUniDB s;
        ASSERT_TRUE(s.ConnettiServer(server(), utente(), QString(), authentication()));
        ASSERT_TRUE(s.ConnettiDatabase(altro));
        ASSERT_TRUE(s.EseguiSQL(QStringLiteral("create table zeta (a int)"), QString(), true));
        ASSERT_TRUE(s.EseguiSQL(QStringLiteral("create table alfa (a int)"), QString(), true));
    }
    const auto tabelle = db->GetListaTabelle(altro, true);
    ASSERT_TRUE(tabelle.has_value());
    EXPECT_EQ(*tabelle, (QStringList{QStringLiteral("alfa"), QStringLiteral("zeta")}));
    EXPECT_EQ(db->Database(), nomeDb);
    EXPECT_TRUE(db->EliminaDatabase(altro));
    EXPECT_FALSE(db->GetListaDatabase()->contains(altro));
}

TEST_P(Catalogo, TabelleElencaRinominaContaSvuota)
{
    esegui(QStringLiteral("create table beta (key1 varchar(5), valore decimal(15,5) default 0, nota text)"));
    esegui(QStringLiteral("create table alfa (a int)"));
    esegui(QStringLiteral("create table #temporanea (a int)"));
    auto tabelle = db->GetListaTabelle(QString(), true);
    ASSERT_TRUE(tabelle.has_value());
    EXPECT_EQ(*tabelle, (QStringList{QStringLiteral("alfa"), QStringLiteral("beta")}));
    EXPECT_EQ(db->GetNumeroCampi(QStringLiteral("beta")), 3);
    EXPECT_EQ(db->GetNumeroCampi(QStringLiteral("manca")), 0);

    ASSERT_TRUE(db->RinominaTabella(QStringLiteral("beta"), QStringLiteral("gamma")));
    EXPECT_FALSE(db->EsisteTabella(QStringLiteral("beta"), false));
    EXPECT_TRUE(db->EsisteTabella(QStringLiteral("gamma"), false));
    EXPECT_FALSE(db->RinominaTabella(QStringLiteral("manca"), QStringLiteral("altra")));

    EXPECT_FALSE(db->SvuotaDatabase(nomeDb + QStringLiteral("_altro"))) << "only the current database is emptied";
    EXPECT_EQ(db->GetListaTabelle(QString(), false)->size(), 2);
    EXPECT_TRUE(db->SvuotaDatabase(nomeDb.toUpper()));
    EXPECT_TRUE(db->GetListaTabelle(QString(), false)->isEmpty());
}

TEST_P(Catalogo, RinominaAttendeIBlocchiDelleTabelle)
{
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
    Registro* r = h.get();
    auto prima = SetLockTabelleHook(std::move(h));
    esegui(QStringLiteral("create table vecchia (a int)"));
    EXPECT_TRUE(db->RinominaTabella(QStringLiteral("vecchia"), QStringLiteral("nuova")));
    EXPECT_EQ(r->eventi, (QStringList{QStringLiteral("nuova Rinomina tabella: vecchia -> nuova"),
                                      QStringLiteral("vecchia Rinomina tabella: vecchia -> nuova"),
                                      QStringLiteral("fine vecchia"), QStringLiteral("fine nuova")}));
    SetLockTabelleHook(std::move(prima));
}

TEST_P(Catalogo, Server)
{
    const QDateTime ora = db->GetDataOraServer();
    ASSERT_TRUE(ora.isValid());
    EXPECT_LT(qAbs(ora.secsTo(QDateTime::currentDateTime())), 3600) << "the server's local time";
    EXPECT_TRUE(db->GetNomeIstanza().isEmpty());
    const auto proprieta = db->GetServerProperty();
    ASSERT_TRUE(proprieta.has_value());
    ASSERT_GE(proprieta->size(), 4);
    EXPECT_EQ(proprieta->at(0), QStringLiteral("ProductName"));
    EXPECT_EQ(proprieta->at(1), postgres() ? QStringLiteral("ProductName=PostgreSQL") : QStringLiteral("ProductName=SQLite"));
    EXPECT_TRUE(db->GetSQLVersion().startsWith(postgres() ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite")));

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
    EXPECT_TRUE(db->FilterSQL(t, QStringLiteral("n > 3")));
    t->Open();
    EXPECT_EQ(t->RecordCount(), 2);
    t->Edit();
    t->FieldByName(QStringLiteral("n")).SetAsInteger(10);
    t->Post();
    db->ChiudiDataSet(t);

    TUniQuery* q = db->EseguiQuery(QStringLiteral("select * from righe where n < 5 order by n desc"), false, QString(), true);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(db->FilterSQL(q, QStringLiteral("n >= 2")));
    q->Refresh();
    EXPECT_EQ(q->RecordCount(), 2);
    EXPECT_EQ(q->FieldByName(QStringLiteral("n")).AsInteger(), 3);
    db->ChiudiDataSet(q);

    TVirtualTable vt;
    EXPECT_FALSE(db->FilterSQL(&vt, QStringLiteral("n > 1")));
    ASSERT_NE(ui->last("message"), nullptr);
    EXPECT_TRUE(ui->last("message")->text.contains(QStringLiteral("Funzione non disponibile in \"Tabella virtuale\"")));
    EXPECT_FALSE(db->FilterSQL(nullptr, QString()));
}
