// Replies that stay inside every byte bound but ask for a great deal of work: documents full of
// attributes or elements, bursts of setups, huge channel lists and names, titles that are costly
// to shape, a remembered list that repeats one key. For each, the window keeps polling, its memory
// stays within a fixed margin, the connection stays open and a channel added afterwards still
// gets its widget and its values. Each row prints what it measured.

#include "channelwidget.h"
#include "consolefixture.h"
#include "debuglinetally.h"
#include "filewrites.h"
#include "protocollimits.h"
#include "sanitizers.h"
#include "selectiondialog.h"
#include "tickgapprobe.h"

#include <QFile>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace {
const QHostAddress controllerAddress = TestNet::address(TestNet::Host::HostileReplies);
const QByteArray probeKey = "probe";
const QByteArray freshKey = "fresh";
const QByteArray hostileKey = "hostile";

// The longest the poll timer may go without firing, on the probe's clock, which leaves out the
// waits for a core that a loaded machine adds. What load still adds is slower work of the row's
// own: one that touches tens of MiB of fresh memory (the picker's rows for a list at its bound)
// takes about 250 ms alone and more than twice that with every core busy, so the bound stands
// well above it and still below the second that a real stall lasts. Under the sanitizers every
// allocation is checked and recorded, and the same steps take over a second alone; there the
// bound catches stalls of several seconds.
constexpr qint64 longestPollGapMs = underAddressSanitizer ? 4000 : 900;
// What the peak resident size may grow by over one row: the page full of widgets, the longest
// line held while it is read, and the test's own copy of what it sends.
constexpr qint64 memoryMarginKiB = 128 * 1024;
// Replies that take seconds under the sanitizers, beside other suites.
constexpr int attackTimeoutMs = 180000;

QByteArray setupReply(const QByteArray &key, const QByteArray &document)
{
    return "CHANNEL-SETUP " + key + ' ' + document.toBase64() + '\n';
}

// count attributes with distinct names, each with an empty value.
QByteArray attributes(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += " a" + QByteArray::number(i, 36).rightJustified(4, '0') + "=\"\"";
    return text;
}

QByteArray manyAttributesOnRoot(int count)
{
    return "<channel" + attributes(count) + "/>";
}

// count attributes in children of as many as one element may hold.
QByteArray manyAttributesInChildren(int count)
{
    const int perChild = int(Protocol::Limits::setupElementAttributes);
    QByteArray document = "<channel>";
    for (int given = 0; given < count; given += perChild)
        document += "<a" + attributes(qMin(perChild, count - given)) + "/>";
    return document + "</channel>";
}

// A root element and children: count elements in all.
QByteArray manyElements(int count)
{
    return "<r>" + QByteArray("<a b=\"\"/>").repeated(count - 1) + "</r>";
}

QByteArray setupBurst(int count)
{
    const QByteArray document = QByteArray("<s/>").toBase64();
    QByteArray burst;
    for (int i = 0; i < count; ++i)
        burst += "CHANNEL-SETUP s" + QByteArray::number(i).rightJustified(5, '0') + ' ' + document
            + '\n';
    return burst;
}

// A setup document of exactly the document bound whose comment the setup keeps: commentLength
// characters, the rest of the bound filled by "bins", whose text no setup keeps.
QByteArray commentAtDocumentBound(qsizetype commentLength)
{
    const QByteArray start = "<c comment=\"" + QByteArray(commentLength, 'c') + "\" bins=\"";
    const QByteArray end = "\"/>";
    return start + QByteArray(Protocol::Limits::setupDocumentBytes - start.size() - end.size(), '0')
        + end;
}

