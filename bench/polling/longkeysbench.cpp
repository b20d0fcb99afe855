// Memory of a full page of long keys: the real client, with the "DATA" page shown (the preloaded
// probe of bench_polling switches to it), restores N channels (5,000) whose keys are at the key
// bound, 1 KiB of UTF-8 that percent-encoding makes three times as long, and polls them from a
// controller of this program's own (the simulator's keys are short) until every channel's history
// is full. Then the client's peak and present resident memory are given beside the goal, with the
// time it took and how many polls the controller answered a second. Each poll is answered with
// `values` values, so that the histories fill within minutes although a round of such polls is
// 15 MB (with 1, a history would take 250 s even at the full 10 Hz); the page at the end is the
// same.
//   bench_longkeys [channels (5000)] [values per answer (10)]

#include "benchprocess.h"
#include "credentialstore.h"
#include "linereader.h"
#include "protocol.h"
#include "protocollimits.h"
#include "testnet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

namespace {
using namespace Bench;

const QHostAddress controllerAddress = TestNet::address(TestNet::Host::PollingBench, 1);
constexpr int readyTimeoutMs = 300000;
constexpr int fullHistoryValues = 2500;
// Of a history that is full and then trimmed, the last values; waited for beyond the first 2,500
// so that every widget has trimmed at least once.
constexpr int valuesAfterFull = 100;
constexpr int fullTimeoutMs = 900000;
constexpr double goalMiB = 200;
// Above this much unsent, the controller leaves polls unanswered.
constexpr qint64 controllerBacklogBytes = 8 * 1024 * 1024;
constexpr qint64 readBufferBytes = 1024 * 1024;

// Keys of exactly the key bound in UTF-8: a number, then two-byte letters.
QStringList longKeys(int count)
{
    QStringList keys;
    for (int i = 0; i < count; ++i) {
        QString key = QStringLiteral("k%1x").arg(i, 5, 10, QLatin1Char('0'));
        while (key.toUtf8().size() + 2 <= Protocol::Limits::keyBytes)
            key += QChar(0xE9);
        while (key.toUtf8().size() < Protocol::Limits::keyBytes)
            key += QLatin1Char('y');
        keys.append(key);
    }
    return keys;
}

// Greets, lets any password in, answers each setup request with a small setup and each poll with
// `values` values, and counts the values it sent for each key as it was written.
class LongKeyController
{
public:
    explicit LongKeyController(int valuesPerAnswer) : values(valuesPerAnswer)
    {
        server.listen(controllerAddress, Protocol::port);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            peer.reset(server.nextPendingConnection());
            peer->setReadBufferSize(readBufferBytes);
            QObject::connect(peer.get(), &QTcpSocket::readyRead, peer.get(), [this] { serve(); });
            peer->write("HELLO bench\n");
        });
    }

    bool isListening() const { return server.isListening(); }
    qint64 answeredPolls() const { return polls; }
    // The fewest values any of the keys has been sent, counting keys never polled as 0.
    int fewestValues(int keyCount) const
    {
        if (sent.size() < keyCount)
            return 0;
        int fewest = std::numeric_limits<int>::max();
        for (const int count : sent)
            fewest = qMin(fewest, count);
        return fewest;
    }

