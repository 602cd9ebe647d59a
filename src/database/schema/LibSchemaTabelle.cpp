/*
 * Creates, drops, copies and inspects tables and indexes of the database held by the global UniDB,
 * and moves rows between tables, data sets, in-memory tables and XML files. Most row transfers end
 * in CopiaDataSet, which works field by field on two open data sets, or in a single insert-select
 * when both ends are tables. Failures are mostly logged and turned into false, a null pointer or
 * an empty optional, so callers test the answer and seldom see an exception. In-memory tables
 * handed out are registered with UniDB, and queries opened here are closed here. An XML import
 * first loads the file with the file's own types, then checks its columns, and only then builds
 * the target and copies the rows.
 */
#include "database/schema/LibSchemaTabelle.h"

#include "database/engine/NomeSQL.h"
#include "database/schema/VirtualTableXML.h"
#include "frame/LibGlobals.h"
#include "frame/LibIniUtils.h"
#include "frame/LibMessaggi.h"

#include <QDateTime>
#include <QFile>
#include <memory>

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// The pointer is tested before the call because UniDB can be null; functions that use it therefore
// ask this first.
bool Connesso()
{
    return UniDB && UniDB->Connesso();
}

// A table name cannot be bound as a statement parameter, so the ones joined into SQL text in this
// file go through here. The catalogue lookups use NomeCatalogo instead, since they compare the
// name as a value.
QString NomeSQL(const QString& nome)
{
    return NomeTabellaSQL(nome);
}

// The name the catalogue keeps: quotes and brackets removed; temporary names as the
// dialect writes them (lower case).
QString NomeCatalogo(const QString& nome)
{
    // For example "[#Tmp]" becomes #tmp, while "[Clienti]" becomes Clienti with its case kept,
    // because only a name holding a # is lowered. One pair of delimiters is removed, and only when
    // both ends match.
    QString n = nome.trimmed();
    if ((n.startsWith(QLatin1Char('[')) && n.endsWith(QLatin1Char(']')))
        || (n.startsWith(QLatin1Char('"')) && n.endsWith(QLatin1Char('"'))))
        n = n.mid(1, n.size() - 2);
    return n.contains(QLatin1Char('#')) ? n.toLower() : n;
}

// An empty text with both counters at zero tells the caller's progress display that the work is
// over.
void Fine(const TProgressCallBack& cb)
{
    if (cb)
        cb(QString(), 0, 0);
}

// Runs f inside a transaction of its own unless one is already open (then f joins it);
// a false answer or an exception rolls the transaction back.
bool EsisteTabella(const QString& NomeTabella)
{
    // The name is reduced to its catalogue form first, so a bracketed or quoted name finds the
    // same table as the bare one.
    return Connesso() && UniDB->EsisteTabella(NomeCatalogo(NomeTabella), false);
}

// When f joins a transaction that was already open, a false answer undoes nothing here: the rows
// written so far stay pending, and whoever opened that transaction must look at the answer and
// roll back. This lets functions that use it be nested without an inner one committing half of the
// outer work.
template <class F> bool InTransazione(F f)
{
    // Read before anything is started, since afterwards an own transaction and a joined one look
    // the same.
    const bool propria = !UniDB->InTransazione();
    if (propria)
        UniDB->IniziaTransazione();
    bool ok = false;
    try {
        ok = f();
    } catch (...) {
        // The rollback comes before the rethrow, so the caller's handler, which may log or open a
        // message, no longer runs inside this transaction.
        if (propria)
            UniDB->AnnullaTransazione();
        throw;
    }
    if (propria) {
        if (ok)
            UniDB->ConfermaTransazione();
        else
            UniDB->AnnullaTransazione();
    }
    return ok;
}

// The in-memory table of a column list (fields writable); ownership to the caller.
std::unique_ptr<TVirtualTable> NuovaTabellaVirtuale(const TListaCampiDef& lista, bool perXML)
{
    auto vt = std::make_unique<TVirtualTable>();
    // Rows appended later, by CopiaDataSet for instance, get the same new-record handling that
    // TUniDB supplies.
    vt->OnNewRecord = [](TDataSet& ds) { TUniDB::HandleOnNewRecord(ds); };
    for (const TCampoDef& c : lista) {
        // The two mappings differ only for tcPercent, which a table meant for an XML file stores
        // as ftFMTBcd so that its three decimals survive.
        const TFieldDef d = perXML ? CampoTabellaXML(c.Nome, c.Tipo, c.Size) : CampoDatiDaTipoCampo(c);
        vt->AddField(d.Name, d.DataType, d.Size, d.Precision);
    }
    // The fields are unlocked after Open, because the loop works on the opened table's field
    // objects; a field left read-only could refuse the values that CopiaDataSet assigns.
    vt->Open();
    for (int i = 0; i < vt->FieldCount(); ++i)
        vt->Fields(i).SetReadOnly(false);
    return vt;
}

// Ownership leaves the unique_ptr here: from now on the table is listed in UniDB and is disposed
// of with UniDB->ChiudiDataSet, never with delete by the caller.
TVirtualTable* Registra(std::unique_ptr<TVirtualTable> vt)
{
    TVirtualTable* p = vt.release();
    UniDB->AggiungiElemento(p, false);
    return p;
}

} // namespace

// ---------------------------------------------------------------- indexes

