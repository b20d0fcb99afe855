#include "mainwindow.h"

#include "afterfirstpaint.h"
#include "channelcolumnculling.h"
#include "channelsetupdescriptor.h"
#include "colourtable.h"
#include "units.h"

#include <QCheckBox>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString ipKey = QStringLiteral("ip");
const QString alwaysOnTopKey = QStringLiteral("alwaysOnTop");
const QString legacyPasswordKey = QStringLiteral("pass");
constexpr int pollingIntervalMs = 100;
// Changes to the channel list that replies make are written at most this long after the first.
constexpr int channelKeysSaveDelayMs = 1000;
// What waits for the first frame (asking the credential store, filling the hidden pages) starts
// once it is on screen, or after this at the latest.
constexpr std::chrono::milliseconds afterFirstFrameLatest = AfterFirstPaint::windowStartLatest;
} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    appColours.init();
    units.init();

    dataPollingTimer = new QTimer(this);
    dataPollingTimer->setObjectName(QStringLiteral("dataPollingTimer"));
    dataPollingTimer->setInterval(pollingIntervalMs);
    connect(dataPollingTimer, &QTimer::timeout, this, &MainWindow::slot_dataPolling);

    channelSetupDescriptor.init();

    resize(365, 0);

    QFile styleSheetFile(QStringLiteral(":/style_desktop.qss"));
    styleSheetFile.open(QIODevice::ReadOnly);
    setStyleSheet(QString::fromLatin1(styleSheetFile.readAll()));

    auto *centralWidget = new QWidget(this);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    setCentralWidget(centralWidget);

    socket = std::make_unique<QTcpSocket>();
    connect(socket.get(), &QTcpSocket::readyRead, this, &MainWindow::slot_newSocketData);
    connect(socket.get(), &QTcpSocket::errorOccurred, this, &MainWindow::slot_socketError);
    connect(socket.get(), &QTcpSocket::disconnected, this, &MainWindow::slot_socketDisconnected);
    setUpReplyReader();

    settings = std::make_unique<QSettings>(QStringLiteral("VOSKA"), QStringLiteral("Torvane"));
    channelKeysSaveTimer = new QTimer(this);
    channelKeysSaveTimer->setObjectName(QStringLiteral("channelKeysSaveTimer"));
    channelKeysSaveTimer->setSingleShot(true);
    channelKeysSaveTimer->setInterval(channelKeysSaveDelayMs);
    connect(channelKeysSaveTimer, &QTimer::timeout, this, &MainWindow::flushChannelKeys);
    // The password of each settings profile is kept under that profile's file name.
    credentialStore = new CredentialStore(settings->fileName(), this);

    auto *mainLayout = new QVBoxLayout(centralWidget);
    mainLayout->setObjectName(QStringLiteral("mainLayout"));

    statusLabel = new QLabel(QStringLiteral("Disconnected"), centralWidget);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setAlignment(Qt::AlignCenter);
    statusLabel->setMinimumHeight(30);
    setStatus(QStringLiteral("Disconnected"), appColours.disconnectedColour);
    mainLayout->addWidget(statusLabel);

    mainTabs = new QTabWidget(centralWidget);
    mainTabs->setObjectName(QStringLiteral("mainTabs"));
    connect(mainTabs, &QTabWidget::currentChanged, this, &MainWindow::slot_mainTabChanged);
    mainLayout->addWidget(mainTabs);

    buildSetupPage();
    buildOutputsPage();
    buildAnalyzePage();
    buildRunPage();
    buildDataPage();

    disableControls();
    // The window is shown once it is whole: each page added to a shown window would be laid out
    // and polished on its own.
    slot_alwaysOnTopChanged(alwaysOnTopCheckBox->checkState());
    // Under the window's style sheet every button costs its rules, font and layout, so the pages
    // the first frame does not show are filled in after it.
    AfterFirstPaint::run(this, afterFirstFrameLatest, [this] { completePages(); });
    // A page chosen before that is filled at once.
    connect(mainTabs, &QTabWidget::currentChanged, this, &MainWindow::completePages);
    connect(runTabs, &QTabWidget::currentChanged, this, &MainWindow::completePages);
    // Without a password yet, the first connect follows the store's answer.
    if (!connectOnStoredPassword)
        slot_connect();
}

