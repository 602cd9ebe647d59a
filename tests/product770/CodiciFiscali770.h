#pragma once
// Codes with their check characters, as the agency computes them: the tests' declarants,
// recipients and extinct subjects pass every check the program runs on them.

#include <QString>

namespace codici770 {

// A person's codice fiscale, different for every n.
inline QString CodiceFiscalePersona(int n)
{
    static const char* mesi = "ABCDEHLMPRST";
    static const int dispari[] = {1, 0, 5, 7, 9, 13, 15, 17, 19, 21, 2, 4, 18, 20, 11, 3, 6, 8, 12, 14, 16, 10, 22, 25, 24, 23};
    QString c;
    for (int i = 0; i < 6; ++i)
        c += QChar('A' + (n * 7 + i * 3 + n / 26) % 26);
    c += QStringLiteral("%1").arg(50 + n % 40, 2, 10, QLatin1Char('0'));
    c += QLatin1Char(mesi[n % 12]);
    c += QStringLiteral("%1").arg(1 + n % 28 + (n % 2 ? 40 : 0), 2, 10, QLatin1Char('0'));
    c += QStringLiteral("H5%1").arg(n % 100, 2, 10, QLatin1Char('0'));
    int somma = 0;
    for (int i = 0; i < 15; ++i) {
        const QChar ch = c[i];
        const int v = ch.isDigit() ? ch.digitValue() : ch.unicode() - 'A';
        somma += i % 2 == 0 ? dispari[v] : v;
    }
    return c + QChar('A' + somma % 26);
}

// A person's codice fiscale for every n below 26^6, never the same twice: its six
// letters spell n.
inline QString CodiceFiscaleNumerato(int n)
{
    static const int dispari[] = {1, 0, 5, 7, 9, 13, 15, 17, 19, 21, 2, 4, 18, 20, 11, 3, 6, 8, 12, 14, 16, 10, 22, 25, 24, 23};
    QString c(6, QLatin1Char('A'));
    for (int i = 5, v = n; i >= 0; --i, v /= 26)
        c[i] = QChar('A' + v % 26);
    c += QStringLiteral("70A01H501");
    int somma = 0;
    for (int i = 0; i < 15; ++i) {
        const QChar ch = c[i];
        const int v = ch.isDigit() ? ch.digitValue() : ch.unicode() - 'A';
        somma += i % 2 == 0 ? dispari[v] : v;
    }
    return c + QChar('A' + somma % 26);
}

// A company's partita IVA, different for every n below 1,000,000; the office code (digits
// 8-10) one the agency assigns unless another is given.
inline QString PartitaIva(int n, const char* ufficio = "015")
{
    QString c = QStringLiteral("%1").arg(1000000 + qint64(n) * 7919 % 8999999, 7, 10, QLatin1Char('0')) +
                QLatin1String(ufficio);
    int somma = 0;
    for (int i = 0; i < 10; ++i) {
        int v = c[i].digitValue();
        if (i % 2 == 1)
            v = v * 2 > 9 ? v * 2 - 9 : v * 2;
        somma += v;
    }
    return c + QString::number((10 - somma % 10) % 10);
}

} // namespace codici770
