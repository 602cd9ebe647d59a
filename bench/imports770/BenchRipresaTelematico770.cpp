// The import of a 770 supply on SQLite and (with DZ_PG_PORT set) on PostgreSQL: generated
// files of 1,000, 10,000 and 100,000 declarants (record B, a D record with ST, SV and SX
// elements, an I record of SY; an extinct subject in every tenth) into empty tables.
// Declarants per second in items_per_second; at the end, for each engine, the ratio of
// the times (100,000 within 11 times 10,000), the peak memory of each import (flat in the
// number of declarants) and PostgreSQL's time against SQLite's (within twice). Each
// import runs also into an archive whose change log is in place, as an office's is after
// its first supply (every table with a key1 watched, a reading's mark taken): its time
// against the same import's without it (within 1.2 times) and the log's rows and size.
//
// Each engine and size runs in a process of its own: the benchmark library is started
// once per process (a second run in one process crashes Debian's libbenchmark 1.7.1),
// and each import's peak memory is its own.
//
// A run that fails (a full disk, the server gone) ends the measuring: the figures of the
// runs before it are printed, then the line naming it, and the program ends with 1.
//
//   bench_ripresa770 [--benchmark_...]                   every engine and size
//   DZ_BENCH_DICHIARANTI=1000,10000 bench_ripresa770     only those sizes
//   DZ_BENCH_RIPETIZIONI=3 bench_ripresa770              the fastest of 3 runs (5 unless set)
//   bench_ripresa770 --motore=SQLite --file=F --dichiaranti=N [--registro=1] [--benchmark_...]   one run

#include "ArgomentiBenchmark.h"
#include "DefinizioniBench.h"
#include "Esito.h"
#include "database/definitions/LibFileTabelle.h"
#include "database/definitions/LibResUtils.h"
#include "database/engine/LibDB.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/RegistroModifiche.h"
#include "database/engine/UniConnection.h"
#include "database/schema/LibDbSchema.h"
#include "frame/LibGlobals.h"
#include "platform/UiHeadless.h"
#include "product770/CodiciFiscali770.h"
#include "product770/imports/RipresaTelematico770.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

const char* const RISULTATO = "RISULTATO";

QTemporaryDir& cartella()
{
    static QTemporaryDir d;
    return d;
}

std::unique_ptr<TUniDB> Db;
double Secondi = 0;
qint64 PiccoKb = 0;
// the change log's rows and bytes after the import (-1: no log)
qint64 RigheRegistro = -1;
qint64 ByteRegistro = -1;
UnattendedUiService* Servizio = nullptr;

bool Prepara(const QString& server, const QString& utente)
{
    const QString base = cartella().path() + QLatin1Char('/');
    if (!misure::ConsegnaDefinizioni(base))
        return false;
    UniDB = nullptr;
    Db = std::make_unique<TUniDB>();
    const QString nome = QStringLiteral("benchrip770_%1").arg(QCoreApplication::applicationPid());
    if (!Db->ConnettiServer(server.isEmpty() ? QStringLiteral("sqlite:") + base : server, utente, QString(),
                            server.isEmpty() ? QString() : QStringLiteral("auServer")) ||
        !Db->CreaDatabase(nome) || !Db->ConnettiDatabase(nome))
        return false;
    UniDB = Db.get();
    return CreaTabellaImpostazioni() && CreaTabellaVersioneApplicazione() && AggiornaTabelleDiSistema() &&
           CreaResInfoList(QStringLiteral("qrt-2025.INF")) && CreaTabelleDiServizio() && CreaTabellaInfoPC() &&
           CreaTabelleDiPartenza(true);
}

QByteArray Record(char tipo, const QString& cf)
{
    QByteArray r(1900, ' ');
    r[0] = tipo;
    r.replace(1, 16, cf.toLatin1().leftJustified(16, ' '));
    r[1897] = 'A';
    r[1898] = '\r';
    r[1899] = '\n';
    return r;
}

void Elemento(QByteArray& r, int k, const QByteArray& codice, const QByteArray& valore, bool destra = true)
{
    r.replace(89 + 24 * k, 8, codice);
    r.replace(destra ? 97 + 24 * k + 16 - valore.size() : 97 + 24 * k, valore.size(), valore);
}

