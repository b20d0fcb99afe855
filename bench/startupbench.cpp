// Start-up time of the client against a bare toolkit main window: each program is started with
// an empty settings store, the offscreen platform and the start-up probe preloaded, in turns, and
// timed from just before the process is spawned to the probe's report of the first painted window.
//   bench_startup [runs]

#include <QByteArray>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {
long long monotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

struct StartUp
{
    double toApplication = -1; // ms from spawn to the application object
    double toShown = -1; // ms from spawn to the first painted window
};

StartUp timeStartUp(const char *program)
{
    QTemporaryDir settingsHome;
    std::vector<std::string> variables;
    for (char **variable = environ; *variable; ++variable) {
        const std::string text = *variable;
        if (text.rfind("LD_PRELOAD=", 0) != 0 && text.rfind("XDG_CONFIG_HOME=", 0) != 0
            && text.rfind("QT_QPA_PLATFORM=", 0) != 0)
            variables.push_back(text);
    }
    variables.push_back(std::string("LD_PRELOAD=") + STARTUP_PROBE_PATH);
    variables.push_back("XDG_CONFIG_HOME=" + settingsHome.path().toStdString());
    variables.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char *> environment;
    for (std::string &variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);

    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char *arguments[] = { const_cast<char *>(program), nullptr };

    const long long started = monotonicNs();
    pid_t child = 0;
    const int spawned
        = posix_spawn(&child, program, &actions, nullptr, arguments, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return {};
    }
    std::string output;
    char chunk[256];
    ssize_t got = 0;
    while ((got = read(pipeEnds[0], chunk, sizeof chunk)) > 0)
        output.append(chunk, size_t(got));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    long long application = 0;
    long long shown = 0;
    if (std::sscanf(output.c_str(), "app %lld shown %lld", &application, &shown) != 2)
        return {};
    return { double(application - started) / 1e6, double(shown - started) / 1e6 };
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const char *programs[] = { CLIENT_PATH, BARE_WINDOW_PATH };
    std::vector<double> toShown[2];
    std::vector<double> toApplication[2];
    // One unmeasured round first, so both start from a warm file cache.
    for (const char *program : programs)
        timeStartUp(program);
    for (int run = 0; run < runs; ++run) {
        for (int which = 0; which < 2; ++which) {
            const StartUp times = timeStartUp(programs[which]);
            if (times.toShown < 0) {
                std::fprintf(stderr, "no window shown by %s\n", programs[which]);
                return EXIT_FAILURE;
            }
            toShown[which].push_back(times.toShown);
            toApplication[which].push_back(times.toApplication);
        }
    }
    const double client = median(toShown[0]);
    const double bare = median(toShown[1]);
    std::printf("start-up to the shown main window, empty settings, offscreen, median of %d runs:\n"
                "  client %.1f ms (%.1f ms to the application object), bare QApplication + "
                "QMainWindow %.1f ms (%.1f ms): %.2fx (goal under 1.5x)\n",
                runs, client, median(toApplication[0]), bare, median(toApplication[1]),
                client / bare);
    return EXIT_SUCCESS;
}
