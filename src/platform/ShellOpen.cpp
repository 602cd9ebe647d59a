#include "platform/ShellOpen.h"

#include <QDesktopServices>

namespace {
ShellOpener& installed()
{
    static ShellOpener opener;
    return opener;
}
} // namespace

ShellOpener SetShellOpener(ShellOpener opener)
{
    ShellOpener previous = std::move(installed());
    installed() = std::move(opener);
    return previous;
}

bool ShellOpenUrl(const QUrl& url)
{
    if (installed())
        return installed()(url);
    return QDesktopServices::openUrl(url);
}
