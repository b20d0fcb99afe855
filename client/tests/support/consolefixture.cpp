/*
 * A test fixture that owns a settings sandbox, an optional scripted controller or simulator, a
 * modal-dialog watcher and the main window. The start methods store the controller's address in
 * the client settings before the window is built, because the window connects there at start.
 * startWindow then waits for the window to show, for its later pages and for the credential
 * store's answer. syncReplies and takeSentSoFar use round trips on the one ordered connection as
 * fences: an output label sent down, and a START / STOP line sent up.
 */
#include "consolefixture.h"

#include "channelwidget.h"
#include "credentialstore.h"
#include "ownwait.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {
const QByteArray markerLine = QByteArrayLiteral("START-STOP\n");
// The output button that syncReplies relabels; once handled, its caption reads "F8\n" followed by
// the mark.
constexpr int syncButtonIndex = 7;
// Longer than the store's own time-out, which ends every read.
constexpr int storeAnswerTimeoutMs = 30000;
} // namespace

ConsoleFixture::ConsoleFixture()
    : settingsSandbox(std::make_unique<SettingsSandbox>()),
      dialogs(std::make_unique<ModalDialogWatcher>())
{ }

ConsoleFixture::~ConsoleFixture()
{
    closeWindow();
}

QSettings ConsoleFixture::clientSettings()
{
    return QSettings(QStringLiteral("VOSKA"), QStringLiteral("Torvane"));
}

