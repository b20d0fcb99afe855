/*
 * Tests the stream operators that Tools provides for lists of double, int and QPointF, and the
 * text and debug helpers built on them. The QDataStream writers put the elements one after another
 * with no count. The readers append until a read fails, so they always end in ReadPastEnd and drop
 * an incomplete last element. The QTextStream writers put a space after each value, and the
 * readers take numbers until the end of the text or the first non-number. written and readInto
 * build and parse byte arrays with chosen stream settings, so that expected bytes can be given as
 * hex. debugLinesOf swaps in a collecting handler to check what debugHexDump and debugBuffer
 * print.
 */
#include "Tools"

#include <QVariant>
#include <QtTest>

namespace {

struct LoggedMessage
{
    QtMsgType type;
    QString category;
    QString text;
};

// The collecting handler is a plain function, so it stores messages in this global, which
// debugLinesOf clears before each call.
QList<LoggedMessage> loggedMessages;

void collectMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // context.category is copied into a QString, since the context is only valid during the
    // handler call.
    loggedMessages.append({ type, QString::fromLatin1(context.category), text });
}

// Every debug line that the call emits, checked to be debug messages of the "default" category.
template<typename Call> QStringList debugLinesOf(Call call)
{
    loggedMessages.clear();
    // The collecting handler is installed only around the call and restored at once, so QTest's
    // own logging is back before any comparison.
    const QtMessageHandler previous = qInstallMessageHandler(collectMessage);
    call();
    qInstallMessageHandler(previous);
    QStringList lines;
    for (const LoggedMessage &message : std::as_const(loggedMessages)) {
        // A marker line goes before each message of another type or category, so a wrong level
        // shows up as an extra line in the comparison instead of passing.
        if (message.type != QtDebugMsg || message.category != QLatin1String("default"))
            lines.append(QStringLiteral("<not a default debug message>"));
        lines.append(message.text);
    }
    return lines;
}

template<typename List>
QByteArray written(const List &list, QDataStream::ByteOrder order = QDataStream::BigEndian,
                   QDataStream::FloatingPointPrecision precision = QDataStream::DoublePrecision)
{
    QByteArray bytes;
    // Byte order and precision are set before writing; the defaults given are also QDataStream's
    // own defaults.
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setByteOrder(order);
    stream.setFloatingPointPrecision(precision);
    stream << list;
    return bytes;
}

template<typename List> QDataStream::Status readInto(const QByteArray &bytes, List &list)
{
    // The reading stream keeps QDataStream's defaults, big-endian and double precision, which
    // match written's defaults.
    QDataStream stream(bytes);
    stream >> list;
    return stream.status();
}

// The byte values run on from first and wrap through char. For example, bytesFrom(0xf0, 17) gives
// f0 through ff, then 00.
QByteArray bytesFrom(int first, int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(char(first + i));
    return bytes;
}

// The pointer is valid only while the QByteArray it came from lives and is not changed.
const quint8 *bytesOf(const QByteArray &bytes)
{
    return reinterpret_cast<const quint8 *>(bytes.constData());
}

} // namespace

using Points = QList<QPointF>;
using Doubles = QList<double>;
using Ints = QList<int>;

class TestNumberLists : public QObject
{
    Q_OBJECT

private slots:
    void dataStreamWriters_data();
    void dataStreamWriters();
    void dataStreamReadersAppend();
    void dataStreamIncompleteLastElement_data();
    void dataStreamIncompleteLastElement();
    void dataStreamSettingsApplyToReading();
    void variantHoldingDoublesUsesOurFormat();
    void textWriters();
    void textDoubleReader_data();
    void textDoubleReader();
    void textPointReader_data();
    void textPointReader();
    void doublesAsText_data();
    void doublesAsText();
    void appendIntsAsText();
    void textToDoubles();
    void textToInts_data();
    void textToInts();
    void debugHexDump_data();
    void debugHexDump();
    void debugBuffer_data();
    void debugBuffer();
};

