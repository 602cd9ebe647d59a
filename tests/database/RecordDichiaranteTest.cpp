// Helpers on a declarant's records over the shipped-style test definitions: table 3
// is the declarants table, table 0 the registry.

#include "database/DefinizioniSupport.h"
#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/LibRecordDichiarante.h"
#include "database/engine/RegistroModifiche.h"
#include "database/engine/UniConnection.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"

#include <functional>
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

// A key whose work is done stays taken whatever is given back: no later reading takes it.
TEST(ChiaviPreviste, AKeyWrittenIsNeverTakenAgain)
{
    TChiaviPreviste p({"AAA", "BBB", "CCC", "DDD"});
    EXPECT_EQ(p.Prossime("AAA", 3), (QStringList{"aaa", "bbb", "ccc"}));
    p.Scritta("aaa");
    p.Scritta("ccc");
    p.Ridai({"aaa", "bbb", "ccc"});
    EXPECT_TRUE(p.Prossime("AAA", 5).isEmpty());
    EXPECT_TRUE(p.Prossime("CCC", 5).isEmpty());
    EXPECT_EQ(p.Prossime("BBB", 5), (QStringList{"bbb", "ddd"}));
    // written without a reading having taken it
    TChiaviPreviste q({"AAA", "BBB"});
    q.Scritta("bbb");
    EXPECT_EQ(q.Prossime("AAA", 5), (QStringList{"aaa"}));
    EXPECT_TRUE(q.Prossime("BBB", 5).isEmpty());
}

class LetturaAnticipata : public RecordDichiarante {};

// Rows read ahead serve a declarant's turn unless the declarant's rows, or a key its rows
// depend on (a registry card), were written since they were read: then that declarant
// alone is read again, as stored now, and the block serves the turns after it. Writes of
// declarants whose turn is over, of a card another declarant depends on, of other tables,
// of declarants the work does not take, of the program's own locks and (PostgreSQL) of
// other databases of the server, read nothing again.
TEST_P(LetturaAnticipata, RowsReadAheadServeATurnUnlessTheDeclarantWasWritten)
{
    QStringList chiavi;
    for (int i = 0; i < 12; ++i) {
        chiavi << QStringLiteral("CF%1").arg(i, 2, 10, QLatin1Char('0'));
        esegui(TIstruzioneSQL("insert into prova_quadro_el (key1, key2, qa001001) values (?, ?, ?)",
                              {chiavi.last(), 1, 100.5}));
    }
    TUniConnection altra(db->ParametriServer(), nomeDb);
    altra.Apri();
    TLetturaAnticipata l(chiavi, {QStringLiteral("prova_quadro_el")});
    const auto scrivi = [&](const QString& cf, double importo) {
        altra.Esegui("update prova_quadro_el set qa001001 = ? where key1 = ?", {importo, cf});
    };
    struct Turno {
        const char* dichiarante;
        std::function<void()> prima; // another workstation's work before the turn
        bool letto;                  // rows were read for the turn
        bool solo;                   // the declarant alone
        QString importo;
        qsizetype blocco;
    };
    const Turno turni[] = {
        {"CF00", {}, true, false, "100,5", 12},
        {"CF01",
         [&] {
             // the program's own locks; a table the work does not read; a declarant it does not take
             EXPECT_TRUE(StartLock("CF01", ltKey, QString(), false));
             altra.Esegui("update prova_fronte set denominaz = ? where key1 = ?", {"Y", kRossi});
             altra.Esegui("insert into prova_quadro_el (key1, key2, qa001001) values (?, ?, ?)", {"ZZ99", 1, 1.0});
             if (postgres()) {
                 TUniDB* altroDb = nuovaSessione();
                 const QString nome = testsupport::UniqueName(QStringLiteral("altro"));
                 ASSERT_TRUE(altroDb->CreaDatabase(nome));
                 TUniConnection c(db->ParametriServer(), nome);
                 c.Apri();
                 c.Esegui("create table t (x integer)");
                 c.Esegui("insert into t values (1)");
                 c.Chiudi();
                 ASSERT_TRUE(altroDb->EliminaDatabase(nome));
             }
         },
         false, false, "100,5", 11},
        {"CF02", [&] { EXPECT_TRUE(EndLock("CF01", ltKey)); scrivi("CF03", 999.0); }, false, false, "100,5", 10},
        {"CF03", {}, true, true, "999", 1},
        {"CF04", [&] { altra.Esegui("delete from prova_quadro_el where key1 = ?", {"CF04"}); }, true, true,
         "nessuna riga", 1},
        {"CF05", {}, false, false, "100,5", 7},
        {"CF06",
         [&] {
             // declarants whose turn is over, the one read alone among them
             for (const char* cf : {"CF00", "CF03", "CF05"})
                 scrivi(QString::fromLatin1(cf), 1.0);
         },
         false, false, "100,5", 6},
        {"CF07",
         [&] {
             // a card CF08's rows were written from
             l.DipendeDa("CF08", {kRossi});
             esegui(TIstruzioneSQL("insert into prova_quadro_el (key1, key2, qa001001) values (?, ?, ?)",
                                   {kRossi, 1, 1.0}));
         },
         false, false, "100,5", 5},
        {"CF08", {}, true, true, "100,5", 1},
        {"CF09", [&] { scrivi("ZZ99", 5.0); }, false, false, "100,5", 3},
        {"CF10", {}, false, false, "100,5", 2},
        {"CF11", {}, false, false, "100,5", 1},
    };
    for (const Turno& t : turni) {
        const QString cf = QString::fromLatin1(t.dichiarante);
        SCOPED_TRACE(cf.toStdString());
        if (t.prima)
            t.prima();
        EXPECT_EQ(l.InizioTurno(cf), t.letto);
        EXPECT_EQ(l.DaSolo(), t.solo);
        TRigheDichiarante r;
        EXPECT_TRUE(l.Righe(QStringLiteral("prova_quadro_el"), cf, r));
        EXPECT_EQ(r.Conta() == 0 ? QStringLiteral("nessuna riga") : r.Valore(0, QStringLiteral("qa001001")),
                  t.importo);
        EXPECT_EQ(l.Blocco().size(), t.blocco);
        l.FineTurno();
    }
    EXPECT_EQ(l.Blocchi(), 1);
    EXPECT_EQ(l.Riletture(), 3);
    EXPECT_EQ(erroriMostrati(), 0);
}

