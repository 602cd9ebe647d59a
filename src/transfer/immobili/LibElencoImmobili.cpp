/*
 * Turns the answer of a property lookup into rows that can be browsed, compared with the land and
 * building sections, and copied into them. AggiornaElencoImmobili obtains the XML and has it
 * stored; GetElencoImmobili rebuilds from it a virtual table for one kind of property, and
 * CreaElencoImmobiliConElementoCorrispondente marks each row with the matching section element.
 * The update routine writes a picked row to the open mask, the add routine writes the ticked rows
 * to the section table. Both need a stored list first. The list is looked up by the real code,
 * section rows by the code exactly as passed in.
 */
#include "transfer/immobili/LibElencoImmobili.h"

#include "database/definitions/LibResUtils.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/LibDBKey.h"
#include "database/engine/LibTransazione.h"
#include "database/engine/VirtualTable.h"
#include "database/schema/LibDbSchema.h"
#include "database/schema/LibSchemaTabelle.h"
#include "database/windows/LibSelectForm.h"
#include "frame/LibFormati.h"
#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibIniUtils.h"
#include "frame/LibMessaggi.h"
#include "frame/LibSistema.h"
#include "frame/LibUtils.h"
#include "frame/LibWaitForm.h"
#include "masks/LibCodiceFiscale.h"
#include "masks/LibDBGridForm.h"
#include "masks/LibMaskApi.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskObjs.h"
#include "transfer/LibSyncroXml.h"
#include "transfer/immobili/LibPrepagato.h"

#include <QDateTime>
#include <QDomElement>
#include <QFile>
#include <QLabel>
#include <QSet>

