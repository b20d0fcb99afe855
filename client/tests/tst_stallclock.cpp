// The stall clock and the tick-gap probe that the timed rows of the suites stand on: a stall of a
// second or more on the event loop's thread is seen in full, whether the thread is busy or
// blocked, on an idle core or a crowded one; a thread that keeps up on a core crowded with other
// work is not taken for a stalled one, although the wall clock would take it so.

#include "ownwait.h"
#include "stallclock.h"
#include "tickgapprobe.h"

#include <QEventLoop>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>
#include <sched.h>
#include <thread>
#include <time.h>
#include <vector>

namespace {
// The tightest bound the suites put on a poll gap, which a thread that keeps up on a crowded core
// meets, and a stall that every bound below a second catches.
constexpr qint64 gapBoundMs = 500;
constexpr qint64 stallMs = 1200;
// What each tick works, on the thread's own clock: a window busy with replies between its polls.
constexpr qint64 tickWorkMs = 80;
constexpr int tickIntervalMs = 100;
constexpr int ticksBeforeStall = 2;
constexpr int ticksInAll = 5;
// Busy threads beside the measured one on its core: its share of the core is one part in
// hogs + 1, so that a tick's work alone spans more wall time than the bound.
constexpr int crowdingHogs = 7;

qint64 threadCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Runs for cpuMs of this thread's own time, however long the wall clock takes.
void burnCpu(qint64 cpuMs)
{
    const qint64 until = threadCpuNs() + cpuMs * 1000000;
    while (threadCpuNs() < until) { }
}

// Busy threads on one core, with the calling thread moved onto it, until destroyed; the calling
// thread gets its former cores back then.
class CrowdedCore
{
public:
    explicit CrowdedCore(int hogs)
    {
        sched_getaffinity(0, sizeof formerCores, &formerCores);
        CPU_ZERO(&core);
        CPU_SET(sched_getcpu(), &core);
        pinned = sched_setaffinity(0, sizeof core, &core) == 0;
        for (int i = 0; i < hogs; ++i) {
            threads.emplace_back([this] {
                sched_setaffinity(0, sizeof core, &core);
                ++running;
                while (!stopping.load(std::memory_order_relaxed)) { }
            });
        }
        while (running.load() < hogs)
            std::this_thread::yield();
    }
    ~CrowdedCore()
    {
        stopping = true;
        for (std::thread &thread : threads)
            thread.join();
        sched_setaffinity(0, sizeof formerCores, &formerCores);
    }
    CrowdedCore(const CrowdedCore &) = delete;
    CrowdedCore &operator=(const CrowdedCore &) = delete;

    bool isPinned() const { return pinned; }

private:
    cpu_set_t formerCores {};
    cpu_set_t core {};
    bool pinned = false;
    std::atomic<bool> stopping { false };
    std::atomic<int> running { 0 };
    std::vector<std::thread> threads;
};

} // namespace

enum class Stall { None, Busy, Blocked };
Q_DECLARE_METATYPE(Stall)

class TestStallClock : public QObject
{
    Q_OBJECT

private slots:
    void kernelTellsTheWaits();
    void gapsOfTheEventLoop_data();
    void gapsOfTheEventLoop();
    void waitsEndOnTheirOwnTime();
};

// Without the waits the clock is the wall clock, and every row on a crowded core below would fail.
void TestStallClock::kernelTellsTheWaits()
{
    QVERIFY(StallClock::runQueueWaitNs() >= 0);
    QVERIFY(StallClock().leavesOutRunQueueWaits());
}

void TestStallClock::gapsOfTheEventLoop_data()
{
    QTest::addColumn<Stall>("stall");
    // Busy threads on the measured thread's core.
    QTest::addColumn<int>("hogs");
    QTest::newRow("busy stall") << Stall::Busy << 0;
    QTest::newRow("blocked stall") << Stall::Blocked << 0;
    QTest::newRow("busy stall beside a busy thread") << Stall::Busy << 1;
    QTest::newRow("blocked stall on a crowded core") << Stall::Blocked << crowdingHogs;
    QTest::newRow("no stall on a crowded core") << Stall::None << crowdingHogs;
}

void TestStallClock::gapsOfTheEventLoop()
{
    QFETCH(Stall, stall);
    QFETCH(int, hogs);
    std::unique_ptr<CrowdedCore> crowded;
    if (hogs > 0) {
        crowded = std::make_unique<CrowdedCore>(hogs);
        QVERIFY(crowded->isPinned());
    }
    QTimer ticker;
    ticker.setInterval(tickIntervalMs);
    TickGapProbe probe(&ticker);
    QEventLoop loop;
    int ticks = 0;
    // A few ticks, the stall in a turn of the event loop of its own, a few ticks more.
    connect(&ticker, &QTimer::timeout, this, [&] {
        burnCpu(tickWorkMs);
        if (++ticks == ticksBeforeStall) {
            QTimer::singleShot(0, this, [stall] {
                if (stall == Stall::Busy)
                    burnCpu(stallMs);
                else if (stall == Stall::Blocked)
                    QThread::msleep(stallMs);
            });
        } else if (ticks == ticksInAll) {
            loop.quit();
        }
    });
    ticker.start();
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    ticker.stop();
    const qint64 gap = probe.longestGapMs();
    const qint64 wallGap = probe.longestWallGapMs();
    crowded.reset();
    qInfo("longest gap %lld ms, on the wall clock %lld ms", gap, wallGap);

    QCOMPARE(ticks, ticksInAll);
    if (stall == Stall::None) {
        QVERIFY2(gap <= gapBoundMs, qPrintable(QStringLiteral("%1 ms").arg(gap)));
        // The core was crowded enough that the wall clock alone would have failed the row.
        QVERIFY2(wallGap > gapBoundMs, qPrintable(QStringLiteral("%1 ms").arg(wallGap)));
    } else {
        // Whole, give or take the truncation to milliseconds at each end.
        QVERIFY2(gap >= stallMs - 2, qPrintable(QStringLiteral("%1 ms").arg(gap)));
        // Never ahead of the wall clock, but for the same truncation and the kernel's own clock.
        QVERIFY2(
            wallGap >= gap - 2,
            qPrintable(QStringLiteral("%1 ms, on the wall clock %2 ms").arg(gap).arg(wallGap)));
    }
}

// A wait sees what the event loop brings, and one that never sees it ends after its time, on a
// crowded core too (where its wall time is longer).
void TestStallClock::waitsEndOnTheirOwnTime()
{
    bool fired = false;
    QTimer::singleShot(50, this, [&fired] { fired = true; });
    QVERIFY(waitOnOwnTime([&fired] { return fired; }, 5000));

    for (const int hogs : { 0, crowdingHogs }) {
        std::unique_ptr<CrowdedCore> crowded;
        if (hogs > 0)
            crowded = std::make_unique<CrowdedCore>(hogs);
        const StallClock clock;
        QVERIFY(!waitOnOwnTime([] { return false; }, 300));
        const qint64 own = clock.elapsedMs();
        const qint64 wall = clock.wallElapsedMs();
        crowded.reset();
        qInfo("%d busy threads: a wait of 300 ms took %lld ms, on the wall clock %lld ms", hogs,
              own, wall);
        QVERIFY2(own >= 300, qPrintable(QStringLiteral("%1 ms").arg(own)));
    }
}

QTEST_MAIN(TestStallClock)
#include "tst_stallclock.moc"
