// What the controller sends, as arbitrary bytes, through the client's real reply reader: a main
// window connected to a scripted controller on loopback, so the bytes pass the socket, the line
// reader, the codec and every reply handler exactly as in use. Parallel jobs each take the first
// free loopback instance, so they never share a controller.
//
// An input is a header of four bytes and the stream the controller sends:
//   0  the line bound of the small line reader below (modulo 64)
//   1  the size of the pieces it is given the stream in (1 to 32)
//   2  the picker: even rejects every picker the stream opens; odd accepts row (byte / 2 + n) of
//      the n-th picker of the input, modulo its rows, after putting the start of its name into
//      the filter when bit 1 is set, and moving with the keys when bit 2 is set
//   3  bit 0: the controller stops reading and the window's polls back its output up past the
//      ceiling before the stream comes, so that the reader pauses, and it reads again once the
//      reader holds the stream unread, so that the reader resumes; bits 1-3 all set: the "DATA"
//      page is hidden while the stream is handled (showing it again lays out every widget, so it
//      is the rarer case); bits 4-7: where the page is scrolled, in 15ths of its range
//
// One window serves many inputs, so that an input costs what its replies cost and not a window's
// start. It is logged in, shows the "DATA" page, and holds one hidden channel of its own whose
// value tells that everything before it has been handled. Every eighth window starts with
// its page at or just below the widget bound, a few of its channels with full histories, and
// serves fewer inputs, since each of them then costs more. The channel widgets that an input made,
// and those in view whose values it changed, are painted into an image once the layouts have
// placed them, a few an input (the rest with the next inputs); the window's own frames are not
// painted (a picker's are). The screen is small, which keeps a maximised picker cheap.
// The setups of a few of the widgets an input made are written out and read back, and must come
// back as the window holds them.
//
// Whatever a window holds must be bounded by what it shows: after each input the objects under the
// window beside its channel widgets, the objects under each channel widget and (with the
// sanitizers) the heap are compared with bounds, and when windows close the heap is searched for
// what they lost. Either finding is saved with every input the windows since the last search were
// served, as one file (below), which the target replays through the same windows and checks the
// same way: the saved file fails until the fault is mended.
//
// A saved file starts with windowsMagic and holds records: 'W' and four bytes (little endian) of
// how many channels the window starts with, then for each input 'I', its length in four bytes and
// the input. Any other input is one input for the window in use.
//
// The same stream also goes through a line reader with a small bound, in pieces, and its lines
// are compared with the plain rule: every complete line no longer than the bound, in order, and
// no other. That reaches the over-long line case without feeding the window megabytes.
//
// With TORVANE_FUZZ_STATS_DIR set, each process keeps its counts of what the inputs reached in a
// file of its own there, rewritten as they grow, for scripts/fuzz to sum.

#include "channelsetup.h"
#include "channelwidget.h"
#include "consolefixture.h"
#include "credentialstore.h"
#include "fuzzcheck.h"
#include "linereader.h"
#include "protocol.h"
#include "replyreader.h"
#include "selectiondialog.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDomDocument>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryFile>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QtEndian>
#include <arpa/inet.h>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <linux/sockios.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#ifdef FUZZ_LEAK_CHECKS
#include <sanitizer/allocator_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace {
// A window is replaced after this many inputs, or sooner when replies have filled it with
// channels, so that state left by earlier inputs neither hides faults nor grows without end.
// Much of what an input costs grows with the channels the window holds (every accepted login asks
// for each of them again, a page shown again lays them all out), while a new window, logged in,
// costs about as much as fifty to a hundred inputs: at forty channels windows are renewed every
// few hundred inputs, at a hundred every input is dearer, and sixty costs least.
constexpr int inputsPerWindow = 2000;
constexpr qsizetype mostChannelWidgets = 60;
// One window in this many starts with a full page (at the bound, or a few below it, by turns),
// and serves this many inputs. Filling one costs about as much as a few thousand inputs.
constexpr int fullWindowEvery = 8;
constexpr int inputsPerFullWindow = 300;
constexpr qsizetype pageBound = 5000; // the client's bound on the widgets of the page
constexpr qsizetype belowBound = 8;
// The channels of a full page whose histories are filled past their capacity (2,500 values).
constexpr int fullHistories = 6;
constexpr int fullHistoryValues = 2600;
// The heap is searched for lost memory when a window closes after this many inputs since the
// last search, or once the inputs kept for a saved finding reach this size.
constexpr int leakCheckInputs = 2000;
constexpr qsizetype keptInputBytes = 64 * 1024 * 1024;
// What a window may hold beside its channel widgets, beyond what it held once logged in (a picker
// and the objects a reply slice leaves for deletion come and go), and what one channel widget may
// hold; and the heap a window may grow by: a fixed share and one for each channel widget, far
// above a full history and a widget's cached paint layers.
constexpr qsizetype windowObjectGrowth = 64;
constexpr qsizetype objectsPerChannelWidget = 64;
constexpr qint64 windowHeapGrowth = 96 * 1024 * 1024;
constexpr qint64 heapPerChannelWidget = 512 * 1024;
// Painting into an image costs as much as handling a few hundred lines: a few widgets an input,
// into one image kept for all (a widget larger than it is painted whole and shown cut). Those
// left over are painted with the next inputs.
constexpr int paintedPerInput = 6;
// New widgets whose setups are written out and read back, at most, per input.
constexpr int rewrittenPerInput = 6;
constexpr QSize paintedSize(400, 300);
// Past libFuzzer's own time-out, so that a slow input is reported as one, with its input.
constexpr int syncTimeoutMs = 60000;
// The small line reader's rule holds for any length; past this its cost is all repetition.
constexpr qsizetype boundedStreamBytes = 256;

