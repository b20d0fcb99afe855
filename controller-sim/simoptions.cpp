/*
 * Turns the command line into the SimOptions fields, checking each option in turn. An option that
 * is absent leaves its default from the struct. The first bad value sets error and returns false,
 * and the fields parsed before it keep their new values.
 */
#include "simoptions.h"

#include <QCommandLineParser>

namespace {

// The demo's password; the console never knows it, the operator types it.
const char demoPasswordText[] = "bench";

} // namespace

bool SimOptions::parse(const QStringList &arguments, QString *error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Stand-in test-bench controller for the torvane console: greets, checks the "
                       "password digest, serves output labels and channels from a small bench "
                       "simulation, and logs every command it receives on stdout."));
    parser.addHelpOption();
    const QCommandLineOption listenOption(
        QStringLiteral("listen"), QStringLiteral("IP address to listen on (default 127.0.0.1)."),
        QStringLiteral("ADDRESS"));
    const QCommandLineOption portOption(
        QStringLiteral("port"),
        QStringLiteral("TCP port (default %1, the only one the console uses).").arg(controllerPort),
        QStringLiteral("N"));
    const QCommandLineOption passwordOption(
        QStringLiteral("password"),
        QStringLiteral("Password the console must send (default: a demo password, printed at "
                       "start)."),
        QStringLiteral("TEXT"));
    const QCommandLineOption extraOption(
        QStringLiteral("extra-channels"),
        QStringLiteral("Add N synthetic channels \"bench/sensor 001\" ... (0 to %1).")
            .arg(maxExtraChannels),
        QStringLiteral("N"));
    const QCommandLineOption verboseOption(
        QStringLiteral("verbose"),
        QStringLiteral("Log every CHANNEL poll instead of a summary every 10 s."));
    // With the shown limits the help reads "after 5 wrong passwords ... at most 60 times MS":
    // 60000 / 1000 gives the 60.
    const QCommandLineOption lockoutOption(
        QStringLiteral("first-lockout-ms"),
        QStringLiteral("After %1 wrong passwords from one address its passwords are not checked "
                       "for MS ms, twice as long after each further wrong one, at most %2 times "
                       "MS (1 to %3, default %3: a second, at most a minute).")
            .arg(QString::number(SimLimits::freeWrongPasswords),
                 QString::number(SimLimits::longestLockoutMilliseconds
                                 / SimLimits::firstLockoutMilliseconds),
                 QString::number(SimLimits::firstLockoutMilliseconds)),
        QStringLiteral("MS"));
    parser.addOptions(
        { listenOption, portOption, passwordOption, extraOption, verboseOption, lockoutOption });
    // Fails on an unknown option or an option missing its value.
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    // showHelp exits the process, so neither help option returns from here.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")))
        parser.showHelp(0);
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument \"%1\"")
                     .arg(parser.positionalArguments().first());
        return false;
    }

    if (parser.isSet(listenOption)) {
        const QString text = parser.value(listenOption);
        // QHostAddress is lenient with IPv4 ("127.1", "010.0.0.1"): take only the dotted quad
        // it reads back as.
        const bool ipv4 = !text.contains(QLatin1Char(':'));
        if (!address.setAddress(text) || (ipv4 && address.toString() != text)) {
            *error = QStringLiteral("\"%1\" is not an IP address").arg(text);
            return false;
        }
    }
    if (parser.isSet(portOption)) {
        bool ok = false;
        const uint value = parser.value(portOption).toUInt(&ok);
        // toUInt refuses signs and non-digits, and the range check refuses 0 and anything past
        // 65535, such as "70000".
        if (!ok || value == 0 || value > 65535) {
            *error = QStringLiteral("\"%1\" is not a port number").arg(parser.value(portOption));
            return false;
        }
        port = quint16(value);
    }
    demoPassword = !parser.isSet(passwordOption);
    // An empty --password is still set, so it becomes an empty password and not the demo one.
    password = demoPassword ? QString::fromLatin1(demoPasswordText) : parser.value(passwordOption);
    if (parser.isSet(extraOption)) {
        bool ok = false;
        // toInt refuses trailing text such as "12abc". The range then keeps 0 to 9999.
        extraChannels = parser.value(extraOption).toInt(&ok);
        if (!ok || extraChannels < 0 || extraChannels > maxExtraChannels) {
            *error = QStringLiteral("--extra-channels takes a number from 0 to %1")
                         .arg(maxExtraChannels);
            return false;
        }
    }
    verbose = parser.isSet(verboseOption);
    if (parser.isSet(lockoutOption)) {
        bool ok = false;
        firstLockoutMilliseconds = parser.value(lockoutOption).toInt(&ok);
        // The first lock-out can only be shortened: values run from 1 up to the default of 1000
        // ms.
        if (!ok || firstLockoutMilliseconds < 1
            || firstLockoutMilliseconds > SimLimits::firstLockoutMilliseconds) {
            *error = QStringLiteral("--first-lockout-ms takes a number from 1 to %1")
                         .arg(SimLimits::firstLockoutMilliseconds);
            return false;
        }
    }
    return true;
}
