#include "channelstaticlayers.h"

#include "channelsetup.h"
#include "colourtable.h"
#include "tools.h"

#include <QDebug>
#include <QPainter>
#include <QTextOption>
#include <QWidget>
#include <algorithm>
#include <cstring>

namespace {

// Minor ticks reach 5 pixels into the scale column, major ticks 10; labels start one further.
constexpr int minorTickLength = 5;
constexpr int majorTickLength = 10;
constexpr int labelOffset = ChannelGeometry::tickLabelOffset;
static_assert(labelOffset > majorTickLength, "a tick label starts right of the major ticks");
constexpr int minorTicksPerInterval = 5;
// The antialiased outline at the widget's edges shades two pixels on each side.
constexpr int frameThickness = 2;

bool sameScale(const ChannelScale &a, const ChannelScale &b)
{
    return std::memcmp(&a.low, &b.low, sizeof a.low) == 0
        && std::memcmp(&a.high, &b.high, sizeof a.high) == 0
        && std::memcmp(&a.step, &b.step, sizeof a.step) == 0 && a.intervals == b.intervals;
}

bool sameGeometry(const ChannelGeometry &a, const ChannelGeometry &b)
{
    return a.width == b.width && a.height == b.height && a.fontHeight == b.fontHeight;
}

// A painter on a layer set up as a painter on the widget would be: its font and pen, antialiased.
void beginLike(QPainter &painter, QImage &layer, const QRect &area, const QWidget &widget)
{
    painter.begin(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-area.topLeft());
    painter.setFont(widget.font());
    painter.setPen(widget.palette().color(widget.foregroundRole()));
}

} // namespace

void ChannelStaticLayers::prepare(const QWidget &widget, const ChannelGeometry &geometry,
                                  const ChannelSetup &setup, const ChannelSetupStamp &stamp,
                                  const ChannelScale &scale)
{
    if (prepared && drawnFor(widget, geometry, stamp, scale))
        return;
    const bool sizeChanged = !prepared || !sameGeometry(drawnGeometry, geometry)
        || drawnPixelRatio != widget.devicePixelRatioF();
    const bool lookChanged = !prepared || drawnFont != widget.font()
        || drawnPen != widget.palette().color(widget.foregroundRole());
    const bool setupChanged = !prepared || !drawnStamp.sameStaticParts(stamp);
    if (sizeChanged || lookChanged || setupChanged)
        drawTitle(widget, geometry, setup);
    drawScale(widget, geometry, setup, scale);
    if (sizeChanged)
        drawFrame(widget, geometry);

    prepared = true;
    drawnGeometry = geometry;
    drawnStamp = stamp;
    drawnScale = scale;
    drawnFont = widget.font();
    drawnPen = widget.palette().color(widget.foregroundRole());
    drawnPixelRatio = widget.devicePixelRatioF();
}

void ChannelStaticLayers::release()
{
    prepared = false;
    title.clear();
    scaleParts.clear();
    frame.clear();
    drawnStamp = ChannelSetupStamp();
}

qsizetype ChannelStaticLayers::bytes() const
{
    return pieceBytes(title) + pieceBytes(scaleParts) + pieceBytes(frame);
}

bool ChannelStaticLayers::drawnFor(const QWidget &widget, const ChannelGeometry &geometry,
                                   const ChannelSetupStamp &stamp, const ChannelScale &scale) const
{
    return sameGeometry(drawnGeometry, geometry) && sameScale(drawnScale, scale)
        && drawnPixelRatio == widget.devicePixelRatioF() && drawnStamp.sameStaticParts(stamp)
        && drawnFont == widget.font()
        && drawnPen == widget.palette().color(widget.foregroundRole());
}

void ChannelStaticLayers::paintTitle(QPainter &painter) const
{
    for (const PaintPiece &piece : title)
        piece.paint(painter);
}

void ChannelStaticLayers::paintScale(QPainter &painter) const
{
    for (const PaintPiece &piece : scaleParts)
        piece.paint(painter);
}

void ChannelStaticLayers::paintFrame(QPainter &painter) const
{
    for (const PaintPiece &piece : frame)
        piece.paint(painter);
}

