#include "valuetextlayer.h"

#include <QPainter>

void ValueTextLayer::draw(QPainter &painter, const QRect &newArea, const QRect &newRect,
                          int newFlags, const QString &newText, const QFont &newFont,
                          const QColor &newColour, qreal opacity)
{
    const QPaintDevice *device = painter.device();
    const qreal ratio = device->devicePixelRatioF();
    const bool current = !layer.isNull() && layer.devicePixelRatio() == ratio && area == newArea
        && rect == newRect && flags == newFlags && text == newText && font == newFont
        && colour == newColour;
    if (!current) {
        area = newArea;
        rect = newRect;
        flags = newFlags;
        text = newText;
        font = newFont;
        colour = newColour;
        layer = QImage(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(ratio);
        // Point sizes must resolve as they would on the device itself.
        layer.setDotsPerMeterX(qRound(device->logicalDpiX() / 0.0254));
        layer.setDotsPerMeterY(qRound(device->logicalDpiY() / 0.0254));
        layer.fill(Qt::transparent);
        QPainter layerPainter(&layer);
        layerPainter.setRenderHints(painter.renderHints());
        layerPainter.translate(-area.topLeft());
        layerPainter.setFont(font);
        layerPainter.setPen(colour);
        layerPainter.drawText(rect, flags, text);
    }
    painter.save();
    painter.setOpacity(opacity);
    painter.drawImage(area.topLeft(), layer);
    painter.restore();
}
