#pragma once
// Reading SQL text without running it: a small tokenizer that knows strings,
// quoted names, comments and the "#name" temporary tables, and what is built on it
// (splitting scripts, counting parameters, finding a statement's table).

#include <QString>
#include <QStringList>
#include <QVector>

struct TTokenSQL {
    enum Tipo {
        Spazio,       // blanks and line breaks
        Commento,     // -- ... or /* ... */
        Stringa,      // 'text' (also $$text$$)
        IdentQuotato, // "name"
        Parentesi,    // [name]
        Temporanea,   // #name or ##name
        Parola,       // names and key words
        Numero,
        Parametro,    // ?
        Simbolo       // everything else, one character (two for "::", "<>", "<=", ">=", "!=", "||")
    };
    Tipo tipo = Simbolo;
    QString testo;

    bool parola(const char* p) const;             // a word equal to p, ignoring case
    bool simbolo(const char* s) const;            // the symbol s
    bool significativo() const { return tipo != Spazio && tipo != Commento; }
};

// The tokens one at a time: who needs only the first few stops there.
class TScannerSQL {
public:
    explicit TScannerSQL(const QString& sql) : m_sql(sql) {}
    // The next token's kind and place in the text; false at the end.
    bool Prossimo(TTokenSQL::Tipo& tipo, int& inizio, int& fine);
    bool Prossimo(TTokenSQL& t);
    // The next token that is neither blank nor comment.
    bool ProssimoSignificativo(TTokenSQL& t);

private:
    const QString& m_sql;
    int m_i = 0;
};

QVector<TTokenSQL> TokenizzaSQL(const QString& sql);
// The first tokens that are neither blanks nor comments, at most quanti of them.
QVector<TTokenSQL> PrimiTokenSignificativi(const QString& sql, int quanti);
QString UnisciToken(const QVector<TTokenSQL>& token);

// The statements of a script: split on ";" outside strings, names and comments, and on
// lines holding only "GO". Empty statements are dropped.
QStringList DividiScript(const QString& script);

// Number of "?" placeholders outside strings, names and comments.
int ContaParametri(const QString& sql);

// The plain name of a table token: quotes and brackets removed; a temporary name keeps its "#".
QString NomeDaToken(const TTokenSQL& t);

// The first table the statement reads or writes (after FROM, UPDATE, INTO, TABLE);
// empty when none is found.
QString NomeTabellaDaSQL(const QString& sql);

// A select on one table only, without joins, grouping, aggregates, DISTINCT or UNION: its rows can
// be written back. On success fills the table name and where the column list starts.
struct TSelectSemplice {
    QString tabella;
    int indiceDopoSelect = -1; // token index right after SELECT (and after a TOP clause)
};
bool AnalizzaSelectSemplice(const QVector<TTokenSQL>& token, TSelectSemplice& out);

// The statement's first word in lower case ("select", "update", "create", ...).
QString PrimaParola(const QString& sql);

// True for statements that change the schema (create, alter, drop, rename).
bool IsDDL(const QString& sql);
