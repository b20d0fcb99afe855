// The application palette, the colour table and the compiled-in style sheets.

#include "colourtable.h"
#include "mainwindow.h"
#include "settingssandbox.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QResource>
#include <QTest>
#include <memory>

namespace {
using Declarations = QList<QPair<QString, QString>>;
using Rules = QList<QPair<QString, Declarations>>;

// Reads a style sheet into its rules, without comments and with white space collapsed.
Rules parseSheet(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"),
                                   QRegularExpression::DotMatchesEverythingOption));
    Rules rules;
    // A selector is any run of text without braces, and a body runs up to the next closing brace,
    // so each match starts right after the previous rule's '}'.
    static const QRegularExpression rule(QStringLiteral("([^{}]+)\\{([^}]*)\\}"));
    for (const auto &match : rule.globalMatch(text)) {
        Declarations declarations;
        for (const QString &declaration :
             match.captured(2).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            // SkipEmptyParts drops only truly empty pieces; the white space between the last ';'
            // and the '}' still has to be skipped here.
            if (declaration.trimmed().isEmpty())
                continue;
            // With no colon, indexOf gives -1: left(-1) returns the whole text as the name and
            // mid(0) returns it as the value, so such a declaration is kept and then fails the
            // comparison.
            const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
            // Names are only trimmed, while values are simplified, so "0.3em\t 0.1em" compares as
            // "0.3em 0.1em".
            declarations.append(
                { declaration.left(colon).trimmed(), declaration.mid(colon + 1).simplified() });
        }
        // Simplifying the selector makes a selector list spread over several lines compare as a
        // single line, e.g. "QTabBar::tab:selected, QTabBar::tab:hover".
        rules.append({ match.captured(1).simplified(), declarations });
    }
    return rules;
}

// Both sheets use the same two gradients, so they are kept as constants written once.
const QString tabGradient = QStringLiteral(
    "qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #E1E1E1, stop: 0.4 #DDDDDD, "
    "stop: 0.5 #D8D8D8, stop: 1.0 #D3D3D3)");
const QString selectedTabGradient = QStringLiteral(
    "qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #fafafa, stop: 0.4 #f4f4f4, "
    "stop: 0.5 #e7e7e7, stop: 1.0 #fafafa)");

// Builds the rules in the order the file has them, because styleSheetRules compares them index by
// index. The QCheckBox rule is only in the desktop sheet, and the scroller and scroll-bar rules
// are only in the touch sheet.
Rules expectedSheet(bool touch)
{
    Rules rules;
    rules.append({ "QPushButton",
                   { { "font-size", touch ? "25pt" : "15pt" },
                     { "padding", touch ? "1em 0.5em 1em 0.5em" : "0.3em 0.1em 0.3em 0.1em" } } });
    rules.append({ "QLineEdit", { { "padding", "1em 1em 1em 1em" } } });
    rules.append({ "QTabWidget::pane", { { "border-top", "2px solid #C2C7CB" } } });
    rules.append({ "QTabWidget::tab-bar", { { "left", "5px" } } });
    if (!touch)
        rules.append({ "QCheckBox", { { "padding-top", "1em" } } });
    rules.append({ "QTabBar::tab",
                   { { "background", tabGradient },
                     { "border", "2px solid #C4C4C3" },
                     { "border-bottom-color", "#C2C7CB" },
                     { "border-top-left-radius", "4px" },
                     { "border-top-right-radius", "4px" },
                     { "padding", touch ? "1em 0.5em 1em 0.5em" : "0.3em 0.2em 0.3em 0.2em" },
                     { "min-width", touch ? "4em" : "3em" } } });
    rules.append(
        { "QTabBar::tab:selected, QTabBar::tab:hover", { { "background", selectedTabGradient } } });
    rules.append({ "QTabBar::tab:selected",
                   { { "border-color", "#9B9B9B" },
                     { "border-bottom-color", "#C2C7CB" },
                     { "border-bottom-width", "0px" } } });
    rules.append({ "QTabBar::tab:!selected", { { "margin-top", "2px" } } });
    // A second block for the same selector is a rule of its own, because the parser keeps each
    // block separately and in order.
    rules.append(
        { "QTabBar::tab:selected", { { "margin-left", "-4px" }, { "margin-right", "-4px" } } });
    rules.append({ "QTabBar::tab:first:selected", { { "margin-left", "0" } } });
    rules.append({ "QTabBar::tab:last:selected", { { "margin-right", "0" } } });
    rules.append({ "QTabBar::tab:only-one", { { "margin", "0" } } });
    if (touch) {
        rules.append({ "QTabBar::scroller", { { "width", "3em" } } });
        rules.append({ "QScrollBar::vertical", { { "min-width", "1.5em" } } });
    }
    return rules;
}

