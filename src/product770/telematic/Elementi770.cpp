#include "product770/telematic/Elementi770.h"

#include "database/engine/LibDBApi.h"
#include "database/definitions/LibResUtils.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "masks/LibDichiarazioneAnno.h"
#include "platform/Exceptions.h"
#include "product770/Tabelle770.h"
#include "product770/telematic/Elementi770Comune.h"
#include "product770/telematic/Telematico770.h"

#include <functional>

QString CFEstintoCorrente;

QStringList& AvvisiGenerazione770()
{
    static QStringList avvisi;
    return avvisi;
}

namespace elementi770 {

TRigheSezione LeggiRigheSezione(int IdRes)
{
    TRigheSezione r;
    r.Tabella = TelematicoCorrente ? TelematicoCorrente->NomeTabella(IdRes, meMessaggio)
                                   : GetNomeTabella(IdRes, meMessaggio);
    if (r.Tabella.isEmpty())
        throw EDatabaseError(QStringLiteral("Tabella non definita: ") + QString::number(IdRes), TTipoErroreDB::Uso);
    if (!(TelematicoCorrente ? TelematicoCorrente->LeggiRighe(r.Tabella, PrgConf.CurrDich.CodFiscEsteso, r)
                             : LeggiRigheDichiarante(r.Tabella, PrgConf.CurrDich.CodFiscEsteso, r)))
        throw EDatabaseError(QStringLiteral("Lettura non riuscita della tabella ") + r.Tabella, TTipoErroreDB::Uso);
    return r;
}

void AnnotaErroreSezione(const QString& Etichetta)
{
    const std::exception_ptr e = std::current_exception();
    try {
        std::rethrow_exception(e);
    } catch (const ELetturaSuperata&) {
        // no error: the turn is done again
        return;
    } catch (const EAbort&) {
        return;
    } catch (...) {
        DettaglioEccezione(false, Etichetta, {}, {}, 0);
    }
}

QString Codice(const QString& Sezione, int Riga, int Colonna)
{
    if (Riga < 0 || Riga > 999 || Colonna < 0 || Colonna > 999)
        return Sezione + QStringLiteral("%1%2").arg(Riga, 3, 10, QLatin1Char('0')).arg(Colonna, 3, 10, QLatin1Char('0'));
    // every element of every module passes here: digits without the general formatter
    const char16_t cifre[6] = {char16_t(u'0' + Riga / 100),    char16_t(u'0' + Riga / 10 % 10),
                               char16_t(u'0' + Riga % 10),     char16_t(u'0' + Colonna / 100),
                               char16_t(u'0' + Colonna / 10 % 10), char16_t(u'0' + Colonna % 10)};
    QString c;
    c.reserve(Sezione.size() + 6);
    c.append(Sezione);
    c.append(QStringView(cifre, 6));
    return c;
}

void Elemento(const QString& Modulo, const QString& Codice, const QString& Valore, const QString& Formato)
{
    Make770Ord* w = TelematicoCorrente;
    if (!w)
        throw Exception(QStringLiteral("Nessun file telematico in preparazione"));
    if (Formato == QLatin1String("AN") || Formato == QLatin1String("PR") || Formato == QLatin1String("A")) {
        if (!Valore.trimmed().isEmpty())
            w->ScrividettaglioSTR(Modulo, Codice, Valore);
    } else if (Formato == QLatin1String("N1")) {
        w->Scrividettaglio(Modulo, Codice, Valore.trimmed().right(1), Formato, false);
    } else {
        w->Scrividettaglio(Modulo, Codice, Valore, Formato, false);
    }
}

void BloccoAnagrafico(const QString& Modulo, const QString& Sezione, int Riga, int Colonna, TBlocco Blocco,
                      const QString& CodiceFiscale)
{
    if (CodiceFiscale.trimmed().isEmpty() || !GetAnagraficaUnica(CodiceFiscale.trimmed()))
        return;
    const TAUdati a = AUdati;
    const QString cf = a.Codice_Fiscale.startsWith(QLatin1Char('#')) ? QString() : a.Codice_Fiscale;
    auto el = [&](int colonna, const QString& valore, const char* formato) {
        Elemento(Modulo, Codice(Sezione, Riga, colonna), valore, QString::fromLatin1(formato));
    };
    auto persona = [&](int c, int primo, int quanti) {
        const std::pair<QString, const char*> celle[] = {
            {cf, "AN"},           {a.Cognome_denominazione, "AN"}, {a.Nome, "AN"},          {a.Sesso, "AN"},
            {a.Datanascita, "D"}, {a.Luogonascita, "AN"},          {a.Prov_nascita, "PR"},  {a.Comune_gruppo_2, "AN"},
            {a.Prov_gruppo_2, "PR"}, {a.Ind_gruppo_2, "AN"},       {a.Cod_st_estero, "N3"}, {a.Cf_estero, "AN"}};
        for (int i = primo; i < quanti; ++i)
            el(c + i, celle[i].first, celle[i].second);
    };
    switch (Blocco) {
    case TBlocco::F12:
        persona(Colonna, 0, 12);
        break;
    case TBlocco::F11:
        persona(Colonna, 0, 11);
        break;
    case TBlocco::F10:
        persona(Colonna, 0, 10);
        break;
    case TBlocco::S3:
        el(Colonna, cf, "AN");
        el(Colonna + 1, a.Cognome_denominazione, "AN");
        el(Colonna + 2, a.Cod_st_estero, "N3");
        break;
    case TBlocco::SK003:
        el(3, a.Cognome_denominazione, "AN");
        el(4, a.Cod_st_estero, "N3");
        el(5, a.Comune_gruppo_2, "AN");
        el(6, a.Prov_gruppo_2, "PR");
        el(7, a.Ind_gruppo_2, "AN");
        break;
    case TBlocco::SO002:
        el(4, a.Cognome_denominazione, "AN");
        el(5, a.Cod_st_estero, "N3");
        break;
    case TBlocco::SP020:
        el(2, a.Cognome_denominazione, "AN");
        el(3, a.Comune_gruppo_2, "AN");
        el(4, a.Prov_gruppo_2, "PR");
        el(5, a.Ind_gruppo_2, "AN");
        break;
    case TBlocco::SP021:
        persona(Colonna, 1, 12);
        break;
    }
}

} // namespace elementi770

