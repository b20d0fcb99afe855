#pragma once

#include "simlimits.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class ConsoleLog;

// A flood budget of log lines shared by connections, so that a peer that reconnects or opens
// many connections gets no fresh budget: so many lines per window in all. Lines beyond it are
// counted, and the count is written before the next line that is written (at most once a
// second) or when the window ends.
class LogBudget : public QObject
{
    Q_OBJECT

public:
    // whose: the lines that share it, as the count names them.
    LogBudget(ConsoleLog *consoleLog, const QString &whose,
              int linesPerWindow = SimLimits::logLinesPerWindow, QObject *parent = nullptr);
    ~LogBudget() override;

    // Whether one more line fits this window; if not, it is counted as not logged.
    bool take();
    // Counts lines that are left out for another reason.
    void skip(qint64 lines = 1);
    // Writes a line that was let through, after the count of those left out before it.
    void write(const QString &text);
    // Writes the count of lines left out so far, if any, as write() would before a line: for a
    // line that another budget lets through, such as a connection's end after its flood.
    void writeCount();

private:
    void writeSkipped();
    void scheduleSummary();

    ConsoleLog *const log;
    const QString connections;
    const int windowBudget;
    QElapsedTimer window;
    int windowLines = 0;
    qint64 skipped = 0;
    QElapsedTimer lastCount;
    QTimer summaryTimer;
};
