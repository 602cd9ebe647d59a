// PostgreSQL rows read straight from libpq give what the Qt driver's variants gave:
// the same columns and values of every kind, the same bound values, the same errors,
// inside transactions too; statements kept on the server are let go again. A connection
// that goes is a lost connection whichever of the two ways met it.

#include "database/engine/DBError.h"
#include "database/DbFixture.h"
#include "database/StampaQString.h"
#include "database/engine/UniConnection.h"
#include "frame/LibMessaggi.h"

#include <QSqlDriver>
#include <cmath>
#include <functional>
#include <libpq-fe.h>
#include <sys/socket.h>

namespace {

// What one statement gave, kept as data so that two ways of running it can be compared. When
// errore is true the text, kind and code count and r stays empty; otherwise only r counts.
struct TEsito {
    bool errore = false;
    QString testo;
    TTipoErroreDB tipo = TTipoErroreDB::Generico;
    QString codice;
    TRisultatoQuery r;
};

// Runs a query on the chosen way and turns a database error into a result instead of letting it
// end the test, so that failures can be compared like rows.
TEsito leggi(TUniConnection& c, bool diretta, const QString& sql, const QVariantList& valori = {})
{
    TEsito e;
    c.LetturaDiretta = diretta;
    try {
        e.r = c.Interroga(sql, valori);
    } catch (const EDatabaseError& x) {
        e.errore = true;
        e.testo = x.message();
        e.tipo = x.kind();
        e.codice = x.codiceMotore();
    }
    // The direct way is switched on again after a result and after a database error alike, so the
    // next statement of a test does not inherit the driver's way.
    c.LetturaDiretta = true;
    return e;
}

// Used only in messages. It shows what plain text would hide: the type, the bytes in hex, the
// milliseconds and time zone kind of a date, and a null text as opposed to an empty one.
std::string descrivi(const QVariant& v)
{
    if (!v.isValid())
        return "(invalid)";
    QString s = v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex()) : v.toString();
    if (v.typeId() == QMetaType::QDateTime)
        s = v.toDateTime().toString(Qt::ISODateWithMs) + QStringLiteral(" zona ")
            + QString::number(int(v.toDateTime().timeSpec()));
    return std::string(v.metaType().name()) + " " + s.toStdString()
        + (v.typeId() == QMetaType::QString && v.toString().isNull() ? " (null text)" : "");
}

// Stricter than the comparison of QVariant: it also demands the same type, the same kind of null
// text and the same time zone kind, because code that reads the rows can notice each of these.
bool uguali(const QVariant& a, const QVariant& b)
{
    // The types come first because QVariant can find an int and a double of the same value equal.
    if (a.isValid() != b.isValid() || a.typeId() != b.typeId())
        return false;
    if (!a.isValid())
        return true;
    // A NaN is not equal even to itself, so two of them would be reported as a difference.
    if (a.typeId() == QMetaType::Double && std::isnan(a.toDouble()))
        return std::isnan(b.toDouble());
    // Qt holds a null QString equal to an empty one, while here they stand for NULL and ''.
    if (a.typeId() == QMetaType::QString && a.toString().isNull() != b.toString().isNull())
        return false;
    // Two QDateTime are equal when they mark the same instant, even if one is in UTC and the other
    // in local time.
    if (a.typeId() == QMetaType::QDateTime && a.toDateTime().timeSpec() != b.toDateTime().timeSpec())
        return false;
    return a == b;
}

// The first line of an error: the rest shows the statement as each way sent it.
QString primaRiga(const QString& testo)
{
    return testo.section(QLatin1Char('\n'), 0, 0);
}

