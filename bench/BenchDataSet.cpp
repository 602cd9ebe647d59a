// Data sets on both engines: a table of 100,000 rows opened and walked, and 1,000
// edits posted one by one. Rows per second are the items_per_second column.
// PostgreSQL is measured when DZ_PG_HOST / DZ_PG_PORT / DZ_PG_USER name a server
// (tools/bench starts one). Rates are of real time: the work of a PostgreSQL data
// set is mostly the server's and the wait for it, which this process's CPU time misses.
// The first work that fails (a full disk, the server gone) ends the measuring: the rates
// measured before it stand, the line naming it follows, and the program ends with 1.
//
//   bench_database [--benchmark_...]

#include "ArgomentiBenchmark.h"
#include "Esito.h"
#include "database/engine/LibDB.h"
#include "platform/UiHeadless.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <map>

namespace {

constexpr int kRighe = 100000;
constexpr int kModifiche = 1000;
// Some work was not done: its rate is left out, nothing after it is measured, and the
// program ends with 1 after the line naming the first.
QString PrimoFallimento;
UnattendedUiService* Servizio = nullptr;

void Fallisce(benchmark::State& state, const QString& perche)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", qPrintable(perche));
    state.SkipWithError(qPrintable(perche));
    if (PrimoFallimento.isEmpty())
        PrimoFallimento = perche;
}

// The work of one benchmark; an exception that leaves it fails it. After a failure the
// others are not run: the disk or the server that failed would fail them too.
void Misura(benchmark::State& state, const QString& lavoro, const std::function<void()>& f)
{
    if (!PrimoFallimento.isEmpty()) {
        state.SkipWithError("non eseguito: un lavoro precedente non è riuscito");
        return;
    }
    try {
        f();
    } catch (...) {
        Fallisce(state, lavoro + QStringLiteral(": interrotto: ") + esito::Interruzione(Servizio->lines()));
    }
}

struct Banco {
    std::unique_ptr<TUniDB> db;
    QString server;
    QString nome;
};

QTemporaryDir& cartella()
{
    static QTemporaryDir d;
    return d;
}

QString serverDi(TMotoreDB motore)
{
    if (motore == TMotoreDB::SQLite)
        return QStringLiteral("sqlite:") + cartella().path();
    return qEnvironmentVariable("DZ_PG_HOST", QStringLiteral("127.0.0.1")) + QLatin1Char(':')
        + qEnvironmentVariable("DZ_PG_PORT");
}

QString utenteDi(TMotoreDB motore)
{
    return motore == TMotoreDB::SQLite ? QString() : qEnvironmentVariable("DZ_PG_USER", QStringLiteral("postgres"));
}

std::map<TMotoreDB, Banco>& banchi()
{
    static std::map<TMotoreDB, Banco> b;
    return b;
}

// One database per engine with the table filled once; raises when it cannot be made.
Banco& banco(TMotoreDB motore)
{
    auto& banchi = ::banchi();
    auto it = banchi.find(motore);
    if (it != banchi.end()) {
        if (!it->second.db)
            esito::Fallisce(QStringLiteral("database non preparato"));
        return it->second;
    }
    Banco& b = banchi[motore];
    b.server = serverDi(motore);
    b.nome = QStringLiteral("dzbench_%1").arg(QCoreApplication::applicationPid());
    auto db = std::make_unique<TUniDB>();
    const QString auth = motore == TMotoreDB::SQLite ? QString() : QStringLiteral("auServer");
    if (!db->ConnettiServer(b.server, utenteDi(motore), QString(), auth) || !db->CreaDatabase(b.nome)
        || !db->ConnettiDatabase(b.nome))
        esito::Fallisce(QStringLiteral("database non creato"));
    if (!db->EseguiSQL(QStringLiteral("create table quadro (key1 varchar(16) default '', key2 decimal(6,0) default 0, "
                                 "cognome varchar(40) default '', nome varchar(40) default '', importo decimal(15,5) default 0, "
                                 "percentuale decimal(6,3) default 0, data date, note text default '', "
                                 "newstatus varchar(5) default '', ultmoddate varchar(12) default '')"),
                  QStringLiteral("bench"), true))
        esito::Fallisce(QStringLiteral("tabella non creata"));
    std::vector<QVariantList> righe;
    righe.reserve(kRighe);
    for (int i = 0; i < kRighe; ++i)
        righe.push_back({QStringLiteral("CF%1").arg(i / 10, 14, 10, QLatin1Char('0')), i % 10,
                         QStringLiteral("COGNOME %1").arg(i), QStringLiteral("NOME"), i * 1.5, 12.5,
                         QDate(2024, 1, 1).addDays(i % 365), QStringLiteral("nota"), QString(), QStringLiteral("202501010000")});
    db->IniziaTransazione();
    if (db->Connessione()->EseguiLotto(QStringLiteral("insert into quadro values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"), righe)
        != kRighe)
        esito::Fallisce(QStringLiteral("righe non inserite"));
    db->ConfermaTransazione();
    b.db = std::move(db);
    return b;
}

