/*
 * Decides which stored key each declarant of the file goes to and what is done with it. Chiavi
 * runs first: it groups the declarants by code, compares each group with the frontispiece's keys
 * and sets InArchivio, with Salta where nothing may be written yet. Groups it cannot pair go to
 * m_daAbbinare; for these modi enumerates the matchings, Abbinamenti words them as proposals and
 * Abbina applies one. Numera runs last, since it reads the final keys and actions. Declarants are
 * referred to by index, so their vector must keep its order from Chiavi to Abbina.
 */
#include "product770/imports/RipresaAbbinamento770.h"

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
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <span>

namespace ripresa770 {

namespace {

// the ways of matching a code's records to its stored keys the operator is offered at most
constexpr size_t ABBINAMENTI_PROPOSTI = 120;

// The writer's order of a code's keys: the declaration, then its extended copies.
bool OrdineChiaviCodice(const QString& x, const QString& y)
{
    const bool baseX = !x.contains(QLatin1Char('_')), baseY = !y.contains(QLatin1Char('_'));
    if (baseX != baseY)
        return baseX;
    // The suffix is compared as text, not as a number: CF_10 comes before CF_2.
    return x.compare(y, Qt::CaseInsensitive) < 0;
}

} // namespace

// A declarant whose key is its own code needs no entry; any other key is appended to
// m_chiaviDiverse and the declarant keeps its index, which Chiave resolves. The comparison is
// case-sensitive, so a stored key that differs from the code only in case is kept as stored.
void TRipresa::chiave(TVoceDichiarante& v, const QString& chiave)
{
    if (chiave == v.CodiceFiscale())
        return;
    v.ChiaveDiversa = int(m_chiaviDiverse.size());
    m_chiaviDiverse << chiave;
}

void TRipresa::Chiavi(std::vector<TVoceDichiarante>& voci)
{
    // the declarants by their code: a code that comes more than once is a declaration
    // and its extended copies
    std::vector<int> ordine(voci.size());
    std::iota(ordine.begin(), ordine.end(), 0);
    // The sort must be stable: keys are dealt out by position, so records of one code have to stay
    // in file order. Codes B, A, B at 0, 1, 2 give the order 1, 0, 2.
    std::stable_sort(ordine.begin(), ordine.end(), [&](int a, int b) { return voci[size_t(a)].Codice < voci[size_t(b)].Codice; });
    QHash<QString, QStringList> perCodice;
    // Extended copies are grouped under their real code in upper case, the form looked up below.
    // The hash yields them in no defined order, hence the sorts before a list is used.
    for (const QString& chiave : std::as_const(m_chiaviFrontespizio))
        if (chiave.contains(QLatin1Char('_')))
            perCodice[GetCodFiscReale(chiave).toUpper()] << chiave;
    for (size_t da = 0; da < ordine.size();) {
        size_t a = da + 1;
        while (a < ordine.size() && voci[size_t(ordine[a])].Codice == voci[size_t(ordine[da])].Codice)
            ++a;
        const qsizetype quanti = qsizetype(a - da);
        const QString cf = voci[size_t(ordine[da])].CodiceFiscale();
        QStringList chiavi = perCodice.value(cf.toUpper());
        const QString base = m_chiaviFrontespizio.value(cf.toLower());
        if (!base.isEmpty())
            chiavi << base;
        if (chiavi.isEmpty()) {
            // none of them here: the declaration first, then CF_2, CF_3 ... in file order
            for (qsizetype k = 0; k < quanti; ++k)
                chiave(voci[size_t(ordine[da + size_t(k)])],
                       k == 0 ? cf : cf + QLatin1Char('_') + QString::number(k + 1));
        } else if (!base.isEmpty() && chiavi.size() == quanti) {
            // as many as the archive holds, the declaration among them: the records in
            // file order to the keys in the writer's
            std::sort(chiavi.begin(), chiavi.end(), OrdineChiaviCodice);
            // With CF and CF_2 stored and records B 3 and 7 in the file, 3 goes to CF and 7 to
            // CF_2. If one of the two keys is verified, the last loop of the method skips that
            // record alone.
            for (qsizetype k = 0; k < quanti; ++k)
                chiave(voci[size_t(ordine[da + size_t(k)])], chiavi[k]);
        } else {
            // which stored copy a record is cannot be told: the operator says, or they
            // stay as they are
            std::sort(chiavi.begin(), chiavi.end(), OrdineChiaviCodice);
            // One record against CF and CF_2 ends here, and so do two records against CF_2 and
            // CF_3, where the plain CF is missing although the numbers agree.
            TCodiceDaAbbinare c{cf, chiavi, {}, {}, {}};
            for (const QString& k : std::as_const(chiavi))
                if (m_verificate.contains(k.toLower()))
                    c.Verificate << k;
            // every stored declaration verified and no record left over for a new copy:
            // whichever each record is, nothing of the code can change
            const bool verificate = c.Verificate.size() == c.Chiavi.size() && quanti <= c.Chiavi.size();
            // Salta is set at once, so a code that nobody matches is left alone; Abbina changes it
            // later. Voci takes the index in voci, not the position within the group.
            for (size_t k = da; k < a; ++k) {
                TVoceDichiarante& v = voci[size_t(ordine[k])];
                v.InArchivio = verificate ? TInArchivio::CopieVerificate : TInArchivio::DaAbbinare;
                v.Azione = TAzione::Salta;
                c.Voci.push_back(ordine[k]);
                c.RecordB.push_back(v.RecordB);
            }
            (verificate ? m_copieVerificate : m_daAbbinare).push_back(std::move(c));
        }
        da = a;
    }
    // The groups were met in order of code; sorting them by their first record puts the questions
    // in the order of the file.
    for (auto* codici : {&m_daAbbinare, &m_copieVerificate})
        std::sort(codici->begin(), codici->end(), [&](const TCodiceDaAbbinare& x, const TCodiceDaAbbinare& y) {
            return x.Voci.front() < y.Voci.front();
        });
    QList<const QSet<QString>*> sezioni;
    auto sezione = [&](bool scelta, const TTabellaImport& t) {
        if (scelta)
            sezioni << &m_chiavi[t.Nome.toLower()];
    };
    // Only the sections chosen for the import count. A declarant with rows in one of them is
    // present even when the frontispiece lacks its key.
    sezione(m_opzioni.QuadroST, m_st);
    sezione(m_opzioni.QuadroST, m_st3);
    sezione(m_opzioni.QuadroST, m_st2);
    sezione(m_opzioni.QuadroSV, m_sv);
    sezione(m_opzioni.QuadroSX, m_sx);
    sezione(m_opzioni.QuadroSY, m_sy);
    for (TVoceDichiarante& v : voci) {
        // These have no key yet: Chiave would return the bare codice fiscale and give them the
        // state of a declaration that may not be theirs.
        if (v.InArchivio == TInArchivio::DaAbbinare || v.InArchivio == TInArchivio::CopieVerificate)
            continue;
        const QString k = Chiave(v).toLower();
        bool presente = m_chiaviFrontespizio.contains(k);
        for (const QSet<QString>* s : std::as_const(sezioni))
            presente = presente || s->contains(k);
        // Verified is tested before present, because a key can be both and a verified one must not
        // become replaceable.
        if (m_verificate.contains(k)) {
            v.InArchivio = TInArchivio::Verificata;
            v.Azione = TAzione::Salta;
        } else if (presente) {
            v.InArchivio = TInArchivio::Presente;
        }
    }
}

// Each way has one entry per record: an index into libere, NUOVA or NESSUNA. The indexes hold only
// for the libere filled by the same call. How many records fall to each kind is fixed first; passo
// then goes through the arrangements.
std::optional<std::vector<std::vector<int>>> TRipresa::modi(const TCodiceDaAbbinare& c, QStringList& libere,
                                                            int& suffisso) const
{
    libere.clear();
    suffisso = 1;
    for (const QString& k : c.Chiavi) {
        if (!c.Verificate.contains(k))
            libere << k;
        bool ok = false;
        // Without an underscore mid returns the whole key, so the contains test below keeps an
        // all-digit code from passing for a suffix. CF, CF_2 and CF_4 give 4; with no numbered
        // copy suffisso stays 1.
        const int n = k.mid(k.indexOf(QLatin1Char('_')) + 1).toInt(&ok);
        if (ok && k.contains(QLatin1Char('_')))
            suffisso = std::max(suffisso, n);
    }
    // the records beyond the archive's copies are new copies; records left over once
    // every free key has one (their declarations are verified) go nowhere
    const int record = int(c.Voci.size());
    // Three records against CF and CF_2 with CF verified: nuove is 1, alleLibere is min(2, 1) = 1
    // and nessuna is 1, which makes 6 ways.
    const int nuove = std::max(0, record - int(c.Chiavi.size()));
    const int alleLibere = std::min(record - nuove, int(libere.size()));
    const int nessuna = record - nuove - alleLibere;
    std::vector<std::vector<int>> modi;
    if (alleLibere == 0 && nuove == 0)
        return modi;
    std::vector<int> corrente(size_t(record), NESSUNA);
    std::vector<bool> usata(size_t(libere.size()), false);
    // every partial choice ends in a whole one: each step takes from a quota still open
    std::function<bool(int, int, int)> passo = [&](int i, int n, int z) {
        // Way number 121 ends the search: false climbs back through every level and modi returns
        // nullopt. Exactly 120, as with five records and five free copies, are still offered.
        if (i == record) {
            modi.push_back(corrente);
            return modi.size() <= ABBINAMENTI_PROPOSTI;
        }
        // Of the i records already placed, n are new copies and z go nowhere; the rest hold free
        // keys. Free keys are tried first, so the first way gives them out in file order.
        const int giaLibere = i - n - z;
        for (int k = 0; k < libere.size() && giaLibere < alleLibere; ++k) {
            if (usata[size_t(k)])
                continue;
            usata[size_t(k)] = true;
            corrente[size_t(i)] = k;
            const bool avanti = passo(i + 1, n, z);
            // The key is released before the result is looked at, so that the next branch can use
            // it. corrente needs no undoing: each level overwrites its own entry.
            usata[size_t(k)] = false;
            if (!avanti)
                return false;
        }
        if (n < nuove) {
            corrente[size_t(i)] = NUOVA;
            if (!passo(i + 1, n + 1, z))
                return false;
        }
        if (z < nessuna) {
            corrente[size_t(i)] = NESSUNA;
            if (!passo(i + 1, n, z + 1))
                return false;
        }
        return true;
    };
    if (!passo(0, 0, 0))
        return std::nullopt;
    return modi;
}

QString TRipresa::SenzaScelta(const TCodiceDaAbbinare& c) const
{
    QStringList libere;
    int suffisso = 1;
    const auto m = modi(c, libere, suffisso);
    if (!m)
        return QStringLiteral("i modi di abbinare i suoi %1 alle sue %2 in archivio sono più di %3, troppi da "
                              "proporre")
            .arg(Quanti(int(c.Voci.size()), "record B", "record B"),
                 Quanti(int(c.Chiavi.size()), "dichiarazione", "dichiarazioni"))
            .arg(ABBINAMENTI_PROPOSTI);
    if (m->empty())
        return QStringLiteral("le sue dichiarazioni in archivio sono tutte verificate");
    return QString();
}

std::vector<TAbbinamento> TRipresa::Abbinamenti(const TCodiceDaAbbinare& c) const
{
    QStringList libere;
    int suffisso = 1;
    const auto m = modi(c, libere, suffisso);
    if (!m)
        return {};
    const int record = int(c.Voci.size());
    std::vector<TAbbinamento> abbinamenti;
    for (const std::vector<int>& modo : *m) {
        TAbbinamento a;
        QStringList parti;
        // Numbering restarts for each proposal, as only one is applied. With CF_4 as the highest
        // suffix the first new copy is CF_5; lower gaps are not filled.
        int prossima = suffisso;
        for (int r = 0; r < record; ++r) {
            const int numero = c.RecordB[size_t(r)];
            QString k;
            if (modo[size_t(r)] == NUOVA) {
                do
                    k = c.Codice + QLatin1Char('_') + QString::number(++prossima);
                while (m_chiaviFrontespizio.contains(k.toLower()));
                parti << QStringLiteral("record B n. %1 -> %2 (nuova copia)").arg(numero).arg(k);
                a.Nuove << r;
            } else if (modo[size_t(r)] == NESSUNA) {
                parti << QStringLiteral("record B n. %1 non importato").arg(numero);
            } else {
                k = libere[modo[size_t(r)]];
                parti << QStringLiteral("record B n. %1 -> %2").arg(numero).arg(k);
            }
            // An empty key is added too: Abbina reads Chiavi by the record's position.
            a.Chiavi << k;
        }
        a.Descrizione = parti.join(QStringLiteral(", "));
        abbinamenti.push_back(std::move(a));
    }
    return abbinamenti;
}

// The proposal must come from Abbinamenti for the same c. A record with an empty key stays
// DaAbbinare and Salta. The stored keys offered are the unverified ones, so Sostituisci does not
// reach a verified declaration.
void TRipresa::Abbina(std::vector<TVoceDichiarante>& voci, const TCodiceDaAbbinare& c, const TAbbinamento& a)
{
    for (size_t r = 0; r < c.Voci.size(); ++r) {
        const QString& k = a.Chiavi[qsizetype(r)];
        if (k.isEmpty())
            continue;
        TVoceDichiarante& v = voci[size_t(c.Voci[r])];
        chiave(v, k);
        const bool nuova = a.Nuove.contains(int(r));
        v.InArchivio = nuova ? TInArchivio::No : TInArchivio::Presente;
        v.Azione = nuova ? TAzione::Importa : TAzione::Sostituisci;
    }
}

// Run before the operator's choice, this would miss records still at Salta that later become new
// copies. With m_ultimoKey3 at 41 the first two get 42 and 43. A declarant found only in a section
// table is numbered too, as the test is on the frontispiece alone.
void TRipresa::Numera(std::vector<TVoceDichiarante>& voci)
{
    for (TVoceDichiarante& v : voci)
        if (v.Azione != TAzione::Salta && !m_chiaviFrontespizio.contains(Chiave(v).toLower()))
            v.Key3 = ++m_ultimoKey3;
}

} // namespace ripresa770
