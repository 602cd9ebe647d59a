/*
 * Gives tests their surroundings and takes them away again: a scripted UI, a database server,
 * unique names, a small disk, a number locale, a locked file. ScriptedUi, ServerPostgresProprio
 * and LocaleItaliano save what they replace and put it back when they end, so two objects of one
 * kind must end in the reverse of the order they were made. TestPgServer() reads the environment
 * at each call: ask for it after a ServerPostgresProprio has started, or it still gives the shared
 * port.
 */
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <atomic>
#include <clocale>

namespace testsupport {

ScriptedUi::ScriptedUi()
{
    auto ui = std::make_unique<ScriptedUiService>();
    // The plain pointer is taken before the move, which leaves ui empty.
    m_ui = ui.get();
    m_previous = SetUiService(std::move(ui));
}

ScriptedUi::~ScriptedUi()
{
    SetUiService(std::move(m_previous));
}

PgServer TestPgServer()
{
    PgServer s;
    s.host = qEnvironmentVariable("DZ_PG_HOST", QStringLiteral("127.0.0.1"));
    // An unset or non-numeric variable gives 0, which available() reads as no server.
    s.port = qEnvironmentVariableIntValue("DZ_PG_PORT");
    s.user = qEnvironmentVariable("DZ_PG_USER", QStringLiteral("postgres"));
    return s;
}

ServerPostgresProprio::ServerPostgresProprio() : m_portaComune(qgetenv("DZ_PG_PORT"))
{
    const QString cartella = QDir::temp().filePath(UniqueName(QStringLiteral("dz-pg-proprio")));
    QProcess p;
    p.start(QStringLiteral(DZ_TOOLS_DIR "/pg-test-server"), {QStringLiteral("start"), cartella});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return;
    const QByteArray porta = p.readAllStandardOutput().trimmed().split('\n').last();
    if (porta.toInt() <= 0)
        return;
    // Set only once the tool has ended well and the last line it printed is a positive port: an
    // empty m_cartella makes Avviato() false and the destructor do nothing.
    m_cartella = cartella;
    qputenv("DZ_PG_PORT", porta);
}

ServerPostgresProprio::~ServerPostgresProprio()
{
    if (m_cartella.isEmpty())
        return;
    qputenv("DZ_PG_PORT", m_portaComune);
    QProcess::execute(QStringLiteral(DZ_TOOLS_DIR "/pg-test-server"), {QStringLiteral("stop"), m_cartella});
}

bool ServerPostgresProprio::Ferma(bool DiColpo)
{
    QStringList argomenti{QStringLiteral("halt"), m_cartella};
    if (DiColpo)
        argomenti << QStringLiteral("subito");
    // Avviato() comes first, so the tool never runs with an empty folder.
    return Avviato() && QProcess::execute(QStringLiteral(DZ_TOOLS_DIR "/pg-test-server"), argomenti) == 0;
}

bool ServerPostgresProprio::Riprendi()
{
    return Avviato()
           && QProcess::execute(QStringLiteral(DZ_TOOLS_DIR "/pg-test-server"), {QStringLiteral("resume"), m_cartella})
                  == 0;
}

QString UniqueName(const QString& prefix)
{
    static std::atomic<int> counter{0};
    return QStringLiteral("%1_%2_%3_%4")
        .arg(prefix)
        .arg(QCoreApplication::applicationPid())
        .arg(QDateTime::currentMSecsSinceEpoch() % 100000000)
        .arg(counter++);
}

QString FixturesDir()
{
    return QStringLiteral(DZ_FIXTURES_DIR);
}

bool MontaDiscoPiccolo(const QString& Cartella, const QString& Dimensione)
{
    return QDir().mkpath(Cartella)
           && QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                          QStringLiteral("size=") + Dimensione, QStringLiteral("tmpfs"),
                                                          Cartella})
                  == 0;
}

void SmontaDisco(const QString& Cartella)
{
    QProcess::execute(QStringLiteral("umount"), {Cartella});
}

LocaleItaliano::LocaleItaliano()
{
    if (const char* c = std::setlocale(LC_NUMERIC, nullptr))
        m_precedente = c;
    m_attivo = std::setlocale(LC_NUMERIC, "it_IT.UTF-8") != nullptr;
}

LocaleItaliano::~LocaleItaliano()
{
    if (!m_precedente.empty())
        std::setlocale(LC_NUMERIC, m_precedente.c_str());
}

FileTenutoAltrove::FileTenutoAltrove(const QString& File) : m_programma(std::make_unique<QProcess>())
{
    // util-linux flock takes the lock and, without forking, becomes the program that keeps it
    m_programma->start(QStringLiteral("flock"), {QStringLiteral("-F"), File, QStringLiteral("sh"), QStringLiteral("-c"),
                                                 QStringLiteral("echo tenuto; exec sleep 600")});
    // The word is printed only after flock has the lock, so reading it proves that the lock is
    // held, not just that the program started.
    m_tenuto = m_programma->waitForStarted(10000) && m_programma->waitForReadyRead(10000)
               && m_programma->readAllStandardOutput().startsWith("tenuto");
}

FileTenutoAltrove::~FileTenutoAltrove()
{
    Uccidi();
}

bool FileTenutoAltrove::Uccidi()
{
    if (m_programma->state() == QProcess::NotRunning)
        return true;
    // The shell replaced itself with sleep through exec, so the process killed is the very one
    // that keeps the lock.
    m_programma->kill();
    return m_programma->waitForFinished(10000);
}

} // namespace testsupport