// Compares two outcomes, with the driver's as the reference. An ASSERT in here leaves only this
// function, so the test that called it goes on with its next step.
void confronta(const TEsito& diretta, const TEsito& qt)
{
    ASSERT_EQ(diretta.errore, qt.errore) << diretta.testo.toStdString() << qt.testo.toStdString();
    // Two failures agree when the first line, kind and engine code agree. There are no rows to
    // look at, hence the return.
    if (qt.errore) {
        EXPECT_EQ(primaRiga(diretta.testo), primaRiga(qt.testo));
        EXPECT_EQ(diretta.tipo, qt.tipo);
        EXPECT_EQ(diretta.codice, qt.codice);
        return;
    }
    // The counts of columns, rows and values are asserted before the loops, which index one result
    // by the size of the other.
    ASSERT_EQ(diretta.r.Campi.size(), qt.r.Campi.size());
    for (int i = 0; i < qt.r.Campi.size(); ++i) {
        const TFieldDef& a = diretta.r.Campi[i];
        const TFieldDef& b = qt.r.Campi[i];
        SCOPED_TRACE(b.Name.toStdString());
        EXPECT_EQ(a.Name, b.Name);
        EXPECT_EQ(a.DataType, b.DataType);
        EXPECT_EQ(a.Size, b.Size);
        EXPECT_EQ(a.Precision, b.Precision);
        EXPECT_EQ(a.TableName, b.TableName);
        EXPECT_EQ(a.OrigineMotore, b.OrigineMotore);
    }
    ASSERT_EQ(diretta.r.Righe.size(), qt.r.Righe.size());
    for (size_t k = 0; k < qt.r.Righe.size(); ++k) {
        ASSERT_EQ(diretta.r.Righe[k].size(), qt.r.Righe[k].size());
        for (int i = 0; i < qt.r.Righe[k].size(); ++i)
            EXPECT_TRUE(uguali(diretta.r.Righe[k][i], qt.r.Righe[k][i]))
                << "riga " << k << " colonna " << qt.r.Campi.value(i).Name.toStdString() << ": "
                << descrivi(diretta.r.Righe[k][i]) << " invece di " << descrivi(qt.r.Righe[k][i]);
    }
}

} // namespace

class LetturaDiretta : public DbTest {
protected:
    // Fills one table of 22 columns with 7 rows that all the tests count on: the checks for 7
    // below refer to these rows.
    void SetUp() override
    {
        DbTest::SetUp();
        if (HasFatalFailure())
            return;
        // the program's own types (text domains, citext, timestamp, boolean, bytea) and the engine's
        esegui(QStringLiteral(
            "create table tipi (k int, testo varchar(20), memo text, vc character varying(12), ch character(4), "
            "tx text collate \"C\", imp decimal(15,5), perc decimal(6,3), grande numeric(30,10), num numeric, "
            "i2 smallint, i8 bigint, f8 double precision, f4 real, b bit, d date, ts datetime, tz timestamptz, "
            "t time, dati varbinary(max), u uuid, iv interval)"));
        // Row 1 is ordinary, row 2 is null but for its key, row 3 is made of empty texts and
        // zeros, and rows 4 to 7 go to the limits. For example 9007199254740993 is 2^53 + 1, which
        // a double cannot hold, so a detour through one would show. The time 23:59:59.9996 has
        // more digits than the milliseconds of Qt: rounding up would carry it into the next year.
        const char* const righe[] = {
            "(1, 'Rossi', 'una nota', 'abc', 'ab', 'Testo', 1234.56789, 12.5, 1234567890.0123456789, 1.25, 7, "
            "9007199254740993, 0.1, 1.5, true, '2024-02-29', '2024-03-05 10:11:12', '2024-03-05 10:11:12+02', "
            "'08:30:00', '\\x00ff00636f6461', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', '1 day 02:00')",
            "(2, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, "
            "null, null, null, null)",
            "(3, '', '', '', '', '', 0, 0, 0, 0, 0, 0, 0, 0, false, '1900-01-01', '1900-01-01 00:00:00', "
            "'1970-01-01 00:00:00+00', '00:00:00', '', '00000000-0000-0000-0000-000000000000', '0')",
            "(4, 'Перч € 😀', 'ü ß 中文', 'ñ', 'é', 'ж', -0.00001, -999.999, -99999999999999999999.9999999999, 'NaN', "
            "-32768, -9223372036854775808, 'Infinity', '-Infinity', false, '0001-01-01', '2024-12-31 23:59:59.9996', "
            "'2024-06-30 23:59:59.5+05:30', '23:59:59.999', '\\x5c27', null, '-3 months')",
            "(5, 'x', 'y', 'z', 'w', 'v', 0.00001, 0.001, 1e-10, 123456789012345678901234567890, 32767, "
            "9223372036854775807, 1e308, 3.4e38, true, '9999-12-31', '2000-01-01 00:00:00.1235', "
            "'2000-01-01 00:00:00.000001+00', '12:34:56.5', '\\x', null, null)",
            "(6, 'y', 'z', 'a', 'b', 'c', 1, 1, 1, 1, 1, 1, 1, 1, true, 'infinity', 'infinity', '-infinity', "
            "'24:00:00', null, null, null)",
            "(7, 'w', 'w', 'w', 'w', 'w', 1, 1, 1, 1, 1, 1, 1, 1, true, '0044-03-15 BC', '1999-12-31 23:59:59.123456', "
            "'2024-03-31 02:30:00+01', '10:00:00.0005', null, null, null)",
        };
        // The rows go in one at a time, so a refused one is named in the failure and ends the
        // setup there.
        for (const char* r : righe)
            ASSERT_NO_THROW(db->Connessione()->Esegui(QStringLiteral("insert into tipi values ") + QString::fromUtf8(r)))
                << r;
    }
};
// Only PostgreSQL is listed, because reading through libpq has no meaning on SQLite.
INSTANTIATE_TEST_SUITE_P(Motori, LetturaDiretta, ::testing::Values(TMotoreDB::PostgreSQL), NomeMotore);

