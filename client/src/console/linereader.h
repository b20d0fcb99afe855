#pragma once

#include <QByteArray>
#include <QtGlobal>

class QIODevice;

// Takes complete lines, ended by a line feed, from a device's buffer. Bytes after the last line
// feed stay in the device for the next call.
//
// A line is bounded: a controller that never sends a line feed must not grow the client's memory
// without end. Past the bound the bytes up to the next line feed are dropped, with one debug line,
// and the lines after it are read as usual.
class LineReader
{
public:
    static constexpr qint64 defaultMaximumLineLength = 16 * 1024 * 1024;

    explicit LineReader(qint64 maximumLineLength = defaultMaximumLineLength);

    // The next complete line without its line feed (a carriage return before it stays); false
    // when no complete line is left.
    bool readLine(QIODevice &device, QByteArray &line);

private:
    // Reads the line at the front of the device, which holds its line feed; false once the line
    // runs past the bound, with the bytes read so far dropped.
    bool readCompleteLine(QIODevice &device, QByteArray &line);
    void startDiscarding();
    // Drops bytes up to and including the next line feed; false when the device ran dry first.
    bool discardThroughLineFeed(QIODevice &device);

    qint64 maximumLineLength;
    bool discarding = false;
};