constexpr qsizetype headerBytes = 4;
constexpr quint8 congestedOutputFlag = 0x01;
constexpr quint8 pickerFilterFlag = 0x02;
constexpr quint8 pickerKeysFlag = 0x04;
constexpr int filterCharacters = 6;
constexpr quint8 hiddenPageFlags = 0x0e;
constexpr int scrollShift = 4;
constexpr int scrollSteps = 15;

// Backing the output up: the socket has handed the kernel all it takes once this many turns of the
// event loop, a millisecond apart, wrote nothing; the controller's end is let open its window this
// many times at most; and a window whose output cannot back up (its connection is gone) is let be
// after so many turns and poll rounds.
constexpr int kernelTurns = 3;
// What each end of the window's connection may queue in the kernel (the kernel doubles it).
constexpr int kernelQueueBytes = 64 * 1024;
constexpr unsigned long kernelTurnMicroseconds = 1000;
constexpr int windowRounds = 8;
constexpr int mostKernelTurns = 200;
constexpr int mostPollRounds = 4096;

const QByteArray windowsMagic = QByteArrayLiteral("TORVANE-FUZZ-WINDOWS\n");

// The window's own channel: "<channel/>", shown with no setup of note. Its key is near the key
// bound, so that each of the window's polls writes a kilobyte: a few hundred of them back up the
// output.
const QByteArray syncKey = QByteArrayLiteral("fuzz-sync-") + QByteArray(1000, 's');
const QByteArray syncDocument = QByteArrayLiteral("PGNoYW5uZWwvPg==");
// A full page: the smallest setup, and one with a scale and limits for the channels with histories.
const QByteArray plainDocument = syncDocument;
const QByteArray scaledDocument = QByteArrayLiteral(
    "PGNoYW5uZWwgZGlzcGxheU5hbWU9IkZpbGwiIGF1dG9yYW5nZU1pbj0iMSIgYXV0b3JhbmdlTWF4PSIxIiBtaW5BdXRvcm"
    "Fu"
    "Z2VTcGFuPSI1IiB3YXJuaW5nSGlnaD0iNjAiIGFsYXJtSGlnaD0iODAiIGRlY2ltYWxzPSIyIi8+");

// The screen the offscreen platform makes up: a picker is shown maximised, and the rows, header
// and frame it lays out and paints grow with the screen, so a small one keeps a picker's cost
// near that of the replies around it.
const QByteArray smallScreen = QByteArrayLiteral(
    R"({"screens": [{"name": "fuzz", "x": 0, "y": 0, "width": 480, "height": 360}]})");

// The window's own frames repaint everything a value, a scroll or a layout touched, Qt's
// scroll bars and frames included, for each input and again for the next; instead the harness
// paints, into an image, the few widgets an input made or changed. The window stays shown, so
// the channel widgets see themselves in view and ask for their frames as in use.
class FramesDropped : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        return event->type() == QEvent::UpdateRequest;
    }
};

struct Header
{
    quint8 lineBound = 0;
    quint8 piece = 0;
    quint8 picker = 0;
    quint8 flags = 0;
};

// What the inputs reached, for scripts/fuzz: each process rewrites its own file whenever a count
// grew, so that a process that ends at a finding has left its counts too.
class ReachCounts
{
public:
    ReachCounts()
    {
        const QByteArray dir = qgetenv("TORVANE_FUZZ_STATS_DIR");
        if (!dir.isEmpty())
            path = QString::fromLocal8Bit(dir) + QStringLiteral("/reader-%1.stats").arg(getpid());
    }

    void paintedLaidOut() { ++counts[0]; }
    void pausedReader() { ++counts[1]; }
    void pickerAccepted() { ++counts[2]; }
    void windowFilled() { ++counts[3]; }