bool EsisteIndice(const QString& NomeTabella)
{
    if (!Connesso())
        return false;
    try {
        const QString nome = NomeCatalogo(NomeTabella);
        TIstruzioneSQL sql;
        // SQLite lists the indexes of temporary tables in a catalogue of their own, hence the
        // union and the name bound twice. Any index of the table counts, including those SQLite
        // makes by itself for a unique constraint, so true does not mean that the index named by
        // CreaNomeIndice is there.
        if (UniDB->Motore() == TMotoreDB::SQLite) {
            sql = TIstruzioneSQL(QStringLiteral("select count(*) from (select name from sqlite_master where type = 'index' "
                                                "and tbl_name = ? collate nocase union all select name from sqlite_temp_master "
                                                "where type = 'index' and tbl_name = ? collate nocase) x"),
                                 {nome, nome});
        } else {
            // to_regclass gives NULL for a name it does not find, so a missing table yields a
            // count of zero instead of an error. The name is lowered before quoting because quoted
            // names are case-sensitive in PostgreSQL.
            sql = TIstruzioneSQL(QStringLiteral("select count(*) from pg_index where indrelid = to_regclass(?)::oid"),
                                 {TDialect::QuotaNome(nome.toLower())});
        }
        TUniQuery* q = UniDB->EseguiQuery(sql, false, QString(), false);
        if (!q)
            return false;
        // The count is read before the query is closed, as the field belongs to it.
        const bool esiste = q->RecordCount() > 0 && q->Fields(0).AsInteger() > 0;
        UniDB->ChiudiDataSet(q);
        return esiste;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("EsisteIndice"), {QStringLiteral("Nome tabella: ") + NomeTabella});
        return false;
    }
}

bool CreaIndice(const QString& NomeTabella)
{
    return CreaIndiceTabella(NomeTabella);
}

bool EliminaIndice(const QString& NomeTabella)
{
    if (!Connesso())
        return false;
    // A table without any index is already in the wanted state, so the answer is true and no
    // statement is sent.
    if (!EsisteIndice(NomeTabella))
        return true;
    // only the table's own index: another index of the table is no reason to fail
    const QString sql = QStringLiteral("drop index if exists %1 on %2")
                            .arg(NomeSQL(CreaNomeIndice(NomeTabella)), NomeSQL(NomeTabella));
    return UniDB->EseguiSQL(TIstruzioneSQL(sql), QStringLiteral("EliminaIndice"), true);
}

bool RebuildIndice(const QString& NomeTabella)
{
    if (!Connesso())
        return false;
    if (!EsisteIndice(NomeTabella))
        return true;
    // SQLite takes the bare table name after reindex and rebuilds all its indexes; PostgreSQL
    // needs the word table to know what kind of object is named.
    const QString sql = UniDB->Motore() == TMotoreDB::SQLite ? QStringLiteral("reindex %1").arg(NomeSQL(NomeTabella))
                                                          : QStringLiteral("reindex table %1").arg(NomeSQL(NomeTabella));
    return UniDB->EseguiSQL(TIstruzioneSQL(sql), QStringLiteral("Ricostruisci indice"), true);
}

// ---------------------------------------------------------------- tables and columns

bool EliminaTabella(const QString& NomeTabella)
{
    if (!Connesso())
        return false;
    // A missing table counts as success, so callers can use this to make sure a name is free:
    // CopiaTabella in batCopy mode relies on it for a destination that never existed.
    if (!EsisteTabella(NomeTabella))
        return true;
    return UniDB->EseguiSQL(TIstruzioneSQL(QStringLiteral("drop table ") + NomeSQL(NomeTabella)), {NomeTabella},
                        QStringLiteral("Elimina tabella: ") + NomeTabella, QStringLiteral("EliminaTabella"), true);
}

bool EsisteCampo(TDataSet* DataSet, const QStringList& NomeCampo)
{
    if (!Connesso() || !DataSet || NomeCampo.isEmpty())
        return false;
    try {
        // All the names must be present; the first one missing settles the answer. An empty list
        // of names was refused above, so it does not pass as "all found".
        for (const QString& n : NomeCampo)
            if (!DataSet->FindField(n))
                return false;
        return true;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("EsisteCampo"),
                              {QStringLiteral("Nome tabella: ") + TUniDB::GetNomeTabellaFromDataSet(DataSet),
                               QStringLiteral("Nome campo: ") + NomeCampo.join(kCRLF)});
        return false;
    }
}

bool EsisteCampo(const TListaCampiDef& ListaCampi, const QStringList& NomeCampo)
{
    if (!Connesso() || ListaCampi.isEmpty() || NomeCampo.isEmpty())
        return false;
    for (const QString& n : NomeCampo) {
        // Names are compared without regard to case, so "codice" matches a column called CODICE.
        bool trovato = false;
        for (const TCampoDef& c : ListaCampi)
            trovato = trovato || c.Nome.compare(n, Qt::CaseInsensitive) == 0;
        if (!trovato)
            return false;
    }
    return true;
}

