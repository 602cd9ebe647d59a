// The program's start to its main window beside a bare Qt main window's, each a
// process of its own on the offscreen platform, in one run: the first start (a new
// base folder, the database made and filled) and a warm one (the same folder again).
// Each row prints ours, the baseline and their ratio (medians). A start that fails ends
// the program with the line naming it and 1, the run's folders removed.
//
//   bench_avvio [--giri N]

#include "Argomenti.h"
#include "Esito.h"
#include "Misure.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using misure::mediana;

namespace {

const char* const RIGA = "Finestra principale:";

// Milliseconds from the start of the process to the line that says its main window is
// shown; the process is then left to close by itself.
double avvia(const QString& programma, const QString& cartella)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("DZ_CHIUDI_DOPO_MS"), QStringLiteral("0"));
    env.insert(QStringLiteral("DZ_RETE_SOLO_LOOPBACK"), QStringLiteral("1"));
    env.insert(QStringLiteral("TMPDIR"), cartella + QStringLiteral("/tmp"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), cartella + QStringLiteral("/run"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), cartella + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), cartella + QStringLiteral("/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cartella + QStringLiteral("/cache"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer t;
    t.start();
    p.start(programma, {});
    QByteArray letto;
    double ms = -1;
    while (p.waitForReadyRead(120000) || p.state() == QProcess::Running) {
        letto += p.readAllStandardOutput();
        if (letto.contains(RIGA)) {
            ms = double(t.nsecsElapsed()) / 1e6;
            break;
        }
        if (p.state() != QProcess::Running)
            break;
    }
    if (!p.waitForFinished(120000))
        p.kill();
    if (ms < 0) {
        std::fprintf(stderr, "%s\n%s\n", letto.constData(), p.readAllStandardError().constData());
        esito::Fallisce(programma + QStringLiteral(" non ha mostrato la finestra"));
    }
    return ms;
}

// A base folder as tools/run makes it: the program and the shipped files to load.
QString installa(const QString& radice)
{
    const QString app = radice + QStringLiteral("/base/Telvacor/Rivoroz/");
    QDir().mkpath(app + QStringLiteral("ImportaDati"));
    for (const char* c : {"/tmp", "/run", "/config", "/share", "/cache"}) {
        QDir().mkpath(radice + QLatin1String(c));
        QFile::setPermissions(radice + QLatin1String(c), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString programma = app + QStringLiteral("dazaderuvuved770");
    if (!QFile::copy(QStringLiteral(DZ_PROGRAMMA), programma))
        esito::Fallisce(QStringLiteral("programma non copiato in ") + app);
    const QDir dati(QStringLiteral(DZ_DATA_DIR));
    for (const QString& n : dati.entryList(QDir::Files))
        if (!n.startsWith(QLatin1String("README")))
            if (!QFile::copy(dati.filePath(n), app + QStringLiteral("ImportaDati/") + n))
                esito::Fallisce(QStringLiteral("%1 non copiato in %2ImportaDati").arg(n, app));
    return programma;
}

void riga(const char* lavoro, double nostro, double base, double obiettivo)
{
    const double rapporto = nostro / base;
    std::printf("%-52s %11.0f ms %11.0f ms %7.2f  (obiettivo %.1f: %s)\n", lavoro, nostro, base, rapporto, obiettivo,
                rapporto <= obiettivo ? "raggiunto" : "NON raggiunto");
}

int confronti(int giri)
{
    const QString vuota = QStringLiteral(DZ_FINESTRA_VUOTA);
    QTemporaryDir cartellaVuota;
    avvia(vuota, cartellaVuota.path()); // the libraries into the page cache, for both
    std::vector<double> primo, caldo, base;
    for (int i = 0; i < giri; ++i) {
        QTemporaryDir cartella;
        const QString programma = installa(cartella.path());
        primo.push_back(avvia(programma, cartella.path()));
        caldo.push_back(avvia(programma, cartella.path()));
        base.push_back(avvia(vuota, cartellaVuota.path()));
    }
    std::printf("%-52s %14s %14s %7s\n", "lavoro", "nostro", "base", "rapporto");
    riga("primo avvio su database vuoto, fino alla finestra", mediana(primo), mediana(base), 4.0);
    riga("avvio successivo, fino alla finestra", mediana(caldo), mediana(base), 2.0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int giri = 5;
    argomenti::TArgomenti(QStringLiteral("bench_avvio"), QStringLiteral("[--giri N]"))
        .Intero(QStringLiteral("--giri"), giri, 1)
        .LeggiOEsci(argc, argv);
    return esito::Esegui("bench_avvio", [giri] { return confronti(giri); });
}
