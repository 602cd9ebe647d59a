/*
 * Fills the SS totals by reading the other sections' tables. A fixed list says, for each table,
 * which columns add up to which field; one query per table fetches the declarant's rows, and those
 * of the extinct subject in field 103 are summed in whole cents. The run starts on MSG_DORIPRESA
 * or when field 103 is left or its button clicked. Sections are handled in list order and the
 * first failure ends the run.
 */
#include "product770/sections/Regole770SS.h"

#include "database/engine/LibDBApi.h"
#include "database/definitions/LibResUtils.h"
#include "frame/LibCentesimi.h"
#include "frame/LibGlobals.h"
#include "frame/LibHandleEvent.h"
#include "frame/LibMessaggi.h"
#include "masks/LibMaskApi.h"
#include "product770/sections/Quadri770.h"

#include <QList>
#include <QStringList>

namespace {

constexpr int SS_ESTINTO = 103;

// One total: the columns added up on every row, and the SS field that receives the sum.
struct TSommaSS {
    QStringList Colonne;
    int IdMask;
};

// One section: its table, the column holding the extinct subject, its totals.
struct TSezioneSS {
    int IdRes;
    // Selected as the first column and compared in memory; despite the name it is not part of the
    // WHERE clause.
    QString Filtro;
    QList<TSommaSS> Somme;
};

// The column of each form row: prefix, row in three digits, column suffix ("sf", 4, "017").
QStringList colonne(const QString& prefisso, const QString& colonna, const QList<int>& righi)
{
    QStringList r;
    for (int rigo : righi)
        r << prefisso + QString::number(rigo).rightJustified(3, QLatin1Char('0')) + colonna;
    return r;
}

// Both ends are included: da(4, 8) gives the five rows 4 to 8. A first row above the last gives an
// empty list.
QList<int> da(int primo, int ultimo)
{
    QList<int> r;
    for (int i = primo; i <= ultimo; ++i)
        r << i;
    return r;
}

const QList<TSezioneSS>& sezioni()
{
    // The order counts: when a section fails, those listed after it are not computed.
    static const QList<TSezioneSS> s{
        {ID_RES_SF, "sf001001", {{colonne("sf", "017", da(4, 8)), 104}, {colonne("sf", "018", da(4, 8)), 105}}},
        {ID_RES_SG,
         "sg001001",
         {{colonne("sg", "015", da(2, 10)), 106},
          {colonne("sg", "004", da(11, 13)), 107},
          {colonne("sg", "004", da(15, 17)), 108},
          {{"sg023002"}, 109}}},
        {ID_RES_SH,
         "sh001001",
         {{colonne("sh", "003", {3}), 111},
          {colonne("sh", "003", {4, 5}), 112},
          {colonne("sh", "003", da(6, 11)), 113},
          {colonne("sh", "003", {12, 13}), 114},
          {colonne("sh", "003", {14}), 115},
          {colonne("sh", "003", {15}), 116},
          {colonne("sh", "003", da(16, 18)), 117},
          {colonne("sh", "003", da(19, 21)), 118}}},
        {ID_RES_SI, "si001001", {{colonne("si", "004", da(4, 13)), 119}}},
        {ID_RES_SK, "sk001001", {{colonne("sk", "045", da(5, 7)), 120}, {colonne("sk", "046", da(5, 7)), 121}}},
        {ID_RES_SL, "sl001001", {{colonne("sl", "016", da(4, 7)), 122}, {colonne("sl", "019", da(8, 12)), 123}}},
        {ID_RES_SM, "sm001001", {{colonne("sm", "004", da(3, 24)), 124}}},
        {ID_RES_SP, "sp001001", {{colonne("sp", "004", da(2, 6)), 126}}},
        {ID_RES_SY, "au000000", {{colonne("sy", "003", da(12, 15)), 127}, {colonne("sy", "014", da(16, 20)), 128}}},
    };
    return s;
}

// The section's sums in cents over the declarant's rows of the extinct subject. Rows are
// added up here rather than in the query: an empty column counts 0 and never drops the
// row, a missing subject matches an empty or never written one, and the sums stay exact.
bool somme(const TSezioneSS& sezione, const QString& estinto, QList<qint64>& risultato)
{
    // Starting from zeros, a table with no matching row gives totals of 0, which is a success and
    // overwrites the fields.
    risultato = QList<qint64>(sezione.Somme.size(), 0);
    const QString tabella = GetNomeTabella(sezione.IdRes, meMessaggio);
    if (tabella.isEmpty())
        return false;
    QStringList campi{sezione.Filtro};
    for (const TSommaSS& s : sezione.Somme)
        campi << s.Colonne;
    // Declared outside the try so that the dataset can still be closed after an exception has been
    // caught.
    TUniQuery* q = nullptr;
    bool ok = false;
    try {
        q = EseguiQuery(SQLSelect(campi) + SQLFrom(tabella)
                        + SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale,
                                                      PrgConf.CurrDich.CodFiscEsteso)));
        // ok turns true only once a dataset is there, so a query that returns none counts as a
        // failure and not as totals of 0.
        if (q) {
            ok = true;
            for (q->First(); ok && !q->Eof(); q->Next()) {
                const TField& f = q->Fields(0);
                if ((f.IsNull() ? QString() : f.AsString().trimmed()) != estinto)
                    continue;
                // Field 0 is the subject, so the amounts start at 1. The index runs on across the
                // totals in the order in which campi was filled: for SF, fields 1 to 5 go to 104
                // and 6 to 10 to 105.
                int campo = 1;
                for (int i = 0; ok && i < sezione.Somme.size(); ++i)
                    for (int c = 0; ok && c < sezione.Somme.at(i).Colonne.size(); ++c, ++campo) {
                        const TField& v = q->Fields(campo);
                        qint64 cent = 0;
                        // A failed conversion or addition clears ok, which ends all three loops
                        // and makes the whole section fail.
                        if (!v.IsNull())
                            ok = centesimi::DaDouble(v.AsFloat(), 2, cent)
                                 && centesimi::Somma(risultato.at(i), cent, risultato[i]);
                    }
            }
        }
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("CalcoloTotaliSS"), {tabella});
        ok = false;
    }
    ChiudiDataSet(q);
    return ok;
}

} // namespace

void CalcoloTotaliSS()
{
    const QString estinto = GetAsStringByIdMask(SS_ESTINTO, true).trimmed();
    for (const TSezioneSS& sezione : sezioni()) {
        QList<qint64> totali;
        // Fields are written only after the section has been read to the end, so no partial sum
        // reaches the mask. Sections already done keep their new totals.
        if (!somme(sezione, estinto, totali))
            return;
        for (int i = 0; i < sezione.Somme.size(); ++i)
            SetAsFloatByIdMask(sezione.Somme.at(i).IdMask, centesimi::ADouble(totali.at(i), 2), true);
    }
}

int RegoleQuadroSS(unsigned Msg, int wParam, int)
{
    // MSG_DORIPRESA counts whatever wParam is; the other two messages count only for field 103,
    // whose value selects the rows.
    if (Msg == MSG_DORIPRESA
        || ((Msg == MSG_ON_EXIT || Msg == MSG_ON_CLICK_EDIT_BUTTON) && wParam == SS_ESTINTO))
        CalcoloTotaliSS();
    return 0;
}
