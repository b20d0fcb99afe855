// Milliseconds that the "DATA" page costs the operator with 50 and with 5,000 channels, each from
// the action until the window has painted what it changed:
//  - show: a click on the "DATA" tab, coming from the "SETUP" page;
//  - controls: the controller refuses a login and then accepts one, which switches every page but
//    "SETUP" off and on again (both switches, each with its repaint);
//  - resize: the window resized from 365 x 640 to 600 x 800, or back.
// Every channel holds a history, so that the widgets in view draw curves. After each acceptance
// the poll timer is stopped, and the remembered list is empty: what is timed is the page, not the
// polls or the restore requests of a login. Both pages are built first, each in a window of its
// own, and measured in alternating rounds, so that load from elsewhere falls on both alike; each
// figure is the median of its rounds. "Painted" means that the event loop has nothing left to
// deliver: the posted layouts and updates, then the repaint they asked for.
// The platform is the one QT_QPA_PLATFORM names: offscreen under scripts/bench, or xcb on a display
// (xvfb-run -s "-screen 0 1600x1200x24" with QT_QPA_PLATFORM=xcb).
//   bench_datapage [rounds (7)]

#include "consolefixture.h"
#include "testnet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int defaultRounds = 7;
constexpr int valuesPerChannel = 100;
// Building a page of 5,000 channels takes seconds; under load, many.
constexpr int buildTimeoutMs = 600000;
constexpr int stepTimeoutMs = 60000;
const QSize smallSize(365, 640);
const QSize largeSize(600, 800);

// Counts every event delivered to any object while it exists.
class EventCount : public QObject
{
public:
    EventCount() { qApp->installEventFilter(this); }
    ~EventCount() override { qApp->removeEventFilter(this); }
    EventCount(const EventCount &) = delete;
    EventCount &operator=(const EventCount &) = delete;

    bool eventFilter(QObject *, QEvent *) override
    {
        ++delivered;
        return false;
    }
    qint64 delivered = 0;
};

// Delivers what a change left to the event loop until a pass finds nothing more to deliver.
void settle()
{
    const EventCount events;
    qint64 before = 0;
    do {
        before = events.delivered;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    } while (events.delivered != before);
}

bool spinUntil(const std::function<bool()> &done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > stepTimeoutMs)
            return false;
        QCoreApplication::processEvents();
    }
    return true;
}

double millisecondsSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

QByteArray channelKey(int channel)
{
    return "channel" + QByteArray::number(channel).rightJustified(5, '0');
}

class Page
{
public:
    Page(int channelCount, int instance)
        : channels(channelCount), address(TestNet::address(TestNet::Host::DataPageBench, instance))
    { }

    int channelCount() const { return channels; }

    bool build(QPoint position)
    {
        console = std::make_unique<ConsoleFixture>();
        if (!console->startController(address).isListening()) {
            std::fprintf(stderr, "cannot listen on %s\n", qPrintable(address.toString()));
            return false;
        }
        if (!console->startLoggedIn())
            return fail("no login");
        tabs = console->child<QTabWidget>("mainTabs");
        dataPage = console->child<QScrollArea>("dataScrollArea");
        tabs->setCurrentWidget(dataPage);
        // The polls of thousands of channels are megabytes; nobody reads them.
        console->controller().setRecording(false);
        const QByteArray document
            = QByteArrayLiteral("<channel unitType=\"0\" decimals=\"2\" autorangeMin=\"1\" "
                                "autorangeMax=\"1\"/>")
                  .toBase64();
        QByteArray setups;
        for (int channel = 0; channel < channels; ++channel)
            setups += "CHANNEL-SETUP " + channelKey(channel) + ' ' + document + '\n';
        console->controller().send(setups);
        if (!console->syncReplies(buildTimeoutMs))
            return fail("setups not handled");
        QByteArray values;
        for (int step = 0; step < valuesPerChannel; ++step) {
            for (int channel = 0; channel < channels; ++channel)
                values += "CHANNEL " + channelKey(channel) + ' '
                    + QByteArray::number(50 + 40 * std::sin(step * 0.1 + channel), 'f', 3) + '\n';
        }
        console->controller().send(values);
        if (!console->syncReplies(buildTimeoutMs))
            return fail("values not handled");
        if (console->channelColumn().size() != channels)
            return fail("the column does not hold every channel");
        stopPolling();
        // Once the list is saved, it is emptied, so that an accepted login asks for no setups.
        auto *saveTimer = console->child<QTimer>("channelKeysSaveTimer");
        if (!spinUntil([saveTimer] { return !saveTimer->isActive(); }))
            return fail("channel list not saved");
        QSettings stored(console->sandbox().clientSettingsFile(), QSettings::IniFormat);
        stored.setValue(QStringLiteral("channelKeys"), QStringList());
        stored.sync();
        console->window()->move(position);
        console->window()->resize(smallSize);
        settle();
        return true;
    }

