// The "DATA" page against a scripted controller: adding through the picker, polling, moving,
// removing and remembering channels.

#include "channelwidget.h"
#include "fakecontroller.h"
#include "mainwindow.h"
#include "messagecapture.h"
#include "selectiondialog.h"
#include "settingssandbox.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <memory>

namespace {
const QString controllerAddress = QStringLiteral("127.0.0.34");

QByteArray setupReply(const QByteArray &encodedKey, const QByteArray &document = "<channel/>")
{
    return "CHANNEL-SETUP " + encodedKey + ' ' + document.toBase64() + '\n';
}

QStringList storedKeys()
{
    return QSettings(QStringLiteral("VOSKA"), QStringLiteral("Torvane"))
        .value("channelKeys")
        .toStringList();
}

void storeKeys(const QStringList &keys)
{
    QSettings(QStringLiteral("VOSKA"), QStringLiteral("Torvane")).setValue("channelKeys", keys);
}

// Runs action on the picker once it is shown modally (the reply reader waits inside it).
void whenPickerShown(std::function<void(SelectionDialog *)> action)
{
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        auto *dialog = qobject_cast<SelectionDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->deleteLater();
        poll->stop();
        action(dialog);
    });
    poll->start(20);
}

void pickRow(SelectionDialog *dialog, int row)
{
    auto *table = dialog->findChild<QTableView *>();
    table->setCurrentIndex(table->model()->index(row, 0));
    QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
}
} // namespace

class TestChannelPage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pickerSendsChosenKey_data();
    void pickerSendsChosenKey();
    void emptyListShowsNoPicker();
    void newSetupGoesAboveAdd();
    void duplicateSetupIsRefused();
    void unusableDocumentsAreDropped_data();
    void unusableDocumentsAreDropped();
    void moves_data();
    void moves();
    void removeStopsPolling();
    void pollsEveryWidgetInOrder();
    void valuesReachTheirWidgets();
    void rememberedKeysAnsweredInPart();
    void emptyRememberedKeyIsNotRequested();
    void reconnectKeepsWidgets();
    void repliesWaitWhilePickerIsOpen();

private:
    void startLoggedIn();
    QList<ChannelWidget *> column() const;
    QStringList columnKeys() const;
    void addChannels(const QList<QByteArray> &keys);
    // Stops the timer, then runs ticks polling rounds by hand and returns the lines they sent.
    QByteArray pollOnce(int ticks = 1);

    std::unique_ptr<SettingsSandbox> sandbox;
    std::unique_ptr<FakeController> controller;
    std::unique_ptr<MainWindow> window;
};

void TestChannelPage::init()
{
    sandbox = std::make_unique<SettingsSandbox>();
    controller = std::make_unique<FakeController>(controllerAddress);
    QVERIFY(controller->isListening());
    QSettings(QStringLiteral("VOSKA"), QStringLiteral("Torvane")).setValue("ip", controllerAddress);
}

void TestChannelPage::cleanup()
{
    window.reset();
    controller.reset();
    sandbox.reset();
}

void TestChannelPage::startLoggedIn()
{
    window = std::make_unique<MainWindow>();
    QVERIFY(controller->waitForClient());
    QVERIFY(controller->logIn());
    QVERIFY(controller->waitForText("OUTPUT-LABEL 7\n"));
}

QList<ChannelWidget *> TestChannelPage::column() const
{
    // The column as laid out, top first; deleted widgets drop out once the event loop ran.
    QList<ChannelWidget *> widgets;
    auto *layout = window->findChild<QVBoxLayout *>("dataLayout");
    for (int i = 0; i < layout->count(); ++i) {
        if (auto *widget = qobject_cast<ChannelWidget *>(layout->itemAt(i)->widget()))
            widgets.append(widget);
    }
    return widgets;
}

QStringList TestChannelPage::columnKeys() const
{
    QStringList keys;
    for (const ChannelWidget *widget : column())
        keys.append(widget->key());
    return keys;
}

