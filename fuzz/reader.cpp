// What the controller sends, as arbitrary bytes, through the client's real reply reader: a main
// window connected to a scripted controller on loopback, so the bytes pass the socket, the line
// reader, the codec and every reply handler exactly as in use. Parallel jobs each take the first
// free loopback instance, so they never share a controller.
//
// An input is a header of four bytes and the stream the controller sends:
//   0  the line bound of the small line reader below (modulo 64)
//   1  the size of the pieces it is given the stream in (1 to 32)
//   2  the picker: even rejects every picker the stream opens; odd accepts row (byte / 2 + n) of
//      the n-th picker of the input, modulo its rows
//   3  bit 0: the controller stops reading until the window's output is congested, so that the
//      reader pauses and resumes; bits 1-3 all set: the "DATA" page is hidden while the stream is
//      handled (showing it again lays out every widget, so it is the rarer case);
//      bits 4-7: where the page is scrolled, in 15ths of its range
//
// One window serves many inputs, so that an input costs what its replies cost and not a window's
// start. It is logged in, shows the "DATA" page, and holds one hidden channel of its own whose
// value tells that everything before it has been handled. The channel widgets that an input made,
// and those in view whose values it changed, a few of them, are painted into an image; the
// window's own frames are not painted (a picker's are). The screen is small, which keeps a
// maximised picker cheap.
//
// The same stream also goes through a line reader with a small bound, in pieces, and its lines
// are compared with the plain rule: every complete line no longer than the bound, in order, and
// no other. That reaches the over-long line case without feeding the window megabytes.

#include "channelwidget.h"
#include "consolefixture.h"
#include "credentialstore.h"
#include "fuzzcheck.h"
#include "linereader.h"
#include "replyreader.h"
#include "selectiondialog.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryFile>
#include <QTimer>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#ifdef FUZZ_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

namespace {
// A window is replaced after this many inputs, or sooner when replies have filled it with
// channels, so that state left by earlier inputs neither hides faults nor grows without end.
// Much of what an input costs grows with the channels the window holds (every accepted login asks
// for each of them again, a page shown again lays them all out), while a new window, logged in,
// costs about as much as fifty to a hundred inputs: at forty channels windows are renewed every
// few hundred inputs, at a hundred every input is dearer, and sixty costs least.
constexpr int inputsPerWindow = 20000;
constexpr qsizetype mostChannelWidgets = 60;
// Painting into an image costs as much as handling a few hundred lines: a few widgets an input,
// into one image kept for all (a widget larger than it is painted whole and shown cut).
constexpr int paintedPerInput = 4;
constexpr QSize paintedSize(400, 300);
// Past libFuzzer's own time-out, so that a slow input is reported as one, with its input.
constexpr int syncTimeoutMs = 60000;
// The small line reader's rule holds for any length; past this its cost is all repetition.
constexpr qsizetype boundedStreamBytes = 256;

constexpr qsizetype headerBytes = 4;
constexpr quint8 deafControllerFlag = 0x01;
constexpr quint8 hiddenPageFlags = 0x0e;
constexpr int scrollShift = 4;
constexpr int scrollSteps = 15;

// The window's own channel: "<channel/>", shown with no setup of note.
const QByteArray syncKey = QByteArrayLiteral("fuzz-sync");
const QByteArray syncDocument = QByteArrayLiteral("PGNoYW5uZWwvPg==");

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

class WindowHarness
{
public:
    WindowHarness()
    {
        for (int instance = 0; instance < TestNet::instanceCount; ++instance) {
            const QHostAddress address = TestNet::address(TestNet::Host::FuzzReader, instance);
            if (console.startController(address).isListening())
                break;
        }
        FUZZ_CHECK(console.controller().isListening());
        console.modalDialogs().whenShown([this](QDialog *dialog) { answer(dialog); },
                                         ModalDialogWatcher::Repeat::Always);
        heartbeat.start(100);
    }

    void feed(const Header &header, const QByteArray &stream)
    {
        if (!console.window() || inputs >= inputsPerWindow || channelWidgets > mostChannelWidgets)
            freshWindow();
        ++inputs;
        ++inputsSinceLeakCheck;
        picker = header.picker;
        pickersShown = 0;

        const bool hidden = (header.flags & hiddenPageFlags) == hiddenPageFlags;
        if (hidden)
            tabs->setCurrentIndex(0);
        QScrollBar *scrollBar = dataScrollArea->verticalScrollBar();
        scrollBar->setValue(scrollBar->maximum() * (header.flags >> scrollShift) / scrollSteps);
        const bool deaf = header.flags & deafControllerFlag;
        console.controller().setReading(!deaf);

        // A line feed ends whatever the stream left open; the value that follows is the sign
        // that the reader has handled everything before it.
        const double mark = double(++syncCount);
        console.controller().send(stream);
        console.controller().send("\nCHANNEL " + syncKey + ' ' + QByteArray::number(syncCount)
                                  + '\n');
        FUZZ_CHECK(waitUntil([&] {
            // Held back by our output, the reader waits for the controller to read again.
            if (deaf && replyReader->isOutputCongested())
                console.controller().setReading(true);
            return syncWidget && !syncWidget->historyValues().isEmpty()
                && syncWidget->historyValues().constLast() == mark;
        }));
        console.controller().setReading(true);
        FUZZ_CHECK(console.controller().hasClient());
        if (hidden)
            tabs->setCurrentIndex(dataPage);
        paintChangedWidgets();
    }

private:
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

