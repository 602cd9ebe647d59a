/*
 * Provides the fixture that prepares the frame's global state around a test, and a helper that
 * turns a PDF into text. The fixture clears the globals, then points the configuration, temporary
 * and log paths into its own temporary folder, which is deleted together with it.
 */
#pragma once
// Shared by the frame's tests: each test starts with cleared globals, a scripted UI
// and a scratch folder of its own.

#include "frame/LibGlobals.h"
#include "frame/LibHandleEvent.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come first, since it would wipe the settings made below.
        ResetFrameGlobals();
        ParametriHandleEvent = TParametriHandleEvent{};
        ASSERT_TRUE(dir.isValid());
        PrgConf.AppInfo.Titolo = QStringLiteral("Dazaderuvuved 770 - 2025");
        PrgConf.AppInfo.Sigla = QStringLiteral("QRT");
        PrgConf.Dirs.Configs.Configs = dir.path() + QStringLiteral("/Configs/");
        PrgConf.Dirs.Temp = dir.path() + QStringLiteral("/Temp/");
        QDir().mkpath(PrgConf.Dirs.Configs.Configs);
        QDir().mkpath(PrgConf.Dirs.Temp);
        PrgConf.NomeFileLogEccezioni = PrgConf.Dirs.Configs.Configs + QStringLiteral("ErrorLog_QRT_2025.txt");
    }
    void TearDown() override
    {
        // Cleared again so that no path into the deleted folder stays behind.
        ResetFrameGlobals();
        ParametriHandleEvent = TParametriHandleEvent{};
    }

    // A file that cannot be opened reads as empty, the same as an empty one.
    static QByteArray leggi(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString path(const QString& nome) const { return dir.path() + QLatin1Char('/') + nome; }

    QTemporaryDir dir;
    testsupport::ScriptedUi ui;
};

// The text of a PDF file as poppler reads it.
inline QString TestoPdf(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    // A failure or a wait beyond 60 seconds comes back as text, so that a failed comparison shows
    // the reason.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext failed: %1>").arg(QString::fromLocal8Bit(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}
