#pragma once

#include "simlimits.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <optional>

// Wrong passwords counted per peer address across all its connections, so that reconnecting
// does not start a guesser afresh. The first few are free; after them the address's digests are
// not checked at all for a while (a lock-out), a while that doubles with each further wrong one.
// The right digest once a lock-out has passed still logs in, and clears the address. The table
// is bounded: an address quiet for long is forgotten, and beyond the bound the address whose
// last wrong password is the oldest.
class LoginGuard
{
public:
    struct Failure
    {
        qint64 lockoutMilliseconds = 0; // the lock-out this failure starts, if any
        std::optional<QHostAddress> forgotten; // made room for this address
    };

    // The first lock-out; the longest is as many times it as the defaults say (a minute after
    // a second), so that a shorter one only speeds the whole schedule up.
    explicit LoginGuard(int firstLockoutMilliseconds = SimLimits::firstLockoutMilliseconds);

    // How long digests from this address stay unchecked; 0: they are checked now.
    qint64 lockedFor(const QHostAddress &peer) const;
    // A digest from this address was checked and was wrong.
    Failure recordFailure(const QHostAddress &peer);
    void recordSuccess(const QHostAddress &peer);

private:
    struct Record
    {
        int failures = 0;
        qint64 lastFailure = 0;
        qint64 lockedUntil = 0;
    };

    bool isStale(const Record &record) const;
    std::optional<QHostAddress> makeRoom();

    const qint64 firstLockout;
    const qint64 longestLockout;
    QHash<QHostAddress, Record> records;
    QElapsedTimer clock;
};
