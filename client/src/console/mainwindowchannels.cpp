// The "DATA" page: adding, polling, moving, removing and remembering channel widgets.

#include "mainwindow.h"
#include "protocol.h"

#include <QDebug>

void MainWindow::slot_addDataChannel() { }
void MainWindow::handleListChannels(const QList<QByteArray> &) { }
void MainWindow::handleChannelSetup(const QList<QByteArray> &) { }
void MainWindow::handleChannel(const QList<QByteArray> &words)
{
    const QByteArray key = Protocol::percentDecode(words[1]);
    const std::optional<double> value = Protocol::parseValue(words[2]);
    if (!value) {
        qDebug() << "Error parsing value for channel" << key;
        return;
    }
}
void MainWindow::slot_dataPolling() { }
void MainWindow::slot_removeDataChannelWidget() { }
void MainWindow::slot_moveDataWidget(int) { }
void MainWindow::requestSavedChannels() { }
void MainWindow::saveChannelKeys() { }
void MainWindow::addChannelWidget(ChannelSetup *) { }
