#include "core/app/ListText.h"

namespace pingtide {

namespace {

// Length of the control character that starts at text[i], or 0. C1 controls
// and U+2028/U+2029 count only when they are well-formed UTF-8, so a byte of
// an older Windows-1252 title is left alone.
std::size_t ControlAt(const std::string& text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return 1;
    if (c == 0xC2 && i + 1 < text.size()) {
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if (next >= 0x80 && next <= 0x9F) return 2;
    }
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
        const auto last = static_cast<unsigned char>(text[i + 2]);
        if (last == 0xA8 || last == 0xA9) return 3;
    }
    return 0;
}

}  // namespace

std::string ControlsToSpaces(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t n = ControlAt(text, i)) {
            out += ' ';
            i += n;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string OneLineText(const std::string& text) {
    std::string out;
    out.reserve(text.size() < kMaxListLine ? text.size() : kMaxListLine);
    for (std::size_t i = 0; i < text.size() && out.size() < kMaxListLine;) {
        if (const std::size_t n = ControlAt(text, i)) {
            out += ' ';
            i += n;
        } else {
            out += text[i++];
        }
    }
    if (out.size() >= kMaxListLine) {
        out.resize(kMaxListLine);
        // A cut inside a UTF-8 sequence drops the sequence's start as well.
        std::size_t end = out.size();
        std::size_t start = end;
        while (start > 0 && (static_cast<unsigned char>(out[start - 1]) & 0xC0) == 0x80) --start;
        if (start > 0) {
            const auto lead = static_cast<unsigned char>(out[start - 1]);
            const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (need > 1 && end - (start - 1) < need) out.resize(start - 1);
        }
    }
    return out;
}

bool IsOneLineUrl(const std::string& url) {
    if (url.empty() || url.size() > kMaxListLine) return false;
    for (std::size_t i = 0; i < url.size(); ++i) {
        if (url[i] == ' ' || ControlAt(url, i) != 0) return false;
    }
    return true;
}

}  // namespace pingtide
