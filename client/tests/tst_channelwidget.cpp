// The channel widget: its history, menu and ownership, and its drawing checked on pixels at the
// rows that the geometry gives for the widget's font.

#include "channelscale.h"
#include "channelsetup.h"
#include "channelwidget.h"
#include "colourtable.h"
#include "paintcounter.h"
#include "stallclock.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTextOption>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

const QColor background(239, 239, 239);
const QColor barGrey(190, 190, 190);

// A band as the strip rule paints it: a high band above the limit's row, a low band as tall as
// the strip from the limit's row. Rows are given in quarters of the strip height.
struct Band
{
    bool high;
    int quarter;
    QColor colour;
};
using Bands = QList<Band>;

QFont testFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    return font;
}

// A setup with a fixed display range in the fallback unit (factor 1, offset 0).
ChannelSetup *fixedRangeSetup(double low, double high)
{
    auto *setup = new ChannelSetup;
    setup->key = QStringLiteral("k");
    setup->autorangeMin = false;
    setup->autorangeMax = false;
    setup->rangeMin = low;
    setup->rangeMax = high;
    return setup;
}

// Owns a widget of the test font and size and renders it.
struct Fixture
{
    explicit Fixture(ChannelSetup *setup, const QSize &size = QSize(400, 151))
        : widget(std::make_unique<ChannelWidget>(setup, nullptr))
    {
        widget->setFont(testFont());
        widget->resize(size);
        geometry = ChannelGeometry::forSize(size, widget->fontMetrics().height());
    }

    void feed(const QList<double> &values)
    {
        for (double value : values)
            widget->setValue(value);
    }

    QImage render() const { return widget->grab().toImage(); }

    std::unique_ptr<ChannelWidget> widget;
    ChannelGeometry geometry;
};

bool isDark(const QImage &image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 160;
}

bool anyDark(const QImage &image, const QRect &area)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (isDark(image, x, y))
                return true;
        }
    }
    return false;
}

// Rows of a column whose pixels are dark, within [top, bottom].
QList<int> darkRows(const QImage &image, int x, int top, int bottom)
{
    QList<int> rows;
    for (int y = top; y <= bottom; ++y) {
        if (isDark(image, x, y))
            rows.append(y);
    }
    return rows;
}

// A one-pixel line at an integer row shades the row above it and its own.
QList<int> lineRows(const QList<int> &tickRows)
{
    QList<int> rows;
    for (int y : tickRows) {
        for (int row : { y - 1, y }) {
            if (!rows.contains(row))
                rows.append(row);
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

Q_DECLARE_METATYPE(Bands)

class ChannelWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void geometry_data();
    void geometry();
    void minimumSizeHint();
    void scale_data();
    void scale();
    void tickRowsDrawn_data();
    void tickRowsDrawn();

    void history();
    void valuesThatAreNotFinite();
    void menuActions();
    void menuItemsKeepTheirSize();
    void leftClickDoesNothing();
    void ownsItsSetup();

    void valueBar_data();
    void valueBar();
    void bands_data();
    void bands();
    void zeroSpanDrawsNoRows();
    void curveLeavesOnTheSideOfTheValue_data();
    void curveLeavesOnTheSideOfTheValue();
    void curveSkipsValuesThatAreNotFinite();
    void convertedUnit();
    void narrowPlotHasNoCurve();
    void textStart_data();
    void textStart();
    void titleShowsWhatTheUncutNameShows_data();
    void titleShowsWhatTheUncutNameShows();
    void titleCutAtItsBound_data();
    void titleCutAtItsBound();
    void billionsOfDecimals();
    void valueText();
    void valueTextWorkedOutOncePerChange();
    void longValueTextKeepsItsEnd();
    void outOfViewGetsNoRepaint();
    void repaintsAtMostOncePerFrame();
    void cachedLayersRenewed_data();
    void cachedLayersRenewed();
    void windowStyleSheet_data();
    void windowStyleSheet();
};

void ChannelWidgetTest::initTestCase()
{
    units.init();
    appColours.init();
}

void ChannelWidgetTest::geometry_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("fontHeight");
    QTest::addColumn<QRect>("scale");
    QTest::addColumn<QRect>("band");
    QTest::addColumn<QRect>("plot");
    QTest::addColumn<int>("pointSize");
    // Three lines of the title's width: the two that reach into its band and the next.
    QTest::addColumn<qsizetype>("titleCharacters");
    QTest::addColumn<qsizetype>("tickLabelCharacters");

    QTest::newRow("f 16") << QSize(400, 151) << 16 << QRect(QPoint(334, 22), QPoint(399, 142))
                          << QRect(QPoint(326, 22), QPoint(333, 142))
                          << QRect(QPoint(0, 22), QPoint(325, 142)) << 84 << qsizetype(1200)
                          << qsizetype(57);
    // m = 7, T = 14 + 2 * 2 = 18; the width limits the text size here (0.3 * 95 = 28.5).
    QTest::newRow("f 14, narrow") << QSize(156, 200) << 14
                                  << QRect(QPoint(102, 18), QPoint(155, 192))
                                  << QRect(QPoint(95, 18), QPoint(101, 192))
                                  << QRect(QPoint(0, 18), QPoint(94, 192)) << 28 << qsizetype(468)
                                  << qsizetype(45);
    QTest::newRow("too small for text")
        << QSize(60, 40) << 16 << QRect(QPoint(-6, 22), QPoint(59, 31))
        << QRect(QPoint(-14, 22), QPoint(-7, 31)) << QRect(QPoint(0, 22), QPoint(-15, 31)) << 0
        << qsizetype(256) << qsizetype(57);
    QTest::newRow("title just below the cap")
        << QSize(1365, 151) << 16 << QRect(QPoint(1299, 22), QPoint(1364, 142))
        << QRect(QPoint(1291, 22), QPoint(1298, 142)) << QRect(QPoint(0, 22), QPoint(1290, 142))
        << 84 << qsizetype(4095) << qsizetype(57);
    QTest::newRow("title cut to the cap")
        << QSize(1366, 151) << 16 << QRect(QPoint(1300, 22), QPoint(1365, 142))
        << QRect(QPoint(1292, 22), QPoint(1299, 142)) << QRect(QPoint(0, 22), QPoint(1291, 142))
        << 84 << qsizetype(4096) << qsizetype(57);
}

void ChannelWidgetTest::geometry()
{
    QFETCH(QSize, size);
    QFETCH(int, fontHeight);
    const ChannelGeometry g = ChannelGeometry::forSize(size, fontHeight);
    QTEST(g.scaleRect(), "scale");
    QTEST(g.bandRect(), "band");
    QTEST(g.plotRect(), "plot");
    QCOMPARE(g.plotWidth, g.plotRect().width());
    QCOMPARE(g.plotHeight, g.scaleRect().height());
    QTEST(g.valueTextPointSize(), "pointSize");
    QTEST(g.titleCharacters(), "titleCharacters");
    QTEST(g.tickLabelCharacters(), "tickLabelCharacters");
}

void ChannelWidgetTest::minimumSizeHint()
{
    Fixture fixture(fixedRangeSetup(0, 1));
    QCOMPARE(fixture.widget->minimumSizeHint(), QSize(10, 6 * fixture.geometry.fontHeight));
}

void ChannelWidgetTest::scale_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<float>("lowF");
    QTest::addColumn<float>("highF");
    QTest::addColumn<float>("step");
    QTest::addColumn<int>("intervals");
    QTest::addColumn<bool>("hasRows");

    QTest::newRow("nothing seen") << 0.0 << 1.0 << 0.0f << 1.0f << 0.25f << 4 << true;
    QTest::newRow("autorange 2 to 3") << 1.98 << 3.02 << 1.75f << 3.25f << 0.25f << 6 << true;
    QTest::newRow("across zero") << -2.0 << 2.0 << -2.0f << 2.0f << 1.0f << 4 << true;
    QTest::newRow("single-precision quotient just below 6")
        << -4.9 << -4.5 << -5.0f << -4.4f << 0.1f << 6 << true;
    QTest::newRow("autorange -1 to 3, snapped")
        << -1.08 << 3.08 << -2.0f << 4.0f << 1.0f << 6 << true;
    QTest::newRow("equal in single precision")
        << 100000000.0 << 100000001.0 << 100000000.0f << 100000000.0f << 0.25f << 0 << false;
    QTest::newRow("infinite") << 0.0 << infinity << 0.0f << float(infinity) << 0.0f << 0 << false;
    // One float apart at 1, but a step that is a thousandth of that: rows exist, ticks do not.
    QTest::newRow("step below the float spacing")
        << 1.0000000595 << 1.0000000597 << 1.0f << std::nextafter(1.0f, 2.0f) << 5e-11f << 0
        << true;
}

