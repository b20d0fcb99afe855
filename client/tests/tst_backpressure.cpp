// The reply reader under pressure: slices that let the event loop run, no re-entry from a modal
// dialog, nothing of a connection left for the next, and a controller that floods or never reads
// held back by the socket's bounds instead of our memory.

#include "channelwidget.h"
#include "fakecontroller.h"
#include "linereader.h"
#include "mainwindow.h"
#include "protocol.h"
#include "protocollimits.h"
#include "sanitizers.h"
#include "replyreader.h"
#include "selectiondialog.h"
#include "settingssandbox.h"
#include "stallclock.h"
#include "testnet.h"
#include "tickgapprobe.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace {
namespace Limits = Protocol::Limits;

const QString controllerAddress = TestNet::addressText(TestNet::Host::Backpressure);
const QString deafControllerAddress = TestNet::addressText(TestNet::Host::BackpressureDeaf);

// Waits on the event loop itself: QTest::qWaitFor sleeps between looks, which would pace a
// socket with a bounded buffer at one buffer per sleep. The time-out counts on the stall clock,
// so the floods' long waits are not used up by a machine busy with other work.
template<typename Predicate> bool waitUntil(Predicate done, int timeoutMs = 10000)
{
    const StallClock clock;
    QTimer heartbeat;
    heartbeat.start(20);
    while (!done()) {
        // The wall clock is never behind the stall clock, and far cheaper to read.
        if (clock.wallElapsedMs() >= timeoutMs && clock.elapsedMs() >= timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A client socket, bounded like the window's, and the peer it is connected to.
class LoopbackPair
{
public:
    LoopbackPair()
    {
        server.listen(TestNet::address(TestNet::Host::BackpressurePair), 0);
        client.setReadBufferSize(Limits::socketReadBufferBytes);
    }

    bool connect()
    {
        client.connectToHost(server.serverAddress(), server.serverPort());
        if (!client.waitForConnected(5000) || !server.waitForNewConnection(5000))
            return false;
        peer.reset(server.nextPendingConnection());
        return peer != nullptr;
    }
    // Until the client's socket holds count bytes, with nobody reading them.
    bool waitForBuffered(qint64 count)
    {
        return waitUntil([this, count] { return client.bytesAvailable() >= count; });
    }

    QTcpServer server;
    QTcpSocket client;
    std::unique_ptr<QTcpSocket> peer;
};

QByteArray numberedLines(int count)
{
    QByteArray lines;
    for (int i = 0; i < count; ++i)
        lines += QByteArray::number(i) + '\n';
    return lines;
}

QByteArray setupReply(const QByteArray &key)
{
    return "CHANNEL-SETUP " + key + ' '
        + QByteArrayLiteral("<channel unitType=\"0\" decimals=\"2\"/>").toBase64() + '\n';
}

// Runs action once on each picker shown from now on, inside its modal loop, until it returns false.
void whilePickersShown(std::function<bool(SelectionDialog *)> action)
{
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        auto *dialog = qobject_cast<SelectionDialog *>(QApplication::activeModalWidget());
        if (!dialog || dialog->property("seen").toBool())
            return;
        dialog->setProperty("seen", true);
        if (!action(dialog)) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start(10);
}

// Counts the window's reports of unparsable values for the keys seq0, seq1, ... and checks that
// they come in that order; every other message goes on to the previous handler.
class SequenceRecorder
{
public:
    SequenceRecorder()
    {
        current = this;
        previous = qInstallMessageHandler(&SequenceRecorder::handler);
    }
    ~SequenceRecorder()
    {
        qInstallMessageHandler(previous);
        current = nullptr;
    }
    SequenceRecorder(const SequenceRecorder &) = delete;
    SequenceRecorder &operator=(const SequenceRecorder &) = delete;

    int count() const { return seen; }
    bool inOrder() const { return ordered; }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        static const QString prefix = QStringLiteral("Error parsing value for channel \"seq");
        if (type == QtDebugMsg && current && message.startsWith(prefix)) {
            const int number = message.mid(prefix.size()).chopped(1).toInt();
            current->ordered = current->ordered && number == current->seen;
            ++current->seen;
            return;
        }
        if (current && current->previous)
            current->previous(type, context, message);
    }

    static inline SequenceRecorder *current = nullptr;
    QtMessageHandler previous = nullptr;
    int seen = 0;
    bool ordered = true;
};

// A controller that stops taking what the client sends once a few bytes have arrived: its socket
// reads one byte and then no more, so the kernel's buffers fill and the client's output backs up.
class DeafController
{
public:
    explicit DeafController(const QString &address)
    {
        server.listen(QHostAddress(address), Protocol::port);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            peer = server.nextPendingConnection();
            peer->setReadBufferSize(1);
            // Small, so that the client backs up soon, yet above one segment: a window smaller
            // than that is never announced again once it has closed.
            peer->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 256 * 1024);
        });
    }
    bool isListening() const { return server.isListening(); }
    bool waitForClient()
    {
        return waitUntil([this] { return peer != nullptr; });
    }
    void send(const QByteArray &bytes) { peer->write(bytes); }
    // From now on takes everything, what is waiting first.
    void startReading()
    {
        peer->setReadBufferSize(0);
        QObject::connect(peer, &QTcpSocket::readyRead, peer,
                         [this] { received += peer->readAll(); });
        received += peer->readAll();
    }
    bool isConnected() const { return peer && peer->state() == QAbstractSocket::ConnectedState; }

    QByteArray received;

