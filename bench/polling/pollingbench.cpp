// Cost of live polling, swept over the number of channels: the real client, with the "DATA" page
// shown (a preloaded probe switches to it) and N channels restored from its settings, polls them
// ten times a second from controller-sim over loopback, offscreen. For each N, after a warm-up,
// the CPU time of the client over the measured span (user + system, every thread, from /proc) is
// given as a share of one core, with the share of the requested polls that the simulator
// answered, the client's CPU time per answered poll, the time from the accepted login until the
// page shows all N widgets, and the client's peak resident memory. A history fills in 250 s at
// 10 Hz; unless "full" is given, the memory of full histories is extrapolated from the growth over
// the measured span, and said so.
//   bench_polling [measured seconds (15, at least 10)] [warm-up seconds (2)]
//                 [channel counts (10,200,1000,5000)] [full]
// POLLBENCH_CLIENT_WRAPPER (for instance "heaptrack -o /tmp/client") starts the client under a
// profiler; the figures are then those of the wrapper's process and mean little.

#include "benchprocess.h"
#include "credentialstore.h"
#include "testnet.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace {
using namespace Bench;

const QString controllerAddress = TestNet::addressText(TestNet::Host::PollingBench);
// The simulator's own channels; its synthetic ones ("bench/sensor 001" ...) make up the rest.
const QStringList realChannelKeys = {
    QStringLiteral("engine/speed"),     QStringLiteral("brake torque"),
    QStringLiteral("power:shaft"),      QStringLiteral("load%"),
    QStringLiteral("temp/Kühlmittel"),  QStringLiteral("temp/oil"),
    QStringLiteral("temp/exhaust;EGT"), QStringLiteral("bench/mode"),
    QStringLiteral("bench/outputs"),
};
constexpr int readyTimeoutMs = 120000;
constexpr double pollsPerChannelPerSecond = 10;
constexpr int fullHistoryValues = 2500;
// The goals, at the largest count of the sweep and against the count of 200.
constexpr double goalCorePercent = 25;
constexpr double goalAnsweredPercent = 95;
constexpr double goalCostRatio = 1.5;
constexpr double goalShownSeconds = 5;
constexpr double goalPeakMiB = 200;

int extraChannelCount(int channelCount)
{
    return std::max(0, channelCount - int(realChannelKeys.size()));
}

QStringList benchChannelKeys(int channelCount)
{
    QStringList keys = realChannelKeys.mid(0, channelCount);
    for (int i = 1; i <= extraChannelCount(channelCount); ++i)
        keys.append(QStringLiteral("bench/sensor %1").arg(i, 3, 10, QLatin1Char('0')));
    return keys;
}

struct PollRate
{
    double perSecond = 0;
    int channels = 0;
};

// The simulator's poll summaries logged within [fromMs, toMs].
PollRate pollRate(const Child &simulator, qint64 fromMs, qint64 toMs)
{
    static const QRegularExpression summary(
        QStringLiteral("CHANNEL: (\\d+) polls of (\\d+) channels in ([0-9.]+) s"));
    double polls = 0;
    double seconds = 0;
    PollRate rate;
    for (const Child::Line &line : simulator.lines) {
        const QRegularExpressionMatch match = summary.match(line.text);
        if (line.atMs < fromMs || line.atMs > toMs || !match.hasMatch())
            continue;
        polls += match.captured(1).toDouble();
        rate.channels = qMax(rate.channels, match.captured(2).toInt());
        seconds += match.captured(3).toDouble();
    }
    rate.perSecond = seconds > 0 ? polls / seconds : 0;
    return rate;
}

struct Result
{
    int channels = 0;
    bool ok = false;
    double corePercent = 0;
    double answeredPercent = 0;
    double microsecondsPerPoll = 0;
    double shownSeconds = 0;
    double peakMiB = 0;
    double fullHistoryMiB = 0;
    bool fullHistoryMeasured = false;
    double valuesPerChannel = 0;
};

int fail(const char *what, Child *client = nullptr)
{
    std::fprintf(stderr, "%s\n", what);
    if (client)
        std::fprintf(stderr, "client's errors:\n%s\n", client->errors().constData());
    return EXIT_FAILURE;
}

Result failed(const char *what, Child *client = nullptr)
{
    fail(what, client);
    return Result();
}

