// The change log as another program writes the watched tables with plain SQL, on both
// engines: every write goes through whatever the row or the statement (a row without a
// key, a conflict clause, a table emptied at once), each key that changed is noted, what
// a reading may still ask for is never pruned, and the log stays small however much is
// written.

#include "database/DefinizioniSupport.h"
#include "database/engine/LibRecordDichiarante.h"
#include "database/engine/RegistroModifiche.h"
#include "database/engine/UniConnection.h"

#include <functional>

namespace {

const QString kTabella = QStringLiteral("prova_quadro_el");

class RegistroScritture : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        if (HasFatalFailure())
            return;
        consegna(QStringLiteral("definizioni"));
        ASSERT_TRUE(avvio()) << messaggi().join(QStringLiteral("\n")).toStdString();
        altra = std::make_unique<TUniConnection>(db->ParametriServer(), nomeDb);
        altra->Apri();
    }
    void TearDown() override
    {
        if (db && db->Connessione())
            lettore.Fine(*db->Connessione());
        altra.reset();
        DefinizioniTest::TearDown();
    }
    TUniConnection& c() { return *db->Connessione(); }
    // The log as a reading sees it now.
    QString marca()
    {
        lettore.PrimaDellaMarca(c());
        c().IniziaLetturaCoerente();
        const QString m = MarcaModifiche(c());
        c().Conferma();
        lettore.DopoLaMarca(c());
        return m;
    }
    // The keys written since, upper case, each once, in order.
    QStringList dopo(const QString& m)
    {
        QStringList k;
        for (const QString& x : ModificheDopo(c(), m).Chiavi)
            if (!k.contains(x.toUpper()))
                k << x.toUpper();
        k.sort();
        return k;
    }
    int righeRegistro() { return valore(TIstruzioneSQL(QStringLiteral("select count(*) from dz_modifiche"))).toInt(); }
    void inserisci(const QVariant& key1, int key2, double importo)
    {
        altra->Esegui(QStringLiteral("insert into prova_quadro_el (key1, key2, qa001001) values (?, ?, ?)"),
                      {key1, key2, importo});
    }

    std::unique_ptr<TUniConnection> altra; // the other program
    TLettoreModifiche lettore;
};

DZ_DB_TEST_SUITE(RegistroScritture);

// A row without a key1 is written, changed and deleted as any other, and is noted by the key
// it leaves or takes; the rows with a key around it are noted as ever.
TEST_P(RegistroScritture, ARowWithoutAKeyIsWrittenAndTheKeyItLeavesOrTakesIsNoted)
{
    inserisci(QStringLiteral("PRIMA"), 1, 1.0);
    PreparaRegistroModifiche(c(), {kTabella});
    const QVariant nessuna(QMetaType(QMetaType::QString));
    const struct {
        const char* caso;
        std::function<void()> scrivi;
        QStringList scritte;
    } casi[] = {
        {"a row without a key", [&] { inserisci(nessuna, 1, 1.0); }, {}},
        {"its amount", [&] { altra->Esegui("update prova_quadro_el set qa001001 = 2 where key1 is null"); }, {}},
        {"with a row with a key", [&] {
             altra->Esegui("insert into prova_quadro_el (key1, key2) values (null, 2), ('CON', 1)");
         }, {"CON"}},
        {"a key taken away", [&] { altra->Esegui("update prova_quadro_el set key1 = null where key1 = 'PRIMA'"); },
         {"PRIMA"}},
        {"a key given", [&] { altra->Esegui("update prova_quadro_el set key1 = 'DATA' where key2 = 2"); }, {"DATA"}},
        {"the rows without a key deleted", [&] { altra->Esegui("delete from prova_quadro_el where key1 is null"); },
         {}},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.caso);
        const QString m = marca();
        EXPECT_NO_THROW(caso.scrivi());
        EXPECT_EQ(dopo(m), caso.scritte);
    }
    EXPECT_EQ(valore(TIstruzioneSQL(QStringLiteral("select count(*) from prova_quadro_el where key1 is null"))).toInt(),
              0);
    EXPECT_EQ(erroriMostrati(), 0);
}

