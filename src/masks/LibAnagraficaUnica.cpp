/*
 * Answers the mask events of two forms, the registry card and "Altri dati", reading and writing
 * the fields of the open mask by their numeric ids. Both handlers pass field enter, exit and
 * button events to regoleCampi, which splits them among suEntrata, suUscita and suBottone, while
 * saving, calculation and loading are treated by each handler itself. One static state object
 * holds the labels, the checks already reported and the data proposed for a new card. The labels
 * are created at MSG_INIT_MASK_FORM, and later events only rewrite their text. AperturaAnagrafica
 * ties each opener to its table id and handler, and apri hands these to CreateMaskForm.
 */
#include "masks/LibAnagraficaUnica.h"

#include "database/engine/LibDBApi.h"
#include "database/engine/LibDBKey.h"
#include "database/definitions/LibResUtils.h"
#include "database/engine/UniDataSet.h"
#include "frame/LibFormati.h"
#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"
#include "masks/LibCodiceFiscale.h"
#include "masks/LibDBGridForm.h"
#include "masks/LibDichiarazioneAnno.h"
#include "masks/LibMaskApi.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskObjs.h"

#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <functional>
#include <optional>

namespace {

// A keyboard code, unrelated to mask field 115 even though the number is the same.
constexpr int VK_F4 = 115;
const QColor VERDE(0, 128, 0);
const QColor BLU(0, 0, 255);
// Looked up by cadastral code in key1. The columns read here are cap, comune, prov, cocre (region)
// and zonepostal.
const char* const TABELLA_COMUNI_CF = "tbgen_cfdati15";
const char* const TABELLA_PAESI = "tbgen_paesi";
const char* const ATECO_VECCHI = "tbgen_2007_atecofin";
const char* const ATECO_NUOVI = "tbgen_ateco2025";
const char* const ADDIZIONALI_PRECEDENTI = "tbgen_2014_addizionali2013";
const char* const ADDIZIONALI = "tbgen_2014_addizionali2014";
// Rates published from this day on belong to the next year.
const char* const LIMITE_PUBBLICAZIONE = "21/12/2024";

// The labels of the open registry or "Altri dati" mask.
struct TStato {
    // QPointer turns null when Qt destroys the label along with its mask, so an event arriving
    // later finds null and not a dangling pointer; scriviLabel relies on this.
    QPointer<QLabel> MultiCap1, MultiCap2;  // registry
    QPointer<QLabel> Soggetto, Attivita;    // "Altri dati"
    // Set before the card opens, so opening a mask must not clear it; compilaDaProposta consumes
    // it.
    TInfoCodiceFiscale Proposta;            // what "Crea codice fiscale" was given
    // Each entry is a check's tag plus the values it read, joined by controlloUnaVolta.
    QSet<QString> Segnalati;                // the checks that failed and were said
};
TStato& stato()
{
    static TStato s;
    return s;
}

// Values come back trimmed, so a field holding only blanks counts as empty in the tests made
// through this function.
QString campo(int idMask)
{
    return GetAsStringByIdMask(idMask, false).trimmed();
}

void scrivi(int idMask, const QString& valore)
{
    SetAsStringByIdMask(idMask, valore, false);
}

void scriviLabel(QLabel* l, const QString& testo)
{
    if (!l)
        return;
    l->setText(testo);
    l->adjustSize();
}

// A check of the codes against what was typed says its fault once: leaving that field
// again, or another one, does not repeat it until a value the check reads changes. True
// when the check passed.
bool controlloUnaVolta(const QStringList& valori, const std::function<bool()>& controllo)
{
    // The separator is a control character nobody types, so different value lists cannot give the
    // same key: "AB","C" and "A","BC" would both be "ABC" if simply joined.
    const QString chiave = valori.join(QChar(0x1f));
    // A known failure answers false without running the check, so callers still see it as not
    // passed.
    if (stato().Segnalati.contains(chiave))
        return false;
    if (controllo())
        return true;
    // Only failures are remembered. Values that passed are checked again at the next exit, which
    // is what lets field 103 refill the birth data each time.
    stato().Segnalati.insert(chiave);
    return false;
}

// Builds the key for the code-and-names check. Leaving 103 stores it and leaving 104 or 107 looks
// it up, so both must take it from here or the lookup would miss.
QStringList valoriNomi(const QString& codice)
{
    return {QStringLiteral("nomi"), codice, campo(102), campo(103)};
}

bool controllaCodice()
{
    const QString codice = campo(ID_MASK_SELEZIONE);
    return controlloUnaVolta({QStringLiteral("codice"), codice}, [&] { return ControllaCodiceFiscale(codice); });
}

// The first name (103) alone decides whether the card is a person's or a company's. It selects
// which address fields are used: 112-115 and 118-121 for a person, 122-129 for a company.
bool persona()
{
    return !campo(103).isEmpty();
}

// Turns a table-name constant into a QString; it serves all the table constants above, not just
// the municipality one.
QString comune(const char* t)
{
    return QString::fromLatin1(t);
}

// Empties the list before filling it, because it runs at each entry into the field and would
// otherwise add the same items again.
void riempiLista(int idMask, const QList<std::pair<const char*, const char*>>& voci)
{
    ClearItemsComboBoxByIdMask(idMask, false);
    for (const auto& [valore, descrizione] : voci)
        AddItemComboBoxByIdMask(idMask, QString::fromUtf8(valore), QString::fromUtf8(descrizione), false);
}

void aggiornaLabelMultiCap(QLabel* label, int idMaskComune)
{
    // A municipality with a single postcode gets an empty text, which also removes the placeholder
    // or the text of the previous code.
    scriviLabel(label, Get_Zona_Postale(campo(idMaskComune)) ? QStringLiteral("Comune multi cap") : QString());
}

// The CAP of the municipality into an empty CAP field.
void capDaComune(int idMaskComune, int idMaskCap)
{
    // A CAP already present is kept, even when the municipality code has just changed.
    if (!campo(idMaskCap).isEmpty())
        return;
    AssegnaCampiDaTabella(comune(TABELLA_COMUNI_CF), QStringLiteral("key1"), campo(idMaskComune),
                          {QStringLiteral("cap")}, {idMaskCap}, false);
}

// The municipality and province of a cadastral code into their fields, as the card
// shows the code's description: always when the code was just typed, otherwise only into
// empty fields (a card saved before the code filled them).
void comuneDaCodice(int idMaskCodice, int idMaskComune, int idMaskProv, bool sovrascrivi)
{
    const QString codice = campo(idMaskCodice);
    // Without permission to overwrite, the query is skipped when both targets are already filled.
    if (codice.isEmpty() || (!sovrascrivi && !campo(idMaskComune).isEmpty() && !campo(idMaskProv).isEmpty()))
        return;
    // One slot per requested column, in the order of the column list: 0 is the municipality, 1 the
    // province.
    QVariantList valori(2);
    if (!GetValoreCampi(comune(TABELLA_COMUNI_CF), QStringLiteral("key1"), codice,
                        {QStringLiteral("comune"), QStringLiteral("prov")}, valori, false))
        return;
    const QString nome = valori.value(0).toString().trimmed().toUpper();
    const QString prov = valori.value(1).toString().trimmed().toUpper();
    // The two targets are judged separately. With sovrascrivi false, a filled municipality and an
    // empty province, only the province is written. An empty value from the table never erases a
    // field.
    if (!nome.isEmpty() && (sovrascrivi || campo(idMaskComune).isEmpty()))
        scrivi(idMaskComune, nome);
    if (!prov.isEmpty() && (sovrascrivi || campo(idMaskProv).isEmpty()))
        scrivi(idMaskProv, prov);
}

// The two address blocks of the card from their cadastral codes: residence or legal
// seat (111), activity place or fiscal domicile (142).
void comuniDaCodici(bool sovrascrivi111, bool sovrascrivi142)
{
    // The same two codes feed different fields by kind of subject, so a change of the first name
    // changes the destination.
    if (persona()) {
        comuneDaCodice(111, 113, 114, sovrascrivi111);
        comuneDaCodice(142, 119, 120, sovrascrivi142);
    } else {
        comuneDaCodice(111, 123, 124, sovrascrivi111);
        comuneDaCodice(142, 127, 128, sovrascrivi142);
    }
}

// ---- municipal surtax rates

double aliquotaComune(const QString& codice, bool tabellaSuccessiva)
{
    // The result is 0 for an empty code, for a missing main table and for a municipality with no
    // row, so the caller cannot tell these from a real zero rate.
    if (codice.isEmpty())
        return 0;
    // The main table must exist even when only the previous year's rate is wanted; without it the
    // operator is told and neither table is read.
    if (!EsisteTabella(comune(ADDIZIONALI), false)) {
        ViewMessaggio({QStringLiteral("Tabella addizionali non trovata"), comune(ADDIZIONALI),
                       QStringLiteral("è possibile effettuare il download dal sito internet")},
                      QString(), MSG_KIND_ATTENZIONE);
        return 0;
    }
    // Reports whether a row was found separately from the rate. A row with a null rate gives 0 and
    // still counts as found, so the search stops there and does not fall back to the older table.
    const auto quartaColonna = [](const TIstruzioneSQL& sql, double& aliquota) {
        TUniQuery* q = EseguiQuery(sql, false, QString(), false);
        bool trovata = false;
        // The rate is read by position, as the fourth column, since the queries name no columns.
        // Reordering the table's columns would change what is read here.
        if (q && !q->IsEmpty() && q->FieldCount() >= 4) {
            q->First();
            aliquota = q->Fields(3).IsNull() ? 0 : q->Fields(3).AsFloat();
            trovata = true;
        }
        ChiudiDataSet(q);
        return trovata;
    };
    double aliquota = 0;
    const TIstruzioneSQL chiave = SQLCondizioneTesto(QStringLiteral("key1"), opUguale, codice);
    // The comparison is strict: a rate published on 20/12/2024 is taken, one dated 21/12/2024 is
    // not. When no row qualifies, control falls through to the previous year's table.
    if (tabellaSuccessiva
        && quartaColonna(SQLSelect({}) + SQLFrom(comune(ADDIZIONALI)) + SQLWhere(chiave)
                             + SQLAnd(SQLCondizioneData(QStringLiteral("data_pubbl"), opMinore,
                                                        QString::fromLatin1(LIMITE_PUBBLICAZIONE))),
                         aliquota))
        return aliquota;
    if (EsisteTabella(comune(ADDIZIONALI_PRECEDENTI), false)
        && quartaColonna(SQLSelect({}) + SQLFrom(comune(ADDIZIONALI_PRECEDENTI)) + SQLWhere(chiave), aliquota))
        return aliquota;
    return 0;
}

void calcolaAliquote()
{
    // Field 316 gives the rate in 317 and field 318 the rate in 319.
    const QString comune2024 = campo(316);
    const QString comune2025 = campo(318);
    if (!comune2024.isEmpty()) {
        SetAsFloatByIdMask(317, aliquotaComune(comune2024, false), false);
        // With no 2025 municipality the subject is taken not to have moved, so the 2024 one also
        // supplies the second rate, this time looked up in the newer table first.
        if (comune2025.isEmpty())
            SetAsFloatByIdMask(319, aliquotaComune(comune2024, true), false);
    }
    if (!comune2025.isEmpty())
        SetAsFloatByIdMask(319, aliquotaComune(comune2025, true), false);
}

// The region code of a municipality; nullopt when the municipality is not listed.
std::optional<QString> regioneComune(const QString& codice)
{
    // A listed municipality with a blank region gives an empty string, not nullopt, so callers can
    // tell it from a code that was not found.
    QVariantList valori(1);
    if (!GetValoreCampi(comune(TABELLA_COMUNI_CF), QStringLiteral("key1"), codice, {QStringLiteral("cocre")}, valori,
                        false))
        return std::nullopt;
    return valori.value(0).toString().trimmed();
}

void controllaRegione()
{
    // Runs while "Altri dati" is being saved and returns nothing, so it can correct or inform but
    // does not stop the save.
    const QString comune2024 = campo(316);
    if (!comune2024.isEmpty()) {
        const auto regione = regioneComune(comune2024);
        // An empty region field also differs from the one found, so this question is what offers
        // to fill it.
        if (regione && !regione->isEmpty() && *regione != campo(130)) {
            const int risposta = ViewQueryMessaggioRigheSemplice(
                {QStringLiteral("Il comune al 01/01/2024 non fa parte della regione selezionata\n\r"
                                "Aggiorno il codice regione ?")},
                QString(), MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, 0);
            if (risposta == MR_YES)
                scrivi(130, *regione);
        }
    }
    // Comes after the 2024 check because that one may have just rewritten field 130, and the
    // comparison below reads the field again.
    const QString comune2025 = campo(318);
    if (!comune2025.isEmpty()) {
        const auto regione = regioneComune(comune2025);
        // Here the operator is only informed: the region follows the 2024 municipality and is not
        // changed for the 2025 one.
        if (regione && !campo(130).isEmpty() && *regione != campo(130))
            ViewMessaggioTesto(QStringLiteral("Il comune al 01/01/2025 non fa parte della regione selezionata"),
                               QString(), MSG_KIND_INFORMAZIONE);
    }
}

void descrizioneAttivita()
{
    const QString codice = campo(131);
    QString descrizione;
    if (!codice.isEmpty()) {
        // The old table is tried first and the new one only if it gave no description, so a code
        // present in both shows the old wording. An empty code blanks the label.
        GetDescrizioneDaTabella(comune(ATECO_VECCHI), codice, descrizione);
        if (descrizione.isEmpty())
            GetDescrizioneDaTabella(comune(ATECO_NUOVI), codice, descrizione);
    }
    scriviLabel(stato().Attivita, descrizione);
}

bool nomeColonnaSicuro(const QString& nome)
{
    // Column names are joined into the SQL text and cannot be passed as parameters, so only
    // letters, digits and underscores are admitted, with no leading digit: "data_1" passes,
    // "1data" and "a b" do not.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(nome).hasMatch();
}

// The "Altri dati" rows with the subject's name, for the mask's list command.
void elencoSoggetti()
{
    const QString au = GetNomeTabella(ID_RES_ANAGRAFICA_UNICA, meNessuno);
    const QString altro = GetNomeTabella(ID_RES_AU_ALTRI_DATI, meNessuno);
    TResInfo* res = GetResInfo(ID_RES_AU_ALTRI_DATI, meNessuno);
    // Without both tables and the definition no query can be built, and the list is simply not
    // shown.
    if (au.isEmpty() || altro.isEmpty() || !res)
        return;
    // Every column of "Altri dati" once: its key1 leads.
    QString colonne = QStringLiteral("B.key1, A.cogn_rag_s, A.nome");
    for (int i = 1; i < res->SectionCount(); ++i) {
        const QString c = res->GetSection(i);
        if (c.compare(QLatin1String("key1"), Qt::CaseInsensitive) == 0 || !nomeColonnaSicuro(c))
            continue;
        colonne += QStringLiteral(", B.") + c;
    }
    // The table names come from the checked definitions.
    const QString sql = QStringLiteral("select ") + colonne + QStringLiteral(" from ") + altro + QStringLiteral(" B left join ")
                        + au + QStringLiteral(" A on A.key1 = B.key1 order by B.key1");
    // Declared outside the try so that the dataset is closed below even when the query or the grid
    // throws.
    TUniQuery* q = nullptr;
    try {
        // When the grid answers true, the key1 of the row the dataset stands on goes to
        // PrgConf.CustomKey.Value; otherwise that value is left alone.
        q = EseguiQuery(TIstruzioneSQL(sql));
        if (q && ViewDBGridForm(q, QStringList(), QString(), QString(), true, QString(), QString(),
                                ID_RES_AU_ALTRI_DATI, GetAsStringByIdMask(ID_MASK_SELEZIONE, false),
                                QStringLiteral("key1"), QStringLiteral("Elenco"),
                                {QStringLiteral("Codice fiscale"), QStringLiteral("Cognome"), QStringLiteral(" Nome")}))
            PrgConf.CustomKey.Value = q->Fields(0).AsString();
    } catch (...) {
        LogEccezione(QStringLiteral("HandleEventAnagraficaAltriDati"));
    }
    ChiudiDataSet(q);
}

const char* const TESTO_CONTABILITA_SEPARATE =
    "I contribuenti con contabilità separate (art. 36) devono presentare il frontespizio (della dichiarazione) ed "
    "un modulo per ogni contabilità separata.  I quadri VC, VD, VH, VK, VX e VO nonchè la sezione 4 del quadro VA e "
    "la sezione 2 del quadro VL vanno compilati  una sola volta sul primo modulo, indicandovi i dati riepilogativi "
    "di tutte le attività. ";

// Answers 1 for the fields that do not apply to the card as it stands, or that are filled from
// other data, and 0 for the rest. The handlers return this value to the mask unchanged.
int suEntrata(int idMask)
{
    switch (idMask) {
    case 101:
        // Entering 101 checks the tax code that is the card's key, not 101 itself, whose value is
        // checked on exit.
        controllaCodice();
        return 0;
    case 104:
    case 107:
    case 105:
    case 106:
    case 112:
    case 113:
    case 114:
    case 115:
    case 118:
    case 119:
    case 120:
    case 121:
        return persona() ? 0 : 1;
    case 122:
    case 123:
    case 124:
    case 125:
    case 126:
    case 127:
    case 128:
    case 129:
        return persona() ? 1 : 0;
    case 132:
        riempiLista(132, {{"RF", "Impresa in contabilità ordinaria"},
                          {"RG", "Impresa in contabilità semplificata"},
                          {"LM", "reddito dei soggetti con regime dell'mprenditoria giovanile e lavoratori in "
                                 "mobilità"}});
        return 0;
    case 139:
        riempiLista(139, {{"M", "Mensile"},
                          {"T", "Trimestrale per opzione"},
                          {"A", "Trimestrale art. 73 c.1 e 74 c.4"},
                          {"R", "Regime agevolato art.13,14 legge 23/12/2000 n.388"}});
        return 0;
    case 140:
        DisplayInfoMask(true, QString::fromUtf8(TESTO_CONTABILITA_SEPARATE));
        return 0;
    // The country description follows the code in 151: it is written when 151 is left, and cleared
    // here once that code is gone.
    case 152:
        if (campo(151).isEmpty())
            scrivi(152, QString());
        return 1;
    case 153:
    case 154:
    case 155:
        // These fields make sense only with a foreign country in 151. Without one, anything left
        // in the field is erased on entry.
        if (!campo(151).isEmpty())
            return 0;
        scrivi(idMask, QString());
        return 1;
    case 133:
    case 136:
        return 1;
    case 217:
    case 221: {
        ClearItemsComboBoxByIdMask(idMask, false);
        // The item picked becomes the first word of the address that componiIndirizzo puts
        // together at calculation.
        for (const char* t : {"VIA", "VIALE", "CORSO", "VICOLO", "PIAZZA", "PIAZZALE", "LARGO", "STRADA",
                              "TRAVERSA", "CIRCONVAL.", "SALITA", "RAMPA", "GALLERIA", "CLIVO", "RIVIERA", "RIO",
                              "LUNGOMARE", "MOLO", "PONTE", "CALATA", "PASSAGGIO"})
            AddItemComboBoxByIdMask(idMask, QString::fromLatin1(t), QString(), false);
        return 0;
    }
    // The two rates are computed by calcolaAliquote and would be overwritten at the next
    // calculation, so the operator is pointed to the table they come from.
    case 317:
    case 319:
        DisplayInfoMask(true, QStringLiteral("Per modificare la percentuale andare nell'apposito menù:"));
        DisplayInfoMask(false, QStringLiteral("<Archivi> "));
        DisplayInfoMask(false, QStringLiteral("<Tabelle generali> "));
        DisplayInfoMask(false, QStringLiteral("<Addizionali> "));
        return 1;
    default:
        return 0;
    }
}

void suUscita(int idMask)
{
    switch (idMask) {
    case 101: {
        const QString partitaIva = campo(101);
        controlloUnaVolta({QStringLiteral("partita iva"), partitaIva}, [&] { return ControllaPartitaIva(partitaIva); });
        break;
    }
    case 103: {
        const QString codice = campo(ID_MASK_SELEZIONE);
        // the birth data come from a code that matches the names
        if (controlloUnaVolta(valoriNomi(codice), [&] { return ControllaCodiceFiscale(codice, campo(102), campo(103)); }))
            CompilaDatiNascitaDaCodFisc(ID_MASK_SELEZIONE, 102, 103, 104, 107, 105, 106);
        break;
    }
    case 104:
    case 107: {
        if (!CurrMaskForm)
            break;
        // Only the messages: the typed data stay as they are. Names already found
        // wrong were said when they were left.
        const QString codice = CurrMaskForm->CurrKey1;
        // Rebuilds the key stored when 103 was left. If it is there, the names go to the check
        // empty, so a date or sex error can still be reported without the name error coming again.
        const bool nomiDetti = stato().Segnalati.contains(valoriNomi(campo(ID_MASK_SELEZIONE)).join(QChar(0x1f)));
        const QString cognome = nomiDetti ? QString() : campo(102);
        const QString nome = nomiDetti ? QString() : campo(103);
        // Local copies: the check receives these variables, so anything it writes into them does
        // not reach the fields.
        QString catastale, sesso = campo(107), data = campo(104);
        // The key is built before the check runs and so holds the values as typed. Correcting the
        // date or the sex gives a new key and a new check.
        controlloUnaVolta({QStringLiteral("nascita"), codice, cognome, nome, data, sesso}, [&] {
            return ControllaCodiceFiscaleDatiNascita(codice, cognome, nome, catastale, sesso, data);
        });
        break;
    }
    case 112:
        // The four CAP checks differ only in their fields: CAP, municipality, province, and
        // whether the code has several postcodes. Code 111 goes with 112 and 122, code 142 with
        // 118 and 126.
        VerificaCapComune(112, 113, 114, Get_Zona_Postale(campo(111)));
        break;
    case 118:
        VerificaCapComune(118, 119, 120, Get_Zona_Postale(campo(142)));
        break;
    case 122:
        VerificaCapComune(122, 123, 124, Get_Zona_Postale(campo(111)));
        break;
    case 126:
        VerificaCapComune(126, 127, 128, Get_Zona_Postale(campo(142)));
        break;
    case 111:
        if (!campo(111).isEmpty()) {
            aggiornaLabelMultiCap(stato().MultiCap1, 111);
            capDaComune(111, persona() ? 112 : 122);
            // A code just left replaces the municipality and province of its own block, while the
            // other block only has its gaps filled.
            comuniDaCodici(true, false);
        }
        break;
    case 142:
        if (!campo(142).isEmpty()) {
            aggiornaLabelMultiCap(stato().MultiCap2, 142);
            capDaComune(142, persona() ? 118 : 126);
            comuniDaCodici(false, true);
        }
        break;
    case 151:
        if (!campo(151).isEmpty()) {
            QVariantList valori(1);
            if (GetValoreCampi(comune(TABELLA_PAESI), QStringLiteral("key1"), campo(151), {QStringLiteral("descr")},
                               valori, false))
                scrivi(152, valori.value(0).toString());
        }
        break;
    case 316:
    case 318:
    // Field 320 only triggers the recalculation; the rates are worked out from 316 and 318.
    case 320:
        calcolaAliquote();
        break;
    default:
        break;
    }
}

void suBottone(int idMask, int indice)
{
    switch (idMask) {
    case 112:
    case 118:
    case 122:
    case 126:
        VediTabella(comune(TABELLA_COMUNI_CF), QStringLiteral("Elenco"), idMask, QStringLiteral("cap"), 0);
        break;
    case 131: {
        QString codice, descrizione;
        // Field and label change only if a row was chosen; index 0 opens the old code table, any
        // other index the new one.
        if (VediTabellaAteco(comune(indice == 0 ? ATECO_VECCHI : ATECO_NUOVI), codice, descrizione)) {
            scrivi(131, codice);
            scriviLabel(stato().Attivita, descrizione);
        }
        break;
    }
    case 151:
        VediTabella(comune(TABELLA_PAESI), QStringLiteral("Elenco"), 151, 1, 152);
        break;
    default:
        break;
    }
}

// Enter, exit and edit button of both masks; key presses change nothing.
int regoleCampi(unsigned Msg, int wParam, int lParam)
{
    switch (Msg) {
    case MSG_ON_ENTER:
        return suEntrata(wParam);
    case MSG_ON_EXIT:
        suUscita(wParam);
        return 0;
    case MSG_ON_CLICK_EDIT_BUTTON:
        suBottone(wParam, lParam);
        return 0;
    default:
        return 0;
    }
}

void componiIndirizzo(int tipo, int via, int civico, int campoPersona, int campoSocieta)
{
    // All three parts are needed. If one is missing the address already on the card is left as it
    // is, so an address stored without its parts is not lost.
    if (campo(tipo).isEmpty() || campo(via).isEmpty() || campo(civico).isEmpty())
        return;
    // Both targets are emptied before one is written, so a card that turned from person to company
    // does not keep the address in the other block. For a person, "VIA", "ROMA" and "10" give "VIA
    // ROMA 10" in 115.
    scrivi(campoPersona, QString());
    scrivi(campoSocieta, QString());
    scrivi(persona() ? campoPersona : campoSocieta,
           campo(tipo) + QLatin1Char(' ') + campo(via) + QLatin1Char(' ') + campo(civico));
}

void calcoloAnagrafica()
{
    componiIndirizzo(217, 218, 219, 115, 125);
    componiIndirizzo(221, 222, 223, 121, 129);
    // Clears fields that belong to the other kind of subject, so that leftovers are not stored
    // with the card.
    if (persona()) {
        for (int id = 122; id <= 129; ++id)
            scrivi(id, QString());
    } else {
        for (int id : {104, 105, 106, 107, 112, 113, 114, 115})
            scrivi(id, QString());
    }
    // what the card shows for its codes is what it stores
    comuniDaCodici(false, false);
}

} // namespace