TEST_P(LetturaDiretta, ValoriEColonneComeDalDriverQt)
{
    // Beyond the plain reading there is one with the row's ctid, one with a bound value, one with
    // no rows, where only the columns can be compared, and one of computed values that come from
    // no table column.
    const struct {
        const char* sql;
        QVariantList valori;
    } casi[] = {
        {"select * from tipi order by k", {}},
        {"select ctid as dz_rowid, * from tipi order by k", {}},
        {"select * from tipi where k > ? order by k", {0}},
        {"select * from tipi where k < 0", {}},
        {"select k, k::oid as o, 'x'::text as e, count(*) over () as n, sum(imp) over () as s, "
         "'12:34:56+02'::timetz as tt, regexp_split_to_array('a,b', ',') as arr, null as nul, 1.5::float4 as f, true as vero, "
         "d + 1 as dopo, lower(testo) as basso, coalesce(testo, memo) as uno, ts::date as giorno, "
         "i2 + 1 as somma, imp * 2 as doppio, '2024-01-01 10:00:00'::timestamptz as fuso, '\\x01'::bytea as bin "
         "from tipi where k <> 6 order by k",
         {}},
    };
    // a session that meets the tables for the first time (the kinds of the text
    // domains still unknown), then the same sessions again
    TUniDB* s1 = nuovaSessione();
    // Each way has a session of its own, so the statements prepared on the server for one cannot
    // serve the other.
    TUniDB* s2 = nuovaSessione();
    for (int giro = 0; giro < 2; ++giro) {
        for (const auto& caso : casi) {
            SCOPED_TRACE(std::string(caso.sql) + (giro ? " (seconda lettura)" : " (prima lettura)"));
            const TEsito diretta = leggi(*s1->Connessione(), true, QString::fromUtf8(caso.sql), caso.valori);
            const TEsito qt = leggi(*s2->Connessione(), false, QString::fromUtf8(caso.sql), caso.valori);
            // The driver must succeed here. Without this check, two equal failures would pass the
            // comparison below.
            ASSERT_FALSE(qt.errore) << qt.testo.toStdString();
            confronta(diretta, qt);
        }
    }
}

