/*
 * Writes lists of points, doubles and ints element after element with no count, in both binary and
 * text form, and reads them back through one shared loop that stops at the first failed read. The
 * string helpers open a text stream over a QString and run the same operators. The debug helpers
 * print raw bytes sixteen to a line.
 */
#include "numberlists.h"

#include <QDebug>
#include <QIODevice>

namespace {

// One loop for every reader: an element is appended only when all of its parts were read.
template<typename Stream, typename Element, typename ReadElement>
Stream &appendUntilReadFails(Stream &stream, QList<Element> &list, ReadElement readElement)
{
    // The loop stops on a failure rather than a count, because the format carries no count; the
    // failing read's status stays on the stream for the caller to see.
    for (;;) {
        Element element {};
        readElement(stream, element);
        // The check comes after the whole element, so a point whose x was read but whose y failed
        // is dropped.
        if (stream.status() != Stream::Ok)
            return stream;
        list.append(element);
    }
}

void readPoint(QDataStream &stream, QPointF &point)
{
    double x = 0;
    double y = 0;
    // x then y, the same order the writer uses.
    stream >> x >> y;
    point = QPointF(x, y);
}

void readPoint(QTextStream &stream, QPointF &point)
{
    double x = 0;
    double y = 0;
    QChar separator;
    stream >> x;
    // >> QChar takes the next character as it stands, white space too.
    stream.skipWhiteSpace();
    // The separator is read and thrown away; the writer puts a ',' there.
    stream >> separator >> y;
    point = QPointF(x, y);
}

// Lets the shared loop read any type that has a plain >>.
template<typename Stream, typename Value> void readValue(Stream &stream, Value &value)
{
    stream >> value;
}

} // namespace

QDataStream &operator<<(QDataStream &stream, const QList<QPointF> &points)
{
    for (const QPointF &point : points)
        stream << point.x() << point.y();
    return stream;
}

QTextStream &operator<<(QTextStream &stream, const QList<QPointF> &points)
{
    for (const QPointF &point : points)
        stream << point.x() << ',' << point.y() << ' ';
    return stream;
}

QDataStream &operator<<(QDataStream &stream, const QList<double> &values)
{
    for (const double value : values)
        stream << value;
    return stream;
}

QTextStream &operator<<(QTextStream &stream, const QList<double> &values)
{
    for (const double value : values)
        stream << value << ' ';
    return stream;
}

QDataStream &operator<<(QDataStream &stream, const QList<int> &values)
{
    // A fixed 32-bit width, so the data's size does not follow the platform's int.
    for (const int value : values)
        stream << qint32(value);
    return stream;
}

QTextStream &operator>>(QTextStream &stream, QList<QPointF> &points)
{
    return appendUntilReadFails(stream, points,
                                [](QTextStream &s, QPointF &p) { readPoint(s, p); });
}

QDataStream &operator>>(QDataStream &stream, QList<QPointF> &points)
{
    return appendUntilReadFails(stream, points,
                                [](QDataStream &s, QPointF &p) { readPoint(s, p); });
}

QTextStream &operator>>(QTextStream &stream, QList<double> &values)
{
    return appendUntilReadFails(stream, values, readValue<QTextStream, double>);
}

QDataStream &operator>>(QDataStream &stream, QList<double> &values)
{
    return appendUntilReadFails(stream, values, readValue<QDataStream, double>);
}

QDataStream &operator>>(QDataStream &stream, QList<int> &values)
{
    // Each element is read back as the qint32 the writer puts down.
    return appendUntilReadFails(stream, values, readValue<QDataStream, qint32>);
}

namespace Tools {

QString doublesToText(const QList<double> &values)
{
    QString text;
    {
        // The inner scope destroys the stream, and destruction flushes its buffer into text before
        // text is returned.
        QTextStream stream(&text, QIODevice::ReadWrite);
        stream << values;
    }
    return text;
}

QString doublesToString(const QList<double> &values)
{
    QString text;
    for (const double value : values)
        text += QString::number(value, 'g', 6) + QLatin1Char(' ');
    return text;
}

QString &appendIntsAsText(QString &text, const QList<int> &values)
{
    for (const int value : values)
        text += QString::number(value) + QLatin1Char(' ');
    return text;
}

void textToDoubles(QString &text, QList<double> &values)
{
    // The stream's constructor needs a non-const string, even though the stream only reads here.
    QTextStream stream(&text, QIODevice::ReadWrite);
    stream >> values;
}

QList<double> textToDoubles(const QString &text)
{
    // The copy exists only because the stream needs a string it may modify.
    QString copy = text;
    QList<double> values;
    textToDoubles(copy, values);
    return values;
}

QString &textToInts(QString &text, QList<int> &values)
{
    QTextStream stream(&text, QIODevice::ReadWrite);
    // A plain int read through the text stream, whose integer parsing handles the base prefixes.
    appendUntilReadFails(stream, values, readValue<QTextStream, int>);
    return text;
}

void debugHexDump(const quint8 *bytes, int length)
{
    QString hexPart;
    QString charPart;
    for (int i = 0; i < length; ++i) {
        const quint8 byte = bytes[i];
        hexPart += QString::asprintf("%02x ", byte);
        // Printable ASCII from space to tilde shows as itself; any other byte shows as '.'.
        charPart += byte >= 0x20 && byte <= 0x7E ? QLatin1Char(char(byte)) : QLatin1Char('.');
        // A line ends after every sixteenth byte and after the last one, so a short tail still
        // gets printed.
        if (i % 16 == 15 || i == length - 1) {
            qDebug() << hexPart << charPart;
            hexPart.clear();
            charPart.clear();
        }
    }
}

void debugBuffer(const quint8 *bytes, int length)
{
    qDebug() << "buffer={";
    QString line;
    for (int i = 0; i < length; ++i) {
        line += QString::asprintf("0x%02x, ", bytes[i]);
        if (i % 16 == 15 || i == length - 1) {
            // noquote and nospace, so each line comes out as it would appear in C source.
            qDebug().noquote().nospace() << line;
            line.clear();
        }
    }
    qDebug() << "}";
}

} // namespace Tools