void TestNumberLists::dataStreamWriters_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expected");

    // QByteArray::fromHex skips the spaces, which only group each element's bytes.
    QTest::newRow("doubles, no count")
        << written(Doubles { 1, 2.5 }) << QByteArray::fromHex("3ff0000000000000 4004000000000000");
    // An empty list writes nothing at all, not even a count.
    QTest::newRow("no doubles") << written(Doubles {}) << QByteArray();
    QTest::newRow("ints as 32 bits")
        << written(Ints { -1, 2 }) << QByteArray::fromHex("ffffffff 00000002");
    QTest::newRow("points, x then y")
        << written(Points { { 1, 2 } }) << QByteArray::fromHex("3ff0000000000000 4000000000000000");
    QTest::newRow("little endian ints")
        << written(Ints { 1 }, QDataStream::LittleEndian) << QByteArray::fromHex("01000000");
    QTest::newRow("single precision doubles")
        << written(Doubles { 1, -2 }, QDataStream::BigEndian, QDataStream::SinglePrecision)
        << QByteArray::fromHex("3f800000 c0000000");
}

void TestNumberLists::dataStreamWriters()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, expected);
    // Comparing hex text makes a failure show readable bytes.
    QCOMPARE(bytes.toHex(' '), expected.toHex(' '));
}

void TestNumberLists::dataStreamReadersAppend()
{
    // The reader appends after the element already in the list.
    Doubles doubles { 7 };
    // The reader goes on until a read fails, so even a complete stream ends in ReadPastEnd.
    QCOMPARE(readInto(written(Doubles { 1, 2.5 }), doubles), QDataStream::ReadPastEnd);
    QCOMPARE(doubles, (Doubles { 7, 1, 2.5 }));

    Ints ints { 7 };
    QCOMPARE(readInto(written(Ints { -1, 2 }), ints), QDataStream::ReadPastEnd);
    QCOMPARE(ints, (Ints { 7, -1, 2 }));

    Points points { { 7, 8 } };
    // Each point is read as x and then y.
    QCOMPARE(readInto(written(Points { { 1, 2 }, { 3.5, -4 } }), points), QDataStream::ReadPastEnd);
    QCOMPARE(points, (Points { { 7, 8 }, { 1, 2 }, { 3.5, -4 } }));
}

void TestNumberLists::dataStreamIncompleteLastElement_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("doubles");
    QTest::addColumn<int>("ints");
    QTest::addColumn<int>("points");

    // Only complete elements are kept: doubles take 8 bytes, ints 4 and points 16. So 12 bytes
    // give 1 double, 3 ints and no point, and 24 bytes give 3, 6 and 1.
    QTest::newRow("empty") << QByteArray() << 0 << 0 << 0;
    QTest::newRow("6 bytes") << QByteArray(6, '\x01') << 0 << 1 << 0;
    QTest::newRow("12 bytes") << QByteArray(12, '\x01') << 1 << 3 << 0;
    QTest::newRow("24 bytes") << QByteArray(24, '\x01') << 3 << 6 << 1;
}

void TestNumberLists::dataStreamIncompleteLastElement()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, doubles);
    QFETCH(int, ints);
    QFETCH(int, points);

    Doubles doubleList;
    QCOMPARE(readInto(bytes, doubleList), QDataStream::ReadPastEnd);
    QCOMPARE(doubleList.size(), doubles);
    Ints intList;
    QCOMPARE(readInto(bytes, intList), QDataStream::ReadPastEnd);
    QCOMPARE(intList.size(), ints);
    Points pointList;
    QCOMPARE(readInto(bytes, pointList), QDataStream::ReadPastEnd);
    QCOMPARE(pointList.size(), points);
}

