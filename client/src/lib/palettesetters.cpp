/*
 * Every public setter goes through one helper that copies the widget's current palette, swaps a
 * single colour role for a solid brush and sets the palette back, so other roles and earlier
 * changes are kept.
 */
#include "palettesetters.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace Tools {

namespace {

void setRoleColor(QWidget *widget, QPalette::ColorRole role, const QColor &color)
{
    QPalette palette = widget->palette();
    // QPalette::All writes the brush into the active, inactive and disabled groups, so the colour
    // stays when the window loses focus or the widget is disabled.
    palette.setBrush(QPalette::All, role, QBrush(color, Qt::SolidPattern));
    widget->setPalette(palette);
}

} // namespace

void setBackgroundColor(QWidget *widget, const QColor &color)
{
    widget->setAutoFillBackground(true);
    setRoleColor(widget, QPalette::Window, color);
}

void setForegroundColor(QWidget *widget, const QColor &color)
{
    setRoleColor(widget, QPalette::WindowText, color);
}

void setButtonTextColor(QWidget *widget, const QColor &color)
{
    setRoleColor(widget, QPalette::ButtonText, color);
}

void setButtonColor(QWidget *widget, const QColor &color)
{
    setRoleColor(widget, QPalette::Button, color);
}

void setBaseColor(QWidget *widget, const QColor &color)
{
    setRoleColor(widget, QPalette::Base, color);
}

} // namespace Tools
