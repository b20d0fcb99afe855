// A channel setup document as the controller might send it, arbitrary bytes: parsed, read into a
// setup, written back, and shown through the value texts and the display range. Reading what was
// written gives the same document again.

#include "channelsetup.h"
#include "channelsetupdescriptor.h"
#include "fuzzcheck.h"
#include "units.h"

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Values a controller can send, those the value texts must survive included.
constexpr double values[] = {
    0, -0.0, 1, -1, 0.5, -0.5, 6.9, 3e9, -3e9, 2147483648.0, 1e308, -1e308, 5e-324, inf, -inf, nan,
};

QByteArray written(const ChannelSetup &setup)
{
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("channel"));
    document.appendChild(element);
    setup.toXml(element);
    return document.toByteArray();
}

void showValues(const ChannelSetup &setup)
{
    for (const double value : values) {
        setup.valueText(value);
        setup.valueTextWithUnit(value);
        setup.labelText(value);
        setup.displayValueText(value);
        setup.rawValueText(value);
        for (const double other : values)
            setup.displayRange(value, other);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::silenceMessages();
    units.init();
    channelSetupDescriptor.init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QDomDocument document;
    if (!document.setContent(
            QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size))))
        return 0;
    const QDomElement root = document.documentElement();
    if (root.isNull())
        return 0;

    ChannelSetup setup;
    setup.fromXml(root);
    showValues(setup);
    const QByteArray first = written(setup);

    QDomDocument again;
    FUZZ_CHECK(again.setContent(first));
    ChannelSetup reread;
    reread.fromXml(again.documentElement());
    showValues(reread);
    FUZZ_CHECK(written(reread) == first);
    return 0;
}
