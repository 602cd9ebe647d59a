/*
 * Evaluates arithmetic expressions given as text and checks the value, the error position and the
 * error message together. Position 0 means success; otherwise it is a one-based position in the
 * text, often one past its end when something is missing. The tables cover accepted grammar first,
 * then failures with their exact messages. The remaining tests check that a failure leaves nothing
 * behind for the next evaluation, that positions stay correct in long texts, and that nesting
 * stops at a fixed depth.
 */
#include "masks/LibInFixCalc.h"

#include "StampaQString.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {
// The three outputs of one evaluation. A position of 0 reads as success, so tests that expect a
// failure must check for a position other than 0.
struct Esito {
    double valore = 0;
    int posizione = 0;
    QString errore;
};

// Starts from a fresh Esito on every call, so no output of an earlier evaluation can show up in
// the result.
Esito Calcola(const char* espressione)
{
    Esito e;
    CalcolaEspressione(QString::fromLatin1(espressione), e.valore, e.posizione, &e.errore);
    return e;
}
} // namespace

TEST(InFixCalc, Grammar)
{
    struct Caso {
        const char* espressione;
        double atteso;
    };
    // Operators of equal rank group from the left: 10-4-3 is 3, not 9, and 100/10/5 is 2, not 50.
    // A sign is accepted at the start of an expression or of a bracket, hence the brackets in
    // 2*(-3). Function names ignore case, and blanks may surround any part.
    const Caso casi[] = {
        {"2+3*4", 14},          {"(2+3)*4", 20},        {"-2*3", -6},           {"2*(-3)", -6},
        {"+5", 5},              {"10-4-3", 3},          {"100/10/5", 2},        {" 2 * ( 3 + 4 ) ", 14},
        {"sqrt(16)+abs(0-2)", 6}, {"SqRt(16)", 4},      {"1.5e2", 150},         {"1.5E+2", 150},
        {"25e-1", 2.5},         {"0.1+0.2", 0.3},       {"sqr(3)", 9},          {"sqr(0)", 0},
        {"ln(exp(2))", 2},      {"cos(0)", 1},          {"sin(0)", 0},          {"arctan(0)", 0},
        {"abs ( -3 )", 3},      {"0.5e-37", 0},           {"2*1e-20*1e-20", 0},   {"exp(-100)", 0},
        {"1234.56", 1234.56},   {"-(2+3)", -5},
    };
    for (const Caso& c : casi) {
        const Esito e = Calcola(c.espressione);
        EXPECT_EQ(e.posizione, 0) << c.espressione << " " << e.errore.toStdString();
        // The tolerance is absolute: it absorbs binary rounding in 0.1+0.2, and it makes results
        // as tiny as 2e-40 count as zero.
        EXPECT_NEAR(e.valore, c.atteso, 1e-12) << c.espressione;
    }
    // The constant is accepted bare or with empty brackets, while an argument inside them is an
    // error, as the next test shows.
    EXPECT_DOUBLE_EQ(Calcola("pi").valore, 4 * std::atan(1.0));
    EXPECT_DOUBLE_EQ(Calcola("PI()").valore, 4 * std::atan(1.0));
}

