/*
 * Compiles a filter text into a tree and evaluates that tree against the values of one row.
 * Compila runs the Parser, a recursive descent over the SQL tokens that resolves field names to
 * indexes and throws a QString as the reason when the text cannot be read. The tree ends up in an
 * Espressione, whose Valuta walks it through valuta, with confronta doing the typed comparisons.
 * The tree holds field indexes and not names, so a row must carry its values in the order of the
 * fields given to Compila.
 */
#include "database/engine/FiltroDataSet.h"

#include "database/engine/DataSet.h"
#include "database/engine/SqlTesto.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <optional>

TFiltroEspressione::~TFiltroEspressione() = default;

namespace {

struct Operando {
    int campo = -1;   // a field, or
    QVariant valore;  // a constant (invalid: NULL)
};

struct Nodo;
using PNodo = std::unique_ptr<Nodo>;

// What one evaluation needs at every level of the tree. The pointers are borrowed from the caller
// of Valuta and from the Espressione, so a Contesto must not outlive the call.
struct Contesto {
    const TValoriRiga* valori;
    const TFieldDefs* campi;
    bool ignoraMaiuscole;
    bool parziale;
};

// One shape serves all kinds of node: E and O use both a and b, Non uses a alone, and the other
// kinds are leaves that use sx and, except IsNull, dx. The parser fills what the kind needs, and
// valuta relies on it without checking.
struct Nodo {
    enum Tipo { E, O, Non, Confronto, Like, IsNull, In } tipo = Confronto;
    PNodo a, b;
    Operando sx;
    QVector<Operando> dx; // one for comparisons and like, several for in
    QString op;
    bool negato = false;
};

QVariant valoreDi(const Operando& o, const Contesto& c)
{
    return o.campo >= 0 ? c.valori->value(o.campo) : o.valore;
}

TFieldType tipoDi(const Operando& o, const Contesto& c)
{
    // A constant has no kind of its own; confronta then takes the kind from the other side.
    return o.campo >= 0 ? (*c.campi)[o.campo].DataType : ftUnknown;
}

// -1, 0, 1; nullopt when the two cannot be compared (a NULL on either side).
std::optional<int> confronta(const Operando& x, const Operando& y, const Contesto& c, bool perUguale)
{
    QVariant a = valoreDi(x, c);
    QVariant b = valoreDi(y, c);
    // The left field decides how both sides are read, else the right one, so "10 < importo"
    // compares as numbers just as "importo > 10" does. Between two constants the kind stays
    // ftUnknown and they compare as texts.
    const TFieldType t = tipoDi(x, c) != ftUnknown ? tipoDi(x, c) : tipoDi(y, c);
    if (!a.isValid() || !b.isValid())
        return std::nullopt;
    if (IsTipoNumerico(t)) {
        TFieldDef d;
        d.DataType = ftFloat;
        double da = 0, db = 0;
        try {
            da = ConvertiValoreCampo(a, d).toDouble();
            db = ConvertiValoreCampo(b, d).toDouble();
        } catch (...) {
            return std::nullopt;
        }
        // Equality allows for binary rounding: the margin is a billionth of the larger value, and
        // at least 1e-9. Around 150000 that is 0.00015. Since the test comes before the ordering,
        // two values within the margin are neither less nor greater.
        if (std::fabs(da - db) <= 1e-9 * std::max({1.0, std::fabs(da), std::fabs(db)}))
            return 0;
        return da < db ? -1 : 1;
    }
    if (t == ftDate || t == ftDateTime) {
        TFieldDef d;
        // Both sides are read as date and time even for an ftDate field, so one comparison serves
        // the two kinds. A side that cannot be read makes the pair incomparable instead of failing
        // the whole filter.
        d.DataType = ftDateTime;
        QDateTime da, db;
        try {
            da = ConvertiValoreCampo(a, d).toDateTime();
            db = ConvertiValoreCampo(b, d).toDateTime();
        } catch (...) {
            return std::nullopt;
        }
        if (!da.isValid() || !db.isValid())
            return std::nullopt;
        return da == db ? 0 : (da < db ? -1 : 1);
    }
    QString sa = TestoValoreCampo(a, tipoDi(x, c));
    QString sb = TestoValoreCampo(b, tipoDi(y, c));
    const Qt::CaseSensitivity cs = c.ignoraMaiuscole ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // With partial compare on, 'ROS*' against a field tests for the prefix "ROS". The result is
    // just 0 or 1, with no order in it, which is why this is limited to callers that ask about
    // equality: the "=" operator and the IN list.
    if (perUguale && c.parziale && y.campo < 0 && sb.endsWith(QLatin1Char('*'))) {
        sb.chop(1);
        return sa.startsWith(sb, cs) ? 0 : 1;
    }
    const int r = sa.compare(sb, cs);
    return r == 0 ? 0 : (r < 0 ? -1 : 1);
}

// Truth has two values here, unlike in SQL: a comparison with a NULL is simply false. So "not
// (campo = 1)" is true for a row where campo is NULL. E and O stop at the left side when that
// settles the result.
bool valuta(const Nodo& n, const Contesto& c)
{
    switch (n.tipo) {
    case Nodo::E: return valuta(*n.a, c) && valuta(*n.b, c);
    case Nodo::O: return valuta(*n.a, c) || valuta(*n.b, c);
    case Nodo::Non: return !valuta(*n.a, c);
    case Nodo::IsNull: {
        const QVariant v = valoreDi(n.sx, c);
        return (!v.isValid()) != n.negato;
    }
    case Nodo::In: {
        bool trovato = false;
        for (const Operando& o : n.dx) {
            const auto r = confronta(n.sx, o, c, true);
            if (r && *r == 0) {
                trovato = true;
                break;
            }
        }
        // An item that cannot be compared counts as not found, so a NULL field fails "in" and
        // passes "not in".
        return trovato != n.negato;
    }
    case Nodo::Like: {
        const QVariant v = valoreDi(n.sx, c);
        const QVariant p = valoreDi(n.dx.front(), c);
        if (!v.isValid() || !p.isValid())
            return n.negato;
        const QString testo = TestoValoreCampo(v, tipoDi(n.sx, c));
        const QString pattern = TestoValoreCampo(p, tipoDi(n.dx.front(), c));
        QString re;
        // The pattern becomes a regular expression one character at a time, everything but the two
        // wildcards escaped: 'A.B%' turns into "A\.B.*". It is anchored below because LIKE must
        // cover the whole text, and the dot is let match line breaks so that '%' can span the
        // lines of a memo.
        for (const QChar ch : pattern) {
            if (ch == QLatin1Char('%'))
                re += QStringLiteral(".*");
            else if (ch == QLatin1Char('_'))
                re += QLatin1Char('.');
            else
                re += QRegularExpression::escape(QString(ch));
        }
        QRegularExpression rx(QRegularExpression::anchoredPattern(re),
                              (c.ignoraMaiuscole ? QRegularExpression::CaseInsensitiveOption : QRegularExpression::NoPatternOption)
                                  | QRegularExpression::DotMatchesEverythingOption);
        return rx.match(testo).hasMatch() != n.negato;
    }
    case Nodo::Confronto: {
        const auto r = confronta(n.sx, n.dx.front(), c, n.op == QLatin1String("="));
        if (!r)
            return false;
        if (n.op == QLatin1String("="))
            return *r == 0;
        if (n.op == QLatin1String("<>") || n.op == QLatin1String("!="))
            return *r != 0;
        if (n.op == QLatin1String("<"))
            return *r < 0;
        if (n.op == QLatin1String(">"))
            return *r > 0;
        if (n.op == QLatin1String("<="))
            return *r <= 0;
        if (n.op == QLatin1String(">="))
            return *r >= 0;
        return false;
    }
    }
    return false;
}

// Each method reads from m_pos and leaves it after the last token it used. The field list is held
// by reference and must live as long as the parser. Errors leave as a thrown QString, which
// Compila catches.
class Parser {
public:
    Parser(const QString& testo, const TFieldDefs& campi) : m_campi(campi)
    {
        // Tokens without meaning are dropped here, so the grammar below can look at the next token
        // without skipping anything.
        for (const TTokenSQL& t : TokenizzaSQL(testo))
            if (t.significativo())
                m_t.push_back(t);
    }

