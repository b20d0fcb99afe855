/*
 * Simulates an engine on a brake in fixed 50 ms ticks. The model's own timer calls advance, which
 * moves speed and torque toward targets set by the run mode and setpoints, lets three temperatures
 * follow the power, and adds to the current run's summary while running. Commands change the state
 * between ticks through toggleRun, setMode, step and the output holds, and value and sensorValue
 * read it for the channels. Every ripple and synthetic wave is a function of the tick count, not
 * of the clock.
 */
#include "benchmodel.h"

#include "benchunits.h"

#include <algorithm>
#include <cmath>

namespace {

using BenchUnits::rpm;

constexpr double ambient = BenchUnits::zeroCelsius + 20;
constexpr double idleSpeed = 800 * rpm;
constexpr double maxSpeed = 6500 * rpm;
constexpr double ratedTorque = 400; // Nm
constexpr double inertia = 0.6; // kg m², engine and brake rotor

// Per setpoint: the small and large step sizes, then the clamp range, in base units (Nm, rad/s,
// rad/s²).
struct StepRule
{
    double small;
    double large;
    double low;
    double high;
};

// Indexed by Setpoint.
constexpr StepRule stepRules[] = {
    { 5, 25, 0, ratedTorque },
    { 50 * rpm, 250 * rpm, 0, maxSpeed },
    { 10 * rpm, 50 * rpm, -500 * rpm, 500 * rpm },
};

// A first-order lag taken as one explicit step: the gap closes by seconds/timeConstant, capped at
// all of it. With a 50 ms tick and a 0.8 s constant, speed covers 6.25% of the remaining gap each
// tick.
double approach(double current, double target, double seconds, double timeConstant)
{
    return current + (target - current) * std::min(1.0, seconds / timeConstant);
}

// Friction and pumping losses seen by the brake at a given speed.
double dragTorque(double speed)
{
    return 10 + 0.2 * speed;
}

} // namespace

BenchModel::BenchModel(QObject *parent)
    : QObject(parent),
      setpoints { 50, 1500 * rpm, 100 * rpm },
      coolant(ambient),
      oil(ambient),
      exhaust(ambient)
{
    timer.setInterval(tickMilliseconds);
    connect(&timer, &QTimer::timeout, this, [this] { advance(tickMilliseconds / 1000.0); });
    timer.start();
}

bool BenchModel::toggleRun()
{
    running = !running;
    if (running)
        run = RunSummary();
    else
        finishedRun = run;
    return running;
}

double BenchModel::setpoint(Setpoint which) const
{
    return setpoints[size_t(which)];
}

// UpUp from the 50 Nm torque setpoint gives 75. Down at 0 stays at 0, because the result is
// clamped to the rule's range before it is stored.
double BenchModel::step(Setpoint which, StepDirection direction)
{
    const StepRule &rule = stepRules[size_t(which)];
    double change = 0;
    switch (direction) {
    case StepDirection::UpUp:
        change = rule.large;
        break;
    case StepDirection::Up:
        change = rule.small;
        break;
    case StepDirection::Down:
        change = -rule.small;
        break;
    case StepDirection::DownDown:
        change = -rule.large;
        break;
    }
    double &value = setpoints[size_t(which)];
    value = std::clamp(value + change, rule.low, rule.high);
    return value;
}

void BenchModel::pressOutput(int index)
{
    if (index >= 0 && index < int(holdCounts.size()))
        ++holdCounts[size_t(index)];
}

void BenchModel::releaseOutput(int index)
{
    if (index >= 0 && index < int(holdCounts.size()) && holdCounts[size_t(index)] > 0)
        --holdCounts[size_t(index)];
}

double BenchModel::reportedSpeed() const
{
    // While running, a small tick-driven ripple of ±0.4 rad/s makes the reading look live. The
    // clamp at 0 keeps the ripple from pushing a near-zero speed negative.
    const double ripple = running ? 0.4 * std::sin(0.9 * double(ticks)) : 0;
    return std::max(0.0, speed + ripple);
}

