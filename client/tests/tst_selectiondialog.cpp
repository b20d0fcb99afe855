// The picker dialog: its word filter, key navigation, focus handling, accepting and the three
// ways of filling it.

#include "channelsetup.h"
#include "colourtable.h"
#include "displaylimits.h"
#include "protocollimits.h"
#include "selectiondialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTranslator>
#include <memory>
#include <vector>

namespace {

using Pairs = QList<QPair<QString, QString>>;

// The four rows every Fixture starts with, in this order. OIL has "oil" only in its key and "temp"
// and "sensor" only in its name, so the filter rows below can show that words split between key
// and name do not match.
const Pairs channelPairs {
    { "oil_temp", "Oil Temperature" },
    { "engine.speed", "Engine speed" },
    { "OIL", "Pressure temp sensor" },
    { "water", "Water " + QString(42, QLatin1Char('X')) },
};

// Marks every text of one context, so a test sees which texts are translated there.
class MarkingTranslator : public QTranslator
{
public:
    // Only the pointer is kept, not the characters, so the string must outlive the translator; the
    // tests pass a string literal.
    explicit MarkingTranslator(const char *markedContext) : context(markedContext) { }
    // Overrides the base answer, so the translator counts as holding translations although no file
    // was loaded into it.
    bool isEmpty() const override { return false; }
    QString translate(const char *textContext, const char *sourceText, const char *,
                      int) const override
    {
        // Wraps the source text of the marked context in angle brackets, e.g. "Filter" becomes
        // "<Filter>". An empty result for any other context leaves Qt to use the untranslated
        // text.
        return qstrcmp(textContext, context) == 0 ? QStringLiteral("<%1>").arg(sourceText)
                                                  : QString();
    }

private:
    const char *context;
};

// Counts the key presses that reach an object.
class KeyPressCounter : public QObject
{
public:
    // Returning false lets every event, key presses included, go on to the watched object; the
    // filter only counts.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++count;
        return false;
    }
    // Public so a test reads it directly after sending keys.
    int count = 0;
};

// Builds a dialog filled with channelPairs and finds its filter field, table and button box by
// object name. A pointer stays null if no child carries that name.
struct Fixture
{
    Fixture()
    {
        dialog.setKeyNamePairs(channelPairs);
        filterEdit = dialog.findChild<QLineEdit *>(QStringLiteral("filterEdit"));
        tableView = dialog.findChild<QTableView *>(QStringLiteral("tableView"));
        buttonBox = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    }

    // Reads column 0 of the table's model, which holds the keys of the rows left after filtering,
    // top to bottom.
    QStringList visibleKeys() const
    {
        QStringList keys;
        const QAbstractItemModel *model = tableView->model();
        for (int row = 0; row < model->rowCount(); ++row)
            keys.append(model->index(row, 0).data().toString());
        return keys;
    }
    // Gives -1 when nothing is current, as an invalid QModelIndex reports row -1.
    int currentRow() const { return tableView->currentIndex().row(); }
    void setCurrentRow(int row) const
    {
        // A negative row clears the current index, which is how the navigation rows start from "no
        // current row".
        tableView->setCurrentIndex(row < 0 ? QModelIndex() : tableView->model()->index(row, 0));
    }

    // Declared before the pointers, which point at children of this dialog and are valid only
    // while it lives.
    SelectionDialog dialog;
    QLineEdit *filterEdit = nullptr;
    QTableView *tableView = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
};

} // namespace

class SelectionDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void construction();
    void translatedTexts();
    void pairsFillKeyAndName();
    void filter_data();
    void filter();
    void filterOverLinesAndLongNames_data();
    void filterOverLinesAndLongNames();
    void rowsAreFilledInOneGo_data();
    void rowsAreFilledInOneGo();
    void keyColumnFitsTheFirstRows_data();
    void keyColumnFitsTheFirstRows();
    void firstTypedLetterMakesARowCurrent();
    void navigation_data();
    void navigation();
    void otherKeysReachTheFilterField();
    void focusInSelectsTheText_data();
    void focusInSelectsTheText();
    void okWithoutCurrentRowRejects();
    void enterAcceptsTheCurrentRow();
    void activatedRowAccepts();
    void setups();
    void entries();
};

