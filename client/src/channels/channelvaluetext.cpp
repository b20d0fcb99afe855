// Value texts of a channel setup and the range of its scale.

#include "channelscale.h"
#include "channelsetup.h"
#include "tools.h"

#include <QStringList>
#include <cmath>
#include <optional>

namespace {

QString generalNumber(double value)
{
    // Keeps at most six significant digits: 1234567 gives "1.23457e+06".
    return QString::number(value, 'g', 6);
}

// The value truncated toward zero, when that fits a 32-bit signed integer; nothing for NaN,
// infinities and values beyond the range, whose conversion would be undefined.
std::optional<qint32> truncatedKey(double value)
{
    // Truncates toward zero: -3.7 becomes -3.
    const double whole = std::trunc(value);
    // Written in negated form so that a NaN, which fails both comparisons, also returns nothing.
    if (!(whole >= -2147483648.0 && whole <= 2147483647.0))
        return std::nullopt;
    return qint32(whole);
}

} // namespace

QString ChannelSetup::valueText(double rawValue) const
{
    // Converts a raw value to display units by factor and offset before formatting with the
    // setup's decimals.
    return Tools::number(rawValue * unit->factor + unit->offset, decimals);
}

QString ChannelSetup::valueTextWithUnit(double rawValue) const
{
    return valueText(rawValue) + unit->symbol;
}

QString ChannelSetup::labelText(double displayValue) const
{
    if (std::isnan(displayValue))
        return QStringLiteral("?");
    if (labels.isEmpty())
        return generalNumber(displayValue);

    const std::optional<qint32> whole = truncatedKey(displayValue);
    // A label is listed when its key shares a set bit with the value. With {1:"A", 4:"B"}, the
    // value 5 gives "1 A; 4 B", and the value 2 matches nothing and gives "2".
    if (unitType == Bitfield) {
        QStringList matches;
        if (whole) {
            for (auto it = labels.cbegin(); it != labels.cend(); ++it) {
                // The test is > 0, so a key whose only shared bit is the sign bit yields a
                // negative result and is skipped.
                if ((*whole & it.key()) > 0)
                    matches.append(
                        QStringLiteral("%1 %2").arg(QString::number(it.key()), it.value()));
            }
        }
        return matches.isEmpty() ? generalNumber(displayValue) : matches.join(QStringLiteral("; "));
    }
    if (unitType == Enumerated) {
        // Looks for an exact key: with {3:"Run"}, the value 3.4 gives "3.4 Run" and the value 7
        // gives "7 unknown".
        const auto found = whole ? labels.constFind(*whole) : labels.cend();
        const QString label = found != labels.cend() ? found.value() : QStringLiteral("unknown");
        return QStringLiteral("%1 %2").arg(displayValue).arg(label);
    }
    return generalNumber(displayValue);
}

QString ChannelSetup::displayValueText(double displayValue) const
{
    // Labelled quantities ignore decimals; all others format with them.
    if (unitType == Bitfield || unitType == Enumerated)
        return labelText(displayValue);
    return Tools::number(displayValue, decimals);
}

QString ChannelSetup::rawValueText(double rawValue) const
{
    return displayValueText(rawValue * unit->factor + unit->offset);
}

QString ChannelSetup::displayValueTextTail(double displayValue, qsizetype maxCharacters,
                                           bool *cut) const
{
    // Keeps the last maxCharacters characters and reports through cut, when it is given, whether
    // anything was dropped.
    const auto tail = [maxCharacters, cut](const QString &text) {
        if (cut)
            *cut = text.size() > maxCharacters;
        return text.size() > maxCharacters ? text.right(maxCharacters) : text;
    };
    if (unitType != Bitfield && unitType != Enumerated) {
        // The digits asked for may run to billions: only the end is written out.
        qsizetype length = 0;
        QString text = numberTextEnd(displayValue, decimals, maxCharacters, &length);
        if (cut)
            *cut = length > maxCharacters;
        return text;
    }
    const std::optional<qint32> whole = truncatedKey(displayValue);
    // Enumerated values, unlabelled bitfields and out-of-range values format in full and are then
    // cut to the tail.
    if (unitType != Bitfield || labels.isEmpty() || !whole)
        return tail(displayValueText(displayValue));

    // From the highest key down, until the parts found are longer than the tail.
    const QLatin1String separator("; ");
    QStringList matches;
    // Starting at minus one separator means the first part found is not charged for a separator.
    qsizetype length = -separator.size();
    // The joined text ends with the highest keys, so only those can reach the tail. With max 10,
    // value 13 and {1:"A", 4:"BB", 8:"CCCCCC"}, the length reaches 8 after key 8 and 14 after key
    // 4, so key 1 is never formatted and the result is "; 8 CCCCCC".
    for (auto it = labels.cend(); it != labels.cbegin() && length <= maxCharacters;) {
        --it;
        if ((*whole & it.key()) > 0) {
            matches.prepend(QStringLiteral("%1 %2").arg(QString::number(it.key()), it.value()));
            length += matches.first().size() + separator.size();
        }
    }
    return tail(matches.isEmpty() ? generalNumber(displayValue) : matches.join(separator));
}

