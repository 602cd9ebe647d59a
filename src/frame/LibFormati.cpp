/*
 * Turns numbers and dates into the program's fixed text forms and reads them back, whatever the
 * system locale. On the number side, FloatToStr and the pattern formatter split a double into a
 * digit string and a decimal exponent, and from there rounding and layout work on characters, not
 * on binary arithmetic. A pattern is cut into sections, one is chosen by sign, scanned for its
 * placeholders, then walked again to write the result. The Try readers leave their output argument
 * untouched on failure, and the raising and defaulting readers are built on them. No state is kept
 * between calls.
 */
#include "frame/LibFormati.h"

#include "platform/Exceptions.h"

#include <QLocale>
#include <QStringList>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// The value's decimal digits: |valore| = 0.cifre * 10^esponente (cifre without
// leading zeros; "" for 0).
struct Decimale {
    QString cifre;
    // May be zero or negative: 0.05 is cifre "5" with esponente -1, while 1234.5 is "12345" with
    // 4.
    int esponente = 0;
};

// Rounds to the given number of significant digits, which must be at least 1. Trailing zeros stay
// in cifre, so 1234.5 at 15 digits gives "123450000000000" and FloatToStr has to strip them. The
// sign is dropped here and put back by the callers.
Decimale decimale(double valore, int significative)
{
    Decimale d;
    const double a = std::fabs(valore);
    if (a == 0.0)
        return d;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, significative - 1);
    const QString s = QString::fromLatin1(buf, int(r.ptr - buf));
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    QString mantissa = s.left(e);
    mantissa.remove(QLatin1Char('.'));
    d.cifre = mantissa;
    // to_chars puts the point after the first digit, while Decimale has it before, hence the +1:
    // "1.2345e+03" becomes 0.12345 * 10^4.
    d.esponente = s.mid(e + 1).toInt() + 1;
    return d;
}

// The shortest digits that read back as the same double: the decimal value the
// number was written as (2.675, not the 2.67499... it is stored as), so that rounding
// them decides halves as the operator sees them, in one step.
Decimale decimaleBreve(double valore)
{
    Decimale d;
    const double a = std::fabs(valore);
    if (a == 0.0)
        return d;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
    const QString s = QString::fromLatin1(buf, int(r.ptr - buf));
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    QString mantissa = s.left(e);
    mantissa.remove(QLatin1Char('.'));
    d.cifre = mantissa;
    d.esponente = s.mid(e + 1).toInt() + 1;
    return d;
}

// Whether the digits read back as a finite double.
bool leggeFinito(const Decimale& d)
{
    // Writes the digits as a whole number, so the exponent is lowered by their count: "125" with
    // esponente 2 becomes "125e-1", which is 12.5.
    const QByteArray testo = d.cifre.toLatin1() + 'e' + QByteArray::number(d.esponente - int(d.cifre.size()));
    double v = 0;
    const auto r = std::from_chars(testo.constData(), testo.constData() + testo.size(), v);
    return r.ec == std::errc() && std::isfinite(v);
}

