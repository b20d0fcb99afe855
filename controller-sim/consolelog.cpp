/*
 * Writes each event as a line on stdout, prefixed with the wall-clock time and flushed at once.
 */
#include "consolelog.h"

#include <QTime>
#include <cstdio>

ConsoleLog::ConsoleLog() : out(stdout) { }

void ConsoleLog::write(const QString &text)
{
    out << QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")) << ' ' << text << '\n';
    out.flush();
}
