#pragma once

#include "credentialstore.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPair>
#include <memory>
#include <optional>

namespace Protocol {
struct HelloReply;
struct PasswdReply;
struct ListChannelsReply;
struct ChannelSetupReply;
struct ChannelReply;
struct OutputLabelReply;
} // namespace Protocol

class ChannelSetup;
class ChannelWidget;
class QCheckBox;
class QColor;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSettings;
class QTabWidget;
class QTcpSocket;
class QTimer;
class QVBoxLayout;
class ReplyReader;

// The operator console's only window: the status line above five pages (setup, outputs, analyze,
// run, data). It keeps the session with the controller, sends the operator's commands and feeds
// the channel widgets with the values the controller reports.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

private slots:
    void slot_connect();
    void slot_ipAddrChanged(QString ipAddr);
    void slot_passwdChanged(QString passwd);
    void slot_alwaysOnTopChanged(int state);
    void slot_newSocketData();
    void slot_startStop();
    void slot_analyzeLastRun();
    void slot_mainTabChanged(int index);
    void slot_runTabChanged(int index);
    void slot_outputButtonPressed();
    void slot_outputButtonReleased();
    void slot_addDataChannel();
    void slot_dataPolling();
    // The socket wrote some of the output: a polling round cut short by the ceiling goes on.
    void slot_outputWritten();
    void slot_removeDataChannelWidget();
    void slot_moveDataWidget(int move);
    void slot_socketDisconnected();
    void slot_socketError(QAbstractSocket::SocketError error);

