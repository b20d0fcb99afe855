#pragma once

// Names of a device's operating modes and registers, for debug output.

#include <QDebug>
#include <QMap>
#include <QString>
#include <QtGlobal>

// Mode and register numbers as the device uses them; any number of the underlying type is valid.
enum DeviceMode : qint32 {};
enum DeviceRegister : quint8 {};

// Built before main and constant until exit.
extern const QMap<DeviceMode, QString> modeNames;
// Each name carries its trailing tabs or spaces, which line up columns of debug output.
extern const QMap<DeviceRegister, QString> registerNames;

// Write the name as a QString (quoted unless noquote()), or a fall-back text for an unknown
// number. QDebug by value, so that a mode or register can be the first item of qDebug().
QDebug operator<<(QDebug dbg, const DeviceMode &mode);
QDebug operator<<(QDebug dbg, const DeviceRegister &reg);