namespace {

// ---------------------------------------------------------------- the list's columns

// Where a column's value comes from, relative to the property, municipality or subject.
enum class Fonte { Vuoto, Comune, Immobile, Soggetto };
// One column of the list together with the place in the XML its text is read from. The same entry
// serves as field definition in ColonneElencoImmobili and as reading rule in GetElencoImmobili, so
// the two cannot drift apart.
struct TColonna {
    const char* nome;
    // Length of the text field, handed unchanged to TCampoDef.
    int larghezza;
    Fonte fonte;
    const char* percorso;  // child element; empty: the node itself
    const char* attributo; // empty: the element's text
};

// Order matters: GetElencoImmobili fills the fields by position. The first column has no source in
// the XML and stays empty there; CreaElencoImmobiliConElementoCorrispondente fills it on its own
// copy with a key2 value or "Nuovo".
const TColonna COLONNE_INIZIO[] = {
    {"Elemento_corrispondente", 6, Fonte::Vuoto, "", ""},
    {"Codice_comune", 5, Fonte::Comune, "", "codcom"},
    {"Codice_conserv", 5, Fonte::Comune, "", "codcons"},
    {"Codice_conserv_dh", 5, Fonte::Comune, "", "codcons-dh"},
    {"Prov_conserv", 5, Fonte::Comune, "", "pr-cons"},
    {"Desc_comune", 40, Fonte::Comune, "DescCom", ""},
    {"Sigla_prov", 2, Fonte::Comune, "SiglaProv", ""},
    {"Desc_prov", 20, Fonte::Comune, "DescProv", ""},
    {"Titolarità", 60, Fonte::Immobile, "Titolarita", ""},
    {"Ubicazione", 50, Fonte::Immobile, "Ubicazione", ""},
    {"Ubicazione_sezione", 20, Fonte::Immobile, "Ubicazione", "sezione"},
    {"Foglio", 10, Fonte::Immobile, "Foglio", ""},
    {"Foglio_sez_urbana", 5, Fonte::Immobile, "Foglio", "sez-urbana"},
    {"Mappale", 5, Fonte::Immobile, "Mappale", ""},
    {"Sub", 2, Fonte::Immobile, "Sub", ""},
    {"Partita", 5, Fonte::Immobile, "Partita", ""},
    {"Categoria", 15, Fonte::Immobile, "Categoria", ""},
    {"Categoria_codice", 3, Fonte::Immobile, "Categoria", "codice"},
    {"Categoria_descr", 20, Fonte::Immobile, "Categoria", "descrizione"},
    {"Categoria_zone", 10, Fonte::Immobile, "Categoria", "zona"},
    {"Classe", 2, Fonte::Immobile, "Classe", ""},
    {"Consistenza", 10, Fonte::Immobile, "Consistenza", ""},
    {"Consistenza_ha", 10, Fonte::Immobile, "Consistenza", "ha"},
    {"Consistenza_ca", 10, Fonte::Immobile, "Consistenza", "ca"},
    {"Consistenza_are", 10, Fonte::Immobile, "Consistenza", "are"},
    {"Consistenza_um", 10, Fonte::Immobile, "Consistenza", "um"},
    {"Consistenza_valore", 10, Fonte::Immobile, "Consistenza", "valore"},
};
const TColonna COLONNE_FABBRICATI[] = {
    {"Rendita_catastale", 15, Fonte::Immobile, "RenditaCatastale", ""},
    {"Rendita_catastale_divisa", 5, Fonte::Immobile, "RenditaCatastale", "divisa"},
    {"Rendita_catastale_nota1", 20, Fonte::Immobile, "RenditaCatastale", "nota1"},
};
// Land has two incomes where a building has one, so this block takes six fields against three.
const TColonna COLONNE_TERRENI[] = {
    {"Rendita_agraria", 15, Fonte::Immobile, "RenditaAgraria", ""},
    {"Rendita_agraria_divisa", 5, Fonte::Immobile, "RenditaAgraria", "divisa"},
    {"Rendita_agraria_nota1", 20, Fonte::Immobile, "RenditaAgraria", "nota1"},
    {"Rendita_dominicale", 15, Fonte::Immobile, "RenditaDominicale", ""},
    {"Rendita_dominicale_divisa", 5, Fonte::Immobile, "RenditaDominicale", "divisa"},
    {"Rendita_dominicale_nota1", 20, Fonte::Immobile, "RenditaDominicale", "nota1"},
};
// These values belong to the subject, so they repeat on every row of the same subject.
const TColonna COLONNE_FINE[] = {
    {"Codice_fiscale", 16, Fonte::Soggetto, "CF", ""},
    {"Denominazione", 60, Fonte::Soggetto, "denominazione", ""},
    {"Sede", 30, Fonte::Soggetto, "sede", ""},
    {"Cognome", 40, Fonte::Soggetto, "Cognome", ""},
    {"Nome", 20, Fonte::Soggetto, "Nome", ""},
    {"Luogo_nascita", 40, Fonte::Soggetto, "LuogoNascita", ""},
    {"Dati_aggiornati_al", 12, Fonte::Soggetto, "", "dati-aggiornati-al"},
    {"PF_PG", 1, Fonte::Soggetto, "", "PFPG"},
};

// Joins the common start, the block of the kind and the common end; whatever is not teiTerreni
// gets the building block. Field positions therefore depend on the kind: Codice_fiscale has index
// 27 + 3 = 30 for buildings but 27 + 6 = 33 for land. Code that must work for both kinds has to
// find the later columns by name.
QList<TColonna> colonne(int tipo)
{
    QList<TColonna> r;
    for (const TColonna& c : COLONNE_INIZIO)
        r << c;
    if (tipo == teiTerreni)
        for (const TColonna& c : COLONNE_TERRENI)
            r << c;
    else
        for (const TColonna& c : COLONNE_FABBRICATI)
            r << c;
    for (const TColonna& c : COLONNE_FINE)
        r << c;
    return r;
}

QString valore(const QDomNode& nodo, const TColonna& c)
{
    // Paths and attribute names in the column tables are plain ASCII, so Latin-1 decoding is
    // enough for them. The nome member is not: "Titolarità" has an accent and needs UTF-8.
    const QString percorso = QString::fromLatin1(c.percorso);
    const QString attributo = QString::fromLatin1(c.attributo);
    // Three cases, by example: Foglio has a path and no attribute, so the text of the child is
    // read; Codice_comune has an attribute and no path, so codcom is read from the node itself;
    // Foglio_sez_urbana has both, so sez-urbana is read from the child Foglio.
    if (attributo.isEmpty())
        return XMLGetNodeValue(nodo, percorso);
    return percorso.isEmpty() ? XMLGetNodeAttributeValue(nodo, attributo)
                              : XMLGetNodeAttributeValue2(nodo, percorso, attributo);
}

// ---------------------------------------------------------------- the stored document

const QString P_TRANSAZIONE = QStringLiteral("WSRBS/TRANSAZIONE");
const QString P_RECACCOUNT = QStringLiteral("WSRBS/TRANSAZIONE/RECACCOUNT");
const QString P_PAGINAZIONE = QStringLiteral("WSRBS/TRANSAZIONE/RISPOSTA/Paginazione");
const QString P_PRODOTTO = QStringLiteral("WSRBS/TRANSAZIONE/RISPOSTA/Prodotto");

// The stored list belongs to the person: a declaration's extended code (the real
// code, "_" and more) reads the list of its real code.
QString codiceElenco(const QString& CodiceFiscale)
{
    return GetCodFiscReale(CodiceFiscale.trimmed());
}

// The root element of the stored answer when it has something under it.
QDomElement radiceElenco(const QString& CodiceFiscale, QDomDocument& doc)
{
    // A null element is returned alike for no stored list, an empty text and a root without
    // children, so callers have a single case to test.
    const QString cf = codiceElenco(CodiceFiscale);
    if (!EsisteElencoImmobili(cf))
        return QDomElement();
    const QString xml = GetFileXMLElencoImmobili(cf);
    if (xml.isEmpty())
        return QDomElement();
    // The document is the caller's object, so that it lives as long as the caller walks the nodes
    // taken from it.
    doc = XMLLoadData(xml);
    const QDomElement radice = doc.documentElement();
    return radice.hasChildNodes() ? radice : QDomElement();
}

// Every property of every municipality of every subject, in document order.
template <class F> void perOgniImmobile(const QDomNode& prodotto, F&& f)
{
    // The wildcards accept any element name at each level, so only the nesting counts. The
    // callback runs before this function returns, which lets the callers' lambdas capture their
    // locals by reference.
    for (const QDomNode& soggetto : XMLSelectNodes(prodotto, QStringLiteral("Soggetti/*")))
        for (const QDomNode& comune : XMLSelectNodes(soggetto, QStringLiteral("elenco-comuni/*")))
            for (const QDomNode& immobile : XMLSelectNodes(comune, QStringLiteral("elenco-immobili/*")))
                f(soggetto, comune, immobile);
}

// ---------------------------------------------------------------- properties to elements

const QString NUOVO = QStringLiteral("Nuovo");

std::function<QString(int)>& generatoreId()
{
    // Being local to the function, the object is built at first use and does not depend on the
    // order in which globals are initialised. It starts empty, which nuovoId takes as "use the
    // built-in generators".
    static std::function<QString(int)> g;
    return g;
}

// One candidate identifier for a new element, not checked for being free: aggiungiDaElenco
// compares it with the ones in use and asks again on a clash.
QString nuovoId(int tipo)
{
    if (generatoreId())
        return generatoreId()(tipo);
    return tipo == teiTerreni ? GeneraIdTerreno() : GeneraIdFabbricato();
}

// Values that differ only in case, trailing blanks or by being missing are the same
// identifier, as the section tables compare text.
QString chiaveConfronto(const QVariant& v)
{
    // Null and empty text give the same key, and so do "A1  " and "a1". Leading blanks are kept
    // and still make a difference.
    QString s = v.isNull() ? QString() : VariantToStr(v);
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s.toCaseFolded();
}

// One rule for carrying a list value into a section element. The text comes from the list column,
// or from the constant when da is empty, and goes to each target column named for the chosen
// destination. The da names are decoded as Latin-1, so they must be ASCII; that is why the
// accented "Titolarità" is read separately in valoriElemento.
struct TValore {
    const char* da; // list column, or empty for a constant
    const char* costante;
    // For example "1234.56" is passed on as "1234,56".
    bool virgola;         // "." turned into ","
    // When this is empty the rule does not apply to the mask: the "X" flags are written to the
    // table only.
    const char* maschera; // comma-separated mask columns
    const char* tabella;  // comma-separated table columns
};

// All five columns used to match land (codicecomu, sezione, foglio, numero, partitacat) are among
// the targets here. Dropping one would leave new elements without part of the key that the next
// comparison looks for.
const TValore VALORI_TERRENI[] = {
    {"Codice_comune", "", false, "codicecomu", "codicecomu"},
    {"Ubicazione_sezione", "", false, "sezione", "sezione"},
    {"Foglio", "", false, "foglio", "foglio"},
    {"Mappale", "", false, "numero", "numero"},
    {"Partita", "", false, "partitacat", "partitacat"},
    {"Categoria", "", false, "qualita", "qualita"},
    {"Rendita_agraria", "", true, "valoreagr", "valoreagr"},
    {"Rendita_dominicale", "", true, "valoredom", "valoredom,valorevena"},
    {"", "X", false, "", "soggirpef,soggici"},
};
// As with land, the five matching columns are all written; for buildings the last one is
// subalterno instead of partitacat.
const TValore VALORI_FABBRICATI[] = {
    {"Codice_comune", "", false, "codicecomu", "codicecomu"},
    {"Ubicazione", "", false, "indirizzo", "indirizzo"},
    {"Ubicazione_sezione", "", false, "sezione", "sezione"},
    {"Foglio", "", false, "foglio", "foglio"},
    {"Mappale", "", false, "numero", "numero"},
    {"Sub", "", false, "subalterno", "subalterno"},
    {"Categoria_codice", "", false, "categoriac", "categoriac"},
    {"Rendita_catastale", "", true, "rendita,renditair", "rendita,renditair"},
    {"", "X", false, "", "soggirpef,soggici"},
};

// The columns and values one property gives an element (mask or table columns).
QList<QPair<QString, QString>> valoriElemento(TDataSet& riga, int tipo, bool maschera)
{
    // Works on the record the data set stands on and does not move it. The result is a list of
    // pairs and not a map, because one source may feed several columns: Rendita_dominicale goes to
    // valoredom in the mask, but to both valoredom and valorevena in the table.
    QList<QPair<QString, QString>> r;
    const auto aggiungi = [&](const TValore& v) {
        const QString colonne = QString::fromLatin1(maschera ? v.maschera : v.tabella);
        if (colonne.isEmpty())
            return;
        QString testo =
            *v.da ? riga.FieldByName(QString::fromLatin1(v.da)).AsString() : QString::fromLatin1(v.costante);
        if (v.virgola)
            testo.replace(QLatin1Char('.'), QLatin1Char(','));
        for (const QString& c : colonne.split(QLatin1Char(',')))
            r << qMakePair(c, testo);
    };
    if (tipo == teiTerreni)
        for (const TValore& v : VALORI_TERRENI)
            aggiungi(v);
    else
        for (const TValore& v : VALORI_FABBRICATI)
            aggiungi(v);
    // The share is added only when it can be worked out. Otherwise both columns are missing from
    // the result, and an element being updated keeps the share it already has.
    const QString quota = PercentualeDaTitolarita(riga.FieldByName(QStringLiteral("Titolarità")).AsString());
    if (!quota.isEmpty())
        r << qMakePair(QStringLiteral("possesso"), quota) << qMakePair(QStringLiteral("possesso1_"), quota);
    return r;
}

const QString RIGA_MANCA_1 = QStringLiteral("Per popolare la tabella elenco terreni/fabbricati,");
const QString RIGA_MANCA_3 = QStringLiteral("attraverso il menù \"Nuova richiesta\"");

QString nessunoDelTipo(int tipo)
{
    return tipo == teiTerreni ? QStringLiteral("Nessun terreno presente in visura")
                              : QStringLiteral("Nessun fabbricato presente in visura");
}

void messaggioElencoMancante()
{
    ViewMessaggio({QStringLiteral("Elenco immobili da visura non presente in tabella"), RIGA_MANCA_1,
                   QStringLiteral("è necessario effettuare l'operazione di acquisto elenco immobili,"), RIGA_MANCA_3});
}

QString sottoTitolo(const TElencoImmobili& e)
{
    return QStringLiteral("Ultima visura effettuata il: ") + e.Info.Transazione.Data;
}

// Lets the user pick one property and copies it into the open mask; it does not write to the
// section table itself. The result is true only when the grid was confirmed and the values were
// handed to the mask. KeyElemento 0 means there is no current element to look for.
bool aggiornaDaRintraccio(const QString& CodiceFiscale, int KeyElemento, int IdRes, int tipo, const QString& routine)
{
    TVirtualTable* corrispondenze = nullptr;
    std::unique_ptr<TElencoImmobili> elenco;
    bool ok = false;
    try {
        if (!EsisteElencoImmobili(codiceElenco(CodiceFiscale))) {
            messaggioElencoMancante();
            // The early exits in this block come before the comparison table is created, so there
            // is nothing to release by hand; the list is held by a smart pointer.
            return false;
        }
        elenco = GetElencoImmobili(codiceElenco(CodiceFiscale), tipo);
        if (!elenco) {
            ViewMessaggio({nessunoDelTipo(tipo)});
            return false;
        }
        corrispondenze = CreaElencoImmobiliConElementoCorrispondente(CodiceFiscale, elenco->ListaImmobili, IdRes, tipo);
        if (corrispondenze) {
            const QString intestazione = tipo == teiTerreni
                                             ? QStringLiteral("Aggiorna terreno da elenco visura catastale")
                                             : QStringLiteral("Aggiorna fabbricato da elenco visura catastale");
            // With a current element, the grid also receives its number and the column to look it
            // up in, so that the search concerns the row already matched to that element.
            if (ViewDBGridForm(corrispondenze, corrispondenze->FieldNames(), sottoTitolo(*elenco), intestazione, true,
                               QString(), QString(), -1, KeyElemento != 0 ? IntToStr(KeyElemento) : QString(),
                               KeyElemento != 0 ? QStringLiteral("Elemento_corrispondente") : QString(), QString())) {
                // The values are read from the record on which the comparison table stands once
                // the grid has closed, so nothing may move that table in between.
                for (const auto& [campo, testo] : valoriElemento(*corrispondenze, tipo, true))
                    ImpostaCampoMaschera(campo, testo);
                ok = true;
            }
        }
    } catch (...) {
        LogEccezione(routine);
        ok = false;
    }
    UnlockTabella(corrispondenze);
    return ok;
}

// Writes the ticked properties to the section table: rows matched to an element update it, "Nuovo"
// rows create one. After the choice and the confirmation, the section is opened, the identifiers
// in use are collected, and all writes run in a single transaction. True means that it was
// committed and at least one element was written.
bool aggiungiDaElenco(const QString& CodiceFiscale, int KeyElemento, int IdRes, int tipo,
                      bool& ElementoCorrenteAggiornato, const QString& routine)
{
    // Cleared before anything can fail, so a cancelled or refused operation leaves the caller with
    // false.
    ElementoCorrenteAggiornato = false;
    TVirtualTable* corrispondenze = nullptr;
    TVirtualTable* scelte = nullptr;
    TUniTable* sezione = nullptr;
    TWaitForm* attesa = nullptr;
    QString nomeTabella;
    bool ok = false;
    try {
        if (!EsisteElencoImmobili(codiceElenco(CodiceFiscale))) {
            ViewMessaggio({QStringLiteral("Elenco non presente in tabella"), RIGA_MANCA_1,
                           QStringLiteral("è necessario effettuare l'operazione di rintraccio immobili"),
                           RIGA_MANCA_3});
            return false;
        }
        nomeTabella = GetNomeTabella(IdRes, meNessuno);
        if (nomeTabella.isEmpty())
            return false;
        // The list is fetched with the real code, while the comparison below gets the code as
        // passed, because that is the key1 of the section's elements.
        const std::unique_ptr<TElencoImmobili> elenco = GetElencoImmobili(codiceElenco(CodiceFiscale), tipo);
        if (!elenco) {
            ViewMessaggio({nessunoDelTipo(tipo)});
            return false;
        }
        corrispondenze = CreaElencoImmobiliConElementoCorrispondente(CodiceFiscale, elenco->ListaImmobili, IdRes, tipo);
        if (!corrispondenze)
            return false;
        const QString intestazione = tipo == teiTerreni
                                         ? QStringLiteral("Aggiungi terreno da elenco visura catastale")
                                         : QStringLiteral("Aggiungi fabbricato da elenco visura catastale");
        scelte = ViewSelectForm(QString(), intestazione, QString(), {}, corrispondenze, {}, true, sottoTitolo(*elenco),
                                KeyElemento != 0 ? QStringLiteral("Elemento_corrispondente") : QString(),
                                KeyElemento != 0 ? IntToStr(KeyElemento) : QString());
        // A return from inside the block skips the releases at the end of the function, so from
        // here on each early exit has to release the tables already obtained.
        if (!scelte) {
            UnlockTabella(corrispondenze);
            return false;
        }
        const QString prima = tipo == teiTerreni
                                  ? QStringLiteral("I terreni non presenti nell'archivio verranno inseriti.")
                                  : QStringLiteral("I fabbricati non presenti nell'archivio verranno inseriti.");
        if (ViewQueryMessaggioRighe(
                {prima, QString(),
                 QStringLiteral("Mentre le informazioni degli elementi già presenti saranno aggiornate."), QString(),
                 QStringLiteral("Si vuole proseguire?")},
                QString(), MSG_KIND_INFORMAZIONE, {BTN_SI, BTN_NO}, BTN_SI,
                {QStringLiteral("Si"), QStringLiteral("No")}) == MR_NO) {
            UnlockTabella(scelte);
            UnlockTabella(corrispondenze);
            return false;
        }
        // Highest element number in use for this code, or 0 when there is none. New elements
        // continue from it: with 7 as the highest, two new rows become 8 and 9. Gaps left by
        // removed elements are not filled.
        int ultimo = SQLGetMax(nomeTabella, QStringLiteral("key2"),
                               SQLCondizioneTesto(QStringLiteral("key1"), opUguale, CodiceFiscale), 0)
                         .toInt();
        sezione = ApriTabella(nomeTabella, QStringLiteral("Aggiornamento record: ") + CodiceFiscale, true, false, true,
                              false);
        if (!sezione) {
            UnlockTabella(scelte);
            UnlockTabella(corrispondenze);
            return false;
        }
        // identifiers already given in the table: a new element never repeats one
        const QString colonnaId = tipo == teiTerreni ? QStringLiteral("idterreno") : QStringLiteral("idfabbrica");
        QSet<QString> idUsati;
        if (TField* f = sezione->FindField(colonnaId))
            for (sezione->First(); !sezione->Eof(); sezione->Next())
                idUsati.insert(f->AsString());

        attesa = CreateWaitForm(QStringLiteral("Creazione nuovi elementi da elenco visura"));
        // Counts the rows posted, both updated and created.
        int conta = 0;
        bool interrotto = false;
        // the chosen properties go in together or not at all: a stop half-way keeps none
        TTransazione transazione;
        if (!transazione.Inizia())
            interrotto = true;
        for (scelte->First(); !scelte->Eof() && !interrotto; scelte->Next()) {
            TField* sel = scelte->FindField(QStringLiteral("camposelezione"));
            if (!sel || !sel->AsBoolean())
                continue;
            // Matched rows hold a number, the others the text "Nuovo", which cannot be converted
            // and so gives 0. Element numbers given here start from 1, so 0 is free to mean
            // "create".
            const int elemento =
                StrToIntDef(scelte->FieldByName(QStringLiteral("Elemento_corrispondente")).AsString(), 0);
            if (elemento != 0) {
                // The element may have disappeared between the comparison and this point. In that
                // case the whole import stops, instead of writing the values to whatever record is
                // current.
                if (!sezione->Locate(QStringLiteral("key1;key2"), QVariantList{CodiceFiscale, elemento},
                                     loCaseInsensitive)) {
                    ViewMessaggio({QStringLiteral("Elemento non trovato in fase di aggiornamento record"),
                                   QStringLiteral("Codice fiscale: ") + CodiceFiscale,
                                   QStringLiteral("Elemento: ") + IntToStr(elemento)},
                                  QString(), MSG_KIND_ERRORE);
                    interrotto = true;
                    break;
                }
                sezione->Edit();
                SetTextWaitForm(attesa, 2, QStringLiteral("Aggiornamento elemento: ") + IntToStr(elemento));
                if (elemento == KeyElemento)
                    ElementoCorrenteAggiornato = true;
            } else {
                sezione->Append();
                ++ultimo;
                SetTextWaitForm(attesa, 2, QStringLiteral("Creazione elemento: ") + IntToStr(ultimo));
                QString id;
                // seven random digits repeat within a large table sooner than one expects
                do
                    id = nuovoId(tipo);
                while (idUsati.contains(id));
                // Registered at once, so that the next new element of the same run cannot receive
                // it either.
                idUsati.insert(id);
                // The key is the code as passed, not the real code of the list, so the elements
                // land under the declaration being worked on.
                SetValoreCampo(sezione, {QStringLiteral("key1"), QStringLiteral("key2"), colonnaId},
                               {CodiceFiscale, ultimo, id}, true);
            }
            QStringList nomi;
            QVariantList valori;
            // Names and values are parallel lists: entry i of one belongs to entry i of the other.
            // Columns not listed keep their content when an existing element is edited.
            for (const auto& [campo, testo] : valoriElemento(*scelte, tipo, false)) {
                nomi << campo;
                valori << testo;
            }
            // The pending edit or insert is cancelled before leaving the loop, so the table is not
            // left with an unfinished record.
            if (!SetValoreCampo(sezione, nomi, valori, true)) {
                sezione->Cancel();
                interrotto = true;
                break;
            }
            sezione->Post();
            ++conta;
        }
        // Committed only if every chosen row was written. A failed commit is treated like a failed
        // row, so success is not reported for it.
        if (!interrotto && !transazione.Consolida())
            interrotto = true;
        if (interrotto) {
            transazione.Fine();
            conta = 0;
            ViewMessaggio({QStringLiteral("Nessun elemento è stato aggiunto o aggiornato.")}, QString(),
                          MSG_KIND_ATTENZIONE);
        }
        // The open mask keeps its own idea of how many elements there are. It is realigned only
        // after a successful commit: with 9 as the last number, the label shows 9 and the next
        // input element is 10.
        if (!interrotto && CurrMaskForm) {
            CurrMaskForm->MaxInputElemento = ultimo + 1;
            if (CurrMaskForm->LayoutLabelElementi)
                CurrMaskForm->LayoutLabelElementi->setText(QStringLiteral("Totale elementi: ") + IntToStr(ultimo));
        }
        FreeWaitForm(attesa);
        if (!interrotto) {
            // Zero here means that the form was confirmed with no row ticked, since each failure
            // has already been sorted out through interrotto.
            if (conta > 0) {
                ViewMessaggio({QStringLiteral("Operazione di importazione completata"),
                               QStringLiteral("Totale elementi aggiunti: ") + IntToStr(conta)});
                ok = true;
            } else
                ViewMessaggio({QStringLiteral("Nessun elemento selezionato")});
        }
    } catch (...) {
        if (sezione && sezione->State() != dsBrowse && sezione->Active())
            sezione->Cancel();
        LogEccezioneParametri(
            routine, {QStringLiteral("Codice fiscale: ") + CodiceFiscale, QStringLiteral("IdRes: ") + IntToStr(IdRes)});
        ok = false;
    }
    FreeWaitForm(attesa);
    UnlockTabella(sezione);
    UnlockTabella(scelte);
    UnlockTabella(corrispondenze);
    return ok;
}

} // namespace

