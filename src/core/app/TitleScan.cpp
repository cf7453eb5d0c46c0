#include "core/app/TitleScan.h"

#include <fstream>
#include <sstream>

#include "core/net/CacheDownload.h"
#include "core/app/Charset.h"
#include "core/app/ListText.h"
#include "core/app/NewBlog.h"
#include "core/app/Text.h"

namespace pingtide {

namespace {

constexpr size_t kPieceLength = 4999;  // what a 5000-byte line buffer holds

// One line without its line end, or the next 4999 bytes of a longer one.
bool ReadPiece(std::istream& in, std::string& piece) {
    piece.clear();
    bool any = false;
    while (piece.size() < kPieceLength) {
        int c = in.get();
        if (c == std::char_traits<char>::eof()) return any;
        any = true;
        if (c == '\n') return true;
        if (c == '\r' && in.peek() == '\n') {
            in.get();
            return true;
        }
        piece += static_cast<char>(c);
    }
    return true;
}

// A reference to no character (0, a surrogate, past U+10FFFF) stands as U+FFFD.
void AppendUtf8(std::string& out, unsigned long cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    PutUtf8(out, static_cast<char32_t>(cp));
}

// The code point of a numeric reference body ("#233", "#xE9"), or -1.
long NumericReference(const std::string& body) {
    if (body.size() < 2 || body[0] != '#') return -1;
    size_t i = 1;
    int base = 10;
    if (body[1] == 'x' || body[1] == 'X') {
        base = 16;
        i = 2;
    }
    if (i >= body.size()) return -1;
    long value = 0;
    for (; i < body.size(); ++i) {
        char c = body[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return -1;
        value = value * base + digit;
        if (value > 0x10FFFF) value = 0x110000;  // stays out of range, no overflow
    }
    return value;
}

}  // namespace

std::string DecodeCharacterReferences(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        size_t semi = text.find(';', i + 1);
        if (semi == std::string::npos || semi - i > 32) {
            out += text[i++];
            continue;
        }
        std::string body = text.substr(i + 1, semi - i - 1);
        if (body == "amp") out += '&';
        else if (body == "lt") out += '<';
        else if (body == "gt") out += '>';
        else if (body == "quot") out += '"';
        else if (body == "apos") out += '\'';
        else if (long cp = NumericReference(body); cp >= 0) AppendUtf8(out, static_cast<unsigned long>(cp));
        else {
            out += text[i++];
            continue;
        }
        i = semi + 1;
    }
    return out;
}

std::optional<std::string> ScanTitle(std::istream& page) {
    std::optional<std::string> raw = ScanTitleBytes(page);
    if (!raw) return std::nullopt;
    return ControlsToSpaces(DecodeCharacterReferences(*raw));
}

std::optional<std::string> ScanTitleBytes(std::istream& page) {
    std::string line;
    while (ReadPiece(page, line)) {
        std::string lower = AsciiLower(line);
        size_t start = lower.find("<title>");
        if (start == std::string::npos) continue;

        std::string accumulator = line;
        if (lower.find("</title>", start + 7) == std::string::npos) {
            bool closed = false;
            std::string next;
            while (ReadPiece(page, next)) {
                accumulator += next;
                if (AsciiLower(next).find("</title>") != std::string::npos) {
                    closed = true;
                    break;
                }
            }
            if (!closed) return std::nullopt;
        }

        std::string lowerAcc = AsciiLower(accumulator);
        size_t open = lowerAcc.find("<title");
        size_t close = lowerAcc.find("</title");
        std::string title;
        if (close != std::string::npos && close > open + 7) title = accumulator.substr(open + 7, close - open - 7);
        size_t firstKept = title.find_first_not_of(' ');
        title.erase(0, firstKept == std::string::npos ? title.size() : firstKept);
        return title;
    }
    return std::nullopt;
}

std::optional<std::string> ScanTitleFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    // A title stands near the top of a page: what lies past the first MiB is
    // never looked at, however large the page.
    std::string head(kMaxTitlePageBytes, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(file.gcount()));
    std::istringstream in(std::move(head));
    return ScanTitle(in);
}

std::string PageCharset(const std::string& contentType, std::string_view pageStart) {
    std::string charset = CharsetFromContentType(contentType);
    if (charset.empty()) charset = CharsetFromPage(pageStart);
    return charset;
}

std::optional<std::string> ScanPageTitleFile(const std::string& path, const std::string& contentType) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    // A title stands near the top of a page: what lies past the first MiB is
    // never looked at, however large the page.
    std::string head(kMaxTitlePageBytes, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(file.gcount()));
    // Declarations belong in the head; the first 64 KiB hold it.
    const std::string charset = PageCharset(contentType, std::string_view(head).substr(0, 64 * 1024));
    std::istringstream in(std::move(head));
    std::optional<std::string> raw = ScanTitleBytes(in);
    if (!raw) return std::nullopt;
    // Decoded before the references, whose characters are UTF-8 already.
    return ControlsToSpaces(DecodeCharacterReferences(DecodeToUtf8(*raw, charset)));
}

TitleLookup LookUpPageTitle(const std::string& url, const std::atomic<bool>* cancel) {
    TitleLookup lookup;
    if (!PassesUrlCheck(url)) {
        lookup.outcome = TitleLookup::kBadUrl;
        return lookup;
    }
    CacheDownloadResult download = DownloadToCacheFile(url, cancel);
    if (!download.ok) {
        lookup.outcome = TitleLookup::kDownloadFailed;
        lookup.error = download.error;
        return lookup;
    }
    std::optional<std::string> title = ScanPageTitleFile(download.path, download.contentType);
    if (!title) {
        lookup.outcome = TitleLookup::kNoTitle;
        return lookup;
    }
    lookup.outcome = TitleLookup::kFound;
    lookup.title = *title;
    return lookup;
}

std::string FindPageTitle(const std::string& url, const std::atomic<bool>* cancel) {
    TitleLookup lookup = LookUpPageTitle(url, cancel);
    return lookup.outcome == TitleLookup::kFound ? lookup.title : std::string();
}

}  // namespace pingtide
