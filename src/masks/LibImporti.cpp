#include "masks/LibImporti.h"

#include <QRegularExpression>
#include <cmath>
#include <cstdio>

namespace importi {

QString FormatoGenerale(double valore, QChar separatoreDecimale)
{
    if (std::isnan(valore))
        return QStringLiteral("NAN");
    if (std::isinf(valore))
        return valore < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (valore == 0)
        return QStringLiteral("0");

    // 15 significant digits, then the layout by hand: printf's %g switches to the
    // exponent at other thresholds and writes a padded exponent.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(valore));
    const QString testo = QString::fromLatin1(buf);
    const int e = testo.indexOf(QLatin1Char('e'));
    QString cifre = testo.left(e).remove(QLatin1Char('.'));
    const int esponente = testo.mid(e + 1).toInt();
    while (cifre.size() > 1 && cifre.endsWith(QLatin1Char('0')))
        cifre.chop(1);

    QString r;
    if (esponente >= -4 && esponente < 15) {
        if (esponente >= 0) {
            QString intera = cifre.left(esponente + 1);
            while (intera.size() < esponente + 1)
                intera += QLatin1Char('0');
            const QString decimali = cifre.mid(esponente + 1);
            r = decimali.isEmpty() ? intera : intera + separatoreDecimale + decimali;
        } else {
            r = QStringLiteral("0") + separatoreDecimale + QString(-esponente - 1, QLatin1Char('0')) + cifre;
        }
    } else {
        r = cifre.left(1);
        if (cifre.size() > 1)
            r += separatoreDecimale + cifre.mid(1);
        r += QLatin1Char('E') + QString::number(esponente);
    }
    return valore < 0 ? QStringLiteral("-") + r : r;
}

bool LeggiImporto(const QString& testo, double& valore)
{
    static const QRegularExpression forma(
        QStringLiteral("^([+-]?)(\\d{1,3}(?:\\.\\d{3})+|\\d*)(?:,(\\d*))?$"));
    const auto m = forma.match(testo.trimmed());
    if (!m.hasMatch())
        return false;
    QString intera = m.captured(2);
    intera.remove(QLatin1Char('.'));
    const QString decimali = m.captured(3);
    if (intera.isEmpty() && decimali.isEmpty())
        return false;
    bool ok = false;
    const double v = (m.captured(1) + (intera.isEmpty() ? QStringLiteral("0") : intera) + QLatin1Char('.')
                      + (decimali.isEmpty() ? QStringLiteral("0") : decimali))
                         .toDouble(&ok);
    if (!ok)
        return false;
    valore = v;
    return true;
}

} // namespace importi

double ArrotondaValore(int modo, double valore)
{
    const bool negativo = valore < 0;
    const double assoluto = std::fabs(valore);
    double r;
    // The value is cut after its third decimal as the general format writes it, so
    // that 2,675 (stored in binary as 2,67499...) rounds as the operator reads it.
    const QString testo = importi::FormatoGenerale(assoluto);
    if (testo.contains(QLatin1Char('E'))) {
        // Out of the range of amounts: plain rounding is as good as any.
        r = assoluto < 1 ? 0.0 : (modo == 0 ? std::round(assoluto) : std::round(assoluto * 100) / 100);
    } else {
        const int virgola = testo.indexOf(QLatin1Char(','));
        const QString intera = virgola < 0 ? testo : testo.left(virgola);
        QString decimali = virgola < 0 ? QString() : testo.mid(virgola + 1, 3);
        while (decimali.size() < 3)
            decimali += QLatin1Char('0');
        const long long millesimi = intera.toLongLong() * 1000 + decimali.toLongLong();
        long long centesimi = millesimi / 10 + (millesimi % 10 >= 5 ? 1 : 0);
        if (modo == 0)
            r = double(centesimi / 100 + (centesimi % 100 >= 50 ? 1 : 0));
        else
            r = double(centesimi) / 100.0;
    }
    return negativo && r != 0 ? -r : r;
}

QString CompletaDecimali(const QString& testo)
{
    const int virgola = testo.indexOf(QLatin1Char(','));
    if (virgola < 0)
        return testo + QStringLiteral(",00");
    if (testo.size() - virgola - 1 == 1)
        return testo + QLatin1Char('0');
    return testo;
}
