// The history file: any file reads without harm and in bounded memory; what
// is read back holds the fields it claims; the guard's tail reader agrees with
// the whole-file reader; a run's writer and the trim leave whole records only.
#include <algorithm>
#include <cstdint>
#include <fstream>

#include "FuzzSupport.h"
#include "core/app/ProgramDir.h"
#include "core/ping/History.h"

using namespace pingtide;

namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> Lines(const std::vector<HistoryRecord>& records) {
    std::vector<std::string> lines;
    for (const HistoryRecord& r : records) lines.push_back(HistoryLine(r));
    return lines;
}

void CheckRecord(const HistoryRecord& r) {
    FUZZ_ASSERT(ParseUtcTime(r.time));
    FUZZ_ASSERT(!r.blogUrl.empty() && !r.engineUrl.empty() && !r.outcome.empty());
    FUZZ_ASSERT(r.until.empty() || ParseUtcTime(r.until));
    // Written back, it reads back the same.
    const std::string line = HistoryLine(r);
    FUZZ_ASSERT(line.find('\n') == std::string::npos);
    const auto again = ParseHistoryLine(line);
    FUZZ_ASSERT(again);
    FUZZ_ASSERT(HistoryLine(*again) == line);
}

size_t WholeLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    size_t n = 0;
    while (std::getline(in, line)) {
        FUZZ_ASSERT(ParseHistoryLine(line));
        ++n;
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string dir = fuzz::ScratchDir();
    const std::string path = JoinPath(dir, kHistoryFile);

    // The input as history.jsonl someone left there.
    WriteFile(path, input);
    std::string problem;
    const std::vector<HistoryRecord> records = LoadHistory(dir, &problem);
    FUZZ_ASSERT(problem.empty());
    for (const HistoryRecord& r : records) CheckRecord(r);
    // From far back, the tail reader finds what the whole file holds.
    // (Times before 1970 are no record's.)
    const auto epoch = HistoryClock::from_time_t(0);
    FUZZ_ASSERT(Lines(LoadRecentHistory(dir, epoch, epoch)) == Lines(records));

    // Each line on its own, as the reader sees it.
    for (const std::string& line : fuzz::Fields(data, size)) {
        if (auto r = ParseHistoryLine(line)) CheckRecord(*r);
    }

    // A run appends to it and trims: whole records only, the newest kept.
    const size_t keep = size > 0 ? data[0] % 8 : 0;
    {
        HistoryWriter writer(dir, keep);
        for (const HistoryRecord& r : records) writer.Append(r);
        writer.Finish();
    }
    const std::vector<HistoryRecord> after = LoadHistory(dir);
    const size_t n = records.size();
    const size_t tail = std::min(keep, n);
    const std::vector<std::string> appended = Lines(records), now = Lines(after);
    FUZZ_ASSERT(now.size() >= tail);
    FUZZ_ASSERT(std::vector<std::string>(now.end() - static_cast<long>(tail), now.end()) ==
                std::vector<std::string>(appended.end() - static_cast<long>(tail), appended.end()));
    if (n > keep + keep / 10) {
        // Surely trimmed: the newest keep lines are the appended records, whole.
        FUZZ_ASSERT(now.size() == keep);
        FUZZ_ASSERT(WholeLines(path) == keep);
    }
    return 0;
}
