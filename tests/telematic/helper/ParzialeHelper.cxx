// Another workstation looking at a partial telematic file, once, as it finds it:
//   flock <file>        takes the file's flock (LOCK_EX, without waiting) and lets it go;
//   posix <file>        asks for a POSIX write lock on the whole file (F_GETLK);
//   inscrittura <file>  the program's own check, which removes a file no one holds.
// Prints "tenuto" when someone holds the file, "libero" otherwise; exit code 2 and the
// reason when the file cannot be looked at.

#include "telematic/CreaTelematico.h"

#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

int Risposta(bool tenuto)
{
    std::puts(tenuto ? "tenuto" : "libero");
    return 0;
}

int Errore(const char* cosa)
{
    std::printf("errore: %s: %s\n", cosa, std::strerror(errno));
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 64;
    const char* modo = argv[1];
    const char* file = argv[2];
    if (std::strcmp(modo, "inscrittura") == 0)
        return Risposta(FileTelematicoInScrittura(QString::fromLocal8Bit(file)));
    const int fd = ::open(file, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return Errore("open");
    if (std::strcmp(modo, "flock") == 0) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return Risposta(false);
        return errno == EWOULDBLOCK ? Risposta(true) : Errore("flock");
    }
    if (std::strcmp(modo, "posix") == 0) {
        struct flock richiesta {};
        richiesta.l_type = F_WRLCK;
        richiesta.l_whence = SEEK_SET;
        if (::fcntl(fd, F_GETLK, &richiesta) != 0)
            return Errore("fcntl");
        return Risposta(richiesta.l_type != F_UNLCK);
    }
    return 64;
}
