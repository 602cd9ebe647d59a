// Writes the printed forms of the 770 sections: dz-genera-moduli <data folder> [<output folder>].
// The output folder defaults to the data folder, where the files are committed.

#include "ModuliStampa.h"

#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList argomenti = app.arguments();
    if (argomenti.size() < 2) {
        err << "uso: dz-genera-moduli <cartella data> [<cartella di uscita>]\n";
        return 2;
    }
    QString errore;
    const QStringList scritti = moduli::Genera(argomenti[1], argomenti.value(2, argomenti[1]), &errore);
    if (scritti.isEmpty()) {
        err << errore << "\n";
        return 1;
    }
    QTextStream(stdout) << scritti.join(QLatin1Char('\n')) << "\n";
    return 0;
}
