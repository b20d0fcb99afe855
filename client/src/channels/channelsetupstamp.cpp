/*
 * Captures the setup fields that a channel widget draws from and compares two such captures. of()
 * copies the fields out of a setup. sameValueText checks only what changes a formatted value, and
 * sameStaticParts checks what changes the title, scale and limit bands. The layer cache keeps the
 * stamp it last drew for and redraws only when one of these comparisons fails.
 */
#include "channelsetupstamp.h"

#include "channelsetup.h"

#include <cstring>

namespace {

// Bit for bit, so that a NaN limit compares equal to itself and does not count as a change.
bool sameBits(double a, double b)
{
    // Also makes 0.0 and -0.0 count as different, since their sign bits differ.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

ChannelSetupStamp ChannelSetupStamp::of(const ChannelSetup &setup)
{
    ChannelSetupStamp stamp;
    // Only the pointer is kept, so the comparison is by identity of the Unit object.
    stamp.unit = setup.unit;
    stamp.unitType = setup.unitType;
    stamp.decimals = setup.decimals;
    // Assigning the QMap shares its data rather than copying entries.
    stamp.labels = setup.labels;
    stamp.key = setup.key;
    stamp.displayName = setup.displayName;
    stamp.color = setup.color;
    stamp.autorangeMin = setup.autorangeMin;
    stamp.autorangeMax = setup.autorangeMax;
    stamp.rangeMin = setup.rangeMin;
    stamp.rangeMax = setup.rangeMax;
    stamp.minAutorangeSpan = setup.minAutorangeSpan;
    stamp.warningLow = setup.warningLow;
    stamp.warningHigh = setup.warningHigh;
    stamp.alarmLow = setup.alarmLow;
    stamp.alarmHigh = setup.alarmHigh;
    return stamp;
}

bool ChannelSetupStamp::sameValueText(const ChannelSetupStamp &other) const
{
    // Two maps with equal entries but separate data count as different. This errs toward redrawing
    // and never misses a change.
    return unit == other.unit && unitType == other.unitType && decimals == other.decimals
        && labels.isSharedWith(other.labels);
}

bool ChannelSetupStamp::sameStaticParts(const ChannelSetupStamp &other) const
{
    // The flags and integers compare with ==; every double limit compares by its bits through
    // sameBits.
    return unit == other.unit && unitType == other.unitType && decimals == other.decimals
        && key == other.key && displayName == other.displayName
        && autorangeMin == other.autorangeMin && autorangeMax == other.autorangeMax
        && sameBits(rangeMin, other.rangeMin) && sameBits(rangeMax, other.rangeMax)
        && sameBits(minAutorangeSpan, other.minAutorangeSpan)
        && sameBits(warningLow, other.warningLow) && sameBits(warningHigh, other.warningHigh)
        && sameBits(alarmLow, other.alarmLow) && sameBits(alarmHigh, other.alarmHigh);
}
