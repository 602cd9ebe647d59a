/*
 * Fills the shared AUdati record with a subject's registry card, and moves values between lookup
 * tables, mask fields and section status strings. A card lookup first asks the read-ahead cache,
 * which a living TAnagraficheAnticipate object makes reachable through Anticipo, and otherwise
 * queries the card table and then the "Altri dati" table. For the cache to answer, Leggi must run
 * before the lookups. The table pickers select rows, show them in the grid dialog and copy columns
 * of the row the dialog leaves current, so they close the query only afterwards. A single wait
 * window is shared by the message functions and the rebuild of one section's statuses.
 */
#include "masks/LibDichiarazioneAnno.h"

#include "database/engine/LibDBApi.h"
#include "database/engine/LibDBKey.h"
#include "database/engine/LibRecordDichiarante.h"
#include "database/definitions/LibResUtils.h"
#include "database/schema/LibStatoQuadri.h"
#include "database/engine/UniDataSet.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "frame/LibWaitForm.h"
#include "masks/LibCodiceFiscale.h"
#include "masks/LibDBGridForm.h"
#include "masks/LibMaskApi.h"

#include <QHash>
#include <QSet>
#include <functional>
#include <optional>
#include <utility>

// One result for all lookups: each lookup resets it before doing anything else, even for an empty
// code. A caller that needs two subjects at once must copy the first before asking for the second.
TAUdati AUdati;

namespace {

// Ids given to tabellaDiId: this one is the table of the cards, the next one the table of the
// "Altri dati". Both tables are searched by the same code in key1.
constexpr int ID_RES_AU = 0;
constexpr int ID_RES_AU_ALTRO = 500;

// The one wait window behind MostraMessaggioAttesa, AggiornaMessaggioAttesa and
// ChiudiMessaggioAttesa; null is read as "no window open".
TWaitForm* FormAttesa = nullptr;

// The id is checked first, so an unknown one gives an empty name. Callers take an empty name as
// "no such table" and skip their work without an error.
QString tabellaDiId(int idRes)
{
    return EsisteResInfo(idRes) ? GetNomeTabella(idRes, meNessuno) : QString();
}

// A column of the current row as text; a missing column or a NULL is empty.
QString colonna(const TDataSet* q, const char* nome)
{
    const TField* f = q->FindField(QString::fromLatin1(nome));
    return f && !f->IsNull() ? f->AsString() : QString();
}

// The same through names looked up once: a card is read for every declarant of a file.
QString colonna(TCampiPerNome& campi, const TDataSet* q, const char* nome)
{
    const TField* f = campi.Campo(*q, QString::fromLatin1(nome));
    return f && !f->IsNull() ? f->AsString() : QString();
}

// Selects all the columns of the rows whose key1 equals the code. The caller has to test the
// result for null and owns the query, which it must close on every path.
TUniQuery* rigaPerCodice(const QString& tabella, const QString& codice)
{
    return EseguiQuery(SQLSelect({}) + SQLFrom(tabella)
                           + SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, codice)),
                       false, QString(), false);
}

// Works field by field, not on the address as a whole. A second address with a municipality but no
// CAP keeps its municipality and takes the CAP of the first.
void riempiSecondarioVuoto(QString& secondario, const QString& primario)
{
    if (secondario.isEmpty())
        secondario = primario;
}

// The "Altri dati" fields of the current row of q.
void altriDati(const TDataSet* q, TAUdati& a)
{
    // Static, so the column lookups are kept from one card to the next. leggiAnagrafica has a
    // cache of its own because its rows come from another table.
    static TCampiPerNome campi;
    auto col = [&](const char* nome) { return colonna(campi, q, nome); };
    a.Cod_com0101_saldo = col("codcom3112");
    a.Cod_com0101_acconto = col("com0101ac");
    // Without a code of its own, the advance payment uses the one of the balance, which is why the
    // balance is read first.
    if (a.Cod_com0101_acconto.isEmpty())
        a.Cod_com0101_acconto = a.Cod_com0101_saldo;
    a.Cod_regione = col("cod_region");
    a.Cod_attivita = col("cod_att_");
    a.Cod_quadro = col("cod_quadro");
    a.Studi = col("studi");
    a.Parametri = col("parametri");
    a.Inapplicabilita = col("inapplicab");
    a.Cod_natura_giuridica = col("cod_nat_gi");
    a.Liquidazione_Iva = col("liquidaz");
    a.C_separata = col("c_separata");
    a.MatricolaInps = col("matr_inps");
    a.SedeInps = col("sede_inps");
    a.CodCom_Fusione = col("codcomfus2017");
    a.CodCom_Fusione_Ac = col("codcomfusac");
}

// The table of the "Altri dati", when it exists.
QString tabellaAltriDati()
{
    const QString tabella = tabellaDiId(ID_RES_AU_ALTRO);
    return tabella.isEmpty() || !EsisteTabella(tabella, false) ? QString() : tabella;
}

void leggiAltriDati(const QString& codice)
{
    // A missing table is a normal case: the fields concerned keep the empty values that the reset
    // of AUdati gave them.
    const QString tabella = tabellaAltriDati();
    if (tabella.isEmpty())
        return;
    TUniQuery* q = rigaPerCodice(tabella, codice);
    if (!q)
        return;
    try {
        if (!q->IsEmpty())
            altriDati(q, AUdati);
    } catch (...) {
        // Only closes the query here; the exception goes on to leggiAnagraficaUnica, which logs
        // it.
        ChiudiDataSet(q);
        throw;
    }
    ChiudiDataSet(q);
}

