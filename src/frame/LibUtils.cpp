/*
 * Converts and tidies text for the rest of the program: dates, numbers, sizes, lists, variants,
 * hexadecimal and a byte scrambler. Most functions are free, keep no state and hand back a new
 * string; DividiStringa and SvuotaArray change the caller's list in place instead. The character
 * sets are the common base: date, number and identifier functions filter or count characters
 * through TSetCaratteri. Malformed input mostly yields empty text or a default, while a bad
 * hexadecimal pair, an index past the array and an endless replacement throw.
 */
#include "frame/LibUtils.h"

#include "frame/LibGlobals.h"
#include "platform/Cp1252.h"
#include "platform/Exceptions.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <limits>

// ---------------------------------------------------------------- dates

bool IsDataValida(const QString& testo)
{
    if (testo.isEmpty())
        return false;
    QDate d;
    return TryStrToDate(testo, d);
}

// Works on the digits by position, two for the day, two for the month, the rest for the year,
// whatever separators were typed. Any count other than 5, 6 or 8 comes back as bare digits, and
// nothing here checks the result against the calendar.
QString NormalizzaData(const QString& testo)
{
    const QString t = testo.trimmed();
    if (t.isEmpty())
        return t;
    QString cifre = MantieniCaratteri(t, SET_CIFRE);
    const int n = int(cifre.size());
    if (n == 5 || n == 6) {
        bool ok = false;
        int anno = cifre.mid(4).toInt(&ok);
        if (!ok)
            anno = -1;
        // The last two digits of the programme's year divide the centuries. With
        // ANNO_DICHIARAZIONE at 2024, "010285" has 85 > 24 and becomes "01/02/1985", "010224"
        // becomes "01/02/2024", and the five digits "01024" take "200" to give "01/02/2004".
        const int annoProgramma = ANNO_DICHIARAZIONE % 100;
        if (anno > annoProgramma)
            cifre.insert(4, QStringLiteral("19"));
        else
            cifre.insert(4, n == 6 ? QStringLiteral("20") : QStringLiteral("200"));
        return cifre.left(2) + QLatin1Char('/') + cifre.mid(2, 2) + QLatin1Char('/') + cifre.mid(4);
    }
    if (n == 8)
        return cifre.left(2) + QLatin1Char('/') + cifre.mid(2, 2) + QLatin1Char('/') + cifre.mid(4, 4);
    return cifre;
}

QString DataToAAAAMMGG(const QString& data)
{
    const QString t = data.trimmed();
    if (t.isEmpty())
        return t;
    // A date written without leading zeros ("1/2/2024") would lose its order in the
    // digits alone; read it as the date it is.
    QDate d;
    // Two separators are required besides a successful parse; text with fewer falls through to the
    // digits below.
    if (TryStrToDate(t, d) && t.count(SEPARATORE_DATA) == 2)
        return QStringLiteral("%1%2%3")
            .arg(d.year(), 4, 10, QLatin1Char('0'))
            .arg(d.month(), 2, 10, QLatin1Char('0'))
            .arg(d.day(), 2, 10, QLatin1Char('0'));
    // Here the digits must stand as day, month, year with leading zeros: "01022024" gives
    // "20240201". Shorter input gives a shorter result, as mid returns nothing past the end.
    const QString cifre = MantieniCaratteri(t, SET_CIFRE);
    return cifre.mid(4, 4) + cifre.mid(2, 2) + cifre.mid(0, 2);
}

QString AAAAMMGGToData(const QString& data)
{
    if (data.trimmed().isEmpty())
        return QString();
    // The inverse of DataToAAAAMMGG, cut at fixed positions: "20240201" gives "01/02/2024".
    return data.mid(6, 2) + QLatin1Char('/') + data.mid(4, 2) + QLatin1Char('/') + data.mid(0, 4);
}

// Text that is not a number is emptied just like a zero; anything else returns exactly as it was
// written, not reformatted.
QString SvuotaSeZero(const QString& testo)
{
    double v = 0;
    if (!TryStrToFloat(testo, v) || v == 0.0)
        return QString();
    return testo;
}

// ---------------------------------------------------------------- numbers and sizes

