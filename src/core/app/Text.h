// Small byte-string helpers. Case and space are ASCII only: list files and
// replies are bytes, and the user's locale must not change what they mean.
#pragma once
#include <string>

namespace pingtide {

inline bool IsAsciiSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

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

// The value of a hexadecimal digit, -1 for any other character.
inline int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Bytes as lower-case hexadecimal digits, two for each (digests as stated in hex).
inline std::string LowerHex(const unsigned char* bytes, size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Whether quotes become entities too. The ping request keeps them: they mean
// nothing in element content, and engines have always read them as they are.
enum class Quotes { Escape, Keep };

// Text for an HTML page or an XML document: '&', '<' and '>' as entities,
// and both quotes too unless quotes says to keep them.
inline std::string EscapeMarkup(const std::string& text, Quotes quotes = Quotes::Escape) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += quotes == Quotes::Escape ? "&quot;" : "\""; break;
            case '\'': out += quotes == Quotes::Escape ? "&#39;" : "'"; break;
            default: out += c;
        }
    }
    return out;
}

// The start of text on one line, up to a NUL byte: each run of white space
// becomes one space, none at either end, and after max characters comes
// "..." in place of the rest.
inline std::string CollapseSpaces(const std::string& text, size_t max) {
    std::string out;
    bool pendingSpace = false;
    for (const char c : text) {
        if (c == '\0') break;
        if (IsAsciiSpace(static_cast<unsigned char>(c))) {
            pendingSpace = !out.empty();
            continue;
        }
        if (out.size() >= max) return out + "...";
        if (pendingSpace) {
            out += ' ';
            pendingSpace = false;
            if (out.size() >= max) return out + "...";
        }
        out += c;
    }
    return out;
}

// Appends code point cp (at most U+10FFFF) to out as UTF-8.
inline void PutUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace pingtide
