#include "channelscale.h"

#include "channelsetup.h"
#include "tools.h"

#include <algorithm>
#include <cmath>

namespace {

// Beyond the tallest widget the toolkit allows, so a limited row still lies outside every
// rectangle; small enough that rows built from it stay far from the int range.
constexpr double rowLimit = 1 << 24;

// More major intervals than any real scale has; beyond it (a step that underflowed or lost all
// precision against the span) the tick loops would run for ever.
constexpr float maxIntervals = 1000;

} // namespace

ChannelGeometry ChannelGeometry::forSize(const QSize &size, int fontHeight)
{
    ChannelGeometry g;
    g.width = size.width();
    g.height = size.height();
    g.fontHeight = fontHeight;
    g.margin = fontHeight / 2;
    g.titleHeight = fontHeight + 2 * (fontHeight / 5);
    g.plotHeight = g.height - g.titleHeight - g.margin;
    g.plotWidth = g.width - 3 * g.titleHeight - g.margin;
    return g;
}

QRect ChannelGeometry::titleRect() const
{
    return QRect(margin, 0, width, titleHeight);
}

QRect ChannelGeometry::scaleRect() const
{
    return QRect(QPoint(scaleLeft(), titleHeight), QPoint(width - 1, bottomRow()));
}

QRect ChannelGeometry::bandRect() const
{
    return QRect(QPoint(scaleLeft() - margin, titleHeight), QPoint(scaleLeft() - 1, bottomRow()));
}

QRect ChannelGeometry::plotRect() const
{
    return QRect(QPoint(0, titleHeight), QPoint(plotWidth - 1, bottomRow()));
}

QRect ChannelGeometry::valueTextRect() const
{
    return QRect(QPoint(0, 0), QPoint(plotWidth - margin - 1, plotHeight - 1));
}

int ChannelGeometry::valueTextPointSize() const
{
    const double size = std::trunc(std::min(0.3 * plotWidth, 0.7 * plotHeight));
    // Widget sizes are far below the int range; a size below 1 keeps the default.
    return size >= 1 ? int(size) : 0;
}

RowRange RowRange::clippedTo(int top, int bottom) const
{
    return { std::max(first, top), std::min(last, bottom) };
}

int limitedRow(double offset)
{
    if (offset > rowLimit)
        return int(rowLimit);
    if (!(offset >= -rowLimit))
        return -int(rowLimit);
    return int(offset);
}

ChannelScale ChannelScale::fromRange(double low, double high)
{
    ChannelScale scale;
    scale.step = float(Tools::niceStep(float((high - low) / 3)));
    scale.low = float(low);
    scale.high = float(high);
    Tools::snapRange(scale.low, scale.high, scale.step);
    scale.span = scale.high - scale.low;
    // A step of 0 (span not positive and finite) gives no intervals rather than a division by 0.
    const float intervals = scale.step > 0 ? std::round(scale.span / scale.step) : 0;
    if (scale.hasRows() && intervals >= 1 && intervals <= maxIntervals)
        scale.intervals = int(intervals);
    return scale;
}

ChannelScale ChannelScale::forSetup(const ChannelSetup &setup, double minSeen, double maxSeen)
{
    const Unit &unit = *setup.unit;
    const float lowest = float(minSeen * unit.factor + unit.offset);
    const float highest = float(maxSeen * unit.factor + unit.offset);
    const QPair<double, double> range = setup.displayRange(lowest, highest);
    return fromRange(range.first, range.second);
}

bool ChannelScale::hasRows() const
{
    return span != 0 && std::isfinite(span);
}

double ChannelScale::tickValue(int index) const
{
    return (1 - double(index) / intervals) * span + low;
}

int ChannelScale::rowOffset(double displayValue, int plotHeight) const
{
    return limitedRow((1 - (displayValue - low) / span) * plotHeight);
}

int ChannelScale::zeroRow(const ChannelGeometry &geometry) const
{
    if (!(low < 0))
        return geometry.bottomRow();
    return geometry.bottomRow() - limitedRow(geometry.plotHeight * (0 - low) / span);
}

RowRange ChannelScale::valueBarRows(const ChannelGeometry &geometry, double displayValue) const
{
    const int valueRow = geometry.titleHeight + rowOffset(displayValue, geometry.plotHeight);
    const int zero = zeroRow(geometry);
    const RowRange bar
        = valueRow <= zero ? RowRange { valueRow, zero } : RowRange { zero + 1, valueRow - 1 };
    return bar.clippedTo(geometry.titleHeight, geometry.bottomRow());
}

RowRange ChannelScale::highBandRows(double limit, int plotHeight) const
{
    const int row = rowOffset(limit, plotHeight);
    return RowRange { 0, row - 1 }.clippedTo(0, plotHeight - 1);
}

RowRange ChannelScale::lowBandRows(double limit, int plotHeight) const
{
    // As tall as the strip counted from the limit, not drawn down to the edge.
    const int row = rowOffset(limit, plotHeight);
    return RowRange { row, row + plotHeight - 1 }.clippedTo(0, plotHeight - 1);
}

QList<int> tickRows(int top, int height, int count)
{
    QList<int> rows;
    if (count < 1)
        return rows;
    rows.reserve(count + 1);
    for (int i = 0; i <= count; ++i)
        rows.append(top + int(qint64(height) * i / count));
    return rows;
}

QList<QLine> historyCurve(const QList<double> &history, const ChannelScale &scale, const Unit &unit,
                          const ChannelGeometry &geometry)
{
    QList<QLine> lines;
    const double rawHigh = (scale.high - unit.offset) / unit.factor;
    const double rawLow = (scale.low - unit.offset) / unit.factor;
    const double rawSpan = rawHigh - rawLow;
    if (rawSpan == 0 || !std::isfinite(rawSpan))
        return lines;
    const auto row = [&](double value) {
        return limitedRow((rawHigh - value) / rawSpan * geometry.plotHeight);
    };

    // Newest first, one column per value, up to the left edge of the plot area.
    const qsizetype count = history.size();
    const qsizetype visible = std::min<qsizetype>(count - 1, std::max(geometry.plotWidth - 2, 0));
    lines.reserve(visible);
    for (qsizetype i = count - 1; i >= 1; --i) {
        const qint64 x = geometry.plotWidth - 1 + i - count;
        if (x < 1)
            break;
        const double older = history.at(i - 1);
        const double newer = history.at(i);
        if (!std::isfinite(older) || !std::isfinite(newer))
            continue;
        lines.append(QLine(int(x) - 1, row(older), int(x), row(newer)));
    }
    return lines;
}
