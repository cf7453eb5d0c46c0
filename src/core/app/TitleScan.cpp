#include "core/app/TitleScan.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/net/CacheDownload.h"
#include "core/app/Charset.h"
#include "core/app/FeedLink.h"
#include "core/app/HtmlEntities.h"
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

// UTF-16 and UTF-32 under their names: a page in them has a byte order mark
// or zero bytes between its ASCII letters.
bool IsWideCharset(const std::string& charset) {
    const std::string name = AsciiLower(TrimSpace(charset));
    for (const char* wide : {"utf-16", "utf16", "utf-32", "utf32", "ucs-2", "ucs2", "ucs-4", "ucs4", "unicode"})
        if (name.rfind(wide, 0) == 0) return true;
    return false;
}

bool LooksWide(const std::string& page) {
    const std::string_view start(page.data(), std::min<size_t>(page.size(), 4));
    if (start.substr(0, 2) == "\xFF\xFE" || start.substr(0, 2) == "\xFE\xFF") return true;
    return page.find('\0') != std::string::npos;
}

}  // namespace

std::optional<EntityMatch> MatchNamedReference(std::string_view text) {
    const HtmlEntity* begin = kHtmlEntities;
    const HtmlEntity* end = kHtmlEntities + kHtmlEntityCount;
    for (std::size_t length = std::min(text.size(), kLongestEntityName); length > 0; --length) {
        const std::string_view name = text.substr(0, length);
        const HtmlEntity* found = std::lower_bound(
            begin, end, name, [](const HtmlEntity& e, std::string_view n) { return std::string_view(e.name) < n; });
        if (found != end && std::string_view(found->name) == name) return EntityMatch{length, found->characters};
    }
    return std::nullopt;
}

std::string DecodeCharacterReferences(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        // A numeric reference is short: looking further would make a text
        // of many '&' slow to read.
        const size_t semi = text.substr(i + 1, 32).find(';');
        if (semi != std::string::npos) {
            const size_t at = i + 1 + semi;
            if (long cp = NumericReference(text.substr(i + 1, at - i - 1)); cp >= 0) {
                AppendUtf8(out, static_cast<unsigned long>(cp));
                i = at + 1;
                continue;
            }
        }
        if (const std::optional<EntityMatch> named = MatchNamedReference(std::string_view(text).substr(i + 1))) {
            out += named->characters;
            i += 1 + named->length;
            continue;
        }
        out += text[i++];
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

namespace {

// A title stands near the top of a page: what lies past the first MiB is
// never looked at, however large the page.
std::optional<std::string> ReadPageHead(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string head(kMaxTitlePageBytes, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(file.gcount()));
    return head;
}

}  // namespace

std::optional<std::string> ScanPageTitleFile(const std::string& path, const std::string& contentType) {
    std::optional<std::string> head = ReadPageHead(path);
    if (!head) return std::nullopt;
    return ScanPageTitle(std::move(*head), contentType);
}

std::string PageTextCharset(const std::string& contentType, const std::string& page) {
    // Declarations belong in the head; the first 64 KiB hold it.
    std::string charset = PageCharset(contentType, std::string_view(page).substr(0, 64 * 1024));
    if (IsWideCharset(charset) && !LooksWide(page)) charset.clear();
    return charset;
}

std::optional<std::string> ScanPageTitle(std::string page, const std::string& contentType) {
    const std::string charset = PageTextCharset(contentType, page);
    std::istringstream in(std::move(page));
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
    // The feed is looked for in the same bytes the title comes from.
    std::optional<std::string> head = ReadPageHead(download.path);
    if (head) lookup.feed = FindPageFeedLink(*head, download.contentType, download.finalUrl);
    std::optional<std::string> title =
        head ? ScanPageTitle(std::move(*head), download.contentType) : std::optional<std::string>();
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
