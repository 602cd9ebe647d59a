// Data tables delivered in the import folder, the old registry archive, and the
// upkeep of indexes and column defaults over every table.

#include "database/DbfScrittura.h"
#include "database/DefinizioniSupport.h"
#include "database/schema/LibAggiornaTabelle.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/LibDescrizioni.h"
#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "database/schema/LibSchemaTabelle.h"
#include "database/schema/LibXMLTabelle.h"
#include "database/engine/LibDbAvvio.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibIniUtils.h"

#include <QDir>
#include <QFile>

namespace {

// A delivered file: its columns and rows.
QByteArray FileXML(const QVector<TColonnaXML>& colonne, const std::vector<TRigaXML>& righe)
{
    TTabellaXML t;
    t.Colonne = colonne;
    t.Righe = righe;
    return TabellaXMLToBytes(t);
}

// Both times are computed once, when the program starts, so the time given to a file and the stamp
// expected for it come from the same value. kOggi is almost a day later than kIeri, which makes
// its delivery the newer one.
const QDateTime kIeri = QDateTime::currentDateTime().addDays(-1);
const QDateTime kOggi = QDateTime::currentDateTime().addSecs(-60);

} // namespace

// Fixture for tests that need a database already started up. SetUp delivers the definitions and
// runs the startup, so prova_fronte and au_2025 exist before each test; it then empties the import
// folder and opens a lock session.
class AggiornaTabelle : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        if (HasFatalFailure())
            return;
        consegna(QStringLiteral("definizioni"));
        // The startup reads what consegna has just placed in the import folder, so the two calls
        // cannot be swapped. Its messages are printed if it fails.
        ASSERT_TRUE(avvio()) << messaggi().join(QStringLiteral("\n")).toStdString();
        // Whatever the startup left in the folder is removed, so that the later checks on
        // fileInImportazione see only the files a test delivers itself.
        for (const QString& f : fileInImportazione())
            QFile::remove(importa + f);
        ASSERT_TRUE(InitLocksConBackend(CreaLockBackend(db->ParametriServer(), nomeDb),
                                        {"anna", "PC1", "QRT", "Dazaderuvuved 770 - 2025", "2025"}));
        messaggi();
    }
    void TearDown() override
    {
        // The lock session was built on the fixture's database, so it is closed before the base
        // class takes that down. The hooks and the old data folder are global and would otherwise
        // carry over into the next test.
        ResetLocks();
        ResetFrameHooks();
        PrgConf.OldDirs.Dati.clear();
        DefinizioniTest::TearDown();
    }
    // Gives each row as one string with its fields joined by a bar, as in "A1|Primo". A query that
    // cannot run gives an empty list, just like one without rows. It reads without asking for a
    // table lock and closes the query before returning.
    QStringList righe(const QString& sql)
    {
        QStringList out;
        TUniQuery* q = db->EseguiQuery(TIstruzioneSQL(sql), false, QString(), true);
        if (!q)
            return out;
        for (q->First(); !q->Eof(); q->Next()) {
            QStringList campi;
            for (int i = 0; i < q->FieldCount(); ++i)
                campi << q->Fields(i).AsString();
            out << campi.join(QLatin1Char('|'));
        }
        db->ChiudiDataSet(q);
        return out;
    }
    // Lists the tables whose names start with imp_, the copies made before a reload. If the table
    // list cannot be obtained, the result is empty.
    QStringList copieImp()
    {
        QStringList out;
        const QStringList tabelle = db->GetListaTabelle(nomeDb, true).value_or(QStringList());
        for (const QString& t : tabelle)
            if (t.startsWith(QLatin1String("imp_")))
                out << t;
        return out;
    }
    // Each row must give its values in column order, codice first and descr second.
    QByteArray listino(const std::vector<TRigaXML>& r)
    {
        return FileXML({TColonnaXML::Testo(QStringLiteral("codice"), 10), TColonnaXML::Testo(QStringLiteral("descr"), 40)}, r);
    }
};

