/*
 * Qt Test suite for the widget binders and palette setters declared in tools.h. Each binding test
 * prepares two widgets, a and b, in different states and attaches a SignalLog to each. It then
 * calls the binder and checks three things: b took over a's range, decimals, items or state; b
 * announced that copy once while a stayed silent; and later changes on either side reach the other
 * with exactly one signal per widget. Each *_data slot declares columns and rows, and its test
 * slot reads them with QFETCH in the same types. SignalLog::take drains a log between steps, so
 * each comparison sees only the signals of the step just before it.
 */
#include "tools.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <utility>

// Records, in order, what the watched widgets announce, as "signal(arguments)".
class SignalLog
{
public:
    // Args is deduced from the signal pointer, so the lambda takes exactly the signal's
    // parameters. The expected strings depend on QVariant's text forms: a bool prints as
    // "true"/"false", and a double drops trailing zeros, so -2.0 prints as "-2".
    template<typename Sender, typename Class, typename... Args>
    void watch(Sender *sender, void (Class::*signal)(Args...), const char *name)
    {
        // The receiver is the member context, so these connections are removed when the log is
        // destroyed and the lambda capturing this never runs on a dead log. name is stored as a
        // raw pointer, so callers pass string literals.
        QObject::connect(sender, signal, &context, [this, name](Args... args) {
            const QStringList texts
                = { QVariant::fromValue(std::decay_t<Args>(args)).toString()... };
            entries << QString::fromLatin1(name) + u'(' + texts.join(u',') + u')';
        });
    }

    // Hands over what was recorded since the last call.
    QStringList take() { return std::exchange(entries, {}); }

private:
    // Owns no widgets. It exists only as the connection context, and being a QObject it also makes
    // SignalLog non-copyable.
    QObject context;
    QStringList entries;
};

using ColorSetter = void (*)(QWidget *, const QColor &);
// Registers the function-pointer type so it can serve as a QTest column and be read back with
// QFETCH in paletteSetters.
Q_DECLARE_METATYPE(ColorSetter)

class TestWidgetBinders : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs each private slot as a test, and a slot named X_data supplies the rows for X.
    void spinBoxes_data();
    void spinBoxes();
    void doubleSpinBoxes_data();
    void doubleSpinBoxes();
    void checkBoxes_data();
    void checkBoxes();
    void checkBoxToButton_data();
    void checkBoxToButton();
    void checkBoxFollowsClicksOnly();
    void comboBoxes_data();
    void comboBoxes();
    void comboBoxChangesTravel();
    void lineEdits_data();
    void lineEdits();
    void paletteSetters_data();
    void paletteSetters();
};

void TestWidgetBinders::spinBoxes_data()
{
    QTest::addColumn<int>("aMin");
    QTest::addColumn<int>("aMax");
    QTest::addColumn<int>("aValue");
    QTest::addColumn<int>("bMin");
    QTest::addColumn<int>("bMax");
    QTest::addColumn<int>("bValue");
    QTest::newRow("b wider") << 0 << 10 << 7 << -100 << 100 << 50;
    // Copied unblocked, b's range change would clamp it and drag a along.
    QTest::newRow("b's value outside a's range") << 20 << 30 << 25 << 0 << 10 << 10;
    // b already holds a's value and range here, yet the test still expects b to announce
    // valueChanged(5) and editingFinished once.
    QTest::newRow("same value") << 0 << 10 << 5 << 0 << 10 << 5;
}