void ChannelWidgetTest::scale()
{
    QFETCH(double, low);
    QFETCH(double, high);
    const ChannelScale scale = ChannelScale::fromRange(low, high);
    QTEST(scale.low, "lowF");
    QTEST(scale.high, "highF");
    QFETCH(float, step);
    if (step != 0)
        QVERIFY(std::fabs(scale.step - step) <= 1e-6f * step);
    else
        QCOMPARE(scale.step, 0.0f);
    QTEST(scale.intervals, "intervals");
    QTEST(scale.hasRows(), "hasRows");
    if (scale.intervals > 0) {
        QCOMPARE(scale.tickValue(0), double(scale.high));
        QCOMPARE(scale.tickValue(scale.intervals), double(scale.low));
    }
}

void ChannelWidgetTest::tickRowsDrawn_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<int>("intervals");

    QTest::newRow("new widget: 0 to 1 by 0.25") << QList<double> {} << 4;
    QTest::newRow("2 and 3 seen: 1.75 to 3.25 by 0.25") << QList<double> { 2, 3 } << 6;
}

// Major ticks alone reach 7 columns into the scale, minor ticks reach 5 (a square cap adds half
// a pixel to each end).
void ChannelWidgetTest::tickRowsDrawn()
{
    QFETCH(QList<double>, values);
    QFETCH(int, intervals);
    auto *setup = new ChannelSetup;
    Fixture fixture(setup);
    fixture.feed(values);
    const ChannelGeometry &g = fixture.geometry;
    const QImage image = fixture.render();

    const int top = g.titleHeight - 1;
    const int bottom = g.bottomRow() + 1;
    const QList<int> major = tickRows(g.titleHeight, g.plotHeight, intervals);
    QCOMPARE(major.first(), g.titleHeight);
    QCOMPARE(major.last(), g.titleHeight + g.plotHeight);
    QCOMPARE(darkRows(image, g.scaleLeft() + 7, top, bottom), lineRows(major));

    QList<int> all = lineRows(tickRows(g.titleHeight, g.plotHeight, 5 * intervals));
    QCOMPARE(darkRows(image, g.scaleLeft() + 2, top, bottom), all);
}

void ChannelWidgetTest::history()
{
    ChannelWidget widget(new ChannelSetup, nullptr);
    QVERIFY(std::isnan(widget.lowestSeen()));
    QVERIFY(std::isnan(widget.highestSeen()));
    widget.setValue(-1e6);
    widget.setValue(1e6);
    for (int i = 2; i < 2500; ++i)
        widget.setValue(i % 100);
    QCOMPARE(widget.historyValues().size(), 2500);

    widget.setValue(7);
    QCOMPARE(widget.historyValues().size(), 2001);
    QCOMPARE(widget.historyValues().first(), 0.0); // value 500
    QCOMPARE(widget.historyValues().at(1), 1.0);
    QCOMPARE(widget.historyValues().last(), 7.0);
    for (int i = 0; i < 5000; ++i)
        widget.setValue(i);
    QCOMPARE(widget.historyValues().size(), 2001);
    QCOMPARE(widget.historyValues().first(), 2999.0);
    // Thousands of widgets hold full histories: the storage never grows past one.
    QVERIFY(widget.historyValues().capacity() <= 2500);
    // The extremes are gone from the history, but not from what was seen.
    QCOMPARE(widget.lowestSeen(), -1e6);
    QCOMPARE(widget.highestSeen(), 1e6);
}

void ChannelWidgetTest::valuesThatAreNotFinite()
{
    ChannelWidget widget(new ChannelSetup, nullptr);
    widget.setValue(notANumber);
    widget.setValue(infinity);
    QVERIFY(std::isnan(widget.lowestSeen()));
    QVERIFY(std::isnan(widget.highestSeen()));
    for (double value : { 1.0, notANumber, 3.0, -infinity, infinity })
        widget.setValue(value);
    QCOMPARE(widget.historyValues().size(), 7);
    QVERIFY(std::isnan(widget.historyValues().at(3)));
    QCOMPARE(widget.historyValues().last(), infinity);
    QCOMPARE(widget.lowestSeen(), 1.0);
    QCOMPARE(widget.highestSeen(), 3.0);
}

