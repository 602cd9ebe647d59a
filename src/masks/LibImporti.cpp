#include "masks/LibImporti.h"

#include "frame/LibCentesimi.h"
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
    // One rounding of the number as written (2,675 is stored as 2,67499...; 2,495 to
    // the unit is 2, not 3 by way of 2,50).
    const int decimali = modo == 0 ? 0 : 2;
    qint64 scalato = 0;
    if (!centesimi::DaDouble(valore, decimali, scalato)) {
        // Beyond any amount: plain rounding is as good as any.
        return modo == 0 ? std::round(valore) : std::round(valore * 100) / 100;
    }
    return centesimi::ADouble(scalato, decimali);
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
