#pragma once
// The table import of another workstation, run in the helper process of the database
// tests (helper/ImportaHelper.cxx): the table it writes into and the one its file is
// written from, the process started on the test database and the lines it prints.

#include "database/engine/LibDB.h"
#include "database/engine/UniConnection.h"

#include <QProcess>
#include <functional>
#include <memory>
#include <vector>

// zz_importa with the rows (key, 1, "PRIMA n") for n from 1 to righe, and zz_fonte
// empty; both (key1, key2, nome).
inline void CreaTabelleImporta(TUniDB& db, int righe, const std::function<QString(int)>& chiave)
{
    for (const char* t : {"zz_importa", "zz_fonte"})
        db.Connessione()->Esegui(
            QStringLiteral("create table %1 (key1 varchar(16), key2 decimal(6,0), nome varchar(30))").arg(QLatin1String(t)));
    std::vector<QVariantList> valori;
    for (int i = 1; i <= righe; ++i)
        valori.push_back({chiave(i), 1, QStringLiteral("PRIMA %1").arg(i)});
    db.Connessione()->InserisciRighe(QStringLiteral("zz_importa"), {"key1", "key2", "nome"}, valori);
}

// The next line the helper prints, without its end; empty when it ended first.
inline QByteArray RigaImportaHelper(QProcess& p)
{
    while (!p.canReadLine() && p.state() == QProcess::Running)
        p.waitForReadyRead(60000);
    return p.readLine().trimmed();
}

// The helper started with its arguments (server, user, database, table, file, stop...).
inline std::unique_ptr<QProcess> AvviaImportaHelper(const QStringList& argomenti)
{
    auto p = std::make_unique<QProcess>();
    p->start(QStringLiteral(DZ_IMPORTA_HELPER), argomenti);
    p->waitForStarted(30000);
    return p;
}
