#pragma once

#include <QString>
#include <QTextStream>

// The simulator's command log: one time-stamped line per event on stdout, flushed at once so
// that a test or a terminal sees it as it happens.
class ConsoleLog
{
public:
    ConsoleLog();
    void write(const QString &text);

private:
    QTextStream out;
};
