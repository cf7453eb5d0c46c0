// The upgrade page of the vendor's web site and what the program makes of it.
#pragma once
#include <ctime>
#include <string>
#include <vector>

#include "core/Version.h"

namespace pingtide {

inline constexpr const char* kProductName = "Pingtide";
inline constexpr const char* kUpgradePagePath = "/pingtide_upgrade.html";
inline constexpr const char* kUpgradeOfferCaption = "A new upgrade is available.";

// What ParseUpgradePage read.
struct UpgradePage {
    float m_fPageVersion = 0;
    std::string m_strDescription;
    std::string m_strDownloadLink;
    std::string m_strSha256;     // the installer's SHA-256 in hex, as stated
    bool m_bHasVersion = false;  // the page carries the version marker and its line
};

struct PageResult;

// Why an upgrade check learnt nothing: the page could not be fetched
// (no lines, a failed transfer, a status other than 200) or holds no
// version. "" when the page can be believed.
std::string UpgradeCheckFailure(const PageResult& fetched, const UpgradePage& page);

// "Could not check for an upgrade: <reason>."
std::string UpgradeCheckFailureText(const std::string& reason);

// Walks the lines for the markers "<!-- UPGRADE Version", "<!-- UPGRADE
// Description" (up to "END UPGRADE Description"), "<!-- UPGRADE Download Link"
// and "<!-- UPGRADE SHA256"; each takes the line(s) after it. A later version,
// link or hash replaces the earlier one; a later description is appended.
void ParseUpgradePage(const std::vector<std::string>& lines, UpgradePage& page);

// The leading decimal number of text, as the C library reads it (blanks
// skipped, 0 when there is none), whatever the locale.
float ReadLeadingNumber(const std::string& text);

// Page version above ours (as 32-bit floats; equal is not newer).
inline bool IsNewerVersion(float fPageVersion, float fVersion) { return fPageVersion > fVersion; }

// "1.51": two decimals, always with a '.'.
std::string FormatVersion(float version);

// The offer's text: "A new upgrade of <product> is available for download..."
std::string UpgradeOfferText(const std::string& productName, const std::string& description);

// "You have the most recent version v1.51\nNo upgrade is available."
std::string UpToDateText(float version);

// The UpgradeDate value for a local time: month, day, year ("7 29 2009").
std::string UpgradeDateText(const std::tm& when);

}  // namespace pingtide