    void save()
    {
        if (path.isEmpty() || counts == saved)
            return;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        file.write(QByteArrayLiteral("painted %1\npaused %2\npickers %3\nfilled %4\n")
                       .replace("%1", QByteArray::number(counts[0]))
                       .replace("%2", QByteArray::number(counts[1]))
                       .replace("%3", QByteArray::number(counts[2]))
                       .replace("%4", QByteArray::number(counts[3])));
        saved = counts;
    }

private:
    QString path;
    std::array<quint64, 4> counts {};
    std::array<quint64, 4> saved {};
};

// Every input the windows since the last search for lost memory were served, in the saved form.
class WindowLog
{
public:
    void window(quint32 channels)
    {
        bytes += 'W';
        appendNumber(channels);
    }
    void input(const uint8_t *data, size_t size)
    {
        bytes += 'I';
        appendNumber(quint32(size));
        bytes.append(reinterpret_cast<const char *>(data), qsizetype(size));
    }
    void clear() { bytes = QByteArray(); }
    qsizetype size() const { return bytes.size(); }

    // Saved beside libFuzzer's own findings, named by kind and content; returns the path.
    QByteArray save(const QByteArray &prefix, const char *kind) const
    {
        const QByteArray file = windowsMagic + bytes;
        const QByteArray path = prefix + kind + "-windows-"
            + QCryptographicHash::hash(file, QCryptographicHash::Sha1).toHex();
        QFile out(QString::fromLocal8Bit(path));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(file) != file.size())
            std::fprintf(stderr, "could not save %s\n", path.constData());
        return path;
    }

private:
    void appendNumber(quint32 value)
    {
        char little[4];
        qToLittleEndian(value, little);
        bytes.append(little, 4);
    }

    QByteArray bytes;
};

// Compared byte by byte, not with memcmp: libFuzzer watches memcmp's arguments and would take
// the mark for a word worth trying, and mutated inputs would then replay whole windows.
bool isSavedWindows(QByteArrayView input)
{
    if (input.size() < windowsMagic.size())
        return false;
    for (qsizetype i = 0; i < windowsMagic.size(); ++i) {
        if (input[i] != windowsMagic[i])
            return false;
    }
    return true;
}

Header headerOf(const uint8_t *data, size_t size)
{
    Header header;
    quint8 *const fields[headerBytes]
        = { &header.lineBound, &header.piece, &header.picker, &header.flags };
    const size_t headerSize = qMin(size, size_t(headerBytes));
    for (size_t i = 0; i < headerSize; ++i)
        *fields[i] = data[i];
    return header;
}

QByteArray streamOf(const uint8_t *data, size_t size)
{
    const size_t headerSize = qMin(size, size_t(headerBytes));
    return QByteArray(reinterpret_cast<const char *>(data) + headerSize,
                      qsizetype(size - headerSize));
}

bool sameAddress(const sockaddr_in &a, const QHostAddress &b)
{
    return a.sin_family == AF_INET && ntohl(a.sin_addr.s_addr) == b.toIPv4Address();
}

// The two ends of the window's connection in the kernel, whose queues tell how much of the
// window's output the kernel holds: the window's socket is its own, so its descriptor is found by
// its peer, the controller's address and port.
struct ConnectionEnds
{
    int client = -1;
    int controller = -1;
};
ConnectionEnds connectionEnds(const QHostAddress &controller, quint16 port)
{
    ConnectionEnds ends;
    for (int fd = 0; fd < 4096; ++fd) {
        sockaddr_in local {};
        sockaddr_in peer {};
        socklen_t localSize = sizeof local;
        socklen_t peerSize = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localSize) != 0
            || getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerSize) != 0
            || local.sin_family != AF_INET)
            continue;
        if (sameAddress(peer, controller) && ntohs(peer.sin_port) == port)
            ends.client = fd;
        else if (sameAddress(local, controller) && ntohs(local.sin_port) == port)
            ends.controller = fd;
    }
    return ends;
}

