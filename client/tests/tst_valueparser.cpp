// The channel value parser against QByteArray::toDouble, the reading it must keep: every row and
// every generated word is compared with Qt at run time, and the table also pins what Qt 6.4 does,
// so that a change of Qt shows here before it changes what the client accepts.

#include "valueparser.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QRandomGenerator>
#include <QTest>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
// Keeps embedded NUL bytes, which a plain const char * would end the word at.
template<qsizetype size> QByteArray bytes(const char (&text)[size])
{
    return QByteArray(text, size - 1);
}

// Bit for bit, so that -0 differs from 0; any NaN matches any NaN.
bool sameValue(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

QByteArray describe(const std::optional<double> &value)
{
    if (!value)
        return QByteArrayLiteral("refused");
    char text[64];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, *value);
    return QByteArray(text, end.ptr - text);
}

std::optional<double> qtReading(const QByteArray &word)
{
    bool ok = false;
    const double value = word.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// Empty when the parser reads the word as Qt does, else what differs, for the failure message.
QByteArray differenceFromQt(const QByteArray &word)
{
    const std::optional<double> qt = qtReading(word);
    const std::optional<double> parsed = Protocol::parseChannelValue(word);
    const std::optional<double> plain = Protocol::parsePlainDecimal(word);
    const bool parsedAgrees
        = parsed.has_value() == qt.has_value() && (!qt || sameValue(*parsed, *qt));
    const bool plainAgrees = !plain || (qt && sameValue(*plain, *qt));
    if (parsedAgrees && plainAgrees)
        return QByteArray();
    return "word \"" + word.toPercentEncoding() + "\": Qt " + describe(qt) + ", parser "
        + describe(parsed) + ", fast path " + describe(plain);
}

// The exact decimal form of the point halfway between a double and the next one up, cut to the
// given number of significant digits: the hardest words to round. The midpoint of two doubles
// needs one bit more than a double has, which long double holds.
QByteArray midpointText(double low, int digits)
{
    static_assert(std::numeric_limits<long double>::digits > std::numeric_limits<double>::digits);
    const double high = std::nextafter(low, std::numeric_limits<double>::infinity());
    const long double midpoint = (static_cast<long double>(low) + high) / 2;
    char text[160];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, midpoint,
                                                   std::chars_format::scientific, digits - 1);
    return QByteArray(text, end.ptr - text);
}

QByteArray repeated(char c, int count)
{
    return QByteArray(count, c);
}
} // namespace

class TestValueParser : public QObject
{
    Q_OBJECT

private slots:
    void readsAsQt_data();
    void readsAsQt();
    void composedWordsReadAsQt();
    void printedDoublesReadAsQt_data();
    void printedDoublesReadAsQt();
};

