/*
 * Takes a telematic return file into the program's tables, by one of two routes that
 * RipresaDaVorstane picks from the given sigla. Fixed-length record files are loaded whole into
 * m_file and walked record by record: LeggiRecord puts one record into the shared Record, and the
 * field and element readers work on whatever Record holds at that moment. B records add the
 * declarant, while C and D records fill section rows through map files that pair an element code
 * with a column number. IRAP files are XML, read through path lookups into fixed column lists.
 * Each route writes inside one transaction, with tables and transaction released by scope objects,
 * so the order of declarations matters.
 */
#include "transfer/imports/KRipresaVorstane.h"

#include "database/definitions/LibFileTabelle.h"
#include "database/definitions/LibResUtils.h"
#include "database/engine/LibDBApi.h"
#include "database/schema/LibSchemaTabelle.h"
#include "database/schema/LibStatoQuadri.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "frame/LibUtils.h"
#include "platform/Cp1252.h"
#include "platform/Exceptions.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <functional>

namespace {

// The ID_RES values are resource numbers from which GetNomeTabella gives the table name; an empty
// name means the table is not to be used.
constexpr int ID_RES_ANAGRAFICA = 0;
constexpr int ID_RES_ALTRI_DATI = 98;
constexpr int ID_RES_DICHIARANTI = 3;
constexpr int ID_RES_IVA_D = 90;
// Elements start at 1-based position 90 of a record and take 24 characters each, 8 of code and 16
// of value. With 75 of them the last one ends at position 90 + 75 * 24 - 1 = 1889. That this start
// equals ID_RES_IVA_D is a coincidence; the two must not be merged.
constexpr int POSIZIONE_ELEMENTI = 90;
constexpr int NUMERO_ELEMENTI = 75;
constexpr int LUNGHEZZA_ELEMENTO = 24;

// The take-over stops: nothing it wrote is kept, and the operator reads why.
class EInterruzioneRipresa : public Exception {
public:
    using Exception::Exception;
    QString className() const override { return QStringLiteral("EInterruzioneRipresa"); }
};

// Releases the table when the scope ends, also when an exception passes through. Don't copy an
// instance: each copy would call UnlockTabella on the same table. The destructor makes that call
// even when opening gave null, so callers test t after construction.
struct TTabellaAperta {
    TUniTable* t = nullptr;
    ~TTabellaAperta() { UnlockTabella(t); }
};

// Calls FineTransazione at the end of the scope, on success as well as on an exception. Declare it
// before any TTabellaAperta of the same work: objects are destroyed in reverse order, so the
// tables are then unlocked before the transaction ends.
struct TTransazione {
    // Set only once InizioTransazione has succeeded, so a transaction that never started is not
    // ended. It stays true after ConsolidaTransazione, so FineTransazione follows a commit too.
    bool aperta = false;
    ~TTransazione()
    {
        if (aperta)
            FineTransazione();
    }
};

// The section maps of each record-file kind, in the order of use.
struct TMappaSezione {
    const char* Sezione;
    int IdRes;
};
// The same section has a different resource number in each kind, for example RS is 34, 20 or 7, so
// the number can't be looked up by section alone. Any other sigla, IVA included, gets an empty
// list, and recordC then does nothing.
QList<TMappaSezione> mappeC(const QString& sigla)
{
    if (sigla == QLatin1String(SIGLA_REDDITI_PF))
        return {{"RS", 34}, {"RF", 27}, {"RG", 32}, {"RE", 14}};
    if (sigla == QLatin1String(SIGLA_REDDITI_SP))
        return {{"RS", 20}, {"RF", 4}, {"RE", 6}, {"RG", 5}};
    if (sigla == QLatin1String(SIGLA_REDDITI_SC))
        return {{"RF", 6}, {"RS", 7}};
    return {};
}

// The comparison is case sensitive, unlike the IRAP test in RipresaDaVorstane, which lowers the
// sigla first.
bool siglaRecord(const QString& s)
{
    return s == QLatin1String(SIGLA_REDDITI_PF) || s == QLatin1String(SIGLA_REDDITI_SP) ||
           s == QLatin1String(SIGLA_REDDITI_SC) || s == QLatin1String(SIGLA_IVA);
}

// Removes blanks inside the text as well as at its ends, so that a padded tax code compares equal
// to the same code without padding.
QString senzaBlank(const QString& t)
{
    QString r = t;
    return r.remove(QLatin1Char(' '));
}

// Sets the column when the table has it.
void imposta(TDataSet& t, const QString& colonna, const QString& valore)
{
    if (TField* f = t.FindField(colonna))
        f->SetAsString(valore);
}

// The highest progressive of the declarants' table.
int massimoKey3(TDataSet& t)
{
    // A table without this column gives 0, so the first progressive handed out is 1. Text that is
    // not a number also counts as 0: rows holding "1", "7" and "x" give 7, and the caller uses 8.
    const TField* f = t.FindField(QStringLiteral("key3"));
    int m = 0;
    if (!f)
        return 0;
    // The scan leaves the cursor at the end of the table, so callers run it before Append, not
    // while a new row is being filled.
    for (t.First(); !t.Eof(); t.Next())
        m = qMax(m, StrToIntDef(f->AsString().trimmed(), 0));
    return m;
}

// Never returns null: a missing table name and a failed opening both throw, which ends the
// take-over. The caller owns the result and hands it to a TTabellaAperta at once.
TUniTable* apriDichiaranti()
{
    const QString nome = GetNomeTabella(ID_RES_DICHIARANTI, meNessuno);
    TUniTable* t = nome.isEmpty()
                       ? nullptr
                       : ApriTabella(nome, QString::fromLatin1(LOCK_RIPRESA_TELEMATICO), true, true, true, false);
    if (!t)
        throw EInterruzioneRipresa(QStringLiteral("Tabella dei dichiaranti non disponibile"));
    return t;
}

// ---- IRAP XML: paths of "prefix:Name" or "prefix:Name[n]" steps from the root, the
// prefixes as the agency's schema writes them (the names are compared without them).

QString nomeLocale(const QDomNode& n)
{
    // The document is parsed without namespace processing, where QDomNode::localName() is empty,
    // so the prefix is cut off the node name by hand. "tm:Messaggio" gives "Messaggio", and a name
    // without a colon comes back whole.
    return n.nodeName().section(QLatin1Char(':'), -1);
}

// Keeps the set of elements reached so far and replaces it, step by step, with their matching
// children. The first step is compared with the root element itself, not with its children. The
// result is in document order, and is empty when a step finds nothing or can't be parsed.
QList<QDomElement> seleziona(const QDomDocument& doc, const QString& percorso)
{
    const QStringList passi = percorso.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Splits a step into its name and an optional number in square brackets: "ir:Voce[2]" gives
    // "ir:Voce" and "2", while "ir:Voce" leaves the second capture empty.
    static const QRegularExpression passoRe(QStringLiteral("^([^\\[]+)(?:\\[(\\d+)\\])?$"));
    QList<QDomElement> correnti;
    for (int i = 0; i < passi.size(); ++i) {
        const QRegularExpressionMatch m = passoRe.match(passi[i]);
        if (!m.hasMatch())
            return {};
        const QString nome = m.captured(1).section(QLatin1Char(':'), -1);
        // Indexes count from 1, which leaves 0 free to mean that every element of that name is
        // taken.
        const int indice = m.captured(2).isEmpty() ? 0 : m.captured(2).toInt();
        QList<QDomElement> prossimi;
        auto considera = [&](const QList<QDomElement>& candidati) {
            // The count restarts on each call, and there is one call per parent. An index of 2
            // therefore picks the second child of that name under each parent, not the second in
            // the whole document. Children with other names don't count.
            int k = 0;
            for (const QDomElement& e : candidati) {
                if (nomeLocale(e) != nome)
                    continue;
                ++k;
                if (indice == 0 || k == indice)
                    prossimi << e;
            }
        };
        if (i == 0) {
            considera({doc.documentElement()});
        } else {
            for (const QDomElement& c : correnti) {
                QList<QDomElement> figli;
                for (QDomElement e = c.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
                    figli << e;
                considera(figli);
            }
        }
        correnti = prossimi;
        if (correnti.isEmpty())
            break;
    }
    return correnti;
}

// Returns the first match alone. A missing element and an empty one both give an empty string, so
// code that must tell them apart calls seleziona instead.
QString testoNodo(const QDomDocument& doc, const QString& percorso)
{
    const QList<QDomElement> n = seleziona(doc, percorso);
    return n.isEmpty() ? QString() : n.first().text().trimmed();
}

// Ends with a slash because callers append the next step directly.
const QString P_IRAP = QStringLiteral("/tm:Messaggio/tm:Contenuto/ir:Fornitura/ir:Dichiarazione/");

// One XML element and the column it fills in each of two tables. An empty ColonnaIQ means that the
// IQ table has no column for it.
struct TColonnaIrap {
    const char* Percorso;
    const char* ColonnaIQ;
    const char* ColonnaIP;
};

// The paths are relative to the first module of either section. From ip18 on the two numberings
// drift apart, as with iq19 against ip20, so neither column can be worked out from the other. An
// element may appear twice when it fills two columns, as RegimeArt27 does with iq04_1 and iq10_3.
// In the repeated variations the code takes the odd suffix and the amount the even one:
// AltreVariazioniAumento[2] fills iq33_3 and iq33_4.
const QList<TColonnaIrap>& colonneIqIp()
{
    static const QList<TColonnaIrap> c = {
        {"ir:ProduzioneArt5Bis/ir:ComponentiPositivi/ir:RicaviArt85", "iq01", "ip01"},
        {"ir:ProduzioneArt5Bis/ir:ComponentiPositivi/ir:VariazioniRimanenzeFinali", "iq02", "ip02"},
        {"ir:ProduzioneArt5Bis/ir:ComponentiPositivi/ir:ContributiErogati", "iq03", "ip03"},
        {"ir:ProduzioneArt5Bis/ir:ComponentiNegativi/ir:RegimeArt27", "iq04_1", "ip04_1"},
        {"ir:ProduzioneArt5Bis/ir:ComponentiNegativi/ir:RegimeArt27", "iq10_3", "ip10_3"},
        {"ir:ProduzioneArt5Bis/ir:ComponentiNegativi/ir:CostiMateriePrime", "iq05", "ip05"},
        {"ir:ProduzioneArt5Bis/ir:ComponentiNegativi/ir:CostiServizi", "iq06", "ip06"},
        {"ir:ProduzioneArt5Bis/ir:ComponentiNegativi/ir:AmmortamentoBeniMateriali", "iq07", "ip07"},
        {"ir:ProduzioneArt5Bis/ir:ComponentiNegativi/ir:AmmortamentoBeniImmateriali", "iq08", "ip08"},
        {"ir:ProduzioneArt5Bis/ir:ComponentiNegativi/ir:CanoniLocazione", "iq09", "ip09"},
        {"ir:ProduzioneArt5Bis/ir:QuotaValProdAttAgricola", "iq11", "ip11"},
        {"ir:ProduzioneArt5/ir:ComponentiPositivi/ir:RicaviVendite", "iq13", "ip13"},
        {"ir:ProduzioneArt5/ir:ComponentiPositivi/ir:VariazioniRimanenzeProdotti", "iq14", "ip14"},
        {"ir:ProduzioneArt5/ir:ComponentiPositivi/ir:VariazioniLavoriInCorso", "iq15", "ip15"},
        {"ir:ProduzioneArt5/ir:ComponentiPositivi/ir:IncrementiImmobilizzazioni", "iq16", "ip16"},
        {"ir:ProduzioneArt5/ir:ComponentiPositivi/ir:AltriRicavi", "iq17", "ip17"},
        {"ir:ProduzioneArt5Art6Co9/ir:ComponentiPositivi/ir:InteressiAttiviProventi", "", "ip18"},
        {"ir:ProduzioneArt5/ir:ComponentiNegativi/ir:CostiMateriePrime", "iq19", "ip20"},
        {"ir:ProduzioneArt5/ir:ComponentiNegativi/ir:CostiServizi", "iq20", "ip21"},
        {"ir:ProduzioneArt5/ir:ComponentiNegativi/ir:CostiGodimentoBeni", "iq21", "ip22"},
        {"ir:ProduzioneArt5/ir:ComponentiNegativi/ir:AmmortamentoImmImmateriali", "iq22", "ip23"},
        {"ir:ProduzioneArt5/ir:ComponentiNegativi/ir:AmmortamentoImmMateriali", "iq23", "ip24"},
        {"ir:ProduzioneArt5/ir:ComponentiNegativi/ir:VariazioniRimanenze", "iq24", "ip25"},
        {"ir:ProduzioneArt5/ir:ComponentiNegativi/ir:OneriGestione", "iq25", "ip26"},
        {"ir:ProduzioneArt5Art6Co9/ir:ComponentiNegativi/ir:InteressiPassiviOneri", "", "ip27"},
        {"ir:ProduzioneArt5/ir:VariazioniInAumento/ir:CostiArt11", "iq27", "ip29"},
        {"ir:ProduzioneArt5/ir:VariazioniInAumento/ir:QuotaInteressiLeasing", "iq28", "ip30"},
        {"ir:ProduzioneArt5/ir:VariazioniInAumento/ir:PerditeCrediti", "iq29", "ip31"},
        {"ir:ProduzioneArt5/ir:VariazioniInAumento/ir:AmmortamentoIndeducibile", "iq32", "ip34"},
        {"ir:ProduzioneArt5/ir:VariazioniInAumento/ir:AltreVariazioniAumento[1]/ir:CodiceAltraVariazioneAumento",
         "iq33_1", "ip37_1"},
        {"ir:ProduzioneArt5/ir:VariazioniInAumento/ir:AltreVariazioniAumento[1]/ir:ImportoAltraVariazioneAumento",
         "iq33_2", "ip37_2"},
        {"ir:ProduzioneArt5/ir:VariazioniInAumento/ir:AltreVariazioniAumento[2]/ir:CodiceAltraVariazioneAumento",
         "iq33_3", "ip37_3"},
        {"ir:ProduzioneArt5/ir:VariazioniInAumento/ir:AltreVariazioniAumento[2]/ir:ImportoAltraVariazioneAumento",
         "iq33_4", "ip37_4"},
        {"ir:ProduzioneArt5/ir:VariazioniInAumento/ir:AltreVariazioniAumento[3]/ir:CodiceAltraVariazioneAumento",
         "iq33_5", "ip37_5"},
        {"ir:ProduzioneArt5/ir:VariazioniInAumento/ir:AltreVariazioniAumento[3]/ir:ImportoAltraVariazioneAumento",
         "iq33_6", "ip37_6"},
        {"ir:ProduzioneArt5/ir:VariazioniInDiminuzione/ir:AltreVariazioniDiminuzione[1]/"
         "ir:CodiceAltraVariazioneDiminuzione",
         "iq37_1", "ip43_1"},
        {"ir:ProduzioneArt5/ir:VariazioniInDiminuzione/ir:AltreVariazioniDiminuzione[1]/"
         "ir:ImportoAltraVariazioneDiminuzione",
         "iq37_2", "ip43_2"},
        {"ir:ProduzioneArt5/ir:VariazioniInDiminuzione/ir:AltreVariazioniDiminuzione[2]/"
         "ir:CodiceAltraVariazioneDiminuzione",
         "iq37_3", "ip43_3"},
        {"ir:ProduzioneArt5/ir:VariazioniInDiminuzione/ir:AltreVariazioniDiminuzione[2]/"
         "ir:ImportoAltraVariazioneDiminuzione",
         "iq37_4", "ip43_4"},
        {"ir:ProduzioneArt5/ir:VariazioniInDiminuzione/ir:AltreVariazioniDiminuzione[3]/"
         "ir:CodiceAltraVariazioneDiminuzione",
         "iq37_5", "ip43_5"},
        {"ir:ProduzioneArt5/ir:VariazioniInDiminuzione/ir:AltreVariazioniDiminuzione[3]/"
         "ir:ImportoAltraVariazioneDiminuzione",
         "iq37_6", "ip43_6"},
        {"ir:ProduzioneRegimeForf/ir:RedditoImpresaForf", "iq41", "ip47"},
        {"ir:ProduzioneRegimeForf/ir:Retribuzioni", "iq42", "ip48"},
        {"ir:ProduzioneRegimeForf/ir:Interessi", "iq43", "ip49"},
        {"ir:ProduzioneRegimeForf/ir:ValoreProduzione", "iq44", "ip50"},
        {"ir:ProduzioneAttAgricola/ir:Corrispettivi", "iq46", "ip52"},
        {"ir:ProduzioneAttAgricola/ir:AcquistiProduzione", "iq47", "ip53"},
        {"ir:ProduzioneAttAgricola/ir:ValoreProduzione", "iq48", "ip54"},
        {"ir:ProduzioneArtiProfessioni/ir:CompensiAtt", "iq50", "ip56"},
        {"ir:ProduzioneArtiProfessioni/ir:CostiAtt", "iq51", "ip57"},
        {"ir:ProduzioneArtiProfessioni/ir:ValoreProduzione", "iq52", "ip58"},
    };
    return c;
}

// Kept apart from colonneIqIp because this section groups its elements under other parents. The
// pairs have the same form, path and then column, so the same lambda in ripresaIrap can write
// them.
QList<QPair<QString, QString>> colonneIc()
{
    const QString pos = QStringLiteral("ir:ImpreseIndustriali/ir:ComponentiPositivi/");
    const QString neg = QStringLiteral("ir:ImpreseIndustriali/ir:ComponentiNegativi/");
    const QString forf = QStringLiteral("ir:SocRegimeForf/");
    return {{pos + QStringLiteral("ir:RicaviVendite"), QStringLiteral("ic01")},
            {pos + QStringLiteral("ir:VariazioniRimanenzeProdotti"), QStringLiteral("ic02")},
            {pos + QStringLiteral("ir:VariazioniLavoriInCorso"), QStringLiteral("ic03")},
            {pos + QStringLiteral("ir:IncrementiImmobilizzazioni"), QStringLiteral("ic04")},
            {pos + QStringLiteral("ir:AltriRicavi"), QStringLiteral("ic05")},
            {neg + QStringLiteral("ir:CostiMateriePrime"), QStringLiteral("ic07")},
            {neg + QStringLiteral("ir:CostiServizi"), QStringLiteral("ic08")},
            {neg + QStringLiteral("ir:CostiGodimentoBeni"), QStringLiteral("ic09")},
            {neg + QStringLiteral("ir:AmmortamentoImmImmateriali"), QStringLiteral("ic10")},
            {neg + QStringLiteral("ir:AmmortamentoImmMateriali"), QStringLiteral("ic11")},
            {neg + QStringLiteral("ir:VariazioniRimanenze"), QStringLiteral("ic12")},
            {neg + QStringLiteral("ir:OneriGestione"), QStringLiteral("ic13")},
            {forf + QStringLiteral("ir:RedditoImpresaForf"), QStringLiteral("ic59")},
            {forf + QStringLiteral("ir:Retribuzioni"), QStringLiteral("ic60")},
            {forf + QStringLiteral("ir:Interessi"), QStringLiteral("ic61")}};
}

} // namespace

QString NomeMappaRipresaTelematico(const QString& Sigla, const QString& Sezione)
{
    // Only the first three letters of the sigla enter the name, in upper case: "abcd" with section
    // "RS" gives "QRT-2025-ABC-RS.DEF". Kinds that shared those three letters would share their
    // maps.
    return QStringLiteral("QRT-2025-") + Sigla.left(3).toUpper() + QLatin1Char('-') + Sezione + QStringLiteral(".DEF");
}

bool TRipresaVorstane::testconformitatelematico(const QString& NomeFile)
{
    // Emptied first, so that a file that can't be read doesn't leave the records of an earlier one
    // behind.
    m_file.clear();
    try {
        QFile f(NomeFile);
        if (!f.open(QIODevice::ReadOnly))
            GeneraEccezione(QStringLiteral("Impossibile aprire il file: ") + NomeFile);
        m_file = f.readAll();
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("testconformitatelematico"), {QStringLiteral("Nome file: ") + NomeFile});
        return false;
    }
    // Records have no separators to resynchronise on, so a size that is not a whole number of
    // records would mean shifted fields. An empty file passes, since 0 leaves no remainder.
    if (m_file.size() % LUNGHEZZA_RECORD_TELEMATICO != 0) {
        m_file.clear();
        ViewMessaggio({QStringLiteral("Lunghezza record errata")}, QString(), MSG_KIND_INFORMAZIONE);
        return false;
    }
    return true;
}