TEST_P(AggiornaTabelle, TabellaNuovaCreataDalFileEFileApplicatoEliminato)
{
    // The file is delivered with a capital letter while the table and its stamp are looked up in
    // lower case, so the case of the file name must not matter.
    consegnaFile(QStringLiteral("Listino.xml"), listino({{"A1", "Primo"}, {"B2", "Secondo"}}), kIeri);
    AggiornaTabelleDaImportaDati();
    EXPECT_EQ(righe("select codice, descr from listino order by codice"), QStringList({"A1|Primo", "B2|Secondo"}));
    EXPECT_TRUE(EsisteIndice(QStringLiteral("listino")));
    EXPECT_TRUE(fileInImportazione().isEmpty());
    // The stamp holds the delivery time of the file, not the moment it was applied. This is what
    // lets a later run recognise a delivery it has already handled.
    EXPECT_EQ(LeggiDescrizione(QStringLiteral("ImportaDati_listino")), GetStringaDataOra(false, kIeri));
    EXPECT_TRUE(copieImp().isEmpty());

    // the same delivery again is not even read: a file that is not XML at all goes
    consegnaFile(QStringLiteral("listino.xml"), "non xml", kIeri);
    AggiornaTabelleDaImportaDati();
    // The file goes although its content cannot be parsed, since its time equals the stamp and
    // that is settled before any reading. Without a stamp, as with rotta.xml in a later test, such
    // a file stays.
    EXPECT_TRUE(fileInImportazione().isEmpty());
    EXPECT_EQ(righe("select codice from listino order by codice"), QStringList({"A1", "B2"}));

    // a newer file of a table without definition brings its own columns
    consegnaFile(QStringLiteral("listino.xml"),
                 FileXML({TColonnaXML::Testo(QStringLiteral("codice"), 10), TColonnaXML::Testo(QStringLiteral("prezzo"), 8)},
                         {{"C3", "7"}}),
                 kOggi);
    AggiornaTabelleDaImportaDati();
    // The table is rebuilt from the file: descr is gone and prezzo has taken its place.
    EXPECT_EQ(colonne(QStringLiteral("listino")), QStringList({"codice", "prezzo"})) << messaggi().join("\n").toStdString();
    // Rows are replaced, not merged, so A1 and B2 do not survive the newer delivery.
    EXPECT_EQ(righe("select codice, prezzo from listino"), QStringList({"C3|7"}));
    EXPECT_EQ(LeggiDescrizione(QStringLiteral("ImportaDati_listino")), GetStringaDataOra(false, kOggi));
    EXPECT_TRUE(copieImp().isEmpty()) << "the safety copy goes once the reload succeeded";
}

TEST_P(AggiornaTabelle, TabellaConDefinizioneTieneLeSueColonne)
{
    esegui(TIstruzioneSQL("insert into prova_fronte (key1, denominaz) values (?, ?)", {"VECCHIO", "Vecchia"}));
    // Taken before the import, because the file carries only key1 and denominaz and the table must
    // come out with the same columns as before.
    const QStringList prima = colonne(QStringLiteral("prova_fronte"));
    consegnaFile(QStringLiteral("prova_fronte.xml"),
                 FileXML({TColonnaXML::Testo(QStringLiteral("key1"), 16), TColonnaXML::Testo(QStringLiteral("denominaz"), 60)},
                         {{"NUOVO1", "Uno"}, {"NUOVO2", "Due"}}),
                 kIeri);
    AggiornaTabelleDaImportaDati();
    EXPECT_EQ(colonne(QStringLiteral("prova_fronte")), prima);
    // The old row VECCHIO is gone: keeping the columns does not mean keeping the rows.
    EXPECT_EQ(righe("select key1, denominaz from prova_fronte order by key1"), QStringList({"NUOVO1|Uno", "NUOVO2|Due"}));
    EXPECT_TRUE(fileInImportazione().isEmpty());
}