QString FormattaNumero(const QString& testo)
{
    if (testo.isEmpty())
        return testo;
    // Points and spaces go away here, and the comma stays as the decimal mark.
    QString t = MantieniCaratteri(testo, TSetCaratteri("0123456789+-,"));
    QString segno;
    // A sign is taken from wherever it stands and put in front, so "1234-" is grouped as 1234 and
    // gets its minus back at the left. The plus is looked for second and wins if both are present.
    qsizetype p = t.indexOf(QLatin1Char('-'));
    if (p >= 0) {
        segno = QStringLiteral("-");
        t.remove(p, 1);
    }
    p = t.indexOf(QLatin1Char('+'));
    if (p >= 0) {
        segno = QStringLiteral("+");
        t.remove(p, 1);
    }
    QString decimali;
    p = t.indexOf(QLatin1Char(','));
    if (p >= 0) {
        // The comma stays with the decimals, so they are appended later without being grouped.
        decimali = t.mid(p);
        t.truncate(p);
    }
    const qsizetype l = t.size();
    // Grouping goes from right to left, so an insertion does not shift the positions still to
    // come: for 1234567 the separators go in at 4 and then at 1. Stopping at i > 0 keeps 123456
    // from starting with a separator. Integer parts over 12 digits stay ungrouped.
    if (l >= 4 && l <= 12)
        for (qsizetype i = l - 3; i > 0; i -= 3)
            t.insert(i, SEPARATORE_MIGLIAIA);
    return segno + t + decimali;
}

// Each limit belongs to the smaller unit: 1024 is still shown in bytes and 1024000 as 1000 KB.
// Above KB the steps are of 1000, so 2048000 bytes divide by 1024000 to 2 MB.
QString FormattaDimensione(quint32 byte)
{
    const double b = byte;
    if (byte <= 1024u)
        return FormatFloat(QStringLiteral("#.## bytes"), b);
    if (byte <= 1024000u)
        return FormatFloat(QStringLiteral("#.## KB"), b / 1024.0);
    if (byte <= 1024000000u)
        return FormatFloat(QStringLiteral("#.## MB"), b / 1024000.0);
    return FormatFloat(QStringLiteral("#.## GB"), b / 1024000000.0);
}

QString BoolToSiNo(bool valore)
{
    return valore ? QStringLiteral("Si") : QStringLiteral("No");
}

// ---------------------------------------------------------------- character sets

TSetCaratteri::TSetCaratteri(const char* caratteri) : TSetCaratteri(QString::fromUtf8(caratteri))
{
}

TSetCaratteri::TSetCaratteri(const QString& caratteri)
{
    for (QChar c : caratteri)
        Aggiungi(c);
}

// Both ends belong to the set, and da greater than a gives an empty one. The c < 256 test also
// ends the loop when a is 0xFFFF, where c <= a would hold for ever.
TSetCaratteri TSetCaratteri::Intervallo(char16_t da, char16_t a)
{
    TSetCaratteri s;
    for (char16_t c = da; c <= a && c < 256; ++c)
        s.Aggiungi(QChar(c));
    return s;
}

TSetCaratteri& TSetCaratteri::Aggiungi(QChar c)
{
    // The set has room for codes 0 to 255; a character beyond them is ignored without an error,
    // and bitset::set would throw on it.
    if (c.unicode() < 256)
        m_bits.set(c.unicode());
    return *this;
}

TSetCaratteri TSetCaratteri::operator+(const TSetCaratteri& altro) const
{
    TSetCaratteri s;
    s.m_bits = m_bits | altro.m_bits;
    return s;
}

TSetCaratteri TSetCaratteri::operator-(const TSetCaratteri& altro) const
{
    TSetCaratteri s;
    s.m_bits = m_bits & ~altro.m_bits;
    return s;
}

const TSetCaratteri SET_CIFRE = TSetCaratteri::Intervallo(u'0', u'9');
// Letters are the unaccented ones plus the underscore, so IsLettera accepts "_" and refuses "è".
const TSetCaratteri SET_LETTERE =
    TSetCaratteri::Intervallo(u'A', u'Z') + TSetCaratteri::Intervallo(u'a', u'z') + TSetCaratteri("_");
// Must stay below the two sets it joins: within a file these constants are built from top to
// bottom, and an earlier place would read them before they are filled.
const TSetCaratteri SET_IDENTIFICATORE = SET_LETTERE + SET_CIFRE;

bool IsCifra(QChar c)
{
    return SET_CIFRE.Contiene(c);
}

bool IsLettera(QChar c)
{
    return SET_LETTERE.Contiene(c);
}

bool IsCarattereIdentificatore(QChar c)
{
    return SET_IDENTIFICATORE.Contiene(c);
}

bool IsNumerico(const QString& testo)
{
    // Without the empty test, empty text would pass, since zero matches equal zero length. Signs,
    // commas and spaces make the counts differ.
    return !testo.isEmpty() && ContaCaratteri(testo, SET_CIFRE) == testo.size();
}

