/*
 * Builds the process-wide table of physical quantities and their units from two static tables, and
 * answers lookups against it. init() first walks the quantity rows to create each quantity's
 * symbol, name and empty unit map. It then walks the unit rows in order, adding each unit to its
 * quantity's map and, whenever the quantity changes, setting the default unit of the quantity just
 * finished. It also keeps three units for direct use and builds a name-sorted order of the
 * quantities with "-" first. Lookups turn quantities outside the table into None's map or the
 * fallback unit, and the destructor frees every map and unit created here.
 */
#include "units.h"

#include <QCoreApplication>
#include <algorithm>

// The global table: its lists start empty before main() and its destructor frees the units at
// exit.
Units units;

namespace {

// Used by the angle and rotational factors, whose base unit is the radian; for example, RPM has
// factor 30/pi, so 1 rad/s shows as about 9.549 RPM.
constexpr double pi = 3.141592653589793;

struct QuantityRow
{
    const char16_t *symbol;
    const char *name; // source text of the translation, UTF-8
    // The unit that init() looks up in this quantity's map once its units are added, to become its
    // default. An empty text selects the unit whose symbol is empty. A text missing from the map
    // leaves the default null.
    const char16_t *defaultSymbol;
};

// Indexed by Quantity.
const QuantityRow quantityRows[QuantityCount] = {
    { u"-", "-", u"" },
    { u"t", QT_TRANSLATE_NOOP("Units", "time"), u"s" },
    { u"v", QT_TRANSLATE_NOOP("Units", "speed"), u"km/h" },
    { u"P", QT_TRANSLATE_NOOP("Units", "power"), u"PS" },
    { u"\u03C4", QT_TRANSLATE_NOOP("Units", "torque"), u"Nm" },
    { u"p", QT_TRANSLATE_NOOP("Units", "pressure"), u"kPa" },
    { u"\u03B8\u00B0", QT_TRANSLATE_NOOP("Units", "timing angle"), u"deg TDC" },
    { u"U", QT_TRANSLATE_NOOP("Units", "voltage"), u"V" },
    { u"f", QT_TRANSLATE_NOOP("Units", "frequency"), u"Hz" },
    { u"T", QT_TRANSLATE_NOOP("Units", "temperature"), u"\u00B0C" },
    { u"/", QT_TRANSLATE_NOOP("Units", "fraction"), u"%" },
    { u"\u03C9", QT_TRANSLATE_NOOP("Units", "rotational speed"), u"RPM" },
    { u"\u03B1", QT_TRANSLATE_NOOP("Units", "rotational acceleration"), u"RPM/s" },
    { u"a", QT_TRANSLATE_NOOP("Units", "acceleration"), u"km/h/s" },
    { u"I", QT_TRANSLATE_NOOP("Units", "current"), u"A" },
    { u"l", QT_TRANSLATE_NOOP("Units", "distance"), u"m" },
    { u"A", QT_TRANSLATE_NOOP("Units", "area"), u"m\u00B2" },
    { u"E", QT_TRANSLATE_NOOP("Units", "energy"), u"J" },
    { u"F", QT_TRANSLATE_NOOP("Units", "force"), u"N" },
    { u"\u03BB", QT_TRANSLATE_NOOP("Units", "air fuel ratio"), u"\u03BB" },
    { u"V", QT_TRANSLATE_NOOP("Units", "volume"), u"L" },
    { u"V\u0307", QT_TRANSLATE_NOOP("Units", "volume flow"), u"L/h" },
    { u"m", QT_TRANSLATE_NOOP("Units", "mass"), u"kg" },
    { u"\u1E41", QT_TRANSLATE_NOOP("Units", "mass flow"), u"g/s" },
    { u"In", QT_TRANSLATE_NOOP("Units", "inertia"), u"kg*m\u00B2" },
    { u"RH", QT_TRANSLATE_NOOP("Units", "relative humidity"), u"%" },
    { u"R", QT_TRANSLATE_NOOP("Units", "resistance"), u"\u03A9" },
    { u"\u03C1", QT_TRANSLATE_NOOP("Units", "density"), u"kg/m\u00B3" },
    { u"\u2469", QT_TRANSLATE_NOOP("Units", "bitfield \xE2\x91\xA9"), u"\u2469" },
    { u"\u24BA", QT_TRANSLATE_NOOP("Units", "enumerated \xE2\x92\xBA"), u"\u24BA" },
    { u"\u25CF", QT_TRANSLATE_NOOP("Units", "logic \xE2\x97\x8F"), u"" },
    { u"\u03B8", QT_TRANSLATE_NOOP("Units", "angle"), u"deg" },
    { u"ct", QT_TRANSLATE_NOOP("Units", "clock time"), u"" },
    { u"df", QT_TRANSLATE_NOOP("Units", "frequency rate"), u"Hz/s" },
    { u"Lp", QT_TRANSLATE_NOOP("Units", "sound pressure level"), u"dB SPL" },
    { u"\u24CF", QT_TRANSLATE_NOOP("Units", "integer"), u"" },
};

struct UnitRow
{
    Quantity quantity;
    const char16_t *symbol;
    // The display value is base * factor + offset, with the base being the quantity's first row.
    // For example, 300 K shows as 300 * 1.8 - 459.67 = 80.33 °F, or 300 - 273.15 = 26.85 °C.
    double factor;
    const char16_t *aliases = u""; // other spellings, separated by '|'
    double offset = 0;
};

// Grouped by quantity; the first unit of each quantity is its base unit (factor 1, offset 0).
const UnitRow unitRows[] = {
    { None, u"", 1, u"tbd|unitless|Unitless" },
    { Time, u"s", 1, u"seconds|sec" },
    { Time, u"ms", 1000, u"millisecond" },
    { Time, u"us", 1000000 },
    { Time, u"ns", 1000000000 },
    { Time, u"min", 1.0 / 60, u"minutes|mins|minute" },
    { Time, u"hour", 1.0 / 3600, u"hr|hours" },
    { Time, u"day", 1.0 / 86400, u"days" },
    { Time, u"week", 1.0 / 604800 },
    { Time, u"month", 1.0 / 2592000, u"months|Month" },
    { Time, u"year", 1.0 / 31536000, u"years|Year" },
    { Speed, u"m/s", 1 },
    { Speed, u"km/h", 3.6, u"kph|km/hr|KPH" },
    { Speed, u"mph", 2.23693629 },
    { Speed, u"ft/s", 3.280839895 },
    { Power, u"W", 1, u"VA|VAr|watts" },
    { Power, u"kW", 0.001 },
    { Power, u"HP", 1.0 / 746 },
    { Power, u"PS", 1.0 / 735.499 },
    { Torque, u"Nm", 1 },
    { Torque, u"lb\u00B7ft", 0.73756214927727 },
    { Pressure, u"Pa", 1 },
    { Pressure, u"kPa", 0.001, u"KPA" },
    { Pressure, u"MPa", 1e-6 },
    { Pressure, u"bar", 1e-5 },
    { Pressure, u"mbar", 0.01 },
    { Pressure, u"atm", 1.0 / 101325 },
    { Pressure, u"hPa", 0.01 },
    { Pressure, u"N/cm\u00B2", 0.0001 },
    { Pressure, u"kg/cm\u00B2", 1.01972e-5 },
    { Pressure, u"psi", 0.000145037738 },
    { Pressure, u"inHg", 0.0002953006 },
    { TimingAngle, u"deg TDC", 1, u"deg before TDC|DEG adv." },
    { Voltage, u"V", 1, u"volts|Volts|volt|Volt" },
    { Voltage, u"mV", 1000 },
    { Frequency, u"Hz", 1 },
    { Frequency, u"mHz", 1000 },
    { Frequency, u"kHz", 0.001 },
    { Frequency, u"MHz", 1e-6 },
    { Temperature, u"K", 1 },
    { Temperature, u"\u00B0C", 1, u"deg C|degC|Degrees C|Deg C|Deg_C", -273.15 },
    { Temperature, u"\u00B0F", 1.8, u"", -459.67 },
    { Temperature, u"\u00B0R", 1.8 },
    { Fraction, u"", 1 },
    { Fraction, u"%", 100, u"percent" },
    { Fraction, u"\u2030", 1000 },
    { Fraction, u"ppm", 1000000 },
    { RotationalSpeed, u"rad/s", 1 },
    { RotationalSpeed, u"deg/s", 180 / pi, u"deg/sec" },
    { RotationalSpeed, u"RPM", 30 / pi, u"rpm|Rev/Min" },
    { RotationalSpeed, u"kRPM", 30 / pi / 1000 },
    { RotationalSpeed, u"RPS", 1 / (2 * pi) },
    { RotationalAcceleration, u"rad/s\u00B2", 1 },
    { RotationalAcceleration, u"deg/s\u00B2", 180 / pi },
    { RotationalAcceleration, u"RPM/s", 30 / pi },
    { RotationalAcceleration, u"RPS/s", 1 / (2 * pi) },
    { Acceleration, u"m/s\u00B2", 1, u"m/s2|m/s/s|m/s^2" },
    { Acceleration, u"g", 0.1019716213 },
    { Acceleration, u"km/h/s", 3.6 },
    { Acceleration, u"mph/s", 2.2369362921 },
    { Acceleration, u"ft/s\u00B2", 3.280839895 },
    { Current, u"A", 1, u"Amps" },
    { Current, u"nA", 1000000000 },
    { Current, u"mA", 1000 },
    { Current, u"kA", 0.001 },
    { Distance, u"m", 1, u"meter" },
    { Distance, u"km", 0.001 },
    { Distance, u"cm", 100 },
    { Distance, u"mm", 1000 },
    { Distance, u"mi", 0.0006213712 },
    { Distance, u"in", 39.37007874 },
    { Distance, u"ft", 3.280839895 },
    { Distance, u"yd", 1.0936132983 },
    { Area, u"m\u00B2", 1 },
    { Area, u"km\u00B2", 1e-6 },
    { Area, u"cm\u00B2", 10000 },
    { Area, u"mm\u00B2", 1000000 },
    { Area, u"mi\u00B2", 0.0006213712 * 0.0006213712 },
    { Area, u"in\u00B2", 39.37007874 * 39.37007874 },
    { Area, u"ft\u00B2", 3.280839895 * 3.280839895 },
    { Area, u"yd\u00B2", 1.0936132983 * 1.0936132983 },
    { Energy, u"J", 1 },
    { Energy, u"kJ", 0.001 },
    { Energy, u"MJ", 1e-6 },
    { Energy, u"GJ", 1e-9 },
    { Energy, u"Wh", 1.0 / 3600 },
    { Energy, u"kWh", 1.0 / 3600000 },
    { Force, u"N", 1 },
    { Force, u"kN", 0.001 },
    { Force, u"kgf", 0.1019716213 },
    { Force, u"lbf", 0.2248089431 },
    { AirFuelRatio, u"\u03BB", 1, u"Lambda" },
    { AirFuelRatio, u"AFR Gasoline", 14.7 },
    { AirFuelRatio, u"AFR LPG", 15.67 },
    { AirFuelRatio, u"AFR Diesel", 14.5 },
    { AirFuelRatio, u"AFR Ethanol", 9 },
    { Volume, u"m\u00B3", 1 },
    { Volume, u"cm\u00B3", 1000000 },
    { Volume, u"L", 1000 },
    { Volume, u"mL", 1000000 },
    { Volume, u"US gal", 264.17205236 },
    { Volume, u"in\u00B3", 61023.744095 },
    { VolumeFlow, u"m\u00B3/s", 1 },
    { VolumeFlow, u"cm\u00B3/s", 1000000 },
    { VolumeFlow, u"L/s", 1000 },
    { VolumeFlow, u"mL/s", 1000000 },
    { VolumeFlow, u"m\u00B3/min", 60 },
    { VolumeFlow, u"cm\u00B3/min", 60000000 },
    { VolumeFlow, u"L/min", 60000 },
    { VolumeFlow, u"mL/min", 60000000 },
    { VolumeFlow, u"m\u00B3/h", 3600, u"(m*m*m)/h" },
    { VolumeFlow, u"cm\u00B3/h", 3600000000 },
    { VolumeFlow, u"L/h", 3600000 },
    { VolumeFlow, u"mL/h", 3600000000 },
    { VolumeFlow, u"US gal/s", 264.17205236 },
    { VolumeFlow, u"in\u00B3/s", 61023.744095 },
    { VolumeFlow, u"US gal/min", 264.17205236 * 60 },
    { VolumeFlow, u"in\u00B3/min", 61023.744095 * 60 },
    { VolumeFlow, u"US gal/h", 264.17205236 * 3600 },
    { VolumeFlow, u"in\u00B3/h", 61023.744095 * 3600 },
    { Mass, u"kg", 1 },
    { Mass, u"g", 1000 },
    { Mass, u"mg", 1000000 },
    { Mass, u"t", 0.001 },
    { Mass, u"lbs", 2.2046226218 },
    { Mass, u"oz", 35.27396195 },
    { MassFlow, u"kg/s", 1 },
    { MassFlow, u"g/s", 1000, u"grams/sec" },
    { MassFlow, u"mg/s", 1000000 },
    { MassFlow, u"t/s", 0.001 },
    { MassFlow, u"lbs/s", 2.2046226218 },
    { MassFlow, u"oz/s", 35.27396195 },
    { MassFlow, u"kg/min", 60 },
    { MassFlow, u"g/min", 60000 },
    { MassFlow, u"mg/min", 60000000 },
    { MassFlow, u"t/min", 0.06 },
    { MassFlow, u"kg/h", 3600 },
    { MassFlow, u"g/h", 3600000 },
    { MassFlow, u"lbs/min", 2.2046226218 * 60 },
    { MassFlow, u"oz/min", 35.27396195 * 60 },
    { MassFlow, u"lbs/h", 2.2046226218 * 3600 },
    { MassFlow, u"oz/h", 35.27396195 * 3600 },
    { Inertia, u"kg*m\u00B2", 1 },
    { Inertia, u"kg*cm\u00B2", 10000 },
    { Inertia, u"g*cm\u00B2", 10000000 },
    { Inertia, u"g*mm\u00B2", 1000000000 },
    { Inertia, u"lb*ft\u00B2", 23.730360404 },
    { Inertia, u"lbf*ft*s\u00B2", 0.737562149736454 },
    { Inertia, u"lb*in\u00B2", 3417.1718982 },
    { Inertia, u"oz*in\u00B2", 54674.74983 },
    { RelativeHumidity, u"", 1 },
    { RelativeHumidity, u"%", 100 },
    { RelativeHumidity, u"\u2030", 1000 },
    { RelativeHumidity, u"ppm", 1000000 },
    { Resistance, u"\u03A9", 1 },
    { Resistance, u"m\u03A9", 1000 },
    { Resistance, u"k\u03A9", 0.001 },
    { Resistance, u"M\u03A9", 1e-6 },
    { Density, u"kg/m\u00B3", 1 },
    { Density, u"g/cm\u00B3", 0.001, u"g/cc" },
    { Density, u"g/L", 1 },
    { Density, u"mg/m\u00B3", 1000000 },
    { Density, u"oz/ft\u00B3", 0.9988473692 },
    { Density, u"lb/ft\u00B3", 0.0624279606 },
    { Density, u"oz/in\u00B3", 0.0005780367 },
    { Density, u"lb/in\u00B3", 3.61273e-5 },
    { Bitfield, u"\u2469", 1 },
    { Enumerated, u"\u24BA", 1 },
    { Logic, u"", 1 },
    { Angle, u"rad", 1 },
    { Angle, u"deg", 180 / pi, u"degree|degrees|Deg" },
    { Angle, u"tr", 1 / (2 * pi), u"turns|turn" },
    { ClockTime, u"", 1 },
    { FrequencyRate, u"Hz/s", 1 },
    { FrequencyRate, u"Hz/ms", 0.001 },
    { FrequencyRate, u"kHz/s", 0.001 },
    { SoundPressureLevel, u"dB SPL", 1 },
    { Integer, u"", 1, u"count|counts" },
};

// The row literals end in a null character, and fromUtf16 without a length reads up to it.
QString text(const char16_t *utf16)
{
    return QString::fromUtf16(utf16);
}

} // namespace

