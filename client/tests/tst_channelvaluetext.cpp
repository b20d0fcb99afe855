/*
 * Tests how ChannelSetup turns values into text and into display ranges, using Qt Test's
 * data-driven form. Each *_data slot declares columns and adds rows, and the slot of the same name
 * fetches one row at a time, builds a fresh ChannelSetup from it and compares the result. The tail
 * tests check the free functions numberTextStart and numberTextEnd, and the setup's
 * displayValueTextTail, against the ends of the whole text, so these functions never need to build
 * long texts in full. displayRange rows set the autorange flags, the fixed ends, a minimum span
 * and a unit, and compare both ends with a relative tolerance.
 */
#include "channelscale.h"
#include "channelsetup.h"
#include "tools.h"

#include <QtTest>
#include <cmath>
#include <limits>

namespace {

// Shared non-finite inputs. NaN equals nothing, not even itself, so rows that expect NaN are
// checked with std::isnan rather than by equality.
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

using Labels = QMap<int, QString>;

// Relative tolerance of 1e-12, floored at an absolute 1e-12 near zero. For an expected 1.02 the
// allowed error is 1.02e-12; for an expected 0 it is 1e-12.
bool near(double actual, double expected)
{
    return std::fabs(actual - expected) <= 1e-12 * std::max(1.0, std::fabs(expected));
}

} // namespace

class ChannelValueTextTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void labelText_data();
    void labelText();
    void displayValueText_data();
    void displayValueText();
    void rawTexts();
    void displayValueTextTail_data();
    void displayValueTextTail();
    void numberTextEnds_data();
    void numberTextEnds();
    void numberTextEndsOfBillionsOfDigits();
    void displayRange_data();
    void displayRange();
};

// Qt Test calls initTestCase before any other slot, so the global units table is filled before any
// setup is made.
void ChannelValueTextTest::initTestCase()
{
    units.init();
}

void ChannelValueTextTest::labelText_data()
{
    // unitType is stored as an int and cast to Quantity in the test. The row names pair 28 with
    // bit-field texts and 29 with enumerated ones.
    QTest::addColumn<int>("unitType");
    QTest::addColumn<Labels>("labels");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    const Labels bits { { 1, "a" }, { 2, "b" }, { 4, "c" } };
    const Labels states { { 0, "off" }, { 1, "on" } };

    QTest::newRow("NaN, bitfield") << 28 << bits << notANumber << "?";
    QTest::newRow("NaN, no labels") << 1 << Labels {} << notANumber << "?";
    // Without labels, a bit field shows the plain number.
    QTest::newRow("no labels, bitfield") << 28 << Labels {} << 5.0 << "5";
    QTest::newRow("no labels, general") << 29 << Labels {} << 1234567.0 << "1.23457e+06";

    // 5 is 0b101, so the labelled bits 1 and 4 are shown in key order, joined by "; ".
    QTest::newRow("bits 1 and 4") << 28 << bits << 5.0 << "1 a; 4 c";
    // 6.9 truncates to 6 = 2 + 4, which shows b and c and not a.
    QTest::newRow("truncated 6.9") << 28 << bits << 6.9 << "2 b; 4 c";
    QTest::newRow("no bit matches") << 28 << bits << 8.0 << "8";
    // -1 in two's complement has every bit set, so each labelled key is shown.
    QTest::newRow("-1 has every bit") << 28 << bits << -1.0 << "1 a; 2 b; 4 c";
    // When no bit matches, the text keeps the original value, -0.5, not the truncated 0.
    QTest::newRow("-0.5 truncates to 0") << 28 << bits << -0.5 << "-0.5";
    // 3e9 does not fit in 32 bits, so no bit is tested and only the number is written.
    QTest::newRow("beyond 32 bits") << 28 << bits << 3000000000.0 << "3e+09";
    QTest::newRow("largest int") << 28 << bits << 2147483647.0 << "1 a; 2 b; 4 c";
    QTest::newRow("bit infinity") << 28 << bits << infinity << "inf";
    // INT_MIN has only bit 31 set. The expected text is the bare number, so a key on that bit is
    // never listed.
    QTest::newRow("bit 31 never shown") << 28 << Labels { { -2147483647 - 1, "top" }, { 1, "low" } }
                                        << -2147483647.0 - 1 << "-2.14748e+09";
    QTest::newRow("negative key") << 28 << Labels { { -4, "neg" } } << 12.0 << "-4 neg";

    QTest::newRow("enumerated 1") << 29 << states << 1.0 << "1 on";
    // The number keeps its fraction, while the label comes from the truncated value: 1.7 finds key
    // 1, and -0.9 truncates toward zero to key 0.
    QTest::newRow("enumerated 1.7") << 29 << states << 1.7 << "1.7 on";
    QTest::newRow("enumerated -0.9") << 29 << states << -0.9 << "-0.9 off";
    QTest::newRow("enumerated unknown") << 29 << states << 3.0 << "3 unknown";
    // Values that cannot be truncated to an int, whether infinite or beyond 32 bits, give
    // "unknown" after the number.
    QTest::newRow("enumerated infinity") << 29 << states << infinity << "inf unknown";
    QTest::newRow("enumerated beyond 32 bits") << 29 << states << -3e9 << "-3e+09 unknown";
    // The label must come out verbatim, with its percent signs untouched, as if it were never
    // passed through a placeholder substitution.
    QTest::newRow("enumerated placeholder text")
        << 29 << Labels { { 2, "%1%2" } } << 2.0 << "2 %1%2";

    // A quantity that is neither enumerated nor a bit field ignores the labels.
    QTest::newRow("other quantity ignores labels") << 9 << states << 1.0 << "1";
}

