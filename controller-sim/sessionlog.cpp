/*
 * Keeps one connection's log lines within three budgets that all connections share: one for lines
 * before login, one for after, and one for notices after login. Each line is written with "#" and
 * the session number in front. A line equal to the last one is counted, not written. Its count
 * goes out with the next different line, when the single-shot timer fires one window after the
 * first repeat, or when the object is destroyed. Notices and the last line bypass the repeat
 * count. Once writeLast runs, every later call returns at once.
 */
#include "sessionlog.h"

#include "logbudget.h"
#include "simlimits.h"

SessionLog::SessionLog(LogBudget *beforeLogin, LogBudget *afterLogin, LogBudget *loggedInNotices,
                       int id, bool withoutBudget, QObject *parent)
    : QObject(parent),
      beforeLoginBudget(beforeLogin),
      afterLoginBudget(afterLogin),
      noticeBudget(loggedInNotices),
      sessionId(id),
      unlimited(withoutBudget)
{
    summaryTimer.setSingleShot(true);
    summaryTimer.setInterval(SimLimits::logWindowMilliseconds);
    connect(&summaryTimer, &QTimer::timeout, this, &SessionLog::slot_summaryDue);
}

SessionLog::~SessionLog()
{
    writeRepeats();
}

void SessionLog::write(const QString &text)
{
    if (ended)
        return;
    // The null check keeps an empty line from being taken as a repeat of the last text after
    // writeOutsideBudget or writeInNoticeBudget has cleared it.
    if (text == lastText && !lastText.isNull()) {
        if (lastWritten) {
            ++repeats;
            // The timer is not restarted by later repeats. A flood of one line over 25 s with a 10
            // s window gets counts at 10 s and 20 s, then the rest with the next line or the end.
            if (!summaryTimer.isActive())
                summaryTimer.start();
        } else {
            // Repeats of a line the budget refused are tallied in the budget instead, so no
            // "repeated" summary is ever written for them.
            budget()->skip();
        }
        return;
    }
    writeRepeats();
    lastText = text;
    lastWritten = unlimited || budget()->take();
    if (lastWritten)
        emitLine(text);
}

void SessionLog::writeNotice(const QString &text)
{
    if (ended)
        return;
    if (unlimited)
        writeOutsideBudget(text);
    else if (loggedIn)
        writeInNoticeBudget(text);
    else
        write(text);
}

void SessionLog::writeLast(const QString &text)
{
    if (ended)
        return;
    if (unlimited || (anyWritten && !loggedIn))
        writeOutsideBudget(text);
    else if (anyWritten)
        writeInNoticeBudget(text);
    else
        (loggedIn ? noticeBudget : budget())->skip();
    ended = true;
}

void SessionLog::setLoggedIn(bool accepted)
{
    loggedIn = accepted;
}

void SessionLog::writeOutsideBudget(const QString &text)
{
    writeRepeats();
    summaryTimer.stop();
    lastText.clear();
    emitLine(text);
}

void SessionLog::writeInNoticeBudget(const QString &text)
{
    writeRepeats();
    summaryTimer.stop();
    lastText.clear();
    if (!noticeBudget->take())
        return;
    budget()->writeCount(); // what this connection's flood left out comes before its notice
    anyWritten = true;
    noticeBudget->write(QStringLiteral("#%1 %2").arg(QString::number(sessionId), text));
}

void SessionLog::writeRepeats()
{
    const qint64 count = repeats;
    repeats = 0;
    if (count == 0)
        return;
    // With the budget spent, 7 repeats cost one refused take and 6 skips.
    if (!unlimited && !budget()->take()) {
        budget()->skip(count - 1); // the one line of the count stood for them all
        return;
    }
    if (count == 1)
        emitLine(lastText); // a single repeat reads best as itself
    else
        emitLine(QStringLiteral("last message repeated %1 times").arg(count));
}

void SessionLog::slot_summaryDue()
{
    // A flood of one line that has stopped still gets its count written; one that goes on gets
    // it once per window.
    writeRepeats();
}

void SessionLog::emitLine(const QString &text)
{
    anyWritten = true;
    budget()->write(QStringLiteral("#%1 %2").arg(QString::number(sessionId), text));
}