// out takes the size of in, and each element is converted on its own. For km/h (factor 3.6), {1,
// 2} becomes {3.6, 7.2}. The offset branch is taken only for units such as °C and °F.
void Unit::convert(const QList<double> &in, QList<double> &out) const
{
    out.resize(in.size());
    if (offset == 0) {
        for (qsizetype i = 0; i < in.size(); ++i)
            out[i] = in[i] * factor;
    } else {
        for (qsizetype i = 0; i < in.size(); ++i)
            out[i] = in[i] * factor + offset;
    }
}

// Each map owns its units and the list owns the maps, so units go first. A map pointer is still
// null when init() sized the list but never reached that quantity.
Units::~Units()
{
    for (QMap<QString, Unit *> *map : std::as_const(unitsByQuantity)) {
        if (map)
            qDeleteAll(*map);
    }
    qDeleteAll(unitsByQuantity);
}

// The rows must be grouped by quantity, because a default is set each time the quantity changes
// between consecutive rows.
void Units::init()
{
    // The table is built once per program; a second main window (tests build many) reuses it
    // rather than adding every quantity and unit again.
    if (!names.isEmpty())
        return;
    // Sized first so that addQuantity can store each map at its quantity's index.
    unitsByQuantity.resize(QuantityCount);
    defaultUnits.resize(QuantityCount);
    names.reserve(QuantityCount);

    // None keeps its row name "-" untranslated, since that name is not marked for translation.
    for (int q = 0; q < QuantityCount; ++q) {
        const QuantityRow &row = quantityRows[q];
        const QString name = q == None ? QString::fromUtf8(row.name)
                                       : QCoreApplication::translate("Units", row.name);
        addQuantity(Quantity(q), text(row.symbol), name);
    }
    // While the rows below are added, unit() falls back to these null defaults, so setDefaultUnit
    // stores null for a default symbol missing from its map.
    defaultUnits.fill(nullptr);

    // The first row belongs to None, so no default is set before any unit exists. Each later
    // switch sets the default of the group just left.
    Quantity current = None;
    for (const UnitRow &row : unitRows) {
        if (row.quantity != current) {
            setDefaultUnit(current, text(quantityRows[current].defaultSymbol));
            current = row.quantity;
        }
        // SkipEmptyParts makes a row without aliases give an empty list rather than one empty
        // alias.
        const Unit *added = addUnit(row.quantity, text(row.symbol), row.factor,
                                    text(row.aliases).split(u'|', Qt::SkipEmptyParts), row.offset);
        // These three units are kept so that callers need no lookup by symbol for None's empty
        // unit, °C and percent humidity.
        if (row.quantity == None && added->symbol.isEmpty())
            fallbackUnit = added;
        else if (row.quantity == Temperature && added->symbol == u"\u00B0C")
            celsiusUnit = added;
        else if (row.quantity == RelativeHumidity && added->symbol == u"%")
            humidityPercentUnit = added;
    }
    // The last group has no following row to trigger its default.
    setDefaultUnit(current, text(quantityRows[current].defaultSymbol));

    // This is QString ordering, by UTF-16 code unit and case-sensitive. Afterwards "-" is moved to
    // the front, wherever the translated names sort it; it is left alone when already first or
    // absent.
    sortedNames = names;
    std::sort(sortedNames.begin(), sortedNames.end());
    const qsizetype dash = sortedNames.indexOf(QStringLiteral("-"));
    if (dash > 0)
        sortedNames.move(dash, 0);

    // sortedQuantities maps a sorted position to a quantity, and sortedPositions is its inverse.
    // With the untranslated names, "acceleration" comes right after "-", giving
    // sortedQuantities[1] = 13 and sortedPositions[13] = 1.
    for (int i = 0; i < QuantityCount; ++i) {
        if (!defaultUnits.at(i))
            qDebug() << Q_FUNC_INFO << "default unit not set for" << names.at(i);
        // With two equal names both places take the lower index; the higher one stays unwritten.
        sortedQuantities[i] = qint32(names.indexOf(sortedNames.at(i)));
        sortedPositions[sortedQuantities[i]] = i;
    }
}

