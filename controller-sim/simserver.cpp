#include "simserver.h"

#include "consolelog.h"
#include "simlimits.h"

#include <QTcpSocket>

SimServer::SimServer(const SessionContext &shared, QObject *parent)
    : QObject(parent), context(shared)
{
    connect(&server, &QTcpServer::newConnection, this, &SimServer::slot_newConnection);
    connect(&server, &QTcpServer::acceptError, this, &SimServer::slot_acceptFailed);
    acceptRetry.setSingleShot(true);
    acceptRetry.setInterval(SimLimits::acceptRetryMilliseconds);
    connect(&acceptRetry, &QTimer::timeout, &server, &QTcpServer::resumeAccepting);
}

bool SimServer::listen(const QHostAddress &address, quint16 port)
{
    return server.listen(address, port);
}

void SimServer::slot_newConnection()
{
    // The episode ends only once accepts have kept working for a while: a server hovering at
    // its descriptor limit writes one line, not two per console that comes and goes.
    if (acceptPaused && lastFailure.elapsed() >= SimLimits::acceptRetryMilliseconds) {
        context.log->write(
            QStringLiteral("accepting connections again (%1 failed attempts)").arg(failedAccepts));
        acceptPaused = false;
        failedAccepts = 0;
    }
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        auto *session = new Session(socket, ++lastSessionId, context, this);
        connect(session, &Session::signal_finished, session, &QObject::deleteLater);
        connect(session, &Session::signal_finished, this, &SimServer::slot_sessionFinished);
    }
}

void SimServer::slot_acceptFailed()
{
    // QTcpServer pauses by itself on such errors but never resumes; pausing here as well keeps
    // the listener from spinning whatever the Qt version does.
    server.pauseAccepting();
    ++failedAccepts;
    lastFailure.start();
    if (!acceptPaused) {
        acceptPaused = true;
        context.log->write(QStringLiteral("cannot accept a connection (%1); accepting paused "
                                          "until a console leaves, retried every %2 s")
                               .arg(server.errorString(),
                                    QString::number(SimLimits::acceptRetryMilliseconds / 1000.0)));
    }
    acceptRetry.start();
}

void SimServer::slot_sessionFinished()
{
    // The session's descriptor is closed by now: the next connection can be taken.
    if (acceptPaused) {
        acceptRetry.stop();
        server.resumeAccepting();
    }
}
