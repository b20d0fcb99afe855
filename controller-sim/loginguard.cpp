/*
 * Keeps, per peer address, a count of wrong digests and the time until which further digests go
 * unchecked, all read from one monotonic clock started at construction. recordFailure first drops
 * a stale record for the address, then creates one if needed (making room when the table is full),
 * and sets a lock-out once the free wrong passwords are used up. recordSuccess just erases the
 * address. lockedFor only reads, so an expired record stays until a failure replaces it or
 * makeRoom sweeps it.
 */
#include "loginguard.h"

#include <algorithm>

// The longest lock-out keeps the defaults' ratio to the first; the multiplication is done first,
// in 64 bits, so the division loses nothing (if the defaults were 1000 and 60000, a first of 250
// would give 15000).
LoginGuard::LoginGuard(int firstLockoutMilliseconds)
    : firstLockout(firstLockoutMilliseconds),
      longestLockout(qint64(firstLockoutMilliseconds) * SimLimits::longestLockoutMilliseconds
                     / SimLimits::firstLockoutMilliseconds)
{
    clock.start();
}

qint64 LoginGuard::lockedFor(const QHostAddress &peer) const
{
    const auto record = records.constFind(peer);
    if (record == records.cend())
        return 0;
    return std::max<qint64>(0, record->lockedUntil - clock.elapsed());
}

LoginGuard::Failure LoginGuard::recordFailure(const QHostAddress &peer)
{
    Failure failure;
    auto record = records.find(peer);
    if (record != records.end() && isStale(*record)) {
        records.erase(record);
        record = records.end();
    }
    if (record == records.end()) {
        failure.forgotten = makeRoom();
        record = records.insert(peer, Record {});
    }
    const qint64 now = clock.elapsed();
    record->lastFailure = now;
    // The failure that brings the count to freeWrongPasswords already gives beyondFree 0 and a
    // lock-out of firstLockout; each further one doubles it (beyondFree 3 gives 8 times
    // firstLockout), never beyond longestLockout.
    const int beyondFree = ++record->failures - SimLimits::freeWrongPasswords;
    if (beyondFree >= 0) {
        // Doubling from the first lock-out; the shift stops long before it could overflow.
        failure.lockoutMilliseconds
            = std::min<qint64>(firstLockout << std::min(beyondFree, 20), longestLockout);
        record->lockedUntil = now + failure.lockoutMilliseconds;
    }
    return failure;
}

void LoginGuard::recordSuccess(const QHostAddress &peer)
{
    records.remove(peer);
}

bool LoginGuard::isStale(const Record &record) const
{
    return clock.elapsed() - record.lastFailure >= SimLimits::wrongPasswordMemoryMilliseconds;
}

std::optional<QHostAddress> LoginGuard::makeRoom()
{
    // Below the bound a new record simply fits; otherwise stale records are swept first, and only
    // if none was stale is a live one evicted, the one with the oldest last failure, whose address
    // goes back to the caller for logging.
    if (records.size() < SimLimits::guardedAddresses)
        return std::nullopt;
    records.removeIf([this](const auto &entry) { return isStale(entry.value()); });
    if (records.size() < SimLimits::guardedAddresses)
        return std::nullopt;
    const auto oldest
        = std::min_element(records.cbegin(), records.cend(), [](const Record &a, const Record &b) {
              return a.lastFailure < b.lastFailure;
          });
    const QHostAddress forgotten = oldest.key();
    records.erase(oldest);
    return forgotten;
}