// The card in the current row of q.
void leggiAnagrafica(const TDataSet* q, TAUdati& a)
{
    static TCampiPerNome campi;
    auto col = [&](const char* nome) { return colonna(campi, q, nome); };
    a.Codice_Fiscale = col("key1");
    // A key1 beginning with "#" still identifies the row, but it is not handed out as a tax code:
    // the field stays empty.
    if (a.Codice_Fiscale.startsWith(QLatin1Char('#')))
        a.Codice_Fiscale.clear();
    a.Part_iva = col("part_iva");
    // An 11-character code doubles as the VAT number when part_iva is empty: "12345678901" is
    // copied, a 16-character code is not. This must follow the "#" test, or an 11-character "#"
    // key would end up as a VAT number.
    if (a.Part_iva.isEmpty() && a.Codice_Fiscale.size() == 11)
        a.Part_iva = a.Codice_Fiscale;
    a.Cognome_denominazione = col("cogn_rag_s");
    a.Nome = col("nome");
    a.Datanascita = col("datanascit");
    a.Luogonascita = col("luogonasci");
    a.Prov_nascita = col("prov_nasci");
    a.Sesso = col("sesso");
    a.Telefono = col("telefono");
    a.Fax = col("fax");
    a.Cellulare = col("cellulare");
    a.Email = col("email");

    // The first name alone decides between person and company, and with it which address fields
    // are filled. The fields of the other kind stay as they were, empty after a reset.
    const bool persona = !a.Nome.isEmpty();
    if (persona) {
        a.Cod_comune_residenza = col("codcom");
        a.Cap_residenza = col("cap_r");
        a.Comune_residenza = col("comune_r");
        a.Prov_residenza = col("prov_r");
        a.Ind_residenza = col("ind_r");
        a.Tipo_indirizzo_residenza = col("tipo_r");
        a.Parte_indirizz_residenza = col("indirizz_r");
        a.N_civico_residenza = col("n_civico_r");
        a.Frazione_residenza = col("frazione_r");
        a.Cod_comune_luogo_attivita = col("codcom_df");
        a.Cap_luogo_attivita = col("cap_la");
        a.Comune_luogo_attivita = col("comune_la");
        a.Prov_luogo_attivita = col("prov_la");
        a.Ind_luogo_attivita = col("ind_la");
        a.Tipo_indirizzo_luogo_attivita = col("tipo_la");
        a.Parte_indirizz_luogo_attivita = col("indiriz_la");
        a.N_civico_luogo_attivita = col("n_civic_la");
        a.Frazione_luogo_attivita = col("frazion_la");
        // The place of activity takes each missing part from the residence. This has to come
        // before the copies into group 2 below, which would otherwise receive the gaps.
        riempiSecondarioVuoto(a.Cod_comune_luogo_attivita, a.Cod_comune_residenza);
        riempiSecondarioVuoto(a.Cap_luogo_attivita, a.Cap_residenza);
        riempiSecondarioVuoto(a.Comune_luogo_attivita, a.Comune_residenza);
        riempiSecondarioVuoto(a.Prov_luogo_attivita, a.Prov_residenza);
        riempiSecondarioVuoto(a.Ind_luogo_attivita, a.Ind_residenza);
        riempiSecondarioVuoto(a.Tipo_indirizzo_luogo_attivita, a.Tipo_indirizzo_residenza);
        riempiSecondarioVuoto(a.Parte_indirizz_luogo_attivita, a.Parte_indirizz_residenza);
        riempiSecondarioVuoto(a.N_civico_luogo_attivita, a.N_civico_residenza);
        riempiSecondarioVuoto(a.Frazione_luogo_attivita, a.Frazione_residenza);
    } else {
        a.Cod_comune_sede_Legale = col("codcom");
        a.Cap_sede_Legale = col("cap_sl");
        a.Comune_sede_Legale = col("comune_sl");
        a.Prov_sede_Legale = col("prov_sl");
        a.Ind_sede_Legale = col("ind_sl");
        // For a company the street parts come from the same columns as a person's residence
        // (tipo_r, indirizz_r, n_civico_r, frazione_r), while CAP, municipality, province and full
        // address have columns of their own ending in _sl.
        a.Tipo_sede_Legale = col("tipo_r");
        a.Parte_sede_Legale = col("indirizz_r");
        a.N_civico_sede_Legale = col("n_civico_r");
        a.Frazione_sede_Legale = col("frazione_r");
        a.Cod_comune_domicilio_fiscale = col("codcom_df");
        a.Cap_domicilio_fiscale = col("cap_df");
        a.Comune_domicilio_fiscale = col("comune_df");
        a.Prov_domicilio_fiscale = col("prov_df");
        a.Ind_domicilio_fiscale = col("ind_df");
        // The same sharing holds for the second address: these street parts are read from the
        // columns that give a person's place of activity.
        a.Tipo_domicilio_fiscale = col("tipo_la");
        a.Parte_domicilio_fiscale = col("indiriz_la");
        a.N_civico_domicilio_fiscale = col("n_civic_la");
        a.Frazione_domicilio_fiscale = col("frazion_la");
        riempiSecondarioVuoto(a.Cod_comune_domicilio_fiscale, a.Cod_comune_sede_Legale);
        riempiSecondarioVuoto(a.Cap_domicilio_fiscale, a.Cap_sede_Legale);
        riempiSecondarioVuoto(a.Comune_domicilio_fiscale, a.Comune_sede_Legale);
        riempiSecondarioVuoto(a.Prov_domicilio_fiscale, a.Prov_sede_Legale);
        riempiSecondarioVuoto(a.Ind_domicilio_fiscale, a.Ind_sede_Legale);
        riempiSecondarioVuoto(a.Tipo_domicilio_fiscale, a.Tipo_sede_Legale);
        riempiSecondarioVuoto(a.Parte_domicilio_fiscale, a.Parte_sede_Legale);
        riempiSecondarioVuoto(a.N_civico_domicilio_fiscale, a.N_civico_sede_Legale);
        riempiSecondarioVuoto(a.Frazione_domicilio_fiscale, a.Frazione_sede_Legale);
    }

    a.Cf_estero = col("cf_estero");
    a.Cod_st_estero = col("cod_estero");
    a.St_estero = col("st_estero");
    a.Contea = col("contea");
    a.Res_estera = col("res_estera");
    a.Ind_estera = col("ind_estera");

    // The two groups repeat the addresses under names that don't depend on the kind of subject:
    // group 1 is the residence or the registered office, group 2 the place of activity or the tax
    // domicile. Code that reads the groups needs no test on the first name.
    if (persona) {
        a.Cod_comune_gruppo_1 = a.Cod_comune_residenza;
        a.Cap_gruppo_1 = a.Cap_residenza;
        a.Comune_gruppo_1 = a.Comune_residenza;
        a.Prov_gruppo_1 = a.Prov_residenza;
        a.Ind_gruppo_1 = a.Ind_residenza;
        a.Tipo_gruppo_1 = a.Tipo_indirizzo_residenza;
        a.Parte_ind_gruppo_1 = a.Parte_indirizz_residenza;
        a.N_civico_gruppo_1 = a.N_civico_residenza;
        a.Frazione_gruppo_1 = a.Frazione_residenza;
        a.Cod_comune_gruppo_2 = a.Cod_comune_luogo_attivita;
        a.Cap_gruppo_2 = a.Cap_luogo_attivita;
        a.Comune_gruppo_2 = a.Comune_luogo_attivita;
        a.Prov_gruppo_2 = a.Prov_luogo_attivita;
        a.Ind_gruppo_2 = a.Ind_luogo_attivita;
        a.Tipo_gruppo_2 = a.Tipo_indirizzo_luogo_attivita;
        a.Parte_ind_gruppo_2 = a.Parte_indirizz_luogo_attivita;
        a.N_civico_gruppo_2 = a.N_civico_luogo_attivita;
        a.Frazione_gruppo_2 = a.Frazione_luogo_attivita;
    } else {
        a.Cod_comune_gruppo_1 = a.Cod_comune_sede_Legale;
        a.Cap_gruppo_1 = a.Cap_sede_Legale;
        a.Comune_gruppo_1 = a.Comune_sede_Legale;
        a.Prov_gruppo_1 = a.Prov_sede_Legale;
        a.Ind_gruppo_1 = a.Ind_sede_Legale;
        a.Tipo_gruppo_1 = a.Tipo_sede_Legale;
        a.Parte_ind_gruppo_1 = a.Parte_sede_Legale;
        a.N_civico_gruppo_1 = a.N_civico_sede_Legale;
        a.Frazione_gruppo_1 = a.Frazione_sede_Legale;
        a.Cod_comune_gruppo_2 = a.Cod_comune_domicilio_fiscale;
        a.Cap_gruppo_2 = a.Cap_domicilio_fiscale;
        a.Comune_gruppo_2 = a.Comune_domicilio_fiscale;
        a.Prov_gruppo_2 = a.Prov_domicilio_fiscale;
        a.Ind_gruppo_2 = a.Ind_domicilio_fiscale;
        a.Tipo_gruppo_2 = a.Tipo_domicilio_fiscale;
        a.Parte_ind_gruppo_2 = a.Parte_domicilio_fiscale;
        a.N_civico_gruppo_2 = a.N_civico_domicilio_fiscale;
        a.Frazione_gruppo_2 = a.Frazione_domicilio_fiscale;
    }
    a.Cf_rappresentante_legale = col("cfrapprleg");
}