// Whatever a writing statement says of its conflicts (SQLite passes its "or ..." on to the
// triggers' own statements), a key it writes is noted, also one the log held from before.
TEST_P(RegistroScritture, AWriterConflictClauseDropsNoNote)
{
    esegui(TIstruzioneSQL(QStringLiteral("create table prova_unica (key1 varchar(16), key2 integer, importo integer, "
                                         "primary key (key1, key2))")));
    esegui(TIstruzioneSQL(QStringLiteral("insert into prova_unica values ('CF', 1, 1)")));
    PreparaRegistroModifiche(c(), {QStringLiteral("prova_unica")});
    altra->Esegui(QStringLiteral("insert into prova_unica values ('CF', 2, 1)"));
    const struct {
        const char* istruzione;
        bool sqlite;
        bool postgres;
    } casi[] = {
        {"insert or ignore into prova_unica values ('CF', 1, 5), ('CF', %1, 5)", true, false},
        {"insert or replace into prova_unica values ('CF', 1, %1)", true, false},
        {"insert or fail into prova_unica values ('CF', %1, 5)", true, false},
        {"insert or abort into prova_unica values ('CF', %1, 5)", true, false},
        {"insert or rollback into prova_unica values ('CF', %1, 5)", true, false},
        {"update or ignore prova_unica set importo = %1 where key1 = 'CF'", true, false},
        {"update or replace prova_unica set importo = %1 where key1 = 'CF'", true, false},
        {"insert into prova_unica values ('CF', 1, 5), ('CF', %1, 5) on conflict do nothing", true, true},
        {"insert into prova_unica values ('CF', 1, %1) on conflict (key1, key2) do update set importo = "
         "excluded.importo",
         true, true},
    };
    int n = 10;
    for (const auto& caso : casi) {
        if (!(postgres() ? caso.postgres : caso.sqlite))
            continue;
        SCOPED_TRACE(caso.istruzione);
        const QString m = marca();
        EXPECT_GE(altra->Esegui(QString::fromLatin1(caso.istruzione).arg(++n)), 1);
        EXPECT_EQ(dopo(m), QStringList{"CF"});
    }
    EXPECT_EQ(erroriMostrati(), 0);
}

// PostgreSQL: a table emptied at once by another program notes every key: the reading