void ChannelValueTextTest::labelText()
{
    QFETCH(int, unitType);
    QFETCH(Labels, labels);
    QFETCH(double, value);
    // A new setup for each row, so no row's labels or unit carry over into the next row.
    ChannelSetup setup;
    setup.unitType = Quantity(unitType);
    setup.labels = labels;
    setup.decimals = 3; // not used by label texts
    QTEST(setup.labelText(value), "expected");
}

void ChannelValueTextTest::displayValueText_data()
{
    QTest::addColumn<int>("unitType");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    // Positive decimals write fixed digits (12.3456 becomes 12.35). Negative decimals write
    // scientific notation with that many digits: -2 turns 1234.5678 into 1.23e+03.
    QTest::newRow("fixed") << 9 << 2 << 12.3456 << "12.35";
    QTest::newRow("scientific") << 9 << -2 << 1234.5678 << "1.23e+03";
    QTest::newRow("labels ignored") << 5 << 1 << 1.0 << "1.0";
    QTest::newRow("NaN") << 5 << 1 << notANumber << "?";
    QTest::newRow("enumerated uses labels") << 29 << 1 << 1.0 << "1 on";
    // 3 has bits 1 and 2, but of the labels only key 1 is a bit that 3 holds. Key 0 matches
    // nothing, so the text is "1 on".
    QTest::newRow("bitfield uses labels") << 28 << 1 << 3.0 << "1 on";
}

void ChannelValueTextTest::displayValueText()
{
    QFETCH(int, unitType);
    QFETCH(int, decimals);
    QFETCH(double, value);
    ChannelSetup setup;
    setup.unitType = Quantity(unitType);
    setup.decimals = decimals;
    // The same two labels serve every row, so the rows differ only in quantity, decimals and
    // value.
    setup.labels = { { 0, "off" }, { 1, "on" } };
    QTEST(setup.displayValueText(value), "expected");
}

void ChannelValueTextTest::displayValueTextTail_data()
{
    QTest::addColumn<int>("unitType");
    QTest::addColumn<Labels>("labels");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("maxCharacters");
    // -1 gives "1 a; 2 b; 4 c", 13 characters.
    const Labels bits { { 1, QStringLiteral("a") },
                        { 2, QStringLiteral("b") },
                        { 4, QStringLiteral("c") } };
    // Twenty thousand labels give texts far longer than any limit below, so the tail has to be cut
    // from a long text.
    Labels many;
    for (int key = 1; key <= 20000; ++key)
        many.insert(key, QStringLiteral("label %1").arg(key));

    QTest::newRow("bits, shorter") << 28 << bits << -1.0 << 14;
    // At the limit, right() returns the whole text and no cut is reported. One character fewer
    // drops the leading "1" and reports a cut.
    QTest::newRow("bits, exactly the limit") << 28 << bits << -1.0 << 13;
    QTest::newRow("bits, one above the limit") << 28 << bits << -1.0 << 12;
    // A limit of 2 keeps " c", the end of the last label.
    QTest::newRow("bits, cut inside the last part") << 28 << bits << -1.0 << 2;
    QTest::newRow("bits, no match") << 28 << bits << 8.0 << 1;
    QTest::newRow("bits, NaN") << 28 << bits << notANumber << 4;
    QTest::newRow("bits beyond 32 bits") << 28 << bits << 3e9 << 3;
    QTest::newRow("many labels, all bits") << 28 << many << -1.0 << 100;
    QTest::newRow("many labels, sparse bits") << 28 << many << 16384.0 << 4096;
    QTest::newRow("many labels, bit 0") << 28 << many << 1.0 << 50;
    QTest::newRow("enumerated") << 29 << many << 7.0 << 5;
    QTest::newRow("number") << 9 << bits << 12.5 << 3;
}

