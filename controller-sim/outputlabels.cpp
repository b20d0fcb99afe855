/*
 * Maps the bench's function outputs between zero-based indices, their labels and the "F<n>"
 * captions a console sends. A caption is accepted only as "F" and a plain one- or two-digit number
 * from 1 to outputCount, and only its first line is read.
 */
#include "outputlabels.h"

#include <QStringList>
#include <algorithm>

namespace OutputLabels {

QString label(int index)
{
    static const QStringList labels = {
        QStringLiteral("Horn"),      QStringLiteral("Fan"),     QStringLiteral("Coolant pump"),
        QStringLiteral("Lights"),    QStringLiteral("Zündung"), QStringLiteral("Starter"),
        QStringLiteral("Fuel pump"), QStringLiteral("Beacon"),
    };
    return index >= 0 && index < labels.size() ? labels.at(index) : QString();
}

std::optional<int> indexFromCaption(const QByteArray &caption)
{
    // Only the first caption line counts, so "F4" and "F4" plus a line feed and "Fan" both give
    // index 3, while "F0", "F13" and "F04x" give nothing.
    const qsizetype lineEnd = caption.indexOf('\n');
    const QByteArray firstLine = lineEnd < 0 ? caption : caption.left(lineEnd);
    if (!firstLine.startsWith('F'))
        return std::nullopt;
    const QByteArray digits = firstLine.mid(1);
    // Plain decimal only: toInt would also take " 4" or "+4".
    if (digits.isEmpty() || digits.size() > 2
        || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int number = digits.toInt();
    if (number < 1 || number > outputCount)
        return std::nullopt;
    return number - 1;
}

} // namespace OutputLabels