// An unreadable path yields an empty array, which styleSheetRules rejects and
// desktopSheetOnWindowAndDialogs shows as a sheet mismatch.
QByteArray resourceBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}
} // namespace

class TestAppearance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void colourTable();
    void paletteBrushes_data();
    void paletteBrushes();
    void styleSheetRules_data();
    void styleSheetRules();
    void desktopSheetOnWindowAndDialogs();

private:
    // Made before the window and never reset, so every QSettings the window uses points at the
    // temporary directory for as long as the window exists.
    std::unique_ptr<SettingsSandbox> sandbox;
    std::unique_ptr<MainWindow> window;
};

void TestAppearance::initTestCase()
{
    // The colour table must still be unset before the window is built, while colourTable later
    // expects every entry to be set.
    QVERIFY(!appColours.disconnectedColour.isValid());
    // The sandbox comes first: a window built before it would use the real user-scope settings
    // paths.
    sandbox = std::make_unique<SettingsSandbox>();
    window = std::make_unique<MainWindow>();
}

void TestAppearance::cleanupTestCase()
{
    // The window is destroyed while the test run is still going; the sandbox stays alive until the
    // test object goes.
    window.reset();
}

void TestAppearance::colourTable()
{
    // This list and names are paired by index, so an entry added to one needs its partner at the
    // same place in the other. The size check catches only a count that differs.
    const QList<QColor> members {
        appColours.yellowColour,       appColours.darkYellowColour,
        appColours.disconnectedColour, appColours.connectedColour,
        appColours.greenColour,        appColours.lightGreenColour,
        appColours.lightCyanColour,    appColours.unavailableRowColour,
        appColours.baseColour,         appColours.darkGreenColour,
        appColours.redColour,          appColours.paleCyanColour,
        appColours.paleRedColour,      appColours.alarmHighColour,
        appColours.warningHighColour,  appColours.warningLowColour,
        appColours.alarmLowColour,
    };
    const QStringList names { "#ffe04d", "#ceaa00", "#ff4d4d", "#4dff4d", "#00ce00", "#8cff8c",
                              "#dcffff", "#e6e6e6", "#ffffff", "#008200", "#ff0000", "#c8ffff",
                              "#ffc8c8", "#ff0000", "#ff9600", "#0096ff", "#0000ff" };
    QCOMPARE(members.size(), names.size());
    for (qsizetype i = 0; i < members.size(); ++i) {
        QCOMPARE(members[i].name(), names[i]);
        // QColor::name() leaves out alpha, so full opacity is checked separately.
        QCOMPARE(members[i].alpha(), 255);
    }
    // Red and alarm-high are expected to be exactly equal as colours, not only to share the
    // "#ff0000" name.
    QCOMPARE(appColours.redColour, appColours.alarmHighColour);
}

void TestAppearance::paletteBrushes_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("colour");
    // Group and role are stored as int because the data columns are declared as int;
    // paletteBrushes casts them back.
    const auto row = [](const char *name, QPalette::ColorGroup group, QPalette::ColorRole role,
                        const char *colour) {
        QTest::newRow(name) << int(group) << int(role) << QString::fromLatin1(colour);
    };
    // The window, text, button-text and highlight roles are expected to be the same in the Active
    // and Inactive groups, so the loop adds a row for each group with its own name.
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        const bool active = group == QPalette::Active;
        row(active ? "active Window" : "inactive Window", group, QPalette::Window, "#efefef");
        row(active ? "active WindowText" : "inactive WindowText", group, QPalette::WindowText,
            "#000000");
        row(active ? "active Text" : "inactive Text", group, QPalette::Text, "#000000");
        row(active ? "active ButtonText" : "inactive ButtonText", group, QPalette::ButtonText,
            "#000000");
        row(active ? "active Highlight" : "inactive Highlight", group, QPalette::Highlight,
            "#2f8cc6");
    }
    // The roles from here on are checked in a single group only, most of them Active.
    row("Base", QPalette::Active, QPalette::Base, "#ffffff");
    row("AlternateBase", QPalette::Active, QPalette::AlternateBase, "#f6f6f6");
    row("ToolTipBase", QPalette::Active, QPalette::ToolTipBase, "#ffffdb");
    row("ToolTipText", QPalette::Active, QPalette::ToolTipText, "#000000");
    row("Dark", QPalette::Active, QPalette::Dark, "#9f9f9f");
    row("Shadow", QPalette::Disabled, QPalette::Shadow, "#767676");
    row("Button", QPalette::Active, QPalette::Button, "#efefef");
    row("BrightText", QPalette::Active, QPalette::BrightText, "#ffffff");
    row("Link", QPalette::Active, QPalette::Link, "#0000ff");
    row("HighlightedText", QPalette::Active, QPalette::HighlightedText, "#ffffff");
    row("disabled Window", QPalette::Disabled, QPalette::Window, "#efefef");
    row("disabled WindowText", QPalette::Disabled, QPalette::WindowText, "#bdbdbd");
    row("disabled Text", QPalette::Disabled, QPalette::Text, "#bdbdbd");
    row("disabled ButtonText", QPalette::Disabled, QPalette::ButtonText, "#bdbdbd");
    row("disabled Highlight", QPalette::Disabled, QPalette::Highlight, "#909090");
    row("disabled HighlightedText", QPalette::Disabled, QPalette::HighlightedText, "#ffffff");
    row("disabled Base", QPalette::Disabled, QPalette::Base, "#ffffff");
}

