#pragma once
// Waiting on a real X server: the window manager and the server answer in their own time,
// later still on a loaded machine. A test waits for what it measures, never for a fixed time,
// and a wait that never ends fails saying what was awaited.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMargins>
#include <QProcess>
#include <QRect>
#include <QTest>
#include <QWidget>
#include <QWindow>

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

// The frame the window manager drew around the window, from the extents it set on the
// window (_NET_FRAME_EXTENTS); null until it has.
inline QMargins EstensioniCornice(const QWidget& w)
{
    QProcess p;
    p.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(w.winId()), QStringLiteral("_NET_FRAME_EXTENTS")});
    if (!p.waitForFinished(10000))
        return QMargins();
    const QString riga = QString::fromLatin1(p.readAllStandardOutput()).trimmed();
    const QStringList n = riga.section(QLatin1Char('='), 1).split(QLatin1Char(','));
    if (!riga.contains(QLatin1Char('=')) || n.size() != 4)
        return QMargins();
    return QMargins(n[0].trimmed().toInt(), n[2].trimmed().toInt(), n[1].trimmed().toInt(), n[3].trimmed().toInt());
}

// Waits until the window is on the screen in the window manager's frame (the frame's
// extents set on it); the extents in Cornice.
inline ::testing::AssertionResult InCornice(QWidget& w, QMargins* Cornice = nullptr)
{
    QMargins m;
    ::testing::AssertionResult r = Atteso(
        [&] {
            return w.isVisible() && w.windowHandle() && w.windowHandle()->isExposed()
                   && !(m = EstensioniCornice(w)).isNull();
        },
        "the window \"" + w.windowTitle().toStdString() + "\" on the screen in the window manager's frame");
    if (!r)
        r << " (visible " << w.isVisible() << ", exposed " << (w.windowHandle() && w.windowHandle()->isExposed())
          << ")";
    if (Cornice)
        *Cornice = m;
    return r;
}

// The window's rectangle with the window manager's frame (Qt's own frame geometry can
// miss extents set after the window showed); an empty one, and the failure saying why,
// if the frame never came.
inline QRect Incorniciata(QWidget& w)
{
    QMargins m;
    const ::testing::AssertionResult r = InCornice(w, &m);
    if (!r) {
        ADD_FAILURE() << r.message();
        return QRect();
    }
    return w.geometry().marginsAdded(m);
}

} // namespace attesa