// ---- cards read ahead

// A card as GetAnagraficaUnica leaves it: found or not, the "Altri dati" either way.
struct TSchedaLetta {
    bool Trovata = false;
    // May hold "Altri dati" values even when Trovata is false, since a code can have a row in that
    // table and none in the card table.
    TAUdati Dati;
};

// Limits how many codes go into one IN list: 1200 codes are read in blocks of 500, 500 and 200,
// each block with at most one statement per table.
constexpr qsizetype SCHEDE_PER_LETTURA = 500;

} // namespace

// The state behind one TAnagraficheAnticipate object, which owns it; the lookups only see it
// through the Anticipo pointer.
struct TAnticipoAnagrafiche {
    QHash<QString, TSchedaLetta> Schede; // by code as the engines compare it
    std::optional<QSet<QString>> Ammesse; // the codes Schede answers; all when not set
    // Counts the calls of Leggi that had at least one usable code, not the statements: one call
    // with 1200 codes adds 1.
    int Letture = 0;
};

namespace {

// Not an owner: it points into the TAnagraficheAnticipate object installed last, and null makes
// each lookup query the database.
TAnticipoAnagrafiche* Anticipo = nullptr;

// The rows of a table whose key1 is one of the codes, each code's first row to leggi.
void righePerCodici(const QString& tabella, const QStringList& codici, QHash<QString, TSchedaLetta>& schede,
                    const std::function<void(const TDataSet*, TSchedaLetta&)>& leggi)
{
    TUniQuery* q = EseguiQuery(SQLSelect({}) + SQLFrom(tabella) +
                                   SQLWhere(SQLCondizioneTestoIn(QStringLiteral("key1"), codici)),
                               false, QString(), false);
    // A null query is raised as an error here, while the single-card path just returns. Without it
    // the codes of the block would stay in the cache as "not found" although nobody had read them.
    if (!q)
        throw EDatabaseError(QStringLiteral("Lettura non riuscita della tabella ") + tabella, TTipoErroreDB::Uso);
    try {
        // Keys are compared folded, so two rows of the table can fall on the same code. Only the
        // first one met is read; a later one would overwrite its values.
        QSet<QString> visti;
        for (q->First(); !q->Eof(); q->Next()) {
            const QString k = TChiaviPreviste::Piegata(colonna(q, "key1"));
            const auto it = schede.find(k);
            // Rows are only matched to entries that leggiAnticipate has already put in the map; a
            // row whose folded key has no entry is passed over.
            if (it == schede.end() || visti.contains(k))
                continue;
            visti.insert(k);
            leggi(q, *it);
        }
    } catch (...) {
        ChiudiDataSet(q);
        throw;
    }
    ChiudiDataSet(q);
}

// The tables a card is read ahead from, each with what its row gives the card: the card
// itself first (none: nothing is read), then the "Altri dati". What is read ahead must be
// watched by the change log: TAnagraficheAnticipate::Tabelle names these.
struct TTabellaScheda {
    int IdRes;
    void (*Leggi)(const TDataSet* q, TSchedaLetta& s);
};
const TTabellaScheda TABELLE_SCHEDA[] = {
    {ID_RES_AU,
     [](const TDataSet* q, TSchedaLetta& s) {
         // Only the row of the card table marks the subject as found. A row in the "Altri dati"
         // alone fills some fields but leaves Trovata false.
         s.Trovata = true;
         leggiAnagrafica(q, s.Dati);
     }},
    {ID_RES_AU_ALTRO, [](const TDataSet* q, TSchedaLetta& s) { altriDati(q, s.Dati); }},
};

// The cards of codici (folded), a statement a table.
void leggiAnticipate(const QStringList& codici, QHash<QString, TSchedaLetta>& schede)
{
    // An empty entry goes in for each code before reading, and those that get no card row stay
    // "not found". A missing subject is thus answered from the cache without another query. For a
    // code already present, the insert also discards the old card, so nothing stale is mixed with
    // the new values.
    for (const QString& c : codici)
        schede.insert(c, {});
    for (const TTabellaScheda& t : TABELLE_SCHEDA) {
        // The "Altri dati" table may be configured but absent from the database, so its name goes
        // through the check for existence; if it is missing, only that step is skipped.
        const QString tabella = t.IdRes == ID_RES_AU_ALTRO ? tabellaAltriDati() : tabellaDiId(t.IdRes);
        if (tabella.isEmpty() && t.IdRes == ID_RES_AU)
            return;
        if (!tabella.isEmpty())
            righePerCodici(tabella, codici, schede, [&t](const TDataSet* q, TSchedaLetta& s) { t.Leggi(q, s); });
    }
}

// The card of a code read ahead; nullptr when it is to be read on its own.
const TSchedaLetta* schedaAnticipata(const QString& codice)
{
    // Null means "not known here, query it", which differs from an entry with Trovata false,
    // meaning "looked up and absent". The pointer leads into the map and holds only until Schede
    // changes, so the caller copies the card at once.
    if (!Anticipo)
        return nullptr;
    const QString k = TChiaviPreviste::Piegata(codice);
    // With a list of admitted codes set, any other code is read on its own, even if its card is in
    // the cache.
    if (k.isEmpty() || (Anticipo->Ammesse && !Anticipo->Ammesse->contains(k)))
        return nullptr;
    const auto it = Anticipo->Schede.constFind(k);
    return it == Anticipo->Schede.constEnd() ? nullptr : &*it;
}

// Shows the rows of a select in the grid dialog; the query stays the caller's.
// An empty lookup table says where its rows are entered.
bool scegliRiga(TUniQuery* q, const QString& titolo, const QString& tabella)
{
    // The text is shown by the dialog when the table has no rows. After a true result the query
    // stands on the chosen row, so the caller reads its columns from q before closing it.
    const QString vuota = QStringLiteral("Tabella vuota: ") + tabella + QStringLiteral(" non contiene righe.\n")
                          + QStringLiteral("Le righe si inseriscono da Archivi > Archivi > Manutenzione tabelle "
                                           "(tabella ")
                          + tabella + QStringLiteral(", \"Modifica\").");
    return ViewDBGridForm(q, QStringList(), QString(), QString(), false, QString(), vuota, -1, QString(), QString(),
                          titolo);
}

TUniQuery* tuttaLaTabella(const QString& tabella)
{
    return EseguiQuery(SQLSelect({}) + SQLFrom(tabella), false, QString(), false);
}

// The column of the current row by 1-based position; empty outside the columns.
QString colonnaNumero(const TDataSet* q, int numero)
{
    // Positions count from 1 and Fields from 0. In a table of three columns, position 3 reads
    // Fields(2) and position 4 gives an empty text, which happens when a caller asks for the
    // column after the last one.
    if (numero < 1 || numero > q->FieldCount())
        return QString();
    const TField& f = q->Fields(numero - 1);
    return f.IsNull() ? QString() : f.AsString();
}

// Common body of the two VediTabella functions. The column is passed as a function because a
// column name can be turned into a position only once the query is open; it is called only after a
// row has been chosen.
void vediTabella(const QString& NomeTabella, const QString& Titolo, int IdMask, const std::function<int(TDataSet*)>& colonnaScelta,
                 int IdMask2, const QStringList& parametri)
{
    if (NomeTabella.isEmpty())
        return;
    TUniQuery* q = nullptr;
    try {
        q = tuttaLaTabella(NomeTabella);
        if (q && scegliRiga(q, Titolo, NomeTabella)) {
            const int numero = colonnaScelta(q);
            SetAsStringByIdMask(IdMask, colonnaNumero(q, numero), true);
            // The second mask field takes the column to the right of the first: with column 1 for
            // the code, column 2 gives the text beside it. If the first was the last column, the
            // second field is written empty.
            if (IdMask2 > 0)
                SetAsStringByIdMask(IdMask2, colonnaNumero(q, numero + 1), true);
        }
    } catch (...) {
        // Errors end here: they are logged with the caller's parameters, and the operator's mask
        // is left with whatever was written up to then.
        LogEccezioneParametri(QStringLiteral("VediTabella"), parametri);
    }
    ChiudiDataSet(q);
}

} // namespace

