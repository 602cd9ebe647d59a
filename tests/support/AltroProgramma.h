#pragma once
// Another program on the same database: a plain Qt SQL connection, none of the program's
// layer (no dialect, no change log kept, no retry), writing with its own SQL.

#include "database/engine/UniConnection.h"
#include "support/TestSupport.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <gtest/gtest.h>

namespace testsupport {

class AltroProgramma {
public:
    // On the database the connection works in, as the login given (PostgreSQL; empty: the
    // test server's).
    explicit AltroProgramma(const TUniConnection& c, const QString& login = QString())
        : m_nome(UniqueName(QStringLiteral("altro_programma")))
    {
        const bool sqlite = c.Motore() == TMotoreDB::SQLite;
        QSqlDatabase db = QSqlDatabase::addDatabase(sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), m_nome);
        if (sqlite) {
            db.setDatabaseName(c.FileDatabase());
        } else {
            const PgServer s = TestPgServer();
            db.setHostName(s.host);
            db.setPort(s.port);
            db.setUserName(login.isEmpty() ? s.user : login);
            db.setDatabaseName(c.Database());
        }
        m_aperta = db.open();
        EXPECT_TRUE(m_aperta) << db.lastError().text().toStdString();
        if (m_aperta && sqlite)
            Esegui(QStringLiteral("pragma busy_timeout = 10000"));
    }
    ~AltroProgramma()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_nome, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_nome);
    }
    AltroProgramma(const AltroProgramma&) = delete;
    AltroProgramma& operator=(const AltroProgramma&) = delete;

    // The statement's error; empty when it ran.
    QString Prova(const QString& sql, const QVariantList& valori = {})
    {
        QSqlQuery q(QSqlDatabase::database(m_nome, false));
        // what has no values is sent as it stands (PostgreSQL prepares no DDL nor begin)
        if (valori.isEmpty())
            return q.exec(sql) ? QString() : q.lastError().text();
        if (!q.prepare(sql))
            return q.lastError().text();
        for (int i = 0; i < valori.size(); ++i)
            q.bindValue(i, valori[i]);
        return q.exec() ? QString() : q.lastError().text();
    }
    // A statement that must run.
    void Esegui(const QString& sql, const QVariantList& valori = {})
    {
        const QString errore = Prova(sql, valori);
        EXPECT_TRUE(errore.isEmpty()) << sql.toStdString() << ": " << errore.toStdString();
    }
    // A copy of the table with its rows, made as a tool that restores tables makes it: the
    // same columns, types and collations (SQLite: the table's own statement), no trigger.
    void Copia(const QString& tabella, const QString& copia)
    {
        QSqlDatabase db = QSqlDatabase::database(m_nome, false);
        if (db.driverName() == QLatin1String("QPSQL")) {
            Esegui(QStringLiteral("create table %1 (like %2 including all)").arg(copia, tabella));
        } else {
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QStringLiteral("select sql from sqlite_master where type = 'table' and name = '%1'")
                                   .arg(tabella))
                        && q.next())
                << tabella.toStdString();
            QString sql = q.value(0).toString();
            const qsizetype nome = sql.indexOf(tabella, 0, Qt::CaseInsensitive);
            ASSERT_GE(nome, 0) << sql.toStdString();
            Esegui(sql.replace(nome, tabella.size(), copia));
        }
        Esegui(QStringLiteral("insert into %1 select * from %2").arg(copia, tabella));
    }

private:
    QString m_nome;
    bool m_aperta = false;
};

} // namespace testsupport