TEST_P(AggiornaTabelle, RicaricaNonRiuscitaLasciaTabellaEFile)
{
    // This row stands for the content that a failed reload must leave untouched.
    esegui(TIstruzioneSQL("insert into prova_fronte (key1, denominaz) values (?, ?)", {"RESTA", "Resta"}));
    // the second row's key is longer than the table's column
    consegnaFile(QStringLiteral("prova_fronte.xml"),
                 FileXML({TColonnaXML::Testo(QStringLiteral("key1"), 40), TColonnaXML::Testo(QStringLiteral("denominaz"), 60)},
                         {{"BUONO", "Buono"}, {QString(30, QLatin1Char('K')), "Troppo lungo"}}),
                 kIeri);
    AggiornaTabelleDaImportaDati();
    // The first delivered row, BUONO, would fit by itself, so its absence shows that the reload is
    // undone as a whole. RESTA being there shows that the removal of the old rows is undone too.
    EXPECT_EQ(righe("select key1, denominaz from prova_fronte"), QStringList({"RESTA|Resta"}));
    EXPECT_EQ(fileInImportazione(), QStringList({"prova_fronte.xml"})) << "the delivery waits for the next start";
    EXPECT_TRUE(LeggiDescrizione(QStringLiteral("ImportaDati_prova_fronte")).isEmpty()) << "no stamp for rows not applied";
    EXPECT_EQ(copieImp().size(), 1) << "the safety copy stays";
}

TEST_P(AggiornaTabelle, FileIlleggibileONonValidoResta)
{
    consegnaFile(QStringLiteral("rotta.xml"), "<xml non chiuso", kIeri);
    consegnaFile(QStringLiteral("nome strano.xml"), listino({{"A", "B"}}), kIeri);
    AggiornaTabelleDaImportaDati();
    // Two different reasons keep a file here: rotta.xml is not well-formed, while the other has
    // valid content but a space in the name its table would take.
    EXPECT_EQ(fileInImportazione(), QStringList({"nome strano.xml", "rotta.xml"}));
    EXPECT_FALSE(EsisteTabella(QStringLiteral("rotta"), false));
}

TEST_P(AggiornaTabelle, AnagraficaUnicaDalVecchioArchivio)
{
    PrgConf.OldDirs.Dati = cartella.path() + QStringLiteral("/Vecchi/");
    // The folder exists but is empty, so the first call returns false because the archive is
    // absent, not because the path is.
    ASSERT_TRUE(QDir().mkpath(PrgConf.OldDirs.Dati));
    // no archive: nothing to do
    EXPECT_FALSE(AggiornaAnagraficaUnicaDaDBF());
    // The path is made by plain joining, which is why OldDirs.Dati ends with a slash.
    QFile archivio(PrgConf.OldDirs.Dati + QStringLiteral("AU-2008.DBF")); // as the old programs spelled it
    ASSERT_TRUE(archivio.open(QIODevice::WriteOnly));
    archivio.write(TabellaDbf({{"KEY1", 'C', 16, 0}, {"COGN_RAG_S", 'C', 60, 0}},
                              {{false, {"RSSMRA80A01H501U", "ROSSI"}}}));
    // Closed before the import, so that the buffered bytes are written out and the reader finds a
    // complete archive.
    archivio.close();
    EXPECT_TRUE(AggiornaAnagraficaUnicaDaDBF());
    // The rows land in au_2025 although the archive carries another year in its name. This also
    // fills the table, which the last check relies on.
    EXPECT_EQ(righe("select key1, cogn_rag_s from au_2025"), QStringList({"RSSMRA80A01H501U|ROSSI"}));
    // a registry with rows is never refilled
    EXPECT_FALSE(AggiornaAnagraficaUnicaDaDBF());
}

