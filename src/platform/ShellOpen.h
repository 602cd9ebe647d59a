#pragma once
// Opening a document or an address with the desktop's associated program. Tests
// install their own opener so that nothing is launched on the machine.

#include <QString>
#include <QUrl>
#include <functional>

using ShellOpener = std::function<bool(const QUrl& url)>;

// Installs an opener (empty: the desktop's own) and returns the previous one.
ShellOpener SetShellOpener(ShellOpener opener);

// False when no program could take the document; errore, when given, says why.
bool ShellOpenUrl(const QUrl& url, QString* errore = nullptr);

// The desktop's opener program ("xdg-open") run on the address. Its failures come back
// within a moment (no program for the type, the program refused it), so it is waited
// for that long: ended with an error it is false with the reason in errore; still
// running it has started the document's program, which it may wait for, or it is slow:
// a failure after the wait is shown as an error message when it comes.
bool ApriConOpener(const QString& programma, const QUrl& url, QString* errore, int attesaMs = 1500);