namespace {

// A new subject's card takes what the operator gave "Crea codice fiscale" for its code:
// names and birth data, still to be saved.
void compilaDaProposta()
{
    // A copy, because the shared proposal is reset below before its values are used.
    TInfoCodiceFiscale p = stato().Proposta;
    if (p.CodiceFiscale.isEmpty() || !CurrMaskForm)
        return;
    const QString codice = GetCodFiscReale(CurrMaskForm->CurrKey1);
    // A card opened for another code leaves the proposal waiting for the right one.
    if (codice.compare(p.CodiceFiscale, Qt::CaseInsensitive) != 0)
        return;
    // Consumed as soon as the code matches, even if the card turns out to exist already, so it
    // cannot fill a later card.
    stato().Proposta = TInfoCodiceFiscale();
    if (!IsEditModeInserimento())
        return;
    const std::pair<int, QString> valori[] = {{102, p.Cognome},         {103, p.Nome},
                                              {104, p.DataDiNascita},    {105, p.ComuneDiNascita},
                                              {106, p.Provincia},        {107, p.Sesso}};
    for (const auto& [id, v] : valori)
        if (!v.trimmed().isEmpty() && campo(id).isEmpty())
            scrivi(id, v.trimmed().toUpper());
    // Marks the card as changed, because the values were written by code and not typed by the
    // operator.
    CurrMaskForm->SetQuadroModificato(true);
}

// A card without surname or company name would give a declaration that can never be
// sent: the save names the field, as the supply's check does, and leaves it to fill.
bool cognomePresente()
{
    if (!campo(102).isEmpty())
        return true;
    // a person's card has a first name, or a person's 16-character code
    const bool fisica = persona() || GetCodFiscReale(campo(ID_MASK_SELEZIONE)).size() == 16;
    // The object is used only for its visible name; if it is not found, a fixed text names the
    // field.
    const TMaskObj* o = GetMaskObj(102, false);
    SetFocusByIdMask(102, false);
    ViewMessaggio({fisica ? QStringLiteral("Manca il cognome nell'anagrafica unica.")
                          : QStringLiteral("Manca la denominazione nell'anagrafica unica."),
                   QStringLiteral("Campo: ") + (o ? o->NomeVisibile() : QStringLiteral("Cognome o denominazione")),
                   QString(),
                   QStringLiteral("Senza questo dato la dichiarazione non può essere inviata: "
                                  "la scheda non è stata salvata.")},
                  QString(), MSG_KIND_ATTENZIONE);
    return false;
}

} // namespace

