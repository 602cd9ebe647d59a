// The 770 supply on SQLite and (with DZ_PG_PORT set) on PostgreSQL: the file of 1,000,
// 10,000 and 100,000 generated declarants (as an office's: a registry card, a frontispiece
// naming its signer, a few ST rows and an SF row of a recipient, the signer and the recipient
// with registry cards of their own), declarations per second in items_per_second and the ratios of the times at
// the end (linear growth keeps each near 10). Each size has a database of its own, and the
// sizes are written in turn, --giri rounds of them, so that a slow spell of the machine does
// not fall on one size only; in a round each size is written as many times as makes the
// declarations of the largest (ten supplies of 10,000 beside one of 100,000), so that every
// time measured spans the same stretch of the machine's noise, and their mean is the round's
// time. The least round counts, as a machine's other work only ever adds to a run. Each file
// is read back as a reader of the
// supply counts it (header, a record B, D and E a declarant, trailer: 3N+2
// records, the trailer's counts agreeing): a run that wrote less prints no figure of its
// own and the program ends with 1. Then 125,000 records through the writer, in turns (3 x --giri rounds),
// beside the same bytes written raw and beside the same records built, sorted and
// written in memory, on each engine: each round's two files compared whole, then ours,
// the baseline and their ratio. The first work that fails (a full disk, the server gone)
// ends the measuring: the figures measured before it are printed, then the line naming
// it, and the program ends with 1.
//
//   bench_telematico770 [--record N] [--giri N] [--dichiaranti 1000|10000|100000] [--benchmark_...]
//   (--dichiaranti: the largest file, 100000 by default; 10000 skips the longest run)

#include "ArgomentiBenchmark.h"
#include "Esito.h"
#include "Misure.h"
#include "telematico770/RecordConfronto.h"
#include "database/engine/LibDB.h"
#include "database/engine/LibDBApi.h"
#include "database/schema/LibDbSchema.h"
#include "database/definitions/LibFileTabelle.h"
#include "database/definitions/LibResUtils.h"
#include "frame/LibGlobals.h"
#include "platform/UiHeadless.h"
#include "product770/CodiciFiscali770.h"
#include "product770/telematic/Elementi770.h"
#include "product770/telematic/Telematico770.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>

