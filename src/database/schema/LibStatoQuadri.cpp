/*
 * Keeps two summary texts on each declarant's row, statosq and relazsq, in step with the rows of
 * the quadro tables. UpdateStatusSQ is the hub: it reads both texts, derives the state of one
 * quadro or of the whole range by counting rows, lets ImpostaStatoQuadro change the strings in
 * memory, then writes them back. Clearing the review flags of a quadro ends in that same refresh.
 * A separate group reads and sets the verified mark, with its date and user, in the table selected
 * by PrgConf.SelDich. All of it relies on the globals UniDB and PrgConf.
 */
#include "database/schema/LibStatoQuadri.h"

#include "database/engine/LibDB.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/LibDBKey.h"
#include "database/definitions/LibResUtils.h"
#include "database/schema/LibSchemaTabelle.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "frame/LibProgressForm.h"

#include <QDateTime>
#include <QSet>

// Hook through which UpdateStatusSQ announces new states; it is tested before the call, so it may
// stay unset.
TMessaggioMainForm InviaMessaggioMainForm;

namespace {

const QString kStatoSQ = QStringLiteral("statosq");
const QString kRelazSQ = QStringLiteral("relazsq");

// ReadStatusSQ can pass a NomeFileInf, but ScriviColonna leaves it out: text read under a given
// name is not written back under that name.
QString TabellaDichiaranti(const QString& NomeFileInf = QString())
{
    return GetNomeTabella(ID_RES_FRONTESPIZIO, meMessaggio, NomeFileInf);
}

// The table follows the declaration selected in PrgConf, so the same code can get a different
// answer after the selection changes.
QString TabellaVerifica()
{
    return GetNomeTabella(PrgConf.SelDich.IdRes, meMessaggio);
}

// A column of the declarant's row; empty text when the query does not open.
bool LeggiColonna(const QString& CodFisc, const QString& colonna, const QString& NomeFileInf, QString& valore)
{
    valore.clear();
    if (CodFisc.isEmpty() || !UniDB)
        return false;
    const QString tabella = TabellaDichiaranti(NomeFileInf);
    if (tabella.isEmpty())
        return false;
    // Column and table names cannot be bound as parameters, so they are placed in the text; the
    // column is one of the two constants above. The code is a bound value.
    TUniQuery* q = UniDB->EseguiQuery(
        TIstruzioneSQL(QStringLiteral("select %1 from %2 where key1 = ?").arg(colonna, tabella), {CodFisc}), false, QString(), true);
    if (!q)
        return false;
    valore = GetValoreCampo(q, colonna, QString(), true, varString).toString();
    UniDB->ChiudiDataSet(q);
    return true;
}

// Updates one column together with the last-change date and the user, so writing back identical
// text still moves both stamps. An empty code means nothing to write and answers true.
bool ScriviColonna(const QString& CodFisc, const QString& colonna, const QString& valore)
{
    if (CodFisc.isEmpty())
        return true;
    const QString tabella = TabellaDichiaranti();
    if (tabella.isEmpty())
        return false;
    return SetValoreCampo(tabella, {QStringLiteral("key1")}, {CodFisc},
                          {colonna, QStringLiteral("ultmoddate"), QStringLiteral("username")},
                          {valore, DataOraToAAAAMMGGHHMM(QDateTime::currentDateTime()), PrgConf.AppInfo.UserName},
                          MODO_AGGIORNA, true);
}

QString TitoloQuadro(int IdRes)
{
    return ReadStringRes(IdRes, QStringLiteral("globale"), QStringLiteral("Titolo"), QStringLiteral("Titolo non assegnato"));
}

} // namespace

// Empty text is the failure signal: no code, no database object, no table name, a query that did
// not open, or an exception. A column that was read but is empty still goes through StatoSQLetto.
QString ReadStatusSQ(const QString& CodFisc, const QString& NomeFileInf)
{
    try {
        QString valore;
        if (!LeggiColonna(CodFisc, kStatoSQ, NomeFileInf, valore))
            return QString();
        return StatoSQLetto(valore);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ReadStatusSQ"),
                              {QStringLiteral("CodFisc: ") + CodFisc, QStringLiteral("NomeFileInf: ") + NomeFileInf});
        return QString();
    }
}

