/*
 * Sets the application palette to fixed light colours and fills the global colour table with the
 * client's status, row and channel colours in one call. The palette is installed before the table
 * is filled, and baseColour is read back from it, so the table's base matches the Base role that
 * widgets paint with.
 */
#include "colourtable.h"

#include <QApplication>
#include <QPalette>

ColourTable appColours;

void ColourTable::init()
{
    QPalette appPalette = QApplication::palette();
    // Clearing the resolve mask first means only the roles set below count as explicitly set in
    // the palette handed to the application.
    appPalette.setResolveMask(0);

    // `all` sets a role in every colour group and `disabled` overrides only the disabled group, so
    // each `disabled` call must follow the `all` call for the same role or it would be
    // overwritten.
    const auto all = [&appPalette](QPalette::ColorRole role, const QColor &colour) {
        appPalette.setBrush(QPalette::All, role, QBrush(colour, Qt::SolidPattern));
    };
    const auto disabled = [&appPalette](QPalette::ColorRole role, const QColor &colour) {
        appPalette.setBrush(QPalette::Disabled, role, QBrush(colour, Qt::SolidPattern));
    };
    all(QPalette::Window, QColor(239, 239, 239));
    all(QPalette::WindowText, QColor(0, 0, 0));
    disabled(QPalette::WindowText, QColor(189, 189, 189));
    all(QPalette::Base, QColor(255, 255, 255));
    all(QPalette::AlternateBase, QColor(246, 246, 246));
    all(QPalette::ToolTipBase, QColor(255, 255, 219));
    all(QPalette::ToolTipText, QColor(0, 0, 0));
    all(QPalette::Text, QColor(0, 0, 0));
    disabled(QPalette::Text, QColor(189, 189, 189));
    all(QPalette::Dark, QColor(159, 159, 159));
    all(QPalette::Shadow, QColor(118, 118, 118));
    all(QPalette::Button, QColor(239, 239, 239));
    all(QPalette::ButtonText, QColor(0, 0, 0));
    disabled(QPalette::ButtonText, QColor(189, 189, 189));
    all(QPalette::BrightText, QColor(255, 255, 255));
    all(QPalette::Link, QColor(0, 0, 255));
    all(QPalette::Highlight, QColor(47, 140, 198));
    disabled(QPalette::Highlight, QColor(144, 144, 144));
    all(QPalette::HighlightedText, QColor(255, 255, 255));
    disabled(QPalette::HighlightedText, QColor(255, 255, 255));

    QApplication::setPalette(appPalette);

    yellowColour = QColor(255, 224, 77);
    darkYellowColour = QColor(206, 170, 0);
    disconnectedColour = QColor(255, 77, 77);
    connectedColour = QColor(77, 255, 77);
    greenColour = QColor(0, 206, 0);
    lightGreenColour = QColor(140, 255, 140);
    lightCyanColour = QColor(220, 255, 255);
    unavailableRowColour = QColor(230, 230, 230);
    // Read from the palette rather than written as a literal, so it follows any change to the Base
    // role above.
    baseColour = appPalette.brush(QPalette::Base).color();
    darkGreenColour = QColor(0, 130, 0);
    redColour = QColor(Qt::red);
    paleCyanColour = QColor(200, 255, 255);
    paleRedColour = QColor(255, 200, 200);
    alarmHighColour = QColor(255, 0, 0);
    warningHighColour = QColor(255, 150, 0);
    warningLowColour = QColor(0, 150, 255);
    alarmLowColour = QColor(0, 0, 255);
}
