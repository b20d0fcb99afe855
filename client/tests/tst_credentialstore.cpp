// The remembered password at start-up: read without blocking the window, the first login made
// from the store's answer, a store that does not answer, and the window's end while the store and
// the controller still have something to say. What the store holds is checked with QtKeychain
// itself, under the service "Torvane" and the settings file's path as the entry.

#include "afterfirstpaint.h"
#include "credentialstore.h"
#include "fakecontroller.h"
#include "mainwindow.h"
#include "settingssandbox.h"
#include "testnet.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <optional>
#include <qt6keychain/keychain.h>

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
const QString controllerAddress = TestNet::addressText(TestNet::Host::CredentialStore);
// The child is told its controller's address rather than working it out anew.
const char childAddressVariable[] = "TORVANE_TEST_CONTROLLER";

QSettings clientSettings()
{
    return QSettings(QStringLiteral("VOSKA"), QStringLiteral("Torvane"));
}

QString account()
{
    return clientSettings().fileName();
}

// Runs one QtKeychain job to its end; its error.
QKeychain::Error runJob(QKeychain::Job *job)
{
    job->setInsecureFallback(false);
    job->setKey(account());
    QSignalSpy finished(job, &QKeychain::Job::finished);
    job->start();
    if (!finished.wait(30000))
        return QKeychain::OtherError;
    return job->error();
}

bool storePassword(const QString &password)
{
    auto *job = new QKeychain::WritePasswordJob(QStringLiteral("Torvane"), qApp);
    job->setTextData(password);
    return runJob(job) == QKeychain::NoError;
}

// The store's entry; an empty optional when there is none. The library runs its jobs one at a
// time, so this also waits for every job that the client started before.
std::optional<QString> storedPassword()
{
    auto *job = new QKeychain::ReadPasswordJob(QStringLiteral("Torvane"), qApp);
    if (runJob(job) != QKeychain::NoError)
        return std::nullopt;
    return job->textData();
}

QByteArray passwdLine(const QString &password)
{
    return "PASSWD " + QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256)
        + "\n";
}

// Records (and closes) every dialog that shows up, so that a test can tell that none opened and
// never hangs on a modal one.
class DialogWatch : public QObject
{
public:
    DialogWatch()
    {
        connect(&poll, &QTimer::timeout, this, [this] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible()) {
                    ++seen;
                    dialog->reject();
                }
            }
        });
        poll.start(5);
    }
    int seen = 0;

private:
    QTimer poll;
};

// Counts the paint events that reach a widget of its own, leaving them to it.
class PaintCount : public QObject
{
public:
    explicit PaintCount(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// A session bus that takes connections and never says a word: a store that does not answer.
class SilentBus
{
public:
    SilentBus()
    {
        server.listen(dir.filePath(QStringLiteral("bus")));
        QObject::connect(&server, &QLocalServer::newConnection, &server, [this] {
            while (QLocalSocket *peer = server.nextPendingConnection())
                peer->setParent(&server);
        });
    }
    QString address() const { return QStringLiteral("unix:path=") + server.fullServerName(); }

private:
    QTemporaryDir dir;
    QLocalServer server;
};

// The child of neverAnsweringStore, run with a silent bus: exits 0 when every check holds.
int silentStoreChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       qEnvironmentVariable("TORVANE_TEST_SANDBOX"));
    const QString address = qEnvironmentVariable(childAddressVariable);
    FakeController controller(address);
    if (!controller.isListening()) {
        fprintf(stderr, "cannot listen on \"%s\"\n", qPrintable(address));
        return 1;
    }
    clientSettings().setValue(QStringLiteral("ip"), address);
    const auto fail = [](const char *what) {
        fprintf(stderr, "%s\n", what);
        return 1;
    };

