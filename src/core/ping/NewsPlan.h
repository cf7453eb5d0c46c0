// A run that pings only blogs with news: every blog is checked first, and a
// blog goes to an engine only while that engine has not accepted its latest
// news.
#pragma once
#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/app/BlogData.h"
#include "core/app/BlogList.h"
#include "core/feed/NewsCheck.h"
#include "core/feed/NewsState.h"
#include "core/ping/History.h"

namespace pingtide {

// Checks the blogs one after the other (page downloads run one at a time;
// blogData and the result run parallel to blogs). A blog left unchecked
// because cancel became true is none. checked gets the number checked so
// far after each.
std::vector<std::optional<NewsCheck>> CheckBlogsForNews(const std::vector<BlogEntry>& blogs,
                                                        const std::vector<BlogData>& blogData,
                                                        const NewsStateMap& stored,
                                                        const std::atomic<bool>* cancel = nullptr,
                                                        const std::function<void(std::size_t)>& checked = {});

// When each engine last accepted each blog, read once from the history.
class LastAcceptance {
public:
    explicit LastAcceptance(const std::vector<HistoryRecord>& history);
    // engineUrl as the history has it: without user name and password.
    std::optional<HistoryClock::time_point> Of(const std::string& blogUrl, const std::string& engineUrl) const;

private:
    std::unordered_map<std::string, HistoryClock::time_point> m_last;
};

// Whether a checked blog goes to an engine: it has news now, or its last
// news is newer than the engine's last acceptance of it (an engine that
// failed then is asked again; one that accepted waits for more news).
bool NewsDue(const NewsCheck& check, const std::optional<HistoryClock::time_point>& lastAccepted);

// What an IndexNow engine gets for a checked blog: the news found now, or
// the links of the last news when an engine has still to accept it.
std::vector<std::string> IndexNowUrlsOfNews(const std::string& blogUrl, const NewsCheck& check);

}  // namespace pingtide