namespace {

constexpr int kRigheST = 4;
record770::TValori Valori;
int Giri = 3;
int MassimoDichiaranti = 100000;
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
struct TArchivio {
    std::unique_ptr<TUniDB> Db;
    QString Motore;
    int Dichiaranti = 0;
    bool Pronto = false; // its tables and intermediary made
};
std::map<std::pair<QString, int>, TArchivio> Archivi;
// the least seconds of each supply written whole, by engine and size, and every round's
std::map<std::pair<QString, int>, double> Secondi;
std::map<std::pair<QString, int>, QStringList> Giro;

// A company's partita IVA per declarant, with its check digit: the writer refuses a code
// the agency would refuse, and the declaration with it.
QString Chiave(int i)
{
    return codici770::PartitaIva(i);
}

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

QString Server(const QString& motore)
{
    if (motore == QLatin1String("SQLite"))
        return QStringLiteral("sqlite:") + cartella().path() + QLatin1Char('/');
    return qEnvironmentVariable("DZ_PG_HOST", QStringLiteral("127.0.0.1")) + QLatin1Char(':')
           + qEnvironmentVariable("DZ_PG_PORT");
}

// The databases go (SQLite's with the temporary folder). Each is closed even when the
// server is gone, which then raises, once all were tried, as a database is dropped.
void ChiudiArchivi()
{
    UniDB = nullptr;
    std::exception_ptr primo;
    for (auto& [chiave, a] : Archivi) {
        try {
            const std::unique_ptr<TUniDB> db = std::move(a.Db);
            if (db && a.Motore == QLatin1String("PostgreSQL")) {
                const QString nome = db->Database();
                db->DisconnettiDatabase();
                db->EliminaDatabase(nome);
            }
        } catch (...) {
            if (!primo)
                primo = std::current_exception();
        }
    }
    Archivi.clear();
    if (primo)
        std::rethrow_exception(primo);
}

// A new database on the engine with the 770 tables and one intermediary, the current one
// from now on; kept in a, to be dropped at the end even when it was left half made.
bool Prepara(TArchivio& a, const QString& motore)
{
    static int progressivo = 0;
    UniDB = nullptr;
    const QString base = cartella().path() + QLatin1Char('/');
    PrgConf.Dirs.ImportaDati = base + QStringLiteral("ImportaDati/");
    PrgConf.Dirs.Temp = base + QStringLiteral("Temp/");
    QDir().mkpath(PrgConf.Dirs.ImportaDati);
    QDir().mkpath(PrgConf.Dirs.Temp);
    const QDir dati(QStringLiteral(DZ_DATA_DIR));
    for (const QString& n :
         dati.entryList({QStringLiteral("*.res"), QStringLiteral("*.INF"), QStringLiteral("*.DEF"), QStringLiteral("*.msk")},
                                QDir::Files))
        // the files of an engine prepared before stay
        if (!QFile::exists(PrgConf.Dirs.ImportaDati + n) && !QFile::copy(dati.filePath(n), PrgConf.Dirs.ImportaDati + n))
            return false;
    a.Motore = motore;
    a.Db = std::make_unique<TUniDB>();
    const QString nome = QStringLiteral("bench770_%1_%2").arg(QCoreApplication::applicationPid()).arg(++progressivo);
    const bool pg = motore == QLatin1String("PostgreSQL");
    if (!a.Db->ConnettiServer(Server(motore), pg ? qEnvironmentVariable("DZ_PG_USER", QStringLiteral("postgres")) : QString(),
                              QString(), pg ? QStringLiteral("auServer") : QString())
        || !a.Db->CreaDatabase(nome) || !a.Db->ConnettiDatabase(nome)) {
        a.Db.reset();
        return false;
    }
    UniDB = a.Db.get();
    PrgConf.AppInfo.SiglaTel = Valori.Sigla;
    PrgConf.Impostazioni.Globale.DisabilitaSchedaAC = true;
    if (!(CreaTabellaImpostazioni() && CreaTabellaVersioneApplicazione() && AggiornaTabelleDiSistema()
          && CreaResInfoList(QStringLiteral("qrt-2025.INF")) && CreaTabelleDiServizio() && CreaTabellaInfoPC()
          && CreaTabelleDiPartenza(true)))
        return false;
    return record770::RegistraIntermediario(Valori);
}

// The database of the engine for n declarants, made at the first call, in use from now on;
// nullptr when it could not be made.
TArchivio* UsaArchivio(const QString& motore, int n)
{
    auto it = Archivi.find({motore, n});
    if (it == Archivi.end()) {
        it = Archivi.emplace(std::make_pair(motore, n), TArchivio()).first;
        it->second.Pronto = Prepara(it->second, motore);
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

// Declarants 0..n-1 exist in a after the call (added on top of the ones already there), as
// an office's declarations are: the registry card of a company, the frontispiece naming the
// signer, the ST rows and an SF row of one recipient; the signer and the recipient have
// registry cards of their own.
bool Dichiaranti(TArchivio& a, int n)
{
    std::vector<QVariantList> au, persone, fr, st, sf;
    for (int i = a.Dichiaranti; i < n; ++i) {
        const QString firmatario = codici770::CodiceFiscaleNumerato(2 * i);
        const QString percipiente = codici770::CodiceFiscaleNumerato(2 * i + 1);
        au.push_back({Chiave(i), QStringLiteral("SOCIETA' DI PROVA %1 SRL").arg(i), QStringLiteral("posta@esempio.it"),
                      QStringLiteral("0612345")});
        for (const QString& p : {firmatario, percipiente})
            persone.push_back({p, QStringLiteral("COGNOME %1").arg(i), QStringLiteral("NOME"), QDate(1970, 1, 1),
                               QStringLiteral("ROMA"), QStringLiteral("RM"), QStringLiteral("M")});
        fr.push_back({Chiave(i), QStringLiteral("X"), firmatario, QStringLiteral("1"), QDate(2020, 6, 30)});
        for (int r = 1; r <= kRigheST; ++r)
            st.push_back({Chiave(i), r, QStringLiteral("1"), QStringLiteral("01"), QStringLiteral("2024"), 100.0 + r,
                          100.0 + r, QStringLiteral("1001")});
        sf.push_back({Chiave(i), 1, percipiente, QStringLiteral("A"), 1500.0, 26.0, 390.0});
    }
    if (au.empty())
        return true;
    TUniDB* db = a.Db.get();
    auto lotto = [db](const QString& sql, const std::vector<QVariantList>& righe) {
        return db->Connessione()->EseguiLotto(sql, righe) == int(righe.size());
    };
    db->IniziaTransazione();
    bool fatto = false;
    try {
        fatto = lotto(QStringLiteral("insert into au_2025 (key1, cogn_rag_s, email, fax) values (?, ?, ?, ?)"), au)
                && lotto(QStringLiteral("insert into au_2025 (key1, cogn_rag_s, nome, datanascit, luogonasci, "
                                        "prov_nasci, sesso) values (?, ?, ?, ?, ?, ?, ?)"),
                         persone)
                && lotto(QStringLiteral("insert into tbl_2025_fr (key1, key20, cfrappr, codcarica, datacarica) values "
                                        "(?, ?, ?, ?, ?)"),
                         fr)
                && lotto(QStringLiteral("insert into tbl_2025_st (key1, key2, stscelta, stxxx001a, stxxx001b, stxxx002, "
                                        "stxxx007, stxxx011) values (?, ?, ?, ?, ?, ?, ?, ?)"),
                         st)
                && lotto(QStringLiteral("insert into tbl_2025_sf (key1, key2, sf004001, sf004013, sf004014, sf004016, "
                                        "sf004017) values (?, ?, ?, ?, ?, ?, ?)"),
                         sf);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    if (!fatto) {
        db->AnnullaTransazione();
        return false;
    }
    db->ConfermaTransazione();
    // An office's rows were written long before its supply: on PostgreSQL the server's own
    // vacuum has been through them by then. Rows just written would instead have it run
    // beside the supply at a moment of its choosing, and the supply's time with it.
    if (a.Motore == QLatin1String("PostgreSQL")) {
        try {
            db->Connessione()->Esegui(QStringLiteral("vacuum (analyze) au_2025, tbl_2025_fr, tbl_2025_st, tbl_2025_sf"));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return false;
        }
    }
    a.Dichiaranti = std::max(a.Dichiaranti, n);
    return true;
}

// The records of a file as a reader of the supply counts them: 1900 bytes each, ending
// "A" CR LF, the header first and the trailer last; by type. Errore says what broke.
struct TConteggio {
    qint64 Record = 0;
    std::map<char, qint64> Tipi;
    QByteArray Coda;
    QString Errore;
};

TConteggio ContaRecord(const QString& nome)
{
    TConteggio c;
    QFile f(nome);
    if (!f.open(QIODevice::ReadOnly)) {
        c.Errore = QStringLiteral("%1 non aperto").arg(nome);
        return c;
    }
    if (f.size() % 1900 != 0 || f.size() == 0) {
        c.Errore = QStringLiteral("%1: %2 byte, non un multiplo di 1900").arg(nome).arg(f.size());
        return c;
    }
    const qint64 totale = f.size() / 1900;
    char tipoPrimo = 0;
    while (!f.atEnd()) {
        const QByteArray blocco = f.read(qint64(1900) * 4096);
        if (blocco.size() % 1900 != 0) {
            c.Errore = QStringLiteral("%1 letto a metà").arg(nome);
            return c;
        }
        for (qsizetype p = 0; p < blocco.size(); p += 1900) {
            const char* r = blocco.constData() + p;
            ++c.Record;
            if (r[1897] != 'A' || r[1898] != '\r' || r[1899] != '\n') {
                c.Errore = QStringLiteral("%1: il record %2 non finisce con A CR LF").arg(nome).arg(c.Record);
                return c;
            }
            ++c.Tipi[r[0]];
            if (c.Record == 1)
                tipoPrimo = r[0];
            if (c.Record == totale)
                c.Coda = QByteArray(r, 1900);
        }
    }
    if (tipoPrimo != 'A' || c.Coda.isEmpty() || c.Coda.at(0) != 'Z')
        c.Errore = QStringLiteral("%1: senza record di testa A o di coda Z").arg(nome);
    return c;
}

// The supply of n declarants is whole: 3n+2 records, one B, one D and one E a declarant,
// and the trailer counting them so.
QString ErroreFornitura(const QString& file, int n)
{
    const TConteggio c = ContaRecord(file);
    if (!c.Errore.isEmpty())
        return c.Errore;
    auto tipo = [&c](char t) { return c.Tipi.count(t) ? c.Tipi.at(t) : 0; };
    if (c.Record != 3 * qint64(n) + 2 || tipo('B') != n || tipo('D') != n || tipo('E') != n)
        return QStringLiteral("%1 record scritti (%2 B, %3 D, %4 E) invece di %5")
            .arg(c.Record)
            .arg(tipo('B'))
            .arg(tipo('D'))
            .arg(tipo('E'))
            .arg(3 * qint64(n) + 2);
    // the trailer's counts of B, D and E at 16, 25 and 34
    if (c.Coda.mid(15, 9).toLongLong() != n || c.Coda.mid(24, 9).toLongLong() != n
        || c.Coda.mid(33, 9).toLongLong() != n)
        return QStringLiteral("il record Z conta %1 B, %2 D e %3 E invece di %4")
            .arg(QString::fromLatin1(c.Coda.mid(15, 9)), QString::fromLatin1(c.Coda.mid(24, 9)),
                 QString::fromLatin1(c.Coda.mid(33, 9)))
            .arg(n);
    return QString();
}

// One round of the supply of n declarants: written Volte times, their mean the round's time.
void MisuraFornitura(benchmark::State& s, const QString& motore, int n, int volte)
{
    TArchivio* archivio = UsaArchivio(motore, n);
    if (!archivio) {
        Fallisce(QStringLiteral("archivio %1 non preparato").arg(motore));
        s.SkipWithError("archivio non preparato");
        return;
    }
    if (!Dichiaranti(*archivio, n)) {
        Fallisce(QStringLiteral("%1: dichiaranti non inseriti").arg(motore));
        s.SkipWithError("dichiaranti non inseriti");
        return;
    }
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
        const double secondi = totale / volte;
        const auto prima = Secondi.find({motore, n});
        if (prima == Secondi.end() || secondi < prima->second)
            Secondi[{motore, n}] = secondi;
        Giro[{motore, n}] << QString::number(secondi, 'f', 2);
    }
    QFile::remove(file);
    s.SetItemsProcessed(s.iterations() * n * volte);
}

// The supply of n declarants, failed by anything that stops it (a full disk, the server gone).
void Fornitura(benchmark::State& s, const QString& motore, int n, int volte)
{
    // the disk or the server that failed would fail what follows too
    if (Fallito) {
        s.SkipWithError("non eseguito: un lavoro precedente non è riuscito");
        return;
    }
    try {
        MisuraFornitura(s, motore, n, volte);
    } catch (...) {
        Fallisce(QStringLiteral("%1, %2 dichiaranti: interrotto: ").arg(motore).arg(n) + Interruzione());
        s.SkipWithError("interrotto");
        Secondi.erase({motore, n});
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
    QCoreApplication app(argc, argv);
    QStringList opzioniBenchmark;
    argomenti::TArgomenti argomenti(QStringLiteral("bench_telematico770"),
                                    QStringLiteral("[--record N] [--giri N] [--dichiaranti 1000|10000|100000] "
                                                   "[--benchmark_...]"));
    argomenti.Intero(QStringLiteral("--record"), Valori.Record, 1, record770::MASSIMO_RECORD)
        .Intero(QStringLiteral("--giri"), Giri, 1)
        .Scelta(QStringLiteral("--dichiaranti"), MassimoDichiaranti, {1000, 10000, 100000})
        .Oltre(argomenti::PREFISSO_BENCHMARK, opzioniBenchmark)
        .ServerPostgreSQL()
        .LeggiOEsci(argc, argv);
    argomenti::AvviaBenchmark(argomenti, argv[0], opzioniBenchmark);
    auto servizio = std::make_unique<UnattendedUiService>();
    Servizio = servizio.get();
    SetUiService(std::move(servizio));
    QStringList motori{QStringLiteral("SQLite")};
    if (!qEnvironmentVariable("DZ_PG_PORT").isEmpty())
        motori << QStringLiteral("PostgreSQL");
    else
        std::fprintf(stderr, "DZ_PG_PORT non impostata: misuro solo SQLite (tools/bench avvia PostgreSQL)\n");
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
                }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // figures only of supplies written whole
    for (const QString& motore : motori) {
        for (qsizetype i = 1; i < dimensioni.size(); ++i) {
            const auto piccolo = Secondi.find({motore, dimensioni[i - 1]});
            const auto grande = Secondi.find({motore, dimensioni[i]});
            if (piccolo == Secondi.end() || grande == Secondi.end() || piccolo->second <= 0)
                continue;
            const double volte = grande->second / piccolo->second;
            std::printf("%s, %d / %d dichiaranti: tempo x%.2f (lineare entro x11: %s), %.0f dichiarazioni al secondo "
                        "(giri: %s s / %s s)\n",
                        qPrintable(motore), dimensioni[i], dimensioni[i - 1], volte,
                        volte <= 11 ? "raggiunto" : "NON raggiunto", dimensioni[i] / grande->second,
                        qPrintable(Giro[grande->first].join(QStringLiteral(", "))),
                        qPrintable(Giro[piccolo->first].join(QStringLiteral(", "))));
        }
        // SQLite's goal is its time, PostgreSQL's within twice SQLite's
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
            std::printf("%s, 100000 dichiaranti in %.1f s, x%.2f SQLite (obiettivo entro x2: %s; il minore di %s s)\n",
                        qPrintable(motore), cento->second, cento->second / sqlite->second,
                        cento->second <= 2 * sqlite->second ? "raggiunto" : "NON raggiunto", qPrintable(giri));
        else
            std::printf("%s, 100000 dichiaranti in %.1f s (il minore di %s s)\n", qPrintable(motore), cento->second,
                        qPrintable(giri));
    }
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
