/*
 * Tests ChannelSetup and its field descriptor table. The cases cover defaults, how normalize
 * clamps some fields and leaves others alone, the slots that emit signal_setupChanged, the three
 * name texts, copying with and without the object's identity, metatype registration and QVariant
 * round trips, the descriptor's parallel field lists, and the byte count heldBytes reports.
 * initTestCase initialises the global units table and channelSetupDescriptor before any test,
 * since the defaults and every unit lookup read them. fillEveryField and compareEveryField are
 * used together, so each copy test sets and checks the same fields.
 */
#include "channelsetup.h"
#include "channelsetupdescriptor.h"

#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <limits>

namespace {
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// NaN never equals itself, so a plain comparison would fail two setups that both hold NaN in a
// colour step. This function treats two NaNs as the same value.
bool same(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}
} // namespace

class ChannelSetupTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void defaults();
    void normalize_data();
    void normalize();
    void normalizeKeepsTheRest();
    void setQuantity();
    void customDisplayName();
    void nameTexts_data();
    void nameTexts();
    void setUnitBySymbol();
    void copies();
    void copyValuesFromKeepsIdentity();
    void metaType();
    void fieldTable();
    void heldBytes_data();
    void heldBytes();
};

void ChannelSetupTest::initTestCase()
{
    units.init();
    channelSetupDescriptor.init();
}

void ChannelSetupTest::defaults()
{
    const ChannelSetup setup;
    QCOMPARE(setup.parent(), nullptr);
    QCOMPARE(setup.displayedName(), QString());
    // With no key, no display name and the fallback unit, the plain text is an empty name followed
    // by " []".
    QCOMPARE(setup.nameWithUnit(), " []");
    QVERIFY(setup.autorangeMin);
    QVERIFY(setup.autorangeMax);
    QCOMPARE(setup.warningLow, -infinity);
    QCOMPARE(setup.warningHigh, infinity);
    QCOMPARE(setup.alarmLow, -infinity);
    QCOMPARE(setup.alarmHigh, infinity);
    QCOMPARE(setup.sampling, 1);
    QVERIFY(!setup.color.isValid());
    QCOMPARE(setup.unitType, None);
    QCOMPARE(setup.unit, units.fallbackUnit);
    QCOMPARE(setup.groupId, 0);
    QCOMPARE(setup.decimals, 0);
    QCOMPARE(setup.filter, 0.0);
    QVERIFY(!setup.hide);
    QVERIFY(setup.labels.isEmpty());
    QVERIFY(setup.bins.isEmpty());
    QVERIFY(setup.colorSteps.isEmpty());
}

