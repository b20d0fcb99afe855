// The line reader: framing at line feeds, the line bound at its edge, and a real socket whose read
// buffer is far smaller than the line.

#include "arrivingbytes.h"
#include "linereader.h"
#include "messagecapture.h"
#include "protocollimits.h"
#include "testnet.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {
// The bound handed to every reader in the framing table: 16 bytes, so that atBound below is
// exactly one line at the bound and each expected drop message names 16.
constexpr qint64 tableBound = 16;

// Drains every complete line the reader can frame from what the device now holds. Each view is
// copied at once, since the line handed out lives in the reader's buffer and the next read may
// overwrite it.
QList<QByteArray> readAllLines(LineReader &reader, QIODevice &device)
{
    QList<QByteArray> lines;
    QByteArrayView line;
    while (reader.readLine(device, line))
        lines.append(line.toByteArray());
    return lines;
}

// Turns a byte string into one-byte arrivals, so a row's line feed, bound edge and carriage return
// each land on every possible split between reads.
QList<QByteArray> bytewise(const QByteArray &bytes)
{
    QList<QByteArray> pieces;
    for (const char byte : bytes)
        pieces.append(QByteArray(1, byte));
    return pieces;
}

// Waits on the event loop itself: QTest::qWaitFor sleeps between looks, one sleep for each socket
// buffer's worth of a long line.
template<typename Predicate> bool waitUntil(Predicate done, int timeoutMs)
{
    // The deadline is only checked between events, so a stalled connection fails the test after
    // timeoutMs instead of hanging.
    const QDeadlineTimer deadline(timeoutMs);
    // WaitForMoreEvents blocks until some event arrives; this 50 ms timer supplies events, so the
    // loop wakes to check the deadline even when the socket goes quiet.
    QTimer heartbeat;
    heartbeat.start(50);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A line whose bytes differ from place to place, so that a lost or doubled chunk shows.
QByteArray patternLine(qint64 length)
{
    // Uninitialized is enough because the loop writes every byte. The pattern repeats every 23
    // bytes, and 4096 % 23 == 2, so a lost or doubled 4096-byte socket chunk shifts the pattern
    // and the comparison fails.
    QByteArray line(qsizetype(length), Qt::Uninitialized);
    for (qsizetype i = 0; i < line.size(); ++i)
        line[i] = char('a' + i % 23);
    return line;
}
} // namespace

// QtTest runs each private slot as a test; a slot ending in _data fills the table that the slot of
// the same name then runs once per row.
class TestLineReader : public QObject
{
    Q_OBJECT

private slots:
    void framing_data();
    void framing();
    void boundThroughSmallSocketBuffer_data();
    void boundThroughSmallSocketBuffer();
    void longLineBufferIsGivenBack_data();
    void longLineBufferIsGivenBack();
};

