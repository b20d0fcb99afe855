/*
 * Checks the global units registry against a hand-written table of 178 units in 36 quantities. The
 * _data slots turn expectedUnits and expectedQuantities into QtTest rows, and each test slot
 * fetches a row and compares what units returns. The lookup tests cover the exact per-quantity
 * lookup, the global symbol/alias search, text search, default units and conversion, with results
 * compared as "quantity/symbol" strings so failures read clearly. initTestCase must run first,
 * because it fills the registry through units.init() while a message handler collects anything
 * init() logs. Everything after it reads that state.
 */
#include "units.h"

#include <QtTest>
#include <algorithm>

namespace {

// The expected table, written out by hand: quantity, symbol, factor, offset, other spellings.
struct ExpectedUnit
{
    // Index of the quantity (0 to 35); expectedQuantities is indexed by the same number.
    int quantity;
    // May be empty. Quantities 0, 10, 25, 30, 32 and 35 each have a unit with the empty symbol.
    const char16_t *symbol;
    // Exact double that unit->factor must equal. The base unit of each quantity has factor 1 and
    // offset 0. The convert rows agree with value × factor + offset; for example 273.15 K × 1 −
    // 273.15 gives 0 °C.
    double factor;
    double offset;
    const char16_t *aliases; // separated by '|'
};

// The rows of one quantity are contiguous, and its first row is the base unit (checked in
// everyQuantity). Some symbols repeat across quantities, for example "g" in 13 and 22 and "%" in
// 10 and 25, and everyUnit checks how these resolve.
const ExpectedUnit expectedUnits[] = {
    { 0, u"", 1, 0, u"tbd|unitless|Unitless" },
    { 1, u"s", 1, 0, u"seconds|sec" },
    { 1, u"ms", 1000, 0, u"millisecond" },
    { 1, u"us", 1000000, 0, u"" },
    { 1, u"ns", 1000000000, 0, u"" },
    { 1, u"min", 0.016666666666666666, 0, u"minutes|mins|minute" },
    { 1, u"hour", 0.0002777777777777778, 0, u"hr|hours" },
    { 1, u"day", 1.1574074074074073e-5, 0, u"days" },
    { 1, u"week", 1.6534391534391535e-6, 0, u"" },
    { 1, u"month", 3.8580246913580245e-7, 0, u"months|Month" },
    { 1, u"year", 3.1709791983764586e-8, 0, u"years|Year" },
    { 2, u"m/s", 1, 0, u"" },
    { 2, u"km/h", 3.6, 0, u"kph|km/hr|KPH" },
    { 2, u"mph", 2.23693629, 0, u"" },
    { 2, u"ft/s", 3.280839895, 0, u"" },
    { 3, u"W", 1, 0, u"VA|VAr|watts" },
    { 3, u"kW", 0.001, 0, u"" },
    { 3, u"HP", 0.0013404825737265416, 0, u"" },
    { 3, u"PS", 0.0013596211551613257, 0, u"" },
    { 4, u"Nm", 1, 0, u"" },
    { 4, u"lb\u00B7ft", 0.73756214927727, 0, u"" },
    { 5, u"Pa", 1, 0, u"" },
    { 5, u"kPa", 0.001, 0, u"KPA" },
    { 5, u"MPa", 1e-6, 0, u"" },
    { 5, u"bar", 1e-5, 0, u"" },
    { 5, u"mbar", 0.01, 0, u"" },
    { 5, u"atm", 9.869232667160129e-6, 0, u"" },
    { 5, u"hPa", 0.01, 0, u"" },
    { 5, u"N/cm\u00B2", 0.0001, 0, u"" },
    { 5, u"kg/cm\u00B2", 1.01972e-5, 0, u"" },
    { 5, u"psi", 0.000145037738, 0, u"" },
    { 5, u"inHg", 0.0002953006, 0, u"" },
    { 6, u"deg TDC", 1, 0, u"deg before TDC|DEG adv." },
    { 7, u"V", 1, 0, u"volts|Volts|volt|Volt" },
    { 7, u"mV", 1000, 0, u"" },
    { 8, u"Hz", 1, 0, u"" },
    { 8, u"mHz", 1000, 0, u"" },
    { 8, u"kHz", 0.001, 0, u"" },
    { 8, u"MHz", 1e-6, 0, u"" },
    { 9, u"K", 1, 0, u"" },
    { 9, u"\u00B0C", 1, -273.15, u"deg C|degC|Degrees C|Deg C|Deg_C" },
    { 9, u"\u00B0F", 1.8, -459.67, u"" },
    { 9, u"\u00B0R", 1.8, 0, u"" },
    { 10, u"", 1, 0, u"" },
    { 10, u"%", 100, 0, u"percent" },
    { 10, u"\u2030", 1000, 0, u"" },
    { 10, u"ppm", 1000000, 0, u"" },
    { 11, u"rad/s", 1, 0, u"" },
    { 11, u"deg/s", 57.29577951308232, 0, u"deg/sec" },
    { 11, u"RPM", 9.549296585513721, 0, u"rpm|Rev/Min" },
    { 11, u"kRPM", 0.009549296585513721, 0, u"" },
    { 11, u"RPS", 0.15915494309189535, 0, u"" },
    { 12, u"rad/s\u00B2", 1, 0, u"" },
    { 12, u"deg/s\u00B2", 57.29577951308232, 0, u"" },
    { 12, u"RPM/s", 9.549296585513721, 0, u"" },
    { 12, u"RPS/s", 0.15915494309189535, 0, u"" },
    { 13, u"m/s\u00B2", 1, 0, u"m/s2|m/s/s|m/s^2" },
    { 13, u"g", 0.1019716213, 0, u"" },
    { 13, u"km/h/s", 3.6, 0, u"" },
    { 13, u"mph/s", 2.2369362921, 0, u"" },
    { 13, u"ft/s\u00B2", 3.280839895, 0, u"" },
    { 14, u"A", 1, 0, u"Amps" },
    { 14, u"nA", 1000000000, 0, u"" },
    { 14, u"mA", 1000, 0, u"" },
    { 14, u"kA", 0.001, 0, u"" },
    { 15, u"m", 1, 0, u"meter" },
    { 15, u"km", 0.001, 0, u"" },
    { 15, u"cm", 100, 0, u"" },
    { 15, u"mm", 1000, 0, u"" },
    { 15, u"mi", 0.0006213712, 0, u"" },
    { 15, u"in", 39.37007874, 0, u"" },
    { 15, u"ft", 3.280839895, 0, u"" },
    { 15, u"yd", 1.0936132983, 0, u"" },
    { 16, u"m\u00B2", 1, 0, u"" },
    { 16, u"km\u00B2", 1e-6, 0, u"" },
    { 16, u"cm\u00B2", 10000, 0, u"" },
    { 16, u"mm\u00B2", 1000000, 0, u"" },
    { 16, u"mi\u00B2", 3.8610216818943995e-7, 0, u"" },
    { 16, u"in\u00B2", 1550.0030999937997, 0, u"" },
    { 16, u"ft\u00B2", 10.763910416623613, 0, u"" },
    { 16, u"yd\u00B2", 1.1959900462186048, 0, u"" },
    { 17, u"J", 1, 0, u"" },
    { 17, u"kJ", 0.001, 0, u"" },
    { 17, u"MJ", 1e-6, 0, u"" },
    { 17, u"GJ", 1e-9, 0, u"" },
    { 17, u"Wh", 0.0002777777777777778, 0, u"" },
    { 17, u"kWh", 2.7777777777777776e-7, 0, u"" },
    { 18, u"N", 1, 0, u"" },
    { 18, u"kN", 0.001, 0, u"" },
    { 18, u"kgf", 0.1019716213, 0, u"" },
    { 18, u"lbf", 0.2248089431, 0, u"" },
    { 19, u"\u03BB", 1, 0, u"Lambda" },
    { 19, u"AFR Gasoline", 14.7, 0, u"" },
    { 19, u"AFR LPG", 15.67, 0, u"" },
    { 19, u"AFR Diesel", 14.5, 0, u"" },
    { 19, u"AFR Ethanol", 9, 0, u"" },
    { 20, u"m\u00B3", 1, 0, u"" },
    { 20, u"cm\u00B3", 1000000, 0, u"" },
    { 20, u"L", 1000, 0, u"" },
    { 20, u"mL", 1000000, 0, u"" },
    { 20, u"US gal", 264.17205236, 0, u"" },
    { 20, u"in\u00B3", 61023.744095, 0, u"" },
    { 21, u"m\u00B3/s", 1, 0, u"" },
    { 21, u"cm\u00B3/s", 1000000, 0, u"" },
    { 21, u"L/s", 1000, 0, u"" },
    { 21, u"mL/s", 1000000, 0, u"" },
    { 21, u"m\u00B3/min", 60, 0, u"" },
    { 21, u"cm\u00B3/min", 60000000, 0, u"" },
    { 21, u"L/min", 60000, 0, u"" },
    { 21, u"mL/min", 60000000, 0, u"" },
    { 21, u"m\u00B3/h", 3600, 0, u"(m*m*m)/h" },
    { 21, u"cm\u00B3/h", 3600000000, 0, u"" },
    { 21, u"L/h", 3600000, 0, u"" },
    { 21, u"mL/h", 3600000000, 0, u"" },
    { 21, u"US gal/s", 264.17205236, 0, u"" },
    { 21, u"in\u00B3/s", 61023.744095, 0, u"" },
    { 21, u"US gal/min", 15850.3231416, 0, u"" },
    { 21, u"in\u00B3/min", 3661424.6457, 0, u"" },
    { 21, u"US gal/h", 951019.3884960001, 0, u"" },
    { 21, u"in\u00B3/h", 219685478.742, 0, u"" },
    { 22, u"kg", 1, 0, u"" },
    { 22, u"g", 1000, 0, u"" },
    { 22, u"mg", 1000000, 0, u"" },
    { 22, u"t", 0.001, 0, u"" },
    { 22, u"lbs", 2.2046226218, 0, u"" },
    { 22, u"oz", 35.27396195, 0, u"" },
    { 23, u"kg/s", 1, 0, u"" },
    { 23, u"g/s", 1000, 0, u"grams/sec" },
    { 23, u"mg/s", 1000000, 0, u"" },
    { 23, u"t/s", 0.001, 0, u"" },
    { 23, u"lbs/s", 2.2046226218, 0, u"" },
    { 23, u"oz/s", 35.27396195, 0, u"" },
    { 23, u"kg/min", 60, 0, u"" },
    { 23, u"g/min", 60000, 0, u"" },
    { 23, u"mg/min", 60000000, 0, u"" },
    { 23, u"t/min", 0.06, 0, u"" },
    { 23, u"kg/h", 3600, 0, u"" },
    { 23, u"g/h", 3600000, 0, u"" },
    { 23, u"lbs/min", 132.277357308, 0, u"" },
    { 23, u"oz/min", 2116.437717, 0, u"" },
    { 23, u"lbs/h", 7936.64143848, 0, u"" },
    { 23, u"oz/h", 126986.26302, 0, u"" },
    { 24, u"kg*m\u00B2", 1, 0, u"" },
    { 24, u"kg*cm\u00B2", 10000, 0, u"" },
    { 24, u"g*cm\u00B2", 10000000, 0, u"" },
    { 24, u"g*mm\u00B2", 1000000000, 0, u"" },
    { 24, u"lb*ft\u00B2", 23.730360404, 0, u"" },
    { 24, u"lbf*ft*s\u00B2", 0.737562149736454, 0, u"" },
    { 24, u"lb*in\u00B2", 3417.1718982, 0, u"" },
    { 24, u"oz*in\u00B2", 54674.74983, 0, u"" },
    { 25, u"", 1, 0, u"" },
    { 25, u"%", 100, 0, u"" },
    { 25, u"\u2030", 1000, 0, u"" },
    { 25, u"ppm", 1000000, 0, u"" },
    { 26, u"\u03A9", 1, 0, u"" },
    { 26, u"m\u03A9", 1000, 0, u"" },
    { 26, u"k\u03A9", 0.001, 0, u"" },
    { 26, u"M\u03A9", 1e-6, 0, u"" },
    { 27, u"kg/m\u00B3", 1, 0, u"" },
    { 27, u"g/cm\u00B3", 0.001, 0, u"g/cc" },
    { 27, u"g/L", 1, 0, u"" },
    { 27, u"mg/m\u00B3", 1000000, 0, u"" },
    { 27, u"oz/ft\u00B3", 0.9988473692, 0, u"" },
    { 27, u"lb/ft\u00B3", 0.0624279606, 0, u"" },
    { 27, u"oz/in\u00B3", 0.0005780367, 0, u"" },
    { 27, u"lb/in\u00B3", 3.61273e-5, 0, u"" },
    { 28, u"\u2469", 1, 0, u"" },
    { 29, u"\u24BA", 1, 0, u"" },
    { 30, u"", 1, 0, u"" },
    { 31, u"rad", 1, 0, u"" },
    { 31, u"deg", 57.29577951308232, 0, u"degree|degrees|Deg" },
    { 31, u"tr", 0.15915494309189535, 0, u"turns|turn" },
    { 32, u"", 1, 0, u"" },
    { 33, u"Hz/s", 1, 0, u"" },
    { 33, u"Hz/ms", 0.001, 0, u"" },
    { 33, u"kHz/s", 0.001, 0, u"" },
    { 34, u"dB SPL", 1, 0, u"" },
    { 35, u"", 1, 0, u"count|counts" },
};

// One row per quantity, in quantity order, so expectedQuantities[q] describes quantity q.
struct ExpectedQuantity
{
    const char16_t *name;
    const char16_t *symbol;
    // Symbol of the unit that defaultUnit() must return; it may be empty.
    const char16_t *defaultSymbol;
    // Number of expectedUnits rows with this quantity; everyQuantity checks the table against it.
    int unitCount;
};

const ExpectedQuantity expectedQuantities[] = {
    { u"-", u"-", u"", 1 },
    { u"time", u"t", u"s", 10 },
    { u"speed", u"v", u"km/h", 4 },
    { u"power", u"P", u"PS", 4 },
    { u"torque", u"\u03C4", u"Nm", 2 },
    { u"pressure", u"p", u"kPa", 11 },
    { u"timing angle", u"\u03B8\u00B0", u"deg TDC", 1 },
    { u"voltage", u"U", u"V", 2 },
    { u"frequency", u"f", u"Hz", 4 },
    { u"temperature", u"T", u"\u00B0C", 4 },
    { u"fraction", u"/", u"%", 4 },
    { u"rotational speed", u"\u03C9", u"RPM", 5 },
    { u"rotational acceleration", u"\u03B1", u"RPM/s", 4 },
    { u"acceleration", u"a", u"km/h/s", 5 },
    { u"current", u"I", u"A", 4 },
    { u"distance", u"l", u"m", 8 },
    { u"area", u"A", u"m\u00B2", 8 },
    { u"energy", u"E", u"J", 6 },
    { u"force", u"F", u"N", 4 },
    { u"air fuel ratio", u"\u03BB", u"\u03BB", 5 },
    { u"volume", u"V", u"L", 6 },
    { u"volume flow", u"V\u0307", u"L/h", 18 },
    { u"mass", u"m", u"kg", 6 },
    { u"mass flow", u"\u1E41", u"g/s", 16 },
    { u"inertia", u"In", u"kg*m\u00B2", 8 },
    { u"relative humidity", u"RH", u"%", 4 },
    { u"resistance", u"R", u"\u03A9", 4 },
    { u"density", u"\u03C1", u"kg/m\u00B3", 8 },
    { u"bitfield \u2469", u"\u2469", u"\u2469", 1 },
    { u"enumerated \u24BA", u"\u24BA", u"\u24BA", 1 },
    { u"logic \u25CF", u"\u25CF", u"", 1 },
    { u"angle", u"\u03B8", u"deg", 3 },
    { u"clock time", u"ct", u"", 1 },
    { u"frequency rate", u"df", u"Hz/s", 3 },
    { u"sound pressure level", u"Lp", u"dB SPL", 1 },
    { u"integer", u"\u24CF", u"", 1 },
};

// Reads a null-terminated UTF-16 literal, so the non-ASCII symbols (°, ², Ω, …) survive without
// any source-encoding conversion.
QString text(const char16_t *utf16)
{
    return QString::fromUtf16(utf16);
}

QStringList split(const char16_t *utf16)
{
    // SkipEmptyParts turns an empty alias string into an empty list, which is what a unit without
    // aliases must hold.
    return text(utf16).split(u'|', Qt::SkipEmptyParts);
}

// "qQuantity/symbol" of a unit, or "null", for readable comparisons.
QString describe(const Unit *unit)
{
    // A null pointer prints as "null", so a failed lookup still gives a readable comparison
    // instead of a crash.
    return unit ? QStringLiteral("%1/%2").arg(QString::number(unit->quantity), unit->symbol)
                : QStringLiteral("null");
}

// Builds the expected side in the same "quantity/symbol" form as the Unit overload, so both sides
// of a QCOMPARE are plain strings.
QString describe(int quantity, const QString &symbol)
{
    return QStringLiteral("%1/%2").arg(QString::number(quantity), symbol);
}

} // namespace

