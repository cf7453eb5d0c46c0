// The ping history: one JSON object a line in history.jsonl of the program
// directory. It outlives the result pages and feeds the too-soon guard.
#pragma once
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/ping/PingMessage.h"

namespace pingtide {

inline constexpr const char* kHistoryFile = "history.jsonl";
inline constexpr size_t kHistoryMaxRecords = 10000;

using HistoryClock = std::chrono::system_clock;

struct HistoryRecord {
    std::string time;        // UTC, ISO 8601: 2026-12-16T17:07:02Z
    std::string blogUrl;
    std::string blogTitle;
    std::string engineUrl;
    std::string outcome;     // HistoryOutcomeWord
    std::string text;        // the engine's own text, or why nothing was sent
    long httpStatus = 0;     // 0 when no status line arrived
    long long durationMs = 0;
};

// The outcome words of the history: "accepted", "refused", "fault",
// "throttled", "HTTP error", "failed", "skipped", "unrecognised".
const char* HistoryOutcomeWord(PingOutcome outcome);

std::string FormatUtcTime(HistoryClock::time_point when);
// None when text is not of the form FormatUtcTime writes (fractions allowed).
std::optional<HistoryClock::time_point> ParseUtcTime(const std::string& text);

// One record as one JSON line, without the line end.
std::string HistoryLine(const HistoryRecord& record);
// None when line is not a JSON object with at least time, blog, engine and outcome.
std::optional<HistoryRecord> ParseHistoryLine(const std::string& line);

// The records of history.jsonl, oldest first. Lines that are not whole
// records (a torn last line after a crash, a hand edit) are passed over.
std::vector<HistoryRecord> LoadHistory(const std::string& programDir);

// Keeps the newest keep records: the rest is written to a temporary file that
// replaces the old one, so a crash leaves one whole file. Returns the number
// of records kept, or none when the file could not be rewritten.
std::optional<size_t> TrimHistory(const std::string& programDir, size_t keep = kHistoryMaxRecords);

// Appends records for one run. Each record goes to the file in one write
// (O_APPEND), so a crash never leaves half of it and another program
// appending at the same time never interleaves with it. When the file passes
// maxRecords plus a tenth, it is trimmed back to the newest maxRecords: the
// slack keeps a long run from rewriting the whole file on every ping.
class HistoryWriter {
public:
    explicit HistoryWriter(std::string programDir, size_t maxRecords = kHistoryMaxRecords);
    bool Append(const HistoryRecord& record);

private:
    std::string m_programDir;
    size_t m_maxRecords;
    std::optional<size_t> m_count;  // records in the file, counted on the first append
    std::optional<long long> m_size; // the file's size after this writer's last append
};

// One-off append (its own writer).
bool AppendHistory(const std::string& programDir, const HistoryRecord& record);

// When blogUrl was last accepted by engineUrl, by the records given. Blog URLs
// match as the blog list's duplicate rule does (SameBlogUrl); engine URLs exactly.
std::optional<HistoryClock::time_point> LastAccepted(const std::vector<HistoryRecord>& history,
                                                     const std::string& blogUrl,
                                                     const std::string& engineUrl);

}  // namespace pingtide
