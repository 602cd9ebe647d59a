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

// The row read is gone from its row id and another row took the id: PostgreSQL gives
// the slot of an updated row to a new one once vacuum has cleaned it, SQLite the
// highest rowid once its row is deleted. The edit must reach no row but its own.
TEST_P(Scrittura, RigaIdRiusatoDaUnAltraRiga)
{
    esegui(QStringLiteral("create index soggetti_idx on soggetti (key1)"));
    auto altro = nuovaSessione();
    TUniTable* t = apri();
    ASSERT_NE(t, nullptr);
    const QString letta = postgres() ? QStringLiteral("secondo") : QStringLiteral("terzo");
    ASSERT_TRUE(t->Locate(QStringLiteral("cognome"), letta));
    const QVariant id = valore(TIstruzioneSQL(postgres() ? QStringLiteral("select ctid::text from soggetti where cognome = ?")
                                                          : QStringLiteral("select rowid from soggetti where cognome = ?"),
                                              {letta}));
    if (postgres()) {
        // a key changes: each update leaves the old version behind (no in-page chain)
        esegui(*altro, TIstruzioneSQL(QStringLiteral("update soggetti set key1 = 'A2' where cognome = ?"), {letta}));
        esegui(*altro, TIstruzioneSQL(QStringLiteral("update soggetti set key1 = 'A3', importo = 22 where cognome = ?"), {letta}));
        esegui(*altro, QStringLiteral("vacuum soggetti"));
    } else {
        esegui(*altro, TIstruzioneSQL(QStringLiteral("delete from soggetti where cognome = ?"), {letta}));
    }
    esegui(*altro, QStringLiteral("insert into soggetti (key1, cognome, importo) values ('C', 'intruso', 9)"));
    ASSERT_EQ(valore(QStringLiteral("select ") + (postgres() ? QStringLiteral("ctid::text") : QStringLiteral("rowid"))
                     + QStringLiteral(" from soggetti where cognome = 'intruso'")),
              id)
        << "the new row did not take the row id of the row read";
    auto contenuto = [&] {
        QStringList out;
        TUniQuery* q = db->EseguiQuery(QStringLiteral("select key1, cognome, importo from soggetti order by cognome"), false,
                                       QString(), true);
        for (q->First(); !q->Eof(); q->Next())
            out << q->Fields(0).AsString() + QLatin1Char('|') + q->Fields(1).AsString() + QLatin1Char('|')
                    + q->Fields(2).AsString();
        db->ChiudiDataSet(q);
        return out;
    };
    const QStringList atteso = contenuto();
    t->Edit();
    t->FieldByName(QStringLiteral("cognome")).SetAsString(QStringLiteral("mio"));
    try {
        t->Post();
        ADD_FAILURE() << "the edit was written to another row";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.kind(), TTipoErroreDB::RecordCambiato);
    }
    t->Cancel();
    EXPECT_EQ(contenuto(), atteso);
    // nor does deleting the row read remove the row that took its id
    ASSERT_TRUE(t->Locate(QStringLiteral("cognome"), letta));
    try {
        t->Delete();
        ADD_FAILURE() << "another row was deleted";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.kind(), TTipoErroreDB::RecordCambiato);
    }
    db->ChiudiDataSet(t);
    EXPECT_EQ(contenuto(), atteso);
}

// Another workstation adds columns to the table while it is open here: edits and
// new rows still go to their rows, read back as they were written.
TEST_P(Scrittura, ColonneAggiunteDaUnAltraSessioneDopoLApertura)
{
    TUniTable* t = apri();
    ASSERT_NE(t, nullptr);
    auto altro = nuovaSessione();
    esegui(*altro, QStringLiteral("alter table soggetti add nota varchar(5) default 'n'"));
    esegui(*altro, QStringLiteral("alter table soggetti add conto int default 7"));
    ASSERT_TRUE(t->Locate(QStringLiteral("cognome"), QStringLiteral("terzo")));
    t->Edit();
    t->FieldByName(QStringLiteral("importo")).SetAsFloat(3.5);
    t->Post();
    EXPECT_DOUBLE_EQ(t->FieldByName(QStringLiteral("importo")).AsFloat(), 3.5);
    t->Append();
    t->FieldByName(QStringLiteral("key1")).SetAsString(QStringLiteral("C"));
    t->FieldByName(QStringLiteral("cognome")).SetAsString(QStringLiteral("quarto"));
    t->Post();
    EXPECT_DOUBLE_EQ(t->FieldByName(QStringLiteral("importo")).AsFloat(), 0); // the default, read back
    // the new row is found again by the row id it came back with
    t->Edit();
    t->FieldByName(QStringLiteral("importo")).SetAsFloat(4);
    t->Post();
    db->ChiudiDataSet(t);
    EXPECT_EQ(cognomi(), (QStringList{QStringLiteral("primo"), QStringLiteral("secondo"), QStringLiteral("terzo"),
                                      QStringLiteral("quarto")}));
    EXPECT_EQ(valore(QStringLiteral("select count(*) from soggetti where nota = 'n' and conto = 7")).toInt(), 4);
}

