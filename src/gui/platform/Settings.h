// The program's settings and window geometry for the windows, as QStrings;
// the files and their rules are the core's (core/app/Settings.h), so the
// window program and the command line read the same files.
#pragma once
#include <QString>

namespace pingtide::gui {

QString SettingsFilePath();  // .../Pingtide/Pingtide.conf
QString GeometryFilePath();  // .../Pingtide/pingtide.ini

// Settings ([General] of Pingtide.conf). Writes return false when the file
// could not be written.
QString ReadSetting(const QString& name, const QString& defaultValue = {});
int ReadSettingInt(const QString& name, int defaultValue);
bool WriteSetting(const QString& name, const QString& value);
bool WriteSettingInt(const QString& name, int value);

// The vendor's base URL, without a trailing '/': "VendorSite", or the default.
QString VendorSite();

// Window geometry (pingtide.ini, one section a window).
int ReadGeometryInt(const QString& section, const QString& key, int defaultValue);
QString ReadGeometryString(const QString& section, const QString& key, const QString& defaultValue = {});
bool WriteGeometryInt(const QString& section, const QString& key, int value);
bool WriteGeometryString(const QString& section, const QString& key, const QString& value);

}  // namespace pingtide::gui
