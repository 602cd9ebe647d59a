/*
 * Handles three payment masks: a single-payment mask and two masks of eleven repeated rows, for
 * rows 27 to 37 and 39 to 49. The two row masks share one handler, driven by a small table of
 * field ids, code lists and notes, while the single mask has its own switch. Entering a field
 * offers values, a range or explanatory notes; leaving one checks a tax code or a date. Saving
 * warns of a filled row without a tax code but does not stop the save. The public lists and note
 * functions supply both the checks and the help texts.
 */
#include "product770/sections/Regole770ST.h"

#include "frame/LibCentesimi.h"
#include "frame/LibHandleEvent.h"
#include "frame/LibMessaggi.h"
#include "masks/LibDichiarazioneAnno.h"
#include "masks/LibMaskApi.h"
#include "masks/LibMaskObjs.h"
#include "product770/sections/Frontespizio770.h"
#include "product770/sections/Quadri770.h"

namespace {

// These texts are for display only. The calculation compares the bare letter held in field 113, so
// rewording a note does not change any rule.
const QString NOTA_A = QStringLiteral("A - se il sostituto ha effettuato i versamenti alla scadenza prevista dall’art. 2, comma 1, del D.P.R. n. 445 del 1997");
const QString NOTA_B = QStringLiteral("B - se il versamento si riferisce a ritenute operate ai sensi degli artt. 23 e 24 del D.P.R. n. 600 del 1973, su somme e valori relativi al 2024 erogati entro il 12 gennaio 2025");
const QString NOTA_C = QStringLiteral("C - nel caso di erogazione di prestazioni in forma di capitale compresa nel maturato al 31/12/2024, erogata al lavoratore autonomo e versata con il codice tributo 1040");
const QString NOTA_D = QStringLiteral("D - se il sostituto d’imposta ha effettuato il conguaglio dei redditi erogati nel 2024 nel mese di gennaio 2025");
const QString NOTA_E = QStringLiteral("E - se il sostituto d’imposta ha effettuato il conguaglio dei redditi erogati nel 2024 nel mese di febbraio 2025");
const QString NOTA_F = QStringLiteral("F - se il versamento si riferisce a ritenute versate a seguito della ripresa della riscossione relative agli importi sospesi a causa degli eventi sismici verificativi nel Centro Italia nel 2016, come disposto dal comma 11 dall’articolo 48 del decreto-legge 17 ottobre 2016, n. 189 come modificato dal comma 2 dell’art. 8 decreto legge ottobre 2019, n. 123, convertito con la legge 12 dicembre 2019, n. 156");
const QString NOTA_G = QStringLiteral("G - se il versamento si riferisce al ravvedimento relativo alle ritenute e alle imposte sostitutive sui redditi di capitale e sui redditi diversi di natura finanziaria di cui al D.Lgs. n. 461 del 1997, effettuato ai sensi dell’art. 34, comma 4, della L. 23 dicembre 2000, n. 388");
const QString NOTA_H = QStringLiteral("H - se il versamento è relativo a: utili in natura di cui all’art. 27, comma 2, del D.P.R. n. 600 del 1973 o maggiori ritenute su utili di fonte italiana (codice tributo 1035) e utili pagati a soggetti non residenti (codice tributo 1036), deliberati fino al 30 giugno 1998");
const QString NOTA_K = QStringLiteral("K - se nel rigo sono riportati i dati delle ritenute, operate dal soggetto estinto nei casi di operazioni straordinarie o di successioni, il cui versamento è esposto nel prospetto ST intestato al soggetto che prosegue l’attività");
const QString NOTA_L = QStringLiteral("L - se nel rigo sono riportati i dati del versamento, effettuato dal soggetto che prosegue l’attività nei casi di operazioni straordinarie o di successioni, relativo a ritenute indicate nel prospetto ST intestato al soggetto estinto");
const QString NOTA_M = QStringLiteral("M - se le Amministrazioni dello Stato, comprese quelle con ordinamento autonomo, hanno effettuato il conguaglio entro due mesi dalla data di cessazione del rapporto ai sensi dell’art. 29 del D.P.R. n. 600 del 1973");
const QString NOTA_P = QStringLiteral("P - se il versamento si riferisce al trattamento integrativo, recuperato a rate nell’anno in corso (2024), ma pertinente l’anno precedente (2023)");
const QString NOTA_S = QStringLiteral("S - se nel rigo sono riportati i dati dell’ammontare complessivo delle addizionali di competenza dell’anno d’imposta corrente nonché gli importi dovuti a titolo di interessi da rateazione sugli acconti determinati in sede di assistenza fiscale, di competenza dell’anno d’imposta corrente");
const QString NOTA_T = QStringLiteral("T - se il versamento si riferisce alle ritenute operate nel 2024 dal condominio, in qualità di sostituto d’imposta, sui corrispettivi dovuti per le prestazioni relative a contratti d’appalto, di opere o servizi effettuate nell’esercizio d’impresa, qualora sia stato raggiunto l’importo stabilito al comma 2-bis dell’art. 25-ter del D.P.R. 29/09/1973 n. 600, come modificato dall’art. 1 della Legge del 11/12/2016 n. 232");
const QString NOTA_U = QStringLiteral("U - se il versamento si riferisce alle ritenute operate, da gennaio a maggio, da giugno a novembre, ovvero a dicembre 2024, dal condominio in qualità di sostituto d’imposta, sui corrispettivi dovuti per le prestazioni relative a contratti d’appalto, di opere o servizi effettuate nell’esercizio d’impresa, ritenute per le quali sussiste l’obbligo di versamento rispettivamente entro il 30 giugno 2024, entro il 20 dicembre 2024, ovvero entro il 30 giugno 2025, qualora non sia stato raggiunto l’importo stabilito al comma 2-bis dell’art. 25-ter del D.P.R. 29/09/1973 n. 600, come modificato dall’art. 1 della Legge del 11/12/2016 n. 232");
const QString NOTA_Z = QStringLiteral("Z - nel caso di sospensione dei termini relativi ai versamenti delle ritenute alla fonte");

const QString CODICE_NON_VALIDO = QStringLiteral("Codice Tributo non valido");
const QString TRIBUTO_ASSENTE = QStringLiteral("Rigo compilato e tributo assente");
const QString TABELLA_TRIBUTI = QStringLiteral("tbgen_f24_codici_tributo");

// Payment row mask.
enum : int {
    ST_SCELTA = 103,
    ST_EVENTI = 105,
    ST_MESE = 106,
    ST_ANNO = 107,
    ST_RITENUTE = 108,
    ST_VERSATO = 110,
    ST_NON_SUPERIORE = 111,
    ST_NOTE = 113,
    ST_TRIBUTO = 114,
    ST_DATA = 116,
    ST_CODICE20 = 117,
};
// The mask section to fold or open, whichever payment section is chosen. It is not the value "2"
// of field 103.
constexpr int SEZIONE_VERSAMENTO = 2;
// Holds for both row masks: 27 to 37 and 39 to 49 are eleven rows each.
constexpr int RIGHE_MODULO = 11;

void informa(const QString& testo)
{
    ViewMessaggioTesto(testo, QString(), MSG_KIND_INFORMAZIONE);
}

// The old items are cleared first because this runs on each entry into the field; without that the
// choices would pile up.
void offri(int IdMask, const TValoriST& valori)
{
    ClearItemsComboBoxByIdMask(IdMask, true);
    for (const auto& v : valori)
        AddItemComboBoxByIdMask(IdMask, v.first, v.second, true);
}

// Compares in cents rather than as a double. A negative amount counts as present; zero, or a value
// that cannot be converted, counts as absent.
bool importoPresente(int IdMask)
{
    qint64 cent = 0;
    return centesimi::DaDouble(GetAsFloatByIdMask(IdMask, true), 2, cent) && cent != 0;
}

// Trimmed, so that a field holding only blanks counts as empty in the checks that use it.
QString testo(int IdMask)
{
    return GetAsStringByIdMask(IdMask, true).trimmed();
}

// Puts the F8 button on the field; its click comes back as MSG_ON_CLICK_EDIT_BUTTON, which opens
// the table through vediTributi.
void bottoneTributi(int IdMask)
{
    AddEditButtonByIdMask(IdMask, VK_F8, 1, QStringLiteral("Elenco"), true);
}

void vediTributi(int IdMask)
{
    VediTabella(TABELLA_TRIBUTI, QStringLiteral("Elenco codici tributo"), IdMask, 1, 0);
}

// The payment row is folded away, caption and expand button hidden, until a section is chosen.
void statoSezioni()
{
    if (testo(ST_SCELTA).isEmpty())
        SetStatoSezioni({SEZIONE_VERSAMENTO}, true, true, false);
    else
        SetStatoSezioni({SEZIONE_VERSAMENTO}, false, true, true);
}

// The flag goes out as true for the first note at most, so that the notes of one list stay on show
// together.
void mostraNote(const QStringList& note, bool pulisci)
{
    for (int i = 0; i < note.size(); ++i)
        DisplayInfoMask(pulisci && i == 0, note.at(i));
}

// ---- rows 27-37 and 39-49: field ids of row k
struct TRigheST {
    // Distance between the ids of two neighbouring rows. The ids below are those of the first row;
    // row k adds k * Passo to each.
    int Passo;
    int Importo;
    int Note;
    int Tributo;
    int Data;
    // Functions rather than copies of the lists: they are called only when a code is checked or
    // the notes are shown.
    const QStringList& (*Tributi)();
    QStringList (*NoteRighi)();
    QString Intestazione;
};

// Row k adds 10k: the tax code is 115 on row 27, 125 on row 28 and 215 on row 37.
const TRigheST& righe3()
{
    static const TRigheST r{10, 111, 114, 115, 116, TributiSTRighi27_37, NoteSTRighi27_37,
                            QStringLiteral("Attenzione : righi da 27 a 37")};
    return r;
}

// Here a row takes 14 ids: the tax code is 118 on row 39, 132 on row 40 and 258 on row 49.
const TRigheST& righe2()
{
    static const TRigheST r{14, 114, 117, 118, 120, TributiSTRighi39_49, NoteSTRighi39_49,
                            QStringLiteral("Attenzione : righi da 39 a 49")};
    return r;
}

// Month and year have the same first ids in both row masks, so they are kept out of TRigheST; only
// the step differs.
constexpr int MESE_RIGA = 107;
constexpr int ANNO_RIGA = 108;

const TValoriST& valoriMesi()
{
    static const TValoriST v{{"01", "Gennaio"}, {"02", "Febbraio"}, {"03", "Marzo"},     {"04", "Aprile"},
                             {"05", "Maggio"},  {"06", "Giugno"},   {"07", "Luglio"},    {"08", "Agosto"},
                             {"09", "Settembre"}, {"10", "Ottobre"}, {"11", "Novembre"}, {"12", "Dicembre"}};
    return v;
}

// The year has no description, so its text is left empty.
const TValoriST& valoriAnno()
{
    static const TValoriST v{{"2024", QString()}};
    return v;
}

// The role of a field of the rows: 0 month, 1 year, 2 note, 3 tax code, 4 date; -1 none.
int ruoloRiga(const TRigheST& r, int IdMask)
{
    for (int k = 0; k < RIGHE_MODULO; ++k) {
        // Example with the step of 14: id 132 matches nothing for k = 0, then equals 118 + 14 for
        // k = 1, which gives role 3, the tax code.
        const int base = k * r.Passo;
        if (IdMask == MESE_RIGA + base)
            return 0;
        if (IdMask == ANNO_RIGA + base)
            return 1;
        if (IdMask == r.Note + base)
            return 2;
        if (IdMask == r.Tributo + base)
            return 3;
        if (IdMask == r.Data + base)
            return 4;
    }
    return -1;
}

// Shared by both row masks; r supplies everything in which they differ. The id is first turned
// into a role, so one branch serves the same field on all eleven rows. The result is 0 in every
// case, also after a message.
int regoleRighe(const TRigheST& r, unsigned Msg, int wParam)
{
    const int modo = ModoCampo(Msg);
    if (modo == mcEntrata) {
        switch (ruoloRiga(r, wParam)) {
        case 0:
            offri(wParam, valoriMesi());
            break;
        case 1:
            offri(wParam, valoriAnno());
            break;
        case 2:
            mostraNote(r.NoteRighi(), true);
            break;
        default:
            break;
        }
    } else if (modo == mcUscita) {
        const int ruolo = ruoloRiga(r, wParam);
        if (ruolo == 3) {
            const QString codice = testo(wParam);
            // An unknown code is only reported and stays in the field. An empty one is left to the
            // check on saving.
            if (!codice.isEmpty() && !CodiceInElenco(codice, r.Tributi()))
                informa(CODICE_NON_VALIDO);
        } else if (ruolo == 4 && DataVersamentoAnteriore2024(GetAsStringByIdMask(wParam, true))) {
            informa(QStringLiteral("Deve essere maggiore o uguale a 01/01/2024"));
            // The rejected date is emptied before the focus returns. An empty date passes the
            // test, so the user can then leave the field without being held in it.
            SetAsStringByIdMask(wParam, QString(), true);
            SetFocusByIdMask(wParam, true);
        }
    } else if (Msg == MSG_ON_SAVE_DB) {
        for (int k = 0; k < RIGHE_MODULO; ++k) {
            const int base = k * r.Passo;
            // Month, year or a non-zero amount is enough to make the row count as filled; a note
            // or a date alone is not.
            const bool compilata = !testo(MESE_RIGA + base).isEmpty() || !testo(ANNO_RIGA + base).isEmpty()
                                   || importoPresente(r.Importo + base);
            if (compilata && testo(r.Tributo + base).isEmpty()) {
                informa(r.Intestazione + QStringLiteral("\n\n") + TRIBUTO_ASSENTE);
                // One message is enough: the first filled row without a code ends the search, so
                // later rows are not reported.
                break;
            }
        }
    }
    return 0;
}

} // namespace

