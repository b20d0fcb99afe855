/*
 * Tests Tools::installMouseWheelGuard, which gives a widget a child
 * MouseWheelWidgetAdjustmentGuard acting as an event filter and changes the widget's focus policy.
 * ScrollPage builds a spin box in a scroll area that is taller than its view, with a line edit to
 * take the focus away. The tests send synthetic wheel events and check whether the spin box's
 * value changes and whether the event is accepted. guardsOf finds the guards among a widget's
 * children, so their eventFilter can be called directly with events made by makeEvent. The other
 * tests check that Tab and clicks still give focus, and that the guards are owned and deleted by
 * their widget.
 */
#include "tools.h"

#include <QApplication>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

// A page taller than its scroll area: a line edit to hold the focus, then a spin box.
class ScrollPage
{
public:
    ScrollPage()
    {
        // setWidget hands content to the area, and content owns other and spin, so these raw
        // pointers stay valid while the page lives.
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        other = new QLineEdit(content);
        spin = new QSpinBox(content);
        spin->setRange(0, 100);
        spin->setValue(50);
        layout->addWidget(other);
        layout->addWidget(spin);
        // The 2000-pixel spacing makes the content far taller than the 200-pixel view, so the area
        // has a vertical scroll range.
        layout->addSpacing(2000);
        area.setWidget(content);
        area.resize(300, 200);
    }

    bool showActive()
    {
        area.show();
        area.activateWindow();
        // This is false if the window did not become active within the default timeout; focus
        // tests need an active window.
        return QTest::qWaitForWindowActive(&area);
    }

    QScrollArea area;
    QLineEdit *other;
    QSpinBox *spin;
};

// Every direct child is tried with dynamic_cast, and the matches come back in the order children()
// gives.
static std::vector<MouseWheelWidgetAdjustmentGuard *> guardsOf(const QObject *widget)
{
    std::vector<MouseWheelWidgetAdjustmentGuard *> guards;
    for (QObject *child : widget->children()) {
        if (auto *guard = dynamic_cast<MouseWheelWidgetAdjustmentGuard *>(child))
            guards.push_back(guard);
    }
    return guards;
}

static std::unique_ptr<QWheelEvent> wheelUp(const QWidget *widget)
{
    const QPointF pos = QRectF(widget->rect()).center();
    // An angleDelta of (0, 120) is one upward notch, with no pixel delta and no inversion. On a
    // spin box that reacts to it, this moves 50 to 51.
    return std::make_unique<QWheelEvent>(pos, widget->mapToGlobal(pos), QPoint(), QPoint(0, 120),
                                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
}

class TestMouseWheelGuard : public QObject
{
    Q_OBJECT

private slots:
    void wheelTurn_data();
    void wheelTurn();
    void focusPolicy();
    void clickAndTabGiveFocus();
    void otherEventsPass_data();
    void otherEventsPass();
    void guardBelongsToItsWidget();
};

void TestMouseWheelGuard::wheelTurn_data()
{
    QTest::addColumn<bool>("guarded");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<bool>("adjusts");
    QTest::newRow("guarded, unfocused") << true << false << false;
    QTest::newRow("guarded, focused") << true << true << true;
    QTest::newRow("unguarded, unfocused") << false << false << true;
}

// Events sent from a test are not spontaneous, and the toolkit hands only spontaneous wheel
// events on to the parents; so the scrolling itself is not observable here. What the guard
// controls is: the spin box keeps its value and the event stays unaccepted for the parents.
void TestMouseWheelGuard::wheelTurn()
{
    QFETCH(bool, guarded);
    QFETCH(bool, focused);
    QFETCH(bool, adjusts);
    ScrollPage page;
    if (guarded)
        Tools::installMouseWheelGuard(page.spin);
    QVERIFY(page.showActive());
    // The static_cast gives both branches of the conditional a common type.
    QWidget *focus = focused ? static_cast<QWidget *>(page.spin) : page.other;
    focus->setFocus();
    // QTRY_VERIFY waits, because the focus change may take effect through the event loop.
    QTRY_VERIFY(focus->hasFocus());

    const auto event = wheelUp(page.spin);
    // sendEvent delivers the event at once, passing through the widget's event filters, the guard
    // included, first.
    QApplication::sendEvent(page.spin, event.get());

    // The row "unguarded, unfocused" expects 51: without a guard the spin box reacts to the wheel
    // even without focus.
    QCOMPARE(page.spin->value(), adjusts ? 51 : 50);
    QCOMPARE(event->isAccepted(), adjusts);
    // In no row does the wheel event move the focus.
    QCOMPARE(page.spin->hasFocus(), focused);
}

void TestMouseWheelGuard::focusPolicy()
{
    QSpinBox spin;
    // A plain spin box starts with WheelFocus. The guard lowers it to StrongFocus, so the wheel no
    // longer grants focus while Tab and clicks still do.
    QCOMPARE(spin.focusPolicy(), Qt::WheelFocus);
    Tools::installMouseWheelGuard(&spin);
    QCOMPARE(spin.focusPolicy(), Qt::StrongFocus);
}

void TestMouseWheelGuard::clickAndTabGiveFocus()
{
    ScrollPage page;
    Tools::installMouseWheelGuard(page.spin);
    QVERIFY(page.showActive());
    page.other->setFocus();
    QTRY_VERIFY(page.other->hasFocus());

    QTest::keyClick(page.other, Qt::Key_Tab);
    QTRY_VERIFY(page.spin->hasFocus());

    page.other->setFocus();
    QTRY_VERIFY(page.other->hasFocus());
    // The click lands on the spin box's text field, as a user's would.
    auto *field = page.spin->findChild<QLineEdit *>();
    QVERIFY(field);
    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    QTRY_VERIFY(page.spin->hasFocus());
}

void TestMouseWheelGuard::otherEventsPass_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("watchWidget");
    QTest::addColumn<bool>("filtered");
    // Only a wheel event whose watched object is a widget is filtered. A wheel event on a plain
    // QObject, and all other types, pass through.
    QTest::newRow("wheel") << int(QEvent::Wheel) << true << true;
    QTest::newRow("wheel on a non-widget") << int(QEvent::Wheel) << false << false;
    QTest::newRow("key press") << int(QEvent::KeyPress) << true << false;
    QTest::newRow("mouse press") << int(QEvent::MouseButtonPress) << true << false;
    QTest::newRow("paint") << int(QEvent::Paint) << true << false;
}

