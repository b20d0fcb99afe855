// The client against the stand-in controller, driven as an operator would drive it.

#include "channelwidget.h"
#include "consolefixture.h"

#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <memory>

namespace {
// The simulator is started with this password for each test.
const QString password = QStringLiteral("end-to-end");
} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    // Each test gets a new fixture and simulator, and cleanup destroys them, so no state carries
    // over between tests.
    void init();
    void cleanup();
    void logsInAndLabelsOutputs();
    void addsChannelThroughPickerAndRestoresIt();

private:
    // The window logged in to the simulator, which takes a while to start.
    bool startLoggedIn();
    // Searches the whole window, so widgets are found whichever tab holds them.
    QList<ChannelWidget *> channelWidgets() const
    {
        return console->window()->findChildren<ChannelWidget *>();
    }

    std::unique_ptr<ConsoleFixture> console;
};

void TestEndToEnd::init()
{
    console = std::make_unique<ConsoleFixture>();
    // A failure here in init skips the test body.
    QVERIFY(console->startSimulator(QStringLiteral(CONTROLLER_SIM_PATH),
                                    TestNet::address(TestNet::Host::EndToEnd), password));
}

void TestEndToEnd::cleanup()
{
    console.reset();
}

bool TestEndToEnd::startLoggedIn()
{
    // The status wait runs only if the window started, and it allows 10 s for the login.
    return console->startWindow()
        && console->waitForStatus(QStringLiteral("Connected ADMIN"), 10000);
}

void TestEndToEnd::logsInAndLabelsOutputs()
{
    QVERIFY(startLoggedIn());
    auto *f1 = console->child<QPushButton>("outputButton1");
    auto *f5 = console->child<QPushButton>("outputButton5");
    // Button text is the function key, a line break, then the label; labels come after login,
    // hence the wait.
    QVERIFY(QTest::qWaitFor([f1] { return f1->text() == QLatin1String("F1\nHorn"); }, 5000));
    QVERIFY(
        QTest::qWaitFor([f5] { return f5->text() == QStringLiteral("F5\nZ\u00fcndung"); }, 5000));
    // An output with no label shows only its key.
    QCOMPARE(console->outputCaption(8), QStringLiteral("F9"));

    console->child<QTabWidget>("mainTabs")->setCurrentIndex(1);
    // Releasing the mouse button should reach the simulator as a key release.
    QTest::mouseClick(f1, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor(
        [this] { return console->simulator().log().contains(QLatin1String("KEY RELEASE")); },
        5000));
}

void TestEndToEnd::addsChannelThroughPickerAndRestoresIt()
{
    QVERIFY(startLoggedIn());

    auto *tabs = console->child<QTabWidget>("mainTabs");
    // Clicked at the tab's center, as an operator would, not set through the API.
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(4).center());
    QCOMPARE(tabs->currentIndex(), 4);

    // The operator types two words into the picker's filter and presses Enter.
    bool picked = false;
    // Registered before the click, because a modal dialog's event loop holds the click call until
    // the dialog closes.
    console->whenModalShown<QDialog>([&picked](QDialog *dialog) {
        QTest::keyClicks(dialog->focusWidget(), "OIL temp");
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        picked = true;
    });
    QTest::mouseClick(console->child<QPushButton>("addButton"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&picked] { return picked; }, 5000));

    // The new widget appears only after the controller's reply arrives.
    QVERIFY(QTest::qWaitFor([this] { return !channelWidgets().isEmpty(); }, 5000));
    ChannelWidget *widget = channelWidgets().first();
    QCOMPARE(widget->key(), QStringLiteral("temp/oil"));
    // A snapshot of the drawing, compared later against fresh grabs.
    const QImage first = widget->grab().toImage();
    // The simulator's oil temperature drifts, so polled values change the drawing.
    QVERIFY(QTest::qWaitFor([&] { return widget->grab().toImage() != first; }, 5000));
    // The key list is saved some time after the change, so the comparison is retried until it
    // holds.
    QTRY_COMPARE(
        ConsoleFixture::clientSettings().value(QStringLiteral("channelKeys")).toStringList(),
        QStringList { QStringLiteral("temp/oil") });

    // A restart logs in again and brings the channel back.
    QVERIFY(console->startWindow());
    // A second start must log in again and recreate the remembered channel, hence the longer
    // timeout.
    QVERIFY(QTest::qWaitFor([this] { return channelWidgets().size() == 1; }, 10000));
    QCOMPARE(channelWidgets().first()->key(), QStringLiteral("temp/oil"));
}

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
