#include "Settings.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include "app/Text.h"

namespace pingtide {

std::string SettingsFilePath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && *xdg) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.config";
    }
    return base + "/Pingtide/Pingtide.conf";
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void AppendCodePoint(std::string& out, unsigned long cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | ((cp >> 12) & 0x0F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// QSettings writes a string in quotes when it has blanks at its ends or
// characters such as ',' ';' '=' '"', with C-like backslash escapes, and
// characters beyond ASCII as \xhhhh. A leading '@' is doubled.
std::string UnescapeIniValue(const std::string& raw) {
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            break;
        } else if (c == '\\' && i + 1 < raw.size()) {
            char n = raw[++i];
            switch (n) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'a': out += '\a'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'v': out += '\v'; break;
                case 'x': {
                    unsigned long cp = 0;
                    size_t j = i + 1;
                    while (j < raw.size() && j < i + 5 && HexDigit(raw[j]) >= 0) cp = cp * 16 + static_cast<unsigned long>(HexDigit(raw[j++]));
                    AppendCodePoint(out, cp);
                    i = j - 1;
                    break;
                }
                default: out += n; break;  // \" \\ \' \? \; \,
            }
        } else {
            out += c;
        }
    }
    if (!quoted) out = TrimSpace(out);
    if (out.rfind("@@", 0) == 0) out.erase(0, 1);
    return out;
}

}  // namespace

std::optional<std::string> ReadIniValue(const std::string& iniPath, const std::string& group,
                                        const std::string& key) {
    std::ifstream in(iniPath, std::ios::binary);
    if (!in) return std::nullopt;
    std::string current = "General";
    std::optional<std::string> found;
    std::string line;
    while (std::getline(in, line)) {
        std::string t = TrimSpace(line);
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t.front() == '[' && t.back() == ']') {
            current = t.substr(1, t.size() - 2);
            continue;
        }
        size_t eq = t.find('=');
        if (eq == std::string::npos) continue;
        if (current == group && TrimSpace(t.substr(0, eq)) == key) found = UnescapeIniValue(t.substr(eq + 1));
    }
    return found;
}

std::string VendorSite(const std::string& iniPath) {
    std::string site = ReadIniValue(iniPath, "General", "VendorSite").value_or("");
    while (!site.empty() && site.back() == '/') site.pop_back();
    return site.empty() ? kDefaultVendorSite : site;
}

std::string VendorSite() { return VendorSite(SettingsFilePath()); }

int MinPingInterval(const std::string& iniPath) {
    const std::string text = TrimSpace(ReadIniValue(iniPath, "General", "MinPingInterval").value_or(""));
    if (text.empty()) return kDefaultMinPingInterval;
    errno = 0;
    char* end = nullptr;
    const long minutes = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0') return kDefaultMinPingInterval;
    if (minutes < 0) return 0;
    return minutes > 7 * 24 * 60 ? 7 * 24 * 60 : static_cast<int>(minutes);
}

int MinPingInterval() { return MinPingInterval(SettingsFilePath()); }

}  // namespace pingtide
