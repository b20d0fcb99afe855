/*
 * Checks the text that device modes and registers print through QDebug against a register table
 * written out here, covering each documented name with its padding, the fall-back text for every
 * other register number from 0 to 255 and for out-of-range modes, quoting, and chaining with other
 * stream items. The helper streamed writes one value into a QDebug over a QString, with quoting on
 * or off, so every test compares exact text, including the space that QDebug's default spacing
 * puts after each item.
 */
#include "tools.h"

#include <QSet>
#include <QTest>
#include <iterator>
#include <limits>

// The register map as the device documents it: bare name, then the padding that lines names up
// in columns of debug output (tabs, or spaces for three names).
struct RegisterRow
{
    // The register number, as given to DeviceRegister and used as the data row's tag.
    int number;
    const char *name;
    // Count of tab characters appended to the name; in every row either this or spaces is zero.
    int tabs;
    // Count of spaces appended instead of tabs; only three rows (8, 9, 13) use them.
    int spaces;
};

// Ascending by number, with gaps (14 to 31, 43, 50 and others) that unknownRegistersFallBack
// treats as unknown registers; registerTableHoldsNothingElse compares this table's length to
// registerNames.
static const RegisterRow documentedRegisters[] = {
    { 0, "null", 6, 0 },
    { 1, "echo", 6, 0 },
    { 2, "reset", 5, 0 },
    { 3, "deviceInfo", 4, 0 },
    { 4, "firmwarePage", 4, 0 },
    { 5, "firmwareContent", 3, 0 },
    { 6, "firmwareConfirmCRC", 2, 0 },
    { 7, "firmwareFlashError", 2, 0 },
    { 8, "flag_startOfTransmission", 0, 1 },
    { 9, "flag_spiOutputBufferFull", 0, 1 },
    { 10, "enterBootloader", 3, 0 },
    { 11, "hardwareRevision", 3, 0 },
    { 12, "hardwareVersion", 3, 0 },
    { 13, "flag_spiInputBufferFull", 0, 2 },
    { 32, "lastProtectedReg", 3, 0 },
    { 33, "bye", 6, 0 },
    { 34, "readUserPageWord", 3, 0 },
    { 35, "writeUserPageWord", 2, 0 },
    { 36, "commitUserPageWrite", 2, 0 },
    { 37, "userPageWord", 4, 0 },
    { 38, "debug", 5, 0 },
    { 39, "canBus0Status", 3, 0 },
    { 40, "canBus1Status", 3, 0 },
    { 41, "sync", 6, 0 },
    { 42, "selftest", 5, 0 },
    { 44, "configAddress", 3, 0 },
    { 45, "configValue", 4, 0 },
    { 46, "canData0", 5, 0 },
    { 47, "canData1", 5, 0 },
    { 48, "canTimestamp", 4, 0 },
    { 49, "canId", 5, 0 },
    { 51, "systemPerformance", 2, 0 },
    { 52, "debugRead", 4, 0 },
    { 55, "freq1_data", 4, 0 },
    { 56, "freq2_data", 4, 0 },
    { 57, "freq3_data", 4, 0 },
    { 58, "freq4_data", 4, 0 },
    { 59, "freq5_data", 4, 0 },
    { 61, "ain1_2", 5, 0 },
    { 62, "ain3_4", 5, 0 },
    { 63, "ain5_6", 5, 0 },
    { 64, "ain7_8", 5, 0 },
    { 65, "ain9_10", 5, 0 },
    { 66, "ain11_12", 5, 0 },
    { 67, "ainlc1_2", 5, 0 },
    { 68, "ainlc3_4", 5, 0 },
    { 69, "ainlcV2_1", 4, 0 },
    { 70, "ainlcV2_2", 4, 0 },
    { 71, "ainlcV2_3", 4, 0 },
    { 72, "ainlcV2_4", 4, 0 },
    { 73, "accPID_output", 3, 0 },
    { 74, "speedPID_output", 3, 0 },
    { 75, "torquePID_output", 3, 0 },
    { 76, "ainPID_output1", 3, 0 },
    { 77, "ainPID_output2", 3, 0 },
    { 78, "accPID_1_SP", 4, 0 },
    { 79, "accPID_2_SP", 4, 0 },
    { 80, "accPID_3_SP", 4, 0 },
    { 81, "accPID_4_SP", 4, 0 },
    { 82, "speedPID_1_SP", 3, 0 },
    { 83, "speedPID_2_SP", 3, 0 },
    { 84, "speedPID_3_SP", 3, 0 },
    { 85, "speedPID_4_SP", 3, 0 },
    { 86, "torquePID_1_SP", 3, 0 },
    { 87, "torquePID_2_SP", 3, 0 },
    { 88, "torquePID_3_SP", 3, 0 },
    { 89, "torquePID_4_SP", 3, 0 },
    { 90, "ainPID_1_SP", 4, 0 },
    { 91, "ainPID_2_SP", 4, 0 },
    { 92, "ainPID_3_SP", 4, 0 },
    { 93, "ainPID_4_SP", 4, 0 },
    { 94, "ainPID_5_SP", 4, 0 },
    { 95, "ainPID_6_SP", 4, 0 },
    { 101, "diagVcc_diag5V", 3, 0 },
    { 102, "diag12V_diag24V", 3, 0 },
    { 104, "tcCh1_2", 5, 0 },
    { 105, "tcCh3_4", 5, 0 },
    { 106, "tcCh5_6", 5, 0 },
    { 107, "tcCh7_8", 5, 0 },
    { 108, "pwmArgument1", 2, 0 },
    { 109, "pwmArgument2", 2, 0 },
    { 110, "pwmArgument3", 2, 0 },
    { 111, "pwmArgument4", 2, 0 },
    { 120, "analogOutputArgument1", 1, 0 },
    { 121, "analogOutputArgument2", 1, 0 },
    { 124, "ainPID_SP1", 4, 0 },
    { 125, "ainPID_SP2", 4, 0 },
    { 126, "ainPID_SP3", 4, 0 },
    { 127, "ainPID_SP4", 4, 0 },
    { 128, "ainPID_SP5", 4, 0 },
    { 129, "ainPID_SP6", 4, 0 },
    { 130, "torquePID_SP1", 3, 0 },
    { 131, "torquePID_SP2", 3, 0 },
    { 132, "torquePID_SP3", 3, 0 },
    { 133, "torquePID_SP4", 3, 0 },
    { 137, "bcTorqueTarget1", 3, 0 },
    { 138, "bcTorqueTarget2", 3, 0 },
    { 139, "bcTorqueTarget3", 3, 0 },
    { 140, "bcTorqueTarget4", 3, 0 },
    { 141, "bcRotSpeedTarget1", 2, 0 },
    { 142, "bcRotSpeedTarget2", 2, 0 },
    { 143, "bcRotSpeedTarget3", 2, 0 },
    { 144, "bcRotSpeedTarget4", 2, 0 },
    { 145, "bcRotAccTarget1", 3, 0 },
    { 146, "bcRotAccTarget2", 3, 0 },
    { 147, "bcRotAccTarget3", 3, 0 },
    { 148, "bcRotAccTarget4", 3, 0 },
    { 163, "writeEnd", 5, 0 },
};