Result measure(int channelCount, int measuredSeconds, int warmUpSeconds, bool fullHistory)
{
    Result result;
    result.channels = channelCount;
    // The settings path is looked up once per process: every run shares the sweep's profile.
    QSettings settings(QStringLiteral("VOSKA"), QStringLiteral("Torvane"));
    settings.setValue(QStringLiteral("ip"), controllerAddress);
    settings.setValue(QStringLiteral("channelKeys"), benchChannelKeys(channelCount));
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return failed("the settings could not be written");
    const QString password = QString::number(QRandomGenerator::system()->generate64(), 36);
    if (!CredentialStore(settings.fileName()).writeAndWait(password))
        return failed("the credential store did not take the password");

    QElapsedTimer clock;
    clock.start();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const Child simulator(
        QStringLiteral(SIMULATOR_PATH),
        { QStringLiteral("--listen"), controllerAddress, QStringLiteral("--password"), password,
          QStringLiteral("--extra-channels"), QString::number(extraChannelCount(channelCount)) },
        environment, clock);
    if (!simulator.waitForLine(QStringLiteral("listening on"), 10000))
        return failed("the simulator did not start");

    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(DATA_PAGE_PROBE_PATH));
    environment.insert(QStringLiteral("POLLBENCH_CHANNELS"), QString::number(channelCount));
    QStringList clientCommand = QString::fromLocal8Bit(qgetenv("POLLBENCH_CLIENT_WRAPPER"))
                                    .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    clientCommand.append(QStringLiteral(CLIENT_PATH));
    Child client(clientCommand.takeFirst(), clientCommand, environment, clock);
    const std::optional<Child::Line> ready
        = client.waitForLine(QStringLiteral("ready "), readyTimeoutMs);
    if (!ready)
        return failed("the client did not show the channels", &client);
    if (ready->text != QStringLiteral("ready %1 DATA").arg(channelCount))
        return failed(qPrintable(ready->text), &client);
    const std::optional<Child::Line> login = simulator.line(QStringLiteral("PASSWD accepted"));
    if (!login)
        return failed("the simulator saw no login", &client);
    result.shownSeconds = double(ready->atMs - login->atMs) / 1000;
    if (!simulator.waitForLine(QStringLiteral(": polling started"), 10000))
        return failed("the client does not poll", &client);
    waitFor(warmUpSeconds * 1000);

    const double clientBefore = cpuSeconds(client.pid());
    const double residentBefore = statusMiB(client.pid(), "VmRSS");
    const qint64 startMs = clock.elapsed();
    QElapsedTimer span;
    span.start();
    waitFor(measuredSeconds * 1000);
    const double clientCpu = cpuSeconds(client.pid()) - clientBefore;
    const double wallSeconds = double(span.nsecsElapsed()) / 1e9;
    const double residentAfter = statusMiB(client.pid(), "VmRSS");
    result.peakMiB = statusMiB(client.pid(), "VmHWM");
    if (!client.running() || !simulator.running() || clientBefore < 0 || result.peakMiB < 0)
        return failed("a process ended while it was measured", &client);
    const PollRate rate = pollRate(simulator, startMs, clock.elapsed());
    if (rate.channels != channelCount)
        return failed("the simulator did not see every channel polled", &client);

    result.corePercent = 100 * clientCpu / wallSeconds;
    result.answeredPercent = 100 * rate.perSecond / (channelCount * pollsPerChannelPerSecond);
    result.microsecondsPerPoll
        = rate.perSecond > 0 ? 1e6 * clientCpu / (rate.perSecond * wallSeconds) : 0;
    // Values each widget holds by now: every answered poll since the first one.
    const double pollSeconds = double(clock.elapsed() - login->atMs) / 1000;
    result.valuesPerChannel
        = std::min<double>(fullHistoryValues, rate.perSecond / channelCount * pollSeconds);

    if (fullHistory) {
        const double secondsLeft = (fullHistoryValues - result.valuesPerChannel)
            / std::max(rate.perSecond / channelCount, 0.1);
        waitFor(int(std::max(0.0, secondsLeft) * 1000) + 2000);
        result.fullHistoryMiB = statusMiB(client.pid(), "VmHWM");
        result.fullHistoryMeasured = true;
    } else {
        const double valuesOverSpan = rate.perSecond / channelCount * wallSeconds;
        const double growthPerValue = valuesOverSpan > 0
            ? std::max(0.0, residentAfter - residentBefore) / valuesOverSpan
            : 0;
        result.fullHistoryMiB = std::max(result.peakMiB, residentAfter)
            + growthPerValue * (fullHistoryValues - result.valuesPerChannel);
    }
    result.ok = true;
    return result;
}

