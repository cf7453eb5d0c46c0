#include "core/app/BlogImport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <functional>
#include <sstream>
#include <streambuf>
#include <system_error>

#include <unordered_set>

#include "core/app/BlogData.h"
#include "core/app/BlogRules.h"
#include "core/app/FeedLink.h"
#include "core/app/ListText.h"
#include "core/app/TitleScan.h"
#include "core/app/Text.h"
#include "core/app/NewBlog.h"
#include "core/app/ProgramDir.h"
#include "core/net/Url.h"

namespace pingtide {

namespace {

// Bare addresses in prose: "http://..." or "https://..." without the
// punctuation that surrounds them in a sentence.
void AddTextAddresses(const std::string& text, std::vector<ImportItem>& items) {
    std::istringstream in(DecodeCharacterReferences(text));
    WordReader words(in);
    std::string word;
    while (words.Next(word)) {
        size_t b = word.find_first_not_of("([<\"'");
        if (b == std::string::npos) continue;
        size_t e = word.find_last_not_of(".,;:!?)]>\"'");
        if (e == std::string::npos || e < b) continue;
        word = word.substr(b, e - b + 1);
        if (word.rfind("http://", 0) == 0 || word.rfind("https://", 0) == 0) items.push_back({word, std::nullopt, ""});
    }
}

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == ':';
}

// Where "</tag" (any letter case) starts at or after from, or the end of
// html. Looked for in place: a page with many scripts stays linear.
size_t FindEndTag(const std::string& html, size_t from, const std::string& lowerTag) {
    for (size_t at = html.find("</", from); at != std::string::npos; at = html.find("</", at + 2)) {
        if (StartsWithNoCase(html, lowerTag, at + 2)) return at;
    }
    return html.size();
}

// An XML document that names <opml> near its start (the parse decides).
bool LooksLikeOpml(const std::string& content) {
    size_t start = 0;
    while (start < content.size() && IsAsciiSpace(static_cast<unsigned char>(content[start]))) ++start;
    return start < content.size() && content[start] == '<' &&
           AsciiLower(content.substr(0, 4096)).find("<opml") != std::string::npos;
}

}  // namespace

bool WordReader::Next(std::string& word) {
    word.clear();
    // The cancel flag is looked at as the bytes go by, so that a file of one
    // endless word (or endless white space) can be stopped too.
    size_t sinceCheck = 0;
    auto cancelled = [&] {
        if (++sinceCheck < kCancelCheckBytes) return false;
        sinceCheck = 0;
        return m_cancel && m_cancel->load();
    };
    int c = m_in.get();
    while (c != std::char_traits<char>::eof() && IsAsciiSpace(c)) {
        if (cancelled()) return false;
        c = m_in.get();
    }
    while (c != std::char_traits<char>::eof() && !IsAsciiSpace(c)) {
        if (word.size() < kMaxWord) word += static_cast<char>(c);
        if (cancelled()) {
            word.clear();
            return false;
        }
        c = m_in.get();
    }
    return !word.empty();
}

std::string CheckTextWord(const std::string& word) {
    if (word.size() < 11) return "shorter than 11 characters";
    if (word.find("http") == std::string::npos) return "no \"http\" in it";
    if (word[0] != 'h' && word[0] != 'H' && word[0] != 'w' && word[0] != 'W') return "does not start with h or w";
    return "";
}

std::string CheckAddress(const std::string& address) {
    if (address.size() < 11) return "shorter than 11 characters";
    if (address.find("http") == std::string::npos) return "no \"http\" in it";
    return "";
}

ImportFormat DetectImportFormat(const std::string& path, const std::string& content) {
    std::string name = AsciiLower(path);
    auto endsWith = [&](const std::string& ext) {
        return name.size() >= ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
    };
    if (endsWith(".opml")) return ImportFormat::kOpml;
    if (endsWith(".htm") || endsWith(".html") || endsWith(".xhtml")) return ImportFormat::kHtml;

    size_t start = 0;
    while (start < content.size() && IsAsciiSpace(static_cast<unsigned char>(content[start]))) ++start;
    if (LooksLikeOpml(content)) {
        pugi::xml_document doc;
        if (doc.load_buffer(content.data(), content.size()) && std::string(doc.document_element().name()) == "opml")
            return ImportFormat::kOpml;
    }
    if (StartsWithNoCase(content, "<!doctype html", start) || StartsWithNoCase(content, "<html", start))
        return ImportFormat::kHtml;
    return ImportFormat::kText;
}

