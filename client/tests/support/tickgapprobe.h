#pragma once

#include "stallclock.h"

#include <QMetaObject>
#include <QtGlobal>

class QTimer;

// The longest time a timer went without firing since the probe was made, the time since its last
// tick included: what a stall of its thread's event loop looks like from outside. Gaps are
// measured on a StallClock, so a machine busy with other work does not widen them; the wall
// clock's figure is kept beside it for the record. Made and read on the timer's thread.
class TickGapProbe
{
public:
    explicit TickGapProbe(QTimer *timer);
    ~TickGapProbe();
    TickGapProbe(const TickGapProbe &) = delete;
    TickGapProbe &operator=(const TickGapProbe &) = delete;

    // On the stall clock.
    qint64 longestGapMs() const;
    // On the wall clock.
    qint64 longestWallGapMs() const;
    // Wall time since the probe was made.
    qint64 elapsedMs() const { return clock.wallElapsedMs(); }
    int ticks() const { return tickCount; }
    bool leavesOutRunQueueWaits() const { return clock.leavesOutRunQueueWaits(); }

private:
    void tick();

    QMetaObject::Connection connection;
    StallClock clock;
    qint64 lastTick = 0;
    qint64 lastWallTick = 0;
    qint64 longest = 0;
    qint64 longestWall = 0;
    int tickCount = 0;
};
