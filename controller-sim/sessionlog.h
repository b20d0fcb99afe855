#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class ConsoleLog;

// The log lines of one connection, marked with its number. A peer controls what gets logged,
// so a flood is summarised: a line repeated is written once, then counted ("last message
// repeated N times"), and beyond a budget of lines per window further lines are only counted.
// The counts are written when the next line comes, when the window ends and at the end.
class SessionLog : public QObject
{
    Q_OBJECT

public:
    // With withoutBudget set (--verbose) the budget does not apply; repeats are still counted.
    SessionLog(ConsoleLog *consoleLog, int id, bool withoutBudget, QObject *parent = nullptr);
    ~SessionLog() override;

    void write(const QString &text);
    // Writes the counts so far, then the line whatever the budget: why a connection ends.
    void writeAlways(const QString &text);
    // As writeAlways, and nothing is written after it: the connection has ended.
    void writeLast(const QString &text);

private:
    bool takeBudget();
    void writeRepeats();
    void writeSuppressed();
    void slot_summaryDue();
    void scheduleSummary();
    void emitLine(const QString &text) const;

    ConsoleLog *const log;
    const int sessionId;
    const bool unlimited;

    bool ended = false;
    QString lastText;
    bool lastWritten = false;
    qint64 repeats = 0;
    int windowLines = 0;
    qint64 suppressed = 0;
    QElapsedTimer window;
    QTimer summaryTimer;
};
