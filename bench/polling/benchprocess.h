#pragma once

// What the client benchmarks of this folder share: a child program whose output lines are kept
// with the instant they arrived, and the figures of a process that /proc gives.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <optional>
#include <unistd.h>

namespace Bench {
// A child program whose output lines are kept with the instant they arrived.
class Child
{
public:
    struct Line
    {
        qint64 atMs;
        QString text;
    };

    Child(const QString &program, const QStringList &arguments,
          const QProcessEnvironment &environment, const QElapsedTimer &clock)
    {
        process.setProcessEnvironment(environment);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [this, &clock] {
            while (process.canReadLine())
                lines.append({ clock.elapsed(), QString::fromUtf8(process.readLine()).trimmed() });
        });
        process.start(program, arguments);
    }
    ~Child()
    {
        process.kill();
        process.waitForFinished();
    }

    bool running() const { return process.state() != QProcess::NotRunning; }
    qint64 pid() const { return process.processId(); }
    QByteArray errors() { return process.readAllStandardError(); }

    // The first line holding the given text.
    std::optional<Line> line(const QString &text) const
    {
        for (const Line &line : lines) {
            if (line.text.contains(text))
                return line;
        }
        return std::nullopt;
    }

    // Waits for a line holding the given text while the program runs.
    std::optional<Line> waitForLine(const QString &text, int timeoutMs) const
    {
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            if (std::optional<Line> found = line(text))
                return found;
            if (deadline.hasExpired() || !running())
                return std::nullopt;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
    }

    QList<Line> lines;

private:
    QProcess process;
};

// User + system time of every thread of a process, in seconds.
inline double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The fields after the command name, which may hold spaces, start after its closing bracket.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// A "Vm..." figure of /proc/<pid>/status, in MiB.
inline double statusMiB(qint64 pid, const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

inline void waitFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace Bench
