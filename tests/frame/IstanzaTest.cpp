#include "AvvioTest.h"

#include "frame/LibIstanza.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace avvio {
namespace {

// Lets the event loop run until the condition holds (or a generous limit passes).
bool AttendiChe(const std::function<bool()>& condizione)
{
    QDeadlineTimer limite(10000);
    while (!condizione() && !limite.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return condizione();
}

// Another copy of the program: it holds the lock and listens for requests.
class AltraCopia {
public:
    explicit AltraCopia(const QString& lock)
    {
        m_fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        m_preso = m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
        QLocalServer::removeServer(lock + QStringLiteral(".sock"));
        m_server.listen(lock + QStringLiteral(".sock"));
        QObject::connect(&m_server, &QLocalServer::newConnection, [this] {
            QLocalSocket* s = m_server.nextPendingConnection();
            QObject::connect(s, &QLocalSocket::readyRead, [this, s] { ricevuto += s->readAll(); });
        });
    }
    ~AltraCopia() { termina(); }
    bool preso() const { return m_preso; }
    void termina()
    {
        m_server.close();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    QByteArray ricevuto;

private:
    int m_fd = -1;
    bool m_preso = false;
    QLocalServer m_server;
};

} // namespace

TEST_F(AvvioTest, SecondCopyAsksTheFirstToComeForwardAndStops)
{
    PrgConf.AppInfo.ExeName = QStringLiteral("dazaderuvuved770");
    AltraCopia prima(NomeFileIstanza());
    ASSERT_TRUE(prima.preso());
    EXPECT_TRUE(CheckIstanzaAttiva());
    EXPECT_TRUE(AttendiChe([&] { return prima.ricevuto.contains("ATTIVA"); }));

    // The first copy ends (however it ends, its lock goes with it): now this one runs.
    prima.termina();
    EXPECT_FALSE(CheckIstanzaAttiva());
    RilasciaIstanza();
}

TEST_F(AvvioTest, SecondCopyTouchesNoFolder)
{
    const QString temp = dir.path() + QStringLiteral("/tmp/QRT2025/");
    QDir().mkpath(temp);
    QFile lavoro(temp + QStringLiteral("in-uso.pdf"));
    ASSERT_TRUE(lavoro.open(QIODevice::WriteOnly));
    lavoro.close();
    AltraCopia prima(dir.path() + QStringLiteral("/run/dazaderuvuved770.lock"));
    ASSERT_TRUE(prima.preso());

    InstallaFinestra();
    Registratore r;
    EXPECT_EQ(Esegui(r), 1);
    EXPECT_EQ(r.eventi, (std::vector<unsigned>{MSG_INIT_APP, MSG_FREE_SQ_FORM, MSG_DONE_APP}));
    EXPECT_TRUE(ui->shown.empty()); // without a message
    EXPECT_TRUE(QFileInfo::exists(temp + QStringLiteral("in-uso.pdf")));
    EXPECT_FALSE(QFileInfo::exists(app + QStringLiteral("Configs")));
}

TEST_F(AvvioTest, RunningCopyComesForwardWhenAsked)
{
    PrgConf.AppInfo.ExeName = QStringLiteral("dazaderuvuved770");
    // A socket file left behind by a copy that crashed does not get in the way.
    QFile avanzo(NomeFileIstanza() + QStringLiteral(".sock"));
    ASSERT_TRUE(avanzo.open(QIODevice::WriteOnly));
    avanzo.close();
    ASSERT_FALSE(CheckIstanzaAttiva());

    FinestraProva finestra;
    FinestraPrincipale = &finestra;
    QLocalSocket seconda;
    seconda.connectToServer(NomeFileIstanza() + QStringLiteral(".sock"));
    ASSERT_TRUE(seconda.waitForConnected(5000));
    seconda.write("ATTIVA\n");
    seconda.flush();
    EXPECT_TRUE(AttendiChe([&] { return finestra.mostrata; }));
    FinestraPrincipale = nullptr;
    RilasciaIstanza();
}

} // namespace avvio
