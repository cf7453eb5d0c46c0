// The user's settings that the core needs, read from the file the window
// program writes with QSettings (INI format): $XDG_CONFIG_HOME/Pingtide/Pingtide.conf.
#pragma once
#include <optional>
#include <string>

namespace pingtide {

inline constexpr const char* kDefaultVendorSite = "https://www.pingtide.example";

// $XDG_CONFIG_HOME/Pingtide/Pingtide.conf, or ~/.config/Pingtide/Pingtide.conf.
std::string SettingsFilePath();

// The value of key in group of an INI file as QSettings writes it (quotes and
// backslash escapes undone); none when the file or the key is missing.
// Keys outside any group belong to "General".
std::optional<std::string> ReadIniValue(const std::string& iniPath, const std::string& group,
                                        const std::string& key);

// The vendor's base URL (VendorSite in [General]) without trailing '/';
// kDefaultVendorSite when it is not set.
std::string VendorSite(const std::string& iniPath);
std::string VendorSite();

// The too-soon guard's interval in minutes (MinPingInterval in [General]):
// kDefaultMinPingInterval when unset or not a number, 0 (off) when negative.
inline constexpr int kDefaultMinPingInterval = 15;
int MinPingInterval(const std::string& iniPath);
int MinPingInterval();

}  // namespace pingtide
