#include "valuetextlayer.h"

#include <QGlyphRun>
#include <QPainter>
#include <QPixmapCache>
#include <QRawFont>
#include <QTextLayout>
#include <QWidget>
#include <cmath>

namespace {

// Glyph images are kept per offset in the text layout's own steps of 1/64 pixel, so the picture is
// the one the painter draws; a line of digits takes only a few of the offsets.
constexpr int subpixelSteps = 64;
// Room around a glyph's nominal box for the antialiased edge and hinting.
constexpr int glyphMargin = 2;

QString glyphKey(const QString &fontKey, const QColor &colour, quint32 glyph, int stepX, int stepY,
                 qreal ratio)
{
    return QStringLiteral("torvane.glyph/%1/%2/%3/%4/%5/%6")
        .arg(fontKey, QString::number(colour.rgba(), 16), QString::number(glyph),
             QString::number(stepX), QString::number(stepY), QString::number(ratio));
}

// The logical pixels a glyph covers when its origin lies at `offset`.
QRect glyphArea(const QRawFont &font, quint32 glyph, const QPointF &offset)
{
    const QRectF box = font.boundingRect(glyph).translated(offset);
    return QRect(
        QPoint(int(std::floor(box.left())) - glyphMargin, int(std::floor(box.top())) - glyphMargin),
        QPoint(int(std::ceil(box.right())) + glyphMargin,
               int(std::ceil(box.bottom())) + glyphMargin));
}

// A glyph filled in `colour` with its origin at `offset` of the logical area it covers.
QImage drawGlyph(const QRawFont &font, quint32 glyph, const QPointF &offset, const QRect &area,
                 const QColor &colour, const QWidget &widget)
{
    QImage layer = transparentLayer(area, widget);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-area.topLeft());
    painter.setPen(colour);
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes({ glyph });
    run.setPositions({ offset });
    painter.drawGlyphRun(QPointF(0, 0), run);
    painter.end();
    return layer;
}

// Characters that the painter lays out over more than one line, expands or draws in other ways
// than a single line of glyphs.
bool needsFullLayout(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return true;
    }
    return false;
}

} // namespace

void ValueTextLayer::prepare(const QWidget &widget, const QPoint &origin, const QRect &rect,
                             int flags, const QString &text, const QFont &font,
                             const QColor &colour)
{
    if (prepared && laidOrigin == origin && laidRect == rect && laidFlags == flags
        && laidText == text && laidColour == colour && laidPixelRatio == widget.devicePixelRatioF()
        && laidFont == font)
        return;
    prepared = true;
    laidOrigin = origin;
    laidRect = rect;
    laidFlags = flags;
    laidText = text;
    laidFont = font;
    laidColour = colour;
    laidPixelRatio = widget.devicePixelRatioF();
    pieces.clear();
    clipped = false;
    if (needsFullLayout(text) || !layOutGlyphs(widget))
        drawAsLayer(widget);
}

void ValueTextLayer::paint(QPainter &painter, qreal opacity) const
{
    if (pieces.isEmpty())
        return;
    painter.save();
    painter.setOpacity(opacity);
    if (clipped)
        painter.setClipRect(laidRect.translated(laidOrigin));
    for (const PaintPiece &piece : pieces)
        piece.paint(painter);
    painter.restore();
}

void ValueTextLayer::release()
{
    prepared = false;
    pieces.clear();
}

// One line placed as the painter places text in a rectangle: the line's box aligned within it, on
// whole-pixel line positions, clipped to it when the text does not fit.
bool ValueTextLayer::layOutGlyphs(const QWidget &widget)
{
    QTextLayout layout(laidText, laidFont, &widget);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return true; // nothing to draw
    }
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
    if (layout.createLine().isValid()) {
        layout.endLayout();
        return false;
    }
    layout.endLayout();

    const QRectF area(laidRect);
    // The unrounded line height, as the painter centres by it.
    const qreal height = line.ascent() + line.descent();
    const qreal width = line.naturalTextWidth();
    qreal yOffset = 0;
    if (laidFlags & Qt::AlignBottom)
        yOffset = area.height() - height;
    else if (laidFlags & Qt::AlignVCenter)
        yOffset = (area.height() - height) / 2;
    qreal xOffset = 0;
    if (laidFlags & Qt::AlignRight)
        xOffset = area.width() - line.horizontalAdvance();
    else if (laidFlags & Qt::AlignHCenter)
        xOffset = (area.width() - line.horizontalAdvance()) / 2;
    clipped = !area.contains(QRectF(area.x() + xOffset, area.y() + yOffset, width, height));
    const QPointF start = QPointF(laidOrigin) + QPointF(area.x() + xOffset, area.y() + yOffset);

    const QRect shown = laidRect.translated(laidOrigin);
    const QString fontKey = laidFont.key();
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const QRawFont rawFont = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        const QString runKey = fontKey + QLatin1Char('/') + rawFont.familyName() + QLatin1Char('/')
            + QString::number(rawFont.pixelSize());
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            // The whole pixel for the place, the fraction for the cached image.
            const QPointF position = start + positions.at(i);
            const qreal wholeX = std::floor(position.x());
            const qreal wholeY = std::floor(position.y());
            const int stepX = int(std::lround((position.x() - wholeX) * subpixelSteps));
            const int stepY = int(std::lround((position.y() - wholeY) * subpixelSteps));
            const QPointF offset(qreal(stepX) / subpixelSteps, qreal(stepY) / subpixelSteps);
            const QRect glyphBox = glyphArea(rawFont, glyphs.at(i), offset);
            const QPoint at = QPoint(int(wholeX), int(wholeY)) + glyphBox.topLeft();
            // Of a text that does not fit, only the glyphs within the rectangle can be seen.
            if (clipped && !QRect(at, glyphBox.size()).intersects(shown))
                continue;
            const QString key
                = glyphKey(runKey, laidColour, glyphs.at(i), stepX, stepY, laidPixelRatio);
            PaintPiece piece;
            QPixmap cached;
            if (QPixmapCache::find(key, &cached)) {
                piece.image = cached.toImage();
            } else {
                piece.image
                    = drawGlyph(rawFont, glyphs.at(i), offset, glyphBox, laidColour, widget);
                QPixmapCache::insert(key, QPixmap::fromImage(piece.image));
            }
            piece.at = at;
            pieces.append(piece);
        }
    }
    return true;
}

// Anything else: the painter's own text drawing into a layer, kept until the text changes.
void ValueTextLayer::drawAsLayer(const QWidget &widget)
{
    const QRect area = laidRect.translated(laidOrigin);
    QImage layer = transparentLayer(area, widget);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-area.topLeft() + laidOrigin);
    painter.setFont(laidFont);
    painter.setPen(laidColour);
    painter.drawText(laidRect, laidFlags, laidText);
    painter.end();
    clipped = false;
    pieces = inkedPieces(layer, area);
}
