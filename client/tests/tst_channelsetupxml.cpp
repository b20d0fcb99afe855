/*
 * Tests how ChannelSetup reads its settings from an XML element with fromXml, writes them with
 * toXml, and converts its label map to and from text. Most tests read an attribute string through
 * ReadSetup and check the field it lands in after parsing and normalisation. The round-trip tests
 * write a setup, serialise the document to text, reparse it, and compare the fields. initTestCase
 * must run first because reading and writing depend on the global units table and
 * channelSetupDescriptor. Each slot ending in _data feeds rows to the slot of the same name
 * without the suffix.
 */
#include "channelsetup.h"
#include "channelsetupdescriptor.h"

#include <QDomDocument>
#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <limits>

namespace {

// Expected value for limits written or read as "inf" and "-inf". A new setup's warning and alarm
// limits default to these infinities.
constexpr double infinity = std::numeric_limits<double>::infinity();

// The root element of an XML text; the reader takes any element name.
QDomElement parse(QDomDocument &document, const QString &xml)
{
    // If the text does not parse, the document stays empty and documentElement() returns a null
    // element. The test then reads that null element, so a broken row fails on its values rather
    // than here.
    if (!document.setContent(xml))
        qWarning() << "test document does not parse:" << xml;
    return document.documentElement();
}

// A new setup read from one element, as the channel page makes it.
struct ReadSetup
{
    // The setup is constructed with its defaults, and the read happens inside the constructor.
    // This gives every data row a fresh setup, so no earlier row can leak into it.
    explicit ReadSetup(const QString &xml)
    {
        QDomDocument document;
        setup.fromXml(parse(document, xml));
    }
    ChannelSetup setup;
};

// Writes `setup` into a fresh element and reads it into a new setup.
void roundTrip(const ChannelSetup &setup, ChannelSetup &result, QDomDocument &document)
{
    // The element becomes the document root, so document.toString() below serialises exactly what
    // toXml wrote.
    QDomElement element = document.createElement("setup");
    document.appendChild(element);
    setup.toXml(element);
    // Through the text form, as it travels.
    QDomDocument reread;
    // QVERIFY returns only from this helper. If the reparse fails, the calling test still
    // continues and its comparisons run against an unread result.
    QVERIFY(reread.setContent(document.toString()));
    result.fromXml(reread.documentElement());
}

} // namespace

// QtTest runs initTestCase first, then each test slot in declaration order. A slot with a _data
// partner runs once per row.
class ChannelSetupXmlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void integerForm_data();
    void integerForm();
    void flagForm_data();
    void flagForm();
    void numberForm_data();
    void numberForm();
    void colourForm_data();
    void colourForm();
    void autorange_data();
    void autorange();
    void unitLookup_data();
    void unitLookup();
    void emptyElement();
    void sampling();
    void labelChildren();
    void colorStepChildren();
    void readEmitsOnceAndNormalises();
    void roundTrip_data();
    void roundTrip();
    void writtenForms();
    void labelsWrittenOnlyForLabelledQuantities_data();
    void labelsWrittenOnlyForLabelledQuantities();
    void writerKeepsExistingChildren();
    void labelsToText();
    void labelsFromText_data();
    void labelsFromText();
};

void ChannelSetupXmlTest::initTestCase()
{
    // Both globals are used by fromXml and toXml, and the tests also use units directly through
    // fallbackUnit, unit() and defaultUnit(). They have to be ready before any of that.
    units.init();
    channelSetupDescriptor.init();
}