bool EsisteCampo(const QString& NomeTabella, const QStringList& NomeCampo)
{
    if (!Connesso())
        return false;
    // An empty list is treated as a caller's mistake and shown to the operator, whereas the other
    // two overloads just answer false.
    if (NomeCampo.isEmpty()) {
        ViewMessaggio({QStringLiteral("Nome campo non assegnato"), QStringLiteral("Nome tabella: ") + NomeTabella});
        return false;
    }
    try {
        const TListaCampiDef lista = UniDB->GetListaCampiTabella(NomeTabella);
        // An empty column list means the table could not be described, and the answer is then the
        // same as for a missing field.
        return !lista.isEmpty() && EsisteCampo(lista, NomeCampo);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("EsisteCampo"), {QStringLiteral("Nome tabella: ") + NomeTabella,
                                                              QStringLiteral("Nome campo: ") + NomeCampo.join(kCRLF)});
        return false;
    }
}

// An empty optional means that the names could not be read, which a caller can tell apart from a
// list that came back. The query asks for one row at most, since only its field names are used; a
// table without rows still has them.
std::optional<QStringList> GetListaNomeCampi(const QString& NomeTabella)
{
    if (!Connesso())
        return std::nullopt;
    const QString sql = QStringLiteral("select top 1 * from ") + NomeSQL(NomeTabella);
    try {
        TUniQuery* q = UniDB->EseguiQuery(TIstruzioneSQL(sql), false, QString(), false);
        if (!q)
            return std::nullopt;
        const QStringList nomi = q->FieldNames();
        UniDB->ChiudiDataSet(q);
        return nomi;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("GetListaNomeCampi"),
                              {QStringLiteral("Nome tabella: ") + NomeTabella, QStringLiteral("SQL: ") + sql});
        return std::nullopt;
    }
}

TTipoCampo GetTipoCampo(const TListaCampiDef& ListaCampi, const QString& NomeCampo)
{
    if (!Connesso())
        return tcUnknown;
    // The first column whose name matches, case ignored, decides. tcUnknown stands both for a name
    // that is not there and for no connection.
    for (const TCampoDef& c : ListaCampi)
        if (c.Nome.compare(NomeCampo, Qt::CaseInsensitive) == 0)
            return c.Tipo;
    return tcUnknown;
}

TTipoCampo GetTipoCampo(const QString& NomeTabella, const QString& NomeCampo)
{
    if (!Connesso())
        return tcUnknown;
    // There is no handler here, so an exception raised while the column list is read goes to the
    // caller.
    const TListaCampiDef lista = UniDB->GetListaCampiTabella(NomeTabella);
    return lista.isEmpty() ? tcUnknown : GetTipoCampo(lista, NomeCampo);
}

// ---------------------------------------------------------------- creating tables

bool CreaTabella(const QString& NomeTabella, const TListaCampiDef& ListaCampi)
{
    if (!Connesso())
        return false;
    // Declared outside the try so that the handler can log the statement; it is still empty in the
    // log when the failure came before the text was built.
    QString sql;
    try {
        // An existing table gives false, the same answer as a failure, so callers that can accept
        // one, such as CopiaTabella, check for it first.
        if (EsisteTabella(NomeTabella))
            return false;
        const QString colonne = UniDB->ListaCampiToSQL(ListaCampi);
        if (colonne.isEmpty())
            return false;
        // a session's own temporary table cannot meet another workstation's
        sql = (TUniDB::IsTabellaTempLocale(NomeTabella) ? QStringLiteral("create table ")
                                                        : QStringLiteral("create table if not exists "))
            + NomeSQL(NomeTabella) + QLatin1Char(' ') + colonne;
        return UniDB->EseguiSQL(TIstruzioneSQL(sql), {NomeTabella}, QStringLiteral("Crea tabella: ") + NomeTabella,
                            QStringLiteral("CreaTabella"), true);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("CreaTabella"),
                              {QStringLiteral("Nome tabella: ") + NomeTabella, QStringLiteral("SQL: ") + sql});
        return false;
    }
}

bool CreaTabella(const QString& NomeTabella, TDataSet* DataSet)
{
    if (!Connesso() || !DataSet)
        return false;
    // Only the columns are taken from the data set; its rows are neither read nor copied.
    const TListaCampiDef lista = UniDB->GetListaCampiTabella(DataSet);
    return !lista.isEmpty() && CreaTabella(NomeTabella, lista);
}

bool CreaTabella(const QString& NomeTabellaDest, const QString& NomeTabellaSrc)
{
    if (!Connesso())
        return false;
    // One row is enough because the query serves only to describe the columns of the source. It
    // stays open until the new table has been created from it.
    TUniQuery* q = UniDB->EseguiQuery(TIstruzioneSQL(QStringLiteral("select top 1 * from ") + NomeSQL(NomeTabellaSrc)), false,
                                  QString(), true);
    if (!q)
        return false;
    const bool ok = CreaTabella(NomeTabellaDest, q);
    UniDB->ChiudiDataSet(q);
    return ok;
}

// ---------------------------------------------------------------- copying rows