// ---------------------------------------------------------------- TElencoImmobili

TElencoImmobili::TElencoImmobili() = default;

// The object owns its virtual table, so a pointer to ListaImmobili must not outlive it. The
// comparison table built from the list is separate and has to be released by whoever asked for it.
TElencoImmobili::~TElencoImmobili()
{
    UnlockTabella(ListaImmobili);
}

// Builds the field definitions in the order given by colonne. Every field is text, incomes and
// areas included, so values are kept as they stand in the XML.
TListaCampiDef ColonneElencoImmobili(int Tipo)
{
    TListaCampiDef r;
    for (const TColonna& c : colonne(Tipo))
        r << TCampoDef{QString::fromUtf8(c.nome), tcText, c.larghezza};
    return r;
}

// ---------------------------------------------------------------- the lookup

bool AggiornaElencoImmobili(const QString& CodiceFiscale)
{
    // Runs the whole lookup: code, service address, connection, version, request, storage and
    // count. Each stage starts only if the one before succeeded, and ok changes only at the last,
    // so stopping at any point returns false.
    QString cf = codiceElenco(CodiceFiscale);
    TWaitForm* attesa = nullptr;
    std::unique_ptr<TWebServiceElencoImmobili> client;
    bool ok = false;
    try {
        // Without a code the user is asked for one. A typed code is trimmed and upper-cased before
        // the check, so "  abc " is checked as "ABC".
        if (cf.isEmpty()) {
            if (ViewInputMessaggio(QStringLiteral("Inserire codice fiscale"), QString(), cf, INPUT_EDIT, {},
                                   MSG_KIND_CONFERMA, {BTN_OK, BTN_ANNULLA}, BTN_OK) != MR_OK ||
                cf.trimmed().isEmpty())
                return false;
            cf = cf.trimmed().toUpper();
            if (!ControllaCodiceFiscale(cf))
                return false;
        }
        // Checked before the wait form and the client exist, so this exit has nothing to clean up.
        if (!GetPrepagatoSoap(IndirizzoServizioImmobili())) {
            ViewMessaggio({QStringLiteral("Servizio di rintraccio immobili non configurato"),
                           QStringLiteral("Indicare l'indirizzo del servizio nel file delle impostazioni"),
                           QStringLiteral("(sezione \"Globale\", chiave \"IndirizzoServizioImmobili\")")},
                          QString(), MSG_KIND_ATTENZIONE);
            return false;
        }
        attesa = CreateWaitForm(QString());
        // The request writes its answer to this file, which is read back below; having the code in
        // the name keeps the answers for different people apart.
        const QString nomeFile = PrgConf.Dirs.Temp + QStringLiteral("ri_") + cf + QStringLiteral(".xml");
        client = std::make_unique<TWebServiceElencoImmobili>(attesa);
        SetTextWaitForm(attesa, 1, QStringLiteral("Rintraccio immobili per: ") + cf);
        SetTextWaitForm(attesa, 2, QStringLiteral("Verifica connessione"));
        if (client->CheckConnection()) {
            SetTextWaitForm(attesa, 3, QStringLiteral("Verifica versione"));
            if (client->CheckVersion(QStringLiteral("1.0.0.0"))) {
                SetTextWaitForm(attesa, 4,
                                QStringLiteral("Rintraccio immobili in corso... (tempo massimo di attesa 2 minuti)"));
                if (client->RintraccioImmobiliTrevul(QString(), cf, nomeFile)) {
                    SetTextWaitForm(attesa, 7, QString());
                    // Taken as soon as the answer has arrived and stored with it, so it is the
                    // time of the lookup and not of the later steps.
                    const QString ora = GetStringaDataOra(false, QDateTime::currentDateTime());
                    QByteArray dati;
                    FileToAnsiString(nomeFile, dati);
                    // the client left the document in UTF-8: place names keep their accents
                    const QString testo = QString::fromUtf8(dati);
                    if (!testo.isEmpty()) {
                        SetTextWaitForm(attesa, 5, QStringLiteral("Aggiornamento tabella elenco immobili"));
                        if (AggiornaTabellaElencoImmobili(cf, testo, ora)) {
                            int terreni = 0;
                            int fabbricati = 0;
                            // The totals are read back from the stored list and not from the text
                            // just received, so a true result also means that what was stored can
                            // be read and has the expected structure.
                            ok = GetCountElencoImmobili(cf, terreni, fabbricati);
                            ViewMessaggio({QStringLiteral("Unità immobiliari trovate:"),
                                           QStringLiteral("Terreni ") + IntToStr(terreni),
                                           QStringLiteral("Fabbricati ") + IntToStr(fabbricati)});
                        }
                    }
                }
            }
        }
    } catch (...) {
        LogEccezione(QStringLiteral("AggiornaElencoImmobili"));
        ok = false;
    }
    // The client was given the wait form, so it is destroyed first, while the form still exists.
    client.reset();
    FreeWaitForm(attesa);
    return ok;
}

