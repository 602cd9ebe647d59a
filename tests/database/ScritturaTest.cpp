// Rows posted back through the engine's row id; a row changed or deleted by another
// session is never overwritten in silence.

#include "database/DbFixture.h"

class Scrittura : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (HasFatalFailure())
            return;
        esegui(QStringLiteral("create table soggetti (key1 varchar(16) default '', cognome varchar(40) default '', "
                              "importo decimal(15,5) default 0, nascita date)"));
        // two rows with the same key: only the row id tells them apart
        esegui(QStringLiteral("insert into soggetti (key1, cognome, importo) values ('A', 'primo', 1)"));
        esegui(QStringLiteral("insert into soggetti (key1, cognome, importo) values ('A', 'secondo', 2)"));
        esegui(QStringLiteral("insert into soggetti (key1, cognome, importo) values ('B', 'terzo', 3)"));
    }

    TUniTable* apri()
    {
        TUniTable* t = db->ApriTabella(QStringLiteral("soggetti"), QString(), true, false, true, true);
        EXPECT_NE(t, nullptr);
        return t;
    }

    QStringList cognomi()
    {
        QStringList out;
        TUniQuery* q = db->EseguiQuery(QStringLiteral("select cognome from soggetti order by importo"), false, QString(), true);
        for (q->First(); !q->Eof(); q->Next())
            out << q->Fields(0).AsString();
        db->ChiudiDataSet(q);
        return out;
    }
};
DZ_DB_TEST_SUITE(Scrittura);

TEST_P(Scrittura, ModificaSoloLaRigaGiusta)
{
    TUniTable* t = apri();
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->Locate(QStringLiteral("key1;cognome"), QVariantList{QStringLiteral("a"), QStringLiteral("SECONDO")},
                          loCaseInsensitive));
    t->Edit();
    t->FieldByName(QStringLiteral("cognome")).SetAsString(QStringLiteral("secondo bis"));
    t->Post();
    // the same row again: its row id moved with the first update (PostgreSQL)
    t->Edit();
    t->FieldByName(QStringLiteral("importo")).SetAsFloat(2.5);
    t->Post();
    db->ChiudiDataSet(t);
    EXPECT_EQ(cognomi(), (QStringList{QStringLiteral("primo"), QStringLiteral("secondo bis"), QStringLiteral("terzo")}));
}

TEST_P(Scrittura, AggiuntaConValoriPredefinitiECancellazione)
{
    TUniTable* t = apri();
    ASSERT_NE(t, nullptr);
    t->Append();
    t->FieldByName(QStringLiteral("key1")).SetAsString(QStringLiteral("C"));
    t->FieldByName(QStringLiteral("nascita")).SetAsString(QStringLiteral("31/12/1999"));
    t->Post();
    EXPECT_EQ(t->RecordCount(), 4);
    // the server's defaults come back with the new row
    EXPECT_EQ(t->FieldByName(QStringLiteral("key1")).AsString(), QStringLiteral("C"));
    EXPECT_FALSE(t->FieldByName(QStringLiteral("importo")).IsNull());
    EXPECT_EQ(t->FieldByName(QStringLiteral("importo")).AsFloat(), 0.0);
    EXPECT_EQ(t->FieldByName(QStringLiteral("cognome")).AsString(), QString());
    EXPECT_FALSE(t->FieldByName(QStringLiteral("cognome")).IsNull());
    // and it can be changed at once
    t->Edit();
    t->FieldByName(QStringLiteral("importo")).SetAsFloat(0.5);
    t->Post();
    ASSERT_TRUE(t->Locate(QStringLiteral("cognome"), QStringLiteral("primo")));
    t->Delete();
    EXPECT_EQ(t->RecordCount(), 3);
    db->ChiudiDataSet(t);
    EXPECT_EQ(cognomi(), (QStringList{QString(), QStringLiteral("secondo"), QStringLiteral("terzo")}));
    EXPECT_EQ(valore(QStringLiteral("select nascita from soggetti where key1 = 'C'")).toDate(), QDate(1999, 12, 31));
}

