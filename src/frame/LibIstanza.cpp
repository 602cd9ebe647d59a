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

int g_fd = -1;
QLocalServer* g_server = nullptr;

QString nomeSocket()
{
    return NomeFileIstanza() + QStringLiteral(".sock");
}

void chiediPrimoPiano()
{
    QLocalSocket socket;
    socket.connectToServer(nomeSocket());
    if (!socket.waitForConnected(2000))
        return;
    socket.write(RICHIESTA_PRIMO_PIANO);
    socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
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
                        if (s->readAll().contains(RICHIESTA_PRIMO_PIANO) && FinestraPrincipale)
                            FinestraPrincipale->MostraInPrimoPiano();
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

bool CheckIstanzaAttiva()
{
    if (g_fd >= 0)
        return false;
    const QString nome = NomeFileIstanza();
    if (nome.isEmpty())
        return false;
    const int fd = ::open(QFile::encodeName(nome).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err != EWOULDBLOCK)
            return false;
        chiediPrimoPiano();
        return true;
    }
    g_fd = fd;
    // The holder's process id, for whoever looks at the file.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) == 0) {
        const ssize_t scritti = ::write(fd, pid.constData(), size_t(pid.size()));
        (void)scritti; // only informative: the lock is what counts
    }
    ascoltaRichieste();
    return false;
}

void RilasciaIstanza()
{
    if (g_server) {
        g_server->close();
        delete g_server;
        g_server = nullptr;
    }
    if (g_fd >= 0) {
        ::close(g_fd);
        g_fd = -1;
    }
}
