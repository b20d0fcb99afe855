/*
 * Tests a mixed set of Tools helpers: NaN-aware comparison and min/max tracking, a contrast
 * colour, elision, four small code maps, hex and timestamp text, packing four-byte words into
 * text, size parsing with an aspect ratio, placeholder-aware arg, file-name cleanup, unique
 * naming, quoted splitting, and starting a detached command. Most slots are driven by rows from
 * their _data slots. The code-map domain test starts this same test binary again as a child
 * process, chosen by an environment variable and the row's data tag, because the maps assert on
 * out-of-domain input and the assertion ends the process. Message handlers are swapped around the
 * calls whose log output is checked.
 */
#include "Tools"

#include <QColor>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <limits>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Set in the child process that a death test starts.
const char deathChildVariable[] = "TORVANE_CODE_MAP_DEATH_CHILD";

// Each name calls its map; any other name falls through to codeToIndex5.
quint8 callCodeMap(const QString &function, quint8 argument)
{
    if (function == QLatin1String("indexToCode4"))
        return Tools::indexToCode4(argument);
    if (function == QLatin1String("indexToCode5"))
        return Tools::indexToCode5(argument);
    if (function == QLatin1String("codeToIndex4"))
        return Tools::codeToIndex4(argument);
    return Tools::codeToIndex5(argument);
}

// This is global so that the plain-function handler can append to it.
QStringList loggedMessages;

void collectMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    loggedMessages.append(message);
}

} // namespace

class TestNumberText : public QObject
{
    Q_OBJECT

private slots:
    void valuesDiffer_data();
    void valuesDiffer();
    void updateMinMax();
    void contrastColor_data();
    void contrastColor();
    void elide_data();
    void elide();
    void codeMaps_data();
    void codeMaps();
    void codeMapOutsideItsDomainEndsTheProgram_data();
    void codeMapOutsideItsDomainEndsTheProgram();
    void hexString_data();
    void hexString();
    void timestampText_data();
    void timestampText();
    void accumulateChars();
    void parseSize_data();
    void parseSize();
    void argIfPlaceholder_data();
    void argIfPlaceholder();
    void sanitizeFileName_data();
    void sanitizeFileName();
    void uniqueName_data();
    void uniqueName();
    void splitQuoted_data();
    void splitQuoted();
    void startDetachedCommandStartsTheProgram();
    void startDetachedCommandOfNothingReportsNothing();
};

void TestNumberText::valuesDiffer_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<bool>("differ");

    // Unlike operator!=, two NaNs count as equal and NaN against a number counts as different; 0
    // and -0 are equal.
    QTest::newRow("equal") << 1.0 << 1.0 << false;
    QTest::newRow("different") << 1.0 << 1.5 << true;
    QTest::newRow("zero and negative zero") << 0.0 << -0.0 << false;
    QTest::newRow("two NaNs") << notANumber << notANumber << false;
    QTest::newRow("NaN and a number") << notANumber << 1.0 << true;
    QTest::newRow("a number and NaN") << 1.0 << notANumber << true;
    QTest::newRow("infinities") << infinity << infinity << false;
    QTest::newRow("opposite infinities") << infinity << -infinity << true;
}

void TestNumberText::valuesDiffer()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(bool, differ);
    QCOMPARE(Tools::valuesDiffer(a, b), differ);
}