bool CopiaDataSet(TDataSet* DataSetSrc, TDataSet* DataSetDest, const TProgressCallBack& ProgressCallBack)
{
    // Appends every row of the source to the destination, matching fields by name. It moves the
    // source's cursor and opens no transaction: rows posted before a failure stay in the
    // destination, so a caller that needs all or nothing wraps it in InTransazione or discards the
    // destination.
    if (!DataSetSrc || !DataSetDest)
        return false;
    bool ok = false;
    try {
        DataSetSrc->First();
        const int n = DataSetSrc->RecordCount();
        const QString descrizione = QStringLiteral("Copia dati in corso...: da ") + TUniDB::GetNomeTabellaFromDataSet(DataSetSrc)
            + QStringLiteral(" a ") + TUniDB::GetNomeTabellaFromDataSet(DataSetDest);
        // the destination field of each source field, found once
        std::vector<std::pair<TField*, TField*>> coppie;
        // A source field with no namesake in the destination is skipped, and a destination field
        // with no source keeps what Append gave it. The pointers hold only while both data sets
        // stay open with the same fields.
        for (int i = 0; i < DataSetSrc->FieldCount(); ++i)
            if (TField* d = DataSetDest->FindField(DataSetSrc->Fields(i).FieldName()))
                coppie.emplace_back(&DataSetSrc->Fields(i), d);
        // Set before the loop so that a source without rows counts as a successful copy.
        ok = true;
        // The loop is driven by the count taken at the start, with i counted from 1: 120 rows
        // report progress at 50 and 100, and fewer than 50 report none before the closing call.
        for (int i = 1; i <= n && ok; ++i) {
            if (i % 50 == 0 && ProgressCallBack)
                ProgressCallBack(descrizione, i, n);
            DataSetDest->Append();
            for (const auto& [s, d] : coppie) {
                try {
                    // a NULL stays NULL (an empty text would turn it into a value)
                    if (s->IsNull())
                        d->Clear();
                    else
                        d->SetValue(s->Value());
                } catch (...) {
                    // a value the destination refuses is left out
                }
            }
            // A single refused value costs only that field, but a refused row ends the whole copy
            // with false.
            try {
                DataSetDest->Post();
            } catch (...) {
                // Cancel takes the destination out of insert mode, so the half-filled row is not
                // left pending for the next operation on it.
                DataSetDest->Cancel();
                LogEccezioneParametri(QStringLiteral("CopiaDataSet"),
                                      {QStringLiteral("Nome tabella src: ") + TUniDB::GetSQLFromDataSet(DataSetSrc),
                                       QStringLiteral("Nome tabella dst: ") + TUniDB::GetSQLFromDataSet(DataSetDest)});
                ok = false;
                break;
            }
            DataSetSrc->Next();
        }
    } catch (...) {
        // Catches what the row handling does not, such as a failure while moving through the
        // source, in Append or in the progress callback itself.
        LogEccezioneParametri(QStringLiteral("CopiaDataSet"),
                              {QStringLiteral("DataSet source: ") + TUniDB::GetSQLFromDataSet(DataSetSrc),
                               QStringLiteral("DataSet dest: ") + TUniDB::GetSQLFromDataSet(DataSetDest)});
        ok = false;
    }
        // Reached on success and on failure alike, so the progress display closes either way; only
        // the null check at the top returns without it.
        Fine(ProgressCallBack);
    return ok;
}

bool ImportaTabella(const QString& NomeTabellaDest, TDataSet* DataSetSrc, const TProgressCallBack& ProgressCallBack)
{
    if (!Connesso())
        return false;
    TUniQuery* q = nullptr;
    bool ok = false;
    try {
        // The destination is opened as a query so that CopiaDataSet can append to it. Rows already
        // there are kept, and no transaction is opened here, so whether a stopped copy is undone
        // depends on the caller's.
        q = UniDB->EseguiQuery(TIstruzioneSQL(QStringLiteral("select * from ") + NomeSQL(NomeTabellaDest)), false, QString(), true);
        if (q)
            ok = CopiaDataSet(DataSetSrc, q, ProgressCallBack);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ImportaTabella"), {QStringLiteral("Nome tabella dest: ") + NomeTabellaDest});
        ok = false;
    }
    // Placed after the handler so that the query is closed both when the copy ended and when it
    // threw.
    UniDB->ChiudiDataSet(q);
    return ok;
}

bool ImportaTabella(const QString& NomeTabellaDest, const QString& NomeTabellaSrc,
                    const TProgressCallBack& ProgressCallBack)
{
    if (!Connesso())
        return false;
    TUniQuery* q = UniDB->EseguiQuery(TIstruzioneSQL(QStringLiteral("select * from ") + NomeSQL(NomeTabellaSrc)), false,
                                  QString(), true);
    if (!q)
        return false;
    // The source query must stay open for the whole copy, because the rows are read from it one at
    // a time.
    const bool ok = ImportaTabella(NomeTabellaDest, q, ProgressCallBack);
    UniDB->ChiudiDataSet(q);
    return ok;
}

bool CopiaTabella(const QString& NomeTabellaSource, const QString& NomeTabellaDest)
{
    if (!Connesso())
        return false;
    try {
        // The destination is created from the source's columns only when it is missing; when it
        // exists, the rows are added to those it already has.
        if (!EsisteTabella(NomeTabellaDest)) {
            const TListaCampiDef lista = UniDB->GetListaCampiTabella(NomeTabellaSource);
            if (lista.isEmpty() || !CreaTabella(NomeTabellaDest, lista))
                return false;
        }
        // The select * matches columns by position and not by name, so an existing destination
        // must have the same columns in the same order as the source. CopiaDataSet is the path
        // that matches by name.
        const QString sql = QStringLiteral("insert into %1 select * from %2").arg(NomeSQL(NomeTabellaDest), NomeSQL(NomeTabellaSource));
        return UniDB->EseguiSQL(TIstruzioneSQL(sql), {NomeTabellaDest, NomeTabellaSource}, QStringLiteral("Copia tabella in corso..."),
                            QStringLiteral("CopiaTabella"), true);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("CopiaTabella"), {QStringLiteral("Nome tabella src: ") + NomeTabellaSource,
                                                               QStringLiteral("Nome tabella dst: ") + NomeTabellaDest});
        return false;
    }
}

