// The data sets side by side with raw Qt SQL doing the same work, in one run, on
// both engines: walking a table, posting edits, appending rows one by one, and the
// peak memory of a process walking a large table (ours and the raw forward cursor each
// in a process of its own that reports its own peak, bench_scorri_grezzo the raw one).
// Each row prints ours, the baseline and their ratio (the median of the pairs, run in
// turn, so that a busy machine slows both alike). PostgreSQL is measured when DZ_PG_PORT
// names a server (tools/bench starts one).
//
//   bench_confronti [--righe-memoria N] [--giri N]

#include "Grezzo.h"
#include "Misure.h"
#include "MotoriBench.h"
#include "database/engine/LibDB.h"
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

// The raw connection to the same database, set as ours sets its sessions.
QSqlDatabase connettiGrezzo(const Motore& m, const QString& nome)
{
    QSqlDatabase db;
    if (!grezzo::connetti(db, nome, m.server, m.utente, m.database, m.cache.toInt()))
        std::exit(1);
    return db;
}

void riempi(TUniDB& db, const QString& tabella, int righe)
{
    db.EseguiSQL(QString::fromLatin1(kCreaQuadro).arg(tabella), QStringLiteral("bench"), true);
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
}

// ---------------------------------------------------------------- the work, ours and raw

void scorriNostro(TUniDB& db, const QString& tabella, int attese)
{
    TUniTable* t = db.ApriTabella(tabella, QString(), true, false, false, false);
    if (!t) {
        std::fprintf(stderr, "ApriTabella fallita\n");
        std::exit(1);
    }
    double somma = 0;
    qint64 lunghezze = 0;
    TField& importo = t->FieldByName(QStringLiteral("importo"));
    TField& cognome = t->FieldByName(QStringLiteral("cognome"));
    for (t->First(); !t->Eof(); t->Next()) {
        somma += importo.AsFloat();
        lunghezze += cognome.AsString().size();
    }
    if (t->RecordCount() != attese || somma <= 0 || lunghezze <= 0) {
        std::fprintf(stderr, "righe mancanti\n");
        std::exit(1);
    }
    db.ChiudiDataSet(t);
}

void scorriGrezzo(QSqlDatabase& db, const QString& tabella, int attese)
{
    if (!grezzo::scorri(db, tabella, attese))
        std::exit(1);
}

// The edits: each side has its rows at hand before the clock starts (ours the table
// open on its first row, the raw side its statement prepared and the keys it will
// look for), and only the 1,000 changes are timed: ours moves to the row and posts
// Edit / Post (written back by its row id), the raw side updates by the key.
double modificheNostre(TUniDB& db, int giro)
{
    TUniTable* t = db.ApriTabella(QStringLiteral("quadro"), QString(), true, false, false, false);
    if (!t) {
        std::fprintf(stderr, "ApriTabella fallita\n");
        std::exit(1);
    }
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
            if (!q.exec() || q.numRowsAffected() != 1) {
                std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
                std::exit(1);
            }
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
    db.EseguiSQL(QStringLiteral("delete from aggiunte"), QStringLiteral("bench"), true);
    TUniTable* t = db.ApriTabella(QStringLiteral("aggiunte"), QString(), true, false, false, false);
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
    if (t->RecordCount() != int(righe.size())) {
        std::fprintf(stderr, "righe aggiunte mancanti\n");
        std::exit(1);
    }
    db.ChiudiDataSet(t);
    return ms;
}

double aggiunteGrezze(QSqlDatabase& db, const std::vector<QVariantList>& righe)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("delete from aggiunte"));
    q.prepare(QStringLiteral("insert into aggiunte values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    return millisecondi([&] {
        for (const QVariantList& v : righe) {
            for (int c = 0; c < v.size(); ++c)
                q.bindValue(c, v[c].typeId() == QMetaType::QDate ? QVariant(v[c].toDate().toString(Qt::ISODate)) : v[c]);
            if (!q.exec()) {
                std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
                std::exit(1);
            }
        }
    });
}

// ---------------------------------------------------------------- measuring

