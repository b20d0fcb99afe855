#include "sessionlog.h"

#include "consolelog.h"
#include "simlimits.h"

SessionLog::SessionLog(ConsoleLog *consoleLog, int id, bool withoutBudget, QObject *parent)
    : QObject(parent), log(consoleLog), sessionId(id), unlimited(withoutBudget)
{
    summaryTimer.setSingleShot(true);
    summaryTimer.setInterval(SimLimits::logWindowMilliseconds);
    connect(&summaryTimer, &QTimer::timeout, this, &SessionLog::slot_summaryDue);
}

SessionLog::~SessionLog()
{
    writeRepeats();
    writeSuppressed();
}

void SessionLog::write(const QString &text)
{
    if (ended)
        return;
    if (text == lastText && !lastText.isNull()) {
        if (lastWritten)
            ++repeats;
        else
            ++suppressed;
        scheduleSummary();
        return;
    }
    writeRepeats();
    lastText = text;
    lastWritten = takeBudget();
    if (lastWritten) {
        emitLine(text);
    } else {
        ++suppressed;
        scheduleSummary();
    }
}

void SessionLog::writeAlways(const QString &text)
{
    if (ended)
        return;
    writeRepeats();
    writeSuppressed();
    summaryTimer.stop();
    lastText.clear();
    emitLine(text);
}

void SessionLog::writeLast(const QString &text)
{
    writeAlways(text);
    ended = true;
}

bool SessionLog::takeBudget()
{
    if (unlimited)
        return true;
    if (!window.isValid() || window.elapsed() >= SimLimits::logWindowMilliseconds) {
        writeSuppressed();
        window.start();
        windowLines = 0;
    }
    if (windowLines >= SimLimits::logLinesPerWindow)
        return false;
    ++windowLines;
    return true;
}

void SessionLog::writeRepeats()
{
    if (repeats == 1)
        emitLine(lastText); // a single repeat reads best as itself
    else if (repeats > 1)
        emitLine(QStringLiteral("last message repeated %1 times").arg(repeats));
    repeats = 0;
}

void SessionLog::writeSuppressed()
{
    if (suppressed == 0)
        return;
    emitLine(QStringLiteral("%1 more line%2 not logged (over %3 lines in %4 s)")
                 .arg(QString::number(suppressed),
                      suppressed == 1 ? QString() : QStringLiteral("s"),
                      QString::number(SimLimits::logLinesPerWindow),
                      QString::number(SimLimits::logWindowMilliseconds / 1000)));
    suppressed = 0;
}

void SessionLog::slot_summaryDue()
{
    // A flood that has stopped still gets its counts written; one that goes on gets them once
    // per window.
    writeRepeats();
    writeSuppressed();
}

void SessionLog::scheduleSummary()
{
    if (!summaryTimer.isActive())
        summaryTimer.start();
}

void SessionLog::emitLine(const QString &text) const
{
    log->write(QStringLiteral("#%1 %2").arg(QString::number(sessionId), text));
}