void ApriEScorri(benchmark::State& state, const QString& nome, TMotoreDB motore)
{
    Misura(state, nome, [&] {
        Banco& b = banco(motore);
        for (auto _ : state) {
            TUniTable* t = b.db->ApriTabella(QStringLiteral("quadro"), QString(), true, false, false, false);
            if (!t) {
                Fallisce(state, nome + QStringLiteral(": ApriTabella fallita"));
                return;
            }
            double somma = 0;
            TField& importo = t->FieldByName(QStringLiteral("importo"));
            TField& cognome = t->FieldByName(QStringLiteral("cognome"));
            for (t->First(); !t->Eof(); t->Next()) {
                somma += importo.AsFloat();
                benchmark::DoNotOptimize(cognome.AsString());
            }
            benchmark::DoNotOptimize(somma);
            const bool tutte = t->RecordCount() == kRighe && somma > 0;
            b.db->ChiudiDataSet(t);
            if (!tutte) {
                Fallisce(state, nome + QStringLiteral(": righe mancanti"));
                break;
            }
        }
        state.SetItemsProcessed(state.iterations() * kRighe);
    });
}

void ModificheUnaAUna(benchmark::State& state, const QString& nome, TMotoreDB motore)
{
    Misura(state, nome, [&] {
        Banco& b = banco(motore);
        TUniTable* t = b.db->ApriTabella(QStringLiteral("quadro"), QString(), true, false, false, false);
        if (!t) {
            Fallisce(state, nome + QStringLiteral(": ApriTabella fallita"));
            return;
        }
        int giro = 0;
        for (auto _ : state) {
            ++giro;
            // each round marks its rows, so that they are counted in the table afterwards
            const QString stato = QStringLiteral("R%1").arg(giro);
            t->First();
            for (int i = 0; i < kModifiche; ++i) {
                t->Edit();
                t->FieldByName(QStringLiteral("importo")).SetAsFloat(giro * 1000 + i);
                t->FieldByName(QStringLiteral("newstatus")).SetAsString(stato);
                t->Post();
                t->MoveBy(97);
                if (t->Eof())
                    t->First();
            }
        }
        b.db->ChiudiDataSet(t);
        TUniQuery* q = b.db->EseguiQuery(TIstruzioneSQL(QStringLiteral("select count(*) from quadro where newstatus = ?"),
                                                        {QStringLiteral("R%1").arg(giro)}),
                                         false, QString(), true);
        const int registrate = q ? q->Fields(0).AsInteger() : -1;
        b.db->ChiudiDataSet(q);
        if (registrate != kModifiche) {
            Fallisce(state, nome + QStringLiteral(": modifiche non registrate"));
            return;
        }
        state.SetItemsProcessed(state.iterations() * kModifiche);
    });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList opzioniBenchmark;
    argomenti::TArgomenti argomenti(QStringLiteral("bench_database"), QStringLiteral("[--benchmark_...]"));
    argomenti.Oltre(argomenti::PREFISSO_BENCHMARK, opzioniBenchmark).ServerPostgreSQL().LeggiOEsci(argc, argv);
    argomenti::AvviaBenchmark(argomenti, argv[0], opzioniBenchmark);
    auto servizio = std::make_unique<UnattendedUiService>();
    Servizio = servizio.get();
    SetUiService(std::move(servizio));
    std::vector<std::pair<QString, TMotoreDB>> motori{{QStringLiteral("SQLite"), TMotoreDB::SQLite}};
    if (!qEnvironmentVariable("DZ_PG_PORT").isEmpty())
        motori.push_back({QStringLiteral("PostgreSQL"), TMotoreDB::PostgreSQL});
    else
        std::fprintf(stderr, "DZ_PG_PORT non impostata: misuro solo SQLite (tools/bench avvia PostgreSQL)\n");
    for (const auto& [nome, motore] : motori) {
        const TMotoreDB m = motore;
        const QString scorri = QStringLiteral("ApriEScorri100000/") + nome;
        const QString modifiche = QStringLiteral("Modifiche1000/") + nome;
        benchmark::RegisterBenchmark(qPrintable(scorri), [m, scorri](benchmark::State& s) { ApriEScorri(s, scorri, m); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
        benchmark::RegisterBenchmark(qPrintable(modifiche),
                                     [m, modifiche](benchmark::State& s) { ModificheUnaAUna(s, modifiche, m); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // connections close while the application object lives; the PostgreSQL database
    // goes with the throwaway server, the SQLite one with its folder
    banchi().clear();
    if (!PrimoFallimento.isEmpty())
        esito::Riferisci("bench_database", PrimoFallimento);
    return PrimoFallimento.isEmpty() ? 0 : 1;
}
