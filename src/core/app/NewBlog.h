// The checks of a new blog's address and title and the messages the user
// sees for them: one set of rules for the Add Blog window, the title look-up,
// the command line and the import.
#pragma once
#include <string>

namespace pingtide {

inline constexpr const char* kMsgEnterBlogUrl = "Please enter a blog URL.";
inline constexpr const char* kMsgEnterBlogTitle = "Please enter the blog Title.";
inline constexpr const char* kMsgNotRssFeed =
    "The blog URL must be an actual blog web page and not an RSS feed.\n"
    "For example: http://www.example.com/myblog/index.html";
inline constexpr const char* kMsgUrlHasSpace =
    "The blog URL must not contain spaces (a space in an address is written %20).";
inline constexpr const char* kMsgUrlHasControl =
    "The blog URL must not contain control characters such as a tab or a line break.";
inline constexpr const char* kMsgUrlTooLong = "The blog URL is too long: a blog URL can have at most 998 bytes.";
inline constexpr const char* kMsgUrlHasCredentials =
    "The blog URL must not contain a user name or password: every engine pinged would publish it with the "
    "blog's address.";

// "Error while downloading <url>\n\nPlease enter your blog title manually."
std::string DownloadErrorMessage(const std::string& url);

// The address as the user means it: white space around it dropped, and
// "http://" in front when it names no scheme and reads as a host (with a
// port, if any) and a path, as an engine's address gets. An address that is
// empty after trimming stays empty.
std::string NormalizeBlogUrl(const std::string& typed);

// At least 7 characters and "http" somewhere, in any letter case, and fit
// for a list line as it is (IsOneLineUrl: no white space or control characters).
bool PassesUrlCheck(const std::string& url);

// ".xml" anywhere, in any letter case: a feed, not a blog page.
bool LooksLikeRssFeed(const std::string& url);

// A user name or password in the address (libcurl's reading of it).
bool HasUserInfo(const std::string& url);

enum class NewBlogProblem {
    kNone,
    kBadUrl,         // not a blog URL at all (the URL check)
    kUrlHasControl,  // would break the list's lines
    kUrlHasSpace,
    kUrlTooLong,         // longer than a list line can hold
    kUrlHasCredentials,  // the engines would publish them
    kNoTitle,
    kRssFeed,
};

// What is wrong with an address for a new blog, in this order: the URL
// check, control characters, spaces, length, user information.
NewBlogProblem CheckBlogUrl(const std::string& url);

// The checks made when a new blog is confirmed, in their order: the address
// (CheckBlogUrl), a title present, no feed address. (A missing title should
// be looked up with LookUpPageTitle before this is asked.)
NewBlogProblem CheckNewBlog(const std::string& url, const std::string& title);

// The message the user sees for a problem ("" for kNone).
std::string NewBlogMessage(NewBlogProblem problem);

}  // namespace pingtide
