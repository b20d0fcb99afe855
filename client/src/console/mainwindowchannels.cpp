// The "DATA" page: adding, polling, moving, removing and remembering channel widgets.

#include "mainwindow.h"

void MainWindow::slot_addDataChannel() { }
void MainWindow::handleListChannels(const QList<QByteArray> &) { }
void MainWindow::handleChannelSetup(const QList<QByteArray> &) { }
void MainWindow::handleChannel(const QList<QByteArray> &) { }
void MainWindow::slot_dataPolling() { }
void MainWindow::slot_removeDataChannelWidget() { }
void MainWindow::slot_moveDataWidget(int) { }
void MainWindow::requestSavedChannels() { }
void MainWindow::saveChannelKeys() { }
void MainWindow::addChannelWidget(ChannelSetup *) { }
