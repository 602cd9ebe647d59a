/*
 * Hands the tax credits of the SX mask over to the credit table of the F24 module.
 * PassaCreditiSXaF24() reads three amounts and sends each positive one to
 * PassaCredito_V12_x2025(), which compares it with the amount on file and with what has already
 * been used before ScriviCreditoF24() may change the row. For a new row Get_CT_versamenti()
 * supplies the section and the instalment format of the tax code. Amounts are compared as whole
 * cents and return to euro for storing and for messages. Unless the amount is unchanged, the
 * declarant's rows are renumbered at the end.
 */
#include "product770/imports/CreditiSXF24.h"

#include "database/engine/LibDBApi.h"
#include "database/engine/LibDBKey.h"
#include "database/definitions/LibResUtils.h"
#include "frame/LibCentesimi.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibIniUtils.h"
#include "frame/LibMessaggi.h"
#include "masks/LibMaskApi.h"
#include "product770/imports/Prelievo770F24.h"

#include <QDate>
#include <QDateTime>

namespace {

// Table ids of the F24 module: credits, their uses, the tax codes.
constexpr int ID_RES_F24_CREDITI = 75;
// These ids count within the F24 module: 82 is also ID_RES_ST among the 770 tables. They must be
// turned into table names through tabellaF24() or TabelleF24(), not through the product's own ids.
constexpr int ID_RES_F24_UTILIZZO_CREDITI = 82;
constexpr int ID_RES_F24_CODICI_TRIBUTO = 204;

// An empty name means the table is not available; callers test for it and give up before building
// a query.
QString tabellaF24(int IdRes)
{
    const QStringList t = TabelleF24({IdRes});
    return t.isEmpty() ? QString() : t.first();
}

// A null field and one holding just blanks both become the empty string, so callers have a single
// "no value" case.
QString testo(const TField& f)
{
    return f.IsNull() ? QString() : f.AsString().trimmed();
}

// Works in whole cents so that amounts can be compared exactly: 12.34 becomes 1234. A null field
// or a value that cannot be converted counts as 0.
qint64 centesimiDi(const TField& f)
{
    qint64 c = 0;
    return !f.IsNull() && centesimi::DaDouble(f.AsFloat(), 2, c) ? c : 0;
}

qint64 centesimiDi(double v)
{
    qint64 c = 0;
    return centesimi::DaDouble(v, 2, c) ? c : 0;
}

// A new credit's id: the time to the millisecond, one more than the last one given when
// two credits are written within the same millisecond.
QString nuovoIdUnico()
{
    static QString ultimo;
    QString id = GetStringaDataOra(true, QDateTime::currentDateTime());
    // The comparison is between texts, which follows the numeric order as long as the ids are
    // digits of equal length. With a last id ending in 123, a second call in the same millisecond
    // gives 124 and a third 125. A clock set back is covered too, since the new id would be
    // smaller than the last.
    if (!ultimo.isEmpty() && id <= ultimo)
        id = QString::number(ultimo.toLongLong() + 1);
    ultimo = id;
    return id;
}

// The credit's identity; the employer number may be stored empty or absent.
TIstruzioneSQL condizioneCredito(const QString& CodiceFiscale, const QString& CodiceTributo, const QString& Anno,
                                 const QString& Matricola)
{
    // ScriviCreditoF24() looks for its row by these same four fields, so a change to the identity
    // has to be made in both places. The coalesce lets an empty employer number match a row where
    // the field is null.
    return SQLCondizioneTesto(QStringLiteral("key1"), opUguale, CodiceFiscale)
           + SQLAnd(SQLCondizioneTesto(QStringLiteral("c_t_"), opUguale, CodiceTributo))
           + SQLAnd(SQLCondizioneTesto(QStringLiteral("anno"), opUguale, Anno))
           + SQLAnd(TIstruzioneSQL(QStringLiteral("coalesce(matricolai, '') = ? "), {Matricola}));
}

// Filled by position in PassaCredito_V12_x2025(), so the order of the members must match the order
// of the values there. A member moved among its neighbours would still compile, because nearly all
// of them are strings.
struct TCredito {
    QString CodiceFiscale, DataRiferimento, CodiceTributo, Anno, Provenienza;
    // In cents, unlike the euro amount that PassaCredito_V12_x2025() receives.
    qint64 Importo = 0;
    QString MaxData, Comune, Regione, SedeInps, Matricola, PeriodoDal, PeriodoAl;
};

// Ignores case and surrounding blanks, and a null field equals an empty value.
bool uguale(const TField& f, const QString& valore)
{
    return testo(f).compare(valore.trimmed(), Qt::CaseInsensitive) == 0;
}

// Updates the credit's row if there is one, otherwise appends it. The table is released on every
// path after it has been opened; a table that cannot be opened means nothing is written.
void ScriviCreditoF24(const TCredito& c, const QString& tabella)
{
    TUniTable* t = ApriTabella(tabella, QString(), true, false, true, true);
    if (!t)
        return;
    try {
        bool trovato = false;
        for (t->First(); !t->Eof(); t->Next()) {
            trovato = uguale(t->FieldByName(QStringLiteral("key1")), c.CodiceFiscale)
                      && uguale(t->FieldByName(QStringLiteral("c_t_")), c.CodiceTributo)
                      && uguale(t->FieldByName(QStringLiteral("anno")), c.Anno)
                      && uguale(t->FieldByName(QStringLiteral("matricolai")), c.Matricola);
            // Leaving the loop here keeps the cursor on the matching row, which is the one Edit()
            // then changes.
            if (trovato)
                break;
        }
        if (trovato) {
            // An existing row keeps its key2 and its id_unico, so the uses recorded under that id
            // still belong to it. Apart from the origin, just the fields set after this branch
            // change.
            t->Edit();
            t->FieldByName(QStringLiteral("provenienz")).SetAsString(c.Provenienza);
        } else {
            // after the declarant's credits: the renumbering that follows closes the gaps
            const int key2 = SQLGetMax(tabella, QStringLiteral("key2"),
                                       SQLCondizioneTesto(QStringLiteral("key1"), opUguale, c.CodiceFiscale), 0)
                                 .toInt()
                             + 1;
            QString sezione, rateazione;
            double minimo = 0;
            // The result is not tested: for a code not in the table both texts come back empty and
            // the row is written with those. The minimum is not needed here.
            Get_CT_versamenti(c.CodiceTributo, sezione, rateazione, minimo);
            t->Append();
            const auto metti = [&](const char* campo, const QString& valore) {
                t->FieldByName(QString::fromLatin1(campo)).SetAsString(valore);
            };
            metti("key1", c.CodiceFiscale);
            // One more than the declarant's highest number: with rows 1, 2 and 5 the new one gets
            // 6, and with no rows the default 0 gives 1.
            t->FieldByName(QStringLiteral("key2")).SetAsInteger(key2);
            metti("datariferi", c.DataRiferimento);
            metti("c_t_", c.CodiceTributo);
            metti("anno", c.Anno);
            metti("sezionef24", sezione);
            metti("maxdata", c.MaxData);
            metti("comune", c.Comune);
            metti("regione", c.Regione);
            metti("sede_inps", c.SedeInps);
            metti("matricolai", c.Matricola);
            metti("periododal", c.PeriodoDal);
            metti("periodoal", c.PeriodoAl);
            for (const char* vuoto : {"inailcc", "inailrifer", "inailnumer", "ente", "entecodice"})
                metti(vuoto, QString());
            metti("rateazione", rateazione);
            metti("provenienz", c.Provenienza);
            // Given once, when the row is born. The uses table refers to the credit by this id.
            metti("id_unico", nuovoIdUnico());
        }
        // Shared by both branches: a new row and an updated one get the full amount in both fields
        // and an empty "blocca".
        const double euro = centesimi::ADouble(c.Importo, 2);
        t->FieldByName(QStringLiteral("importo")).SetAsFloat(euro);
        t->FieldByName(QStringLiteral("maximporto")).SetAsFloat(euro);
        t->FieldByName(QStringLiteral("blocca")).SetAsString(QString());
        t->Post();
    } catch (...) {
        // A row still being edited or inserted is given up before the table is released. The
        // exception then goes on to PassaCredito_V12_x2025(), which logs it.
        if (t->State() == dsEdit || t->State() == dsInsert)
            t->Cancel();
        UnlockTabella(t);
        throw;
    }
    UnlockTabella(t);
}

} // namespace

