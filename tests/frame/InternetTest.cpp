/*
 * Checks the frame's HTTP calls against a small local server: text reads, downloads to a file, the
 * size query, and the helpers for file names and digests. Most tests register a reply under a
 * path, then call the function with a URL of that server; a path without a reply gives 404, which
 * the failure tests rely on. Results are judged by the returned value, the file in a temporary
 * folder, and the messages or log lines caught by the scripted interface.
 */
#include "TestHttpServer.h"
#include "frame/LibGlobals.h"
#include "frame/LibInternet.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class Internet : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes first so that it cannot undo the flag set after it. The failure tests
        // look for their messages in ui->shown, so the interface is marked active.
        ResetFrameGlobals();
        InterfacciaAttiva = true;
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { ResetFrameGlobals(); }

    QByteArray casuali(qsizetype n)
    {
        // The fixed seed gives the same bytes for the same n on each run, so a failed comparison
        // can be repeated. bounded(256) yields 0 to 255, zero bytes and line ends included.
        QByteArray b(n, '\0');
        QRandomGenerator gen(42);
        for (char& c : b)
            c = char(gen.bounded(256));
        return b;
    }

    testsupport::ScriptedUi ui;
    TestHttpServer server;
    QTemporaryDir dir;
};

TEST_F(Internet, ReadsTextAsLinesEndedByCrLfAskingForAFreshCopy)
{
    // The bytes E9 and EC are single-byte é and ì, not UTF-8, and no byte order mark is sent. The
    // text mixes a bare LF, a CRLF and a last line with no ending; the expected string has CRLF
    // after all three.
    server.imposta("/news.txt", {200, "prima riga\nPerch\xE9 s\xEC\r\nultima", true});
    QString testo;
    // No scheme: "http://" is put in front.
    HTTPReadString(server.url("/news.txt").mid(7), 0, testo);
    EXPECT_EQ(testo, QStringLiteral("prima riga\r\nPerché sì\r\nultima\r\n"));
    EXPECT_EQ(ui->shown.size(), 0u);
    ASSERT_EQ(server.richieste().size(), 1);
    EXPECT_EQ(server.richieste()[0].headers.value("cache-control"), "no-cache");
    EXPECT_EQ(server.richieste()[0].headers.value("pragma"), "no-cache");
    EXPECT_FALSE(server.richieste()[0].headers.value("user-agent").isEmpty());
}

TEST_F(Internet, ReadsUtf8TextWithItsByteOrderMark)
{
    // The literal is split because a hex escape takes in every hex digit that follows it: in one
    // piece, the c of citt would join the BF. The mark itself must not appear in the text read.
    server.imposta("/u.txt", {200, "\xEF\xBB\xBF" "citt\xC3\xA0", true});
    QString testo;
    HTTPReadString(server.url("/u.txt"), 5000, testo);
    EXPECT_EQ(testo, QStringLiteral("città\r\n"));
}

TEST_F(Internet, ReadFailureIsReportedAndGivesEmptyText)
{
    // Old content is put in first, so the empty result proves that a failure clears the variable
    // and does not just leave it alone.
    QString testo = QStringLiteral("vecchio");
    HTTPReadString(server.url("/manca.txt"), 0, testo);
    EXPECT_TRUE(testo.isEmpty());
    ASSERT_EQ(ui->count("message"), 1);
    EXPECT_EQ(ui->last("message")->kind, MSG_KIND_ERRORE);
    EXPECT_TRUE(ui->last("message")->text.contains("HTTPReadString"));
    EXPECT_TRUE(ui->last("message")->text.contains("404"));
}

TEST_F(Internet, ReadFailureInTheBatchExportIsOnlyLogged)
{
    PrgConf.CommandLine.ExpoZR = true;
    QString testo;
    HTTPReadString(server.url("/manca.txt"), 0, testo);
    EXPECT_TRUE(testo.isEmpty());
    EXPECT_EQ(ui->shown.size(), 0u);
    ASSERT_EQ(ui->logLines.size(), 1);
    EXPECT_TRUE(ui->logLines[0].startsWith("HTTPReadString"));
}

