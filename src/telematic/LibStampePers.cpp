/*
 * Keeps the fields of a section with their ticks and turns stored values into print text. A
 * section has no tick of its own: its state is worked out from its fields. FormattaStringa chooses
 * text and alignment from the numeric input type, after Tieni has stripped what a number cannot
 * contain.
 */
#include "telematic/LibStampePers.h"

#include "frame/LibCentesimi.h"
#include "frame/LibFormati.h"
#include "frame/LibUtils.h"

namespace {

// For example, with "+,-" allowed, "1.234,56" becomes "1234,56": the thousands point goes, the
// decimal comma stays.
QString Tieni(const QString& testo, const QString& ammessi)
{
    QString r;
    for (const QChar c : testo)
        if (c.isDigit() || ammessi.contains(c))
            r += c;
    return r;
}

// Keeps sign, digits and comma and reads the number; false when nothing reads.
bool Numero(const QString& testo, double& valore)
{
    return TryStrToFloat(Tieni(testo, QStringLiteral("+,-")), valore);
}

} // namespace

// The field points back to this section, so the section must not move while its fields are in use.
// The returned reference survives later additions, because the list holds shared pointers and not
// the fields themselves.
TCampo& TQuadro::AggiungiCampo(const QString& NomeCampo, const QString& DescrCampo)
{
    auto campo = std::make_shared<TCampo>();
    campo->Quadro = this;
    campo->NomeCampo = NomeCampo;
    campo->DescrCampo = DescrCampo;
    ListaCampi.append(campo);
    return *campo;
}

void TQuadro::ImpostaChecked(bool Checked)
{
    for (const auto& c : ListaCampi)
        c->Checked = Checked;
}

bool TQuadro::Checked() const
{
    return CheckedQuadroExists(*this);
}

// A section without fields counts as not checked.
bool CheckedQuadroExists(const TQuadro& Quadro)
{
    for (const auto& c : Quadro.ListaCampi)
        if (c->Checked)
            return true;
    return false;
}

QString FormattaStringa(int TipoInput, const QString& Value, TAlignment& TextAlign)
{
    QString testo = Value;
    TextAlign = taLeftJustify;
    double v = 0;
    switch (TipoInput) {
    case 2:
    case 3:
    case 4:
    case 5:
    {
        TextAlign = taRightJustify;
        // rounded once on the stored digits and kept in integers: no cent is lost
        const int decimali = TipoInput <= 3 ? 2 : 0;
        // Types 2 and 3 keep two decimals; 4 and 5 are rounded to whole units and then given
        // ",00". Unreadable text prints as empty, not as zero.
        qint64 scalato = 0;
        if (!centesimi::DaTesto(Tieni(Value, QStringLiteral("+,-")), decimali, scalato))
            return QString();
        testo = FormattaNumero(decimali == 2 ? centesimi::Testo(scalato, 2)
                                             : centesimi::Testo(scalato, 0) + QStringLiteral(",00"));
        break;
    }
    case 6:
        TextAlign = taRightJustify;
        if (!Numero(Value, v))
            return QString();
        testo = FloatToStrFixed(v, 2).remove(QLatin1Char('%')) + QLatin1Char('%');
        break;
    case 7:
    case 11:
    case 50: {
        TextAlign = taRightJustify;
        const QString data = NormalizzaData(Value);
        // A value that is not a valid date is printed unchanged.
        testo = IsDataValida(data) ? data : Value;
        break;
    }
    case 9:
    case 10:
        TextAlign = taRightJustify;
        testo = IntToStr(StrToIntDef(Tieni(Value, QStringLiteral("+-")), 0));
        break;
    case 12:
        TextAlign = taCenter;
        // Only a capital X means yes; an empty value prints "No".
        testo = Value == QLatin1String("X") ? QStringLiteral("Si") : QStringLiteral("No");
        break;
    case 15:
        TextAlign = taRightJustify;
        // No sign is allowed through, so "-7" prints as "7".
        testo = IntToStr(StrToIntDef(Tieni(Value, QString()), 0));
        break;
    case 24:
    case 25:
    case 26:
        TextAlign = taRightJustify;
        // Types 24 and 25 print whole numbers, 26 keeps its decimals.
        if (TipoInput != 26) {
            qint64 intero = 0;
            if (!centesimi::DaTesto(Tieni(Value, QStringLiteral("+,-")), 0, intero, true))
                return QString();
            testo = FormattaNumero(centesimi::Testo(intero, 0));
            break;
        }
        if (!Numero(Value, v))
            return QString();
        testo = FormattaNumero(FloatToStr(v));
        break;
    default:
        break;
    }
    int intero = 0;
    // Text left aligned so far moves right when it reads as an integer: "123" moves, "12A" and
    // "-1" stay left.
    if (TextAlign == taLeftJustify && !testo.isEmpty() && TryStrToInt(testo, intero) && intero != -1)
        TextAlign = taRightJustify;
    return testo;
}
