// Recording a ping that ended, sent or not: its result page and its history
// record.
#pragma once
#include <cstddef>
#include <string>

#include "core/ping/History.h"
#include "core/ping/PingMessage.h"
#include "core/ping/PingPlan.h"

namespace pingtide {

struct PingRecord {
    int counter = 0;
    std::string blogUrl;
    std::string blogTitle;
    std::string blogHost;
    std::string engineUrl;  // as shown and recorded: without user name and password
    std::string engineHost;
    EngineKind engineKind = EngineKind::XmlRpc;
    std::string pagePath;
    bool pageWritten = false;
    PingVerdict verdict;
    long httpStatus = 0;       // 0 when no status line arrived (or nothing was sent)
    long long durationMs = 0;  // how long the exchange took
    std::string retryUntil;    // throttled: until when the engine asked to wait (UTC), "" when it did not
    bool recorded = true;      // its history record was written
};

// How a ping ended: what its answer meant, or why it was not sent.
struct PingAnswer {
    PingVerdict verdict;
    long httpStatus = 0;  // 0 when no status line arrived (or nothing was sent)
    long long durationMs = 0;
    std::string retryAfter;  // the engine's Retry-After as sent, "" when none
};

class PingRecorder {
public:
    PingRecorder(const std::string& programDir, std::size_t historyMaxRecords);

    // The folder of the result pages; an existing one is fine.
    void MakePageFolder();
    // Writes the ping's page and its history record. A record that cannot be
    // written is marked (recorded false) and Problem() says why.
    PingRecord Record(const PingPlan& plan, const PlannedPing& ping, PingAnswer answer);
    // Trims the history when due; false when that failed (Problem() says so).
    bool Finish();
    const std::string& Problem() const { return m_history.Problem(); }

private:
    std::string m_folder;
    HistoryWriter m_history;
};

}  // namespace pingtide
