/*
 * Implements ChannelSetup's copying, clean-up, name texts, size estimate and two slots. Copies
 * assign the fields one by one onto a QObject whose parent is given separately. normalize pulls
 * out-of-range values back into range. The name texts join the shown name with the unit symbol.
 * Each slot returns early when the value is unchanged; otherwise it stores the value and emits
 * signal_setupChanged.
 */
#include "channelsetup.h"

ChannelSetup::ChannelSetup() : QObject(nullptr) { }

ChannelSetup::ChannelSetup(const ChannelSetup &other) : QObject(nullptr)
{
    copyValuesFrom(other);
}

// With a null source the new object keeps the defaults set in the class declaration.
ChannelSetup::ChannelSetup(QObject *parent, const ChannelSetup *source) : QObject(parent)
{
    if (source)
        copyValuesFrom(*source);
}

ChannelSetup::~ChannelSetup() = default;

// Every field is listed by hand, so a field added to the class copies only once it is added here;
// returning *this lets a caller chain the call.
ChannelSetup &ChannelSetup::copyValuesFrom(const ChannelSetup &other)
{
    key = other.key;
    bins = other.bins;
    groupId = other.groupId;
    displayName = other.displayName;
    autorangeMin = other.autorangeMin;
    autorangeMax = other.autorangeMax;
    rangeMin = other.rangeMin;
    rangeMax = other.rangeMax;
    minAutorangeSpan = other.minAutorangeSpan;
    decimals = other.decimals;
    warningLow = other.warningLow;
    warningHigh = other.warningHigh;
    alarmLow = other.alarmLow;
    alarmHigh = other.alarmHigh;
    alarmDelay = other.alarmDelay;
    unitType = other.unitType;
    unit = other.unit;
    labels = other.labels;
    filter = other.filter;
    sampling = other.sampling;
    color = other.color;
    colorSteps = other.colorSteps;
    hide = other.hide;
    timeOffset = other.timeOffset;
    comment = other.comment;
    return *this;
}

void ChannelSetup::normalize()
{
    // Group ids outside 0 to 5 fall back to 0, and decimals are held within -10 to 10: 12 becomes
    // 10, -15 becomes -10.
    if (groupId < 0 || groupId > 5)
        groupId = 0;
    decimals = qBound(-10, decimals, 10);
    // NaN is not above 0, so it becomes 0 as well.
    if (filter > 2)
        filter = 2;
    else if (!(filter > 0))
        filter = 0;

    // The low end moves onto the high end; a pair holding a NaN compares false and stays.
    if (rangeMin > rangeMax)
        rangeMin = rangeMax;
    if (warningLow > warningHigh)
        warningLow = warningHigh;
    if (alarmLow > alarmHigh)
        alarmLow = alarmHigh;

    // These quantities take only whole values, so they show no decimals and use no sampling or
    // filter.
    if (unitType == Bitfield || unitType == Enumerated || unitType == Logic
        || unitType == Integer) {
        decimals = 0;
        sampling = 0;
        filter = 0;
    }
}

QString ChannelSetup::displayedName() const
{
    // An empty display name falls back to the key.
    return displayName.isEmpty() ? key : displayName;
}

// The multi-argument arg() fills both places in one pass, so a "%1" inside the name or the
// symbol stays as it is.
QString ChannelSetup::nameWithUnit() const
{
    return QStringLiteral("%1 [%2]").arg(displayedName(), unit->symbol);
}

QString ChannelSetup::nameWithUnitTwoLines() const
{
    return QStringLiteral("%1\n[%2]").arg(displayedName(), unit->symbol);
}

QString ChannelSetup::nameWithUnitHtml() const
{
    QString name = displayedName();
    // The angle brackets become character references, so the name shows as plain text in rich
    // text.
    name.replace(u'<', QStringLiteral("&#x3C;"));
    name.replace(u'>', QStringLiteral("&#x3E;"));
    return QStringLiteral("%1<br>[%2]").arg(name, unit->symbol);
}

qsizetype ChannelSetup::heldBytes() const
{
    // A label's entry beside its text: the map's node, its value and the text's header.
    constexpr qsizetype labelEntryBytes = 64;
    const auto textBytes
        = [](const QString &text) { return text.size() * qsizetype(sizeof(QChar)); };
    qsizetype bytes = textBytes(key) + textBytes(displayName) + textBytes(comment);
    for (const QString &text : labels)
        bytes += labelEntryBytes + textBytes(text);
    // Colour steps and bins count only their element size, with no list overhead.
    bytes += colorSteps.size() * qsizetype(sizeof(ColorStep));
    bytes += bins.size() * qsizetype(sizeof(double));
    return bytes;
}

void ChannelSetup::setUnitBySymbol(const QString &symbol)
{
    // The symbol is looked up within the current unitType.
    unit = units.unit(unitType, symbol);
}

void ChannelSetup::slot_setQuantity(Quantity quantity)
{
    if (quantity == unitType)
        return;
    unitType = quantity;
    // A new quantity also resets the unit to that quantity's default, so a unit chosen before does
    // not carry over.
    unit = units.defaultUnit(quantity);
    emit signal_setupChanged();
}

void ChannelSetup::slot_customDisplayNameChanged(const QString &name)
{
    if (name == displayName)
        return;
    displayName = name;
    emit signal_setupChanged();
}
