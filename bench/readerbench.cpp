// Throughput of the client's reply reader: "CHANNEL key value" lines for 200 shown channels,
// written by a controller thread into a loopback socket and read by a real main window on the
// "DATA" page, against a lean Qt reader doing the same work on the same stream in the same event
// loop: QTcpSocket, byte views, std::from_chars and a hash from key bytes to 200 slots. Rounds
// alternate between the two; the figures are medians with their spread. Repaints are timed apart.

#include "mainwindow.h"
#include "protocol.h"
#include "settingssandbox.h"
#include "testnet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <numeric>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
// Five rounds of each reader; spreadOf takes the middle of the five sorted times (index 2) as the
// median.
constexpr int rounds = 5;
constexpr int channelCount = 200;
constexpr int lineCount = 1000000;

// The same keys go into the setup lines, every value line and the lean reader's table, so both
// readers look up the same 200 keys; odd channels carry an encoded space, as in "engine%2013".
QByteArray channelKey(int channel)
{
    // Half the keys need decoding, as keys with spaces do.
    return channel % 2 ? QByteArray("engine%20") + QByteArray::number(channel)
                       : QByteArray("rig_") + QByteArray::number(channel);
}

QByteArray valueLines()
{
    QByteArray lines;
    // The reserve is only an estimate of 28 bytes a line; appending grows the array past it if
    // lines are longer.
    lines.reserve(lineCount * 28);
    for (int line = 0; line < lineCount; ++line) {
        const int channel = line % channelCount;
        lines += "CHANNEL " + channelKey(channel) + ' '
            + QByteArray::number(channel * 10.0 + (line % 977) * 0.125, 'f', 3) + '\n';
    }
    return lines;
}

// One setup line per channel, all sharing one Base64 document. These go only to the client, whose
// login path sends them after "PASSWD OK".
QByteArray setupLines()
{
    const QByteArray document
        = QByteArrayLiteral("<channel unitType=\"0\" decimals=\"2\" autorangeMin=\"1\" "
                            "autorangeMax=\"1\"/>")
              .toBase64();
    QByteArray lines;
    for (int channel = 0; channel < channelCount; ++channel)
        lines += "CHANNEL-SETUP " + channelKey(channel) + ' ' + document + '\n';
    return lines;
}

// The baseline: a reader that does only what the stream needs, on the same socket class and
// event loop as the client.
class LeanReader
{
public:
    // Keys are stored decoded, so line() must decode a key before looking it up; values is sized
    // here so every slot is valid before the first read.
    LeanReader()
    {
        for (int channel = 0; channel < channelCount; ++channel)
            slotOfKey.insert(percentDecoded(channelKey(channel)), channel);
        values.resize(channelCount);
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { read(); });
    }
    // Blocks for up to 5 s until connected, while the controller's thread accepts on the other
    // side.
    void connectTo(const char *address)
    {
        socket.connectToHost(QString::fromLatin1(address), Protocol::port);
        socket.waitForConnected(5000);
    }
    // ends counts END lines as they are read, and nextRound records how many have been seen. A
    // round is done as soon as one more END has arrived.
    bool roundDone() const { return ends > endsSeen; }
    void nextRound() { endsSeen = ends; }
    double checksum() const { return std::accumulate(values.begin(), values.end(), 0.0); }

private:
    // Each "%" followed by two more bytes is read as a hex byte and the index skips both digits.
    // For example, "engine%2013" becomes "engine 13". A "%" too near the end is copied as it is.
    static QByteArray percentDecoded(QByteArrayView word)
    {
        QByteArray decoded;
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word[i] == '%' && i + 2 < word.size()) {
                int byte = 0;
                std::from_chars(word.data() + i + 1, word.data() + i + 3, byte, 16);
                decoded += char(byte);
                i += 2;
            } else {
                decoded += word[i];
            }
        }
        return decoded;
    }

    // Takes all that is buffered, hands each complete line on as a view into pending, and keeps
    // the unfinished tail for the next readyRead. The views are used before remove() shifts the
    // bytes.
    void read()
    {
        pending += socket.readAll();
        qsizetype at = 0;
        for (;;) {
            const qsizetype end = pending.indexOf('\n', at);
            if (end < 0)
                break;
            line(QByteArrayView(pending.constData() + at, end - at));
            at = end + 1;
        }
        pending.remove(0, at);
    }

    // Accepts "CHANNEL key value" with an optional further word after the value. Lines of another
    // command, with no value, with a value that does not parse, or with an unknown key are dropped
    // without a trace.
    void line(QByteArrayView text)
    {
        if (text == "END") {
            ++ends;
            return;
        }
        const qsizetype first = text.indexOf(' ');
        if (first < 0 || text.first(first) != "CHANNEL")
            return;
        const qsizetype second = text.indexOf(' ', first + 1);
        if (second < 0)
            return;
        const QByteArrayView key = text.sliced(first + 1, second - first - 1);
        qsizetype third = text.indexOf(' ', second + 1);
        if (third < 0)
            third = text.size();
        const QByteArrayView word = text.sliced(second + 1, third - second - 1);
        double value = 0;
        if (std::from_chars(word.data(), word.data() + word.size(), value).ec != std::errc())
            return;
        // Keys without "%" are looked up through fromRawData, without a copy of their bytes.
        const QByteArray bytes = key.contains('%')
            ? percentDecoded(key)
            : QByteArray::fromRawData(key.data(), key.size());
        const auto slot = slotOfKey.constFind(bytes);
        if (slot != slotOfKey.cend())
            values[size_t(*slot)] = value;
    }

    QTcpSocket socket;
    QByteArray pending;
    QHash<QByteArray, int> slotOfKey;
    std::vector<double> values;
    int ends = 0;
    int endsSeen = 0;
};

