#pragma once

#include <QObject>
#include <QString>
#include <optional>

// The remembered password, kept in the platform's protected credential store (Secret Service,
// Windows Credential Manager, macOS Keychain) and never in the settings file.
//
// The store's jobs are asynchronous. Reading waits on a local event loop; writes are coalesced:
// one job runs at a time, a value written meanwhile waits as the single pending value (the newest
// wins) and starts when the running job ends, so writes never overtake each other.
class CredentialStore : public QObject
{
    Q_OBJECT
public:
    // account names the entry within the service; the main window uses its settings file, so
    // each settings profile remembers its own password.
    explicit CredentialStore(const QString &account, QObject *parent = nullptr);
    ~CredentialStore() override;

    // The stored password: an empty text when the store holds none, no value when the store
    // cannot be reached.
    std::optional<QString> read();

    // Writes and waits for the result; true when the store holds the password afterwards.
    bool writeAndWait(const QString &password);

    // Queues a write without waiting.
    void write(const QString &password);

    // Blocks until every queued write has ended (or the time-out has run out).
    void waitForWrites();

    static const QString serviceName;

signals:
    // Every queued write has ended.
    void signal_writesDone();

private:
    void startWrite(const QString &password);
    void writeFinished(bool succeeded);

    QString account;
    bool writeRunning = false;
    bool lastWriteSucceeded = false;
    std::optional<QString> pendingPassword;
};