// UpdateStatusSQ and ImpostaQuadriDaRicalcolare stop when this is empty, so a failed read does not
// lead them to overwrite the column.
QString ReadRelazioniQuadri(const QString& CodFisc)
{
    try {
        QString valore;
        if (!LeggiColonna(CodFisc, kRelazSQ, QString(), valore))
            return QString();
        return RelazioniQuadriLette(valore);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ReadRelazioniQuadri"), {QStringLiteral("CodFisc: ") + CodFisc});
        return QString();
    }
}

bool WriteStatusSQ(const QString& CodFisc, const QString& StatusSQ)
{
    return ScriviColonna(CodFisc, kStatoSQ, StatusSQ);
}

bool WriteRelazioniQuadri(const QString& CodFisc, const QString& Relazioni)
{
    return ScriviColonna(CodFisc, kRelazSQ, Relazioni);
}

// Works out the state from at most two counts on the quadro's table. STATO_NON_COMPILATO is also
// the answer when the table has no name, a query does not open or an exception is logged.
QChar GetStatusCompilazione(int IdRes, const QString& CodFisc)
{
    QChar stato(STATO_NON_COMPILATO);
    try {
        if (CodFisc.isEmpty() || !UniDB)
            return stato;
        const QString tabella = GetNomeTabella(IdRes, meNessuno);
        if (tabella.isEmpty())
            return stato;
        // False means the query did not open, which is kept apart from a count of zero; the data
        // set is closed here in either outcome of the count.
        auto conta = [&](const TIstruzioneSQL& sql, int& n) {
            TUniQuery* q = UniDB->EseguiQuery(sql, false, QString(), true);
            if (!q)
                return false;
            n = q->RecordCount() > 0 ? q->Fields(0).AsInteger() : 0;
            UniDB->ChiudiDataSet(q);
            return true;
        };
        // the text of the flags, whatever the column's type in an older definition
        int daRivedere = 0;
        if (!conta(TIstruzioneSQL(QStringLiteral("select count(*) from %1 where ( key1 = ? ) and ( cast(newstatus as varchar(20)) like ? )").arg(tabella),
                                  {CodFisc, QStringLiteral("%R%")}),
                   daRivedere))
            return stato;
        int righe = 0;
        // The total is counted only when no row is flagged, since one flagged row already proves
        // that rows exist.
        if (daRivedere == 0
            && !conta(TIstruzioneSQL(QStringLiteral("select count(*) from %1 where ( key1 = ? )").arg(tabella), {CodFisc}), righe))
            return stato;
        // Three flagged rows arrive as (3, 3), whatever the total; five rows with no flag as (5,
        // 0); no rows as (0, 0). With flags present the first argument is therefore not the full
        // row count.
        stato = StatoCompilazioneDaRighe(righe + daRivedere, daRivedere);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("GetStatusCompilazione"),
                              {QStringLiteral("IdRes: %1").arg(IdRes), QStringLiteral("CodFisc: ") + CodFisc});
    }
    return stato;
}