MainWindow::~MainWindow()
{
    // Nothing may reach a window that is going away: the socket and the store fall silent before
    // the wait for the last password write, so no reply is handled (no picker opens) meanwhile.
    dataPollingTimer->stop();
    socket->disconnect(this);
    socket->abort();
    // What the save timer has not written yet.
    flushChannelKeys();
    disconnect(credentialStore, &CredentialStore::signal_readFinished, this, nullptr);
    credentialStore->waitForWrites();
    settings->sync();
}

void MainWindow::buildSetupPage()
{
    auto *setupPage = new QWidget(mainTabs);
    setupPage->setObjectName(QStringLiteral("setupPage"));
    setupPage->setStyleSheet(QStringLiteral("QLabel { padding: 1em 1em 1em 1em; }"));
    auto *setupLayout = new QFormLayout(setupPage);
    setupLayout->setObjectName(QStringLiteral("setupLayout"));
    setupLayout->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Each field is filled before its signal is connected, so restoring stores nothing again.
    ipAddrEdit = new QLineEdit(setupPage);
    ipAddrEdit->setObjectName(QStringLiteral("ipAddrEdit"));
    setupLayout->addRow(QStringLiteral("IP ADDR:"), ipAddrEdit);
    ipAddrEdit->setText(settings->value(ipKey).toString());
    ipAddrEdit->setInputMethodHints(Qt::ImhDigitsOnly);
    connect(ipAddrEdit, &QLineEdit::textChanged, this, &MainWindow::slot_ipAddrChanged);
    connect(ipAddrEdit, &QLineEdit::textChanged, this, [this] { connectOnStoredPassword = false; });

    passwdEdit = new QLineEdit(setupPage);
    passwdEdit->setObjectName(QStringLiteral("passwdEdit"));
    setupLayout->addRow(QStringLiteral("PASSWORD:"), passwdEdit);
    restorePassword();
    passwdEdit->setEchoMode(QLineEdit::Password);
    connect(passwdEdit, &QLineEdit::textChanged, this, &MainWindow::slot_passwdChanged);
    // The operator's own text wins over an answer still to come.
    connect(passwdEdit, &QLineEdit::textChanged, this, [this] {
        awaitingStoredPassword = false;
        connectOnStoredPassword = false;
    });

    alwaysOnTopCheckBox = new QCheckBox(setupPage);
    alwaysOnTopCheckBox->setObjectName(QStringLiteral("alwaysOnTopCheckBox"));
    setupLayout->addRow(QStringLiteral("ALWAYS ON TOP"), alwaysOnTopCheckBox);
    alwaysOnTopCheckBox->setChecked(settings->value(alwaysOnTopKey).toInt() != 0);
    connect(alwaysOnTopCheckBox, &QCheckBox::stateChanged, this,
            &MainWindow::slot_alwaysOnTopChanged);

    auto *connectButton = new QPushButton(QStringLiteral("CONNECT"), setupPage);
    connectButton->setObjectName(QStringLiteral("connectButton"));
    setupLayout->addRow(connectButton);
    connect(connectButton, &QPushButton::clicked, this, &MainWindow::slot_connect);
    connect(connectButton, &QPushButton::clicked, this,
            [this] { connectOnStoredPassword = false; });
    connectButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    mainTabs->addTab(setupPage, QStringLiteral("SETUP"));
}

void MainWindow::restorePassword()
{
    // The password's older home was the settings file. While it is there it is the password used;
    // it leaves the settings once the credential store has taken it, and stays when the store
    // cannot be reached.
    if (settings->contains(legacyPasswordKey)) {
        passwdEdit->setText(settings->value(legacyPasswordKey).toString());
        connect(credentialStore, &CredentialStore::signal_writeFinished, this,
                &MainWindow::dropLegacyPassword);
        credentialStore->write(passwdEdit->text());
        return;
    }
    // Asking the store costs more than building the window (loading its backend, a key exchange),
    // so it waits for the first frame; the first connect waits for its answer.
    connect(credentialStore, &CredentialStore::signal_readFinished, this,
            &MainWindow::takeStoredPassword);
    awaitingStoredPassword = true;
    connectOnStoredPassword = true;
    AfterFirstPaint::run(this, afterFirstFrameLatest, [this] { credentialStore->startRead(); });
}

void MainWindow::takeStoredPassword(CredentialStore::ReadOutcome outcome, const QString &password)
{
    const bool fill = awaitingStoredPassword && outcome == CredentialStore::ReadOutcome::Found;
    // A store that does not answer leaves the login to the operator: the digest of a password
    // nobody chose would only be refused.
    const bool connectNow
        = connectOnStoredPassword && outcome != CredentialStore::ReadOutcome::NoAnswer;
    awaitingStoredPassword = false;
    connectOnStoredPassword = false;
    if (fill) {
        // Restored without a signal, so nothing is stored again and nothing aborted.
        const QSignalBlocker blocker(passwdEdit);
        passwdEdit->setText(password);
    }
    if (connectNow)
        slot_connect();
}

