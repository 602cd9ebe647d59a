// One tax code across every table, on both engines over the test definitions: the
// rename and the copy are whole or nothing (a table refusing its statement half-way
// leaves every table as it was), the walks skip views and the lock list, codes and
// texts are bound values, and a code held by another workstation stops the walk.

#include "database/DefinizioniSupport.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/LibDBViste.h"
#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "database/schema/LibCodiceFiscaleTabelle.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"

#include <map>

namespace {

// kVecchio is the code on file that the tests rename, copy and delete. kNuovo starts out as no
// row's key, and kAltro is on file beside kVecchio, to show that other rows are left alone.
const QString kVecchio = QStringLiteral("RSSMRA80A01H501U");
const QString kNuovo = QStringLiteral("VRDLGU75B02F205X");
const QString kAltro = QStringLiteral("BNCNNA70C43L219Y");

TEST(CodiceFiscaleTabelle, PatternsAndColumns)
{
    EXPECT_EQ(PatternRicercaTesto("ROS", rtIniziaPer), "ROS%");
    EXPECT_EQ(PatternRicercaTesto("ROS", rtFinisceCon), "%ROS");
    EXPECT_EQ(PatternRicercaTesto("ROS", rtContiene), "%ROS%");
    // An empty text becomes "%%", which LIKE matches against any value that is not null.
    EXPECT_EQ(PatternRicercaTesto("", rtContiene), "%%");
    struct Caso {
        TTipoCampo tipo;
        int size;
        bool atteso;
    };
    // A tax-code column is a text column 11 to 20 characters wide, both ends included. Type counts
    // as well as width: an integer of size 16 is refused.
    for (const Caso& c : {Caso{tcText, 10, false}, Caso{tcText, 11, true}, Caso{tcText, 16, true},
                          Caso{tcText, 20, true}, Caso{tcText, 21, false}, Caso{tcInteger, 16, false}})
        EXPECT_EQ(IsCampoCodiceFiscale(TCampoDef{QStringLiteral("c"), c.tipo, c.size}), c.atteso) << c.size;
    EXPECT_TRUE(IsTabellaDiServizio(QStringLiteral("##sem_x")));
    EXPECT_TRUE(IsTabellaDiServizio(QStringLiteral("locks_dzt")));
    EXPECT_FALSE(IsTabellaDiServizio(QStringLiteral("au_2025")));
}

// Fills the defined tables with two declarants, then adds tables that each test one limit of the
// walks: odd widths, a numeric key1 and a view.
class CodiceFiscaleTabelleTest : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so the stop has to be
        // repeated here or the inserts would run on a half-made database.
        if (HasFatalFailure())
            return;
        // The definitions are delivered before avvio(). The au_2025 and prova_ tables filled below
        // have no create statement here and must exist once it returns.
        consegna(QStringLiteral("definizioni"));
        ASSERT_TRUE(avvio()) << messaggi().join('\n').toStdString();
        // The locks work on the test database itself, as user anna on PC1. Another TLocks opened
        // on the same database under a different name therefore competes with this one.
        ASSERT_TRUE(InitLocksConBackend(CreaLockBackend(db->ParametriServer(), nomeDb),
                                        {"anna", "PC1", "QRT", "Dazaderuvuved 770 - 2025", "2025"}));
        // the declarant in every section, another declarant naming him as a spouse
        for (const QString& cf : {kVecchio, kAltro}) {
            // Each declarant gets one row in each of four tables and three in prova_quadro_el,
            // where qa001001 is 10.5, 21 and 31.5. Later checks rely on the 21 for key2 = 2.
            esegui(TIstruzioneSQL("insert into au_2025 (key1, cogn_rag_s, nome) values (?, ?, ?)",
                                  {cf, cf == kVecchio ? "ROSSI" : "BIANCHI", "X"}));
            esegui(TIstruzioneSQL("insert into au_2025_altro (key1, note) values (?, ?)", {cf, "nota"}));
            esegui(TIstruzioneSQL("insert into prova_fronte (key1, denominaz) values (?, ?)", {cf, "Fronte"}));
            esegui(TIstruzioneSQL("insert into prova_soggetti (key1, cognome, nome) values (?, ?, ?)", {cf, "S", "N"}));
            for (int k = 1; k <= 3; ++k)
                esegui(TIstruzioneSQL("insert into prova_quadro_el (key1, key2, qa001001) values (?, ?, ?)",
                                      {cf, k, 10.5 * k}));
        }
        // lungo is 21 wide and corto 10, one step outside the accepted widths on either side, so a
        // rename must leave both alone even though lungo holds the whole code.
        esegui(TIstruzioneSQL("create table zz_coniugi (key1 varchar(16), cf_coniuge varchar(16), lungo varchar(21), "
                              "corto varchar(10))"));
        // the spouse column holds the code in lower case: the match ignores it
        esegui(TIstruzioneSQL("insert into zz_coniugi (key1, cf_coniuge, lungo, corto) values (?, ?, ?, ?)",
                              {kAltro, kVecchio.toLower(), kVecchio, kVecchio.left(10)}));
        // An integer key1 can hold no tax code: the walks have to pass this table by, and its
        // single row must survive them all.
        esegui(TIstruzioneSQL("create table zz_numerica (key1 integer, nota varchar(30))"));
        esegui(TIstruzioneSQL("insert into zz_numerica (key1, nota) values (?, ?)", {7, "sette"}));
        // The view shows the rows of prova_fronte, so a walk that took it for a table would come
        // to the same data twice.
        esegui(TIstruzioneSQL("create view zz_vista as select key1, denominaz from prova_fronte"));
        // Reads off the messages of the setup, so that a test checking for silence sees only its
        // own.
        messaggi();
    }
    void TearDown() override
    {
        // The locks use the test database, so they are let go before the base fixture takes it
        // down.
        ResetLocks();
        DefinizioniTest::TearDown();
    }
    // Every row of every table as text, to compare before and after.
    std::map<QString, QStringList> istantanea()
    {
        std::map<QString, QStringList> r;
        for (const QString& t : GetListaTabelleBase().value_or(QStringList())) {
            // Lock rows come and go with the walks themselves, so including them would make before
            // and after differ for no fault of the data.
            if (IsTabellaDiServizio(t))
                continue;
            QStringList righe;
            TUniQuery* q = db->EseguiQuery(TIstruzioneSQL("select * from " + t), false, QString(), true);
            if (!q)
                continue;
            for (q->First(); !q->Eof(); q->Next()) {
                QStringList v;
                for (int i = 0; i < q->FieldCount(); ++i)
                    v << q->Fields(i).AsString();
                righe << v.join('|');
            }
            db->ChiudiDataSet(q);
            // A select without "order by" promises no order, and an update may change it. Sorting
            // makes two snapshots equal whenever the rows are.
            righe.sort();
            r[t] = righe;
        }
        return r;
    }
    int righe(const QString& tabella, const QString& cf)
    {
        return valore(TIstruzioneSQL("select count(*) from " + tabella + " where key1 = ?", {cf})).toInt();
    }
    // A table that refuses the walk's statement: a unique column the write would repeat.
    void tabellaCheRifiuta(const char* colonna, const QString& valoreEsistente)
    {
        // The unique index covers the given column, and two rows fill it: kVecchio with
        // valoreEsistente, kAltro with kNuovo. A rename turning the first value into kNuovo hits
        // the second row, while a clone of the first row repeats valoreEsistente.
        esegui(TIstruzioneSQL(QStringLiteral("create table zz_rifiuta (key1 varchar(16), %1 varchar(16))").arg(colonna)));
        esegui(TIstruzioneSQL(QStringLiteral("create unique index zz_rifiuta_u on zz_rifiuta (%1)").arg(colonna)));
        esegui(TIstruzioneSQL(QStringLiteral("insert into zz_rifiuta (key1, %1) values (?, ?)").arg(colonna),
                              {kVecchio, valoreEsistente}));
        esegui(TIstruzioneSQL(QStringLiteral("insert into zz_rifiuta (key1, %1) values (?, ?)").arg(colonna),
                              {kAltro, kNuovo}));
    }
};
DZ_DB_TEST_SUITE(CodiceFiscaleTabelleTest);

