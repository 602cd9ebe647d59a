// tools/run's build progress as a newcomer watches it: each line of the filter leaves
// as soon as ninja's line comes in, not when the pipe fills or closes.

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

namespace {

// What the filter wrote on its error output within the time, its input still open.
QString AttendiUscita(QProcess& p, const QString& atteso, int ms)
{
    QString uscita;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !uscita.contains(atteso)) {
        p.waitForReadyRead(100);
        uscita += QString::fromUtf8(p.readAllStandardError());
    }
    return uscita;
}

TEST(AvanzamentoBuild, EachLineLeavesAtOnceWhileTheBuildGoesOn)
{
    QProcess p;
    p.start(QStringLiteral(DZ_TOOLS_DIR "/avanzamento-build"), {});
    ASSERT_TRUE(p.waitForStarted(10000));

    p.write("[1/200 0.5s] Building CXX object src/platform/a.cpp.o\n");
    QString uscita = AttendiUscita(p, QStringLiteral("1/200"), 10000);
    EXPECT_TRUE(uscita.contains(QStringLiteral("run: build 1/200 (0%), 0 s so far, about 99 s left"))) << uscita.toStdString();

    // ninja's lines below the next 5 percent say nothing; other lines pass through
    p.write("[2/200 1.0s] Building CXX object src/platform/b.cpp.o\n");
    p.write("FAILED: src/platform/c.cpp.o\n");
    uscita = AttendiUscita(p, QStringLiteral("FAILED"), 10000);
    EXPECT_TRUE(uscita.contains(QStringLiteral("FAILED: src/platform/c.cpp.o"))) << uscita.toStdString();
    EXPECT_FALSE(uscita.contains(QStringLiteral("2/200"))) << uscita.toStdString();

    p.write("[100/200 40.0s] Linking CXX executable dazaderuvuved770\n");
    uscita = AttendiUscita(p, QStringLiteral("100/200"), 10000);
    EXPECT_TRUE(uscita.contains(QStringLiteral("run: build 100/200 (50%), 40 s so far, about 40 s left")))
        << uscita.toStdString();

    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
}

} // namespace