void ChannelWidgetTest::menuActions()
{
    ChannelWidget widget(new ChannelSetup, nullptr);
    QCOMPARE(widget.contextMenuPolicy(), Qt::ActionsContextMenu);
    const QList<QAction *> actions = widget.actions();
    QCOMPARE(actions.size(), 3);
    QCOMPARE(actions.at(0)->text(), QStringLiteral("Remove"));
    QCOMPARE(actions.at(1)->text(), QStringLiteral("▲ Move UP"));
    QCOMPARE(actions.at(2)->text(), QStringLiteral("▼ Move DOWN"));

    QSignalSpy removeSpy(&widget, &ChannelWidget::signal_removeRequest);
    QSignalSpy moveSpy(&widget, &ChannelWidget::signal_moveUpDown);
    actions.at(0)->trigger();
    QCOMPARE(removeSpy.count(), 1);
    QCOMPARE(moveSpy.count(), 0);
    actions.at(1)->trigger();
    actions.at(2)->trigger();
    QCOMPARE(removeSpy.count(), 1);
    QCOMPARE(moveSpy.count(), 2);
    QCOMPARE(moveSpy.at(0).at(0).toInt(), -1);
    QCOMPARE(moveSpy.at(1).at(0).toInt(), 1);
}

// The widget's own sheet gives the menu that opens from it large items: it must measure as a menu
// styled with the sheet itself.
void ChannelWidgetTest::menuItemsKeepTheirSize()
{
    ChannelWidget widget(new ChannelSetup, nullptr);
    QCOMPARE(widget.styleSheet(), QStringLiteral("QMenu::item { padding: 10px; font-size: 20pt }"));
    widget.resize(400, 151);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));

    QList<QRect> opened;
    QTimer::singleShot(0, &widget, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions())
            opened.append(menu->actionGeometry(action));
        menu->close();
    });
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(20, 20),
                              widget.mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(&widget, &request);
    QCOMPARE(opened.size(), 3);

    QMenu styled;
    styled.setStyleSheet(QStringLiteral("QMenu::item { padding: 10px; font-size: 20pt }"));
    styled.addActions(widget.actions());
    styled.ensurePolished();
    styled.adjustSize();
    QMenu plain;
    plain.addActions(widget.actions());
    plain.adjustSize();
    for (int i = 0; i < 3; ++i) {
        const QAction *action = widget.actions().at(i);
        QCOMPARE(opened.at(i).size(), styled.actionGeometry(widget.actions().at(i)).size());
        QVERIFY2(opened.at(i).height() > plain.actionGeometry(widget.actions().at(i)).height(),
                 qPrintable(action->text()));
    }
}

void ChannelWidgetTest::leftClickDoesNothing()
{
    QWidget parent;
    auto *widget = new ChannelWidget(new ChannelSetup, &parent);
    QSignalSpy removeSpy(widget, &ChannelWidget::signal_removeRequest);
    QSignalSpy moveSpy(widget, &ChannelWidget::signal_moveUpDown);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QVERIFY(press.isAccepted());
    QCOMPARE(removeSpy.count() + moveSpy.count(), 0);
}

void ChannelWidgetTest::ownsItsSetup()
{
    QPointer<ChannelSetup> setup = new ChannelSetup;
    setup->key = QStringLiteral("engine.speed");
    auto widget = std::make_unique<ChannelWidget>(setup, nullptr);
    QCOMPARE(setup->parent(), widget.get());
    QCOMPARE(widget->key(), QStringLiteral("engine.speed"));
    widget.reset();
    QVERIFY(setup.isNull());
}

void ChannelWidgetTest::valueBar_data()
{
    // The bar's first and last rows by name: "value" is the value's row, "zero" the zero row,
    // "top" and "bottom" the first and last rows of the scale; empty names draw no bar.
    QTest::addColumn<double>("rangeMin");
    QTest::addColumn<double>("rangeMax");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    const auto row = [](const char *name, double low, double high, double value, const char *from,
                        const char *to) {
        QTest::newRow(name) << low << high << value << QString::fromLatin1(from)
                            << QString::fromLatin1(to);
    };

    row("-2..2, value 1.5", -2, 2, 1.5, "value", "zero");
    row("-2..2, value -1.5", -2, 2, -1.5, "below zero", "above value");
    // With an odd H the value's row is the zero row and the bar one row tall; with an even H
    // the bar is empty.
    row("-2..2, value 0", -2, 2, 0, "value", "zero");
    row("-2..2, far above", -2, 2, 1e300, "top", "zero");
    row("-2..2, infinite", -2, 2, infinity, "top", "zero");
    row("-2..2, far below", -2, 2, -1e300, "below zero", "bottom");
    row("-2..2, minus infinity", -2, 2, -infinity, "below zero", "bottom");
    row("-2..2, NaN", -2, 2, notANumber, "", "");
    row("10..20, value 18.75", 10, 20, 18.75, "value", "bottom");
    row("10..20, far above", 10, 20, 1e300, "top", "bottom");
    row("10..20, far below", 10, 20, -1e300, "", "");
}

void ChannelWidgetTest::valueBar()
{
    QFETCH(double, rangeMin);
    QFETCH(double, rangeMax);
    QFETCH(double, value);
    QFETCH(QString, from);
    QFETCH(QString, to);
    Fixture fixture(fixedRangeSetup(rangeMin, rangeMax));
    fixture.feed({ value });
    const ChannelGeometry &g = fixture.geometry;
    const int H = g.plotHeight;
    const int T = g.titleHeight;

    // Both scales span four steps: 0 lies at half height, 1.5 (and 18.75) an eighth of the
    // height below the top, -1.5 an eighth above the bottom.
    const int zero = rangeMin < 0 ? T + H - 1 - H / 2 : T + H - 1;
    const int valueRow = T + (value == 0 ? H / 2 : value < 0 ? 7 * H / 8 : H / 8);
    const QMap<QString, int> rows {
        { QStringLiteral("value"), valueRow }, { QStringLiteral("above value"), valueRow - 1 },
        { QStringLiteral("zero"), zero },      { QStringLiteral("below zero"), zero + 1 },
        { QStringLiteral("top"), T },          { QStringLiteral("bottom"), T + H - 1 }
    };
    const int first = from.isEmpty() ? 1 : rows.value(from);
    const int last = to.isEmpty() ? 0 : rows.value(to);

    // Right of the short labels and clear of the frame, on every row; and between the minor
    // ticks and the labels, where only the major ticks cross.
    const QImage image = fixture.render();
    const QList<int> major = lineRows(tickRows(T, H, 4));
    for (int y = T; y < T + H; ++y) {
        const QColor expected = y >= first && y <= last ? barGrey : background;
        QVERIFY2(image.pixelColor(g.width - 3, y) == expected, qPrintable(QString::number(y)));
        if (!major.contains(y))
            QCOMPARE(image.pixelColor(g.scaleLeft() + 8, y), expected);
    }
}

