/*
 * Decides whether a name read from outside may stand in statement text, and words the refusal when
 * it may not. IsNomeSQL applies the character, length and reserved-word rules; VerificaNomeSQL
 * turns a refusal into an exception. NomeTabellaSQL is more lenient, putting a name that fails
 * those rules between brackets when they can hold it.
 */
#include "database/engine/NomeSQL.h"

#include "database/engine/DBError.h"
#include "frame/LibFormati.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// PostgreSQL's reserved words (also those that may name a function or a type, never a
// table), and SQLite's words that cannot stand for a name, in lower case and order.
constexpr const char* kParoleRiservate[] = {
    "add", "all", "alter", "analyse", "analyze", "and", "any", "array", "as", "asc", "asymmetric",
    "authorization", "autoincrement", "between", "binary", "both", "case", "cast", "check", "collate",
    "collation", "column", "commit", "concurrently", "constraint", "create", "cross", "current_catalog",
    "current_date", "current_role", "current_schema", "current_time", "current_timestamp", "current_user",
    "default", "deferrable", "delete", "desc", "distinct", "do", "drop", "else", "end", "escape", "except",
    "exists", "false", "fetch", "for", "foreign", "freeze", "from", "full", "grant", "group", "having", "if",
    "ilike", "in", "index", "initially", "inner", "insert", "intersect", "into", "is", "isnull", "join",
    "lateral", "leading", "left", "like", "limit", "localtime", "localtimestamp", "natural", "not", "nothing",
    "notnull", "null", "offset", "on", "only", "or", "order", "outer", "overlaps", "placing", "primary",
    "raise", "references", "returning", "right", "select", "session_user", "set", "similar", "some",
    "symmetric", "table", "tablesample", "then", "to", "trailing", "transaction", "true", "union", "unique",
    "update", "user", "using", "values", "variadic", "verbose", "when", "where", "window", "with",
};

} // namespace

bool IsParolaRiservataSQL(QStringView Nome)
{
    // The listed words run from 2 characters ("as") to 17 ("current_timestamp"), so other lengths
    // skip the search. A longer word added to the list needs this limit raised.
    if (Nome.size() < 2 || Nome.size() > 17)
        return false;
    const QString minuscolo = Nome.toString().toLower();
    const QByteArray parola = minuscolo.toLatin1();
    // Binary search needs the list in strict strcmp order: a word added out of place could make
    // itself or others go unfound.
    return std::binary_search(std::begin(kParoleRiservate), std::end(kParoleRiservate), parola.constData(),
                              [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
}

bool IsNomeSQL(const QString& Nome, bool Temporanea)
{
    QStringView n(Nome);
    // The double prefix is tested first: taking one "#" off "##tmp" would leave "#tmp", which the
    // character test refuses. The length limit applies to what remains, so a lone "#" is refused
    // as empty.
    if (Temporanea && n.startsWith(QLatin1String("##")))
        n = n.mid(2);
    else if (Temporanea && n.startsWith(QLatin1Char('#')))
        n = n.mid(1);
    if (n.isEmpty() || n.size() > LUNGHEZZA_MASSIMA_NOME_SQL)
        return false;
    for (qsizetype i = 0; i < n.size(); ++i) {
        const char16_t c = n[i].unicode();
        // Plain ASCII ranges rather than Unicode classes, so an accented letter is refused. A
        // digit passes only after the first position: "t2024" is accepted, "2024" is not.
        const bool lettera = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        const bool cifra = c >= u'0' && c <= u'9';
        if (!lettera && !(cifra && i > 0))
            return false;
    }
    return !IsParolaRiservataSQL(n);
}

QString MessaggioNomeSQLNonValido(const QString& Nome, const QString& Origine)
{
    QString n = Nome;
    // what the operator reads shows every character, line breaks and tabs too
    n.replace(QLatin1Char('\r'), QLatin1String("\\r"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"))
        .replace(QLatin1Char('\t'), QLatin1String("\\t"));
    if (IsParolaRiservataSQL(Nome))
        return QStringLiteral("Nome non valido (%1): \"%2\" è una parola riservata del linguaggio SQL e non può "
                              "essere usato come nome di tabella o di colonna")
            .arg(Origine, n);
    // The arguments are filled in a single pass, so a "%1" inside the name is shown as it is and
    // not replaced.
    return QStringLiteral("Nome non valido (%1): \"%2\". Sono ammessi lettere, cifre e \"_\", non una cifra "
                          "all'inizio, al massimo %3 caratteri")
        .arg(Origine, n, IntToStr(LUNGHEZZA_MASSIMA_NOME_SQL));
}

void VerificaNomeSQL(const QString& Nome, const QString& Origine, bool Temporanea)
{
    if (!IsNomeSQL(Nome, Temporanea))
        throw EDatabaseError(MessaggioNomeSQLNonValido(Nome, Origine), TTipoErroreDB::Uso);
}

QString NomeTabellaSQL(const QString& Nome)
{
    if (IsNomeSQL(Nome, true))
        return Nome;
    // A name already in brackets is unwrapped first, so "[123]" comes back as "[123]" and not
    // wrapped twice. "[]" is too short to count as bracketed and is refused below for its "]".
    const bool traParentesi = Nome.size() > 2 && Nome.startsWith(QLatin1Char('[')) && Nome.endsWith(QLatin1Char(']'));
    const QString interno = traParentesi ? Nome.mid(1, Nome.size() - 2) : Nome;
    // A "]" would end the quoted name early, so the text after it would be read as part of the
    // statement. Blank names are refused too.
    bool contenibile = !interno.trimmed().isEmpty() && !interno.contains(QLatin1Char(']'));
    for (const QChar c : interno)
        contenibile = contenibile && c.unicode() >= 0x20;
    if (!contenibile)
        throw EDatabaseError(MessaggioNomeSQLNonValido(Nome, QStringLiteral("tabella")), TTipoErroreDB::Uso);
    // Digits-only names and reserved words end here: "123" becomes "[123]" and "select" becomes
    // "[select]".
    return QLatin1Char('[') + interno + QLatin1Char(']');
}
