#pragma once

#include "channelsetupstamp.h"
#include "channelstaticlayers.h"
#include "valuetextlayer.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QList>
#include <QWidget>
#include <array>
#include <memory>

class ChannelSetup;
class QAction;
struct ChannelGeometry;
struct ChannelScale;

// Shows one channel: title, large current value, history curve, warning and alarm strip, and a
// scale with a value bar. Its only input is the context menu, which asks the owner to remove or
// move it. The widget owns its setup and reads it at every repaint; what a paint would otherwise
// work out anew each time (the value text, the title, scale and frame) is kept until the value,
// the setup, the scale or the size changes.
class ChannelWidget : public QWidget
{
    Q_OBJECT

public:
    ChannelWidget(ChannelSetup *setup, QWidget *parent);
    ~ChannelWidget() override;

    QString key() const;
    // Takes one raw value (base unit of the channel's quantity). Asks for a repaint only when
    // some of the widget can be seen; one scrolled into view is painted with its current state.
    void setValue(double value);

    const QList<double> &historyValues() const { return history; }
    double lowestSeen() const { return minSeen; }
    double highestSeen() const { return maxSeen; }

    // The large value text as last painted, and how often it has been worked out.
    QString valueText() const { return currentValueText; }
    int valueTextBuilds() const { return valueTextBuildCount; }
    // How often setValue asked for a repaint.
    int repaintRequests() const { return repaintRequestCount; }
    // Whether any part of the widget lies within its window and is shown.
    bool isInView() const;
    // Memory held by cached images for painting; none while the widget is out of view.
    qsizetype cachedPaintBytes() const;

    QSize minimumSizeHint() const override;

signals:
    void signal_removeRequest();
    void signal_moveUpDown(int move);

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void refreshValueText(const ChannelSetupStamp &stamp, double displayValue);
    void releasePaintCaches();
    // Whether the style's polish would only record style sheet rules that this widget has no use
    // for.
    bool polishesOnlyForStyleSheet() const;
    // A repaint now, or at the start of the next frame when the last one is more recent.
    void requestRepaint();

    void paintValueBar(QPainter &painter, const ChannelGeometry &geometry,
                       const ChannelScale &scale, double displayValue) const;
    void paintCurve(QPainter &painter, const ChannelGeometry &geometry,
                    const ChannelScale &scale) const;

    // "Remove", "▲ Move UP" and "▼ Move DOWN", in the order of the menu.
    std::array<std::unique_ptr<QAction>, 3> menuActions;
    QList<double> history;
    ChannelSetup *setup = nullptr;
    double maxSeen;
    double minSeen;

    QString currentValueText;
    bool valueTextStale = true;
    bool valueTextCut = false;
    int valueTextBuildCount = 0;
    int repaintRequestCount = 0;
    ChannelSetupStamp valueTextStamp;
    QElapsedTimer sinceLastPaint;
    QBasicTimer nextFrame;
    ChannelStaticLayers staticLayers;
    ValueTextLayer valueTextLayer;
};
