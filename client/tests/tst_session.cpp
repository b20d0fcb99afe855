// The session with a controller: login, status line, run controls and the reply reader, against a
// scripted controller on a loopback address of this suite's own.

#include "consolefixture.h"
#include "messagecapture.h"
#include "ownwait.h"
#include "silentlistener.h"

#include <QCryptographicHash>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {
// The fixture starts its scripted controller on controllerAddress; refusedConnect expects a
// refused connect at refusingAddress, and connectTimesOut puts a SilentListener on silentAddress.
const QHostAddress controllerAddress = TestNet::address(TestNet::Host::Session);
const QHostAddress silentAddress = TestNet::address(TestNet::Host::SessionSilent);
const QHostAddress refusingAddress = TestNet::address(TestNet::Host::SessionRefusing);

// How the window's connect logs a failure to reach address.
QString connectionError(const QHostAddress &address, const char *reason)
{
    // Builds the exact debug text the tests compare against: for a given address and the reason
    // "Socket operation timed out", it yields connection error QHostAddress("<address>") "Socket
    // operation timed out", with the address's own string form.
    return QStringLiteral("connection error QHostAddress(\"%1\") \"%2\"")
        .arg(address.toString(), QLatin1String(reason));
}

// Counts the style changes of the object it watches: each style sheet set on a widget, even the
// one it has, polishes it anew and sends one.
class StyleChangeCounter : public QObject
{
public:
    using QObject::QObject;
    // Left public so a test can read it after the events it counts; it starts at zero once the
    // filter is installed.
    int count = 0;

protected:
    // Returning false lets every event, StyleChange included, still reach the watched widget, so
    // counting never changes what the widget does.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++count;
        return false;
    }
};

// A password whose digest holds a line feed, found by trying.
QString passwordWithLineFeedInDigest()
{
    // The loop has no bound and ends only on a hit, trying pw0, pw1 and so on. A SHA-256 digest is
    // 32 raw bytes, so roughly one candidate in eight holds a 0x0A byte.
    for (int i = 0;; ++i) {
        const QString candidate = QStringLiteral("pw%1").arg(i);
        if (QCryptographicHash::hash(candidate.toUtf8(), QCryptographicHash::Sha256).contains('\n'))
            return candidate;
    }
}
} // namespace

// Each test function and each data row runs against a fresh ConsoleFixture, created in init and
// destroyed in cleanup, so no connection, window or settings state carries over between rows.
class TestSession : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and every data row. A QVERIFY failing here
    // fails that row before it runs.
    void init();
    // Resetting the fixture tears down the window and the scripted controller, so the next row's
    // controller can bind the same address again.
    void cleanup();

    void loginSendsDigestThenLabels_data();
    void loginSendsDigestThenLabels();
    void pageAndRunModeLines();
    void stepLinesRepeatWhileHeld();
    void outputLines();
    void labelBurstKeepsCaptionStyle();
    void replyBeforeTheFirstFrame();
    void reader_data();
    void reader();
    void overlongLineIsDropped();
    void refusedConnect();
    void connectTimesOut();
    void controllerClosesConnection();
    void wrongPasswordKeepsConnection();
    void connectWhileLoggedIn();
    void editingFieldsDropsConnection_data();
    void editingFieldsDropsConnection();

private:
    // Looks up a child of the window by object name through the fixture; the tests call it only
    // with names they expect to exist.
    template<typename T> T *child(const char *name) const { return console->child<T>(name); }
    template<typename T> T *child(const QString &name) const { return console->child<T>(name); }
    FakeController &controller() const { return console->controller(); }
    QString status() const { return console->status(); }
    // True only when every page of mainTabs and the start/stop button are enabled.
    bool controlsEnabled() const;
    QTimer *pollingTimer() const { return child<QTimer>("dataPollingTimer"); }

    // Sole owner of the fixture; the helpers above dereference it, so they are valid only between
    // init and cleanup.
    std::unique_ptr<ConsoleFixture> console;
};

void TestSession::init()
{
    console = std::make_unique<ConsoleFixture>();
    QVERIFY(console->startController(controllerAddress).isListening());
}

void TestSession::cleanup()
{
    console.reset();
}

bool TestSession::controlsEnabled() const
{
    auto *tabs = child<QTabWidget>("mainTabs");
    bool pagesEnabled = true;
    // Page 0 is checked in the return expression, so the loop starts at 1; with a single page it
    // does not run at all.
    for (int page = 1; page < tabs->count(); ++page)
        pagesEnabled = pagesEnabled && tabs->widget(page)->isEnabled();
    return tabs->widget(0)->isEnabled() && pagesEnabled
        && child<QPushButton>("startStopButton")->isEnabled();
}

