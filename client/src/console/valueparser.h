#pragma once

#include <QByteArrayView>
#include <optional>

namespace Protocol {

// A channel value, read exactly as QByteArray::toDouble reads it: the same words are accepted
// (white space at either end, signs, exponents, "nan" and "inf", no decimal comma; overflow and
// underflow to zero refused) and the same bits come back. The plain decimal forms a controller
// writes take a fast path; every other word is left to Qt itself.
std::optional<double> parseChannelValue(QByteArrayView word);

// The fast path alone: a value for a plain decimal word ("42", "-0.25", "3.1e-05", white space
// at either end), identical to what Qt reads. Nothing for any other word, which is not a refusal,
// only a word that Qt has to judge.
std::optional<double> parsePlainDecimal(QByteArrayView word);

} // namespace Protocol
