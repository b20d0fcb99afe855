/*
 * Starts the simulator program as a child process, with stdout and stderr merged, and gives it a
 * listen address and a password. Readiness is found by probing the port with connects. On
 * destruction the child is asked to terminate and is killed if it has not exited within three
 * seconds.
 */
#include "simulatorprocess.h"

#include "ownwait.h"
#include "protocol.h"

#include <QTcpSocket>
#include <QTest>

SimulatorProcess::SimulatorProcess(const QString &program, const QString &listenAddress,
                                   const QString &password)
    : address(listenAddress)
{
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program,
                  { QStringLiteral("--listen"), address, QStringLiteral("--password"), password });
}

SimulatorProcess::~SimulatorProcess()
{
    process.terminate();
    if (!process.waitForFinished(3000))
        process.kill();
    process.waitForFinished(3000);
}

bool SimulatorProcess::waitUntilListening(int timeoutMs)
{
    return waitOnOwnTime(
        [this] {
            QTcpSocket probe;
            probe.connectToHost(address, Protocol::port);
            // Each probe blocks for at most 100 ms, and waitOnOwnTime keeps retrying until
            // timeoutMs has passed on its own clock.
            const bool up = probe.waitForConnected(100);
            probe.abort();
            return up;
        },
        timeoutMs);
}

QString SimulatorProcess::log()
{
    // readAll returns only the output that is new since the last call, so earlier output is kept
    // in logged.
    logged += QString::fromUtf8(process.readAll());
    return logged;
}
