#include "linereader.h"

#include <QDebug>
#include <QIODevice>

LineReader::LineReader(qint64 lineLimit) : maximumLineLength(lineLimit) { }

bool LineReader::readLine(QIODevice &device, QByteArray &line)
{
    for (;;) {
        if (discarding) {
            if (!discardThroughLineFeed(device))
                return false;
            discarding = false;
        }
        if (device.canReadLine()) {
            if (readCompleteLine(device, line))
                return true;
            startDiscarding();
            continue;
        }
        if (device.bytesAvailable() > maximumLineLength) {
            startDiscarding();
            continue;
        }
        return false;
    }
}

bool LineReader::readCompleteLine(QIODevice &device, QByteArray &line)
{
    // In small steps into the caller's buffer: QIODevice::readLine(maxSize) would allocate the
    // whole bound, 16 MiB, for every line. resize(0) keeps the buffer of the previous line.
    line.resize(0);
    char chunk[4096];
    for (;;) {
        // readLine(data, n) reads at most n - 1 bytes; never more than the bound and a line feed.
        const qint64 room
            = qMin<qint64>(qint64(sizeof chunk) - 1, maximumLineLength + 1 - line.size());
        const qint64 read = device.readLine(chunk, room + 1);
        if (read <= 0)
            return false;
        line.append(chunk, read);
        if (line.endsWith('\n')) {
            line.chop(1);
            return true;
        }
        if (line.size() > maximumLineLength)
            return false;
    }
}

void LineReader::startDiscarding()
{
    qDebug() << "Line longer than" << maximumLineLength << "bytes dropped";
    discarding = true;
}

bool LineReader::discardThroughLineFeed(QIODevice &device)
{
    char chunk[64 * 1024];
    while (device.canReadLine()) {
        const qint64 read = device.readLine(chunk, sizeof chunk);
        if (read <= 0)
            return false;
        if (chunk[read - 1] == '\n')
            return true;
    }
    device.skip(device.bytesAvailable());
    return false;
}
