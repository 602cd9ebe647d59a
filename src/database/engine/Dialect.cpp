/*
 * Rewrites SQL written in SQL Server's manner into what SQLite or PostgreSQL accepts, and holds
 * the helpers the two dialects share for names, error codes and backup files. Riscrivi splits a
 * statement into tokens, first edits the token list where the statement's shape changes (tempdb
 * prefixes, index options, temporary tables, top), then writes it out, replacing names, functions
 * and column types. The words of each engine come from the dialect's own methods, such as
 * TipoTesto and FunzioneDataOra; Crea picks the dialect.
 */
#include "database/engine/Dialect.h"

#include "database/engine/SqlTesto.h"
#include "platform/SpazioDisco.h"

#include <QFile>
#include <QSqlError>

TDialect::~TDialect() = default;

// Doubling the inner quotes keeps the name one identifier: a"b becomes "a""b".
QString TDialect::QuotaNome(const QString& nome)
{
    QString n = nome;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

// The # stays inside the quotes, and lower case makes #Lavoro and #LAVORO the same table even
// where quoted names are case-sensitive.
QString TDialect::NomeTemporanea(const QString& nome) const
{
    return QuotaNome(nome.toLower());
}

void TDialect::CreaTipiTesto(TUniConnection&, const QSet<int>&) const
{
}

// Decimal codes keep their value, so "23505" gives 23505. Codes with letters are read in base 36:
// "42P01" gives 6844177. Empty text, other characters or a number too large for int give 0.
int TDialect::CodiceNumerico(const QString& codice)
{
    bool ok = false;
    const int n = codice.toInt(&ok);
    if (ok)
        return n;
    const int b36 = codice.toInt(&ok, 36);
    return ok ? b36 : 0;
}

namespace {

// Starts after i, so -1 finds the first significant token. With none left the result is t.size()
// or more, and callers compare it with the size before using it.
int prossimo(const QVector<TTokenSQL>& t, int i)
{
    ++i;
    while (i < t.size() && !t[i].significativo())
        ++i;
    return i;
}

// Returns -1 when nothing significant comes before.
int precedente(const QVector<TTokenSQL>& t, int i)
{
    --i;
    while (i >= 0 && !t[i].significativo())
        --i;
    return i;
}

bool isNome(const TTokenSQL& t)
{
    return t.tipo == TTokenSQL::Parola || t.tipo == TTokenSQL::IdentQuotato || t.tipo == TTokenSQL::Parentesi;
}

// Words after which a name is not a column about to get its type.
bool isParolaStruttura(const TTokenSQL& t)
{
    // In "alter table T add text varchar(10)" the word text follows add, so it is left alone as a
    // column name, while varchar follows text and is taken as its type.
    static const char* const parole[] = {"table", "add", "column", "alter", "create", "temp", "temporary",
                                         "default", "not", "null", "exists", "if", "on", "constraint",
                                         "primary", "key", "references", "check", "collate", "unique"};
    for (const char* p : parole)
        if (t.parola(p))
            return true;
    return false;
}

} // namespace

TDialect::TRiscrittura TDialect::Riscrivi(const QString& sql) const
{
    TRiscrittura r;
    QVector<TTokenSQL> t = TokenizzaSQL(sql);
    const int primo = prossimo(t, -1);
    const bool creaIndice = primo < t.size() && t[primo].parola("create");
    bool ddlTabella = false;

    // "tempdb..#x", "tempdb.dbo.#x": the temporary table alone
    for (int i = 0; i < t.size(); ++i) {
        if (!t[i].parola("tempdb"))
            continue;
        // For "tempdb..#x" j passes both dots and stops at #x, and the three tokens before it go.
        // A name that is not temporary keeps its prefix.
        int j = i + 1;
        while (j < t.size() && (t[j].simbolo(".") || t[j].parola("dbo")))
            ++j;
        if (j < t.size() && j > i + 1 && t[j].tipo == TTokenSQL::Temporanea)
            t.remove(i, j - i);
    }

    if (primo < t.size()) {
        if (t[primo].parola("create") || t[primo].parola("alter")) {
            // create [unique] [clustered|nonclustered] index, create [temp] table
            int i = prossimo(t, primo);
            if (creaIndice && i < t.size() && t[i].parola("unique"))
                i = prossimo(t, i);
            if (i < t.size() && (t[i].parola("clustered") || t[i].parola("nonclustered"))) {
                const int dopo = prossimo(t, i);
                // Removing up to the next significant token takes the blanks along with the word.
                t.remove(i, dopo - i);
            }
            // Found again from the start, since i may have moved past unique and a token may have
            // gone.
            i = prossimo(t, primo);
            if (i < t.size() && t[i].parola("table")) {
                // Type words are translated only when this is set, so a column called text in a
                // select is not touched.
                ddlTabella = true;
                const int nome = prossimo(t, i);
                // "create table #x" becomes "create temp table #x"; a name starting with ## gets
                // no temp.
                if (t[primo].parola("create") && nome < t.size() && t[nome].tipo == TTokenSQL::Temporanea
                    && !t[nome].testo.startsWith(QLatin1String("##")))
                    t.insert(i, TTokenSQL{TTokenSQL::Parola, QStringLiteral("temp ")});
            } else if (i < t.size() && (t[i].parola("temp") || t[i].parola("temporary"))) {
                ddlTabella = true;
            }
        } else if (t[primo].parola("drop")) {
            // "drop index I on T": the index alone
            const int i = prossimo(t, primo);
            if (i < t.size() && t[i].parola("index")) {
                for (int j = i; j < t.size(); ++j) {
                    if (t[j].parola("on")) {
                        t.resize(j);
                        break;
                    }
                }
            }
        } else if (t[primo].parola("select")) {
            // "select top N ...": LIMIT at the end
            int i = prossimo(t, primo);
            if (i < t.size() && t[i].parola("top")) {
                int j = prossimo(t, i);
                QString n;
                int fine = j;
                if (j < t.size() && t[j].simbolo("(")) {
                    const int k = prossimo(t, j);
                    if (k < t.size() && t[k].tipo == TTokenSQL::Numero)
                        n = t[k].testo;
                    fine = prossimo(t, k);
                } else if (j < t.size() && t[j].tipo == TTokenSQL::Numero) {
                    n = t[j].testo;
                    fine = j;
                }
                // "select top 10 a from T" becomes "select a from T limit 10", and top (10) does
                // the same. n stays empty when the count is not a literal number, and the
                // statement is then left as it is.
                if (!n.isEmpty() && fine < t.size()) {
                    t.remove(i, fine - i + 1);
                    // Trailing tokens that are not significant go first, so that the limit
                    // directly follows the last one that counts.
                    while (!t.isEmpty() && !t.last().significativo())
                        t.removeLast();
                    t.push_back(TTokenSQL{TTokenSQL::Parola, QStringLiteral(" limit ") + n});
                }
            }
        }
    }

    QString out;
    // Neighbours are looked up in the token list, not in out, so tests see the source words even
    // after a replacement. A branch that consumes several tokens moves i to the last of them.
    for (int i = 0; i < t.size(); ++i) {
        const TTokenSQL& x = t[i];
        if (x.tipo == TTokenSQL::Temporanea) {
            out += NomeTemporanea(x.testo);
            continue;
        }
        if (x.tipo == TTokenSQL::Parentesi) {
            out += QuotaNome(NomeDaToken(x).toLower());
            continue;
        }
        // Strings, numbers, symbols and quoted names are copied as they are, so getdate() within a
        // string survives.
        if (x.tipo != TTokenSQL::Parola) {
            out += x.testo;
            continue;
        }
        const int succ = prossimo(t, i);
        const bool chiamata = succ < t.size() && t[succ].simbolo("(");
        if (chiamata && x.parola("getdate")) {
            const int chiusa = prossimo(t, succ);
            if (chiusa < t.size() && t[chiusa].simbolo(")")) {
                out += FunzioneDataOra();
                // Both parentheses are skipped, as FunzioneDataOra stands for the whole call.
                i = chiusa;
                continue;
            }
        }
        if (chiamata && x.parola("isnull")) {
            // Only the name changes; the parenthesis and arguments follow as ordinary tokens.
            out += QStringLiteral("coalesce");
            continue;
        }
        if (chiamata && x.parola("len")) {
            out += QStringLiteral("length");
            continue;
        }
        if (ddlTabella) {
            const int prec = precedente(t, i);
            const bool dopoColonna = prec >= 0 && isNome(t[prec]) && !isParolaStruttura(t[prec]);
            const bool dopoType = prec >= 0 && t[prec].parola("type");
            if (dopoColonna || dopoType) {
                const QString colonna = dopoColonna ? t[prec].testo : QString();
                const QString w = x.testo.toLower();
                if (w == QLatin1String("varchar") || w == QLatin1String("nvarchar") || w == QLatin1String("char")
                    || w == QLatin1String("nchar")) {
                    // with "(N)" a text of that length, with "(max)" or alone a memo
                    int lunghezza = -1;
                    int fine = i;
                    // For varchar(50) lunghezza becomes 50 and fine the closing parenthesis. For
                    // varchar(max) it stays -1, giving a memo, but fine still moves so that
                    // "(max)" is not written after the new type.
                    if (chiamata) {
                        const int arg = prossimo(t, succ);
                        const int chiusa = prossimo(t, arg);
                        if (arg < t.size() && chiusa < t.size() && t[chiusa].simbolo(")")) {
                            if (t[arg].tipo == TTokenSQL::Numero)
                                lunghezza = t[arg].testo.toInt();
                            fine = chiusa;
                        }
                    }
                    // already in the engine's words (a collation follows): as it is
                    const int dopo = prossimo(t, fine);
                    if (dopo < t.size() && t[dopo].parola("collate")) {
                        for (int k = i; k <= fine; ++k)
                            out += t[k].testo;
                        i = fine;
                        continue;
                    }
                    if (lunghezza >= 0) {
                        out += TipoTesto(lunghezza, colonna);
                        // The lengths used are returned beside the SQL, for PostgreSQL alone;
                        // being a set, it holds a repeated length once.
                        if (Motore() == TMotoreDB::PostgreSQL)
                            r.lunghezzeTesto.insert(lunghezza);
                    } else {
                        out += TipoMemo();
                    }
                    i = fine;
                    continue;
                }
                if (w.startsWith(QLatin1String("dz_testo_"))) {
                    if (Motore() == TMotoreDB::PostgreSQL)
                        r.lunghezzeTesto.insert(w.mid(9).toInt());
                    out += x.testo;
                    continue;
                }
                // A collation marks the type as already translated; another TipoMemo here would be
                // written in front of it.
                if ((w == QLatin1String("text") || w == QLatin1String("ntext")) && succ < t.size() && t[succ].parola("collate")) {
                    out += x.testo;
                    continue;
                }
                if (w == QLatin1String("text") || w == QLatin1String("ntext")) {
                    out += TipoMemo();
                    continue;
                }
                if (w == QLatin1String("datetime") || w == QLatin1String("smalldatetime")) {
                    out += TipoDataOra();
                    continue;
                }
                if (w == QLatin1String("bit")) {
                    out += TipoBooleano();
                    continue;
                }
                if (w == QLatin1String("image") || w == QLatin1String("varbinary")) {
                    out += TipoBinario();
                    if (chiamata) {
                        // The size is dropped along with its parentheses: varbinary(max) becomes
                        // TipoBinario alone.
                        const int arg = prossimo(t, succ);
                        const int chiusa = prossimo(t, arg);
                        if (chiusa < t.size() && t[chiusa].simbolo(")"))
                            i = chiusa;
                    }
                    continue;
                }
            }
        }
        out += x.testo;
    }
    r.sql = out;
    return r;
}

std::unique_ptr<TDialect> CreaDialettoSQLite();
std::unique_ptr<TDialect> CreaDialettoPostgres();

std::unique_ptr<TDialect> TDialect::Crea(TMotoreDB motore)
{
    return motore == TMotoreDB::PostgreSQL ? CreaDialettoPostgres() : CreaDialettoSQLite();
}

// SQLite may leave these side files next to a database it was writing, so they belong to the
// provisional file. IsFileProvvisorioBackup recognises the same four when the provisional name
// ends in .dztmp.
QStringList TDialect::FileProvvisoriBackup(const QString& provvisorio)
{
    return {provvisorio, provvisorio + QStringLiteral("-journal"), provvisorio + QStringLiteral("-wal"),
            provvisorio + QStringLiteral("-shm")};
}

bool TDialect::IsFileProvvisorioBackup(const QString& nomeFile)
{
    for (const char* fine : {".dztmp", ".dztmp-journal", ".dztmp-wal", ".dztmp-shm"})
        if (nomeFile.endsWith(QLatin1String(fine), Qt::CaseInsensitive))
            return true;
    return false;
}

// Judged by the first bytes, not the file name. An unreadable file and an unknown format both give
// nullopt.
std::optional<TMotoreDB> TDialect::MotoreDelBackup(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // SQLite's header is 15 characters and a zero byte, hence the explicit 16 in the comparison; a
    // shorter file cannot match it.
    const QByteArray inizio = f.read(16);
    // SQLite's database header; pg_dump's custom archive
    if (inizio == QByteArray("SQLite format 3\0", 16))
        return TMotoreDB::SQLite;
    if (inizio.startsWith("PGDMP"))
        return TMotoreDB::PostgreSQL;
    return std::nullopt;
}

// When a reason for the failed write is found, it goes before the engine's message and the type
// becomes DiscoPieno, with both codes kept. Otherwise the error is returned unchanged.
EDatabaseError TDialect::ErroreBackup(const EDatabaseError& e, const QString& file)
{
    const QString motivo = MotivoScritturaNonRiuscita(file, 0, QString());
    if (motivo.isEmpty())
        return e;
    return EDatabaseError(QStringLiteral("Backup non riuscito, ") + motivo + QStringLiteral("\r\n") + e.message(),
                          TTipoErroreDB::DiscoPieno, e.errorCode(), e.codiceMotore());
}
