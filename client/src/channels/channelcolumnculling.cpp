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

bool ChannelColumnCulling::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (watched == column->parentWidget())
            added.append(static_cast<QChildEvent *>(event)->child());
        scheduleRefresh();
        break;
    case QEvent::ChildRemoved:
        culled.remove(static_cast<QChildEvent *>(event)->child());
        scheduleRefresh();
        break;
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

QList<ChannelWidget *> ChannelColumnCulling::widgetsWithin(int top, int bottom) const
{
    // The items lie top to bottom in their order: the first one whose bottom reaches top, then
    // each one that begins above bottom.
    int first = 0;
    int beyond = column->count();
    while (first < beyond) {
        const int middle = first + (beyond - first) / 2;
        if (column->itemAt(middle)->geometry().bottom() < top)
            first = middle + 1;
        else
            beyond = middle;
    }
    QList<ChannelWidget *> widgets;
    for (int index = first;
         index < column->count() && column->itemAt(index)->geometry().top() <= bottom; ++index) {
        if (auto *widget = qobject_cast<ChannelWidget *>(column->itemAt(index)->widget()))
            widgets.append(widget);
    }
    return widgets;
}

void ChannelColumnCulling::cull(ChannelWidget *widget)
{
    // One hidden by something else is left as it is.
    if (!widget || culled.contains(widget)
        || (widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide)))
        return;
    QSizePolicy policy = widget->sizePolicy();
    if (!policy.retainSizeWhenHidden()) {
        policy.setRetainSizeWhenHidden(true);
        widget->setSizePolicy(policy);
    }
    widget->hide();
    culled.insert(widget);
}

void ChannelColumnCulling::refresh()
{
    refreshDue = false;
    // Positions are the layout's: it lays the column out now if it still has to.
    column->activate();
    // The part of the column within the viewport, in the column's rows. Widgets within one more
    // viewport's height stay shown, so that a small scroll or resize shows and hides nothing (and
    // lays nothing out again).
    const int top = -column->parentWidget()->y();
    const int height = area->viewport()->height();
    const QList<ChannelWidget *> inView = widgetsWithin(top, top + height - 1);
    const QList<ChannelWidget *> near = widgetsWithin(top - height, top + 2 * height - 1);

    for (const QPointer<QObject> &child : std::as_const(added)) {
        auto *widget = qobject_cast<ChannelWidget *>(child.data());
        if (widget && !inView.contains(widget))
            cull(widget);
    }
    QList<QPointer<ChannelWidget>> kept;
    for (const QPointer<ChannelWidget> &widget : std::as_const(shown)) {
        if (!widget)
            continue;
        if (near.contains(widget)) {
            kept.append(widget);
        } else {
            cull(widget);
            widget->lower();
        }
    }
    // Shown widgets are raised above the hidden ones, those just added among them.
    const bool raiseAll = !added.isEmpty();
    added.clear();
    if (raiseAll) {
        for (const QPointer<ChannelWidget> &widget : std::as_const(kept))
            widget->raise();
    }
    for (ChannelWidget *widget : inView) {
        const bool wasCulled = culled.remove(widget);
        const bool neverShown
            = widget->isHidden() && !widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
        if (wasCulled || neverShown)
            widget->show();
        if (kept.contains(widget))
            continue;
        if (wasCulled || neverShown || raiseAll)
            widget->raise();
        kept.append(widget);
    }
    shown = kept;
}
