#include "masks/LibImporti.h"

#include "frame/LibFormati.h"

#include <QRegularExpression>
#include <cmath>

namespace importi {

bool LeggiImporto(const QString& testo, double& valore)
{
    static const QRegularExpression forma(
        QStringLiteral("^([+-]?)(\\d{1,3}(?:\\.\\d{3})+|\\d*)(?:,(\\d*))?$"));
    const auto m = forma.match(testo.trimmed());
    if (!m.hasMatch())
        return false;
    QString t = testo.trimmed();
    t.remove(SEPARATORE_MIGLIAIA);
    return TryStrToFloat(t, valore);
}

} // namespace importi

double ArrotondaValore(int modo, double valore)
{
    const bool negativo = valore < 0;
    const double assoluto = std::fabs(valore);
    double r;
    // The value is cut after its third decimal as the general format writes it, so
    // that 2,675 (stored in binary as 2,67499...) rounds as the operator reads it.
    const QString testo = FloatToStr(assoluto);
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
