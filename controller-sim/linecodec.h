#pragma once

#include "simlimits.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The encodings used inside the words of a protocol line.
namespace LineCodec {

// UTF-8, then every byte outside A-Z a-z 0-9 - . _ ~ as %XX (upper-case hex).
QByteArray percentEncode(const QString &text);

// "%" with two hex digits after it becomes that byte; everything else stays. Read as UTF-8.
QString percentDecode(const QByteArray &word);

// Splits at every single space: two spaces give an empty word, as the client reads it.
QList<QByteArray> splitWords(const QByteArray &line);

// A byte string made safe for a terminal: printable ASCII as is, other bytes as \xHH,
// cut after maxBytes bytes.
QString printable(const QByteArray &bytes, int maxBytes = SimLimits::loggedBytes);

// A decoded text in double quotes for the log, with control characters as \uXXXX, cut after
// maxCharacters characters.
QString quoted(const QString &text, qsizetype maxCharacters = SimLimits::loggedCharacters);

} // namespace LineCodec
