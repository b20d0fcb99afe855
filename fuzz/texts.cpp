// The small text parsers: percent decoding, size parsing, quoted splitting, the label text form.
// The first byte picks the parser, the rest is its input.

#include "channelsetup.h"
#include "fuzzcheck.h"
#include "protocol.h"
#include "tools.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstring>

namespace {
void percentDecoding(const QByteArray &bytes)
{
    const QByteArray decoded = Protocol::percentDecode(bytes);
    FUZZ_CHECK(decoded.size() <= bytes.size());
    // Whatever the bytes, encoding them and decoding again gives them back.
    FUZZ_CHECK(Protocol::percentDecode(bytes.toPercentEncoding()) == bytes);
    FUZZ_CHECK(Protocol::percentDecode(Protocol::percentEncode(QString::fromUtf8(bytes)))
               == QString::fromUtf8(bytes).toUtf8());
}

void sizeParsing(const QByteArray &bytes)
{
    // The aspect is taken raw from the input, NaN, infinities and denormals included.
    float aspect = 0;
    if (bytes.size() >= int(sizeof aspect))
        std::memcpy(&aspect, bytes.constData(), sizeof aspect);
    const QString text = QString::fromUtf8(bytes.mid(sizeof aspect));
    const QSize size = Tools::parseSize(text, aspect);
    FUZZ_CHECK(size == QSize(-1, -1) || text.count(QLatin1Char(',')) == 1);
}

void quotedSplitting(const QByteArray &bytes)
{
    const QChar separator = bytes.isEmpty() ? QChar(u',') : QChar(char16_t(uchar(bytes[0])));
    const QString text = QString::fromUtf8(bytes.mid(1));
    const QStringList parts = Tools::splitQuoted(text, separator);
    FUZZ_CHECK(!parts.isEmpty());
    for (const QString &part : parts) {
        FUZZ_CHECK(part == part.trimmed());
        FUZZ_CHECK(!part.contains(QLatin1Char('"')));
    }
}

void labelText(const QByteArray &bytes)
{
    const QMap<int, QString> labels = ChannelSetup::labelsFromText(QString::fromUtf8(bytes));
    for (auto entry = labels.cbegin(); entry != labels.cend(); ++entry)
        FUZZ_CHECK(!entry.value().isEmpty() && !entry.value().contains(QLatin1Char('\n')));
    // What was read survives writing and reading again.
    FUZZ_CHECK(ChannelSetup::labelsFromText(ChannelSetup::labelsToText(labels)) == labels);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 4) {
    case 0:
        percentDecoding(rest);
        break;
    case 1:
        sizeParsing(rest);
        break;
    case 2:
        quotedSplitting(rest);
        break;
    case 3:
        labelText(rest);
        break;
    }
    return 0;
}
