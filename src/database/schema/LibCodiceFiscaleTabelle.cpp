/*
 * Searches the tables for a tax code or a text, and renames, copies or deletes a tax code
 * throughout them. The three writing operations follow one course: check the input, lock the
 * codes, refuse a new code that is already present, find the tables concerned, then give
 * scriviInTransazione a function that answers each table's statements. The finding is done before
 * the transaction opens, and a failing statement keeps the commit from being reached. Searches
 * walk the views too, writes only the base tables. A refusal leaves its reason in the result's
 * Motivo.
 */
#include "database/schema/LibCodiceFiscaleTabelle.h"

#include "database/engine/Dialect.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/LibDBViste.h"
#include "database/engine/NomeSQL.h"
#include "database/engine/UniConnection.h"
#include "database/locks/LibLockUtils.h"
#include "database/schema/LibSchemaTabelle.h"
#include "frame/LibFormati.h"
#include "frame/LibMessaggi.h"
#include "platform/EventGuard.h"

#include <QHash>
#include <QSet>

namespace {

bool connesso()
{
    return UniDB && UniDB->Connesso();
}

// The first value of a query as a number; -1 when it failed.
qint64 conteggio(const TIstruzioneSQL& sql)
{
    TUniQuery* q = UniDB->EseguiQuery(sql, false, QString(), false);
    if (!q)
        return -1;
    // Stays -1 when the query gives no row, so the callers' test for more than zero takes a failed
    // count as nothing found.
    qint64 n = -1;
    try {
        if (!q->IsEmpty() && q->FieldCount() > 0)
            n = q->Fields(0).AsLargeInt();
    } catch (...) {
        // Swallowed here so that the query is closed below whether or not the value could be read.
        n = -1;
    }
    UniDB->ChiudiDataSet(q);
    return n;
}

// Conditions joined by "or" in a balanced tree: a long chain would pass SQLite's
// expression depth on a table of many columns.
QString oppureBilanciato(const QStringList& c, qsizetype da, qsizetype a)
{
    // The range must hold at least one condition: an empty one would never reach this case and
    // would recurse without end. EsisteTesto returns early for a table without columns.
    if (a - da == 1)
        return c.at(da);
    // Four conditions become ((c0 or c1) or (c2 or c3)). A thousand nest about ten deep, where a
    // plain chain would nest 999.
    const qsizetype m = da + (a - da) / 2;
    return QStringLiteral("(") + oppureBilanciato(c, da, m) + QStringLiteral(" or ") + oppureBilanciato(c, m, a)
           + QStringLiteral(")");
}

// The columns of a table as the walks need them: every column by its name, typed where
// the program's column vocabulary knows its type. Any other (the blob of a definition
// file table, a number column made by hand) stays tcUnknown: never a tax-code column nor
// a text key1, copied as it is, and not worth a message.
TListaCampiDef colonneTabella(const QString& NomeTabella)
{
    TUniQuery* q = nullptr;
    TListaCampiDef lista;
    try {
        // Only the field definitions of the result are used, so one row is enough and an empty
        // table still gives its columns.
        q = UniDB->EseguiQuery(QStringLiteral("select top 1 * from ") + NomeTabellaSQL(NomeTabella), false, QString(),
                               false);
        if (!q)
            return {};
        for (const TFieldDef& f : q->DefinizioniCampi()) {
            TCampoDef c{f.Name, tcUnknown, f.Size};
            // The call writes into c.Tipo, so after a false answer the type is put back to unknown
            // rather than trusted.
            if (!TipoCampoDaCampoDati(f, c.Tipo))
                c.Tipo = tcUnknown;
            lista.push_back(c);
        }
    } catch (...) {
        if (q)
            UniDB->ChiudiDataSet(q);
        // A silent abort must stop the whole operation and is passed on, after the query has been
        // closed. Any other error is logged and the table counts as having no columns, so the walk
        // goes on with the next one.
        if (IsSilentAbort(std::current_exception()))
            throw;
        LogEccezioneParametri(QStringLiteral("GetListaCampiTabella"), {QStringLiteral("Nome tabella: ") + NomeTabella});
        return {};
    }
    UniDB->ChiudiDataSet(q);
    return lista;
}

bool key1Testo(const TListaCampiDef& campi)
{
    for (const TCampoDef& c : campi)
        if (c.Nome.compare(QLatin1String("key1"), Qt::CaseInsensitive) == 0)
            return c.Tipo == tcText;
    return false;
}

// The tables a walk looks at: every table (with its views when Viste), less the
// program's service tables.
std::optional<QStringList> tabelleDelGiro(bool Viste)
{
    std::optional<QStringList> t = Viste ? GetListaTabelle(QString(), false) : GetListaTabelleBase();
    // An unreadable list is kept apart from an empty one: the searches pass it on as no answer,
    // the writing operations as a refusal.
    if (!t)
        return std::nullopt;
    QStringList out;
    for (const QString& n : *t)
        if (!IsTabellaDiServizio(n))
            out << n;
    return out;
}

// The declarants' locks for the whole walk, all or none.
class TLockCodici {
public:
    bool Prendi(const QStringList& codici, const QString& info, QString& motivo)
    {
        for (const QString& c : codici) {
            // Only locks really obtained are recorded. If the second code is refused, the first
            // stays in m_presi and is released when the caller returns and this object goes.
            if (!StartLock(c, ltKey, info, true)) {
                motivo = QStringLiteral("Il codice fiscale ") + c
                         + QStringLiteral(" è in uso su un'altra postazione: operazione non eseguita");
                return false;
            }
            m_presi << c;
        }
        return true;
    }
    // Each operation declares this object before it writes, so the locks are released after
    // scriviInTransazione has ended its transaction, and no other workstation gets the code while
    // the changes are still open. A copy of the object would release them twice.
    ~TLockCodici()
    {
        for (const QString& c : m_presi)
            EndLock(c, ltKey);
    }

private:
    QStringList m_presi;
};

// One statement per table, all in one transaction; Istruzioni answers the table's
// statements (none: the table is skipped).
using TIstruzioniTabella = std::function<QVector<TIstruzioneSQL>(const QString& tabella)>;

// Asks for each table's statements in turn and commits once, after the last table. On failure
// esito says why, and names the table if a statement was refused. The function passed as
// istruzioni runs inside the open transaction, so it should only build statements from what was
// read beforehand.
bool scriviInTransazione(const QStringList& tabelle, const QString& routine, const TIstruzioniTabella& istruzioni,
                         const TAvanzamentoTabelle& avanzamento, TEsitoCodiceFiscale& esito)
{
    if (!InizioTransazione()) {
        esito.Motivo = QStringLiteral("Impossibile iniziare la transazione: nessuna tabella modificata");
        return false;
    }
    bool ok = true;
    try {
        for (int i = 0; i < tabelle.size() && ok; ++i) {
            const QString& t = tabelle.at(i);
            // Called before the table's statements, with a position starting at 1 and the
            // transaction open. An exception thrown from here takes the same way out as one from a
            // statement.
            if (avanzamento)
                avanzamento(t, i + 1, int(tabelle.size()));
            const QVector<TIstruzioneSQL> elenco = istruzioni(t);
            int totale = 0;
            for (const TIstruzioneSQL& sql : elenco) {
                int righe = 0;
                if (!UniDB->EseguiSQL(sql, {}, righe, QString(), routine, true)) {
                    ok = false;
                    break;
                }
                // Rows are added up per statement, not per distinct row: a rename that finds the
                // code in two columns of the same 3 rows reports 6.
                totale += righe;
            }
            if (!ok) {
                esito.TabellaErrore = t;
                esito.Motivo = QStringLiteral("Tabella: ") + t
                               + QStringLiteral(" errore: operazione annullata, nessuna tabella modificata");
            } else if (!elenco.isEmpty() && totale > 0) {
                // Filled as the walk proceeds, before the commit, so the list describes real
                // changes only when the function returns true. Tables whose statements touched no
                // row are left out.
                esito.Tabelle.append({t, totale});
            }
        }
        // The only way to a commit: every statement of every table has succeeded.
        if (ok && !ConsolidaTransazione()) {
            ok = false;
            esito.Motivo = QStringLiteral("Transazione non consolidata: nessuna tabella modificata");
        }
    } catch (...) {
        if (IsSilentAbort(std::current_exception())) {
            // The rethrow skips the closing call at the end of the function, so the transaction is
            // ended here first.
            FineTransazione();
            throw;
        }
        LogEccezione(routine);
        ok = false;
        // A reason already set is more precise than this general one and is kept.
        if (esito.Motivo.isEmpty())
            esito.Motivo = QStringLiteral("Errore imprevisto: operazione annullata, nessuna tabella modificata");
    }
    // Reached after a commit as well as after a failure, so the transaction is never left open for
    // the next operation.
    FineTransazione();
    return ok;
}

QString colonna(const QString& nome)
{
    return NomeTabellaSQL(nome);
}

// The refusal of a rename or copy onto a code already in the archive.
bool codiceLibero(const QString& codice, TEsitoCodiceFiscale& esito)
{
    // Called with the code already locked, so a workstation that respects the lock cannot add it
    // between this check and the writing. Only key1 is searched: the code standing in some other
    // column does not cause a refusal.
    const std::optional<QVector<TTabellaConteggio>> presenti = CercaCodFiscKey1(codice);
    // If the tables cannot be listed, the code is not taken to be free.
    if (!presenti) {
        esito.Motivo = QStringLiteral("Impossibile leggere l'elenco delle tabelle");
        return false;
    }
    if (!presenti->isEmpty()) {
        esito.GiaPresente = *presenti;
        esito.Motivo = QStringLiteral("Codice fiscale: ") + codice + QStringLiteral(" già presente in una o più tabella");
        return false;
    }
    return true;
}

} // namespace