// A lot of rows in the program's transaction notes a key at its first row and fails at its
// second: its savepoint takes the note back with the rows, and the key written again in the
// same transaction (right after, as a declarant's rows come together) is noted once more.
TEST_P(RegistroScritture, AKeyNotedInALotRolledBackIsNotedWhenWrittenAgain)
{
    esegui(TIstruzioneSQL(QStringLiteral("create table prova_unica (key1 varchar(16), key2 integer, importo integer, "
                                         "primary key (key1, key2))")));
    esegui(TIstruzioneSQL(QStringLiteral("insert into prova_unica values ('CF', 1, 1)")));
    PreparaRegistroModifiche(c(), {QStringLiteral("prova_unica")});
    const QString m = marca();
    c().IniziaTransazione();
    c().Esegui(QStringLiteral("insert into prova_unica values ('PRIMA', 1, 1)"));
    EXPECT_THROW(c().EseguiLotto(QStringLiteral("insert into prova_unica values (?, ?, ?)"),
                                 {{QStringLiteral("CF"), 2, 1}, {QStringLiteral("CF"), 1, 1}}),
                 EDatabaseError);
    EXPECT_EQ(valore(TIstruzioneSQL(QStringLiteral("select count(*) from prova_unica"))).toInt(), 2);
    c().Esegui(QStringLiteral("update prova_unica set importo = 7 where key1 = 'CF'"));
    c().Conferma();
    EXPECT_EQ(dopo(m), (QStringList{"CF", "PRIMA"}));
    EXPECT_EQ(erroriMostrati(), 0);
}
// ahead reads its block again at the next turn, without the rows gone.
TEST_P(RegistroScritture, ATableEmptiedAtOnceCountsAsEveryKeyWritten)
{
    if (!postgres())
        GTEST_SKIP() << "SQLite empties a table with a delete, whose rows are noted";
    QStringList chiavi;
    for (int i = 0; i < 4; ++i) {
        chiavi << QStringLiteral("CF%1").arg(i);
        inserisci(chiavi.last(), 1, 100.5);
    }
    TLetturaAnticipata l(chiavi, {kTabella});
    TRigheDichiarante r;
    ASSERT_TRUE(l.InizioTurno(chiavi[0]));
    ASSERT_TRUE(l.Righe(kTabella, chiavi[0], r));
    EXPECT_EQ(r.Conta(), 1);
    l.FineTurno();
    const QString m = marca();
    altra->Esegui(QStringLiteral("truncate prova_quadro_el"));
    EXPECT_EQ(dopo(m), QStringList{QString::fromLatin1(CHIAVE_TUTTE_MODIFICATE)});
    EXPECT_TRUE(l.InizioTurno(chiavi[1])) << "every declarant counts as written";
    ASSERT_TRUE(l.Righe(kTabella, chiavi[1], r));
    EXPECT_EQ(r.Conta(), 0);
    l.FineTurno();
    EXPECT_FALSE(l.InizioTurno(chiavi[2]));
    l.FineTurno();
    EXPECT_EQ(erroriMostrati(), 0);
}

// Rows copied in at once (a take-over's, a table import's) are noted once for the statement,
// as every key written, however many rows; any other insert, even one whose text names a
// copy, still notes its keys one by one. A writer cannot have rows go unnoted either way.
TEST_P(RegistroScritture, RowsCopiedInAtOnceCountAsEveryKeyWrittenOnce)
{
    if (!postgres())
        GTEST_SKIP() << "SQLite has no copy: its rows are noted one by one";
    inserisci(QStringLiteral("PRIMA"), 1, 1.0);
    PreparaRegistroModifiche(c(), {kTabella});
    const QStringList colonne{QStringLiteral("key1"), QStringLiteral("key2"), QStringLiteral("qa001001")};
    const struct {
        const char* caso;
        std::function<void()> scrivi;
        QStringList attese;
    } casi[] = {
        {"copia di molte righe",
         [&] {
             std::vector<QVariantList> righe;
             for (int i = 0; i < 500; ++i)
                 righe.push_back({QStringLiteral("CF%1").arg(i / 5), i, 1.5});
             EXPECT_EQ(altra->InserisciRighe(kTabella, colonne, righe), 500);
         },
         {QString::fromLatin1(CHIAVE_TUTTE_MODIFICATE)}},
        {"due copie in una transazione, dopo una riga",
         [&] {
             altra->IniziaTransazione();
             inserisci(QStringLiteral("SOLA"), 1, 1.0);
             for (int volta = 0; volta < 2; ++volta)
                 altra->InserisciRighe(kTabella, colonne, {{QStringLiteral("CF%1").arg(volta), 1000 + volta, 1.5}});
             altra->Conferma();
         },
         {QString::fromLatin1(CHIAVE_TUTTE_MODIFICATE), QStringLiteral("SOLA")}},
        {"insert che nomina una copia",
         [&] {
             altra->Esegui(QStringLiteral("insert into prova_quadro_el (key1, key2, qa001001) select 'COPY', 1, 2 "
                                          "union all select 'copy ', 2, 2"));
         },
         {"COPY", "COPY "}},
        {"insert dopo un commento",
         [&] { altra->Esegui(QStringLiteral("/*copy */ insert into prova_quadro_el (key1, key2) values ('ALTRA', 1)")); },
         {"ALTRA"}},
    };
    for (const auto& k : casi) {
        SCOPED_TRACE(k.caso);
        const QString m = marca();
        const int prima = righeRegistro();
        k.scrivi();
        EXPECT_EQ(dopo(m), k.attese);
        if (k.attese.front() == QLatin1String(CHIAVE_TUTTE_MODIFICATE)) {
            EXPECT_EQ(righeRegistro(), prima + k.attese.size()) << "one note for the copies of a transaction";
        }
    }
    EXPECT_EQ(erroriMostrati(), 0);
}

