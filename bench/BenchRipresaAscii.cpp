// The ASCII take-overs on SQLite and (with DZ_PG_PORT set) PostgreSQL, over the program's
// own definitions and with the lock list in place, as an office runs them:
// - the registry cards of a ".aun" file (TRipresaAscii::RipresaDaAsciiPerAU): 1,000 and
//   10,000 cards (and 100,000 with --grande 1), half of them of subjects the registry holds
//   (updated), half new (appended), one after the other;
// - the declarations of a take-over file (RipresaDaAscii): 1,000 and 10,000 declarants,
//   each a frontispiece and a row of ST, half of them stored already.
// Each figure is the fastest of --giri runs, the archive put back before each (on
// PostgreSQL with the dead rows of the runs before cleared); each run's work is checked
// (the rows and a value written). Printed: each time, and for each engine and take-over
// the cost of ten times the work (goal: at most 11 times). Work that fails ends the run:
// the lines printed before it stand, the line naming it follows, and the program ends
// with 1.
//
//   bench_ripresa_ascii [--giri N] [--grande 0|1] [--lavoro tutti|schede|dichiarazioni]

#include "Argomenti.h"
#include "DefinizioniBench.h"
#include "Esito.h"
#include "Misure.h"
#include "MotoriBench.h"
#include "database/definitions/LibFileTabelle.h"
#include "database/definitions/LibResUtils.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/UniConnection.h"
#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "database/schema/LibDbSchema.h"
#include "frame/LibGlobals.h"
#include "platform/Cp1252.h"
#include "platform/UiHeadless.h"
#include "transfer/KRipresaAscii.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <iterator>
#include <limits>
#include <map>

using esito::Fallisce;
using misure::Motore;

namespace {

QString codice(int i)
{
    return QStringLiteral("CF%1").arg(i, 14, 10, QLatin1Char('0'));
}

void scriviFile(const QString& nome, const QStringList& righe)
{
    QFile f(nome);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || f.write(Cp1252::encode(righe.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))) < 0 || !f.flush())
        Fallisce(QStringLiteral("file non scritto: ") + nome);
}

// Every card of the file names its subject, a surname of its number and a VAT number.
QString fileSchede(const QString& cartella, int n)
{
    QStringList righe;
    for (int i = 0; i < n; ++i)
        righe << QStringLiteral("[0]") << QStringLiteral("key1=") + codice(i)
              << QStringLiteral("cogn_rag_s=Cognome %1").arg(i) << QStringLiteral("nome=Nome")
              << QStringLiteral("part_iva=%1").arg(i, 11, 10, QLatin1Char('0'));
    const QString nome = cartella + QStringLiteral("/schede-%1.aun").arg(n);
    scriviFile(nome, righe);
    return nome;
}

QString fileDichiarazioni(const QString& cartella, int n)
{
    QStringList righe;
    for (int i = 0; i < n; ++i)
        righe << QStringLiteral("[3]") << QStringLiteral("key1=") + codice(i) << QStringLiteral("cognome=Cognome %1").arg(i)
              << QStringLiteral("[82]") << QStringLiteral("key1=") + codice(i) << QStringLiteral("key2=1")
              << QStringLiteral("stscelta=1") << QStringLiteral("stxxx001a=%1").arg(i % 12 + 1, 2, 10, QLatin1Char('0'));
    const QString nome = cartella + QStringLiteral("/dichiarazioni-%1.QRT").arg(n);
    scriviFile(nome, righe);
    return nome;
}

void esegui(TUniDB& db, const TIstruzioneSQL& sql)
{
    if (!db.EseguiSQL(sql, QStringLiteral("bench"), true))
        Fallisce(QStringLiteral("istruzione non riuscita: ") + sql.Testo);
}

QVariant valore(TUniDB& db, const TIstruzioneSQL& sql)
{
    TUniQuery* q = db.EseguiQuery(sql, false, QString(), true);
    if (!q)
        Fallisce(QStringLiteral("lettura non riuscita: ") + sql.Testo);
    const QVariant v = q->Eof() ? QVariant() : q->Fields(0).Value();
    db.ChiudiDataSet(q);
    return v;
}

// On PostgreSQL the rows earlier runs deleted or rewrote are cleared, as the server's own
// vacuum clears them in an office: else each run would find more of them than the one
// before, the more the larger the file, and the server's vacuum would start beside some
// runs only.
void ripulisci(TUniDB& db, const QString& tabella)
{
    if (db.Connessione()->Motore() == TMotoreDB::PostgreSQL)
        esegui(db, QStringLiteral("vacuum analyze ") + tabella);
}