    PNodo analizza()
    {
        PNodo n = espressione();
        // Tokens left over mean that the text holds more than one expression, as in "a = 1 b = 2",
        // and the whole filter is refused.
        if (m_pos < m_t.size())
            throw QStringLiteral("testo inatteso: ") + m_t[m_pos].testo;
        return n;
    }

private:
    bool fine() const { return m_pos >= m_t.size(); }
    const TTokenSQL& cur() const
    {
        // Past the end an empty token stands in, so the methods can test for the next word without
        // indexing m_t out of range.
        static const TTokenSQL vuoto;
        return fine() ? vuoto : m_t[m_pos];
    }

    // The lowest precedence. Each operand of "or" is a whole termine, so "a = 1 or b = 2 and c =
    // 3" reads as "a = 1 or (b = 2 and c = 3)". Repeated operators lean to the left.
    PNodo espressione()
    {
        PNodo a = termine();
        while (!fine() && cur().parola("or")) {
            ++m_pos;
            auto n = std::make_unique<Nodo>();
            n->tipo = Nodo::O;
            n->a = std::move(a);
            n->b = termine();
            a = std::move(n);
        }
        return a;
    }

    PNodo termine()
    {
        PNodo a = fattore();
        while (!fine() && cur().parola("and")) {
            ++m_pos;
            auto n = std::make_unique<Nodo>();
            n->tipo = Nodo::E;
            n->a = std::move(a);
            n->b = fattore();
            a = std::move(n);
        }
        return a;
    }

