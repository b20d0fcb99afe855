#include "channelsetup.h"
#include "channelwidget.h"
#include "units.h"

#include <QApplication>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QtTest>

namespace {

// The characters (grapheme clusters, so a base letter keeps its combining dot) of `text` that
// would be drawn as the missing-glyph box in `font`. The text goes through the same shaping and
// font merging as drawn text: characters the font lacks come from the fallback fonts that
// fontconfig offers, and only what none of them has gets glyph 0.
QStringList missingGlyphs(const QString &text, const QFont &font)
{
    QStringList missing;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (clusters.toNextBoundary() != -1) {
        const qsizetype end = clusters.position();
        const QString cluster = text.mid(start, end - start);
        start = end;
        if (cluster.trimmed().isEmpty())
            continue;
        QTextLayout layout(cluster, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        bool drawn = false;
        bool box = false;
        for (const QGlyphRun &run : layout.glyphRuns()) {
            for (quint32 glyph : run.glyphIndexes()) {
                drawn = true;
                box = box || glyph == 0;
            }
        }
        if (box || !drawn)
            missing.append(cluster);
    }
    return missing;
}

// The fonts a channel widget draws with: its own for the title line and the scale, the
// application's for the large value text.
QList<QFont> channelWidgetFonts()
{
    ChannelWidget widget(new ChannelSetup, nullptr);
    return { widget.font(), QApplication::font() };
}

} // namespace

class UnitSymbolsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void missingGlyphsFindsTheBox_data();
    void missingGlyphsFindsTheBox();
    void everySymbolHasGlyphs_data();
    void everySymbolHasGlyphs();
};

void UnitSymbolsTest::initTestCase()
{
    units.init();
}

// The check itself: it must see a box where there is one, and nothing where there is none.
void UnitSymbolsTest::missingGlyphsFindsTheBox_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("missing");

    QTest::newRow("plain") << QStringLiteral("kg/m") << QStringList();
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("inner space") << QStringLiteral("dB SPL") << QStringList();
    // Unassigned code points: no font draws them.
    QTest::newRow("unassigned alone")
        << QStringLiteral("\u0378") << QStringList { QStringLiteral("\u0378") };
    QTest::newRow("unassigned between letters")
        << QStringLiteral("a\u0378b\u0379")
        << QStringList { QStringLiteral("\u0378"), QStringLiteral("\u0379") };
    QTest::newRow("combining dot stays with its letter")
        << QStringLiteral("V\u0307\u0378") << QStringList { QStringLiteral("\u0378") };
}

void UnitSymbolsTest::missingGlyphsFindsTheBox()
{
    QFETCH(QString, text);
    QFETCH(QStringList, missing);
    QCOMPARE(missingGlyphs(text, QApplication::font()), missing);
}

void UnitSymbolsTest::everySymbolHasGlyphs_data()
{
    QTest::addColumn<QStringList>("symbols");

    QCOMPARE(units.symbols.size(), qsizetype(QuantityCount));
    for (int q = 0; q < QuantityCount; ++q) {
        const auto quantity = Quantity(q);
        QStringList symbols = units.unitSymbols(quantity);
        symbols.prepend(units.symbols.at(q));
        QTest::newRow(qPrintable(units.names.at(q))) << symbols;
    }
}

// A symbol without a glyph shows as an empty box beside the channel's name.
void UnitSymbolsTest::everySymbolHasGlyphs()
{
    QFETCH(QStringList, symbols);
    QVERIFY(!symbols.isEmpty());
    for (const QFont &font : channelWidgetFonts()) {
        QStringList missing;
        for (const QString &symbol : symbols)
            missing += missingGlyphs(symbol, font);
        missing.removeDuplicates();
        QVERIFY2(missing.isEmpty(),
                 qPrintable(QStringLiteral("no glyph in %1 or its fallbacks for %2")
                                .arg(font.family(), missing.join(QLatin1Char(' ')))));
    }
}

QTEST_MAIN(UnitSymbolsTest)
#include "tst_unitsymbols.moc"
