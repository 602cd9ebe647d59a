/*
 * Answers a mask's calculation, save, field-entry and field-exit events for one section of the
 * return. RegoleQuadroSG is the way in and sends each event to one handler; the calculation and
 * the save check work from the mask's fields, and no state is kept here between events. Entry and
 * exit work as a pair: entry refuses an amount while its row code is blank, and exit clears the
 * amounts when the code is blanked, so amounts do not outlive their code.
 */
#include "product770/sections/Regole770SG.h"

#include "frame/LibHandleEvent.h"
#include "frame/LibMessaggi.h"
#include "masks/LibMaskApi.h"
#include "product770/sections/Quadri770.h"
#include "product770/sections/Regole770Comuni.h"
#include "telematic/PaginaTestoDate.h"

namespace {

// Row codes of rows 11-13 and 15-17, each followed by its three amounts.
const int CODICI_SEZ2[] = {158, 162, 166};
// The helpers below rely on the layout code, amount, amount, amount: 174 owns 175 to 177, and 178
// is already the next row's code.
const int CODICI_SEZ4[] = {174, 178, 182};
const int ID_DATA = 170;

const TLista& listaContratti()
{
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid. The other lists here work the same way, which is what lets codiceRiga pass back a
    // pointer to one.
    static const TLista l{
    {QStringLiteral("A"), QStringLiteral("somme derivanti dal riscatto anticipato di assicurazioni sulla vita, per i quali continua ad applicarsi la disciplina fiscale prevista per i contratti stipulati o rinnovati sino al 31 dicembre 2000 in relazione a versamenti integrativi intervenuti anche dopo tale data")},
    {QStringLiteral("B"), QStringLiteral("per i capitali corrisposti in dipendenza di contratti di assicurazione sulla vita e di capitalizzazione – stipulati dal 1° gennaio 1996 al 31 dicembre 2000 – a soggetti che esercitano attività commerciali per quali la ritenuta, prevista dall’art. 6 della L. n. 482 del 1985, si applica a titolo d’acconto ai sensi dell’art. 3, comma 113, della L. n. 549 del 1995;")},
    {QStringLiteral("N"), QStringLiteral("per i capitali corrisposti, in caso morte, a soggetti persone fisiche o giuridiche che esercitano attività commerciali, in dipendenza di contratti di assicurazione sulla vita – stipulati dal 1° gennaio 1996 al 31 dicembre 2000 –assoggettati alla disciplina di cui ai commi 658 e 659 dell’art. 1 della Legge 23 dicembre 2014, n. 190 (Legge di stabilità 2015)")},
    };
    return l;
}

const TLista& listaSez2()
{
    static const TLista l{
    {QStringLiteral("C"), QStringLiteral("capitali corrisposti in dipendenza di contratti di assicurazione sulla vita, ad esclusione dei capitali corrisposti ai sensi del D.Lgs. 21 aprile 1993, n. 124 (indicati con il codice D)")},
    {QStringLiteral("D"), QStringLiteral("rendimenti relativi a prestazioni in forma di capitale corrisposti in dipendenza di contratti di assicurazione sulla vita o di capitalizzazione ai sensi del D.Lgs. 21 aprile 1993, n. 124 e dell’art. 1, comma 5, del D.L. 669 del 30 dicembre 1996, a soggetti iscritti a forme pensionistiche complementari alla data del 28 aprile 1993")},
    {QStringLiteral("E"), QStringLiteral("capitali corrisposti in dipendenza di contratti di capitalizzazione")},
    {QStringLiteral("F"), QStringLiteral("rendite corrisposte per conto della assicurazione invalidità, vecchiaia e superstiti Svizzera (AVS) assoggettate a ritenuta unica del 5 per cento ai sensi dell’art. 76 della L. 30 dicembre 1991, n. 413")},
    };
    return l;
}

const TLista& listaSez4()
{
    static const TLista l{
    {QStringLiteral("G"), QStringLiteral("capitali corrisposti in dipendenza di contratti di assicurazione sulla vita stipulati o rinnovati dal 1° gennaio 2001")},
    {QStringLiteral("H"), QStringLiteral("capitali corrisposti in dipendenza di contratti di capitalizzazione stipulati o rinnovati dal 1° gennaio 2001")},
    {QStringLiteral("I"), QStringLiteral("rendimenti finanziari delle rendite vitalizie aventi funzione previdenziale in corso di erogazione")},
    {QStringLiteral("L"), QStringLiteral("rendimenti delle prestazioni pensionistiche complementari in forma di rendita")},
    {QStringLiteral("M"), QStringLiteral("per l’indicazione delle somme derivanti da riscatto di assicurazioni sulla vita e di capitalizzazione, riconducibili a redditi di capitale di cui all’art. 44, comma 1, lett. g-quater) del TUIR, generati dalle polizze PIR – compliant, riscattate nel corso del 2023 prima del soddisfacimento del minimum holding period")},
    };
    return l;
}

// The row code an amount belongs to; 0 for other fields.
int codiceDiImporto(int id)
{
    // For id 164 the test fails on 158, whose amounts end at 161, and holds on 162, whose amounts
    // are 163 to 165. The date at 170 lies just past the last amount of 166, so it belongs to no
    // row.
    for (int c : CODICI_SEZ2)
        if (id > c && id <= c + 3)
            return c;
    for (int c : CODICI_SEZ4)
        if (id > c && id <= c + 3)
            return c;
    return 0;
}

// Tells whether the field is itself a row code and, if so, points lista at the codes it accepts.
// On false lista is left as it was, so callers must test the result before using the pointer.
bool codiceRiga(int id, const TLista*& lista)
{
    for (int c : CODICI_SEZ2)
        if (id == c) {
            lista = &listaSez2();
            return true;
        }
    for (int c : CODICI_SEZ4)
        if (id == c) {
            lista = &listaSez4();
            return true;
        }
    return false;
}

// Returns 1 to refuse entry to the field and 0 to let it go on. The lists are filled here, on
// entry, and not when the mask opens.
int entrata(int id)
{
    // Nine rows of six fields: 105, 111 and so on to 153. The remainder test keeps out the other
    // fields of the same rows.
    if (id >= 105 && id <= 153 && (id - 105) % 6 == 0) {
        RiempiLista(id, listaContratti());
        return 0;
    }
    // The rate sits three fields after the contract code of its row, from 108 to 156. The codes
    // use a decimal point, and uscita passes the same fields to NormalizzaAliquota.
    if (id >= 108 && id <= 156 && (id - 108) % 6 == 0) {
        RiempiLista(id, ListaCodici({QStringLiteral("12.5"), QStringLiteral("18"), QStringLiteral("23")}));
        return 0;
    }
    const TLista* lista = nullptr;
    if (codiceRiga(id, lista)) {
        RiempiLista(id, *lista);
        return 0;
    }
    // With 162 blank, entering 163, 164 or 165 gives 1. The check on c comes first because 0 means
    // the field is no amount and there is no code to read.
    if (const int c = codiceDiImporto(id); c != 0 && GetAsStringByIdMask(c, false).trimmed().isEmpty())
        return 1;
    return 0;
}

void uscita(int id)
{
    // Must cover the same ids as the rate test in entrata, or a rate picked from the list would
    // leave the field without being normalised.
    if (id >= 108 && id <= 156 && (id - 108) % 6 == 0) {
        NormalizzaAliquota(id);
        return;
    }
    const TLista* lista = nullptr;
    if (codiceRiga(id, lista)) {
        // A blanked code takes its three amounts with it. They could no longer be entered to be
        // corrected, yet ControlloQuadroSG would still compare them.
        if (GetAsStringByIdMask(id, false).trimmed().isEmpty())
            for (int k = 1; k <= 3; ++k)
                SetAsFloatByIdMask(id + k, 0, false);
        return;
    }
    // Only informs: the date stays as typed. The limit is a fixed text, so it has to move together
    // with the year of the return.
    if (id == ID_DATA && DataMaggiore(GetAsStringByIdMask(ID_DATA, false), QStringLiteral("31/12/2025")))
        ViewMessaggio({QStringLiteral("Attenzione : data maggiore dell'anno della dichiarazione")}, QString(),
                      MSG_KIND_INFORMAZIONE);
}

// Both sides are brought to the cent first, so a difference left by floating-point arithmetic does
// not count, and equal amounts are not less.
bool minore(int a, int b)
{
    return AlCentesimo(Valore(a)) < AlCentesimo(Valore(b));
}

} // namespace

