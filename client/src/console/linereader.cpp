#include "linereader.h"

#include <QDebug>
#include <QIODevice>

LineReader::LineReader(qint64 maximumLineLength) : maximumLineLength(maximumLineLength) { }

bool LineReader::readLine(QIODevice &device, QByteArray &line)
{
    for (;;) {
        if (discarding) {
            if (!discardThroughLineFeed(device))
                return false;
            discarding = false;
        }
        if (device.canReadLine()) {
            // readLine(n) returns at most n - 1 bytes: room for the bound and the line feed.
            line = device.readLine(maximumLineLength + 2);
            if (line.endsWith('\n')) {
                line.chop(1);
                return true;
            }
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