// Installs its own empty cache and remembers the one in force before, so objects can be nested.
// They must be destroyed in the reverse order of creation, or Anticipo would be left pointing at a
// cache already freed.
TAnagraficheAnticipate::TAnagraficheAnticipate()
    : m_anticipo(std::make_unique<TAnticipoAnagrafiche>()), m_precedente(Anticipo)
{
    Anticipo = m_anticipo.get();
    // before any reading: the statistics it may write would count as another session's commit
    for (const QString& t : Tabelle())
        PreparaRicercaPerChiavi(t);
}

// Gives the names of the configured tables without checking that they exist in the database, so
// the "Altri dati" table is named even where reading would skip it.
QStringList TAnagraficheAnticipate::Tabelle()
{
    QStringList tabelle;
    for (const TTabellaScheda& t : TABELLE_SCHEDA)
        if (const QString n = tabellaDiId(t.IdRes); !n.isEmpty())
            tabelle << n;
    return tabelle;
}

TAnagraficheAnticipate::~TAnagraficheAnticipate()
{
    // The destructor body runs before the members are destroyed, so Anticipo has left this cache
    // by the time it is freed.
    Anticipo = m_precedente;
}

bool TAnagraficheAnticipate::Leggi(const QStringList& Codici, bool Aggiungi)
{
    // Without Aggiungi the new cards replace the earlier ones. This happens even if Codici turns
    // out to be empty, which then leaves an empty cache.
    if (!Aggiungi)
        m_anticipo->Schede.clear();
    QStringList codici;
    QSet<QString> visti;
    for (const QString& c : Codici) {
        // Codes are folded before they are compared, so two spellings that the engines hold equal
        // are asked for once. Empty codes are dropped and the rest keep their order.
        const QString k = TChiaviPreviste::Piegata(c);
        if (!k.isEmpty() && !visti.contains(k)) {
            visti.insert(k);
            codici << k;
        }
    }
    // Nothing to read counts as success and leaves Letture unchanged.
    if (codici.isEmpty())
        return true;
    ++m_anticipo->Letture;
    // cards that cannot be read together are read one at a time, which says why
    try {
        for (qsizetype da = 0; da < codici.size(); da += SCHEDE_PER_LETTURA)
            leggiAnticipate(codici.mid(da, SCHEDE_PER_LETTURA), m_anticipo->Schede);
        return true;
    } catch (...) {
        // The whole cache goes, including cards added by earlier calls. leggiAnticipate has
        // already entered the codes of the failed block as "not found", and keeping them would
        // deny subjects that exist; with the map empty each lookup queries the tables again.
        m_anticipo->Schede.clear();
        return false;
    }
}