// A table first asked while a block is under way is read then, outside the turn's consistent
// reading: the declarant written in between means its rows may be newer than the turn's
// others, and the turn is to be done again; done again, it reads everything in one state.
// Another declarant written in between asks for nothing.
TEST_P(LetturaAnticipata, ATableReadLateInATurnAfterTheDeclarantWasWrittenAsksForTheTurnAgain)
{
    const QStringList chiavi{kRossi, kBianchi, QStringLiteral("CF00")};
    for (const QString& cf : chiavi)
        esegui(TIstruzioneSQL("insert into prova_quadro_el (key1, key2, qa001001) values (?, ?, ?)", {cf, 1, 1.0}));
    TUniConnection altra(db->ParametriServer(), nomeDb);
    altra.Apri();
    TLetturaAnticipata l(chiavi, {QStringLiteral("prova_fronte"), QStringLiteral("prova_quadro_el")});
    TRigheDichiarante r;
    ASSERT_TRUE(l.InizioTurno(kRossi));
    ASSERT_TRUE(l.Righe(QStringLiteral("prova_fronte"), kRossi, r, false));
    l.FineTurno();
    ASSERT_FALSE(l.InizioTurno(kBianchi));
    altra.Esegui("update prova_quadro_el set qa001001 = ? where key1 = ?", {7.0, "CF00"});
    ASSERT_TRUE(l.Righe(QStringLiteral("prova_quadro_el"), kBianchi, r)) << "another declarant written";
    EXPECT_EQ(r.Valore(0, QStringLiteral("qa001001")), QStringLiteral("1"));
    l.FineTurno();
    ASSERT_TRUE(l.InizioTurno(QStringLiteral("CF00"))) << "written since the block was read";
    l.FineTurno();

    TLetturaAnticipata m(chiavi, {QStringLiteral("prova_fronte"), QStringLiteral("prova_quadro_el")});
    ASSERT_TRUE(m.InizioTurno(kRossi));
    ASSERT_TRUE(m.Righe(QStringLiteral("prova_fronte"), kRossi, r, false));
    m.FineTurno();
    ASSERT_FALSE(m.InizioTurno(kBianchi));
    altra.Esegui("update prova_quadro_el set qa001001 = ? where key1 = ?", {2.0, kBianchi});
    EXPECT_THROW(m.Righe(QStringLiteral("prova_quadro_el"), kBianchi, r), ELetturaSuperata);
    m.FineTurno();
    ASSERT_TRUE(m.InizioTurno(kBianchi, true));
    ASSERT_TRUE(m.Righe(QStringLiteral("prova_fronte"), kBianchi, r, false));
    altra.Esegui("update prova_quadro_el set qa001001 = ? where key1 = ?", {3.0, kBianchi});
    ASSERT_TRUE(m.Righe(QStringLiteral("prova_quadro_el"), kBianchi, r));
    EXPECT_EQ(r.Valore(0, QStringLiteral("qa001001")), QStringLiteral("2")) << "the state the turn began with";
    m.FineTurno();
    EXPECT_EQ(erroriMostrati(), 0);
}