TEST_P(LetturaDiretta, ValoriLegatiDiOgniTipo)
{
    // Seven bytes with a NUL at the start and in the middle, so the length is given. They are the
    // same bytes that row 1 holds in dati, written there in hex as 00ff00636f6461.
    const QByteArray binario("\0\xff\0coda", 7);
    const QDateTime quando(QDate(2024, 3, 5), QTime(10, 11, 12, 345));
    // Row 8 exists for this test only. It gives the bytes a second match and is the one row whose
    // ts has the 345 milliseconds.
    ASSERT_NO_THROW(db->Connessione()->Esegui(QStringLiteral("insert into tipi (k, dati, ts) values (8, ?, ?)"),
                                              {binario, quando}));
    // The expected counts follow from rows 1 to 8. The bytes match rows 1 and 8; the null text
    // matches rows 2 and 8, whose testo is null; false matches rows 3 and 4. The text with quotes
    // must match nothing, since as a value it is only a strange name.
    const struct {
        const char* sql;
        QVariant valore;
        size_t righe;
    } casi[] = {
        {"select k from tipi where testo = ?", QStringLiteral("ROSSI"), 1}, // citext: case ignored
        {"select k from tipi where testo = ?", QStringLiteral("Перч € 😀"), 1},
        {"select k from tipi where testo = ?", QStringLiteral(""), 1},
        {"select k from tipi where testo is not distinct from ?", QVariant(QMetaType(QMetaType::QString)), 2},
        {"select k from tipi where testo = ?", QStringLiteral("x' or '1' = '1"), 0},
        {"select k from tipi where imp = ?", 1234.56789, 1},
        {"select k from tipi where f8 = ?", 0.1, 1},
        {"select k from tipi where i8 = ?", qlonglong(9007199254740993LL), 1},
        {"select k from tipi where i2 = ?", -32768, 1},
        {"select k from tipi where k = ?", 1u, 1},
        {"select k from tipi where b = ?", false, 2},
        {"select k from tipi where d = ?", QDate(2024, 2, 29), 1},
        {"select k from tipi where ts = ?", quando, 1},
        {"select k from tipi where t = ?", QTime(8, 30), 1},
        {"select k from tipi where dati = ?", binario, 2},
        {"select cast(? as text) as v", QStringLiteral("tra 'apici' e \\ barre"), 1},
        {"select cast(? as text) as v", 1e21, 1},
        {"select cast(? as text) as v", -2.5, 1},
        {"select cast(? as text) as v", true, 1},
        {"select cast(? as text) as v", QDate(2024, 1, 2), 1},
        {"select cast(? as text) as v", quando, 1},
        {"select cast(? as numeric(20,5)) as v", 1234.5, 1},
        {"select ?::int + 1 as v", QStringLiteral("41"), 1},
    };
    TUniConnection& c = *db->Connessione();
    for (const auto& caso : casi) {
        SCOPED_TRACE(std::string(caso.sql) + " " + descrivi(caso.valore));
        const TEsito diretta = leggi(c, true, QString::fromUtf8(caso.sql), {caso.valore});
        const TEsito qt = leggi(c, false, QString::fromUtf8(caso.sql), {caso.valore});
        ASSERT_FALSE(qt.errore) << qt.testo.toStdString();
        // The number of rows is checked apart from the comparison: if both ways bound a value
        // wrongly in the same manner, they would agree with each other and still be wrong.
        EXPECT_EQ(diretta.r.Righe.size(), caso.righe);
        confronta(diretta, qt);
    }

    // several values, one of them twice
    const TEsito r = leggi(c, true, QStringLiteral("select k from tipi where k between ? and ? and k <> ? order by k"),
                           {2, 5, 3});
    ASSERT_FALSE(r.errore) << r.testo.toStdString();
    // From 2 to 5 without 3 leaves 2, 4 and 5, so the last of the three is 5. Values bound in
    // another order would give other rows.
    ASSERT_EQ(r.r.Righe.size(), 3u);
    EXPECT_EQ(r.r.Righe[2][0].toInt(), 5);
}

TEST_P(LetturaDiretta, ErroriComeDalDriverQt)
{
    esegui(QStringLiteral("create table chiavi (k int primary key)"));
    esegui(QStringLiteral("insert into chiavi values (1)"));
    // The divisions fail only at k 3, where the divisor becomes 0, so the error arrives in the
    // course of the reading and not at its start. The insert repeats key 1 and must be told apart
    // as a duplicate key.
    const struct {
        const char* sql;
        QVariantList valori;
        TTipoErroreDB tipo;
    } casi[] = {
        {"select frm tipi", {}, TTipoErroreDB::Generico},
        {"select * from manca where k = ?", {1}, TTipoErroreDB::Generico},
        // after two rows handed over
        {"select k, 10 / (k - 3) from tipi order by k", {}, TTipoErroreDB::Generico},
        {"select k, 10 / (k - ?) from tipi order by k", {3}, TTipoErroreDB::Generico},
        {"select * from tipi where d = ?", {QStringLiteral("non una data")}, TTipoErroreDB::Generico},
        {"insert into chiavi values (?) returning k", {1}, TTipoErroreDB::ChiaveDuplicata},
    };
    TUniConnection& c = *db->Connessione();
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.sql);
        const TEsito diretta = leggi(c, true, QString::fromUtf8(caso.sql), caso.valori);
        const TEsito qt = leggi(c, false, QString::fromUtf8(caso.sql), caso.valori);
        // The error and its kind are pinned down first, as the comparison alone would accept two
        // ways that both succeed or both report the wrong kind.
        EXPECT_TRUE(diretta.errore);
        EXPECT_EQ(diretta.tipo, caso.tipo);
        confronta(diretta, qt);
        // the session goes on
        const TEsito dopo = leggi(c, true, QStringLiteral("select count(*) from tipi"));
        // An error must leave nothing unread on the connection, or the next statement would fail
        // or receive the remains. The 7 rows of the setup are counted to prove it.
        ASSERT_FALSE(dopo.errore) << dopo.testo.toStdString();
        EXPECT_EQ(dopo.r.Righe.at(0).at(0).toInt(), 7);
    }

    // a text holding a NUL would be cut short on its way: refused whole (the Qt
    // driver cuts its statement there and fails on the quotes left open)
    const QString conNul = QString::fromUtf8("x\0' or '1' = '1", 15);
    // The length of 15 keeps the NUL and what follows it inside the string. Had the value been cut
    // at the NUL, it would have become x, the testo of row 5, and the query would have returned a
    // row instead of an error.
    const TEsito r = leggi(c, true, QStringLiteral("select k from tipi where testo = ?"), {conNul});
    EXPECT_TRUE(r.errore);
    EXPECT_EQ(r.codice, QStringLiteral("22021")) << r.testo.toStdString();
}

