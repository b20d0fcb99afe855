#include "credentialstore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <qt6keychain/keychain.h>

const QString CredentialStore::serviceName = QStringLiteral("Torvane");

CredentialStore::CredentialStore(const QString &entry, QObject *parent)
    : QObject(parent), account(entry)
{
    readTimer.setSingleShot(true);
    connect(&readTimer, &QTimer::timeout, this, &CredentialStore::readTimedOut);
}

CredentialStore::~CredentialStore()
{
    waitForWrites();
    cutLoose(runningRead);
    cutLoose(runningWrite);
}

void CredentialStore::startRead()
{
    if (runningRead)
        return;
    auto *job = new QKeychain::ReadPasswordJob(serviceName, this);
    job->setInsecureFallback(false);
    job->setKey(account);
    connect(job, &QKeychain::Job::finished, this, &CredentialStore::readFinished);
    runningRead = job;
    readTimer.start(timeout);
    job->start();
}

std::optional<QString> CredentialStore::read()
{
    std::optional<QString> result;
    bool answered = false;
    QEventLoop loop;
    // The loop is the handler's context, so the connection ends with this call and a later
    // answer can never reach these locals.
    connect(this, &CredentialStore::signal_readFinished, &loop,
            [&](ReadOutcome outcome, const QString &password) {
                if (outcome == ReadOutcome::Found)
                    result = password;
                else if (outcome == ReadOutcome::NoEntry)
                    result = QString();
                answered = true;
                loop.quit();
            });
    startRead();
    if (!answered)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return result;
}

void CredentialStore::readFinished(QKeychain::Job *job)
{
    if (job != runningRead)
        return;
    readTimer.stop();
    runningRead = nullptr;
    switch (job->error()) {
    case QKeychain::NoError:
        emit signal_readFinished(ReadOutcome::Found,
                                 static_cast<QKeychain::ReadPasswordJob *>(job)->textData());
        return;
    case QKeychain::EntryNotFound:
        emit signal_readFinished(ReadOutcome::NoEntry, QString());
        return;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        // The store is there but keeps its entry to itself: as good as no answer.
        emit signal_readFinished(ReadOutcome::NoAnswer, QString());
        return;
    default:
        emit signal_readFinished(ReadOutcome::Unreachable, QString());
        return;
    }
}

void CredentialStore::readTimedOut()
{
    QKeychain::Job *job = runningRead;
    runningRead = nullptr;
    cutLoose(job);
    emit signal_readFinished(ReadOutcome::NoAnswer, QString());
}

bool CredentialStore::writeAndWait(const QString &password)
{
    write(password);
    waitForWrites();
    return !runningWrite && !pendingPassword && lastWriteSucceeded;
}

void CredentialStore::write(const QString &password)
{
    if (runningWrite) {
        pendingPassword = password;
        return;
    }
    startWrite(password);
}

void CredentialStore::waitForWrites()
{
    if (!runningWrite)
        return;
    QEventLoop loop;
    connect(this, &CredentialStore::signal_writesDone, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void CredentialStore::setAnswerTimeout(std::chrono::milliseconds answerTimeout)
{
    timeout = answerTimeout;
    if (readTimer.isActive())
        readTimer.start(timeout);
}

void CredentialStore::startWrite(const QString &password)
{
    auto *job = new QKeychain::WritePasswordJob(serviceName, this);
    job->setInsecureFallback(false);
    job->setKey(account);
    job->setTextData(password);
    connect(job, &QKeychain::Job::finished, this, &CredentialStore::writeFinished);
    runningWrite = job;
    job->start();
}

void CredentialStore::writeFinished(QKeychain::Job *job)
{
    if (job != runningWrite)
        return;
    runningWrite = nullptr;
    lastWriteSucceeded = job->error() == QKeychain::NoError;
    // The next value starts before anyone hears of this one, so a write asked for in a handler
    // queues behind it instead of overtaking it.
    if (pendingPassword) {
        const QString next = *pendingPassword;
        pendingPassword.reset();
        startWrite(next);
    }
    emit signal_writeFinished(lastWriteSucceeded);
    if (!runningWrite)
        emit signal_writesDone();
}

void CredentialStore::cutLoose(QKeychain::Job *job)
{
    if (!job)
        return;
    // Only the store's own connections go: the library runs its jobs one at a time and waits on
    // each one's finished() before it starts the next.
    disconnect(job, nullptr, this, nullptr);
    job->setAutoDelete(true);
    // The application owns it from now on, so that one that never answers is still destroyed
    // at exit rather than leaked.
    job->setParent(QCoreApplication::instance());
}