    QElapsedTimer built;
    built.start();
    MainWindow window;
    if (!window.isVisible() || built.elapsed() > 5000)
        return fail("the window was not shown at once");
    auto *store = window.findChild<CredentialStore *>();
    store->setAnswerTimeout(std::chrono::milliseconds(300));
    QSignalSpy answered(store, &CredentialStore::signal_readFinished);
    if (!answered.wait(10000))
        return fail("the store's read never ended");
    if (answered.first().first().value<CredentialStore::ReadOutcome>()
        != CredentialStore::ReadOutcome::NoAnswer)
        return fail("a silent store gave an answer");
    auto *passwdEdit = window.findChild<QLineEdit *>(QStringLiteral("passwdEdit"));
    if (!passwdEdit->text().isEmpty())
        return fail("the password field was filled");
    // The operator connects; an automatic connect would have come first.
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("connectButton")),
                      Qt::LeftButton);
    if (!controller.waitForClient())
        return fail("the operator's connect did not arrive");
    QTest::qWait(0);
    if (controller.connectionCount() != 1)
        return fail("the client connected without a password");
    return 0;
}
} // namespace

class TestCredentialStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void askedOnceTheWindowIsShown();
    void unpaintedWindowStillAsks();
    void firstLoginUsesTheStoresAnswer_data();
    void firstLoginUsesTheStoresAnswer();
    void operatorTextWinsOverALateAnswer();
    void answerWhileConnectedAbortsNothing();
    void neverAnsweringStore();
    void answerAfterTimeOutIsIgnored_data();
    void answerAfterTimeOutIsIgnored();
    void legacyPasswordMoves_data();
    void legacyPasswordMoves();
    void destructorHandlesNoReply();
    void noAnswerReachesADyingWindow();

private:
    std::unique_ptr<SettingsSandbox> sandbox;
    std::unique_ptr<FakeController> controller;
    std::unique_ptr<MainWindow> window;

    QLineEdit *passwdEdit() const
    {
        return window->findChild<QLineEdit *>(QStringLiteral("passwdEdit"));
    }
    CredentialStore *store() const { return window->findChild<CredentialStore *>(); }
};

void TestCredentialStore::init()
{
    sandbox = std::make_unique<SettingsSandbox>();
    controller = std::make_unique<FakeController>(controllerAddress);
    QVERIFY(controller->isListening());
    clientSettings().setValue(QStringLiteral("ip"), controllerAddress);
}

void TestCredentialStore::cleanup()
{
    window.reset();
    controller.reset();
    sandbox.reset();
}

// The store is asked once the window is shown, not while it is built; and only once, although
// both the first frame and the latest time for it come.
void TestCredentialStore::askedOnceTheWindowIsShown()
{
    QVERIFY(storePassword(QStringLiteral("s3cret")));
    window = std::make_unique<MainWindow>();
    QVERIFY(window->isVisible());
    QVERIFY(!store()->isReading());

    QSignalSpy answered(store(), &CredentialStore::signal_readFinished);
    QVERIFY(answered.wait());
    // Well past the latest time for the first frame, which began with the window.
    QTest::qWait(int(AfterFirstPaint::windowStartLatest.count() * 3 / 2));
    QCOMPARE(answered.size(), 1);
    QCOMPARE(passwdEdit()->text(), QStringLiteral("s3cret"));
}

// A window that is never painted (hidden at once, as a minimised one would be) does not wait for
// a first frame for ever: the store is asked and the pages are filled all the same.
void TestCredentialStore::unpaintedWindowStillAsks()
{
    QVERIFY(storePassword(QStringLiteral("s3cret")));
    window = std::make_unique<MainWindow>();
    window->hide();
    const PaintCount paints(window.get());
    QSignalSpy answered(store(), &CredentialStore::signal_readFinished);

    QVERIFY(answered.wait());
    QCOMPARE(passwdEdit()->text(), QStringLiteral("s3cret"));
    QVERIFY(QTest::qWaitFor(
        [this] { return window->findChild<QPushButton *>(QStringLiteral("addButton")); }));
    QCOMPARE(paints.count, 0);
}

void TestCredentialStore::firstLoginUsesTheStoresAnswer_data()
{
    QTest::addColumn<std::optional<QString>>("remembered");
    QTest::newRow("remembered password") << std::optional<QString>(QStringLiteral("s3cret"));
    QTest::newRow("remembered empty password") << std::optional<QString>(QString());
    QTest::newRow("non-ASCII password") << std::optional<QString>(QStringLiteral("Z\u00fcndung"));
    QTest::newRow("no entry") << std::optional<QString>();
}

