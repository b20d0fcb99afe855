#pragma once

// Display number helpers: formatting with decimals, scale steps, nearest value, range snapping.
// The scale side works in single precision on purpose: the rounding decides ties and the exact
// step values, so the widget and its tests see the same numbers.

#include <QList>
#include <QString>

namespace Tools {

// Fixed notation with `decimals` digits, or exponent notation with -decimals digits when
// negative; NaN gives "?".
QString number(double value, int decimals);

// A tick distance of 1, 2, 2.5, 5 or 10 times a power of ten near `span`; 0 for a span that is
// not a positive finite number.
double niceStep(float span);

// The entry of the ascending, non-empty list nearest to `value`; a tie goes to the upper entry.
float nearestValue(float value, const QList<float> &sortedValues);

// Widens [low, high] outward to whole multiples of `step`, leaving bounds that already lie
// within a small relative tolerance of a multiple.
void snapRange(float &low, float &high, float step);

} // namespace Tools