int HandleEventAnagraficaUnica(unsigned Msg, int wParam, int lParam, THandleEventParams&)
{
    switch (Msg) {
    case MSG_INIT_MASK_FORM:
        // Reopening the card lets a failed check be reported again. The proposal is left alone, as
        // it is needed at MSG_AFTER_INIT_MASK_FORM.
        stato().Segnalati.clear();
        stato().MultiCap1 = CreaLabelInSezioneRiga(2, 690, 1, QStringLiteral("**************"), 9, Qt::AlignLeft, -1, VERDE);
        stato().MultiCap2 = CreaLabelInSezioneRiga(2, 690, 2, QStringLiteral("**************"), 9, Qt::AlignLeft, -1, VERDE);
        for (int id : {118, 112, 122, 126, 151})
            AddEditButtonByIdMask(id, VK_F8, -1, QStringLiteral("Elenco"), false, QString(), QStringLiteral("Elenco"));
        return 0;
    case MSG_ON_ENTER:
    case MSG_ON_EXIT:
    case MSG_ON_KEY_DOWN:
    case MSG_ON_CLICK_EDIT_BUTTON:
        return regoleCampi(Msg, wParam, lParam);
    case MSG_ON_EXIT_EDIT_EXTERNAL:
        controllaCodice();
        return 0;
    case MSG_ON_SAVE_DB:
        if (!cognomePresente())
            return 2;
        // Calls the check directly and not through controlloUnaVolta, so a mismatch already
        // reported still refuses the save and is explained again. The answer 2 is the refusal.
        return ControllaCodiceFiscale(campo(ID_MASK_SELEZIONE), campo(102), campo(103)) ? 0 : 2;
    case MSG_DORIPRESA:
        // Once the data are loaded, the labels created with asterisks take their real text from
        // the two codes.
        aggiornaLabelMultiCap(stato().MultiCap1, 111);
        aggiornaLabelMultiCap(stato().MultiCap2, 142);
        return 0;
    case MSG_AFTER_INIT_MASK_FORM:
        compilaDaProposta();
        return 0;
    case MSG_CALCOLO:
        calcoloAnagrafica();
        return 0;
    default:
        return 0;
    }
}

