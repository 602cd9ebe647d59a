// A folder whose disk is full: the write says what is full and where, not the
// library's "Unknown error" against a file it never got to write. The disk is a
// real small file system (tmpfs) mounted for the test.

#include "database/DbFixture.h"
#include "database/engine/VirtualTable.h"
#include "database/schema/VirtualTableXML.h"
#include "frame/LibGlobals.h"
#include "frame/LibIniUtils.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A 64 KiB file system mounted on the folder and filled up to its last byte; false
// where nothing can be mounted (not root).
bool montaPiena(const QString& cartella)
{
    // A failed mount is passed on before any write, so the filler never lands on the ordinary
    // disk.
    if (!testsupport::MontaDiscoPiccolo(cartella, QStringLiteral("64k")))
        return false;
    QFile riempitivo(cartella + QStringLiteral("/riempitivo"));
    if (riempitivo.open(QIODevice::WriteOnly)) {
        // The volume can take at most 16 blocks of 4096 bytes. The flush after each write matters:
        // QFile buffers, so write() alone can report success for bytes that the disk then refuses.
        // The loop ends at the first short write or failed flush.
        const QByteArray blocco(4096, 'x');
        while (riempitivo.write(blocco) == blocco.size() && riempitivo.flush()) {
        }
    }
    // True stands for the mount, so from here on the caller owes a smonta().
    return true;
}

void smonta(const QString& cartella)
{
    testsupport::SmontaDisco(cartella);
}

QString testiMostrati(testsupport::ScriptedUi& ui)
{
    QStringList testi;
    for (const auto& m : ui->shown)
        testi << m.text;
    return testi.join(QLatin1Char('\n'));
}

} // namespace

// Gives each test its own temporary folder with a full disk mounted one level below it. No
// database is involved.
class CartellaPiena : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(radice.isValid());
        cartella = radice.filePath(QStringLiteral("lavoro"));
        // The skip leaves SetUp here with montata still false. Google Test calls TearDown even
        // after a skip, and the flag keeps it from unmounting what was never mounted.
        if (!montaPiena(cartella))
            GTEST_SKIP() << "a small file system cannot be mounted here (needs root)";
        montata = true;
        // This flag is global, so TearDown puts it back to false for the tests that follow in the
        // same process.
        InterfacciaAttiva = true;
    }
    void TearDown() override
    {
        InterfacciaAttiva = false;
        // The unmount has to come before radice is destroyed: QTemporaryDir deletes its folder
        // then, and a folder with a live mount inside cannot be removed.
        if (montata)
            smonta(cartella);
    }

    QTemporaryDir radice;
    QString cartella;
    bool montata = false;
    testsupport::ScriptedUi ui;
};

TEST_F(CartellaPiena, LaScritturaDiceCheIlDiscoEPienoEDove)
{
    const QString file = cartella + QStringLiteral("/impostazioni.ini");
    const QString atteso = QStringLiteral("disco pieno: nella cartella ") + cartella;

    ui->shown.clear();
    EXPECT_FALSE(AnsiStringToFile(file, QByteArray(20000, 'a')));
    const QString detto = testiMostrati(ui);
    // The text looked for leaves its bracket open on purpose, so whatever follows the folder is
    // not checked.
    EXPECT_TRUE(detto.contains(QStringLiteral("Impossibile scrivere il file: ") + file + QStringLiteral(" (") + atteso))
        << detto.toStdString();
    EXPECT_FALSE(detto.contains(QStringLiteral("Unknown error"))) << detto.toStdString();
    EXPECT_FALSE(QFile::exists(file));

    TVirtualTable t;
    t.AddField(QStringLiteral("codice"), ftString, 16);
    t.AddField(QStringLiteral("nota"), ftString, 200);
    t.Open();
    // The nota column alone comes to 200 x 150 = 30000 characters, far more than the filled volume
    // can take.
    for (int i = 0; i < 200; ++i) {
        t.Append();
        t.FieldByName(QStringLiteral("codice")).SetAsString(QString::number(i));
        t.FieldByName(QStringLiteral("nota")).SetAsString(QString(150, QLatin1Char('n')));
        t.Post();
    }
    // Here the failure arrives as an exception, where AnsiStringToFile returned false and showed a
    // message; both must carry the same phrase.
    try {
        SalvaTabellaVirtualeXML(t, cartella + QStringLiteral("/tabella.xml"));
        ADD_FAILURE() << "written on a full disk";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(atteso)) << e.what();
    }
}

class BackupSuDiscoPieno : public DbTest {
protected:
    void TearDown() override
    {
        // The mount point lies inside the base fixture's folder, so it is released before the base
        // cleans up.
        if (montata)
            smonta(destinazione);
        DbTest::TearDown();
    }
    QString destinazione;
    bool montata = false;
};
DZ_DB_TEST_SUITE(BackupSuDiscoPieno);

TEST_P(BackupSuDiscoPieno, NonLasciaFileProvvisoriEDiceDove)
{
    esegui(QStringLiteral("create table dati (nota varchar(200))"));
    // 50 rows of 200 characters give the backup about 10000 characters of data to write.
    for (int i = 0; i < 50; ++i)
        esegui(TIstruzioneSQL(QStringLiteral("insert into dati (nota) values (?)"), {QString(200, QLatin1Char('d'))}));
    destinazione = cartella.filePath(QStringLiteral("backup"));
    if (!montaPiena(destinazione))
        GTEST_SKIP() << "a small file system cannot be mounted here (needs root)";
    montata = true;
    const QString file = destinazione + QStringLiteral("/archivio.bak");
    ui->shown.clear();
    EXPECT_FALSE(db->BackupDatabase(nomeDb, file, QStringLiteral("prova"), QStringLiteral("disco pieno"), true));
    EXPECT_EQ(QDir(destinazione).entryList(QDir::Files), QStringList{QStringLiteral("riempitivo")})
        << "neither the backup nor its temporary files";
    const QString detto = testiMostrati(ui);
    EXPECT_TRUE(detto.contains(QStringLiteral("Backup non riuscito, disco pieno: nella cartella ") + destinazione))
        << detto.toStdString();
}
