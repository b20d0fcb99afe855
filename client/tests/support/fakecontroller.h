#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// A scripted controller for socket tests: listens on the controller's port of a loopback address
// of its own (see testnet.h), records every byte the client writes and sends whatever the test
// tells it to.
class FakeController : public QObject
{
    Q_OBJECT
public:
    explicit FakeController(const QHostAddress &address, QObject *parent = nullptr);
    explicit FakeController(const QString &address, QObject *parent = nullptr);

    bool isListening() const { return server.isListening(); }
    QString address() const { return listenAddress.toString(); }

    // Each wait returns false on its time-out, for the caller to stop at: QVERIFY(waitFor...).
    // Waits for the client to connect.
    [[nodiscard]] bool waitForClient(int timeoutMs = 5000);
    bool hasClient() const { return client && client->state() == QAbstractSocket::ConnectedState; }
    // Waits until at least count bytes have been received in all.
    [[nodiscard]] bool waitForBytes(qsizetype count, int timeoutMs = 5000);
    // Waits until the received bytes contain text.
    [[nodiscard]] bool waitForText(const QByteArray &text, int timeoutMs = 5000);
    // Waits until the client has closed or aborted the connection.
    [[nodiscard]] bool waitForClientGone(int timeoutMs = 5000);

    void send(const QByteArray &bytes);
    // While off, nothing more is taken from the connection, so that the client's output backs
    // up; turned on again, what waited is received.
    void setReading(bool on);
    // While off, what the client sends is read and dropped, not recorded.
    void setRecording(bool on) { recording = on; }
    // Greets, waits for the 40-byte PASSWD line and answers "PASSWD OK" (or refuses).
    [[nodiscard]] bool logIn(bool accept = true, int timeoutMs = 5000);
    void closeClient();

    QByteArray received() const { return bytes; }
    // Takes what has been received so far and starts recording afresh.
    QByteArray takeReceived();
    // Takes the first count bytes received and keeps recording after them.
    QByteArray takeReceived(qsizetype count);
    int connectionCount() const { return connections; }
    // Takes every connection the kernel has already completed, without waiting for the event
    // loop, and returns the count: a connect that the client made has been counted on return.
    int countQueuedConnections();

private:
    // Takes what the client has sent so far, recorded or dropped.
    void take();

    QHostAddress listenAddress;
    QTcpServer server;
    QPointer<QTcpSocket> client;
    QByteArray bytes;
    int connections = 0;
    bool reading = true;
    bool recording = true;
};
