// The 770 supply on SQLite and (with DZ_PG_PORT set) on PostgreSQL: the file of 1,000,
// 10,000 and 100,000 generated declarants (as an office's: a registry card, a frontispiece
// naming its signer and the intermediary, a few ST rows and an SF row of a recipient, the
// signer and the recipient with registry cards of their own), by two routes: the file
// written from the keys (GeneraFile770: no batch window, no lock per declarant), and
// "Generazione" as the operator runs it (the command, its batch window offscreen with
// "Seleziona tutti" and "Elabora", the lock manager the program opens on the database taking
// each declarant's lock), whose time runs from the command to the end of the file.
// Declarations per second in items_per_second and the ratios of the times at the end
// (linear growth keeps each near 10). Each size has a database of its own, which both
// routes write, and the sizes are written in turn, --giri rounds of them, so that a slow
// spell of the machine does not fall on one size only; in a round each size is written
// from the keys as many times as makes the declarations of the largest (ten supplies of
// 10,000 beside one of 100,000), so that every time measured spans the same stretch of the
// machine's noise, and their mean is the round's time; through "Generazione", as many
// times as make 10,000 (ten of 1,000, one of each larger). The least round counts, as a
// machine's other work only ever adds to a run. After the rounds, one "Generazione" of
// --inverso declarants (10,000 by default) with the grid sorted descending by its key
// heading, as an operator clicks it, beside the same size in the grid's own order: its
// file must equal that one's after record A (the writer sorts the declarations). Each file
// is read back as a reader of the supply counts it (header, a record B, D and E a
// declarant, trailer: 3N+2 records, the trailer's counts agreeing): a run that wrote less
// prints no figure of its own and the program ends with 1. Then 125,000 records through the
// writer, in turns (3 x --giri rounds), beside the same bytes written raw and beside the
// same records built, sorted and written in memory, on each engine: each round's two files
// compared whole, then ours, the baseline and their ratio. The first work that fails (a full
// disk, the server gone) ends the measuring: the figures measured before it are printed,
// then the line naming it, and the program ends with 1.
//
//   bench_telematico770 [--record N] [--giri N] [--dichiaranti 1000|10000|100000]
//                       [--inverso 0|1000|10000] [--benchmark_...]
//   (--dichiaranti: the largest file, 100000 by default; 10000 skips the longest runs;
//    --inverso 0 skips the run in reverse order, 1000 shortens it)
// Widgets need a platform: offscreen unless QT_QPA_PLATFORM names another.

#include "ArgomentiBenchmark.h"
#include "Esito.h"
#include "Misure.h"
#include "telematico770/Fornitura770.h"
#include "telematico770/RecordConfronto.h"
#include "database/engine/LibDB.h"
#include "frame/LibGlobals.h"
#include "platform/UiHeadless.h"
#include "product770/telematic/Elementi770.h"
#include "product770/telematic/Telematico770.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>

using fornitura770::Chiave;
using fornitura770::ContaRecord;
using fornitura770::ErroreFornitura;
using fornitura770::TArchivio;
using fornitura770::TConteggio;

namespace {

record770::TValori Valori;
int Giri = 3;
int MassimoDichiaranti = 100000;
int DichiarantiInverso = 10000;
// Some work was not done: no figure of it was printed, nothing after it was measured, and
// the program ends with 1 after the line naming the first.
bool Fallito = false;
QString PrimoFallimento;
UnattendedUiService* Servizio = nullptr;

QTemporaryDir& cartella()
{
    static QTemporaryDir d;
    return d;
}

// A database of the benchmark: one per engine and size, all open for the whole run, so
// that the sizes can be written in turn; UniDB is the one in use.
std::map<std::pair<QString, int>, TArchivio> Archivi;
// the least seconds of each supply written whole, by engine and size, and every round's:
// from the keys, and through "Generazione" (with the blocks read ahead of its last run)
std::map<std::pair<QString, int>, double> Secondi;
std::map<std::pair<QString, int>, QStringList> Giro;
std::map<std::pair<QString, int>, double> SecondiGenerazione;
std::map<std::pair<QString, int>, QStringList> GiroGenerazione;
std::map<std::pair<QString, int>, int> BlocchiGenerazione;
// the last file of "Generazione" of each engine and size, for the run in reverse order
std::map<std::pair<QString, int>, QString> FileGenerazione;

void Fallisce(const QString& perche)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", qPrintable(perche));
    if (!Fallito)
        PrimoFallimento = perche.section(QLatin1Char('\n'), 0, 0);
    Fallito = true;
}

