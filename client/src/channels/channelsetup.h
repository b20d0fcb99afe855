#pragma once

#include "units.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QString>
#include <limits>

class QDomElement;

// One colour step of a setup, held and exchanged as received.
struct ColorStep
{
    int type = 0;
    double value = 0;
    QColor color;
};

// Everything known about one channel. Measured values (range, limits) are in the base unit of
// unitType; `unit` only decides how they are shown. It is an object with signals and also a
// copyable value: a copy takes the field values, never the identity (parent, name, connections).
// The unit table must be initialised before the first setup is made.
class ChannelSetup : public QObject
{
    Q_OBJECT

public:
    ChannelSetup();
    ChannelSetup(const ChannelSetup &other);
    ChannelSetup(QObject *parent, const ChannelSetup *source);
    ~ChannelSetup() override;

    ChannelSetup &copyValuesFrom(const ChannelSetup &other);
    void normalize();

    QString displayedName() const;
    QString nameWithUnit() const;
    QString nameWithUnitTwoLines() const;
    QString nameWithUnitHtml() const;
    void setUnitBySymbol(const QString &symbol);
    // The bytes that the fields which grow with what the controller sends hold: the texts at two
    // bytes a character, each label with its entry, the colour steps and the bins. What a page of
    // setups keeps beyond their fixed size is the sum of these.
    qsizetype heldBytes() const;

    // XML form (the field-table keys are the attribute names) and the text form of the labels.
    void fromXml(const QDomElement &element);
    void toXml(QDomElement &element) const;
    static QString labelsToText(const QMap<int, QString> &labels);
    static QMap<int, QString> labelsFromText(const QString &text);

    // Value texts: "raw" values are in the base unit, "display" values in `unit`.
    QString valueText(double rawValue) const;
    QString valueTextWithUnit(double rawValue) const;
    QString labelText(double displayValue) const;
    QString displayValueText(double displayValue) const;
    QString rawValueText(double rawValue) const;
    // The last `maxCharacters` characters of displayValueText, without building much more of a
    // long bit-field text than that; `cut` tells whether anything was left off.
    QString displayValueTextTail(double displayValue, qsizetype maxCharacters,
                                 bool *cut = nullptr) const;
    // The scale range (display values) from the fixed range, the autorange choices and the
    // lowest and highest display values seen.
    QPair<double, double> displayRange(double lowestSeen, double highestSeen) const;

    QString key;
    QList<double> bins;
    int groupId = 0;
    QString displayName;
    bool autorangeMin = true;
    bool autorangeMax = true;
    double rangeMin = 0;
    double rangeMax = 0;
    double minAutorangeSpan = 0;
    int decimals = 0;
    double warningLow = -std::numeric_limits<double>::infinity();
    double warningHigh = std::numeric_limits<double>::infinity();
    double alarmLow = -std::numeric_limits<double>::infinity();
    double alarmHigh = std::numeric_limits<double>::infinity();
    double alarmDelay = 0;
    Quantity unitType = None;
    const Unit *unit = units.fallbackUnit;
    QMap<int, QString> labels;
    double filter = 0;
    int sampling = 1;
    QColor color;
    QList<ColorStep> colorSteps;
    bool hide = false;
    double timeOffset = 0;
    QString comment;

signals:
    void signal_setupChanged();
    void signal_keyChanged();

public slots:
    void slot_setQuantity(Quantity quantity);
    void slot_customDisplayNameChanged(const QString &name);
};

Q_DECLARE_METATYPE(ChannelSetup)
