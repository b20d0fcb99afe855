#pragma once

#include "protocollimits.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

class QIODevice;

// Takes complete lines, ended by a line feed, out of a device. It reads the device in large chunks
// into a buffer of its own and finds the line feeds there, so a device with a small read buffer
// never has to hold a whole line: bytes after the last line feed wait here for the next call.
//
// A line is bounded: a controller that never sends a line feed must not grow the client's memory
// without end. Past the bound the bytes up to the next line feed are dropped, with one debug line,
// and the lines after it are read as usual. The buffer never holds more than the bound and its
// line feed, and it is given back once a long line has passed.
class LineReader
{
public:
    // One device read takes at most this much: a flood of short lines costs one read per few
    // thousand lines, and the buffer holds at most this beside the line being read.
    static constexpr qint64 readChunkBytes = 64 * 1024;

    explicit LineReader(qint64 lineBound = Protocol::Limits::lineBytes);

    // The next complete line without its line feed (a carriage return before it stays), as a view
    // into the reader's buffer that stays valid until the next call or clear(); false when no
    // complete line is left.
    bool readLine(QIODevice &device, QByteArrayView &line);
    // The same, copied into the caller's buffer (whose allocation is reused).
    bool readLine(QIODevice &device, QByteArray &line);

    // Forgets the partial line and any line being dropped: what a closed connection left behind
    // must not be taken for the start of the next one's first line.
    void clear();

    // Bytes taken from the device and not yet handed out as lines.
    qsizetype bufferedBytes() const { return buffer.size() - lineStart; }
    // Bytes the buffer holds allocated, whatever it holds now.
    qsizetype bufferCapacity() const { return buffer.capacity(); }

private:
    // Reads more of the device behind what is buffered; false when the device has nothing now.
    bool fill(QIODevice &device);
    // Moves the unread rest to the front, and gives back a buffer that a long line left large.
    void compact();
    void startDropping();
    void reportDropped() const;

    qint64 maximumLineBytes;
    QByteArray buffer;
    // The first byte not yet handed out.
    qsizetype lineStart = 0;
    // Bytes from lineStart on that are known to hold no line feed, so no byte is searched twice.
    qsizetype searched = 0;
    bool dropping = false;
};
