#pragma once

#include <QHash>
#include <QtGlobal>

class Session;

// What all sessions buffer, in and out, summed: each session reports what it holds whenever
// that grows or shrinks. Past the bound the session holding the most is dropped, then the next
// largest, until the rest fit, so that one bound per session does not multiply into gigabytes
// and a peer that holds little is the last to go.
class BufferLedger
{
public:
    explicit BufferLedger(qint64 boundBytes) : bound(boundBytes) { }

    void report(Session *holder, qint64 bytes);
    void remove(Session *holder);
    qint64 total() const { return sum; }

private:
    void dropLargest();

    const qint64 bound;
    QHash<Session *, qint64> holdings;
    qint64 sum = 0;
    bool dropping = false; // a dropped session reports again while it closes
};