void ProponiDatiAnagrafica(const TInfoCodiceFiscale& Info)
{
    // Call this before opening the card. A second call replaces a proposal not yet used, and
    // ResetAnagraficaUnica discards it.
    stato().Proposta = Info;
}

int HandleEventAnagraficaAltriDati(unsigned Msg, int wParam, int lParam, THandleEventParams&)
{
    switch (Msg) {
    case MSG_INIT_MASK_FORM:
        stato().Soggetto = CreaLabelInSezioneRiga(1, 275, 3, QString(), 8, Qt::AlignLeft, -1, BLU);
        // The old codes button is added before the new codes one because suBottone takes index 0
        // as the old table.
        AddEditButtonByIdMask(131, VK_F4, -1, QString(), false, QString(), QStringLiteral("\"Vecchi\" codici ATECO"));
        AddEditButtonByIdMask(131, VK_F5, -1, QString(), false, QString(), QStringLiteral("\"Nuovi\" codici ATECO"));
        stato().Attivita = CreaLabelInSezione(2, 180, 45, QString(), 9, Qt::AlignLeft, -1, BLU);
        SetVisibleRangeByIdMask(317, 317, false, false);
        SetVisibleRangeByIdMask(319, 319, false, false);
        SetStatoSezioni({4}, true, false, true);
        return 0;
    case MSG_ON_ENTER:
    case MSG_ON_EXIT:
    case MSG_ON_KEY_DOWN:
    case MSG_ON_CLICK_EDIT_BUTTON:
        return regoleCampi(Msg, wParam, lParam);
    case MSG_ON_SAVE_DB:
        // May rewrite the region field, so it runs before the answer that lets the save go on.
        controllaRegione();
        return 0;
    case MSG_SETUP_CAMPI:
        return 0;
    case MSG_DORIPRESA:
        // Rates and activity description are worked out again from the stored codes whenever the
        // data are loaded, so they follow the current tables.
        calcolaAliquote();
        descrizioneAttivita();
        return 0;
    case MSG_CALCOLO: {
        QString nome;
        // AUdati is read only if the subject was found; otherwise the empty name clears the label.
        if (GetAnagraficaUnica(campo(ID_MASK_SELEZIONE)))
            nome = AUdati.Cognome_denominazione + QLatin1Char(' ') + AUdati.Nome;
        scriviLabel(stato().Soggetto, nome);
        return 0;
    }
    case MSG_BEFORE_CONVALIDA_DICHIARANTE:
        elencoSoggetti();
        return 1;
    default:
        return 0;
    }
}