private:
    QTcpServer server;
    QPointer<QTcpSocket> peer;
};
// A controller that takes what the client sends at a bounded pace: at most one chunk every few
// milliseconds, far less than a round of polls with long keys. It records only the polls: how
// often each numbered key ("p0000...", "p0001", ...) was asked for, counted from the end of a
// round (the last key's poll) on, and whether a round ever ended with a shown key asked for
// fewer times than the last key.
class SlowReadingController
{
public:
    static constexpr qint64 chunkBytes = 128 * 1024;
    static constexpr int chunkIntervalMs = 10;

    SlowReadingController(const QString &address, int keyCount) : polls(keyCount, 0)
    {
        server.listen(QHostAddress(address), Protocol::port);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            peer = server.nextPendingConnection();
            peer->setReadBufferSize(chunkBytes);
            peer->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 256 * 1024);
        });
        QObject::connect(&pace, &QTimer::timeout, &pace, [this] {
            if (peer)
                take(peer->read(chunkBytes));
        });
        pace.start(chunkIntervalMs);
    }
    bool isListening() const { return server.isListening(); }
    bool waitForClient()
    {
        return waitUntil([this] { return peer != nullptr; });
    }
    void send(const QByteArray &bytes) { peer->write(bytes); }
    bool isConnected() const { return peer && peer->state() == QAbstractSocket::ConnectedState; }
    // Counts afresh from the end of the round under way.
    void countFromNextRound() { waiting = true; }
    bool isCounting() const { return !waiting; }
    // The key is no longer shown: its polls no longer count.
    void forgetKey(int number) { polls[number] = removed; }
    // The fewest polls of a shown key; none while waiting for a round to end.
    int fewestPolls() const
    {
        if (waiting)
            return 0;
        int fewest = std::numeric_limits<int>::max();
        for (const int count : polls)
            fewest = count == removed ? fewest : qMin(fewest, count);
        return fewest;
    }
    // The most by which the shown keys' counts differed whenever a chunk had been read: as long
    // as no key is left out of a round or asked for twice, it is at most 1.
    int widestSpread() const { return widest; }
    // Rounds that ended with some shown key asked for fewer times than the last one.
    int shortRounds() const { return roundsShort; }

private:
    void take(const QByteArray &bytes)
    {
        partial += bytes;
        qsizetype start = 0;
        for (qsizetype end; (end = partial.indexOf('\n', start)) >= 0; start = end + 1) {
            const QByteArrayView line(partial.constData() + start, end - start);
            if (!line.startsWith("CHANNEL p") || line.size() < 13)
                continue;
            const int number = line.sliced(9, 4).toInt();
            if (number < 0 || number >= polls.size() || polls[number] == removed)
                continue;
            ++polls[number];
            if (number != polls.size() - 1)
                continue;
            if (waiting) {
                for (int &count : polls)
                    count = count == removed ? removed : 0;
                waiting = false;
                widest = 0;
                roundsShort = 0;
            } else if (fewestPolls() < polls.last()) {
                ++roundsShort;
            }
        }
        partial.remove(0, start);
        if (waiting)
            return;
        int most = 0;
        for (const int count : polls)
            most = qMax(most, count);
        widest = qMax(widest, most - fewestPolls());
    }

    static constexpr int removed = -1;
    QTcpServer server;
    QPointer<QTcpSocket> peer;
    QTimer pace;
    QByteArray partial;
    QList<int> polls;
    bool waiting = true;
    int widest = 0;
    int roundsShort = 0;
};
} // namespace

class TestBackPressure : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void slicesAreBoundedAndLetTheEventLoopRun();
    void neverReenteredFromANestedLoop();
    void connectionLeftoversAreDropped_data();
    void connectionLeftoversAreDropped();

    void pollsWaitWhileOutputIsCongested();
    void restoreRequestsWaitBelowTheCeiling();
    void pollRoundsOfLongKeysStayBelowTheCeiling();
    void pollingKeepsItsCadenceDuringAFlood();
    void pickerLeavesRepliesInTheKernelAndInOrder();
    void controllerThatNeverReads();