void TestValueParser::readsAsQt_data()
{
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("expected");
    // The controller's own forms must not fall back to Qt's slower parser.
    QTest::addColumn<bool>("fast");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double smallestSubnormal = std::numeric_limits<double>::denorm_min();

    // What the controller writes.
    QTest::newRow("decimal") << bytes("1234.5") << true << 1234.5 << true;
    QTest::newRow("negative fraction") << bytes("-0.25") << true << -0.25 << true;
    QTest::newRow("small exponent") << bytes("3.1e-05") << true << 3.1e-05 << true;
    QTest::newRow("integer") << bytes("42") << true << 42.0 << true;
    QTest::newRow("ten digits") << bytes("314.1592654") << true << 314.1592654 << true;
    QTest::newRow("upper-case exponent") << bytes("1E5") << true << 1e5 << true;
    QTest::newRow("exponent with plus") << bytes("1.5e+05") << true << 1.5e5 << true;
    QTest::newRow("exponent zero") << bytes("1e-0") << true << 1.0 << true;
    QTest::newRow("trailing CR") << bytes("1234.5\r") << true << 1234.5 << true;

    // Nothing, or only white space; white space alone reads as 0 in Qt.
    QTest::newRow("empty") << bytes("") << false << 0.0 << false;
    QTest::newRow("space only") << bytes(" ") << true << 0.0 << false;
    QTest::newRow("CR only") << bytes("\r") << true << 0.0 << false;
    QTest::newRow("tab and CRLF only") << bytes("\t\r\n") << true << 0.0 << false;

    // Signs, points and exponents without their digits.
    QTest::newRow("plus alone") << bytes("+") << false << 0.0 << false;
    QTest::newRow("minus alone") << bytes("-") << false << 0.0 << false;
    QTest::newRow("point alone") << bytes(".") << false << 0.0 << false;
    QTest::newRow("minus point") << bytes("-.") << false << 0.0 << false;
    QTest::newRow("trailing point") << bytes("1.") << true << 1.0 << true;
    QTest::newRow("leading point") << bytes(".5") << true << 0.5 << true;
    QTest::newRow("minus leading point") << bytes("-.5") << true << -0.5 << true;
    QTest::newRow("point then exponent") << bytes("1.e5") << true << 1e5 << true;
    QTest::newRow("exponent without digits") << bytes("1e") << false << 0.0 << false;
    QTest::newRow("exponent sign without digits") << bytes("1e+") << false << 0.0 << false;
    QTest::newRow("exponent minus without digits") << bytes("1e-") << false << 0.0 << false;
    QTest::newRow("exponent without mantissa") << bytes("e5") << false << 0.0 << false;
    QTest::newRow("point and exponent only") << bytes(".e5") << false << 0.0 << false;
    QTest::newRow("two exponent signs") << bytes("1e+-5") << false << 0.0 << false;
    QTest::newRow("two exponents") << bytes("1e5e5") << false << 0.0 << false;
    QTest::newRow("fractional exponent") << bytes("1e5.5") << false << 0.0 << false;
    QTest::newRow("two points") << bytes("1.2.3") << false << 0.0 << false;

    // Signs.
    QTest::newRow("plus") << bytes("+1.5") << true << 1.5 << false;
    QTest::newRow("plus point") << bytes("+.5") << true << 0.5 << false;
    QTest::newRow("two minus signs") << bytes("--1") << false << 0.0 << false;
    QTest::newRow("plus minus") << bytes("+-1") << false << 0.0 << false;
    QTest::newRow("space after sign") << bytes("- 1") << false << 0.0 << false;

    // Zeros keep their sign.
    QTest::newRow("zero") << bytes("0") << true << 0.0 << true;
    QTest::newRow("minus zero") << bytes("-0") << true << -0.0 << true;
    QTest::newRow("minus zero with exponent") << bytes("-0.0e5") << true << -0.0 << true;
    QTest::newRow("plus zero") << bytes("+0") << true << 0.0 << false;
    QTest::newRow("zero, exponent far below the range")
        << bytes("0.000e-400") << true << 0.0 << true;
    QTest::newRow("minus zero, huge exponent") << bytes("-0e-9999999999") << true << -0.0 << true;

    // Leading zeros and long words; the fast path takes up to 64 bytes besides the white space.
    QTest::newRow("leading zeros") << bytes("007") << true << 7.0 << true;
    QTest::newRow("leading and trailing zeros") << bytes("-000.250") << true << -0.25 << true;
    QTest::newRow("33 digits") << bytes("123456789012345678901234567890123") << true
                               << 123456789012345678901234567890123.0 << true;
    QTest::newRow("4 exponent digits") << bytes("1e0100") << true << 1e100 << true;
    QTest::newRow("64 bytes") << "0." + repeated('0', 61) + '1' << true << 1e-62 << true;
    QTest::newRow("64 bytes and white space")
        << " 0." + repeated('0', 61) + "1\r" << true << 1e-62 << true;
    QTest::newRow("65 bytes") << "0." + repeated('0', 62) + '1' << true << 1e-63 << false;
    QTest::newRow("400 digits, leading zeros") << repeated('0', 399) + '1' << true << 1.0 << false;
    QTest::newRow("400 digits, overflow") << '1' + repeated('0', 399) << false << 0.0 << false;
    QTest::newRow("400 digits, just above a halfway point")
        << "9007199254740993." + repeated('0', 383) + '1' << true << 9007199254740994.0 << false;

    // Rounding: ties go to even.
    QTest::newRow("halfway, rounds down to even")
        << bytes("9007199254740993") << true << 9007199254740992.0 << true;
    QTest::newRow("halfway, rounds up to even")
        << bytes("9007199254740995") << true << 9007199254740996.0 << true;
    QTest::newRow("tenth") << bytes("0.1") << true << 0.1 << true;

    // The ends of the range.
    QTest::newRow("largest") << bytes("1.7976931348623157e308") << true << DBL_MAX << true;
    QTest::newRow("rounds down to largest")
        << bytes("1.7976931348623158e308") << true << DBL_MAX << true;
    QTest::newRow("rounds up past largest")
        << bytes("1.7976931348623159e308") << false << 0.0 << false;
    QTest::newRow("overflow") << bytes("1e400") << false << 0.0 << false;
    QTest::newRow("negative overflow") << bytes("-1e400") << false << 0.0 << false;
    QTest::newRow("huge exponent") << bytes("1e4000000000") << false << 0.0 << false;
    QTest::newRow("underflow") << bytes("1e-400") << false << 0.0 << false;
    QTest::newRow("huge negative exponent") << bytes("1e-4000000000") << false << 0.0 << false;
    QTest::newRow("smallest normal") << bytes("2.2250738585072014e-308") << true << DBL_MIN << true;
    QTest::newRow("largest subnormal")
        << bytes("2.2250738585072011e-308") << true << std::nextafter(DBL_MIN, 0.0) << true;
    QTest::newRow("subnormal") << bytes("1e-320") << true << 1e-320 << true;
    QTest::newRow("smallest subnormal") << bytes("4.9e-324") << true << smallestSubnormal << true;
    QTest::newRow("just above half the smallest subnormal")
        << bytes("2.4703282292062328e-324") << true << smallestSubnormal << true;
    QTest::newRow("just below half the smallest subnormal")
        << bytes("2.4703282292062327e-324") << false << 0.0 << false;
    QTest::newRow("negative underflow") << bytes("-2.4e-324") << false << 0.0 << false;

    // The spellings of NaN and infinity Qt takes: lower case, nothing around them.
    QTest::newRow("nan") << bytes("nan") << true << nan << false;
    QTest::newRow("NaN") << bytes("NaN") << false << 0.0 << false;
    QTest::newRow("NAN") << bytes("NAN") << false << 0.0 << false;
    QTest::newRow("minus nan") << bytes("-nan") << false << 0.0 << false;
    QTest::newRow("plus nan") << bytes("+nan") << false << 0.0 << false;
    QTest::newRow("nan, trailing CR") << bytes("nan\r") << false << 0.0 << false;
    QTest::newRow("nan, leading space") << bytes(" nan") << false << 0.0 << false;
    QTest::newRow("inf") << bytes("inf") << true << inf << false;
    QTest::newRow("plus inf") << bytes("+inf") << true << inf << false;
    QTest::newRow("minus inf") << bytes("-inf") << true << -inf << false;
    QTest::newRow("minus INF") << bytes("-INF") << false << 0.0 << false;
    QTest::newRow("Inf") << bytes("Inf") << false << 0.0 << false;
    QTest::newRow("infinity") << bytes("infinity") << false << 0.0 << false;
    QTest::newRow("inf, trailing CR") << bytes("inf\r") << false << 0.0 << false;
    QTest::newRow("inf, trailing text") << bytes("infx") << false << 0.0 << false;
    QTest::newRow("in") << bytes("in") << false << 0.0 << false;

    // Forms of other languages and locales.
    QTest::newRow("hexadecimal") << bytes("0x10") << false << 0.0 << false;
    QTest::newRow("decimal comma") << bytes("1,5") << false << 0.0 << false;
    QTest::newRow("digit separator") << bytes("1_000") << false << 0.0 << false;
    QTest::newRow("float suffix") << bytes("1.5f") << false << 0.0 << false;
    QTest::newRow("double exponent letter") << bytes("1d5") << false << 0.0 << false;
    QTest::newRow("trailing text") << bytes("1.5abc") << false << 0.0 << false;
    QTest::newRow("inner space") << bytes("1 2") << false << 0.0 << false;

    // Embedded NUL bytes end nothing: the word is refused.
    QTest::newRow("NUL at the end") << bytes("1\0") << false << 0.0 << false;
    QTest::newRow("NUL inside") << bytes("1\0"
                                         "5")
                                << false << 0.0 << false;
    QTest::newRow("NUL in front") << bytes("\0"
                                           "1")
                                  << false << 0.0 << false;

    // The ASCII white space Qt skips at either end, and nothing else.
    QTest::newRow("tabs") << bytes("\t1.5\t") << true << 1.5 << true;
    QTest::newRow("vertical tabs") << bytes("\v1\v") << true << 1.0 << true;
    QTest::newRow("form feeds") << bytes("\f1\f") << true << 1.0 << true;
    QTest::newRow("CRLF around") << bytes("\r\n-2.5e3\r\n") << true << -2500.0 << true;
    QTest::newRow("spaces around") << bytes("  -1  ") << true << -1.0 << true;
    QTest::newRow("space before plus") << bytes(" +1") << true << 1.0 << false;
    QTest::newRow("file separator") << bytes("\x1c"
                                             "1")
                                    << false << 0.0 << false;
    QTest::newRow("unit separator after") << bytes("1\x1f") << false << 0.0 << false;
    QTest::newRow("Latin-1 no-break space") << bytes("\xa0"
                                                     "1")
                                            << false << 0.0 << false;
    QTest::newRow("UTF-8 no-break space after") << bytes("1\xc2\xa0") << false << 0.0 << false;
    QTest::newRow("UTF-8 ideographic space") << bytes("\xe3\x80\x80"
                                                      "1")
                                             << false << 0.0 << false;
    QTest::newRow("Latin-1 next line") << bytes("1\x85") << false << 0.0 << false;
    QTest::newRow("UTF-8 next line") << bytes("1\xc2\x85") << false << 0.0 << false;
    QTest::newRow("full-width digit") << bytes("\xef\xbc\x91") << false << 0.0 << false;
}

