#pragma once

#include "paintlayer.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRect>
#include <QString>

class QPainter;
class QWidget;

// The large value text of a channel widget, drawn at reduced opacity over the curve. Text that
// large is filled as outlines, which costs several times a whole paint; so each glyph is filled
// once, at its sub-pixel offset, into a small image kept in the pixmap cache (shared by all
// widgets with the same font and colour), and a new text only lays out its glyphs and blends
// those images. Text that needs more than one line goes through a layer of its own instead.
class ValueTextLayer
{
public:
    // Lays out `text` as the painter would draw it aligned in `rect` (logical coordinates of
    // `widget`, with `origin` added) and keeps the pieces; cheap when nothing changed.
    void prepare(const QWidget &widget, const QPoint &origin, const QRect &rect, int flags,
                 const QString &text, const QFont &font, const QColor &colour);
    void paint(QPainter &painter, qreal opacity) const;
    void release();
    qsizetype bytes() const { return pieceBytes(pieces); }

private:
    bool layOutGlyphs(const QWidget &widget);
    void drawAsLayer(const QWidget &widget);

    bool prepared = false;
    QPoint laidOrigin;
    QRect laidRect;
    int laidFlags = 0;
    QString laidText;
    QFont laidFont;
    QColor laidColour;
    qreal laidPixelRatio = 1;
    bool clipped = false;
    QList<PaintPiece> pieces;
};
