#pragma once
// Running processes as /proc shows them, and the few operations the program needs
// on a process it did not start as its own child: wait for its end, end it.

#include <QList>
#include <QString>

struct ProcessInfo {
    qint64 pid = 0;
    QString name; // the executable's file name
    QString path; // its full path when it can be read, else what the command line says
    uint uid = 0; // the owner
};

// Live processes (not zombies) in ascending pid order.
QList<ProcessInfo> RunningProcesses();

// True while the process exists and has not ended.
bool ProcessRunning(qint64 pid);

enum class ProcessWait { Ended, TimedOut, Failed };

// Waits for the end of any process (child or not); timeoutMs -1 waits without limit.
// Window messages are not processed meanwhile. error receives the system's text on Failed.
ProcessWait WaitForProcess(qint64 pid, int timeoutMs, QString* error = nullptr);

// Asks the process to end (SIGTERM) and, when it is still there, kills it.
// False when the system refuses (another user's process).
bool EndProcess(qint64 pid);

// The owner's login name; empty when the process or the account is unknown.
QString ProcessUserName(qint64 pid);

// The login name of the user running this program.
QString CurrentUserName();