// Each slot with a _data partner runs once per row that the partner adds.
class UnitsTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs initTestCase before any other slot, so every test below sees a registry that
    // init() has already filled.
    void initTestCase();
    void everyUnit_data();
    void everyUnit();
    void everyQuantity_data();
    void everyQuantity();
    void tableShape();
    void sortedNames();
    void defaultUnit_data();
    void defaultUnit();
    void unitBySymbol_data();
    void unitBySymbol();
    void findUnit_data();
    void findUnit();
    void unitInText_data();
    void unitInText();
    void unitSymbols_data();
    void unitSymbols();
    void quantityFromString_data();
    void quantityFromString();
    void convert_data();
    void convert();
    void debugStream();

private:
    // Messages logged during units.init(). The test requires this list to be empty.
    QStringList initMessages;
};

namespace {
// Points at initMessages only while captureMessage is installed. The handler does not check it for
// null, so it must never be installed while this is null.
QStringList *capturedMessages = nullptr;
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedMessages->append(message);
}
} // namespace

// Order matters here. The pointer is set before the handler is installed and cleared only after
// the previous handler is back, so no message can reach captureMessage through a null pointer.
void UnitsTest::initTestCase()
{
    capturedMessages = &initMessages;
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    units.init();
    qInstallMessageHandler(previous);
    capturedMessages = nullptr;
    // Every quantity has its default unit, so init() reports nothing.
    QCOMPARE(initMessages, QStringList());
}

