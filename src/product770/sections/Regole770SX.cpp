/*
 * Computes section SX from its own fields and from the credits entered in section DI, and supplies
 * the lists for both masks. The DI rows in the database are summed by credit code into one
 * file-wide set of totals, which the recalculation then adds to the SX rows. MSG_DORIPRESA
 * refreshes those totals and MSG_CALCOLO merely uses them, so the refresh has to come first
 * whenever the declarant or the DI rows change. Arithmetic and comparisons run on whole cents and
 * go back to floating point when a field is written. Saving triggers warnings beforehand and the
 * handover of the credits to F24 afterwards.
 */
#include "product770/sections/Regole770SX.h"

#include "database/engine/LibDBApi.h"
#include "database/definitions/LibFileTabelle.h"
#include "database/definitions/LibResUtils.h"
#include "frame/LibCentesimi.h"
#include "frame/LibGlobals.h"
#include "frame/LibHandleEvent.h"
#include "frame/LibMessaggi.h"
#include "masks/LibMaskApi.h"
#include "product770/imports/CreditiSXF24.h"
#include "product770/sections/Quadri770.h"

#include <QStringList>
#include <algorithm>

namespace {

using TValori = QList<QPair<QString, QString>>;

// Number of rows in section DI; both the column names of the query and the range of field ids in
// ValoriQuadroDI depend on it.
constexpr int RIGHE_DI = 20;

// Shared by TotaliDaQuadroDI, which fills it, and CalcoloQuadroSX, which reads it. It holds zeros
// until the first fill and then keeps the last declarant's sums until the next one.
TTotaliDI totali;

// Credit codes offered in the DI rows. The letter is what gets stored and what totaleDelCodice
// later matches, so a change of letter must be made in both places.
const TValori& codiciDI()
{
    static const TValori v{
        {"A", "Credito scaturito da ritenute di lavoro dipendente, assimilati e assistenza fiscale, il cui credito deve essere riportato in SX4 col. 3 ed è utilizzabile dal 1.1.2025 in compensazione tramite modello F24 con codice tributo 6781 ovvero 166E"},
        {"B", "Credito scaturito da ritenute di lavoro autonomo, provvigioni e redditi diversi, il cui credito deve essere riportato in SX4 col. 3 ed è utilizzabile dal 1.1.2025 in compensazione tramite modello F24 con codice tributo 6782 ovvero 167E"},
        {"C", "Credito scaturito da ritenute e da imposte sostitutive sui redditi di capitale, il cui credito deve essere riportato in SX4 col. 3 ed è utilizzabile dal 1.1.2025 in compensazione tramite modello F24 con codice tributo 6783 ovvero 168E"},
        {"D", "Credito di imposta sul valore degli immobili posseduti all’estero versata dalle società fiduciarie il cui credito deve essere riportato in SX4 col. 3 ed è utilizzabile dal 1.1.2025 in compensazione tramite modello F24 con codice tributo 6783 ovvero 168E"},
        {"E", "Credito derivante da codici tributo non più gestiti in dichiarazione, il cui credito deve essere riportato in SX4 col. 3 ed è utilizzabile dal 1.1.2025 in compensazione tramite modello F24 con codice tributo 6783 ovvero 168E"},
        {"F", "Credito scaturito dalla liquidazione definitiva della prestazione in forma di capitale il cui credito deve essere riportato in SX4 col. 3 ed è utilizzabile dal 1.1.2025 in compensazione tramite modello F24 con codice tributo 6781 ovvero 166E"},
        {"I", "Credito per anticipo sul TFR versato negli anni 1997 e 1998 il cui credito deve essere riportato in SX37 col. 6 ed utilizzabile in compensazione con modello F24 dal 1.1.2025 con codice tributo 1250"},
        {"J", "Credito su imposta riserve matematiche il cui credito deve essere riportato in SX40 col.10 ed utilizzabile in compensazione con modello F24 dal 1.1.2025 con codice tributo 6780"},
        {"K", "Ulteriore credito su imposta riserve matematiche il cui credito deve essere riportato in SX41 col. 8 ed utilizzabile in compensazione con modello F24 dal 1.1.2025 con codice tributo 6780"},
        {"L", "Credito di cui all’art. 1, comma 2 sexies D.L. n. 209 del 2002 (credito dell’imposta sul valore dei contratti assicurativi esteri) il cui credito deve essere riportato in SX42 col. 8 ed utilizzabile in compensazione con modello F24 dal 1.1.2025 con codice tributo 6780"},
        {"M", "Credito derivante dal risparmio di imposta degli organismi di investimento collettivo il cui credito deve essere riportato in SX44 col. 7"},
        {"N", "Credito per acconto dell’imposta sostitutiva sui redditi diversi di natura finanziaria in regime del risparmio amministrato il cui credito deve essere riportato in SX46 col. 8"},
        {"P", "Credito bonus riconosciuto il cui credito deve essere riportato in SX47 col. 5 ed utilizzabile in compensazione con modello F24 dal 1.1.2025 con codice tributo 1655 ovvero 165E"},
        {"Q", "Credito trattamento integrativo il cui credito deve essere riportato in SX49 col. 7 ed utilizzabile in compensazione con modello F24 dal 1.1.2025 con codice tributo 1701 ovvero 170E"},
    };
    return v;
}

// Offered on entering field 183. Like the other lists here, it is built at the first call and then
// handed out by reference, so callers must not expect a fresh copy.
const TValori& valori183()
{
    static const TValori v{
        {"1", "Credito d’imposta di cui all’art. 4 del decreto-legge 30 dicembre 1997, n. 457 esposto nel rigo SX3 colonna 2"},
        {"2", "Agevolazione riconosciuta ai sostituti d’imposta di cui all’art. 42 bis, comma 1, del decreto legge 14 agosto 2020, n. 104"},
    };
    return v;
}

// Legal forms offered on entering field 184; the two-letter key is the value, the text its
// description.
const TValori& naturaGiuridica()
{
    static const TValori v{
        {"AF", "Altre forme"},
        {"AC", "Associazione"},
        {"AI", "Associazione impresa"},
        {"PA", "Associazione in partecipazione"},
        {"AT", "Azienda autonoma statale"},
        {"AM", "Azienda municipale"},
        {"AP", "Azienda provinciale"},
        {"AR", "Azienda regionale"},
        {"AZ", "Azienda speciale"},
        {"LL", "Azienda speciale di cui al d.lgs. 267/2000"},
        {"AL", "Azienda speciale di ente locale"},
        {"CE", "Comunione ereditaria"},
        {"CO", "Consorzio"},
        {"CC", "Consorzio con attività esterna"},
        {"CZ", "Consorzio di cui al d.lgs. 267/2000"},
        {"CF", "Consorzio fidi"},
        {"CR", "Consorzio intercomunale"},
        {"CM", "Consorzio municipale"},
        {"CS", "Consorzio senza attività esterna"},
        {"RC", "Contratto di rete dotato di soggettività giuridica"},
        {"OO", "Cooperativa sociale"},
        {"EN", "Ente"},
        {"ES", "Ente di cui alla l.r. 21-12-93, n.88"},
        {"ED", "Ente diritto pubblico"},
        {"EE", "Ente ecclesiastico"},
        {"ER", "Ente ecclesiastico civilmente riconosciuto"},
        {"EI", "Ente impresa"},
        {"EM", "Ente morale"},
        {"EC", "Ente pubblico commerciale"},
        {"EP", "Ente pubblico economico"},
        {"EL", "Ente sociale"},
        {"FO", "Fondazione"},
        {"FI", "Fondazione impresa"},
        {"GE", "Gruppo europeo di interesse economico"},
        {"IF", "Impresa familiare"},
        {"DI", "Impresa individuale"},
        {"IC", "Istituto di credito"},
        {"ID", "Istituto di credito di diritto pubblico"},
        {"IR", "Istituto religioso"},
        {"MA", "Mutua assicurazione"},
        {"PF", "Persona fisica"},
        {"PC", "Piccola società cooperativa"},
        {"PS", "Piccola società cooperativa a responsabilità limitata"},
        {"AU", "Società per azioni con socio unico"},
        {"SR", "Società a responsabilità limitata"},
        {"RR", "Società a responsabilità limitata a capitale ridotto"},
        {"SU", "Società a responsabilità limitata con unico socio"},
        {"RS", "Società a responsabilità limitata semplificata"},
        {"SA", "Società anonima"},
        {"CN", "Società consortile"},
        {"SL", "Società consortile a responsabilità limitata"},
        {"OS", "Società consortile cooperativa a responsabilità limitata"},
        {"AE", "Società consortile in accomandita semplice"},
        {"AN", "Società consortile in nome collettivo"},
        {"SO", "Società consortile per azioni"},
        {"SC", "Società cooperativa"},
        {"CI", "Società cooperativa a responsabilità illimitata"},
        {"CL", "Società cooperativa a responsabilità limitata"},
        {"OC", "Società cooperativa consortile"},
        {"SG", "Società cooperativa europea"},
        {"SS", "Società costituita in base a leggi di altro stato"},
        {"SF", "Società di fatto"},
        {"SM", "Società di mutuo soccorso"},
        {"SD", "Società europea"},
        {"AA", "Società in accomandita per azioni"},
        {"AS", "Società in accomandita semplice"},
        {"SN", "Società in nome collettivo"},
        {"SI", "Società irregolare"},
        {"SZ", "Società non prevista dalla legislazione italiana"},
        {"SP", "Società per azioni"},
        {"SE", "Società semplice"},
        {"SV", "Società tra professionisti"},
        {"ST", "Soggetto estero"},
    };
    return v;
}

const TValori& valori185()
{
    static const TValori v{{"1", "Micro impresa"},   {"2", "Piccola impresa"},   {"3", "Media impresa"},
                           {"4", "Grande impresa"},  {"5", "Non classificabile"}};
    return v;
}

const TValori& valori187()
{
    static const TValori v{{"1", "GENERALE"}, {"2", "STRADA"}, {"3", "SIEG"}, {"4", "AGRICOLTURA"}, {"5", "PESCA"}};
    return v;
}

// Replaces the field's items instead of adding to them, so entering the same field twice does not
// double the list.
void offri(int IdMask, const TValori& valori)
{
    ClearItemsComboBoxByIdMask(IdMask, true);
    for (const auto& v : valori)
        AddItemComboBoxByIdMask(IdMask, v.first, v.second, true);
}

// A field's value in cents; what is no number counts 0.
qint64 cent(int IdMask)
{
    // The conversion reports failure through its return value; taking 0 then keeps one unreadable
    // field from spoiling a whole sum.
    qint64 c = 0;
    return centesimi::DaDouble(GetAsFloatByIdMask(IdMask, true), 2, c) ? c : 0;
}

// Adds in integer cents, so sums of many fields carry no binary rounding error into the
// comparisons with other fields.
qint64 somma(std::initializer_list<int> campi)
{
    qint64 s = 0;
    for (int id : campi)
        s += cent(id);
    return s;
}

// Writes cents back as an amount with two decimals. By default a negative result becomes 0, so
// -3000 cents is written as 0.00; passing false for almenoZero keeps the sign.
void scrivi(int IdMask, qint64 valore, bool almenoZero = true)
{
    SetAsFloatByIdMask(IdMask, centesimi::ADouble(almenoZero ? std::max<qint64>(valore, 0) : valore, 2), true);
}

// Returns the address of the sum a code belongs to, or nullptr for a code that feeds none, which
// the caller must test. Matching is case-sensitive. A to F share one sum because their
// descriptions all send the credit to SX4 column 3.
qint64* totaleDelCodice(const QString& codice)
{
    // Also protects at(0) below, which may not be called on an empty string; a NULL code arrives
    // here as an empty one.
    if (codice.size() != 1)
        return nullptr;
    switch (codice.at(0).unicode()) {
    case 'A': case 'B': case 'C': case 'D': case 'E': case 'F':
        return &totali.AF;
    case 'I':
        return &totali.I;
    case 'K':
        return &totali.K;
    case 'L':
        return &totali.L;
    case 'M':
        return &totali.M;
    case 'N':
        return &totali.N;
    case 'P':
        return &totali.P;
    case 'Q':
        return &totali.Q;
    default:
        return nullptr;
    }
}

// Last year's rows 32-34 of one declarant key; false when it has no row there.
bool creditiAnnoPrecedente(const QString& key1, qint64& credito)
{
    // The order matters: each pair is the amount to add followed by the amount to subtract, and
    // the loop below takes the sign from the position.
    static const QStringList colonne{"sx032002", "sx032001", "sx033002", "sx033001", "sx034002", "sx034001"};
    TUniQuery* q = nullptr;
    bool trovato = false;
    // Reset here so that a second lookup with another key starts from zero and a key without rows
    // yields 0.
    credito = 0;
    try {
        q = EseguiQuery(SQLSelect(colonne) + SQLFrom(QStringLiteral("tbl_2024_sx"))
                        + SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, key1))
                        + SQLOrderBy({QStringLiteral("key2")}, true));
        if (q && !q->IsEmpty()) {
            // No more than one row is read: the first in the key2 ordering, even if the declarant
            // has several.
            q->First();
            trovato = true;
            for (int i = 0; i < colonne.size(); ++i) {
                const TField& f = q->Fields(i);
                qint64 c = 0;
                // Even positions add and odd ones subtract: sx032002 = 500.00 and sx032001 =
                // 120.00 contribute 380.00. NULL or unconvertible values are skipped, and the
                // result may be negative.
                if (!f.IsNull() && centesimi::DaDouble(f.AsFloat(), 2, c))
                    credito += i % 2 == 0 ? c : -c;
            }
        }
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("RiportoCreditoAnnoPrecedente"), {key1});
    }
    // Placed after the catch so that the data set is closed on the normal path and after an
    // exception alike; q is declared outside the try for that reason.
    ChiudiDataSet(q);
    return trovato;
}

} // namespace

