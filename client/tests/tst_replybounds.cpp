// What the window does with replies past the bounds on what the controller sends, and with bursts
// of setups: refused with one debug line and no effect, saved once a second and on exit, the
// window kept on the screen; the keys shown come back after a restart, each asked for once. Also:
// a start that changes no setting writes no settings file.

#include "channelwidget.h"
#include "debuglinetally.h"
#include "fakecontroller.h"
#include "filewrites.h"
#include "mainwindow.h"
#include "messagecapture.h"
#include "protocollimits.h"
#include "settingssandbox.h"
#include "testnet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace {
const QString controllerAddress = TestNet::addressText(TestNet::Host::ReplyBounds);
const QByteArray plainDocument = "<channel/>";

QByteArray setupReply(const QByteArray &encodedKey, const QByteArray &document = plainDocument)
{
    return "CHANNEL-SETUP " + encodedKey + ' ' + document.toBase64() + '\n';
}

QByteArray nested(int depth)
{
    return QByteArray("<e>").repeated(depth - 1) + "<e/>" + QByteArray("</e>").repeated(depth - 1);
}

void storeKeys(const QStringList &keys)
{
    QSettings(QStringLiteral("VOSKA"), QStringLiteral("Torvane"))
        .setValue(QStringLiteral("channelKeys"), keys);
}

QStringList storedKeys()
{
    return QSettings(QStringLiteral("VOSKA"), QStringLiteral("Torvane"))
        .value(QStringLiteral("channelKeys"))
        .toStringList();
}

QString numberedKey(int i)
{
    return QStringLiteral("k%1").arg(i, 5, 10, QLatin1Char('0'));
}

// The stored keys as the file on disk holds them, read without QSettings (whose objects in one
// process share unwritten changes). Only for keys without commas, quotes or spaces.
QStringList keysOnDisk(const QString &file)
{
    QFile settings(file);
    if (!settings.open(QIODevice::ReadOnly))
        return { QStringLiteral("<no file>") };
    const QByteArray prefix = "channelKeys=";
    for (const QByteArray &line : settings.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return QString::fromUtf8(line.mid(prefix.size())).split(QStringLiteral(", "));
    }
    return {};
}
} // namespace

class TestReplyBounds : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void refusedReplies_data();
    void refusedReplies();
    void longRememberedKeyIsNotRequested();
    void keysAreComparedAsText_data();
    void keysAreComparedAsText();
    void burstOfSetupsIsSavedOncePerSecond_data();
    void burstOfSetupsIsSavedOncePerSecond();
    void channelWidgetsAreBounded();
    void unsavedKeysAreWrittenOnExit();
    void shownKeysComeBackAfterARestart();
    void rememberedKeyIsRequestedOnce();
    void burstOfLoginsAsksOncePerSlice();
    void labelsKeepTheWindowOnScreen_data();
    void labelsKeepTheWindowOnScreen();
    void startWritesOnlyWhatChanged_data();
    void startWritesOnlyWhatChanged();

private:
    [[nodiscard]] bool startLoggedIn();
    // Sends bytes, then a label as a mark, and waits until the reader got to the mark.
    [[nodiscard]] bool sendAndSync(const QByteArray &bytes, int timeoutMs = 20000);
    // Shows the "DATA" page and fills its column with count widgets, k00000 on; the keys.
    [[nodiscard]] bool fillColumn(int count, QStringList &keys);
    QList<ChannelWidget *> column() const;
    QStringList columnKeys() const;

    std::unique_ptr<SettingsSandbox> sandbox;
    std::unique_ptr<FakeController> controller;
    std::unique_ptr<MainWindow> window;
    int syncs = 0;
};

void TestReplyBounds::init()
{
    sandbox = std::make_unique<SettingsSandbox>();
    controller = std::make_unique<FakeController>(controllerAddress);
    QVERIFY(controller->isListening());
    QSettings(QStringLiteral("VOSKA"), QStringLiteral("Torvane"))
        .setValue(QStringLiteral("ip"), controllerAddress);
}

void TestReplyBounds::cleanup()
{
    window.reset();
    controller.reset();
    sandbox.reset();
}

bool TestReplyBounds::startLoggedIn()
{
    window = std::make_unique<MainWindow>();
    if (!controller->waitForClient() || !controller->logIn()
        || !controller->waitForText("OUTPUT-LABEL 7\n")) {
        qWarning("the window did not connect and log in");
        return false;
    }
    return true;
}

