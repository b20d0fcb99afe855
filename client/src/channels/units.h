#pragma once

#include <QDebug>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The physical quantities that channels measure in. The value is what the controller sends as
// "unitType"; -1 stands for no quantity where an operation says so.
enum Quantity : qint32 {
    None,
    Time,
    Speed,
    Power,
    Torque,
    Pressure,
    TimingAngle,
    Voltage,
    Frequency,
    Temperature,
    Fraction,
    RotationalSpeed,
    RotationalAcceleration,
    Acceleration,
    Current,
    Distance,
    Area,
    Energy,
    Force,
    AirFuelRatio,
    Volume,
    VolumeFlow,
    Mass,
    MassFlow,
    Inertia,
    RelativeHumidity,
    Resistance,
    Density,
    Bitfield,
    Enumerated,
    Logic,
    Angle,
    ClockTime,
    FrequencyRate,
    SoundPressureLevel,
    Integer,
    QuantityCount
};

// One unit of one quantity: display value = base value * factor + offset.
struct Unit
{
    Quantity quantity = None;
    QString symbol;
    QStringList aliases;
    double factor = 1;
    double offset = 0;

    void convert(const QList<double> &in, QList<double> &out) const;
};

// The table of quantities and their units. Filled once by init() and only read afterwards, so
// setups may keep plain pointers to its units.
class Units
{
public:
    Units() = default;
    ~Units();
    Q_DISABLE_COPY_MOVE(Units)

    void init();

    // Lookups; valid after init(). A quantity outside the table counts as unknown.
    const Unit *defaultUnit(Quantity quantity) const;
    const Unit *unit(Quantity quantity, const QString &symbol) const;
    const Unit *findUnit(const QString &text) const;
    const Unit *unitInText(Quantity quantity, const QString &text) const;
    QStringList unitSymbols(Quantity quantity) const;
    Quantity quantityFromString(const QString &text) const;

    // Building steps of init().
    void setDefaultUnit(Quantity quantity, const QString &symbol);
    void addQuantity(Quantity index, const QString &symbol, const QString &name);
    Unit *addUnit(Quantity quantity, const QString &symbol, double factor,
                  const QStringList &aliases, double offset);

    QList<QMap<QString, Unit *> *> unitsByQuantity;
    QList<const Unit *> defaultUnits;
    qint32 sortedQuantities[QuantityCount] = {};
    qint32 sortedPositions[QuantityCount] = {};
    QStringList symbols;
    QStringList names;
    QStringList sortedNames;
    const Unit *fallbackUnit = nullptr;
    const Unit *celsiusUnit = nullptr;
    const Unit *humidityPercentUnit = nullptr;

private:
    const QMap<QString, Unit *> *unitsOf(Quantity quantity) const;
};

extern Units units;

// Writes the quantity's name as the debug stream writes a text.
QDebug operator<<(QDebug debug, Quantity quantity);