// IdRes 0 refreshes every defined quadro from PRIMO_QUADRO_SQ to ULTIMO_QUADRO_SQ, another value
// just that one. The texts change in memory and are written once at the end, so an exception
// during the loop leaves the stored ones as they were.
bool UpdateStatusSQ(int IdRes, const QString& CodFisc)
{
    if (CodFisc.isEmpty())
        return true;
    TProgressForm* progress = nullptr;
    try {
        QString stato = ReadStatusSQ(CodFisc);
        QString relaz = ReadRelazioniQuadri(CodFisc);
        // Both texts are needed because ImpostaStatoQuadro works on the pair; one alone is not
        // updated.
        if (stato.isEmpty() || relaz.isEmpty())
            return false;
        if (IdRes != 0) {
            if (!EsisteResInfo(IdRes))
                return false;
            // A quadro outside the status text leaves both strings as read, yet they are still
            // written back and the message is still sent.
            if (!IsQuadroFuoriSQ(IdRes))
                ImpostaStatoQuadro(stato, relaz, IdRes, GetStatusCompilazione(IdRes, CodFisc), false);
        } else {
            progress = CreateProgressForm(QStringLiteral("Aggiornamento stato compilazione"));
            for (int id = PRIMO_QUADRO_SQ; id <= ULTIMO_QUADRO_SQ; ++id) {
                // The range may have gaps: numbers without a definition are passed over, not
                // treated as errors.
                if (!EsisteResInfo(id))
                    continue;
                SetDescrProgressForm(progress, QStringLiteral(" Quadro: ") + TitoloQuadro(id), id);
                ImpostaStatoQuadro(stato, relaz, id, GetStatusCompilazione(id, CodFisc), true);
            }
            FreeProgressForm(progress);
        }
        WriteStatusSQ(CodFisc, stato);
        WriteRelazioniQuadri(CodFisc, relaz);
        // Sent after the writes, so that a receiver rereading the columns does so after them.
        if (InviaMessaggioMainForm)
            InviaMessaggioMainForm(WM_STATO_QUADRI, MENU_STATO_QUADRI, 0);
        return true;
    } catch (...) {
        FreeProgressForm(progress);
        LogEccezione(QStringLiteral("UpdateStatusSQ"));
        return false;
    }
}

// Only the relations text is changed and stored; the state text is an input to the calculation and
// is not written.
bool ImpostaQuadriDaRicalcolare(const QString& CodFisc, const QList<int>& IdRes)
{
    if (CodFisc.isEmpty())
        return true;
    QString relaz = ReadRelazioniQuadri(CodFisc);
    const QString stato = ReadStatusSQ(CodFisc);
    if (relaz.isEmpty() || stato.isEmpty())
        return false;
    ApplicaQuadriDaRicalcolare(relaz, stato, IdRes);
    return WriteRelazioniQuadri(CodFisc, relaz);
}

// An empty code answers true without reading anything.
bool EsistonoQuadriDaRicalcolare(const QString& CodFisc)
{
    return CodFisc.isEmpty() || ContieneQuadriDaRicalcolare(ReadRelazioniQuadri(CodFisc));
}

// Each quadro is handled on its own and its result is not looked at, so one that answers false
// does not stop the next. The state texts are refreshed quadro by quadro, not once at the end.
void RimuoviFlagDaRivedere(const QString& CodFisc)
{
    if (CodFisc.isEmpty())
        return;
    TProgressForm* progress = CreateProgressForm(QStringLiteral("Rimozione flag \"da rivedere\" in corso"));
    try {
        for (int id = PRIMO_QUADRO_SQ; id <= ULTIMO_QUADRO_SQ; ++id)
            if (EsisteResInfo(id))
                RimuoviFlagDaRivedereQuadro(CodFisc, id, progress);
    } catch (...) {
        // The form is known only to this routine, so it must be freed before the exception goes on
        // to the caller.
        FreeProgressForm(progress);
        throw;
    }
    FreeProgressForm(progress);
}