// Records are numbered from 1. The call replaces the shared Record, so whatever was being read
// from the previous record must be finished or saved first.
void TRipresaVorstane::LeggiRecord(int n)
{
    // The cast comes before the multiplication so that the offset is computed in qsizetype and
    // doesn't overflow int on a large file. Windows-1252 has one byte per character, which keeps
    // character positions in Record equal to byte positions in the file.
    Record = Cp1252::decode(m_file.mid(qsizetype(n - 1) * LUNGHEZZA_RECORD_TELEMATICO, LUNGHEZZA_RECORD_TELEMATICO));
}

// Posizione counts from 1, as in a record layout, hence the subtraction. A field made up entirely
// of zeros counts as not filled in: "00000000" gives an empty string, but "0010" stays "0010" with
// its leading zeros. A position past the end of Record gives an empty string too.
QString TRipresaVorstane::LeggiCampoRecord(int Posizione, int Lunghezza) const
{
    const QString t = Record.mid(Posizione - 1, Lunghezza);
    bool zeri = !t.isEmpty();
    for (QChar c : t)
        zeri = zeri && c == QLatin1Char('0');
    return zeri ? QString() : t.trimmed();
}

// Turns day, month and year written without separators into the form with slashes: "31122024"
// becomes "31/12/2024". Blank, all-zero and shorter texts give an empty string. Neither the digits
// nor the calendar are checked, and characters after the eighth are ignored.
QString TRipresaVorstane::ConvertiData(const QString& Testo)
{
    const QString t = Testo.trimmed();
    if (t.isEmpty() || t == QLatin1String("00000000") || t.size() < 8)
        return QString();
    return t.left(2) + QLatin1Char('/') + t.mid(2, 2) + QLatin1Char('/') + t.mid(4, 4);
}