// Returns true only when the code has a row in the tax-code table. The three results are reset
// first, so a code not found leaves empty texts and 0 instead of values from an earlier call.
bool Get_CT_versamenti(const QString& CodiceTributo, QString& Sezione, QString& FormatoRateazione, double& Minimo)
{
    Sezione.clear();
    FormatoRateazione.clear();
    Minimo = 0;
    TUniQuery* q = nullptr;
    bool trovato = false;
    try {
        const QString tabella = tabellaF24(ID_RES_F24_CODICI_TRIBUTO);
        if (!tabella.isEmpty()) {
            q = EseguiQuery(SQLSelect({}) + SQLFrom(tabella)
                            + SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, CodiceTributo)));
            if (q && !q->IsEmpty()) {
                q->First();
                Sezione = testo(q->FieldByName(QStringLiteral("sezione")));
                FormatoRateazione = testo(q->FieldByName(QStringLiteral("format_rat")));
                const TField& m = q->FieldByName(QStringLiteral("minimo"));
                // A null or blank minimum counts as 0 and is not read as a number.
                Minimo = m.IsNull() || testo(m).isEmpty() ? 0 : m.AsFloat();
                trovato = true;
            }
        }
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("Get_CT_versamenti"), {CodiceTributo});
        trovato = false;
    }
    // Reached with or without an exception, and q is still null when the table was not available.
    ChiudiDataSet(q);
    return trovato;
}

