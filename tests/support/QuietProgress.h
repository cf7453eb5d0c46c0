// A ping run's progress that nobody watches: for runs whose outcome a test
// reads from the summary, the history and the peers.
#pragma once
#include <string>

#include "core/ping/PingRun.h"

namespace pingtide::test {

class QuietProgress : public IPingProgress {
public:
    void ShowStatus(const std::string&) override {}
    void PingStarted(const std::string&, const std::string&) override {}
    void PingEnded(const PingRecord&) override {}
    void TotalsChanged(const PingRunTotals&) override {}
};

}  // namespace pingtide::test
