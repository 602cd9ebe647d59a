/*
 * Catches exceptions at the edge of the event loop and passes them to one program-wide reporter.
 * Guarded and GuardedApplication::notify catch everything and hand it to ReportGuardedException,
 * which drops the silent abort, calls the reporter if one is set and otherwise logs a warning.
 */
#include "platform/EventGuard.h"

#include "platform/Exceptions.h"

#include <QDebug>

namespace {
GuardReporter& reporter()
{
    // Built at first use, so it does not depend on the order in which static objects are
    // initialised.
    static GuardReporter r;
    return r;
}
} // namespace

GuardReporter SetGuardReporter(GuardReporter r)
{
    GuardReporter previous = std::move(reporter());
    reporter() = std::move(r);
    return previous;
}

bool IsSilentAbort(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        return true;
    } catch (...) {
        return false;
    }
}

void ReportGuardedException(const QString& routine, std::exception_ptr error)
{
    // The null test must come first, since IsSilentAbort rethrows the pointer.
    if (!error || IsSilentAbort(error))
        return;
    try {
        // If the reporter itself throws, the handlers below log its exception in place of the
        // original.
        if (reporter()) {
            reporter()(routine, error);
            return;
        }
        // Rethrown to recover its type; Exception is caught before its base std::exception, to log
        // the class name too.
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        qWarning().noquote() << routine << e.className() << e.message();
    } catch (const std::exception& e) {
        qWarning().noquote() << routine << e.what();
    } catch (...) {
        qWarning().noquote() << routine << "unknown exception";
    }
}

bool Guarded(const QString& routine, const std::function<void()>& f) noexcept
{
    try {
        f();
        return true;
    } catch (...) {
        ReportGuardedException(routine, std::current_exception());
        return false;
    }
}

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv)
{
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportGuardedException(receiver ? receiver->metaObject()->className() : QStringLiteral("notify"),
                               std::current_exception());
        return false;
    }
}
