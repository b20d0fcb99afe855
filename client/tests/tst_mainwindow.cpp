// The main window's construction, its settings and the remembered password.

#include "consolefixture.h"
#include "credentialstore.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace {
// Each call builds a new QSettings from the fixture; a temporary one writes its setValue back when
// destroyed, so tests can set values in one expression.
QSettings clientSettings()
{
    return ConsoleFixture::clientSettings();
}

// The entry the window keeps its password under: the settings file's name.
QString account()
{
    return clientSettings().fileName();
}

// Runs this executable again as a child that builds one window in the given sandbox and reports
// the password field. Without a bus the child cannot reach any credential store.
QString runChild(const QString &mode, const QString &sandboxPath, bool withStore)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child learns its role and sandbox from the environment, because main checks
    // TORVANE_TEST_CHILD before any test runs.
    environment.insert(QStringLiteral("TORVANE_TEST_CHILD"), mode);
    environment.insert(QStringLiteral("TORVANE_TEST_SANDBOX"), sandboxPath);
    // Without the session bus address the child cannot reach a credential store, and without
    // DISPLAY it has no display either.
    if (!withStore) {
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.remove(QStringLiteral("DISPLAY"));
    }
    child.setProcessEnvironment(environment);
    // Starts this same test binary with no arguments; main sends it to childMain.
    child.start(QCoreApplication::applicationFilePath(), {});
    // A timeout or a nonzero exit returns text holding the child's stderr. No test expects that
    // text, so the calling comparison fails and shows why.
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return QStringLiteral("<child failed: %1>")
            .arg(QString::fromUtf8(child.readAllStandardError()));
    // trimmed() drops the newline written by Qt::endl, leaving just the field's text.
    return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
}

int childMain(int argc, char **argv, const QString &mode)
{
    // Widgets need a QApplication of their own in the child, apart from the parent's test run.
    QApplication app(argc, argv);
    const QString sandbox = qEnvironmentVariable("TORVANE_TEST_SANDBOX");
    // Points user-scope native settings at the parent's sandbox, so the child reads and writes the
    // same settings file the parent inspects.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, sandbox);
    auto window = std::make_unique<MainWindow>();
    auto *passwdEdit = window->findChild<QLineEdit *>(QStringLiteral("passwdEdit"));
    // The credential store answers through the event loop; a child that sees no answer reports
    // the empty field, which its parent test then fails on.
    if (mode == QLatin1String("report"))
        (void)QTest::qWaitFor([passwdEdit] { return !passwdEdit->text().isEmpty(); });
    QTextStream out(stdout);
    // Printed before any typing, so in "type" mode the output is the password the window restored
    // at start.
    out << passwdEdit->text() << Qt::endl;
    // Types an address and replaces the password, so the parent can check where each value ends up
    // once the window is gone.
    if (mode == QLatin1String("type")) {
        QTest::keyClicks(window->findChild<QLineEdit *>(QStringLiteral("ipAddrEdit")), "10.1.2.3");
        passwdEdit->clear();
        QTest::keyClicks(passwdEdit, "typed-secret");
    }
    // The window is destroyed explicitly while the application still exists; the parent then looks
    // for the typed values in the settings file and the store.
    window.reset();
    return 0;
}
} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstStartWithEmptyStore();
    void pagesAndWidgets();
    void stepButtonsRepeat();
    void hiddenPagesKeepTheFirstFrameSize();
    void pageChosenBeforeTheFirstFrame_data();
    void pageChosenBeforeTheFirstFrame();
    void alwaysOnTopRestored_data();
    void alwaysOnTopRestored();
    void alwaysOnTopToggles();
    void restoresAddressAndPassword();
    void legacyPasswordMovesToStore();
    void legacyPasswordStaysWithoutStore();
    void typedValuesReachTheStores();

private:
    // These helpers forward to the fixture, so tests name widgets by object name only.
    template<typename T> T *child(const char *name) const { return console->child<T>(name); }
    MainWindow *window() const { return console->window(); }
    QString settingsFileText() const { return console->clientSettingsText(); }

    // Rebuilt in init and reset in cleanup, so every test starts with its own fixture and no
    // window from an earlier test.
    std::unique_ptr<ConsoleFixture> console;
};

void TestMainWindow::init()
{
    console = std::make_unique<ConsoleFixture>();
}

void TestMainWindow::cleanup()
{
    console.reset();
}