private:
    void startWindow(const QString &address);
    [[nodiscard]] bool startLoggedInWithProbe();
    template<typename T> T *child(const QString &name) const
    {
        T *found = window->findChild<T *>(name);
        if (!found)
            qFatal("no child %s", qPrintable(name));
        return found;
    }

    std::unique_ptr<SettingsSandbox> sandbox;
    std::unique_ptr<FakeController> controller;
    std::unique_ptr<MainWindow> window;

private slots:
    void sliceEndsAtItsLimits_data();
    void sliceEndsAtItsLimits();
};

void TestBackPressure::init()
{
    sandbox = std::make_unique<SettingsSandbox>();
}

void TestBackPressure::cleanup()
{
    window.reset();
    controller.reset();
    sandbox.reset();
}

void TestBackPressure::startWindow(const QString &address)
{
    QSettings(QStringLiteral("VOSKA"), QStringLiteral("Torvane"))
        .setValue(QStringLiteral("ip"), address);
    window = std::make_unique<MainWindow>();
}

bool TestBackPressure::startLoggedInWithProbe()
{
    controller = std::make_unique<FakeController>(controllerAddress);
    if (!controller->isListening()) {
        qWarning("the controller's address is taken");
        return false;
    }
    startWindow(controllerAddress);
    if (!controller->waitForClient() || !controller->logIn()
        || !controller->waitForText("OUTPUT-LABEL 7\n")) {
        qWarning("the window did not connect and log in");
        return false;
    }
    controller->send(setupReply("probe"));
    if (!controller->waitForText("CHANNEL probe\n")) {
        qWarning("the probe channel is not polled");
        return false;
    }
    controller->takeReceived();
    return true;
}

void TestBackPressure::slicesAreBoundedAndLetTheEventLoopRun()
{
    LoopbackPair pair;
    QVERIFY(pair.connect());
    const int total = 3 * Limits::readerSliceLines + 5;
    int handled = 0;
    int inSlice = 0;
    bool ordered = true;
    bool eventLoopRan = true;
    bool sliceFollowedSlice = false;
    QList<int> slices;
    QObject context;
    ReplyReader reader(
        &pair.client,
        [&](QByteArrayView line) {
            if (inSlice == 0 && !eventLoopRan)
                sliceFollowedSlice = true;
            ordered = ordered && line == QByteArray::number(handled);
            ++handled;
            ++inSlice;
        },
        [&] {
            slices.append(inSlice);
            inSlice = 0;
            eventLoopRan = false;
            QMetaObject::invokeMethod(
                &context, [&] { eventLoopRan = true; }, Qt::QueuedConnection);
        },
        nullptr);

    // Everything is in the socket before the reader starts: one call could take all of it.
    const QByteArray lines = numberedLines(total);
    pair.peer->write(lines);
    QVERIFY(pair.waitForBuffered(lines.size()));
    reader.readAvailable();
    QVERIFY(waitUntil([&] { return handled == total; }));

    QVERIFY(ordered);
    QVERIFY2(!sliceFollowedSlice, "a slice began before the event loop had run");
    QVERIFY(slices.size() >= 4);
    QVERIFY(*std::max_element(slices.cbegin(), slices.cend()) <= Limits::readerSliceLines);
}

void TestBackPressure::neverReenteredFromANestedLoop()
{
    LoopbackPair pair;
    QVERIFY(pair.connect());
    QList<QByteArray> handled;
    int depth = 0;
    int deepest = 0;
    ReplyReader *readerInUse = nullptr;
    ReplyReader reader(
        &pair.client,
        [&](QByteArrayView line) {
            deepest = qMax(deepest, ++depth);
            handled.append(line.toByteArray());
            if (line == "modal") {
                // A dialog's loop: new data arrives (its readyRead reaches the reader) and the
                // reader is called once more by hand.
                pair.peer->write("d\ne\n");
                waitUntil([&] { return pair.client.bytesAvailable() >= 4; });
                readerInUse->readAvailable();
                QTest::qWait(20);
            }
            --depth;
        },
        [] {}, nullptr);
    readerInUse = &reader;

    // Fillers of one whole slice put the dialog into a slice that the continuation started.
    QByteArray lines;
    QList<QByteArray> expected;
    for (int i = 0; i < Limits::readerSliceLines; ++i) {
        lines += "f\n";
        expected.append("f");
    }
    lines += "a\nmodal\nb\nc\n";
    expected += { "a", "modal", "b", "c", "d", "e" };
    pair.peer->write(lines);
    QVERIFY(pair.waitForBuffered(lines.size()));
    connect(&pair.client, &QTcpSocket::readyRead, &reader, &ReplyReader::readAvailable);
    reader.readAvailable();
    QVERIFY(waitUntil([&] { return handled.size() >= expected.size(); }));
    QTest::qWait(20);

    QCOMPARE(deepest, 1);
    QCOMPARE(handled, expected);
}