bool CopiaTabella(TDataSet* DataSetSrc, const QString& NomeTabellaDest, TBatchMode Mode)
{
    if (!Connesso() || !DataSetSrc)
        return false;
    // The two accepted modes differ in what happens to an existing destination: batAppend keeps
    // its rows and columns, batCopy replaces the table. Any other mode is refused before anything
    // is touched.
    if (Mode != batAppend && Mode != batCopy) {
        ViewMessaggio({QStringLiteral("CopiaTabella"), QStringLiteral("Parametro <> da (batCopy, batAppend)")});
        return false;
    }
    // Kept outside the lambda, which fills it by reference, so that the handler can name the
    // staging table in the log; it stays empty for a destination that is not a session's temporary
    // one.
    QString G;
    try {
        // the whole copy or nothing: a failure leaves the destination as it was
        return InTransazione([&]() {
            if (TUniDB::IsTabellaTempLocale(NomeTabellaDest)) {
                // the rows reach a session's temporary table through a shared staging table
                G = QStringLiteral("##") + PrgConf.AppInfo.Sigla + QLatin1Char('_')
                    + GetStringaDataOra(true, QDateTime::currentDateTime());
                // Appending starts the staging table with the rows the destination already has.
                // With 3 rows there and 2 in the data set, G receives the 3, then the 2, and the
                // destination is rebuilt with 5; in batCopy mode, or without a destination, G
                // starts empty with the data set's columns.
                if (Mode == batAppend && EsisteTabella(NomeTabellaDest)) {
                    if (!CopiaTabella(NomeTabellaDest, G))
                        return false;
                } else if (!CreaTabella(G, DataSetSrc)) {
                    return false;
                }
                // The order matters: the destination is dropped only once G holds everything, and
                // CopiaTabella then finds it missing and recreates it with G's columns. The first
                // step that fails stops the chain, and its false makes InTransazione roll back.
                return UniDB->LoadFromDataSet(G, DataSetSrc) && EliminaTabella(NomeTabellaDest)
                    && CopiaTabella(G, NomeTabellaDest) && EliminaTabella(G);
            }
            // Dropping the table, rather than emptying it, lets the next step recreate it with the
            // columns of the data set. In batAppend mode an existing table skips both steps and
            // goes straight to loading.
            if (Mode == batCopy && !EliminaTabella(NomeTabellaDest))
                return false;
            if (!EsisteTabella(NomeTabellaDest) && !CreaTabella(NomeTabellaDest, DataSetSrc))
                return false;
            return UniDB->LoadFromDataSet(NomeTabellaDest, DataSetSrc);
        });
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("CopiaTabella"),
                              {QStringLiteral("Nome tabella src: ") + TUniDB::GetNomeTabellaFromDataSet(DataSetSrc),
                               QStringLiteral("Nome tabella dst: ") + NomeTabellaDest, QStringLiteral("Nome tabella glb: ") + G,
                               QStringLiteral("DataSet: ") + TUniDB::GetSQLFromDataSet(DataSetSrc)});
        return false;
    }
}

// ---------------------------------------------------------------- temporary tables

bool CreaTabellaTemp(const QString& NomeTabellaTemp, const TListaCampiDef& ListaCampi)
{
    if (!Connesso())
        return false;
    // The check comes before the drop below, so a wrong name cannot cost an ordinary table its
    // rows.
    if (!TUniDB::IsTabellaTemporanea(NomeTabellaTemp)) {
        ViewMessaggio({QStringLiteral("Nome tabella temporanea non valido"), NomeTabellaTemp}, QString(), MSG_KIND_ERRORE);
        return false;
    }
    try {
        // A temporary table left from an earlier use is replaced along with its rows. It has to go
        // first, because CreaTabella answers false for a table that exists.
        if (EsisteTabella(NomeTabellaTemp) && !EliminaTabella(NomeTabellaTemp))
            return false;
        return CreaTabella(NomeTabellaTemp, ListaCampi);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("CreaTabellaTemp"), {QStringLiteral("Nome tabella temporanea: ") + NomeTabellaTemp});
        return false;
    }
}

namespace {

// Shows the operator the message itself, so callers just return false without adding another.
bool NomeTempValido(const QString& T)
{
    if (TUniDB::IsTabellaTemporanea(T))
        return true;
    ViewMessaggio({QStringLiteral("Nome tabella temporanea non valido (Es.: # + Nome tabella)"), T}, QString(), MSG_KIND_ERRORE);
    return false;
}

} // namespace

bool CreaTabellaTemp(TDataSet* DataSet, const QString& NomeTabellaTemp, TBatchMode Mode, bool SoloStruttura)
{
    if (!Connesso() || !NomeTempValido(NomeTabellaTemp))
        return false;
    // With the structure alone, Mode plays no part: any table of that name is dropped and made
    // anew, empty.
    if (SoloStruttura) {
        const TListaCampiDef lista = UniDB->GetListaCampiTabella(DataSet);
        return !lista.isEmpty() && CreaTabellaTemp(NomeTabellaTemp, lista);
    }
    return CopiaTabella(DataSet, NomeTabellaTemp, Mode);
}

