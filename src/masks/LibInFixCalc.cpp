/*
 * Evaluates an arithmetic expression given as text, by recursive descent over its characters.
 * CalcolaEspressione builds one reader per call; Valuta starts at Espressione, which calls Termine
 * for its operands, which calls Fattore, which comes back to Espressione for a bracket or a
 * function argument. The levels share one cursor, m_pos, and one failure record. The first failure
 * is the one kept, and the levels test m_errore after each descent so that nothing more is read.
 * Sums, products, quotients, EXP and SQR check the size of their result against 1e37 before
 * computing it.
 */
#include "masks/LibInFixCalc.h"

#include <QStringList>
#include <cmath>
#include <vector>

namespace {

// The same limit in two forms: sums compare against the value, while products, quotients,
// constants, EXP and SQR compare a decimal logarithm against the exponent. The two must change
// together.
constexpr double kMassimo = 1e37;
constexpr int kEsponenteMassimo = 37;
// Brackets and function arguments nest no deeper than this: each level costs stack,
// and the field holds enough "(" to exhaust it.
constexpr int kAnnidamentoMassimo = 100;

// One evaluation: reads the text by recursive descent and stops at the first failure,
// every level returning at once with the value it had.
class TLettore {
public:
    explicit TLettore(const QString& testo) : m_testo(testo) {}

    // Evaluates the whole text and fails if anything is left after a complete expression. For "2
    // 3" Espressione returns 2 with the cursor on position 3; that position is reported, and 2 is
    // still the value returned.
    double Valuta()
    {
        double v = Espressione();
        if (!m_errore) {
            SaltaSpazi();
            if (!Fine()) {
                m_errore = true;
                m_posizioneErrore = m_pos;
                m_testoErrore = QStringLiteral("Error:  expression followed by garbage");
            }
        }
        return v;
    }