void ChannelWidgetTest::bands_data()
{
    // A fixed scale 0..10 in the fallback unit: a limit L lies at quarter (10 - L) / 2.5.
    QTest::addColumn<double>("warningHigh");
    QTest::addColumn<double>("alarmHigh");
    QTest::addColumn<double>("warningLow");
    QTest::addColumn<double>("alarmLow");
    QTest::addColumn<Bands>("bands");
    const QColor wh = appColours.warningHighColour;
    const QColor ah = appColours.alarmHighColour;
    const QColor wl = appColours.warningLowColour;
    const QColor al = appColours.alarmLowColour;

    QTest::newRow("defaults") << infinity << infinity << -infinity << -infinity << Bands {};
    QTest::newRow("warning high inside")
        << 7.5 << infinity << -infinity << -infinity << Bands { { true, 1, wh } };
    QTest::newRow("alarm over warning")
        << 5.0 << 7.5 << -infinity << -infinity << Bands { { true, 2, wh }, { true, 1, ah } };
    QTest::newRow("warning high below the scale")
        << -5.0 << infinity << -infinity << -infinity << Bands { { true, 6, wh } };
    QTest::newRow("high limit far above")
        << 1e300 << infinity << -infinity << -infinity << Bands {};
    QTest::newRow("warning low below the scale")
        << infinity << infinity << -5.0 << -infinity << Bands {};
    QTest::newRow("alarm low over warning low")
        << infinity << infinity << 5.0 << 2.5 << Bands { { false, 2, wl }, { false, 3, al } };
    QTest::newRow("all four") << 7.5 << 10.0 << 2.5 << -10.0
                              << Bands { { true, 1, wh }, { false, 3, wl } };
    QTest::newRow("low limit above the top reaches down H rows")
        << infinity << infinity << 15.0 << -infinity << Bands { { false, -2, wl } };
    QTest::newRow("low limit a whole strip above the top")
        << infinity << infinity << 25.0 << -infinity << Bands {};
    QTest::newRow("low limit far above the top")
        << infinity << infinity << 1e300 << -infinity << Bands {};
    QTest::newRow("NaN limits") << notANumber << notANumber << notANumber << notANumber << Bands {};
}

void ChannelWidgetTest::bands()
{
    QFETCH(double, warningHigh);
    QFETCH(double, alarmHigh);
    QFETCH(double, warningLow);
    QFETCH(double, alarmLow);
    QFETCH(Bands, bands);
    ChannelSetup *setup = fixedRangeSetup(0, 10);
    setup->warningHigh = warningHigh;
    setup->alarmHigh = alarmHigh;
    setup->warningLow = warningLow;
    setup->alarmLow = alarmLow;
    Fixture fixture(setup);
    const ChannelGeometry &g = fixture.geometry;
    const int H = g.plotHeight;

    QList<QColor> expected(H, QColor(Qt::white));
    for (const Band &band : bands) {
        const int row = H * band.quarter / 4;
        const int first = band.high ? 0 : row;
        const int last = band.high ? row - 1 : row + H - 1;
        for (int y = std::max(first, 0); y <= std::min(last, H - 1); ++y)
            expected[y] = band.colour;
    }

    const QImage image = fixture.render();
    const QRect strip = g.bandRect();
    for (int y = 0; y < H; ++y) {
        for (int x : { strip.left(), strip.right() })
            QVERIFY2(image.pixelColor(x, strip.top() + y) == expected.at(y),
                     qPrintable(QStringLiteral("row %1").arg(y)));
    }
}

// A limit in kelvin shown in degrees Celsius moves with the unit's offset.
void ChannelWidgetTest::convertedUnit()
{
    ChannelSetup *setup = fixedRangeSetup(273.15, 283.15);
    setup->unitType = Temperature;
    setup->setUnitBySymbol(QStringLiteral("\u00B0C"));
    setup->warningHigh = 280.65; // 7.5 degrees Celsius
    Fixture fixture(setup);
    const ChannelGeometry &g = fixture.geometry;
    const ChannelScale scale = ChannelScale::forSetup(*setup, notANumber, notANumber);
    QCOMPARE(scale.low, 0.0f);
    QCOMPARE(scale.high, 10.0f);

    const QImage image = fixture.render();
    const QRect strip = g.bandRect();
    for (int y = 0; y < g.plotHeight; ++y) {
        const QColor expected = y < g.plotHeight / 4 ? appColours.warningHighColour : Qt::white;
        QCOMPARE(image.pixelColor(strip.left(), strip.top() + y), expected);
    }

    // 278.15 K is 5 degrees Celsius, half way down.
    ChannelGeometry tall = g;
    tall.plotHeight = 121;
    const QList<QLine> lines = historyCurve({ 283.15, 278.15, 273.15 }, scale, *setup->unit, tall);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0).y1(), 60);
    QCOMPARE(lines.at(0).y2(), 121);
    QCOMPARE(lines.at(1).y1(), 0);
}

void ChannelWidgetTest::zeroSpanDrawsNoRows()
{
    ChannelSetup *setup = fixedRangeSetup(100000000, 100000001);
    setup->warningHigh = 100000000.5;
    setup->warningLow = 100000000.5;
    Fixture fixture(setup);
    fixture.feed({ 100000000, 100000001, 100000000 });
    const ChannelGeometry &g = fixture.geometry;
    const QImage image = fixture.render();

    const QRect strip = g.bandRect();
    for (int y = strip.top(); y <= strip.bottom(); ++y) {
        QCOMPARE(image.pixelColor(strip.left(), y), QColor(Qt::white));
        for (int x = g.scaleLeft(); x < g.width - 2; ++x)
            QVERIFY2(image.pixelColor(x, y) == background, qPrintable(QString::number(y)));
        for (int x = g.plotWidth - g.margin; x < g.plotWidth; ++x)
            QCOMPARE(image.pixelColor(x, y), background);
    }
    // Title, value text and frame are still there.
    QVERIFY(anyDark(image, QRect(g.margin, 1, 40, g.titleHeight - 2)));
    QVERIFY(anyDark(image,
                    QRect(QPoint(1, g.titleHeight),
                          g.valueTextRect().bottomRight() + QPoint(0, g.titleHeight))));
    QVERIFY(isDark(image, 0, g.height / 2));
    QVERIFY(isDark(image, g.width - 1, g.height / 2));
}

void ChannelWidgetTest::curveLeavesOnTheSideOfTheValue_data()
{
    QTest::addColumn<double>("last");
    QTest::newRow("far above") << 1e300;
    QTest::newRow("largest double") << std::numeric_limits<double>::max();
    QTest::newRow("far below") << -1e300;
}