void TAnagraficheAnticipate::Dimentica()
{
    // Drops the cards but keeps the list of admitted codes and the count of readings. Until the
    // next Leggi, each lookup queries the database.
    m_anticipo->Schede.clear();
}

void TAnagraficheAnticipate::SoloPer(const QSet<QString>& Codici)
{
    // The codes must already be folded, since schedaAnticipata looks for the folded form in this
    // set. An empty set admits no code at all, unlike a list never set, which admits all. Leggi
    // doesn't apply the list: it limits the answers, not the reading.
    m_anticipo->Ammesse = Codici;
}

int TAnagraficheAnticipate::Letture() const
{
    return m_anticipo->Letture;
}

namespace {

bool leggiAnagraficaUnica(const QString& CodiceFiscale, bool avvisaSeManca)
{
    // Comes before the test on the empty code, so that a refused lookup doesn't leave the previous
    // subject's data in AUdati.
    AUdati = TAUdati();
    bool trovato = false;
    if (CodiceFiscale.isEmpty())
        return false;
    auto avvisa = [&] {
        // The warning is held back for the silent lookup, when ExpoZR is set on the command line,
        // and when the configuration turns it off. The return value is the same in each case.
        if (!avvisaSeManca || PrgConf.CommandLine.ExpoZR || PrgConf.Impostazioni.Globale.DisabilitaSchedaAC)
            return;
        ViewMessaggio({QStringLiteral("E' stata richiesta la scheda anagrafica relativa al"),
                       QStringLiteral("codice fiscale: ") + CodiceFiscale + QStringLiteral(" la scheda non è "),
                       QStringLiteral("presente in Anagrafica centrale"), QString(),
                       QStringLiteral("Per disabilitare questa segnalazione andare nel"),
                       QStringLiteral("menu \"configurazione\" scheda: Anagrafica centrale")},
                      QString(), MSG_KIND_ATTENZIONE);
    };
    TUniQuery* q = nullptr;
    try {
        // A card read ahead replaces the whole of AUdati, "Altri dati" included, and no query is
        // run. An entry marked as not found gives false and the same warning as a query without
        // rows.
        if (const TSchedaLetta* letta = schedaAnticipata(CodiceFiscale)) {
            AUdati = letta->Dati;
            trovato = letta->Trovata;
            if (!trovato)
                avvisa();
            return trovato;
        }
        const QString tabella = tabellaDiId(ID_RES_AU);
        if (tabella.isEmpty())
            return false;
        q = rigaPerCodice(tabella, CodiceFiscale);
        if (!q)
            return false;
        if (!q->IsEmpty()) {
            trovato = true;
            leggiAnagrafica(q, AUdati);
        } else {
            avvisa();
        }
        ChiudiDataSet(q);
        // Read even when the card is missing, so AUdati can hold these fields after a false
        // result, just as it can with a card read ahead.
        leggiAltriDati(CodiceFiscale);
    } catch (...) {
        ChiudiDataSet(q);
        LogEccezioneParametri(QStringLiteral("GetAnagraficaUnica"), {});
    }
    // Tells only about the card: if the card was found and the "Altri dati" then fail, the error
    // is logged and the result is still true.
    return trovato;
}

} // namespace

// The lookup for callers that expect the subject to exist: it tells the operator when the card is
// missing.
bool GetAnagraficaUnica(const QString& CodiceFiscale)
{
    return leggiAnagraficaUnica(CodiceFiscale, true);
}

// The same lookup without the message, for callers that only want to know whether there is a card.
// It overwrites AUdati all the same.
bool CercaAnagraficaUnica(const QString& CodiceFiscale)
{
    return leggiAnagraficaUnica(CodiceFiscale, false);
}

// The description is the second column of the first matching row, whatever its name. A missing
// table, a missing row and a failed read all give an empty text, and a failure isn't logged.
void GetDescrizioneDaTabella(const QString& NomeTabella, const QString& Codice, QString& Descrizione)
{
    Descrizione.clear();
    if (NomeTabella.isEmpty())
        return;
    TUniQuery* q = nullptr;
    try {
        q = rigaPerCodice(NomeTabella, Codice);
        if (q && !q->IsEmpty())
            Descrizione = colonnaNumero(q, 2);
    } catch (...) {
        Descrizione.clear();
    }
    ChiudiDataSet(q);
}