// The archive as each run finds it: the even subjects, or declarants, of the file stored.
void archivio(TUniDB& db, const QString& tabella, const QStringList& colonne, int n,
              const std::function<QVariantList(int)>& riga)
{
    esegui(db, QStringLiteral("delete from ") + tabella);
    std::vector<QVariantList> righe;
    for (int i = 0; i < n; i += 2)
        righe.push_back(riga(i));
    db.Connessione()->InserisciRighe(tabella, colonne, righe);
    ripulisci(db, tabella);
}

// The program's archive on the engine: definitions, tables, lock list.
void prepara(TUniDB& db, const QString& cartella)
{
    if (!misure::ConsegnaDefinizioni(cartella + QLatin1Char('/')))
        Fallisce(QStringLiteral("definizioni del programma non copiate"));
    FreeResInfoList();
    const std::pair<const char*, std::function<bool()>> passi[] = {
        {"tabella delle impostazioni", CreaTabellaImpostazioni},
        {"tabella della versione", CreaTabellaVersioneApplicazione},
        {"tabelle di sistema", AggiornaTabelleDiSistema},
        {"definizioni", [] { return CreaResInfoList(QStringLiteral("qrt-2025.INF")); }},
        {"tabelle di servizio", CreaTabelleDiServizio},
        {"tabelle del programma", [] { return CreaTabelleDiPartenza(true); }},
    };
    for (const auto& [passo, fai] : passi)
        if (!fai())
            Fallisce(QStringLiteral("archivio del programma non preparato: ") + QLatin1String(passo));
    if (!InitLocksConBackend(CreaLockBackend(db.ParametriServer(), db.Database()),
                             {"bench", "PC1", "QRT", "Dazaderuvuved 770 - 2025", "2025"}))
        Fallisce(QStringLiteral("lista dei lock non aperta"));
}

// The fastest of giri runs of the take-over of n; the archive put back and the work
// checked each time.
double misura(int giri, const std::function<void()>& rimetti, const std::function<bool()>& riprendi,
              const std::function<QString()>& controlla)
{
    double migliore = std::numeric_limits<double>::max();
    for (int g = 0; g < giri; ++g) {
        rimetti();
        bool ripreso = false;
        const double ms = misure::millisecondi([&] { ripreso = riprendi(); });
        if (!ripreso)
            Fallisce(QStringLiteral("ripresa non riuscita"));
        if (const QString errore = controlla(); !errore.isEmpty())
            Fallisce(errore);
        migliore = std::min(migliore, ms);
    }
    return migliore;
}

void stampaRapporti(const QString& motore, const QString& lavoro, const std::map<int, double>& tempi)
{
    if (tempi.size() < 2)
        return;
    for (auto it = tempi.begin(); std::next(it) != tempi.end(); ++it) {
        const auto dopo = std::next(it);
        if (dopo->first != it->first * 10)
            continue;
        misure::stampa(QStringLiteral("%1: %2, %L3 / %L4").arg(motore, lavoro).arg(dopo->first).arg(it->first),
                       QStringLiteral("%1 ms").arg(dopo->second, 0, 'f', 0), QStringLiteral("%1 ms").arg(it->second, 0, 'f', 0),
                       dopo->second / it->second, 11.0);
    }
}

