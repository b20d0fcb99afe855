// Preloaded into the client (LD_PRELOAD) by the polling benchmark: once the main window holds its
// first channel widget (so the login is done), shows the "DATA" page as an operator's click would,
// and once the page shows POLLBENCH_CHANNELS channel widgets, writes "ready <count> <tab text>" and
// stops looking, so that nothing of it runs while the client is measured.

#include <QApplication>
#include <QPair>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>

namespace {
constexpr int dataPageIndex = 4;
constexpr int lookIntervalMs = 50;

// Channel widgets on the page, and how many of them the page holds while it is shown (it shows
// only those in view; the others keep their places in the column).
QPair<int, int> channelWidgetCount(const QWidget *dataPage)
{
    int count = 0;
    for (const QObject *child : dataPage->children())
        count += child->inherits("ChannelWidget") ? 1 : 0;
    return { count, dataPage->isVisible() ? count : 0 };
}

void look(QTimer *timer, int wanted)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *tabs = window->findChild<QTabWidget *>(QStringLiteral("mainTabs"));
        auto *dataPage = window->findChild<QWidget *>(QStringLiteral("dataWidget"));
        if (!tabs || !dataPage)
            continue;
        const auto [count, shown] = channelWidgetCount(dataPage);
        if (count > 0 && tabs->currentIndex() != dataPageIndex)
            tabs->setCurrentIndex(dataPageIndex);
        if (shown >= wanted) {
            timer->stop();
            std::printf("ready %d %s\n", shown, qPrintable(tabs->tabText(tabs->currentIndex())));
            std::fflush(stdout);
        }
        return;
    }
}

void installProbe()
{
    const int wanted = qEnvironmentVariableIntValue("POLLBENCH_CHANNELS");
    auto *timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, timer, [timer, wanted] { look(timer, wanted); });
    timer->start(lookIntervalMs);
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