void TestNumberText::updateMinMax()
{
    // A NaN bound means the bound is unset.
    double minimum = notANumber;
    double maximum = notANumber;
    struct Step
    {
        double value;
        bool changed;
        double minimum;
        double maximum;
    };
    // The call returns true only when a bound changes. Non-finite values change neither unset nor
    // set bounds, and 5 on unset bounds sets both.
    const Step steps[] = {
        { infinity, false, notANumber, notANumber }, // infinity or NaN never sets an unset bound
        { notANumber, false, notANumber, notANumber },
        { 5, true, 5, 5 },
        { 5, false, 5, 5 },
        { 7, true, 5, 7 },
        { 3, true, 3, 7 },
        { 7, false, 3, 7 },
        { -infinity, false, 3, 7 },
        { notANumber, false, 3, 7 },
        { 4, false, 3, 7 },
    };
    for (const Step &step : steps) {
        QCOMPARE(Tools::updateMinMax(minimum, maximum, step.value), step.changed);
        // NaN never compares equal, so NaN-ness is checked first and the values only when the
        // expected bounds are set.
        QCOMPARE(std::isnan(minimum), std::isnan(step.minimum));
        QCOMPARE(std::isnan(maximum), std::isnan(step.maximum));
        if (!std::isnan(step.minimum)) {
            QCOMPARE(minimum, step.minimum);
            QCOMPARE(maximum, step.maximum);
        }
    }

    // Only the NaN bound counts as unset.
    minimum = 10;
    maximum = notANumber;
    // The unset maximum takes 12 and the set minimum stays 10, even though 12 does not widen the
    // minimum.
    QVERIFY(Tools::updateMinMax(minimum, maximum, 12));
    QCOMPARE(minimum, 10.0);
    QCOMPARE(maximum, 12.0);
}

void TestNumberText::contrastColor_data()
{
    QTest::addColumn<QColor>("background");
    QTest::addColumn<float>("threshold");
    QTest::addColumn<QColor>("expected");

    // White is chosen when the background's luminance is below the threshold, black otherwise. So
    // black at threshold 0 gives black, because 0 is not below 0. A NaN threshold also gives
    // black, because no comparison with NaN holds.
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    QTest::newRow("black, 0.5") << black << 0.5f << white;
    QTest::newRow("white, 0.5") << white << 0.5f << black;
    QTest::newRow("black, threshold 0") << black << 0.0f << black;
    QTest::newRow("white, threshold above 1") << white << 1.01f << white;
    // Green weighs most: 0.7152 against 0.0722 for blue.
    QTest::newRow("green, 0.5") << QColor(Qt::green) << 0.5f << black;
    QTest::newRow("blue, 0.5") << QColor(Qt::blue) << 0.5f << white;
    QTest::newRow("NaN threshold") << black << std::numeric_limits<float>::quiet_NaN() << black;
}

void TestNumberText::contrastColor()
{
    QFETCH(QColor, background);
    QFETCH(float, threshold);
    QFETCH(QColor, expected);
    QCOMPARE(Tools::contrastColor(background, threshold), expected);
}

void TestNumberText::elide_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("expected");

    const QString ten = QStringLiteral("abcdefghij");
    // Text longer than maxLength keeps its first maxLength characters plus U+2026, so a maximum of
    // 0 leaves only the ellipsis. Text no longer than the maximum, including empty text, is
    // unchanged.
    QTest::newRow("longer") << ten << 4 << QStringLiteral("abcd\u2026");
    QTest::newRow("exactly the maximum") << ten << 10 << ten;
    QTest::newRow("shorter") << ten << 11 << ten;
    QTest::newRow("maximum 0") << ten << 0 << QStringLiteral("\u2026");
    QTest::newRow("empty") << QString() << 0 << QString();
}

void TestNumberText::elide()
{
    QFETCH(QString, text);
    QFETCH(int, maxLength);
    QFETCH(QString, expected);

    // elide works in place and returns a reference to its argument.
    QString &result = Tools::elide(text, maxLength);
    QCOMPARE(&result, &text);
    QCOMPARE(text, expected);
}

void TestNumberText::codeMaps_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("code");

    // Indices map to codes 0, 1, 3, 4 and, in the five-entry maps only, 5. Code 2 is in neither
    // map, and the code-to-index maps are the inverses.
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("2") << 2 << 3;
    QTest::newRow("3") << 3 << 4;
    QTest::newRow("4 (five-entry maps only)") << 4 << 5;
}

