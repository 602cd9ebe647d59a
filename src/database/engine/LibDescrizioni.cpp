/*
 * Reads and writes descriptions by key in the trace table, and rebuilds the per-database copy of
 * the registry table that lookups read. The routines first resolve their table name and check the
 * connection, and give up quietly when either is missing. Keys and descriptions travel as bound
 * parameters, while table names are joined into the SQL text.
 */
#include "database/engine/LibDescrizioni.h"

#include "database/engine/LibDB.h"
#include "database/schema/LibDbSchema.h"
#include "database/definitions/LibResUtils.h"
#include "database/schema/SchemaInterno.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"

using namespace schemainterno;

std::function<void()> AggiornaLookupMainForm;

bool SalvaDescrizione(const QString& Chiave, const QString& Descrizione)
{
    const QString tabella = GetNomeTabella(ID_RES_TRACE, meMessaggio);
    if (tabella.isEmpty() || !Connesso())
        return false;
    TUniQuery* q = UniDB->EseguiQuery(
        TIstruzioneSQL(QStringLiteral("select count(key1) from ") + tabella + QStringLiteral(" where key1 = ?"), {Chiave}),
        false, QString(), true);
    if (!q)
        return false;
    // A count query returns a row even when nothing matches, so the number in it decides: 0 leads
    // to the insert, 1 or more to the update.
    const bool esiste = q->RecordCount() > 0 && q->Fields(0).AsInteger() > 0;
    UniDB->ChiudiDataSet(q);
    const TIstruzioneSQL sql =
        esiste ? TIstruzioneSQL(QStringLiteral("update ") + tabella + QStringLiteral(" set key1 = ?, descriz = ? where key1 = ?"),
                                {Chiave, Descrizione, Chiave})
               : TIstruzioneSQL(QStringLiteral("insert into ") + tabella + QStringLiteral(" (key1, descriz) values (?, ?)"),
                                {Chiave, Descrizione});
    return UniDB->EseguiSQL(sql, QStringList{tabella}, QString(), QStringLiteral("SalvaDescrizione"), true);
}

QString LeggiDescrizione(const QString& Chiave)
{
    const QString tabella = GetNomeTabella(ID_RES_TRACE, meMessaggio);
    if (tabella.isEmpty() || Chiave.isEmpty() || !Connesso())
        return QString();
    TUniQuery* q = UniDB->EseguiQuery(
        TIstruzioneSQL(QStringLiteral("select descriz from ") + tabella + QStringLiteral(" where key1 = ?"), {Chiave}), false,
        QString(), false);
    if (!q)
        return QString();
    // The text is taken out before the data set is closed, as q must not be used afterwards. A
    // missing key and an empty description both come back as empty text.
    const QString r = q->RecordCount() > 0 ? q->Fields(0).AsString() : QString();
    UniDB->ChiudiDataSet(q);
    return r;
}

void AggiornaTabellaLookupAnagraficaUnica()
{
    try {
        const QString tabella = GetNomeTabella(0, meNessuno);
        if (tabella.isEmpty() || !Connesso())
            return;
        // The database's name becomes part of an identifier: plain characters only.
        QString database = UniDB->Database().toLower();
        // After lowering, "Studio-2025.db" becomes "studio_2025_db"; accented letters turn into
        // underscores too.
        for (QChar& c : database)
            if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))))
                c = QLatin1Char('_');
        const QString lookup = QStringLiteral("#") + (tabella + QStringLiteral("_") + database).toLower();
        // Set ahead of the drop so that, if the drop raises, the catch block can log which table
        // was involved.
        PrgConf.LookupAU.NomeTabella = lookup;
        if (UniDB->EsisteTabella(lookup, false))
            EseguiDDL(QStringLiteral("drop table ") + lookup, lookup, QStringLiteral("Elimina tabella: ") + lookup,
                      QStringLiteral("EliminaTabella"));
        // From here the name stays empty until the creation succeeds, so a failed creation leaves
        // no name pointing at a table that is gone.
        PrgConf.LookupAU.NomeTabella.clear();
        const QString sql = QStringLiteral("create table ") + lookup
                            + QStringLiteral(" as select key1, part_iva, cogn_rag_s, nome from ") + tabella;
        if (EseguiDDL(sql, lookup, QStringLiteral("Crea tabella: ") + lookup, QStringLiteral("CreaTabellaTemp")))
            PrgConf.LookupAU.NomeTabella = lookup;
        // Called after a failed creation too, so the main window can react to the empty name
        // instead of going on with the dropped table.
        if (AggiornaLookupMainForm)
            AggiornaLookupMainForm();
    } catch (...) {
        LogEccezione(QStringLiteral("AggiornaTabellaLookupAnagraficaUnica"),
                     QStringLiteral("LookupAU: ") + PrgConf.LookupAU.NomeTabella);
        PrgConf.LookupAU.NomeTabella.clear();
    }
}
