/*
 * Converts a field's value between the text its control shows and strings, integers, floating
 * numbers and day numbers, with the rules picked by the numeric input type code. Writing goes
 * through TestoDaStringa, TestoDaFloat or TestoDaIntero, which share the amount, month and date
 * formatters; reading goes through the LeggiAs functions, which undo that formatting first.
 * Nothing is kept between calls, so the caller supplies type, text and range each time. Text that
 * cannot be read as a number becomes zero or empty without an error, so IsNumeroDigitatoValido is
 * what tells a mistyped number from a missing one.
 */
#include "masks/LibMaskValori.h"

#include "frame/LibCentesimi.h"
#include "frame/LibFormati.h"
#include "frame/LibMessaggi.h"
#include "frame/LibUtils.h"
#include "masks/LibImporti.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// The point is left out on purpose of the filter: thousands points vanish, so "1.234,56" becomes
// "1234,56" before it is parsed.
const TSetCaratteri SET_IMPORTO("0123456789+-,");
const TSetCaratteri SET_INTERO("0123456789+-");

// Day zero of the Delphi date numbering, in which 1 January 1900 is 2. A value of 0 can therefore
// stand for an empty date.
const QDate DATA_ZERO(1899, 12, 30);

bool inIntervallo(int t, int da, int a) { return t >= da && t <= a; }

// A number as plain decimal text with the decimal comma, never in exponent form.
QString numeroInTesto(double v)
{
    const QString t = FloatToStr(v);
    if (!t.contains(QLatin1Char('E')))
        return t;
    // Reached when the plain conversion gave an exponent; the pattern writes the number out with
    // at most ten decimals.
    return FormatFloat(QStringLiteral("0.##########"), v);
}

// Takes off the noise of binary fractions: 0.1 + 0.2, held as 0.30000000000000004, comes back as
// 0.3.
double arrotonda6(double v)
{
    return std::round(v * 1e6) / 1e6;
}

// Thousands points in the integer part; with ShortView the text before the comma
// without any point.
QString conVistaBreve(const QString& testo, int shortView)
{
    // Exactly 1 asks for the short form, in which "1.234,00" becomes "1234"; any other value
    // returns the text as it is.
    if (shortView != 1)
        return testo;
    QString t = testo;
    const int virgola = int(t.indexOf(QLatin1Char(',')));
    if (virgola >= 0)
        t.truncate(virgola);
    t.remove(QLatin1Char('.'));
    return t;
}

// Tests the code numbers, not the names: a type numbered from 2 to 5 is first tried in scaled
// integers.
bool isImportoArrotondato(int tipo) { return inIntervallo(tipo, 2, 5); }

// Cents for the types rounded to cents, whole units for those rounded to the unit.
int decimaliImporto(int tipo)
{
    // Every code but these two gets 2, so the answer means something only after
    // isImportoArrotondato has said yes.
    return tipo == TIPO_INPUT_DOUBLE_0_MAX_ARR || tipo == TIPO_INPUT_DOUBLE_MIN_MAX_ARR ? 0 : 2;
}

// The text of a rounded amount type from its value already scaled by
// decimaliImporto, kept in integers so that no cent is lost however large it is.
QString importoDaScalato(int tipo, qint64 scalato, int shortView)
{
    // Zero is shown as an empty field, and the numeric readers turn an empty text back into 0.
    if (scalato == 0)
        return QString();
    // The short view does not apply to amounts with cents: 123456 stands for 1234,56 and keeps its
    // decimals.
    if (decimaliImporto(tipo) == 2)
        return FormattaNumero(centesimi::Testo(scalato, 2));
    // The fixed ",00" gives whole amounts the same look as the others. With the short view it is
    // cut off again: 1234 becomes "1234,00", then "1.234,00", then "1234".
    return conVistaBreve(FormattaNumero(centesimi::Testo(scalato, 0) + QStringLiteral(",00")), shortView);
}

