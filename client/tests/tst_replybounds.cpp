// What the window does with replies past the bounds on what the controller sends, and with bursts
// of setups: refused with one debug line and no effect, saved once per slice, the window kept on
// the screen. Also: a start that changes no setting writes no settings file.

#include "channelwidget.h"
#include "fakecontroller.h"
#include "mainwindow.h"
#include "messagecapture.h"
#include "protocollimits.h"
#include "settingssandbox.h"
#include "testnet.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <sys/inotify.h>
#include <unistd.h>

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

// Counts the times a file is written whole, as QSettings does it here: a new copy renamed over
// it. (The copy's close may be reported under the new name too, so closes are not counted.)
class FileWrites
{
public:
    explicit FileWrites(const QString &file)
        : name(QFileInfo(file).fileName().toUtf8()), fd(inotify_init1(IN_NONBLOCK))
    {
        inotify_add_watch(fd, QFile::encodeName(QFileInfo(file).path()).constData(), IN_MOVED_TO);
    }
    ~FileWrites() { ::close(fd); }
    FileWrites(const FileWrites &) = delete;
    FileWrites &operator=(const FileWrites &) = delete;

    int count()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        ssize_t length;
        while ((length = ::read(fd, buffer, sizeof buffer)) > 0) {
            for (char *at = buffer; at < buffer + length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                if ((event->mask & IN_MOVED_TO) && event->len > 0 && name == event->name)
                    ++writes;
                at += sizeof(inotify_event) + event->len;
            }
        }
        return writes;
    }

private:
    const QByteArray name;
    const int fd;
    int writes = 0;
};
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
    void burstOfSetupsIsSavedOncePerSlice();
    void labelsKeepTheWindowOnScreen_data();
    void labelsKeepTheWindowOnScreen();
    void startWritesOnlyWhatChanged_data();
    void startWritesOnlyWhatChanged();

private:
    void startLoggedIn();
    // Sends bytes, then a label as a mark, and waits until the reader got to the mark.
    void sendAndSync(const QByteArray &bytes, int timeoutMs = 20000);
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

void TestReplyBounds::startLoggedIn()
{
    window = std::make_unique<MainWindow>();
    QVERIFY(controller->waitForClient());
    QVERIFY(controller->logIn());
    QVERIFY(controller->waitForText("OUTPUT-LABEL 7\n"));
}

void TestReplyBounds::sendAndSync(const QByteArray &bytes, int timeoutMs)
{
    const QString mark = QStringLiteral("sync%1").arg(++syncs);
    controller->send(bytes + "OUTPUT-LABEL 7 " + mark.toUtf8() + '\n');
    auto *f8 = window->findChild<QPushButton *>(QStringLiteral("outputButton8"));
    QVERIFY(
        QTest::qWaitFor([&] { return f8->text() == QStringLiteral("F8\n") + mark; }, timeoutMs));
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
    startLoggedIn();
    MessageCapture capture;
    sendAndSync(replies);
    QCOMPARE(capture.debugMessages(), messages);
    QCOMPARE(columnKeys(), keys);
    QCOMPARE(QSettings(QStringLiteral("VOSKA"), QStringLiteral("Torvane"))
                 .value(QStringLiteral("channelKeys"))
                 .toStringList(),
             keys);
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
    startLoggedIn();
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
    startLoggedIn();
    MessageCapture capture;
    sendAndSync(setupReply(setupKey) + "CHANNEL " + valueKey + " 2.5\n" + setupReply(valueKey));
    QCOMPARE(columnKeys(), QStringList { key });
    QCOMPARE(column().first()->historyValues(), QList<double> { 2.5 });
    QCOMPARE(capture.debugMessages(),
             QStringList { QStringLiteral("Channel widget already exists for channel:  ")
                           + QDebug::toString(key.toUtf8()) });
}

void TestReplyBounds::burstOfSetupsIsSavedOncePerSlice()
{
    constexpr int setups = 5000;
    startLoggedIn();
    window->findChild<QTabWidget *>(QStringLiteral("mainTabs"))->setCurrentIndex(4);
    QByteArray burst;
    QStringList keys;
    for (int i = 0; i < setups; ++i) {
        keys.append(QStringLiteral("k%1").arg(i, 4, 10, QLatin1Char('0')));
        burst += setupReply(keys.last().toLatin1());
    }

    // Whenever the event loop runs, the file holds what the column shows; every change seen
    // here is one slice or more, and no slice may write more than once.
    FileWrites writes(sandbox->clientSettingsFile());
    auto *layout = window->findChild<QVBoxLayout *>(QStringLiteral("dataLayout"));
    int shownItems = layout->count();
    int changesSeen = 0;
    QStringList mismatch;
    QTimer probe;
    probe.setInterval(0);
    connect(&probe, &QTimer::timeout, this, [&] {
        if (layout->count() == shownItems)
            return;
        shownItems = layout->count();
        ++changesSeen;
        const QStringList onDisk = keysOnDisk(sandbox->clientSettingsFile());
        if (mismatch.isEmpty() && onDisk != columnKeys())
            mismatch = onDisk.mid(0, 3) + QStringList { QString::number(onDisk.size()) };
    });
    probe.start();
    // Thousands of documents and widgets: slow under the sanitizers, beside the fuzz runs.
    sendAndSync(burst, 180000);
    probe.stop();

    QCOMPARE(columnKeys(), keys);
    QCOMPARE(keysOnDisk(sandbox->clientSettingsFile()), keys);
    QCOMPARE(mismatch, QStringList());
    QVERIFY(writes.count() >= 1);
    QVERIFY2(
        writes.count() <= changesSeen,
        qPrintable(QStringLiteral("%1 writes for %2 slices").arg(writes.count()).arg(changesSeen)));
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
    startLoggedIn();
    window->findChild<QTabWidget *>(QStringLiteral("mainTabs"))->setCurrentIndex(1);
    QTest::qWait(0);
    const QSize before = window->size();
    QByteArray labels;
    for (int output = 0; output < 8; ++output)
        labels += "OUTPUT-LABEL " + QByteArray::number(output) + ' ' + label + '\n';
    sendAndSync(labels);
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
