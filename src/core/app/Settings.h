// The program's settings and window geometry, one module for the window
// program and the command line. Both files are INI files in the user's
// configuration folder (Folder::Config of core/app/Paths.h):
//   $XDG_CONFIG_HOME/Pingtide/Pingtide.conf  settings ([General]: VendorSite,
//                                            UpgradeDate, m_bFirstTimeNotice, ...)
//   $XDG_CONFIG_HOME/Pingtide/pingtide.ini   window geometry (one section a
//                                            window, keys CX and CY)
#pragma once
#include <optional>
#include <string>

namespace pingtide {

inline constexpr const char* kDefaultVendorSite = "https://www.pingtide.example";
inline constexpr const char* kGeneralGroup = "General";

std::string SettingsFilePath();  // .../Pingtide/Pingtide.conf
std::string GeometryFilePath();  // .../Pingtide/pingtide.ini

// The value of key in group of an INI file (quotes and backslash escapes
// undone, as QSettings writes them too); none when the file or the key is
// missing. Keys outside any group belong to "General".
std::optional<std::string> ReadIniValue(const std::string& iniPath, const std::string& group, const std::string& key);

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
// 0 turns the guard off; kDefaultMinPingInterval when unset, and when the
// value is negative or not a whole number (problem then says so, for the
// caller to report once); at most a week.
inline constexpr int kDefaultMinPingInterval = 15;
struct IntervalSetting {
    int minutes = kDefaultMinPingInterval;
    std::string problem;  // "" when the value was fine or unset
};
IntervalSetting ReadMinPingInterval(const std::string& iniPath);
IntervalSetting ReadMinPingInterval();
int MinPingInterval(const std::string& iniPath);
int MinPingInterval();

// Pings in flight at most (PingJobs in [General]): a whole number from 1 to
// kMaxPingJobs; kDefaultPingJobs when unset or anything else. The window and
// the command line read it alike.
inline constexpr int kDefaultPingJobs = 16;
inline constexpr int kMaxPingJobs = 256;
int ReadPingJobs(const std::string& iniPath);
int ReadPingJobs();

}  // namespace pingtide
