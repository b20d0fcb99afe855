#pragma once

#include <QProcess>
#include <QString>

// The stand-in controller, run as a child process on a loopback address of the test's own.
class SimulatorProcess
{
public:
    SimulatorProcess(const QString &program, const QString &address, const QString &password);
    ~SimulatorProcess();

    // Waits until the simulator accepts connections.
    bool waitUntilListening(int timeoutMs = 10000);
    // Everything the simulator has logged so far.
    QString log();

private:
    QProcess process;
    QString address;
    QString logged;
};
