#pragma once
// The raw side of bench_confronti, Qt's SQL module alone: shared by the benchmark and by
// bench_scorri_grezzo, the process of its own that walks for the memory line.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cstdio>
#include <utility>

namespace grezzo {

// A connection's name, given back when it goes: after the connection, however the work
// using it ends.
struct TNome {
    explicit TNome(QString n) : nome(std::move(n)) {}
    ~TNome() { QSqlDatabase::removeDatabase(nome); }
    TNome(const TNome&) = delete;
    TNome& operator=(const TNome&) = delete;
    const QString nome;
};

// A connection named nome to the database of server ("sqlite:FOLDER" or HOST:PORT). SQLite:
// with a cache (as "pragma cache_size" gives it for ours) set as ours sets its sessions;
// without one, as SQLite ships (nothing set).
inline bool connetti(QSqlDatabase& db, const QString& nome, const QString& server, const QString& utente,
                     const QString& database, const QString& cache)
{
    const bool sqlite = server.startsWith(QLatin1String("sqlite:"));
    db = QSqlDatabase::addDatabase(sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), nome);
    if (sqlite) {
        db.setDatabaseName(server.mid(7) + QLatin1Char('/') + database + QStringLiteral(".db"));
    } else {
        db.setHostName(server.section(QLatin1Char(':'), 0, 0));
        db.setPort(server.section(QLatin1Char(':'), 1, 1).toInt());
        db.setUserName(utente);
        db.setDatabaseName(database);
    }
    if (!db.open()) {
        std::fprintf(stderr, "connessione grezza: %s\n", qPrintable(db.lastError().text()));
        return false;
    }
    QSqlQuery q(db);
    if (sqlite && !cache.isEmpty() &&
        (!q.exec(QStringLiteral("pragma synchronous = normal")) ||
         !q.exec(QStringLiteral("pragma cache_size = %1").arg(cache.toLongLong())))) {
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

// The table walked with a forward cursor, each row's amount and description read.
inline bool scorri(QSqlDatabase& db, const QString& tabella, int attese)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select * from ") + tabella + QStringLiteral(" order by key1, key2"))) {
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
        return false;
    }
    double somma = 0;
    qint64 lunghezze = 0;
    int n = 0;
    while (q.next()) {
        somma += q.value(4).toDouble();
        lunghezze += q.value(2).toString().size();
        ++n;
    }
    if (n != attese || somma <= 0 || lunghezze <= 0) {
        std::fprintf(stderr, "scorrimento grezzo: %d righe lette, %d attese\n", n, attese);
        return false;
    }
    return true;
}

} // namespace grezzo