bool CreaTabellaTemp(const QString& NomeTabellaSource, const QString& NomeTabellaTemp, bool SoloStruttura)
{
    if (!Connesso() || !NomeTempValido(NomeTabellaTemp))
        return false;
    if (SoloStruttura) {
        const TListaCampiDef lista = UniDB->GetListaCampiTabella(NomeTabellaSource);
        return !lista.isEmpty() && CreaTabellaTemp(NomeTabellaTemp, lista);
    }
    // An existing temporary table is not replaced on this path: CopiaTabella adds the rows to it.
    // The structure-only branch above does drop and recreate it.
    return CopiaTabella(NomeTabellaSource, NomeTabellaTemp);
}

// ---------------------------------------------------------------- in-memory tables

TFieldDef CampoTabellaXML(const QString& Nome, TTipoCampo Tipo, int Size)
{
    TFieldDef d = CampoDatiDaTipoCampo({Nome, Tipo, Size});
    // the file's small exact decimal is the currency kind, which has no scale of 3
    if (Tipo == tcPercent)
        d.DataType = ftFMTBcd;
    return d;
}

// The way back from a field read from an XML file to a column type. It accepts only the kinds
// listed, and tcUnknown makes CaricaFileXML refuse the whole file, so a new kind written by
// CampoTabellaXML needs its case here too.
TTipoCampo TipoCampoDaCampoXML(const TFieldDef& Campo)
{
    switch (Campo.DataType) {
    case ftString: return tcText;
    case ftMemo: return tcMemo;
    case ftDate: return tcDate;
    case ftBCD: return Campo.Size == 0 ? tcInteger : tcUnknown;
    case ftFMTBcd:
        // For this kind Size is the number of decimals, and it alone tells the column types apart:
        // a scale of 3 comes back as tcPercent, the case for which CampoTabellaXML forces
        // ftFMTBcd, while a scale of 4 has no match and is refused.
        switch (Campo.Size) {
        case 0: return tcInteger;
        case 3: return tcPercent;
        case 5: return tcFloat;
        case 6: return tcExtended;
        default: return tcUnknown;
        }
    default: return tcUnknown;
    }
}

TVirtualTable* CreaTabellaVirtuale()
{
    if (!Connesso())
        return nullptr;
    try {
        // The table starts without columns; AggiungiCampoTabellaVirtuale can add them afterwards.
        return Registra(NuovaTabellaVirtuale({}, false));
    } catch (...) {
        LogEccezione(QStringLiteral("CreaTabellaVirtuale"));
        return nullptr;
    }
}

TVirtualTable* CreaTabellaVirtuale(const TListaCampiDef& ListaCampi)
{
    if (!Connesso())
        return nullptr;
    // Holds the column being added, so that the log names the one that failed. If an exception
    // comes before Registra, the unique_ptr frees the unfinished table.
    TCampoDef corrente;
    try {
        auto vt = std::make_unique<TVirtualTable>();
        vt->OnNewRecord = [](TDataSet& ds) { TUniDB::HandleOnNewRecord(ds); };
        for (const TCampoDef& c : ListaCampi) {
            corrente = c;
            const TFieldDef d = CampoDatiDaTipoCampo(c);
            vt->AddField(d.Name, d.DataType, d.Size, d.Precision);
        }
        vt->Open();
        for (int i = 0; i < vt->FieldCount(); ++i)
            vt->Fields(i).SetReadOnly(false);
        return Registra(std::move(vt));
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("CreaTabellaVirtuale"),
                              {QStringLiteral("Nome campo: ") + corrente.Nome,
                               QStringLiteral("Tipo campo: %1").arg(int(CampoDatiDaTipoCampo(corrente).DataType)),
                               QStringLiteral("Len: %1").arg(corrente.Size)});
        return nullptr;
    }
}

TVirtualTable* CreaTabellaVirtuale(TDataSet* DataSet, bool SoloStruttura)
{
    if (!Connesso() || !DataSet)
        return nullptr;
    try {
        // The structure alone goes through the column list and its type mapping, while the full
        // copy is taken straight from the data set by Assign.
        if (SoloStruttura) {
            const TListaCampiDef lista = UniDB->GetListaCampiTabella(DataSet);
            return lista.isEmpty() ? nullptr : CreaTabellaVirtuale(lista);
        }
        auto vt = std::make_unique<TVirtualTable>();
        vt->OnNewRecord = [](TDataSet& ds) { TUniDB::HandleOnNewRecord(ds); };
        vt->Assign(*DataSet, true);
        return Registra(std::move(vt));
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("CreaTabellaVirtuale"),
                              {QStringLiteral("Nome tabella: ") + TUniDB::GetNomeTabellaFromDataSet(DataSet)});
        return nullptr;
    }
}

TVirtualTable* CreaTabellaVirtuale(const QString& NomeTabellaSource, bool SoloStruttura)
{
    if (!Connesso())
        return nullptr;
    try {
        // A missing source gives a null pointer quietly, before a query that would fail and be
        // logged.
        if (!EsisteTabella(NomeTabellaSource))
            return nullptr;
        const QString sql = (SoloStruttura ? QStringLiteral("select top 1 * from ") : QStringLiteral("select * from "))
            + NomeSQL(NomeTabellaSource);
        TUniQuery* q = UniDB->EseguiQuery(TIstruzioneSQL(sql), false, QString(), true);
        if (!q)
            return nullptr;
        TVirtualTable* vt = CreaTabellaVirtuale(q, SoloStruttura);
        UniDB->ChiudiDataSet(q);
        return vt;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("CreaTabellaVirtuale"), {QStringLiteral("Nome tabella esitente: ") + NomeTabellaSource});
        return nullptr;
    }
}

