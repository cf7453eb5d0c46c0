// The program's settings and window geometry for the windows, as QStrings;
// the files and their rules are the core's (app/Settings.h).
#pragma once
#include <QString>

namespace pingtide::gui {

QString ConfigDir();        // .../Pingtide
QString RegistryFilePath(); // .../Pingtide/Pingtide.conf
QString ProfileFilePath();  // .../Pingtide/pingtide.ini

// Registry values ([General] of Pingtide.conf). Writes return false when the
// file could not be written.
QString GetRegistryString(const QString& name, const QString& defaultValue = {});
int GetRegistryInt(const QString& name, int defaultValue);
bool SetRegistryString(const QString& name, const QString& value);
bool SetRegistryInt(const QString& name, int value);

// The vendor's base URL, without a trailing '/': "VendorSite", or the default.
QString GetVendorSite();

// Profile values (pingtide.ini).
int GetProfileInt(const QString& section, const QString& key, int defaultValue);
QString GetProfileString(const QString& section, const QString& key, const QString& defaultValue = {});
bool WriteProfileInt(const QString& section, const QString& key, int value);
bool WriteProfileString(const QString& section, const QString& key, const QString& value);

}  // namespace pingtide::gui
