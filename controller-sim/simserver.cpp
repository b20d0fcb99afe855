#include "simserver.h"

#include "consolelog.h"
#include "simlimits.h"

#include <QTcpSocket>
#include <algorithm>
#include <limits>
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {

// As many sessions as descriptors allow. Qt does not report every failed accept (it may take
// one for a passing error and try again at once), so running out is avoided, not only handled.
int sessionsAllowed()
{
#ifdef Q_OS_UNIX
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        && limit.rlim_cur < rlim_t(std::numeric_limits<int>::max()))
        return qMax(1, int(limit.rlim_cur) - SimLimits::reservedDescriptors);
#endif
    return std::numeric_limits<int>::max();
}

SessionContext withServerParts(SessionContext context, LogBudget *beforeLogin,
                               LogBudget *afterLogin, LogBudget *notices, LoginGuard *guard,
                               BufferLedger *ledger)
{
    context.beforeLoginLogBudget = beforeLogin;
    context.afterLoginLogBudget = afterLogin;
    context.noticeLogBudget = notices;
    context.loginGuard = guard;
    context.bufferLedger = ledger;
    return context;
}

} // namespace

SimServer::SimServer(const SessionContext &shared, int firstLockoutMilliseconds, QObject *parent)
    : QObject(parent),
      loginGuard(firstLockoutMilliseconds),
      beforeLoginLogBudget(shared.log, QStringLiteral("connections not logged in")),
      afterLoginLogBudget(shared.log, QStringLiteral("logged-in connections")),
      noticeLogBudget(shared.log, QStringLiteral("notices of logged-in connections"),
                      SimLimits::noticeLinesPerWindow),
      bufferLedger(SimLimits::bufferedBytesTotal),
      context(withServerParts(shared, &beforeLoginLogBudget, &afterLoginLogBudget, &noticeLogBudget,
                              &loginGuard, &bufferLedger)),
      maxSessions(std::min(sessionsAllowed(), SimLimits::sessionsAtOnce)),
      sessionsByDescriptors(sessionsAllowed() < SimLimits::sessionsAtOnce),
      pendingConnections(server.maxPendingConnections())
{
    connect(&server, &QTcpServer::newConnection, this, &SimServer::slot_newConnection);
    connect(&server, &QTcpServer::acceptError, this, &SimServer::slot_acceptFailed);
    acceptRetry.setSingleShot(true);
    acceptRetry.setInterval(SimLimits::acceptRetryMilliseconds);
    connect(&acceptRetry, &QTimer::timeout, this, &SimServer::resumeAccepting);
}

SimServer::~SimServer()
{
    // The sessions are children, deleted only after the members: their last log lines need
    // the budget, so they go first.
    qDeleteAll(findChildren<Session *>(QString(), Qt::FindDirectChildrenOnly));
}

bool SimServer::listen(const QHostAddress &address, quint16 port)
{
    return server.listen(address, port);
}

void SimServer::slot_newConnection()
{
    // The episode ends only once accepts have kept working for a while: a server hovering at
    // its descriptor limit writes one line, not two per console that comes and goes.
    if (acceptPaused && acceptsWorkingSince.elapsed() >= SimLimits::acceptRetryMilliseconds) {
        context.log->write(
            QStringLiteral("accepting connections again (%1 failed attempts)").arg(failedAccepts));
        acceptPaused = false;
        failedAccepts = 0;
    }
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        auto *session = new Session(socket, ++lastSessionId, context, this);
        connect(session, &Session::signal_finished, session, &QObject::deleteLater);
        connect(session, &Session::signal_finished, this, &SimServer::slot_sessionFinished);
        ++openSessions;
    }
    if (openSessions >= maxSessions) {
        pauseAccepting(QStringLiteral("%1 connections, all that %2")
                           .arg(QString::number(openSessions),
                                sessionsByDescriptors
                                    ? QStringLiteral("the descriptor limit allows")
                                    : QStringLiteral("are served at once")));
        acceptRetry.stop(); // only a console that leaves frees a descriptor
    }
}

void SimServer::slot_acceptFailed()
{
    // QTcpServer pauses by itself on such errors but never resumes; pausing here as well keeps
    // the listener from spinning whatever the Qt version does.
    ++failedAccepts;
    pauseAccepting(QStringLiteral("cannot accept a connection (%1)").arg(server.errorString()));
    acceptRetry.start();
}

void SimServer::pauseAccepting(const QString &reason)
{
    // pauseAccepting() only stops the notifications: QTcpServer goes on accepting whatever
    // waits in the backlog within the notification that brought the last session. No room for
    // pending connections ends that loop before its next accept.
    server.setMaxPendingConnections(0);
    server.pauseAccepting();
    acceptsWorkingSince.start();
    if (!acceptPaused) {
        acceptPaused = true;
        context.log->write(
            QStringLiteral("%1; accepting paused until a console leaves, retried "
                           "every %2 s")
                .arg(reason, QString::number(SimLimits::acceptRetryMilliseconds / 1000.0)));
    }
}

void SimServer::slot_sessionFinished()
{
    // The session's descriptor is closed by now: the next connection can be taken.
    --openSessions;
    if (acceptPaused) {
        acceptRetry.stop();
        resumeAccepting();
    }
}

void SimServer::resumeAccepting()
{
    // The time that accepts have kept working is counted from here: the connections that waited
    // in the backlog meanwhile come at once and may fill the sessions again within one episode.
    acceptsWorkingSince.start();
    server.setMaxPendingConnections(pendingConnections);
    server.resumeAccepting();
}
