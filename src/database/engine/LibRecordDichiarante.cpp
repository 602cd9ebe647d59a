#include "database/engine/LibRecordDichiarante.h"

#include "database/engine/LibDB.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/LibDBKey.h"
#include "database/engine/RegistroModifiche.h"
#include "database/engine/UniConnection.h"
#include "database/engine/UniDataSet.h"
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

namespace {

TIstruzioneSQL selectRighe(const QString& Tabella, const QString& Chiave, bool PerElemento)
{
    TIstruzioneSQL sql =
        SQLSelect({}) + SQLFrom(Tabella) + SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, Chiave));
    if (PerElemento)
        sql = sql + SQLOrderBy({QStringLiteral("key2")}, true);
    return sql;
}

TRigheDichiarante righeLette(const QString& Tabella, const TDataSet& q)
{
    TRigheDichiarante lette = colonne(Tabella, q);
    for (int r = 0; r < q.RecordCount(); ++r) {
        QStringList testi;
        QVariantList dati;
        riga(q, r, testi, dati);
        lette.Valori << testi;
        lette.Dati << dati;
    }
    return lette;
}

// As LeggiRigheDichiarante, the engine's error raised instead of shown: for work that says
// itself what a failure means.
TRigheDichiarante leggiOSolleva(const QString& Tabella, const QString& Chiave, bool PerElemento)
{
    if (!UniDB || !UniDB->Connessione())
        throw EDatabaseError(QStringLiteral("Connessione al database non attiva"), TTipoErroreDB::Connessione);
    const TIstruzioneSQL sql = selectRighe(Tabella, Chiave, PerElemento);
    TUniQuery q(UniDB->Connessione());
    q.SQL = sql.Testo;
    q.Params = sql.Parametri;
    ReExecuteDataSetOnError(&q);
    return righeLette(Tabella, q);
}

} // namespace

