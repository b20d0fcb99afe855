// Milliseconds to take in one channel setup document as the window does (the bounds check with
// the Base64 decoding, the document tree, the setup read from it), for documents at each bound of
// what a setup document holds, beside a baseline measured in the same run: one QXmlStreamReader
// pass over the decoded bytes that reads every attribute the setup reads, into a setup of its own.
// The check alone is given too. Each document's contenders run in alternating rounds, in a
// rotating order, so that load from elsewhere on the machine falls on all of them; each figure is
// the median of the rounds with its spread, each ratio the median of the rounds' ratios.
//   bench_setupparse [rounds (21)] [parses per round (3)]

#include "channelsetup.h"
#include "channelsetupdescriptor.h"
#include "protocollimits.h"
#include "setupdocumentcheck.h"
#include "units.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QDomElement>
#include <QElapsedTimer>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace {
namespace Limits = Protocol::Limits;

// The attributes a real enumerated setup carries, as the controller writes them.
const QByteArray realAttributes
    = " groupId=\"1\" displayName=\"Operating mode\" autorangeMin=\"0\" autorangeMax=\"0\""
      " rangeMin=\"0\" rangeMax=\"8191\" minAutorangeSpan=\"1\" decimals=\"0\" warningLow=\"0\""
      " warningHigh=\"8000\" alarmLow=\"0\" alarmHigh=\"8100\" alarmDelay=\"0.5\""
      " unitType=\"29\" unit=\"\" filter=\"0\" sampling=\"1\" color=\"#3366cc\" hide=\"0\""
      " timeOffset=\"0\" comment=\"mode of the bench\" bins=\"\"";
constexpr int realAttributeCount = 22;

// count attributes that no setup reads, named apart from every other.
QByteArray extraAttributes(int count)
{
    QByteArray list;
    for (int i = 0; i < count; ++i)
        list += " x" + QByteArray::number(i) + "=\"" + QByteArray::number(i * 7) + '"';
    return list;
}

QByteArray label(int value, int extra = 0)
{
    return "<label value=\"" + QByteArray::number(value) + "\" text=\"State "
        + QByteArray::number(value) + '"' + extraAttributes(extra) + "/>";
}

QByteArray setupWith(int rootExtra, const QByteArray &children)
{
    return "<channelSetup" + realAttributes + extraAttributes(rootExtra) + '>' + children
        + "</channelSetup>";
}

struct Document
{
    QByteArray name;
    QByteArray base64;
};

std::vector<Document> documentsAtTheBounds()
{
    const int wide = Limits::setupElementAttributes;
    std::vector<Document> documents;
    const auto add = [&documents](const QByteArray &name, const QByteArray &xml) {
        documents.push_back({ name, xml.toBase64() });
    };

    // An enumeration with a label for every element it may hold.
    QByteArray labels;
    for (int i = 1; i < Limits::setupDocumentElements; ++i)
        labels += label(i);
    add(QByteArray::number(Limits::setupDocumentElements) + " elements, labels",
        setupWith(0, labels));

    add("one element of " + QByteArray::number(wide) + " attributes",
        setupWith(wide - realAttributeCount, QByteArray()));

    // Every attribute on elements as wide as allowed.
    QByteArray wideLabels;
    const int wideElements = int(Limits::setupDocumentAttributes / wide);
    for (int i = 1; i < wideElements; ++i)
        wideLabels += label(i, wide - 2);
    add(QByteArray::number(Limits::setupDocumentAttributes) + " attributes, "
            + QByteArray::number(wide) + " per element",
        setupWith(wide - realAttributeCount, wideLabels));

    // Every bound at once: as deep, as many elements and attributes as allowed, the widest
    // elements as many as the attribute bound leaves room for.
    QByteArray mix = QByteArray("<g>").repeated(Limits::setupDocumentDepth - 2) + "<g/>"
        + QByteArray("</g>").repeated(Limits::setupDocumentDepth - 2);
    qsizetype elements = 1 + Limits::setupDocumentDepth - 1;
    qsizetype attributes = wide;
    int value = 1;
    const auto labelsLeft = [&] { return Limits::setupDocumentElements - elements; };
    while (attributes + wide + 2 * (labelsLeft() - 1) <= Limits::setupDocumentAttributes) {
        mix += label(value++, wide - 2);
        ++elements;
        attributes += wide;
    }
    const qsizetype rest = Limits::setupDocumentAttributes - attributes - 2 * (labelsLeft() - 1);
    mix += label(value++, int(rest - 2));
    ++elements;
    while (labelsLeft() > 0) {
        mix += label(value++);
        ++elements;
    }
    QByteArray all = setupWith(wide - realAttributeCount, mix);
    add("every bound at once", all);
    // The same, and as large as allowed: the rest is the setup's comment, which it keeps.
    const QByteArray comment = "comment=\"";
    all.insert(all.indexOf(comment) + comment.size(),
               QByteArray(Limits::setupDocumentBytes - all.size(), 'c'));
    add("every bound at once, 1 MiB", all);
    return documents;
}