// A write that gives its row back (as the data sets post theirs) is sent straight
// too: the row as the driver read it, NULLs of their column's kind, none when no row
// matched, and the driver's errors.
TEST_P(LetturaDiretta, ScrittureConRigaComeDalDriverQt)
{
    esegui(QStringLiteral("create table chiavi (k int primary key, nota varchar(10))"));
    esegui(QStringLiteral("insert into chiavi values (1, 'uno')"));
    // trovata is false both when no row matched and when the statement failed; confronta tells the
    // two apart. colonne is how many values the statement returns, 22 being all the columns of
    // tipi. Row 5 has x in testo, so the comparison with x finds it and the one with altro does
    // not. The last three fail: key 1 is taken, 16 characters do not fit in 10, and a text is not
    // a number.
    const struct {
        const char* sql;
        QVariantList valori;
        bool trovata;
        int colonne;
    } casi[] = {
        {"update tipi set testo = testo where k = ? returning *", {1}, true, 22},
        {"update tipi set testo = testo where k = ? returning *", {2}, true, 22}, // NULLs of every kind
        {"update tipi set testo = testo where k = ? returning *", {4}, true, 22},
        {"update tipi set testo = ? where k = ? and testo::text = ?::text returning k, testo",
         {QStringLiteral("x"), 5, QStringLiteral("x")}, true, 2},
        {"update tipi set testo = ? where k = ? and testo::text = ?::text returning k, testo",
         {QStringLiteral("x"), 5, QStringLiteral("altro")}, false, 2},
        {"update tipi set k = k where k < 0 returning k", {}, false, 1},
        {"update chiavi set nota = ? where k = ? returning k, nota, ctid is not null as c", {QStringLiteral("uno"), 1},
         true, 3},
        {"insert into chiavi (k) values (?) returning k, nota", {1}, false, 2},
        {"update chiavi set nota = ? where k = ? returning k", {QStringLiteral("troppo lunga qui"), 1}, false, 1},
        {"update chiavi set k = ? where k = 1 returning k", {QStringLiteral("non un numero")}, false, 1},
    };
    TUniConnection& c = *db->Connessione();
    // The counterpart of leggi for EseguiRiga. It packs the single row into a TEsito, so that
    // confronta can serve for writes as well.
    auto scrivi = [&](bool diretta, const char* sql, const QVariantList& valori, int colonne, bool& trovata) {
        TEsito e;
        c.LetturaDiretta = diretta;
        // The row is given its size before the call, one place for each value the statement
        // returns.
        QVector<QVariant> riga(colonne);
        try {
            trovata = c.EseguiRiga(QString::fromUtf8(sql), valori, riga);
            // This call describes no columns, so only their number is carried over, and confronta
            // compares empty definitions. The row is added only if one was found, which makes "no
            // row" an empty result on both sides.
            e.r.Campi.resize(riga.size());
            if (trovata)
                e.r.Righe.push_back(riga);
        } catch (const EDatabaseError& x) {
            e.errore = true;
            e.testo = x.message();
            e.tipo = x.kind();
            e.codice = x.codiceMotore();
        }
        c.LetturaDiretta = true;
        return e;
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.sql);
        bool trovataDiretta = false;
        bool trovataQt = false;
        const TEsito diretta = scrivi(true, caso.sql, caso.valori, caso.colonne, trovataDiretta);
        const TEsito qt = scrivi(false, caso.sql, caso.valori, caso.colonne, trovataQt);
        // Both flags start as false and keep that value when the call throws, as the assignment is
        // then not reached. That is why the failing cases expect false.
        EXPECT_EQ(trovataDiretta, caso.trovata);
        EXPECT_EQ(trovataQt, caso.trovata);
        confronta(diretta, qt);
    }
    // The writes that failed have changed nothing: nota still has the value it was created with.
    EXPECT_EQ(c.Valore(QStringLiteral("select nota from chiavi where k = 1")).toString(), QStringLiteral("uno"));
}