// Searches the current Record, not the file, so LeggiRecord must have run for the right record.
// The code must match all eight characters.
QString TRipresaVorstane::CercaElemento(const QString& Codice) const
{
    QString valore;
    for (int i = 0; i < NUMERO_ELEMENTI; ++i) {
        const int p = POSIZIONE_ELEMENTI - 1 + i * LUNGHEZZA_ELEMENTO;
        if (Record.mid(p, 8) == Codice)
            valore += Record.mid(p + 8, 16);
    }
    return valore.trimmed().remove(QLatin1Char('+'));
}

// Collects the elements of all C records of one declarant as "code|value" entries, in file order.
// Repeated codes stay separate entries and are not joined as CercaElemento does.
QStringList TRipresaVorstane::ListaElementiC(const QString& CodiceFiscale)
{
    // The loop below overwrites Record, while the caller is in the middle of a B record; it is put
    // back before returning.
    const QString salvato = Record;
    QStringList lista;
    for (int r = 1; r <= NumeroRecord(); ++r) {
        LeggiRecord(r);
        // the elements of this declarant only: a file may hold several
        if (!Record.startsWith(QLatin1Char('C')) || senzaBlank(Record.mid(1, 16)) != CodiceFiscale)
            continue;
        for (int i = 0; i < NUMERO_ELEMENTI; ++i) {
            const int p = POSIZIONE_ELEMENTI - 1 + i * LUNGHEZZA_ELEMENTO;
            const QString codice = Record.mid(p, 8);
            // Unused element slots are blank. The code itself is stored untrimmed, at its full
            // eight characters.
            if (codice.trimmed().isEmpty())
                continue;
            lista << codice + QLatin1Char('|') + Record.mid(p + 8, 16).trimmed();
        }
    }
    Record = salvato;
    return lista;
}