// Takes the review flag off the declarant's rows in one quadro, then refreshes that quadro's
// state. The form belongs to the caller and is only updated here.
bool RimuoviFlagDaRivedereQuadro(const QString& CodFisc, int IdRes, TProgressForm* Progress)
{
    if (CodFisc.isEmpty())
        return true;
    if (IsQuadroFuoriSQ(IdRes) || !UniDB)
        return false;
    const bool adElementi = IsQuadroAdElementi(IdRes);
    const QString tabella = GetNomeTabella(IdRes, meMessaggio);
    if (tabella.isEmpty())
        return false;
    TUniQuery* q = nullptr;
    bool ok = false;
    try {
        // The rows are edited through this data set, hence true after the statement, where the
        // reading queries of this file pass false.
        q = UniDB->EseguiQuery(TIstruzioneSQL(QStringLiteral("select * from %1 where key1 = ?").arg(tabella), {CodFisc}), true,
                               QString(), true);
        if (!q)
            return false;
        const QString titolo = QStringLiteral("Quadro: ") + TitoloQuadro(IdRes);
        // Works on the row the data set stands on and posts it only if it carries the flag, so
        // other rows are not written.
        auto togli = [&]() {
            TField& f = q->FieldByName(QStringLiteral("newstatus"));
            const QString newstatus = f.AsString();
            if (!HaFlagDaRivedere(newstatus))
                return;
            q->Edit();
            f.SetValue(RimuoviFlagDaRivedereTesto(newstatus));
            q->Post();
        };
        SetDescrProgressForm(Progress, QString(), 0);
        q->First();
        // A quadro made of elements can have many rows per code and all are visited; for the
        // others only the first row is treated.
        if (adElementi) {
            const int totale = q->RecordCount();
            // Counting starts at 1 so that the last row reaches the total: with 8 rows the final
            // call passes 8 and 8.
            for (int i = 1; !q->Eof(); ++i) {
                SetDescrProgressForm(Progress, titolo, CalcolaPercentuale(totale, i));
                togli();
                q->Next();
            }
        } else {
            if (!q->Eof())
                togli();
            SetDescrProgressForm(Progress, titolo, 100);
        }
        ok = true;
    } catch (...) {
        // An exception between Edit and Post leaves the row in edit state; the pending change is
        // dropped before the data set is closed.
        if (q && (q->State() == dsEdit || q->State() == dsInsert))
            q->Cancel();
        LogEccezioneParametri(adElementi ? QStringLiteral("RimuoviFlagDaRivedereQuadroAdElementi")
                                         : QStringLiteral("RimuoviFlagDaRivedereQuadroSingolo"),
                              {QStringLiteral("NomeTabella: ") + tabella, QStringLiteral("CodFisc: ") + CodFisc,
                               QStringLiteral("IdRes: %1").arg(IdRes)});
        ok = false;
    }
    UniDB->ChiudiDataSet(q);
    // Must follow the posts, because GetStatusCompilazione counts the flagged rows in the table
    // again. Its result does not change the answer given here.
    if (ok)
        UpdateStatusSQ(IdRes, CodFisc);
    return ok;
}

// Lists the quadri in which the code has rows, with title and count. After an exception it returns
// what was collected up to then.
QList<TRigheQuadro> RigheQuadriDelCodice(const QString& CodFisc)
{
    QList<TRigheQuadro> out;
    if (CodFisc.isEmpty() || !UniDB)
        return out;
    try {
        // Seeding the list with the table of the selected declaration and that of definition 0
        // keeps both out of the result.
        QStringList viste{GetNomeTabella(PrgConf.SelDich.IdRes, meNessuno), GetNomeTabella(0, meNessuno)};
        for (int id = PRIMO_QUADRO_SQ; id <= ULTIMO_QUADRO_SQ; ++id) {
            if (!EsisteResInfo(id))
                continue;
            const QString tabella = GetNomeTabella(id, meNessuno);
            // Definitions can share a table: it is counted once, under the lowest number, and
            // names differing only in letter case are the same table.
            if (tabella.isEmpty() || viste.contains(tabella, Qt::CaseInsensitive))
                continue;
            viste << tabella;
            const int righe =
                SQLGetCount(tabella, QStringLiteral("key1"), SQLCondizioneTesto(QStringLiteral("key1"), opUguale, CodFisc), 0)
                    .toInt();
            if (righe > 0)
                out.append({id, TitoloQuadro(id), righe});
        }
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("RigheQuadriDelCodice"), {QStringLiteral("CodFisc: ") + CodFisc});
    }
    return out;
}

// One line per quadro, singular for exactly one row: " - Titolo: 1 riga", but " - Titolo: 3
// righe".
QStringList DescriviRigheQuadri(const QList<TRigheQuadro>& Righe)
{
    QStringList righe;
    for (const TRigheQuadro& r : Righe)
        righe << QStringLiteral(" - ") + r.Titolo + QStringLiteral(": ") + IntToStr(r.Righe)
                     + (r.Righe == 1 ? QStringLiteral(" riga") : QStringLiteral(" righe"));
    return righe;
}

// Only a capital X counts; a null value becomes empty text and so means not verified.
bool IsValoreVerificata(const QVariant& Valore)
{
    return Valore.toString() == QLatin1String("X");
}

