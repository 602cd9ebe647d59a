/*
 * Supplies the pick lists of section SY and keeps four of its amounts within the amount entered
 * just before them. RegoleQuadroSY reacts to entering a field and to clicking its button, and
 * ignores other messages. Which list a field gets is decided by arithmetic on its id, because the
 * mask repeats the same groups of fields at fixed distances. ValoriQuadroSY holds that mapping and
 * touches no mask, so it can be asked about a field without side effects. The exceptional events'
 * list is taken from the ST rules.
 */
#include "product770/sections/Regole770SY.h"

#include "frame/LibHandleEvent.h"
#include "masks/LibMaskApi.h"
#include "product770/sections/Quadri770.h"
#include "product770/sections/Regole770ST.h"

namespace {

using TValori = QList<QPair<QString, QString>>;

// Income types for the 25 fields recognised by tipoReddito. The keys are text, so "1" and "10" are
// unrelated values, and the items are added in the order written here.
const TValori& tipiReddito()
{
    static const TValori v{
        {"1", "reddito di terreni"},
        {"2", "reddito di fabbricati"},
        {"3", "reddito di lavoro dipendente"},
        {"4", "reddito di pensione"},
        {"5", "redditi di capitale"},
        {"6", "redditi diversi"},
        {"7", "redditi di lavoro autonomo"},
        {"8", "redditi di impresa"},
        {"9", "redditi di lavoro dipendente, redditi assimilati a quelli di lavoro dipendente assoggettati a ritenuta a titolo di imposta"},
        {"10", "compensi relativi agli anni precedenti soggetti a tassazione separata"},
        {"11", "trattamento di fine rapporto di lavoro dipendente, indennità equipollenti, altre indennità e prestazioni in forma di capitale"},
        {"12", "altri redditi"},
        {"13", "somme non soggette a tassazione"},
    };
    return v;
}

// Payment reasons for the fifth-spaced rows starting at field 180. Keys have one or two
// characters, and a longer one is a code of its own: "M", "M1" and "M2" are three separate
// choices.
const TValori& causali()
{
    static const TValori v{
        {"A", "prestazioni di lavoro autonomo rientranti nell’esercizio di arte o professione abituale;"},
        {"B", "utilizzazione economica, da parte dell’autore o dell’inventore, di opere dell’ingegno, di brevetti industriali e di processi, formule o informazioni relativi ad esperienze acquisite in campo industriale, commerciale o scientifico;"},
        {"C", "utili derivanti da contratti di associazione in partecipazione e da contratti di cointeressenza, quando l’apporto è costituito esclusivamente dalla prestazione di lavoro;"},
        {"D", "utili spettanti ai soci promotori ed ai soci fondatori delle società di capitali;"},
        {"E", "levata di protesti cambiari da parte dei segretari comunali;"},
        {"F", "indennità corrisposte ai giudici onorari di pace e ai vice procuratori onorari"},
        {"G", "indennità corrisposte per la cessazione di attività sportiva professionale;"},
        {"H", "indennità corrisposte per la cessazione dei rapporti di agenzia delle persone fisiche e delle società di persone con esclusione delle somme maturate entro il 31 dicembre 2003, già imputate per competenza e tassate come reddito d’impresa;"},
        {"I", "indennità corrisposte per la cessazione da funzioni notarili;"},
        {"J", "compensi corrisposti ai raccoglitori occasionali di tartufi non identificati ai fini dell’imposta sul valore aggiunto, in relazione alla cessione di tartufi"},
        {"K", "assegni di servizio civile di cui all’art.16 del D.lgs. n. 40 del 6 marzo 2017"},
        {"L", "utilizzazione economica di opere dell’ingegno, di brevetti industriali e di processi, formule e informazioni relativi a esperienze acquisite in campo industriale, commerciale o scientifico, che sono percepiti dagli aventi causa a titolo gratuito (ad es. eredi e legatari dell’autore e inventore)"},
        {"L1", "redditi derivanti dall’utilizzazione economica di opere dell’ingegno, di brevetti industriali e di processi, formule e informazioni relativi a esperienze acquisite in campo industriale, commerciale o scientifico, che sono percepiti da soggetti che abbiano acquistato a titolo oneroso i diritti alla loro utilizzazione"},
        {"M", "prestazioni di lavoro autonomo non esercitate abitualmente"},
        {"M1", "redditi derivanti dall’assunzione di obblighi di fare, di non fare o permettere;"},
        {"M2", "prestazioni di lavoro autonomo non esercitate abitualmente per le quali sussiste l’obbligo di iscrizione alla Gestione Separata ENPAPI"},
        {"N", "indennità di trasferta, i rimborsi forfetari di spesa, i premi e i compensi erogati ai direttori artistici ed ai collaboratori tecnici per prestazioni di natura non professionale da parte di cori, bande musicali e filodrammatiche che perseguono finalità dilettantistiche"},
        {"N2", "redditi derivanti da prestazioni sportive oggetto di contratto diverso da quello di lavoro subordinato o da quello di collaborazione coordinata e continuativa, ai sensi del decreto legislativo 28 febbraio 2021, n. 36 come previsto dall’art. 53, comma 2 lett. a) del Tuir, in vigore fino al 30 luglio 2024"},
        {"N3", "redditi derivanti da prestazioni sportive oggetto di contratto diverso da quello di lavoro subordinato o da quello di collaborazione coordinata e continuativa, ai sensi del decreto legislativo 28 febbraio 2021, n. 36, che prevedono particolari soglie di esenzione a seguito di specifiche disposizioni normative come previsto dall’art. 53, comma 2 lett. a, del Tuir), in vigore fino 30 luglio 2024"},
        {"O", "prestazioni di lavoro autonomo non esercitate abitualmente, per le quali non sussiste l’obbligo di iscrizione alla gestione separata ma con obbligo presso ex Pals"},
        {"O1", "redditi derivanti dall’assunzione di obblighi di fare, di non fare o permettere, per le quali non sussiste l’obbligo di iscrizione alla gestione separata ma con obbligo presso ex Pals"},
        {"P", "compensi corrisposti a soggetti non residenti privi di stabile organizzazione per l’uso o la concessione in uso di attrezzature industriali, commerciali o scientifiche che si trovano nel territorio dello Stato ovvero a società svizzere o stabili organizzazioni di società svizzere che possiedono i requisiti di cui all’art. 15, comma 2 dell’Accordo tra la Comunità europea e la Confederazione svizzera del 26 ottobre 2004 (pubblicato in G.U.C.E. del 29 dicembre 2004 n. L385/30)"},
        {"Q", "provvigioni corrisposte ad agente o rappresentante di commercio monomandatario;"},
        {"R", "provvigioni corrisposte ad agente o rappresentante di commercio plurimandatario;"},
        {"S", "provvigioni corrisposte a commissionario;"},
        {"T", "provvigioni corrisposte a mediatore;"},
        {"U", "provvigioni corrisposte a procacciatore di affari;"},
        {"V", "provvigioni corrisposte a incaricato per le vendite a domicilio; provvigioni corrisposte a incaricato per la vendita porta a porta e per la vendita ambulante di giornali quotidiani e periodici (L. 25 febbraio 1987, n. 67);"},
        {"V1", "redditi derivanti da attività commerciali non esercitate abitualmente (ad esempio, provvigioni corrisposte per prestazioni occasionali ad agente o rappresentante di commercio, mediatore, procacciatore d’affari)"},
        {"V2", "redditi derivanti dalle prestazioni non esercitate abitualmente rese dagli incaricati alla vendita diretta a domicilio"},
        {"W", "corrispettivi erogati nel 2024 per prestazioni relative a contratti d’appalto cui si sono resi applicabili le disposizioni contenute nell’art. 25-ter del D.P.R. n. 600 del 29 settembre 1973"},
        {"ZO", "titolo diverso dai precedenti"},
    };
    return v;
}

// For example, the third group (g = 2) and its fourth field (i = 3) give 107 + 22 + 6 = 135. The
// first group covers 107 to 115 in odd ids, the second starts at 118, and the last field is 159;
// ids in between, such as 108, are refused.
bool tipoReddito(int IdMask)
{
    // five groups of five fields, two apart inside a group, groups eleven apart
    for (int g = 0; g < 5; ++g)
        for (int i = 0; i < 5; ++i)
            if (IdMask == 107 + 11 * g + 2 * i)
                return true;
    return false;
}

// The ids whose limit is the field directly before them. RegoleQuadroSY relies on that
// neighbourhood when it reads wParam - 1, so an id may be added here only if its limit has the
// preceding id.
bool importoLimitato(int IdMask)
{
    return IdMask == 162 || IdMask == 165 || IdMask == 168 || IdMask == 171;
}

} // namespace

