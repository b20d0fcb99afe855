// Microseconds per paint of a 400 x 151 channel widget with a full history, rendered offscreen,
// beside a baseline measured in the same run: a bare painter on the same image drawing the
// widget's curve segments with the same pen and antialiasing. The headline is the paint right
// after a new value (every poll brings one, so the value text changes each time); the paint with
// nothing new is the second figure. The three are measured in alternating rounds, so that load from
// other programs falls on all of them alike; each is given as the median over the rounds with the
// spread (lowest to highest round), and each ratio as the median of the rounds' ratios.
// A second table gives a resize followed by a paint, which draws the title anew, for a normal name
// beside names that a controller could send: 340,000 combining marks and 170,000 right-to-left
// isolates, each against the normal name in the same rounds.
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
#include <memory>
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

    // Resize and paint: one widget per name, each with the same history.
    struct Named
    {
        const char *what;
        QString name;
        std::unique_ptr<ChannelWidget> widget;
        std::vector<double> times;
        std::vector<double> ratios;
    };
    Named names[] = {
        { "normal name (baseline)", QStringLiteral("Engine speed"), nullptr, {}, {} },
        { "340,000 combining marks",
          QStringLiteral("x") + QString(339999, QChar(0x0301)),
          nullptr,
          {},
          {} },
        { "170,000 right-to-left isolates", QString(170000, QChar(0x2067)), nullptr, {}, {} },
    };
    for (Named &named : names) {
        auto *namedSetup = new ChannelSetup;
        namedSetup->key = setup->key;
        namedSetup->displayName = named.name;
        namedSetup->decimals = setup->decimals;
        namedSetup->color = setup->color;
        named.widget = std::make_unique<ChannelWidget>(namedSetup, nullptr);
        named.widget->resize(400, 151);
        for (double value : widget.historyValues())
            named.widget->setValue(value);
    }
    const auto resizeAndRender = [&image](ChannelWidget &target) {
        return [&image, &target] {
            target.resize(400, target.height() == 151 ? 152 : 151);
            target.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        };
    };
    const int resizes = std::max(1, paints / 10);
    for (Named &named : names)
        microsecondsPerPaint(resizes, resizeAndRender(*named.widget));
    for (int round = 0; round < rounds; ++round) {
        double times[3] = {};
        for (int k = 0; k < 3; ++k) {
            const int which = (round + k) % 3;
            times[which] = microsecondsPerPaint(resizes, resizeAndRender(*names[which].widget));
        }
        for (int which = 0; which < 3; ++which) {
            names[which].times.push_back(times[which]);
            names[which].ratios.push_back(times[which] / times[0]);
        }
    }
    std::printf("channel widget resize and paint, 400 x 151 and 152, %d rounds of %d:\n", rounds,
                resizes);
    for (const Named &named : names)
        print(named.what, figureOf(named.times));
    for (int which = 1; which < 3; ++which) {
        const Figure f = figureOf(names[which].ratios);
        std::printf("  %-44s %7.2f x the normal name (rounds %.2f to %.2f)\n", names[which].what,
                    f.median, f.lowest, f.highest);
    }
    return 0;
}
