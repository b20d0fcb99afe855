#include "lineframer.h"

std::optional<QByteArray> LineFramer::takeLine()
{
    if (buffer.startsWith("PASSWD ")) {
        if (buffer.size() <= passwdLineSize)
            return std::nullopt; // a line feed seen so far may be one of the digest bytes
        if (buffer.at(passwdLineSize) == '\n') {
            QByteArray line = buffer.left(passwdLineSize);
            buffer.remove(0, passwdLineSize + 1);
            return line;
        }
        // Not a 40-byte line: fall back to the first line feed, which cannot sit at byte 40,
        // so the line is never mistaken for a well-formed one.
    }
    const qsizetype end = buffer.indexOf('\n');
    if (end < 0)
        return std::nullopt;
    QByteArray line = buffer.left(end);
    buffer.remove(0, end + 1);
    return line;
}