// Null until init() has run.
const QMap<QString, Unit *> *Units::unitsOf(Quantity quantity) const
{
    if (unitsByQuantity.isEmpty())
        return nullptr;
    // The unsigned compare also sends negative values such as -1 to index 0, so unknown quantities
    // search None's map.
    const qsizetype index = quint32(quantity) < quint32(unitsByQuantity.size()) ? quantity : 0;
    return unitsByQuantity.at(index);
}

// Negative or too-large quantities get fallbackUnit. Before init() the list is empty, so this
// returns fallbackUnit, which is still null then.
const Unit *Units::defaultUnit(Quantity quantity) const
{
    if (quint32(quantity) < quint32(defaultUnits.size()))
        return defaultUnits.at(quantity);
    return fallbackUnit;
}

// Keys are symbols only, so aliases do not match here. For example, (Pressure, "bar") gives bar,
// while (Pressure, "xyz") gives the kPa default.
const Unit *Units::unit(Quantity quantity, const QString &symbol) const
{
    if (const QMap<QString, Unit *> *map = unitsOf(quantity)) {
        // A hit for an unknown quantity came from None's map, so it is replaced by fallbackUnit.
        if (const Unit *found = map->value(symbol))
            return quint32(quantity) < quint32(QuantityCount) ? found : fallbackUnit;
    }
    return defaultUnit(quantity);
}