// Adds one row per table entry, named "quantity/symbol" (for example "13/g"), so a failing unit is
// named in the output.
void UnitsTest::everyUnit_data()
{
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("offset");
    QTest::addColumn<QStringList>("aliases");
    for (const ExpectedUnit &row : expectedUnits) {
        QTest::addRow("%s", qPrintable(describe(row.quantity, text(row.symbol))))
            << row.quantity << text(row.symbol) << row.factor << row.offset << split(row.aliases);
    }
}

// The lookup uses the quantity together with the symbol, so shared symbols such as "g" reach the
// unit of the row being tested.
void UnitsTest::everyUnit()
{
    QFETCH(int, quantity);
    QFETCH(QString, symbol);
    QFETCH(double, factor);
    QFETCH(double, offset);
    QFETCH(QStringList, aliases);

    const Unit *unit = units.unit(Quantity(quantity), symbol);
    QVERIFY(unit);
    QCOMPARE(int(unit->quantity), quantity);
    QCOMPARE(unit->symbol, symbol);
    // Exact: the factors are the doubles of the table, not merely close to them.
    QVERIFY2(unit->factor == factor, QByteArray::number(unit->factor, 'g', 17));
    // Prints 17 significant digits on failure, which is enough to show the exact double that
    // differs.
    QVERIFY2(unit->offset == offset, QByteArray::number(unit->offset, 'g', 17));
    QCOMPARE(unit->aliases, aliases);

    // No alias repeats, so each one finds exactly this unit.
    for (const QString &alias : aliases)
        QCOMPARE(describe(units.findUnit(alias)), describe(unit));

    // A symbol shared by several quantities resolves to the lowest one.
    int lowest = quantity;
    // Scans the whole table, including this row, for every quantity that uses the same symbol. For
    // "g" the scan finds 13 and 22 and keeps 13. For "" it finds 0, 10, 25, 30, 32 and 35 and
    // keeps 0, which is why findUnit("") gives "0/".
    for (const ExpectedUnit &row : expectedUnits) {
        if (text(row.symbol) == symbol)
            lowest = std::min(lowest, row.quantity);
    }
    QCOMPARE(describe(units.findUnit(symbol)), describe(lowest, symbol));
}

