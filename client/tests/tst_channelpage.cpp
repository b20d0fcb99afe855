// The "DATA" page against a scripted controller: adding through the picker, polling, moving,
// removing and remembering channels.

#include "channelwidget.h"
#include "consolefixture.h"
#include "messagecapture.h"
#include "paintcounter.h"
#include "protocollimits.h"
#include "selectiondialog.h"
#include "stallclock.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace {
const QHostAddress controllerAddress = TestNet::address(TestNet::Host::ChannelPage);

// setupReply builds one CHANNEL-SETUP line: the key exactly as it travels on the wire, a space,
// the XML document in Base64, and a newline. Callers pass keys already percent-encoded, so
// setupReply("second%20key") yields a widget whose key reads "second key".
QByteArray setupReply(const QByteArray &encodedKey, const QByteArray &document = "<channel/>")
{
    return "CHANNEL-SETUP " + encodedKey + ' ' + document.toBase64() + '\n';
}

// Reads the list through the fixture's settings object. keysOnDisk, by contrast, reads the raw
// file text.
QStringList storedKeys()
{
    return ConsoleFixture::clientSettings().value(QStringLiteral("channelKeys")).toStringList();
}

// The channel list as the settings file holds it, read as text: what a client killed now would
// find at its next start.
QStringList keysOnDisk(const QString &file)
{
    // A settings file that is missing or cannot be opened counts as holding no keys.
    QFile settings(file);
    if (!settings.open(QIODevice::ReadOnly))
        return {};
    // The value is split on ", ", the separator QSettings uses when it writes a string list to an
    // INI file. A "channelKeys=" line with nothing after the "=" is skipped. For example,
    // "channelKeys=s0, s1" gives {"s0", "s1"}.
    const QByteArray prefix = "channelKeys=";
    for (const QByteArray &line : settings.readAll().split('\n')) {
        if (line.startsWith(prefix) && line.size() > prefix.size())
            return QString::fromUtf8(line.mid(prefix.size())).split(QStringLiteral(", "));
    }
    return {};
}

// Overwrites the remembered list. Tests plant {"marker"} this way, so a later comparison shows
// whether the client saved again.
void storeKeys(const QStringList &keys)
{
    ConsoleFixture::clientSettings().setValue(QStringLiteral("channelKeys"), keys);
}

// Makes the row current and presses OK, as a user choosing it would. findChild returns the first
// table and the first button box it finds in the dialog.
void pickRow(SelectionDialog *dialog, int row)
{
    auto *table = dialog->findChild<QTableView *>();
    table->setCurrentIndex(table->model()->index(row, 0));
    QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
}
} // namespace

// Every test slot runs against a ConsoleFixture created in init and destroyed in cleanup, so each
// test starts with a new fixture and controller.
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
    void declaredEncodingsAreReadAlike_data();
    void declaredEncodingsAreReadAlike();
    void moves_data();
    void moves();
    void removeStopsPolling();
    void pollsEveryWidgetInOrder();
    void valuesReachTheirWidgets();
    void rememberedKeysAnsweredInPart();
    void emptyRememberedKeyIsNotRequested();
    void longStreamIsSavedAsItGrows();
    void reconnectKeepsWidgets();
    void repliesWaitWhilePickerIsOpen();
    void columnShowsWhatIsInView();

private:
    // Valid only between init and cleanup, while console holds a fixture.
    FakeController &controller() const { return console->controller(); }
    // The channel widgets in the order the column shows them, top to bottom.
    QList<ChannelWidget *> column() const;
    QStringList columnKeys() const;
    // Marked nodiscard so each caller wraps it in QVERIFY and a timeout fails the test.
    [[nodiscard]] bool addChannels(const QList<QByteArray> &keys);
    // Stops the timer, then runs ticks polling rounds by hand and returns the lines they sent.
    QByteArray pollOnce(int ticks = 1);

    std::unique_ptr<ConsoleFixture> console;
};

void TestChannelPage::init()
{
    console = std::make_unique<ConsoleFixture>();
    // A controller that is not listening fails the test here, before any test body runs.
    QVERIFY(console->startController(controllerAddress).isListening());
}