    bool errore() const { return m_errore; }
    int posizioneErrore() const { return m_posizioneErrore; }
    const QString& testoErrore() const { return m_testoErrore; }

private:
    // Positions count from 1, so the end is reached when m_pos passes the length; an empty text is
    // at its end from the start.
    bool Fine() const { return m_pos > m_testo.size(); }
    // At the end this gives the null character, which is no operator, digit, letter or bracket, so
    // the loops on operators stop there without a test of their own.
    QChar Car() const { return Fine() ? QChar() : m_testo.at(m_pos - 1); }
    static bool IsCifra(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
    static bool IsLettera(QChar c)
    {
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
    }

    void SaltaSpazi()
    {
        while (!Fine() && Car() == QLatin1Char(' '))
            ++m_pos;
    }

    // Records the failure at the current position unless one is already held. Returns 0 so that a
    // caller can fail and return in one statement.
    double Errore(const QString& testo)
    {
        if (!m_errore) {
            m_errore = true;
            m_posizioneErrore = m_pos;
            m_testoErrore = QStringLiteral("Error:  ") + testo + QLatin1Char('.');
        }
        return 0;
    }

    // True (after the failure) when the text ends where an element was expected.
    bool FineInattesa(const char* elemento)
    {
        SaltaSpazi();
        if (!Fine())
            return false;
        Errore(QStringLiteral("end of expression encountered where ") + QLatin1String(elemento));
        return true;
    }

    // Adds and subtracts terms from left to right: "10-4-3" gives 6, then 3. A sign is taken only
    // at the start of an expression and covers the first term alone, so "-2*3+10" is -6+10 = 4,
    // while "2*-3" fails and "2*(-3)" is accepted.
    double Espressione()
    {
        // Counts the open levels and, being an object on the stack, takes its own level off at
        // whichever return is reached. The outermost expression counts as 1, so a hundred brackets
        // reach 101 and still pass.
        struct Livello {
            int& n;
            explicit Livello(int& contatore) : n(contatore) { ++n; }
            ~Livello() { --n; }
        } livello(m_annidamento);
        if (m_annidamento > kAnnidamentoMassimo + 1) // the outermost expression is in no bracket
            return Errore(QStringLiteral("expression nested too deeply"));
        if (FineInattesa("simple expression expected"))
            return 0;
        bool negativo = false;
        if (Car() == QLatin1Char('+') || Car() == QLatin1Char('-')) {
            negativo = Car() == QLatin1Char('-');
            ++m_pos;
            if (FineInattesa("term was expected"))
                return 0;
        }
        double v = Termine();
        if (m_errore)
            return v;
        if (negativo)
            v = -v;
        for (;;) {
            SaltaSpazi();
            const QChar op = Car();
            if (op != QLatin1Char('+') && op != QLatin1Char('-'))
                return v;
            ++m_pos;
            if (FineInattesa("term was expected"))
                return v;
            const double t = Termine();
            if (m_errore)
                return v;
            v = op == QLatin1Char('+') ? Somma(v, t) : Differenza(v, t);
            if (m_errore)
                return v;
        }
    }

    // Multiplies and divides from left to right, one level below the sums, which gives these
    // operators their precedence: "12/4*3" is 3*3 = 9, and "2+3*4" hands 12 to the sum.
    double Termine()
    {
        double v = Fattore();
        if (m_errore)
            return v;
        for (;;) {
            SaltaSpazi();
            const QChar op = Car();
            if (op != QLatin1Char('*') && op != QLatin1Char('/'))
                return v;
            ++m_pos;
            if (FineInattesa("factor expected"))
                return v;
            const double f = Fattore();
            if (m_errore)
                return v;
            v = op == QLatin1Char('*') ? Prodotto(v, f) : Quoziente(v, f);
            if (m_errore)
                return v;
        }
    }

    // Reads one operand, chosen by its first character. A number has to start with a digit, so
    // ".5" fails here.
    double Fattore()
    {
        SaltaSpazi();
        const QChar c = Car();
        if (c == QLatin1Char('(')) {
            ++m_pos;
            const double v = Espressione();
            if (m_errore)
                return v;
            SaltaSpazi();
            if (Fine()) {
                Errore(QStringLiteral("end of expression encountered where \")\" was expected"));
                return v;
            }
            if (Car() != QLatin1Char(')')) {
                Errore(QStringLiteral("expression not followed by \")\""));
                return v;
            }
            ++m_pos;
            return v;
        }
        if (IsCifra(c))
            return Numero();
        if (IsLettera(c))
            return Funzione();
        return Errore(QStringLiteral("function, unsigned number, or \"(\" expected"));
    }

    double Numero()
    {
        // The digits are kept as text and converted once, so that 0.1 reads as 0.1.
        double intero = 0;
        QString mantissa;
        while (!Fine() && IsCifra(Car())) {
            // Tested before another digit is added, which stops the integer part at about 38
            // significant digits. Leading zeros do not count, since intero stays 0.
            if (intero > 1e36)
                return Errore(QStringLiteral("constant is too big"));
            intero = intero * 10 + (Car().unicode() - '0');
            mantissa += Car();
            ++m_pos;
        }
        // Only a point starts the decimals. In "1,5" the number ends at 1 and the comma is left to
        // the caller: garbage at the outer level, a separator between function arguments.
        if (!Fine() && Car() == QLatin1Char('.')) {
            ++m_pos;
            if (Fine())
                return Errore(QStringLiteral("end of expression encountered where decimal part expected"));
            if (!IsCifra(Car()))
                return Errore(QStringLiteral("decimal part of real number is missing"));
            mantissa += QLatin1Char('.');
            while (!Fine() && IsCifra(Car())) {
                mantissa += Car();
                ++m_pos;
            }
        }
        int esponente = 0;
        if (!Fine() && (Car() == QLatin1Char('e') || Car() == QLatin1Char('E'))) {
            ++m_pos;
            if (Fine())
                return Errore(QStringLiteral("end of expression encountered where exponent expected"));
            bool negativo = false;
            if (Car() == QLatin1Char('+') || Car() == QLatin1Char('-')) {
                negativo = Car() == QLatin1Char('-');
                ++m_pos;
                if (Fine())
                    return Errore(QStringLiteral("end of expression encountered where exponent magnitude expected"));
            }
            if (!IsCifra(Car()))
                return Errore(QStringLiteral("nonnumeric exponent encountered"));
            while (!Fine() && IsCifra(Car())) {
                // Past the limit the digits are still consumed but no longer added, so a long
                // exponent cannot overflow the int: "1e99999" stops at 99.
                if (esponente <= kEsponenteMassimo)
                    esponente = esponente * 10 + (Car().unicode() - '0');
                ++m_pos;
            }
            // Tested before the sign is applied, so "1e-40" is refused too, not read as 0.
            if (esponente > kEsponenteMassimo)
                return Errore(QStringLiteral("magnitude of exponent is too large"));
            if (negativo)
                esponente = -esponente;
        }
        const double m = mantissa.toDouble();
        if (m == 0)
            return 0;
        // The decimal magnitude of the whole constant: "5e37" gives 0.7+37 and is too big,
        // "0.001e-36" gives -3-36 = -39 and reads as 0.
        const double grandezza = std::log10(m) + esponente;
        if (grandezza > kEsponenteMassimo)
            return Errore(QStringLiteral("constant is too big"));
        if (grandezza < -kEsponenteMassimo)
            return 0;
        if (esponente == 0)
            return m;
        // Joining the exponent to the digits ("1.5" and 2 become "1.5e2") keeps this to a single
        // conversion, with no rounding from a multiplication by a power of ten.
        return (mantissa + QLatin1Char('e') + QString::number(esponente)).toDouble();
    }

    // Reads a name, its optional argument list, then computes. The name ends at the first
    // character that is not a letter, so "SIN2" is SIN without an argument and fails for that.
    double Funzione()
    {
        QString nome;
        while (!Fine() && IsLettera(Car())) {
            nome += Car().toUpper();
            ++m_pos;
        }
        const QString citato = QLatin1Char('"') + nome + QLatin1Char('"');
        static const QStringList kNomi{QStringLiteral("ABS"), QStringLiteral("ARCTAN"), QStringLiteral("COS"),
                                       QStringLiteral("EXP"), QStringLiteral("LN"),     QStringLiteral("PI"),
                                       QStringLiteral("SIN"), QStringLiteral("SQR"),    QStringLiteral("SQRT")};
        if (!kNomi.contains(nome))
            return Errore(QStringLiteral("the function ") + citato + QStringLiteral(" is unrecognized"));

        std::vector<double> argomenti;
        SaltaSpazi();
        if (Car() == QLatin1Char('(')) {
            ++m_pos;
            SaltaSpazi();
            // An empty list counts the same as no list: "PI" and "PI()" both work, and "SIN()" is
            // reported as lacking its argument.
            if (Car() == QLatin1Char(')')) {
                ++m_pos;
            } else {
                for (;;) {
                    const double a = Espressione();
                    if (m_errore)
                        return 0;
                    argomenti.push_back(a);
                    SaltaSpazi();
                    if (Fine())
                        return Errore(QStringLiteral("\")\" to terminate function arguments is missing"));
                    if (Car() == QLatin1Char(')')) {
                        ++m_pos;
                        break;
                    }
                    if (Car() != QLatin1Char(','))
                        return Errore(QStringLiteral("comma missing from function arguments"));
                    ++m_pos;
                }
            }
        }

        // The two checks that follow leave exactly one argument for the functions other than PI,
        // which is what makes argomenti.front() below valid.
        const size_t attesi = nome == QLatin1String("PI") ? 0 : 1;
        if (argomenti.size() > attesi)
            return Errore(QStringLiteral("extraneous argument supplied to function ") + citato);
        if (argomenti.size() < attesi)
            return Errore(QStringLiteral("argument to ") + citato + QStringLiteral(" is missing"));
        if (nome == QLatin1String("PI"))
            return 4 * std::atan(1.0);
        const double x = argomenti.front();
        if (nome == QLatin1String("ABS"))
            return std::fabs(x);
        if (nome == QLatin1String("ARCTAN"))
            return std::atan(x);
        if (nome == QLatin1String("COS"))
            return std::cos(x);
        if (nome == QLatin1String("SIN"))
            return std::sin(x);
        if (nome == QLatin1String("EXP")) {
            // Dividing by ln 10 gives the result's decimal exponent: EXP(100) would be about
            // 10^43.4 and overflows, EXP(-100) is below the range and becomes 0.
            const double g = x / std::log(10.0);
            if (g > kEsponenteMassimo)
                return Errore(QStringLiteral("overflow detected while calculating ") + citato);
            return g < -kEsponenteMassimo ? 0 : std::exp(x);
        }
        if (nome == QLatin1String("LN")) {
            if (x <= 0)
                return Errore(QStringLiteral("argument to ") + citato + QStringLiteral(" is other than positive"));
            return std::log(x);
        }
        // SQR is the square and SQRT the root. SQR(1e20) has magnitude 2*20 = 40 and fails before
        // the product is made.
        if (nome == QLatin1String("SQR")) {
            if (x == 0)
                return 0;
            const double g = 2 * std::log(std::fabs(x)) / std::log(10.0);
            if (g > kEsponenteMassimo)
                return Errore(QStringLiteral("overflow detected during calculation of ") + citato);
            return g < -kEsponenteMassimo ? 0 : x * x;
        }
        // SQRT
        if (x < 0)
            return Errore(QStringLiteral("argument to ") + citato + QStringLiteral(" is negative"));
        return std::sqrt(x);
    }

    double Somma(double a, double b)
    {
        // Only operands of the same sign can leave the range. The limit is moved to the other side
        // of the comparison: with a = 6e36 and b = 5e36, a exceeds 1e37 - b = 5e36, so the sum is
        // refused.
        if ((a > 0 && b > 0 && a > kMassimo - b) || (a < 0 && b < 0 && a < -kMassimo - b))
            return Errore(QStringLiteral("overflow detected during addition"));
        return a + b;
    }

    double Differenza(double a, double b)
    {
        // The mirror of Somma: here the result can grow only when the signs differ.
        if ((a < 0 && b > 0 && a < -kMassimo + b) || (a > 0 && b < 0 && a > kMassimo + b))
            return Errore(QStringLiteral("overflow detected during subtraction"));
        return a - b;
    }

    double Prodotto(double a, double b)
    {
        if (a == 0 || b == 0)
            return 0;
        // Adding the logarithms gives the product's magnitude in advance: 1e20 * 1e20 gives 40 and
        // fails, 1e-20 * 1e-20 gives -40 and becomes 0.
        const double g = std::log10(std::fabs(a)) + std::log10(std::fabs(b));
        if (g > kEsponenteMassimo)
            return Errore(QStringLiteral("overflow detected during multiplication"));
        return g < -kEsponenteMassimo ? 0 : a * b;
    }

    double Quoziente(double a, double b)
    {
        // Comes before the test on a, so that 0/0 is a division by zero and not 0.
        if (b == 0)
            return Errore(QStringLiteral("division by zero attempted"));
        if (a == 0)
            return 0;
        const double g = std::log10(std::fabs(a)) - std::log10(std::fabs(b));
        if (g > kEsponenteMassimo)
            return Errore(QStringLiteral("overflow detected during division"));
        return g < -kEsponenteMassimo ? 0 : a / b;
    }

    // A reference, not a copy: the text must outlive the reader.
    const QString& m_testo;
    int m_pos = 1;
    int m_annidamento = 0;
    bool m_errore = false;
    int m_posizioneErrore = 0;
    QString m_testoErrore;
};

} // namespace

void CalcolaEspressione(const QString& espressione, double& valore, int& posizioneErrore, QString* testoErrore)
{
    TLettore lettore(espressione);
    valore = lettore.Valuta();
    // 0 is kept for success, so a failure reports at least 1. An empty text fails at position 1;
    // "1+" fails at 3, one past its end.
    posizioneErrore = lettore.errore() ? qMax(1, lettore.posizioneErrore()) : 0;
    if (testoErrore)
        *testoErrore = lettore.testoErrore();
}
