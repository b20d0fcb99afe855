// The "DATA" page: adding, polling, moving, removing and remembering channel widgets.

#include "channelsetup.h"
#include "channelwidget.h"
#include "mainwindow.h"
#include "protocol.h"
#include "protocollimits.h"
#include "replyreader.h"
#include "selectiondialog.h"
#include "setupdocumentcheck.h"

#include <QDebug>
#include <QDomDocument>
#include <QSet>
#include <QSettings>
#include <QTcpSocket>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace {
const QString channelKeysKey = QStringLiteral("channelKeys");
} // namespace

void MainWindow::slot_addDataChannel()
{
    send(QByteArrayLiteral("LIST-CHANNELS\n"));
}

void MainWindow::handleListChannels(const Protocol::ListChannelsReply &reply)
{
    if (reply.entries.isEmpty())
        return;

    // The event loop runs while the picker is open: what this slice did so far is shown first.
    endReplySlice();
    SelectionDialog dialog(this);
    dialog.setKeyNamePairs(reply.entries);
    // Modal before it is shown: exec() cannot make an already visible dialog modal, and the
    // operator must not reach the window (nor press "ADD" again) while the picker is open.
    dialog.setModal(true);
    dialog.showMaximized();
    // The reader waits here; replies that arrive meanwhile stay in the socket's buffer.
    if (dialog.exec() == QDialog::Accepted)
        send(Protocol::channelSetupRequest(dialog.selectedKey()));
}

void MainWindow::handleChannelSetup(const Protocol::ChannelSetupReply &reply)
{
    if (widgetForKey(reply.key)) {
        qDebug() << "Channel widget already exists for channel: " << reply.key;
        return;
    }
    // Before anything is decoded: a burst of setups for new keys costs no more than the page holds.
    if (channelWidgets.size() >= Protocol::Limits::channelWidgets) {
        qDebug().noquote() << QStringLiteral("Channel widgets limit of %1 reached, setup dropped")
                                  .arg(Protocol::Limits::channelWidgets);
        return;
    }
    if (heldSetupBytes >= Protocol::Limits::heldSetupBytes) {
        reportHeldSetupBytesLimit();
        return;
    }
    const std::optional<QByteArray> bytes = Protocol::decodeSetupDocument(reply.document);
    if (!bytes)
        return;
    QDomDocument document;
    document.setContent(*bytes);
    // A document that failed to parse may still hold the root element read so far.
    const QDomElement root = document.documentElement();
    if (root.isNull())
        return;
    auto setup = std::make_unique<ChannelSetup>();
    setup->key = QString::fromUtf8(reply.key);
    emit setup->signal_keyChanged();
    setup->fromXml(root);
    // Refused whole rather than cut: a setup with a field cut short would be written back changed.
    const qsizetype share = setup->heldBytes();
    if (share > Protocol::Limits::heldSetupBytes - heldSetupBytes) {
        reportHeldSetupBytesLimit();
        return;
    }
    addChannelWidget(setup.release(), share);
}

void MainWindow::reportHeldSetupBytesLimit() const
{
    qDebug().noquote() << QStringLiteral(
                              "Channel setups limit of %1 bytes held reached, setup dropped")
                              .arg(Protocol::Limits::heldSetupBytes);
}

void MainWindow::addChannelWidget(ChannelSetup *setup, qsizetype share)
{
    heldSetupBytes += share;
    // Under the column's widget from the start: the style polishes a widget with a style sheet of
    // its own in full whenever its parent changes, which thousands of widgets would each pay for.
    auto *widget = new ChannelWidget(setup, dataLayout->parentWidget());
    connect(widget, &ChannelWidget::signal_removeRequest, this,
            &MainWindow::slot_removeDataChannelWidget);
    connect(widget, &ChannelWidget::signal_moveUpDown, this, &MainWindow::slot_moveDataWidget);
    channelWidgets.append(widget);
    channelWidgetsByKey.insert(widget->key().toUtf8(), widget);
    setupShares.insert(widget, share);
    // Placed in the column at the end of the slice, and saved within a second, with the others
    // of the same burst.
    newChannelWidgets.append(widget);
    channelKeysChanged = true;
    if (!channelKeysSaveTimer->isActive())
        channelKeysSaveTimer->start();
}

void MainWindow::placeNewChannelWidgets()
{
    if (newChannelWidgets.isEmpty())
        return;
    // Each child shown into an active layout lays the whole column out again; with the layout
    // off while the batch goes in, it is laid out once, when the event loop next runs.
    const bool pageShown = dataLayout->parentWidget()->isVisible();
    dataLayout->setEnabled(false);
    for (ChannelWidget *widget : qAsConst(newChannelWidgets)) {
        dataLayout->insertWidget(dataLayout->count() - 1, widget);
        if (pageShown)
            widget->show();
    }
    dataLayout->setEnabled(true);
    newChannelWidgets.clear();
}

ChannelWidget *MainWindow::widgetForKey(const QByteArray &keyForm) const
{
    return channelWidgetsByKey.value(keyForm);
}

void MainWindow::handleChannel(const Protocol::ChannelReply &reply)
{
    if (ChannelWidget *widget = widgetForKey(reply.key))
        widget->setValue(reply.value);
}

void MainWindow::endReplySlice()
{
    placeNewChannelWidgets();
    showPendingLabels();
    applyLoginReplies();
}

void MainWindow::slot_dataPolling()
{
    // A round cut short by the output's ceiling is not started afresh: it goes on.
    pollRoundOpen = true;
    pollBelowTheCeiling();
}

