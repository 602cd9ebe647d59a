// The 770 supply on SQLite: the file of 1,000, 10,000 and 100,000 generated
// declarants (a frontispiece and a few ST rows each), declarations per second in
// items_per_second and the ratios of the times at the end (linear growth keeps each
// near 10). Then 125,000 records through the writer, in turns, beside the same bytes
// written raw and beside the same records built, sorted and written in memory from
// the same values, on SQLite and (with DZ_PG_PORT set) on PostgreSQL: ours, the
// baseline and their ratio.
//
//   bench_telematico770 [--record N] [--giri N] [--dichiaranti N] [google benchmark options]
//   (--dichiaranti: the largest file, 100000 by default; 10000 skips the longest run)

#include "database/engine/LibDB.h"
#include "database/engine/LibDBApi.h"
#include "database/schema/LibDbSchema.h"
#include "database/definitions/LibFileTabelle.h"
#include "database/definitions/LibResUtils.h"
#include "frame/LibGlobals.h"
#include "platform/UiHeadless.h"
#include "product770/telematic/Telematico770.h"
#include "telematic/LibIntermediarioAttivo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>

namespace {

constexpr int kRigheST = 4;
int Record = 125000;
int Giri = 3;
int MassimoDichiaranti = 100000;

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
    return i < 10000 ? QStringLiteral("BNCHMK80A01H%1").arg(i, 4, 10, QLatin1Char('0'))
                     : QStringLiteral("BNCHMK80A01%1").arg(i, 5, 10, QLatin1Char('0'));
}

// A database with the 770 tables and one intermediary. Server empty: SQLite in the
// temporary folder.
bool Prepara(const QString& server = QString(), const QString& utente = QString())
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
    UniDB = nullptr;
    Db = std::make_unique<TUniDB>();
    const QString nome = QStringLiteral("bench770_%1").arg(QCoreApplication::applicationPid());
    if (!Db->ConnettiServer(server.isEmpty() ? QStringLiteral("sqlite:") + base : server, utente, QString(),
                            server.isEmpty() ? QString() : QStringLiteral("auServer"))
        || !Db->CreaDatabase(nome) || !Db->ConnettiDatabase(nome))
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
    std::vector<QVariantList> fr, st, au;
    for (int i = presenti; i < n; ++i) {
        fr.push_back({Chiave(i), QStringLiteral("X")});
        // record B takes the names from the registry card: a declarant without one stays out of the file
        au.push_back({Chiave(i), QStringLiteral("COGNOME %1").arg(i), QStringLiteral("NOME")});
        for (int r = 1; r <= kRigheST; ++r)
            st.push_back({Chiave(i), r, QStringLiteral("1"), QStringLiteral("01"), QStringLiteral("2024"), 100.0 + r,
                          100.0 + r, QStringLiteral("1001")});
    }
    Db->IniziaTransazione();
    Db->Connessione()->EseguiLotto(QStringLiteral("insert into tbl_2025_fr (key1, key20) values (?, ?)"), fr);
    Db->Connessione()->EseguiLotto(QStringLiteral("insert into au_2025 (key1, cogn_rag_s, nome) values (?, ?, ?)"), au);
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

// Records of declarants in groups of 1,000 per module, as the writer gets them.
void RecordScrittore(const QString& file)
{
    ScrittoreRecord w(file, QString(), true, TELEMATICO);
    w.ScrivoRecordA(PrgConf.AppInfo.SiglaTel, LIGHT);
    for (int i = 0; i < Record; ++i) {
        w.PulisciBuffer();
        w.ScrivoBufferA(1, 1, QStringLiteral("D"));
        w.ScrivoBufferA(2, 16, Chiave(i % 1000));
        w.ScrivoBufferN(18, 8, QString::number(i / 1000 + 1));
        w.ScrivoRecordHd();
    }
    if (!w.Dealloca(true)) {
        std::fprintf(stderr, "file non scritto\n");
        std::exit(1);
    }
}

// The same number of bytes, header and trailer included, straight to a file.
void RecordGrezzi(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "file grezzo non aperto\n");
        std::exit(1);
    }
    QByteArray r(1900, ' ');
    r[1897] = 'A';
    r[1898] = '\r';
    r[1899] = '\n';
    for (int i = 0; i < Record + 2; ++i) {
        r[0] = 'D';
        r.replace(1, 16, Chiave(i % 1000).toLatin1());
        f.write(r);
    }
    f.close();
}

double Millisecondi(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

double Mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The same records built in memory from the same values, sorted as the writer sorts
// them (code without regard to case, type, module, position) and written with the
// header and the trailer: what a writer that keeps nothing on disk would do.
void RecordCostruiti(const QString& file)
{
    struct TRecord {
        QByteArray codice; // folded
        int modulo;
        qsizetype posizione;
    };
    QByteArray lavoro;
    lavoro.reserve(qsizetype(Record) * 1900);
    std::vector<TRecord> chiavi;
    chiavi.reserve(size_t(Record));
    QByteArray r(1900, ' ');
    for (int i = 0; i < Record; ++i) {
        r.fill(' ');
        r[1897] = 'A';
        r[1898] = '\r';
        r[1899] = '\n';
        r[0] = 'D';
        const QByteArray codice = Chiave(i % 1000).toLatin1();
        r.replace(1, 16, codice);
        const QByteArray modulo = QByteArray::number(i / 1000 + 1).rightJustified(8, '0');
        r.replace(17, 8, modulo);
        chiavi.push_back({codice.toLower(), i / 1000 + 1, lavoro.size()});
        lavoro += r;
    }
    std::sort(chiavi.begin(), chiavi.end(), [](const TRecord& a, const TRecord& b) {
        if (a.codice != b.codice)
            return a.codice < b.codice;
        if (a.modulo != b.modulo)
            return a.modulo < b.modulo;
        return a.posizione < b.posizione;
    });
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "file costruito non aperto\n");
        std::exit(1);
    }
    QByteArray testa(1900, ' ');
    testa[0] = 'A';
    testa[1897] = 'A';
    testa[1898] = '\r';
    testa[1899] = '\n';
    QByteArray uscita;
    uscita.reserve(qsizetype(1) << 20);
    uscita += testa;
    for (const TRecord& k : chiavi) {
        uscita.append(lavoro.constData() + k.posizione, 1900);
        if (uscita.size() >= (qsizetype(1) << 20)) {
            f.write(uscita);
            uscita.resize(0);
        }
    }
    testa[0] = 'Z';
    uscita += testa;
    f.write(uscita);
    f.close();
}