// A table with a key: the row is found by its key, wherever the engine moved it, and
// must still hold the values read.
TEST_P(Scrittura, TabellaConChiaveScriveLaRigaDellaChiave)
{
    esegui(QStringLiteral("create table anagrafe (key1 varchar(16) not null, cognome varchar(40) default '', "
                          "importo decimal(15,5) default 0)"));
    esegui(QStringLiteral("create unique index anagrafe_idx on anagrafe (key1)"));
    esegui(QStringLiteral("insert into anagrafe (key1, cognome, importo) values ('A', 'rossi', 1)"));
    esegui(QStringLiteral("insert into anagrafe (key1, cognome, importo) values ('B', 'bianchi', 2)"));
    auto altro = nuovaSessione();
    TUniTable* t = db->ApriTabella(QStringLiteral("anagrafe"), QString(), true, false, true, true);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->Locate(QStringLiteral("key1"), QStringLiteral("B")));
    // rewritten as it was: PostgreSQL moves the row, nothing in it changed
    esegui(*altro, QStringLiteral("update anagrafe set importo = importo where key1 = 'B'"));
    t->Edit();
    t->FieldByName(QStringLiteral("cognome")).SetAsString(QStringLiteral("verdi"));
    t->Post();
    EXPECT_EQ(valore(QStringLiteral("select cognome from anagrafe where key1 = 'B'")).toString(), QStringLiteral("verdi"));
    EXPECT_EQ(valore(QStringLiteral("select cognome from anagrafe where key1 = 'A'")).toString(), QStringLiteral("rossi"));
    // a change of case alone is a change (text columns ignore case in comparisons)
    esegui(*altro, QStringLiteral("update anagrafe set cognome = 'VERDI' where key1 = 'B'"));
    t->Edit();
    t->FieldByName(QStringLiteral("importo")).SetAsFloat(5);
    try {
        t->Post();
        ADD_FAILURE() << "the other user's change was overwritten";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.kind(), TTipoErroreDB::RecordCambiato);
    }
    t->Cancel();
    db->ChiudiDataSet(t);
    EXPECT_EQ(valore(QStringLiteral("select cognome from anagrafe where key1 = 'B'")).toString(), QStringLiteral("VERDI"));
    EXPECT_DOUBLE_EQ(valore(QStringLiteral("select importo from anagrafe where key1 = 'B'")).toDouble(), 2);
}

// Values the engine keeps more finely than they are read (microseconds, numerics of
// more digits than a double holds) do not make an untouched row look changed.
TEST_P(Scrittura, ValoriLettiNonSembranoCambiati)
{
    esegui(QStringLiteral("create table misure (nota varchar(20), quando datetime, grande decimal(19,4), reale float, "
                          "attivo bit, dati varbinary(max))"));
    esegui(postgres() ? QStringLiteral("insert into misure values ('x', '2025-03-01 10:11:12.345678', "
                                       "123456789012345.6789, 0.1, true, decode('00ff10', 'hex'))")
                      : QStringLiteral("insert into misure values ('x', '2025-03-01 10:11:12.345', "
                                       "123456789012345.6789, 0.1, 1, x'00ff10')"));
    TUniTable* t = db->ApriTabella(QStringLiteral("misure"), QString(), true, false, true, true);
    ASSERT_NE(t, nullptr);
    for (const char* nota : {"uno", "due"}) {
        t->Edit();
        t->FieldByName(QStringLiteral("nota")).SetAsString(QString::fromLatin1(nota));
        EXPECT_NO_THROW(t->Post()) << nota;
        if (t->State() != dsBrowse)
            t->Cancel();
    }
    t->Delete();
    EXPECT_EQ(t->RecordCount(), 0);
    db->ChiudiDataSet(t);
    EXPECT_EQ(valore(QStringLiteral("select count(*) from misure")).toInt(), 0);
}