// Beside the probe, setupBurst's `small` setups, then `large` setups at the document bound whose
// comments bring what the page's setups hold to the total (texts at two bytes a character: the
// probe's key, the small ones' keys, the large ones' keys and comments), and then past it by
// `over` characters of the last comment.
QByteArray setupsAtHeldTotal(int small, int large, int over)
{
    const auto held = [](qsizetype characters) { return 2 * characters; };
    qsizetype room = Protocol::Limits::heldSetupBytes - held(probeKey.size())
        - small * held(QByteArrayLiteral("s00000").size());
    QByteArray replies = setupBurst(small);
    for (int i = 0; i < large; ++i) {
        const QByteArray key = 't' + QByteArray::number(i).rightJustified(4, '0');
        const qsizetype share = i == large - 1 ? room : room / (large - i) / 2 * 2;
        const qsizetype comment = share / 2 - key.size() + (i == large - 1 ? over : 0);
        replies += setupReply(key, commentAtDocumentBound(comment));
        room -= share;
    }
    return replies;
}

// count entries with names of nameBytes letters; when withShortEntry, one short entry first,
// so that a picker opens even when the others are dropped.
QByteArray channelList(int count, int nameBytes, bool withShortEntry)
{
    QByteArray line = "LIST-CHANNELS ";
    if (withShortEntry)
        line += "short:Short;";
    const QByteArray name(nameBytes, 'n');
    for (int i = 0; i < count; ++i)
        line += 'k' + QByteArray::number(i).rightJustified(6, '0') + ':' + name + ';';
    line.chop(1);
    return line + '\n';
}

// A short entry, then one whose name fills the line up to its bound.
QByteArray nameAsLongAsALine()
{
    const QByteArray start = "LIST-CHANNELS short:Short;big:";
    return start + QByteArray(Protocol::Limits::lineBytes - start.size(), 'n') + '\n';
}

QByteArray displayNameSetup(const QString &name)
{
    return "<channel displayName=\"" + name.toUtf8() + "\"/>";
}

// Peak resident size of this process, in KiB, and its reset to the present size.
qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

bool resetPeakResident()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

QString tallied(int count, const QString &line)
{
    return QStringLiteral("%1 x %2").arg(QString::number(count), line);
}
} // namespace

// What a row sends, and what follows it.
enum class Attack {
    // The controller sends the replies and nothing follows.
    Replies,
    // The replies open the picker, which the test closes again.
    Picker,
    // As Picker, with one letter typed into its filter first.
    PickerFilter,
    // The replies add a widget; the window is resized a few times with the "DATA" page shown.
    Resizes,
    // The settings remember one long key many times over; the replies are none, the attack is
    // the login.
    RememberedKeys,
    // The replies fill the page; then the controller refuses and accepts logins by turns, a reply
    // every 5 ms, and greets now and then: how long each greeting waits for its digest.
    LoginTurns,
};
Q_DECLARE_METATYPE(Attack)

class TestHostileReplies : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void staysResponsive_data();
    void staysResponsive();

private:
    FakeController &controller() const { return console->controller(); }
    QList<ChannelWidget *> column() const;
    ChannelWidget *widgetFor(const QByteArray &key) const;
    // A widget on the "DATA" page that is polled and shows its values.
    [[nodiscard]] bool addPolledChannel(const QByteArray &key);
    [[nodiscard]] bool writeRememberedKeys(int repeats);
    // The longest wait for a greeting's digest during the login turns; -1 if one never came.
    qint64 longestGreetingAnswer();

    std::unique_ptr<ConsoleFixture> console;
};

void TestHostileReplies::init()
{
    console = std::make_unique<ConsoleFixture>();
    QVERIFY(console->startController(controllerAddress).isListening());
}

void TestHostileReplies::cleanup()
{
    console.reset();
}

QList<ChannelWidget *> TestHostileReplies::column() const
{
    return console->channelColumn();
}

ChannelWidget *TestHostileReplies::widgetFor(const QByteArray &key) const
{
    for (ChannelWidget *widget : column()) {
        if (widget->key() == QLatin1String(key))
            return widget;
    }
    return nullptr;
}

bool TestHostileReplies::addPolledChannel(const QByteArray &key)
{
    controller().takeReceived();
    controller().send(setupReply(key, "<channel/>"));
    ChannelWidget *widget = nullptr;
    if (!QTest::qWaitFor([&] { return (widget = widgetFor(key)) != nullptr; }, attackTimeoutMs)) {
        qWarning("no widget for %s", key.constData());
        return false;
    }
    if (!controller().waitForText("CHANNEL " + key + '\n', attackTimeoutMs)) {
        qWarning("%s is not polled", key.constData());
        return false;
    }
    controller().send("CHANNEL " + key + " 4.5\n");
    if (!QTest::qWaitFor([&] { return widget->historyValues().contains(4.5); }, attackTimeoutMs)) {
        qWarning("%s shows no value", key.constData());
        return false;
    }
    return true;
}