private:
    void buildSetupPage();
    void buildOutputsPage();
    void buildAnalyzePage();
    void buildRunPage();
    void buildDataPage();
    QWidget *addStepPage(const QByteArray &name);
    // The pages the first frame does not show are filled in after it (or at once, should a reply
    // or a page change come first).
    void completePages();
    void fillOutputsPage();
    void fillAnalyzePage();
    void fillStepPage(QWidget *stepPage, const QByteArray &name);
    void fillDataPage();
    void restorePassword();
    void takeStoredPassword(CredentialStore::ReadOutcome outcome, const QString &password);
    void dropLegacyPassword(bool moved);

    void enableControls();
    void disableControls();
    void setControlsEnabled(bool enabled);
    void setStatus(const QString &text);
    void setStatus(const QString &text, const QColor &background);

    // Bounds the socket's read buffer and starts the reply reader on it.
    void setUpReplyReader();
    // One write of one complete command line; the result is not looked at.
    void send(const QByteArray &line);

    // One reply line, its line feed removed: parsed, checked and handed to its handler.
    void handleLine(QByteArrayView line);
    // Work that follows the replies (placing new widgets, putting up labels) is done once per
    // slice of lines, here, rather than once per line. The event loop may run after it.
    void endReplySlice();
    void handleHello(const Protocol::HelloReply &reply);
    void handlePasswd(const Protocol::PasswdReply &reply);
    void handleListChannels(const Protocol::ListChannelsReply &reply);
    void handleChannelSetup(const Protocol::ChannelSetupReply &reply);
    void handleChannel(const Protocol::ChannelReply &reply);
    void handleOutputLabel(const Protocol::OutputLabelReply &reply);
    // Puts the labels that this slice's replies brought on their buttons.
    void showPendingLabels();
    // Bounds what a caption makes the button ask of the window to what the screen has.
    void keepCaptionOnScreen(QPushButton *button);

    void stepUpUpHandler(const QByteArray &name);
    void stepUpHandler(const QByteArray &name);
    void stepDownHandler(const QByteArray &name);
    void stepDownDownHandler(const QByteArray &name);

    // Shows the status and sets the controls as this slice's last login reply has them, and sends
    // the requests of a login it accepted.
    void applyLoginReplies();
    // Reads the remembered keys into the requests a login sends.
    void requestSavedChannels();
    // Sends the login's requests that the output's ceiling lets through: the remembered channels'
    // setups, then the output labels. Continued as the socket writes.
    void sendLoginRequests();
    // True once every remembered channel's request has gone out.
    bool sendSavedChannelRequests();
    void forgetSavedChannelRequests();
    // The keys of the channel widgets, top first, as "channelKeys" stores them.
    QStringList shownChannelKeys() const;
    // Writes "channelKeys" now (the operator's own changes).
    void saveChannelKeys();
    // Writes "channelKeys" if the widgets changed since it was last written. Changes that replies
    // make are written by the save timer: at most once a second during a burst, and on exit.
    void flushChannelKeys();
    // share: what the setup holds (ChannelSetup::heldBytes), counted in the page's total.
    void addChannelWidget(ChannelSetup *setup, qsizetype share);
    // Polls the running round's widgets for as long as the output stays below its ceiling.
    void pollBelowTheCeiling();
    void reportHeldSetupBytesLimit() const;
    // Puts the widgets added since the last slice into the column, laid out once for all.
    void placeNewChannelWidgets();
    // The widget whose key has this form (Protocol::channelKeyForm).
    ChannelWidget *widgetForKey(const QByteArray &keyForm) const;

    std::unique_ptr<QSettings> settings;
    std::unique_ptr<QTcpSocket> socket;
    QLabel *statusLabel = nullptr;
    QPushButton *startStopButton = nullptr;
    QLineEdit *ipAddrEdit = nullptr;
    QLineEdit *passwdEdit = nullptr;
    QCheckBox *alwaysOnTopCheckBox = nullptr;
    QTabWidget *mainTabs = nullptr;
    QTabWidget *runTabs = nullptr;
    QVBoxLayout *dataLayout = nullptr;
    QList<ChannelWidget *> channelWidgets;
    // The first widget of channelWidgets that the running polling round has not asked for yet,
    // and whether a round is running (started by a tick, and cut short by the output's ceiling).
    qsizetype nextPolledWidget = 0;
    bool pollRoundOpen = false;
    // The same widgets by their keys' form (the UTF-8 of the text), for the value replies: keys
    // are unique, since a setup for a key already shown is refused, and a widget's key never
    // changes.
    QHash<QByteArray, ChannelWidget *> channelWidgetsByKey;
    // What the widgets' setups hold, each and in all, so that a removed widget gives its share
    // back.
    QHash<const ChannelWidget *, qsizetype> setupShares;
    qsizetype heldSetupBytes = 0;
    // Added in this slice and not yet in the column.
    QList<ChannelWidget *> newChannelWidgets;
    bool channelKeysChanged = false;
    // Armed by the first unsaved change, so that a burst of setups writes the list once a second.
    QTimer *channelKeysSaveTimer = nullptr;
    // The remembered channels whose setup requests a login has not sent yet, from this index on,
    // and whether the label requests that follow them are still to go.
    QStringList unsentSetupRequests;
    qsizetype nextSetupRequest = 0;
    bool labelRequestsUnsent = false;
    // The running slice's last login reply, and whether it accepted a login: the status and the
    // controls follow that reply, and an accepted login's requests go out, at the slice's end.
    std::optional<bool> loginAcceptedDue;
    bool loginRequestsDue = false;
    QTimer *dataPollingTimer = nullptr;
    QList<QPushButton *> outputButtons;
    // The last label of each button in the running slice, by button index.
    QMap<int, QString> pendingLabels;
    QWidget *outputsPage = nullptr;
    QWidget *analyzePage = nullptr;
    QScrollArea *dataScrollArea = nullptr;
    // Step pages still to be filled, with their run modes.
    QList<QPair<QWidget *, QByteArray>> unfilledStepPages;
    bool pagesComplete = false;

    CredentialStore *credentialStore = nullptr;
    ReplyReader *replyReader = nullptr;
    // While the store has not answered: whether its answer may still fill the password field
    // (until the operator edits it), and whether it makes the first connect (until the operator
    // edits a field or connects).
    bool awaitingStoredPassword = false;
    bool connectOnStoredPassword = false;
};
