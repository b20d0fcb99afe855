/*
 * Builds the table of setup field keys, translated labels and flags that the XML code uses as
 * attribute names. A static row table gives each field's key, label source text and flag in the
 * order of ChannelSetupField. init() copies every row into the three parallel lists of the global
 * descriptor through setField, translating each label as it goes. Until init() has run the lists
 * are empty, so any lookup by field fails.
 */
#include "channelsetupdescriptor.h"

#include <QCoreApplication>

// The single instance that fieldKey lookups elsewhere read from.
ChannelSetupDescriptor channelSetupDescriptor;

namespace {

// One row of the static table; both strings are Latin-1 literals and live for the whole program.
struct FieldRow
{
    const char *key;
    const char *label; // source text of the translation
    // Copied unchanged into fieldFlags; it is 1 only for color, alarmDelay, alarmGate and
    // sampling.
    int flag;
};

// Indexed by ChannelSetupField.
const FieldRow fieldRows[ChannelSetupFieldCount] = {
    { "key", QT_TRANSLATE_NOOP("ChannelSetupDescriptor", "Key"), 0 },
    { "groupId", QT_TRANSLATE_NOOP("ChannelSetupDescriptor", "Group ID"), 0 },
    { "unitType", QT_TRANSLATE_NOOP("ChannelSetupDescriptor", "Quantity"), 0 },
    { "labels", QT_TRANSLATE_NOOP("ChannelSetupDescriptor", "Labels"), 0 },
    { "hide", QT_TRANSLATE_NOOP("ChannelSetupDescriptor", "Hide"), 0 },
    { "displayName", QT_TRANSLATE_NOOP("ChannelSetupDescriptor", "Display name"), 0 },
    { "unit", QT_TRANSLATE_NOOP("ChannelSetupDescriptor", "Unit"), 0 },
    { "decimals", QT_TRANSLATE_NOOP("ChannelSetupDescriptor", "Decimals"), 0 },
    { "color", QT_TRANSLATE_NOOP("ChannelSetupDescriptor", "Color"), 1 },
    { "autorangeMin", QT_TRANSLATE_NOOP("ChannelSetupDescriptor", "Autorange min"), 0 },
    { "autorangeMax", QT_TRANSLATE_NOOP("ChannelSetupDescriptor", "Autorange max"), 0 },
    { "minAutorangeSpan", QT_TRANSLATE_NOOP("ChannelSetupDescriptor", "Auto min span"), 0 },
    { "rangeMin", QT_TRANSLATE_NOOP("ChannelSetupDescriptor", "Range min"), 0 },
    { "rangeMax", QT_TRANSLATE_NOOP("ChannelSetupDescriptor", "Range max"), 0 },
    { "warningLow", QT_TRANSLATE_NOOP("ChannelSetupDescriptor", "Warning low"), 0 },
    { "warningHigh", QT_TRANSLATE_NOOP("ChannelSetupDescriptor", "Warning high"), 0 },
    { "alarmLow", QT_TRANSLATE_NOOP("ChannelSetupDescriptor", "Alarm low"), 0 },
    { "alarmHigh", QT_TRANSLATE_NOOP("ChannelSetupDescriptor", "Alarm high"), 0 },
    { "alarmDelay", QT_TRANSLATE_NOOP("ChannelSetupDescriptor", "Alarm delay [s]"), 1 },
    { "alarmGate", QT_TRANSLATE_NOOP("ChannelSetupDescriptor", "Alarm/war. gate"), 1 },
    { "filter", QT_TRANSLATE_NOOP("ChannelSetupDescriptor", "Filter [s]"), 0 },
    { "sampling", QT_TRANSLATE_NOOP("ChannelSetupDescriptor", "Sampling"), 1 },
    { "timeOffset", QT_TRANSLATE_NOOP("ChannelSetupDescriptor", "Time offset [s]"), 0 },
    { "comment", QT_TRANSLATE_NOOP("ChannelSetupDescriptor", "Comment"), 0 },
};

} // namespace

// The labels are translated here rather than in the table, so they follow the translator installed
// at the moment init() runs; calling it again after a language change refills all three lists.
void ChannelSetupDescriptor::init()
{
    // setField assigns by index, so each list must already hold ChannelSetupFieldCount entries;
    // QList's index operator requires an existing element.
    fieldKeys.resize(ChannelSetupFieldCount);
    fieldLabels.resize(ChannelSetupFieldCount);
    fieldFlags.resize(ChannelSetupFieldCount);
    for (int i = 0; i < ChannelSetupFieldCount; ++i) {
        const FieldRow &row = fieldRows[i];
        // The context string must match the one given to QT_TRANSLATE_NOOP, or the lookup finds no
        // translation and returns the source text.
        setField(i, QString::fromLatin1(row.key),
                 QCoreApplication::translate("ChannelSetupDescriptor", row.label), row.flag);
    }
}

// The index must lie in [0, ChannelSetupFieldCount); the lists are never grown here.
void ChannelSetupDescriptor::setField(int index, const QString &key, const QString &label, int flag)
{
    fieldKeys[index] = key;
    fieldLabels[index] = label;
    fieldFlags[index] = flag;
}