// Adds one row per quantity, 0 to QuantityCount − 1.
void UnitsTest::everyQuantity_data()
{
    QTest::addColumn<int>("quantity");
    for (int q = 0; q < QuantityCount; ++q)
        QTest::addRow("%d", q) << q;
}

void UnitsTest::everyQuantity()
{
    QFETCH(int, quantity);
    // Assumes expectedQuantities has QuantityCount rows; tableShape pins that count at 36.
    const ExpectedQuantity &expected = expectedQuantities[quantity];
    QCOMPARE(units.names.at(quantity), text(expected.name));
    QCOMPARE(units.symbols.at(quantity), text(expected.symbol));
    QCOMPARE(units.defaultUnit(Quantity(quantity))->symbol, text(expected.defaultSymbol));
    // Checks that the default unit belongs to this quantity. This separates, for example, logic's
    // own empty-symbol unit ("30/") from the fallback "0/", whose symbol is also empty.
    QCOMPARE(units.defaultUnit(Quantity(quantity))->quantity, Quantity(quantity));

    // The symbols come in UTF-16 code-unit order, whatever order they were added in.
    QStringList symbols;
    for (const ExpectedUnit &row : expectedUnits) {
        if (row.quantity == quantity)
            symbols.append(text(row.symbol));
    }
    // Guards both tables at once: a row added to expectedUnits without updating unitCount fails
    // here.
    QCOMPARE(symbols.size(), expected.unitCount);
    // Sorts by raw UTF-16 code units, independent of locale. "K" (0x4B) comes before "°C" (0xB0),
    // and "V" before "mV" because capital letters sort below lower-case ones.
    std::sort(symbols.begin(), symbols.end(), [](const QString &a, const QString &b) {
        return std::lexicographical_compare(a.utf16(), a.utf16() + a.size(), b.utf16(),
                                            b.utf16() + b.size());
    });
    QCOMPARE(units.unitSymbols(Quantity(quantity)), symbols);

    // The base unit is the first of the table.
    const ExpectedUnit *base
        = std::find_if(std::begin(expectedUnits), std::end(expectedUnits),
                       [&](const ExpectedUnit &row) { return row.quantity == quantity; });
    // The first row of a quantity must be the identity conversion, since the other factors are
    // expressed relative to it.
    QCOMPARE(base->factor, 1.0);
    QCOMPARE(base->offset, 0.0);
}

