#pragma once

// The numbers a channel widget paints from: its pixel layout, its scale and the rows of values,
// limits and the history curve. Pure functions, so the painter and the tests see the same rows.

#include <QLine>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

class ChannelSetup;
struct Unit;

// Pixel layout for a widget size and font height. Rectangles include both corners.
struct ChannelGeometry
{
    // Where a tick label starts, right of the scale's left edge: past a major tick and one pixel.
    static constexpr int tickLabelOffset = 11;

    int width = 0;
    int height = 0;
    int fontHeight = 0;
    int margin = 0; // the empty rows at the bottom, and the width of the band strip
    int titleHeight = 0;
    int plotHeight = 0; // shared by the scale column, the band strip and the plot area
    int plotWidth = 0;

    static ChannelGeometry forSize(const QSize &size, int fontHeight);

    int scaleLeft() const { return width - 3 * titleHeight; }
    int bottomRow() const { return height - 1 - margin; }
    QRect titleRect() const;
    QRect scaleRect() const;
    QRect bandRect() const;
    QRect plotRect() const;
    // Where the large value text goes, relative to the plot area's top-left corner.
    QRect valueTextRect() const;
    // The point size of the large value text; 0 keeps the default size.
    int valueTextPointSize() const;
    // The characters of the title worth laying out: the lines that reach into the title band and
    // the one after them, whose first word decides where the last of them breaks, at one pixel or
    // more per character.
    qsizetype titleCharacters() const;
    // The same for a tick label, which is one line, left-aligned and clipped at the widget's edge.
    qsizetype tickLabelCharacters() const;
};

// An inclusive range of rows; empty when first > last.
struct RowRange
{
    int first = 0;
    int last = -1;

    bool isEmpty() const { return first > last; }
    int count() const { return isEmpty() ? 0 : last - first + 1; }
    RowRange clippedTo(int top, int bottom) const;
};

// Truncates a row offset toward zero. Offsets far beyond any widget (values many spans away,
// infinite limits) are first limited to a distance that still lies outside every rectangle, so
// the clipped picture stays the same and the conversion cannot overflow. NaN counts as above.
int limitedRow(double offset);

// The scale in single precision, widened to whole steps.
struct ChannelScale
{
    float low = 0;
    float high = 0;
    float step = 0;
    float span = 0;
    int intervals = 0; // major intervals; 0 when no tick is drawn

    static ChannelScale fromRange(double low, double high);
    // From the setup's display range for the lowest and highest raw values seen.
    static ChannelScale forSetup(const ChannelSetup &setup, double minSeen, double maxSeen);

    // Positions need a span to divide by: none when it is zero or not finite.
    bool hasRows() const;
    // The value written at major tick `index`, counted from the top.
    double tickValue(int index) const;
    // The row of a display value below the top of the scale, for a scale `plotHeight` rows tall.
    int rowOffset(double displayValue, int plotHeight) const;
    // The widget row the value bar grows from.
    int zeroRow(const ChannelGeometry &geometry) const;
    // The widget rows of the value bar for a display value, within the scale column.
    RowRange valueBarRows(const ChannelGeometry &geometry, double displayValue) const;
    // Band-strip rows painted for a limit (display value).
    RowRange highBandRows(double limit, int plotHeight) const;
    RowRange lowBandRows(double limit, int plotHeight) const;
};

// Widget rows of ticks that divide `height` rows below `top` into `count` parts.
QList<int> tickRows(int top, int height, int count);

// The curve's segments relative to the plot area's top-left corner, newest first: one column per
// value, ending at column plotWidth - 2; pairs with a value that is not finite are skipped.
QList<QLine> historyCurve(const QList<double> &history, const ChannelScale &scale, const Unit &unit,
                          const ChannelGeometry &geometry);

// The start of `text` within `maxCharacters` UTF-16 units, ending on a grapheme boundary so that
// no mark loses its base; a cluster longer than the display's bound ends it within the cluster, at
// a code point, and the cluster with one format character more than the display's bound ends it
// before that cluster. Only the part that can be kept is read: a text of any length costs the same.
QString textStart(const QString &text, qsizetype maxCharacters);

// The start and the end of Tools::number(value, decimals), at most `maxCharacters` long, without
// writing out the digits between them: a double's decimal expansion ends within about a thousand
// digits, and a setup may ask for two billion. `length`, when given, receives the full length.
QString numberTextStart(double value, int decimals, qsizetype maxCharacters);
QString numberTextEnd(double value, int decimals, qsizetype maxCharacters,
                      qsizetype *length = nullptr);
