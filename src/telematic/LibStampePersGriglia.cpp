#include "telematic/LibStampePersGriglia.h"

#include "database/LibDBApi.h"
#include "database/LibResUtils.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "frame/LibProcessi.h"
#include "platform/XlsxWriter.h"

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
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToStr(v.toDouble());
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime:
        return v.toDateTime().date().toString(QStringLiteral("dd/MM/yyyy"));
    default:
        break;
    }
    // a decimal some engines hand over as text with the point
    static const QRegularExpression decimale(QStringLiteral("^-?\\d+\\.\\d+$"));
    const QString t = v.toString();
    return decimale.match(t).hasMatch() ? FloatToStr(t.toDouble()) : t;
}

TCellaStampePers valore(const TQuadro& q, const TCampo& c, TUniQuery& dati)
{
    TCellaStampePers r;
    if (!dati.FindField(c.NomeCampo))
        return r;
    const int tipo = ReadIntegerRes(q.IdRes, c.NomeCampo, QStringLiteral("TipoInput"), 0);
    r.Testo = FormattaStringa(tipo, testoValore(dati.FieldByName(c.NomeCampo).Value()), r.Allineamento);
    return r;
}

// The rows of a section for one declarant; null when the query does not open.
TUniQuery* righeQuadro(const TQuadro& q, const QString& codice)
{
    const QString tabella = GetNomeTabella(q.IdRes, meNessuno);
    if (tabella.isEmpty())
        return nullptr;
    TIstruzioneSQL sql =
        SQLSelect({}) + SQLFrom(tabella) + SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, codice));
    if (IsQuadroAdElementi(q.IdRes))
        sql = sql + SQLOrderBy({QStringLiteral("key2")}, true);
    return EseguiQuery(sql, false, QString(), false);
}

// Element sections name each row's element.
QString titoloRiga(const TQuadro& q, TUniQuery& dati)
{
    if (!IsQuadroAdElementi(q.IdRes) || !dati.FindField(QStringLiteral("key2")))
        return q.DescrQuadro;
    return q.DescrQuadro + QStringLiteral(" - Elemento ") + dati.FieldByName(QStringLiteral("key2")).Value().toString();
}

template <class Blocco>
TGrigliaStampePers costruisci(const QStringList& intestazione, const QStringList& Dichiaranti,
                              const std::vector<const TQuadro*>& Quadri, const std::function<bool()>& Interrompi,
                              Blocco blocco)
{
    TGrigliaStampePers g;
    TRiga testa;
    for (const QString& t : intestazione)
        testa.push_back(cella(t, true));
    g.push_back(testa);
    for (const QString& codice : Dichiaranti) {
        if (Interrompi && Interrompi())
            break;
        g.push_back({cella(codice, true)});
        for (const TQuadro* q : Quadri) {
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
                                   const std::function<bool()>& Interrompi)
{
    return costruisci({QStringLiteral("Dichiarante"), QStringLiteral("Quadro"), QStringLiteral("Campo"),
                       QStringLiteral("Valore")},
                      Dichiaranti, Quadri, Interrompi,
                      [](TGrigliaStampePers& g, const TQuadro& q, TUniQuery& dati, bool) {
                          g.push_back({cella(QString()), cella(titoloRiga(q, dati), true)});
                          for (const auto& c : q.ListaCampi)
                              if (c->Checked)
                                  g.push_back({cella(QString()), cella(QString()), cella(c->DescrCampo),
                                               valore(q, *c, dati)});
                      });
}

TGrigliaStampePers ViewEsportaHorz(const QStringList& Dichiaranti, const std::vector<const TQuadro*>& Quadri,
                                   const std::function<bool()>& Interrompi)
{
    return costruisci({QStringLiteral("Dichiarante"), QStringLiteral("Quadro")}, Dichiaranti, Quadri, Interrompi,
                      [](TGrigliaStampePers& g, const TQuadro& q, TUniQuery& dati, bool prima) {
                          if (prima) {
                              TRiga testa{cella(QString()), cella(q.DescrQuadro, true)};
                              for (const auto& c : q.ListaCampi)
                                  if (c->Checked)
                                      testa.push_back(cella(c->DescrCampo, true));
                              g.push_back(testa);
                          }
                          TRiga riga{cella(QString()), cella(titoloRiga(q, dati))};
                          for (const auto& c : q.ListaCampi)
                              if (c->Checked)
                                  riga.push_back(valore(q, *c, dati));
                          g.push_back(riga);
                      });
}

QString EsportaStampePersExcel(const TGrigliaStampePers& Griglia)
{
    const QString nome = PrgConf.Dirs.Documenti + QStringLiteral("Export.xlsx");
    try {
        if (QFile::exists(nome) && !QFile::remove(nome)) {
            ViewMessaggio({QStringLiteral("Impossibile cancellare il file: ") + nome}, QString(), MSG_KIND_INFORMAZIONE);
            return QString();
        }
        XlsxWriter x;
        if (!x.open(nome) || !x.addSheet(QStringLiteral("Stampa personalizzata")))
            GeneraEccezione(x.errorText());
        const double larghezze[] = {22, 30, 45, 18};
        for (int c = 0; c < 4; ++c)
            x.setColumnWidth(c, larghezze[c]);
        for (size_t r = 0; r < Griglia.size(); ++r)
            for (size_t c = 0; c < Griglia[r].size(); ++c)
                if (!Griglia[r][c].Testo.isEmpty() &&
                    !x.write(int(r), int(c), Griglia[r][c].Testo, Griglia[r][c].Grassetto))
                    GeneraEccezione(x.errorText());
        if (!x.close())
            GeneraEccezione(x.errorText());
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("EsportazioneExcel"), {QStringLiteral("Nome file: ") + nome});
        return QString();
    }
    RunShellOpen(nome);
    return nome;
}