void TestChannelPage::cleanup()
{
    console.reset();
}

QList<ChannelWidget *> TestChannelPage::column() const
{
    return console->channelColumn();
}

QStringList TestChannelPage::columnKeys() const
{
    QStringList keys;
    for (const ChannelWidget *widget : column())
        keys.append(widget->key());
    return keys;
}

// All setups are sent at once, then the wait lasts until the column has grown by exactly their
// count. A refused duplicate or a dropped document keeps the count short, so the wait times out
// and false is returned. For example, with 0 widgets before and keys {"A", "B", "C"}, it waits for
// a size of 3.
bool TestChannelPage::addChannels(const QList<QByteArray> &keys)
{
    const qsizetype before = column().size();
    for (const QByteArray &key : keys)
        controller().send(setupReply(key));
    return QTest::qWaitFor([&] { return column().size() == before + keys.size(); });
}

QByteArray TestChannelPage::pollOnce(int ticks)
{
    // The timer is stopped first so that no real tick falls between the two takes and mixes extra
    // polling lines into the result.
    auto *timer = console->child<QTimer>("dataPollingTimer");
    timer->stop();
    QByteArray sent;
    // What the timer sent before it stopped is dropped.
    if (!console->takeSentSoFar(sent))
        return "<no marker before the ticks>";
    // Invoking the timeout signal by name with a direct connection emits it at once on this
    // thread. Every connected slot runs before the call returns, giving one polling round per
    // call.
    for (int tick = 0; tick < ticks; ++tick)
        QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    if (!console->takeSentSoFar(sent))
        return "<no marker after the ticks> " + controller().received();
    return sent;
}

void TestChannelPage::pickerSendsChosenKey_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("sent");
    // The list sends key b in percent-encoded form ("b%3Ab"), and the setup request repeats it in
    // that same encoded form. Row -1 stands for cancelling, after which nothing is expected on the
    // wire.
    QTest::newRow("second of three") << 1 << QByteArray("CHANNEL-SETUP b%3Ab\n");
    QTest::newRow("cancelled") << -1 << QByteArray();
}

void TestChannelPage::pickerSendsChosenKey()
{
    QFETCH(int, row);
    QFETCH(QByteArray, sent);
    QVERIFY(console->startLoggedIn());
    // Pressing add asks the controller for the list. takeReceived then clears what arrived, so the
    // later comparison starts after LIST-CHANNELS.
    QTest::mouseClick(console->child<QPushButton>("addButton"), Qt::LeftButton);
    QVERIFY(controller().waitForText("LIST-CHANNELS\n"));
    controller().takeReceived();

    bool maximised = false;
    QStringList shownKeys;
    // The handler is registered before the list reply is sent, so it is in place when the modal
    // dialog opens, and it runs while the dialog is shown.
    console->whenModalShown<SelectionDialog>([&](SelectionDialog *dialog) {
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
    // Keys and names arrive percent-encoded and are shown decoded: "b%3Ab" appears as "b:b" and
    // "Beta%20two" as "Beta two".
    controller().send("LIST-CHANNELS a:Alpha;b%3Ab:Beta%20two;c:Gamma\n");
    QVERIFY(QTest::qWaitFor([&] { return !shownKeys.isEmpty(); }));
    // Waiting for the dialog to close ensures the chosen key has already been sent before
    // sentSoFar is taken.
    QVERIFY(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }));
    QByteArray sentSoFar;
    QVERIFY(console->takeSentSoFar(sentSoFar));

    QVERIFY(maximised);
    QCOMPARE(shownKeys, (QStringList { "a=Alpha", "b:b=Beta two", "c=Gamma" }));
    // No widget exists yet, so no polling lines are mixed in.
    QCOMPARE(sentSoFar, sent);
}

void TestChannelPage::emptyListShowsNoPicker()
{
    QVERIFY(console->startLoggedIn());
    MessageCapture capture;
    // Entries without a colon and empty entries yield no rows, and a list with nothing after it
    // yields none either. Neither reply opens the picker or logs a debug message.
    controller().send("LIST-CHANNELS nocolon;;\nLIST-CHANNELS \n");
    QVERIFY(console->syncReplies());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(capture.debugMessages(), QStringList());
}

