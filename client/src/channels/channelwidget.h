#pragma once

#include "valuetextlayer.h"

#include <QList>
#include <QWidget>

class ChannelSetup;

// Shows one channel: title, large current value, history curve, warning and alarm strip, and a
// scale with a value bar. Its only input is the context menu, which asks the owner to remove or
// move it. The widget owns its setup and reads it at every repaint.
class ChannelWidget : public QWidget
{
    Q_OBJECT

public:
    ChannelWidget(ChannelSetup *setup, QWidget *parent);
    ~ChannelWidget() override;

    QString key() const;
    // Takes one raw value (base unit of the channel's quantity).
    void setValue(double value);

    const QList<double> &historyValues() const { return history; }
    double lowestSeen() const { return minSeen; }
    double highestSeen() const { return maxSeen; }

    QSize minimumSizeHint() const override;

signals:
    void signal_removeRequest();
    void signal_moveUpDown(int move);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QList<double> history;
    ChannelSetup *setup = nullptr;
    double maxSeen;
    double minSeen;
    ValueTextLayer valueTextLayer;
};
