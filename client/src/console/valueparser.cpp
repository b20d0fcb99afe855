#include "valueparser.h"

#include <QByteArray>
#include <charconv>
#include <cmath>
#include <system_error>

namespace Protocol {

namespace {
// Longer words are left to Qt. Both parsers round long mantissas correctly, but each saturates
// enormous exponents in its own way; within this length no exponent gets near where they part.
// It is well above the longest value a controller prints ("-2.2250738585072014e-308").
constexpr qsizetype plainWordBytes = 64;

// The bytes Qt skips around a number: space, tab, line feed, vertical tab, form feed, carriage
// return. No others, not even a no-break space.
constexpr bool isSkippedSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Qt refuses a number that is not zero but rounds to zero: one with a non-zero mantissa digit.
bool hasNonZeroMantissa(const char *begin, const char *end)
{
    for (const char *position = begin; position != end; ++position) {
        if (*position == 'e' || *position == 'E')
            return false;
        if (*position >= '1' && *position <= '9')
            return true;
    }
    return false;
}

// The fast path, with a flag and an out parameter rather than an optional: GCC builds an
// optional<double> in memory a byte at a time and reads it back whole, a stall that cost about a
// quarter of the whole parse. False leaves the word to Qt.
inline bool readPlainDecimal(QByteArrayView word, double &value)
{
    const char *begin = word.data();
    const char *end = begin + word.size();
    while (begin != end && isSkippedSpace(*begin))
        ++begin;
    while (end != begin && isSkippedSpace(end[-1]))
        --end;
    if (end - begin > plainWordBytes)
        return false;

    // What from_chars takes whole and reads as a finite number is a plain decimal,
    // -?digits[.digits][(e|E)[+|-]digits], which Qt reads alike. Its other forms are Qt's to
    // judge: a leading '+' (from_chars stops there), and the "inf" and "nan" spellings, of which
    // Qt takes only some.
    const std::from_chars_result result = std::from_chars(begin, end, value);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value))
        return false;
    // Out of range is reported by from_chars already; this holds whatever it does.
    return value != 0 || !hasNonZeroMantissa(begin, end);
}
} // namespace

std::optional<double> parsePlainDecimal(QByteArrayView word)
{
    double value = 0;
    if (!readPlainDecimal(word, value))
        return std::nullopt;
    return value;
}

std::optional<double> parseChannelValue(QByteArrayView word)
{
    double value = 0;
    if (readPlainDecimal(word, value))
        return value;
    bool ok = false;
    value = QByteArray::fromRawData(word.data(), word.size()).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace Protocol
