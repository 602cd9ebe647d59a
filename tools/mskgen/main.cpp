// dz-mskgen <layout folder> <data folder>: writes the mask of every layout into the
// data folder, next to its table definition.

#include "GeneraMaschere.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

// Exits with 2 for wrong arguments or a folder without layouts, 1 if at least one mask failed, 0
// otherwise. A failed layout is reported and counted, and the remaining ones are still processed.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 3) {
        std::fprintf(stderr, "use: dz-mskgen <layout folder> <data folder>\n");
        return 2;
    }
    const QStringList layout = FileLayout(a[1]);
    if (layout.isEmpty()) {
        std::fprintf(stderr, "dz-mskgen: no .lay file in %s\n", qPrintable(a[1]));
        return 2;
    }
    int errori = 0;
    for (const QString& l : layout) {
        try {
            // The mask is built entirely in memory before its file is opened, so a faulty layout
            // leaves the existing mask as it was.
            const TMascheraGenerata m = GeneraMaschera(l, a[2]);
            QFile f(QDir(a[2]).filePath(m.NomeFile));
            // A short write counts as a failure too, not only a file that cannot be opened.
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(m.Testo) != m.Testo.size()) {
                std::fprintf(stderr, "dz-mskgen: cannot write %s\n", qPrintable(f.fileName()));
                ++errori;
                continue;
            }
            std::printf("%s\n", qPrintable(m.NomeFile));
        } catch (const EMascheraLayout& e) {
            std::fprintf(stderr, "dz-mskgen: %s\n", e.what());
            ++errori;
        }
    }
    return errori ? 1 : 0;
}
