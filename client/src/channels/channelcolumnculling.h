#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class ChannelWidget;
class QBoxLayout;
class QScrollArea;

// Keeps the channel widgets of a scrolled column shown only while some of them lies within the
// viewport; the others are hidden and keep their room in the layout, so that positions, the
// scroll range and the order stay what they are. The toolkit visits every shown widget when a
// page is shown, switched on or off, or repainted (its repaint subtracts every opaque sibling
// from each widget marked, which is quadratic in the column): with thousands of channels, that
// work then follows what the viewport shows rather than what the column holds. A hidden widget
// still takes its values; it is painted anew when it is shown.
class ChannelColumnCulling : public QObject
{
    Q_OBJECT

public:
    // area's widget is the column that column lays out; the object lives as long as area.
    ChannelColumnCulling(QScrollArea *area, QBoxLayout *column);

    // The channel widgets shown now, top first.
    QList<ChannelWidget *> shownWidgets() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // After the events that moved things have been handled (the layout's among them), and before
    // the repaint they asked for, which is posted at a lower priority.
    void scheduleRefresh();
    void refresh();
    // The range of the column's items that the viewport shows, as [first, last).
    QPair<int, int> itemsInView() const;

    QScrollArea *area;
    QBoxLayout *column;
    // What this object has shown; every other channel widget it knows of is hidden.
    QList<QPointer<ChannelWidget>> shown;
    // Added to the column since the last refresh, shown or not.
    QList<QPointer<QObject>> added;
    bool refreshDue = false;
};