QString importoDaNumero(int tipo, double v, int shortView)
{
    qint64 scalato = 0;
    // A type outside the rounded ones, or a value DaDouble turns down, goes on to the switch
    // below, which builds the text from the double itself.
    if (isImportoArrotondato(tipo) && centesimi::DaDouble(v, decimaliImporto(tipo), scalato))
        return importoDaScalato(tipo, scalato, shortView);
    switch (tipo) {
    case TIPO_INPUT_DOUBLE_0_MAX_NO_ARR:
    case TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR:
        return FormattaNumero(SvuotaSeZero(CompletaDecimali(numeroInTesto(ArrotondaValore(1, v)))));
    case TIPO_INPUT_DOUBLE_0_MAX_ARR:
    case TIPO_INPUT_DOUBLE_MIN_MAX_ARR:
        return conVistaBreve(
            FormattaNumero(SvuotaSeZero(CompletaDecimali(numeroInTesto(ArrotondaValore(0, v))))), shortView);
    case TIPO_INPUT_DECIMAL_0_100:
        // No thousands points here, unlike the other amounts: the readers strip only the percent
        // sign from this type, so a point would stay in the text to be parsed.
        return SvuotaSeZero(CompletaDecimali(numeroInTesto(v)));
    case TIPO_INPUT_DOUBLE_0_MAX_NO_ARR_NO_DEC:
    case TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR_NO_DEC: {
        QString t = numeroInTesto(v);
        const int virgola = int(t.indexOf(QLatin1Char(',')));
        // Decimals are cut, not rounded: 1234,99 gives "1234". The cut comes before SvuotaSeZero,
        // so that 0,75 is judged as 0.
        if (virgola >= 0)
            t.truncate(virgola);
        return conVistaBreve(FormattaNumero(SvuotaSeZero(t)), shortView);
    }
    case TIPO_INPUT_STRINGA_NUMERICA_DECIMAL:
        return FormattaNumero(SvuotaSeZero(numeroInTesto(v)));
    default:
        return numeroInTesto(v);
    }
}

bool isImportoFormattato(int tipo)
{
    // Narrower than IsTipoImporto, which also takes TIPO_INPUT_N_DECIMALI. That type is read as an
    // amount, but its text is stored as given, without regrouping or rounding.
    return inIntervallo(tipo, 2, 6) || inIntervallo(tipo, 24, 26);
}

QString interoInTesto(qint64 v)
{
    return v == 0 ? QString() : IntToStr(v);
}

QString meseInTesto(qint64 v)
{
    // March becomes "03" and 0 becomes empty. The limit of 12 is not applied here; it belongs to
    // the range set by RangeDefault.
    return v == 0 ? QString() : PadSinistra(IntToStr(v), 2, QLatin1Char('0'));
}

// A date typed with its separators ("1/2/2024") is taken as it reads; otherwise its
// digits are normalised ("01022024", "010224").
QString dataNormalizzata(const QString& testo)
{
    const QString t = testo.trimmed();
    if (t.contains(QLatin1Char('/'))) {
        QDate d;
        // A text with slashes that does not parse is not refused yet: it still goes through the
        // normalisation below.
        if (TryStrToDate(t, d))
            return DateToStr(d);
    }
    const QString n = NormalizzaData(t);
    // The result is either a valid date or empty, and LeggiAsFloat relies on this when it parses
    // it again.
    return IsDataValida(n) ? n : QString();
}

QString senzaPunti(const QString& t)
{
    QString r = t;
    r.remove(QLatin1Char('.'));
    return r;
}

QString senzaPercento(const QString& t)
{
    QString r = t;
    r.remove(QLatin1Char('%'));
    return r;
}

} // namespace

std::optional<TClasseControllo> ClasseControllo(int t)
{
    switch (t) {
    case TIPO_INPUT_NONE:
        return TClasseControllo::Nessuno;
    case TIPO_INPUT_STRINGA:
    case TIPO_INPUT_STRINGA_NUMERICA:
    case TIPO_INPUT_GG_MM:
    case TIPO_INPUT_MM_AAAA:
    case TIPO_INPUT_DBLOOKUP:
        return TClasseControllo::TextEdit;
    case TIPO_INPUT_DATA:
    case TIPO_INPUT_DATA_DAY:
    case TIPO_INPUT_DATA_AAAA_MM_GG:
    case TIPO_INPUT_M_F:
    case TIPO_INPUT_S_N:
    case TIPO_INPUT_MESI:
    case TIPO_INPUT_COMBOBOX:
        return TClasseControllo::PopupEdit;
    case TIPO_INPUT_CHECKBOX:
        return TClasseControllo::CheckBox;
    case TIPO_INPUT_MEMO:
        return TClasseControllo::Memo;
    case TIPO_INPUT_BOTTONE:
        return TClasseControllo::Button;
    default:
        break;
    }
    // The families are tested after the single codes, so a code listed above keeps its own control
    // even if its number falls in a family's range.
    if (IsTipoImporto(t) || IsTipoIntero(t))
        return TClasseControllo::CurrencyEdit;
    if (IsTipoCodificato(t))
        return TClasseControllo::TextEdit;
    // No value means an unknown code, which differs from Nessuno, a known type that simply has no
    // control.
    return std::nullopt;
}

