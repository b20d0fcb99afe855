#pragma once

#include "benchcommands.h"
#include "outputlabels.h"

#include <QObject>
#include <QTimer>
#include <array>
#include <optional>

// What a channel can show of the bench.
enum class BenchSignal {
    EngineSpeed, // rad/s
    Torque, // Nm
    Power, // W
    Load, // fraction of the brake's rated torque
    CoolantTemperature, // K
    OilTemperature, // K
    ExhaustTemperature, // K
    Mode, // RunMode as a number
    Outputs, // bit i set while output F(i+1) is held
};

struct RunSummary
{
    double seconds = 0;
    double peakSpeed = 0; // rad/s
    double peakTorque = 0; // Nm
    double peakPower = 0; // W
    double energy = 0; // J
};

// A small engine-on-a-brake simulation shared by every connection. It is advanced by its own
// timer; everything in it follows from the commands and the tick count, so runs repeat.
class BenchModel : public QObject
{
    Q_OBJECT

public:
    static constexpr int tickMilliseconds = 50;

    explicit BenchModel(QObject *parent = nullptr);

    bool isRunning() const { return running; }
    bool toggleRun(); // returns whether the bench runs now
    RunMode mode() const { return runMode; }
    void setMode(RunMode mode) { runMode = mode; }
    double setpoint(Setpoint which) const;
    double step(Setpoint which, StepDirection direction); // returns the new setpoint

    // Several consoles may hold the same output; it is off again once all have let go.
    void pressOutput(int index);
    void releaseOutput(int index);

    double value(BenchSignal signal) const;
    double sensorValue(int index) const; // the synthetic extra channels, in V
    RunSummary currentRun() const { return run; }
    std::optional<RunSummary> lastRun() const { return finishedRun; }

    void advance(double seconds);

private:
    double reportedSpeed() const;
    double reportedTorque() const;

    QTimer timer;
    quint64 ticks = 0;
    bool running = false;
    RunMode runMode = RunMode::BrakeOff;
    std::array<double, 3> setpoints;
    double speed = 0;
    double torque = 0;
    double coolant;
    double oil;
    double exhaust;
    std::array<int, OutputLabels::outputCount> holdCounts {};
    RunSummary run;
    std::optional<RunSummary> finishedRun;
};