bool VediTabellaAteco(const QString& NomeTabella, QString& Codice, QString& Descrizione)
{
    // Only these two tables have a title of their own; for any other name the dialog is given an
    // empty one.
    QString titolo;
    if (NomeTabella.compare(QLatin1String("tbgen_2007_atecofin"), Qt::CaseInsensitive) == 0)
        titolo = QStringLiteral("\"Vecchi\" codici ATECO");
    else if (NomeTabella.compare(QLatin1String("tbgen_ateco2025"), Qt::CaseInsensitive) == 0)
        titolo = QStringLiteral("\"Nuovi\" codici ATECO");
    TUniQuery* q = nullptr;
    bool scelto = false;
    try {
        q = tuttaLaTabella(NomeTabella);
        if (q && scegliRiga(q, titolo, NomeTabella)) {
            // The table must have the code in its first column and the description in its second.
            // Both outputs keep the caller's values when the dialog is cancelled.
            Codice = colonnaNumero(q, 1);
            Descrizione = colonnaNumero(q, 2);
            scelto = true;
        }
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("VediTabellaAteco"), {QStringLiteral("Nome tabella: ") + NomeTabella});
        scelto = false;
    }
    ChiudiDataSet(q);
    return scelto;
}

void FormattaImportoDueDecimali(const QString& Importo, QString& Risultato)
{
    // Cleared before Importo is read, so the two arguments must not be the same string.
    Risultato.clear();
    // A dot is taken as the decimal mark, not as a thousands separator: "1.234" becomes "1,234".
    const QString t = Importo.trimmed().replace(QLatin1Char('.'), QLatin1Char(','));
    // Read with the program's own number format, never the process locale's.
    double v = 0;
    // Text that isn't a number and a value of zero both give an empty result, so an amount of zero
    // isn't shown as "0,00".
    if (!TryStrToFloat(t, v) || v == 0)
        return;
    // Decimals are completed to two but never cut or rounded: "7" gives "7,00"; "12.5" becomes
    // "12,5", with the comma at index 2 of 4 characters, and gives "12,50"; "3,456" stays as it
    // is.
    const qsizetype virgola = t.indexOf(QLatin1Char(','));
    if (virgola < 0)
        Risultato = t + QStringLiteral(",00");
    else if (virgola == t.size() - 2 && t.at(t.size() - 1).isDigit())
        Risultato = t + QLatin1Char('0');
    else
        Risultato = t;
}

void VerificaCapComune(int IdMaskCap, int IdMaskComune, int IdMaskProvincia, bool Silenzioso)
{
    // An empty CAP ends the check without a message and leaves municipality and province
    // untouched.
    const QString cap = GetAsStringByIdMask(IdMaskCap, false).trimmed();
    if (cap.isEmpty())
        return;
    const QString indicato = GetAsStringByIdMask(IdMaskComune, false).trimmed();
    const QString provinciaIndicata = GetAsStringByIdMask(IdMaskProvincia, false).trimmed();
    QString comune, provincia;
    bool selezionato = false;
    TUniQuery* q = nullptr;
    try {
        q = EseguiQuery(SQLSelect({QStringLiteral("comune"), QStringLiteral("prov")})
                            + SQLFrom(QStringLiteral("tbgen_cfdati15"))
                            + SQLWhere(SQLCondizioneTesto(QStringLiteral("cap"), opUguale, cap)),
                        false, QString(), false);
        // One row for the CAP settles the municipality. It is only proposed here; whether it
        // replaces what the operator typed is decided after the query is closed.
        if (q && q->RecordCount() == 1) {
            q->First();
            comune = colonna(q, "comune");
            provincia = colonna(q, "prov");
            selezionato = true;
        } else if (q && q->RecordCount() > 1) {
            // Several municipalities share the CAP and one is already typed: it is kept as it
            // stands, without being looked for among the rows. The comparison below then finds no
            // difference and asks nothing.
            if (!indicato.isEmpty()) {
                comune = indicato;
                provincia = provinciaIndicata;
                selezionato = true;
            } else {
                if (ViewDBGridForm(q, {QStringLiteral("comune"), QStringLiteral("prov")}, QString(), QString(), false,
                                   QString(), QString(), -1, QString(), QString(),
                                   QStringLiteral("Comuni con lo stesso CAP"),
                                   {QStringLiteral("comune"), QStringLiteral("provincia")})) {
                    // The choice is written at once and the function ends, because this branch is
                    // reached only with an empty municipality, so there is no typed value to
                    // confirm against. The columns are read before the query is closed.
                    SetAsStringByIdMask(IdMaskComune, colonna(q, "comune"), false);
                    SetAsStringByIdMask(IdMaskProvincia, colonna(q, "prov"), false);
                    ChiudiDataSet(q);
                    return;
                }
            }
        }
    } catch (...) {
        ChiudiDataSet(q);
        LogEccezioneParametri(QStringLiteral("VerificaCapComune"), {QStringLiteral("CAP: ") + cap});
        return;
    }
    ChiudiDataSet(q);
    if (selezionato) {
        // The operator is asked only when a municipality was typed and differs by more than case.
        // An empty field is filled without a question, and any answer but yes leaves both fields
        // alone.
        if (!indicato.isEmpty() && indicato.compare(comune, Qt::CaseInsensitive) != 0) {
            if (ViewQueryMessaggioRigheSemplice({QStringLiteral("Esiste una differenza tra i comuni..."),
                                                 QStringLiteral("Selezionato: ") + comune,
                                                 QStringLiteral("Indicato: ") + indicato, QString(),
                                                 QStringLiteral("Lo vuoi sostituire?")},
                                                QString(), MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, 0)
                != MR_YES)
                return;
        }
        SetAsStringByIdMask(IdMaskComune, comune, false);
        SetAsStringByIdMask(IdMaskProvincia, provincia, false);
    } else if (!Silenzioso) {
        ViewMessaggio({QStringLiteral("CAP errato e/o inesistente")}, QString(), MSG_KIND_INFORMAZIONE);
    }
}

