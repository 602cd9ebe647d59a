// Child process of the concurrent exception-log test: appends reports to the log given
// on the command line, as another copy of the program would.
//   frame_scrivi_report <log file> <reports> <tag>

#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 4)
        return 2;
    PrgConf.NomeFileLogEccezioni = a.at(1);
    PrgConf.AppInfo.Titolo = QStringLiteral("Dazaderuvuved 770 - 2025");
    const int quanti = a.at(2).toInt();
    const QString tag = a.at(3);
    // Long reports: many lines each, so that a report written in pieces would show.
    QStringList parametri;
    for (int i = 0; i < 40; ++i)
        parametri << QStringLiteral("Parametro %1 %2 ").arg(tag).arg(i) + QString(80, QLatin1Char('x'));
    for (int n = 0; n < quanti; ++n) {
        try {
            throw Exception(QStringLiteral("report %1 %2").arg(tag).arg(n));
        } catch (...) {
            DettaglioEccezione(false, QStringLiteral("Figlio"), parametri, {}, n);
        }
    }
    return 0;
}
