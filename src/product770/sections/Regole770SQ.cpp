/*
 * Answers the mask events of ten payment rows and twelve balance lines. Entering a field loads its
 * code list or date range, and leaving a tax code looks it up. A recalculation walks the balance
 * lines from first to last, because each one takes over the excess of the line before. The working
 * values live in the mask fields, whose ids are a base id plus a fixed step per row.
 */
#include "product770/sections/Regole770SQ.h"

#include "frame/LibHandleEvent.h"
#include "frame/LibMessaggi.h"
#include "masks/LibMaskApi.h"
#include "masks/LibMaskValori.h"
#include "product770/sections/Frontespizio770.h"
#include "product770/sections/Quadri770.h"
#include "product770/sections/Regole770Comuni.h"

#include <QDate>

namespace {

// The ids of a payment row repeat every 9: the tax code is 114 on the first row, 123 on the second
// and 195 on the tenth.
const int VERSAMENTI = 10;
const int PASSO_VERSAMENTO = 9;
// The first balance line uses ids 199 to 205, the twelfth 309 to 315.
const int LINEE = 12;
const int PASSO_LINEA = 10;

const TLista& listaEventi()
{
    static const TLista l{
        {QStringLiteral("1"), QStringLiteral("Per i contribuenti vittime di richieste estorsive per i quali l’articolo 20, comma 2, della legge 23 febbraio 1999, n. 44, ha disposto la proroga di tre anni dei termini di scadenza degli adempimenti fiscali ricadenti entro un anno dalla data dell’evento lesivo")},
        {QStringLiteral("99"), QStringLiteral("Soggetti colpiti da altri eventi eccezionali")},
    };
    return l;
}

const TLista& listaRavvedimento()
{
    static const TLista l{
        {QStringLiteral("1"), QStringLiteral("nel caso in cui il versamento è stato oggetto di ravvedimento operoso ai sensi dell’art. 13 del D.Lgs. 472 del 1997")},
        {QStringLiteral("2"), QStringLiteral("nel caso in cui il versamento è stato oggetto di ravvedimento ai sensi dell’art. 34, comma 4 della L. 388 del 2000")},
    };
    return l;
}

const TLista& listaNote()
{
    static const TLista l{
        {QStringLiteral("K"), QStringLiteral("Se nel rigo sono riportati i dati delle imposte sostitutive, operate dal soggetto estinto nei casi di operazioni straordinarie o di successioni, il cui versamento è esposto nel prospetto SQ intestato al soggetto che prosegue l’attività")},
        {QStringLiteral("L"), QStringLiteral("Se nel rigo sono riportati i dati del versamento, effettuato dal soggetto che prosegue l’attività nei casi di operazioni straordinarie o di successioni, relativo a imposte sostitutive indicate nel prospetto SQ intestato al soggetto estinto")},
    };
    return l;
}

void entrata(int id)
{
    if (id == 104)
        RiempiLista(id, listaEventi());
    else if (InSerie(id, 110, PASSO_VERSAMENTO, VERSAMENTI))
        RiempiLista(id, ListaCodici({QStringLiteral("2024"), QStringLiteral("2023"), QStringLiteral("2022"),
                                     QStringLiteral("2021"), QStringLiteral("2020")}));
    else if (InSerie(id, 112, PASSO_VERSAMENTO, VERSAMENTI))
        RiempiLista(id, listaRavvedimento());
    else if (InSerie(id, 115, PASSO_VERSAMENTO, VERSAMENTI))
        RiempiLista(id, listaNote());
    else if (InSerie(id, 116, PASSO_VERSAMENTO, VERSAMENTI))
        SetFloatRangeByIdMask(id, DataToValore(QDate(2024, 1, 1)), DataToValore(QDate(2025, 12, 20)), false);
}

void uscita(int id)
{
    if (!InSerie(id, 114, PASSO_VERSAMENTO, VERSAMENTI))
        return;
    const QString codice = GetAsStringByIdMask(id, false).trimmed();
    // An empty code passes in silence, and an unknown one is only reported: the field keeps what
    // was typed.
    if (!codice.isEmpty() && !EsisteCodiceTributoF24(codice))
        ViewMessaggioTesto(QStringLiteral("Codice tributo assente in tabella"), QString(), MSG_KIND_INFORMAZIONE);
}

} // namespace

void CalcoloQuadroSQ()
{
    // Each line writes just one of 204 and 205, so both are cleared first; the other would keep
    // the figure of an earlier calculation.
    SetAsFloatByIdMask(204, 0, false);
    SetAsFloatByIdMask(205, 0, false);
    // in cents: the balance carried from line to line must not gather remainders
    auto c = [](int id) { return Centesimi(id); };
    for (int k = 0; k < LINEE; ++k) {
        const int o = PASSO_LINEA * k;
        // With 100.00 in 199, 150.00 in 202 and the rest at 0, s is -5000, so 205 gets 50. The
        // next line finds that 50 in 211, its own 201, and subtracts it.
        const qint64 s = c(199 + o) + c(200 + o) - c(201 + o) - c(202 + o) - c(203 + o);
        if (s < 0)
            SetAsFloatByIdMask(205 + o, double(-s) / 100, false);
        else
            SetAsFloatByIdMask(204 + o, double(s) / 100, false);
        // The last line has no successor; going on would write to ids 321, 324 and 325, past the
        // last line.
        if (k == LINEE - 1)
            break;
        // Written even when the excess is 0, so that an older carry does not stay in the next
        // line.
        SetAsFloatByIdMask(211 + o, Valore(205 + o), false);
        SetAsFloatByIdMask(214 + o, 0, false);
        SetAsFloatByIdMask(215 + o, 0, false);
    }
}

void ControlloQuadroSQ()
{
    bool incompleto = false;
    for (int j = 0; j < VERSAMENTI; ++j) {
        const int o = PASSO_VERSAMENTO * j;
        // A row counts only with an amount above zero. One flag for all the rows gives a single
        // message however many lack the code.
        incompleto = incompleto || (Valore(111 + o) > 0 && GetAsStringByIdMask(114 + o, false).trimmed().isEmpty());
    }
    if (incompleto)
        ViewMessaggioTesto(QStringLiteral("Attenzione : righi da 3 a 12\n\nRigo compilato e tributo assente"), QString(),
                           MSG_KIND_INFORMAZIONE);
}

int RegoleQuadroSQ(unsigned Msg, int wParam, int)
{
    if (Msg == MSG_CALCOLO)
        CalcoloQuadroSQ();
    else if (Msg == MSG_ON_SAVE_DB)
        ControlloQuadroSQ();
    else if (const int modo = ModoCampo(Msg); modo == mcEntrata)
        entrata(wParam);
    else if (modo == mcUscita)
        uscita(wParam);
    return 0;
}