void ChannelSetupTest::normalize_data()
{
    QTest::addColumn<int>("unitType");
    QTest::addColumn<int>("groupId");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("filter");
    QTest::addColumn<int>("sampling");
    QTest::addColumn<int>("expectedGroupId");
    QTest::addColumn<int>("expectedDecimals");
    QTest::addColumn<double>("expectedFilter");
    QTest::addColumn<int>("expectedSampling");
    // From the rows: a group id outside 0..5 becomes 0 (-1 and 6 do, while 5 stays). Decimals are
    // clamped to -10..10, even from INT_MIN. A filter that is NaN or negative becomes 0, and one
    // above 2, including infinity, becomes 2. Unit types 28, 29, 30 and 35 zero the decimals,
    // filter and sampling, while 31 keeps them. Sampling is otherwise kept, even at -7.
    QTest::newRow("in range") << 1 << 5 << -10 << 0.5 << 4 << 5 << -10 << 0.5 << 4;
    QTest::newRow("group -1") << 1 << -1 << 0 << 0.0 << 1 << 0 << 0 << 0.0 << 1;
    QTest::newRow("group 6") << 1 << 6 << 0 << 0.0 << 1 << 0 << 0 << 0.0 << 1;
    QTest::newRow("decimals 12") << 1 << 0 << 12 << 0.0 << 1 << 0 << 10 << 0.0 << 1;
    QTest::newRow("decimals -12") << 1 << 0 << -12 << 0.0 << 1 << 0 << -10 << 0.0 << 1;
    QTest::newRow("decimals lowest int") << 1 << 0 << INT_MIN << 0.0 << 1 << 0 << -10 << 0.0 << 1;
    QTest::newRow("filter NaN") << 1 << 0 << 0 << notANumber << 1 << 0 << 0 << 0.0 << 1;
    QTest::newRow("filter negative") << 1 << 0 << 0 << -0.5 << 1 << 0 << 0 << 0.0 << 1;
    QTest::newRow("filter 3") << 1 << 0 << 0 << 3.0 << 1 << 0 << 0 << 2.0 << 1;
    QTest::newRow("filter infinite") << 1 << 0 << 0 << infinity << 1 << 0 << 0 << 2.0 << 1;
    QTest::newRow("enumerated") << 29 << 0 << 3 << 1.0 << 4 << 0 << 0 << 0.0 << 0;
    QTest::newRow("bitfield") << 28 << 0 << 3 << 1.0 << 4 << 0 << 0 << 0.0 << 0;
    QTest::newRow("logic") << 30 << 0 << 3 << 1.0 << 4 << 0 << 0 << 0.0 << 0;
    QTest::newRow("integer") << 35 << 0 << 3 << 1.0 << 4 << 0 << 0 << 0.0 << 0;
    QTest::newRow("angle keeps them") << 31 << 0 << 3 << 1.0 << 4 << 0 << 3 << 1.0 << 4;
    QTest::newRow("sampling kept") << 1 << 0 << 0 << 0.0 << -7 << 0 << 0 << 0.0 << -7;
}

void ChannelSetupTest::normalize()
{
    QFETCH(int, unitType);
    QFETCH(int, groupId);
    QFETCH(int, decimals);
    QFETCH(double, filter);
    QFETCH(int, sampling);
    ChannelSetup setup;
    setup.unitType = Quantity(unitType);
    setup.groupId = groupId;
    setup.decimals = decimals;
    setup.filter = filter;
    setup.sampling = sampling;
    QSignalSpy changed(&setup, &ChannelSetup::signal_setupChanged);
    setup.normalize();
    QTEST(setup.groupId, "expectedGroupId");
    QTEST(setup.decimals, "expectedDecimals");
    QTEST(setup.filter, "expectedFilter");
    QTEST(setup.sampling, "expectedSampling");
    // normalize changes fields directly and emits no change signal.
    QCOMPARE(changed.count(), 0);
}

void ChannelSetupTest::normalizeKeepsTheRest()
{
    ChannelSetup setup;
    // A range inverted as 10..5 becomes 5..5: the minimum is lowered to the maximum. Warnings 3..2
    // likewise become 2..2.
    setup.rangeMin = 10;
    setup.rangeMax = 5;
    setup.warningLow = 3;
    setup.warningHigh = 2;
    // A NaN alarm limit, an unknown unit type and negative span and delay all pass through
    // unchanged.
    setup.alarmLow = notANumber;
    setup.alarmHigh = -5;
    setup.unitType = Quantity(40);
    setup.minAutorangeSpan = -3;
    setup.alarmDelay = -1;
    setup.normalize();
    QCOMPARE(setup.rangeMin, 5.0);
    QCOMPARE(setup.rangeMax, 5.0);
    QCOMPARE(setup.warningLow, 2.0);
    QCOMPARE(setup.warningHigh, 2.0);
    QVERIFY(std::isnan(setup.alarmLow));
    QCOMPARE(setup.alarmHigh, -5.0);
    QCOMPARE(int(setup.unitType), 40);
    QCOMPARE(setup.unit, units.fallbackUnit);
    QCOMPARE(setup.minAutorangeSpan, -3.0);
    QCOMPARE(setup.alarmDelay, -1.0);

    // The infinite default limits stay, and warnings are not ordered against alarms.
    ChannelSetup defaults;
    defaults.warningLow = -10;
    defaults.normalize();
    QCOMPARE(defaults.warningLow, -10.0);
    QCOMPARE(defaults.alarmLow, -infinity);
    QCOMPARE(defaults.alarmHigh, infinity);
}