// Walks backwards, so the last entry wins: with "RF001001|12" and "RF001001|34" the result is
// "34". Everything after the first bar is returned, so a value that holds a bar itself comes back
// whole. No match gives an empty string.
QString TRipresaVorstane::CercaInLista(const QStringList& Lista, const QString& Codice)
{
    for (qsizetype i = Lista.size() - 1; i >= 0; --i)
        if (Lista[i].contains(Codice))
            return Lista[i].section(QLatin1Char('|'), 1);
    return QString();
}

// Cuts the first field off Testo, so repeated calls read a line from left to right. From
// "RF001001|12|x" the first call returns "RF001001" and leaves "12|x", the second returns "12".
// Without a bar the whole text is returned and Testo becomes empty.
QString TRipresaVorstane::PrimoCampo(QString& Testo)
{
    const qsizetype p = Testo.indexOf(QLatin1Char('|'));
    if (p < 0) {
        const QString r = Testo;
        Testo.clear();
        return r;
    }
    const QString r = Testo.left(p);
    Testo.remove(0, p + 1);
    return r;
}

// Called only for a declarant that has just been added, yet the two tables written here may
// already hold a row for the code, so each row is edited if found and appended otherwise.
void TRipresaVorstane::ScriviAnagrafica(const QString& CodiceFiscale, const TValoriAnagrafica& v)
{
    // Shared steps for both tables: find or add the row, let the callback fill it, post it. A
    // resource without a table name is skipped, but a table that has a name and doesn't open
    // throws and ends the take-over.
    auto scrivi = [&](int idRes, const std::function<void(TDataSet&)>& valori) {
        const QString nome = GetNomeTabella(idRes, meNessuno);
        if (nome.isEmpty())
            return;
        TTabellaAperta t{ApriTabella(nome, QString(), true, true, true, false)};
        if (!t.t)
            throw EInterruzioneRipresa(QStringLiteral("Tabella non disponibile: ") + nome);
        if (t.t->Locate(QStringLiteral("key1"), CodiceFiscale, loCaseInsensitive))
            t.t->Edit();
        else
            t.t->Append();
        t.t->FieldByName(QStringLiteral("key1")).SetAsString(CodiceFiscale);
        valori(*t.t);
        t.t->Post();
    };
    scrivi(ID_RES_ANAGRAFICA, [&](TDataSet& t) {
        imposta(t, QStringLiteral("cogn_rag_s"), v.Cognome);
        imposta(t, QStringLiteral("nome"), v.Nome);
        imposta(t, QStringLiteral("sesso"), v.Sesso);
        // An empty date leaves the one already in the row. The other columns are overwritten even
        // with an empty value.
        if (!v.DataNascita.isEmpty())
            imposta(t, QStringLiteral("datanascit"), v.DataNascita);
        imposta(t, QStringLiteral("luogonasci"), v.LuogoNascita);
        imposta(t, QStringLiteral("prov_nasci"), v.ProvNascita);
        imposta(t, QStringLiteral("part_iva"), v.PartitaIva);
        // Cleared so that a row found by its code doesn't keep old values here; neither file route
        // supplies them.
        for (const char* c : {"cf_estero", "res_estera", "ind_estera", "cod_estero"})
            imposta(t, QString::fromLatin1(c), QString());
        imposta(t, QStringLiteral("cfrapprleg"), v.RappresentanteLegale);
    });
    // Each route fills only part of these values: the activity code comes from recordB, the region
    // code from ripresaIrap. The one not supplied is written as v holds it.
    scrivi(ID_RES_ALTRI_DATI, [&](TDataSet& t) {
        imposta(t, QStringLiteral("cod_att_"), v.CodiceAttivita);
        imposta(t, QStringLiteral("cod_nat_gi"), v.NaturaGiuridica);
        imposta(t, QStringLiteral("cod_region"), v.CodiceRegione);
    });
}

