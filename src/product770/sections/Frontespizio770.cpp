/*
 * Runs the frontispiece mask of the 770 and works out which sections of a declaration hold data.
 * ApriFrontespizio opens the mask with GestioneFrontespizio as its event handler, which hands
 * field entry and exit to entrata and uscita and deals with saving and reloading itself. One list,
 * CaselleQuadriFrontespizio, ties each section box on the mask to its tables and its frontispiece
 * column. QuadriCompilati770 counts rows along that list, and its result goes either to the mask
 * through caselleQuadri or straight to the stored record through AggiornaQuadriCompilati770. The
 * remaining functions supply the fixed choices of the combo boxes and check codes.
 */
#include "product770/sections/Frontespizio770.h"

#include "database/engine/LibDBApi.h"
#include "database/engine/LibDBKey.h"
#include "database/definitions/LibResUtils.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "masks/LibCodiceFiscale.h"
#include "masks/LibDichiarazioneAnno.h"
#include "masks/LibMaskApi.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskObjs.h"
#include "product770/sections/Quadri770.h"

namespace {

// Field ids of the mask. ValoriFrontespizio and CaselleQuadriFrontespizio use bare numbers from
// the same set, so 134 there is ID_MASK_TIPO_INVIO here; a renumbered field has to be changed in
// all three places.
constexpr int ID_MASK_PROGRESSIVO = 100;
constexpr int ID_MASK_COGNOME = 103;
constexpr int ID_MASK_NOME = 104;
constexpr int ID_MASK_CORRETTIVA = 105;
constexpr int ID_MASK_INTEGRATIVA = 106;
constexpr int ID_MASK_CF_RAPPRESENTANTE = 113;
constexpr int ID_MASK_TIPO_INVIO = 134;
constexpr int ID_MASK_FIRMA = 158;
constexpr int ID_MASK_CF_INTERMEDIARIO = 175;
constexpr int ID_MASK_FLAG_CONFERMA = 184;
constexpr int ID_RES_FORNITORI = 201;
constexpr int ID_RES_CODICI_TRIBUTO_F24 = 204;
const QString FILE_INF_F24 = QStringLiteral("F24-v12.INF");

using TValori = QList<QPair<QString, QString>>;

TValori revisore()
{
    return {{"1", "revisore contabile"},
            {"2", "responsabile della revisione contabile"},
            {"3", "società di revisione contabile"},
            {"4", "collegio sindacale"}};
}

// The highest progressive number on file plus one; nothing when the table cannot be read.
void proponiProgressivo()
{
    // meMessaggio is used here, while the row counts below ask for their table names with
    // meNessuno.
    const QString tabella = GetNomeTabella(ID_RES_FRONTESPIZIO_770, meMessaggio);
    if (tabella.isEmpty())
        return;
    TUniQuery* q = nullptr;
    try {
        // There is no WHERE clause, so the maximum runs over the rows of all declarations in the
        // table and not just the current one.
        q = EseguiQuery(SQLSelect({QStringLiteral("key3")}) + SQLFrom(tabella), false, QString(), false);
        if (q) {
            // compared as numbers whatever the column's type: as text "9" would pass "10"
            int massimo = 0;
            // Values that do not convert to a number are skipped. Rows "9", "10" and "abc" give
            // massimo 10 and propose 11; an empty table leaves massimo at 0 and proposes 1.
            for (q->First(); !q->Eof(); q->Next()) {
                bool ok = false;
                const int n = q->Fields(0).AsString().trimmed().toInt(&ok);
                if (ok && n > massimo)
                    massimo = n;
            }
            SetAsIntegerByIdMask(ID_MASK_PROGRESSIVO, massimo + 1, true);
        }
    } catch (...) {
        // The exception stops here, so opening or saving the mask goes on with the number field as
        // it was.
        LogEccezione(QStringLiteral("GestioneFrontespizio"));
    }
    // Placed after the catch so that the data set is closed on the failing path too.
    ChiudiDataSet(q);
}

// Whether the declaration has rows in the section table; nullopt when they cannot be counted.
std::optional<bool> haRighe(int IdRes, const QString& Key,
                            const std::function<std::optional<bool>(const QString&)>& Presenza = {},
                            const std::function<QString(int)>& NomeTabella = {})
{
    // An empty NomeTabella falls back to the program's own lookup. A table without a name counts
    // as having no rows, which is a definite false and not the unknown nullopt.
    const QString tabella = NomeTabella ? NomeTabella(IdRes) : GetNomeTabella(IdRes, meNessuno);
    if (tabella.isEmpty())
        return false;
    // Presenza can answer from what the caller already knows and spare a query. Its nullopt means
    // it has no answer for this table, and the count below decides.
    if (Presenza)
        if (const std::optional<bool> nota = Presenza(tabella))
            return nota;
    // The default of -1 keeps a failed count apart from a real zero: -1 becomes nullopt, 0 becomes
    // false, 3 becomes true.
    const QVariant n =
        SQLGetCount(tabella, QStringLiteral("key1"), SQLCondizioneTesto(QStringLiteral("key1"), opUguale, Key), -1);
    if (n.toInt() < 0)
        return std::nullopt;
    return n.toInt() > 0;
}

// Boxes and results are matched by position. This holds because QuadriCompilati770 walks the same
// list and appends exactly one pair per entry, so result i belongs to caselle[i]; filtering or
// sorting either side would tick the wrong boxes.
void caselleQuadri()
{
    SetAsStringByIdMask(ID_MASK_FIRMA, QStringLiteral("X"), true);
    const auto compilati = QuadriCompilati770(PrgConf.CurrDich.CodFiscEsteso);
    const QList<TCaselleQuadro>& caselle = CaselleQuadriFrontespizio();
    for (qsizetype i = 0; i < caselle.size(); ++i)
        SetAsStringByIdMask(caselle[i].IdMask, compilati && (*compilati)[i].second ? QStringLiteral("X") : QString(),
                            true);
}

// The return value becomes the handler's answer to MSG_ON_ENTER: 1 for the number, surname, name
// and signature fields, 0 for the others.
int entrata(int IdMask)
{
    switch (IdMask) {
    case ID_MASK_PROGRESSIVO:
        // Only a declaration being inserted gets a fresh proposal; entering the field of an
        // existing one leaves its number alone.
        if (IsEditModeInserimento())
            proponiProgressivo();
        return 1;
    case ID_MASK_COGNOME:
    case ID_MASK_NOME:
    case ID_MASK_FIRMA:
        return 1;
    case ID_MASK_FLAG_CONFERMA:
        DisplayInfoMask(true, InfoFlagConferma());
        return 0;
    default:
        break;
    }
    // An empty list means the field has no fixed choices, and its contents are not touched.
    const TValori valori = ValoriFrontespizio(IdMask);
    if (!valori.isEmpty()) {
        // The list is refilled at each entry, so without clearing it first the same choices would
        // pile up.
        ClearItemsComboBoxByIdMask(IdMask, true);
        for (const auto& v : valori)
            AddItemComboBoxByIdMask(IdMask, v.first, v.second, true);
    }
    return 0;
}

// The two boxes exclude each other, and the one just left with an X wins. Leaving a box without an
// X changes nothing, so both may stay blank.
void uscita(int IdMask)
{
    switch (IdMask) {
    case ID_MASK_CORRETTIVA:
        if (GetAsStringByIdMask(ID_MASK_CORRETTIVA, true) == QLatin1String("X"))
            SetAsStringByIdMask(ID_MASK_INTEGRATIVA, QString(), true);
        break;
    case ID_MASK_INTEGRATIVA:
        if (GetAsStringByIdMask(ID_MASK_INTEGRATIVA, true) == QLatin1String("X"))
            SetAsStringByIdMask(ID_MASK_CORRETTIVA, QString(), true);
        break;
    case ID_MASK_CF_INTERMEDIARIO:
        ControllaCodiceFiscale(GetAsStringByIdMask(ID_MASK_CF_INTERMEDIARIO, true));
        break;
    default:
        break;
    }
}

} // namespace

