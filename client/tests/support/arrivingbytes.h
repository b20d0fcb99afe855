#pragma once

#include <QByteArray>
#include <QIODevice>
#include <cstring>

// A sequential device that holds what the test lets arrive and nothing more, like a socket
// between segments.
class ArrivingBytes : public QIODevice
{
public:
    ArrivingBytes() { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    void arrive(const QByteArray &bytes) { pending += bytes; }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return pending.size() + QIODevice::bytesAvailable(); }
    bool canReadLine() const override { return pending.contains('\n') || QIODevice::canReadLine(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = qMin<qint64>(maxSize, pending.size());
        std::memcpy(data, pending.constData(), size_t(count));
        pending.remove(0, count);
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray pending;
};
