#include "channelscale.h"

#include "channelsetup.h"
#include "displaylimits.h"
#include "tools.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Beyond the tallest widget the toolkit allows, so a limited row still lies outside every
// rectangle; small enough that rows built from it stay far from the int range.
constexpr double rowLimit = 1 << 24;

// A title laid out in a widget too narrow for one word still shows the starts of its first words.
constexpr qsizetype minimumTitleCharacters = 256;

// Digits after the point (fixed) or in the mantissa (scientific) beyond which a double's exact
// decimal expansion, which the number texts give, has only zeros: 1074 fractional digits at most.
constexpr int exactDigits = 1100;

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

qsizetype ChannelGeometry::titleCharacters() const
{
    const qsizetype lines = titleHeight / std::max(fontHeight, 1) + 2;
    // The title's rectangle is as wide as the widget.
    const qsizetype characters = lines * std::max(width, 0);
    return std::clamp(characters, minimumTitleCharacters, Protocol::Limits::titleCharacters);
}

qsizetype ChannelGeometry::tickLabelCharacters() const
{
    // From the label's left edge to the widget's, and the characters that overhang it.
    constexpr qsizetype overhang = 2;
    return std::max(width - (scaleLeft() + tickLabelOffset), 0) + overhang;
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

QString textStart(const QString &text, qsizetype maxCharacters)
{
    maxCharacters = std::max<qsizetype>(maxCharacters, 0);
    const qsizetype longest = Protocol::Limits::graphemeCharacters;
    // Whether a boundary lies before a character depends on what precedes it and on the character
    // itself: the part that can be kept and the code point after it are enough.
    const QString head = text.left(std::min(text.size(), maxCharacters + 2));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, head);
    qsizetype end = 0;
    qsizetype formats = 0;
    while (end < head.size()) {
        const qsizetype next = finder.toNextBoundary();
        const qsizetype clusterEnd = next < 0 ? head.size() : next;
        for (qsizetype i = end; i < clusterEnd; ++i) {
            if (head.at(i).category() == QChar::Other_Format)
                ++formats;
        }
        if (formats > Protocol::Limits::formatCharacters)
            break;
        if (clusterEnd - end > longest && end + longest <= maxCharacters) {
            // Within the cluster, but not between the two halves of a code point.
            qsizetype cut = end + longest;
            if (head.at(cut - 1).isHighSurrogate())
                --cut;
            return text.left(cut);
        }
        if (clusterEnd > maxCharacters)
            break;
        end = clusterEnd;
    }
    return end == text.size() ? text : text.left(end);
}

namespace {

// Tools::number(value, decimals) as the text it writes for at most exactDigits digits, and the
// zeros that the rest of the digits asked for add between that text's number and its exponent.
struct NumberParts
{
    QString number;
    qsizetype zeros = 0;
    QString exponent;

    qsizetype length() const { return number.size() + zeros + exponent.size(); }
};

NumberParts numberParts(double value, int decimals)
{
    NumberParts parts;
    // As Tools::number counts them: the smallest int asks for as many digits as the largest.
    const qint64 digits = decimals >= 0               ? decimals
        : decimals == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max()
                                                      : -qint64(decimals);
    if (!std::isfinite(value) || digits <= exactDigits) {
        parts.number = Tools::number(value, decimals);
        return parts;
    }
    parts.zeros = digits - exactDigits;
    if (decimals >= 0) {
        parts.number = Tools::number(value, exactDigits);
        return parts;
    }
    const QString text = Tools::number(value, -exactDigits);
    const qsizetype e = text.lastIndexOf(QLatin1Char('e'));
    parts.number = text.left(e);
    parts.exponent = text.mid(e);
    return parts;
}

} // namespace

QString numberTextStart(double value, int decimals, qsizetype maxCharacters)
{
    const NumberParts parts = numberParts(value, decimals);
    QString text = parts.number.left(maxCharacters);
    text += QString(std::clamp<qsizetype>(maxCharacters - text.size(), 0, parts.zeros),
                    QLatin1Char('0'));
    text += parts.exponent.left(std::max<qsizetype>(maxCharacters - text.size(), 0));
    return text;
}

QString numberTextEnd(double value, int decimals, qsizetype maxCharacters, qsizetype *length)
{
    const NumberParts parts = numberParts(value, decimals);
    if (length)
        *length = parts.length();
    QString text = parts.exponent.right(maxCharacters);
    text.prepend(QString(std::clamp<qsizetype>(maxCharacters - text.size(), 0, parts.zeros),
                         QLatin1Char('0')));
    text.prepend(parts.number.right(std::max<qsizetype>(maxCharacters - text.size(), 0)));
    return text;
}
