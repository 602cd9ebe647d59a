// The unattended batch runner over a table of declarants beside its own loop (the
// same keys read with raw Qt SQL and handed to the same routine), in one run on
// SQLite; each row prints ours, the baseline and their ratio. Work that fails (a full
// disk) ends the program with the line naming it and 1, its folder removed.
//
//   bench_finestre [--dichiaranti N] [--giri N]

#include "Argomenti.h"
#include "Esito.h"
#include "Grezzo.h"
#include "Misure.h"
#include "MotoriBench.h"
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

using esito::Fallisce;
using misure::mediana;
using misure::millisecondi;

namespace {

// The table of declarants, walked by ours and by the baseline; the first figure line.
int Confronta(int dichiaranti, int giri)
{
    QTemporaryDir cartella;
    const QString nome = QStringLiteral("dzfinestre");
    auto db = std::make_unique<TUniDB>();
    if (!db->ConnettiServer(QStringLiteral("sqlite:") + cartella.path(), QString(), QString(), QString())
        || !db->CreaDatabase(nome) || !db->ConnettiDatabase(nome))
        Fallisce(QStringLiteral("database non creato in ") + cartella.path());
    const misure::TDatabaseAttivo attivo(*db);
    if (!db->EseguiSQL(QStringLiteral("create table elenco (key1 varchar(20) default '', cognome varchar(40) default '', "
                                      "nome varchar(30) default '', numero decimal(6,0) default 0)"),
                       QStringLiteral("bench"), true))
        Fallisce(QStringLiteral("tabella elenco non creata"));
    std::vector<QVariantList> righe;
    for (int i = 0; i < dichiaranti; ++i)
        righe.push_back({QStringLiteral("CF%1").arg(i, 14, 10, QLatin1Char('0')), QStringLiteral("COGNOME %1").arg(i),
                         QStringLiteral("NOME"), i % 1000});
    db->IniziaTransazione();
    if (db->Connessione()->EseguiLotto(QStringLiteral("insert into elenco values (?, ?, ?, ?)"), righe) != dichiaranti)
        Fallisce(QStringLiteral("dichiaranti non inseriti"));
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
        if (elaborati != dichiaranti)
            Fallisce(QStringLiteral("%1: %2 dichiaranti elaborati invece di %3")
                         .arg(QLatin1String(lato)).arg(elaborati).arg(dichiaranti));
    };
    auto nostro = [&] {
        elaborati = 0;
        if (!ExecuteBatchForm([&](const QString& key, bool, bool) { return lavoro(key); }, true, {}, false, false, false,
                              QString(), QStringLiteral("Selezione"), false, QStringLiteral("key1"), QStringLiteral("elenco")))
            Fallisce(QStringLiteral("elaborazione non riuscita"));
    };
    {
        // the raw connection's name is given back after the connection, however the work ends
        const grezzo::TNome nomeGrezza(QStringLiteral("grezza"));
        QSqlDatabase grezza = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nomeGrezza.nome);
        grezza.setDatabaseName(cartella.path() + QLatin1Char('/') + nome + QStringLiteral(".db"));
        if (!grezza.open())
            Fallisce(QStringLiteral("connessione grezza non aperta"));
        auto base = [&] {
            elaborati = 0;
            QSqlQuery q(grezza);
            q.setForwardOnly(true);
            if (!q.exec(QStringLiteral("select key1, cognome, nome from elenco order by key1")))
                Fallisce(q.lastError().text());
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
        std::printf("%-52s %14s %14s %7s\n", "lavoro", "nostro", "base", "rapporto");
        misure::stampa(QStringLiteral("elaborazione automatica, %1 dichiaranti").arg(dichiaranti),
                       QStringLiteral("%1 ms").arg(mediana(n), 0, 'f', 0), QStringLiteral("%1 ms").arg(mediana(b), 0, 'f', 0),
                       mediana(r), 2.0);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int dichiaranti = 100000;
    int giri = 3;
    argomenti::TArgomenti(QStringLiteral("bench_finestre"), QStringLiteral("[--dichiaranti N] [--giri N]"))
        .Intero(QStringLiteral("--dichiaranti"), dichiaranti, 1)
        .Intero(QStringLiteral("--giri"), giri, 1)
        .LeggiOEsci(argc, argv);
    auto servizio = std::make_unique<UnattendedUiService>();
    const UnattendedUiService* ui = servizio.get();
    SetUiService(std::move(servizio));
    return esito::Esegui("bench_finestre", [&] { return Confronta(dichiaranti, giri); }, [ui] { return ui->lines(); });
}
