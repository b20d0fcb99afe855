#pragma once

#include "fakecontroller.h"
#include "mainwindow.h"
#include "modaldialogwatcher.h"
#include "settingssandbox.h"
#include "simulatorprocess.h"
#include "testnet.h"

#include <QByteArray>
#include <QList>
#include <QSettings>
#include <QString>
#include <functional>
#include <memory>

// The console as the suites drive it: a settings sandbox, a controller (scripted or the
// simulator), the main window and the waits that go with them. Everything that waits returns
// false on its time-out, so a test wraps it in QVERIFY and the fuzz target in its own check.
// Torn down in the order that keeps each part's peer alive: window, controller, sandbox.
class ChannelWidget;

class ConsoleFixture
{
public:
    ConsoleFixture();
    ~ConsoleFixture();
    ConsoleFixture(const ConsoleFixture &) = delete;
    ConsoleFixture &operator=(const ConsoleFixture &) = delete;

    const SettingsSandbox &sandbox() const { return *settingsSandbox; }
    // The client's own settings, as it stores them.
    static QSettings clientSettings();
    // The client's settings file as text, for promises about what is (not) in it.
    QString clientSettingsText() const;
    // The address the window connects to at start.
    static void storeAddress(const QString &ip);
    [[nodiscard]] static bool storePassword(const QString &password);

    // A scripted controller on address, which the window is then pointed at. A second call
    // replaces the first. isListening() tells whether the address was free.
    FakeController &startController(const QHostAddress &address);
    FakeController &controller() const;
    // The simulator (program) on address with the given password, both stored for the window;
    // waits until it listens.
    [[nodiscard]] bool startSimulator(const QString &program, const QHostAddress &address,
                                      const QString &password);
    SimulatorProcess &simulator() const;

    // Builds the window and waits until it is ready for the operator: shown with all its pages,
    // and the credential store has answered (so the first automatic connect, if any, is made).
    [[nodiscard]] bool startWindow();
    // Builds the window and returns at once, before its first frame and the store's answer.
    MainWindow *buildWindow();
    void closeWindow();
    MainWindow *window() const { return mainWindow.get(); }

    // Greets the connected client, takes its digest and lets it in (or refuses it).
    [[nodiscard]] bool logIn(bool accept = true);
    // A fresh window, logged in by the scripted controller and done asking for its labels;
    // what it sent so far is forgotten.
    [[nodiscard]] bool startLoggedIn();

    // The window's child of that object name; a missing one is a broken test and ends the run.
    template<typename T> T *child(const QString &name) const
    {
        T *found = mainWindow ? mainWindow->findChild<T *>(name) : nullptr;
        if (!found)
            missingChild(name);
        return found;
    }
    template<typename T> T *child(const char *name) const
    {
        return child<T>(QString::fromLatin1(name));
    }

    // The channel widgets of the "DATA" page as laid out, top first; deleted widgets drop out
    // once the event loop ran.
    QList<ChannelWidget *> channelColumn() const;

    QString status() const;
    [[nodiscard]] bool waitForStatus(const QString &text, int timeoutMs = 5000) const;
    // The caption of output button index, "F<index + 1>\n<label>" once labelled.
    QString outputCaption(int index) const;
    // Sends an output label and waits until the window shows it: everything the controller sent
    // before has been handled then.
    [[nodiscard]] bool syncReplies(int timeoutMs = 5000);

    // What the client has sent up to now, taken from the scripted controller. The operator
    // presses START / STOP and the fixture waits for that line: the connection keeps order, so
    // everything before it is all the client wrote before. The marker itself is dropped.
    [[nodiscard]] bool takeSentSoFar(QByteArray &sent, int timeoutMs = 5000);

    // Runs action once the next modal dialog of type Dialog runs its own event loop; a dialog of
    // another type fails the test.
    template<typename Dialog> void whenModalShown(std::function<void(Dialog *)> action)
    {
        dialogs->whenShown([action](QDialog *shown) {
            if (auto *dialog = qobject_cast<Dialog *>(shown))
                action(dialog);
            else
                wrongDialog(shown);
        });
    }
    ModalDialogWatcher &modalDialogs() const { return *dialogs; }

private:
    [[noreturn]] static void missingChild(const QString &name);
    static void wrongDialog(QDialog *shown);

    // Declared in the order of construction; destroyed in reverse.
    std::unique_ptr<SettingsSandbox> settingsSandbox;
    std::unique_ptr<FakeController> scripted;
    std::unique_ptr<SimulatorProcess> simulated;
    std::unique_ptr<ModalDialogWatcher> dialogs;
    std::unique_ptr<MainWindow> mainWindow;
    int syncCount = 0;
};
