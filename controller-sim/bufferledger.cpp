/*
 * Keeps a running sum of what each session reports holding. Once the sum passes the bound, it
 * drops the largest holders first.
 */
#include "bufferledger.h"

#include "session.h"

#include <algorithm>

void BufferLedger::report(Session *holder, qint64 bytes)
{
    qint64 &held = holdings[holder];
    // Only the change counts: a holder going from 100 to 300 bytes adds 200.
    sum += bytes - held;
    held = bytes;
    if (sum > bound && !dropping)
        dropLargest();
}

void BufferLedger::remove(Session *holder)
{
    const auto it = holdings.constFind(holder);
    if (it == holdings.cend())
        return;
    sum -= *it;
    holdings.erase(it);
}

void BufferLedger::dropLargest()
{
    dropping = true;
    while (sum > bound && !holdings.isEmpty()) {
        // A scan per drop: drops are rare, and the sessions are few hundred at most.
        const auto largest = std::max_element(holdings.cbegin(), holdings.cend());
        Session *const victim = largest.key();
        const qint64 held = *largest;
        const qint64 before = sum;
        sum -= held;
        holdings.erase(largest);
        // The victim learns what it held and what the total was before its removal.
        victim->dropForBufferTotal(held, before);
    }
    dropping = false;
}