void MainWindow::slot_outputWritten()
{
    // Polling stops with the timer (a disconnection); a new login starts it again.
    if (dataPollingTimer->isActive())
        pollBelowTheCeiling();
}

void MainWindow::pollBelowTheCeiling()
{
    if (!pollRoundOpen)
        return;
    // One round polls every widget once, in column order. The output's ceiling is looked at
    // before each request: a round that meets it goes on from the first widget it left out once
    // the socket has written some of the output, or at the next tick. So no tick queues more than
    // the ceiling and one request (thousands of long keys make a round of many megabytes), and
    // every channel still has its turn.
    if (nextPolledWidget > channelWidgets.size())
        nextPolledWidget = 0;
    while (nextPolledWidget < channelWidgets.size()) {
        if (replyReader->isOutputCongested()) {
            connect(socket.get(), &QIODevice::bytesWritten, this, &MainWindow::slot_outputWritten,
                    Qt::UniqueConnection);
            return;
        }
        send(Protocol::channelRequest(channelWidgets.at(nextPolledWidget)->key()));
        ++nextPolledWidget;
    }
    nextPolledWidget = 0;
    pollRoundOpen = false;
}

void MainWindow::slot_removeDataChannelWidget()
{
    auto *widget = qobject_cast<ChannelWidget *>(sender());
    if (!widget)
        return;
    const qsizetype at = channelWidgets.indexOf(widget);
    if (at >= 0) {
        channelWidgets.remove(at);
        // The widgets behind it move up by one, the round's next one among them.
        if (at < nextPolledWidget)
            --nextPolledWidget;
    }
    newChannelWidgets.removeOne(widget);
    heldSetupBytes -= setupShares.take(widget);
    const auto byKey = channelWidgetsByKey.constFind(widget->key().toUtf8());
    if (byKey != channelWidgetsByKey.cend() && byKey.value() == widget)
        channelWidgetsByKey.erase(byKey);
    widget->deleteLater();
    saveChannelKeys();
}

void MainWindow::slot_moveDataWidget(int move)
{
    auto *widget = qobject_cast<ChannelWidget *>(sender());
    const qsizetype from = channelWidgets.indexOf(widget);
    if (from < 0)
        return;
    // The column must hold every widget before positions in it mean indices in the list.
    placeNewChannelWidgets();
    const qsizetype last = channelWidgets.size() - 1;
    const qsizetype to = qMax<qsizetype>(qMin<qsizetype>(from + move, last), 0);
    if (to != from) {
        channelWidgets.move(from, to);
        // The widgets between the two places change sides if the round's next one is among
        // them: the round then goes on from the first of them, so that none is left out.
        if (nextPolledWidget > qMin(from, to) && nextPolledWidget <= qMax(from, to))
            nextPolledWidget = qMin(from, to);
    }
    dataLayout->insertWidget(int(to), widget);
    saveChannelKeys();
}

QStringList MainWindow::shownChannelKeys() const
{
    QStringList keys;
    keys.reserve(channelWidgets.size());
    for (const ChannelWidget *widget : qAsConst(channelWidgets))
        keys.append(widget->key());
    return keys;
}

void MainWindow::saveChannelKeys()
{
    settings->setValue(channelKeysKey, shownChannelKeys());
    settings->sync();
    channelKeysChanged = false;
    channelKeysSaveTimer->stop();
}

void MainWindow::flushChannelKeys()
{
    if (channelKeysChanged)
        saveChannelKeys();
}

void MainWindow::requestSavedChannels()
{
    // Asked for in proportion to what the page can show: each key once, in its one form, and no
    // more of them than the page holds widgets. They go out with sendSavedChannelRequests. A change
    // still waiting for the save timer is part of what is remembered; it is taken from the column
    // rather than written first, so that logins between setups never write the file more often
    // than the timer does.
    const QStringList keys
        = channelKeysChanged ? shownChannelKeys() : settings->value(channelKeysKey).toStringList();
    forgetSavedChannelRequests();
    QSet<QByteArray> requested;
    for (const QString &key : keys) {
        const QByteArray form = Protocol::channelKeyForm(key.toUtf8());
        if (form.isEmpty() || requested.contains(form))
            continue;
        if (form.size() > Protocol::Limits::keyBytes) {
            qDebug().noquote() << QStringLiteral(
                                      "Remembered channel key longer than %1 bytes not requested")
                                      .arg(Protocol::Limits::keyBytes);
            continue;
        }
        if (unsentSetupRequests.size() == Protocol::Limits::channelWidgets) {
            qDebug().noquote() << QStringLiteral("Remembered channel keys beyond %1 not requested")
                                      .arg(Protocol::Limits::channelWidgets);
            break;
        }
        requested.insert(form);
        unsentSetupRequests.append(QString::fromUtf8(form));
    }
}

bool MainWindow::sendSavedChannelRequests()
{
    // Like the polls, these wait while the output is above its ceiling, so that a long list never
    // queues more than that; the socket's progress brings us back here.
    while (nextSetupRequest < unsentSetupRequests.size()) {
        if (replyReader->isOutputCongested())
            return false;
        send(Protocol::channelSetupRequest(unsentSetupRequests.at(nextSetupRequest++)));
    }
    if (!unsentSetupRequests.isEmpty())
        forgetSavedChannelRequests();
    return true;
}

void MainWindow::forgetSavedChannelRequests()
{
    // Assigned rather than cleared, which would keep the list's storage.
    unsentSetupRequests = QStringList();
    nextSetupRequest = 0;
}
