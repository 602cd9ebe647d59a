// Test entry: a real application object on Qt's offscreen platform, so window tests
// drive real widgets without a screen. No test reaches the network beyond loopback:
// a request to any other address fails the test that made it, before any lookup.

#include "platform/EventGuard.h"
#include "platform/Rete.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // What the program keeps under the user's folders when a test names no folder of its
    // own (the databases' default folder and its backups, settings) goes to a folder of
    // this process: the test processes of one run, the same program's among them, never
    // write one file, and the user's home stays as it was.
    QTemporaryDir casa;
    if (casa.isValid()) {
        qputenv("XDG_DATA_HOME", QFile::encodeName(casa.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(casa.filePath(QStringLiteral("config"))));
    }
    ::testing::InitGoogleTest(&argc, argv);
    GuardedApplication app(argc, argv);
    SetControlloIndirizzo([](const QUrl& url) {
        if (IndirizzoLoopback(url))
            return true;
        // An address without a host reaches nothing: refused, but no fault of the test.
        if (!url.host().isEmpty())
            ADD_FAILURE() << "richiesta di rete fuori dal loopback: " << url.toString().toStdString();
        return false;
    });
    return RUN_ALL_TESTS();
}