void TestLineReader::framing_data()
{
    // Each arrival is handed to the device separately, and the reader is drained after each one,
    // as if the bytes had come in over time.
    QTest::addColumn<QList<QByteArray>>("arrivals");
    QTest::addColumn<QList<QByteArray>>("lines");
    // The bytes the reader must still hold after the last arrival: the start of a line still
    // waiting for its line feed.
    QTest::addColumn<QByteArray>("waiting");
    // How many drop messages the reader must log, and whether the arrivals end partway through a
    // line that is being dropped.
    QTest::addColumn<int>("dropped");
    QTest::addColumn<bool>("midDrop");
    using Bytes = QList<QByteArray>;
    const QByteArray atBound = "0123456789abcdef";
    // Guards the table itself: the rows named for the bound only mean it while atBound is exactly
    // tableBound bytes long.
    QCOMPARE(atBound.size(), tableBound);

    QTest::newRow("two lines in one arrival")
        << Bytes { "HELLO x\nPASSWD OK\n" } << Bytes { "HELLO x", "PASSWD OK" } << QByteArray() << 0
        << false;
    QTest::newRow("line split over arrivals")
        << Bytes { "CHAN", "NEL k", " 1.5\n" } << Bytes { "CHANNEL k 1.5" } << QByteArray() << 0
        << false;
    QTest::newRow("carriage return kept")
        << Bytes { "PASSWD OK\r\n" } << Bytes { "PASSWD OK\r" } << QByteArray() << 0 << false;
    QTest::newRow("empty lines") << Bytes { "\n\n" } << Bytes { "", "" } << QByteArray() << 0
                                 << false;
    QTest::newRow("bytes after the last line feed wait")
        << Bytes { "HELLO\nCHAN" } << Bytes { "HELLO" } << QByteArray("CHAN") << 0 << false;
    QTest::newRow("a lone line feed completes the waiting line")
        << Bytes { "abc", "\n", "de" } << Bytes { "abc" } << QByteArray("de") << 0 << false;
    QTest::newRow("exactly the bound")
        << Bytes { atBound + "\nok\n" } << Bytes { atBound, "ok" } << QByteArray() << 0 << false;
    QTest::newRow("exactly the bound, byte by byte")
        << bytewise(atBound + "\nok\n") << Bytes { atBound, "ok" } << QByteArray() << 0 << false;
    QTest::newRow("exactly the bound, waiting for its line feed")
        << Bytes { atBound } << Bytes {} << atBound << 0 << false;
    // 16 bytes plus "g" makes 17 before the line feed, one past the bound: that line is dropped
    // with one message, and "ok" after it still comes through.
    QTest::newRow("one byte over the bound")
        << Bytes { atBound + "g\nok\n" } << Bytes { "ok" } << QByteArray() << 1 << false;
    QTest::newRow("one byte over, byte by byte")
        << bytewise(atBound + "g\nok\n") << Bytes { "ok" } << QByteArray() << 1 << false;
    // The "\r" is the 17th byte, so this line is dropped even though its text without the carriage
    // return would fit.
    QTest::newRow("a carriage return counts toward the bound")
        << Bytes { atBound + "\r\nok\n" } << Bytes { "ok" } << QByteArray() << 1 << false;
    QTest::newRow("over the bound, line feed much later")
        << Bytes { atBound + "ghij", "klmnopqrstuvwxyz", "0123\nok\n" } << Bytes { "ok" }
        << QByteArray() << 1 << false;
    // Its line feed, when it comes, ends the dropped line: no line is made of it.
    QTest::newRow("over the bound with no line feed yet holds nothing")
        << Bytes { atBound + atBound } << Bytes {} << QByteArray() << 1 << true;
    // Each over-long line is dropped and logged on its own, giving two messages, and the reader
    // then frames "ok" normally.
    QTest::newRow("two over-long lines in a row") << Bytes { atBound + "1\n" + atBound + "2\nok\n" }
                                                  << Bytes { "ok" } << QByteArray() << 2 << false;
    // A drop does not carry over: the next line may take all 16 bytes and still pass.
    QTest::newRow("the line after a dropped one may reach the bound")
        << Bytes { atBound + "1\n" + atBound + "\n" } << Bytes { atBound } << QByteArray() << 1
        << false;
}

void TestLineReader::framing()
{
    QFETCH(QList<QByteArray>, arrivals);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QByteArray, waiting);
    QFETCH(int, dropped);
    QFETCH(bool, midDrop);
    MessageCapture capture;
    ArrivingBytes device;
    LineReader reader(tableBound);
    QList<QByteArray> read;
    // Every arrival is read down to nothing before the next one comes, so the checks inside the
    // loop see the reader between arrivals.
    for (const QByteArray &bytes : arrivals) {
        device.arrive(bytes);
        read += readAllLines(reader, device);
        // Everything was taken from the device; the reader keeps no more than one bounded line.
        QCOMPARE(device.bytesAvailable(), 0);
        // The allowance is one byte above the bound, at most 17 bytes for the table's 16, however
        // long the incoming line is.
        QVERIFY(reader.bufferedBytes() <= tableBound + 1);
    }
    QCOMPARE(read, lines);
    // QStringList(n, text) repeats the message n times, and an empty list when n is 0, so any
    // missing, extra or differently worded debug message fails the row.
    QCOMPARE(capture.debugMessages(),
             QStringList(dropped, QStringLiteral("Line longer than 16 bytes dropped")));

    // What waits is the start of the next line, exactly (or nothing, when a line is being dropped).
    QCOMPARE(reader.bufferedBytes(), waiting.size());
    // A line feed first completes whatever waits, then "end" shows that framing carries on
    // normally.
    device.arrive("\nend\n");
    // With nothing waiting, the line feed yields an empty line, e.g. "two lines in one arrival"
    // reads "" then "end". Mid-drop, that line feed only ends the dropped line and yields nothing.
    const QList<QByteArray> rest
        = midDrop ? QList<QByteArray> { "end" } : QList<QByteArray> { waiting, "end" };
    QCOMPARE(readAllLines(reader, device), rest);
}

void TestLineReader::boundThroughSmallSocketBuffer_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<bool>("passes");
    // Uses the reader's default bound through Protocol::Limits::lineBytes, one row at the bound
    // and one just past it.
    QTest::newRow("exactly the bound") << Protocol::Limits::lineBytes << true;
    QTest::newRow("one byte over") << Protocol::Limits::lineBytes + 1 << false;
}

