// The stand-in controller, driven over raw sockets the way the console drives it.

#include "../../controller-sim/simlimits.h"
#include "protocol.h"
#include "testnet.h"

#include <QCryptographicHash>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>
#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

const QHostAddress simAddress = TestNet::address(TestNet::Host::ControllerSim);
constexpr quint16 controllerPort = Protocol::port;
constexpr int timeoutMs = 5000;
const QByteArray timedOut = "<no line in time>";

QByteArray digestOf(const QByteArray &password)
{
    return QCryptographicHash::hash(password, QCryptographicHash::Sha256);
}

QList<QByteArray> words(const QByteArray &line)
{
    return line.split(' ');
}

#ifdef Q_OS_LINUX
// One field of /proc/PID/status in kB ("VmHWM" is the peak resident size), or -1.
qint64 statusKilobytes(qint64 pid, const QByteArray &field)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// User plus system CPU time of a process in seconds, from /proc/PID/stat.
double cpuSeconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // The command name in parentheses may hold spaces: count the fields after it.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong())
        / double(sysconf(_SC_CLK_TCK));
}
#endif

// Peers that guess passwords as fast as they are answered: each sends a burst of wrong digests
// after every greeting and connects again whenever the simulator closes it.
class Guessers : public QObject
{
public:
    Guessers(int count, const QByteArray &burst)
    {
        for (int i = 0; i < count; ++i) {
            auto *peer = new QTcpSocket(this);
            connect(peer, &QTcpSocket::readyRead, this, [this, peer, burst] {
                while (peer->canReadLine()) {
                    const QByteArray line = peer->readLine();
                    if (line.startsWith("HELLO ")) {
                        sent += peer->write(burst);
                    } else if (line == "PASSWD WRONG\n") {
                        ++checked;
                    } else if (line.startsWith("PASSWD ")) {
                        ++unchecked;
                    }
                }
            });
            connect(peer, &QTcpSocket::disconnected, this, [peer] { reconnect(peer); });
            connect(peer, &QTcpSocket::errorOccurred, this, [peer] {
                if (peer->state() == QAbstractSocket::UnconnectedState)
                    QTimer::singleShot(0, peer, [peer] { reconnect(peer); });
            });
            reconnect(peer);
        }
    }

    qint64 sent = 0; // bytes
    int checked = 0; // digests answered as wrong
    int unchecked = 0; // refused without a check

private:
    static void reconnect(QTcpSocket *peer)
    {
        peer->abort();
        peer->connectToHost(simAddress, controllerPort);
    }
};

// The load rows run at a size that keeps the suite quick on two cores and under the
// sanitizers; TORVANE_SIM_FULL_SIZE=1 runs them at the sizes the simulator is built for.
bool fullSize()
{
    return qEnvironmentVariableIntValue("TORVANE_SIM_FULL_SIZE") == 1;
}

#ifdef Q_OS_LINUX
// Nanoseconds that a thread has spent waiting for a CPU (the second field of its schedstat),
// or -1. Subtracted from a time that a busy machine would stretch; a stall of the thread
// itself is not hidden by it.
qint64 runQueueWaitNanoseconds(const QString &schedstatPath)
{
    QFile file(schedstatPath);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = file.readAll().trimmed().split(' ');
    return fields.size() >= 2 ? fields.at(1).toLongLong() : -1;
}

// Enough descriptors for the peers of a load row.
bool raiseFileLimit(rlim_t wanted)
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_cur >= wanted)
        return true;
    limit.rlim_cur = std::min(wanted, limit.rlim_max);
    return setrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= wanted;
}
#endif

// Logged-in peers on a thread of their own, each sending commands as fast as the simulator
// takes them and reading every reply, so that the test's own thread stays free to time a login.
class FloodThread : public QThread
{
public:
    FloodThread(int peerCount, const QByteArray &passwordDigest)
        : peers(peerCount), digest(passwordDigest)
    { }

    std::atomic<int> loggedIn { 0 };
    std::atomic<qint64> repliesRead { 0 };

protected:
    void run() override
    {
        QByteArray burst;
        while (burst.size() < 16 * 1024)
            burst += "CHANNEL-SETUP engine%2Fspeed\nCHANNEL temp%2Foil\nOUTPUT-LABEL 3\n"
                     "CHANNEL-SETUP bench%2Foutputs\n";
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        for (int i = 0; i < peers; ++i) {
            sockets.push_back(std::make_unique<QTcpSocket>());
            QTcpSocket *peer = sockets.back().get();
            const auto topUp = [peer, burst] {
                if (peer->bytesToWrite() < burst.size())
                    peer->write(burst);
            };
            QObject::connect(peer, &QTcpSocket::readyRead, peer, [this, peer, topUp] {
                while (peer->canReadLine()) {
                    const QByteArray line = peer->readLine();
                    if (line.startsWith("HELLO ")) {
                        peer->write("PASSWD " + digest + '\n');
                    } else if (line == "PASSWD OK\n") {
                        ++loggedIn;
                        peer->setProperty("loggedIn", true);
                        topUp();
                    } else {
                        ++repliesRead;
                    }
                }
            });
            QObject::connect(peer, &QTcpSocket::bytesWritten, peer, [peer, topUp] {
                if (peer->property("loggedIn").toBool())
                    topUp();
            });
            peer->connectToHost(simAddress, controllerPort);
        }
        exec();
    }

private:
    const int peers;
    const QByteArray digest;
};

// Peers that log in, poll one channel once and leave, again and again.
class LoginChurn : public QObject
{
public:
    LoginChurn(int count, const QByteArray &passwordDigest)
    {
        const QByteArray request = "PASSWD " + passwordDigest + "\nCHANNEL engine%2Fspeed\n";
        for (int i = 0; i < count; ++i) {
            auto *peer = new QTcpSocket(this);
            connect(peer, &QTcpSocket::readyRead, this, [this, peer, request] {
                while (peer->canReadLine()) {
                    const QByteArray line = peer->readLine();
                    if (line.startsWith("HELLO ")) {
                        sent += peer->write(request);
                    } else if (line.startsWith("CHANNEL ")) {
                        ++cycles;
                        peer->abort();
                        peer->connectToHost(simAddress, controllerPort);
                        return;
                    } else if (line != "PASSWD OK\n") {
                        ++refused;
                    }
                }
            });
            connect(peer, &QTcpSocket::errorOccurred, this, [peer] {
                if (peer->state() == QAbstractSocket::UnconnectedState)
                    QTimer::singleShot(0, peer, [peer] {
                        peer->abort();
                        peer->connectToHost(simAddress, controllerPort);
                    });
            });
            peer->connectToHost(simAddress, controllerPort);
        }
    }

    qint64 sent = 0; // bytes
    int cycles = 0;
    int refused = 0;
};

// Runs the event loop until done() holds or the time is up, without the sleeps of qWaitFor
// between its turns, which would slow the peers down.
template<typename Done> bool spinUntil(Done done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() > limitMs)
            loop.quit();
    });
    check.start(20);
    loop.exec();
    return done();
}

} // namespace

class TestControllerSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void greets();
    void checksPasswordDigestByCount();
    void labelsEightOutputs();
    void listsChannelsWithEncodedKeysAndNames();
    void sendsSetupDocuments_data();
    void sendsSetupDocuments();
    void valuesFollowModeStepsAndRun();
    void bitFieldFollowsHeldOutputs_data();
    void bitFieldFollowsHeldOutputs();
    void unknownRequestsGetNoReply_data();
    void unknownRequestsGetNoReply();
    void exitsWhenThePortIsTaken();
    void dropsPeerThatDoesNotRead_data();
    void dropsPeerThatDoesNotRead();
    void pausesAcceptingWithoutDescriptors();
    void keepsSpareDescriptorsExactly();
    void summarisesLogFloods_data();
    void summarisesLogFloods();
    void dropsPeerAfterWrongPasswords_data();
    void dropsPeerAfterWrongPasswords();
    void sharesLogBudgetAcrossConnections_data();
    void sharesLogBudgetAcrossConnections();
    void keepsLoggedInLinesThroughFlood();
    void resistsGuessingAcrossConnections();
    void forgetsOldestGuessingAddress_data();
    void forgetsOldestGuessingAddress();
    void lockoutDoublesWhileGuessing();
    void rightPasswordClearsWrongOnes_data();
    void rightPasswordClearsWrongOnes();
    void boundsPeersHoldingPartialLines();
    void boundsRepliesOfPeersThatDoNotRead();
    void servesLoginBesideFlood();
    void boundsLogOfLoginChurn();

