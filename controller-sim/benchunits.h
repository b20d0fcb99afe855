#pragma once

#include <QtMath>

// The bench works in base units (rad/s, K); these convert the figures people think in.
namespace BenchUnits {

constexpr double rpm = M_PI / 30; // one RPM in rad/s
constexpr double zeroCelsius = 273.15; // K

} // namespace BenchUnits