// Initialises the shared units and colour tables once, before any test. entries() compares row
// backgrounds against appColours.unavailableRowColour.
void SelectionDialogTest::initTestCase()
{
    units.init();
    appColours.init();
}

// The parent and title are passed through, and the dialog starts at 800 by 600 with a size grip.
// Keyboard focus is forwarded to the filter field, and the buttons are exactly OK and Cancel.
void SelectionDialogTest::construction()
{
    QWidget parent;
    SelectionDialog dialog(&parent, QStringLiteral("Pick"));
    QCOMPARE(dialog.parentWidget(), &parent);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Pick"));
    QCOMPARE(dialog.size(), QSize(800, 600));
    QVERIFY(dialog.isSizeGripEnabled());
    auto *filterEdit = dialog.findChild<QLineEdit *>(QStringLiteral("filterEdit"));
    QVERIFY(filterEdit);
    QCOMPARE(dialog.focusProxy(), filterEdit);
    QCOMPARE(filterEdit->placeholderText(), QStringLiteral("Filter"));
    auto *buttonBox = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QCOMPARE(buttonBox->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);

    // Built without arguments, the dialog uses a default title.
    SelectionDialog untitled;
    QCOMPARE(untitled.windowTitle(), QStringLiteral("Select Item"));
}

// The texts are translated while the dialog is built, so removing the translator straight after
// construction still leaves them marked. The marks also show the texts come from the
// "SelectionDialog" context.
void SelectionDialogTest::translatedTexts()
{
    MarkingTranslator translator("SelectionDialog");
    QCoreApplication::installTranslator(&translator);
    SelectionDialog dialog;
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("<Select Item>"));
    QCOMPARE(dialog.findChild<QLineEdit *>()->placeholderText(), QStringLiteral("<Filter>"));
}

void SelectionDialogTest::pairsFillKeyAndName()
{
    Fixture fixture;
    const QAbstractItemModel *model = fixture.tableView->model();
    // Four pairs give four rows, each with a key and a name, in the order given.
    QCOMPARE(model->rowCount(), 4);
    QCOMPARE(model->columnCount(), 2);
    QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("engine.speed"));
    QCOMPARE(model->index(1, 1).data().toString(), QStringLiteral("Engine speed"));
    QCOMPARE(fixture.currentRow(), -1); // filling makes no row current
}

// Each row types its texts into the filter field one after another and lists the keys expected to
// remain.
void SelectionDialogTest::filter_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("visible");
    const QStringList all { "oil_temp", "engine.speed", "OIL", "water" };

    // Typing and then clearing brings every row back, since an empty filter hides nothing.
    QTest::newRow("cleared") << QStringList { "x", "" } << all;
    QTest::newRow("two words") << QStringList { "oil temp" } << QStringList { "oil_temp" };
    QTest::newRow("any order and case") << QStringList { "TEMP Oil" } << QStringList { "oil_temp" };
    QTest::newRow("words of the name")
        << QStringList { "speed engine" } << QStringList { "engine.speed" };
    // Both words must be found in the same cell. OIL has "oil" in its key but "sensor" only in its
    // name, so it is hidden.
    QTest::newRow("one word in the key, the other in the name")
        << QStringList { "oil sensor" } << QStringList {};
    // Runs of spaces and spaces at the ends make no empty words, so they neither widen nor narrow
    // the match.
    QTest::newRow("double space") << QStringList { "oil  temp" } << QStringList { "oil_temp" };
    QTest::newRow("edge spaces") << QStringList { " oil " } << QStringList { "oil_temp", "OIL" };
    // Each word acts as a regular expression, so "|" offers alternatives and, below, "^" and "$"
    // anchor to the start and end of a cell.
    QTest::newRow("expression characters act")
        << QStringList { "oil|water" } << QStringList { "oil_temp", "OIL", "water" };
    // Either alternative anywhere in the text, as each offset of the text is tried.
    QTest::newRow("alternative within a word")
        << QStringList { "z|speed" } << QStringList { "engine.speed" };
    // oil_temp's name matches the first word through "Temperature" but has no "engine". Only
    // engine.speed has both words in one cell.
    QTest::newRow("alternative within one of two words")
        << QStringList { "temperature|speed engine" } << QStringList { "engine.speed" };
    QTest::newRow("anchors of the text")
        << QStringList { "^oil temp$" } << QStringList { "oil_temp" };
    // Only a cell with 42 letters x survives an invalid expression.
    QTest::newRow("unbalanced parenthesis") << QStringList { "(oil" } << QStringList { "water" };
    // Once the text parses again as "(oil)", ordinary matching returns and both oil rows show.
    QTest::newRow("corrected") << QStringList { "(oil", "(oil)" }
                               << QStringList { "oil_temp", "OIL" };
}

