#pragma once

#include "simlimits.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

// The simulator's command line.
struct SimOptions
{
    static constexpr quint16 controllerPort = 12369;
    static constexpr int maxExtraChannels = 9999;

    QHostAddress address { QHostAddress::LocalHost };
    quint16 port = controllerPort;
    QString password;
    bool demoPassword = true; // no --password given
    int extraChannels = 0;
    bool verbose = false;
    int firstLockoutMilliseconds = SimLimits::firstLockoutMilliseconds;

    // Parses the arguments. --help prints the usage and exits; a bad value leaves the
    // reason in error and returns false.
    bool parse(const QStringList &arguments, QString *error);
};
