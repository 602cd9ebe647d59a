// Another workstation holding a lock until it is killed.
//   <database> <user> <computer> <code> key <identifier>   takes a key lock
//   <database> <user> <computer> <code> semaforo           holds the list's semaphore
// <database> is "file:<database file>". Prints "pronto" once it holds, then waits.

#include "database/LibLockBackend.h"
#include "database/LibLockUtils.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

namespace {

std::unique_ptr<TLockBackend> backend(const QString& database)
{
    if (database.startsWith(QLatin1String("file:")))
        return CreaLockBackendFile(database.mid(5), QStringLiteral("##sem_prova"), QStringLiteral("locks_prova"));
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 6)
        return 64;
    auto b = backend(a.at(1));
    if (!b)
        return 64;
    const TIdentitaLock io{a.at(2), a.at(3), a.at(4), QStringLiteral("Prova"), QStringLiteral("2025")};
    TLocks locks(std::move(b), io);
    if (!locks.CreaTabellaLocks() || !locks.ApriTabellaLocks())
        return 2;
    if (a.at(5) == QLatin1String("key")) {
        if (a.size() < 7 || locks.StartLockKey(a.at(6), QStringLiteral("Tenuto dal processo di prova"), 5000) != 0)
            return 3;
    } else if (a.at(5) == QLatin1String("semaforo")) {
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
