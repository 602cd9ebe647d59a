/*
 * Decides which names may be written into SQL text, where a table name cannot be a bound
 * parameter. IsNomeSQL holds the rule for plain names, VerificaNomeSQL turns a refusal into an
 * exception, and NomeTabellaSQL accepts further table names by bracketing them.
 */
#include "database/NomeSQL.h"

#include "database/DBError.h"
#include "frame/LibFormati.h"

bool IsNomeSQL(const QString& Nome, bool Temporanea)
{
    QStringView n(Nome);
    // The prefix counts neither for the length nor as first character: "##t1" is judged as "t1",
    // and "#" alone fails as empty.
    if (Temporanea && n.startsWith(QLatin1String("##")))
        n = n.mid(2);
    else if (Temporanea && n.startsWith(QLatin1Char('#')))
        n = n.mid(1);
    if (n.isEmpty() || n.size() > LUNGHEZZA_MASSIMA_NOME_SQL)
        return false;
    for (qsizetype i = 0; i < n.size(); ++i) {
        const char16_t c = n[i].unicode();
        const bool lettera = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        const bool cifra = c >= u'0' && c <= u'9';
        if (!lettera && !(cifra && i > 0))
            return false;
    }
    return true;
}

QString MessaggioNomeSQLNonValido(const QString& Nome, const QString& Origine)
{
    QString n = Nome;
    // what the operator reads shows every character, line breaks too
    n.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return QStringLiteral("Nome non valido (%1): \"%2\". Sono ammessi lettere, cifre e \"_\", non una cifra "
                          "all'inizio, al massimo %3 caratteri")
        .arg(Origine, n, IntToStr(LUNGHEZZA_MASSIMA_NOME_SQL));
}

void VerificaNomeSQL(const QString& Nome, const QString& Origine, bool Temporanea)
{
    if (!IsNomeSQL(Nome, Temporanea))
        throw EDatabaseError(MessaggioNomeSQLNonValido(Nome, Origine), TTipoErroreDB::Uso);
}

// Plain and temporary names return unchanged; both "Righe 2024" and "[Righe 2024]" give "[Righe
// 2024]".
QString NomeTabellaSQL(const QString& Nome)
{
    if (IsNomeSQL(Nome, true))
        return Nome;
    const bool traParentesi = Nome.size() > 2 && Nome.startsWith(QLatin1Char('[')) && Nome.endsWith(QLatin1Char(']'));
    const QString interno = traParentesi ? Nome.mid(1, Nome.size() - 2) : Nome;
    // A "]" inside would close the brackets early and leave the rest to be read as SQL, so it is
    // refused, like blank names and control characters.
    bool contenibile = !interno.trimmed().isEmpty() && !interno.contains(QLatin1Char(']'));
    for (const QChar c : interno)
        contenibile = contenibile && c.unicode() >= 0x20;
    if (!contenibile)
        throw EDatabaseError(MessaggioNomeSQLNonValido(Nome, QStringLiteral("tabella")), TTipoErroreDB::Uso);
    return QLatin1Char('[') + interno + QLatin1Char(']');
}