// A supply of n declarants as the writer lays it out.
bool FileGenerato(const QString& nome, int n)
{
    QFile f(nome);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray a = Record('A', QString());
    a.replace(15, 5, "77025");
    f.write(a);
    // beyond the declarants' numbers
    const QString estinto = codici770::PartitaIva(999999);
    for (int i = 0; i < n; ++i) {
        const QString cf = codici770::PartitaIva(i);
        QByteArray b = Record('B', cf);
        b.replace(17, 8, "00000001");
        b.replace(159, 22, "SOCIETA' DI PROVA SRL ");
        f.write(b);
        QByteArray d = Record('D', cf);
        d.replace(17, 8, "00000001");
        int k = 0;
        if (i % 10 == 0)
            Elemento(d, k++, "ST001001", estinto.toLatin1(), false);
        for (const QByteArray riga : {"002", "003", "004", "014"}) {
            Elemento(d, k++, "ST" + riga + "001", "012024");
            Elemento(d, k++, "ST" + riga + "002", "1500,00");
            Elemento(d, k++, "ST" + riga + "011", "1001", false);
        }
        Elemento(d, k++, "SV002002", "20,00");
        Elemento(d, k++, "SV002011", "3847", false);
        Elemento(d, k++, "SX001001", "100,00");
        Elemento(d, k++, "SX001002", "50,00");
        f.write(d);
        QByteArray y = Record('I', cf);
        y.replace(17, 8, "00000001");
        Elemento(y, 0, "SY002001", "PERCIPIENTE", false);
        Elemento(y, 1, "SY007002", "99,50");
        f.write(y);
    }
    QByteArray z = Record('Z', QString());
    int p = 15;
    for (const int quanti : {n, n, 0, n, 0}) {
        z.replace(p, 9, QByteArray::number(quanti).rightJustified(9, '0'));
        p += 9;
    }
    f.write(z);
    return f.flush();
}

