#pragma once

#include "linereader.h"

#include <QAbstractSocket>
#include <QObject>
#include <QTimer>
#include <functional>

class QTcpSocket;

// Hands the controller's reply lines to their handler, in arrival order, without letting a flood
// take the event loop or the client's memory:
// - it works in slices of bounded time and line count, then lets the event loop run and carries
//   on where it stopped;
// - it is never re-entered: a handler that runs a modal dialog keeps the reader waiting, and the
//   lines that arrive meanwhile are handled in order once the handler returns;
// - while our unsent output is above its ceiling it reads nothing, so that a controller that does
//   not read cannot make us queue answers without end, and it goes on once the output drains.
// What it does not read waits in the socket's bounded buffer and then in the kernel, so that TCP
// slows the controller down. It never closes the connection.
class ReplyReader : public QObject
{
    Q_OBJECT
public:
    // The line, its line feed removed, points into the reader's buffer: valid during the call only.
    using LineHandler = std::function<void(QByteArrayView line)>;
    using SliceEndHandler = std::function<void()>;

    ReplyReader(QTcpSocket *watchedSocket, LineHandler lineHandler, SliceEndHandler sliceEndHandler,
                QObject *parent);

    // The socket has new data; its owner forwards each readyRead here.
    void readAvailable();

    // True while our unsent output is above its ceiling: replies are not read and automatic
    // requests should not be written until it drains.
    bool isOutputCongested() const;

    // What the client holds for the controller in each direction, for the bounds' sake.
    qint64 bufferedInputBytes() const;
    qint64 unsentOutputBytes() const;

private slots:
    void slot_continue();
    void slot_outputMayHaveDrained();
    void slot_stateChanged(QAbstractSocket::SocketState state);
    void slot_aboutToClose();

private:
    void readSlice();
    // Drops what the connection left behind: the partial line and any pending continuation.
    void forgetConnection();

    QTcpSocket *socket;
    LineHandler handleLine;
    SliceEndHandler endSlice;
    LineReader lineReader;
    QTimer continuation;
    bool reading = false;
    bool pausedForOutput = false;
    // Counts the connections forgotten, so that a slice sees a reset made by one of its handlers.
    quint64 connectionsForgotten = 0;
};