static QString documentedName(const RegisterRow &row)
{
    // For example, the row { 2, "reset", 5, 0 } gives "reset" followed by five tabs, and { 13,
    // "flag_spiInputBufferFull", 0, 2 } gives the name followed by two spaces.
    return QString::fromLatin1(row.name) + QString(row.tabs, u'\t') + QString(row.spaces, u' ');
}

template<typename T> static QString streamed(const T &value, bool quote)
{
    QString out;
    QDebug dbg(&out);
    // Without quoting, strings come out bare and tabs stay real tab characters; with it, QDebug
    // wraps the text in double quotes and writes each tab as a backslash and t.
    if (!quote)
        dbg.noquote();
    dbg << value;
    return out;
}

class TestDeviceNames : public QObject
{
    Q_OBJECT

private slots:
    void modeNamesAsDocumented_data();
    void modeNamesAsDocumented();
    void registerNamesAsDocumented_data();
    void registerNamesAsDocumented();
    void registerTableHoldsNothingElse();
    void unknownRegistersFallBack();
    void quotedOutputEscapesTabs();
    void modeAsFirstItemOfQDebug();
    void operatorsChain();
};

void TestDeviceNames::modeNamesAsDocumented_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << "idle";
    QTest::newRow("1") << 1 << "inertia";
    QTest::newRow("2") << 2 << "remoteTorque";
    QTest::newRow("3") << 3 << "lockSpeed";
    QTest::newRow("4") << 4 << "lockAcc";
    QTest::newRow("5 unknown") << 5 << "unknown mode name";
    QTest::newRow("-1 unknown") << -1 << "unknown mode name";
    QTest::newRow("min unknown") << int(std::numeric_limits<qint32>::min()) << "unknown mode name";
}

