#pragma once
// The Google Benchmark options of a benchmark program ("--benchmark_..."), handed to the
// library once the program's own were read: one the library does not take (a misspelt
// name, a value it cannot read) is refused as the program's own are.

#include "Argomenti.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <vector>

namespace argomenti {

inline const QString PREFISSO_BENCHMARK = QStringLiteral("--benchmark_");

inline void AvviaBenchmark(const TArgomenti& a, const char* argv0, const QStringList& opzioni)
{
    // the library may keep what it is given for the whole run
    static std::vector<QByteArray> testi;
    static std::vector<char*> argv;
    testi = {QByteArray(argv0)};
    for (const QString& o : opzioni)
        testi.push_back(o.toLocal8Bit());
    argv.clear();
    for (QByteArray& t : testi)
        argv.push_back(t.data());
    argv.push_back(nullptr);
    int argc = int(testi.size());
    benchmark::Initialize(&argc, argv.data());
    if (argc > 1)
        a.Rifiuta(QStringLiteral("opzione non accettata da Google Benchmark: %1").arg(QString::fromLocal8Bit(argv[1])));
}

} // namespace argomenti
