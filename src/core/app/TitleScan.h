// Finding a blog's title in its web page.
#pragma once
#include <atomic>
#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace pingtide {

// ---- Title scan ------------------------------------------------------------

// Reads the page in pieces of at most 4999 bytes (a line, or part of a longer
// one; CR LF and LF end a line) and returns the text of the first
// "<title>" ... "</title>" element, tag matched in any letter case. Pieces of
// a title that spans several are joined without separators; leading spaces
// (only ' ') are removed, character references are decoded, and the title
// is made one line (ControlsToSpaces: a line break in a title, encoded or
// not, must never reach a list file).
// std::nullopt when the page holds no complete title element; an empty
// element gives "".
std::optional<std::string> ScanTitle(std::istream& page);
// The same for a page on disk, of which only the first kMaxTitlePageBytes are read.
inline constexpr std::size_t kMaxTitlePageBytes = 1024 * 1024;
std::optional<std::string> ScanTitleFile(const std::string& path);
// The same title as the page's bytes, character references left as they are.
std::optional<std::string> ScanTitleBytes(std::istream& page);

// ---- Page charset ------------------------------------------------------------

// The charset a page is in: the HTTP Content-Type's, else the one its
// <meta> declares (looked for in pageStart), else "" (UTF-8, and
// Windows-1252 for bytes that are not UTF-8; see DecodeToUtf8).
std::string PageCharset(const std::string& contentType, std::string_view pageStart);

// The charset a page's bytes are read in: PageCharset, except that a UTF-16
// or UTF-32 label on a page that shows no sign of it counts for nothing.
std::string PageTextCharset(const std::string& contentType, const std::string& page);

// The title of a downloaded page as UTF-8: its bytes decoded by the page's
// charset, then its character references.
std::optional<std::string> ScanPageTitleFile(const std::string& path, const std::string& contentType);
// The same for a page in memory (the file's first kMaxTitlePageBytes).
std::optional<std::string> ScanPageTitle(std::string page, const std::string& contentType);

// Decodes numeric references (&#233; &#xE9;, written as UTF-8) and every
// named reference of HTML (&eacute; &nbsp; and the legacy names a browser
// takes without ';', longest name first). Anything else stays as it is.
std::string DecodeCharacterReferences(const std::string& text);

// ---- Title look-up -----------------------------------------------------------

struct TitleLookup {
    enum Outcome {
        kFound,           // title holds the page's title (may be empty)
        kBadUrl,          // the address failed PassesUrlCheck (NewBlog.h); nothing downloaded
        kDownloadFailed,  // error holds the reason
        kNoTitle,         // downloaded, but no complete title element
    };
    Outcome outcome = kNoTitle;
    std::string title;
    std::string error;
    std::string feed;  // the feed the page announces (FeedLink.h), "" when none or not downloaded
};

// Downloads url exactly as given (see DownloadToCacheFile) and scans it.
// Blocks until the download ends; cancel (optional) stops the download.
// Touches no window: call it from any thread.
TitleLookup LookUpPageTitle(const std::string& url, const std::atomic<bool>* cancel = nullptr);

// The silent form: the title, or "" when the address fails the URL check,
// the download fails or the page has no title.
std::string FindPageTitle(const std::string& url, const std::atomic<bool>* cancel = nullptr);

}  // namespace pingtide
