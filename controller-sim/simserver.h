#pragma once

#include "bufferledger.h"
#include "logbudget.h"
#include "loginguard.h"
#include "session.h"
#include "simlimits.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

// Accepts console connections and gives each its own session on the shared bench. What must
// hold across connections (wrong passwords per address, the log's budgets, what all sessions
// buffer, how many are served at once) lives here.
class SimServer : public QObject
{
    Q_OBJECT

public:
    SimServer(const SessionContext &shared,
              int firstLockoutMilliseconds = SimLimits::firstLockoutMilliseconds,
              QObject *parent = nullptr);
    ~SimServer() override;

    // On failure returns false and leaves the reason in errorString().
    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const { return server.errorString(); }

private:
    void slot_newConnection();
    void slot_acceptFailed();
    void slot_sessionFinished();
    void pauseAccepting(const QString &reason);
    void resumeAccepting();

    QTcpServer server;
    LoginGuard loginGuard;
    LogBudget beforeLoginLogBudget;
    LogBudget afterLoginLogBudget;
    LogBudget noticeLogBudget;
    BufferLedger bufferLedger;
    const SessionContext context;
    int lastSessionId = 0;
    int openSessions = 0;
    const int maxSessions;
    const bool sessionsByDescriptors; // the descriptor limit allows fewer than sessionsAtOnce
    const int pendingConnections; // QTcpServer's own figure, while accepting

    // An accept that fails (no descriptors left) fails again at once as long as the cause
    // lasts, so accepting pauses until a console leaves or the retry timer runs out.
    QTimer acceptRetry;
    bool acceptPaused = false;
    int failedAccepts = 0;
    // Since the last failed accept or the last lifted pause.
    QElapsedTimer acceptsWorkingSince;
};
