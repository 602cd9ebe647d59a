// The baseline of bench_confronti's memory line: a process of its own, with nothing but
// Qt's SQL module, walking the large table with a raw forward cursor as the benchmark's
// in-process raw walk does. It prints its own peak resident memory.
//
//   bench_scorri_grezzo SERVER DATABASE ROWS [CACHE]   (SERVER sqlite:FOLDER or HOST:PORT,
//                                                       user in DZ_PG_USER; CACHE: ours, as
//                                                       "pragma cache_size" gives it; without
//                                                       it SQLite as it ships)

#include "Grezzo.h"
#include "Misure.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 4) {
        std::fprintf(stderr, "uso: %s SERVER DATABASE RIGHE [CACHE]\n", argv[0]);
        return 2;
    }
    bool fatto = false;
    {
        QSqlDatabase db;
        fatto = grezzo::connetti(db, QStringLiteral("grezza"), a.value(1),
                                 qEnvironmentVariable("DZ_PG_USER", QStringLiteral("postgres")), a.value(2),
                                 a.value(4)) &&
                grezzo::scorri(db, QStringLiteral("grande"), a.value(3).toInt());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("grezza"));
    if (!fatto)
        return 1;
    std::printf("%lld\n", static_cast<long long>(misure::piccoResidenteKb()));
    return 0;
}