// Reads the stored answer into a table with the properties of one kind. Null covers a missing
// list, an answer without the expected sections, no property of that kind, and an error. A
// non-null result therefore has at least one row and stands on the first, which callers rely on
// when they report "none present".
std::unique_ptr<TElencoImmobili> GetElencoImmobili(const QString& CodiceFiscale, int Tipo)
{
    TUniQuery* categorie = nullptr;
    std::unique_ptr<TElencoImmobili> elenco;
    try {
        QDomDocument doc;
        if (!EsisteElencoImmobili(codiceElenco(CodiceFiscale)) ||
            GetFileXMLElencoImmobili(codiceElenco(CodiceFiscale)).isEmpty())
            return nullptr;
        // The category table is optional: without it the descriptions found in the XML are kept.
        if (EsisteTabella(QStringLiteral("tbgen_tabb"), false))
            categorie = EseguiQuery("select * from tbgen_tabb", false, QString(), true);
        elenco = std::make_unique<TElencoImmobili>();
        elenco->ListaImmobili = CreaTabellaVirtuale(ColonneElencoImmobili(Tipo));
        if (!elenco->ListaImmobili)
            GeneraEccezione(QStringLiteral("Impossibile creare l'elenco immobili"));
        // Must come from the same call and kind as the table definition above, because the fields
        // are filled by index and column i has to be field i.
        const QList<TColonna> cols = colonne(Tipo);
        const QDomElement radice = radiceElenco(CodiceFiscale, doc);
        // Each section is looked up only if the previous one was found, so a missing section makes
        // all the later ones null. An answer without Paginazione, for instance, gives no rows even
        // if Prodotto is there, in line with the check in GetCountElencoImmobili.
        const QDomNode transazione = XMLSelectNode(radice, P_TRANSAZIONE);
        const QDomNode recAccount = transazione.isNull() ? QDomNode() : XMLSelectNode(radice, P_RECACCOUNT);
        const QDomNode paginazione = recAccount.isNull() ? QDomNode() : XMLSelectNode(radice, P_PAGINAZIONE);
        const QDomNode prodotto = paginazione.isNull() ? QDomNode() : XMLSelectNode(radice, P_PRODOTTO);
        if (!transazione.isNull()) {
            // Keeps the date and time without fractions or zone: "2024-03-05T10:20:30.123" becomes
            // "2024-03-05 10:20:30".
            elenco->Info.Transazione.Data = XMLGetNodeAttributeValue(transazione, QStringLiteral("data"))
                                                .left(19)
                                                .replace(QLatin1Char('T'), QLatin1Char(' '));
            elenco->Info.TickedId = XMLGetNodeValue(transazione, QStringLiteral("TICKETID"));
        }
        if (!recAccount.isNull()) {
            elenco->Info.RecAccount.Codice = XMLGetNodeValue(recAccount, QStringLiteral("CODICE"));
            elenco->Info.RecAccount.Qta =
                XMLGetNodeAttributeValue2(recAccount, QStringLiteral("CODICE"), QStringLiteral("qta"));
        }
        if (!paginazione.isNull()) {
            elenco->Info.Paginazione.NroPag = XMLGetNodeValue(paginazione, QStringLiteral("NroPag"));
            elenco->Info.Paginazione.PagCorrente = XMLGetNodeValue(paginazione, QStringLiteral("PagCorrente"));
            elenco->Info.Paginazione.NroRigheTot = XMLGetNodeValue(paginazione, QStringLiteral("NroRigheTot"));
        }
        if (!prodotto.isNull()) {
            elenco->Info.Prodotto.Cd = XMLGetNodeAttributeValue(prodotto, QStringLiteral("cd"));
            elenco->Info.Prodotto.Fmt = XMLGetNodeAttributeValue(prodotto, QStringLiteral("fmt"));
            TVirtualTable& lista = *elenco->ListaImmobili;
            const QString atteso = Tipo == teiTerreni ? QStringLiteral("T") : QStringLiteral("F");
            perOgniImmobile(prodotto, [&](const QDomNode& soggetto, const QDomNode& comune, const QDomNode& immobile) {
                // Both kinds are mixed in the same document, so the others are skipped before a
                // row is appended. A property with no tipo-catasto matches neither letter and is
                // left out.
                if (XMLGetNodeAttributeValue(immobile, QStringLiteral("tipo-catasto"))
                        .compare(atteso, Qt::CaseInsensitive) != 0)
                    return;
                lista.Append();
                for (int i = 0; i < cols.size(); ++i) {
                    const TColonna& c = cols[i];
                    QString v;
                    // The column decides which of the three nested nodes is read, so one flat row
                    // gathers the data of the property, its municipality and its subject.
                    switch (c.fonte) {
                    case Fonte::Vuoto:
                        break;
                    case Fonte::Comune:
                        v = valore(comune, c);
                        break;
                    case Fonte::Immobile:
                        v = valore(immobile, c);
                        break;
                    case Fonte::Soggetto:
                        v = valore(soggetto, c);
                        break;
                    }
                    // Reduced to the date part: "2024-03-05T00:00:00" becomes "2024-03-05", which
                    // fits the 12 characters of the column.
                    if (qstrcmp(c.nome, "Dati_aggiornati_al") == 0)
                        v = v.left(10);
                    lista.Fields(i).SetAsString(v);
                }
                // For buildings, the description in the category table replaces the one from the
                // XML, but only when the code is found and the description is not empty. It has to
                // run after the fields are filled, as it looks up the code just written to the
                // row.
                if (Tipo == teiFabbricati && categorie &&
                    categorie->Locate(QStringLiteral("key1"),
                                      lista.FieldByName(QStringLiteral("Categoria_codice")).AsString(),
                                      loCaseInsensitive)) {
                    const QString descr = categorie->FieldByName(QStringLiteral("descr")).AsString();
                    if (!descr.isEmpty())
                        lista.FieldByName(QStringLiteral("Categoria_descr")).SetAsString(descr);
                }
                lista.Post();
            });
        }
        if (elenco->ListaImmobili->RecordCount() > 0)
            elenco->ListaImmobili->First();
        else
            elenco.reset();
    } catch (...) {
        // Drops a partly filled list, so that callers never take it for a complete one.
        elenco.reset();
        LogEccezione(QStringLiteral("GetElencoImmobili"), QStringLiteral("Codice fiscale: ") + CodiceFiscale);
    }
    ChiudiDataSet(categorie);
    return elenco;
}

