#pragma once
// The engines a benchmark measures: SQLite in a folder of the run, and PostgreSQL when
// DZ_PG_PORT names a server (tools/bench starts one); each gets a database of the run.

#include "database/engine/LibDB.h"

#include <QCoreApplication>
#include <cstdio>
#include <memory>
#include <vector>

namespace misure {

struct Motore {
    QString nome;
    TMotoreDB motore;
    QString server;
    QString utente;
    QString database;
    QString cache; // SQLite: our sessions' "pragma cache_size", for raw connections set alike

    QString autenticazione() const { return motore == TMotoreDB::SQLite ? QString() : QStringLiteral("auServer"); }
};

inline std::vector<Motore> Motori(const QString& cartellaSQLite)
{
    std::vector<Motore> motori{{QStringLiteral("SQLite"), TMotoreDB::SQLite, QStringLiteral("sqlite:") + cartellaSQLite,
                                QString(), QString(), QString()}};
    if (!qEnvironmentVariable("DZ_PG_PORT").isEmpty())
        motori.push_back({QStringLiteral("PostgreSQL"), TMotoreDB::PostgreSQL,
                          qEnvironmentVariable("DZ_PG_HOST", QStringLiteral("127.0.0.1")) + QLatin1Char(':')
                              + qEnvironmentVariable("DZ_PG_PORT"),
                          qEnvironmentVariable("DZ_PG_USER", QStringLiteral("postgres")), QString(), QString()});
    else
        std::fprintf(stderr, "DZ_PG_PORT non impostata: misuro solo SQLite (tools/bench avvia PostgreSQL)\n");
    return motori;
}

inline std::unique_ptr<TUniDB> Connetti(const Motore& m)
{
    auto db = std::make_unique<TUniDB>();
    if (!db->ConnettiServer(m.server, m.utente, QString(), m.autenticazione()) || !db->ConnettiDatabase(m.database))
        return nullptr;
    return db;
}

// A new database of the run on the engine, named from the prefix; false when it cannot be made.
inline bool CreaDatabase(Motore& m, const QString& prefisso)
{
    m.database = prefisso + QStringLiteral("_%1").arg(QCoreApplication::applicationPid());
    TUniDB crea;
    if (!crea.ConnettiServer(m.server, m.utente, QString(), m.autenticazione()) || !crea.CreaDatabase(m.database)) {
        std::fprintf(stderr, "impossibile creare il database su %s\n", qPrintable(m.nome));
        return false;
    }
    return true;
}

inline void EliminaDatabase(const Motore& m)
{
    TUniDB elimina;
    if (elimina.ConnettiServer(m.server, m.utente, QString(), m.autenticazione()))
        elimina.EliminaDatabase(m.database);
}

// The program's database (UniDB) while the work lasts, however it ends.
class TDatabaseAttivo {
public:
    explicit TDatabaseAttivo(TUniDB& db) { UniDB = &db; }
    ~TDatabaseAttivo() { UniDB = nullptr; }
    TDatabaseAttivo(const TDatabaseAttivo&) = delete;
    TDatabaseAttivo& operator=(const TDatabaseAttivo&) = delete;
};

// The run's database on an engine, dropped when the work that made it leaves, however it
// leaves (its sessions closed first: declared before them). A server already gone keeps it.
class TDatabaseDellaProva {
public:
    explicit TDatabaseDellaProva(const Motore& m) : m_motore(m) {}
    ~TDatabaseDellaProva()
    {
        try {
            EliminaDatabase(m_motore);
        } catch (...) {
        }
    }
    TDatabaseDellaProva(const TDatabaseDellaProva&) = delete;
    TDatabaseDellaProva& operator=(const TDatabaseDellaProva&) = delete;

private:
    const Motore& m_motore;
};

} // namespace misure