void ChannelSetupXmlTest::integerForm_data()
{
    QTest::addColumn<QString>("decimals");
    QTest::addColumn<int>("expected");
    // Read through groupId's sibling "decimals" (clamped to -10..10 by normalisation afterwards).
    QTest::newRow("plain") << "3" << 3;
    QTest::newRow("negative") << "-4" << -4;
    // Only a whole decimal integer with an optional sign and surrounding spaces is accepted. A
    // fraction, an exponent, hex, trailing text, an empty value or a value outside int all read as
    // 0.
    QTest::newRow("plus sign") << "+2" << 2;
    QTest::newRow("surrounding spaces") << " 5 " << 5;
    QTest::newRow("fraction") << "1.0" << 0;
    QTest::newRow("exponent") << "1e3" << 0;
    QTest::newRow("hex") << "0x5" << 0;
    QTest::newRow("trailing text") << "5abc" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("beyond 32 bits") << "2147483648" << 0;
    QTest::newRow("below 32 bits") << "-2147483649" << 0;
    // 2147483647 fits in an int and parses, then normalisation clamps it to the upper limit of 10.
    QTest::newRow("clamped") << "2147483647" << 10;
}

void ChannelSetupXmlTest::integerForm()
{
    QFETCH(QString, decimals);
    ReadSetup read(QStringLiteral("<s decimals=\"%1\" unitType=\"1\"/>").arg(decimals));
    QTEST(read.setup.decimals, "expected");
}

void ChannelSetupXmlTest::flagForm_data()
{
    QTest::addColumn<QString>("hide");
    QTest::addColumn<bool>("expected");
    // Any nonzero integer sets the flag. Text that is not an integer, such as "true", reads as
    // false instead of being interpreted.
    QTest::newRow("1") << "1" << true;
    QTest::newRow("2") << "2" << true;
    QTest::newRow("-1") << "-1" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("word true") << "true" << false;
    QTest::newRow("empty") << "" << false;
}

void ChannelSetupXmlTest::flagForm()
{
    QFETCH(QString, hide);
    ReadSetup read(QStringLiteral("<s hide=\"%1\"/>").arg(hide));
    QTEST(read.setup.hide, "expected");
}

void ChannelSetupXmlTest::numberForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    // The text must be a complete double in C-locale form. "inf" and "-inf" are accepted. A
    // decimal comma, trailing text or an empty value reads as 0. An overflowing exponent such as
    // 1e400 also reads as 0, not infinity.
    QTest::newRow("plain") << "2.5" << 2.5;
    QTest::newRow("exponent") << "-1E5" << -1e5;
    QTest::newRow("leading point") << ".5" << 0.5;
    QTest::newRow("infinity") << "inf" << infinity;
    QTest::newRow("minus infinity") << "-inf" << -infinity;
    QTest::newRow("comma") << "1,5" << 0.0;
    QTest::newRow("trailing text") << "1.5abc" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("overflow") << "1e400" << 0.0;
}

void ChannelSetupXmlTest::numberForm()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    ReadSetup read(QStringLiteral("<s timeOffset=\"%1\"/>").arg(text));
    // Exact == is used here instead of QCOMPARE's fuzzy double comparison. With ==, infinities
    // match only infinities of the same sign, and the message prints the actual value to 17
    // significant digits.
    QVERIFY2(read.setup.timeOffset == expected, QByteArray::number(read.setup.timeOffset, 'g', 17));
}

void ChannelSetupXmlTest::colourForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("expected");
    // Accepted forms are #RRGGBB in either case, #AARRGGBB (here alpha 0x80 = 128), and SVG colour
    // names. Text without a leading '#', with a leading space, or in rgb() form gives an invalid
    // QColor.
    QTest::newRow("rrggbb") << "#ff8000" << QColor(255, 128, 0);
    QTest::newRow("upper case") << "#FF8000" << QColor(255, 128, 0);
    QTest::newRow("with alpha") << "#80ff0000" << QColor(255, 0, 0, 128);
    QTest::newRow("svg name") << "steelblue" << QColor("steelblue");
    QTest::newRow("no hash") << "ff8000" << QColor();
    QTest::newRow("spaces") << " #ff8000" << QColor();
    QTest::newRow("rgb function") << "rgb(255,0,0)" << QColor();
    QTest::newRow("empty") << "" << QColor();
}