private:
    bool startSim(const QStringList &extraArguments = {}, const QString &fileLimit = {});
    int sessionLogLines(int session) const;
    QString simLog();
    bool connectAndLogin(QTcpSocket &socket);
    QByteArray passwordAnswer(const QHostAddress &from, const QByteArray &digest);
    qint64 timedLogin(const QHostAddress &from);
    qint64 peakKilobytes();
    QByteArray nextLine(QTcpSocket &socket);
    QByteArray channelReply(QTcpSocket &socket, const QByteArray &request);
    double value(QTcpSocket &socket, const QString &key);
    QList<QPair<QString, QString>> listChannels(QTcpSocket &socket);

    QByteArray password;
    std::unique_ptr<QProcess> sim;
    QByteArray simOutput;
};

void TestControllerSim::initTestCase()
{
    // A password whose digest holds a line feed: a controller that frames the password line
    // by its line feed instead of by count cuts it short.
    for (int i = 0; password.isEmpty(); ++i) {
        const QByteArray candidate = "bench-" + QByteArray::number(i);
        if (digestOf(candidate).indexOf('\n') >= 0)
            password = candidate;
    }
}

void TestControllerSim::cleanup()
{
    if (sim) {
        sim->kill();
        sim->waitForFinished(timeoutMs);
        sim.reset();
    }
    simOutput.clear();
}

bool TestControllerSim::startSim(const QStringList &extraArguments, const QString &fileLimit)
{
    sim = std::make_unique<QProcess>();
    // Under AddressSanitizer freed memory is held back, and the peak resident size would show
    // that instead of what the simulator keeps.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString asanOptions = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       asanOptions + (asanOptions.isEmpty() ? QString() : QStringLiteral(":"))
                           + QStringLiteral("quarantine_size_mb=0"));
    sim->setProcessEnvironment(environment);
    connect(sim.get(), &QProcess::readyReadStandardOutput, this,
            [this] { simOutput += sim->readAllStandardOutput(); });
    const QStringList arguments
        = QStringList { QStringLiteral("--listen"), simAddress.toString(),
                        QStringLiteral("--password"), QString::fromLatin1(password) }
        + extraArguments;
    if (fileLimit.isEmpty()) {
        sim->start(QStringLiteral(CONTROLLER_SIM_PATH), arguments);
    } else {
        // exec keeps the process id, so /proc of the shell's id is the simulator's.
        sim->start(QStringLiteral("sh"),
                   QStringList { QStringLiteral("-c"),
                                 QStringLiteral("ulimit -n %1; exec \"$0\" \"$@\"").arg(fileLimit),
                                 QStringLiteral(CONTROLLER_SIM_PATH) }
                       + arguments);
    }
    if (QTest::qWaitFor([this] { return simOutput.contains("listening"); }, timeoutMs))
        return true;
    qWarning("controller-sim did not start: %s", sim->readAllStandardError().constData());
    return false;
}

// Lines that the simulator has logged for session number `session` so far.
int TestControllerSim::sessionLogLines(int session) const
{
    return int(simOutput.count(" #" + QByteArray::number(session) + ' '));
}

QString TestControllerSim::simLog()
{
    QTest::qWait(100); // the log line of the last command may still be in the pipe
    return QString::fromUtf8(simOutput);
}

QByteArray TestControllerSim::nextLine(QTcpSocket &socket)
{
    if (!QTest::qWaitFor([&socket] { return socket.canReadLine(); }, timeoutMs))
        return timedOut;
    return socket.readLine().chopped(1);
}

bool TestControllerSim::connectAndLogin(QTcpSocket &socket)
{
    socket.connectToHost(simAddress, controllerPort);
    if (!socket.waitForConnected(timeoutMs) || !nextLine(socket).startsWith("HELLO "))
        return false;
    socket.write("PASSWD " + digestOf(password) + '\n');
    return nextLine(socket) == "PASSWD OK";
}

// The answer to one digest on a connection of its own, from the given loopback address or, if
// none, from the one the system chooses (as the guessers' connections do).
QByteArray TestControllerSim::passwordAnswer(const QHostAddress &from, const QByteArray &digest)
{
    QTcpSocket socket;
    if (!from.isNull() && !socket.bind(from))
        return "<cannot bind " + from.toString().toLatin1() + '>';
    socket.connectToHost(simAddress, controllerPort);
    if (!socket.waitForConnected(timeoutMs) || !nextLine(socket).startsWith("HELLO "))
        return timedOut;
    socket.write("PASSWD " + digest + '\n');
    return nextLine(socket);
}

QByteArray TestControllerSim::channelReply(QTcpSocket &socket, const QByteArray &request)
{
    socket.write(request + '\n');
    return nextLine(socket);
}

double TestControllerSim::value(QTcpSocket &socket, const QString &key)
{
    const QByteArray encoded = key.toUtf8().toPercentEncoding();
    const QList<QByteArray> reply = words(channelReply(socket, "CHANNEL " + encoded));
    if (reply.size() != 3 || reply.at(0) != "CHANNEL" || reply.at(1) != encoded)
        return qQNaN();
    bool ok = false;
    const double v = reply.at(2).toDouble(&ok);
    return ok ? v : qQNaN();
}

QList<QPair<QString, QString>> TestControllerSim::listChannels(QTcpSocket &socket)
{
    const QList<QByteArray> reply = words(channelReply(socket, "LIST-CHANNELS"));
    QList<QPair<QString, QString>> pairs;
    if (reply.size() != 2 || reply.at(0) != "LIST-CHANNELS")
        return pairs;
    for (const QByteArray &entry : reply.at(1).split(';')) {
        const QList<QByteArray> parts = entry.split(':');
        if (parts.size() != 2)
            return {}; // every entry must survive the console's strict split
        pairs.append({ QString::fromUtf8(QByteArray::fromPercentEncoding(parts.at(0))),
                       QString::fromUtf8(QByteArray::fromPercentEncoding(parts.at(1))) });
    }
    return pairs;
}

void TestControllerSim::greets()
{
    QVERIFY(startSim());
    QTcpSocket socket;
    socket.connectToHost(simAddress, controllerPort);
    QVERIFY(socket.waitForConnected(timeoutMs));
    const QList<QByteArray> greeting = words(nextLine(socket));
    QCOMPARE(greeting.size(), 2);
    QCOMPARE(greeting.at(0), QByteArray("HELLO"));
    QVERIFY(!greeting.at(1).isEmpty());
}

void TestControllerSim::checksPasswordDigestByCount()
{
    QVERIFY(startSim());
    QTcpSocket socket;
    socket.connectToHost(simAddress, controllerPort);
    QVERIFY(socket.waitForConnected(timeoutMs));
    QVERIFY(nextLine(socket).startsWith("HELLO "));

    // Nothing is answered before a login: the refusal is the next line.
    socket.write("OUTPUT-LABEL 0\n");
    socket.write("PASSWD " + digestOf("not the password") + '\n');
    QCOMPARE(nextLine(socket), QByteArray("PASSWD WRONG"));
    QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);

    // The right digest, split at its own line feed over two segments.
    const QByteArray line = "PASSWD " + digestOf(password) + '\n';
    QCOMPARE(line.size(), 40);
    const qsizetype split = line.indexOf('\n') + 1;
    QVERIFY(split < line.size());
    socket.write(line.left(split));
    socket.flush();
    QTest::qWait(50);
    socket.write(line.mid(split));
    QCOMPARE(nextLine(socket), QByteArray("PASSWD OK"));

    const QString log = simLog();
    QVERIFY(log.contains(QLatin1String("PASSWD refused")));
    QVERIFY(log.contains(QLatin1String("PASSWD accepted")));
    QVERIFY2(!simOutput.contains(password), "the password reached the log");
    QVERIFY2(!simOutput.contains(digestOf(password).toHex()), "the digest reached the log");
}