    PNodo fattore()
    {
        if (fine())
            throw QStringLiteral("espressione incompleta");
        // "not" takes just the next factor: "not a = 1 and b = 2" negates the first comparison
        // alone. A parenthesis is needed to negate more.
        if (cur().parola("not")) {
            ++m_pos;
            auto n = std::make_unique<Nodo>();
            n->tipo = Nodo::Non;
            n->a = fattore();
            return n;
        }
        if (cur().simbolo("(")) {
            ++m_pos;
            PNodo n = espressione();
            if (!cur().simbolo(")"))
                throw QStringLiteral("manca una parentesi chiusa");
            ++m_pos;
            return n;
        }
        auto n = std::make_unique<Nodo>();
        n->sx = operando();
        if (cur().parola("is")) {
            ++m_pos;
            n->tipo = Nodo::IsNull;
            if (cur().parola("not")) {
                n->negato = true;
                ++m_pos;
            }
            if (!cur().parola("null"))
                throw QStringLiteral("atteso NULL");
            ++m_pos;
            return n;
        }
        // This is the infix "not" of "not like" and "not in". Before any other operator it is
        // refused further down, so negato is set on no node that would ignore it.
        if (cur().parola("not")) {
            n->negato = true;
            ++m_pos;
        }
        if (cur().parola("like")) {
            ++m_pos;
            n->tipo = Nodo::Like;
            n->dx.push_back(operando());
            return n;
        }
        if (cur().parola("in")) {
            ++m_pos;
            n->tipo = Nodo::In;
            if (!cur().simbolo("("))
                throw QStringLiteral("attesa una parentesi dopo IN");
            ++m_pos;
            // One operand is read before a comma or the closing parenthesis is looked for, so a
            // list holds at least one item.
            for (;;) {
                n->dx.push_back(operando());
                if (cur().simbolo(",")) {
                    ++m_pos;
                    continue;
                }
                if (cur().simbolo(")")) {
                    ++m_pos;
                    break;
                }
                throw QStringLiteral("lista IN non chiusa");
            }
            return n;
        }
        if (n->negato)
            throw QStringLiteral("NOT fuori posto");
        static const char* const operatori[] = {"=", "<>", "!=", "<", ">", "<=", ">="};
        for (const char* op : operatori) {
            if (cur().simbolo(op)) {
                ++m_pos;
                n->tipo = Nodo::Confronto;
                n->op = QLatin1String(op);
                n->dx.push_back(operando());
                return n;
            }
        }
        throw QStringLiteral("atteso un operatore di confronto dopo ") + m_t[m_pos - 1].testo;
    }

    Operando operando()
    {
        if (fine())
            throw QStringLiteral("espressione incompleta");
        const TTokenSQL t = cur();
        ++m_pos;
        Operando o;
        switch (t.tipo) {
        case TTokenSQL::Stringa:
            // The outer quotes go and a doubled quote becomes one: 'L''Aquila' gives L'Aquila.
            o.valore = t.testo.mid(1, t.testo.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
            return o;
        case TTokenSQL::IdentQuotato:
            // a double-quoted constant, as the old filters wrote texts
            o.valore = NomeDaToken(t);
            return o;
        case TTokenSQL::Numero: o.valore = t.testo.toDouble(); return o;
        case TTokenSQL::Simbolo:
            if (t.simbolo("-") && !fine() && cur().tipo == TTokenSQL::Numero) {
                o.valore = -cur().testo.toDouble();
                ++m_pos;
                return o;
            }
            break;
        case TTokenSQL::Parola:
            // The operand stays with campo at -1 and an invalid value, which is how NULL is told.
            // The test covers the bare word only, so a field of that name can still be reached
            // between brackets.
            if (t.parola("null"))
                return o;
            [[fallthrough]];
        case TTokenSQL::Parentesi: {
            const QString nome = NomeDaToken(t);
            // Names match without regard to case, and with duplicate names the first field is
            // taken.
            for (int i = 0; i < m_campi.size(); ++i) {
                if (m_campi[i].Name.compare(nome, Qt::CaseInsensitive) == 0) {
                    o.campo = i;
                    return o;
                }
            }
            throw QStringLiteral("campo non trovato: ") + nome;
        }
        default: break;
        }
        throw QStringLiteral("valore non valido: ") + t.testo;
    }

    const TFieldDefs& m_campi;
    QVector<TTokenSQL> m_t;
    int m_pos = 0;
};

// Owns the tree and its own copy of the field definitions, so a compiled filter does not depend on
// the list it was compiled from.
class Espressione : public TFiltroEspressione {
public:
    Espressione(PNodo radice, TFieldDefs campi) : m_radice(std::move(radice)), m_campi(std::move(campi)) {}
    bool Valuta(const TValoriRiga& valori, bool ignoraMaiuscole, bool confrontoParziale) const override
    {
        const Contesto c{&valori, &m_campi, ignoraMaiuscole, confrontoParziale};
        return valuta(*m_radice, c);
    }

private:
    PNodo m_radice;
    TFieldDefs m_campi;
};

} // namespace

// The reason is written through errore if the caller passed one; on success errore is left as it
// was. Only the parser's QString is caught, and any other exception passes through.
std::unique_ptr<TFiltroEspressione> TFiltroEspressione::Compila(const QString& testo, const TFieldDefs& campi,
                                                                QString* errore)
{
    try {
        Parser p(testo, campi);
        return std::make_unique<Espressione>(p.analizza(), campi);
    } catch (const QString& motivo) {
        if (errore)
            *errore = motivo;
        return nullptr;
    }
}
