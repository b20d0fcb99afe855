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

    void append(const QByteArray &bytes) { buffer.append(bytes); }
    std::optional<QByteArray> takeLine();
    qsizetype pendingBytes() const { return buffer.size(); }

private:
    QByteArray buffer;
};
