// Planning a ping run: which pings, in which order, on which lane, and which
// the too-soon guard holds back. Nothing is sent here.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/app/BlogData.h"
#include "core/app/BlogList.h"
#include "core/app/EngineList.h"
#include "core/ping/TooSoonGuard.h"

namespace pingtide {

// An engine of the run, as its pings use it.
struct PlannedEngine {
    std::string url;       // as listed: the requests go here
    std::string shownUrl;  // without user name and password: pages, history, lines
    std::string host;      // "To:" and the page names
    std::size_t lane = 0;  // engines on one server share a lane: one request at a time
    EngineKind kind = EngineKind::XmlRpc;
};

// One ping of the run: a blog to an engine.
struct PlannedPing {
    std::size_t blog = 0;    // into PingPlan::blogs
    std::size_t engine = 0;  // into PingPlan::engines
    // Its place in the order blogs x engines, from 1: names its page,
    // whatever order the pings end in.
    int counter = 0;
    bool heldBack = false;       // not sent: the too-soon guard holds it back
    std::string heldBackReason;  // why, for its page
};

struct PingPlan {
    std::vector<BlogEntry> blogs;    // each URL once
    std::vector<BlogData> blogData;  // per blog: its feed and IndexNow key ("" when none)
    // Per blog, what an IndexNow request carries for it: its URL unless a
    // news check found more.
    std::vector<std::vector<std::string>> indexNowUrls;
    std::vector<PlannedEngine> engines;
    std::size_t lanes = 0;
    std::vector<PlannedPing> pings;  // by counter
    std::vector<int> pingsOfBlog;    // per blog
};

// Engines the run passes over by name.
bool IsSkippedEngine(const std::string& engineUrl);

// Every blog to every engine not passed over by name nor of an unknown kind
// (such a line takes no counter); a ping the guard found (FindTooSoonPings)
// is planned held back. Its engine URL is the line's URL part. When wanted
// is given, only the pings it wants are planned (the others take no counter).
using WantedPing = std::function<bool(std::size_t blog, const EngineLine& engine)>;
PingPlan PlanPingRun(std::vector<BlogEntry> blogs, const std::vector<EngineLine>& engines,
                     const std::vector<TooSoonPing>& tooSoon, const WantedPing& wanted = {});
// The same with the lines of pingsites.txt as they are read.
PingPlan PlanPingRun(std::vector<BlogEntry> blogs, const std::vector<std::string>& lines,
                     const std::vector<TooSoonPing>& tooSoon);

}  // namespace pingtide