TEST_P(CodiceFiscaleTabelleTest, RenameReachesEveryTaxCodeColumnOfBaseTables)
{
    QStringList visitate;
    // The third argument is called with the name of a table as the walk goes on; collecting the
    // names shows which tables it touched and which it passed by.
    const TEsitoCodiceFiscale e =
        RinominaCodiceFiscale(kVecchio, kNuovo, [&](const QString& t, int, int) { visitate << t; });
    ASSERT_TRUE(e.Eseguito) << e.Motivo.toStdString();
    for (const char* t : {"au_2025", "au_2025_altro", "prova_fronte", "prova_soggetti"}) {
        EXPECT_EQ(righe(t, kVecchio), 0) << t;
        EXPECT_EQ(righe(t, kNuovo), 1) << t;
    }
    EXPECT_EQ(righe("prova_quadro_el", kNuovo), 3);
    EXPECT_EQ(righe("prova_quadro_el", kAltro), 3);
    // The stored value was in lower case, yet it was found and replaced. key1 of this row is
    // kAltro, so the match was made on the spouse column.
    EXPECT_EQ(valore(TIstruzioneSQL("select cf_coniuge from zz_coniugi where key1 = ?", {kAltro})).toString(), kNuovo)
        << "the spouse column of another declarant's row, written as typed";
    EXPECT_EQ(valore(TIstruzioneSQL("select lungo from zz_coniugi where key1 = ?", {kAltro})).toString(), kVecchio)
        << "a column of width 21 is no tax-code column";
    EXPECT_FALSE(visitate.contains("zz_vista")) << "views are never written";
    for (const QString& t : visitate)
        EXPECT_FALSE(t.startsWith("locks_")) << t.toStdString();
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST_P(CodiceFiscaleTabelleTest, RenameOrCloneOntoACodeOnFileChangesNothing)
{
    const auto prima = istantanea();
    // kAltro already has rows, so going on would merge two declarants into one. The call refuses
    // and GiaPresente tells where the code was found.
    TEsitoCodiceFiscale e = RinominaCodiceFiscale(kVecchio, kAltro);
    EXPECT_FALSE(e.Eseguito);
    EXPECT_FALSE(e.GiaPresente.isEmpty());
    e = DuplicaCodiceFiscale(kVecchio, kAltro.toLower());
    EXPECT_FALSE(e.Eseguito);
    EXPECT_FALSE(e.GiaPresente.isEmpty()) << "the existence check ignores letter case";
    EXPECT_EQ(istantanea(), prima);
}

TEST_P(CodiceFiscaleTabelleTest, FailureHalfWayLeavesEveryTableAsItWas)
{
    // Pairs each operation with the column whose unique index will refuse it.
    struct Caso {
        const char* nome;
        const char* colonna;
        std::function<TEsitoCodiceFiscale()> esegui;
    };
    // rename: the unique spouse column already holds the new code in another row;
    // clone: the copied row would repeat a unique protocol number
    const Caso casi[] = {
        {"rename", "cf_rif", [] { return RinominaCodiceFiscale(kVecchio, kNuovo); }},
        {"clone", "protocollo", [] { return DuplicaCodiceFiscale(kVecchio, kNuovo); }},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        // For the rename the column must hold the old code, or there would be nothing to replace.
        // For the clone any value will do, since copying it is already a duplicate.
        tabellaCheRifiuta(c.colonna, std::string(c.nome) == "rename" ? kVecchio : QStringLiteral("PROT-1"));
        // the refusing table comes after the sections in the walk
        const auto prima = istantanea();
        QStringList visitate;
        const TEsitoCodiceFiscale e = c.esegui();
        EXPECT_FALSE(e.Eseguito);
        EXPECT_EQ(e.TabellaErrore, QStringLiteral("zz_rifiuta"));
        EXPECT_TRUE(e.Motivo.contains("zz_rifiuta")) << e.Motivo.toStdString();
        // Without this check, equal snapshots could also come from a walk that failed on its first
        // table, and would prove nothing about undoing earlier writes.
        EXPECT_FALSE(e.Tabelle.isEmpty()) << "tables were written before the failure";
        EXPECT_EQ(istantanea(), prima);
        EXPECT_EQ(righe("prova_quadro_el", kNuovo), 0);
        // Dropped so that the next case can create it again with another column, and so that the
        // last clone meets no refusal.
        esegui(TIstruzioneSQL("drop table zz_rifiuta"));
        messaggi();
    }
    // and without the refusing table the same clone goes through whole
    const TEsitoCodiceFiscale e = DuplicaCodiceFiscale(kVecchio, kNuovo);
    ASSERT_TRUE(e.Eseguito) << e.Motivo.toStdString();
    EXPECT_EQ(righe("prova_quadro_el", kNuovo), 3);
    EXPECT_EQ(righe("prova_quadro_el", kVecchio), 3);
    // The row with key2 = 2 was filled with 10.5 x 2 = 21, so the copy carries the values and not
    // just the keys.
    EXPECT_EQ(valore(TIstruzioneSQL("select qa001001 from prova_quadro_el where key1 = ? and key2 = 2", {kNuovo})).toDouble(),
              21.0);
    EXPECT_EQ(valore(TIstruzioneSQL("select count(*) from zz_numerica")).toInt(), 1) << "a numeric key1 is never copied";
}

TEST_P(CodiceFiscaleTabelleTest, DeleteAndLookupCountKey1RowsOnly)
{
    const auto trovate = CercaCodFiscKey1(kVecchio);
    ASSERT_TRUE(trovate.has_value());
    QStringList nomi;
    for (const auto& t : *trovate)
        nomi << t.Tabella;
    EXPECT_TRUE(nomi.contains("prova_quadro_el"));
    // zz_coniugi does hold the code, in cf_coniuge and lungo, but its key1 is kAltro.
    EXPECT_FALSE(nomi.contains("zz_coniugi")) << "only key1 counts";
    // An empty code is refused outright and does not count as a deletion that found no rows.
    EXPECT_FALSE(EliminaCodiceFiscale(QString()).Eseguito);
    const TEsitoCodiceFiscale e = EliminaCodiceFiscale(kVecchio);
    ASSERT_TRUE(e.Eseguito) << e.Motivo.toStdString();
    EXPECT_EQ(righe("prova_quadro_el", kVecchio), 0);
    EXPECT_EQ(righe("au_2025", kVecchio), 0);
    EXPECT_EQ(righe("prova_quadro_el", kAltro), 3);
    EXPECT_EQ(righe("zz_numerica", QStringLiteral("7")), 1);
}

TEST_P(CodiceFiscaleTabelleTest, TextSearchBindsItsTextAndSkipsTheLockList)
{
    // the lock list holds the declarant's name while he is locked
    ASSERT_TRUE(StartLock(QStringLiteral("ROSSIMARIO"), ltKey, QStringLiteral("BIANCHI al lavoro"), false));
    // A second match in another table, with the name at the end of the text: it answers to
    // "contains" and "ends with" but not to "starts with".
    esegui(TIstruzioneSQL("insert into prova_extra (codice, descrizione) values (?, ?)", {"E1", "Studio BIANCHI"}));
    struct Caso {
        QString testo;
        int modo;
        QStringList attese;
    };
    // The quoted text would match every row if it were pasted into the statement; as a bound value
    // it is plain text that no row contains. The lower-case search shows that case is ignored.
    const Caso casi[] = {
        {"BIANCHI", rtContiene, {"au_2025", "prova_extra"}},
        {"bianchi", rtIniziaPer, {"au_2025"}},
        {"BIANCHI", rtFinisceCon, {"au_2025", "prova_extra"}},
        {"' or 1=1 --", rtContiene, {}},
        {"21", rtContiene, {"prova_quadro_el"}}, // a number read as text
    };
    for (const Caso& c : casi) {
        const auto trovate = CercaTesto(c.testo, c.modo);
        ASSERT_TRUE(trovate.has_value());
        QStringList nomi;
        for (const auto& t : *trovate)
            nomi << t.Tabella;
        // The lock taken above put BIANCHI into the lock list, so a search that read that list
        // would be caught here.
        for (const QString& t : nomi)
            EXPECT_FALSE(IsTabellaDiServizio(t)) << t.toStdString();
        for (const QString& a : c.attese)
            EXPECT_TRUE(nomi.contains(a)) << c.testo.toStdString() << " " << a.toStdString() << " in "
                                          << nomi.join(',').toStdString();
        // Only the empty expectation is exact. For the others, further tables may turn up, as just
        // the listed ones are required.
        if (c.attese.isEmpty()) {
            EXPECT_TRUE(nomi.isEmpty()) << nomi.join(',').toStdString();
        }
    }
    // "_" stays a wildcard, as LIKE has it
    const auto jolly = CercaTesto("BIANCH_", rtIniziaPer);
    ASSERT_TRUE(jolly.has_value());
    // The underscore stands for the final letter of BIANCHI. Had it been escaped, nothing would
    // match.
    EXPECT_FALSE(jolly->isEmpty());
    EXPECT_TRUE(EndLock(QStringLiteral("ROSSIMARIO"), ltKey));
}

TEST_P(CodiceFiscaleTabelleTest, CodeHeldByAnotherWorkstationStopsTheWalk)
{
    // A second lock holder on the same database, with its own user and workstation, plays the
    // other seat. It opens the lock table before asking for a lock.
    TLocks bruno(CreaLockBackend(db->ParametriServer(), nomeDb), {"bruno", "PC2", "QRT", "Dazaderuvuved 770 - 2025", "2025"});
    ASSERT_TRUE(bruno.ApriTabellaLocks());
    ASSERT_EQ(bruno.StartLockKey(kVecchio, "in modifica", 1000), LOCK_CONCESSO);
    // bruno keeps the lock through all three calls, so no retry can succeed and the scripted user
    // has to give up.
    ui->retryGiveUpAfter = 1;
    ui->questionAnswers = {MR_YES, MR_YES, MR_YES};
    const auto prima = istantanea();
    // A braced list is evaluated from left to right, so the rename, the copy and the deletion have
    // all run, in that order, before the first result is checked.
    for (const TEsitoCodiceFiscale& e : {RinominaCodiceFiscale(kVecchio, kNuovo), DuplicaCodiceFiscale(kVecchio, kNuovo),
                                         EliminaCodiceFiscale(kVecchio)}) {
        EXPECT_FALSE(e.Eseguito);
        EXPECT_TRUE(e.Motivo.contains("altra postazione")) << e.Motivo.toStdString();
    }
    EXPECT_EQ(istantanea(), prima);
    // The release succeeds only now, which shows that the refused walks did not take the lock away
    // from its holder.
    EXPECT_TRUE(bruno.EndLockKey(kVecchio, 1000));
}

// The definition-file tables keep their files in a blob column, and a table made by
// hand may hold any type: the walks take such columns as they are, without a word.
TEST_P(CodiceFiscaleTabelleTest, ColumnsOutsideTheVocabularyPassWithoutAMessage)
{
    for (const char* t : {"tbl_file_inf", "tbl_file_res", "tbl_file_msk", "tbl_file_gen"})
        ASSERT_TRUE(EsisteTabella(QString::fromLatin1(t), false)) << t;
    // The column type for raw bytes has a different name on each engine: bytea on PostgreSQL, blob
    // on SQLite.
    esegui(TIstruzioneSQL(QStringLiteral("create table zz_allegati (key1 varchar(16), documento %1, pagine integer, "
                                         "cf_firmatario varchar(16))")
                              .arg(postgres() ? "bytea" : "blob")));
    // The length is given because the bytes contain a zero, at which a plain C string would end.
    // The 14 bytes are four, the two escaped ones, a space and the seven letters of the last word.
    const QByteArray documento("%PDF\x00\x01 firmato", 14);
    esegui(TIstruzioneSQL("insert into zz_allegati (key1, documento, pagine, cf_firmatario) values (?, ?, ?, ?)",
                          {kVecchio, documento, 3, kVecchio}));
    messaggi();
    // Reads one code's row as count, pages and signatory. A count other than 1 would show a lost
    // or doubled row; the blob is compared separately, as bytes.
    const auto riga = [this](const QString& cf) {
        return QStringList{valore(TIstruzioneSQL("select count(*) from zz_allegati where key1 = ?", {cf})).toString(),
                           valore(TIstruzioneSQL("select pagine from zz_allegati where key1 = ?", {cf})).toString(),
                           valore(TIstruzioneSQL("select cf_firmatario from zz_allegati where key1 = ?", {cf})).toString()};
    };

    ASSERT_TRUE(CercaCodFiscKey1(kVecchio).has_value());
    TEsitoCodiceFiscale e = RinominaCodiceFiscale(kVecchio, kNuovo);
    ASSERT_TRUE(e.Eseguito) << e.Motivo.toStdString();
    EXPECT_EQ(riga(kNuovo), (QStringList{"1", "3", kNuovo})) << "the tax-code column beside the blob is renamed";
    // The rename has just freed kVecchio, so the copy can go back to it; a code still on file
    // would be refused.
    e = DuplicaCodiceFiscale(kNuovo, kVecchio);
    ASSERT_TRUE(e.Eseguito) << e.Motivo.toStdString();
    // The signatory stays kNuovo: a copy changes key1 alone, while the rename above changed every
    // tax-code column.
    EXPECT_EQ(riga(kVecchio), (QStringList{"1", "3", kNuovo})) << "the copy carries every column";
    EXPECT_EQ(valore(TIstruzioneSQL("select documento from zz_allegati where key1 = ?", {kVecchio})).toByteArray(),
              documento);
    // Covers the lookup, the rename and the copy together, as the messages were last read off
    // before them.
    EXPECT_EQ(messaggi(), QStringList());
    EXPECT_EQ(erroriMostrati(), 0);
}

} // namespace