TEST_P(Scrittura, QuerySuUnaTabellaScriveQueryConJoinNo)
{
    TUniQuery* q = db->EseguiQuery(TIstruzioneSQL(QStringLiteral("select top 1 cognome, importo from soggetti where key1 = ? order by importo desc"),
                                                  {QStringLiteral("a")}),
                                   false, QString(), true);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->RecordCount(), 1);
    EXPECT_EQ(q->UpdatingTable(), QStringLiteral("soggetti"));
    q->Edit();
    q->FieldByName(QStringLiteral("cognome")).SetAsString(QStringLiteral("ultimo"));
    q->Post();
    db->ChiudiDataSet(q);
    EXPECT_EQ(cognomi(), (QStringList{QStringLiteral("primo"), QStringLiteral("ultimo"), QStringLiteral("terzo")}));

    q = db->EseguiQuery(QStringLiteral("select a.cognome, b.cognome as altro from soggetti a join soggetti b on a.key1 = b.key1"),
                        false, QString(), true);
    ASSERT_NE(q, nullptr);
    EXPECT_FALSE(q->CanModify());
    EXPECT_THROW(q->Edit(), EDatabaseError);
    db->ChiudiDataSet(q);
}

TEST_P(Scrittura, RigaCambiataDaUnAltroUtente)
{
    auto altro = nuovaSessione();
    TUniTable* t = apri();
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->Locate(QStringLiteral("cognome"), QStringLiteral("secondo")));
    esegui(*altro, QStringLiteral("update soggetti set importo = 20 where cognome = 'secondo'"));
    t->Edit();
    t->FieldByName(QStringLiteral("cognome")).SetAsString(QStringLiteral("mio"));
    try {
        t->Post();
        FAIL() << "the other user's change was overwritten";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.kind(), TTipoErroreDB::RecordCambiato);
        EXPECT_TRUE(e.message().contains(QStringLiteral("modificato o cancellato da un altro utente")));
    }
    EXPECT_EQ(t->State(), dsEdit) << "the operator's change is still there to be cancelled";
    t->Cancel();
    // after reading again the change goes through
    t->Refresh();
    EXPECT_EQ(t->FieldByName(QStringLiteral("cognome")).AsString(), QStringLiteral("secondo"));
    EXPECT_DOUBLE_EQ(t->FieldByName(QStringLiteral("importo")).AsFloat(), 20);
    t->Edit();
    t->FieldByName(QStringLiteral("cognome")).SetAsString(QStringLiteral("mio"));
    t->Post();
    db->ChiudiDataSet(t);
    EXPECT_EQ(valore(QStringLiteral("select cognome from soggetti where importo = 20")).toString(), QStringLiteral("mio"));
}

TEST_P(Scrittura, RigaCancellataDaUnAltroUtente)
{
    auto altro = nuovaSessione();
    TUniTable* t = apri();
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->Locate(QStringLiteral("cognome"), QStringLiteral("terzo")));
    esegui(*altro, QStringLiteral("delete from soggetti where cognome = 'terzo'"));
    t->Edit();
    t->FieldByName(QStringLiteral("importo")).SetAsFloat(9);
    EXPECT_THROW(t->Post(), EDatabaseError);
    t->Cancel();
    // deleting a row changed meanwhile is refused too
    ASSERT_TRUE(t->Locate(QStringLiteral("cognome"), QStringLiteral("primo")));
    esegui(*altro, QStringLiteral("update soggetti set cognome = 'cambiato' where cognome = 'primo'"));
    try {
        t->Delete();
        FAIL() << "a changed row was deleted";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.kind(), TTipoErroreDB::RecordCambiato);
    }
    db->ChiudiDataSet(t);
    EXPECT_EQ(cognomi(), (QStringList{QStringLiteral("cambiato"), QStringLiteral("secondo")}));
}
