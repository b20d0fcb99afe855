#pragma once

#include <QDialog>
#include <QObject>
#include <functional>

// Acts on modal dialogs from inside their own event loop. A reply handler that opens a dialog
// waits in exec(), so a test cannot wait for the dialog and then act: it says beforehand what to
// do, and the action runs once the dialog is the active modal widget.
class ModalDialogWatcher : public QObject
{
    Q_OBJECT
public:
    enum class Repeat { Once, Always };
    using Action = std::function<void(QDialog *)>;

    explicit ModalDialogWatcher(QObject *parent = nullptr);
    ~ModalDialogWatcher() override;

    // Runs action on the next modal dialog shown (or on every one), replacing any earlier action.
    void whenShown(Action action, Repeat repeat = Repeat::Once);
    void cancel();
    // How many dialogs the action has run on.
    int handledCount() const { return handled; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void runWhenActive(QDialog *dialog, int attemptsLeft);

    Action pending;
    Repeat repeat = Repeat::Once;
    int handled = 0;
};
