#include "database/engine/LibRecordDichiarante.h"

#include "database/engine/LibDB.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/LibDBKey.h"
#include "database/locks/LibLockUtils.h"
#include "database/definitions/LibResUtils.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"

bool EsisteDichiaranteInTabella(const QString& codiceFiscale, int idRes)
{
    const QString tabella = GetNomeTabella(idRes, meNessuno);
    if (tabella.isEmpty())
        return false;
    return SQLGetCount(tabella, QStringLiteral("key1"), TIstruzioneSQL(QStringLiteral("key1 = ?"), {codiceFiscale}), 0)
               .toInt()
        > 0;
}

QString TRigheDichiarante::Valore(int riga, const QString& colonna) const
{
    const int c = Indice.value(colonna.toLower(), -1);
    if (riga < 0 || riga >= Valori.size() || c < 0)
        return QString();
    return Valori[riga].value(c);
}

bool LeggiRigheDichiarante(const QString& Tabella, const QString& Chiave, TRigheDichiarante& Righe,
                           bool PerElemento, bool ViewError)
{
    // read aside: Tabella may be the caller's Righe.Tabella
    TRigheDichiarante lette;
    lette.Tabella = Tabella;
    TIstruzioneSQL sql =
        SQLSelect({}) + SQLFrom(Tabella) + SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, Chiave));
    if (PerElemento)
        sql = sql + SQLOrderBy({QStringLiteral("key2")}, true);
    TUniQuery* q = EseguiQuery(sql, false, QString(), ViewError);
    if (!q) {
        Righe = std::move(lette);
        return false;
    }
    for (int c = 0; c < q->FieldCount(); ++c) {
        lette.Nomi << q->Fields(c).FieldName().toLower();
        lette.Indice.insert(lette.Nomi.last(), c);
    }
    for (q->First(); !q->Eof(); q->Next()) {
        QStringList testi;
        QVariantList dati;
        testi.reserve(q->FieldCount());
        dati.reserve(q->FieldCount());
        for (int c = 0; c < q->FieldCount(); ++c) {
            testi << q->Fields(c).AsString();
            dati << q->Fields(c).Value();
        }
        lette.Valori << testi;
        lette.Dati << dati;
    }
    ChiudiDataSet(q);
    Righe = std::move(lette);
    return true;
}

bool ScriviCampiAnagraficaUnica(const QString& codiceFiscale, const QStringList& campi, const QVariantList& valori)
{
    try {
        const QString tabella = GetNomeTabella(0, meEccezione);
        return SetValoreCampo(tabella, {QStringLiteral("key1")}, {codiceFiscale}, campi, valori,
                              MODO_AGGIORNA_O_INSERISCI, true);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ScriviCampiAnagraficaUnica"),
                              {QStringLiteral("Codice fiscale: ") + codiceFiscale});
        return false;
    }
}

bool EliminaDichiarante(const QString& codiceFiscale)
{
    // The operator may give up waiting: nothing is deleted then.
    if (!StartLock(codiceFiscale, ltKey,
                   QStringLiteral("Cancellazione dichiarante in corso (") + codiceFiscale + QLatin1Char(')'), true))
        return false;
    bool ok = false;
    try {
        const int idRes = PrgConf.SelDich.IdRes;
        const QString tabella = EsisteResInfo(idRes) ? GetNomeTabella(idRes, meMessaggio) : QString();
        // The statement's own result: a delete that failed is not reported as done.
        ok = !tabella.isEmpty() && UniDB
            && UniDB->EseguiSQL(TIstruzioneSQL(QStringLiteral("delete from ") + tabella
                                                   + QStringLiteral(" where key1 = ?"),
                                               {codiceFiscale}),
                                {tabella}, QString(), QStringLiteral("EliminaDichiarante"), true);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("EliminaDichiarante"), {QStringLiteral("Codice fiscale: ") + codiceFiscale});
        ok = false;
    }
    EndLock(codiceFiscale, ltKey);
    return ok;
}