QString Interruzione()
{
    return esito::Interruzione(Servizio->lines());
}

// The databases go (SQLite's with the temporary folder). Each is closed even when the
// server is gone, which then raises, once all were tried, as a database is dropped.
void ChiudiArchivi()
{
    UniDB = nullptr;
    std::exception_ptr primo;
    for (auto& [chiave, a] : Archivi) {
        try {
            fornitura770::Elimina(a);
        } catch (...) {
            if (!primo)
                primo = std::current_exception();
        }
    }
    Archivi.clear();
    if (primo)
        std::rethrow_exception(primo);
}

// The database of the engine for n declarants, made at the first call, in use from now on;
// nullptr when it could not be made.
TArchivio* UsaArchivio(const QString& motore, int n)
{
    auto it = Archivi.find({motore, n});
    if (it == Archivi.end()) {
        it = Archivi.emplace(std::make_pair(motore, n), TArchivio()).first;
        it->second.Pronto = fornitura770::Prepara(it->second, motore, cartella().path(), Valori);
    }
    if (!it->second.Pronto) {
        UniDB = nullptr;
        return nullptr;
    }
    UniDB = it->second.Db.get();
    return &it->second;
}

// Any database of the engine (the writer's work needs only its tables).
TArchivio* UsaMotore(const QString& motore)
{
    for (auto& [chiave, a] : Archivi)
        if (chiave.first == motore && a.Pronto)
            return UsaArchivio(motore, chiave.second);
    return UsaArchivio(motore, 0);
}

// The archive of the engine for n declarants with all of them in it; nullptr, the failure
// told, when it could not be made.
TArchivio* ArchivioPieno(benchmark::State& s, const QString& motore, int n)
{
    TArchivio* archivio = UsaArchivio(motore, n);
    if (!archivio) {
        Fallisce(QStringLiteral("archivio %1 non preparato").arg(motore));
        s.SkipWithError("archivio non preparato");
        return nullptr;
    }
    if (!fornitura770::Dichiaranti(*archivio, n, Valori)) {
        Fallisce(QStringLiteral("%1: dichiaranti non inseriti").arg(motore));
        s.SkipWithError("dichiaranti non inseriti");
        return nullptr;
    }
    return archivio;
}

// The least of the rounds, and the round's time among them.
void Registra(std::map<std::pair<QString, int>, double>& minimi, std::map<std::pair<QString, int>, QStringList>& giri,
              const std::pair<QString, int>& chiave, double secondi)
{
    const auto prima = minimi.find(chiave);
    if (prima == minimi.end() || secondi < prima->second)
        minimi[chiave] = secondi;
    giri[chiave] << QString::number(secondi, 'f', 2);
}

// One round of the supply of n declarants: written Volte times, their mean the round's time.
void MisuraFornitura(benchmark::State& s, const QString& motore, int n, int volte)
{
    if (!ArchivioPieno(s, motore, n))
        return;
    QStringList chiavi;
    for (int i = 0; i < n; ++i)
        chiavi << Chiave(i);
    const QString file = cartella().path() + QStringLiteral("/770.tel");
    for (auto _ : s) {
        double totale = 0;
        QString errore;
        for (int v = 0; v < volte && errore.isEmpty(); ++v) {
            QFile::remove(file);
            const auto inizio = std::chrono::steady_clock::now();
            const bool scritto = GeneraFile770(file, chiavi);
            totale += std::chrono::duration<double>(std::chrono::steady_clock::now() - inizio).count();
            s.PauseTiming();
            errore = scritto ? ErroreFornitura(file, n)
                             : QStringLiteral("file non scritto") + esito::UltimoErrore(Servizio->lines());
            if (errore.isEmpty() && DichiarazioniEscluse770() != 0)
                errore = QStringLiteral("%1 dichiarazioni escluse").arg(DichiarazioniEscluse770());
            s.ResumeTiming();
        }
        if (!errore.isEmpty()) {
            QStringList avvisi = AvvisiGenerazione770().mid(0, 3);
            Fallisce(QStringLiteral("%1, %2 dichiaranti: %3").arg(motore).arg(n).arg(errore)
                     + (avvisi.isEmpty() ? QString() : QStringLiteral("\n  ") + avvisi.join(QStringLiteral("\n  "))));
            s.SkipWithError(qPrintable(errore));
            Secondi.erase({motore, n});
            break;
        }
        Registra(Secondi, Giro, {motore, n}, totale / volte);
    }
    QFile::remove(file);
    s.SetItemsProcessed(s.iterations() * n * volte);
}

