#pragma once
// Timing helpers shared by the benchmarks, and the line each comparison prints: the
// work, ours, the baseline, their ratio and the goal.

#include <QElapsedTimer>
#include <QString>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace misure {

inline double millisecondi(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

inline double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

inline void stampa(const QString& lavoro, const QString& nostro, const QString& base, double rapporto, double obiettivo)
{
    std::printf("%-52s %14s %14s %7.2f  (obiettivo %.1f: %s)\n", qPrintable(lavoro), qPrintable(nostro), qPrintable(base),
                rapporto, obiettivo, rapporto <= obiettivo ? "raggiunto" : "NON raggiunto");
    std::fflush(stdout);
}

// Ours and the baseline in turn; the medians and the median of the ratios pair by
// pair. Each side returns the milliseconds of its timed part.
inline void confronta(const QString& lavoro, int giri, double obiettivo, const std::function<double(int)>& nostro,
                      const std::function<double(int)>& grezzo)
{
    std::vector<double> n, g, r;
    nostro(-1); // warm-up: caches, the catalogue, the file in memory
    grezzo(-1);
    for (int i = 0; i < giri; ++i) {
        n.push_back(nostro(i));
        g.push_back(grezzo(i));
        r.push_back(n.back() / g.back());
    }
    stampa(lavoro, QStringLiteral("%1 ms").arg(mediana(n), 0, 'f', 0), QStringLiteral("%1 ms").arg(mediana(g), 0, 'f', 0),
           mediana(r), obiettivo);
}

// The whole of f timed.
inline std::function<double(int)> tutto(const std::function<void()>& f)
{
    return [f](int) { return millisecondi(f); };
}

// The peak resident memory of this process so far, in KB (VmHWM). A child reports its own:
// the parent's rusage of a child started by vfork and exec counts the parent's memory too.
inline qint64 piccoResidenteKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& r : f.readAll().split('\n'))
        if (r.startsWith("VmHWM:"))
            return r.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

} // namespace misure
