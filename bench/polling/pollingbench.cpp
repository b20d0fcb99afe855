// Cost of live polling: the real client, with the "DATA" page shown (a preloaded probe switches to
// it) and 200 channels restored from its settings, polls them ten times a second from
// controller-sim over loopback, offscreen. After a warm-up, the CPU time of both processes over the
// measured span (user + system, every thread, from /proc) is given as a share of one core, with
// the client's peak resident memory and the poll rate the simulator saw.
//   bench_polling [measured seconds (20, at least 10)] [warm-up seconds (2)]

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
const QString controllerAddress = TestNet::addressText(TestNet::Host::PollingBench);
constexpr int channelCount = 200;
// The simulator's own channels; its synthetic ones ("bench/sensor 001" ...) make up the rest.
const QStringList realChannelKeys = {
    QStringLiteral("engine/speed"),     QStringLiteral("brake torque"),
    QStringLiteral("power:shaft"),      QStringLiteral("load%"),
    QStringLiteral("temp/Kühlmittel"),  QStringLiteral("temp/oil"),
    QStringLiteral("temp/exhaust;EGT"), QStringLiteral("bench/mode"),
    QStringLiteral("bench/outputs"),
};
const int extraChannelCount = channelCount - int(realChannelKeys.size());
constexpr int readyTimeoutMs = 60000;

QStringList benchChannelKeys()
{
    QStringList keys = realChannelKeys;
    for (int i = 1; i <= extraChannelCount; ++i)
        keys.append(QStringLiteral("bench/sensor %1").arg(i, 3, 10, QLatin1Char('0')));
    return keys;
}

// A child program whose output lines are kept with the instant they arrived.
class Child
{
public:
    struct Line
    {
        qint64 atMs;
        QString text;
    };

    Child(const QString &program, const QStringList &arguments,
          const QProcessEnvironment &environment, const QElapsedTimer &clock)
    {
        process.setProcessEnvironment(environment);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [this, &clock] {
            while (process.canReadLine())
                lines.append({ clock.elapsed(), QString::fromUtf8(process.readLine()).trimmed() });
        });
        process.start(program, arguments);
    }
    ~Child()
    {
        process.kill();
        process.waitForFinished();
    }

    bool running() const { return process.state() != QProcess::NotRunning; }
    qint64 pid() const { return process.processId(); }
    QByteArray errors() { return process.readAllStandardError(); }

    // The first line holding the given text.
    std::optional<Line> line(const QString &text) const
    {
        for (const Line &line : lines) {
            if (line.text.contains(text))
                return line;
        }
        return std::nullopt;
    }

    // Waits for a line holding the given text while the program runs.
    std::optional<Line> waitForLine(const QString &text, int timeoutMs) const
    {
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            if (std::optional<Line> found = line(text))
                return found;
            if (deadline.hasExpired() || !running())
                return std::nullopt;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
    }

    QList<Line> lines;

private:
    QProcess process;
};

// User + system time of every thread of a process, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The fields after the command name, which may hold spaces, start after its closing bracket.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// A "Vm..." figure of /proc/<pid>/status, in MiB.
double statusMiB(qint64 pid, const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

void waitFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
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

int fail(const char *what, Child *client = nullptr)
{
    std::fprintf(stderr, "%s\n", what);
    if (client)
        std::fprintf(stderr, "client's errors:\n%s\n", client->errors().constData());
    return EXIT_FAILURE;
}
} // namespace

int main(int argc, char **argv)
{
    // The simulator sums its polls up every 10 s: a shorter span might hold no summary.
    const int measuredSeconds = argc > 1 ? qMax(10, std::atoi(argv[1])) : 20;
    const int warmUpSeconds = argc > 2 ? qMax(0, std::atoi(argv[2])) : 2;
    // The settings profile the client will find: set before any settings path is looked up.
    QTemporaryDir profile;
    qputenv("XDG_CONFIG_HOME", profile.path().toLocal8Bit());
    QCoreApplication app(argc, argv);

    QSettings settings(QStringLiteral("VOSKA"), QStringLiteral("Torvane"));
    settings.setValue(QStringLiteral("ip"), controllerAddress);
    settings.setValue(QStringLiteral("channelKeys"), benchChannelKeys());
    settings.sync();
    const QString password = QString::number(QRandomGenerator::system()->generate64(), 36);
    if (!CredentialStore(settings.fileName()).writeAndWait(password))
        return fail("the credential store did not take the password");

    QElapsedTimer clock;
    clock.start();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const Child simulator(
        QStringLiteral(SIMULATOR_PATH),
        { QStringLiteral("--listen"), controllerAddress, QStringLiteral("--password"), password,
          QStringLiteral("--extra-channels"), QString::number(extraChannelCount) },
        environment, clock);
    if (!simulator.waitForLine(QStringLiteral("listening on"), 10000))
        return fail("the simulator did not start");

    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(DATA_PAGE_PROBE_PATH));
    environment.insert(QStringLiteral("POLLBENCH_CHANNELS"), QString::number(channelCount));
    Child client(QStringLiteral(CLIENT_PATH), {}, environment, clock);
    const std::optional<Child::Line> ready
        = client.waitForLine(QStringLiteral("ready "), readyTimeoutMs);
    if (!ready)
        return fail("the client did not show the channels", &client);
    if (ready->text != QStringLiteral("ready %1 DATA").arg(channelCount))
        return fail(qPrintable(ready->text), &client);
    if (!simulator.waitForLine(QStringLiteral(": polling started"), 10000))
        return fail("the client does not poll", &client);
    waitFor(warmUpSeconds * 1000);

    const double clientBefore = cpuSeconds(client.pid());
    const double simulatorBefore = cpuSeconds(simulator.pid());
    const qint64 startMs = clock.elapsed();
    QElapsedTimer span;
    span.start();
    waitFor(measuredSeconds * 1000);
    const double clientCpu = cpuSeconds(client.pid()) - clientBefore;
    const double simulatorCpu = cpuSeconds(simulator.pid()) - simulatorBefore;
    const double wallSeconds = double(span.nsecsElapsed()) / 1e9;
    const double peakMiB = statusMiB(client.pid(), "VmHWM");
    const double residentMiB = statusMiB(client.pid(), "VmRSS");
    if (!client.running() || !simulator.running() || clientBefore < 0 || peakMiB < 0)
        return fail("a process ended while it was measured", &client);
    const PollRate rate = pollRate(simulator, startMs, clock.elapsed());
    if (rate.channels != channelCount)
        return fail("the simulator did not see every channel polled", &client);

    const double clientShare = 100 * clientCpu / wallSeconds;
    std::printf("polling %d channels at 10 Hz from controller-sim over loopback, \"DATA\" page "
                "shown, offscreen, %.1f s after %d s of warm-up (the simulator answered %.0f "
                "polls/s of %d channels):\n"
                "  client %.2f %% of one core (goal under 5 %%), peak resident %.1f MiB (%.1f MiB "
                "at the end; goal under 100 MiB); simulator %.2f %% of one core\n",
                channelCount, wallSeconds, warmUpSeconds, rate.perSecond, rate.channels,
                clientShare, peakMiB, residentMiB, 100 * simulatorCpu / wallSeconds);
    return EXIT_SUCCESS;
}
