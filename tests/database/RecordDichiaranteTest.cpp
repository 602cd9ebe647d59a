// Helpers on a declarant's records over the shipped-style test definitions: table 3
// is the declarants table, table 0 the registry.

#include "database/DefinizioniSupport.h"
#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "database/engine/LibRecordDichiarante.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"

namespace {

const QString kRossi = QStringLiteral("RSSMRA80A01H501U");
const QString kBianchi = QStringLiteral("BNCLRA70C41F205Z");

class RecordDichiarante : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        if (HasFatalFailure())
            return;
        consegna(QStringLiteral("definizioni"));
        ASSERT_TRUE(avvio()) << messaggi().join(QStringLiteral("\n")).toStdString();
        PrgConf.SelDich.IdRes = 3;
        ASSERT_TRUE(InitLocksConBackend(CreaLockBackend(db->ParametriServer(), nomeDb),
                                        {"anna", "PC1", "QRT", "Dazaderuvuved 770 - 2025", "2025"}));
        for (const QString& cf : {kRossi, kBianchi})
            esegui(TIstruzioneSQL("insert into prova_fronte (key1, denominaz) values (?, ?)", {cf, "X"}));
    }
    void TearDown() override
    {
        ResetLocks();
        PrgConf.SelDich.IdRes = 0;
        DefinizioniTest::TearDown();
    }
    int righe(const QString& tabella, const QString& cf)
    {
        return valore(TIstruzioneSQL("select count(*) from " + tabella + " where key1 = ?", {cf})).toInt();
    }
};

TEST_P(RecordDichiarante, DeclarantInTable)
{
    EXPECT_TRUE(EsisteDichiaranteInTabella(kRossi, 3));
    EXPECT_FALSE(EsisteDichiaranteInTabella("XXXXXX00X00X000X", 3));
    EXPECT_FALSE(EsisteDichiaranteInTabella(kRossi, 0));
    EXPECT_FALSE(EsisteDichiaranteInTabella(kRossi, 777)); // no such table: silently false
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST_P(RecordDichiarante, RegistryCardIsWrittenOrMade)
{
    ASSERT_TRUE(ScriviCampiAnagraficaUnica(kRossi, {"cogn_rag_s", "nome"}, {"D'AMICO \"X\"", "MARIO"}));
    ASSERT_TRUE(ScriviCampiAnagraficaUnica(kRossi, {"nome"}, {"LUCA"}));
    EXPECT_EQ(righe("au_2025", kRossi), 1);
    EXPECT_EQ(valore(TIstruzioneSQL("select cogn_rag_s from au_2025 where key1 = ?", {kRossi})).toString(),
              "D'AMICO \"X\"");
    EXPECT_EQ(valore(TIstruzioneSQL("select nome from au_2025 where key1 = ?", {kRossi})).toString(), "LUCA");
    // An unknown field is refused and said.
    const int mostrati = ui->count("message");
    EXPECT_FALSE(ScriviCampiAnagraficaUnica(kRossi, {"non_esiste"}, {"x"}));
    EXPECT_GT(ui->count("message"), mostrati);
}

TEST_P(RecordDichiarante, DeclarantIsDeletedUnderItsLock)
{
    ASSERT_TRUE(EliminaDichiarante(kRossi));
    EXPECT_EQ(righe("prova_fronte", kRossi), 0);
    EXPECT_EQ(righe("prova_fronte", kBianchi), 1);
    // The key lock was let go.
    ASSERT_TRUE(StartLock(kRossi, ltKey, QString(), false));
    EXPECT_TRUE(EndLock(kRossi, ltKey));
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST_P(RecordDichiarante, KeyHeldElsewhereDeletesNothing)
{
    TLocks bruno(CreaLockBackend(db->ParametriServer(), nomeDb),
                 {"bruno", "PC2", "QRT", "Dazaderuvuved 770 - 2025", "2025"});
    ASSERT_TRUE(bruno.ApriTabellaLocks());
    ASSERT_EQ(bruno.StartLockKey(kRossi, "in modifica", 1000), LOCK_CONCESSO);
    ui->retryGiveUpAfter = 1;
    ui->questionAnswers = {MR_YES}; // "Interrompere l'operazione?"
    EXPECT_FALSE(EliminaDichiarante(kRossi));
    EXPECT_EQ(ui->count("retry"), 1);
    EXPECT_TRUE(ui->last("retry")->text.contains("in modifica"));
    EXPECT_EQ(righe("prova_fronte", kRossi), 1);
    EXPECT_TRUE(bruno.EndLockKey(kRossi, 1000));
}

TEST_P(RecordDichiarante, WithoutTheDeclarantsDefinitionNothingIsDeleted)
{
    PrgConf.SelDich.IdRes = 777;
    EXPECT_FALSE(EliminaDichiarante(kRossi));
    EXPECT_EQ(righe("prova_fronte", kRossi), 1);
    ASSERT_TRUE(StartLock(kRossi, ltKey, QString(), false));
    EXPECT_TRUE(EndLock(kRossi, ltKey));
}

DZ_DB_TEST_SUITE(RecordDichiarante);

} // namespace
