#include "valuetextlayer.h"

#include <QPainter>

void ValueTextLayer::draw(QPainter &painter, const QRect &area, const QRect &rect, int flags,
                          const QString &text, const QFont &font, const QColor &colour,
                          qreal opacity)
{
    const QPaintDevice *device = painter.device();
    const qreal ratio = device->devicePixelRatioF();
    const bool current = !layer.isNull() && layer.devicePixelRatio() == ratio && this->area == area
        && this->rect == rect && this->flags == flags && this->text == text && this->font == font
        && this->colour == colour;
    if (!current) {
        this->area = area;
        this->rect = rect;
        this->flags = flags;
        this->text = text;
        this->font = font;
        this->colour = colour;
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