// One round of "Generazione" of n declarants: run Volte times, their mean the round's time.
// The file of the last run stays, for the run in reverse order.
void MisuraGenerazione(benchmark::State& s, const QString& motore, int n, int volte)
{
    TArchivio* archivio = ArchivioPieno(s, motore, n);
    if (!archivio)
        return;
    for (auto _ : s) {
        double totale = 0;
        QString errore;
        for (int v = 0; v < volte && errore.isEmpty(); ++v) {
            s.PauseTiming();
            if (const QString prima = FileGenerazione[{motore, n}]; !prima.isEmpty())
                QFile::remove(prima);
            s.ResumeTiming();
            const fornitura770::TGenerazione g = fornitura770::Generazione(*archivio, n, false, Valori);
            totale += g.Secondi;
            s.PauseTiming();
            FileGenerazione[{motore, n}] = g.File;
            errore = g.Errore;
            BlocchiGenerazione[{motore, n}] = g.Blocchi;
            s.ResumeTiming();
        }
        if (!errore.isEmpty()) {
            Fallisce(QStringLiteral("%1, Generazione, %2 dichiaranti: %3").arg(motore).arg(n).arg(errore));
            s.SkipWithError(qPrintable(errore));
            SecondiGenerazione.erase({motore, n});
            break;
        }
        Registra(SecondiGenerazione, GiroGenerazione, {motore, n}, totale / volte);
    }
    s.SetItemsProcessed(s.iterations() * n * volte);
}

// Whatever stops the work (a full disk, the server gone) fails it; after a failure nothing
// more is measured, as the disk or the server that failed would fail it too.
void Esegui(benchmark::State& s, const QString& cosa, const std::function<void()>& lavoro,
            const std::function<void()>& scarta)
{
    if (Fallito) {
        s.SkipWithError("non eseguito: un lavoro precedente non è riuscito");
        return;
    }
    try {
        lavoro();
    } catch (...) {
        Fallisce(cosa + QStringLiteral(": interrotto: ") + Interruzione());
        s.SkipWithError("interrotto");
        scarta();
    }
}

// The supply of n declarants from the keys.
void Fornitura(benchmark::State& s, const QString& motore, int n, int volte)
{
    Esegui(s, QStringLiteral("%1, %2 dichiaranti").arg(motore).arg(n), [&] { MisuraFornitura(s, motore, n, volte); },
           [&] { Secondi.erase({motore, n}); });
}

// The supply of n declarants through "Generazione".
void Generazione(benchmark::State& s, const QString& motore, int n, int volte)
{
    Esegui(s, QStringLiteral("%1, Generazione, %2 dichiaranti").arg(motore).arg(n),
           [&] { MisuraGenerazione(s, motore, n, volte); }, [&] { SecondiGenerazione.erase({motore, n}); });
}

// "Generazione" of n declarants with the grid sorted descending by its key heading, once,
// beside the same size in the grid's own order: the time, the ratio, the blocks, and the
// file equal to that one's after record A.
void GenerazioneInversa(const QString& motore, int n)
{
    if (Fallito)
        return;
    const QString riga = QStringLiteral("%1, Generazione in ordine inverso, %2 dichiaranti").arg(motore).arg(n);
    try {
        TArchivio* archivio = UsaArchivio(motore, n);
        if (!archivio || !fornitura770::Dichiaranti(*archivio, n, Valori)) {
            Fallisce(riga + QStringLiteral(": archivio non preparato"));
            return;
        }
        const fornitura770::TGenerazione g = fornitura770::Generazione(*archivio, n, true, Valori);
        QString errore = g.Errore;
        const auto diretto = SecondiGenerazione.find({motore, n});
        const QString riferimento = FileGenerazione[{motore, n}];
        if (errore.isEmpty()) {
            QFile a(g.File), b(riferimento);
            if (riferimento.isEmpty() || !b.open(QIODevice::ReadOnly))
                errore = QStringLiteral("manca il file dell'ordine diretto");
            else if (!a.open(QIODevice::ReadOnly))
                errore = QStringLiteral("%1 non aperto").arg(g.File);
            else if (a.readAll().mid(1900) != b.readAll().mid(1900))
                errore = QStringLiteral("il file non è quello dell'ordine diretto (dopo il record A)");
        }
        QFile::remove(g.File);
        if (!errore.isEmpty()) {
            Fallisce(riga + QStringLiteral(": ") + errore);
            return;
        }
        std::printf("%s in %.1f s", qPrintable(riga), g.Secondi);
        if (diretto != SecondiGenerazione.end() && diretto->second > 0)
            std::printf(", x%.2f l'ordine della griglia (%.1f s)", g.Secondi / diretto->second, diretto->second);
        std::printf(", %d blocchi letti in anticipo (in ordine: %d)\n", g.Blocchi, BlocchiGenerazione[{motore, n}]);
        std::fflush(stdout);
    } catch (...) {
        Fallisce(riga + QStringLiteral(": interrotto: ") + Interruzione());
    }
}