void ErroreTipoInput(int tipoInput)
{
    GeneraEccezione(QStringLiteral("Tipo input non trovato:") + IntToStr(tipoInput));
}

TClasseControllo ClasseControlloOErrore(int tipoInput)
{
    const auto c = ClasseControllo(tipoInput);
    if (!c)
        ErroreTipoInput(tipoInput);
    // The dereference holds only because ErroreTipoInput leaves by exception and does not return
    // here.
    return *c;
}

bool IsTipoImporto(int t)
{
    // The families are ranges of code numbers. A new type numbered inside one joins it at once,
    // for its control as well as for its conversions and checks.
    return inIntervallo(t, 2, 6) || t == TIPO_INPUT_N_DECIMALI || inIntervallo(t, 24, 26);
}
bool IsTipoIntero(int t) { return t == TIPO_INPUT_INT_0_MAX || t == TIPO_INPUT_INT_MIN_MAX; }
bool IsTipoData(int t)
{
    return t == TIPO_INPUT_DATA || t == TIPO_INPUT_DATA_DAY || t == TIPO_INPUT_DATA_AAAA_MM_GG;
}
bool IsTipoLista(int t) { return inIntervallo(t, 13, 15) || t == TIPO_INPUT_COMBOBOX; }
bool IsTipoCodificato(int t) { return inIntervallo(t, 100, 122); }

int LunghezzaMassima(int tipoInput, int lenCampo)
{
    switch (tipoInput) {
    // These types have a length set by their own form, whatever the column holds; the rest follow
    // the column.
    case TIPO_INPUT_M_F:
    case TIPO_INPUT_S_N:
        return 1;
    case TIPO_INPUT_MESI:
        return 2;
    case TIPO_INPUT_DATA_AAAA_MM_GG:
        return 10;
    default:
        return lenCampo;
    }
}

std::optional<int> LarghezzaControllo(TClasseControllo classe, int caratteri, int numCol)
{
    // Very short fields get more room for each character: 2 characters give 18, 3 give 21. A popup
    // editor of 10 characters is then 70 + 24 = 94 wide, the extra over a text editor being 18.
    const int base = caratteri < 3 ? caratteri * 9 : caratteri * 7;
    switch (classe) {
    case TClasseControllo::TextEdit:
    case TClasseControllo::CurrencyEdit:
        return base + 6;
    case TClasseControllo::PopupEdit:
        return base + 24;
    case TClasseControllo::Memo:
        // A memo is sized by its columns; the character count plays no part.
        return numCol * 7 + 6;
    default:
        return std::nullopt;
    }
}

int CaratteriVisibili(QChar tipoCampo, int tipoInput, int maxLength)
{
    if (IsTipoData(tipoInput))
        return 10;
    // A length that is missing or over 60 falls to the column's type letter. A column of 200 with
    // no letter listed below shows 60 characters, one of unknown length 14.
    if (maxLength > 0 && maxLength <= 60)
        return maxLength;
    switch (tipoCampo.toLatin1()) {
    case 'N':
        return 14;
    case 'D':
        return 10;
    case 'E':
        return 12;
    case 'S':
    case '$':
        return 6;
    default:
        return maxLength > 0 ? 60 : 14;
    }
}

TRangeCampo RangeDefault(int t)
{
    // Bounds not set below keep the initial values of TRangeCampo.
    TRangeCampo r;
    switch (t) {
    case TIPO_INPUT_DOUBLE_0_MAX_NO_ARR:
    case TIPO_INPUT_DOUBLE_0_MAX_ARR:
    case TIPO_INPUT_DOUBLE_0_MAX_NO_ARR_NO_DEC:
        r.MinFloat = 0;
        break;
    case TIPO_INPUT_DECIMAL_0_100:
        r.MinFloat = 0;
        r.MaxFloat = 100;
        break;
    case TIPO_INPUT_DATA:
    case TIPO_INPUT_DATA_DAY:
    case TIPO_INPUT_DATA_AAAA_MM_GG:
        // Date limits live in the float bounds as day numbers, here 2 and 73050. The 0 of an empty
        // date is below the minimum, so a range check must deal with empty dates first.
        r.MinFloat = DataToValore(QDate(1900, 1, 1));
        r.MaxFloat = DataToValore(QDate(2099, 12, 31));
        break;
    case TIPO_INPUT_INT_0_MAX:
        r.MinInt = 0;
        break;
    case TIPO_INPUT_MESI:
        r.MinInt = 1;
        r.MaxInt = 12;
        break;
    default:
        break;
    }
    return r;
}

