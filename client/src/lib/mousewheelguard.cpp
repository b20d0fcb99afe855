#include "mousewheelguard.h"

#include <QEvent>
#include <QWidget>

MouseWheelWidgetAdjustmentGuard::MouseWheelWidgetAdjustmentGuard(QObject *parent) : QObject(parent)
{ }

MouseWheelWidgetAdjustmentGuard::~MouseWheelWidgetAdjustmentGuard() = default;

bool MouseWheelWidgetAdjustmentGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        const auto *widget = qobject_cast<const QWidget *>(watched);
        if (widget && !widget->hasFocus()) {
            // Left unaccepted, the toolkit offers the event to the parents (a scroll area).
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

namespace Tools {

void installMouseWheelGuard(QWidget *widget)
{
    auto *guard = new MouseWheelWidgetAdjustmentGuard(widget);
    // Wheel focus would hand the widget the focus on the very turn the guard holds back.
    widget->setFocusPolicy(Qt::StrongFocus);
    widget->installEventFilter(guard);
}

} // namespace Tools
