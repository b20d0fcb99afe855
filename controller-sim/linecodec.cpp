/*
 * Encodes and decodes the percent-escaped words of protocol lines and splits lines into words. It
 * also renders raw bytes or decoded text as bounded, escaped strings for the log.
 */
#include "linecodec.h"

namespace LineCodec {

QByteArray percentEncode(const QString &text)
{
    return text.toUtf8().toPercentEncoding();
}

static int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QString percentDecode(const QByteArray &word)
{
    // Decoded by hand: a "%" without two hex digits after it stays as it is instead of
    // turning into a garbage byte.
    QByteArray bytes;
    bytes.reserve(word.size());
    for (qsizetype i = 0; i < word.size(); ++i) {
        // Both digits must exist: in "a%4" the "%" is the last-but-one byte and stays literal,
        // while "%41" becomes "A" and skips its two digits.
        if (word[i] == '%' && i + 2 < word.size()) {
            const int high = hexValue(word[i + 1]);
            const int low = hexValue(word[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes.append(char(high * 16 + low));
                i += 2;
                continue;
            }
        }
        bytes.append(word[i]);
    }
    // Bytes that are not valid UTF-8 become replacement characters here.
    return QString::fromUtf8(bytes);
}

QList<QByteArray> splitWords(const QByteArray &line)
{
    return line.split(' ');
}

QString printable(const QByteArray &bytes, int maxBytes)
{
    QString text;
    const qsizetype shown = qMin<qsizetype>(bytes.size(), maxBytes);
    for (qsizetype i = 0; i < shown; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // Backslash is escaped too, so a literal \x in the data cannot be mistaken for an escape;
        // a line feed shows as \x0a.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\')
            text += QLatin1Char(char(byte));
        else
            text += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
    }
    // The suffix gives the full size, not the number of bytes cut.
    if (shown < bytes.size())
        text += QStringLiteral("... (%1 bytes)").arg(bytes.size());
    return text;
}

QString quoted(const QString &text, qsizetype maxCharacters)
{
    QString result = QStringLiteral("\"");
    const qsizetype shown = qMin(text.size(), maxCharacters);
    for (qsizetype i = 0; i < shown; ++i) {
        const QChar c = text.at(i);
        if (c.isPrint() && c != QLatin1Char('\\') && c != QLatin1Char('"'))
            result += c;
        else
            result += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    result += QLatin1Char('"');
    if (shown < text.size())
        result += QStringLiteral("... (%1 characters)").arg(text.size());
    return result;
}

} // namespace LineCodec