// A write that touches more declarants still ahead than a block is worth reading alone (a
// registry card every declarant's rows are written from) reads them again as one block, at
// the first turn it touches: one reading, whoever depends on the card; a write of a card only
// a few of them depend on reads each of those alone at its turn.
TEST_P(LetturaAnticipata, ACardManyDeclarantsShareIsReadAgainWithOneBlock)
{
    constexpr int N = 2 * TLetturaAnticipata::LETTURE_SOLE_PER_BLOCCO + 8;
    constexpr int POCHI = 3; // the declarants after the first that also name the second card
    QStringList chiavi;
    std::vector<QVariantList> righe;
    for (int i = 0; i < N; ++i) {
        chiavi << QStringLiteral("CF%1").arg(i, 2, 10, QLatin1Char('0'));
        righe.push_back({chiavi.last(), 1, 1.0});
    }
    TUniConnection& c = *db->Connessione();
    c.EseguiLotto(QStringLiteral("insert into prova_quadro_el (key1, key2, qa001001) values (?, ?, ?)"), righe);
    TUniConnection altra(db->ParametriServer(), nomeDb);
    altra.Apri();
    TLetturaAnticipata l(chiavi, {QStringLiteral("prova_quadro_el"), QStringLiteral("prova_fronte")});
    const auto scheda = [&](const QString& cf) {
        altra.Esegui(QStringLiteral("update prova_fronte set denominaz = denominaz where key1 = ?"), {cf});
    };
    int blocchi = 0;
    for (int i = 0; i < N; ++i) {
        SCOPED_TRACE(chiavi[i].toStdString());
        if (i == 1)
            scheda(kBianchi);
        if (i == POCHI + 1) {
            // the shared card, and a declarant ahead with it
            altra.IniziaTransazione();
            scheda(kRossi);
            altra.Esegui(QStringLiteral("update prova_quadro_el set qa001001 = 7 where key1 = ?"), {chiavi[N - 1]});
            altra.Conferma();
        }
        const bool letto = l.InizioTurno(chiavi[i]);
        EXPECT_EQ(letto, i == 0 || i <= POCHI || i == POCHI + 1);
        EXPECT_EQ(l.DaSolo(), i >= 1 && i <= POCHI);
        if (letto && !l.DaSolo()) {
            ++blocchi;
            for (const QString& k : l.Blocco()) {
                const int j = chiavi.indexOf(k.toUpper());
                l.DipendeDa(k, j >= 1 && j <= POCHI ? QStringList{kRossi, kBianchi} : QStringList{kRossi});
            }
        }
        TRigheDichiarante r;
        ASSERT_TRUE(l.Righe(QStringLiteral("prova_quadro_el"), chiavi[i], r));
        EXPECT_EQ(r.Valore(0, QStringLiteral("qa001001")), i == N - 1 ? QStringLiteral("7") : QStringLiteral("1"));
        l.FineTurno();
    }
    EXPECT_EQ(blocchi, 2);
    EXPECT_EQ(l.Blocchi(), 2);
    EXPECT_EQ(l.Riletture(), POCHI);
    EXPECT_EQ(erroriMostrati(), 0);
}

