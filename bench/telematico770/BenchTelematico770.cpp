// The 770 supply on SQLite: the file of 1,000 and of 10,000 generated declarants (a
// frontispiece and a few ST rows each), declarations per second in items_per_second
// and the ratio of the two times at the end (linear growth keeps it near 10); and N
// records through the writer against the same bytes written raw.

#include "database/LibDB.h"
#include "database/LibDBApi.h"
#include "database/LibDbSchema.h"
#include "database/LibFileTabelle.h"
#include "database/LibResUtils.h"
#include "frame/LibGlobals.h"
#include "platform/UiHeadless.h"
#include "product770/Telematico770.h"
#include "telematic/LibIntermediarioAttivo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>

namespace {

constexpr int kRigheST = 4;
constexpr int kRecord = 20000;

QTemporaryDir& cartella()
{
    static QTemporaryDir d;
    return d;
}

std::unique_ptr<TUniDB> Db;
std::map<int, double> Secondi;

// A codice fiscale-shaped key per declarant; the writer does not check the digits.
QString Chiave(int i)
{
    return QStringLiteral("BNCHMK80A01H%1").arg(i, 4, 10, QLatin1Char('0'));
}

bool Prepara()
{
    const QString base = cartella().path() + QLatin1Char('/');
    PrgConf.Dirs.ImportaDati = base + QStringLiteral("ImportaDati/");
    PrgConf.Dirs.Temp = base + QStringLiteral("Temp/");
    QDir().mkpath(PrgConf.Dirs.ImportaDati);
    QDir().mkpath(PrgConf.Dirs.Temp);
    const QDir dati(QStringLiteral(DZ_DATA_DIR));
    for (const QString& n :
         dati.entryList({QStringLiteral("*.res"), QStringLiteral("*.INF"), QStringLiteral("*.DEF"), QStringLiteral("*.msk")},
                                QDir::Files))
        QFile::copy(dati.filePath(n), PrgConf.Dirs.ImportaDati + n);
    Db = std::make_unique<TUniDB>();
    if (!Db->ConnettiServer(QStringLiteral("sqlite:") + base, QString(), QString(), QString())
        || !Db->CreaDatabase(QStringLiteral("bench770")) || !Db->ConnettiDatabase(QStringLiteral("bench770")))
        return false;
    UniDB = Db.get();
    PrgConf.AppInfo.SiglaTel = QStringLiteral("77025");
    PrgConf.Impostazioni.Globale.DisabilitaSchedaAC = true;
    if (!(CreaTabellaImpostazioni() && CreaTabellaVersioneApplicazione() && AggiornaTabelleDiSistema()
          && CreaResInfoList(QStringLiteral("qrt-2025.INF")) && CreaTabelleDiServizio() && CreaTabellaInfoPC()
          && CreaTabelleDiPartenza(true)))
        return false;
    return EseguiSQL(TIstruzioneSQL(QStringLiteral("insert into tel_fornitori (key1, cognome, nome, tipo_utent) "
                                                   "values (?, ?, ?, ?)"),
                                    {QStringLiteral("BNCGNN60M12L219E"), QStringLiteral("BIANCHI"),
                                     QStringLiteral("GIOVANNI"), QStringLiteral("10")}));
}

// Declarants 0..n-1 exist after the call (added on top of the ones already there).
void Dichiaranti(int n)
{
    static int presenti = 0;
    std::vector<QVariantList> fr, st;
    for (int i = presenti; i < n; ++i) {
        fr.push_back({Chiave(i), QStringLiteral("X")});
        for (int r = 1; r <= kRigheST; ++r)
            st.push_back({Chiave(i), r, QStringLiteral("1"), QStringLiteral("01"), QStringLiteral("2024"), 100.0 + r,
                          100.0 + r, QStringLiteral("1001")});
    }
    Db->IniziaTransazione();
    Db->Connessione()->EseguiLotto(QStringLiteral("insert into tbl_2025_fr (key1, key20) values (?, ?)"), fr);
    Db->Connessione()->EseguiLotto(QStringLiteral("insert into tbl_2025_st (key1, key2, stscelta, stxxx001a, stxxx001b, "
                                                  "stxxx002, stxxx007, stxxx011) values (?, ?, ?, ?, ?, ?, ?, ?)"),
                                   st);
    Db->ConfermaTransazione();
    presenti = std::max(presenti, n);
}

void Fornitura(benchmark::State& s, int n)
{
    Dichiaranti(n);
    QStringList chiavi;
    for (int i = 0; i < n; ++i)
        chiavi << Chiave(i);
    const QString file = cartella().path() + QStringLiteral("/770.tel");
    for (auto _ : s) {
        const auto inizio = std::chrono::steady_clock::now();
        if (!GeneraFile770(file, chiavi))
            s.SkipWithError("file non scritto");
        Secondi[n] = std::chrono::duration<double>(std::chrono::steady_clock::now() - inizio).count();
    }
    s.SetItemsProcessed(s.iterations() * n);
}

class ScrittoreRecord : public TCreaTelematico {
public:
    using TCreaTelematico::TCreaTelematico;
};

void RecordScrittore(benchmark::State& s)
{
    const QString file = cartella().path() + QStringLiteral("/record.tel");
    for (auto _ : s) {
        ScrittoreRecord w(file, QString(), true, TELEMATICO);
        w.ScrivoRecordA(PrgConf.AppInfo.SiglaTel, LIGHT);
        for (int i = 0; i < kRecord; ++i) {
            w.PulisciBuffer();
            w.ScrivoBufferA(1, 1, QStringLiteral("D"));
            w.ScrivoBufferA(2, 16, Chiave(i % 1000));
            w.ScrivoBufferN(18, 8, QString::number(i / 1000 + 1));
            w.ScrivoRecordHd();
        }
        w.Dealloca(true);
    }
    s.SetItemsProcessed(s.iterations() * kRecord);
}

void RecordGrezzi(benchmark::State& s)
{
    const QString file = cartella().path() + QStringLiteral("/grezzo.tel");
    for (auto _ : s) {
        QFile f(file);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QByteArray r(1900, ' ');
        r[1897] = 'A';
        r[1898] = '\r';
        r[1899] = '\n';
        for (int i = 0; i < kRecord + 2; ++i) {
            r[0] = 'D';
            r.replace(1, 16, Chiave(i % 1000).toLatin1());
            f.write(r);
        }
        f.close();
    }
    s.SetItemsProcessed(s.iterations() * kRecord);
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
    for (const int n : {1000, 10000})
        benchmark::RegisterBenchmark(("Fornitura770/" + std::to_string(n)).c_str(),
                                     [n](benchmark::State& s) { Fornitura(s, n); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    benchmark::RegisterBenchmark("RecordScrittore", RecordScrittore)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("RecordGrezzi", RecordGrezzi)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (Secondi.count(1000) && Secondi.count(10000) && Secondi[1000] > 0)
        std::printf("10000 / 1000 dichiaranti: tempo x%.2f (lineare entro x11)\n", Secondi[10000] / Secondi[1000]);
    std::fflush(stdout);
    // the database goes while the application object still exists
    UniDB = nullptr;
    Db.reset();
    return 0;
}
