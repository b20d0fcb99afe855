#include "channelwidget.h"

#include "channelscale.h"
#include "channelsetup.h"
#include "colourtable.h"
#include "tools.h"

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QTextOption>
#include <cmath>
#include <limits>

namespace {

// A full history holds 2001 to 2500 values: trimming in steps of 500 keeps it rare.
constexpr qsizetype historyCapacity = 2500;
constexpr qsizetype historyTrim = 500;

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

const QColor valueBarColour(190, 190, 190);

} // namespace

ChannelWidget::ChannelWidget(ChannelSetup *ownedSetup, QWidget *parent)
    : QWidget(parent), maxSeen(notANumber), minSeen(notANumber)
{
    auto *removeAction = new QAction(QStringLiteral("Remove"), this);
    connect(removeAction, &QAction::triggered, this, &ChannelWidget::signal_removeRequest);
    addAction(removeAction);
    auto *upAction = new QAction(QStringLiteral("▲ Move UP"), this);
    connect(upAction, &QAction::triggered, this, [this] { emit signal_moveUpDown(-1); });
    addAction(upAction);
    auto *downAction = new QAction(QStringLiteral("▼ Move DOWN"), this);
    connect(downAction, &QAction::triggered, this, [this] { emit signal_moveUpDown(+1); });
    addAction(downAction);

    // Large items, so the menu is easy to hit on a touch screen.
    setStyleSheet(QStringLiteral("QMenu::item { padding: 10px; font-size: 20pt }"));
    setContextMenuPolicy(Qt::ActionsContextMenu);

    ownedSetup->setParent(this);
    setup = ownedSetup;
}

ChannelWidget::~ChannelWidget() = default;

QString ChannelWidget::key() const
{
    return setup->key;
}

void ChannelWidget::setValue(double value)
{
    history.append(value);
    if (history.size() > historyCapacity)
        history.remove(0, historyTrim);
    if (std::isfinite(value)) {
        if (value > maxSeen || std::isnan(maxSeen))
            maxSeen = value;
        if (minSeen > value || std::isnan(minSeen))
            minSeen = value;
    }
    update();
}

QSize ChannelWidget::minimumSizeHint() const
{
    return QSize(10, 6 * fontMetrics().height());
}

void ChannelWidget::mousePressEvent(QMouseEvent *)
{
    // Swallowed: only the context menu reacts to the mouse.
}

void ChannelWidget::paintEvent(QPaintEvent *)
{
    const ChannelGeometry g = ChannelGeometry::forSize(size(), fontMetrics().height());
    const Unit &unit = *setup->unit;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    painter.drawText(QRectF(g.titleRect()),
                     QStringLiteral("[") + unit.symbol + QStringLiteral("] ")
                         + setup->displayedName(),
                     QTextOption());

    const double last = history.isEmpty() ? notANumber : history.last();
    const double displayValue = last * unit.factor + unit.offset;
    const QString valueText = setup->displayValueText(displayValue);

    // Without a usable span there are no rows: the scale stays empty and the strip white.
    const ChannelScale scale = ChannelScale::forSetup(*setup, minSeen, maxSeen);
    const bool hasRows = scale.hasRows();

    if (hasRows && !std::isnan(last)) {
        const RowRange bar = scale.valueBarRows(g, displayValue);
        if (!bar.isEmpty())
            painter.fillRect(QRect(QPoint(g.scaleLeft(), bar.first), QPoint(g.width - 1, bar.last)),
                             valueBarColour);
    }

    if (scale.intervals >= 1) {
        const int left = g.scaleLeft();
        QList<QLine> ticks;
        for (int y : tickRows(g.titleHeight, g.plotHeight, 5 * scale.intervals))
            ticks.append(QLine(left, y, left + 5, y));
        painter.drawLines(ticks);
        ticks.clear();
        const QList<int> majorRows = tickRows(g.titleHeight, g.plotHeight, scale.intervals);
        for (int y : majorRows)
            ticks.append(QLine(left, y, left + 10, y));
        painter.drawLines(ticks);
        const int halfLabel = (g.fontHeight + 1) / 2;
        for (int i = 0; i < majorRows.size(); ++i) {
            const int y = majorRows.at(i);
            painter.drawText(
                QRect(QPoint(left + 11, y - halfLabel), QPoint(g.width, y + halfLabel)),
                Qt::AlignVCenter, Tools::number(scale.tickValue(i), setup->decimals));
        }
    }

    painter.save();
    const QRect band = g.bandRect();
    painter.setClipRect(band);
    painter.translate(band.topLeft());
    painter.fillRect(QRect(QPoint(0, 0), QPoint(g.margin - 1, g.plotHeight - 1)), Qt::white);
    if (hasRows) {
        const auto display = [&unit](double raw) { return raw * unit.factor + unit.offset; };
        const auto fillRows = [&](const RowRange &rows, const QColor &colour) {
            if (!rows.isEmpty())
                painter.fillRect(QRect(QPoint(0, rows.first), QPoint(g.margin - 1, rows.last)),
                                 colour);
        };
        // Later bands cover earlier ones: alarm zones show over the warning zones around them.
        fillRows(scale.highBandRows(display(setup->warningHigh), g.plotHeight),
                 appColours.warningHighColour);
        fillRows(scale.highBandRows(display(setup->alarmHigh), g.plotHeight),
                 appColours.alarmHighColour);
        fillRows(scale.lowBandRows(display(setup->warningLow), g.plotHeight),
                 appColours.warningLowColour);
        fillRows(scale.lowBandRows(display(setup->alarmLow), g.plotHeight),
                 appColours.alarmLowColour);
    }
    painter.restore();

    painter.save();
    painter.translate(0, g.titleHeight);
    if (hasRows)
        painter.drawLines(historyCurve(history, scale, unit, g));
    QFont valueFont = QApplication::font();
    if (const int pointSize = g.valueTextPointSize(); pointSize >= 1)
        valueFont.setPointSize(pointSize);
    valueTextLayer.draw(painter, QRect(0, -g.titleHeight, g.width, g.height), g.valueTextRect(),
                        Qt::AlignRight | Qt::AlignVCenter, valueText, valueFont,
                        setup->color.isValid() ? setup->color : QColor(Qt::black), 0.8);
    painter.restore();

    painter.drawRect(QRect(0, 0, g.width - 1, g.height - 1));
}