QString ConsoleFixture::clientSettingsText() const
{
    QFile file(settingsSandbox->clientSettingsFile());
    // An absent or unreadable file gives an empty text, which reads as nothing stored.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void ConsoleFixture::storeAddress(const QString &ip)
{
    QSettings settings = clientSettings();
    settings.setValue(QStringLiteral("ip"), ip);
    // sync writes to disk now, so a window built next, or the file text read back, sees the
    // address.
    settings.sync();
}

bool ConsoleFixture::storePassword(const QString &password)
{
    return CredentialStore(clientSettings().fileName()).writeAndWait(password);
}

FakeController &ConsoleFixture::startController(const QHostAddress &address)
{
    // The old controller is destroyed before the new one is made, so its server frees the port
    // that the new one listens on.
    scripted.reset();
    scripted = std::make_unique<FakeController>(address);
    storeAddress(address.toString());
    return *scripted;
}

FakeController &ConsoleFixture::controller() const
{
    if (!scripted)
        qFatal("the fixture has no scripted controller");
    return *scripted;
}

bool ConsoleFixture::startSimulator(const QString &program, const QHostAddress &address,
                                    const QString &password)
{
    simulated = std::make_unique<SimulatorProcess>(program, address.toString(), password);
    storeAddress(address.toString());
    // A failed password store skips the wait for the simulator.
    return storePassword(password) && simulated->waitUntilListening();
}

SimulatorProcess &ConsoleFixture::simulator() const
{
    if (!simulated)
        qFatal("the fixture has no simulator");
    return *simulated;
}

bool ConsoleFixture::startWindow()
{
    closeWindow();
    // The window asks the credential store after its first frame and makes its first connect
    // once the store has answered; a password still under the older settings key is used at once.
    const bool asksStore = !clientSettings().contains(QStringLiteral("pass"));
    // The spy is attached right after construction, before any event loop runs, so an answer given
    // after the first frame cannot be missed.
    auto *store = buildWindow()->findChild<CredentialStore *>();
    QSignalSpy answered(store, &CredentialStore::signal_readFinished);
    if (!waitOnOwnTime([this] { return mainWindow->isVisible(); }))
        return false;
    // The pages the first frame does not show are filled in right after it.
    if (!waitOnOwnTime(
            [this] { return mainWindow->findChild<QWidget *>(QStringLiteral("addButton")); }))
        return false;
    // The spy may already hold the answer from the waits above; only if it does not is there a
    // further wait, of up to 30 s.
    return !asksStore || !answered.isEmpty() || answered.wait(storeAnswerTimeoutMs);
}

MainWindow *ConsoleFixture::buildWindow()
{
    // Any old window is destroyed before the new one is built, so only one window exists at a
    // time.
    closeWindow();
    mainWindow = std::make_unique<MainWindow>();
    return mainWindow.get();
}

void ConsoleFixture::closeWindow()
{
    mainWindow.reset();
}

bool ConsoleFixture::logIn(bool accept)
{
    // Nothing is sent if no client connects; a refused login also ends in a status, which is
    // awaited.
    if (!controller().waitForClient() || !controller().logIn(accept))
        return false;
    return waitForStatus(accept ? QStringLiteral("Connected ADMIN")
                                : QStringLiteral("Connected WRONG PASSWORD"));
}

bool ConsoleFixture::startLoggedIn()
{
    // The awaited label request marks the end of start-up traffic; takeReceived then drops it,
    // together with the login, so later takes start clean.
    if (!startWindow() || !logIn() || !controller().waitForText("OUTPUT-LABEL 7\n"))
        return false;
    controller().takeReceived();
    return true;
}

QList<ChannelWidget *> ConsoleFixture::channelColumn() const
{
    QList<ChannelWidget *> widgets;
    auto *layout = child<QVBoxLayout>("dataLayout");
    for (int i = 0; layout && i < layout->count(); ++i) {
        // Only channel widgets count; spacers and other layout items are skipped.
        if (auto *widget = qobject_cast<ChannelWidget *>(layout->itemAt(i)->widget()))
            widgets.append(widget);
    }
    return widgets;
}

QString ConsoleFixture::status() const
{
    return child<QLabel>("statusLabel")->text();
}

bool ConsoleFixture::waitForStatus(const QString &text, int timeoutMs) const
{
    return waitOnOwnTime([this, &text] { return status() == text; }, timeoutMs);
}

QString ConsoleFixture::outputCaption(int index) const
{
    // Buttons are named from 1, so index 0 is outputButton1.
    return child<QPushButton>(QStringLiteral("outputButton%1").arg(index + 1))->text();
}

bool ConsoleFixture::syncReplies(int timeoutMs)
{
    // A fresh mark on each call, so a caption left by an earlier sync cannot satisfy this wait.
    const QString mark = QStringLiteral("sync%1").arg(++syncCount);
    controller().send("OUTPUT-LABEL " + QByteArray::number(syncButtonIndex) + ' ' + mark.toUtf8()
                      + '\n');
    // With syncCount 3, the line sent is "OUTPUT-LABEL 7 sync3\n" and the awaited caption is
    // "F8\nsync3".
    const QString expected = QStringLiteral("F%1\n").arg(syncButtonIndex + 1) + mark;
    return waitOnOwnTime([this, &expected] { return outputCaption(syncButtonIndex) == expected; },
                         timeoutMs);
}

bool ConsoleFixture::takeSentSoFar(QByteArray &sent, int timeoutMs)
{
    auto *marker = child<QPushButton>("startStopButton");
    if (!marker->isEnabled()) {
        qWarning("the marker button is disabled: the window is not logged in");
        return false;
    }
    // Markers left from earlier presses are counted, so the wait sees only the new one.
    const qsizetype markersBefore = controller().received().count(markerLine);
    QTest::mouseClick(marker, Qt::LeftButton);
    if (!waitOnOwnTime(
            [this, markersBefore] {
                return controller().received().count(markerLine) > markersBefore;
            },
            timeoutMs))
        return false;
    // The first marker after those that were there already is ours.
    const QByteArray received = controller().received();
    // at starts one marker length before 0 so the first search begins at 0, and the loop runs
    // markersBefore + 1 times. With the 11-byte marker at 5 and 40 and markersBefore 1, the
    // searches start at 0 and 16, giving 40.
    qsizetype at = -qsizetype(markerLine.size());
    for (qsizetype seen = 0; seen <= markersBefore; ++seen)
        at = received.indexOf(markerLine, at + markerLine.size());
    // Takes everything up to and including that marker and leaves later bytes for the next take;
    // chop then removes the marker.
    sent = controller().takeReceived(at + markerLine.size());
    sent.chop(markerLine.size());
    return true;
}

void ConsoleFixture::missingChild(const QString &name)
{
    qFatal("the window has no child named %s", qPrintable(name));
}

void ConsoleFixture::wrongDialog(QDialog *shown)
{
    // qFail records the failure without leaving this callback; rejecting then closes the dialog so
    // its event loop returns and the test goes on.
    QTest::qFail(qPrintable(QStringLiteral("an unexpected dialog was shown: %1")
                                .arg(QString::fromLatin1(shown->metaObject()->className()))),
                 __FILE__, __LINE__);
    shown->reject();
}