using namespace elementi770;

namespace {

struct TAncora {
    int Riga;
    int Colonna;
    TBlocco Blocco;
};

QList<TAncora> Righe(int da, int a, int colonna, TBlocco blocco)
{
    QList<TAncora> l;
    for (int r = da; r <= a; ++r)
        l << TAncora{r, colonna, blocco};
    return l;
}

// Persons of rows da..a: a full block at column c1 and one without the foreign code at c2.
QList<TAncora> Coppie(int da, int a, int c1, int c2)
{
    QList<TAncora> l;
    for (int r = da; r <= a; ++r)
        l << TAncora{r, c1, TBlocco::F12} << TAncora{r, c2, TBlocco::F11};
    return l;
}

using TExtra = std::function<void(const TRigheSezione&, int riga, const QString& modulo)>;

// One module per row: the registry blocks of the anchors, what the section adds, then
// the map's elements of the same row.
// The cells of a section's rows that name a subject, whose registry block each module carries.
struct TAncoreSezione {
    int IdRes;
    const char* Sezione;
    QList<TAncora> Ancore;
};
const QList<TAncoreSezione>& AncoreSezioni()
{
    static const QList<TAncoreSezione> a{
        {ID_RES_SF, "sf", QList<TAncora>{{3, 3, TBlocco::S3}} + Coppie(4, 8, 1, 21)},
        {ID_RES_SG, "sg", Righe(2, 10, 1, TBlocco::F10)},
        {ID_RES_SH, "sh", {{2, 3, TBlocco::S3}}},
        {ID_RES_SI, "si", {{2, 3, TBlocco::S3}}},
        {ID_RES_SK, "sk", QList<TAncora>{{3, 1, TBlocco::SK003}, {4, 3, TBlocco::S3}} + Coppie(5, 7, 1, 13)},
        {ID_RES_SL, "sl", QList<TAncora>{{3, 3, TBlocco::S3}} + Righe(4, 12, 1, TBlocco::F12)},
        {ID_RES_SM, "sm", {{2, 3, TBlocco::S3}}},
        {ID_RES_SO, "so", QList<TAncora>{{2, 3, TBlocco::SO002}} + Coppie(3, 6, 1, 22)},
        {ID_RES_SP, "sp", {{20, 1, TBlocco::SP020}, {21, 1, TBlocco::SP021}}},
        {ID_RES_SQ, "sq", {{2, 3, TBlocco::S3}}}};
    return a;
}

QList<TAncora> Ancore(int IdRes)
{
    for (const TAncoreSezione& s : AncoreSezioni())
        if (s.IdRes == IdRes)
            return s.Ancore;
    return {};
}

void ScriviSezione(int IdRes, const QString& Sezione, const QString& Mappa, const QString& Etichetta,
                   const TExtra& Extra = {})
{
    const QList<TAncora> ancore = Ancore(IdRes);
    try {
        const TRigheSezione r = LeggiRigheSezione(IdRes);
        for (int i = 0; i < r.Conta(); ++i) {
            const QString modulo = QString::number(i + 1);
            for (const TAncora& a : ancore)
                BloccoAnagrafico(modulo, Sezione, a.Riga, a.Colonna, a.Blocco,
                                 r.Valore(i, Codice(Sezione.toLower(), a.Riga, a.Colonna)));
            if (Extra)
                Extra(r, i, modulo);
            TelematicoCorrente->Crea_Dettaglio(Mappa, r.Valori[i], r.Tabella, modulo);
        }
    } catch (...) {
        AnnotaErroreSezione(Etichetta);
        throw;
    }
}

} // namespace

