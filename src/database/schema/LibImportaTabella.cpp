#include "database/schema/LibImportaTabella.h"

#include "database/engine/DBError.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/LibDBKey.h"
#include "database/engine/LibTransazione.h"
#include "database/engine/NomeSQL.h"
#include "database/engine/UniConnection.h"
#include "database/engine/UniDataSet.h"
#include "database/locks/AttesaBlocchi.h"
#include "database/locks/LibLockUtils.h"
#include "frame/LibMessaggi.h"
#include "platform/EventGuard.h"

#include <QHash>
#include <exception>
#include <vector>

namespace {

// A refusal that is not the row's: the database cannot keep any write now (or not
// from this login), or the operator gave up waiting for it.
bool ScritturaImpossibile(const EDatabaseError& e)
{
    return e.kind() == TTipoErroreDB::DiscoPieno || e.kind() == TTipoErroreDB::Connessione
           || e.kind() == TTipoErroreDB::LockTimeout || e.kind() == TTipoErroreDB::Permesso;
}

// One key text out of the texts of its parts.
QString UnisciChiave(const QString& key1, const QString& key2)
{
    return QString::number(key1.size()) + QLatin1Char(':') + key1 + key2;
}

// A row of the file as the table's fields take it.
struct TRigaLetta {
    QVector<QVariant> Valori;
    QVector<bool> Assegnati; // the fields the row gives a value
    // Replace mode: the key it is looked for by; none when it can match no row.
    std::optional<QString> Chiave;
    bool Esclusa = false; // refused, and the operator went on without it
};

// One write: a row of the table changed (by its row id) or a new row, with the values
// of the file's rows that go to it, one after the other.
struct TScrittura {
    QVariant RowId; // invalid: a new row
    QVector<QVariant> Valori;
    QVector<bool> Assegnati;
    QVector<int> Righe; // the file's rows it carries
    std::exception_ptr Rifiuto;
};

// The table's rows as replace mode finds them, in the order the table opens in: each
// its row id, key1 and (when the table has one) key2.
using TChiaviTabella = std::vector<QVector<QVariant>>;

// While the writes are held: the import's entry of the lock list names it.
class TSegnoScrittura {
public:
    explicit TSegnoScrittura(const QString& tabella) : m_tabella(tabella)
    {
        SegnaScritturaDatabase(m_tabella, ltTabella, true);
    }
    ~TSegnoScrittura() { Togli(); }
    TSegnoScrittura(const TSegnoScrittura&) = delete;
    TSegnoScrittura& operator=(const TSegnoScrittura&) = delete;
    void Togli()
    {
        if (m_attivo) {
            m_attivo = false;
            SegnaScritturaDatabase(m_tabella, ltTabella, false);
        }
    }

private:
    QString m_tabella;
    bool m_attivo = true;
};

class TImportazione {
public:
    TImportazione(TDataSet& origine, TUniTable& dest, const QString& nomeTabella, const TImportaTabella& opzioni,
                  TEsitoImportaTabella& esito)
        : m_origine(origine), m_dest(dest), m_nomeTabella(nomeTabella), m_opzioni(opzioni), m_esito(esito),
          m_c(*dest.Connection()), m_sostituisci(opzioni.Modo == TModoImportaTabella::Sostituisci),
          m_tabellaSQL(NomeTabellaSQL(nomeTabella.trimmed()))
    {
    }

    bool Scelta() { return !m_opzioni.Scelta || m_opzioni.Scelta(m_origine); }
    void Leggi();
    void Scrivi();

private:
    TChiaviTabella leggiChiavi();
    void pianifica(const TChiaviTabella& chiavi);
    // The table's keys read (replace mode) and the rows planned on them; false once
    // the failure is reported.
    bool abbina(TChiaviTabella& chiavi);
    // Every write; a row the table refuses is kept with its refusal, the others go on.
    // Raises what is not the row's.
    void scriviTutte();
    void scriviGruppo(const std::vector<TScrittura*>& gruppo, bool nuove);
    void scriviUna(TScrittura& s, const QString& sql, const QVariantList& valori);
    // The refusal of one row, or the failure of them all (raised).
    void rifiutata(TScrittura& s);
    bool chiediRifiutata(TScrittura& s);
    void fallita();

