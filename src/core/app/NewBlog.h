// The checks of a new blog's address and title and the messages the user
// sees for them: one set of rules for the Add Blog window, the title look-up
// and the command line.
#pragma once
#include <string>

namespace pingtide {

inline constexpr const char* kMsgEnterBlogUrl = "Please enter a blog URL.";
inline constexpr const char* kMsgEnterBlogTitle = "Please enter the blog Title.";
inline constexpr const char* kMsgNotRssFeed =
    "The blog URL must be an actual blog web page and not an RSS feed.\n"
    "For example: http://www.example.com/myblog/index.html";

// "Error while downloading <url>\n\nPlease enter your blog title manually."
std::string DownloadErrorMessage(const std::string& url);

// At least 7 characters and "http" somewhere, in any letter case, and fit
// for a list line as it is (IsOneLineUrl: no white space or control characters).
bool PassesUrlCheck(const std::string& url);

// ".xml" anywhere, in any letter case: a feed, not a blog page.
bool LooksLikeRssFeed(const std::string& url);

enum class NewBlogProblem { kNone, kBadUrl, kNoTitle, kRssFeed };

// The checks made when a new blog is confirmed, in their order: the URL
// check, a title present, no feed address. (A missing title should be looked
// up with LookUpPageTitle before this is asked.)
NewBlogProblem CheckNewBlog(const std::string& url, const std::string& title);

// The message the user sees for a problem ("" for kNone).
std::string NewBlogMessage(NewBlogProblem problem);

}  // namespace pingtide