// Pins the size of every per-quantity container. Comparing both the registry total and the test
// table with 178 keeps the two from drifting apart.
void UnitsTest::tableShape()
{
    QCOMPARE(units.names.size(), 36);
    QCOMPARE(units.symbols.size(), 36);
    QCOMPARE(units.unitsByQuantity.size(), 36);
    QCOMPARE(units.defaultUnits.size(), 36);
    qsizetype total = 0;
    // std::as_const keeps the range-for from detaching the Qt container. Each element is a pointer
    // to a per-quantity map of units.
    for (const auto *map : std::as_const(units.unitsByQuantity))
        total += map->size();
    QCOMPARE(total, qsizetype(178));
    QCOMPARE(std::size(expectedUnits), size_t(178));

    // The fallback is the unitless unit of quantity 0. It is what defaultUnit and unit() return
    // for quantities outside the table.
    QVERIFY(units.fallbackUnit);
    QCOMPARE(describe(units.fallbackUnit), "0/");
    QCOMPARE(units.fallbackUnit->aliases, QStringList({ "tbd", "unitless", "Unitless" }));
    QCOMPARE(describe(units.celsiusUnit), QString::fromUtf16(u"9/\u00B0C"));
    QCOMPARE(describe(units.humidityPercentUnit), "25/%");
}

