// When two blog addresses are the same blog, for the no-duplicates rule.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/app/BlogList.h"

namespace pingtide {

// The URL with ASCII letters made small and one trailing '/' dropped.
std::string BlogUrlKey(const std::string& url);

// Same blog: equal ignoring ASCII case and one trailing '/'.
bool SameBlogUrl(const std::string& a, const std::string& b);

// The position of the first blog in blogs that is the same blog as url.
std::optional<size_t> FindSameBlog(const std::vector<BlogEntry>& blogs, const std::string& url);

// Whether the blog list of programDir holds the same blog as url.
bool IsBlogInList(const std::string& programDir, const std::string& url);

enum class AddBlogOutcome { kAdded, kAlreadyInList, kNotWritten };

struct AddBlogResult {
    AddBlogOutcome outcome = AddBlogOutcome::kNotWritten;
    size_t existing = 0;  // kAlreadyInList: the position of the same blog
    std::string why;      // kNotWritten: the reason
};

// Appends the blog unless the list as it stands now holds the same blog,
// holding the list's lock over both, so two programs adding the same blog at
// once add it once.
AddBlogResult AddBlogIfNew(const std::string& programDir, const std::string& url, const std::string& title);

// Drops every blog whose URL is the same blog as an earlier one, so that a
// list with duplicates pings each once.
void KeepDistinctBlogs(std::vector<BlogEntry>& blogs);

// "The blog URL is already in the list." and the URL.
std::string AlreadyInListMessage(const std::string& url);

// "Imported 12 blogs; 3 were already in the list." (the second half only when some were).
std::string ImportSummaryLine(size_t imported, size_t alreadyInList);

}  // namespace pingtide