void TestDeviceNames::modeNamesAsDocumented()
{
    QFETCH(int, mode);
    QFETCH(QString, name);
    // The mode table holds exactly five names, for modes 0 to 4.
    QCOMPARE(modeNames.size(), 5);
    // Any int is cast to DeviceMode, including negative values and the lowest qint32, so values
    // outside 0 to 4 must give the fall-back text rather than index outside the table.
    QCOMPARE(streamed(DeviceMode(mode), false), name + u' ');
    QCOMPARE(streamed(DeviceMode(mode), true), u'"' + name + u'"' + u' ');
}

void TestDeviceNames::registerNamesAsDocumented_data()
{
    QTest::addColumn<int>("reg");
    QTest::addColumn<QString>("name");
    for (const RegisterRow &row : documentedRegisters)
        QTest::addRow("%d", row.number) << row.number << documentedName(row);
}

void TestDeviceNames::registerNamesAsDocumented()
{
    QFETCH(int, reg);
    QFETCH(QString, name);
    // The table lookup must hold the padded name itself, not just the bare one.
    QCOMPARE(registerNames.value(DeviceRegister(reg)), name);
    // Written plain, the padding comes out as it is stored.
    QCOMPARE(streamed(DeviceRegister(reg), false), name + u' ');
}

void TestDeviceNames::registerTableHoldsNothingElse()
{
    // With every documented row matched by registerNamesAsDocumented, equal sizes mean the table
    // has no entry beyond them.
    QCOMPARE(registerNames.size(), int(std::size(documentedRegisters)));
    // Ordered by the unsigned number: 163 comes last although it is negative as a signed byte.
    QCOMPARE(int(registerNames.lastKey()), 163);
    QCOMPARE(int(registerNames.firstKey()), 0);
}

void TestDeviceNames::unknownRegistersFallBack()
{
    QSet<int> known;
    for (const RegisterRow &row : documentedRegisters)
        known.insert(row.number);
    // Every byte value that the documented table skips must stream the same fall-back text, quoted
    // or not.
    for (int reg = 0; reg <= 255; ++reg) {
        if (known.contains(reg))
            continue;
        QCOMPARE(streamed(DeviceRegister(reg), false), QStringLiteral("unknown register name "));
        QCOMPARE(streamed(DeviceRegister(reg), true), QStringLiteral("\"unknown register name\" "));
    }
}

void TestDeviceNames::quotedOutputEscapesTabs()
{
    // The raw string literal keeps the backslashes, so the quoted form is the six tabs of null
    // escaped as \t, while the plain form below has real tabs.
    QCOMPARE(streamed(DeviceRegister(0), true), QStringLiteral(R"("null\t\t\t\t\t\t" )"));
    QCOMPARE(streamed(DeviceRegister(0), false), QStringLiteral("null\t\t\t\t\t\t "));
    // Padding made of spaces is not escaped and stays inside the quotes.
    QCOMPARE(streamed(DeviceRegister(13), true), QStringLiteral("\"flag_spiInputBufferFull  \" "));
    QCOMPARE(streamed(DeviceRegister(108), true), QStringLiteral(R"("pwmArgument1\t\t" )"));
}

void TestDeviceNames::modeAsFirstItemOfQDebug()
{
    // A temporary qDebug() must reach the name operator, not the stream's int overload.
    QTest::ignoreMessage(QtDebugMsg, "\"lockSpeed\"");
    qDebug() << DeviceMode(3);
    // writeEnd carries five tabs; qDebug() quotes by default, so the message shows them escaped.
    QTest::ignoreMessage(QtDebugMsg, R"("writeEnd\t\t\t\t\t")");
    qDebug() << DeviceRegister(163);
}

void TestDeviceNames::operatorsChain()
{
    QString out;
    // Default spacing and quoting: each item is followed by one space, and the plain C string
    // "end" prints without quotes.
    QDebug(&out) << DeviceMode(2) << DeviceRegister(108) << "end";
    QCOMPARE(out, QStringLiteral(R"("remoteTorque" "pwmArgument1\t\t" end )"));

    out.clear();
    // With nospace and noquote the items run together with no separator, so sync's six real tabs
    // sit directly before idle.
    QDebug(&out).nospace().noquote() << DeviceRegister(41) << DeviceMode(0);
    QCOMPARE(out, QStringLiteral("sync\t\t\t\t\t\tidle"));
}

QTEST_MAIN(TestDeviceNames)
#include "tst_devicenames.moc"