// Counts land and buildings straight from the XML, without building a table. False means that the
// stored answer is missing or incomplete; true with both counts at 0 means that it is well formed
// but lists no property.
bool GetCountElencoImmobili(const QString& CodiceFiscale, int& Terreni, int& Fabbricati)
{
    // Set first, so both counts are defined on each exit that returns false.
    Terreni = 0;
    Fabbricati = 0;
    try {
        QDomDocument doc;
        const QDomElement radice = radiceElenco(CodiceFiscale, doc);
        if (radice.isNull())
            return false;
        for (const QString& p : {P_TRANSAZIONE, P_RECACCOUNT, P_PAGINAZIONE})
            if (XMLSelectNode(radice, p).isNull())
                return false;
        const QDomNode prodotto = XMLSelectNode(radice, P_PRODOTTO);
        if (prodotto.isNull() || XMLSelectNodes(prodotto, QStringLiteral("Soggetti/*")).isEmpty())
            return false;
        // Counted in locals and copied out at the end: an error half-way leaves the caller with
        // zeros and not with partial counts.
        int t = 0;
        int f = 0;
        perOgniImmobile(prodotto, [&](const QDomNode&, const QDomNode&, const QDomNode& immobile) {
            // Only "T", in either case, counts as land; every other value goes to the buildings.
            if (XMLGetNodeAttributeValue(immobile, QStringLiteral("tipo-catasto"))
                    .compare(QLatin1String("T"), Qt::CaseInsensitive) == 0)
                ++t;
            else
                ++f;
        });
        Terreni = t;
        Fabbricati = f;
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("GetCountElencoImmobili"), QStringLiteral("Codice fiscale: ") + CodiceFiscale);
        return false;
    }
}