void ChannelSetupXmlTest::colourForm()
{
    QFETCH(QString, text);
    QFETCH(QColor, expected);
    ReadSetup read(QStringLiteral("<s color=\"%1\"/>").arg(text));
    QCOMPARE(read.setup.color, expected);
    QCOMPARE(read.setup.color.isValid(), expected.isValid());
}

void ChannelSetupXmlTest::autorange_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<bool>("expectedMin");
    QTest::addColumn<bool>("expectedMax");
    // When an "autorange" attribute is present, it sets both flags and the separate attributes are
    // ignored. Only the exact text "1" means true, so "", "0" and "yes" all clear both flags.
    QTest::newRow("autorange 1 wins")
        << "autorange=\"1\" autorangeMin=\"0\" autorangeMax=\"0\"" << true << true;
    QTest::newRow("autorange 0 wins")
        << "autorange=\"0\" autorangeMin=\"1\" autorangeMax=\"1\"" << false << false;
    QTest::newRow("autorange empty")
        << "autorange=\"\" autorangeMin=\"1\" autorangeMax=\"1\"" << false << false;
    QTest::newRow("autorange yes") << "autorange=\"yes\" autorangeMin=\"1\"" << false << false;
    // Without "autorange", each of autorangeMin and autorangeMax is read as its own flag. With no
    // attributes at all, both flags end up false.
    QTest::newRow("separate") << "autorangeMin=\"1\" autorangeMax=\"0\"" << true << false;
    QTest::newRow("none") << "" << false << false;
}

void ChannelSetupXmlTest::autorange()
{
    QFETCH(QString, attributes);
    ReadSetup read(QStringLiteral("<s %1/>").arg(attributes));
    QTEST(read.setup.autorangeMin, "expectedMin");
    QTEST(read.setup.autorangeMax, "expectedMax");
}

void ChannelSetupXmlTest::unitLookup_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("expectedQuantity");
    QTest::addColumn<QString>("expectedSymbol");
    // The symbol is looked up among the units of the given quantity. The match is case-sensitive
    // and aliases are not accepted. A symbol that does not match gives that quantity's default
    // unit: km/h for speed (2) and the empty symbol for quantity 10.
    QTest::newRow("speed mph") << "unitType=\"2\" unit=\"mph\"" << 2 << "mph";
    QTest::newRow("case-sensitive") << "unitType=\"2\" unit=\"MPH\"" << 2 << "km/h";
    QTest::newRow("alias not accepted") << "unitType=\"2\" unit=\"kph\"" << 2 << "km/h";
    // A unit without a valid quantity resolves to quantity 0 with an empty symbol. This applies
    // whether unitType is missing or out of range, as with 77.
    QTest::newRow("unit without quantity") << "unit=\"mph\"" << 0 << "";
    QTest::newRow("empty symbol of fraction") << "unitType=\"10\" unit=\"\"" << 10 << "";
    QTest::newRow("missing unit of fraction") << "unitType=\"10\"" << 10 << "";
    QTest::newRow("missing unit of speed") << "unitType=\"2\"" << 2 << "km/h";
    QTest::newRow("quantity outside") << "unitType=\"77\" unit=\"mph\"" << 0 << "";
    QTest::newRow("unicode symbol") << QString::fromUtf16(u"unitType=\"26\" unit=\"k\u03A9\"") << 26
                                    << QString::fromUtf16(u"k\u03A9");
    QTest::newRow("ohm sign is not omega")
        << QString::fromUtf16(u"unitType=\"26\" unit=\"k\u2126\"") << 26
        << QString::fromUtf16(u"\u03A9");
}