// The expected order is the quantities sorted by name. "-" (quantity 0) sorts before every letter,
// then "acceleration" (13), "air fuel ratio" (19), and so on, ending with "volume flow" (21).
void UnitsTest::sortedNames()
{
    const QList<int> expected { 0,  13, 19, 31, 16, 28, 32, 14, 27, 15, 17, 29,
                                18, 10, 8,  33, 24, 35, 30, 22, 23, 3,  5,  25,
                                26, 12, 11, 34, 2,  9,  1,  6,  4,  7,  20, 21 };
    QList<int> quantities(std::begin(units.sortedQuantities), std::end(units.sortedQuantities));
    QCOMPARE(quantities, expected);
    QCOMPARE(units.sortedNames.size(), 36);
    QCOMPARE(units.sortedNames.first(), "-");
    QCOMPARE(units.sortedNames.at(1), "acceleration");
    QCOMPARE(units.sortedNames.last(), "volume flow");
    // sortedPositions must be the inverse of sortedQuantities. sortedQuantities[1] is 13, so
    // sortedPositions[13] must be 1.
    for (int i = 0; i < QuantityCount; ++i) {
        QCOMPARE(units.sortedPositions[units.sortedQuantities[i]], i);
        QCOMPARE(units.sortedNames.at(i), units.names.at(units.sortedQuantities[i]));
    }
}

