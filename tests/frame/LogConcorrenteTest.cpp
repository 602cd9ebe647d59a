/*
 * Checks that exception reports appended to one log by several processes at once stay whole and
 * that none is lost. The first test lets two child processes and the test process write together,
 * then cuts the log at its separator lines and examines the blocks. The second takes the file lock
 * itself and watches a child wait for it. Both use the log path in PrgConf, which the children get
 * as their first argument.
 */
#include "FrameTestSupport.h"

#include "frame/LibMessaggi.h"
#include "platform/Cp1252.h"

#include <QRegularExpression>
#include <QSet>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using LogConcorrente = FrameTest;

TEST_F(LogConcorrente, TwoProcessesAndThisOneAppendingAtOnceLoseNoReport)
{
    constexpr int perFiglio = 150;
    constexpr int qui = 50;
    QProcess a, b;
    // Both children are started before either is waited for, so that their runs can overlap with
    // the loop below.
    for (auto [p, tag] : {std::pair{&a, "A"}, std::pair{&b, "B"}})
        p->start(QStringLiteral(DZ_SCRIVI_REPORT),
                 {PrgConf.NomeFileLogEccezioni, QString::number(perFiglio), QString::fromLatin1(tag)});
    ASSERT_TRUE(a.waitForStarted());
    ASSERT_TRUE(b.waitForStarted());
    for (int n = 0; n < qui; ++n) {
        try {
            throw Exception(QStringLiteral("report C %1").arg(n));
        } catch (...) {
            // The counter goes in as the error code, which lets the ErrorCode line be compared
            // with the number in the message.
            DettaglioEccezione(false, QStringLiteral("Padre"), {QStringLiteral("Parametro C")}, {}, n);
        }
    }
    ASSERT_TRUE(a.waitForFinished(120000));
    ASSERT_TRUE(b.waitForFinished(120000));
    ASSERT_EQ(a.exitCode(), 0);
    ASSERT_EQ(b.exitCode(), 0);

    const QString testo = Cp1252::decode(leggi(PrgConf.NomeFileLogEccezioni));
    // A report opens with a line of 50 '#', so the split leaves an empty piece ahead of the first
    // one; after that 2 * 150 + 50 = 350 blocks must remain.
    QStringList blocchi = testo.split(QString(50, QLatin1Char('#')) + QStringLiteral("\r\n"));
    ASSERT_EQ(blocchi.takeFirst(), QString());
    ASSERT_EQ(blocchi.size(), 2 * perFiglio + qui);

    const QRegularExpression messaggio(QStringLiteral("\r\nMessaggio: report ([ABC]) (\\d+)\r\n"));
    QSet<QString> visti;
    for (const QString& blocco : blocchi) {
        // Each report whole: its own lines only, in order, closed by two empty lines.
        ASSERT_TRUE(blocco.startsWith(QStringLiteral("\r\nData: "))) << blocco.left(200).toStdString();
        ASSERT_TRUE(blocco.endsWith(QStringLiteral("\r\n\r\n\r\n")));
        const auto m = messaggio.match(blocco);
        ASSERT_TRUE(m.hasMatch());
        const QString tag = m.captured(1);
        ASSERT_EQ(blocco.count(QStringLiteral("Parametro ")), tag == QLatin1String("C") ? 1 : 40);
        // Equal counts with and without the tag show that no parameter line of another writer got
        // into this block.
        ASSERT_EQ(blocco.count(QStringLiteral("Parametro ") + tag), tag == QLatin1String("C") ? 1 : 40);
        ASSERT_TRUE(blocco.contains(QStringLiteral("\r\nErrorCode: ") + m.captured(2) + QStringLiteral("\r\n")));
        visti.insert(tag + m.captured(2));
    }
    // A set drops duplicates, so 350 entries mean 350 different reports.
    EXPECT_EQ(visti.size(), 2 * perFiglio + qui);
}

TEST_F(LogConcorrente, AWriterWaitsForTheLockHeldByAnother)
{
    // A report appended while another process holds the log's lock waits for it and
    // lands after what that process wrote.
    const QByteArray nome = QFile::encodeName(PrgConf.NomeFileLogEccezioni);
    const int fd = ::open(nome.constData(), O_WRONLY | O_CREAT | O_APPEND, 0666);
    ASSERT_GE(fd, 0);
    // flock is advisory: it holds back the child only because the report writer asks for the same
    // lock.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    QProcess figlio;
    figlio.start(QStringLiteral(DZ_SCRIVI_REPORT), {PrgConf.NomeFileLogEccezioni, QStringLiteral("1"),
                                                     QStringLiteral("Z")});
    ASSERT_TRUE(figlio.waitForStarted());
    EXPECT_FALSE(figlio.waitForFinished(500)); // blocked on the lock
    ASSERT_EQ(::write(fd, "PRIMA\r\n", 7), 7);
    ::flock(fd, LOCK_UN);
    ::close(fd);
    ASSERT_TRUE(figlio.waitForFinished(60000));
    const QByteArray file = leggi(PrgConf.NomeFileLogEccezioni);
    EXPECT_TRUE(file.startsWith("PRIMA\r\n" + QByteArray(50, '#')));
    EXPECT_TRUE(file.contains("Messaggio: report Z 0\r\n"));
}
