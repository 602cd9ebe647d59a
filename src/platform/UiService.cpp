/*
 * Keeps the installed UiService and the program title in function-local statics, which are built
 * on first use and so do not depend on the initialisation order of other files.
 */
#include "platform/UiService.h"

#include "platform/UiHeadless.h"

#include <QCoreApplication>

UiProgress::~UiProgress() = default;
UiService::~UiService() = default;
UiLog::~UiLog() = default;

// Does nothing by default, so only a service that keeps a log overrides it.
void UiService::log(const QString&)
{
}

QString UiKindCaption(int kind)
{
    switch (kind) {
    case MSG_KIND_ATTENZIONE: return QStringLiteral("Attenzione");
    case MSG_KIND_ERRORE: return QStringLiteral("Errore");
    case MSG_KIND_INFORMAZIONE: return QStringLiteral("Informazione");
    case MSG_KIND_CONFERMA: return QStringLiteral("Conferma");
    default: return QString();
    }
}

namespace {
std::unique_ptr<UiService>& installed()
{
    static std::unique_ptr<UiService> service = std::make_unique<UnattendedUiService>();
    return service;
}
} // namespace

namespace {
QString& programTitle()
{
    static QString t;
    return t;
}
} // namespace

void SetProgramTitle(const QString& title)
{
    programTitle() = title;
}

QString ProgramTitle()
{
    // An empty title counts as not set.
    return programTitle().isEmpty() ? QCoreApplication::applicationName() : programTitle();
}

UiService& Ui()
{
    return *installed();
}

std::unique_ptr<UiService> SetUiService(std::unique_ptr<UiService> service)
{
    // Null installs a fresh unattended service, so Ui() can always dereference the pointer. The
    // caller owns the returned previous service and may pass it back later.
    if (!service)
        service = std::make_unique<UnattendedUiService>();
    std::unique_ptr<UiService> previous = std::move(installed());
    installed() = std::move(service);
    return previous;
}