void MainWindow::dropLegacyPassword(bool moved)
{
    if (!moved || !settings->contains(legacyPasswordKey))
        return;
    settings->remove(legacyPasswordKey);
    settings->sync();
}

void MainWindow::buildOutputsPage()
{
    outputsPage = new QWidget(mainTabs);
    outputsPage->setObjectName(QStringLiteral("outputsPage"));
    mainTabs->addTab(outputsPage, QStringLiteral("OUTPUTS"));
}

void MainWindow::fillOutputsPage()
{
    auto *outputsLayout = new QGridLayout(outputsPage);
    outputsLayout->setObjectName(QStringLiteral("outputsLayout"));
    outputsLayout->setContentsMargins(5, 5, 5, 5);
    outputButtons.resize(12);
    for (int i = 0; i < 12; ++i) {
        auto *button = new QPushButton(QStringLiteral("F%1").arg(i + 1), outputsPage);
        button->setObjectName(QStringLiteral("outputButton%1").arg(i + 1));
        outputButtons[i] = button;
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        connect(button, &QPushButton::pressed, this, &MainWindow::slot_outputButtonPressed);
        connect(button, &QPushButton::released, this, &MainWindow::slot_outputButtonReleased);
        outputsLayout->addWidget(button, i / 4, i % 4);
    }
}

void MainWindow::buildAnalyzePage()
{
    analyzePage = new QWidget(mainTabs);
    analyzePage->setObjectName(QStringLiteral("analyzePage"));
    mainTabs->addTab(analyzePage, QStringLiteral("ANALYZE"));
}

void MainWindow::fillAnalyzePage()
{
    auto *analyzeLayout = new QVBoxLayout(analyzePage);
    auto *analyzeButton = new QPushButton(QStringLiteral("ANALYZE\n\nLAST\n\nRUN"), analyzePage);
    analyzeButton->setObjectName(QStringLiteral("analyzeButton"));
    analyzeButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(analyzeButton, &QPushButton::clicked, this, &MainWindow::slot_analyzeLastRun);
    analyzeLayout->addWidget(analyzeButton);
}

void MainWindow::buildRunPage()
{
    auto *runPage = new QWidget(mainTabs);
    runPage->setObjectName(QStringLiteral("runPage"));
    auto *runLayout = new QVBoxLayout(runPage);
    runLayout->setObjectName(QStringLiteral("runLayout"));

    startStopButton = new QPushButton(QStringLiteral("START / STOP"), runPage);
    startStopButton->setObjectName(QStringLiteral("startStopButton"));
    startStopButton->setEnabled(false);
    connect(startStopButton, &QPushButton::clicked, this, &MainWindow::slot_startStop);
    runLayout->addWidget(startStopButton);

    runTabs = new QTabWidget(runPage);
    runTabs->setObjectName(QStringLiteral("runTabs"));
    connect(runTabs, &QTabWidget::currentChanged, this, &MainWindow::slot_runTabChanged);
    runLayout->addWidget(runTabs);
    mainTabs->addTab(runPage, QStringLiteral("RUN"));

    auto *brakeOffPage = new QWidget(runTabs);
    brakeOffPage->setObjectName(QStringLiteral("brakeOffPage"));
    runTabs->addTab(brakeOffPage, QStringLiteral("AB. OFF"));
    // The step pages are alike and the run page is the tallest: the first step page gives the
    // window its height in the first frame, so the frame is the size the window keeps.
    const QByteArray torque = QByteArrayLiteral("TORQUE");
    fillStepPage(addStepPage(torque), torque);
    for (const QByteArray &name : { QByteArrayLiteral("SPEED"), QByteArrayLiteral("ACC") })
        unfilledStepPages.append({ addStepPage(name), name });
}

QWidget *MainWindow::addStepPage(const QByteArray &name)
{
    auto *stepPage = new QWidget(runTabs);
    stepPage->setObjectName(QStringLiteral("stepPage") + QString::fromUtf8(name));
    runTabs->addTab(stepPage, QString::fromUtf8(name));
    return stepPage;
}

