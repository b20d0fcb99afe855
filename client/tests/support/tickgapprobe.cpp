/*
 * On each timeout of the timer, records the largest gap since the previous tick on both the stall
 * clock and the wall clock. Reads also count the gap still open since the last tick, so a timer
 * that has stopped firing shows as a growing gap.
 */
#include "tickgapprobe.h"

#include <QTimer>

TickGapProbe::TickGapProbe(QTimer *timer)
    : connection(QObject::connect(timer, &QTimer::timeout, timer, [this] { tick(); }))
{ }

TickGapProbe::~TickGapProbe()
{
    QObject::disconnect(connection);
}

qint64 TickGapProbe::longestGapMs() const
{
    return qMax(longest, clock.elapsedMs() - lastTick);
}

qint64 TickGapProbe::longestWallGapMs() const
{
    return qMax(longestWall, clock.wallElapsedMs() - lastWallTick);
}

void TickGapProbe::tick()
{
    const qint64 now = clock.elapsedMs();
    const qint64 wallNow = clock.wallElapsedMs();
    longest = qMax(longest, now - lastTick);
    longestWall = qMax(longestWall, wallNow - lastWallTick);
    lastTick = now;
    lastWallTick = wallNow;
    ++tickCount;
}