void ChannelSetupTest::setQuantity()
{
    ChannelSetup setup;
    QSignalSpy changed(&setup, &ChannelSetup::signal_setupChanged);

    // Speed's "mph" unit is planted first, so the test can see whether None touches it.
    setup.unit = units.unit(Speed, "mph");
    setup.slot_setQuantity(None);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(setup.unit->symbol, "mph"); // unchanged, though it belongs to another quantity

    // A quantity in the table switches to its default unit and emits once. An unknown one, such as
    // 40, gets the fallback unit and also emits.
    setup.slot_setQuantity(Temperature);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(setup.unitType, Temperature);
    QCOMPARE(setup.unit, units.celsiusUnit);

    setup.slot_setQuantity(Quantity(40));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(int(setup.unitType), 40);
    QCOMPARE(setup.unit, units.fallbackUnit);

    // Reachable by name, as an editor connected to the setup would call it.
    QVERIFY(QMetaObject::invokeMethod(&setup, "slot_setQuantity", Q_ARG(Quantity, Pressure)));
    QCOMPARE(setup.unit->symbol, "kPa");
    QCOMPARE(changed.count(), 3);
}

void ChannelSetupTest::customDisplayName()
{
    ChannelSetup setup;
    QSignalSpy changed(&setup, &ChannelSetup::signal_setupChanged);
    // An empty name is treated as equal to the null default, and a repeated name is treated as no
    // change, so neither emits. A change that differs only in case does emit.
    setup.slot_customDisplayNameChanged(QString(""));
    QCOMPARE(changed.count(), 0); // empty equals null
    setup.slot_customDisplayNameChanged("Oil");
    setup.slot_customDisplayNameChanged("Oil");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(setup.displayName, "Oil");
    setup.slot_customDisplayNameChanged("OIL");
    QCOMPARE(changed.count(), 2);
    QCOMPARE(setup.displayName, "OIL");
}

void ChannelSetupTest::nameTexts_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("unitSymbol");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("twoLines");
    QTest::addColumn<QString>("html");
    const QString celsius = QString::fromUtf16(u"\u00B0C");
    // When the display name is empty, the key stands in for it. A single space counts as a name.
    // The HTML form escapes only the angle brackets and puts "<br>" where the two-line form has
    // "\n". "%" placeholders in the name or symbol come out literally.
    QTest::newRow("key when no name") << "oilT"
                                      << "" << celsius << "oilT [" + celsius + "]"
                                      << "oilT\n[" + celsius + "]"
                                      << "oilT<br>[" + celsius + "]";
    QTest::newRow("one space is a name") << "oilT"
                                         << " " << celsius << "  [" + celsius + "]"
                                         << " \n[" + celsius + "]"
                                         << " <br>[" + celsius + "]";
    QTest::newRow("html escapes angle brackets only")
        << "k"
        << "a<b> & c" << celsius << "a<b> & c [" + celsius + "]"
        << "a<b> & c\n[" + celsius + "]"
        << "a&#x3C;b&#x3E; & c<br>[" + celsius + "]";
    QTest::newRow("placeholders not expanded again") << "k"
                                                     << "%2x"
                                                     << "%1"
                                                     << "%2x [%1]"
                                                     << "%2x\n[%1]"
                                                     << "%2x<br>[%1]";
    QTest::newRow("empty symbol") << "k"
                                  << "Gear"
                                  << ""
                                  << "Gear []"
                                  << "Gear\n[]"
                                  << "Gear<br>[]";
}

void ChannelSetupTest::nameTexts()
{
    QFETCH(QString, key);
    QFETCH(QString, displayName);
    QFETCH(QString, unitSymbol);
    // The setup points at this local unit, which is declared before the setup and so outlives it.
    Unit unit;
    unit.symbol = unitSymbol;
    ChannelSetup setup;
    setup.key = key;
    setup.displayName = displayName;
    setup.unit = &unit;
    QTEST(setup.nameWithUnit(), "plain");
    QTEST(setup.nameWithUnitTwoLines(), "twoLines");
    QTEST(setup.nameWithUnitHtml(), "html");
}

