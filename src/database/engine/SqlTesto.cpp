/*
 * Cuts SQL text into tokens and answers questions about a statement from them, with no database
 * and no full grammar. The scanner walks the text once, each token starting where the last one
 * ended. Work that must look ahead or behind (splitting a script, finding a table, judging a
 * select) first gathers the tokens in a vector; the first word and the parameter count pull them
 * one by one. Since a string, a quoted name or a comment is a single token, a ";", "?" or key word
 * inside it is never mistaken for a real one.
 */
#include "database/engine/SqlTesto.h"

namespace {

// "@" may open a name, so "@p" is one word; "$" may only continue one, which leaves "$$" at the
// start of a token free to open a string.
bool isNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('@');
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('@') || c == QLatin1Char('$');
}

// Gives t.size() when only blanks and comments are left, so the result must be checked before it
// is used as an index.
int skipSpaces(const QVector<TTokenSQL>& t, int i)
{
    while (i < t.size() && !t[i].significativo())
        ++i;
    return i;
}

} // namespace

// The kind is compared too: a quoted "from" is a name and never matches the key word.
bool TTokenSQL::parola(const char* p) const
{
    return tipo == Parola && testo.compare(QLatin1String(p), Qt::CaseInsensitive) == 0;
}

// The whole token must match: "<" does not match the token "<=".
bool TTokenSQL::simbolo(const char* s) const
{
    return tipo == Simbolo && testo == QLatin1String(s);
}

