#include "modaldialogwatcher.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>

namespace {
// A shown dialog becomes the active modal widget once exec() runs; this many turns of the event
// loop are far more than that takes.
constexpr int activationAttempts = 1000;
} // namespace

ModalDialogWatcher::ModalDialogWatcher(QObject *parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

ModalDialogWatcher::~ModalDialogWatcher()
{
    qApp->removeEventFilter(this);
}

void ModalDialogWatcher::whenShown(Action action, Repeat repeatAction)
{
    pending = std::move(action);
    repeat = repeatAction;
}

void ModalDialogWatcher::cancel()
{
    pending = nullptr;
}

bool ModalDialogWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && pending) {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (dialog && dialog->isModal())
            runWhenActive(dialog, activationAttempts);
    }
    return false;
}

void ModalDialogWatcher::runWhenActive(QDialog *dialog, int attemptsLeft)
{
    // Queued: the show event comes before exec() has entered the dialog's own loop.
    QMetaObject::invokeMethod(
        this,
        [this, guarded = QPointer<QDialog>(dialog), attemptsLeft] {
            if (!guarded || !pending || !guarded->isVisible())
                return;
            if (QApplication::activeModalWidget() != guarded && attemptsLeft > 0) {
                runWhenActive(guarded, attemptsLeft - 1);
                return;
            }
            Action action = pending;
            if (repeat == Repeat::Once)
                pending = nullptr;
            ++handled;
            action(guarded);
        },
        Qt::QueuedConnection);
}