// The tail equals the end of the whole text, and tells when something was left off.
void ChannelValueTextTest::displayValueTextTail()
{
    QFETCH(int, unitType);
    QFETCH(Labels, labels);
    QFETCH(double, value);
    QFETCH(int, maxCharacters);
    ChannelSetup setup;
    setup.unitType = Quantity(unitType);
    setup.labels = labels;
    setup.decimals = 1;
    const QString whole = setup.displayValueText(value);
    // cut starts as true so that rows whose text fits prove the call writes false. numberTextEnds
    // starts it as false to prove the reverse.
    bool cut = true;
    const QString tail = setup.displayValueTextTail(value, maxCharacters, &cut);
    // QString::right returns the whole string when the limit reaches its size, so short texts are
    // compared in full.
    QCOMPARE(tail, whole.right(maxCharacters));
    QCOMPARE(cut, whole.size() > maxCharacters);
}

void ChannelValueTextTest::numberTextEnds_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<qsizetype>("maxCharacters");
    // The digits of a double end within 1100 of them: beyond, only zeros are added, not written.
    QTest::newRow("few digits") << 12.3456 << 2 << qsizetype(10);
    QTest::newRow("cut short") << 12.3456 << 2 << qsizetype(3);
    // 1100 decimals are all real digits of 0.1. With 1101, one trailing zero must be added beyond
    // them.
    QTest::newRow("digits written out") << 0.1 << 1100 << qsizetype(60);
    QTest::newRow("one digit added") << 0.1 << 1101 << qsizetype(60);
    QTest::newRow("zeros across the end of the digits") << 0.1 << 1200 << qsizetype(1150);
    QTest::newRow("smallest subnormal") << 5e-324 << 3000 << qsizetype(2000);
    // The largest double has 309 digits before the point, so with 2000 decimals, 400 characters
    // hold only part of the text at each end.
    QTest::newRow("largest double") << -1.7976931348623157e308 << 2000 << qsizetype(400);
    QTest::newRow("scientific, written out") << 1234.5 << -1100 << qsizetype(40);
    QTest::newRow("scientific, one added") << 1234.5 << -1101 << qsizetype(40);
    // Three characters reach only into the exponent of a 5000-digit mantissa.
    QTest::newRow("scientific, across the exponent") << 1e-300 << -5000 << qsizetype(3);
    QTest::newRow("scientific, many") << 1e-300 << -100000 << qsizetype(4096);
    QTest::newRow("fixed, many") << 2.5 << 100000 << qsizetype(4096);
    // A non-finite value gives a short text however many digits are asked for, and reports its
    // full length.
    QTest::newRow("NaN") << notANumber << 100000 << qsizetype(4096);
    QTest::newRow("infinite") << -infinity << -100000 << qsizetype(4096);
}

// The ends of the whole text, as Tools::number writes it.
void ChannelValueTextTest::numberTextEnds()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(qsizetype, maxCharacters);
    const QString whole = Tools::number(value, decimals);
    QCOMPARE(numberTextStart(value, decimals, maxCharacters), whole.left(maxCharacters));
    // length starts at -1 so the comparison proves the call writes it.
    qsizetype length = -1;
    QCOMPARE(numberTextEnd(value, decimals, maxCharacters, &length), whole.right(maxCharacters));
    QCOMPARE(length, whole.size());

    // A setup given only decimals must give the same tail as Tools::number.
    ChannelSetup setup;
    setup.decimals = decimals;
    bool cut = false;
    QCOMPARE(setup.displayValueTextTail(value, maxCharacters, &cut), whole.right(maxCharacters));
    QCOMPARE(cut, whole.size() > maxCharacters);
}