void TestNumberText::codeMaps()
{
    QFETCH(int, index);
    QFETCH(int, code);

    QCOMPARE(int(Tools::indexToCode5(quint8(index))), code);
    QCOMPARE(int(Tools::codeToIndex5(quint8(code))), index);
    // The four-entry maps have no index 4 or code 5.
    if (index < 4) {
        QCOMPARE(int(Tools::indexToCode4(quint8(index))), code);
        QCOMPARE(int(Tools::codeToIndex4(quint8(code))), index);
    }
}

void TestNumberText::codeMapOutsideItsDomainEndsTheProgram_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<int>("argument");

    // Each row is an index past the map's size or a code outside its map; every one of them must
    // end the program.
    QTest::newRow("indexToCode4 4") << "indexToCode4" << 4;
    QTest::newRow("indexToCode4 255") << "indexToCode4" << 255;
    QTest::newRow("indexToCode5 5") << "indexToCode5" << 5;
    QTest::newRow("codeToIndex4 2") << "codeToIndex4" << 2;
    QTest::newRow("codeToIndex4 5") << "codeToIndex4" << 5;
    QTest::newRow("codeToIndex5 2") << "codeToIndex5" << 2;
    QTest::newRow("codeToIndex5 6") << "codeToIndex5" << 6;
}

void TestNumberText::codeMapOutsideItsDomainEndsTheProgram()
{
    QFETCH(QString, function);
    QFETCH(int, argument);

    if (qEnvironmentVariableIsSet(deathChildVariable)) {
        // The program's own message output, not the test logger's.
        qInstallMessageHandler(nullptr);
        const quint8 result = callCodeMap(function, quint8(argument));
        // If the map returns instead of asserting, the child fails with the value it got, and the
        // parent then sees a normal exit rather than a crash.
        QFAIL(qPrintable(QStringLiteral("returned %1").arg(result)));
    }

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(deathChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
#ifdef Q_OS_UNIX
    // This runs in the child before the program starts and sets the core-file limit to zero, so
    // the expected crash leaves no core file.
    child.setChildProcessModifier([] {
        const rlimit noCoreFile { 0, 0 };
        setrlimit(RLIMIT_CORE, &noCoreFile);
    });
#endif
    // -nocrashhandler keeps QTest's crash handler out, so the assert message reaches stderr by
    // itself. The "slot:tag" argument runs only this slot with the current row.
    child.start(QCoreApplication::applicationFilePath(),
                { QStringLiteral("-nocrashhandler"),
                  QStringLiteral("codeMapOutsideItsDomainEndsTheProgram:")
                      + QLatin1String(QTest::currentDataTag()) });
    QVERIFY(child.waitForFinished(60000));

    const QString output = QString::fromLocal8Bit(child.readAllStandardError());
    // The assertion aborts the child, which QProcess reports as CrashExit.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    const QRegularExpression message(
        QStringLiteral(R"(ASSERT: "[^"]+" in file \S*numbertext\.cpp, line [1-9][0-9]*)"));
    QVERIFY2(message.match(output).hasMatch(), qPrintable(output));
}

void TestNumberText::hexString_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("none") << QByteArray() << QString();
    // Each byte becomes two upper-case hex digits with a space on each side, so adjacent bytes are
    // separated by two spaces.
    QTest::newRow("0A FF") << QByteArray("\x0A\xFF") << QStringLiteral(" 0A  FF ");
    QTest::newRow("zero byte") << QByteArray(1, '\0') << QStringLiteral(" 00 ");
    QTest::newRow("upper-case digits")
        << QByteArray("\xAB\xCD\x7F") << QStringLiteral(" AB  CD  7F ");
}

void TestNumberText::hexString()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(Tools::hexString(bytes), expected);
}

