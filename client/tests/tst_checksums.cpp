/*
 * Checks the CRC-8 and Modbus CRC-16 routines and lookup tables in Tools against slow bit-by-bit
 * references that are kept in this file. The references work from the polynomial alone. The table
 * test compares each of the 256 entries with a one-byte reference run. The data-driven tests check
 * both the Tools result and the reference against fixed expected values. Other tests pin down how
 * the arguments are read: crc8 takes the index of the last byte rather than a length, and crc8Of5
 * covers exactly five bytes.
 */
#include "Tools"

#include <QByteArray>
#include <QtTest>

namespace {

// Reinterprets the array's chars as unsigned bytes for the Tools calls; the pointer is only valid
// while the QByteArray lives.
const quint8 *bytesOf(const QByteArray &bytes)
{
    return reinterpret_cast<const quint8 *>(bytes.constData());
}

// Bit-at-a-time references, independent of the tables under test.
quint8 referenceCrc8(const QByteArray &bytes)
{
    quint8 crc = 0;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        // Shifts left eight times and XORs in 0x1D whenever the top bit falls out. For the byte
        // 0x01, seven shifts give 0x80, and the eighth gives (0x100 ^ 0x1D) truncated to 0x1D,
        // which is table entry 1.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) ? quint8((crc << 1) ^ 0x1D) : quint8(crc << 1);
    }
    return crc;
}

quint16 referenceModbusLineOrder(const QByteArray &bytes)
{
    quint16 crc = 0xFFFF;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    // Swaps the register's bytes so the low byte, sent first on the line, becomes the high byte.
    // For 02 07 the register ends at 0x1241, and this returns 0x4112.
    return quint16((crc & 0xFF) << 8 | crc >> 8);
}

QByteArray allByteValues()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

} // namespace

// QtTest runs the private slots in declaration order, and each _data slot supplies the rows for
// the slot of the same name without the suffix.
class TestChecksums : public QObject
{
    Q_OBJECT

private slots:
    void tableEnds();
    void tablesMatchTheirDefinition();
    void crc8_data();
    void crc8();
    void crc8ReadsUpToTheLastIndexOnly();
    void crc8Of5();
    void crc16Modbus_data();
    void crc16Modbus();
    void crc16ModbusOfNothingReadsNoBuffer();
};

void TestChecksums::tableEnds()
{
    const std::array<quint8, 8> crc8Head { 0x00, 0x1D, 0x3A, 0x27, 0x74, 0x69, 0x4E, 0x53 };
    const std::array<quint8, 8> crc8Tail { 0x97, 0x8A, 0xAD, 0xB0, 0xE3, 0xFE, 0xD9, 0xC4 };
    const std::array<quint8, 8> hiHead { 0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41 };
    const std::array<quint8, 8> loHead { 0x00, 0xC0, 0xC1, 0x01, 0xC3, 0x03, 0x02, 0xC2 };
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(Tools::crc8Table[i], crc8Head[i]);
        // 248 + i covers the last eight entries of the 256-entry table.
        QCOMPARE(Tools::crc8Table[248 + i], crc8Tail[i]);
        QCOMPARE(Tools::crc16HiTable[i], hiHead[i]);
        QCOMPARE(Tools::crc16LoTable[i], loHead[i]);
    }
    // The last entries of the tables printed with the Modbus serial line's CRC routine.
    const std::array<quint8, 4> hiTail { 0x00, 0xC1, 0x81, 0x40 };
    const std::array<quint8, 4> loTail { 0x41, 0x81, 0x80, 0x40 };
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(Tools::crc16HiTable[252 + i], hiTail[i]);
        QCOMPARE(Tools::crc16LoTable[252 + i], loTail[i]);
    }
}