// Two billion digits are never written: the ends come from the digits that a double has.
void ChannelValueTextTest::numberTextEndsOfBillionsOfDigits()
{
    constexpr int most = std::numeric_limits<int>::max();
    constexpr int least = std::numeric_limits<int>::min();
    qsizetype length = 0;
    QCOMPARE(numberTextStart(-1.5, most, 8), QStringLiteral("-1.50000"));
    QCOMPARE(numberTextEnd(-1.5, most, 8, &length), QStringLiteral("00000000"));
    // "-1." is three characters, followed by INT_MAX decimals.
    QCOMPARE(length, qsizetype(most) + 3);
    // The smallest int asks for as many digits as the largest.
    QCOMPARE(numberTextStart(1234.5, least, 8), QStringLiteral("1.234500"));
    QCOMPARE(numberTextEnd(1234.5, least, 8, &length), QStringLiteral("0000e+03"));
    // "1." plus INT_MAX digits plus "e+03" gives INT_MAX + 6.
    QCOMPARE(length, qsizetype(most) + 6);
    // The length pointer may be left out.
    QCOMPARE(numberTextEnd(1234.5, least, 3), QStringLiteral("+03"));
}

void ChannelValueTextTest::rawTexts()
{
    ChannelSetup pressure;
    pressure.slot_setQuantity(Pressure); // default kPa
    pressure.decimals = 1;
    QCOMPARE(pressure.valueText(101325), "101.3");
    QCOMPARE(pressure.valueTextWithUnit(101325), "101.3kPa");
    QCOMPARE(pressure.rawValueText(101325), "101.3");

    ChannelSetup temperature;
    temperature.slot_setQuantity(Temperature); // default degrees Celsius, offset -273.15
    temperature.decimals = 2;
    // 373.15 plus the offset -273.15 gives 100, written with two decimals and the degree sign.
    QCOMPARE(temperature.valueTextWithUnit(373.15), QString::fromUtf16(u"100.00\u00B0C"));
    QCOMPARE(temperature.valueText(notANumber), "?");

    // The raw value is converted before the labels are consulted.
    ChannelSetup gear;
    gear.unitType = Enumerated;
    Unit doubled;
    doubled.factor = 2;
    doubled.offset = 1;
    gear.unit = &doubled;
    gear.labels = { { 5, "five" } };
    // The raw 2 becomes 2 * 2 + 1 = 5, which is the key labelled "five".
    QCOMPARE(gear.rawValueText(2), "5 five");
}

