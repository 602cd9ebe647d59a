#pragma once
// Opening a document or an address with the desktop's associated program. Tests
// install their own opener so that nothing is launched on the machine.

#include <QString>
#include <QUrl>
#include <functional>

using ShellOpener = std::function<bool(const QUrl& url)>;

// Installs an opener (empty: the desktop's own) and returns the previous one.
ShellOpener SetShellOpener(ShellOpener opener);

// Why a document or an address did not open: the reason in the operator's words, and
// the opener's own (its last line of errors, its exit) for the log.
struct TErroreApertura {
    QString Motivo;
    QString Dettaglio;
};

// How a failure the opener reports only after its wait reaches the operator. Empty: the
// message of MessaggioAperturaFallita.
using AperturaFallitaDopo = std::function<void(const TErroreApertura& errore)>;

// "Impossibile aprire: <file or address>" and the reason: what the operator reads
// whether the opener failed at once or after its wait.
QString MessaggioAperturaFallita(const QString& fileOIndirizzo, const QString& motivo);

// False when no program could take the document; errore, when given, says why. A failure
// after the opener's wait goes to dopo.
bool ShellOpenUrl(const QUrl& url, TErroreApertura* errore = nullptr, AperturaFallitaDopo dopo = {});

// The desktop's opener program ("xdg-open") run on the address. Its failures come back
// within a moment (no program for the type, the program refused it), so it is waited
// for that long: ended with an error it is false with the reason in errore; still
// running it has started the document's program, which it may wait for, or it is slow:
// a failure after the wait goes to dopo when it comes.
bool ApriConOpener(const QString& programma, const QUrl& url, TErroreApertura* errore, int attesaMs = 1500,
                   AperturaFallitaDopo dopo = {});

// The opener program ShellOpenUrl runs and its wait, in place of the desktop's
// "xdg-open" (which runs only on a desktop session); empty puts the desktop's back.
// Tests put a stand-in there. Returns the previous program.
QString SetProgrammaApertura(const QString& programma, int attesaMs = 1500);