void TestControllerSim::labelsEightOutputs()
{
    QVERIFY(startSim());
    QTcpSocket socket;
    QVERIFY(connectAndLogin(socket));
    for (int i = 0; i <= 8; ++i)
        socket.write("OUTPUT-LABEL " + QByteArray::number(i) + '\n');
    socket.write("OUTPUT-LABEL 0\n"); // marks the end: 8 gets no reply

    QStringList labels;
    for (int i = 0; i < 8; ++i) {
        const QList<QByteArray> reply = words(nextLine(socket));
        QCOMPARE(reply.size(), 3);
        QCOMPARE(reply.at(0), QByteArray("OUTPUT-LABEL"));
        QCOMPARE(reply.at(1), QByteArray::number(i));
        const QString label = QString::fromUtf8(QByteArray::fromPercentEncoding(reply.at(2)));
        QVERIFY(!label.isEmpty());
        QCOMPARE(label.toUtf8().toPercentEncoding(), reply.at(2)); // the console's encoding
        labels << label;
    }
    QVERIFY(nextLine(socket).startsWith("OUTPUT-LABEL 0 "));
    QVERIFY(std::any_of(labels.cbegin(), labels.cend(),
                        [](const QString &l) { return l.contains(' '); }));
    QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [](const QString &l) {
        return std::any_of(l.cbegin(), l.cend(), [](QChar c) { return c.unicode() > 127; });
    }));
}

void TestControllerSim::listsChannelsWithEncodedKeysAndNames()
{
    QVERIFY(startSim({ QStringLiteral("--extra-channels"), QStringLiteral("3") }));
    QTcpSocket socket;
    QVERIFY(connectAndLogin(socket));
    const QList<QPair<QString, QString>> channels = listChannels(socket);
    QCOMPARE(channels.size(), 9 + 3);
    QCOMPARE(channels.at(9).first, QStringLiteral("bench/sensor 001"));
    QCOMPARE(channels.last().first, QStringLiteral("bench/sensor 003"));

    QString allKeys;
    for (const auto &channel : channels) {
        QVERIFY(!channel.first.isEmpty());
        QVERIFY(!channel.second.isEmpty());
        allKeys += channel.first;
        // Every listed channel has a setup that parses into a root element.
        const QList<QByteArray> reply = words(
            channelReply(socket, "CHANNEL-SETUP " + channel.first.toUtf8().toPercentEncoding()));
        QCOMPARE(reply.size(), 3);
        QDomDocument document;
        document.setContent(QByteArray::fromBase64(reply.at(2)));
        QVERIFY2(!document.documentElement().isNull(), qPrintable(channel.first));
    }
    for (const QChar c : { QChar(' '), QChar(':'), QChar(';'), QChar('%'), QChar(0xFC) })
        QVERIFY2(allKeys.contains(c), qPrintable(QString(c)));
}

void TestControllerSim::sendsSetupDocuments_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("unitType");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<bool>("autoranged");
    QTest::addColumn<int>("labelCount");

    QTest::newRow("speed in RPM") << "engine/speed" << 11 << "RPM" << false << 0;
    QTest::newRow("torque") << "brake torque" << 4 << "Nm" << true << 0;
    QTest::newRow("power") << "power:shaft" << 3 << "kW" << true << 0;
    QTest::newRow("load") << "load%" << 10 << "%" << false << 0;
    QTest::newRow("coolant") << "temp/Kühlmittel" << 9 << "°C" << false << 0;
    QTest::newRow("exhaust") << "temp/exhaust;EGT" << 9 << "°C" << true << 0;
    QTest::newRow("mode") << "bench/mode" << 29 << "Ⓔ" << false << 4;
    QTest::newRow("outputs") << "bench/outputs" << 28 << "⑩" << false << 12;
}

void TestControllerSim::sendsSetupDocuments()
{
    QFETCH(QString, key);
    QFETCH(int, unitType);
    QFETCH(QString, unit);
    QFETCH(bool, autoranged);
    QFETCH(int, labelCount);

    QVERIFY(startSim());
    QTcpSocket socket;
    QVERIFY(connectAndLogin(socket));
    const QByteArray encoded = key.toUtf8().toPercentEncoding();
    const QList<QByteArray> reply = words(channelReply(socket, "CHANNEL-SETUP " + encoded));
    QCOMPARE(reply.size(), 3);
    QCOMPARE(reply.at(0), QByteArray("CHANNEL-SETUP"));
    QCOMPARE(reply.at(1), encoded);
    QDomDocument document;
    QVERIFY(document.setContent(
        QByteArray::fromBase64(reply.at(2), QByteArray::AbortOnBase64DecodingErrors)));
    const QDomElement setup = document.documentElement();

    QCOMPARE(setup.attribute(QStringLiteral("unitType")).toInt(), unitType);
    QCOMPARE(setup.attribute(QStringLiteral("unit")), unit);
    QVERIFY(!setup.attribute(QStringLiteral("displayName")).isEmpty());
    QVERIFY(setup.hasAttribute(QStringLiteral("decimals")));
    const bool autorangeMax = setup.hasAttribute(QStringLiteral("autorange"))
        ? setup.attribute(QStringLiteral("autorange")) == QLatin1String("1")
        : setup.attribute(QStringLiteral("autorangeMax")) == QLatin1String("1");
    QCOMPARE(autorangeMax, autoranged);

    // A missing limit would read as 0 on the console, so all four must be there.
    QList<double> limits;
    for (const char *name : { "warningLow", "alarmLow", "warningHigh", "alarmHigh" }) {
        bool ok = false;
        limits << setup.attribute(QLatin1String(name)).toDouble(&ok);
        QVERIFY2(ok, name);
    }
    QVERIFY(limits.at(1) <= limits.at(0) && limits.at(0) < limits.at(2)
            && limits.at(2) <= limits.at(3));

    QMap<int, QString> labels;
    for (QDomElement label = setup.firstChildElement(QStringLiteral("label")); !label.isNull();
         label = label.nextSiblingElement(QStringLiteral("label")))
        labels.insert(label.attribute(QStringLiteral("value")).toInt(),
                      label.attribute(QStringLiteral("text")));
    QCOMPARE(labels.size(), labelCount);
    if (unitType == 28) {
        QCOMPARE(labels.firstKey(), 1);
        QCOMPARE(labels.lastKey(), 1 << 11);
        QVERIFY(labels.value(8).startsWith(QLatin1String("F4")));
    }
}

void TestControllerSim::valuesFollowModeStepsAndRun()
{
    QVERIFY(startSim());
    QTcpSocket socket;
    QVERIFY(connectAndLogin(socket));
    const QString speed = QStringLiteral("engine/speed");
    const QString mode = QStringLiteral("bench/mode");
    QCOMPARE(value(socket, speed), 0.0);
    QCOMPARE(value(socket, mode), 0.0);

    socket.write("SET MODE SPEED\n");
    QCOMPARE(value(socket, mode), 2.0);
    // 1500 RPM to start with, 1750 RPM after the large step (183.3 rad/s).
    socket.write("STEP SPEED UPUP\nSTART-STOP\n");
    QVERIFY(QTest::qWaitFor([&] { return value(socket, speed) > 175; }, timeoutMs));
    QVERIFY(value(socket, speed) < 190);
    QVERIFY(value(socket, QStringLiteral("brake torque")) > 0);
    QVERIFY(value(socket, QStringLiteral("power:shaft")) > 0);

    socket.write("START-STOP\n");
    QVERIFY(QTest::qWaitFor([&] { return value(socket, speed) < 20; }, timeoutMs));

    const QString log = simLog();
    for (const char *text : { "SET MODE SPEED", "STEP SPEED UPUP: speed setpoint 1750 RPM",
                              "run started", "run stopped" })
        QVERIFY2(log.contains(QLatin1String(text)), text);
}