bool IsCampoCodiceFiscale(const TCampoDef& Campo)
{
    // The declared width decides, not the column's name: text of 11 to 20 characters qualifies, 10
    // or 21 does not. An unrelated text column of 20 characters therefore qualifies too, which
    // does no harm because the rename changes only values equal to the whole code.
    return Campo.Tipo == tcText && Campo.Size >= 11 && Campo.Size <= 20;
}

bool IsTabellaDiServizio(const QString& NomeTabella)
{
    if (NomeTabella.startsWith(QLatin1Char('#')))
        return true;
    // Without a lock object this test is skipped, and the "locks_" prefix below still recognises
    // the lists that carry it.
    if (Locks && NomeTabella.compare(Locks->NomeTabellaLocks(), Qt::CaseInsensitive) == 0)
        return true;
    // the lock list of any database of the server lives beside its tables
    return NomeTabella.startsWith(QLatin1String("locks_"), Qt::CaseInsensitive)
           || NomeTabella.compare(QLatin1String("dz_tabelle_globali"), Qt::CaseInsensitive) == 0
           || NomeTabella.compare(QLatin1String("dz_impronte_file"), Qt::CaseInsensitive) == 0
           || NomeTabella.compare(QLatin1String("dz_date_tabelle"), Qt::CaseInsensitive) == 0
           || NomeTabella.compare(QLatin1String(TABELLA_MODIFICHE), Qt::CaseInsensitive) == 0
           || NomeTabella.compare(QLatin1String(TABELLA_SOGLIE_MODIFICHE), Qt::CaseInsensitive) == 0
           || NomeTabella.compare(QLatin1String(TABELLA_GENERAZIONE_MODIFICHE), Qt::CaseInsensitive) == 0;
}