void TestWidgetBinders::spinBoxes()
{
    QFETCH(int, aMin);
    QFETCH(int, aMax);
    QFETCH(int, aValue);
    QFETCH(int, bMin);
    QFETCH(int, bMax);
    QFETCH(int, bValue);
    QSpinBox a, b;
    a.setRange(aMin, aMax);
    a.setValue(aValue);
    b.setRange(bMin, bMax);
    b.setValue(bValue);
    // The logs are attached only after setup, so the setValue and setRange calls above are not
    // recorded.
    SignalLog logA, logB;
    logA.watch(&a, &QSpinBox::valueChanged, "valueChanged");
    logA.watch(&a, &QSpinBox::editingFinished, "editingFinished");
    logB.watch(&b, &QSpinBox::valueChanged, "valueChanged");
    logB.watch(&b, &QSpinBox::editingFinished, "editingFinished");

    // Traced for "b's value outside a's range": b starts at 0..10 with value 10 and should end at
    // 20..30 with value 25, logging valueChanged(25) and then editingFinished().
    Tools::bindSpinBoxes(&a, &b);

    QCOMPARE(b.minimum(), aMin);
    QCOMPARE(b.maximum(), aMax);
    QCOMPARE(b.value(), aValue);
    QCOMPARE(logB.take(),
             QStringList({ QString("valueChanged(%1)").arg(aValue), "editingFinished()" }));
    QCOMPARE(a.value(), aValue);
    QCOMPARE(logA.take(), QStringList());

    // One valueChanged per side shows the update reaches b without echoing back into a a second
    // time.
    a.setValue(aMax);
    QCOMPARE(b.value(), aMax);
    QCOMPARE(logA.take(), QStringList({ QString("valueChanged(%1)").arg(aMax) }));
    QCOMPARE(logB.take(), QStringList({ QString("valueChanged(%1)").arg(aMax) }));
    // aMin lies inside b's range because b now carries a's range.
    b.setValue(aMin);
    QCOMPARE(a.value(), aMin);
    QCOMPARE(logA.take(), QStringList({ QString("valueChanged(%1)").arg(aMin) }));
    QCOMPARE(logB.take(), QStringList({ QString("valueChanged(%1)").arg(aMin) }));
}

void TestWidgetBinders::doubleSpinBoxes_data()
{
    QTest::addColumn<int>("aDecimals");
    QTest::addColumn<double>("aValue");
    QTest::addColumn<int>("bDecimals");
    QTest::addColumn<double>("bMax");
    // Holds the full expected signal text, since QVariant drops trailing zeros: the value 3.0 is
    // logged as "valueChanged(3)".
    QTest::addColumn<QString>("announced");
    // Copied before the decimals, 1.234 would be rounded to b's one decimal.
    QTest::newRow("more decimals in a") << 3 << 1.234 << 1 << 100.0 << "valueChanged(1.234)";
    QTest::newRow("fewer decimals in a") << 0 << 3.0 << 4 << 100.0 << "valueChanged(3)";
    // Copied before the range, the value would be clamped to b's old maximum.
    QTest::newRow("b's range too small") << 2 << 7.25 << 2 << 1.0 << "valueChanged(7.25)";
}

void TestWidgetBinders::doubleSpinBoxes()
{
    QFETCH(int, aDecimals);
    QFETCH(double, aValue);
    QFETCH(int, bDecimals);
    QFETCH(double, bMax);
    QFETCH(QString, announced);
    QDoubleSpinBox a, b;
    a.setDecimals(aDecimals);
    a.setRange(-10, 10);
    a.setValue(aValue);
    b.setDecimals(bDecimals);
    // b's starting value 0.5 fits every row's decimals (1, 4 and 2) and every bMax, so only the
    // binding changes it.
    b.setRange(0, bMax);
    b.setValue(0.5);
    SignalLog logA, logB;
    logA.watch(&a, &QDoubleSpinBox::valueChanged, "valueChanged");
    logB.watch(&b, &QDoubleSpinBox::valueChanged, "valueChanged");
    logB.watch(&b, &QDoubleSpinBox::editingFinished, "editingFinished");

    Tools::bindDoubleSpinBoxes(&a, &b);

    QCOMPARE(b.minimum(), -10.0);
    QCOMPARE(b.maximum(), 10.0);
    QCOMPARE(b.decimals(), aDecimals);
    QCOMPARE(b.value(), aValue);
    QCOMPARE(logB.take(), QStringList({ announced, "editingFinished()" }));
    QCOMPARE(logA.take(), QStringList());

    // -2 and 4 are whole numbers inside -10..10, so they survive both the range and the 0-decimal
    // row unchanged.
    a.setValue(-2);
    QCOMPARE(b.value(), -2.0);
    QCOMPARE(logA.take(), QStringList({ "valueChanged(-2)" }));
    QCOMPARE(logB.take(), QStringList({ "valueChanged(-2)" }));
    b.setValue(4);
    QCOMPARE(a.value(), 4.0);
    QCOMPARE(logA.take(), QStringList({ "valueChanged(4)" }));
    QCOMPARE(logB.take(), QStringList({ "valueChanged(4)" }));
}

