/*
 * Turns stored records into a grid of text cells and writes such a grid to a workbook. Both
 * layouts run through costruisci, which puts the captions in row 0, then a row with each
 * declarant's code, and queries the chosen sections by that code; a block supplied by the layout
 * turns each record into rows. Value cells pass through valore, so both layouts format a field
 * alike. The declarants and sections to choose from are loaded here too: the key1 of a declarant
 * and the IdRes of a section are what the queries are later built from.
 */
#include "telematic/LibStampePersGriglia.h"

#include "database/engine/LibDBApi.h"
#include "database/definitions/LibResUtils.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "frame/LibProcessi.h"
#include "telematic/LibStampePersEsporta.h"

#include <QFile>

#include <QDate>
#include <QRegularExpression>

namespace {

using TRiga = std::vector<TCellaStampePers>;

TCellaStampePers cella(const QString& testo, bool grassetto = false)
{
    return TCellaStampePers{testo, taLeftJustify, grassetto};
}

// The display text of a stored value: numbers with the decimal comma, dates dd/mm/yyyy.
QString testoValore(const QVariant& v)
{
    // A NULL column becomes an empty text, so it shows as a blank cell rather than as a zero or a
    // default date.
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToStr(v.toDouble());
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime:
        // The time of day is dropped: a date-time shows like a plain date.
        return v.toDateTime().date().toString(QStringLiteral("dd/MM/yyyy"));
    default:
        break;
    }
    // a decimal some engines hand over as text with the point
    static const QRegularExpression decimale(QStringLiteral("^-?\\d+\\.\\d+$"));
    const QString t = v.toString();
    // The pattern is anchored at both ends, so "-3.5" goes through FloatToStr while "12", "1.2.3"
    // and "4.5 kg" stay as they were read.
    return decimale.match(t).hasMatch() ? FloatToStr(t.toDouble()) : t;
}

TCellaStampePers valore(const TQuadro& q, const TCampo& c, TUniQuery& dati)
{
    TCellaStampePers r;
    // The field list comes from the definition and may name a column the query did not return. The
    // cell then stays empty but still exists, which keeps the columns of the horizontal grid in
    // line.
    if (!dati.FindField(c.NomeCampo))
        return r;
    // TipoInput is read from the field's own definition, with 0 as the fallback, and selects how
    // FormattaStringa treats the text.
    const int tipo = ReadIntegerRes(q.IdRes, c.NomeCampo, QStringLiteral("TipoInput"), 0);
    r.Testo = FormattaStringa(tipo, testoValore(dati.FieldByName(c.NomeCampo).Value()), r.Allineamento);
    return r;
}

// The rows of a section for one declarant; null when the query does not open.
TUniQuery* righeQuadro(const TQuadro& q, const QString& codice)
{
    // A section without a table name ends like a query that does not open: null, which costruisci
    // shows as "Quadro non trovato".
    const QString tabella = GetNomeTabella(q.IdRes, meNessuno);
    if (tabella.isEmpty())
        return nullptr;
    TIstruzioneSQL sql =
        SQLSelect({}) + SQLFrom(tabella) + SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, codice));
    // Only sections made of elements are sorted by key2, the same column titoloRiga prints as the
    // element number.
    if (IsQuadroAdElementi(q.IdRes))
        sql = sql + SQLOrderBy({QStringLiteral("key2")}, true);
    // The caller has to close the dataset; costruisci does so with ChiudiDataSet after its last
    // record.
    return EseguiQuery(sql, false, QString(), false);
}

// Element sections name each row's element.
QString titoloRiga(const TQuadro& q, TUniQuery& dati)
{
    // The presence of key2 is tested before it is read. A section titled "X" gives "X - Elemento
    // 2" for key2 = 2, and plain "X" when it has no elements.
    if (!IsQuadroAdElementi(q.IdRes) || !dati.FindField(QStringLiteral("key2")))
        return q.DescrQuadro;
    return q.DescrQuadro + QStringLiteral(" - Elemento ") + dati.FieldByName(QStringLiteral("key2")).Value().toString();
}

