// PostgreSQL: the shared office server; text columns are citext (a text of a given
// length is a citext domain "dz_testo_N"), ctid as row id, lock_timeout for waits.

#include "database/engine/Dialect.h"
#include "database/engine/LetturaPostgres.h"
#include "database/engine/NomeSQL.h"
#include "database/engine/SqlTesto.h"
#include "database/engine/UniConnection.h"
#include "frame/LibMessaggi.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <libpq-fe.h>
#include <map>

namespace {

// The first row of a query; empty when there is none.
QVector<QVariant> primaRiga(const std::vector<QVector<QVariant>>& righe)
{
    return righe.empty() ? QVector<QVariant>() : righe.front();
}

// What a refused right was on, as the server names it (in English or in Italian), and
// how the operator's message and the statements that mend it name it.
struct TOggettoNegato {
    const char* en;  // the server's English word
    const char* it;  // its Italian word
    const char* il;  // "La tabella": it, first in a sentence
    const char* su;  // "sulla tabella": the right is on it
    const char* di;  // "della tabella": the owner is its
    const char* sql; // GRANT ... ON <sql>
};

// the longer words first: "foreign table" before "table"
constexpr TOggettoNegato kOggettiNegati[] = {
    {"foreign table", "tabella esterna", "La tabella esterna", "sulla tabella esterna", "della tabella esterna",
     "TABLE"},
    {"materialized view", "vista materializzata", "La vista materializzata", "sulla vista materializzata",
     "della vista materializzata", "TABLE"},
    {"table", "tabella", "La tabella", "sulla tabella", "della tabella", "TABLE"},
    {"view", "vista", "La vista", "sulla vista", "della vista", "TABLE"},
    {"relation", "relazione", "La relazione", "sulla relazione", "della relazione", "TABLE"},
    {"sequence", "sequenza", "La sequenza", "sulla sequenza", "della sequenza", "SEQUENCE"},
    {"schema", "schema", "Lo schema", "sullo schema", "dello schema", "SCHEMA"},
    {"database", "database", "Il database", "sul database", "del database", "DATABASE"},
    {"function", "funzione", "La funzione", "sulla funzione", "della funzione", "FUNCTION"},
    {"domain", "dominio", "Il dominio", "sul dominio", "del dominio", "DOMAIN"},
    {"type", "tipo", "Il tipo", "sul tipo", "del tipo", "TYPE"},
    {"index", "indice", "L'indice", "sull'indice", "dell'indice", "INDEX"},
    {"extension", "estensione", "L'estensione", "sull'estensione", "dell'estensione", "EXTENSION"},
};

const TOggettoNegato* OggettoNegato(const QString& parola)
{
    for (const TOggettoNegato& o : kOggettiNegati)
        if (parola == QLatin1String(o.en) || parola == QLatin1String(o.it))
            return &o;
    return nullptr;
}

// The server's words for a refused right, read back.
struct TPermessoNegato {
    const TOggettoNegato* oggetto = nullptr;
    QString nome;
    bool proprietario = false; // "must be owner of": the change needs the object's owner
    bool creaDatabase = false; // "permission denied to create database"
    bool temporanee = false;   // "permission denied to create temporary tables in database"
    // the statement the server was running when it refused (one of a function or a
    // trigger, as its context names it); empty for the statement sent
    QString istruzione;
};

TPermessoNegato LeggiPermessoNegato(const QString& testo)
{
    static const QRegularExpression creaDb(
        QStringLiteral("permission denied to create database|permesso di creare il database negato"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression temp(
        QStringLiteral("permission denied to create temporary tables in database \"?([^\"\\s]+)\"?|"
                       "permesso di creare tabelle temporanee nel database \"?([^\"\\s]+)\"?"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression oggetto = [] {
        QStringList en;
        QStringList it;
        for (const TOggettoNegato& o : kOggettiNegati) {
            en << QString::fromLatin1(o.en);
            it << QString::fromLatin1(o.it);
        }
        const QString parole =
            QStringLiteral("(%1)").arg(en.join(QLatin1Char('|')) + QLatin1Char('|') + it.join(QLatin1Char('|')));
        return QRegularExpression(
            QStringLiteral("(permission denied for|must be owner of|permesso negato per (?:il |lo |la |l')|"
                           "bisogna essere proprietari (?:del |dello |della |dell'))\\s*%1 \"?([^\"\\s]+)\"?")
                .arg(parole),
            QRegularExpression::CaseInsensitiveOption);
    }();
    // the context's innermost statement comes first
    static const QRegularExpression contesto(QStringLiteral("(?:SQL statement|istruzione SQL) \"([^\n]*)"));
    TPermessoNegato n;
    if (const QRegularExpressionMatch c = contesto.match(testo); c.hasMatch()) {
        n.istruzione = c.captured(1).trimmed();
        if (n.istruzione.endsWith(QLatin1Char('"')))
            n.istruzione.chop(1);
    }
    if (creaDb.match(testo).hasMatch()) {
        n.creaDatabase = true;
        return n;
    }
    const QRegularExpressionMatch t = temp.match(testo);
    if (t.hasMatch()) {
        n.temporanee = true;
        n.oggetto = OggettoNegato("database");
        n.nome = t.captured(1).isEmpty() ? t.captured(2) : t.captured(1);
        return n;
    }
    const QRegularExpressionMatch m = oggetto.match(testo);
    if (!m.hasMatch())
        return n;
    n.oggetto = OggettoNegato(m.captured(2).toLower());
    n.nome = m.captured(3);
    const QString forma = m.captured(1).toLower();
    n.proprietario = forma.startsWith(QLatin1String("must")) || forma.startsWith(QLatin1String("bisogna"));
    return n;
}

// The right the statement needed on the object the server named.
QString DirittoRichiesto(const TPermessoNegato& n, const QString& sql)
{
    if (n.temporanee)
        return QStringLiteral("TEMPORARY");
    const QVector<TTokenSQL> t = PrimiTokenSignificativi(sql, 1);
    const QString verbo = t.isEmpty() ? QString() : t.first().testo.toLower();
    const QString tipo = QLatin1String(n.oggetto->sql);
    if (tipo == QLatin1String("SCHEMA"))
        return verbo == QLatin1String("create") ? QStringLiteral("CREATE") : QStringLiteral("USAGE");
    if (tipo == QLatin1String("DATABASE"))
        return sql.isEmpty() ? QStringLiteral("CONNECT") : QStringLiteral("CREATE");
    if (tipo == QLatin1String("FUNCTION"))
        return QStringLiteral("EXECUTE");
    if (tipo != QLatin1String("TABLE"))
        return QStringLiteral("USAGE");
    if (verbo == QLatin1String("insert") || verbo == QLatin1String("update") || verbo == QLatin1String("delete")
        || verbo == QLatin1String("truncate"))
        return verbo.toUpper();
    if (verbo == QLatin1String("copy"))
        return sql.contains(QLatin1String(" from stdin"), Qt::CaseInsensitive) ? QStringLiteral("INSERT")
                                                                               : QStringLiteral("SELECT");
    if (verbo == QLatin1String("lock"))
        return QStringLiteral("UPDATE");
    return QStringLiteral("SELECT");
}

// The first key of the session locks by which readings of the change log keep what they
// may ask for from its pruning ("dzml": apart from the locks of the creations).
constexpr qint32 CHIAVE_LETTURE_MODIFICHE = 0x647a6d6c;
// The first key of the lock a writer holds, to its transaction's end, when it wrote a
// watched table while the log was missing ("dzmm"): the log is made again only when no
// such writer is still open, so that no reading after it misses what that one wrote.
constexpr qint32 CHIAVE_SENZA_REGISTRO = 0x647a6d6d;

// The log's functions run with its owner's rights for any writer: they find nothing
// through a schema a login may write (search path of the catalogue only, the log named
// with its schema, every operator's arguments of one type, so that no other login's
// operator or function can be a better match). "@S@" stands for the schema, quoted as
// a name; "@R@" for the log's name with its schema, as a literal.
constexpr const char* PERCORSO_FUNZIONI_REGISTRO = "pg_catalog, pg_temp";

struct TFunzioneRegistro {
    QString nome;
    QString ritorno;
    QString corpo;
};

// The transaction's notes so far (the count read); none yet with the log missing, the
// write goes unnoted, as corpoNota says.
QString contaNote(const QString& inserisci)
{
    return QStringLiteral("c := coalesce(nullif(current_setting('dz.note_registro'::text, true), ''::text), "
                          "'0'::text)::int8; "
                          "if c = 0::int8 and to_regclass(@R@::text) is null then "
                          "perform pg_advisory_xact_lock_shared(")
           + QString::number(CHIAVE_SENZA_REGISTRO)
           + QStringLiteral(", 1); begin ") + inserisci
           + QStringLiteral(" exception when undefined_table then null; end; return null; end if; ");
}

// A trigger's note of the keys a row written had and has (chiavi: a query of column k): a
// row a transaction and key (the log's unique index; a key longer than any key is no
// declarant's). A row's trigger, not a statement's with its rows whole: inside the savepoint
// each statement of the program runs under, gathering a statement's rows costs more than
// noting them, and the server keeps memory for it until the transaction ends (a COPY is
// noted apart). Each row is noted, none skipped as noted already: what could tell it (a
// setting of the session) any writer may set, and the row looked up costs more than the
// note on the unique index does. The thousandth key a transaction notes prunes the log, and
// each key before it has a chance of one in a thousand to (a transaction of few keys); none
// after it, as the pruning reads every lock of the server, a long transaction's own among
// them. Only where that cannot fail the write: in a transaction that reads each statement
// afresh, and never stopping the write. The log missing (dropped by hand): the write goes
// through unnoted, holding to its end the lock that keeps the log from being made again
// before it ends. Once the transaction has noted a key it holds the log, which then cannot
// go, so the log is not looked up again: a writer that sets that count itself only has its
// own write refused where the log is missing, never a write unnoted. Past a thousand the
// count is no longer kept: nothing asks more of it than that. An earlier version's
// trigger, of the statement (transizioni: the same keys from its transition tables), is
// served until the start makes it again.
QString corpoNota(const QString& chiavi, const QString& transizioni)
{
    const auto inserisciDa = [](const QString& query) {
        return QStringLiteral("insert into @S@.dz_modifiche (key1) select d.k from (%1) d where d.k is not null and "
                              "char_length(d.k) <= %2 on conflict do nothing;")
            .arg(query)
            .arg(LUNGHEZZA_MASSIMA_CHIAVE_MODIFICHE);
    };
    const QString inserisci = inserisciDa(chiavi);
    return QStringLiteral("declare n int8; c int8; begin if tg_level = 'STATEMENT'::text then ")
           + inserisciDa(transizioni) + QStringLiteral(" return null; end if; ") + contaNote(inserisci) + inserisci
           + QStringLiteral(" get diagnostics n = row_count; "
                            "if n > 0::int8 then "
                            "c := c + n; "
                            "if c - n < 1000::int8 then perform set_config('dz.note_registro'::text, c::text, true); "
                            "end if; "
                            "if (c >= 1000::int8 and c - n < 1000::int8 or c < 1000::int8 and random() < n::float8 / "
                            "1000::float8) and "
                            "current_setting('transaction_isolation'::text) = 'read committed'::text then "
                            "begin perform @S@.dz_pota_modifiche(); exception when others then null; end; end if; "
                            "end if; return null; end");
}

// A table emptied at once, or rows copied in: every key of it changed, noted once for the
// transaction (a copy's rows each ask, on the note's index). Counted among the transaction's
// notes, so that the log, held once noted, is not looked up again (as corpoNota).
QString corpoNotaTutte()
{
    const QString inserisci = QStringLiteral("insert into @S@.dz_modifiche (key1) values (null::text);");
    return QStringLiteral("declare c int8; begin ") + contaNote(inserisci)
           + QStringLiteral("if not exists (select from @S@.dz_modifiche m where m.xid = pg_current_xact_id() and "
                            "m.key1 is null) then ")
           + inserisci
           + QStringLiteral(" perform set_config('dz.note_registro'::text, (c + 1::int8)::text, true); end if; "
                            "return null; end");
}

// What no reading can ask for goes: rows of transactions every registered reading
// (SQLRegistraLettura) sees, and rows this server cannot have written (from a restore of
// another server's: beyond any snapshot's horizon, where the pruning's own transaction
// may be too). A row the pruning sees is of a transaction already committed, which any
// later reading sees too, or of the pruning's own, which stays. One statement: the
// registrations are read after its snapshot was taken, so that a reading registered too
// late to be seen takes its mark after that snapshot and sees whatever goes. Those a
// session is pruning are left to it.
QString corpoPotatura()
{
    // a registration's 32 bits are the transaction nearest this snapshot's horizon with them
    return QStringLiteral(
               "begin delete from @S@.dz_modifiche where ctid = any (array(select ctid from @S@.dz_modifiche where "
               "(xid < (select greatest(coalesce(min(x + (((objid::int8 - x) % 4294967296::int8 + 4294967296::int8 + "
               "2147483648::int8) % 4294967296::int8) - 2147483648::int8), 9223372036854775807::int8), 0::int8) from "
               "pg_locks, (select pg_snapshot_xmin(pg_current_snapshot())::text::int8 as x) o where locktype = "
               "'advisory'::text and classid = %1::oid and objsubid = 2::int2 and database = (select oid from "
               "pg_database where datname = current_database()))::text::xid8 or xid >= "
               "pg_snapshot_xmax(pg_current_snapshot())) and xid <> coalesce(pg_current_xact_id_if_assigned(), "
               "'0'::xid8) for update skip locked)); end")
        .arg(CHIAVE_LETTURE_MODIFICHE);
}

const QList<TFunzioneRegistro>& funzioniRegistro()
{
    static const QList<TFunzioneRegistro> f{
        {QStringLiteral("dz_pota_modifiche"), QStringLiteral("void"), corpoPotatura()},
        {QStringLiteral("dz_nota_nuove"), QStringLiteral("trigger"),
         corpoNota(QStringLiteral("select new.key1::text as k"),
                   QStringLiteral("select distinct key1::text as k from dz_nuove"))},
        {QStringLiteral("dz_nota_vecchie"), QStringLiteral("trigger"),
         corpoNota(QStringLiteral("select old.key1::text as k"),
                   QStringLiteral("select distinct key1::text as k from dz_vecchie"))},
        {QStringLiteral("dz_nota_cambiate"), QStringLiteral("trigger"),
         corpoNota(QStringLiteral("select old.key1::text as k union select new.key1::text"),
                   QStringLiteral("select key1::text as k from dz_vecchie union select key1::text from dz_nuove"))},
        {QStringLiteral("dz_nota_tutte"), QStringLiteral("trigger"), corpoNotaTutte()},
    };
    return f;
}

// The body as stored: its placeholders given the schema (b, s: text of the statement).
QString corpoNelloSchema(const QString& corpo, const QString& schema)
{
    return QStringLiteral("replace(replace($b$%1$b$, '@R@', quote_literal(%2 || '.dz_modifiche')), '@S@', %2)")
        .arg(corpo, schema);
}

// The function made or brought up to date when its body, its settings or its running as
// its owner are not what they are to be, given to the owner of the log it writes, and
// taken away from PUBLIC (a trigger fires without its writer's right to run it): a login
// that may not do any of these leaves it as it is.
QString funzioneRegistro(const TFunzioneRegistro& f)
{
    return QStringLiteral(
               "do $d$ declare s text := quote_ident(current_schema()); b text; o oid; p oid; begin "
               "b := %3; "
               "o := to_regprocedure(s || '.%1()')::oid; "
               "if o is null or not exists (select 1 from pg_proc where oid = o and prosecdef and prosrc = b and "
               "array_to_string(proconfig, ';'::text) = 'search_path=%4'::text) then "
               "execute format('create or replace function %s.%1() returns %2 language plpgsql security definer set "
               "search_path = %4 as %L', s, b); "
               "o := to_regprocedure(s || '.%1()')::oid; end if; "
               "p := (select relowner from pg_class where oid = to_regclass(s || '.dz_modifiche')::oid); "
               "if p is not null and (select proowner from pg_proc where oid = o) <> p then "
               "begin execute format('alter function %s.%1() owner to %I', s, pg_get_userbyid(p)); "
               "exception when insufficient_privilege then null; end; end if; "
               "if exists (select 1 from pg_proc f, aclexplode(coalesce(f.proacl, acldefault('f'::\"char\", "
               "f.proowner))) a where f.oid = o and a.grantee = 0::oid) then "
               "begin execute format('revoke execute on function %s.%1() from public', s); "
               "exception when insufficient_privilege then null; end; end if; end $d$")
        .arg(f.nome, f.ritorno, corpoNelloSchema(f.corpo, QStringLiteral("s")),
             QLatin1String(PERCORSO_FUNZIONI_REGISTRO));
}

// What the log and the watched tables are (one bound value: their names, elencoTabelle),
// from the catalogue, as a digest: the log's table and its file (a log made again or
// emptied by hand lost its notes), each table's oid by its name (one made again, or
// renamed into place, is another), and the change log's triggers: how many, how many
// enabled for every writer, their oids (one made again has a higher one) and the
// transactions that last wrote their rows (one disabled, or enabled again). Marca: the
// tables looked up as the reading's snapshot shows them, with the rows it reads; else
// (a turn, which reads the catalogue as it is now) through the catalogue's cache, which
// costs less.
QString identitaRegistro(bool Marca)
{
    const QString oid =
        Marca ? QStringLiteral("(select c.oid from pg_catalog.pg_class c where c.relname = x.nome::name and "
                               "c.relnamespace = s.oid)")
              : QStringLiteral("pg_catalog.to_regclass(pg_catalog.quote_ident(s.nspname::text) || '.' || "
                               "pg_catalog.quote_ident(x.nome))::oid");
    return QStringLiteral(
               "(select pg_catalog.md5(coalesce((select c.oid::text || '.' || c.relfilenode::text from "
               "pg_catalog.pg_class c where c.relname = 'dz_modifiche'::name and c.relnamespace = s.oid), '-') || ':' "
               "|| coalesce((select pg_catalog.string_agg(coalesce(%1::text, '-'), ',' order by x.i) from "
               "pg_catalog.unnest(pg_catalog.string_to_array(%2, ',')) with ordinality x(nome, i)), '') || ':' "
               "|| (select count(*)::text || '.' || (count(*) filter (where t.tgenabled = 'A'::\"char\"))::text || "
               "'.' || coalesce(sum(t.oid::int8), 0)::text || '.' || coalesce(sum(t.xmin::text::int8), 0)::text from "
               "pg_catalog.pg_trigger t where t.tgname in ('dz_modifiche_i'::name, 'dz_modifiche_u'::name, "
               "'dz_modifiche_d'::name, 'dz_modifiche_t'::name, 'dz_modifiche_c'::name))) from (select oid, nspname from "
               "pg_catalog.pg_namespace where nspname = pg_catalog.current_schema()) s)")
        .arg(oid, Marca ? QStringLiteral("?::text") : QStringLiteral("(select ?::text)"));
}

// The watched tables' names as identitaRegistro takes them (names of the catalogue: no comma).
QString elencoTabelle(const QStringList& tabelle)
{
    return tabelle.join(QLatin1Char(',')).toLower();
}

class TDialectPostgres : public TDialect {
public:
    TMotoreDB Motore() const override { return TMotoreDB::PostgreSQL; }
    QString NomeMotore() const override { return QStringLiteral("PostgreSQL"); }
    QString NomeDriver() const override { return QStringLiteral("QPSQL"); }
    QString EspressioneRowId() const override { return QStringLiteral("ctid"); }
    QString SegnapostoRowId() const override { return QStringLiteral("?::tid"); }

    QString CondizioneValoreLetto(const QString& colonna, TFieldType tipo, const QVariant& valore,
                                  QVariantList& parametri) const override
    {
        if (!valore.isValid() || valore.isNull())
            return colonna + QStringLiteral(" is null");
        switch (tipo) {
        case ftString:
        case ftMemo:
        case ftUnknown:
            // citext would take a change of case for no change
            parametri << valore;
            return colonna + QStringLiteral("::text = ?::text");
        case ftFloat:
        case ftBCD:
        case ftFMTBcd:
            // a numeric with more digits than a double holds was read rounded to one
            parametri << valore << valore;
            return QStringLiteral("(%1 = ? or %1::float8 = ?::float8)").arg(colonna);
        case ftDateTime:
            // read to the millisecond, kept to the microsecond
            parametri << valore;
            return QStringLiteral("abs(extract(epoch from %1 - ?::timestamp)) < 0.001").arg(colonna);
        case ftTime:
            // sent to the second
            parametri << valore;
            return QStringLiteral("abs(extract(epoch from %1 - ?::time)) < 1").arg(colonna);
        default:
            parametri << valore;
            return colonna + QStringLiteral(" = ?");
        }
    }

    QString TipoTesto(int lunghezza, const QString&) const override { return QStringLiteral("dz_testo_%1").arg(lunghezza); }
    QString TipoMemo() const override { return QStringLiteral("citext"); }
    QString TipoDataOra() const override { return QStringLiteral("timestamp"); }
    QString TipoBooleano() const override { return QStringLiteral("boolean"); }
    QString TipoBinario() const override { return QStringLiteral("bytea"); }
    QString FunzioneDataOra() const override { return QStringLiteral("localtimestamp"); }
    QString SQLInizioTransazione() const override { return QStringLiteral("begin"); }
    QString SQLInizioLetturaCoerente() const override
    {
        return QStringLiteral("begin isolation level repeatable read");
    }
    // A row a transaction and key, with the writing transaction: what a reading has not
    // seen is what its snapshot does not show, whatever order the transactions took their
    // numbers and committed in. A row's triggers (and a statement's, for a table emptied at
    // once) write the log as its owner (security definer), whatever right the writer has
    // on it, and prune it as it grows. The log is made only when no writer that wrote while it was
    // missing is still open (CHIAVE_SENZA_REGISTRO): one that is fails the making (a lock
    // not available), for a later start or supply to make it.
    QStringList SQLCreaRegistroModifiche() const override
    {
        QStringList istruzioni{
            QStringLiteral("do $d$ begin if to_regclass(quote_ident(current_schema()) || '.dz_modifiche') is null and "
                           "not pg_try_advisory_xact_lock(%1, 1) then raise exception using errcode = '55P03', "
                           "message = 'Registro delle modifiche non creato: una transazione che ha scritto le tabelle "
                           "mentre mancava è ancora aperta.'; end if; end $d$")
                .arg(CHIAVE_SENZA_REGISTRO),
            QStringLiteral("create table if not exists dz_modifiche (key1 text, xid xid8 not null default "
                           "pg_current_xact_id())"),
            // each step looked up first: a change of the table waits for its writers. The
            // index of the note: an earlier log's duplicate rows (and keys too long for an
            // index entry) go first, under a lock that keeps writers out meanwhile.
            QStringLiteral(
                "do $d$ declare s text := quote_ident(current_schema()); r oid := to_regclass(quote_ident("
                "current_schema()) || '.dz_modifiche')::oid; begin "
                "if exists (select 1 from pg_attribute where attrelid = r and attname = 'key1'::name and attnotnull) "
                "then execute format('alter table %s.dz_modifiche alter column key1 drop not null', s); end if; "
                "if not exists (select 1 from pg_index i where i.indexrelid = to_regclass(s || "
                "'.dz_modifiche_nota')::oid and i.indrelid = r and i.indisunique and i.indisvalid and i.indpred is "
                "null and i.indexprs is null and array_to_string(array(select a.attname::text from unnest(i.indkey) "
                "with ordinality k(n, o) join pg_attribute a on a.attrelid = r and a.attnum = k.n order by k.o), "
                "','::text) = 'xid,key1'::text) then "
                "execute format('lock table %s.dz_modifiche in share row exclusive mode', s); "
                "execute format('delete from %s.dz_modifiche m using (select ctid as c, row_number() over "
                "(partition by xid, lower(key1::text) order by ctid) as n from %s.dz_modifiche where key1 is not "
                "null) d where m.ctid = d.c and d.n > 1::int8', s, s); "
                "execute format('delete from %s.dz_modifiche where char_length(key1::text) > %1', s); "
                "execute format('drop index if exists %s.dz_modifiche_nota', s); "
                "execute format('create unique index dz_modifiche_nota on %s.dz_modifiche (xid, key1)', s); end if; "
                "if to_regclass(s || '.dz_modifiche_xid_key1') is not null then "
                "execute format('drop index %s.dz_modifiche_xid_key1', s); end if; "
                "if to_regclass(s || '.dz_modifiche_xid') is not null then "
                "execute format('drop index %s.dz_modifiche_xid', s); end if; "
                "if to_regclass(s || '.dz_modifiche_soglie') is not null then "
                "execute format('drop table %s.dz_modifiche_soglie', s); end if; end $d$")
                .arg(LUNGHEZZA_MASSIMA_CHIAVE_MODIFICHE)};
        for (const TFunzioneRegistro& f : funzioniRegistro())
            istruzioni << funzioneRegistro(f);
        return istruzioni;
    }
    // The index of the note, and the functions as funzioneRegistro makes them.
    QString SQLRegistroDaAggiornare() const override
    {
        QStringList funzioni;
        for (const TFunzioneRegistro& f : funzioniRegistro())
            funzioni << QStringLiteral("('%1', %2)").arg(f.nome, corpoNelloSchema(f.corpo, QStringLiteral("q.s")));
        return QStringLiteral(
                   "select not exists (select 1 from pg_index i where i.indexrelid = to_regclass(q.s || "
                   "'.dz_modifiche_nota')::oid and i.indrelid = to_regclass(q.s || '.dz_modifiche')::oid and "
                   "i.indisunique and i.indisvalid) or exists (select 1 from (values %1) f(nome, corpo) left join "
                   "pg_proc p on p.oid = to_regprocedure(q.s || '.' || f.nome || '()')::oid where p.oid is null or "
                   "not p.prosecdef or p.prosrc <> f.corpo or coalesce(array_to_string(p.proconfig, ';'::text), ''::text) <> "
                   "'search_path=%2'::text or p.proowner <> (select relowner from pg_class where oid = "
                   "to_regclass(q.s || '.dz_modifiche')::oid) or exists (select 1 from "
                   "aclexplode(coalesce(p.proacl, acldefault('f'::\"char\", p.proowner))) a where a.grantee = "
                   "0::oid)) from (select quote_ident(current_schema()) as s) q")
            .arg(funzioni.join(QStringLiteral(", ")), QLatin1String(PERCORSO_FUNZIONI_REGISTRO));
    }
    // The log is brought up to date by SQLCreaRegistroModifiche; the tables an earlier
    // version watched get the triggers they lack.
    QStringList AggiornaRegistroModifiche(TUniConnection& c) const override
    {
        QStringList tabelle;
        for (const QVector<QVariant>& r :
             c.Interroga(QStringLiteral("select distinct c.relname::text from pg_trigger t join pg_class c on c.oid = "
                                        "t.tgrelid where c.relnamespace = current_schema()::regnamespace::oid and "
                                        "t.tgname like 'dz\\_modifiche\\_%'::name"))
                 .Righe)
            tabelle << r.value(0).toString();
        return tabelle;
    }
    QString SQLTabelleNotate() const override
    {
        // enabled for every writer, also one that replays rows as a replica
        // a row's triggers (an earlier version's, of a statement with its rows whole, are made again)
        return QStringLiteral("select lower(c.relname::text) from pg_trigger t join pg_class c on c.oid = t.tgrelid "
                              "where c.relnamespace = current_schema()::regnamespace::oid and ((t.tgname in "
                              "('dz_modifiche_i'::name, 'dz_modifiche_c'::name, 'dz_modifiche_u'::name, "
                              "'dz_modifiche_d'::name) and (t.tgtype & 1::int2) = 1::int2) or t.tgname = "
                              "'dz_modifiche_t'::name) and "
                              "t.tgenabled = 'A'::\"char\" group by c.relname having count(*) = 5::int8");
    }
    // key1 text (citext where the statement's text columns are), xid an xid8 given by default.
    TStrutturaRegistroModifiche StrutturaRegistroModifiche(TUniConnection& c) const override
    {
        const QVector<QVariant> r = primaRiga(c.Interroga(QStringLiteral(
            "select r is not null, (select count(*) from pg_attribute a join pg_type t on t.oid = a.atttypid where "
            "a.attrelid = r and a.attnum > 0::int2 and not a.attisdropped and ((a.attname = 'key1'::name and "
            "(a.atttypid = 'pg_catalog.text'::regtype::oid or (t.typname = 'citext'::name and exists (select 1 "
            "from pg_depend d join pg_extension e on e.oid = d.refobjid where d.classid = "
            "'pg_catalog.pg_type'::regclass::oid and d.objid = t.oid and d.refclassid = "
            "'pg_catalog.pg_extension'::regclass::oid and d.deptype = 'e'::\"char\" and e.extname = "
            "'citext'::name)))) or (a.attname = 'xid'::name and a.atttypid = 'pg_catalog.xid8'::regtype::oid and "
            "a.atthasdef))) = 2::int8 from (select to_regclass(quote_ident(current_schema()) || "
            "'.dz_modifiche')::oid as r) x")).Righe);
        TStrutturaRegistroModifiche s;
        s.Esiste = r.value(0).toBool();
        s.Intera = s.Esiste && r.value(1).toBool();
        if (s.Esiste && !s.Intera)
            s.Difformi << QString::fromLatin1(TABELLA_MODIFICHE);
        return s;
    }
    QStringList SQLNotaOgniChiave(const QString& tabella) const override
    {
        return {QStringLiteral("insert into dz_modifiche (key1) select distinct key1::text from %1 where key1 is not "
                               "null and char_length(key1::text) <= %2 on conflict do nothing")
                    .arg(QuotaNome(tabella))
                    .arg(LUNGHEZZA_MASSIMA_CHIAVE_MODIFICHE)};
    }
    QString SQLTabelleConChiave() const override
    {
        return QStringLiteral("select lower(c.relname::text) from pg_attribute a join pg_class c on c.oid = a.attrelid "
                              "where c.relnamespace = current_schema()::regnamespace::oid and c.relkind in "
                              "('r'::\"char\", 'p'::\"char\") and lower(a.attname::text) = 'key1'::text and a.attnum > "
                              "0::int2 and not a.attisdropped");
    }
    QStringList SQLNotaModifiche(const QString& tabella) const override
    {
        const QString t = QuotaNome(tabella);
        // the log's functions of this schema, whatever else the session's search path finds
        const QString schema = schemaDelRegistro();
        QStringList istruzioni;
        const auto trigger = [&](const char* nome, const char* evento, const QString& quando, const char* funzione) {
            istruzioni << QStringLiteral("drop trigger if exists %1 on %2").arg(QLatin1String(nome), t)
                       << QStringLiteral("create trigger %1 after %2 on %3 %4 execute function %5%6()")
                              .arg(QLatin1String(nome), QLatin1String(evento), t, quando, schema,
                                   QLatin1String(funzione))
                       // a writer with session_replication_role = replica (a restore) is noted too
                       << QStringLiteral("alter table %1 enable always trigger %2").arg(t, QLatin1String(nome));
        };
        // A COPY's rows are noted as every key changed, once for the transaction: a note a
        // row would cost more than the row. A row's trigger, as all those of inserts: a
        // statement's trigger on a table keeps memory for each statement of a transaction
        // run under a savepoint, as each of the program's is, until the transaction ends.
        // Both triggers ask the one text of the statement, so exactly one of them notes
        // whatever a writer sends.
        const QString copia = QStringLiteral("(pg_catalog.left(pg_catalog.current_query(), 5) operator(pg_catalog.=) "
                                             "'copy '::text)");
        trigger("dz_modifiche_i", "insert",
                QStringLiteral("for each row when (new.key1 is not null and %1 is not true)").arg(copia),
                "dz_nota_nuove");
        trigger("dz_modifiche_c", "insert", QStringLiteral("for each row when (%1 is true)").arg(copia),
                "dz_nota_tutte");
        trigger("dz_modifiche_u", "update",
                QStringLiteral("for each row when (old.key1 is not null or new.key1 is not null)"),
                "dz_nota_cambiate");
        trigger("dz_modifiche_d", "delete", QStringLiteral("for each row when (old.key1 is not null)"),
                "dz_nota_vecchie");
        trigger("dz_modifiche_t", "truncate", QStringLiteral("for each statement"), "dz_nota_tutte");
        return istruzioni;
    }
    QStringList SQLPotaRegistroModifiche() const override
    {
        return {QStringLiteral("select %1dz_pota_modifiche()").arg(schemaDelRegistro())};
    }
    // The reading's snapshot, and what the log and the watched tables are (identitaRegistro).
    QString SQLMarcaModifiche() const override
    {
        return QStringLiteral("select pg_current_snapshot()::text || '|' || ") + identitaRegistro(true);
    }
    QVariantList ValoriMarcaModifiche(const QStringList& tabelle) const override { return {elencoTabelle(tabelle)}; }
    QString SQLModificheDopo() const override
    {
        // the values read as a subquery's: a plan that took them in would be the cheaper
        // one, and the statement would be planned again at each turn for less than its
        // planning costs
        return QStringLiteral("select distinct m.key1, 0 from %1dz_modifiche m, (select split_part((select "
                              "?::text), '|', 1)::pg_snapshot as s) l where m.xid >= pg_snapshot_xmin(l.s) and not "
                              "pg_visible_in_snapshot(m.xid, l.s) union all select null, 1 where split_part((select "
                              "?::text), '|', 2) is distinct from ")
                   .arg(schemaDelRegistro())
               + identitaRegistro(false);
    }
    QVariantList ValoriModificheDopo(const QString& marca, const QStringList& tabelle) const override
    {
        return {marca, marca, elencoTabelle(tabelle)};
    }
    // A session lock whose second key is the oldest transaction the reading's snapshot may
    // not see (its low 32 bits): the pruning reads it from pg_locks, which every login sees,
    // and it goes with the session.
    QString SQLRegistraLettura() const override
    {
        return QStringLiteral("select x, pg_advisory_lock_shared(%1, x)::text from (select (case when v >= 2147483648 "
                              "then v - 4294967296 else v end)::int4 as x from (select "
                              "pg_snapshot_xmin(pg_current_snapshot())::text::bigint % 4294967296 as v) a) b")
            .arg(CHIAVE_LETTURE_MODIFICHE);
    }
    QString SQLLiberaLettura() const override
    {
        return QStringLiteral("select pg_advisory_unlock_shared(%1, ?::int4)").arg(CHIAVE_LETTURE_MODIFICHE);
    }
    QString SQLAvanzaModifiche() const override { return QString(); }
    QString SQLEsclusivaScrittura(const QString& tabella) const override
    {
        return QStringLiteral("lock table ") + tabella + QStringLiteral(" in share row exclusive mode");
    }

    TTipoErroreDB ClassificaErrore(const QSqlError& e) const override
    {
        const QString c = e.nativeErrorCode();
        if (c == QLatin1String("55P03"))
            return TTipoErroreDB::LockTimeout;
        if (c == QLatin1String("23505"))
            return TTipoErroreDB::ChiaveDuplicata;
        if (c == QLatin1String("53100"))
            return TTipoErroreDB::DiscoPieno;
        // a right refused is final: no wait makes it granted. At the connection the
        // driver gives no code, only the server's words.
        if (c == QLatin1String("42501")
            || (c.isEmpty() && LeggiPermessoNegato(e.databaseText() + QLatin1Char(' ') + e.driverText()).oggetto))
            return TTipoErroreDB::Permesso;
        if (c.startsWith(QLatin1String("08")) || c.startsWith(QLatin1String("57P0"))
            || e.type() == QSqlError::ConnectionError)
            return TTipoErroreDB::Connessione;
        return TTipoErroreDB::Generico;
    }

    TFieldDefs DescriviCampi(QSqlQuery& q) const override
    {
        TFieldDefs out;
        const QSqlRecord rec = q.record();
        // the driver gives no table names on a result read row by row: libpq does
        const PGresult* risultato = nullptr;
        const QVariant h = q.result() ? q.result()->handle() : QVariant();
        if (h.isValid() && (qstrcmp(h.typeName(), "pg_result*") == 0 || qstrcmp(h.typeName(), "PGresult*") == 0))
            risultato = *static_cast<PGresult* const*>(h.constData());
        for (int i = 0; i < rec.count(); ++i) {
            const QSqlField f = rec.field(i);
            QT_WARNING_PUSH
            QT_WARNING_DISABLE_DEPRECATED
            const int oid = f.typeID();
            QT_WARNING_POP
            TFieldDef d = CampoPostgres(f.name(), unsigned(oid), f.length(), f.precision(),
                                        f.metaType().id() == QMetaType::QString,
                                        risultato ? PQftable(risultato, i) : InvalidOid,
                                        risultato ? PQftablecol(risultato, i) : 0);
            d.TableName = f.tableName();
            out.push_back(d);
        }
        return out;
    }

    QHash<qint64, TFieldDef> TipiDaMotore(TUniConnection& c, qint64 origine) const override
    {
        // the whole table in one trip: its other columns come next
        const qint64 tabella = origine >> 16;
        const TRisultatoQuery r = c.Interroga(
            QStringLiteral("select a.attnum, t.typname::text, format_type(a.atttypid, a.atttypmod) from pg_attribute a "
                           "join pg_type t on t.oid = a.atttypid "
                           "where a.attrelid = cast(? as oid) and (a.attnum > 0 or a.attnum = ?)"),
            {qlonglong(tabella), int(qint16(origine & 0xffff))});
        QHash<qint64, TFieldDef> out;
        for (const auto& riga : r.Righe) {
            const qint64 chiave = (tabella << 16) | quint16(qint16(riga.value(0).toInt()));
            const QString typname = riga.value(1).toString();
            TFieldDef d;
            if (typname.startsWith(QLatin1String("dz_testo_"))) {
                d.DataType = ftString;
                d.Size = typname.mid(9).toInt();
            } else {
                d = TipoDaDichiarazione(QString(), typname == QLatin1String("citext") ? typname : riga.value(2).toString());
            }
            out.insert(chiave, d);
        }
        return out;
    }

    QHash<QString, QString> ImprontaTabelle(TUniConnection& c) const override
    {
        // PostgreSQL keeps no counter of changes: the columns of each table themselves
        // (a table made again gets another oid)
        const TRisultatoQuery r = c.Interroga(QStringLiteral(
            "select t.relname::text, md5(t.oid::text || ':' || string_agg(a.attnum::text || ' ' || a.attname || ' ' "
            "|| a.atttypid::text || ' ' || a.atttypmod::text || ' ' || a.attisdropped::text, ',' order by a.attnum)) "
            "from pg_attribute a join pg_class t on t.oid = a.attrelid "
            "where t.relnamespace = current_schema()::text::regnamespace::oid and t.relkind = 'r' and a.attnum > 0 "
            "and left(t.relname, 1) <> '#' group by t.oid, t.relname"));
        QHash<QString, QString> out;
        for (const auto& riga : r.Righe)
            out.insert(riga.value(0).toString().toLower(), riga.value(1).toString());
        return out;
    }

    TFieldDefs ColonneTabella(TUniConnection& c, const QString& tabella) const override
    {
        TFieldDefs out;
        const TRisultatoQuery r = c.Interroga(QStringLiteral(
            "select a.attname::text, t.typname::text, format_type(a.atttypid, a.atttypmod), a.attnotnull "
            "from pg_attribute a join pg_type t on t.oid = a.atttypid "
            "where a.attrelid = to_regclass(?)::oid and a.attnum > 0 and not a.attisdropped order by a.attnum"),
            {QuotaNome(nomeCatalogo(tabella))});
        for (const auto& riga : r.Righe) {
            const QString nome = riga.value(0).toString();
            const QString typname = riga.value(1).toString();
            TFieldDef d;
            if (typname.startsWith(QLatin1String("dz_testo_"))) {
                d.Name = nome;
                d.DataType = ftString;
                d.Size = typname.mid(9).toInt();
            } else {
                d = TipoDaDichiarazione(nome, typname == QLatin1String("citext") ? typname : riga.value(2).toString());
            }
            d.Required = riga.value(3).toBool();
            d.TableName = tabella;
            out.push_back(d);
        }
        return out;
    }

    QStringList ChiaveTabella(TUniConnection& c, const QString& tabella) const override
    {
        QStringList out;
        const TRisultatoQuery r = c.Interroga(QStringLiteral(
            "select a.attname::text from (select i.indrelid, i.indkey, i.indnkeyatts from pg_index i "
            "where i.indrelid = to_regclass(?)::oid and i.indisunique and i.indimmediate and i.indisvalid "
            "and i.indpred is null and i.indexprs is null "
            "order by i.indisprimary desc, i.indnkeyatts, i.indexrelid limit 1) i "
            "cross join lateral unnest(i.indkey) with ordinality k(attnum, ordine) "
            "join pg_attribute a on a.attrelid = i.indrelid and a.attnum = k.attnum "
            "where k.ordine <= i.indnkeyatts order by k.ordine"),
            {QuotaNome(nomeCatalogo(tabella))});
        for (const auto& riga : r.Righe)
            out << riga.value(0).toString();
        return out;
    }

    bool EsisteTabella(TUniConnection& c, const QString& tabella) const override
    {
        const QVariant v = c.Valore(QStringLiteral(
            "select count(*) from pg_class c join pg_namespace n on n.oid = c.relnamespace "
            "where c.relname = ? and c.relkind in ('r', 'v', 'm', 'p', 'f') "
            "and (n.nspname = current_schema() or n.oid = pg_my_temp_schema())"),
            {nomeCatalogo(tabella)});
        return v.toInt() > 0;
    }

    // by name: the catalogue's own order moves as the server reuses its pages, and the
    // walks over every table would change their order from one run to the next
    QStringList ListaTabelle(TUniConnection& c) const override
    {
        QStringList out;
        const TRisultatoQuery r = c.Interroga(QStringLiteral(
            "select c.relname::text from pg_class c join pg_namespace n on n.oid = c.relnamespace "
            "where n.nspname = current_schema() and c.relkind in ('r', 'v', 'p') order by c.relname"));
        for (const auto& riga : r.Righe)
            out << riga.value(0).toString();
        return out;
    }

    void PreparaSessione(TUniConnection& c) const override
    {
        c.Esegui(QStringLiteral("set client_min_messages = warning"));
        c.Esegui(QStringLiteral("set datestyle = 'ISO, DMY'"));
        ImpostaLockTimeout(c, c.LockTimeoutMs());
        // who the session is, for the words of a refused right and for what it makes
        const TRisultatoQuery r = c.Interroga(QStringLiteral(
            "select session_user::text, current_user::text, coalesce(pg_get_userbyid(d.datdba)::text, ''), "
            "coalesce(pg_has_role(current_user, d.datdba, 'USAGE'), false), "
            "exists (select 1 from pg_extension where extname = 'citext'::name), coalesce(current_schema()::text, '') "
            "from (values (1)) v left join pg_database d on d.datname = current_database()"));
        const QVector<QVariant> riga = r.Righe.empty() ? QVector<QVariant>() : r.Righe.front();
        m_login = riga.value(0).toString();
        m_ruolo = riga.value(1).toString();
        m_proprietario = riga.value(2).toString();
        m_membroProprietario = riga.value(3).toBool();
        m_schema = riga.value(5).toString();
        if (!c.Database().isEmpty() && !riga.value(4).toBool())
            PreparaTestoSenzaMaiuscole(c);
    }

    // A role that works with the owner's rights without being the owner (a login of the
    // office that did not take the office's role as its own) gives what it makes to the
    // database's owner: a table of its own would be this login's only, and every other
    // login of the office would be refused it.
    void AffidaTabellaCreata(TUniConnection& c, const QString& tabella) const override
    {
        if (!m_membroProprietario || m_proprietario.isEmpty() || m_ruolo == m_proprietario)
            return;
        const QString cedi =
            c.Valore(QStringLiteral("select format('alter table %s owner to %I', c.oid::regclass, ?::text) "
                                    "from pg_class c where c.oid = to_regclass(?)::oid "
                                    "and c.relowner = (select oid from pg_roles where rolname = current_user)"),
                     {m_proprietario, QuotaNome(tabella)})
                .toString();
        if (!cedi.isEmpty())
            c.Esegui(cedi);
    }

    QString MessaggioPermesso(const TUniConnection& c, const QString& testo, const QString& sql) const override
    {
        return messaggioPermesso(c, testo, sql, c.Database());
    }

    // Of the office: members of the role that owns the database (the owner itself among
    // them), superusers, and the role standing for the database's owner that owns the
    // schema of a database made by PostgreSQL 15.
    QString ProteggiSchema(TUniConnection& c) const override
    {
        // who may create in the schema
        const QString diritti = QStringLiteral(
            "from pg_namespace n cross join aclexplode(coalesce(n.nspacl, acldefault('n'::\"char\", n.nspowner))) a "
            "join pg_database d on d.datname = current_database() where n.oid = "
            "current_schema()::regnamespace::oid and a.privilege_type = 'CREATE'::text");
        const QVector<QVariant> r = primaRiga(
            c.Interroga(QStringLiteral("select n.nspname::text, pg_has_role(current_user, n.nspowner, 'USAGE'::text), "
                                       "exists (select 1 %1 and a.grantee = 0::oid) from pg_namespace n where n.oid = "
                                       "current_schema()::regnamespace::oid")
                            .arg(diritti))
                .Righe);
        if (r.isEmpty())
            return {};
        const QString schema = r.value(0).toString();
        if (r.value(1).toBool() && r.value(2).toBool()) {
            try {
                c.Esegui(QStringLiteral("revoke create on schema %1 from public").arg(QuotaNome(schema)));
                ScriviLog({QStringLiteral("Tolto a PUBLIC il diritto CREATE sullo schema %1 del database %2: solo "
                                          "l'ufficio vi crea oggetti.")
                               .arg(schema, c.Database())});
            } catch (const EDatabaseError& e) {
                if (e.kind() == TTipoErroreDB::Connessione)
                    throw;
            }
        }
        QStringList estranei;
        QStringList revoche;
        for (const QVector<QVariant>& e :
             c.Interroga(QStringLiteral("select case when a.grantee = 0::oid then 'PUBLIC' else "
                                        "quote_ident(pg_get_userbyid(a.grantee)::text) end, a.grantee = n.nspowner, "
                                        "quote_ident(pg_get_userbyid(d.datdba)::text) %1 and (a.grantee = 0::oid or not "
                                        "(pg_has_role(a.grantee, d.datdba, 'MEMBER'::text) or a.grantee = "
                                        "'pg_database_owner'::regrole::oid or exists (select 1 from pg_roles g where "
                                        "g.oid = a.grantee and g.rolsuper))) order by a.grantee <> 0::oid, 1")
                             .arg(diritti))
                 .Righe) {
            const QString chi = e.value(0).toString();
            if (estranei.contains(chi))
                continue;
            estranei << chi;
            revoche << (e.value(1).toBool()
                            ? QStringLiteral("ALTER SCHEMA %1 OWNER TO %2;").arg(QuotaNome(schema), e.value(2).toString())
                            : QStringLiteral("REVOKE CREATE ON SCHEMA %1 FROM %2;").arg(QuotaNome(schema), chi));
        }
        if (estranei.isEmpty())
            return {};
        return QStringLiteral("Il database \"%1\" non viene aperto: nello schema %2 possono creare oggetti anche utenti "
                              "esterni all'ufficio (%3), e il programma eseguirebbe le loro funzioni e i loro operatori "
                              "con i diritti dell'ufficio.\r\nChiedere all'amministratore del server di eseguire, "
                              "connesso al database \"%1\": %4")
            .arg(c.Database(), schema, estranei.join(QStringLiteral(", ")), revoche.join(QLatin1Char(' ')));
    }

    void ImpostaLockTimeout(TUniConnection& c, int ms) const override
    {
        c.Esegui(QStringLiteral("set lock_timeout = %1").arg(qMax(1, ms)));
    }

    void CreaTipiTesto(TUniConnection& c, const QSet<int>& lunghezze) const override
    {
        for (int n : lunghezze) {
            // another workstation may create it at the same moment: it fails then on the
            // catalogue's unique index, or finds the type there
            c.Esegui(QStringLiteral("do $$ begin create domain dz_testo_%1 as citext check (char_length(value) <= %1); "
                                    "exception when duplicate_object or unique_violation then null; end $$")
                         .arg(n));
        }
    }

    QString VersioneServer(TUniConnection& c) const override
    {
        return c.Valore(QStringLiteral("show server_version")).toString();
    }

    QString VersioneCompleta(TUniConnection& c) const override
    {
        return c.Valore(QStringLiteral("select version()")).toString();
    }

    QDateTime DataOraServer(TUniConnection& c) const override
    {
        return c.Valore(QStringLiteral("select localtimestamp")).toDateTime();
    }

    QString NomeIstanza(TUniConnection& c) const override
    {
        return c.Valore(QStringLiteral("select coalesce(current_setting('cluster_name', true), '')")).toString();
    }

    QList<QPair<QString, QString>> ProprietaServer(TUniConnection& c) const override
    {
        QList<QPair<QString, QString>> p;
        p << qMakePair(QStringLiteral("ProductName"), QStringLiteral("PostgreSQL"))
          << qMakePair(QStringLiteral("ProductVersion"), VersioneServer(c))
          << qMakePair(QStringLiteral("Platform"), VersioneCompleta(c));
        const TRisultatoQuery r = c.Interroga(QStringLiteral(
            "select name::text, setting::text from pg_settings where name in ('server_encoding', 'lc_collate', "
            "'lc_messages', 'max_connections', 'TimeZone', 'data_directory', 'port') order by name"));
        for (const auto& riga : r.Righe)
            p << qMakePair(riga.value(0).toString(), riga.value(1).toString());
        return p;
    }

    QStringList ListaDatabase(TUniConnection& c) const override
    {
        QStringList out;
        const TRisultatoQuery r = c.Interroga(QStringLiteral(
            "select datname::text from pg_database where not datistemplate and datname <> 'postgres' and datname <> ? "
            "order by 1"),
            {QString::fromLatin1(DATABASE_STORICO_RESTORE)});
        for (const auto& riga : r.Righe)
            out << riga.value(0).toString();
        return out;
    }

    QString SessioneCorrente(TUniConnection& c) const override
    {
        return c.Valore(QStringLiteral("select 'pg:' || pid || ':' || (extract(epoch from backend_start) * 1000000::numeric)::bigint "
                                       "from pg_stat_activity where pid = pg_backend_pid()"))
            .toString();
    }

    bool SessioneViva(TUniConnection& c, const QString& sessione) const override
    {
        const QStringList parti = sessione.split(QLatin1Char(':'));
        bool okPid = false;
        bool okAvvio = false;
        const qlonglong pid = parti.value(1).toLongLong(&okPid);
        const qlonglong avvio = parti.value(2).toLongLong(&okAvvio);
        if (parti.size() != 3 || parti.at(0) != QLatin1String("pg") || !okPid || !okAvvio)
            return true;
        return c.Valore(QStringLiteral("select count(*) from pg_stat_activity where pid = ? and "
                                       "(extract(epoch from backend_start) * 1000000::numeric)::bigint = ?"),
                        {pid, avvio})
                   .toLongLong()
            > 0;
    }

    void PreparaRicercaPerChiavi(TUniConnection& c, const QString& tabella) const override
    {
        // no statistics of the key column: never analysed, or analysed while empty
        const QString nome = tabella.toLower();
        if (c.Valore(QStringLiteral("select count(*) from pg_class where oid = to_regclass(?)::oid"), {nome}).toInt() == 0)
            return;
        if (c.Valore(QStringLiteral("select count(*) from pg_stats where schemaname = current_schema() and "
                                    "tablename = ? and attname = 'key1'"),
                     {nome})
                .toInt() == 0)
            c.Esegui(QStringLiteral("analyze ") + QuotaNome(nome));
    }

    bool TestoSenzaMaiuscole(TUniConnection& c) const override
    {
        return c.Valore(QStringLiteral("select count(*) from pg_extension where extname = 'citext'")).toInt() > 0;
    }

    void PreparaTestoSenzaMaiuscole(TUniConnection& c) const override
    {
        c.Esegui(QStringLiteral("create extension if not exists citext"));
    }

    QString SQLInfoServer(TInfoServer info) const override
    {
        switch (info) {
        case TInfoServer::Versione:
            return QStringLiteral("select name, setting from pg_settings where name in ('server_version', "
                                  "'server_version_num', 'server_encoding', 'lc_collate', 'max_connections', "
                                  "'data_directory', 'port') order by name");
        case TInfoServer::Sessioni: return QStringLiteral("select * from pg_stat_activity");
        case TInfoServer::Connessioni:
            return QStringLiteral("select pid, usename, application_name, client_addr, client_hostname, client_port, "
                                  "backend_start, state from pg_stat_activity where backend_type = 'client backend'");
        case TInfoServer::SistemaOperativo: return QStringLiteral("select version() as versione");
        case TInfoServer::FileDatabases:
            return QStringLiteral("select current_database() as database, pg_database_size(current_database()) "
                                  "as dimensione");
        case TInfoServer::Databases: return QStringLiteral("select * from pg_database");
        case TInfoServer::Utenti:
            return QStringLiteral("select usename, datname, application_name, client_addr, backend_start, state "
                                  "from pg_stat_activity where datname is not null");
        case TInfoServer::DataOra: return QStringLiteral("select ") + FunzioneDataOra() + QStringLiteral(" as dataoraserver");
        case TInfoServer::TipiDati: return QStringLiteral("select * from pg_type order by typname");
        case TInfoServer::Servizi: break;
        }
        return {};
    }

    qint64 IdSessione(TUniConnection& c) const override
    {
        return c.Valore(QStringLiteral("select pg_backend_pid()")).toLongLong();
    }

    QList<TConnessioneDB> ConnessioniDatabase(TUniConnection& c) const override
    {
        QList<TConnessioneDB> out;
        const TRisultatoQuery r = c.Interroga(QStringLiteral(
            "select coalesce(client_hostname, host(client_addr), ''), coalesce(application_name, ''), pid::text, "
            "coalesce(usename::text, '') from pg_stat_activity where datname = current_database() "
            "and backend_type = 'client backend' and coalesce(application_name, '') <> ? order by backend_start, pid"),
            {QString::fromLatin1(NOME_SESSIONE_AUSILIARIA)});
        for (const auto& riga : r.Righe)
            out << TConnessioneDB{riga.value(0).toString(), riga.value(1).toString(), riga.value(2).toString(),
                                  riga.value(3).toString()};
        return out;
    }

    int NumeroDefault(TUniConnection& c, const QString& tabella) const override
    {
        return c.Valore(QStringLiteral("select count(*) from pg_attrdef d join pg_attribute a on a.attrelid = d.adrelid "
                                       "and a.attnum = d.adnum where d.adrelid = to_regclass(?)::oid and not a.attisdropped"),
                        {QuotaNome(nomeCatalogo(tabella))})
            .toInt();
    }

    void ImpostaDefault(TUniConnection& c, const QString& tabella, const QVector<TColonnaDefault>& colonne,
                        bool rimuovi) const override
    {
        QStringList clausole;
        for (const TColonnaDefault& col : colonne) {
            if (rimuovi)
                clausole << QStringLiteral("alter column %1 drop default").arg(QuotaNome(col.Campo.Nome.toLower()));
            else if (!col.Default.isEmpty())
                clausole << QStringLiteral("alter column %1 set default %2").arg(QuotaNome(col.Campo.Nome.toLower()), col.Default);
        }
        if (!clausole.isEmpty())
            c.Esegui(QStringLiteral("alter table ") + QuotaNome(nomeCatalogo(tabella)) + QLatin1Char(' ')
                     + clausole.join(QStringLiteral(", ")));
    }

    // VACUUM FULL gives the room back to the disk, one table at a time. The server lets a
    // role compact its own tables (the database's owner every table that is not shared):
    // any other would only be skipped with a warning. The tables the server shares with
    // every database are only a superuser's, and only vacuumed: rewriting them would
    // hold every other database up.
    TPianoCompattazione PianoCompattazione(TUniConnection& c) const override
    {
        TPianoCompattazione piano;
        const TRisultatoQuery r = c.Interroga(QStringLiteral(
            "select format('%I.%I', n.nspname, c.relname), c.relname::text, pg_get_userbyid(c.relowner)::text, "
            "n.nspname in ('pg_catalog', 'information_schema') or c.relisshared, c.relisshared, "
            "r.rolsuper or (not c.relisshared and (pg_has_role(current_user, c.relowner, 'USAGE') "
            "or pg_has_role(current_user, d.datdba, 'USAGE'))) "
            "from pg_class c join pg_namespace n on n.oid = c.relnamespace "
            "join pg_database d on d.datname = current_database() join pg_roles r on r.rolname = current_user "
            "where c.relkind in ('r', 'm') and n.nspname not like 'pg\\_temp\\_%' "
            "and n.nspname not like 'pg\\_toast%' "
            "order by 4, 2"));
        for (const auto& riga : r.Righe) {
            const QString tabella = riga.value(1).toString();
            if (riga.value(5).toBool())
                piano.Istruzioni.append({tabella, (riga.value(4).toBool() ? QStringLiteral("vacuum ")
                                                                          : QStringLiteral("vacuum full "))
                                                      + riga.value(0).toString()});
            else if (riga.value(3).toBool())
                ++piano.TabelleSistemaEscluse;
            else
                piano.Escluse.append({tabella, QStringLiteral("di proprietà del ruolo ") + riga.value(2).toString()});
        }
        return piano;
    }

    qint64 DimensioneDati(TUniConnection& c, const QString& database) const override
    {
        const QVariant v = c.Valore(QStringLiteral("select pg_database_size(datname) from pg_database where datname = ?"),
                                    {NormalizzaNomeDatabase(database)});
        return v.isValid() ? v.toLongLong() : -1;
    }

    qint64 DimensioneLog(TUniConnection& c, const QString& database) const override
    {
        // the write-ahead log belongs to the whole server, not to one database
        return DimensioneDati(c, database) < 0 ? -1 : 0;
    }

    void RiduciLog(TUniConnection&, const QString&) const override {}

    // The server's disks cannot be seen from a client.
    qint64 SpazioLibero(TUniConnection&) const override { return -1; }

    void BackupNativo(TUniConnection& c, const QString& database, const QString& file) const override
    {
        const QString provvisorio = file + QStringLiteral(".dztmp");
        QFile::remove(provvisorio);
        try {
            esegui(c.Server(), QStringLiteral("pg_dump"),
                   {QStringLiteral("--format=custom"), QStringLiteral("--file=") + provvisorio, QStringLiteral("--dbname=")
                    + NormalizzaNomeDatabase(database)});
            // pg_dump may end well with a file the disk did not take: read back before it replaces a good one
            esegui(c.Server(), QStringLiteral("pg_restore"), {QStringLiteral("--list"), provvisorio});
        } catch (const EDatabaseError& e) {
            // half a dump (a full disk) fills the disk further
            for (const QString& f : TDialect::FileProvvisoriBackup(provvisorio))
                QFile::remove(f);
            throw ErroreBackup(erroreProgramma(c, e, QStringLiteral("select"), database), file);
        } catch (...) {
            for (const QString& f : TDialect::FileProvvisoriBackup(provvisorio))
                QFile::remove(f);
            throw;
        }
        QFile::remove(file);
        if (!QFile::rename(provvisorio, file)) {
            QFile::remove(provvisorio);
            throw EDatabaseError(QStringLiteral("Impossibile scrivere il file di backup: ") + file);
        }
    }

    void VerificaBackupNativo(TUniConnection& c, const QString& file) const override
    {
        esegui(c.Server(), QStringLiteral("pg_restore"), {QStringLiteral("--list"), file});
    }

    void RestoreNativo(TUniConnection& c, const QString& database, const QString& file) const override
    {
        const QString nome = NormalizzaNomeDatabase(database);
        if (nome.isEmpty() || nome == c.Database())
            throw EDatabaseError(QStringLiteral("Impossibile ripristinare il database in uso: ") + nome, TTipoErroreDB::Uso);
        if (!QFileInfo::exists(file))
            throw EDatabaseError(QStringLiteral("File di backup non trovato: ") + file);
        const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
        const QString nuovo = nome.left(40) + QStringLiteral("_dzrst_") + stamp;
        const QString vecchio = nome.left(40) + QStringLiteral("_dzold_") + stamp;
        TUniConnection m(c.Server(), QString());
        m.Apri();
        // The database keeps its owner, the office's role, when this login works with its
        // rights but as itself: made by the login, the restored database and its tables
        // would be the login's only.
        const TRisultatoQuery p = m.Interroga(
            QStringLiteral("select pg_get_userbyid(datdba)::text, pg_get_userbyid(datdba) <> current_user "
                           "and pg_has_role(current_user, datdba, 'USAGE') from pg_database where datname = ?"),
            {nome});
        const QVector<QVariant> suo = p.Righe.empty() ? QVector<QVariant>() : p.Righe.front();
        const QString proprietario = suo.value(1).toBool() ? suo.value(0).toString() : QString();
        m.Esegui(QStringLiteral("create database ") + QuotaNome(nuovo)
                 + (proprietario.isEmpty() ? QString() : QStringLiteral(" owner ") + QuotaNome(proprietario))
                 + QStringLiteral(" encoding 'UTF8' template template0"));
        auto eliminaNuovo = [&] {
            try {
                m.Esegui(QStringLiteral("drop database if exists ") + QuotaNome(nuovo));
            } catch (...) {
            }
        };
        try {
            QStringList argomenti{QStringLiteral("--no-owner"), QStringLiteral("--no-comments"),
                                  QStringLiteral("--exit-on-error"), QStringLiteral("--single-transaction")};
            if (!proprietario.isEmpty())
                argomenti << QStringLiteral("--role=") + proprietario;
            esegui(c.Server(), QStringLiteral("pg_restore"), argomenti << QStringLiteral("--dbname=") + nuovo << file);
        } catch (const EDatabaseError& e) {
            eliminaNuovo();
            throw erroreProgramma(c, e, QStringLiteral("create"), nome);
        } catch (...) {
            eliminaNuovo();
            throw;
        }
        const bool esiste = m.Valore(QStringLiteral("select count(*) from pg_database where datname = ?"), {nome}).toInt() > 0;
        if (esiste) {
            try {
                m.Esegui(QStringLiteral("alter database %1 rename to %2").arg(QuotaNome(nome), QuotaNome(vecchio)));
            } catch (const EDatabaseError& e) {
                eliminaNuovo();
                if (e.kind() == TTipoErroreDB::Permesso)
                    throw;
                throw EDatabaseError(QStringLiteral("Il database ") + nome + QStringLiteral(" è in uso da altri utenti\r\n")
                                         + e.message(),
                                     TTipoErroreDB::Uso);
            }
        }
        try {
            m.Esegui(QStringLiteral("alter database %1 rename to %2").arg(QuotaNome(nuovo), QuotaNome(nome)));
        } catch (...) {
            if (esiste)
                m.Esegui(QStringLiteral("alter database %1 rename to %2").arg(QuotaNome(vecchio), QuotaNome(nome)));
            eliminaNuovo();
            throw;
        }
        if (esiste)
            m.Esegui(QStringLiteral("drop database ") + QuotaNome(vecchio));
    }

    bool RegistraRestore(TUniConnection& c, const TRestoreRegistrato& r, const QString& database) const override
    {
        const QString nome = nomeStoricoRestore(database);
        TUniConnection m(c.Server(), QString());
        m.Apri();
        // Not in the maintenance database, whose schema public takes tables of the
        // superuser only: in a database of the program's own, made by the first login
        // that records a restore and owned by it, its table granted to every login.
        // Workstations making it together wait for the first one and find it there.
        std::unique_ptr<TUniConnection> s;
        m.ConBloccoCreazione(QStringLiteral("database ") + nome, [&] {
            if (!esisteDatabase(m, nome)) {
                try {
                    m.Esegui(QStringLiteral("create database ") + QuotaNome(nome)
                             + QStringLiteral(" encoding 'UTF8' template template0"));
                } catch (const EDatabaseError& e) {
                    if (e.codiceMotore() == QLatin1String("42501"))
                        throw EDatabaseError(QStringLiteral("Il database ") + nome
                                                 + QStringLiteral(" dello storico dei restore non c'è ancora sul server e "
                                                                  "l'utente ")
                                                 + c.Server().Utente
                                                 + QStringLiteral(" non può crearlo: lo crea il primo restore di un "
                                                                  "utente che può creare database\r\n")
                                                 + e.message(),
                                             TTipoErroreDB::Generico, e.errorCode(), e.codiceMotore());
                    // made meanwhile by a session that did not wait for the lock
                    if (e.codiceMotore() != QLatin1String("42P04"))
                        throw;
                }
            }
            s = std::make_unique<TUniConnection>(c.Server(), nome);
            s->Apri();
            // one statement: the table is never there without its grant
            s->Esegui(QStringLiteral(
                "do $$ begin if to_regclass('public.dz_storico_restore') is null then "
                "create table public.dz_storico_restore (data timestamp(0) not null, nome_database text not null, "
                "tipo text not null, utente text not null, computer text not null, file text not null); "
                "grant select, insert on public.dz_storico_restore to public; end if; end $$"));
        });
        s->Esegui(QStringLiteral("insert into public.dz_storico_restore (data, nome_database, tipo, utente, computer, file) "
                                 "values (?, ?, ?, ?, ?, ?)"),
                  {r.Data, r.Database, r.Tipo, r.Utente, r.Computer, r.File});
        return true;
    }

    std::optional<QList<TRestoreRegistrato>> RestoreRegistrati(TUniConnection& c, const QString& database) const override
    {
        const QString nome = nomeStoricoRestore(database);
        TUniConnection m(c.Server(), QString());
        m.Apri();
        QList<TRestoreRegistrato> out;
        // the rows earlier versions kept in the maintenance database are history too
        leggiStoricoRestore(m, out);
        if (esisteDatabase(m, nome)) {
            TUniConnection s(c.Server(), nome);
            s.Apri();
            leggiStoricoRestore(s, out);
        }
        std::stable_sort(out.begin(), out.end(),
                         [](const TRestoreRegistrato& a, const TRestoreRegistrato& b) { return a.Data > b.Data; });
        return out;
    }

    QStringList RecuperaRipristinoInterrotto(TUniConnection& c, const QString& database) const override
    {
        // A restore makes <db>_dzrst_<ms> aside, renames <db> to <db>_dzold_<ms>, the
        // copy to <db>, and drops the old one. Killed midway it leaves one of: the
        // copy half made beside <db>; no <db> between the two renames (the copy is
        // whole then: it is renamed only once pg_restore succeeded); the old one
        // beside the new <db>.
        const QString nome = NormalizzaNomeDatabase(database);
        if (nome.isEmpty())
            return {};
        TUniConnection m(c.Server(), QString());
        m.Apri();
        const QString prefisso = nome.left(40);
        const QRegularExpression forma(QStringLiteral("^") + QRegularExpression::escape(prefisso)
                                       + QStringLiteral("_dz(old|rst)_([0-9]+)$"));
        struct TResti {
            QString vecchio;
            QString nuovo;
        };
        std::map<qint64, TResti> resti;
        bool esiste = false;
        const TRisultatoQuery r = m.Interroga(QStringLiteral("select datname from pg_database where datname = ? or "
                                                             "left(datname, ?) = ?"),
                                              {nome, int(prefisso.size()) + 3, prefisso + QStringLiteral("_dz")});
        for (const auto& riga : r.Righe) {
            const QString d = riga.value(0).toString();
            if (d == nome) {
                esiste = true;
                continue;
            }
            const QRegularExpressionMatch t = forma.match(d);
            if (!t.hasMatch())
                continue;
            TResti& x = resti[t.captured(2).toLongLong()];
            (t.captured(1) == QLatin1String("old") ? x.vecchio : x.nuovo) = d;
        }
        // a restore another workstation is running now is connected to its copy
        QSet<QString> inUso;
        for (const auto& riga :
             m.Interroga(QStringLiteral("select distinct datname from pg_stat_activity where datname is not null")).Righe)
            inUso.insert(riga.value(0).toString());
        QStringList fatto;
        const auto rinomina = [&](const QString& da, const QString& a) {
            m.Esegui(QStringLiteral("alter database %1 rename to %2").arg(QuotaNome(da), QuotaNome(a)));
        };
        const auto elimina = [&](const QString& d) { m.Esegui(QStringLiteral("drop database if exists ") + QuotaNome(d)); };
        // the latest swap first: it is the one that left no database under its name
        for (auto it = resti.rbegin(); it != resti.rend(); ++it) {
            const TResti& x = it->second;
            if (inUso.contains(x.vecchio) || inUso.contains(x.nuovo))
                continue;
            if (!esiste && !x.vecchio.isEmpty() && !x.nuovo.isEmpty()) {
                rinomina(x.nuovo, nome);
                elimina(x.vecchio);
                esiste = true;
                fatto << QStringLiteral("Ripristino del database %1 interrotto tra i due cambi di nome: completato "
                                        "(la copia ripristinata %2 è diventata %1, il database sostituito %3 è stato "
                                        "eliminato)")
                             .arg(nome, x.nuovo, x.vecchio);
            } else if (!esiste && !x.vecchio.isEmpty()) {
                rinomina(x.vecchio, nome);
                esiste = true;
                fatto << QStringLiteral("Ripristino del database %1 interrotto: annullato (il database %2 ha ripreso "
                                        "il suo nome)")
                             .arg(nome, x.vecchio);
            } else if (!x.nuovo.isEmpty() && x.vecchio.isEmpty()) {
                elimina(x.nuovo);
                fatto << QStringLiteral("Ripristino del database %1 interrotto prima della fine: eliminata la copia "
                                        "incompleta %2; il database non è stato modificato")
                             .arg(nome, x.nuovo);
            } else if (!x.vecchio.isEmpty() && x.nuovo.isEmpty()) {
                elimina(x.vecchio);
                fatto << QStringLiteral("Ripristino del database %1 interrotto dopo la sostituzione: eliminato il "
                                        "database sostituito %2")
                             .arg(nome, x.vecchio);
            } else {
                // both beside a database of that name: which one holds the data is not ours to guess
                fatto << QStringLiteral("Ripristino del database %1 interrotto: le copie %2 e %3 sono rimaste sul "
                                        "server e vanno esaminate")
                             .arg(nome, x.vecchio, x.nuovo);
            }
        }
        return fatto;
    }

private:
    // A right refused on that database (a client program may work on another than the
    // session's): what the session read of the owner holds for its own database only.
    QString messaggioPermesso(const TUniConnection& c, const QString& testo, const QString& sql,
                              const QString& suDatabase) const
    {
        const TPermessoNegato n = LeggiPermessoNegato(testo);
        const QString login = m_login.isEmpty() ? c.Server().Utente : m_login;
        // the rights are those of the role the session works as
        const QString ruolo = m_ruolo.isEmpty() ? login : m_ruolo;
        const QString nome = NormalizzaNomeDatabase(suDatabase);
        const QString database = nome.isEmpty() ? QStringLiteral("postgres") : nome;
        const bool questo = nome == c.Database();
        const QString proprietario = questo ? m_proprietario : QString();
        const bool tabella = n.oggetto && QLatin1String(n.oggetto->sql) == QLatin1String("TABLE");
        const bool nelDatabase = n.oggetto && QLatin1String(n.oggetto->sql) != QLatin1String("DATABASE");
        // a role with the owner's rights is the office's: what it lacks is another role's
        const bool dellUfficio = !proprietario.isEmpty() && (ruolo == proprietario || m_membroProprietario);
        QString chi = QStringLiteral("l'utente \"%1\"").arg(login);
        if (ruolo != login)
            chi += QStringLiteral(" (che lavora come ruolo \"%1\")").arg(ruolo);
        QString cosa;
        QString consiglio;
        if (n.creaDatabase) {
            cosa = QStringLiteral("non può creare database");
            consiglio = QStringLiteral("Un superutente del server deve dare al ruolo \"%1\" l'attributo CREATEDB: "
                                       "ALTER ROLE \"%1\" CREATEDB;")
                            .arg(ruolo);
        } else {
            const QString diritto =
                n.oggetto ? DirittoRichiesto(n, n.istruzione.isEmpty() ? sql : n.istruzione) : QString();
            const QString dove = nelDatabase ? QStringLiteral(" del database \"%1\"").arg(database) : QString();
            if (!n.oggetto)
                cosa = QStringLiteral("non ha un diritto che l'operazione richiede nel database \"%1\"").arg(database);
            else if (n.proprietario)
                cosa = QStringLiteral("non ha i diritti del proprietario %1 %2%3")
                           .arg(QLatin1String(n.oggetto->di), n.nome, dove);
            else
                cosa = QStringLiteral("non ha il diritto %1 %2 %3%4")
                           .arg(diritto, QLatin1String(n.oggetto->su), n.nome, dove);
            if (!proprietario.isEmpty() && !dellUfficio) {
                consiglio = QStringLiteral("Il proprietario del database (ruolo \"%1\") deve rendere \"%2\" membro del "
                                           "ruolo dell'ufficio: GRANT \"%1\" TO \"%2\";")
                                .arg(proprietario, ruolo);
                if (ruolo == login)
                    consiglio += QStringLiteral(" ALTER ROLE \"%1\" SET role TO \"%2\";").arg(login, proprietario);
            } else if (dellUfficio && nelDatabase) {
                const QString soggetto =
                    QStringLiteral("%1 %2 non è del ruolo \"%3\" che possiede il database: chi ne è "
                                   "proprietario (o un superutente) deve ")
                        .arg(QLatin1String(n.oggetto->il), n.nome, proprietario);
                consiglio =
                    tabella ? soggetto
                                  + QStringLiteral("darne la proprietà al ruolo dell'ufficio: ALTER TABLE %1 OWNER "
                                                   "TO \"%2\";")
                                        .arg(n.nome, proprietario)
                            : soggetto
                                  + QStringLiteral("concedere il diritto al ruolo dell'ufficio: GRANT %1 ON %2 %3 TO "
                                                   "\"%4\";")
                                        .arg(n.proprietario ? QStringLiteral("ALL") : diritto,
                                             QLatin1String(n.oggetto->sql), n.nome, proprietario);
            } else if (n.oggetto) {
                consiglio =
                    QStringLiteral("Il proprietario del database deve concedere il diritto (GRANT %1 ON %2 %3 TO "
                                   "\"%4\";) o rendere l'utente membro del ruolo dell'ufficio che possiede il "
                                   "database.")
                        .arg(diritto, QLatin1String(n.oggetto->sql), n.nome, ruolo);
            }
        }
        QStringList righe{QStringLiteral("Permesso negato dal server PostgreSQL: %1 %2.").arg(chi, cosa)};
        if (!consiglio.isEmpty())
            righe << consiglio;
        righe << QStringLiteral("Messaggio del server: ") + testo.simplified();
        return righe.join(QStringLiteral("\r\n"));
    }

    // A client program's failure for a right the server refused, in the operator's
    // words (sql: what the program was doing); any other failure as it is.
    EDatabaseError erroreProgramma(const TUniConnection& c, const EDatabaseError& e, const QString& sql,
                                   const QString& database) const
    {
        const TPermessoNegato n = LeggiPermessoNegato(e.message());
        if (!n.oggetto && !n.creaDatabase)
            return e;
        return EDatabaseError(messaggioPermesso(c, e.message(), sql, database), TTipoErroreDB::Permesso, e.errorCode(),
                              e.codiceMotore());
    }

    // One of the server's client programs on a database of the server; raises with
    // its own words when it fails.
    static void esegui(const TParametriServer& server, const QString& programma, QStringList argomenti)
    {
        QStringList connessione;
        if (!server.Host.isEmpty())
            connessione << QStringLiteral("--host=") + server.Host;
        connessione << QStringLiteral("--port=") + QString::number(server.Porta);
        if (!server.Utente.isEmpty())
            connessione << QStringLiteral("--username=") + server.Utente;
        connessione << QStringLiteral("--no-password");
        if (programma != QLatin1String("pg_restore") || !argomenti.contains(QStringLiteral("--list")))
            argomenti = connessione + argomenti;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!server.Password.isEmpty())
            env.insert(QStringLiteral("PGPASSWORD"), server.Password);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(programma, argomenti);
        if (!p.waitForStarted())
            throw EDatabaseError(QStringLiteral("Impossibile avviare ") + programma + QStringLiteral(": ") + p.errorString());
        QByteArray uscita;
        while (p.state() != QProcess::NotRunning) {
            p.waitForFinished(200);
            uscita += p.readAll();
        }
        uscita += p.readAll();
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            throw EDatabaseError(programma + QStringLiteral(" non riuscito:\r\n") + QString::fromLocal8Bit(uscita).trimmed());
    }

    static QString nomeStoricoRestore(const QString& database)
    {
        VerificaNomeSQL(database, QStringLiteral("storico dei restore"));
        return NormalizzaNomeDatabase(database);
    }

    static bool esisteDatabase(TUniConnection& m, const QString& nome)
    {
        return m.Valore(QStringLiteral("select count(*) from pg_database where datname = ?"), {nome}).toInt() > 0;
    }

    static void leggiStoricoRestore(TUniConnection& c, QList<TRestoreRegistrato>& out)
    {
        if (c.Valore(QStringLiteral("select to_regclass('public.dz_storico_restore') is null")).toBool())
            return;
        const TRisultatoQuery q = c.Interroga(
            QStringLiteral("select data, nome_database, tipo, utente, computer, file from public.dz_storico_restore "
                           "order by data desc"));
        for (const auto& riga : q.Righe)
            out << TRestoreRegistrato{riga.value(0).toDateTime(), riga.value(1).toString(), riga.value(2).toString(),
                                      riga.value(3).toString(), riga.value(4).toString(), riga.value(5).toString()};
    }

    // The session as it opened: its login, the role it works as, the database's owner
    // and whether that role has the owner's rights.
    mutable QString m_login;
    mutable QString m_ruolo;
    mutable QString m_proprietario;
    mutable bool m_membroProprietario = false;
    // the schema the session's tables are made in (the first of its search path)
    mutable QString m_schema;
    // the schema the log is in, as a prefix of its objects' names (none before the connection)
    QString schemaDelRegistro() const
    {
        return m_schema.isEmpty() ? QString() : QuotaNome(m_schema) + QLatin1Char('.');
    }

    static QString nomeCatalogo(const QString& tabella)
    {
        QString n = tabella.trimmed();
        if (n.contains(QLatin1Char('#')))
            n = n.mid(n.indexOf(QLatin1Char('#')));
        if (n.startsWith(QLatin1Char('[')) || n.startsWith(QLatin1Char('"')))
            n = n.mid(1, n.size() - 2);
        return n.toLower();
    }
};

} // namespace

std::unique_ptr<TDialect> CreaDialettoPostgres()
{
    return std::make_unique<TDialectPostgres>();
}