void ChannelValueTextTest::displayRange_data()
{
    QTest::addColumn<bool>("autoMin");
    QTest::addColumn<bool>("autoMax");
    QTest::addColumn<double>("rangeMin");
    QTest::addColumn<double>("rangeMax");
    QTest::addColumn<double>("minSpan");
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("lowest");
    QTest::addColumn<double>("highest");
    QTest::addColumn<double>("expectedLow");
    QTest::addColumn<double>("expectedHigh");

    const double nan = notANumber;
    // Fixed range, in display units even before the first value.
    QTest::newRow("fixed") << false << false << 0.0 << 100.0 << 0.0 << 1.8 << -459.67 << nan << nan
                           << -459.67 << -279.67;
    QTest::newRow("fixed ignores data")
        << false << false << 1.0 << 2.0 << 0.0 << 1.0 << 0.0 << -50.0 << 50.0 << 1.0 << 2.0;
    // With nothing seen (NaN extremes), an autoranged scale is 0..1, whatever the fixed ends say.
    QTest::newRow("nothing seen") << true << true << 0.0 << 10.0 << 0.0 << 1.0 << 0.0 << nan << nan
                                  << 0.0 << 1.0;
    // An infinite extreme counts as nothing seen.
    QTest::newRow("infinite seen")
        << true << false << 0.0 << 10.0 << 0.0 << 1.0 << 0.0 << 1.0 << infinity << 0.0 << 1.0;

    // Both ends, no minimum span.
    QTest::newRow("both 2..3") << true << true << 0.0 << 0.0 << 0.0 << 1.0 << 0.0 << 2.0 << 3.0
                               << 1.98 << 3.02;
    // The span 4 gives a 2% margin, 0.08, at each end. The 2..3 row above moves each end by 0.02.
    QTest::newRow("both -1..3") << true << true << 0.0 << 0.0 << 0.0 << 1.0 << 0.0 << -1.0 << 3.0
                                << -1.08 << 3.08;
    // 0.01 - 0.0198 would fall below zero, so for data that starts at or above zero the low end is
    // held at 0.
    QTest::newRow("both floor at 0")
        << true << true << 0.0 << 0.0 << 0.0 << 1.0 << 0.0 << 0.01 << 1.0 << 0.0 << 1.0198;
    // A constant value is widened by a tenth of its size on each side (5 gives 4.5..5.5, -10 gives
    // -11..-9), while 0 gets ±0.5.
    QTest::newRow("both constant 5")
        << true << true << 0.0 << 0.0 << 0.0 << 1.0 << 0.0 << 5.0 << 5.0 << 4.5 << 5.5;
    QTest::newRow("both constant 0")
        << true << true << 0.0 << 0.0 << 0.0 << 1.0 << 0.0 << 0.0 << 0.0 << -0.5 << 0.5;
    // Exactly 0 counts as at or above zero: the margin below it is not drawn.
    QTest::newRow("both from exactly 0")
        << true << true << 0.0 << 0.0 << 0.0 << 1.0 << 0.0 << 0.0 << 1.0 << 0.0 << 1.02;
    // Span 1.000000001 gives a margin of 0.02000000002, and -1e-9 minus that is -0.02000000102.
    QTest::newRow("both from just below 0") << true << true << 0.0 << 0.0 << 0.0 << 1.0 << 0.0
                                            << -1e-9 << 1.0 << -0.02000000102 << 1.02000000002;
    QTest::newRow("both constant -10")
        << true << true << 0.0 << 0.0 << 0.0 << 1.0 << 0.0 << -10.0 << -10.0 << -11.0 << -9.0;

    // Both ends with a minimum span.
    QTest::newRow("span 0.5, 2..3")
        << true << true << 0.0 << 0.0 << 0.5 << 1.0 << 0.0 << 2.0 << 3.0 << 1.99 << 3.01;
    // When a minimum span is set and the data is wider, the rows expect a 1% margin: 0..10 becomes
    // 0..10.1.
    QTest::newRow("span larger, floor")
        << true << true << 0.0 << 0.0 << 0.5 << 1.0 << 0.0 << 0.0 << 10.0 << 0.0 << 10.1;
    // Data narrower than the minimum span gets that span around its centre: 2.5 ± 2.5 gives 0..5.
    QTest::newRow("span 5, 2..3") << true << true << 0.0 << 0.0 << 5.0 << 1.0 << 0.0 << 2.0 << 3.0
                                  << 0.0 << 5.0;
    // Around the centre 0.75, the span would be -1.75..3.25. Since the data is at or above zero,
    // it is shifted up to 0..5.
    QTest::newRow("span 5, 0.5..1 floored")
        << true << true << 0.0 << 0.0 << 5.0 << 1.0 << 0.0 << 0.5 << 1.0 << 0.0 << 5.0;
    // A data span equal to the minimum span is not wider than it: the range is the minimum span.
    QTest::newRow("span equal to the minimum")
        << true << true << 0.0 << 0.0 << 1.0 << 1.0 << 0.0 << 2.0 << 3.0 << 2.0 << 3.0;
    QTest::newRow("span just above the minimum")
        << true << true << 0.0 << 0.0 << 0.9990234375 << 1.0 << 0.0 << 2.0 << 3.0 << 1.99 << 3.01;
    QTest::newRow("span 5, from exactly 0")
        << true << true << 0.0 << 0.0 << 5.0 << 1.0 << 0.0 << 0.0 << 1.0 << 0.0 << 5.0;
    QTest::newRow("span 0.5, from exactly 0")
        << true << true << 0.0 << 0.0 << 0.5 << 1.0 << 0.0 << 0.0 << 1.0 << 0.0 << 1.01;
    // The centre -0.5 ± 2.5 gives -3..2. Data at or below zero is not floored.
    QTest::newRow("span 5, -1..0")
        << true << true << 0.0 << 0.0 << 5.0 << 1.0 << 0.0 << -1.0 << 0.0 << -3.0 << 2.0;
    // A NaN minimum span makes both ends NaN.
    QTest::newRow("span NaN") << true << true << 0.0 << 0.0 << nan << 1.0 << 0.0 << -1.0 << 0.0
                              << nan << nan;
    QTest::newRow("span through factor")
        << true << true << 0.0 << 0.0 << 10.0 << 1.8 << 32.0 << 10.0 << 12.0 << 2.0 << 20.0;

    // Low end only.
    QTest::newRow("low 2..3") << true << false << 0.0 << 10.0 << 0.0 << 1.0 << 0.0 << 2.0 << 3.0
                              << 1.84 << 10.0;
    // With only the low end automatic, the margin is taken from the span between the lowest value
    // and the fixed high end: 10 - 2 = 8, so 2 - 0.16 = 1.84.
    QTest::newRow("low above Hi") << true << false << 0.0 << 10.0 << 0.0 << 1.0 << 0.0 << 12.0
                                  << 14.0 << 8.7 << 10.0;
    QTest::newRow("low above Hi at 0")
        << true << false << 0.0 << 0.0 << 0.0 << 1.0 << 0.0 << 0.0 << 0.0 << -1.0 << 0.0;
    QTest::newRow("low span 5, 2..3")
        << true << false << 0.0 << 10.0 << 5.0 << 1.0 << 0.0 << 2.0 << 3.0 << 1.84 << 10.0;
    // 8 - 0.04 would leave a span of only 2.04 below the fixed 10, so the low end drops to 10 - 5.
    QTest::newRow("low span 5, 8..9")
        << true << false << 0.0 << 10.0 << 5.0 << 1.0 << 0.0 << 8.0 << 9.0 << 5.0 << 10.0;
    QTest::newRow("low span 5 above Hi")
        << true << false << 0.0 << 10.0 << 5.0 << 1.0 << 0.0 << 12.0 << 14.0 << 5.0 << 10.0;

    // High end only.
    QTest::newRow("high 2..3") << false << true << 0.0 << 10.0 << 0.0 << 1.0 << 0.0 << 2.0 << 3.0
                               << 0.0 << 3.06;
    QTest::newRow("high below Lo")
        << false << true << 5.0 << 10.0 << 0.0 << 1.0 << 0.0 << 1.0 << 2.0 << 5.0 << 5.15;
    QTest::newRow("high below Lo at 0")
        << false << true << 0.0 << 10.0 << 0.0 << 1.0 << 0.0 << -1.0 << 0.0 << 0.0 << 0.05;
    QTest::newRow("high span 5, 2..3")
        << false << true << 0.0 << 10.0 << 5.0 << 1.0 << 0.0 << 2.0 << 3.0 << 0.0 << 5.0;
    // The span 0..8 is wider than 5, so only the 2% margin applies: 8.16.
    QTest::newRow("high span 5, 6..8")
        << false << true << 0.0 << 10.0 << 5.0 << 1.0 << 0.0 << 6.0 << 8.0 << 0.0 << 8.16;
    QTest::newRow("high span 5 below Lo")
        << false << true << 5.0 << 10.0 << 5.0 << 1.0 << 0.0 << 1.0 << 2.0 << 5.0 << 10.0;
}

