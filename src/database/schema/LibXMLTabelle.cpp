/*
 * Converts a table held in memory to and from the XML rowset format, where a schema describes the
 * columns and each row is an element with one attribute per non-null value. Genere sorts the
 * declared data types into kinds, and TestoValore and ValoreDaTesto write and read values by that
 * kind. TabellaXMLToBytes builds the whole file as one string. BytesToTabellaXML gives the bytes
 * to a TLettore, which must meet the schema before the data, since row attributes are matched to
 * columns by name. Values that do not fit and broken files end in an EFormatoXML exception.
 */
#include "database/schema/LibXMLTabelle.h"

#include "platform/Cp1252.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>

namespace {

// The reader goes mostly by local names and tests just two namespaces by value, NS_RIGHE and
// NS_ESCAPE, both in LeggiRiga. Changing either of those affects which row attributes are read,
// not just what is written.
const char* const NS_SCHEMA = "uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882";
const char* const NS_TIPI = "uuid:C2F41010-65B3-11d1-A29F-00AA00C14882";
const char* const NS_ROWSET = "urn:schemas-microsoft-com:rowset";
const char* const NS_RIGHE = "#RowsetSchema";
const char* const FINE_RIGA = "\r\n";
// The largest 32-bit int, and so also the largest maxLength that Intero can read back.
const int LUNGHEZZA_ILLIMITATA = 2147483647;

// How a column's values are written and read.
enum class TGenere { Testo, Numero, Intero, Booleano, Data, DataOra, Ora, Esadecimale, Base64 };

// Lower-casing makes "dateTime", as TColonnaXML::DataOra writes it, match "datetime". A type not
// listed here, "string" and the empty text included, is handled as plain text and so passes
// through unconverted.
TGenere Genere(const TColonnaXML& c)
{
    const QString t = c.TipoDati.trimmed().toLower();
    if (t == QLatin1String("number") || t == QLatin1String("fixed.14.4") || t == QLatin1String("float")
        || t == QLatin1String("r4") || t == QLatin1String("r8"))
        return TGenere::Numero;
    if (t == QLatin1String("int") || t == QLatin1String("i1") || t == QLatin1String("i2") || t == QLatin1String("i4")
        || t == QLatin1String("i8") || t == QLatin1String("ui1") || t == QLatin1String("ui2")
        || t == QLatin1String("ui4") || t == QLatin1String("ui8"))
        return TGenere::Intero;
    if (t == QLatin1String("boolean"))
        return TGenere::Booleano;
    if (t == QLatin1String("date"))
        return TGenere::Data;
    if (t == QLatin1String("datetime") || t == QLatin1String("datetime.tz"))
        return TGenere::DataOra;
    if (t == QLatin1String("time") || t == QLatin1String("time.tz"))
        return TGenere::Ora;
    if (t == QLatin1String("bin.hex"))
        return TGenere::Esadecimale;
    if (t == QLatin1String("bin.base64"))
        return TGenere::Base64;
    return TGenere::Testo;
}

// ---- writing

bool IsNomeXML(const QString& nome)
{
    // Narrower than XML itself: a name with an accented letter is refused and gets an alias. Names
    // beginning with "xml" are reserved by the standard, so they are refused too.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.\\-]*$"));
    return re.match(nome).hasMatch() && !nome.startsWith(QLatin1String("xml"), Qt::CaseInsensitive);
}

// The names the rows use: the column's own, or an alias where the name cannot be an
// XML attribute (a blank, a leading digit) or repeats another.
QStringList NomiAttributi(const QVector<TColonnaXML>& colonne)
{
    QStringList nomi;
    // Holds the valid names of all columns before any alias is made, so that an alias cannot take
    // the name of a later column. For columns "2025" and "c1" the first gets "c1_", because "c1"
    // is already claimed.
    QSet<QString> usati;
    for (const TColonnaXML& c : colonne)
        if (IsNomeXML(c.Nome))
            usati.insert(c.Nome.toLower());
    QSet<QString> assegnati;
    for (int i = 0; i < colonne.size(); ++i) {
        const QString& nome = colonne[i].Nome;
        // Names are compared without case, since the reader falls back to a caseless lookup. Of
        // "Nome" and "NOME" in positions 1 and 2, the second is written as "c2".
        if (IsNomeXML(nome) && !assegnati.contains(nome.toLower())) {
            nomi << nome;
            assegnati.insert(nome.toLower());
            continue;
        }
        QString alias = QStringLiteral("c%1").arg(i + 1);
        while (usati.contains(alias.toLower()) || assegnati.contains(alias.toLower()))
            alias += QLatin1Char('_');
        assegnati.insert(alias.toLower());
        nomi << alias;
    }
    return nomi;
}

// Takes a whole code point, not a UTF-16 unit. Surrogates fall in the gap between D7FF and E000,
// so a pair must be joined or recognised before calling, as CarattereXMLIn does.
bool IsCarattereXML(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// The length of the character at i (1, or 2 for a surrogate pair), 0 when XML 1.0 cannot
// carry it even as a reference (the C0 controls, U+FFFE, U+FFFF, a lone surrogate).
int CarattereXMLIn(const QString& testo, qsizetype i)
{
    const QChar c = testo.at(i);
    if (c.isHighSurrogate())
        return i + 1 < testo.size() && testo.at(i + 1).isLowSurrogate() ? 2 : 0;
    if (c.isLowSurrogate())
        return 0;
    return IsCarattereXML(char32_t(c.unicode())) ? 1 : 0;
}

bool IsTestoXML(const QString& testo)
{
    for (qsizetype i = 0; i < testo.size();) {
        const int n = CarattereXMLIn(testo, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

// A text holding such characters is written escaped ("\" doubled, the others as "\xHH" or
// "\uHHHH"), and its row names the escaped attributes in an attribute of a namespace of
// our own, which other readers of the format pass over.
const char* const NS_ESCAPE = "urn:dz:rowset-escape";
const char* const ATTR_ESCAPE = "escaped";

// Called for texts that IsTestoXML refuses; the row must then list the attribute as escaped, or
// the reader keeps the backslashes. The letters a, backslash, b followed by U+0001 become
// a\\b\x01.
QString EscapeTesto(const QString& testo)
{
    QString out;
    out.reserve(testo.size() + 8);
    for (qsizetype i = 0; i < testo.size();) {
        const QChar c = testo.at(i);
        const int n = CarattereXMLIn(testo, i);
        // Tested before the general case because a backslash is a valid XML character: copied as
        // it is, it could not be told from the start of an escape when read back.
        if (c == QLatin1Char('\\')) {
            out += QLatin1String("\\\\");
        } else if (n > 0) {
            out += testo.mid(i, n);
            i += n;
            continue;
        } else if (c.unicode() < 0x100) {
            out += QLatin1String("\\x") + QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        } else {
            out += QLatin1String("\\u") + QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'));
        }
        ++i;
    }
    return out;
}

// Undoes EscapeTesto and returns false at the first backslash not followed by another backslash,
// by x with two hex digits or by u with four. After a false, out holds only the part decoded so
// far.
bool UnescapeTesto(const QString& testo, QString& out)
{
    out.clear();
    out.reserve(testo.size());
    for (qsizetype i = 0; i < testo.size(); ++i) {
        const QChar c = testo.at(i);
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        const QChar k = i + 1 < testo.size() ? testo.at(i + 1) : QChar();
        if (k == QLatin1Char('\\')) {
            out += k;
            ++i;
            continue;
        }
        const int cifre = k == QLatin1Char('x') ? 2 : k == QLatin1Char('u') ? 4 : 0;
        const QString hex = testo.mid(i + 2, cifre);
        // The size test catches a sequence cut off by the end of the text, as in "\x4", where mid
        // returns fewer digits than asked for.
        if (cifre == 0 || hex.size() != cifre
            || !std::all_of(hex.begin(), hex.end(), [](QChar h) { return QStringLiteral("0123456789ABCDEFabcdef").contains(h); }))
            return false;
        const uint u = hex.toUInt(nullptr, 16);
        out += QChar(char16_t(u));
        // Skips the letter and its digits, while the loop's own step passes the backslash: for
        // "\x01" that is 3 + 1 = 4 characters.
        i += 1 + cifre;
    }
    return true;
}

// The value between apostrophes; line breaks and tabs as references, so that a reader
// normalising attribute values gives them back.
QString Quota(const QString& testo, const QString& colonna)
{
    QString out;
    out.reserve(testo.size() + 8);
    const QList<uint> codici = testo.toUcs4();
    // Works on code points so that a surrogate pair is checked and written as one character. The
    // column name serves only the error message, which is why column names themselves can be
    // quoted with it too.
    for (uint u : codici) {
        const char32_t c = char32_t(u);
        if (!IsCarattereXML(c))
            throw EFormatoXML(QStringLiteral("Il campo %1 contiene un carattere non ammesso in un file XML (codice %2)")
                                  .arg(colonna)
                                  .arg(uint(c)));
        switch (c) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\t': out += QLatin1String("&#x9;"); break;
        case '\n': out += QLatin1String("&#xA;"); break;
        case '\r': out += QLatin1String("&#xD;"); break;
        default: out += QString::fromUcs4(&c, 1);
        }
    }
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// The shortest text that reads back as the same value, in fixed notation: a number keeps
// every digit it was stored with, whatever scale its column declares.
QString NumeroInvariante(double d)
{
    // Infinity and NaN are refused when writing, and NumeroDaTesto refuses them when reading, so
    // the two directions agree on what a number is.
    if (!std::isfinite(d))
        throw EFormatoXML(QStringLiteral("Numero non valido"));
    const QString s = QLocale::c().toString(d, 'f', QLocale::FloatingPointShortest);
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

// A lone comma counts as the decimal sign when there is no point: "1234,5" gives 1234.5, and
// "1,234" gives 1.234, not a thousand. With a point present the text goes to the C locale
// unchanged.
bool NumeroDaTesto(QString testo, double& d)
{
    testo = testo.trimmed();
    if (!testo.contains(QLatin1Char('.')) && testo.count(QLatin1Char(',')) == 1)
        testo.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    d = QLocale::c().toDouble(testo, &ok);
    return ok && std::isfinite(d);
}

// The text returned is not yet escaped or quoted; TabellaXMLToBytes does both afterwards. Null
// values must be dropped before the call, because here they would be converted like any other.
QString TestoValore(const TColonnaXML& c, const QVariant& v)
{
    // Declared as returning a QString so that it fits in the conditional returns below, although
    // it always throws.
    auto tipoErrato = [&]() -> QString {
        throw EFormatoXML(QStringLiteral("Valore non valido per il campo %1 (%2): %3")
                              .arg(c.Nome, c.TipoDati, v.toString()));
    };
    switch (Genere(c)) {
    case TGenere::Testo:
        if (v.typeId() == QMetaType::QByteArray)
            return tipoErrato();
        return v.toString();
    case TGenere::Numero: {
        double d = 0;
        if (v.typeId() == QMetaType::QString) {
            if (!NumeroDaTesto(v.toString(), d))
                return tipoErrato();
        } else {
            bool ok = false;
            d = v.toDouble(&ok);
            if (!ok)
                return tipoErrato();
        }
        return NumeroInvariante(d);
    }
    case TGenere::Intero: {
        // Floating values are rounded to the nearest whole number, halves away from zero: 2.5 is
        // written as 3 and -2.5 as -3.
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
            return QLocale::c().toString(qlonglong(std::llround(v.toDouble())));
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        return ok ? QLocale::c().toString(n) : tipoErrato();
    }
    case TGenere::Booleano:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case TGenere::Data: {
        // A date with time is accepted for a date column, and its time part is dropped.
        const QDate d = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
        return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : tipoErrato();
    }
    case TGenere::DataOra: {
        const QDateTime dt = v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
        if (!dt.isValid())
            return tipoErrato();
        // Milliseconds appear only when they are not zero, so a whole second keeps the short form.
        // DataOraDaTesto reads both.
        return dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")
                                            : QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    }
    case TGenere::Ora: {
        const QTime t = v.typeId() == QMetaType::QDateTime ? v.toDateTime().time() : v.toTime();
        return t.isValid() ? t.toString(QStringLiteral("HH:mm:ss")) : tipoErrato();
    }
    case TGenere::Esadecimale: return QString::fromLatin1(v.toByteArray().toHex());
    case TGenere::Base64: return QString::fromLatin1(v.toByteArray().toBase64());
    }
    return v.toString();
}

// Zero or negative lengths and precisions mean "not declared" and are left out. The scale differs:
// 0 is a real scale and is written, while a negative one is omitted.
QString DescrizioneTipo(const TColonnaXML& c)
{
    QString s = QStringLiteral("<s:datatype dt:type=") + Quota(c.TipoDati.isEmpty() ? QStringLiteral("string") : c.TipoDati, c.Nome);
    if (!c.TipoDB.isEmpty())
        s += QStringLiteral(" rs:dbtype=") + Quota(c.TipoDB, c.Nome);
    if (c.Lunghezza > 0)
        s += QStringLiteral(" dt:maxLength='%1'").arg(c.Lunghezza);
    if (c.Scala >= 0)
        s += QStringLiteral(" rs:scale='%1'").arg(c.Scala);
    if (c.Precisione > 0)
        s += QStringLiteral(" rs:precision='%1'").arg(c.Precisione);
    if (c.LunghezzaFissa)
        s += QStringLiteral(" rs:fixedlength='true'");
    if (c.Lungo)
        s += QStringLiteral(" rs:long='true'");
    return s + QStringLiteral("/>");
}

// ---- reading

QString AttributoLocale(const QXmlStreamAttributes& attributi, const char* nome)
{
    // Requires an attribute without namespace, which separates a column's plain "name" from the
    // prefixed alias that AttributoQualificato looks for. A missing attribute and an empty one
    // both come back as empty text.
    for (const QXmlStreamAttribute& a : attributi)
        if (a.name().compare(QLatin1String(nome), Qt::CaseInsensitive) == 0 && a.namespaceUri().isEmpty())
            return a.value().toString();
    return QString();
}

// An attribute of the rowset or data-type vocabulary, whatever its prefix.
bool AttributoQualificato(const QXmlStreamAttributes& attributi, const char* nome, QString& valore)
{
    // The first attribute with the local name wins. The value is left untouched when false is
    // returned, so callers test the result before using it.
    for (const QXmlStreamAttribute& a : attributi) {
        if (a.name().compare(QLatin1String(nome), Qt::CaseInsensitive) != 0)
            continue;
        // the plain "name" of a column is its XML name, not its alias
        if (qstrcmp(nome, "name") == 0 && a.namespaceUri().isEmpty())
            continue;
        // a column's alias is its name as it stands: a blank cut here would be a name
        // other than the file's
        valore = qstrcmp(nome, "name") == 0 ? a.value().toString() : a.value().toString().trimmed();
        return true;
    }
    return false;
}

// Anything unknown counts as false here. That suits the schema flags; ValoreDaTesto checks the
// words for false itself, so that a wrong boolean in a row is still reported.
bool IsVero(const QString& v)
{
    const QString t = v.trimmed().toLower();
    return t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("-1") || t == QLatin1String("yes");
}

int Intero(const QString& testo, const QString& attributo, const QString& colonna)
{
    bool ok = false;
    const int n = testo.trimmed().toInt(&ok);
    if (!ok)
        throw EFormatoXML(QStringLiteral("Valore non valido dell'attributo %1 della colonna %2: %3")
                              .arg(attributo, colonna, testo));
    return n;
}

// The data-type attributes found on a column or on its nested s:datatype.
void LeggiTipo(const QXmlStreamAttributes& attributi, TColonnaXML& c)
{
    // Runs on the column element and again on its nested datatype. An attribute that is absent
    // leaves the field as it was, so the nested element adds to the first reading and overrides it
    // where both speak. Since v is reused between calls, each use depends on the result of its own
    // lookup.
    QString v;
    if (AttributoQualificato(attributi, "type", v) && !v.isEmpty())
        c.TipoDati = v;
    if (AttributoQualificato(attributi, "dbtype", v))
        c.TipoDB = v;
    if (AttributoQualificato(attributi, "maxLength", v) && !v.isEmpty())
        c.Lunghezza = Intero(v, QStringLiteral("maxLength"), c.Nome);
    if (AttributoQualificato(attributi, "precision", v) && !v.isEmpty())
        c.Precisione = Intero(v, QStringLiteral("precision"), c.Nome);
    if (AttributoQualificato(attributi, "scale", v) && !v.isEmpty())
        c.Scala = Intero(v, QStringLiteral("scale"), c.Nome);
    if (AttributoQualificato(attributi, "fixedlength", v))
        c.LunghezzaFissa = IsVero(v);
    if (AttributoQualificato(attributi, "long", v))
        c.Lungo = IsVero(v);
}

QDate DataDaTesto(const QString& testo)
{
    const QString t = testo.trimmed();
    // Looks at the first ten characters, so a time following the date is ignored. The ISO form is
    // tried first and the day-first form second: "31/01/2024" gives the same day as "2024-01-31".
    QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        d = QDate::fromString(t.left(10), QStringLiteral("dd/MM/yyyy"));
    return d;
}

QDateTime DataOraDaTesto(const QString& testo)
{
    QString t = testo.trimmed();
    if (t.endsWith(QLatin1Char('Z')))
        t.chop(1);
    // Exactly ten characters can only be a date without time, which becomes midnight. This is also
    // the way a day-first date is accepted for a date and time column.
    if (t.size() == 10) {
        const QDate d = DataDaTesto(t);
        return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
    }
    t.replace(QLatin1Char(' '), QLatin1Char('T'));
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODate);
    // Rebuilt from its date and time alone, which drops any offset without shifting the clock:
    // "2024-05-06T10:00:00+02:00" stays 10:00. The Z removed above is treated in the same spirit.
    return dt.isValid() ? QDateTime(dt.date(), dt.time()) : QDateTime();
}

// The counterpart of TestoValore, working on text already unescaped. The riga argument counts data
// rows from 1 and appears only in the error message, which makes a bad value traceable in a long
// file.
QVariant ValoreDaTesto(const TColonnaXML& c, const QString& testo, int riga)
{
    auto errore = [&]() -> QVariant {
        throw EFormatoXML(QStringLiteral("Valore non valido nella riga %1, campo %2 (%3): %4")
                              .arg(riga)
                              .arg(c.Nome, c.TipoDati, testo));
    };
    const TGenere g = Genere(c);
    // an empty number or date is NULL; an empty text or binary is itself
    if (g != TGenere::Testo && g != TGenere::Esadecimale && g != TGenere::Base64 && testo.trimmed().isEmpty())
        return QVariant();
    switch (g) {
    case TGenere::Testo: return testo;
    case TGenere::Numero: {
        double d = 0;
        return NumeroDaTesto(testo, d) ? QVariant(d) : errore();
    }
    case TGenere::Intero: {
        bool ok = false;
        const qlonglong n = QLocale::c().toLongLong(testo.trimmed(), &ok);
        return ok ? QVariant(n) : errore();
    }
    case TGenere::Booleano: {
        const QString t = testo.trimmed().toLower();
        if (IsVero(t))
            return true;
        if (t == QLatin1String("false") || t == QLatin1String("0") || t == QLatin1String("no"))
            return false;
        return errore();
    }
    case TGenere::Data: {
        const QDate d = DataDaTesto(testo);
        return d.isValid() ? QVariant(d) : errore();
    }
    case TGenere::DataOra: {
        const QDateTime dt = DataOraDaTesto(testo);
        return dt.isValid() ? QVariant(dt) : errore();
    }
    case TGenere::Ora: {
        QTime t = QTime::fromString(testo.trimmed(), QStringLiteral("HH:mm:ss"));
        // The second attempt accepts times with fractions of a second, which the fixed pattern
        // refuses.
        if (!t.isValid())
            t = QTime::fromString(testo.trimmed(), Qt::ISODateWithMs);
        return t.isValid() ? QVariant(t) : errore();
    }
    case TGenere::Esadecimale: {
        const QByteArray b = testo.trimmed().toLatin1();
        static const QRegularExpression hex(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
        // Checked beforehand because QByteArray::fromHex skips characters that are not hex digits
        // instead of failing. The pattern asks for whole pairs and also accepts an empty text,
        // which gives an empty array.
        return hex.match(testo.trimmed()).hasMatch() ? QVariant(QByteArray::fromHex(b)) : errore();
    }
    case TGenere::Base64: {
        const auto r = QByteArray::fromBase64Encoding(testo.trimmed().toLatin1());
        return r ? QVariant(*r) : errore();
    }
    }
    return testo;
}

// The text of the file: UTF-8 (with or without its mark) or UTF-16 as the format
// says; a file declared in one of the Western code pages is read through that page.
QString TestoFile(const QByteArray& dati)
{
    // Anchored at the start, so an "encoding" further down in the data cannot match. An empty
    // result from this function means that the XML reader should get the original bytes and find
    // out the encoding by itself.
    static const QRegularExpression dichiarazione(
        QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']+)[\"']"), QRegularExpression::CaseInsensitiveOption);
    if (!dati.startsWith("\xEF\xBB\xBF") && !dati.startsWith("\xFF\xFE") && !dati.startsWith("\xFE\xFF")) {
        const QString inizio = QString::fromLatin1(dati.left(200));
        const QRegularExpressionMatch m = dichiarazione.match(inizio);
        if (m.hasMatch()) {
            const QString enc = m.captured(1).toLower();
            if (enc == QLatin1String("windows-1252") || enc == QLatin1String("cp1252")
                || enc == QLatin1String("iso-8859-1") || enc == QLatin1String("latin1")
                || enc == QLatin1String("iso-8859-15")) {
                QString testo = Cp1252::decode(dati);
                // The caller encodes this text as UTF-8, so the declaration must say so, or the
                // reader would decode it with the old page. The positions found in the Latin-1
                // prefix still hold because both pages use one byte per character.
                testo.replace(m.capturedStart(1), m.capturedLength(1), QStringLiteral("UTF-8"));
                return testo;
            }
        }
    }
    return QString();
}

// State of one reading, used once from start to end. The column lists run in parallel by index
// while the schema is read; FissaColonne then settles their order and fills the two lookups, after
// which no column may be added.
struct TLettore {
    QXmlStreamReader xml;
    TTabellaXML tabella;
    QStringList nomiAttributi;   // per column, the name the rows use
    QVector<int> numeri;         // rs:number per column, 0 when absent
    QHash<QString, int> indice;  // attribute name -> column
    // Fallback for rows whose attributes differ from the schema in case. When two names differ
    // only in case the later column holds the entry, so the exact lookup has to be tried first.
    QHash<QString, int> indiceNoCase;
    QString nomeRiga = QStringLiteral("row"); // the element type the schema declares
    bool schemaVisto = false;
    bool colonneFissate = false;
    TAvanzamentoLetturaXML avanzamento;

    // Adds the reader's current position to the message, so it should be called before reading
    // goes on past the fault.
    [[noreturn]] void Errore(const QString& testo)
    {
        throw EFormatoXML(QStringLiteral("%1 (riga %2, colonna %3)")
                              .arg(testo)
                              .arg(xml.lineNumber())
                              .arg(xml.columnNumber()));
    }

    static bool E(QStringView nome, const char* atteso) { return nome.compare(QLatin1String(atteso), Qt::CaseInsensitive) == 0; }

    void LeggiColonna()
    {
        TColonnaXML c;
        // Saved before the nested elements are read, because lineNumber moves on with the reader.
        const qint64 rigaFile = xml.lineNumber();
        const QXmlStreamAttributes a = xml.attributes();
        const QString nomeXML = AttributoLocale(a, "name");
        QString alias;
        // The alias is the real column name when there is one: name='c2' with rs:name='Data
        // nascita' gives a column "Data nascita", while the rows go on using c2.
        c.Nome = AttributoQualificato(a, "name", alias) && !alias.isEmpty() ? alias : nomeXML;
        if (nomeXML.isEmpty())
            Errore(QStringLiteral("Colonna senza nome nello schema"));
        QString numero;
        const int n = AttributoQualificato(a, "number", numero) && !numero.isEmpty()
            ? Intero(numero, QStringLiteral("number"), c.Nome)
            : 0;
        LeggiTipo(a, c);
        // a nested s:datatype
        while (xml.readNextStartElement()) {
            if (E(xml.name(), "datatype"))
                LeggiTipo(xml.attributes(), c);
            // Needed for the datatype element as well: it brings the reader to the element's end,
            // where readNextStartElement can look for the next sibling.
            xml.skipCurrentElement();
        }
        if (c.TipoDati.isEmpty())
            c.TipoDati = QStringLiteral("string"); // the format's default
        // The comparison is exact, so names that differ only in case are accepted as separate
        // columns.
        for (const QString& esistente : nomiAttributi)
            if (esistente == nomeXML)
                Errore(QStringLiteral("Colonna ripetuta nello schema: ") + nomeXML);
        tabella.Colonne.push_back(c);
        tabella.RigheColonne.push_back(rigaFile);
        nomiAttributi << nomeXML;
        numeri << n;
    }

    void LeggiSchema()
    {
        schemaVisto = true;
        // Starts at 1 for the Schema element already entered; the loop ends when its closing tag
        // brings the count to 0, or earlier if the reader meets an error.
        int profondita = 1;
        while (!xml.atEnd() && profondita > 0) {
            xml.readNext();
            if (xml.isStartElement()) {
                if (E(xml.name(), "AttributeType")) {
                    LeggiColonna();
                    // LeggiColonna has already consumed the closing tag of the column, so the
                    // depth must not be raised for it.
                    continue;
                }
                if (E(xml.name(), "ElementType")) {
                    const QString nome = AttributoLocale(xml.attributes(), "name");
                    // With several named element types the last one gives the name that LeggiDati
                    // looks for; without any it stays "row".
                    if (!nome.isEmpty())
                        nomeRiga = nome;
                }
                ++profondita;
            } else if (xml.isEndElement()) {
                --profondita;
            }
        }
    }

    // Columns in rs:number order when every column has one, else in file order.
    void FissaColonne()
    {
        // Called at the start of the data, for each row and at the end of the file, so that a file
        // without a data section still gets its columns settled. Sorting takes place once.
        if (colonneFissate)
            return;
        colonneFissate = true;
        if (!schemaVisto || tabella.Colonne.isEmpty())
            Errore(QStringLiteral("Schema delle colonne mancante prima dei dati"));
        const bool tuttiNumerati = std::all_of(numeri.begin(), numeri.end(), [](int n) { return n > 0; });
        if (tuttiNumerati) {
            QVector<int> ordine(tabella.Colonne.size());
            for (int i = 0; i < ordine.size(); ++i)
                ordine[i] = i;
            // Sorts positions instead of columns, so that the three lists can be rearranged alike.
            // Numbers 2, 3, 1 give the order 2, 0, 1; the stable sort keeps columns with equal
            // numbers in file order.
            std::stable_sort(ordine.begin(), ordine.end(), [&](int x, int y) { return numeri[x] < numeri[y]; });
            QVector<TColonnaXML> colonne;
            QVector<qint64> righe;
            QStringList nomi;
            for (int i : ordine) {
                colonne << tabella.Colonne[i];
                righe << tabella.RigheColonne[i];
                nomi << nomiAttributi[i];
            }
            tabella.Colonne = colonne;
            tabella.RigheColonne = righe;
            nomiAttributi = nomi;
        }
        // Built after the sorting, because the indexes must point to the final places of the
        // columns.
        for (int i = 0; i < nomiAttributi.size(); ++i) {
            indice.insert(nomiAttributi[i], i);
            indiceNoCase.insert(nomiAttributi[i].toLower(), i);
        }
    }

    void LeggiRiga()
    {
        FissaColonne();
        // Sized to the number of columns, so a column whose attribute is missing from the row
        // keeps a null value.
        TRigaXML riga(tabella.Colonne.size());
        const int numeroRiga = int(tabella.Righe.size()) + 1;
        QStringList escape;
        // Looked for in a pass of its own, since XML gives attributes no fixed order and the list
        // of escaped names must be known before the first value is converted. Names in it are
        // separated by blanks.
        for (const QXmlStreamAttribute& a : xml.attributes())
            if (a.namespaceUri() == QLatin1String(NS_ESCAPE) && a.name() == QLatin1String(ATTR_ESCAPE))
                escape = a.value().toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QXmlStreamAttribute& a : xml.attributes()) {
            if (!a.namespaceUri().isEmpty() && a.namespaceUri() != QLatin1String(NS_RIGHE))
                continue; // the rowset's own marks (rs:forcenull and the like)
            const QString nome = a.name().toString();
            // An exact name goes first; the caseless one is a second chance. A name found in
            // neither stops the reading, so no value is dropped unnoticed.
            int i = indice.value(nome, -1);
            if (i < 0)
                i = indiceNoCase.value(nome.toLower(), -1);
            if (i < 0)
                Errore(QStringLiteral("Campo non dichiarato nello schema: ") + nome);
            QString testo = a.value().toString();
            // Without the mark a backslash is ordinary text, so a path in a file from another
            // program is read unchanged.
            if (escape.contains(nome)) {
                QString originale;
                if (!UnescapeTesto(testo, originale))
                    Errore(QStringLiteral("Sequenza di escape non valida nella riga %1, campo %2").arg(numeroRiga).arg(nome));
                testo = originale;
            }
            riga[i] = ValoreDaTesto(tabella.Colonne[i], testo, numeroRiga);
        }
        tabella.Righe.push_back(std::move(riga));
        if (avanzamento && tabella.Righe.size() % 50 == 0)
            avanzamento(int(tabella.Righe.size()));
        // Moves to the row's closing tag, passing over anything nested; LeggiDati relies on this
        // and does not count the row in its depth.
        xml.skipCurrentElement();
    }

    void LeggiDati()
    {
        // Fails here when data comes before the schema, even if the section holds no rows.
        FissaColonne();
        int profondita = 1;
        while (!xml.atEnd() && profondita > 0) {
            xml.readNext();
            if (xml.isStartElement()) {
                if (xml.name().compare(nomeRiga, Qt::CaseInsensitive) == 0) {
                    LeggiRiga();
                } else if (E(xml.name(), "original") || E(xml.name(), "delete")) {
                    // rows as they were before a change, and deleted rows, are not data
                    xml.skipCurrentElement();
                } else {
                    // Going one level deeper instead of skipping means that the rows inside such a
                    // wrapper are read like the others.
                    ++profondita; // rs:insert, rs:update
                }
            } else if (xml.isEndElement()) {
                --profondita;
            }
        }
    }

    void Leggi()
    {
        // Enters the root element whatever its name is; Schema and data are then recognised by
        // local name, without regard to prefix.
        if (!xml.readNextStartElement())
            Errore(QStringLiteral("Documento XML vuoto"));
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (E(xml.name(), "Schema"))
                LeggiSchema();
            else if (E(xml.name(), "data"))
                LeggiDati();
        }
        // A malformed or cut-off file merely ends the loops, because atEnd is also true after an
        // error. It has to be checked here, before FissaColonne, or a file broken inside the
        // schema could be reported as lacking one.
        if (xml.hasError())
            Errore(QStringLiteral("File XML non valido: ") + xml.errorString());
        FissaColonne();
    }
};

} // namespace

TColonnaXML TColonnaXML::Testo(const QString& nome, int lunghezza)
{
    TColonnaXML c;
    c.Nome = nome;
    c.TipoDati = QStringLiteral("string");
    c.Lunghezza = lunghezza;
    return c;
}

// Differs from Testo in the long flag and the maximum length; values of both are written and read
// in the same way, since their data type is the same.
TColonnaXML TColonnaXML::Memo(const QString& nome)
{
    TColonnaXML c;
    c.Nome = nome;
    c.TipoDati = QStringLiteral("string");
    c.Lunghezza = LUNGHEZZA_ILLIMITATA;
    c.Lungo = true;
    return c;
}

// Precision and scale only describe the column in the schema. A value 1.23456 in a column of scale
// 2 is still written with all its digits.
TColonnaXML TColonnaXML::Decimale(const QString& nome, int precisione, int scala)
{
    TColonnaXML c;
    c.Nome = nome;
    c.TipoDati = QStringLiteral("number");
    c.TipoDB = QStringLiteral("numeric");
    c.Lunghezza = 19;
    c.Scala = scala;
    c.Precisione = precisione;
    c.LunghezzaFissa = true;
    return c;
}

// Read and written as an ordinary number; "currency" goes into the file as the database type and
// has no part in converting values.
TColonnaXML TColonnaXML::Valuta(const QString& nome)
{
    TColonnaXML c;
    c.Nome = nome;
    c.TipoDati = QStringLiteral("number");
    c.TipoDB = QStringLiteral("currency");
    c.Lunghezza = 8;
    c.Precisione = 19;
    c.LunghezzaFissa = true;
    return c;
}

TColonnaXML TColonnaXML::Data(const QString& nome)
{
    TColonnaXML c;
    c.Nome = nome;
    c.TipoDati = QStringLiteral("date");
    c.Lunghezza = 6;
    c.LunghezzaFissa = true;
    return c;
}

// The date comes out as yyyy-MM-ddTHH:mm:ss, and a plain QDate in such a column is written as
// midnight.
TColonnaXML TColonnaXML::DataOra(const QString& nome)
{
    TColonnaXML c;
    c.Nome = nome;
    c.TipoDati = QStringLiteral("dateTime");
    c.TipoDB = QStringLiteral("variantdate");
    c.Lunghezza = 16;
    c.LunghezzaFissa = true;
    return c;
}

TColonnaXML TColonnaXML::Intero(const QString& nome)
{
    TColonnaXML c;
    c.Nome = nome;
    c.TipoDati = QStringLiteral("int");
    c.Lunghezza = 4;
    c.Precisione = 10;
    c.LunghezzaFissa = true;
    return c;
}

// Handled exactly like Intero, which also goes through 64-bit numbers; the two differ in what the
// schema declares.
TColonnaXML TColonnaXML::InteroLungo(const QString& nome)
{
    TColonnaXML c;
    c.Nome = nome;
    c.TipoDati = QStringLiteral("i8");
    c.Lunghezza = 8;
    c.Precisione = 19;
    c.LunghezzaFissa = true;
    return c;
}

// Shares the number kind with Decimale and Valuta, but names no database type.
TColonnaXML TColonnaXML::Virgola(const QString& nome)
{
    TColonnaXML c;
    c.Nome = nome;
    c.TipoDati = QStringLiteral("float");
    c.Lunghezza = 8;
    c.Precisione = 15;
    c.LunghezzaFissa = true;
    return c;
}

TColonnaXML TColonnaXML::Booleano(const QString& nome)
{
    TColonnaXML c;
    c.Nome = nome;
    c.TipoDati = QStringLiteral("boolean");
    c.Lunghezza = 2;
    c.LunghezzaFissa = true;
    return c;
}

// Each byte takes two hex digits in the file, so three bytes 01 AB FF are written as 01abff.
TColonnaXML TColonnaXML::Binario(const QString& nome)
{
    TColonnaXML c;
    c.Nome = nome;
    c.TipoDati = QStringLiteral("bin.hex");
    c.Lunghezza = LUNGHEZZA_ILLIMITATA;
    c.Lungo = true;
    return c;
}

// Throws instead of returning part of a file when a value, a name or a row does not fit. Columns
// keep their order, and their numbers from 1 let FissaColonne restore it.
QByteArray TabellaXMLToBytes(const TTabellaXML& tabella)
{
    // Worked out once and used for both the schema and the rows, which must agree on every name.
    // Index i stands for the same column in nomi, in Colonne and in each row.
    const QStringList nomi = NomiAttributi(tabella.Colonne);
    QString s;
    s += QStringLiteral("<xml xmlns:s='%1'").arg(QLatin1String(NS_SCHEMA)) + QLatin1String(FINE_RIGA);
    s += QStringLiteral("\txmlns:dt='%1'").arg(QLatin1String(NS_TIPI)) + QLatin1String(FINE_RIGA);
    s += QStringLiteral("\txmlns:rs='%1'").arg(QLatin1String(NS_ROWSET)) + QLatin1String(FINE_RIGA);
    s += QStringLiteral("\txmlns:z='%1'>").arg(QLatin1String(NS_RIGHE)) + QLatin1String(FINE_RIGA);
    s += QStringLiteral("<s:Schema id='RowsetSchema'>") + QLatin1String(FINE_RIGA);
    s += QStringLiteral("\t<s:ElementType name='row' content='eltOnly' rs:updatable='true'>") + QLatin1String(FINE_RIGA);
    for (int i = 0; i < tabella.Colonne.size(); ++i) {
        const TColonnaXML& c = tabella.Colonne[i];
        s += QStringLiteral("\t\t<s:AttributeType name=") + Quota(nomi[i], c.Nome);
        // Written only when an alias was needed, to carry the real name that LeggiColonna takes
        // back.
        if (nomi[i] != c.Nome)
            s += QStringLiteral(" rs:name=") + Quota(c.Nome, c.Nome);
        s += QStringLiteral(" rs:number='%1' rs:nullable='true' rs:write='true'>").arg(i + 1) + QLatin1String(FINE_RIGA);
        s += QStringLiteral("\t\t\t") + DescrizioneTipo(c) + QLatin1String(FINE_RIGA);
        s += QStringLiteral("\t\t</s:AttributeType>") + QLatin1String(FINE_RIGA);
    }
    s += QStringLiteral("\t\t<s:extends type='rs:rowbase'/>") + QLatin1String(FINE_RIGA);
    s += QStringLiteral("\t</s:ElementType>") + QLatin1String(FINE_RIGA);
    s += QStringLiteral("</s:Schema>") + QLatin1String(FINE_RIGA);
    s += QStringLiteral("<rs:data>") + QLatin1String(FINE_RIGA);
    for (const TRigaXML& riga : tabella.Righe) {
        // Checked before any value is used, because the loop below indexes names and columns by
        // the row's own size.
        if (riga.size() != tabella.Colonne.size())
            throw EFormatoXML(QStringLiteral("Riga con %1 valori per %2 colonne").arg(riga.size()).arg(tabella.Colonne.size()));
        QString valori;
        QStringList escape;
        for (int i = 0; i < riga.size(); ++i) {
            const QVariant& v = riga[i];
            if (!v.isValid() || v.isNull())
                continue; // NULL: no attribute
            QString testo = TestoValore(tabella.Colonne[i], v);
            // Escaping comes before quoting: Quota throws on a character that XML cannot carry, so
            // such a text has to be made writable first.
            if (!IsTestoXML(testo)) {
                testo = EscapeTesto(testo);
                escape << nomi[i];
            }
            valori += QLatin1Char(' ') + nomi[i] + QLatin1Char('=') + Quota(testo, tabella.Colonne[i].Nome);
        }
        s += QStringLiteral("\t<z:row");
        // The namespace is declared on the rows that need it, so a file without such characters
        // shows no trace of it. Attribute names contain no blanks, which makes the blank a usable
        // separator.
        if (!escape.isEmpty())
            s += QStringLiteral(" xmlns:dz='%1' dz:%2='%3'").arg(QLatin1String(NS_ESCAPE), QLatin1String(ATTR_ESCAPE), escape.join(QLatin1Char(' ')));
        s += valori + QStringLiteral("/>") + QLatin1String(FINE_RIGA);
    }
    s += QStringLiteral("</rs:data>") + QLatin1String(FINE_RIGA);
    s += QStringLiteral("</xml>") + QLatin1String(FINE_RIGA);
    return s.toUtf8();
}

// A failure leaves as an exception, so the caller never receives a half-read table. The progress
// callback may be empty and otherwise runs after every 50 rows, without a final call.
TTabellaXML BytesToTabellaXML(const QByteArray& dati, const TAvanzamentoLetturaXML& avanzamento)
{
    TLettore l;
    l.avanzamento = avanzamento;
    const QString convertito = TestoFile(dati);
    if (convertito.isEmpty())
        l.xml.addData(dati);
    else
        l.xml.addData(convertito.toUtf8());
    l.Leggi();
    // A member of a local object is not moved on return by itself, so without std::move the table
    // would be copied.
    return std::move(l.tabella);
}