bool Get_Zona_Postale(const QString& CodiceComune)
{
    if (CodiceComune.isEmpty())
        return false;
    TUniQuery* q = nullptr;
    bool multi = false;
    try {
        if (EsisteTabella(comune(TABELLA_COMUNI_CF), false)) {
            q = EseguiQuery(SQLSelect({}) + SQLFrom(comune(TABELLA_COMUNI_CF))
                                + SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, CodiceComune)),
                            false, QString(), false);
            if (q && !q->IsEmpty()) {
                // The column is looked up by name and may be absent, hence the null test. The mark
                // is compared trimmed and without regard to case, so "x " counts as well.
                const TField* f = q->FindField(QStringLiteral("zonepostal"));
                multi = f && f->AsString().trimmed().compare(QLatin1String("X"), Qt::CaseInsensitive) == 0;
            }
        }
    } catch (...) {
        // After an error the municipality is treated as having one postcode; the error goes to the
        // log and does not reach the field event that asked.
        multi = false;
        LogEccezioneParametri(QStringLiteral("Get_Zona_Postale"), {QStringLiteral("Codice comune: ") + CodiceComune});
    }
    ChiudiDataSet(q);
    return multi;
}

void TrascoAnagraficaAltriDati(int IdRes)
{
    MostraMessaggioAttesa();
    try {
        // Any other id copies nothing, and the wait window just opens and closes.
        if (IdRes == ID_RES_AU_ALTRI_DATI_SOGGETTO || IdRes == ID_RES_AU_ALTRI_DATI) {
            const QString tabella = GetNomeTabella(IdRes, meNessuno);
            // The copy is done by a function the frame may or may not have registered, so it is
            // tested before the call.
            if (!tabella.isEmpty() && FrameHooks().Trascofileaggiungendouncampo)
                FrameHooks().Trascofileaggiungendouncampo(QStringLiteral("au_2024_altro"), tabella);
        }
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("TrascoAnagraficaAltriDati"), {QStringLiteral("IdRes: ") + IntToStr(IdRes)});
    }
    // Placed after the catch so that the wait window closes even when the copy throws.
    ChiudiMessaggioAttesa();
}

