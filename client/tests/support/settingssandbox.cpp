/*
 * Points both the native and the INI user-scope QSettings paths at the sandbox's temporary
 * directory, where the client's file lands under VOSKA.
 */
#include "settingssandbox.h"

#include <QSettings>

SettingsSandbox::SettingsSandbox()
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
}

QString SettingsSandbox::clientSettingsFile() const
{
    return dir.path() + QStringLiteral("/VOSKA/Torvane.conf");
}
