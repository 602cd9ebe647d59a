// Declarants moved as a folder of XML table files: three declarants exported from one
// engine and imported into a database of the other arrive with the same rows; an
// export that fails or is stopped half-way leaves the previous export as it was; the
// session tables of an import never outlive it.

#include "database/DefinizioniSupport.h"
#include "database/engine/LibDBApi.h"
#include "database/schema/LibEsportaDichiarantiXML.h"
#include "database/schema/LibXMLTabelle.h"
#include "frame/LibGlobals.h"

#include <QDir>
#include <QFile>
#include <map>

namespace {

// The order matters. The first code has the spouse row, the second has none, the first three are
// exported together, and the fourth stays out of that export and later serves as the new code for
// an import.
const QStringList kCodici{QStringLiteral("RSSMRA80A01H501U"), QStringLiteral("VRDLGU75B02F205X"),
                          QStringLiteral("BNCNNA70C43L219Y"), QStringLiteral("NRELCU60D04F839K")};
// Not among kCodici: this code has a registry row but no declaration, and only zz_coniugi leads to
// it.
const QString kConiuge = QStringLiteral("GLLPLA55E05A944Z");

TEST(EsportaDichiarantiRegole, TablesThatGoIntoAnExport)
{
    struct Caso {
        const char* tabella;
        bool atteso;
    };
    // The two registry tables are refused whatever their case, yet they have files of their own in
    // the export checked below. For the other names the year at the end decides: quadro_2023 stays
    // out, while quadro_2023_2025 goes in although it also holds 2023. 2002 is refused as a year
    // but 2001 is not, and names starting with ## stay out.
    for (const Caso& c : {Caso{"prova_fronte", true}, Caso{"au_2025", false}, Caso{"AU_2025_ALTRO", false},
                          Caso{"tbl_file_msk", false}, Caso{"quadro_2023", false}, Caso{"quadro_2023_2025", true},
                          Caso{"storico_2002", false}, Caso{"storico_2001", true}, Caso{"##sem_x", false}})
        EXPECT_EQ(IsTabellaDaEsportare(c.tabella, "au_2025", "au_2025_altro"), c.atteso) << c.tabella;
}

// Keeps a filled home database in db, on the engine under test, and room for a second one on the
// other engine in altro. The global UniDB decides which of the two the export and import functions
// work on.
class EsportaDichiarantiTest : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        if (HasFatalFailure())
            return;
        // This code becomes part of the file names: with the year 2025 it gives the prefix
        // "2025QRT@" that the tests look for.
        PrgConf.AppInfo.Sigla = QStringLiteral("QRT");
        PrgConf.SelDich.IdRes = 3;
        PrgConf.CurrDich.NomeCampoCognome = QStringLiteral("denominaz");
        // The order is fixed: the definitions are delivered, avvio() makes the tables from them,
        // and only then can riempi() insert rows.
        consegna(QStringLiteral("definizioni"));
        ASSERT_TRUE(avvio()) << messaggi().join('\n').toStdString();
        riempi(*db);
        cartellaExport = cartella.path() + QStringLiteral("/Export/");
        QDir().mkpath(cartellaExport);
        messaggi();
    }
    void TearDown() override
    {
        // A test may have left UniDB pointing at altro, which is destroyed just below.
        UniDB = db.get();
        if (altro) {
            // Closes the second connection first, since PostgreSQL won't drop a database that
            // still has sessions. The drop then goes through a fresh connection. When the engine
            // under test is PostgreSQL the second database is SQLite in the test's folder, and
            // nothing is dropped on a server.
            altro.reset();
            if (!postgres()) {
                TUniDB m;
                if (m.ConnettiServer(serverPg(), testsupport::TestPgServer().user, QString(), "auServer"))
                    m.EliminaDatabase(nomeAltro);
            }
        }
        PrgConf.AppInfo.Sigla.clear();
        PrgConf.SelDich.IdRes = 0;
        PrgConf.CurrDich.NomeCampoCognome.clear();
        DefinizioniTest::TearDown();
    }
    static QString serverPg()
    {
        const testsupport::PgServer pg = testsupport::TestPgServer();
        return pg.host + QLatin1Char(':') + QString::number(pg.port);
    }
    void riempi(TUniDB& d)
    {
        // The values are picked to be hard to carry through XML and between engines: an
        // apostrophe, a line break inside a note, accented letters, an empty string and very small
        // decimals.
        for (int i = 0; i < kCodici.size(); ++i) {
            const QString& cf = kCodici[i];
            esegui(d, TIstruzioneSQL("insert into au_2025 (key1, part_iva, cogn_rag_s, nome) values (?, ?, ?, ?)",
                                     {cf, "", QStringLiteral("COGNOME %1").arg(i), "D'ANNA"}));
            esegui(d, TIstruzioneSQL("insert into au_2025_altro (key1, note) values (?, ?)", {cf, "nota\r\nsu due righe"}));
            esegui(d, TIstruzioneSQL("insert into prova_fronte (key1, denominaz, datanasc) values (?, ?, ?)",
                                     {cf, QStringLiteral("DENOMINAZIONE %1").arg(i), QDate(1980, 1, 1 + i)}));
            // Three section rows for each code, with qa001001 at 1234.5, 2469 and 3703.5. The
            // counts of 3 in the tests come from here.
            for (int k = 1; k <= 3; ++k)
                esegui(d, TIstruzioneSQL("insert into prova_quadro_el (key1, key2, qa001001, qa001002, qa001003, qa001004) "
                                         "values (?, ?, ?, ?, ?, ?)",
                                         {cf, k, 1234.5 * k, 12.345, 0.000001 * k, "memo àèì"}));
        }
        // a spouse's code in the first declarant's section row: his registry row travels too
        esegui(d, TIstruzioneSQL("insert into au_2025 (key1, cogn_rag_s, nome) values (?, ?, ?)", {kConiuge, "GALLI", "PAOLA"}));
        // Made by hand after the start-up, so it is not one of the defined tables: the export has
        // to find it in the database, and the import has to make it in the other one.
        esegui(d, TIstruzioneSQL("create table zz_coniugi (key1 varchar(16), key2 decimal(6,0), cf_coniuge varchar(16))"));
        esegui(d, TIstruzioneSQL("insert into zz_coniugi (key1, key2, cf_coniuge) values (?, ?, ?)",
                                 {kCodici[0], 1, kConiuge}));
        // Holds a row of an exported declarant, so only the year in its name can keep it out of
        // the export.
        esegui(d, TIstruzioneSQL("create table zz_vecchia_2023 (key1 varchar(16))"));
        esegui(d, TIstruzioneSQL("insert into zz_vecchia_2023 (key1) values (?)", {kCodici[0]}));
    }
    // The rows of a table for some codes, values normalised across engines.
    QStringList righe(TUniDB& d, const QString& tabella, const QStringList& codici)
    {
        QStringList out;
        for (const QString& cf : codici) {
            TUniQuery* q = d.EseguiQuery(TIstruzioneSQL("select * from " + tabella + " where key1 = ?", {cf}), false,
                                         QString(), true);
            if (!q) {
                // Records the failure and goes on with the next code; an ASSERT can't be used in a
                // function that returns a list.
                ADD_FAILURE() << tabella.toStdString();
                continue;
            }
            for (q->First(); !q->Eof(); q->Next()) {
                QStringList v;
                for (int i = 0; i < q->FieldCount(); ++i) {
                    const TField& f = q->Fields(i);
                    const QString n = f.FieldName().toLower();
                    // These two columns are left out, so equal results say nothing about them.
                    if (n == "ultmoddate" || n == "username")
                        continue;
                    // Numbers are written with up to 12 significant digits, so that 1234.5 and
                    // 1234.50 compare equal whatever form each engine gives back.
                    v << n + "=" + (IsTipoNumerico(f.DataType()) ? QString::number(f.AsFloat(), 'g', 12) : f.AsString());
                }
                // Sorting the name=value pairs makes the comparison independent of column order;
                // the sort at the end does the same for row order.
                v.sort();
                out << v.join('|');
            }
            d.ChiudiDataSet(q);
        }
        out.sort();
        return out;
    }
    std::map<QString, QByteArray> contenuto(const QString& dir)
    {
        std::map<QString, QByteArray> r;
        // Hidden files and folders are listed too, so anything left behind by a failed export
        // shows up as an extra entry. A folder can't be opened for reading and gets the fixed text
        // instead.
        for (const QString& n : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::AllDirs | QDir::NoDotAndDotDot)) {
            QFile f(dir + n);
            r[n] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<cartella>");
        }
        return r;
    }

    QString cartellaExport;
    // Null unless a test opens the second database; TearDown relies on that.
    std::unique_ptr<TUniDB> altro;
    QString nomeAltro;
};
DZ_DB_TEST_SUITE(EsportaDichiarantiTest);

