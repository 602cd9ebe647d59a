/*
 * Works out three repeated blocks of dividend data and offers their code lists on field entry.
 * CalcoloQuadroSK goes through the blocks in passes that feed one another through the mask:
 * dividend amount 120, then taxable base 130, then withholding 133, so the passes cannot be
 * swapped. Code C in field 104 applies to all blocks: it leaves 120 as entered and clears 134. The
 * code at 114 of each block selects how the withholding is worked out.
 */
#include "product770/sections/Regole770SK.h"

#include "frame/LibHandleEvent.h"
#include "masks/LibMaskApi.h"
#include "product770/sections/Quadri770.h"
#include "product770/sections/Regole770Comuni.h"

namespace {

const TLista& listaComunicazione()
{
    static const TLista l{
    {QStringLiteral("A"), QStringLiteral("com. effet. dalla società o ente che ha emesso i titoli per gli utili dalla stessa corrisposti")},
    {QStringLiteral("B"), QStringLiteral("com. effet. da una cassa incaricata o da un intermed. residente, aderente, dir. o indir., al sist. Monte Titoli S.p.A., presso il quale i titoli sono dep., indicando nell’apposito riquadro i dati relativi all’emittente")},
    {QStringLiteral("C"), QStringLiteral("com. effet. da un soggetto che comunque interviene nel pagamento di utili di fonte estera, indicando nell’apposito riquadro i dati relativi all’emittente")},
    {QStringLiteral("D"), QStringLiteral("com. effet. dal rappr. fiscale in Italia di un intermed. non res. aderente al sist. Monte Titoli S.p.A. o aderente a sist. esteri di deposito accentrato aderenti al sist. Monte Titoli S.p.A; indicare i dati relativi a:intermed. non res. ed emittente")},
    {QStringLiteral("E"), QStringLiteral("com. effet. da una società fiduciaria o da altri soggetti di cui all’articolo 21, comma 2, del D.Lgs. n. 58 del 1998, per conto di una emittente residente, indicando nell’apposita sezione i dati relativi all’emittente")},
    {QStringLiteral("F"), QStringLiteral("com. effet. in caso di riporto ai sensi dell’art. 8 della legge 29 dicembre 1962, n. 1745, indicando nell’apposita sez. i dati relativi all’emittente")},
    {QStringLiteral("G"), QStringLiteral("com. effet. da persone fisiche e dai soggetti di cui all'art. 5 del TUIR in relazione a proventi derivanti da contratti di associazione in cui il rapporto sia costituito solo da capitale ovvero da capitale, opere e servizi")},
    };
    return l;
}

const TLista& listaPagamento()
{
    static const TLista l{
    {QStringLiteral("1"), QStringLiteral("se si tratta di pagamento di dividendi")},
    {QStringLiteral("2"), QStringLiteral("se si tratta di pagamento di dividendi a società fiduciarie o aa altri soggetti di cui all’articolo 21, comma 2, del D.Lgs. n. 58 del 1998")},
    };
    return l;
}

const TLista& listaAzioni()
{
    static const TLista l{
    {QStringLiteral("1"), QStringLiteral("se si tratta di azioni ordinarie")},
    {QStringLiteral("2"), QStringLiteral("se si tratta di azioni privilegiate")},
    {QStringLiteral("3"), QStringLiteral("se si tratta di azioni di risparmio")},
    {QStringLiteral("4"), QStringLiteral("per le quote di società non azionarie")},
    };
    return l;
}

const TLista& listaRitenuta()
{
    static const TLista l{
    {QStringLiteral("1"), QStringLiteral("qualora la ritenuta è stata operata sul 40 per cento del “netto frontiera”")},
    {QStringLiteral("2"), QStringLiteral("qualora la ritenuta è stata operata sul 100 per cento dell’importo del netto frontiera")},
    {QStringLiteral("3"), QStringLiteral("nel caso in cui il percettore sia un soggetto non residente (redditi non imponibili, redditi sui quali è stata applicata l’imposta sostitutiva o ritenuta alla fonte a titolo d’imposta imponibili con aliquota piena o convenzionale")},
    {QStringLiteral("4"), QStringLiteral("qualora la ritenuta è stata operata sul 100 per cento dell'intero importo")},
    {QStringLiteral("5"), QStringLiteral("qualora la ritenuta è stata operata sul 49,72 per cento dell’importo del netto frontiera")},
    {QStringLiteral("6"), QStringLiteral("qualora la ritenuta è stata operata sul 58,14 per cento dell’importo del netto frontiera")},
    };
    return l;
}

const int BLOCCHI = 3;
// Distance between the same field in two blocks: 120 in the first is 149 in the second and 178 in
// the third.
const int PASSO = 29;

// Takes the field id of the first block and a block index from 0, as cent does. This one serves
// products and rates; cent gives whole cents, so sums and differences stay exact.
double v(int id, int b)
{
    return Valore(id + PASSO * b);
}

qint64 cent(int id, int b)
{
    return Centesimi(id + PASSO * b);
}

// Trimmed, so a field holding only spaces counts as blank in the tests on the code.
QString tipo(int b)
{
    return GetAsStringByIdMask(114 + PASSO * b, false).trimmed();
}

} // namespace