QString PatternRicercaTesto(const QString& Testo, int Modo)
{
    // For "ROMA" the patterns are "ROMA%", "%ROMA" and, for any other mode, "%ROMA%".
    switch (Modo) {
    case rtIniziaPer: return Testo + QLatin1Char('%');
    case rtFinisceCon: return QLatin1Char('%') + Testo;
    default: return QLatin1Char('%') + Testo + QLatin1Char('%');
    }
}

int ContaCodFiscKey1(const QString& NomeTabella, const QString& CodFisc)
{
    if (!connesso())
        return 0;
    try {
        // Checked before the query, so tables without a text key1 answer 0 instead of raising an
        // SQL error; a walk can pass every table through here.
        if (!key1Testo(colonneTabella(NomeTabella)))
            return 0;
        const qint64 n = conteggio(TIstruzioneSQL(QStringLiteral("select count(*) from ") + NomeTabellaSQL(NomeTabella)
                                                      + QStringLiteral(" where key1 = ?"),
                                                  {CodFisc}));
        // A failed count, -1, becomes 0 as well: a caller cannot tell it from a table without the
        // code.
        return n > 0 ? int(n) : 0;
    } catch (...) {
        if (IsSilentAbort(std::current_exception()))
            throw;
        LogEccezioneParametri(QStringLiteral("ContaCodFiscKey1"), {QStringLiteral("Nome tabella: ") + NomeTabella,
                                                                   QStringLiteral("Codice fiscale: ") + CodFisc});
        return 0;
    }
}