void TestNumberLists::dataStreamSettingsApplyToReading()
{
    // The bytes are little-endian single-precision values, read only because of the settings made
    // on the stream below.
    QDataStream stream(QByteArray::fromHex("0000803f 000020c0"));
    stream.setByteOrder(QDataStream::LittleEndian);
    stream.setFloatingPointPrecision(QDataStream::SinglePrecision);
    Doubles values;
    stream >> values;
    QCOMPARE(values, (Doubles { 1, -2.5 }));
}

void TestNumberLists::variantHoldingDoublesUsesOurFormat()
{
    const Doubles values { 1, 2.5 };
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream << QVariant::fromValue(values);
    }
    // The type name, then the elements with no count between them.
    const QByteArray typeName("QList<double>", sizeof("QList<double>"));
    // endsWith is used because the variant writes its type information before the name. The
    // failure message shows all the bytes.
    QVERIFY2(bytes.endsWith(typeName + written(values)), bytes.toHex(' '));

    QDataStream stream(bytes);
    QVariant variant;
    stream >> variant;
    // The variant is read back with the QList<double> type and the same values.
    QCOMPARE(variant.metaType(), QMetaType::fromType<Doubles>());
    QCOMPARE(variant.value<Doubles>(), values);
    // The reader runs to the end of the stream: such a variant must come last.
    QCOMPARE(stream.status(), QDataStream::ReadPastEnd);
}

void TestNumberLists::textWriters()
{
    QString text = QStringLiteral("> ");
    QTextStream stream(&text);
    // Points are written as x,y and doubles in QTextStream's default format, each followed by a
    // space, so 1e-7 becomes 1e-07. The empty lists add nothing.
    stream << Points { { 1, 2 }, { 3.5, -4 } } << Doubles { 1, 2.5, 1e-7 } << Points {}
           << Doubles {};
    // QTextStream buffers its output, so it must be flushed before the string is read.
    stream.flush();
    // The leading "> " is kept, so the writing adds after what the string already held.
    QCOMPARE(text, QStringLiteral("> 1,2 3.5,-4 1 2.5 1e-07 "));
}

void TestNumberLists::textDoubleReader_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Doubles>("initial");
    QTest::addColumn<Doubles>("expected");
    QTest::addColumn<QTextStream::Status>("status");

    // Reading to the end of the text gives ReadPastEnd. A non-number gives ReadCorruptData and
    // keeps the values read before it. Empty text leaves the list untouched.
    QTest::newRow("last value ends the text")
        << "1 2 3" << Doubles {} << Doubles { 1, 2, 3 } << QTextStream::ReadPastEnd;
    QTest::newRow("appends") << " 1\n2.5\t" << Doubles { 7 } << Doubles { 7, 1, 2.5 }
                             << QTextStream::ReadPastEnd;
    QTest::newRow("no number") << "1 2 x 3" << Doubles {} << Doubles { 1, 2 }
                               << QTextStream::ReadCorruptData;
    QTest::newRow("empty") << "" << Doubles { 7 } << Doubles { 7 } << QTextStream::ReadPastEnd;
}

void TestNumberLists::textDoubleReader()
{
    QFETCH(QString, text);
    QFETCH(Doubles, initial);
    QFETCH(Doubles, expected);
    QFETCH(QTextStream::Status, status);

    QTextStream stream(&text);
    // The reader appends to the list it is given.
    stream >> initial;
    QCOMPARE(initial, expected);
    QCOMPARE(stream.status(), status);
}

