#pragma once
// The program's definitions as an installation delivers them, for a benchmark's archive:
// its own files (DZ_DATA_DIR) in the import folder under the run's base folder, and the
// temporary folder beside it. The start's steps then store them in the database.

#include "frame/LibGlobals.h"

#include <QDir>
#include <QFile>
#include <QString>

namespace misure {

// base ends with "/". Files already there stay (an engine prepared before left them);
// false when one cannot be copied.
inline bool ConsegnaDefinizioni(const QString& base)
{
    PrgConf.Dirs.ImportaDati = base + QStringLiteral("ImportaDati/");
    PrgConf.Dirs.Temp = base + QStringLiteral("Temp/");
    QDir().mkpath(PrgConf.Dirs.ImportaDati);
    QDir().mkpath(PrgConf.Dirs.Temp);
    const QDir dati(QStringLiteral(DZ_DATA_DIR));
    for (const QString& n : dati.entryList(
             {QStringLiteral("*.res"), QStringLiteral("*.INF"), QStringLiteral("*.DEF"), QStringLiteral("*.msk")},
             QDir::Files))
        if (!QFile::exists(PrgConf.Dirs.ImportaDati + n) && !QFile::copy(dati.filePath(n), PrgConf.Dirs.ImportaDati + n))
            return false;
    return true;
}

} // namespace misure