// Every comparison with a NaN is false, so a NaN bound or span takes the alternative branch of
// the comparison it meets, on purpose.
QPair<double, double> ChannelSetup::displayRange(double lowestSeen, double highestSeen) const
{
    // The configured bounds in display units; the minimum span is scaled by the factor alone
    // because it is a width, not a position.
    const double lo = rangeMin * unit->factor + unit->offset;
    const double hi = rangeMax * unit->factor + unit->offset;
    const bool autoLow = autorangeMin;
    const bool autoHigh = autorangeMax;
    const double a = lowestSeen;
    const double b = highestSeen;

    if (!autoLow && !autoHigh)
        return { lo, hi };
    // Non-finite seen values give a fixed {0, 1} range.
    if (!std::isfinite(a) || !std::isfinite(b))
        return { 0, 1 };

    const double span = b - a;
    const double mid = (a + b) * 0.5;
    const double minSpan = minAutorangeSpan * unit->factor;

    if (minSpan == 0) {
        // The fallback width is 10% of the midpoint's magnitude, or 1 when the midpoint is zero.
        double width = 0.1 * std::fabs(mid);
        if (width == 0)
            width = 1;
        // Only the low bound is automatic. With a = 2 and hi = 10 the range is {1.84, 10}; when a
        // is not below hi, the range is one width under hi.
        if (!autoHigh)
            return a < hi ? QPair<double, double>(a - 0.02 * (hi - a), hi)
                          : QPair<double, double>(hi - width, hi);
        if (!autoLow)
            return lo < b ? QPair<double, double>(lo, b + 0.02 * (b - lo))
                          : QPair<double, double>(lo, lo + width);
        if (span == 0) {
            double half = 0.1 * std::fabs(mid);
            if (half == 0)
                half = 0.5;
            // When all seen values are equal, the range is centred on them: mid 5 gives {4.5,
            // 5.5}, and mid 0 gives {-0.5, 0.5}.
            return { mid - half, mid + half };
        }
        const double margin = 0.02 * span;
        double low = a - margin;
        // A 2% margin is added on each side, but non-negative data never gets a negative axis: a =
        // 0 and b = 100 give {0, 102}.
        if (a >= 0 && low < 0)
            low = 0;
        return { low, b + margin };
    }

    if (!autoHigh) {
        // This also takes the case of a NaN hi.
        if (!(a < hi))
            return { hi - minSpan, hi };
        const double t = a - 0.02 * (hi - a);
        // Takes the lower of the two candidates. With a = 2 and hi = 10, minSpan 5 gives 1.84,
        // while minSpan 20 gives -10.
        return { hi - minSpan > t ? t : hi - minSpan, hi };
    }
    if (!autoLow) {
        if (!(lo < b))
            return { lo, lo + minSpan };
        const double t = b + 0.02 * (b - lo);
        // Takes the higher of the two candidates for the top bound.
        return { lo, lo + minSpan > t ? lo + minSpan : t };
    }
    if (span > minSpan) {
        // Half of 102% of the span around the midpoint: a = 0 and b = 100 give {-1, 101}, and the
        // low bound is then clamped to 0.
        const double half = (span * 1.02) * 0.5;
        double low = mid - half;
        if (a >= 0 && low < 0)
            low = 0;
        return { low, mid + half };
    }
    // Data narrower than the minimum span gets exactly that span around its midpoint. a = 1, b = 2
    // and minSpan 10 would start at -3.5, so the range is shifted to {0, 10}.
    if (a >= 0 && mid - minSpan * 0.5 < 0)
        return { 0, minSpan };
    // a = -1, b = 1 and minSpan 10 give {-5, 5}.
    return { mid - minSpan * 0.5, mid + minSpan * 0.5 };
}
