// The XML form of a channel setup and the text form of its value labels.

#include "channelsetup.h"
#include "channelsetupdescriptor.h"

#include <QDomDocument>
#include <QDomElement>

namespace {

// Reads the global descriptor, so channelSetupDescriptor.init() must have run first; with empty
// key lists the lookup is out of range.
QString attributeName(ChannelSetupField field)
{
    return channelSetupDescriptor.fieldKey(field);
}

// Every form reads a missing or malformed attribute as its zero value; nothing is reported.
int readInteger(const QDomElement &element, const QString &name)
{
    bool ok = false;
    // Base 10 only; an empty, absent or partly numeric value such as "12abc" fails and yields 0.
    const int value = element.attribute(name).toInt(&ok, 10);
    return ok ? value : 0;
}

bool readFlag(const QDomElement &element, const QString &name)
{
    // Any nonzero integer reads as true; a text such as "true" is not an integer and reads as
    // false.
    return readInteger(element, name) != 0;
}

double readNumber(const QDomElement &element, const QString &name)
{
    bool ok = false;
    const double value = element.attribute(name).toDouble(&ok);
    return ok ? value : 0;
}

QColor readColour(const QDomElement &element, const QString &name)
{
    // A missing or unparsable attribute gives an invalid QColor rather than a default colour.
    return QColor::fromString(element.attribute(name));
}

int readInteger(const QDomElement &element, ChannelSetupField field)
{
    return readInteger(element, attributeName(field));
}

bool readFlag(const QDomElement &element, ChannelSetupField field)
{
    return readFlag(element, attributeName(field));
}

double readNumber(const QDomElement &element, ChannelSetupField field)
{
    return readNumber(element, attributeName(field));
}

QString readText(const QDomElement &element, ChannelSetupField field)
{
    // A missing attribute reads as an empty string.
    return element.attribute(attributeName(field));
}

// A single flag that, when present, sets both autorange bounds.
const QString autorangeAttribute = QStringLiteral("autorange");
const QString binsAttribute = QStringLiteral("bins");
const QString labelElement = QStringLiteral("label");
const QString colorStepElement = QStringLiteral("colorStep");

} // namespace

void ChannelSetup::fromXml(const QDomElement &element)
{
    using F = ChannelSetupField;
    groupId = readInteger(element, F::groupId);
    displayName = readText(element, F::displayName);
    // When "autorange" is present, the separate autorangeMin and autorangeMax attributes are not
    // read at all.
    if (element.hasAttribute(autorangeAttribute)) {
        autorangeMin = autorangeMax = readFlag(element, autorangeAttribute);
    } else {
        autorangeMin = readFlag(element, F::autorangeMin);
        autorangeMax = readFlag(element, F::autorangeMax);
    }
    rangeMin = readNumber(element, F::rangeMin);
    rangeMax = readNumber(element, F::rangeMax);
    minAutorangeSpan = readNumber(element, F::minAutorangeSpan);
    decimals = readInteger(element, F::decimals);
    warningLow = readNumber(element, F::warningLow);
    warningHigh = readNumber(element, F::warningHigh);
    alarmLow = readNumber(element, F::alarmLow);
    alarmHigh = readNumber(element, F::alarmHigh);
    alarmDelay = readNumber(element, F::alarmDelay);
    // unitType has to be set before the unit lookup on the next line, which resolves the symbol
    // within that quantity.
    unitType = Quantity(readInteger(element, F::unitType));
    unit = units.unit(unitType, readText(element, F::unit));
    filter = readNumber(element, F::filter);
    // Unlike the other fields, sampling keeps its current value when the attribute is absent
    // instead of falling back to zero.
    if (element.hasAttribute(attributeName(F::sampling)))
        sampling = readInteger(element, F::sampling);
    color = readColour(element, attributeName(F::color));
    hide = readFlag(element, F::hide);
    timeOffset = readNumber(element, F::timeOffset);
    comment = readText(element, F::comment);
    // No text form of the bins is defined; whatever the attribute holds reads as no bins.
    bins.clear();

    // Labels are inserted into the existing map, and a value that repeats keeps the text of its
    // last element.
    for (QDomElement child = element.firstChildElement(labelElement); !child.isNull();
         child = child.nextSiblingElement(labelElement)) {
        labels.insert(readInteger(child, QStringLiteral("value")),
                      child.attribute(QStringLiteral("text")));
    }
    for (QDomElement child = element.firstChildElement(colorStepElement); !child.isNull();
         child = child.nextSiblingElement(colorStepElement)) {
        colorSteps.append({ readInteger(child, QStringLiteral("type")),
                            readNumber(child, QStringLiteral("value")),
                            readColour(child, QStringLiteral("color")) });
    }

    // normalize() runs only after every field and child has been read, and the change signal is
    // emitted once for the whole load.
    normalize();
    emit signal_setupChanged();
}

