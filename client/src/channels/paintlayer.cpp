/*
 * Caches drawing as images. transparentLayer makes a blank image matching a device's pixel ratio
 * and resolution, the caller draws into it, and inkedPieces crops it to the bounding box of
 * non-transparent pixels in each part, recording where each piece goes in logical coordinates.
 * PaintPiece::paint blends a piece back, and pieceBytes totals the memory the pieces hold.
 */
#include "paintlayer.h"

#include <QPaintDevice>
#include <QPainter>
#include <cmath>

void PaintPiece::paint(QPainter &painter) const
{
    painter.drawImage(at, image);
}

QImage transparentLayer(const QRect &area, const QPaintDevice &device)
{
    const qreal ratio = device.devicePixelRatioF();
    // Sized in device pixels: a 100 by 20 logical area at ratio 2 gives a 200 by 40 image.
    QImage layer(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    // Logical DPI in dots per metre, so point-sized fonts drawn here match the device: 96 / 0.0254
    // rounds to 3780.
    layer.setDotsPerMeterX(qRound(device.logicalDpiX() / 0.0254));
    layer.setDotsPerMeterY(qRound(device.logicalDpiY() / 0.0254));
    // A new QImage holds undefined pixels, so it must be cleared before anything is drawn on it.
    layer.fill(Qt::transparent);
    return layer;
}

namespace {

// The smallest rectangle of device pixels within `pixels` whose alpha is not zero.
QRect inkedPixels(const QImage &layer, const QRect &pixels)
{
    // Starts inverted; if no row holds ink, the returned rectangle stays empty, which the caller
    // checks.
    int left = pixels.right() + 1;
    int right = pixels.left() - 1;
    int top = pixels.bottom() + 1;
    int bottom = pixels.top() - 1;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(layer.constScanLine(y));
        int first = pixels.left();
        while (first <= pixels.right() && qAlpha(line[first]) == 0)
            ++first;
        if (first > pixels.right())
            continue;
        int last = pixels.right();
        // Needs no lower bound: `first` is already known to be inked on this row.
        while (qAlpha(line[last]) == 0)
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

QList<PaintPiece> inkedPieces(const QImage &layer, const QRect &area)
{
    return inkedPieces(layer, area, { area });
}

QList<PaintPiece> inkedPieces(const QImage &layer, const QRect &area, const QList<QRect> &parts)
{
    QList<PaintPiece> pieces;
    const qreal ratio = layer.devicePixelRatio();
    for (const QRect &part : parts) {
        const QRect logical = part.intersected(area).translated(-area.topLeft());
        if (logical.isEmpty())
            continue;
        // Left and top round down, right and bottom round their far edge up, so every touched
        // device pixel is covered: logical 0..9 at ratio 1.5 gives pixels 0..14.
        const QRect pixels = QRect(QPoint(int(logical.left() * ratio), int(logical.top() * ratio)),
                                   QPoint(int(std::ceil((logical.right() + 1) * ratio)) - 1,
                                          int(std::ceil((logical.bottom() + 1) * ratio)) - 1))
                                 .intersected(layer.rect());
        QRect inked = inkedPixels(layer, pixels);
        if (inked.isEmpty())
            continue;
        // Whole logical pixels, so that the piece lands where it was drawn.
        const int step = int(std::ceil(ratio));
        // With ratio 2, an inked left of 7 becomes 6, which places the piece at logical offset 3.
        inked.setLeft(inked.left() / step * step);
        inked.setTop(inked.top() / step * step);
        PaintPiece piece;
        piece.image = layer.copy(inked.intersected(layer.rect()));
        piece.image.setDevicePixelRatio(ratio);
        piece.at
            = area.topLeft() + QPoint(qRound(inked.left() / ratio), qRound(inked.top() / ratio));
        pieces.append(piece);
    }
    return pieces;
}

qsizetype pieceBytes(const QList<PaintPiece> &pieces)
{
    qsizetype bytes = 0;
    for (const PaintPiece &piece : pieces)
        bytes += piece.image.sizeInBytes();
    return bytes;
}