int EsisteTesto(const QString& NomeTabella, const QString& Testo, int Modo)
{
    if (!connesso())
        return 0;
    try {
        const std::optional<QStringList> campi = GetListaNomeCampi(NomeTabella);
        // Also protects the joining of the conditions below, which needs at least one.
        if (!campi || campi->isEmpty())
            return 0;
        const QString pattern = PatternRicercaTesto(Testo, Modo);
        QStringList condizioni;
        QVariantList valori;
        for (const QString& c : *campi) {
            // One condition and one bound value per column, all with the same pattern. Since they
            // are joined by "or", a row matching in several columns is counted once, and the
            // answer is a number of rows, not just yes or no.
            condizioni << QStringLiteral("(") + CondizioneLikeTesto(colonna(c)) + QStringLiteral(")");
            valori << pattern;
        }
        const qint64 n = conteggio(TIstruzioneSQL(QStringLiteral("select count(*) from ") + NomeTabellaSQL(NomeTabella)
                                                      + QStringLiteral(" where ")
                                                      + oppureBilanciato(condizioni, 0, condizioni.size()),
                                                  valori));
        return n > 0 ? int(n) : 0;
    } catch (...) {
        if (IsSilentAbort(std::current_exception()))
            throw;
        LogEccezioneParametri(QStringLiteral("EsisteTesto"),
                              {QStringLiteral("Nome tabella: ") + NomeTabella, QStringLiteral("Testo: ") + Testo});
        return 0;
    }
}

std::optional<QVector<TTabellaConteggio>> CercaCodFiscKey1(const QString& CodFisc,
                                                           const TAvanzamentoTabelle& Avanzamento)
{
    if (!connesso())
        return std::nullopt;
    // Views are included, so rows visible both in a table and through a view of it are reported
    // under both names.
    const std::optional<QStringList> tabelle = tabelleDelGiro(true);
    if (!tabelle)
        return std::nullopt;
    QVector<TTabellaConteggio> out;
    for (int i = 0; i < tabelle->size(); ++i) {
        if (Avanzamento)
            Avanzamento(tabelle->at(i), i + 1, int(tabelle->size()));
        const int n = ContaCodFiscKey1(tabelle->at(i), CodFisc);
        // An empty result means that no table gave a match; no value at all means that the search
        // could not be made.
        if (n > 0)
            out.append({tabelle->at(i), n});
    }
    return out;
}

std::optional<QVector<TTabellaConteggio>> CercaTesto(const QString& Testo, int Modo,
                                                     const TAvanzamentoTabelle& Avanzamento)
{
    if (!connesso())
        return std::nullopt;
    const std::optional<QStringList> tabelle = tabelleDelGiro(true);
    if (!tabelle)
        return std::nullopt;
    QVector<TTabellaConteggio> out;
    for (int i = 0; i < tabelle->size(); ++i) {
        if (Avanzamento)
            Avanzamento(tabelle->at(i), i + 1, int(tabelle->size()));
        const int n = EsisteTesto(tabelle->at(i), Testo, Modo);
        if (n > 0)
            out.append({tabelle->at(i), n});
    }
    return out;
}