    double show()
    {
        tabs->setCurrentIndex(0);
        settle();
        QElapsedTimer timer;
        timer.start();
        tabs->setCurrentWidget(dataPage);
        settle();
        return millisecondsSince(timer);
    }

    double switchControls()
    {
        settle();
        QElapsedTimer timer;
        timer.start();
        if (!loginReply("PASSWD NO\n", QStringLiteral("Connected WRONG PASSWORD"))
            || !loginReply("PASSWD OK\n", QStringLiteral("Connected ADMIN")))
            return -1;
        const double ms = millisecondsSince(timer);
        stopPolling();
        return ms;
    }

    double resize()
    {
        large = !large;
        const QSize target = large ? largeSize : smallSize;
        QWidget *window = console->window();
        settle();
        QElapsedTimer timer;
        timer.start();
        window->resize(target);
        if (!spinUntil([window, target] { return window->size() == target; }))
            return -1;
        settle();
        return millisecondsSince(timer);
    }

    // Whether an accepted login asked for no setups: the remembered list is empty.
    bool askedForNoSetups() const
    {
        return !console->controller().received().contains("CHANNEL-SETUP");
    }
    void recordSent() const
    {
        console->controller().takeReceived();
        console->controller().setRecording(true);
    }

private:
    bool fail(const char *what) const
    {
        std::fprintf(stderr, "page of %d channels: %s\n", channels, what);
        return false;
    }
    void stopPolling() const { console->child<QTimer>("dataPollingTimer")->stop(); }
    bool loginReply(const QByteArray &reply, const QString &status)
    {
        console->controller().send(reply);
        if (!spinUntil([this, &status] { return console->status() == status; }))
            return false;
        settle();
        return true;
    }

    int channels;
    QHostAddress address;
    std::unique_ptr<ConsoleFixture> console;
    QTabWidget *tabs = nullptr;
    QWidget *dataPage = nullptr;
    bool large = false;
};

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

struct Samples
{
    std::vector<double> show;
    std::vector<double> controls;
    std::vector<double> resize;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : defaultRounds;
    // The window's own debug lines are not the benchmark's output.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });

    std::vector<std::unique_ptr<Page>> pages;
    pages.push_back(std::make_unique<Page>(50, 0));
    pages.push_back(std::make_unique<Page>(5000, 1));
    for (size_t index = 0; index < pages.size(); ++index) {
        if (!pages[index]->build(QPoint(int(index) * 620, 0)))
            return 1;
    }
    // One switch whose requests are looked at, before the rounds.
    for (const auto &page : pages) {
        page->recordSent();
        if (page->switchControls() < 0 || !page->askedForNoSetups()) {
            std::fprintf(stderr, "page of %d channels: the login asked for setups\n",
                         page->channelCount());
            return 1;
        }
        page->show();
        page->resize();
        page->resize();
    }

    std::vector<Samples> samples(pages.size());
    for (int round = 0; round < rounds; ++round) {
        for (size_t index = 0; index < pages.size(); ++index) {
            Page &page = *pages[index];
            const double show = page.show();
            const double controls = page.switchControls();
            const double resize = page.resize();
            if (show < 0 || controls < 0 || resize < 0) {
                std::fprintf(stderr, "page of %d channels: a step timed out\n",
                             page.channelCount());
                return 1;
            }
            samples[index].show.push_back(show);
            samples[index].controls.push_back(controls);
            samples[index].resize.push_back(resize);
        }
    }
    for (size_t index = 0; index < pages.size(); ++index) {
        std::printf("datapage: %d channels: show %.2f ms, controls %.2f ms, resize %.2f ms\n",
                    pages[index]->channelCount(), median(samples[index].show),
                    median(samples[index].controls), median(samples[index].resize));
    }
    std::fflush(stdout);
    return 0;
}