void TestControllerSim::bitFieldFollowsHeldOutputs_data()
{
    QTest::addColumn<QByteArray>("commands");
    QTest::addColumn<int>("bits");

    QTest::newRow("F4 held") << QByteArray("KEY PRESS F4\n") << 8;
    QTest::newRow("F1 and F12 held") << QByteArray("KEY PRESS F1\nKEY PRESS F12\n") << 0x801;
    QTest::newRow("F4 let go") << QByteArray("KEY PRESS F4\nKEY RELEASE F4\n") << 0;
    QTest::newRow("two-line caption") << QByteArray("KEY PRESS F3\nCoolant pump\n") << 4;
    QTest::newRow("pressed twice, released once")
        << QByteArray("KEY PRESS F2\nKEY PRESS F2\nKEY RELEASE F2\n") << 0;
    QTest::newRow("no such output") << QByteArray("KEY PRESS F13\nKEY PRESS 4\n") << 0;
}

void TestControllerSim::bitFieldFollowsHeldOutputs()
{
    QFETCH(QByteArray, commands);
    QFETCH(int, bits);

    QVERIFY(startSim());
    QTcpSocket socket;
    QVERIFY(connectAndLogin(socket));
    socket.write(commands);
    QCOMPARE(value(socket, QStringLiteral("bench/outputs")), double(bits));
    QVERIFY(!simLog().contains(QLatin1String("unknown command")));
}

void TestControllerSim::unknownRequestsGetNoReply_data()
{
    QTest::addColumn<QByteArray>("request");

    QTest::newRow("value of an unknown key") << QByteArray("CHANNEL no%20such");
    QTest::newRow("setup of an unknown key") << QByteArray("CHANNEL-SETUP no%20such");
    QTest::newRow("keys are case-sensitive") << QByteArray("CHANNEL ENGINE%2FSPEED");
    QTest::newRow("empty key") << QByteArray("CHANNEL-SETUP ");
    QTest::newRow("unknown command") << QByteArray("RESET");
}

void TestControllerSim::unknownRequestsGetNoReply()
{
    QFETCH(QByteArray, request);

    QVERIFY(startSim());
    QTcpSocket socket;
    QVERIFY(connectAndLogin(socket));
    socket.write(request + '\n');
    QVERIFY(channelReply(socket, "OUTPUT-LABEL 1").startsWith("OUTPUT-LABEL 1 "));
}