// Exact, case-sensitive match on a symbol or an alias. The search runs through the quantities in
// enum order and each map in key order, and the first hit wins. For example, "g" finds the
// acceleration unit before the mass unit, and "%" finds Fraction before RelativeHumidity.
const Unit *Units::findUnit(const QString &text) const
{
    for (const QMap<QString, Unit *> *map : unitsByQuantity) {
        for (const Unit *candidate : *map) {
            if (candidate->symbol == text || candidate->aliases.contains(text))
                return candidate;
        }
    }
    return nullptr;
}

// Case-insensitive search for any spelling of the quantity's units inside the text, with the first
// unit in key order winning. For Temperature and "Coolant degC", "K" is tried first and does not
// occur, then °C matches through its alias "degC".
const Unit *Units::unitInText(Quantity quantity, const QString &text) const
{
    if (const QMap<QString, Unit *> *map = unitsOf(quantity)) {
        for (const Unit *candidate : *map) {
            const auto occurs = [&text](const QString &spelling) {
                // Empty symbols are skipped, because an empty string is contained in every text.
                return !spelling.isEmpty() && text.contains(spelling, Qt::CaseInsensitive);
            };
            if (std::any_of(candidate->aliases.cbegin(), candidate->aliases.cend(), occurs)
                || occurs(candidate->symbol))
                return quint32(quantity) < quint32(QuantityCount) ? candidate : fallbackUnit;
        }
    }
    return defaultUnit(quantity);
}

