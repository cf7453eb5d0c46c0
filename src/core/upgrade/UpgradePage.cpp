/*
 * Turns the lines of a fetched upgrade page into an UpgradePage and words the outcome for the
 * user. ParseUpgradePage fills the caller's page without resetting it, so values from an earlier
 * parse remain unless replaced. UpgradeCheckFailure looks at the fetch and the parsed page
 * together and therefore belongs after parsing. The other functions turn their arguments into a
 * number or a text, and no state is kept between calls.
 */
#include "core/upgrade/UpgradePage.h"

#include <charconv>

#include "core/net/PageDownload.h"

namespace pingtide {

namespace {
bool Has(const std::string& line, const char* marker) { return line.find(marker) != std::string::npos; }
}  // namespace

void ParseUpgradePage(const std::vector<std::string>& lines, UpgradePage& page) {
    size_t i = 0;
    while (i < lines.size()) {
        const std::string& line = lines[i++];
        if (Has(line, "<!-- UPGRADE Version")) {
            if (i < lines.size()) {
                page.m_fPageVersion = ReadLeadingNumber(lines[i++]);
                page.m_bHasVersion = true;
            }
        } else if (Has(line, "<!-- UPGRADE Description")) {
            // A description closed on its own marker line has no body; entering the loop would
            // swallow the lines after it.
            if (Has(line, "END UPGRADE Description")) continue;
            while (i < lines.size()) {
                const std::string& text = lines[i++];
                if (Has(text, "END UPGRADE Description")) break;
                // Lines are joined with nothing between them, and without an end marker the rest
                // of the page becomes description.
                page.m_strDescription += text;
            }
        } else if (Has(line, "<!-- UPGRADE Download Link")) {
            if (i < lines.size()) page.m_strDownloadLink = lines[i++];
        } else if (Has(line, "<!-- UPGRADE SHA256")) {
            if (i < lines.size()) {
                const std::string& v = lines[i++];
                size_t b = v.find_first_not_of(" \t");
                size_t e = v.find_last_not_of(" \t");
                // A blank line has no first non-blank and stores "", replacing an earlier hash.
                // For " ab " b is 1 and e is 2, so two characters are kept.
                page.m_strSha256 = b == std::string::npos ? "" : v.substr(b, e - b + 1);
            }
        }
    }
}

std::string UpgradeCheckFailure(const PageResult& fetched, const UpgradePage& page) {
    if (!fetched.lines || !fetched.complete)
        return fetched.error.empty() ? "the page could not be read" : fetched.error;
    // A transfer can complete and still deliver an error page, so the status is checked before the
    // content.
    if (fetched.status != 200) return "the server answered HTTP " + std::to_string(fetched.status);
    if (!page.m_bHasVersion) return "the page names no version";
    return {};
}

std::string UpgradeCheckFailureText(const std::string& reason) {
    return "Could not check for an upgrade: " + reason + ".";
}

float ReadLeadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // from_chars takes no sign of its own after ours, nor a second one.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) return 0;
    double value = 0;
    // Parsing stops at the first character that cannot continue the number: "1.52 beta" gives
    // 1.52.
    auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (ec != std::errc() && ec != std::errc::result_out_of_range) return 0;
    (void)ptr;
    return static_cast<float>(negative ? -value : value);
}

std::string FormatVersion(float version) {
    char buf[64];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<double>(version), std::chars_format::fixed, 2);
    if (ec != std::errc()) return "0.00";
    // to_chars writes no terminating zero, so ptr marks the end.
    return std::string(buf, ptr);
}

std::string UpgradeOfferText(const std::string& productName, const std::string& description) {
    return "A new upgrade of " + productName + " is available for download.\n\nDescription:\n\n" + description +
           "\n\nWould you like to download the upgrade now?";
}

std::string UpToDateText(float version) {
    return "You have the most recent version v" + FormatVersion(version) + "\nNo upgrade is available.";
}

std::string UpgradeDateText(const std::tm& when) {
    // tm_mon counts from 0 and tm_year from 1900: 6, 29 and 109 give "7 29 2009".
    return std::to_string(when.tm_mon + 1) + " " + std::to_string(when.tm_mday) + " " +
           std::to_string(when.tm_year + 1900);
}

}  // namespace pingtide
