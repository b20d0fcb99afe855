#include "logbudget.h"

#include "consolelog.h"

#include <algorithm>

namespace {

// Between two counts written before lines: the lines of connections that end while a flood goes
// on would otherwise each bring a count of their own.
constexpr qint64 countSpacingMilliseconds = 1000;

} // namespace

LogBudget::LogBudget(ConsoleLog *consoleLog, const QString &whose, int linesPerWindow,
                     QObject *parent)
    : QObject(parent), log(consoleLog), connections(whose), windowBudget(linesPerWindow)
{
    summaryTimer.setSingleShot(true);
    connect(&summaryTimer, &QTimer::timeout, this, &LogBudget::writeSkipped);
}

LogBudget::~LogBudget()
{
    writeSkipped();
}

bool LogBudget::take()
{
    if (!window.isValid() || window.elapsed() >= SimLimits::logWindowMilliseconds) {
        writeSkipped();
        window.start();
        windowLines = 0;
    }
    if (windowLines >= windowBudget) {
        skip();
        return false;
    }
    ++windowLines;
    return true;
}

void LogBudget::skip(qint64 lines)
{
    if (lines <= 0)
        return;
    skipped += lines;
    scheduleSummary();
}

void LogBudget::write(const QString &text)
{
    writeCount();
    log->write(text);
}

void LogBudget::writeCount()
{
    if (!lastCount.isValid() || lastCount.elapsed() >= countSpacingMilliseconds)
        writeSkipped();
}

void LogBudget::writeSkipped()
{
    summaryTimer.stop();
    if (skipped == 0)
        return;
    log->write(QStringLiteral("%1 more line%2 not logged (over %3 lines in %4 s from %5)")
                   .arg(QString::number(skipped), skipped == 1 ? QString() : QStringLiteral("s"),
                        QString::number(windowBudget),
                        QString::number(SimLimits::logWindowMilliseconds / 1000), connections));
    skipped = 0;
    lastCount.start();
}

void LogBudget::scheduleSummary()
{
    // A flood that has stopped still gets its count written, at the end of its window.
    if (summaryTimer.isActive())
        return;
    const qint64 left = window.isValid() ? SimLimits::logWindowMilliseconds - window.elapsed()
                                         : SimLimits::logWindowMilliseconds;
    summaryTimer.start(int(std::clamp<qint64>(left, 0, SimLimits::logWindowMilliseconds)));
}
