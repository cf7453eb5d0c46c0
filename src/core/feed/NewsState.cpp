/*
 * Keeps each blog's last news state in one JSON file. Reading runs from ReadStore through
 * ParseNewsState to ReadEntry, and writing goes through SerializeNewsState. A commit is a read,
 * merge and write of the whole file under the blog list's lock, which LoadNewsState takes as well.
 * LoadLocked takes no lock itself, so its callers must hold one.
 */
#include "core/feed/NewsState.h"

#include <cerrno>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "core/app/BlogList.h"
#include "core/app/Charset.h"
#include "core/app/JsonStore.h"
#include "core/app/ListLock.h"
#include "core/app/ProgramDir.h"
#include "core/feed/FeedReader.h"

namespace pingtide {

namespace {

using json = nlohmann::json;

// A missing or null member counts as an empty list, a member of another type as an error. On
// false, out may already hold some values, so the caller has to discard it, as ReadEntry does.
bool ReadList(const json& entry, const char* name, std::vector<std::string>& out) {
    const auto it = entry.find(name);
    if (it == entry.end() || it->is_null()) return true;
    if (!it->is_array()) return false;
    for (const json& v : *it) {
        if (!v.is_string()) return false;
        out.push_back(v.get<std::string>());
    }
    return true;
}

std::optional<NewsState> ReadEntry(const json& entry) {
    if (!entry.is_object()) return std::nullopt;
    NewsState s;
    if (!ReadTextMember(entry, "etag", s.etag) || !ReadTextMember(entry, "lastModified", s.lastModified) ||
        !ReadTextMember(entry, "bodySha256", s.bodySha256) || !ReadTextMember(entry, "lastNews", s.lastNews) ||
        !ReadList(entry, "ids", s.ids) || !ReadList(entry, "newLinks", s.newLinks))
        return std::nullopt;
    if (s.ids.size() > kMaxFeedItems) s.ids.resize(kMaxFeedItems);
    return s;
}

// A text that is not UTF-8 cannot stand in JSON; it is left out.
void PutText(json& entry, const char* name, const std::string& value) {
    if (!value.empty() && IsValidUtf8(value)) entry[name] = value;
}

void PutList(json& entry, const char* name, const std::vector<std::string>& values) {
    json list = json::array();
    // A value that is not UTF-8 costs only itself, not the list.
    for (const auto& v : values)
        if (IsValidUtf8(v)) list.push_back(v);
    if (!list.empty()) entry[name] = std::move(list);
}

// Missing is kept apart from unreadable, so that a first run starts empty without a notice.
enum class ReadKind { kMissing, kRead, kUnreadable };

ReadKind ReadStore(const std::string& path, NewsStateMap& out, std::string& reason) {
    DataFileRead file = ReadDataFile(path);
    if (file.kind == DataFileRead::Kind::kMissing) return ReadKind::kMissing;
    if (file.kind == DataFileRead::Kind::kUnreadable) {
        reason = std::move(file.reason);
        return ReadKind::kUnreadable;
    }
    std::optional<NewsStateMap> parsed = ParseNewsState(file.bytes, &reason);
    if (!parsed) return ReadKind::kUnreadable;
    // Written only on success: after a failure the caller's map is as it was.
    out = std::move(*parsed);
    return ReadKind::kRead;
}

// The caller must hold the list lock, since an unreadable store may be moved here. A missing or
// unreadable store both give an empty map, and only the second sets notice. With moveAside false
// the file stays where it is and only the text is made.
NewsStateMap LoadLocked(const std::string& programDir, std::string* notice, bool moveAside = true) {
    NewsStateMap blogs;
    std::string reason;
    if (ReadStore(JoinPath(programDir, kNewsStateFile), blogs, reason) == ReadKind::kUnreadable) {
        const std::string text = moveAside ? MoveStoreAside(programDir, kNewsStateFile, kNewsStateBadFile, reason)
                                           : std::string(kNewsStateFile) + " could not be read (" + reason + ")";
        if (notice) *notice = text;
    }
    return blogs;
}

}  // namespace

std::optional<NewsStateMap> ParseNewsState(const std::string& bytes, std::string* why) {
    std::string reason;
    const std::optional<json> doc = ParseStoreObject(bytes, reason);
    if (!doc) {
        if (why) *why = std::move(reason);
        return std::nullopt;
    }
    NewsStateMap blogs;
    for (const auto& [url, entry] : doc->items()) {
        std::optional<NewsState> state = ReadEntry(entry);
        // One bad entry rejects the whole store. Were it skipped, the next commit would write the
        // file back without it and the loss would go unnoticed.
        if (!state) {
            if (why) *why = "the entry of " + url + " is not a news state";
            return std::nullopt;
        }
        blogs[url] = std::move(*state);
    }
    return blogs;
}

std::string SerializeNewsState(const NewsStateMap& states) {
    json doc = json::object();
    for (const auto& [url, s] : states) {
        if (!IsValidUtf8(url)) continue;
        json entry = json::object();
        PutText(entry, "etag", s.etag);
        PutText(entry, "lastModified", s.lastModified);
        PutText(entry, "bodySha256", s.bodySha256);
        PutText(entry, "lastNews", s.lastNews);
        PutList(entry, "ids", s.ids);
        PutList(entry, "newLinks", s.newLinks);
        // A blog checked once is remembered even when the check found nothing to keep.
        doc[url] = std::move(entry);
    }
    // Indented by two, with UTF-8 characters written as they are. The replace handler keeps dump
    // from throwing on a malformed string.
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

NewsStateLoad LoadNewsState(const std::string& programDir, bool moveAside) {
    ListLock lock(programDir, kBlogListFile);
    NewsStateLoad load;
    load.blogs = LoadLocked(programDir, &load.notice, moveAside);
    return load;
}

bool CommitNewsState(const std::string& programDir, const std::string& url, const NewsState& state, std::string* why,
                     std::string* notice) {
    return CommitNewsStates(programDir, NewsStateMap{{url, state}}, why, notice);
}

bool CommitNewsStates(const std::string& programDir, const NewsStateMap& states, std::string* why,
                      std::string* notice) {
    // Held from the load to the write: if it were released in between, another commit's states
    // could be overwritten by this older copy.
    ListLock lock(programDir, kBlogListFile);
    NewsStateMap blogs = LoadLocked(programDir, notice);
    for (const auto& [url, state] : states) blogs[url] = state;
    std::set<std::string> listed;
    ForEachBlogUrl(programDir, [&](const std::string& u) { listed.insert(u); });
    // Dropping comes after the merge, so a blog taken off the list while it was being checked is
    // not brought back by its new state. URLs must match the list's exactly, and a state for an
    // unlisted one vanishes without making the call fail.
    std::erase_if(blogs, [&](const auto& item) { return !listed.contains(item.first); });
    return WriteFileAtomically(JoinPath(programDir, kNewsStateFile), SerializeNewsState(blogs), why);
}

}  // namespace pingtide
