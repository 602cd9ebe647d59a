/*
 * Prepares the database side of an import of 770 declarations from a telematic file. Apri checks
 * and locks the tables, loads the element maps and takes a picture of the archive: the highest
 * declarant number, the verified declarants and who has rows in which table. SenzaAnagrafica
 * reports, for a list of declarant keys, what the shared registry lacks. Statements pass through
 * esegui and interroga, which wrap the one open connection in the wait for locks. Sets and maps of
 * declarants use trimmed lower-case keys, so whoever looks into them has to lower the key as well.
 */
#include "product770/imports/Ripresa770.h"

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

// Gives a reference or throws, so callers need no null test; the exception is typed as a
// connection error.
TUniConnection& Connessione()
{
    if (!UniDB || !UniDB->Connessione())
        throw EDatabaseError(QStringLiteral("Connessione al database non attiva"), TTipoErroreDB::Connessione);
    return *UniDB->Connessione();
}

// The statement is passed as a callable, so that EseguiConAttesaBlocchi decides when it runs.
void TRipresa::esegui(const QString& sql, const QVariantList& parametri)
{
    TUniConnection& c = Connessione();
    EseguiConAttesaBlocchi(&c, [&]() { c.Esegui(sql, parametri); });
}

TRisultatoQuery TRipresa::interroga(const QString& sql, const QVariantList& parametri)
{
    TUniConnection& c = Connessione();
    TRisultatoQuery r;
    // The callable assigns the whole result and does not add to it, so running it again would
    // leave no rows from an earlier attempt.
    EseguiConAttesaBlocchi(&c, [&]() { r = c.Interroga(sql, parametri); });
    return r;
}

// Fills the description of one table: id, name, lock, columns and their positions. On false,
// errore holds the text to show.
bool TRipresa::prepara(TTabellaImport& t, int idRes, bool blocca, const QString& info, QString& errore)
{
    t.IdRes = idRes;
    t.Nome = GetNomeTabella(idRes, meNessuno);
    if (t.Nome.isEmpty()) {
        errore = QStringLiteral("Tabella non definita: ") + QString::number(idRes);
        return false;
    }
    // A table to be written is opened with its lock, which also proves it is available; one that
    // is only read just has to exist, and its Lock is not set here.
    if (blocca) {
        t.Lock = ApriTabella(t.Nome, info, false, false, true, true);
        if (!t.Lock) {
            errore = QStringLiteral("Tabella %1 non disponibile").arg(t.Nome);
            return false;
        }
    } else if (!EsisteTabella(t.Nome, false)) {
        errore = QStringLiteral("Tabella %1 non disponibile").arg(t.Nome);
        return false;
    }
    t.NomeSQL = TDialect::QuotaNome(t.Nome.toLower());
    t.Campi = Connessione().ColonneTabella(t.Nome);
    // Maps the lower-case column name to its position in Campi, so a first column "KEY1" is found
    // as "key1" at 0.
    for (int i = 0; i < t.Campi.size(); ++i)
        t.Indici.insert(t.Campi[i].Name.toLower(), i);
    // Declarants are found by key1 in these tables, chiaviTabella included, so a table without it
    // is refused at once.
    if (t.Indice(QStringLiteral("key1")) < 0) {
        errore = QStringLiteral("Tabella %1 senza la colonna key1").arg(t.Nome);
        return false;
    }
    return true;
}

// A table with no name gives an empty set, the same answer as a table without rows.
QSet<QString> TRipresa::chiaviTabella(const QString& nome)
{
    QSet<QString> chiavi;
    if (nome.isEmpty())
        return chiavi;
    const TRisultatoQuery r =
        interroga(QStringLiteral("select distinct key1 from ") + TDialect::QuotaNome(nome.toLower()), {});
    for (const QVector<QVariant>& riga : r.Righe)
        chiavi.insert(riga.value(0).toString().trimmed().toLower());
    return chiavi;
}