bool IsDichiarazioneVerificata(const QString& CodFisc)
{
    const QString tabella = TabellaVerifica();
    if (tabella.isEmpty())
        return false;
    return IsValoreVerificata(SQLGetValoreCampo(tabella, QStringLiteral("key1"), CodFisc,
                                                QLatin1String(COLONNA_VERIFICATA), QString(), false, varString));
}

// Returns the codes of the list that carry the mark, in the order given and with repeats kept. A
// table without the mark's column gives an empty result instead of a failing query.
QStringList DichiarazioniVerificate(const QStringList& Codici)
{
    QStringList verificate;
    const QString tabella = TabellaVerifica();
    if (Codici.isEmpty() || tabella.isEmpty() || !EsisteCampo(tabella, {QLatin1String(COLONNA_VERIFICATA)}))
        return verificate;
    // one reading of the marked ones, however many codes are asked about
    QSet<QString> marcate;
    TUniQuery* q = EseguiQuery(SQLSelect({QStringLiteral("key1")}) + SQLFrom(tabella)
                               + SQLWhere(SQLCondizioneTesto(QLatin1String(COLONNA_VERIFICATA), opUguale,
                                                             QStringLiteral("X"))));
    if (!q)
        return verificate;
    for (q->First(); !q->Eof(); q->Next())
        marcate.insert(q->Fields(0).AsString());
    ChiudiDataSet(q);
    // The comparison is exact, so a code differing in letter case or trailing spaces from the
    // stored key1 is not found.
    for (const QString& c : Codici)
        if (marcate.contains(c))
            verificate << c;
    return verificate;
}

// The outputs are reset before the first possible return, so a false answer leaves them as not
// verified, with no date or user.
bool GetDichiarazioneVerificata(const QString& CodFisc, bool& Verificata, QString& Data, QString& Utente)
{
    Verificata = false;
    Data.clear();
    Utente.clear();
    const QString tabella = TabellaVerifica();
    if (tabella.isEmpty())
        return false;
    // Three places, in the order of the columns requested below: key20 the mark, key21 the date,
    // key22 the user.
    QVariantList valori{QVariant(), QVariant(), QVariant()};
    if (!GetValoreCampi(tabella, QStringLiteral("key1"), CodFisc,
                        {QStringLiteral("key20"), QStringLiteral("key21"), QStringLiteral("key22")}, valori, true))
        return false;
    Verificata = IsValoreVerificata(valori.value(0));
    Data = valori.value(1).toString();
    Utente = valori.value(2).toString();
    return true;
}

// Sets or clears the mark on the declarant's existing row. True means that nothing failed, not
// that a row was changed: with no row for the code nothing is inserted and the answer is still
// true.
bool SetDichiarazioneVerificata(const QString& CodFisc, bool Verificata, bool ScriviDataUtente)
{
    const QString tabella = TabellaVerifica();
    if (tabella.isEmpty() || !UniDB)
        return false;
    TUniQuery* q = nullptr;
    bool ok = false;
    try {
        q = UniDB->EseguiQuery(TIstruzioneSQL(QStringLiteral("select * from %1 where key1 = ?").arg(tabella), {CodFisc}), true,
                               QString(), true);
        if (!q)
            return false;
        if (q->RecordCount() > 0) {
            q->First();
            q->Edit();
            q->FieldByName(QStringLiteral("key20")).SetValue(Verificata ? QStringLiteral("X") : QString());
            // Without ScriviDataUtente the stored date and user stay as they are, even when the
            // mark is cleared; with it, clearing the mark empties them too.
            if (ScriviDataUtente) {
                q->FieldByName(QStringLiteral("key21"))
                    .SetValue(Verificata ? DateTimeToStr(QDateTime::currentDateTime()) : QString());
                q->FieldByName(QStringLiteral("key22")).SetValue(Verificata ? PrgConf.AppInfo.UserName : QString());
            }
            q->Post();
        }
        ok = true;
    } catch (...) {
        if (q && (q->State() == dsEdit || q->State() == dsInsert))
            q->Cancel();
        LogEccezioneParametri(QStringLiteral("SetDichiarazioneVerificata"), {QStringLiteral("Nome tabella: ") + tabella});
        ok = false;
    }
    UniDB->ChiudiDataSet(q);
    return ok;
}