void TestValueParser::readsAsQt()
{
    QFETCH(QByteArray, word);
    QFETCH(bool, accepted);
    QFETCH(double, expected);
    QFETCH(bool, fast);

    const QByteArray difference = differenceFromQt(word);
    QVERIFY2(difference.isEmpty(), difference.constData());

    const std::optional<double> parsed = Protocol::parseChannelValue(word);
    QCOMPARE(parsed.has_value(), accepted);
    if (accepted)
        QVERIFY2(sameValue(*parsed, expected), describe(parsed).constData());
    if (fast)
        QVERIFY(Protocol::parsePlainDecimal(word).has_value());
}

// Every combination of a few pieces: the white space, signs, mantissas, exponents and endings
// that meet at the edges of the grammar, over 100,000 words.
void TestValueParser::composedWordsReadAsQt()
{
    const QByteArrayList leads = { "", " ", "\t\r", "\n", "\v\f", bytes("\0"), "\xa0", "x" };
    const QByteArrayList signs = { "", "-", "+", "--", "- " };
    const QByteArrayList mantissas
        = { "", "0", "1", "1.", ".5", ".", "007", "1234.5", "0.0", "4.9", "2.5", "1,5", "1_0",
            "nan", "inf", "Inf", "0x1", "9007199254740993", "1.7976931348623158",
            "12345678901234567890123456789012", "123456789012345678901234567890123",
            // 62 bytes: with a two-byte exponent at the fast path's length, past it with more.
            "0." + repeated('0', 59) + '1' };
    const QByteArrayList exponents
        = { "",      "e",     "E",     "e+",   "e5",    "E-5",   "e+308", "e308", "e309",
            "e-308", "e-324", "e-325", "e400", "e-400", "e0400", "e1.5",  "e 5" };
    const QByteArrayList endings = { "", " ", "\r", "\r\n", "\v", "x", bytes("\0"), "." };

    int compared = 0;
    int fastAnswers = 0;
    for (const QByteArray &lead : leads) {
        for (const QByteArray &sign : signs) {
            for (const QByteArray &mantissa : mantissas) {
                for (const QByteArray &exponent : exponents) {
                    for (const QByteArray &ending : endings) {
                        const QByteArray word = lead + sign + mantissa + exponent + ending;
                        const QByteArray difference = differenceFromQt(word);
                        QVERIFY2(difference.isEmpty(), difference.constData());
                        ++compared;
                        if (Protocol::parsePlainDecimal(word))
                            ++fastAnswers;
                    }
                }
            }
        }
    }
    // The pieces must reach the fast path often, or the comparison would prove little about it.
    QVERIFY2(fastAnswers > compared / 40, qPrintable(QString::number(fastAnswers)));
}

