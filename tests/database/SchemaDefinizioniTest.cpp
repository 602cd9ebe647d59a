// Schema operations that start from a table definition, on both engines.

#include "database/DefinizioniSupport.h"
#include "database/schema/LibSchemaTabelle.h"
#include "frame/LibHandleEvent.h"

// Calls the schema functions that start from a definition number, against tables already in the
// database. SetUp hands over two sets and must see the start succeed, because the tests use
// stato_qa and stato_qb without creating them. The tests then drop a table or an index, or copy a
// structure, and check what comes back from the number or the .RES name.
class SchemaDefinizioni : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here.
        if (HasFatalFailure())
            return;
        consegna(QStringLiteral("definizioni"));
        consegna(QStringLiteral("stato-quadri"));
        ASSERT_TRUE(avvio(QStringLiteral("stato-2025.inf"))) << messaggi().join(QLatin1Char('\n')).toStdString();
        messaggi();
    }
};
DZ_DB_TEST_SUITE(SchemaDefinizioni);

TEST_P(SchemaDefinizioni, TabelleInMemoriaDaDefinizione)
{
    // One row, so that the two tables below differ: the one with structure only counts 0, the
    // other 1.
    esegui(TIstruzioneSQL(QStringLiteral("insert into stato_qb (key1, key2, qb001001) values (?, ?, ?)"),
                          {QStringLiteral("A"), 1, 2.5}));
    TVirtualTable* struttura = CreaTabellaVirtuale(5, true);
    ASSERT_NE(struttura, nullptr);
    EXPECT_EQ(struttura->FieldNames().join(QLatin1Char(',')),
              QStringLiteral("key1,key2,qb001001,newstatus,ultmoddate,username"));
    EXPECT_EQ(struttura->RecordCount(), 0);
    EXPECT_EQ(struttura->FieldByName(QStringLiteral("qb001001")).DataType(), ftFMTBcd);
    TVirtualTable* conRighe = CreaTabellaVirtuale(5, false);
    ASSERT_NE(conRighe, nullptr);
    EXPECT_EQ(conRighe->RecordCount(), 1);
    EXPECT_EQ(conRighe->FieldByName(QStringLiteral("qb001001")).AsFloat(), 2.5);
    UniDB->ChiudiDataSet(struttura);
    UniDB->ChiudiDataSet(conRighe);
    EXPECT_EQ(CreaTabellaVirtuale(7, true), nullptr) << "no definition";
}

TEST_P(SchemaDefinizioni, IndiceDaFileResEDaDefinizione)
{
    // Dropped first, so that finding it again proves the .RES call made it.
    ASSERT_TRUE(EliminaIndice(QStringLiteral("stato_qb")));
    EXPECT_FALSE(EsisteIndice(QStringLiteral("stato_qb")));
    EXPECT_TRUE(CreaIndiceDaFileRes(QStringLiteral("STATO-QB.RES")));
    EXPECT_TRUE(EsisteIndice(QStringLiteral("stato_qb")));
    // the table of the stored file is missing: nothing to do
    ASSERT_TRUE(EliminaTabella(QStringLiteral("stato_qa")));
    EXPECT_TRUE(CreaIndiceDaFileRes(QStringLiteral("stato-qa.res")));
    EXPECT_FALSE(db->EsisteTabella(QStringLiteral("stato_qa"), false));
    // the table again from its definition, under another name, with its index
    eventi.clear();
    EXPECT_TRUE(CreaTabella(4, QString(), QStringLiteral("stato_qa_copia"), true, true));
    EXPECT_TRUE(EsisteIndice(QStringLiteral("stato_qa_copia")));
    // One pair only, before and then after, both with definition number 4: making the index adds
    // no event.
    EXPECT_EQ(eventi, (std::vector<std::pair<unsigned, int>>{{MSG_BEFORE_CREATE_FILE_DBF, 4}, {MSG_AFTER_CREATE_FILE_DBF, 4}}));
    EXPECT_FALSE(CreaTabella(4, QString(), QStringLiteral("stato_qa_copia"), false, false)) << "already there";
    EXPECT_TRUE(RebuildIndice(QStringLiteral("stato_qa_copia")));
}
