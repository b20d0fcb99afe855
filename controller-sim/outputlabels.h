#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The bench's function outputs F1 to F12; the first eight carry a label that the console
// shows on its buttons.
namespace OutputLabels {

constexpr int outputCount = 12;
constexpr int labelledCount = 8;

// The label of output index 0 to 7; empty for any other index.
QString label(int index);

// The output index (0 to 11) that a "KEY PRESS"/"KEY RELEASE" caption names: "F4", or
// "F4" followed by a line feed and the label.
std::optional<int> indexFromCaption(const QByteArray &caption);

} // namespace OutputLabels