const TTotaliDI& TotaliDI()
{
    return totali;
}

bool TotaliDaQuadroDI()
{
    // Cleared before anything can fail, so that an early return leaves zeros and not the sums of
    // the declarant handled before.
    totali = TTotaliDI();
    const QString tabella = GetNomeTabella(ID_RES_DI, meMessaggio);
    if (tabella.isEmpty())
        return false;
    // Two columns per row, code then amount, with the row number padded to three digits: di001002,
    // di001005, di002002, di002005 and so on up to di020005.
    QStringList colonne;
    for (int r = 1; r <= RIGHE_DI; ++r)
        for (const char* colonna : {"002", "005"})
            colonne << QStringLiteral("di") + QString::number(r).rightJustified(3, QLatin1Char('0'))
                           + QLatin1String(colonna);
    TUniQuery* q = nullptr;
    bool ok = false;
    try {
        // the rows stand under the stored key of the declarant
        q = EseguiQuery(SQLSelect(colonne) + SQLFrom(tabella)
                        + SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale,
                                                      PrgConf.CurrDich.CodFiscEsteso)));
        ok = q != nullptr;
        if (q)
            q->First();
        // All stored rows of the declarant are added up, each with its 20 code and amount pairs. A
        // declarant without rows leaves the totals at zero and still counts as success.
        for (; q && !q->Eof(); q->Next())
            for (int r = 0; r < RIGHE_DI; ++r) {
                // Follows the order in which the columns were listed: for r = 2 the code is field
                // 4 (di003002) and the amount field 5 (di003005).
                const TField& codice = q->Fields(2 * r);
                const TField& importo = q->Fields(2 * r + 1);
                qint64* totale = totaleDelCodice(codice.IsNull() ? QString() : codice.AsString().trimmed());
                qint64 c = 0;
                if (totale && !importo.IsNull() && centesimi::DaDouble(importo.AsFloat(), 2, c))
                    *totale += c;
            }
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("TotaliDaQuadroDI"), {tabella});
        // Amounts added before the exception stay in the totals, so a false result means they may
        // be incomplete.
        ok = false;
    }
    ChiudiDataSet(q);
    return ok;
}