const QStringList& TributiSTSezione1()
{
    // The pieces join into one string before the split, so each must end with a space except the
    // last. Without it "136E" and "141E" would merge into one code, and a double space would add
    // an empty entry.
    static const QStringList l = QStringLiteral(
        "100E 102E 103E 110E 114E 115E 117E 118E 119E 120E 121E 123E 129E 130E 131E 132E 133E 134E 135E 136E "
        "141E 142E 143E 147E 148E 192E 193E 194E 1001 1002 1012 1018 1053 1057 1066 1067 1068 1301 1302 1305 "
        "1306 1307 1308 1312 1601 1602 1604 1605 1606 1607 1612 1630 1712 1713 1845 1846 1901 1902 1904 1905 "
        "1907 1908 1912 1914 1917 1918 1920 1921 1922 1923 4201 4330 4331 4630 4631 4730 4731 4930 4931 4932 "
        "4933 4934 4935 1701 170E 171E 172E 173E 104E 1019 1020 1040 1919 105E 112E 1049 1052")
                                     .split(QLatin1Char(' '));
    return l;
}

const QStringList& TributiSTSezione2()
{
    static const QStringList l = QStringLiteral("124E 126E 381E 3790 3802 3803").split(QLatin1Char(' '));
    return l;
}

// Code 1070 stands both here and in the list for rows 27 to 37, so it is accepted by either row
// mask.
const QStringList& TributiSTRighi39_49()
{
    static const QStringList l =
        QStringLiteral("1065 1102 1103 1140 1695 1710 1711 1716 1851 1852 4042 4046 8111 1070").split(QLatin1Char(' '));
    return l;
}

