/*
 * Data-driven QtTest suite for four numeric helpers in Tools: formatting a number as text with a
 * count of decimals, picking a round step for a span, choosing the nearest entry of a list, and
 * widening a range outward to whole steps. Each *_data slot builds a table, and QtTest runs the
 * slot of the same name once per row, which fetches the columns by name. Float and double results
 * go through an exact comparison instead of QCOMPARE. A failure message prints both values to 17
 * significant digits, so a difference of one unit in the last place shows.
 */
#include "tools.h"

#include <QtTest>
#include <cmath>
#include <limits>

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
// Float copies are needed because a row's value must have its column's exact type, and QtTest
// checks this when a row is streamed.
constexpr float notANumberF = std::numeric_limits<float>::quiet_NaN();
constexpr float infinityF = std::numeric_limits<float>::infinity();

// QCOMPARE on floating point is fuzzy; these helpers need the exact value (NaN equal to NaN).
template<typename T> bool same(T a, T b)
{
    // NaN never equals itself under ==, so it is matched first; signbit separates 0.0 from -0.0,
    // which == treats as equal, so same(-0.0, 0.0) is false.
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

template<typename T> QByteArray describe(T actual, T expected)
{
    // Widening a float to double is exact, and 17 significant digits print any double distinctly.
    return QByteArray::number(double(actual), 'g', 17) + " != expected "
        + QByteArray::number(double(expected), 'g', 17);
}

} // namespace

class DisplayNumbersTest : public QObject
{
    Q_OBJECT

private slots:
    void number_data();
    void number();
    void niceStep_data();
    void niceStep();
    void nearestValue_data();
    void nearestValue();
    void snapRange_data();
    void snapRange();
};

void DisplayNumbersTest::number_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    QTest::newRow("NaN, 3 decimals") << notANumber << 3 << "?";
    QTest::newRow("NaN, 0 decimals") << notANumber << 0 << "?";
    // NaN gives "?" in both fixed and exponent form.
    QTest::newRow("NaN, exponent") << notANumber << -2 << "?";
    QTest::newRow("fixed, rounded") << 12.3456 << 2 << "12.35";
    QTest::newRow("fixed, no point") << 2.0 << 0 << "2";
    QTest::newRow("fixed, padded") << 0.5 << 3 << "0.500";
    // A negative decimals count selects exponent form with that many mantissa digits: 1234.5678
    // with -2 gives "1.23e+03", and -0.000123 with -1 gives "-1.2e-04".
    QTest::newRow("exponent") << 1234.5678 << -2 << "1.23e+03";
    QTest::newRow("exponent, small") << -0.000123 << -1 << "-1.2e-04";
    QTest::newRow("infinity") << infinity << 2 << "inf";
    QTest::newRow("minus infinity, exponent") << -infinity << -3 << "-inf";
}

void DisplayNumbersTest::number()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    QCOMPARE(Tools::number(value, decimals), expected);
}

void DisplayNumbersTest::niceStep_data()
{
    // The f suffixes on the row literals keep each value a float, matching this column.
    QTest::addColumn<float>("span");
    QTest::addColumn<double>("expected");
    // Bands of the span's mantissa: [1, 1.5) -> 1, [1.5, 2.25) -> 2, [2.25, 3.75) -> 2.5,
    // [3.75, 7.5) -> 5, [7.5, 10] -> 10; a tie goes up.
    QTest::newRow("1") << 1.0f << 1.0;
    // Each "just below" value is the float right under a band edge, so every pair of rows pins a
    // boundary to one step of float precision.
    QTest::newRow("just below 1.5") << 1.4999999f << 1.0;
    QTest::newRow("1.5 ties up") << 1.5f << 2.0;
    QTest::newRow("just below 2.25") << 2.2499998f << 2.0;
    QTest::newRow("2.25 ties up") << 2.25f << 2.5;
    QTest::newRow("3") << 3.0f << 2.5;
    QTest::newRow("just below 3.75") << 3.7499998f << 2.5;
    QTest::newRow("3.75 ties up") << 3.75f << 5.0;
    QTest::newRow("just below 7.5") << 7.4999995f << 5.0;
    QTest::newRow("7.5 ties up") << 7.5f << 10.0;
    QTest::newRow("9") << 9.0f << 10.0;
    QTest::newRow("10") << 10.0f << 10.0;
    // Above 10 the band is chosen from the span divided by its power of ten: 37 is 3.7 x 10, which
    // falls in [2.25, 3.75), giving 2.5 x 10 = 25.
    QTest::newRow("15") << 15.0f << 20.0;
    QTest::newRow("37") << 37.0f << 25.0;
    QTest::newRow("75") << 75.0f << 100.0;
    QTest::newRow("1000") << 1000.0f << 1000.0;
    QTest::newRow("123456") << 123456.0f << 100000.0;
    // Below 1 the power of ten carries its single-precision rounding.
    QTest::newRow("0.3") << 0.3f << 0.2500000037252903;
    QTest::newRow("0.01") << 0.01f << 0.010000000474974513;
    // 0.7 is 7 x 0.1 and falls in [3.75, 7.5), so the expected step is 5 times float 0.1, worked
    // out in double.
    QTest::newRow("0.7") << 0.7f << double(5.0f) * double(0.1f);
    // Zero, negative, infinite and NaN spans all give a step of 0.
    QTest::newRow("zero") << 0.0f << 0.0;
    QTest::newRow("negative") << -4.0f << 0.0;
    QTest::newRow("infinity") << infinityF << 0.0;
    QTest::newRow("NaN") << notANumberF << 0.0;
}