// Returns the outcome of CreateMaskForm; from then on the mask's events arrive in
// GestioneFrontespizio.
bool ApriFrontespizio()
{
    return CreateMaskForm(ID_RES_FRONTESPIZIO_770, {}, QStringLiteral("25.2.3"), GestioneFrontespizio, {},
                          INDICE_ISTRUZIONI_770, false, true, false, QString(), false, 0);
}

int GestioneFrontespizio(unsigned Msg, int wParam, int, THandleEventParams&)
{
    switch (Msg) {
    case MSG_INIT_MASK_FORM:
        AddEditButtonByIdMask(ID_MASK_CF_INTERMEDIARIO, VK_F8, 0, QStringLiteral("Tabella Fornitori"), true);
        // The two lists are paired by position: cogn_rag_s fills field 103, nome 104 and
        // cfrapprleg 113. Keep them in the same order and of the same length.
        AssignIdMaskToAnagrUnica(ID_MASK_SELEZIONE,
                                 {QStringLiteral("cogn_rag_s"), QStringLiteral("nome"), QStringLiteral("cfrapprleg")},
                                 {ID_MASK_COGNOME, ID_MASK_NOME, ID_MASK_CF_RAPPRESENTANTE});
        return 0;
    case MSG_ON_ENTER:
        return entrata(wParam);
    case MSG_ON_EXIT:
        uscita(wParam);
        return 0;
    case MSG_ON_CLICK_EDIT_BUTTON:
        if (wParam == ID_MASK_CF_INTERMEDIARIO) {
            const QString tabella = GetNomeTabella(ID_RES_FORNITORI, meMessaggio);
            if (!tabella.isEmpty())
                VediTabella(tabella, QStringLiteral("Elenco"), ID_MASK_CF_INTERMEDIARIO, 1, 0);
        }
        return 0;
    case MSG_ON_SAVE_DB:
        // Tested before the number is assigned, so a save answered with 2 leaves the progressive
        // number as it was. A type made only of spaces counts as missing.
        if (GetAsStringByIdMask(ID_MASK_TIPO_INVIO, true).trimmed().isEmpty()) {
            ViewMessaggio({QStringLiteral("Attenzione : campo tipologia invio assente")}, QString(),
                          MSG_KIND_ATTENZIONE);
            return 2;
        }
        // The number is read-only, so nobody need ever enter it: a new declaration takes
        // the next one as it is saved (another workstation may have taken the one shown),
        // and one saved without a number gets one.
        if (IsEditModeInserimento() || GetAsStringByIdMask(ID_MASK_PROGRESSIVO, true).trimmed().toInt() <= 0)
            proponiProgressivo();
        return 0;
    case MSG_DORIPRESA:
        // The boxes are recomputed from the section tables at each reload, so they follow rows
        // added or deleted since the frontispiece was last saved.
        caselleQuadri();
        if (IsEditModeInserimento())
            proponiProgressivo();
        return 0;
    default:
        return 0;
    }
}