const QStringList& TributiSTRighi27_37()
{
    static const QStringList l =
        QStringLiteral("106E 107E 1024 1025 1028 1029 1030 1031 1032 1034 1035 1036 1039 1045 1046 1047 1048 1050 "
                       "1051 1058 1061 1243 1245 1672 1680 1705 1706 1707 1964 1070")
            .split(QLatin1Char(' '));
    return l;
}

const TValoriST& ValoriEventiEccezionali()
{
    static const TValoriST v{
        {"1", "Per i contribuenti vittime di richieste estorsive per i quali l’articolo 20, comma 2, della legge 23 "
              "febbraio 1999, n. 44, ha disposto la proroga di tre anni dei termini di scadenza degli adempimenti "
              "fiscali ricadenti entro un anno dalla data dell’evento lesivo"},
        {"99", "Soggetti colpiti da altri eventi eccezionali"}};
    return v;
}

const TValoriST& ValoriCodice20()
{
    static const TValoriST v{
        {"20", "Se il sostituto di imposta si è avvalso di una o più disposizione di sospensione dei versamenti, "
               "emanate a seguito dell’emergenza sanitaria da COVID-19, e ha già indicato le somme versate nei "
               "modelli 770 precedenti utilizzando nel campo 15 i codici da 1 a 15"}};
    return v;
}

