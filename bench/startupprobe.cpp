// Preloaded into a program under test (LD_PRELOAD): writes "app <CLOCK_MONOTONIC nanoseconds>"
// when the application object is made and, once the first top-level window has been exposed and
// painted, "shown <nanoseconds>", then ends the process at once. The launcher compares that instant
// with the one it took before starting the process, so the figure covers loading, static
// initialisation, construction and the first paint.

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {
void printInstant(const char *what)
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("%s %lld\n", what, (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    std::fflush(stdout);
}

class ShownProbe : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && !reported) {
            auto *window = qobject_cast<QWindow *>(watched);
            if (window && window->isTopLevel() && window->isExposed()) {
                reported = true;
                // Widgets paint while the expose event is handled: report right after it.
                QMetaObject::invokeMethod(this, &ShownProbe::report, Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    void report()
    {
        printInstant("shown");
        std::_Exit(0);
    }

    bool reported = false;
};

void installProbe()
{
    printInstant("app");
    QCoreApplication *app = QCoreApplication::instance();
    app->installEventFilter(new ShownProbe(app));
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
