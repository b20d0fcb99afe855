#include "messagecapture.h"

namespace {
// Message handlers are plain functions: the capture in force is reached through this pointer.
MessageCapture *activeCapture = nullptr;
QtMessageHandler previousHandler = nullptr;
} // namespace

MessageCapture::MessageCapture()
{
    previous = qInstallMessageHandler(&MessageCapture::handler);
    previousHandler = previous;
    activeCapture = this;
}

MessageCapture::~MessageCapture()
{
    activeCapture = nullptr;
    qInstallMessageHandler(previous);
}

void MessageCapture::handler(QtMsgType type, const QMessageLogContext &context,
                             const QString &message)
{
    if (type == QtDebugMsg && activeCapture)
        activeCapture->messages.append(message);
    if (previousHandler)
        previousHandler(type, context, message);
}
