// The "DATA" page: adding, polling, moving, removing and remembering channel widgets.

#include "channelsetup.h"
#include "channelwidget.h"
#include "mainwindow.h"
#include "protocol.h"
#include "replyreader.h"
#include "selectiondialog.h"

#include <QDebug>
#include <QDomDocument>
#include <QSettings>
#include <QVBoxLayout>

namespace {
const QString channelKeysKey = QStringLiteral("channelKeys");
}

void MainWindow::slot_addDataChannel()
{
    send(QByteArrayLiteral("LIST-CHANNELS\n"));
}

void MainWindow::handleListChannels(const QList<QByteArray> &words)
{
    const QList<Protocol::ChannelListEntry> pairs = Protocol::parseChannelList(words[1]);
    if (pairs.isEmpty())
        return;

    SelectionDialog dialog(this);
    dialog.setKeyNamePairs(pairs);
    // Modal before it is shown: exec() cannot make an already visible dialog modal, and the
    // operator must not reach the window (nor press "ADD" again) while the picker is open.
    dialog.setModal(true);
    dialog.showMaximized();
    // The reader waits here; replies that arrive meanwhile stay in the socket's buffer.
    if (dialog.exec() == QDialog::Accepted)
        send(Protocol::channelSetupRequest(dialog.selectedKey()));
}

void MainWindow::handleChannelSetup(const QList<QByteArray> &words)
{
    const QString key = QString::fromUtf8(Protocol::percentDecode(words[1]));
    if (channelWidgetsByKey.contains(key)) {
        qDebug() << "Channel widget already exists for channel: " << key.toUtf8();
        return;
    }
    QDomDocument document;
    document.setContent(QByteArray::fromBase64(words[2]));
    // A document that failed to parse may still hold the root element read so far.
    const QDomElement root = document.documentElement();
    if (root.isNull())
        return;
    auto *setup = new ChannelSetup();
    setup->key = key;
    emit setup->signal_keyChanged();
    setup->fromXml(root);
    addChannelWidget(setup);
}

void MainWindow::addChannelWidget(ChannelSetup *setup)
{
    auto *widget = new ChannelWidget(setup, this);
    connect(widget, &ChannelWidget::signal_removeRequest, this,
            &MainWindow::slot_removeDataChannelWidget);
    connect(widget, &ChannelWidget::signal_moveUpDown, this, &MainWindow::slot_moveDataWidget);
    channelWidgets.append(widget);
    channelWidgetsByKey.insert(widget->key(), widget);
    dataLayout->insertWidget(dataLayout->count() - 1, widget);
    saveChannelKeys();
}

void MainWindow::handleChannel(const QList<QByteArray> &words)
{
    const QByteArray key = Protocol::percentDecode(words[1]);
    const std::optional<double> value = Protocol::parseValue(words[2]);
    if (!value) {
        qDebug() << "Error parsing value for channel" << key;
        return;
    }
    if (ChannelWidget *widget = channelWidgetsByKey.value(QString::fromUtf8(key)))
        widget->setValue(*value);
}

void MainWindow::endReplySlice()
{
}

void MainWindow::slot_dataPolling()
{
    // A controller that does not read gets no more requests until it has taken what is queued.
    if (replyReader->isOutputCongested())
        return;
    for (const ChannelWidget *widget : qAsConst(channelWidgets))
        send(Protocol::channelRequest(widget->key()));
}

void MainWindow::slot_removeDataChannelWidget()
{
    auto *widget = qobject_cast<ChannelWidget *>(sender());
    if (!widget)
        return;
    channelWidgets.removeOne(widget);
    const auto byKey = channelWidgetsByKey.constFind(widget->key());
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
    const qsizetype last = channelWidgets.size() - 1;
    const qsizetype to = qMax<qsizetype>(qMin<qsizetype>(from + move, last), 0);
    if (to != from)
        channelWidgets.move(from, to);
    dataLayout->insertWidget(int(to), widget);
    saveChannelKeys();
}

void MainWindow::saveChannelKeys()
{
    QStringList keys;
    keys.reserve(channelWidgets.size());
    for (const ChannelWidget *widget : qAsConst(channelWidgets))
        keys.append(widget->key());
    settings->setValue(channelKeysKey, keys);
    settings->sync();
}

void MainWindow::requestSavedChannels()
{
    const QStringList keys = settings->value(channelKeysKey).toStringList();
    for (const QString &key : keys) {
        if (!key.isEmpty())
            send(Protocol::channelSetupRequest(key));
    }
}