void TestChannelPage::newSetupGoesAboveAdd()
{
    QVERIFY(console->startLoggedIn());
    QVERIFY(addChannels({ "first", "second%20key" }));
    auto *layout = console->child<QVBoxLayout>("dataLayout");
    // Three items: the two new widgets at indexes 0 and 1, with the add button pushed down to
    // index 2.
    QCOMPARE(layout->count(), 3);
    QCOMPARE(layout->itemAt(2)->widget(), console->child<QPushButton>("addButton"));
    QCOMPARE(columnKeys(), (QStringList { "first", "second key" }));
    // Saved within a second, with the others of its burst.
    QTRY_COMPARE(storedKeys(), (QStringList { "first", "second key" }));
    QCOMPARE(column().first()->parent(), console->child<QWidget>("dataWidget"));
    // Each widget carries the menu's style sheet; the window's style keeps no record of it, which
    // a widget moved to another parent would cost.
    for (const ChannelWidget *widget : column())
        QVERIFY(!widget->testAttribute(Qt::WA_StyleSheet));
}

void TestChannelPage::duplicateSetupIsRefused()
{
    QVERIFY(console->startLoggedIn());
    QVERIFY(addChannels({ "A" }));
    QTRY_COMPARE(storedKeys(), QStringList { "A" });
    // Planting "marker" after "A" is saved makes any further save visible in storedKeys.
    storeKeys({ "marker" });
    MessageCapture capture;
    controller().send(setupReply("A"));
    QVERIFY(console->syncReplies());
    QCOMPARE(columnKeys(), QStringList { "A" });
    QCOMPARE(capture.debugMessages(),
             QStringList { "Channel widget already exists for channel:  \"A\"" });
    // The refused duplicate leaves the column alone and starts no save, so the marker survives.
    QCOMPARE(storedKeys(), QStringList { "marker" });
    QVERIFY(!console->child<QTimer>("channelKeysSaveTimer")->isActive());
}

void TestChannelPage::unusableDocumentsAreDropped_data()
{
    QTest::addColumn<QByteArray>("line");
    // Three documents that cannot be used: text that is not Base64, Base64 that decodes to
    // something other than XML, and an empty field. Each is dropped silently, and the connection
    // stays open.
    QTest::newRow("not Base64") << QByteArray("CHANNEL-SETUP k !!!\n");
    QTest::newRow("Base64 of no XML")
        << QByteArray("CHANNEL-SETUP k " + QByteArray("no xml").toBase64() + "\n");
    QTest::newRow("empty document") << QByteArray("CHANNEL-SETUP k \n");
}

void TestChannelPage::unusableDocumentsAreDropped()
{
    QFETCH(QByteArray, line);
    QVERIFY(console->startLoggedIn());
    MessageCapture capture;
    controller().send(line);
    QVERIFY(console->syncReplies());
    QVERIFY(column().isEmpty());
    QCOMPARE(capture.debugMessages(), QStringList());
    QVERIFY(controller().hasClient());
}

void TestChannelPage::declaredEncodingsAreReadAlike_data()
{
    QTest::addColumn<QByteArray>("declaration");
    QTest::addColumn<QString>("name");
    // Whether the channel is shown as the one whose declaration writes "UTF-8".
    QTest::addColumn<bool>("shown");
    // The non-ASCII name appears only in rows whose declaration spells UTF-8, since toUtf8 writes
    // its bytes as UTF-8. The other rows use an ASCII name, whose bytes read the same under those
    // encodings.
    const QString oilTemperature = QStringLiteral("\u00D6ltemperatur");
    const QString plain = QStringLiteral("Oil temperature");
    QTest::newRow("utf-8") << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>")
                           << oilTemperature << true;
    QTest::newRow("Utf-8, single quotes")
        << QByteArray("<?xml version='1.0' encoding='Utf-8'?>") << oilTemperature << true;
    QTest::newRow("utf8") << QByteArray("<?xml version=\"1.0\" encoding=\"utf8\"?>")
                          << oilTemperature << true;
    QTest::newRow("us-ascii") << QByteArray("<?xml version=\"1.0\" encoding=\"us-ascii\"?>")
                              << plain << true;
    QTest::newRow("iso-8859-1") << QByteArray("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>")
                                << plain << true;
    QTest::newRow("LATIN1") << QByteArray("<?xml version=\"1.0\" encoding=\"LATIN1\"?>") << plain
                            << true;
    // One whose bytes need not mean what they show, in lower case as well.
    QTest::newRow("utf-7") << QByteArray("<?xml version=\"1.0\" encoding=\"utf-7\"?>") << plain
                           << false;
}

