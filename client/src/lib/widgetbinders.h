#pragma once

// Two-way binders between input widgets. Each binder wires both directions, copies a's state
// into b without b announcing it, then has b announce its new state once so that b's other
// listeners catch up. A binding lives in the two connections and ends with either widget.

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

namespace Tools {

void bindSpinBoxes(QSpinBox *a, QSpinBox *b);
void bindDoubleSpinBoxes(QDoubleSpinBox *a, QDoubleSpinBox *b);
void bindCheckBoxes(QCheckBox *a, QCheckBox *b);
// b may be any checkable button; b follows a's state, a follows only clicks on b.
void bindCheckBoxToButton(QCheckBox *a, QAbstractButton *b);
// With copyItems, a's items (text, user data, hidden rows) are appended to b's own first.
void bindComboBoxes(QComboBox *a, QComboBox *b, bool copyItems);
void bindLineEdits(QLineEdit *a, QLineEdit *b);

} // namespace Tools