// A long transaction of single-row statements, each under the program's savepoint: the
// server keeps nothing for each statement, so a note costs the same at its end as at its start
// (a statement's trigger on the table kept about 8 KB a statement until the commit).
TEST_P(RegistroScritture, ALongTransactionKeepsNothingForEachStatement)
{
    if (!postgres())
        GTEST_SKIP() << "the server's memory of a session is PostgreSQL's";
    PreparaRegistroModifiche(c(), {kTabella});
    const auto memoria = [&] {
        return altra->Valore(QStringLiteral("select sum(total_bytes) from pg_backend_memory_contexts")).toLongLong();
    };
    const QString m = marca();
    altra->IniziaTransazione();
    for (int i = 0; i < 50; ++i)
        inserisci(QStringLiteral("CF%1").arg(i), 1, 1.0);
    const qint64 prima = memoria();
    for (int i = 50; i < 450; ++i)
        inserisci(QStringLiteral("CF%1").arg(i), 1, 1.0);
    const qint64 poi = memoria();
    altra->Conferma();
    EXPECT_LT(poi - prima, 400 * 1024) << "400 statements kept " << (poi - prima) << " bytes";
    EXPECT_EQ(dopo(m).size(), 450);
    EXPECT_EQ(erroriMostrati(), 0);
}

// While a reading holds its block between turns (no snapshot of it open on the server),
// the declarant is written, then the log is pruned by another workstation's supply as it
// starts, and by writes that note a thousand keys at once (the declarant's own transaction
// among them), beside a threshold brought by a restore from another server (an earlier
// version's, with a transaction number far ahead and a time long past): the declarant
// written meanwhile is still seen as written at its turn.
TEST_P(RegistroScritture, PruningKeepsWhatARunningReadingMayAskFor)
{
    QStringList chiavi;
    for (int i = 0; i < 6; ++i) {
        chiavi << QStringLiteral("CF%1").arg(i);
        inserisci(chiavi.last(), 1, 100.5);
    }
    TLetturaAnticipata l(chiavi, {kTabella});
    TRigheDichiarante r;
    ASSERT_TRUE(l.InizioTurno(chiavi[0]));
    l.FineTurno();
    const auto noteDi = [this](const QString& k) {
        return valore(TIstruzioneSQL(QStringLiteral("select count(*) from dz_modifiche where key1 = ?"), {k})).toInt();
    };
    altra->Esegui(QStringLiteral("update prova_quadro_el set qa001001 = 998 where key1 = ?"), {chiavi[4]});
    // a row no transaction of this server wrote (a restore's): any pruning takes it
    if (postgres())
        altra->Esegui(QStringLiteral("insert into dz_modifiche (key1, xid) values ('RIPRISTINATA', "
                                     "'1099511627776'::xid8)"));
    // another workstation's supply starts: it prunes the log
    PotaRegistroModifiche(*altra);
    EXPECT_GE(noteDi(chiavi[4]), 1) << "what the reading may ask for stays";
    if (postgres()) {
        EXPECT_EQ(noteDi(QStringLiteral("RIPRISTINATA")), 0) << "the pruning ran";
    }
    if (postgres()) {
        altra->Esegui(QStringLiteral("create table if not exists dz_modifiche_soglie (quando timestamptz not null "
                                     "default now(), xid bigint not null)"));
        altra->Esegui(QStringLiteral("insert into dz_modifiche_soglie (quando, xid) values (now() - interval '2 "
                                     "days', 1099511627776)"));
    }
    const QString mille = QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < "
                                         "1000) insert into prova_quadro_el (key1, key2) select 'ALTRO' || i, 1 "
                                         "from n");
    // the declarant written in the transaction whose thousand keys prune the log
    altra->IniziaTransazione();
    altra->Esegui(QStringLiteral("update prova_quadro_el set qa001001 = 999 where key1 = ?"), {chiavi[4]});
    altra->Esegui(mille);
    altra->Conferma();
    altra->Esegui(QStringLiteral("delete from prova_quadro_el where key1 like 'ALTRO%'"));
    for (int giro = 0; giro < 3; ++giro) {
        altra->Esegui(mille);
        altra->Esegui(QStringLiteral("delete from prova_quadro_el where key1 like 'ALTRO%'"));
        PotaRegistroModifiche(*altra);
    }
    for (int i = 1; i < 4; ++i) {
        SCOPED_TRACE(chiavi[i].toStdString());
        EXPECT_FALSE(l.InizioTurno(chiavi[i]));
        l.FineTurno();
    }
    EXPECT_TRUE(l.InizioTurno(chiavi[4])) << "the declarant written meanwhile";
    ASSERT_TRUE(l.Righe(kTabella, chiavi[4], r));
    EXPECT_EQ(r.Valore(0, QStringLiteral("qa001001")), QStringLiteral("999"));
    l.FineTurno();
    EXPECT_EQ(erroriMostrati(), 0);
}