void TestValueParser::printedDoublesReadAsQt_data()
{
    // A std::chars_format, or 0 for the halfway point to the next double up.
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("precision");
    const int general = int(std::chars_format::general);
    const int fixed = int(std::chars_format::fixed);
    const int scientific = int(std::chars_format::scientific);
    // As controllers print: full precision, fewer digits, fixed decimals.
    QTest::newRow("17 digits") << general << 17;
    QTest::newRow("10 digits") << general << 10;
    QTest::newRow("6 digits") << general << 6;
    QTest::newRow("fixed, 3 decimals") << fixed << 3;
    QTest::newRow("exponent, 25 digits") << scientific << 24;
    // Cut near the halfway points, where a parser that rounds twice goes wrong.
    QTest::newRow("halfway, 17 digits") << 0 << 17;
    QTest::newRow("halfway, 25 digits") << 0 << 25;
    QTest::newRow("halfway, 32 digits") << 0 << 32;
    QTest::newRow("halfway, 60 digits") << 0 << 60;
}

// Every second double from a random bit pattern (every magnitude, subnormals included), the others
// of the magnitudes channels have; a fixed seed, so that a failure repeats.
void TestValueParser::printedDoublesReadAsQt()
{
    QFETCH(int, format);
    QFETCH(int, precision);

    QRandomGenerator random(13);
    int compared = 0;
    while (compared < 20000) {
        double value = 0;
        if (compared % 2 == 0) {
            const quint64 bits = random.generate64();
            std::memcpy(&value, &bits, sizeof value);
        } else {
            value = (random.generateDouble() - 0.5) * std::pow(10.0, random.bounded(-8, 9));
        }
        if (!std::isfinite(value) || (format == 0 && std::abs(value) == DBL_MAX))
            continue;
        QByteArray word;
        if (format == 0) {
            word = midpointText(value, precision);
        } else {
            char text[400];
            const std::to_chars_result end = std::to_chars(text, text + sizeof text, value,
                                                           std::chars_format(format), precision);
            QVERIFY(end.ec == std::errc());
            word = QByteArray(text, end.ptr - text);
        }
        const QByteArray difference = differenceFromQt(word);
        QVERIFY2(difference.isEmpty(), difference.constData());
        ++compared;
    }
}

QTEST_GUILESS_MAIN(TestValueParser)
#include "tst_valueparser.moc"
