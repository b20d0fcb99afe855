#pragma once

#include "session.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

// Accepts console connections and gives each its own session on the shared bench.
class SimServer : public QObject
{
    Q_OBJECT

public:
    SimServer(const SessionContext &context, QObject *parent = nullptr);

    // On failure returns false and leaves the reason in errorString().
    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const { return server.errorString(); }

private:
    void slot_newConnection();

    QTcpServer server;
    const SessionContext context;
    int lastSessionId = 0;
};