// setText changes the text without any key events, so only the dialog's reaction to the text
// itself is tested.
void SelectionDialogTest::filter()
{
    QFETCH(QStringList, typed);
    Fixture fixture;
    for (const QString &text : typed)
        fixture.filterEdit->setText(text);
    QTEST(fixture.visibleKeys(), "visible");
}

void SelectionDialogTest::filterOverLinesAndLongNames_data()
{
    QTest::addColumn<Pairs>("pairs");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("visible");
    // One character short of the protocol limit. Appending one more character makes each name
    // below exactly channelNameBytes long.
    const QString longName(Protocol::Limits::channelNameBytes - 1, QLatin1Char('n'));

    // The words are looked for within one line of a name, but on any line of it.
    QTest::newRow("word on a later line")
        << Pairs { { "a", "first\nsecond oil" }, { "b", "first" } } << "oil" << QStringList { "a" };
    QTest::newRow("words on one later line")
        << Pairs { { "a", "first\ntemp oil" } } << "oil temp" << QStringList { "a" };
    // In a, "oil" and "temp" sit on different lines and do not match together; b has both on one
    // line and stays.
    QTest::newRow("words on different lines")
        << Pairs { { "a", "oil\ntemp" }, { "b", "oil temp" } } << "oil temp" << QStringList { "b" };
    // "Z" matches only the last character of a, ignoring case. b holds nothing but n, so the final
    // character of a name at full length is still searched.
    QTest::newRow("word at the end of the longest name")
        << Pairs { { "a", longName + "z" }, { "b", longName + "n" } } << "Z" << QStringList { "a" };
    // a is full length with y first and z last. b has a z but no y, so both ends of the longest
    // name are searched.
    QTest::newRow("words at both ends of the longest name")
        << Pairs { { "a", "y" + longName.chopped(1) + "z" }, { "b", longName + "z" } } << "z y"
        << QStringList { "a" };
}

// Builds its own dialog, because each row brings its own pairs instead of channelPairs.
void SelectionDialogTest::filterOverLinesAndLongNames()
{
    QFETCH(Pairs, pairs);
    QFETCH(QString, typed);
    SelectionDialog dialog;
    dialog.setKeyNamePairs(pairs);
    dialog.findChild<QLineEdit *>()->setText(typed);
    const QAbstractItemModel *model = dialog.findChild<QTableView *>()->model();
    QStringList visible;
    for (int row = 0; row < model->rowCount(); ++row)
        visible.append(model->index(row, 0).data().toString());
    QTEST(visible, "visible");
}

// The row value selects the filling method in the switch below. Value 3 fills with entries before
// the spies are set and then hides unavailable ones.
void SelectionDialogTest::rowsAreFilledInOneGo_data()
{
    QTest::addColumn<int>("fill");
    QTest::newRow("pairs") << 0;
    QTest::newRow("setups") << 1;
    QTest::newRow("entries") << 2;
    QTest::newRow("entries, unavailable hidden") << 3;
}

