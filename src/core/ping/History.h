// The ping history: one JSON object a line in history.jsonl of the program
// directory. It outlives the result pages and feeds the too-soon guard.
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ping/PingMessage.h"

namespace pingtide {

inline constexpr const char* kHistoryFile = "history.jsonl";
inline constexpr size_t kHistoryMaxRecords = 10000;
// A longer line is no record of ours: it is passed over without being held.
inline constexpr size_t kHistoryMaxLine = 64 * 1024;

using HistoryClock = std::chrono::system_clock;

// The longest wait an engine's Retry-After holds its pings back for.
inline constexpr std::chrono::hours kMaxRetryAfterHold{24};

struct HistoryRecord {
    std::string time;  // UTC, ISO 8601: 2026-12-16T17:07:02Z
    std::string blogUrl;
    std::string blogTitle;
    std::string engineUrl;  // without user name and password
    std::string outcome;    // HistoryOutcomeWord
    std::string text;       // the engine's own text, or why nothing was sent
    long httpStatus = 0;    // 0 when no status line arrived
    long long durationMs = 0;
    std::string until;            // throttled: the time the engine asked to wait for (UTC); empty when none
    std::string kind = "xmlrpc";  // the engine's kind (KindName); records without one were XML-RPC pings
};

// The outcome words of the history: "accepted", "refused", "fault",
// "throttled", "HTTP error", "failed", "skipped", "unrecognised".
const char* HistoryOutcomeWord(PingOutcome outcome);

std::string FormatUtcTime(HistoryClock::time_point when);
// None when text is not of the form FormatUtcTime writes (fractions allowed).
std::optional<HistoryClock::time_point> ParseUtcTime(const std::string& text);

// One record as one JSON line, without the line end.
std::string HistoryLine(const HistoryRecord& record);
// None when line is not a JSON object with at least time, blog, engine and
// outcome. Bytes that are no UTF-8 are read as U+FFFD, so such a record is
// still shown (and kept by a trim).
std::optional<HistoryRecord> ParseHistoryLine(const std::string& line);

// Why history.jsonl cannot be used ("history.jsonl is a symbolic link", ...),
// or "" when it can (or is simply not there yet). Only a regular file is
// opened, and a symbolic link is never followed.
std::string HistoryFileProblem(const std::string& programDir);

// Every line of history.jsonl up to kHistoryMaxLine bytes, oldest first; a
// longer line is skipped without being held. False (and problem set, when
// given) when the file is there but cannot be read.
bool ForEachHistoryLine(const std::string& programDir, const std::function<void(const std::string&)>& line,
                        std::string* problem = nullptr);

// The newest records of history.jsonl (at most newest), oldest first. Lines
// that are not whole records (a torn last line after a crash, a hand edit)
// are passed over.
std::vector<HistoryRecord> LoadHistory(const std::string& programDir, std::string* problem = nullptr,
                                       size_t newest = kHistoryMaxRecords);

// What the too-soon guard needs: the records written since since, and the
// throttled ones whose engine asked to wait until after now. Read from the
// end of the file back, so a long history costs little.
std::vector<HistoryRecord> LoadRecentHistory(const std::string& programDir, HistoryClock::time_point since,
                                             HistoryClock::time_point now = HistoryClock::now());

// Keeps the newest keep lines: they are copied to a temporary file that
// replaces the old one, so a crash leaves one whole file. Returns the number
// of lines kept, or none when the file could not be rewritten.
std::optional<size_t> TrimHistory(const std::string& programDir, size_t keep = kHistoryMaxRecords);

// Records one run. The file is opened on the first append and kept open;
// each record is one write of a whole line (O_APPEND), and a write that
// could not finish is cut back, so the file never holds half a record. The
// run lock makes a run the only writer. Finish trims the file once, when it
// holds more than maxRecords plus a tenth: the slack keeps every later run
// from rewriting it.
class HistoryWriter {
public:
    explicit HistoryWriter(std::string programDir, size_t maxRecords = kHistoryMaxRecords);
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    // False when the record was not written; Problem() says why.
    bool Append(const HistoryRecord& record);
    // Closes the file and trims it when it is due; tried once. False when a
    // due trim failed (Problem() says so).
    bool Finish();
    // Why the last record or trim failed; "" when nothing did.
    const std::string& Problem() const { return m_problem; }
    size_t Records() const { return m_count; }  // lines in the file, as this writer counts them

private:
    bool Open();
    std::string m_programDir;
    size_t m_maxRecords;
    int m_fd = -1;
    bool m_tried = false;  // the file was opened (or that failed) already
    bool m_finished = false;
    bool m_needsBreak = false;  // the file ended in a torn line
    size_t m_count = 0;
    std::string m_openProblem;
    std::string m_problem;
};

// One-off append (its own writer, no trim).
bool AppendHistory(const std::string& programDir, const HistoryRecord& record);

// When blogUrl was last accepted by engineUrl, by the records given. Blog URLs
// match as the blog list's duplicate rule does (SameBlogUrl); engine URLs exactly.
std::optional<HistoryClock::time_point> LastAccepted(const std::vector<HistoryRecord>& history,
                                                     const std::string& blogUrl, const std::string& engineUrl);

}  // namespace pingtide