// When the table name cannot be resolved each code is accepted, so an absent F24 archive does not
// turn valid codes into errors.
bool EsisteCodiceTributoF24(const QString& CodiceTributo)
{
    const QString tabella = GetNomeTabellaResEsterna(ID_RES_CODICI_TRIBUTO_F24, meNessuno, FILE_INF_F24);
    if (tabella.isEmpty())
        return true;
    return SQLGetCount(tabella, QStringLiteral("key1"), SQLCondizioneTesto(QStringLiteral("key1"), opUguale, CodiceTributo),
                       0)
               .toInt()
           > 0;
}

// The match is exact: neither case nor surrounding spaces are evened out, so "a1" is not found in
// a list holding "A1".
bool CodiceInElenco(const QString& Codice, const QStringList& Elenco)
{
    return Elenco.contains(Codice, Qt::CaseSensitive);
}

// Pairs of code and description for one field; entrata relies on the empty list to recognise
// fields without fixed choices. The codes are texts and not positions: field 108 goes from 1 to
// 99, and field 111 has no 4.
QList<QPair<QString, QString>> ValoriFrontespizio(int IdMask)
{
    switch (IdMask) {
    case 108:
        return {{"1", "Per i contribuenti vittime di richieste estorsive per i quali l’articolo 20, comma 2, della "
                      "legge 23 febbraio 1999, n. 44, ha disposto la proroga di tre anni dei termini di scadenza degli "
                      "adempimenti fiscali ricadenti entro un anno dalla data dell’evento lesivo"},
                {"99", "Soggetti colpiti da altri eventi eccezionali"}};
    case 110:
        return {{"1", "Soggetto in normale attività"},
                {"2", "Soggetto in liquidazione per cessazione attività"},
                {"3", "Soggetto in fallimento o in liquidazione coatta amministrativa"},
                {"4", "Soggetto estinto"}};
    case 111:
        return {{"1", "Periodo d’imposta in cui ha avuto inizio la liquidazione per cessazione di attività, per "
                      "fallimento o per liquidazione coatta amministrativa"},
                {"2", "Periodo d’imposta successivo a quello di dichiarazione di fallimento o di messa in liquidazione"},
                {"3", "Periodo d’imposta in cui ha avuto termine la liquidazione per cessazione di attività, per "
                      "fallimento o per liquidazione coatta amministrativa"},
                {"5", "Periodo d’imposta in cui è avvenuta la trasformazione da società soggetta ad IRES in società "
                      "non soggetta ad IRES o viceversa"},
                {"6", "Periodo normale d’imposta"}};
    case 134:
        return {{"1", "nel caso in cui il sostituto opti per trasmettere un unico flusso contenente i dati riferiti "
                      "ai diversi redditi gestiti nel modello"},
                {"2", "nel caso in cui il sostituto opti per inviare separatamente i dati relativi ai diversi "
                      "redditi gestiti nel modello"}};
    case 148:
        return {{"1", "nel caso di amministrazioni dello Stato, comprese quelle con ordinamento autonomo, che non "
                      "sono obbligate alla compilazione dei prospetti ST, SV e SX"},
                {"2", "nel caso di sostituto che non abbia operato ritenute relative al periodo d’imposta 2024 e che "
                      "quindi non è obbligato alla compilazione dei prospetti ST e SV"}};
    // Five fields share one list, so a change in revisore reaches all of them.
    case 160:
    case 163:
    case 166:
    case 169:
    case 172:
        return revisore();
    case 176:
        return {{"1", "predisposta dal contribuente"}, {"2", "predisposta da chi effettua l'invio"}};
    default:
        return {};
    }
}

