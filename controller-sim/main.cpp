// The stand-in test-bench controller: the peer of the torvane console in demos and tests.

#include "benchmodel.h"
#include "channelcatalogue.h"
#include "consolelog.h"
#include "simoptions.h"
#include "simserver.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("controller-sim"));

    SimOptions options;
    QString error;
    // A bad command line ends with status 2 and a port that cannot be opened with status 1;
    // otherwise the status is the event loop's.
    if (!options.parse(QCoreApplication::arguments(), &error)) {
        std::fprintf(stderr, "controller-sim: %s (see --help)\n", qPrintable(error));
        return 2;
    }

    ConsoleLog log;
    BenchModel bench;
    const ChannelCatalogue catalogue(options.extraChannels);
    // Only the SHA-256 of the UTF-8 password is kept; sessions compare the raw 32 digest bytes of
    // a PASSWD line against it.
    const SessionContext context { &bench, &catalogue, &log,
                                   QCryptographicHash::hash(options.password.toUtf8(),
                                                            QCryptographicHash::Sha256),
                                   options.verbose };
    // The first lock-out is passed on its own, apart from the context that every session shares.
    SimServer server(context, options.firstLockoutMilliseconds);
    if (!server.listen(options.address, options.port)) {
        std::fprintf(stderr, "controller-sim: cannot listen on %s port %u: %s\n",
                     qPrintable(options.address.toString()), unsigned(options.port),
                     qPrintable(server.errorString()));
        return 1;
    }

    log.write(QStringLiteral("listening on %1 port %2, %3 channels")
                  .arg(options.address.toString(), QString::number(options.port),
                       QString::number(catalogue.channels().size())));
    // The password is echoed only when it was not chosen on the command line, and a warning
    // follows when the listening address is not loopback, since anyone who can reach it may know
    // that password.
    if (options.demoPassword) {
        log.write(QStringLiteral("demo password: %1 (choose another with --password)")
                      .arg(options.password));
        if (!options.address.isLoopback())
            log.write(QStringLiteral("warning: the demo password is known to everyone who can "
                                     "reach this address"));
    } else {
        log.write(QStringLiteral("password set from the command line"));
    }
    return app.exec();
}
