// "Importa da XML" answered "Si" (the file's rows replace the table's rows of their
// keys) beside "Importa da DBF" (the same number of rows appended), in one run, on
// both engines: 6,000 rows into a table of 6,300, the XML file's keys all in the
// table, the dBase file's all new, both files with the same columns. Timed for each:
// the file read and the import, as the maintenance window runs them; the table is put
// back before each round. Prints both, their ratio and the goal (the replace within
// twice the append); then each import into a table the change log watches, as an
// office's archive is after its first supply (a reading took its mark since the table
// was put back), beside the same import into one it does not watch (within 1.2 times),
// and the log's rows at the end. Work that fails (a full disk, the server gone) stops the run: the
// lines printed before it stand, the line naming it follows, the run's folder goes and
// the program ends with 1.
//
//   bench_importa_tabella [--righe N] [--tabella N] [--giri N]   (--righe at most --tabella)

#include "Argomenti.h"
#include "Esito.h"
#include "Misure.h"
#include "MotoriBench.h"
#include "database/DbfScrittura.h"
#include "database/engine/Dialect.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/RegistroModifiche.h"
#include "database/engine/UniConnection.h"
#include "database/engine/VirtualTable.h"
#include "database/schema/LibDBF.h"
#include "database/schema/LibImportaTabella.h"
#include "database/schema/LibSchemaTabelle.h"
#include "platform/UiHeadless.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

using esito::Fallisce;
using misure::Motore;