// The order matters: names and columns come from prepara, and the reads further down rely on them.
// The tests are chained with ||, so the first table that fails stops the rest and its message is
// the one returned.
bool TRipresa::Apri(QString& errore)
{
    // the second reading writes pages of every index all over the file
    m_cache = std::make_unique<TCacheAmpia>(UniDB ? UniDB->Connessione() : nullptr);
    const QString infoST = QStringLiteral("Lock quadro ST ripresa da telematico");
    const QString infoEstinti = QStringLiteral("Lock soggetti estinti ripresa da telematico");
    // The table of extinct subjects serves both ST and SV, so either choice is enough to lock it.
    const bool estinti = m_opzioni.QuadroST || m_opzioni.QuadroSV;
    // every table is read to check the file; the ones written are locked
    if (!prepara(m_fr, ID_RES_FRONTESPIZIO, true, QStringLiteral("Lock ripresa da telematico"), errore) ||
        !prepara(m_st, ID_RES_ST, m_opzioni.QuadroST, infoST, errore) ||
        !prepara(m_st3, ID_RES_ST3, m_opzioni.QuadroST, infoST, errore) ||
        !prepara(m_st2, ID_RES_ST2, m_opzioni.QuadroST, infoST, errore) ||
        !prepara(m_sv, ID_RES_SV, m_opzioni.QuadroSV, QStringLiteral("Lock quadro SV ripresa da telematico"),
                 errore) ||
        !prepara(m_sx, ID_RES_SX, m_opzioni.QuadroSX, QStringLiteral("Lock quadro SX ripresa da telematico"),
                 errore) ||
        !prepara(m_sy, ID_RES_SY, m_opzioni.QuadroSY, QStringLiteral("Lock quadro SY ripresa da telematico"),
                 errore) ||
        !prepara(m_estinti, ID_RES_SOGGETTI_ESTINTI, estinti, infoEstinti, errore))
        return false;

    // every code the writer can put in a D or an I record, with its maps
    const controlli770::TMappe770 mappe = controlli770::LeggiMappe770();
    // These four maps are kept on their own as well as inside m_mappa, which is built from the
    // whole set.
    m_mappaST3 = mappe.ST3;
    m_mappaST2 = mappe.ST2;
    m_mappaSX = mappe.SX;
    m_mappaSY = mappe.SY;
    m_mappa = TFormatiElementi770(mappe);

    // declarants are numbered from the highest number, whatever the order of the rows
    // and the verified ones are never changed
    const bool verifica = m_fr.Indice(QLatin1String(COLONNA_VERIFICATA)) >= 0;
    // The column of verified declarants is optional: without it the query returns two columns, and
    // the third value is not looked at below.
    const TRisultatoQuery k3 =
        interroga(QStringLiteral("select key3, key1") +
                      (verifica ? QStringLiteral(", ") + QLatin1String(COLONNA_VERIFICATA) : QString()) +
                      QStringLiteral(" from ") + m_fr.NomeSQL,
                  {});
    for (const QVector<QVariant>& riga : k3.Righe) {
        bool ok = false;
        // Numbers are compared as values, not as text: with "9" and "10" on file the highest is
        // 10. A key3 that is not a number is passed over.
        const qint64 n = riga.value(0).toString().trimmed().toLongLong(&ok);
        if (ok)
            m_ultimoKey3 = std::max(m_ultimoKey3, n);
        const QString chiave = riga.value(1).toString().trimmed();
        // Keeps the key as stored under its lower-case form, so a match that ignores case can
        // still give back the original spelling.
        m_chiaviFrontespizio.insert(chiave.toLower(), chiave);
        if (verifica && IsValoreVerificata(riga.value(2)))
            m_verificate.insert(chiave.toLower());
    }
    // which declarants have rows where: the archive as it is before the import
    QStringList nomi{m_st.Nome, m_st3.Nome, m_st2.Nome, m_sv.Nome, m_sx.Nome, m_sy.Nome, m_estinti.Nome};
    // The tables behind the boxes of the front page are added to the list, so their declarants are
    // known too.
    for (const TCaselleQuadro& c : CaselleQuadriFrontespizio())
        for (int id : c.IdRes) {
            m_tabelleCaselle.insert(id, GetNomeTabella(id, meNessuno).toLower());
            nomi << m_tabelleCaselle.value(id);
        }
    // Each table is queried once, even when it is listed more than once or serves several boxes;
    // names that were not found are skipped.
    for (const QString& n : std::as_const(nomi))
        if (!n.isEmpty() && !m_chiavi.contains(n.toLower()))
            m_chiavi.insert(n.toLower(), chiaviTabella(n));
    for (const int id : {ID_RES_FRONTESPIZIO, ID_RES_ST, ID_RES_ST3, ID_RES_ST2, ID_RES_SV, ID_RES_SX, ID_RES_SY,
                         ID_RES_SOGGETTI_ESTINTI})
        m_nelloStato.insert(id, EsisteResInfo(id) && !IsQuadroFuoriSQ(id));
    // the replaced declarants' rows go a few hundred keys a statement
    for (TTabellaImport* t : tabelle())
        if (t->Lock)
            PreparaRicercaPerChiavi(t->Nome);
    return true;
}

