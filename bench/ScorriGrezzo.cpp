// The baseline of bench_confronti's memory line: a process of its own, with nothing but
// Qt's SQL module, walking the large table with a raw forward cursor as the benchmark's
// in-process raw walk does. It prints its own peak resident memory.
//
//   bench_scorri_grezzo --server S --database D --righe N [--cache C]
//   (S sqlite:FOLDER or HOST:PORT, user in DZ_PG_USER; C: ours, as "pragma cache_size"
//   gives it; without it SQLite as it ships)

#include "Argomenti.h"
#include "Grezzo.h"
#include "Misure.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString server, database, cache;
    int righe = 0;
    argomenti::TArgomenti argomenti(QStringLiteral("bench_scorri_grezzo"),
                                    QStringLiteral("--server S --database D --righe N [--cache C]"));
    argomenti.Testo(QStringLiteral("--server"), server)
        .Testo(QStringLiteral("--database"), database)
        .Intero(QStringLiteral("--righe"), righe, 1)
        .Testo(QStringLiteral("--cache"), cache)
        .LeggiOEsci(argc, argv);
    if (server.isEmpty() || database.isEmpty() || righe == 0)
        argomenti.Rifiuta(QStringLiteral("servono --server, --database e --righe"));
    bool fatto = false;
    {
        const grezzo::TNome nome(QStringLiteral("grezza"));
        QSqlDatabase db;
        fatto = grezzo::connetti(db, nome.nome, server, qEnvironmentVariable("DZ_PG_USER", QStringLiteral("postgres")),
                                 database, cache) &&
                grezzo::scorri(db, QStringLiteral("grande"), righe);
    }
    if (!fatto)
        return 1;
    std::printf("%lld\n", static_cast<long long>(misure::piccoResidenteKb()));
    return 0;
}