// Rows announced to the table one at a time are filtered and laid out one at a time: the table
// hears of a new list once.
void SelectionDialogTest::rowsAreFilledInOneGo()
{
    QFETCH(int, fill);
    constexpr int rows = 5;
    // Five channels k0 to k4. Only entry 0 is marked unavailable (i != 0 is false there), so
    // hiding unavailable entries leaves four rows.
    std::vector<ChannelSetup> channels(rows);
    std::vector<ChannelEntry> entries;
    Pairs pairs;
    QList<ChannelSetup *> setups;
    QList<ChannelEntry *> entryList;
    for (int i = 0; i < rows; ++i) {
        channels[i].key = QStringLiteral("k%1").arg(i);
        pairs.append({ channels[i].key, QStringLiteral("n") });
        setups.append(&channels[i]);
        entries.push_back({ &channels[i], i != 0 });
    }
    for (ChannelEntry &entry : entries)
        entryList.append(&entry);

    SelectionDialog dialog;
    // Filled before the spies connect, so for this case they see only the change of visibility.
    if (fill == 3)
        dialog.setEntries(entryList);
    const QAbstractItemModel *model = dialog.findChild<QTableView *>()->model();
    // Counts row insertions and removals on the table's model; together they may happen at most
    // once.
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    switch (fill) {
    case 0:
        dialog.setKeyNamePairs(pairs);
        break;
    case 1:
        dialog.setSetups(setups);
        break;
    case 2:
        dialog.setEntries(entryList);
        break;
    default:
        QVERIFY(QMetaObject::invokeMethod(&dialog, "slot_updateUnavailableChannelsVisibility",
                                          Q_ARG(bool, true)));
        break;
    }
    // Five rows, or four once k0 is hidden. The last row is still k4, so the order is kept.
    QCOMPARE(model->rowCount(), fill == 3 ? rows - 1 : rows);
    QCOMPARE(model->index(model->rowCount() - 1, 0).data().toString(), QStringLiteral("k4"));
    QVERIFY2(inserted.count() + removed.count() <= 1,
             qPrintable(QStringLiteral("%1 insertions, %2 removals")
                            .arg(inserted.count())
                            .arg(removed.count())));
}

// The boundary of the width sample: a wide key on the last measured row must widen the column, and
// one row later it must not.
void SelectionDialogTest::keyColumnFitsTheFirstRows_data()
{
    QTest::addColumn<int>("wideRow");
    QTest::addColumn<bool>("fitted");
    QTest::newRow("wide key on the last row measured")
        << Protocol::Limits::pickerMeasuredRows - 1 << true;
    QTest::newRow("wide key on the first row past the sample")
        << Protocol::Limits::pickerMeasuredRows << false;
}

// The key column is as wide as the widest key of the first rows, and no wider for later rows.
void SelectionDialogTest::keyColumnFitsTheFirstRows()
{
    QFETCH(int, wideRow);
    // 200 W characters, far wider than any "kN" key.
    const QString wideKey(200, QLatin1Char('W'));
    Pairs pairs;
    // Ten rows past the sample, so that rows outside it exist.
    for (int row = 0; row < Protocol::Limits::pickerMeasuredRows + 10; ++row)
        pairs.append({ row == wideRow ? wideKey : QStringLiteral("k%1").arg(row), "name" });
    SelectionDialog dialog;
    dialog.setKeyNamePairs(pairs);
    // Shown and exposed, so that the header has sized its sections before the width is read.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *tableView = dialog.findChild<QTableView *>();
    const int keyWidth = tableView->fontMetrics().horizontalAdvance(wideKey);
    const int shortKeyWidth = tableView->fontMetrics().horizontalAdvance(QStringLiteral("k99"));
    const int column = tableView->horizontalHeader()->sectionSize(0);
    // Whichever row holds the wide key, the column still fits the short keys.
    QVERIFY2(column >= shortKeyWidth, qPrintable(QString::number(column)));
    QTEST(column >= keyWidth, "fitted");
}

void SelectionDialogTest::firstTypedLetterMakesARowCurrent()
{
    Fixture fixture;
    // Every row has an "e" in its key or name, so all four stay. Typing the first letter makes row
    // 0 current although filling left none.
    QTest::keyClicks(fixture.filterEdit, QStringLiteral("e"));
    QCOMPARE(fixture.visibleKeys().size(), 4);
    QCOMPARE(fixture.currentRow(), 0);

    // A current row that stays visible stays current.
    QTest::keyClick(fixture.filterEdit, Qt::Key_Down);
    QTest::keyClick(fixture.filterEdit, Qt::Key_Down);
    // Two Down presses made OIL (row 2) current. "en" keeps engine.speed and OIL ("sensor"), and
    // OIL, now on row 1, is still current.
    QTest::keyClicks(fixture.filterEdit, QStringLiteral("n"));
    QCOMPARE(fixture.visibleKeys(), (QStringList { "engine.speed", "OIL" }));
    QCOMPARE(fixture.tableView->currentIndex().data().toString(), QStringLiteral("OIL"));
}

