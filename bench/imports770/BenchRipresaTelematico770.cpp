// The import of a 770 supply on SQLite (and on PostgreSQL with DZ_PG_PORT set): a
// generated file of 1,000 and one of 10,000 declarants (record B, a D record with ST, SV
// and SX elements, an I record of SY) into empty tables; declarants per second in
// items_per_second and the ratio of the two times at the end (linear keeps it near 10).
//
//   bench_ripresa770 [google benchmark options]

#include "database/definitions/LibFileTabelle.h"
#include "database/definitions/LibResUtils.h"
#include "database/engine/LibDB.h"
#include "database/engine/LibDBApi.h"
#include "database/schema/LibDbSchema.h"
#include "frame/LibGlobals.h"
#include "platform/UiHeadless.h"
#include "product770/imports/RipresaTelematico770.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>

namespace {

QTemporaryDir& cartella()
{
    static QTemporaryDir d;
    return d;
}

std::unique_ptr<TUniDB> Db;
std::map<std::pair<QString, int>, double> Secondi;

QString Chiave(int i)
{
    return QStringLiteral("BNCHMK80A01H%1").arg(i, 4, 10, QLatin1Char('0'));
}

bool Prepara(const QString& server = QString(), const QString& utente = QString())
{
    const QString base = cartella().path() + QLatin1Char('/');
    PrgConf.Dirs.ImportaDati = base + QStringLiteral("ImportaDati/");
    PrgConf.Dirs.Temp = base + QStringLiteral("Temp/");
    QDir().mkpath(PrgConf.Dirs.ImportaDati);
    QDir().mkpath(PrgConf.Dirs.Temp);
    const QDir dati(QStringLiteral(DZ_DATA_DIR));
    for (const QString& n : dati.entryList(
             {QStringLiteral("*.res"), QStringLiteral("*.INF"), QStringLiteral("*.DEF"), QStringLiteral("*.msk")},
             QDir::Files))
        QFile::copy(dati.filePath(n), PrgConf.Dirs.ImportaDati + n);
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

void Elemento(QByteArray& r, int k, const QByteArray& codice, const QByteArray& valore)
{
    r.replace(89 + 24 * k, 8, codice);
    r.replace(97 + 24 * k + 16 - valore.size(), valore.size(), valore);
}

// A supply of n declarants as the writer lays it out.
QString FileGenerato(int n)
{
    const QString nome = cartella().path() + QStringLiteral("/ripresa-%1.tel").arg(n);
    QFile f(nome);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    QByteArray a = Record('A', QString());
    a.replace(15, 5, "77025");
    f.write(a);
    for (int i = 0; i < n; ++i) {
        const QString cf = Chiave(i);
        QByteArray b = Record('B', cf);
        b.replace(17, 8, "00000001");
        b.replace(115, 7, "COGNOME");
        b.replace(139, 4, "NOME");
        f.write(b);
        QByteArray d = Record('D', cf);
        d.replace(17, 8, "00000001");
        int k = 0;
        for (const QByteArray riga : {"002", "003", "004", "014"}) {
            Elemento(d, k++, "ST" + riga + "001", "012024");
            Elemento(d, k++, "ST" + riga + "002", "1500,00");
            Elemento(d, k++, "ST" + riga + "011", "1001");
        }
        Elemento(d, k++, "SV002002", "20,00");
        Elemento(d, k++, "SV002011", "3847");
        Elemento(d, k++, "SX001001", "100,00");
        Elemento(d, k++, "SX001002", "50,00");
        f.write(d);
        QByteArray y = Record('I', cf);
        y.replace(17, 8, "00000001");
        Elemento(y, 0, "SY002001", "PERCIPIENTE");
        Elemento(y, 1, "SY007002", "99,50");
        f.write(y);
    }
    f.write(Record('Z', QString()));
    return nome;
}

void Svuota()
{
    for (const char* t :
         {"tbl_2025_fr", "tbl_2025_st", "tbl_2025_st3", "tbl_2025_st2", "tbl_2025_sv", "tbl_2025_sx", "tbl_2025_sy"})
        EseguiSQL(QStringLiteral("delete from ") + QLatin1String(t));
}

void Ripresa(benchmark::State& s, const QString& motore, int n)
{
    const QString file = FileGenerato(n);
    TOpzioniRipresaTelematico o;
    o.QuadroSX = true;
    for (auto _ : s) {
        s.PauseTiming();
        Svuota();
        s.ResumeTiming();
        const auto inizio = std::chrono::steady_clock::now();
        const TEsitoRipresaTelematico e = ImportaTelematico770(file, o);
        Secondi[{motore, n}] = std::chrono::duration<double>(std::chrono::steady_clock::now() - inizio).count();
        if (!e.Completata || e.Dichiaranti != n)
            s.SkipWithError(qPrintable(QStringLiteral("importazione non completata: ") + e.Errore));
    }
    s.SetItemsProcessed(s.iterations() * n);
}

void Misura(const QString& motore)
{
    for (const int n : {1000, 10000})
        benchmark::RegisterBenchmark(qPrintable(QStringLiteral("Ripresa770/%1/%2").arg(motore).arg(n)),
                                     [motore, n](benchmark::State& s) { Ripresa(s, motore, n); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::ClearRegisteredBenchmarks();
    const double uno = Secondi[{motore, 1000}], dieci = Secondi[{motore, 10000}];
    if (uno > 0)
        std::printf("%s: 10000 / 1000 dichiaranti: tempo x%.2f (lineare entro x11), %.0f dichiaranti/s\n",
                    qPrintable(motore), dieci / uno, dieci > 0 ? 10000 / dieci : 0.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SetUiService(std::make_unique<UnattendedUiService>());
    benchmark::Initialize(&argc, argv);
    if (!Prepara()) {
        std::fprintf(stderr, "archivio di prova non preparato\n");
        return 1;
    }
    Misura(QStringLiteral("SQLite"));
    if (!qEnvironmentVariable("DZ_PG_PORT").isEmpty()) {
        if (Prepara(qEnvironmentVariable("DZ_PG_HOST", QStringLiteral("127.0.0.1")) + QLatin1Char(':') +
                        qEnvironmentVariable("DZ_PG_PORT"),
                    qEnvironmentVariable("DZ_PG_USER", QStringLiteral("postgres")))) {
            Misura(QStringLiteral("PostgreSQL"));
            const QString nome = Db->Database();
            Db->DisconnettiDatabase();
            Db->EliminaDatabase(nome);
        } else {
            std::fprintf(stderr, "archivio PostgreSQL non preparato\n");
        }
    }
    benchmark::Shutdown();
    UniDB = nullptr;
    Db.reset();
    return 0;
}
