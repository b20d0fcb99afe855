#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

class QThread;

// A clock for stall detectors. On a machine whose cores are all busy, a healthy thread spends
// much of its time runnable but waiting for a core, and the wall clock counts that as if the
// thread had stalled. This clock counts the wall time less the time the thread that reads it
// waited for a core (Linux keeps that per thread: the second field of
// /proc/thread-self/schedstat, in ns): load adds nothing to it, while a thread that is busy or
// blocked (a sleep, a lock, a page fault, a nested event loop that never returns) counts in full.
// Where the kernel does not say, it is the wall clock. It is started on, and read only on, the
// thread it measures.
class StallClock
{
public:
    StallClock();

    void restart();
    // Since the start, the waits for a core left out.
    qint64 elapsedMs() const;
    // Since the start, as the wall clock has it.
    qint64 wallElapsedMs() const;
    // Whether the waits for a core are known here and left out.
    bool leavesOutRunQueueWaits() const { return waitAtStartNs >= 0; }

    // What the calling thread has waited for a core since it began, in ns; -1 where unknown.
    static qint64 runQueueWaitNs();

private:
    void checkThread() const;

    QElapsedTimer wall;
    qint64 waitAtStartNs = -1;
    QThread *thread = nullptr;
};