TEST_P(AggiornaTabelle, IndiciMancantiCreatiERicostruiti)
{
    // libera is created by the test with a single column, so the index check is tried on a table
    // outside the delivered definitions as well as on prova_fronte.
    ASSERT_TRUE(CreaTabella(QStringLiteral("libera"), TListaCampiDef{{QStringLiteral("codice"), tcText, 10}}));
    ASSERT_TRUE(EliminaIndice(QStringLiteral("prova_fronte")));
    // Confirms that the index is really gone; otherwise the check after VerificaIndici would prove
    // nothing.
    ASSERT_FALSE(EsisteIndice(QStringLiteral("prova_fronte")));
    ASSERT_TRUE(VerificaIndici());
    EXPECT_TRUE(EsisteIndice(QStringLiteral("prova_fronte")));
    EXPECT_TRUE(EsisteIndice(QStringLiteral("libera")));
    EXPECT_TRUE(RebuildIndici());
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST_P(AggiornaTabelle, VincoliAggiuntiSoloDoveMancano)
{
    // Gives the table content before its defaults are dropped, since the rebuild that restores
    // them has to carry the rows over.
    esegui(TIstruzioneSQL("insert into prova_fronte (key1, denominaz) values (?, ?)", {"RSSMRA80A01H501U", "Rossi"}));
    ASSERT_TRUE(db->EliminaVincoliTabella(QStringLiteral("prova_fronte")));
    int primaAltre = 0;
    // au_2025 is left alone and serves as the comparison: its number of constraints must be the
    // same after the run, showing that they were not added twice.
    ASSERT_TRUE(db->GetNumeroVincoliTabella(QStringLiteral("au_2025"), primaAltre));
    // Earlier steps may have shown dialogs of their own, so only the increase is checked.
    const int dialoghi = ui->count(QStringLiteral("dialog"));

    VerificaVincoliTabelle();
    int n = 0;
    ASSERT_TRUE(db->GetNumeroVincoliTabella(QStringLiteral("prova_fronte"), n));
    EXPECT_GT(n, 0);
    ASSERT_TRUE(db->GetNumeroVincoliTabella(QStringLiteral("au_2025"), n));
    EXPECT_EQ(n, primaAltre);
    EXPECT_EQ(righe("select key1, denominaz from prova_fronte"), QStringList({"RSSMRA80A01H501U|Rossi"}));
    EXPECT_EQ(ui->count(QStringLiteral("dialog")), dialoghi + 1) << "the list of rebuilt tables is shown";
    // The rebuild must also leave no _bck_ table behind in the database.
    const QStringList tabelle = db->GetListaTabelle(nomeDb, true).value_or(QStringList());
    for (const QString& t : tabelle)
        EXPECT_FALSE(t.startsWith(QLatin1String("_bck_"))) << t.toStdString();
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST_P(AggiornaTabelle, AvvioApplicaLeTabelleConsegnate)
{
    InstallaServiziDefinizioni();
    // Both hooks are checked before use, because the test reaches the import only through them, as
    // the startup does, and not by calling the functions directly.
    ASSERT_TRUE(FrameHooks().AggiornaTabelleDaImportaDati);
    ASSERT_TRUE(FrameHooks().AggiornaAnagraficaUnicaDaDBF);
    consegnaFile(QStringLiteral("listino.xml"), listino({{"A1", "Primo"}}), kIeri);
    FrameHooks().AggiornaAnagraficaUnicaDaDBF();
    FrameHooks().AggiornaTabelleDaImportaDati();
    EXPECT_EQ(righe("select codice from listino"), QStringList({"A1"}));
    // The one connected user is the lock session opened in SetUp.
    EXPECT_EQ(FrameHooks().GetNumeroUtentiConnessi(), 1);
    EXPECT_FALSE(FrameHooks().GetDirectoryBackup().isEmpty());
}

DZ_DB_TEST_SUITE(AggiornaTabelle);