TEST_F(Internet, SilentServerEndsAtTheTimeOut)
{
    // The system completes the connection for a listening socket, but nothing here reads or
    // answers it. Connecting therefore works, and only the 300 ms limit can end the read.
    QTcpServer muto;
    ASSERT_TRUE(muto.listen(QHostAddress::LocalHost, 0));
    QString testo = QStringLiteral("vecchio");
    HTTPReadString(QStringLiteral("http://127.0.0.1:%1/x").arg(muto.serverPort()), 300, testo);
    EXPECT_TRUE(testo.isEmpty());
    EXPECT_EQ(ui->count("message"), 1);
}

TEST_F(Internet, CompleteDownloadIsByteExactAndReportsProgress)
{
    const QByteArray dati = casuali(300 * 1024 + 17);
    server.imposta("/setup.bin", {200, dati, true});
    const QString file = dir.filePath("setup.bin");
    QList<int> posizioni;
    int massimo = -1;
    const bool ok = GetInetFileURL(server.url("/setup.bin"), file, [&](const QString& descr, int pos, int max) {
        EXPECT_EQ(descr, file);
        posizioni << pos;
        massimo = max;
        return 0;
    });
    ASSERT_TRUE(ok);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), dati);
    EXPECT_EQ(massimo, dati.size());
    ASSERT_FALSE(posizioni.isEmpty());
    EXPECT_EQ(posizioni.last(), dati.size());
    EXPECT_TRUE(std::is_sorted(posizioni.begin(), posizioni.end()));
    EXPECT_LE(posizioni.first(), 1024);
}

TEST_F(Internet, DownloadWithoutAnnouncedLengthGivesMaximumZero)
{
    const QByteArray dati = casuali(5000);
    // The last field, false, leaves the length out of the reply. The callback then gets 0 as its
    // maximum, so a caller must not divide by it; the file still arrives whole.
    server.imposta("/x", {200, dati, false});
    const QString file = dir.filePath("x.bin");
    int massimo = -1;
    ASSERT_TRUE(GetInetFileURL(server.url("/x"), file, [&](const QString&, int, int max) {
        massimo = max;
        return 0;
    }));
    EXPECT_EQ(massimo, 0);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), dati);
}