// Out-of-range quantities, including the most negative int, must give the fallback "0/". Logic
// (30) has an empty-symbol unit of its own, and that unit must be returned rather than the
// fallback.
void UnitsTest::defaultUnit_data()
{
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QString>("expected");
    QTest::newRow("-1") << -1 << "0/";
    QTest::newRow("36") << 36 << "0/";
    QTest::newRow("lowest int") << int(INT_MIN) << "0/";
    QTest::newRow("temperature") << 9 << QString::fromUtf16(u"9/\u00B0C");
    QTest::newRow("logic") << 30 << "30/";
}

void UnitsTest::defaultUnit()
{
    QFETCH(int, quantity);
    QFETCH(QString, expected);
    QCOMPARE(describe(units.defaultUnit(Quantity(quantity))), expected);
}

// unit() matches symbols exactly, case included, within the given quantity and without aliases. A
// miss gives that quantity's default unit, and a quantity outside the table gives the fallback
// whatever the symbol.
void UnitsTest::unitBySymbol_data()
{
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("expected");
    QTest::newRow("exact") << 1 << "min"
                           << "1/min";
    QTest::newRow("case matters") << 1 << "MIN"
                                  << "1/s";
    QTest::newRow("aliases not consulted") << 1 << "minutes"
                                           << "1/s";
    // "m/s2" is an alias of m/s², yet the result is km/h/s, the default of acceleration, because
    // aliases are not consulted.
    QTest::newRow("alias gives default") << 13 << "m/s2"
                                         << "13/km/h/s";
    // The empty symbol is a real unit of fraction, so the result is "10/" and not the default "%".
    QTest::newRow("empty symbol of fraction") << 10 << ""
                                              << "10/";
    QTest::newRow("symbol of another quantity") << 10 << "kg"
                                                << "10/%";
    QTest::newRow("outside, fallback symbol") << 40 << ""
                                              << "0/";
    QTest::newRow("outside, alias") << 40 << "tbd"
                                    << "0/";
    QTest::newRow("outside, other symbol") << -1 << "s"
                                           << "0/";
    QTest::newRow("shared symbol, mass") << 22 << "g"
                                         << "22/g";
    QTest::newRow("shared symbol, acceleration") << 13 << "g"
                                                 << "13/g";
}

void UnitsTest::unitBySymbol()
{
    QFETCH(int, quantity);
    QFETCH(QString, symbol);
    QFETCH(QString, expected);
    QCOMPARE(describe(units.unit(Quantity(quantity), symbol)), expected);
}

// findUnit searches every quantity by symbol and alias, with case significant. An unknown word
// gives null, not the fallback.
void UnitsTest::findUnit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("g of acceleration") << "g"
                                       << "13/g";
    QTest::newRow("percent of fraction") << "%"
                                         << "10/%";
    QTest::newRow("per mille of fraction")
        << QString::fromUtf16(u"\u2030") << QString::fromUtf16(u"10/\u2030");
    QTest::newRow("empty") << ""
                           << "0/";
    QTest::newRow("alias rpm") << "rpm"
                               << "11/RPM";
    QTest::newRow("case matters") << "Rpm"
                                  << "null";
    // "t" is also the quantity symbol of time, yet the result is the mass unit t.
    QTest::newRow("t of mass") << "t"
                               << "22/t";
    QTest::newRow("unknown") << "furlong"
                             << "null";
    // The ohm sign is canonically equivalent to the Greek omega used by the resistance units, but
    // findUnit compares code units as given, so it finds nothing.
    QTest::newRow("ohm sign is not omega") << QString::fromUtf16(u"\u2126") << "null";
    QTest::newRow("precomposed V dot is not V + dot") << QString::fromUtf16(u"\u1E7E") << "null";
}

void UnitsTest::findUnit()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(describe(units.findUnit(text)), expected);
}