TEsitoCodiceFiscale RinominaCodiceFiscale(const QString& Vecchio, const QString& Nuovo,
                                          const TAvanzamentoTabelle& Avanzamento)
{
    TEsitoCodiceFiscale esito;
    const QString vecchio = Vecchio.trimmed();
    const QString nuovo = Nuovo.trimmed();
    if (!connesso()) {
        esito.Motivo = QStringLiteral("Database non connesso");
        return esito;
    }
    // Codes that differ only in case are refused as equal, because the statements below compare in
    // upper case and would take the new code for the old one.
    if (vecchio.isEmpty() || nuovo.isEmpty() || vecchio.compare(nuovo, Qt::CaseInsensitive) == 0) {
        esito.Motivo = QStringLiteral("Codici fiscali non validi: devono essere assegnati e diversi");
        return esito;
    }
    TLockCodici lock;
    // The new code is locked along with the old one, and before the check that it is free;
    // checking first would leave a gap in which it could be created elsewhere.
    if (!lock.Prendi({vecchio, nuovo}, QStringLiteral("Sostituzione codice fiscale in corso"), esito.Motivo))
        return esito;
    if (!codiceLibero(nuovo, esito))
        return esito;
    const std::optional<QStringList> tabelle = tabelleDelGiro(false);
    if (!tabelle) {
        esito.Motivo = QStringLiteral("Impossibile leggere l'elenco delle tabelle");
        return esito;
    }
    // the columns holding the code, found before the transaction opens: a column
    // without it is left out of the statement (PostgreSQL checks a bound value against
    // the column's width even when no row matches)
    QHash<QString, QStringList> colonne;
    // Each candidate column is counted on its own, ignoring case, so a code stored in small
    // letters is found too. A count that fails is not above zero and leaves its column out.
    for (const QString& t : *tabelle)
        for (const TCampoDef& c : colonneTabella(t))
            if (IsCampoCodiceFiscale(c)
                && conteggio(TIstruzioneSQL(QStringLiteral("select count(*) from ") + NomeTabellaSQL(t)
                                                + QStringLiteral(" where upper(") + colonna(c.Nome)
                                                + QStringLiteral(") = upper(?)"),
                                            {vecchio}))
                       > 0)
                colonne[t] << c.Nome;
    esito.Eseguito = scriviInTransazione(
        *tabelle, QStringLiteral("RinominaCodiceFiscale"),
        [&](const QString& t) {
            QVector<TIstruzioneSQL> out;
            // Each column gets its own update with its own condition, so a row that holds the code
            // in a secondary column has only that column changed. A table absent from the hash
            // yields an empty list and is skipped.
            for (const QString& c : colonne.value(t))
                out << TIstruzioneSQL(QStringLiteral("update ") + NomeTabellaSQL(t) + QStringLiteral(" set ")
                                          + colonna(c) + QStringLiteral(" = ? where upper(") + colonna(c)
                                          + QStringLiteral(") = upper(?)"),
                                      {nuovo, vecchio});
            return out;
        },
        Avanzamento, esito);
    return esito;
}