double BenchModel::reportedTorque() const
{
    const double ripple = running ? 0.8 * std::sin(1.7 * double(ticks) + 0.5) : 0;
    return torque + ripple;
}

double BenchModel::value(BenchSignal signal) const
{
    switch (signal) {
    case BenchSignal::EngineSpeed:
        return reportedSpeed();
    case BenchSignal::Torque:
        return reportedTorque();
    case BenchSignal::Power:
        return reportedTorque() * reportedSpeed();
    case BenchSignal::Load:
        return reportedTorque() / ratedTorque;
    case BenchSignal::CoolantTemperature:
        return coolant;
    case BenchSignal::OilTemperature:
        return oil;
    case BenchSignal::ExhaustTemperature:
        return exhaust;
    case BenchSignal::Mode:
        return int(runMode);
    case BenchSignal::Outputs: {
        quint32 bits = 0;
        for (size_t i = 0; i < holdCounts.size(); ++i) {
            if (holdCounts[i] > 0)
                bits |= 1u << i;
        }
        return bits;
    }
    }
    return 0;
}

double BenchModel::sensorValue(int index) const
{
    return 2.5 + std::sin(0.05 * double(ticks) + 0.37 * index);
}

void BenchModel::advance(double seconds)
{
    ++ticks;
    double speedTarget = 0;
    double torqueTarget = 0;
    if (running) {
        switch (runMode) {
        case RunMode::BrakeOff:
            speedTarget = idleSpeed;
            break;
        case RunMode::Torque:
            torqueTarget = setpoint(Setpoint::Torque);
            // Speed follows torque: 50 Nm gives 83.8 + 75 = 158.8 rad/s, about 1516 rpm, capped at
            // the maximum speed.
            speedTarget = std::min(maxSpeed, idleSpeed + 1.5 * torqueTarget);
            break;
        case RunMode::Speed:
            speedTarget = setpoint(Setpoint::Speed);
            torqueTarget = dragTorque(speed);
            break;
        case RunMode::Acceleration: {
            const double acceleration = setpoint(Setpoint::Acceleration);
            // The brake ramps the speed itself; the torque shows what the ramp costs.
            speedTarget = std::clamp(speed + acceleration * seconds, idleSpeed, maxSpeed);
            // At 1500 rpm and 100 rpm/s, drag is 10 + 0.2·157.1 ≈ 41.4 Nm, and the inertia adds
            // 0.6·10.5 ≈ 6.3 Nm, giving about 47.7 Nm.
            torqueTarget = std::clamp(dragTorque(speed) + inertia * acceleration, 0.0, ratedTorque);
            break;
        }
        }
    }
    // Once near idle, the ramp sets the speed directly; below it the engine first spins up.
    const bool ramping = running && runMode == RunMode::Acceleration && speed >= 0.98 * idleSpeed;
    speed = ramping ? speedTarget : approach(speed, speedTarget, seconds, 0.8);
    torque = approach(torque, torqueTarget, seconds, 0.3);

    const double kilowatts = torque * speed / 1000;
    // The heat term adds a fixed rise while running, and power adds more on top. Each temperature
    // lags its target with its own time constant: exhaust within seconds, coolant and oil over
    // tens of seconds.
    const double heat = running ? 1 : 0;
    coolant = approach(coolant, ambient + 65 * heat + 0.12 * kilowatts, seconds, 20);
    oil = approach(oil, ambient + 55 * heat + 0.3 * kilowatts, seconds, 30);
    exhaust = approach(exhaust, ambient + 280 * heat + 3.5 * kilowatts, seconds, 3);

    if (running) {
        // The summary uses the reported, rippled values, so its peaks match the values the
        // channels report.
        const double power = reportedTorque() * reportedSpeed();
        run.seconds += seconds;
        run.peakSpeed = std::max(run.peakSpeed, reportedSpeed());
        run.peakTorque = std::max(run.peakTorque, reportedTorque());
        run.peakPower = std::max(run.peakPower, power);
        run.energy += power * seconds;
    }
}
