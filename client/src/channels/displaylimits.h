#pragma once

#include <QtGlobal>

// Bounds on what the channel display lays out from controller input. They sit beside the
// protocol's own bounds, in the same namespace, but in this library, which knows nothing of the
// console.
namespace Protocol::Limits {

// The end of a channel's large value text that a widget lays out. The text is right-aligned and
// clipped, so only its end can be seen: at the smallest glyphs a widget of 8,000 pixels shows
// fewer characters. A bit field with many labels set can otherwise make megabytes of text.
constexpr qsizetype valueTextCharacters = 4096;

} // namespace Protocol::Limits