// unitInText ignores case and finds a symbol or alias anywhere in the text, even inside a word:
// "items" contains "ms". When nothing matches, including empty text, the result is the quantity's
// default unit. A quantity outside the table gives the fallback.
void UnitsTest::unitInText_data()
{
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("alias inside") << 1 << "5 minutes"
                                  << "1/min";
    QTest::newRow("alias of s") << 1 << "seconds"
                                << "1/s";
    QTest::newRow("symbol inside a word") << 1 << "items"
                                          << "1/ms";
    QTest::newRow("empty text gives default") << 1 << ""
                                              << "1/s";
    // When several symbols occur, the expected results follow code-unit order. "m" sorts before
    // "mm", "Pa" before "kPa" ('P' 0x50 < 'k' 0x6B) and "V" before "mV".
    QTest::newRow("earliest symbol wins, m") << 15 << "10 mm"
                                             << "15/m";
    QTest::newRow("earliest symbol wins, Pa") << 5 << "kPa"
                                              << "5/Pa";
    QTest::newRow("earliest symbol wins, V") << 7 << "mV"
                                             << "7/V";
    QTest::newRow("case ignored") << 10 << "100 PERCENT"
                                  << "10/%";
    QTest::newRow("nothing inside gives default") << 9 << "xyz" << QString::fromUtf16(u"9/\u00B0C");
    QTest::newRow("outside the table") << 36 << "unitless"
                                       << "0/";
    QTest::newRow("negative quantity") << -1 << "seconds"
                                       << "0/";
}

void UnitsTest::unitInText()
{
    QFETCH(int, quantity);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(describe(units.unitInText(Quantity(quantity), text)), expected);
}

// The symbol list comes in code-unit order. A quantity outside the table gives the fallback's
// list, which is the single empty symbol.
void UnitsTest::unitSymbols_data()
{
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("temperature") << 9
                                 << QStringList { "K", QString::fromUtf16(u"\u00B0C"),
                                                  QString::fromUtf16(u"\u00B0F"),
                                                  QString::fromUtf16(u"\u00B0R") };
    QTest::newRow("voltage") << 7 << QStringList { "V", "mV" };
    QTest::newRow("none") << 0 << QStringList { "" };
    QTest::newRow("no quantity") << -1 << QStringList { "" };
}

void UnitsTest::unitSymbols()
{
    QFETCH(int, quantity);
    QFETCH(QStringList, expected);
    QCOMPARE(units.unitSymbols(Quantity(quantity)), expected);
}

// Numbers outside 0 to 35 give −1, while text that is not a 32-bit integer gives 0. White space
// around the number is accepted.
void UnitsTest::quantityFromString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("35") << "35" << 35;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("36") << "36" << -1;
    QTest::newRow("-1") << "-1" << -1;
    QTest::newRow("-5") << "-5" << -1;
    QTest::newRow("not a number") << "abc" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("beyond 32 bits") << "4294967296" << 0;
    QTest::newRow("white space") << " 12 " << 12;
}

void UnitsTest::quantityFromString()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(int(units.quantityFromString(text)), expected);
}

// The output list must be resized to the input's size, so an empty input leaves the four preset
// values of convert() cleared.
void UnitsTest::convert_data()
{
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QList<double>>("in");
    QTest::addColumn<QList<double>>("expected");
    QTest::newRow("celsius") << 9 << QString::fromUtf16(u"\u00B0C") << QList<double> { 273.15 }
                             << QList<double> { 0 };
    QTest::newRow("percent") << 10 << "%" << QList<double> { 0.5, 1 } << QList<double> { 50, 100 };
    QTest::newRow("empty") << 10 << "%" << QList<double> {} << QList<double> {};
}

void UnitsTest::convert()
{
    QFETCH(int, quantity);
    QFETCH(QString, symbol);
    QFETCH(QList<double>, in);
    QFETCH(QList<double>, expected);
    QList<double> out { 7, 8, 9, 10 }; // resized, not appended to
    // The unit comes from the exact lookup, so the symbol in each row must name a unit of that
    // quantity.
    units.unit(Quantity(quantity), symbol)->convert(in, out);
    QCOMPARE(out, expected);
}

// Each ignoreMessage must come before the qDebug call it expects. A Quantity streams as its quoted
// name, and noquote() drops the quotes.
void UnitsTest::debugStream()
{
    QTest::ignoreMessage(QtDebugMsg, "\"time\"");
    qDebug() << Time;
    QTest::ignoreMessage(QtDebugMsg, "quantity \"relative humidity\" 2");
    qDebug() << "quantity" << RelativeHumidity << 2;
    QTest::ignoreMessage(QtDebugMsg, "logic \u25CF x");
    qDebug().noquote() << Logic << "x";
}

// Runs the slots under a QCoreApplication only. The moc include is needed because UnitsTest, a
// Q_OBJECT class, is declared in this .cpp.
QTEST_GUILESS_MAIN(UnitsTest)
#include "tst_units.moc"