bool TestHostileReplies::writeRememberedKeys(int repeats)
{
    // Written as the settings store writes a list, with the probe first; through the store, a
    // file this large takes many seconds to write.
    QByteArrayList entries { probeKey };
    const QByteArray key(Protocol::Limits::keyBytes, 'k');
    for (int i = 0; i < repeats; ++i)
        entries.append(key);
    QFile file(console->sandbox().clientSettingsFile());
    return file.open(QIODevice::WriteOnly)
        && file.write("[General]\nalwaysOnTop=0\nip=" + controllerAddress.toString().toLatin1()
                      + "\nchannelKeys=" + entries.join(", ") + '\n')
        > 0;
}

qint64 TestHostileReplies::longestGreetingAnswer()
{
    constexpr int turns = 400;
    constexpr qint64 turnMs = 5;
    constexpr int turnsPerGreeting = 40;
    const QByteArray digestLine = "PASSWD ";
    QElapsedTimer clock;
    clock.start();
    qint64 longest = 0;
    qint64 greetedAtMs = -1;
    qsizetype searchedUpTo = 0;
    int sent = 0;
    while (sent < turns || greetedAtMs >= 0) {
        // Every reply due by the clock goes out, in one write when the window kept us waiting.
        QByteArray due;
        while (sent < turns && clock.elapsed() >= sent * turnMs) {
            if (sent % turnsPerGreeting == 0 && greetedAtMs < 0) {
                // What the window sends meanwhile is kept only while a greeting waits.
                controller().takeReceived();
                controller().setRecording(true);
                searchedUpTo = 0;
                greetedAtMs = clock.elapsed();
                due += "HELLO hostile\n";
            }
            due += sent % 2 ? "PASSWD OK\n" : "PASSWD NO\n";
            ++sent;
        }
        if (!due.isEmpty())
            controller().send(due);
        QTest::qWait(1);
        if (greetedAtMs < 0)
            continue;
        const QByteArray received = controller().received();
        if (received.indexOf(digestLine, searchedUpTo) >= 0) {
            longest = qMax(longest, clock.elapsed() - greetedAtMs);
            greetedAtMs = -1;
            controller().setRecording(false);
            controller().takeReceived();
        } else if (clock.elapsed() - greetedAtMs > attackTimeoutMs) {
            return -1;
        } else {
            searchedUpTo = qMax<qsizetype>(0, received.size() - digestLine.size());
        }
    }
    return longest;
}

