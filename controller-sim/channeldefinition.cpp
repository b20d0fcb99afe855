/*
 * Turns one channel's display settings into the XML setup document the console reads, and picks
 * where the channel's live value comes from.
 */
#include "channeldefinition.h"

#include <QDomDocument>

QByteArray ChannelDefinition::setupXml() const
{
    QDomDocument document;
    QDomElement setup = document.createElement(QStringLiteral("channelSetup"));
    document.appendChild(setup);

    setup.setAttribute(QStringLiteral("displayName"), name);
    setup.setAttribute(QStringLiteral("unitType"), quantity);
    setup.setAttribute(QStringLiteral("unit"), unit);
    setup.setAttribute(QStringLiteral("decimals"), decimals);
    // With the single flag, autorange is 1 only when both ends autorange; a channel with just one
    // end set writes 0.
    if (singleAutorangeFlag) {
        setup.setAttribute(QStringLiteral("autorange"), autorangeMin && autorangeMax ? 1 : 0);
    } else {
        setup.setAttribute(QStringLiteral("autorangeMin"), autorangeMin ? 1 : 0);
        setup.setAttribute(QStringLiteral("autorangeMax"), autorangeMax ? 1 : 0);
    }
    setup.setAttribute(QStringLiteral("rangeMin"), rangeMin);
    setup.setAttribute(QStringLiteral("rangeMax"), rangeMax);
    setup.setAttribute(QStringLiteral("minAutorangeSpan"), minAutorangeSpan);
    // Always written: the console reads a missing limit as 0, not as "no limit".
    setup.setAttribute(QStringLiteral("warningLow"), warningLow);
    setup.setAttribute(QStringLiteral("warningHigh"), warningHigh);
    setup.setAttribute(QStringLiteral("alarmLow"), alarmLow);
    setup.setAttribute(QStringLiteral("alarmHigh"), alarmHigh);
    if (!color.isEmpty())
        setup.setAttribute(QStringLiteral("color"), color);
    if (!comment.isEmpty())
        setup.setAttribute(QStringLiteral("comment"), comment);

    // Writes one label element per map entry, in ascending value order, as QMap keeps its keys
    // sorted.
    for (auto it = labels.cbegin(); it != labels.cend(); ++it) {
        QDomElement label = document.createElement(QStringLiteral("label"));
        label.setAttribute(QStringLiteral("value"), it.key());
        label.setAttribute(QStringLiteral("text"), it.value());
        setup.appendChild(label);
    }
    // An indent of -1 writes the document without line breaks or indentation.
    return document.toByteArray(-1);
}

double ChannelDefinition::value(const BenchModel &bench) const
{
    // A synthetic sensor index takes precedence over the signal, which sensor channels leave at
    // its default.
    return sensorIndex >= 0 ? bench.sensorValue(sensorIndex) : bench.value(signal);
}