void CompilaDatiNascitaDaCodFisc(int IdMaskCodice, int IdMaskCognome, int IdMaskNome, int IdMaskDataNascita,
                                 int IdMaskSesso, int IdMaskComune, int IdMaskProvincia)
{
    // An IdMaskCode of zero or less means the current declarant, whose code comes from the
    // program's state instead of a mask field.
    const QString codice = IdMaskCodice > 0 ? GetAsStringByIdMask(IdMaskCodice, false).trimmed()
                                            : PrgConf.CurrDich.CodFiscReale;
    const QString cognome = GetAsStringByIdMask(IdMaskCognome, false);
    const QString nome = GetAsStringByIdMask(IdMaskNome, false);
    QString catastale, sesso, data;
    // Code, surname and name are checked together; if the check fails no field is written.
    if (!ControllaCodiceFiscaleDatiNascita(codice, cognome, nome, catastale, sesso, data))
        return;
    // For each target an id of zero or less means that the mask has no such field, and it is
    // skipped.
    if (IdMaskDataNascita > 0)
        SetAsStringByIdMask(IdMaskDataNascita, data, false);
    if (IdMaskSesso > 0)
        SetAsStringByIdMask(IdMaskSesso, sesso, false);
    // Date and sex have been written by now: without a place code, or without its row in the
    // table, only municipality and province are left as they were.
    if (catastale.isEmpty())
        return;
    // Sized to the two columns asked for, in the same order: index 0 is the municipality, index 1
    // the province.
    QVariantList valori(2);
    if (!GetValoreCampi(QStringLiteral("tbgen_cfdati15"), QStringLiteral("key1"), catastale,
                        {QStringLiteral("comune"), QStringLiteral("prov")}, valori, false))
        return;
    if (IdMaskComune > 0)
        SetAsStringByIdMask(IdMaskComune, valori.value(0).toString(), false);
    if (IdMaskProvincia > 0)
        SetAsStringByIdMask(IdMaskProvincia, valori.value(1).toString(), false);
}

void VediTabella(const QString& NomeTabella, const QString& Titolo, int IdMask, int NumeroCampo, int IdMask2)
{
    // NumeroCampo counts from 1. It is fixed by the caller, so the open query isn't consulted to
    // find the column.
    vediTabella(NomeTabella, Titolo, IdMask, [NumeroCampo](TDataSet*) { return NumeroCampo; }, IdMask2,
                {QStringLiteral("Nome tabella: ") + NomeTabella, QStringLiteral("IdMask: ") + IntToStr(IdMask),
                 QStringLiteral("Numero campo: ") + IntToStr(NumeroCampo),
                 QStringLiteral("IdMask2: ") + IntToStr(IdMask2)});
}

void VediTabella(const QString& NomeTabella, const QString& Titolo, int IdMask, const QString& NomeCampo, int IdMask2)
{
    vediTabella(NomeTabella, Titolo, IdMask,
                [NomeCampo](TDataSet* q) { return q->FieldByName(NomeCampo).Index() + 1; }, IdMask2,
                {QStringLiteral("Nome tabella: ") + NomeTabella, QStringLiteral("IdMask: ") + IntToStr(IdMask),
                 QStringLiteral("Nome campo: ") + NomeCampo, QStringLiteral("IdMask2: ") + IntToStr(IdMask2)});
}

bool AssegnaCampiDaTabella(const QString& NomeTabella, const QString& CampoChiave, const QVariant& ValoreChiave,
                           const QStringList& NomiCampi, const QList<int>& IdMasks, bool ShowError)
{
    // An unset key is turned down before any query: null, an empty text or a numeric zero return
    // false and leave the masks as they are.
    if (!ValoreChiave.isValid() || ValoreChiave.isNull())
        return false;
    // Text is tested on its own, before the numeric test, because a text such as "000" also
    // converts to the number 0 and would be refused although it is a usable key.
    if (ValoreChiave.typeId() == QMetaType::QString) {
        if (ValoreChiave.toString().isEmpty())
            return false;
    } else if (ValoreChiave.canConvert<double>() && ValoreChiave.toDouble() == 0) {
        return false;
    }
    QVariantList valori(NomiCampi.size());
    if (!GetValoreCampi(NomeTabella, CampoChiave, ValoreChiave, NomiCampi, valori, ShowError))
        return false;
    // Columns and masks are paired by position and the shorter list sets the limit: with three
    // columns and two masks the third value is read but not written.
    for (int i = 0; i < NomiCampi.size() && i < IdMasks.size(); ++i)
        SetAsStringByIdMask(IdMasks[i], valori.value(i).toString(), ShowError);
    return true;
}

void ImpostaStatoSQAnnoPrecedente(int IdRes, const QList<int>& Quadri)
{
    // Only the front-page table carries the status strings handled here; with any other id the
    // function does nothing.
    if (IdRes != ID_RES_FRONTESPIZIO)
        return;
    TUniTable* t = nullptr;
    try {
        const QString tabella = GetNomeTabella(IdRes, meNessuno);
        if (tabella.isEmpty())
            return;
        t = ApriTabella(tabella, QStringLiteral("Impostazione stato quadri anno precedente"), true, false, true, true);
        if (!t)
            return;
        for (t->First(); !t->Eof(); t->Next()) {
            TField& f = t->FieldByName(QStringLiteral("statosq"));
            const QString prima = f.IsNull() ? QString() : f.AsString();
            QString stati = prima;
            // Both "O" and "V" become "V", and any other character becomes "O": "OVX " turns into
            // "VVOO". The result isn't stable, since a second run would turn the remaining "O"
            // into "V" as well, so it must be run once for a given table.
            for (QChar& c : stati)
                c = (c == QLatin1Char('O') || c == QLatin1Char('V')) ? QLatin1Char('V') : QLatin1Char('O');
            // A short string ends before some sections: those read "V" already.
            for (int n : Quadri)
                if (n >= 4 && n <= 99 && n <= stati.size())
                    stati[n - 1] = QLatin1Char('V');
            // Rows whose string comes out the same are not put into edit, which spares a write for
            // each of them.
            if (stati == prima)
                continue;
            t->Edit();
            f.SetAsString(stati);
            t->Post();
        }
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ImpostaStatoSQAnnoPrecedente"),
                              {QStringLiteral("IdRes: ") + IntToStr(IdRes)});
    }
    // Outside the try, so the table is released after an error too; rows posted before the error
    // are not undone here.
    if (t)
        UnlockTabella(t);
}