// send may take only part of the buffer, so it loops until all is written. An error or a zero
// return ends it with false.
bool sendAll(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t now = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), 0);
        if (now <= 0)
            return false;
        sent += now;
    }
    return true;
}

// The controller side, on its own thread so that writing costs the client's thread nothing.
class Controller
{
public:
    // SO_REUSEADDR lets a rerun bind the same address and port at once. A backlog of 1 suffices
    // because only one connection is accepted; failing to bind or listen aborts the benchmark.
    explicit Controller(const char *address)
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in where {};
        where.sin_family = AF_INET;
        where.sin_port = htons(Protocol::port);
        inet_pton(AF_INET, address, &where.sin_addr);
        if (::bind(listener, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0
            || ::listen(listener, 1) != 0)
            qFatal("cannot listen on %s", address);
    }
    // shutdown comes before the joins so that the drainer's recv returns and any blocked send
    // fails; otherwise join could wait forever.
    ~Controller()
    {
        if (client >= 0)
            ::shutdown(client, SHUT_RDWR);
        if (writer.joinable())
            writer.join();
        if (drainer.joinable())
            drainer.join();
        ::close(client);
        ::close(listener);
    }

    // With a login, greets, accepts any password and sends the setups; then sends the values once
    // per round released by go(), each round followed by its end line (the round's number in
    // place of %).
    void start(bool login, QByteArray setups, QByteArray values, QByteArray endLine)
    {
        // With a login, the writer waits for exactly 40 bytes from the client before it answers.
        // From then on the drainer discards whatever the client writes, so the client's writes
        // never fill the socket.
        writer = std::thread([=] {
            client = ::accept(listener, nullptr, nullptr);
            if (login) {
                char digestLine[40];
                sendAll(client, "HELLO bench\n");
                if (::recv(client, digestLine, sizeof digestLine, MSG_WAITALL) != sizeof digestLine)
                    return;
            }
            drainer = std::thread([this] {
                char sink[65536];
                while (::recv(client, sink, sizeof sink, 0) > 0) { }
            });
            if (login)
                sendAll(client, "PASSWD OK\n" + setups);
            for (int round = 0; round < rounds; ++round) {
                // Spins until go() has been called more times than this round's number, so that
                // each round is timed from its release.
                while (released.load() <= round)
                    std::this_thread::yield();
                sendAll(client, values);
                QByteArray end = endLine;
                // The end line is copied before % is replaced, because the captured endLine is
                // const in the lambda. Round 2 of the client's controller sends "OUTPUT-LABEL 7
                // done2".
                sendAll(client, end.replace('%', QByteArray::number(round)));
            }
        });
    }
    void go() { ++released; }

private:
    int listener = -1;
    int client = -1;
    // Shared between the main thread, which raises it, and the writer thread, which reads it.
    std::atomic<int> released { 0 };
    std::thread writer;
    std::thread drainer;
};

struct Spread
{
    double median;
    double lowest;
    double highest;
};

// Takes the samples by value and sorts the copy; it needs at least one sample.
Spread spreadOf(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return { samples[samples.size() / 2], samples.front(), samples.back() };
}

// Counts the time spent repainting, so that it can be taken out of the reader's figure.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;
    // Only UpdateRequest events delivered to widgets are timed and counted; every other event goes
    // straight through.
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (event->type() != QEvent::UpdateRequest || !receiver->isWidgetType())
            return QApplication::notify(receiver, event);
        QElapsedTimer timer;
        timer.start();
        const bool handled = QApplication::notify(receiver, event);
        repaintNs += timer.nsecsElapsed();
        ++repaints;
        return handled;
    }
    qint64 repaintNs = 0;
    int repaints = 0;
};

