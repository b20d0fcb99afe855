#pragma once

#include <QColor>
#include <QMap>
#include <QString>

class ChannelSetup;
struct Unit;

// The fields of a setup that a channel widget's picture depends on, taken so that a later paint
// can tell cheaply whether any of them changed. The widget does not listen to its setup, so this
// is how a change made to the setup's fields still shows at the next paint. The labels are held as
// a shared copy: any change to the setup's map detaches it, which the comparison sees without
// walking the entries.
class ChannelSetupStamp
{
public:
    static ChannelSetupStamp of(const ChannelSetup &setup);

    // Whether the value text of a given value may differ between the two.
    bool sameValueText(const ChannelSetupStamp &other) const;
    // Whether the title, scale, ticks, labels and bands may differ between the two.
    bool sameStaticParts(const ChannelSetupStamp &other) const;

private:
    const Unit *unit = nullptr;
    int unitType = -1;
    int decimals = 0;
    QMap<int, QString> labels;
    QString key;
    QString displayName;
    QColor color;
    bool autorangeMin = false;
    bool autorangeMax = false;
    double rangeMin = 0;
    double rangeMax = 0;
    double minAutorangeSpan = 0;
    double warningLow = 0;
    double warningHigh = 0;
    double alarmLow = 0;
    double alarmHigh = 0;
};
