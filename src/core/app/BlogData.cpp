#include "core/app/BlogData.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "core/app/BlogList.h"
#include "core/app/JsonStore.h"
#include "core/app/Charset.h"
#include "core/app/ListLock.h"
#include "core/app/ListText.h"
#include "core/app/ProgramDir.h"

namespace pingtide {

namespace {

using json = nlohmann::json;

constexpr const char* kFeed = "feed";
constexpr const char* kIndexNowKey = "indexnowKey";
constexpr const char* kKeyLocation = "keyLocation";

// Members of a blog's object that other versions may add are kept, but a
// value nested deeper than this is no store of ours (and writing it back
// would take a stack as deep).
constexpr size_t kMaxDepth = 64;

void SetText(std::string* out, const std::string& text) {
    if (out) *out = text;
}

bool NestsTooDeep(const json& value) {
    std::vector<std::pair<const json*, size_t>> pending{{&value, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured()) continue;
        if (depth >= kMaxDepth) return true;
        for (const json& child : *node) pending.push_back({&child, depth + 1});
    }
    return false;
}

std::optional<json> ParseDocument(const std::string& bytes, std::string& why) {
    std::optional<json> doc = ParseStoreObject(bytes, why);
    if (!doc) return std::nullopt;
    for (const auto& [url, entry] : doc->items()) {
        if (!entry.is_object()) {
            why = "the entry of " + url + " is not an object";
            return std::nullopt;
        }
        std::string ignored;
        for (const char* name : {kFeed, kIndexNowKey, kKeyLocation}) {
            if (!ReadTextMember(entry, name, ignored)) {
                why = "the " + std::string(name) + " of " + url + " is not text";
                return std::nullopt;
            }
        }
        if (NestsTooDeep(entry)) {
            why = "the entry of " + url + " is nested too deeply";
            return std::nullopt;
        }
    }
    return doc;
}

BlogDataMap ToMap(const json& doc) {
    BlogDataMap blogs;
    for (const auto& [url, entry] : doc.items()) {
        BlogData data;
        ReadTextMember(entry, kFeed, data.feed);
        ReadTextMember(entry, kIndexNowKey, data.indexNowKey);
        ReadTextMember(entry, kKeyLocation, data.keyLocation);
        blogs[url] = data;
    }
    return blogs;
}

std::string Serialize(const json& doc) {
    // Every text that goes in is UTF-8 (a URL that is not has no entry); the
    // replacement only keeps a mistake from throwing.
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// Sets or clears one known member of a blog's object.
void PutField(json& entry, const char* name, const std::string& value) {
    if (value.empty()) entry.erase(name);
    else entry[name] = value;
}

// doc with blogs in place of its known members. Blogs without an entry in
// blogs lose theirs; members this version does not know stay.
json Merge(const json& doc, const BlogDataMap& blogs) {
    json out = json::object();
    for (const auto& [url, data] : blogs) {
        if (!IsValidUtf8(url)) continue;  // a JSON name is text
        json entry = json::object();
        if (const auto it = doc.find(url); it != doc.end()) entry = *it;
        PutField(entry, kFeed, data.feed);
        PutField(entry, kIndexNowKey, data.indexNowKey);
        PutField(entry, kKeyLocation, data.keyLocation);
        if (!entry.empty()) out[url] = std::move(entry);
    }
    return out;
}

struct ReadResult {
    enum Kind { kMissing, kRead, kUnreadable } kind = kMissing;
    json doc = json::object();
    std::string reason;  // kUnreadable
};

ReadResult ReadStore(const std::string& path) {
    ReadResult result;
    DataFileRead file = ReadDataFile(path);
    if (file.kind == DataFileRead::Kind::kMissing) return result;
    result.kind = ReadResult::kUnreadable;
    if (file.kind == DataFileRead::Kind::kUnreadable) {
        result.reason = std::move(file.reason);
        return result;
    }
    std::optional<json> doc = ParseDocument(file.bytes, result.reason);
    if (!doc) return result;
    result.kind = ReadResult::kRead;
    result.doc = std::move(*doc);
    return result;
}

// The store as it stands: an unreadable one is moved aside (notice says so)
// and reads as empty.
json LoadDocument(const std::string& programDir, bool& exists, std::string* notice) {
    ReadResult read = ReadStore(JoinPath(programDir, kBlogDataFile));
    exists = read.kind == ReadResult::kRead;
    if (read.kind == ReadResult::kUnreadable)
        SetText(notice, MoveStoreAside(programDir, kBlogDataFile, kBlogDataBadFile, read.reason));
    return read.doc;
}

std::set<std::string> ListedUrls(const std::string& programDir) {
    std::set<std::string> urls;
    ForEachBlogUrl(programDir, [&](const std::string& url) { urls.insert(url); });
    return urls;
}

}  // namespace

std::optional<ParsedBlogData> ParseBlogData(const std::string& bytes, std::string* why) {
    std::string reason;
    std::optional<json> doc = ParseDocument(bytes, reason);
    if (!doc) {
        SetText(why, reason);
        return std::nullopt;
    }
    // The store as it would be written: an entry with no member goes.
    const json kept = Merge(*doc, ToMap(*doc));
    ParsedBlogData parsed;
    parsed.blogs = ToMap(kept);
    parsed.text = Serialize(kept);
    return parsed;
}

BlogDataLoad LoadBlogData(const std::string& programDir) {
    ListLock lock(programDir, kBlogListFile);
    BlogDataLoad load;
    bool exists = false;
    load.blogs = ToMap(LoadDocument(programDir, exists, &load.notice));
    return load;
}

bool UpdateBlogData(const std::string& programDir, const std::function<void(BlogDataMap&)>& change, std::string* why,
                    std::string* notice) {
    ListLock lock(programDir, kBlogListFile);
    bool exists = false;
    const json doc = LoadDocument(programDir, exists, notice);
    BlogDataMap blogs = ToMap(doc);
    change(blogs);
    const std::set<std::string> listed = ListedUrls(programDir);
    // An entry left with no member at all goes with Merge.
    std::erase_if(blogs, [&](const auto& item) { return !listed.contains(item.first); });
    const json updated = Merge(doc, blogs);
    if (updated == doc && (exists || updated.empty())) return true;  // nothing to write
    return WriteFileAtomically(JoinPath(programDir, kBlogDataFile), Serialize(updated), why);
}

bool SetBlogData(const std::string& programDir, const std::string& url, const BlogData& data, std::string* why,
                 std::string* notice) {
    if (!data.Empty() && !IsValidUtf8(url)) {
        SetText(why, "the blog's URL is not UTF-8 text");
        return false;
    }
    return UpdateBlogData(
        programDir, [&](BlogDataMap& blogs) { blogs[url] = data; }, why, notice);
}

void ForgetRemovedBlogData(const std::string& programDir) {
    ListLock lock(programDir, kBlogListFile);
    const std::string path = JoinPath(programDir, kBlogDataFile);
    ReadResult read = ReadStore(path);
    if (read.kind != ReadResult::kRead) return;
    const std::set<std::string> listed = ListedUrls(programDir);
    json kept = json::object();
    for (auto& [url, entry] : read.doc.items())
        if (listed.contains(url)) kept[url] = entry;
    if (kept != read.doc) WriteFileAtomically(path, Serialize(kept), nullptr);
}

std::string BlogDataNotWrittenMessage(const std::string& programDir, const std::string& why) {
    return "The blogs' feeds and IndexNow keys could not be written to " + JoinPath(programDir, kBlogDataFile) +
           (why.empty() ? "." : ": " + why + ".");
}

std::string BadFeedUrlText(const std::string& typed) {
    return "The feed URL must be an http or https address: " + OneLineText(typed);
}

std::string RefusedKeyText(const std::string& problem) { return "The IndexNow key is refused: " + problem + "."; }

std::string BadKeyLocationText(const std::string& typed) {
    return "The key location must be an http or https address: " + OneLineText(typed);
}

}  // namespace pingtide