void CalcoloQuadroSG()
{
    // With 171 at 100000 this writes 500. Once 173 holds an amount, 172 is left as it stands.
    if (Valore(173) == 0)
        ScriviImporto(172, Valore(171) * 0.005);
    // Caps 173 at 172: with 172 at 500 and 173 at 600, 173 becomes 500. It has to follow the step
    // above, which may just have changed 172.
    if (minore(172, 173))
        ScriviImporto(173, Valore(172));
    ScriviImporto(187, Valore(186) * 0.005);
}

void ControlloQuadroSG()
{
    struct Prova {
        int base; // first row's column 2 (or 3)
        const char* testo;
    };
    // Each entry compares one pair of neighbouring columns over three rows; base is the left-hand
    // field in the first of them.
    const Prova prove[] = {
        {159, "ATTENZIONE : Righi da 11 a 13 colonna 3 maggiore di colonna 2"},
        {160, "ATTENZIONE : Righi da 11 a 13 colonna 4 maggiore di colonna 3"},
        {175, "ATTENZIONE : Righi da 15 a 17 colonna 3 maggiore di colonna 2"},
        {176, "ATTENZIONE : Righi da 15 a 17 colonna 4 maggiore di colonna 3"},
    };
    // Rows are four fields apart, so base 159 compares 159 with 160, 163 with 164 and 167 with
    // 168. One message covers the three rows, however many of them fail.
    for (const Prova& p : prove) {
        bool vale = false;
        for (int r = 0; r < 3; ++r)
            vale = vale || minore(p.base + 4 * r, p.base + 4 * r + 1);
        if (vale)
            ViewMessaggio({QString::fromUtf8(p.testo)}, QString(), MSG_KIND_ERRORE);
    }
}

int RegoleQuadroSG(unsigned Msg, int wParam, int)
{
    if (Msg == MSG_CALCOLO)
        CalcoloQuadroSG();
    else if (Msg == MSG_ON_SAVE_DB)
        ControlloQuadroSG();
    else if (const int modo = ModoCampo(Msg); modo == mcEntrata)
        return entrata(wParam);
    else if (modo == mcUscita)
        uscita(wParam);
    return 0;
}