void TestControllerSim::exitsWhenThePortIsTaken()
{
    QTcpServer occupant;
    QVERIFY(occupant.listen(simAddress, controllerPort));
    QProcess process;
    process.start(QStringLiteral(CONTROLLER_SIM_PATH),
                  { QStringLiteral("--listen"), simAddress.toString() });
    QVERIFY(process.waitForFinished(timeoutMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY(process.exitCode() != 0);
    QVERIFY(process.readAllStandardError().contains("cannot listen"));
}

void TestControllerSim::dropsPeerThatDoesNotRead_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("peerReads");
    QTest::addColumn<bool>("dropped");

    // A channel list of 10,008 channels is about 340 kB: 300 of them are 100 MB of replies.
    QTest::newRow("large replies, not read") << QByteArray("LIST-CHANNELS") << 300 << false << true;
    QTest::newRow("small replies, not read")
        << QByteArray("OUTPUT-LABEL 0") << 600000 << false << true;
    // Below the bound even before the kernel takes anything.
    QTest::newRow("large replies, read") << QByteArray("LIST-CHANNELS") << 10 << true << false;
}

void TestControllerSim::dropsPeerThatDoesNotRead()
{
#ifndef Q_OS_LINUX
    QSKIP("reads the peak resident size from /proc");
#else
    QFETCH(QByteArray, request);
    QFETCH(int, count);
    QFETCH(bool, peerReads);
    QFETCH(bool, dropped);

    QVERIFY(startSim({ QStringLiteral("--extra-channels"), QStringLiteral("9999") }));
    const qint64 startKilobytes = statusKilobytes(sim->processId(), "VmHWM");
    QVERIFY(startKilobytes > 0);
    QTcpSocket socket;
    QVERIFY(connectAndLogin(socket));
    if (!peerReads)
        socket.setReadBufferSize(1024); // the kernel buffers fill, then the simulator's

    QByteArray burst;
    for (int i = 0; i < count; ++i)
        burst += request + '\n';
    socket.write(burst);
    if (dropped) {
        QVERIFY(QTest::qWaitFor([this] { return simOutput.contains("peer does not read"); },
                                4 * timeoutMs));
        QVERIFY(
            QTest::qWaitFor([this] { return simOutput.contains("#1 disconnected"); }, timeoutMs));
        QCOMPARE(simOutput.count("peer does not read"), 1);
    } else {
        for (int i = 0; i < count; ++i)
            QVERIFY(nextLine(socket).startsWith(request.split(' ').first() + ' '));
        QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
        QVERIFY(!simOutput.contains("peer does not read"));
    }
    // The bound plus what a channel list costs to build, far below what was asked for.
    const qint64 grownKilobytes = statusKilobytes(sim->processId(), "VmHWM") - startKilobytes;
    QVERIFY2(grownKilobytes < 3 * SimLimits::unsentReplyBytes / 1024,
             qPrintable(QString::number(grownKilobytes)));

    QTcpSocket next;
    QVERIFY(connectAndLogin(next));
    QVERIFY(channelReply(next, "OUTPUT-LABEL 1").startsWith("OUTPUT-LABEL 1 "));
#endif
}

void TestControllerSim::pausesAcceptingWithoutDescriptors()
{
#ifndef Q_OS_LINUX
    QSKIP("reads the CPU time from /proc");
#else
    // 40 descriptors leave room for about 30 connections.
    QVERIFY(startSim({}, QStringLiteral("40")));
    const qint64 pid = sim->processId();
    {
        // One console served and gone first, so that a session's end has run once with
        // descriptors to spare (the sanitizers' first checks need some).
        QTcpSocket first;
        QVERIFY(connectAndLogin(first));
    }
    QVERIFY(QTest::qWaitFor([this] { return simOutput.contains("#1 disconnected"); }, timeoutMs));
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    for (int i = 0; i < 60; ++i) {
        peers.push_back(std::make_unique<QTcpSocket>());
        peers.back()->connectToHost(simAddress, controllerPort);
    }
    QVERIFY(QTest::qWaitFor([this] { return simOutput.contains("accepting paused"); }, timeoutMs));

    // While the peers stay, a listener that retried at once would use a whole core.
    const double before = cpuSeconds(pid);
    QTest::qWait(1500); // no event marks the end of a span: measured over a fixed one
    const double used = cpuSeconds(pid) - before;
    QVERIFY2(before >= 0 && used < 0.4, qPrintable(QString::number(used)));

    peers.clear();
    QTcpSocket socket;
    QVERIFY(connectAndLogin(socket));
    QVERIFY(channelReply(socket, "OUTPUT-LABEL 1").startsWith("OUTPUT-LABEL 1 "));
    QCOMPARE(simOutput.count("accepting paused"), 1);
#endif
}

void TestControllerSim::keepsSpareDescriptorsExactly()
{
#ifndef Q_OS_LINUX
    QSKIP("sets the descriptor limit with the shell's ulimit");
#else
    const int fileLimit = 32;
    const int sessions = fileLimit - SimLimits::reservedDescriptors;
    QVERIFY(startSim({}, QString::number(fileLimit)));
    {
        QTcpSocket first; // as above: one session's end has run with descriptors to spare
        QVERIFY(connectAndLogin(first));
    }
    QVERIFY(QTest::qWaitFor([this] { return simOutput.contains("#1 disconnected"); }, timeoutMs));

    // More peers than sessions, fewer than the listen backlog: those beyond wait there, not
    // greeted.
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    for (int i = 0; i < sessions + 6; ++i) {
        peers.push_back(std::make_unique<QTcpSocket>());
        peers.back()->connectToHost(simAddress, controllerPort);
    }
    const auto greeted = [&peers] {
        return int(std::count_if(peers.cbegin(), peers.cend(),
                                 [](const auto &peer) { return peer->canReadLine(); }));
    };
    QVERIFY(QTest::qWaitFor([this] { return simOutput.contains("accepting paused"); }, timeoutMs));
    QTest::qWait(300); // a session taken after the pause would greet within this
    QCOMPARE(greeted(), sessions);
    QVERIFY2(simOutput.contains(QByteArray::number(sessions) + " connections, all that"),
             simOutput.right(300).constData());

    // One leaves: exactly one of those waiting takes its place.
    const auto leaving = std::find_if(peers.begin(), peers.end(),
                                      [](const auto &peer) { return peer->canReadLine(); });
    peers.erase(leaving);
    QVERIFY(QTest::qWaitFor([&] { return greeted() == sessions; }, timeoutMs));
    QTest::qWait(300);
    QCOMPARE(greeted(), sessions);
#endif
}

void TestControllerSim::summarisesLogFloods_data()
{
    QTest::addColumn<bool>("login");
    QTest::addColumn<QByteArray>("lines"); // %1 is replaced by the line's number
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("summary"); // empty: none expected
    QTest::addColumn<int>("maxLoggedLines");

    const int budget = SimLimits::logLinesPerWindow;
    // "connected from" is the session's first line: with budget - 1 more the budget is used up.
    QTest::newRow("distinct lines up to the budget")
        << false << QByteArray("X%1") << budget - 1 << QByteArray() << budget + 1;
    QTest::newRow("distinct lines, one above the budget")
        << false << QByteArray("X%1") << budget << QByteArray("1 more line not logged")
        << budget + 2;
    QTest::newRow("distinct lines, a flood")
        << false << QByteArray("X%1") << 100000 << QByteArray("99501 more lines not logged")
        << budget + 2;
    QTest::newRow("empty lines") << false << QByteArray("") << 100000
                                 << QByteArray("last message repeated 99999 times") << 3;
    QTest::newRow("the same command") << true << QByteArray("TAB RUN") << 100000
                                      << QByteArray("last message repeated 99999 times") << 5;
    QTest::newRow("a line repeated once is written again")
        << true << QByteArray("TAB RUN") << 2 << QByteArray() << 5;
    // Each step gives a new setpoint: no two lines alike.
    QTest::newRow("alternating commands")
        << true << QByteArray("STEP TORQUE UP\nSTEP SPEED UP") << 50000
        << QByteArray("more lines not logged") << budget + 2;
}

void TestControllerSim::summarisesLogFloods()
{
    QFETCH(bool, login);
    QFETCH(QByteArray, lines);
    QFETCH(int, count);
    QFETCH(QByteArray, summary);
    QFETCH(int, maxLoggedLines);

    QVERIFY(startSim());
    QTcpSocket socket;
    if (login) {
        QVERIFY(connectAndLogin(socket));
    } else {
        socket.connectToHost(simAddress, controllerPort);
        QVERIFY(socket.waitForConnected(timeoutMs));
        QVERIFY(nextLine(socket).startsWith("HELLO "));
    }
    QByteArray flood;
    for (int i = 0; i < count; ++i)
        flood += QByteArray(lines).replace("%1", QByteArray::number(i)) + '\n';
    socket.write(flood);
    socket.disconnectFromHost(); // the simulator reads every line before the end
    QVERIFY(
        QTest::qWaitFor([this] { return simOutput.contains("#1 disconnected"); }, 4 * timeoutMs));

    if (summary.isEmpty())
        QVERIFY2(!simOutput.contains("not logged") && !simOutput.contains("repeated"),
                 simOutput.right(300).constData());
    else
        QVERIFY2(simOutput.contains(summary), simOutput.right(300).constData());
    if (count == 2)
        QCOMPARE(simOutput.count("TAB RUN: the console shows its run page"), 2);
    QVERIFY2(sessionLogLines(1) <= maxLoggedLines + 2 /* login, end */,
             qPrintable(QString::number(sessionLogLines(1))));
}

void TestControllerSim::dropsPeerAfterWrongPasswords_data()
{
    QTest::addColumn<QByteArrayList>("attempts");
    QTest::addColumn<bool>("closed");

    const QByteArray wrong = "PASSWD " + digestOf("guess") + '\n';
    // Any other line that starts with "PASSWD " waits for 32 digest bytes.
    const QByteArray shortLine = "PASSWD\n";
    const QByteArray right = "PASSWD " + digestOf("<the password>") + '\n'; // replaced below
    QTest::newRow("four wrong, then the right one")
        << QByteArrayList { wrong, wrong, wrong, wrong, right } << false;
    QTest::newRow("five wrong") << QByteArrayList { wrong, wrong, wrong, wrong, wrong } << true;
    QTest::newRow("five malformed")
        << QByteArrayList { shortLine, shortLine, shortLine, shortLine, shortLine } << true;
    QTest::newRow("wrong ones around a login")
        << QByteArrayList { wrong, wrong, right, wrong, wrong, wrong } << true;
}

void TestControllerSim::dropsPeerAfterWrongPasswords()
{
    QFETCH(QByteArrayList, attempts);
    QFETCH(bool, closed);

    QVERIFY(startSim());
    QTcpSocket socket;
    socket.connectToHost(simAddress, controllerPort);
    QVERIFY(socket.waitForConnected(timeoutMs));
    QVERIFY(nextLine(socket).startsWith("HELLO "));
    const QByteArray right = "PASSWD " + digestOf("<the password>") + '\n';
    for (QByteArray attempt : attempts) {
        if (attempt == right)
            attempt = "PASSWD " + digestOf(password) + '\n';
        socket.write(attempt);
        const QByteArray answer = nextLine(socket);
        QCOMPARE(answer,
                 QByteArray(attempt.contains(digestOf(password)) ? "PASSWD OK" : "PASSWD WRONG"));
    }
    if (closed) {
        QVERIFY(QTest::qWaitFor(
            [&socket] { return socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs));
        QCOMPARE(simOutput.count("wrong passwords; closing the connection"), 1);
    } else {
        QVERIFY(channelReply(socket, "OUTPUT-LABEL 1").startsWith("OUTPUT-LABEL 1 "));
        QVERIFY(!simOutput.contains("closing the connection"));
    }
    simLog();
    QVERIFY2(!simOutput.contains(password), "the password reached the log");
    QVERIFY2(!simOutput.contains(digestOf(password).toHex()), "the digest reached the log");
    QVERIFY2(!simOutput.contains(digestOf("guess").toHex()), "a digest reached the log");
}

void TestControllerSim::sharesLogBudgetAcrossConnections_data()
{
    QTest::addColumn<int>("secondLines");
    QTest::addColumn<QByteArray>("summary"); // empty: none expected

    // Each connection logs "connected from" and its lines; the first uses half the budget.
    const int half = SimLimits::logLinesPerWindow / 2;
    QTest::newRow("both up to the budget") << half - 1 << QByteArray();
    QTest::newRow("one line above it") << half << QByteArray("1 more line not logged");
}

void TestControllerSim::sharesLogBudgetAcrossConnections()
{
    QFETCH(int, secondLines);
    QFETCH(QByteArray, summary);

    QVERIFY(startSim());
    const int half = SimLimits::logLinesPerWindow / 2;
    for (int session = 1; session <= 2; ++session) {
        QTcpSocket socket;
        socket.connectToHost(simAddress, controllerPort);
        QVERIFY(socket.waitForConnected(timeoutMs));
        QVERIFY(nextLine(socket).startsWith("HELLO "));
        QByteArray lines;
        for (int i = 0; i < (session == 1 ? half - 1 : secondLines); ++i)
            lines += 'X' + QByteArray::number(session) + '-' + QByteArray::number(i) + '\n';
        socket.write(lines);
        socket.disconnectFromHost();
        const QByteArray end = '#' + QByteArray::number(session) + " disconnected";
        QVERIFY(QTest::qWaitFor([this, &end] { return simOutput.contains(end); }, timeoutMs));
    }
    if (summary.isEmpty())
        QVERIFY2(!simOutput.contains("not logged"), simOutput.right(300).constData());
    else
        QVERIFY2(simOutput.contains(summary), simOutput.right(300).constData());
}

void TestControllerSim::keepsLoggedInLinesThroughFlood()
{
    QVERIFY(startSim());
    QTcpSocket stranger;
    stranger.connectToHost(simAddress, controllerPort);
    QVERIFY(stranger.waitForConnected(timeoutMs));
    QVERIFY(nextLine(stranger).startsWith("HELLO "));
    QByteArray flood;
    for (int i = 0; i < 2 * SimLimits::logLinesPerWindow; ++i)
        flood += 'X' + QByteArray::number(i) + '\n';
    stranger.write(flood);
    const QByteArray last = "X" + QByteArray::number(SimLimits::logLinesPerWindow - 2);
    QVERIFY(QTest::qWaitFor([this, &last] { return simOutput.contains(last); }, timeoutMs));

    // The budget of connections that have not logged in is spent; a console's is not.
    QTcpSocket console;
    QVERIFY(connectAndLogin(console));
    QVERIFY(channelReply(console, "TAB RUN\nOUTPUT-LABEL 1").startsWith("OUTPUT-LABEL 1 "));
    const QString log = simLog();
    QVERIFY2(log.contains(QLatin1String("#2 TAB RUN: the console shows its run page")),
             qPrintable(log.right(300)));
    QVERIFY2(!log.contains(QLatin1String("#2 connected from")), qPrintable(log.right(300)));
}

void TestControllerSim::resistsGuessingAcrossConnections()
{
    QVERIFY(startSim());
    const QByteArray wrong = "PASSWD " + digestOf("guess") + '\n';
    QByteArray burst;
    for (int i = 0; i < SimLimits::wrongPasswords; ++i)
        burst += wrong;

    // All from one address, each closed after its burst and back at once: only the address
    // ties them together. Measured over a fixed amount sent, not a fixed time.
    const qint64 sentTarget = 2'000'000;
    const qsizetype logBefore = simOutput.size();
    QElapsedTimer clock;
    clock.start();
    auto guessers = std::make_unique<Guessers>(64, burst);
    // qWaitFor sleeps between its turns, which would slow the guessers down: run the loop.
    QEventLoop loop;
    QTimer check;
    connect(&check, &QTimer::timeout, &loop, [&] {
        if (guessers->sent >= sentTarget || clock.elapsed() > 120000)
            loop.quit();
    });
    check.start(20);
    loop.exec();
    check.stop();
    QVERIFY(guessers->sent >= sentTarget);
    const double seconds = double(clock.elapsed()) / 1000;
    const qint64 sent = guessers->sent;
    const int checked = guessers->checked;
    const QString figures = QStringLiteral("%1 digests checked, %2 not, %3 bytes sent in %4 s")
                                .arg(checked)
                                .arg(guessers->unchecked)
                                .arg(sent)
                                .arg(seconds);
    guessers.reset();

    // The free ones, then about one per lock-out, the lock-outs doubling: far less than one
    // a second even counted generously.
    QVERIFY2(checked >= SimLimits::freeWrongPasswords, qPrintable(figures));
    QVERIFY2(checked <= SimLimits::freeWrongPasswords + 1 + int(seconds), qPrintable(figures));

    // The sessions that were open end now; their last lines count too.
    QVERIFY(QTest::qWaitFor(
        [this] {
            const qsizetype size = simOutput.size();
            QTest::qWait(200);
            return simOutput.size() == size;
        },
        timeoutMs));
    const qsizetype logged = simOutput.size() - logBefore;
    QVERIFY2(logged <= sent / 10,
             qPrintable(figures + QStringLiteral(", %1 bytes logged").arg(logged)));

    // The right digest logs in once the last lock-out has passed; until then it is not checked.
    const int lockouts = checked - SimLimits::freeWrongPasswords;
    const qint64 lockout = std::min<qint64>(qint64(SimLimits::firstLockoutMilliseconds) << lockouts,
                                            SimLimits::longestLockoutMilliseconds);
    QByteArray answer;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     answer = passwordAnswer(QHostAddress(), digestOf(password));
                     return answer != "PASSWD LOCKED";
                 },
                 int(lockout) + timeoutMs),
             qPrintable(figures));
    QCOMPARE(answer, QByteArray("PASSWD OK"));
}