// Fills one section row of a declarant from the current Record, guided by a map whose lines read
// "code|column". Called again for a later record of the same declarant, it finds the row it wrote
// before and adds to it, since codes absent from the current record leave their columns alone. A
// missing map or table means that nothing is written.
void TRipresaVorstane::ImportaConDef(const QString& NomeMappa, int IdRes, const QString& CodiceFiscale)
{
    // a section this product does not have takes nothing
    const QString nome = EsisteResInfo(IdRes) ? GetNomeTabella(IdRes, meNessuno) : QString();
    if (nome.isEmpty())
        return;
    // A map already in the temporary folder is used as it stands; it is extracted only when it is
    // not there.
    const QString file = PrgConf.Dirs.Temp + NomeMappa;
    if (!QFileInfo::exists(file) && !FileTabellaToFile(NomeMappa, PrgConf.Dirs.Temp))
        return;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return;
    // The two-character line end comes first in the pattern, so that it counts as one break and
    // the line number in the error message stays right.
    const QStringList righe = Cp1252::decode(f.readAll()).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // The whole map is read before the row: a line that names no column stops the take-over.
    QList<QPair<QString, int>> mappa;
    for (int i = 0; i < righe.size(); ++i) {
        // Too short to hold an eight-character element code, as with the empty piece after the
        // last line break.
        if (righe[i].size() < 8)
            continue;
        QString riga = righe[i];
        // PrimoCampo consumes the line, so the code has to be taken before the column.
        const QString codice = PrimoCampo(riga);
        bool ok = false;
        const int colonna = PrimoCampo(riga).trimmed().toInt(&ok);
        if (!ok) {
            const QString testo = QStringLiteral("Errore nella riga con id: ") + codice + QStringLiteral(" nfile: ") +
                                  NomeMappa + QStringLiteral(" riga: ") + IntToStr(i + 1);
            throw EInterruzioneRipresa(testo);
        }
        mappa << qMakePair(codice, colonna);
    }
    TTabellaAperta t{ApriTabella(nome, QString(), true, true, true, false)};
    if (!t.t)
        return;
    // Tables with a second key hold several rows per declarant; the take-over works on row 1. The
    // others are searched by code alone.
    const bool conKey2 = t.t->FindField(QStringLiteral("key2")) != nullptr;
    const bool trovata =
        conKey2 ? t.t->Locate(QStringLiteral("key1;key2"), QVariantList{CodiceFiscale, 1}, loCaseInsensitive)
                : t.t->Locate(QStringLiteral("key1"), CodiceFiscale, loCaseInsensitive);
    if (trovata)
        t.t->Edit();
    else
        t.t->Append();
    t.t->FieldByName(QStringLiteral("key1")).SetAsString(CodiceFiscale);
    if (conKey2)
        t.t->FieldByName(QStringLiteral("key2")).SetAsString(QStringLiteral("1"));
    // These marks don't count as data found: if no element matches, the Cancel below discards them
    // with the rest of the row.
    if (IdRes == ID_RES_IVA_D)
        for (const char* c : {"va", "ve", "vf", "vl", "vt", "vh"})
            imposta(*t.t, QString::fromLatin1(c), QStringLiteral("X"));
    bool trovato = false;
    for (const auto& [codice, colonna] : mappa) {
        const QString valore = CercaElemento(codice);
        // An empty value is skipped rather than written, which keeps what the row already holds.
        // Columns outside the table are ignored.
        if (valore.isEmpty() || colonna < 1 || colonna > t.t->FieldCount())
            continue;
        // The map counts columns from 1 and Fields from 0: a line "RF001002|5" writes Fields(4).
        // The maps therefore depend on the column order of the table, and inserting a column in
        // the middle shifts every later one.
        t.t->Fields(colonna - 1).SetAsString(valore);
        trovato = true;
    }
    // Without any element found, the pending edit or new row is dropped, so a section absent from
    // the record leaves no empty row.
    if (trovato)
        t.t->Post();
    else
        t.t->Cancel();
}