void ChannelSetupXmlTest::unitLookup()
{
    QFETCH(QString, attributes);
    QFETCH(int, expectedQuantity);
    QFETCH(QString, expectedSymbol);
    ReadSetup read(QStringLiteral("<s %1/>").arg(attributes));
    // unit is dereferenced without a check. Every row, including the fallback cases, expects a
    // unit to be set.
    QCOMPARE(read.setup.unit->symbol, expectedSymbol);
    QCOMPARE(int(read.setup.unit->quantity), expectedQuantity);
}

void ChannelSetupXmlTest::emptyElement()
{
    // A null element and an element with no attributes must produce the same state. Both are read
    // into a setup that was first given non-default values, which shows the read overwrites fields
    // rather than keeping them.
    for (const bool null : { false, true }) {
        ChannelSetup setup;
        setup.displayName = "old";
        setup.comment = "old";
        setup.color = Qt::red;
        setup.hide = true;
        setup.bins = { 1 };
        setup.slot_setQuantity(Speed);
        QDomDocument document;
        setup.fromXml(null ? QDomElement() : parse(document, "<s/>"));
        QVERIFY(!setup.autorangeMin);
        QVERIFY(!setup.autorangeMax);
        QCOMPARE(setup.displayName, QString());
        QCOMPARE(setup.comment, QString());
        QVERIFY(!setup.color.isValid());
        QVERIFY(!setup.hide);
        QVERIFY(setup.bins.isEmpty());
        QCOMPARE(setup.unitType, None);
        QCOMPARE(setup.unit, units.fallbackUnit);
        // Missing limits read as 0, not as the infinite defaults of a new setup.
        QCOMPARE(setup.warningLow, 0.0);
        QCOMPARE(setup.warningHigh, 0.0);
        QCOMPARE(setup.alarmLow, 0.0);
        QCOMPARE(setup.alarmHigh, 0.0);
        // sampling is not pre-filled, and a missing attribute keeps the current value, so this is
        // a new setup's default of 1.
        QCOMPARE(setup.sampling, 1);
        QVERIFY(setup.labels.isEmpty());
        QVERIFY(setup.colorSteps.isEmpty());
    }
}

void ChannelSetupXmlTest::sampling()
{
    // One setup is reused for all four reads, so each expectation depends on the value left by the
    // read before it. Calling setContent on the same document replaces its previous content.
    ChannelSetup setup;
    setup.sampling = 5;
    QDomDocument document;
    setup.fromXml(parse(document, "<s/>"));
    QCOMPARE(setup.sampling, 5); // absent: kept
    setup.fromXml(parse(document, "<s sampling=\"x\"/>"));
    QCOMPARE(setup.sampling, 0); // present but malformed: 0
    setup.fromXml(parse(document, "<s sampling=\"3\" unitType=\"35\"/>"));
    QCOMPARE(setup.sampling, 0); // normalised away for integer channels
    setup.fromXml(parse(document, "<s sampling=\"3\"/>"));
    QCOMPARE(setup.sampling, 3);
}

void ChannelSetupXmlTest::labelChildren()
{
    ChannelSetup setup;
    // Labels read from children are merged into the existing map. Key 7 survives, and key 1 is
    // overwritten.
    setup.labels = { { 7, "kept" }, { 1, "replaced" } };
    QDomDocument document;
    setup.fromXml(parse(document,
                        "<s unitType=\"29\">"
                        "<label value=\"1\" text=\"first\"/>"
                        "<label value=\"1\" text=\"second\"/>"
                        "<label value=\"x\" text=\"malformed\"/>"
                        "<label text=\"missing\"/>"
                        "<label value=\"2\"/>"
                        "<Label value=\"3\" text=\"wrong case\"/>"
                        "<group><label value=\"4\" text=\"too deep\"/></group>"
                        "</s>"));
    // Reading the children in order gives this map. The two value 1 labels leave the later text,
    // "second". value "x" is dropped entirely. A missing value reads as key 0, and a missing text
    // reads as "". The wrong-case <Label> and the label nested inside <group> are not read.
    const QMap<int, QString> expected {
        { 0, "missing" }, { 1, "second" }, { 2, "" }, { 7, "kept" }
    };
    QCOMPARE(setup.labels, expected);
}

