#include "linereader.h"

#include <QDebug>
#include <QIODevice>
#include <cstring>

namespace {
// A buffer that a long line grew beyond this is given back once the line has passed.
constexpr qsizetype keptCapacityBytes = 4 * LineReader::readChunkBytes;
} // namespace

LineReader::LineReader(qint64 lineBound) : maximumLineBytes(qMax<qint64>(lineBound, 0)) { }

bool LineReader::readLine(QIODevice &device, QByteArrayView &line)
{
    for (;;) {
        const char *const data = buffer.constData();
        const qsizetype end = buffer.size();
        const qsizetype from = lineStart + searched;
        const auto *lineFeed = from < end
            ? static_cast<const char *>(std::memchr(data + from, '\n', size_t(end - from)))
            : nullptr;
        if (lineFeed) {
            const qsizetype length = lineFeed - (data + lineStart);
            const qsizetype start = lineStart;
            lineStart += length + 1;
            searched = 0;
            if (dropping) {
                dropping = false;
                continue;
            }
            // Read in one chunk behind a dropped line, so not bounded on the way in.
            if (length > maximumLineBytes) {
                reportDropped();
                continue;
            }
            line = QByteArrayView(data + start, length);
            return true;
        }
        searched = end - lineStart;
        // The line and its line feed no longer fit in the bound: it is dropped, not kept.
        if (!dropping && searched > maximumLineBytes)
            startDropping();
        if (dropping) {
            lineStart = end;
            searched = 0;
        }
        if (!fill(device))
            return false;
    }
}

bool LineReader::readLine(QIODevice &device, QByteArray &line)
{
    QByteArrayView view;
    if (!readLine(device, view))
        return false;
    line.resize(view.size());
    if (!view.isEmpty())
        std::memcpy(line.data(), view.data(), size_t(view.size()));
    return true;
}

void LineReader::clear()
{
    buffer.clear();
    lineStart = 0;
    searched = 0;
    dropping = false;
}

bool LineReader::fill(QIODevice &device)
{
    // A closed device would warn on every read; it has nothing to give anyway.
    if (!device.isReadable())
        return false;
    compact();
    const qsizetype unread = buffer.size();
    // Never more than the rest of the bound: a line that fits is always read whole, and one that
    // does not is known as soon as the bound and one more byte are here.
    const qint64 room
        = dropping ? readChunkBytes : qMin<qint64>(readChunkBytes, maximumLineBytes + 1 - unread);
    buffer.resize(unread + qsizetype(room));
    const qint64 got = device.read(buffer.data() + unread, room);
    buffer.resize(unread + qsizetype(qMax<qint64>(got, 0)));
    return got > 0;
}

void LineReader::compact()
{
    if (lineStart > 0) {
        const qsizetype unread = buffer.size() - lineStart;
        if (unread > 0)
            std::memmove(buffer.data(), buffer.constData() + lineStart, size_t(unread));
        buffer.resize(unread);
        lineStart = 0;
    }
    if (buffer.capacity() > keptCapacityBytes && buffer.size() <= readChunkBytes)
        buffer.squeeze();
}

void LineReader::startDropping()
{
    reportDropped();
    dropping = true;
}

void LineReader::reportDropped() const
{
    qDebug() << "Line longer than" << maximumLineBytes << "bytes dropped";
}