const char *verdict(bool met)
{
    return met ? "met" : "MISSED";
}

} // namespace

int main(int argc, char **argv)
{
    // The simulator sums its polls up every 10 s: a shorter span might hold no summary.
    const int measuredSeconds = argc > 1 ? qMax(10, std::atoi(argv[1])) : 15;
    const int warmUpSeconds = argc > 2 ? qMax(0, std::atoi(argv[2])) : 2;
    QList<int> counts { 10, 200, 1000, 5000 };
    if (argc > 3) {
        counts.clear();
        for (const QString &count : QString::fromLocal8Bit(argv[3]).split(QLatin1Char(',')))
            counts.append(qMax(1, count.toInt()));
    }
    const bool fullHistory = argc > 4 && QByteArray(argv[4]) == "full";
    // The settings profile the client will find: set before any settings path is looked up.
    QTemporaryDir profile;
    qputenv("XDG_CONFIG_HOME", profile.path().toLocal8Bit());
    QCoreApplication app(argc, argv);

    QList<Result> results;
    for (int count : counts) {
        Result result = measure(count, measuredSeconds, warmUpSeconds, fullHistory);
        result.channels = count;
        results.append(result);
    }

    std::printf(
        "polling at 10 Hz from controller-sim over loopback, \"DATA\" page shown, offscreen, "
        "%d s measured after %d s of warm-up:\n",
        measuredSeconds, warmUpSeconds);
    std::printf("  %8s %10s %10s %12s %10s %10s %14s\n", "channels", "% of core", "answered",
                "us per poll", "shown (s)", "peak MiB", "full hist. MiB");
    for (const Result &r : results) {
        if (!r.ok) {
            std::printf("  %8d not measured: see the error above\n", r.channels);
            continue;
        }
        std::printf("  %8d %9.1f%% %9.1f%% %12.1f %10.2f %10.1f %10.1f%s\n", r.channels,
                    r.corePercent, r.answeredPercent, r.microsecondsPerPoll, r.shownSeconds,
                    r.peakMiB, r.fullHistoryMiB, r.fullHistoryMeasured ? "" : " est.");
    }

    const Result &largest = results.last();
    if (!largest.ok) {
        std::printf("goals at %d channels: MISSED, the run did not complete\n", largest.channels);
        return EXIT_FAILURE;
    }
    const Result *reference = nullptr;
    for (const Result &r : results) {
        if (r.channels == 200 && r.ok)
            reference = &r;
    }
    std::printf("goals at %d channels:\n", largest.channels);
    std::printf("  %% of one core %.1f (goal at most %.0f): %s\n", largest.corePercent,
                goalCorePercent, verdict(largest.corePercent <= goalCorePercent));
    std::printf("  polls answered %.1f %% (goal at least %.0f %%): %s\n", largest.answeredPercent,
                goalAnsweredPercent, verdict(largest.answeredPercent >= goalAnsweredPercent));
    if (reference && reference->microsecondsPerPoll > 0) {
        const double ratio = largest.microsecondsPerPoll / reference->microsecondsPerPoll;
        std::printf("  cost per poll %.1f us = %.2f x that at 200 channels (%.1f us; goal at most "
                    "%.1f x): %s\n",
                    largest.microsecondsPerPoll, ratio, reference->microsecondsPerPoll,
                    goalCostRatio, verdict(ratio <= goalCostRatio));
    }
    std::printf("  login to all widgets shown %.2f s (goal at most %.0f s): %s\n",
                largest.shownSeconds, goalShownSeconds,
                verdict(largest.shownSeconds <= goalShownSeconds));
    std::printf("  resident memory with full histories %.1f MiB%s (goal at most %.0f MiB): %s\n",
                largest.fullHistoryMiB,
                largest.fullHistoryMeasured
                    ? ""
                    : qPrintable(QStringLiteral(", estimated from %1 values per channel")
                                     .arg(largest.valuesPerChannel, 0, 'f', 0)),
                goalPeakMiB, verdict(largest.fullHistoryMiB <= goalPeakMiB));
    return EXIT_SUCCESS;
}