enum class Reset { Abort, PeerClosedThenConnect, HandlerReconnects };

void TestBackPressure::connectionLeftoversAreDropped_data()
{
    QTest::addColumn<int>("reset");
    QTest::addColumn<QByteArray>("firstConnection");
    QTest::addColumn<QList<QByteArray>>("lines");
    using Lines = QList<QByteArray>;
    QTest::newRow("partial line, then abort and a new connection")
        << int(Reset::Abort) << QByteArray("a\nHEL") << Lines { "a", "LO" };
    QTest::newRow("partial line, the peer closes, then a new connection")
        << int(Reset::PeerClosedThenConnect) << QByteArray("a\nHEL") << Lines { "a", "LO" };
    // The rest of the first connection's lines were already read into the reader's buffer.
    QTest::newRow("a handler reconnects with lines of the old connection read ahead")
        << int(Reset::HandlerReconnects) << QByteArray("a\nreconnect\nb\nc\nHEL")
        << Lines { "a", "reconnect", "LO" };
}

void TestBackPressure::connectionLeftoversAreDropped()
{
    QFETCH(int, reset);
    QFETCH(QByteArray, firstConnection);
    QFETCH(QList<QByteArray>, lines);
    LoopbackPair pair;
    QVERIFY(pair.connect());
    const auto reconnect = [&pair] {
        pair.client.connectToHost(pair.server.serverAddress(), pair.server.serverPort());
        return pair.client.waitForConnected(5000) && pair.server.waitForNewConnection(5000);
    };
    QList<QByteArray> handled;
    bool reconnected = false;
    ReplyReader reader(
        &pair.client,
        [&](QByteArrayView line) {
            handled.append(line.toByteArray());
            if (line == "reconnect") {
                pair.client.abort();
                reconnected = reconnect();
            }
        },
        [] {}, nullptr);
    connect(&pair.client, &QTcpSocket::readyRead, &reader, &ReplyReader::readAvailable);

    pair.peer->write(firstConnection);
    if (Reset(reset) == Reset::HandlerReconnects) {
        QVERIFY(waitUntil([&] { return reconnected; }));
    } else {
        QVERIFY(waitUntil([&] { return reader.bufferedInputBytes() == 3; }));
        if (Reset(reset) == Reset::Abort) {
            pair.client.abort();
        } else {
            pair.peer->disconnectFromHost();
            QVERIFY(waitUntil(
                [&] { return pair.client.state() == QAbstractSocket::UnconnectedState; }));
        }
        QVERIFY(reconnect());
    }
    std::unique_ptr<QTcpSocket> second(pair.server.nextPendingConnection());
    QVERIFY(second);
    second->write("LO\n");
    QVERIFY(waitUntil([&] { return handled.size() >= lines.size(); }));
    QTest::qWait(20);
    QCOMPARE(handled, lines);
}

void TestBackPressure::pollsWaitWhileOutputIsCongested()
{
    DeafController deaf(deafControllerAddress);
    QVERIFY(deaf.isListening());
    startWindow(deafControllerAddress);
    QVERIFY(deaf.waitForClient());
    auto *reader = child<ReplyReader>(QStringLiteral("replyReader"));
    auto *status = child<QLabel>(QStringLiteral("statusLabel"));
    // Enough widgets that one tick of polls is far more than the slack of one answer.
    constexpr int widgets = 500;
    QByteArray setups;
    qint64 pollRound = 0;
    for (int i = 0; i < widgets; ++i) {
        setups += setupReply("w" + QByteArray::number(i));
        pollRound += Protocol::channelRequest(QStringLiteral("w%1").arg(i)).size();
    }
    deaf.send("HELLO x\nPASSWD OK\n" + setups);
    QVERIFY(waitUntil([status] { return status->text() == QLatin1String("Connected ADMIN"); }));
    constexpr int greetingCount = 250000;
    QByteArray greetings;
    for (int i = 0; i < greetingCount; ++i)
        greetings += "HELLO x\n";
    deaf.send(greetings);
    QVERIFY(waitUntil([reader] { return reader->isOutputCongested(); }, 60000));

    // Looked at right after each tick's polls: the output stays at its bound, tick after tick.
    // When the kernel has just taken some of it, a tick may find the output below its bound and
    // poll once before the reader tops it up again; polling on while congested adds a round at
    // every tick.
    int ticks = 0;
    qint64 mostUnsent = 0;
    connect(child<QTimer>(QStringLiteral("dataPollingTimer")), &QTimer::timeout, this, [&] {
        ++ticks;
        mostUnsent = qMax(mostUnsent, reader->unsentOutputBytes());
    });
    QVERIFY(waitUntil([&] { return ticks >= 20; }));
    QVERIFY2(mostUnsent <= Limits::unsentOutputBytes + pollRound + 64,
             qPrintable(QStringLiteral("%1 bytes unsent").arg(mostUnsent)));

    // Once the controller reads, every greeting is answered, and then the polls go on.
    const QByteArray answer
        = "PASSWD " + QCryptographicHash::hash(QByteArray(), QCryptographicHash::Sha256) + '\n';
    deaf.startReading();
    int answers = 0;
    qsizetype afterAnswers = 0;
    QVERIFY(waitUntil(
        [&] {
            for (qsizetype at; (at = deaf.received.indexOf(answer, afterAnswers)) >= 0;) {
                ++answers;
                afterAnswers = at + answer.size();
            }
            return answers == greetingCount + 1;
        },
        60000));
    QVERIFY(waitUntil([&] { return deaf.received.indexOf("CHANNEL w499\n", afterAnswers) >= 0; }));
    QVERIFY(deaf.isConnected());
}