// Repeats the same steps for each way of reading. Row 20 stands for work not yet confirmed, and
// the test follows it through an error and then through the undoing of the transaction.
TEST_P(LetturaDiretta, InTransazioneUnErroreAnnullaSoloSeStesso)
{
    TUniConnection& c = *db->Connessione();
    for (const bool diretta : {true, false}) {
        SCOPED_TRACE(diretta ? "diretta" : "driver Qt");
        c.IniziaTransazione();
        c.Esegui(QStringLiteral("insert into tipi (k, testo) values (?, ?)"), {20, QStringLiteral("nuova")});
        // The row is not committed yet, so it is visible only from inside this transaction.
        // Finding it proves that the reading goes over the same connection as the write.
        TEsito r = leggi(c, diretta, QStringLiteral("select testo from tipi where k = ?"), {20});
        ASSERT_FALSE(r.errore) << r.testo.toStdString();
        ASSERT_EQ(r.r.Righe.size(), 1u);
        EXPECT_EQ(r.r.Righe[0][0].toString(), QStringLiteral("nuova"));

        // Fails at k 3 with a division by zero. On PostgreSQL that would block the rest of the
        // transaction, unless the error is confined to the statement; the count of row 20 right
        // after shows that it is.
        r = leggi(c, diretta, QStringLiteral("select k, 10 / (k - 3) from tipi order by k"));
        EXPECT_TRUE(r.errore);
        EXPECT_TRUE(c.InTransazione());
        r = leggi(c, diretta, QStringLiteral("select count(*) from tipi where k = ?"), {20});
        ASSERT_FALSE(r.errore) << r.testo.toStdString();
        EXPECT_EQ(r.r.Righe.at(0).at(0).toInt(), 1);

        // Undoing removes row 20, and the second round starts again from the same 7 rows.
        c.Annulla();
        r = leggi(c, diretta, QStringLiteral("select count(*) from tipi where k = ?"), {20});
        ASSERT_FALSE(r.errore) << r.testo.toStdString();
        EXPECT_EQ(r.r.Righe.at(0).at(0).toInt(), 0);
    }
}

TEST_P(LetturaDiretta, IstruzioniTenuteSulServerERilasciate)
{
    TUniConnection& c = *db->Connessione();
    // The view pg_prepared_statements lists the statements of the session that asks, so this has
    // to run on the same connection.
    const QString tenute = QStringLiteral("select count(*) from pg_prepared_statements where name like 'dz_lettura%'");
    const int prima = c.IstruzioniPreparate();
    // The text stays the same and only the value changes between 1 and 2, so five readings must
    // add a single prepared statement.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(c.Interroga(QStringLiteral("select k from tipi where k = ?"), {1 + i % 2}).Righe.size(), 1u);
    EXPECT_EQ(c.IstruzioniPreparate(), prima + 1);
    // At least 1 and not exactly 1, because other texts read on this connection can be kept as
    // well.
    EXPECT_GE(c.Valore(tenute).toInt(), 1);

    // a change of the schema lets them go on the server too (a view: a new table has
    // its dates written right after, by statements of their own)
    c.Esegui(QStringLiteral("create view altra as select k from tipi"));
    // The connection's own count is read before the query on the server, which is itself one more
    // statement.
    EXPECT_EQ(c.IstruzioniPreparate(), 0);
    EXPECT_EQ(c.Valore(tenute).toInt(), 0);
}

