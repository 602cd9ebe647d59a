// The unattended batch runner over a table of declarants beside its own loop (the
// same keys read with raw Qt SQL and handed to the same routine), in one run on
// SQLite; each row prints ours, the baseline and their ratio.
//
//   bench_finestre [--dichiaranti N] [--giri N]

#include "Misure.h"
#include "database/engine/LibDB.h"
#include "frame/LibGlobals.h"
#include "mainwindow/LibBatchForm.h"
#include "platform/UiHeadless.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using misure::mediana;
using misure::millisecondi;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetUiService(std::make_unique<UnattendedUiService>());
    int dichiaranti = 100000;
    int giri = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--dichiaranti") == 0)
            dichiaranti = QByteArray(argv[i + 1]).toInt();
        if (qstrcmp(argv[i], "--giri") == 0)
            giri = std::max(1, QByteArray(argv[i + 1]).toInt());
    }
    QTemporaryDir cartella;
    const QString nome = QStringLiteral("dzfinestre");
    auto db = std::make_unique<TUniDB>();
    if (!db->ConnettiServer(QStringLiteral("sqlite:") + cartella.path(), QString(), QString(), QString())
        || !db->CreaDatabase(nome) || !db->ConnettiDatabase(nome))
        return 1;
    UniDB = db.get();
    db->EseguiSQL(QStringLiteral("create table elenco (key1 varchar(20) default '', cognome varchar(40) default '', "
                                 "nome varchar(30) default '', numero decimal(6,0) default 0)"),
                  QStringLiteral("bench"), true);
    std::vector<QVariantList> righe;
    for (int i = 0; i < dichiaranti; ++i)
        righe.push_back({QStringLiteral("CF%1").arg(i, 14, 10, QLatin1Char('0')), QStringLiteral("COGNOME %1").arg(i),
                         QStringLiteral("NOME"), i % 1000});
    db->IniziaTransazione();
    db->Connessione()->EseguiLotto(QStringLiteral("insert into elenco values (?, ?, ?, ?)"), righe);
    db->ConfermaTransazione();

    PrgConf.CurrDich.NomeCampoCognome = QStringLiteral("cognome");
    PrgConf.CurrDich.NomeCampoNome = QStringLiteral("nome");
    PrgConf.CommandLine.ExpoZR = true;

    // the declarants each side handed to the routine in its last round: all of them
    int elaborati = 0;
    auto lavoro = [&](const QString& key) {
        if (!key.isEmpty())
            ++elaborati;
        return 0;
    };
    auto verifica = [&](const char* lato) {
        if (elaborati != dichiaranti) {
            std::fprintf(stderr, "%s: %d dichiaranti elaborati invece di %d\n", lato, elaborati, dichiaranti);
            std::exit(1);
        }
    };
    auto nostro = [&] {
        elaborati = 0;
        if (!ExecuteBatchForm([&](const QString& key, bool, bool) { return lavoro(key); }, true, {}, false, false, false,
                              QString(), QStringLiteral("Selezione"), false, QStringLiteral("key1"), QStringLiteral("elenco"))) {
            std::fprintf(stderr, "elaborazione non riuscita\n");
            std::exit(1);
        }
    };
    QSqlDatabase grezza = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("grezza"));
    grezza.setDatabaseName(cartella.path() + QLatin1Char('/') + nome + QStringLiteral(".db"));
    if (!grezza.open()) {
        std::fprintf(stderr, "connessione grezza non aperta\n");
        return 1;
    }
    auto base = [&] {
        elaborati = 0;
        QSqlQuery q(grezza);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("select key1, cognome, nome from elenco order by key1"))) {
            std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
            std::exit(1);
        }
        while (q.next())
            lavoro(q.value(0).toString());
    };

    std::vector<double> n, b, r;
    for (int i = 0; i < giri; ++i) {
        n.push_back(millisecondi(nostro));
        verifica("nostro");
        b.push_back(millisecondi(base));
        verifica("base");
        r.push_back(n.back() / b.back());
    }
    const double rapporto = mediana(r);
    std::printf("%-52s %14s %14s %7s\n", "lavoro", "nostro", "base", "rapporto");
    std::printf("%-52s %11.0f ms %11.0f ms %7.2f  (obiettivo 2.0: %s)\n",
                qPrintable(QStringLiteral("elaborazione automatica, %1 dichiaranti").arg(dichiaranti)), mediana(n), mediana(b),
                rapporto, rapporto <= 2.0 ? "raggiunto" : "NON raggiunto");
    grezza.close();
    grezza = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("grezza"));
    UniDB = nullptr;
    db.reset();
    return 0;
}
