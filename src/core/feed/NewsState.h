// What the last news check of each blog found, kept in news-state.json
// beside blogs.json, keyed by the blog's URL as the list has it.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pingtide {

inline constexpr const char* kNewsStateFile = "news-state.json";
inline constexpr const char* kNewsStateBadFile = "news-state.json.bad";

struct NewsState {
    std::string etag;  // of the feed, or of the page when the blog has no feed
    std::string lastModified;
    std::string bodySha256;             // the page's, in hex, when it sent neither of those
    std::vector<std::string> ids;       // the feed's item ids, as the feed lists them, at most kMaxFeedItems
    std::string lastNews;               // when news was last found (UTC, "2026-12-17T09:30:00Z"); "" never
    std::vector<std::string> newLinks;  // the links of the new items found then

    bool operator==(const NewsState&) const = default;
};

using NewsStateMap = std::map<std::string, NewsState>;  // by blog URL

// The file's text read as a store; nullopt, with why set, for any other text.
std::optional<NewsStateMap> ParseNewsState(const std::string& bytes, std::string* why = nullptr);
std::string SerializeNewsState(const NewsStateMap& states);

struct NewsStateLoad {
    NewsStateMap blogs;
    // Set when news-state.json could not be read: "news-state.json could
    // not be read (REASON); it was moved to news-state.json.bad".
    std::string notice;
};

// Reads news-state.json under the blog list's lock. An unreadable one is
// moved aside and notice says so (unless moveAside is false: a look that
// writes nothing); a missing one is no state yet.
NewsStateLoad LoadNewsState(const std::string& programDir, bool moveAside = true);

// Stores the state of the blog with this URL under the blog list's lock,
// atomically; entries of blogs no longer listed are dropped. False, with why
// set, when it could not be written: the old file stays.
bool CommitNewsState(const std::string& programDir, const std::string& url, const NewsState& state,
                     std::string* why = nullptr, std::string* notice = nullptr);
// The same for several blogs in one write.
bool CommitNewsStates(const std::string& programDir, const NewsStateMap& states, std::string* why = nullptr,
                      std::string* notice = nullptr);

}  // namespace pingtide
