#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <optional>

namespace QKeychain {
class Job;
}

// The remembered password, kept in the platform's protected credential store (Secret Service,
// Windows Credential Manager, macOS Keychain) and never in the settings file.
//
// The store's jobs are asynchronous and nothing here blocks but the explicit waits. Writes are
// coalesced: one job runs at a time, a value written meanwhile waits as the single pending value
// (the newest wins) and starts when the running job ends, so writes never overtake each other.
//
// A job is never deleted before it has finished: the store's backend calls back into it when it
// answers, however late. A job whose answer no longer counts (its time-out ran out, or the store
// went away) is cut loose: it loses its connections to the store and deletes itself once it ends.
class CredentialStore : public QObject
{
    Q_OBJECT
public:
    enum class ReadOutcome {
        Found, // the entry, possibly an empty text
        NoEntry, // the store answered that it holds none
        Unreachable, // there is no store to ask (no backend, no session bus)
        NoAnswer, // the store refused access or did not answer within the time-out
    };
    Q_ENUM(ReadOutcome)

    // entry names the password within the service; the main window uses its settings file, so
    // each settings profile remembers its own password.
    explicit CredentialStore(const QString &entry, QObject *parent = nullptr);
    ~CredentialStore() override;

    // Starts reading the stored password; signal_readFinished follows once, from the event loop.
    // A read asked for while one runs joins it.
    void startRead();
    bool isReading() const { return !runningRead.isNull(); }

    // Reads and waits on a local event loop: for tools and tests, never for a window being built.
    // The stored password; an empty text when the store holds none; no value otherwise.
    std::optional<QString> read();

    // Writes and waits for the result; true when the store holds the password afterwards.
    bool writeAndWait(const QString &password);

    // Queues a write without waiting.
    void write(const QString &password);

    // Blocks until every queued write has ended (or the time-out has run out).
    void waitForWrites();

    // How long a read may take before its answer no longer counts, and the longest wait for the
    // writes. Generous by default, since the first access may start the store's daemon or ask the
    // user to unlock it, yet shorter than the session bus's own call time-out (25 s), so that a
    // store that hangs counts as not answering rather than as one that cannot be reached. A
    // running read's time-out starts anew.
    void setAnswerTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds answerTimeout() const { return timeout; }

    static const QString serviceName;
    static constexpr std::chrono::milliseconds defaultAnswerTimeout { 20000 };

signals:
    // The answer to startRead(); password is set only for Found.
    void signal_readFinished(CredentialStore::ReadOutcome outcome, const QString &password);
    // One write has ended; succeeded when the store holds its value.
    void signal_writeFinished(bool succeeded);
    // Every queued write has ended.
    void signal_writesDone();

private:
    void readFinished(QKeychain::Job *job);
    void readTimedOut();
    void startWrite(const QString &password);
    void writeFinished(QKeychain::Job *job);
    void cutLoose(QKeychain::Job *job);

    QString account;
    std::chrono::milliseconds timeout = defaultAnswerTimeout;
    QTimer readTimer;
    QPointer<QKeychain::Job> runningRead;
    QPointer<QKeychain::Job> runningWrite;
    bool lastWriteSucceeded = false;
    std::optional<QString> pendingPassword;
};