// Decides whether the new amount may replace the one on file. Nothing is written when the amounts
// are equal or when the new one would fall below what has already been used. Errors are logged and
// not passed on, so the caller can continue with its next credit.
void PassaCredito_V12_x2025(const QString& CodiceFiscale, const QString& DataRiferimento, const QString& CodiceTributo,
                            const QString& Anno, const QString& Provenienza, double Importo, const QString& MaxData,
                            const QString& Comune, const QString& Regione, const QString& SedeInps,
                            const QString& Matricola, const QString& PeriodoDal, const QString& PeriodoAl)
{
    const TCredito c{CodiceFiscale, DataRiferimento, CodiceTributo, Anno,     Provenienza,
                     centesimiDi(Importo), MaxData, Comune,  Regione,  SedeInps, Matricola,  PeriodoDal,
                     PeriodoAl};
    const QString tabella = tabellaF24(ID_RES_F24_CREDITI);
    if (tabella.isEmpty())
        return;
    bool ricompatta = true;
    TUniQuery* q = nullptr;
    try {
        // Stays 0 when the credit is not on file, so any positive amount is then written as a new
        // row.
        qint64 archivio = 0;
        QString idUnico;
        q = EseguiQuery(SQLSelect({QStringLiteral("c_t_"), QStringLiteral("anno"), QStringLiteral("provenienz"),
                                   QStringLiteral("importo"), QStringLiteral("id_unico")})
                        + SQLFrom(tabella) + SQLWhere(condizioneCredito(CodiceFiscale, CodiceTributo, Anno, Matricola)));
        if (q && !q->IsEmpty()) {
            q->First();
            archivio = centesimiDi(q->FieldByName(QStringLiteral("importo")));
            idUnico = testo(q->FieldByName(QStringLiteral("id_unico")));
        }
        ChiudiDataSet(q);

        // what was used before today or already settled cannot be given back
        qint64 utilizzato = 0;
        // Uses are tied to a credit by id_unico; without an id on file there is nothing to add up
        // and the used amount stays 0.
        const QString utilizzi = idUnico.isEmpty() ? QString() : tabellaF24(ID_RES_F24_UTILIZZO_CREDITI);
        if (!utilizzi.isEmpty()) {
            // Adds up the uses of this credit that are dated before today or carry "X" in storico.
            // A use dated today or later without that mark does not count and does not stop a
            // reduction.
            q = EseguiQuery(TIstruzioneSQL(QStringLiteral("select id_unico, sum(importo) ")) + SQLFrom(utilizzi)
                            + SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, CodiceFiscale)
                                       + SQLAnd(SQLCondizioneData(QStringLiteral("data_rif"), opMinore,
                                                                  DateToStr(QDate::currentDate()))
                                                + SQLOr(SQLCondizioneTesto(QStringLiteral("storico"), opUguale,
                                                                           QStringLiteral("X"))))
                                       + SQLAnd(SQLCondizioneTesto(QStringLiteral("id_unico"), opUguale, idUnico)))
                            + TIstruzioneSQL(QStringLiteral("group by id_unico ")));
            if (q && !q->IsEmpty()) {
                q->First();
                // The second column of the select, the sum. With no matching use the grouped query
                // returns no row and the amount used stays 0.
                utilizzato = centesimiDi(q->Fields(1));
            }
            ChiudiDataSet(q);
        }

        // Example with 1000.00 on file (100000 cents) and 300.00 used (30000): a new 1000.00
        // changes nothing, 1200.00 is written because it is higher, 500.00 is written because it
        // still covers the 30000 used, and 200.00 is refused with the message below.
        if (c.Importo == archivio) {
            // The rows have not been touched, so their numbering needs no work.
            ricompatta = false;
        } else if (c.Importo > archivio || utilizzato <= c.Importo) {
            ScriviCreditoF24(c, tabella);
        } else {
            ViewMessaggio({QStringLiteral("Gli utilizzi dei crediti con CT: ") + CodiceTributo
                               + QStringLiteral(" risultano BLOCCATI o utilizzati con data antecedente!!"),
                           QStringLiteral(" il nuovo valore è pari a: ") + FloatToStr(centesimi::ADouble(c.Importo, 2)),
                           QStringLiteral(" mentre nell'archivio è presente: ")
                               + FloatToStr(centesimi::ADouble(archivio, 2)),
                           QStringLiteral(" risulta un utilizzo pari a: ") + FloatToStr(centesimi::ADouble(utilizzato, 2)),
                           QStringLiteral(" "), QStringLiteral("Si consiglia di sbloccare l'utilizzo dei crediti per tutte "),
                           QStringLiteral("le deleghe non ancora versate."), QStringLiteral(" "),
                           QStringLiteral("Nel caso di reale utilizzo verificare attentamente la situazione !!!")},
                          QString(), MSG_KIND_ATTENZIONE);
        }
    } catch (...) {
        ChiudiDataSet(q);
        LogEccezioneParametri(QStringLiteral("PassaCredito_V12_x2025"), {CodiceFiscale, CodiceTributo, Anno});
    }
    // Also runs after a refused amount or a logged error, because the flag is cleared only for an
    // unchanged amount.
    if (ricompatta)
        RicompattaElementi(tabella, CodiceFiscale, QStringLiteral("key2"), QStringLiteral("asc"));
}

