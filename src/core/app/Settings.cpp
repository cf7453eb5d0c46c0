/*
 * Reads and writes single values of INI files and turns some of them into checked settings. Reads
 * go through ReadIniValue, which undoes the escapes, and numbers then pass one strict parser
 * before each setting applies its own range and default. Writes load the file as lines, change one
 * key and rename a temporary file over the old one. Escaping and unescaping must stay each other's
 * inverse, or a stored value comes back changed. Nothing is cached, so each call opens the file
 * again.
 */
#include "core/app/Settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "core/app/Paths.h"
#include "core/app/Text.h"

namespace pingtide {

std::string SettingsFilePath() { return Location(Folder::Config) + "/Pingtide.conf"; }
std::string GeometryFilePath() { return Location(Folder::Config) + "/pingtide.ini"; }

namespace {

// QSettings writes a string in quotes when it has blanks at its ends or
// characters such as ',' ';' '=' '"', with C-like backslash escapes, and
// characters beyond ASCII as \xhhhh. A leading '@' is doubled.
std::string UnescapeIniValue(const std::string& line) {
    // Blanks around the value go first; those inside quotes are not at the ends and survive.
    const std::string raw = TrimSpace(line);
    std::string out;
    bool quoted = false, sawQuote = false;
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        // Quotes are dropped and only switch the mode, so they may stand mid-value: a" b "c reads
        // as a b c.
        if (c == '"') {
            quoted = !quoted;
            sawQuote = true;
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
                    // i is at the 'x', so at most four digits after it are taken: \x00412 gives
                    // "A" and then a plain "2".
                    size_t j = i + 1;
                    while (j < raw.size() && j < i + 5 && HexDigit(raw[j]) >= 0)
                        cp = cp * 16 + static_cast<unsigned long>(HexDigit(raw[j++]));
                    PutUtf8(out, static_cast<char32_t>(cp));  // at most four hex digits
                    // The loop's ++i then lands on the first character not used.
                    i = j - 1;
                    break;
                }
                default: out += n; break;  // \" \\ \' \? \; \,
            }
        } else {
            out += c;
        }
    }
    // Cutting a comment leaves the blanks before it: "15 ; minutes" is "15 " here and becomes
    // "15". Blanks from a quoted value are meant and stay.
    if (!sawQuote) out = TrimSpace(out);
    if (out.rfind("@@", 0) == 0) out.erase(0, 1);
    return out;
}

// A value as one INI line's right-hand side that ReadIniValue (and QSettings)
// read back as it was: plain when nothing in it means something to INI,
// else quoted with backslash escapes.
std::string EscapeIniValue(const std::string& value) {
    // Blanks at the ends need quotes because the reader trims them. The empty test must come
    // first, as front() and back() need a character.
    bool plain = value.empty() || (!IsAsciiSpace(static_cast<unsigned char>(value.front())) &&
                                   !IsAsciiSpace(static_cast<unsigned char>(value.back())));
    // As unsigned char, UTF-8 bytes of 0x80 and up do not compare as below 0x20 and stay plain.
    for (unsigned char c : value) {
        if (c < 0x20 || c == 0x7F || c == '"' || c == '\\' || c == ';' || c == ',' || c == '=') plain = false;
    }
    std::string out = value.rfind('@', 0) == 0 ? "@" : "";
    if (plain) return out + value;
    // The quote goes outside the doubled '@': @a;b is written as "@@a;b", and the reader drops one
    // '@' after removing the quotes.
    out = "\"" + out;
    for (unsigned char c : value) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[8];
                    // Always four digits, the most the reader takes, so a hex digit that follows
                    // is not drawn in: byte 1 and then "2" is \x00012. With the NUL that is 7 of
                    // the 8 bytes.
                    std::snprintf(buf, sizeof buf, "\\x%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// Makes each folder from the top down: for /a/b first /a, then /a/b. The search starts at 1 to
// skip the leading '/', and a folder already there is no failure. New ones are open to the user
// only.
bool MakeFolders(const std::string& path) {
    for (size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
        const std::string part = path.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (pos == std::string::npos) return true;
    }
}

// A stored whole number; none when missing, empty or not a number.
std::optional<int> ParseWholeNumber(const std::optional<std::string>& value) {
    const std::string text = TrimSpace(value.value_or(""));
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old error would look like one.
    errno = 0;
    const long n = std::strtol(text.c_str(), &end, 10);
    // The whole text must be used up: "15" passes, "15min" does not. The range test comes before
    // the cast because long can be wider than int.
    if (*end != '\0' || errno != 0 || n < INT32_MIN || n > INT32_MAX) return std::nullopt;
    return static_cast<int>(n);
}

}  // namespace

std::optional<std::string> ReadIniValue(const std::string& iniPath, const std::string& group, const std::string& key) {
    std::ifstream in(iniPath, std::ios::binary);
    if (!in) return std::nullopt;
    std::string current = "General";
    std::optional<std::string> found;
    std::string line;
    while (std::getline(in, line)) {
        // Trimming also removes the '\r' of a CRLF line.
        std::string t = TrimSpace(line);
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t.front() == '[' && t.back() == ']') {
            current = t.substr(1, t.size() - 2);
            continue;
        }
        // Only the first '=' divides, so a value may hold more of them.
        size_t eq = t.find('=');
        if (eq == std::string::npos) continue;
        // The search goes on after a match, so the last one wins, also when the group appears
        // twice. Letter case counts.
        if (current == group && TrimSpace(t.substr(0, eq)) == key) found = UnescapeIniValue(t.substr(eq + 1));
    }
    return found;
}