const QList<QPair<int, QStringList>>& ColonneSoggetti770()
{
    static const QList<QPair<int, QStringList>> c = [] {
        QList<QPair<int, QStringList>> l;
        for (const TAncoreSezione& s : AncoreSezioni()) {
            QStringList colonne;
            for (const TAncora& a : s.Ancore)
                colonne << Codice(QString::fromLatin1(s.Sezione), a.Riga, a.Colonna);
            l.append({s.IdRes, colonne});
        }
        // rows 26 and 38 of ST: the subject of a module of its own
        l.append({ID_RES_ST3, {Codice(QStringLiteral("st"), 26, 3)}});
        l.append({ID_RES_ST2, {Codice(QStringLiteral("st"), 38, 3)}});
        return l;
    }();
    return c;
}

void StampaQuadroSF()
{
    ScriviSezione(ID_RES_SF, QStringLiteral("SF"), QStringLiteral("qrt-2025-SF"), QStringLiteral("Stampa Quadro SF"));
}

void StampaQuadroSG()
{
    ScriviSezione(ID_RES_SG, QStringLiteral("SG"), QStringLiteral("qrt-2025-SG"), QStringLiteral("Stampa Quadro SG"));
}

void StampaQuadroSH()
{
    ScriviSezione(ID_RES_SH, QStringLiteral("SH"), QStringLiteral("QRT-2025-SH"), QStringLiteral("Stampa Quadro SH"));
}

void StampaQuadroSI()
{
    ScriviSezione(ID_RES_SI, QStringLiteral("SI"), QStringLiteral("QRT-2025-SI"), QStringLiteral("Stampa Quadro SI"));
}

void StampaQuadroSK()
{
    ScriviSezione(ID_RES_SK, QStringLiteral("SK"), QStringLiteral("QRT-2025-SK"), QStringLiteral("Stampa Quadro SK"));
}

void StampaQuadroSL()
{
    ScriviSezione(ID_RES_SL, QStringLiteral("SL"), QStringLiteral("QRT-2025-SL"), QStringLiteral("Stampa Quadro SL"));
}

void StampaQuadroSM()
{
    ScriviSezione(ID_RES_SM, QStringLiteral("SM"), QStringLiteral("QRT-2025-SM"), QStringLiteral("Stampa Quadro SM"));
}

void StampaQuadroSO()
{
    ScriviSezione(ID_RES_SO, QStringLiteral("SO"), QStringLiteral("QRT-2025-SO"), QStringLiteral("Stampa Quadro SO"));
}

void StampaQuadroSP()
{
    ScriviSezione(ID_RES_SP, QStringLiteral("SP"), QStringLiteral("QRT-2025-SP"), QStringLiteral("Stampa Quadro SP"));
}

void StampaQuadroSQ()
{
    ScriviSezione(ID_RES_SQ, QStringLiteral("SQ"), QStringLiteral("QRT-2025-SQ"), QStringLiteral("Stampa Quadro SQ"),
                  [](const TRigheSezione& r, int i, const QString& modulo) {
                      for (int riga = 3; riga <= 12; ++riga) {
                          const QString base = Codice(QStringLiteral("sq"), riga, 1);
                          const QString periodo = r.Valore(i, base + QLatin1Char('a')).trimmed()
                                                  + r.Valore(i, base + QLatin1Char('b')).trimmed();
                          Elemento(modulo, base.toUpper(), periodo, QStringLiteral("N6"));
                      }
                  });
}

void StampaQuadroSS()
{
    ScriviSezione(ID_RES_SS, QStringLiteral("SS"), QStringLiteral("QRT-2025-SS"), QStringLiteral("Stampa Quadro SS"));
}

void StampaQuadroSX()
{
    ScriviSezione(ID_RES_SX, QStringLiteral("SX"), QStringLiteral("QRT-2025-SX"), QStringLiteral("Stampa Quadro SX"));
}

void StampaQuadroDI()
{
    ScriviSezione(ID_RES_DI, QStringLiteral("DI"), QStringLiteral("QRT-2025-DI"), QStringLiteral("Stampa Quadro DI"));
}

void StampaQuadroSY()
{
    ScriviSezione(ID_RES_SY, QStringLiteral("SY"), QStringLiteral("QRT-2025-SY"), QStringLiteral("Stampa Quadro SY"));
}
