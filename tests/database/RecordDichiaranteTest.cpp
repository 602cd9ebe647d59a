// Helpers on a declarant's records over the shipped-style test definitions: table 3
// is the declarants table, table 0 the registry.

#include "database/DefinizioniSupport.h"
#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/LibRecordDichiarante.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"

#include <tuple>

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

// The rows of many declarants read in one statement are, for each, the rows read for it
// alone: by key2, with the table's columns also when it has none, whatever the case of
// its key.
TEST_P(RecordDichiarante, ManyDeclarantsRowsAreEachOnesRows)
{
    for (const auto& [cf, key2, importo] : {std::tuple{kRossi, 3, 30.5}, {kBianchi, 1, 7.0}, {kRossi, 1, 10.0},
                                            {kRossi, 2, 20.25}})
        esegui(TIstruzioneSQL("insert into prova_quadro_el (key1, key2, qa001001, qa001004) values (?, ?, ?, ?)",
                              {cf, key2, importo, QStringLiteral("nota %1").arg(key2)}));
    const QStringList chiavi{TChiaviPreviste::Piegata(kRossi), TChiaviPreviste::Piegata(kBianchi),
                             TChiaviPreviste::Piegata(QStringLiteral("NSSNSS00A00A000A"))};
    TRigheDichiaranti lette;
    ASSERT_TRUE(lette.Leggi(QStringLiteral("prova_quadro_el"), chiavi));
    ASSERT_EQ(lette.Posizioni().size(), 3);
    QHash<QString, TRigheDichiarante> insieme;
    for (const QString& cf : {kRossi, kBianchi, QStringLiteral("NSSNSS00A00A000A")}) {
        SCOPED_TRACE(cf.toStdString());
        TRigheDichiarante sola;
        ASSERT_TRUE(LeggiRigheDichiarante(QStringLiteral("prova_quadro_el"), cf, sola));
        TRigheDichiarante& r = insieme[TChiaviPreviste::Piegata(cf)];
        lette.Righe(lette.Posizioni().value(TChiaviPreviste::Piegata(cf)), r);
        EXPECT_EQ(r.Tabella, sola.Tabella);
        EXPECT_EQ(r.Nomi, sola.Nomi);
        EXPECT_EQ(r.Indice, sola.Indice);
        EXPECT_EQ(r.Valori, sola.Valori);
        EXPECT_EQ(r.Dati, sola.Dati);
    }
    EXPECT_EQ(insieme[TChiaviPreviste::Piegata(kRossi)].Conta(), 3);
    EXPECT_EQ(insieme[TChiaviPreviste::Piegata(kRossi)].Elemento(2), 3);
    EXPECT_TRUE(insieme[TChiaviPreviste::Piegata(QStringLiteral("NSSNSS00A00A000A"))].Nomi.contains("qa001001"));
    EXPECT_FALSE(lette.Leggi(QStringLiteral("non_esiste"), chiavi));
    EXPECT_EQ(erroriMostrati(), 0);
}

// A table just filled and never analysed is analysed before it is searched by many keys
// (PostgreSQL), so that the server looks them up in its index; SQLite needs nothing.
TEST_P(RecordDichiarante, ASearchByManyKeysGivesAFreshTableItsStatistics)
{
    for (int i = 0; i < 50; ++i)
        esegui(TIstruzioneSQL("insert into prova_quadro_el (key1, key2) values (?, ?)",
                              {QStringLiteral("CF%1").arg(i), 1}));
    // the planner's statistics of the key column
    auto statistiche = [&] {
        return valore(TIstruzioneSQL("select count(*) from pg_stats where tablename = ? and attname = 'key1'",
                                     {QStringLiteral("prova_quadro_el")}))
            .toInt();
    };
    if (postgres()) {
        EXPECT_EQ(statistiche(), 0);
    }
    PreparaRicercaPerChiavi(QStringLiteral("prova_quadro_el"));
    PreparaRicercaPerChiavi(QStringLiteral("non_esiste"));
    if (postgres()) {
        EXPECT_EQ(statistiche(), 1);
    }
    EXPECT_EQ(erroriMostrati(), 0);
}

// The keys a run asks for are read ahead once each, from the key asked on, as the engines
// compare them; a key with letters beyond ASCII never.
TEST(ChiaviPreviste, EachKeyTakenOnceFromTheOneAsked)
{
    TChiaviPreviste p({"AAA", "bbb", "aaa", QStringLiteral("ÀBC"), "CCC", "DDD", "EEE"});
    EXPECT_EQ(TChiaviPreviste::Piegata(QStringLiteral("ÀBC")), QString());
    EXPECT_EQ(p.Prossime("bbb", 2), (QStringList{"bbb", "ccc"}));
    EXPECT_EQ(p.Prossime("Aaa", 3), (QStringList{"aaa", "ddd", "eee"}));
    EXPECT_TRUE(p.Prossime("CCC", 5).isEmpty());
    EXPECT_TRUE(p.Prossime(QStringLiteral("ÀBC"), 5).isEmpty());
    EXPECT_TRUE(p.Prossime("FFF", 5).isEmpty());
    EXPECT_TRUE(TChiaviPreviste().Prossime("AAA", 5).isEmpty());
}