// The last segment runs from the middle of the plot out of the widget: at the right edge of the
// plot area, where the value text does not reach, only that side of the middle is drawn.
void ChannelWidgetTest::curveLeavesOnTheSideOfTheValue()
{
    QFETCH(double, last);
    Fixture fixture(fixedRangeSetup(0, 10));
    fixture.feed({ 5, 5, 5, last });
    const ChannelGeometry &g = fixture.geometry;
    const QImage image = fixture.render();

    const int middle = g.titleHeight + g.plotHeight / 2;
    const auto drawnAt = [&](int y) {
        for (int x = g.plotWidth - 4; x <= g.plotWidth - 2; ++x) {
            if (isDark(image, x, y))
                return true;
        }
        return false;
    };
    for (int y = 2; y < g.height - 2; ++y) {
        if (std::abs(y - middle) <= 1)
            continue;
        const bool onValueSide = last > 0 ? y < middle : y > middle;
        QVERIFY2(drawnAt(y) == onValueSide, qPrintable(QString::number(y)));
    }
}

void ChannelWidgetTest::curveSkipsValuesThatAreNotFinite()
{
    const ChannelScale scale = ChannelScale::fromRange(0, 10);
    const ChannelGeometry g = ChannelGeometry::forSize(QSize(400, 151), 16);
    const Unit &unit = *units.fallbackUnit;
    QVERIFY(historyCurve({ 1, notANumber, 3 }, scale, unit, g).isEmpty());
    QVERIFY(historyCurve({ 1, infinity, 3 }, scale, unit, g).isEmpty());

    // Newest first, ending at column pw - 2, rows measured from the top of the scale.
    const QList<QLine> lines = historyCurve({ 10, 5, -infinity, 0, 2.5 }, scale, unit, g);
    const int x = g.plotWidth - 2;
    const int H = g.plotHeight;
    QCOMPARE(lines,
             (QList<QLine> { QLine(x - 1, H, x, 3 * H / 4), QLine(x - 4, 0, x - 3, H / 2) }));
}

void ChannelWidgetTest::narrowPlotHasNoCurve()
{
    const ChannelScale scale = ChannelScale::fromRange(0, 10);
    const Unit &unit = *units.fallbackUnit;
    const QList<double> zigzag { 0, 10, 0, 10, 0, 10 };
    for (int plotWidth : { 2, 3, 4 }) {
        ChannelSetup *setup = fixedRangeSetup(0, 10);
        Fixture fixture(setup, QSize(1, 151));
        const ChannelGeometry probe = fixture.geometry;
        const QSize size(plotWidth + 3 * probe.titleHeight + probe.margin, 151);
        fixture.widget->resize(size);
        fixture.geometry = ChannelGeometry::forSize(size, probe.fontHeight);
        fixture.feed(zigzag);
        const ChannelGeometry &g = fixture.geometry;
        QCOMPARE(g.plotWidth, plotWidth);
        QCOMPARE(historyCurve(zigzag, scale, unit, g).size(), plotWidth - 2);

        // Column 1 lies clear of the frame; the curve would cross it from top to bottom.
        const QImage image = fixture.render();
        const QList<int> drawn = darkRows(image, 1, g.titleHeight + 1, g.bottomRow() - 1);
        QVERIFY2(drawn.isEmpty() == (plotWidth < 3), qPrintable(QString::number(plotWidth)));
    }
}

void ChannelWidgetTest::textStart_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("maxCharacters");
    QTest::addColumn<QString>("start");
    const QString acute(QChar(0x0301));
    // U+1F600, and a skin-tone modifier (U+1F3FB), which extends the cluster before it.
    const QString smiley = QStringLiteral("\U0001F600");
    const QString modifier = QStringLiteral("\U0001F3FB");
    const QString marks31 = QString(31, QChar(0x0301));

    QTest::newRow("empty") << QString() << qsizetype(4) << QString();
    QTest::newRow("shorter") << QStringLiteral("abc") << qsizetype(4) << QStringLiteral("abc");
    QTest::newRow("at the bound") << QStringLiteral("abcd") << qsizetype(4)
                                  << QStringLiteral("abcd");
    QTest::newRow("one above") << QStringLiteral("abcde") << qsizetype(4) << QStringLiteral("abcd");
    QTest::newRow("nothing kept") << QStringLiteral("abc") << qsizetype(0) << QString();
    QTest::newRow("mark kept with its base")
        << QStringLiteral("abe") + acute << qsizetype(4) << QStringLiteral("abe") + acute;
    QTest::newRow("mark not cut from its base")
        << QStringLiteral("abe") + acute << qsizetype(3) << QStringLiteral("ab");
    QTest::newRow("mark after the bound") << QStringLiteral("abe") + acute + QStringLiteral("f")
                                          << qsizetype(4) << QStringLiteral("abe") + acute;
    QTest::newRow("code point not split")
        << QStringLiteral("ab") + smiley << qsizetype(3) << QStringLiteral("ab");
    QTest::newRow("modifier not cut from its base")
        << QStringLiteral("a") + smiley + modifier << qsizetype(4) << QStringLiteral("a");
    QTest::newRow("isolates, one cluster each")
        << QString(10, QChar(0x2067)) << qsizetype(4) << QString(4, QChar(0x2067));
    QTest::newRow("format characters at their bound")
        << QString(64, QChar(0x2067)) + QStringLiteral("ab") << qsizetype(100)
        << QString(64, QChar(0x2067)) + QStringLiteral("ab");
    QTest::newRow("format characters one above their bound")
        << QStringLiteral("a") + QString(65, QChar(0x2067)) + QStringLiteral("b") << qsizetype(100)
        << QStringLiteral("a") + QString(64, QChar(0x2067));
    // A joiner inside an emoji sequence: the sequence goes whole.
    QTest::newRow("format character one above, inside a cluster") << QString(64, QChar(0x200B))
            + smiley + QChar(0x200D) + smiley << qsizetype(100) << QString(64, QChar(0x200B));
    QTest::newRow("cluster at its bound")
        << QStringLiteral("x") + marks31 + QStringLiteral("y") << qsizetype(100)
        << QStringLiteral("x") + marks31 + QStringLiteral("y");
    QTest::newRow("cluster one above its bound")
        << QStringLiteral("x") + marks31 + acute + QStringLiteral("y") << qsizetype(100)
        << QStringLiteral("x") + marks31;
    QTest::newRow("long cluster cut between code points")
        << QStringLiteral("x") + QString(30, QChar(0x0301)) + modifier + acute << qsizetype(100)
        << QStringLiteral("x") + QString(30, QChar(0x0301));
    QTest::newRow("long cluster beyond the bound")
        << QStringLiteral("ab x") + marks31 + acute << qsizetype(10) << QStringLiteral("ab ");
    QTest::newRow("340,000 marks") << QStringLiteral("[] ") + QString(340000, QChar(0x0301))
                                   << qsizetype(1200) << QStringLiteral("[] ") + marks31;
    QTest::newRow("170,000 isolates")
        << QStringLiteral("[] ") + QString(170000, QChar(0x2067)) << qsizetype(1200)
        << QStringLiteral("[] ") + QString(64, QChar(0x2067));
}

void ChannelWidgetTest::textStart()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, maxCharacters);
    QTEST(::textStart(text, maxCharacters), "start");
}

