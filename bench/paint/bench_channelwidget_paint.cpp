// Microseconds per paint of a 400 x 151 channel widget with a full history, rendered offscreen,
// beside a baseline measured in the same run: a bare painter on the same image drawing the
// widget's number of curve segments with the same pen and antialiasing. A second figure paints
// after every new value, so the value text changes each time.
//   bench_channelwidget_paint [paints]

#include "channelscale.h"
#include "channelsetup.h"
#include "channelwidget.h"
#include "colourtable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>

namespace {

template<typename Paint> double microsecondsPerPaint(int paints, Paint paint)
{
    for (int i = 0; i < paints / 10 + 1; ++i) // warm the glyph caches
        paint();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < paints; ++i)
        paint();
    return timer.nsecsElapsed() / 1000.0 / paints;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int paints = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 2000;
    units.init();
    appColours.init();

    auto *setup = new ChannelSetup;
    setup->key = QStringLiteral("engine.speed");
    setup->displayName = QStringLiteral("Engine speed");
    setup->decimals = 1;
    setup->warningHigh = 80;
    setup->alarmHigh = 90;
    setup->warningLow = 10;
    setup->alarmLow = 5;
    setup->color = QColor(0, 0, 200);
    ChannelWidget widget(setup, nullptr);
    widget.resize(400, 151);
    for (int i = 0; i < 2500; ++i)
        widget.setValue(50 + 40 * std::sin(i * 0.05) + (i % 7));

    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    const double widgetTime = microsecondsPerPaint(
        paints, [&] { widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags()); });

    // Each paint after a new value, as in use: the value text changes every time.
    int step = 0;
    const double newValueTime = microsecondsPerPaint(paints, [&] {
        ++step;
        widget.setValue(50 + 40 * std::sin(step * 0.05) + 0.01 * step);
        widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    });

    const ChannelGeometry geometry
        = ChannelGeometry::forSize(widget.size(), widget.fontMetrics().height());
    const ChannelScale scale
        = ChannelScale::forSetup(*setup, widget.lowestSeen(), widget.highestSeen());
    const QList<QLine> curve = historyCurve(widget.historyValues(), scale, *setup->unit, geometry);
    const double baselineTime = microsecondsPerPaint(paints, [&] {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(0, geometry.titleHeight);
        painter.drawLines(curve);
    });

    std::printf("channel widget paint: %.1f us per paint (%lld segments)\n", widgetTime,
                qint64(curve.size()));
    std::printf("channel widget paint after a new value: %.1f us per paint\n", newValueTime);
    std::printf("bare painter, same segments: %.1f us per paint\n", baselineTime);
    std::printf("ratio: %.2f (goal: at most 2)\n", widgetTime / baselineTime);
    return 0;
}
