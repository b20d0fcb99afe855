#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// A channel setup document is checked before any document tree is built: its size from the Base64
// word alone, then in one pass over the decoded bytes its element nesting and what it holds. Both
// take linear time, so no document a controller sends can keep the window busy for longer than
// reading it, and what passes costs the parser no more than the bounds allow.
namespace Protocol {

// The number of bytes QByteArray::fromBase64 gives for a word, without decoding it: characters
// outside the alphabet are skipped, each six bits of the rest make up the bytes.
qsizetype base64DecodedSize(QByteArrayView base64);

// What an XML document holds, counted in one pass over its bytes. Comments, CDATA sections,
// processing instructions, the document type declaration and quoted attribute values are skipped
// for what they hide. No count ever comes out lower than what a parser builds from the same bytes.
struct MarkupCounts
{
    // How deeply elements nest, start, end and empty-element tags counted.
    int depth = 0;
    // Elements, and beside them every comment, CDATA section, processing instruction and
    // declaration of the document type: each becomes a node of the tree that costs about as much.
    qsizetype elements = 0;
    // The attributes of the element that has the most, and of all elements together; each quoted
    // value in a tag counts as one.
    qsizetype mostAttributes = 0;
    qsizetype attributes = 0;
};

// Counts until the end, or until a count is past its figure in stopAbove (later counts are then
// partial). What the bytes alone cannot tell counts as past the bound it could break:
// - a reference to an entity other than the predefined ones could stand for any markup, and so
//   could bytes that the parser reads in another encoding (a NUL byte, which only a UTF-16 or
//   UTF-32 document holds, or an XML declaration naming an encoding other than UTF-8, US-ASCII or
//   Latin-1) or a parameter entity in the document type: each counts as deeper than the bound;
// - an attribute-list declaration can give an element any number of defaulted attributes: every
//   element after one counts as having more attributes than the bound.
MarkupCounts countMarkup(QByteArrayView document, const MarkupCounts &stopAbove);

// The nesting depth of countMarkup alone.
int elementDepth(QByteArrayView document, int stopAbove);

// The decoded document of a setup reply's Base64 word, or nothing, with one debug line, when it
// is larger, nests deeper or holds more elements or attributes than the setup document bounds.
std::optional<QByteArray> decodeSetupDocument(QByteArrayView base64);

} // namespace Protocol
