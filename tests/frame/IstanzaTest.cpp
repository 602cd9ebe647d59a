#include "AvvioTest.h"

#include "frame/LibIstanza.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace avvio {
namespace {

// Lets the event loop run until the condition holds (or a generous limit passes).
bool AttendiChe(const std::function<bool()>& condizione, int ms = 10000)
{
    QDeadlineTimer limite(ms);
    while (!condizione() && !limite.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return condizione();
}

// Another copy of the program: it holds the lock, with its process id written in the
// file, and listens for requests on a thread of its own, as another process would (a
// second start waits for the answer); one that answers says its window came forward.
class AltraCopia {
public:
    explicit AltraCopia(const QString& lock, bool risponde = false)
    {
        m_fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        m_preso = m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
        if (m_preso && (::ftruncate(m_fd, 0) != 0 || ::write(m_fd, "4242\n", 5) != 5))
            m_preso = false;
        const QString socket = lock + QStringLiteral(".sock");
        QLocalServer::removeServer(socket);
        std::atomic<bool> pronto = false;
        m_ascolto = std::thread([this, socket, risponde, &pronto] {
            QLocalServer server;
            server.listen(socket);
            pronto = true;
            while (!m_fine) {
                if (!server.waitForNewConnection(50))
                    continue;
                std::unique_ptr<QLocalSocket> s(server.nextPendingConnection());
                if (!s || !s->waitForReadyRead(2000))
                    continue;
                {
                    const std::lock_guard<std::mutex> g(m_mutex);
                    m_ricevuto += s->readAll();
                }
                if (risponde) {
                    s->write("OK\n");
                    s->waitForBytesWritten(2000);
                }
                s->waitForDisconnected(2000);
            }
        });
        while (!pronto)
            std::this_thread::yield();
    }
    ~AltraCopia() { termina(); }
    bool preso() const { return m_preso; }
    void termina()
    {
        m_fine = true;
        if (m_ascolto.joinable())
            m_ascolto.join();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    QByteArray Ricevuto()
    {
        const std::lock_guard<std::mutex> g(m_mutex);
        return m_ricevuto;
    }
    void Svuota()
    {
        const std::lock_guard<std::mutex> g(m_mutex);
        m_ricevuto.clear();
    }

private:
    int m_fd = -1;
    bool m_preso = false;
    std::atomic<bool> m_fine = false;
    std::mutex m_mutex;
    QByteArray m_ricevuto;
    std::thread m_ascolto;
};

} // namespace

TEST_F(AvvioTest, SecondCopyAsksTheFirstToComeForwardAndStops)
{
    PrgConf.AppInfo.ExeName = QStringLiteral("dazaderuvuved770");
    {
        AltraCopia rispondente(NomeFileIstanza(), true);
        ASSERT_TRUE(rispondente.preso());
        EXPECT_TRUE(CheckIstanzaAttiva());
        EXPECT_TRUE(IstanzaInPrimoPiano());
        EXPECT_EQ(PidIstanzaAttiva(), 4242);
    }
    AltraCopia prima(NomeFileIstanza());
    ASSERT_TRUE(prima.preso());
    EXPECT_TRUE(CheckIstanzaAttiva());
    EXPECT_TRUE(AttendiChe([&] { return prima.Ricevuto().contains("ATTIVA"); }));
    EXPECT_FALSE(IstanzaInPrimoPiano()) << "no answer: the window did not come forward";
    // the batch export asks nothing of the running copy
    prima.Svuota();
    EXPECT_TRUE(CheckIstanzaAttiva(false));
    EXPECT_FALSE(AttendiChe([&] { return !prima.Ricevuto().isEmpty(); }, 500));

    // The first copy ends (however it ends, its lock goes with it): now this one runs.
    prima.termina();
    EXPECT_FALSE(CheckIstanzaAttiva());
    RilasciaIstanza();
}

// A second start whose running copy does not answer says why it ends, in the log too,
// and touches none of that copy's folders.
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
    ASSERT_EQ(ui->shown.size(), 1u);
    EXPECT_TRUE(ui->shown[0].text.contains(QStringLiteral("già in esecuzione"))) << ui->shown[0].text.toStdString();
    EXPECT_TRUE(ui->shown[0].text.contains(QStringLiteral("(processo 4242)")));
    EXPECT_TRUE(QFileInfo::exists(temp + QStringLiteral("in-uso.pdf")));
    EXPECT_FALSE(QFileInfo::exists(app + QStringLiteral("Configs")));
}

// A second start whose running copy came forward has done its work; the batch export
// started while a window is open asks nothing of it and ends saying why, on the error
// output (the unattended face) and in the log.
TEST_F(AvvioTest, SecondStartHandsOverOrSaysWhyItStops)
{
    const QString log = app + QStringLiteral("Configs/Log_QRT_2025.txt");
    ASSERT_TRUE(QDir().mkpath(app + QStringLiteral("Configs")));
    Registratore r;
    {
        AltraCopia prima(dir.path() + QStringLiteral("/run/dazaderuvuved770.lock"), true);
        ASSERT_TRUE(prima.preso());
        EXPECT_EQ(Esegui(r), 0);
        EXPECT_TRUE(ui->shown.empty());
        EXPECT_TRUE(prima.Ricevuto().contains("ATTIVA"));
    }
    AltraCopia prima(dir.path() + QStringLiteral("/run/dazaderuvuved770.lock"), true);
    ASSERT_TRUE(prima.preso());
    EXPECT_EQ(Esegui(r, {QStringLiteral("/EXPOZR=true")}), 1);
    const QStringList m = Messaggi();
    ASSERT_EQ(m.size(), 1);
    EXPECT_TRUE(m[0].startsWith(QStringLiteral("Esportazione non eseguita: il programma è già in esecuzione")))
        << m[0].toStdString();
    EXPECT_TRUE(prima.Ricevuto().isEmpty());
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString scritto = QString::fromLatin1(f.readAll());
    EXPECT_TRUE(scritto.contains(QStringLiteral("Esportazione non eseguita"))) << scritto.toStdString();
    EXPECT_TRUE(scritto.contains(QStringLiteral("portata in primo piano"))) << "the handed-over start too";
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