void TestNumberLists::textPointReader_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Points>("initial");
    QTest::addColumn<Points>("expected");
    QTest::addColumn<QTextStream::Status>("status");

    // A point is read as a number, then one separator character that is not checked, then a
    // number. White space before the separator is skipped.
    QTest::newRow("written form") << "1,2 3.5,4 " << Points {} << Points { { 1, 2 }, { 3.5, 4 } }
                                  << QTextStream::ReadPastEnd;
    QTest::newRow("appends") << "1,2" << Points { { 7, 8 } } << Points { { 7, 8 }, { 1, 2 } }
                             << QTextStream::ReadPastEnd;
    QTest::newRow("separator not compared")
        << "1;2 3x4" << Points {} << Points { { 1, 2 }, { 3, 4 } } << QTextStream::ReadPastEnd;
    QTest::newRow("white space before the separator")
        << "1 , 2" << Points {} << Points { { 1, 2 } } << QTextStream::ReadPastEnd;
    // The "2" is taken as the separator, and y is missing.
    QTest::newRow("space-separated") << "1 2" << Points {} << Points {} << QTextStream::ReadPastEnd;
    // An x with no separator and y after it is dropped.
    QTest::newRow("incomplete last point")
        << "1,2 3" << Points {} << Points { { 1, 2 } } << QTextStream::ReadPastEnd;
    // The bad y gives ReadCorruptData, and the complete point before it is kept.
    QTest::newRow("no number") << "1,2 3,x" << Points {} << Points { { 1, 2 } }
                               << QTextStream::ReadCorruptData;
}

void TestNumberLists::textPointReader()
{
    QFETCH(QString, text);
    QFETCH(Points, initial);
    QFETCH(Points, expected);
    QFETCH(QTextStream::Status, status);

    QTextStream stream(&text);
    stream >> initial;
    QCOMPARE(initial, expected);
    QCOMPARE(stream.status(), status);
}

void TestNumberLists::doublesAsText_data()
{
    QTest::addColumn<Doubles>("values");
    QTest::addColumn<QString>("expected");

    // Six significant digits are shown, so 1234567 becomes 1.23457e+06, and each value is followed
    // by a space.
    QTest::newRow("six significant digits")
        << Doubles { 1, 0.5, 1234567 } << QStringLiteral("1 0.5 1.23457e+06 ");
    QTest::newRow("none") << Doubles {} << QString();
    QTest::newRow("small and exact")
        << Doubles { 1e-7, 123456, -2.25 } << QStringLiteral("1e-07 123456 -2.25 ");
    // Non-finite values are written as nan, inf and -inf.
    QTest::newRow("not finite") << Doubles { qQNaN(), qInf(), -qInf() }
                                << QStringLiteral("nan inf -inf ");
}

void TestNumberLists::doublesAsText()
{
    QFETCH(Doubles, values);
    QFETCH(QString, expected);
    // Both helpers must give the same text for each row.
    QCOMPARE(Tools::doublesToText(values), expected);
    QCOMPARE(Tools::doublesToString(values), expected);
}

void TestNumberLists::appendIntsAsText()
{
    QString text;
    // The function returns a reference to the string it was given, and puts a space after each
    // int.
    QString &result = Tools::appendIntsAsText(text, { -1, 20 });
    QCOMPARE(&result, &text);
    QCOMPARE(text, QStringLiteral("-1 20 "));
    Tools::appendIntsAsText(text, { 3 });
    QCOMPARE(text, QStringLiteral("-1 20 3 "));
    Tools::appendIntsAsText(text, {});
    QCOMPARE(text, QStringLiteral("-1 20 3 "));
}

void TestNumberLists::textToDoubles()
{
    QString text = QStringLiteral("1 2 x 3");
    Doubles values { 7 };
    // The two-argument form appends to the list, stops at the first non-number and leaves the text
    // unchanged. The one-argument form returns a new list.
    Tools::textToDoubles(text, values);
    QCOMPARE(values, (Doubles { 7, 1, 2 }));
    QCOMPARE(text, QStringLiteral("1 2 x 3"));

    QCOMPARE(Tools::textToDoubles(QStringLiteral("1 2.5 1e-07")), (Doubles { 1, 2.5, 1e-7 }));
    QCOMPARE(Tools::textToDoubles(QString()), Doubles {});
}