void ListaDefault(int t, QStringList& valori, QStringList& descrizioni)
{
    // Both lists are emptied first, so a type without a fixed list leaves them empty, and they
    // stay equal in length because an index pairs a value with its description.
    valori.clear();
    descrizioni.clear();
    switch (t) {
    case TIPO_INPUT_M_F:
        valori << QStringLiteral("M") << QStringLiteral("F");
        descrizioni << QStringLiteral("Maschile") << QStringLiteral("Femminile");
        break;
    case TIPO_INPUT_S_N:
        valori << QStringLiteral("S") << QStringLiteral("N");
        descrizioni << QStringLiteral("Si") << QStringLiteral("No");
        break;
    case TIPO_INPUT_MESI:
        for (int m = 1; m <= 12; ++m) {
            valori << PadSinistra(IntToStr(m), 2, QLatin1Char('0'));
            // Months have no description, but an empty one is added to keep the two lists aligned.
            descrizioni << QString();
        }
        break;
    default:
        break;
    }
}

void ApplicaStringRange(int t, const QString& minimo, const QString& massimo, TRangeCampo& r)
{
    if (IsTipoImporto(t)) {
        // A bound that does not parse leaves the present one alone, so one side can be changed by
        // passing an empty text for the other.
        r.MinFloat = StrToFloatDef(minimo, r.MinFloat);
        r.MaxFloat = StrToFloatDef(massimo, r.MaxFloat);
    } else if (IsTipoData(t)) {
        QDate a, b;
        // Dates are all or nothing, unlike numbers: unless both texts are valid, neither bound
        // changes.
        if (IsDataValida(minimo) && IsDataValida(massimo) && TryStrToDate(minimo, a) && TryStrToDate(massimo, b)) {
            r.MinFloat = DataToValore(a);
            r.MaxFloat = DataToValore(b);
        }
    } else if (IsTipoIntero(t)) {
        r.MinInt = StrToIntDef(minimo, r.MinInt);
        r.MaxInt = StrToIntDef(massimo, r.MaxInt);
    }
}

void LeggiStringRange(int t, const TRangeCampo& r, QString& minimo, QString& massimo)
{
    // Types other than amounts and integers, dates included, return two empty texts.
    minimo.clear();
    massimo.clear();
    if (IsTipoImporto(t)) {
        minimo = numeroInTesto(r.MinFloat);
        massimo = numeroInTesto(r.MaxFloat);
    } else if (IsTipoIntero(t)) {
        minimo = IntToStr(r.MinInt);
        massimo = IntToStr(r.MaxInt);
    }
}

double DataToValore(const QDate& data)
{
    // An invalid date gives 0, the same value as an empty field.
    return data.isValid() ? double(DATA_ZERO.daysTo(data)) : 0.0;
}

QDate ValoreToData(double valore)
{
    // The fraction, a time of day, is dropped: 45292.75 is 1 January 2024, like 45292.
    return DATA_ZERO.addDays(qint64(std::floor(valore)));
}

QString TestoDaStringa(int t, const QString& testo, int shortView)
{
    if (isImportoFormattato(t)) {
        const QString cifre = MantieniCaratteri(testo, SET_IMPORTO);
        // the text's own digits, never through a double
        qint64 scalato = 0;
        if (isImportoArrotondato(t) && centesimi::DaTesto(cifre, decimaliImporto(t), scalato))
            return importoDaScalato(t, scalato, shortView);
        if ((t == TIPO_INPUT_DOUBLE_0_MAX_NO_ARR_NO_DEC || t == TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR_NO_DEC)
            && centesimi::DaTesto(cifre, 0, scalato, true))
            return scalato == 0 ? QString() : conVistaBreve(FormattaNumero(centesimi::Testo(scalato, 0)), shortView);
        // Reached by the types not handled above and by digits DaTesto could not take. Unreadable
        // text counts as 0 and so normally empties the field.
        return importoDaNumero(t, StrToFloatDef(cifre, 0), shortView);
    }
    if (IsTipoIntero(t))
        return interoInTesto(StrToIntDef(MantieniCaratteri(testo, SET_INTERO), 0));
    if (IsTipoData(t))
        return dataNormalizzata(testo);
    if (t == TIPO_INPUT_MESI)
        return meseInTesto(StrToIntDef(MantieniCaratteri(testo, SET_CIFRE), 0));
    // Only a capital "X" means checked; any other text, "x" included, clears the box.
    if (t == TIPO_INPUT_CHECKBOX)
        return testo == QLatin1String("X") ? QStringLiteral("X") : QString();
    // Kept as text and never made a number, so leading zeros survive.
    if (t == TIPO_INPUT_PARTITAIVA_ANAGRAFICA_UNICA)
        return MantieniCaratteri(testo, SET_CIFRE);
    return testo;
}