void TestControllerSim::forgetsOldestGuessingAddress_data()
{
    QTest::addColumn<int>("otherAddresses");
    QTest::addColumn<bool>("forgotten");

    QTest::newRow("all remembered") << SimLimits::guardedAddresses - 1 << false;
    QTest::newRow("one address more") << SimLimits::guardedAddresses << true;
}

void TestControllerSim::forgetsOldestGuessingAddress()
{
    QFETCH(int, otherAddresses);
    QFETCH(bool, forgotten);

    QVERIFY(startSim());
    const QByteArray wrong = digestOf("guess");
    // One wrong digest short of a lock-out, from the first address.
    const QHostAddress first = TestNet::address(TestNet::Host::ControllerSim, 1);
    for (int i = 0; i < SimLimits::freeWrongPasswords - 1; ++i)
        QCOMPARE(passwordAnswer(first, wrong), QByteArray("PASSWD WRONG"));
    for (int i = 0; i < otherAddresses; ++i)
        QCOMPARE(passwordAnswer(TestNet::address(TestNet::Host::ControllerSim, 2 + i), wrong),
                 QByteArray("PASSWD WRONG"));
    // Remembered, this one locks the first address out; forgotten, it is its first.
    QCOMPARE(passwordAnswer(first, wrong), QByteArray("PASSWD WRONG"));
    QCOMPARE(passwordAnswer(first, digestOf(password)),
             QByteArray(forgotten ? "PASSWD OK" : "PASSWD LOCKED"));
    simLog();
    QCOMPARE(simOutput.count("wrong passwords from " + first.toString().toLatin1() + " forgotten"),
             forgotten ? 1 : 0);
}

qint64 TestControllerSim::peakKilobytes()
{
#ifdef Q_OS_LINUX
    return statusKilobytes(sim->processId(), "VmHWM");
#else
    return -1;
#endif
}

// Nanoseconds from connecting to "PASSWD OK", less the time that the simulator's thread and
// this one spent waiting for a CPU; -1 if the login failed. Blocking: the peers it is timed
// beside run on a thread of their own.
qint64 TestControllerSim::timedLogin(const QHostAddress &from)
{
#ifdef Q_OS_LINUX
    const QString simStat = QStringLiteral("/proc/%1/task/%1/schedstat").arg(sim->processId());
    const QString ownStat = QStringLiteral("/proc/thread-self/schedstat");
    const qint64 simBefore = runQueueWaitNanoseconds(simStat);
    const qint64 ownBefore = runQueueWaitNanoseconds(ownStat);
    if (simBefore < 0 || ownBefore < 0)
        return -1;
#endif
    QElapsedTimer clock;
    clock.start();
    QTcpSocket socket;
    if (!socket.bind(from))
        return -1;
    socket.connectToHost(simAddress, controllerPort);
    if (!socket.waitForConnected(timeoutMs))
        return -1;
    const auto line = [&socket] {
        while (!socket.canReadLine()) {
            if (!socket.waitForReadyRead(4 * timeoutMs))
                return timedOut;
        }
        return socket.readLine();
    };
    if (!line().startsWith("HELLO "))
        return -1;
    socket.write("PASSWD " + digestOf(password) + '\n');
    if (line() != "PASSWD OK\n")
        return -1;
    qint64 elapsed = clock.nsecsElapsed();
#ifdef Q_OS_LINUX
    elapsed -= runQueueWaitNanoseconds(simStat) - simBefore;
    elapsed -= runQueueWaitNanoseconds(ownStat) - ownBefore;
#endif
    return std::max<qint64>(0, elapsed);
}