// Rounds the digits half away from zero so that `decimali` digits follow the point;
// returns the integer and decimal digit strings (integer "" for 0).
void arrotonda(const Decimale& d, int decimali, QString& intero, QString& decimali_)
{
    intero.clear();
    decimali_.clear();
    if (d.cifre.isEmpty()) {
        decimali_ = QString(decimali, QLatin1Char('0'));
        return;
    }
    QString cifre = d.cifre;
    int esponente = d.esponente;
    // Counts from the first digit of cifre. 2.675 to two decimals has esponente 1, so 3 digits
    // stay and the fourth, "5", turns "267" into "268".
    const int tieni = esponente + decimali; // digits kept
    // The value is below a tenth of the last decimal place, so it cannot reach the half: 0.001 to
    // one decimal gives -1 here. With exactly 0 the first digit still decides, so 0.6 to no
    // decimals becomes 1.
    if (tieni < 0) {
        decimali_ = QString(decimali, QLatin1Char('0'));
        return;
    }
    if (tieni < cifre.size()) {
        const bool suPer = cifre.at(tieni) >= QLatin1Char('5');
        cifre.truncate(tieni);
        if (suPer) {
            int i = int(cifre.size()) - 1;
            for (; i >= 0; --i) {
                if (cifre.at(i) == QLatin1Char('9')) {
                    cifre[i] = QLatin1Char('0');
                } else {
                    cifre[i] = QChar(cifre.at(i).unicode() + 1);
                    break;
                }
            }
            // The carry ran through every kept digit, or none was kept. A new leading 1 makes the
            // number one digit longer, so the exponent grows with it: 9.99 to one decimal goes
            // from "99" to "100" with esponente 2, that is 10 and "0".
            if (i < 0) {
                cifre.prepend(QLatin1Char('1'));
                ++esponente;
            }
        }
    }
    // Lay the digits out around the point.
    if (esponente > 0) {
        // Zeros fill the places between the last digit and the point: "15" with esponente 4 is
        // 1500.
        intero = cifre.left(esponente).leftJustified(esponente, QLatin1Char('0'));
        decimali_ = cifre.mid(esponente);
    } else {
        // A value below 1 leaves intero empty; applica decides from the pattern whether a 0 is
        // shown there.
        decimali_ = QString(-esponente, QLatin1Char('0')) + cifre;
    }
    // Callers count on exactly `decimali` characters, so 2.5 to two decimals yields "50"; optional
    // zeros are taken off later by applica.
    decimali_ = decimali_.leftJustified(decimali, QLatin1Char('0')).left(decimali);
    while (intero.startsWith(QLatin1Char('0')))
        intero.remove(0, 1);
}

// Puts a dot before each digit that has a multiple of three digits left, itself included: in
// "1234567" these are the 2 and the 5, giving "1.234.567". Expects bare digits, without a sign.
QString conMigliaia(const QString& cifre)
{
    QString r;
    const int n = int(cifre.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            r += SEPARATORE_MIGLIAIA;
        r += cifre.at(i);
    }
    return r;
}