QString TestoDaFloat(int t, double valore, int shortView)
{
    // Rounding must come before the truncations below: a computed 2.9999999999 becomes 3 and is
    // written as "3", where truncating it directly would give "2".
    const double v = arrotonda6(valore);
    if (isImportoFormattato(t))
        return importoDaNumero(t, v, shortView);
    if (IsTipoIntero(t))
        return interoInTesto(qint64(std::trunc(v)));
    if (IsTipoData(t)) {
        // Without this test an empty date would be written as 30 December 1899.
        if (v == 0)
            return QString();
        return DateToStr(ValoreToData(v));
    }
    if (t == TIPO_INPUT_MESI)
        return meseInTesto(qint64(std::trunc(v)));
    if (t == TIPO_INPUT_CHECKBOX)
        return v != 0 ? QStringLiteral("X") : QString();
    return numeroInTesto(v);
}

QString TestoDaIntero(int t, qint64 valore, int shortView)
{
    if (isImportoFormattato(t))
        return importoDaNumero(t, double(valore), shortView);
    if (IsTipoIntero(t))
        return interoInTesto(valore);
    // An integer is not taken as a day number: writing one to a date field empties it. Day numbers
    // go through TestoDaFloat.
    if (IsTipoData(t))
        return QString();
    if (t == TIPO_INPUT_MESI)
        return meseInTesto(valore);
    if (t == TIPO_INPUT_CHECKBOX)
        return valore != 0 ? QStringLiteral("X") : QString();
    return IntToStr(valore);
}

bool IsTestoNegativo(int t, const QString& testo)
{
    if (!isImportoFormattato(t) && !IsTipoIntero(t))
        return false;
    // Looks at the text, not the number, so a lone "-" still being typed already counts as
    // negative.
    return testo.trimmed().startsWith(QLatin1Char('-'));
}

QString LeggiAsString(int t, const QString& grezzo)
{
    if (t == TIPO_INPUT_NONE || t == TIPO_INPUT_BOTTONE)
        return QString();
    if (t == TIPO_INPUT_DECIMAL_0_100)
        return senzaPercento(grezzo);
    if (IsTipoImporto(t))
        return senzaPunti(grezzo);
    // A date that is incomplete or invalid reads as empty, not as the characters typed.
    if (IsTipoData(t))
        return dataNormalizzata(grezzo);
    if (t == TIPO_INPUT_MESI) {
        int n = 0;
        // "3" reads as "03", while "0" and anything that is not a number read as empty.
        if (!TryStrToInt(grezzo, n) || n == 0)
            return QString();
        return meseInTesto(n);
    }
    return grezzo;
}

int LeggiAsInteger(int t, const QString& grezzo)
{
    if (t == TIPO_INPUT_NONE || t == TIPO_INPUT_BOTTONE)
        return 0;
    if (t == TIPO_INPUT_CHECKBOX)
        return grezzo == QLatin1String("X") ? 1 : 0;
    if (IsTipoImporto(t)) {
        const QString s = t == TIPO_INPUT_DECIMAL_0_100 ? senzaPercento(grezzo) : senzaPunti(grezzo);
        // Decimals are dropped towards zero: "1.234,99" gives 1234 and "-5,7" gives -5.
        const double v = std::trunc(StrToFloatDef(s, 0));
        // Converting a double outside the range of int is undefined in C++, so such amounts return
        // 0; LeggiAsFloat still gives their value.
        if (v > 2147483647.0 || v < -2147483648.0)
            return 0;
        return int(v);
    }
    return StrToIntDef(grezzo, 0);
}

