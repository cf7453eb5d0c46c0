#include "core/ping/NewsPlan.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/app/BlogRules.h"

namespace pingtide {

namespace {

std::string AcceptanceKey(const std::string& blogUrl, const std::string& engineUrl) {
    return engineUrl + '\n' + BlogUrlKey(blogUrl);
}

}  // namespace

std::vector<std::optional<NewsCheck>> CheckBlogsForNews(const std::vector<BlogEntry>& blogs,
                                                        const std::vector<BlogData>& blogData,
                                                        const NewsStateMap& stored, int jobs,
                                                        const std::atomic<bool>* cancel,
                                                        const std::function<void(std::size_t)>& checked) {
    std::vector<std::optional<NewsCheck>> checks(blogs.size());
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;   // the next blog to take
    std::size_t ended = 0;  // checks ended, or passed over after a cancel
    auto stopped = [&] { return cancel != nullptr && cancel->load(); };

    auto worker = [&] {
        for (;;) {
            std::size_t i = 0;
            {
                std::lock_guard<std::mutex> hold(mutex);
                if (next >= blogs.size()) return;
                i = next++;
            }
            std::optional<NewsCheck> check;
            if (!stopped()) {
                const auto it = stored.find(blogs[i].url);
                check = CheckBlogForNews(blogs[i], blogData[i],
                                         it == stored.end() ? std::nullopt : std::optional<NewsState>(it->second));
            }
            std::lock_guard<std::mutex> hold(mutex);
            checks[i] = std::move(check);
            ++ended;
            changed.notify_all();
        }
    };

    const std::size_t threads = std::min<std::size_t>(blogs.size(), static_cast<std::size_t>(std::clamp(jobs, 1, 16)));
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(worker);
    {
        std::unique_lock<std::mutex> hold(mutex);
        std::size_t told = 0;
        while (told < blogs.size()) {
            changed.wait(hold, [&] { return ended > told; });
            told = ended;
            if (checked) {
                hold.unlock();
                checked(told);
                hold.lock();
            }
        }
    }
    for (std::thread& thread : pool) thread.join();
    return checks;
}

LastAcceptance::LastAcceptance(const std::vector<HistoryRecord>& history) {
    for (const HistoryRecord& record : history) {
        if (record.outcome != "accepted") continue;
        const auto when = ParseUtcTime(record.time);
        if (!when) continue;
        auto [it, added] = m_last.emplace(AcceptanceKey(record.blogUrl, record.engineUrl), *when);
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