// Each type used in the rows gets a properly built event aimed at the centre of the widget. Any
// other type gets a bare QEvent.
static std::unique_ptr<QEvent> makeEvent(QEvent::Type type, const QWidget *widget)
{
    const QPointF pos = QRectF(widget->rect()).center();
    switch (type) {
    case QEvent::Wheel:
        return wheelUp(widget);
    case QEvent::KeyPress:
        return std::make_unique<QKeyEvent>(type, Qt::Key_Up, Qt::NoModifier);
    case QEvent::MouseButtonPress:
        return std::make_unique<QMouseEvent>(type, pos, widget->mapToGlobal(pos), Qt::LeftButton,
                                             Qt::LeftButton, Qt::NoModifier);
    case QEvent::Paint:
        return std::make_unique<QPaintEvent>(widget->rect());
    default:
        return std::make_unique<QEvent>(type);
    }
}

void TestMouseWheelGuard::otherEventsPass()
{
    QFETCH(int, type);
    QFETCH(bool, watchWidget);
    QFETCH(bool, filtered);
    QSpinBox spin;
    QObject plainObject;
    Tools::installMouseWheelGuard(&spin);
    // One install adds exactly one guard child.
    const auto guards = guardsOf(&spin);
    QCOMPARE(guards.size(), size_t(1));

    const auto event = makeEvent(QEvent::Type(type), &spin);
    QObject *watched = watchWidget ? static_cast<QObject *>(&spin) : &plainObject;
    // eventFilter is called directly, with no delivery. The spin box was never shown and has no
    // focus, so a wheel event on it is filtered.
    QCOMPARE(guards.front()->eventFilter(watched, event.get()), filtered);
    // A new event starts accepted. A filtered event comes back ignored, so parents may take it,
    // and a passed one keeps its accepted state.
    QCOMPARE(event->isAccepted(), !filtered);
}

void TestMouseWheelGuard::guardBelongsToItsWidget()
{
    // The spin box is created on the heap and deleted by hand, so the QPointers can show that its
    // children are destroyed with it.
    auto *spin = new QSpinBox;
    Tools::installMouseWheelGuard(spin);
    // A second install adds a second guard; installs are not deduplicated.
    Tools::installMouseWheelGuard(spin);
    const auto guards = guardsOf(spin);
    QCOMPARE(guards.size(), size_t(2));
    // A QPointer becomes null once its object is destroyed.
    QPointer<QObject> first = guards[0], second = guards[1];
    for (auto *guard : guards) {
        QCOMPARE(guard->parent(), spin);
        // A plain QObject to the toolkit: no meta-object of its own.
        QCOMPARE(guard->metaObject(), &QObject::staticMetaObject);
    }

    // Deleting the parent deletes both child guards.
    delete spin;
    QVERIFY(first.isNull());
    QVERIFY(second.isNull());
}

QTEST_MAIN(TestMouseWheelGuard)
#include "tst_mousewheelguard.moc"