void TestSession::loginSendsDigestThenLabels_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("typed password") << QStringLiteral("bench");
    // A null QString turns into empty UTF-8, so this row expects the digest of zero bytes.
    QTest::newRow("empty password") << QString();
    QTest::newRow("digest holding a line feed") << passwordWithLineFeedInDigest();
}

void TestSession::loginSendsDigestThenLabels()
{
    QFETCH(QString, password);
    QVERIFY(console->startWindow());
    // The change to the password field drops the connection, which the comment below relies on.
    child<QLineEdit>("passwdEdit")->setText(password);
    // Editing the password dropped the connection; connect again as the operator would. The
    // greeting must reach the new connection, not the dropped one, which the controller may not
    // have seen closed yet: the connect has returned, so the new one is queued by now.
    const int connectionsBefore = controller().countQueuedConnections();
    QTest::mouseClick(child<QPushButton>("connectButton"), Qt::LeftButton);
    QVERIFY(waitOnOwnTime([this, connectionsBefore] {
        return controller().countQueuedConnections() > connectionsBefore
            && controller().hasClient();
    }));
    // The socket is connected, but the status line still reads Disconnected until the controller's
    // greeting arrives.
    QCOMPARE(status(), QStringLiteral("Disconnected"));
    // Discards anything received before the greeting, so the next comparison sees only what the
    // greeting triggers.
    controller().takeReceived();

    controller().send("HELLO controller\n");
    // Forty bytes is exactly one digest line: 7 for "PASSWD ", 32 for the raw SHA-256 bytes and 1
    // for the line feed.
    QVERIFY(controller().waitForBytes(40));
    // Anything written after the digest line shows up in the next comparison.
    QByteArray expected = "PASSWD "
        + QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256) + "\n";
    // The digest goes out as raw bytes. In the line-feed row the expected line holds a 0x0A inside
    // the digest, so any escaping or splitting of the digest would fail this comparison.
    QCOMPARE(controller().takeReceived(), expected);
    QCOMPARE(status(), QStringLiteral("Connected"));
    QCOMPARE(child<QLabel>("statusLabel")->styleSheet(),
             QStringLiteral("background-color: #4dff4d;"));
    // Greeted but not yet accepted, the client keeps every control disabled.
    QVERIFY(!controlsEnabled());

    controller().send("PASSWD OK\n");
    // Waiting for the eighth request is enough: the connection keeps order, so the first seven
    // have arrived by then.
    QVERIFY(controller().waitForText("OUTPUT-LABEL 7\n"));
    QByteArray sent;
    QVERIFY(console->takeSentSoFar(sent));
    QCOMPARE(sent,
             QByteArray("OUTPUT-LABEL 0\nOUTPUT-LABEL 1\nOUTPUT-LABEL 2\nOUTPUT-LABEL 3\n"
                        "OUTPUT-LABEL 4\nOUTPUT-LABEL 5\nOUTPUT-LABEL 6\nOUTPUT-LABEL 7\n"));
    QCOMPARE(status(), QStringLiteral("Connected ADMIN"));
    QCOMPARE(child<QLabel>("statusLabel")->styleSheet(),
             QStringLiteral("background-color: #4dff4d;"));
    QVERIFY(controlsEnabled());
    QVERIFY(pollingTimer()->isActive());
    // Once logged in, the client polls for data every 100 ms.
    QCOMPARE(pollingTimer()->interval(), 100);
}

void TestSession::pageAndRunModeLines()
{
    QVERIFY(console->startLoggedIn());
    auto *tabs = child<QTabWidget>("mainTabs");
    // Six page changes yield four TAB lines in the expected text below, so not every page sends
    // one.
    for (const int page : { 1, 3, 2, 4, 0, 3 })
        tabs->setCurrentIndex(page);
    auto *runTabs = child<QTabWidget>("runTabs");
    // Run modes 1, 2, 3 and 0 map in that order to TORQUE-JOINED, SPEED, ACC and BRAKE-OFF.
    for (const int mode : { 1, 2, 3, 0 })
        runTabs->setCurrentIndex(mode);
    QVERIFY(controller().waitForText("SET MODE BRAKE-OFF\n"));
    QCOMPARE(
        controller().takeReceived(),
        QByteArray("TAB RUN\nTAB RUN\nTAB ANALYZE\nTAB RUN\n"
                   "SET MODE TORQUE-JOINED\nSET MODE SPEED\nSET MODE ACC\nSET MODE BRAKE-OFF\n"));

    // With the socket closed, neither sends anything (and nothing is queued for a later
    // connection, nor does one come).
    child<QLineEdit>("ipAddrEdit")->setText(QStringLiteral("x"));
    // These two changes happen after the address edit has closed the socket.
    tabs->setCurrentIndex(1);
    runTabs->setCurrentIndex(2);
    QVERIFY(controller().waitForClientGone());
    // A count of one means the controller has seen only the first connection; the client did not
    // reconnect on its own.
    QCOMPARE(controller().countQueuedConnections(), 1);
    QCOMPARE(controller().received(), QByteArray());
}