// Gives one line "key: what is missing" for each incomplete declarant. An empty list is not proof
// of completeness: it also comes back when the registry table is absent or cannot be read.
QStringList TRipresa::SenzaAnagrafica(const QStringList& chiavi)
{
    QStringList senza;
    if (chiavi.isEmpty())
        return senza;
    try {
        const QString tabella = EsisteResInfo(0) ? GetNomeTabella(0, meNessuno) : QString();
        if (tabella.isEmpty() || !EsisteTabella(tabella, false))
            return senza;
        PreparaRicercaPerChiavi(tabella);
        const TFieldDefs campi = Connessione().ColonneTabella(tabella);
        auto ha = [&](const char* nome) {
            for (const TFieldDef& f : campi)
                if (f.Name.compare(QLatin1String(nome), Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        };
        // A column the registry does not have is replaced by a constant, so the select keeps three
        // columns and the reading by position below still holds.
        const QString cognome = ha("cogn_rag_s") ? QStringLiteral("cogn_rag_s") : QStringLiteral("''");
        const QString nome = ha("nome") ? QStringLiteral("nome") : QStringLiteral("''");
        // the cards of the codes written, a few hundred a statement
        QStringList codici;
        // Several declarant keys can lead to the same real tax code, which is then asked for only
        // once.
        QSet<QString> visti;
        for (const QString& k : chiavi)
            if (const QString c = GetCodFiscReale(k); !visti.contains(c)) {
                visti.insert(c);
                codici << c;
            }
        QHash<QString, std::pair<QString, QString>> schede;
        // With 1200 codes this makes three statements, of 500, 500 and 200, each with one
        // placeholder per code.
        for (qsizetype da = 0; da < codici.size(); da += 500) {
            QVariantList parametri;
            QStringList segni;
            for (const QString& c : codici.mid(da, 500)) {
                parametri << c;
                segni << QStringLiteral("?");
            }
            const TRisultatoQuery r = interroga(QStringLiteral("select key1, ") + cognome + QStringLiteral(", ") + nome +
                                                    QStringLiteral(" from ") + TDialect::QuotaNome(tabella.toLower()) +
                                                    QStringLiteral(" where key1 in (") + segni.join(QLatin1Char(',')) +
                                                    QLatin1Char(')'),
                                                parametri);
            for (const QVector<QVariant>& riga : r.Righe)
                schede.insert(riga.value(0).toString().trimmed().toLower(),
                              {riga.value(1).toString(), riga.value(2).toString()});
        }
        // Goes back over the keys as received, so two keys sharing a tax code each get their own
        // line.
        for (const QString& k : chiavi) {
            const QString cf = GetCodFiscReale(k);
            const auto it = schede.constFind(cf.toLower());
            // The iterator is read only when a card was found. Without one, empty texts are passed
            // along with scheda false, which tells a missing card from a card with blank names.
            const bool scheda = it != schede.constEnd();
            if (const QString manca = controlli770::MancaAnagrafica770(cf, scheda, scheda ? it->first : QString(),
                                                                      scheda ? it->second : QString());
                !manca.isEmpty())
                senza << QStringLiteral("%1: %2").arg(k, manca);
        }
    } catch (const Exception& e) {
        // A failed reading is logged and not passed on, so this check alone does not stop the
        // caller.
        Log(QStringLiteral("Anagrafica unica non letta: ") + e.message());
    }
    return senza;
}

} // namespace ripresa770
