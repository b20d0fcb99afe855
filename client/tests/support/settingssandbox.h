#pragma once

#include <QString>
#include <QTemporaryDir>

// Points every QSettings constructed from now on at a fresh temporary directory, so a test never
// reads or writes the user's settings, and suites running in parallel never share a store.
class SettingsSandbox
{
public:
    SettingsSandbox();

    QString path() const { return dir.path(); }
    // The file the client's settings ("VOSKA", "Torvane") land in.
    QString clientSettingsFile() const;

private:
    QTemporaryDir dir;
};