// Small kernel queues on both ends: a controller that stops reading then backs the window's
// output up after a few KiB rather than the megabytes that loopback's queues grow to, so that a
// congested input costs what the window's own ceiling holds and not seconds of filling.
void shrinkKernelQueues(const ConnectionEnds &ends)
{
    const int bytes = kernelQueueBytes;
    if (ends.client >= 0)
        setsockopt(ends.client, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    if (ends.controller >= 0)
        setsockopt(ends.controller, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

// What the client's end has written that the controller's end has not acknowledged, and what
// the controller's end holds unread.
int queuedBytes(int fd, unsigned long which)
{
    int bytes = 0;
    if (fd < 0 || ioctl(fd, which, &bytes) != 0)
        return 0;
    return bytes;
}
int unacknowledgedBytes(int fd)
{
    return queuedBytes(fd, SIOCOUTQ);
}
int receivedBytes(int fd)
{
    return queuedBytes(fd, SIOCINQ);
}

qint64 heapInUse()
{
#ifdef FUZZ_LEAK_CHECKS
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    return 0;
#endif
}

class WindowHarness
{
public:
    WindowHarness()
    {
        for (int instance = 0; instance < TestNet::instanceCount; ++instance) {
            const QHostAddress address = TestNet::address(TestNet::Host::FuzzReader, instance);
            if (console.startController(address).isListening()) {
                controllerAddress = address;
                break;
            }
        }
        FUZZ_CHECK(console.controller().isListening());
        console.modalDialogs().whenShown([this](QDialog *dialog) { answer(dialog); },
                                         ModalDialogWatcher::Repeat::Always);
        heartbeat.start(100);
    }

    void setArtifactPrefix(const QByteArray &prefix) { artifactPrefix = prefix; }

    // One input for the window in use, which is renewed first when it has served its share.
    void feed(const uint8_t *data, size_t size)
    {
        const qsizetype share = fill > 0 ? inputsPerFullWindow : inputsPerWindow;
        if (!console.window() || inputs >= share
            || (fill == 0 && channelWidgets > mostChannelWidgets) || log.size() >= keptInputBytes)
            freshWindow(nextFill());
        log.input(data, size);
        serve(headerOf(data, size), streamOf(data, size));
        reach.save();
    }

    // A saved file: its windows, each with its inputs, then the search for lost memory.
    void replayWindows(QByteArrayView saved)
    {
        replaying = true;
        qsizetype at = windowsMagic.size();
        const auto number = [&](quint32 &value) {
            if (saved.size() - at < 4)
                return false;
            value = qFromLittleEndian<quint32>(saved.data() + at);
            at += 4;
            return true;
        };
        while (at < saved.size()) {
            const char kind = saved.at(at++);
            quint32 value = 0;
            if (!number(value))
                break;
            if (kind == 'W') {
                startWindow(qMin<quint32>(value, quint32(pageBound - 1)));
            } else if (kind == 'I') {
                const qsizetype length = qMin<qsizetype>(value, saved.size() - at);
                const auto *input = reinterpret_cast<const uint8_t *>(saved.data() + at);
                at += length;
                if (!console.window())
                    startWindow(0);
                serve(headerOf(input, size_t(length)), streamOf(input, size_t(length)));
            } else {
                break;
            }
        }
        closeWindow();
        checkNothingLost();
        log.clear();
        inputsSinceLeakCheck = 0;
        replaying = false;
    }

private:
    // Full windows come by turns: at the bound, then a few below it.
    qsizetype nextFill()
    {
        if (++windowsStarted % fullWindowEvery != 0)
            return 0;
        return ++fullWindows % 2 == 1 ? pageBound - 1 : pageBound - 1 - belowBound;
    }

    void serve(const Header &header, const QByteArray &stream)
    {
        ++inputs;
        ++inputsSinceLeakCheck;
        picker = header.picker;
        pickersShown = 0;

        const bool hidden = (header.flags & hiddenPageFlags) == hiddenPageFlags;
        if (hidden)
            tabs->setCurrentIndex(0);
        QScrollBar *scrollBar = dataScrollArea->verticalScrollBar();
        scrollBar->setValue(scrollBar->maximum() * (header.flags >> scrollShift) / scrollSteps);
        const bool congested = header.flags & congestedOutputFlag;
        // The stream is held unread beyond what the reader held before it came.
        const qint64 heldBefore = congested ? backUpOutput() : 0;

        // A line feed ends whatever the stream left open; the value that follows is the sign
        // that the reader has handled everything before it.
        const double mark = double(++syncCount);
        console.controller().send(stream);
        console.controller().send("\nCHANNEL " + syncKey + ' ' + QByteArray::number(syncCount)
                                  + '\n');
        bool paused = false;
        FUZZ_CHECK(waitUntil([&] {
            // The reader holds the stream unread while the output is past its ceiling: it has
            // paused, and goes on once the controller has read what waited.
            if (congested && !paused && replyReader->isOutputCongested()
                && replyReader->bufferedInputBytes() > heldBefore) {
                paused = true;
                reach.pausedReader();
                console.controller().setReading(true);
            }
            return syncWidget && !syncWidget->historyValues().isEmpty()
                && syncWidget->historyValues().constLast() == mark;
        }));
        console.controller().setReading(true);
        FUZZ_CHECK(console.controller().hasClient());
        if (hidden)
            tabs->setCurrentIndex(dataPage);
        paintChangedWidgets();
        checkBounded();
    }

    // The controller stops reading, and the window's own polls, as its timer would make them over
    // a while, back its output up past the ceiling. They stop at the ceiling, so the socket is let
    // hand the kernel what it takes, and polled again, until the kernel has taken nothing for a
    // few turns. The controller's end opens its window only with its next reply, which lets the
    // client's end send more: so it sends line feeds (which end nothing, as the last input ended
    // with one) until its kernel takes no more. Returns what the reader then holds unread.
    qint64 backUpOutput()
    {
        console.controller().setReading(false);
        fillKernel();
        for (int round = 0; round < windowRounds; ++round) {
            const int taken = receivedBytes(ends.controller);
            console.controller().send("\n");
            fillKernel();
            if (receivedBytes(ends.controller) == taken)
                break;
        }
        return replyReader->bufferedInputBytes();
    }

    void fillKernel()
    {
        int quietTurns = 0;
        for (int turn = 0; turn < mostKernelTurns && quietTurns < kernelTurns; ++turn) {
            for (int poll = 0; poll < mostPollRounds && !replyReader->isOutputCongested(); ++poll) {
                if (!QMetaObject::invokeMethod(console.window(), "slot_dataPolling"))
                    FUZZ_CHECK(false);
            }
            const qint64 before = replyReader->unsentOutputBytes();
            QThread::usleep(kernelTurnMicroseconds);
            QCoreApplication::processEvents();
            const bool held = ends.client < 0 || unacknowledgedBytes(ends.client) > 0;
            quietTurns = held && replyReader->unsentOutputBytes() == before ? quietTurns + 1 : 0;
        }
    }

    // QTest::qWaitFor sleeps between looks; this wakes on each event, the heartbeat's included.
    template<typename Predicate> bool waitUntil(Predicate done)
    {
        const QDeadlineTimer deadline(syncTimeoutMs);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }

    void closeWindow()
    {
        syncWidget.clear();
        historySizes.clear();
        paintQueue.clear();
        queued.clear();
        console.closeWindow();
    }

    void freshWindow(qsizetype channels)
    {
        closeWindow();
        // What a window lost stays lost, so a look every so many inputs finds it as well as a look
        // at every window would; each look searches the whole heap.
        if (inputsSinceLeakCheck >= leakCheckInputs || log.size() >= keptInputBytes) {
            if (checkNothingLost())
                log.clear();
            inputsSinceLeakCheck = 0;
        }
        log.window(quint32(channels));
        startWindow(channels);
    }

    void startWindow(qsizetype channels)
    {
        closeWindow();
        ConsoleFixture::clientSettings().remove(QStringLiteral("channelKeys"));
        console.controller().setRecording(true);
        startLoggedIn();
        // What the window sends from here on is never looked at.
        console.controller().takeReceived();
        console.controller().setRecording(false);
        MainWindow *window = console.window();
        replyReader = window->findChild<ReplyReader *>(QStringLiteral("replyReader"));
        FUZZ_CHECK(replyReader);
        ends = connectionEnds(controllerAddress, Protocol::port);
        shrinkKernelQueues(ends);
        tabs = console.child<QTabWidget>("mainTabs");
        dataScrollArea = console.child<QScrollArea>("dataScrollArea");
        dataPage = tabs->indexOf(dataScrollArea);
        // The channel widgets' parent, whose children are far fewer than the window's.
        dataColumn = console.child<QWidget>("dataWidget");
        dataLayout = console.child<QVBoxLayout>("dataLayout");
        tabs->setCurrentIndex(dataPage);
        console.controller().send("CHANNEL-SETUP " + syncKey + ' ' + syncDocument + '\n');
        FUZZ_CHECK(waitUntil([&] {
            const QList<ChannelWidget *> widgets
                = dataColumn->findChildren<ChannelWidget *>(Qt::FindDirectChildrenOnly);
            for (ChannelWidget *widget : widgets) {
                if (widget->key().toUtf8() == syncKey)
                    syncWidget = widget;
            }
            return !syncWidget.isNull();
        }));
        // Out of the column and never painted: its values cost the window nothing but the line.
        syncWidget->hide();
        fill = channels;
        if (fill > 0)
            fillPage();
        settleLayouts();
        // Its first frame has been painted, and the pages it left for later are filled.
        window->installEventFilter(&framesDropped);
        filledCounted = false;
        const QList<ChannelWidget *> widgets
            = dataColumn->findChildren<ChannelWidget *>(Qt::FindDirectChildrenOnly);
        for (const ChannelWidget *widget : widgets)
            historySizes.insert(widget, widget->historyValues().size());
        channelWidgets = widgets.size();
        countFilled();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        baseObjects = objectsBesideChannels(widgets);
        baseHeap = heapOfWindow();
        inputs = 0;
    }

    // The page at the bound or just below it, a few channels with histories past their capacity.
    void fillPage()
    {
        QByteArray setups;
        for (qsizetype i = 0; i < fill; ++i) {
            setups += "CHANNEL-SETUP fill-" + QByteArray::number(i) + ' '
                + (i < fullHistories ? scaledDocument : plainDocument) + '\n';
        }
        console.controller().send(setups);
        QByteArray values;
        for (int value = 0; value < fullHistoryValues; ++value) {
            for (int i = 0; i < fullHistories; ++i) {
                values += "CHANNEL fill-" + QByteArray::number(i) + ' '
                    + QByteArray::number(value % 97 - 10) + '\n';
            }
        }
        console.controller().send(values);
        console.controller().send("CHANNEL " + syncKey + " -1\n");
        FUZZ_CHECK(waitUntil([&] {
            return !syncWidget->historyValues().isEmpty()
                && syncWidget->historyValues().constLast() == -1.0;
        }));
    }

    // As the fixture starts a window and logs it in, but waking on each event rather than sleeping
    // between looks, which would be most of what a new window costs.
    void startLoggedIn()
    {
        const bool asksStore = !ConsoleFixture::clientSettings().contains(QStringLiteral("pass"));
        MainWindow *window = console.buildWindow();
        auto *store = window->findChild<CredentialStore *>();
        FUZZ_CHECK(store);
        bool answered = false;
        QObject::connect(store, &CredentialStore::signal_readFinished, window,
                         [&answered] { answered = true; });
        // Shown, the pages that its first frame left for later filled, and the store answered.
        FUZZ_CHECK(waitUntil([&] {
            return window->isVisible() && window->findChild<QWidget *>(QStringLiteral("addButton"))
                && (!asksStore || answered);
        }));
        FakeController &controller = console.controller();
        FUZZ_CHECK(waitUntil([&] { return controller.hasClient(); }));
        controller.send("HELLO fuzz\n");
        QByteArray received;
        FUZZ_CHECK(waitUntil([&] {
            received += controller.takeReceived();
            const qsizetype digest = received.indexOf("PASSWD ");
            return digest >= 0 && received.indexOf('\n', digest) > digest;
        }));
        controller.send("PASSWD OK\n");
        FUZZ_CHECK(
            waitUntil([&] { return console.status() == QStringLiteral("Connected ADMIN"); }));
    }

    // libFuzzer's own look for leaks after each input is off for this target (see the build),
    // since a window that lives on keeps what each input gave it. Once a window is gone, all
    // that its inputs allocated must have gone with it. Returns whether the look was made.
    bool checkNothingLost()
    {
#ifdef FUZZ_LEAK_CHECKS
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (__lsan_do_recoverable_leak_check() != 0)
            finding("leak", "memory lost by the inputs of the windows just closed");
        return true;
#else
        return false;
#endif
    }

    // A window's objects and heap follow what it shows: the objects beside its channel widgets
    // stay near what it held once logged in, each widget holds a bounded number, and the heap it
    // grew by is bounded by a share for each widget.
    void checkBounded()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<ChannelWidget *> widgets
            = dataColumn->findChildren<ChannelWidget *>(Qt::FindDirectChildrenOnly);
        qsizetype largestWidget = 0;
        if (objectsBesideChannels(widgets, &largestWidget) > baseObjects + windowObjectGrowth)
            finding("growth", "the window holds more objects beside its channels than its bound");
        if (largestWidget > objectsPerChannelWidget)
            finding("growth", "a channel widget holds more objects than its bound");
        if (heapOfWindow() - baseHeap > windowHeapGrowth + heapPerChannelWidget * widgets.size())
            finding("growth", "the window's heap grew past its bound for the channels it holds");
    }

    qsizetype objectsBesideChannels(const QList<ChannelWidget *> &widgets,
                                    qsizetype *largestWidget = nullptr) const
    {
        qsizetype objects = console.window()->findChildren<QObject *>().size();
        for (const ChannelWidget *widget : widgets) {
            const qsizetype held = widget->findChildren<QObject *>().size();
            objects -= 1 + held;
            if (largestWidget)
                *largestWidget = qMax(*largestWidget, held);
        }
        return objects;
    }

    // The heap in use but for the inputs kept for a finding, which grow with every input.
    qint64 heapOfWindow() const
    {
        return heapInUse() - log.size();
    }

    // A finding while fuzzing is saved with the inputs that led to it, and the run ends without
    // libFuzzer's own artifact (the last input alone, which would not show it); a finding while a
    // saved file is replayed fails that replay.
    [[noreturn]] void finding(const char *kind, const char *what)
    {
        std::fprintf(stderr, "==fuzz== %s: %s\n", kind, what);
        if (replaying)
            std::abort();
        const QByteArray path = log.save(artifactPrefix, kind);
        std::fprintf(stderr, "==fuzz== the windows that showed it are saved in %s\n",
                     path.constData());
        reach.save();
        std::_Exit(EXIT_FAILURE);
    }

    // Bit 1 of the picker byte puts the start of the chosen row's name into the filter first,
    // bit 2 moves the selection with the keys as well.
    void answer(QDialog *dialog)
    {
        auto *selection = qobject_cast<SelectionDialog *>(dialog);
        const int shown = pickersShown++;
        if (!selection || picker % 2 == 0) {
            dialog->reject();
            return;
        }
        auto *table = selection->findChild<QTableView *>(QStringLiteral("tableView"));
        auto *buttons = selection->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        auto *filter = selection->findChild<QLineEdit *>(QStringLiteral("filterEdit"));
        FUZZ_CHECK(table && buttons && filter);
        const QAbstractItemModel *rows = table->model();
        FUZZ_CHECK(rows->rowCount() > 0);
        const int chosen = (picker / 2 + shown) % rows->rowCount();
        if (picker & pickerFilterFlag) {
            const QString name = rows->index(chosen, rows->columnCount() - 1).data().toString();
            // Set as typing ends: keyClicks takes Latin-1 characters only.
            filter->setText(name.left(filterCharacters));
        }
        if (rows->rowCount() == 0) {
            dialog->reject();
            return;
        }
        table->setCurrentIndex(rows->index(qMin(chosen, rows->rowCount() - 1), 0));
        if (picker & pickerKeysFlag) {
            for (const Qt::Key key : { Qt::Key_PageDown, Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp })
                QTest::keyClick(filter, key);
        }
        buttons->button(QDialogButtonBox::Ok)->click();
        FUZZ_CHECK(selection->result() == QDialog::Accepted);
        reach.pickerAccepted();
    }

    // The column's layout, and the scroll area's that sizes the column, place what changed.
    void settleLayouts()
    {
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        dataLayout->activate();
    }

    void countFilled()
    {
        if (!filledCounted && channelWidgets >= pageBound) {
            filledCounted = true;
            reach.windowFilled();
        }
    }

    // Paints the widgets that were made since the last input, and those in view that were given
    // values, at the size the layout gave them; a few an input, the rest with the next inputs.
    void paintChangedWidgets()
    {
        settleLayouts();
        const QList<ChannelWidget *> widgets
            = dataColumn->findChildren<ChannelWidget *>(Qt::FindDirectChildrenOnly);
        QHash<const ChannelWidget *, qsizetype> sizes;
        sizes.reserve(widgets.size());
        int rewritten = 0;
        for (ChannelWidget *widget : widgets) {
            // A value always changes the history's length, even when a full one is trimmed.
            const qsizetype values = widget->historyValues().size();
            sizes.insert(widget, values);
            const auto before = historySizes.constFind(widget);
            const bool made = before == historySizes.cend();
            if (made && widget != syncWidget && rewritten < rewrittenPerInput) {
                ++rewritten;
                checkSetupComesBack(*widget);
            }
            // One out of view has given up its cached layers, and would build them all anew.
            if (widget == syncWidget || queued.contains(widget)
                || (!made && (before.value() == values || !widget->isInView())))
                continue;
            queued.insert(widget);
            paintQueue.append(widget);
        }
        historySizes.swap(sizes);
        channelWidgets = widgets.size();
        countFilled();
        const int contentWidth = dataLayout->contentsRect().width();
        int painted = 0;
        while (painted < paintedPerInput && !paintQueue.isEmpty()) {
            const QPointer<ChannelWidget> widget = paintQueue.takeFirst();
            queued.remove(widget.data());
            if (!widget || widget->isHidden())
                continue;
            widget->render(&image);
            ++painted;
            if (widget->testAttribute(Qt::WA_Resized) && widget->width() == contentWidth)
                reach.paintedLaidOut();
        }
    }

    // The setup a widget holds, as the window's bounds and cuts left it, written out and read
    // back: it comes back as it was, so what the window keeps is what it would store.
    static void checkSetupComesBack(const ChannelWidget &widget)
    {
        const auto *setup = widget.findChild<const ChannelSetup *>(QString(),
                                                                   Qt::FindDirectChildrenOnly);
        FUZZ_CHECK(setup);
        const QByteArray first = writtenSetup(*setup);
        QDomDocument document;
        FUZZ_CHECK(document.setContent(first));
        ChannelSetup reread;
        reread.fromXml(document.documentElement());
        FUZZ_CHECK(writtenSetup(reread) == first);
    }

    static QByteArray writtenSetup(const ChannelSetup &setup)
    {
        QDomDocument document;
        QDomElement element = document.createElement(QStringLiteral("channel"));
        document.appendChild(element);
        setup.toXml(element);
        return document.toByteArray();
    }

    ConsoleFixture console;
    FramesDropped framesDropped;
    QTimer heartbeat;
    QImage image { paintedSize, QImage::Format_ARGB32_Premultiplied };
    QHostAddress controllerAddress;
    ConnectionEnds ends;
    QByteArray artifactPrefix;
    ReachCounts reach;
    WindowLog log;
    ReplyReader *replyReader = nullptr;
    QTabWidget *tabs = nullptr;
    QScrollArea *dataScrollArea = nullptr;
    QWidget *dataColumn = nullptr;
    QVBoxLayout *dataLayout = nullptr;
    int dataPage = 0;
    QPointer<ChannelWidget> syncWidget;
    // The history length of every widget after the last input; the keys are only compared.
    QHash<const ChannelWidget *, qsizetype> historySizes;
    QList<QPointer<ChannelWidget>> paintQueue;
    QSet<const ChannelWidget *> queued;
    qsizetype channelWidgets = 0;
    qsizetype fill = 0;
    qsizetype baseObjects = 0;
    qint64 baseHeap = 0;
    bool filledCounted = false;
    bool replaying = false;
    int inputs = 0;
    int inputsSinceLeakCheck = 0;
    int windowsStarted = 0;
    int fullWindows = 0;
    quint64 syncCount = 0;
    quint8 picker = 0;
    int pickersShown = 0;
};

// The reference rule for the bounded reader.
QList<QByteArray> completeLinesWithin(const QByteArray &stream, qsizetype bound)
{
    QList<QByteArray> lines = stream.split('\n');
    lines.removeLast(); // not ended by a line feed
    lines.removeIf([bound](const QByteArray &line) { return line.size() > bound; });
    return lines;
}

// One reader for each bound, kept for the whole run: a new one would grow its buffer anew for
// every input. A line feed ends whatever the last input left in it.
class BoundedReaders
{
public:
    LineReader &fresh(qint64 bound)
    {
        LineReader &reader = readers[std::size_t(bound)];
        QByteArray end("\n");
        QBuffer device(&end);
        device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        QByteArray line;
        while (reader.readLine(device, line)) { }
        return reader;
    }

private:
    std::array<LineReader, 64> readers = makeReaders(std::make_index_sequence<64>());
    template<std::size_t... bounds>
    static std::array<LineReader, 64> makeReaders(std::index_sequence<bounds...>)
    {
        return { LineReader(qint64(bounds))... };
    }
};

void boundedReader(BoundedReaders &readers, const Header &header, const QByteArray &stream)
{
    const qint64 bound = header.lineBound % 64;
    const qsizetype piece = 1 + header.piece % 32;

    QByteArray arrived;
    arrived.reserve(stream.size());
    QBuffer device(&arrived);
    device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    LineReader &reader = readers.fresh(bound);
    QList<QByteArray> lines;
    QByteArray line;
    for (qsizetype at = 0; at < stream.size(); at += piece) {
        arrived.append(stream.constData() + at, qMin(piece, stream.size() - at));
        while (reader.readLine(device, line)) {
            FUZZ_CHECK(!line.contains('\n'));
            lines.append(line);
        }
        FUZZ_CHECK(device.bytesAvailable() <= bound + 1);
    }
    FUZZ_CHECK(lines == completeLinesWithin(stream, bound));
}

// One application and one harness for the whole run. They must go before the toolkit's globals,
// some of which are made only once a window shows, so no static can hold them: the replay main
// tears them down through the hook below, and libFuzzer, which ends with exit(), leaves them be.
struct Session
{
    Session(int &argc, char **argv) : screen(smallScreenFile()), app(argc, argv) { }

    // Read by the platform plugin as the application starts.
    static std::unique_ptr<QTemporaryFile> smallScreenFile()
    {
        auto file = std::make_unique<QTemporaryFile>();
        FUZZ_CHECK(file->open() && file->write(smallScreen) == smallScreen.size() && file->flush());
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + file->fileName().toLocal8Bit());
        return file;
    }

    std::unique_ptr<QTemporaryFile> screen;
    QApplication app;
    WindowHarness harness;
    BoundedReaders readers;
};
Session *session = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::silenceMessages();

    session = new Session(*argc, *argv);
    // The target saves its own findings where libFuzzer saves its artifacts.
    static constexpr QByteArrayView prefixOption = "-artifact_prefix=";
    for (int i = 1; i < *argc; ++i) {
        const QByteArrayView argument((*argv)[i]);
        if (argument.startsWith(prefixOption))
            session->harness.setArtifactPrefix(argument.sliced(prefixOption.size()).toByteArray());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (isSavedWindows(input)) {
        session->harness.replayWindows(input);
        return 0;
    }
    const QByteArray stream = streamOf(data, size);
    boundedReader(session->readers, headerOf(data, size), stream.left(boundedStreamBytes));
    session->harness.feed(data, size);
    return 0;
}

extern "C" void FuzzTearDown()
{
    delete session;
    session = nullptr;
}