std::vector<ImportItem> ExtractHtmlAddresses(const std::string& html, const std::atomic<bool>* cancel) {
    std::vector<ImportItem> items;
    std::string text;
    bool inLink = false;
    auto flushText = [&] {
        if (!inLink) AddTextAddresses(text, items);
        text.clear();
    };

    size_t i = 0;
    size_t nextCancelCheck = 0;
    while (i < html.size()) {
        if (i >= nextCancelCheck) {
            if (cancel && cancel->load()) return items;
            nextCancelCheck = i + 65536;
        }
        if (html[i] != '<') {
            text += html[i++];
            continue;
        }
        if (html.compare(i, 4, "<!--") == 0) {
            flushText();
            size_t end = html.find("-->", i + 4);
            i = end == std::string::npos ? html.size() : end + 3;
            continue;
        }
        bool endTag = i + 1 < html.size() && html[i + 1] == '/';
        size_t p = i + (endTag ? 2 : 1);
        if (p >= html.size() || !(IsNameChar(html[p]) || html[p] == '!' || html[p] == '?')) {
            text += html[i++];  // a lone '<' in the text
            continue;
        }
        flushText();
        size_t nameStart = p;
        while (p < html.size() && IsNameChar(html[p])) ++p;
        std::string tag = AsciiLower(html.substr(nameStart, p - nameStart));

        // Attributes, up to the closing '>'.
        bool hasHref = false;
        while (p < html.size() && html[p] != '>') {
            if (IsAsciiSpace(static_cast<unsigned char>(html[p])) || html[p] == '/') {
                ++p;
                continue;
            }
            size_t attrStart = p;
            while (p < html.size() && !IsAsciiSpace(static_cast<unsigned char>(html[p])) && html[p] != '=' &&
                   html[p] != '>' && html[p] != '/')
                ++p;
            std::string attr = AsciiLower(html.substr(attrStart, p - attrStart));
            if (attr.empty()) {
                ++p;
                continue;
            }
            size_t q = p;
            while (q < html.size() && IsAsciiSpace(static_cast<unsigned char>(html[q]))) ++q;
            if (q >= html.size() || html[q] != '=') continue;
            p = q + 1;
            while (p < html.size() && IsAsciiSpace(static_cast<unsigned char>(html[p]))) ++p;
            std::string value;
            if (p < html.size() && (html[p] == '"' || html[p] == '\'')) {
                char quote = html[p++];
                size_t close = html.find(quote, p);
                if (close == std::string::npos) close = html.size();
                value = html.substr(p, close - p);
                p = close + 1;
            } else {
                size_t valueStart = p;
                while (p < html.size() && !IsAsciiSpace(static_cast<unsigned char>(html[p])) && html[p] != '>') ++p;
                value = html.substr(valueStart, p - valueStart);
            }
            // Only links a reader can follow: a stylesheet or icon address is no blog.
            if (!endTag && (tag == "a" || tag == "area") && attr == "href") {
                std::string address = TrimSpace(DecodeCharacterReferences(value));
                if (!address.empty()) {
                    items.push_back({address, std::nullopt, ""});
                    hasHref = true;
                }
            }
        }
        i = p < html.size() ? p + 1 : html.size();

        if (tag == "a") inLink = !endTag && hasHref;
        if (!endTag && (tag == "script" || tag == "style")) i = FindEndTag(html, i, tag);
    }
    flushText();
    return items;
}