void TestBackPressure::restoreRequestsWaitBelowTheCeiling()
{
    // More remembered keys than the page holds widgets, each of 1 KiB whose request is three
    // times that: 15 MB of requests, far more than the ceiling and what the kernel takes.
    const int remembered = int(Limits::channelWidgets) + 1000;
    const QString letters(509, QChar(0xE9));
    QStringList keys;
    QByteArray requests;
    for (int i = 0; i < remembered; ++i) {
        const QString number = QStringLiteral("r%1").arg(i, 5, 10, QLatin1Char('0'));
        keys.append(number + letters);
        if (i < Limits::channelWidgets)
            requests
                += "CHANNEL-SETUP " + number.toLatin1() + QByteArray("%C3%A9").repeated(509) + '\n';
    }
    const qint64 longestRequest = requests.indexOf('\n') + 1;
    // Written as the settings store writes a list, and with every other key the window would
    // store at its start: through the store, under the sanitizers, this file takes minutes.
    {
        QFile file(sandbox->clientSettingsFile());
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nalwaysOnTop=0\nip=" + deafControllerAddress.toLatin1()
                   + "\nchannelKeys=" + keys.join(QStringLiteral(", ")).toUtf8() + '\n');
    }

    DeafController deaf(deafControllerAddress);
    QVERIFY(deaf.isListening());
    window = std::make_unique<MainWindow>();
    QVERIFY(deaf.waitForClient());
    auto *reader = child<ReplyReader>(QStringLiteral("replyReader"));
    auto *status = child<QLabel>(QStringLiteral("statusLabel"));
    qint64 mostUnsent = 0;
    QTimer probe;
    connect(&probe, &QTimer::timeout, this,
            [&] { mostUnsent = qMax(mostUnsent, reader->unsentOutputBytes()); });
    probe.start(10);
    QTest::ignoreMessage(QtDebugMsg, "Remembered channel keys beyond 5000 not requested");
    deaf.send("HELLO x\nPASSWD OK\n");
    QVERIFY(waitUntil([status] { return status->text() == QLatin1String("Connected ADMIN"); }));
    mostUnsent = qMax(mostUnsent, reader->unsentOutputBytes());
    // A while with the controller deaf: what is unsent stays at the ceiling.
    QTest::qWait(500);
    QVERIFY2(mostUnsent > Limits::unsentOutputBytes
                 && mostUnsent <= Limits::unsentOutputBytes + longestRequest,
             qPrintable(QStringLiteral("%1 bytes unsent").arg(mostUnsent)));

    // Once the controller reads, every request below the bound arrives, in order, then the
    // labels.
    deaf.startReading();
    QByteArray labels;
    for (int i = 0; i < 8; ++i)
        labels += "OUTPUT-LABEL " + QByteArray::number(i) + '\n';
    const QByteArray expected = "PASSWD "
        + QCryptographicHash::hash(QByteArray(), QCryptographicHash::Sha256) + '\n' + requests
        + labels;
    QVERIFY2(waitUntil([&] { return deaf.received.size() >= expected.size(); }, 60000),
             qPrintable(
                 QStringLiteral("%1 of %2 bytes").arg(deaf.received.size()).arg(expected.size())));
    QVERIFY(deaf.received == expected);
    QVERIFY(deaf.isConnected());
}

