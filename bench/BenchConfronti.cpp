// The data sets side by side with raw Qt SQL doing the same work, in one run, on
// both engines: walking a table, posting edits, appending rows one by one, and the
// peak memory of a process walking a large table (ours and the raw forward cursor each
// in a process of its own that reports its own peak, bench_scorri_grezzo the raw one;
// on SQLite the raw side twice: with our sessions' page cache, and as SQLite ships),
// and the change log's note in a long transaction: 10,000 and 100,000 single-row inserts
// in one transaction into a watched table beside the same into an unwatched one.
// Each row prints ours, the baseline and their ratio (the median of the pairs, run in
// turn, so that a busy machine slows both alike). PostgreSQL is measured when DZ_PG_PORT
// names a server (tools/bench starts one). Each piece of work checks it was done (the
// rows walked, changed, added as counted); one that was not, or that fails (a full disk,
// the server gone), stops the run: the lines printed before it stand, the line naming it
// follows, the run's folder goes and the program ends with 1.
//
//   bench_confronti [--righe-memoria N] [--giri N]    (--righe-memoria 0: no memory lines)

#include "Argomenti.h"
#include "Esito.h"
#include "Grezzo.h"
#include "Misure.h"
#include "MotoriBench.h"
#include "database/engine/LibDB.h"
#include "database/engine/RegistroModifiche.h"
#include "database/engine/UniConnection.h"
#include "platform/UiHeadless.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

using misure::mediana;
using misure::confronta;
using misure::millisecondi;
using misure::stampa;
using misure::tutto;
using misure::Motore;

