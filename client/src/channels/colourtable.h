#pragma once

#include <QColor>

// The client's fixed colours: status line, picker rows and channel drawing. One global instance,
// filled together with the application palette by init() before any widget exists. It lives with
// the channel display, which draws with it; the console fills it and colours its status line.
class ColourTable
{
public:
    void init();

    QColor yellowColour;
    QColor darkYellowColour;
    QColor disconnectedColour;
    QColor connectedColour;
    QColor greenColour;
    QColor lightGreenColour;
    QColor lightCyanColour;
    QColor unavailableRowColour;
    QColor baseColour;
    QColor darkGreenColour;
    QColor redColour;
    QColor paleCyanColour;
    QColor paleRedColour;
    QColor alarmHighColour;
    QColor warningHighColour;
    QColor warningLowColour;
    QColor alarmLowColour;
};

extern ColourTable appColours;
