/*
 * Reduces each blog URL to a key and treats two blogs as the same when their keys are equal.
 * Lookup, adding and thinning out all compare by that key, so a change to it shifts them together.
 * Nothing is cached: the functions that take a directory load the list again on each call.
 */
#include "core/app/BlogRules.h"

#include <unordered_set>

#include "core/app/BlogList.h"
#include "core/app/ListLock.h"
#include "core/app/Text.h"

namespace pingtide {

std::string BlogUrlKey(const std::string& url) {
    std::string key = AsciiLower(url);
    if (!key.empty() && key.back() == '/') key.pop_back();
    return key;
}

bool SameBlogUrl(const std::string& a, const std::string& b) { return BlogUrlKey(a) == BlogUrlKey(b); }

std::optional<size_t> FindSameBlog(const std::vector<BlogEntry>& blogs, const std::string& url) {
    const std::string key = BlogUrlKey(url);
    for (size_t i = 0; i < blogs.size(); ++i)
        if (BlogUrlKey(blogs[i].url) == key) return i;
    return std::nullopt;
}

bool IsBlogInList(const std::string& programDir, const std::string& url) {
    return FindSameBlog(LoadBlogs(programDir), url).has_value();
}

AddBlogResult AddBlogIfNew(const std::string& programDir, const std::string& url, const std::string& title) {
    // Must come before LoadBlogs and last past AppendBlog; otherwise another program could add the
    // same blog between the check and the write.
    ListLock lock(programDir, kBlogListFile);
    AddBlogResult result;
    if (const std::optional<size_t> at = FindSameBlog(LoadBlogs(programDir), url)) {
        result.outcome = AddBlogOutcome::kAlreadyInList;
        result.existing = *at;
        return result;
    }
    result.outcome =
        AppendBlog(programDir, url, title, &result.why) ? AddBlogOutcome::kAdded : AddBlogOutcome::kNotWritten;
    return result;
}

void KeepDistinctBlogs(std::vector<BlogEntry>& blogs) {
    std::unordered_set<std::string> seen;
    std::vector<BlogEntry> kept;
    for (BlogEntry& blog : blogs) {
        // insert reports true for the first blog with a key, so that one's spelling, title and
        // place survive.
        if (seen.insert(BlogUrlKey(blog.url)).second) kept.push_back(std::move(blog));
    }
    blogs = std::move(kept);
}

std::string AlreadyInListMessage(const std::string& url) { return "The blog " + url + " is already in the list."; }

std::string ImportSummaryLine(size_t imported, size_t alreadyInList) {
    std::string line = "Imported " + std::to_string(imported) + (imported == 1 ? " blog" : " blogs");
    if (alreadyInList > 0) {
        line += "; " + std::to_string(alreadyInList) + (alreadyInList == 1 ? " was" : " were") + " already in the list";
    }
    return line + ".";
}

}  // namespace pingtide