bool TestReplyBounds::sendAndSync(const QByteArray &bytes, int timeoutMs)
{
    const QString mark = QStringLiteral("sync%1").arg(++syncs);
    controller->send(bytes + "OUTPUT-LABEL 7 " + mark.toUtf8() + '\n');
    auto *f8 = window->findChild<QPushButton *>(QStringLiteral("outputButton8"));
    if (!f8
        || !QTest::qWaitFor([&] { return f8->text() == QStringLiteral("F8\n") + mark; },
                            timeoutMs)) {
        qWarning("the window did not handle the replies up to %s", qPrintable(mark));
        return false;
    }
    return true;
}

bool TestReplyBounds::fillColumn(int count, QStringList &keys)
{
    window->findChild<QTabWidget *>(QStringLiteral("mainTabs"))->setCurrentIndex(4);
    QByteArray setups;
    for (int i = 0; i < count; ++i) {
        keys.append(numberedKey(i));
        setups += setupReply(keys.last().toLatin1());
    }
    // Thousands of documents and widgets: slow under the sanitizers, beside the fuzz runs.
    return sendAndSync(setups, 180000);
}

QList<ChannelWidget *> TestReplyBounds::column() const
{
    QList<ChannelWidget *> widgets;
    auto *layout = window->findChild<QVBoxLayout *>(QStringLiteral("dataLayout"));
    for (int i = 0; i < layout->count(); ++i) {
        if (auto *widget = qobject_cast<ChannelWidget *>(layout->itemAt(i)->widget()))
            widgets.append(widget);
    }
    return widgets;
}

QStringList TestReplyBounds::columnKeys() const
{
    QStringList keys;
    for (const ChannelWidget *widget : column())
        keys.append(widget->key());
    return keys;
}

void TestReplyBounds::refusedReplies_data()
{
    QTest::addColumn<QByteArray>("replies");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("keys");
    const QByteArray keyAtBound(Protocol::Limits::keyBytes, 'k');
    const QByteArray keyOverBound(Protocol::Limits::keyBytes + 1, 'k');
    const QString keyMessage = QStringLiteral("Channel key longer than 1024 bytes dropped");
    const QString depthMessage
        = QStringLiteral("Channel setup document nested deeper than 32 elements dropped");
    const QByteArray largeDocument
        = "<channel>" + QByteArray(Protocol::Limits::setupDocumentBytes, ' ') + "</channel>";

    QTest::newRow("setup key at the bound") << setupReply(keyAtBound) << QStringList()
                                            << QStringList { QString::fromLatin1(keyAtBound) };
    QTest::newRow("setup key over the bound")
        << setupReply(keyOverBound) << QStringList { keyMessage } << QStringList();
    // The bound counts the key's text form: each byte that is not UTF-8 is three bytes there.
    const QByteArray invalid = QByteArray("%FF").repeated(341);
    QTest::newRow("setup key whose text is at the bound")
        << setupReply("d" + invalid) << QStringList()
        << QStringList { QLatin1Char('d') + QString(341, QChar::ReplacementCharacter) };
    QTest::newRow("setup key whose text is over the bound")
        << setupReply("d1" + invalid) << QStringList { keyMessage } << QStringList();
    QTest::newRow("value key whose text is over the bound")
        << QByteArray(setupReply("k") + "CHANNEL d1" + invalid + " 1\n")
        << QStringList { keyMessage } << QStringList { QStringLiteral("k") };
    QTest::newRow("encoded setup key over the bound")
        << setupReply(QByteArray("%20").repeated(Protocol::Limits::keyBytes + 1))
        << QStringList { keyMessage } << QStringList();
    QTest::newRow("value key over the bound")
        << QByteArray(setupReply("k") + "CHANNEL " + keyOverBound + " 1\n")
        << QStringList { keyMessage } << QStringList { QStringLiteral("k") };
    QTest::newRow("document over the size bound")
        << setupReply("k", largeDocument)
        << QStringList { QStringLiteral(
               "Channel setup document larger than 1048576 bytes dropped") }
        << QStringList();
    QTest::newRow("document at the depth bound")
        << setupReply("k", nested(32)) << QStringList() << QStringList { QStringLiteral("k") };
    QTest::newRow("document over the depth bound")
        << setupReply("k", nested(33)) << QStringList { depthMessage } << QStringList();
    QTest::newRow("100000 nested elements")
        << setupReply("k", nested(100000)) << QStringList { depthMessage } << QStringList();
    // The duplicate is found first, whatever the document; also among widgets of the same slice.
    QTest::newRow("duplicate with a deep document, same slice")
        << QByteArray(setupReply("k") + setupReply("k", nested(33)))
        << QStringList { QStringLiteral("Channel widget already exists for channel:  \"k\"") }
        << QStringList { QStringLiteral("k") };
    QTest::newRow("list over the entry bound") << QByteArray(
        "LIST-CHANNELS " + QByteArray("k:n;").repeated(Protocol::Limits::channelListEntries + 1)
        + '\n') << QStringList { QStringLiteral("Channel list longer than 100000 entries dropped") }
                                               << QStringList();
    QTest::newRow("list whose only name is over the bound")
        << QByteArray("LIST-CHANNELS k:" + QByteArray(Protocol::Limits::channelNameBytes + 1, 'n')
                      + '\n')
        << QStringList { QStringLiteral(
               "Channel list entries with names longer than 1024 bytes skipped") }
        << QStringList();
    QTest::newRow("label flood")
        << QByteArray("OUTPUT-LABEL 0 " + QByteArray("%0A").repeated(100000) + '\n')
        << QStringList { QStringLiteral("Output label over 2 lines of 32 characters dropped") }
        << QStringList();
}

