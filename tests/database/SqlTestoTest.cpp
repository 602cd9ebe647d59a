// Reading statement text: scripts, table names, what each engine receives.

#include "database/engine/Dialect.h"
#include "database/engine/SqlTesto.h"

#include <gtest/gtest.h>

// Checks the functions that read SQL as text, with no database involved: splitting scripts,
// finding a statement's table, recognising simple selects, rewriting for SQLite and PostgreSQL,
// and turning a declared type into a field type. The tests share no state and can run in any
// order; most walk a table of cases and print the case's text when it fails. Comparisons are
// exact, so spacing in the expected statements counts.
TEST(SqlTesto, DividiScript)
{
    EXPECT_EQ(DividiScript(QStringLiteral("a; b;\r\n;  c ")), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // Of the four semicolons in this script only the one after the closing bracket splits it; the
    // others stand in a string, a comment and a quoted name.
    EXPECT_EQ(DividiScript(QStringLiteral("insert into t values ('x;y'); -- commento; fine\r\nselect \"a;b\" from t")),
              (QStringList{QStringLiteral("insert into t values ('x;y')"), QStringLiteral("-- commento; fine\r\nselect \"a;b\" from t")}));
    // GO separates statements when it stands alone on a line, in either case, and is not returned.
    // In the next check gone merely starts with the same letters.
    EXPECT_EQ(DividiScript(QStringLiteral("create table a (x int)\r\nGO\r\ndrop table a\r\ngo")),
              (QStringList{QStringLiteral("create table a (x int)"), QStringLiteral("drop table a")}));
    EXPECT_EQ(DividiScript(QStringLiteral("select gone from t")), QStringList{QStringLiteral("select gone from t")});
    EXPECT_TRUE(DividiScript(QStringLiteral(" ; -- solo un commento\r\n")).isEmpty());
    // Two of the five question marks are parameters; the others stand in a string, a quoted name
    // and a comment.
    EXPECT_EQ(ContaParametri(QStringLiteral("select ? , '?' , \"?\" from t where a = ? -- ?")), 2);
}

// The name comes back without brackets, quotes or a tempdb.. prefix and with its case kept. An
// insert gives its target, not the table it reads; a subquery in from gives the inner table; a
// select with no table gives an empty string.
TEST(SqlTesto, NomeTabella)
{
    const struct {
        const char* sql;
        const char* tabella;
    } casi[] = {
        {"select * from anagrafica where key1 = 'x'", "anagrafica"},
        {"SELECT a.x FROM [Quadro_A] a", "Quadro_A"},
        {"select count(*) from \"tbl x\"", "tbl x"},
        {"select * from #lavoro", "#lavoro"},
        {"select * from tempdb..#lavoro", "#lavoro"},
        {"update quadro_b set x = 1", "quadro_b"},
        {"insert into quadro_c (a) select a from quadro_d", "quadro_c"},
        {"delete from quadro_e where key1 = 'from x'", "quadro_e"},
        {"select * from (select * from interna) s", "interna"},
        {"select 1", ""},
    };
    for (const auto& c : casi)
        EXPECT_EQ(NomeTabellaDaSQL(QString::fromLatin1(c.sql)), QString::fromLatin1(c.tabella)) << c.sql;
}

// A select counts as simple when its rows come straight from one table: a join, a comma list,
// distinct, union, group by or an aggregate rules it out. An aggregate inside a where subquery
// does not, nor does a column called counter.
TEST(SqlTesto, SelectSemplice)
{
    const struct {
        const char* sql;
        bool semplice;
    } casi[] = {
        {"select * from a where x = 1 order by y", true},
        {"select top 1 x, y from a", true},
        {"select x from a t where t.x in (select x from b)", true},
        {"select distinct x from a", false},
        {"select * from a join b on a.x = b.x", false},
        {"select * from a, b", false},
        {"select x, count(*) from a group by x", false},
        {"select count(key1) from a where key1 = ?", false},
        {"select coalesce(MAX (key2), 0) from a", false},
        {"select x from a where x in (select max(y) from b)", true},
        {"select counter, maximum from a", true},
        {"select x from a union select x from b", false},
        {"select 1", false},
    };
    for (const auto& c : casi) {
        TSelectSemplice s;
        EXPECT_EQ(AnalizzaSelectSemplice(TokenizzaSQL(QString::fromLatin1(c.sql)), s), c.semplice) << c.sql;
    }
}

// A single # makes a temporary table and ## an ordinary one, both with the mark kept in a quoted
// name. The 1 of top 1 moves to the end as limit 1. Text lengths are held by a check on SQLite and
// by a type such as dz_testo_16 on PostgreSQL.
TEST(SqlTesto, RiscritturaPerMotore)
{
    const auto sqlite = TDialect::Crea(TMotoreDB::SQLite);
    const auto pg = TDialect::Crea(TMotoreDB::PostgreSQL);
    const struct {
        const char* sql;
        const char* perSQLite;
        const char* perPostgres;
    } casi[] = {
        {"create table #Lavoro (a int)", "create temp table \"#lavoro\" (a int)", "create temp table \"#lavoro\" (a int)"},
        {"create table ##sem_x (valore int)", "create table \"##sem_x\" (valore int)", "create table \"##sem_x\" (valore int)"},
        {"select top 1 * from t where a = '#x' order by b", "select  * from t where a = '#x' order by b limit 1",
         "select  * from t where a = '#x' order by b limit 1"},
        {"select * from tempdb..#x", "select * from \"#x\"", "select * from \"#x\""},
        {"create table t (codice varchar(16) default '', note text, d datetime, n decimal(15,5) default 0)",
         "create table t (codice varchar(16) collate nocase check (length(codice) <= 16) default '', note text collate nocase, d datetime, n decimal(15,5) default 0)",
         "create table t (codice dz_testo_16 default '', note citext, d timestamp, n decimal(15,5) default 0)"},
        {"alter table t add altro varchar(5)", "alter table t add altro varchar(5) collate nocase check (length(altro) <= 5)",
         "alter table t add altro dz_testo_5"},
        {"create unique clustered index t_idx on t (key1 asc)", "create unique index t_idx on t (key1 asc)",
         "create unique index t_idx on t (key1 asc)"},
        {"drop index t_idx on t", "drop index t_idx ", "drop index t_idx "},
        {"select isnull(a, 0), len(b), getdate() from [T]", "select coalesce(a, 0), length(b), datetime('now', 'localtime') from \"t\"",
         "select coalesce(a, 0), length(b), localtimestamp from \"t\""},
        {"select 'text varchar(5)' as text from t", "select 'text varchar(5)' as text from t",
         "select 'text varchar(5)' as text from t"},
    };
    for (const auto& c : casi) {
        EXPECT_EQ(sqlite->Riscrivi(QString::fromLatin1(c.sql)).sql, QString::fromLatin1(c.perSQLite)) << c.sql;
        EXPECT_EQ(pg->Riscrivi(QString::fromLatin1(c.sql)).sql, QString::fromLatin1(c.perPostgres)) << c.sql;
    }
    // The lengths are gathered as a set, so 16, 3 and 16 give two entries; char counts as well as
    // varchar.
    EXPECT_EQ(pg->Riscrivi(QStringLiteral("create table t (a varchar(16), b char(3), c varchar(16))")).lunghezzeTesto,
              (QSet<int>{16, 3}));
}

// For text, Size is the length; for decimals it is the digits after the point and Precision the
// total, so decimal(15,5) gives 5 and 15. Text without a limit becomes a memo, and an unfamiliar
// type gives ftUnknown.
TEST(SqlTesto, TipoDaDichiarazione)
{
    const struct {
        const char* tipo;
        TFieldType atteso;
        int size;
        int precision;
    } casi[] = {
        {"varchar(16)", ftString, 16, 0},  {"character varying(40)", ftString, 40, 0}, {"dz_testo_7", ftString, 7, 0},
        {"text", ftMemo, 0, 0},            {"citext", ftMemo, 0, 0},                   {"varchar(max)", ftMemo, 0, 0},
        {"decimal(15,5)", ftFMTBcd, 5, 15}, {"numeric(6,0)", ftBCD, 0, 6},             {"decimal(6,3)", ftBCD, 3, 6},
        {"decimal(20,6)", ftFMTBcd, 6, 20}, {"date", ftDate, 0, 0},                    {"timestamp without time zone", ftDateTime, 0, 0},
        {"integer", ftInteger, 0, 0},      {"bigint", ftLargeint, 0, 0},               {"real", ftFloat, 0, 0},
        {"boolean", ftBoolean, 0, 0},      {"blob", ftBlob, 0, 0},                     {"geometry", ftUnknown, 0, 0},
    };
    for (const auto& c : casi) {
        const TFieldDef d = TipoDaDichiarazione(QStringLiteral("x"), QString::fromLatin1(c.tipo));
        EXPECT_EQ(d.DataType, c.atteso) << c.tipo;
        EXPECT_EQ(d.Size, c.size) << c.tipo;
        EXPECT_EQ(d.Precision, c.precision) << c.tipo;
    }
}