void RiportoCreditoAnnoPrecedente()
{
    // Both the file and the table of last year are required; if one is absent, field 117 keeps
    // what it holds.
    if (!EsisteFileTabella(QStringLiteral("QRT-2024.inf")) || !EsisteTabella(QStringLiteral("tbl_2024_sx"), false))
        return;
    qint64 credito = 0;
    // last year's row by the stored key, else by the real codice fiscale
    if (!creditiAnnoPrecedente(PrgConf.CurrDich.CodFiscEsteso, credito)
        && PrgConf.CurrDich.CodFiscReale != PrgConf.CurrDich.CodFiscEsteso)
        creditiAnnoPrecedente(PrgConf.CurrDich.CodFiscReale, credito);
    // If neither key finds a row, 0 is written and replaces the previous content. The false
    // argument lets a negative balance through.
    scrivi(117, credito, false);
}

void CalcoloQuadroSX()
{
    if (GetAsIntegerByIdMask(ID_MASK_SELEZIONE, true) == 1) {
        // Has to be written before the next statement, which reads field 119 back from the mask as
        // part of row 120.
        scrivi(119, totali.AF);
        // With 1000.00 in fields 103 to 109 together, 200.00 in 110, 50.00 in 117, 20.00 in 118
        // and 30.00 in 119, the result is 860.00. It is floored at zero here, not just on writing,
        // because 121 and 122 are derived from it.
        const qint64 r120 = std::max<qint64>(somma({103, 104, 105, 106, 107, 108, 109}) - cent(110) + cent(117)
                                                 - cent(118) + cent(119),
                                             0);
        scrivi(120, r120);
        // The used part may not exceed the available credit: with 860.00 available, 900.00 in
        // field 121 is cut to 860.00. Field 122 must be computed afterwards, since it reads 121
        // again and then gives 0.00.
        if (cent(121) > r120)
            scrivi(121, r120);
        scrivi(122, r120 - cent(121));
        scrivi(136, cent(132) + cent(133) - cent(134) - cent(135) + totali.I);
    }
    // From here on the rows are recomputed whatever the selection field holds. Each adds its own
    // DI total and is floored at zero by scrivi: for field 196, 300.00 + 50.00 - 400.00 plus a Q
    // total of 20.00 gives -30.00, written as 0.00.
    scrivi(154, somma({147, 148, 149}) - cent(151) - cent(153) + totali.K);
    scrivi(162, somma({155, 156, 157}) - cent(159) - cent(161) + totali.L);
    scrivi(171, cent(165) - cent(166) - cent(167) - cent(168) - cent(169) + cent(160) + totali.M);
    scrivi(179, somma({172, 173, 174}) - cent(176) - cent(178) + totali.N);
    scrivi(182, cent(180) - cent(181) + totali.P);
    scrivi(196, cent(190) + cent(191) - cent(195) + totali.Q);
}

