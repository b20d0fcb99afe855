#include "fakecontroller.h"

#include "ownwait.h"
#include "protocol.h"

#include <QTest>

FakeController::FakeController(const QString &address, QObject *parent)
    : FakeController(QHostAddress(address), parent)
{ }

FakeController::FakeController(const QHostAddress &address, QObject *parent)
    : QObject(parent), listenAddress(address)
{
    server.listen(listenAddress, Protocol::port);
    connect(&server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *next = server.nextPendingConnection()) {
            ++connections;
            if (client)
                client->deleteLater();
            client = next;
            // Scripted replies are small writes: none may wait for the client's delayed
            // acknowledgement of the one before.
            next->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            if (!reading)
                next->setReadBufferSize(1);
            connect(next, &QTcpSocket::readyRead, this, [this, next] {
                if (next == client && reading)
                    take();
            });
        }
    });
}

bool FakeController::waitForClient(int timeoutMs)
{
    return waitOnOwnTime([this] { return hasClient(); }, timeoutMs);
}

bool FakeController::waitForBytes(qsizetype count, int timeoutMs)
{
    return waitOnOwnTime([this, count] { return bytes.size() >= count; }, timeoutMs);
}

bool FakeController::waitForText(const QByteArray &text, int timeoutMs)
{
    return waitOnOwnTime([this, &text] { return bytes.contains(text); }, timeoutMs);
}

bool FakeController::waitForClientGone(int timeoutMs)
{
    return waitOnOwnTime(
        [this] { return !client || client->state() == QAbstractSocket::UnconnectedState; },
        timeoutMs);
}

void FakeController::send(const QByteArray &bytesToSend)
{
    if (client) {
        client->write(bytesToSend);
        client->flush();
    }
}

void FakeController::setReading(bool on)
{
    if (reading == on)
        return;
    reading = on;
    if (!client)
        return;
    // A read buffer of one byte is the smallest bound: the socket then leaves the rest in the
    // kernel, whose buffers fill and hold the client's writes back.
    client->setReadBufferSize(on ? 0 : 1);
    if (on)
        take();
}

void FakeController::take()
{
    if (recording)
        bytes += client->readAll();
    else
        client->skip(client->bytesAvailable());
}

bool FakeController::logIn(bool accept, int timeoutMs)
{
    const qsizetype before = bytes.size();
    send("HELLO torvane-test\n");
    if (!waitForBytes(before + 40, timeoutMs))
        return false;
    send(accept ? "PASSWD OK\n" : "PASSWD WRONG\n");
    return true;
}

void FakeController::closeClient()
{
    if (client)
        client->disconnectFromHost();
}

int FakeController::countQueuedConnections()
{
    // A zero wait polls the listening socket once and hands what it accepted to newConnection.
    server.waitForNewConnection(0);
    return connections;
}

QByteArray FakeController::takeReceived()
{
    QByteArray taken;
    taken.swap(bytes);
    return taken;
}

QByteArray FakeController::takeReceived(qsizetype count)
{
    QByteArray taken = bytes.left(count);
    bytes.remove(0, taken.size());
    return taken;
}