void TestNumberText::timestampText_data()
{
    QTest::addColumn<qint64>("msecs");
    QTest::addColumn<QString>("expected");

    // Zero gives the text "0". Other values, negative ones included, are shown as local date and
    // time to the second, with the milliseconds dropped.
    QTest::newRow("zero") << qint64(0) << QStringLiteral("0");
    QTest::newRow("one second in") << qint64(1000) << QStringLiteral("1970-01-01 02:00:01");
    QTest::newRow("before the epoch") << qint64(-1000) << QStringLiteral("1970-01-01 01:59:59");
    QTest::newRow("milliseconds dropped")
        << qint64(1700000000999) << QStringLiteral("2023-11-15 00:13:20");
}

void TestNumberText::timestampText()
{
    QFETCH(qint64, msecs);
    QFETCH(QString, expected);

    // Two hours east of UTC, with no daylight saving time, so local time shows.
    const QByteArray previousZone = qgetenv("TZ");
    qputenv("TZ", "XYZ-2");
    const QString text = Tools::timestampText(msecs);
    // isNull tells an unset TZ from an empty one. The zone is restored before QCOMPARE, because a
    // failed comparison returns at once and would leave the test zone set.
    if (previousZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", previousZone);
    QCOMPARE(text, expected);
}

void TestNumberText::accumulateChars()
{
    // b0 goes into the lowest byte, so the bytes are taken in the order b0, b1, b2, b3.
    const auto word = [](char b0, char b1, char b2, char b3) {
        return quint32(quint8(b0)) | quint32(quint8(b1)) << 8 | quint32(quint8(b2)) << 16
            | quint32(quint8(b3)) << 24;
    };
    QString accumulator;
    // While the bytes are nonzero they are added to the accumulator, and the call returns empty
    // text. A zero byte ends the text: the call returns the accumulated text plus the bytes before
    // the zero, drops the rest of that word and clears the accumulator. So ABCD, then A,0 gives
    // "ABCDA".
    QCOMPARE(Tools::accumulateChars(accumulator, word('A', 'B', 'C', 'D')), QString());
    QCOMPARE(accumulator, QStringLiteral("ABCD"));
    QCOMPARE(Tools::accumulateChars(accumulator, word('A', 0, 'C', 'D')), QStringLiteral("ABCDA"));
    QCOMPARE(accumulator, QString());

    // A zero first byte ends the text with what came before.
    QCOMPARE(Tools::accumulateChars(accumulator, word('x', 'y', 'z', '!')), QString());
    QCOMPARE(Tools::accumulateChars(accumulator, word(0, 'q', 'q', 'q')), QStringLiteral("xyz!"));

    // A byte from 0x80 up is no character by itself.
    QCOMPARE(Tools::accumulateChars(accumulator, word('a', '\xC3', '\xA9', 0)),
             QStringLiteral("a\uFFFD\uFFFD"));
    QCOMPARE(accumulator, QString());
}

void TestNumberText::parseSize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<float>("aspect");
    QTest::addColumn<QSize>("expected");

    // A failure is the size (-1, -1).
    const QSize failure(-1, -1);
    const QSize vga(640, 480);
    QTest::newRow("both numbers, aspect 0") << "640,480" << 0.0f << vga;
    QTest::newRow("both numbers, aspect ignored") << "640,480" << 2.0f << vga;
    // The aspect is height over width, and a star is derived from the other number: 640 × 0.75 =
    // 480 and 480 / 0.75 = 640. The result is truncated toward zero, so 100 × 0.333 gives 33 and
    // -100 gives -33.
    QTest::newRow("height from aspect") << "640,*" << 0.75f << vga;
    QTest::newRow("width from aspect") << "*,480" << 0.75f << vga;
    QTest::newRow("truncated toward zero") << "100,*" << 0.333f << QSize(100, 33);
    QTest::newRow("negative truncated toward zero") << "-100,*" << 0.333f << QSize(-100, -33);
    // Two stars, a star with an aspect that is not positive and finite, any count of parts other
    // than two, and an empty part all fail.
    QTest::newRow("both stars") << "*,*" << 0.75f << failure;
    QTest::newRow("star without aspect") << "640,*" << 0.0f << failure;
    QTest::newRow("star with negative aspect") << "*,480" << -1.0f << failure;
    QTest::newRow("star with NaN aspect")
        << "640,*" << std::numeric_limits<float>::quiet_NaN() << failure;
    QTest::newRow("one part") << "640" << 0.75f << failure;
    QTest::newRow("three parts") << "640,480,1" << 0.75f << failure;
    QTest::newRow("empty part") << "640," << 0.0f << failure;
    // White space and a plus sign around a number are accepted, but a star must stand alone.
    QTest::newRow("white space and sign") << " +640 ,\t480 " << 0.0f << vga;
    QTest::newRow("star with space is no star") << "640, *" << 0.75f << failure;
    QTest::newRow("no number") << "640,4x" << 0.0f << failure;
    QTest::newRow("beyond int") << "2147483648,1" << 0.0f << failure;
    QTest::newRow("largest int") << "2147483647,1" << 0.0f << QSize(2147483647, 1);
    // A result beyond int is a failure, not a wrapped or undefined number.
    QTest::newRow("width from aspect beyond int") << "*,2147483647" << 0.5f << failure;
    QTest::newRow("height from aspect beyond int") << "2147483647,*" << 2.0f << failure;
    QTest::newRow("height from infinite aspect")
        << "1,*" << std::numeric_limits<float>::infinity() << failure;
}