TEST_P(EsportaDichiarantiTest, ThreeDeclarantsArriveWithTheSameRowsInTheOtherEngine)
{
    const QStringList tre = kCodici.mid(0, 3);
    const TEsitoEsportazione e = EsportaDichiarantiXML(tre, cartellaExport);
    ASSERT_TRUE(e.Eseguita) << e.Motivo.toStdString();
    const QStringList files = QDir(cartellaExport).entryList(QDir::Files, QDir::Name);
    // Five files: both registry tables and the tables that hold rows of the three. zz_vecchia_2023
    // has no file although the first declarant has a row in it.
    EXPECT_EQ(files, (QStringList{"2025QRT@au_2025.xml", "2025QRT@au_2025_altro.xml", "2025QRT@prova_fronte.xml",
                                  "2025QRT@prova_quadro_el.xml", "2025QRT@zz_coniugi.xml"}));
    // the registry file, read back with the format's reader, holds the three and the spouse
    QFile f(cartellaExport + "2025QRT@au_2025.xml");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const TTabellaXML registro = BytesToTabellaXML(f.readAll());
    QStringList chiavi;
    for (const TRigaXML& r : registro.Righe)
        chiavi << r.at(0).toString();
    chiavi.sort();
    // The spouse was not asked for; the code is expected because it stands in the first
    // declarant's zz_coniugi row.
    QStringList attese = tre + QStringList{kConiuge};
    attese.sort();
    EXPECT_EQ(chiavi, attese);

    // another database on the other engine, with the program's tables
    altro = std::make_unique<TUniDB>();
    nomeAltro = testsupport::UniqueName(QStringLiteral("dzx")).toLower();
    // The opposite of the engine under test: a folder for SQLite, host and port for PostgreSQL.
    const QString srv = postgres() ? QStringLiteral("sqlite:") + cartella.path() : serverPg();
    ASSERT_TRUE(altro->ConnettiServer(srv, postgres() ? QString() : testsupport::TestPgServer().user, QString(),
                                      postgres() ? QString() : QStringLiteral("auServer")));
    ASSERT_TRUE(altro->CreaDatabase(nomeAltro));
    ASSERT_TRUE(altro->ConnettiDatabase(nomeAltro));
    // From here on the start-up, the import and EsisteTabella work on the second database. The
    // definitions are delivered again because the first start-up took them out of the import
    // folder.
    UniDB = altro.get();
    consegna(QStringLiteral("definizioni"));
    ASSERT_TRUE(avvio()) << messaggi().join('\n').toStdString();
    {
        // The inner block matters: leaving it destroys t, and the check after it expects the
        // session tables to have gone with it.
        TTabelleImportate t;
        ASSERT_TRUE(t.Carica(cartellaExport)) << t.Motivo.toStdString();
        EXPECT_TRUE(EsisteTabella("#imp_prova_fronte", false));
        for (const QString& cf : tre) {
            QString errore;
            EXPECT_TRUE(t.ImportaDichiarante(cf, cf, true, errore)) << errore.toStdString();
        }
        QString errore;
        // The spouse is not imported as a declarant above, but the comparison below includes that
        // registry row as well.
        EXPECT_TRUE(t.ImportaAnagrafica(errore)) << errore.toStdString();
    }
    EXPECT_FALSE(EsisteTabella("#imp_prova_fronte", false)) << "the session tables go with the import";
    for (const char* t : {"au_2025", "au_2025_altro", "prova_fronte", "prova_quadro_el", "zz_coniugi"}) {
        SCOPED_TRACE(t);
        const QStringList da = righe(*db, t, tre + QStringList{kConiuge});
        // Keeps the comparison from passing on two empty lists.
        EXPECT_FALSE(da.isEmpty());
        EXPECT_EQ(righe(*altro, t, tre + QStringList{kConiuge}), da);
    }
    EXPECT_TRUE(righe(*altro, "prova_fronte", {kCodici[3]}).isEmpty());
    EXPECT_FALSE(EsisteTabella("zz_vecchia_2023", false)) << "another year's table stays home";

    // imported again under a new code: the rows go under it, the registry keeps its own
    {
        TTabelleImportate t;
        ASSERT_TRUE(t.Carica(cartellaExport));
        QString errore;
        // The second declarant's data goes under the fourth code, which had no rows here until
        // now; its three section rows are counted below.
        ASSERT_TRUE(t.ImportaDichiarante(tre[1], kCodici[3], false, errore)) << errore.toStdString();
    }
    EXPECT_EQ(righe(*altro, "prova_quadro_el", {kCodici[3]}).size(), 3);
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST_P(EsportaDichiarantiTest, FailedOrStoppedExportKeepsThePreviousOne)
{
    ASSERT_TRUE(EsportaDichiarantiXML({kCodici[0]}, cartellaExport).Eseguita);
    // A file with another prefix in the same folder. It is written before the snapshot, so each
    // comparison with prima covers it too.
    QFile estraneo(cartellaExport + "2024ALT@prova_fronte.xml");
    ASSERT_TRUE(estraneo.open(QIODevice::WriteOnly));
    estraneo.write("altro programma");
    estraneo.close();
    const auto prima = contenuto(cartellaExport);
    ASSERT_FALSE(prima.empty());

    // a failure at the third table and a stop at the second
    int chiamate = 0;
    // The export calls this as it goes along. The exception must not reach the test: it has to
    // come back as Eseguita false with a reason.
    TEsitoEsportazione e = EsportaDichiarantiXML(kCodici, cartellaExport, [&](const QString&, int, int) -> bool {
        if (++chiamate == 3)
            throw std::runtime_error("disco pieno");
        return true;
    });
    EXPECT_FALSE(e.Eseguita);
    EXPECT_FALSE(e.Motivo.isEmpty());
    EXPECT_EQ(contenuto(cartellaExport), prima);
    chiamate = 0;
    // The counter starts again from 0: the first call gives 1 < 2 and goes on, the second gives 2
    // < 2 and stops. A stop sets Interrotta.
    e = EsportaDichiarantiXML(kCodici, cartellaExport, [&](const QString&, int, int) { return ++chiamate < 2; });
    EXPECT_FALSE(e.Eseguita);
    EXPECT_TRUE(e.Interrotta);
    EXPECT_EQ(contenuto(cartellaExport), prima);

    // a complete one replaces only this application's files
    e = EsportaDichiarantiXML({kCodici[1], kCodici[1].toLower()}, cartellaExport);
    // The list named the second declarant twice, once in lower case, and the export still has to
    // succeed.
    ASSERT_TRUE(e.Eseguita) << e.Motivo.toStdString();
    const auto dopo = contenuto(cartellaExport);
    EXPECT_EQ(dopo.at("2024ALT@prova_fronte.xml"), QByteArray("altro programma"));
    EXPECT_NE(dopo.at("2025QRT@prova_fronte.xml"), prima.at("2025QRT@prova_fronte.xml"));
    // The earlier export had this file, for the first declarant. A new export must take it away,
    // or a later import would mix two exports.
    EXPECT_EQ(dopo.count("2025QRT@zz_coniugi.xml"), 0u) << "the second declarant has no such rows";
}

TEST_P(EsportaDichiarantiTest, ImportOfOneDeclarantIsWholeOrNothing)
{
    ASSERT_TRUE(EsportaDichiarantiXML({kCodici[0]}, cartellaExport).Eseguita);
    // at home the declarant's rows changed since, and a table now refuses the file's rows
    esegui(TIstruzioneSQL("update prova_fronte set denominaz = ? where key1 = ?", {"CAMBIATA", kCodici[0]}));
    // Emptied so that the unique index can be made; the spouse's code then goes to the third
    // declarant. The file's row for the first declarant has the same code, so the import breaks
    // the index.
    esegui(TIstruzioneSQL("delete from zz_coniugi"));
    esegui(TIstruzioneSQL("create unique index zz_coniugi_u on zz_coniugi (cf_coniuge)"));
    esegui(TIstruzioneSQL("insert into zz_coniugi (key1, key2, cf_coniuge) values (?, ?, ?)", {kCodici[2], 1, kConiuge}));
    TTabelleImportate t;
    ASSERT_TRUE(t.Carica(cartellaExport));
    QString errore;
    EXPECT_FALSE(t.ImportaDichiarante(kCodici[0], kCodici[0], true, errore));
    EXPECT_TRUE(errore.contains("zz_coniugi")) << errore.toStdString();
    // The import would have brought back "DENOMINAZIONE 0". Finding the changed text shows that
    // work done before the failing table was undone too.
    EXPECT_EQ(valore(TIstruzioneSQL("select denominaz from prova_fronte where key1 = ?", {kCodici[0]})).toString(),
              "CAMBIATA");
    // Three rows, not 0 from a delete that stayed and not 6 from rows added twice.
    EXPECT_EQ(valore(TIstruzioneSQL("select count(*) from prova_quadro_el where key1 = ?", {kCodici[0]})).toInt(), 3);
    EXPECT_EQ(valore(TIstruzioneSQL("select count(*) from au_2025 where key1 = ?", {kCodici[0]})).toInt(), 1);
    // Drops the session tables while t is still alive, the other way to end an import besides
    // leaving its scope.
    t.Elimina();
    EXPECT_FALSE(EsisteTabella("#imp_zz_coniugi", false));
}

} // namespace
