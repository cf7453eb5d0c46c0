/*
 * Works out which blogs have news for which engine. Blogs are checked one by one into a list of
 * results, while the history is reduced to the latest acceptance time per engine and blog; one
 * result and one such time together then decide whether a ping is due. Storing and looking up
 * acceptances build the same key, so the engine URL must be spelled as in the history.
 */
#include "core/ping/NewsPlan.h"

#include <algorithm>

#include "core/app/BlogRules.h"

namespace pingtide {

namespace {

std::string AcceptanceKey(const std::string& blogUrl, const std::string& engineUrl) {
    return engineUrl + '\n' + BlogUrlKey(blogUrl);
}

}  // namespace

// blogData is read at the index of its blog without a size check, so it must be at least as long
// as blogs. The result has its full size from the start, so entries after a cancel stay empty.
std::vector<std::optional<NewsCheck>> CheckBlogsForNews(const std::vector<BlogEntry>& blogs,
                                                        const std::vector<BlogData>& blogData,
                                                        const NewsStateMap& stored, const std::atomic<bool>* cancel,
                                                        const std::function<void(std::size_t)>& checked) {
    std::vector<std::optional<NewsCheck>> checks(blogs.size());
    for (std::size_t i = 0; i < blogs.size(); ++i) {
        if (cancel != nullptr && cancel->load()) break;
        const auto it = stored.find(blogs[i].url);
        checks[i] = CheckBlogForNews(blogs[i], blogData[i],
                                     it == stored.end() ? std::nullopt : std::optional<NewsState>(it->second));
        if (checked) checked(i + 1);
    }
    return checks;
}

LastAcceptance::LastAcceptance(const std::vector<HistoryRecord>& history) {
    for (const HistoryRecord& record : history) {
        if (record.outcome != "accepted") continue;
        const auto when = ParseUtcTime(record.time);
        if (!when) continue;
        auto [it, added] = m_last.emplace(AcceptanceKey(record.blogUrl, record.engineUrl), *when);
        // The latest time wins whatever the order of the records: 10:00 followed by 09:00 stays
        // 10:00.
        if (!added && *when > it->second) it->second = *when;
    }
}

std::optional<HistoryClock::time_point> LastAcceptance::Of(const std::string& blogUrl,
                                                           const std::string& engineUrl) const {
    const auto it = m_last.find(AcceptanceKey(blogUrl, engineUrl));
    if (it == m_last.end()) return std::nullopt;
    return it->second;
}

bool NewsDue(const NewsCheck& check, const std::optional<HistoryClock::time_point>& lastAccepted) {
    if (check.failed) return false;
    // News found now is newer than any acceptance so far.
    if (check.hasNews) return true;
    // Without new news the stored time decides; one that cannot be parsed makes nothing due, even
    // for an engine that never accepted the blog.
    const auto news = ParseUtcTime(check.state.lastNews);
    if (!news) return false;
    // Times are whole seconds: an acceptance in the news' own second came after the check.
    return !lastAccepted || *lastAccepted < *news;
}

std::vector<std::string> IndexNowUrlsOfNews(const std::string& blogUrl, const NewsCheck& check) {
    if (check.hasNews) return check.indexNowUrls;
    return IndexNowUrls(blogUrl, check.state.newLinks);
}

}  // namespace pingtide