void TestCredentialStore::firstLoginUsesTheStoresAnswer()
{
    QFETCH(std::optional<QString>, remembered);
    if (remembered)
        QVERIFY(storePassword(*remembered));

    window = std::make_unique<MainWindow>();
    QVERIFY(window->isVisible());
    // Nothing connects before the store has answered.
    QCOMPARE(controller->connectionCount(), 0);

    QVERIFY(controller->waitForClient());
    controller->send("HELLO controller\n");
    QVERIFY(controller->waitForBytes(40));
    QCOMPARE(controller->takeReceived(), passwdLine(remembered.value_or(QString())));
    QCOMPARE(passwdEdit()->text(), remembered.value_or(QString()));
    // Filling the field wrote nothing back and aborted nothing.
    QVERIFY(controller->hasClient());
    QCOMPARE(controller->connectionCount(), 1);
    window.reset();
    QCOMPARE(storedPassword(), remembered);
}

void TestCredentialStore::operatorTextWinsOverALateAnswer()
{
    QVERIFY(storePassword(QStringLiteral("remembered")));
    window = std::make_unique<MainWindow>();
    QSignalSpy answered(store(), &CredentialStore::signal_readFinished);
    // Typed before the event loop has run, so before any answer.
    QTest::keyClicks(passwdEdit(), QStringLiteral("typed"));

    QVERIFY(answered.wait());
    QCOMPARE(passwdEdit()->text(), QStringLiteral("typed"));
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("connectButton")),
                      Qt::LeftButton);
    QVERIFY(controller->waitForClient());
    QCOMPARE(controller->connectionCount(), 1);
    window.reset();
    QCOMPARE(storedPassword(), std::optional<QString>(QStringLiteral("typed")));
}

void TestCredentialStore::answerWhileConnectedAbortsNothing()
{
    QVERIFY(storePassword(QStringLiteral("s3cret")));
    window = std::make_unique<MainWindow>();
    QSignalSpy answered(store(), &CredentialStore::signal_readFinished);
    // The operator connects before the store has answered.
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("connectButton")),
                      Qt::LeftButton);
    QVERIFY(controller->waitForClient());

    QVERIFY(answered.wait());
    QCOMPARE(passwdEdit()->text(), QStringLiteral("s3cret"));
    controller->send("HELLO controller\n");
    QVERIFY(controller->waitForBytes(40));
    QCOMPARE(controller->takeReceived(), passwdLine(QStringLiteral("s3cret")));
    QVERIFY(controller->hasClient());
    QCOMPARE(controller->connectionCount(), 1);
}

void TestCredentialStore::neverAnsweringStore()
{
    SilentBus bus;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TORVANE_TEST_CHILD"), QStringLiteral("silent-store"));
    environment.insert(QStringLiteral("TORVANE_TEST_SANDBOX"), sandbox->path());
    environment.insert(QString::fromLatin1(childAddressVariable),
                       TestNet::addressText(TestNet::Host::CredentialStoreChild));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(QTest::qWaitFor([&child] { return child.state() == QProcess::NotRunning; }, 60000));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             child.readAllStandardError().constData());
}

void TestCredentialStore::answerAfterTimeOutIsIgnored_data()
{
    QTest::addColumn<bool>("keepWindow");
    QTest::newRow("window kept") << true;
    QTest::newRow("window gone before the answer") << false;
}

void TestCredentialStore::answerAfterTimeOutIsIgnored()
{
    QFETCH(bool, keepWindow);
    QVERIFY(storePassword(QStringLiteral("too-late")));
    window = std::make_unique<MainWindow>();
    // The read has not started yet (it waits for the first frame): it times out at once, well
    // before the store's several round trips can bring its answer.
    store()->setAnswerTimeout(std::chrono::milliseconds(0));
    QSignalSpy answered(store(), &CredentialStore::signal_readFinished);
    QVERIFY(answered.wait());
    QCOMPARE(answered.first().first().value<CredentialStore::ReadOutcome>(),
             CredentialStore::ReadOutcome::NoAnswer);
    if (!keepWindow)
        window.reset();

    // Waits for the late answer too: the library runs one job at a time.
    QCOMPARE(storedPassword(), std::optional<QString>(QStringLiteral("too-late")));
    QTest::qWait(0);
    if (keepWindow) {
        QCOMPARE(answered.size(), 1);
        QCOMPARE(passwdEdit()->text(), QString());
        QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("connectButton")),
                          Qt::LeftButton);
        QVERIFY(controller->waitForClient());
        QCOMPARE(controller->connectionCount(), 1);
    }
}

