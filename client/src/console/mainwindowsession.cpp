// The session with the controller: connecting, reading replies, logging in, and the commands of
// the run controls.

#include "colourtable.h"
#include "mainwindow.h"
#include "protocol.h"
#include "protocollimits.h"
#include "replyreader.h"

#include <QDebug>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTcpSocket>
#include <QTimer>

namespace {
constexpr int connectTimeoutMs = 2000;
}

void MainWindow::slot_connect()
{
    const std::optional<QHostAddress> address = Protocol::parseAddressLiteral(ipAddrEdit->text());
    if (!address)
        return;
    if (socket->isOpen())
        socket->abort();
    socket->connectToHost(*address, Protocol::port, QIODevice::ReadWrite);
    if (!socket->waitForConnected(connectTimeoutMs)) {
        qDebug() << "connection error" << *address << socket->errorString();
        return;
    }
    // Commands and replies are short lines: none may wait for the acknowledgement of the last.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

void MainWindow::setUpReplyReader()
{
    // Beyond this the kernel holds what the controller sends, and TCP slows it down.
    socket->setReadBufferSize(Protocol::Limits::socketReadBufferBytes);
    // The line is wrapped, not copied: it lives in the reader's buffer while it is handled.
    replyReader = new ReplyReader(
        socket.get(),
        [this](QByteArrayView line) {
            handleLine(QByteArray::fromRawData(line.data(), line.size()));
        },
        [this] { endReplySlice(); }, this);
    // What a login still has to ask for goes out as the output drains.
    connect(socket.get(), &QIODevice::bytesWritten, this, &MainWindow::sendLoginRequests);
}

void MainWindow::send(const QByteArray &line)
{
    socket->write(line);
}

void MainWindow::slot_newSocketData()
{
    // Replies reach into every page.
    completePages();
    replyReader->readAvailable();
}

void MainWindow::handleLine(QByteArrayView line)
{
    const std::optional<Protocol::TypedReply> reply = Protocol::parseReply(line);
    if (!reply)
        return;
    struct Dispatch
    {
        MainWindow *window;
        void operator()(const Protocol::HelloReply &hello) const { window->handleHello(hello); }
        void operator()(const Protocol::PasswdReply &passwd) const { window->handlePasswd(passwd); }
        void operator()(const Protocol::ListChannelsReply &list) const
        {
            window->handleListChannels(list);
        }
        void operator()(const Protocol::ChannelSetupReply &setup) const
        {
            window->handleChannelSetup(setup);
        }
        void operator()(const Protocol::ChannelReply &value) const { window->handleChannel(value); }
        void operator()(const Protocol::OutputLabelReply &label) const
        {
            window->handleOutputLabel(label);
        }
    };
    std::visit(Dispatch { this }, *reply);
}

void MainWindow::handleHello(const Protocol::HelloReply &)
{
    setStatus(QStringLiteral("Connected"), appColours.connectedColour);
    send(Protocol::passwdLine(passwdEdit->text()));
}

void MainWindow::handlePasswd(const Protocol::PasswdReply &reply)
{
    // Turning the controls on or off reaches every widget of every page, a new status text lays
    // the window out again, and each login asks for every remembered channel: a burst of these
    // replies does each once, at the end of the slice, as its last reply has it.
    loginAcceptedDue = reply.accepted;
    if (!reply.accepted)
        return;
    loginRequestsDue = true;
    dataPollingTimer->start();
}

void MainWindow::applyLoginReplies()
{
    if (loginAcceptedDue) {
        const bool accepted = *loginAcceptedDue;
        loginAcceptedDue.reset();
        if (accepted) {
            setStatus(QStringLiteral("Connected ADMIN"));
            enableControls();
        } else {
            setStatus(QStringLiteral("Connected WRONG PASSWORD"));
            disableControls();
        }
    }
    if (!loginRequestsDue)
        return;
    loginRequestsDue = false;
    requestSavedChannels();
    labelRequestsUnsent = true;
    sendLoginRequests();
}

void MainWindow::sendLoginRequests()
{
    // The setups of the remembered channels first, then the labels, as the ceiling lets them.
    if (!sendSavedChannelRequests() || !labelRequestsUnsent || replyReader->isOutputCongested())
        return;
    labelRequestsUnsent = false;
    for (int index = 0; index < 8; ++index)
        send(Protocol::outputLabelRequest(index));
}

void MainWindow::handleOutputLabel(const Protocol::OutputLabelReply &reply)
{
    // Laying a caption out costs far more than reading its line: a burst of labels puts only the
    // last one of each button up, at the end of the slice.
    pendingLabels.insert(reply.index, reply.label);
}

void MainWindow::showPendingLabels()
{
    // A style sheet set again is parsed and polished again.
    const QString captionSheet = QStringLiteral("font-size: 12pt");
    for (auto label = pendingLabels.cbegin(); label != pendingLabels.cend(); ++label) {
        QPushButton *button = outputButtons[label.key()];
        button->setText(
            QStringLiteral("F%1\n%2").arg(QString::number(label.key() + 1), label.value()));
        if (button->styleSheet() != captionSheet)
            button->setStyleSheet(captionSheet);
        keepCaptionOnScreen(button);
    }
    pendingLabels.clear();
}

void MainWindow::keepCaptionOnScreen(QPushButton *button)
{
    // A caption within the label bounds can still be wider than the screen allows for four
    // buttons in a row (32 wide letters at 12 pt are); the button then shows only what fits
    // rather than growing the window off the screen. Narrower captions keep their own size.
    constexpr int columns = 4;
    constexpr int rows = 3;
    // Room for the margins, spacing and frames around the buttons.
    constexpr int reservedWidth = 32;
    constexpr int reservedHeight = 64;
    const QRect screen = this->screen()->availableGeometry();
    const QSize fits(screen.width() / columns - reservedWidth,
                     screen.height() / (rows + 1) - reservedHeight);
    button->setMinimumSize(button->minimumSizeHint().boundedTo(fits));
}

void MainWindow::slot_socketDisconnected()
{
    dataPollingTimer->stop();
    // The next login asks again.
    forgetSavedChannelRequests();
    loginRequestsDue = false;
    loginAcceptedDue.reset();
    labelRequestsUnsent = false;
    setStatus(QStringLiteral("Disconnected"), appColours.disconnectedColour);
    disableControls();
}

void MainWindow::slot_socketError(QAbstractSocket::SocketError)
{
    qDebug() << "Socket error" << socket->errorString();
    setStatus(QStringLiteral("Disconnected (ERROR)"), appColours.disconnectedColour);
    disableControls();
}

void MainWindow::slot_startStop()
{
    send(QByteArrayLiteral("START-STOP\n"));
}

void MainWindow::slot_analyzeLastRun()
{
    send(QByteArrayLiteral("ANALYZE\n"));
}

void MainWindow::slot_mainTabChanged(int index)
{
    if (!socket->isOpen())
        return;
    const QByteArray line = Protocol::pageLine(index);
    if (!line.isEmpty())
        send(line);
}

void MainWindow::slot_runTabChanged(int index)
{
    if (!socket->isOpen())
        return;
    send(Protocol::runModeLine(index));
}

void MainWindow::stepUpUpHandler(const QByteArray &name)
{
    send(Protocol::stepLine(name, QByteArrayLiteral("UPUP")));
}

void MainWindow::stepUpHandler(const QByteArray &name)
{
    send(Protocol::stepLine(name, QByteArrayLiteral("UP")));
}

void MainWindow::stepDownHandler(const QByteArray &name)
{
    send(Protocol::stepLine(name, QByteArrayLiteral("DOWN")));
}

void MainWindow::stepDownDownHandler(const QByteArray &name)
{
    send(Protocol::stepLine(name, QByteArrayLiteral("DOWNDOWN")));
}

void MainWindow::slot_outputButtonPressed()
{
    if (const auto *button = qobject_cast<QPushButton *>(sender()))
        send(Protocol::keyPressLine(button->text()));
}

void MainWindow::slot_outputButtonReleased()
{
    if (const auto *button = qobject_cast<QPushButton *>(sender()))
        send(Protocol::keyReleaseLine(button->text()));
}
