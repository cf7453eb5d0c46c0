/*
 * Turns the answer to one planned ping into a record and writes it out twice, first as a result
 * page and then as a history entry. Blog and engine details come from the plan, the verdict and
 * timings from the answer. A write that reports failure does not end the work; it shows in the
 * flags of the returned record.
 */
#include "core/ping/PingRecorder.h"

#include <sys/stat.h>

#include "core/app/ProgramDir.h"
#include "core/ping/HostPart.h"
#include "core/ping/ResultPages.h"
#include "core/ping/TooSoonGuard.h"

namespace pingtide {
namespace {

// The entry's time is taken here, when the ping is recorded, not when it was sent.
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
    entry.until = record.retryUntil;
    entry.kind = KindName(record.engineKind);
    return entry;
}

}  // namespace

PingRecorder::PingRecorder(const std::string& programDir, std::size_t historyMaxRecords)
    : m_folder(JoinPath(programDir, kResultFolder)), m_history(programDir, historyMaxRecords) {}

// mkdir creates only the last folder of the path, so programDir must exist already.
void PingRecorder::MakePageFolder() { ::mkdir(m_folder.c_str(), 0755); }

// The ping must come from this plan: its blog and engine indexes are used unchecked.
PingRecord PingRecorder::Record(const PingPlan& plan, const PlannedPing& ping, PingAnswer answer) {
    const BlogEntry& blog = plan.blogs[ping.blog];
    const PlannedEngine& engine = plan.engines[ping.engine];
    PingRecord record;
    record.counter = ping.counter;
    record.blogUrl = blog.url;
    record.blogTitle = blog.title;
    record.httpStatus = answer.httpStatus;
    record.durationMs = answer.durationMs;
    record.blogHost = HostPart(record.blogUrl);
    record.engineUrl = engine.shownUrl;
    record.engineHost = engine.host;
    record.engineKind = engine.kind;
    record.pagePath = JoinPath(m_folder, ResultPageName(record.blogHost, record.counter, record.engineHost));
    record.verdict = std::move(answer.verdict);
    if (record.verdict.outcome == PingOutcome::Throttled && !answer.retryAfter.empty()) {
        // Retry-After may be a number of seconds, so the present time goes in as the base: 120
        // read at 10:00 means until 10:02. A value that cannot be read leaves retryUntil empty.
        if (auto until = RetryAfterTime(answer.retryAfter, HistoryClock::now()))
            record.retryUntil = FormatUtcTime(*until);
    }
    record.pageWritten = WriteResultPage(record.pagePath, record.engineHost, record.blogUrl, record.verdict);
    // Has to follow the lines that set retryUntil and the verdict, because the entry copies both.
    record.recorded = m_history.Append(ToHistory(record));
    return record;
}

bool PingRecorder::Finish() { return m_history.Finish(); }

}  // namespace pingtide