void CalcoloQuadroSK()
{
    const bool c = GetAsStringByIdMask(104, false).trimmed() == QLatin1String("C");
    if (!c)
        for (int b = 0; b < BLOCCHI; ++b) {
            // The dividend is worked out only while 121 to 129 are all zero. One amount among them
            // is enough to leave 120 untouched.
            bool vuoti = true;
            for (int id = 121; id <= 129; ++id)
                vuoti = vuoti && v(id, b) == 0;
            if (!vuoti)
                continue;
            // A percentage of zero in 117 means no reduction, not a zero dividend. With 118 at
            // 100, 116 at 2.5 and 136 at 5, the result is 245; with 117 at 50 it is 125 less 5, so
            // 120.
            double d = v(117, b) != 0 ? v(118, b) * v(116, b) * v(117, b) / 100 - v(136, b)
                                      : v(118, b) * v(116, b) - v(136, b);
            // Where 136 exceeds the product the dividend is zero, never negative.
            ScriviImporto(120 + PASSO * b, d < 0 ? 0 : d);
        }
    for (int b = 0; b < BLOCCHI; ++b) {
        const QString t = tipo(b);
        qint64 base = 0;
        // With a blank code, 3 or 4 the base is written as zero. Code 4 does not need it, because
        // its withholding is taken from the amounts themselves.
        if (!t.isEmpty() && t != QLatin1String("3") && t != QLatin1String("4")) {
            // Starts from the base already in the mask, so an entered value survives when none of
            // the groups below holds an amount.
            base = cent(130, b);
            // The tests are not exclusive: a later group replaces the result of an earlier one,
            // and 129 wins over them all. The third amount of a group is added but does not select
            // it. With 120 at 100, 122 at 5 and 135 at 10 the base is 95.
            if (cent(120, b) + cent(121, b) > 0)
                base = cent(120, b) + cent(121, b) + cent(122, b) - cent(135, b);
            if (cent(123, b) + cent(124, b) > 0)
                base = cent(123, b) + cent(124, b) + cent(125, b) - cent(135, b);
            if (cent(126, b) + cent(127, b) > 0)
                base = cent(126, b) + cent(127, b) + cent(128, b) - cent(135, b);
            if (cent(129, b) > 0)
                base = cent(129, b) - cent(135, b);
        }
        ScriviCentesimi(130 + PASSO * b, base);
    }
    // Must come before the withholding pass, where a positive 134 would force the withholding to
    // zero.
    if (c)
        for (int b = 0; b < BLOCCHI; ++b)
            SetAsFloatByIdMask(134 + PASSO * b, 0, false);
    for (int b = 0; b < BLOCCHI; ++b) {
        const int ritenuta = 133 + PASSO * b;
        // An amount in 134 excludes the withholding, whatever the code or the amount in 131.
        if (v(134, b) > 0) {
            ScriviImporto(ritenuta, 0);
            continue;
        }
        const QString t = tipo(b);
        const double aliquota = v(132, b);
        const double base = v(130, b);
        // With a base of 1000 and a rate of 26, code 1 gives 104, code 2 gives 260, code 5 gives
        // 129.27 and code 6 gives 151.16. For a blank code or 3 no branch writes, so 133 keeps its
        // value unless 131 is filled.
        if (t == QLatin1String("1"))
            ScriviImporto(ritenuta, aliquota * base / 100 * 40 / 100);
        else if (t == QLatin1String("2"))
            ScriviImporto(ritenuta, aliquota * base / 100);
        else if (t == QLatin1String("4")) {
            // Code 4 taxes the sum of 120 to 129 in full, without taking off 135 as the base does.
            qint64 somma = 0;
            for (int id = 120; id <= 129; ++id)
                somma += cent(id, b);
            ScriviImporto(ritenuta, ImportoDaCentesimi(somma) * aliquota / 100);
        } else if (t == QLatin1String("5"))
            ScriviImporto(ritenuta, aliquota * base / 100 * 49.72 / 100);
        else if (t == QLatin1String("6"))
            ScriviImporto(ritenuta, aliquota * base / 100 * 58.14 / 100);
        // Comes last on purpose of order: a positive 131 replaces the base and the share set by
        // the code, so 500 at 26 gives 130 under any code.
        if (v(131, b) > 0)
            ScriviImporto(ritenuta, aliquota * v(131, b) / 100);
    }
}

int RegoleQuadroSK(unsigned Msg, int wParam, int)
{
    if (Msg == MSG_CALCOLO)
        CalcoloQuadroSK();
    else if (ModoCampo(Msg) == mcEntrata) {
        const int id = wParam;
        // Field 104 exists once for the section; the others are matched in each block through the
        // common step.
        if (id == 104)
            RiempiLista(id, listaComunicazione());
        else if (InSerie(id, 112, PASSO, BLOCCHI))
            RiempiLista(id, listaPagamento());
        else if (InSerie(id, 113, PASSO, BLOCCHI))
            RiempiLista(id, listaAzioni());
        else if (InSerie(id, 114, PASSO, BLOCCHI))
            RiempiLista(id, listaRitenuta());
        else if (InSerie(id, 137, PASSO, BLOCCHI))
            DisplayInfoMask(
                true,
                QStringLiteral(
                    "Barrare se il sostituto di imposta eroga per lo stesso emittente e per lo stesso percipiente dividendi formatisi in esercizi differenti e assoggettati a modalità di tassazione diversa"));
    }
    return 0;
}