namespace {

const char* const kColonne = "key1 varchar(16) default '', key2 decimal(6,0) default 0, cognome varchar(40) default '', "
                             "nome varchar(40) default '', importo decimal(15,5) default 0, data date, "
                             "note varchar(60) default '', newstatus varchar(5) default '', "
                             "ultmoddate varchar(12) default ''";

QString chiave(const char* prefisso, int i)
{
    return QString::fromLatin1(prefisso) + QStringLiteral("%1").arg(i / 10, 14, 10, QLatin1Char('0'));
}

// One row of a file or of the table: key1, key2, cognome, nome, importo, data, note,
// newstatus, ultmoddate.
QStringList riga(const char* prefisso, int i, const QString& cognome)
{
    return {chiave(prefisso, i),
            QString::number(i % 10),
            cognome + QString::number(i),
            QStringLiteral("NOME"),
            QStringLiteral("%1.50").arg(i),
            QDate(2024, 1, 1).addDays(i % 365).toString(QStringLiteral("yyyyMMdd")),
            QStringLiteral("nota della riga %1").arg(i),
            QString(),
            QStringLiteral("202501010000")};
}

void esegui(TUniDB& db, const QString& sql)
{
    if (!db.EseguiSQL(sql, QStringLiteral("bench"), true))
        Fallisce(QStringLiteral("istruzione non riuscita: ") + sql);
}

std::vector<QVariantList> valori(const char* prefisso, int righe, const QString& cognome)
{
    std::vector<QVariantList> out;
    for (int i = 0; i < righe; ++i) {
        const QStringList r = riga(prefisso, i, cognome);
        out.push_back({r[0], r[1].toInt(), r[2], r[3], r[4].toDouble(), QDate::fromString(r[5], QStringLiteral("yyyyMMdd")),
                       r[6], r[7], r[8]});
    }
    return out;
}

const QStringList kNomi{"key1", "key2", "cognome", "nome", "importo", "data", "note", "newstatus", "ultmoddate"};

// The table as each round finds it, its copy to put it back from, and the two files.
const QString kTabella = QStringLiteral("tabella");
const QString kTabellaRegistro = QStringLiteral("tabella_registro"); // watched by the change log

void prepara(TUniDB& db, int righeTabella, int righeFile, const QString& xml, const QString& dbf)
{
    for (const char* t : {"tabella", "tabella_registro", "originale", "fonte"})
        esegui(db, QStringLiteral("create table %1 (%2)").arg(QLatin1String(t), QLatin1String(kColonne)));
    // the index every table of the program carries
    esegui(db, QStringLiteral("create index tabella_chiave on tabella (key1, key2)"));
    esegui(db, QStringLiteral("create index tabella_registro_chiave on tabella_registro (key1, key2)"));
    PreparaRegistroModifiche(*db.Connessione(), {kTabellaRegistro});
    db.Connessione()->InserisciRighe(QStringLiteral("originale"), kNomi, valori("CF", righeTabella, QStringLiteral("COGNOME ")));
    db.Connessione()->InserisciRighe(QStringLiteral("fonte"), kNomi, valori("CF", righeFile, QStringLiteral("SOSTITUITO ")));
    if (!TabellaToXML(QStringLiteral("fonte"), xml, true))
        Fallisce(QStringLiteral("file XML non scritto"));
    std::vector<std::pair<bool, QStringList>> record;
    for (int i = 0; i < righeFile; ++i)
        record.push_back({false, riga("DB", i, QStringLiteral("ACCODATO "))});
    QFile f(dbf);
    if (!f.open(QIODevice::WriteOnly)
        || f.write(TabellaDbf({{"KEY1", 'C', 16, 0},
                               {"KEY2", 'N', 6, 0},
                               {"COGNOME", 'C', 40, 0},
                               {"NOME", 'C', 40, 0},
                               {"IMPORTO", 'N', 15, 5},
                               {"DATA", 'D', 8, 0},
                               {"NOTE", 'C', 60, 0},
                               {"NEWSTATUS", 'C', 5, 0},
                               {"ULTMODDATE", 'C', 12, 0}},
                              record))
               < 0)
        Fallisce(QStringLiteral("file DBF non scritto"));
}

void ripristina(TUniDB& db, const QString& tabella)
{
    esegui(db, QStringLiteral("delete from ") + tabella);
    esegui(db, QStringLiteral("insert into %1 select * from originale").arg(tabella));
    // a supply read the archive since: what the import writes is news to the log
    TLettoreModifiche lettura;
    lettura.PrimaDellaMarca(*db.Connessione());
    lettura.Fine(*db.Connessione());
}

int conta(TUniDB& db, const QString& tabella)
{
    TUniQuery* q = db.EseguiQuery(QStringLiteral("select count(*) from ") + tabella, false, QString(), true);
    const int n = q ? q->Fields(0).AsInteger() : -1;
    db.ChiudiDataSet(q);
    return n;
}

// The file read and imported into the table; the milliseconds of both.
double importa(TUniDB& db, const QString& file, TModoImportaTabella modo, int righeFile, int righeAttese,
               const QString& tabella = kTabella)
{
    ripristina(db, tabella);
    TEsitoImportaTabella esito;
    const double ms = misure::millisecondi([&] {
        TVirtualTable* righe =
            modo == TModoImportaTabella::Sostituisci ? XMLToTabellaVirtuale(file) : ApriTabellaDBF(file);
        if (!righe)
            Fallisce(QStringLiteral("file non letto: ") + file);
        TImportaTabella opzioni;
        opzioni.Modo = modo;
        opzioni.Routine = QStringLiteral("bench");
        esito = ImportaRigheTabella(*righe, tabella, opzioni);
        UnlockTabella(righe);
    });
    if (esito.Stato != TStatoImportaTabella::Consolidata || esito.Importati != righeFile || conta(db, tabella) != righeAttese)
        Fallisce(QStringLiteral("importazione non riuscita: ") + file);
    return ms;
}

// The replace beside the append, on each engine.
int confronti(int righeFile, int righeTab, int giri)
{
    QTemporaryDir cartella;
    const QString xml = cartella.path() + QStringLiteral("/fonte.xml");
    const QString dbf = cartella.path() + QStringLiteral("/FONTE.DBF");
    std::printf("%-52s %14s %14s %7s\n", "lavoro", "XML sostit.", "DBF accodate", "rapporto");
    for (Motore& m : misure::Motori(cartella.path())) {
        if (!misure::CreaDatabase(m, QStringLiteral("dzimportatabella")))
            Fallisce(QStringLiteral("database non creato su ") + m.nome);
        // dropped however the work ends, once its session is closed
        const misure::TDatabaseDellaProva prova(m);
        auto db = misure::Connetti(m);
        if (!db)
            Fallisce(QStringLiteral("connessione non riuscita su ") + m.nome);
        const misure::TDatabaseAttivo attivo(*db);
        prepara(*db, righeTab, righeFile, xml, dbf);
        misure::confronta(
            m.nome + QStringLiteral(": %L1 righe in una tabella di %L2").arg(righeFile).arg(righeTab), giri, 2.0,
            [&](int) { return importa(*db, xml, TModoImportaTabella::Sostituisci, righeFile, righeTab); },
            [&](int) { return importa(*db, dbf, TModoImportaTabella::Accoda, righeFile, righeTab + righeFile); });
        std::printf("%-52s %14s %14s %7s\n", "", "con registro", "senza", "");
        misure::confronta(
            m.nome + QStringLiteral(": XML sostituite, con registro / senza"), giri, 1.2,
            [&](int) {
                return importa(*db, xml, TModoImportaTabella::Sostituisci, righeFile, righeTab, kTabellaRegistro);
            },
            [&](int) { return importa(*db, xml, TModoImportaTabella::Sostituisci, righeFile, righeTab); });
        misure::confronta(
            m.nome + QStringLiteral(": DBF accodate, con registro / senza"), giri, 1.2,
            [&](int) {
                return importa(*db, dbf, TModoImportaTabella::Accoda, righeFile, righeTab + righeFile, kTabellaRegistro);
            },
            [&](int) { return importa(*db, dbf, TModoImportaTabella::Accoda, righeFile, righeTab + righeFile); });
        std::printf("%s: righe del registro delle modifiche %d (chiavi scritte %d)\n", qPrintable(m.nome),
                    conta(*db, QString::fromLatin1(TABELLA_MODIFICHE)), (righeTab + 9) / 10 + (righeFile + 9) / 10);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    auto servizio = std::make_unique<UnattendedUiService>();
    const UnattendedUiService* ui = servizio.get();
    SetUiService(std::move(servizio));
    int righeFile = 6000;
    int righeTab = 6300;
    int giri = 3;
    argomenti::TArgomenti argomenti(QStringLiteral("bench_importa_tabella"),
                                    QStringLiteral("[--righe N] [--tabella N] [--giri N]"));
    argomenti.Intero(QStringLiteral("--righe"), righeFile, 1)
        .Intero(QStringLiteral("--tabella"), righeTab, 1)
        .Intero(QStringLiteral("--giri"), giri, 1)
        .ServerPostgreSQL()
        .LeggiOEsci(argc, argv);
    // the file's keys are all in the table
    if (righeFile > righeTab)
        argomenti.Rifiuta(QStringLiteral("--righe %1 oltre le %2 righe della tabella").arg(righeFile).arg(righeTab));
    return esito::Esegui("bench_importa_tabella", [&] { return confronti(righeFile, righeTab, giri); },
                         [ui] { return ui->lines(); });
}
