// Whether a blog has news: its feed (or, without one, its page) fetched
// with a conditional GET and compared with what the last check stored.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/app/BlogData.h"
#include "core/app/BlogList.h"
#include "core/feed/NewsState.h"
#include "core/net/TransportLimits.h"

namespace pingtide {

// At most this many addresses are handed to IndexNow engines per blog.
inline constexpr std::size_t kMaxIndexNowUrls = 10000;

struct NewsCheck {
    bool hasNews = false;
    bool firstCheck = false;  // nothing was stored for the blog: that counts as news
    bool failed = false;
    std::string reason;                 // why it failed: "feed http://...: not XML (...)"
    bool fromFeed = false;              // the feed was read, not the page
    bool notModified = false;           // the server answered 304
    std::vector<std::string> newLinks;  // the new items' links, as absolute addresses
    // For IndexNow engines, when there is news: the blog's URL, then the new
    // items' links on the blog's host; the blog's URL alone on a first check.
    std::vector<std::string> indexNowUrls;
    // What to store for the blog; on a failure, what was stored (nothing is lost).
    NewsState state;
};

// Checks one blog (data.feed, when set, is its feed). Never stores anything:
// CommitNewsState does, so that a check can be made without it. now: the
// time to note as the last news (UTC, ISO 8601); "" takes the clock's.
NewsCheck CheckBlogForNews(const BlogEntry& blog, const BlogData& data, const std::optional<NewsState>& stored,
                           const TransportLimits& limits = {}, const std::string& now = {});

// The blog's URL, then those of links on its host, each once: at most
// kMaxIndexNowUrls addresses for IndexNow.
std::vector<std::string> IndexNowUrls(const std::string& blogUrl, const std::vector<std::string>& links);

// The SHA-256 of bytes in lower-case hex.
std::string Sha256Hex(const std::string& bytes);

}  // namespace pingtide
