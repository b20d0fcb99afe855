#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class LogBudget;

// The log lines of one connection, marked with its number. A peer controls what gets logged,
// so a flood is summarised: a line repeated is written once, then counted ("last message
// repeated N times"), and lines beyond a budget that connections share are only counted: one
// for connections that have not logged in, one for those that have, so that a flood of the first
// cannot keep an operator's commands out of the log, and one for the notices of those logged in.
// The repeats are written when the next line comes, after a quiet while and at the end; they
// take the budget too. Every line goes through one of the budgets.
class SessionLog : public QObject
{
    Q_OBJECT

public:
    // With withoutBudget set (--verbose) the budget does not apply; repeats are still counted.
    SessionLog(LogBudget *beforeLogin, LogBudget *afterLogin, LogBudget *loggedInNotices, int id,
               bool withoutBudget, QObject *parent = nullptr);
    ~SessionLog() override;

    void write(const QString &text);
    // A line that a reader waits for (why the connection ends, a summary): in the notices'
    // budget once the peer has logged in, so that a flood of commands does not keep it out.
    // Before that it takes the budget like any other line, so that a flood of connections that
    // never log in cannot fill the log with them.
    void writeNotice(const QString &text);
    // The connection's last line, written when one of its lines was so that each connection in
    // the log has its end; nothing is written after it. Logged in, it is a notice. Before, it is
    // written whenever a line of the connection was: those took the budget, so the ends at most
    // double it.
    void writeLast(const QString &text);
    void setLoggedIn(bool accepted);

private:
    LogBudget *budget() const { return loggedIn ? afterLoginBudget : beforeLoginBudget; }
    void writeRepeats();
    void writeOutsideBudget(const QString &text);
    void writeInNoticeBudget(const QString &text);
    void slot_summaryDue();
    void emitLine(const QString &text);

    LogBudget *const beforeLoginBudget;
    LogBudget *const afterLoginBudget;
    LogBudget *const noticeBudget;
    const int sessionId;
    const bool unlimited;

    bool ended = false;
    bool loggedIn = false;
    bool anyWritten = false;
    QString lastText;
    bool lastWritten = false;
    qint64 repeats = 0;
    QTimer summaryTimer;
};
