#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <vector>

// A listener on the controller's port that never accepts and whose accept queue is full, so that
// a client's connect gets no answer at all and runs into its time-out.
class SilentListener
{
public:
    explicit SilentListener(const QHostAddress &address);
    ~SilentListener();
    SilentListener(const SilentListener &) = delete;
    SilentListener &operator=(const SilentListener &) = delete;

    // True once the listener is up and a connection it never takes fills its queue.
    bool isSilent() const { return silent; }

private:
    QTcpServer server;
    // Several, since the kernel may take more than one connection into a queue of length 0.
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    bool silent = false;
};
