#include "simserver.h"

#include <QTcpSocket>

SimServer::SimServer(const SessionContext &sessionContext, QObject *parent)
    : QObject(parent), context(sessionContext)
{
    connect(&server, &QTcpServer::newConnection, this, &SimServer::slot_newConnection);
}

bool SimServer::listen(const QHostAddress &address, quint16 port)
{
    return server.listen(address, port);
}

void SimServer::slot_newConnection()
{
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        auto *session = new Session(socket, ++lastSessionId, context, this);
        connect(session, &Session::signal_finished, session, &QObject::deleteLater);
    }
}