void TestControllerSim::lockoutDoublesWhileGuessing()
{
    // The whole schedule ten times faster: a "minute" of guessing takes six seconds.
    const int first = SimLimits::firstLockoutMilliseconds / 10;
    const qint64 longest = qint64(first) * SimLimits::longestLockoutMilliseconds
        / SimLimits::firstLockoutMilliseconds;
    QVERIFY(startSim({ QStringLiteral("--first-lockout-ms"), QString::number(first) }));
    const QHostAddress from = TestNet::address(TestNet::Host::ControllerSim, 1);
    const QByteArray wrong = "PASSWD " + digestOf("guess") + '\n';

    // One guess at a time from one address, a new connection whenever one is closed. A digest
    // that is checked starts the next lock-out no earlier than it was sent, and the next check
    // is answered no earlier than that lock-out ends: the gap from the one's sending to the
    // next one's answer holds however late the answers come on a busy machine.
    struct Check
    {
        qint64 sentNs;
        qint64 answeredNs;
    };
    QList<Check> checks;
    int unchecked = 0;
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QTcpSocket> socket;
    int refusedHere = 0;
    while (clock.elapsed() < longest) {
        if (!socket || refusedHere == SimLimits::wrongPasswords) {
            socket = std::make_unique<QTcpSocket>();
            QVERIFY(socket->bind(from));
            socket->connectToHost(simAddress, controllerPort);
            QVERIFY(socket->waitForConnected(timeoutMs));
            QVERIFY(nextLine(*socket).startsWith("HELLO "));
            refusedHere = 0;
        }
        const qint64 sentNs = clock.nsecsElapsed();
        socket->write(wrong);
        const QByteArray answer = nextLine(*socket);
        ++refusedHere;
        if (answer == "PASSWD WRONG") {
            checks.append({ sentNs, clock.nsecsElapsed() });
        } else {
            QCOMPARE(answer, QByteArray("PASSWD LOCKED"));
            ++unchecked;
        }
        QThread::msleep(5);
    }

    QString figures = QStringLiteral("%1 unchecked; checked (sent/answered ms):").arg(unchecked);
    for (const Check &check : std::as_const(checks))
        figures
            += QStringLiteral(" %1/%2").arg(check.sentNs / 1000000).arg(check.answeredNs / 1000000);
    // The free ones at once, then one check per lock-out: as many as fit into the time.
    int fitting = 0;
    for (qint64 spent = 0; spent <= longest; ++fitting)
        spent += std::min<qint64>(qint64(first) << fitting, longest);
    QVERIFY2(checks.size() >= SimLimits::freeWrongPasswords + 4, qPrintable(figures));
    QVERIFY2(checks.size() <= SimLimits::freeWrongPasswords + fitting, qPrintable(figures));
    // Each lock-out twice the one before, up to the longest.
    for (int k = SimLimits::freeWrongPasswords - 1; k + 1 < checks.size(); ++k) {
        const int doublings = k - (SimLimits::freeWrongPasswords - 1);
        const qint64 lockoutNs = std::min<qint64>(qint64(first) << doublings, longest) * 1000000;
        QVERIFY2(checks.at(k + 1).answeredNs - checks.at(k).sentNs >= lockoutNs,
                 qPrintable(QStringLiteral("check %1: ").arg(k + 1) + figures));
    }
}

void TestControllerSim::rightPasswordClearsWrongOnes_data()
{
    QTest::addColumn<bool>("loginBetween");
    QTest::addColumn<QByteArray>("lastAnswer");

    // Four mistypes, maybe a login, one more mistype: with the login it is the first again.
    QTest::newRow("a login between") << true << QByteArray("PASSWD OK");
    QTest::newRow("no login between") << false << QByteArray("PASSWD LOCKED");
}

void TestControllerSim::rightPasswordClearsWrongOnes()
{
    QFETCH(bool, loginBetween);
    QFETCH(QByteArray, lastAnswer);

    QVERIFY(startSim());
    const QHostAddress from = TestNet::address(TestNet::Host::ControllerSim, 1);
    const QByteArray wrong = digestOf("mistyped");
    for (int i = 0; i < SimLimits::freeWrongPasswords - 1; ++i)
        QCOMPARE(passwordAnswer(from, wrong), QByteArray("PASSWD WRONG"));
    if (loginBetween)
        QCOMPARE(passwordAnswer(from, digestOf(password)), QByteArray("PASSWD OK"));
    QCOMPARE(passwordAnswer(from, wrong), QByteArray("PASSWD WRONG"));
    QCOMPARE(passwordAnswer(from, digestOf(password)), lastAnswer);
}

void TestControllerSim::boundsPeersHoldingPartialLines()
{
#ifndef Q_OS_LINUX
    QSKIP("reads the peak resident size from /proc");
#else
    // More peers than are served at once, each holding most of a line's bound.
    const int peerCount = fullSize() ? 4000 : 1600;
    QVERIFY(raiseFileLimit(rlim_t(peerCount) + 64));
    QVERIFY(startSim());
    const qint64 startKilobytes = peakKilobytes();
    QElapsedTimer clock;
    clock.start();
    const QByteArray partial(60 * 1024, 'x');
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    for (int i = 0; i < peerCount; ++i) {
        peers.push_back(std::make_unique<QTcpSocket>());
        peers.back()->connectToHost(simAddress, controllerPort);
        peers.back()->write(partial); // sent once connected
    }
    const auto count = [&peers](QAbstractSocket::SocketState state, bool greeted) {
        return int(std::count_if(peers.cbegin(), peers.cend(), [&](const auto &peer) {
            return peer->state() == state && (!greeted || peer->bytesAvailable() > 0);
        }));
    };
    QVERIFY(QTest::qWaitFor([this] { return simOutput.contains("are served at once"); },
                            4 * timeoutMs));
    QVERIFY(QTest::qWaitFor(
        [&] { return count(QAbstractSocket::ConnectedState, true) >= SimLimits::sessionsAtOnce; },
        4 * timeoutMs));
    // Until just before the first could time out: the served ones hold their lines, no more
    // are served.
    QTest::qWait(int(std::max<qint64>(0, SimLimits::loginMilliseconds - 1000 - clock.elapsed())));
    const qint64 grownKilobytes = peakKilobytes() - startKilobytes;
    const int greeted = count(QAbstractSocket::ConnectedState, true);
    const qint64 peak = peakKilobytes();
    const QString figures = QStringLiteral("%1 peers, %2 greeted, peak grown by %3 KiB to %4 KiB")
                                .arg(peerCount)
                                .arg(greeted)
                                .arg(grownKilobytes)
                                .arg(peak);
    qInfo("%s", qPrintable(figures));
    if (fullSize())
        QVERIFY2(peak < 256 * 1024, qPrintable(figures)); // resident size, the target
    QVERIFY2(greeted == SimLimits::sessionsAtOnce, qPrintable(figures));
    // What the sessions served at once may hold of lines not yet ended, and a quarter as much
    // again for the sanitizers' shadow and redzones: far below what the peers sent.
    const qint64 servedBytes = qint64(SimLimits::sessionsAtOnce)
        * (SimLimits::pendingLineBytes + SimLimits::readChunkBytes);
    QVERIFY2(grownKilobytes < servedBytes * 5 / 4 / 1024, qPrintable(figures));

    // Then those served are closed, having never logged in.
    QVERIFY(QTest::qWaitFor(
        [&] { return count(QAbstractSocket::UnconnectedState, true) >= SimLimits::sessionsAtOnce; },
        SimLimits::loginMilliseconds + 2 * timeoutMs));
    QVERIFY2(clock.elapsed() >= SimLimits::loginMilliseconds, qPrintable(figures));
    peers.clear();
    QTcpSocket console;
    QVERIFY(connectAndLogin(console));
    QVERIFY(channelReply(console, "OUTPUT-LABEL 1").startsWith("OUTPUT-LABEL 1 "));
    QCOMPARE(simOutput.count("are served at once"), 1);
#endif
}

