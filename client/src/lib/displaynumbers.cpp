#include "displaynumbers.h"

#include <cmath>
#include <limits>

namespace Tools {

QString number(double value, int decimals)
{
    if (std::isnan(value))
        return QStringLiteral("?");
    if (decimals >= 0)
        return QString::number(value, 'f', decimals);
    // Negating the smallest int would overflow.
    const int digits
        = decimals == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : -decimals;
    return QString::number(value, 'e', digits);
}

double niceStep(float span)
{
    if (!(span > 0) || std::isinf(span))
        return 0;
    static const QList<float> candidates { 1.0f, 2.0f, 2.5f, 5.0f, 10.0f };
    const float logarithm = float(std::log(double(span)));
    // Finite positive floats keep the exponent within about -46 to 38, so the int conversion is
    // safe.
    const int exponent = int(std::floor(double(logarithm) / 2.302585092994046));
    const float magnitude = float(std::pow(10.0, exponent));
    const float quotient = span / magnitude;
    const float mantissa = nearestValue(quotient, candidates);
    return double(mantissa) * double(magnitude);
}

float nearestValue(float value, const QList<float> &sortedValues)
{
    if (sortedValues.size() == 1)
        return sortedValues.first();
    // First position whose entry is not less than the value; a NaN value never advances.
    qsizetype first = 0;
    qsizetype count = sortedValues.size();
    while (count > 0) {
        const qsizetype half = count / 2;
        if (value > sortedValues.at(first + half)) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    if (first == sortedValues.size())
        return sortedValues.last();
    if (first == 0)
        return sortedValues.first();
    const float upper = sortedValues.at(first);
    const float lower = sortedValues.at(first - 1);
    const double x = value;
    return double(upper) - x > x - double(lower) ? lower : upper;
}

void snapRange(float &low, float &high, float step)
{
    if (!(step > 0))
        return;
    constexpr double tolerance = 1e-5;
    const double s = step;

    // The low bound is kept when its remainder lies just below a whole step, the high bound when
    // its remainder lies just above zero. A NaN remainder (infinite or NaN bound) matches nothing.
    const float r = std::fmod(low, step);
    if (!(std::fabs((double(r) - s) / s) < tolerance)) {
        if (r > 0)
            low = float(double(low) - double(r));
        else if (r < 0)
            low = float(double(low) - (s + double(r)));
    }

    const float t = std::fmod(high, step);
    if (!(std::fabs(double(t) / s) < tolerance)) {
        if (t > 0)
            high = float(double(high) + (s - double(t)));
        else if (t < 0)
            high = float(double(high) - double(t));
    }
}

} // namespace Tools
