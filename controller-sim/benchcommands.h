#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The words of the run commands, as the console sends them.

// In the order of the console's run-mode pages; the mode channel reports these numbers.
enum class RunMode { BrakeOff = 0, Torque = 1, Speed = 2, Acceleration = 3 };

// What "STEP <name> ..." adjusts: the setpoint of one run mode.
enum class Setpoint { Torque, Speed, Acceleration };

enum class StepDirection { UpUp, Up, Down, DownDown };

std::optional<RunMode> runModeFromWord(const QByteArray &word);
std::optional<Setpoint> setpointFromWord(const QByteArray &word);
std::optional<StepDirection> stepDirectionFromWord(const QByteArray &word);

QString runModeName(RunMode mode);
