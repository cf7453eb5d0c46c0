// The two list files of the program directory: the blogs and the ping sites.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace pingtide {

inline constexpr const char* kBlogListFile = "pingexpansion.dat";
inline constexpr const char* kPingSitesFile = "pingsites.txt";

struct BlogEntry {
    std::string url;
    std::string title;
    // False when the file ends inside this blog's URL line: it has no title
    // line, is shown with an empty title, and a run does not ping it.
    bool hasTitleLine = true;

    bool operator==(const BlogEntry&) const = default;
};

// The blogs of the blog list file in order. A missing or unreadable file holds no blog;
// reading never creates or changes the file (EnsureBlogList does).
std::vector<BlogEntry> LoadBlogs(const std::string& programDir);

// The blogs whose URL equals one of the selected URLs, in list order, once
// per match (a URL selected twice comes twice; an empty text selects none).
std::vector<BlogEntry> SelectBlogs(const std::vector<BlogEntry>& blogs, const std::vector<std::string>& selected);

// Creates the blog list empty when it is missing; an existing one, or
// whatever stands in its place, is left as it is.
void EnsureBlogList(const std::string& programDir);

// Calls fn with every blog URL of the list in order, reading the file a
// piece at a time, so a long list costs no memory.
void ForEachBlogUrl(const std::string& programDir, const std::function<void(const std::string&)>& fn);

// Every writer below holds the list's ListLock while it writes; a caller that
// reads, changes and writes a list holds it over the whole of that. Lines
// that were read are written back as they were read. A writer refuses only
// what would break the file's lines: an entry holding a line feed, or longer
// than a line can be (kMaxReadLine). New entries are checked where they are
// entered (NewBlog.h). why, when given, receives the reason of a failure.

// The longest line a list reader returns; a longer line comes back in pieces.
inline constexpr std::size_t kMaxReadLine = 999;

// Rewrites the whole blog list (atomically: temporary file, then rename).
// Rows without a URL are left out. Like the removals below, it drops the
// blogs.json entries of blogs that left the list (BlogData.h).
[[nodiscard]] bool SaveBlogs(const std::string& programDir, const std::vector<BlogEntry>& rows,
                             std::string* why = nullptr);

// Adds one blog at the end of the list, all or nothing: what was written is
// taken back when the write cannot be completed and made durable. A list
// whose last blog lacks its line end or its title line is first completed,
// so the new blog is a pair of its own. The title is written as OneLineText.
[[nodiscard]] bool AppendBlog(const std::string& programDir, const std::string& url, const std::string& title,
                              std::string* why = nullptr);

// Removes every blog whose URL is exactly url, reading and writing the list
// a piece at a time. The number removed (0: the list is left as it was), or
// -1 when the new list could not be written.
[[nodiscard]] long RemoveBlogs(const std::string& programDir, const std::string& url, std::string* why = nullptr);

// Gives every blog whose URL is exactly url the title (made OneLineText),
// reading and writing the list a piece at a time. The number changed (0:
// the list is left as it was), or -1 when the new list could not be written.
[[nodiscard]] long SetBlogTitles(const std::string& programDir, const std::string& url, const std::string& title,
                                 std::string* why = nullptr);

// Removes one blog from the list as it stands now: the first with this URL
// and title, else the first with this URL. 1 when one was removed, 0 when
// the list holds no blog with that URL, -1 when it could not be written.
[[nodiscard]] int RemoveBlogEntry(const std::string& programDir, const BlogEntry& blog, std::string* why = nullptr);

// Engine URLs in ping order; lines of three bytes or fewer are no engine.
// A missing file holds none; reading never creates it (see
// EnsureDefaultPingSites).
std::vector<std::string> LoadPingSites(const std::string& programDir);

// Rewrites the ping-site list (atomically), non-empty URLs only.
[[nodiscard]] bool SavePingSites(const std::string& programDir, const std::vector<std::string>& urls,
                                 std::string* why = nullptr);

// What the user is told when a writer above failed, naming the file and,
// when known, why: "The blog list could not be written to
// <dir>/pingexpansion.dat: No space left on device." and "The list of blog
// search engines could not be written to <dir>/pingsites.txt: ...".
std::string BlogListNotWrittenMessage(const std::string& programDir, const std::string& why = {});
std::string PingSitesNotWrittenMessage(const std::string& programDir, const std::string& why = {});

// The engine list a first start begins with when no installed one is found
// (share/pingtide/pingsites.txt holds the same).
inline constexpr const char* kDefaultPingSites =
    "http://rpc.pingomatic.com/\r\n"
    "https://rpc.twingly.com/\r\n"
    "http://ping.blo.gs/\r\n";

// On first start: writes the default engine list when pingsites.txt is missing
// (a list the user made meanwhile is never replaced).
void EnsureDefaultPingSites(const std::string& programDir);

}  // namespace pingtide
