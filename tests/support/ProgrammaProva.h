#pragma once
// The program installed for a test as tools/run installs it, under the test's folder:
// its base folder, its own temporary and run-time folders, the command line "/NOSPLASH"
// and every file data/ ships in its import folder, the frame's globals and hooks reset.
// The program itself starts with RunFramework. Header-only: it needs the frame, which
// the support library does not link.

#include "frame/LibConfig.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace testsupport {

// Cartella: the test's folder; Dati: the repository's data/. App: the program's folder.
inline void InstallaProgrammaProva(const QString& Cartella, const QString& Dati, QString& App)
{
    ResetFrameGlobals();
    ResetFrameHooks();
    App = Cartella + QStringLiteral("/casa/Telvacor/Rivoroz/");
    SetNomeFileProgramma(App + QStringLiteral("dazaderuvuved770"));
    SetCartellaTempUtente(Cartella + QStringLiteral("/tmp"));
    SetCartellaRuntimeUtente(Cartella + QStringLiteral("/run"));
    QDir().mkpath(Cartella + QStringLiteral("/tmp"));
    QDir().mkpath(Cartella + QStringLiteral("/run"));
    SetParametriCommandLine({QStringLiteral("/NOSPLASH")});
    const QString importa = App + QStringLiteral("ImportaDati/");
    QDirIterator it(Dati, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (QFileInfo(f).fileName().startsWith(QLatin1String("README")))
            continue;
        const QString dest = importa + QDir(Dati).relativeFilePath(f);
        QDir().mkpath(QFileInfo(dest).absolutePath());
        ASSERT_TRUE(QFile::copy(f, dest)) << f.toStdString();
    }
}

} // namespace testsupport