// The block runs once per record, with the dataset standing on it, and must not move the cursor,
// since the loop here does. Its last argument is true only for the first record of a section for
// one declarant. With one declarant, one section, two checked fields and two records, the vertical
// grid has 1 + 1 + 2 x (1 + 2) = 8 rows and the horizontal one 1 + 1 + 1 + 2 = 5.
template <class Blocco>
TGrigliaStampePers costruisci(const QStringList& intestazione, const QStringList& Dichiaranti,
                              const std::vector<const TQuadro*>& Quadri, const std::function<bool()>& Interrompi,
                              const TAvanzamentoStampePers& Avanzamento, Blocco blocco)
{
    TGrigliaStampePers g;
    TRiga testa;
    for (const QString& t : intestazione)
        testa.push_back(cella(t, true));
    g.push_back(testa);
    int numero = 0;
    for (const QString& codice : Dichiaranti) {
        if (Interrompi && Interrompi())
            break;
        if (Avanzamento)
            Avanzamento(++numero, int(Dichiaranti.size()), codice);
        // This row has a single cell. Rows differ in length, so code reading the grid must check a
        // row's size before indexing it.
        g.push_back({cella(codice, true)});
        for (const TQuadro* q : Quadri) {
            // Tested before the query, so a skipped section costs no database access and leaves no
            // row.
            if (!q || !CheckedQuadroExists(*q))
                continue;
            TUniQuery* dati = righeQuadro(*q, codice);
            if (!dati) {
                TRiga& corrente = g.back();
                corrente.resize(std::max<size_t>(corrente.size(), 2));
                corrente[1] = cella(QStringLiteral("Quadro non trovato"));
                continue;
            }
            bool prima = true;
            // A section that opens but holds no records adds nothing, not even a title, unlike one
            // that does not open.
            for (dati->First(); !dati->Eof(); dati->Next()) {
                blocco(g, *q, *dati, prima);
                prima = false;
            }
            ChiudiDataSet(dati);
        }
    }
    return g;
}

} // namespace

std::vector<std::unique_ptr<TQuadro>> LoadQuadriStampePers()
{
    std::vector<std::unique_ptr<TQuadro>> quadri;
    for (int id = 3; id <= 99; ++id) {
        if (!EsisteResInfo(id))
            continue;
        TResInfo* res = GetResInfo(id, meNessuno);
        if (!res)
            continue;
        auto q = std::make_unique<TQuadro>();
        q->IdRes = id;
        q->DescrQuadro = ReadStringRes(id, QStringLiteral("globale"), QStringLiteral("Titolo"), QString());
        if (q->DescrQuadro.isEmpty())
            q->DescrQuadro = QStringLiteral("Titolo non assegnato");
        for (const QString& s : res->Sections()) {
            // The "globale" section holds the title read above, not a field, so it must not become
            // a choice.
            if (s.compare(QStringLiteral("globale"), Qt::CaseInsensitive) == 0)
                continue;
            const QString descr = ReadStringRes(id, s, QStringLiteral("Descrizione"), QString());
            q->AggiungiCampo(s, descr.isEmpty() ? s : descr);
        }
        quadri.push_back(std::move(q));
    }
    return quadri;
}

TGrigliaStampePers ViewEsportaVert(const QStringList& Dichiaranti, const std::vector<const TQuadro*>& Quadri,
                                   const std::function<bool()>& Interrompi, const TAvanzamentoStampePers& Avanzamento)
{
    return costruisci({QStringLiteral("Dichiarante"), QStringLiteral("Quadro"), QStringLiteral("Campo"),
                       QStringLiteral("Valore")},
                      Dichiaranti, Quadri, Interrompi, Avanzamento,
                      [](TGrigliaStampePers& g, const TQuadro& q, TUniQuery& dati, bool) {
                          // One title row per record, then one row per checked field with its
                          // caption in column 2 and its value in column 3, under "Campo" and
                          // "Valore".
                          g.push_back({cella(QString()), cella(titoloRiga(q, dati), true)});
                          for (const auto& c : q.ListaCampi)
                              if (c->Checked)
                                  g.push_back({cella(QString()), cella(QString()), cella(c->DescrCampo),
                                               valore(q, *c, dati)});
                      });
}

TGrigliaStampePers ViewEsportaHorz(const QStringList& Dichiaranti, const std::vector<const TQuadro*>& Quadri,
                                   const std::function<bool()>& Interrompi, const TAvanzamentoStampePers& Avanzamento)
{
    return costruisci({QStringLiteral("Dichiarante"), QStringLiteral("Quadro")}, Dichiaranti, Quadri, Interrompi,
                      Avanzamento,
                      [](TGrigliaStampePers& g, const TQuadro& q, TUniQuery& dati, bool prima) {
                          // The field captions depend on the section, so they cannot go in row 0;
                          // they are written once, ahead of the section's first record.
                          if (prima) {
                              TRiga testa{cella(QString()), cella(q.DescrQuadro, true)};
                              for (const auto& c : q.ListaCampi)
                                  if (c->Checked)
                                      testa.push_back(cella(c->DescrCampo, true));
                              g.push_back(testa);
                          }
                          TRiga riga{cella(QString()), cella(titoloRiga(q, dati))};
                          // Same list, order and Checked test as the captions above; changing one
                          // loop alone would put values under the wrong caption.
                          for (const auto& c : q.ListaCampi)
                              if (c->Checked)
                                  riga.push_back(valore(q, *c, dati));
                          g.push_back(riga);
                      });
}