void TestMainWindow::firstStartWithEmptyStore()
{
    QVERIFY(console->startWindow());

    QVERIFY(window()->isVisible());
    QCOMPARE(child<QLineEdit>("ipAddrEdit")->text(), QString());
    QCOMPARE(child<QLineEdit>("passwdEdit")->text(), QString());
    QCOMPARE(child<QLineEdit>("passwdEdit")->echoMode(), QLineEdit::Password);
    QVERIFY(!child<QCheckBox>("alwaysOnTopCheckBox")->isChecked());
    // The window writes alwaysOnTop=0 on first start: the value is checked through QSettings and
    // in the file's text.
    QCOMPARE(clientSettings().value("alwaysOnTop").toInt(), 0);
    QVERIFY(settingsFileText().contains(QLatin1String("alwaysOnTop=0")));

    auto *status = child<QLabel>("statusLabel");
    QCOMPARE(status->text(), QStringLiteral("Disconnected"));
    QCOMPARE(status->styleSheet(), QStringLiteral("background-color: #ff4d4d;"));

    auto *tabs = child<QTabWidget>("mainTabs");
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(tabs->widget(0)->isEnabled());
    // Only page 0 is enabled; when a page is not, the failure message names its tab.
    for (int page = 1; page < tabs->count(); ++page)
        QVERIFY2(!tabs->widget(page)->isEnabled(), qPrintable(tabs->tabText(page)));
    QVERIFY(!child<QPushButton>("startStopButton")->isEnabled());
    QVERIFY(child<QPushButton>("connectButton")->isEnabled());
    QVERIFY(!window()->findChild<QTimer *>(QStringLiteral("dataPollingTimer"))->isActive());
    QVERIFY(window()->windowTitle().isEmpty());
}

