// Small byte-string helpers. Case and space are ASCII only: list files and
// replies are bytes, and the user's locale must not change what they mean.
#pragma once
#include <string>

namespace pingtide {

inline bool IsAsciiSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

inline std::string AsciiLower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

inline std::string TrimSpace(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsAsciiSpace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && IsAsciiSpace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// Whether text holds lowerPrefix at pos, letter case ignored.
inline bool StartsWithNoCase(const std::string& text, const std::string& lowerPrefix, size_t pos = 0) {
    if (pos > text.size() || text.size() - pos < lowerPrefix.size()) return false;
    return AsciiLower(text.substr(pos, lowerPrefix.size())) == lowerPrefix;
}

}  // namespace pingtide