void ChannelSetup::toXml(QDomElement &element) const
{
    // With a null element the method writes nothing.
    if (element.isNull())
        return;
    using F = ChannelSetupField;
    // Written as 1 or 0, which readFlag reads back as nonzero or zero.
    const auto flag = [](bool value) { return value ? 1 : 0; };
    element.setAttribute(attributeName(F::groupId), groupId);
    element.setAttribute(attributeName(F::displayName), displayName);
    element.setAttribute(attributeName(F::autorangeMin), flag(autorangeMin));
    element.setAttribute(attributeName(F::autorangeMax), flag(autorangeMax));
    element.setAttribute(attributeName(F::rangeMin), rangeMin);
    element.setAttribute(attributeName(F::rangeMax), rangeMax);
    element.setAttribute(attributeName(F::minAutorangeSpan), minAutorangeSpan);
    element.setAttribute(attributeName(F::decimals), decimals);
    element.setAttribute(attributeName(F::warningLow), warningLow);
    element.setAttribute(attributeName(F::warningHigh), warningHigh);
    element.setAttribute(attributeName(F::alarmLow), alarmLow);
    element.setAttribute(attributeName(F::alarmHigh), alarmHigh);
    element.setAttribute(attributeName(F::alarmDelay), alarmDelay);
    // The cast selects the integer overload of setAttribute for the enum value.
    element.setAttribute(attributeName(F::unitType), qint32(unitType));
    element.setAttribute(attributeName(F::unit), unit->symbol);
    element.setAttribute(attributeName(F::filter), filter);
    element.setAttribute(attributeName(F::sampling), sampling);
    // name() gives the #rrggbb form, so any alpha channel is not stored.
    element.setAttribute(attributeName(F::color), color.name());
    element.setAttribute(attributeName(F::hide), flag(hide));
    element.setAttribute(attributeName(F::timeOffset), timeOffset);
    element.setAttribute(attributeName(F::comment), comment);
    element.setAttribute(binsAttribute, QString());

    // Child elements can only be created through the document that owns the element.
    QDomDocument document = element.ownerDocument();
    // Only bit-field and enumerated channels show their labels, so only they carry them.
    if (unitType == Bitfield || unitType == Enumerated) {
        for (auto it = labels.cbegin(); it != labels.cend(); ++it) {
            QDomElement child = document.createElement(labelElement);
            child.setAttribute(QStringLiteral("value"), it.key());
            child.setAttribute(QStringLiteral("text"), it.value());
            element.appendChild(child);
        }
    }
    for (const ColorStep &step : colorSteps) {
        QDomElement child = document.createElement(colorStepElement);
        child.setAttribute(QStringLiteral("type"), step.type);
        child.setAttribute(QStringLiteral("value"), step.value);
        child.setAttribute(QStringLiteral("color"), step.color.name());
        element.appendChild(child);
    }
}

// Produces one "key=text" line per entry in ascending key order; {1:"On", 4:"Fault"} gives
// "1=On\n4=Fault", and an empty map gives an empty string.
QString ChannelSetup::labelsToText(const QMap<int, QString> &labels)
{
    QStringList lines;
    lines.reserve(labels.size());
    for (auto it = labels.cbegin(); it != labels.cend(); ++it)
        lines.append(QStringLiteral("%1=%2").arg(QString::number(it.key()), it.value()));
    return lines.join(u'\n');
}

QMap<int, QString> ChannelSetup::labelsFromText(const QString &text)
{
    QMap<int, QString> result;
    // Lines are split on '\n' only, so a '\r' from CRLF text stays at the end of the label.
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const qsizetype equals = line.indexOf(u'=');
        // indexOf gives -1 when there is no '=' and 0 when the key is empty, and both lines are
        // skipped.
        if (equals <= 0)
            continue;
        bool ok = false;
        const int value = line.left(equals).toInt(&ok, 10);
        // Everything after the first '=' is the label, so a label may itself contain '='.
        const QString label = line.mid(equals + 1);
        if (!ok || label.isEmpty())
            continue;
        // A repeated key keeps the label from its last line; "1=On\n=x\nabc=y\n4=" yields only
        // {1:"On"}.
        result.insert(value, label);
    }
    return result;
}
