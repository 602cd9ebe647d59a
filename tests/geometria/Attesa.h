#pragma once
// Waiting on a real X server: the window manager and the server answer in their own time,
// later still on a loaded machine. A test waits for what it measures, never for a fixed time,
// and a wait that never ends fails saying what was awaited.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace attesa {

// Long enough for a machine with every core busy; a wait that holds no fault ends at once.
inline constexpr int kScadenzaMs = 30000;

// Runs the events (the posted ones first: layouts, deferred calls) until Condizione holds;
// a failure naming Cosa when the deadline passes first. The condition is looked at only
// after the events of the moment ran, so a state that is about to change is not taken.
inline ::testing::AssertionResult Atteso(const std::function<bool()>& Condizione, const std::string& Cosa,
                                         int Ms = kScadenzaMs)
{
    const QDeadlineTimer scadenza(Ms);
    for (;;) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (Condizione())
            return ::testing::AssertionSuccess();
        if (scadenza.hasExpired())
            return ::testing::AssertionFailure() << "awaited for " << Ms / 1000 << " s, never came: " << Cosa;
        QTest::qWait(10);
    }
}

// The events already queued run to their end, the calls deferred by them too (a command's
// windows that open on the next turn of the loop): nothing is awaited beyond what is queued.
inline void Smaltisci()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace attesa