void RicostuisciStatusCompletoByIdFile(int IdRes)
{
    // Sections run from 3 to 99, the same range that RicostuisciStatusCompleto goes through.
    if (IdRes < 3 || IdRes > 99)
        return;
    TUniQuery* q = nullptr;
    try {
        const QString tabella = tabellaDiId(IdRes);
        MostraMessaggioAttesa(QStringLiteral("Ricostruzione stato di compilazione: ") + tabella);
        const QString stato = tabellaDiId(ID_RES_FRONTESPIZIO);
        // The statuses are rebuilt only if the section's table exists and has rows, while the
        // codes to go through come from the front-page table, not from the section's own.
        if (!tabella.isEmpty() && !stato.isEmpty() && EsisteTabella(tabella, false) && GetNumeroRecord(tabella) > 0) {
            q = EseguiQuery(SQLSelect({QStringLiteral("key1")}) + SQLFrom(stato), false, QString(), false);
            if (q) {
                const int totale = q->RecordCount();
                int numero = 0;
                for (q->First(); !q->Eof(); q->Next()) {
                    ++numero;
                    const QString codice = q->Fields(0).AsString();
                    // The window is refreshed at records 50, 100, 150 and so on, so that a long
                    // list isn't slowed down by the messages.
                    if (numero % 50 == 0)
                        AggiornaMessaggioAttesa(QStringLiteral("Codice fiscale: ") + codice
                                                + QStringLiteral("    - Record: ") + IntToStr(numero)
                                                + QStringLiteral(" di ") + IntToStr(totale));
                    if (codice.isEmpty())
                        continue;
                    UpdateStatusSQ(IdRes, codice);
                    // For the front page, section 99 is brought up to date for the same code as
                    // well.
                    if (IdRes == ID_RES_FRONTESPIZIO)
                        UpdateStatusSQ(99, codice);
                }
            }
        }
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("RicostuisciStatusCompletoByIdFile"),
                              {QStringLiteral("IdRes: ") + IntToStr(IdRes)});
    }
    // Closes the shared wait window, even one that was already open before this call; it is
    // reached after an error too.
    ChiudiMessaggioAttesa();
    ChiudiDataSet(q);
}

// Returns how many codes were gone through to the end, 0 when there was nothing to do and -1 after
// an error, even if some codes had been done before it.
int RicostuisciStatusCompleto()
{
    TWaitForm* attesa = nullptr;
    TUniQuery* q = nullptr;
    int rifatti = 0;
    try {
        attesa = CreateWaitForm(QStringLiteral("Ricostruzione stati di compilazione"));
        const QString stato = tabellaDiId(ID_RES_FRONTESPIZIO);
        if (!stato.isEmpty())
            q = EseguiQuery(SQLSelect({QStringLiteral("key1")}) + SQLFrom(stato), false, QString(), false);
        if (q && !q->IsEmpty()) {
            const int totale = q->RecordCount();
            int numero = 0;
            bool fine = false;
            for (q->First(); !q->Eof() && !fine; q->Next()) {
                ++numero;
                const QString codice = q->Fields(0).AsString();
                // Rows without a code advance the record number shown to the operator but not the
                // count returned.
                if (codice.isEmpty())
                    continue;
                SetTextWaitForm(attesa, 2,
                                QStringLiteral("Record: ") + IntToStr(numero) + QStringLiteral(" di ") + IntToStr(totale));
                SetTextWaitForm(attesa, 3, codice);
                for (int n = 3; n <= 99 && !fine; ++n) {
                    SetTextWaitForm(attesa, 4, QStringLiteral("Quadro: ") + IntToStr(n) + QStringLiteral(" di 99"));
                    // Ids in the range that have no table are passed over. Unlike the rebuild of a
                    // single section, this doesn't ask whether the table exists or has rows.
                    const QString tabella = tabellaDiId(n);
                    if (tabella.isEmpty())
                        continue;
                    SetTextWaitForm(attesa, 5, QStringLiteral("Tabella: ") + tabella);
                    UpdateStatusSQ(n, codice);
                    // Checked after each section, so that closing the program stops the work
                    // within one code instead of at the end of the list. It ends both loops, and
                    // the code being worked on isn't counted.
                    fine = ApplicazioneTerminata;
                }
                if (!fine)
                    ++rifatti;
            }
        }
    } catch (...) {
        LogEccezione(QStringLiteral("RicostuisciStatusCompleto"));
        rifatti = -1;
    }
    ChiudiDataSet(q);
    FreeWaitForm(attesa);
    return rifatti;
}

void MostraMessaggioAttesa(const QString& Messaggio)
{
    // The first message wins: a call made while the window is open changes neither its text nor
    // its title. The text of an open window is changed with AggiornaMessaggioAttesa.
    if (FormAttesa)
        return;
    FormAttesa = CreateWaitForm(Messaggio, 100, 100);
    if (FormAttesa && FormAttesa->Finestra)
        FormAttesa->Finestra->setLine(UiProgressLine::WindowTitle, QStringLiteral("Attenzione"));
    SetTextWaitForm(FormAttesa, 1, Messaggio);
}

void AggiornaMessaggioAttesa(const QString& Messaggio)
{
    // Does nothing when no window is open, so loops can report progress without knowing whether a
    // message is shown.
    if (FormAttesa)
        SetTextWaitForm(FormAttesa, 1, Messaggio);
}

void ChiudiMessaggioAttesa()
{
    // Calls aren't counted: one close ends the window, however many times MostraMessaggioAttesa
    // was called.
    if (FormAttesa)
        FreeWaitForm(FormAttesa);
}

bool MessaggioAttesaAperto()
{
    return FormAttesa != nullptr;
}