TEST_F(Internet, StoppedDownloadLeavesNoFile)
{
    server.imposta("/setup.bin", {200, casuali(200 * 1024), true});
    const QString file = dir.filePath("setup.bin");
    // Even a file of an earlier download is gone: nothing half-written remains.
    {
        QFile vecchio(file);
        ASSERT_TRUE(vecchio.open(QIODevice::WriteOnly));
        vecchio.write("vecchio");
    }
    int chiamate = 0;
    // The callback answers 0 twice and -1 on the third call. The count must stay at 3, so no
    // report follows the refusal, and a stop asked for by the caller raises no message.
    const bool ok = GetInetFileURL(server.url("/setup.bin"), file, [&](const QString&, int, int) {
        return ++chiamate == 3 ? -1 : 0;
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(chiamate, 3);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(ui->shown.size(), 0u);
}

TEST_F(Internet, ErrorPageIsNotSavedAsTheFile)
{
    const QString file = dir.filePath("manca.bin");
    EXPECT_FALSE(GetInetFileURL(server.url("/manca.bin"), file, {}, {"Aggiornamento del programma"}));
    EXPECT_FALSE(QFile::exists(file));
    ASSERT_EQ(ui->count("message"), 1);
    const auto* m = ui->last("message");
    EXPECT_EQ(m->kind, MSG_KIND_ERRORE);
    EXPECT_TRUE(m->text.startsWith("Impossibile raggiungere il sito web\r\nErrore: HTTP 404"));
    EXPECT_TRUE(m->text.endsWith("\r\nAggiornamento del programma"));
}

TEST_F(Internet, UnreachableServerIsReported)
{
    quint16 porta = 0;
    {
        TestHttpServer chiuso;
        porta = chiuso.port();
    }
    const QString file = dir.filePath("a.bin");
    EXPECT_FALSE(GetInetFileURL(QStringLiteral("http://127.0.0.1:%1/a.bin").arg(porta), file));
    EXPECT_FALSE(QFile::exists(file));
    ASSERT_EQ(ui->count("message"), 1);
    EXPECT_TRUE(ui->last("message")->text.startsWith("Impossibile raggiungere il sito web"));
}

TEST_F(Internet, AnnouncedSize)
{
    server.imposta("/grande", {200, casuali(123456), true});
    server.imposta("/senza", {200, "abc", false});
    EXPECT_EQ(GetDimensioneFileURL(server.url("/grande")), 123456);
    // 0 covers several cases that the result cannot tell apart: no announced length, a 404 and an
    // empty URL.
    EXPECT_EQ(GetDimensioneFileURL(server.url("/senza")), 0);
    EXPECT_EQ(GetDimensioneFileURL(server.url("/manca")), 0);
    EXPECT_EQ(GetDimensioneFileURL(QString()), 0);
}

// A server that never stops, one that announces more than the bound, and one that goes
// silent halfway: each read and download ends within its bound, keeps nothing, and says why.
TEST_F(Internet, EndlessHugeAndStalledRepliesEndWithTheirReason)
{
    LimitiRete().Testo = 64 * 1024;
    LimitiRete().File = 256 * 1024;
    using F = TestHttpServer::Flusso;
    // One piece is 26 * 400 = 10,400 bytes, below both bounds, so checking single pieces would not
    // be enough; the total has to be counted.
    const QByteArray pezzo = QByteArray("riga di testo senza fine\r\n").repeated(400);
    server.imposta("/infinito", {200, pezzo, false, F::Infinito});
    // 10LL << 30 announces 10 GiB, more than a 32-bit int can hold, hence the LL.
    server.imposta("/enorme", {200, pezzo, false, F::Infinito, 10LL << 30});
    // The 400 ms wait set below for this path is reported as "1 secondi", so a wait under a second
    // is not told as 0.
    server.imposta("/fermo", {200, "[Globale]\r\nVersione=1", false, F::Fermo});
    const struct {
        const char* path;
        bool file;
        const char* motivo;
    } casi[] = {
        {"/infinito", false, "la risposta supera la dimensione massima ammessa (64 KB)"},
        {"/enorme", false, "la risposta supera la dimensione massima ammessa (64 KB)"},
        {"/fermo", false, "nessun dato ricevuto dal sito per 1 secondi"},
        {"/infinito", true, "la risposta supera la dimensione massima ammessa (256 KB)"},
        {"/enorme", true, "la risposta supera la dimensione massima ammessa (256 KB)"},
        {"/fermo", true, "nessun dato ricevuto dal sito per 1 secondi"},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(std::string(c.path) + (c.file ? " file" : " testo"));
        // only the stalled reply waits on the silence: a busy machine may keep the endless
        // ones silent for longer than that, and they must end on their size
        LimitiRete().AttesaMs = QByteArray(c.path) == "/fermo" ? 400 : 30000;
        // Each file case expects exactly one message, so those of the previous case have to go.
        ui->shown.clear();
        const qint64 inviatiPrima = server.inviati();
        QString errore;
        if (c.file) {
            const QString file = dir.filePath(QStringLiteral("scarico.bin"));
            EXPECT_FALSE(GetInetFileURL(server.url(QString::fromLatin1(c.path)), file));
            EXPECT_FALSE(QFile::exists(file));
            EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "no temporary file left";
            ASSERT_EQ(ui->count("message"), 1);
            errore = ui->last("message")->text;
        } else {
            QString testo;
            EXPECT_FALSE(HTTPLeggiTesto(server.url(QString::fromLatin1(c.path)), 0, testo, errore));
            EXPECT_TRUE(testo.isEmpty());
        }
        EXPECT_TRUE(errore.contains(QString::fromUtf8(c.motivo))) << errore.toStdString();
        // what the server managed to send is bounded too: the client stopped reading
        EXPECT_LT(server.inviati() - inviatiPrima, 64LL << 20);
    }
}

TEST(InternetNomi, FileNameAndDigest)
{
    EXPECT_EQ(GetNomeFileDaUrl("http://host/dwl/set-qrt.txt"), "set-qrt.txt");
    EXPECT_EQ(GetNomeFileDaUrl("nessunaBarra"), "nessunaBarra");
    // A URL that ends in a slash has no file name, so a caller has to expect an empty one.
    EXPECT_EQ(GetNomeFileDaUrl("http://host/cartella/"), "");
    EXPECT_EQ(CalcolaMD5("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(CalcolaMD5(""), "D41D8CD98F00B204E9800998ECF8427E");
}

} // namespace