TVirtualTable* CreaTabellaVirtualeDaSQL(const TIstruzioneSQL& SQL)
{
    if (!Connesso())
        return nullptr;
    // There is no handler around the query, so an exception it raises reaches the caller; errors
    // while the in-memory table is filled are logged by CreaTabellaVirtuale and come back as null.
    TUniQuery* q = UniDB->EseguiQuery(SQL, false, QString(), true);
    if (!q)
        return nullptr;
    TVirtualTable* vt = CreaTabellaVirtuale(q, false);
    UniDB->ChiudiDataSet(q);
    return vt;
}

bool AggiungiCampoTabellaVirtuale(TDataSet* DataSet, const QString& NomeCampo, TTipoCampo TipoCampo, int Len)
{
    // The cast gives null both for a null pointer and for a data set of another kind, so only
    // in-memory tables go on.
    auto* vt = dynamic_cast<TVirtualTable*>(DataSet);
    if (!Connesso() || !vt)
        return false;
    try {
        const TFieldDef d = CampoDatiDaTipoCampo({NomeCampo, TipoCampo, Len});
        // The field is added with the table closed, and the former state is remembered so that a
        // table received closed stays closed. After reopening, all fields are made writable again,
        // as when the table was created.
        const bool aperta = vt->Active();
        vt->Close();
        vt->AddField(d.Name, d.DataType, d.Size, d.Precision);
        if (aperta) {
            vt->Open();
            for (int i = 0; i < vt->FieldCount(); ++i)
                vt->Fields(i).SetReadOnly(false);
        }
        return true;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("AggiungiCampoTabellaVirtuale"), {QStringLiteral("Nome campo: ") + NomeCampo});
        return false;
    }
}

// ---------------------------------------------------------------- XML files

bool TabellaToXML(TDataSet* DataSet, const QString& NomeFileXML, bool EliminaSeEsiste)
{
    if (!Connesso() || !DataSet)
        return false;
    try {
        // An existing file is either removed first or stops the export; with EliminaSeEsiste false
        // it is left untouched and the answer is false.
        if (QFile::exists(NomeFileXML)) {
            if (!EliminaSeEsiste || !QFile::remove(NomeFileXML))
                return false;
        }
        const TListaCampiDef lista = UniDB->GetListaCampiTabella(DataSet);
        if (lista.isEmpty())
            return false;
        // The rows pass through an in-memory table with the XML field kinds, so that the file can
        // be read back by TipoCampoDaCampoXML. It is never registered with UniDB and is freed when
        // the function returns.
        std::unique_ptr<TVirtualTable> vt = NuovaTabellaVirtuale(lista, true);
        // a copy that stopped half-way is not a table's file
        if (!CopiaDataSet(DataSet, vt.get(), {}))
            return false;
        SalvaTabellaVirtualeXML(*vt, NomeFileXML);
        return true;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("TabellaToXML"), {QStringLiteral("Nome file XML: ") + NomeFileXML,
                                                               QStringLiteral("Nome tabella: ") + TUniDB::GetNomeTabellaFromDataSet(DataSet)});
        return false;
    }
}

bool TabellaToXML(const QString& NomeTabella, const QString& NomeFileXML, bool EliminaSeEsiste)
{
    if (!Connesso())
        return false;
    TUniQuery* q = nullptr;
    bool ok = false;
    try {
        q = UniDB->EseguiQuery(TIstruzioneSQL(QStringLiteral("select * from ") + NomeSQL(NomeTabella)), false, QString(), true);
        // The query is opened on the whole table and must outlive the export, which reads its
        // rows; it is closed below whatever the outcome.
        ok = q && TabellaToXML(q, NomeFileXML, EliminaSeEsiste);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("TabellaToXML"),
                              {QStringLiteral("Nome tabella: ") + NomeTabella, QStringLiteral("Nome file XML: ") + NomeFileXML});
        ok = false;
    }
    UniDB->ChiudiDataSet(q);
    return ok;
}