// Returns the keys in the map's sorted order.
QStringList Units::unitSymbols(Quantity quantity) const
{
    // -1 (no quantity) lists one empty symbol; so does anything else outside the table.
    if (quint32(quantity) >= quint32(unitsByQuantity.size()))
        return { QString() };
    // Before init() the list is empty, so the check above returns the single empty symbol.
    return unitsByQuantity.at(quantity)->keys();
}

// For example, "9" gives Temperature, "-1" and "99" give -1, and "abc" gives None through toInt's
// 0.
Quantity Units::quantityFromString(const QString &text) const
{
    const int value = text.toInt(); // 0 for a text that is not a 32-bit integer
    return value >= -1 && value < QuantityCount ? Quantity(value) : Quantity(-1);
}

// Goes through unit(), so a symbol not in the quantity's map stores the quantity's current
// default, which is null during init().
void Units::setDefaultUnit(Quantity quantity, const QString &symbol)
{
    defaultUnits[quantity] = unit(quantity, symbol);
}

// QList::insert at an index equal to the size appends. init() calls this in index order 0, 1, 2
// and so on, so every symbol and name lands at its quantity's index.
void Units::addQuantity(Quantity index, const QString &symbol, const QString &name)
{
    symbols.insert(index, symbol);
    names.insert(index, name);
    unitsByQuantity[index] = new QMap<QString, Unit *>;
}

// The quantity's map must already exist from addQuantity. The map takes ownership, and the
// destructor frees the unit.
Unit *Units::addUnit(Quantity quantity, const QString &symbol, double factor,
                     const QStringList &aliases, double offset)
{
    Unit *created = new Unit { quantity, symbol, aliases, factor, offset };
    unitsByQuantity.at(quantity)->insert(symbol, created);
    return created;
}

// Uses the global table. Outside its names, including before init(), the number is written
// instead.
QDebug operator<<(QDebug debug, Quantity quantity)
{
    if (quint32(quantity) < quint32(units.names.size()))
        debug << units.names.at(quantity);
    else
        debug << qint32(quantity);
    return debug;
}
