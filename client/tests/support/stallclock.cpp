#include "stallclock.h"

#include <QFile>
#include <QList>
#include <QThread>

StallClock::StallClock()
{
    restart();
}

void StallClock::restart()
{
    thread = QThread::currentThread();
    waitAtStartNs = runQueueWaitNs();
    wall.start();
}

qint64 StallClock::elapsedMs() const
{
    checkThread();
    const qint64 wallNs = wall.nsecsElapsed();
    if (waitAtStartNs < 0)
        return wallNs / 1000000;
    const qint64 waitNs = runQueueWaitNs();
    if (waitNs < 0)
        return wallNs / 1000000;
    // The kernel's clock and the monotonic clock may differ by a tick: never below zero.
    return qMax<qint64>(0, wallNs - (waitNs - waitAtStartNs)) / 1000000;
}

qint64 StallClock::wallElapsedMs() const
{
    return wall.elapsed();
}

qint64 StallClock::runQueueWaitNs()
{
    // "time on the cpu, time waiting on a run queue, time slices run", all since the thread began.
    QFile schedstat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!schedstat.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = schedstat.readAll().simplified().split(' ');
    bool ok = false;
    const qint64 wait = fields.size() >= 2 ? fields.at(1).toLongLong(&ok) : -1;
    return ok && wait >= 0 ? wait : -1;
}

void StallClock::checkThread() const
{
    // Another thread's reading would subtract that thread's waits.
    if (QThread::currentThread() != thread)
        qFatal("a stall clock is read on a thread other than the one it measures");
}
