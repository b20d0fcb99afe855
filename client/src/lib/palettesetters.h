#pragma once

// Setters for one colour role of a widget's palette: a solid brush in every colour group, the
// other roles left as they were.

class QColor;
class QWidget;

namespace Tools {

// Also turns automatic background filling on, without which the Window role is not painted.
void setBackgroundColor(QWidget *widget, const QColor &color);
void setForegroundColor(QWidget *widget, const QColor &color);
void setButtonTextColor(QWidget *widget, const QColor &color);
void setButtonColor(QWidget *widget, const QColor &color);
void setBaseColor(QWidget *widget, const QColor &color);

} // namespace Tools
