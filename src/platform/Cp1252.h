#pragma once
// Windows-1252 text, the code page of every file exchanged with the tax agency and
// the other programs of the suite (Qt 6.4 has no codec for it).

#include <QByteArray>
#include <QString>

namespace Cp1252 {

// The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D): decode
// keeps them as their C1 controls and encode gives them back, so that no byte is lost,
// but they are no text.
constexpr bool isUndefined(unsigned char byte)
{
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

QString decode(const QByteArray& bytes);

// True when every character of the text has a byte in the code page.
bool canEncode(const QString& text);

// Raises EEncodingError naming the first character that does not fit.
QByteArray encode(const QString& text);

// Characters that do not fit become the replacement byte.
QByteArray encodeLossy(const QString& text, char replacement = '?');

} // namespace Cp1252
