#include "channelcolumnculling.h"

#include "channelwidget.h"

#include <QBoxLayout>
#include <QChildEvent>
#include <QScrollArea>

ChannelColumnCulling::ChannelColumnCulling(QScrollArea *scrollArea, QBoxLayout *columnLayout)
    : QObject(scrollArea), area(scrollArea), column(columnLayout)
{
    // Scrolling moves the column; a resize of the window resizes the viewport and the column;
    // adding, removing or moving a widget lays the column out again.
    area->viewport()->installEventFilter(this);
    column->parentWidget()->installEventFilter(this);
    scheduleRefresh();
}

QList<ChannelWidget *> ChannelColumnCulling::shownWidgets() const
{
    QList<ChannelWidget *> widgets;
    for (const QPointer<ChannelWidget> &widget : shown) {
        if (widget)
            widgets.append(widget);
    }
    return widgets;
}

bool ChannelColumnCulling::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (watched == column->parentWidget())
            added.append(static_cast<QChildEvent *>(event)->child());
        scheduleRefresh();
        break;
    case QEvent::ChildRemoved:
    case QEvent::LayoutRequest:
    case QEvent::Move:
    case QEvent::Resize:
        scheduleRefresh();
        break;
    default:
        break;
    }
    return false;
}

void ChannelColumnCulling::scheduleRefresh()
{
    if (refreshDue)
        return;
    refreshDue = true;
    QMetaObject::invokeMethod(this, &ChannelColumnCulling::refresh, Qt::QueuedConnection);
}

QPair<int, int> ChannelColumnCulling::itemsInView() const
{
    // The part of the column within the viewport, in the column's coordinates.
    const QRect seen(-column->parentWidget()->pos(), area->viewport()->size());
    // The items lie top to bottom in their order: the first one whose bottom reaches the seen
    // part, then each one whose top is above its end.
    int first = 0;
    int beyond = column->count();
    while (first < beyond) {
        const int middle = first + (beyond - first) / 2;
        if (column->itemAt(middle)->geometry().bottom() < seen.top())
            first = middle + 1;
        else
            beyond = middle;
    }
    int last = first;
    while (last < column->count() && column->itemAt(last)->geometry().top() <= seen.bottom())
        ++last;
    return { first, last };
}

void ChannelColumnCulling::refresh()
{
    refreshDue = false;
    // Positions are the layout's: it lays the column out now if it still has to.
    column->activate();
    const auto [first, last] = itemsInView();
    QList<QPointer<ChannelWidget>> inView;
    for (int index = first; index < last; ++index) {
        if (auto *widget = qobject_cast<ChannelWidget *>(column->itemAt(index)->widget()))
            inView.append(widget);
    }
    const auto hideUnseen = [&inView](ChannelWidget *widget) {
        if (!widget || inView.contains(widget))
            return;
        QSizePolicy policy = widget->sizePolicy();
        if (!policy.retainSizeWhenHidden()) {
            policy.setRetainSizeWhenHidden(true);
            widget->setSizePolicy(policy);
        }
        widget->hide();
    };
    for (const QPointer<QObject> &child : std::as_const(added))
        hideUnseen(qobject_cast<ChannelWidget *>(child.data()));
    for (const QPointer<ChannelWidget> &widget : std::as_const(shown))
        hideUnseen(widget);
    for (const QPointer<ChannelWidget> &widget : std::as_const(inView)) {
        if (widget->isHidden())
            widget->show();
    }
    added.clear();
    shown = inView;
}