// The peak resident memory in MB of a process walking the large table, each side in a
// process of its own that reports its own peak: ours this program as a child (it carries
// what a program walking our data sets carries), the raw side a program with nothing but
// Qt's SQL module.
double piccoDiMemoria(const QString& modo, const Motore& m, int righe)
{
    const bool nostro = modo == QLatin1String("nostro");
    QStringList argomenti{m.server, m.database, QString::number(righe)};
    if (nostro)
        argomenti = QStringList{QStringLiteral("--figlio"), m.nome} + argomenti;
    else
        argomenti << m.cache;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(nostro ? QCoreApplication::applicationFilePath() : QStringLiteral(DZ_SCORRI_GREZZO), argomenti);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    // the last line the child writes
    bool ok = false;
    const qint64 kb = p.readAllStandardOutput().trimmed().split('\n').constLast().toLongLong(&ok);
    return ok ? double(kb) / 1024.0 : -1;
}

// Ours, in the child: the large table walked through our data sets.
int figlio(char** argv)
{
    Motore m;
    m.nome = QString::fromUtf8(argv[2]);
    m.motore = m.nome == QLatin1String("SQLite") ? TMotoreDB::SQLite : TMotoreDB::PostgreSQL;
    m.server = QString::fromUtf8(argv[3]);
    m.utente = qEnvironmentVariable("DZ_PG_USER", QStringLiteral("postgres"));
    m.database = QString::fromUtf8(argv[4]);
    const int righe = QByteArray(argv[5]).toInt();
    auto db = misure::Connetti(m);
    if (!db)
        return 1;
    scorriNostro(*db, QStringLiteral("grande"), righe);
    db.reset();
    std::printf("%lld\n", static_cast<long long>(misure::piccoResidenteKb()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SetUiService(std::make_unique<UnattendedUiService>());
    if (argc >= 6 && qstrcmp(argv[1], "--figlio") == 0)
        return figlio(argv);
    int righeMemoria = 1000000;
    int giri = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--righe-memoria") == 0)
            righeMemoria = QByteArray(argv[i + 1]).toInt();
        if (qstrcmp(argv[i], "--giri") == 0)
            giri = std::max(1, QByteArray(argv[i + 1]).toInt());
    }
    QTemporaryDir cartella;
    std::vector<Motore> motori = misure::Motori(cartella.path());

    std::printf("%-52s %14s %14s %7s\n", "lavoro", "nostro", "base", "rapporto");
    bool fallito = false;
    for (Motore& m : motori) {
        if (!misure::CreaDatabase(m, QStringLiteral("dzconfronti"))) {
            fallito = true;
            continue;
        }
        auto db = misure::Connetti(m);
        if (!db) {
            std::fprintf(stderr, "connessione a %s non riuscita\n", qPrintable(m.nome));
            fallito = true;
            continue;
        }
        if (m.motore == TMotoreDB::SQLite)
            m.cache = db->Connessione()->Valore(QStringLiteral("pragma cache_size")).toString();
        riempi(*db, QStringLiteral("quadro"), kRighe);
        // the raw edits find their row by the key, as ours finds it by the row id
        db->EseguiSQL(QStringLiteral("create index quadro_chiave on quadro (key1, key2)"), QStringLiteral("bench"), true);
        db->EseguiSQL(QString::fromLatin1(kCreaQuadro).arg(QStringLiteral("aggiunte")), QStringLiteral("bench"), true);
        {
            QSqlDatabase grezza = connettiGrezzo(m, QStringLiteral("grezza_") + m.nome);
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
        QSqlDatabase::removeDatabase(QStringLiteral("grezza_") + m.nome);
        if (righeMemoria > 0) {
            riempi(*db, QStringLiteral("grande"), righeMemoria);
            std::vector<double> n, g, r;
            for (int i = 0; i < std::max(1, giri - 1); ++i) {
                n.push_back(piccoDiMemoria(QStringLiteral("nostro"), m, righeMemoria));
                g.push_back(piccoDiMemoria(QStringLiteral("grezzo"), m, righeMemoria));
                r.push_back(n.back() / g.back());
                if (n.back() <= 0 || g.back() <= 0)
                    break;
            }
            // a walk that failed gives no figure
            if (n.back() <= 0 || g.back() <= 0) {
                std::fprintf(stderr, "%s: scorrimento di %d righe non riuscito\n", qPrintable(m.nome), righeMemoria);
                fallito = true;
            } else {
                stampa(m.nome + QStringLiteral(": memoria di picco, %1 righe").arg(righeMemoria),
                       QStringLiteral("%1 MB").arg(mediana(n), 0, 'f', 0),
                       QStringLiteral("%1 MB").arg(mediana(g), 0, 'f', 0), mediana(r), 3.0);
            }
        }
        db.reset();
        misure::EliminaDatabase(m);
    }
    return fallito ? 1 : 0;
}