void TestCredentialStore::legacyPasswordMoves_data()
{
    QTest::addColumn<std::optional<QString>>("storedBefore");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("storedAfter");
    QTest::newRow("moved to an empty store")
        << std::optional<QString>() << QString() << QStringLiteral("old-secret");
    QTest::newRow("replaces the store's entry") << std::optional<QString>(QStringLiteral("other"))
                                                << QString() << QStringLiteral("old-secret");
    QTest::newRow("typed while it moves: the typed one is kept")
        << std::optional<QString>() << QStringLiteral("new") << QStringLiteral("old-secretnew");
}

void TestCredentialStore::legacyPasswordMoves()
{
    QFETCH(std::optional<QString>, storedBefore);
    QFETCH(QString, typed);
    QFETCH(QString, storedAfter);
    if (storedBefore)
        QVERIFY(storePassword(*storedBefore));
    clientSettings().setValue(QStringLiteral("pass"), QStringLiteral("old-secret"));

    window = std::make_unique<MainWindow>();
    // While it is in the settings it is the password: no wait for the store.
    QCOMPARE(passwdEdit()->text(), QStringLiteral("old-secret"));
    if (!typed.isEmpty()) {
        passwdEdit()->setFocus();
        QTest::keyClick(passwdEdit(), Qt::Key_End);
        QTest::keyClicks(passwdEdit(), typed);
    } else {
        QVERIFY(controller->waitForClient());
        controller->send("HELLO controller\n");
        QVERIFY(controller->waitForBytes(40));
        QCOMPARE(controller->takeReceived(), passwdLine(QStringLiteral("old-secret")));
    }
    window.reset();

    QVERIFY(!clientSettings().contains(QStringLiteral("pass")));
    QCOMPARE(storedPassword(), std::optional<QString>(storedAfter));
}

void TestCredentialStore::destructorHandlesNoReply()
{
    window = std::make_unique<MainWindow>();
    QVERIFY(controller->waitForClient());
    QVERIFY(controller->logIn());
    QVERIFY(controller->waitForText("OUTPUT-LABEL 7\n"));
    controller->takeReceived();

    DialogWatch dialogs;
    // A write is still running when the window goes, and replies wait in the socket: one that
    // would open the picker, one that would answer with the digest.
    store()->write(QStringLiteral("last"));
    controller->send("LIST-CHANNELS a:Alpha;b:Beta\nHELLO controller\n");
    window.reset();

    QVERIFY(controller->waitForClientGone());
    QCOMPARE(dialogs.seen, 0);
    QCOMPARE(controller->received(), QByteArray());
    QCOMPARE(storedPassword(), std::optional<QString>(QStringLiteral("last")));
}

// The window goes while a read runs, with a write queued behind it: the read's answer comes
// while the destructor awaits the write, and must not reach the window.
void TestCredentialStore::noAnswerReachesADyingWindow()
{
    QVERIFY(storePassword(QStringLiteral("s3cret")));
    window = std::make_unique<MainWindow>();
    // Asked here rather than at the first frame, so that it surely runs still.
    store()->startRead();
    store()->write(QStringLiteral("last"));
    window.reset();

    // The answer would have filled the field and made the window's first connect.
    QCOMPARE(controller->countQueuedConnections(), 0);
    QCOMPARE(storedPassword(), std::optional<QString>(QStringLiteral("last")));
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariable("TORVANE_TEST_CHILD") == QLatin1String("silent-store"))
        return silentStoreChild(argc, argv);
    QApplication app(argc, argv);
    TestCredentialStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_credentialstore.moc"