qint64 StatoKb(const char* voce)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& r : f.readAll().split('\n'))
        if (r.startsWith(voce))
            return r.mid(qsizetype(std::strlen(voce))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// The peak of the resident memory starts again from what is resident now.
void AzzeraPicco()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// The archive holds what the file brought: a frontispiece a declarant, counted from the table.
QString ErroreArchivio(int n)
{
    TUniQuery* q = Db->EseguiQuery(QStringLiteral("select count(*) from tbl_2025_fr"), false, QString(), true);
    const int righe = q ? q->Fields(0).AsInteger() : -1;
    Db->ChiudiDataSet(q);
    return righe == n ? QString() : QStringLiteral("%1 frontespizi in archivio invece di %2").arg(righe).arg(n);
}

void Ripresa(benchmark::State& s, const QString& file, int n)
{
    TOpzioniRipresaTelematico o;
    o.QuadroSX = true;
    try {
        for (auto _ : s) {
            AzzeraPicco();
            const auto inizio = std::chrono::steady_clock::now();
            // the check of the whole file ends where the first declarant is written
            double controllo = 0;
            const TEsitoRipresaTelematico e = ImportaTelematico770(file, o, [&](const QString& riga) {
                if (controllo == 0 && riga.startsWith(QLatin1String("Codice fiscale dichiarante")))
                    controllo = std::chrono::duration<double>(std::chrono::steady_clock::now() - inizio).count();
            });
            s.counters["controllo_s"] = controllo;
            const double secondi = std::chrono::duration<double>(std::chrono::steady_clock::now() - inizio).count();
            PiccoKb = StatoKb("VmHWM:");
            s.PauseTiming();
            const QString errore = !e.Completata || e.Dichiaranti != n
                                       ? QStringLiteral("importazione non completata: ") + e.Errore
                                       : ErroreArchivio(n);
            s.ResumeTiming();
            // a run that did not import every declarant gives no figure
            if (!errore.isEmpty()) {
                std::fprintf(stderr, "%s\n", qPrintable(errore));
                s.SkipWithError(qPrintable(errore));
                Secondi = 0;
                break;
            }
            Secondi = secondi;
        }
    } catch (...) {
        const QString errore = QStringLiteral("importazione interrotta: ") + esito::Interruzione(Servizio->lines());
        std::fprintf(stderr, "%s\n", qPrintable(errore));
        s.SkipWithError(qPrintable(errore));
        Secondi = 0;
    }
    s.SetItemsProcessed(s.iterations() * n);
    s.counters["picco_MB"] = double(PiccoKb) / 1024.0;
}

// The change log in place as after an office's first supply: every table with a key1
// watched, and a reading's mark taken since.
void RegistroInPosa()
{
    TUniConnection& c = *Db->Connessione();
    PreparaRegistroModifiche(c, Db->GetListaTabelle(Db->Database(), true).value_or(QStringList()));
    TLettoreModifiche lettura;
    lettura.PrimaDellaMarca(c);
    lettura.Fine(c);
}

void MisuraRegistro(bool pg)
{
    TUniConnection& c = *Db->Connessione();
    RigheRegistro = c.Valore(QStringLiteral("select count(*) from dz_modifiche")).toLongLong();
    ByteRegistro = pg ? c.Valore(QStringLiteral("select pg_total_relation_size('dz_modifiche')")).toLongLong()
                      : c.Valore(QStringLiteral("select sum(pgsize) from dbstat where name like 'dz\\_modifiche%' "
                                                "escape '\\'"))
                            .toLongLong();
}

// One engine, one size: the run a process of its own makes.
int Esegui(const QString& motore, const QString& file, int n, bool registro)
{
    const bool pg = motore == QLatin1String("PostgreSQL");
    const QString server = pg ? qEnvironmentVariable("DZ_PG_HOST", QStringLiteral("127.0.0.1")) + QLatin1Char(':') +
                                    qEnvironmentVariable("DZ_PG_PORT")
                              : QString();
    if (!Prepara(server, pg ? qEnvironmentVariable("DZ_PG_USER", QStringLiteral("postgres")) : QString()))
        esito::Fallisce(QStringLiteral("archivio di prova %1 non preparato").arg(motore));
    if (registro)
        RegistroInPosa();
    benchmark::RegisterBenchmark(qPrintable(QStringLiteral("Ripresa770/%1%3/%2")
                                                .arg(motore)
                                                .arg(n)
                                                .arg(registro ? QStringLiteral("+registro") : QString())),
                                 [file, n](benchmark::State& s) { Ripresa(s, file, n); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (registro && Secondi > 0)
        MisuraRegistro(pg);
    // read back by the first process: the point, whatever the locale; none for a failed run
    if (Secondi > 0)
        std::printf("%s %s %d %s %lld %d %lld %lld\n", RISULTATO, qPrintable(motore), n,
                    QByteArray::number(Secondi, 'f', 3).constData(), static_cast<long long>(PiccoKb), registro ? 1 : 0,
                    static_cast<long long>(RigheRegistro), static_cast<long long>(ByteRegistro));
    std::fflush(stdout);
    UniDB = nullptr;
    // closed even when the server is gone, which then raises as the database is dropped
    const std::unique_ptr<TUniDB> db = std::move(Db);
    if (pg) {
        const QString nome = db->Database();
        db->DisconnettiDatabase();
        db->EliminaDatabase(nome);
    }
    return Secondi > 0 ? 0 : 1;
}

struct TMisura {
    double secondi = 0;
    qint64 piccoKb = 0;
    QStringList tempi; // every run's, for the spread
    qint64 righeRegistro = -1;
    qint64 byteRegistro = -1;
};

// Every engine and size, each run by a process of its own; the comparisons at the end.
int Tutto(const QStringList& opzioni, const QList<int>& dimensioni, int ripetizioni)
{
    QStringList motori{QStringLiteral("SQLite")};
    if (!qEnvironmentVariable("DZ_PG_PORT").isEmpty())
        motori << QStringLiteral("PostgreSQL");
    else
        std::fprintf(stderr, "DZ_PG_PORT non impostata: misuro solo SQLite (tools/bench avvia PostgreSQL)\n");
    // This machine's speed drifts by half for minutes at a time: each figure is the fastest
    // of a few runs (DZ_BENCH_RIPETIZIONI), which only the machine can make slower, and its
    // memory the highest.
    // by engine (with "+registro" when the change log was in place) and size
    std::map<std::pair<QString, int>, TMisura> misure;
    // the first run that failed: nothing after it is run, the disk or the server would fail it too
    QString fallimento;
    auto file = [](int n) { return cartella().path() + QStringLiteral("/ripresa-%1.tel").arg(n); };
    for (const int n : dimensioni)
        if (!FileGenerato(file(n), n)) {
            for (const int m : dimensioni)
                QFile::remove(file(m));
            esito::Riferisci("bench_ripresa770", QStringLiteral("file di %1 dichiaranti non scritto").arg(n));
            return 1;
        }
    // the sizes in turn, so that a slow spell of the machine does not fall on one of them
    for (int r = 0; r < ripetizioni && fallimento.isEmpty(); ++r)
        for (const int n : dimensioni)
            for (const QString& motore : motori)
                for (const int registro : {0, 1}) {
                    if (!fallimento.isEmpty())
                        break;
                    QProcess p;
                    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                    p.start(QCoreApplication::applicationFilePath(),
                            QStringList{QStringLiteral("--motore=") + motore, QStringLiteral("--file=") + file(n),
                                        QStringLiteral("--dichiaranti=%1").arg(n),
                                        QStringLiteral("--registro=%1").arg(registro)} +
                                opzioni);
                    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
                        fallimento = QStringLiteral("%1%3, %2 dichiaranti: importazione non riuscita")
                                         .arg(motore)
                                         .arg(n)
                                         .arg(registro ? QStringLiteral(" con registro") : QString());
                    for (const QByteArray& riga : p.readAllStandardOutput().split('\n')) {
                        if (!riga.startsWith(RISULTATO)) {
                            if (!riga.isEmpty())
                                std::printf("%s\n", riga.constData());
                            continue;
                        }
                        const QList<QByteArray> v = riga.split(' ');
                        if (v.size() < 8)
                            continue;
                        const QString chiave =
                            QString::fromLatin1(v[1]) + (v[5] == "1" ? QStringLiteral("+registro") : QString());
                        TMisura& m = misure[{chiave, v[2].toInt()}];
                        const double secondi = v[3].toDouble();
                        m.secondi = m.tempi.isEmpty() ? secondi : std::min(m.secondi, secondi);
                        m.piccoKb = std::max(m.piccoKb, v[4].toLongLong());
                        m.tempi << QString::number(secondi, 'f', 2);
                        m.righeRegistro = std::max(m.righeRegistro, v[6].toLongLong());
                        m.byteRegistro = std::max(m.byteRegistro, v[7].toLongLong());
                    }
                    std::fflush(stdout);
                }
    for (const int n : dimensioni)
        QFile::remove(file(n));
    for (const QString& motore : motori) {
        std::printf("%s:\n", qPrintable(motore));
        for (const int n : dimensioni) {
            const TMisura m = misure[{motore, n}];
            if (m.secondi <= 0) {
                std::printf("  %7d dichiaranti: non misurato (importazione non riuscita)\n", n);
                continue;
            }
            std::printf("  %7d dichiaranti: %8.2f s, %6.0f dichiaranti/s, picco di memoria %.0f MB%s\n", n, m.secondi,
                        m.secondi > 0 ? n / m.secondi : 0.0, double(m.piccoKb) / 1024.0,
                        m.tempi.size() > 1
                            ? qPrintable(QStringLiteral(" (il minore di %1 s)").arg(m.tempi.join(QStringLiteral(", "))))
                            : "");
        }
        for (qsizetype i = 1; i < dimensioni.size(); ++i) {
            const TMisura a = misure[{motore, dimensioni[i - 1]}], b = misure[{motore, dimensioni[i]}];
            if (a.secondi > 0 && b.secondi > 0)
                std::printf("  %d / %d dichiaranti: tempo x%.2f (lineare: x%.0f, obiettivo entro x%.0f), memoria x%.2f\n",
                            dimensioni[i], dimensioni[i - 1], b.secondi / a.secondi,
                            double(dimensioni[i]) / dimensioni[i - 1], 1.1 * dimensioni[i] / dimensioni[i - 1],
                            a.piccoKb > 0 ? double(b.piccoKb) / double(a.piccoKb) : 0.0);
        }
    }
    // the same import into an archive whose change log is in place
    for (const QString& motore : motori) {
        std::printf("%s, con il registro delle modifiche:\n", qPrintable(motore));
        for (const int n : dimensioni) {
            const TMisura senza = misure[{motore, n}], con = misure[{motore + QStringLiteral("+registro"), n}];
            if (senza.secondi <= 0 || con.secondi <= 0) {
                std::printf("  %7d dichiaranti: non misurato (importazione non riuscita)\n", n);
                continue;
            }
            std::printf("  %7d dichiaranti: %8.2f s, tempo x%.2f di quello senza registro (obiettivo entro x1.2: %s), "
                        "registro di %lld righe, %.1f MB%s\n",
                        n, con.secondi, con.secondi / senza.secondi,
                        con.secondi / senza.secondi <= 1.2 ? "raggiunto" : "NON raggiunto",
                        static_cast<long long>(con.righeRegistro), double(con.byteRegistro) / 1048576.0,
                        con.tempi.size() > 1
                            ? qPrintable(QStringLiteral(" (il minore di %1 s)").arg(con.tempi.join(QStringLiteral(", "))))
                            : "");
        }
        for (qsizetype i = 1; i < dimensioni.size(); ++i) {
            const TMisura a = misure[{motore + QStringLiteral("+registro"), dimensioni[i - 1]}],
                          b = misure[{motore + QStringLiteral("+registro"), dimensioni[i]}];
            if (a.secondi > 0 && b.secondi > 0)
                std::printf("  %d / %d dichiaranti: tempo x%.2f (obiettivo entro x%.0f)\n", dimensioni[i],
                            dimensioni[i - 1], b.secondi / a.secondi, 1.1 * dimensioni[i] / dimensioni[i - 1]);
        }
    }
    if (motori.size() > 1)
        for (const int n : dimensioni) {
            const TMisura s = misure[{motori[0], n}], p = misure[{motori[1], n}];
            if (s.secondi > 0 && p.secondi > 0)
                std::printf("PostgreSQL / SQLite, %d dichiaranti: tempo x%.2f (obiettivo entro x2)\n", n,
                            p.secondi / s.secondi);
        }
    std::fflush(stdout);
    if (!fallimento.isEmpty())
        esito::Riferisci("bench_ripresa770", fallimento);
    return fallimento.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString motore, file;
    int n = 0;
    int registro = 0;
    QStringList opzioni;
    QList<int> dimensioni{1000, 10000, 100000};
    int ripetizioni = 5;
    argomenti::TArgomenti argomenti(QStringLiteral("bench_ripresa770"),
                                    QStringLiteral("[--motore SQLite|PostgreSQL --file F --dichiaranti N] [--benchmark_...]"));
    argomenti.Scelta(QStringLiteral("--motore"), motore, {QStringLiteral("SQLite"), QStringLiteral("PostgreSQL")})
        .Testo(QStringLiteral("--file"), file)
        .Intero(QStringLiteral("--dichiaranti"), n, 1)
        .Intero(QStringLiteral("--registro"), registro, 0, 1)
        .Oltre(argomenti::PREFISSO_BENCHMARK, opzioni)
        .AmbienteElenco(QStringLiteral("DZ_BENCH_DICHIARANTI"), dimensioni, 1)
        .AmbienteIntero(QStringLiteral("DZ_BENCH_RIPETIZIONI"), ripetizioni, 1)
        .ServerPostgreSQL()
        .LeggiOEsci(argc, argv);
    const bool unaProva = !motore.isEmpty() || !file.isEmpty() || n > 0;
    if (unaProva && (motore.isEmpty() || file.isEmpty() || n == 0))
        argomenti.Rifiuta(QStringLiteral("--motore, --file e --dichiaranti vanno dati insieme"));
    // the library's options are checked here too, before any child is started with them
    argomenti::AvviaBenchmark(argomenti, argv[0], opzioni);
    auto servizio = std::make_unique<UnattendedUiService>();
    Servizio = servizio.get();
    SetUiService(std::move(servizio));
    if (!unaProva)
        return Tutto(opzioni, dimensioni, ripetizioni);
    return esito::Esegui("bench_ripresa770", [&] { return Esegui(motore, file, n, registro == 1); },
                         [] { return Servizio->lines(); });
}
