// Importing many blogs at once from a text, HTML or OPML file.
#pragma once
#include <atomic>
#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "core/app/BlogList.h"

namespace pingtide {

// Label texts of the Importing window; the word or URL follows them.
inline constexpr const char* kReadingLabel = "Reading ";
inline constexpr const char* kLocatingTitleLabel = "Locating title for ";

// The words of a text file: runs of characters between white space
// (space, tab, CR, LF, vertical tab, form feed).
class WordReader {
public:
    static constexpr size_t kMaxWord = 4999;
    // How many characters go by between two looks at the cancel flag.
    static constexpr size_t kCancelCheckBytes = 65536;
    // cancel (optional) is looked at while the characters are read, within a
    // word too: once it is set, Next gives no further word.
    explicit WordReader(std::istream& in, const std::atomic<bool>* cancel = nullptr) : m_in(in), m_cancel(cancel) {}
    // The next word, false at the end (or on a cancel). A word longer than
    // kMaxWord is cut to its first kMaxWord characters; the rest of it is
    // passed over.
    bool Next(std::string& word);

private:
    std::istream& m_in;
    const std::atomic<bool>* m_cancel;
};

// Why a word of a text file is no blog address, or "" when it is one:
// at least 11 characters, "http" in it (in small letters), first letter h or w.
std::string CheckTextWord(const std::string& word);

// The same for an address taken from HTML or OPML: length and "http" only.
std::string CheckAddress(const std::string& address);

enum class ImportFormat { kText, kHtml, kOpml };

// By the file name's extension (.opml; .htm, .html, .xhtml) and, failing
// that, by the content: an XML document whose root is <opml>, or a page that
// starts with "<!DOCTYPE html" or "<html".
ImportFormat DetectImportFormat(const std::string& path, const std::string& content);

// One address found in a file, with the title the file gives it, if any.
struct ImportItem {
    std::string word;                                // what the progress shows and the blog URL
    std::optional<std::string> title;                // known without a download (OPML)
    std::string skipReason;                          // set when the file itself rules it out
    std::optional<std::string> feed = std::nullopt;  // the feed the file names (OPML xmlUrl)
};

// HTML: every href attribute value (character references decoded) and every
// bare http:// or https:// address in the text outside links, in file order.
// Script and style content and comments are passed over.
// cancel (optional) is looked at as the page is read; a cancel ends the scan
// with the addresses found so far.
std::vector<ImportItem> ExtractHtmlAddresses(const std::string& html, const std::atomic<bool>* cancel = nullptr);

// OPML: one item per outline, in document order: its htmlUrl with its title
// (or text) attribute and its xmlUrl as the feed (when it is a usable feed
// address); an outline without htmlUrl gives a skipped item. An
// htmlUrl written as a host and path without a scheme gets "http://".
// False with error set when the document is not well-formed OPML. Nesting
// depth costs no stack. cancel (optional) ends the walk early.
bool ExtractOpmlOutlines(const std::string& xml, std::vector<ImportItem>& items, std::string& error,
                         const std::atomic<bool>* cancel = nullptr);

// The largest HTML or OPML file an import reads (a text file is read as a
// stream and has no limit).
inline constexpr std::size_t kMaxImportFileBytes = 64u * 1024 * 1024;

// Why an address is skipped when it holds white space or control characters,
// is longer than a list line holds, or holds a user name or password (every
// engine pinged would publish it).
inline constexpr const char* kNotOneLineReason = "holds white space or control characters";
inline constexpr const char* kTooLongReason = "longer than 998 bytes";
inline constexpr const char* kCredentialsReason = "holds a user name or password, which the engines would publish";

// What the file says about an item, made fit for the blog list: an address
// that is no one-line URL or holds user information is skipped (the reasons
// above), a title is made one line (OneLineText). ImportBlogs does this to
// every item.
void MakeListReady(ImportItem& item);

// How many skipped words a summary keeps (every one is counted).
inline constexpr std::size_t kMaxSkippedKept = 1000;

// What a running import tells its owner. Called on the importing thread: a
// window implementation must hand the calls over to its own thread.
class IImportProgress {
public:
    virtual ~IImportProgress() = default;
    virtual void OnReading(const std::string& /*word*/) {}
    virtual void OnLocatingTitle(const std::string& /*url*/) {}
    virtual void OnAdded(const std::string& /*url*/, const std::string& /*title*/) {}
    virtual void OnSkipped(const std::string& /*word*/, const std::string& /*reason*/) {}
    // The address is in the blog list already (or came earlier in the file).
    virtual void OnAlreadyInList(const std::string& /*url*/) {}
};

struct SkippedWord {
    std::string word;
    std::string reason;
};

struct ImportSummary {
    bool fileRead = false;   // the file could be opened and understood
    bool cancelled = false;  // stopped by the cancel flag
    std::string error;       // why the import failed or stopped early
    std::vector<BlogEntry> added;
    std::vector<SkippedWord> skipped;        // the first kMaxSkippedKept of them
    std::size_t skippedCount = 0;            // all of them
    std::vector<std::string> alreadyInList;  // addresses not added again
    std::string notice;                      // blogs.json could not be read and was moved aside (BlogData.h)
};

// Imports the file at path into the blog list of programDir (only a regular
// file: a folder, device, pipe or socket is refused with an error): each accepted
// address is appended (AppendBlog) with its title, read from its page
// (LookUpPageTitle) when the file gives none; an unreadable page gives an
// empty title. The feed the file names, else the one the page read for the
// title announces, goes to blogs.json (once, when the import ends). An address that is the same blog (SameBlogUrl) as
// one of the list or one earlier in the file is not added again, and no page is read for it. cancel is looked at before
// each word, so it takes effect after the word in hand (its unfinished download is cut short, and the word is still
// added). Blocks until done: run it on a worker thread when a window must stay alive.
ImportSummary ImportBlogs(const std::string& programDir, const std::string& path, IImportProgress* progress = nullptr,
                          const std::atomic<bool>* cancel = nullptr);

}  // namespace pingtide