void TestReplyBounds::refusedReplies()
{
    QFETCH(QByteArray, replies);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, keys);
    QVERIFY(startLoggedIn());
    MessageCapture capture;
    QVERIFY(sendAndSync(replies));
    QCOMPARE(capture.debugMessages(), messages);
    QCOMPARE(columnKeys(), keys);
    QTRY_COMPARE(storedKeys(), keys);
    QCOMPARE(window->findChild<QPushButton *>(QStringLiteral("outputButton1"))->text(),
             QStringLiteral("F1"));
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(controller->hasClient());
}

void TestReplyBounds::longRememberedKeyIsNotRequested()
{
    const QString longKey(Protocol::Limits::keyBytes + 1, QLatin1Char('k'));
    const QString keyAtBound(Protocol::Limits::keyBytes, QLatin1Char('k'));
    storeKeys({ QStringLiteral("A"), longKey, keyAtBound });
    MessageCapture capture;
    QVERIFY(startLoggedIn());
    QVERIFY(controller->received().contains("CHANNEL-SETUP A\nCHANNEL-SETUP "
                                            + keyAtBound.toLatin1() + "\nOUTPUT-LABEL 0\n"));
    QVERIFY(!controller->received().contains(longKey.toLatin1()));
    QCOMPARE(capture.debugMessages(),
             QStringList {
                 QStringLiteral("Remembered channel key longer than 1024 bytes not requested") });
}

void TestReplyBounds::keysAreComparedAsText_data()
{
    QTest::addColumn<QByteArray>("setupKey");
    QTest::addColumn<QByteArray>("valueKey");
    QTest::addColumn<QString>("key");
    const QString replacement(QChar::ReplacementCharacter);
    QTest::newRow("plain") << QByteArray("rpm") << QByteArray("rpm") << QStringLiteral("rpm");
    QTest::newRow("encoded UTF-8")
        << QByteArray("%C3%96l") << QByteArray("\xC3\x96l") << QStringLiteral("\u00d6l");
    QTest::newRow("invalid byte, value as its text")
        << QByteArray("%FF") << QByteArray("%EF%BF%BD") << replacement;
    QTest::newRow("invalid bytes both ways")
        << QByteArray("%FFx") << QByteArray("%FEx") << QString(replacement + QLatin1Char('x'));
    QTest::newRow("byte order mark is not part of the text")
        << QByteArray("%EF%BB%BFk") << QByteArray("k") << QStringLiteral("k");
}

void TestReplyBounds::keysAreComparedAsText()
{
    QFETCH(QByteArray, setupKey);
    QFETCH(QByteArray, valueKey);
    QFETCH(QString, key);
    QVERIFY(startLoggedIn());
    MessageCapture capture;
    QVERIFY(sendAndSync(setupReply(setupKey) + "CHANNEL " + valueKey + " 2.5\n"
                        + setupReply(valueKey)));
    QCOMPARE(columnKeys(), QStringList { key });
    QCOMPARE(column().first()->historyValues(), QList<double> { 2.5 });
    QCOMPARE(capture.debugMessages(),
             QStringList { QStringLiteral("Channel widget already exists for channel:  ")
                           + QDebug::toString(key.toUtf8()) });
}

