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

// Row r of q, each value as AsString gives it and as read.
void riga(const TDataSet& q, int r, QStringList& testi, QVariantList& dati)
{
    testi.reserve(q.FieldCount());
    dati.reserve(q.FieldCount());
    for (int c = 0; c < q.FieldCount(); ++c) {
        dati << q.ValoreInRiga(r, c);
        testi << TestoValoreCampo(dati.last(), q.Fields(c).DataType());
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
    for (int r = 0; r < q->RecordCount(); ++r) {
        QStringList testi;
        QVariantList dati;
        riga(*q, r, testi, dati);
        lette.Valori << testi;
        lette.Dati << dati;
    }
    ChiudiDataSet(q);
    Righe = std::move(lette);
    return true;
}

TRigheDichiaranti::~TRigheDichiaranti()
{
    if (m_query && UniDB)
        ChiudiDataSet(m_query);
}

bool TRigheDichiaranti::Leggi(const QString& Tabella, const QStringList& Chiavi, bool PerElemento)
{
    if (m_query)
        ChiudiDataSet(m_query);
    m_posizioni.clear();
    m_colonne = TRigheDichiarante();
    if (Chiavi.isEmpty())
        return true;
    TIstruzioneSQL sql = SQLSelect({}) + SQLFrom(Tabella) + SQLWhere(SQLCondizioneTestoIn(QStringLiteral("key1"), Chiavi));
    if (PerElemento)
        sql = sql + SQLOrderBy({QStringLiteral("key2")}, true);
    m_query = EseguiQuery(sql, false, QString(), false);
    if (!m_query)
        return false;
    m_colonne = colonne(Tabella, *m_query);
    for (const QString& k : Chiavi)
        m_posizioni.insert(TChiaviPreviste::Piegata(k), {});
    if (const int key1 = m_colonne.Indice.value(QStringLiteral("key1"), -1); key1 >= 0) {
        const TFieldType tipo = m_query->Fields(key1).DataType();
        for (int r = 0; r < m_query->RecordCount(); ++r) {
            const auto it = m_posizioni.find(TChiaviPreviste::Piegata(TestoValoreCampo(m_query->ValoreInRiga(r, key1), tipo)));
            if (it != m_posizioni.end())
                it->append(r);
        }
    }
    m_posizioni.remove(QString());
    return true;
}

void TRigheDichiaranti::Righe(const QVector<int>& Posizioni, TRigheDichiarante& Righe) const
{
    Righe = m_colonne;
    if (!m_query)
        return;
    for (const int r : Posizioni) {
        QStringList testi;
        QVariantList dati;
        riga(*m_query, r, testi, dati);
        Righe.Valori << testi;
        Righe.Dati << dati;
    }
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

QSet<QString> ChiaviInUsoAltrove(const QStringList& Piegate)
{
    if (!Locks || !Locks->Active() || !Locks->Aperta())
        return {};
    return Locks->ChiaviInUsoAltrove(Piegate);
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
