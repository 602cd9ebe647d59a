#pragma once
// How a benchmark program ends when some work could not be done: a line naming what
// failed and why, after the figures measured before it, the run's temporary folders
// removed as the failure leaves the work that made them, and 1. Work that fails throws
// (Fallisce, or whatever the program's layers raise: a full disk, a server gone), never
// ends the process where it stands.

#include <QString>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <functional>
#include <stdexcept>

namespace esito {

// Work that could not be done; what() says which and why.
class EFallito : public std::runtime_error {
public:
    explicit EFallito(const QString& cosa) : std::runtime_error(cosa.toStdString()) {}
};

[[noreturn]] inline void Fallisce(const QString& cosa)
{
    throw EFallito(cosa);
}

// The text of the exception being handled, on one line; only within a catch.
inline QString Motivo()
{
    try {
        throw;
    } catch (const std::exception& e) {
        // on one line: a server's message comes in several
        return QString::fromUtf8(e.what()).simplified();
    } catch (...) {
        return QStringLiteral("eccezione sconosciuta");
    }
}

// The last error the program's layers told among righe, the UI service's log, in
// brackets; empty when there is none.
inline QString UltimoErrore(const QStringList& righe)
{
    for (qsizetype i = righe.size() - 1; i >= 0; --i)
        if (righe[i].startsWith(QLatin1String("[Errore]")))
            return QStringLiteral(" (") + righe[i] + QLatin1Char(')');
    return QString();
}

// Why the work being handled stopped: the exception, and the last error the layers told
// (an abort says nothing of its own). Only within a catch.
inline QString Interruzione(const QStringList& righe = {})
{
    return Motivo() + UltimoErrore(righe);
}

// A failure told: "<programma>: non riuscito: <cosa>" on the error output, after what
// was printed before it.
inline void Riferisci(const char* programma, const QString& cosa)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s: non riuscito: %s\n", programma, qPrintable(cosa));
    std::fflush(stderr);
}

// The program's work; an exception that leaves it is told and ends it with 1. Righe: the
// UI service's log, for what the layers told before they gave up.
inline int Esegui(const char* programma, const std::function<int()>& lavoro,
                  const std::function<QStringList()>& righe = {})
{
    try {
        return lavoro();
    } catch (...) {
        Riferisci(programma, Interruzione(righe ? righe() : QStringList()));
        return 1;
    }
}

} // namespace esito