void TestLineReader::boundThroughSmallSocketBuffer()
{
    QFETCH(qint64, length);
    QFETCH(bool, passes);
    // A socket read buffer far smaller than the line makes the reader take the line in many small
    // reads.
    constexpr qint64 socketBuffer = 4096;
    QTcpServer server;
    QVERIFY(server.listen(TestNet::address(TestNet::Host::LineReader), 0));
    QTcpSocket socket;
    // Caps how much QTcpSocket buffers, so each readyRead offers at most 4096 bytes and
    // mostInSocket can be checked against that.
    socket.setReadBufferSize(socketBuffer);
    socket.connectToHost(server.serverAddress(), server.serverPort());
    QVERIFY(server.waitForNewConnection(5000));
    // The accepted connection is the writing end; the unique_ptr deletes it when the test ends.
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    QVERIFY(socket.waitForConnected(5000));

    MessageCapture capture;
    LineReader reader;
    QList<QByteArray> lines;
    qint64 mostInSocket = 0;
    qint64 mostInReader = 0;
    // On each readyRead the slot records the most bytes seen in the socket and in the reader, then
    // drains all complete lines.
    connect(&socket, &QTcpSocket::readyRead, this, [&] {
        mostInSocket = qMax(mostInSocket, socket.bytesAvailable());
        QByteArrayView line;
        while (reader.readLine(socket, line)) {
            lines.append(line.toByteArray());
            mostInReader = qMax<qint64>(mostInReader, reader.bufferedBytes());
        }
        // Measured again after the loop, because a readyRead that completes no line never enters
        // the loop body, yet the reader may have grown with a partial line.
        mostInReader = qMax<qint64>(mostInReader, reader.bufferedBytes());
    });
    const QByteArray longLine = patternLine(length);
    // The short "after" line marks the end: it arrives whether the long line passes or is dropped.
    peer->write(longLine + "\nafter\n");
    // A generous timeout, since a line at the bound comes through in 4096-byte pieces.
    QVERIFY(waitUntil([&] { return !lines.isEmpty() && lines.last() == "after"; }, 60000));

    // A line that passes gives the long line and "after"; a dropped one gives "after" alone.
    QCOMPARE(lines.size(), passes ? 2 : 1);
    if (passes)
        QVERIFY(lines.first() == longLine);
    QCOMPARE(capture.debugMessages(),
             passes ? QStringList()
                    : QStringList { QStringLiteral("Line longer than 16777216 bytes dropped") });
    // Neither buffer may grow with the line: the socket stays within its cap and the reader within
    // one line at the bound plus one byte.
    QVERIFY(mostInSocket <= socketBuffer);
    QVERIFY(mostInReader <= Protocol::Limits::lineBytes + 1);
}

void TestLineReader::longLineBufferIsGivenBack_data()
{
    QTest::addColumn<qint64>("bound");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QList<QByteArray>>("lines");
    constexpr qint64 megabyte = 1024 * 1024;
    using Lines = QList<QByteArray>;
    // An 8 MiB bound lets the 4 MiB line through, so the buffer must have grown to hold it.
    QTest::newRow("a long line that passes")
        << 8 * megabyte << QByteArray("ok\n") << Lines { "ok" };
    // Leaves "part" waiting, so the buffer must shrink while still holding bytes.
    QTest::newRow("a long line, then one still arriving")
        << 8 * megabyte << QByteArray("ok\npart") << Lines { "ok" };
    // A 1 MiB bound drops the 4 MiB line.
    QTest::newRow("a long line that is dropped")
        << megabyte << QByteArray("ok\n") << Lines { "ok" };
}

void TestLineReader::longLineBufferIsGivenBack()
{
    QFETCH(qint64, bound);
    QFETCH(QByteArray, after);
    QFETCH(QList<QByteArray>, lines);
    // Four MiB, far above readChunkBytes, so any buffer kept at this size fails the capacity
    // check.
    constexpr qint64 longLine = 4 * 1024 * 1024;
    MessageCapture capture;
    ArrivingBytes device;
    LineReader reader(bound);
    device.arrive(patternLine(longLine) + '\n');
    QByteArrayView line;
    // 4 MiB is within 8 MiB but not within 1 MiB, so the first two rows pass and the third drops.
    const bool passes = longLine <= bound;
    QCOMPARE(reader.readLine(device, line), passes);
    // The line handed out lives in the buffer; a dropped one grew it to the bound before it went.
    if (passes)
        QVERIFY(reader.bufferCapacity() >= longLine);

    device.arrive(after);
    QCOMPARE(readAllLines(reader, device), lines);
    // Back to a few reads' worth once the reader has gone back to the device.
    QVERIFY2(reader.bufferCapacity() <= 4 * LineReader::readChunkBytes,
             qPrintable(QString::number(reader.bufferCapacity())));
    // Only the bytes after the last line feed remain: "ok\n" gives 3 - 2 - 1 = 0; "ok\npart" gives
    // 7 - 2 - 1 = 4.
    QCOMPARE(reader.bufferedBytes(), after.size() - after.lastIndexOf('\n') - 1);
    QCOMPARE(capture.debugMessages().size(), passes ? 0 : 1);
}

QTEST_GUILESS_MAIN(TestLineReader)
#include "tst_linereader.moc"