void TestSession::stepLinesRepeatWhileHeld()
{
    QVERIFY(console->startLoggedIn());
    child<QTabWidget>("mainTabs")->setCurrentIndex(3);
    auto *runTabs = child<QTabWidget>("runTabs");
    runTabs->setCurrentIndex(2);
    QVERIFY(controller().waitForText("SET MODE SPEED\n"));
    controller().takeReceived();

    // The test assumes findChildren returns the speed page's four buttons in the order of the
    // directions list.
    const QList<QPushButton *> buttons = runTabs->widget(2)->findChildren<QPushButton *>();
    QCOMPARE(buttons.size(), 4);
    const QList<QByteArray> directions { "UPUP", "UP", "DOWN", "DOWNDOWN" };
    QByteArray expected;
    for (int i = 0; i < 4; ++i) {
        QTest::mouseClick(buttons[i], Qt::LeftButton);
        expected += "STEP SPEED " + directions[i] + "\n";
    }
    // The four lines take 16 + 14 + 16 + 20 = 66 bytes, because "STEP SPEED " is 11 bytes plus the
    // direction and the line feed.
    QVERIFY(controller().waitForBytes(expected.size()));
    QCOMPARE(controller().takeReceived(), expected);

    // Held: the line repeats until the button is let go, and once more on release.
    QTest::mousePress(buttons[3], Qt::LeftButton);
    // Two repeats must arrive within 3000 ms while the button stays held.
    QVERIFY(controller().waitForText("STEP SPEED DOWNDOWN\nSTEP SPEED DOWNDOWN\n", 3000));
    QTest::mouseRelease(buttons[3], Qt::LeftButton);
    QByteArray held;
    QVERIFY(console->takeSentSoFar(held));
    // At least two lines while held and one more on release.
    QVERIFY(held.count("STEP SPEED DOWNDOWN\n") >= 3);
    // Each line is 20 bytes, since sizeof counts the terminating null, hence the -1. Equal sizes
    // prove nothing but DOWNDOWN lines were sent.
    QCOMPARE(held.size(),
             held.count("STEP SPEED DOWNDOWN\n") * qsizetype(sizeof "STEP SPEED DOWNDOWN\n" - 1));
}