void TestHostileReplies::staysResponsive_data()
{
    QTest::addColumn<QByteArray>("replies");
    QTest::addColumn<Attack>("attack");
    // The debug lines the attack writes, as the tally gives them.
    QTest::addColumn<QStringList>("messages");
    // Widgets that the attack adds to the column.
    QTest::addColumn<int>("widgets");
    // Rows the picker shows when it opens, and after the letter is typed.
    QTest::addColumn<int>("pickerRows");
    QTest::addColumn<int>("filteredRows");

    using namespace Protocol::Limits;
    const auto setup = [](const QByteArray &document) { return setupReply(hostileKey, document); };
    const QString perElement = QStringLiteral(
        "Channel setup document with an element of more than 128 attributes dropped");
    const QString total
        = QStringLiteral("Channel setup document with more than 3072 attributes dropped");
    const QString elements
        = QStringLiteral("Channel setup document with more than 1024 elements dropped");
    const QString widgetBound
        = QStringLiteral("Channel widgets limit of 5000 reached, setup dropped");
    const QString longNames
        = QStringLiteral("Channel list entries with names longer than 1024 bytes skipped");
    const int attributeBound = int(setupElementAttributes);
    const int attributesBound = int(setupDocumentAttributes);
    const int elementBound = int(setupDocumentElements);

    QTest::newRow("root with attributes at the bound")
        << setup(manyAttributesOnRoot(attributeBound)) << Attack::Replies << QStringList() << 1
        << -1 << -1;
    QTest::newRow("root with attributes over the bound")
        << setup(manyAttributesOnRoot(attributeBound + 1)) << Attack::Replies
        << QStringList { tallied(1, perElement) } << 0 << -1 << -1;
    QTest::newRow("attributes at the document bound")
        << setup(manyAttributesInChildren(attributesBound)) << Attack::Replies << QStringList() << 1
        << -1 << -1;
    QTest::newRow("attributes over the document bound")
        << setup(manyAttributesInChildren(attributesBound + 1)) << Attack::Replies
        << QStringList { tallied(1, total) } << 0 << -1 << -1;
    // 1 MiB of attributes on one element, whose duplicate check grows with the square of them.
    QTest::newRow("root with 105000 attributes")
        << setup(manyAttributesOnRoot(105000)) << Attack::Replies
        << QStringList { tallied(1, perElement) } << 0 << -1 << -1;
    QTest::newRow("root with 20000 attributes")
        << setup(manyAttributesOnRoot(20000)) << Attack::Replies
        << QStringList { tallied(1, perElement) } << 0 << -1 << -1;
    QTest::newRow("elements at the bound")
        << setup(manyElements(elementBound)) << Attack::Replies << QStringList() << 1 << -1 << -1;
    QTest::newRow("elements over the bound")
        << setup(manyElements(elementBound + 1)) << Attack::Replies
        << QStringList { tallied(1, elements) } << 0 << -1 << -1;
    // The most that fit in the size bound.
    QTest::newRow("1 MiB of 116507 children")
        << setup(manyElements(116508)) << Attack::Replies << QStringList { tallied(1, elements) }
        << 0 << -1 << -1;
    // The probe is shown already: the page takes all but one of them.
    QTest::newRow("30000 unrequested setups")
        << setupBurst(30000) << Attack::Replies
        << QStringList { tallied(30000 - int(channelWidgets) + 1, widgetBound) }
        << int(channelWidgets) - 1 << -1 << -1;
    // What the setups hold ends exactly at its total, with the page full: every one is taken.
    // Past the total by one character, the last is refused.
    const QString heldBound
        = QStringLiteral("Channel setups limit of 33554432 bytes held reached, setup dropped");
    QTest::newRow("4999 setups, the last 17 at the document bound, up to the held total")
        << setupsAtHeldTotal(int(channelWidgets) - 18, 17, 0) << Attack::Replies << QStringList()
        << int(channelWidgets) - 1 << -1 << -1;
    QTest::newRow("17 setups at the document bound, just over the held total")
        << setupsAtHeldTotal(0, 17, 1) << Attack::Replies << QStringList { tallied(1, heldBound) }
        << 16 << -1 << -1;
    // Each refusal or acceptance turns every page and each of its widgets off or on, and lays the
    // window out again for its status text; the probe makes the page's thousandth channel.
    QTest::newRow("a page of 1000 channels, then 10000 refusals and acceptances by turns")
        << setupBurst(999) + QByteArray("PASSWD NO\nPASSWD OK\n").repeated(5000) << Attack::Replies
        << QStringList() << 999 << -1 << -1;
    // The page full and shown, and each refusal or acceptance in a slice of its own: every one
    // turns the pages and each of their widgets off or on, while the controller goes on greeting.
    QTest::newRow("a full page, then refusals and acceptances by turns every 5 ms, with greetings")
        << setupBurst(int(channelWidgets) - 1) << Attack::LoginTurns << QStringList()
        << int(channelWidgets) - 1 << -1 << -1;
    QTest::newRow("100000 entries of 156-byte names")
        << channelList(int(channelListEntries), 156, false) << Attack::Picker << QStringList() << 0
        << int(channelListEntries) << -1;
    // As many as the line holds, each name at the bound: the filter's dearest list.
    QTest::newRow("names at the bound, a letter typed")
        << channelList(16000, int(channelNameBytes), false) << Attack::PickerFilter << QStringList()
        << 0 << 16000 << 0;
    QTest::newRow("names over the bound")
        << channelList(1000, int(channelNameBytes) + 1, true) << Attack::Picker
        << QStringList { tallied(1, longNames) } << 0 << 1 << -1;
    QTest::newRow("one name as long as a line")
        << nameAsLongAsALine() << Attack::Picker << QStringList { tallied(1, longNames) } << 0 << 1
        << -1;
    QTest::newRow("1000 names of 16000 bytes, a letter typed")
        << channelList(1000, 16000, true) << Attack::PickerFilter
        << QStringList { tallied(1, longNames) } << 0 << 1 << 0;
    // Drawn, and cut to what shows: after "[] " (no unit), one cluster of the letter and as many
    // marks as one cluster keeps, or as many format characters as one text keeps.
    const QString titleCut
        = QStringLiteral("Title of channel \"hostile\" cut to its first %1 characters");
    QTest::newRow("display name of 340000 combining marks")
        << setup(displayNameSetup(QLatin1Char('x') + QString(339999, QChar(0x0301))))
        << Attack::Resizes << QStringList { tallied(1, titleCut.arg(3 + graphemeCharacters)) } << 1
        << -1 << -1;
    QTest::newRow("display name of 170000 right-to-left isolates")
        << setup(displayNameSetup(QString(170000, QChar(0x2067)))) << Attack::Resizes
        << QStringList { tallied(1, titleCut.arg(3 + formatCharacters)) } << 1 << -1 << -1;
    // Each key asked for once, as the output drains: every copy queued would be far over the
    // memory margin.
    QTest::newRow("1 KiB key remembered 50000 times")
        << QByteArray() << Attack::RememberedKeys << QStringList() << 0 << -1 << -1;
}