TEsitoCodiceFiscale DuplicaCodiceFiscale(const QString& Origine, const QString& Destinazione,
                                         const TAvanzamentoTabelle& Avanzamento)
{
    TEsitoCodiceFiscale esito;
    const QString origine = Origine.trimmed();
    const QString destinazione = Destinazione.trimmed();
    if (!connesso()) {
        esito.Motivo = QStringLiteral("Database non connesso");
        return esito;
    }
    // Copying a code onto itself would insert its own rows a second time.
    if (origine.isEmpty() || destinazione.isEmpty() || origine.compare(destinazione, Qt::CaseInsensitive) == 0) {
        esito.Motivo = QStringLiteral("Codici fiscali non validi: devono essere assegnati e diversi");
        return esito;
    }
    TLockCodici lock;
    if (!lock.Prendi({origine, destinazione}, QStringLiteral("Duplica codice fiscale in corso"), esito.Motivo))
        return esito;
    // Rows already under the destination code would end up mixed with the copied ones, so the copy
    // starts only when there are none.
    if (!codiceLibero(destinazione, esito))
        return esito;
    const std::optional<QStringList> tabelle = tabelleDelGiro(false);
    if (!tabelle) {
        esito.Motivo = QStringLiteral("Impossibile leggere l'elenco delle tabelle");
        return esito;
    }
    QHash<QString, QStringList> colonne;
    for (const QString& t : *tabelle) {
        const TListaCampiDef campi = colonneTabella(t);
        if (key1Testo(campi) && ContaCodFiscKey1(t, origine) > 0)
            for (const TCampoDef& c : campi)
                colonne[t] << c.Nome;
    }
    esito.Eseguito = scriviInTransazione(
        *tabelle, QStringLiteral("DuplicaCodiceFiscale"),
        [&](const QString& t) -> QVector<TIstruzioneSQL> {
            const QStringList campi = colonne.value(t);
            if (campi.isEmpty())
                return {};
            QStringList nomi, valori;
            for (const QString& c : campi) {
                nomi << colonna(c);
                // Only key1 takes the new value. For columns key1, anno and importo the statement
                // selects ?, anno, importo from the same table. Unlike the rename, a copied row
                // that repeats the code in another column keeps the original there.
                valori << (c.compare(QLatin1String("key1"), Qt::CaseInsensitive) == 0 ? QStringLiteral("?")
                                                                                         : colonna(c));
            }
            return {TIstruzioneSQL(QStringLiteral("insert into ") + NomeTabellaSQL(t) + QStringLiteral(" (")
                                       + nomi.join(QLatin1Char(',')) + QStringLiteral(") select ")
                                       + valori.join(QLatin1Char(',')) + QStringLiteral(" from ") + NomeTabellaSQL(t)
                                       + QStringLiteral(" where key1 = ?"),
                                   {destinazione, origine})};
        },
        Avanzamento, esito);
    return esito;
}

TEsitoCodiceFiscale EliminaCodiceFiscale(const QString& CodFisc, const TAvanzamentoTabelle& Avanzamento)
{
    TEsitoCodiceFiscale esito;
    const QString codice = CodFisc.trimmed();
    if (!connesso()) {
        esito.Motivo = QStringLiteral("Database non connesso");
        return esito;
    }
    // Without this test an empty code would delete the rows whose key1 is empty.
    if (codice.isEmpty()) {
        esito.Motivo = QStringLiteral("Codice fiscale non assegnato");
        return esito;
    }
    TLockCodici lock;
    if (!lock.Prendi({codice}, QStringLiteral("Elimina codice fiscale in corso"), esito.Motivo))
        return esito;
    const std::optional<QStringList> tabelle = tabelleDelGiro(false);
    if (!tabelle) {
        esito.Motivo = QStringLiteral("Impossibile leggere l'elenco delle tabelle");
        return esito;
    }
    // The count also confirms that key1 exists and is text, so the delete runs only where its
    // condition is valid. Rows that hold the code in another column are not touched.
    QSet<QString> conCodice;
    for (const QString& t : *tabelle)
        if (ContaCodFiscKey1(t, codice) > 0)
            conCodice << t;
    // If no table holds the code there is nothing to execute, yet the operation still commits and
    // reports success with an empty list of tables.
    esito.Eseguito = scriviInTransazione(
        *tabelle, QStringLiteral("EliminaCodiceFiscale"),
        [&](const QString& t) -> QVector<TIstruzioneSQL> {
            if (!conCodice.contains(t))
                return {};
            return {TIstruzioneSQL(QStringLiteral("delete from ") + NomeTabellaSQL(t)
                                       + QStringLiteral(" where key1 = ?"),
                                   {codice})};
        },
        Avanzamento, esito);
    return esito;
}
