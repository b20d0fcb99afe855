#pragma once

#include "benchmodel.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <limits>

// One channel the simulator serves: how the console should show it, and where its value
// comes from. Values, ranges and limits are in the base unit of the quantity (rad/s, Nm, W,
// K, fraction, V ...); the console converts them to `unit`.
struct ChannelDefinition
{
    static constexpr double none = std::numeric_limits<double>::infinity();

    // Quantity numbers as the console knows them.
    enum Quantity {
        Power = 3,
        Torque = 4,
        Voltage = 7,
        Temperature = 9,
        Fraction = 10,
        RotationalSpeed = 11,
        Bitfield = 28,
        Enumerated = 29,
    };

    QString key;
    QString name;
    int quantity = 0;
    QString unit;
    int decimals = 0;
    bool autorangeMin = false;
    bool autorangeMax = false;
    bool singleAutorangeFlag = false; // write one "autorange" attribute for both ends
    double rangeMin = 0;
    double rangeMax = 0;
    double minAutorangeSpan = 0;
    double warningLow = -none;
    double warningHigh = none;
    double alarmLow = -none;
    double alarmHigh = none;
    QString color; // "#rrggbb", or empty for the console's default
    QMap<int, QString> labels;
    QString comment;

    BenchSignal signal = BenchSignal::EngineSpeed;
    int sensorIndex = -1; // >= 0: one of the synthetic extra channels

    // The setup document the console reads from a "CHANNEL-SETUP" reply.
    QByteArray setupXml() const;
    double value(const BenchModel &bench) const;
};