void TestSession::outputLines()
{
    QVERIFY(console->startLoggedIn());
    child<QTabWidget>("mainTabs")->setCurrentIndex(1);
    QVERIFY(controller().waitForText("TAB RUN\n"));
    controller().takeReceived();

    auto *f1 = child<QPushButton>("outputButton1");
    auto *f4 = child<QPushButton>("outputButton4");
    // Label index 3 targets outputButton4, whose caption becomes "F4", a line feed and the label.
    controller().send("OUTPUT-LABEL 3 Horn\n");
    QVERIFY(waitOnOwnTime([f4] { return f4->text() == QLatin1String("F4\nHorn"); }));
    QCOMPARE(f4->styleSheet(), QStringLiteral("font-size: 12pt"));
    // %20 in a label is decoded to a space.
    controller().send("OUTPUT-LABEL 3 Fan%20one\n");
    QVERIFY(waitOnOwnTime([f4] { return f4->text() == QLatin1String("F4\nFan one"); }));

    // Press and release each send their own KEY line, and the sent bytes show them in that order.
    QTest::mousePress(f1, Qt::LeftButton);
    QTest::mouseRelease(f1, Qt::LeftButton);
    QTest::mousePress(f4, Qt::LeftButton);
    QTest::mouseRelease(f4, Qt::LeftButton);
    const QByteArray expected = "KEY PRESS F1\nKEY RELEASE F1\nKEY PRESS F4\nKEY RELEASE F4\n";
    QByteArray sent;
    QVERIFY(console->takeSentSoFar(sent));
    QCOMPARE(sent, expected);

    QTest::mouseClick(child<QPushButton>("analyzeButton"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("startStopButton"), Qt::LeftButton);
    QVERIFY(controller().waitForText("START-STOP\n"));
    // The analyze and start/stop buttons each send one bare line.
    QCOMPARE(controller().takeReceived(), QByteArray("ANALYZE\nSTART-STOP\n"));
}

// A burst of labels for one button ends with its last one shown, and the caption's style sheet,
// already set, is not set (parsed and polished) again for any of them.
void TestSession::labelBurstKeepsCaptionStyle()
{
    QVERIFY(console->startLoggedIn());
    auto *f4 = child<QPushButton>("outputButton4");
    controller().send("OUTPUT-LABEL 3 Horn\n");
    QVERIFY(waitOnOwnTime([f4] { return f4->text() == QLatin1String("F4\nHorn"); }));

    StyleChangeCounter styleChanges;
    // Installed only after the first label has set the caption style, so the count covers the
    // burst alone.
    f4->installEventFilter(&styleChanges);
    QByteArray burst;
    constexpr int labels = 200;
    for (int label = 1; label <= labels; ++label)
        burst += "OUTPUT-LABEL 3 Fan" + QByteArray(label % 7 + 1, 'x') + QByteArray::number(label)
            + '\n';
    controller().send(burst);
    // For label 200, 200 % 7 is 4, so the last caption is "F4", a line feed, then Fan, five x's
    // and 200.
    const QString last = QStringLiteral("F4\nFan") + QString(labels % 7 + 1, QLatin1Char('x'))
        + QString::number(labels);
    QVERIFY(waitOnOwnTime([f4, &last] { return f4->text() == last; }));
    // Zero shows that the client skips re-setting an unchanged style sheet, since even setting the
    // same sheet would be counted.
    QCOMPARE(styleChanges.count, 0);
    QCOMPARE(f4->styleSheet(), QStringLiteral("font-size: 12pt"));
}

// A reply can come before the window's first frame (here there is none: the window is hidden at
// once). The pages it reaches into are filled before it is handled.
void TestSession::replyBeforeTheFirstFrame()
{
    MainWindow *window = console->buildWindow();
    // Hiding the window at once means it never paints a frame before the reply arrives.
    window->hide();
    child<QPushButton>("connectButton")->click();
    QVERIFY(controller().waitForClient());
    // The button must not exist yet when the client connects. The message is shown only if it
    // already does.
    QVERIFY2(!window->findChild<QPushButton *>(QStringLiteral("outputButton4")),
             "the pages were filled before the reply came");

    controller().send("OUTPUT-LABEL 3 Horn\n");
    // After the reply the button exists and carries the label, so handling the reply filled the
    // pages first.
    QVERIFY(waitOnOwnTime([window] {
        const auto *f4 = window->findChild<QPushButton *>(QStringLiteral("outputButton4"));
        return f4 && f4->text() == QLatin1String("F4\nHorn");
    }));
}

void TestSession::reader_data()
{
    QTest::addColumn<QList<QByteArray>>("segments");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("caption4");
    const QString f4 = QStringLiteral("F4");
    using Segments = QList<QByteArray>;
    // A HELLO with no word after it leaves the status Disconnected, while "HELLO " with an empty
    // word connects.
    QTest::newRow("bare HELLO") << Segments { "HELLO\n" } << "Disconnected" << QStringList() << f4;
    QTest::newRow("HELLO with an empty word")
        << Segments { "HELLO \n" } << "Connected" << QStringList() << f4;
    QTest::newRow("bare PASSWD") << Segments { "HELLO x\nPASSWD\n" } << "Connected" << QStringList()
                                 << f4;
    // The carriage return makes the word "OK\r", which counts as a refusal, not an acceptance.
    QTest::newRow("PASSWD OK with CR is a refusal")
        << Segments { "HELLO x\nPASSWD OK\r\n" } << "Connected WRONG PASSWORD" << QStringList()
        << f4;
    QTest::newRow("PASSWD with two spaces is a refusal")
        << Segments { "HELLO x\nPASSWD  OK\n" } << "Connected WRONG PASSWORD" << QStringList()
        << f4;
    // Only the first word after PASSWD is checked, so extra words still log in.
    QTest::newRow("PASSWD OK with extra words")
        << Segments { "HELLO x\nPASSWD OK and more\n" } << "Connected ADMIN" << QStringList() << f4;
    // Handled in one slice: the last reply has the say.
    QTest::newRow("refusal after an acceptance")
        << Segments { "HELLO x\nPASSWD OK\nPASSWD NO\n" } << "Connected WRONG PASSWORD"
        << QStringList() << f4;
    QTest::newRow("acceptance after a refusal") << Segments { "HELLO x\nPASSWD NO\nPASSWD OK\n" }
                                                << "Connected ADMIN" << QStringList() << f4;
    // Names match case-sensitively and as whole words: hello, GREETINGS and HELLOx are all ignored
    // without any message.
    QTest::newRow("unknown and lower-case names")
        << Segments { "hello x\nGREETINGS x\nHELLOx y\n" } << "Disconnected" << QStringList() << f4;
    QTest::newRow("short lines")
        << Segments { "LIST-CHANNELS\nCHANNEL-SETUP k\nCHANNEL k\nOUTPUT-LABEL 3\n" }
        << "Disconnected"
        << QStringList { "Invalid LIST-CHANNELS response", "Invalid CHANNEL-SETUP response",
                         "Invalid CHANNEL response", "Invalid OUTPUT-LABEL response" }
        << f4;
    // A comma does not parse as a decimal point; the name's %20 is still decoded in the message.
    QTest::newRow("decimal comma")
        << Segments { "CHANNEL a%20b 1,5\n" } << "Disconnected"
        << QStringList { "Error parsing value for channel \"a b\"" } << f4;
    QTest::newRow("two spaces before the value")
        << Segments { "CHANNEL  k\n" } << "Disconnected"
        << QStringList { "Error parsing value for channel \"\"" } << f4;
    QTest::newRow("reply split over segments")
        << Segments { "HEL", "LO x", "\n" } << "Connected" << QStringList() << f4;
    QTest::newRow("label in the same segment as the greeting")
        << Segments { "HELLO x\nOUTPUT-LABEL 3 Horn\n" } << "Connected" << QStringList()
        << "F4\nHorn";
    // Indices 8 and -1 are out of range, x is not a number, and an empty label is ignored; all
    // four leave the caption as F4 and log nothing.
    QTest::newRow("bad indices and empty label")
        << Segments { "OUTPUT-LABEL 8 A\nOUTPUT-LABEL -1 B\nOUTPUT-LABEL x C\nOUTPUT-LABEL 3 \n" }
        << "Disconnected" << QStringList() << f4;
    // Only the line feed ends a label line, so a carriage return stays in the caption.
    QTest::newRow("label keeps its CR") << Segments { "OUTPUT-LABEL 3 Horn\r\n" } << "Disconnected"
                                        << QStringList() << "F4\nHorn\r";
}

void TestSession::reader()
{
    QFETCH(QList<QByteArray>, segments);
    QFETCH(QString, status);
    QFETCH(QStringList, messages);
    QFETCH(QString, caption4);
    QVERIFY(console->startWindow());
    QVERIFY(controller().waitForClient());
    MessageCapture capture;
    // Each segment is sent and read on its own, so the split row checks that partial lines are
    // kept until their line feed arrives.
    for (const QByteArray &segment : segments) {
        controller().send(segment);
        // Loopback delivers a flushed write at once: one turn of the event loop lets the client
        // read each segment on its own.
        QCoreApplication::processEvents();
    }
    // The connection keeps order, so once label 7 shows, every segment before it has been handled.
    controller().send("OUTPUT-LABEL 7 end\n");
    QVERIFY(
        waitOnOwnTime([this] { return console->outputCaption(7) == QLatin1String("F8\nend"); }));

    QCOMPARE(this->status(), status);
    QCOMPARE(capture.debugMessages(), messages);
    QCOMPARE(child<QPushButton>("outputButton4")->text(), caption4);
    // No row's input closes the connection.
    QVERIFY(controller().hasClient());
}

void TestSession::overlongLineIsDropped()
{
    QVERIFY(console->startWindow());
    QVERIFY(controller().waitForClient());
    MessageCapture capture;
    // One byte over 16 MiB (16777216) with no line feed, so the client must drop this line.
    const QByteArray junk(16 * 1024 * 1024 + 1, 'x');
    controller().send(junk);
    // The line feed ends the dropped line, and the HELLO after it is still parsed normally.
    controller().send("\nHELLO x\n");
    QVERIFY(console->waitForStatus(QStringLiteral("Connected"), 20000));
    QCOMPARE(capture.debugMessages(), QStringList { "Line longer than 16777216 bytes dropped" });
    QVERIFY(controller().hasClient());
}

void TestSession::refusedConnect()
{
    MessageCapture capture;
    // Stored before the window starts, so the window's first connect goes to this address.
    console->storeAddress(refusingAddress.toString());
    QVERIFY(console->startWindow());
    QVERIFY(console->waitForStatus(QStringLiteral("Disconnected (ERROR)")));
    // A failed connect turns the status label red, where success turned it green.
    QCOMPARE(child<QLabel>("statusLabel")->styleSheet(),
             QStringLiteral("background-color: #ff4d4d;"));
    QCOMPARE(capture.debugMessages(),
             (QStringList { QStringLiteral("Socket error \"Connection refused\""),
                            connectionError(refusingAddress, "Connection refused") }));
    QVERIFY(!controlsEnabled());
}

void TestSession::connectTimesOut()
{
    SilentListener silent(silentAddress);
    QVERIFY(silent.isSilent());
    MessageCapture capture;
    console->storeAddress(silentAddress.toString());
    QVERIFY(console->startWindow());
    // Waits up to 10000 ms for the connect timeout's message.
    QVERIFY(waitOnOwnTime([&capture] { return !capture.debugMessages().isEmpty(); }, 10000));
    // A timeout leaves plain Disconnected, without the (ERROR) that a refusal shows.
    QCOMPARE(status(), QStringLiteral("Disconnected"));
    QCOMPARE(capture.debugMessages(),
             QStringList { connectionError(silentAddress, "Socket operation timed out") });
}

void TestSession::controllerClosesConnection()
{
    QVERIFY(console->startLoggedIn());
    QVERIFY(pollingTimer()->isActive());
    MessageCapture capture;
    controller().closeClient();
    QVERIFY(console->waitForStatus(QStringLiteral("Disconnected")));
    QCOMPARE(capture.debugMessages(),
             QStringList { "Socket error \"The remote host closed the connection\"" });
    // Losing the connection stops polling and disables the controls.
    QVERIFY(!pollingTimer()->isActive());
    QVERIFY(!controlsEnabled());
}

void TestSession::wrongPasswordKeepsConnection()
{
    QVERIFY(console->startLoggedIn());
    controller().send("PASSWD NO\n");
    // A refusal while logged in disables the controls but keeps both the socket and the polling.
    QVERIFY(console->waitForStatus(QStringLiteral("Connected WRONG PASSWORD")));
    QVERIFY(!controlsEnabled());
    QVERIFY(controller().hasClient());
    QVERIFY(pollingTimer()->isActive());
}

void TestSession::connectWhileLoggedIn()
{
    QVERIFY(console->startLoggedIn());
    QTest::mouseClick(child<QPushButton>("connectButton"), Qt::LeftButton);
    // The click drops the session at once, before the new connection is made.
    QCOMPARE(status(), QStringLiteral("Disconnected"));
    QVERIFY(!controlsEnabled());
    QVERIFY(!pollingTimer()->isActive());
    // A second connection at the controller shows the client reconnected, and the next line logs
    // in on it.
    QVERIFY(waitOnOwnTime([this] { return controller().connectionCount() == 2; }));
    QVERIFY(console->logIn());
}

void TestSession::editingFieldsDropsConnection_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("address") << QStringLiteral("ipAddrEdit");
    QTest::newRow("password") << QStringLiteral("passwdEdit");
}

void TestSession::editingFieldsDropsConnection()
{
    QFETCH(QString, field);
    QVERIFY(console->startLoggedIn());
    auto *edit = child<QLineEdit>(field);
    edit->setFocus();
    // End moves the cursor past the existing text, so keyClicks appends "9".
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, "9");
    QCOMPARE(status(), QStringLiteral("Disconnected"));
    QVERIFY(!pollingTimer()->isActive());
    QVERIFY(controller().waitForClientGone());
    // The edit closes the socket and no new connection follows.
    QCOMPARE(controller().countQueuedConnections(), 1);
    if (field == QLatin1String("ipAddrEdit")) {
        // The edited address is written to the "ip" setting right away, with the appended 9.
        QCOMPARE(ConsoleFixture::clientSettings().value(QStringLiteral("ip")).toString(),
                 controllerAddress.toString() + QLatin1Char('9'));
    }
}

// Supplies main, which creates the application and runs every private slot as a test.
QTEST_MAIN(TestSession)
#include "tst_session.moc"