void TestNumberLists::textToInts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Ints>("initial");
    QTest::addColumn<Ints>("expected");

    // The prefix picks the base, as in C literals: 010 is octal 8, 0x10 is 16, 0b101 is 5, and no
    // prefix is decimal.
    QTest::newRow("prefixes choose the base")
        << "010 0x10 10 0b101" << Ints {} << Ints { 8, 16, 10, 5 };
    QTest::newRow("appends") << "-3 4" << Ints { 7 } << Ints { 7, -3, 4 };
    // A number run directly into letters still yields its digits, and then reading stops, so the 5
    // is never read.
    QTest::newRow("stops at no number") << "12abc 5" << Ints {} << Ints { 12 };
    QTest::newRow("empty") << "" << Ints { 7 } << Ints { 7 };
}

void TestNumberLists::textToInts()
{
    QFETCH(QString, text);
    QFETCH(Ints, initial);
    QFETCH(Ints, expected);

    const QString original = text;
    // The function returns a reference to the text it was given, and the text stays unchanged.
    QString &result = Tools::textToInts(text, initial);
    QCOMPARE(&result, &text);
    QCOMPARE(text, original);
    QCOMPARE(initial, expected);
}

void TestNumberLists::debugHexDump_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("length");
    QTest::addColumn<QStringList>("lines");

    // Each line shows up to 16 bytes as hex, each followed by a space, then the same bytes as
    // characters, with anything outside 0x20 to 0x7e shown as a dot. Both parts are quoted and
    // escaped by qDebug. So 17 bytes take two lines, and a length of 0 or less prints nothing.
    QTest::newRow("printable and not")
        << QByteArray("\x41\x00\x7f", 3) << 3 << QStringList { R"("41 00 7f " "A..")" };
    QTest::newRow("17 bytes")
        << bytesFrom(0x30, 17) << 17
        << QStringList { R"("30 31 32 33 34 35 36 37 38 39 3a 3b 3c 3d 3e 3f " "0123456789:;<=>?")",
                         R"("40 " "@")" };
    QTest::newRow("control and high bytes") << QByteArray("\x1f\x20\x7e\x80\xff") << 5
                                            << QStringList { R"("1f 20 7e 80 ff " ". ~..")" };
    QTest::newRow("quote and backslash escaped")
        << QByteArray("\"\\") << 2 << QStringList { R"("22 5c " "\"\\")" };
    QTest::newRow("length 0") << QByteArray("abc") << 0 << QStringList {};
    QTest::newRow("negative length") << QByteArray("abc") << -1 << QStringList {};
}

void TestNumberLists::debugHexDump()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, length);
    QFETCH(QStringList, lines);
    // The lambda captures by reference, so bytes outlives the call.
    QCOMPARE(debugLinesOf([&] { Tools::debugHexDump(bytesOf(bytes), length); }), lines);
}

void TestNumberLists::debugBuffer_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("length");
    QTest::addColumn<QStringList>("lines");

    // The output is an opening line, then lines of up to 16 entries in "0x.., " form, then a
    // closing brace, all unquoted. A length of 0 or less prints only the two brace lines.
    QTest::newRow("two bytes") << QByteArray("\x01\xab") << 2
                               << QStringList { "buffer={", "0x01, 0xab, ", "}" };
    QTest::newRow("17 bytes")
        << bytesFrom(0xf0, 17) << 17
        << QStringList { "buffer={",
                         "0xf0, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa, 0xfb, "
                         "0xfc, 0xfd, 0xfe, 0xff, ",
                         "0x00, ", "}" };
    QTest::newRow("length 0") << QByteArray("abc") << 0 << QStringList { "buffer={", "}" };
    QTest::newRow("negative length") << QByteArray("abc") << -5 << QStringList { "buffer={", "}" };
}

void TestNumberLists::debugBuffer()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, length);
    QFETCH(QStringList, lines);
    QCOMPARE(debugLinesOf([&] { Tools::debugBuffer(bytesOf(bytes), length); }), lines);
}

QTEST_MAIN(TestNumberLists)
#include "tst_numberlists.moc"
