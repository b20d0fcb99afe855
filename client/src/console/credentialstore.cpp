#include "credentialstore.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {
// Generous: the first access may start the store's daemon, or ask the user to unlock it.
constexpr int storeTimeoutMs = 30000;

// Runs a local event loop until done is emitted by sender or the time-out runs out.
template<typename Sender, typename Signal> void waitFor(const Sender *sender, Signal done)
{
    QEventLoop loop;
    QObject::connect(sender, done, &loop, &QEventLoop::quit);
    QTimer::singleShot(storeTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}
} // namespace

const QString CredentialStore::serviceName = QStringLiteral("Torvane");

CredentialStore::CredentialStore(const QString &accountName, QObject *parent)
    : QObject(parent), account(accountName)
{ }

CredentialStore::~CredentialStore()
{
    waitForWrites();
}

std::optional<QString> CredentialStore::read()
{
    auto *job = new QKeychain::ReadPasswordJob(serviceName, this);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(account);
    bool finished = false;
    connect(job, &QKeychain::Job::finished, this, [&finished] { finished = true; });
    job->start();
    if (!finished)
        waitFor(job, &QKeychain::Job::finished);

    std::optional<QString> result;
    if (finished && job->error() == QKeychain::NoError)
        result = job->textData();
    else if (finished && job->error() == QKeychain::EntryNotFound)
        result = QString();
    job->deleteLater();
    return result;
}

bool CredentialStore::writeAndWait(const QString &password)
{
    write(password);
    waitForWrites();
    return lastWriteSucceeded;
}

void CredentialStore::write(const QString &password)
{
    if (writeRunning) {
        pendingPassword = password;
        return;
    }
    startWrite(password);
}

void CredentialStore::waitForWrites()
{
    if (writeRunning)
        waitFor(this, &CredentialStore::signal_writesDone);
}

void CredentialStore::startWrite(const QString &password)
{
    writeRunning = true;
    auto *job = new QKeychain::WritePasswordJob(serviceName, this);
    job->setInsecureFallback(false);
    job->setKey(account);
    job->setTextData(password);
    connect(job, &QKeychain::Job::finished, this, [this](QKeychain::Job *finishedJob) {
        writeFinished(finishedJob->error() == QKeychain::NoError);
    });
    job->start();
}

void CredentialStore::writeFinished(bool succeeded)
{
    lastWriteSucceeded = succeeded;
    writeRunning = false;
    if (pendingPassword) {
        const QString next = *pendingPassword;
        pendingPassword.reset();
        startWrite(next);
        return;
    }
    emit signal_writesDone();
}