namespace {

// Words of a few letters up to `length` characters, each word from `words` in turn.
QString nameOfWords(const QStringList &words, qsizetype length)
{
    QString name;
    for (qsizetype i = 0; name.size() < length; ++i)
        name += words.at(i % words.size()) + QLatin1Char(' ');
    return name;
}

// The title band as the widget would paint it without any cut: the whole text drawn into a
// transparent layer with the widget's font and pen, blended over the background.
QImage uncutTitle(const ChannelWidget &widget, const QString &text)
{
    const ChannelGeometry g
        = ChannelGeometry::forSize(widget.size(), widget.fontMetrics().height());
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(background);
    const QRect area = g.titleRect().intersected(QRect(QPoint(0, 0), widget.size()));
    QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-area.topLeft());
    painter.setFont(widget.font());
    painter.setPen(widget.palette().color(widget.foregroundRole()));
    painter.drawText(QRectF(g.titleRect()), text, QTextOption());
    painter.end();
    QPainter onto(&image);
    onto.drawImage(area.topLeft(), layer);
    return image;
}

// Whether two pictures agree on the title band left of the scale, inside the frame.
bool sameTitle(const QImage &a, const QImage &b, const ChannelGeometry &g)
{
    for (int y = 2; y < g.titleHeight; ++y) {
        for (int x = 2; x < g.plotWidth; ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                qWarning("title differs at %d, %d", x, y);
                return false;
            }
        }
    }
    return true;
}

// Counts the debug lines that report a cut title.
QStringList titleCutLines;
void collectTitleCuts(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg && message.startsWith(QLatin1String("Title of channel")))
        titleCutLines.append(message);
}

} // namespace

void ChannelWidgetTest::titleShowsWhatTheUncutNameShows_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("cut");
    const QString umlaut = QStringLiteral("u\u0308");
    const QStringList latin { QStringLiteral("Engine"), QStringLiteral("speed"),
                              QStringLiteral("sensor"), QStringLiteral("A12") };
    const QStringList marked { QStringLiteral("K") + umlaut + QStringLiteral("hlmittel"),
                               QStringLiteral("Temperatur"), QStringLiteral("vorn") };
    const QStringList hebrew { QStringLiteral("\u05D8\u05DE\u05E4\u05E8\u05D8\u05D5\u05E8\u05D4"),
                               QStringLiteral("\u05DE\u05E0\u05D5\u05E2"), QStringLiteral("12") };
    const QSize normal(400, 151);
    QTest::newRow("short") << QStringLiteral("Engine speed") << normal << false;
    QTest::newRow("two lines") << nameOfWords(latin, 60) << normal << false;
    QTest::newRow("words beyond the bound") << nameOfWords(latin, 20000) << normal << true;
    QTest::newRow("marked words beyond the bound") << nameOfWords(marked, 20000) << normal << true;
    QTest::newRow("right-to-left words beyond the bound")
        << nameOfWords(hebrew, 20000) << normal << true;
    QTest::newRow("narrow, words beyond the bound")
        << nameOfWords(latin, 2000) << QSize(150, 100) << true;
    QTest::newRow("wide, words beyond the cap")
        << nameOfWords(latin, 20000) << QSize(1600, 151) << true;
}

// Of a name whose words fit the width, the cut keeps everything that shows: the picture is the
// one that the whole name, laid out, gives.
void ChannelWidgetTest::titleShowsWhatTheUncutNameShows()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(bool, cut);
    ChannelSetup *setup = fixedRangeSetup(0, 10);
    setup->displayName = name;
    Fixture fixture(setup, size);
    titleCutLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectTitleCuts);
    const QImage image = fixture.render();
    qInstallMessageHandler(previous);
    QCOMPARE(titleCutLines.size(), cut ? 1 : 0);
    const QString title = QStringLiteral("[") + setup->unit->symbol + QStringLiteral("] ") + name;
    QVERIFY(sameTitle(image, uncutTitle(*fixture.widget, title), fixture.geometry));
}

void ChannelWidgetTest::titleCutAtItsBound_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("line");
    const qsizetype bound = ChannelGeometry::forSize(QSize(400, 151), 16).titleCharacters();
    QCOMPARE(bound, 1200);
    // The title starts with "[] ": the fallback unit has no symbol.
    QTest::newRow("title at the bound") << QString(bound - 3, QLatin1Char('a')) << QString();
    QTest::newRow("title one above the bound")
        << QString(bound - 2, QLatin1Char('a'))
        << QStringLiteral("Title of channel \"k\" cut to its first 1200 characters");
    QTest::newRow("340,000 combining marks")
        << QStringLiteral("x") + QString(339999, QChar(0x0301))
        << QStringLiteral("Title of channel \"k\" cut to its first 35 characters");
    QTest::newRow("170,000 right-to-left isolates")
        << QString(170000, QChar(0x2067))
        << QStringLiteral("Title of channel \"k\" cut to its first 67 characters");
}

// A name beyond what the band can show is laid out as its start, and the picture is that of the
// start alone; the cut is reported once, not again at each repaint or resize.
void ChannelWidgetTest::titleCutAtItsBound()
{
    QFETCH(QString, name);
    QFETCH(QString, line);
    ChannelSetup *setup = fixedRangeSetup(0, 10);
    setup->displayName = name;
    Fixture fixture(setup);
    QCOMPARE(fixture.geometry.fontHeight, 16);
    titleCutLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectTitleCuts);
    const QImage image = fixture.render();
    // A new height draws the title anew, for the same number of characters.
    fixture.widget->resize(400, 152);
    fixture.render();
    fixture.widget->resize(400, 151);
    fixture.render();
    qInstallMessageHandler(previous);
    QCOMPARE(titleCutLines, line.isEmpty() ? QStringList() : QStringList { line });

    const QString title = QStringLiteral("[] ") + name;
    const QString shown = ::textStart(title, fixture.geometry.titleCharacters());
    QCOMPARE(shown.size() < title.size(), !line.isEmpty());
    ChannelSetup *startOnly = fixedRangeSetup(0, 10);
    startOnly->displayName = shown.mid(3);
    Fixture reference(startOnly);
    QCOMPARE(image, reference.render());
    QVERIFY(sameTitle(image, uncutTitle(*fixture.widget, shown), fixture.geometry));
}

// A setup may ask for two billion digits: the labels and the value text write out only what can
// show, and the widget paints as with a few.
void ChannelWidgetTest::billionsOfDecimals()
{
    for (int decimals : { std::numeric_limits<int>::max(), std::numeric_limits<int>::min() }) {
        ChannelSetup *setup = fixedRangeSetup(0, 10);
        setup->decimals = decimals;
        Fixture fixture(setup);
        fixture.feed({ 2.5 });
        QTest::ignoreMessage(QtDebugMsg,
                             "Value text of channel \"k\" cut to its last 4096 characters");
        fixture.render();
        const QString text = fixture.widget->valueText();
        QCOMPARE(text.size(), 4096);
        QCOMPARE(text.endsWith(QLatin1String("e+00")), decimals < 0);
        QVERIFY(text.startsWith(QLatin1String("0000")));
    }
}