// ---------------------------------------------------------------- into the sections

QString PercentualeDaTitolarita(const QString& Titolarita)
{
    // Reduces the title to its digits and slashes and reads the result as a fraction: "Proprieta'
    // per 1/2" gives "1/2", hence 0.5 * 100 = 50, and "1000/1000" gives 100. An empty result means
    // that no share can be read from the text.
    QString cifre;
    for (const QChar c : Titolarita)
        if (c == QLatin1Char('/') || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            cifre += c;
    const qsizetype barra = cifre.indexOf(QLatin1Char('/'));
    if (cifre.isEmpty() || barra < 0)
        return QString();
    const double numeratore = StrToFloatDef(cifre.left(barra).trimmed(), 0);
    const double denominatore = StrToFloatDef(cifre.mid(barra + 1).trimmed(), 0);
    // Rules out the division by zero, and also a part that is missing or cannot be converted,
    // since both become 0: "1/" has an empty denominator and gives no share.
    if (numeratore == 0 || denominatore == 0)
        return QString();
    double quota = numeratore / denominatore * 100;
    if (quota > 100)
        quota = 0;
    return FloatToStr(quota);
}

// Returns a new table, owned by the caller, with the rows of Lista and the number of the section
// element that has the same five identifiers. Null means no section table, no list or an error.
// Lista's data is not changed.
TVirtualTable* CreaElencoImmobiliConElementoCorrispondente(const QString& CodiceFiscale, TDataSet* Lista, int IdRes,
                                                           int Tipo)
{
    QString nomeTabella;
    TUniQuery* elementi = nullptr;
    TVirtualTable* copia = nullptr;
    try {
        nomeTabella = GetNomeTabella(IdRes, meNessuno);
        if (nomeTabella.isEmpty() || !Lista)
            return nullptr;
        // The fifth identifier depends on the kind: Partita for land, Sub for buildings. The two
        // name lists below run in parallel, so the same position must mean the same identifier in
        // both; a change to one needs the same change in the other.
        const QString ultima = Tipo == teiTerreni ? QStringLiteral("partitacat") : QStringLiteral("subalterno");
        const QString ultimaLista = Tipo == teiTerreni ? QStringLiteral("Partita") : QStringLiteral("Sub");
        const QStringList campiSezione{QStringLiteral("codicecomu"), QStringLiteral("sezione"),
                                       QStringLiteral("foglio"), QStringLiteral("numero"), ultima};
        const QStringList campiLista{QStringLiteral("Codice_comune"), QStringLiteral("Ubicazione_sezione"),
                                     QStringLiteral("Foglio"), QStringLiteral("Mappale"), ultimaLista};
        elementi = EseguiQuery(SQLSelect(QStringList{QStringLiteral("key2")} + campiSezione) + SQLFrom(nomeTabella) +
                                   SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, CodiceFiscale)) +
                                   SQLOrderBy({QStringLiteral("key2")}, true),
                               false, QString(), true);
        if (!elementi)
            return nullptr;
        // the first element with the identifiers, as the elements stand in key2 order
        QHash<QStringList, QString> perChiave;
        for (elementi->First(); !elementi->Eof(); elementi->Next()) {
            QStringList chiave;
            for (const QString& c : campiSezione)
                chiave << chiaveConfronto(elementi->FieldByName(c).Value());
            if (!perChiave.contains(chiave))
                perChiave.insert(chiave, elementi->FieldByName(QStringLiteral("key2")).AsString());
        }
        ChiudiDataSet(elementi);

        copia = CreaTabellaVirtuale(Lista, true);
        if (!copia)
            return nullptr;
        // The loop moves the caller's cursor, so its position is remembered here and restored
        // after the last row.
        const TBookmark posizione = Lista->GetBookmark();
        for (Lista->First(); !Lista->Eof(); Lista->Next()) {
            QStringList chiave;
            for (const QString& c : campiLista)
                chiave << chiaveConfronto(Lista->FieldByName(c).Value());
            copia->Append();
            // Fields are copied by position, which relies on the copy having been created from the
            // structure of Lista.
            for (int i = 0; i < Lista->FieldCount(); ++i)
                copia->Fields(i).SetValue(Lista->Fields(i).Value());
            // Has to follow the copy of the fields, which would otherwise overwrite it with the
            // blank value of Lista. A row without a match gets "Nuovo", which aggiungiDaElenco
            // takes as an element to create.
            copia->FieldByName(QStringLiteral("Elemento_corrispondente")).SetAsString(perChiave.value(chiave, NUOVO));
            copia->Post();
        }
        if (posizione)
            Lista->GotoBookmark(posizione);
        copia->First();
        return copia;
    } catch (...) {
        ChiudiDataSet(elementi);
        UnlockTabella(copia);
        LogEccezioneParametri(
            QStringLiteral("CreaElencoImmobiliConElementoCorrispondente"),
            {QStringLiteral("Codice fiscale: ") + CodiceFiscale, QStringLiteral("Nome tabella: ") + nomeTabella});
        return nullptr;
    }
}

