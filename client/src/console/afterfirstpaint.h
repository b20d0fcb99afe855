#pragma once

#include <QObject>
#include <chrono>
#include <functional>

class QWidget;

// Runs an action once a window has painted its first frame, so that work the frame does not need
// (such as asking the credential store) never delays it. A window that is not painted within
// latest (hidden, minimised, on a platform that never exposes it) gets the action then anyway.
// The watcher is a child of the window: the action never outlives it.
class AfterFirstPaint : public QObject
{
public:
    // The latest that suits a window being started: far beyond any first frame, yet soon enough
    // that a window nobody sees is complete before anyone could reach it.
    static constexpr std::chrono::milliseconds windowStartLatest { 1000 };

    static void run(QWidget *window, std::chrono::milliseconds latest,
                    std::function<void()> action);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AfterFirstPaint(QWidget *window, std::function<void()> toRun);
    void fire();

    std::function<void()> action;
    bool queued = false;
};