bool IsIdentificatore(const QString& testo)
{
    return !testo.isEmpty() && ContaCaratteri(testo, SET_IDENTIFICATORE) == testo.size();
}

bool IsNumericoConSegno(const QString& testo)
{
    // Empty text passes here, unlike in IsNumerico, and signs are counted wherever they stand.
    return ContaCaratteri(testo, SET_CIFRE + TSetCaratteri("+-")) == testo.size();
}

int ContaCaratteri(const QString& testo, const TSetCaratteri& set)
{
    int n = 0;
    for (QChar c : testo)
        if (set.Contiene(c))
            ++n;
    return n;
}

// Positions count from 1, leaving 0 for "none found": the digits in "ab7" give 3. Take one off
// before using the result as a QString index.
int PosCaratteri(const TSetCaratteri& set, const QString& testo)
{
    for (qsizetype i = 0; i < testo.size(); ++i)
        if (set.Contiene(testo.at(i)))
            return int(i) + 1;
    return 0;
}

QString EliminaCaratteri(const QString& testo, const TSetCaratteri& set)
{
    QString r;
    r.reserve(testo.size());
    for (QChar c : testo)
        if (!set.Contiene(c))
            r += c;
    return r;
}

QString MantieniCaratteri(const QString& testo, const TSetCaratteri& set)
{
    QString r;
    r.reserve(testo.size());
    for (QChar c : testo)
        if (set.Contiene(c))
            r += c;
    return r;
}

// ---------------------------------------------------------------- editing

QString PadSinistra(const QString& testo, int lunghezza, QChar riempimento)
{
    // The false forbids truncation: text already longer than lunghezza comes back whole.
    return testo.rightJustified(lunghezza, riempimento, false);
}

QString PadDestra(const QString& testo, int lunghezza, QChar riempimento)
{
    return testo.leftJustified(lunghezza, riempimento, false);
}

QString EliminaCaratteriIniziali(const QString& testo, QChar carattere)
{
    qsizetype i = 0;
    while (i < testo.size() && testo.at(i) == carattere)
        ++i;
    return testo.mid(i);
}

QString SostituisciCarattere(const QString& testo, QChar vecchio, QChar nuovo)
{
    QString r = testo;
    r.replace(vecchio, nuovo);
    return r;
}

// Replaces until the old text no longer occurs, joins made by earlier replacements included:
// removing "ab" from "aabb" leaves "ab" and then nothing. Case matters.
QString SostituisciTesto(const QString& vecchio, const QString& nuovo, const QString& testo)
{
    // Every string ends with the empty string, so the loop below would match at each character.
    if (vecchio.isEmpty())
        return testo;
    if (nuovo.contains(vecchio)) {
        // Searching again from the start would find the replacement itself for ever.
        QString r = testo;
        // QString::replace makes one pass and does not look into what it has inserted.
        r.replace(vecchio, nuovo);
        return r;
    }
    // Characters are moved one by one from the input to the result; as soon as the
    // result ends with the old text, the old text leaves it and the new text goes in
    // front of the remaining input, so joins with the text around are found as when
    // searching again from the start, without ever rescanning what is settled.
    QString risultato;
    risultato.reserve(testo.size());
    QString ingresso = testo; // next character at the back
    // With the input reversed, taking the next character and putting the new text back both happen
    // at the end of the string, with no shifting of the rest. The new text has to be reversed too,
    // to be read again in its right order.
    std::reverse(ingresso.begin(), ingresso.end());
    QString nuovoRovesciato = nuovo;
    std::reverse(nuovoRovesciato.begin(), nuovoRovesciato.end());
    qint64 giri = 0;
    // Some pairs never settle even though the new text does not contain the old: "ab" to "bbaa" on
    // "aab" keeps producing another "aab". The bound grows with the input, 1004000 replacements
    // for three characters, and passing it throws.
    const qint64 limite = qint64(testo.size() + 1) * 1000 + 1000000;
    while (!ingresso.isEmpty()) {
        risultato += ingresso.back();
        ingresso.chop(1);
        if (risultato.endsWith(vecchio)) {
            risultato.chop(vecchio.size());
            ingresso += nuovoRovesciato;
            if (++giri > limite)
                throw Exception(QStringLiteral("SostituisciTesto: la sostituzione di \"%1\" con \"%2\" non termina")
                                    .arg(vecchio, nuovo));
        }
    }
    return risultato;
}

