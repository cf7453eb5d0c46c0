/*
 * Decides whether a blog has something new by fetching its feed, or its page when it has none, and
 * comparing the answer with the stored state. A feed is judged by its item ids, a page by its
 * validators or else by a hash of its body. CheckBlogForNews builds the next state apart from the
 * stored one and puts it into the result only at the end, so a failure or a 304 hands back what
 * was stored. Storing the result is left to the caller.
 */
#include "core/feed/NewsCheck.h"

#include <openssl/evp.h>

#include <ctime>
#include <unordered_set>

#include "core/app/FeedLink.h"
#include "core/app/Text.h"
#include "core/feed/FeedReader.h"
#include "core/net/PageDownload.h"
#include "core/net/Url.h"

namespace pingtide {

namespace {

std::string UtcNow() {
    // gmtime_r fills a local tm, where gmtime would share one buffer between threads.
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::string HostOf(const std::string& url) {
    auto parsed = ParseUrl(WithDefaultScheme(url));
    return parsed ? parsed->host : std::string();
}

// A header value from outside goes back out only on one line.
bool FitsHeader(const std::string& value) {
    // Read as unsigned, bytes from 0x80 up pass; as signed chars they would be negative and fall
    // below 0x20.
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7F) return false;
    return !value.empty();
}

}  // namespace

std::string Sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1) return {};
    return LowerHex(digest, size);
}

std::vector<std::string> IndexNowUrls(const std::string& blogUrl, const std::vector<std::string>& links) {
    std::vector<std::string> urls{WithDefaultScheme(blogUrl)};
    const std::string host = HostOf(blogUrl);
    // Starts with the blog's own URL, so a link back to it is not listed twice. The limit below
    // counts that URL too.
    std::unordered_set<std::string> listed(urls.begin(), urls.end());
    for (const std::string& link : links) {
        if (urls.size() >= kMaxIndexNowUrls) break;
        // An unparsable address has the host "", so without the empty test two such addresses
        // would count as one host.
        if (!host.empty() && HostOf(link) == host && listed.insert(link).second) urls.push_back(link);
    }
    return urls;
}

NewsCheck CheckBlogForNews(const BlogEntry& blog, const BlogData& data, const std::optional<NewsState>& stored,
                           const TransportLimits& limits, const std::string& now) {
    NewsCheck check;
    check.fromFeed = !data.feed.empty();
    check.firstCheck = !stored;
    if (stored) check.state = *stored;
    const std::string what = (check.fromFeed ? "feed " : "page ") + (check.fromFeed ? data.feed : blog.url);
    auto fail = [&](const std::string& why) {
        check.failed = true;
        check.reason = what + ": " + why;
        return check;
    };

    PageRequest request(check.fromFeed ? data.feed : blog.url);
    request.limits = limits;
    if (stored && FitsHeader(stored->etag)) request.extraHeaders.push_back("If-None-Match: " + stored->etag);
    if (stored && FitsHeader(stored->lastModified))
        request.extraHeaders.push_back("If-Modified-Since: " + stored->lastModified);
    PageResult page = DownloadPage(request);
    if (!page.lines) return fail(page.error.empty() ? "it could not be fetched" : page.error);
    // A cut-off body is refused even with status 200: its shortened item list or hash would
    // otherwise become the next state.
    if (!page.complete) return fail(page.error.empty() ? "it ended early" : page.error);
    if (page.status == 304 && stored) {
        check.notModified = true;
        return check;
    }
    if (page.status != 200) return fail("the server answered HTTP " + std::to_string(page.status));

    NewsState next;
    next.etag = page.etag;
    next.lastModified = page.lastModified;
    next.lastNews = stored ? stored->lastNews : std::string();
    next.newLinks = stored ? stored->newLinks : std::vector<std::string>();
    std::vector<std::string> newLinks;
    if (check.fromFeed) {
        const FeedRead feed = ReadFeed(page.body);
        if (!feed.ok) return fail(feed.error);
        std::unordered_set<std::string> seen;
        if (stored) seen.insert(stored->ids.begin(), stored->ids.end());
        for (const FeedItem& item : feed.items) {
            // Every id is noted, new or not, so the next state mirrors the feed as it is now. With
            // a, b stored and c, a in the feed, c is news and b is forgotten; should b return
            // later, it counts as new.
            next.ids.push_back(item.id);
            if (!stored || seen.contains(item.id)) continue;
            check.hasNews = true;
            const std::string link = ResolveFeedUrl(item.link, page.url);
            if (!link.empty()) newLinks.push_back(link);
        }
    } else {
        next.bodySha256 = Sha256Hex(page.body);
        if (stored) {
            // Validators in the new answer outrank the hash: a changed ETag is news even over the
            // same body. The hash is kept regardless, for a later answer that comes without them.
            const bool validators = !page.etag.empty() || !page.lastModified.empty();
            check.hasNews = validators ? (page.etag != stored->etag || page.lastModified != stored->lastModified)
                                       : next.bodySha256 != stored->bodySha256;
        }
    }
    if (!stored) check.hasNews = true;
    if (check.hasNews) {
        next.lastNews = now.empty() ? UtcNow() : now;
        next.newLinks = newLinks;
        check.newLinks = newLinks;
        // A first check names the blog alone: its old posts are no news.
        check.indexNowUrls = IndexNowUrls(blog.url, newLinks);
    }
    check.state = std::move(next);
    return check;
}

}  // namespace pingtide
