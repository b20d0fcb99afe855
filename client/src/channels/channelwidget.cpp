#include "channelwidget.h"

#include "channelscale.h"
#include "channelsetup.h"
#include "displaylimits.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QPainter>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A full history holds 2001 to 2500 values: trimming in steps of 500 keeps it rare.
constexpr qsizetype historyCapacity = 2500;
constexpr qsizetype historyTrim = 500;

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

const QColor valueBarColour(190, 190, 190);
constexpr qreal valueTextOpacity = 0.8;
constexpr int valueTextFlags = Qt::AlignRight | Qt::AlignVCenter;
// The shortest time between two repaints of one widget: one frame of a 60 Hz screen.
constexpr qint64 frameMs = 16;

} // namespace

ChannelWidget::ChannelWidget(ChannelSetup *channelSetup, QWidget *parent)
    : QWidget(parent), maxSeen(notANumber), minSeen(notANumber)
{
    // The actions belong to the widget without being its children: switching a page on or off
    // visits every child of every widget on it, and a page holds thousands of these.
    menuActions[0] = std::make_unique<QAction>(QStringLiteral("Remove"));
    connect(menuActions[0].get(), &QAction::triggered, this, &ChannelWidget::signal_removeRequest);
    menuActions[1] = std::make_unique<QAction>(QStringLiteral("▲ Move UP"));
    connect(menuActions[1].get(), &QAction::triggered, this,
            [this] { emit signal_moveUpDown(-1); });
    menuActions[2] = std::make_unique<QAction>(QStringLiteral("▼ Move DOWN"));
    connect(menuActions[2].get(), &QAction::triggered, this,
            [this] { emit signal_moveUpDown(+1); });
    for (const std::unique_ptr<QAction> &action : menuActions)
        addAction(action.get());
    // Large items, so the menu is easy to hit on a touch screen: the menu that the actions policy
    // opens is a child of this widget and takes the sheet from it. A literal, so thousands of
    // widgets share its text.
    setStyleSheet(QStringLiteral("QMenu::item { padding: 10px; font-size: 20pt }"));
    setContextMenuPolicy(Qt::ActionsContextMenu);

    channelSetup->setParent(this);
    setup = channelSetup;
}

ChannelWidget::~ChannelWidget()
{
    // The actions leave the widget before they go.
    for (const std::unique_ptr<QAction> &action : menuActions)
        removeAction(action.get());
}

QString ChannelWidget::key() const
{
    return setup->key;
}

void ChannelWidget::setValue(double value)
{
    // The storage for one full history is reserved with the first value rather than with the
    // widget: a page's widgets are made in a burst, and their histories between them would spread
    // what the toolkit walks for each widget (showing, switching, laying out) over a hundred
    // times the memory.
    if (history.capacity() < historyCapacity)
        history.reserve(historyCapacity);
    // Trimmed before the value goes in, and in place: the storage reserved for one full history
    // is all a widget ever holds (a list that drops its front grows instead).
    if (history.size() == historyCapacity) {
        std::copy(history.cbegin() + historyTrim, history.cend(), history.begin());
        history.resize(historyCapacity - historyTrim);
    }
    history.append(value);
    if (std::isfinite(value)) {
        if (value > maxSeen || std::isnan(maxSeen))
            maxSeen = value;
        if (minSeen > value || std::isnan(minSeen))
            minSeen = value;
    }
    // The text is worked out at the next paint, once however many values came before it.
    valueTextStale = true;
    // A hidden widget is painted in full when it is shown; one scrolled out of sight gives up its
    // images until it is painted again.
    if (!isVisible())
        return;
    if (isInView()) {
        ++repaintRequestCount;
        requestRepaint();
    } else
        releasePaintCaches();
}

void ChannelWidget::requestRepaint()
{
    // Values arrive far faster than a screen shows frames: at most one repaint per frame.
    if (nextFrame.isActive())
        return;
    const qint64 sincePaint = sinceLastPaint.isValid() ? sinceLastPaint.elapsed() : frameMs;
    if (sincePaint >= frameMs)
        update();
    else
        nextFrame.start(int(frameMs - sincePaint), Qt::PreciseTimer, this);
}

void ChannelWidget::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != nextFrame.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    nextFrame.stop();
    if (isInView())
        update();
}

// A few ancestors' rectangles rather than visibleRegion(), which walks every sibling: this runs
// for every value received.
bool ChannelWidget::isInView() const
{
    if (!isVisible())
        return false;
    QRect visible = rect();
    const QWidget *widget = this;
    while (!widget->isWindow()) {
        visible.translate(widget->pos());
        widget = widget->parentWidget();
        visible &= widget->rect();
        if (visible.isEmpty())
            return false;
    }
    return true;
}

qsizetype ChannelWidget::cachedPaintBytes() const
{
    return staticLayers.bytes() + valueTextLayer.bytes();
}

QSize ChannelWidget::minimumSizeHint() const
{
    return QSize(10, 6 * fontMetrics().height());
}