// Returns the list for a field, or an empty one when the field has none, which the caller takes as
// a sign to leave it alone. The id sets tested are disjoint, so the order of the tests does not
// affect the result.
TValori ValoriQuadroSY(int IdMask)
{
    if (IdMask == 104)
        return ValoriEventiEccezionali();
    if (tipoReddito(IdMask))
        return tipiReddito();
    // Five rows, 15 ids apart: the sex is asked in 174, 189, 204, 219 and 234, and the payment
    // reason six ids further on, in 180, 195, 210, 225 and 240.
    for (int r = 0; r < 5; ++r) {
        if (IdMask == 174 + 15 * r)
            return {{"M", "Maschile"}, {"F", "Femminile"}};
        if (IdMask == 180 + 15 * r)
            return causali();
    }
    return {};
}

int RegoleQuadroSY(unsigned Msg, int wParam, int)
{
    // Both messages go on from here because the amount limits are set on either one, while the
    // lists are filled on entry alone.
    if (Msg != MSG_ON_ENTER && Msg != MSG_ON_CLICK_EDIT_BUTTON)
        return 0;
    if (importoLimitato(wParam)) {
        // Field 162 is limited by 161, 165 by 164, 168 by 167 and 171 by 170: with 400.00 in 161,
        // field 162 accepts 0 to 400.00. The limit is read anew at each entry or click, so it
        // follows changes made to the neighbouring field in the meantime.
        SetFloatRangeByIdMask(wParam, 0, GetAsFloatByIdMask(wParam - 1, true), true);
        return 0;
    }
    if (Msg == MSG_ON_ENTER) {
        const TValori valori = ValoriQuadroSY(wParam);
        // Without this test, entering a field that has no list would clear its items and put
        // nothing in their place.
        if (!valori.isEmpty()) {
            // Clearing first keeps a repeated entry into the same field from adding the whole list
            // a second time.
            ClearItemsComboBoxByIdMask(wParam, true);
            for (const auto& v : valori)
                AddItemComboBoxByIdMask(wParam, v.first, v.second, true);
        }
    }
    return 0;
}
