/*
 * Tests Tools::showError and Tools::showInfo by letting each call open its modal box, reading the
 * box from a timer while the call is blocked in it, and clicking the box's first button so the
 * call returns. DebugCapture installs a message handler for its lifetime and keeps the debug lines
 * of the "default" category. closeBoxOpenedBy copies those lines at the moment the box is found,
 * which is how a test tells what was logged before the box opened from what came after.
 * TitleTranslator is installed on the application to check that both titles pass through
 * translation under the "Tools" context. A capture must be created before, and destroyed after,
 * the boxes it watches.
 */
#include "tools.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTranslator>

// Collects the debug lines of the "default" category while it lives.
class DebugCapture
{
public:
    DebugCapture()
    {
        // The handler is a plain static function, so it reaches this instance through a static
        // pointer. Only one capture may live at a time: a second one would take over the pointer,
        // and the first one's destructor would then clear it.
        active = this;
        // The old handler is kept so that messages this capture does not keep are passed on, and
        // so that the destructor can put it back.
        previous = qInstallMessageHandler(&DebugCapture::handle);
    }
    ~DebugCapture()
    {
        qInstallMessageHandler(previous);
        active = nullptr;
    }

    QStringList lines;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // Only messages of type QtDebugMsg in the category named "default", which is where plain
        // qDebug output goes, are kept. Warnings and other categories go on to the previous
        // handler, so the test logger still reports them.
        if (type == QtDebugMsg && qstrcmp(context.category, "default") == 0)
            active->lines << message;
        else
            active->previous(type, context, message);
    }

    static inline DebugCapture *active = nullptr;
    QtMessageHandler previous;
};

// What the test saw of the box, taken while the box was open.
struct SeenBox
{
    bool found = false;
    QString title;
    QString text;
    QWidget *parent = nullptr;
    bool isWindow = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttonCount = 0;
    // This is a copy of the capture's lines taken while the box was still open, so later lines do
    // not show up in it.
    QStringList linesWhileOpen;
};

// Waits for the modal box that `show` opens, records it and closes it with its button.
template<typename Show> static SeenBox closeBoxOpenedBy(Show show, const DebugCapture &capture)
{
    SeenBox seen;
    // The timer fires from the event loop that the modal box runs, so polling goes on while show()
    // is blocked inside the box.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The result is null until a modal widget is active, and also while the active modal
        // widget is something other than a QMessageBox; in both cases the next tick tries again.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // The timer is stopped before closing the box, so that the box is recorded and closed only
        // once.
        poll.stop();
        seen.found = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.parent = box->parentWidget();
        seen.isWindow = box->isWindow();
        seen.icon = box->icon();
        seen.buttonCount = box->buttons().size();
        seen.linesWhileOpen = capture.lines;
        // Clicking the first button ends the box's loop and lets show() return. A box with no
        // buttons is rejected instead.
        if (!box->buttons().isEmpty())
            box->buttons().constFirst()->click();
        else
            box->reject();
    });
    poll.start();
    // This call blocks until the box is closed. If no box ever opens, it returns with seen.found
    // still false.
    show();
    return seen;
}

// Answers only for the message-box titles in their own context.
class TitleTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        // An empty result makes QCoreApplication::translate fall back to the source text. So only
        // "Error" and "Info" in context "Tools", with no disambiguation and no plural count, are
        // changed.
        if (qstrcmp(context, "Tools") != 0 || disambiguation || n != -1)
            return {};
        if (qstrcmp(sourceText, "Error") == 0)
            return QStringLiteral("Fehler");
        if (qstrcmp(sourceText, "Info") == 0)
            return QStringLiteral("Hinweis");
        return {};
    }
    // A QTranslator with nothing loaded reports itself empty. Returning false lets
    // installTranslator return true, which the test checks with QVERIFY.
    bool isEmpty() const override { return false; }
};

class TestMessageBoxes : public QObject
{
    Q_OBJECT

private slots:
    void showError_data();
    void showError();
    void showInfo_data();
    void showInfo();
    void boxBelongsToParentWindow();
    void titlesAreTranslated();
};