TEST(InFixCalc, Errors)
{
    struct Caso {
        const char* espressione;
        int posizione;
        const char* errore;
        double valore; // what was reached before the failure
    };
    // A syntax error points at the character that does not fit, as the comma at position 2 of
    // "2,5", or one past the end when the text stops early: "2+" gives 3. Errors found by
    // calculating come after the operand or argument has been read, so "1/0" gives 4. The numeric
    // limit is far below that of a double: 9e36 is accepted, but 9e36+9e36, which is 1.8e37,
    // overflows.
    const Caso casi[] = {
        {"", 1, "Error:  end of expression encountered where simple expression expected.", 0},
        {"   ", 4, "Error:  end of expression encountered where simple expression expected.", 0},
        {"-", 2, "Error:  end of expression encountered where term was expected.", 0},
        {"2+", 3, "Error:  end of expression encountered where term was expected.", 2},
        {"2*", 3, "Error:  end of expression encountered where factor expected.", 2},
        {"2*-3", 3, "Error:  function, unsigned number, or \"(\" expected.", 2},
        {".5", 1, "Error:  function, unsigned number, or \"(\" expected.", 0},
        {"(2+3", 5, "Error:  end of expression encountered where \")\" was expected.", 5},
        {"(2+3]", 5, "Error:  expression not followed by \")\".", 5},
        {"3 4", 3, "Error:  expression followed by garbage", 3},
        {"2,5", 2, "Error:  expression followed by garbage", 2},
        {"1/0", 4, "Error:  division by zero attempted.", 0},
        {"0/0", 4, "Error:  division by zero attempted.", 0},
        {"1.", 3, "Error:  end of expression encountered where decimal part expected.", 0},
        {"1.x", 3, "Error:  decimal part of real number is missing.", 0},
        {"1e", 3, "Error:  end of expression encountered where exponent expected.", 0},
        {"1e-", 4, "Error:  end of expression encountered where exponent magnitude expected.", 0},
        {"1ex", 3, "Error:  nonnumeric exponent encountered.", 0},
        {"1e38", 5, "Error:  magnitude of exponent is too large.", 0},
        {"1e-38", 6, "Error:  magnitude of exponent is too large.", 0},
        {"9e37", 5, "Error:  constant is too big.", 0},
        {"99999999999999999999999999999999999999", 38, "Error:  constant is too big.", 0},
        {"sqrt(-1)", 9, "Error:  argument to \"SQRT\" is negative.", 0},
        {"ln(0)", 6, "Error:  argument to \"LN\" is other than positive.", 0},
        {"max(1,2)", 4, "Error:  the function \"MAX\" is unrecognized.", 0},
        {"abs(1,2)", 9, "Error:  extraneous argument supplied to function \"ABS\".", 0},
        {"pi(1)", 6, "Error:  extraneous argument supplied to function \"PI\".", 0},
        {"abs", 4, "Error:  argument to \"ABS\" is missing.", 0},
        {"abs()", 6, "Error:  argument to \"ABS\" is missing.", 0},
        {"abs(1", 6, "Error:  \")\" to terminate function arguments is missing.", 0},
        {"abs(1;2)", 6, "Error:  comma missing from function arguments.", 0},
        {"exp(100)", 9, "Error:  overflow detected while calculating \"EXP\".", 0},
        {"sqr(1e20)", 10, "Error:  overflow detected during calculation of \"SQR\".", 0},
        {"1e36*1e36", 10, "Error:  overflow detected during multiplication.", 0},
        {"1e36/1e-36", 11, "Error:  overflow detected during division.", 0},
        {"9e36+9e36", 10, "Error:  overflow detected during addition.", 0},
        {"-9e36-9e36", 11, "Error:  overflow detected during subtraction.", 0},
        {"9e36-(-9e36)", 13, "Error:  overflow detected during subtraction.", 0},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.espressione);
        const Esito e = Calcola(c.espressione);
        EXPECT_EQ(e.errore, QString::fromLatin1(c.errore));
        EXPECT_EQ(e.posizione, c.posizione);
        EXPECT_DOUBLE_EQ(e.valore, c.valore);
    }
}

TEST(InFixCalc, EachEvaluationStartsClean)
{
    // Calcola hands out new output variables each time, so an error still present after 6/3 could
    // only have been kept inside the calculator.
    Esito e = Calcola("1/0");
    EXPECT_NE(e.posizione, 0);
    e = Calcola("6/3");
    EXPECT_EQ(e.posizione, 0);
    EXPECT_EQ(e.errore, QString());
    EXPECT_DOUBLE_EQ(e.valore, 2);
}

TEST(InFixCalc, PositionBeyond255IsStillAFailure)
{
    // A position kept in one byte would wrap to 0 and read as success.
    const QByteArray lunga = QByteArray(300, ' ') + "2+";
    // The 300 blanks count towards the position: "2+" fills 301 and 302, and the missing term is
    // reported at 303.
    Esito e;
    CalcolaEspressione(QString::fromLatin1(lunga), e.valore, e.posizione, &e.errore);
    EXPECT_EQ(e.posizione, 303);
}

TEST(InFixCalc, BracketsNestedTooDeeplyAreAFailureNotACrash)
{
    // Builds a balanced expression with the given number of levels; the opening text may include a
    // function name or a sign, but must open exactly one bracket for the closing side to match.
    const auto annidata = [](const QString& apertura, int livelli, const QString& dentro) {
        return apertura.repeated(livelli) + dentro + QStringLiteral(")").repeated(livelli);
    };
    const QString errore = QStringLiteral("Error:  expression nested too deeply.");
    Esito e;
    CalcolaEspressione(annidata(QStringLiteral("("), 100, QStringLiteral("2")), e.valore, e.posizione, &e.errore);
    EXPECT_EQ(e.posizione, 0) << "100 levels are allowed";
    EXPECT_DOUBLE_EQ(e.valore, 2);
    // A function call with its bracket counts as one level, not two. Each abs undoes the sign
    // inside it, so the value stays 2 through all the levels.
    CalcolaEspressione(annidata(QStringLiteral("abs(-"), 100, QStringLiteral("2")), e.valore, e.posizione, &e.errore);
    EXPECT_EQ(e.posizione, 0) << "100 levels are allowed";
    EXPECT_DOUBLE_EQ(e.valore, 2);

    // The failure is reported just after the 101st opening bracket, whatever follows. With "1+("
    // that bracket is character 303, giving 304; with "sqrt(" it is character 505, giving 506. The
    // unclosed texts must therefore report the depth, not a missing bracket.
    const struct {
        QString testo;
        int posizione;
    } casi[] = {
        {annidata(QStringLiteral("("), 101, QStringLiteral("2")), 102},
        {QStringLiteral("(").repeated(32767), 102},
        {QStringLiteral("1+(").repeated(20000), 304},
        {QStringLiteral("sqrt(").repeated(10000), 506},
    };
    for (const auto& c : casi) {
        CalcolaEspressione(c.testo, e.valore, e.posizione, &e.errore);
        EXPECT_EQ(e.errore, errore);
        EXPECT_EQ(e.posizione, c.posizione);
    }
}
