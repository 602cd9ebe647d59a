/*
 * Lets one copy of the program run at a time by holding a file lock, with a local socket next to
 * it for talking to the copy that holds it. CheckIstanzaAttiva tries the lock: the winner keeps
 * the descriptor, writes its process id and starts listening, while a loser reads that id and may
 * send a request and wait for the answer. The outcome stays in globals, so the two query functions
 * describe the last check made.
 */
#include "frame/LibIstanza.h"

#include "frame/LibConfig.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "platform/EventGuard.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QByteArray RICHIESTA_PRIMO_PIANO = "ATTIVA\n";
const QByteArray RISPOSTA_PRIMO_PIANO = "OK\n";

// The open descriptor is the lock itself: -1 means this process does not hold it, and closing it
// lets it go.
int g_fd = -1;
QLocalServer* g_server = nullptr;
bool g_inPrimoPiano = false;
qint64 g_pidAttivo = 0;

QString nomeSocket()
{
    return NomeFileIstanza() + QStringLiteral(".sock");
}

// Whether the running copy answered that its window came to the front.
bool chiediPrimoPiano()
{
    QLocalSocket socket;
    socket.connectToServer(nomeSocket());
    if (!socket.waitForConnected(2000))
        return false;
    socket.write(RICHIESTA_PRIMO_PIANO);
    socket.waitForBytesWritten(2000);
    QByteArray risposta;
    // The answer may come in pieces, so it is gathered until the whole token is present; silence
    // for 3 seconds or a closed connection ends the wait.
    while (!risposta.contains(RISPOSTA_PRIMO_PIANO) && socket.waitForReadyRead(3000))
        risposta += socket.readAll();
    socket.disconnectFromServer();
    return risposta.contains(RISPOSTA_PRIMO_PIANO);
}

qint64 pidNelFile(int fd)
{
    char buf[32] = {};
    const ssize_t letti = ::pread(fd, buf, sizeof buf - 1, 0);
    return letti > 0 ? QByteArray(buf, int(letti)).trimmed().toLongLong() : 0;
}

void ascoltaRichieste()
{
    QLocalServer::removeServer(nomeSocket()); // left by a copy that crashed: the lock is ours now
    g_server = new QLocalServer();
    g_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!g_server->listen(nomeSocket()))
        return;
    QObject::connect(g_server, &QLocalServer::newConnection, g_server, [] {
        Guarded(QStringLiteral("CheckIstanzaAttiva"), [] {
            while (QLocalSocket* s = g_server->nextPendingConnection()) {
                QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
                QObject::connect(s, &QLocalSocket::readyRead, s, [s] {
                    Guarded(QStringLiteral("CheckIstanzaAttiva"), [s] {
                        if (s->readAll().contains(RICHIESTA_PRIMO_PIANO) && FinestraPrincipale) {
                            FinestraPrincipale->MostraInPrimoPiano();
                            s->write(RISPOSTA_PRIMO_PIANO);
                            s->flush();
                        }
                    });
                });
            }
        });
    });
}

} // namespace

QString NomeFileIstanza()
{
    const QString cartella = CartellaRuntimeUtente();
    if (cartella.isEmpty())
        return QString();
    QString nome = PrgConf.AppInfo.ExeName;
    if (nome.isEmpty())
        nome = QFileInfo(NomeFileProgramma()).fileName();
    return cartella + nome + QStringLiteral(".lock");
}

bool CheckIstanzaAttiva(bool primoPiano)
{
    g_inPrimoPiano = false;
    g_pidAttivo = 0;
    // A second open of the same file would conflict with our own flock, and this process would be
    // taken for another copy.
    if (g_fd >= 0)
        return false;
    const QString nome = NomeFileIstanza();
    if (nome.isEmpty())
        return false;
    const int fd = ::open(QFile::encodeName(nome).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once, because reading the id and closing the file may change errno.
        const int err = errno;
        g_pidAttivo = pidNelFile(fd);
        ::close(fd);
        if (err != EWOULDBLOCK)
            return false;
        g_inPrimoPiano = primoPiano && chiediPrimoPiano();
        return true;
    }
    g_fd = fd;
    // The holder's process id, for whoever looks at the file.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    // Emptied only once the lock is ours; otherwise "678" written over "12345" would leave old
    // digits behind.
    if (::ftruncate(fd, 0) == 0) {
        const ssize_t scritti = ::write(fd, pid.constData(), size_t(pid.size()));
        (void)scritti; // only informative: the lock is what counts
    }
    ascoltaRichieste();
    return false;
}

bool IstanzaInPrimoPiano()
{
    return g_inPrimoPiano;
}

qint64 PidIstanzaAttiva()
{
    return g_pidAttivo;
}

void RilasciaIstanza()
{
    if (g_server) {
        // The socket goes while the lock is still held, so that closing it cannot remove the one a
        // new copy has just created.
        g_server->close();
        delete g_server;
        g_server = nullptr;
    }
    if (g_fd >= 0) {
        ::close(g_fd);
        g_fd = -1;
    }
}
