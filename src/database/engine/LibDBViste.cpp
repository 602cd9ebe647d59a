/*
 * Tells views from base tables by asking the connected engine's own catalogue, and builds a text
 * match for columns of any type. The base table list is the full table list less the views, so it
 * exists just when both lists could be read. The engine kind picks the SQL dialect in both the
 * view query and the match.
 */
#include "database/engine/LibDBViste.h"

#include "database/engine/LibDBApi.h"
#include "frame/LibMessaggi.h"
#include "platform/EventGuard.h"

std::optional<QStringList> GetListaViste()
{
    if (!UniDB || !UniDB->Connesso() || !UniDB->Connessione())
        return std::nullopt;
    try {
        // Kind 'v' covers plain views; PostgreSQL keeps materialized views under another kind, so
        // they are not listed here.
        const QString sql = UniDB->Motore() == TMotoreDB::PostgreSQL
                                ? QStringLiteral("select c.relname::text from pg_class c join pg_namespace n on "
                                                 "n.oid = c.relnamespace where n.nspname = current_schema() and "
                                                 "c.relkind = 'v'")
                                : QStringLiteral("select name from sqlite_master where type = 'view'");
        QStringList out;
        for (const auto& riga : UniDB->Connessione()->Interroga(sql).Righe)
            out << riga.value(0).toString();
        return out;
    } catch (...) {
        // A silent abort goes on up unlogged; other failures are logged and become nullopt.
        if (IsSilentAbort(std::current_exception()))
            throw;
        LogEccezione(QStringLiteral("GetListaViste"));
        return std::nullopt;
    }
}

std::optional<QStringList> GetListaTabelleBase()
{
    std::optional<QStringList> tabelle = GetListaTabelle(QString(), false);
    const std::optional<QStringList> viste = GetListaViste();
    // An unreadable view list must not pass for an empty one, or the views would be returned as
    // tables.
    if (!tabelle || !viste)
        return std::nullopt;
    for (const QString& v : *viste)
        tabelle->removeAll(v);
    return tabelle;
}

QString CondizioneLikeTesto(const QString& Colonna)
{
    // PostgreSQL's like on a citext column read as text would tell letter case apart
    const bool postgres = UniDB && UniDB->Motore() == TMotoreDB::PostgreSQL;
    return QStringLiteral("cast(") + Colonna + (postgres ? QStringLiteral(" as text) ilike ?")
                                                         : QStringLiteral(" as text) like ?"));
}