void ChannelValueTextTest::displayRange()
{
    QFETCH(bool, autoMin);
    QFETCH(bool, autoMax);
    QFETCH(double, rangeMin);
    QFETCH(double, rangeMax);
    QFETCH(double, minSpan);
    QFETCH(double, factor);
    QFETCH(double, offset);
    QFETCH(double, lowest);
    QFETCH(double, highest);
    QFETCH(double, expectedLow);
    QFETCH(double, expectedHigh);

    // The setup stores a pointer to this local Unit, so the unit must outlive the displayRange
    // call.
    Unit unit;
    unit.factor = factor;
    unit.offset = offset;
    ChannelSetup setup;
    setup.unit = &unit;
    setup.autorangeMin = autoMin;
    setup.autorangeMax = autoMax;
    setup.rangeMin = rangeMin;
    setup.rangeMax = rangeMax;
    setup.minAutorangeSpan = minSpan;
    const QPair<double, double> range = setup.displayRange(lowest, highest);
    // A NaN expectation can only be matched with isnan. Every other end uses the relative
    // tolerance.
    const auto matches = [](double actual, double expected) {
        return std::isnan(expected) ? std::isnan(actual) : near(actual, expected);
    };
    // On failure, the actual end is printed with 17 significant digits, enough to tell any two
    // doubles apart.
    QVERIFY2(matches(range.first, expectedLow), QByteArray::number(range.first, 'g', 17));
    QVERIFY2(matches(range.second, expectedHigh), QByteArray::number(range.second, 'g', 17));
}

// The tests run without a GUI application, since no slot here draws anything.
QTEST_GUILESS_MAIN(ChannelValueTextTest)
#include "tst_channelvaluetext.moc"