void SelectionDialogTest::navigation_data()
{
    // A from value of -1 means no current row; every key then leaves it that way.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("to");

    QTest::newRow("down") << 1 << int(Qt::Key_Down) << 2;
    QTest::newRow("up") << 2 << int(Qt::Key_Up) << 1;
    QTest::newRow("down on the last row") << 3 << int(Qt::Key_Down) << 3;
    QTest::newRow("up on the first row") << 0 << int(Qt::Key_Up) << 0;
    // With four rows, paging stops at the ends: PageDown from row 2 lands on row 3 and PageUp from
    // row 3 on row 0.
    QTest::newRow("page down from row 2") << 2 << int(Qt::Key_PageDown) << 3;
    QTest::newRow("page up from row 3") << 3 << int(Qt::Key_PageUp) << 0;
    QTest::newRow("down without current row") << -1 << int(Qt::Key_Down) << -1;
    QTest::newRow("up without current row") << -1 << int(Qt::Key_Up) << -1;
    QTest::newRow("page down without current row") << -1 << int(Qt::Key_PageDown) << -1;
    QTest::newRow("page up without current row") << -1 << int(Qt::Key_PageUp) << -1;
}

void SelectionDialogTest::navigation()
{
    QFETCH(int, from);
    QFETCH(int, key);
    Fixture fixture;
    fixture.setCurrentRow(from);
    KeyPressCounter passedOn;
    // The filter sits on the dialog, so it counts only key presses that the filter field passes on
    // to its parent.
    fixture.dialog.installEventFilter(&passedOn);

    // The key goes to the filter field, not the table, yet it moves the table's current row.
    QTest::keyClick(fixture.filterEdit, Qt::Key(key));
    QTEST(fixture.currentRow(), "to");
    // The row reached is also selected, not only made current.
    if (fixture.currentRow() >= 0)
        QVERIFY(fixture.tableView->selectionModel()->isRowSelected(fixture.currentRow()));
    // Consumed: the filter field ignores these keys, so they would reach the dialog.
    QCOMPARE(passedOn.count, 0);
}

// Home is not a navigation key, so the line edit handles it and moves the cursor to the start of
// "oil".
void SelectionDialogTest::otherKeysReachTheFilterField()
{
    Fixture fixture;
    fixture.filterEdit->setText(QStringLiteral("oil"));
    QTest::keyClick(fixture.filterEdit, Qt::Key_Home);
    QCOMPARE(fixture.filterEdit->cursorPosition(), 0);
}

// Only focus from a mouse click leaves the text unselected.
void SelectionDialogTest::focusInSelectsTheText_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("selected");
    QTest::newRow("tab") << int(Qt::TabFocusReason) << true;
    QTest::newRow("window activated") << int(Qt::ActiveWindowFocusReason) << true;
    QTest::newRow("other") << int(Qt::OtherFocusReason) << true;
    QTest::newRow("mouse click") << int(Qt::MouseFocusReason) << false;
}

void SelectionDialogTest::focusInSelectsTheText()
{
    QFETCH(int, reason);
    Fixture fixture;
    fixture.filterEdit->setText(QStringLiteral("oil"));
    // Cleared first, so any selection afterwards comes from the focus-in event.
    fixture.filterEdit->deselect();
    // Sent directly instead of moving real focus, so the reason is exactly the one in the row.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::FocusReason(reason));
    QApplication::sendEvent(fixture.filterEdit, &focusIn);
    QTEST(fixture.filterEdit->hasSelectedText(), "selected");
}

void SelectionDialogTest::okWithoutCurrentRowRejects()
{
    // The fixture's fill makes no row current, so OK rejects and no key is chosen.
    Fixture fixture;
    fixture.dialog.show();
    QSignalSpy rejected(&fixture.dialog, &QDialog::rejected);
    fixture.buttonBox->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(rejected.count(), 1);
    QCOMPARE(fixture.dialog.result(), int(QDialog::Rejected));
    QCOMPARE(fixture.dialog.selectedKey(), QString());
}

void SelectionDialogTest::enterAcceptsTheCurrentRow()
{
    Fixture fixture;
    fixture.dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.dialog));
    // "speed" leaves only engine.speed and makes it current, so Return accepts it.
    QTest::keyClicks(fixture.filterEdit, QStringLiteral("speed"));
    QTest::keyClick(fixture.filterEdit, Qt::Key_Return);
    QCOMPARE(fixture.dialog.result(), int(QDialog::Accepted));
    QCOMPARE(fixture.dialog.selectedKey(), QStringLiteral("engine.speed"));
    // Read with another fill's accessor, nothing is chosen.
    QCOMPARE(fixture.dialog.selectedSetup(), nullptr);
    QCOMPARE(fixture.dialog.selectedEntry(), nullptr);
}