void ChannelSetupTest::setUnitBySymbol()
{
    ChannelSetup setup;
    setup.unitType = Speed;
    QSignalSpy changed(&setup, &ChannelSetup::signal_setupChanged);
    // The symbol lookup is case-sensitive: "MPH" finds no unit and falls back to Speed's default.
    // Neither call changes the quantity or emits.
    setup.setUnitBySymbol("mph");
    QCOMPARE(setup.unit, units.unit(Speed, "mph"));
    setup.setUnitBySymbol("MPH");
    QCOMPARE(setup.unit, units.defaultUnit(Speed));
    QCOMPARE(setup.unitType, Speed);
    QCOMPARE(changed.count(), 0);
}

namespace {
// Sets each field compareEveryField checks, mostly to values a new setup does not hold, so a field
// that a copy drops shows up as a mismatch.
void fillEveryField(ChannelSetup &setup)
{
    setup.key = "k1";
    setup.bins = { 1, 2 };
    setup.groupId = 3;
    setup.displayName = "Torque";
    setup.autorangeMin = false;
    setup.autorangeMax = false;
    setup.rangeMin = -1;
    setup.rangeMax = 9;
    setup.minAutorangeSpan = 2;
    setup.decimals = -2;
    setup.warningLow = 1;
    setup.warningHigh = 7;
    setup.alarmLow = 0.5;
    setup.alarmHigh = 8;
    setup.alarmDelay = 0.25;
    setup.unitType = Torque;
    // The unit comes from the global table, so a copy can be compared by pointer.
    setup.unit = units.unit(Torque, QString::fromUtf16(u"lb\u00B7ft"));
    setup.labels = { { 1, "one" } };
    setup.filter = 1.5;
    setup.sampling = 7;
    setup.color = QColor(1, 2, 3, 4);
    setup.colorSteps = { { 2, 3.5, Qt::red } };
    setup.hide = true;
    setup.timeOffset = -0.5;
    setup.comment = "note";
}

void compareEveryField(const ChannelSetup &a, const ChannelSetup &b)
{
    QCOMPARE(a.key, b.key);
    QCOMPARE(a.bins, b.bins);
    QCOMPARE(a.groupId, b.groupId);
    QCOMPARE(a.displayName, b.displayName);
    QCOMPARE(a.autorangeMin, b.autorangeMin);
    QCOMPARE(a.autorangeMax, b.autorangeMax);
    QCOMPARE(a.rangeMin, b.rangeMin);
    QCOMPARE(a.rangeMax, b.rangeMax);
    QCOMPARE(a.minAutorangeSpan, b.minAutorangeSpan);
    QCOMPARE(a.decimals, b.decimals);
    QCOMPARE(a.warningLow, b.warningLow);
    QCOMPARE(a.warningHigh, b.warningHigh);
    QCOMPARE(a.alarmLow, b.alarmLow);
    QCOMPARE(a.alarmHigh, b.alarmHigh);
    QCOMPARE(a.alarmDelay, b.alarmDelay);
    QCOMPARE(a.unitType, b.unitType);
    QCOMPARE(a.unit, b.unit);
    QCOMPARE(a.labels, b.labels);
    QCOMPARE(a.filter, b.filter);
    QCOMPARE(a.sampling, b.sampling);
    QCOMPARE(a.color, b.color);
    // Colour steps are compared member by member, with value compared through same(), so NaN
    // matches NaN.
    QCOMPARE(a.colorSteps.size(), b.colorSteps.size());
    for (qsizetype i = 0; i < a.colorSteps.size(); ++i) {
        QCOMPARE(a.colorSteps.at(i).type, b.colorSteps.at(i).type);
        QVERIFY(same(a.colorSteps.at(i).value, b.colorSteps.at(i).value));
        QCOMPARE(a.colorSteps.at(i).color, b.colorSteps.at(i).color);
    }
    QCOMPARE(a.hide, b.hide);
    QCOMPARE(a.timeOffset, b.timeOffset);
    QCOMPARE(a.comment, b.comment);
}
} // namespace

