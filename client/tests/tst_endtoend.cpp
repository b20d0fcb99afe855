// The client against the stand-in controller, driven as an operator would drive it.

#include "channelwidget.h"
#include "credentialstore.h"
#include "mainwindow.h"
#include "settingssandbox.h"
#include "simulatorprocess.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {
const QString simulatorAddress = QStringLiteral("127.0.0.43");
const QString password = QStringLiteral("end-to-end");
} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void logsInAndLabelsOutputs();
    void addsChannelThroughPickerAndRestoresIt();

private:
    void startClient();
    QString status() const { return window->findChild<QLabel *>("statusLabel")->text(); }

    std::unique_ptr<SettingsSandbox> sandbox;
    std::unique_ptr<SimulatorProcess> simulator;
    std::unique_ptr<MainWindow> window;
};

void TestEndToEnd::init()
{
    sandbox = std::make_unique<SettingsSandbox>();
    simulator = std::make_unique<SimulatorProcess>(QStringLiteral(CONTROLLER_SIM_PATH),
                                                   simulatorAddress, password);
    QVERIFY(simulator->waitUntilListening());
}

void TestEndToEnd::cleanup()
{
    window.reset();
    simulator.reset();
    sandbox.reset();
}

void TestEndToEnd::startClient()
{
    QSettings settings(QStringLiteral("VOSKA"), QStringLiteral("Torvane"));
    settings.setValue("ip", simulatorAddress);
    settings.sync();
    QVERIFY(CredentialStore(settings.fileName()).writeAndWait(password));
    window = std::make_unique<MainWindow>();
}

void TestEndToEnd::logsInAndLabelsOutputs()
{
    startClient();
    QVERIFY(
        QTest::qWaitFor([this] { return status() == QLatin1String("Connected ADMIN"); }, 10000));
    auto *f1 = window->findChild<QPushButton *>("outputButton1");
    auto *f5 = window->findChild<QPushButton *>("outputButton5");
    QVERIFY(QTest::qWaitFor([f1] { return f1->text() == QLatin1String("F1\nHorn"); }, 5000));
    QVERIFY(
        QTest::qWaitFor([f5] { return f5->text() == QStringLiteral("F5\nZ\u00fcndung"); }, 5000));
    QCOMPARE(window->findChild<QPushButton *>("outputButton9")->text(), QStringLiteral("F9"));

    window->findChild<QTabWidget *>("mainTabs")->setCurrentIndex(1);
    QTest::mouseClick(f1, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([this] { return simulator->log().contains("KEY RELEASE"); }, 5000));
}

void TestEndToEnd::addsChannelThroughPickerAndRestoresIt()
{
    startClient();
    QVERIFY(
        QTest::qWaitFor([this] { return status() == QLatin1String("Connected ADMIN"); }, 10000));

    auto *tabs = window->findChild<QTabWidget *>("mainTabs");
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(4).center());
    QCOMPARE(tabs->currentIndex(), 4);

    // The operator types two words into the picker's filter and presses Enter.
    bool picked = false;
    auto *poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [poll, &picked] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        QTest::keyClicks(dialog->focusWidget(), "OIL temp");
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        picked = true;
    });
    poll->start(20);
    QTest::mouseClick(window->findChild<QPushButton *>("addButton"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&picked] { return picked; }, 5000));

    QVERIFY(QTest::qWaitFor([this] { return !window->findChildren<ChannelWidget *>().isEmpty(); },
                            5000));
    ChannelWidget *widget = window->findChildren<ChannelWidget *>().first();
    QCOMPARE(widget->key(), QStringLiteral("temp/oil"));
    const QImage first = widget->grab().toImage();
    // The simulator's oil temperature drifts, so polled values change the drawing.
    QVERIFY(QTest::qWaitFor([&] { return widget->grab().toImage() != first; }, 5000));
    QCOMPARE(QSettings(QStringLiteral("VOSKA"), QStringLiteral("Torvane"))
                 .value("channelKeys")
                 .toStringList(),
             QStringList { "temp/oil" });

    // A restart logs in again and brings the channel back.
    window.reset();
    window = std::make_unique<MainWindow>();
    QVERIFY(QTest::qWaitFor([this] { return window->findChildren<ChannelWidget *>().size() == 1; },
                            10000));
    QCOMPARE(window->findChildren<ChannelWidget *>().first()->key(), QStringLiteral("temp/oil"));
}

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
