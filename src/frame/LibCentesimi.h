#pragma once
// Amounts of money as whole numbers of cents (or of any fixed number of decimals),
// so that sums and the text written to files and forms keep every cent however large
// the amount. Rounding is half away from zero, done once on the decimal value.

#include <QString>
#include <QtGlobal>

namespace centesimi {

// A decimal text scaled to `decimali` digits after the separator, rounded half away
// from zero ("2,495" with 2 decimals is 250, with 0 decimals 2). Blanks around and a
// sign allowed; with a comma the comma is the separator and points group thousands,
// without one a single point is the separator ("12.5"). With tronca the digits past
// `decimali` are dropped instead. False for anything else or beyond 18 digits.
bool DaTesto(const QString& testo, int decimali, qint64& valore, bool tronca = false);

// A double taken by its shortest decimal form (2.675 is "2.675", not 2.67499...), then
// scaled as DaTesto does. False for NaN, infinity and magnitudes of 1e17 and above.
bool DaDouble(double numero, int decimali, qint64& valore);

// The scaled value as plain text with the decimal comma and exactly `decimali`
// decimals, no thousands points: (123456, 2) -> "1234,56", (-5, 2) -> "-0,05".
QString Testo(qint64 valore, int decimali);

// The scaled value back as a double (exact only while it fits a double's digits).
double ADouble(qint64 valore, int decimali);

// Sums of cents that report an overflow instead of wrapping.
bool Somma(qint64 a, qint64 b, qint64& risultato);

} // namespace centesimi