void TestReplyBounds::burstOfSetupsIsSavedOncePerSecond_data()
{
    QTest::addColumn<int>("setups");
    QTest::addColumn<bool>("loginAfterEach");
    QTest::newRow("as many as the page holds") << int(Protocol::Limits::channelWidgets) << false;
    QTest::newRow("30000, most of them beyond the bound") << 30000 << false;
    // A login asks for the remembered channels, the ones still waiting for the timer among them.
    QTest::newRow("300, each followed by a login") << 300 << true;
}

void TestReplyBounds::burstOfSetupsIsSavedOncePerSecond()
{
    QFETCH(int, setups);
    QFETCH(bool, loginAfterEach);
    const int shown = qMin(setups, int(Protocol::Limits::channelWidgets));
    QVERIFY(startLoggedIn());
    window->findChild<QTabWidget *>(QStringLiteral("mainTabs"))->setCurrentIndex(4);
    QByteArray burst;
    QStringList keys;
    for (int i = 0; i < setups; ++i) {
        const QString key = numberedKey(i);
        if (i < shown)
            keys.append(key);
        burst += setupReply(key.toLatin1());
        if (loginAfterEach)
            burst += "PASSWD OK\n";
    }

    // A burst's changes are written at most once a second, and its last change within a second
    // or so of its end: a handful of writes, each the file rewritten whole as the disk sees it.
    const QString file = sandbox->clientSettingsFile();
    FileWrites writes(file);
    const QString refusal = QStringLiteral("Channel widgets limit of 5000 reached, setup dropped");
    DebugLineTally lines;
    QElapsedTimer clock;
    clock.start();
    // Thousands of documents and widgets: slow under the sanitizers, beside the fuzz runs.
    QVERIFY(sendAndSync(burst, 180000));
    QCOMPARE(columnKeys(), keys);
    QTRY_COMPARE_WITH_TIMEOUT(keysOnDisk(file), keys, 5000);
    const qint64 seconds = clock.elapsed() / 1000;

    QCOMPARE(lines.count(refusal), setups - shown);
    // The last login asked for every channel shown, the last one added just before it too (its
    // requests may still be on their way).
    if (loginAfterEach)
        QTRY_VERIFY(controller->received().contains("CHANNEL-SETUP " + keys.last().toLatin1()
                                                    + "\nOUTPUT-LABEL 0\n"));
    QVERIFY2(writes.count() >= 1 && writes.count() <= seconds + 2,
             qPrintable(QStringLiteral("%1 writes in %2 s").arg(writes.count()).arg(seconds)));
}

void TestReplyBounds::channelWidgetsAreBounded()
{
    const QString limitMessage
        = QStringLiteral("Channel widgets limit of 5000 reached, setup dropped");
    QVERIFY(startLoggedIn());
    QStringList keys;
    QVERIFY(fillColumn(int(Protocol::Limits::channelWidgets) - 1, keys));

    // The last widget the page holds; then a new key, refused before its document is looked at
    // (it is over the size bound), and a key already shown, refused as that first.
    MessageCapture capture;
    const QByteArray largeDocument
        = "<channel>" + QByteArray(Protocol::Limits::setupDocumentBytes, ' ') + "</channel>";
    QVERIFY(sendAndSync(setupReply("last") + setupReply("beyond", largeDocument)
                        + setupReply(keys.first().toLatin1(), nested(33))));
    keys.append(QStringLiteral("last"));
    QCOMPARE(columnKeys(), keys);
    QCOMPARE(capture.debugMessages(),
             (QStringList { limitMessage,
                            QStringLiteral("Channel widget already exists for channel:  \"")
                                + keys.first() + QLatin1Char('"') }));

    // A widget that the operator removes makes room for one more.
    capture.clear();
    emit column().first()->signal_removeRequest();
    keys.removeFirst();
    QVERIFY(sendAndSync(setupReply("beyond") + setupReply("again")));
    keys.append(QStringLiteral("beyond"));
    QCOMPARE(columnKeys(), keys);
    QCOMPARE(capture.debugMessages(), QStringList { limitMessage });
}

