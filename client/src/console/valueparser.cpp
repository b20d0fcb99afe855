#include "valueparser.h"

#include <QByteArray>
#include <charconv>
#include <cmath>
#include <system_error>

namespace Protocol {

namespace {
// The fast path takes mantissas and exponents no longer than a controller writes (17 significant
// digits and leading zeros; exponents up to 308). Longer ones are left to Qt: both parsers round
// them correctly too, but Qt saturates enormous exponents in its own way, and nothing that rare
// needs to be fast.
constexpr qsizetype plainMantissaDigits = 32;
constexpr qsizetype plainExponentDigits = 3;

// The bytes Qt skips around a number: space, tab, line feed, vertical tab, form feed, carriage
// return. No others, not even a no-break space.
constexpr bool isSkippedSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Counts the digits from position on and whether one of them is not a zero.
const char *skipDigits(const char *position, const char *end, qsizetype &count, bool &nonZero)
{
    for (; position != end && isDigit(*position); ++position) {
        ++count;
        nonZero = nonZero || *position != '0';
    }
    return position;
}
} // namespace

std::optional<double> parsePlainDecimal(QByteArrayView word)
{
    const char *begin = word.data();
    const char *end = begin + word.size();
    while (begin != end && isSkippedSpace(*begin))
        ++begin;
    while (end != begin && isSkippedSpace(end[-1]))
        --end;

    // -?digits[.digits][(e|E)[+|-]digits], at least one mantissa digit. A leading '+' is Qt's:
    // from_chars does not take it.
    const char *position = begin;
    if (position != end && *position == '-')
        ++position;
    qsizetype mantissaDigits = 0;
    bool nonZeroMantissa = false;
    position = skipDigits(position, end, mantissaDigits, nonZeroMantissa);
    if (position != end && *position == '.')
        position = skipDigits(position + 1, end, mantissaDigits, nonZeroMantissa);
    if (mantissaDigits == 0 || mantissaDigits > plainMantissaDigits)
        return std::nullopt;
    if (position != end && (*position == 'e' || *position == 'E')) {
        ++position;
        if (position != end && (*position == '+' || *position == '-'))
            ++position;
        qsizetype exponentDigits = 0;
        bool nonZeroExponent = false;
        position = skipDigits(position, end, exponentDigits, nonZeroExponent);
        if (exponentDigits == 0 || exponentDigits > plainExponentDigits)
            return std::nullopt;
    }
    if (position != end)
        return std::nullopt;

    double value = 0;
    const std::from_chars_result result = std::from_chars(begin, end, value);
    if (result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    // Out of range is Qt's to refuse; from_chars reports it already, this holds whatever it does.
    if (!std::isfinite(value) || (value == 0 && nonZeroMantissa))
        return std::nullopt;
    return value;
}

std::optional<double> parseChannelValue(QByteArrayView word)
{
    if (const std::optional<double> plain = parsePlainDecimal(word))
        return plain;
    bool ok = false;
    const double value = QByteArray::fromRawData(word.data(), word.size()).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace Protocol