// Adds the declarant named in a B record, with the personal data, if the code is not in the table
// yet. One that is already there keeps its data untouched. The field positions depend on the kind
// of return, since each kind lays out its B record differently.
void TRipresaVorstane::recordB(const QString& sigla, int r)
{
    const QString cf = senzaBlank(LeggiCampoRecord(2, 16));
    if (cf.isEmpty())
        return;
    // Gathered before the table is opened, as it reads through the whole file and moves Record
    // while doing so.
    const QStringList elementiC = ListaElementiC(cf);
    // All the field reads below are by position in Record, so it must hold this B record again.
    LeggiRecord(r);
    {
        TTabellaAperta t{apriDichiaranti()};
        if (!t.t->Locate(QStringLiteral("key1"), cf, loCaseInsensitive)) {
            const int progressivo = massimoKey3(*t.t) + 1;
            t.t->Append();
            t.t->FieldByName(QStringLiteral("key1")).SetAsString(cf);
            imposta(*t.t, QStringLiteral("key3"), IntToStr(progressivo));
            TValoriAnagrafica v;
            // Where the declarants' table has no column for the entity's name, its
            // "cognome" holds it.
            const QString colonnaDenominazione =
                t.t->FindField(QStringLiteral("denominazi")) ? QStringLiteral("denominazi") : QStringLiteral("cognome");
            // These two kinds share the positions in the record but not the column names in the
            // declarants' table, hence the choice for each column.
            if (sigla == QLatin1String(SIGLA_REDDITI_SC) || sigla == QLatin1String(SIGLA_REDDITI_SP)) {
                const bool sc = sigla == QLatin1String(SIGLA_REDDITI_SC);
                imposta(*t.t, colonnaDenominazione, LeggiCampoRecord(151, 60));
                imposta(*t.t, sc ? QStringLiteral("daperiodo") : QStringLiteral("daperiodoi"),
                        ConvertiData(LeggiCampoRecord(709, 8)));
                imposta(*t.t, sc ? QStringLiteral("aperiodo") : QStringLiteral("aperiodoim"),
                        ConvertiData(LeggiCampoRecord(717, 8)));
                imposta(*t.t, sc ? QStringLiteral("cfrappr") : QStringLiteral("codicefis2"),
                        LeggiCampoRecord(1430, 16));
                v.Cognome = LeggiCampoRecord(151, 60);
                v.PartitaIva = LeggiCampoRecord(211, 11);
                v.NaturaGiuridica = LeggiCampoRecord(726, 2);
                v.RappresentanteLegale = LeggiCampoRecord(1430, 16);
            } else if (sigla == QLatin1String(SIGLA_REDDITI_PF)) {
                imposta(*t.t, QStringLiteral("cognome"), LeggiCampoRecord(107, 24));
                imposta(*t.t, QStringLiteral("nome"), LeggiCampoRecord(131, 20));
                v.Cognome = LeggiCampoRecord(107, 24);
                v.Nome = LeggiCampoRecord(131, 20);
                v.Sesso = LeggiCampoRecord(346, 1);
                v.DataNascita = ConvertiData(LeggiCampoRecord(338, 8));
                v.LuogoNascita = LeggiCampoRecord(296, 40);
                v.ProvNascita = LeggiCampoRecord(336, 2);
                v.PartitaIva = LeggiCampoRecord(211, 11);
            } else if (sigla == QLatin1String(SIGLA_IVA)) {
                // A first name at position 118 marks a natural person, with the surname at 94.
                // When it is blank, the declarant is an entity and its name is read from position
                // 138.
                if (!LeggiCampoRecord(118, 20).isEmpty()) {
                    imposta(*t.t, QStringLiteral("cognome"), LeggiCampoRecord(94, 24));
                    imposta(*t.t, QStringLiteral("nome"), LeggiCampoRecord(118, 20));
                    v.Cognome = LeggiCampoRecord(94, 24);
                    v.Nome = LeggiCampoRecord(118, 20);
                } else {
                    imposta(*t.t, QStringLiteral("cognome"), LeggiCampoRecord(138, 60));
                    v.Cognome = LeggiCampoRecord(138, 60);
                }
                v.Sesso = LeggiCampoRecord(385, 1);
                v.DataNascita = ConvertiData(LeggiCampoRecord(377, 8));
                v.LuogoNascita = LeggiCampoRecord(335, 40);
                v.ProvNascita = LeggiCampoRecord(375, 2);
                v.NaturaGiuridica = LeggiCampoRecord(386, 2);
                v.PartitaIva = LeggiCampoRecord(198, 11);
                v.RappresentanteLegale = LeggiCampoRecord(1431, 16);
            }
            if (sigla != QLatin1String(SIGLA_IVA)) {
                // the activity code of the declarant's own section elements
                for (const char* codice : {"RF001001", "RG001001", "RE001001"}) {
                    const QString c = CercaInLista(elementiC, QString::fromLatin1(codice));
                    if (!c.isEmpty())
                        v.CodiceAttivita = c;
                }
            }
            t.t->Post();
            ScriviAnagrafica(cf, v);
        }
    }
    // Runs for a known declarant too, and after the block above has released the table.
    UpdateStatusSQ(ID_RES_DICHIARANTI, cf);
}

