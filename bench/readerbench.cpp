// Throughput of the client's reply reader: one million "CHANNEL key value" lines for 200 shown
// channels, written by a controller thread into a loopback socket and read by a real main window
// on the "DATA" page, against a minimal loop over the same bytes (split lines at LF, words at
// spaces, percent-decode the key, parse the value). Repaints are timed apart.

#include "mainwindow.h"
#include "protocol.h"
#include "settingssandbox.h"
#include "testnet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
const QByteArray controllerAddressText =
    TestNet::addressText(TestNet::Host::ReaderBench).toLatin1();
const char *const controllerAddress = controllerAddressText.constData();
constexpr int channelCount = 200;
constexpr int lineCount = 1000000;

QByteArray channelKey(int channel)
{
    // Half the keys need decoding, as keys with spaces do.
    return channel % 2 ? QByteArray("engine%20") + QByteArray::number(channel)
                       : QByteArray("rig_") + QByteArray::number(channel);
}

QByteArray valueLines()
{
    QByteArray lines;
    lines.reserve(lineCount * 28);
    for (int line = 0; line < lineCount; ++line) {
        const int channel = line % channelCount;
        lines += "CHANNEL " + channelKey(channel) + ' '
            + QByteArray::number(channel * 10.0 + (line % 977) * 0.125, 'f', 3) + '\n';
    }
    return lines;
}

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

// The baseline: the least a reader of these lines has to do.
double minimalLoop(const QByteArray &bytes, std::size_t &linesSeen)
{
    double sum = 0;
    std::string key;
    const char *at = bytes.constData();
    const char *const end = at + bytes.size();
    while (const char *lineEnd = static_cast<const char *>(std::memchr(at, '\n', end - at))) {
        std::string_view words[3];
        int count = 0;
        const char *word = at;
        for (const char *c = at; c <= lineEnd && count < 3; ++c) {
            if (c == lineEnd || *c == ' ') {
                words[count++] = std::string_view(word, std::size_t(c - word));
                word = c + 1;
            }
        }
        if (count == 3 && words[0] == "CHANNEL") {
            key.clear();
            const std::string_view encoded = words[1];
            for (std::size_t i = 0; i < encoded.size(); ++i) {
                if (encoded[i] == '%' && i + 2 < encoded.size()) {
                    key += char(std::stoi(std::string(encoded.substr(i + 1, 2)), nullptr, 16));
                    i += 2;
                } else {
                    key += encoded[i];
                }
            }
            double value = 0;
            std::from_chars(words[2].data(), words[2].data() + words[2].size(), value);
            sum += value + double(key.size());
            ++linesSeen;
        }
        at = lineEnd + 1;
    }
    return sum;
}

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
    Controller()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in where {};
        where.sin_family = AF_INET;
        where.sin_port = htons(Protocol::port);
        inet_pton(AF_INET, controllerAddress, &where.sin_addr);
        if (::bind(listener, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0
            || ::listen(listener, 1) != 0)
            qFatal("cannot listen on %s", controllerAddress);
    }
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

    // Greets, accepts any password, sends the setups, then waits for go() to send the values.
    void start(QByteArray setups, QByteArray values)
    {
        writer = std::thread([this, setups = std::move(setups), values = std::move(values)] {
            client = ::accept(listener, nullptr, nullptr);
            char digestLine[40];
            sendAll(client, "HELLO bench\n");
            if (::recv(client, digestLine, sizeof digestLine, MSG_WAITALL) != sizeof digestLine)
                return;
            drainer = std::thread([this] {
                char sink[65536];
                while (::recv(client, sink, sizeof sink, 0) > 0) { }
            });
            sendAll(client, "PASSWD OK\n" + setups);
            while (!going.load())
                std::this_thread::yield();
            sendAll(client, values);
            sendAll(client, "OUTPUT-LABEL 7 done\n");
        });
    }
    void go() { going.store(true); }

private:
    int listener = -1;
    int client = -1;
    std::atomic<bool> going { false };
    std::thread writer;
    std::thread drainer;
};

// Counts the time spent repainting, so that it can be taken out of the reader's figure.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;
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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    SettingsSandbox sandbox;
    QSettings(QStringLiteral("VOSKA"), QStringLiteral("Torvane"))
        .setValue(QStringLiteral("ip"), QString::fromLatin1(controllerAddress));

    const QByteArray values = valueLines();
    std::size_t baselineLines = 0;
    double baselineNs = 1e300;
    double checksum = 0;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        std::size_t seen = 0;
        checksum += minimalLoop(values, seen);
        baselineNs = std::min(baselineNs, double(timer.nsecsElapsed()));
        baselineLines = seen;
    }

    Controller controller;
    controller.start(setupLines(), values);
    MainWindow window;
    auto *status = window.findChild<QLabel *>(QStringLiteral("statusLabel"));
    auto *data = window.findChild<QWidget *>(QStringLiteral("dataWidget"));
    auto *doneButton = window.findChild<QPushButton *>(QStringLiteral("outputButton8"));
    const auto shownChannels = [data] {
        // Everything on the page but the "ADD" button.
        return int(data->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size()) - 1;
    };
    if (!waitUntil([status] { return status->text() == QLatin1String("Connected ADMIN"); }, 10000))
        qFatal("no login");
    waitUntil([&] { return shownChannels() >= channelCount; }, 3000);
    // The reader alone: no polls written while it runs.
    window.findChild<QTimer *>(QStringLiteral("dataPollingTimer"))->stop();
    window.findChild<QTabWidget *>(QStringLiteral("mainTabs"))->setCurrentIndex(4);
    waitUntil([] { return false; }, 200);

    app.repaintNs = 0;
    app.repaints = 0;
    QElapsedTimer timer;
    timer.start();
    controller.go();
    if (!waitUntil([doneButton] { return doneButton->text() == QLatin1String("F8\ndone"); },
                   600000))
        qFatal("the reader did not finish");
    const double readerNs = double(timer.nsecsElapsed());

    const double withoutRepaints = readerNs - double(app.repaintNs);
    const double readerRate = lineCount / (withoutRepaints / 1e9);
    const double baselineRate = double(baselineLines) / (baselineNs / 1e9);
    std::printf("reply reader, %d CHANNEL lines (%.1f MiB) for %d channels (%d shown) over "
                "loopback:\n"
                "  client %.0f lines/s without repaints (%d repaints took %.0f ms of %.0f ms), "
                "minimal loop %.0f lines/s: %.2fx slower (goal within 3x)\n",
                lineCount, values.size() / 1048576.0, channelCount, shownChannels(), readerRate,
                app.repaints, app.repaintNs / 1e6, readerNs / 1e6, baselineRate,
                baselineRate / readerRate);
    return checksum == 0.5 ? 1 : 0;
}
