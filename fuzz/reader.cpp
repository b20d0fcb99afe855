// What the controller sends, as arbitrary bytes, through the client's real reply reader: a main
// window connected to a scripted controller on loopback, so the bytes pass the socket, the line
// reader, the codec and every reply handler exactly as in use. Dialogs that a reply opens are
// rejected at once, as an operator might. Parallel jobs each take the first free loopback
// instance, so they never share a controller.
//
// The same bytes also go through a line reader with a small bound, in pieces, and its lines are
// compared with the plain rule: every complete line no longer than the bound, in order, and no
// other. That reaches the over-long line case without feeding the window megabytes.

#include "consolefixture.h"
#include "fuzzcheck.h"
#include "linereader.h"

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QTimer>
#include <cstdint>
#include <memory>

namespace {
// A window is replaced after this many inputs, or sooner when replies have filled it with
// channels, so that state left by earlier inputs neither hides faults nor grows without end.
constexpr int inputsPerWindow = 500;
constexpr int maximumDataChildren = 200;
constexpr int syncTimeoutMs = 10000;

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
        console.modalDialogs().whenShown([](QDialog *dialog) { dialog->reject(); },
                                         ModalDialogWatcher::Repeat::Always);
        heartbeat.start(100);
    }

    void feed(const QByteArray &bytes)
    {
        if (!console.window() || inputs >= inputsPerWindow || dataChildren() > maximumDataChildren)
            freshWindow();
        ++inputs;
        // A line feed ends whatever the input left open; the label that follows is the sign that
        // the reader has handled everything before it.
        const QString mark = QStringLiteral("sync%1").arg(++syncCount);
        console.controller().send(bytes + "\nOUTPUT-LABEL 7 " + mark.toUtf8() + '\n');
        const QString expected = QStringLiteral("F8\n") + mark;
        FUZZ_CHECK(waitUntil([&] { return syncButton->text() == expected; }));
        FUZZ_CHECK(console.controller().hasClient());
        console.controller().takeReceived();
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
        FUZZ_CHECK(console.startWindow());
        FUZZ_CHECK(console.controller().waitForClient());
        syncButton = console.child<QPushButton>("outputButton8");
        inputs = 0;
    }

    int dataChildren() const
    {
        return int(console.child<QWidget>("dataWidget")->children().size());
    }

    ConsoleFixture console;
    QTimer heartbeat;
    QPushButton *syncButton = nullptr;
    int inputs = 0;
    quint64 syncCount = 0;
};

// The reference rule for the bounded reader.
QList<QByteArray> completeLinesWithin(const QByteArray &stream, qsizetype bound)
{
    QList<QByteArray> lines = stream.split('\n');
    lines.removeLast(); // not ended by a line feed
    lines.removeIf([bound](const QByteArray &line) { return line.size() > bound; });
    return lines;
}

// The first byte gives the bound, the second the size of the pieces the stream arrives in.
void boundedReader(const QByteArray &input)
{
    if (input.size() < 2)
        return;
    const qint64 bound = uchar(input[0]) % 64;
    const qsizetype piece = 1 + uchar(input[1]) % 32;
    const QByteArray stream = input.mid(2);

    QByteArray arrived;
    QBuffer device(&arrived);
    device.open(QIODevice::ReadOnly);
    LineReader reader(bound);
    QList<QByteArray> lines;
    QByteArray line;
    for (qsizetype at = 0; at < stream.size(); at += piece) {
        arrived.append(stream.mid(at, piece));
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
    Session(int &argc, char **argv) : app(argc, argv) { }
    QApplication app;
    WindowHarness harness;
};
Session *session = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Fuzz::silenceMessages();
    session = new Session(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    boundedReader(input);
    session->harness.feed(input);
    return 0;
}

extern "C" void FuzzTearDown()
{
    delete session;
    session = nullptr;
}