void ControlloQuadroSX()
{
    // Each check stands alone, so one save can show several messages. They inform and nothing
    // more: no value is corrected and no result goes back to the caller.
    const auto informa = [](bool condizione, const char* testo) {
        if (condizione)
            ViewMessaggioTesto(QString::fromUtf8(testo), QString(), MSG_KIND_INFORMAZIONE);
    };
    informa(cent(110) > somma({103, 104, 105, 106, 107, 108, 109}),
            "Attenzione : rigo 1 colonna 8 maggiore della somma delle colonne da 1 a 7");
    informa(cent(112) > cent(111), "Attenzione : rigo 2 colonna 2 maggiore di colonna 1");
    informa(cent(116) > somma({113, 114, 115}),
            "Attenzione : rigo 3 colonna 4 maggiore della somma delle colonne da 1 a 3");
    informa(cent(118) > cent(117), "Attenzione : rigo 4 colonna 2 maggiore di colonna 1");
    // With 100.00 in fields 137 to 139 together and 30.00 in 141, the limit is 70.00: 70.00 in 143
    // passes and 70.01 warns.
    informa(cent(143) > somma({137, 138, 139}) - cent(141),
            "Attenzione : rigo 40 colonna 7 maggiore della somma delle colonne da 1 a 3 diminuita della colonna 5");
}