void TestAppearance::paletteBrushes()
{
    QFETCH(int, group);
    QFETCH(int, role);
    QFETCH(QString, colour);
    const QBrush brush
        = QApplication::palette().brush(QPalette::ColorGroup(group), QPalette::ColorRole(role));
    // The brush must be solid as well as the right colour, so a gradient or texture brush of the
    // same colour still fails.
    QCOMPARE(brush.style(), Qt::SolidPattern);
    QCOMPARE(brush.color().name(), colour);
}

void TestAppearance::styleSheetRules_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("touch");
    QTest::newRow("desktop") << QStringLiteral(":/style_desktop.qss") << false;
    QTest::newRow("touch screen") << QStringLiteral(":/style_android.qss") << true;
}

void TestAppearance::styleSheetRules()
{
    QFETCH(QString, path);
    QFETCH(bool, touch);

    QResource resource(path);
    QVERIFY(resource.isValid());
    // The file must be stored uncompressed as well as exist.
    QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);

    const QByteArray bytes = resourceBytes(path);
    QVERIFY(!bytes.isEmpty());
    // No carriage returns and only bytes below 0x80 are allowed, so fromLatin1 below reads the
    // text exactly; a line that begins with a space fails the case and names that line.
    QVERIFY(!bytes.contains('\r'));
    for (const char byte : bytes)
        QVERIFY(uchar(byte) < 0x80);
    for (const QByteArray &line : bytes.split('\n')) {
        if (line.startsWith(' '))
            QFAIL(qPrintable(QStringLiteral("indented with spaces: ") + QString::fromLatin1(line)));
    }

    const Rules actual = parseSheet(QString::fromLatin1(bytes));
    const Rules expected = expectedSheet(touch);
    // The counts are compared first, so indexing actual within expected's size stays in range, and
    // a mismatch then names the first rule that differs.
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(actual[i].first, expected[i].first);
        QCOMPARE(actual[i].second, expected[i].second);
    }
}

void TestAppearance::desktopSheetOnWindowAndDialogs()
{
    // The window's own sheet must equal the desktop file byte for byte while the application sheet
    // stays empty, so the sheet reaches only the window and its children.
    QCOMPARE(window->styleSheet(), QString::fromLatin1(resourceBytes(":/style_desktop.qss")));
    QVERIFY(qApp->styleSheet().isEmpty());

    auto *connectButton = window->findChild<QPushButton *>(QStringLiteral("connectButton"));
    connectButton->ensurePolished();
    // 15pt is the desktop QPushButton font size, so this shows that the sheet reached the button.
    QCOMPARE(connectButton->font().pointSizeF(), 15.0);

    // A dialog parented to the window inherits the window's sheet, so its button gets 15pt too.
    QDialog dialog(window.get());
    QPushButton inDialog(&dialog);
    inDialog.ensurePolished();
    QCOMPARE(inDialog.font().pointSizeF(), 15.0);

    // A top-level widget with no parent gets no sheet, so its button's font must differ from 15pt.
    QWidget topLevel;
    QPushButton outside(&topLevel);
    outside.ensurePolished();
    QVERIFY(outside.font().pointSizeF() != 15.0);
}

QTEST_MAIN(TestAppearance)
#include "tst_appearance.moc"