private:
    void serve()
    {
        QByteArrayView line;
        // Everything is read, always: the client stops reading while its own output is above its
        // ceiling, so a controller that stopped reading while its answers wait would never be
        // read again.
        while (reader.readLine(*peer, line)) {
            if (line.startsWith("PASSWD ")) {
                peer->write("PASSWD OK\n");
            } else if (line.startsWith("CHANNEL-SETUP ")) {
                peer->write("CHANNEL-SETUP " + line.sliced(14).toByteArray() + ' ' + setupDocument
                            + '\n');
            } else if (line.startsWith("CHANNEL ")) {
                // A controller that is asked more than the client reads leaves polls unanswered.
                if (peer->bytesToWrite() >= controllerBacklogBytes)
                    continue;
                const QByteArray word = line.sliced(8).toByteArray();
                QByteArray answer;
                for (int i = 0; i < values; ++i) {
                    answer += "CHANNEL " + word + ' '
                        + QByteArray::number(double(next++ % 1000) / 10) + '\n';
                }
                peer->write(answer);
                sent[word] += values;
                ++polls;
            }
        }
    }

    const int values;
    const QByteArray setupDocument
        = QByteArrayLiteral("<channel unitType=\"0\" decimals=\"1\"/>").toBase64();
    QTcpServer server;
    std::unique_ptr<QTcpSocket> peer;
    LineReader reader;
    QHash<QByteArray, int> sent;
    qint64 polls = 0;
    qint64 next = 0;
};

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
    const int channelCount = argc > 1 ? qMax(1, std::atoi(argv[1])) : 5000;
    const int valuesPerAnswer = argc > 2 ? qMax(1, std::atoi(argv[2])) : 10;
    QTemporaryDir profile;
    qputenv("XDG_CONFIG_HOME", profile.path().toLocal8Bit());
    QCoreApplication app(argc, argv);

    QSettings settings(QStringLiteral("VOSKA"), QStringLiteral("Torvane"));
    settings.setValue(QStringLiteral("ip"), controllerAddress.toString());
    settings.setValue(QStringLiteral("channelKeys"), longKeys(channelCount));
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return fail("the settings could not be written");
    const QString password = QString::number(QRandomGenerator::system()->generate64(), 36);
    if (!CredentialStore(settings.fileName()).writeAndWait(password))
        return fail("the credential store did not take the password");

    LongKeyController controller(valuesPerAnswer);
    if (!controller.isListening())
        return fail("the controller's address is taken");
    QElapsedTimer clock;
    clock.start();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(DATA_PAGE_PROBE_PATH));
    environment.insert(QStringLiteral("POLLBENCH_CHANNELS"), QString::number(channelCount));
    Child client(QStringLiteral(CLIENT_PATH), {}, environment, clock);
    const std::optional<Child::Line> ready
        = client.waitForLine(QStringLiteral("ready "), readyTimeoutMs);
    if (!ready || ready->text != QStringLiteral("ready %1 DATA").arg(channelCount))
        return fail("the client did not show the channels", &client);

    const qint64 pollsAtReady = controller.answeredPolls();
    const qint64 readyMs = clock.elapsed();
    const int wanted = fullHistoryValues + valuesAfterFull;
    // Past the time-out, the figures are those of histories not yet full, and said so.
    while (controller.fewestValues(channelCount) < wanted && clock.elapsed() < fullTimeoutMs) {
        if (!client.running())
            return fail("the client ended while its histories filled", &client);
        waitFor(500);
    }
    const int fewest = controller.fewestValues(channelCount);
    const qint64 fullMs = clock.elapsed();
    const double pollsPerSecond
        = double(controller.answeredPolls() - pollsAtReady) * 1000 / double(fullMs - readyMs);
    // What the client has been sent is in its histories once it has read it.
    waitFor(2000);
    const double peakMiB = statusMiB(client.pid(), "VmHWM");
    const double residentMiB = statusMiB(client.pid(), "VmRSS");
    if (!client.running() || peakMiB < 0)
        return fail("the client ended while it was measured", &client);

    std::printf("%d channels with keys of %lld bytes of UTF-8 (%lld percent-encoded), polled by "
                "a controller of the benchmark's own, %d value(s) per answer, \"DATA\" page shown, "
                "offscreen:\n",
                channelCount, qint64(Protocol::Limits::keyBytes),
                qint64(Protocol::percentEncode(longKeys(1).first()).size()), valuesPerAnswer);
    std::printf("  all shown after %.1f s; %s (%d values sent to each) %.1f s later, %.0f polls "
                "answered a second\n",
                double(readyMs) / 1000,
                fewest >= wanted ? "every history full" : "histories NOT full at the time-out",
                fewest, double(fullMs - readyMs) / 1000, pollsPerSecond);
    std::printf("  resident memory with full histories: peak %.1f MiB, now %.1f MiB (goal at most "
                "%.0f MiB): %s\n",
                peakMiB, residentMiB, goalMiB,
                fewest < wanted          ? "not measured"
                    : peakMiB <= goalMiB ? "met"
                                         : "MISSED");
    return EXIT_SUCCESS;
}