// A table the server vacuumed while empty, then filled by one long piece of work that
// seeks its rows by key at each step (a take-over into a new year's table): a kept
// statement's plan, chosen while the table was empty, reads it whole; prepared again as
// the work goes on, it seeks by the index. Every kind kept: a reading, a write that gives
// nothing back (the Qt driver's), and the same in a lot, first run while the table was
// empty, then over every row of it.
TEST_P(LetturaDiretta, UnaTabellaCresciutaDaVuotaSiCercaPerIndice)
{
    TUniConnection& c = *db->Connessione();
    c.Esegui(QStringLiteral("create table crescente (k int, testo varchar(20))"));
    c.Esegui(QStringLiteral("create index crescente_k on crescente (k)"));
    // PostgreSQL refuses a vacuum inside a transaction, so it has to come before the one opened
    // below.
    c.Esegui(QStringLiteral("vacuum analyze crescente"));
    // Three different texts, because statements are kept by their text. The upper() sets the lot's
    // update apart from the single one, which otherwise would share its statement.
    const QString cerca = QStringLiteral("select count(*) from crescente where k = ?");
    const QString cambia = QStringLiteral("update crescente set testo = ? where k = ?");
    const QString lotto = QStringLiteral("update crescente set testo = upper(?) where k = ?");
    std::vector<QVariantList> righe;
    for (int i = 0; i < 3000; ++i)
        righe.push_back({QStringLiteral("lotto"), i});
    c.IniziaTransazione();
    // Ten rows of the lot run while the table is empty. They change nothing, but the statement is
    // now prepared with a plan made for an empty table.
    c.EseguiLotto(lotto, {righe.begin(), righe.begin() + 10});
    // Each step adds a row, looks for it and changes it, all in one transaction, so the table
    // grows from 0 to 3000 rows under statements that are already prepared.
    for (int i = 0; i < 3000; ++i) {
        c.Esegui(QStringLiteral("insert into crescente (k, testo) values (?, ?)"), {i, QStringLiteral("riga")});
        ASSERT_EQ(c.Valore(cerca, {i}).toInt(), 1);
        c.Esegui(cambia, {QStringLiteral("vista"), i});
    }
    // The same text as the lot run at the start, now over every row; the result is the sum of the
    // rows touched, one for each key.
    EXPECT_EQ(c.EseguiLotto(lotto, righe), 3000);
    // The server keeps the placeholders as $1 and $2 in place of the question marks. Two of the
    // patterns open with % because the Qt driver prepares with a PREPARE statement, whose text
    // comes before the update itself.
    struct TCaso {
        QString statement; // as the server keeps it
        QString valori;
    };
    const TCaso casi[] = {
        {QStringLiteral("select count(*) from crescente where k = $1"), QStringLiteral("7")},
        {QStringLiteral("%update crescente set testo = $1 where k = $2"), QStringLiteral("'x', 7")},
        {QStringLiteral("%update crescente set testo = upper($1) where k = $2"), QStringLiteral("'x', 7")},
    };
    for (const TCaso& caso : casi) {
        QStringList nomi;
        for (const QVector<QVariant>& r :
             c.Interroga(QStringLiteral("select name from pg_prepared_statements where statement like ?"),
                         {caso.statement})
                 .Righe)
            nomi << r.value(0).toString();
        // Exactly one: none would mean that the statement is not kept, two that the earlier
        // preparation was left on the server when it was prepared again.
        ASSERT_EQ(nomi.size(), 1) << caso.statement.toStdString();
        QStringList piano;
        // Explaining the execution of the kept statement by its name shows the plan the server
        // uses for that statement. Explaining the plain text would plan it afresh and prove
        // nothing.
        for (const QVector<QVariant>& r :
             c.Interroga(QStringLiteral("explain execute %1 (%2)").arg(nomi.first(), caso.valori)).Righe)
            piano << r.value(0).toString();
        // Seq Scan is how PostgreSQL names the reading of a whole table.
        EXPECT_FALSE(piano.join(QLatin1Char('\n')).contains(QLatin1String("Seq Scan")))
            << caso.statement.toStdString() << "\n" << piano.join(QLatin1Char('\n')).toStdString();
    }
    c.Conferma();
    EXPECT_EQ(c.Valore(cerca, {2999}).toInt(), 1);
    // The lot came after the loop that had written vista, so all 3000 rows must now hold its
    // value.
    EXPECT_EQ(c.Valore(QStringLiteral("select count(*) from crescente where testo = 'LOTTO'")).toInt(), 3000);
}

TEST_P(LetturaDiretta, ConnessionePersa)
{
    TUniDB* altro = nuovaSessione();
    TUniConnection& c = *db->Connessione();
    // The handler that asks the operator is put aside, so the loss comes out as an error. It is
    // kept to be put back for the last part of the test.
    const auto chiedi = c.SuConnessionePersa;
    c.SuConnessionePersa = nullptr;
    // waits until the session is gone
    esegui(*altro, TIstruzioneSQL(QStringLiteral("select pg_terminate_backend(?, 10000)"), {db->GetSPID()}));
    const QString sql = QStringLiteral("select * from tipi where k > ?");
    TEsito r = leggi(c, true, sql, {0});
    EXPECT_TRUE(r.errore);
    EXPECT_EQ(r.tipo, TTipoErroreDB::Connessione) << r.testo.toStdString();
    // still cut off: said so again, and once allowed the session connects again and reads
    r = leggi(c, true, sql, {0});
    EXPECT_EQ(r.tipo, TTipoErroreDB::Connessione) << r.testo.toStdString();
    c.SuConnessionePersa = chiedi;
    // The answer is queued beforehand, because the question is asked while the reading below is
    // still under way.
    ui->questionAnswers.push_back(MR_YES); // "Riprova"
    r = leggi(c, true, sql, {0});
    ASSERT_FALSE(r.errore) << r.testo.toStdString();
    // The new connection reads the 7 rows of the setup, so the statement was run again in full and
    // not just the connection restored.
    EXPECT_EQ(r.r.Righe.size(), 7u);
}

