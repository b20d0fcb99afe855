#pragma once

#include "lineframer.h"
#include "sessionlog.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>

class BenchModel;
class BufferLedger;
class ChannelCatalogue;
class ConsoleLog;
class LogBudget;
class LoginGuard;
class QTcpSocket;

// What every session shares: the one bench, the channel catalogue, the log and the password,
// and what the server keeps across connections.
struct SessionContext
{
    BenchModel *bench;
    const ChannelCatalogue *catalogue;
    ConsoleLog *log;
    QByteArray passwordDigest; // SHA-256 of the password's UTF-8 bytes
    bool verbose;
    LogBudget *beforeLoginLogBudget = nullptr; // set by the server, as those below
    LogBudget *afterLoginLogBudget = nullptr;
    LogBudget *noticeLogBudget = nullptr;
    LoginGuard *loginGuard = nullptr;
    BufferLedger *bufferLedger = nullptr;
};

// One console's connection: greets, checks the password, then answers and applies its
// commands. Until a password is accepted only "PASSWD" is honoured; everything is logged.
// Its input is handled in turns of a few lines, so that all connections take turns; what the
// peer sent before it closed is still handled, in turns too.
class Session : public QObject
{
    Q_OBJECT

public:
    // Takes over the socket.
    Session(QTcpSocket *connection, int id, const SessionContext &shared,
            QObject *parent = nullptr);
    ~Session() override;

    // The buffer total is exceeded and this session holds the most: it closes at once.
    void dropForBufferTotal(qint64 heldBytes, qint64 totalBytes);

signals:
    void signal_finished();

private:
    using Words = QList<QByteArray>;
    using Handler = void (Session::*)(const QByteArray &line, const Words &words);

    void slot_readyRead();
    void slot_disconnected();
    void slot_loginOverdue();

    void takeTurn();
    void scheduleTurn();
    void reportHoldings();
    void closeConnection(bool sendRepliesFirst);
    void finish();

    void handleLine(const QByteArray &line);
    static Handler handlerFor(const QByteArray &name);

    void handlePasswd(const QByteArray &line);
    void refusePasswd(const QByteArray &answer);
    void handleStartStop(const QByteArray &line, const Words &words);
    void handleSetMode(const QByteArray &line, const Words &words);
    void handleStep(const QByteArray &line, const Words &words);
    void handleKey(const QByteArray &line, const Words &words);
    void handleAnalyze(const QByteArray &line, const Words &words);
    void handleTab(const QByteArray &line, const Words &words);
    void handleOutputLabel(const QByteArray &line, const Words &words);
    void handleListChannels(const QByteArray &line, const Words &words);
    void handleChannelSetup(const QByteArray &line, const Words &words);
    void handleChannel(const QByteArray &line, const Words &words);

    bool isOpen() const;
    void reply(const QByteArray &line);
    void log(const QString &text);
    void logMalformed(const QByteArray &line);
    void flushPollSummary();
    void releaseHeldOutputs();

    QTcpSocket *socket;
    const QHostAddress peer;
    const SessionContext context;
    SessionLog sessionLog;
    LineFramer framer;
    QTimer loginTimer;
    bool turnScheduled = false;
    bool reading = true; // false once the simulator closes the connection
    bool peerClosed = false;
    bool finished = false;
    bool loggedIn = false;
    int wrongPasswords = 0;
    bool pollBeforeLoginLogged = false;
    QSet<int> heldOutputs;
    QByteArray captionSecondLine; // a label line that may follow the last KEY line

    qint64 pollCount = 0;
    QSet<QString> polledKeys;
    QSet<QString> unknownPolledKeys;
    QElapsedTimer pollSummaryClock;
};