bool WriteIniValue(const std::string& iniPath, const std::string& group, const std::string& key,
                   const std::string& value) {
    std::vector<std::string> lines;
    {
        std::ifstream in(iniPath, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            // Dropped here and written back as '\n' alone, so a CRLF file becomes an LF file.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
    }
    const std::string newLine = key + "=" + EscapeIniValue(value);
    std::string current = kGeneralGroup;
    bool groupSeen = false, written = false;
    size_t groupEnd = 0;             // where a new key of the group goes: after its last line
    std::vector<size_t> duplicates;  // later lines of the same key: the reader would take the last
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string t = TrimSpace(lines[i]);
        if (!t.empty() && t.front() == '[' && t.back() == ']') {
            current = t.substr(1, t.size() - 2);
            if (current == group) {
                groupSeen = true;
                groupEnd = i + 1;
            }
            continue;
        }
        if (current != group) continue;
        // Blank lines do not move the end: with [General], A=1, a blank line and [X], groupEnd is
        // 2 and a new key goes right below A=1.
        if (!t.empty()) groupEnd = i + 1;
        const size_t eq = t.find('=');
        if (eq != std::string::npos && TrimSpace(t.substr(0, eq)) == key) {
            if (written) {
                duplicates.push_back(i);
            } else {
                lines[i] = newLine;
                written = true;
            }
        }
    }
    // From the back, so that the remaining indexes stay right. Erasing cannot upset groupEnd,
    // which is used only when no line matched, and then there are no duplicates.
    for (auto it = duplicates.rbegin(); it != duplicates.rend(); ++it)
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*it));
    if (!written) {
        if (groupSeen) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(groupEnd), newLine);
        } else {
            // Sets the new section apart with one blank line, unless the file is empty or already
            // ends in one.
            if (!lines.empty() && !TrimSpace(lines.back()).empty()) lines.emplace_back();
            lines.push_back("[" + group + "]");
            lines.push_back(newLine);
        }
    }

    const size_t slash = iniPath.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(iniPath.substr(0, slash))) return false;
    // The process id keeps two running programs from sharing a temporary file.
    const std::string temp = iniPath + ".tmp." + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        for (const std::string& l : lines) out << l << '\n';
        // Flushed before the test, so that an error in writing out the buffer is seen before the
        // old file is replaced.
        out.flush();
        if (!out) {
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), iniPath.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

std::optional<std::string> ReadSetting(const std::string& key) {
    return ReadIniValue(SettingsFilePath(), kGeneralGroup, key);
}

bool WriteSetting(const std::string& key, const std::string& value) {
    return WriteIniValue(SettingsFilePath(), kGeneralGroup, key, value);
}

int ReadSettingInt(const std::string& key, int fallback) {
    return ParseWholeNumber(ReadSetting(key)).value_or(fallback);
}

std::string VendorSite(const std::string& iniPath) {
    std::string site = TrimSpace(ReadIniValue(iniPath, kGeneralGroup, "VendorSite").value_or(""));
    while (!site.empty() && site.back() == '/') site.pop_back();
    // Tested after the slashes are gone, so a value of nothing but slashes gives the default too.
    return site.empty() ? kDefaultVendorSite : site;
}

std::string VendorSite() { return VendorSite(SettingsFilePath()); }

IntervalSetting ReadMinPingInterval(const std::string& iniPath) {
    IntervalSetting setting;
    const std::optional<std::string> value = ReadIniValue(iniPath, kGeneralGroup, "MinPingInterval");
    if (!value) return setting;
    const std::optional<int> minutes = ParseWholeNumber(value);
    if (!minutes || *minutes < 0) {
        // A typing slip must not turn the guard off.
        setting.problem = "the setting MinPingInterval=" + *value + " is not a number of minutes (0 or more); " +
                          std::to_string(kDefaultMinPingInterval) + " is used";
        return setting;
    }
    // A week is 10080 minutes, so 20000 becomes 10080. Too large a value is cut without setting
    // problem.
    setting.minutes = *minutes > 7 * 24 * 60 ? 7 * 24 * 60 : *minutes;
    return setting;
}

IntervalSetting ReadMinPingInterval() { return ReadMinPingInterval(SettingsFilePath()); }

// Drops the problem text; a caller that should report it needs ReadMinPingInterval.
int MinPingInterval(const std::string& iniPath) { return ReadMinPingInterval(iniPath).minutes; }

int MinPingInterval() { return MinPingInterval(SettingsFilePath()); }

int ReadPingJobs(const std::string& iniPath) {
    const std::optional<int> jobs = ParseWholeNumber(ReadIniValue(iniPath, kGeneralGroup, "PingJobs"));
    // Out of range means the default, not the nearest limit: 300 gives 16, not 256.
    return jobs && *jobs >= 1 && *jobs <= kMaxPingJobs ? *jobs : kDefaultPingJobs;
}

int ReadPingJobs() { return ReadPingJobs(SettingsFilePath()); }

}  // namespace pingtide
