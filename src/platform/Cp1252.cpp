#include "platform/Cp1252.h"

#include "platform/Exceptions.h"

namespace {

// 0x80..0x9F; 0 marks the five bytes the code page leaves undefined.
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

constexpr bool tabellaConIndefiniti()
{
    for (int i = 0; i < 32; ++i)
        if ((kHigh[i] == 0) != Cp1252::isUndefined(static_cast<unsigned char>(0x80 + i)))
            return false;
    return true;
}
static_assert(tabellaConIndefiniti(), "the table's holes are the undefined bytes");

int toByte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    // The undefined bytes were read as their C1 control: they go back as they came.
    if (c >= 0x80 && c < 0xA0 && kHigh[c - 0x80] == 0)
        return c;
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] != 0 && kHigh[i] == c)
            return 0x80 + i;
    return -1;
}

} // namespace

namespace Cp1252 {

QString decode(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QString();
    // one code unit per byte, written in place: definition files are decoded at every start
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b < 0xA0) {
            const char16_t u = kHigh[b - 0x80];
            // Undefined bytes pass through as their C1 control, as Windows does.
            *d++ = u != 0 ? u : char16_t(b);
        } else {
            *d++ = char16_t(b);
        }
    }
    return out;
}

bool canEncode(const QString& text)
{
    for (QChar c : text)
        if (toByte(c.unicode()) < 0)
            return false;
    return true;
}

QByteArray encode(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const int b = toByte(c.unicode());
        if (b < 0)
            throw EEncodingError(
                QStringLiteral("Il carattere \"%1\" (U+%2) non può essere scritto nella codifica "
                               "Windows-1252.")
                    .arg(c)
                    .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'))));
        out.append(static_cast<char>(b));
    }
    return out;
}

QByteArray encodeLossy(const QString& text, char replacement)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const int b = toByte(c.unicode());
        out.append(b < 0 ? replacement : static_cast<char>(b));
    }
    return out;
}

} // namespace Cp1252