// The records a writer's file must hold: header, the Record D records, trailer.
QString ErroreRecord(const QString& file)
{
    const TConteggio c = ContaRecord(file);
    if (!c.Errore.isEmpty())
        return c.Errore;
    const qint64 d = c.Tipi.count('D') ? c.Tipi.at('D') : 0;
    if (c.Record != qint64(Valori.Record) + 2 || d != Valori.Record)
        return QStringLiteral("%1: %2 record (%3 D) invece di %4").arg(file).arg(c.Record).arg(d).arg(qint64(Valori.Record) + 2);
    return QString();
}

// Ours and a baseline in turn; the medians and the median of the ratios pair by pair.
// Every round's two files are read back before the next round: the writer's must hold
// its records, the baseline's the same bytes, or no ratio is given.
void ConfrontaScrittore(const QString& motore, const QString& base,
                        const std::function<bool(const QString&, const record770::TValori&)>& lavoro, double obiettivo)
{
    const QString nostro = cartella().path() + QStringLiteral("/record.tel");
    const QString grezzo = cartella().path() + QStringLiteral("/base.tel");
    const QString riga = QStringLiteral("%1: scrittore, %2 record, %3").arg(motore).arg(Valori.Record).arg(base);
    std::vector<double> n, b, r;
    QString errore;
    try {
        // a round takes about a second, and its ratio moves by a third with the machine's
        // noise: three times the rounds of the supplies steady the median
        for (int g = 0; g < 3 * Giri && errore.isEmpty(); ++g) {
            bool fattoNostro = false, fattoBase = false;
            n.push_back(misure::millisecondi([&] { fattoNostro = record770::ConScrittore(nostro, Valori); }));
            b.push_back(misure::millisecondi([&] { fattoBase = lavoro(grezzo, Valori); }));
            r.push_back(n.back() / b.back());
            if (!fattoNostro)
                errore = QStringLiteral("file dello scrittore non scritto") + esito::UltimoErrore(Servizio->lines());
            else if (!fattoBase)
                errore = QStringLiteral("file di confronto non scritto");
            else if (errore = ErroreRecord(nostro); errore.isEmpty()) {
                const QString differenza = record770::Differenza(nostro, grezzo);
                if (!differenza.isEmpty())
                    errore = QStringLiteral("il file di confronto non ha i byte dello scrittore: ") + differenza;
            }
        }
    } catch (...) {
        errore = QStringLiteral("interrotto: ") + Interruzione();
    }
    QFile::remove(nostro);
    QFile::remove(grezzo);
    if (!errore.isEmpty()) {
        Fallisce(riga + QStringLiteral(": ") + errore);
        return;
    }
    misure::stampa(riga, QStringLiteral("%1 ms").arg(misure::mediana(n), 0, 'f', 0),
                   QStringLiteral("%1 ms").arg(misure::mediana(b), 0, 'f', 0), misure::mediana(r), obiettivo);
    std::printf("%-52s %11.0f/s   %11.0f/s\n", qPrintable(motore + QStringLiteral(": record al secondo")),
                Valori.Record / misure::mediana(n) * 1000, Valori.Record / misure::mediana(b) * 1000);
    std::fflush(stdout);
}

