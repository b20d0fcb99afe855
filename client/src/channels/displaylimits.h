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

// The start of a channel's title that a widget lays out, at most, whatever its width: its lines
// show a few hundred characters at a normal width, and a name may be a megabyte of setup.
constexpr qsizetype titleCharacters = 4096;

// The UTF-16 units of one grapheme cluster that a widget lays out: a longer cluster ends the text
// within it. Real text stays far below (a base with 30 marks, the longest emoji sequences), and
// shaping marks stacked on one base costs more than their number.
constexpr qsizetype graphemeCharacters = 32;

// Format characters (bidirectional controls, joiners) that a widget lays out in one text: they
// draw nothing, but each isolate or embedding opens a level the layout keeps. A name needs a few.
constexpr qsizetype formatCharacters = 64;

// The rows of the picker whose texts size its columns: a controller may list 100,000 channels,
// and measuring each of their texts at every change of the filter would take seconds.
constexpr int pickerMeasuredRows = 100;

} // namespace Protocol::Limits
