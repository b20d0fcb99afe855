#pragma once

// Keeps mouse-wheel events away from unfocused input widgets, so that turning the wheel over a
// page of spin boxes scrolls the page instead of changing whatever lies under the cursor.

#include <QObject>

class QEvent;
class QWidget;

// An event filter owned by the widget it guards. No signals or slots, hence no Q_OBJECT.
class MouseWheelWidgetAdjustmentGuard : public QObject
{
public:
    explicit MouseWheelWidgetAdjustmentGuard(QObject *parent);
    ~MouseWheelWidgetAdjustmentGuard() override;

    bool eventFilter(QObject *watched, QEvent *event) override;
};

namespace Tools {

// Gives the widget its own guard and the strong focus policy (tab and click, never the wheel).
void installMouseWheelGuard(QWidget *widget);

} // namespace Tools
