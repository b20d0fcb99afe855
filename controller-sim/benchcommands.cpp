/*
 * Maps the console's command words to run modes, setpoints and step directions, and run modes to
 * readable names, which the mode channel uses as its labels. Matching is exact and case-sensitive,
 * and any other word gives an empty optional.
 */
#include "benchcommands.h"

std::optional<RunMode> runModeFromWord(const QByteArray &word)
{
    if (word == "BRAKE-OFF")
        return RunMode::BrakeOff;
    if (word == "TORQUE-JOINED")
        return RunMode::Torque;
    if (word == "SPEED")
        return RunMode::Speed;
    if (word == "ACC")
        return RunMode::Acceleration;
    return std::nullopt;
}

std::optional<Setpoint> setpointFromWord(const QByteArray &word)
{
    if (word == "TORQUE")
        return Setpoint::Torque;
    if (word == "SPEED")
        return Setpoint::Speed;
    if (word == "ACC")
        return Setpoint::Acceleration;
    return std::nullopt;
}

std::optional<StepDirection> stepDirectionFromWord(const QByteArray &word)
{
    if (word == "UPUP")
        return StepDirection::UpUp;
    if (word == "UP")
        return StepDirection::Up;
    if (word == "DOWN")
        return StepDirection::Down;
    if (word == "DOWNDOWN")
        return StepDirection::DownDown;
    return std::nullopt;
}

QString runModeName(RunMode mode)
{
    switch (mode) {
    case RunMode::BrakeOff:
        return QStringLiteral("brake off");
    case RunMode::Torque:
        return QStringLiteral("torque");
    case RunMode::Speed:
        return QStringLiteral("speed");
    case RunMode::Acceleration:
        return QStringLiteral("acceleration");
    }
    // Reached only for a value outside the four enumerators, such as one cast from a bad number;
    // it then gives an empty name.
    return {};
}