void TestChannelPage::addChannels(const QList<QByteArray> &keys)
{
    const qsizetype before = column().size();
    for (const QByteArray &key : keys)
        controller->send(setupReply(key));
    QVERIFY(QTest::qWaitFor([&] { return column().size() == before + keys.size(); }));
}

QByteArray TestChannelPage::pollOnce(int ticks)
{
    auto *timer = window->findChild<QTimer *>("dataPollingTimer");
    timer->stop();
    QTest::qWait(50);
    controller->takeReceived();
    qsizetype expected = 0;
    for (const ChannelWidget *widget : column())
        expected += qsizetype(sizeof "CHANNEL \n" - 1)
            + widget->key().toUtf8().toPercentEncoding().size();
    for (int tick = 0; tick < ticks; ++tick)
        QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    if (!controller->waitForBytes(expected * ticks))
        return "<timed out> " + controller->received();
    QTest::qWait(50);
    return controller->takeReceived();
}

void TestChannelPage::pickerSendsChosenKey_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("second of three") << 1 << QByteArray("CHANNEL-SETUP b%3Ab\n");
    QTest::newRow("cancelled") << -1 << QByteArray();
}

void TestChannelPage::pickerSendsChosenKey()
{
    QFETCH(int, row);
    QFETCH(QByteArray, sent);
    startLoggedIn();
    QTest::mouseClick(window->findChild<QPushButton *>("addButton"), Qt::LeftButton);
    QVERIFY(controller->waitForText("LIST-CHANNELS\n"));
    controller->takeReceived();

    bool maximised = false;
    QStringList shownKeys;
    whenPickerShown([&](SelectionDialog *dialog) {
        maximised = dialog->isMaximized();
        QAbstractItemModel *model = dialog->findChild<QTableView *>()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            shownKeys.append(model->index(r, 0).data().toString() + '='
                             + model->index(r, 1).data().toString());
        if (row >= 0)
            pickRow(dialog, row);
        else
            dialog->reject();
    });
    controller->send("LIST-CHANNELS a:Alpha;b%3Ab:Beta%20two;c:Gamma\n");
    QVERIFY(QTest::qWaitFor([&] { return !shownKeys.isEmpty(); }));
    QVERIFY(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }));
    QTest::qWait(100);

    QVERIFY(maximised);
    QCOMPARE(shownKeys, (QStringList { "a=Alpha", "b:b=Beta two", "c=Gamma" }));
    // No widget exists yet, so no polling lines are mixed in.
    QCOMPARE(controller->takeReceived(), sent);
}

void TestChannelPage::emptyListShowsNoPicker()
{
    startLoggedIn();
    MessageCapture capture;
    controller->send("LIST-CHANNELS nocolon;;\nLIST-CHANNELS \nOUTPUT-LABEL 0 done\n");
    auto *f1 = window->findChild<QPushButton *>("outputButton1");
    QVERIFY(QTest::qWaitFor([f1] { return f1->text() == QLatin1String("F1\ndone"); }));
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(capture.debugMessages(), QStringList());
}

void TestChannelPage::newSetupGoesAboveAdd()
{
    startLoggedIn();
    addChannels({ "first", "second%20key" });
    auto *layout = window->findChild<QVBoxLayout *>("dataLayout");
    QCOMPARE(layout->count(), 3);
    QCOMPARE(layout->itemAt(2)->widget(), window->findChild<QPushButton *>("addButton"));
    QCOMPARE(columnKeys(), (QStringList { "first", "second key" }));
    QCOMPARE(storedKeys(), (QStringList { "first", "second key" }));
    QCOMPARE(column().first()->parent(), window->findChild<QWidget *>("dataWidget"));
}

void TestChannelPage::duplicateSetupIsRefused()
{
    startLoggedIn();
    addChannels({ "A" });
    storeKeys({ "marker" });
    MessageCapture capture;
    controller->send(setupReply("A") + "OUTPUT-LABEL 0 done\n");
    auto *f1 = window->findChild<QPushButton *>("outputButton1");
    QVERIFY(QTest::qWaitFor([f1] { return f1->text() == QLatin1String("F1\ndone"); }));
    QCOMPARE(columnKeys(), QStringList { "A" });
    QCOMPARE(capture.debugMessages(),
             QStringList { "Channel widget already exists for channel:  \"A\"" });
    QCOMPARE(storedKeys(), QStringList { "marker" });
}