// A reading ahead takes the key asked and those after it, once each; a key out of turn, or
// in a reading that failed, is left to be read on its own; a reading past its time is
// read again from the key asked.
TEST(LetturaAnticipata, KeysReadOnceFreshAndOnTheirOwnOutOfTurn)
{
    QList<QStringList> letture;
    auto leggi = [&](const QStringList& chiavi, QHash<QString, int>& valori) {
        letture << chiavi;
        for (const QString& k : chiavi)
            valori.insert(k, int(letture.size()));
        return !chiavi.contains("eee");
    };
    const QStringList chiavi{"AAA", "BBB", "CCC", "DDD", "EEE", "FFF"};
    TLetturaAnticipata<int> l{TChiaviPreviste(chiavi)};
    ASSERT_NE(l.Valore("AAA", 2, leggi), nullptr);
    EXPECT_EQ(*l.Valore("bbb", 2, leggi), 1);
    EXPECT_EQ(*l.Valore("CCC", 2, leggi), 2);
    EXPECT_EQ(l.Valore("AAA", 2, leggi), nullptr) << "read before and gone";
    EXPECT_EQ(l.Valore("EEE", 2, leggi), nullptr) << "its reading failed";
    EXPECT_EQ(l.Valore("FFF", 2, leggi), nullptr) << "in the reading that failed";
    EXPECT_EQ(l.Valore("ZZZ", 2, leggi), nullptr);
    EXPECT_EQ(letture, (QList<QStringList>{{"aaa", "bbb"}, {"ccc", "ddd"}, {"eee", "fff"}}));

    // no time at all: every value asked comes from a reading of its own, from that key on
    letture.clear();
    TLetturaAnticipata<int> subito{TChiaviPreviste(chiavi), 0};
    ASSERT_NE(subito.Valore("AAA", 3, leggi), nullptr);
    ASSERT_NE(subito.Valore("BBB", 3, leggi), nullptr);
    EXPECT_EQ(letture, (QList<QStringList>{{"aaa", "bbb", "ccc"}, {"bbb", "ccc", "ddd"}}));
}

// A declarant another workstation holds (open on its panel, or locked by its own batch)
// when the work reads ahead may be saved before the work takes its lock: it is left to be
// read on its own, under that lock. The others are read ahead as before.
TEST_P(RecordDichiarante, AKeyAnotherWorkstationHoldsIsNotReadAhead)
{
    const QString kVerdi = QStringLiteral("VRDGPP60B02L219K");
    TLocks bruno(CreaLockBackend(db->ParametriServer(), nomeDb),
                 {"bruno", "PC2", "QRT", "Dazaderuvuved 770 - 2025", "2025"});
    ASSERT_TRUE(bruno.ApriTabellaLocks());
    QList<QStringList> letture;
    auto leggi = [&](const QStringList& chiavi, QHash<QString, int>& valori) {
        letture << chiavi;
        for (const QString& k : chiavi)
            valori.insert(k, int(letture.size()));
        return true;
    };
    const QStringList chiavi{kRossi, kBianchi, kVerdi + QStringLiteral("_1")};
    // this program's lock manager keeps the list it read a fraction of a second: a new one
    // reads it as it stands
    const auto rileggi = [&] {
        ResetLocks();
        return InitLocksConBackend(CreaLockBackend(db->ParametriServer(), nomeDb),
                                   {"anna", "PC1", "QRT", "Dazaderuvuved 770 - 2025", "2025"});
    };
    const struct {
        const char* come;
        std::function<bool()> prendi;
        std::function<bool()> lascia;
    } casi[] = {
        {"a key of its batch", [&] { return bruno.StartLockKey(kBianchi, "Selezione", 1000) == LOCK_CONCESSO; },
         [&] { return bruno.EndLockKey(kBianchi, 1000); }},
        {"the declarant open on its panel",
         [&] { return bruno.StartLockShareKey(kBianchi, "stato quadri", 1000) == LOCK_CONCESSO; },
         [&] { return bruno.EndLockShareKey(kBianchi, 1000); }},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.come);
        letture.clear();
        ASSERT_TRUE(c.prendi());
        ASSERT_TRUE(rileggi());
        TLetturaAnticipata<int> l{TChiaviPreviste(chiavi)};
        EXPECT_NE(l.Valore(kRossi, 3, leggi), nullptr);
        EXPECT_EQ(l.Valore(kBianchi, 3, leggi), nullptr) << "to be read on its own";
        EXPECT_NE(l.Valore(kVerdi + QStringLiteral("_1"), 3, leggi), nullptr);
        EXPECT_EQ(letture, (QList<QStringList>{{TChiaviPreviste::Piegata(kRossi),
                                                 TChiaviPreviste::Piegata(kVerdi + QStringLiteral("_1"))}}));
        ASSERT_TRUE(c.lascia());
    }
    // a declarant open elsewhere is locked by its real code, a batch by the key listed
    ASSERT_EQ(bruno.StartLockShareKey(kVerdi, "stato quadri", 1000), LOCK_CONCESSO);
    ASSERT_TRUE(rileggi());
    letture.clear();
    TLetturaAnticipata<int> l{TChiaviPreviste(chiavi)};
    EXPECT_NE(l.Valore(kRossi, 3, leggi), nullptr);
    EXPECT_NE(l.Valore(kBianchi, 3, leggi), nullptr);
    EXPECT_EQ(l.Valore(kVerdi + QStringLiteral("_1"), 3, leggi), nullptr);
    EXPECT_EQ(letture, (QList<QStringList>{{TChiaviPreviste::Piegata(kRossi), TChiaviPreviste::Piegata(kBianchi)}}));
    EXPECT_TRUE(bruno.EndLockShareKey(kVerdi, 1000));
    EXPECT_EQ(erroriMostrati(), 0);
}

DZ_DB_TEST_SUITE(RecordDichiarante);

} // namespace
