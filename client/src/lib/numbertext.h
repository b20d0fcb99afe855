#pragma once

// Number and text utilities.

#include <QByteArray>
#include <QChar>
#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace Tools {

// Whether two doubles differ; two NaNs count as equal.
bool valuesDiffer(double a, double b);
// Widens [minimum, maximum] to hold a finite value; a NaN bound is one not set yet.
// Returns whether either bound changed.
bool updateMinMax(double &minimum, double &maximum, double value);
// White text when the threshold lies above the background's luminance, else black.
QColor contrastColor(const QColor &background, float threshold);
// Cuts the text to maxLength characters and appends an ellipsis when it is longer.
QString &elide(QString &text, int maxLength);

// Dense index <-> code that skips the value 2. An argument outside the domain ends the program.
quint8 indexToCode4(quint8 index);
quint8 indexToCode5(quint8 index);
quint8 codeToIndex4(quint8 code);
quint8 codeToIndex5(quint8 code);

// " 0A  FF " for the bytes 0x0A, 0xFF.
QString hexString(const QByteArray &bytes);
// Local "yyyy-MM-dd hh:mm:ss" of the instant, or "0" for 0.
QString timestampText(qint64 msecsSinceEpoch);
// Collects a zero-terminated text that arrives four bytes at a time, least significant byte of
// the word first. Returns the whole text (and empties the accumulator) once the zero byte comes,
// else an empty text.
QString accumulateChars(QString &accumulator, quint32 fourBytes);
// "w,h", or "w,*" / "*,h" with the other side from the aspect ratio (height / width).
// Failure gives QSize(-1, -1).
QSize parseSize(const QString &text, float aspect);
// text.arg(number) when the text holds one of the placeholders %1 to %9, else the text unchanged.
QString argIfPlaceholder(const QString &text, int number);
// Replaces every character that file systems reject (\ / : * ? " < > |) by "_".
void sanitizeFileName(QString &text);
// The name, or the first "base n" not among the existing names.
QString uniqueName(const QStringList &existingNames, const QString &name);
// Splits at the separator outside double quotes; quotes are dropped and parts trimmed.
QStringList splitQuoted(const QString &text, const QChar &separator);
// Starts "program arg arg ..." (split at single spaces, no shell) as a detached process.
void startDetachedCommand(const QString &commandLine);

} // namespace Tools