bool ChannelWidget::event(QEvent *event)
{
    if (event->type() == QEvent::Polish && polishesOnlyForStyleSheet()) {
        setAttribute(Qt::WA_WState_Polished);
        return true;
    }
    return QWidget::event(event);
}

// Under a style sheet the style keeps, for every widget it polishes, the rules it matched, the
// render rules it built and the widget's own sheet parsed: about 12 KB a widget, which thousands
// of channels multiply. The sheets style buttons, fields, tabs and this widget's menu; the widget
// draws all of itself with the painter, from its setup, font and palette, so that polish would
// cost memory and change nothing. Without a sheet, or with a font or palette given to this
// class, the widget is polished as any other. (The style also polishes a widget with a sheet of
// its own whenever it is given another parent, past this event: create it under its final one.)
bool ChannelWidget::polishesOnlyForStyleSheet() const
{
    if (!QApplication::font(this).isCopyOf(QApplication::font())
        || !QApplication::palette(this).isCopyOf(QGuiApplication::palette()))
        return false;
    if (!qApp->styleSheet().isEmpty())
        return true;
    for (const QWidget *widget = this; widget; widget = widget->parentWidget()) {
        if (!widget->styleSheet().isEmpty())
            return true;
    }
    return false;
}

void ChannelWidget::changeEvent(QEvent *event)
{
    // Switching a page on or off reaches every widget on it. One out of view needs no repaint,
    // and being marked for one would cost the toolkit's next repaint a pass over every sibling
    // in the column; nor does the base's news for accessibility matter while nothing listens,
    // though announcing it would build and keep an accessible interface for each widget.
    if (event->type() == QEvent::EnabledChange && !QAccessible::isActive() && !isInView())
        return;
    QWidget::changeEvent(event);
}

void ChannelWidget::mousePressEvent(QMouseEvent *)
{
    // Swallowed: only the context menu reacts to the mouse.
}

void ChannelWidget::hideEvent(QHideEvent *event)
{
    releasePaintCaches();
    QWidget::hideEvent(event);
}

void ChannelWidget::releasePaintCaches()
{
    staticLayers.release();
    valueTextLayer.release();
}

void ChannelWidget::refreshValueText(const ChannelSetupStamp &stamp, double displayValue)
{
    if (!valueTextStale && stamp.sameValueText(valueTextStamp))
        return;
    bool cut = false;
    const QString text
        = setup->displayValueTextTail(displayValue, Protocol::Limits::valueTextCharacters, &cut);
    if (cut && !valueTextCut)
        qDebug() << "Value text of channel" << setup->key << "cut to its last"
                 << Protocol::Limits::valueTextCharacters << "characters";
    valueTextCut = cut;
    ++valueTextBuildCount;
    currentValueText = text;
    valueTextStamp = stamp;
    valueTextStale = false;
}

// Back to front: title, value bar, ticks with labels and the limit strip, curve, value text,
// frame. The static parts come from layers drawn once for the size, setup and scale.
void ChannelWidget::paintEvent(QPaintEvent *)
{
    sinceLastPaint.start();
    const ChannelGeometry g = ChannelGeometry::forSize(size(), fontMetrics().height());
    const Unit &unit = *setup->unit;
    const ChannelSetupStamp stamp = ChannelSetupStamp::of(*setup);

    const double last = history.isEmpty() ? notANumber : history.last();
    const double displayValue = last * unit.factor + unit.offset;
    refreshValueText(stamp, displayValue);
    const ChannelScale scale = ChannelScale::forSetup(*setup, minSeen, maxSeen);
    staticLayers.prepare(*this, g, *setup, stamp, scale);

    QFont valueFont = QApplication::font();
    if (const int pointSize = g.valueTextPointSize(); pointSize >= 1)
        valueFont.setPointSize(pointSize);
    valueTextLayer.prepare(*this, QPoint(0, g.titleHeight), g.valueTextRect(), valueTextFlags,
                           currentValueText, valueFont,
                           setup->color.isValid() ? setup->color : QColor(Qt::black));

    QPainter painter(this);
    staticLayers.paintTitle(painter);
    // Without a usable span there are no rows: no bar, no bands and no curve.
    if (scale.hasRows() && !std::isnan(last))
        paintValueBar(painter, g, scale, displayValue);
    staticLayers.paintScale(painter);
    if (scale.hasRows())
        paintCurve(painter, g, scale);
    valueTextLayer.paint(painter, valueTextOpacity);
    staticLayers.paintFrame(painter);
}

void ChannelWidget::paintValueBar(QPainter &painter, const ChannelGeometry &g,
                                  const ChannelScale &scale, double displayValue) const
{
    const RowRange bar = scale.valueBarRows(g, displayValue);
    if (!bar.isEmpty())
        painter.fillRect(QRect(QPoint(g.scaleLeft(), bar.first), QPoint(g.width - 1, bar.last)),
                         valueBarColour);
}

void ChannelWidget::paintCurve(QPainter &painter, const ChannelGeometry &g,
                               const ChannelScale &scale) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(0, g.titleHeight);
    painter.drawLines(historyCurve(history, scale, *setup->unit, g));
    painter.restore();
}
