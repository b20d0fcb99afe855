// The channel value parser against QByteArray::toDouble, whose reading it must keep word for word.
// The first byte picks how the rest becomes a word: taken raw, spelled in the characters numbers
// are made of, or a double printed at or halfway to its neighbour (the hardest words to round).

#include "fuzzcheck.h"
#include "valueparser.h"

#include <QByteArray>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

namespace {
bool sameValue(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void compareWithQt(const QByteArray &word)
{
    bool ok = false;
    const double qt = word.toDouble(&ok);
    const std::optional<double> parsed = Protocol::parseChannelValue(word);
    FUZZ_CHECK(parsed.has_value() == ok);
    FUZZ_CHECK(!ok || sameValue(*parsed, qt));
    // The fast path answers only where Qt accepts, and with Qt's value.
    if (const std::optional<double> plain = Protocol::parsePlainDecimal(word)) {
        FUZZ_CHECK(ok);
        FUZZ_CHECK(sameValue(*plain, qt));
    }
}

// Digits weigh most, so that long mantissas and exponents come up often.
QByteArray spelledAsNumber(const QByteArray &bytes)
{
    static constexpr char alphabet[] = "0123456789012345678901234567890123456789"
                                       "..--+eeE \t\r\n\v\fnaifx,_\0\xa0";
    constexpr std::size_t letters = sizeof alphabet - 1;
    QByteArray word(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        word[i] = alphabet[uchar(bytes[i]) % letters];
    return word;
}

// Eight bytes of a double's bits, one byte of significant digits, one of form; the rest is
// appended as it is, for the endings.
QByteArray printedDouble(const QByteArray &bytes)
{
    double value = 0;
    if (bytes.size() < int(sizeof value) + 2)
        return bytes;
    std::memcpy(&value, bytes.constData(), sizeof value);
    if (!std::isfinite(value))
        return bytes;
    const int digits = 1 + uchar(bytes[sizeof value]) % 80;
    const uchar form = uchar(bytes[sizeof value + 1]);
    const QByteArray ending = bytes.mid(sizeof value + 2);

    char text[400];
    std::to_chars_result end {};
    if (form % 2 == 0) {
        static_assert(std::numeric_limits<long double>::digits
                      > std::numeric_limits<double>::digits);
        // Two neighbouring doubles' midpoint needs one bit more than a double: long double has it.
        const double next = std::nextafter(value, std::numeric_limits<double>::infinity());
        const long double midpoint = (static_cast<long double>(value) + next) / 2;
        end = std::to_chars(text, text + sizeof text, midpoint, std::chars_format::scientific,
                            digits - 1);
    } else {
        const auto format = form % 4 == 1 ? std::chars_format::general : std::chars_format::fixed;
        end = std::to_chars(text, text + sizeof text, value, format, digits);
    }
    if (end.ec != std::errc())
        return bytes;
    return QByteArray(text, end.ptr - text) + ending;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0:
        compareWithQt(rest);
        break;
    case 1:
        compareWithQt(spelledAsNumber(rest));
        break;
    case 2:
        compareWithQt(printedDouble(rest));
        break;
    }
    return 0;
}