namespace {

// An outline's htmlUrl is a web page's address: one written without a
// scheme ("www.example.com/blog") gets "http://", as a typed address does.
// Something else (a relative or a mail address) stays as it is.
std::string OutlineAddress(const std::string& value) {
    std::string url = TrimSpace(value);
    if (url.empty() || HasScheme(url)) return url;
    const unsigned char first = static_cast<unsigned char>(url[0]);
    const bool hostFirst =
        (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || (first >= '0' && first <= '9');
    if (!hostFirst || url.find_first_of(":@") != std::string::npos) return url;
    return WithDefaultScheme(url);
}

// Outlines in document order, walked without recursion: a file nested a
// million levels deep needs no more stack than a flat one.
void CollectOutlines(const pugi::xml_node& body, std::vector<ImportItem>& items, const std::atomic<bool>* cancel) {
    std::vector<pugi::xml_node> pending;  // the next sibling to visit, per open level
    if (pugi::xml_node first = body.child("outline")) pending.push_back(first);
    size_t visited = 0;
    while (!pending.empty()) {
        if ((++visited & 0xFFF) == 0 && cancel && cancel->load()) return;
        pugi::xml_node child = pending.back();
        pending.pop_back();
        if (pugi::xml_node next = child.next_sibling("outline")) pending.push_back(next);
        if (pugi::xml_node inner = child.child("outline")) pending.push_back(inner);

        std::string url = OutlineAddress(child.attribute("htmlUrl").value());
        std::string title = child.attribute("title").value();
        if (title.empty()) title = child.attribute("text").value();
        if (url.empty()) {
            items.push_back({title, std::nullopt, "outline without htmlUrl"});
        } else {
            ImportItem item{url, std::nullopt, ""};
            if (!title.empty()) item.title = title;
            if (std::string feed = UsableFeedUrl(child.attribute("xmlUrl").value()); !feed.empty()) item.feed = feed;
            items.push_back(item);
        }
    }
}

}  // namespace

bool ExtractOpmlOutlines(const std::string& xml, std::vector<ImportItem>& items, std::string& error,
                         const std::atomic<bool>* cancel) {
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
    if (!parsed) {
        error = std::string("not a well-formed OPML file: ") + parsed.description();
        return false;
    }
    pugi::xml_node root = doc.document_element();
    if (std::string(root.name()) != "opml") {
        error = "not an OPML file: the root element is not <opml>";
        return false;
    }
    CollectOutlines(root.child("body"), items, cancel);
    return true;
}

void MakeListReady(ImportItem& item) {
    if (item.skipReason.empty()) {
        if (ControlsToSpaces(item.word) != item.word || item.word.find(' ') != std::string::npos)
            item.skipReason = kNotOneLineReason;
        else if (item.word.size() > kMaxListLine) item.skipReason = kTooLongReason;
        else if (HasUserInfo(item.word)) item.skipReason = kCredentialsReason;
    }
    if (item.title) item.title = OneLineText(*item.title);
}

namespace {

// The first bytes of a file, enough to tell its format.
constexpr size_t kFormatProbeBytes = 65536;

}  // namespace

namespace {

// Reads an open file for the word reader, a buffer at a time.
class FdInBuf : public std::streambuf {
public:
    explicit FdInBuf(int fd) : m_fd(fd) {}
    bool Failed() const { return m_failed; }

protected:
    int_type underflow() override {
        ssize_t n;
        do {
            n = ::read(m_fd, m_buf, sizeof m_buf);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            m_failed = n < 0;
            return traits_type::eof();
        }
        setg(m_buf, m_buf, m_buf + n);
        return traits_type::to_int_type(m_buf[0]);
    }

private:
    int m_fd;
    bool m_failed = false;
    char m_buf[65536];
};

// Closes the file when the import ends.
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// Why a file of this kind (not a regular one) cannot be imported.
std::string NotAFileReason(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder";
    if (S_ISFIFO(mode)) return "it is a pipe";
    if (S_ISSOCK(mode)) return "it is a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
    return "it is not a regular file";
}

// Appends up to limit bytes more of fd to content; 0, or the errno of a
// failed read. Stops at the end of the file.
int ReadUpTo(int fd, std::string& content, size_t limit) {
    char buf[65536];
    while (content.size() < limit) {
        const size_t want = std::min(sizeof buf, limit - content.size());
        const ssize_t n = ::read(fd, buf, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        content.append(buf, static_cast<size_t>(n));
    }
    return 0;
}

}  // namespace

ImportSummary ImportBlogs(const std::string& programDir, const std::string& path, IImportProgress* progress,
                          const std::atomic<bool>* cancel) {
    ImportSummary summary;
    // Opened without waiting (a pipe would block the open) and taken only
    // when it is a regular file: a device or a pipe may never end.
    const RegularFile opened = OpenRegularFile(path, O_RDONLY);
    if (opened.fd < 0 && opened.error != 0) {
        summary.error = "cannot read " + path + ": " + std::error_code(opened.error, std::generic_category()).message();
        return summary;
    }
    if (opened.fd < 0) {
        summary.error = "cannot import " + path + ": " + NotAFileReason(opened.mode) + ", not a regular file";
        return summary;
    }
    const int fd = opened.fd;
    FdCloser closer{fd};
    std::string content;
    if (ReadUpTo(fd, content, kFormatProbeBytes) != 0) {
        summary.error = "cannot read " + path;
        return summary;
    }
    const bool wholeFile = content.size() < kFormatProbeBytes;
    const std::string tooLarge = path + " is larger than 64 MiB; split it into smaller files";

    // HTML and OPML are parsed whole: the file is read into memory once, up to
    // a size no list of blogs comes near (counted as it is read: the file may
    // grow meanwhile). Text is read a word at a time.
    auto readRest = [&]() -> bool {
        if (wholeFile) return true;
        if (opened.size > static_cast<long long>(kMaxImportFileBytes)) {
            summary.error = tooLarge;
            return false;
        }
        if (ReadUpTo(fd, content, kMaxImportFileBytes + 1) != 0) {
            summary.error = "cannot read " + path;
            return false;
        }
        if (content.size() > kMaxImportFileBytes) {
            summary.error = tooLarge;
            content.clear();
            return false;
        }
        return true;
    };

    // Items come one by one, so that a text file is read only up to a cancel.
    std::function<bool(ImportItem&)> nextItem;
    std::optional<FdInBuf> fileBuf;
    std::optional<std::istream> file;
    std::optional<WordReader> words;
    std::vector<ImportItem> listed;
    size_t listedIndex = 0;
    ImportFormat format = DetectImportFormat(path, content);
    if (format == ImportFormat::kText && !wholeFile && LooksLikeOpml(content)) {
        // Only the whole document can tell OPML from text.
        if (!readRest()) return summary;
        format = DetectImportFormat(path, content);
    }
    switch (format) {
        case ImportFormat::kText:
            if (::lseek(fd, 0, SEEK_SET) != 0) {
                summary.error = "cannot read " + path;
                return summary;
            }
            content.clear();
            content.shrink_to_fit();
            fileBuf.emplace(fd);
            file.emplace(&*fileBuf);
            words.emplace(*file, cancel);
            nextItem = [&](ImportItem& item) {
                item = ImportItem{};
                if (!words->Next(item.word)) return false;
                item.skipReason = CheckTextWord(item.word);
                return true;
            };
            break;
        case ImportFormat::kHtml:
            if (!readRest()) return summary;
            listed = ExtractHtmlAddresses(content, cancel);
            break;
        case ImportFormat::kOpml:
            if (!readRest()) return summary;
            if (!ExtractOpmlOutlines(content, listed, summary.error, cancel)) return summary;
            break;
    }
    if (format != ImportFormat::kText) {
        content.clear();
        content.shrink_to_fit();
    }
    if (!nextItem) {
        nextItem = [&](ImportItem& item) {
            if (listedIndex >= listed.size()) return false;
            item = std::move(listed[listedIndex++]);
            if (item.skipReason.empty()) item.skipReason = CheckAddress(item.word);
            return true;
        };
    }
    summary.fileRead = true;

    // The list's URLs as sorted hashes of their keys, so that a long list
    // costs little memory; the file's own new URLs go in a set of their own.
    const auto keyHash = [](const std::string& url) { return std::hash<std::string>{}(BlogUrlKey(url)); };
    std::vector<std::size_t> inList;
    EnsureBlogList(programDir);  // an import leaves a list behind, even when it adds nothing
    ForEachBlogUrl(programDir, [&](const std::string& url) { inList.push_back(keyHash(url)); });
    std::sort(inList.begin(), inList.end());
    std::unordered_set<std::string> fromFile;

    // The feeds found go to blogs.json in one change at the end, not one a blog.
    BlogDataMap feeds;
    const auto storeFeeds = [&] {
        if (feeds.empty()) return;
        std::string why;
        const bool stored = UpdateBlogData(
            programDir,
            [&](BlogDataMap& blogs) {
                for (const auto& [url, data] : feeds) blogs[url] = data;
            },
            &why, &summary.notice);
        if (!stored && summary.error.empty()) summary.error = BlogDataNotWrittenMessage(programDir, why);
    };

    ImportItem item;
    while (!(cancel && cancel->load()) && nextItem(item)) {
        MakeListReady(item);
        if (progress) progress->OnReading(item.word);
        if (!item.skipReason.empty()) {
            ++summary.skippedCount;
            if (summary.skipped.size() < kMaxSkippedKept) summary.skipped.push_back({item.word, item.skipReason});
            if (progress) progress->OnSkipped(item.word, item.skipReason);
            continue;
        }
        if (std::binary_search(inList.begin(), inList.end(), keyHash(item.word)) ||
            !fromFile.insert(BlogUrlKey(item.word)).second) {
            summary.alreadyInList.push_back(item.word);
            if (progress) progress->OnAlreadyInList(item.word);
            continue;
        }
        std::string title;
        std::string feed = item.feed.value_or("");
        if (item.title) {
            title = *item.title;
        } else {
            if (progress) progress->OnLocatingTitle(item.word);
            const TitleLookup lookup = LookUpPageTitle(item.word, cancel);
            if (lookup.outcome == TitleLookup::kFound) title = lookup.title;
            if (feed.empty()) feed = lookup.feed;
        }
        title = OneLineText(title);
        std::string why;
        if (!AppendBlog(programDir, item.word, title, &why)) {
            summary.error = BlogListNotWrittenMessage(programDir, why);
            storeFeeds();
            return summary;
        }
        // A blog added again starts from its own data, not from an older entry.
        feeds[item.word] = BlogData{feed, "", ""};
        summary.added.push_back({item.word, title});
        if (progress) progress->OnAdded(item.word, title);
    }
    if (fileBuf && fileBuf->Failed() && summary.error.empty()) summary.error = "cannot read " + path;
    storeFeeds();
    summary.cancelled = cancel && cancel->load();
    return summary;
}

}  // namespace pingtide
