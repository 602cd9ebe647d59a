// Another program of the suite taking the configuration semaphore.
//   hold <semaphore file> <marker file>
//       takes it, writes the marker and waits to be killed;
//   critical <semaphore file> <log file> <ms>
//       takes it (waiting as long as needed), logs "B <pid>", stays <ms>,
//       logs "E <pid>" and releases it.

#include "frame/LibGlobals.h"
#include "frame/LibIniUtils.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

void appendLine(const char* file, const QByteArray& line)
{
    const int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const QByteArray l = line + '\n';
    if (::write(fd, l.constData(), size_t(l.size())) < 0)
        std::perror("write");
    ::close(fd);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return 64;
    PrgConf.FileSemaforo.NomeFile = QString::fromLocal8Bit(argv[2]);
    const QByteArray pid = QByteArray::number(qint64(::getpid()));
    if (std::strcmp(argv[1], "hold") == 0) {
        if (!CreaFileSemaforo())
            return 2;
        appendLine(argv[3], "held " + pid);
        for (;;)
            ::pause();
    }
    if (std::strcmp(argv[1], "critical") == 0 && argc >= 5) {
        if (!StartSemaforo(QStringLiteral("Aggiornamento file di configurazione")))
            return 3;
        appendLine(argv[3], "B " + pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[4])));
        appendLine(argv[3], "E " + pid);
        EndSemaforo();
        return 0;
    }
    return 64;
}
