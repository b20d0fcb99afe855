#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The named fields of a channel setup, in table order. The keys double as the attribute names of
// the setup XML.
enum class ChannelSetupField : int {
    key,
    groupId,
    unitType,
    labels,
    hide,
    displayName,
    unit,
    decimals,
    color,
    autorangeMin,
    autorangeMax,
    minAutorangeSpan,
    rangeMin,
    rangeMax,
    warningLow,
    warningHigh,
    alarmLow,
    alarmHigh,
    alarmDelay,
    alarmGate,
    filter,
    sampling,
    timeOffset,
    comment
};
constexpr int ChannelSetupFieldCount = 24;

// Key, translated label and flag of every setup field, as parallel lists indexed by
// ChannelSetupField. Filled by init() before any setup XML is read or written.
class ChannelSetupDescriptor
{
public:
    void init();
    void setField(int index, const QString &key, const QString &label, int flag);

    QString fieldKey(ChannelSetupField field) const { return fieldKeys.at(int(field)); }

    QStringList fieldKeys;
    QStringList fieldLabels;
    QList<int> fieldFlags;
};

extern ChannelSetupDescriptor channelSetupDescriptor;