// An ultimoIndice of 0 or less means the whole array; a positive one is the last index included
// and must exist. Reading stops at the first zero byte, so 65, 66, 0, 67 gives "AB". Bytes become
// the characters of the same code, without the Cp1252 decoding of HexToString.
QString ArrayToString(const QByteArray& byte, int ultimoIndice)
{
    if (ultimoIndice > 0 && ultimoIndice >= byte.size())
        throw Exception(QStringLiteral("ArrayToString: indice %1 fuori dai limiti (0-%2)")
                            .arg(ultimoIndice)
                            .arg(byte.size() - 1));
    const qsizetype ultimo = ultimoIndice > 0 ? ultimoIndice : byte.size() - 1;
    QString r;
    for (qsizetype i = 0; i <= ultimo; ++i) {
        const auto b = static_cast<unsigned char>(byte.at(i));
        if (b == 0)
            break;
        r += QChar(char16_t(b));
    }
    return r;
}

QString CompletaUrlHttp(const QString& indirizzo)
{
    const QString t = indirizzo.trimmed();
    if (t.isEmpty())
        return t;
    // A scheme is letters (then letters, digits, "+", "-", ".") before "://"; testing
    // for "http://" alone would turn "https://x" into "http://https://x".
    const qsizetype p = t.indexOf(QStringLiteral("://"));
    if (p > 0 && t.at(0).isLetter()) {
        bool schema = true;
        for (qsizetype i = 0; i < p; ++i) {
            const QChar c = t.at(i);
            if (!(c.unicode() < 128 && (c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.')))
                schema = false;
        }
        if (schema)
            return t;
    }
    return QStringLiteral("http://") + t;
}

// ---------------------------------------------------------------- lists

void DividiStringa(const QString& testo, QStringList& elementi, QChar separatore)
{
    // The caller's list fixes how many pieces are wanted, and clearing it first leaves slots past
    // the last piece empty. "a;b;c" split on ";" fills four slots as a, b, c and empty; with two
    // slots c is dropped.
    SvuotaArray(elementi);
    QString resto = testo;
    for (QString& e : elementi) {
        const qsizetype p = resto.indexOf(separatore);
        if (p < 0) {
            e = resto.trimmed();
            return;
        }
        e = resto.left(p).trimmed();
        resto.remove(0, p + 1);
    }
}

QString UnisciStringhe(const QStringList& elementi, const QString& separatore)
{
    return elementi.join(separatore);
}

QString UnisciVarianti(const QVariantList& valori, const QString& separatore)
{
    QStringList t;
    // A null value adds an empty item, so its separator stays and positions are kept.
    for (const QVariant& v : valori)
        t << VariantToStr(v);
    return t.join(separatore);
}

QString UnisciInteri(const QList<int>& valori, const QString& separatore)
{
    QStringList t;
    for (int v : valori)
        t << IntToStr(v);
    return t.join(separatore);
}

namespace {
// Folds A to Z alone, whatever the locale; accented letters must match exactly.
char16_t minuscolaAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

bool ugualeSenzaCaso(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (minuscolaAscii(a.at(i).unicode()) != minuscolaAscii(b.at(i).unicode()))
            return false;
    return true;
}
} // namespace

// Returns the index of the first match counted from 0, hence -1 for none, unlike PosCaratteri.
int CercaStringa(const QString& testo, const QStringList& elementi)
{
    for (qsizetype i = 0; i < elementi.size(); ++i)
        if (ugualeSenzaCaso(testo, elementi.at(i)))
            return int(i);
    return -1;
}

int CercaStringaInArray(const QString& testo, const QStringList& elementi)
{
    return CercaStringa(testo, elementi);
}

// A list with no elements counts as empty too; an element of spaces does not.
bool IsArrayVuoto(const QStringList& elementi)
{
    for (const QString& e : elementi)
        if (!e.isEmpty())
            return false;
    return true;
}

// Empties the texts but keeps the number of elements, which DividiStringa relies on.
void SvuotaArray(QStringList& elementi)
{
    for (QString& e : elementi)
        e.clear();
}

// ---------------------------------------------------------------- variants

QString VariantToStr(const QVariant& valore, const QString& predefinito)
{
    // Null and invalid values give empty text, not predefinito, which is kept for types that
    // cannot become a string.
    if (!valore.isValid() || valore.isNull())
        return QString();
    switch (valore.typeId()) {
    case QMetaType::QString: return valore.toString();
    case QMetaType::Double:
    case QMetaType::Float: return FloatToStr(valore.toDouble());
    case QMetaType::Bool: return valore.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong: return IntToStr(valore.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    // Unsigned values keep their own path because the largest would turn negative as qlonglong.
    case QMetaType::ULongLong: return QString::number(valore.toULongLong());
    case QMetaType::QDate: return DateToStr(valore.toDate());
    case QMetaType::QTime: return TimeToStr(valore.toTime());
    case QMetaType::QDateTime: return DateTimeToStr(valore.toDateTime());
    case QMetaType::QByteArray: return Cp1252::decode(valore.toByteArray());
    case QMetaType::QChar: return QString(valore.toChar());
    default: break;
    }
    if (valore.canConvert<QString>())
        return valore.toString();
    return predefinito;
}

// An invalid variant gives 0, while a null one, unreadable text or a value outside int gives
// predefinito.
int VariantToInt(const QVariant& valore, int predefinito)
{
    if (!valore.isValid())
        return 0;
    if (valore.isNull())
        return predefinito;
    auto daDouble = [predefinito](double d) {
        if (!std::isfinite(d))
            return predefinito;
        // 2.5 becomes 2 and 3.5 becomes 4. The range is tested after rounding and before the cast,
        // because converting an out-of-range double to int is undefined.
        const double r = std::nearbyint(d); // halves to even
        if (r < std::numeric_limits<int>::min() || r > std::numeric_limits<int>::max())
            return predefinito;
        return int(r);
    };
    switch (valore.typeId()) {
    case QMetaType::Bool: return valore.toBool() ? 1 : 0;
    case QMetaType::Double:
    case QMetaType::Float: return daDouble(valore.toDouble());
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString t = VariantToStr(valore);
        int i = 0;
        // Whole numbers are tried first; text with decimals then goes through the same rounding as
        // a double.
        if (TryStrToInt(t, i))
            return i;
        double d = 0;
        if (TryStrToFloat(t, d))
            return daDouble(d);
        return predefinito;
    }
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        // Compared as unsigned: through toLongLong, 18446744073709551615 would become -1 and pass
        // the range test at the end.
        const qulonglong u = valore.toULongLong();
        return u > qulonglong(std::numeric_limits<int>::max()) ? predefinito : int(u);
    }
    default: break;
    }
    bool ok = false;
    const qlonglong l = valore.toLongLong(&ok);
    if (!ok || l < std::numeric_limits<int>::min() || l > std::numeric_limits<int>::max())
        return predefinito;
    return int(l);
}

// ---------------------------------------------------------------- hexadecimal text and scrambler

QString StringToHex(const QByteArray& byte)
{
    return QString::fromLatin1(byte.toHex().toUpper());
}

QByteArray HexToBytes(const QString& esadecimale)
{
    QByteArray r;
    r.reserve(esadecimale.size() / 2 + 1);
    // With an odd length the last digit stands alone as a byte: "ABC" gives AB and 0C.
    for (qsizetype i = 0; i < esadecimale.size(); i += 2) {
        const QString coppia = esadecimale.mid(i, 2);
        // The digits are checked one by one because toUInt by itself accepts spaces and signs.
        bool ok = true;
        for (QChar c : coppia)
            if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
                ok = false;
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' non è un valore esadecimale valido").arg(coppia));
        r.append(char(coppia.toUInt(nullptr, 16)));
    }
    return r;
}

QString HexToString(const QString& esadecimale)
{
    return Cp1252::decode(HexToBytes(esadecimale));
}

namespace {
// XORs each byte with bits 8 to 15 of a running state that starts from chiave at each call; the
// output is as long as the input. With key 256, byte 65 meets 1 and becomes 64, and the next state
// is (256 + 64) * 20930 + 84356 = 6781956, which gives 124 for the second byte.
QByteArray scrambler(const QByteArray& byte, quint32 chiave, bool cripta)
{
    QByteArray out(byte.size(), '\0');
    quint32 r = chiave;
    for (qsizetype i = 0; i < byte.size(); ++i) {
        const auto b = static_cast<quint8>(byte.at(i));
        const auto o = static_cast<quint8>(b ^ ((r >> 8) & 0xFFu));
        out[i] = static_cast<char>(o);
        // The state is fed with the scrambled byte in both directions, o when writing and b when
        // reading; feeding the plain one on either side would break the match after the first
        // byte. The sum relies on quint32 wrapping around.
        r = (r + (cripta ? o : b)) * 20930u + 84356u;
    }
    return out;
}
} // namespace

// The result can contain zero bytes, where ArrayToString would stop; StringToHex carries it whole
// as text.
QByteArray CriptaBytes(const QByteArray& byte, quint32 chiave)
{
    return scrambler(byte, chiave, true);
}

// Gives the original back only with the chiave used by CriptaBytes and with the bytes from the
// first one on, since each state depends on those before.
QByteArray DecriptaBytes(const QByteArray& byte, quint32 chiave)
{
    return scrambler(byte, chiave, false);
}
