#pragma once

#include <QStringList>
#include <QtGlobal>

// Collects the debug messages written while it lives (and still prints them), so that a test can
// compare the exact lines and their order.
class MessageCapture
{
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    // Debug-level messages only, in the order written.
    QStringList debugMessages() const { return messages; }
    void clear() { messages.clear(); }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QStringList messages;
    QtMessageHandler previous = nullptr;
};