int confronti(int giri, bool grande, const QString& lavoro)
{
    QTemporaryDir cartella;
    QList<int> schede;
    if (lavoro != QLatin1String("dichiarazioni"))
        schede << 1000 << 10000;
    if (grande && !schede.isEmpty())
        schede << 100000;
    QList<int> dichiarazioni;
    if (lavoro != QLatin1String("schede"))
        dichiarazioni << 1000 << 10000;
    std::printf("%-52s %14s %14s %7s\n", "lavoro", "10 volte", "una volta", "rapporto");
    for (Motore& m : misure::Motori(cartella.path())) {
        if (!misure::CreaDatabase(m, QStringLiteral("dzripresaascii")))
            Fallisce(QStringLiteral("database non creato su ") + m.nome);
        const misure::TDatabaseDellaProva prova(m);
        auto db = misure::Connetti(m);
        if (!db)
            Fallisce(QStringLiteral("connessione non riuscita su ") + m.nome);
        const misure::TDatabaseAttivo attivo(*db);
        struct TFine {
            ~TFine() { ResetLocks(); }
        } fine;
        prepara(*db, cartella.path());
        TRipresaAscii ripresa;
        const QString marca = TRipresaAscii::UserNameRipresa();

        std::map<int, double> tempiSchede;
        for (const int n : schede) {
            const QString file = fileSchede(cartella.path(), n);
            tempiSchede[n] = misura(
                giri,
                [&] {
                    archivio(*db, QStringLiteral("au_2025"), {QStringLiteral("key1"), QStringLiteral("cogn_rag_s")}, n,
                             [](int i) { return QVariantList{codice(i), QStringLiteral("VECCHIO")}; });
                },
                [&] { return ripresa.RipresaDaAsciiPerAU(file, 0); },
                [&] {
                    const int scritte = valore(*db, TIstruzioneSQL(QStringLiteral("select count(*) from au_2025 where "
                                                                                  "username = ?"),
                                                                   {marca}))
                                            .toInt();
                    const QString ultimo = valore(*db, TIstruzioneSQL(QStringLiteral("select cogn_rag_s from au_2025 "
                                                                                     "where key1 = ?"),
                                                                      {codice(n - 2)}))
                                               .toString();
                    return scritte == n && ultimo == QStringLiteral("COGNOME %1").arg(n - 2)
                               ? QString()
                               : QStringLiteral("schede scritte %1 di %2, ultima aggiornata: %3").arg(scritte).arg(n).arg(ultimo);
                });
            std::printf("%s\n", qPrintable(QStringLiteral("%1: %L2 schede .aun: %L3 ms").arg(m.nome).arg(n).arg(tempiSchede[n], 0, 'f', 0)));
            std::fflush(stdout);
            QFile::remove(file);
        }

        std::map<int, double> tempiDichiarazioni;
        for (const int n : dichiarazioni) {
            const QString file = fileDichiarazioni(cartella.path(), n);
            tempiDichiarazioni[n] = misura(
                giri,
                [&] {
                    esegui(*db, QStringLiteral("delete from tbl_2025_st"));
                    ripulisci(*db, QStringLiteral("tbl_2025_st"));
                    archivio(*db, QStringLiteral("tbl_2025_fr"),
                             {QStringLiteral("key1"), QStringLiteral("key3"), QStringLiteral("cognome")}, n,
                             [](int i) { return QVariantList{codice(i), i + 1, QStringLiteral("VECCHIO")}; });
                },
                [&] { return ripresa.RipresaDaAscii(file, 1); },
                [&] {
                    const int fr = valore(*db, TIstruzioneSQL(QStringLiteral("select count(*) from tbl_2025_fr where "
                                                                             "username = ?"),
                                                              {marca}))
                                       .toInt();
                    const int st = valore(*db, QStringLiteral("select count(*) from tbl_2025_st")).toInt();
                    return fr == n && st == n ? QString()
                                              : QStringLiteral("frontespizi %1 e righe ST %2 di %3").arg(fr).arg(st).arg(n);
                });
            std::printf("%s\n", qPrintable(QStringLiteral("%1: %L2 dichiarazioni: %L3 ms").arg(m.nome).arg(n).arg(tempiDichiarazioni[n], 0, 'f', 0)));
            std::fflush(stdout);
            QFile::remove(file);
        }
        stampaRapporti(m.nome, QStringLiteral("schede .aun"), tempiSchede);
        stampaRapporti(m.nome, QStringLiteral("dichiarazioni"), tempiDichiarazioni);
        FreeResInfoList();
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    auto servizio = std::make_unique<UnattendedUiService>();
    const UnattendedUiService* ui = servizio.get();
    SetUiService(std::move(servizio));
    int giri = 3;
    int grande = 0;
    QString lavoro = QStringLiteral("tutti");
    argomenti::TArgomenti argomenti(QStringLiteral("bench_ripresa_ascii"),
                                    QStringLiteral("[--giri N] [--grande 0|1] [--lavoro tutti|schede|dichiarazioni]"));
    argomenti.Intero(QStringLiteral("--giri"), giri, 1)
        .Scelta(QStringLiteral("--grande"), grande, {0, 1})
        .Scelta(QStringLiteral("--lavoro"), lavoro,
                {QStringLiteral("tutti"), QStringLiteral("schede"), QStringLiteral("dichiarazioni")})
        .ServerPostgreSQL()
        .LeggiOEsci(argc, argv);
    PrgConf.AppInfo.Sigla = QStringLiteral("QRT");
    PrgConf.AppInfo.UserName = QStringLiteral("bench");
    return esito::Esegui("bench_ripresa_ascii", [&] { return confronti(giri, grande == 1, lavoro); },
                         [ui] { return ui->lines(); });
}
