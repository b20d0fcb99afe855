// Start-up time of the client against a main window holding one label (the baseline) and an empty
// main window: each program is started with the offscreen platform and the start-up probe
// preloaded, and timed from just before the process is spawned to the probe's report of the
// first painted window. The client starts as an operator's would: a settings file and a password
// remembered in the credential store (run it inside a keyring session, as scripts/bench does).
// The programs take turns within each round, so load from elsewhere falls on all of them alike.
//   bench_startup [rounds]

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <qt6keychain/keychain.h>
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

struct Program
{
    const char *title;
    std::vector<const char *> arguments;
    bool rememberedPassword;
    std::vector<double> toShown; // ms from spawn to the first painted window
    std::vector<double> toApplication; // ms from spawn to the application object
};

// Writes the password the client will find, under the entry the client reads for the settings
// file in configHome.
bool rememberPassword(const QString &configHome)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configHome);
    const QString account
        = QSettings(QStringLiteral("VOSKA"), QStringLiteral("Torvane")).fileName();
    auto *job
        = new QKeychain::WritePasswordJob(QStringLiteral("Torvane"), QCoreApplication::instance());
    job->setInsecureFallback(false);
    job->setKey(account);
    job->setTextData(QStringLiteral("bench-password"));
    bool stored = false;
    QObject::connect(job, &QKeychain::Job::finished, QCoreApplication::instance(),
                     [&stored](QKeychain::Job *finished) {
                         stored = finished->error() == QKeychain::NoError;
                         QCoreApplication::quit();
                     });
    job->start();
    QCoreApplication::exec();
    return stored;
}

// One start; false when the program showed no window.
bool timeStartUp(Program &program, const std::string &configHome)
{
    std::vector<std::string> variables;
    for (char **variable = environ; *variable; ++variable) {
        const std::string text = *variable;
        if (text.rfind("LD_PRELOAD=", 0) != 0 && text.rfind("XDG_CONFIG_HOME=", 0) != 0
            && text.rfind("QT_QPA_PLATFORM=", 0) != 0)
            variables.push_back(text);
    }
    variables.push_back(std::string("LD_PRELOAD=") + STARTUP_PROBE_PATH);
    variables.push_back("XDG_CONFIG_HOME=" + configHome);
    variables.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char *> environment;
    for (std::string &variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);

    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char *> arguments;
    for (const char *argument : program.arguments)
        arguments.push_back(const_cast<char *>(argument));
    arguments.push_back(nullptr);

    const long long started = monotonicNs();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, arguments[0], &actions, nullptr, arguments.data(),
                                    environment.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return false;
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
        return false;
    program.toApplication.push_back(double(application - started) / 1e6);
    program.toShown.push_back(double(shown - started) / 1e6);
    return true;
}

double quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    return values[size_t(q * double(values.size() - 1) + 0.5)];
}

void printLine(const Program &program, const Program &baseline)
{
    const double median = quantile(program.toShown, 0.5);
    std::printf("  %-26s %7.1f ms  [%.1f-%.1f, quartiles %.1f-%.1f]  to the application "
                "object %.1f ms",
                program.title, median, quantile(program.toShown, 0), quantile(program.toShown, 1),
                quantile(program.toShown, 0.25), quantile(program.toShown, 0.75),
                quantile(program.toApplication, 0.5));
    if (&program != &baseline) {
        // The ratio within each round, where both ran under the same load.
        std::vector<double> ratios;
        for (size_t round = 0; round < program.toShown.size(); ++round)
            ratios.push_back(program.toShown[round] / baseline.toShown[round]);
        std::printf("\n  %-26s %7.2fx the baseline (medians); per round %.2fx [quartiles "
                    "%.2f-%.2f]",
                    "", median / quantile(baseline.toShown, 0.5), quantile(ratios, 0.5),
                    quantile(ratios, 0.25), quantile(ratios, 0.75));
    }
    std::printf("\n");
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;

    QTemporaryDir clientHome;
    QTemporaryDir emptyHome;
    if (!rememberPassword(clientHome.path())) {
        std::fprintf(stderr, "no credential store to remember the password in\n");
        return EXIT_FAILURE;
    }
    std::vector<Program> programs {
        { "one-label window", { BARE_WINDOW_PATH, "--label" }, false, {}, {} },
        { "client", { CLIENT_PATH }, true, {}, {} },
        { "empty window", { BARE_WINDOW_PATH }, false, {}, {} },
    };
    const auto home = [&](const Program &program) {
        return (program.rememberedPassword ? clientHome : emptyHome).path().toStdString();
    };
    // One unmeasured round first, so that all start from a warm file cache and the client from
    // a settings file of its own.
    for (Program &program : programs) {
        timeStartUp(program, home(program));
        program.toShown.clear();
        program.toApplication.clear();
    }
    for (int round = 0; round < rounds; ++round) {
        for (Program &program : programs) {
            if (!timeStartUp(program, home(program))) {
                std::fprintf(stderr, "no window shown by %s\n", program.title);
                return EXIT_FAILURE;
            }
        }
    }
    std::printf("start-up to the first painted window, offscreen, %d rounds taken in turns "
                "(median [min-max, quartiles]):\n",
                rounds);
    for (const Program &program : programs)
        printLine(program, programs.front());
    std::printf("  goal: the client at most 1.5x the one-label window\n");
    return EXIT_SUCCESS;
}