void TestHostileReplies::staysResponsive()
{
    QFETCH(QByteArray, replies);
    QFETCH(Attack, attack);
    QFETCH(QStringList, messages);
    QFETCH(int, widgets);
    QFETCH(int, pickerRows);
    QFETCH(int, filteredRows);

    const QString settingsFile = console->sandbox().clientSettingsFile();
    std::unique_ptr<TickGapProbe> probe;
    std::unique_ptr<FileWrites> writes;
    qint64 peakBeforeKiB = 0;
    std::unique_ptr<DebugLineTally> tally;
    // From here on, what the row measures.
    const auto startMeasuring = [&] {
        probe = std::make_unique<TickGapProbe>(console->child<QTimer>("dataPollingTimer"));
        writes = std::make_unique<FileWrites>(settingsFile);
        tally = std::make_unique<DebugLineTally>();
        QVERIFY(resetPeakResident());
        peakBeforeKiB = peakResidentKiB();
        QVERIFY(peakBeforeKiB > 0);
    };
    // What the window writes to its settings file after a change, within a second.
    const auto waitForSave = [&] {
        auto *saveTimer = console->child<QTimer>("channelKeysSaveTimer");
        return QTest::qWaitFor([saveTimer] { return !saveTimer->isActive(); }, attackTimeoutMs);
    };

    if (attack == Attack::RememberedKeys) {
        QVERIFY(writeRememberedKeys(50000));
        QVERIFY(console->startWindow());
        console->child<QTabWidget>("mainTabs")
            ->setCurrentWidget(console->child<QScrollArea>("dataScrollArea"));
        // The file is read whole as the window starts; what it costs to ask for the keys starts
        // with the login.
        startMeasuring();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(console->logIn());
        QVERIFY(controller().waitForText("OUTPUT-LABEL 7\n", attackTimeoutMs));
        QVERIFY(addPolledChannel(probeKey));
    } else {
        QVERIFY(console->startLoggedIn());
        console->child<QTabWidget>("mainTabs")
            ->setCurrentWidget(console->child<QScrollArea>("dataScrollArea"));
        // Polls are due from here on.
        QVERIFY(addPolledChannel(probeKey));
        QVERIFY(waitForSave());
        startMeasuring();
        if (QTest::currentTestFailed())
            return;
    }
    // What the window polls is not kept: thousands of widgets send megabytes of it.
    controller().setRecording(false);

    int shownRows = -1;
    int rowsAfterFilter = -1;
    if (attack == Attack::Picker || attack == Attack::PickerFilter) {
        console->whenModalShown<SelectionDialog>([&](SelectionDialog *dialog) {
            QAbstractItemModel *rows = dialog->findChild<QTableView *>()->model();
            shownRows = rows->rowCount();
            if (attack == Attack::PickerFilter) {
                QTest::keyClick(dialog->findChild<QLineEdit *>(QStringLiteral("filterEdit")), 'z');
                rowsAfterFilter = rows->rowCount();
            }
            // The window's timer keeps running while the picker is open.
            QTest::qWait(200);
            dialog->reject();
        });
    }
    const qsizetype columnBefore = column().size();
    controller().send(replies);
    QVERIFY(console->syncReplies(attackTimeoutMs));
    console->modalDialogs().cancel();
    const qsizetype added = column().size() - columnBefore;

    if (attack == Attack::LoginTurns) {
        const qint64 greetingMs = longestGreetingAnswer();
        qInfo("longest wait for a greeting's digest %lld ms", greetingMs);
        QVERIFY2(greetingMs >= 0, "a greeting got no digest");
        QVERIFY2(greetingMs <= longestPollGapMs,
                 qPrintable(QStringLiteral("%1 ms").arg(greetingMs)));
        QVERIFY(console->syncReplies(attackTimeoutMs));
    }

    if (attack == Attack::Resizes) {
        ChannelWidget *hostile = widgetFor(hostileKey);
        QVERIFY(hostile);
        for (const QSize size :
             { QSize(800, 700), QSize(1200, 900), QSize(500, 700), QSize(365, 600) }) {
            console->window()->resize(size);
            QTest::qWait(50);
            QVERIFY(hostile->isInView());
        }
    }
    QVERIFY(waitForSave());
    const int settingsWrites = writes->count();
    const qint64 seconds = probe->elapsedMs() / 1000;
    const qint64 growthKiB = peakResidentKiB() - peakBeforeKiB;
    const qint64 gapMs = probe->longestGapMs();
    const QStringList written = tally->tally();
    tally.reset();
    const bool connected
        = controller().hasClient() && console->status() == QLatin1String("Connected ADMIN");
    qInfo("longest poll gap %lld ms (wall clock %lld ms), peak memory growth %.1f MiB, "
          "connection %s, %d settings writes in %lld s",
          gapMs, probe->longestWallGapMs(), double(growthKiB) / 1024, connected ? "kept" : "lost",
          settingsWrites, seconds);

    // Each acceptance starts the poll timer's interval anew: while they come every 10 ms the timer
    // rightly waits, and the greetings stand in for it.
    if (attack != Attack::LoginTurns)
        QVERIFY2(gapMs <= longestPollGapMs, qPrintable(QStringLiteral("%1 ms").arg(gapMs)));
    // Under AddressSanitizer freed memory is held back and every allocation carries more: the
    // figure would say little about the client.
    if (!underAddressSanitizer)
        QVERIFY2(growthKiB <= memoryMarginKiB,
                 qPrintable(QStringLiteral("%1 MiB").arg(double(growthKiB) / 1024)));
    QVERIFY(connected);
    // Once a second during a burst, and once at its end.
    QVERIFY2(settingsWrites <= seconds + 2,
             qPrintable(QStringLiteral("%1 writes in %2 s").arg(settingsWrites).arg(seconds)));
    QCOMPARE(written, messages);
    QCOMPARE(added, qsizetype(widgets));
    QCOMPARE(shownRows, pickerRows);
    QCOMPARE(rowsAfterFilter, filteredRows);

    // A channel added now works as ever; on a full page the operator makes room first.
    controller().setRecording(true);
    if (column().size() == Protocol::Limits::channelWidgets)
        emit column().first()->signal_removeRequest();
    QVERIFY(addPolledChannel(freshKey));
}

QTEST_MAIN(TestHostileReplies)
#include "tst_hostilereplies.moc"
