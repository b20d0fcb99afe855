/*
 * Builds the fixed channel list at construction. One helper fills the common fields, a second adds
 * the temperature range and limits in kelvin, and each channel then gets its own ranges, limits,
 * colors or labels before add records it by key. find looks channels up by key, while listReply
 * and setupReply turn them into protocol lines, each built once and then served from a cache.
 * Channel order in the list reply follows the order of the add calls.
 */
#include "channelcatalogue.h"

#include "benchunits.h"
#include "linecodec.h"
#include "outputlabels.h"

namespace {

using BenchUnits::rpm;
using BenchUnits::zeroCelsius;

ChannelDefinition makeChannel(const QString &key, const QString &name, int quantity,
                              const QString &unit, int decimals, BenchSignal signal)
{
    ChannelDefinition definition;
    definition.key = key;
    definition.name = name;
    definition.quantity = quantity;
    definition.unit = unit;
    definition.decimals = decimals;
    definition.signal = signal;
    return definition;
}

// Temperatures span 0–150 °C and take their limits in Celsius, stored in kelvin, so a 105 °C
// warning becomes 378.15 K.
ChannelDefinition temperature(const QString &key, const QString &name, BenchSignal signal,
                              double warningCelsius, double alarmCelsius)
{
    ChannelDefinition t
        = makeChannel(key, name, ChannelDefinition::Temperature, QStringLiteral("°C"), 1, signal);
    t.rangeMin = zeroCelsius;
    t.rangeMax = zeroCelsius + 150;
    t.warningHigh = zeroCelsius + warningCelsius;
    t.alarmHigh = zeroCelsius + alarmCelsius;
    return t;
}

} // namespace