// Built once and returned by reference. Each entry holds the mask field, the tables whose rows
// tick it, and the frontispiece column that stores it; a new entry therefore reaches both the mask
// and the stored record, and needs its field and column to exist.
const QList<TCaselleQuadro>& CaselleQuadriFrontespizio()
{
    static const QList<TCaselleQuadro> caselle = {
        {118, {ID_RES_SF}, QStringLiteral("quadrosf")},
        {119, {ID_RES_SG}, QStringLiteral("quadrosg")},
        {120, {ID_RES_SH}, QStringLiteral("quadrosh")},
        {121, {ID_RES_SI}, QStringLiteral("quadrosi")},
        {122, {ID_RES_SK}, QStringLiteral("quadrosk")},
        {123, {ID_RES_SL}, QStringLiteral("quadrosl")},
        {124, {ID_RES_SM}, QStringLiteral("quadrosm")},
        {125, {ID_RES_SO}, QStringLiteral("quadroso")},
        {126, {ID_RES_SP}, QStringLiteral("quadrosp")},
        {127, {ID_RES_SQ}, QStringLiteral("quadrosq")},
        {128, {ID_RES_SS}, QStringLiteral("quadross")},
        {129, {ID_RES_DI}, QStringLiteral("quadrodi")},
        {130, {ID_RES_ST, ID_RES_ST3, ID_RES_ST2}, QStringLiteral("quadrost")},
        {131, {ID_RES_SV}, QStringLiteral("quadrosv")},
        {132, {ID_RES_SX}, QStringLiteral("quadrosx")},
        {133, {ID_RES_SY}, QStringLiteral("quadrosy")},
    };
    return caselle;
}

// Returns one pair per list entry, in list order, or nothing at all: a single unknown count
// discards the whole result, so callers never take a section that could not be read for an empty
// one.
std::optional<QList<QPair<QString, bool>>>
QuadriCompilati770(const QString& Key, const std::function<std::optional<bool>(const QString& Tabella)>& Presenza,
                   const std::function<QString(int IdRes)>& NomeTabella)
{
    QList<QPair<QString, bool>> r;
    for (const TCaselleQuadro& c : CaselleQuadriFrontespizio()) {
        bool compilato = false;
        // One table with rows is enough. For quadrost, if ID_RES_ST has none and ID_RES_ST3 has
        // four, the box is ticked and ID_RES_ST2 is not queried; a failed count matters only if it
        // comes before the first table with rows.
        for (int id : c.IdRes) {
            const std::optional<bool> righe = haRighe(id, Key, Presenza, NomeTabella);
            if (!righe)
                return std::nullopt;
            if (*righe) {
                compilato = true;
                break;
            }
        }
        r.append({c.Colonna, compilato});
    }
    return r;
}

// Brings the stored boxes up to date without the mask being open. False also covers an empty key
// and unknown counts; in those cases it returns before any column is written.
bool AggiornaQuadriCompilati770(const QString& Key)
{
    const QString tabella = GetNomeTabella(ID_RES_FRONTESPIZIO_770, meNessuno);
    if (tabella.isEmpty() || Key.isEmpty())
        return false;
    const auto compilati = QuadriCompilati770(Key);
    if (!compilati)
        return false;
    // Columns and values run in parallel. Sections without rows are written as an empty string and
    // not left out, so an X from an earlier run is removed once the section's rows are gone.
    QStringList colonne;
    QVariantList valori;
    for (const auto& [colonna, compilato] : *compilati) {
        colonne << colonna;
        valori << (compilato ? QStringLiteral("X") : QString());
    }
    // a declaration whose frontispiece is not written yet gets its boxes when it is
    return UpdateValoreCampo(tabella, QStringLiteral("key1"), Key, colonne, valori);
}

// Shown by entrata when the user enters the confirmation flag field.
QString InfoFlagConferma()
{
    const QString separatore = QStringLiteral("\n\r");
    return QStringLiteral("Il codice fiscale del contribuente deve essere registrato in Anagrafe Tributaria. ")
           + separatore
           + QStringLiteral("La non registrazione comporta lo scarto della dichiarazione in fase di accettazione. ")
           + separatore
           + QStringLiteral("Il “Flag di conferma per l'invio di dichiarazione di soggetti non registrati in Anagrafe "
                            "tributaria” consente, previa impostazione dello stesso, l’invio delle dichiarazioni "
                            "relative a soggetti non registrati in Anagrafe Tributaria.");
}