bool LeggiRigheDichiarante(const QString& Tabella, const QString& Chiave, TRigheDichiarante& Righe,
                           bool PerElemento, bool ViewError)
{
    // read aside: Tabella may be the caller's Righe.Tabella
    TUniQuery* q = EseguiQuery(selectRighe(Tabella, Chiave, PerElemento), false, QString(), ViewError);
    if (!q) {
        TRigheDichiarante vuote;
        vuote.Tabella = Tabella;
        Righe = std::move(vuote);
        return false;
    }
    TRigheDichiarante lette = righeLette(Tabella, *q);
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

QStringList TRigheDichiaranti::Valori(const QString& Colonna, const QVector<int>& Posizioni) const
{
    QStringList valori;
    const int c = m_colonne.Indice.value(Colonna.toLower(), -1);
    if (!m_query || c < 0)
        return valori;
    const TFieldType tipo = m_query->Fields(c).DataType();
    valori.reserve(Posizioni.size());
    for (const int r : Posizioni)
        valori << TestoValoreCampo(m_query->ValoreInRiga(r, c), tipo);
    return valori;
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
    m_scritte.fill(false, m_chiavi.size());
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
        if (const auto p = m_posizione.constFind(k); p != m_posizione.constEnd() && !m_scritte[*p])
            m_prese[*p] = false;
}

void TChiaviPreviste::Scritta(const QString& Piegata)
{
    if (const auto p = m_posizione.constFind(Piegata); p != m_posizione.constEnd()) {
        m_prese[*p] = true;
        m_scritte[*p] = true;
    }
}

TLetturaAnticipata::TLetturaAnticipata(const QStringList& Chiavi, const QStringList& Tabelle) : m_chiavi(Chiavi)
{
    if (Chiavi.isEmpty())
        return;
    for (const QString& t : Tabelle)
        if (!t.isEmpty() && !m_osservate.contains(t.toLower())) {
            m_osservate.insert(t.toLower());
            m_tabelleRegistro << t;
        }
    if (TUniConnection* c = UniDB ? UniDB->Connessione().get() : nullptr) {
        try {
            // made with the archive: here only checked, and mended when this login may
            if (!StatoRegistroModifiche(*c, m_tabelleRegistro).Integro())
                PreparaRegistroModifiche(*c, m_tabelleRegistro);
            m_registro = true;
            PotaRegistroModifiche(*c);
        } catch (const EDatabaseError& e) {
            if (e.kind() == TTipoErroreDB::Connessione)
                throw;
            // correct all the same, one declarant a reading
            senzaRegistro(e.message());
        }
    }
    for (const QString& t : m_tabelleRegistro)
        if (!m_preparate.contains(t.toLower())) {
            PreparaRicercaPerChiavi(t);
            m_preparate.insert(t.toLower());
        }
}

void TLetturaAnticipata::senzaRegistro(const QString& Motivo)
{
    m_registro = false;
    if (m_senzaRegistroDetto)
        return;
    m_senzaRegistroDetto = true;
    ScriviLog({QStringLiteral("Registro delle modifiche non disponibile: ogni dichiarazione è letta da sola."), Motivo});
}

bool TLetturaAnticipata::registroIntegro(TUniConnection& c)
{
    try {
        const TStatoRegistroModifiche s = StatoRegistroModifiche(c, m_tabelleRegistro);
        if (s.Integro())
            return true;
        senzaRegistro(s.Descrizione());
    } catch (const EDatabaseError& e) {
        if (e.kind() == TTipoErroreDB::Connessione)
            throw;
        senzaRegistro(e.message());
    }
    return false;
}

TLetturaAnticipata::~TLetturaAnticipata()
{
    try {
        chiudiLettura();
    } catch (...) {
        LogEccezione(QStringLiteral("TLetturaAnticipata"));
    }
    if (TUniConnection* c = UniDB ? UniDB->Connessione().get() : nullptr)
        m_lettore.Fine(*c);
}

namespace {

TUniConnection* connessione()
{
    TUniConnection* c = UniDB ? UniDB->Connessione().get() : nullptr;
    if (!c)
        throw EDatabaseError(QStringLiteral("Connessione al database non attiva"), TTipoErroreDB::Connessione);
    return c;
}

} // namespace

bool TLetturaAnticipata::toccato(const QString& Chiave, const QSet<QString>& Scritte) const
{
    if (Scritte.contains(Chiave))
        return true;
    const auto d = m_dipendenze.constFind(Chiave);
    if (d != m_dipendenze.constEnd())
        for (const QString& k : *d)
            if (Scritte.contains(k))
                return true;
    return false;
}

bool TLetturaAnticipata::scritto(const QString& Chiave, const QString& Marca)
{
    TModificheDopo m;
    try {
        m = ModificheDopo(*connessione(), Marca, m_tabelleRegistro);
    } catch (const EDatabaseError& e) {
        if (e.kind() == TTipoErroreDB::Connessione)
            throw;
        // the log lost meanwhile: what it would have told cannot be known
        senzaRegistro(e.message());
        return true;
    }
    // the log made again, a table made again or its triggers changed since the mark: writes
    // may be missing from what the log says, and the rows in hand are read again, as a
    // block's start reads them
    if (m.Cambiato) {
        m_rileggiBlocco = true;
        return true;
    }
    QSet<QString> scritte;
    for (const QString& k : std::as_const(m.Chiavi)) {
        if (k == QLatin1String(CHIAVE_TUTTE_MODIFICATE)) {
            m_rileggiBlocco = true;
            return true;
        }
        if (const QString p = TChiaviPreviste::Piegata(k); !p.isEmpty())
            scritte.insert(p);
    }
    if (!toccato(Chiave, scritte))
        return false;
    // a write many declarants ahead were read from (a card they share): one block read again
    // costs less than each of them read alone
    if (m_solo.isEmpty() && m_turno >= 0) {
        int toccati = 0;
        for (qsizetype i = m_turno; i < m_blocco.size() && toccati <= LETTURE_SOLE_PER_BLOCCO; ++i)
            if (toccato(m_blocco[i], scritte))
                ++toccati;
        m_rileggiBlocco = toccati > LETTURE_SOLE_PER_BLOCCO;
    }
    return true;
}

void TLetturaAnticipata::apriLettura(TUniConnection& c)
{
    // a workstation's own open transaction already reads as one
    if (!c.InTransazione()) {
        c.IniziaLetturaCoerente();
        m_inLettura = true;
    }
}

QString TLetturaAnticipata::apriLetturaConMarca(TUniConnection& c, bool Blocco)
{
    // a declarant read alone keeps the block's registration, older than its own mark
    if (m_registro) {
        try {
            m_lettore.PrimaDellaMarca(c, Blocco);
        } catch (const EDatabaseError& e) {
            if (e.kind() == TTipoErroreDB::Connessione)
                throw;
            senzaRegistro(e.message());
        }
    }
    apriLettura(c);
    if (!m_registro)
        return QString();
    try {
        QString marca = MarcaModifiche(c, m_tabelleRegistro);
        if (Blocco)
            m_lettore.DopoLaMarca(c);
        return marca;
    } catch (const EDatabaseError& e) {
        if (e.kind() == TTipoErroreDB::Connessione)
            throw;
        senzaRegistro(e.message());
        return QString();
    }
}

bool TLetturaAnticipata::InizioTurno(const QString& Chiave, bool Nuovo)
{
    chiudiLettura();
    TUniConnection* c = connessione();
    const QString k = TChiaviPreviste::Piegata(Chiave);
    // the turn before is over: a new block never reads its declarant again (but for a
    // turn of its own done again)
    if (m_turno >= 0 && m_blocco[m_turno] != k)
        m_chiavi.Scritta(m_blocco[m_turno]);
    m_solo.clear();
    m_tabelleSolo.clear();
    const auto p = k.isEmpty() ? m_posizione.constEnd() : m_posizione.constFind(k);
    if (m_registro && p != m_posizione.constEnd() && (*p > m_turno || (Nuovo && *p == m_turno))
        && !m_letto.hasExpired(DURATA_MASSIMA_BLOCCO_MS)) {
        m_turno = *p;
        m_rileggiBlocco = false;
        if (!Nuovo && !scritto(k, m_marca))
            return false;
        // the declarant alone, in a state of its own: the block's rows still serve the others,
        // unless they are all to be read again
        if (!m_rileggiBlocco) {
            m_solo = k;
            m_marcaSolo = apriLetturaConMarca(*c, false);
            ++m_riletture;
            return true;
        }
    }
    if (Nuovo || !m_registro) {
        // a turn done again outside the block, and every turn without the log, reads its
        // declarant alone
        m_dimensione = 1;
    } else if (!m_blocco.isEmpty()) {
        m_dimensione = qMin(2 * m_dimensione, MASSIMO_BLOCCO);
    }
    // the keys not written yet are taken again by the new block (Ridai leaves the written ones)
    m_chiavi.Ridai(m_blocco);
    m_tabelle.clear();
    m_blocco.clear();
    m_posizione.clear();
    m_dipendenze.clear();
    m_turno = -1;
    m_marca = apriLetturaConMarca(*c, true);
    // every block finds the log whole, in the state its rows are read in (the mark's), or
    // reads from then on each declarant alone: a table made again without its triggers, or
    // whose triggers were disabled, is noted no more
    if (m_registro && !registroIntegro(*c))
        m_marca.clear();
    if (!m_registro)
        m_dimensione = 1;
    m_letto.start();
    m_blocco = m_chiavi.Prossime(Chiave, m_dimensione);
    for (qsizetype i = 0; i < m_blocco.size(); ++i)
        m_posizione.insert(m_blocco[i], i);
    if (!m_blocco.isEmpty())
        m_turno = 0;
    ++m_blocchi;
    return true;
}

void TLetturaAnticipata::DipendeDa(const QString& Chiave, const QStringList& Chiavi)
{
    const QString d = TChiaviPreviste::Piegata(Chiave);
    if (d.isEmpty())
        return;
    QSet<QString>& dipendenze = m_dipendenze[d];
    dipendenze.clear();
    for (const QString& k : Chiavi)
        if (const QString p = TChiaviPreviste::Piegata(k); !p.isEmpty() && p != d)
            dipendenze.insert(p);
}

QSet<QString> TLetturaAnticipata::Dipendenze(const QString& Chiave) const
{
    return m_dipendenze.value(TChiaviPreviste::Piegata(Chiave));
}

void TLetturaAnticipata::FineTurno()
{
    chiudiLettura();
}

void TLetturaAnticipata::chiudiLettura()
{
    if (!m_inLettura)
        return;
    m_inLettura = false;
    TUniConnection* c = UniDB ? UniDB->Connessione().get() : nullptr;
    if (!c || !c->InTransazione())
        return;
    // what the work wrote meanwhile (its own temporary rows) stays
    try {
        c->Conferma();
    } catch (...) {
        try {
            if (c->InTransazione())
                c->Annulla();
        } catch (...) {
        }
        throw;
    }
}

QStringList TLetturaAnticipata::Blocco() const
{
    if (!m_solo.isEmpty())
        return {m_solo};
    return m_turno < 0 ? QStringList() : m_blocco.mid(m_turno);
}

const TRigheDichiaranti* TLetturaAnticipata::tabella(const QString& Tabella, bool PerElemento)
{
    if (m_turno < 0)
        return nullptr;
    QHash<QString, TTabella>& tabelle = m_solo.isEmpty() ? m_tabelle : m_tabelleSolo;
    const QString nome = Tabella.toLower();
    // a table whose writes the log does not watch is never read ahead
    if (!m_osservate.contains(nome))
        return nullptr;
    if (const auto t = tabelle.constFind(nome); t != tabelle.constEnd())
        return t->Righe.get();
    if (!m_preparate.contains(nome)) {
        PreparaRicercaPerChiavi(Tabella);
        m_preparate.insert(nome);
    }
    auto righe = std::make_shared<TRigheDichiaranti>();
    if (!righe->Leggi(Tabella, Blocco(), PerElemento))
        return nullptr;
    // read after the turn began: the declarant written meanwhile makes these rows newer
    // than the turn's others
    if (!m_inLettura && m_registro
        && scritto(m_blocco.value(m_turno), m_solo.isEmpty() ? m_marca : m_marcaSolo))
        throw ELetturaSuperata();
    return tabelle.insert(nome, {std::move(righe)})->Righe.get();
}

const QVector<int>* TLetturaAnticipata::posizioni(const QString& Tabella, const QString& Chiave, bool PerElemento,
                                                  const TRigheDichiaranti** Righe)
{
    const QString k = TChiaviPreviste::Piegata(Chiave);
    if (k.isEmpty())
        return nullptr;
    if (m_solo.isEmpty() ? m_posizione.value(k, -1) < qMax(m_turno, qsizetype(0)) : k != m_solo)
        return nullptr;
    const TRigheDichiaranti* t = tabella(Tabella, PerElemento);
    if (!t)
        return nullptr;
    const auto it = t->Posizioni().constFind(k);
    if (it == t->Posizioni().constEnd())
        return nullptr;
    if (Righe)
        *Righe = t;
    return &*it;
}

QStringList TLetturaAnticipata::Valori(const QString& Tabella, const QString& Colonna, const QString& Chiave,
                                       bool PerElemento)
{
    const TRigheDichiaranti* t = nullptr;
    const QVector<int>* p = posizioni(Tabella, Chiave, PerElemento, &t);
    return p ? t->Valori(Colonna, *p) : QStringList();
}

bool TLetturaAnticipata::Righe(const QString& Tabella, const QString& Chiave, TRigheDichiarante& Righe, bool PerElemento)
{
    const TRigheDichiaranti* t = nullptr;
    if (const QVector<int>* p = posizioni(Tabella, Chiave, PerElemento, &t)) {
        t->Righe(*p, Righe);
        return true;
    }
    // not in the block, or the block's reading failed: read on its own, a failure raised
    // for the work to say once what became of the declarant
    Righe = leggiOSolleva(Tabella, Chiave, PerElemento);
    return true;
}

std::optional<bool> TLetturaAnticipata::HaRighe(const QString& Tabella, const QString& Chiave)
{
    if (const QVector<int>* p = posizioni(Tabella, Chiave, true))
        return !p->isEmpty();
    return std::nullopt;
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