void TestWidgetBinders::checkBoxes_data()
{
    QTest::addColumn<int>("aState");
    QTest::addColumn<int>("bState");
    // The loops run from Qt::Unchecked (0) through Qt::PartiallyChecked (1) to Qt::Checked (2),
    // giving nine rows.
    for (int aState = Qt::Unchecked; aState <= Qt::Checked; ++aState) {
        for (int bState = Qt::Unchecked; bState <= Qt::Checked; ++bState)
            QTest::addRow("a %d, b %d", aState, bState) << aState << bState;
    }
}

void TestWidgetBinders::checkBoxes()
{
    QFETCH(int, aState);
    QFETCH(int, bState);
    QCheckBox a, b;
    a.setCheckState(Qt::CheckState(aState));
    b.setCheckState(Qt::CheckState(bState));
    SignalLog logA, logB;
    logA.watch(&a, &QCheckBox::stateChanged, "stateChanged");
    logB.watch(&b, &QCheckBox::stateChanged, "stateChanged");

    Tools::bindCheckBoxes(&a, &b);

    // Even when bState already equals aState, b is expected to announce stateChanged once.
    QCOMPARE(int(b.checkState()), aState);
    QCOMPARE(logB.take(), QStringList({ QString("stateChanged(%1)").arg(aState) }));
    QCOMPARE(int(a.checkState()), aState);
    QCOMPARE(logA.take(), QStringList());

    // Each step moves to the next of the three states, e.g. aState 2 gives next 0 and after 1, so
    // both later steps really change the state.
    const int next = (aState + 1) % 3;
    a.setCheckState(Qt::CheckState(next));
    QCOMPARE(int(b.checkState()), next);
    QCOMPARE(logA.take(), QStringList({ QString("stateChanged(%1)").arg(next) }));
    QCOMPARE(logB.take(), QStringList({ QString("stateChanged(%1)").arg(next) }));
    const int after = (next + 1) % 3;
    b.setCheckState(Qt::CheckState(after));
    QCOMPARE(int(a.checkState()), after);
    QCOMPARE(logA.take(), QStringList({ QString("stateChanged(%1)").arg(after) }));
    QCOMPARE(logB.take(), QStringList({ QString("stateChanged(%1)").arg(after) }));
}

void TestWidgetBinders::checkBoxToButton_data()
{
    QTest::addColumn<int>("aState");
    QTest::addColumn<bool>("checkable");
    // In the checkable rows, bChecked is the opposite of the expected result, so the binder's
    // change to b is visible.
    QTest::addColumn<bool>("bChecked");
    QTest::addColumn<bool>("expectChecked");
    QTest::addColumn<int>("expectAState");
    QTest::addColumn<QStringList>("expectALog");
    QTest::newRow("off") << int(Qt::Unchecked) << true << true << false << int(Qt::Unchecked)
                         << QStringList();
    QTest::newRow("on") << int(Qt::Checked) << true << false << true << int(Qt::Checked)
                        << QStringList();
    // The partial state counts as on, and the announced click makes a fully on.
    QTest::newRow("partial") << int(Qt::PartiallyChecked) << true << false << true
                             << int(Qt::Checked) << QStringList({ "stateChanged(2)" });
    // A button that cannot be switched on announces false and switches a off.
    QTest::newRow("on, not checkable") << int(Qt::Checked) << false << false << false
                                       << int(Qt::Unchecked) << QStringList({ "stateChanged(0)" });
    QTest::newRow("partial, not checkable")
        << int(Qt::PartiallyChecked) << false << false << false << int(Qt::Unchecked)
        << QStringList({ "stateChanged(0)" });
    QTest::newRow("off, not checkable")
        << int(Qt::Unchecked) << false << false << false << int(Qt::Unchecked) << QStringList();
}