// The order of the list is the order in which mostraNote shows the notes. G and H are left out
// here and appear with the row masks.
QStringList NoteSTSezione1()
{
    return {NOTA_A, NOTA_B, NOTA_C, NOTA_D, NOTA_E, NOTA_F, NOTA_K,
            NOTA_L, NOTA_M, NOTA_P, NOTA_S, NOTA_T, NOTA_U, NOTA_Z};
}

QStringList NoteSTSezione2() { return {NOTA_F, NOTA_K, NOTA_L, NOTA_M, NOTA_S, NOTA_Z}; }

QStringList NoteSTRighi27_37() { return {NOTA_G, NOTA_H, NOTA_K, NOTA_L, NOTA_Z}; }

QStringList NoteSTRighi39_49() { return {NOTA_G, NOTA_K, NOTA_L, NOTA_Z}; }

// Looks only at the last four characters, so the year must come last: "31/12/2023" gives true and
// "01/01/2024" false. An empty or short text, or one whose ending is not a number, gives false and
// is therefore not reported as too early.
bool DataVersamentoAnteriore2024(const QString& Data)
{
    if (Data.size() < 4)
        return false;
    bool ok = false;
    const int anno = Data.right(4).toInt(&ok);
    return ok && anno <= 2023;
}

// Rules of the single-payment mask. Field 103 steers much of it: its value decides whether the
// payment section is open, which notes are shown and which list a tax code is checked against.
// Each path returns 0, so warnings inform without refusing anything.
int RegoleQuadroST(unsigned Msg, int wParam, int)
{
    switch (Msg) {
    case MSG_INIT_MASK_FORM:
        bottoneTributi(ST_TRIBUTO);
        return 0;
    case MSG_ON_ENTER:
        switch (wParam) {
        case ST_SCELTA:
            offri(wParam, {{"1", "Sezione I   - Erario"}, {"2", "Sezione II  - Addizionale regionale"}});
            break;
        case ST_EVENTI:
            offri(wParam, ValoriEventiEccezionali());
            break;
        case ST_ANNO:
            offri(wParam, valoriAnno());
            break;
        case ST_NON_SUPERIORE:
            // The upper limit is read from field 110 at the moment of entry: with 500 there, the
            // range is 0 to 500. A later change of 110 takes effect only when this field is
            // entered again.
            SetFloatRangeByIdMask(wParam, 0, GetAsFloatByIdMask(ST_VERSATO, true), true);
            break;
        case ST_NOTE:
            if (testo(ST_SCELTA) == QLatin1String("1"))
                mostraNote(NoteSTSezione1(), true);
            if (testo(ST_SCELTA) == QLatin1String("2"))
                mostraNote(NoteSTSezione2(), false);
            break;
        case ST_DATA:
            // The dates are given as day/month/year text. The row masks set no such range and test
            // the year on exit instead.
            SetStringRangeByIdMask(wParam, QStringLiteral("01/01/2024"), QStringLiteral("31/10/2025"), true);
            break;
        case ST_CODICE20:
            offri(wParam, ValoriCodice20());
            break;
        default:
            break;
        }
        return 0;
    case MSG_ON_EXIT:
        if (wParam == ST_SCELTA)
            statoSezioni();
        else if (wParam == ST_TRIBUTO) {
            const QString codice = testo(ST_TRIBUTO);
            const QString sezione = testo(ST_SCELTA);
            // The code is checked against the list of the chosen section only. With no section
            // chosen, or with an empty code, nothing is reported.
            if (!codice.isEmpty()
                && ((sezione == QLatin1String("1") && !CodiceInElenco(codice, TributiSTSezione1()))
                    || (sezione == QLatin1String("2") && !CodiceInElenco(codice, TributiSTSezione2()))))
                informa(CODICE_NON_VALIDO);
        }
        return 0;
    case MSG_ON_CLICK_EDIT_BUTTON:
        if (wParam == ST_TRIBUTO)
            vediTributi(ST_TRIBUTO);
        return 0;
    case MSG_CALCOLO: {
        // Repeated here because field 103 can hold a value without having just been left; the
        // folding then still matches it.
        statoSezioni();
        const QString nota = testo(ST_NOTE);
        // These four letters fix the period to December 2024. The comparison is exact, so a
        // lower-case letter does not count.
        if (nota == QLatin1String("A") || nota == QLatin1String("B") || nota == QLatin1String("D")
            || nota == QLatin1String("E")) {
            // Overwrites whatever was typed: with note D and month "01", the calculation leaves
            // "12" and "2024". Other notes leave both fields alone.
            SetAsStringByIdMask(ST_MESE, QStringLiteral("12"), true);
            SetAsStringByIdMask(ST_ANNO, QStringLiteral("2024"), true);
        }
        return 0;
    }
    case MSG_ON_SAVE_DB:
        // A row with no month, no year and both amounts absent counts as unused, so it is saved
        // without a message.
        if (testo(ST_MESE).isEmpty() && testo(ST_ANNO).isEmpty() && !importoPresente(ST_RITENUTE)
            && !importoPresente(ST_VERSATO))
            return 0;
        // Either a tax code or a value in field 117 is enough to avoid the warning; it appears
        // only if both are empty.
        if (testo(ST_TRIBUTO).isEmpty() && testo(ST_CODICE20).isEmpty())
            informa(QStringLiteral("Attenzione : ") + TRIBUTO_ASSENTE);
        return 0;
    default:
        return 0;
    }
}

// Serves rows 27 to 37, with a step of 10 ids per row.
int RegoleQuadroST3(unsigned Msg, int wParam, int)
{
    return regoleRighe(righe3(), Msg, wParam);
}

// Serves rows 39 to 49, with a step of 14. The digit in the name does not follow the row order:
// ST3 has the lower rows.
int RegoleQuadroST2(unsigned Msg, int wParam, int)
{
    return regoleRighe(righe2(), Msg, wParam);
}
