#include "silentlistener.h"

#include "ownwait.h"
#include "protocol.h"

#include <QTest>
#include <algorithm>

namespace {
constexpr int fillerCount = 4;
constexpr int fillTimeoutMs = 5000;
} // namespace

SilentListener::SilentListener(const QHostAddress &address)
{
    server.setListenBacklogSize(0);
    if (!server.listen(address, Protocol::port))
        return;
    // Before the event loop runs, so that the server never takes a queued connection itself.
    server.pauseAccepting();
    for (int i = 0; i < fillerCount; ++i) {
        fillers.push_back(std::make_unique<QTcpSocket>());
        fillers.back()->connectToHost(address, Protocol::port);
    }
    // The queue is full once one filler got through and the others are left hanging.
    silent = waitOnOwnTime(
        [this] {
            const auto connected
                = std::count_if(fillers.cbegin(), fillers.cend(), [](const auto &s) {
                      return s->state() == QAbstractSocket::ConnectedState;
                  });
            return connected > 0 && connected < fillerCount;
        },
        fillTimeoutMs);
}

SilentListener::~SilentListener()
{
    for (const auto &filler : fillers)
        filler->abort();
}