void TestNumberText::parseSize()
{
    QFETCH(QString, text);
    QFETCH(float, aspect);
    QFETCH(QSize, expected);
    QCOMPARE(Tools::parseSize(text, aspect), expected);
}

void TestNumberText::argIfPlaceholder_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Only the lowest-numbered %n with n from 1 up is replaced, %10 included. %0 and a percent
    // sign before a non-digit are left as they are.
    QTest::newRow("no placeholder") << "100%"
                                    << "100%";
    QTest::newRow("percent and a letter") << "%a %"
                                          << "%a %";
    QTest::newRow("%1") << "page %1"
                        << "page 7";
    QTest::newRow("only %2") << "page %2"
                             << "page 7";
    QTest::newRow("only %9") << "%9!"
                             << "7!";
    QTest::newRow("only %10") << "x%10"
                              << "x7";
    QTest::newRow("lowest replaced") << "%3 %2"
                                     << "%3 7";
    QTest::newRow("only %0 does not count") << "x %0"
                                            << "x %0";
}

void TestNumberText::argIfPlaceholder()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    // QString::arg on a text without a placeholder would warn.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QCOMPARE(Tools::argIfPlaceholder(text, 7), expected);
}

void TestNumberText::sanitizeFileName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("colon and slash") << "a:b/c"
                                     << "a_b_c";
    QTest::newRow("all nine") << "\\/:*?\"<>|"
                              << "_________";
    QTest::newRow("clean") << "report 2024-01-02.csv"
                           << "report 2024-01-02.csv";
    QTest::newRow("others kept") << "a[b]c^$.+(x)é"
                                 << "a[b]c^$.+(x)é";
    QTest::newRow("empty") << ""
                           << "";
}

void TestNumberText::sanitizeFileName()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    Tools::sanitizeFileName(text);
    QCOMPARE(text, expected);
}