void TestReplyBounds::unsavedKeysAreWrittenOnExit()
{
    QVERIFY(startLoggedIn());
    const QStringList keys { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") };
    QVERIFY(sendAndSync(setupReply("A") + setupReply("B") + setupReply("C")));
    QCOMPARE(columnKeys(), keys);
    // Gone within the second that the save waits for.
    auto *saveTimer = window->findChild<QTimer *>(QStringLiteral("channelKeysSaveTimer"));
    QVERIFY(saveTimer);
    QVERIFY2(saveTimer->isActive(), "the keys were saved before the window went");
    QCOMPARE(keysOnDisk(sandbox->clientSettingsFile()), QStringList());
    window.reset();
    QCOMPARE(keysOnDisk(sandbox->clientSettingsFile()), keys);
    QCOMPARE(storedKeys(), keys);
}

void TestReplyBounds::shownKeysComeBackAfterARestart()
{
    // Keys as the controller sends them, and as the restarted window asks for them: the text
    // that the widget shows, percent-encoded. Some are not UTF-8, some at the bound.
    const QByteArray invalid = QByteArray("%FF").repeated(341);
    const QByteArray replacement = QByteArray("%EF%BF%BD").repeated(341);
    const QList<QPair<QByteArray, QByteArray>> keys {
        { "rpm", "rpm" },
        { "%C3%96l", "%C3%96l" },
        // 341 bytes that are not UTF-8: 1023 bytes of text, 1024 with the letter.
        { "d" + invalid, "d" + replacement },
        { QByteArray(Protocol::Limits::keyBytes, 'k'),
          QByteArray(Protocol::Limits::keyBytes, 'k') },
        { "a%2C%20b", "a%2C%20b" },
        { "%00%0A%40x", "%00%0A%40x" },
        { "%EF%BB%BF%EF%BB%BFbom", "bom" },
        { "x%E2%82", "x%EF%BF%BD%EF%BF%BD" },
    };
    QByteArray setups;
    QByteArray answers;
    QByteArray requests;
    for (const auto &[sent, asked] : keys) {
        setups += setupReply(sent);
        answers += setupReply(asked);
        requests += "CHANNEL-SETUP " + asked + '\n';
    }
    QVERIFY(startLoggedIn());
    MessageCapture capture;
    // One over the bound is refused on the way in, so that nothing shown is ever over it.
    QVERIFY(sendAndSync(setups + setupReply("d1" + invalid)));
    QCOMPARE(capture.debugMessages(),
             QStringList { QStringLiteral("Channel key longer than 1024 bytes dropped") });
    const QStringList shown = columnKeys();
    QCOMPARE(shown.size(), keys.size());
    QTRY_COMPARE(storedKeys(), shown);

    window.reset();
    QVERIFY(controller->waitForClientGone());
    controller->takeReceived();
    QVERIFY(startLoggedIn());
    QVERIFY(controller->received().contains(requests + "OUTPUT-LABEL 0\n"));
    QCOMPARE(controller->received().count("CHANNEL-SETUP "), keys.size());
    // The controller answers with the keys as asked: the same column again.
    capture.clear();
    QVERIFY(sendAndSync(answers));
    QCOMPARE(columnKeys(), shown);
    QCOMPARE(capture.debugMessages(), QStringList());
}

void TestReplyBounds::rememberedKeyIsRequestedOnce()
{
    // One key of 1 KiB remembered 50,000 times between two others, written as the settings
    // store writes a list, with every other key the window would store at its start (through
    // the store, this file takes many seconds to write).
    const QByteArray key(Protocol::Limits::keyBytes, 'k');
    {
        QByteArrayList entries { "A" };
        for (int i = 0; i < 50000; ++i)
            entries.append(key);
        entries.append("B");
        QFile file(sandbox->clientSettingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nalwaysOnTop=0\nip=" + controllerAddress.toLatin1()
                   + "\nchannelKeys=" + entries.join(", ") + '\n');
    }
    QVERIFY(startLoggedIn());
    QVERIFY(controller->received().contains("CHANNEL-SETUP A\nCHANNEL-SETUP " + key
                                            + "\nCHANNEL-SETUP B\nOUTPUT-LABEL 0\n"));
    QCOMPARE(controller->received().count("CHANNEL-SETUP "), 3);
}

void TestReplyBounds::burstOfLoginsAsksOncePerSlice()
{
    // Each accepted login asks for every channel shown: 1000 acceptances in one write would ask
    // for the 100 channels 1000 times over.
    QVERIFY(startLoggedIn());
    QStringList keys;
    QVERIFY(fillColumn(100, keys));
    constexpr int logins = 1000;
    QVERIFY(sendAndSync(QByteArrayLiteral("PASSWD OK\n").repeated(logins)));
    // Sent after whatever the logins sent at once; only requests held back by the output's
    // ceiling could follow it, and there are far too few of them to be held back.
    window->findChild<QPushButton *>(QStringLiteral("startStopButton"))->click();
    QVERIFY(controller->waitForText("START-STOP\n"));
    // A slice handles at least this many lines before it looks at its clock.
    constexpr int mostSlices = logins / 32;
    const QByteArray received = controller->received();
    const qsizetype asked = received.count("CHANNEL-SETUP " + keys.last().toLatin1() + '\n');
    QVERIFY2(asked >= 1 && asked <= mostSlices, qPrintable(QString::number(asked)));
    QCOMPARE(received.count("OUTPUT-LABEL 0\n"), asked + 1);
}

void TestReplyBounds::startWritesOnlyWhatChanged_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("writes");
    QTest::newRow("first start") << QVariant() << 1;
    QTest::newRow("stored off") << QVariant(0) << 0;
    QTest::newRow("stored on") << QVariant(int(Qt::Checked)) << 0;
}