// The name of an encoding is compared without regard to case, all the way from the reply to the
// widget: a setup declaring "utf-8" is shown as one declaring "UTF-8".
void TestChannelPage::declaredEncodingsAreReadAlike()
{
    QFETCH(QByteArray, declaration);
    QFETCH(QString, name);
    QFETCH(bool, shown);
    QVERIFY(console->startLoggedIn());
    // Making the data tab current lets the widgets become visible, so they can be grabbed and
    // compared.
    console->child<QTabWidget>("mainTabs")
        ->setCurrentWidget(console->child<QScrollArea>("dataScrollArea"));
    // Both setups share this element and differ only in the declaration, so identical size and
    // pixels mean the two declarations were read alike.
    const QByteArray channel = "<channel displayName=\"" + name.toUtf8()
        + "\" unitType=\"0\" decimals=\"1\" rangeMin=\"0\" rangeMax=\"150\"/>";
    MessageCapture capture;
    controller().send(
        setupReply("reference", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + channel)
        + setupReply("declared", declaration + channel));
    QVERIFY(console->syncReplies());

    if (!shown) {
        // For the utf-7 row, only the reference widget is created, and the dropped setup logs the
        // nesting-depth message carrying Protocol::Limits::setupDocumentDepth.
        QCOMPARE(columnKeys(), QStringList { "reference" });
        QCOMPARE(capture.debugMessages(),
                 QStringList {
                     QStringLiteral("Channel setup document nested deeper than %1 elements dropped")
                         .arg(Protocol::Limits::setupDocumentDepth) });
        return;
    }
    QCOMPARE(columnKeys(), (QStringList { "reference", "declared" }));
    QCOMPARE(capture.debugMessages(), QStringList());
    ChannelWidget *reference = column().at(0);
    ChannelWidget *declared = column().at(1);
    QCOMPARE(declared->size(), reference->size());
    QVERIFY(QTest::qWaitFor([&] { return declared->isVisible() && reference->isVisible(); }));
    QCOMPARE(declared->grab().toImage(), reference->grab().toImage());
}

void TestChannelPage::moves_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<int>("action");
    QTest::addColumn<QStringList>("order");
    // Action index 1 moves a widget up and index 2 moves it down. A move past either end leaves
    // the order unchanged.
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
    QVERIFY(console->startLoggedIn());
    QVERIFY(addChannels({ "A", "B", "C" }));
    // Every row, including those where nothing moves, expects the stored list to equal the order
    // rather than the marker. A move therefore saves at once, with no QTRY needed.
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
    QVERIFY(console->startLoggedIn());
    QVERIFY(addChannels({ "A", "B", "C" }));
    QPointer<ChannelWidget> removed = column().at(1);
    // Action 0 removes the widget. The stored list changes at once, but the widget object goes
    // away only after the event loop runs, which is why a QPointer is watched until it turns null.
    removed->actions().at(0)->trigger();
    QCOMPARE(storedKeys(), (QStringList { "A", "C" }));
    QVERIFY(QTest::qWaitFor([&] { return removed.isNull(); }));
    QCOMPARE(columnKeys(), (QStringList { "A", "C" }));

    QCOMPARE(pollOnce(), QByteArray("CHANNEL A\nCHANNEL C\n"));
}

