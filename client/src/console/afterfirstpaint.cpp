/*
 * Runs an action once, after a window's first paint or after a time limit, whichever comes first;
 * the paint filter queues fire(), and fire() runs the action and deletes the watcher.
 */
#include "afterfirstpaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

void AfterFirstPaint::run(QWidget *window, std::chrono::milliseconds latest,
                          std::function<void()> action)
{
    auto *watcher = new AfterFirstPaint(window, std::move(action));
    QTimer::singleShot(latest, watcher, &AfterFirstPaint::fire);
}

AfterFirstPaint::AfterFirstPaint(QWidget *window, std::function<void()> toRun)
    : QObject(window), action(std::move(toRun))
{
    window->installEventFilter(this);
}

bool AfterFirstPaint::eventFilter(QObject *, QEvent *event)
{
    // The paint event arrives while the frame is drawn: the action waits until it is done.
    if (event->type() == QEvent::Paint && !queued) {
        queued = true;
        QMetaObject::invokeMethod(this, &AfterFirstPaint::fire, Qt::QueuedConnection);
    }
    return false;
}

void AfterFirstPaint::fire()
{
    if (!action)
        return;
    const std::function<void()> once = std::move(action);
    // Emptied so that the later of the paint and the timer finds no action and returns at once.
    action = nullptr;
    deleteLater();
    once();
}