void SetGeneratoreIdImmobili(std::function<QString(int Tipo)> Generatore)
{
    // Replaces the generator for land and buildings alike; passing an empty function brings the
    // built-in ones back. A replacement has to vary its results, because aggiungiDaElenco goes on
    // asking until it gets an identifier not yet in use.
    generatoreId() = std::move(Generatore);
}

void ImpostaCampoMaschera(const QString& NomeCampo, const QString& Valore)
{
    // A column that has no field in the current mask gives -1 and is skipped, so one list of
    // values can serve masks that show only some of the columns.
    const int id = GetIdMaskByNomeCampo(NomeCampo);
    if (id != -1)
        SetAsStringByIdMask(id, Valore, false);
}

// Public entry for land; apart from the kind and the routine name written to the log, it shares
// all its behaviour with the one for buildings.
bool AggiornaTerrenoDaRintraccioImmobili(const QString& CodiceFiscale, int KeyElemento, int IdRes)
{
    return aggiornaDaRintraccio(CodiceFiscale, KeyElemento, IdRes, teiTerreni,
                                QStringLiteral("AggiornaTerrenoDaRintraccioImmobili"));
}

bool AggiornaFabbricatoDaRintraccioImmobili(const QString& CodiceFiscale, int KeyElemento, int IdRes)
{
    return aggiornaDaRintraccio(CodiceFiscale, KeyElemento, IdRes, teiFabbricati,
                                QStringLiteral("AggiornaFabbricatoDaRintraccioImmobili"));
}

