#pragma once
// Opening a document or an address with the desktop's associated program. Tests
// install their own opener so that nothing is launched on the machine.

#include <QUrl>
#include <functional>

using ShellOpener = std::function<bool(const QUrl& url)>;

// Installs an opener (empty: the desktop's own) and returns the previous one.
ShellOpener SetShellOpener(ShellOpener opener);

// False when no program could take the document.
bool ShellOpenUrl(const QUrl& url);
