/*
 * Stand-alone value helpers: comparing and bounding doubles, choosing a text colour for a
 * background, shortening, hex and timestamp text, mapping between dense indexes and codes that
 * skip 2, parsing sizes and quoted lists, making names unique, and starting an external program.
 * The code maps check their domain with TOOLS_REQUIRE, which ends the program in every build. The
 * only state that lasts across calls is the accumulator a caller hands to accumulateChars and the
 * function-local statics.
 */
#include "numbertext.h"

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <cmath>
#include <limits>

// Q_ASSERT compiles to nothing in release builds, but a code map given a value outside its domain
// must end the program in every build, naming where it happened.
#define TOOLS_REQUIRE(condition)                                                                   \
    do {                                                                                           \
        if (!(condition))                                                                          \
            qFatal("ASSERT: \"%s\" in file %s, line %d", #condition, __FILE__, __LINE__);          \
    } while (false)

namespace {

// Truncates toward zero; a result that no int can hold is a failure rather than undefined
// behaviour.
bool truncateToInt(double value, int &result)
{
    // Each bound sits one beyond the int range, because truncation brings values such as
    // -2147483648.7 back into range; the negated form makes NaN fail as well.
    if (!(value > double(std::numeric_limits<int>::min()) - 1.0
          && value < double(std::numeric_limits<int>::max()) + 1.0))
        return false;
    result = int(value);
    return true;
}

} // namespace

namespace Tools {

bool valuesDiffer(double a, double b)
{
    // Equal values, such as two infinities of the same sign, do not differ, and two NaNs, though
    // unequal under ==, do not differ either.
    if (a == b)
        return false;
    return !(std::isnan(a) && std::isnan(b));
}

bool updateMinMax(double &minimum, double &maximum, double value)
{
    if (!std::isfinite(value))
        return false;
    bool changed = false;
    // A NaN bound is replaced by the first finite value; a value inside both bounds changes
    // nothing.
    if (value > maximum || std::isnan(maximum)) {
        maximum = value;
        changed = true;
    }
    // This is not an else branch, so the first value that meets two NaN bounds sets both of them
    // and reports a change.
    if (minimum > value || std::isnan(minimum)) {
        minimum = value;
        changed = true;
    }
    return changed;
}

QColor contrastColor(const QColor &background, float threshold)
{
    // The weights are applied to the components as they stand, without linearising them first.
    const auto luminance
        = float(0.2126 * double(background.redF()) + 0.7152 * double(background.greenF())
                + 0.0722 * double(background.blueF()));
    // A luminance below the threshold counts as dark and gets white; a luminance equal to it gets
    // black.
    return threshold > luminance ? QColor(Qt::white) : QColor(Qt::black);
}

QString &elide(QString &text, int maxLength)
{
    if (text.size() > maxLength) {
        text.truncate(maxLength);
        // The ellipsis makes the result maxLength + 1 characters long.
        text += QChar(0x2026);
    }
    return text;
}

quint8 indexToCode4(quint8 index)
{
    TOOLS_REQUIRE(index < 4);
    // Codes skip 2: indexes 0 and 1 stay as they are, 2 becomes 3 and 3 becomes 4.
    return index < 2 ? index : quint8(index + 1);
}

quint8 indexToCode5(quint8 index)
{
    TOOLS_REQUIRE(index < 5);
    return index < 2 ? index : quint8(index + 1);
}

quint8 codeToIndex4(quint8 code)
{
    TOOLS_REQUIRE(code <= 4 && code != 2);
    // The inverse of indexToCode4: code 3 becomes index 2; code 2 has no index and stops the
    // program.
    return code < 2 ? code : quint8(code - 1);
}

quint8 codeToIndex5(quint8 code)
{
    TOOLS_REQUIRE(code <= 5 && code != 2);
    return code < 2 ? code : quint8(code - 1);
}

QString hexString(const QByteArray &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    QString text;
    // Each byte becomes four characters, ' 0A ', so neighbouring bytes are separated by two
    // spaces.
    text.reserve(bytes.size() * 4);
    for (const char byte : bytes) {
        const auto value = quint8(byte);
        text += QLatin1Char(' ');
        text += QLatin1Char(digits[value >> 4]);
        text += QLatin1Char(digits[value & 0x0F]);
        text += QLatin1Char(' ');
    }
    return text;
}

QString timestampText(qint64 msecsSinceEpoch)
{
    // Zero prints as "0" instead of the epoch's date; any other time prints in local time.
    if (msecsSinceEpoch == 0)
        return QStringLiteral("0");
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch)
        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString accumulateChars(QString &accumulator, quint32 fourBytes)
{
    for (int i = 0; i < 4; ++i) {
        // Bytes are taken low byte first, so a string stored in memory order comes out in order.
        const auto byte = quint8(fourBytes >> (8 * i));
        // A zero byte ends the string: the text gathered so far is returned and the accumulator is
        // emptied. Four bytes without a zero stay in the accumulator and an empty string is
        // returned, so one string can span several calls.
        if (byte == 0) {
            const QString text = accumulator;
            accumulator.clear();
            return text;
        }
        // A lone byte from 0x80 up is no complete UTF-8 sequence.
        accumulator += byte < 0x80 ? QChar(char16_t(byte)) : QChar(QChar::ReplacementCharacter);
    }
    return QString();
}

QSize parseSize(const QString &text, float aspect)
{
    // (-1, -1) marks failure and is not a valid size.
    const QSize failure(-1, -1);
    const QStringList parts = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return failure;
    const QString star = QStringLiteral("*");
    const bool widthFromAspect = parts[0] == star;
    const bool heightFromAspect = parts[1] == star;

    bool ok = false;
    int width = 0;
    int height = 0;
    // With a positive aspect, a star in one part derives that part: with aspect 2.0, "*,100" gives
    // width 50 and "100,*" gives height 200. Without a positive aspect, a star fails toInt below.
    if (aspect > 0 && (widthFromAspect || heightFromAspect)) {
        if (widthFromAspect && heightFromAspect)
            return failure;
        if (widthFromAspect) {
            height = parts[1].toInt(&ok);
            if (!ok || !truncateToInt(height / double(aspect), width))
                return failure;
        } else {
            width = parts[0].toInt(&ok);
            if (!ok || !truncateToInt(width * double(aspect), height))
                return failure;
        }
        return QSize(width, height);
    }
    width = parts[0].toInt(&ok);
    if (!ok)
        return failure;
    height = parts[1].toInt(&ok);
    if (!ok)
        return failure;
    return QSize(width, height);
}

// Only %1 to %9 are looked for; arg replaces the lowest-numbered placeholder present.
QString argIfPlaceholder(const QString &text, int number)
{
    // QString::arg warns when the text holds no placeholder, so look first.
    for (char digit = '1'; digit <= '9'; ++digit) {
        const QChar placeholder[] = { QLatin1Char('%'), QLatin1Char(digit) };
        if (text.contains(QStringView(placeholder, 2)))
            return text.arg(number);
    }
    return text;
}

void sanitizeFileName(QString &text)
{
    static const QRegularExpression forbiddenFileNameCharacters(
        QLatin1Char('[') + QRegularExpression::escape(QStringLiteral("\\/:*?\"<>|"))
        + QLatin1Char(']'));
    text.replace(forbiddenFileNameCharacters, QStringLiteral("_"));
}

QString uniqueName(const QStringList &existingNames, const QString &name)
{
    // A name ending in a space and a number counts on from that number: if "Plot 3" is taken, the
    // loop retries "Plot 3" once and then returns "Plot 4". If an unnumbered "Plot" is taken, the
    // result is "Plot 1".
    const qsizetype lastSpace = name.lastIndexOf(QLatin1Char(' '));
    bool numbered = false;
    // 64 bits, so that counting on from the largest int cannot overflow.
    qint64 number = name.mid(lastSpace + 1).toInt(&numbered);
    QString base = name;
    if (numbered && lastSpace >= 0)
        base = name.left(lastSpace);
    if (!numbered)
        number = 1;

    QString candidate = name;
    while (existingNames.contains(candidate))
        candidate = base + QLatin1Char(' ') + QString::number(number++);
    return candidate;
}

QStringList splitQuoted(const QString &text, const QChar &separator)
{
    QStringList parts;
    QString part;
    bool quoted = false;
    // Quote marks toggle the quoted state and are dropped; separators inside quotes stay part of
    // the text, and each part is trimmed, so a, "b,c" gives a and b,c.
    for (const QChar c : text) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == separator && !quoted) {
            parts.append(part.trimmed());
            part.clear();
        } else {
            part += c;
        }
    }
    parts.append(part.trimmed());
    return parts;
}

void startDetachedCommand(const QString &commandLine)
{
    // Splits at every single space and keeps empty parts, so two spaces in a row pass an empty
    // argument; the first word names the program.
    QStringList arguments = commandLine.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (arguments.isEmpty())
        return;
    const QString program = arguments.takeFirst();
    // The program runs detached, outliving this one, and the returned success flag is not looked
    // at.
    QProcess::startDetached(program, arguments);
}

} // namespace Tools