void TestChannelPage::pollsEveryWidgetInOrder()
{
    QVERIFY(console->startLoggedIn());
    QVERIFY(addChannels({ "one", "two" }));
    // Each tick polls every widget once in column order, so three ticks over two widgets give six
    // lines.
    QCOMPARE(pollOnce(3),
             QByteArray(
                 "CHANNEL one\nCHANNEL two\nCHANNEL one\nCHANNEL two\nCHANNEL one\nCHANNEL two\n"));
}

void TestChannelPage::valuesReachTheirWidgets()
{
    QVERIFY(console->startLoggedIn());
    QVERIFY(addChannels({ "a%20b", "other" }));
    ChannelWidget *shown = column().at(0);
    ChannelWidget *other = column().at(1);
    const QImage before = shown->grab().toImage();
    const QImage otherBefore = other->grab().toImage();

    MessageCapture capture;
    // Value lines use the key in its encoded form, as the setup did. The line for an unknown key
    // is ignored without a debug message, and only the addressed widget repaints differently.
    controller().send("CHANNEL a%20b 0.25\nCHANNEL unknown 5\nCHANNEL a%20b 0.75\n");
    QVERIFY(console->syncReplies());
    QCOMPARE(capture.debugMessages(), QStringList());
    QVERIFY(shown->grab().toImage() != before);
    QCOMPARE(other->grab().toImage(), otherBefore);
}

void TestChannelPage::rememberedKeysAnsweredInPart()
{
    storeKeys({ "A", "B", "C" });
    QVERIFY(console->startWindow());
    QVERIFY(console->logIn());
    // OUTPUT-LABEL 7 ends the login burst. The remembered keys are requested in stored order,
    // before the eight output labels.
    QVERIFY(controller().waitForText("OUTPUT-LABEL 7\n"));
    QVERIFY(controller().received().endsWith(
        "CHANNEL-SETUP A\nCHANNEL-SETUP B\nCHANNEL-SETUP C\nOUTPUT-LABEL 0\nOUTPUT-LABEL 1\n"
        "OUTPUT-LABEL 2\nOUTPUT-LABEL 3\nOUTPUT-LABEL 4\nOUTPUT-LABEL 5\nOUTPUT-LABEL 6\n"
        "OUTPUT-LABEL 7\n"));
    // Only B and C are answered. The stored list then shrinks to the widgets actually created,
    // dropping the unanswered A.
    QVERIFY(addChannels({ "B", "C" }));
    QCOMPARE(columnKeys(), (QStringList { "B", "C" }));
    QTRY_COMPARE(storedKeys(), (QStringList { "B", "C" }));
}

void TestChannelPage::emptyRememberedKeyIsNotRequested()
{
    storeKeys({ "A", "", "B" });
    QVERIFY(console->startWindow());
    QVERIFY(controller().waitForClient());
    // Clearing what arrived before login leaves only the login burst to search.
    controller().takeReceived();
    QVERIFY(console->logIn());
    QVERIFY(controller().waitForText("OUTPUT-LABEL 0\n"));
    QVERIFY(controller().received().contains("CHANNEL-SETUP A\nCHANNEL-SETUP B\nOUTPUT-LABEL 0\n"));
    QVERIFY(!controller().received().contains("CHANNEL-SETUP \n"));
}