// Public entry for land; the kind selects the list, the identifier column, the value rules and the
// message texts in aggiungiDaElenco.
bool AggiungiTerreniDaElencoImmobili(const QString& CodiceFiscale, int KeyElemento, int IdRes,
                                     bool& ElementoCorrenteAggiornato)
{
    return aggiungiDaElenco(CodiceFiscale, KeyElemento, IdRes, teiTerreni, ElementoCorrenteAggiornato,
                            QStringLiteral("AggiungiTerreniDaElencoImmobili"));
}

bool AggiungiFabbricatiDaElencoImmobili(const QString& CodiceFiscale, int KeyElemento, int IdRes,
                                        bool& ElementoCorrenteAggiornato)
{
    return aggiungiDaElenco(CodiceFiscale, KeyElemento, IdRes, teiFabbricati, ElementoCorrenteAggiornato,
                            QStringLiteral("AggiungiFabbricatiDaElencoImmobili"));
}

// Shows the stored list for reading only: it is not compared with a section, so
// Elemento_corrispondente stays empty here. A list that was never stored and a list without this
// kind of property give two different messages.
void MostraElencoImmobili(const QString& CodiceFiscale, int Tipo)
{
    try {
        const QString cf = codiceElenco(CodiceFiscale);
        if (!EsisteElencoImmobili(cf)) {
            messaggioElencoMancante();
            return;
        }
        const std::unique_ptr<TElencoImmobili> elenco = GetElencoImmobili(cf, Tipo);
        if (!elenco) {
            ViewMessaggio({nessunoDelTipo(Tipo)});
            return;
        }
        const QString intestazione = Tipo == teiTerreni
                                         ? QStringLiteral("Elenco terreni disponibili da visura catastale")
                                         : QStringLiteral("Elenco fabbricati disponibili da visura catastale");
        // The list must stay alive while the grid is shown, because the grid is handed the table
        // it owns; the local pointer frees both when the block ends.
        ViewDBGridForm(elenco->ListaImmobili, QStringList(), sottoTitolo(*elenco), intestazione, true, QString(),
                       nessunoDelTipo(Tipo), -1, QString(), QString(), QString());
    } catch (...) {
        LogEccezione(Tipo == teiTerreni ? QStringLiteral("ButtonElencoTerreniClick")
                                        : QStringLiteral("ButtonElencoFabbricatiClick"));
    }
}