void TestWidgetBinders::checkBoxToButton()
{
    QFETCH(int, aState);
    QFETCH(bool, checkable);
    QFETCH(bool, bChecked);
    QFETCH(bool, expectChecked);
    QFETCH(int, expectAState);
    QFETCH(QStringList, expectALog);
    QCheckBox a;
    QPushButton b;
    a.setCheckState(Qt::CheckState(aState));
    b.setCheckable(checkable);
    b.setChecked(bChecked);
    SignalLog logA, logB;
    logA.watch(&a, &QCheckBox::stateChanged, "stateChanged");
    logB.watch(&b, &QPushButton::toggled, "toggled");
    logB.watch(&b, &QPushButton::clicked, "clicked");

    Tools::bindCheckBoxToButton(&a, &b);

    QCOMPARE(b.isChecked(), expectChecked);
    // Only clicked(checked) is expected, never toggled, even in the "off" and "on" rows where b's
    // checked state actually flips.
    QCOMPARE(logB.take(),
             QStringList({ QString("clicked(%1)").arg(expectChecked ? "true" : "false") }));
    QCOMPARE(int(a.checkState()), expectAState);
    // a is adjusted only as a reaction to that click. Rows where b ends as it found a expect an
    // empty log for a.
    QCOMPARE(logA.take(), expectALog);
}

// Once bound, a drives b on any state change, but b drives a only through clicked. A programmatic
// setChecked on b must leave a alone.
void TestWidgetBinders::checkBoxFollowsClicksOnly()
{
    QCheckBox a;
    QPushButton b;
    a.setChecked(true);
    b.setCheckable(true);
    Tools::bindCheckBoxToButton(&a, &b);
    // The logs are attached after binding, so the signals announced by the binding itself are not
    // recorded here.
    SignalLog logA, logB;
    logA.watch(&a, &QCheckBox::stateChanged, "stateChanged");
    logB.watch(&b, &QPushButton::toggled, "toggled");

    a.setCheckState(Qt::Unchecked);
    QVERIFY(!b.isChecked());
    QCOMPARE(logA.take(), QStringList({ "stateChanged(0)" }));
    QCOMPARE(logB.take(), QStringList({ "toggled(false)" }));

    b.click();
    QCOMPARE(a.checkState(), Qt::Checked);
    QCOMPARE(logA.take(), QStringList({ "stateChanged(2)" }));
    QCOMPARE(logB.take(), QStringList({ "toggled(true)" }));

    // Emits toggled but not clicked. a stays Checked and logs nothing, which proves that only
    // clicks travel from b to a.
    b.setChecked(false);
    QCOMPARE(a.checkState(), Qt::Checked);
    QCOMPARE(logA.take(), QStringList());
}

using IntList = QList<int>;

// Gives each item an upper-case UserRole value and a tooltip, so comboBoxes can check which roles
// the binder copies: UserRole is expected, ToolTipRole is not.
static void fillCombo(QComboBox &box, const QStringList &texts, const IntList &hidden)
{
    for (const QString &text : texts) {
        box.addItem(text, QVariant(text.toUpper()));
        box.setItemData(box.count() - 1, "tip " + text, Qt::ToolTipRole);
    }
    // The rows are hidden through the combo's list view, which must be a QListView. The cast is
    // checked before use.
    auto *view = qobject_cast<QListView *>(box.view());
    QVERIFY(view);
    for (int row : hidden)
        view->setRowHidden(row, true);
}

void TestWidgetBinders::comboBoxes_data()
{
    QTest::addColumn<QStringList>("aItems");
    QTest::addColumn<IntList>("aHidden");
    QTest::addColumn<int>("aIndex");
    QTest::addColumn<QStringList>("bItems");
    QTest::addColumn<bool>("copyItems");
    QTest::addColumn<QStringList>("expectItems");
    QTest::addColumn<IntList>("expectHidden");
    QTest::addColumn<int>("expectIndex");
    QTest::addColumn<QString>("expectText");
    const QStringList xyz = { "x", "y", "z" };
    // Without copying, b keeps its own items and only takes a's index 2, showing "r"; a's hidden
    // rows are not carried over.
    QTest::newRow("index only") << xyz << IntList { 1 } << 2 << QStringList { "p", "q", "r" }
                                << false << QStringList { "p", "q", "r" } << IntList {} << 2 << "r";
    QTest::newRow("copy into empty")
        << xyz << IntList { 1 } << 2 << QStringList {} << true << xyz << IntList { 1 } << 2 << "z";
    // The copies keep the hidden states of the rows they copy; the index still binds by
    // position.
    QTest::newRow("copy after b's own")
        << xyz << IntList { 0, 2 } << 1 << QStringList { "p", "q" } << true
        << QStringList { "p", "q", "x", "y", "z" } << IntList { 2, 4 } << 1 << "q";
    // An empty a has index -1, so b is expected to end with no selection and empty current text.
    QTest::newRow("copy of empty a") << QStringList {} << IntList {} << -1 << QStringList { "p" }
                                     << true << QStringList { "p" } << IntList {} << -1 << "";
}