void TestReplyBounds::startWritesOnlyWhatChanged()
{
    QFETCH(QVariant, stored);
    QFETCH(int, writes);
    {
        QSettings settings(QStringLiteral("VOSKA"), QStringLiteral("Torvane"));
        if (stored.isValid())
            settings.setValue(QStringLiteral("alwaysOnTop"), stored);
    }
    // Each write of the file flushes it to the disk, which a start would wait for.
    FileWrites fileWrites(sandbox->clientSettingsFile());
    window = std::make_unique<MainWindow>();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(fileWrites.count(), writes);
    QCOMPARE(QSettings(QStringLiteral("VOSKA"), QStringLiteral("Torvane"))
                 .value(QStringLiteral("alwaysOnTop"))
                 .toInt(),
             stored.toInt());
}

void TestReplyBounds::labelsKeepTheWindowOnScreen_data()
{
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<bool>("shown");
    const QByteArray wide(Protocol::Limits::labelLineCharacters, 'W');
    QTest::newRow("two lines of the widest letters") << QByteArray(wide + "%0A" + wide) << true;
    QTest::newRow("100000 line feeds") << QByteArray("%0A").repeated(100000) << false;
    QTest::newRow("100000 line separators") << QByteArray("%E2%80%A8").repeated(100000) << false;
    QTest::newRow("one line of 100000 letters") << QByteArray(100000, 'W') << false;
}

void TestReplyBounds::labelsKeepTheWindowOnScreen()
{
    QFETCH(QByteArray, label);
    QFETCH(bool, shown);
    QVERIFY(startLoggedIn());
    window->findChild<QTabWidget *>(QStringLiteral("mainTabs"))->setCurrentIndex(1);
    QTest::qWait(0);
    const QSize before = window->size();
    QByteArray labels;
    for (int output = 0; output < 8; ++output)
        labels += "OUTPUT-LABEL " + QByteArray::number(output) + ' ' + label + '\n';
    QVERIFY(sendAndSync(labels));
    auto *f1 = window->findChild<QPushButton *>(QStringLiteral("outputButton1"));
    QCOMPARE(f1->text() != QLatin1String("F1"), shown);
    // Let any layout request that the captions posted take effect.
    QTest::qWait(50);
    const QRect available = window->screen()->availableGeometry();
    QVERIFY2(window->frameGeometry().height() <= available.height()
                 && window->frameGeometry().width() <= available.width(),
             qPrintable(QStringLiteral("window %1x%2, screen %3x%4")
                            .arg(window->frameGeometry().width())
                            .arg(window->frameGeometry().height())
                            .arg(available.width())
                            .arg(available.height())));
    if (!shown)
        QCOMPARE(window->size(), before);
}

QTEST_MAIN(TestReplyBounds)
#include "tst_replybounds.moc"
