#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// A channel setup document is checked before any document tree is built: its size from the Base64
// word alone, its element nesting in one pass over the decoded bytes. Both take linear time, so no
// document a controller sends can keep the window busy for longer than reading it.
namespace Protocol {

// The number of bytes QByteArray::fromBase64 gives for a word, without decoding it: characters
// outside the alphabet are skipped, each six bits of the rest make up the bytes.
qsizetype base64DecodedSize(QByteArrayView base64);

// How deeply elements nest in an XML document, start, end and empty-element tags counted;
// comments, CDATA sections, processing instructions, the document type declaration and quoted
// attribute values are skipped. The count never comes out shallower than the document a parser
// builds from the same bytes: a reference to an entity other than the predefined ones could stand
// for any markup, so it counts as deeper than stopAbove. Counting stops once past stopAbove.
int elementDepth(QByteArrayView document, int stopAbove);

// The decoded document of a setup reply's Base64 word, or nothing, with one debug line, when it
// is larger or nests deeper than the setup document bounds.
std::optional<QByteArray> decodeSetupDocument(QByteArrayView base64);

} // namespace Protocol