// Every section of the kind is tried against the same Record, and the maps decide which elements
// belong to which table. The status updates wait in a second loop until all the sections have been
// written. They don't depend on whether an element was found, just on the section having a table.
void TRipresaVorstane::recordC(const QString& sigla, const QString& cf)
{
    const QList<TMappaSezione> mappe = mappeC(sigla);
    for (const TMappaSezione& m : mappe)
        ImportaConDef(NomeMappaRipresaTelematico(sigla, QString::fromLatin1(m.Sezione)), m.IdRes, cf);
    for (const TMappaSezione& m : mappe)
        if (EsisteResInfo(m.IdRes) && !GetNomeTabella(m.IdRes, meNessuno).isEmpty())
            UpdateStatusSQ(m.IdRes, cf);
}

// Walks the records in file order and sends each one on by its first character; types not handled
// here are passed over. The calls made from here leave Record on the current record or finish with
// it, since the next round reads afresh.
void TRipresaVorstane::ripresaRecord(const QString& sigla, const QString& cf)
{
    for (int r = 1; r <= NumeroRecord(); ++r) {
        LeggiRecord(r);
        const QChar tipo = Record.isEmpty() ? QChar() : Record.at(0);
        // each record's rows go under its own declarant; the code given is for a record
        // that names none
        QString codice = senzaBlank(LeggiCampoRecord(2, 16));
        if (codice.isEmpty())
            codice = cf.trimmed().toUpper();
        // recordB reads the code from the record itself, so a B record without one adds nobody,
        // even when the caller gave a code.
        if (tipo == QLatin1Char('B')) {
            recordB(sigla, r);
        } else if (tipo == QLatin1Char('D') && sigla == QLatin1String(SIGLA_IVA)) {
            if (codice.isEmpty())
                continue;
            ImportaConDef(NomeMappaRipresaTelematico(sigla, QStringLiteral("D")), ID_RES_IVA_D, codice);
            if (EsisteResInfo(ID_RES_IVA_D) && !GetNomeTabella(ID_RES_IVA_D, meNessuno).isEmpty())
                UpdateStatusSQ(ID_RES_IVA_D, codice);
        } else if (tipo == QLatin1Char('C')) {
            if (!codice.isEmpty())
                recordC(sigla, codice);
        }
    }
}

bool TRipresaVorstane::RipresaDaVorstane(const QString& NomefileQV, const QString& siglatel, const QString& cf)
{
    // The IRAP route opens its own transaction, so it is taken before the one below starts.
    if (siglatel.toLower() == QLatin1String(SIGLA_IRAP))
        return ripresaIrap(NomefileQV);
    // A kind that has nothing to take over is not a failure, so the caller gets true.
    if (!siglaRecord(siglatel))
        return true;
    // The file is loaded and checked before the transaction starts, so a bad file never touches
    // the database.
    if (!testconformitatelematico(NomefileQV))
        return false;
    try {
        // Declared inside the try block so that it is destroyed before a catch block runs: the
        // transaction has ended by the time the operator is reading the message.
        TTransazione tr;
        if (!InizioTransazione())
            GeneraEccezione(QStringLiteral("Impossibile iniziare la transazione"));
        tr.aperta = true;
        ripresaRecord(siglatel, cf);
        if (!ConsolidaTransazione())
            GeneraEccezione(QStringLiteral("Impossibile confermare la transazione"));
        return true;
    } catch (const EInterruzioneRipresa& e) {
        ViewMessaggio({QStringLiteral("Ripresa dal file telematico interrotta: nessun dato è stato importato."),
                       e.message(), QStringLiteral("File: ") + NomefileQV},
                      QString(), MSG_KIND_ERRORE);
        return false;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("RipresaDaVorstane"),
                              {QStringLiteral("Nome file: ") + NomefileQV, QStringLiteral("Sigla: ") + siglatel});
        return false;
    }
}