void TestBackPressure::pollRoundsOfLongKeysStayBelowTheCeiling()
{
    // A full page of keys at their bound, each of whose polls is three times that once
    // percent-encoded: a round of 15 MB, which the controller takes at under 13 MB/s. Under the
    // sanitizers, where one save of such a page's keys takes minutes, 2,000 keys of plain
    // letters: a round of twice the ceiling.
    const int keyCount = underAddressSanitizer ? 2000 : int(Limits::channelWidgets);
    const QString letters
        = underAddressSanitizer ? QString(1018, QLatin1Char('y')) : QString(509, QChar(0xE9));
    QByteArray setups;
    qint64 longestRequest = 0;
    for (int i = 0; i < keyCount; ++i) {
        const QString key = QStringLiteral("p%1x").arg(i, 4, 10, QLatin1Char('0')) + letters;
        QCOMPARE(key.toUtf8().size(), Limits::keyBytes);
        setups += "CHANNEL-SETUP " + Protocol::percentEncode(key) + ' '
            + QByteArrayLiteral("<channel/>").toBase64() + '\n';
        longestRequest = qMax<qint64>(longestRequest, Protocol::channelRequest(key).size());
    }
    SlowReadingController slow(deafControllerAddress, keyCount);
    QVERIFY(slow.isListening());
    startWindow(deafControllerAddress);
    QVERIFY(slow.waitForClient());
    auto *reader = child<ReplyReader>(QStringLiteral("replyReader"));
    auto *status = child<QLabel>(QStringLiteral("statusLabel"));
    // Looked at right after each tick's polls, and between ticks.
    qint64 mostUnsent = 0;
    const auto look = [&] { mostUnsent = qMax(mostUnsent, reader->unsentOutputBytes()); };
    connect(child<QTimer>(QStringLiteral("dataPollingTimer")), &QTimer::timeout, this, look);
    QTimer probe;
    connect(&probe, &QTimer::timeout, this, look);
    probe.start(1);

    slow.send("HELLO x\nPASSWD OK\n" + setups);
    QVERIFY(waitUntil([status] { return status->text() == QLatin1String("Connected ADMIN"); }));
    QVERIFY(waitUntil([&] { return window->findChildren<ChannelWidget *>().size() == keyCount; },
                      120000));
    // From the end of a round over the full page on (polls sent while it filled are still on
    // their way): every channel has its turn, round after round, while the output stays at its
    // ceiling.
    slow.countFromNextRound();
    QElapsedTimer rounds;
    rounds.start();
    QVERIFY2(
        waitUntil([&] { return slow.fewestPolls() >= 1; }, 120000),
        qPrintable(QStringLiteral("%1 polls of the least polled key").arg(slow.fewestPolls())));
    qInfo("a round over the full page in %lld ms; at most %lld bytes unsent (ceiling %lld, "
          "longest request %lld)",
          rounds.elapsed(), mostUnsent, Limits::unsentOutputBytes, longestRequest);
    QCOMPARE(slow.widestSpread(), 1);
    QCOMPARE(slow.shortRounds(), 0);

    // Each change saves the remembered keys, which under the sanitizers takes tens of seconds
    // for a page of long keys: the changes are made in the normal build only.
    if (!underAddressSanitizer) {
        // Widgets removed and moved between ticks, while rounds are cut short (the last one never):
        // the rest keep their turns. A widget moved across the round's place may be asked for once
        // more in that round, but none is left out.
        QHash<int, ChannelWidget *> byNumber;
        for (ChannelWidget *widget : window->findChildren<ChannelWidget *>())
            byNumber.insert(widget->key().mid(1, 4).toInt(), widget);
        slow.countFromNextRound();
        QVERIFY(waitUntil([&] { return slow.isCounting(); }, 120000));
        // Twenty of each, spread over the column.
        const int changeCount = 20;
        const int changeStep = keyCount / (changeCount + 1);
        int changes = 0;
        QTimer turns;
        connect(&turns, &QTimer::timeout, this, [&] {
            if (changes == changeCount)
                return;
            const int removed = changes * changeStep + 3;
            if (ChannelWidget *widget = byNumber.take(removed))
                emit widget->signal_removeRequest();
            slow.forgetKey(removed);
            if (ChannelWidget *widget = byNumber.value(changes * changeStep + changeStep / 2))
                emit widget->signal_moveUpDown(changes % 2 == 0 ? -1 : 1);
            ++changes;
        });
        turns.start(37);
        QVERIFY(waitUntil([&] { return changes >= changeCount; }, 60000));
        turns.stop();
        QVERIFY(waitUntil([&] { return slow.fewestPolls() >= 2; }, 120000));
        QCOMPARE(slow.shortRounds(), 0);
    }

    QVERIFY2(mostUnsent > Limits::unsentOutputBytes
                 && mostUnsent <= Limits::unsentOutputBytes + longestRequest,
             qPrintable(QStringLiteral("%1 bytes unsent").arg(mostUnsent)));
    QVERIFY(slow.isConnected());
}

