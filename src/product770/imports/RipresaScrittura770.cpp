#include "product770/imports/RipresaScrittura770.h"

#include "database/definitions/LibFileTabelle.h"
#include "database/definitions/LibResUtils.h"
#include "database/engine/DataSet.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/LibTransazione.h"
#include "database/engine/UniConnection.h"
#include "database/engine/UniDataSet.h"
#include "database/locks/AttesaBlocchi.h"
#include "database/schema/LibStatoQuadri.h"
#include "frame/LibCentesimi.h"
#include "frame/LibConfig.h"
#include "frame/LibFormati.h"
#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "frame/LibUtils.h"
#include "masks/LibCodiceFiscale.h"
#include "platform/Cp1252.h"
#include "platform/Exceptions.h"
#include "product770/Tabelle770.h"
#include "product770/imports/Ripresa770.h"
#include "product770/sections/Frontespizio770.h"
#include "product770/telematic/Elementi770.h"
#include "product770/telematic/Elementi770Comune.h"
#include "telematic/CreaTelematico.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <span>

namespace ripresa770 {

namespace {

// Declarants written in one transaction, and how many rows they may hold at most. The
// declarants of a file come in no order of their keys: each one's rows land on pages of
// every table's index all over the file, and each transaction writes every page it
// changed to the log. A few hundred a transaction wrote, into an archive of 100,000
// declarants, three times the pages a declarant into one of 10,000; a few thousand a
// transaction share them.
constexpr size_t DICHIARANTI_PER_LOTTO = 2000;
constexpr size_t RIGHE_PER_LOTTO = 20000;

} // namespace

void TRipresa::inserisci(const TTabellaImport& t, const std::vector<TRigaChiave>& righe)
{
    // rows that give the same fields go in one statement; the others keep their defaults
    std::map<QVector<int>, std::vector<QVariantList>> gruppi;
    const int key1 = t.Indice(QStringLiteral("key1"));
    for (const TRigaChiave& r : righe) {
        QVariantList valori{*r.Chiave};
        valori += r.Riga->Valori;
        gruppi[r.Riga->Campi].push_back(std::move(valori));
    }
    TUniConnection& c = Connessione();
    for (const auto& gruppo : gruppi) {
        QStringList colonne{TDialect::QuotaNome(t.Campi[key1].Name)};
        for (int i : gruppo.first)
            colonne << TDialect::QuotaNome(t.Campi[i].Name);
        EseguiConAttesaBlocchi(&c, [&]() { c.InserisciRighe(t.NomeSQL, colonne, gruppo.second); });
    }
}

TDaScrivere TRipresa::Prepara(const TVoceDichiarante& v, const TDichiarazioneFile& d)
{
    TDaScrivere s{Chiave(v), v.RecordB, v.Key3, v.Azione, {}};
    Log(QStringLiteral("Codice fiscale dichiarante: ") + s.Chiave);
    costruisci(d, s.Righe, nullptr, true);
    return s;
}

void TRipresa::ScriviLotto(std::span<const TDaScrivere> lotto)
{
    TTransazione transazione;
    if (!transazione.Inizia())
        throw EDatabaseError(QStringLiteral("Transazione non avviata"), TTipoErroreDB::Uso);
    // the sections written: the table and where its rows are in a declarant's
    struct TSezione {
        const TTabellaImport* t;
        std::vector<TRigaNuova> TRigheDichiarante::*righe;
        bool scelta;
    };
    const TSezione sezioni[] = {{&m_st, &TRigheDichiarante::ST, m_opzioni.QuadroST},
                                {&m_st3, &TRigheDichiarante::ST3, m_opzioni.QuadroST},
                                {&m_st2, &TRigheDichiarante::ST2, m_opzioni.QuadroST},
                                {&m_sv, &TRigheDichiarante::SV, m_opzioni.QuadroSV},
                                {&m_sx, &TRigheDichiarante::SX, m_opzioni.QuadroSX},
                                {&m_sy, &TRigheDichiarante::SY, m_opzioni.QuadroSY}};
    // the replaced declarants' rows go first, a few hundred keys a statement
    QVariantList sostituiti;
    for (const TDaScrivere& s : lotto)
        if (s.Azione == TAzione::Sostituisci)
            sostituiti << s.Chiave;
    for (const TSezione& s : sezioni) {
        if (!s.scelta)
            continue;
        for (qsizetype da = 0; da < sostituiti.size(); da += 500) {
            const QVariantList chiavi = sostituiti.mid(da, 500);
            QStringList segni;
            for (qsizetype i = 0; i < chiavi.size(); ++i)
                segni << QStringLiteral("?");
            esegui(QStringLiteral("delete from ") + s.t->NomeSQL + QStringLiteral(" where key1 in (") +
                       segni.join(QLatin1Char(',')) + QLatin1Char(')'),
                   chiavi);
        }
        std::vector<TRigaChiave> righe;
        for (const TDaScrivere& d : lotto)
            for (const TRigaNuova& r : d.Righe.*s.righe)
                righe.push_back({&d.Chiave, &r});
        inserisci(*s.t, righe);
    }

    // the extinct subjects the modules name, after those already listed
    const bool estinti = (m_opzioni.QuadroST || m_opzioni.QuadroSV) && m_estinti.Indice(QStringLiteral("cfestinto")) >= 0;
    std::vector<TRigaNuova> nuoviEstinti;
    std::vector<TRigaChiave> righeEstinti;
    std::vector<int> estintiPer(lotto.size(), 0);
    nuoviEstinti.reserve(std::accumulate(lotto.begin(), lotto.end(), size_t(0), [](size_t n, const TDaScrivere& d) {
        return n + size_t(d.Righe.Estinti.size());
    }));
    for (size_t k = 0; estinti && k < lotto.size(); ++k) {
        const TDaScrivere& d = lotto[k];
        QSet<QString> gia;
        int key2 = 0;
        if (m_chiavi.value(m_estinti.Nome.toLower()).contains(d.Chiave.toLower())) {
            const TRisultatoQuery q = interroga(QStringLiteral("select key2, cfestinto from ") + m_estinti.NomeSQL +
                                                    QStringLiteral(" where key1 = ?"),
                                                {d.Chiave});
            for (const QVector<QVariant>& riga : q.Righe) {
                key2 = std::max(key2, riga.value(0).toInt());
                gia.insert(riga.value(1).toString().trimmed().toUpper());
            }
            estintiPer[k] = int(q.Righe.size());
        }
        for (const QString& cf : d.Righe.Estinti) {
            if (gia.contains(cf.toUpper()))
                continue;
            TRigaNuova riga;
            imposta(m_estinti, riga, QStringLiteral("key2"), QString::number(++key2), 0, QString(), nullptr);
            imposta(m_estinti, riga, QStringLiteral("cfestinto"), cf, 0, QString(), nullptr);
            nuoviEstinti.push_back(std::move(riga));
            righeEstinti.push_back({&d.Chiave, &nuoviEstinti.back()});
            ++estintiPer[k];
        }
    }
    inserisci(m_estinti, righeEstinti);

    // each declaration's state and section boxes, with its new frontispiece row or in one
    // update of the one it has
    std::vector<TRigaNuova> frontespizi;
    frontespizi.reserve(lotto.size());
    std::vector<TRigaChiave> nuovi;
    for (size_t k = 0; k < lotto.size(); ++k) {
        const TDaScrivere& d = lotto[k];
        const QString& chiave = d.Chiave;
        const QString chiaveMinuscola = chiave.toLower();
        const bool nuovo = !m_chiaviFrontespizio.contains(chiaveMinuscola);
        QString stato, relaz;
        if (nuovo) {
            stato = StatoSQLetto(QString());
            relaz = RelazioniQuadriLette(QString());
        } else {
            const TRisultatoQuery q = interroga(QStringLiteral("select statosq, relazsq from ") + m_fr.NomeSQL +
                                                    QStringLiteral(" where key1 = ?"),
                                                {chiave});
            stato = StatoSQLetto(q.Righe.empty() ? QString() : q.Righe.front().value(0).toString());
            relaz = RelazioniQuadriLette(q.Righe.empty() ? QString() : q.Righe.front().value(1).toString());
        }
        QHash<int, int> righePer;
        for (const TSezione& s : sezioni)
            if (s.scelta)
                righePer.insert(s.t->IdRes, int((d.Righe.*s.righe).size()));
        if (estinti)
            righePer.insert(ID_RES_SOGGETTI_ESTINTI, estintiPer[k]);
        if (nuovo)
            righePer.insert(ID_RES_FRONTESPIZIO, 1);
        for (auto it = righePer.cbegin(); it != righePer.cend(); ++it)
            if (m_nelloStato.value(it.key()))
                ImpostaStatoQuadro(stato, relaz, it.key(), StatoCompilazioneDaRighe(it.value(), 0), false);
        TRigaNuova fr = nuovo ? d.Righe.Frontespizio : TRigaNuova();
        auto valore = [&](const QString& campo, const QString& testo) {
            imposta(m_fr, fr, campo, testo, d.RecordB, campo, nullptr);
        };
        if (nuovo) {
            valore(QStringLiteral("key3"), QString::number(d.Key3));
            Log(QStringLiteral("Nuovo dichiarante nel frontespizio: ") + chiave);
        }
        valore(QStringLiteral("statosq"), stato);
        valore(QStringLiteral("relazsq"), relaz);
        valore(QStringLiteral("ultmoddate"), DataOraToAAAAMMGGHHMM(QDateTime::currentDateTime()));
        valore(QStringLiteral("username"), PrgConf.AppInfo.UserName);
        for (const TCaselleQuadro& c : CaselleQuadriFrontespizio()) {
            const int indice = m_fr.Indice(c.Colonna);
            if (indice < 0)
                continue;
            bool compilato = false;
            for (int id : c.IdRes)
                compilato = compilato || (righePer.contains(id)
                                              ? righePer.value(id) > 0
                                              : m_chiavi.value(m_tabelleCaselle.value(id)).contains(chiaveMinuscola));
            // an empty box is written empty, not left to a default
            fr.Imposta(indice, compilato ? QVariant(QStringLiteral("X")) : QVariant(QString(QLatin1String(""))));
        }
        if (nuovo) {
            frontespizi.push_back(std::move(fr));
            nuovi.push_back({&chiave, &frontespizi.back()});
            continue;
        }
        QStringList set;
        QVariantList parametri;
        for (int i = 0; i < fr.Campi.size(); ++i) {
            set << TDialect::QuotaNome(m_fr.Campi[fr.Campi[i]].Name) + QStringLiteral(" = ?");
            parametri << fr.Valori[i];
        }
        parametri << chiave;
        esegui(QStringLiteral("update ") + m_fr.NomeSQL + QStringLiteral(" set ") + set.join(QStringLiteral(", ")) +
                   QStringLiteral(" where key1 = ?"),
               parametri);
    }
    inserisci(m_fr, nuovi);
    // a commit the database refuses raises its own cause (a full disk): the import tells it once
    if (!transazione.ConsolidaORilancia())
        throw EDatabaseError(QStringLiteral("Transazione non confermata"), TTipoErroreDB::Uso);
    // a key comes once in a file: the new ones need not be remembered
}

QString ScriviDichiaranti(TRipresa& ripresa, TFileFornitura& file, std::vector<TVoceDichiarante>& voci,
                          TRegistroRipresa& registro, const TProgressoRipresaTelematico& progresso,
                          TEsitoRipresaTelematico& esito)
{
    // the declarants written some thousands a transaction, each whole, in the order of
    // their codes, so that a transaction changes neighbouring pages of each index: in
    // the order of the file it changes pages all over a large archive
    for (const TVoceDichiarante& v : voci)
        if (v.Azione == TAzione::Salta)
            ripresa.Log(v.InArchivio == TInArchivio::Verificata
                            ? QStringLiteral("Dichiarazione verificata, non modificata: ") + ripresa.Chiave(v)
                        : v.InArchivio == TInArchivio::CopieVerificate
                            ? QStringLiteral("Record B n. %1 non importato: le dichiarazioni di %2 in archivio sono "
                                             "tutte verificate")
                                  .arg(v.RecordB)
                                  .arg(v.CodiceFiscale())
                        : v.InArchivio == TInArchivio::DaAbbinare
                            ? QStringLiteral("Record B n. %1 non importato: il file non dice a quale dichiarazione di "
                                             "%2 in archivio va")
                                  .arg(v.RecordB)
                                  .arg(v.CodiceFiscale())
                            : QStringLiteral("Dichiarante già presente, non importato: ") + ripresa.Chiave(v));
    std::vector<int> ordine;
    for (size_t i = 0; i < voci.size(); ++i)
        if (voci[i].Azione != TAzione::Salta)
            ordine.push_back(int(i));
    std::stable_sort(ordine.begin(), ordine.end(),
                     [&](int a, int b) { return voci[size_t(a)].Codice < voci[size_t(b)].Codice; });
    const int saltati = int(voci.size() - ordine.size());
    QString interruzione;
    TErrori errori2(&registro);
    std::vector<TDaScrivere> lotto;
    std::vector<int> indici; // of lotto's declarants in voci
    size_t righeLotto = 0;
    auto scritti = [&](size_t da, size_t a) {
        for (size_t k = da; k < a; ++k)
            voci[size_t(indici[k])].Scritto = true;
        esito.Dichiaranti += int(a - da);
    };
    // the cause of a failure, its details to the exception log only: the import's message tells it
    auto causa = [&](const QStringList& parametri) {
        QString motivo;
        try {
            throw;
        } catch (const Exception& e) {
            motivo = e.message();
        } catch (...) {
        }
        DettaglioEccezione(false, QStringLiteral("importazionetelematico"), parametri, {}, 0);
        return motivo;
    };
    const QString cambiato = QStringLiteral("il file è cambiato durante l'importazione");
    // what no declarant's records hold (the file's length, records A and Z), looked at
    // again before every transaction
    auto fileCambiato = [&]() {
        const QString come = file.Cambiamento();
        if (!come.isEmpty())
            interruzione = QStringLiteral("Importazione interrotta: %1 (%2).").arg(cambiato, come);
        return !come.isEmpty();
    };
    auto scriviLotto = [&]() {
        if (lotto.empty())
            return true;
        if (fileCambiato())
            return false;
        try {
            ripresa.ScriviLotto(lotto);
            scritti(0, lotto.size());
            lotto.clear();
            indici.clear();
            righeLotto = 0;
            return true;
        } catch (const EDatabaseError& e) {
            // no room or no server: the declarants one at a time would fail alike
            if (e.kind() == TTipoErroreDB::DiscoPieno || e.kind() == TTipoErroreDB::Connessione) {
                QString motivo = causa({});
                if (!motivo.endsWith(QLatin1Char('.')))
                    motivo += QLatin1Char('.');
                interruzione = QStringLiteral("Importazione interrotta: ") + motivo +
                               QStringLiteral(" I dichiaranti non ancora scritti non sono stati importati.");
                return false;
            }
        } catch (...) {
        }
        // one at a time: the ones before the declarant that fails are kept
        for (size_t k = 0; k < lotto.size(); ++k) {
            const TDaScrivere& d = lotto[k];
            try {
                ripresa.ScriviLotto(std::span<const TDaScrivere>(&d, 1));
            } catch (...) {
                const QString motivo = causa({QStringLiteral("Codice fiscale: ") + d.Chiave});
                interruzione = QStringLiteral("Importazione interrotta al dichiarante %1 (record B n. %2): i suoi dati "
                                              "non sono stati importati, quelli dei dichiaranti che lo precedono per "
                                              "codice fiscale sì.")
                                   .arg(d.Chiave)
                                   .arg(d.RecordB) +
                               (motivo.isEmpty() ? QString() : QStringLiteral(" ") + motivo);
                return false;
            }
            scritti(k, k + 1);
        }
        lotto.clear();
        indici.clear();
        righeLotto = 0;
        return true;
    };
    int fatti = 0;
    fileCambiato();
    for (size_t k = 0; interruzione.isEmpty() && k < ordine.size(); ++k) {
        const int i = ordine[k];
        const TVoceDichiarante& v = voci[size_t(i)];
        const int fine = size_t(i) + 1 < voci.size() ? voci[size_t(i) + 1].RecordB : file.Record();
        // records that are not those the first reading checked (their digest), or a value
        // that no longer fits: the file changed
        QString motivo;
        if (!ripresa.Rileggi(file, v, fine, errori2, [&](TDichiarazioneFile& d) {
                try {
                    lotto.push_back(ripresa.Prepara(v, d));
                    indici.push_back(i);
                } catch (const Exception& e) {
                    motivo = e.message();
                    return false;
                }
                return true;
            })) {
            // the record whose bytes changed, or what became of the file
            const QString come =
                file.Cambiato() ? file.NomeRecord(file.Cambiato()) + QStringLiteral(" cambiato") : file.Cambiamento();
            const QString perche = !file.Errore().isEmpty() ? file.Errore()
                                   : !come.isEmpty()         ? cambiato + QStringLiteral(" (") + come + QLatin1Char(')')
                                   : !motivo.isEmpty()       ? cambiato + QStringLiteral(" (") + motivo + QLatin1Char(')')
                                                             : cambiato;
            interruzione = QStringLiteral("Importazione interrotta al dichiarante %1 (record B n. %2): %3.")
                               .arg(ripresa.Chiave(v))
                               .arg(v.RecordB)
                               .arg(perche);
            break;
        }
        ++fatti;
        righeLotto += lotto.back().Righe.Conta();
        if (lotto.size() < DICHIARANTI_PER_LOTTO && righeLotto < RIGHE_PER_LOTTO)
            continue;
        if (!scriviLotto())
            break;
        if (progresso && !progresso(saltati + fatti, int(voci.size()))) {
            interruzione = QStringLiteral("Importazione interrotta dall'operatore.");
            break;
        }
    }
    if (interruzione.isEmpty() && scriviLotto() && progresso)
        progresso(int(voci.size()), int(voci.size()));
    return interruzione;
}

} // namespace ripresa770