// Reads everything it needs from the front page first and starts the transaction afterwards, so
// invalid XML or a missing tax code ends the work before any table is opened. Unlike the record
// route, any exception here, EInterruzioneRipresa included, goes to the one handler that logs it
// and returns false.
bool TRipresaVorstane::ripresaIrap(const QString& NomeFile)
{
    if (!QFileInfo::exists(NomeFile))
        return false;
    try {
        QFile f(NomeFile);
        if (!f.open(QIODevice::ReadOnly))
            GeneraEccezione(QStringLiteral("Impossibile aprire il file: ") + NomeFile);
        QDomDocument doc;
        QString errore;
        if (!doc.setContent(f.readAll(), &errore))
            GeneraEccezione(QStringLiteral("File XML non valido: ") + errore);
        const QString fr = P_IRAP + QStringLiteral("ir:Frontespizio/");
        const QString cf =
            senzaBlank(testoNodo(doc, fr + QStringLiteral("sc:SoggettoFiscale/sc:CodiceFiscale"))).toUpper();
        // The code is the key of every row written below, so nothing can be stored without it.
        if (cf.isEmpty())
            GeneraEccezione(QStringLiteral("Codice fiscale del dichiarante non presente"));
        auto leggi = [&](const char* p) { return testoNodo(doc, fr + QString::fromLatin1(p)); };
        const QString denominazione = leggi("ir:SoggettiDiversiDaPF/ir:Denominazione");
        const QString cognome = leggi("ir:PersoneFisiche/ir:DatiAnagrafici/sc:Cognome");
        const QString nome = leggi("ir:PersoneFisiche/ir:DatiAnagrafici/sc:Nome");
        const QString firmatario = leggi("ir:DatiSottoscrittore/ir:CodiceFiscale");
        const QString inizio = ConvertiData(leggi("ir:SoggettiDiversiDaPF/ir:InizioPeriodoImposta"));
        const QString fine = ConvertiData(leggi("ir:SoggettiDiversiDaPF/ir:FinePeriodoImposta"));
        const QString regione = leggi("ir:CodiceRegione");
        const QString partitaIva = leggi("ir:PartitaIVA");
        const QString sesso = leggi("ir:PersoneFisiche/ir:DatiAnagrafici/sc:Sesso");
        const QString nascita = ConvertiData(leggi("ir:PersoneFisiche/ir:DatiAnagrafici/sc:DataNascita"));
        const QString luogo = leggi("ir:PersoneFisiche/ir:DatiAnagrafici/sc:ComuneNascita");
        const QString provincia = leggi("ir:PersoneFisiche/ir:DatiAnagrafici/sc:ProvinciaNascita");
        const QString natura = leggi("ir:SoggettiDiversiDaPF/ir:NaturaGiuridica");
        const QString contabili = P_IRAP + QStringLiteral("ir:DatiContabili/");

        // Outlives the table holders in the blocks below, which are therefore released first, also
        // when an exception is thrown.
        TTransazione tr;
        if (!InizioTransazione())
            GeneraEccezione(QStringLiteral("Impossibile iniziare la transazione"));
        tr.aperta = true;
        {
            TTabellaAperta t{apriDichiaranti()};
            if (!t.t->Locate(QStringLiteral("key1"), cf, loCaseInsensitive)) {
                const int progressivo = massimoKey3(*t.t) + 1;
                t.t->Append();
                t.t->FieldByName(QStringLiteral("key1")).SetAsString(cf);
                imposta(*t.t, QStringLiteral("key3"), IntToStr(progressivo));
                // The first name tells a natural person from an entity, whose name goes into the
                // surname column. ScriviAnagrafica gets the same choice further down.
                if (!nome.isEmpty()) {
                    imposta(*t.t, QStringLiteral("cognome"), cognome);
                    imposta(*t.t, QStringLiteral("nome"), nome);
                } else {
                    imposta(*t.t, QStringLiteral("cognome"), denominazione);
                }
                imposta(*t.t, QStringLiteral("codicefis2"), firmatario);
                imposta(*t.t, QStringLiteral("daperiodo"), inizio);
                imposta(*t.t, QStringLiteral("aperiodo"), fine);
                imposta(*t.t, QStringLiteral("cod_reg"), regione);
                // The tests run in order and a later one overrides: a file with both QuadroIQ and
                // QuadroIP gives "2", and QuadroIC gives "3" whatever else is there. With none of
                // the three the value stays empty.
                QString tipoUnico;
                if (!seleziona(doc, contabili + QStringLiteral("ir:QuadroIQ")).isEmpty())
                    tipoUnico = QStringLiteral("1");
                if (!seleziona(doc, contabili + QStringLiteral("ir:QuadroIP")).isEmpty())
                    tipoUnico = QStringLiteral("2");
                if (!seleziona(doc, contabili + QStringLiteral("ir:QuadroIC")).isEmpty())
                    tipoUnico = QStringLiteral("3");
                imposta(*t.t, QStringLiteral("tipo_unico"), tipoUnico);
                t.t->Post();
                TValoriAnagrafica v;
                v.Cognome = nome.isEmpty() ? denominazione : cognome;
                v.Nome = nome;
                v.Sesso = sesso;
                v.DataNascita = nascita;
                v.LuogoNascita = luogo;
                v.ProvNascita = provincia;
                v.NaturaGiuridica = natura;
                v.RappresentanteLegale = firmatario;
                v.PartitaIva = partitaIva;
                v.CodiceRegione = regione;
                ScriviAnagrafica(cf, v);
            }
        }
        UpdateStatusSQ(ID_RES_DICHIARANTI, cf);

        // Writes one section from its first module. A section missing from the file, or one
        // without a table, is left out altogether, status included. When the declarant already has
        // a row it is kept as it is, and only the status is updated.
        auto sezione = [&](const QString& quadro, int idRes, const QList<QPair<QString, QString>>& colonne) {
            const QString base = contabili + quadro + QLatin1Char('/');
            if (seleziona(doc, contabili + quadro).isEmpty())
                return;
            const QString tabella = EsisteResInfo(idRes) ? GetNomeTabella(idRes, meNessuno) : QString();
            if (tabella.isEmpty())
                return;
            {
                TTabellaAperta t{
                    ApriTabella(tabella, QString::fromLatin1(LOCK_RIPRESA_TELEMATICO), true, true, true, false)};
                if (!t.t)
                    throw EInterruzioneRipresa(QStringLiteral("Tabella non disponibile: ") + tabella);
                if (!t.t->Locate(QStringLiteral("key1"), cf, loCaseInsensitive)) {
                    t.t->Append();
                    t.t->FieldByName(QStringLiteral("key1")).SetAsString(cf);
                    imposta(*t.t, QStringLiteral("key2"), QStringLiteral("1"));
                    for (const auto& [percorso, colonna] : colonne) {
                        // Uses seleziona rather than testoNodo to tell an absent element, which
                        // leaves the column unset, from an empty one, which is written as an empty
                        // text.
                        const QList<QDomElement> n =
                            seleziona(doc, base + QStringLiteral("ir:PrimoModulo/") + percorso);
                        if (!n.isEmpty())
                            imposta(*t.t, colonna, n.first().text().trimmed());
                    }
                    t.t->Post();
                }
            }
            UpdateStatusSQ(idRes, cf);
        };
        QList<QPair<QString, QString>> iq;
        QList<QPair<QString, QString>> ip;
        // Splits the shared list into one per table. Rows with an empty ColonnaIQ go to the IP
        // list alone, so no write is tried on a column without a name.
        for (const TColonnaIrap& c : colonneIqIp()) {
            if (*c.ColonnaIQ)
                iq << qMakePair(QString::fromLatin1(c.Percorso), QString::fromLatin1(c.ColonnaIQ));
            ip << qMakePair(QString::fromLatin1(c.Percorso), QString::fromLatin1(c.ColonnaIP));
        }
        sezione(QStringLiteral("ir:QuadroIQ"), 6, iq);
        sezione(QStringLiteral("ir:QuadroIC"), 8, colonneIc());
        sezione(QStringLiteral("ir:QuadroIP"), 7, ip);
        // Confirms the declarant and all three sections together; a failure in any of them leaves
        // this line unreached.
        if (!ConsolidaTransazione())
            GeneraEccezione(QStringLiteral("Impossibile confermare la transazione"));
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("FormatXMLFile"), QStringLiteral("Nome file: ") + NomeFile);
        return false;
    }
}
