#pragma once

#include "stallclock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTest>

// Waits until done() holds, as QTest::qWaitFor does (events handled, deferred deletions run, a
// short sleep between looks), with the time-out counted on a StallClock: what this thread waits
// for a core on a machine busy with other work does not use it up, so the time-out stays a
// detector of stalls and lost replies that load does not trip. Returns whether done() held.
template<typename Predicate> [[nodiscard]] bool waitOnOwnTime(Predicate done, int timeoutMs = 5000)
{
    if (done())
        return true;
    const StallClock clock;
    // The wall clock is cheap to read and never behind the stall clock: the latter is asked only
    // once the former says the time is up.
    while (clock.wallElapsedMs() < timeoutMs || clock.elapsedMs() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (done())
            return true;
        QTest::qSleep(10);
    }
    return done();
}
