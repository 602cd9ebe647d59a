// The baseline of the start benchmark: a bare Qt main window, shown and closed the
// way the program is when DZ_CHIUDI_DOPO_MS is set. It takes no arguments but Qt's own.

#include "Argomenti.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    argomenti::TArgomenti(QStringLiteral("bench_finestra_vuota"), QString()).LeggiOEsci(argc, argv);
    QMainWindow finestra;
    finestra.setWindowTitle(QStringLiteral("Finestra vuota"));
    finestra.resize(1024, 768);
    finestra.show();
    std::printf("Finestra principale: %s\n", qPrintable(finestra.windowTitle()));
    std::fflush(stdout);
    QTimer::singleShot(0, &finestra, &QMainWindow::close);
    return app.exec();
}
