#include "core/app/BlogData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "core/app/BlogList.h"
#include "core/app/Charset.h"
#include "core/app/ListLock.h"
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

std::string ErrorText(int err) { return std::error_code(err, std::generic_category()).message(); }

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

// A string member, "" when absent or null; false when it is something else.
bool ReadField(const json& entry, const char* name, std::string& out) {
    const auto it = entry.find(name);
    if (it == entry.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

std::optional<json> ParseDocument(const std::string& bytes, std::string& why) {
    json doc;
    try {
        doc = json::parse(bytes);
    } catch (const json::parse_error& e) {
        why = e.byte > bytes.size() ? "not JSON: it ends too early"
                                    : "not JSON: a syntax error at byte " + std::to_string(e.byte);
        return std::nullopt;
    } catch (const json::exception&) {
        // A number too large for any value (1e999) is refused by its own exception.
        why = "not JSON: a number out of range";
        return std::nullopt;
    }
    if (!doc.is_object()) {
        why = "not a JSON object of blogs";
        return std::nullopt;
    }
    for (const auto& [url, entry] : doc.items()) {
        if (!entry.is_object()) {
            why = "the entry of " + url + " is not an object";
            return std::nullopt;
        }
        std::string ignored;
        for (const char* name : {kFeed, kIndexNowKey, kKeyLocation}) {
            if (!ReadField(entry, name, ignored)) {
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
        ReadField(entry, kFeed, data.feed);
        ReadField(entry, kIndexNowKey, data.indexNowKey);
        ReadField(entry, kKeyLocation, data.keyLocation);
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
    const RegularFile file = OpenRegularFile(path, O_RDONLY);
    if (file.fd < 0 && file.error == ENOENT) return result;
    result.kind = ReadResult::kUnreadable;
    if (file.fd < 0) {
        result.reason = file.error != 0 ? ErrorText(file.error) : "it is not a regular file";
        return result;
    }
    std::string bytes;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result.reason = ErrorText(errno);
            ::close(file.fd);
            return result;
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(file.fd);
    std::optional<json> doc = ParseDocument(bytes, result.reason);
    if (!doc) return result;
    result.kind = ReadResult::kRead;
    result.doc = std::move(*doc);
    return result;
}

// Moves an unreadable store aside; the message that says so.
std::string MoveAside(const std::string& programDir, const std::string& reason) {
    const std::string path = JoinPath(programDir, kBlogDataFile);
    const std::string bad = JoinPath(programDir, kBlogDataBadFile);
    int err = ::rename(path.c_str(), bad.c_str()) == 0 ? 0 : errno;
    if (err == EISDIR || err == ENOTDIR || err == ENOTEMPTY || err == EEXIST) {
        // An older blogs.json.bad of another kind is replaced too.
        std::error_code ec;
        std::filesystem::remove_all(bad, ec);
        err = ::rename(path.c_str(), bad.c_str()) == 0 ? 0 : errno;
    }
    if (err != 0) {
        return std::string(kBlogDataFile) + " could not be read (" + reason + "), nor moved to " + kBlogDataBadFile +
               " (" + ErrorText(err) + ")";
    }
    return std::string(kBlogDataFile) + " could not be read (" + reason + "); it was moved to " + kBlogDataBadFile;
}

// The store as it stands: an unreadable one is moved aside (notice says so)
// and reads as empty.
json LoadDocument(const std::string& programDir, bool& exists, std::string* notice) {
    ReadResult read = ReadStore(JoinPath(programDir, kBlogDataFile));
    exists = read.kind == ReadResult::kRead;
    if (read.kind == ReadResult::kUnreadable) SetText(notice, MoveAside(programDir, read.reason));
    return read.doc;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Writes bytes to a temporary file beside path and renames it over path
// once it is on disk: a crash leaves the old file or the new one.
bool WriteAtomically(const std::string& path, const std::string& bytes, std::string* why) {
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        SetText(why, ErrorText(errno));
        return false;
    }
    ::fchmod(fd, 0644);
    int err = 0;
    for (size_t done = 0; done < bytes.size() && err == 0;) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) err = n < 0 ? errno : EIO;
        else done += static_cast<size_t>(n);
    }
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        SetText(why, ErrorText(err));
        return false;
    }
    const int dirFd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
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
    return WriteAtomically(JoinPath(programDir, kBlogDataFile), Serialize(updated), why);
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
    if (kept != read.doc) WriteAtomically(path, Serialize(kept), nullptr);
}

std::string BlogDataNotWrittenMessage(const std::string& programDir, const std::string& why) {
    return "The blogs' feeds and IndexNow keys could not be written to " + JoinPath(programDir, kBlogDataFile) +
           (why.empty() ? "." : ": " + why + ".");
}

}  // namespace pingtide