void MainWindow::fillStepPage(QWidget *stepPage, const QByteArray &name)
{
    auto *stepLayout = new QVBoxLayout(stepPage);
    stepLayout->setObjectName(QStringLiteral("stepLayout"));

    struct Step
    {
        QString text;
        void (MainWindow::*handler)(const QByteArray &);
    };
    const Step steps[] = {
        { QStringLiteral("\u25B2\u25B2"), &MainWindow::stepUpUpHandler },
        { QStringLiteral("\u25B2"), &MainWindow::stepUpHandler },
        { QStringLiteral("\u25BC"), &MainWindow::stepDownHandler },
        { QStringLiteral("\u25BC\u25BC"), &MainWindow::stepDownDownHandler },
    };
    for (const Step &step : steps) {
        auto *stepButton = new QPushButton(step.text, stepPage);
        stepButton->setObjectName(QStringLiteral("stepButton"));
        stepButton->setAutoRepeat(true);
        stepButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        stepLayout->addWidget(stepButton, 1);
        const auto handler = step.handler;
        connect(stepButton, &QPushButton::clicked, this,
                [this, handler, name] { (this->*handler)(name); });
    }
}

void MainWindow::completePages()
{
    if (pagesComplete)
        return;
    pagesComplete = true;
    fillOutputsPage();
    fillAnalyzePage();
    for (const auto &[stepPage, name] : std::as_const(unfilledStepPages))
        fillStepPage(stepPage, name);
    unfilledStepPages.clear();
    fillDataPage();
}

void MainWindow::buildDataPage()
{
    dataScrollArea = new QScrollArea(mainTabs);
    dataScrollArea->setObjectName(QStringLiteral("dataScrollArea"));
    dataScrollArea->setWidgetResizable(true);
    mainTabs->addTab(dataScrollArea, QStringLiteral("DATA"));
}

void MainWindow::fillDataPage()
{
    auto *dataWidget = new QWidget(dataScrollArea);
    dataWidget->setObjectName(QStringLiteral("dataWidget"));
    dataLayout = new QVBoxLayout(dataWidget);
    dataLayout->setObjectName(QStringLiteral("dataLayout"));
    dataLayout->setContentsMargins(1, 1, 1, 1);
    dataLayout->setSpacing(1);
    auto *addButton = new QPushButton(QStringLiteral("ADD"), dataWidget);
    addButton->setObjectName(QStringLiteral("addButton"));
    connect(addButton, &QPushButton::clicked, this, &MainWindow::slot_addDataChannel);
    dataLayout->addWidget(addButton);
    dataScrollArea->setWidget(dataWidget);
    // Only the channels in view are shown, so that what the page costs follows what it shows.
    new ChannelColumnCulling(dataScrollArea, dataLayout);
}

void MainWindow::slot_ipAddrChanged(QString ipAddr)
{
    settings->setValue(ipKey, ipAddr);
    settings->sync();
    socket->abort();
}

void MainWindow::slot_passwdChanged(QString passwd)
{
    credentialStore->write(passwd);
    socket->abort();
}

void MainWindow::slot_alwaysOnTopChanged(int state)
{
    // Storing the value the file already holds would rewrite and flush it at every start.
    if (settings->value(alwaysOnTopKey).toString() != QString::number(state)) {
        settings->setValue(alwaysOnTopKey, state);
        settings->sync();
    }
    const Qt::WindowFlags flags = state != 0 ? Qt::Window | Qt::WindowStaysOnTopHint : Qt::Window;
    // Setting the flags a window already has would still rebuild it and polish it anew. (The
    // toolkit adds its decoration hints to either choice, so only the stay-on-top bit can differ.)
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) != (state != 0))
        setWindowFlags(flags);
    show();
    activateWindow();
}

void MainWindow::enableControls()
{
    setControlsEnabled(true);
}

void MainWindow::disableControls()
{
    setControlsEnabled(false);
}

void MainWindow::setControlsEnabled(bool enabled)
{
    startStopButton->setEnabled(enabled);
    for (int index = 1; index < mainTabs->count(); ++index)
        mainTabs->widget(index)->setEnabled(enabled);
}

void MainWindow::setStatus(const QString &text)
{
    statusLabel->setText(text);
}

void MainWindow::setStatus(const QString &text, const QColor &background)
{
    statusLabel->setText(text);
    const QString sheet = QStringLiteral("background-color: %1;").arg(background.name());
    // A sheet set anew polishes the label anew, even when it is the one it has.
    if (statusLabel->styleSheet() != sheet)
        statusLabel->setStyleSheet(sheet);
}