QString EsportaStampePersExcel(const TGrigliaStampePers& Griglia, const TProgressoEsportazione& Progresso)
{
    const QString nome = PrgConf.Dirs.Documenti + QStringLiteral("Export.xlsx");
    bool fermato = false;
    try {
        // An earlier export that cannot be deleted ends the export here with a message, before
        // anything is written.
        if (QFile::exists(nome) && !QFile::remove(nome)) {
            ViewMessaggio({QStringLiteral("Impossibile cancellare il file: ") + nome}, QString(), MSG_KIND_INFORMAZIONE);
            return QString();
        }
        QString errore;
        // A failed write goes to the catch below and is logged with the file name. A stop by the
        // operator arrives through fermato instead and is not logged as an error.
        if (!ScriviExcelStampePers(Griglia, nome, Progresso, fermato, errore))
            GeneraEccezione(errore);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("EsportazioneExcel"), {QStringLiteral("Nome file: ") + nome});
        return QString();
    }
    if (fermato) {
        // half a workbook is not left for the operator to mistake for the whole
        QFile::remove(nome);
        return QString();
    }
    RunShellOpen(nome);
    return nome;
}

// Riga and Colonna count from 0. Row 0 takes the caption fill, rows 1 and 3 are white and row 2
// takes the light fill.
XlsxStile StileExcelStampePers(int Riga, int Colonna, const TCellaStampePers& Cella)
{
    XlsxStile s;
    s.grassetto = Cella.Grassetto;
    // the captions on a blue band, the rows on alternating light fills
    s.sfondo = Riga == 0 ? 0xC5D9F1 : (Riga % 2 ? 0xFFFFFF : 0xEEF3FA);
    // Index 3 is the "Valore" column of the vertical grid; columns before it keep the alignment a
    // new XlsxStile has.
    if (Colonna >= 3) {
        switch (Cella.Allineamento) {
        case taRightJustify:
            s.allineamento = XlsxStile::Destra;
            break;
        case taCenter:
            s.allineamento = XlsxStile::Centro;
            break;
        case taLeftJustify:
            s.allineamento = XlsxStile::Sinistra;
            break;
        }
    }
    return s;
}

bool LoadDichiarantiStampePers(TDichiarantiStampePers& Dichiaranti)
{
    Dichiaranti = TDichiarantiStampePers();
    const int idRes = PrgConf.SelDich.IdRes;
    // Declared outside the try so that the catch can close a query that was already open when
    // reading failed.
    TUniQuery* q = nullptr;
    try {
        QStringList campi;
        for (const QString& c : PrgConf.SelDich.View.ListaNomeCampi.split(QLatin1Char(','), Qt::SkipEmptyParts))
            campi << c.trimmed();
        // key1 leads: it is the code every section is read by
        const qsizetype k = campi.indexOf(QStringLiteral("key1"), 0);
        // "nome, key1, citta" becomes key1, nome, citta, and "nome, citta" gets key1 in front; at
        // position 0 nothing changes. The names were trimmed first because the search needs an
        // exact match.
        if (k > 0)
            campi.move(k, 0);
        else if (k < 0)
            campi.prepend(QStringLiteral("key1"));
        const QString tabella = GetNomeTabella(idRes, meNessuno);
        if (tabella.isEmpty())
            GeneraEccezione(QStringLiteral("Tabella dei dichiaranti non definita"));
        q = EseguiQuery(SQLSelect(campi) + SQLFrom(tabella) + SQLOrderBy({QStringLiteral("key1")}, true), false,
                        QString(), false);
        if (!q)
            GeneraEccezione(QStringLiteral("Lettura dei dichiaranti non riuscita"));
        // Campi, Didascalie and each row of Righe share one order, so an index means the same
        // column in all three; ColonnaKey1 can be 0 because key1 was moved to the front.
        Dichiaranti.Campi = campi;
        Dichiaranti.ColonnaKey1 = 0;
        for (const QString& c : campi) {
            const QString d = ReadStringRes(idRes, c, QStringLiteral("Descrizione"), QString());
            Dichiaranti.Didascalie << (d.isEmpty() ? c : d);
        }
        for (q->First(); !q->Eof(); q->Next()) {
            QStringList riga;
            for (const QString& c : campi)
                riga << testoValore(q->FieldByName(c).Value());
            Dichiaranti.Righe.push_back(riga);
        }
    } catch (...) {
        ChiudiDataSet(q);
        // Rows read before the failure are thrown away, so a false result comes with an empty list
        // and ColonnaKey1 back at -1.
        Dichiaranti = TDichiarantiStampePers();
        LogEccezioneParametri(QStringLiteral("LoadDichiaranti"), {QStringLiteral("IdRes: ") + IntToStr(idRes)});
        return false;
    }
    ChiudiDataSet(q);
    return true;
}
