/*
 * Runs the municipality table from delivered file to database and back through CercaComune.
 * AggiornaTabellaComuni, called directly or through the frame hook that InstallaServiziMaschere
 * sets, loads the file named by NomeFileComuni into tbgen_cfdati15, and the look-ups then read
 * that table. The fixture points the global UniDB and the ImportaDati folder at its own connection
 * and temporary folder, and undoes hooks, source and globals after each test. Refusals are seen in
 * two ways: the returned flag and the number of messages recorded by the test interface.
 */
#include "database/DbFixture.h"
#include "database/engine/LibDBApi.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "masks/LibDBGridForm.h"
#include "masks/LibServiziMaschere.h"
#include "masks/TabComuni.h"

#include <QFile>
#include <QFileInfo>

namespace {

class TabellaComuni : public DbTest {
protected:
    void SetUp() override
    {
        ResetFrameGlobals();
        ResetFrameHooks();
        DbTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so it has to be tested
        // here before db is used.
        if (HasFatalFailure())
            return;
        UniDB = db.get();
        PrgConf.Dirs.ImportaDati = cartella.path() + QStringLiteral("/ImportaDati/");
        // Opening a file for writing does not create its folder.
        QDir().mkpath(PrgConf.Dirs.ImportaDati);
    }
    void TearDown() override
    {
        ResetSorgenteComuni();
        SetApriAnagraficaUnicaNuova(nullptr);
        ResetFrameHooks();
        // UniDB only borrows the fixture's connection, so it is cleared before the base class
        // tears down.
        UniDB = nullptr;
        ResetFrameGlobals();
        DbTest::TearDown();
    }
    // A fatal assertion here ends only this helper, not the calling test. The file is closed on
    // return, so its size and time are settled before the next update.
    void scriviFile(const QByteArray& testo)
    {
        QFile f(NomeFileComuni());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(testo);
    }
    int righe() { return valore(TIstruzioneSQL("select count(*) from tbgen_cfdati15")).toInt(); }
};

TEST_P(TabellaComuni, TheShippedFileIsLoadedAtStartAndReadFromTheDatabase)
{
    // QFile::copy does not overwrite; it works because the folder is new for this test.
    ASSERT_TRUE(QFile::copy(QStringLiteral(DZ_DATA_DIR "/tbgen_cfdati15.csv"), NomeFileComuni()));
    TElencoComuni dalFile;
    QString errore;
    ASSERT_TRUE(CaricaFileComuni(NomeFileComuni(), dalFile, errore)) << errore.toStdString();

    InstallaServiziMaschere();
    // The frame's dialogs check codes through the masks.
    ASSERT_TRUE(FrameHooks().ControllaCodiceFiscale);
    EXPECT_TRUE(FrameHooks().ControllaCodiceFiscale(QStringLiteral("RSSMRA80A01H501U"), true));
    // Differs from the accepted code only in the last letter, the check character.
    EXPECT_FALSE(FrameHooks().ControllaCodiceFiscale(QStringLiteral("RSSMRA80A01H501X"), true));
    EXPECT_TRUE(FrameHooks().CreaCodFiscForm);
    ASSERT_TRUE(FrameHooks().AggiornaTabelleDaImportaDati);
    FrameHooks().AggiornaTabelleDaImportaDati();
    ASSERT_EQ(righe(), int(dalFile.size()));

    // Read from the table from now on: a row changed there is what the look-up sees.
    esegui(TIstruzioneSQL("update tbgen_cfdati15 set comune = 'ROMA CAPITALE' where key1 = 'H501'"));
    const auto roma = CercaComune(QStringLiteral("H501"));
    ASSERT_TRUE(roma.has_value());
    EXPECT_EQ(roma->Comune, QStringLiteral("ROMA CAPITALE"));
    EXPECT_EQ(roma->Prov, QStringLiteral("RM"));
    const auto forli = CercaComune(QStringLiteral("D704"));
    ASSERT_TRUE(forli.has_value());
    EXPECT_EQ(forli->Comune, QStringLiteral("FORLÌ"));
    TElencoComuni dalDb;
    ASSERT_TRUE(LeggiComuni(dalDb, errore));
    // Equal size and equal first and last codes show that the table gives back the whole file in
    // the same order.
    ASSERT_EQ(dalDb.size(), dalFile.size());
    EXPECT_EQ(dalDb.front().Key1, dalFile.front().Key1);
    EXPECT_EQ(dalDb.back().Key1, dalFile.back().Key1);

    // The next start finds the table complete and leaves it alone.
    FrameHooks().AggiornaTabelleDaImportaDati();
    // A reload would have put ROMA back.
    EXPECT_EQ(CercaComune(QStringLiteral("H501"))->Comune, QStringLiteral("ROMA CAPITALE"));
}

TEST_P(TabellaComuni, ANewFileReplacesTheRowsAndABadOneKeepsThem)
{
    scriviFile("key1;comune;prov;cap;zonepostal;cocre\r\nA001;ABANO TERME;PD;35031;;05\r\nH501;ROMA;RM;00118;X;12\r\n");
    ASSERT_TRUE(AggiornaTabellaComuni());
    EXPECT_EQ(righe(), 2);
    scriviFile("key1;comune;prov;cap;zonepostal;cocre\r\nA001;ABANO TERME;PD;35031;;05\r\nF205;MILANO;MI;20121;X;03\r\n"
               "H501;ROMA;RM;00118;X;12\r\n");
    ASSERT_TRUE(AggiornaTabellaComuni());
    EXPECT_EQ(righe(), 3);

    scriviFile("codice;nome\r\nA001;ABANO\r\n");
    EXPECT_FALSE(AggiornaTabellaComuni());
    EXPECT_EQ(righe(), 3);
    // The count runs over the whole test: one message for the bad header, and still one after the
    // update without a file.
    EXPECT_EQ(ui->count(QStringLiteral("message")), 1);
    // No file delivered this time: the table stays, nothing to say.
    QFile::remove(NomeFileComuni());
    EXPECT_TRUE(AggiornaTabellaComuni());
    EXPECT_EQ(righe(), 3);
    EXPECT_EQ(ui->count(QStringLiteral("message")), 1);
}

TEST_P(TabellaComuni, TheSameFileIsNotReadAgainWhileTheTableHoldsItsRows)
{
    const QByteArray buono = "key1;comune;prov;cap;zonepostal;cocre\r\nA001;ABANO TERME;PD;35031;;05\r\nH501;ROMA;RM;00118;X;12\r\n";
    scriviFile(buono);
    ASSERT_TRUE(AggiornaTabellaComuni());
    const QDateTime ora = QFileInfo(NomeFileComuni()).lastModified();

    // Same size and time: the file is not read (its bad header would be reported).
    scriviFile(QByteArray(buono.size(), 'x'));
    {
        QFile f(NomeFileComuni());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Rewriting the file changed its time, so the old one is put back; with the equal length,
        // the file now looks like the one already loaded.
        ASSERT_TRUE(f.setFileTime(ora, QFileDevice::FileModificationTime));
    }
    EXPECT_TRUE(AggiornaTabellaComuni());
    EXPECT_EQ(ui->count(QStringLiteral("message")), 0);
    EXPECT_EQ(righe(), 2);

    // Rows gone from the table: the file is read again.
    esegui(TIstruzioneSQL("delete from tbgen_cfdati15 where key1 = 'A001'"));
    // One row is left where two were loaded, so the unchanged size and time no longer suffice. The
    // file of x's is now read, and its header refused.
    EXPECT_FALSE(AggiornaTabellaComuni());
    EXPECT_EQ(ui->count(QStringLiteral("message")), 1);

    // A new file is loaded whole.
    scriviFile(buono + "F205;MILANO;MI;20121;X;03\r\n");
    ASSERT_TRUE(AggiornaTabellaComuni());
    EXPECT_EQ(righe(), 3);
}

TEST_P(TabellaComuni, WithoutTheTableTheFileIsRead)
{
    scriviFile("key1;comune;prov;cap;zonepostal;cocre\r\nZ112;GERMANIA;EE;;;\r\n");
    // Nothing has loaded the table in this test, so the database reader can answer only by falling
    // back to the file. With UniDB null, further down, it must do the same.
    SetSorgenteComuni(LeggiComuniDaDatabase);
    const auto germania = CercaComune(QStringLiteral("Z112"));
    ASSERT_TRUE(germania.has_value());
    EXPECT_EQ(germania->Prov, QStringLiteral("EE"));
    UniDB = nullptr;
    EXPECT_TRUE(CercaComune(QStringLiteral("Z112")).has_value());
}

} // namespace

DZ_DB_TEST_SUITE(TabellaComuni);