void TestChannelPage::unusableDocumentsAreDropped_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("not Base64") << QByteArray("CHANNEL-SETUP k !!!\n");
    QTest::newRow("Base64 of no XML")
        << QByteArray("CHANNEL-SETUP k " + QByteArray("no xml").toBase64() + "\n");
    QTest::newRow("empty document") << QByteArray("CHANNEL-SETUP k \n");
}

void TestChannelPage::unusableDocumentsAreDropped()
{
    QFETCH(QByteArray, line);
    startLoggedIn();
    MessageCapture capture;
    controller->send(line + "OUTPUT-LABEL 0 done\n");
    auto *f1 = window->findChild<QPushButton *>("outputButton1");
    QVERIFY(QTest::qWaitFor([f1] { return f1->text() == QLatin1String("F1\ndone"); }));
    QVERIFY(column().isEmpty());
    QCOMPARE(capture.debugMessages(), QStringList());
    QVERIFY(controller->hasClient());
}

void TestChannelPage::moves_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<int>("action");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("C up") << "C" << 1 << QStringList { "A", "C", "B" };
    QTest::newRow("A up at the top") << "A" << 1 << QStringList { "A", "B", "C" };
    QTest::newRow("C down at the bottom") << "C" << 2 << QStringList { "A", "B", "C" };
    QTest::newRow("A down") << "A" << 2 << QStringList { "B", "A", "C" };
}

void TestChannelPage::moves()
{
    QFETCH(QString, widget);
    QFETCH(int, action);
    QFETCH(QStringList, order);
    startLoggedIn();
    addChannels({ "A", "B", "C" });
    storeKeys({ "marker" });

    ChannelWidget *moving = column().at(columnKeys().indexOf(widget));
    moving->actions().at(action)->trigger();

    QCOMPARE(columnKeys(), order);
    QCOMPARE(storedKeys(), order);
    // Polling follows the new order.
    QCOMPARE(pollOnce(), QByteArray("CHANNEL " + order.join("\nCHANNEL ").toLatin1() + "\n"));
}

void TestChannelPage::removeStopsPolling()
{
    startLoggedIn();
    addChannels({ "A", "B", "C" });
    QPointer<ChannelWidget> removed = column().at(1);
    removed->actions().at(0)->trigger();
    QCOMPARE(storedKeys(), (QStringList { "A", "C" }));
    QVERIFY(QTest::qWaitFor([&] { return removed.isNull(); }));
    QCOMPARE(columnKeys(), (QStringList { "A", "C" }));

    QCOMPARE(pollOnce(), QByteArray("CHANNEL A\nCHANNEL C\n"));
}

void TestChannelPage::pollsEveryWidgetInOrder()
{
    startLoggedIn();
    addChannels({ "one", "two" });
    QCOMPARE(pollOnce(3),
             QByteArray(
                 "CHANNEL one\nCHANNEL two\nCHANNEL one\nCHANNEL two\nCHANNEL one\nCHANNEL two\n"));
}

void TestChannelPage::valuesReachTheirWidgets()
{
    startLoggedIn();
    addChannels({ "a%20b", "other" });
    ChannelWidget *shown = column().at(0);
    ChannelWidget *other = column().at(1);
    const QImage before = shown->grab().toImage();
    const QImage otherBefore = other->grab().toImage();

    MessageCapture capture;
    controller->send(
        "CHANNEL a%20b 0.25\nCHANNEL unknown 5\nCHANNEL a%20b 0.75\nOUTPUT-LABEL 0 done\n");
    auto *f1 = window->findChild<QPushButton *>("outputButton1");
    QVERIFY(QTest::qWaitFor([f1] { return f1->text() == QLatin1String("F1\ndone"); }));
    QCOMPARE(capture.debugMessages(), QStringList());
    QVERIFY(shown->grab().toImage() != before);
    QCOMPARE(other->grab().toImage(), otherBefore);
}

