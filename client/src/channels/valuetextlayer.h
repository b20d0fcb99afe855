#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

class QPainter;

// The large value text of a channel widget, drawn at reduced opacity over the curve. Drawing
// text translucently costs several times more than drawing it opaque into a transparent layer
// and blending that layer once, and the layer is kept until the text, its font, colour or place
// change, so repaints with an unchanged value only blend it.
class ValueTextLayer
{
public:
    // Draws `text` aligned in `rect` (painter coordinates) at `opacity`. `area` is the painter
    // region the text may reach, in the same coordinates.
    void draw(QPainter &painter, const QRect &area, const QRect &rect, int flags,
              const QString &text, const QFont &font, const QColor &colour, qreal opacity);

private:
    QImage layer;
    QRect area;
    QRect rect;
    int flags = 0;
    QString text;
    QFont font;
    QColor colour;
};