// Splits the pattern at the semicolons outside quotes. The quotes stay in the sections because
// analizza and applica must recognise the quoted text again. There is at least one section,
// possibly empty, so FormatFloat can take the first without a check.
QStringList sezioni(const QString& formato)
{
    QStringList r;
    QString cur;
    QChar apice;
    for (QChar c : formato) {
        // A null apice means outside quotes. Only the character that opened the quote closes it,
        // so the other kind can stand inside as text; an unclosed quote runs to the end of the
        // pattern.
        if (!apice.isNull()) {
            if (c == apice)
                apice = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            apice = c;
        } else if (c == QLatin1Char(';')) {
            r << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    r << cur;
    return r;
}

// What one section asks for, gathered before anything is written, because rounding needs the
// number of decimals and the integer part is written at the first placeholder.
struct Schema {
    int interi = 0;     // integer placeholders
    // Counts each placeholder from the first "0" onwards: "#,##0" gives 1, "0##" gives 3.
    int interiZero = 0; // integer digits always shown
    int decimali = 0;   // decimal placeholders
    // Position of the last "0" after the point: "0.0#" gives 1 and "0.#0" gives 2, since a later
    // fixed digit forces those before it.
    int decimaliZero = 0;
    bool migliaia = false;
    bool scientifico = false;
    bool esponenteSempreSegno = false;
    int cifreEsponente = 0;
};

// Scans a section without producing text. Its rules for quotes, point, comma and exponent must
// stay in step with the second walk in applica, or the counts would no longer match what is
// written.
Schema analizza(const QString& sez)
{
    Schema s;
    bool dopoPunto = false;
    bool primoZero = false;
    QChar apice;
    for (qsizetype i = 0; i < sez.size(); ++i) {
        const QChar c = sez.at(i);
        if (!apice.isNull()) {
            if (c == apice)
                apice = QChar();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            apice = c;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (dopoPunto) {
                ++s.decimali;
                if (c == QLatin1Char('0'))
                    s.decimaliZero = s.decimali;
            } else {
                ++s.interi;
                if (c == QLatin1Char('0'))
                    primoZero = true;
                if (primoZero)
                    ++s.interiZero;
            }
        } else if (c == QLatin1Char('.') && !dopoPunto) {
            dopoPunto = true;
        } else if (c == QLatin1Char(',') && !dopoPunto) {
            s.migliaia = true;
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < sez.size()
                   && (sez.at(i + 1) == QLatin1Char('+') || sez.at(i + 1) == QLatin1Char('-'))) {
            s.scientifico = true;
            s.esponenteSempreSegno = sez.at(i + 1) == QLatin1Char('+');
            i += 2;
            while (i < sez.size() && sez.at(i) == QLatin1Char('0')) {
                ++s.cifreEsponente;
                ++i;
            }
            // The inner loop stopped on the first character after the exponent zeros; stepping
            // back lets the outer loop's increment land on it.
            --i;
        }
    }
    return s;
}

// Formats a value with a single section. With conSegno false no minus is added, as the section
// carries its own marks for negatives. A section without placeholders yields just its text,
// whatever the value.
QString applica(const QString& sez, double valore, bool conSegno)
{
    const Schema s = analizza(sez);
    QString intero, dec;
    QString esponente;
    if (s.scientifico) {
        Decimale d = decimaleBreve(valore);
        // The mantissa takes as many integer digits as the pattern has integer placeholders, at
        // least one, and the exponent covers the rest. 1234.5 with "0.00E+00" has esponente 4, so
        // e is 3 and the result "1,23E+03".
        int e = d.cifre.isEmpty() ? 0 : d.esponente - qMax(1, s.interi);
        Decimale m = d;
        m.esponente = d.cifre.isEmpty() ? 0 : qMax(1, s.interi);
        arrotonda(m, s.decimali, intero, dec);
        if (intero.size() > qMax(1, s.interi)) { // 9,99 -> 10,0
            // The extra digit comes from a carry through all nines, so the one cut off is a zero:
            // 9.99 with "0.0E+0" becomes "1,0E+1".
            intero.chop(1);
            ++e;
        }
        esponente = QString::number(std::abs(e)).rightJustified(s.cifreEsponente, QLatin1Char('0'));
        if (e < 0)
            esponente.prepend(QLatin1Char('-'));
        else if (s.esponenteSempreSegno)
            esponente.prepend(QLatin1Char('+'));
    } else {
        arrotonda(decimaleBreve(valore), s.decimali, intero, dec);
    }
    // Drops the zeros that only "#" places hold: 1.5 with "#.##" goes from "50" to "5", while
    // "0.00" keeps both digits.
    while (dec.size() > s.decimaliZero && dec.endsWith(QLatin1Char('0')))
        dec.chop(1);
    if (intero.size() < s.interiZero)
        intero = intero.rightJustified(s.interiZero, QLatin1Char('0'));
    // Grouping comes after the zero padding so that the added zeros are grouped too: 12 with
    // "0,000" gives "0.012".
    if (s.migliaia)
        intero = conMigliaia(intero);
    // The sign is judged on the rounded digits, so a negative value that rounds to nothing shows
    // no minus.
    bool zero = true;
    for (QChar c : intero + dec)
        if (c != QLatin1Char('0') && c != SEPARATORE_MIGLIAIA)
            zero = false;
    const QString segno = (conSegno && valore < 0 && !zero) ? QStringLiteral("-") : QString();

    QString out;
    bool numeroScritto = false;
    bool dopoPunto = false;
    // Writes the sign and the whole integer part once, at the first placeholder; later integer
    // placeholders add nothing. Text standing between placeholders therefore ends up after the
    // full number: 12 with "0-0" gives "12-".
    auto scriviNumero = [&](bool conDecimali) {
        if (numeroScritto)
            return;
        numeroScritto = true;
        out += segno + intero;
        if (conDecimali && !dec.isEmpty())
            out += SEPARATORE_DECIMALI + dec;
    };
    QChar apice;
    for (qsizetype i = 0; i < sez.size(); ++i) {
        const QChar c = sez.at(i);
        if (!apice.isNull()) {
            if (c == apice)
                apice = QChar();
            else
                out += c;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            apice = c;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (!dopoPunto)
                scriviNumero(false); // the decimals follow at the point
        } else if (c == QLatin1Char('.') && !dopoPunto) {
            dopoPunto = true;
            // A pattern that starts with the point has no integer placeholder, so the integer part
            // is written here: 1.5 with ".00" gives "1,50".
            if (!numeroScritto) {
                numeroScritto = true;
                out += segno + intero;
            }
            // Without decimals left the comma is omitted as well: 2 with "#.##" gives "2".
            if (!dec.isEmpty())
                out += SEPARATORE_DECIMALI + dec;
        } else if (c == QLatin1Char(',') && !dopoPunto) {
            // thousands flag, already taken
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && s.scientifico && i + 1 < sez.size()
                   && (sez.at(i + 1) == QLatin1Char('+') || sez.at(i + 1) == QLatin1Char('-'))) {
            scriviNumero(false);
            if (!dopoPunto && !dec.isEmpty())
                out += SEPARATORE_DECIMALI + dec;
            dopoPunto = true;
            out += c + esponente;
            i += 2;
            while (i < sez.size() && sez.at(i) == QLatin1Char('0'))
                ++i;
            --i;
        } else {
            out += c;
        }
    }
    if (!numeroScritto && (s.interi > 0 || s.decimali > 0))
        scriviNumero(true);
    return out;
}

QString senzaSpazi(const QString& testo)
{
    return testo.trimmed();
}

// Accepts ASCII digits only and refuses empty text, signs and inner blanks, so the integer, date
// and time readers can convert afterwards without meeting a second sign such as "+-5".
bool soloCifre(QStringView t)
{
    if (t.isEmpty())
        return false;
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Quotes the text as the caller passed it, blanks included. Both arguments go in through one arg()
// call, so a "%2" inside the text is not taken for a placeholder.
[[noreturn]] void erroreConversione(const QString& testo, const QString& cosa)
{
    throw EConvertError(QStringLiteral("'%1' non è %2").arg(testo, cosa));
}

} // namespace

// ---------------------------------------------------------------- numbers to text

QString IntToStr(qint64 valore)
{
    return QString::number(valore);
}

QString FloatToStr(double valore)
{
    if (std::isnan(valore))
        return QStringLiteral("NAN");
    if (std::isinf(valore))
        return valore < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // Fifteen digits hide the binary remainder of calculations: 0.1 + 0.2 comes out as "0,3". The
    // text may thus read back as a neighbouring double, not the identical one.
    Decimale d = decimale(valore, 15);
    if (d.cifre.isEmpty())
        return QStringLiteral("0");
    // Next to the largest double, 15 digits may round up past it and would not read
    // back: then the shortest digits that do.
    if (!leggeFinito(d))
        d = decimaleBreve(valore);
    // Cannot empty the string, because the first digit of a nonzero value is not 0.
    while (d.cifre.endsWith(QLatin1Char('0')))
        d.cifre.chop(1);
    const QString segno = valore < 0 ? QStringLiteral("-") : QString();
    const int n = int(d.cifre.size());
    // The limits are in terms of 0.cifre: 1E15 has esponente 16 and turns scientific, 0.0001 has
    // -3 and is still written "0,0001".
    if (d.esponente > 15 || d.esponente < -3) {
        QString r = segno + d.cifre.left(1);
        if (n > 1)
            r += SEPARATORE_DECIMALI + d.cifre.mid(1);
        return r + QStringLiteral("E") + QString::number(d.esponente - 1);
    }
    if (d.esponente <= 0)
        return segno + QStringLiteral("0") + SEPARATORE_DECIMALI + QString(-d.esponente, QLatin1Char('0')) + d.cifre;
    if (n <= d.esponente)
        return segno + d.cifre + QString(d.esponente - n, QLatin1Char('0'));
    return segno + d.cifre.left(d.esponente) + SEPARATORE_DECIMALI + d.cifre.mid(d.esponente);
}

// Picks the section from the value before rounding, so -0.001 with "0.00;(0.00)" gives "(0,00)". A
// missing or empty second or third section falls back to the first, where a negative value gets
// its minus. An empty pattern and values that are not finite go to FloatToStr.
QString FormatFloat(const QString& formato, double valore)
{
    if (formato.isEmpty() || std::isnan(valore) || std::isinf(valore))
        return FloatToStr(valore);
    const QStringList sez = sezioni(formato);
    if (valore == 0.0 && sez.size() >= 3 && !sez.at(2).isEmpty())
        return applica(sez.at(2), 0.0, false);
    if (valore < 0 && sez.size() >= 2 && !sez.at(1).isEmpty())
        return applica(sez.at(1), -valore, false);
    return applica(sez.at(0), valore, true);
}

QString FloatToStrFixed(double valore, int decimali)
{
    // Counts outside 0 to 18 are brought to the nearest limit instead of being refused.
    decimali = qBound(0, decimali, 18);
    QString pattern = QStringLiteral("0");
    if (decimali > 0)
        pattern += QLatin1Char('.') + QString(decimali, QLatin1Char('0'));
    return FormatFloat(pattern, valore);
}

// ---------------------------------------------------------------- text to numbers

bool TryStrToFloat(const QString& testo, double& valore)
{
    const QString t = senzaSpazi(testo);
    qsizetype i = 0;
    const qsizetype n = t.size();
    QString c;
    if (i < n && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-')))
        c += t.at(i++);
    int cifre = 0;
    while (i < n && t.at(i).isDigit() && t.at(i).unicode() < 128) {
        c += t.at(i++);
        ++cifre;
    }
    if (i < n && t.at(i) == SEPARATORE_DECIMALI) {
        c += QLatin1Char('.');
        ++i;
        while (i < n && t.at(i).isDigit() && t.at(i).unicode() < 128) {
            c += t.at(i++);
            ++cifre;
        }
    }
    // Digits may stand on either side of the comma, but a lone sign or comma is not a number.
    if (cifre == 0)
        return false;
    if (i < n && (t.at(i) == QLatin1Char('e') || t.at(i) == QLatin1Char('E'))) {
        c += QLatin1Char('e');
        ++i;
        if (i < n && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-')))
            c += t.at(i++);
        int ce = 0;
        while (i < n && t.at(i).isDigit() && t.at(i).unicode() < 128) {
            c += t.at(i++);
            ++ce;
        }
        if (ce == 0)
            return false;
    }
    if (i != n)
        return false;
    bool ok = false;
    const double v = QLocale::c().toDouble(c, &ok);
    if (!ok || std::isinf(v))
        return false;
    valore = v;
    return true;
}

double StrToFloatDef(const QString& testo, double predefinito)
{
    double v = 0;
    return TryStrToFloat(testo, v) ? v : predefinito;
}

double StrToFloat(const QString& testo)
{
    double v = 0;
    if (!TryStrToFloat(testo, v))
        erroreConversione(testo, QStringLiteral("un valore numerico valido"));
    return v;
}

// Reads sign and magnitude apart: the magnitude of the lowest qint64, 9223372036854775808, fits
// only the unsigned type. Hence the limit is one higher for negatives.
bool TryStrToInt64(const QString& testo, qint64& valore)
{
    QString t = senzaSpazi(testo);
    bool negativo = false;
    if (t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-'))) {
        negativo = t.startsWith(QLatin1Char('-'));
        t.remove(0, 1);
    }
    if (!soloCifre(t))
        return false;
    bool ok = false;
    const quint64 u = t.toULongLong(&ok);
    if (!ok)
        return false;
    const quint64 limite = negativo ? quint64(std::numeric_limits<qint64>::max()) + 1
                                    : quint64(std::numeric_limits<qint64>::max());
    if (u > limite)
        return false;
    // Unsigned subtraction wraps modulo 2^64, which gives the right bit pattern even for the
    // lowest value, where negating a signed number would overflow.
    valore = negativo ? qint64(0 - u) : qint64(u);
    return true;
}

// Reads at 64 bits first, so "3000000000" is recognised as out of range and refused, not cut down
// to 32 bits.
bool TryStrToInt(const QString& testo, int& valore)
{
    qint64 v = 0;
    if (!TryStrToInt64(testo, v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    valore = int(v);
    return true;
}

int StrToIntDef(const QString& testo, int predefinito)
{
    int v = 0;
    return TryStrToInt(testo, v) ? v : predefinito;
}

int StrToInt(const QString& testo)
{
    int v = 0;
    if (!TryStrToInt(testo, v))
        erroreConversione(testo, QStringLiteral("un valore intero valido"));
    return v;
}

// ---------------------------------------------------------------- dates

QString DateToStr(const QDate& data)
{
    if (!data.isValid())
        return QString();
    return QStringLiteral("%1/%2/%3")
        .arg(data.day(), 2, 10, QLatin1Char('0'))
        .arg(data.month(), 2, 10, QLatin1Char('0'))
        .arg(data.year(), 4, 10, QLatin1Char('0'));
}

// Milliseconds are dropped, not rounded.
QString TimeToStr(const QTime& ora)
{
    if (!ora.isValid())
        return QString();
    return QStringLiteral("%1:%2:%3")
        .arg(ora.hour(), 2, 10, QLatin1Char('0'))
        .arg(ora.minute(), 2, 10, QLatin1Char('0'))
        .arg(ora.second(), 2, 10, QLatin1Char('0'));
}

// The midnight test includes milliseconds: half a second past midnight still gets " 00:00:00".
QString DateTimeToStr(const QDateTime& dataOra)
{
    if (!dataOra.isValid())
        return QString();
    const QString d = DateToStr(dataOra.date());
    if (dataOra.time() == QTime(0, 0))
        return d;
    return d + QLatin1Char(' ') + TimeToStr(dataOra.time());
}

// Fixed widths from year down to minute make stamps of four-digit years sort as text in time
// order. Seconds are dropped, so two changes within the same minute give equal stamps: 5 March
// 2024 at 09:07:45 is "202403050907".
QString DataOraToAAAAMMGGHHMM(const QDateTime& dataOra)
{
    if (!dataOra.isValid())
        return QString();
    const QDate d = dataOra.date();
    const QTime t = dataOra.time();
    return QStringLiteral("%1%2%3%4%5")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'));
}

bool TryStrToDate(const QString& testo, QDate& data)
{
    const QStringList parti = senzaSpazi(testo).split(SEPARATORE_DATA);
    if (parti.size() < 2 || parti.size() > 3)
        return false;
    // The length limit keeps toInt in range; blanks next to a slash fail here too.
    for (const QString& p : parti)
        if (!soloCifre(p) || p.size() > 4)
            return false;
    const int giorno = parti.at(0).toInt();
    const int mese = parti.at(1).toInt();
    // Without a year, "29/2" reads only when the present year is a leap year.
    int anno = QDate::currentDate().year();
    if (parti.size() == 3) {
        anno = parti.at(2).toInt();
        if (parti.at(2).size() <= 2) {
            // Puts the short year in the century where the window starts, then moves it on by 100
            // if it falls before the start. In 2025 the window starts at 1975: "80" becomes 1980,
            // "24" becomes 1924 and then 2024, "74" ends at 2074. Years of three or four digits
            // are taken literally.
            const int inizioFinestra = QDate::currentDate().year() - 50;
            anno += inizioFinestra / 100 * 100;
            if (anno < inizioFinestra)
                anno += 100;
        }
    }
    if (anno < 1 || !QDate::isValid(anno, mese, giorno))
        return false;
    data = QDate(anno, mese, giorno);
    return true;
}

QDate StrToDate(const QString& testo)
{
    QDate d;
    if (!TryStrToDate(testo, d))
        erroreConversione(testo, QStringLiteral("una data valida"));
    return d;
}

// One or two digits per part, seconds 0 when left out. QTime::isValid sets the ranges, so "24:00"
// is refused.
bool TryStrToTime(const QString& testo, QTime& ora)
{
    const QStringList parti = senzaSpazi(testo).split(SEPARATORE_ORA);
    if (parti.size() < 2 || parti.size() > 3)
        return false;
    for (const QString& p : parti)
        if (!soloCifre(p) || p.size() > 2)
            return false;
    const int h = parti.at(0).toInt();
    const int m = parti.at(1).toInt();
    const int s = parti.size() == 3 ? parti.at(2).toInt() : 0;
    if (!QTime::isValid(h, m, s))
        return false;
    ora = QTime(h, m, s);
    return true;
}

// Splits at the first blank after trimming. Further blanks before the time are accepted because
// TryStrToTime trims its own text. A date alone means midnight, which matches how DateTimeToStr
// writes it.
bool TryStrToDateTime(const QString& testo, QDateTime& dataOra)
{
    const QString t = senzaSpazi(testo);
    const qsizetype spazio = t.indexOf(QLatin1Char(' '));
    QDate d;
    if (spazio < 0) {
        if (!TryStrToDate(t, d))
            return false;
        dataOra = QDateTime(d, QTime(0, 0));
        return true;
    }
    QTime o;
    if (!TryStrToDate(t.left(spazio), d) || !TryStrToTime(t.mid(spazio + 1), o))
        return false;
    dataOra = QDateTime(d, o);
    return true;
}