void TestMessageBoxes::showError_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("logged");
    // In the shown text a lowercase word is replaced by "X", case-sensitively and even inside a
    // longer word. The logged line keeps the original message.
    QTest::newRow("twice") << "voska said: voska"
                           << "X said: X"
                           << R"(showError: "voska said: voska")";
    QTest::newRow("capitals stay") << "Voska VOSKA vOSKA"
                                   << "Voska VOSKA vOSKA"
                                   << R"(showError: "Voska VOSKA vOSKA")";
    QTest::newRow("inside a word") << "voskavoska.ini"
                                   << "XX.ini"
                                   << R"(showError: "voskavoska.ini")";
    QTest::newRow("empty") << ""
                           << ""
                           << R"(showError: "")";
    // The log line quotes the message with escapes, as QDebug prints a QString, while the box
    // shows the raw tab, newline and quotes.
    QTest::newRow("control characters") << "a\tvoska\n\"b\""
                                        << "a\tX\n\"b\""
                                        << R"(showError: "a\tvoska\n\"b\"")";
}

void TestMessageBoxes::showError()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QFETCH(QString, logged);
    DebugCapture capture;

    const SeenBox seen = closeBoxOpenedBy([&] { Tools::showError(message, nullptr); }, capture);

    QVERIFY(seen.found);
    // The box uses the untranslated title "Error", no icon and exactly one button.
    QCOMPARE(seen.title, QStringLiteral("Error"));
    QCOMPARE(seen.text, shown);
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.buttonCount, 1);
    // Logged before the box opens, once.
    QCOMPARE(seen.linesWhileOpen, QStringList { logged });
    // The whole capture equals the snapshot, so nothing more was logged after the box closed.
    QCOMPARE(capture.lines, QStringList { logged });
}

void TestMessageBoxes::showInfo_data()
{
    QTest::addColumn<QString>("message");
    QTest::newRow("plain") << "Run finished";
    QTest::newRow("maker's name stays") << "voska VOSKA";
    QTest::newRow("empty") << "";
}

void TestMessageBoxes::showInfo()
{
    QFETCH(QString, message);
    DebugCapture capture;

    const SeenBox seen = closeBoxOpenedBy([&] { Tools::showInfo(message, nullptr); }, capture);

    QVERIFY(seen.found);
    QCOMPARE(seen.title, QStringLiteral("Info"));
    QCOMPARE(seen.text, message);
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.buttonCount, 1);
    // showInfo logs nothing, whatever the message.
    QCOMPARE(capture.lines, QStringList());
}

void TestMessageBoxes::boxBelongsToParentWindow()
{
    // The window is shown so that the box gets a visible parent.
    QWidget window;
    window.show();
    DebugCapture capture;

    SeenBox seen = closeBoxOpenedBy([&] { Tools::showInfo("with parent", &window); }, capture);
    QVERIFY(seen.found);
    // The box is a child of the given window, yet it still reports itself as a window of its own
    // and is not embedded in the parent.
    QCOMPARE(seen.parent, &window);
    QVERIFY(seen.isWindow);

    seen = closeBoxOpenedBy([&] { Tools::showError("with parent", &window); }, capture);
    QVERIFY(seen.found);
    QCOMPARE(seen.parent, &window);

    seen = closeBoxOpenedBy([&] { Tools::showInfo("top level", nullptr); }, capture);
    QVERIFY(seen.found);
    QCOMPARE(seen.parent, nullptr);
    QVERIFY(seen.isWindow);
    // The boxes are gone once the functions return.
    QCOMPARE(window.findChildren<QMessageBox *>().size(), 0);
}

void TestMessageBoxes::titlesAreTranslated()
{
    TitleTranslator translator;
    // The translator is a local object. It must be removed before it goes out of scope, and it is
    // installed before the calls whose titles it should change.
    QVERIFY(QCoreApplication::installTranslator(&translator));
    DebugCapture capture;

    // The lambdas capture nothing, since the messages are literals.
    const SeenBox error = closeBoxOpenedBy([] { Tools::showError("e", nullptr); }, capture);
    const SeenBox info = closeBoxOpenedBy([] { Tools::showInfo("i", nullptr); }, capture);
    // The translator is removed before any QCOMPARE, because a failed comparison returns at once
    // and would leave a destroyed translator installed.
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(error.title, QStringLiteral("Fehler"));
    QCOMPARE(info.title, QStringLiteral("Hinweis"));
}

QTEST_MAIN(TestMessageBoxes)
#include "tst_messageboxes.moc"
