/*
 * Supplies the field rules of section SF: value lists, notes and limits when a field is entered,
 * and the tax of five rows when a calculation is asked for. Events reach RegoleQuadroSF through
 * gestioneQuadro, after the handling common to the sections. The rows share one layout, so entry
 * and calculation address a field by its distance from the row's base number. The values live in
 * the mask and are read afresh at each event; only the constant lists are kept here.
 */
#include "product770/sections/Regole770SF.h"

#include "frame/LibHandleEvent.h"
#include "masks/LibMaskApi.h"
#include "product770/sections/Quadri770.h"
#include "product770/sections/Regole770Comuni.h"

namespace {

// The base field of each row, holding its gross amount. For 110 the row is: 109 the reason code,
// 110 the gross, 111 the part taken off it, 112 the rate, 113 the tax, 114 an amount limited by
// the tax. Both entrata and CalcoloQuadroSF loop over this array, so a row added here must keep
// the same distances.
const int RIGHE_SF[] = {110, 120, 130, 140, 150};

// Offered by field 104. The list is built at the first call and then returned by reference, so
// entering the field again does not build the texts anew.
const TLista& listaCompilatore()
{
    static const TLista l{
    {QStringLiteral("A"), QStringLiteral("il quadro è compilato dal soggetto intermediario individuato dalla normativa quale sostituto d’imposta in relazione ai proventi corrisposti.")},
    {QStringLiteral("B"), QStringLiteral("il quadro è compilato dalla società fiduciaria o da altro soggetto di cui all’art. 21, comma 2 del D.Lgs. n. 58 del 1998 che, per effetto di mandato fiduciario o analogo contratto, opera in nome proprio e per conto del beneficiario effettivo dei proventi. In tal caso la fiduciaria o altro soggetto dovrà indicare i dati del beneficiario effettivo e dei relativi proventi.")},
    };
    return l;
}

// The same list serves the reason field of all five rows. The letters are not consecutive (no K,
// O, W, X or Z), and R, T and U are also compared in infoLordo: changing one of them here means
// changing it there.
const TLista& listaCausali()
{
    static const TLista l{
    {QStringLiteral("A"), QStringLiteral("redditi di capitale corrisposti a soggetti residenti non esercenti attività d’impresa commerciale, assoggettati alla ritenuta a titolo d’acconto di cui all’art. 26, ultimo comma, del D.P.R. n. 600 del 1973")},
    {QStringLiteral("B"), QStringLiteral("proventi corrisposti a stabili organizzazioni estere di imprese residenti, non appartenenti all’impresa erogante, assoggettati alla ritenuta a titolo di acconto ai sensi dell'art.26, comma 5, del D.P.R. n° 600 del 1973")},
    {QStringLiteral("C"), QStringLiteral("compensi per avviamento commerciale assoggettati alla ritenuta a titolo di acconto di cui all’art. 28, primo comma, del D.P.R. n. 600 del 1973")},
    {QStringLiteral("D"), QStringLiteral("contributi degli enti pubblici e privati e premi corrisposti dal Ministero delle politiche agricole alimentari, forestali e del turismo e dalla Federazione Italiana sport equestri (FISE) assoggettati alla ritenuta a titolo d’acconto di cui all’art. 28, secondo comma del D.P.R. n° 600 del 1973")},
    {QStringLiteral("E"), QStringLiteral("proventi di cui all’art. 44, comma 1, lettere g-bis) e g-ter), del TUIR, assoggettati a ritenuta a titolo d’acconto o non assoggettati a ritenuta, percepiti da soggetti non esercenti attività di impresa, ai sensi dell’art. 26, comma 3-bis, del D.P.R. n° 600 del 1973")},
    {QStringLiteral("F"), QStringLiteral("proventi derivanti da mutui, depositi e conti correnti diversi da quelli bancari e postali, ad eccezione dei proventi derivanti da prestiti di denaro")},
    {QStringLiteral("G"), QStringLiteral("interessi e altri proventi derivanti da depositi e conti correnti bancari e postali")},
    {QStringLiteral("H"), QStringLiteral("rendite perpetue e prestazioni annue perpetue")},
    {QStringLiteral("I"), QStringLiteral("prestazioni di fideiussioni e di ogni altra garanzia")},
    {QStringLiteral("J"), QStringLiteral("interessi ed altri proventi non imponibili derivanti da finanziamenti a medio e lungo termine erogati ad imprese italiane dagli enti creditizi e dalle imprese di assicurazione europee e dagli altri soggetti indicati nell’art. 26, comma 5 bis del D.P.R. n. 600 del 1973")},
    {QStringLiteral("L"), QStringLiteral("proventi derivanti da operazioni di pronti contro termine e di riporto su titoli e valute")},
    {QStringLiteral("M"), QStringLiteral("proventi derivanti da operazioni di mutuo di titoli garantito")},
    {QStringLiteral("N"), QStringLiteral("certificati di deposito emessi da banche a decorrere dal 1° luglio 1998")},
    {QStringLiteral("P"), QStringLiteral("certificati di deposito e buoni fruttiferi emessi da banche fino al 30 giugno 1998 (art. 6 della L. 26 aprile 1982, n. 181; art. 4 del D.M. 5 dicembre 1997, n. 494)")},
    {QStringLiteral("Q"), QStringLiteral("altri redditi di capitale, diversi da quelli individuati nei codici da F a P, per i quali è stata applicata una aliquota ridotta o pari a zero in applicazione di accordi internazionali e di convenzioni bilaterali per evitare la doppia imposizione")},
    {QStringLiteral("R"), QStringLiteral("somme di cui all’art. 9, comma 1, del D.Lgs. n. 461 del 1997 corrisposte da organismi collettivi di investimento mobiliare italiani aperti o chiusi a soggetti non residenti con riferimento alle quote o azioni possedute alla data del 30 giugno 2011.")},
    {QStringLiteral("S"), QStringLiteral("interessi e altri proventi derivanti da finanziamenti effettuati da soggetti non residenti e raccolti dalle società costituite ai sensi dell’art. 13 della L. 23 dicembre 1998, n. 448, per la cartolarizzazione dei crediti INPS e INAIL, nonché quelli raccolti da società costituita ai sensi dell'articolo 15 medesima legge per cartolarizzazione dei crediti d'imposta e contributivi")},
    {QStringLiteral("T"), QStringLiteral("proventi derivanti dalla partecipazione ad organismi di investimento collettivo del risparmio istituiti in Italia, diversi dagli OICR immobiliari, e a quelli con sede in Lussemburgo, già autorizzati al collocamento nel territorio dello Stato, di cui all’art. 11-bis del decreto legge 30 settembre 1983 n. 512 (cosiddetti fondi lussemburghesi storici) realizzati da soggetti non residenti ai sensi dell’art. 26-quinquies del D.P.R. 600/73 attraverso la distribuzione periodica, il rimborso, cessione o liquidazione delle quote o azioni")},
    {QStringLiteral("U"), QStringLiteral("i proventi derivanti dalla partecipazione ad OICR immobiliare realizzati da soggetti non residenti ai sensi dell'art. 7 D.L. 351/2001 attraverso la distribuzione periodica, il rimborso o la liquidazione delle quote riferibili a periodi di attività del fondo successivi al 31/12/2003.")},
    {QStringLiteral("V"), QStringLiteral("interessi esenti corrisposti da società o enti residenti ovvero da stabili organizzazioni di società estere di cui all’art. 26-quater, del D.P.R. 600/73, a società o stabili organizzazioni di società, situate in altro stato membro dell’Unione Europea in presenza dei requisiti di cui al citato art. 26-quater, del D.P.R. 600/73 ovvero a società svizzere o stabili organizzazioni di società svizzere che possiedono i requisiti di cui all’art. 15, comma 2, dell’Accordo tra la Comunità europea e la Confederazione svizzera del 26 ottobre 2004 (pubblicato in G.U.C.E. del 29 dicembre 2004 n. L. 385/30);")},
    {QStringLiteral("Y"), QStringLiteral("interessi corrisposti da società o enti residenti ovvero da stabili organizzazioni di società estere di cui all’art.26-quater, comma 8-bis del D.P.R. 600/73, dalla società o stabili organizzazioni di società, situate in altro stato membro dell’Unione Europea")},
    };
    return l;
}

// The note shown on a row's gross amount, chosen by the reason code in the field before it. The
// comparison is exact and case counts, so the caller trims the code first; a code without a note,
// or an empty one, gives an empty string and nothing is displayed.
QString infoLordo(const QString& causale)
{
    if (causale == QLatin1String("R"))
        return QStringLiteral(
            "Se nel punto 13 è stato indicato il codice R, nel punto 14 deve essere riportato da parte della società di gestione del risparmio, l’ammontare netto dei proventi periodici e delle somme erogate a fronte di riscatti per i quali è dovuto il pagamento del 15 per cento ai sensi dell’art. 2, comma 76, del decreto-legge n. 225 del 2010");
    if (causale == QLatin1String("T"))
        return QStringLiteral(
            "Se nel punto 13 è stato indicato il codice T, nel punto 14 non deve essere riportato l’ammontare lordo corrisposto, nel caso in cui la cessione delle quote dell'OICR avvenga senza l'intervento dei sostituti d'imposta e la SGR, che interviene solo nell'annotazione del trasferimento nel registro dei partecipanti, non dispone dei dati relativi all'operazione");
    if (causale == QLatin1String("U"))
        return QStringLiteral(
            "Se nel punto 13 è stato indicato il codice U, nel punto 14 deve essere riportato l’ammontare lordo delle somme corrisposte");
    return QString();
}

// Prepares a field at the moment it is entered. Rows lie 10 apart and the distances used run from
// -1 to 4, so a field number fits at most one branch of one row and the order of the rows does not
// matter. The rate and the tax (g + 2 and g + 3) get no preparation.
void entrata(int id)
{
    // 104 lies before the first row, whose lowest field is 109, so the loop could add nothing for
    // it.
    if (id == 104) {
        RiempiLista(id, listaCompilatore());
        return;
    }
    // Limits are taken from the mask on entry: with 1000 in 110, field 111 gets the range 0 to
    // 1000; with 208 in 113, field 114 gets 0 to 208. A later change of 110 or 113 reaches the
    // limit only when the limited field is entered again.
    for (int g : RIGHE_SF) {
        if (id == g - 1)
            RiempiLista(id, listaCausali());
        else if (id == g) {
            // With " R " in 109 the trimmed code is R, and entering 110 shows the note for R.
            const QString info = infoLordo(GetAsStringByIdMask(g - 1, false).trimmed());
            if (!info.isEmpty())
                DisplayInfoMask(true, info);
        } else if (id == g + 1)
            SetFloatRangeByIdMask(id, 0, Valore(g), false);
        else if (id == g + 4)
            SetFloatRangeByIdMask(id, 0, Valore(g + 3), false);
    }
}

} // namespace

// Rewrites the tax of all five rows, so a figure typed there is replaced, and a row with an empty
// amount or rate gets 0. Gross 1000, 200 taken off and rate 26 give 80000 cents, that is 800, and
// 208 in the tax field.
void CalcoloQuadroSF()
{
    // The difference is taken in whole cents because in binary fractions 0.3 - 0.1 falls just
    // short of 0.2, which could tip a half cent the wrong way once the rate is applied.
    for (int g : RIGHE_SF)
        ScriviImporto(g + 3, ImportoDaCentesimi(Centesimi(g) - Centesimi(g + 1)) * Valore(g + 2) / 100);
}

// Leaving a field, keys, buttons and clicks have no rule here, so the third argument is not used.
int RegoleQuadroSF(unsigned Msg, int wParam, int)
{
    if (Msg == MSG_CALCOLO)
        CalcoloQuadroSF();
    else if (ModoCampo(Msg) == mcEntrata)
        entrata(wParam);
    // With 0 as the constant answer, no SF field becomes read-only through these rules, and
    // gestioneQuadro refreshes the frontispiece boxes after each save.
    return 0;
}