void TestMainWindow::pagesAndWidgets()
{
    QVERIFY(console->startWindow());

    auto *tabs = child<QTabWidget>("mainTabs");
    const QStringList mainLabels { "SETUP", "OUTPUTS", "ANALYZE", "RUN", "DATA" };
    QCOMPARE(tabs->count(), mainLabels.size());
    for (int page = 0; page < mainLabels.size(); ++page)
        QCOMPARE(tabs->tabText(page), mainLabels[page]);

    auto *runTabs = child<QTabWidget>("runTabs");
    const QStringList runLabels { "AB. OFF", "TORQUE", "SPEED", "ACC" };
    QCOMPARE(runTabs->count(), runLabels.size());
    for (int page = 0; page < runLabels.size(); ++page)
        QCOMPARE(runTabs->tabText(page), runLabels[page]);
    QCOMPARE(runTabs->currentIndex(), 0);

    auto *outputs = child<QGridLayout>("outputsLayout");
    QCOMPARE(outputs->contentsMargins(), QMargins(5, 5, 5, 5));
    // Twelve output buttons on a four-column grid: i / 4 is the row and i % 4 the column, so i = 5
    // sits at row 1, column 1 and reads F6.
    for (int i = 0; i < 12; ++i) {
        auto *button = qobject_cast<QPushButton *>(outputs->itemAtPosition(i / 4, i % 4)->widget());
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("F%1").arg(i + 1));
        QCOMPARE(button->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(button->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        QVERIFY(!button->autoRepeat());
    }

    auto *analyze = child<QPushButton>("analyzeButton");
    QCOMPARE(analyze->text(), QStringLiteral("ANALYZE\n\nLAST\n\nRUN"));
    QCOMPARE(child<QPushButton>("startStopButton")->text(), QStringLiteral("START / STOP"));
    QCOMPARE(child<QPushButton>("addButton")->text(), QStringLiteral("ADD"));
    QCOMPARE(child<QPushButton>("connectButton")->text(), QStringLiteral("CONNECT"));
    QCOMPARE(child<QLabel>("statusLabel")->alignment(), Qt::AlignCenter);
    QCOMPARE(child<QLabel>("statusLabel")->minimumHeight(), 30);

    auto *dataLayout = child<QVBoxLayout>("dataLayout");
    // The data page's layout holds addButton and nothing else.
    QCOMPARE(dataLayout->count(), 1);
    QCOMPARE(dataLayout->itemAt(0)->widget(), child<QPushButton>("addButton"));
    QCOMPARE(dataLayout->contentsMargins(), QMargins(1, 1, 1, 1));
    QCOMPARE(dataLayout->spacing(), 1);
}

void TestMainWindow::stepButtonsRepeat()
{
    QVERIFY(console->startWindow());
    auto *runTabs = child<QTabWidget>("runTabs");
    const QStringList texts { "\u25B2\u25B2", "\u25B2", "\u25BC", "\u25BC\u25BC" };
    // Pages 1 to 3 (TORQUE, SPEED, ACC) each hold four stretched buttons, ordered big step up,
    // step up, step down, big step down. A held button repeats after 300 ms, then every 100 ms.
    for (int page = 1; page <= 3; ++page) {
        auto *layout = qobject_cast<QVBoxLayout *>(runTabs->widget(page)->layout());
        QVERIFY(layout);
        QCOMPARE(layout->count(), 4);
        for (int i = 0; i < 4; ++i) {
            auto *button = qobject_cast<QPushButton *>(layout->itemAt(i)->widget());
            QCOMPARE(button->text(), texts[i]);
            QVERIFY(button->autoRepeat());
            QCOMPARE(button->autoRepeatDelay(), 300);
            QCOMPARE(button->autoRepeatInterval(), 100);
            QCOMPARE(layout->stretch(i), 1);
            QCOMPARE(button->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        }
    }
}

// The pages the first frame does not show are filled in after it; opening any of them later
// must not make the window grow.
void TestMainWindow::hiddenPagesKeepTheFirstFrameSize()
{
    // Built directly rather than through the fixture; the window must already be visible once its
    // constructor returns.
    MainWindow window;
    QVERIFY(window.isVisible());
    // The size is taken before the window is exposed, so it is the size of the first frame.
    const QSize firstFrame = window.size();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // addButton sits on the DATA page, one of the pages filled in after the first frame; once it
    // exists, the pages are complete.
    QVERIFY(QTest::qWaitFor(
        [&window] { return window.findChild<QPushButton *>(QStringLiteral("addButton")); }));

    auto *mainTabs = window.findChild<QTabWidget *>(QStringLiteral("mainTabs"));
    auto *runTabs = window.findChild<QTabWidget *>(QStringLiteral("runTabs"));
    const auto settle = [] {
        // A shown page asks for a new layout through posted events, one level at a time.
        for (int pass = 0; pass < 4; ++pass)
            QCoreApplication::processEvents();
    };
    // Each main page is shown in turn, and the window must keep the first frame's size on every
    // one.
    for (int page = 0; page < mainTabs->count(); ++page) {
        mainTabs->setCurrentIndex(page);
        settle();
        QCOMPARE(window.size(), firstFrame);
    }
    // Brings up the page holding runTabs, so that its inner pages are really shown when they are
    // switched.
    mainTabs->setCurrentWidget(runTabs->parentWidget());
    for (int page = 0; page < runTabs->count(); ++page) {
        runTabs->setCurrentIndex(page);
        settle();
        QCOMPARE(window.size(), firstFrame);
    }
}

void TestMainWindow::pageChosenBeforeTheFirstFrame_data()
{
    QTest::addColumn<QString>("tabs");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("button");
    QTest::newRow("outputs") << "mainTabs" << 1 << "outputButton12";
    QTest::newRow("analyze") << "mainTabs" << 2 << "analyzeButton";
    QTest::newRow("data") << "mainTabs" << 4 << "addButton";
    QTest::newRow("speed steps") << "runTabs" << 2 << "stepButton";
}

// Whatever page is chosen is complete at once, even before the window's first frame.
void TestMainWindow::pageChosenBeforeTheFirstFrame()
{
    QFETCH(QString, tabs);
    QFETCH(int, page);
    QFETCH(QString, button);
    MainWindow window;
    // The page is chosen right after construction, before any event is processed. Its button must
    // already sit inside that page's widget.
    window.findChild<QTabWidget *>(tabs)->setCurrentIndex(page);
    const QWidget *shown = window.findChild<QTabWidget *>(tabs)->widget(page);
    QVERIFY(shown->findChild<QPushButton *>(button));
}

void TestMainWindow::alwaysOnTopRestored_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("on");
    // Any nonzero number reads as on.
    QTest::newRow("1 reads as on") << QVariant(1) << true;
    QTest::newRow("2") << QVariant(2) << true;
    QTest::newRow("7 reads as on") << QVariant(7) << true;
    QTest::newRow("0") << QVariant(0) << false;
    // A string that is not a number converts to 0 and reads as off.
    QTest::newRow("text that is no number") << QVariant(QStringLiteral("yes")) << false;
}

void TestMainWindow::alwaysOnTopRestored()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, on);
    clientSettings().setValue("alwaysOnTop", stored);

    QVERIFY(console->startWindow());

    QCOMPARE(child<QCheckBox>("alwaysOnTopCheckBox")->isChecked(), on);
    QCOMPARE(window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint), on);
    QVERIFY(window()->isVisible());
    // The stored value is written back in normal form: 2 (the value of Qt::Checked) when on, 0
    // when off, so 7 becomes alwaysOnTop=2.
    QVERIFY(settingsFileText().contains(QStringLiteral("alwaysOnTop=%1").arg(on ? 2 : 0)));
}