// The connection cut without a word from the server (the program's socket shut, as a cut
// in the network leaves it): every statement the Qt driver runs, which then reports only
// a failed statement with no code, raises a lost connection, and a transaction cut off
// with it is over. Outside one, the statement is offered again on a new connection.
TEST_P(LetturaDiretta, ConnessioneTagliataSenzaParolaDelServer)
{
    TUniConnection& c = *db->Connessione();
    const auto chiedi = c.SuConnessionePersa;
    c.SuConnessionePersa = nullptr;
    // Cuts the connection under the driver's feet. The native handle is a pointer wrapped in a
    // QVariant, and its type name is checked before the cast, since a wrong type would be read as
    // a connection. Either spelling of the name is accepted.
    const auto taglia = [&c] {
        const QVariant h = c.Db().driver()->handle();
        ASSERT_TRUE(h.isValid() && (qstrcmp(h.typeName(), "PGconn*") == 0 || qstrcmp(h.typeName(), "pg_conn*") == 0))
            << h.typeName();
        // Shuts both directions but does not close the descriptor, which belongs to libpq; closing
        // it here would leave libpq holding a number that could be given to another file.
        ASSERT_EQ(::shutdown(PQsocket(*static_cast<PGconn* const*>(h.constData())), SHUT_RDWR), 0);
    };
    // inTransazione has a transaction opened before the cut; istruzione is what then runs on the
    // dead connection.
    struct Caso {
        const char* caso;
        bool inTransazione;
        std::function<void()> istruzione;
    };
    const Caso casi[] = {
        {"istruzione senza valori", false,
         [&] { c.Esegui(QStringLiteral("update tipi set memo = memo where k = 1")); }},
        {"istruzione con valori", false,
         [&] { c.Esegui(QStringLiteral("update tipi set memo = ? where k = 1"), {QStringLiteral("x")}); }},
        {"lettura dal driver Qt", false,
         [&] {
             // Switched off inside the case so that the reading goes through the driver. The call
             // throws, so the loop below switches it on again for the cases that follow.
             c.LetturaDiretta = false;
             c.Interroga(QStringLiteral("select * from tipi where k > ?"), {0});
         }},
        {"lotto", false,
         [&] {
             c.EseguiLotto(QStringLiteral("update tipi set memo = ? where k = ?"),
                           {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}});
         }},
        {"inizio di una transazione", false, [&] { c.IniziaLetturaCoerente(); }},
        {"istruzione in una transazione", true, [&] { c.Esegui(QStringLiteral("update tipi set memo = memo")); }},
        {"conferma", true, [&] { c.Conferma(); }},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.caso);
        // Opened while the connection is still good, otherwise the opening itself would fail and
        // the case would not get to its own statement.
        if (caso.inTransazione)
            c.IniziaTransazione();
        taglia();
        try {
            caso.istruzione();
            ADD_FAILURE() << "the statement ran on a connection cut";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.kind(), TTipoErroreDB::Connessione) << e.message().toStdString();
        }
        c.LetturaDiretta = true;
        // The server drops a transaction together with its connection, so the object must not
        // believe it is still in one. This holds for the failed commit too.
        EXPECT_FALSE(c.InTransazione());
        // Gives the next case a working connection to cut.
        c.Apri();
    }

    // asked, the operator has the statement run again on a new connection
    c.SuConnessionePersa = chiedi;
    taglia();
    ui->questionAnswers.push_back(MR_YES); // "Riprova"
    // The caller notices nothing of the loss: it gets the 7 rows touched, as from a statement that
    // ran the first time.
    EXPECT_EQ(c.Esegui(QStringLiteral("update tipi set memo = memo where k > ?"), {0}), 7);
    // One question and nothing else: the cases above, which ran without the handler, raised their
    // errors without showing anything.
    ASSERT_EQ(ui->shown.size(), 1u);
    EXPECT_TRUE(ui->shown[0].text.startsWith(QStringLiteral("Impossibile connettersi al server.")))
        << ui->shown[0].text.toStdString();
}