void TestNumberText::uniqueName_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // A name that is not in the list, compared case-sensitively, comes back unchanged. A taken
    // name with a trailing number counts up from that number until the name is free, and one
    // without a number starts at 1.
    QTest::newRow("empty list") << QStringList() << "Chart 3"
                                << "Chart 3";
    QTest::newRow("free name") << QStringList { "Chart", "Chart 1" } << "Plot"
                               << "Plot";
    QTest::newRow("numbered, taken") << QStringList { "Chart 3" } << "Chart 3"
                                     << "Chart 4";
    QTest::newRow("numbered, next taken too") << QStringList { "Chart 3", "Chart 4" } << "Chart 3"
                                              << "Chart 5";
    QTest::newRow("unnumbered") << QStringList { "Chart" } << "Chart"
                                << "Chart 1";
    QTest::newRow("unnumbered, 1 taken") << QStringList { "Chart", "Chart 1" } << "Chart"
                                         << "Chart 2";
    QTest::newRow("last word no number") << QStringList { "My chart" } << "My chart"
                                         << "My chart 1";
    // A name that is only a number keeps itself as the base and counts on from that number, so 5
    // gives 5 5, then 5 6.
    QTest::newRow("whole name a number") << QStringList { "5" } << "5"
                                         << "5 5";
    QTest::newRow("whole name a number, 5 5 taken") << QStringList { "5", "5 5" } << "5"
                                                    << "5 6";
    QTest::newRow("case-sensitive") << QStringList { "chart" } << "Chart"
                                    << "Chart";
    // Counting goes past the largest int without wrapping.
    QTest::newRow("largest int counts on")
        << QStringList { "Chart 2147483647" } << "Chart 2147483647"
        << "Chart 2147483648";
}

void TestNumberText::uniqueName()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(Tools::uniqueName(existing, name), expected);
}

void TestNumberText::splitQuoted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QStringList>("expected");

    const QChar comma(',');
    // The text is split at separators outside double quotes; each part is trimmed and its quotes
    // are removed. An unbalanced quote runs to the end, and empty text gives one empty part.
    QTest::newRow("quoted separator")
        << "a, \"b,c\" , d" << comma << QStringList { "a", "b,c", "d" };
    QTest::newRow("empty") << "" << comma << QStringList { "" };
    QTest::newRow("trailing separator") << "a," << comma << QStringList { "a", "" };
    QTest::newRow("two separators") << "a,,b" << comma << QStringList { "a", "", "b" };
    QTest::newRow("unbalanced quote") << "a,\"b,c" << comma << QStringList { "a", "b,c" };
    QTest::newRow("quotes inside a part") << "x\"y\"z" << comma << QStringList { "xyz" };
    QTest::newRow("quoted spaces trimmed") << "\" a \";b" << QChar(';') << QStringList { "a", "b" };
}

void TestNumberText::splitQuoted()
{
    QFETCH(QString, text);
    QFETCH(QChar, separator);
    QFETCH(QStringList, expected);
    QCOMPARE(Tools::splitQuoted(text, separator), expected);
}

void TestNumberText::startDetachedCommandStartsTheProgram()
{
    // The test needs a touch program on the path.
    const QString touch = QStandardPaths::findExecutable(QStringLiteral("touch"));
    QVERIFY(!touch.isEmpty());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The paths are joined into the command with plain spaces, so a space inside the directory
    // path would not stay within one argument.
    QVERIFY(!dir.path().contains(QLatin1Char(' ')));
    const QString first = dir.filePath(QStringLiteral("first"));
    const QString second = dir.filePath(QStringLiteral("second"));

    Tools::startDetachedCommand(touch + QLatin1Char(' ') + first + QLatin1Char(' ') + second);

    // The program is started detached and the call does not wait for it, so the test polls for
    // both files for up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(first) && QFileInfo::exists(second), 20000);
}

void TestNumberText::startDetachedCommandOfNothingReportsNothing()
{
    loggedMessages.clear();
    // Every message is collected, whatever its type, so an empty command must log nothing at all.
    const QtMessageHandler previous = qInstallMessageHandler(collectMessage);
    Tools::startDetachedCommand(QString());
    qInstallMessageHandler(previous);
    QCOMPARE(loggedMessages, QStringList());
}

QTEST_MAIN(TestNumberText)
#include "tst_numbertext.moc"