void TestMainWindow::alwaysOnTopToggles()
{
    QVERIFY(console->startWindow());
    auto *box = child<QCheckBox>("alwaysOnTopCheckBox");

    // Changing window flags hides a Qt widget, so visibility is checked after each toggle along
    // with the hint and the saved value.
    box->click();
    QVERIFY(window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(window()->isVisible());
    QCOMPARE(clientSettings().value("alwaysOnTop").toInt(), 2);

    box->click();
    QVERIFY(!window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(window()->isVisible());
    QCOMPARE(clientSettings().value("alwaysOnTop").toInt(), 0);
}

void TestMainWindow::restoresAddressAndPassword()
{
    // The address is restored as it was stored, not checked.
    clientSettings().setValue("ip", "not an address");
    // Waits until the store holds the password before the window starts and asks for it.
    QVERIFY(CredentialStore(account()).writeAndWait(QStringLiteral("s3cret")));

    QVERIFY(console->startWindow());

    QCOMPARE(child<QLineEdit>("ipAddrEdit")->text(), QStringLiteral("not an address"));
    // QTRY because the store answers through the event loop, after the window is already up.
    QTRY_COMPARE(child<QLineEdit>("passwdEdit")->text(), QStringLiteral("s3cret"));
    // The restored password must not reach the settings file.
    QVERIFY(!settingsFileText().contains(QLatin1String("s3cret")));
}

void TestMainWindow::legacyPasswordMovesToStore()
{
    // A password under the settings key "pass".
    clientSettings().setValue("pass", "old-secret");

    QVERIFY(console->startWindow());
    // Compared at once, without waiting: the value from the settings file is in the field as the
    // window starts.
    QCOMPARE(child<QLineEdit>("passwdEdit")->text(), QStringLiteral("old-secret"));
    // Checks after the window closes that the password has moved from the file to the store.
    console->closeWindow();

    // The check rejects the text "pass" anywhere in the file, not only the key.
    QVERIFY(!settingsFileText().contains(QLatin1String("pass")));
    QCOMPARE(CredentialStore(account()).read(), std::optional<QString>("old-secret"));

    // The second start can only get the password from the store, since the file no longer holds
    // it.
    QVERIFY(console->startWindow());
    QTRY_COMPARE(child<QLineEdit>("passwdEdit")->text(), QStringLiteral("old-secret"));
}

void TestMainWindow::legacyPasswordStaysWithoutStore()
{
    clientSettings().setValue("pass", "old-secret");
    // Written to disk so the child process reads it.
    clientSettings().sync();

    // Without a store the child still shows the password from the settings file before it types.
    QCOMPARE(runChild(QStringLiteral("type"), console->sandbox().path(), false),
             QStringLiteral("old-secret"));

    // With no store the value stays under "pass", the typed password is never written to the file,
    // and the typed address is saved.
    const QString text = settingsFileText();
    QVERIFY2(text.contains(QLatin1String("pass=old-secret")), qPrintable(text));
    QVERIFY2(!text.contains(QLatin1String("typed-secret")), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("ip=10.1.2.3")), qPrintable(text));
}

void TestMainWindow::typedValuesReachTheStores()
{
    // A fresh process that types and exits normally: what it typed is on disk and in the store.
    QCOMPARE(runChild(QStringLiteral("type"), console->sandbox().path(), true), QString());

    // The typed address is in the file, the typed password is not, and the password is in the
    // store.
    const QString text = settingsFileText();
    QVERIFY2(text.contains(QLatin1String("ip=10.1.2.3")), qPrintable(text));
    QVERIFY2(!text.contains(QLatin1String("typed-secret")), qPrintable(text));
    QCOMPARE(CredentialStore(account()).read(), std::optional<QString>("typed-secret"));

    // A second child in "report" mode waits for the store to fill the field, then prints what it
    // got.
    QCOMPARE(runChild(QStringLiteral("report"), console->sandbox().path(), true),
             QStringLiteral("typed-secret"));
}

int main(int argc, char **argv)
{
    // A child run is sent to childMain before a QApplication or the test object is made here;
    // childMain makes its own.
    const QString childMode = qEnvironmentVariable("TORVANE_TEST_CHILD");
    if (!childMode.isEmpty())
        return childMain(argc, argv, childMode);
    QApplication app(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
