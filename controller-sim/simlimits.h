#pragma once

#include <QtGlobal>

// Every bound the simulator puts on a peer, in one place. A console that works never reaches
// one; a peer that floods, never reads or guesses passwords costs bounded memory, CPU and log.
// Each refusal writes one log line.
namespace SimLimits {

// A line without its line feed yet; console lines are short.
constexpr qsizetype pendingLineBytes = 64 * 1024;

// What the socket reads ahead of the lines being handled; the kernel holds the rest, and TCP
// slows the peer down.
constexpr qint64 readChunkBytes = 64 * 1024;

// One turn of a connection's input: at most so many lines, or so much time, before the other
// connections get theirs, so that one peer's chunk never holds the others up (nor a login).
constexpr int linesPerTurn = 64;
constexpr qint64 turnNanoseconds = 1'000'000;

// Connections served at once (fewer if the descriptor limit says so); those beyond wait in the
// listen backlog until one leaves.
constexpr int sessionsAtOnce = 512;

// A connection that has not logged in within this time is closed, so that peers that never do
// cannot keep the sessions, or what they buffer, for ever.
constexpr int loginMilliseconds = 10000;

// What all connections together buffer, in and out (lines not yet handled, replies not yet
// taken). Past it the connections that hold the most are closed, the largest first, until the
// rest fit: the bound per connection times the connections would be gigabytes. A kept reply
// that sockets share counts for each of them, as if each had its own copy.
constexpr qint64 bufferedBytesTotal = 64 * 1024 * 1024;

// Replies the peer has not taken, beyond what the kernel holds for it: past this the peer is
// not reading and is dropped.
constexpr qint64 unsentReplyBytes = 4 * 1024 * 1024;

// Wrong "PASSWD" lines on one connection; the last of them closes it.
constexpr int wrongPasswords = 5;

// Wrong passwords from one peer address, over all its connections, that are free. The last of
// them locks the address out: its digests are not checked for the first lock-out, and each wrong
// one after a lock-out doubles it, up to the longest. An operator who mistypes a few times never
// waits; a guesser gets a handful of tries a minute however many connections it opens.
constexpr int freeWrongPasswords = 5;
constexpr int firstLockoutMilliseconds = 1000;
constexpr int longestLockoutMilliseconds = 60000;
// An address that has sent no wrong password for this long starts afresh.
constexpr int wrongPasswordMemoryMilliseconds = 15 * 60 * 1000;
// Addresses whose wrong passwords are remembered; beyond it the address whose last wrong
// password is the oldest is forgotten.
constexpr int guardedAddresses = 128;

// Log lines of all connections together per window, so that neither a flood nor reconnecting
// renews it; further lines are counted and summarised, and the log grows with time, not with
// what peers send. Repeats of a connection's last line never count.
constexpr int logLinesPerWindow = 500;
constexpr int logWindowMilliseconds = 10000;
// The notices of logged-in connections (polling started, poll summaries, why and when they
// ended) have a budget of their own, so that a flood of commands cannot hide them and a flood
// of short logins cannot make them the bulk of the log.
constexpr int noticeLinesPerWindow = 100;

// Unknown keys whose polls are remembered so that each is logged only once.
constexpr qsizetype rememberedUnknownKeys = 1000;

// Bytes of a raw line, or characters of a decoded text, that one log line shows.
constexpr int loggedBytes = 120;
constexpr qsizetype loggedCharacters = 200;

// How long accepting stays paused after an accept failed (no descriptors left, say), unless a
// console leaves before.
constexpr int acceptRetryMilliseconds = 1000;

// Descriptors kept free of connections (log, timers, the sanitizers' own): sessions stop at the
// process's descriptor limit less these, so accepts do not fail in the first place.
constexpr int reservedDescriptors = 8;

} // namespace SimLimits