// Pumps the event loop in slices of at most 10 ms, because both readers and the window run in this
// thread. It returns false once timeoutMs has passed with the predicate still false.
template<typename Predicate> bool waitUntil(Predicate done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    // The platform is chosen when the application is built, so this must come before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    const QByteArray controllerAddress
        = TestNet::addressText(TestNet::Host::ReaderBench).toLatin1();
    const QByteArray leanAddress = TestNet::addressText(TestNet::Host::LeanReaderBench).toLatin1();
    // The address is written into the sandboxed settings before the window is created, so the
    // window finds it.
    SettingsSandbox sandbox;
    QSettings(QStringLiteral("VOSKA"), QStringLiteral("Torvane"))
        .setValue(QStringLiteral("ip"), QString::fromLatin1(controllerAddress));

    const QByteArray values = valueLines();
    Controller controller(controllerAddress.constData());
    controller.start(true, setupLines(), values, "OUTPUT-LABEL 7 done%\n");
    Controller leanController(leanAddress.constData());
    // The lean controller skips the login and ends each round with "END", which LeanReader counts.
    leanController.start(false, QByteArray(), values, "END\n");

    MainWindow window;
    auto *status = window.findChild<QLabel *>(QStringLiteral("statusLabel"));
    if (!waitUntil([status] { return status->text() == QLatin1String("Connected ADMIN"); }, 10000))
        qFatal("no login");
    // The pages are filled once the window has started, before the login's replies are read.
    auto *data = window.findChild<QWidget *>(QStringLiteral("dataWidget"));
    auto *doneButton = window.findChild<QPushButton *>(QStringLiteral("outputButton8"));
    if (!data || !doneButton)
        qFatal("the window's pages were not filled");
    // Counts the page's direct child widgets minus one.
    const auto shownChannels = [data] {
        // Everything on the page but the "ADD" button.
        return int(data->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size()) - 1;
    };
    // The result is not checked; at most 3 s are given for the widgets to appear.
    waitUntil([&] { return shownChannels() >= channelCount; }, 3000);
    // The reader alone: no polls written while it runs.
    window.findChild<QTimer *>(QStringLiteral("dataPollingTimer"))->stop();
    window.findChild<QTabWidget *>(QStringLiteral("mainTabs"))->setCurrentIndex(4);
    // A predicate that is never true makes this a plain 200 ms of event processing after the page
    // switch.
    waitUntil([] { return false; }, 200);

    LeanReader lean;
    lean.connectTo(leanAddress.constData());

    std::vector<double> clientNs, clientWithoutRepaintsNs, leanNs;
    int repaints = 0;
    // Each round times the client and then the lean reader on the same bytes, so both see the same
    // conditions as the run goes on.
    for (int round = 0; round < rounds; ++round) {
        app.repaintNs = 0;
        app.repaints = 0;
        QElapsedTimer timer;
        timer.start();
        controller.go();
        // The wait expects the round's end line to set the button's text to "F8\ndone<round>",
        // which marks the end of the client's round.
        const QString done = QStringLiteral("F8\ndone%1").arg(round);
        if (!waitUntil([&] { return doneButton->text() == done; }, 600000))
            qFatal("the reader did not finish");
        clientNs.push_back(double(timer.nsecsElapsed()));
        // Repaints are taken out of the same round's total, using the times that TimedApplication
        // collected since the counters were reset.
        clientWithoutRepaintsNs.push_back(clientNs.back() - double(app.repaintNs));
        repaints += app.repaints;

        timer.start();
        leanController.go();
        if (!waitUntil([&] { return lean.roundDone(); }, 600000))
            qFatal("the lean reader did not finish");
        lean.nextRound();
        leanNs.push_back(double(timer.nsecsElapsed()));
    }

    // Converts a round's nanoseconds to lines a second; for example, 0.5e9 ns gives 2 M lines/s.
    // The slowest round is the highest time, so it is printed first as the low end.
    const auto perSecond = [](double ns) { return lineCount / (ns / 1e9); };
    const Spread client = spreadOf(clientNs);
    const Spread clientAlone = spreadOf(clientWithoutRepaintsNs);
    const Spread baseline = spreadOf(leanNs);
    std::printf("reply reader, %d CHANNEL lines (%.1f MiB) per round for %d channels (%d shown) "
                "over loopback, %d alternating rounds (median, slowest-fastest):\n",
                lineCount, values.size() / 1048576.0, channelCount, shownChannels(), rounds);
    std::printf("  client         %.2f M lines/s (%.2f-%.2f), %d repaints in all\n",
                perSecond(client.median) / 1e6, perSecond(client.highest) / 1e6,
                perSecond(client.lowest) / 1e6, repaints);
    std::printf("  client, repaints taken out %.2f M lines/s (%.2f-%.2f)\n",
                perSecond(clientAlone.median) / 1e6, perSecond(clientAlone.highest) / 1e6,
                perSecond(clientAlone.lowest) / 1e6);
    std::printf("  lean Qt reader %.2f M lines/s (%.2f-%.2f)\n", perSecond(baseline.median) / 1e6,
                perSecond(baseline.highest) / 1e6, perSecond(baseline.lowest) / 1e6);
    // Both ratios divide by the lean reader's median, so a value above 2 misses the goal.
    std::printf("  client / lean: %.2fx the time per line, %.2fx without repaints (goal at most "
                "2x)\n",
                client.median / baseline.median, clientAlone.median / baseline.median);
    return lean.checksum() == 0.5 ? 1 : 0;
}
