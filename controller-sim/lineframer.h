#pragma once

#include <QByteArray>
#include <optional>

// Cuts the byte stream of one connection into lines (without their line feed).
// The password line is the exception: its 32 digest bytes are raw and may hold a line feed,
// so "PASSWD " plus 32 bytes is taken by count. A well-formed password line therefore always
// comes out as 39 bytes, and any other line starting with "PASSWD " never does.
class LineFramer
{
public:
    static constexpr int digestSize = 32;
    static constexpr int passwdLineSize = 7 + digestSize; // without the line feed

    void append(const QByteArray &bytes);
    std::optional<QByteArray> takeLine();
    // Bytes received and not yet taken as a line.
    qsizetype pendingBytes() const { return buffer.size() - start; }
    // The memory those take, for the simulator's total.
    qsizetype heldBytes() const { return buffer.capacity(); }

private:
    // Lines are taken from the front by moving `start`, not by removing them one by one: a
    // chunk of short lines would otherwise be copied once per line.
    QByteArray buffer;
    qsizetype start = 0;
};