void ChannelWidgetTest::valueText()
{
    ChannelSetup *setup = fixedRangeSetup(0, 10);
    setup->color = QColor(255, 0, 0);
    Fixture fixture(setup);
    fixture.feed({ 8 });
    const ChannelGeometry &g = fixture.geometry;
    const QImage image = fixture.render();

    // Red at opacity 0.8 over the background; the box of such pixels is the glyph's box.
    const QColor mixed(qRound(0.8 * 255 + 0.2 * 239), qRound(0.2 * 239), qRound(0.2 * 239));
    QRect box;
    for (int y = g.titleHeight; y <= g.bottomRow(); ++y) {
        for (int x = 0; x < g.plotWidth; ++x) {
            const QColor c = image.pixelColor(x, y);
            QVERIFY(c.green() >= mixed.green() - 2);
            if (std::abs(c.red() - mixed.red()) <= 2 && std::abs(c.green() - mixed.green()) <= 2)
                box |= QRect(x, y, 1, 1);
        }
    }
    QFont font = QApplication::font();
    font.setPointSize(g.valueTextPointSize());
    const QRect glyph = QFontMetrics(font).tightBoundingRect(QStringLiteral("8"));
    QVERIFY2(std::abs(box.height() - glyph.height()) <= 3,
             qPrintable(QStringLiteral("%1 %2").arg(box.height()).arg(glyph.height())));
    QVERIFY(box.right() <= g.valueTextRect().right());
    QVERIFY(box.right() >= g.valueTextRect().right() - glyph.width());
}

// With many labels, a paint must not build the text again: only a new value or a changed setup
// does, once, at the next paint.
void ChannelWidgetTest::valueTextWorkedOutOncePerChange()
{
    auto *setup = new ChannelSetup;
    setup->unitType = Bitfield;
    for (int key = 1; key <= 200000; key *= 2)
        setup->labels.insert(key, QStringLiteral("bit %1").arg(key));
    Fixture fixture(setup);
    ChannelWidget &widget = *fixture.widget;

    fixture.render();
    const int first = widget.valueTextBuilds();
    QCOMPARE(widget.valueText(), QStringLiteral("?"));
    fixture.render();
    fixture.render();
    QCOMPARE(widget.valueTextBuilds(), first);

    fixture.feed({ 5, 6, 3 }); // several values before a paint: one text
    QCOMPARE(widget.valueTextBuilds(), first);
    fixture.render();
    fixture.render();
    QCOMPARE(widget.valueTextBuilds(), first + 1);
    QCOMPARE(widget.valueText(), QStringLiteral("1 bit 1; 2 bit 2"));

    // The widget does not listen to its setup: a change shows at the next paint all the same.
    setup->labels.insert(2, QStringLiteral("second"));
    fixture.render();
    fixture.render();
    QCOMPARE(widget.valueTextBuilds(), first + 2);
    QCOMPARE(widget.valueText(), QStringLiteral("1 bit 1; 2 second"));
    setup->decimals = 3; // no part of a label text
    fixture.render();
    QCOMPARE(widget.valueTextBuilds(), first + 3);
}

// A bit field with thousands of labels set: the widget lays out only the end of the text, which
// is all that a right-aligned, clipped text shows, and says once that it cut it.
void ChannelWidgetTest::longValueTextKeepsItsEnd()
{
    auto *setup = new ChannelSetup;
    setup->key = QStringLiteral("bits");
    setup->unitType = Bitfield;
    for (int key = 1; key <= 200000; ++key)
        setup->labels.insert(key, QStringLiteral("label %1").arg(key));
    Fixture fixture(setup);
    fixture.feed({ -1 });
    QTest::ignoreMessage(QtDebugMsg,
                         "Value text of channel \"bits\" cut to its last 4096 characters");
    fixture.render();
    fixture.feed({ -1 });
    fixture.render(); // still cut: no second line
    const QString text = fixture.widget->valueText();
    QCOMPARE(text.size(), 4096);
    QVERIFY(setup->labelText(-1).endsWith(text));
    QVERIFY(text.endsWith(QStringLiteral("200000 label 200000")));
}

// Values for a widget scrolled out of view ask for no repaint; scrolled in, it shows the newest.
void ChannelWidgetTest::outOfViewGetsNoRepaint()
{
    QScrollArea area;
    area.setWidgetResizable(true);
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    QList<ChannelWidget *> widgets;
    for (int i = 0; i < 12; ++i) {
        auto *widget = new ChannelWidget(fixedRangeSetup(0, 10), page);
        widget->setFont(testFont());
        widget->setFixedHeight(151);
        layout->addWidget(widget);
        widgets.append(widget);
    }
    area.setWidget(page);
    area.resize(420, 400);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    ChannelWidget *shown = widgets.first();
    ChannelWidget *hidden = widgets.last();
    QVERIFY(shown->isInView());
    QVERIFY(!hidden->isInView());

    PaintCounter shownPaints;
    PaintCounter hiddenPaints;
    shown->installEventFilter(&shownPaints);
    hidden->installEventFilter(&hiddenPaints);
    for (int i = 0; i < 3; ++i) {
        shown->setValue(5);
        hidden->setValue(i == 2 ? 10 : 0);
        QVERIFY(QTest::qWaitFor([&] { return shownPaints.paints > i; }));
    }
    QCOMPARE(hiddenPaints.paints, 0);
    QCOMPARE(hidden->repaintRequests(), 0);
    QCOMPARE(shown->repaintRequests(), 3);
    QCOMPARE(hidden->cachedPaintBytes(), 0);

    area.ensureWidgetVisible(hidden);
    QVERIFY(QTest::qWaitFor([&] { return hiddenPaints.paints > 0; }));
    QVERIFY(hidden->isInView());
    // What the window shows: the value bar of 10 fills the scale column to its top row.
    const QImage screen = area.screen()->grabWindow(area.winId()).toImage();
    const ChannelGeometry g
        = ChannelGeometry::forSize(hidden->size(), hidden->fontMetrics().height());
    const QPoint atTop = hidden->mapTo(&area, QPoint(g.width - 3, g.titleHeight + 2));
    const QPoint atBottom = hidden->mapTo(&area, QPoint(g.width - 3, g.bottomRow() - 2));
    QCOMPARE(screen.pixelColor(atTop), barGrey);
    QCOMPARE(screen.pixelColor(atBottom), barGrey);
}

