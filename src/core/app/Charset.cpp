#include "core/app/Charset.h"

#include <iconv.h>

#include <cerrno>

#include "core/app/Text.h"

namespace pingtide {

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The name iconv knows for a declared charset, or "" for UTF-8 and for
// names that stand for it.
std::string IconvName(const std::string& declared) {
    std::string name = AsciiLower(TrimSpace(declared));
    if (name == "utf-8" || name == "utf8" || name == "unicode-1-1-utf-8") return "";
    // Browsers read these as Windows-1252, and so do the pages that declare them.
    if (name == "iso-8859-1" || name == "iso8859-1" || name == "latin1" || name == "l1" || name == "us-ascii" ||
        name == "ascii" || name == "cp1252" || name == "x-cp1252" || name == "windows-1252")
        return "WINDOWS-1252";
    return name;
}

// Converts with iconv; false when iconv does not know the charset.
bool Convert(std::string_view bytes, const std::string& from, std::string& out) {
    iconv_t cd = iconv_open("UTF-8", from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.clear();
    out.reserve(bytes.size() * 2);
    std::string input(bytes);
    char* in = input.data();
    size_t inLeft = input.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (rc != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // A byte the charset does not define (or a sequence cut short).
        out += kReplacement;
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    iconv_close(cd);
    return true;
}

std::string FromWindows1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) PutUtf8(out, Windows1252Char(static_cast<unsigned char>(c)));
    return out;
}

// The value after "charset" (with '=' and quotes around it) in text, or "".
std::string CharsetParameter(const std::string& lowerText, size_t from) {
    size_t at = lowerText.find("charset", from);
    if (at == std::string::npos) return {};
    size_t i = at + 7;
    while (i < lowerText.size() && (lowerText[i] == ' ' || lowerText[i] == '\t')) ++i;
    if (i >= lowerText.size() || lowerText[i] != '=') return {};
    ++i;
    while (i < lowerText.size() &&
           (lowerText[i] == ' ' || lowerText[i] == '\t' || lowerText[i] == '"' || lowerText[i] == '\''))
        ++i;
    size_t end = i;
    while (end < lowerText.size()) {
        const char c = lowerText[end];
        const bool nameChar =
            (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':';
        if (!nameChar) break;
        ++end;
    }
    return lowerText.substr(i, end - i);
}

}  // namespace

namespace {

// What iconv made, with any sequence that is no UTF-8 as U+FFFD: some of its
// decoders pass on code points past U+10FFFF or surrogates.
std::string WellFormed(std::string text) {
    if (IsValidUtf8(text)) return text;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t len = Utf8CharAt(text, i).length;
        if (len == 0) {
            // One U+FFFD for a bad lead byte and the continuation bytes after
            // it: a code point past U+10FFFF comes as five or six bytes.
            out += kReplacement;
            ++i;
            while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        } else {
            out.append(text, i, len);
            i += len;
        }
    }
    return out;
}

}  // namespace

Utf8Char Utf8CharAt(std::string_view bytes, size_t i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) return {c, 1};
    size_t len;
    char32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return {};
    }
    if (i + len > bytes.size()) return {};
    for (size_t k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(bytes[i + k]);
        if ((cc & 0xC0) != 0x80) return {};
        cp = (cp << 6) | (cc & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return {};
    return {cp, len};
}

bool IsValidUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const size_t len = Utf8CharAt(bytes, i).length;
        if (len == 0) return false;
        i += len;
    }
    return true;
}

char32_t Windows1252Char(unsigned char byte) {
    // Its characters for 0x80..0x9F (0 where it has none); the other bytes
    // are the code points of the same number.
    static constexpr char32_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                           0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    if (byte < 0x80 || byte >= 0xA0) return byte;
    return kHigh[byte - 0x80] != 0 ? kHigh[byte - 0x80] : char32_t(0xFFFD);
}

std::string DecodeToUtf8(std::string_view bytes, const std::string& charset) {
    const std::string name = IconvName(charset);
    if (name == "WINDOWS-1252") return FromWindows1252(bytes);
    if (!name.empty()) {
        std::string out;
        if (Convert(bytes, name, out)) return WellFormed(std::move(out));
    }
    if (IsValidUtf8(bytes)) return std::string(bytes);
    return FromWindows1252(bytes);
}

std::string CharsetFromContentType(const std::string& contentType) {
    const std::string lower = AsciiLower(contentType);
    const size_t semi = lower.find(';');
    if (semi == std::string::npos) return {};
    return CharsetParameter(lower, semi);
}

std::string CharsetFromPage(std::string_view page) {
    if (page.substr(0, 3) == "\xEF\xBB\xBF") return "utf-8";
    const std::string lower = AsciiLower(std::string(page));
    size_t at = 0;
    while ((at = lower.find("<meta", at)) != std::string::npos) {
        const size_t end = lower.find('>', at);
        const std::string tag = lower.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (std::string charset = CharsetParameter(tag, 0); !charset.empty()) return charset;
        if (end == std::string::npos) break;
        at = end;
    }
    return {};
}

std::string ListLineText(const std::string& bytes) {
    if (IsValidUtf8(bytes)) return bytes;
    return FromWindows1252(bytes);
}

}  // namespace pingtide