void TestWidgetBinders::comboBoxes()
{
    QFETCH(QStringList, aItems);
    QFETCH(IntList, aHidden);
    QFETCH(int, aIndex);
    QFETCH(QStringList, bItems);
    QFETCH(bool, copyItems);
    QFETCH(QStringList, expectItems);
    QFETCH(IntList, expectHidden);
    QFETCH(int, expectIndex);
    QFETCH(QString, expectText);
    QComboBox a, b;
    fillCombo(a, aItems, aHidden);
    a.setCurrentIndex(aIndex);
    b.addItems(bItems);
    SignalLog logA, logB;
    logA.watch(&a, &QComboBox::currentIndexChanged, "currentIndexChanged");
    logB.watch(&b, &QComboBox::currentIndexChanged, "currentIndexChanged");
    logB.watch(&b, &QComboBox::currentTextChanged, "currentTextChanged");

    Tools::bindComboBoxes(&a, &b, copyItems);

    QCOMPARE(b.count(), expectItems.size());
    // Rows before firstCopy are b's own items without user data. Rows from firstCopy on are copies
    // of a's items. When nothing is copied, firstCopy equals b.count(), so no row is checked as a
    // copy.
    const int firstCopy = bItems.size();
    const auto *bView = qobject_cast<QListView *>(b.view());
    for (int row = 0; row < b.count(); ++row) {
        QCOMPARE(b.itemText(row), expectItems.at(row));
        const bool copied = row >= firstCopy;
        QCOMPARE(b.itemData(row, Qt::UserRole),
                 copied ? QVariant(expectItems.at(row).toUpper()) : QVariant());
        QCOMPARE(b.itemData(row, Qt::ToolTipRole), QVariant());
        QCOMPARE(bView->isRowHidden(row), expectHidden.contains(row));
    }
    QCOMPARE(b.currentIndex(), expectIndex);
    // b is expected to announce the final index and text once each, with no intermediate signals
    // while the items are appended.
    QCOMPARE(logB.take(),
             QStringList({ QString("currentIndexChanged(%1)").arg(expectIndex),
                           QString("currentTextChanged(%1)").arg(expectText) }));
    // Binding leaves the source combo's items and selection untouched and silent.
    QCOMPARE(a.count(), aItems.size());
    QCOMPARE(a.currentIndex(), aIndex);
    QCOMPARE(logA.take(), QStringList());
}

void TestWidgetBinders::comboBoxChangesTravel()
{
    QComboBox a, b;
    a.addItems({ "x", "y", "z" });
    // Copying fills the empty b with a's three items, so the same indices name the same texts on
    // both sides.
    Tools::bindComboBoxes(&a, &b, true);
    SignalLog logA, logB;
    logA.watch(&a, &QComboBox::currentIndexChanged, "currentIndexChanged");
    logB.watch(&b, &QComboBox::currentIndexChanged, "currentIndexChanged");

    // addItems left a at index 0, so moving to 2 is a real change.
    a.setCurrentIndex(2);
    QCOMPARE(b.currentText(), QStringLiteral("z"));
    QCOMPARE(logA.take(), QStringList({ "currentIndexChanged(2)" }));
    QCOMPARE(logB.take(), QStringList({ "currentIndexChanged(2)" }));
    b.setCurrentIndex(1);
    QCOMPARE(a.currentText(), QStringLiteral("y"));
    QCOMPARE(logA.take(), QStringList({ "currentIndexChanged(1)" }));
    QCOMPARE(logB.take(), QStringList({ "currentIndexChanged(1)" }));
}