// Every branch moves m_i forward by at least one character and leaves none out, so the loops over
// it end and the tokens joined again give the text back. The scanner holds a reference to the
// text, not a copy: the string must outlive it.
bool TScannerSQL::Prossimo(TTokenSQL::Tipo& tipo, int& inizio, int& fine)
{
    const QString& sql = m_sql;
    const int n = int(sql.size());
    int& i = m_i;
    if (i >= n)
        return false;
    auto push = [&](TTokenSQL::Tipo t, int from, int to) {
        tipo = t;
        inizio = from;
        fine = to;
    };
    const QChar c = sql[i];
    const int start = i;
    if (c.isSpace()) {
        while (i < n && sql[i].isSpace())
            ++i;
        push(TTokenSQL::Spazio, start, i);
    } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
        // The line break stays out of the comment and opens the next blank token, where
        // DividiScript looks for it when it meets a "GO" after a comment line.
        while (i < n && sql[i] != QLatin1Char('\n'))
            ++i;
        push(TTokenSQL::Commento, start, i);
    } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
        const int end = int(sql.indexOf(QLatin1String("*/"), i + 2));
        i = end < 0 ? n : end + 2;
        push(TTokenSQL::Commento, start, i);
    } else if (c == QLatin1Char('\'')) {
        ++i;
        while (i < n) {
            if (sql[i] == QLatin1Char('\'')) {
                // A doubled quote is a quote within the text, not its end: 'it''s' is one token,
                // where stopping at the second quote would make two.
                if (i + 1 < n && sql[i + 1] == QLatin1Char('\'')) {
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            ++i;
        }
        push(TTokenSQL::Stringa, start, i);
    } else if (c == QLatin1Char('$') && i + 1 < n && sql[i + 1] == QLatin1Char('$')) {
        // The whole body is one token, so the ";" inside a function written between "$$" do not
        // split a script.
        const int end = int(sql.indexOf(QLatin1String("$$"), i + 2));
        i = end < 0 ? n : end + 2;
        push(TTokenSQL::Stringa, start, i);
    } else if (c == QLatin1Char('"')) {
        ++i;
        while (i < n) {
            if (sql[i] == QLatin1Char('"')) {
                if (i + 1 < n && sql[i + 1] == QLatin1Char('"')) {
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            ++i;
        }
        push(TTokenSQL::IdentQuotato, start, i);
    } else if (c == QLatin1Char('[')) {
        const int end = int(sql.indexOf(QLatin1Char(']'), i + 1));
        i = end < 0 ? n : end + 1;
        push(TTokenSQL::Parentesi, start, i);
    } else if (c == QLatin1Char('#')) {
        ++i;
        if (i < n && sql[i] == QLatin1Char('#'))
            ++i;
        while (i < n && isNameChar(sql[i]))
            ++i;
        // A name must follow the signs: "#t" and "##t" are temporary tables, while "#" or "##"
        // alone is a symbol.
        push(i - start > 1 && sql[i - 1] != QLatin1Char('#') ? TTokenSQL::Temporanea : TTokenSQL::Simbolo,
             start, i);
    } else if (isNameStart(c)) {
        while (i < n && isNameChar(sql[i]))
            ++i;
        push(TTokenSQL::Parola, start, i);
    } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && sql[i + 1].isDigit())) {
        while (i < n && (sql[i].isDigit() || sql[i] == QLatin1Char('.')))
            ++i;
        push(TTokenSQL::Numero, start, i);
    } else if (c == QLatin1Char('?')) {
        ++i;
        push(TTokenSQL::Parametro, start, i);
    } else {
        static const char* const doppi[] = {"::", "<>", "<=", ">=", "!=", "||"};
        // One character is taken unless a pair matches: in "a<=b" the token starting at "<" ends
        // two characters on, in "a<b" one.
        i += 1;
        for (const char* d : doppi) {
            if (start + 1 < n && sql[start] == QLatin1Char(d[0]) && sql[start + 1] == QLatin1Char(d[1])) {
                i = start + 2;
                break;
            }
        }
        push(TTokenSQL::Simbolo, start, i);
    }
    return true;
}

bool TScannerSQL::Prossimo(TTokenSQL& t)
{
    int inizio = 0;
    int fine = 0;
    if (!Prossimo(t.tipo, inizio, fine))
        return false;
    t.testo = m_sql.mid(inizio, fine - inizio);
    return true;
}

// On false, t may still hold the last blank or comment passed over: only the return value tells
// whether a token was found.
bool TScannerSQL::ProssimoSignificativo(TTokenSQL& t)
{
    while (Prossimo(t))
        if (t.significativo())
            return true;
    return false;
}

QVector<TTokenSQL> TokenizzaSQL(const QString& sql)
{
    QVector<TTokenSQL> out;
    TScannerSQL s(sql);
    TTokenSQL t;
    while (s.Prossimo(t))
        out.push_back(t);
    return out;
}

QVector<TTokenSQL> PrimiTokenSignificativi(const QString& sql, int quanti)
{
    QVector<TTokenSQL> out;
    TScannerSQL s(sql);
    TTokenSQL t;
    while (out.size() < quanti && s.ProssimoSignificativo(t))
        out.push_back(t);
    return out;
}

QString UnisciToken(const QVector<TTokenSQL>& token)
{
    QString s;
    for (const TTokenSQL& t : token)
        s += t.testo;
    return s;
}

QStringList DividiScript(const QString& script)
{
    QStringList out;
    QString corrente;
    // A piece with nothing but comments is dropped, while comments ahead of a statement stay with
    // it: "a; -- x", a line break and "; b" give "a" and "b".
    bool soloCommenti = true; // what is gathered since the last statement
    auto chiudi = [&]() {
        const QString s = corrente.trimmed();
        if (!s.isEmpty() && !soloCommenti)
            out << s;
        corrente.clear();
        soloCommenti = true;
    };
    const QVector<TTokenSQL> token = TokenizzaSQL(script);
    for (int i = 0; i < token.size(); ++i) {
        const TTokenSQL& t = token[i];
        if (t.simbolo(";")) {
            chiudi();
            continue;
        }
        // "GO" alone on its line ends a batch.
        if (t.parola("go")) {
            // The neighbours decide: a blank token with a line break, or the edge of the script,
            // on both sides. In "select 1 go" the word follows a plain space and stays in the
            // statement.
            const bool inizioRiga = i == 0 || (token[i - 1].tipo == TTokenSQL::Spazio && token[i - 1].testo.contains(QLatin1Char('\n')));
            const bool fineRiga = i + 1 >= token.size()
                || (token[i + 1].tipo == TTokenSQL::Spazio && token[i + 1].testo.contains(QLatin1Char('\n')));
            if (inizioRiga && fineRiga) {
                chiudi();
                continue;
            }
        }
        corrente += t.testo;
        if (t.significativo())
            soloCommenti = false;
    }
    // The last statement needs no ";" or "GO" after it.
    chiudi();
    return out;
}

int ContaParametri(const QString& sql)
{
    // Text without any "?" is answered without scanning. Otherwise only kinds are read and no
    // token text is copied: "a = ? and b = '?'" counts 1.
    if (!sql.contains(QLatin1Char('?')))
        return 0;
    int n = 0;
    TScannerSQL s(sql);
    TTokenSQL::Tipo tipo = TTokenSQL::Simbolo;
    int inizio = 0;
    int fine = 0;
    while (s.Prossimo(tipo, inizio, fine))
        if (tipo == TTokenSQL::Parametro)
            ++n;
    return n;
}

QString NomeDaToken(const TTokenSQL& t)
{
    switch (t.tipo) {
    // The outer quotes go first, then each doubled quote inside becomes one: "a""b" gives a"b.
    case TTokenSQL::IdentQuotato: return t.testo.mid(1, t.testo.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
    case TTokenSQL::Parentesi: return t.testo.mid(1, t.testo.size() - 2);
    default: return t.testo;
    }
}

namespace {

// Key words are of the kind Parola as well, so they pass for names here.
bool isNameToken(const TTokenSQL& t)
{
    return t.tipo == TTokenSQL::Parola || t.tipo == TTokenSQL::IdentQuotato || t.tipo == TTokenSQL::Parentesi
        || t.tipo == TTokenSQL::Temporanea;
}

// The table name starting at i: "a", "s.a", "db..a" give the last part.
QString tableNameAt(const QVector<TTokenSQL>& t, int i)
{
    i = skipSpaces(t, i);
    if (i >= t.size() || !isNameToken(t[i]))
        return QString();
    QString nome = NomeDaToken(t[i]);
    int j = i + 1;
    while (j < t.size() && t[j].simbolo(".")) {
        int k = j + 1;
        // Several dots in a row count as one step: for "db..a" the name goes from db straight to
        // a.
        while (k < t.size() && t[k].simbolo("."))
            ++k;
        if (k < t.size() && isNameToken(t[k])) {
            nome = NomeDaToken(t[k]);
            j = k + 1;
        } else {
            break;
        }
    }
    return nome;
}

} // namespace

QString NomeTabellaDaSQL(const QString& sql)
{
    const QVector<TTokenSQL> t = TokenizzaSQL(sql);
    QString primo = PrimaParola(sql);
    for (int i = 0; i < t.size(); ++i) {
        if (!t[i].significativo() || t[i].tipo != TTokenSQL::Parola)
            continue;
        if (t[i].parola("from") || t[i].parola("into") || t[i].parola("table")) {
            const int j = skipSpaces(t, i + 1);
            if (j < t.size() && t[j].simbolo("("))
                continue; // a derived table: its inner FROM comes next
            const QString nome = tableNameAt(t, i + 1);
            if (!nome.isEmpty())
                return nome;
        }
        // Only a statement that begins with UPDATE names its table this way; the "for update" of a
        // select does not.
        if (t[i].parola("update") && primo == QLatin1String("update")) {
            const QString nome = tableNameAt(t, i + 1);
            if (!nome.isEmpty())
                return nome;
        }
    }
    return QString();
}

// Works by key words and parenthesis depth, refusing whatever could make a result row stand for
// something other than one row of one table. The output may be partly filled when it returns
// false, so it is good only on true.
bool AnalizzaSelectSemplice(const QVector<TTokenSQL>& t, TSelectSemplice& out)
{
    int i = skipSpaces(t, 0);
    if (i >= t.size() || !t[i].parola("select"))
        return false;
    ++i;
    int j = skipSpaces(t, i);
    if (j < t.size() && (t[j].parola("distinct")))
        return false;
    if (j < t.size() && t[j].parola("top")) {
        // "top N" or "top (N)": the column list starts after it
        int k = skipSpaces(t, j + 1);
        if (k < t.size() && t[k].simbolo("(")) {
            while (k < t.size() && !t[k].simbolo(")"))
                ++k;
        }
        // In "select top 5 a" the tokens are select 0, top 2 and 5 at 4, so the list starts at 5,
        // the blank before a. With "top (5)" it starts after the closing parenthesis.
        i = k + 1;
    }
    out.indiceDopoSelect = i;
    int depth = 0;
    int fromAt = -1;
    for (int k = i; k < t.size(); ++k) {
        const TTokenSQL& x = t[k];
        if (x.simbolo("("))
            ++depth;
        else if (x.simbolo(")"))
            --depth;
        // Words inside parentheses belong to a subquery or a function: "where id in (select id
        // from b)" does not count as a second FROM.
        if (depth != 0 || x.tipo != TTokenSQL::Parola)
            continue;
        if (x.parola("join") || x.parola("group") || x.parola("union") || x.parola("having")
            || x.parola("intersect") || x.parola("except") || x.parola("into"))
            return false;
        if (x.parola("from")) {
            if (fromAt >= 0)
                return false;
            fromAt = k;
        }
    }
    if (fromAt < 0)
        return false;
    // an aggregate makes one row of many, which no row id names (PostgreSQL refuses the
    // statement with one)
    for (int m = i; m < fromAt; ++m) {
        if (t[m].tipo != TTokenSQL::Parola)
            continue;
        // The word is an aggregate only when "(" follows, so a column named total is accepted.
        // Depth is not looked at here: "coalesce(sum(x), 0)" is refused too.
        const int dopo = skipSpaces(t, m + 1);
        if (dopo < t.size() && t[dopo].simbolo("("))
            for (const char* f : {"count", "sum", "min", "max", "avg", "total", "group_concat", "string_agg",
                                  "array_agg", "bool_and", "bool_or", "every"})
                if (t[m].parola(f))
                    return false;
    }
    int k = skipSpaces(t, fromAt + 1);
    // A derived table, "from (select ...)", stops here, as "(" is not a name.
    if (k >= t.size() || !isNameToken(t[k]))
        return false;
    out.tabella = tableNameAt(t, fromAt + 1);
    // a comma before WHERE / ORDER names a second table
    int d = 0;
    for (int m = k + 1; m < t.size(); ++m) {
        if (t[m].simbolo("("))
            ++d;
        else if (t[m].simbolo(")"))
            --d;
        else if (d == 0 && t[m].simbolo(","))
            return false;
        // Past these words a comma no longer separates tables: "from a order by x, y" is accepted,
        // "from a, b" has already been refused.
        if (d == 0 && (t[m].parola("where") || t[m].parola("order") || t[m].parola("limit")))
            break;
    }
    return !out.tabella.isEmpty();
}

// Looks past blanks, comments and opening parentheses; any other token before the first word gives
// an empty string, which callers compare like any word.
QString PrimaParola(const QString& sql)
{
    TScannerSQL s(sql);
    TTokenSQL t;
    while (s.ProssimoSignificativo(t)) {
        if (t.tipo == TTokenSQL::Parola)
            return t.testo.toLower();
        if (t.simbolo("("))
            continue; // "(select ...)"
        return QString();
    }
    return QString();
}

// Judged by the first word alone. "exec" counts as well, since the text does not show what the
// procedure it runs will change.
bool IsDDL(const QString& sql)
{
    const QString p = PrimaParola(sql);
    return p == QLatin1String("create") || p == QLatin1String("alter") || p == QLatin1String("drop")
        || p == QLatin1String("exec") || p == QLatin1String("comment");
}
