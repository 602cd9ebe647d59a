/*
 * Converts amounts between text, doubles and scaled 64-bit integers, rounding on decimal digits
 * rather than in binary. DaTesto is the one parser and rounder: DaDouble only spells its number
 * out and hands that text over. Testo and ADouble go the other way, and Somma adds with a range
 * test first. Nothing is kept between calls, and the functions returning bool leave their output
 * argument untouched on failure.
 */
#include "frame/LibCentesimi.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace centesimi {

namespace {

bool IsCifra(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool SoloCifre(const QString& t)
{
    for (const QChar c : t)
        if (!IsCifra(c))
            return false;
    return true;
}

} // namespace

bool DaTesto(const QString& testo, int decimali, qint64& valore, bool tronca)
{
    // Eighteen digits stay below the 64-bit maximum of about 9.2e18, so neither the accumulation
    // below nor the final rounding step can overflow.
    if (decimali < 0 || decimali > 18)
        return false;
    QString t = testo.trimmed();
    bool negativo = false;
    if (t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-'))) {
        negativo = t.startsWith(QLatin1Char('-'));
        t.remove(0, 1);
    }
    QString intera, frazione;
    const qsizetype virgola = t.indexOf(QLatin1Char(','));
    // With a comma, "1.234,5" is 1234.5. Without one, "1.234" is 1.234, while "1.234.567" has two
    // points and is read as a whole number.
    if (virgola >= 0) {
        intera = t.left(virgola);
        frazione = t.mid(virgola + 1);
        intera.remove(QLatin1Char('.'));
    } else if (t.count(QLatin1Char('.')) == 1) {
        const qsizetype punto = t.indexOf(QLatin1Char('.'));
        intera = t.left(punto);
        frazione = t.mid(punto + 1);
    } else {
        intera = t;
        intera.remove(QLatin1Char('.'));
    }
    if ((intera.isEmpty() && frazione.isEmpty()) || !SoloCifre(intera) || !SoloCifre(frazione))
        return false;
    // Leading zeros go first so that they do not count against the digit limit.
    while (intera.startsWith(QLatin1Char('0')))
        intera.remove(0, 1);
    if (intera.size() + decimali > 18)
        return false;

    const QString tenute = frazione.left(decimali).leftJustified(decimali, QLatin1Char('0'));
    qint64 n = 0;
    for (const QChar c : QString(intera + tenute))
        n = n * 10 + (c.unicode() - '0');
    // The first dropped digit alone decides: "1,005" with 2 decimals keeps "00", gives 100, and
    // the 5 makes it 101. The sign comes later, so halves move away from zero.
    if (!tronca && frazione.size() > decimali && frazione.at(decimali) >= QLatin1Char('5'))
        ++n;
    valore = negativo ? -n : n;
    return true;
}

bool DaDouble(double numero, int decimali, qint64& valore)
{
    if (!std::isfinite(numero) || std::fabs(numero) >= 1e17)
        return false;
    // Below 1e17 the fixed form holds at most 17 integer digits and the few decimals
    // the shortest form needs.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, numero, std::chars_format::fixed);
    if (r.ec != std::errc())
        return false;
    return DaTesto(QString::fromLatin1(buf, int(r.ptr - buf)), decimali, valore);
}

QString Testo(qint64 valore, int decimali)
{
    const bool negativo = valore < 0;
    // the magnitude as unsigned, so that the smallest value does not overflow
    const quint64 assoluto = negativo ? 0 - quint64(valore) : quint64(valore);
    QString cifre = QString::number(assoluto);
    if (decimali <= 0)
        return negativo ? QStringLiteral("-") + cifre : cifre;
    // Padding guarantees a digit before the comma: 5 with 2 decimals becomes "005", then "0,05".
    if (cifre.size() <= decimali)
        cifre = cifre.rightJustified(decimali + 1, QLatin1Char('0'));
    cifre.insert(cifre.size() - decimali, QLatin1Char(','));
    return negativo ? QStringLiteral("-") + cifre : cifre;
}

double ADouble(qint64 valore, int decimali)
{
    double scala = 1;
    for (int i = 0; i < decimali; ++i)
        scala *= 10;
    return double(valore) / scala;
}

bool Somma(qint64 a, qint64 b, qint64& risultato)
{
    constexpr qint64 massimo = std::numeric_limits<qint64>::max();
    constexpr qint64 minimo = std::numeric_limits<qint64>::min();
    // The limit is moved to the other side of the comparison because the sum itself must not be
    // computed when it would overflow.
    if ((b > 0 && a > massimo - b) || (b < 0 && a < minimo - b))
        return false;
    risultato = a + b;
    return true;
}

} // namespace centesimi