double LeggiAsFloat(int t, const QString& grezzo)
{
    if (t == TIPO_INPUT_NONE || t == TIPO_INPUT_BOTTONE)
        return 0;
    if (t == TIPO_INPUT_CHECKBOX)
        return grezzo == QLatin1String("X") ? 1 : 0;
    // Has to precede the general amount branch, which strips points but would leave the percent
    // sign in the text.
    if (t == TIPO_INPUT_DECIMAL_0_100)
        return StrToFloatDef(senzaPercento(grezzo), 0);
    if (IsTipoImporto(t))
        return StrToFloatDef(senzaPunti(grezzo), 0);
    if (IsTipoData(t)) {
        const QString d = dataNormalizzata(grezzo);
        // The empty test keeps StrToDate from being given a text that is not a date.
        return d.isEmpty() ? 0.0 : DataToValore(StrToDate(d));
    }
    return StrToFloatDef(grezzo, 0);
}

QString TestoInModifica(int t, const QString& grezzo)
{
    if (IsTipoIntero(t))
        return interoInTesto(LeggiAsInteger(t, grezzo));
    if (!IsTipoImporto(t))
        return grezzo;
    // The editing form has no thousands points and no padded decimals: "1.234,50" becomes
    // "1234,5". Zero becomes empty, so the operator has nothing to delete before typing.
    const double v = LeggiAsFloat(t, grezzo);
    return v == 0 ? QString() : numeroInTesto(v);
}

bool IsNumeroDigitatoValido(int t, const QString& testo)
{
    if (!IsTipoImporto(t) && !IsTipoIntero(t))
        return true;
    const QString s = testo.trimmed();
    // Empty is well formed; whether the field may be left empty is a separate question.
    if (s.isEmpty())
        return true;
    // a point anywhere else would be dropped: "12.50" is not 1.250
    static const QRegularExpression intero(QStringLiteral("^[+-]?[0-9]+$"));
    // Points are accepted only as full grouping: "1.234" passes, while "12.50" and "1234.567" do
    // not.
    static const QRegularExpression unita(QStringLiteral("^[+-]?([0-9]+|[0-9]{1,3}(\\.[0-9]{3})+)$"));
    // Either side of the comma may be missing, but not both: "12," and ",5" pass, "," alone does
    // not.
    static const QRegularExpression decimali(
        QStringLiteral("^[+-]?(([0-9]+|[0-9]{1,3}(\\.[0-9]{3})+)(,[0-9]*)?|,[0-9]+)$"));
    // No points at all for integers, because LeggiAsInteger parses their text without stripping
    // any: "1.234" is refused here.
    if (IsTipoIntero(t))
        return intero.match(s).hasMatch();
    if (t == TIPO_INPUT_DOUBLE_0_MAX_NO_ARR_NO_DEC || t == TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR_NO_DEC)
        return unita.match(s).hasMatch();
    // a percentage is read without thousands points, and may end with its sign
    static const QRegularExpression percentuale(QStringLiteral("^[+-]?([0-9]+(,[0-9]*)?|,[0-9]+) *%?$"));
    // "12,5 %" passes and "1.234" does not.
    if (t == TIPO_INPUT_DECIMAL_0_100)
        return percentuale.match(s).hasMatch();
    return decimali.match(s).hasMatch();
}

QString MessaggioNumeroNonValido(int t, const QString& nomeCampo)
{
    const QString campo = QStringLiteral(" in \"") + nomeCampo + QStringLiteral("\": ");
    if (IsTipoIntero(t))
        return QStringLiteral("Numero non valido") + campo + QStringLiteral("scrivere solo cifre (es. 12).");
    QString forma;
    // The cases mirror the patterns of IsNumeroDigitatoValido, and each example in a message is a
    // text its pattern accepts; a change to one side needs the same change to the other.
    switch (t) {
    case TIPO_INPUT_DOUBLE_0_MAX_NO_ARR_NO_DEC:
    case TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR_NO_DEC:
        forma = QStringLiteral("scrivere solo cifre, senza decimali (es. 1.234).");
        break;
    case TIPO_INPUT_DECIMAL_0_100:
        forma = QStringLiteral("scrivere solo cifre, con la virgola per i decimali (es. 12,50).");
        break;
    default:
        forma = QStringLiteral("scrivere solo cifre, con la virgola per i decimali (es. 1.234,56).");
        break;
    }
    return QStringLiteral("Importo non valido") + campo + forma;
}
