// Another workstation holding a lock until it is killed.
//   <server> <server user> <database> <user> <computer> <code> key <identifier>
//       takes a key lock;
//   <server> <server user> <database> <user> <computer> <code> tabella <name>
//       takes a table (or named operation) lock;
//   <server> <server user> <database> <user> <computer> <code> full
//       takes the full lock;
//   <server> <server user> <database> <user> <computer> <code> semaforo
//       holds the list's semaphore.
// Prints "pronto" once it holds, then waits.
//   <server> <server user> <database> <user> <computer> <code> prova <identifier>
//       asks for a key lock once and ends, printing the result and, on the next
//       lines, why no wait can help (empty when none).

#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "database/engine/UniConnection.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 8)
        return 64;
    TParametriServer server;
    if (!InterpretaServer(a.at(1), a.at(2), QString(), QStringLiteral("auServer"), server))
        return 64;
    const TIdentitaLock io{a.at(4), a.at(5), a.at(6), QStringLiteral("Prova"), QStringLiteral("2025"),
                           IstanzaProcessoLock()};
    TLocks locks(CreaLockBackend(server, a.at(3)), io);
    if (!locks.CreaTabellaLocks() || !locks.ApriTabellaLocks())
        return 2;
    if (a.at(7) == QLatin1String("prova")) {
        if (a.size() < 9)
            return 64;
        const int r = locks.StartLockKey(a.at(8), QStringLiteral("Prova di un altro utente"), 5000);
        std::printf("%d\n%s\n", r, locks.ErroreDefinitivo().toUtf8().constData());
        return 0;
    }
    if (a.at(7) == QLatin1String("key")) {
        if (a.size() < 9 || locks.StartLockKey(a.at(8), QStringLiteral("Tenuto dal processo di prova"), 5000) != 0)
            return 3;
    } else if (a.at(7) == QLatin1String("tabella")) {
        if (a.size() < 9 || locks.StartLockTabella(a.at(8), QStringLiteral("Tenuta dal processo di prova"), 5000) != 0)
            return 3;
    } else if (a.at(7) == QLatin1String("full")) {
        if (locks.StartLockFull(QStringLiteral("Tenuto dal processo di prova"), 5000) != 0)
            return 3;
    } else if (a.at(7) == QLatin1String("semaforo")) {
        if (!locks.Backend().ProvaSemaforo())
            return 3;
    } else {
        return 64;
    }
    std::puts("pronto");
    std::fflush(stdout);
    for (;;)
        ::pause();
}
