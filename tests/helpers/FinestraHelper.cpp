// Another program of the suite, as far as its window goes: one top-level window titled
// with the first argument. Its window id goes to standard output once it is shown; the
// program ends when its standard input closes, so it never outlives the test.

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "uso: %s <titolo>\n", argv[0]);
        return 2;
    }
    QWidget finestra;
    finestra.setWindowTitle(QString::fromLocal8Bit(argv[1]));
    finestra.resize(300, 160);
    finestra.show();
    std::printf("%llu\n", static_cast<unsigned long long>(finestra.winId()));
    std::fflush(stdout);

    QSocketNotifier ingresso(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&ingresso, &QSocketNotifier::activated, &app, [&] {
        char c[64];
        if (::read(STDIN_FILENO, c, sizeof c) <= 0)
            app.quit();
    });
    return app.exec();
}