QList<QPair<QString, QString>> ValoriQuadroDI(int IdMask)
{
    // The last id accepted is 104 + 4 * 19 + 1 = 181, the year field of row 20.
    if (IdMask < 104 || IdMask > 104 + 4 * (RIGHE_DI - 1) + 1)
        return {};
    // Rows lie four ids apart, with the code first and the year next to it: 112 is the code of row
    // 3 and 113 its year, while 114 and 115 get no list.
    if ((IdMask - 104) % 4 == 0)
        return codiciDI();
    if ((IdMask - 105) % 4 == 0)
        return {{"2018", QString()}, {"2019", QString()}, {"2020", QString()}, {"2021", QString()}, {"2022", QString()}};
    return {};
}

// Routes the messages of the SX mask and returns 0 for each, handled or not. The lists depend on
// the field entered, whereas calculation, checks and handover work on the mask as a whole.
int RegoleQuadroSX(unsigned Msg, int wParam, int)
{
    switch (Msg) {
    case MSG_ON_ENTER:
        if (wParam == 183)
            offri(wParam, valori183());
        else if (wParam == 184)
            offri(wParam, naturaGiuridica());
        else if (wParam == 185)
            offri(wParam, valori185());
        else if (wParam == 187)
            offri(wParam, valori187());
        return 0;
    case MSG_ON_CLICK_EDIT_BUTTON:
        if (wParam == 117)
            RiportoCreditoAnnoPrecedente();
        return 0;
    case MSG_ON_SAVE_DB:
        ControlloQuadroSX();
        return 0;
    case MSG_ON_AFTER_SAVE_DB:
        // only what reached the table is handed over: a save that failed never gets here
        PassaCreditiSXaF24();
        return 0;
    case MSG_DORIPRESA:
        // The success flag is not used here: after a failed read the recalculation goes on with
        // whatever the totals contain.
        TotaliDaQuadroDI();
        return 0;
    case MSG_CALCOLO:
        CalcoloQuadroSX();
        return 0;
    default:
        return 0;
    }
}

int RegoleQuadroDI(unsigned Msg, int wParam, int)
{
    if (Msg == MSG_ON_ENTER) {
        const TValori valori = ValoriQuadroDI(wParam);
        // An empty list means the field is not a list field of DI; it is then left alone, so its
        // items are not cleared.
        if (!valori.isEmpty())
            offri(wParam, valori);
    }
    return 0;
}