// A stream of setups that lasts several seconds reaches the disk as it grows, not only when it
// ends: a client killed in the middle keeps what it showed a second or so before. Each look at
// the file is timed on the stall clock, so a machine busy with other work does not make the
// window look late; the stream lasts as long on that clock.
void TestChannelPage::longStreamIsSavedAsItGrows()
{
    // A setup every 100 ms, for four seconds of the window's own time.
    constexpr int sendIntervalMs = 100;
    // Measured on the stall clock. The stream stops at the first look at or past this time.
    constexpr qint64 streamMs = 4000;
    // The save delay of a second, and time to write the file.
    constexpr qint64 savedWithinMs = 1500;
    QVERIFY(console->startLoggedIn());
    const QString file = console->sandbox().clientSettingsFile();
    QCOMPARE(keysOnDisk(file), QStringList());

    // One look: when it happened on the stall clock, how many widgets the column showed, and how
    // many keys the file held.
    struct Look
    {
        qint64 atMs;
        qsizetype shown;
        qsizetype onDisk;
    };
    QList<Look> looks;
    int sent = 0;
    bool streaming = true;
    QTimer sender;
    sender.setInterval(sendIntervalMs);
    const StallClock clock;
    connect(&sender, &QTimer::timeout, this, [&] {
        // Each look is recorded before that tick's setup is sent, so its shown count covers only
        // the setups handled so far.
        looks.append({ clock.elapsedMs(), column().size(), keysOnDisk(file).size() });
        streaming = looks.last().atMs < streamMs;
        if (streaming)
            controller().send(setupReply("s" + QByteArray::number(sent++)));
    });
    sender.start();
    // The generous timeout covers a machine that stalls often. The stall clock, not this wait,
    // decides when the stream ends.
    QVERIFY(QTest::qWaitFor([&] { return !streaming; }, 120000));
    sender.stop();
    QVERIFY(console->syncReplies());
    QCOMPARE(column().size(), qsizetype(sent));

    // Every look finds on disk at least what an earlier look saw shown, once long enough ago.
    int checked = 0;
    // Looks are appended in time order, so the inner loop stops at the first earlier look that is
    // less than 1500 ms older. Only older looks are checked. For example, a look at 3000 ms is
    // compared with every look at 1500 ms or before.
    for (const Look &look : qAsConst(looks)) {
        for (const Look &earlier : qAsConst(looks)) {
            if (look.atMs - earlier.atMs < savedWithinMs)
                break;
            QVERIFY2(look.onDisk >= earlier.shown,
                     qPrintable(QStringLiteral("%1 keys on disk at %2 ms, %3 shown at %4 ms")
                                    .arg(look.onDisk)
                                    .arg(look.atMs)
                                    .arg(earlier.shown)
                                    .arg(earlier.atMs)));
            // Pairs where nothing was yet shown pass trivially and are not counted.
            if (earlier.shown > 0)
                ++checked;
        }
    }
    // Keys shown more than the delay before the stream ended were due on disk within it.
    QVERIFY(checked > 0);
    // Once the stream has ended, every sent key must reach the file.
    QTRY_COMPARE(keysOnDisk(file).size(), qsizetype(sent));
}