    TDataSet& m_origine;
    TUniTable& m_dest;
    QString m_nomeTabella;
    const TImportaTabella& m_opzioni;
    TEsitoImportaTabella& m_esito;
    TUniConnection& m_c;
    bool m_sostituisci;
    QString m_tabellaSQL;
    int m_key1 = -1;
    int m_key2 = -1; // the table's key2, when the file has one too
    std::vector<TRigaLetta> m_letti;
    std::vector<TScrittura> m_scritture;
};

void TImportazione::Leggi()
{
    const int campi = m_dest.FieldCount();
    QVector<int> sorgente(campi, -1);
    for (int i = 0; i < campi; ++i)
        if (const TField* f = m_origine.FindField(m_dest.Fields(i).FieldName()))
            sorgente[i] = f->Index();
    const TField* primo = m_origine.FieldCount() > 0 ? &m_origine.Fields(0) : nullptr;
    const TField* key2 = m_origine.FindField(QStringLiteral("key2"));
    if (m_sostituisci) {
        m_key1 = m_dest.FieldByName(QStringLiteral("key1")).Index();
        if (const TField* k = m_dest.FindField(QStringLiteral("key2")); k && key2)
            m_key2 = k->Index();
    }
    int fatti = 0;
    for (m_origine.First(); !m_origine.Eof(); m_origine.Next()) {
        if (!Scelta())
            continue;
        ++fatti;
        if (m_opzioni.Avanzamento && fatti % 50 == 0)
            m_opzioni.Avanzamento(fatti, m_esito.Totale);
        TRigaLetta r;
        if (m_sostituisci) {
            const QString key1 = primo ? primo->AsString().trimmed() : QString();
            if (key1.isEmpty()) {
                ++m_esito.SenzaChiave;
                continue;
            }
            const auto k1 = TDataSet::ChiaveCercataLocate(key1, m_dest.Fields(m_key1).Def(), loCaseInsensitive);
            const auto k2 = m_key2 < 0 ? std::optional<QString>(QString())
                                       : TDataSet::ChiaveCercataLocate(key2->Value(), m_dest.Fields(m_key2).Def(),
                                                                       loCaseInsensitive);
            if (k1 && k2)
                r.Chiave = UnisciChiave(*k1, *k2);
        }
        // the values as the table's own fields take them, a row never posted
        r.Assegnati.fill(false, campi);
        m_dest.Append();
        try {
            for (int i = 0; i < campi; ++i)
                if (sorgente[i] >= 0)
                    r.Assegnati[i] = SetValoreCampo(&m_dest, {m_dest.Fields(i).FieldName()},
                                                    {m_origine.Fields(sorgente[i]).Value()}, false);
            r.Valori.resize(campi);
            for (int i = 0; i < campi; ++i)
                r.Valori[i] = m_dest.Fields(i).Value();
        } catch (...) {
            m_dest.Cancel();
            throw;
        }
        m_dest.Cancel();
        m_letti.push_back(std::move(r));
    }
}

TChiaviTabella TImportazione::leggiChiavi()
{
    const QString rowId = m_c.Dialetto().EspressioneRowId();
    QString chiavi = QStringLiteral("key1");
    if (m_dest.FindField(QStringLiteral("key2")))
        chiavi += QStringLiteral(", key2");
    const QString sql = QStringLiteral("select ") + rowId + QStringLiteral(", ") + chiavi + QStringLiteral(" from ")
                        + m_tabellaSQL + QStringLiteral(" order by ") + chiavi + QStringLiteral(", ") + rowId;
    TRisultatoQuery r;
    EseguiConAttesaBlocchi(&m_c, [&]() { r = m_c.Interroga(sql); });
    return std::move(r.Righe);
}

// Each row of the file goes where the row-by-row import would take it: the first of
// the table's rows (in the order the table opens in) with its key, else the row an
// earlier row of the file added, else a new row.
void TImportazione::pianifica(const TChiaviTabella& chiavi)
{
    m_scritture.clear();
    QHash<QString, qsizetype> righeTabella;
    QHash<qsizetype, int> scritturaDiRiga;
    QHash<QString, int> nuove;
    // the texts a row's key answers to
    const auto chiaviRiga = [this](const QVariant& key1, const QVariant& key2) {
        QStringList out;
        const QStringList k2 = m_key2 < 0 ? QStringList{QString()}
                                          : TDataSet::ChiaviValoreLocate(key2, m_dest.Fields(m_key2).Def(), loCaseInsensitive);
        for (const QString& a : TDataSet::ChiaviValoreLocate(key1, m_dest.Fields(m_key1).Def(), loCaseInsensitive))
            for (const QString& b : k2)
                out << UnisciChiave(a, b);
        return out;
    };
    if (m_sostituisci)
        for (qsizetype i = 0; i < qsizetype(chiavi.size()); ++i)
            for (const QString& k : chiaviRiga(chiavi[size_t(i)].value(1), chiavi[size_t(i)].value(2)))
                if (!righeTabella.contains(k))
                    righeTabella.insert(k, i);
    const int campi = m_dest.FieldCount();
    for (int n = 0; n < int(m_letti.size()); ++n) {
        const TRigaLetta& r = m_letti[size_t(n)];
        if (r.Esclusa)
            continue;
        int dove = -1;
        if (m_sostituisci && r.Chiave) {
            if (const auto t = righeTabella.constFind(*r.Chiave); t != righeTabella.constEnd()) {
                dove = scritturaDiRiga.value(*t, -1);
                if (dove < 0) {
                    TScrittura s;
                    s.RowId = chiavi[size_t(*t)].value(0);
                    s.Valori.resize(campi);
                    s.Assegnati.fill(false, campi);
                    dove = int(m_scritture.size());
                    m_scritture.push_back(std::move(s));
                    scritturaDiRiga.insert(*t, dove);
                }
            } else {
                dove = nuove.value(*r.Chiave, -1);
            }
        }
        const bool nuova = dove < 0;
        if (nuova) {
            TScrittura s;
            s.Valori.resize(campi);
            s.Assegnati.fill(false, campi);
            dove = int(m_scritture.size());
            m_scritture.push_back(std::move(s));
        }
        TScrittura& s = m_scritture[size_t(dove)];
        for (int i = 0; i < campi; ++i)
            if (r.Assegnati[i]) {
                s.Valori[i] = r.Valori[i];
                s.Assegnati[i] = true;
            }
        s.Righe << n;
        // later rows of its key find the row added, as the table would hold it
        if (nuova && m_sostituisci)
            for (const QString& k : chiaviRiga(s.Valori[m_key1], m_key2 < 0 ? QVariant() : s.Valori[m_key2]))
                if (!nuove.contains(k))
                    nuove.insert(k, dove);
    }
}

void TImportazione::rifiutata(TScrittura& s)
{
    if (IsSilentAbort(std::current_exception()))
        throw;
    // the engine undid the transaction itself: nothing of it is left to keep
    if (!m_c.InTransazione())
        throw;
    try {
        throw;
    } catch (const EDatabaseError& e) {
        if (ScritturaImpossibile(e))
            throw;
    } catch (...) {
    }
    s.Rifiuto = std::current_exception();
}

void TImportazione::scriviUna(TScrittura& s, const QString& sql, const QVariantList& valori)
{
    try {
        EseguiConAttesaBlocchi(&m_c, [&]() { m_c.Esegui(sql, valori); });
    } catch (...) {
        rifiutata(s);
    }
}

void TImportazione::scriviGruppo(const std::vector<TScrittura*>& gruppo, bool nuove)
{
    const TScrittura& primo = *gruppo.front();
    QStringList colonne;
    for (int i = 0; i < primo.Assegnati.size(); ++i)
        if (primo.Assegnati[i])
            colonne << TDialect::QuotaNome(m_dest.Fields(i).FieldName());
    if (colonne.isEmpty() && !nuove)
        return;
    const QString rowId = m_c.Dialetto().EspressioneRowId();
    // each row's values, after its row id when it is changed
    std::vector<QVariantList> righe;
    righe.reserve(gruppo.size());
    for (const TScrittura* s : gruppo) {
        QVariantList v;
        if (!nuove)
            v << s->RowId;
        for (int i = 0; i < s->Assegnati.size(); ++i)
            if (s->Assegnati[i])
                v << s->Valori[i];
        righe.push_back(std::move(v));
    }
    // the whole group at once: new rows in bulk; the changes beside their row ids in a
    // temporary table of the table's columns, then one update
    if (!colonne.isEmpty()) {
        const QString appoggio = QStringLiteral("#dz_importa");
        try {
            EseguiConAttesaBlocchi(&m_c, [&]() {
                if (nuove) {
                    m_c.InserisciRighe(m_tabellaSQL, colonne, righe);
                    return;
                }
                QStringList assegna;
                for (const QString& c : colonne)
                    assegna << c + QStringLiteral(" = s.") + c;
                m_c.Esegui(QStringLiteral("drop table if exists ") + appoggio);
                m_c.Esegui(QStringLiteral("create table ") + appoggio + QStringLiteral(" as select ") + rowId
                           + QStringLiteral(" as dz_rowid, ") + colonne.join(QStringLiteral(", ")) + QStringLiteral(" from ")
                           + m_tabellaSQL + QStringLiteral(" where 1 = 0"));
                m_c.InserisciRighe(appoggio, QStringList{QStringLiteral("dz_rowid")} + colonne, righe);
                m_c.Esegui(QStringLiteral("update ") + m_tabellaSQL + QStringLiteral(" set ")
                           + assegna.join(QStringLiteral(", ")) + QStringLiteral(" from ") + appoggio
                           + QStringLiteral(" s where ") + m_tabellaSQL + QLatin1Char('.') + rowId
                           + QStringLiteral(" = s.dz_rowid"));
                m_c.Esegui(QStringLiteral("drop table ") + appoggio);
            });
            return;
        } catch (...) {
            if (!nuove) {
                try {
                    m_c.Esegui(QStringLiteral("drop table if exists ") + appoggio);
                } catch (...) {
                }
            }
            TScrittura prova;
            rifiutata(prova);
        }
    }
    // the rows one by one, to tell which the table refuses
    QString sql;
    if (colonne.isEmpty())
        sql = QStringLiteral("insert into ") + m_tabellaSQL + QStringLiteral(" default values");
    else if (nuove)
        sql = QStringLiteral("insert into ") + m_tabellaSQL + QStringLiteral(" (") + colonne.join(QStringLiteral(", "))
              + QStringLiteral(") values (") + QStringList(colonne.size(), QStringLiteral("?")).join(QStringLiteral(", "))
              + QLatin1Char(')');
    else
        sql = QStringLiteral("update ") + m_tabellaSQL + QStringLiteral(" set ") + colonne.join(QStringLiteral(" = ?, "))
              + QStringLiteral(" = ? where ") + rowId + QStringLiteral(" = ") + m_c.Dialetto().SegnapostoRowId();
    for (size_t i = 0; i < gruppo.size(); ++i) {
        QVariantList v = righe[i];
        if (!nuove)
            v.move(0, v.size() - 1); // the row id goes last
        scriviUna(*gruppo[i], sql, v);
    }
}

void TImportazione::scriviTutte()
{
    // rows that give the same fields go together, changed rows first
    for (bool nuove : {false, true}) {
        std::vector<QVector<bool>> forme;
        std::vector<std::vector<TScrittura*>> gruppi;
        for (TScrittura& s : m_scritture) {
            if (s.RowId.isValid() == nuove)
                continue;
            const auto f = std::find(forme.begin(), forme.end(), s.Assegnati);
            if (f == forme.end()) {
                forme.push_back(s.Assegnati);
                gruppi.push_back({&s});
            } else {
                gruppi[size_t(f - forme.begin())].push_back(&s);
            }
        }
        for (const auto& g : gruppi)
            scriviGruppo(g, nuove);
    }
}

bool TImportazione::chiediRifiutata(TScrittura& s)
{
    try {
        std::rethrow_exception(s.Rifiuto);
    } catch (...) {
        return m_opzioni.RigaRifiutata();
    }
}

// A failure of the writes as a whole: reported, and nothing kept.
void TImportazione::fallita()
{
    if (IsSilentAbort(std::current_exception()))
        throw;
    try {
        throw;
    } catch (const EDatabaseError& e) {
        m_esito.Errore = e.message();
    } catch (...) {
    }
    LogEccezioneParametri(m_opzioni.Routine, m_opzioni.Parametri);
    m_esito.Stato = TStatoImportaTabella::Fallita;
}

bool TImportazione::abbina(TChiaviTabella& chiavi)
{
    try {
        if (m_sostituisci)
            chiavi = leggiChiavi();
        pianifica(chiavi);
        return true;
    } catch (...) {
        fallita();
        return false;
    }
}

void TImportazione::Scrivi()
{
    // with a transaction of its own, an import asks about refused rows outside it and
    // writes again without them; inside the caller's it can only ask there
    const bool propria = !UniDB->InTransazione();
    TChiaviTabella chiavi;
    if (!abbina(chiavi))
        return;
    if (m_opzioni.Passo)
        m_opzioni.Passo(TPassoImportaTabella::RighePreparate);
    for (;;) {
        TSegnoScrittura segno(m_nomeTabella);
        TTransazione transazione;
        if (!transazione.Inizia()) {
            m_esito.Stato = TStatoImportaTabella::Fallita;
            return;
        }
        try {
            const QString esclusiva = m_c.Dialetto().SQLEsclusivaScrittura(m_tabellaSQL);
            if (!esclusiva.isEmpty())
                EseguiConAttesaBlocchi(&m_c, [&]() { m_c.Esegui(esclusiva); });
            // someone wrote the table since it was read: matched again, holding it now
            if (m_sostituisci) {
                TChiaviTabella ora = leggiChiavi();
                if (ora != chiavi) {
                    chiavi = std::move(ora);
                    pianifica(chiavi);
                }
            }
            scriviTutte();
            if (m_opzioni.Passo)
                m_opzioni.Passo(TPassoImportaTabella::RigheScritte);
        } catch (...) {
            fallita();
            return;
        }
        std::vector<TScrittura*> rifiutate;
        for (TScrittura& s : m_scritture)
            if (s.Rifiuto)
                rifiutate.push_back(&s);
        for (TScrittura* s : rifiutate)
            m_esito.Rifiutati += int(s->Righe.size());
        if (!rifiutate.empty() && m_opzioni.RigaRifiutata) {
            if (propria) {
                transazione.Fine();
                segno.Togli();
            }
            for (TScrittura* s : rifiutate) {
                for (int n : s->Righe)
                    m_letti[size_t(n)].Esclusa = true;
                if (!chiediRifiutata(*s)) {
                    m_esito.Stato = TStatoImportaTabella::Rinuncia;
                    return;
                }
            }
            if (propria) {
                if (!abbina(chiavi))
                    return;
                continue;
            }
        }
        for (const TScrittura& s : m_scritture)
            if (!s.Rifiuto)
                m_esito.Importati += int(s.Righe.size());
        m_esito.Stato = transazione.Consolida() ? TStatoImportaTabella::Consolidata : TStatoImportaTabella::Fallita;
        return;
    }
}

} // namespace