void DisplayNumbersTest::niceStep()
{
    QFETCH(float, span);
    QFETCH(double, expected);
    const double step = Tools::niceStep(span);
    QVERIFY2(same(step, expected), describe(step, expected));
}

void DisplayNumbersTest::nearestValue_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QList<float>>("list");
    QTest::addColumn<float>("expected");
    const QList<float> oneTwo { 1, 2 };
    const QList<float> candidates { 1, 2, 2.5f, 5, 10 };
    QTest::newRow("tie goes up") << 1.5f << oneTwo << 2.0f;
    QTest::newRow("nearer the lower") << 1.4f << oneTwo << 1.0f;
    QTest::newRow("below the first") << 0.0f << oneTwo << 1.0f;
    // A value outside the list's range gets the end it lies beyond.
    QTest::newRow("past the end") << 5.0f << oneTwo << 2.0f;
    QTest::newRow("exact entry") << 2.5f << candidates << 2.5f;
    // 3.7 is 1.2 from 2.5 and 1.3 from 5, so 2.5 wins; in the next row, 7.5 lies midway between 5
    // and 10 and goes up to 10.
    QTest::newRow("between inner entries") << 3.7f << candidates << 2.5f;
    QTest::newRow("inner tie") << 7.5f << candidates << 10.0f;
    QTest::newRow("one entry") << 7.0f << QList<float> { 3 } << 3.0f;
    QTest::newRow("one entry, NaN") << notANumberF << QList<float> { 3 } << 3.0f;
    // NaN gets the first entry.
    QTest::newRow("NaN") << notANumberF << candidates << 1.0f;
    // The distances are taken in double: 33554432 - x = 16777217 and x + 1 = 16777216 would be
    // a tie in single precision.
    QTest::newRow("distances in double") << 16777215.0f << QList<float> { -1, 33554432 } << -1.0f;
}

void DisplayNumbersTest::nearestValue()
{
    QFETCH(float, value);
    QFETCH(QList<float>, list);
    QFETCH(float, expected);
    const float found = Tools::nearestValue(value, list);
    QVERIFY2(same(found, expected), describe(found, expected));
}

void DisplayNumbersTest::snapRange_data()
{
    QTest::addColumn<float>("low");
    QTest::addColumn<float>("high");
    QTest::addColumn<float>("step");
    QTest::addColumn<float>("expectedLow");
    QTest::addColumn<float>("expectedHigh");
    // The low bound moves down and the high bound moves up to multiples of step, so -0.3 becomes
    // -1 below and 0 above.
    QTest::newRow("positive fractions") << 0.3f << 0.3f << 1.0f << 0.0f << 1.0f;
    QTest::newRow("negative fractions") << -0.3f << -0.3f << 1.0f << -1.0f << 0.0f;
    QTest::newRow("on multiples") << 2.0f << 3.0f << 1.0f << 2.0f << 3.0f;
    QTest::newRow("negative high") << -4.0f << -2.5f << 1.0f << -4.0f << -2.0f;
    // Low: kept when its remainder is within the tolerance of a whole step; high: kept when its
    // remainder is within the tolerance of zero.
    QTest::newRow("tolerance, inner side")
        << 0.99999994f << 1.0000001f << 1.0f << 0.99999994f << 1.0000001f;
    // Here low lies above high, and each bound is still snapped on its own: 1.0000001 falls to 1
    // and 0.99999994 rises to 1.
    QTest::newRow("no tolerance, outer side") << 1.0000001f << 0.99999994f << 1.0f << 1.0f << 1.0f;
    QTest::newRow("negative, just beyond outward")
        << -1.0000001f << -0.99999994f << 1.0f << -2.0f << 0.0f;
    // -3 falls to -2 x 2.5 = -5, and 6 rises to 3 x 2.5 = 7.5.
    QTest::newRow("step 2.5") << -3.0f << 6.0f << 2.5f << -5.0f << 7.5f;
    QTest::newRow("step 0.25") << 0.3f << 0.6f << 0.25f << 0.25f << 0.75f;
    // A step that is zero, negative or NaN leaves both bounds as given.
    QTest::newRow("zero step") << 0.3f << 0.7f << 0.0f << 0.3f << 0.7f;
    QTest::newRow("negative step") << 0.3f << 0.7f << -1.0f << 0.3f << 0.7f;
    QTest::newRow("NaN step") << 0.3f << 0.7f << notANumberF << 0.3f << 0.7f;
    QTest::newRow("infinite bounds") << -infinityF << infinityF << 1.0f << -infinityF << infinityF;
    QTest::newRow("NaN bounds") << notANumberF << notANumberF << 1.0f << notANumberF << notANumberF;
}

void DisplayNumbersTest::snapRange()
{
    QFETCH(float, low);
    QFETCH(float, high);
    QFETCH(float, step);
    QFETCH(float, expectedLow);
    QFETCH(float, expectedHigh);
    // The bounds are changed in place, so the fetched locals are checked after the call.
    Tools::snapRange(low, high, step);
    QVERIFY2(same(low, expectedLow), "low " + describe(low, expectedLow));
    QVERIFY2(same(high, expectedHigh), "high " + describe(high, expectedHigh));
}

// Only a core application is started, since none of these helpers needs widgets.
QTEST_GUILESS_MAIN(DisplayNumbersTest)
#include "tst_displaynumbers.moc"
