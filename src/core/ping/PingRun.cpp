#include "PingRun.h"

#include <sys/stat.h>

#include <chrono>
#include <unordered_map>

#include "HostPart.h"
#include "ResultPages.h"
#include "app/BlogList.h"
#include "app/BlogRules.h"
#include "app/ProgramDir.h"
#include "net/HttpClient.h"

namespace pingtide {

std::atomic<bool> g_bPingDone{false};
std::atomic<bool> g_bPingCancel{false};
std::atomic<bool> g_bResultsReady{false};

bool IsSkippedEngine(const std::string& engineUrl) {
    return engineUrl.find("lasermemory") != std::string::npos ||
           engineUrl.find("blogrolling") != std::string::npos;
}

namespace {

HistoryRecord ToHistory(const PingRecord& record) {
    HistoryRecord entry;
    entry.time = FormatUtcTime(HistoryClock::now());
    entry.blogUrl = record.blogUrl;
    entry.blogTitle = record.blogTitle;
    entry.engineUrl = record.engineUrl;
    entry.outcome = HistoryOutcomeWord(record.verdict.outcome);
    entry.text = record.verdict.text;
    entry.httpStatus = record.httpStatus;
    entry.durationMs = record.durationMs;
    return entry;
}

// The guard's pings by engine URL and blog key, looked up once per ping.
class HeldBack {
public:
    explicit HeldBack(const std::vector<TooSoonPing>& held) {
        for (const TooSoonPing& ping : held) m_reasons.emplace(Key(ping.blogUrl, ping.engineUrl), ping.reason);
    }
    const std::string* Reason(const std::string& blogUrl, const std::string& engineUrl) const {
        if (m_reasons.empty()) return nullptr;
        const auto it = m_reasons.find(Key(blogUrl, engineUrl));
        return it == m_reasons.end() ? nullptr : &it->second;
    }

private:
    static std::string Key(const std::string& blogUrl, const std::string& engineUrl) {
        return engineUrl + '\n' + BlogUrlKey(blogUrl);
    }
    std::unordered_map<std::string, std::string> m_reasons;
};

}  // namespace

PingRunSummary PingWorker(const PingRunParams& params) {
    PingRunSummary summary;
    IPingProgress* progress = params.progress;
    g_bResultsReady = false;

    const std::vector<std::string> engines = LoadPingSites(params.programDir);
    CHttpClient client(params.programDir);
    client.m_nTimeout = params.timeoutMs;

    std::vector<std::string> urls;
    std::vector<std::string> titles;
    summary.blogsLoaded = LoadBlogs(params.programDir, urls, titles,
                                    params.bSelectedOnly ? &params.selectedUrls : nullptr);
    KeepDistinctBlogs(urls, titles);
    HistoryWriter history(params.programDir, params.historyMaxRecords);
    const HeldBack heldBack(params.tooSoon);
    if (!summary.blogsLoaded) {
        progress->HideProgress();
        progress->EmptyBlogList();
        g_bPingDone = true;
        return summary;
    }

    progress->SetRanges(static_cast<int>(urls.size()), static_cast<int>(engines.size()));
    progress->ShowProgress();

    const std::string folder = JoinPath(params.programDir, kResultFolder);
    int counter = 1;
    for (size_t k = 0; k < urls.size() && k < titles.size(); ++k) {
        const std::string& blogUrl = urls[k];
        const std::string& title = titles[k];
        progress->SetBlog(blogUrl);
        progress->StepTotal();
        for (const std::string& engineUrl : engines) {
            // Cancel lets the ping in progress finish; it is tested before every engine.
            if (g_bPingCancel) break;
            progress->StepCurrent();
            if (IsSkippedEngine(engineUrl)) continue;

            PingRecord record;
            record.blogUrl = blogUrl;
            record.blogTitle = title;
            record.engineUrl = engineUrl;
            record.engineHost = HostPart(engineUrl);
            progress->SetEngine(record.engineHost);
            const std::string body = BuildPingRequest(title, blogUrl);
            record.blogHost = HostPart(blogUrl);
            ::mkdir(folder.c_str(), 0755);  // an existing folder is fine
            record.counter = counter++;
            record.pagePath = JoinPath(folder, ResultPageName(record.blogHost, record.counter, record.engineHost));

            if (const std::string* reason = heldBack.Reason(blogUrl, engineUrl)) {
                record.verdict = {PingOutcome::Skipped, *reason};
            } else {
                const auto started = std::chrono::steady_clock::now();
                client.SubmitPing(engineUrl, record.pagePath, body, progress);
                record.durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - started).count();
                record.verdict = ClassifyReply(client.LastExchange());
                record.httpStatus = client.LastExchange().httpStatus;
            }
            record.pageWritten = WriteResultPage(record.pagePath, record.engineHost, blogUrl, record.verdict);
            history.Append(ToHistory(record));

            ++summary.pings;
            if (record.verdict.outcome == PingOutcome::Accepted) ++summary.accepted;
            if (record.verdict.outcome == PingOutcome::Skipped) ++summary.skipped;
            progress->PingFinished(record);
            summary.records.push_back(std::move(record));
        }
    }

    progress->HideProgress();
    g_bResultsReady = true;
    g_bPingDone = true;
    return summary;
}

}  // namespace pingtide
