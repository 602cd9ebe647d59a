// Data sets on both engines: a table of 100,000 rows opened and walked, and 1,000
// edits posted one by one. Rows per second are the items_per_second column.
// PostgreSQL is measured when DZ_PG_HOST / DZ_PG_PORT / DZ_PG_USER name a server
// (tools/bench starts one). Rates are of real time: the work of a PostgreSQL data
// set is mostly the server's and the wait for it, which this process's CPU time misses.

#include "database/engine/LibDB.h"
#include "platform/UiHeadless.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

namespace {

constexpr int kRighe = 100000;
constexpr int kModifiche = 1000;
// Some work was not done: its rate is left out and the program ends with 1.
bool Fallito = false;

void Fallisce(benchmark::State& state, const char* perche)
{
    std::fprintf(stderr, "%s\n", perche);
    state.SkipWithError(perche);
    Fallito = true;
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

// One database per engine with the table filled once.
Banco* banco(TMotoreDB motore)
{
    auto& banchi = ::banchi();
    auto it = banchi.find(motore);
    if (it != banchi.end())
        return it->second.db ? &it->second : nullptr;
    Banco& b = banchi[motore];
    b.server = serverDi(motore);
    b.nome = QStringLiteral("dzbench_%1").arg(QCoreApplication::applicationPid());
    auto db = std::make_unique<TUniDB>();
    const QString auth = motore == TMotoreDB::SQLite ? QString() : QStringLiteral("auServer");
    if (!db->ConnettiServer(b.server, utenteDi(motore), QString(), auth) || !db->CreaDatabase(b.nome)
        || !db->ConnettiDatabase(b.nome))
        return nullptr;
    db->EseguiSQL(QStringLiteral("create table quadro (key1 varchar(16) default '', key2 decimal(6,0) default 0, "
                                 "cognome varchar(40) default '', nome varchar(40) default '', importo decimal(15,5) default 0, "
                                 "percentuale decimal(6,3) default 0, data date, note text default '', "
                                 "newstatus varchar(5) default '', ultmoddate varchar(12) default '')"),
                  QStringLiteral("bench"), true);
    std::vector<QVariantList> righe;
    righe.reserve(kRighe);
    for (int i = 0; i < kRighe; ++i)
        righe.push_back({QStringLiteral("CF%1").arg(i / 10, 14, 10, QLatin1Char('0')), i % 10,
                         QStringLiteral("COGNOME %1").arg(i), QStringLiteral("NOME"), i * 1.5, 12.5,
                         QDate(2024, 1, 1).addDays(i % 365), QStringLiteral("nota"), QString(), QStringLiteral("202501010000")});
    db->IniziaTransazione();
    db->Connessione()->EseguiLotto(QStringLiteral("insert into quadro values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"), righe);
    db->ConfermaTransazione();
    b.db = std::move(db);
    return &b;
}

void ApriEScorri(benchmark::State& state, TMotoreDB motore)
{
    Banco* b = banco(motore);
    if (!b) {
        Fallisce(state, "database non disponibile");
        return;
    }
    for (auto _ : state) {
        TUniTable* t = b->db->ApriTabella(QStringLiteral("quadro"), QString(), true, false, false, false);
        if (!t) {
            Fallisce(state, "ApriTabella fallita");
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
        b->db->ChiudiDataSet(t);
        if (!tutte) {
            Fallisce(state, "righe mancanti");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRighe);
}

void ModificheUnaAUna(benchmark::State& state, TMotoreDB motore)
{
    Banco* b = banco(motore);
    if (!b) {
        Fallisce(state, "database non disponibile");
        return;
    }
    TUniTable* t = b->db->ApriTabella(QStringLiteral("quadro"), QString(), true, false, false, false);
    if (!t) {
        Fallisce(state, "ApriTabella fallita");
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
    b->db->ChiudiDataSet(t);
    TUniQuery* q = b->db->EseguiQuery(TIstruzioneSQL(QStringLiteral("select count(*) from quadro where newstatus = ?"),
                                                     {QStringLiteral("R%1").arg(giro)}),
                                      false, QString(), true);
    const int registrate = q ? q->Fields(0).AsInteger() : -1;
    b->db->ChiudiDataSet(q);
    if (registrate != kModifiche) {
        Fallisce(state, "modifiche non registrate");
        return;
    }
    state.SetItemsProcessed(state.iterations() * kModifiche);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SetUiService(std::make_unique<UnattendedUiService>());
    benchmark::Initialize(&argc, argv);
    std::vector<std::pair<QString, TMotoreDB>> motori{{QStringLiteral("SQLite"), TMotoreDB::SQLite}};
    if (!qEnvironmentVariable("DZ_PG_PORT").isEmpty())
        motori.push_back({QStringLiteral("PostgreSQL"), TMotoreDB::PostgreSQL});
    else
        std::fprintf(stderr, "DZ_PG_PORT non impostata: misuro solo SQLite (tools/bench avvia PostgreSQL)\n");
    for (const auto& [nome, motore] : motori) {
        const TMotoreDB m = motore;
        benchmark::RegisterBenchmark(("ApriEScorri100000/" + nome).toStdString().c_str(),
                                     [m](benchmark::State& s) { ApriEScorri(s, m); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
        benchmark::RegisterBenchmark(("Modifiche1000/" + nome).toStdString().c_str(),
                                     [m](benchmark::State& s) { ModificheUnaAUna(s, m); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // connections close while the application object lives; the PostgreSQL database
    // goes with the throwaway server, the SQLite one with its folder
    banchi().clear();
    return Fallito ? 1 : 0;
}