// However much is written, the log holds about a row a key written (SQLite) or the rows of
// the last transactions (PostgreSQL prunes as it notes), with no reading under way.
TEST_P(RegistroScritture, TheLogStaysSmallHoweverMuchIsWritten)
{
    PreparaRegistroModifiche(c(), {kTabella});
    altra->Esegui(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 1000) "
                                 "insert into prova_quadro_el (key1, key2, qa001001) select 'CF' || i, 1, 0 from n"));
    for (int giro = 1; giro <= 20; ++giro) {
        altra->IniziaTransazione();
        altra->Esegui(QStringLiteral("update prova_quadro_el set qa001001 = ?"), {giro});
        altra->Esegui(QStringLiteral("update prova_quadro_el set qa001002 = ?"), {giro});
        altra->Conferma();
        // a reading that began and ended
        if (giro % 5 == 0) {
            marca();
            lettore.Fine(c());
        }
    }
    EXPECT_LE(righeRegistro(), 2000) << "20,000 rows written of 1,000 keys";
    EXPECT_EQ(erroriMostrati(), 0);
}

// An archive whose log an earlier version made (SQLite: a number a row renewed by a delete
// and an insert; PostgreSQL: functions that write as the writer, a row a statement, pruning
// thresholds) on a watched table and on one no supply names any more: the log is brought up
// to date, and every table is written and noted as now.
TEST_P(RegistroScritture, AnEarlierLayoutOfTheLogIsBroughtUpToDate)
{
    const QStringList prima =
        postgres()
            ? QStringList{"create table dz_modifiche (key1 text not null, xid xid8 not null default pg_current_xact_id())",
                          "create index dz_modifiche_xid on dz_modifiche (xid)",
                          "create table dz_modifiche_soglie (quando timestamptz not null default now(), xid bigint not "
                          "null)",
                          "create function dz_nota_nuove() returns trigger language plpgsql as $f$ begin insert into "
                          "dz_modifiche (key1) select distinct key1::text from dz_nuove; return null; end $f$",
                          "create function dz_nota_vecchie() returns trigger language plpgsql as $f$ begin insert into "
                          "dz_modifiche (key1) select distinct key1::text from dz_vecchie; return null; end $f$",
                          "create function dz_nota_cambiate() returns trigger language plpgsql as $f$ begin insert "
                          "into dz_modifiche (key1) select key1::text from dz_vecchie union select key1::text from "
                          "dz_nuove; return null; end $f$",
                          "create function dz_nota_tutte() returns trigger language plpgsql as $f$ begin insert into "
                          "dz_modifiche (key1) values (null); return null; end $f$"}
            : QStringList{"create table dz_modifiche (seq integer primary key autoincrement, key1 text not null collate "
                          "nocase)",
                          "create index dz_modifiche_key1 on dz_modifiche (key1)"};
    for (const QString& sql : prima)
        altra->Esegui(sql);
    for (const char* t : {"prova_quadro_el", "prova_fronte"}) {
        const QString tabella = QString::fromLatin1(t);
        if (postgres()) {
            altra->Esegui(QStringLiteral("create trigger dz_modifiche_i after insert on %1 referencing new table as "
                                         "dz_nuove for each statement execute function dz_nota_nuove()")
                              .arg(tabella));
            altra->Esegui(QStringLiteral("create trigger dz_modifiche_u after update on %1 referencing old table as "
                                         "dz_vecchie new table as dz_nuove for each statement execute function "
                                         "dz_nota_cambiate()")
                              .arg(tabella));
            altra->Esegui(QStringLiteral("create trigger dz_modifiche_d after delete on %1 referencing old table as "
                                         "dz_vecchie for each statement execute function dz_nota_vecchie()")
                              .arg(tabella));
            altra->Esegui(QStringLiteral("create trigger dz_modifiche_c after insert on %1 for each statement when "
                                         "(left(current_query(), 5) = 'copy ') execute function dz_nota_tutte()")
                              .arg(tabella));
            continue;
        }
        const auto nota = [](const char* r) {
            return QStringLiteral("delete from dz_modifiche where key1 = %1.key1; insert into dz_modifiche (key1) "
                                  "values (%1.key1);")
                .arg(QLatin1String(r));
        };
        altra->Esegui(QStringLiteral("create trigger dz_modifiche_i_%1 after insert on %1 begin %2 end").arg(tabella, nota("new")));
        altra->Esegui(QStringLiteral("create trigger dz_modifiche_u_%1 after update on %1 begin %2 %3 end")
                          .arg(tabella, nota("old"), nota("new")));
        altra->Esegui(QStringLiteral("create trigger dz_modifiche_d_%1 after delete on %1 begin %2 end").arg(tabella, nota("old")));
    }
    inserisci(QStringLiteral("PRIMA"), 1, 1.0);
    PreparaRegistroModifiche(c(), {kTabella});
    EXPECT_FALSE(c().Valore(c().Dialetto().SQLRegistroDaAggiornare()).toBool()) << "the next start finds it up to date";
    const QString m = marca();
    inserisci(QStringLiteral("DOPO"), 1, 1.0);
    inserisci(QVariant(QMetaType(QMetaType::QString)), 2, 1.0);
    altra->Esegui(QStringLiteral("insert into prova_fronte (key1, denominaz) values ('FRONTE', 'X'), (null, 'Y')"));
    EXPECT_EQ(dopo(m), (QStringList{"DOPO", "FRONTE"}));
    EXPECT_EQ(valore(TIstruzioneSQL(postgres() ? "select count(*) from pg_class where relname in ('dz_modifiche_soglie', "
                                                 "'dz_modifiche_xid')"
                                               : "select count(*) from sqlite_master where name = 'dz_modifiche_key1'"))
                  .toInt(),
              0)
        << "what the earlier log had of its own";
    if (postgres()) {
        EXPECT_EQ(valore(TIstruzioneSQL("select count(*) from pg_trigger where tgname like 'dz\\_modifiche\\_%' and "
                                        "(tgtype & 1) = 0 and (tgtype & 4) <> 0"))
                      .toInt(),
                  0)
            << "no statement's trigger on inserts";
    }
    EXPECT_EQ(erroriMostrati(), 0);
}

} // namespace