void TestControllerSim::boundsRepliesOfPeersThatDoNotRead()
{
#ifndef Q_OS_LINUX
    QSKIP("reads the peak resident size from /proc");
#else
    // Each peer asks for 3.75 MB of setups, below the bound of one connection; all of them
    // together are far above the total. Replies of a few kilobytes, which the sockets copy
    // rather than share, so that the resident size shows what the simulator holds.
    const int peerCount = fullSize() ? 200 : 120;
    QVERIFY(raiseFileLimit(rlim_t(peerCount) + 64));
    QVERIFY(startSim());
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    const QByteArray request = "CHANNEL-SETUP bench%2Foutputs";
    qsizetype replySize = 0;
    {
        QTcpSocket first; // the setup is built once, before the start figure
        QVERIFY(connectAndLogin(first));
        replySize = channelReply(first, request).size() + 1;
        QVERIFY(replySize > 100);
    }
    const qint64 startKilobytes = peakKilobytes();
    QByteArray requests;
    while (requests.size() / (request.size() + 1) * replySize < 3'750'000)
        requests += request + '\n';
    for (int i = 0; i < peerCount; ++i) {
        peers.push_back(std::make_unique<QTcpSocket>());
        // Neither this socket nor the kernel takes much: the replies stay with the simulator.
        // The kernel's buffer is made small before the connection, so that the window it
        // offers stays small too and opens again once the peer reads.
        QVERIFY(peers.back()->bind(QHostAddress(QHostAddress::LocalHost)));
        peers.back()->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        QVERIFY(connectAndLogin(*peers.back()));
        peers.back()->setReadBufferSize(1024);
    }
    for (const auto &peer : peers)
        peer->write(requests);
    QVERIFY2(
        QTest::qWaitFor([this] { return simOutput.contains("the most of all connections"); },
                        4 * timeoutMs),
        qPrintable(QStringLiteral("peak grown by %1 KiB; ").arg(peakKilobytes() - startKilobytes)
                   + QString::fromUtf8(simOutput.right(600))));
    QTest::qWait(2000); // until all requests are answered; no event tells when
    const qint64 grownKilobytes = peakKilobytes() - startKilobytes;
    const qint64 peak = peakKilobytes();

    // Now every peer reads: those dropped see their end, the others get all their replies.
    const qint64 expectedBytes = requests.size() / (request.size() + 1) * replySize;
    std::vector<qint64> received(peers.size(), 0);
    for (size_t i = 0; i < peers.size(); ++i) {
        QTcpSocket *peer = peers[i].get();
        connect(peer, &QTcpSocket::readyRead, this,
                [peer, &received, i] { received[i] += peer->readAll().size(); });
        peer->setReadBufferSize(0);
        received[i] += peer->readAll().size();
    }
    const auto settled = [&] {
        for (size_t i = 0; i < peers.size(); ++i) {
            if (peers[i]->state() != QAbstractSocket::UnconnectedState
                && received[i] < expectedBytes)
                return false;
        }
        return true;
    };
    if (!spinUntil(settled, 12 * timeoutMs)) {
        QString unsettled;
        for (size_t i = 0; i < peers.size(); ++i) {
            if (peers[i]->state() != QAbstractSocket::UnconnectedState
                && received[i] < expectedBytes)
                unsettled += QStringLiteral(" %1:%2/%3")
                                 .arg(i)
                                 .arg(received[i])
                                 .arg(int(peers[i]->state()));
        }
        QFAIL(qPrintable(QStringLiteral("expected %1 bytes each; still waiting:").arg(expectedBytes)
                         + unsettled.left(2000)));
    }
    const int dropped = int(std::count_if(peers.cbegin(), peers.cend(), [](const auto &peer) {
        return peer->state() == QAbstractSocket::UnconnectedState;
    }));
    // One line each, as long as the notices' budget lasts (a drop and its end take two).
    const int dropLines = int(simOutput.count("the most of all connections"));
    const QString figures
        = QStringLiteral("%1 peers, %2 dropped (%3 logged), peak grown by %4 KiB to %5 KiB")
              .arg(peerCount)
              .arg(dropped)
              .arg(dropLines)
              .arg(grownKilobytes)
              .arg(peak);
    qInfo("%s", qPrintable(figures));
    if (fullSize())
        QVERIFY2(peak < 256 * 1024, qPrintable(figures)); // resident size, the target
    // The total, as much again for the allocator's slack after the drops and the sanitizers'
    // shadow, and what a reply costs to build: the peers asked for far more than all of it.
    QVERIFY2(grownKilobytes
                 < (2 * SimLimits::bufferedBytesTotal + 3 * SimLimits::unsentReplyBytes) / 1024,
             qPrintable(figures));
    QVERIFY2(dropped > 0 && dropped < peerCount, qPrintable(figures));
    // The rest are counted, at the latest when the budget's window ends.
    const bool allLogged = 2 * dropped <= SimLimits::noticeLinesPerWindow;
    QVERIFY2(allLogged ? dropLines == dropped : dropLines < dropped, qPrintable(figures));
    if (!allLogged)
        QVERIFY(QTest::qWaitFor(
            [this] { return simOutput.contains("from notices of logged-in connections)"); },
            SimLimits::logWindowMilliseconds + timeoutMs));
    QVERIFY(!simOutput.contains("peer does not read"));

    peers.clear();
    QTcpSocket console;
    QVERIFY(connectAndLogin(console));
    QVERIFY(channelReply(console, "OUTPUT-LABEL 1").startsWith("OUTPUT-LABEL 1 "));
#endif
}

void TestControllerSim::servesLoginBesideFlood()
{
    QVERIFY(startSim());
    FloodThread flood(64, digestOf(password));
    flood.start();
    const auto stopFlood = qScopeGuard([&flood] {
        flood.quit();
        flood.wait();
    });
    QVERIFY(QTest::qWaitFor([&flood] { return flood.loggedIn == 64; }, 4 * timeoutMs));
    QTest::qWait(500);
    const qint64 repliesBefore = flood.repliesRead;

    // The best of three, each without the time that the simulator and this thread waited for
    // a CPU: a busy machine does not make it slow, a simulator that holds a login up does.
    qint64 best = std::numeric_limits<qint64>::max();
    QList<qint64> tries;
    for (int i = 0; i < 3; ++i) {
        const qint64 ns = timedLogin(TestNet::address(TestNet::Host::ControllerSim, 1));
        QVERIFY(ns >= 0);
        tries << ns / 1000000;
        best = std::min(best, ns);
    }
    const qint64 repliesDuring = flood.repliesRead - repliesBefore;
    QString figures = QStringLiteral("logins in");
    for (qint64 ms : std::as_const(tries))
        figures += QStringLiteral(" %1").arg(ms);
    figures += QStringLiteral(" ms, beside %1 replies to the flood").arg(repliesDuring);
    qInfo("%s", qPrintable(figures));
    QVERIFY2(repliesDuring > 100, qPrintable(figures)); // the flood went on meanwhile
    QVERIFY2(best < 1000000000, qPrintable(figures));
}

void TestControllerSim::boundsLogOfLoginChurn()
{
    QVERIFY(startSim());
    const qint64 sentTarget = fullSize() ? 10'000'000 : 1'500'000;
    const qsizetype logBefore = simOutput.size();
    QElapsedTimer clock;
    clock.start();
    auto churn = std::make_unique<LoginChurn>(64, digestOf(password));
    QVERIFY(spinUntil([&churn, sentTarget] { return churn->sent >= sentTarget; }, 120000));
    const qint64 sent = churn->sent;
    const int cycles = churn->cycles;
    const int refused = churn->refused;
    const double seconds = double(clock.elapsed()) / 1000;
    churn.reset();

    // The notices beyond their budget are counted in one line, at the latest when the window
    // ends; the sessions still open end meanwhile.
    QVERIFY(QTest::qWaitFor(
        [this] { return simOutput.contains("from notices of logged-in connections)"); },
        SimLimits::logWindowMilliseconds + timeoutMs));
    QVERIFY(QTest::qWaitFor(
        [this] {
            const qsizetype size = simOutput.size();
            QTest::qWait(200);
            return simOutput.size() == size;
        },
        timeoutMs));
    const qsizetype logged = simOutput.size() - logBefore;
    const qsizetype loggedLines = simOutput.mid(logBefore).count('\n');
    // Every line within a budget: each window the churn and its end spanned holds at most the
    // three budgets' lines and a count line of each, however many logins it saw.
    const qint64 windows = clock.elapsed() / SimLimits::logWindowMilliseconds + 2;
    const qint64 allowedLines
        = windows * (2 * SimLimits::logLinesPerWindow + SimLimits::noticeLinesPerWindow + 3);
    const QString figures
        = QStringLiteral("%1 logins in %2 s, %3 bytes sent, %4 bytes (%5 lines, at most %6) "
                         "logged: %7 %")
              .arg(cycles)
              .arg(seconds)
              .arg(sent)
              .arg(logged)
              .arg(loggedLines)
              .arg(allowedLines)
              .arg(100.0 * double(logged) / double(sent), 0, 'f', 1);
    qInfo("%s", qPrintable(figures));
    QCOMPARE(refused, 0);
    QVERIFY2(loggedLines <= allowedLines, qPrintable(figures));
    // Within a tenth of what was sent once the peers send faster than the budgets let lines
    // through (a Release build here sends 1.5 MB within one window); a slow build or a busy
    // machine is held by the line count above.
    if (fullSize())
        QVERIFY2(logged <= sent / 10, qPrintable(figures));
}

QTEST_MAIN(TestControllerSim)
#include "tst_controllersim.moc"
