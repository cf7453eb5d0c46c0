// What a blog holds beyond its URL and title (its feed, its IndexNow key and
// where that key is published), kept in blogs.json beside the blog list,
// keyed by the blog's URL as the list has it. The blog list itself is never
// touched here.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace pingtide {

inline constexpr const char* kBlogDataFile = "blogs.json";
inline constexpr const char* kBlogDataBadFile = "blogs.json.bad";

// "" where a value is not set.
struct BlogData {
    std::string feed;
    std::string indexNowKey;
    std::string keyLocation;

    bool Empty() const { return feed.empty() && indexNowKey.empty() && keyLocation.empty(); }
    bool operator==(const BlogData&) const = default;
};

using BlogDataMap = std::map<std::string, BlogData>;  // by blog URL

// The file's text read as a store: a JSON object whose members are objects
// (one per blog) whose "feed", "indexnowKey" and "keyLocation" are strings
// or null. Other members of a blog's object are kept as they are; an object
// with no member is dropped. nullopt, with why set, for any other text.
struct ParsedBlogData {
    BlogDataMap blogs;
    std::string text;  // the document again, as SerializeBlogData writes it
};
std::optional<ParsedBlogData> ParseBlogData(const std::string& bytes, std::string* why = nullptr);

struct BlogDataLoad {
    BlogDataMap blogs;
    // Set when blogs.json could not be read: "blogs.json could not be read
    // (REASON); it was moved to blogs.json.bad". The blogs then have no
    // extra data.
    std::string notice;
};

// Reads blogs.json under the blog list's lock. An unreadable one (not JSON,
// another shape, not a regular file) is moved aside to blogs.json.bad
// (replacing an older one) and notice says so. A missing one is no store yet.
BlogDataLoad LoadBlogData(const std::string& programDir);

// Changes the store under the blog list's lock: change gets the blogs' data
// as it stands and edits it; entries left with no member, and those of
// blogs that are no longer in the list, are dropped. The file is written atomically
// (a temporary file beside it, then a rename) and only when something
// changed. False, with why set, when it could not be written: the old file
// stays. notice as LoadBlogData's.
bool UpdateBlogData(const std::string& programDir, const std::function<void(BlogDataMap&)>& change,
                    std::string* why = nullptr, std::string* notice = nullptr);

// Puts data in place of what the blog with this URL held ("" values unset).
bool SetBlogData(const std::string& programDir, const std::string& url, const BlogData& data,
                 std::string* why = nullptr, std::string* notice = nullptr);

// After blogs left the list: drops the entries of URLs the list no longer
// holds. A blogs.json that cannot be read is left as it is (whoever reads
// it next says so). Best effort: an entry that stays is dropped by the next
// change, and a blog added again starts from its own data.
void ForgetRemovedBlogData(const std::string& programDir);

// Why a typed feed address, IndexNow key or key location is refused, for
// the window and the command line alike.
// "The feed URL must be an http or https address: <typed>"
std::string BadFeedUrlText(const std::string& typed);
// "The IndexNow key is refused: <problem>."
std::string RefusedKeyText(const std::string& problem);
// "The key location must be an http or https address: <typed>"
std::string BadKeyLocationText(const std::string& typed);

// "The blogs' feeds and IndexNow keys could not be written to <dir>/blogs.json: ..."
std::string BlogDataNotWrittenMessage(const std::string& programDir, const std::string& why = {});

}  // namespace pingtide