void TestBackPressure::pollingKeepsItsCadenceDuringAFlood()
{
    QVERIFY(startLoggedInWithProbe());
    QByteArray flood;
    const QByteArray value = "CHANNEL probe 1.5\n";
    flood.reserve(1000000 * value.size() + 32);
    for (int i = 0; i < 1000000; ++i)
        flood += value;
    flood += "OUTPUT-LABEL 7 end\n";
    auto *f8 = child<QPushButton>(QStringLiteral("outputButton8"));

    const TickGapProbe probe(child<QTimer>(QStringLiteral("dataPollingTimer")));
    controller->send(flood);
    QVERIFY(waitUntil([f8] { return f8->text() == QLatin1String("F8\nend"); }, 120000));
    const qint64 longestGap = probe.longestGapMs();
    const int ticksDuringFlood = probe.ticks();
    const qint64 floodMs = probe.elapsedMs();

    qInfo("longest poll gap %lld ms (wall clock %lld ms) during a flood of %lld ms", longestGap,
          probe.longestWallGapMs(), floodMs);
    QVERIFY2(longestGap < 500,
             qPrintable(QStringLiteral("polling stalled %1 ms during a flood of %2 ms")
                            .arg(QString::number(longestGap), QString::number(floodMs))));
    // Each tick polled the probe while the flood was read.
    QVERIFY(controller->waitForBytes(ticksDuringFlood * qsizetype(sizeof "CHANNEL probe\n" - 1)));
    QVERIFY(controller->hasClient());
}

void TestBackPressure::pickerLeavesRepliesInTheKernelAndInOrder()
{
    QVERIFY(startLoggedInWithProbe());
    auto *reader = child<ReplyReader>(QStringLiteral("replyReader"));
    SequenceRecorder recorder;

    // Far more than the socket's buffer and the kernel's together, with a second picker halfway.
    const QByteArray padding(200, 'x');
    const int total = 120000;
    const qint64 longestLine = 220;
    QByteArray flood = "LIST-CHANNELS a:A;b:B\n";
    for (int i = 0; i < total; ++i) {
        flood += "CHANNEL seq" + QByteArray::number(i) + ' ' + padding + '\n';
        if (i == total / 2 - 1)
            flood += "LIST-CHANNELS c:C\n";
    }
    flood += "OUTPUT-LABEL 7 end\n";

    QList<int> handledWhileOpen;
    QList<int> handledAtClose;
    qint64 mostBuffered = 0;
    bool polledWhileOpen = false;
    whilePickersShown([&](SelectionDialog *dialog) {
        handledWhileOpen.append(recorder.count());
        const qsizetype polls = controller->received().count("CHANNEL probe\n");
        polledWhileOpen = waitUntil([&] {
            mostBuffered = qMax(mostBuffered, reader->bufferedInputBytes());
            return controller->received().count("CHANNEL probe\n") >= polls + 5;
        });
        handledAtClose.append(recorder.count());
        dialog->reject();
        return handledAtClose.size() < 2;
    });
    controller->send(flood);
    auto *f8 = child<QPushButton>(QStringLiteral("outputButton8"));
    QVERIFY(waitUntil([f8] { return f8->text() == QLatin1String("F8\nend"); }, 120000));

    QVERIFY(polledWhileOpen);
    QCOMPARE(handledWhileOpen, (QList<int> { 0, total / 2 }));
    QCOMPARE(handledAtClose, handledWhileOpen);
    QCOMPARE(recorder.count(), total);
    QVERIFY(recorder.inOrder());
    // The socket's buffer filled up to its bound, and no further: the rest waited in the kernel.
    QVERIFY2(mostBuffered >= Limits::socketReadBufferBytes
                 && mostBuffered
                     <= Limits::socketReadBufferBytes + LineReader::readChunkBytes + longestLine,
             qPrintable(QString::number(mostBuffered)));
    QVERIFY(controller->hasClient());
}

