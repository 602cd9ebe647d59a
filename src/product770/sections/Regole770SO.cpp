/*
 * Handles a section made of three repeated groups: four operations, two tax blocks and six savings
 * plans, each with its own step between fields. Field entry fills the lists or refuses the field.
 * The calculation sets a fixed value for operations with code L and then works out the two tax
 * blocks, which do not depend on each other. Within a block the steps pass their results through
 * the mask, so each one reads what the previous one wrote. A click on a block's reduced-rate field
 * runs the same calculation again.
 */
#include "product770/sections/Regole770SO.h"

#include "frame/LibHandleEvent.h"
#include "masks/LibMaskApi.h"
#include "product770/sections/Quadri770.h"
#include "product770/sections/Regole770Comuni.h"

namespace {

// First fields and steps must agree: the operations start at 108 and, with four blocks of twelve,
// end at 155, just before the first tax block at 156.
const int OPERAZIONI = 4;
const int PASSO_OPERAZIONE = 12;
// Also the offset that CalcoloQuadroSO gives calcolaImposta for the second block, so 156 there
// becomes 169.
const int PASSO_IMPOSTA = 13;
const int PIANI = 6;
// The plan fields used here start at 181, 187 and 194; in the sixth plan they are 70 further on,
// at 251, 257 and 264.
const int PASSO_PIANO = 14;

// Codes for field 108 of each operation. The letter L is also tested by codiceL, so changing it
// here means changing it there.
const TLista& listaOperazioni()
{
    static const TLista l{
    {QStringLiteral("A"), QStringLiteral("cess. a titolo oneroso di partecipaz. – con escl. delle partecipaz. nelle associaz. di cui art. 5, c.3 lett. c) del TUIR – e di diritti e titoli attraverso cui possono essere acquistate partecipaz.")},
    {QStringLiteral("B"), QStringLiteral("annotazione del trasferimento di azioni o quote sociali effettuato dalle società emittenti")},
    {QStringLiteral("C"), QStringLiteral("cess. a titolo oneroso e rimborso di titoli, certificati di massa, quote di partecipaz. in organismi di investimento collettivo e altri strumenti finanziari art. 67, comma 1, lettere c-ter) e c-quinquies) del TUIR")},
    {QStringLiteral("D"), QStringLiteral("stipula di contratti e di altri rapporti art. 67, comma 1, lett. c-quater) del TUIR, nonché di rapporti di natura finanziaria attraverso i quali possono essere conseguiti diff. pos. e neg. in dip. di un evento incerto lett. c-quinquies)")},
    {QStringLiteral("E"), QStringLiteral("cess. a titolo oneroso o chiusura di contratti e di altri rapporti art. 67, comma 1, lett. c-quater) del TUIR, nonché di rapporti di natura finanziaria attraverso i quali possono essere conseguiti diff. pos. e neg. in dip. di un evento incerto lett. c-quinquies)")},
    {QStringLiteral("F"), QStringLiteral("cessione a titolo oneroso di metalli preziosi, allo stato grezzo o monetato, e cessione a termine di valute estere")},
    {QStringLiteral("G"), QStringLiteral("prelievi o cessioni di valute estere rivenienti dai depositi e conti correnti – diversi da quelli relativi a rapporti di gestione per i quali è stata esercitata l’opzione di cui all’art. 7 del D.Lgs. n. 461 del 1997 – in cui la giacenza abbia superato complessivamente euro 51.645,69, per almeno sette giorni lavorativi continui")},
    {QStringLiteral("H"), QStringLiteral("cessione a titolo oneroso di rapporti produttivi di redditi di capitale e di crediti pecuniari")},
    {QStringLiteral("I"), QStringLiteral("trasferimenti verso rapporti intestati a soggetti diversi dall’intestatario del rapporto di provenienza, e prelievi, aventi ad oggetto le partecipazioni, i titoli e gli strumenti finanziari, nonché i rapporti di natura finanziaria di cui alle lett. da c) a c-quinquies) dell’art. 67, comma 1, del TUIR")},
    {QStringLiteral("J"), QStringLiteral("prelievi da rapporti per i quali siano state esercitate le opzioni di cui agli artt. 6 e 7 del D.Lgs. n. 461 del 1997, aventi per oggetto partecipazioni, titoli, diritti, strumenti finanziari e rapporti di natura finanziaria di cui alle lettere da c) a c-quinquies) dell’art. 67, comma 1, del TUIR")},
    {QStringLiteral("K"), QStringLiteral("prelievi di valute estere da rapporti per i quali sia stata esercitata l’opzione di cui all’art. 7 del D.Lgs. n. 461 del 1997, sempreché l’entità della valuta prelevata sia superiore a euro 51.645,69")},
    {QStringLiteral("L"), QStringLiteral("rapporti di deposito o conto corrente in valuta estera detenuti da soggetti residenti, la cui giacenza sia stata superiore a euro 51.645,69, per almeno sette giorni lavorativi continui, sempreché non sia stata esercitata l’opzione di cui all’art. 7 del D.Lgs. n. 461 del 1997 ovvero non si tratti di valuta estera derivante da operazioni di rimpatrio effettuate ai sensi dell’art. 12 del D.L. n. 350 del 2001, convertito dalla L. n. 409 del 2001")},
    {QStringLiteral("M"), QStringLiteral("chiusura dei rapporti per i quali sia stata esercitata l’opzione di cui agli artt. 6 e 7 del D.Lgs. n. 461 del 1997 ovvero revoca delle medesime opzioni, nel caso in cui non sia decorso il termine di due anni per il reinvestimento della plusvalenza che ha beneficiato del regime di esenzione di cui all’art. 68, comma 6-bis, del TUIR introdotto dall’art. 3, comma 1, del D.L. 25 giugno 2008, n 112, convertito, con modificazioni, dalla L. 6 agosto 2008, n. 133")},
    {QStringLiteral("N"), QStringLiteral("prelievi di denaro oggetto di operazioni di rimpatrio ai sensi dell’art. 13-bis del D.L. n. 78 del 2009 compresi quelli derivanti dalla chiusura del conto corrente o deposito")},
    {QStringLiteral("O"), QStringLiteral("operazioni ovvero contratti attraverso i quali si realizza la cessione o lo sfruttamento, anche non fiscalmente rilevante, di diritti relativi a beni immobili o altre attività patrimoniali")},
    {QStringLiteral("P"), QStringLiteral("prelievi da rapporti di amministrazione fiduciaria aventi ad oggetto attività di natura finanziaria o patrimoniale compresi quelli derivanti dalla chiusura dei medesimi rapporti")},
    {QStringLiteral("Q"), QStringLiteral("chiusura dei rapporti di amministrazione fiduciaria per lo svolgimento di attività finanziaria senza intestazione per compiere specifici atti giuridici di amministrazione di determinati beni rappresentati da taluni dossier di titoli, da contratti di conto corrente e simili")},
    {QStringLiteral("R"), QStringLiteral("chiusura del rapporto con l’intermediario residente che interviene nella riscossione dei flussi connessi con polizze assicurative a contenuto finanziario contratte con compagnie di assicurazione estere, compreso il caso in cui alla scadenza della polizza la riscossione della prestazione non sia avvenuta attraverso il suo intervento")},
    {QStringLiteral("S"), QStringLiteral("mancata applicazione e versamento dell’imposta di bollo speciale di cui all’art. 19 comma 12 del decreto legge n. 201 del 2011 in conseguenza dell’incapienza delle disponibilità in denaro sui conti comunque riconducibili al contribuente ovvero in mancanza di fornitura della provvista da parte dello stesso (circolare n. 29 del 2012)")},
    {QStringLiteral("T"), QStringLiteral("comunicazione dei soggetti che hanno rinunciato all’applicazione delle imposte sostitutive di cui all’articolo 6 e 7 del D.Lgs 21 novembre 1997, n. 461 da parte del rappresentante fiscale di cui all’articolo 2, paragrafo 4 della Convenzione tra la Santa Sede e il Governo della Repubblica Italia in materia fiscale”")},
    {QStringLiteral("U"), QStringLiteral("segnalazione dei contribuenti che non hanno fornito la provvista per il versamento dell’imposta sul valore dei contratti assicurativi esteri ai sensi dell’art. 1 comma 2 sexies del decreto legge n.209 del 2002")},
    {QStringLiteral("V"), QStringLiteral("rimborso o cessione a titolo oneroso, permuta o detenzione di cripto-attività, comunque denominate, suscettibili di produrre  redditi diversi ai sensi della lettera c-sexies del comma 1 dell'articolo 67 del Tuir, semprechè non sia stata esercitatal'opzione di cui agli articoli 6 e 7 del d.lgs. n. 461 del 1997 per l'applicazione del regime del risparmio amministrato o gestito.")},
    {QStringLiteral("W"), QStringLiteral("trasferimenti verso rapporti intestati a soggetti diversi dall'intestatario del rapporto di provenienza e prelievi, aventi ad oggetto  cripto-attività")},
    {QStringLiteral("X"), QStringLiteral("prelievi da rapporti per i quali siano state esercitate le opzioni di cui agli artt. 6 e 7 del D.Lgs. n. 461 del 1997, aventi per oggetto cripto-attività")},
    };
    return l;
}

// Codes for field 109 of each operation. They are texts, so 10 to 13 stay in the order written
// here and are not sorted as numbers.
const TLista& listaAttivita()
{
    static const TLista l{
    {QStringLiteral("1"), QStringLiteral("azioni, partecipazioni non rappresentate da titoli")},
    {QStringLiteral("2"), QStringLiteral("diritti e titoli attraverso cui possono essere acquistate partecipazioni")},
    {QStringLiteral("3"), QStringLiteral("titoli diversi dalle azioni e dai diritti e titoli di cui al punto 2, certificati di massa, quote di partecipazione ad organismi di investimento")},
    {QStringLiteral("4"), QStringLiteral("contratti di cui all’art. 67, comma 1, lett. c-quater), del TUIR")},
    {QStringLiteral("5"), QStringLiteral("rapporti attraverso cui possono essere conseguiti diff. pos. e neg. in dip. di un evento incerto, rapporti produttivi di redditi di capitale, crediti pecuniari e strumenti finanziari di cui all’art. 67, comma 1, lett. c-quinquies), del TUIR")},
    {QStringLiteral("6"), QStringLiteral("metalli preziosi")},
    {QStringLiteral("7"), QStringLiteral("valute estere")},
    {QStringLiteral("8"), QStringLiteral("denaro")},
    {QStringLiteral("9"), QStringLiteral("immobili")},
    {QStringLiteral("10"), QStringLiteral("opere d'arte")},
    {QStringLiteral("11"), QStringLiteral("altre attività patrimoniali")},
    {QStringLiteral("12"), QStringLiteral("rapporto amministrato o rapporto gestito")},
    {QStringLiteral("13"), QStringLiteral("cripto-attività")},
    };
    return l;
}

// Offered at 181 and at the same place in the other plans. Being in the unnamed namespace, it does
// not clash with the function of the same name in section SL.
const TLista& listaCompilatore()
{
    static const TLista l{
    {QStringLiteral("1"), QStringLiteral("se il quadro è compilato dal soggetto intermediario individuato dalla normativa quale sostituto d’imposta")},
    {QStringLiteral("2"), QStringLiteral("se il quadro è compilato dalla società fiduciaria o da altro intermediario che, per effetto di mandato fiduciario o analogo contratto, opera in nome proprio e per conto del titolare del PIR")},
    };
    return l;
}

// Offered at 187 in the first plan, six fields after the compiler's code.
const TLista& listaTipoPiano()
{
    static const TLista l{
    {QStringLiteral("1"), QStringLiteral("Se trattasi di PIR ordinario")},
    {QStringLiteral("2"), QStringLiteral("Se trattasi di PIR alternativi, cioè i piani costituiti a partire dal 19 maggio 2020, in applicazione del comma 2-bis dell’articolo 13-bis del decreto legge n. 124 del 2019, cui si applicano anche le disposizioni previste dalla legge di bilancio 2017 e dalla legge di bilancio 2019, in quanto compatibili")},
    };
    return l;
}

// Offered at 194 in the first plan, seven fields after the plan type.
const TLista& listaCausa()
{
    static const TLista l{
    {QStringLiteral("1"), QStringLiteral("Rimborso o cessione totale degli strumenti finanziari con revoca contestuale del Piano, ovvero trasferimento degli stessi ad altro rapporto non PIR")},
    {QStringLiteral("2"), QStringLiteral("Trasferimento della residenza all’estero del titolare")},
    {QStringLiteral("3"), QStringLiteral("Decesso del titolare")},
    {QStringLiteral("4"), QStringLiteral("Cause di decadenza")},
    {QStringLiteral("5"), QStringLiteral("Altro")},
    };
    return l;
}

// Takes the index of the operation from 0, not a field id: index 2 reads field 132. The comparison
// is with a capital L once the spaces are trimmed.
bool codiceL(int blocco)
{
    return GetAsStringByIdMask(108 + PASSO_OPERAZIONE * blocco, false).trimmed() == QLatin1String("L");
}

// Works out one tax block; o is added to the field ids of the first block, 0 for the first and 13
// for the second. The order is fixed: gross tax 159, cap on 160, net 162, then the balance split
// between 164 and 165.
void calcolaImposta(int o)
{
    // Reads the mask at each call and keeps nothing, so v(159) further down gives the tax just
    // written and not the one from before.
    auto v = [o](int id) { return Valore(id + o); };
    // Any text other than spaces in 166 selects the lower rate.
    const bool ridotta = !GetAsStringByIdMask(166 + o, false).trimmed().isEmpty();
    // The value is reduced to the share held and then to the months out of twelve: 60000 at 50 per
    // cent for 6 months gives 15000. A zero share or zero months gives no tax.
    const double base = v(156) * v(157) / 100 * v(158) / 12;
    // The factors are percentages. On a base of 60000 the ordinary rate gives 456 and the reduced
    // one 240.
    ScriviImporto(159 + o, base * (ridotta ? 0.4 : 0.76) / 100);
    // The threshold looks at the whole value in 156, before share and months. A value of 26000
    // gives 197.60 and the tax is cleared; 27000 gives 205.20, so the tax stays even if share and
    // months bring it down to 51.30. Exactly 200 is cleared too, and the reduced rate has no
    // threshold.
    if (!ridotta && v(156) * 0.76 / 100 <= 200)
        ScriviImporto(159 + o, 0);
    // The deduction in 160 cannot exceed the tax. This has to follow the threshold: when the tax
    // has been cleared, a positive 160 goes down to zero as well.
    if (AlCentesimo(v(159)) < AlCentesimo(v(160)))
        ScriviImporto(160 + o, v(159));
    // From here on the amounts are whole cents, so the differences are exact and their sign can be
    // trusted to choose between the two balance fields.
    auto c = [o](int id) { return Centesimi(id + o); };
    // Only 160 was capped, so 161 can still push the result below zero; 162 then gets zero.
    const qint64 netto = c(159) - c(160) - c(161);
    ScriviCentesimi(162 + o, netto < 0 ? 0 : netto);
    // With 159 at 456, 160 at 100 and 161 at zero, 162 is 356. If 163 is 400 the balance is -44,
    // so 164 gets 0 and 165 gets 44. Both are written each time, so an old figure does not remain
    // on the other side, and at most one is above zero.
    const qint64 saldo = c(162) - c(163);
    ScriviCentesimi(164 + o, saldo < 0 ? 0 : saldo);
    ScriviCentesimi(165 + o, saldo < 0 ? -saldo : 0);
}

// Returns 1 to refuse the field and 0 otherwise. The only refusal is field 113 of an operation
// with code L; the other branches prepare a list or a range and let entry go on.
int entrata(int id)
{
    // The series share a step and differ in their first field, so an id matches one branch at
    // most. For field 113 the division recovers the operation: 137 less 113 is 24, which over 12
    // gives index 2. Field 111 gets a range of whole numbers, 0 to 2024, instead of a list.
    if (InSerie(id, 108, PASSO_OPERAZIONE, OPERAZIONI))
        RiempiLista(id, listaOperazioni());
    else if (InSerie(id, 109, PASSO_OPERAZIONE, OPERAZIONI))
        RiempiLista(id, listaAttivita());
    else if (InSerie(id, 111, PASSO_OPERAZIONE, OPERAZIONI))
        SetIntRangeByIdMask(id, 0, 2024, false);
    else if (InSerie(id, 113, PASSO_OPERAZIONE, OPERAZIONI))
        return codiceL((id - 113) / PASSO_OPERAZIONE) ? 1 : 0;
    else if (id == 158 || id == 158 + PASSO_IMPOSTA) {
        // The months run from 1 to 12 because calcolaImposta divides this field by twelve; 12
        // stands for the full year.
        QStringList mesi;
        for (int m = 1; m <= 12; ++m)
            mesi << QString::number(m);
        RiempiLista(id, ListaCodici(mesi));
    } else if (InSerie(id, 181, PASSO_PIANO, PIANI))
        RiempiLista(id, listaCompilatore());
    else if (InSerie(id, 187, PASSO_PIANO, PIANI))
        RiempiLista(id, listaTipoPiano());
    else if (InSerie(id, 194, PASSO_PIANO, PIANI))
        RiempiLista(id, listaCausa());
    return 0;
}

} // namespace

void CalcoloQuadroSO()
{
    // Code L has a fixed 0101 in field 110, written again at each calculation over whatever was
    // typed. It is set as text to keep the leading zero. With other codes the field is not
    // touched.
    for (int b = 0; b < OPERAZIONI; ++b)
        if (codiceL(b))
            SetAsStringByIdMask(110 + PASSO_OPERAZIONE * b, QStringLiteral("0101"), false);
    calcolaImposta(0);
    calcolaImposta(PASSO_IMPOSTA);
}

int RegoleQuadroSO(unsigned Msg, int wParam, int)
{
    // The calculation returns at once, so the code below deals only with events on a single field.
    if (Msg == MSG_CALCOLO) {
        CalcoloQuadroSO();
        return 0;
    }
    const int modo = ModoCampo(Msg);
    if (modo == mcEntrata)
        return entrata(wParam);
    // Field 166, or 179 in the second block, selects the rate and whether the threshold applies,
    // so the click recalculates at once instead of leaving the old tax on the mask. Both blocks
    // are worked out again, not just the one clicked.
    if (modo == mcClick && (wParam == 166 || wParam == 166 + PASSO_IMPOSTA))
        CalcoloQuadroSO();
    return 0;
}
