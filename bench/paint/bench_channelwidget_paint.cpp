// Microseconds per paint of a 400 x 151 channel widget with a full history, rendered offscreen,
// beside a baseline measured in the same run: a bare painter on the same image drawing the
// widget's curve segments with the same pen and antialiasing. The headline is the paint right
// after a new value (every poll brings one, so the value text changes each time); the paint with
// nothing new is the second figure. The three are measured in alternating rounds, so that load from
// other programs falls on all of them alike; each is given as the median over the rounds with the
// spread (lowest to highest round), and each ratio as the median of the rounds' ratios.
//   bench_channelwidget_paint [paints per round (500)] [rounds (15)]

#include "channelscale.h"
#include "channelsetup.h"
#include "channelwidget.h"
#include "colourtable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr double goalRatio = 2;

double microsecondsPerPaint(int paints, const std::function<void()> &paint)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < paints; ++i)
        paint();
    return double(timer.nsecsElapsed()) / 1000.0 / paints;
}

struct Figure
{
    double median = 0;
    double lowest = 0;
    double highest = 0;
};

Figure figureOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return { median, values.front(), values.back() };
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int paints = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 500;
    const int rounds = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 15;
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
    const auto renderWidget
        = [&] { widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags()); };
    // As in use: a new value before each paint, so the value text changes every time.
    int step = 0;
    const auto newValueAndRender = [&] {
        ++step;
        widget.setValue(50 + 40 * std::sin(step * 0.05) + 0.01 * step);
        renderWidget();
    };

    const ChannelGeometry geometry
        = ChannelGeometry::forSize(widget.size(), widget.fontMetrics().height());
    const ChannelScale scale
        = ChannelScale::forSetup(*setup, widget.lowestSeen(), widget.highestSeen());
    const QList<QLine> curve = historyCurve(widget.historyValues(), scale, *setup->unit, geometry);
    const auto bareCurve = [&] {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(0, geometry.titleHeight);
        painter.drawLines(curve);
    };

    // Warm the glyph and layer caches, as a widget on the page is warm after its first paints.
    microsecondsPerPaint(paints, newValueAndRender);
    microsecondsPerPaint(paints, renderWidget);
    microsecondsPerPaint(paints, bareCurve);

    std::vector<double> cached, afterNewValue, baseline, cachedRatio, newValueRatio;
    for (int round = 0; round < rounds; ++round) {
        double times[3] = {};
        // A different order each round, so that none of the three always runs first.
        for (int k = 0; k < 3; ++k) {
            const int which = (round + k) % 3;
            if (which == 0)
                times[0] = microsecondsPerPaint(paints, newValueAndRender);
            else if (which == 1)
                times[1] = microsecondsPerPaint(paints, renderWidget);
            else
                times[2] = microsecondsPerPaint(paints, bareCurve);
        }
        afterNewValue.push_back(times[0]);
        cached.push_back(times[1]);
        baseline.push_back(times[2]);
        newValueRatio.push_back(times[0] / times[2]);
        cachedRatio.push_back(times[1] / times[2]);
    }

    const auto print = [](const char *what, const Figure &f) {
        std::printf("  %-44s %7.1f us per paint (rounds %.1f to %.1f)\n", what, f.median, f.lowest,
                    f.highest);
    };
    const auto printRatio = [](const char *what, const Figure &f) {
        std::printf("  %-44s %7.2f x the bare curve (rounds %.2f to %.2f; goal at most %.0f x)\n",
                    what, f.median, f.lowest, f.highest, goalRatio);
    };
    std::printf("channel widget paint, 400 x 151, %lld curve segments, %d rounds of %d paints:\n",
                qint64(curve.size()), rounds, paints);
    print("after a new value (headline)", figureOf(afterNewValue));
    print("nothing new (cached)", figureOf(cached));
    print("bare painter, same segments (baseline)", figureOf(baseline));
    printRatio("after a new value", figureOf(newValueRatio));
    printRatio("nothing new", figureOf(cachedRatio));
    return 0;
}