void TestBackPressure::controllerThatNeverReads()
{
    DeafController deaf(deafControllerAddress);
    QVERIFY(deaf.isListening());
    startWindow(deafControllerAddress);
    QVERIFY(deaf.waitForClient());
    auto *reader = child<ReplyReader>(QStringLiteral("replyReader"));
    auto *status = child<QLabel>(QStringLiteral("statusLabel"));
    deaf.send("HELLO x\nPASSWD OK\n" + setupReply("probe"));
    QVERIFY(waitUntil([status] { return status->text() == QLatin1String("Connected ADMIN"); }));

    // Each greeting asks for a 40-byte answer: far more than the kernel takes, once the
    // controller has stopped reading.
    const int greetings = 250000;
    QByteArray flood;
    for (int i = 0; i < greetings; ++i)
        flood += "HELLO x\n";
    deaf.send(flood);
    QVERIFY(waitUntil([reader] { return reader->isOutputCongested(); }, 60000));

    // Paused: while ticks go by, the output stays at the bound (whatever the kernel still takes
    // is topped up by answers, one line past the bound at most), however many greetings wait.
    const qint64 unsent = reader->unsentOutputBytes();
    int ticks = 0;
    connect(child<QTimer>(QStringLiteral("dataPollingTimer")), &QTimer::timeout, this,
            [&] { ++ticks; });
    QVERIFY(waitUntil([&] { return ticks >= 5; }));
    QVERIFY(unsent <= Limits::unsentOutputBytes + 64);
    QVERIFY(reader->unsentOutputBytes() <= Limits::unsentOutputBytes + 64);
    QVERIFY(reader->bufferedInputBytes()
            <= Limits::socketReadBufferBytes + LineReader::readChunkBytes);

    // The operator's command still goes out, after what is queued.
    const qint64 beforeCommand = reader->unsentOutputBytes();
    QTest::mouseClick(child<QPushButton>(QStringLiteral("startStopButton")), Qt::LeftButton);
    QCOMPARE(reader->unsentOutputBytes(), beforeCommand + qint64(sizeof "START-STOP\n" - 1));

    // Once the controller reads, every greeting is answered and nothing was lost.
    const QByteArray answer
        = "PASSWD " + QCryptographicHash::hash(QByteArray(), QCryptographicHash::Sha256) + '\n';
    deaf.startReading();
    QVERIFY2(waitUntil([&] { return deaf.received.count(answer) == greetings + 1; }, 60000),
             qPrintable(QStringLiteral("%1 answers, %2 bytes unsent")
                            .arg(QString::number(deaf.received.count(answer)),
                                 QString::number(reader->unsentOutputBytes()))));
    QVERIFY(deaf.received.contains("START-STOP\n"));
    QVERIFY(waitUntil([&] { return deaf.received.contains("CHANNEL probe\n"); }));
    QVERIFY(deaf.isConnected());
}

void TestBackPressure::sliceEndsAtItsLimits_data()
{
    QTest::addColumn<int>("lineLength");
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<int>("handlerMilliseconds");
    QTest::addColumn<int>("linesPerSlice");
    // Empty lines cost far less than a slice's time: only the line limit ends their slices.
    QTest::newRow("line limit") << 0 << 8 * Limits::readerSliceLines << 0
                                << Limits::readerSliceLines;
    // Each line long enough that the clock is read after it, and handled in longer than a
    // slice: only the time limit ends these slices, after one line each. Two such lines fit in
    // the socket's buffer, so a slice that went on past its time would take the second as well.
    QTest::newRow("time limit") << 31 * 4096 << 6 << 2 * Limits::readerSliceMilliseconds << 1;
}

void TestBackPressure::sliceEndsAtItsLimits()
{
    QFETCH(int, lineLength);
    QFETCH(int, lineCount);
    QFETCH(int, handlerMilliseconds);
    QFETCH(int, linesPerSlice);
    LoopbackPair pair;
    QVERIFY(pair.connect());
    // Counts the event loop's turns: between two slices it ticks at least once.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(0);

    int handled = 0;
    int inSlice = 0;
    int ticksAtSliceEnd = -1;
    bool loopRanBetweenSlices = true;
    bool intact = true;
    QList<int> slices;
    ReplyReader reader(
        &pair.client,
        [&](QByteArrayView line) {
            if (inSlice == 0 && ticks == ticksAtSliceEnd)
                loopRanBetweenSlices = false;
            intact = intact && line.size() == lineLength;
            ++handled;
            ++inSlice;
            if (handlerMilliseconds > 0)
                QTest::qSleep(handlerMilliseconds);
        },
        [&] {
            slices.append(inSlice);
            inSlice = 0;
            ticksAtSliceEnd = ticks;
        },
        nullptr);

    const QByteArray line = QByteArray(lineLength, 'x') + '\n';
    const QByteArray lines = line.repeated(lineCount);
    pair.peer->write(lines);
    // The first slice finds as much waiting as the socket holds.
    QVERIFY(pair.waitForBuffered(qMin<qint64>(lines.size(), Limits::socketReadBufferBytes)));
    connect(&pair.client, &QTcpSocket::readyRead, &reader, &ReplyReader::readAvailable);
    reader.readAvailable();
    QVERIFY(waitUntil([&] { return handled == lineCount; }));

    QVERIFY(intact);
    QCOMPARE(*std::max_element(slices.cbegin(), slices.cend()), linesPerSlice);
    QVERIFY2(loopRanBetweenSlices, "a slice began before the event loop had run");
}

QTEST_MAIN(TestBackPressure)
#include "tst_backpressure.moc"
