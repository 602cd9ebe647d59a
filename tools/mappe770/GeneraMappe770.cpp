// Writes the element maps (".DEF") of the 770 sections from their table definitions:
//
//   dz-genera-mappe-770 <data folder>
//
// The maps are committed with the definitions; a test fails when they are not current.

#include "product770/telematic/Elementi770.h"

#include <QDir>
#include <QFile>
#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "uso: dz-genera-mappe-770 <cartella data>\n");
        return 2;
    }
    const QDir dati(QString::fromLocal8Bit(argv[1]));
    for (const TMappaSezione770& m : MappeSezioni770()) {
        QFile res(dati.filePath(m.FileRes));
        if (!res.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "%s: non leggibile\n", qPrintable(res.fileName()));
            return 1;
        }
        // the definitions are Windows-1252; the maps hold only ASCII
        const QString mappa = GeneraMappaElementi770(m.Sezione, QString::fromLatin1(res.readAll()));
        QFile def(dati.filePath(m.NomeMappa + QStringLiteral(".DEF")));
        if (!def.open(QIODevice::WriteOnly | QIODevice::Truncate) || def.write(mappa.toLatin1()) != mappa.size()) {
            std::fprintf(stderr, "%s: non scritto\n", qPrintable(def.fileName()));
            return 1;
        }
        std::printf("%s\n", qPrintable(def.fileName()));
    }
    return 0;
}