// The window's path: the bounds check with the decoding, the tree, the setup.
bool readAsTheClientDoes(const QByteArray &base64, ChannelSetup &setup)
{
    const std::optional<QByteArray> bytes = Protocol::decodeSetupDocument(base64);
    if (!bytes)
        return false;
    QDomDocument document;
    document.setContent(*bytes);
    const QDomElement root = document.documentElement();
    if (root.isNull())
        return false;
    setup.fromXml(root);
    return true;
}

bool checkOnly(const QByteArray &base64, ChannelSetup &)
{
    return Protocol::decodeSetupDocument(base64).has_value();
}

// The baseline: what the setup reads, taken from one stream-reader pass over the decoded bytes.
class StreamSetupReader
{
public:
    explicit StreamSetupReader(ChannelSetup &target) : setup(target) { }

    bool read(const QByteArray &base64)
    {
        QXmlStreamReader reader(QByteArray::fromBase64(base64));
        int depth = 0;
        while (!reader.atEnd()) {
            switch (reader.readNext()) {
            case QXmlStreamReader::StartElement:
                ++depth;
                if (depth == 1)
                    readRoot(reader.attributes());
                else if (depth == 2 && reader.name() == labelElement)
                    readLabel(reader.attributes());
                else if (depth == 2 && reader.name() == colorStepElement)
                    readColorStep(reader.attributes());
                break;
            case QXmlStreamReader::EndElement:
                --depth;
                break;
            default:
                break;
            }
        }
        setup.normalize();
        return !reader.hasError();
    }

private:
    static int integer(QStringView text)
    {
        bool ok = false;
        const int value = text.toInt(&ok, 10);
        return ok ? value : 0;
    }
    static double number(QStringView text)
    {
        bool ok = false;
        const double value = text.toDouble(&ok);
        return ok ? value : 0;
    }

    QStringView field(const QXmlStreamAttributes &attributes, ChannelSetupField f) const
    {
        return attributes.value(channelSetupDescriptor.fieldKey(f));
    }

    void readRoot(const QXmlStreamAttributes &a)
    {
        using F = ChannelSetupField;
        setup.groupId = integer(field(a, F::groupId));
        setup.displayName = field(a, F::displayName).toString();
        if (a.hasAttribute(autorangeAttribute)) {
            setup.autorangeMin = setup.autorangeMax = integer(a.value(autorangeAttribute)) != 0;
        } else {
            setup.autorangeMin = integer(field(a, F::autorangeMin)) != 0;
            setup.autorangeMax = integer(field(a, F::autorangeMax)) != 0;
        }
        setup.rangeMin = number(field(a, F::rangeMin));
        setup.rangeMax = number(field(a, F::rangeMax));
        setup.minAutorangeSpan = number(field(a, F::minAutorangeSpan));
        setup.decimals = integer(field(a, F::decimals));
        setup.warningLow = number(field(a, F::warningLow));
        setup.warningHigh = number(field(a, F::warningHigh));
        setup.alarmLow = number(field(a, F::alarmLow));
        setup.alarmHigh = number(field(a, F::alarmHigh));
        setup.alarmDelay = number(field(a, F::alarmDelay));
        setup.unitType = Quantity(integer(field(a, F::unitType)));
        setup.unit = units.unit(setup.unitType, field(a, F::unit).toString());
        setup.filter = number(field(a, F::filter));
        if (a.hasAttribute(channelSetupDescriptor.fieldKey(F::sampling)))
            setup.sampling = integer(field(a, F::sampling));
        setup.color = QColor::fromString(field(a, F::color));
        setup.hide = integer(field(a, F::hide)) != 0;
        setup.timeOffset = number(field(a, F::timeOffset));
        setup.comment = field(a, F::comment).toString();
        setup.bins.clear();
    }

