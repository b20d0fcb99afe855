#pragma once

#include <QtGlobal>

// Every bound the simulator puts on a peer, in one place. A console that works never reaches
// one; a peer that floods, never reads or guesses passwords costs bounded memory, CPU and log.
// Each refusal writes one log line.
namespace SimLimits {

// A line without its line feed yet; console lines are short.
constexpr qsizetype pendingLineBytes = 64 * 1024;

// What the socket reads ahead per notification, so that a flooding peer holds up the others
// for one chunk at a time only.
constexpr qint64 readChunkBytes = 64 * 1024;

// Replies the peer has not taken, beyond what the kernel holds for it: past this the peer is
// not reading and is dropped.
constexpr qint64 unsentReplyBytes = 4 * 1024 * 1024;

// Wrong "PASSWD" lines on one connection; the last of them closes it.
constexpr int wrongPasswords = 5;

// Log lines of one connection per window; further ones are counted and summarised, so that
// the log grows with time, not with a flood. Repeats of the last line never count.
constexpr int logLinesPerWindow = 500;
constexpr int logWindowMilliseconds = 10000;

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
