// The two list files of the program directory: the blogs and the ping sites.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace pingtide {

inline constexpr const char* kBlogListFile = "pingexpansion.dat";
inline constexpr const char* kPingSitesFile = "pingsites.txt";

struct BlogEntry {
    std::string url;
    std::string title;
};

// Appends the blogs of the blog list file to urls and titles (paired by
// position). With selected != nullptr only blogs whose URL equals one of the
// selected URLs are loaded, once per match. Returns true when the file held
// at least one non-empty URL line. A missing file is created empty.
bool LoadBlogs(const std::string& programDir, std::vector<std::string>& urls,
               std::vector<std::string>& titles,
               const std::vector<std::string>* selected = nullptr);

// Calls fn with every blog URL of the list in order, reading the file a
// piece at a time, so a long list costs no memory.
void ForEachBlogUrl(const std::string& programDir, const std::function<void(const std::string&)>& fn);

// Every writer below holds the list's ListLock while it writes; a caller that
// reads, changes and writes a list holds it over the whole of that. URLs must
// pass IsOneLineUrl (else nothing is written and the result is false); titles
// are written as OneLineText.

// Rewrites the whole blog list (atomically: temporary file, then rename).
// Rows without a URL are left out.
[[nodiscard]] bool SaveBlogs(const std::string& programDir, const std::vector<BlogEntry>& rows);

// Adds one blog at the end of the list, the pair in one write.
[[nodiscard]] bool AppendBlog(const std::string& programDir, const std::string& url, const std::string& title);

// Removes every blog whose URL is exactly url, reading and writing the list
// a piece at a time. The number removed (0: the list is left as it was), or
// -1 when the new list could not be written.
[[nodiscard]] long RemoveBlogs(const std::string& programDir, const std::string& url);

// Engine URLs in ping order; lines of three bytes or fewer are no engine.
// A missing file is created empty.
std::vector<std::string> LoadPingSites(const std::string& programDir);

// Rewrites the ping-site list (atomically), non-empty URLs only.
[[nodiscard]] bool SavePingSites(const std::string& programDir, const std::vector<std::string>& urls);

// What the user is told when a writer above failed, naming the file:
// "The blog list could not be written to <dir>/pingexpansion.dat." and
// "The list of blog search engines could not be written to <dir>/pingsites.txt."
std::string BlogListNotWrittenMessage(const std::string& programDir);
std::string PingSitesNotWrittenMessage(const std::string& programDir);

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