void ChannelSetupTest::copies()
{
    QObject owner;
    // With a null second argument, the two-argument constructor gives a new setup under the owner.
    // It is filled afterwards.
    ChannelSetup source(&owner, nullptr);
    source.setObjectName("source");
    fillEveryField(source);

    // The copy constructor copies values but neither the parent nor the object name.
    const ChannelSetup copy(source);
    QCOMPARE(copy.parent(), nullptr);
    QCOMPARE(copy.objectName(), QString());
    compareEveryField(copy, source);

    QObject otherOwner;
    // The two-argument constructor takes the first argument as its parent and copies its values
    // from the second.
    const ChannelSetup child(&otherOwner, &source);
    QCOMPARE(child.parent(), &otherOwner);
    compareEveryField(child, source);

    // The values are independent.
    ChannelSetup changed(source);
    // Changing the copy's labels and comment leaves the source's one label and "note" in place.
    changed.labels.insert(2, "two");
    changed.comment = "other";
    QCOMPARE(source.labels.size(), 1);
    QCOMPARE(source.comment, "note");
}

void ChannelSetupTest::copyValuesFromKeepsIdentity()
{
    QObject owner;
    ChannelSetup target(&owner, nullptr);
    target.setObjectName("target");
    QSignalSpy changed(&target, &ChannelSetup::signal_setupChanged);
    QSignalSpy keyChanged(&target, &ChannelSetup::signal_keyChanged);

    ChannelSetup source;
    fillEveryField(source);
    source.groupId = 17; // copied as it is, not normalised
    // copyValuesFrom returns the target itself. It copies every value as it stands, with groupId
    // 17 left unclamped, and keeps the target's parent, object name and connections without
    // emitting either signal.
    QCOMPARE(&target.copyValuesFrom(source), &target);
    compareEveryField(target, source);
    QCOMPARE(target.parent(), &owner);
    QCOMPARE(target.objectName(), "target");
    QCOMPARE(changed.count(), 0);
    QCOMPARE(keyChanged.count(), 0);

    // The connections stay: a change through the slot still reaches the spy.
    target.slot_customDisplayNameChanged("new");
    QCOMPARE(changed.count(), 1);

    const ChannelSetup before(target);
    // Copying a setup onto itself leaves every field as it was.
    target.copyValuesFrom(target);
    compareEveryField(target, before);
}

void ChannelSetupTest::metaType()
{
    // The id is the same on every lookup, and the type is registered under the name
    // "ChannelSetup".
    const int id = qMetaTypeId<ChannelSetup>();
    QCOMPARE(qMetaTypeId<ChannelSetup>(), id);
    QCOMPARE(QMetaType(id).name(), "ChannelSetup");
    QCOMPARE(QMetaType::fromName("ChannelSetup").id(), id);

    ChannelSetup source;
    fillEveryField(source);
    // A round trip through QVariant copies every field and, like the copy constructor, leaves the
    // result without a parent.
    const QVariant variant = QVariant::fromValue(source);
    const ChannelSetup copy = variant.value<ChannelSetup>();
    compareEveryField(copy, source);
    QCOMPARE(copy.parent(), nullptr);
}

