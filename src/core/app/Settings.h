// The program's settings and window geometry, one module for the window
// program and the command line. Both files are INI files in the user's
// configuration folder:
//   $XDG_CONFIG_HOME/Pingtide/Pingtide.conf  settings ([General]: VendorSite,
//                                            UpgradeDate, m_bFirstTimeNotice, ...)
//   $XDG_CONFIG_HOME/Pingtide/pingtide.ini   window geometry (one section a
//                                            window, keys CX and CY)
// $XDG_CONFIG_HOME counts only when it is an absolute path; else ~/.config.
#pragma once
#include <functional>
#include <optional>
#include <string>

namespace pingtide {

inline constexpr const char* kDefaultVendorSite = "https://www.pingtide.example";
inline constexpr const char* kGeneralGroup = "General";

std::string ConfigDir();         // .../Pingtide
std::string SettingsFilePath();  // .../Pingtide/Pingtide.conf
std::string GeometryFilePath();  // .../Pingtide/pingtide.ini

// The value of key in group of an INI file (quotes and backslash escapes
// undone, as QSettings writes them too); none when the file or the key is
// missing. Keys outside any group belong to "General".
std::optional<std::string> ReadIniValue(const std::string& iniPath, const std::string& group,
                                        const std::string& key);

// Sets key in group, keeping every other line; the file is replaced whole
// (temporary file and rename). False when it could not be written.
[[nodiscard]] bool WriteIniValue(const std::string& iniPath, const std::string& group, const std::string& key,
                                 const std::string& value);

// Settings ([General] of Pingtide.conf).
std::optional<std::string> ReadSetting(const std::string& key);
[[nodiscard]] bool WriteSetting(const std::string& key, const std::string& value);
// A whole number setting; fallback when it is missing or not a number.
int ReadSettingInt(const std::string& key, int fallback);

// The vendor's base URL (VendorSite) without trailing '/';
// kDefaultVendorSite when it is not set.
std::string VendorSite(const std::string& iniPath);
std::string VendorSite();

// The too-soon guard's interval in minutes (MinPingInterval in [General]):
// kDefaultMinPingInterval when unset; a negative value or one that is no
// number is reported once per process (SetSettingProblemReporter, else
// standard error) and the default is used. 0 turns the guard off.
inline constexpr int kDefaultMinPingInterval = 15;
void SetSettingProblemReporter(std::function<void(const std::string& text)> report);
int MinPingInterval(const std::string& iniPath);
int MinPingInterval();

}  // namespace pingtide