TEsitoImportaTabella ImportaRigheTabella(TDataSet& Origine, const QString& NomeTabella, const TImportaTabella& Opzioni)
{
    TEsitoImportaTabella esito;
    const auto scelta = [&Opzioni, &Origine] { return !Opzioni.Scelta || Opzioni.Scelta(Origine); };
    Origine.SetFiltered(false);
    for (Origine.First(); !Origine.Eof(); Origine.Next())
        if (scelta())
            ++esito.Totale;

    // the table's lock names the import in the lock list; its fields, none of its rows
    TUniTable* dest = ApriTabella(NomeTabella, Opzioni.InfoLock, false, true, true, true);
    if (!dest)
        return esito;
    try {
        dest->FilterSQL = QStringLiteral("1 = 0");
        try {
            ReExecuteDataSetOnError(dest);
        } catch (...) {
            if (IsSilentAbort(std::current_exception()))
                throw;
            LogEccezioneParametri(QStringLiteral("ApriTabella"), {QStringLiteral("NomeTabella: ") + NomeTabella});
            UnlockTabella(dest);
            return esito;
        }
        TImportazione importazione(Origine, *dest, NomeTabella, Opzioni, esito);
        importazione.Leggi();
        importazione.Scrivi();
    } catch (...) {
        UnlockTabella(dest);
        throw;
    }
    UnlockTabella(dest);
    if (esito.Stato != TStatoImportaTabella::Consolidata)
        esito.Importati = 0;
    return esito;
}