void ChannelSetupTest::fieldTable()
{
    const auto &table = channelSetupDescriptor;
    // Keys, labels and flags are three parallel lists, each holding one entry per field in the
    // same order.
    QCOMPARE(table.fieldKeys.size(), ChannelSetupFieldCount);
    QCOMPARE(table.fieldLabels.size(), ChannelSetupFieldCount);
    QCOMPARE(table.fieldFlags.size(), ChannelSetupFieldCount);
    const QStringList keys { "key",      "groupId",      "unitType",     "labels",
                             "hide",     "displayName",  "unit",         "decimals",
                             "color",    "autorangeMin", "autorangeMax", "minAutorangeSpan",
                             "rangeMin", "rangeMax",     "warningLow",   "warningHigh",
                             "alarmLow", "alarmHigh",    "alarmDelay",   "alarmGate",
                             "filter",   "sampling",     "timeOffset",   "comment" };
    const QStringList labels {
        "Key",           "Group ID",      "Quantity",        "Labels",          "Hide",
        "Display name",  "Unit",          "Decimals",        "Color",           "Autorange min",
        "Autorange max", "Auto min span", "Range min",       "Range max",       "Warning low",
        "Warning high",  "Alarm low",     "Alarm high",      "Alarm delay [s]", "Alarm/war. gate",
        "Filter [s]",    "Sampling",      "Time offset [s]", "Comment"
    };
    QCOMPARE(table.fieldKeys, keys);
    QCOMPARE(table.fieldLabels, labels);
    // Flag 1 sits at indexes 8, 18, 19 and 21, which are color, alarmDelay, alarmGate and sampling
    // in the key list.
    QCOMPARE(table.fieldFlags, QList<int>({ 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
                                            0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0 }));
    QCOMPARE(table.fieldKey(ChannelSetupField::alarmGate), "alarmGate");

    // A second init stores the same rows again.
    ChannelSetupDescriptor second;
    second.init();
    // A second init leaves the lists at the field count rather than appending to them.
    second.init();
    QCOMPARE(second.fieldKeys, keys);
    QCOMPARE(second.fieldFlags.size(), ChannelSetupFieldCount);
}

void ChannelSetupTest::heldBytes_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QStringList>("labelTexts");
    QTest::addColumn<int>("colorSteps");
    QTest::addColumn<qint64>("bytes");
    // Two bytes a character (a character outside the basic plane is two), 64 for each label's
    // entry beside its text, each colour step as it is stored.
    const qint64 step = qint64(sizeof(ColorStep));
    // A new setup holds no text, labels or colour steps, so it reports 0 bytes.
    QTest::newRow("a new setup") << QString() << QString() << QString() << QStringList() << 0
                                 << qint64(0);
    // "engine/speed" has 12 characters, which at two bytes each gives 24.
    QTest::newRow("key") << QStringLiteral("engine/speed") << QString() << QString()
                         << QStringList() << 0 << qint64(24);
    QTest::newRow("key, name and comment beyond the basic plane")
        << QStringLiteral("k\u00e9") << QStringLiteral("\U0001D11E") << QStringLiteral("abc")
        << QStringList() << 0 << qint64(4 + 4 + 6);
    QTest::newRow("labels, an empty one among them")
        << QString() << QString() << QString() << QStringList { QStringLiteral("on"), QString() }
        << 0 << qint64(64 + 4 + 64);
    QTest::newRow("colour steps") << QString() << QString() << QString() << QStringList() << 3
                                  << 3 * step;
    QTest::newRow("every one") << QStringLiteral("k") << QStringLiteral("n")
                               << QString(1000, QLatin1Char('c'))
                               << QStringList { QStringLiteral("x") } << 1
                               << qint64(2 + 2 + 2000 + 64 + 2 + step);
}

void ChannelSetupTest::heldBytes()
{
    QFETCH(QString, key);
    QFETCH(QString, displayName);
    QFETCH(QString, comment);
    QFETCH(QStringList, labelTexts);
    QFETCH(int, colorSteps);
    QFETCH(qint64, bytes);
    ChannelSetup setup;
    setup.key = key;
    setup.displayName = displayName;
    setup.comment = comment;
    for (int i = 0; i < labelTexts.size(); ++i)
        setup.labels.insert(i, labelTexts.at(i));
    for (int i = 0; i < colorSteps; ++i)
        setup.colorSteps.append({ i, double(i), QColor(Qt::red) });
    QCOMPARE(qint64(setup.heldBytes()), bytes);
    // What a copy holds is what the original holds.
    QCOMPARE(qint64(ChannelSetup(setup).heldBytes()), bytes);
}

QTEST_GUILESS_MAIN(ChannelSetupTest)
#include "tst_channelsetup.moc"