void SelectionDialogTest::activatedRowAccepts()
{
    Fixture fixture;
    // "oil" leaves oil_temp and OIL. Activating row 1 in the name column still yields OIL's key,
    // taken from column 0.
    fixture.filterEdit->setText(QStringLiteral("oil"));
    fixture.dialog.show();
    QSignalSpy accepted(&fixture.dialog, &QDialog::accepted);
    emit fixture.tableView->activated(fixture.tableView->model()->index(1, 1));
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(fixture.dialog.selectedKey(), QStringLiteral("OIL"));
}

// Setups show displayName in the name column. The choice is read back as a pointer to the setup,
// while selectedKey stays empty for this fill.
void SelectionDialogTest::setups()
{
    ChannelSetup named;
    named.key = QStringLiteral("torque");
    named.displayName = QStringLiteral("Brake torque");
    ChannelSetup unnamed;
    unnamed.key = QStringLiteral("power");
    SelectionDialog dialog;
    dialog.setSetups({ &named, &unnamed });
    auto *tableView = dialog.findChild<QTableView *>();
    const QAbstractItemModel *model = tableView->model();
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("Brake torque"));
    QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("power"));
    QCOMPARE(model->index(1, 1).data().toString(), QString()); // no fall-back to the key

    // After "po" only power remains, and it has become current, since OK below accepts instead of
    // rejecting.
    dialog.findChild<QLineEdit *>()->setText(QStringLiteral("po"));
    dialog.show();
    dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.selectedSetup(), &unnamed);
    QCOMPARE(dialog.selectedKey(), QString());
}

// Each entry carries an availability flag. Unavailable rows are painted grey in both columns and
// can be hidden or shown again through the slot.
void SelectionDialogTest::entries()
{
    ChannelSetup a, b, c;
    a.key = QStringLiteral("a");
    b.key = QStringLiteral("b");
    c.key = QStringLiteral("c");
    ChannelEntry first { &a, true };
    ChannelEntry unavailable { &b, false };
    ChannelEntry last { &c, true };
    SelectionDialog dialog;
    dialog.setEntries({ &first, &unavailable, &last });
    auto *tableView = dialog.findChild<QTableView *>();
    const QAbstractItemModel *model = tableView->model();
    const QBrush grey(appColours.unavailableRowColour, Qt::SolidPattern);

    // Checks the keys in order and which row is grey, -1 meaning none. Every other cell must have
    // no background data at all.
    const auto checkRows = [&](const QStringList &keys, int greyRow) {
        QCOMPARE(model->rowCount(), keys.size());
        for (int row = 0; row < keys.size(); ++row) {
            QCOMPARE(model->index(row, 0).data().toString(), keys.at(row));
            for (int column : { 0, 1 }) {
                const QVariant background = model->index(row, column).data(Qt::BackgroundRole);
                if (row == greyRow)
                    QCOMPARE(background.value<QBrush>(), grey);
                else
                    QVERIFY(!background.isValid());
            }
        }
    };
    checkRows({ "a", "b", "c" }, 1);
    // Called by name through the meta-object; true hides unavailable entries, leaving a and c.
    QVERIFY(QMetaObject::invokeMethod(&dialog, "slot_updateUnavailableChannelsVisibility",
                                      Q_ARG(bool, true)));
    checkRows({ "a", "c" }, -1);

    // The chosen row maps through the rows shown.
    tableView->setCurrentIndex(model->index(1, 0));
    // Row 1 of the shown rows is c, so the entry returned is last, not the hidden unavailable one.
    dialog.show();
    dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(dialog.selectedEntry(), &last);

    // false shows b again, in its old place and still grey.
    QVERIFY(QMetaObject::invokeMethod(&dialog, "slot_updateUnavailableChannelsVisibility",
                                      Q_ARG(bool, false)));
    checkRows({ "a", "b", "c" }, 1);
}

// QTEST_MAIN builds the application object that the widgets need and runs every private slot above
// in order.
QTEST_MAIN(SelectionDialogTest)
#include "tst_selectiondialog.moc"
