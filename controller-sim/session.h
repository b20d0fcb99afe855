#pragma once

#include "lineframer.h"
#include "sessionlog.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>

class BenchModel;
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
    LogBudget *beforeLoginLogBudget = nullptr; // set by the server, as the two below
    LogBudget *afterLoginLogBudget = nullptr;
    LoginGuard *loginGuard = nullptr;
};

// One console's connection: greets, checks the password, then answers and applies its
// commands. Until a password is accepted only "PASSWD" is honoured; everything is logged.
class Session : public QObject
{
    Q_OBJECT

public:
    // Takes over the socket.
    Session(QTcpSocket *connection, int id, const SessionContext &shared,
            QObject *parent = nullptr);
    ~Session() override;

signals:
    void signal_finished();

private:
    using Words = QList<QByteArray>;
    using Handler = void (Session::*)(const QByteArray &line, const Words &words);

    void slot_readyRead();
    void slot_disconnected();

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