void ChannelStaticLayers::drawTitle(const QWidget &widget, const ChannelGeometry &g,
                                    const ChannelSetup &setup)
{
    // Text that does not fit is clipped to its rectangle, so the layer need not reach beyond it.
    const QRect area = g.titleRect().intersected(QRect(0, 0, g.width, g.height));
    title.clear();
    if (area.isEmpty())
        return;
    // Only the start that the band can show is laid out: a name may be a megabyte of marks. The
    // name is cut before it is joined, so that no more of it is copied either.
    const qsizetype maxCharacters = g.titleCharacters();
    const QString prefix = QStringLiteral("[") + setup.unit->symbol + QStringLiteral("] ");
    const QString name = setup.displayedName();
    const QString full
        = prefix + name.left(std::max<qsizetype>(maxCharacters + 2 - prefix.size(), 0));
    const QString text = textStart(full, maxCharacters);
    const bool cut = text.size() < prefix.size() + name.size();
    if (cut && !titleCut)
        qDebug() << "Title of channel" << setup.key << "cut to its first" << text.size()
                 << "characters";
    titleCut = cut;
    QImage layer = transparentLayer(area, widget);
    QPainter painter;
    beginLike(painter, layer, area, widget);
    painter.drawText(QRectF(g.titleRect()), text, QTextOption());
    painter.end();
    title = inkedPieces(layer, area);
}

void ChannelStaticLayers::drawScale(const QWidget &widget, const ChannelGeometry &g,
                                    const ChannelSetup &setup, const ChannelScale &scale)
{
    // From the limit strip to the right edge, over the whole height: the top and bottom labels
    // reach above and below the scale column.
    const QRect area = QRect(QPoint(g.plotWidth, 0), QPoint(g.width - 1, g.height - 1))
                           .intersected(QRect(0, 0, g.width, g.height));
    scaleParts.clear();
    if (area.isEmpty())
        return;
    QImage layer = transparentLayer(area, widget);
    QPainter painter;
    beginLike(painter, layer, area, widget);

    if (scale.intervals >= 1) {
        const int left = g.scaleLeft();
        QList<QLine> ticks;
        for (int y : tickRows(g.titleHeight, g.plotHeight, minorTicksPerInterval * scale.intervals))
            ticks.append(QLine(left, y, left + minorTickLength, y));
        painter.drawLines(ticks);
        ticks.clear();
        const QList<int> majorRows = tickRows(g.titleHeight, g.plotHeight, scale.intervals);
        for (int y : majorRows)
            ticks.append(QLine(left, y, left + majorTickLength, y));
        painter.drawLines(ticks);
        const int halfLabel = (g.fontHeight + 1) / 2;
        for (int i = 0; i < majorRows.size(); ++i) {
            const int y = majorRows.at(i);
            // Left-aligned on one line: only the start shows, however many digits are asked for.
            painter.drawText(
                QRect(QPoint(left + labelOffset, y - halfLabel), QPoint(g.width, y + halfLabel)),
                Qt::AlignVCenter,
                numberTextStart(scale.tickValue(i), setup.decimals, g.tickLabelCharacters()));
        }
    }

    const QRect band = g.bandRect();
    painter.setClipRect(band);
    painter.translate(band.topLeft());
    painter.fillRect(QRect(QPoint(0, 0), QPoint(g.margin - 1, g.plotHeight - 1)), Qt::white);
    if (scale.hasRows()) {
        const Unit &unit = *setup.unit;
        const auto display = [&unit](double raw) { return raw * unit.factor + unit.offset; };
        const auto fillRows = [&](const RowRange &rows, const QColor &colour) {
            if (!rows.isEmpty())
                painter.fillRect(QRect(QPoint(0, rows.first), QPoint(g.margin - 1, rows.last)),
                                 colour);
        };
        // Later bands cover earlier ones: alarm zones show over the warning zones around them.
        fillRows(scale.highBandRows(display(setup.warningHigh), g.plotHeight),
                 appColours.warningHighColour);
        fillRows(scale.highBandRows(display(setup.alarmHigh), g.plotHeight),
                 appColours.alarmHighColour);
        fillRows(scale.lowBandRows(display(setup.warningLow), g.plotHeight),
                 appColours.warningLowColour);
        fillRows(scale.lowBandRows(display(setup.alarmLow), g.plotHeight),
                 appColours.alarmLowColour);
    }
    painter.end();
    scaleParts = inkedPieces(layer, area);
}

void ChannelStaticLayers::drawFrame(const QWidget &widget, const ChannelGeometry &g)
{
    const QRect area(0, 0, g.width, g.height);
    frame.clear();
    if (area.isEmpty())
        return;
    QImage layer = transparentLayer(area, widget);
    QPainter painter;
    beginLike(painter, layer, area, widget);
    painter.drawRect(QRect(0, 0, g.width - 1, g.height - 1));
    painter.end();
    // Four strips that do not overlap, so no pixel is blended twice.
    const int t = frameThickness;
    frame = inkedPieces(layer, area,
                        { QRect(0, 0, g.width, t), QRect(0, g.height - t, g.width, t),
                          QRect(0, t, t, g.height - 2 * t),
                          QRect(g.width - t, t, t, g.height - 2 * t) });
}
