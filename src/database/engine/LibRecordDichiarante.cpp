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
    // the writers ask by the lower-case names the index holds
    int c = Indice.value(colonna, -1);
    if (c < 0)
        c = Indice.value(colonna.toLower(), -1);
    if (riga < 0 || riga >= Valori.size() || c < 0)
        return QString();
    return Valori[riga].value(c);
}

namespace {

// The rows of q start from its columns, none read.
TRigheDichiarante colonne(const QString& tabella, const TDataSet& q)
{
    TRigheDichiarante r;
    r.Tabella = tabella;
    for (int c = 0; c < q.FieldCount(); ++c) {
        r.Nomi << q.Fields(c).FieldName().toLower();
        r.Indice.insert(r.Nomi.last(), c);
    }
    return r;
}

// The current row of q, each value as AsString gives it and as read.
void riga(const TDataSet& q, QStringList& testi, QVariantList& dati)
{
    testi.reserve(q.FieldCount());
    dati.reserve(q.FieldCount());
    for (int c = 0; c < q.FieldCount(); ++c) {
        const TField& f = q.Fields(c);
        dati << f.Value();
        testi << TestoValoreCampo(dati.last(), f.DataType());
    }
}

} // namespace

bool LeggiRigheDichiarante(const QString& Tabella, const QString& Chiave, TRigheDichiarante& Righe,
                           bool PerElemento, bool ViewError)
{
    // read aside: Tabella may be the caller's Righe.Tabella
    TIstruzioneSQL sql =
        SQLSelect({}) + SQLFrom(Tabella) + SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, Chiave));
    if (PerElemento)
        sql = sql + SQLOrderBy({QStringLiteral("key2")}, true);
    TUniQuery* q = EseguiQuery(sql, false, QString(), ViewError);
    if (!q) {
        TRigheDichiarante vuote;
        vuote.Tabella = Tabella;
        Righe = std::move(vuote);
        return false;
    }
    TRigheDichiarante lette = colonne(Tabella, *q);
    for (q->First(); !q->Eof(); q->Next()) {
        QStringList testi;
        QVariantList dati;
        riga(*q, testi, dati);
        lette.Valori << testi;
        lette.Dati << dati;
    }
    ChiudiDataSet(q);
    Righe = std::move(lette);
    return true;
}

bool LeggiRigheDichiaranti(const QString& Tabella, const QStringList& Chiavi, QHash<QString, TRigheDichiarante>& Righe,
                           bool PerElemento)
{
    Righe.clear();
    if (Chiavi.isEmpty())
        return true;
    TIstruzioneSQL sql = SQLSelect({}) + SQLFrom(Tabella) + SQLWhere(SQLCondizioneTestoIn(QStringLiteral("key1"), Chiavi));
    if (PerElemento)
        sql = sql + SQLOrderBy({QStringLiteral("key2")}, true);
    TUniQuery* q = EseguiQuery(sql, false, QString(), false);
    if (!q)
        return false;
    const TRigheDichiarante vuote = colonne(Tabella, *q);
    const int key1 = vuote.Indice.value(QStringLiteral("key1"), -1);
    QHash<QString, TRigheDichiarante> lette;
    for (const QString& k : Chiavi)
        lette.insert(TChiaviPreviste::Piegata(k), vuote);
    try {
        for (q->First(); !q->Eof(); q->Next()) {
            QStringList testi;
            QVariantList dati;
            riga(*q, testi, dati);
            const auto it = lette.find(TChiaviPreviste::Piegata(key1 < 0 ? QString() : testi.at(key1)));
            if (it == lette.end())
                continue;
            it->Valori << testi;
            it->Dati << dati;
        }
    } catch (...) {
        ChiudiDataSet(q);
        throw;
    }
    ChiudiDataSet(q);
    lette.remove(QString());
    Righe = std::move(lette);
    return true;
}

TChiaviPreviste::TChiaviPreviste(const QStringList& Chiavi)
{
    for (const QString& c : Chiavi) {
        const QString k = Piegata(c);
        if (k.isEmpty() || m_posizione.contains(k))
            continue;
        m_posizione.insert(k, m_chiavi.size());
        m_chiavi << k;
    }
    m_prese.fill(false, m_chiavi.size());
}

QString TChiaviPreviste::Piegata(const QString& Chiave)
{
    for (const QChar c : Chiave)
        if (c.unicode() > 127)
            return QString();
    return Chiave.toLower();
}

QStringList TChiaviPreviste::Prossime(const QString& Chiave, qsizetype Quante)
{
    QStringList prossime;
    const auto p = m_posizione.constFind(Piegata(Chiave));
    if (p == m_posizione.constEnd() || m_prese[*p])
        return prossime;
    for (qsizetype i = *p; i < m_chiavi.size() && prossime.size() < Quante; ++i) {
        if (m_prese[i])
            continue;
        m_prese[i] = true;
        prossime << m_chiavi[i];
    }
    return prossime;
}

void TChiaviPreviste::Ridai(const QStringList& Piegate)
{
    for (const QString& k : Piegate)
        if (const auto p = m_posizione.constFind(k); p != m_posizione.constEnd())
            m_prese[*p] = false;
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
