#pragma once

// Number-list stream operators, text forms and dumps.

#include <QDataStream>
#include <QList>
#include <QPointF>
#include <QString>
#include <QTextStream>

// Our list format: the elements back to back, with no count before them. The operators live in
// the global namespace and are not templates, so that they win over the toolkit's counted
// container operators everywhere, the meta-type system's variant streaming included. Declared
// inside a namespace they would silently lose to the toolkit's format in global code.
//
// Nothing marks where a list ends: a reader appends until a read fails (end of data, a token that
// is no number, an incomplete element) and leaves the status of that read, so a list must be the
// last item of its stream.

QDataStream &operator<<(QDataStream &stream, const QList<QPointF> &points);
QTextStream &operator<<(QTextStream &stream, const QList<QPointF> &points); // "x,y " per point
QDataStream &operator<<(QDataStream &stream, const QList<double> &values);
QTextStream &operator<<(QTextStream &stream, const QList<double> &values); // "v " per value
QDataStream &operator<<(QDataStream &stream, const QList<int> &values);

// The separator between x and y is any one character after white space, not compared.
QTextStream &operator>>(QTextStream &stream, QList<QPointF> &points);
QDataStream &operator>>(QDataStream &stream, QList<QPointF> &points);
QTextStream &operator>>(QTextStream &stream, QList<double> &values);
QDataStream &operator>>(QDataStream &stream, QList<double> &values);
QDataStream &operator>>(QDataStream &stream, QList<int> &values);

namespace Tools {

// "1 0.5 1.23457e+06 ": each value in the text stream's default form, then a space.
QString doublesToText(const QList<double> &values);
// The same text through QString::number(value, 'g', 6).
QString doublesToString(const QList<double> &values);
// Appends "v " per value to the text and returns it.
QString &appendIntsAsText(QString &text, const QList<int> &values);
// Appends the space-separated numbers of the text to the list (the text is only read).
void textToDoubles(QString &text, QList<double> &values);
QList<double> textToDoubles(const QString &text);
// Appends the integers of the text (0x, 0b and leading-0 prefixes select the base) to the list;
// returns the text unchanged.
QString &textToInts(QString &text, QList<int> &values);

// Debug messages of 16 bytes each: the hex part and the printable characters, both quoted.
void debugHexDump(const quint8 *bytes, int length);
// The bytes as an initializer list: "buffer={", lines of "0x01, " items, "}".
void debugBuffer(const quint8 *bytes, int length);

} // namespace Tools