TAperturaAnagrafica AperturaAnagrafica(TApriAnagrafica quale)
{
    switch (quale) {
    case TApriAnagrafica::ApriAnagraficaUnica:
        return {ID_RES_ANAGRAFICA_UNICA, QStringLiteral("13.11.5"), HandleEventAnagraficaUnica, QString()};
    case TApriAnagrafica::ApriAnagraficaUnicaSoggetto:
        return {ID_RES_ANAGRAFICA_UNICA_SOGGETTO, QStringLiteral("13.11.5"), HandleEventAnagraficaUnica, QString()};
    case TApriAnagrafica::ApriModificaAnagraficaUnica:
        // The only opener with a selection value: it is read from PrgConf at this moment, so the
        // caller must set it before opening.
        return {ID_RES_ANAGRAFICA_UNICA, QStringLiteral("13.11.5"), HandleEventAnagraficaUnica,
                PrgConf.Temp.CFModificaAU};
    case TApriAnagrafica::ApriAnagraficaUnicaAltriDatiSoggetto:
        return {ID_RES_AU_ALTRI_DATI_SOGGETTO, QStringLiteral("13.11.4"), HandleEventAnagraficaAltriDati, QString()};
    case TApriAnagrafica::ApriAnagraficaUnicaAltriDati:
        return {ID_RES_AU_ALTRI_DATI, QStringLiteral("13.11.4"), HandleEventAnagraficaAltriDati, QString()};
    }
    // Reached only with a value outside the enum, since the cases above return for all five.
    return {};
}

namespace {

bool apri(TApriAnagrafica quale)
{
    const TAperturaAnagrafica a = AperturaAnagrafica(quale);
    return CreateMaskForm(a.IdRes, {}, a.VersioneQuadro, a.HandleEvent, {}, 0, false, true, false, a.ValoreSelezione,
                          false, 0);
}

} // namespace

bool ApriAnagraficaUnica() { return apri(TApriAnagrafica::ApriAnagraficaUnica); }
bool ApriAnagraficaUnicaSoggetto() { return apri(TApriAnagrafica::ApriAnagraficaUnicaSoggetto); }
bool ApriModificaAnagraficaUnica() { return apri(TApriAnagrafica::ApriModificaAnagraficaUnica); }
bool ApriAnagraficaUnicaAltriDatiSoggetto() { return apri(TApriAnagrafica::ApriAnagraficaUnicaAltriDatiSoggetto); }
bool ApriAnagraficaUnicaAltriDati() { return apri(TApriAnagrafica::ApriAnagraficaUnicaAltriDati); }

void ResetAnagraficaUnica()
{
    // Drops the label pointers, the reported checks and any unused proposal together. The labels
    // themselves are not deleted, as QPointer does not own them.
    stato() = TStato();
}