// Values a millisecond apart, each in a turn of the event loop of its own: the widget is painted
// no more often than one frame in 16 ms allows (and a couple more for the frames at the ends).
void ChannelWidgetTest::repaintsAtMostOncePerFrame()
{
    ChannelWidget widget(fixedRangeSetup(0, 10), nullptr);
    widget.setFont(testFont());
    widget.resize(400, 151);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    PaintCounter paints;
    widget.installEventFilter(&paints);
    // Frames follow the wall clock; the values come as fast as the thread is given a core, which
    // a machine busy with other work gives it less often.
    const StallClock clock;
    int values = 0;
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    connect(&feeder, &QTimer::timeout, &widget, [&] { widget.setValue(++values % 10); });
    feeder.start(1);
    // A loop of its own: QTest::qWait sleeps between its turns.
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
    feeder.stop();
    const qint64 elapsed = clock.wallElapsedMs();
    const qint64 ownElapsed = clock.elapsedMs();
    QVERIFY(QTest::qWaitFor([&] { return paints.paints > 0; }));
    QVERIFY2(values > ownElapsed / 16 + 2,
             qPrintable(QStringLiteral("%1 values in %2 ms").arg(values).arg(ownElapsed)));
    QVERIFY2(paints.paints <= elapsed / 16 + 2,
             qPrintable(QStringLiteral("%1 paints in %2 ms").arg(paints.paints).arg(elapsed)));
    // The newest value is shown all the same.
    QTRY_COMPARE(widget.valueText(), QString::number(values % 10));
}

namespace {

// One change to a widget that has been painted, made to a setup or a size.
enum class Change { Name, Unit, WarningLow, WarningHigh, AlarmLow, AlarmHigh, Colour, Size };

void apply(Change change, ChannelSetup &setup, QSize &size)
{
    switch (change) {
    case Change::Name:
        setup.displayName = QStringLiteral("Oil pressure");
        break;
    case Change::Unit:
        setup.unitType = Temperature;
        setup.setUnitBySymbol(QStringLiteral("K"));
        break;
    case Change::WarningLow:
        setup.warningLow = 2.5;
        break;
    case Change::WarningHigh:
        setup.warningHigh = 8;
        break;
    case Change::AlarmLow:
        setup.alarmLow = 1;
        break;
    case Change::AlarmHigh:
        setup.alarmHigh = 9;
        break;
    case Change::Colour:
        setup.color = QColor(0, 160, 0);
        break;
    case Change::Size:
        size = QSize(360, 140);
        break;
    }
}

ChannelSetup *paintedSetup()
{
    ChannelSetup *setup = fixedRangeSetup(0, 10);
    setup->displayName = QStringLiteral("Engine speed");
    setup->warningLow = 4;
    setup->warningHigh = 6;
    setup->alarmLow = 3;
    setup->alarmHigh = 7;
    setup->color = QColor(200, 0, 0);
    return setup;
}

} // namespace

Q_DECLARE_METATYPE(Change)

void ChannelWidgetTest::cachedLayersRenewed_data()
{
    QTest::addColumn<Change>("change");
    QTest::newRow("title after the name") << Change::Name;
    QTest::newRow("title after the unit") << Change::Unit;
    QTest::newRow("band after warningLow") << Change::WarningLow;
    QTest::newRow("band after warningHigh") << Change::WarningHigh;
    QTest::newRow("band after alarmLow") << Change::AlarmLow;
    QTest::newRow("band after alarmHigh") << Change::AlarmHigh;
    QTest::newRow("value text after the colour") << Change::Colour;
    QTest::newRow("frame after a resize") << Change::Size;
}

// The widget does not listen to its setup, and keeps images of what it drew: after a change, the
// next paint is the one a new widget with the changed setup and size gives.
void ChannelWidgetTest::cachedLayersRenewed()
{
    QFETCH(Change, change);
    ChannelSetup *setup = paintedSetup();
    Fixture fixture(setup);
    fixture.feed({ 5 });
    const QImage before = fixture.render();
    QSize size = fixture.widget->size();
    apply(change, *setup, size);
    fixture.widget->resize(size);
    const QImage after = fixture.render();

    ChannelSetup *changed = paintedSetup();
    QSize freshSize(400, 151);
    apply(change, *changed, freshSize);
    Fixture fresh(changed, freshSize);
    fresh.feed({ 5 });
    const QImage expected = fresh.render();
    QVERIFY(after != before);
    QCOMPARE(after, expected);
}

void ChannelWidgetTest::windowStyleSheet_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<bool>("classFont");
    QTest::newRow("no sheet") << QString() << false;
    QTest::newRow("sheet for other widgets")
        << QStringLiteral("QPushButton { font-size: 15pt } QLineEdit { padding: 1em }") << false;
    // A font given to the class is resolved at polish: such a widget is polished in full.
    QTest::newRow("sheet, font for the class")
        << QStringLiteral("QPushButton { font-size: 15pt }") << true;
}

// Neither a window's style sheet nor the widget's own costs a channel widget anything (the style
// takes no record of it), and neither changes anything of its picture.
void ChannelWidgetTest::windowStyleSheet()
{
    QFETCH(QString, sheet);
    QFETCH(bool, classFont);
    QFont bigFont = QApplication::font();
    bigFont.setPixelSize(20);
    if (classFont)
        QApplication::setFont(bigFont, "ChannelWidget");
    const auto shown = [](QWidget &window, bool ownSheet) {
        auto *widget = new ChannelWidget(fixedRangeSetup(0, 10), &window);
        if (!ownSheet)
            widget->setStyleSheet(QString());
        widget->setGeometry(0, 0, 400, 151);
        window.resize(400, 151);
        window.show();
        for (double value : { 2.0, 7.0, 4.0 })
            widget->setValue(value);
        return widget;
    };
    // The picture without any sheet, the widget's own included.
    QWidget plainWindow;
    ChannelWidget *plain = shown(plainWindow, false);
    QWidget styledWindow;
    styledWindow.setStyleSheet(sheet);
    ChannelWidget *styled = shown(styledWindow, true);
    QVERIFY(QTest::qWaitForWindowExposed(&plainWindow));
    QVERIFY(QTest::qWaitForWindowExposed(&styledWindow));
    if (classFont)
        QApplication::setFont(QApplication::font(), "ChannelWidget");

    // Only a widget that its own class font sends through the full polish is taken on by the sheet.
    QCOMPARE(styled->testAttribute(Qt::WA_StyleSheet), classFont);
    QCOMPARE(styled->font(), plain->font());
    QCOMPARE(styled->palette(), plain->palette());
    QCOMPARE(styled->grab().toImage(), plain->grab().toImage());
}

QTEST_MAIN(ChannelWidgetTest)
#include "tst_channelwidget.moc"