void ConfrontaScrittore(const QString& motore)
{
    if (Fallito)
        return;
    try {
        if (!UsaMotore(motore)) {
            Fallisce(QStringLiteral("archivio %1 non preparato").arg(motore));
            return;
        }
    } catch (...) {
        Fallisce(QStringLiteral("archivio %1 non preparato: ").arg(motore) + Interruzione());
        return;
    }
    ConfrontaScrittore(motore, QStringLiteral("byte grezzi"), record770::Grezzi, 3.0);
    if (!Fallito)
        ConfrontaScrittore(motore, QStringLiteral("in memoria"), record770::InMemoria, 2.0);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList opzioniBenchmark;
    argomenti::TArgomenti argomenti(QStringLiteral("bench_telematico770"),
                                    QStringLiteral("[--record N] [--giri N] [--dichiaranti 1000|10000|100000] "
                                                   "[--inverso 0|1000|10000] [--benchmark_...]"));
    argomenti.Intero(QStringLiteral("--record"), Valori.Record, 1, record770::MASSIMO_RECORD)
        .Intero(QStringLiteral("--giri"), Giri, 1)
        .Scelta(QStringLiteral("--dichiaranti"), MassimoDichiaranti, {1000, 10000, 100000})
        .Scelta(QStringLiteral("--inverso"), DichiarantiInverso, {0, 1000, 10000})
        .Oltre(argomenti::PREFISSO_BENCHMARK, opzioniBenchmark)
        .ServerPostgreSQL()
        .LeggiOEsci(argc, argv);
    argomenti::AvviaBenchmark(argomenti, argv[0], opzioniBenchmark);
    auto servizio = std::make_unique<UnattendedUiService>();
    Servizio = servizio.get();
    SetUiService(std::move(servizio));
    fornitura770::PreparaGenerazione(cartella().path());
    QStringList motori{QStringLiteral("SQLite")};
    if (!qEnvironmentVariable("DZ_PG_PORT").isEmpty())
        motori << QStringLiteral("PostgreSQL");
    else
        std::fprintf(stderr, "DZ_PG_PORT non impostata: misuro solo SQLite (tools/bench avvia PostgreSQL)\n");
    // how each engine commits weighs on both routes: said before the figures
    for (const QString& motore : motori) {
        try {
            TArchivio* a = UsaArchivio(motore, 1000);
            if (!a)
                Fallisce(QStringLiteral("archivio %1 non preparato").arg(motore));
            else
                std::printf("%s: %s\n", qPrintable(motore), qPrintable(fornitura770::Impostazioni(*a->Db)));
        } catch (...) {
            Fallisce(QStringLiteral("archivio %1 non preparato: ").arg(motore) + Interruzione());
        }
    }
    std::fflush(stdout);
    const QList<int> dimensioni{1000, 10000, 100000};
    // the sizes in turn, registered in the order they run
    for (int giro = 1; giro <= Giri; ++giro)
        for (const int n : dimensioni)
            for (const QString& motore : motori)
                if (n <= MassimoDichiaranti) {
                    const int volte = std::max(1, MassimoDichiaranti / n);
                    benchmark::RegisterBenchmark(
                        qPrintable(QStringLiteral("Fornitura770/%1/%2/giro:%3").arg(motore).arg(n).arg(giro)),
                        [motore, n, volte](benchmark::State& s) { Fornitura(s, motore, n, volte); })
                        ->Unit(benchmark::kMillisecond)
                        ->Iterations(1);
                    const int volteGenerazione = std::max(1, std::min(MassimoDichiaranti, 10000) / n);
                    benchmark::RegisterBenchmark(
                        qPrintable(QStringLiteral("Generazione770/%1/%2/giro:%3").arg(motore).arg(n).arg(giro)),
                        [motore, n, volteGenerazione](benchmark::State& s) {
                            Generazione(s, motore, n, volteGenerazione);
                        })
                        ->Unit(benchmark::kMillisecond)
                        ->Iterations(1);
                }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // figures only of supplies written whole
    const auto rapporti = [&](const QString& motore, const QString& percorso,
                              const std::map<std::pair<QString, int>, double>& minimi,
                              std::map<std::pair<QString, int>, QStringList>& giri) {
        for (qsizetype i = 1; i < dimensioni.size(); ++i) {
            const auto piccolo = minimi.find({motore, dimensioni[i - 1]});
            const auto grande = minimi.find({motore, dimensioni[i]});
            if (piccolo == minimi.end() || grande == minimi.end() || piccolo->second <= 0)
                continue;
            const double volte = grande->second / piccolo->second;
            std::printf("%s%s, %d / %d dichiaranti: tempo x%.2f (lineare entro x11: %s), %.0f dichiarazioni al secondo "
                        "(giri: %s s / %s s)\n",
                        qPrintable(motore), qPrintable(percorso), dimensioni[i], dimensioni[i - 1], volte,
                        volte <= 11 ? "raggiunto" : "NON raggiunto", dimensioni[i] / grande->second,
                        qPrintable(giri[grande->first].join(QStringLiteral(", "))),
                        qPrintable(giri[piccolo->first].join(QStringLiteral(", "))));
        }
    };
    for (const QString& motore : motori) {
        rapporti(motore, QString(), Secondi, Giro);
        // SQLite's goal is its time, PostgreSQL's within 1.6 times SQLite's
        const auto cento = Secondi.find({motore, 100000});
        if (cento == Secondi.end())
            continue;
        const QString giri = Giro[cento->first].join(QStringLiteral(", "));
        const auto sqlite = Secondi.find({QStringLiteral("SQLite"), 100000});
        if (motore == QLatin1String("SQLite"))
            std::printf("%s, 100000 dichiaranti in %.1f s (obiettivo 25 s: %s; il minore di %s s)\n",
                        qPrintable(motore), cento->second, cento->second <= 25 ? "raggiunto" : "NON raggiunto",
                        qPrintable(giri));
        else if (sqlite != Secondi.end() && sqlite->second > 0)
            std::printf("%s, 100000 dichiaranti in %.1f s, x%.2f SQLite (obiettivo entro x1.6: %s; il minore di %s s)\n",
                        qPrintable(motore), cento->second, cento->second / sqlite->second,
                        cento->second <= 1.6 * sqlite->second ? "raggiunto" : "NON raggiunto", qPrintable(giri));
        else
            std::printf("%s, 100000 dichiaranti in %.1f s (il minore di %s s)\n", qPrintable(motore), cento->second,
                        qPrintable(giri));
    }
    // "Generazione": each size against the one below, the largest against SQLite's (PostgreSQL
    // within twice), and the blocks of declarations read ahead
    for (const QString& motore : motori) {
        rapporti(motore, QStringLiteral(", Generazione"), SecondiGenerazione, GiroGenerazione);
        const int massimo = std::min(MassimoDichiaranti, 100000);
        for (const int n : dimensioni) {
            const auto g = SecondiGenerazione.find({motore, n});
            if (g == SecondiGenerazione.end())
                continue;
            const auto chiave = Secondi.find({motore, n});
            std::printf("%s, Generazione, %d dichiaranti in %.1f s", qPrintable(motore), n, g->second);
            if (chiave != Secondi.end() && chiave->second > 0)
                std::printf(", x%.2f il file dalle chiavi", g->second / chiave->second);
            const auto sqlite = SecondiGenerazione.find({QStringLiteral("SQLite"), n});
            if (motore != QLatin1String("SQLite") && n == massimo && sqlite != SecondiGenerazione.end()
                && sqlite->second > 0)
                std::printf(", x%.2f SQLite (obiettivo entro x2: %s)", g->second / sqlite->second,
                            g->second <= 2 * sqlite->second ? "raggiunto" : "NON raggiunto");
            std::printf(", %d blocchi letti in anticipo (il minore di %s s)\n", BlocchiGenerazione[g->first],
                        qPrintable(GiroGenerazione[g->first].join(QStringLiteral(", "))));
        }
    }
    std::fflush(stdout);
    if (DichiarantiInverso > 0 && DichiarantiInverso <= MassimoDichiaranti)
        for (const QString& motore : motori)
            GenerazioneInversa(motore, DichiarantiInverso);
    for (const auto& [chiave, file] : FileGenerazione)
        QFile::remove(file);
    if (!Fallito)
        std::printf("%-52s %14s %14s %7s\n", "lavoro", "nostro", "grezzo", "rapporto");
    for (const QString& motore : motori)
        ConfrontaScrittore(motore);
    std::fflush(stdout);
    // the database goes while the application object still exists; a server already gone
    // keeps it
    try {
        ChiudiArchivi();
    } catch (...) {
        Fallisce(QStringLiteral("archivio di prova non eliminato: ") + Interruzione());
    }
    if (Fallito)
        esito::Riferisci("bench_telematico770", PrimoFallimento);
    return Fallito ? 1 : 0;
}