    void freshWindow()
    {
        syncWidget.clear();
        historySizes.clear();
        // The channels of the last window are not asked for again at the login.
        console.closeWindow();
        // What a window lost stays lost, so a look every so many inputs finds it as well as a look
        // at every window would; each look searches the whole heap.
        if (inputsSinceLeakCheck >= inputsPerWindow) {
            checkNothingLost();
            inputsSinceLeakCheck = 0;
        }
        ConsoleFixture::clientSettings().remove(QStringLiteral("channelKeys"));
        console.controller().setRecording(true);
        startLoggedIn();
        // What the window sends from here on is never looked at.
        console.controller().takeReceived();
        console.controller().setRecording(false);
        MainWindow *window = console.window();
        replyReader = window->findChild<ReplyReader *>(QStringLiteral("replyReader"));
        FUZZ_CHECK(replyReader);
        tabs = console.child<QTabWidget>("mainTabs");
        dataScrollArea = console.child<QScrollArea>("dataScrollArea");
        dataPage = tabs->indexOf(dataScrollArea);
        // The channel widgets' parent, whose children are far fewer than the window's.
        dataColumn = console.child<QWidget>("dataWidget");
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
        // Its first frame has been painted, and the pages it left for later are filled.
        window->installEventFilter(&framesDropped);
        inputs = 0;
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
    // that its inputs allocated must have gone with it.
    static void checkNothingLost()
    {
#ifdef FUZZ_LEAK_CHECKS
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (__lsan_do_recoverable_leak_check() != 0) {
            std::fprintf(stderr, "memory lost by the inputs of the window just closed\n");
            std::abort();
        }
#endif
    }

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
        FUZZ_CHECK(table && buttons);
        const int rows = table->model()->rowCount();
        FUZZ_CHECK(rows > 0);
        table->setCurrentIndex(table->model()->index((picker / 2 + shown) % rows, 0));
        buttons->button(QDialogButtonBox::Ok)->click();
        FUZZ_CHECK(selection->result() == QDialog::Accepted);
    }

    // Paints the widgets that were made since the last input, and those in view that were given
    // values, a few of them.
    void paintChangedWidgets()
    {
        const QList<ChannelWidget *> widgets
            = dataColumn->findChildren<ChannelWidget *>(Qt::FindDirectChildrenOnly);
        QHash<const ChannelWidget *, qsizetype> sizes;
        sizes.reserve(widgets.size());
        int painted = 0;
        for (ChannelWidget *widget : widgets) {
            // A value always changes the history's length, even when a full one is trimmed.
            const qsizetype values = widget->historyValues().size();
            sizes.insert(widget, values);
            const auto before = historySizes.constFind(widget);
            const bool made = before == historySizes.cend();
            // One out of view has given up its cached layers, and would build them all anew.
            if (widget == syncWidget || painted == paintedPerInput
                || (!made && (before.value() == values || !widget->isInView())))
                continue;
            widget->render(&image);
            ++painted;
        }
        historySizes.swap(sizes);
        channelWidgets = widgets.size();
    }

    ConsoleFixture console;
    FramesDropped framesDropped;
    QTimer heartbeat;
    QImage image { paintedSize, QImage::Format_ARGB32_Premultiplied };
    ReplyReader *replyReader = nullptr;
    QTabWidget *tabs = nullptr;
    QScrollArea *dataScrollArea = nullptr;
    QWidget *dataColumn = nullptr;
    int dataPage = 0;
    QPointer<ChannelWidget> syncWidget;
    // The history length of every widget after the last input; the keys are only compared.
    QHash<const ChannelWidget *, qsizetype> historySizes;
    qsizetype channelWidgets = 0;
    int inputs = 0;
    int inputsSinceLeakCheck = 0;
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
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Header header;
    quint8 *const fields[headerBytes]
        = { &header.lineBound, &header.piece, &header.picker, &header.flags };
    const size_t headerSize = qMin(size, size_t(headerBytes));
    for (size_t i = 0; i < headerSize; ++i)
        *fields[i] = data[i];
    const QByteArray stream(reinterpret_cast<const char *>(data) + headerSize,
                            qsizetype(size - headerSize));
    boundedReader(session->readers, header, stream.left(boundedStreamBytes));
    session->harness.feed(header, stream);
    return 0;
}

extern "C" void FuzzTearDown()
{
    delete session;
    session = nullptr;
}