// Ours and a baseline in turn; the medians and the median of the ratios pair by pair.
void ConfrontaScrittore(const QString& motore, const QString& base, const std::function<void(const QString&)>& lavoro,
                        double obiettivo)
{
    const QString nostro = cartella().path() + QStringLiteral("/record.tel");
    const QString grezzo = cartella().path() + QStringLiteral("/base.tel");
    std::vector<double> n, b, r;
    for (int g = 0; g < Giri; ++g) {
        n.push_back(Millisecondi([&] { RecordScrittore(nostro); }));
        b.push_back(Millisecondi([&] { lavoro(grezzo); }));
        r.push_back(n.back() / b.back());
    }
    if (QFileInfo(nostro).size() != QFileInfo(grezzo).size())
        std::fprintf(stderr, "i due file non hanno la stessa lunghezza\n");
    QFile::remove(nostro);
    QFile::remove(grezzo);
    const double rapporto = Mediana(r);
    std::printf("%-52s %11.0f ms %11.0f ms %7.2f  (obiettivo %.1f: %s)\n",
                qPrintable(QStringLiteral("%1: scrittore, %2 record, %3").arg(motore).arg(Record).arg(base)), Mediana(n),
                Mediana(b), rapporto, obiettivo, rapporto <= obiettivo ? "raggiunto" : "NON raggiunto");
    std::printf("%-52s %11.0f/s   %11.0f/s\n", qPrintable(motore + QStringLiteral(": record al secondo")),
                Record / Mediana(n) * 1000, Record / Mediana(b) * 1000);
    std::fflush(stdout);
}

void ConfrontaScrittore(const QString& motore)
{
    ConfrontaScrittore(motore, QStringLiteral("byte grezzi"), RecordGrezzi, 3.0);
    ConfrontaScrittore(motore, QStringLiteral("in memoria"), RecordCostruiti, 2.0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SetUiService(std::make_unique<UnattendedUiService>());
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--record") == 0)
            Record = std::max(1, QByteArray(argv[i + 1]).toInt());
        if (qstrcmp(argv[i], "--giri") == 0)
            Giri = std::max(1, QByteArray(argv[i + 1]).toInt());
        if (qstrcmp(argv[i], "--dichiaranti") == 0)
            MassimoDichiaranti = std::max(1000, QByteArray(argv[i + 1]).toInt());
    }
    if (!Prepara()) {
        std::fprintf(stderr, "archivio di prova non preparato\n");
        return 1;
    }
    for (const int n : {1000, 10000, 100000})
        if (n <= MassimoDichiaranti)
            benchmark::RegisterBenchmark(("Fornitura770/" + std::to_string(n)).c_str(),
                                     [n](benchmark::State& s) { Fornitura(s, n); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [piccolo, grande] : {std::pair{1000, 10000}, std::pair{10000, 100000}})
        if (Secondi.count(piccolo) && Secondi.count(grande) && Secondi[piccolo] > 0)
            std::printf("%d / %d dichiaranti: tempo x%.2f (lineare entro x11: %s), %.0f dichiarazioni al secondo\n",
                        grande, piccolo, Secondi[grande] / Secondi[piccolo],
                        Secondi[grande] / Secondi[piccolo] <= 11 ? "raggiunto" : "NON raggiunto", grande / Secondi[grande]);
    if (Secondi.count(100000))
        std::printf("100000 dichiaranti in %.1f s (obiettivo 30 s: %s)\n", Secondi[100000],
                    Secondi[100000] <= 30 ? "raggiunto" : "NON raggiunto");
    std::printf("%-52s %14s %14s %7s\n", "lavoro", "nostro", "grezzo", "rapporto");
    ConfrontaScrittore(QStringLiteral("SQLite"));
    if (!qEnvironmentVariable("DZ_PG_PORT").isEmpty()) {
        if (Prepara(qEnvironmentVariable("DZ_PG_HOST", QStringLiteral("127.0.0.1")) + QLatin1Char(':')
                        + qEnvironmentVariable("DZ_PG_PORT"),
                    qEnvironmentVariable("DZ_PG_USER", QStringLiteral("postgres")))) {
            ConfrontaScrittore(QStringLiteral("PostgreSQL"));
            const QString nome = Db->Database();
            Db->DisconnettiDatabase();
            Db->EliminaDatabase(nome);
        } else {
            std::fprintf(stderr, "archivio PostgreSQL non preparato\n");
        }
    } else {
        std::fprintf(stderr, "DZ_PG_PORT non impostata: scrittore misurato solo su SQLite\n");
    }
    std::fflush(stdout);
    // the database goes while the application object still exists
    UniDB = nullptr;
    Db.reset();
    return 0;
}
