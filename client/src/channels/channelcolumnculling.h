#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

class ChannelWidget;
class QBoxLayout;
class QScrollArea;

// Keeps the channel widgets of a scrolled column shown only near the viewport; the others are
// hidden and keep their room in the layout, so that positions, the scroll range and the order
// stay what they are. The toolkit visits every shown widget when a page is shown, switched on or
// off, or repainted, and its repaint subtracts every opaque sibling above each widget marked for
// one: with thousands of channels, that work then follows what the viewport shows rather than
// what the column holds. The shown widgets are also kept above the hidden ones, so that the
// siblings above each are few. A hidden widget still takes its values; it is painted anew when it
// is shown. A widget that something else hid stays hidden.
class ChannelColumnCulling : public QObject
{
    Q_OBJECT

public:
    // area's widget is the column that column lays out; the object lives as long as area.
    ChannelColumnCulling(QScrollArea *area, QBoxLayout *column);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // After the events that moved things have been handled (the layout's among them), and before
    // the repaint they asked for, which is posted at a lower priority.
    void scheduleRefresh();
    void refresh();
    // The channel widgets whose rectangles meet rows from top to bottom of the column, top first.
    QList<ChannelWidget *> widgetsWithin(int top, int bottom) const;
    void cull(ChannelWidget *widget);

    QScrollArea *area;
    QBoxLayout *column;
    QList<QPointer<ChannelWidget>> shown;
    QSet<const QObject *> culled;
    // Added to the column since the last refresh, shown or not.
    QList<QPointer<QObject>> added;
    bool refreshDue = false;
};