void TestWidgetBinders::lineEdits_data()
{
    QTest::addColumn<QString>("aText");
    QTest::addColumn<QString>("bText");
    QTest::newRow("different") << "alpha"
                               << "beta";
    QTest::newRow("a empty") << ""
                             << "beta";
    // Even with equal texts, b is still expected to announce textChanged and editingFinished once.
    QTest::newRow("same") << "same"
                          << "same";
}

void TestWidgetBinders::lineEdits()
{
    QFETCH(QString, aText);
    QFETCH(QString, bText);
    // The constructor sets the initial texts before any log is attached.
    QLineEdit a(aText), b(bText);
    SignalLog logA, logB;
    logA.watch(&a, &QLineEdit::textChanged, "textChanged");
    logB.watch(&b, &QLineEdit::textChanged, "textChanged");
    logB.watch(&b, &QLineEdit::editingFinished, "editingFinished");

    Tools::bindLineEdits(&a, &b);

    QCOMPARE(b.text(), aText);
    QCOMPARE(logB.take(), QStringList({ "textChanged(" + aText + ")", "editingFinished()" }));
    QCOMPARE(a.text(), aText);
    QCOMPARE(logA.take(), QStringList());

    // Programmatic changes travel too: the binding follows textChanged, not user edits only.
    a.setText("from a");
    QCOMPARE(b.text(), QStringLiteral("from a"));
    QCOMPARE(logA.take(), QStringList({ "textChanged(from a)" }));
    QCOMPARE(logB.take(), QStringList({ "textChanged(from a)" }));
    b.setText("from b");
    QCOMPARE(a.text(), QStringLiteral("from b"));
    QCOMPARE(logA.take(), QStringList({ "textChanged(from b)" }));
    QCOMPARE(logB.take(), QStringList({ "textChanged(from b)" }));
}

void TestWidgetBinders::paletteSetters_data()
{
    QTest::addColumn<ColorSetter>("setter");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("fillsBackground");
    // Only the background setter is expected to turn on autoFillBackground. Each row also names
    // the single palette role its setter may change.
    QTest::newRow("background") << &Tools::setBackgroundColor << int(QPalette::Window) << true;
    QTest::newRow("foreground") << &Tools::setForegroundColor << int(QPalette::WindowText) << false;
    QTest::newRow("button text") << &Tools::setButtonTextColor << int(QPalette::ButtonText)
                                 << false;
    QTest::newRow("button") << &Tools::setButtonColor << int(QPalette::Button) << false;
    QTest::newRow("base") << &Tools::setBaseColor << int(QPalette::Base) << false;
}

void TestWidgetBinders::paletteSetters()
{
    QFETCH(ColorSetter, setter);
    QFETCH(int, role);
    QFETCH(bool, fillsBackground);
    QWidget widget;
    // Groups that differ in the widget's palette show that every group is overwritten.
    QPalette start = widget.palette();
    start.setBrush(QPalette::Disabled, QPalette::ColorRole(role), Qt::Dense4Pattern);
    widget.setPalette(start);
    // Read back after setPalette, so the baseline includes the patterned Disabled brush.
    const QPalette before = widget.palette();
    const QColor colour(12, 34, 56);

    setter(&widget, colour);

    QCOMPARE(widget.autoFillBackground(), fillsBackground);
    const QPalette after = widget.palette();
    // Every role in all three groups is compared. A setter that touches any other role, or leaves
    // any group with the old pattern, fails.
    for (auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto colorRole = QPalette::ColorRole(r);
            if (r == role)
                QCOMPARE(after.brush(group, colorRole), QBrush(colour, Qt::SolidPattern));
            else
                QCOMPARE(after.brush(group, colorRole), before.brush(group, colorRole));
        }
    }
}

// QTEST_MAIN supplies main with an application object, which the widgets need. The .moc include
// provides the meta-object code for the Q_OBJECT class defined in this file.
QTEST_MAIN(TestWidgetBinders)
#include "tst_widgetbinders.moc"