    void readLabel(const QXmlStreamAttributes &a)
    {
        setup.labels.insert(integer(a.value(valueAttribute)), a.value(textAttribute).toString());
    }

    void readColorStep(const QXmlStreamAttributes &a)
    {
        setup.colorSteps.append({ integer(a.value(typeAttribute)), number(a.value(valueAttribute)),
                                  QColor::fromString(a.value(colorAttribute)) });
    }

    inline static const QString labelElement = QStringLiteral("label");
    inline static const QString colorStepElement = QStringLiteral("colorStep");
    inline static const QString autorangeAttribute = QStringLiteral("autorange");
    inline static const QString valueAttribute = QStringLiteral("value");
    inline static const QString textAttribute = QStringLiteral("text");
    inline static const QString typeAttribute = QStringLiteral("type");
    inline static const QString colorAttribute = QStringLiteral("color");
    ChannelSetup &setup;
};

bool readWithStream(const QByteArray &base64, ChannelSetup &setup)
{
    return StreamSetupReader(setup).read(base64);
}

QByteArray written(const ChannelSetup &setup)
{
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("channelSetup"));
    document.appendChild(element);
    setup.toXml(element);
    return document.toByteArray();
}

struct Contender
{
    const char *name;
    bool (*read)(const QByteArray &base64, ChannelSetup &setup);
};

const Contender contenders[] = {
    { "client: check + QDomDocument + fromXml", &readAsTheClientDoes },
    { "baseline: one QXmlStreamReader pass", &readWithStream },
    { "the check alone (decodeSetupDocument)", &checkOnly },
};
constexpr int contenderCount = int(std::size(contenders));

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The spread as the range between the quartiles, with the extremes beside it.
void printFigure(const char *label, const std::vector<double> &values)
{
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    std::printf("  %-40s median %8.3f  quartiles %8.3f-%8.3f  range %8.3f-%8.3f\n", label,
                median(sorted), sorted[n / 4], sorted[(3 * n) / 4], sorted.front(), sorted.back());
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 21;
    const int parses = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 3;
    units.init();
    channelSetupDescriptor.init();

    std::printf("%d rounds of %d parses, milliseconds per document:\n", rounds, parses);
    for (const Document &document : documentsAtTheBounds()) {
        // Each document must sit at its bounds and pass, and both readers must make the same
        // setup of it, or the figures compare different work.
        const QByteArray bytes = QByteArray::fromBase64(document.base64);
        const Protocol::MarkupCounts counts = Protocol::countMarkup(
            bytes,
            { Limits::setupDocumentDepth, Limits::setupDocumentElements,
              Limits::setupElementAttributes, Limits::setupDocumentAttributes });
        ChannelSetup fromTree;
        ChannelSetup fromStream;
        if (!readAsTheClientDoes(document.base64, fromTree)
            || !readWithStream(document.base64, fromStream)
            || written(fromTree) != written(fromStream)) {
            std::fprintf(stderr, "%s: the readers disagree or the document is refused\n",
                         document.name.constData());
            return 1;
        }
        std::printf("%s: %lld bytes, depth %d, %lld elements, at most %lld attributes on one, "
                    "%lld in all, %lld labels\n",
                    document.name.constData(), static_cast<long long>(bytes.size()), counts.depth,
                    static_cast<long long>(counts.elements),
                    static_cast<long long>(counts.mostAttributes),
                    static_cast<long long>(counts.attributes),
                    static_cast<long long>(fromTree.labels.size()));

        std::vector<double> milliseconds[contenderCount];
        std::vector<double> ratio;
        for (int round = 0; round < rounds; ++round) {
            double thisRound[contenderCount] = {};
            for (int k = 0; k < contenderCount; ++k) {
                const int c = (round + k) % contenderCount;
                QElapsedTimer timer;
                timer.start();
                for (int i = 0; i < parses; ++i) {
                    ChannelSetup setup;
                    contenders[c].read(document.base64, setup);
                }
                thisRound[c] = double(timer.nsecsElapsed()) / 1e6 / parses;
                milliseconds[c].push_back(thisRound[c]);
            }
            ratio.push_back(thisRound[0] / thisRound[1]);
        }
        for (int c = 0; c < contenderCount; ++c)
            printFigure(contenders[c].name, milliseconds[c]);
        printFigure("ratio client / baseline (per round)", ratio);
    }
    return 0;
}
