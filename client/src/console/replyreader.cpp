#include "replyreader.h"

#include "protocollimits.h"

#include <QElapsedTimer>
#include <QTcpSocket>

namespace {
namespace Limits = Protocol::Limits;
// The clock is read once per this much work, not per line: a line counts one, and one more for
// every 4 KiB of it, so that a slice of long lines looks at the clock as often as it needs to.
constexpr int clockCheckWork = 32;
constexpr int workBytesShift = 12;
} // namespace

ReplyReader::ReplyReader(QTcpSocket *watchedSocket, LineHandler lineHandler,
                         SliceEndHandler sliceEndHandler, QObject *parent)
    : QObject(parent),
      socket(watchedSocket),
      handleLine(std::move(lineHandler)),
      endSlice(std::move(sliceEndHandler))
{
    setObjectName(QStringLiteral("replyReader"));
    continuation.setSingleShot(true);
    continuation.setInterval(0);
    connect(&continuation, &QTimer::timeout, this, &ReplyReader::slot_continue);
    connect(socket, &QIODevice::bytesWritten, this, &ReplyReader::slot_outputMayHaveDrained);
    connect(socket, &QAbstractSocket::stateChanged, this, &ReplyReader::slot_stateChanged);
    connect(socket, &QIODevice::aboutToClose, this, &ReplyReader::slot_aboutToClose);
}

void ReplyReader::readAvailable()
{
    // A running slice (inside a handler's modal dialog) or one already due reads this data too.
    if (reading || continuation.isActive())
        return;
    readSlice();
}

bool ReplyReader::isOutputCongested() const
{
    // Output that can no longer go out (the connection is gone) holds nothing back.
    return socket->state() == QAbstractSocket::ConnectedState
        && socket->bytesToWrite() > Limits::unsentOutputBytes;
}

qint64 ReplyReader::bufferedInputBytes() const
{
    return socket->bytesAvailable() + lineReader.bufferedBytes();
}

qint64 ReplyReader::unsentOutputBytes() const
{
    return socket->bytesToWrite();
}

void ReplyReader::slot_continue()
{
    readSlice();
}

void ReplyReader::slot_outputMayHaveDrained()
{
    if (pausedForOutput && !isOutputCongested()) {
        pausedForOutput = false;
        continuation.start();
    }
}

void ReplyReader::slot_stateChanged(QAbstractSocket::SocketState state)
{
    if (state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState)
        forgetConnection();
    else if (state == QAbstractSocket::UnconnectedState)
        slot_outputMayHaveDrained();
}

void ReplyReader::slot_aboutToClose()
{
    forgetConnection();
}

void ReplyReader::readSlice()
{
    if (reading || !socket->isOpen())
        return;
    reading = true;
    pausedForOutput = false;
    QElapsedTimer clock;
    clock.start();
    int lines = 0;
    int work = 0;
    bool sliceUsedUp = false;
    QByteArrayView line;
    for (;;) {
        if (isOutputCongested()) {
            pausedForOutput = true;
            break;
        }
        if (!lineReader.readLine(*socket, line))
            break;
        const quint64 connection = connectionsForgotten;
        const qsizetype length = line.size();
        handleLine(line);
        // A handler dropped the connection: what is left of it in the buffer goes too.
        if (connection != connectionsForgotten)
            lineReader.clear();
        ++lines;
        work += 1 + int(length >> workBytesShift);
        if (lines >= Limits::readerSliceLines) {
            sliceUsedUp = true;
            break;
        }
        if (work >= clockCheckWork) {
            work = 0;
            if (clock.elapsed() >= Limits::readerSliceMilliseconds) {
                sliceUsedUp = true;
                break;
            }
        }
    }
    reading = false;
    if (lines > 0)
        endSlice();
    if (sliceUsedUp)
        continuation.start();
}

void ReplyReader::forgetConnection()
{
    ++connectionsForgotten;
    continuation.stop();
    pausedForOutput = false;
    // A running handler may still look at its line, which lives in the buffer; the running slice
    // clears it once the handler has returned.
    if (!reading)
        lineReader.clear();
}