void TestChannelPage::rememberedKeysAnsweredInPart()
{
    storeKeys({ "A", "B", "C" });
    window = std::make_unique<MainWindow>();
    QVERIFY(controller->waitForClient());
    QVERIFY(controller->logIn());
    QVERIFY(controller->waitForText("OUTPUT-LABEL 7\n"));
    QVERIFY(controller->received().endsWith(
        "CHANNEL-SETUP A\nCHANNEL-SETUP B\nCHANNEL-SETUP C\nOUTPUT-LABEL 0\nOUTPUT-LABEL 1\n"
        "OUTPUT-LABEL 2\nOUTPUT-LABEL 3\nOUTPUT-LABEL 4\nOUTPUT-LABEL 5\nOUTPUT-LABEL 6\n"
        "OUTPUT-LABEL 7\n"));
    addChannels({ "B", "C" });
    QCOMPARE(columnKeys(), (QStringList { "B", "C" }));
    QCOMPARE(storedKeys(), (QStringList { "B", "C" }));
}

void TestChannelPage::emptyRememberedKeyIsNotRequested()
{
    storeKeys({ "A", "", "B" });
    window = std::make_unique<MainWindow>();
    QVERIFY(controller->waitForClient());
    controller->takeReceived();
    QVERIFY(controller->logIn());
    QVERIFY(controller->waitForText("OUTPUT-LABEL 0\n"));
    QVERIFY(controller->received().contains("CHANNEL-SETUP A\nCHANNEL-SETUP B\nOUTPUT-LABEL 0\n"));
    QVERIFY(!controller->received().contains("CHANNEL-SETUP \n"));
}

void TestChannelPage::reconnectKeepsWidgets()
{
    startLoggedIn();
    addChannels({ "A", "B" });
    QTest::mouseClick(window->findChild<QPushButton *>("connectButton"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([this] { return controller->connectionCount() == 2; }));
    QVERIFY(controller->waitForClient());
    controller->takeReceived();
    QVERIFY(controller->logIn());
    QVERIFY(controller->waitForText("CHANNEL-SETUP A\nCHANNEL-SETUP B\n"));

    MessageCapture capture;
    controller->send(setupReply("A") + setupReply("B") + "OUTPUT-LABEL 0 done\n");
    auto *f1 = window->findChild<QPushButton *>("outputButton1");
    QVERIFY(QTest::qWaitFor([f1] { return f1->text() == QLatin1String("F1\ndone"); }));
    QCOMPARE(columnKeys(), (QStringList { "A", "B" }));
    QCOMPARE(capture.debugMessages(),
             (QStringList { "Channel widget already exists for channel:  \"A\"",
                            "Channel widget already exists for channel:  \"B\"" }));
}

void TestChannelPage::repliesWaitWhilePickerIsOpen()
{
    startLoggedIn();
    addChannels({ "polled" });
    auto *f1 = window->findChild<QPushButton *>("outputButton1");
    QString captionWhileOpen;
    int widgetsWhileOpen = -1;
    bool pollingWhileOpen = false;
    whenPickerShown([&](SelectionDialog *dialog) {
        controller->takeReceived();
        controller->send(setupReply("late") + "OUTPUT-LABEL 0 later\n");
        QTest::qWait(400);
        captionWhileOpen = f1->text();
        widgetsWhileOpen = int(column().size());
        pollingWhileOpen = controller->received().contains("CHANNEL polled\n");
        dialog->reject();
    });
    controller->send("LIST-CHANNELS a:A\n");
    QVERIFY(QTest::qWaitFor([&] { return widgetsWhileOpen >= 0; }, 5000));
    QCOMPARE(captionWhileOpen, QStringLiteral("F1"));
    QCOMPARE(widgetsWhileOpen, 1);
    QVERIFY(pollingWhileOpen);
    QVERIFY(QTest::qWaitFor([f1] { return f1->text() == QLatin1String("F1\nlater"); }));
    QCOMPARE(columnKeys(), (QStringList { "polled", "late" }));
}

QTEST_MAIN(TestChannelPage)
#include "tst_channelpage.moc"
