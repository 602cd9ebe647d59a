/*
 * Reads process facts from /proc on demand, and waits for or ends a process by its pid. Listing
 * and the liveness test both rest on the state letter of the stat file, so a zombie counts as
 * ended although its pid still exists. Waiting uses a kernel process descriptor and falls back to
 * polling the liveness test. Nothing is cached, so an answer may be out of date once it is
 * returned.
 */
#include "platform/ProcessList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The state letter of /proc/<pid>/stat ('Z' for a zombie); 0 when unreadable.
char processState(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // The command name stands in parentheses and may itself hold spaces or ")", so only the last
    // ")" ends it: in "12 (a) b) S 1" the state is two characters after that one.
    const int close = stat.lastIndexOf(')');
    if (close < 0 || close + 2 >= stat.size())
        return 0;
    return stat.at(close + 2);
}

QString commName(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(f.readAll()).trimmed();
}

QString argv0(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray all = f.readAll();
    // NUL bytes separate the arguments; kernel threads have an empty command line and give an
    // empty string.
    return QString::fromLocal8Bit(all.left(all.indexOf('\0') < 0 ? all.size() : all.indexOf('\0')));
}

QString userName(uint uid)
{
    passwd pw{};
    passwd* result = nullptr;
    char buffer[4096];
    // An unknown uid returns 0 with a null result, so both are tested. The name points into the
    // local buffer and must be copied before returning.
    if (getpwuid_r(uid, &pw, buffer, sizeof buffer, &result) != 0 || !result)
        return QString();
    return QString::fromLocal8Bit(pw.pw_name);
}

} // namespace

QList<ProcessInfo> RunningProcesses()
{
    QList<ProcessInfo> list;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        bool ok = false;
        const qint64 pid = e.toLongLong(&ok);
        if (!ok)
            continue;
        const char state = processState(pid);
        // State 0 also covers a process that ended after the directory was listed.
        if (state == 0 || state == 'Z' || state == 'X')
            continue;
        ProcessInfo p;
        p.pid = pid;
        const QFileInfo dir(QStringLiteral("/proc/") + e);
        p.uid = dir.ownerId();
        QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        // The kernel adds this ten-character suffix when the running executable has been removed
        // or replaced on disk.
        if (exe.endsWith(QLatin1String(" (deleted)")))
            exe.chop(10);
        if (exe.isEmpty())
            exe = argv0(pid);
        p.path = exe;
        p.name = exe.isEmpty() ? commName(pid) : QFileInfo(exe).fileName();
        if (p.name.isEmpty())
            continue;
        list << p;
    }
    std::sort(list.begin(), list.end(), [](const ProcessInfo& a, const ProcessInfo& b) { return a.pid < b.pid; });
    return list;
}

bool ProcessRunning(qint64 pid)
{
    const char state = processState(pid);
    return state != 0 && state != 'Z' && state != 'X';
}

ProcessWait WaitForProcess(qint64 pid, int timeoutMs, QString* error)
{
#ifdef SYS_pidfd_open
    const int fd = int(syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (fd >= 0) {
        pollfd pfd{fd, POLLIN, 0};
        int r;
        do {
            r = poll(&pfd, 1, timeoutMs < 0 ? -1 : timeoutMs);
        } while (r < 0 && errno == EINTR);
        // Saved first, because close may overwrite errno.
        const int err = errno;
        ::close(fd);
        if (r > 0)
            return ProcessWait::Ended;
        if (r == 0)
            return ProcessWait::TimedOut;
        if (error)
            *error = QString::fromLocal8Bit(strerror(err));
        return ProcessWait::Failed;
    }
    if (errno == ESRCH)
        return ProcessWait::Ended;
    // Only a kernel lacking the call goes on to the polling below.
    if (errno != ENOSYS) {
        if (error)
            *error = QString::fromLocal8Bit(strerror(errno));
        return ProcessWait::Failed;
    }
#endif
    // Kernels without process descriptors: look every few milliseconds.
    QElapsedTimer clock;
    clock.start();
    while (ProcessRunning(pid)) {
        // Tested after the liveness check, so a timeout of 0 still looks once.
        if (timeoutMs >= 0 && clock.elapsed() >= timeoutMs)
            return ProcessWait::TimedOut;
        QThread::msleep(10);
    }
    return ProcessWait::Ended;
}

bool EndProcess(qint64 pid)
{
    // For kill, 0 and negative numbers mean process groups or every reachable process.
    if (pid <= 0)
        return false;
    if (::kill(pid_t(pid), SIGTERM) != 0)
        return errno == ESRCH;
    if (ProcessRunning(pid) && ::kill(pid_t(pid), SIGKILL) != 0)
        return errno == ESRCH;
    return true;
}

QString ProcessUserName(qint64 pid)
{
    const QFileInfo dir(QStringLiteral("/proc/%1").arg(pid));
    if (!dir.exists())
        return QString();
    return userName(dir.ownerId());
}

QString CurrentUserName()
{
    return userName(geteuid());
}