namespace {

constexpr int kRighe = 100000;
constexpr int kModifiche = 1000;
constexpr int kAggiunte = 10000;

const char* const kCreaQuadro =
    "create table %1 (key1 varchar(16) default '', key2 decimal(6,0) default 0, "
    "cognome varchar(40) default '', nome varchar(40) default '', importo decimal(15,5) default 0, "
    "percentuale decimal(6,3) default 0, data date, note text default '', "
    "newstatus varchar(5) default '', ultmoddate varchar(12) default '')";

QVariantList rigaDiProva(int i)
{
    return {QStringLiteral("CF%1").arg(i / 10, 14, 10, QLatin1Char('0')), i % 10, QStringLiteral("COGNOME %1").arg(i),
            QStringLiteral("NOME"), i * 1.5, 12.5, QDate(2024, 1, 1).addDays(i % 365), QStringLiteral("nota"), QString(),
            QStringLiteral("202501010000")};
}

using esito::Fallisce;

UnattendedUiService* Servizio = nullptr;

// The raw connection to the same database, set as ours sets its sessions.
QSqlDatabase connettiGrezzo(const Motore& m, const QString& nome)
{
    QSqlDatabase db;
    if (!grezzo::connetti(db, nome, m.server, m.utente, m.database, m.cache))
        Fallisce(QStringLiteral("connessione grezza non aperta su ") + m.nome);
    return db;
}

qint64 contaRighe(TUniDB& db, const QString& sql, const QVariantList& valori = {})
{
    try {
        return db.Connessione()->Valore(sql, valori).toLongLong();
    } catch (const EDatabaseError& e) {
        Fallisce(e.message());
    }
}

void riempi(TUniDB& db, const QString& tabella, int righe)
{
    try {
        if (!db.EseguiSQL(QString::fromLatin1(kCreaQuadro).arg(tabella), QStringLiteral("bench"), true))
            Fallisce(QStringLiteral("tabella %1 non creata").arg(tabella));
        db.IniziaTransazione();
        std::vector<QVariantList> lotto;
        for (int i = 0; i < righe; ++i) {
            lotto.push_back(rigaDiProva(i));
            if (lotto.size() == 10000 || i == righe - 1) {
                db.Connessione()->EseguiLotto(QStringLiteral("insert into ") + tabella
                                                  + QStringLiteral(" values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                              lotto);
                lotto.clear();
            }
        }
        db.ConfermaTransazione();
    } catch (const EDatabaseError& e) {
        Fallisce(e.message());
    }
    const qint64 scritte = contaRighe(db, QStringLiteral("select count(*) from ") + tabella);
    if (scritte != righe)
        Fallisce(QStringLiteral("%1: %2 righe scritte, %3 attese").arg(tabella).arg(scritte).arg(righe));
}

// ---------------------------------------------------------------- the work, ours and raw

void scorriNostro(TUniDB& db, const QString& tabella, int attese)
{
    TUniTable* t = db.ApriTabella(tabella, QString(), true, false, false, false);
    if (!t)
        Fallisce(QStringLiteral("ApriTabella %1 fallita").arg(tabella));
    double somma = 0;
    qint64 lunghezze = 0;
    int lette = 0;
    TField& importo = t->FieldByName(QStringLiteral("importo"));
    TField& cognome = t->FieldByName(QStringLiteral("cognome"));
    for (t->First(); !t->Eof(); t->Next()) {
        somma += importo.AsFloat();
        lunghezze += cognome.AsString().size();
        ++lette;
    }
    if (lette != attese || somma <= 0 || lunghezze <= 0)
        Fallisce(QStringLiteral("scorrimento: %1 righe lette, %2 attese").arg(lette).arg(attese));
    db.ChiudiDataSet(t);
}

void scorriGrezzo(QSqlDatabase& db, const QString& tabella, int attese)
{
    if (!grezzo::scorri(db, tabella, attese))
        Fallisce(QStringLiteral("scorrimento grezzo di %1 non riuscito").arg(tabella));
}

// The edits: each side has its rows at hand before the clock starts (ours the table
// open on its first row, the raw side its statement prepared and the keys it will
// look for), and only the 1,000 changes are timed: ours moves to the row and posts
// Edit / Post (written back by its row id), the raw side updates by the key.
double modificheNostre(TUniDB& db, int giro)
{
    TUniTable* t = db.ApriTabella(QStringLiteral("quadro"), QString(), true, false, false, false);
    if (!t)
        Fallisce(QStringLiteral("ApriTabella quadro fallita"));
    TField& importo = t->FieldByName(QStringLiteral("importo"));
    TField& stato = t->FieldByName(QStringLiteral("newstatus"));
    t->First();
    const double ms = millisecondi([&] {
        for (int i = 0; i < kModifiche; ++i) {
            t->Edit();
            importo.SetAsFloat(giro * 1000 + i);
            stato.SetAsString(QStringLiteral("R"));
            t->Post();
            t->MoveBy(97);
            if (t->Eof())
                t->First();
        }
    });
    db.ChiudiDataSet(t);
    // every change is in the table: the amounts this round wrote, one row each
    const qint64 scritte = contaRighe(db, QStringLiteral("select count(*) from quadro where importo >= ? and importo < ? "
                                                         "and newstatus = 'R'"),
                                      {giro * 1000, giro * 1000 + kModifiche});
    if (scritte != kModifiche)
        Fallisce(QStringLiteral("modifiche: %1 righe cambiate, %2 attese").arg(scritte).arg(kModifiche));
    return ms;
}

double modificheGrezze(QSqlDatabase& db, int giro)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("update quadro set importo = ?, newstatus = ? where key1 = ? and key2 = ?"));
    std::vector<std::pair<QVariant, QVariant>> chiavi;
    int riga = 0;
    for (int i = 0; i < kModifiche; ++i) {
        const QVariantList v = rigaDiProva(riga);
        chiavi.emplace_back(v[0], v[1]);
        riga += 97;
        if (riga >= kRighe)
            riga = 0;
    }
    return millisecondi([&] {
        for (int i = 0; i < kModifiche; ++i) {
            // not the value ours has just written: SQLite skips a row written again unchanged
            q.bindValue(0, -(giro * 1000 + i));
            q.bindValue(1, QStringLiteral("R"));
            q.bindValue(2, chiavi[size_t(i)].first);
            q.bindValue(3, chiavi[size_t(i)].second);
            if (!q.exec() || q.numRowsAffected() != 1)
                Fallisce(QStringLiteral("modifica grezza: ") + q.lastError().text());
        }
    });
}

// The appends: on both sides the table is emptied, and opened or the statement
// prepared, before the clock starts; the values are made beforehand. Timed: the
// 10,000 rows, ours by Append / Post, the raw side by one insert each.
std::vector<QVariantList> righeDaAggiungere()
{
    std::vector<QVariantList> righe;
    for (int i = 0; i < kAggiunte; ++i)
        righe.push_back(rigaDiProva(i));
    return righe;
}

double aggiunteNostre(TUniDB& db, const std::vector<QVariantList>& righe)
{
    if (!db.EseguiSQL(QStringLiteral("delete from aggiunte"), QStringLiteral("bench"), true))
        Fallisce(QStringLiteral("aggiunte non svuotata"));
    TUniTable* t = db.ApriTabella(QStringLiteral("aggiunte"), QString(), true, false, false, false);
    if (!t)
        Fallisce(QStringLiteral("ApriTabella aggiunte fallita"));
    std::vector<TField*> campi;
    for (int c = 0; c < t->FieldCount(); ++c)
        campi.push_back(&t->Fields(c));
    const double ms = millisecondi([&] {
        for (const QVariantList& v : righe) {
            t->Append();
            for (size_t c = 0; c < campi.size(); ++c)
                campi[c]->SetValue(v[int(c)]);
            t->Post();
        }
    });
    db.ChiudiDataSet(t);
    const qint64 scritte = contaRighe(db, QStringLiteral("select count(*) from aggiunte"));
    if (scritte != qint64(righe.size()))
        Fallisce(QStringLiteral("aggiunte: %1 righe nella tabella, %2 attese").arg(scritte).arg(righe.size()));
    return ms;
}

double aggiunteGrezze(QSqlDatabase& db, const std::vector<QVariantList>& righe)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("delete from aggiunte"))
        || !q.prepare(QStringLiteral("insert into aggiunte values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
        Fallisce(q.lastError().text());
    const double ms = millisecondi([&] {
        for (const QVariantList& v : righe) {
            for (int c = 0; c < v.size(); ++c)
                q.bindValue(c, v[c].typeId() == QMetaType::QDate ? QVariant(v[c].toDate().toString(Qt::ISODate)) : v[c]);
            if (!q.exec())
                Fallisce(q.lastError().text());
        }
    });
    QSqlQuery conta(db);
    if (!conta.exec(QStringLiteral("select count(*) from aggiunte")) || !conta.next())
        Fallisce(conta.lastError().text());
    if (conta.value(0).toLongLong() != qint64(righe.size()))
        Fallisce(QStringLiteral("aggiunte grezze: %1 righe nella tabella, %2 attese")
                    .arg(conta.value(0).toLongLong())
                    .arg(righe.size()));
    return ms;
}

// A section's table as the program makes one (the ST section's twenty columns, its key
// indexed).
const char* const kCreaSezione =
    "create table %1 (key1 varchar(20), key2 integer, percipiente varchar(16), periodo varchar(6), importo "
    "decimal(15,2), ritenute decimal(15,2), addizionale decimal(15,2), comunale decimal(15,2), interessi "
    "decimal(15,2), ravvedimento varchar(1), eccedenza decimal(15,2), credito decimal(15,2), versato decimal(15,2), "
    "tesoreria varchar(1), codice varchar(4), rateazione varchar(4), anno varchar(4), data date, newstatus "
    "varchar(5), ultmoddate varchar(12))";

// The change log's note in a long transaction: single-row inserts through the program's
// connection, all in one transaction, into a watched section's table on a log made afresh
// (no statistics yet, as a start makes it) and into the same table unwatched. Each side
// makes its table again before the clock starts; timed: the inserts and the commit.
double righeInUnaTransazione(TUniDB& db, int righe, bool registro)
{
    const QString tabella = registro ? QStringLiteral("osservata") : QStringLiteral("libera");
    TUniConnection& c = *db.Connessione();
    try {
        c.Esegui(QStringLiteral("drop table if exists ") + tabella);
        c.Esegui(QString::fromLatin1(kCreaSezione).arg(tabella));
        c.Esegui(QStringLiteral("create index %1_chiave on %1 (key1, key2)").arg(tabella));
        if (registro) {
            c.Esegui(QStringLiteral("drop table if exists dz_modifiche"));
            PreparaRegistroModifiche(c, {tabella});
        }
    } catch (const EDatabaseError& e) {
        Fallisce(e.message());
    }
    const QString inserisci =
        QStringLiteral("insert into %1 (key1, key2, percipiente, periodo, importo, ritenute, codice) values (?, ?, ?, "
                       "?, ?, ?, ?)")
            .arg(tabella);
    const double ms = millisecondi([&] {
        try {
            c.IniziaTransazione();
            for (int i = 0; i < righe; ++i)
                c.Esegui(inserisci, {QStringLiteral("CF%1").arg(i, 14, 10, QLatin1Char('0')), 1,
                                     QStringLiteral("RSSMRA80A01H501U"), QStringLiteral("012024"), i * 1.5, i * 0.2,
                                     QStringLiteral("1001")});
            c.Conferma();
        } catch (const EDatabaseError& e) {
            Fallisce(e.message());
        }
    });
    const qint64 scritte = contaRighe(db, QStringLiteral("select count(*) from ") + tabella);
    if (scritte != righe)
        Fallisce(QStringLiteral("%1: %2 righe scritte, %3 attese").arg(tabella).arg(scritte).arg(righe));
    // each key noted once
    if (registro) {
        const qint64 notate = contaRighe(db, QStringLiteral("select count(*) from dz_modifiche where key1 like 'CF%'"));
        if (notate != righe)
            Fallisce(QStringLiteral("registro delle modifiche: %1 chiavi annotate, %2 attese").arg(notate).arg(righe));
    }
    return ms;
}

// The note beside the unwatched table at 10,000 and 100,000 rows (the larger fewer times:
// it is ten times as long), and the watched table's 100,000 against its 10,000.
void registroInUnaTransazione(TUniDB& db, const QString& motore, int giri)
{
    std::map<int, std::vector<double>> con;
    for (const int righe : {10000, 100000}) {
        const int volte = righe == 10000 ? giri : std::max(1, giri - 2);
        std::vector<double> senza, rapporti;
        if (righe == 10000) {
            // warm-up: the catalogue, the statements prepared
            righeInUnaTransazione(db, 1000, true);
            righeInUnaTransazione(db, 1000, false);
        }
        for (int i = 0; i < volte; ++i) {
            con[righe].push_back(righeInUnaTransazione(db, righe, true));
            senza.push_back(righeInUnaTransazione(db, righe, false));
            rapporti.push_back(con[righe].back() / senza.back());
        }
        stampa(QStringLiteral("%1: %2 righe in una transazione, registro").arg(motore, QLatin1String(righe == 10000 ? "10.000" : "100.000")),
               QStringLiteral("%1 ms").arg(mediana(con[righe]), 0, 'f', 0),
               QStringLiteral("%1 ms").arg(mediana(senza), 0, 'f', 0), mediana(rapporti), 1.5);
    }
    stampa(motore + QStringLiteral(": registro, 100.000 / 10.000 righe in una transazione"),
           QStringLiteral("%1 ms").arg(mediana(con[100000]), 0, 'f', 0),
           QStringLiteral("%1 ms").arg(mediana(con[10000]), 0, 'f', 0), mediana(con[100000]) / mediana(con[10000]), 11.0);
}

// ---------------------------------------------------------------- measuring

// Who walks the large table for the memory lines (the peak of each process).
enum class TScorritore {
    Nostro,       // our data sets, as a program walking them carries them
    Grezzo,       // Qt's SQL module alone, SQLite with our sessions' page cache
    ComeDistribuito // the same, SQLite as it ships (nothing set)
};

// The peak resident memory in MB of a process walking the large table, each side in a
// process of its own that reports its own peak: ours this program as a child, the raw
// side a program with nothing but Qt's SQL module. A walk that fails stops the run.
double piccoDiMemoria(TScorritore chi, const Motore& m, int righe)
{
    const bool nostro = chi == TScorritore::Nostro;
    QStringList argomenti{QStringLiteral("--server"), m.server, QStringLiteral("--database"), m.database,
                          QStringLiteral("--righe"), QString::number(righe)};
    if (nostro)
        argomenti = QStringList{QStringLiteral("--figlio"), QStringLiteral("--motore"), m.nome} + argomenti;
    else if (chi == TScorritore::Grezzo && !m.cache.isEmpty())
        argomenti << QStringLiteral("--cache") << m.cache;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(nostro ? QCoreApplication::applicationFilePath() : QStringLiteral(DZ_SCORRI_GREZZO), argomenti);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        Fallisce(QStringLiteral("lo scorrimento di %1 righe in un processo a parte non è riuscito").arg(righe));
    // the last line the child writes
    bool ok = false;
    const qint64 kb = p.readAllStandardOutput().trimmed().split('\n').constLast().toLongLong(&ok);
    if (!ok || kb <= 0)
        Fallisce(QStringLiteral("il processo dello scorrimento non ha dato il suo picco di memoria"));
    return double(kb) / 1024.0;
}

// Ours, in the child: the large table walked through our data sets.
int figlio(int argc, char** argv)
{
    Motore m;
    int righe = 0;
    argomenti::TArgomenti argomenti(QStringLiteral("bench_confronti --figlio"),
                                    QStringLiteral("--motore SQLite|PostgreSQL --server S --database D --righe N"));
    argomenti.Scelta(QStringLiteral("--motore"), m.nome, {QStringLiteral("SQLite"), QStringLiteral("PostgreSQL")})
        .Testo(QStringLiteral("--server"), m.server)
        .Testo(QStringLiteral("--database"), m.database)
        .Intero(QStringLiteral("--righe"), righe, 1)
        .LeggiOEsci(argc, argv, 2);
    if (m.nome.isEmpty() || m.server.isEmpty() || m.database.isEmpty() || righe == 0)
        argomenti.Rifiuta(QStringLiteral("servono --motore, --server, --database e --righe"));
    m.motore = m.nome == QLatin1String("SQLite") ? TMotoreDB::SQLite : TMotoreDB::PostgreSQL;
    m.utente = qEnvironmentVariable("DZ_PG_USER", QStringLiteral("postgres"));
    return esito::Esegui("bench_confronti --figlio", [&] {
        auto db = misure::Connetti(m);
        if (!db)
            Fallisce(QStringLiteral("connessione non riuscita su ") + m.nome);
        scorriNostro(*db, QStringLiteral("grande"), righe);
        db.reset();
        std::printf("%lld\n", static_cast<long long>(misure::piccoResidenteKb()));
        return 0;
    });
}

// Each piece of work beside its baseline, on each engine.
int confronti(int righeMemoria, int giri)
{
    QTemporaryDir cartella;
    std::vector<Motore> motori = misure::Motori(cartella.path());

    std::printf("%-52s %14s %14s %7s\n", "lavoro", "nostro", "base", "rapporto");
    for (Motore& m : motori) {
        if (!misure::CreaDatabase(m, QStringLiteral("dzconfronti")))
            Fallisce(QStringLiteral("database non creato su ") + m.nome);
        // dropped however the work ends, once its sessions are closed
        const misure::TDatabaseDellaProva prova(m);
        auto db = misure::Connetti(m);
        if (!db)
            Fallisce(QStringLiteral("connessione non riuscita su ") + m.nome);
        if (m.motore == TMotoreDB::SQLite)
            m.cache = db->Connessione()->Valore(QStringLiteral("pragma cache_size")).toString();
        riempi(*db, QStringLiteral("quadro"), kRighe);
        // the raw edits find their row by the key, as ours finds it by the row id
        if (!db->EseguiSQL(QStringLiteral("create index quadro_chiave on quadro (key1, key2)"), QStringLiteral("bench"),
                           true)
            || !db->EseguiSQL(QString::fromLatin1(kCreaQuadro).arg(QStringLiteral("aggiunte")), QStringLiteral("bench"),
                              true))
            Fallisce(QStringLiteral("indice o tabella aggiunte non creati su ") + m.nome);
        {
            // the raw connection's name is given back after the connection, however the work ends
            const grezzo::TNome nome(QStringLiteral("grezza_") + m.nome);
            QSqlDatabase grezza = connettiGrezzo(m, nome.nome);
            confronta(m.nome + QStringLiteral(": scorrere 100.000 righe"), giri, 1.5,
                      tutto([&] { scorriNostro(*db, QStringLiteral("quadro"), kRighe); }),
                      tutto([&] { scorriGrezzo(grezza, QStringLiteral("quadro"), kRighe); }));
            if (m.motore == TMotoreDB::PostgreSQL) {
                // the same walk with the rows read through the Qt driver, as before libpq
                db->Connessione()->LetturaDiretta = false;
                confronta(m.nome + QStringLiteral(": scorrere 100.000 righe, driver Qt"), giri, 1.5,
                          tutto([&] { scorriNostro(*db, QStringLiteral("quadro"), kRighe); }),
                          tutto([&] { scorriGrezzo(grezza, QStringLiteral("quadro"), kRighe); }));
                db->Connessione()->LetturaDiretta = true;
            }
            confronta(m.nome + QStringLiteral(": 1.000 modifiche registrate"), giri, 1.5,
                      [&](int g) { return modificheNostre(*db, g + 10); },
                      [&](int g) { return modificheGrezze(grezza, g + 10); });
            const std::vector<QVariantList> righe = righeDaAggiungere();
            confronta(m.nome + QStringLiteral(": 10.000 righe aggiunte una a una"), giri, 1.5,
                      [&](int) { return aggiunteNostre(*db, righe); }, [&](int) { return aggiunteGrezze(grezza, righe); });
            grezza.close();
        }
        registroInUnaTransazione(*db, m.nome, giri);
        if (righeMemoria > 0) {
            riempi(*db, QStringLiteral("grande"), righeMemoria);
            // SQLite: beside the raw side with our sessions' cache, SQLite as it ships
            std::vector<std::pair<TScorritore, QString>> basi{{TScorritore::Grezzo, QString()}};
            if (m.motore == TMotoreDB::SQLite) {
                basi = {{TScorritore::Grezzo, QStringLiteral(", stessa cache")},
                        {TScorritore::ComeDistribuito, QStringLiteral(", SQLite di serie")}};
            }
            std::vector<double> n;
            std::vector<std::vector<double>> g(basi.size()), r(basi.size());
            for (int i = 0; i < std::max(1, giri - 1); ++i) {
                n.push_back(piccoDiMemoria(TScorritore::Nostro, m, righeMemoria));
                for (size_t b = 0; b < basi.size(); ++b) {
                    g[b].push_back(piccoDiMemoria(basi[b].first, m, righeMemoria));
                    r[b].push_back(n.back() / g[b].back());
                }
            }
            for (size_t b = 0; b < basi.size(); ++b)
                stampa(m.nome + QStringLiteral(": memoria, %1 righe%2").arg(righeMemoria).arg(basi[b].second),
                       QStringLiteral("%1 MB").arg(mediana(n), 0, 'f', 0),
                       QStringLiteral("%1 MB").arg(mediana(g[b]), 0, 'f', 0), mediana(r[b]), 3.0);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    auto servizio = std::make_unique<UnattendedUiService>();
    Servizio = servizio.get();
    SetUiService(std::move(servizio));
    if (argc > 1 && qstrcmp(argv[1], "--figlio") == 0)
        return figlio(argc, argv);
    int righeMemoria = 1000000;
    int giri = 3;
    argomenti::TArgomenti(QStringLiteral("bench_confronti"), QStringLiteral("[--righe-memoria N] [--giri N]"))
        .Intero(QStringLiteral("--righe-memoria"), righeMemoria, 0)
        .Intero(QStringLiteral("--giri"), giri, 1)
        .ServerPostgreSQL()
        .LeggiOEsci(argc, argv);
    return esito::Esegui("bench_confronti", [&] { return confronti(righeMemoria, giri); },
                         [] { return Servizio->lines(); });
}