void ChannelSetupXmlTest::colorStepChildren()
{
    ChannelSetup setup;
    // colorStep children are appended after the existing step instead of replacing the list. That
    // is why the size is 3 and index 0 is the pre-set step with type 9.
    setup.colorSteps = { { 9, 9.5, Qt::blue } };
    QDomDocument document;
    setup.fromXml(parse(document,
                        "<s>"
                        "<colorStep type=\"2\" value=\"1.5\" color=\"#00ff00\"/>"
                        "<colorStep/>"
                        "</s>"));
    QCOMPARE(setup.colorSteps.size(), 3);
    QCOMPARE(setup.colorSteps.at(0).type, 9);
    QCOMPARE(setup.colorSteps.at(1).type, 2);
    QCOMPARE(setup.colorSteps.at(1).value, 1.5);
    QCOMPARE(setup.colorSteps.at(1).color, QColor(0, 255, 0));
    // An empty <colorStep/> still adds a step, with type 0, value 0 and an invalid colour.
    QCOMPARE(setup.colorSteps.at(2).type, 0);
    QCOMPARE(setup.colorSteps.at(2).value, 0.0);
    QVERIFY(!setup.colorSteps.at(2).color.isValid());
}

void ChannelSetupXmlTest::readEmitsOnceAndNormalises()
{
    ChannelSetup setup;
    setup.key = "k";
    // The spy counts signal_setupChanged emissions. A full read, including normalisation, must
    // emit exactly one.
    QSignalSpy changed(&setup, &ChannelSetup::signal_setupChanged);
    QDomDocument document;
    // Normalisation changes these values. groupId 9 becomes 0. rangeMin 10 is lowered to rangeMax
    // 5. filter 7 becomes 2. The "bins" text is not read, so the pre-set key "k" and an empty bins
    // list remain.
    setup.fromXml(parse(document,
                        "<s groupId=\"9\" rangeMin=\"10\" rangeMax=\"5\" filter=\"7\" "
                        "bins=\"1,2,3\" key=\"ignored\"/>"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(setup.groupId, 0);
    QCOMPARE(setup.rangeMin, 5.0);
    QCOMPARE(setup.filter, 2.0);
    QVERIFY(setup.bins.isEmpty());
    QCOMPARE(setup.key, "k");
}

namespace {
// Fills every written field with values that stress the text form. The display name contains
// XML-special characters, non-ASCII letters, a tab and a newline. The numbers need 17 digits (0.1,
// 1/3, -0.30000000000000004), are very large (1e21) or are infinite. decimals is negative, and a
// colour step's value is -infinity.
ChannelSetup &filledSetup(ChannelSetup &setup)
{
    setup.groupId = 4;
    setup.displayName = QString::fromUtf16(u"\u00D6ltemp. <\u03C9> & \"q\" \u2469\t\n");
    setup.autorangeMin = false;
    setup.autorangeMax = true;
    setup.rangeMin = 0.1;
    setup.rangeMax = 1.0 / 3;
    setup.minAutorangeSpan = 1e-7;
    setup.decimals = -3;
    setup.warningLow = -infinity;
    setup.warningHigh = 1e21;
    setup.alarmLow = -0.30000000000000004;
    setup.alarmHigh = infinity;
    setup.alarmDelay = 2.5;
    setup.unitType = Temperature;
    // The unit comes from looking up the symbol "°F" within Temperature, so it must be one of that
    // quantity's units for the round trip to match.
    setup.unit = units.unit(Temperature, QString::fromUtf16(u"\u00B0F"));
    setup.filter = 0.7;
    setup.sampling = 12;
    setup.color = QColor(10, 20, 30);
    setup.hide = true;
    setup.timeOffset = -123456.789;
    setup.comment = "line1\nline2";
    setup.colorSteps = { { 1, 0.1, QColor(1, 2, 3) }, { -2, -infinity, QColor(4, 5, 6) } };
    return setup;
}
} // namespace

void ChannelSetupXmlTest::roundTrip_data()
{
    QTest::addColumn<int>("unitType");
    QTest::newRow("temperature") << 9;
    QTest::newRow("enumerated") << 29;
    QTest::newRow("bitfield") << 28;
}

void ChannelSetupXmlTest::roundTrip()
{
    QFETCH(int, unitType);
    ChannelSetup source;
    filledSetup(source);
    // Rows other than temperature switch to a label-carrying quantity with its default unit.
    // decimals, sampling and filter are set to 0. The labels include int's minimum value and a
    // text containing '=' signs.
    if (unitType != Temperature) {
        source.unitType = Quantity(unitType);
        source.unit = units.defaultUnit(source.unitType);
        source.decimals = 0;
        source.sampling = 0;
        source.filter = 0;
        // This is written as -2147483647 - 1 because 2147483648 does not fit in an int, so
        // "-2147483648" would negate a wider literal.
        source.labels = { { -2147483647 - 1, "min" }, { 0, "off" }, { 1, "=on=" } };
    }
    ChannelSetup copy;
    // The qualified ::roundTrip call reaches the helper in the unnamed namespace. The unqualified
    // name inside this member function would find the roundTrip test slot instead.
    QDomDocument document;
    ::roundTrip(source, copy, document);

    QCOMPARE(copy.groupId, source.groupId);
    QCOMPARE(copy.displayName, source.displayName);
    QCOMPARE(copy.autorangeMin, source.autorangeMin);
    QCOMPARE(copy.autorangeMax, source.autorangeMax);
    // Exact: 17 significant digits carry every double.
    for (const auto &[read, written] : { std::pair { copy.rangeMin, source.rangeMin },
                                         { copy.rangeMax, source.rangeMax },
                                         { copy.minAutorangeSpan, source.minAutorangeSpan },
                                         { copy.warningLow, source.warningLow },
                                         { copy.warningHigh, source.warningHigh },
                                         { copy.alarmLow, source.alarmLow },
                                         { copy.alarmHigh, source.alarmHigh },
                                         { copy.alarmDelay, source.alarmDelay },
                                         { copy.filter, source.filter },
                                         { copy.timeOffset, source.timeOffset } })
        QVERIFY2(read == written,
                 QByteArray::number(read, 'g', 17) + " != " + QByteArray::number(written, 'g', 17));
    // -3 lies inside the -10..10 clamp range, so it comes back unchanged.
    QCOMPARE(copy.decimals, source.decimals);
    QCOMPARE(copy.unitType, source.unitType);
    QCOMPARE(copy.unit, source.unit);
    QCOMPARE(copy.sampling, source.sampling);
    QCOMPARE(copy.color, source.color);
    QCOMPARE(copy.hide, source.hide);
    QCOMPARE(copy.comment, source.comment);
    QCOMPARE(copy.labels, source.labels);
    QCOMPARE(copy.colorSteps.size(), 2);
    QCOMPARE(copy.colorSteps.at(0).type, 1);
    QCOMPARE(copy.colorSteps.at(0).value, 0.1);
    QCOMPARE(copy.colorSteps.at(0).color, QColor(1, 2, 3));
    QCOMPARE(copy.colorSteps.at(1).type, -2);
    QCOMPARE(copy.colorSteps.at(1).value, -infinity);
}

void ChannelSetupXmlTest::writtenForms()
{
    ChannelSetup setup;
    // A new setup with only a few fields changed, written over an element that already holds stale
    // "bins" and "rangeMin" values. The assertions below check that both stale attributes are
    // overwritten.
    setup.rangeMin = 0.1;
    setup.rangeMax = 1;
    setup.color = QColor(255, 0, 0, 128);
    setup.bins = { 1, 2 };
    setup.autorangeMax = false;
    QDomDocument document;
    QDomElement element = document.createElement("anything");
    element.setAttribute("bins", "stale");
    element.setAttribute("rangeMin", "stale");
    setup.toXml(element);

    // Doubles are written with 17 significant digits, so 0.1 appears as 0.10000000000000001. 1
    // still appears as "1", without trailing zeros.
    QCOMPARE(element.attribute("rangeMin"), "0.10000000000000001");
    QCOMPARE(element.attribute("rangeMax"), "1");
    QCOMPARE(element.attribute("warningLow"), "-inf");
    QCOMPARE(element.attribute("alarmHigh"), "inf");
    QCOMPARE(element.attribute("autorangeMin"), "1");
    QCOMPARE(element.attribute("autorangeMax"), "0");
    QCOMPARE(element.attribute("hide"), "0");
    // The alpha of 128 set above is dropped, so reading this back would give an opaque colour.
    QCOMPARE(element.attribute("color"), "#ff0000"); // alpha is not written
    QCOMPARE(element.attribute("sampling"), "1");
    QCOMPARE(element.attribute("unitType"), "0");
    QVERIFY(element.hasAttribute("unit"));
    QCOMPARE(element.attribute("unit"), "");
    QVERIFY(element.hasAttribute("bins"));
    QCOMPARE(element.attribute("bins"), ""); // no text form for bins
    QVERIFY(!element.hasAttribute("autorange"));
    QVERIFY(!element.hasAttribute("key"));
    QVERIFY(!element.hasAttribute("labels"));
    QVERIFY(!element.hasAttribute("alarmGate"));
    // The 22 attributes include the two that were pre-set, since they are overwritten rather than
    // added. None of autorange, key, labels or alarmGate is among them.
    QCOMPARE(element.attributes().count(), 22);

    // A setup without a colour comes back as opaque black.
    ChannelSetup colourless;
    ChannelSetup copy;
    QDomDocument second;
    ::roundTrip(colourless, copy, second);
    // A new setup's invalid colour is written as "#000000", so after the reparse it is a valid
    // opaque black rather than invalid.
    QCOMPARE(second.documentElement().attribute("color"), "#000000");
    QCOMPARE(copy.color, QColor(0, 0, 0));
    QVERIFY(copy.color.isValid());

    QDomElement null;
    // Writing into a null element must be tolerated, and the element stays null.
    setup.toXml(null);
    QVERIFY(null.isNull());
}

void ChannelSetupXmlTest::labelsWrittenOnlyForLabelledQuantities_data()
{
    QTest::addColumn<int>("unitType");
    QTest::addColumn<int>("expectedLabels");
    // Labels are written only for bitfield (28) and enumerated (29). The other quantities write no
    // label children even though the map is filled.
    QTest::newRow("logic") << 30 << 0;
    QTest::newRow("bitfield") << 28 << 2;
    QTest::newRow("enumerated") << 29 << 2;
    QTest::newRow("integer") << 35 << 0;
    QTest::newRow("none") << 0 << 0;
}

void ChannelSetupXmlTest::labelsWrittenOnlyForLabelledQuantities()
{
    QFETCH(int, unitType);
    QFETCH(int, expectedLabels);
    ChannelSetup setup;
    setup.slot_setQuantity(Quantity(unitType));
    setup.labels = { { 2, "b" }, { -1, "a" } };
    QDomDocument document;
    QDomElement element = document.createElement("s");
    setup.toXml(element);
    // elementsByTagName searches all descendants, not just direct children.
    const QDomNodeList children = element.elementsByTagName("label");
    QCOMPARE(children.count(), expectedLabels);
    if (expectedLabels) {
        // Ascending order of value.
        QCOMPARE(children.at(0).toElement().attribute("value"), "-1");
        QCOMPARE(children.at(0).toElement().attribute("text"), "a");
        QCOMPARE(children.at(1).toElement().attribute("value"), "2");
    }
}

void ChannelSetupXmlTest::writerKeepsExistingChildren()
{
    ChannelSetup setup;
    setup.colorSteps = { { 1, 2, Qt::green } };
    QDomDocument document;
    QDomElement element = document.createElement("s");
    // toXml does not clear existing children. The pre-existing child stays first, and the new
    // colorStep is appended after it.
    element.appendChild(document.createElement("existing"));
    setup.toXml(element);
    QCOMPARE(element.firstChildElement().tagName(), "existing");
    QCOMPARE(element.lastChildElement().tagName(), "colorStep");
    QCOMPARE(element.lastChildElement().attribute("type"), "1");
    QCOMPARE(element.lastChildElement().attribute("value"), "2");
    // Qt::green is (0, 255, 0), so it is written as "#00ff00". The step value 2 is written as "2".
    QCOMPARE(element.lastChildElement().attribute("color"), "#00ff00");
}

void ChannelSetupXmlTest::labelsToText()
{
    using Labels = QMap<int, QString>;
    // An empty map gives a null QString. Otherwise, entries are written in ascending key order as
    // key=text, joined by "\n" with no trailing newline.
    QCOMPARE(ChannelSetup::labelsToText({}), QString());
    QCOMPARE(ChannelSetup::labelsToText(Labels { { 2, "off" }, { 1, "on" } }), "1=on\n2=off");
    QCOMPARE(ChannelSetup::labelsToText(Labels { { -5, "" } }), "-5=");
    // Texts such as "%1" and "%2" are written as they are, with no argument substitution.
    QCOMPARE(ChannelSetup::labelsToText(Labels { { 1, "%2" }, { 3, "%1" } }), "1=%2\n3=%1");
    // Only the first '=' separates the key, so the text "a=b" survives reading the output back.
    const Labels roundTrip { { 1, "on" }, { 2, "off" }, { -7, "a=b" } };
    QCOMPARE(ChannelSetup::labelsFromText(ChannelSetup::labelsToText(roundTrip)), roundTrip);
}

void ChannelSetupXmlTest::labelsFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // the map written back as text
    // Each row is checked by parsing the text into a map and writing that map back, so the
    // expected values are strings.
    QTest::newRow("two lines") << "1=on\n2=off"
                               << "1=on\n2=off";
    QTest::newRow("later wins") << "1=a\n1=b"
                                << "1=b";
    QTest::newRow("further equals") << "1=a=b"
                                    << "1=a=b";
    // Lines are skipped when the key is empty or not an integer, when there is no '=', or when the
    // line is blank. A line with an empty text such as "3=" is also skipped when reading, even
    // though labelsToText writes "-5=" for an empty text.
    QTest::newRow("skipped lines") << "=x\nx=1\n3=\nabc\n\n\n4=ok"
                                   << "4=ok";
    // Lines are split only on "\n", so a trailing "\r" stays part of the label text.
    QTest::newRow("carriage return stays") << "1=on\r\n2=off\r"
                                           << "1=on\r\n2=off\r";
    QTest::newRow("spaces around the value") << " 5 =five"
                                             << "5=five";
    // Spaces around the key are allowed. A key outside int, such as 4294967296, is skipped, while
    // -2147483648 fits and is kept.
    QTest::newRow("beyond 32 bits") << "4294967296=big\n-2147483648=low"
                                    << "-2147483648=low";
    QTest::newRow("empty") << ""
                           << "";
}

void ChannelSetupXmlTest::labelsFromText()
{
    QFETCH(QString, text);
    QTEST(ChannelSetup::labelsToText(ChannelSetup::labelsFromText(text)), "expected");
}

// Runs the tests under a QCoreApplication without a GUI. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(ChannelSetupXmlTest)
#include "tst_channelsetupxml.moc"