namespace {

// Steps shared by the two readers: the file loaded into L and its column list.
// False (with the message shown) when the file is missing, in use or of an unknown type.
bool CaricaFileXML(const QString& funzione, const QString& F, TVirtualTable& L, TListaCampiDef& lista,
                   const TProgressCallBack& CB)
{
    if (CB)
        CB(QStringLiteral("Lettura file: ") + F + QStringLiteral(" in corso.."), 0, 0);
    if (CheckFileInUseWF(F))
        return false;
    if (!QFile::exists(F)) {
        ViewMessaggio({QStringLiteral("Nome funzione: ") + funzione, QStringLiteral("File XML non trovato: ") + F});
        return false;
    }
    // Receives the line of the file on which each column is declared, in the same order as the
    // field list, so that the message about a bad name can point to it.
    QVector<qint64> righeColonne;
    CaricaTabellaVirtualeXML(
        L, F,
        [&CB](int righe) {
            // A total of -1 marks a count not known in advance, since the rows are still being
            // read.
            if (CB)
                CB(QStringLiteral("Caricamento dati in corso: "), righe, -1);
        },
        &righeColonne);
    // Emptied only after the file has loaded, then filled in the order of the file's fields. When
    // a column is refused, the list holds just the ones before it, so callers use it only after a
    // true answer.
    lista.clear();
    const TFieldDefs& campi = L.FieldDefs();
    for (int i = 0; i < campi.size(); ++i) {
        const TFieldDef& d = campi[i];
        const TTipoCampo tipo = TipoCampoDaCampoXML(d);
        if (tipo == tcUnknown) {
            ViewMessaggio({QStringLiteral("Nome funzione: ") + funzione, QStringLiteral("Nome tabella: ") + F,
                           QStringLiteral("Tipo non trovato:"), QStringLiteral("Nome campo: ") + d.Name,
                           QStringLiteral("DataType: ") + NomeTipoCampoDati(d.DataType),
                           QStringLiteral("Precision: %1").arg(d.Precision), QStringLiteral("Size: %1").arg(d.Size)});
            return false;
        }
        // the file's names become a table's columns: a crafted one would be a statement
        if (!IsNomeSQL(d.Name)) {
            // value(i) gives 0 when no line was recorded for that column, where indexing would go
            // out of range.
            ViewMessaggio({QStringLiteral("Nome funzione: ") + funzione,
                           MessaggioNomeSQLNonValido(d.Name, QStringLiteral("colonna del file ") + F
                                                                 + QStringLiteral(", riga ")
                                                                 + QString::number(righeColonne.value(i)))},
                          QString(), MSG_KIND_ERRORE);
            return false;
        }
        TCampoDef c;
        c.Nome = d.Name;
        c.Tipo = tipo;
        c.Size = d.Size;
        lista.push_back(c);
    }
    return true;
}

} // namespace

TVirtualTable* XMLToTabellaVirtuale(const QString& NomeFileXML, const TProgressCallBack& ProgressCallBack)
{
    if (!Connesso())
        return nullptr;
    if (!QFile::exists(NomeFileXML)) {
        ViewMessaggio({QStringLiteral("Nome funzione: XMLToTabellaVirtuale"), QStringLiteral("File XML non trovato: ") + NomeFileXML});
        return nullptr;
    }
    // Declared outside the try so that the handler can still reach a table already registered with
    // UniDB, which the end of the block would not free.
    TVirtualTable* R = nullptr;
    try {
        // L holds the rows with the file's own field kinds and goes away at the end of the block.
        // R is built from the column list with the program's kinds, and CopiaDataSet carries the
        // values across by name.
        TVirtualTable L;
        TListaCampiDef lista;
        if (CaricaFileXML(QStringLiteral("XMLToTabellaVirtuale"), NomeFileXML, L, lista, ProgressCallBack)) {
            R = CreaTabellaVirtuale(lista);
            if (R && !CopiaDataSet(&L, R, ProgressCallBack))
                UniDB->ChiudiDataSet(R);
            // The copy moves R's cursor as it appends, so it is brought back for a caller that
            // reads from the start.
            if (R)
                R->First();
        }
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("XMLToTabellaVirtuale"), {QStringLiteral("Nome file XML: ") + NomeFileXML});
        UniDB->ChiudiDataSet(R);
    }
    // CopiaDataSet has already sent the closing call when it ran; this one serves the case in
    // which the file was refused after its progress text had been shown.
    Fine(ProgressCallBack);
    return R;
}

bool XMLToTabella(const QString& NomeFileXML, const QString& NomeTabella, const TProgressCallBack& ProgressCallBack)
{
    if (!Connesso())
        return false;
    if (!QFile::exists(NomeFileXML)) {
        ViewMessaggio({QStringLiteral("Nome funzione: XMLToTabella"), QStringLiteral("File XML non trovato: ") + NomeFileXML});
        return false;
    }
    // The import only creates tables and never adds to one. CreaTabella would also answer false,
    // but without telling the operator why.
    if (EsisteTabella(NomeTabella)) {
        ViewMessaggio({QStringLiteral("Nome funzione: XMLToTabella"), QStringLiteral("Impossibile creare la tabella: ") + NomeTabella,
                       QStringLiteral("Tabella già presente"), QStringLiteral("Nome file XML: ") + NomeFileXML});
        return false;
    }
    bool ok = false;
    try {
        TVirtualTable L;
        TListaCampiDef lista;
        // The file is read and its columns checked before the transaction opens, so a long read
        // holds nothing in the database and a refused file leaves nothing to undo.
        if (CaricaFileXML(QStringLiteral("XMLToTabella"), NomeFileXML, L, lista, ProgressCallBack)) {
            // the table and its rows come together or not at all: a half-filled table would
            // only stop the next attempt
            ok = InTransazione([&]() {
                if (!CreaTabella(NomeTabella, lista))
                    return false;
                TUniTable* T = UniDB->ApriTabella(NomeTabella, QString(), true, false, true, true);
                if (!T)
                    return false;
                // CopiaDataSet logs its own exceptions and answers false, so it is this value,
                // passed on by the lambda, that makes InTransazione roll back the rows and the new
                // table. T is closed before the transaction ends.
                const bool copiato = CopiaDataSet(&L, T, ProgressCallBack);
                UniDB->ChiudiDataSet(T);
                return copiato;
            });
        }
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("XMLToTabella"),
                              {QStringLiteral("Nome file XML: ") + NomeFileXML, QStringLiteral("Nome tabella: ") + NomeTabella});
        ok = false;
    }
    Fine(ProgressCallBack);
    return ok;
}

