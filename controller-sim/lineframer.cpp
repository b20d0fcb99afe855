#include "lineframer.h"

#include <QByteArrayView>

void LineFramer::append(const QByteArray &bytes)
{
    if (start > 0) {
        buffer.remove(0, start);
        start = 0;
    }
    buffer.append(bytes);
}

std::optional<QByteArray> LineFramer::takeLine()
{
    const QByteArrayView rest = QByteArrayView(buffer).sliced(start);
    qsizetype length = -1;
    if (rest.startsWith("PASSWD ")) {
        if (rest.size() <= passwdLineSize)
            return std::nullopt; // a line feed seen so far may be one of the digest bytes
        if (rest.at(passwdLineSize) == '\n')
            length = passwdLineSize;
        // Otherwise not a 40-byte line: fall back to the first line feed, which cannot sit at
        // byte 40, so the line is never mistaken for a well-formed one.
    }
    if (length < 0)
        length = rest.indexOf('\n');
    if (length < 0)
        return std::nullopt;
    QByteArray line = rest.first(length).toByteArray();
    start += length + 1;
    if (start == buffer.size()) {
        // All taken: an idle connection keeps no buffer.
        buffer = QByteArray();
        start = 0;
    }
    return line;
}