void TestChannelPage::reconnectKeepsWidgets()
{
    QVERIFY(console->startLoggedIn());
    QVERIFY(addChannels({ "A", "B" }));
    // Pressing connect again opens a second connection to the same controller. After logging in,
    // the client asks for A and B again from its existing widgets.
    QTest::mouseClick(console->child<QPushButton>("connectButton"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([this] { return controller().connectionCount() == 2; }));
    QVERIFY(controller().waitForClient());
    controller().takeReceived();
    QVERIFY(console->logIn());
    QVERIFY(controller().waitForText("CHANNEL-SETUP A\nCHANNEL-SETUP B\n"));

    MessageCapture capture;
    // The controller's answers meet widgets that already exist, so both are refused with the
    // duplicate message, and the column keeps one widget per key.
    controller().send(setupReply("A") + setupReply("B"));
    QVERIFY(console->syncReplies());
    QCOMPARE(columnKeys(), (QStringList { "A", "B" }));
    QCOMPARE(capture.debugMessages(),
             (QStringList { "Channel widget already exists for channel:  \"A\"",
                            "Channel widget already exists for channel:  \"B\"" }));
}

void TestChannelPage::repliesWaitWhilePickerIsOpen()
{
    QVERIFY(console->startLoggedIn());
    QVERIFY(addChannels({ "polled" }));
    auto *f1 = console->child<QPushButton>("outputButton1");
    QString captionWhileOpen;
    int widgetsWhileOpen = -1;
    bool pollingWhileOpen = false;
    // While the picker is modal, a setup reply and a label reply are sent, and the handler waits.
    // The test expects the caption to stay "F1" and the column to stay at one widget, while
    // polling still goes out.
    console->whenModalShown<SelectionDialog>([&](SelectionDialog *dialog) {
        controller().takeReceived();
        controller().send(setupReply("late") + "OUTPUT-LABEL 0 later\n");
        // Two polls after the replies were sent: the loop has run long enough to handle them,
        // were it allowed to.
        pollingWhileOpen = QTest::qWaitFor(
            [this] { return controller().received().count("CHANNEL polled\n") >= 2; });
        captionWhileOpen = f1->text();
        widgetsWhileOpen = int(column().size());
        dialog->reject();
    });
    controller().send("LIST-CHANNELS a:A\n");
    QVERIFY(QTest::qWaitFor([&] { return widgetsWhileOpen >= 0; }, 5000));
    QCOMPARE(captionWhileOpen, QStringLiteral("F1"));
    QCOMPARE(widgetsWhileOpen, 1);
    QVERIFY(pollingWhileOpen);
    // After the dialog is rejected, the held replies are handled: the caption gains its second
    // line, and "late" is added below "polled".
    QVERIFY(QTest::qWaitFor([f1] { return f1->text() == QLatin1String("F1\nlater"); }));
    QCOMPARE(columnKeys(), (QStringList { "polled", "late" }));
}

// QTEST_MAIN needs only the class declaration, so the slot defined below it is still run.
QTEST_MAIN(TestChannelPage)
// More channels than the viewport holds: those it shows are shown, the others are hidden in
// their places, all take the page's enabled state, and one scrolled into view is shown and
// painted with its newest value.
void TestChannelPage::columnShowsWhatIsInView()
{
    QVERIFY(console->startLoggedIn());
    auto *area = console->child<QScrollArea>("dataScrollArea");
    console->child<QTabWidget>("mainTabs")->setCurrentWidget(area);
    QList<QByteArray> keys;
    // Sixty channels, more than the viewport holds, so most widgets start outside the view.
    for (int i = 0; i < 60; ++i)
        keys.append("c" + QByteArray::number(i));
    QVERIFY(addChannels(keys));
    const QList<ChannelWidget *> widgets = column();
    ChannelWidget *last = widgets.last();
    QVERIFY(QTest::qWaitFor([&] { return widgets.first()->isInView() && !last->isVisible(); }));
    // The visible part of the content in content coordinates. When the content is scrolled down,
    // its position is negative, and negating it gives the viewport's top-left.
    const QRect seen(-area->widget()->pos(), area->viewport()->size());
    int shown = 0;
    for (int i = 0; i < widgets.size(); ++i) {
        // Each widget starts below the previous one's bottom edge, so the column neither overlaps
        // nor reorders.
        if (i > 0)
            QVERIFY(widgets[i]->y() > widgets[i - 1]->geometry().bottom());
        if (widgets[i]->geometry().intersects(seen))
            QVERIFY2(widgets[i]->isVisible(), qPrintable(widgets[i]->key()));
        shown += widgets[i]->isVisible() ? 1 : 0;
    }
    // Fewer than half of the sixty widgets may be visible, which shows that the hidden ones stay
    // hidden.
    QVERIFY2(shown < widgets.size() / 2, qPrintable(QString::number(shown)));

    // A refused password and then an accepted one, checking that every widget, in view or not,
    // follows the page's enabled state.
    for (const bool accepted : { false, true }) {
        controller().send(accepted ? "PASSWD OK\n" : "PASSWD NO\n");
        QVERIFY(console->waitForStatus(accepted ? QStringLiteral("Connected ADMIN")
                                                : QStringLiteral("Connected WRONG PASSWORD")));
        for (const ChannelWidget *widget : widgets)
            QCOMPARE(widget->isEnabled(), accepted);
    }

    // The value for c59 arrives while its widget is hidden and is waited for in its history. The
    // paint counter is installed only after that, so it counts paints caused by the scrolling.
    controller().send("CHANNEL c59 8\n");
    QVERIFY(QTest::qWaitFor([&] { return last->historyValues().contains(8); }));
    PaintCounter paints;
    last->installEventFilter(&paints);
    area->ensureWidgetVisible(last);
    QVERIFY(QTest::qWaitFor([&] { return last->isInView() && paints.paints > 0; }));
    QCOMPARE(last->valueText(), QStringLiteral("8"));
    QVERIFY(!widgets.first()->isInView());
}

#include "tst_channelpage.moc"