void PassaCreditiSXaF24()
{
    // Without the F24 module the function ends with no message, before the mask is read.
    if (!F24Installata())
        return;
    struct TRigo {
        int idMask;
        const char* codice;
    };
    // Each mask field is paired with the tax code its credit goes under. The order matters: the
    // message at the end names its three lines by position.
    const TRigo righi[] = {{127, "6781"}, {129, "6782"}, {131, "6783"}};
    qint64 crediti[3] = {};
    bool positivi = false;
    // All amounts are read before anything is written. With 0, 150.25 and 0 in the mask the array
    // holds 0, 15025 and 0, and only code 6782 is passed on.
    for (int i = 0; i < 3; ++i) {
        crediti[i] = centesimiDi(GetAsFloatByIdMask(righi[i].idMask, true));
        positivi = positivi || crediti[i] > 0;
    }
    // said once, before any credit, when the module's tables are not all there
    if (!positivi || TabelleF24({ID_RES_F24_CREDITI, ID_RES_F24_UTILIZZO_CREDITI, ID_RES_F24_CODICI_TRIBUTO}).isEmpty())
        return;
    // Each credit is handled by itself, with today as reference date and the same fixed year and
    // final date. The amount goes back to euro because the called function takes a double and
    // converts it to cents again.
    for (int i = 0; i < 3; ++i)
        if (crediti[i] > 0)
            PassaCredito_V12_x2025(PrgConf.CurrDich.CodFiscReale, DateToStr(QDate::currentDate()),
                                   QString::fromLatin1(righi[i].codice), QStringLiteral("2024"), QStringLiteral("96"),
                                   centesimi::ADouble(crediti[i], 2), QStringLiteral("31/12/2025"), QString(), QString(),
                                   QString(), QString(), QString(), QString());
    const auto euro = [&](int i) { return FloatToStr(centesimi::ADouble(crediti[i], 2)); };
    // Lists all three lines, also those at zero: the first is the credit of code 6781, the second
    // of 6782, the third of 6783.
    ViewMessaggio({QStringLiteral("Crediti passati a F24:"), QStringLiteral("SX032002= ") + euro(0),
                   QStringLiteral("SX033002= ") + euro(1), QStringLiteral("SX034002= ") + euro(2)},
                  QString(), MSG_KIND_INFORMAZIONE);
}