void TestChecksums::tablesMatchTheirDefinition()
{
    for (int i = 0; i < 256; ++i) {
        QCOMPARE(Tools::crc8Table[i], referenceCrc8(QByteArray(1, char(i))));
        // Running the bit-wise CRC from 0 over one byte gives the reflected table entry.
        quint16 entry = quint16(i);
        for (int bit = 0; bit < 8; ++bit)
            entry = (entry & 1) ? quint16((entry >> 1) ^ 0xA001) : quint16(entry >> 1);
        // crc16HiTable holds the low byte of the reflected entry and crc16LoTable holds the high
        // byte; the tables are split this way regardless of their names.
        QCOMPARE(Tools::crc16HiTable[i], quint8(entry & 0xFF));
        QCOMPARE(Tools::crc16LoTable[i], quint8(entry >> 8));
    }
}

void TestChecksums::crc8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("expected");

    QTest::newRow("check value") << QByteArray("123456789") << 0x37;
    QTest::newRow("zero byte") << QByteArray(1, '\0') << 0x00;
    QTest::newRow("0x01") << QByteArray(1, '\x01') << 0x1D;
    QTest::newRow("0xFF") << QByteArray(1, '\xFF') << 0xC4;
    QTest::newRow("A") << QByteArray("A") << 0x0E;
    QTest::newRow("256 bytes 0..255") << allByteValues() << 0x3E;
    QTest::newRow("256 zero bytes") << QByteArray(256, '\0') << 0x00;
    QTest::newRow("text") << QByteArray("Hello, world") << 0x68;
    QTest::newRow("DEADBEEF") << QByteArray::fromHex("deadbeef") << 0xEA;
}

void TestChecksums::crc8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, expected);

    // crc8 takes the index of the last byte, not a count. The 256-byte rows pass 255, which still
    // fits in a quint8.
    const auto lastIndex = quint8(bytes.size() - 1);
    QCOMPARE(int(Tools::crc8(bytesOf(bytes), lastIndex)), expected);
    QCOMPARE(int(referenceCrc8(bytes)), expected);
}

void TestChecksums::crc8ReadsUpToTheLastIndexOnly()
{
    const QByteArray bytes = QByteArray("123456789") + '\xA5';
    // Index 8 ends at the '9', so the appended 0xA5 is left out and the standard check value 0x37
    // results.
    QCOMPARE(Tools::crc8(bytesOf(bytes), 8), quint8(0x37));
    QCOMPARE(Tools::crc8(bytesOf(bytes), 9), referenceCrc8(bytes));
}

void TestChecksums::crc8Of5()
{
    const QByteArray bytes("1234567");
    QCOMPARE(Tools::crc8Of5(bytesOf(bytes)), quint8(0x66));
    // Only the first five bytes, up to index 4, take part; "67" must not change the result.
    QCOMPARE(Tools::crc8Of5(bytesOf(bytes)), Tools::crc8(bytesOf(bytes), 4));
}

void TestChecksums::crc16Modbus_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("expected");

    QTest::newRow("check value, bytes swapped") << QByteArray("123456789") << 0x374B;
    QTest::newRow("example message 02 07") << QByteArray::fromHex("0207") << 0x4112;
    QTest::newRow("read holding registers request")
        << QByteArray::fromHex("1103006B0003") << 0x7687;
    QTest::newRow("zero byte") << QByteArray(1, '\0') << 0xBF40;
    QTest::newRow("0x01") << QByteArray(1, '\x01') << 0x7E80;
    QTest::newRow("0xFF") << QByteArray(1, '\xFF') << 0xFF00;
    QTest::newRow("12345") << QByteArray("12345") << 0x71A4;
    QTest::newRow("text") << QByteArray("Hello, world") << 0x9C89;
}

void TestChecksums::crc16Modbus()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, expected);

    QCOMPARE(int(Tools::crc16Modbus(bytesOf(bytes), quint16(bytes.size()))), expected);
    QCOMPARE(int(referenceModbusLineOrder(bytes)), expected);
}

void TestChecksums::crc16ModbusOfNothingReadsNoBuffer()
{
    // With length 0 the register keeps its start value 0xFFFF, so the null pointer must never be
    // read.
    QCOMPARE(Tools::crc16Modbus(nullptr, 0), quint16(0xFFFF));
}

// The moc include is required because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestChecksums)
#include "tst_checksums.moc"
