#pragma once
// Exceptions never cross Qt's event loop: every slot, event handler and timer
// callback runs inside a guard that hands the exception to the reporter the frame
// installs (its exception report) and lets the silent abort pass without a word.

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>

using GuardReporter = std::function<void(const QString& routine, std::exception_ptr error)>;

// Installs the reporter; returns the previous one. Without one, errors go to qWarning.
GuardReporter SetGuardReporter(GuardReporter reporter);

// Reports the exception being handled (call inside a catch block).
void ReportGuardedException(const QString& routine, std::exception_ptr error);

// True for the silent abort of a forced stop.
bool IsSilentAbort(std::exception_ptr error);

// Runs f and reports whatever it throws; returns false when it threw.
bool Guarded(const QString& routine, const std::function<void()>& f) noexcept;

// The program's application object: the last guard for everything the event loop delivers.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
