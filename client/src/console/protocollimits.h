#pragma once

#include "displaylimits.h"

#include <QtGlobal>

// Every bound on what the controller sends and on what the client buffers for it, in one place
// (with the channel display's own, in displaylimits.h, which the display library keeps beside its
// code). Each refused input writes one debug line. The figures are far above anything a working
// controller sends, and low enough that no single reply can freeze the window or exhaust memory.
namespace Protocol::Limits {

// Longest line, line feed excluded; past it the line is dropped up to its next line feed.
constexpr qint64 lineBytes = 16 * 1024 * 1024;

// Longest channel key, in bytes of its one form (Protocol::channelKeyForm: the decoded bytes read
// as UTF-8), on every path: setups, values, the picker's list and the remembered keys.
constexpr qsizetype keyBytes = 1024;

// Most entries of a channel list that the picker is shown, and the longest name of one entry, in
// bytes after percent-decoding.
constexpr qsizetype channelListEntries = 100000;
constexpr qsizetype channelNameBytes = 1024;

// Most channel widgets the "DATA" page holds; a setup for a new key beyond it is refused.
constexpr qsizetype channelWidgets = 5000;

// What the page's setups hold together (ChannelSetup::heldBytes: their texts, labels and colour
// steps). A real setup holds some hundred bytes, so a full page of them holds about a MiB; setups
// that each keep a document's worth of text would hold gigabytes. A setup for a new key that
// would carry the total past it is refused; one that arrives once the total is reached is refused
// before its document is decoded.
constexpr qsizetype heldSetupBytes = 32 * 1024 * 1024;

// A channel setup document after Base64 decoding: its size and its element nesting depth,
// checked in one pass before any document tree is built.
constexpr qsizetype setupDocumentBytes = 1024 * 1024;
constexpr int setupDocumentDepth = 32;

// What a setup document may hold, counted in the same pass: elements (an enumeration of a
// thousand labels fits), the attributes of one element (a setup has some 20; the parser's
// duplicate check grows with the square of that count) and the attributes of all. The document
// tree costs a few microseconds per element and attribute, so a document at every bound at once
// is taken in a few milliseconds (bench_setupparse).
constexpr qsizetype setupDocumentElements = 1024;
constexpr qsizetype setupElementAttributes = 128;
constexpr qsizetype setupDocumentAttributes = 3072;

// An output label: at most this many lines of at most this many characters each, so that the
// captions never push the window past the screen.
constexpr int labelLines = 2;
constexpr qsizetype labelLineCharacters = 32;

// Bytes the socket reads ahead of the reply reader; beyond it the kernel holds what the controller
// sends and TCP slows it down.
constexpr qint64 socketReadBufferBytes = 256 * 1024;

// Unsent output above which replies are no longer read and poll requests are skipped until it
// drains; the operator's own commands are always written.
constexpr qint64 unsentOutputBytes = 1024 * 1024;

// The reply reader's time slice: after this long, or this many lines, it lets the event loop run
// and carries on where it stopped.
constexpr int readerSliceMilliseconds = 5;
constexpr int readerSliceLines = 4096;

} // namespace Protocol::Limits
