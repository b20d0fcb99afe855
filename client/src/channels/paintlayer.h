#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>

class QPainter;
class QPaintDevice;

// One cached piece of a picture: an image with transparency and the place it goes, in the
// painter's logical coordinates.
struct PaintPiece
{
    QPoint at;
    QImage image;

    void paint(QPainter &painter) const;
};

// A transparent image covering `area` (logical coordinates) of `device`, with its pixel ratio, and
// dots per metre such that point sizes resolve as they do on the device itself.
QImage transparentLayer(const QRect &area, const QPaintDevice &device);

// The part of a layer that holds anything, cut out of the layer made for `area`; nothing when it
// is transparent all over. Blending only that part keeps each paint cheap.
QList<PaintPiece> inkedPieces(const QImage &layer, const QRect &area);
// The same, cut into parts along the given logical rectangles (which should not overlap), so that a
// thin outline is not blended as one large mostly transparent image.
QList<PaintPiece> inkedPieces(const QImage &layer, const QRect &area, const QList<QRect> &parts);

qsizetype pieceBytes(const QList<PaintPiece> &pieces);