// The change log notes the key of every row any session writes, old and new key of a row
// renamed, and not what a reading already saw; a table made again (a restore, a change of
// its columns) is watched again once the log is prepared for it.
TEST_P(LetturaAnticipata, TheChangeLogNotesEveryWriteOfAWatchedTable)
{
    TUniConnection& c = *db->Connessione();
    esegui(TIstruzioneSQL("insert into prova_quadro_el (key1, key2, qa001001) values (?, ?, ?)", {"VECCHIO", 1, 1.0}));
    esegui(TIstruzioneSQL("insert into prova_quadro_el (key1, key2, qa001001) values (?, ?, ?)", {"VIA", 1, 1.0}));
    PreparaRegistroModifiche(c, {QStringLiteral("prova_quadro_el"), QStringLiteral("prova_fronte")});
    TUniConnection altra(db->ParametriServer(), nomeDb);
    altra.Apri();
    TLettoreModifiche lettore;
    const auto marca = [&] {
        lettore.PrimaDellaMarca(c);
        c.IniziaLetturaCoerente();
        const QString m = MarcaModifiche(c);
        c.Conferma();
        lettore.DopoLaMarca(c);
        return m;
    };
    const auto dopo = [&](const QString& m) {
        QStringList k = ModificheDopo(c, m).Chiavi;
        for (QString& x : k)
            x = x.toUpper();
        k.sort();
        return k;
    };
    altra.Esegui("insert into prova_quadro_el (key1, key2, qa001001) values (?, ?, ?)", {"PRIMA", 1, 1.0});
    const QString m = marca();
    EXPECT_TRUE(dopo(m).isEmpty()) << "what the reading saw";
    altra.Esegui("insert into prova_quadro_el (key1, key2, qa001001) values (?, ?, ?)", {"NUOVO", 1, 1.0});
    altra.Esegui("update prova_quadro_el set key1 = ? where key1 = ?", {"RINOMINATO", "VECCHIO"});
    altra.Esegui("delete from prova_quadro_el where key1 = ?", {"VIA"});
    // a transaction still open is not seen until it commits
    altra.IniziaTransazione();
    altra.Esegui("update prova_fronte set denominaz = ? where key1 = ?", {"Y", kRossi});
    EXPECT_EQ(dopo(m), (QStringList{"NUOVO", "RINOMINATO", "VECCHIO", "VIA"}));
    altra.Conferma();
    EXPECT_EQ(dopo(m), (QStringList{"NUOVO", "RINOMINATO", kRossi, "VECCHIO", "VIA"}));

    // the table made again, as a restore does
    esegui(TIstruzioneSQL("drop table prova_quadro_el"));
    esegui(TIstruzioneSQL("create table prova_quadro_el (key1 varchar(20), key2 integer, qa001001 numeric(15, 2))"));
    PreparaRegistroModifiche(c, {QStringLiteral("prova_quadro_el")});
    const QString n = marca();
    altra.Esegui("insert into prova_quadro_el (key1, key2, qa001001) values (?, ?, ?)", {"DOPO", 1, 1.0});
    EXPECT_EQ(dopo(n), (QStringList{"DOPO"}));
    lettore.Fine(c);
    EXPECT_EQ(erroriMostrati(), 0);
}

// Turns in another order than the keys were given: a new block holds the declarants whose
// turn has not come, never one already done (which would be read once more at every block);
// a turn done again reads its declarant alone. Each turn's rows are its declarant's.
TEST_P(LetturaAnticipata, ADeclarantDoneIsNeverReadAgainByALaterBlock)
{
    QStringList chiavi;
    for (int i = 0; i < 10; ++i) {
        chiavi << QStringLiteral("CF%1").arg(i, 2, 10, QLatin1Char('0'));
        esegui(TIstruzioneSQL("insert into prova_quadro_el (key1, key2, qa001001) values (?, ?, ?)",
                              {chiavi.last(), 1, i}));
    }
    TLetturaAnticipata l(chiavi, {QStringLiteral("prova_quadro_el")});
    const struct {
        int dichiarante;
        bool nuovo; // a turn done again
        bool nuovoBlocco;
        QStringList blocco;
    } turni[] = {
        {7, false, true, {"cf07", "cf08", "cf09"}},
        {3, false, true, {"cf03", "cf04", "cf05", "cf06", "cf08", "cf09"}},
        {8, false, false, {"cf08", "cf09"}},
        {4, false, true, {"cf04", "cf05", "cf06", "cf09"}},
        {9, false, false, {"cf09"}},
        {2, false, true, {"cf02", "cf05", "cf06"}},
        {2, true, true, {"cf02"}},
    };
    for (const auto& t : turni) {
        const QString cf = chiavi[t.dichiarante];
        SCOPED_TRACE(cf.toStdString() + (t.nuovo ? " done again" : ""));
        EXPECT_EQ(l.InizioTurno(cf, t.nuovo), t.nuovoBlocco);
        EXPECT_EQ(l.Blocco(), t.blocco);
        TRigheDichiarante r;
        ASSERT_TRUE(l.Righe(QStringLiteral("prova_quadro_el"), cf, r));
        ASSERT_EQ(r.Conta(), 1);
        EXPECT_EQ(r.Valore(0, QStringLiteral("qa001001")), QStringLiteral("%1").arg(t.dichiarante));
        l.FineTurno();
    }
    // the turn done again read its declarant alone, the block kept
    EXPECT_EQ(l.Blocchi(), 4);
    EXPECT_EQ(l.Riletture(), 1);
    EXPECT_EQ(erroriMostrati(), 0);
}

DZ_DB_TEST_SUITE(RecordDichiarante);
DZ_DB_TEST_SUITE(LetturaAnticipata);

} // namespace