ChannelCatalogue::ChannelCatalogue(int extraChannels)
{
    ChannelDefinition speed = makeChannel(
        QStringLiteral("engine/speed"), QStringLiteral("Engine speed"),
        ChannelDefinition::RotationalSpeed, QStringLiteral("RPM"), 0, BenchSignal::EngineSpeed);
    // The limits are in rad/s: 5500 rpm is about 576 rad/s.
    speed.rangeMax = 7000 * rpm;
    speed.warningHigh = 5500 * rpm;
    speed.alarmHigh = 6200 * rpm;
    speed.color = QStringLiteral("#1f77b4");
    add(speed);

    ChannelDefinition torque
        = makeChannel(QStringLiteral("brake torque"), QStringLiteral("Brake torque"),
                      ChannelDefinition::Torque, QStringLiteral("Nm"), 1, BenchSignal::Torque);
    // Both ends autorange, with 0–400 Nm as the set range and 50 Nm as the smallest span.
    torque.autorangeMin = torque.autorangeMax = true;
    torque.rangeMax = 400;
    torque.minAutorangeSpan = 50;
    torque.warningHigh = 360;
    torque.alarmHigh = 390;
    add(torque);

    ChannelDefinition power
        = makeChannel(QStringLiteral("power:shaft"), QStringLiteral("Shaft power; mechanical"),
                      ChannelDefinition::Power, QStringLiteral("kW"), 2, BenchSignal::Power);
    power.autorangeMax = true;
    power.minAutorangeSpan = 10000;
    power.color = QStringLiteral("#d62728");
    add(power);

    ChannelDefinition load
        = makeChannel(QStringLiteral("load%"), QStringLiteral("Load 100% = rated torque"),
                      ChannelDefinition::Fraction, QStringLiteral("%"), 1, BenchSignal::Load);
    // Values are fractions, where 1.0 is the rated torque, so the alarm sits at full load and the
    // warning at 90%.
    load.rangeMax = 1.1;
    load.warningHigh = 0.9;
    load.alarmHigh = 1.0;
    add(load);

    ChannelDefinition coolant = temperature(QStringLiteral("temp/Kühlmittel"),
                                            QStringLiteral("Coolant temperature (Kühlmittel)"),
                                            BenchSignal::CoolantTemperature, 105, 115);
    coolant.warningLow = zeroCelsius + 10;
    coolant.alarmLow = zeroCelsius + 2;
    add(coolant);

    add(temperature(QStringLiteral("temp/oil"), QStringLiteral("Oil temperature"),
                    BenchSignal::OilTemperature, 130, 145));

    ChannelDefinition exhaust
        = temperature(QStringLiteral("temp/exhaust;EGT"), QStringLiteral("Exhaust gas temperature"),
                      BenchSignal::ExhaustTemperature, 850, 950);
    exhaust.decimals = 0;
    exhaust.autorangeMin = exhaust.autorangeMax = true;
    exhaust.singleAutorangeFlag = true;
    exhaust.minAutorangeSpan = 100;
    exhaust.color = QStringLiteral("#ff7f0e");
    add(exhaust);

    ChannelDefinition mode
        = makeChannel(QStringLiteral("bench/mode"), QStringLiteral("Run mode"),
                      ChannelDefinition::Enumerated, QStringLiteral("Ⓔ"), 0, BenchSignal::Mode);
    mode.rangeMax = 3;
    for (RunMode m : { RunMode::BrakeOff, RunMode::Torque, RunMode::Speed, RunMode::Acceleration })
        mode.labels.insert(int(m), runModeName(m));
    add(mode);

    ChannelDefinition outputs
        = makeChannel(QStringLiteral("bench/outputs"), QStringLiteral("Outputs F1–F12"),
                      ChannelDefinition::Bitfield, QStringLiteral("⑩"), 0, BenchSignal::Outputs);
    // (1 << n) − 1 sets the low n bits, one per output.
    outputs.rangeMax = (1 << OutputLabels::outputCount) - 1;
    for (int i = 0; i < OutputLabels::outputCount; ++i) {
        const QString label = OutputLabels::label(i);
        const QString caption = QStringLiteral("F%1").arg(i + 1);
        // Labels are keyed by the bit's value, not its index: output 3 is label 4, shown as "F3"
        // plus its label text when it has one.
        outputs.labels.insert(1 << i,
                              label.isEmpty() ? caption : caption + QLatin1Char(' ') + label);
    }
    add(outputs);

    for (int i = 0; i < extraChannels; ++i) {
        // Zero-padded to three digits: i = 0 gives "001" and i = 41 gives "042"; past 999 the
        // number just grows wider.
        const QString number = QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0'));
        ChannelDefinition sensor = makeChannel(
            QStringLiteral("bench/sensor ") + number, QStringLiteral("Sensor ") + number,
            ChannelDefinition::Voltage, QStringLiteral("V"), 3, BenchSignal::EngineSpeed);
        sensor.sensorIndex = i;
        sensor.autorangeMin = sensor.autorangeMax = true;
        sensor.singleAutorangeFlag = true;
        sensor.minAutorangeSpan = 0.5;
        sensor.comment = QStringLiteral("synthetic");
        add(sensor);
    }
}

void ChannelCatalogue::add(const ChannelDefinition &definition)
{
    // The index is taken before the append, so it equals the new entry's position. A repeated key
    // would make find return the later entry while both stay listed.
    indexByKey.insert(definition.key, definitions.size());
    definitions.append(definition);
}

const ChannelDefinition *ChannelCatalogue::find(const QString &key) const
{
    const auto it = indexByKey.constFind(key);
    // The pointer stays valid for the catalogue's lifetime, since definitions only grow inside the
    // constructor.
    return it == indexByKey.cend() ? nullptr : &definitions.at(*it);
}

QByteArray ChannelCatalogue::listReply() const
{
    // A built reply is never null, as it always starts with the command word, so null means it has
    // not been built yet.
    if (!cachedListReply.isNull())
        return cachedListReply;
    QByteArrayList entries;
    entries.reserve(definitions.size());
    for (const ChannelDefinition &definition : definitions)
        entries.append(LineCodec::percentEncode(definition.key) + ':'
                       + LineCodec::percentEncode(definition.name));
    cachedListReply = "LIST-CHANNELS " + entries.join(';');
    return cachedListReply;
}

QByteArray ChannelCatalogue::setupReply(const ChannelDefinition &definition) const
{
    // A miss builds the line from the channel's setup XML, Base64-encoded, and stores it under its
    // key; later calls return the stored line.
    auto it = setupReplies.constFind(definition.key);
    if (it == setupReplies.cend())
        it = setupReplies.insert(definition.key,
                                 "CHANNEL-SETUP " + LineCodec::percentEncode(definition.key) + ' '
                                     + definition.setupXml().toBase64());
    return *it;
}
